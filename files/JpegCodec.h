#pragma once
// A small layer over libjpeg (the 6b interface): decoding a JPEG stream into
// 8-bit grey or RGB rows, and encoding grey or RGB rows into a stream.
//
// libjpeg reports failures by calling its error handler, which must not
// return. Here it leaves libjpeg with longjmp to the C boundary inside this
// layer, which then raises a file error, so that no C++ exception crosses
// libjpeg's frames and no codec error ends the program. Stream errors while
// reading or writing are caught in the managers and raised again the same way.
//
// Hostile files: the image may hold at most JpegMaxRatio times the stream's
// bytes of pixels, libjpeg's own working memory is limited, and a file of more
// than JpegMaxScans scans is refused.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/ArrayDefs.h"
#include "platform/io/Stream.h"

inline constexpr std::int64_t JpegMaxRatio = 4096;
inline constexpr std::int32_t JpegMaxScans = 1000;

struct TJpegHeader {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Grey = false;  // one component; else three (RGB rows)
};

// Decodes the JPEG data of a stream from its position 0. EImageFileError 3 for
// data that is no JPEG image or is damaged, 1 for data that ends early, 6 for
// colour spaces other than grey, YCbCr and RGB (CMYK and YCCK among them).
class TJpegDecoder {
public:
    explicit TJpegDecoder(TStream& Stream);
    ~TJpegDecoder();
    TJpegDecoder(const TJpegDecoder&) = delete;
    TJpegDecoder& operator=(const TJpegDecoder&) = delete;

    // Reads the headers (once).
    const TJpegHeader& ReadHeader();
    // Decodes into Image, which must be dtUInt8 (grey) or dtColor8 of the
    // header's size with memory; rows top first, red first.
    void Decode(const TArray& Image);

private:
    struct TState;
    std::unique_ptr<TState> F;
    TJpegHeader FHeader;
    bool FHaveHeader = false;
};

// Encodes Width × Height rows at Quality (kept inside 1..100) into Stream from
// its position: grey rows of Width bytes, or RGB rows of 3 × Width bytes.
// FillRow(y, row) fills row y (top first) into the codec's buffer. A stream
// that takes fewer bytes than given raises EFileError 2.
void JpegEncode(TStream& Stream, std::int32_t Width, std::int32_t Height, bool Grey, std::int32_t Quality,
                const std::function<void(std::int32_t, std::uint8_t*)>& FillRow);
