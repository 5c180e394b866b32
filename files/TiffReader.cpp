/*
 * Reads the image, colour table, tree and metadata of a TIFF file. ReadInfo walks the directory
 * chain once, decides which directories are frames and makes array templates from the first;
 * ReadData then fills them by the route that compression and sample layout call for. The methods
 * share one selected directory (its tags and strip tables), and selecting another replaces it, so
 * tags to be compared later are copied first. Errors in pixels or colour table release the arrays
 * and are passed on, while errors in metadata are swallowed.
 */
#include <algorithm>
#include <cstring>

#include "core/AnsiStringUtils.h"
#include "core/BinaryUtils.h"
#include "core/ByteOrder.h"
#include "core/MemoryUtils.h"
#include "core/XmlUtils.h"
#include "files/Exif.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/Lzw.h"
#include "files/TiffFiles.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

// An LZW strip gives at most about 2600 bytes per 12-bit code; an image larger
// than this many times its file cannot come from it.
constexpr std::int64_t MaxLzwRatio = 4096;

[[noreturn]] void FailTiff(std::int32_t code) { throw ETiffError(code); }
[[noreturn]] void FailTiff(std::int32_t code, const TResourceString& Reason) { RaiseFileError<ETiffError>(code, LoadResString(Reason)); }

RESOURCE_STRING(STiffNoHeader, "the file does not begin with a TIFF header");
RESOURCE_STRING(STiffOverBudget, "its directories point at far more data than the file holds");
RESOURCE_STRING(STiffNoDirectory, "the file holds no image directory");
RESOURCE_STRING(STiffNoTags, "an image directory lists no tags");
RESOURCE_STRING(STiffDirectoryOutside, "an image directory lies outside the file");
RESOURCE_STRING(STiffBadCount, "a tag gives a negative number of values");
RESOURCE_STRING(STiffTooManyTags, "an image directory lists more tags than the file has bytes");
RESOURCE_STRING(STiffMorePages, "it names more pages than it holds image directories");
RESOURCE_STRING(STiffBadRows, "the length of its rows does not fit the image's width and bits");

// The first %s takes the error's standard message; the numbers follow in the order FailCutShort
// passes them: file size, bytes wanted, offset.
RESOURCE_STRING(STiffCutShort, "%s: the file ends after %d bytes, but %d bytes are to be read at byte %d");
RESOURCE_STRING(STiffTooShort, "%s: the file's %d bytes cannot hold the %d bytes of its image");

// "Error reading file" with the reason: the data named lies past the end of a
// file of Size bytes (cut short, or an offset that is wrong).
[[noreturn]] void FailCutShort(std::int64_t Size, std::uint64_t Offset, std::int64_t n, std::int32_t Code = 1) {
    ETiffError e(Code);
    // The limits keep an unsigned offset above INT64_MAX from being shown as a negative number.
    e.SetMessage(Format(LoadResString(STiffCutShort), {e.Message(), Size, std::int64_t(std::min<std::uint64_t>(n, INT64_MAX)),
                                                       std::int64_t(std::min<std::uint64_t>(Offset, INT64_MAX))}));
    throw e;
}

// The image needs Bytes bytes of a file of Size bytes.
[[noreturn]] void FailTooShort(std::int64_t Size, std::int64_t Bytes) {
    ETiffError e(1);
    e.SetMessage(Format(LoadResString(STiffTooShort), {e.Message(), Size, Bytes}));
    throw e;
}

// Rows per strip, kept inside 1 .. the image's length.
std::int64_t StripRows(const TTagList& tags) {
    // The result is at least 1, so callers can divide by it. A RowsPerStrip of 4294967295, the
    // TIFF default, exceeds the length and thus means one strip for the whole image.
    const std::int64_t length = tags.ImageLength();
    const std::int64_t rows = tags.RowsPerStrip();
    return rows <= 0 || rows > length ? std::max<std::int64_t>(length, 1) : rows;
}

bool FloatType(TDataType t) { return t == dtReal32 || t == dtReal64 || t == dtComplex32 || t == dtComplex64; }

bool LoadableImage(const TArray& a) {
    return a.DataType() != dtNull && IsValidDataType(a.DataType()) && a.ChannelCount() > 0 && a.XSize() > 0 &&
           a.YSize() > 0 && a.ZSize() > 0 && a.TSize() > 0;
}

// One packed row of 1, 2 or 4-bit samples into one byte per sample, most
// significant bits first.
void UnpackRow(const std::uint8_t* src, std::uint8_t* dst, std::int64_t samples, std::int64_t bits) {
    const std::uint32_t mask = (1u << bits) - 1;
    const std::int64_t perByte = 8 / bits;
    for (std::int64_t i = 0; i < samples; ++i) {
        // With 2 bits the byte 0xB4 (10 11 01 00) is shifted by 6, 4, 2 and 0 and gives 2, 3, 1,
        // 0. The width must divide 8, so that no sample crosses a byte boundary.
        const std::uint32_t shift = static_cast<std::uint32_t>(8 - bits * (i % perByte + 1));
        dst[i] = static_cast<std::uint8_t>((src[i / perByte] >> shift) & mask);
    }
}

}  // namespace

TReadTiff::TReadTiff(TStream* AStream) : TReadImage(AStream) {}

TReadTiff::~TReadTiff() { FreeAlpha(); }

// RAlpha says that Alpha has handed the memory out. It then belongs to the taker, and the pointer
// is dropped here without freeing the block.
void TReadTiff::FreeAlpha() {
    if (!RAlpha) FAlpha.FreeData();
    FAlpha.SetData(nullptr);
    RAlpha = false;
}

// Taking allocated samples passes on their ownership: later reads and the destructor leave that
// memory alone.
TArray TReadTiff::Alpha() {
    if (FAlpha.IsAllocated()) RAlpha = true;
    return FAlpha;
}

void TReadTiff::Identify() {
    FHeader.Read(*Stream, FStart);
    if (!FHeader.IsValid()) FailTiff(3, STiffNoHeader);
}

// ---- reading at file offsets, checked against the stream

namespace {

// The stream position of file offset `offset` when n bytes from there lie in
// the stream; -1 otherwise.
std::int64_t Inside(TStream& s, std::int64_t start, std::uint64_t offset, std::int64_t n) {
    const std::int64_t size = s.Size();
    // Testing against INT64_MAX - start keeps the sum below from overflowing, however large the
    // offset in the file is.
    if (n < 0 || start < 0 || offset > std::uint64_t(INT64_MAX - start)) return -1;
    const std::int64_t at = start + static_cast<std::int64_t>(offset);
    // Written as a subtraction because at + n could overflow. In a stream of 100 bytes, offset 90
    // with n = 10 fits and n = 11 does not; n = 0 is accepted even at the very end.
    if (at > size || n > size - at) return -1;
    return at;
}

}  // namespace

void TReadTiff::ReadAt(std::uint64_t Offset, void* Buffer, std::int64_t n) {
    // An empty block succeeds whatever its offset, since nothing is read there.
    if (n == 0) return;
    const std::int64_t at = Inside(*Stream, FStart, Offset, n);
    if (at < 0) FailCutShort(Stream->Size(), Offset, n);
    // Directories and tables may point at the same bytes again and again; a
    // file is read a few times at most, never quadratically often.
    if (FReadBudget < 0) FReadBudget = SatMul(Stream->Size(), 8) + (1 << 20);
    // A stream of 1000 bytes allows 8000 + 1048576 bytes; the fixed part leaves small files room
    // for repeated reads of their tables. The allowance is shared by directories, tables and
    // pixels and is not refilled between frames.
    if (n > FReadBudget) FailTiff(3, STiffOverBudget);
    FReadBudget -= n;
    Stream->SetPosition(at);
    try {
        ReadFromStream(Buffer, n);
    } catch (const EFileError& e) {
        // SelectIfd and ScanFrames catch ETiffError, so a plain stream error has to become one to
        // be handled there.
        ETiffError failed(1);
        failed.SetMessage(e.Message());  // with the reason the stream gave
        throw failed;
    }
}

// Returns the values in machine order. Values that fit the entry come from the tag itself, which
// ReadTags has already reversed where needed; others are fetched from their offset.
std::string TReadTiff::TagData(const TTiffTag& Tag) {
    const bool big = FHeader.IsBigTiff();
    const std::int64_t size = Tag.GetDataSize();
    if (!Tag.IsOffset(big)) return std::string(reinterpret_cast<const char*>(Tag.Bytes()), std::size_t(size));
    // Checked before the string is made, so that a huge count in a damaged tag cannot cause a huge
    // allocation. A negative size fails here too.
    if (Inside(*Stream, FStart, static_cast<std::uint64_t>(Tag.FValueOfs), size) < 0)
        FailCutShort(Stream->Size(), static_cast<std::uint64_t>(Tag.FValueOfs), size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ReadAt(static_cast<std::uint64_t>(Tag.FValueOfs), bytes.data(), size);
    // Reversing an entry corrects its offset but not the values stored elsewhere, so these are
    // swapped after reading.
    if (FHeader.IsMotorola()) SwapTiffValues(Tag.FDataType, bytes.data(), Tag.FCount);
    return bytes;
}

// ---- directories

void TReadTiff::ScanIfds() {
    // Follows the links from directory to directory, recording position and entry count without
    // reading the tags. FIfdOffsets remembers the visited positions and so ends a circular chain.
    FIfdList.FreeIfds();
    FIfdOffsets.clear();
    Identify();
    const bool big = FHeader.IsBigTiff(), mm = FHeader.IsMotorola();
    // Classic files have a 2-byte count, 12-byte entries and a 4-byte link; BigTIFF has 8, 20 and
    // 8 bytes.
    const std::int64_t countSize = big ? 8 : 2, entrySize = FHeader.TagSize(), ptrSize = FHeader.IfdPtrOfs();
    std::uint64_t offset = FHeader.FIfdOfs;
    while (offset != 0 && !FIfdOffsets.count(offset)) {  // a chain pointing back ends there
        try {
            std::uint64_t count = 0;
            if (big) {
                ReadAt(offset, &count, 8);
                if (mm) count = __builtin_bswap64(count);
            } else {
                std::uint16_t n16;
                ReadAt(offset, &n16, 2);
                count = mm ? __builtin_bswap16(n16) : n16;
            }
            // the entries and the next offset must lie in the stream
            if (count > std::uint64_t(Stream->Size()) / std::uint64_t(entrySize))
                FailCutShort(Stream->Size(), offset, SatMul(std::int64_t(std::min<std::uint64_t>(count, INT64_MAX)), entrySize), 3);
            // The link follows the last entry: a classic directory at 8 with 10 entries has it at
            // 8 + 2 + 120 = 130. The limit on count above keeps the product from overflowing.
            const std::uint64_t next = offset + std::uint64_t(countSize) + count * std::uint64_t(entrySize);
            if (Inside(*Stream, FStart, next, ptrSize) < 0) FailCutShort(Stream->Size(), next, ptrSize, 3);
            // Recorded before the link is read, so a failure in that read still leaves this
            // directory usable.
            FIfdList.push_back({offset, count});
            FIfdOffsets.insert(offset);
            if (big) {
                std::uint64_t n64;
                ReadAt(next, &n64, 8);
                offset = mm ? __builtin_bswap64(n64) : n64;
            } else {
                std::uint32_t n32;
                ReadAt(next, &n32, 4);
                offset = mm ? __builtin_bswap32(n32) : n32;
            }
        } catch (const EFileError& e) {
            if (FIfdList.empty()) {  // not even one directory: why not
                ETiffError failed(3);
                // The part from the first ": " is the reason. It is appended to the standard
                // message of code 3, unless the error already has that code and its message can be
                // taken whole.
                const std::size_t why = e.Message().find(": ");
                if (why != std::string::npos) failed.SetMessage(failed.Message() + e.Message().substr(why));
                if (e.Code() == 3) failed.SetMessage(e.Message());
                throw failed;
            }
            break;  // a broken link ends the chain
        }
    }
    if (FIfdList.empty()) FailTiff(3, STiffNoDirectory);
}

// Replaces FTagList with the entries of one directory. The old tags go first, so a failure does
// not leave them looking like the new directory's.
void TReadTiff::ReadTags(std::int64_t Offset, std::int64_t Count) {
    FTagList.FreeTags();
    FTagList.FExtraBytes = 0;
    if (Count <= 0) FailTiff(3, STiffNoTags);
    const bool big = FHeader.IsBigTiff(), mm = FHeader.IsMotorola();
    const std::int64_t entrySize = FHeader.TagSize();
    const std::int64_t bytes = SatMul(Count, entrySize);
    const std::uint64_t first = std::uint64_t(Offset) + (big ? 8 : 2);
    // The count comes from the file, so the range is checked before memory is sized by it.
    if (Inside(*Stream, FStart, first, bytes) < 0) FailTiff(3, STiffDirectoryOutside);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
    ReadAt(first, raw.data(), bytes);
    FTagList.AllocateTags(Count);
    for (std::int64_t i = 0; i < Count; ++i) {
        TTiffTag t;
        if (big) {
            TBigTag b;
            std::memcpy(&b, raw.data() + i * entrySize, sizeof b);
            t = TTiffTag::Create(b);
        } else {
            TTag c;
            std::memcpy(&c, raw.data() + i * entrySize, sizeof c);
            t = TTiffTag::Create(c);
        }
        // Reversal works on one whole tag, after Create has taken the fields apart.
        if (mm) t.Reverse(big);
        FTagList[std::int32_t(i)] = t;
    }
    // one value of BitsPerSample and SampleFormat stands for all samples
    for (std::uint16_t id : {tagBitsPerSample, tagSampleFormat}) {
        // Three 16-bit values such as 8, 8, 8 need 6 bytes, too many for a classic entry, so the
        // first is read from the offset; a BigTIFF entry holds them itself. Either way the tag
        // ends as a single value 8 and can be used without another read.
        TTiffTag* t = FTagList.GetTag(id);
        if (!t || t->FDataType != ttShort || t->FCount == 1) continue;
        std::uint16_t first16 = t->GetLow();
        if (t->FCount > 1 && t->IsOffset(big)) {
            ReadAt(static_cast<std::uint64_t>(t->FValueOfs), &first16, 2);
            if (mm) first16 = __builtin_bswap16(first16);
        }
        t->FValueOfs = first16;
        t->FCount = 1;
    }
}

// Widens 16-, 32- and 64-bit entries to 64 bits, so that later code handles one form. An absent
// tag gives an empty table, which the callers have to test for.
std::vector<std::uint64_t> TReadTiff::ReadStripTable(std::uint16_t Id) {
    const TTiffTag* t = FTagList.GetTag(Id);
    if (!t) return {};
    if (t->FDataType != ttShort && t->FDataType != ttLong && t->FDataType != ttLong8) FailTiff(4);
    // A negative count would turn into an enormous unsigned size below.
    if (t->FCount < 0) FailTiff(3, STiffBadCount);
    const TTiffTag tag = *t;
    const std::string bytes = TagData(tag);
    std::vector<std::uint64_t> values(static_cast<std::size_t>(tag.FCount));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (tag.FDataType == ttShort) {
            std::uint16_t v;
            std::memcpy(&v, bytes.data() + 2 * i, 2);
            values[i] = v;
        } else if (tag.FDataType == ttLong) {
            std::uint32_t v;
            std::memcpy(&v, bytes.data() + 4 * i, 4);
            values[i] = v;
        } else {
            std::memcpy(&values[i], bytes.data() + 8 * i, 8);
        }
    }
    return values;
}

// Makes one directory current: its tags and both strip tables. Asking for the current one again
// costs nothing, so callers select freely before they use tags.
void TReadTiff::SelectIfd(std::int32_t Index) {
    if (Index == IfdIndex) return;
    if (Index < 0 || Index >= IfdCount()) FailTiff(1);
    const TIfdEntry& e = FIfdList[std::size_t(Index)];
    if (e.Count == 0) FailTiff(3, STiffNoTags);
    // No directory counts as selected while loading. If a read throws, the next call loads again
    // instead of trusting half-filled tables.
    IfdIndex = -1;
    Strips.clear();
    ByteCounts.clear();
    ReadTags(std::int64_t(e.Offset), std::int64_t(e.Count));
    try {
        // Tiled images have no strips and get their own code, 24; an image with neither gets 20.
        if (!FTagList.TagExists(tagStripOffsets)) FailTiff(FTagList.TagExists(tagTileOffsets) ? 24 : 20);
        Strips = ReadStripTable(tagStripOffsets);
        ByteCounts = ReadStripTable(tagStripByteCounts);
    } catch (const ETiffError&) {
        // Metadata blocks inside other files may have no strips, so relaxed mode keeps the tags
        // and goes on with empty tables.
        if (!FRelaxed) throw;
        Strips.clear();
        ByteCounts.clear();
    }
    IfdIndex = Index;
}

bool TReadTiff::SelectSpecialIfd(std::int64_t Offset) {
    // The tags of a special directory are about to replace the current ones, so the index is
    // reset; otherwise a later SelectIfd(0) could return early with the wrong tags in place.
    IfdIndex = -1;
    Strips.clear();
    ByteCounts.clear();
    try {
        const bool big = FHeader.IsBigTiff(), mm = FHeader.IsMotorola();
        std::uint64_t count = 0;
        if (big) {
            ReadAt(std::uint64_t(Offset), &count, 8);
            if (mm) count = __builtin_bswap64(count);
        } else {
            std::uint16_t n16;
            ReadAt(std::uint64_t(Offset), &n16, 2);
            count = mm ? __builtin_bswap16(n16) : n16;
        }
        // A coarse limit that makes the cast to a signed count valid; ReadTags then checks the
        // exact range.
        if (count > std::uint64_t(Stream->Size())) FailTiff(3, STiffTooManyTags);
        ReadTags(Offset, std::int64_t(count));
        return true;
    } catch (const Exception&) {
        // Failure leaves an empty list rather than some of the tags.
        FTagList.FreeTags();
        return false;
    }
}

bool TReadTiff::IsContiguous() const {
    if (FRelaxed || FTagList.Compression() != 1) return false;
    // An empty table also gives true here, so callers test for strips before they use Strips[0].
    // The program's own files are taken as gapless without comparing offsets.
    if (Strips.size() <= 1 || FTagList.IsPrivate()) return true;
    // With 100 bytes per row and 8 rows per strip the step is 800, so strips at 8, 808 and 1608
    // follow each other. The last strip may be shorter, as its start alone matters.
    const std::int64_t step = SatMul(FTagList.BytesPerRow(), StripRows(FTagList));
    for (std::size_t i = 1; i < Strips.size(); ++i) {
        const std::int64_t expected = SatMul(step, std::int64_t(i));
        if (expected == INT64_MAX || Strips[i] != Strips[0] + std::uint64_t(expected)) return false;
    }
    return true;
}

std::string TReadTiff::GetString(std::uint16_t Id) {
    const TTiffTag* t = FTagList.GetTag(Id);
    // The count includes the terminating zero, so a count of 1 is an empty text.
    if (!t || t->FCount <= 1) return {};
    const TTiffTag tag = *t;
    const bool big = FHeader.IsBigTiff();
    std::int64_t n = tag.FCount - 1;
    // The text lies in the entry itself; the limit of 8 is the size of the largest value field.
    if (!tag.IsOffset(big)) return std::string(reinterpret_cast<const char*>(tag.Bytes()), std::size_t(std::min<std::int64_t>(n, 8)));
    // what the stream holds of it
    const std::int64_t at = Inside(*Stream, FStart, static_cast<std::uint64_t>(tag.FValueOfs), 0);
    if (at < 0) return {};
    // Unlike TagData, a text running past the end of the stream is shortened to what is there: a
    // count of 51 with 20 bytes left gives 20 characters.
    n = std::min(n, Stream->Size() - at);
    std::string text(static_cast<std::size_t>(n), '\0');
    ReadAt(static_cast<std::uint64_t>(tag.FValueOfs), text.data(), n);
    return text;
}

void TReadTiff::CopyMetaData(PXmlNode Node) {
    try {
        // The texts come from the first directory whatever was selected before, so this also moves
        // the selection away from an Exif directory.
        SelectIfd(0);
        for (std::uint16_t id : TiffMetaDataTags) {
            std::string text = GetString(id);
            // An ASCII tag may hold several zero-separated strings; the first one is kept.
            const std::size_t zero = text.find('\0');
            if (zero != std::string::npos) text.resize(zero);
            text = AnsiTrimEx(text);
            if (!text.empty()) XmlSetText(XmlAddNode(Node, TiffTagName(id)), TiffTextToUtf8(text));
        }
    } catch (const Exception&) {
        // metadata never fails a read
    }
}

namespace {

// Pages that can be frames of one stack: the same shape and samples, and
// decoded the same way (every frame is read with the first page's rules).
bool SamePageFormat(const TTagList& a, const TTagList& b) {
    return a.ImageWidth() == b.ImageWidth() && a.ImageLength() == b.ImageLength() &&
           a.SamplesPerPixel() == b.SamplesPerPixel() && a.ActiveSamples() == b.ActiveSamples() &&
           a.BitsPerSample() == b.BitsPerSample() && a.SampleFormat() == b.SampleFormat() &&
           a.Compression() == b.Compression() && a.Predictor() == b.Predictor() &&
           a.PhotoInterpret() == b.PhotoInterpret() && a.PlanarConfig() == b.PlanarConfig() &&
           a.FillOrder() == b.FillOrder() && a.InternalType() == b.InternalType() &&
           a.ChannelsPerPixel() == b.ChannelsPerPixel();
}

}  // namespace

// Counts the directories that become frames and finds out whether their pixels form one unbroken
// block. It ends with the first directory selected, which ReadInfo builds on.
void TReadTiff::ScanFrames() {
    SelectIfd(0);
    FFrames = 1;
    FCanStream = IsContiguous();
    if (FRelaxed) return;
    if (FTagList.IsPrivate()) {
        // The page total must be backed by as many directories, each a page
        // like the first: a number alone never sizes the image.
        const std::int64_t pages = std::max<std::int64_t>(1, FTagList.NumPages());
        if (pages > IfdCount()) FailTiff(3, STiffMorePages);
        // A copy is needed, because SelectIfd overwrites FTagList with the page to be compared.
        const TTagList first = FTagList;
        for (std::int32_t i = 1; i < pages; ++i) {
            SelectIfd(i);
            // In the program's own files an unlike page is an error; in a foreign file it merely
            // ends the stack.
            if (!SamePageFormat(FTagList, first)) FailTiff(21);
        }
        // The program's writer stores the pixels of the frames one after another, so the offsets
        // need no comparison.
        FCanStream = true;
        FFrames = static_cast<std::int32_t>(pages);
        SelectIfd(0);
        return;
    }
    if (IfdCount() == 1) return;
    const TTagList first = FTagList;
    const std::int64_t frameBytes = SatMul(first.BytesPerRow(), first.ImageLength());
    // Where the next page's pixels must begin for a single read: with frames of 1000 bytes and the
    // first at 8, the pages must start at 1008, 2008 and so on.
    std::uint64_t expected = Strips.empty() ? 0 : Strips[0];
    for (std::int32_t i = 1; i < IfdCount(); ++i) {
        try {
            SelectIfd(i);
        } catch (const ETiffError&) {
            // A page that cannot be read ends the stack; the pages before it remain frames.
            break;
        }
        if (!SamePageFormat(FTagList, first)) break;
        expected += std::uint64_t(frameBytes);
        // Once false, this stays false, and the frames are then read one by one. Pages after the
        // end of the stack have no influence on it.
        FCanStream = FCanStream && IsContiguous() && !Strips.empty() && Strips[0] == expected;
        ++FFrames;
    }
    SelectIfd(0);
}

void TReadTiff::ReadInfo() {
    TReadImage::ReadInfo();
    FreeAlpha();
    // The chain is walked on the first call; later calls just rebuild the templates from the first
    // directory.
    if (!HaveInfo) {
        ScanIfds();
        ScanFrames();
        HaveInfo = true;
    }
    SelectIfd(0);
    FImage = FTagList.ImageConfig();
    // the frames are the pages found (a foreign file's: its matching pages)
    FImage.SetConfig(dtNull, 0, 0, 0, FFrames, 1);
    FPalette = FTagList.PaletteConfig();
    // Made last because it is derived from FImage, whose frame count has to be final.
    FAlpha = FTagList.AlphaConfig(FImage);
}

void TReadTiff::Validate() {
    if (FRelaxed) return;
    if (!FTagList.TagExists(tagImageWidth) || !FTagList.TagExists(tagImageLength)) FailTiff(20);
    if (!FTagList.TagExists(tagStripOffsets)) FailTiff(4);
    if (FTagList.PlanarConfig() != 1) FailTiff(4);
    const std::int64_t compression = FTagList.Compression();
    if (compression != 1 && compression != 5) FailTiff(7);
    const std::int64_t bits = FTagList.BitsPerSample();
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32 && bits != 64) FailTiff(5);
    if (FTagList.ExtraSamplesCount() > 0 && bits < 8) FailTiff(22);
    if (FTagList.InferredType() == dtNull) FailTiff(6);
}

// ---- pixels

namespace {

// The image's memory for `filled` bytes read from the file straight into it:
// not cleared first (a read that falls short fails the whole image), only
// what lies past them.
void AllocFilledByRead(TArray& Image, std::int64_t filled) {
    // An image that already has memory keeps it, with its contents as they are.
    if (Image.Data()) return;
    const std::int64_t size = Image.MemorySize();
    void* p = nullptr;
    ReallocBlockUnfilled(p, size);
    Image.SetData(p);
    if (filled < size) std::memset(static_cast<char*>(p) + filled, 0, static_cast<std::size_t>(size - filled));
}

}  // namespace

// Reads Rows rows of RowBytes bytes of the selected IFD strip by strip.
void TReadTiff::ReadStrips(std::uint8_t* Dest, std::int64_t RowBytes, std::int64_t Rows) {
    // Works on the selected directory, so the caller must have selected the frame that Dest
    // belongs to.
    const std::int64_t rps = StripRows(FTagList);
    // Rounds up: 100 rows at 32 per strip give 4 strips, the last with 100 - 96 = 4 rows.
    const std::int64_t strips = (Rows + rps - 1) / rps;
    if (std::int64_t(Strips.size()) < strips) FailTiff(20);
    for (std::int64_t i = 0; i < strips; ++i) {
        const std::int64_t rows = std::min(rps, Rows - i * rps);
        // The length comes from the rows, not from ByteCounts, so what is read matches the room in
        // Dest.
        ReadAt(Strips[std::size_t(i)], Dest + i * rps * RowBytes, rows * RowBytes);
    }
}

// Frames of RowBytes × length bytes each, one after the other into Dest.
void TReadTiff::ReadUncompressed(std::uint8_t* Dest, std::int64_t RowBytes, std::int32_t Frames) {
    const std::int64_t length = FImage.YSize();
    // The callers have compared the total of the frames with the stream's length, which bounds the
    // products here.
    const std::int64_t frameBytes = RowBytes * length;
    if (FCanStream) {
        SelectIfd(0);
        if (Strips.empty()) FailTiff(20);
        // One read covers the whole stack, without loading the directories of the other frames.
        ReadAt(Strips[0], Dest, frameBytes * Frames);
        return;
    }
    for (std::int32_t k = 0; k < Frames; ++k) {
        SelectIfd(k);
        if (Strips.empty()) FailTiff(20);
        // Gapless strips of one frame also need just one read; otherwise the strips are collected
        // one by one.
        if (IsContiguous())
            ReadAt(Strips[0], Dest + k * frameBytes, frameBytes);
        else
            ReadStrips(Dest + k * frameBytes, RowBytes, length);
    }
}

// Reads one packed frame at a time into a buffer and spreads it to one byte per sample. The buffer
// is reused, so the packed data of a single frame is held at once.
void TReadTiff::ReadSubByte(std::int32_t Frames) {
    const std::int64_t bits = FTagList.BitsPerSample();
    const std::int64_t samples = std::int64_t(FImage.XSize()) * FImage.ChannelCount();
    const std::int64_t rowBytes = FTagList.BytesPerRow();
    if (bits != 1 && bits != 2 && bits != 4) FailTiff(5);
    if (FImage.DataType() != dtUInt1 && FImage.DataType() != dtUInt8) FailTiff(6);
    // Packed rows end on a whole byte: 10 samples of 1 bit take (10 + 7) / 8 = 2 bytes.
    if (rowBytes != (samples * bits + 7) / 8) FailTiff(3, STiffBadRows);
    const std::int64_t packedFrame = SatMul(rowBytes, FImage.YSize());
    // Compared before allocating, because the unpacked image can be eight times as large as its
    // data in the file.
    if (SatMul(packedFrame, Frames) > Stream->Size()) FailTooShort(Stream->Size(), SatMul(packedFrame, Frames));
    FImage.AllocData();
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(packedFrame));
    // Fill order 2 puts the first pixel in the lowest bit. Reversing the bits of the bytes lets
    // UnpackRow work from the top bit in both cases.
    const bool reverse = bits == 1 && FTagList.FillOrder() == 2;
    for (std::int32_t k = 0; k < Frames; ++k) {
        SelectIfd(k);
        if (Strips.empty()) FailTiff(20);
        ReadStrips(packed.data(), rowBytes, FImage.YSize());
        if (reverse) ReverseBitOrder(packed.data(), packedFrame);
        std::uint8_t* frame = FImage.DataAs<std::uint8_t>() + k * FImage.FrameSize();
        for (std::int64_t y = 0; y < FImage.YSize(); ++y)
            UnpackRow(packed.data() + y * rowBytes, frame + y * samples, samples, bits);
    }
}

// Image and extra samples are interleaved in the file, so the whole stack goes into a buffer first
// and is then split pixel by pixel.
void TReadTiff::ReadExtraSamples(std::int32_t Frames) {
    const std::int64_t bits = FTagList.BitsPerSample();
    if (bits < 8) FailTiff(22);
    const std::int64_t width = FImage.XSize();
    const std::int64_t pixel = FImage.PixelSize();
    const std::int64_t extra = FTagList.GetExtraBytes();
    const std::int64_t rowBytes = FTagList.BytesPerRow();
    // An RGB image of 8 bits with one alpha sample has pixel 3 and extra 1, so 100 pixels need
    // rows of 400 bytes. The split below steps by this sum and depends on the match.
    if (extra <= 0 || extra > INT32_MAX || rowBytes != SatMul(width, pixel + extra)) FailTiff(3, STiffBadRows);
    const std::int64_t total = SatMul(SatMul(rowBytes, FImage.YSize()), Frames);
    if (total > Stream->Size()) FailTooShort(Stream->Size(), total);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(total));
    ReadUncompressed(buffer.data(), rowBytes, Frames);
    FImage.AllocData();
    const std::int64_t pixels = FImage.PixelsPerFrame() * Frames;
    // The size must match too, since the copy below moves extra bytes per pixel into the alpha
    // array.
    if (FWantAlpha && FAlpha.DataType() != dtNull && FAlpha.PixelSize() == extra) {
        try {
            FAlpha.AllocData();
        } catch (const EOutOfMemory&) {
            // Lack of memory for the extra samples costs just these; the image itself is still
            // read.
            FAlpha = TArray::Null();
        }
    } else {
        FAlpha = TArray::Null();
    }
    auto* image = FImage.DataAs<std::uint8_t>();
    auto* alpha = FAlpha.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < pixels; ++i) {
        const std::uint8_t* src = buffer.data() + i * (pixel + extra);
        std::memcpy(image + i * pixel, src, std::size_t(pixel));
        if (alpha) std::memcpy(alpha + i * extra, src + pixel, std::size_t(extra));
    }
}

// Decodes strip by strip, then corrects byte order and predictor frame by frame. Bilevel strips go
// through a buffer for unpacking; other types are decoded straight into the image.
void TReadTiff::ReadLzw(std::int32_t Frames) {
    const std::int64_t bits = FTagList.BitsPerSample();
    const TDataType type = FImage.DataType();
    if ((bits > 1 && bits < 8) || FloatType(type)) FailTiff(23);
    if (FTagList.ExtraSamplesCount() > 0) FailTiff(22);
    const bool bilevel = type == dtUInt1;
    const std::int64_t samples = std::int64_t(FImage.XSize()) * FImage.ChannelCount();
    const std::int64_t rowBytes = FTagList.BytesPerRow();
    // Bilevel rows are packed in the file and are measured in packed bytes; other rows must have
    // exactly the array's length, as they are decoded in place.
    if (bilevel ? rowBytes != (samples + 7) / 8 : rowBytes != FImage.RowSize()) FailTiff(3, STiffBadRows);
    // The data is compressed, so the file's size is no direct limit; a file of 1 MiB may give at
    // most 4 GiB.
    if (FImage.DataSize() > SatMul(Stream->Size(), MaxLzwRatio)) FailTiff(1);
    FImage.AllocData();
    const std::int64_t length = FImage.YSize();
    const bool swap = FHeader.IsMotorola() && FImage.SampleSize() > 1;
    std::vector<std::uint8_t> input, stripBuffer;
    for (std::int32_t k = 0; k < Frames; ++k) {
        SelectIfd(k);
        const std::int64_t rps = StripRows(FTagList);
        const std::int64_t strips = (length + rps - 1) / rps;
        if (std::int64_t(Strips.size()) < strips || std::int64_t(ByteCounts.size()) < strips) FailTiff(20);
        // The strips of the frame are checked before the first is decoded, and the largest count
        // sizes one input buffer for them all.
        std::uint64_t largest = 0;
        for (std::int64_t i = 0; i < strips; ++i) {
            const std::int64_t count = std::int64_t(std::min<std::uint64_t>(ByteCounts[std::size_t(i)], INT64_MAX));
            if (Inside(*Stream, FStart, Strips[std::size_t(i)], count) < 0)
                FailCutShort(Stream->Size(), Strips[std::size_t(i)], count);
            largest = std::max(largest, ByteCounts[std::size_t(i)]);
        }
        input.resize(static_cast<std::size_t>(largest));
        if (bilevel) stripBuffer.resize(static_cast<std::size_t>(rps * rowBytes));
        std::uint8_t* frame = FImage.DataAs<std::uint8_t>() + k * FImage.FrameSize();
        for (std::int64_t i = 0; i < strips; ++i) {
            const std::int64_t rows = std::min(rps, length - i * rps);
            const std::int64_t count = std::int64_t(ByteCounts[std::size_t(i)]);
            ReadAt(Strips[std::size_t(i)], input.data(), count);
            if (bilevel) {
                // Cleared so that nothing of the previous strip can show where a strip decodes to
                // less than its full size.
                std::fill(stripBuffer.begin(), stripBuffer.end(), 0);
                // The decoder takes the input length in bits, hence the factor 8, and the output
                // length in bytes.
                LzwDecode(input.data(), SatMul(count, 8), stripBuffer.data(), rows * rowBytes);
                // The bit order concerns the decoded pixels, so it is corrected after decoding and
                // before unpacking.
                if (FTagList.FillOrder() == 2) ReverseBitOrder(stripBuffer.data(), rows * rowBytes);
                for (std::int64_t r = 0; r < rows; ++r)
                    UnpackRow(stripBuffer.data() + r * rowBytes, frame + (i * rps + r) * samples, samples, 1);
            } else {
                LzwDecode(input.data(), SatMul(count, 8), frame + i * rps * rowBytes, rows * rowBytes);
            }
        }
        // the byte order first, then the differences (they are sums of whole samples)
        TArray view = TArray::CreatePseudo(type, FImage.ChannelCount(), FImage.XSize(), FImage.YSize(), 1, 1, frame);
        // The view lies on the frame's own memory, so both steps change the image in place and
        // leave the other frames alone.
        if (swap) SwapArrayByteOrder(view);
        UndoPredictor(view, static_cast<std::int32_t>(FTagList.Predictor()));
    }
    // Tells ReadPixels that the words are in machine order, as a second swap would undo the first.
    FSwapped = swap;
}

// Checks the tags, picks the reading route, then brings byte order and polarity to the program's
// form. Memory allocated before a failure is left for ReadData to release.
void TReadTiff::ReadPixels() {
    Validate();
    // Tells an unknown element type (6) from a size that cannot be (3), before a size is computed
    // from the dimensions.
    if (!LoadableImage(FImage)) FailTiff(FImage.DataType() == dtNull ? 6 : 3);
    // The template's own frame count is a limit as well, so that no frame is written past the
    // image's memory.
    const std::int32_t frames = static_cast<std::int32_t>(std::min<std::int64_t>(FFrames, FImage.FrameCount()));
    FSwapped = false;
    const std::int64_t compression = FTagList.Compression();
    const std::int64_t bits = FTagList.BitsPerSample();
    if (compression == 5) {
        ReadLzw(frames);
    } else if (compression == 1) {
        if (FTagList.ExtraSamplesCount() > 0) {
            ReadExtraSamples(frames);
        } else if (bits < 8) {
            ReadSubByte(frames);
        } else {
            const std::int64_t rowBytes = FTagList.BytesPerRow();
            // File rows and array rows are equally long in this case, so the data can be read into
            // the image without a buffer.
            if (rowBytes != FImage.RowSize()) FailTiff(3, STiffBadRows);
            const std::int64_t bytes = SatMul(SatMul(rowBytes, FImage.YSize()), frames);
            if (bytes > Stream->Size()) FailTooShort(Stream->Size(), bytes);
            AllocFilledByRead(FImage, bytes);
            ReadUncompressed(FImage.DataAs<std::uint8_t>(), rowBytes, frames);
        }
    } else {
        FailTiff(7);
    }
    if (FHeader.IsMotorola() && !FSwapped) {
        // Samples of one byte have no byte order to correct.
        if (FImage.SampleSize() > 1) SwapArrayByteOrder(FImage);
        if (FAlpha.Data() && FAlpha.SampleSize() > 1) SwapArrayByteOrder(FAlpha);
    }
    // white is zero: every sample inverted within its bits
    if (FTagList.PhotoInterpret() == 0 && FTagList.SampleFormat() == 1) {
        // Bilevel pixels are bytes of 0 or 1, so inverting their bits would give 255 or 254. The
        // selected tags may be a later frame's, but frames share the same photometric value and
        // sample format.
        if (FImage.DataType() == dtUInt1) {
            auto* p = FImage.DataAs<std::uint8_t>();
            for (std::int64_t i = 0; i < FImage.DataSize(); ++i) p[i] = p[i] ? 0 : 1;
        } else if (bits == 2 || bits == 4) {
            auto* p = FImage.DataAs<std::uint8_t>();
            // The highest value of the sample width: at 4 bits it is 15, and a stored 3 becomes
            // 12. Inverting the whole byte would set the unused upper bits.
            const std::uint8_t top = static_cast<std::uint8_t>((1 << bits) - 1);
            for (std::int64_t i = 0; i < FImage.DataSize(); ++i) p[i] = static_cast<std::uint8_t>(top - p[i]);
        } else {
            // These samples fill their bytes, so inverting the bits equals subtracting from the
            // maximum: an 8-bit 10 becomes 245.
            InvertBuffer(FImage.Data(), FImage.DataSize());
        }
        if (FAlpha.Data()) InvertBuffer(FAlpha.Data(), FAlpha.DataSize());
    }
}

void TReadTiff::ReadColorTable() {
    const TTiffTag* t = FTagList.GetTag(tagColorMap);
    if (!t) t = FTagList.GetTag(tagAltColorMap);
    if (!t) return;
    const TTiffTag tag = *t;
    // The map holds all reds, then all greens, then all blues, so 768 values make 256 colours.
    const std::int64_t n = tag.FCount / 3;
    if (n <= 0 || n > INT32_MAX || (tag.FDataType != ttShort)) {
        FPalette = TArray::Null();
        return;
    }
    const std::string words = TagData(tag);
    FPalette = TArray::Create(dtColor8, 1, static_cast<std::int32_t>(n));
    auto* rgb = FPalette.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            std::uint16_t v;
            // With n = 256, the green of entry 5 is word 256 + 5 = 261.
            std::memcpy(&v, words.data() + 2 * (c * n + i), 2);
            // Map values span 16 bits and the table 8, so the high byte is kept: 65535 becomes
            // 255.
            rgb[3 * i + c] = static_cast<std::uint8_t>(v >> 8);
        }
}

void TReadTiff::ReadXmlTree() {
    const TTiffTag* t = FTagList.GetTag(tagXmlData);
    // The count includes the terminating zero, and a text short enough to lie in the entry itself
    // is passed over.
    if (!t || t->FCount <= 1 || !t->IsOffset(FHeader.IsBigTiff())) return;
    const std::int64_t n = t->FCount - 1;
    const std::int64_t at = Inside(*Stream, FStart, static_cast<std::uint64_t>(t->FValueOfs), n);
    // A tree outside the stream is skipped silently; the image already read stays valid.
    if (at < 0) return;
    // This reads from the stream directly and so does not draw on FReadBudget.
    Stream->SetPosition(at);
    FForeignNames = {};
    FXmlData = XmlReadFromStream(*Stream, n, &FForeignNames);  // nil for a faulty text
    RXmlData = false;
}

void TReadTiff::ReadMetaData() {
    if (!TiffMetaData() && !ExifReadData()) return;
    // Declared outside the try block, so that elements built before an exception can still be
    // freed at the end.
    PXmlNode tiff = nullptr, exif = nullptr;
    try {
        if (TiffMetaData()) {
            tiff = XmlNewNode("tiff");
            CopyMetaData(tiff);
        }
        if (ExifReadData()) {
            // The link to the Exif directory is a tag of the first directory, while pixel reading
            // may have left another one selected.
            SelectIfd(0);
            if (const TTiffTag* t = FTagList.GetTag(tagExifIfd)) {
                // Clearing the top bit keeps the offset from becoming negative.
                const std::int64_t offset = static_cast<std::int64_t>(t->GetValue() & 0x7FFFFFFFFFFFFFFF);
                if (SelectSpecialIfd(offset)) {
                    // Has to come before CopyMetaData, which selects the first directory again and
                    // so replaces the Exif tags in FTagList.
                    exif = BuildExifNode(FTagList, *Stream, FStart, FHeader.FOrder, FHeader.IsBigTiff());
                    if (exif) CopyMetaData(exif);
                }
            }
        }
        for (PXmlNode* element : {&tiff, &exif}) {
            // An element that received nothing is dropped, so the tree gains no empty nodes.
            if (*element && (*element)->Nodes.empty()) {
                XmlFreeNode(*element);
                *element = nullptr;
            }
        }
        if (!tiff && !exif) return;
        if (!FXmlData) {
            FXmlData = XmlNewNode("database");
            RXmlData = false;
        }
        for (PXmlNode* element : {&tiff, &exif}) {
            if (!*element) continue;
            // what the tree held before and the file's tags lack stays
            PXmlNode old = XmlFindNode(FXmlData, (*element)->Name);
            if (!old) {
                XmlAppendNode(FXmlData, *element);
            } else {
                // Where both have a child of the same name, the one from the file's tags wins. The
                // others are cloned, since the old element is freed below.
                for (PXmlNode child : old->Nodes)
                    if (!XmlFindNode(*element, child->Name)) XmlAppendNode(*element, XmlCloneNode(child));
                // in the old element's place
                *std::find(FXmlData->Nodes.begin(), FXmlData->Nodes.end(), old) = *element;
                (*element)->Parent = FXmlData;
                // The new element has taken its place in the root's list, so the old one must no
                // longer refer to that parent.
                old->Parent = nullptr;
                XmlFreeNode(old);
            }
            *element = nullptr;
        }
    } catch (const Exception&) {
        // metadata never fails a read
    }
    // An element given to the tree was set to null above; what is still held here was left over by
    // an exception.
    XmlFreeNode(tiff);
    XmlFreeNode(exif);
}

// Reads in two parts: pixels and colour table, where a failure fails the whole read, then tree and
// metadata, which add to a finished image.
void TReadTiff::ReadData() {
    ReadInfo();
    try {
        ReadPixels();
        ReadColorTable();
    } catch (...) {
        // The caller must not see a partly read image, so image, table and extra samples are
        // released together.
        FImage.FreeData();
        FPalette.FreeData();
        FreeAlpha();
        throw;
    }
    // The tree comes first, because ReadMetaData merges its elements into it and creates a new
    // root when there is none.
    ReadXmlTree();
    ReadMetaData();
    // A bilevel image takes no colour table, so one found in the file is discarded here.
    if (FImage.DataType() == dtUInt1) {
        FPalette.FreeData();
        FPalette = TArray::Null();
    }
}
