/*
 * Checks Format and the number readers and writers that go with it. Format walks a pattern, takes
 * one argument per directive and raises EConvertError when type or number do not fit, with a
 * message that itself comes from a translatable table. Separators come from the settings passed
 * in, so the expected texts do not depend on the machine's locale where settings are given. The
 * translation table is shared by the process and is emptied after use.
 */
#include "platform/text/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/Exceptions.h"
#include "platform/text/ResourceStrings.h"

namespace {

// The first character separates decimals, the second groups thousands in %n.
const TFormatSettings kPoint{'.', ','};
const TFormatSettings kComma{',', '.'};

// The argument lists are only views. Their arrays live as long as the case array because it is
// initialised in place with braces; a case copied to a longer-lived place would point to dead
// arguments.
struct FormatCase {
    const char* Format;
    std::initializer_list<FormatArg> Args;
    const char* Expected;
};

TEST(Format, FollowsTheProgramsOwnRules) {
    // Width follows the argument: -1 as a 32-bit int gives eight F, as a 64-bit one sixteen. An
    // explicit index moves the counter, so after %0:s a plain %s takes argument 1. Fixed output
    // rounds halves up in size, 0.25 to 0.3, yet 0.995 gives 0.99 because its double lies just
    // below. In %.3e the precision counts all digits, hence -1.23E+004.
    const FormatCase cases[] = {
        {"%d", {42}, "42"},
        {"%d", {-7}, "-7"},
        {"%.4d", {-7}, "-0007"},
        {"%5d|%-5d|", {3, 4}, "    3|4    |"},
        {"%d", {std::int64_t{-9223372036854775807LL - 1}}, "-9223372036854775808"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
        {"0x%.8x", {0x5010001}, "0x05010001"},
        {"%s and %s", {"a", "b"}, "a and b"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%1:s %0:s %s", {"x", "y"}, "y x y"},
        {"%*d", {4, 7}, "   7"},
        {"100%%", {}, "100%"},
        {"%p", {reinterpret_cast<const void*>(0x1234)}, "0000000000001234"},
        {"%.8g", {0.1}, "0.1"},
        {"%.8g", {1.0 / 3}, "0.33333333"},
        {"%g", {0.5}, "0.5"},
        {"%g", {100.0}, "100"},
        {"%g", {123456789012345.0}, "123456789012345"},
        {"%g", {1234567890123456.0}, "1.23456789012346E15"},
        {"%g", {0.00001}, "0.00001"},
        {"%g", {0.000001}, "1E-6"},
        {"%g", {-2.5e-7}, "-2.5E-7"},
        {"%g", {1e20}, "1E20"},
        {"%g", {0.0}, "0"},
        {"%e", {1.0}, "1.00000000000000E+000"},
        {"%.3e", {-12345.0}, "-1.23E+004"},
        {"%f", {2.0}, "2.00"},
        {"%.1f", {0.25}, "0.3"},
        {"%.2f", {9.999}, "10.00"},
        {"%.0f", {0.5}, "1"},
        {"%.3f", {0.0004}, "0.000"},
        {"%g", {0.99999999999999999}, "1"},
        {"%.2g", {0.995}, "0.99"},
        {"%.0f", {-0.4}, "0"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.8g + i%.8g", {1.5, 2.0}, "1.5 + i2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.Format, c.Args, kPoint), c.Expected) << c.Format;
}

TEST(Format, UsesTheDecimalSeparatorOfTheSettings) {
    EXPECT_EQ(Format("%g", {0.5}, kComma), "0,5");
    EXPECT_EQ(Format("%s!", {std::string("temporary")}), "temporary!");
    EXPECT_EQ(Format("%.2f", {1.5}, kComma), "1,50");
    EXPECT_EQ(Format("%n", {1234.5}, kComma), "1.234,50");
    EXPECT_EQ(Format("%g", {1.5e-9}, kComma), "1,5E-9");
    // Not-a-number and infinity have fixed texts, which the float reader refuses further below.
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(Format, RejectsArgumentsThatDoNotFit) {
    // Nothing is converted between kinds: a float does not pass for %d, nor an integer for %g.
    EXPECT_THROW(Format("%d", {1.5}), EConvertError);
    EXPECT_THROW(Format("%g", {3}), EConvertError);
    EXPECT_THROW(Format("%s", {3}), EConvertError);
    EXPECT_THROW(Format("%d %d", {3}), EConvertError);
    EXPECT_THROW(Format("%q", {3}), EConvertError);
    // A percent sign at the very end has no directive to complete it.
    EXPECT_THROW(Format("abc %", {3}), EConvertError);
    try {
        Format("%d", {"x"});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
    }
}

// Reporting a bad format uses Format again, so a translation that fails in the same way could call
// itself without end. The built-in English text takes over instead.
TEST(Format, ErrorTextsOfABadTranslationNeverRecurse) {
    // Translations are outside data: each of Format's own error texts gets a
    // directive that does not fit its one text argument.
    SetResourceStringTable({{"SInvalidFormat", "Falsches Format %d"},
                            {"SArgumentMissing", "Kein Argument %s %s"},
                            {"SInvalidInteger", "%g ist keine Zahl"},
                            {"SInvalidFloat", "%"}});
    // Gives the message of the raised EConvertError, or a text that matches no expected message
    // when nothing was raised.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const EConvertError& e) {
            return e.Message();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([] { Format("%d", {"x"}); }), "Format '%d' invalid or incompatible with argument");
    EXPECT_EQ(message([] { Format("%d %d", {3}); }), "No argument for format '%d'");
    EXPECT_EQ(message([] { StrToInt64("12a"); }), "'12a' is not a valid integer value");
    EXPECT_EQ(message([] { StrToFloat("x"); }), "'x' is not a valid floating point value");
    // a translation that fits is used
    SetResourceStringTable({{"SInvalidInteger", "'%s' ist keine ganze Zahl"}});
    EXPECT_EQ(message([] { StrToInt("abc"); }), "'abc' ist keine ganze Zahl");
    // Empties the table, or later tests would see the German text.
    SetResourceStringTable({});
}

TEST(Format, WidthAndPrecisionFromTheArgumentsHaveTheWrittenLimit) {
    // Each star takes an argument before the value: 4 and 7 give width 4, 3 and 1 a left-aligned
    // width 3, 3 and 5 three digits.
    EXPECT_EQ(Format("%*d|%-*d|%.*d", {4, 7, 3, 1, 3, 5}), "   7|1  |005");
    EXPECT_EQ(Format("%*s|", {-3, "ab"}), "ab|");  // a negative width is none
    // One million is the largest width still accepted; the list below starts one above it.
    EXPECT_EQ(Format("%*d", {1000000, 1}).size(), 1000000u);
    // Values that would look harmless if cut to 32 bits: 2^32 + 5 would become 5, and 2^40 would
    // become 0.
    const FormatArg tooLarge[] = {1000001, std::int64_t(1) << 40, (std::int64_t(1) << 32) + 5,
                                  std::uint64_t(1) << 63, ~std::uint64_t(0)};
    for (const FormatArg& w : tooLarge) {
        EXPECT_THROW(Format("%*d", {w, 1}), EConvertError);
        EXPECT_THROW(Format("%.*s", {w, "abc"}), EConvertError);  // not cut to 32 bits
    }
    EXPECT_THROW(Format("%*d", {2.5, 1}), EConvertError);
}

TEST(Format, WidthAndPrecisionOfTextCountCharacters) {
    // Five characters in 12 bytes, of 2, 2, 3, 4 and 1 bytes. Counting bytes would split a
    // character or pad too little: %7s needs two blanks here. In %-3.2s the text is first cut to
    // two characters, then padded with one blank.
    const std::string text = "\xC3\xA4\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80x";  // ä ö € 😀 x
    const FormatCase cases[] = {
        {"%.1s", {text}, "\xC3\xA4"},
        {"%.3s", {text}, "\xC3\xA4\xC3\xB6\xE2\x82\xAC"},
        {"%.4s", {text}, "\xC3\xA4\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"%.9s", {text}, text.c_str()},
        {"%.0s|", {text}, "|"},
        {"%7s|", {text}, "  \xC3\xA4\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80x|"},
        {"%-3.2s|", {text}, "\xC3\xA4\xC3\xB6 |"},
        {"%5s|", {"abc"}, "  abc|"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(Format(c.Format, c.Args), c.Expected) << c.Format;
}

TEST(Format, ParsesIntegersAcrossTheFull64BitRange) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64(" 12 "), 12);
    EXPECT_EQ(StrToInt64("+5"), 5);
    EXPECT_EQ(StrToInt64("$1F"), 31);
    EXPECT_EQ(StrToInt64("0x1f"), 31);
    // The long number is one above the largest 64-bit value and must be refused, not wrapped.
    for (const char* bad : {"", "-", "12a", "1.5", "9223372036854775808", "0x", "yes"})
        EXPECT_THROW(StrToInt64(bad), EConvertError) << bad;
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_THROW(StrToInt("2147483648"), EConvertError);
    try {
        StrToInt64("yes");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'yes' is not a valid integer value");
    }
}

TEST(Format, ParsesFloatsWithEitherSeparator) {
    EXPECT_DOUBLE_EQ(StrToFloat("0,5", kComma), 0.5);
    // A point is read even when the settings name a comma, but not the reverse: "1,5" fails below
    // with a point as separator.
    EXPECT_DOUBLE_EQ(StrToFloat("0.5", kComma), 0.5);
    EXPECT_DOUBLE_EQ(StrToFloat(" -1.5E-3 ", kPoint), -1.5e-3);
    EXPECT_DOUBLE_EQ(StrToFloat("1e2", kPoint), 100);
    for (const char* bad : {"", "abc", "1.2.3x", "0x10", "inf", "nan", "1,5"})
        EXPECT_THROW(StrToFloat(bad, kPoint), EConvertError) << bad;
}

TEST(Format, NumberReadersRefuseDoubledSignsAndEmbeddedZeros) {
    // One sign at most, and only in front of a hex prefix; this guards against a sign taken off
    // first and a second one accepted by the digit parser.
    for (const char* bad : {"+-5", "-+5", "++5", "--5", "+", "-", "+-0x5", "-$-5", "$+5", "0x-5"}) {
        std::int64_t i = 0;
        double d = 0;
        EXPECT_FALSE(TryStrToInt64(bad, i)) << bad;
        EXPECT_FALSE(TryStrToFloat(bad, d, kPoint)) << bad;
    }
    // The explicit lengths keep the zero byte inside the string. The literals are split because
    // "\02" would be read as a single octal escape.
    for (std::string bad : {std::string("1\0" "2", 3), std::string("-\0" "5", 3), std::string("5\0" "e3", 4)}) {
        std::int64_t i = 0;
        double d = 0;
        EXPECT_FALSE(TryStrToInt64(bad, i)) << i;
        EXPECT_FALSE(TryStrToFloat(bad, d, kPoint)) << d;
    }
    std::int64_t i = 0;
    double d = 0;
    EXPECT_TRUE(TryStrToFloat("+5", d, kPoint));
    EXPECT_TRUE(TryStrToFloat("-5e-5", d, kPoint));
    EXPECT_TRUE(TryStrToInt64("-5", i));
}

TEST(Format, GeneralFormatRoundTripsFifteenDigits) {
    for (double v : {0.1, 1.0 / 3, 123.456, -9.87654321e-12, 6.02214076e23, 1e-5, 99999.99999}) {
        std::string text = FloatToStr(v, kPoint);
        double back = StrToFloat(text, kPoint);
        // Fifteen significant digits leave a relative error well below 1e-14.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << text;
    }
    // whatever it writes it reads, up to the largest double
    const double top = std::numeric_limits<double>::max();
    // The largest double is about 1.7976931348623157E308. Rounded to 15 digits it would be
    // 1.79769313486232E308, and to 4 digits 1.798E308, both too large to read back, so the writer
    // must not round these up past the limit.
    for (double v : {top, -top, std::nextafter(top, 0.0), 1.7976931348623e308, 1.79769313486231e308}) {
        for (const std::string& text : {FloatToStr(v), FloatToStr(v, kPoint), FloatToStrGeneral(v, 4, kPoint)}) {
            double back = 0;
            // The first text uses the default separators and the others kPoint, so either reading
            // may be the fitting one.
            EXPECT_TRUE(TryStrToFloat(text, back, kPoint) || TryStrToFloat(text, back)) << text;
            EXPECT_TRUE(std::isfinite(back)) << text;
        }
        EXPECT_NO_THROW(StrToFloat(FloatToStr(v)));
    }
    EXPECT_EQ(StrToFloat(FloatToStr(top)), top);
    EXPECT_EQ(FloatToStr(1e308, kPoint), "1E308");  // values that fit keep their 15 digits
}

}  // namespace
