#pragma once
// Reading well-formed XML through libxml2: the scanner the tree reader tries
// first. It reports the elements and their character data in document order,
// as a conforming parser reads them: attribute values and texts with their
// references replaced, CDATA sections as text, comments, instructions and the
// document type giving nothing (so the text around them is one piece), line
// ends as they stand (the tree reader reads them). Only the predefined entities and character references
// expand: a document that uses an entity of its own, or anything else XML
// does not allow, is refused at its first fault, after every part before the
// fault was reported.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/XmlDefs.h"

// Each tag comes with `text`, the element's character data between the tag
// before it and this one, escaped as the file holds it: references as
// written, CDATA content escaped, comments and instructions left out.
// `inBuffer` when it is the bytes of the caller's buffer themselves (no
// comment, instruction or CDATA among them, and the text not converted from
// another encoding), which a long text may be read from in place.
class TXmlScanEvents {
public:
    virtual ~TXmlScanEvents() = default;
    // attribute values with their references replaced (not escaped)
    virtual void StartElement(std::string_view name, const std::vector<TXmlAttr>& attrs, std::string_view text,
                              bool inBuffer) = 0;
    virtual void EndElement(std::string_view text, bool inBuffer) = 0;
};

struct TXmlScanFault {
    std::int64_t Line = 0;
    std::string Message;  // libxml2's, without its line end
};

// True when the whole of the `length` bytes is well-formed XML with one root;
// false with `fault` set at the first fault.
bool XmlScanWellFormed(const char* buffer, std::size_t length, TXmlScanEvents& events, TXmlScanFault* fault);
