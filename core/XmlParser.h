#pragma once
// The tree reader's recovery scanner, for text libxml2 refuses as no XML
// (well-formed text is read through core/XmlScan.h): a pull scanner that reports one part
// of the document per Scan (declaration, comment, processing instruction,
// document type, start tag, empty-element tag, end tag, text, CDATA section).
// For tags it gives the name and the attributes (values with the predefined
// entities and character references replaced); for text the first and last raw
// character, still escaped. Whitespace is kept as it is.
//
// The scanner recovers tag by tag: a document that is cut short, nesting
// deeper than MaxXmlDepth or a second root element raises EXmlError with the
// line, the element it is in and the byte; any other fault costs only the tag
// it is in, and each repair is reported with the part (CurRepairs). There are
// no external entities and no entity definitions, so nothing expands.
//
// Names: another program's names may hold any byte ("Exp(s)", "Exp time",
// "a>b", "/x", "?x", "!--x", control bytes, 8-bit text). A tag is read the way
// that finds its end tag further on: of the readings of its bytes (a name up
// to a blank, a ">" or its end, and attributes after it) whose end tag comes,
// where one end tag reads as both ("</a><b>") the one ShorterEnds chooses,
// else one whose rest is a list of attributes before one whose rest is not,
// else the nearer end tag. A tag whose end tag never comes is an
// empty-element tag when it ends in "/>", else its "<" is text ("x < 5").
// The tree reader judges each name and text by itself.
//
// An end tag that does not end the open element ends the open element it
// names (those inside it were never ended: repaired), else it is a start tag
// when its end tag comes (an element named "/x"), else it is left out.
//
// Text: the bytes are scanned as they are, never converted as a whole (a
// byte that is not UTF-8 in one name must not change any other). Zero bytes
// are bytes like any other inside the root; after it, one ends the document.
// The positions the scanner reports point into the caller's buffer.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
    ptSkipped,  // a tag that was left out (an end tag without its element)
};

// What the scanner did with a part that it could not read as it stands.
struct TXmlRepair {
    enum TKind {
        AttributeLeftOut,   // an attribute without a value, or no name: left out
        AttributeUnquoted,  // a value without quotes, read as far as a blank
        EndTagAlone,        // an end tag without its element: left out
        NotEnded,           // an element without its end tag: ended with its parent
        LessThanAsText,     // a "<" that begins no tag: read as text
        BadReference,       // an attribute value's reference that names no character: kept as written
    };
    TKind Kind;
    std::string Name;  // the attribute's or element's name as the file holds it
};

// The deepest nesting every reader takes and the writer writes: far beyond
// what the program's trees hold, and within what the tree routines, which
// recurse, keep on a thread's stack.
constexpr int MaxXmlDepth = 4096;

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
    // An end tag: how many open elements it ends (more than one when those
    // inside were never ended; 0 for none).
    int CurEnded() const { return FEnded; }
    // What the scanner repaired in the current part.
    const std::vector<TXmlRepair>& CurRepairs() const { return FRepairs; }

private:
    // One reading of a tag's bytes.
    struct TTagReading {
        TXmlPartType Part = ptNone;  // ptStartTag, ptEmptyTag; ptNone: no tag
        std::string_view Name;
        const char* Rest = nullptr;  // the attributes' bytes
        const char* RestEnd = nullptr;
        const char* End = nullptr;  // past the tag
        bool Strict = false;        // the rest is a list of attributes
    };

    [[noreturn]] void Fail(std::string what, const char* at) const;
    bool ScanPart();
    void ScanContent(const char* from);
    void ScanEndTag();
    void ScanMarkup();
    void TakeTag(const TTagReading& reading);
    TTagReading ReadTag(const char* tag, bool ended) const;
    bool ReadAttributes(const char* p, const char* end, std::vector<TXmlAttr>* out,
                        std::vector<TXmlRepair>* repairs, std::vector<TXmlRepair>* refs) const;
    void IndexEndTags() const;
    const char* EndTagAhead(std::string_view name, const char* from) const;
    // Whether the whole document is well-formed XML as far as its tags go
    // (names, quoted attributes, each element ended in order, one root;
    // comments, instructions and CDATA without a "<", which the scanner may
    // read as a tag), checked when first asked.
    bool WellFormed() const;
    void IndexStartTags() const;
    // One end tag read as two names ("</a><b>": "a", or "a><b" of another
    // program), Rest what the longer holds beyond the shorter: whether it is
    // the shorter's. It is where Rest is ">", blanks and a tag, and either
    // the document is well-formed (whatever follows: a start tag, an empty
    // element's, a comment, an instruction) or the element that tag begins
    // is ended: after EndTag, the end tags of its name are at least as many
    // as its start tags and the open elements whose end tags have that name
    // together (a comment begins none; "</x>" one named "/x"). Else it is
    // the longer's. Well-formed XML, such as the writer's own, reads as
    // written.
    bool ShorterEnds(std::string_view rest, const char* endTag) const;
    const char* TagLimit(const char* tag) const;
    bool TagAt(const char* p);
    std::string_view ScanName(const char*& p, bool attribute = false);
    friend struct TXmlParserProbe;  // the tests' view of the tag reading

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
    int FEnded = 0;
    std::vector<TXmlRepair> FRepairs;
    // a tag already read while the text before it was scanned
    const char* FReadAt = nullptr;
    TTagReading FRead;
    const char* FLiteralAt = nullptr;  // a "<" that begins no tag
    // the end tags of the document by name (up to a ">"), made when first needed
    mutable bool FIndexed = false;
    mutable std::unordered_map<std::string_view, std::vector<const char*>> FEndTags;
    // the start tags by the names they may hold (each word's end, all of the
    // tag up to its ">"), empty elements by all their bytes
    mutable bool FStartIndexed = false;
    mutable std::unordered_map<std::string_view, std::vector<const char*>> FStartTags;
    mutable bool FFormChecked = false;
    mutable bool FWellFormed = false;
};

// Replaces the predefined entities and character references of XML text.
// Unknown or malformed references, and references of characters XML does not
// allow, are kept as they are; `invalid`, when given, is set when there is one.
std::string XmlResolveReferences(std::string_view text, bool* invalid = nullptr);
