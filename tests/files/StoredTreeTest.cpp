// The stored tree of TIFF and QXML files as another program writes it: names,
// attributes and texts of any bytes, in structures XML does not allow, with
// references, generated (what the generator leaves out, and why, is said in
// support/StoredTreeForm.h). Every name, attribute and text that is valid
// comes back exactly, every other one is listed as changed, and what we write
// again is XML that an independent reader takes.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/XmlUtils.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "files/ImageFiles.h"
#include "support/ExternalTools.h"
#include "support/OwnedArray.h"
#include "support/StoredTreeForm.h"
#include "support/TempFolder.h"

namespace storedtreetest {
namespace {

using namespace StoredText;
using TTree = std::unique_ptr<TXmlNode, void (*)(PXmlNode)>;

using TGenNode = TTreeNode;

// The generator as the tree maker's source of choices.
struct TGenSource {
    TGenerator& G;
    std::uint32_t Below(std::uint32_t n) { return G.Below(n); }
    std::string Bytes(std::size_t max) { return G.Text(max); }
    bool More() const { return true; }
};

TGenNode Tree(TGenerator& g) {
    TGenSource source{g};
    return TTreeMaker<TGenSource>(source).Tree(2 + static_cast<int>(g.Below(10)), 2);
}

// The file of format FId with the tree written raw, as another program would.
void WriteRaw(const TTempFolder& folder, const std::string& file, TFormatId fid, const std::string& raw) {
    Owned pixels(dtUInt8, 1, 3, 2);
    TTree placeholder(XmlNewNode("database"), XmlFreeNode);
    XmlAddNode(placeholder.get(), "p", std::string(raw.size() + 64, 'x'));
    {
        auto stream = OpenWriteStream(fid, file);
        auto writer = CreateImageWriter(fid, stream.get());
        writer->SetImage(pixels.a);
        writer->SetXmlData(placeholder.get());
        writer->WriteAll();
        writer.reset();
        stream->Commit();
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (fid == ffTiff) {
        // the tag's text, in place and of the same length: blanks after the root
        const std::size_t at = bytes.find("<database>");
        const std::size_t end = bytes.find('\0', at);
        ASSERT_NE(end, std::string::npos);
        ASSERT_GE(end - at, raw.size());
        bytes.replace(at, end - at, raw + std::string(end - at - raw.size(), ' '));
    } else {
        const std::size_t at = bytes.find("<database>");
        const std::string close = "</database>\r\n";
        const std::size_t end = bytes.find(close, at);
        ASSERT_NE(end, std::string::npos);
        bytes.replace(at, end + close.size() - at, raw);
    }
    folder.Write(file.substr(file.rfind('/') + 1), bytes);
}

struct TRead {
    TTree Tree{nullptr, XmlFreeNode};
    TXmlForeignNames Changed;
};

TRead ReadTree(const std::string& file, TFormatId fid) {
    TRead r;
    auto stream = OpenReadStream(fid, file);
    auto reader = CreateImageReader(fid, stream.get());
    reader->Identify();
    reader->ReadData();
    Owned pixels(reader->Image());
    r.Tree.reset(reader->XmlData());
    r.Changed = reader->ForeignNames();
    return r;
}

// The tree's text of the file: a QXML file is all of it, a TIFF file holds it in a tag.
std::string XmlOfFile(const std::string& file, TFormatId fid) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (fid != ffTiff) return bytes;
    const std::size_t at = bytes.find("<?xml");
    return at == std::string::npos ? std::string() : bytes.substr(at, bytes.find('\0', at) - at);
}

TEST(StoredTree, GeneratedNamesAttributesAndTextsOfAnyFormCostOnlyThemselvesInTiffAndQxml) {
    TTempFolder folder;
    const bool lint = HaveTool("xmllint");
    std::int64_t invalid = 0, checked = 0;
    for (std::uint32_t seed : Seeds()) {
        TGenerator g(seed);
        for (int round = 0; round < 12; ++round) {
            const TGenNode tree = Tree(g);
            const std::string raw = RawXml(tree);
            for (TFormatId fid : {ffTiff, ffXml}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", tree " + std::to_string(round) + ", " +
                             (fid == ffTiff ? "TIFF" : "QXML") + ": " + raw);
                const std::string file = folder.File(fid == ffTiff ? "raw.tif" : "raw.qxml");
                WriteRaw(folder, file, fid, raw);
                TRead first = ReadTree(file, fid);
                std::int64_t bad = 0;
                EXPECT_EQ(CheckReadTree(tree, first.Tree.get(), first.Changed, bad), "");
                EXPECT_GE(first.Changed.Count, bad > 0 ? 1 : 0);
                EXPECT_EQ(first.Changed.Empty(), bad == 0);
                invalid += bad;
                ++checked;

                // saved and opened again: XML, the same tree, nothing more changed
                const std::string saved = folder.File(fid == ffTiff ? "saved.tif" : "saved.qxml");
                {
                    Owned pixels(dtUInt8, 1, 3, 2);
                    auto stream = OpenWriteStream(fid, saved);
                    auto writer = CreateImageWriter(fid, stream.get());
                    writer->SetImage(pixels.a);
                    writer->SetXmlData(first.Tree.get());
                    writer->WriteAll();
                    writer.reset();
                    stream->Commit();
                }
                if (lint) {
                    folder.Write("tree.xml", XmlOfFile(saved, fid));
                    const TToolRun run = RunTool("xmllint --noout " + ShellWord(folder.File("tree.xml")));
                    EXPECT_EQ(run.Status, 0) << run.Output;
                }
                TRead second = ReadTree(saved, fid);
                EXPECT_TRUE(second.Changed.Empty());
                EXPECT_EQ(CompareTrees(first.Tree.get(), second.Tree.get()), "");
                if (HasFailure()) return;
            }
        }
    }
    // the generator meets both kinds
    EXPECT_GT(invalid, 0);
    EXPECT_GT(checked, 0);
}

// Names that the generator leaves out beside each other, since their tags
// read two ways, and near ones it keeps: each kept pair nested either way,
// side by side either way and with the first again after the second, with an
// attribute after the second name, reads exactly (names that are no XML names
// listed) in TIFF and QXML.
TEST(StoredTree, NamesNearAnEndTagOfAnotherReadExactlyOrAreLeftOut) {
    struct TCase {
        const char* A;
        const char* B;
        bool Clash;
    };
    const TCase cases[] = {
        {"n", "/n>\r\n<", true},  // "<//n>\r\n< a='1'>" holds "</n>"
        {"n", "/n\r\n>x", true},
        {"n", "/n", true},
        {"w>x", "/w", true},
        {"w time", "w>b", true},  // "<w time>" reads as "w" ending at "</w>b>"
        {"w time", "w\r>b", true},
        {"/", ">", true},  // "</>" and a text " >" read as the end tag "</> >"
        {"/", ">x", true},
        {"n", "/m>\r\n<", false},
        {"/", "x>", false},
        {"w time", "w t>b", false},
        {"w time", "wx>b", false},
        {"n", "/nx>y", false},
        {"n", "/xn>\r\n<", false},
        {"n", "n2>\r\n<", false},
        // "</az><4>b>" may be "</az>" and a start tag "<4>" whose end tag
        // "</4>" comes: the content of "az><4>b" begins no "4" and ends none
        {"az><4>b", "4>   > time", false},
        {"az><4>b", "/4> :  ", true},  // "</az><4>b>" may begin a "4" that "</4> :  >" ends
        {"a><w", "/w", true},
        {"a><w", "/wx>y", false},
        {"a><b", "b", false},
        // a name beginning with a blank, "?", "!" or "/", ending in "/" or
        // holding blanks after the root's start tag and again after an end
        // tag of the root's name: "<database>< /x>" is the root and an
        // element " /x", not one element of another name
        {" /\x02", "database", false},
        {"?", "database", false},
        {"!x", "database", false},
        {"!--x--", "database", false},
        {"/", "database", false},  // "</>" is the start tag of "/" where "<//>" comes
        {"\x9d\x9d/", "database", false},  // "<\x9d\x9d/>" that of "\x9d\x9d/" where "</\x9d\x9d/>" comes
        {"a time", "database", false},
        {"!DOCTYPE /\x02", "database", false},
    };
    // and names whose own tags are well-formed tags of other elements
    for (const char* n : {"a><b/", "a>\r\n<b x='1'/", "\xb9><\xb0/", "f><b/>c", "a>x><b/>", "b><?\xe0??",
                          "\x7f" "b><?\xe0?>b", "a><?x y>z?", "a><!--x--", "a> <!---->b", "a><![CDATA[<]]"})
        EXPECT_TRUE(TagsOfOtherElements(n)) << n;
    for (const char* n : {"a><b", "a>b/", "a/", "a<b/", "a>x<b/", "a><b>c/", "a><?", "a><?x", "a><!--x", "a><!x",
                          "a><!-->", "a><![CDATA[x"})
        EXPECT_FALSE(TagsOfOtherElements(n)) << n;
    TTempFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " beside " + c.B);
        EXPECT_EQ(NamesClash(c.A, c.B), c.Clash);
        EXPECT_EQ(NamesClash(c.B, c.A), c.Clash);
        if (c.Clash) continue;
        // nested either way, side by side either way, and the first again after the second
        for (int form = 0; form < 6; ++form) {
            const bool swap = form % 2 != 0;
            TTreeNode inner, outer, root;
            outer.Name = swap ? c.B : c.A;
            inner.Name = swap ? c.A : c.B;
            outer.Text = outer.Raw = "t";
            inner.Text = inner.Raw = "u";
            inner.Attr.push_back({"a", ">>", "&#x3E;>"});
            root.Name = "database";
            if (form < 2) {
                outer.Children.push_back(inner);
                root.Children.push_back(outer);
            } else {
                root.Children.push_back(outer);
                root.Children.push_back(inner);
                if (form >= 4) root.Children.push_back(outer);
            }
            const std::string raw = RawXml(root);
            for (TFormatId fid : {ffTiff, ffXml}) {
                SCOPED_TRACE(raw);
                const std::string file = folder.File(fid == ffTiff ? "pair.tif" : "pair.qxml");
                WriteRaw(folder, file, fid, raw);
                TRead r = ReadTree(file, fid);
                std::int64_t bad = 0;
                EXPECT_EQ(CheckReadTree(root, r.Tree.get(), r.Changed, bad), "");
                EXPECT_EQ(r.Changed.Empty(), bad == 0);
            }
        }
    }
}

// The TIFF's text tags as another program writes them: texts of any bytes.
// Each is judged by itself: a valid one is read exactly, another one in a
// safe form (its bytes that are not UTF-8 as 8-bit text) and costs no other.
TEST(StoredTree, GeneratedTiffTextTagsCostOnlyThemselves) {
    TTempFolder folder;
    const bool metaData = TiffMetaData();
    SetTiffMetaData(true);
    const char* names[] = {"ImageDescription", "Software", "Artist"};
    for (std::uint32_t seed : Seeds()) {
        TGenerator g(seed);
        for (int round = 0; round < 20; ++round) {
            // letters at both ends: the reader trims blanks and control bytes there
            std::string texts[3];
            for (std::string& t : texts) t = "a" + g.Text(24, Without(AllBytes(), std::string_view("\0", 1))) + "zzzz";
            const std::string file = folder.File("tags.tif");
            {
                Owned pixels(dtUInt8, 1, 3, 2);
                TTree tree(XmlNewNode("database"), XmlFreeNode);
                PXmlNode tiff = XmlAddNode(tree.get(), "tiff");
                for (int i = 0; i < 3; ++i) XmlAddNode(tiff, names[i], std::string(texts[i].size(), char('p' + i)));
                XmlAddNode(tree.get(), "note", "cr\xC3\xA8me");
                auto stream = OpenWriteStream(ffTiff, file);
                auto writer = CreateImageWriter(ffTiff, stream.get());
                writer->SetImage(pixels.a);
                writer->SetXmlData(tree.get());
                writer->WriteAll();
                writer.reset();
                stream->Commit();
            }
            std::ifstream in(file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (int i = 0; i < 3; ++i) {
                // the tag's own text ends with a zero byte; the tree's is followed by its end tag
                const std::size_t at = bytes.find(std::string(texts[i].size(), char('p' + i)) + std::string(1, '\0'));
                ASSERT_NE(at, std::string::npos);
                bytes.replace(at, texts[i].size(), texts[i]);
            }
            folder.Write("tags.tif", bytes);
            TRead r = ReadTree(file, ffTiff);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
            PXmlNode tiff = XmlFindNode(r.Tree.get(), "tiff");
            ASSERT_NE(tiff, nullptr);
            for (int i = 0; i < 3; ++i) {
                const std::string read = XmlGetText(XmlFindNode(tiff, names[i]));
                if (IsXmlText(texts[i])) {
                    EXPECT_EQ(read, texts[i]) << names[i];
                } else {
                    EXPECT_TRUE(IsXmlText(read)) << names[i] << ": " << read;
                }
            }
            EXPECT_EQ(XmlGetText(XmlFindNode(r.Tree.get(), "note")), "cr\xC3\xA8me");
            if (HasFailure()) break;
        }
    }
    SetTiffMetaData(metaData);
}

}  // namespace
}  // namespace storedtreetest
