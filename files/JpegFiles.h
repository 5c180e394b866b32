#pragma once
// JPEG files, through the codec layer of files/JpegCodec.h.
//
// Read: grey files give dtUInt8, colour files (YCbCr or RGB) dtColor8 with red
// first; CMYK and YCCK files are refused (EImageFileError 6). With the setting
// ExifReadData, the file's Exif block becomes the element "exif" of a tree
// "database" (damaged Exif data is skipped, never fails the read).
// Written at the setting JpegQuality: dtUInt8 without a colour table as grey,
// dtUInt8 with a table as the colours of the table (black beyond it), dtUInt1
// as grey 0 and 255 (or the colours of a table), dtColor8 as colour; the
// first frame of the image. Neither the tree nor the resolution is written.

#include <memory>

#include "files/ImageFiles.h"

class TJpegDecoder;

class TReadJpeg : public TReadImage {
public:
    explicit TReadJpeg(TStream* AStream);
    ~TReadJpeg() override;

    TFormatId GetFormatId() const override { return ffJpeg; }
    // Reads the headers from the start of the stream: the image's type and size.
    void ReadInfo() override;
    void ReadData() override;

private:
    void ReadExif();

    std::unique_ptr<TJpegDecoder> FJpeg;
};

class TWriteJpeg : public TWriteImage {
public:
    using TWriteImage::TWriteImage;

    TFormatId GetFormatId() const override { return ffJpeg; }
    // Only dtUInt1, dtUInt8 and dtColor8 images of one channel: anything else
    // (also a null image) raises EBitmapError 35 before anything is written.
    void BeginWrite() override;
    void WriteImage() override;
    void WritePalette() override {}
    // BeginWrite, then WriteImage.
    void WriteAll() override;
};
