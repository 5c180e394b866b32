// XML text that other readers accept, and whatever the writer writes the
// reader reads back. Documents are checked with xmllint and python3's parser.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/ScaleDefs.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "platform/text/Ansi.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

namespace {

struct Tree {
    explicit Tree(PXmlNode n = nullptr) : Root(n) {}
    ~Tree() { XmlFreeNode(Root); }
    operator PXmlNode() const { return Root; }
    PXmlNode Root;
};

PXmlNode Parse(const std::string& text) {
    TXmlParser parser(text.data(), text.size());
    PXmlNode root = XmlParseDocument(parser, 0, true);
    if (root) XmlLoadNodeValues(root);
    return root;
}

// The output of a command, "(failed) " before it when the command failed.
std::string Run(const std::string& command) {
    const TToolRun run = RunTool(command);
    return run.Status == 0 ? run.Output : "(failed) " + run.Output;
}

// What python3's xml.etree reads from the document: for the root and each
// element below it, in document order, one line with the hex of its UTF-8
// text and of its attribute values (in order); "(failed)" when it refuses it.
// xmllint must accept the document as well.
std::string IndependentRead(const std::string& document) {
    TTempFolder dir;
    dir.Write("doc.xml", document);
    const std::string file = dir.File("doc.xml");
    std::string lint = Run("xmllint --noout " + ShellWord(file));
    if (!lint.empty()) return "(xmllint) " + lint;
    return Run("python3 -c \"import sys, xml.etree.ElementTree as E\n"
               "for e in E.parse(sys.argv[1]).getroot().iter():\n"
               "    print(' '.join([(e.text or '').strip(chr(10)).encode().hex()] + [v.encode().hex() for v in e.attrib.values()]))\" " +
               ShellWord(file));
}

std::string Hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(XmlConformance, CharactersXmlForbidsAreReplacedAndBreaksInAttributesSurvive) {
    const std::string controls = std::string("a\x01" "b\x08" "c\x0B" "d\x0C" "e\x1F" "f\x7F", 12);
    const std::string nonCharacters = "x\xEF\xBF\xBEy\xEF\xBF\xBFz";  // U+FFFE, U+FFFF
    const std::string breaks = "tab\there\nline\r\nend";
    const std::string cleanControls = "a" + kReplacement + "b" + kReplacement + "c" + kReplacement + "d" +
                                      kReplacement + "e" + kReplacement + "f\x7F";
    const std::string cleanNon = "x" + kReplacement + "y" + kReplacement + "z";

    Tree root(XmlNewNode("root", controls));
    XmlAddAttr(root, "breaks", breaks);
    XmlAddAttr(root, "controls", controls);
    PXmlNode child = XmlAddNode(root, "child", nonCharacters);
    XmlAddAttr(child, "non", nonCharacters);
    const std::string doc = XmlWriteToString(root, true);

    // other readers: the text as cleaned, the attribute's breaks as they were
    // (a one-line element keeps its text's own breaks; ours are stripped on reading)
    EXPECT_EQ(IndependentRead(doc), Hex(cleanControls) + " " + Hex(breaks) + " " + Hex(cleanControls) + "\n" +
                                        Hex(cleanNon) + " " + Hex(cleanNon) + "\n");
    // and ours
    Tree back(Parse(doc));
    EXPECT_EQ(XmlGetText(back), cleanControls);
    EXPECT_EQ(XmlGetAttrText(back, "breaks"), breaks);
    EXPECT_EQ(XmlGetAttrText(back, "controls"), cleanControls);
    EXPECT_EQ(XmlGetText(XmlFindNode(back, "child")), cleanNon);
    EXPECT_EQ(XmlGetAttrText(XmlFindNode(back, "child"), "non"), cleanNon);
    EXPECT_EQ(XmlWriteToString(back, true), doc);

    // a text that merely looks like a character reference stays text
    Tree literal(XmlNewNode("l"));
    XmlAddAttr(literal, "a", "&#10;");
    Tree literalBack(Parse(XmlWriteToString(literal, false)));
    EXPECT_EQ(XmlGetAttrText(literalBack, "a"), "&#10;");
}

TEST(XmlConformance, TextThatIsNotUtf8IsConvertedAndSpoilsNothingElse) {
    const std::string ansi = "\xB5m \xE4";        // "µm ä" in the ANSI code page
    const std::string utf8 = "\xC2\xB5m \xC3\xA4";  // the same in UTF-8
    const std::string other = "\xE2\x82\xAC 5";     // "€ 5", valid UTF-8 elsewhere in the tree

    Tree root(XmlNewNode("root", ansi));
    XmlAddNode(root, "other", other);
    PXmlNode set = XmlAddNode(root, "set");
    XmlSetText(set, ansi);
    XmlAddAttr(set, "a", ansi);
    XmlAddAttr(set, "b", "x");
    XmlSetAttrText(set, 1, ansi);
    PXmlNode named = XmlAddNode(root, "n\xE4me");  // a name of ANSI bytes as well
    EXPECT_TRUE(IsValidUtf8(named->Name));
    const std::string doc = XmlWriteToString(root, true);
    ASSERT_TRUE(IsValidUtf8(doc));
    EXPECT_EQ(IndependentRead(doc).substr(0, Hex(utf8).size() + 1), Hex(utf8) + "\n");

    Tree back(Parse(doc));
    EXPECT_EQ(XmlGetText(back), utf8);
    EXPECT_EQ(XmlGetText(XmlFindNode(back, "other")), other);
    EXPECT_EQ(XmlGetText(XmlFindNode(back, "set")), utf8);
    EXPECT_EQ(XmlGetAttrText(XmlFindNode(back, "set"), "a"), utf8);
    EXPECT_EQ(XmlGetAttrText(XmlFindNode(back, "set"), "b"), utf8);
}

TEST(XmlConformance, EveryFloatTheWriterWritesIsRead) {
    const double cases[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            std::nextafter(std::numeric_limits<double>::max(), 0.0),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(),
                            1e308,
                            0.1,
                            -0.0};
    for (double v : cases) {
        Tree n(XmlNewNode("f"));
        XmlSetFloat(n, v);
        Tree back(Parse(XmlWriteToString(n, true)));
        double r = 0;
        ASSERT_NO_THROW(r = XmlGetFloat(back)) << n.Root->Value;
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(r)) << n.Root->Value;
        } else if (std::isinf(v) || std::fabs(v) > 1e307) {
            EXPECT_EQ(r, v) << n.Root->Value;  // the largest values read back exactly
        } else {
            EXPECT_NEAR(r, v, std::fabs(v) * 1e-14) << n.Root->Value;
        }
        EXPECT_TRUE(XmlTextToFloat(n.Root->Value, r)) << n.Root->Value;
    }

    // a scale bar with such a length leaves its document readable
    TScaleInfo s = TScaleInfo::Create(1, 2, std::numeric_limits<double>::infinity(), "um", "");
    Tree bar(ScaleInfoToXml(s));
    Tree barBack(Parse(XmlWriteToString(bar, true)));
    TScaleInfo r;
    ASSERT_NO_THROW(r = XmlToScaleInfo(barBack));
    EXPECT_EQ(r.FBarUnits, s.FBarUnits);
}

TEST(XmlConformance, TheWriterKeepsTheReadersNestingLimit) {
    auto chain = [](int depth) {
        PXmlNode root = XmlNewNode("d");
        PXmlNode n = root;
        for (int i = 1; i < depth; ++i) n = XmlAddNode(n, "d");
        return root;
    };
    Tree deepest(chain(MaxXmlDepth));
    Tree back(Parse(XmlWriteToString(deepest, true)));
    EXPECT_NE(back.Root, nullptr);

    Tree tooDeep(chain(MaxXmlDepth + 1));
    EXPECT_THROW(XmlWriteToString(tooDeep, true), EXmlError);
    EXPECT_EQ(XmlWriteToBuffer(tooDeep, true), nullptr);
}

TEST(XmlConformance, TheWriterRefusesNamesNoReaderTakes) {
    // beyond ASCII: U+00A0, U+00D7, U+2028, "µ" (first and later), U+00B7 and a
    // combining accent first, U+FFFE; the names are UTF-8 as the writer holds them
    for (const char* bad : {"a b", "1x", "", "-a", ".a", "a<b", "a&b", "a\"b", "a=b", "a/b", "\xC2\xA0",
                            "a\xC2\xA0", "\xC3\x97", "a\xC3\x97" "b", "\xE2\x80\xA8", "a\xE2\x80\xA8",
                            "\xC2\xB5" "m", "m\xC2\xB5", "\xC2\xB7" "a", "\xCC\x81" "a", "a\xEF\xBF\xBE"}) {
        SCOPED_TRACE(bad);
        Tree element(XmlNewNode("d"));
        XmlAddNode(element, bad, "x");
        try {
            XmlWriteToString(element, true);
            ADD_FAILURE() << "written";
        } catch (const EXmlError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid XML name and cannot be written");
        }
        Tree attribute(XmlNewNode("d"));
        XmlAddAttr(attribute, bad, "x");
        EXPECT_THROW(XmlWriteToString(attribute, true), EXmlError);
        EXPECT_EQ(XmlWriteToBuffer(attribute, true), nullptr);
    }
    // every name XML allows is written and read back: "été", Greek mu, a CJK
    // ideograph, a middle dot and a combining accent after the first
    // character, a character beyond the basic plane
    for (const char* good : {"a", "_a", ":a", "a1.b-c", "A:b", "_3F1A", "\xC3\xA9t\xC3\xA9", "m\xCE\xBC",
                             "\xE6\x97\xA5", "a\xC2\xB7", "a\xCC\x81", "\xF0\x90\x80\x80" "x"}) {
        SCOPED_TRACE(good);
        Tree t(XmlNewNode(good));
        XmlAddAttr(t, good, "v");
        const std::string text = XmlWriteToString(t, true);
        Tree back(Parse(text));
        ASSERT_NE(back.Root, nullptr);
        EXPECT_EQ(back.Root->Name, good);
        // other readers take those beyond ASCII (a colon would need a
        // namespace; python's reader stops at the basic plane)
        const std::string name = good;
        if (name.find(':') == std::string::npos && static_cast<unsigned char>(name.back()) >= 0x80) {
            EXPECT_EQ(IndependentRead(text), Hex("") + " " + Hex("v") + "\n");
        }
    }
}

}  // namespace
