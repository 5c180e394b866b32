/*
 * Checks conversion between Windows-1252, UTF-8 and UTF-16, comparison that folds ASCII letters
 * only, and resource strings whose translations must keep the format directives of the English
 * text. The conversion tests spell both sides as raw bytes, so a wrong byte shows up directly. The
 * table given to SetResourceStringTable stays in force until the next call, so the tests that set
 * one finish with an empty table to keep their translations out of later tests.
 */
#include <gtest/gtest.h>

#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(STestGreeting, "Hello");
RESOURCE_STRING(STestPixel, "Pixel (%d,%d) = %s");
RESOURCE_STRING(STestPercent, "%d%%");

TEST(Ansi, ConvertsWindows1252BothWays) {
    const std::string ansi = "\xB5m \x80 \x96 \xE9";  // µm € – é
    const std::string utf8 = AnsiToUtf8(ansi);
    EXPECT_EQ(utf8, "\xC2\xB5m \xE2\x82\xAC \xE2\x80\x93 \xC3\xA9");
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
    // a character outside the code page and a broken sequence become '?'
    EXPECT_EQ(Utf8ToAnsi("\xE2\x86\x92 \xC3"), "? ?");
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
    // Covers the bytes Windows-1252 leaves unassigned too, such as 0x81: they must come back
    // unchanged, not as '?'.
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one) << b;
    }
}

TEST(Ansi, ConvertsOnlyTheBytesThatAreNotUtf8) {
    EXPECT_EQ(Utf8OrAnsiToUtf8("\xC2\xB5m and \xB5"), "\xC2\xB5m and \xC2\xB5");
    EXPECT_EQ(Utf8OrAnsiToUtf8("\xB5m \x80"), AnsiToUtf8("\xB5m \x80"));
    // The first three bytes are a whole euro sign and stay. The trailing E2 82 lacks its third
    // byte, so each is converted by itself: E2 becomes C3 A2 and 82 becomes E2 80 9A.
    EXPECT_EQ(Utf8OrAnsiToUtf8("\xE2\x82\xAC\xE2\x82"), "\xE2\x82\xAC\xC3\xA2\xE2\x80\x9A");  // a cut sequence
    EXPECT_EQ(Utf8OrAnsiToUtf8("plain \xF0\x9F\x98\x80"), "plain \xF0\x9F\x98\x80");
    // The byte after b is C2, a lead byte, so b cannot complete a sequence with it and has to be
    // converted alone.
    for (int b = 0x80; b < 256; ++b) EXPECT_TRUE(IsValidUtf8(Utf8OrAnsiToUtf8("a" + std::string(1, char(b)) + "\xC2\xB5"))) << b;
}

TEST(Ansi, ConvertsUtf16BothWays) {
    const std::string utf8 = "a\xC2\xB5\xE2\x82\xAC\xF0\x9F\x98\x80";  // a µ € and one beyond the BMP
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    EXPECT_EQ(utf16, (std::u16string{u'a', 0xB5, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
    EXPECT_EQ(Utf8ToUtf16("\xC3"), std::u16string(1, 0xFFFD));
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");  // an unpaired surrogate
}

TEST(Ansi, ComparesIdentifiersByAsciiFolding) {
    EXPECT_EQ(CompareTextAscii("Color8", "COLOR8"), 0);
    EXPECT_EQ(CompareTextAscii("uint1", "UINT1"), 0);
    EXPECT_EQ(CompareTextAscii("abc", "abd"), -1);
    EXPECT_EQ(CompareTextAscii("abc", "ab"), 1);
    EXPECT_FALSE(SameTextAscii("\xC9", "\xE9"));  // only ASCII letters fold
    EXPECT_TRUE(ContainsTextAscii("Image Stack", "STACK"));
    EXPECT_TRUE(ContainsTextAscii("x", ""));
    EXPECT_FALSE(ContainsTextAscii("ab", "abc"));
}

TEST(ResourceStrings, TheLanguageTableReplacesTexts) {
    EXPECT_EQ(LoadResString(STestGreeting), "Hello");
    // The key is the identifier's own name, not its English text.
    SetResourceStringTable({{"STestGreeting", "Hallo"}});
    EXPECT_EQ(LoadResString(STestGreeting), "Hallo");
    SetResourceStringTable({});
    EXPECT_EQ(LoadResString(STestGreeting), "Hello");
}

TEST(ResourceStrings, ATranslationWhoseDirectivesDifferKeepsTheEnglishText) {
    struct Case {
        const char* Text;
        bool Taken;
    };
    const Case pixel[] = {
        {"Bildpunkt (%d,%d) = %s", true},
        {"Bildpunkt (%d ; %d) = %S", true},   // the type letter's case does not count
        {"Bildpunkt %s = (%d,%d)", false},    // another order
        {"Bildpunkt (%d,%d)", false},         // fewer
        {"Bildpunkt (%d,%d,%d) = %s", false},  // more
        {"Bildpunkt (%d,%x) = %s", false},    // another kind
        {"Bildpunkt (%d,%d) = %s %", false},  // a bare "%" at the end
        {"Bildpunkt (%d,%d) = %10s", false},  // another width
        {"Bildpunkt (%1:d,%0:d) = %2:s", false},
        {"Bildpunkt (%d,%d) = %s 100%%", true},  // "%%" is no directive
    };
    for (const Case& c : pixel) {
        SetResourceStringTable({{"STestPixel", c.Text}});
        EXPECT_EQ(LoadResString(STestPixel), c.Taken ? c.Text : "Pixel (%d,%d) = %s") << c.Text;
    }
    // Entries are judged one by one: the refused greeting does not cost the percent text its
    // translation.
    SetResourceStringTable({{"STestPercent", "%d %%"}, {"STestGreeting", "50% Hallo"}});
    EXPECT_EQ(LoadResString(STestPercent), "%d %%");
    EXPECT_EQ(LoadResString(STestGreeting), "Hello");  // "% H" would be a directive
    SetResourceStringTable({});
}

TEST(ResourceStrings, FormatDirectivesAreListedAsWritten) {
    // The type letter is listed in lower case, "%%" is left out, and a lone "%" at the end counts
    // as a directive.
    EXPECT_EQ(FormatDirectives("a %d b %5.2F c %% %0:s %-*d %"),
              (std::vector<std::string>{"%d", "%5.2f", "%0:s", "%-*d", "%"}));
    EXPECT_TRUE(FormatDirectives("no directive, 100%%").empty());
    // The text between directives is ignored; their kinds and order decide.
    EXPECT_TRUE(SameFormatDirectives("x %d y %s", "%d: %s"));
    EXPECT_FALSE(SameFormatDirectives("%d", "%u"));
}

}  // namespace
