/*
 * Reads and writes uncompressed bitmaps of 1, 8 and 24 bits, and also reads plain 4-bit and
 * run-length 8-bit ones. ReadData runs ReadInfo, Validate, ReadColorTable and ReadPixels in that
 * order: ReadInfo works out where the table and the pixels start, and the later steps seek there.
 * For writing, SetImage comes first because it fills both headers and picks a palette, SetPalette
 * may then replace that palette, and WriteAll streams headers, table and rows in sequence. Both
 * directions ask BitmapHasFileHeader whether the stream carries the file header, and both swap
 * blue-first file colours with red-first ones in memory.
 */
#include "files/BitmapFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/BinaryUtils.h"
#include "core/ByteOrder.h"
#include "core/Streams.h"
#include "files/FileErrors.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

constexpr std::int64_t FileHeaderSize = 14;
constexpr std::int64_t InfoHeaderSize = 40;
constexpr std::int64_t CoreHeaderSize = 12;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
// A run-length image may be at most this many times its encoded data (a run
// of two bytes gives at most 255 pixels; deltas and early ends leave zeros).
constexpr std::int64_t MaxRleRatio = 1024;

// Codes used below: 3 for a bad header, 5 for an unsupported depth, 7 for an unsupported
// compression, 60 for table or pixel data that cannot be read, 2 for a missing image or unfit
// palette, 30 for an image this format cannot store.
[[noreturn]] void Fail(std::int32_t code) { throw EBitmapError(code); }
[[noreturn]] void Fail(std::int32_t code, const TResourceString& Reason) { RaiseFileError<EBitmapError>(code, LoadResString(Reason)); }

RESOURCE_STRING(SBitmapNoSignature, "the file does not begin with \"BM\"");
RESOURCE_STRING(SBitmapBadHeader, "its header has a size no bitmap header has");
RESOURCE_STRING(SBitmapBadSize, "its header gives a width or height of no pixels");

RESOURCE_STRING(SBitmapCutShort, "%s: the file ends after %d bytes, but %d bytes are to be read at byte %d");

// The code's text with the reason: the file ends before the n bytes at At.
[[noreturn]] void FailCutShort(std::int32_t Code, std::int64_t Size, std::int64_t At, std::int64_t n) {
    EBitmapError e(Code);
    // The arguments follow the order of the placeholders in SBitmapCutShort: the size, then the
    // count wanted, then the position.
    e.SetMessage(Format(LoadResString(SBitmapCutShort), {e.Message(), Size, n, At}));
    throw e;
}

// Bytes of one stored row: whole bytes, padded to 4.
std::int64_t PaddedRowBytes(std::int64_t width, std::int64_t bits) { return (PackedRowBytes(width, std::int32_t(bits)) + 3) & ~std::int64_t(3); }

// Both 4 and 8 bits become 8-bit images, so a 4-bit bitmap that is read and written again comes
// out with 8 bits. Null marks a depth that Validate refuses.
TDataType TypeOfBits(std::int32_t bits) {
    switch (bits) {
        case 1: return dtUInt1;
        case 4:
        case 8: return dtUInt8;
        case 24: return dtColor8;
        default: return dtNull;
    }
}

// 0 means the type has no bitmap form; SetImage refuses it.
std::int32_t BitsOfType(TDataType type) {
    switch (type) {
        case dtUInt1: return 1;
        case dtUInt8: return 8;
        case dtColor8: return 24;
        default: return 0;
    }
}

// Entries of the colour table a written image takes.
std::int64_t TableEntries(TDataType type) { return type == dtUInt1 ? 2 : type == dtUInt8 ? 256 : 0; }

}  // namespace

// The decision rests on the kind of stream, not on its bytes: on other streams the data is taken
// to start directly with the info header. Reader and writer share this test, so they agree about
// the same stream.
bool BitmapHasFileHeader(const TStream* Stream) {
    return IsFileBackedStream(Stream) || dynamic_cast<const TFileExStream*>(Stream) != nullptr;
}

// ---- reading

void TReadBitmap::ReadChecked(void* Buffer, std::int64_t n, std::int32_t Code) {
    if (n < 0) Fail(Code);
    // Checked before reading so that the error can name the stream's size, the position and the
    // count wanted.
    if (n > Stream->Size() - Stream->Position()) FailCutShort(Code, Stream->Size(), Stream->Position(), n);
    try {
        ReadFromStream(Buffer, n);
    } catch (const EFileError& e) {
        // the code's text, with the reason the stream gave (where the file ends)
        EBitmapError failed(Code);
        // Keeps the stream's text from its first ": " on and puts this class's text for Code in
        // front of it.
        const std::size_t why = e.Message().find(": ");
        if (why != std::string::npos) failed.SetMessage(failed.Message() + e.Message().substr(why));
        throw failed;
    }
}

void TReadBitmap::Identify() {
    Stream->SetPosition(0);
    FHasFileHeader = BitmapHasFileHeader(Stream);
    if (!FHasFileHeader) return;
    ReadChecked(&FHeader, FileHeaderSize, 3);
    if (FHeader.bfType != BitmapSignature) Fail(3, SBitmapNoSignature);
}

void TReadBitmap::ReadInfo() {
    TReadImage::ReadInfo();
    FHeader = {};
    FInfo = {};
    FIsOS2 = false;
    FTopDown = false;
    Identify();
    const std::int64_t headerAt = Stream->Position();
    // The header's own size field tells the two layouts apart, so it is read alone first; the
    // position then goes back to read the header as a whole.
    std::uint32_t size = 0;
    ReadChecked(&size, 4, 3);
    // Accepts 12 (the short header) or anything from 40 up. Of a longer header only the first 40
    // bytes are read, and FTableStart skips the rest.
    if (size != CoreHeaderSize && size < InfoHeaderSize) Fail(3, SBitmapBadHeader);
    if (size > std::uint64_t(Stream->Size() - headerAt)) FailCutShort(3, Stream->Size(), headerAt, std::int64_t(size));
    Stream->SetPosition(headerAt);
    if (size == CoreHeaderSize) {
        struct {
            std::uint32_t Size;
            std::uint16_t Width, Height, Planes, BitCount;
        } core;
        static_assert(sizeof core == CoreHeaderSize);
        ReadChecked(&core, CoreHeaderSize, 3);
        // Widens the short header's 16-bit fields into FInfo so that the code below handles one
        // layout. The fields it lacks stay zero, which means no compression and no colours-used
        // count.
        FInfo.biSize = core.Size;
        FInfo.biWidth = core.Width;
        FInfo.biHeight = core.Height;
        FInfo.biPlanes = core.Planes;
        FInfo.biBitCount = core.BitCount;
        FIsOS2 = true;
    } else {
        ReadChecked(&FInfo, InfoHeaderSize, 3);
    }
    FTableStart = headerAt + size;
    Stream->SetPosition(FTableStart);

    // sizes: a top-down bitmap stores its height negative
    if (FInfo.biWidth <= 0 || FInfo.biHeight == 0 || FInfo.biHeight == INT32_MIN) Fail(3, SBitmapBadSize);
    FTopDown = FInfo.biHeight < 0;
    const std::int32_t height = FTopDown ? -FInfo.biHeight : FInfo.biHeight;
    const std::int32_t bits = FInfo.biBitCount;

    // the colour table: the colours-used count when it is shorter than the
    // full table, and never past the data offset of the file header
    const std::int64_t entrySize = FIsOS2 ? 3 : 4;
    // Full tables have 2, 16 or 256 entries. A colours-used count can only shorten them: for 8
    // bits, 16 gives 16 entries and 300 gives 256. A 24-bit image has no palette, yet a count
    // there still moves the pixel start past the table.
    std::int64_t entries = bits == 1 || bits == 4 || bits == 8 ? std::int64_t(1) << bits : 0;
    if (!FIsOS2 && FInfo.biClrUsed > 0) entries = bits == 24 ? std::min<std::int64_t>(FInfo.biClrUsed, 256) : std::min<std::int64_t>(FInfo.biClrUsed, entries);
    FDataStart = FTableStart + entries * entrySize;
    // The offset in the file header overrides the computed pixel start, and the table ends there.
    // With the table at 54 and 4-byte entries, an offset of 118 leaves (118 - 54) / 4 = 16
    // entries. An offset before the table is ignored.
    if (FHasFileHeader && FHeader.bfOffBits >= FTableStart) {
        entries = std::min<std::int64_t>(entries, (FHeader.bfOffBits - FTableStart) / entrySize);
        FDataStart = FHeader.bfOffBits;
    }
    FTableEntries = static_cast<std::int32_t>(entries);

    const TDataType type = TypeOfBits(bits);
    // Only the description of the image is made here; ReadPixels allocates its memory. An
    // unsupported depth gives a null image instead of an error, so the header can still be looked
    // at; ReadData rejects it in Validate.
    FImage = type == dtNull ? TArray::Null() : TArray::CreateTemplate(type, 1, FInfo.biWidth, height, 1, 1);
    FPalette = type == dtNull || type == dtColor8 || entries == 0 ? TArray::Null()
                                                                    : TArray::CreateTemplate(dtColor8, 1, FTableEntries);
}

void TReadBitmap::Validate() {
    const std::int32_t bits = FInfo.biBitCount;
    if (TypeOfBits(bits) == dtNull) Fail(5);  // 16 and 32 bits among them
    if (FInfo.biCompression != BI_RGB && FInfo.biCompression != BI_RLE8) Fail(7);
    // Only 8-bit data takes the run-length path, so for other depths the field is reset and
    // ReadPixels reads plain rows.
    if (bits != 8) FInfo.biCompression = BI_RGB;
}

void TReadBitmap::ReadColorTable() {
    FPalette.FreeData();
    FPalette = TArray::Null();
    if (FImage.DataType() == dtColor8 || FTableEntries <= 0) return;
    const std::int64_t entrySize = FIsOS2 ? 3 : 4;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(FTableEntries * entrySize));
    Stream->SetPosition(FTableStart);
    ReadChecked(raw.data(), std::int64_t(raw.size()), 60);
    FPalette = TArray::Create(dtColor8, 1, FTableEntries);
    auto* rgb = FPalette.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < FTableEntries; ++i) {
        const std::uint8_t* e = raw.data() + i * entrySize;
        // Entries are stored blue, green, red, with an unused fourth byte in the 4-byte form:
        // stored 10, 20, 30 becomes 30, 20, 10.
        rgb[3 * i] = e[2];
        rgb[3 * i + 1] = e[1];
        rgb[3 * i + 2] = e[0];
    }
}

// Decodes byte pairs with a cursor (x, row) that may run past the right edge; writes are clipped,
// the cursor is not. With width 5, the pair 3, 7 writes three sevens and sets x to 3. A literal of
// 3 pixels then writes only 2, sets x to 6 and moves i by 4, padding included.
void TReadBitmap::ReadRle8(std::int64_t Bytes) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(Bytes));
    ReadChecked(data.data(), Bytes, 60);
    const std::int64_t width = FImage.XSize(), height = FImage.YSize();
    auto* image = FImage.DataAs<std::uint8_t>();
    // rows in the file's order: 0 is the bottom row of a bottom-up bitmap
    auto rowAt = [&](std::int64_t fileRow) { return image + (FTopDown ? fileRow : height - 1 - fileRow) * width; };
    std::int64_t x = 0, row = 0, i = 0;
    const std::int64_t n = Bytes;
    // Needs a whole pair, and tests the row before each one: a delta or line end that passes the
    // last row ends the decoding before anything is written there.
    while (i + 1 < n && row < height) {
        const std::uint8_t first = data[std::size_t(i)], second = data[std::size_t(i + 1)];
        i += 2;
        if (first > 0) {  // a run of one value
            const std::int64_t count = std::min<std::int64_t>(first, std::max<std::int64_t>(0, width - x));
            if (count > 0) std::memset(rowAt(row) + x, second, std::size_t(count));
            x += first;
        } else if (second == 0) {  // end of line
            x = 0;
            ++row;
        } else if (second == 1) {  // end of bitmap
            break;
        } else if (second == 2) {  // delta
            // A delta needs two more bytes; when the data ends first, the picture stays as decoded
            // so far.
            if (i + 1 >= n) break;
            x += data[std::size_t(i)];
            row += data[std::size_t(i + 1)];
            i += 2;
        } else {  // literal pixels, padded to a whole word
            const std::int64_t count = second;
            // Limits the copy twice: to the bytes still in the data, then to the pixels left in
            // the row.
            const std::int64_t have = std::min(count, n - i);
            const std::int64_t inside = std::min(have, std::max<std::int64_t>(0, width - x));
            if (inside > 0) std::memcpy(rowAt(row) + x, data.data() + i, std::size_t(inside));
            x += count;
            i += count + (count & 1);
        }
    }
}

void TReadBitmap::ReadPixels() {
    const std::int64_t width = FImage.XSize(), height = FImage.YSize();
    const std::int32_t bits = FInfo.biBitCount;
    if (FDataStart > Stream->Size()) Fail(60);
    const std::int64_t available = Stream->Size() - FDataStart;
    if (FInfo.biCompression == BI_RLE8) {
        // Compares the image's size with its encoded data before allocating, so a short file
        // cannot claim a huge image: 100 bytes of data allow at most 102400 bytes of pixels.
        if (available <= 0 || FImage.DataSize() > SatMul(available, MaxRleRatio)) Fail(60);
        Stream->SetPosition(FDataStart);
        FImage.AllocData();
        // The decoder skips pixels at deltas and early ends, so they must hold zeros beforehand.
        FImage.ClearMemory();
        ReadRle8(available);
        return;
    }
    const std::int64_t rowBytes = PaddedRowBytes(width, bits);
    // the last row need not carry its padding
    if (SatMul(rowBytes, height - 1) > available - PackedRowBytes(width, bits)) Fail(60);
    Stream->SetPosition(FDataStart);
    FImage.AllocData();
    const std::int64_t pixelBytes = FImage.RowSize();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(rowBytes));
    auto* image = FImage.DataAs<std::uint8_t>();
    for (std::int64_t r = 0; r < height; ++r) {
        // A full padded row, except that the last one may be shorter when the stream ends without
        // its padding.
        const std::int64_t stored = std::min(rowBytes, Stream->Size() - Stream->Position());
        ReadChecked(buffer.data(), stored, 60);
        // Bottom-up files start with the lowest row: with height 3, stored row 0 goes to image row
        // 2.
        std::uint8_t* dst = image + (FTopDown ? r : height - 1 - r) * pixelBytes;
        // 1 and 4 bits must be unpacked; 8 and 24 bits are copied, and taking only pixelBytes
        // leaves the padding behind.
        if (bits == 1 || bits == 4)
            UnpackBits(buffer.data(), dst, width, 1, 1, bits);
        else
            std::memcpy(dst, buffer.data(), std::size_t(pixelBytes));
    }
    if (bits == 24) SwapRedBlue(FImage);
}

void TReadBitmap::ReadData() {
    ReadInfo();
    Validate();
    try {
        ReadColorTable();
        ReadPixels();
    } catch (...) {
        // The palette is loaded before the pixels, so a failure in the second step has to release
        // both.
        FImage.FreeData();
        FPalette.FreeData();
        FPalette = TArray::Null();
        throw;
    }
}

// ---- writing

TWriteBitmap::TWriteBitmap(TStream* AStream) : TWriteImage(AStream) {}

TWriteBitmap::~TWriteBitmap() { FreeInternalPalette(); }

// InternalPal records ownership: a palette made by SetPalette is freed, while one passed in by the
// caller is merely let go.
void TWriteBitmap::FreeInternalPalette() {
    if (InternalPal) FPalette.FreeData();
    FPalette = TArray::Null();
    InternalPal = false;
}

bool TWriteBitmap::WithFileHeader() const { return FForceHeader || BitmapHasFileHeader(Stream); }

void TWriteBitmap::SetImage(const TArray& Value) {
    // Everything is reset before the checks, so after a refused image the writer is empty and
    // BeginWrite fails instead of writing the previous one. A palette set earlier is dropped too,
    // so SetPalette belongs after this call.
    FHeader = {};
    FInfo = {};
    FImage = TArray::Null();
    FreeInternalPalette();
    if (Value.IsNull()) return;  // BeginWrite refuses it
    const std::int32_t bits = BitsOfType(Value.DataType());
    if (bits == 0 || Value.ChannelCount() != 1) Fail(30);
    const std::int64_t rowBytes = PaddedRowBytes(Value.XSize(), bits);
    // An 8-bit image of 5 by 3 has rows of 8 bytes: 14 + 40 + 1024 + 24 = 1102 bytes, with the
    // pixels at 1078. The sum counts the file header in any case; BeginWrite takes it off when
    // none is written.
    const std::int64_t whole = FileHeaderSize + InfoHeaderSize + 4 * TableEntries(Value.DataType()) +
                               SatMul(rowBytes, Value.YSize());
    if (whole > UINT32_MAX) Fail(30);  // the sizes of a bitmap are 32-bit
    FImage = Value;
    const std::uint32_t offset = std::uint32_t(FileHeaderSize + InfoHeaderSize + 4 * TableEntries(Value.DataType()));
    FHeader.bfType = BitmapSignature;
    FHeader.bfSize = std::uint32_t(whole);
    FHeader.bfOffBits = offset;
    FInfo.biSize = InfoHeaderSize;
    FInfo.biWidth = Value.XSize();
    FInfo.biHeight = Value.YSize();
    FInfo.biPlanes = 1;
    FInfo.biBitCount = std::uint16_t(bits);
    FInfo.biCompression = BI_RGB;
    // Must follow the assignment of FImage, whose type decides the default palette.
    SetPalette(TArray::Null());
}

void TWriteBitmap::SetPalette(const TArray& Value) {
    FreeInternalPalette();
    if (FImage.IsNull()) {
        if (!Value.IsNull()) Fail(2);
        return;
    }
    const TDataType type = FImage.DataType();
    if (type == dtColor8) return;
    const std::int64_t n = TableEntries(type);
    // Null asks for the default: for 8 bits a grey ramp where entry 7 is 7, 7, 7, owned by this
    // object.
    if (Value.IsNull()) {
        FPalette = TArray::Create(dtColor8, 1, std::int32_t(n));
        InternalPal = true;
        if (type == dtUInt8)
            for (std::int64_t i = 0; i < n; ++i) std::memset(FPalette.DataAs<std::uint8_t>() + 3 * i, int(i), 3);
        else
            std::memset(FPalette.DataAs<std::uint8_t>() + 3, 255, 3);  // black, white
        return;
    }
    // A caller's palette must be one row with exactly 2 or 256 colours, because the offsets in the
    // headers already count that many entries.
    if (Value.DataType() != dtColor8 || Value.ChannelCount() != 1 || Value.XSize() != n || Value.YSize() > 1 ||
        Value.ZSize() > 1 || Value.TSize() > 1 || !Value.Data())
        Fail(2);
    FPalette = Value;
}

void TWriteBitmap::BeginWrite() {
    if (FImage.IsNull()) Fail(2);
    const bool withHeader = WithFileHeader();
    // Gives the stream its final size up front, less 14 bytes when the file header is left out.
    Stream->SetSize(std::int64_t(FHeader.bfSize) - (withHeader ? 0 : FileHeaderSize));
    Stream->SetPosition(0);
    if (withHeader) WriteToStream(&FHeader, FileHeaderSize);
    WriteToStream(&FInfo, InfoHeaderSize);
}

void TWriteBitmap::WritePalette() {
    // A 24-bit image has no palette, so no table is written and the pixels follow the info header.
    if (FPalette.IsNullOrFree()) return;
    const std::int64_t n = FPalette.XSize();
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(4 * n), 0);
    const auto* rgb = FPalette.DataAs<const std::uint8_t>();
    for (std::int64_t i = 0; i < n; ++i) {
        // Back to blue, green, red; the fourth byte of each entry stays zero from the vector's
        // initial fill.
        entries[std::size_t(4 * i)] = rgb[3 * i + 2];
        entries[std::size_t(4 * i + 1)] = rgb[3 * i + 1];
        entries[std::size_t(4 * i + 2)] = rgb[3 * i];
    }
    WriteToStream(entries.data(), std::int64_t(entries.size()));
}

void TWriteBitmap::WriteImage() {
    if (FImage.IsNullOrFree()) Fail(2);
    const std::int64_t width = FImage.XSize(), height = FImage.YSize();
    const std::int32_t bits = FInfo.biBitCount;
    const std::int64_t rowBytes = PaddedRowBytes(width, bits);
    // rows gathered a block at a time, bottom row first
    const std::int64_t rowsPerBlock = std::max<std::int64_t>(1, (1 << 20) / rowBytes);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(height, rowsPerBlock) * rowBytes));
    for (std::int64_t y = height - 1; y >= 0;) {
        const std::int64_t n = std::min(rowsPerBlock, y + 1);
        // Clears the block so that the padding after each row is written as zeros.
        std::fill(block.begin(), block.end(), 0);
        // y runs down here, not in the outer loop, while r fills the block upwards; this turns the
        // image into bottom-up order.
        for (std::int64_t r = 0; r < n; ++r, --y) {
            const std::uint8_t* src = FImage.Address(0, std::int32_t(y));
            std::uint8_t* dst = block.data() + r * rowBytes;
            if (bits == 1) {
                PackRowBits(src, dst, width);
            } else {
                std::memcpy(dst, src, std::size_t(FImage.RowSize()));
                // Swapped in the block, not in FImage, so the caller's pixels keep their order.
                if (bits == 24) SwapRedBlue8(dst, width);
            }
        }
        WriteToStream(block.data(), n * rowBytes);
    }
}

// The order is fixed: the table and the rows are written wherever the stream stands, and only
// BeginWrite sets the position.
void TWriteBitmap::WriteAll() {
    BeginWrite();
    WritePalette();
    WriteImage();
    EndWrite();
}
