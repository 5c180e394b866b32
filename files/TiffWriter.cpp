/*
 * Writes an image with its colour table and metadata as a little-endian TIFF or BigTIFF file, one
 * directory and one uncompressed strip per frame. The setters only fill the tag list, which holds
 * a single directory used for every frame; SetXmlData has to follow SetImage, because rebuilding
 * the tags drops the metadata. BeginWrite settles the version, has LayOut assign the file offsets,
 * and writes the header and directories. The other write methods then append the pixels, palette,
 * XML and texts without seeking to those offsets, so they must run in exactly the order LayOut
 * assumed, as WriteAll does.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/BinaryUtils.h"
#include "core/Streams.h"
#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/TiffFiles.h"

namespace {

constexpr std::int64_t MaxFrames = 65535;  // PageNumber is a SHORT pair

// Bits of one sample, not of one pixel: a dtColor8 pixel counts 8 and a dtComplex32 value 32, and
// the sample count is stored separately in SamplesPerPixel. Types not listed give 0.
std::int32_t BitsOf(TDataType t) {
    switch (t) {
        case dtUInt1: return 1;
        case dtUInt8:
        case dtColor8: return 8;
        case dtUInt16:
        case dtInt16:
        case dtColor16: return 16;
        case dtInt32:
        case dtReal32:
        case dtComplex32: return 32;
        case dtReal64:
        case dtComplex64: return 64;
        default: return 0;
    }
}

// The codes are those of the TIFF SampleFormat tag: 1 unsigned integer, 2 signed integer, 3
// floating point. Complex types give 3 because each of their samples is a floating-point number.
std::int32_t SampleFormatOf(TDataType t) {
    switch (t) {
        case dtInt16:
        case dtInt32: return 2;
        case dtReal32:
        case dtReal64:
        case dtComplex32:
        case dtComplex64: return 3;
        default: return 1;
    }
}

// Looks at the shape and type only, not at whether pixel data is present. The setters return
// quietly when this is false, while BeginWrite and WriteImage raise an error.
bool WritableImage(const TArray& a) { return !a.IsNull() && IsValidDataType(a.DataType()) && a.ChannelCount() > 0; }

}  // namespace

// Any version other than 43 gives a classic header. The choice is not final: BeginWrite can still
// raise it to BigTIFF, but never lowers it.
TWriteTiff::TWriteTiff(TStream* AStream, std::int32_t AVersion)
    : TWriteImage(AStream),
      FHeader(TTiffHeader::Create(AVersion == TiffVersionBig ? TiffVersionBig : TiffVersionClassic, TiffIntel, 0)) {}

void TWriteTiff::SetImage(const TArray& Value) {
    FImage = Value;
    BuildTags();
}

// Rebuilds the list from nothing, so it also discards the XML and text tags; only the palette tag
// is restored, from FPalette at the end. Offsets and resolutions are entered as 0 here because
// LayOut can fill them in only once the number of tags is known.
void TWriteTiff::BuildTags() {
    FTagList.FreeTags();
    FMetaTexts.clear();
    if (!WritableImage(FImage)) return;
    const TDataType t = FImage.DataType();
    const std::int64_t samples = FImage.SamplesPerPixel();
    // one value per sample of a pixel for complex and colour types, whose
    // samples belong together; one for the channels of other types
    const std::int64_t perSample = FImage.IsComplex() || FImage.IsColor() ? samples : 1;
    const std::int64_t frames = FImage.FrameCount();
    auto add = [this](std::uint16_t id, std::uint16_t type, std::int64_t count, std::int64_t value) {
        FTagList.AddTag(TTiffTag::Create(id, type, count, value));
    };
    add(tagNewSubfileType, ttLong, 1, FImage.ZSize() > 1 ? 2 : 0);
    add(tagImageWidth, ttLong, 1, FImage.XSize());
    add(tagImageLength, ttLong, 1, FImage.YSize());
    add(tagBitsPerSample, ttShort, perSample, BitsOf(t));
    add(tagCompression, ttShort, 1, 1);
    add(tagPhotoInterpret, ttShort, 1, FImage.IsColor() ? 2 : 1);
    add(tagFillOrder, ttShort, 1, 1);
    add(tagStripOffsets, ttLong, 1, 0);
    add(tagSamplesPerPixel, ttShort, 1, samples);
    // The whole frame is one strip. BeginWrite later uses the byte count of this strip as the
    // distance between the strips of successive frames.
    add(tagRowsPerStrip, ttLong, 1, FImage.YSize());
    add(tagStripByteCounts, ttLong, 1, SatMul(FImage.YSize(), FImage.PackedRowSize()));
    add(tagXRes, ttRational, 1, 0);
    add(tagYRes, ttRational, 1, 0);
    if (samples > 1) add(tagPlanarConfig, ttShort, 1, 1);
    // Unit 2 is the inch, which the values from Resolution rely on.
    add(tagResUnit, ttShort, 1, 2);
    if (frames > 1) {
        TTiffTag page = TTiffTag::Create(tagPageNumber, ttShort, 2, 0);
        // The high word is the total and the low word the page index, which BeginWrite sets for
        // each frame. The cast keeps just 16 bits, so BeginWrite refuses more than 65535 frames
        // before it writes anything.
        page.SetHigh(static_cast<std::uint16_t>(frames));
        FTagList.AddTag(page);
    }
    add(tagSampleFormat, ttShort, perSample, SampleFormatOf(t));
    add(tagTanwick, ttShort, 1, Version());
    add(tagInternalType, ttLong, 1, t);
    add(tagChannelsPerPixel, ttLong, 1, FImage.ChannelCount());
    AddPaletteTag();
}

// May be called before or after SetImage: without a writable image the table is just kept, and
// BuildTags adds its tag later.
void TWriteTiff::SetPalette(const TArray& Value) {
    FPalette = Value;
    AddPaletteTag();
}

void TWriteTiff::AddPaletteTag() {
    // AddTag ignores an id that is already in the list, so without these deletions the count of an
    // earlier table would remain.
    FTagList.DeleteTag(tagColorMap);
    FTagList.DeleteTag(tagAltColorMap);
    if (!WritableImage(FImage) || FPalette.IsNull()) return;
    if (FImage.DataType() == dtUInt1) {
        FPalette = TArray::Null();  // a bilevel image has no colour table
        return;
    }
    if (FPalette.DataType() != dtColor8 || FPalette.ChannelCount() != 1 || FPalette.YSize() != 1 ||
        FPalette.ZSize() != 1 || FPalette.TSize() != 1)
        throw ETiffError(2);
    if (FImage.DataType() == dtUInt8) {
        // other readers want exactly one entry per value: 256, black beyond the table
        FTagList.AddTag(TTiffTag::Create(tagColorMap, ttShort, 3 * 256, 0));
        // 3 means palette colour and replaces the greyscale value 1 set by BuildTags.
        FTagList.SetTagValue(tagPhotoInterpret, 3);
    } else {
        // Here the count follows the real table length, so 16 entries give 48 SHORTs.
        // PhotoInterpret stays as BuildTags set it.
        const std::uint16_t id = FNativePal ? tagColorMap : tagAltColorMap;
        FTagList.AddTag(TTiffTag::Create(id, ttShort, 3 * std::int64_t(FPalette.XSize()), 0));
    }
}

// Replaces all earlier metadata. Without a writable image no tag is created and the tree is not
// picked up later by BuildTags.
void TWriteTiff::SetXmlData(PXmlNode Value) {
    FXmlData = Value;
    FXmlSz.clear();
    FTagList.DeleteTag(tagXmlData);
    for (std::uint16_t id : TiffMetaDataTags) FTagList.DeleteTag(id);
    FMetaTexts.clear();
    if (!Value || !WritableImage(FImage)) return;
    FXmlSz = XmlWriteToString(Value, true);
    // TIFF counts the terminating zero of an ASCII value, so it is part of the string and of every
    // size taken from it.
    FXmlSz.push_back('\0');
    FTagList.AddTag(TTiffTag::Create(tagXmlData, ttAscii, std::int64_t(FXmlSz.size()), 0));
    AddMetaData();
}

void TWriteTiff::AddMetaData() {
    if (!TiffMetaData()) return;
    PXmlNode tiff = XmlFindNode(FXmlData, "tiff");
    if (!tiff) return;
    for (std::uint16_t id : TiffMetaDataTags) {
        std::string text = XmlGetText(XmlFindNode(tiff, TiffTagName(id)));
        // An ASCII value ends at its first zero byte, so the text is cut there; a text left empty
        // gets no tag.
        const std::size_t zero = text.find('\0');
        if (zero != std::string::npos) text.resize(zero);
        if (text.empty()) continue;
        text.push_back('\0');
        FTagList.AddTag(TTiffTag::Create(id, ttAscii, std::int64_t(text.size()), 0));
        FMetaTexts.emplace_back(id, std::move(text));
    }
}

// The text must fit the 8-byte value field; callers ensure this by testing IsOffset first.
// Clearing the field leaves zeros behind a shorter text. In a classic entry "abc" with its zero
// just fits the 4 bytes.
void TWriteTiff::PutText(TTiffTag& tag, const std::string& text) {
    tag.FValueOfs = 0;
    std::memcpy(tag.Bytes(), text.data(), text.size());
}

// Gives every out-of-line value its offset from `start` on and stores the
// inline values; returns the end of the file.
std::int64_t TWriteTiff::LayOut(std::int64_t start) {
    const bool big = FHeader.IsBigTiff();
    // The next unassigned file position. Each block below advances it by what a write method later
    // emits, in the same order, so a change in size or order here needs the same change there.
    std::int64_t free = start;
    const auto [numerator, denominator] = Resolution();
    for (std::uint16_t id : {tagXRes, tagYRes}) {
        TTiffTag* tag = FTagList.GetTag(id);
        // A RATIONAL takes 8 bytes, which fit in a BigTIFF entry but not in a classic one. For a
        // classic file BeginWrite writes the two values right after the directories.
        if (big) {
            tag->SetLow32(numerator);
            tag->SetHigh32(denominator);
        } else {
            tag->FValueOfs = free;
            free += 8;
        }
    }
    for (std::uint16_t id : {tagBitsPerSample, tagSampleFormat}) {
        TTiffTag* tag = FTagList.GetTag(id);
        // Three SHORTs take 6 bytes, too many for a classic entry but not for a BigTIFF one; two
        // take 4 bytes and stay inline in both.
        if (tag->IsOffset(big)) {
            tag->FValueOfs = free;
            free += tag->GetDataSize();
        } else {
            tag->ReplicateValues(big);
        }
    }
    // strip offsets and byte counts of BigTIFF files are LONG8, so that frames
    // beyond 4 GiB keep their offsets for every reader
    for (std::uint16_t id : {tagStripOffsets, tagStripByteCounts}) {
        TTiffTag* tag = FTagList.GetTag(id);
        tag->FDataType = big ? ttLong8 : ttLong;
    }
    // This is the strip of the first frame. The frames lie one behind the other, so space for all
    // of them is reserved at once.
    FTagList.SetTagValue(tagStripOffsets, free);
    free += FImage.PackedDataSize();
    for (std::uint16_t id : {tagColorMap, tagAltColorMap, tagXmlData}) {
        TTiffTag* tag = FTagList.GetTag(id);
        if (!tag) continue;
        if (tag->IsOffset(big)) {
            tag->FValueOfs = free;
            free += tag->GetDataSize();
        } else if (id != tagXmlData) {
            // A table of one entry is 3 SHORTs, or 6 bytes, and so fits in a BigTIFF entry. It is
            // stored here, and WritePalette then writes nothing.
            const std::vector<std::uint16_t> words = PaletteWords(tag->FCount / 3);
            tag->FValueOfs = 0;
            std::memcpy(tag->Bytes(), words.data(), words.size() * 2);
        }
    }
    for (auto& [id, text] : FMetaTexts) {
        TTiffTag* tag = FTagList.GetTag(id);
        if (tag->IsOffset(big)) {
            tag->FValueOfs = free;
            free += tag->GetDataSize();
        } else {
            PutText(*tag, text);
        }
    }
    if (TTiffTag* xml = FTagList.GetTag(tagXmlData); xml && !xml->IsOffset(big)) PutText(*xml, FXmlSz);
    return free;
}

// Makes all its checks before the first byte goes out, and leaves the stream where the first strip
// belongs, so WriteImage must come next.
void TWriteTiff::BeginWrite() {
    if (!WritableImage(FImage)) throw ETiffError(2);
    const std::int64_t frames = FImage.FrameCount();
    if (frames > MaxFrames) throw ETiffError(2);
    if (DataSize() > TiffBigThreshold()) FHeader.SetVersion(TiffVersionBig);
    const std::int64_t nTags = FTagList.Count();
    if (!FHeader.IsBigTiff() && LayOut(FHeader.ByteSize() + frames * FHeader.IfdSize(nTags)) > std::int64_t(UINT32_MAX))
        FHeader.SetVersion(TiffVersionBig);  // offsets of a classic file are 32 bits
    // The start depends on the version: with 20 tags and one frame the values begin at 8 + 246 =
    // 254 in a classic file and at 16 + 416 = 432 in a BigTIFF one.
    LayOut(FHeader.ByteSize() + frames * FHeader.IfdSize(nTags));
    FHeader.Write(*Stream);

    // all IFDs in one piece
    const bool big = FHeader.IsBigTiff();
    TBufferStream ifds;
    const std::int64_t ifdSize = FHeader.IfdSize(nTags);
    std::int64_t ifdOffset = FHeader.ByteSize();
    TTiffTag* page = FTagList.GetTag(tagPageNumber);
    TTiffTag* strip = FTagList.GetTag(tagStripOffsets);
    const std::int64_t frameBytes = FTagList.GetTag(tagStripByteCounts)->FValueOfs;
    const std::int64_t firstStrip = strip->FValueOfs;
    try {
        for (std::int64_t k = 0; k < frames; ++k) {
            if (page) page->SetLow(static_cast<std::uint16_t>(k));
            // With the first strip at 1000 and 512 bytes per frame, frame 2 gets 1000 + 2 × 512 =
            // 2024. The page number and this offset are all that differs between the directories.
            strip->FValueOfs = firstStrip + k * frameBytes;
            if (big) {
                const std::uint64_t n = static_cast<std::uint64_t>(nTags);
                ifds.WriteBuffer(&n, 8);
            } else {
                const std::uint16_t n = static_cast<std::uint16_t>(nTags);
                ifds.WriteBuffer(&n, 2);
            }
            for (const TTiffTag& tag : FTagList) tag.Write(ifds, big);
            // Advanced before use, so it now points to the directory after this one. LastPage
            // relies on the page index set above, and the last directory gets 0, which ends the
            // chain.
            ifdOffset += ifdSize;
            const bool last = !page || FTagList.LastPage();
            const std::uint64_t next = last ? 0 : static_cast<std::uint64_t>(ifdOffset);
            if (big) {
                ifds.WriteBuffer(&next, 8);
            } else {
                const std::uint32_t next32 = static_cast<std::uint32_t>(next);
                ifds.WriteBuffer(&next32, 4);
            }
        }
        // The loop changed the shared tags, so they are set back to describe the first frame.
        strip->FValueOfs = firstStrip;
        if (page) page->SetLow(0);
        WriteToStream(ifds.Memory(), ifds.Position());
        ifds.FreeMemory();
    } catch (...) {
        ifds.FreeMemory();
        throw;
    }

    // These 16 bytes fill the space LayOut reserved for XRes and YRes, and must precede the sample
    // values below.
    if (!big) {
        const auto [numerator, denominator] = Resolution();
        const std::uint32_t resolution[4] = {numerator, denominator, numerator, denominator};
        WriteToStream(resolution, sizeof resolution);
    }
    for (std::uint16_t id : {tagBitsPerSample, tagSampleFormat}) {
        const TTiffTag* tag = FTagList.GetTag(id);
        if (!tag->IsOffset(big)) continue;
        const std::vector<std::uint16_t> values(static_cast<std::size_t>(tag->FCount),
                                                static_cast<std::uint16_t>(id == tagBitsPerSample
                                                                               ? BitsOf(FImage.DataType())
                                                                               : SampleFormatOf(FImage.DataType())));
        WriteToStream(values.data(), tag->GetDataSize());
    }
}

// Unlike BeginWrite, this needs the pixels themselves and not just the shape of the image.
void TWriteTiff::WriteImage() {
    if (!WritableImage(FImage) || !FImage.Data()) throw ETiffError(2);
    const std::int64_t packed = FImage.PackedDataSize();
    // room for the pixels at once in a stream over memory (a file grows as
    // it is written); a bilevel image takes its packed size
    const bool file = dynamic_cast<TFileExStream*>(Stream) || dynamic_cast<THandleStream*>(Stream);
    const std::int64_t position = Stream->Position();
    // Only done at the end of the stream, since setting this size elsewhere could cut off data
    // that follows.
    if (!file && position == Stream->Size()) {
        Stream->SetSize(position + packed);
        Stream->SetPosition(position);
    }
    if (FImage.DataType() != dtUInt1) {
        WriteToStream(FImage.Data(), packed);
        return;
    }
    // In memory a bilevel value takes a whole byte, so this is both the number of values in a row
    // and the step between rows.
    const std::int64_t width = std::int64_t(FImage.XSize()) * FImage.ChannelCount();
    const std::int64_t rowBytes = FImage.PackedRowSize();
    const std::int64_t rows = FImage.RowCount();
    const auto* p = FImage.DataAs<const std::uint8_t>();
    // rows packed a block at a time
    const std::int64_t rowsPerBlock = std::max<std::int64_t>(1, (1 << 20) / std::max<std::int64_t>(1, rowBytes));
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(rows, rowsPerBlock) * rowBytes));
    for (std::int64_t y = 0; y < rows;) {
        const std::int64_t n = std::min(rowsPerBlock, rows - y);
        std::memset(block.data(), 0, block.size());
        for (std::int64_t r = 0; r < n; ++r, ++y) {
            const std::uint8_t* src = p + y * width;
            std::uint8_t* dst = block.data() + r * rowBytes;
            PackRowBits(src, dst, width);
        }
        // The last block may hold fewer rows, so only the n rows just packed are written.
        WriteToStream(block.data(), n * rowBytes);
    }
}

std::pair<std::uint32_t, std::uint32_t> TWriteTiff::Resolution() const {
    // without a resolution the image is four inches wide
    if (FDpi >= 1) return {static_cast<std::uint32_t>(FDpi), 1};
    // The fraction is pixels per inch: 1200 pixels over 4 inches give 300.
    return {static_cast<std::uint32_t>(FImage.XSize()), 4};
}

std::vector<std::uint16_t> TWriteTiff::PaletteWords(std::int64_t n) const {
    // all reds, all greens, all blues; an 8-bit entry v is v × 256; black beyond the table
    std::vector<std::uint16_t> words(static_cast<std::size_t>(3 * n), 0);
    // With n = 256, the green of entry 2 goes to word 256 + 2 = 258, and a value of 255 becomes
    // 65280. Table entries from n on are left out.
    const auto* rgb = FPalette.DataAs<const std::uint8_t>();
    const std::int64_t have = rgb ? std::min<std::int64_t>(n, FPalette.XSize()) : 0;
    for (std::int64_t i = 0; i < have; ++i)
        for (int c = 0; c < 3; ++c) words[std::size_t(c * n + i)] = static_cast<std::uint16_t>(rgb[3 * i + c] * 256);
    return words;
}

void TWriteTiff::WritePalette() {
    const TTiffTag* tag = FTagList.GetTag(tagColorMap);
    // At most one of the two tags exists, since AddPaletteTag deletes both before it adds one.
    if (!tag) tag = FTagList.GetTag(tagAltColorMap);
    if (!tag || FPalette.IsNull() || !FPalette.Data() || !tag->IsOffset(FHeader.IsBigTiff())) return;
    const std::vector<std::uint16_t> words = PaletteWords(tag->FCount / 3);
    WriteToStream(words.data(), tag->GetDataSize());
}

void TWriteTiff::WriteXmlData() {
    const TTiffTag* tag = FTagList.GetTag(tagXmlData);
    // A text short enough to be inline is already in the directory; writing it again would shift
    // everything after it.
    if (tag && tag->IsOffset(FHeader.IsBigTiff())) WriteToStream(FXmlSz.data(), std::int64_t(FXmlSz.size()));
}

void TWriteTiff::WriteMetaTexts() {
    // Walks the texts in the same order as LayOut, which is what makes each one land at its
    // offset.
    for (const auto& [id, text] : FMetaTexts) {
        const TTiffTag* tag = FTagList.GetTag(id);
        if (tag && tag->IsOffset(FHeader.IsBigTiff())) WriteToStream(text.data(), std::int64_t(text.size()));
    }
}

// The image, palette and metadata must be set beforehand, as BeginWrite fixes the offsets from
// their sizes.
void TWriteTiff::WriteAll() {
    BeginWrite();
    WriteImage();
    WritePalette();
    WriteXmlData();
    WriteMetaTexts();
    EndWrite();
}
