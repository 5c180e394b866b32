/*
 * Runs literal file names through the name helpers and compares the text that comes back. Tables
 * hold one name per row and send it through several functions, so that a row also states how their
 * results fit together, and a failing row prints its name. The later tests cover numbering,
 * quoting and the conversion to UTF-16 in global memory. One test replaces the resource string
 * table, which the marker text is read from, and must put back an empty table before it ends.
 */
#include "core/FileNameUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "platform/text/ResourceStrings.h"

namespace {

// In every row Path and File joined give back Name, and Base and Ext joined give File. A new row
// should keep both, because callers may take a name apart and rebuild it.
TEST(FileNameUtils, PartsOfAName) {
    struct Case {
        const char* Name;
        const char* Path;
        const char* File;
        const char* Ext;
        const char* Base;
    };
    // The last dot of the file part starts the extension: c.tar.gz splits into c.tar and .gz,
    // while .hidden is all extension and has an empty base.
    const Case cases[] = {
        {"/a/b/c.tif", "/a/b/", "c.tif", ".tif", "c"},
        {"/a/b.d/c", "/a/b.d/", "c", "", "c"},  // a dot in a folder is no extension
        {"c.tar.gz", "", "c.tar.gz", ".gz", "c.tar"},
        {"/a/", "/a/", "", "", ""},
        {"", "", "", "", ""},
        {"/a/.hidden", "/a/", ".hidden", ".hidden", ""},
        {"/a/Bild \xC3\xBC.png", "/a/", "Bild \xC3\xBC.png", ".png", "Bild \xC3\xBC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFilePath(c.Name), c.Path) << c.Name;
        EXPECT_EQ(GetFileName(c.Name), c.File) << c.Name;
        EXPECT_EQ(GetFileExt(c.Name), c.Ext) << c.Name;
        EXPECT_EQ(GetFileBaseName(c.Name), c.Base) << c.Name;
    }
    EXPECT_EQ(ChangeFileBaseName("/a/c.tif", "d"), "/a/d.tif");
    EXPECT_EQ(ReplaceFileName("/a/c.tif", "x.png"), "/a/x.png");
    EXPECT_EQ(ChangeFileExtension("/a/c.tif", ".png"), "/a/c.png");
    EXPECT_EQ(ReplaceFileExtension("/a/c", ".png"), "/a/c.png");
    EXPECT_EQ(AddDefaultExt("/a/c", ".tif"), "/a/c.tif");
    EXPECT_EQ(AddDefaultExt("/a/c.png", ".tif"), "/a/c.png");
    EXPECT_EQ(GetUrlFileName("https://example.org/dl/setup-2.1.pkg"), "setup-2.1.pkg");
    EXPECT_EQ(GetUrlFileName("setup"), "setup");
    // Folder, extension and letter case play no part in this comparison.
    EXPECT_TRUE(SameBaseName("/a/Shot.tif", "/b/shot.png"));
    EXPECT_FALSE(SameBaseName("/a/shot1.tif", "/a/shot.tif"));
    // The separator is added just where it is missing. An empty folder adds none, so a relative
    // name does not turn into one at the root.
    EXPECT_EQ(IncludeFolder("/a", "b"), "/a/b");
    EXPECT_EQ(IncludeFolder("/a/", "b"), "/a/b");
    EXPECT_EQ(IncludeFolder("", "b"), "b");

    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(GetFullFileName("x/../y/./z.tif"), cwd + "/y/z.tif");
    EXPECT_EQ(GetFullFileName("/a/b/../c"), "/a/c");
}

TEST(FileNameUtils, NumberedNames) {
    struct Case {
        const char* Name;
        int Counter;
        const char* Stripped;
    };
    // A counter is a whole number in parentheses at the end of the base name. A negative one is
    // read as -2 but not stripped, and a number in a folder name does not count.
    const Case cases[] = {
        {"shot (12).tif", 12, "shot"},   {"shot (1.5).tif", 0, "shot (1.5)"}, {"shot (x).tif", 0, "shot (x)"},
        {"shot(3)b.tif", 0, "shot(3)b"}, {"shot ().tif", 0, "shot ()"},       {"shot (-2).tif", -2, "shot (-2)"},
        {"shot(7).tif", 7, "shot"},      {"shot.tif", 0, "shot"},             {"/d (3)/shot.tif", 0, "shot"},
        {"a)(1", 0, "a)(1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileNameCounter(c.Name), c.Counter) << c.Name;
        EXPECT_EQ(StripFileNameCounter(c.Name), c.Stripped) << c.Name;
    }
    EXPECT_EQ(MakeNumberedFileName("/a/shot (12).tif", 4), "/a/shot (4).tif");
    // The larger of the name's counter plus one and the second argument wins: 12 + 1 = 13 beats 2,
    // while 2 + 1 = 3 loses to 5.
    EXPECT_EQ(NextNumberedFileName("/a/shot (12).tif", 2), "/a/shot (13).tif");
    EXPECT_EQ(NextNumberedFileName("/a/shot.tif", 2), "/a/shot (2).tif");
    EXPECT_EQ(NextNumberedFileName("/a/shot (2).tif", 5), "/a/shot (5).tif");
}

TEST(FileNameUtils, PublishedNameCarriesTheMarkerOnce) {
    EXPECT_EQ(GetPublishedName("/a/shot.tif"), "shot [Published]");
    EXPECT_EQ(GetPublishedName("/a/shot [Published].tif"), "shot [Published]");
    // The literal is split because a hex escape takes in every hex digit after it, and the f of
    // the next letters is one.
    SetResourceStringTable({{"SPublishedMarker", "[Ver\xC3\xB6" "ffentlicht]"}});
    EXPECT_EQ(GetPublishedName("x.tif"), "x [Ver\xC3\xB6" "ffentlicht]");
    SetResourceStringTable({});
}

TEST(FileNameUtils, Quotes) {
    EXPECT_TRUE(StartsWithQuote("'a"));
    EXPECT_TRUE(StartsWithQuote("\"a"));
    EXPECT_FALSE(StartsWithQuote(""));
    EXPECT_FALSE(StartsWithQuote("a'"));
    EXPECT_EQ(EncloseText("a", '"'), "\"a\"");
    struct Case {
        const char* Text;
        const char* Dequoted;
    };
    // Quotes go only as a pair around the whole text, and doubled ones inside become single. A
    // lone quote cannot be both ends, so it stays.
    const Case cases[] = {
        {"'it''s'", "it's"}, {"\"say \"\"hi\"\"\"", "say \"hi\""}, {"'\"x\"'", "x"},  // single, then double
        {"'", "'"},          {"''", ""},                           {"'a", "'a"},
        {"a'b'", "a'b'"},
    };
    for (const Case& c : cases) EXPECT_EQ(DequoteText(c.Text), c.Dequoted) << c.Text;
    // The opening quote moves from the file part to the front of the path, and double quotes come
    // out as single ones.
    EXPECT_EQ(QuoteFileNamePath("/a/'b c.tif'"), "'/a/b c.tif'");
    EXPECT_EQ(QuoteFileNamePath("/a/\"b.tif\""), "'/a/b.tif'");
    EXPECT_EQ(QuoteFileNamePath("'/a/b.tif'"), "'/a/b.tif'");
    EXPECT_EQ(QuoteFileNamePath("/a/b.tif"), "/a/b.tif");
    EXPECT_EQ(QuoteFileNamePath(""), "");
}

TEST(FileNameUtils, TextToGlobalMemoryHoldsUtf16AndAZero) {
    // "a", U+00FC, U+20AC, U+1F600 (a surrogate pair), then a malformed byte
    TGlobalHandle h = TextToGlobalMemory("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\xFF");
    ASSERT_TRUE(h);
    // Low byte first: U+1F600 becomes the units D83D and DE00, and the malformed byte becomes
    // U+FFFD. Six units and the closing zero make 14 bytes.
    const std::uint8_t expected[] = {'a', 0, 0xFC, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0xFD, 0xFF, 0, 0};
    ASSERT_EQ(h->Size(), sizeof expected);
    EXPECT_EQ(0, std::memcmp(h->Data(), expected, sizeof expected));
    TGlobalHandle empty = TextToGlobalMemory("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Size(), 2u);
}

}  // namespace
