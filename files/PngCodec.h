#pragma once
// A thin layer over libpng: decoding a PNG stream into rows of one byte per
// sample (1-, 2- and 4-bit samples unpacked without scaling, 16-bit samples
// as little-endian words, colour as red, green, blue, alpha dropped), and
// encoding grey, palette and RGB rows into a stream. Palettes are plain RGB
// triples. Ancillary chunks (transparency among them) are ignored.
//
// libpng reports failures through its error handler, which here leaves
// libpng with longjmp to the C boundary inside this layer; the layer then
// raises a file error, so that no C++ exception crosses libpng's frames and no
// jump crosses C++ frames that own memory. Stream errors in the read and write
// functions are caught there and raised again the same way.
//
// Hostile files: libpng's limits on width, height and chunk sizes are set, and
// an image whose rows could not come from the stream's bytes (more than
// PngMaxRatio times them, beyond what deflate can compress) is refused before
// anything is allocated.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ArrayDefs.h"
#include "platform/io/Stream.h"

inline constexpr std::int64_t PngMaxRatio = 1100;

struct TPngHeader {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BitDepth = 0;   // 1, 2, 4, 8 or 16
    std::int32_t ColorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    bool Interlaced = false;
};

// Decodes the PNG data of a stream from its position 0. EPngError 3 for data
// that is no PNG image, is damaged (CRC errors, bad filters, missing chunks)
// or ends early.
class TPngDecoder {
public:
    explicit TPngDecoder(TStream& Stream);
    ~TPngDecoder();
    TPngDecoder(const TPngDecoder&) = delete;
    TPngDecoder& operator=(const TPngDecoder&) = delete;

    // Reads the chunks before the image data (once).
    const TPngHeader& ReadHeader();
    // The palette's RGB triples (colour type 3; empty otherwise).
    const std::vector<std::uint8_t>& Palette() const { return FPalette; }
    // Decodes into Image, whose rows must be the decoded rows: x samples of
    // one byte (up to 8 bits) or two bytes (16 bits), 3 samples a pixel for
    // colour; rows top first.
    void Decode(const TArray& Image);

private:
    struct TState;
    std::unique_ptr<TState> F;
    TPngHeader FHeader;
    std::vector<std::uint8_t> FPalette;
    bool FHaveHeader = false;
};

// Encodes Width × Height rows into Stream from its position: ColorType 0
// (grey, BitDepth 1 or 8, packed rows for 1), 2 (RGB, 8) or 3 (palette, 8,
// with Palette's RGB triples, 1..256 entries), at Level (kept inside 0..9).
// FillRow(y, row) fills row y (top first) in the stored form. A stream that
// takes fewer bytes than given raises EFileError 2, a refusal of libpng
// EPngError 2.
void PngEncode(TStream& Stream, std::int32_t Width, std::int32_t Height, std::int32_t ColorType,
               std::int32_t BitDepth, const std::vector<std::uint8_t>& Palette, std::int32_t Level,
               const std::function<void(std::int32_t, std::uint8_t*)>& FillRow);
