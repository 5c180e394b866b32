#pragma once
// TIFF and BigTIFF files: the writer of the program's own files (any element
// type, any number of frames, colour table and metadata tree, uncompressed)
// and the reader of TIFF files in general.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/ImageFiles.h"
#include "files/TiffTags.h"

// Writes one uncompressed little-endian TIFF file: the header, one IFD per
// frame (all IFDs first), the resolution rationals (classic files), the
// BitsPerSample and SampleFormat values that do not fit their entries, the
// pixels of all frames, the colour table, the XML text of the tree and the
// long metadata texts. Frame k holds (z, t) with k = z + zsize × t.
//
// Set Image first (it builds the tags anew), then Palette, XmlData and DPI,
// then WriteAll. A file whose image and table exceed TiffBigThreshold bytes,
// or whose end would lie beyond 4 GiB, is written as BigTIFF.
class TWriteTiff : public TWriteImage {
public:
    // AVersion 42 (classic) or 43 (BigTIFF); any other value counts as 42.
    explicit TWriteTiff(TStream* AStream, std::int32_t AVersion = TiffVersionClassic);

    TFormatId GetFormatId() const override { return ffTiff; }
    // Raises ETiffError 2 for a null image or one of more than 65535 frames;
    // fixes the file version, writes the header, the IFDs and the values that
    // precede the pixels.
    void BeginWrite() override;
    // The pixels of all frames (bilevel images packed, first pixel in the
    // most significant bit, rows padded to whole bytes).
    void WriteImage() override;
    void WritePalette() override;
    void WriteXmlData() override;
    void WriteAll() override;

    void SetImage(const TArray& Value) override;
    // The table must be a dtColor8 array of one row and frame (ETiffError 2
    // otherwise); a bilevel image takes none.
    void SetPalette(const TArray& Value) override;
    void SetXmlData(PXmlNode Value) override;
    std::int32_t DPI() const override { return FDpi; }
    void SetDPI(std::int32_t Value) override { FDpi = Value; }
    // The file version written (42 or 43), final after BeginWrite.
    std::uint16_t FileVersion() const { return FHeader.FVersion; }
    const TTagList& Tags() const { return FTagList; }

private:
    void BuildTags();
    void AddPaletteTag();
    void AddMetaData();
    std::int64_t LayOut(std::int64_t start);
    void PutText(TTiffTag& tag, const std::string& text);
    std::pair<std::uint32_t, std::uint32_t> Resolution() const;
    std::vector<std::uint16_t> PaletteWords(std::int64_t n) const;
    void WriteMetaTexts();

    TTagList FTagList;
    TTiffHeader FHeader;
    std::string FXmlSz;  // the tree as XML text with its terminating zero byte
    std::int32_t FDpi = 0;
    bool FNativePal = false;
    // The texts of the metadata tags, with their terminating zero bytes.
    std::vector<std::pair<std::uint16_t, std::string>> FMetaTexts;
};

// Reads classic TIFF and BigTIFF files in either byte order: uncompressed or
// LZW strips, 1 to 64 bits per sample, unsigned, signed and float samples,
// RGB, palette and grey images, extra (alpha) samples, multi-page stacks, and
// the program's own files with their private tags, colour table and tree.
// Besides the image it makes the metadata elements "tiff" and "exif" under
// the tree's root "database".
//
// Every size, count and offset of the file is checked against the stream's
// length before anything is read or allocated, and all reads together stay
// within eight times the stream's length; a bad file raises ETiffError
// (1: a read beyond the end of the data or a frame that is not there, 3: no
// TIFF file or a directory that cannot be, and the codes of Validate).
//
// Pages: the program's own files give their PageNumber total as frames; a
// foreign file gives as frames the pages that match the first one in size
// and samples (never more than the image holds).
class TReadTiff : public TReadImage {
public:
    explicit TReadTiff(TStream* AStream);
    ~TReadTiff() override;

    TFormatId GetFormatId() const override { return ffTiff; }
    // ETiffError 3 when the stream holds no TIFF header.
    void Identify() override;
    void ReadInfo() override;
    // In this order: ImageWidth or ImageLength missing 20, StripOffsets missing
    // 4, PlanarConfig not 1 4, compression other than none and LZW 7, bits per
    // sample not 1, 2, 4, 8, 16, 32 or 64 5, extra samples below 8 bits 22, no
    // element type 6. Nothing in relaxed mode.
    void Validate() override;
    void ReadData() override;

    void FreeAlpha();
    // The extra samples read (with WantAlpha); taken like Image.
    TArray Alpha();
    std::int32_t IfdCount() const { return static_cast<std::int32_t>(FIfdList.size()); }
    // Every directory of the chain is a page, also those not read as frames
    // (a foreign file's pages unlike its first).
    std::int64_t PagesInFile() const override { return IfdCount(); }
    std::uint16_t ByteOrder() const { return FHeader.FOrder; }
    bool IsBig() const { return FHeader.IsBigTiff(); }
    std::int32_t FrameCount() const { return FFrames; }
    bool CanStream() const { return FCanStream; }
    bool WantAlpha() const { return FWantAlpha; }
    void SetWantAlpha(bool Value) { FWantAlpha = Value; }
    // The position of the TIFF data in the stream; file offsets count from it.
    std::int64_t Start() const { return FStart; }
    void SetStart(std::int64_t Value) { FStart = Value; }
    // Tolerant mode (for metadata blocks inside other files).
    void SetRelaxed(bool Value) { FRelaxed = Value; }
    const TTagList& Tags() const { return FTagList; }

    // Reads the tags and strip tables of IFD Index (code 1 outside the list,
    // 3 for an IFD without tags).
    void SelectIfd(std::int32_t Index);
    // Reads the tags of the IFD at Offset (the Exif IFD); false when anything failed.
    bool SelectSpecialIfd(std::int64_t Offset);
    // The selected IFD's strips follow each other without gaps.
    bool IsContiguous() const;
    // The text of an ASCII tag; empty when absent.
    std::string GetString(std::uint16_t Id);
    // Adds the nine metadata texts of IFD 0 to Node (trimmed, empty ones left out).
    void CopyMetaData(PXmlNode Node);

private:
    void ScanIfds();
    void ScanFrames();
    void ReadTags(std::int64_t Offset, std::int64_t Count);
    std::vector<std::uint64_t> ReadStripTable(std::uint16_t Id);
    // Reads n bytes at file offset Offset (relative to Start); ETiffError 1
    // when they are not all inside the stream.
    void ReadAt(std::uint64_t Offset, void* Buffer, std::int64_t n);
    std::string TagData(const TTiffTag& Tag);
    void ReadPixels();
    void ReadStrips(std::uint8_t* Dest, std::int64_t RowBytes, std::int64_t Rows);
    void ReadUncompressed(std::uint8_t* Dest, std::int64_t RowBytes, std::int32_t Frames);
    void ReadSubByte(std::int32_t Frames);
    void ReadExtraSamples(std::int32_t Frames);
    void ReadLzw(std::int32_t Frames);
    void ReadColorTable();
    void ReadXmlTree();
    void ReadMetaData();

    TTagList FTagList;
    TTiffHeader FHeader;
    bool HaveInfo = false;
    TIfdList FIfdList;
    std::unordered_set<std::uint64_t> FIfdOffsets;
    std::int32_t IfdIndex = -1;
    std::vector<std::uint64_t> Strips;
    std::vector<std::uint64_t> ByteCounts;
    TArray FAlpha;
    bool FWantAlpha = false;
    std::int32_t FFrames = 1;
    bool FCanStream = false;
    std::int64_t FStart = 0;
    bool FRelaxed = false;
    bool RAlpha = false;
    bool FSwapped = false;  // the pixels are in machine order already
    std::int64_t FReadBudget = -1;  // bytes that may still be read (-1: not set yet)
};
