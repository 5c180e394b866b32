/*
 * Moves images between a stream and the program's arrays, leaving the PNG format itself to the
 * codec. A read has two stages: ReadInfo parses the header and makes templates without memory,
 * then ReadData, which starts by calling ReadInfo, allocates those templates and lets the same
 * decoder fill them. A write checks the element type, derives the colour type from the image and
 * its table, and gives the encoder a callback that supplies one stored row per call.
 */
#include "files/PngFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/BinaryUtils.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/PngCodec.h"

namespace {

// dtNull marks the pairs that PNG does not define: colour below 8 bits and a palette at 16 bits.
// Grey with alpha takes the grey results, since the decoder drops alpha.
TDataType PngDataType(const TPngHeader& h) {
    const bool colour = h.ColorType == 2 || h.ColorType == 6;
    switch (h.BitDepth) {
        case 1: return colour ? dtNull : dtUInt1;
        case 2:
        case 4: return colour ? dtNull : dtUInt8;
        case 8: return colour ? dtColor8 : dtUInt8;
        case 16: return colour ? dtColor16 : h.ColorType == 3 ? dtNull : dtUInt16;
        default: return dtNull;
    }
}

}  // namespace

// ---- reading

TReadPng::TReadPng(TStream* AStream) : TReadImage(AStream) {}

// Defined here because destroying the unique_ptr needs the complete TPngDecoder, which the header
// merely declares.
TReadPng::~TReadPng() = default;

void TReadPng::ReadInfo() {
    TReadImage::ReadInfo();
    // Cleared before parsing, so that a failed header does not leave the previous image's values
    // behind.
    FBitDepth = FColorType = 0;
    // a decoder reads its stream once; every read starts anew
    FPng.reset();
    FPng = std::make_unique<TPngDecoder>(*Stream);
    const TPngHeader& h = FPng->ReadHeader();
    const TDataType type = PngDataType(h);
    if (type == dtNull) throw EPngError(3);  // libpng refuses these too
    FBitDepth = h.BitDepth;
    FColorType = h.ColorType;
    FImage = TArray::CreateTemplate(type, 1, h.Width, h.Height, 1, 1);
    const std::int64_t entries = std::int64_t(FPng->Palette().size() / 3);
    // Three bytes make one entry: 48 bytes give a row of 16 colours.
    if (h.ColorType == 3 && entries > 0) FPalette = TArray::CreateTemplate(dtColor8, 1, std::int32_t(entries));
}

void TReadPng::ReadData() {
    ReadInfo();
    try {
        FImage.AllocData();
        FPng->Decode(FImage);
        if (!FPalette.IsNull()) {
            FPalette.AllocData();
            std::memcpy(FPalette.Data(), FPng->Palette().data(), FPng->Palette().size());
        }
    } catch (...) {
        // A half-decoded image must not stay behind, so both arrays lose their memory before the
        // error goes on.
        FImage.FreeData();
        FPalette.FreeData();
        FPalette = TArray::Null();
        FPng.reset();
        throw;
    }
    FPng.reset();
}

// ---- writing

namespace {

bool PngWritableType(const TArray& image) {
    const TDataType t = image.DataType();
    return (t == dtUInt1 || t == dtUInt8 || t == dtColor8) && image.ChannelCount() == 1 && !image.IsNull();
}

}  // namespace

void TWritePng::BeginWrite() {
    if (!PngWritableType(FImage)) throw EPngError(38);
}

void TWritePng::WriteImage() {
    if (!PngWritableType(FImage)) throw EPngError(38);
    if (!FImage.Data()) throw EPngError(2);
    const TDataType type = FImage.DataType();
    const std::int32_t width = FImage.XSize(), height = FImage.YSize();
    const bool palette = type == dtUInt8 && FPalette.IsValid() && FPalette.DataType() == dtColor8 && FPalette.Data();
    const std::int32_t colorType = type == dtColor8 ? 2 : palette ? 3 : 0;
    std::vector<std::uint8_t> table;
    if (palette) {
        // every value used has its entry: black beyond the table
        const auto* p = FImage.DataAs<const std::uint8_t>();
        const std::int64_t pixels = FImage.PixelsPerFrame();
        // If the highest pixel value is 9 and the table has 4 entries, 10 are written and the last
        // six stay black. The test for pixels keeps an empty range from being dereferenced.
        const std::int64_t used = pixels ? *std::max_element(p, p + pixels) + 1 : 1;
        const std::int64_t given = std::min<std::int64_t>(FPalette.PixelCount(), 256);
        table.assign(std::size_t(3 * std::max(used, given)), 0);
        std::memcpy(table.data(), FPalette.Data(), std::size_t(3 * given));
    }
    auto fill = [&](std::int32_t y, std::uint8_t* row) {
        const std::uint8_t* src = FImage.Address(0, y);
        if (type == dtUInt1)
            PackRowBits(src, row, width);
        else
            std::memcpy(row, src, std::size_t(FImage.RowSize()));
    };
    PngEncode(*Stream, width, height, colorType, type == dtUInt1 ? 1 : 8, table, PngCompression(), fill);
}

void TWritePng::WriteAll() {
    BeginWrite();
    WriteImage();
}
