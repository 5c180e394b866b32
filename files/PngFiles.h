#pragma once
// PNG files, through the codec layer of files/PngCodec.h.
//
// Read, by colour type and bit depth: RGB and RGB with alpha give dtColor8 (8
// bits) or dtColor16 (16 bits), red first, alpha dropped; grey, grey with
// alpha and palette images give dtUInt1 at 1 bit (0 and 1), dtUInt8 at 2, 4
// and 8 bits with the raw sample values, dtUInt16 at 16 bits. A palette image
// keeps its palette (dtColor8 entries) at every bit depth.
// Written at the setting PngCompression: dtColor8 as RGB, dtUInt8 with a colour
// table as a palette image (the palette covers every value used, black beyond
// the table), dtUInt8 without one as 8-bit grey, dtUInt1 as 1-bit grey; the
// first frame of the image. Neither the tree nor the resolution is written.

#include <memory>

#include "files/ImageFiles.h"

class TPngDecoder;

class TReadPng : public TReadImage {
public:
    explicit TReadPng(TStream* AStream);
    ~TReadPng() override;

    TFormatId GetFormatId() const override { return ffPng; }
    // Reads the chunks before the image data from the start of the stream: the
    // image's type and size and, for palette images, the palette's size.
    // EPngError 3 for a stream that holds no readable PNG image.
    void ReadInfo() override;
    // EPngError 3 for damaged data (also CRC errors and data that ends early).
    void ReadData() override;
    // The header's bit depth and colour type; 0 while none is read.
    std::int32_t BitDepth() const { return FBitDepth; }
    std::int32_t ColorType() const { return FColorType; }

private:
    std::unique_ptr<TPngDecoder> FPng;
    std::int32_t FBitDepth = 0;
    std::int32_t FColorType = 0;
};

class TWritePng : public TWriteImage {
public:
    using TWriteImage::TWriteImage;

    TFormatId GetFormatId() const override { return ffPng; }
    // Only dtUInt1, dtUInt8 and dtColor8 images of one channel: anything else
    // (also a null image) raises EPngError 38 before anything is written.
    void BeginWrite() override;
    // The caller's image and table are never changed.
    void WriteImage() override;
    void WritePalette() override {}
    // BeginWrite, then WriteImage.
    void WriteAll() override;
};
