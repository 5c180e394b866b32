// Our tree against libxml2's on generated well-formed documents of every
// structure (support/XmlDocumentForm.h names what the generator leaves out),
// and the writer's trees read back as they were written.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "support/XmlDifference.h"

namespace xmldifferentialtest {
namespace {

using XmlDifference::Difference;

TEST(XmlDifferential, GeneratedDocumentsReadAsLibxml2ReadsThem) {
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        XmlDocumentForm::TLimits limits;
        limits.Depth = 1 + static_cast<int>(seed % 9);
        XmlDocumentForm::TGenerator generator(seed, limits);
        const std::string doc = generator.Document();
        const std::string difference = Difference(doc);
        ASSERT_EQ(difference, "") << "seed " << seed << ": " << doc;
    }
}

// Tags and texts of any length, and nesting past the reader's limit.
TEST(XmlDifferential, LongTagsLongTextsAndDeepNesting) {
    const std::string attr = "<r><e a=\"";
    std::vector<std::string> docs;
    for (std::size_t n : {std::size_t(4078), std::size_t(4079), std::size_t(4096), std::size_t(65536),
                          std::size_t(1) << 20})
        docs.push_back("<r><e a=\"" + std::string(n, 'v') + "\" b='&amp;&#10;'/><f>t</f></r>");
    docs.push_back("<r><p>" + std::string(100000, 'x') + "</p><q/></r>");
    docs.push_back("<r>" + std::string(10 << 20, 't') + "<![CDATA[<&>]]>" + std::string(1000, 'u') + "</r>");
    for (int depth : {256, 257, 1000, MaxXmlDepth, MaxXmlDepth + 1, 10000})
        docs.push_back(XmlDocumentForm::TGenerator::Chain(depth, "a<!--c-->b"));
    for (const std::string& doc : docs) EXPECT_EQ(Difference(doc), "") << doc.substr(0, 80) << " (" << doc.size() << " bytes)";
}

// A document type that declares entities reads as libxml2 reads it, and
// what the library keeps for the declarations goes with the reading (the
// sanitizer build's leak check sees it otherwise).
TEST(XmlDifferential, ADocumentTypeWithEntityDeclarations) {
    for (const std::string doc : {std::string("<!DOCTYPE r [<!ENTITY e \"x\">]><r a='&#x41;&lt;'>t<![CDATA[c]]></r>"),
                                  std::string("<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/passwd\">]><r><s/></r>"),
                                  std::string("<!DOCTYPE r [<!ENTITY e \"x\"><!ENTITY f \"&e;&e;\">]><r/>")})
        EXPECT_EQ(Difference(doc), "") << doc;
    // The same where the text is faulty after the declarations: the library
    // stops there, and what it kept must go all the same.
    for (const std::string doc : {std::string("<!DOCTYPE r [<!ENTITY e \"x\">]><r><a></r>"),
                                  std::string("<!DOCTYPE r [<!ENTITY e \"x\">]><r>t<![CDATAx</r>"),
                                  std::string("<!DOCTYPE r [<!ENTITY e\034\"x\">]><r a='&#x41;'><![CDATAp>\r\n"
                                              "<s>1</s><t>m<u/>x</t></r>")}) {
        TXmlParser parser(doc.data(), doc.size());
        TXmlForeignNames foreign;
        PXmlNode root = nullptr;
        try {
            root = XmlParseDocument(parser, 0, true, &foreign);
        } catch (const EXmlError&) {
        }
        XmlFreeNode(root);
    }
}

int CountElements(PXmlNode node) {
    int n = node ? 1 : 0;
    if (node)
        for (PXmlNode child : node->Nodes) n += CountElements(child);
    return n;
}

// A document cut at every byte, and with content after its root: every
// element whose end came before the cut is kept, and a loss is listed.
TEST(XmlDifferential, ATextCutAnywhereKeepsWhatCameBefore) {
    for (std::uint64_t seed = 1; seed <= 15; ++seed) {
        XmlDocumentForm::TLimits limits;
        limits.TextBytes = 8;
        limits.AttributeBytes = 8;
        XmlDocumentForm::TGenerator generator(seed, limits);
        const std::string doc = generator.Document();
        const std::size_t rootEnd = doc.find('>', std::max(doc.rfind("</"), doc.rfind("/>") + 1)) + 1;
        std::vector<std::pair<std::string, std::size_t>> texts;  // and where the document is cut
        for (std::size_t cut = 0; cut <= doc.size(); ++cut) texts.emplace_back(doc.substr(0, cut), cut);
        for (const char* after : {"<x>lost</x>", "</", "<?", "<!", "text"}) texts.emplace_back(doc + after, doc.size());
        for (const auto& [text, cut] : texts) {
            // the generator writes "</" and "/>" only as the ends of elements
            int ended = 0;
            for (std::size_t at = 0; at + 1 < cut; ++at)
                ended += (doc[at] == '<' && doc[at + 1] == '/') || (doc[at] == '/' && doc[at + 1] == '>');
            TXmlForeignNames foreign;
            TXmlParser parser(text.data(), text.size());
            PXmlNode root = nullptr;
            try {
                root = XmlParseDocument(parser, 0, true, &foreign);
            } catch (const EXmlError&) {
                ASSERT_EQ(ended, 0) << "seed " << seed << " cut " << cut << ": " << text;
                continue;
            }
            EXPECT_GE(CountElements(root), ended) << "seed " << seed << " cut " << cut << ": " << text;
            // what the tree loses is listed: a part of the root, or an element after it
            const bool lost = cut < rootEnd || (text.size() > doc.size() && text.substr(doc.size()) == "<x>lost</x>");
            if (root && lost) EXPECT_FALSE(foreign.Empty()) << "seed " << seed << " cut " << cut << ": " << text;
            XmlFreeNode(root);
        }
    }
}

// A tree the program holds: names XML allows, attributes and texts of any
// characters (the forbidden ones the tree keeps as U+FFFD), long and blank
// ones, elements empty, with text, with children, or both.
PXmlNode RandomTree(std::mt19937_64& random, int depth) {
    static const char* const kNames[] = {"a", "image", "x-y", "\xC3\xA9t\xC3\xA9", "n.1", "_"};
    static const char* const kPieces[] = {"x", " ", "\t", "\r\n", "\n", "\r", "<", ">", "&", "\"", "'", "&amp;",
                                          "]]>", "\xC2\xB5", "\x01", "\xEF\xBF\xBE", "--", "?>", "<!--"};
    auto text = [&](std::size_t most) {
        std::string out;
        const std::size_t length = random() % (most + 1);
        while (out.size() < length) out += kPieces[random() % 19];
        return out;
    };
    const bool wide = random() % 4 == 0;
    PXmlNode node = XmlNewNode(kNames[random() % 6], random() % 3 == 0 ? std::string() : text(wide ? 300 : 20));
    for (std::size_t n = random() % 4; n > 0; --n)
        XmlAddAttr(node, kNames[random() % 6] + std::to_string(n), text(random() % 5 == 0 ? 200 : 10));
    if (depth > 0)
        for (std::size_t n = random() % 4; n > 0; --n) XmlAppendNode(node, RandomTree(random, depth - 1));
    return node;
}

std::string Shape(PXmlNode node) {
    std::string out = "<" + node->Name;
    for (const TXmlAttr& a : node->Attr) out += " " + a.Name + "=[" + XmlGetAttrText(node, a.Name) + "]";
    out += ">[" + XmlGetText(node) + "]";
    for (PXmlNode child : node->Nodes) out += Shape(child);
    return out + "</>";
}

TEST(XmlDifferential, EveryTreeTheWriterWritesReadsBackAsItWas) {
    std::mt19937_64 random(135);
    for (int i = 0; i < 2000; ++i) {
        PXmlNode tree = RandomTree(random, 3);
        const std::string text = XmlWriteToString(tree, i % 2 == 0);
        TXmlForeignNames foreign;
        TXmlParser parser(text.data(), text.size());
        PXmlNode back = XmlParseDocument(parser, i % 3 == 0 ? 16 : 0, true, &foreign);
        ASSERT_NE(back, nullptr) << text;
        EXPECT_EQ(Shape(back), Shape(tree)) << text;
        EXPECT_TRUE(foreign.Empty()) << text;
        XmlFreeNode(back);
        XmlFreeNode(tree);
    }
}

}  // namespace
}  // namespace xmldifferentialtest
