#pragma once
// Windows bitmaps (BMP files and the clipboard's device-independent bitmaps),
// read and written without an image library.
//
// A file holds a 14-byte file header ("BM", file size, data offset) before the
// info header; the clipboard's form, in memory, has none. Whether a stream
// carries the file header follows from the stream (BitmapHasFileHeader).
//
// Read: 1, 4, 8 (also run-length encoded) and 24 bits per pixel, 40-byte and
// longer info headers and the 12-byte OS/2 core header (3-byte table
// entries), bottom-up and top-down rows. 1 bit gives dtUInt1 (0 and 1), 4 and
// 8 bits dtUInt8 with the file's colour table, 24 bits dtColor8 (red first).
// Written: dtUInt1, dtUInt8 (with a 256-entry table, grey by default) and
// dtColor8, bottom row first, no compression.

#include <cstdint>

#include "files/ImageFiles.h"

#pragma pack(push, 1)
struct TBitmapFileHeader {
    std::uint16_t bfType = 0;  // "BM"
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;
};
struct TBitmapInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // negative: top row first
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapFileHeader) == 14 && sizeof(TBitmapInfoHeader) == 40);

inline constexpr std::uint16_t BitmapSignature = 0x4D42;  // "BM"

// The stream carries the 14-byte file header: a file stream, a mapped file or
// a stream into a file (the streams saves go through); memory does not.
bool BitmapHasFileHeader(const TStream* Stream);

// Reads a bitmap. Every size, count and offset of the file is checked against
// the stream before anything is allocated: EBitmapError 3 for a file that is
// no bitmap or whose headers cannot be (no "BM", a header, width or height
// out of range), 5 for bit depths other than 1, 4, 8 and 24, 7 for
// compressions other than none and 8-bit run-length, 60 for pixel data that
// the stream does not hold (a run-length image may be at most 1024 times its
// data). A colours-used count below the full table and the file header's data
// offset are honoured.
class TReadBitmap : public TReadImage {
public:
    using TReadImage::TReadImage;

    TFormatId GetFormatId() const override { return ffBitmap; }
    // Rewinds; with a file header, raises EBitmapError 3 unless it begins "BM".
    void Identify() override;
    void ReadInfo() override;
    void Validate() override;
    void ReadData() override;

    const TBitmapFileHeader& Header() const { return FHeader; }
    const TBitmapInfoHeader& Info() const { return FInfo; }

private:
    void ReadColorTable();
    void ReadPixels();
    void ReadRle8(std::int64_t Bytes);
    // Reads n bytes at the position; EBitmapError Code when the stream ends first.
    void ReadChecked(void* Buffer, std::int64_t n, std::int32_t Code);

    TBitmapFileHeader FHeader;
    TBitmapInfoHeader FInfo;
    bool FIsOS2 = false;
    bool FHasFileHeader = false;
    bool FTopDown = false;
    std::int64_t FTableStart = 0;  // stream position of the colour table
    std::int32_t FTableEntries = 0;
    std::int64_t FDataStart = 0;  // stream position of the pixels
};

// Writes a bitmap: the file header (for a file stream, or with ForceHeader),
// the 40-byte info header, the colour table (dtUInt1: 2 entries, dtUInt8: 256)
// and the rows, bottom row first, each padded with zeros to 4 bytes. The
// caller's image is never changed.
class TWriteBitmap : public TWriteImage {
public:
    explicit TWriteBitmap(TStream* AStream);
    ~TWriteBitmap() override;

    TFormatId GetFormatId() const override { return ffBitmap; }
    // A null image raises EBitmapError 2. Sizes the stream, rewinds and writes
    // the headers.
    void BeginWrite() override;
    // EBitmapError 2 for a null image or one without memory.
    void WriteImage() override;
    void WritePalette() override;
    void WriteAll() override;

    // Fills both headers for the image (its first frame); an image other than
    // dtUInt1, dtUInt8 and dtColor8 of one channel, or one too large for a
    // bitmap, raises EBitmapError 30. Takes the default colour table until
    // Palette is set.
    void SetImage(const TArray& Value) override;
    // After Image: null gives the default table (dtUInt1 black and white,
    // dtUInt8 a grey ramp); a colour image takes none. A given table must be
    // dtColor8 with exactly 2 (dtUInt1) or 256 (dtUInt8) entries in one row,
    // else EBitmapError 2, as is a table set without an image.
    void SetPalette(const TArray& Value) override;
    bool ForceHeader() const { return FForceHeader; }
    void SetForceHeader(bool Value) { FForceHeader = Value; }

    const TBitmapFileHeader& Header() const { return FHeader; }
    const TBitmapInfoHeader& Info() const { return FInfo; }

private:
    void FreeInternalPalette();
    bool WithFileHeader() const;

    TBitmapFileHeader FHeader;
    TBitmapInfoHeader FInfo;
    bool InternalPal = false;
    bool FForceHeader = false;
};
