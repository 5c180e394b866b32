#pragma once
// QXML: the program's own XML image format (ffXml). A file holds one image
// array of any element type and size, an optional colour table and the
// document's metadata tree, as XML text with binary payloads in lines of hex
// or base64 text:
//
//   <?xml version="1.0" encoding="UTF-8" ?>
//   <!--Tanwick QXML format-->
//   <tanwick xmlns="...">
//   <image>
//   <datatype>UInt16</datatype>            the element type ("UInt1" .. "Color16")
//   <type tag="deprecated">Word</type>     the same by its older name
//   <channels>3</channels>                 only when above 1
//   <xsize>..</xsize> <ysize>..</ysize>    always
//   <zsize>..</zsize> <tsize>..</tsize>    each only when above 1
//   <data encoding="base64"> ... </data>   the pixel memory as it lies (little-endian)
//   <colortable count=".." encoding=".."> ... </colortable>   dtColor8 tables only
//   <database> ... </database>             the metadata tree
//   </image>
//   </tanwick>
//
// Every line ends in CR LF; there is no indentation. Payloads are 40 bytes a
// line in hex (upper-case digits) and 60 bytes a line in base64; a block
// shorter than one line begins with an empty line. The same vocabulary carries
// a region mask ("chordtable") for the clipboard.
//
// TWriteXml gathers its text and writes it to the stream in pieces of 64 KiB:
// EndWrite (and Flush) write what is pending, so a caller that does not end
// the document with EndWrite calls Flush. A stream that takes fewer bytes
// raises EFileError code 2.
//
// The reader (TReadXmlImage) parses the whole text once, straight from the
// stream's memory, keeping payloads in place and decoding them directly into
// the image. The element readers it uses are in files/XmlMeta.h.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/ArrayDefs.h"
#include "core/ChordDefs.h"
#include "core/GuidDefs.h"
#include "core/XmlDefs.h"
#include "display/HitTesting.h"
#include "files/FileStreams.h"
#include "files/ImageFiles.h"
#include "platform/base/GlobalMemory.h"

class TXmlParser;

// The XML text writer on a stream (not owned).
class TWriteXml : public TWriteStream {
public:
    // The root element and its namespace text.
    static constexpr std::string_view RootName = "tanwick";
    static constexpr std::string_view RootNamespace = "urn:tanwick:qxml";

    // Payloads of WriteArray and WriteColorTable use the setting
    // XmlBinaryCode in force when the writer is made.
    explicit TWriteXml(TStream* AStream);
    ~TWriteXml() override;

    // `<?xml version="1.0" encoding="UTF-8" ?>` and a line break.
    virtual void AddDeclaration();
    // "<Name>", no line break.
    virtual void AddOpenTag(std::string_view Name);
    // "</Name>" and a line break.
    virtual void AddCloseTag(std::string_view Name);
    // "<Name", left open for attributes.
    virtual void BeginOpenTag(std::string_view Name);
    // "/>" and a line break when Empty, else ">".
    virtual void EndOpenTag(bool Empty);
    // ` Name="Value"`, the value escaped (tab and line breaks as character
    // references, so that they survive in an attribute).
    virtual void AddAttribute(std::string_view Name, std::string_view Value);
    // The text as it is (not escaped).
    virtual void AddContent(std::string_view Value);
    virtual void AddContentCRLF(std::string_view Value);
    // "<!--Comment-->" and a line break.
    virtual void AddComment(std::string_view Comment);
    // Count line breaks (CR LF); none for 0 or less.
    virtual void AddLineBreak(std::int32_t Count = 1);
    // The entity of '"', '&', '\'', '<' or '>'; nothing for other characters.
    virtual void AddSpecialChar(char Ch);
    virtual void BeginCDATA();
    virtual void EndCDATA();
    // "<Name>Value</Name>" (with tag="deprecated" when IsDeprecated), the value
    // escaped, and a line break.
    virtual void AddElement(std::string_view Name, std::string_view Value, bool IsDeprecated = false);
    virtual void AddAnsiString(std::string_view Name, std::string_view Value);
    virtual void AddInteger(std::string_view Name, std::int64_t Value);
    // "%.8f", with a decimal point in every locale.
    virtual void AddDouble(std::string_view Name, double Value);
    virtual void AddBoolean(std::string_view Name, bool Value);
    virtual void AddLine(std::string_view Name, const TLine& Value);
    // x, y, and the sizes Right − Left and Bottom − Top, each + 1 unless PlusOne.
    virtual void AddRect(std::string_view Name, const TRect& Value, bool PlusOne);
    virtual void AddPoint(std::string_view Name, TPoint Pt);
    virtual void AddCoordinate(std::string_view Name, std::int32_t x, std::int32_t y, std::int32_t z);
    virtual void AddGuid(std::string_view Name, const TGUID& GUID);
    // An element with an "encoding" attribute (and "count" for the second
    // form) holding the payload lines of Buffer; nothing for a scheme other
    // than 0 (hex) or 1 (base64).
    virtual void AddBinaryData(std::string_view Name, const void* Buffer, std::int64_t nBytes, std::int32_t Scheme);
    virtual void AddBinaryCountData(std::string_view Name, const void* Buffer, std::int64_t nBytes,
                                    std::int32_t Scheme);
    // The declaration, the format comment and the start tag of the root.
    virtual void BeginWrite();
    // The close tag of the root; writes everything pending.
    virtual void EndWrite();
    virtual void BeginImage();
    virtual void EndImage();
    // The elements of an array; nothing for a null array.
    virtual void WriteArray(const TArray& Arr);
    // The "colortable" element of a dtColor8 table; nothing for other tables.
    virtual void WriteColorTable(const TArray& Table);
    virtual void BeginChordTable();
    // The elements of a chord table; nothing for a table without chords.
    virtual void WriteChordTable(const TChordTable& Table);
    virtual void EndChordTable();
    // The payload lines: full lines joined by line breaks, then a line break
    // and the rest when there is one. Nothing for a scheme other than 0 or 1.
    virtual void WriteEncodedData(const void* Buffer, std::int64_t nBytes, std::int32_t Scheme);
    virtual void AddGuidContent(const TGUID& GUID);

    // A whole tree at the current position (no declaration); nothing for nil.
    void InsertXml(PXmlNode Node);
    // Writes the text gathered so far.
    void Flush();

private:
    void Put(std::string_view Text);
    void PutLineBreak() { Put("\r\n"); }
    void PutStartLine(std::string_view Name);
    void PutEncodedElement(std::string_view Name, const void* Buffer, std::int64_t nBytes, std::int32_t Scheme,
                           bool WithCount);
    char* Reserve(std::int64_t n);

    std::unique_ptr<char[]> FBuffer;
    std::int64_t FLength = 0;
    std::int32_t FBinaryCode;
};

// The table as a QXML document holding one "chordtable" element, in a block
// for the clipboard holding exactly the document. Null for a table without
// chords and on any failure.
TGlobalHandle ChordTableToGlobalXml(const TChordTable& Table);

// The QXML image writer (ffXml).
class TWriteXmlImage : public TWriteImage {
public:
    explicit TWriteXmlImage(TStream* AStream);
    ~TWriteXmlImage() override;

    TFormatId GetFormatId() const override { return ffXml; }
    // The head of the document and the start of the image element.
    void BeginWrite() override;
    void WriteImage() override;
    void WritePalette() override;
    void WriteXmlData() override;
    void WriteAll() override;
    // The ends of the image element and of the document; writes everything.
    void EndWrite() override;

private:
    std::unique_ptr<TWriteXml> FGenericXml;
};

// The QXML image reader (ffXml). Errors are EFileError: 50 "Invalid QXML
// file" (no root element, malformed text, or no item), 51 (the root is not
// "tanwick"), 52 (no "image" or "spectrum" item), 53 (the item is no image or
// its array cannot be read).
class TReadXmlImage : public TReadImage {
public:
    explicit TReadXmlImage(TStream* AStream);
    ~TReadXmlImage() override;

    TFormatId GetFormatId() const override { return ffXml; }
    void Identify() override;
    // Type and sizes of the first item's array (and of its colour table),
    // without pixel memory.
    void ReadInfo() override;
    void Validate() override;
    void ReadData() override;
    // fcImage when the root has an "image" item, else fcSpectrum when it has
    // a "spectrum" item, else fcAll (also before Identify).
    TFormatClass FormatClass() const override;

    // The text to parse: the stream's own memory, or a copy of the stream's
    // bytes when it has none; its length in Length.
    virtual const char* GetMemory(std::int64_t& Length);

private:
    PXmlNode FTree = nullptr;
    std::unique_ptr<TXmlParser> FParser;  // the tree's payloads point into its text
    std::string WithRest(std::string what) const;
    std::string FCopy;
};
