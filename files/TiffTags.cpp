/*
 * Parses, builds and writes the header and directory entries of classic TIFF and BigTIFF files,
 * and works out from the entries how pixels, palette and alpha samples are laid out. The header
 * comes first, because its byte order and version settle the Reverse and Big arguments that
 * reading an entry needs. Entries are turned to host order as they are read; writing puts out host
 * order under an Intel mark, so the code relies on a little-endian host. TTagList then answers
 * layout questions by searching its entries at call time, with private tags taking precedence over
 * the standard ones when they give a usable layout.
 */
#include "files/TiffTags.h"

#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "files/FileErrors.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

struct TTagName {
    std::uint16_t Id;
    const char* Name;
};

const TTagName TagNames[] = {
    {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageLength"},
    {258, "BitsPerSample"}, {259, "Compression"}, {262, "PhotoInterpret"}, {263, "Thresholding"},
    {264, "CellWidth"}, {265, "CellLength"}, {266, "FillOrder"}, {269, "DocumentName"},
    {270, "ImageDescription"}, {271, "Make"}, {272, "Model"}, {273, "StripOffsets"}, {274, "Orientation"},
    {277, "SamplesPerPixel"}, {278, "RowsPerStrip"}, {279, "StripByteCounts"}, {280, "MinSampleValue"},
    {281, "MaxSampleValue"}, {282, "XRes"}, {283, "YRes"}, {284, "PlanarConfig"}, {285, "PageName"},
    {286, "XPosition"}, {287, "YPosition"}, {288, "FreeOffsets"}, {289, "FreeByteCounts"},
    {290, "GrayResponseUnit"}, {291, "GrayResponseCurve"}, {292, "T4Options"}, {293, "T6Options"},
    {296, "ResUnit"}, {297, "PageNumber"}, {301, "TransferFunction"}, {305, "Software"}, {306, "DateTime"},
    {315, "Artist"}, {316, "HostComputer"}, {317, "Predictor"}, {318, "WhitePoint"}, {319, "PrimaryChroma"},
    {320, "ColorMap"}, {321, "HalftoneHints"}, {322, "TileWidth"}, {323, "TileLength"}, {324, "TileOffsets"},
    {325, "TileByteCounts"}, {332, "InkSet"}, {333, "InkNames"}, {334, "NumberOfInks"}, {336, "DotRange"},
    {337, "TargetPrinter"}, {338, "ExtraSamples"}, {339, "SampleFormat"}, {340, "SMinSampleValue"},
    {341, "SMaxSampleValue"}, {342, "TransferRange"}, {512, "JpegProc"}, {513, "JpegIFormat"},
    {514, "JpegIFormatLength"}, {515, "JpegRestartInterval"}, {517, "JpegLosslessPred"},
    {518, "JpegPointTransforms"}, {519, "JpegQTables"}, {520, "JpegDCTables"}, {521, "JpegACTables"},
    {529, "YCbCrCoefficients"}, {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"}, {33432, "Copyright"}, {33821, "Tanwick"}, {33822, "AltColorMap"},
    {33823, "Encryption"}, {33824, "Signature"}, {33825, "Attachment"}, {33826, "XmlData"},
    {33827, "InternalType"}, {33828, "ChannelsPerPixel"}, {34665, "ExifIfd"}, {34853, "GpsIfd"},
    {40965, "Interoperability"},
};

std::uint16_t Swap16(std::uint16_t v) { return __builtin_bswap16(v); }
std::uint32_t Swap32(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint64_t Swap64(std::uint64_t v) { return __builtin_bswap64(v); }

// Reads exactly n bytes at the position; false when the stream holds fewer.
bool ReadExact(TStream& s, void* p, std::int32_t n) { return s.Read(p, n) == n; }

}  // namespace

// Bytes per value, indexed by the type code. Codes without a type (0, 14, 15 and 19 upwards) give
// 0, which makes their data size 0 and stops SwapTiffValues from touching them.
std::int32_t TiffTypeSize(std::uint16_t Type) {
    static const std::int32_t sizes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return Type < 19 ? sizes[Type] : 0;
}

// Saturates instead of wrapping, so a damaged count looks too large rather than small: 8-byte
// values with a count of 2^60 would need 2^63 bytes and give INT64_MAX, as does a negative count.
std::int64_t TiffDataSize(std::uint16_t Type, std::int64_t Count) {
    if (Count < 0) return INT64_MAX;
    std::int64_t r;
    if (__builtin_mul_overflow(std::int64_t(TiffTypeSize(Type)), Count, &r)) return INT64_MAX;
    return r;
}

std::string TiffTagName(std::uint16_t Id) {
    for (const TTagName& n : TagNames)
        if (n.Id == Id) return n.Name;
    // Unlisted Ids become an underscore and at least four hex digits: 700 gives "_02bc".
    return Format("_%.4x", {std::int32_t(Id)});
}

// Plain ASCII passes the UTF-8 test and comes back unchanged. ANSI text whose bytes happen to form
// valid UTF-8 is taken as UTF-8 too, as nothing in the bytes tells the two apart.
std::string TiffTextToUtf8(std::string_view Bytes) {
    return IsValidUtf8(Bytes) ? std::string(Bytes) : AnsiToUtf8(Bytes);
}

// Swaps in place; Count is a number of values, not bytes, and Buffer must hold them all. One-byte
// and unknown types are left alone.
void SwapTiffValues(std::uint16_t Type, void* Buffer, std::int64_t Count) {
    switch (TiffTypeSize(Type)) {
        case 2: SwapBytes16(Buffer, Count); break;
        case 4: SwapBytes32(Buffer, Count); break;
        case 8:
            // A rational is two 32-bit numbers. Swapping it as one 64-bit value would also
            // exchange numerator and denominator, so 3 rationals are swapped as 6 words.
            if (Type == ttRational || Type == ttSRational)
                SwapBytes32(Buffer, Count * 2);
            else
                SwapBytes64(Buffer, Count);
            break;
        default: break;
    }
}

// TTiffHeader

TTiffHeader TTiffHeader::Create(std::uint16_t FileVersion, std::uint16_t ByteOrder, std::uint64_t IfdOfs) {
    TTiffHeader h;
    h.FOrder = ByteOrder;
    h.FVersion = FileVersion;
    h.FOfsSize = FileVersion == TiffVersionBig ? 8 : 4;
    h.FIfdOfs = IfdOfs;
    return h;
}

// The first directory cannot start inside the header, which takes 8 bytes in the classic form and
// 16 in the big one. BigTIFF must also declare 8-byte offsets.
bool TTiffHeader::IsValid() const {
    if (FOrder != TiffIntel && FOrder != TiffMotorola) return false;
    if (FVersion == TiffVersionClassic) return FIfdOfs >= 8;
    return FVersion == TiffVersionBig && FIfdOfs >= 16 && FOfsSize == 8;
}

// A short or foreign stream ends the read early without an exception, leaving the fields not yet
// reached as SetNull set them. IsValid is the way to learn whether the result can be used.
void TTiffHeader::Read(TStream& Stream, std::int64_t StartOfs) {
    SetNull();
    Stream.SetPosition(StartOfs);
    std::uint16_t w[2];
    if (!ReadExact(Stream, w, 4)) return;
    // Both bytes of an order mark are equal, so it can be compared before the byte order is known.
    if (w[0] != TiffIntel && w[0] != TiffMotorola) return;
    const bool mm = w[0] == TiffMotorola;
    FOrder = w[0];
    const std::uint16_t version = mm ? Swap16(w[1]) : w[1];
    if (version != TiffVersionClassic && version != TiffVersionBig) return;
    FVersion = version;
    if (version == TiffVersionClassic) {
        std::uint32_t ofs;
        if (!ReadExact(Stream, &ofs, 4)) return;
        FOfsSize = 4;
        FIfdOfs = mm ? Swap32(ofs) : ofs;
    } else {
        // The rest of a BigTIFF header: offset size in bytes 0-1, two reserved bytes that are
        // skipped, then the 64-bit directory offset from byte 4.
        std::uint8_t b[12];
        if (!ReadExact(Stream, b, 12)) return;
        std::uint16_t ofsSize;
        std::uint64_t ofs;
        std::memcpy(&ofsSize, b, 2);
        std::memcpy(&ofs, b + 4, 8);
        FOfsSize = mm ? Swap16(ofsSize) : ofsSize;
        FIfdOfs = mm ? Swap64(ofs) : ofs;
    }
}

// FOrder and FIfdOfs are not consulted: the mark is Intel and the directory offset is 8 or 16, so
// the first directory has to be written directly after the header.
void TTiffHeader::Write(TStream& Stream) const {
    std::uint8_t b[16] = {0x49, 0x49};
    std::memcpy(b + 2, &FVersion, 2);
    if (FVersion == TiffVersionClassic) {
        const std::uint32_t ofs = 8;
        std::memcpy(b + 4, &ofs, 4);
        Stream.WriteBuffer(b, 8);
    } else {
        const std::uint16_t size = 8;
        const std::uint64_t ofs = 16;
        std::memcpy(b + 4, &size, 2);
        std::memcpy(b + 8, &ofs, 8);
        Stream.WriteBuffer(b, 16);
    }
}

// An unknown version is ignored, and the offset size is then set again from whichever version
// stands.
void TTiffHeader::SetVersion(std::uint16_t v) {
    if (v == TiffVersionClassic || v == TiffVersionBig) FVersion = v;
    FOfsSize = FVersion == TiffVersionBig ? 8 : 4;
}

// TTiffTag

TTiffTag TTiffTag::Create(std::uint16_t Id, std::uint16_t aType, std::int64_t aCount, std::int64_t aValueOfs) {
    TTiffTag t;
    t.FTagId = Id;
    t.FDataType = aType;
    t.FCount = aCount;
    t.FValueOfs = aValueOfs;
    return t;
}

// A classic count passes through a signed 32-bit value, so 0xFFFFFFFF becomes -1, which
// TiffDataSize reports as INT64_MAX.
TTiffTag TTiffTag::Create(const TTag& t) {
    return Create(t.Id, t.dType, static_cast<std::int32_t>(t.Count), static_cast<std::int64_t>(t.ValueOfs));
}

TTiffTag TTiffTag::Create(const TBigTag& t) {
    return Create(t.Id, t.dType, static_cast<std::int64_t>(t.Count), static_cast<std::int64_t>(t.ValueOfs));
}

// Zero for Id or type, or a count not above 0, means "keep the present one". The value has no such
// marker and is replaced on every call.
void TTiffTag::SetConfig(std::uint16_t Id, std::uint16_t aType, std::int64_t aCount, std::int64_t aValueOfs) {
    if (Id != 0) FTagId = Id;
    if (aType != 0) FDataType = aType;
    if (aCount > 0) FCount = aCount;
    FValueOfs = aValueOfs;
}

bool TTiffTag::IsMetaData() const {
    return std::find(std::begin(TiffMetaDataTags), std::end(TiffMetaDataTags), FTagId) != std::end(TiffMetaDataTags);
}

// These accessors copy bytes of the value field rather than shifting a number, so GetLow is the
// first inline 16-bit value and GetHigh the second, as PageNumber needs for its page and total.
std::uint32_t TTiffTag::GetLow32() const {
    std::uint32_t v;
    std::memcpy(&v, Bytes(), 4);
    return v;
}
std::uint32_t TTiffTag::GetHigh32() const {
    std::uint32_t v;
    std::memcpy(&v, Bytes() + 4, 4);
    return v;
}
void TTiffTag::SetLow32(std::uint32_t v) { std::memcpy(Bytes(), &v, 4); }
void TTiffTag::SetHigh32(std::uint32_t v) { std::memcpy(Bytes() + 4, &v, 4); }
std::uint16_t TTiffTag::GetLow() const {
    std::uint16_t v;
    std::memcpy(&v, Bytes(), 2);
    return v;
}
std::uint16_t TTiffTag::GetHigh() const {
    std::uint16_t v;
    std::memcpy(&v, Bytes() + 2, 2);
    return v;
}
void TTiffTag::SetLow(std::uint16_t v) { std::memcpy(Bytes(), &v, 2); }
void TTiffTag::SetHigh(std::uint16_t v) { std::memcpy(Bytes() + 2, &v, 2); }

// Type and count must be swapped before the value, since they decide how the value field is read.
// An offset is swapped as one number; inline values are swapped one by one. A big-endian SHORT 8
// is stored as 00 08 00 00 and becomes 08 00 00 00, from which GetLow reads 8.
void TTiffTag::Reverse(bool Big) {
    FTagId = Swap16(FTagId);
    FDataType = Swap16(FDataType);
    if (Big) {
        FCount = static_cast<std::int64_t>(Swap64(static_cast<std::uint64_t>(FCount)));
        if (IsOffset(true))
            FValueOfs = static_cast<std::int64_t>(Swap64(static_cast<std::uint64_t>(FValueOfs)));
        else
            SwapTiffValues(FDataType, Bytes(), FCount);
    } else {
        FCount = static_cast<std::int32_t>(Swap32(static_cast<std::uint32_t>(FCount)));
        if (IsOffset(false))
            FValueOfs = Swap32(GetLow32());
        else
            SwapTiffValues(FDataType, Bytes(), FCount);
    }
}

// The entry structs are filled straight from the stream, so their memory layout must match the
// file exactly: 12 bytes for a classic entry, 20 for a big one.
void TTiffTag::Read(TStream& Stream, bool Reverse, bool Big) {
    TTiffTag t;
    if (Big) {
        TBigTag b;
        Stream.ReadBuffer(&b, sizeof b);
        t = Create(b);
    } else {
        TTag c;
        Stream.ReadBuffer(&c, sizeof c);
        t = Create(c);
    }
    if (Reverse) t.Reverse(Big);
    SetConfig(t.FTagId, t.FDataType, t.FCount, t.FValueOfs);
    // SetConfig keeps a count that is not above 0; an entry read is taken whole
    FCount = t.FCount;
}

void TTiffTag::Write(TStream& Stream, bool Big) const {
    if (Big) {
        const TBigTag b = GetBigTag();
        Stream.WriteBuffer(&b, sizeof b);
    } else {
        const TTag c = GetNativeTag();
        Stream.WriteBuffer(&c, sizeof c);
    }
}

// Fetches values stored outside the entry. For inline or empty data it returns with Buffer
// untouched, and the caller has to take the value from the entry itself. Buffer must have room for
// GetDataSize() bytes.
void TTiffTag::ReadData(TStream& Stream, std::int64_t StartOfs, void* Buffer, bool Reverse, bool Big) const {
    const std::int64_t size = GetDataSize();
    if (!IsOffset(Big) || size == 0) return;
    // Offsets count from the start of the TIFF data, which need not be the start of the stream.
    Stream.SetPosition(StartOfs + static_cast<std::int64_t>(static_cast<std::uint64_t>(FValueOfs)));
    Stream.ReadBuffer(Buffer, size);
    if (Reverse) SwapTiffValues(FDataType, Buffer, FCount);
}

// Copies the first 16-bit value over the following ones, whatever the type says, so it suits SHORT
// tags. With a count of 3 and a first value of 16, a big entry ends up with 16, 16, 16. The limit
// of 4 is what the 8-byte field can hold.
void TTiffTag::ReplicateValues(bool Big) {
    if (IsOffset(Big)) return;
    const std::uint16_t first = GetLow();
    for (std::int64_t i = 1; i < FCount && i < 4; ++i) std::memcpy(Bytes() + 2 * i, &first, 2);
}

// Just the low 32 bits of count and value survive, so offsets from 4 GiB upwards need GetBigTag.
TTag TTiffTag::GetNativeTag() const {
    return {FTagId, FDataType, static_cast<std::uint32_t>(FCount), GetLow32()};
}

TBigTag TTiffTag::GetBigTag() const {
    return {FTagId, FDataType, static_cast<std::uint64_t>(FCount), static_cast<std::uint64_t>(FValueOfs)};
}

// Reads only as many bytes as the type has, because the rest of the field may hold further values.
// The signed types extend the sign: bytes FF FF give 65535 as ttShort and -1 as ttSShort. Other
// types return the whole field.
std::int64_t TTiffTag::GetValue() const {
    const std::uint8_t* b = Bytes();
    switch (FDataType) {
        case ttByte: return b[0];
        case ttShort: return GetLow();
        case ttLong: return GetLow32();
        case ttSByte: return static_cast<std::int8_t>(b[0]);
        case ttSShort: return static_cast<std::int16_t>(GetLow());
        case ttSLong: return static_cast<std::int32_t>(GetLow32());
        default: return FValueOfs;
    }
}

// TTagList

void TTagList::AllocateTags(std::int64_t nTags) {
    if (nTags < 0) throw ETiffError(3);
    // Appends nTags default entries behind those already there; it does not set the total.
    FTags.resize(FTags.size() + static_cast<std::size_t>(nTags));
}

// The first entry with an Id wins; a later duplicate is dropped silently. InsertTag makes no such
// check.
void TTagList::AddTag(const TTiffTag& Tag) {
    if (!TagExists(Tag.FTagId)) InsertTag(Tag);
}

void TTagList::InsertTag(const TTiffTag& Tag) {
    // Inserting before the first larger Id keeps a sorted list in the ascending order TIFF asks of
    // a directory, and puts an equal Id after the existing one.
    auto at = std::find_if(FTags.begin(), FTags.end(), [&](const TTiffTag& t) { return t.FTagId > Tag.FTagId; });
    FTags.insert(at, Tag);
}

void TTagList::DeleteTag(std::uint16_t Id) {
    auto at = std::find_if(FTags.begin(), FTags.end(), [&](const TTiffTag& t) { return t.FTagId == Id; });
    if (at != FTags.end()) FTags.erase(at);
}

// The pointer leads into FTags, so it must not be kept across calls that add or remove entries.
// With duplicate Ids the first one is found.
TTiffTag* TTagList::GetTag(std::uint16_t Id) {
    for (TTiffTag& t : FTags)
        if (t.FTagId == Id) return &t;
    return nullptr;
}

const TTiffTag* TTagList::GetTag(std::uint16_t Id) const { return const_cast<TTagList*>(this)->GetTag(Id); }

std::int64_t TTagList::GetTagValue(std::uint16_t Id, std::int64_t Default) const {
    const TTiffTag* t = GetTag(Id);
    return t ? t->GetValue() : Default;
}

// Changes existing entries only; a missing Id is not added. The type stays as it was, so Value
// must suit it.
void TTagList::SetTagValue(std::uint16_t Id, std::int64_t Value, std::int64_t Count) {
    if (TTiffTag* t = GetTag(Id)) {
        t->FValueOfs = Value;
        if (Count > 0) t->FCount = Count;
    }
}

// PageNumber holds two 16-bit values, the page index and then the total. Without the tag the file
// counts as one page.
std::int64_t TTagList::NumPages() const {
    const TTiffTag* t = GetTag(tagPageNumber);
    return t ? t->GetHigh() : 1;
}

std::int64_t TTagList::ExtraSamplesCount() const {
    const TTiffTag* t = GetTag(tagExtraSamples);
    return t ? t->FCount : 0;
}

std::int64_t TTagList::ColorMapOffset() const {
    if (const TTiffTag* t = GetTag(tagColorMap)) return t->FValueOfs;
    if (const TTiffTag* t = GetTag(tagAltColorMap)) return t->FValueOfs;
    return 0;
}

std::int64_t TTagList::BytesPerRow() const {
    // SamplesPerPixel counts the samples of all channels of a pixel
    const std::int64_t bits = SatMul(SatMul(SamplesPerPixel(), ImageWidth()), BitsPerSample());
    // Rows are padded to whole bytes: 10 pixels of one 1-bit sample are 10 bits, and (10 + 7) / 8
    // gives 2 bytes. The check keeps the + 7 from overflowing once SatMul has saturated.
    return bits < 0 || bits > INT64_MAX - 7 ? INT64_MAX : (bits + 7) / 8;
}

std::int64_t TTagList::GetExtraBytes() const {
    // An explicitly set size takes precedence. Otherwise it is derived per pixel: 2 extra samples
    // of 16 bits make 4 bytes.
    if (FExtraBytes != 0) return FExtraBytes;
    return SatMul(ExtraSamplesCount(), BitsPerSample()) / 8;
}

// Maps the tags to one element type, with dtNull for combinations that have none. The type can be
// wider than the stored bits: 4-bit samples give dtUInt8 and 12-bit samples dtUInt16.
TDataType TTagList::InferredType() const {
    const std::int64_t internal = InternalType();
    // A nonzero internal type settles the matter. If it is out of range the result is dtNull,
    // without trying the standard tags.
    if (internal != 0) return internal > dtNull && internal < DataTypeCount ? TDataType(internal) : dtNull;
    const std::int64_t bits = BitsPerSample();
    if ((bits < 8 || bits == 12) && ExtraSamplesCount() > 0) return dtNull;
    std::int64_t sf = SampleFormat();
    // Format 4 means undefined in TIFF, so the width decides: signed from 32 bits up, unsigned
    // below. Thus 32 bits give dtInt32 and 16 bits dtUInt16.
    if (sf == 4) sf = bits >= 32 ? 2 : 1;
    // Photometric value 2 is RGB. Widths not handled in this block go on to the format switch
    // below.
    if (PhotoInterpret() == 2) {
        if (ActiveSamples() != 3) return dtNull;
        if (bits == 8) return dtColor8;
        if (bits == 12 || bits == 16) return dtColor16;
        // three float channels; integer samples of 32 bits have no type
        if (bits == 32) return sf == 3 ? dtReal32 : dtNull;
    }
    // Two active float samples are taken as the real and imaginary parts of one complex value.
    const bool pair = ActiveSamples() == 2;
    switch (sf) {
        case 1:
            if (bits == 1) return dtUInt1;
            if (bits == 2 || bits == 4 || bits == 8) return dtUInt8;
            if (bits == 12 || bits == 16) return dtUInt16;
            break;
        case 2:
            if (bits == 8) return dtUInt8;
            if (bits == 16) return dtInt16;
            if (bits == 32) return dtInt32;
            break;
        case 3:
            if (bits == 32) return pair ? dtComplex32 : dtReal32;
            if (bits == 64) return pair ? dtComplex64 : dtReal64;
            break;
        default: break;
    }
    return dtNull;
}

namespace {

// A value of the tags as a positive array size, 0 when it is none.
std::int32_t SizeValue(std::int64_t v) { return v > 0 && v <= INT32_MAX ? static_cast<std::int32_t>(v) : 0; }

// A colour type already holds its three components in one element, so it is accepted with a single
// channel only.
bool ValidConfig(const TArray& a) {
    return a.DataType() != dtNull && IsValidDataType(a.DataType()) && a.ChannelCount() > 0 && a.XSize() > 0 &&
           a.YSize() > 0 && a.ZSize() > 0 && a.TSize() > 0 && (!a.IsColor() || a.ChannelCount() == 1);
}

}  // namespace

// Tries the private type and channel tags first and accepts them only if the whole configuration
// is valid. Otherwise the type is inferred from the standard tags.
TArray TTagList::ImageConfig() const {
    TArray a;
    const std::int64_t internal = InternalType();
    const TDataType t = internal > dtNull && internal < DataTypeCount ? TDataType(internal) : dtNull;
    a.SetConfig(t, SizeValue(ChannelsPerPixel()), SizeValue(ImageWidth()), SizeValue(ImageLength()),
                SizeValue(NumPages()), 1);
    if (ValidConfig(a)) return a;
    const TDataType inferred = InferredType();
    a.SetConfig(inferred);
    // Plain types get one channel per active sample. Colour and complex elements absorb several
    // samples, so they get 1: 8-bit RGB becomes one dtColor8 channel, not three.
    if (inferred != dtNull && !a.IsComplex() && !a.IsColor()) a.SetConfig(dtNull, SizeValue(ActiveSamples()));
    if (a.IsComplex() || a.IsColor()) a.SetConfig(dtNull, 1);
    return a;
}

TArray TTagList::PaletteConfig() const {
    const TTiffTag* t = GetTag(tagColorMap);
    if (!t) t = GetTag(tagAltColorMap);
    if (!t) return TArray::Null();
    TArray p;
    // A TIFF colour map stores all reds, then all greens, then all blues, so a third of the count
    // is the number of entries: 768 values give a row of 256 colours.
    p.SetConfig(dtColor8, 1, SizeValue(t->FCount / 3), 1, 1, 1);
    return p;
}

// Describes the extra samples as an array of the image's dimensions, or Null when there are none
// or their size fits no type.
TArray TTagList::AlphaConfig(const TArray& Image) const {
    const std::int64_t extraCount = ExtraSamplesCount();
    if (extraCount <= 0) return TArray::Null();
    TDataType sample = Image.SampleType();
    const std::int64_t extra = GetExtraBytes();
    const std::int32_t sampleBytes = IsValidDataType(sample) ? DataTypeByteSizes[sample] : 0;
    std::int64_t channels = extraCount;
    // When the sizes agree, each extra sample is a channel of the image's sample type. With a
    // 16-bit image, one extra sample of 2 bytes matches; a set size of 1 byte does not and becomes
    // one dtUInt8 channel.
    if (extra != SatMul(extraCount, sampleBytes)) {
        // extra samples of another width than the image's: one channel of their whole size
        channels = 1;
        if (extra == 1) sample = dtUInt8;
        else if (extra == 2) sample = dtUInt16;
        else if (extra == 4) sample = dtInt32;
        else return TArray::Null();
    }
    TArray a = Image;
    // The copy is wanted for its dimensions only, so the image's data pointer is cleared.
    a.SetData(nullptr);
    a.SetConfig(sample, SizeValue(channels));
    return a;
}

bool TTagList::LastPage() const {
    const TTiffTag* t = GetTag(tagPageNumber);
    // Page indexes start at 0, so index 4 of 5 is the last. A total of 0 also counts as last, as
    // does a missing tag.
    return !t || std::int64_t(t->GetLow()) >= std::int64_t(t->GetHigh()) - 1;
}

// One private entry is enough to make the whole list count as private; an empty list does not.
bool TTagList::IsPrivate() const {
    return std::any_of(FTags.begin(), FTags.end(), [](const TTiffTag& t) { return t.IsPrivate(); });
}
