#pragma once
// The records of the program's XML trees.
//
// A tree is plain records: callers create nodes, hang them under parents, take
// them off again and free them explicitly (core/XmlUtils.h). Names, values and
// attributes are UTF-8 text; values and attribute values are kept escaped
// ("&amp;" and so on). A node owns its children: freeing a node frees its
// whole subtree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TXmlNode;
using PXmlNode = TXmlNode*;

struct TXmlAttr {
    std::string Name;
    std::string Value;  // escaped
};

struct TXmlNode {
    std::string Name;
    // The element's raw text inside the buffer it was parsed from (first and
    // last character, and their count); null for nodes built in memory. Valid
    // only while that buffer lives; used only when Value is empty.
    const char* Start = nullptr;
    const char* Final = nullptr;
    std::int64_t nChars = 0;
    std::string Value;  // escaped
    std::vector<TXmlAttr> Attr;
    std::vector<PXmlNode> Nodes;
    PXmlNode Parent = nullptr;
    bool Locked = false;
    std::int64_t Tag = 0;
};

// The names and texts of a document read that were changed: names XML does
// not allow (another program's 8-bit names, a hand edit), each read as
// ReadAs, a name XML allows, or left out when ReadAs is empty (an attribute
// whose new name another attribute of its element already has); names of
// bytes that are not UTF-8, read as 8-bit text (ReadAs then is Name when that
// is a name XML allows); and texts that are no XML text (Text set: Name is
// the element or attribute whose text it is), kept with each byte that is not
// UTF-8 read as 8-bit text and each character XML does not allow as U+FFFD.
// Tags and texts the reader repaired (an attribute or end tag left out, an
// element without its end tag, a "<" or a reference read as text, line
// breaks left out, text pieces joined) have Note, which says what was done.
// Listed once each, at most MaxListed; Count counts every one met. Lost says
// why no tree could be read at all (the stored data is then missing); Rest
// says, as its note does, from where a text that is not well-formed was left
// out after its fault (empty when it was read to its end).
struct TXmlForeignName {
    std::string Name;    // as read (bytes that are not UTF-8 taken as ANSI text)
    std::string ReadAs;  // empty: left out
    bool Text = false;   // the text of Name was changed, not the name
    std::string Note;    // a repair, said whole
};
struct TXmlForeignNames {
    static constexpr std::size_t MaxListed = 32;
    std::vector<TXmlForeignName> Names;
    std::int64_t Count = 0;
    std::string Lost;
    std::string Rest;
    bool Empty() const { return Count == 0 && Lost.empty(); }
};

using TXmlIntegerList = std::vector<std::int64_t>;
using TXmlFloatList = std::vector<double>;

// Encoding numbers of byte payloads.
constexpr std::int32_t XmlEncodingHex = 0;
constexpr std::int32_t XmlEncodingBase64 = 1;
