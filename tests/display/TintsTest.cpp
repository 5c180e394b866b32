/*
 * Checks the colour table builders, the array tinting, the colour naming and the colour sets
 * offered for a gallery against values worked out by hand. Two layouts of a colour meet here:
 * color8 lists red, green, blue, while a TColor keeps red in its low byte, so 0x0080FF is red ff,
 * green 80, blue 00. Arrays are held in Owned objects and read back through raw pointers. The
 * tests share no data of their own, but the naming test swaps the resource strings and has to
 * clear them again, since the gallery test compares English names.
 */
#include "display/Tints.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/text/ResourceStrings.h"
#include "support/OwnedArray.h"

namespace {

// Taking both colours as color8 lets a test write the expected one as a braced list, such as
// {0xFF, 0x80, 0}.
bool Same(color8 a, color8 b) { return SameRGB(a, b); }

TEST(Tints, PalettesAndGradients) {
    Owned t(TintPalette(0x0080FF));  // red ff, green 80, blue 00
    // ASSERT rather than EXPECT: the reads below go up to entry 255, so the test must stop here if
    // the table is not a full one of 256 entries.
    ASSERT_TRUE(IsColorTable(t.a, true));
    const auto* e = t.a.DataAs<color8>();
    EXPECT_TRUE(Same(e[0], {0, 0, 0}));
    EXPECT_TRUE(Same(e[255], {0xFF, 0x80, 0}));
    // Each channel is scaled by i / 255 and truncated: green at 100 is 128 * 100 / 255 = 50, and
    // at 128 it is 64.
    for (int i : {1, 100, 128, 254}) EXPECT_TRUE(Same(e[i], {std::uint8_t(i), std::uint8_t(0x80 * i / 255), 0})) << i;

    const color8 three[] = {{0, 0, 0}, {200, 100, 50}, {255, 255, 255}};
    Owned g(GradientColorTable(three));
    const auto* ge = g.a.DataAs<color8>();
    // Two segments of 128 entries meet here. The first ends exactly on the middle colour and the
    // second starts on it, so entries 127 and 128 are equal.
    EXPECT_TRUE(Same(ge[127], three[1]));
    EXPECT_TRUE(Same(ge[128], three[1]));
    EXPECT_TRUE(Same(ge[255], three[2]));
    EXPECT_TRUE(Same(ge[64], InterpolateColor(64, 128, three[0], three[1])));
    // Entry 200 lies in the second segment, at step 200 - 128 = 72 of its 128.
    EXPECT_TRUE(Same(ge[200], InterpolateColor(72, 128, three[1], three[2])));

    // A single colour leaves no segment to blend, so both ends of the table must show it.
    const color8 one[] = {{9, 8, 7}};
    Owned g1(GradientColorTable(one));
    EXPECT_TRUE(Same(g1.a.DataAs<color8>()[0], one[0]));
    EXPECT_TRUE(Same(g1.a.DataAs<color8>()[255], one[0]));
    Owned none(GradientColorTable({}));  // black, not a negative step
    ASSERT_TRUE(IsColorTable(none.a, true));
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(Same(none.a.DataAs<color8>()[i], {0, 0, 0}));
    // many colours: every entry written, the last one the last colour
    std::vector<color8> many(300);
    // The cast wraps red after 255, so colour 299 is {43, 149, 1} and differs from colour 255,
    // which is {255, 127, 1}. The check on entry 255 can therefore tell the two apart.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = {std::uint8_t(i), std::uint8_t(i / 2), 1};
    Owned gm(GradientColorTable(many));
    EXPECT_TRUE(Same(gm.a.DataAs<color8>()[255], many[255]));
    EXPECT_TRUE(Same(gm.a.DataAs<color8>()[0], many[0]));

    // A count of 1 has no last step to divide by; the first colour comes back whatever the index.
    EXPECT_TRUE(Same(InterpolateColor(5, 1, {1, 2, 3}, {9, 9, 9}), {1, 2, 3}));
    // The weight is index / (count - 1), here 1 / 2, so the last index gives exactly the second
    // colour. Fractions are cut: green is 255 / 2 = 127.
    EXPECT_TRUE(Same(InterpolateColor(1, 3, {10, 0, 200}, {0, 255, 100}), {5, 127, 150}));
}

TEST(Tints, TintingColourArrays) {
    Owned c8(dtColor8, 1, 2);
    c8.b()[0] = 255, c8.b()[1] = 128, c8.b()[2] = 0;
    c8.b()[3] = 10, c8.b()[4] = 20, c8.b()[5] = 30;
    TintArray(c8.a, RGBToColor({255, 128, 0}));  // Orange
    // Each channel is multiplied by the tint's channel over 255 and truncated: 128 * 128 / 255 =
    // 64 and 20 * 128 / 255 = 10. The tint has no blue, so blue becomes 0.
    EXPECT_EQ(c8.Bytes(), (std::vector<std::uint8_t>{255, 64, 0, 10, 10, 0}));
    const auto before = c8.Bytes();
    TintArray(c8.a, 0);  // black: nothing
    EXPECT_EQ(c8.Bytes(), before);

    Owned c16(dtColor16, 1, 1);
    c16.p()[0] = 65535, c16.p()[1] = 32768, c16.p()[2] = 1000;
    TintArrayRGB(c16.a, {255, 128, 0});
    // The 8-bit tint channel is first widened to the 16-bit range. Green then comes out as 32768 /
    // 65535 * 32896, cut to 16448.
    const auto g16 = std::int64_t(128 / 255.0 * 65535.0);  // 32896
    EXPECT_EQ(c16.p()[0], 65535);
    EXPECT_EQ(c16.p()[1], std::uint16_t(32768.0 / 65535 * g16));
    EXPECT_EQ(c16.p()[2], 0);

    Owned grey(dtUInt8, 1, 3);
    grey.b()[1] = 77;
    TintArray(grey.a, 0xFF);
    EXPECT_EQ(grey.b()[1], 77);  // other types are left alone
}

TEST(Tints, ColourTablesAndNoTint) {
    struct Case {
        std::int32_t xs, ys, zs;
        TDataType type;
        bool table, exact;
    };
    // A table is 8-bit colour running along a single axis, x, y or z, with 2 to 256 entries. One
    // pixel, 257 pixels, a 16 x 2 block and grey data all fail. The strict form accepts 256
    // entries only.
    for (const Case& c : {Case{1, 1, 1, dtColor8, false, false}, Case{2, 1, 1, dtColor8, true, false},
                          Case{1, 256, 1, dtColor8, true, true}, Case{256, 1, 1, dtColor8, true, true},
                          Case{257, 1, 1, dtColor8, false, false}, Case{16, 2, 1, dtColor8, false, false},
                          Case{1, 1, 40, dtColor8, true, false}, Case{256, 1, 1, dtUInt8, false, false}}) {
        const TArray a = TArray::CreateTemplate(c.type, 1, c.xs, c.ys, c.zs);
        EXPECT_EQ(IsColorTable(a), c.table) << c.xs << "x" << c.ys << "x" << c.zs;
        EXPECT_EQ(IsColorTable(a, true), c.exact) << c.xs << "x" << c.ys << "x" << c.zs;
    }
    // Black and white both mean no tint, and the high byte is ignored: 0x1FFFFFFF counts as white
    // and 0x20000000 as black.
    for (TColor c : {0, 0xFFFFFF, 0x1FFFFFFF, 0x20000000}) EXPECT_TRUE(IsNoTintColor(c)) << c;
    for (TColor c : {1, 0xFFFFFE, 0x0080FF}) EXPECT_FALSE(IsNoTintColor(c)) << c;
}

TEST(Tints, ColourNames) {
    struct Named {
        color8 rgb;
        const char* name;
    };
    const Named all[] = {
        {{0x00, 0x00, 0x00}, "Black"},       {{0xff, 0x00, 0x00}, "Red"},          {{0xff, 0x80, 0x00}, "Orange"},
        {{0xff, 0xff, 0x00}, "Yellow"},      {{0x00, 0xff, 0x00}, "Green"},        {{0x00, 0xff, 0xff}, "Cyan"},
        {{0x00, 0x00, 0xff}, "Blue"},        {{0x97, 0x1e, 0xe2}, "Violet"},       {{0xff, 0x00, 0xff}, "Magenta"},
        {{0xff, 0xff, 0xff}, "White"},       {{0x80, 0x00, 0x00}, "Dark Red"},     {{0x80, 0x40, 0x00}, "Dark Orange"},
        {{0x80, 0x80, 0x00}, "Dark Yellow"}, {{0x00, 0x80, 0x00}, "Dark Green"},   {{0x00, 0x80, 0x80}, "Dark Cyan"},
        {{0x00, 0x00, 0x80}, "Dark Blue"},   {{0x80, 0x00, 0x80}, "Dark Magenta"}, {{0x66, 0xff, 0x66}, "Light Green"},
        {{0xff, 0x63, 0x47}, "Tomato"},      {{0xe0, 0x11, 0x5f}, "Ruby"},         {{0xde, 0x31, 0x63}, "Cherry"},
        {{0xff, 0xc8, 0x7c}, "Topaz"},       {{0xf2, 0x85, 0x00}, "Tangerine"},    {{0xe4, 0xd0, 0x0a}, "Citrine"},
        {{0x50, 0xc8, 0x78}, "Emerald"},     {{0x99, 0x66, 0x99}, "Amethyst"},     {{0xdd, 0xa0, 0xdd}, "Plum"},
        {{0x80, 0x80, 0x80}, "Mid Gray"},    {{0xc0, 0xc0, 0xc0}, "Light Gray"},   {{0xff, 0x08, 0x00}, "Candy Apple"},
        {{0xe4, 0x71, 0x7a}, "Candy Pink"},  {{0xff, 0xef, 0x7a}, "Canary Yellow"}, {{0xed, 0x91, 0x21}, "Carrot Orange"},
        {{0x7f, 0xff, 0x00}, "Chartreuse"},  {{0xc0, 0xdc, 0xc0}, "Money Green"},  {{0x22, 0x8b, 0x22}, "Forest Green"},
        {{0x45, 0xce, 0xa2}, "Shamrock"},    {{0x5a, 0x4f, 0xcf}, "Iris"},         {{0x00, 0x72, 0xbb}, "French Blue"},
        {{0xa6, 0xca, 0xf0}, "Sky Blue"},    {{0xff, 0xfb, 0xf0}, "Cream"},
    };
    // Every colour is looked up in both layouts, so a swap of red and blue in either path shows up
    // in entries such as Red and Blue.
    for (const Named& n : all) {
        EXPECT_EQ(ColorNameRGB(n.rgb), n.name);
        EXPECT_EQ(TintColorName(RGBToColor(n.rgb)), n.name);
    }
    // A colour without a name is written as hex in red, green, blue order, the reverse of the
    // TColor literal: ff in the high place is blue and ends up last.
    EXPECT_EQ(TintColorName(0xFF8000), "#0080ff");
    EXPECT_EQ(TintColorName(0x0080FF), "Orange");
    EXPECT_EQ(TintColorName(0x7F0A0B0C), "#0c0b0a");  // the high byte is no colour
    // The English name is only the default; a string stored under the resource key replaces it.
    SetResourceStringTable({{"SColorOrange", "Orangerot"}});
    EXPECT_EQ(TintColorName(0x0080FF), "Orangerot");
    // Must stay after the last check on the substitute, or later tests would still read
    // "Orangerot" for Orange.
    SetResourceStringTable({});
}

TEST(Tints, GalleryColourSets) {
    // Turns colours into names so that a mismatch prints readable text.
    auto names = [](std::span<const TColor> colors) {
        std::vector<std::string> v;
        for (TColor c : colors) v.push_back(TintColorName(c));
        return v;
    };
    const std::vector<std::string> set15 = {"Red",        "Tomato", "Orange", "Tangerine", "Topaz",
                                            "Citrine",    "Yellow", "Dark Green", "Green", "Emerald",
                                            "Cyan",       "Blue",   "Magenta", "Violet",   "White"};
    std::array<TColor, 15> a15{};
    EXPECT_EQ(GetTintColorSet(a15), 15);
    EXPECT_EQ(names(a15), set15);
    std::array<TColor, 4> a4{};
    EXPECT_EQ(GetTintColorSet(a4), 4);
    // Fewer than 15 slots take the front of the 15-colour set, not a selection of their own.
    EXPECT_EQ(names(a4), std::vector<std::string>(set15.begin(), set15.begin() + 4));

    // From 16 slots the order changes: ten basic colours up to White come first, then the further
    // shades.
    std::array<TColor, 16> a16{};
    EXPECT_EQ(GetTintColorSet(a16), 16);
    EXPECT_EQ(names(a16), (std::vector<std::string>{"Red", "Orange", "Yellow", "Dark Green", "Green", "Cyan", "Blue",
                                                    "Magenta", "Violet", "White", "Tomato", "Ruby", "Cherry", "Topaz",
                                                    "Tangerine", "Citrine"}));
    std::array<TColor, 20> a20{};
    GetTintColorSet(a20);
    EXPECT_EQ(TintColorName(a20[9]), "White");
    // With 20 slots White appears twice, closing the basic ten and the whole set.
    EXPECT_EQ(TintColorName(a20[19]), "White");

    const std::vector<std::string> set40 = {
        "Black",  "Dark Red",   "Red",        "Candy Apple", "Tomato",      "Ruby",          "Cherry",
        "Candy Pink", "Orange", "Carrot Orange", "Tangerine", "Topaz",      "Citrine",       "Dark Orange",
        "Dark Yellow", "Canary Yellow", "Yellow", "Dark Green", "Green",    "Emerald",       "Light Green",
        "Chartreuse", "Forest Green", "Dark Cyan", "Cyan",     "Shamrock",  "Sky Blue",      "Money Green",
        "Iris",   "Dark Blue",  "Blue",       "French Blue", "Magenta",     "Plum",          "Violet",
        "Amethyst", "Dark Magenta", "Light Gray", "Cream",   "White"};
    std::array<TColor, 27> a25{};
    // The marker -7 shows which slots were written. The array has 27 slots but only 25 are handed
    // over, so slot 25 must keep it.
    a25.fill(-7);
    EXPECT_EQ(GetTintColorSet(std::span<TColor>(a25).first(25)), 25);
    EXPECT_EQ(names(std::span<const TColor>(a25).first(25)), std::vector<std::string>(set40.begin(), set40.begin() + 25));
    EXPECT_EQ(a25[25], -7);  // nothing beyond the caller's 25
    std::array<TColor, 45> a45{};
    a45.fill(-7);
    // The largest set has 40 colours. The return value tells the caller how many slots are filled;
    // the other five keep their old content.
    EXPECT_EQ(GetTintColorSet(a45), 40);
    EXPECT_EQ(names(std::span<const TColor>(a45).first(40)), set40);
    EXPECT_EQ(a45[40], -7);
    EXPECT_EQ(GetTintColorSet({}), 0);
}

}  // namespace
