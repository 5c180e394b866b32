#pragma once
// The first difference between the tree our reader reads from a text and the
// tree libxml2 reads from it ("" for none, "libxml2 refuses" when it is no
// XML). Our tree holds one text per element: libxml2's text and CDATA nodes
// are compared joined, a blank piece before the first child or after a child
// taken as the text form's layout. Below MaxXmlDepth our reader leaves the
// elements out and lists them once; the texts around them are one.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "support/XmlDocumentForm.h"

namespace XmlDifference {

inline bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

inline std::string Content(xmlNodePtr node) {
    xmlChar* c = xmlNodeGetContent(node);
    std::string out = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return out;
}

// The text our tree gives an element of libxml2's; `flat`: its children are
// left out, so all its pieces are one.
inline std::string ExpectedText(xmlNodePtr element, bool flat) {
    std::string text, piece;
    bool child = false;
    auto take = [&] {
        if (!(Blank(piece) && (child || (!flat && element->children && xmlFirstElementChild(element))))) text += piece;
        piece.clear();
    };
    for (xmlNodePtr n = element->children; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) piece += Content(n);
        if (n->type == XML_ELEMENT_NODE && !flat) {
            take();
            child = true;
        }
    }
    take();
    return text;
}

// One element and its attributes and text; its children go on `next`
// (iterative: the documents nest 10,000 deep).
inline std::string CompareOne(PXmlNode ours, xmlNodePtr theirs, int level, int& skipped,
                              std::vector<std::tuple<PXmlNode, xmlNodePtr, int>>& next) {
    const std::string where = "<" + std::string(reinterpret_cast<const char*>(theirs->name)) + "> at level " +
                              std::to_string(level);
    if (ours->Name != reinterpret_cast<const char*>(theirs->name)) return "name " + ours->Name + " for " + where;
    std::size_t i = 0;
    for (xmlAttrPtr a = theirs->properties; a; a = a->next, ++i) {
        if (i >= ours->Attr.size()) return "attributes missing in " + where;
        if (ours->Attr[i].Name != reinterpret_cast<const char*>(a->name)) return "attribute name in " + where;
        const std::string value = Content(reinterpret_cast<xmlNodePtr>(a));
        if (XmlUnescape(ours->Attr[i].Value) != value) return "attribute " + ours->Attr[i].Name + " of " + where;
    }
    if (i != ours->Attr.size()) return "attributes added in " + where;
    const bool flat = level >= MaxXmlDepth;
    if (XmlGetText(ours) != ExpectedText(theirs, flat))
        return "text of " + where + ": [" + XmlGetText(ours).substr(0, 60) + "] for [" +
               ExpectedText(theirs, flat).substr(0, 60) + "]";
    std::size_t k = 0;
    for (xmlNodePtr c = xmlFirstElementChild(theirs); c; c = xmlNextElementSibling(c)) {
        if (flat) {
            ++skipped;
            continue;
        }
        if (k >= ours->Nodes.size()) return "children missing in " + where;
        next.emplace_back(ours->Nodes[k++], c, level + 1);
    }
    if (k != ours->Nodes.size()) return "children added in " + where;
    return {};
}

inline std::string Compare(PXmlNode ours, xmlNodePtr theirs, int& skipped) {
    std::vector<std::tuple<PXmlNode, xmlNodePtr, int>> next{{ours, theirs, 1}};
    while (!next.empty()) {
        const auto [o, t, level] = next.back();
        next.pop_back();
        std::string d = CompareOne(o, t, level, skipped, next);
        if (!d.empty()) return d;
    }
    return {};
}

inline std::string Difference(const std::string& doc) {
    xmlDocPtr theirs = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr,
                                     XML_PARSE_HUGE | XML_PARSE_NONET);
    if (!theirs) return "libxml2 refuses";
    TXmlForeignNames foreign;
    TXmlParser parser(doc.data(), doc.size());
    PXmlNode ours = XmlParseDocument(parser, 0, false, &foreign);
    int skipped = 0;
    std::string d = ours ? Compare(ours, xmlDocGetRootElement(theirs), skipped) : "no tree";
    // nothing listed but the texts joined (the tree holds one text per
    // element) and what the limit leaves out, that once
    int listed = 0;
    std::string first;
    for (const TXmlForeignName& f : foreign.Names)
        if (f.Note.find("written in pieces between its elements") == std::string::npos && listed++ == 0)
            first = f.Note + f.Name;
    if (d.empty() && listed != (skipped > 0 ? 1 : 0)) d = "listed " + std::to_string(listed) + ": " + first;
    XmlFreeNode(ours);
    xmlFreeDoc(theirs);
    return d;
}

}  // namespace XmlDifference
