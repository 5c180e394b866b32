#include "core/XmlUtils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/AppSettings.h"
#include "core/MemoryUtils.h"
#include "core/Streams.h"
#include "core/TextEncoding.h"
#include "core/XmlParser.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace xmlutilstest {
namespace {

// Frees a tree at the end of a test.
struct Tree {
    explicit Tree(PXmlNode n = nullptr) : Root(n) {}
    ~Tree() { XmlFreeNode(Root); }
    PXmlNode operator->() const { return Root; }
    operator PXmlNode() const { return Root; }
    PXmlNode Root;
};

PXmlNode Parse(std::string_view text, std::int64_t maxContent = 0, bool strip = true) {
    TXmlParser parser(text.data(), text.size());
    PXmlNode root = XmlParseDocument(parser, maxContent, strip);
    if (root) XmlLoadNodeValues(root);  // the parser goes out of scope
    return root;
}

std::string Write(PXmlNode node, bool header = false) { return XmlWriteToString(node, header); }

TEST(XmlWriter, FollowsTheLineRules) {
    Tree a(XmlNewNode("a", "xyz"));
    XmlAddAttr(a, "b", "1");
    EXPECT_EQ(Write(a), "<a b=\"1\">xyz</a>\r\n");  // 16 characters on one line

    XmlSetText(a, std::string(66, 't'));  // one-line length 79
    EXPECT_EQ(Write(a), "<a b=\"1\">" + std::string(66, 't') + "</a>\r\n");
    XmlSetText(a, std::string(67, 't'));  // exactly 80: three lines
    EXPECT_EQ(Write(a), "<a b=\"1\">\r\n" + std::string(67, 't') + "\r\n</a>\r\n");

    XmlSetText(a, std::string(200, 'w'));
    EXPECT_EQ(Write(a), "<a b=\"1\">\r\n" + std::string(80, 'w') + "\r\n" + std::string(80, 'w') + "\r\n" +
                            std::string(40, 'w') + "\r\n</a>\r\n");

    // text before the children; line breaks of the text are references, and
    // the text form's own line breaks are layout
    Tree p(XmlNewNode("p", "one\r\ntwo"));
    XmlAddNode(p, "c", "1");
    XmlAddNode(p, "empty");
    EXPECT_EQ(Write(p), "<p>\r\none&#13;&#10;two\r\n<c>1</c>\r\n<empty></empty>\r\n</p>\r\n");
    Tree back(Parse(Write(p)));
    EXPECT_EQ(XmlGetText(back), "one\r\ntwo");
    Tree lines(XmlNewNode("l", "two\nlines"));
    EXPECT_EQ(XmlGetText(Tree(Parse(Write(lines)))), "two\nlines");
    // a blank text before children is no layout when the program wrote it
    for (const std::string blank : {" ", "\t ", "\n"}) {
        Tree q(XmlNewNode("q", blank));
        XmlAddNode(q, "c", "1");
        Tree read(Parse(Write(q)));
        EXPECT_EQ(XmlGetText(read), blank);
        EXPECT_EQ(XmlGetText(XmlFindNode(read, "c")), "1");
    }
}

TEST(XmlWriter, WritesTheHeaderAndTheFormatComment) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
    Tree t(XmlNewNode("tanwick"));
    Tree o(XmlNewNode("other"));
    EXPECT_EQ(Write(t, true), decl + "<!--Tanwick QXML format-->\r\n<tanwick></tanwick>\r\n");
    EXPECT_EQ(Write(o, true), decl + "<other></other>\r\n");
    EXPECT_EQ(Write(t, false), "<tanwick></tanwick>\r\n");

    std::int64_t length = 0;
    void* block = XmlWriteToBuffer(o, true, &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, static_cast<std::int64_t>(decl.size()) + 17);
    EXPECT_EQ(static_cast<char*>(block)[length], '\0');
    EXPECT_EQ(std::string(static_cast<char*>(block)), decl + "<other></other>\r\n");
    FreeBlock(block);
    EXPECT_EQ(XmlWriteToBuffer(nullptr, true), nullptr);
}

TEST(XmlText, EscapesOnTheWayInAndUnescapesOnTheWayOut) {
    Tree n(XmlNewNode("n"));
    XmlSetText(n, "x < y & z");
    EXPECT_EQ(n->Value, "x &lt; y &amp; z");
    EXPECT_EQ(Write(n), "<n>x &lt; y &amp; z</n>\r\n");
    Tree back(Parse(Write(n)));
    EXPECT_EQ(XmlGetText(back), "x < y & z");
    EXPECT_EQ(XmlEscape(std::string("a'\"b\0c", 6)), "a&apos;&quot;b");
    EXPECT_EQ(XmlUnescape("&AMP;lt; &#65; &Gt; &bogus; &amp;#66; &#0; &#xD800;"), "&lt; A > &bogus; &#66; &#0; &#xD800;");

    // attribute values arrive resolved and are kept escaped
    Tree a(Parse("<a v=\"1 &lt; 2 &amp;&#x41;&#66;\" w='q\"' w='second'/>"));
    EXPECT_EQ(a->Attr[0].Value, "1 &lt; 2 &amp;AB");
    EXPECT_EQ(XmlGetAttrText(a, "v"), "1 < 2 &AB");
    EXPECT_EQ(XmlGetAttrText(a, "w"), "q\"");  // a second attribute of a name is left out: XML has none
    EXPECT_EQ(a->Attr.size(), 2u);
    Tree original(Parse("<c>a &amp; b</c>"));
    Tree c(XmlCloneNode(original));
    EXPECT_EQ(c->Value, "a &amp; b");
}

TEST(XmlText, TypedValuesUseAPointAndReadAComma) {
    Tree n(XmlNewNode("n"));
    SetFormatSettings({',', '.'});  // a decimal-comma locale
    XmlSetFloat(n, 0.5);
    EXPECT_EQ(n->Value, "0.5");
    XmlSetFloat(n, 1e-7);
    EXPECT_EQ(n->Value, "1E-7");
    EXPECT_EQ(XmlGetFloat(n), 1e-7);
    n->Value = "2,25";  // a file from a decimal-comma machine
    EXPECT_EQ(XmlGetFloat(n), 2.25);
    SetFormatSettings({'.', ','});
    EXPECT_EQ(XmlGetFloat(n), 2.25);
    n->Value = "abc";
    EXPECT_THROW(XmlGetFloat(n), EConvertError);
    EXPECT_THROW(XmlGetInteger(n), EConvertError);
    XmlSetInteger(n, -9000000000);
    EXPECT_EQ(XmlGetInt64(n), -9000000000);
    XmlSetIntegerPair(n, 3, -4);
    EXPECT_EQ(n->Value, "3,-4");
    n->Value = "1, 2;3 /4";
    EXPECT_EQ(XmlGetIntegerList(n), (TXmlIntegerList{1, 2, 3, 4}));
    n->Value = "5,x,7";
    EXPECT_EQ(XmlGetIntegerList(n), (TXmlIntegerList{5, 0, 7}));
    n->Value = "1.5 2e3+x";
    EXPECT_EQ(XmlGetFloatList(n), (TXmlFloatList{1.5, 2000, 0}));
    n->Value = "7";
    EXPECT_TRUE(XmlGetBoolean(n));

    XmlSetText(n, "");
    XmlSetPoint(n, {12, -3});
    EXPECT_EQ(Write(n), "<n>\r\n<x>12</x>\r\n<y>-3</y>\r\n</n>\r\n");
    XmlAddNode(n, "x", "bad");  // the last one wins, and bad text reads as 0
    EXPECT_EQ(XmlGetPoint(n), (TPoint{0, -3}));
}

TEST(XmlTree, FindsNodesAndPaths) {
    Tree doc(XmlNewNode("doc"));
    PXmlNode a = XmlAddNode(doc, "a");
    PXmlNode b = XmlAddNode(a, "b");
    XmlAddNode(doc, "Count");
    PXmlNode third = XmlAddNode(doc, "z");
    EXPECT_EQ(XmlFindPath(doc, "a>b"), b);
    EXPECT_EQ(XmlFindPath(doc, "*doc>a>b"), b);
    EXPECT_EQ(XmlFindPath(doc, "*other>a"), nullptr);
    EXPECT_EQ(XmlFindPath(doc, "*doc"), nullptr);
    EXPECT_EQ(XmlFindPath(doc, " ;|"), nullptr);
    EXPECT_EQ(XmlFindPath(doc, "a#c,d"), nullptr);
    PXmlNode d = XmlFindPath(doc, "a#c,d", true);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Parent->Name, "c");
    EXPECT_EQ(XmlFindNode(doc, "", 2), third);  // an empty name matches every child
    EXPECT_EQ(XmlCountNodes(doc, ""), 0);

    EXPECT_EQ(XmlFindNode(doc, "count"), nullptr);
    SetXmlIgnoreCase(true);
    EXPECT_NE(XmlFindNode(doc, "count"), nullptr);
    EXPECT_EQ(XmlCompareNames("Count", "count"), 0);
    SetXmlIgnoreCase(false);
    EXPECT_NE(XmlCompareNames("Count", "count"), 0);
}

TEST(XmlTree, MovesCopiesAndMergesSubtrees) {
    Tree one(Parse("<r><a>1</a><b>2</b></r>"));
    Tree two(Parse("<r><b>old</b><c>3</c></r>"));
    XmlMergeNodes(two, one);  // only "c" is new
    EXPECT_EQ(Write(one), "<r>\r\n<a>1</a>\r\n<b>2</b>\r\n<c>3</c>\r\n</r>\r\n");
    Tree replacement(XmlNewNode("a", "new"));
    XmlReplaceNode(one, replacement.Root);
    replacement.Root = nullptr;
    EXPECT_EQ(XmlGetText(XmlFindNode(one, "a")), "new");
    EXPECT_EQ(one->Nodes.back()->Name, "a");
    XmlMoveNode(XmlFindNode(one, "b"), two);
    EXPECT_EQ(XmlCountNodes(two, "b"), 2);
    XmlCopyNodes(two, one);
    EXPECT_EQ(one->Nodes.size(), 5u);
    XmlDeleteNode(XmlFindNode(one, "c"));
    EXPECT_EQ(XmlCountNodes(one, "c"), 1);
    XmlClearNodes(two);
    EXPECT_TRUE(two->Nodes.empty());
    XmlRemoveAttr(one, "none");
    EXPECT_EQ(XmlAddAttr(nullptr, "a", "b"), -1);
}

TEST(XmlReader, TextAndChildrenSurviveARoundTrip) {
    Tree p(XmlNewNode("p", "the text"));
    XmlAddNode(p, "child", "c");
    PXmlNode mid = XmlAddNode(p, "mid");
    XmlAddNode(mid, "leaf", std::string(100, 'L'));
    const std::string text = Write(p, true);
    Tree back(Parse(text));
    EXPECT_EQ(XmlGetText(back), "the text");
    EXPECT_EQ(XmlGetText(XmlFindPath(back, "mid>leaf")), std::string(100, 'L'));
    EXPECT_EQ(XmlGetText(XmlFindNode(back, "mid")), "");  // children only: no text
    EXPECT_EQ(Write(back, true), text);

    // blank text of its own is kept; text in pieces between children is joined
    Tree blank(Parse("<r><s> </s><m>x<i/>y</m></r>"));
    EXPECT_EQ(XmlGetText(XmlFindNode(blank, "s")), " ");
    EXPECT_EQ(XmlGetText(XmlFindNode(blank, "m")), "xy");

    // well-formed XML reads as written, also where an end tag and the start
    // tag after it ("</a><b>") could be one end tag of another program's name
    for (const std::string nested : {"<a><b><a></a><b>t</b></b></a>", "<a><b><a></a>\r\n<b>t</b></b></a>"}) {
        SCOPED_TRACE(nested);
        Tree back(Parse(nested));
        EXPECT_EQ(Write(back, false), "<a>\r\n<b>\r\n<a></a>\r\n<b>t</b>\r\n</b>\r\n</a>\r\n");
        EXPECT_EQ(Write(Tree(Parse(Write(back, true))), false), Write(back, false));
    }
    // ... or one end tag and the comment, instruction or CDATA after it
    // ("</a><!--x-->"), the same bytes as the start tag and what begins the
    // element ("<a><!--x-->")
    for (const char* markup : {"<!--x-->", "<?pi x?>", "<![CDATA[c]]>"}) {
        const std::string text = std::string("<r><a>") + markup + "t</a>" + markup + "</r>";
        SCOPED_TRACE(text);
        Tree back(Parse(text));
        ASSERT_NE(back.Root, nullptr);
        PXmlNode a = XmlFindNode(back, "a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(XmlCountNodes(back, "a"), 1);
    }
}

TEST(XmlReader, WritesUtf8AndReadsUtf8OrAnsiText) {
    Tree n(XmlNewNode("unit", "\xC2\xB5m"));
    const std::string text = Write(n, true);
    EXPECT_NE(text.find("<unit>\xC2\xB5m</unit>"), std::string::npos);
    Tree utf8(Parse(text));
    EXPECT_EQ(XmlGetText(utf8), "\xC2\xB5m");
    // a file written in the ANSI code page under a UTF-8 declaration
    Tree ansi(Parse("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<unit a=\"\xB5\">\xB5m</unit>"));
    EXPECT_EQ(XmlGetText(ansi), "\xC2\xB5m");
    EXPECT_EQ(XmlGetAttrText(ansi, "a"), "\xC2\xB5");
    // a text with one byte that is not UTF-8: only that byte is taken as ANSI text
    Tree mixed(XmlNewNode("note", "\xC2\xB5m and \xB5"));
    XmlAddAttr(mixed, "a", "\xE2\x82\xAC\x80");
    PXmlNode named = XmlAddNode(mixed, "\xC3\xA9\xE9", "x");
    EXPECT_EQ(XmlGetText(mixed), "\xC2\xB5m and \xC2\xB5");
    EXPECT_EQ(XmlGetAttrText(mixed, "a"), "\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ(named->Name, "\xC3\xA9\xC3\xA9");
    Tree mixedBack(Parse(Write(mixed, true)));
    EXPECT_EQ(XmlGetText(mixedBack), "\xC2\xB5m and \xC2\xB5");

    // lines are cut between characters, never inside one
    Tree wide(XmlNewNode("w"));
    std::string mu;
    for (int i = 0; i < 50; ++i) mu += "\xC2\xB5";
    XmlSetText(wide, "x" + mu);  // 101 bytes: the cut at 80 falls inside a character
    const std::string wrapped = Write(wide);
    EXPECT_TRUE(IsValidUtf8(wrapped));
    EXPECT_EQ(wrapped, "<w>\r\nx" + mu.substr(0, 78) + "\r\n" + mu.substr(78) + "\r\n</w>\r\n");
    Tree wideBack(Parse(wrapped));
    EXPECT_EQ(XmlGetText(wideBack), "x" + mu);
}

TEST(XmlReader, LongTextStaysInTheBufferUpToALimit) {
    const std::string doc = "<d encoding=\"hex\" count=\"3\">\r\n0A1B\r\nFF\r\n</d>";
    TXmlParser parser(doc.data(), doc.size());
    Tree d(XmlParseDocument(parser, 4, true));
    EXPECT_EQ(d->Value, "");  // longer than 4 characters
    EXPECT_EQ(d->nChars, 12);
    EXPECT_EQ(d->Start, doc.data() + 28);
    unsigned char bytes[4] = {};
    EXPECT_TRUE(XmlDecodeData(d, bytes, 4));
    EXPECT_EQ(std::memcmp(bytes, "\x0A\x1B\xFF\x00", 4), 0);
    Tree copy(XmlCloneNode(d));
    XmlLoadNodeValues(copy);
    EXPECT_EQ(copy->Value, "\r\n0A1B\r\nFF\r\n");
    EXPECT_EQ(XmlGetText(d), "\r\n0A1B\r\nFF\r\n");
}

// Each tag is read in a time of its own size: a document of many small
// elements (their end tags close by, text with a "<" that begins no tag,
// empty-element tags, names with a blank) inside one whose end tag is far
// off reads in one pass. Were a tag to weigh every ">" after it, this would
// be a very long test.
TEST(XmlReader, ManySmallElementsReadInOnePass) {
    constexpr int kElements = 30000;
    std::string doc = "<r>";
    doc.reserve(kElements * 24);
    for (int i = 0; i < kElements; ++i) {
        switch (i % 4) {
        case 0: doc += "<e n=\"" + std::to_string(i) + "\">t</e>"; break;
        case 1: doc += "<e>x < 5</e>"; break;
        case 2: doc += "<f a=\"1\"/>"; break;
        default: doc += "<g k>v</g k>"; break;
        }
    }
    doc += "</r>";
    Tree r(Parse(doc));
    ASSERT_TRUE(r.Root);
    ASSERT_EQ(r->Nodes.size(), static_cast<std::size_t>(kElements));
    EXPECT_EQ(XmlGetAttr(r->Nodes[kElements - 4], "n", ""), std::to_string(kElements - 4));
    EXPECT_EQ(XmlGetText(r->Nodes[kElements - 3]), "x < 5");
    EXPECT_EQ(r->Nodes[kElements - 2]->Name, "f");
    EXPECT_EQ(XmlGetText(r->Nodes[kElements - 1]), "v");
}

TEST(XmlReader, HostileTextRaisesAndNeverCrashes) {
    // nothing read before the fault: no tree
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"<a attr=\"x", "ends inside a tag"},
        {"<a b", "ends inside a tag"},
        {"</a><a/>", "the end tag </a> has no start tag"},
    };
    for (const auto& [text, why] : bad) {
        try {
            Tree t(Parse(text));
            ADD_FAILURE() << text;
        } catch (const EXmlError& e) {
            EXPECT_NE(e.Message().find(why), std::string::npos) << e.Message();
            // where it failed, and whether the text was cut short there
            EXPECT_GE(e.Offset, 0);
            EXPECT_LE(e.Offset, std::int64_t(text.size()));
            EXPECT_EQ(e.EndsEarly, e.Message().find("ends inside") != std::string::npos) << e.Message();
        }
        TBufferStream s;
        s.WriteText(std::string_view(text));
        s.SetPosition(0);
        EXPECT_EQ(XmlReadFromStream(s, static_cast<std::int64_t>(text.size())), nullptr);
        s.FreeMemory();
    }
    // every element read before the fault is kept, and the rest is listed
    // as left out once, with the line it begins on
    const std::vector<std::pair<std::string, std::string>> cut = {
        {"<a><b>text</b>", "<a>\r\n<b>text</b>\r\n</a>\r\n"},
        {"<a><b>text</b><!-- never closed", "<a>\r\n<b>text</b>\r\n</a>\r\n"},
        {"<a><b>1</b></a><b>2</b>", "<a>\r\n<b>1</b>\r\n</a>\r\n"},
        {"<a/><b/>", "<a></a>\r\n"},
        {"<a>\n\n<b>", "<a>\r\n<b></b>\r\n</a>\r\n"},
        {"<a><k>1</k></</a>", "<a>\r\n<k>1</k>\r\n</a>\r\n"},
    };
    for (const auto& [text, written] : cut) {
        SCOPED_TRACE(text);
        TXmlForeignNames foreign;
        TXmlParser parser(text.data(), text.size());
        Tree t(XmlParseDocument(parser, 0, true, &foreign));
        ASSERT_NE(t.Root, nullptr);
        XmlLoadNodeValues(t);
        EXPECT_EQ(Write(t), written);
        ASSERT_EQ(foreign.Names.size(), 1u);
        EXPECT_EQ(foreign.Names[0].Note.rfind("the text from line ", 0), 0u) << foreign.Names[0].Note;
    }
    // nesting deeper than the reader takes: the elements below the limit are
    // left out with all they hold, listed once; the limit's own read whole
    for (const int depth : {MaxXmlDepth, MaxXmlDepth + 1, MaxXmlDepth + 100}) {
        std::string deep;
        for (int i = 0; i < depth; ++i) deep += "<e>";
        deep += "t";
        for (int i = 0; i < depth; ++i) deep += "</e>";
        TXmlForeignNames foreign;
        TXmlParser parser(deep.data(), deep.size());
        Tree t(XmlParseDocument(parser, 0, true, &foreign));
        int levels = 0;
        PXmlNode n = t;
        for (; n && !n->Nodes.empty(); n = n->Nodes[0]) ++levels;
        EXPECT_EQ(levels + 1, MaxXmlDepth) << depth;
        EXPECT_EQ(XmlGetText(n), depth == MaxXmlDepth ? "t" : "") << depth;
        EXPECT_EQ(foreign.Names.size(), depth == MaxXmlDepth ? 0u : 1u) << depth;
    }
    // declarations, document types, comments and instructions are skipped
    Tree skip(Parse("\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"]>\">]><!--c--><?pi x?><r>t</r>"));
    EXPECT_EQ(XmlGetText(skip), "t");
    EXPECT_EQ(Parse("  <!-- no element -->"), nullptr);
}

// Structures another program or a hand edit writes that are no XML: each
// costs only its own element, tag or text, alone and all together, at the
// start, in the middle and at the end of a tree and nested; each repair is
// listed once, and what was read writes again as XML that reads back the same.
TEST(XmlReader, AStructureXmlDoesNotAllowCostsOnlyItselfAndIsListed) {
    struct TCase {
        std::string raw;      // an element as the file holds it
        std::string written;  // as it writes again
        int listed;           // changes listed
    };
    const std::string mu = "\xC2\xB5";
    const TCase cases[] = {
        {"< a>t</ a>", "<_a>t</_a>\r\n", 1},                                   // a name beginning with a blank
        {"</x>t<//x>", "<_x>t</_x>\r\n", 1},                                   // ... with "/"
        {"<>x>t</>x>", "<_x>t</_x>\r\n", 1},                                   // ... with ">"
        {"<?x>t</?x>", "<_x>t</_x>\r\n", 1},                                   // ... with "?"
        {"<!--x>t</!--x>", "<_--x>t</_--x>\r\n", 1},                           // ... with "!--"
        {"<a/>t</a/>", "<a_>t</a_>\r\n", 1},                                   // a name ending in "/"
        {"<Exp time unit=\"ms\">10</Exp time>", "<Exp_time unit=\"ms\">10</Exp_time>\r\n", 1},
        {"<t>x < 5</t>", "<t>x &lt; 5</t>\r\n", 1},                            // a raw "<" in a text
        {"<k>x < y/></k>", "<k>x &lt; y/&gt;</k>\r\n", 1},                     // ... before "/>"
        {"<u v=1 w=\"2\">t</u>", "<u v=\"1\" w=\"2\">t</u>\r\n", 1},           // a value without quotes
        {"<u v w='2'>t</u>", "<u w=\"2\">t</u>\r\n", 1},                       // an attribute without a value
        {"<m>&#181;m &#xB5;</m>", "<m>" + mu + "m " + mu + "</m>\r\n", 0},     // references
        {"<m>&#0;|&#xFFFE;|&#xD800;|&#x110000;|&bogus;|&#18</m>",
         "<m>&amp;#0;|&amp;#xFFFE;|&amp;#xD800;|&amp;#x110000;|&amp;bogus;|&amp;#18</m>\r\n", 1},
        {"<v w=\"&#1;&#181;\">t</v>", "<v w=\"&amp;#1;" + mu + "\">t</v>\r\n", 1},
        {"<s>two\nlines</s>", "<s>twolines</s>\r\n", 1},                      // another program's line break
        {"<s>a &amp; b</s>", "<s>a &amp; b</s>\r\n", 0},
    };
    auto check = [](const std::string& doc, const std::string& written, int listed, int met = -1) {
        SCOPED_TRACE(doc);
        TXmlForeignNames foreign;
        TBufferStream s;
        s.WriteText(std::string_view(doc));
        s.SetPosition(0);
        Tree t(XmlReadFromStream(s, static_cast<std::int64_t>(doc.size()), &foreign));
        s.FreeMemory();
        ASSERT_NE(t.Root, nullptr) << foreign.Lost;
        EXPECT_EQ(XmlWriteToString(t, false), written);
        EXPECT_EQ(foreign.Count, met < 0 ? listed : met);  // each met counted, listed once
        EXPECT_EQ(static_cast<int>(foreign.Names.size()), listed);
        TXmlForeignNames again;
        const std::string text = XmlWriteToString(t, false);
        TXmlParser second(text.data(), text.size());
        Tree back(XmlParseDocument(second, 0, true, &again));
        EXPECT_TRUE(again.Empty());
        EXPECT_EQ(XmlWriteToString(back, false), written);
    };
    std::string all, allWritten;
    int allListed = 0;
    for (const TCase& c : cases) {
        const std::string x = "<x>1</x>", y = "<y>2</y>", xw = "<x>1</x>\r\n", yw = "<y>2</y>\r\n";
        check("<r>" + c.raw + x + y + "</r>", "<r>\r\n" + c.written + xw + yw + "</r>\r\n", c.listed);
        check("<r>" + x + c.raw + y + "</r>", "<r>\r\n" + xw + c.written + yw + "</r>\r\n", c.listed);
        check("<r>" + x + y + c.raw + "</r>", "<r>\r\n" + xw + yw + c.written + "</r>\r\n", c.listed);
        check("<r>" + x + "<p>" + c.raw + "</p>" + y + "</r>", "<r>\r\n" + xw + "<p>\r\n" + c.written + "</p>\r\n" + yw + "</r>\r\n",
              c.listed);
        all += c.raw;
        allWritten += c.written;
        allListed += c.listed;
    }
    check("<r>" + all + "</r>", "<r>\r\n" + allWritten + "</r>\r\n", allListed);
    // Well-formed, so read as XML reads it: ">" in a text is text, and the
    // pieces around a child are one (listed). Not in the documents above:
    // there the recovery reads tag by tag and takes "a>b" for a name.
    for (const std::string& c : {"<r><n>parent text<a>b>t</a>b></n><x>1</x><y>2</y></r>",
                                 "<r><x>1</x><y>2</y><n>parent text<a>b>t</a>b></n></r>"}) {
        const std::string n = "<n>\r\nparent textb&gt;\r\n<a>b&gt;t</a>\r\n</n>\r\n";
        const std::string xy = "<x>1</x>\r\n<y>2</y>\r\n";
        check(c, "<r>\r\n" + (c.find("<n>") == 3 ? n + xy : xy + n) + "</r>\r\n", 1);
    }
    check("<r>" + all + "<p>" + all + "</p></r>", "<r>\r\n" + allWritten + "<p>\r\n" + allWritten + "</p>\r\n</r>\r\n",
          allListed, 2 * allListed);

    // end tags out of place: one without its element is left out, one that
    // ends an element around the open one ends that one too; a start tag
    // whose end tag never comes is text
    check("<r><x>1</x></q><y>2</y></r>", "<r>\r\n<x>1</x>\r\n<y>2</y>\r\n</r>\r\n", 1);
    check("<r><x><x>1</x></r>", "<r>\r\n<x>\r\n<x>1</x>\r\n</x>\r\n</r>\r\n", 1);
    check("<r><x>1<i>2</x><y>3</y></r>", "<r>\r\n<x>1&lt;i&gt;2</x>\r\n<y>3</y>\r\n</r>\r\n", 1);
}

TEST(XmlReader, ANameXmlDoesNotAllowCostsOnlyItselfAndIsListed) {
    struct TCase {
        std::string text;     // a document with one name XML does not allow
        std::string written;  // the tree as it writes again
        std::vector<TXmlForeignName> listed;
    };
    const std::string mu = "\xC2\xB5";
    const TCase cases[] = {
        {"<r><" + mu + "m>1</" + mu + "m><b>2</b></r>", "<r>\r\n<_m>1</_m>\r\n<b>2</b>\r\n</r>\r\n", {{mu + "m", "_m"}}},
        {"<r><\xB5>1</\xB5></r>", "<r>\r\n<_>1</_>\r\n</r>\r\n", {{mu, "_"}}},  // an ANSI byte
        {"<r a\xC2\xA0" "b=\"1\"/>", "<r a_b=\"1\"></r>\r\n", {{"a\xC2\xA0" "b", "a_b"}}},
        {"<r><1x><c>t</c></1x></r>", "<r>\r\n<_1x>\r\n<c>t</c>\r\n</_1x>\r\n</r>\r\n", {{"1x", "_1x"}}},
        {"<.olor/>", "<_.olor></_.olor>\r\n", {{".olor", "_.olor"}}},
        {"<r -u=\"1\" v=\"2\"/>", "<r _-u=\"1\" v=\"2\"></r>\r\n", {{"-u", "_-u"}}},
        // the new name is another attribute's: that one stays, this one is left out
        {"<r b\xC3\x97=\"1\" b_=\"2\"/>", "<r b_=\"2\"></r>\r\n", {{"b\xC3\x97", ""}}},
        // names of another program or a hand edit with bytes a tag may hold
        {"<r><Exp(s)>1</Exp(s)><b>2</b></r>", "<r>\r\n<Exp_s_>1</Exp_s_>\r\n<b>2</b>\r\n</r>\r\n", {{"Exp(s)", "Exp_s_"}}},
        {"<r><Gain[]>1</Gain[]></r>", "<r>\r\n<Gain__>1</Gain__>\r\n</r>\r\n", {{"Gain[]", "Gain__"}}},
        {"<r><#$+@/></r>", "<r>\r\n<____></____>\r\n</r>\r\n", {{"#$+@", "____"}}},
        {"<r><a\x01\x7F>1</a\x01\x7F></r>", "<r>\r\n<a__>1</a__>\r\n</r>\r\n", {{"a\x01\x7F", "a__"}}},
        {"<r><Exp time >1</Exp time></r>", "<r>\r\n<Exp_time>1</Exp_time>\r\n</r>\r\n", {{"Exp time", "Exp_time"}}},
        {"<r><a =\"1\"/></r>", "<r>\r\n<a___1_></a___1_>\r\n</r>\r\n", {{"a =\"1\"", "a___1_"}}},
        {"<r><!x>1</!x></r>", "<r>\r\n<_x>1</_x>\r\n</r>\r\n", {{"!x", "_x"}}},
        {"<r a(1)=\"1\"/>", "<r a_1_=\"1\"></r>\r\n", {{"a(1)", "a_1_"}}},
        // a name of 8-bit text that is an XML name once read is listed as read
        {"<r><caf\xE9>1</caf\xE9></r>", "<r>\r\n<caf\xC3\xA9>1</caf\xC3\xA9>\r\n</r>\r\n",
         {{"caf\xC3\xA9", "caf\xC3\xA9"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        TXmlParser parser(c.text.data(), c.text.size());
        TXmlForeignNames foreign;
        Tree t(XmlParseDocument(parser, 0, true, &foreign));
        ASSERT_NE(t.Root, nullptr);
        EXPECT_EQ(XmlWriteToString(t, false), c.written);
        ASSERT_EQ(foreign.Names.size(), c.listed.size());
        EXPECT_EQ(foreign.Count, static_cast<std::int64_t>(c.listed.size()));
        for (std::size_t i = 0; i < c.listed.size(); ++i) {
            EXPECT_EQ(foreign.Names[i].Name, c.listed[i].Name);
            EXPECT_EQ(foreign.Names[i].ReadAs, c.listed[i].ReadAs);
        }
        // what was read writes again and reads back the same, with nothing foreign
        TXmlForeignNames again;
        const std::string text = XmlWriteToString(t, false);
        TXmlParser second(text.data(), text.size());
        Tree back(XmlParseDocument(second, 0, true, &again));
        EXPECT_TRUE(again.Empty());
        EXPECT_EQ(XmlWriteToString(back, false), c.written);
    }
    // a name met again and again is listed once, and the list has a bound
    std::string many = "<r>";
    for (int i = 0; i < 100; ++i) many += "<" + mu + ">x</" + mu + "><n" + std::to_string(i) + "\xC3\x97/>";
    many += "</r>";
    TXmlForeignNames foreign;
    TBufferStream s;
    s.WriteText(std::string_view(many));
    s.SetPosition(0);
    Tree t(XmlReadFromStream(s, static_cast<std::int64_t>(many.size()), &foreign));
    s.FreeMemory();
    ASSERT_NE(t.Root, nullptr);
    EXPECT_EQ(t->Nodes.size(), 200u);
    EXPECT_EQ(foreign.Count, 200);
    EXPECT_EQ(foreign.Names.size(), TXmlForeignNames::MaxListed);
    EXPECT_EQ(foreign.Names[0].Name, mu);
    EXPECT_EQ(foreign.Names[1].Name, "n0\xC3\x97");
    EXPECT_EQ(foreign.Names[2].Name, "n1\xC3\x97");
    // XmlSafeName
    for (const auto& [name, safe] : std::vector<std::pair<std::string, std::string>>{
             {"ok", "ok"}, {"", "_"}, {"a b", "a_b"}, {"9", "_9"}, {"\xCC\x81" "e", "_\xCC\x81" "e"}, {"\xFF", "_"}})
        EXPECT_EQ(XmlSafeName(name), safe) << name;
}

TEST(XmlReader, EveryByteValueInNamesAndTextsCostsOnlyItsOwnNameOrText) {
    // one element per byte value: the byte inside its name and its text (">"
    // ends a tag, so no name can hold it; texts escape "&" and "<" as XML does)
    std::string doc = "<r><ok>cr\xC3\xA8me</ok>";
    for (int b = 0; b < 256; ++b) {
        if (b == '>') continue;
        const std::string name = "n" + std::string(1, char(b)) + "x";
        const std::string text = b == '&' ? "&amp;" : b == '<' ? "&lt;" : std::string(1, char(b));
        doc += "<" + name + ">t" + text + "t</" + name + ">";
    }
    doc += "<caf\xC3\xA9>\xC2\xB5m</caf\xC3\xA9></r>";
    TXmlParser parser(doc.data(), doc.size());
    TXmlForeignNames changed;
    Tree t(XmlParseDocument(parser, 0, true, &changed));
    ASSERT_NE(t.Root, nullptr);
    ASSERT_EQ(t->Nodes.size(), 257u);
    EXPECT_EQ(XmlGetText(t->Nodes[0]), "cr\xC3\xA8me");
    EXPECT_EQ(t->Nodes[256]->Name, "caf\xC3\xA9");
    EXPECT_EQ(XmlGetText(t->Nodes[256]), "\xC2\xB5m");
    for (std::size_t i = 1; i < 256; ++i) {
        const int b = int(i) - 1 + (int(i) - 1 >= '>' ? 1 : 0);
        const PXmlNode n = t->Nodes[i];
        const bool nameOk = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
                            b == ':' || b == '.' || b == '-';
        const std::string name = "n" + std::string(1, char(b)) + "x";
        EXPECT_EQ(n->Name == name, nameOk) << b;
        const std::string read = XmlGetText(n);
        const std::string expected = b == '\r' || b == '\n' ? "tt"  // line breaks are the text form's
                                                             : "t" + std::string(1, char(b)) + "t";
        const bool textOk = (b >= 0x20 && b < 0x80) || b == '\t' || b == '\r' || b == '\n';
        EXPECT_EQ(read == expected, textOk) << b;
    }
    // every change is counted; what was read writes again and reads back with none
    EXPECT_GT(changed.Count, 150);
    const std::string text = XmlWriteToString(t, true);
    TXmlParser second(text.data(), text.size());
    TXmlForeignNames again;
    Tree back(XmlParseDocument(second, 0, true, &again));
    EXPECT_TRUE(again.Empty());
    EXPECT_EQ(XmlWriteToString(back, true), text);
}

TEST(XmlReader, ReadFromStreamLeavesNothingPointingIntoItsBuffer) {
    const std::string text = "<r>\r\n<a>1</a>\r\n</r>junk after the root";
    TBufferStream s;
    s.WriteText(std::string_view(text));
    s.TrimMemory(0);
    s.SetPosition(0);
    Tree r(XmlReadFromStream(s, static_cast<std::int64_t>(text.size())));
    ASSERT_NE(r.Root, nullptr);
    EXPECT_EQ(r->Start, nullptr);
    EXPECT_EQ(XmlGetText(r), "");
    EXPECT_EQ(XmlGetText(XmlFindNode(r, "a")), "1");
    s.SetPosition(0);
    EXPECT_EQ(XmlReadFromStream(s, static_cast<std::int64_t>(text.size()) + 1), nullptr);  // more than there is
    s.FreeMemory();
}

TEST(XmlPayload, DecodesWithinItsBounds) {
    Tree hex(XmlNewNode("d", "0A1B\r\nFF 0a"));
    XmlAddAttr(hex, "encoding", "HEX");
    unsigned char out[8];
    std::memset(out, 0xEE, sizeof out);
    XmlAddAttr(hex, "count", "3");
    EXPECT_TRUE(XmlDecodeData(hex, out, 8));
    EXPECT_EQ(std::memcmp(out, "\x0A\x1B\xFF\xEE", 4), 0);  // only "count" bytes
    XmlSetAttrText(hex, 1, "x");  // not a number: the buffer's size
    EXPECT_TRUE(XmlDecodeData(hex, out, 4));
    EXPECT_EQ(out[3], 0x0A);  // lower-case digits read as hex
    XmlDeleteAttr(hex, 0);
    EXPECT_FALSE(XmlDecodeData(hex, out, 8));  // no encoding

    const std::string bytes = "\x00\x01\x02\x03\x04\x05\x06";
    Tree b64(XmlNewNode("d", WrapText(Base64EncodeToText(bytes.data(), 7), 4)));
    XmlAddAttr(b64, "encoding", "base64");
    for (std::int64_t size : {1, 2, 4, 5, 7}) {
        std::memset(out, 0xEE, sizeof out);
        EXPECT_TRUE(XmlDecodeData(b64, out, size));
        EXPECT_EQ(std::memcmp(out, bytes.data(), static_cast<std::size_t>(size)), 0) << size;
        EXPECT_EQ(out[size], 0xEE) << size;  // nothing beyond Size
    }
}

TEST(TextEncoding, EncodesDecodesAndLaysOutLines) {
    EXPECT_EQ(HexEncodeToText("\x0A\xFF", 2), "0AFF");
    EXPECT_EQ(HexEncodeToText(nullptr, 0), "");
    EXPECT_EQ(HexDecodeText("0A1B\r\nFF"), std::string("\x0A\x1B\xFF\0", 4));
    EXPECT_EQ(Base64EncodeToText("Ma", 2), "TWE=");
    EXPECT_EQ(Base64EncodeToText("Man", 3), "TWFu");
    EXPECT_EQ(Base64DecodeText("TW\r\nE="), "Ma");
    EXPECT_EQ(Base64DecodeText("TWFuTQ"), "ManM");
    EXPECT_EQ(TextEncodingName(1), "base64");
    EXPECT_EQ(TextEncodingName(2), "");
    EXPECT_EQ(TextEncodingFromName("Base64"), 1);
    EXPECT_EQ(TextEncodingFromName("uu"), -1);
    std::int64_t per, full, rest;
    EXPECT_TRUE(Base64LineLayout(1000, 80, per, full, rest));
    EXPECT_EQ(std::make_tuple(per, full, rest), std::make_tuple(60, 16, 40));
    EXPECT_FALSE(Base64LineLayout(1000, 78, per, full, rest));
    EXPECT_EQ(std::make_tuple(per, full, rest), std::make_tuple(0, 0, 0));
    EXPECT_TRUE(HexLineLayout(1000, 80, per, full, rest));
    EXPECT_EQ(std::make_tuple(per, full, rest), std::make_tuple(40, 25, 0));
    EXPECT_EQ(WrapText("abcdefg", 3), "abc\r\ndef\r\ng");
    EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc"), "abc");
    TTextEncoder enc;
    TLineLayout layout;
    GetTextEncoder(5, enc, layout);
    EXPECT_EQ(enc, nullptr);
    EXPECT_EQ(layout, nullptr);
}

}  // namespace
}  // namespace xmlutilstest
