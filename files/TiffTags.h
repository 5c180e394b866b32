#pragma once
// The TIFF structures that the TIFF reader, the TIFF writer and the Exif
// reader share: the file header (classic, version 42, and BigTIFF, version
// 43), the directory entry in both on-disk sizes, the tags of one image file
// directory (IFD) with the image properties derived from them, the list of the
// directories of a file, the tag names and the byte-order rules.
//
// The program's own files carry private tags:
//   33821 "Tanwick"          SHORT   the version of the writing scheme (60)
//   33822 "AltColorMap"      SHORT   colour table of an image that is not 8-bit
//   33826 "XmlData"          ASCII   the document's metadata tree as XML text
//   33827 "InternalType"     LONG    the TDataType ordinal of the image
//   33828 "ChannelsPerPixel" LONG    the channel count of the image
// (33823 to 33825 are names only.) A file holding any tag from 33821 to 33830
// counts as the program's own.
//
// Every count, size and offset read from a file is untrusted: sizes saturate
// instead of wrapping (TiffDataSize), and the reader checks them against the
// stream before it reads or allocates.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ArrayDefs.h"
#include "platform/io/Stream.h"

// Byte order marks and versions.
constexpr std::uint16_t TiffIntel = 0x4949;     // "II"
constexpr std::uint16_t TiffMotorola = 0x4D4D;  // "MM"
constexpr std::uint16_t TiffVersionClassic = 42;
constexpr std::uint16_t TiffVersionBig = 43;

// Field types.
enum : std::uint16_t {
    ttByte = 1, ttAscii = 2, ttShort = 3, ttLong = 4, ttRational = 5, ttSByte = 6, ttUndefined = 7,
    ttSShort = 8, ttSLong = 9, ttSRational = 10, ttFloat = 11, ttDouble = 12, ttIfd = 13,
    ttLong8 = 16, ttSLong8 = 17, ttIfd8 = 18,
};

// Tags the program reads or writes.
enum : std::uint16_t {
    tagNewSubfileType = 254, tagImageWidth = 256, tagImageLength = 257, tagBitsPerSample = 258,
    tagCompression = 259, tagPhotoInterpret = 262, tagFillOrder = 266, tagDocumentName = 269,
    tagImageDescription = 270, tagMake = 271, tagModel = 272, tagStripOffsets = 273, tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278, tagStripByteCounts = 279, tagXRes = 282, tagYRes = 283, tagPlanarConfig = 284,
    tagResUnit = 296, tagPageNumber = 297, tagSoftware = 305, tagDateTime = 306, tagArtist = 315,
    tagHostComputer = 316, tagPredictor = 317, tagColorMap = 320, tagTileWidth = 322, tagTileOffsets = 324,
    tagExtraSamples = 338, tagSampleFormat = 339, tagCopyright = 33432,
    tagTanwick = 33821, tagAltColorMap = 33822, tagXmlData = 33826, tagInternalType = 33827,
    tagChannelsPerPixel = 33828, tagExifIfd = 34665,
};

// The nine ASCII tags that carry the document's "tiff" metadata, in order.
constexpr std::uint16_t TiffMetaDataTags[9] = {tagDocumentName, tagImageDescription, tagMake, tagModel, tagSoftware,
                                               tagDateTime,     tagArtist,           tagHostComputer, tagCopyright};

// The byte size of one value of a field type; 0 for 14, 15 and types outside 1 to 18.
std::int32_t TiffTypeSize(std::uint16_t Type);
// Size × Count, or INT64_MAX when the count is negative or the product overflows.
std::int64_t TiffDataSize(std::uint16_t Type, std::int64_t Count);
// The tag's name ("ImageWidth", "XmlData"); "_%.4X" for unknown tags.
std::string TiffTagName(std::uint16_t Id);
// The text of an ASCII tag as UTF-8: kept when it is UTF-8 already (what the
// program writes), else read as Windows-1252.
std::string TiffTextToUtf8(std::string_view Bytes);

#pragma pack(push, 1)
// The on-disk directory entries.
struct TTag {
    std::uint16_t Id;
    std::uint16_t dType;
    std::uint32_t Count;
    std::uint32_t ValueOfs;
};
struct TBigTag {
    std::uint16_t Id;
    std::uint16_t dType;
    std::uint64_t Count;
    std::uint64_t ValueOfs;
};
#pragma pack(pop)
static_assert(sizeof(TTag) == 12 && sizeof(TBigTag) == 20);

struct TTiffHeader {
    std::uint16_t FOrder = 0;
    std::uint16_t FVersion = 0;
    std::uint16_t FOfsSize = 0;
    std::uint64_t FIfdOfs = 0;

    static TTiffHeader Create(std::uint16_t FileVersion, std::uint16_t ByteOrder, std::uint64_t IfdOfs);
    void SetNull() { *this = TTiffHeader(); }
    // A known mark, and version 42 with a first IFD at 8 or later, or version
    // 43 with offsets of 8 bytes and a first IFD at 16 or later.
    bool IsValid() const;
    bool IsMotorola() const { return FOrder == TiffMotorola; }
    bool IsBigTiff() const { return FVersion == TiffVersionBig; }
    std::int32_t ByteSize() const { return IsBigTiff() ? 16 : 8; }
    std::int32_t TagSize() const { return IsBigTiff() ? 20 : 12; }
    std::int32_t IfdPtrOfs() const { return IsBigTiff() ? 8 : 4; }
    std::int64_t IfdSize(std::int64_t nTags) const { return IsBigTiff() ? 20 * nTags + 16 : 12 * nTags + 6; }
    // Reads the header at StartOfs: zeros, then what could be read; the caller
    // tests IsValid. Raises nothing for a stream too short.
    void Read(TStream& Stream, std::int64_t StartOfs);
    // Writes a little-endian header whose first IFD follows it at once.
    void Write(TStream& Stream) const;
    // Only 42 and 43 are taken.
    void SetVersion(std::uint16_t v);
};

struct TTiffTag {
    std::uint16_t FTagId = 0;
    std::uint16_t FDataType = 0;
    std::int64_t FCount = 0;
    // The value field: an offset, or up to 8 bytes of values in file order,
    // each in machine byte order.
    std::int64_t FValueOfs = 0;

    static TTiffTag Create(std::uint16_t Id, std::uint16_t aType, std::int64_t aCount, std::int64_t aValueOfs);
    static TTiffTag Create(const TTag& t);     // count sign-extended, value zero-extended
    static TTiffTag Create(const TBigTag& t);

    // Sets the id and type when not 0, the count when above 0, the value always.
    void SetConfig(std::uint16_t Id, std::uint16_t aType, std::int64_t aCount, std::int64_t aValueOfs);
    void SetNull() { *this = TTiffTag(); }
    bool IsNull() const { return FTagId == 0; }
    // The values lie elsewhere in the file (more than 8 bytes in a BigTIFF
    // entry, more than 4 in a classic one).
    bool IsOffset(bool Big) const { return GetDataSize() > (Big ? 8 : 4); }
    bool IsPrivate() const { return FTagId >= 33821 && FTagId <= 33830; }
    bool IsMetaData() const;

    // The value field's halves and 16-bit words (bytes 0-1 and 2-3).
    std::uint32_t GetLow32() const;
    std::uint32_t GetHigh32() const;
    void SetLow32(std::uint32_t v);
    void SetHigh32(std::uint32_t v);
    std::uint16_t GetLow() const;
    std::uint16_t GetHigh() const;
    void SetLow(std::uint16_t v);
    void SetHigh(std::uint16_t v);
    // The inline value bytes (8).
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(&FValueOfs); }
    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(&FValueOfs); }

    // Reads one entry at the stream position, converting an "MM" entry.
    void Read(TStream& Stream, bool Reverse, bool Big);
    // Converts an entry read from an "MM" file (id, type, count and value field).
    void Reverse(bool Big);
    // Writes the entry little-endian: 20 bytes (Big) or 12.
    void Write(TStream& Stream, bool Big) const;
    // The out-of-line values at StartOfs + the value offset into Buffer (which
    // holds GetDataSize bytes), converted when Reverse. Nothing for inline values.
    void ReadData(TStream& Stream, std::int64_t StartOfs, void* Buffer, bool Reverse, bool Big) const;
    // Inline values: the first 16-bit value copied into the following count − 1 words.
    void ReplicateValues(bool Big);

    std::string GetName() const { return TiffTagName(FTagId); }
    std::int64_t GetDataSize() const { return TiffDataSize(FDataType, FCount); }
    TTag GetNativeTag() const;
    TBigTag GetBigTag() const;
    // BYTE, SHORT, LONG: the first value zero-extended; SBYTE, SSHORT, SLONG
    // sign-extended; any other type the whole value field.
    std::int64_t GetValue() const;
};

// Swaps values of a field type in place (RATIONAL as two 32-bit words).
void SwapTiffValues(std::uint16_t Type, void* Buffer, std::int64_t Count);

// The tags of one IFD, sorted by id when added with AddTag.
class TTagList {
public:
    std::int32_t FExtraBytes = 0;  // bytes of extra samples per pixel when known, 0 = derive

    std::int32_t Count() const { return static_cast<std::int32_t>(FTags.size()); }
    TTiffTag& operator[](std::int32_t i) { return FTags[std::size_t(i)]; }
    const TTiffTag& operator[](std::int32_t i) const { return FTags[std::size_t(i)]; }
    std::vector<TTiffTag>::const_iterator begin() const { return FTags.begin(); }
    std::vector<TTiffTag>::const_iterator end() const { return FTags.end(); }

    // Appends nTags zeroed tags (for reading an IFD in file order).
    void AllocateTags(std::int64_t nTags);
    void FreeTags() { FTags.clear(); }
    // Inserts a copy before the first tag of a higher id; nothing when a tag of
    // that id exists already.
    void AddTag(const TTiffTag& Tag);
    void InsertTag(const TTiffTag& Tag);
    void DeleteTag(std::uint16_t Id);
    // The tag, or nil. Pointers are valid until the list changes.
    TTiffTag* GetTag(std::uint16_t Id);
    const TTiffTag* GetTag(std::uint16_t Id) const;
    bool TagExists(std::uint16_t Id) const { return GetTag(Id) != nullptr; }
    std::int64_t GetTagValue(std::uint16_t Id, std::int64_t Default) const;
    // Sets the value of an existing tag, and its count when Count is above 0.
    void SetTagValue(std::uint16_t Id, std::int64_t Value, std::int64_t Count = 0);

    // Derived properties (the default when the tag is absent).
    std::int64_t RowsPerStrip() const { return GetTagValue(278, ImageLength()); }
    std::int64_t InternalType() const { return GetTagValue(tagInternalType, 0); }
    std::int64_t ChannelsPerPixel() const { return GetTagValue(tagChannelsPerPixel, 1); }
    std::int64_t ImageWidth() const { return GetTagValue(tagImageWidth, 0); }
    std::int64_t ImageLength() const { return GetTagValue(tagImageLength, 0); }
    std::int64_t SamplesPerPixel() const { return GetTagValue(tagSamplesPerPixel, 1); }
    std::int64_t BitsPerSample() const { return GetTagValue(tagBitsPerSample, 1); }
    std::int64_t PhotoInterpret() const { return GetTagValue(tagPhotoInterpret, 1); }
    std::int64_t PlanarConfig() const { return GetTagValue(tagPlanarConfig, 1); }
    std::int64_t SampleFormat() const { return GetTagValue(tagSampleFormat, 1); }
    std::int64_t Compression() const { return GetTagValue(tagCompression, 1); }
    std::int64_t Predictor() const { return GetTagValue(tagPredictor, 1); }
    std::int64_t FillOrder() const { return GetTagValue(tagFillOrder, 1); }
    // The total of PageNumber (its second value), else 1.
    std::int64_t NumPages() const;
    std::int64_t ExtraSamplesCount() const;
    std::int64_t ActiveSamples() const { return SamplesPerPixel() - ExtraSamplesCount(); }
    // The ColorMap value (offset), else the AltColorMap value, else 0.
    std::int64_t ColorMapOffset() const;
    // Bytes of one row of a frame: all samples of all pixels, rounded up to whole bytes.
    std::int64_t BytesPerRow() const;
    std::int64_t GetExtraBytes() const;
    // The element type the tags describe (dtNull when none fits).
    TDataType InferredType() const;
    // The image configuration (no data): the private tags of the program's own
    // files, else the inferred type with the active samples as channels.
    TArray ImageConfig() const;
    // A dtColor8 array of count / 3 entries when there is a colour map, else null.
    TArray PaletteConfig() const;
    // The configuration of the extra samples of an image of ImageConfig's shape; null without any.
    TArray AlphaConfig(const TArray& Image) const;
    // No PageNumber, or its page is at least its total − 1.
    bool LastPage() const;
    bool IsPrivate() const;

private:
    std::vector<TTiffTag> FTags;
};

struct TIfdEntry {
    std::uint64_t Offset;  // relative to the start of the TIFF data
    std::uint64_t Count;   // its tag count
};

class TIfdList : public std::vector<TIfdEntry> {
public:
    void FreeIfds() { clear(); }
};
