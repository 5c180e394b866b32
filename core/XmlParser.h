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
// a broken tag raises EXmlError with the line, the element it is in and the byte. There are no external entities
// and no entity definitions, so nothing expands.
//
// Names: a name runs to a blank, the tag's end ("/>", ">") or, for an
// attribute, its "="; it may hold any other byte ("Exp(s)", control bytes,
// 8-bit text). A start tag whose rest is no list of attributes ("<Exp time>")
// is named by all of it. The tree reader judges each name and text by itself.
//
// Text: the bytes are scanned as they are, never converted as a whole (a
// byte that is not UTF-8 in one name must not change any other). Zero bytes
// are bytes like any other inside the root; after it, one ends the document.
// The positions the scanner reports point into the caller's buffer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/XmlDefs.h"
#include "platform/base/Exceptions.h"

class EXmlError : public Exception {
public:
    using Exception::Exception;
    // Where the scanner failed: the byte the failing part begins at (-1: not
    // the scanner's error), and whether the document ends before that part does.
    std::int64_t Offset = -1;
    bool EndsEarly = false;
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
    // Scans `length` bytes, used in place: they must outlive the scanner.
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

    TXmlPartType CurPartType() const { return FPart; }
    std::string_view CurName() const { return FName; }
    // Attribute names and values, values with references replaced.
    const std::vector<TXmlAttr>& CurAttr() const { return FAttr; }
    // Text and CDATA: the first and last character (Start > Final for none).
    const char* CurStart() const { return FStart; }
    const char* CurFinal() const { return FFinal; }
    int Depth() const { return static_cast<int>(FOpen.size()); }

private:
    [[noreturn]] void Fail(std::string what, const char* at) const;
    void ScanTag();
    void ScanEndTag();
    void ScanMarkup();
    std::string_view ScanName(const char*& p, bool attribute = false);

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
