#pragma once
// TIFF and BigTIFF files: the writer of the program's own files (any element
// type, any number of frames, colour table and metadata tree, uncompressed)
// and the reader of TIFF files in general.

#include <cstdint>
#include <string>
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
    // The table of an image other than dtUInt8, set before the image, is
    // written as the standard ColorMap instead of AltColorMap.
    bool NativePalette() const { return FNativePal; }
    void SetNativePalette(bool Value) { FNativePal = Value; }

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
