#pragma once
// Reading well-formed XML through libxml2: the scanner the tree reader tries
// first. It reports the elements and their character data in document order,
// as a conforming parser reads them: attribute values and texts with their
// references replaced, CDATA sections as text, comments, instructions and the
// document type giving nothing (so the text around them is one piece), line
// ends as line feeds. Only the predefined entities and character references
// expand: a document that uses an entity of its own, or anything else XML
// does not allow, is refused at its first fault, after every part before the
// fault was reported.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/XmlDefs.h"

// Each tag comes with `raw`, the bytes of the caller's buffer between the
// tag before it and this one when they are character data and references
// alone, as the file holds them (no comment, instruction or CDATA section
// among them, and the text not converted from another encoding); else
// raw.data() is null, and the text is only what Text gave.
class TXmlScanEvents {
public:
    virtual ~TXmlScanEvents() = default;
    // attribute values with their references replaced (not escaped)
    virtual void StartElement(std::string_view name, const std::vector<TXmlAttr>& attrs, std::string_view raw) = 0;
    virtual void EndElement(std::string_view raw) = 0;
    // A piece of character data. `reference` when it is written as a
    // reference ("&#10;", "&amp;"): a blank so written is the text's own, not
    // the layout of the text form.
    virtual void Text(std::string_view text, bool reference) = 0;
};

struct TXmlScanFault {
    std::int64_t Line = 0;
    std::string Message;  // libxml2's, without its line end
};

// True when the whole of the `length` bytes is well-formed XML with one root;
// false with `fault` set at the first fault.
bool XmlScanWellFormed(const char* buffer, std::size_t length, TXmlScanEvents& events, TXmlScanFault* fault);
