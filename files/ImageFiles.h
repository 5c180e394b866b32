#pragma once
// The bases of every image reader and writer. Both work on a stream that the
// caller opens and owns, so the same reader or writer serves files, the
// clipboard's memory and data nested in other files.
//
// Reading: Identify (raises when the stream does not hold the format), then
// ReadData (which runs ReadInfo and Validate itself and loads pixels, colour
// table and metadata tree); then take Image, Palette and XmlData. What is
// taken belongs to the caller; what is not taken is freed with the reader.
//
// Writing: set Image first, then Palette, XmlData and DPI, then WriteAll. The
// writer never owns what it is given: the caller keeps the image, table and
// tree alive until the write has finished.

#include <cstdint>

#include "core/ArrayDefs.h"
#include "core/FormatDefs.h"
#include "core/XmlDefs.h"
#include "files/FileStreams.h"

class TReadImage : public TReadStream {
public:
    explicit TReadImage(TStream* AStream);
    ~TReadImage() override;

    virtual TFormatId GetFormatId() const = 0;
    TFormatId FormatId() const { return GetFormatId(); }
    // Raises a file error when the stream does not hold this reader's format;
    // the base does nothing.
    virtual void Identify() {}
    // Reads the headers into the configuration of Image (and Palette),
    // without pixel data. The base frees image, palette and tree not taken
    // and forgets those taken.
    virtual void ReadInfo();
    // Raises when the configuration read cannot be loaded; the base does nothing.
    virtual void Validate() {}
    // Reads everything: headers, pixels, colour table and metadata tree.
    virtual void ReadData() = 0;

    // The image read. Taking an image that has data hands its memory to the caller.
    virtual TArray Image();
    // The colour table read (dtColor8 entries); taken like Image.
    virtual TArray Palette();
    // The metadata tree read (nil when there is none); taken like Image.
    virtual PXmlNode XmlData();
    // The kind of document the data makes: fcImage.
    virtual TFormatClass FormatClass() const { return fcImage; }
    // The images (pages) the file holds as the reader counts them, whether it
    // read them or not; 0 when it does not count them. After ReadData.
    virtual std::int64_t PagesInFile() const { return 0; }
    // The names of the stored tree that XML does not allow, as they were
    // read (under a safe form or left out). After ReadData.
    const TXmlForeignNames& ForeignNames() const { return FForeignNames; }

protected:
    TArray FImage;
    TArray FPalette;
    PXmlNode FXmlData = nullptr;
    bool RImage = false;
    bool RPalette = false;
    bool RXmlData = false;
    TXmlForeignNames FForeignNames;
};

class TWriteImage : public TWriteStream {
public:
    // The version of the program's file-writing scheme.
    static constexpr std::int32_t WriterVersion = 60;

    explicit TWriteImage(TStream* AStream) : TWriteStream(AStream) {}

    virtual TFormatId GetFormatId() const = 0;
    TFormatId FormatId() const { return GetFormatId(); }
    virtual void BeginWrite() {}
    virtual void WriteImage() = 0;
    virtual void WritePalette() = 0;
    virtual void WriteXmlData() {}
    // The whole file: BeginWrite, WriteImage, WritePalette, WriteXmlData, EndWrite.
    virtual void WriteAll() = 0;
    virtual void EndWrite() {}

    const TArray& Image() const { return FImage; }
    // Stores the array record; no pixels are copied.
    virtual void SetImage(const TArray& Value) { FImage = Value; }
    const TArray& Palette() const { return FPalette; }
    virtual void SetPalette(const TArray& Value) { FPalette = Value; }
    PXmlNode XmlData() const { return FXmlData; }
    virtual void SetXmlData(PXmlNode Value) { FXmlData = Value; }
    // Bytes of the image plus bytes of the colour table.
    virtual std::int64_t DataSize() const;
    // The resolution in dots per inch; the base keeps none.
    virtual std::int32_t DPI() const { return 0; }
    virtual void SetDPI(std::int32_t) {}
    virtual std::int32_t Version() const { return WriterVersion; }

protected:
    TArray FImage;
    TArray FPalette;
    PXmlNode FXmlData = nullptr;
};
