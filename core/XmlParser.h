#pragma once
// The XML scanner beneath the tree reader: a pull scanner that reports one part
// of the document per Scan (declaration, comment, processing instruction,
// document type, start tag, empty-element tag, end tag, text, CDATA section).
// For tags it gives the name and the attributes (values with the predefined
// entities and character references replaced); for text the first and last raw
// character, still escaped. Whitespace is kept as it is.
//
// The scanner checks what it reads: a document that is cut short, an end tag
// that does not match, nesting deeper than MaxXmlDepth, a second root element or
// a broken tag raises EXmlError with the line. There are no external entities
// and no entity definitions, so nothing expands.
//
// Text: a document that is valid UTF-8 is scanned as it is; any other is taken
// as 8-bit text in the ANSI code page and converted to UTF-8 first (files that
// were written in the ANSI code page under a UTF-8 declaration). The positions
// the scanner reports point into Buffer(), which lives as long as the scanner.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/XmlDefs.h"
#include "platform/base/Exceptions.h"

class EXmlError : public Exception {
public:
    using Exception::Exception;
};

enum TXmlPartType {
    ptNone,
    ptXmlProlog,
    ptComment,
    ptPI,
    ptDtdc,
    ptStartTag,
    ptEmptyTag,
    ptEndTag,
    ptContent,
    ptCData,
};

constexpr int MaxXmlDepth = 256;

class TXmlParser {
public:
    TXmlParser() = default;
    // Scans `length` bytes (up to the first zero byte). The bytes are used in
    // place and must outlive the scanner, unless they had to be converted.
    TXmlParser(const char* buffer, std::size_t length) { LoadFromBuffer(buffer, length); }
    TXmlParser(const TXmlParser&) = delete;
    TXmlParser& operator=(const TXmlParser&) = delete;

    void LoadFromBuffer(const char* buffer, std::size_t length);
    // Starts (again) from the beginning.
    void StartScan();
    // Moves to the next part; false at the end of the document.
    bool Scan();

    const char* Buffer() const { return FBegin; }
    std::size_t Length() const { return static_cast<std::size_t>(FEnd - FBegin); }
    bool Converted() const { return !FOwned.empty(); }

    TXmlPartType CurPartType() const { return FPart; }
    std::string_view CurName() const { return FName; }
    // Attribute names and values, values with references replaced.
    const std::vector<TXmlAttr>& CurAttr() const { return FAttr; }
    // Text and CDATA: the first and last character (Start > Final for none).
    const char* CurStart() const { return FStart; }
    const char* CurFinal() const { return FFinal; }
    int Depth() const { return static_cast<int>(FOpen.size()); }

private:
    [[noreturn]] void Fail(const char* what, const char* at) const;
    void ScanTag();
    void ScanEndTag();
    void ScanMarkup();
    std::string_view ScanName(const char*& p);

    std::string FOwned;  // the converted text, when the input was not UTF-8
    const char* FBegin = nullptr;
    const char* FEnd = nullptr;
    const char* FPos = nullptr;
    TXmlPartType FPart = ptNone;
    std::string_view FName;
    std::vector<TXmlAttr> FAttr;
    const char* FStart = nullptr;
    const char* FFinal = nullptr;
    std::vector<std::string_view> FOpen;  // names of the open elements
    bool FRootDone = false;
};

// Replaces the predefined entities and character references of XML text.
// Unknown or malformed references are kept as they are.
std::string XmlResolveReferences(std::string_view text);
