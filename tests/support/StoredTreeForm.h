#pragma once
// Stored trees as another program writes them, for the tests and the fuzz
// target of the tree reader: generated trees (support/StoredTextGenerator.h)
// with names, attribute names and values and texts of any bytes, in the
// structures XML does not allow (names beginning with a blank, "/", ">", "?"
// or "!--", names ending in "/", blanks and ">" in names, a raw "<" in a
// text, values without quotes), references valid and not, their raw text,
// and the check that a tree read from it lost nothing valid and listed
// every change.
//
// What the generator leaves out, and why (bytes that read two ways, where no
// reader can know what the writer meant):
// - a name ending in a blank or all blank: "<a >" is the element a; a name
//   holding "</": "<M></M>b>" holds the end tag of an element "M";
// - a name that is another name of the tree up to a blank, ">" or "/" ("w"
//   beside "w x='1'", "w>x" or "w/"), two names alike up to a ">" in both
//   ("w>x" beside "w>y" or "w\\r>y"), a name up to a blank that is another up
//   to a ">" ("w time" beside "w>b"), or "/" and another name or a part of it ("/w"
//   beside "w>x"), or "/" and another name up to a ">" ("/w>x" or "/w\\r\\n>x"
//   beside "w", whose start tag holds the end tag "</w>"; "/" alone beside
//   ">" or ">x", whose start tag "</>" and a text " >" or "x>" read as that
//   end tag; "/" and a name up to a ">" that another name begins after a ">",
//   "/w>x" beside "a><w", whose start tag "</w>x>" ends the element "w" that
//   "</a><w>" may begin): a tag's bytes then read either way, and the nearer
//   end tag decides;
// - a name that holds ">" and, blanks apart, an empty element's tag ("a><b/"
//   or "a><b/>c"), or a comment, an instruction or CDATA that ends within
//   its tags ("a><?x?", "a><!--x--"): its start tag and end tag, "<a><b/>"
//   and "</a><b/>", are well-formed XML of other elements, an "a" holding an
//   empty "b" and another "b" after it, and where the rest of the document
//   is well-formed too that reading is taken;
// - in attribute names blanks, "=", ">" and "/", which end the name or the
//   tag; the quote of a value inside it (written as a reference); a raw "</"
//   in a value, which reads as the end tag of an element named like what
//   follows it (written "&lt;/");
// - a raw "<" in a text before anything but a blank ("<b" may begin a tag),
//   and a raw "&" before anything but a blank (it may begin a reference); a
//   tree has either raw "< " in texts or names beginning with a blank, never
//   both ("< w" reads as the start tag of an element " w" when its end tag
//   follows);
// - a blank text of an element with children, which is the text form's
//   layout, and text after an element's children (the writer writes none).
// - a tree whose raw form is well-formed XML of another tree, such as an
//   element "!--" whose start and end tags, "<!-->t</!-->", are one comment:
//   well-formed text is read as XML reads it (the fuzz target only reads
//   and writes it again; the tests' tables make none).

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/XmlDefs.h"
#include "core/XmlUtils.h"
#include "support/StoredTextGenerator.h"

namespace StoredText {

struct TTreeAttr {
    std::string Name, Value;  // Value as it must read
    std::string Raw;          // as the file holds it
    bool Listed = false;      // reading Raw lists a change
    bool Unquoted = false;    // written without quotes
};

struct TTreeNode {
    std::string Name, Text;  // Text as it must read
    std::string Raw;         // the text as the file holds it
    bool TextListed = false; // reading Raw lists a change
    std::vector<TTreeAttr> Attr;
    std::vector<TTreeNode> Children;
};

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A name a tag can hold as its bytes: not empty, no blank at its end, no "</"
// (which would begin an end tag inside it).
inline bool WritableName(const std::string& n) {
    return !n.empty() && !IsBlank(n.back()) && n.find("</") == std::string::npos;
}

// Whether a name's tags read as well-formed tags of other elements, or as
// such a tag and a comment, an instruction or CDATA (see the top).
inline bool TagsOfOtherElements(const std::string& n) {
    // the name and the ">" its tags end with
    const std::string tag = n + ">";
    for (std::size_t k = n.find('>'); k != std::string::npos; k = n.find('>', k + 1)) {
        std::size_t j = k + 1;
        while (j < n.size() && IsBlank(n[j])) ++j;
        if (j >= n.size() || n[j] != '<') continue;
        // markup that ends within the tag
        for (const auto& [open, close] : {std::pair<const char*, const char*>{"<?", "?>"}, {"<!--", "-->"},
                                          {"<![CDATA[", "]]>"}})
            if (tag.compare(j, std::strlen(open), open) == 0 && tag.find(close, j + std::strlen(open)) != std::string::npos)
                return true;
        // an empty element's: its tag's end, its first ">" or the end of the name, after a "/"
        const std::size_t gt = n.find('>', j);
        if ((gt == std::string::npos ? n.back() : n[gt - 1]) == '/') return true;
    }
    return false;
}

// Whether a tag of one name reads as the other's (see the top).
inline bool NamesClash(const std::string& a, const std::string& b) {
    auto prefix = [](const std::string& s, const std::string& p) {
        return s.size() > p.size() && s.compare(0, p.size(), p) == 0 &&
               (IsBlank(s[p.size()]) || s[p.size()] == '>' || s[p.size()] == '/');
    };
    // two names alike up to a ">" in both: the end tag of one reads as the
    // end tag of that part
    // (an end tag's name may have blanks after it: "w\r>y" is alike too);
    // or up to a ">" in one and a blank in the other: the start tag of that
    // ("<w time>") reads as the element of the part ("w") with attributes,
    // whose end tag is the other's ("</w>b>")
    auto alike = [](const std::string& x, const std::string& y) {
        for (std::size_t k = x.find('>'); k != std::string::npos; k = x.find('>', k + 1)) {
            std::size_t j = k;
            while (j > 0 && IsBlank(x[j - 1])) --j;
            if (j > y.size() || x.compare(0, j, y, 0, j) != 0) continue;
            if (j == y.size() || IsBlank(y[j]) || y[j] == '>') return true;
        }
        return false;
    };
    if (alike(a, b) || alike(b, a)) return true;
    // "/" and another name, or a part of it, or another name up to a ">"
    // ("/w>x" or "/w\r\n>x" beside "w"): its start tag reads as that end tag;
    // "/" alone beside a name beginning with ">": "</>" and a text " >" read
    // as the end tag "</> >"
    auto slash = [&](const std::string& s, const std::string& p) {
        return !s.empty() && s[0] == '/' &&
               (p == s.substr(1) || prefix(p, s.substr(1)) || alike(s.substr(1), p));
    };
    // "/" and a name up to a ">" that the other begins after a ">" ("/w>x"
    // beside "a><w"): the other's end tag "</a><w>" reads as "</a>" and the
    // start tag of an element "w" that the first one's start tag ends
    auto slashChild = [&](const std::string& s, const std::string& p) {
        if (s.empty() || s[0] != '/') return false;
        std::string key = s.substr(1, s.find('>') == std::string::npos ? std::string::npos : s.find('>') - 1);
        while (!key.empty() && IsBlank(key.back())) key.pop_back();
        if (key.empty()) return false;
        for (std::size_t k = p.find('>'); k != std::string::npos; k = p.find('>', k + 1)) {
            std::size_t j = k + 1;
            while (j < p.size() && IsBlank(p[j])) ++j;
            if (j >= p.size() || p[j] != '<' || p.compare(j + 1, key.size(), key) != 0) continue;
            const std::size_t e = j + 1 + key.size();
            if (e == p.size() || IsBlank(p[e]) || p[e] == '>' || p[e] == '/') return true;
        }
        return false;
    };
    return prefix(a, b) || prefix(b, a) || slash(a, b) || slash(b, a) || slashChild(a, b) || slashChild(b, a);
}

// An attribute name a tag can hold.
inline bool WritableAttrName(const std::string& n) {
    if (n.empty()) return false;
    for (char c : n)
        if (IsBlank(c) || c == '=' || c == '>' || c == '/') return false;
    return true;
}

inline void AppendCodePoint(std::string& s, std::uint32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// A text of the given bytes as another program writes it: "&", "<" and the
// quote escaped or (where a reader can tell) raw, some characters as
// references, references that name no character and line breaks raw. `quote`
// is the quote of an attribute value, 0 for an element's text.
template <class TSource>
void MakeText(TSource& src, const std::string& bytes, char quote, std::string& raw, std::string& text, bool& listed,
              bool rawLessThan = true) {
    static const char* const kInvalid[] = {"&#0;", "&#xFFFE;", "&#xD800;", "&#x110000;", "&#1;", "&bogus;", "&#xFFFF;"};
    raw.clear();
    text.clear();
    listed = false;
    bool rawBreak = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool blankNext = i + 1 < bytes.size() && bytes[i + 1] == ' ';
        switch (src.Below(12)) {
        case 0: {  // a character as a reference
            const std::uint32_t cps[] = {static_cast<unsigned char>(c) < 0x80 ? static_cast<unsigned char>(c) : 0xB5u,
                                         0xB5, 0x10000 + src.Below(0x1000), 0x9, 0xA, 0xD};
            const std::uint32_t cp = cps[src.Below(6)];
            if (cp == 0 || (cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD)) break;
            static const char* hex = "0123456789ABCDEF";
            std::string h;
            for (std::uint32_t v = cp; v; v >>= 4) h.insert(h.begin(), hex[v & 15]);
            raw += src.Below(2) ? "&#" + std::to_string(cp) + ";" : "&#x" + h + ";";
            AppendCodePoint(text, cp);
            break;
        }
        case 1: {  // a reference that names no character: kept as written
            const std::string r = kInvalid[src.Below(7)];
            raw += r;
            text += r;
            listed = true;
            break;
        }
        default: break;
        }
        if (c == '&') {
            if (blankNext && src.Below(2)) raw += '&';
            else raw += src.Below(2) ? "&amp;" : "&#38;";
        } else if (c == '<') {
            if (quote != 0 && !(i + 1 < bytes.size() && bytes[i + 1] == '/')) {
                raw += '<';
            } else if (rawLessThan && blankNext && src.Below(2)) {
                raw += "< ";  // "x < 5": a "<" that begins no tag, with its blank
                text += "< ";
                listed = true;
                ++i;
                continue;
            } else {
                raw += "&lt;";
            }
        } else if (quote != 0 && c == quote) {
            raw += quote == '"' ? "&quot;" : "&apos;";
        } else if ((c == '\r' || c == '\n') && quote == 0) {
            if (src.Below(2)) {
                raw += c;  // another program's line break: left out
                rawBreak = true;
                continue;
            }
            raw += c == '\r' ? "&#13;" : "&#10;";
        } else {
            raw += c;
        }
        text += c;
    }
    if (quote == 0 && src.Below(8) == 0) {  // a reference cut off at the text's end
        raw += "&#18";
        text += "&#18";
        listed = true;
    }
    if (rawBreak && !raw.empty() && raw.front() != '\r' && raw.front() != '\n') {
        bool blank = true;
        for (char c : raw) blank = blank && IsBlank(c);
        listed = listed || !blank;
    }
}

// The element's start tag, text, children and end tag as another program writes them.
inline std::string RawXml(const TTreeNode& n) {
    std::string s = "<" + n.Name;
    for (const TTreeAttr& a : n.Attr) {
        const char q = a.Raw.find('"') == std::string::npos ? '"' : '\'';
        s += a.Unquoted ? " " + a.Name + "=" + a.Raw : " " + a.Name + "=" + q + a.Raw + q;
    }
    s += ">" + n.Raw;
    for (const TTreeNode& c : n.Children) s += RawXml(c);
    return s + "</" + n.Name + ">";
}

// Whether the list names a change of the element `as` (its name, its text or
// a repair in it), or of the name `as`.
inline bool ListedChange(const TXmlForeignNames& changed, const std::string& as, bool text) {
    for (const TXmlForeignName& f : changed.Names) {
        if ((text ? f.Name : f.ReadAs) == as && f.Text == text && f.Note.empty()) return true;
        if (!f.Note.empty() && f.Note.find("'" + as + "'") != std::string::npos) return true;
    }
    return changed.Names.size() == TXmlForeignNames::MaxListed;  // a full list names no more
}

// The first fault of a tree read from RawXml(g): a valid name, attribute or
// text that did not come back exactly, a change that is not listed, a name
// or text that is kept in no safe form, another shape; empty when there is
// none. The root's name is not checked. Counts in `invalid` the names,
// attributes and texts that must be listed.
inline std::string CheckReadTree(const TTreeNode& g, PXmlNode n, const TXmlForeignNames& changed,
                                 std::int64_t& invalid, bool root = true) {
    if (!n) return "no element for " + g.Name;
    if (!root) {
        if (IsXmlName(g.Name)) {
            if (n->Name != g.Name) return "the name " + g.Name + " read as " + n->Name;
        } else {
            ++invalid;
            if (!IsXmlName(n->Name)) return "the name " + n->Name + " is no XML name";
            if (!ListedChange(changed, n->Name, false)) return "the name " + n->Name + " is not listed";
        }
    }
    for (const TTreeAttr& a : g.Attr) {
        const bool exact = IsXmlName(a.Name) && IsXmlText(a.Value) && !a.Listed;
        const std::int32_t i = XmlIndexOfAttr(n, a.Name);
        if (exact) {
            if (i < 0) return "the attribute " + a.Name + " of " + n->Name + " is missing";
            if (XmlGetAttrByIndex(n, i) != a.Value) return "the attribute " + a.Name + " of " + n->Name + " changed";
        } else {
            // listed under its name as read, which may be its bytes taken as
            // 8-bit text: the count of changes holds it
            ++invalid;
            if (changed.Empty()) return "the attribute " + a.Name + " of " + n->Name + " is not listed";
        }
    }
    const std::string text = XmlGetText(n);
    if (IsXmlText(g.Text) && !g.TextListed) {
        if (text != g.Text) return "the text of " + n->Name + " read as " + text;
    } else {
        ++invalid;
        if (!IsXmlText(text)) return "the text of " + n->Name + " is no XML text";
        if (!ListedChange(changed, n->Name, true)) return "the text of " + n->Name + " is not listed";
    }
    if (n->Nodes.size() != g.Children.size()) return "another number of children under " + n->Name;
    for (std::size_t i = 0; i < g.Children.size(); ++i) {
        std::string fault = CheckReadTree(g.Children[i], n->Nodes[i], changed, invalid, false);
        if (!fault.empty()) return fault;
    }
    return {};
}

// The first difference of two trees read (names, attributes, texts, shape); empty when none.
inline std::string CompareTrees(PXmlNode a, PXmlNode b) {
    if (!a || !b) return a == b ? std::string() : "a tree is missing";
    if (a->Name != b->Name) return "the name " + a->Name + " became " + b->Name;
    if (XmlGetText(a) != XmlGetText(b)) return "the text of " + a->Name + " changed";
    if (a->Attr.size() != b->Attr.size()) return "the attributes of " + a->Name + " changed";
    for (std::size_t i = 0; i < a->Attr.size(); ++i)
        if (a->Attr[i].Name != b->Attr[i].Name || XmlGetAttrByIndex(a, std::int32_t(i)) != XmlGetAttrByIndex(b, std::int32_t(i)))
            return "the attribute " + a->Attr[i].Name + " of " + a->Name + " changed";
    if (a->Nodes.size() != b->Nodes.size()) return "the children of " + a->Name + " changed";
    for (std::size_t i = 0; i < a->Nodes.size(); ++i) {
        std::string d = CompareTrees(a->Nodes[i], b->Nodes[i]);
        if (!d.empty()) return d;
    }
    return {};
}

// A generated tree under "database": names, attributes and texts from the
// source (Below(n), Bytes(max): up to max bytes of any value), at most
// `nodes` elements, `depth` levels.
template <class TSource>
class TTreeMaker {
public:
    explicit TTreeMaker(TSource& src) : FSrc(src) {}

    TTreeNode Tree(int nodes, int depth) {
        TTreeNode root;
        root.Name = "database";
        FNames.clear();
        FNames.push_back(root.Name);
        FRawLessThan = FSrc.Below(2) == 0;
        FLeft = nodes;
        while (FLeft > 0 && FSrc.More()) root.Children.push_back(Node(depth));
        return root;
    }

private:
    std::string Name() {
        for (int tries = 0;; ++tries) {
            std::string n = FSrc.Bytes(8);
            // the structures, now and then in front or behind
            static const char* const kFront[] = {" ", "/", ">", "?", "!--", "![CDATA[", "?xml ", "!DOCTYPE "};
            switch (FSrc.Below(6)) {
            case 0: n = kFront[FSrc.Below(8)] + n; break;
            case 1: n += "/"; break;
            case 2: n += FSrc.Below(2) ? " time" : ">b"; break;
            default: break;
            }
            if (tries > 50) n = "n" + std::to_string(tries);
            if (!WritableName(n) || TagsOfOtherElements(n) || (FRawLessThan && IsBlank(n.front()))) continue;
            bool clash = false;
            for (const std::string& other : FNames) clash = clash || NamesClash(n, other);
            if (clash) continue;
            FNames.push_back(n);
            return n;
        }
    }

    TTreeNode Node(int depth) {
        --FLeft;
        TTreeNode n;
        n.Name = Name();
        const std::uint32_t attrs = FSrc.Below(4) == 0 ? 1 + FSrc.Below(3) : 0;
        for (std::uint32_t i = 0; i < attrs; ++i) {
            TTreeAttr a;
            a.Name = FSrc.Bytes(6);
            if (!WritableAttrName(a.Name)) continue;
            bool twice = false;
            for (const TTreeAttr& b : n.Attr) twice = twice || b.Name == a.Name;
            if (twice) continue;
            const std::string value = FSrc.Bytes(10);
            if (FSrc.Below(6) == 0 && value.find_first_of(" \t\r\n\"'>/") == std::string::npos && !value.empty() &&
                value.find('&') == std::string::npos) {
                a.Raw = value;  // a value without quotes
                a.Value = value;
                a.Listed = true;
                a.Unquoted = true;
            } else {
                MakeText(FSrc, value, value.find('"') == std::string::npos ? '"' : '\'', a.Raw, a.Value, a.Listed);
            }
            n.Attr.push_back(std::move(a));
        }
        const std::uint32_t children = depth > 0 && FLeft > 0 ? FSrc.Below(3) : 0;
        std::string bytes = FSrc.Below(10) == 0 ? std::string() : FSrc.Bytes(FSrc.Below(5) == 0 ? 60 : 10);
        // blank text before the children is the layout of the text form
        if (children > 0) bytes = "t" + bytes;
        MakeText(FSrc, bytes, 0, n.Raw, n.Text, n.TextListed, FRawLessThan);
        for (std::uint32_t i = 0; i < children && FLeft > 0; ++i) n.Children.push_back(Node(depth - 1));
        return n;
    }

    TSource& FSrc;
    std::vector<std::string> FNames;
    int FLeft = 0;
    bool FRawLessThan = false;  // texts may hold "< ", and no name begins with a blank
};

}  // namespace StoredText
