#pragma once
// Stored trees as another program writes them, for the tests and the fuzz
// target of the tree reader: generated trees (support/StoredTextGenerator.h),
// their raw text, and the check that a tree read from it lost nothing valid
// and listed every change.

#include <cstdint>
#include <string>
#include <vector>

#include "core/XmlDefs.h"
#include "core/XmlUtils.h"
#include "support/StoredTextGenerator.h"

namespace StoredText {

struct TTreeNode {
    std::string Name, Text;
    std::vector<TTreeNode> Children;
};

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A name another program can write as its bytes between "<" and ">": the
// bytes no tag can hold in a name are not generated (">" anywhere, a blank
// or "/" at either end, "?" or "/" first, where the tag would be another
// kind, and "=" beside a blank, where the rest would read as attributes).
inline bool WritableName(const std::string& n) {
    if (n.empty() || IsBlank(n.front()) || IsBlank(n.back()) || n.back() == '/') return false;
    if (n.front() == '/' || n.front() == '?' || n.find('>') != std::string::npos) return false;
    if (n.rfind("!--", 0) == 0 || n.rfind("![", 0) == 0 || n.rfind("!DOCTYPE", 0) == 0) return false;
    bool blank = false;
    for (char c : n) blank = blank || IsBlank(c);
    return !(blank && n.find('=') != std::string::npos);
}

// The text as a writer of XML escapes it ("&" and "<"), its bytes otherwise as they are.
inline std::string RawText(const std::string& t) {
    std::string s;
    for (char c : t) s += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    return s;
}

inline std::string RawXml(const TTreeNode& n) {
    std::string s = "<" + n.Name + ">" + RawText(n.Text);
    for (const TTreeNode& c : n.Children) s += RawXml(c);
    return s + "</" + n.Name + ">";
}

inline bool ListedChange(const TXmlForeignNames& changed, const std::string& as, bool text) {
    for (const TXmlForeignName& f : changed.Names)
        if ((text ? f.Name : f.ReadAs) == as && f.Text == text) return true;
    return changed.Names.size() == TXmlForeignNames::MaxListed;  // a full list names no more
}

// The first fault of a tree read from RawXml(g): a valid name or text that
// did not come back exactly, a change that is not listed, a name or text that
// is kept in no safe form, another shape; empty when there is none. The root's
// name is not checked. Counts in `invalid` the names and texts that are not valid.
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
    const std::string text = XmlGetText(n);
    if (IsXmlText(g.Text)) {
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

// The first difference of two trees read (names, texts, shape); empty when none.
inline std::string CompareTrees(PXmlNode a, PXmlNode b) {
    if (!a || !b) return a == b ? std::string() : "a tree is missing";
    if (a->Name != b->Name) return "the name " + a->Name + " became " + b->Name;
    if (XmlGetText(a) != XmlGetText(b)) return "the text of " + a->Name + " changed";
    if (a->Nodes.size() != b->Nodes.size()) return "the children of " + a->Name + " changed";
    for (std::size_t i = 0; i < a->Nodes.size(); ++i) {
        std::string d = CompareTrees(a->Nodes[i], b->Nodes[i]);
        if (!d.empty()) return d;
    }
    return {};
}

}  // namespace StoredText
