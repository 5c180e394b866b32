/*
 * Pins down the results of the Ansi string helpers at their edges: token extraction, 1-based
 * copying, trimming, comparison and number conversion. The number tests change the shared format
 * settings and put the saved ones back.
 */
#include "core/AnsiStringUtils.h"

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"

namespace {

TEST(AnsiStringUtils, ExtractsTokensBetweenDelimiters) {
    // Leading delimiters are skipped, and the one ending the token is removed with it: "..2.10."
    // yields "2" and leaves "10.".
    AnsiString s = "..2.10.";
    EXPECT_EQ(ExtractAnsiToken(s, "."), "2");
    EXPECT_EQ(s, "10.");
    EXPECT_EQ(ExtractAnsiToken(s, "."), "10");
    EXPECT_EQ(s, "");
    EXPECT_EQ(ExtractAnsiToken(s, "."), "");
    AnsiString t = " a,b ";
    // The second argument is a set of single characters, not one separator string.
    EXPECT_EQ(ExtractAnsiToken(t, ", "), "a");
    EXPECT_EQ(t, "b ");
    AnsiString only = "...";
    EXPECT_EQ(ExtractAnsiToken(only, "."), "");
    EXPECT_EQ(only, "");
}

TEST(AnsiStringUtils, CopyTrimCompare) {
    EXPECT_EQ(AnsiCopy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(AnsiCopy("abcdef", 5, 10), "ef");
    // Start 0 acts like start 1 and costs no characters: two are still returned.
    EXPECT_EQ(AnsiCopy("abcdef", 0, 2), "ab");
    EXPECT_EQ(AnsiCopy("abcdef", 7, 1), "");
    EXPECT_EQ(AnsiCopy("abcdef", 2, 0), "");
    EXPECT_EQ(AnsiCopy("abcdef", 2, -1), "");
    EXPECT_EQ(AnsiTrimEx("\tx y  \r\n"), "x y");
    EXPECT_EQ(AnsiTrimEx(" \x01 "), "");
    EXPECT_EQ(AnsiCompareTextEx("Color8", "COLOR8"), 0);
    EXPECT_LT(AnsiCompareTextEx("a", "B"), 0);
    EXPECT_TRUE(AnsiContainsTextEx("Objective 40x", "40X"));
    EXPECT_EQ(AnsiStrComp("a", "a"), 0);
    EXPECT_LT(AnsiStrComp("A", "a"), 0);
    EXPECT_EQ(AnsiStrLen("four"), 4u);
    char dest[8];
    AnsiStrCopy(dest, "abc");
    EXPECT_STREQ(dest, "abc");
}

TEST(AnsiStringUtils, NumbersFollowTheFormatSettings) {
    // Saved first because the settings are shared; the EXPECT checks do not stop the test, so a
    // failed one still reaches the restore.
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings({',', '.'});
    EXPECT_EQ(FloatToAnsiStr(0.5), "0,5");
    EXPECT_DOUBLE_EQ(AnsiStrToFloat("2,25"), 2.25);
    EXPECT_EQ(AnsiFormat("%.2f|%d", {1.5, 3}), "1,50|3");
    SetFormatSettings({'.', ','});
    EXPECT_EQ(FloatToAnsiStr(0.5), "0.5");
    EXPECT_EQ(FloatToAnsiStr(1e-7), "1E-7");
    SetFormatSettings(saved);

    EXPECT_EQ(IntToAnsiStr(-123456789012LL), "-123456789012");
    EXPECT_EQ(AnsiStrToInt("-123456789012"), -123456789012LL);  // full 64-bit width
    EXPECT_EQ(BoolToAnsiStr(true), "1");
    EXPECT_EQ(BoolToAnsiStr(false), "0");
    EXPECT_TRUE(AnsiStrToBool("2"));
    EXPECT_FALSE(AnsiStrToBool("0"));
    EXPECT_THROW(AnsiStrToBool("yes"), EConvertError);
    EXPECT_THROW(AnsiStrToFloat("1.5x"), EConvertError);

    TGlobalHandle g = AnsiStrToGlobal("abc");
    ASSERT_TRUE(g);
    // The size counts the terminating zero: three characters plus one.
    EXPECT_EQ(g->Size(), 4u);
    EXPECT_EQ(g->Data()[3], 0);
}

}  // namespace
