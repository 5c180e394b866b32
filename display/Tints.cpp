/*
 * Builds 256-entry colour ramps, tints colour arrays in place, recognises colour tables and names
 * colours, with no state besides constant tables. A TColor is first split into an RGB triple,
 * which then goes either through InterpolateColor into a ramp or into three lookup tables, one per
 * channel, that are run over the pixels. Names and gallery sets share one list of named colours:
 * it is searched by value for a name and read by index for a gallery. Special colours have to be
 * tested with IsNoTintColor before the split, which drops the byte that sets them apart.
 */
#include "display/Tints.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/LookUpTables.h"
#include "core/TypeUtils.h"
#include "platform/text/ResourceStrings.h"

namespace {

// NamedColors points to these objects. A further colour needs a string here, a TColorIndex value,
// a row at the same position and a raised count in the assertion.
RESOURCE_STRING(SColorBlack, "Black");
RESOURCE_STRING(SColorRed, "Red");
RESOURCE_STRING(SColorOrange, "Orange");
RESOURCE_STRING(SColorYellow, "Yellow");
RESOURCE_STRING(SColorGreen, "Green");
RESOURCE_STRING(SColorCyan, "Cyan");
RESOURCE_STRING(SColorBlue, "Blue");
RESOURCE_STRING(SColorViolet, "Violet");
RESOURCE_STRING(SColorMagenta, "Magenta");
RESOURCE_STRING(SColorWhite, "White");
RESOURCE_STRING(SColorDarkRed, "Dark Red");
RESOURCE_STRING(SColorDarkOrange, "Dark Orange");
RESOURCE_STRING(SColorDarkYellow, "Dark Yellow");
RESOURCE_STRING(SColorDarkGreen, "Dark Green");
RESOURCE_STRING(SColorDarkCyan, "Dark Cyan");
RESOURCE_STRING(SColorDarkBlue, "Dark Blue");
RESOURCE_STRING(SColorDarkMagenta, "Dark Magenta");
RESOURCE_STRING(SColorLightGreen, "Light Green");
RESOURCE_STRING(SColorTomato, "Tomato");
RESOURCE_STRING(SColorRuby, "Ruby");
RESOURCE_STRING(SColorCherry, "Cherry");
RESOURCE_STRING(SColorTopaz, "Topaz");
RESOURCE_STRING(SColorTangerine, "Tangerine");
RESOURCE_STRING(SColorCitrine, "Citrine");
RESOURCE_STRING(SColorEmerald, "Emerald");
RESOURCE_STRING(SColorAmethyst, "Amethyst");
RESOURCE_STRING(SColorPlum, "Plum");
RESOURCE_STRING(SColorMidGray, "Mid Gray");
RESOURCE_STRING(SColorLightGray, "Light Gray");
RESOURCE_STRING(SColorCandyApple, "Candy Apple");
RESOURCE_STRING(SColorCandyPink, "Candy Pink");
RESOURCE_STRING(SColorCanaryYellow, "Canary Yellow");
RESOURCE_STRING(SColorCarrotOrange, "Carrot Orange");
RESOURCE_STRING(SColorChartreuse, "Chartreuse");
RESOURCE_STRING(SColorMoneyGreen, "Money Green");
RESOURCE_STRING(SColorForestGreen, "Forest Green");
RESOURCE_STRING(SColorShamrock, "Shamrock");
RESOURCE_STRING(SColorIris, "Iris");
RESOURCE_STRING(SColorFrenchBlue, "French Blue");
RESOURCE_STRING(SColorSkyBlue, "Sky Blue");
RESOURCE_STRING(SColorCream, "Cream");

struct TNamedColor {
    // A pointer to the resource instead of a text: ColorNameRGB loads the string at each match, so
    // the name follows the language then in force.
    const TResourceString* Name;
    color8 RGB;
};

// In the order names are looked up (the first match wins).
enum TColorIndex {
    // Each value is also a row number in NamedColors, which is how the gallery sets reach their
    // RGB values. A name inserted in the middle shifts those after it, so its row must go in at
    // the same place.
    Black, Red, Orange, Yellow, Green, Cyan, Blue, Violet, Magenta, White,
    DarkRed, DarkOrange, DarkYellow, DarkGreen, DarkCyan, DarkBlue, DarkMagenta, LightGreen,
    Tomato, Ruby, Cherry, Topaz, Tangerine, Citrine, Emerald, Amethyst, Plum, MidGray, LightGray,
    CandyApple, CandyPink, CanaryYellow, CarrotOrange, Chartreuse, MoneyGreen, ForestGreen,
    Shamrock, Iris, FrenchBlue, SkyBlue, Cream,
};

const TNamedColor NamedColors[] = {
    {&SColorBlack, {0x00, 0x00, 0x00}},        {&SColorRed, {0xff, 0x00, 0x00}},
    {&SColorOrange, {0xff, 0x80, 0x00}},       {&SColorYellow, {0xff, 0xff, 0x00}},
    {&SColorGreen, {0x00, 0xff, 0x00}},        {&SColorCyan, {0x00, 0xff, 0xff}},
    {&SColorBlue, {0x00, 0x00, 0xff}},         {&SColorViolet, {0x97, 0x1e, 0xe2}},
    {&SColorMagenta, {0xff, 0x00, 0xff}},      {&SColorWhite, {0xff, 0xff, 0xff}},
    {&SColorDarkRed, {0x80, 0x00, 0x00}},      {&SColorDarkOrange, {0x80, 0x40, 0x00}},
    {&SColorDarkYellow, {0x80, 0x80, 0x00}},   {&SColorDarkGreen, {0x00, 0x80, 0x00}},
    {&SColorDarkCyan, {0x00, 0x80, 0x80}},     {&SColorDarkBlue, {0x00, 0x00, 0x80}},
    {&SColorDarkMagenta, {0x80, 0x00, 0x80}},  {&SColorLightGreen, {0x66, 0xff, 0x66}},
    {&SColorTomato, {0xff, 0x63, 0x47}},       {&SColorRuby, {0xe0, 0x11, 0x5f}},
    {&SColorCherry, {0xde, 0x31, 0x63}},       {&SColorTopaz, {0xff, 0xc8, 0x7c}},
    {&SColorTangerine, {0xf2, 0x85, 0x00}},    {&SColorCitrine, {0xe4, 0xd0, 0x0a}},
    {&SColorEmerald, {0x50, 0xc8, 0x78}},      {&SColorAmethyst, {0x99, 0x66, 0x99}},
    {&SColorPlum, {0xdd, 0xa0, 0xdd}},         {&SColorMidGray, {0x80, 0x80, 0x80}},
    {&SColorLightGray, {0xc0, 0xc0, 0xc0}},    {&SColorCandyApple, {0xff, 0x08, 0x00}},
    {&SColorCandyPink, {0xe4, 0x71, 0x7a}},    {&SColorCanaryYellow, {0xff, 0xef, 0x7a}},
    {&SColorCarrotOrange, {0xed, 0x91, 0x21}}, {&SColorChartreuse, {0x7f, 0xff, 0x00}},
    {&SColorMoneyGreen, {0xc0, 0xdc, 0xc0}},   {&SColorForestGreen, {0x22, 0x8b, 0x22}},
    {&SColorShamrock, {0x45, 0xce, 0xa2}},     {&SColorIris, {0x5a, 0x4f, 0xcf}},
    {&SColorFrenchBlue, {0x00, 0x72, 0xbb}},   {&SColorSkyBlue, {0xa6, 0xca, 0xf0}},
    {&SColorCream, {0xff, 0xfb, 0xf0}},
};
// Catches a row added or lost, but not two rows swapped: that still compiles and gives the gallery
// sets wrong colours.
static_assert(std::size(NamedColors) == 41);

// The order matters, because an array shorter than the set receives its leading entries: 5 slots
// get Red, Tomato, Orange, Tangerine and Topaz.
const TColorIndex Set15[] = {Red,      Tomato, Orange, Tangerine, Topaz, Citrine, Yellow, DarkGreen,
                             Green,    Emerald, Cyan,  Blue,      Magenta, Violet, White};
const TColorIndex Set20[] = {Red, Orange, Yellow, DarkGreen, Green,     Cyan,    Blue,    Magenta,  Violet, White,
                             Tomato, Ruby, Cherry, Topaz,   Tangerine, Citrine, Emerald, Amethyst, Plum,   White};

// The set of 40 (Mid Gray is in no set).
const TColorIndex Gallery40[] = {
    Black,      DarkRed,     Red,          CandyApple,   Tomato,     Ruby,       Cherry,    CandyPink,
    Orange,     CarrotOrange, Tangerine,   Topaz,        Citrine,    DarkOrange, DarkYellow, CanaryYellow,
    Yellow,     DarkGreen,   Green,        Emerald,      LightGreen, Chartreuse, ForestGreen, DarkCyan,
    Cyan,       Shamrock,    SkyBlue,      MoneyGreen,   Iris,       DarkBlue,   Blue,      FrenchBlue,
    Magenta,    Plum,        Violet,       Amethyst,     DarkMagenta, LightGray, Cream,     White,
};
static_assert(std::size(Set15) == 15 && std::size(Set20) == 20 && std::size(Gallery40) == 40);

}  // namespace

// Bits 24 to 31 are dropped, so ColorNone (0x1FFFFFFF) comes out as white and ColorDefault
// (0x20000000) as black.
color8 ColorToRGB(TColor Color) {
    const auto c = static_cast<std::uint32_t>(Color);
    return color8{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                  static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

TColor RGBToColor(color8 Color) { return ReadRGB24(&Color); }

bool SameRGB(color8 a, color8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TArray TintPalette(TColor Color) { return TintPaletteRGB(ColorToRGB(Color)); }

TArray TintPaletteRGB(color8 Color) {
    // Two colours make a single segment of 256 entries, so the divisor is 255 and the last entry
    // is exactly Color. A channel of 200 gives 25600 div 255 = 100 at entry 128.
    const color8 colors[2] = {color8{0, 0, 0}, Color};
    return GradientColorTable(colors);
}

color8 InterpolateColor(std::int32_t i, std::int32_t Steps, color8 C0, color8 C1) {
    // Also keeps the division below from dividing by zero.
    if (Steps <= 1) return C0;
    auto channel = [&](std::uint8_t c0, std::uint8_t c1) {
        // At i = Steps − 1 the quotient is c1 − c0, so the end colour is met exactly; i must stay
        // within 0 .. Steps − 1 for the sum to fit a byte. The division truncates toward zero,
        // also for a falling channel: from 255 to 0 in 128 steps, entry 1 is 255 − 255 div 127 =
        // 253.
        return static_cast<std::uint8_t>(c0 + std::int64_t(i) * (int(c1) - int(c0)) / (Steps - 1));
    };
    return color8{channel(C0.r, C1.r), channel(C0.g, C1.g), channel(C0.b, C1.b)};
}

TArray GradientColorTable(std::span<const color8> Colors) {
    TArray table = TArray::Create(dtColor8, 1, 256);
    auto* e = table.DataAs<color8>();
    // Without this cap, 258 or more colours would make step 0.
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(Colors.size(), 256));
    if (n == 0) return table;  // black (there is no step through no colours)
    if (n == 1) {
        std::fill(e, e + 256, Colors[0]);
        return table;
    }
    const std::int32_t step = 256 / (n - 1);
    std::int32_t k = 0;
    for (std::int32_t s = 0; s <= n - 2; ++s) {
        // The last segment takes what the division leaves over, so the lengths add up to 256: four
        // colours give 85, 85 and 86. A segment includes both its ends, so an inner colour closes
        // one segment and opens the next. With 256 colours step is 1, the first 254 segments hold
        // just their start colour and the last holds the final two.
        const std::int32_t steps = s == n - 2 ? 256 - (n - 2) * step : step;
        for (std::int32_t i = 0; i < steps && k < 256; ++i) e[k++] = InterpolateColor(i, steps, Colors[s], Colors[s + 1]);
    }
    return table;
}

void TintColor8(const TArray& A, color8 Color) {
    if (A.DataType() != dtColor8 || A.IsNullOrFree()) return;
    std::uint8_t tables[3][256];
    const std::uint8_t c[3] = {Color.r, Color.g, Color.b};
    // Each table maps 0 .. 255 linearly onto 0 .. c, so a full channel becomes the tint's own
    // value and 0 stays 0.
    for (int k = 0; k < 3; ++k) FillLinearLut(0, 255, 0, c[k], tables[k], dtUInt8);
    // An element is a whole RGB triple, so the count is pixels times channels, without a factor of
    // three.
    ApplyLut8Rgb(A.Data(), A.PixelCount() * A.ChannelCount(), tables[0], tables[1], tables[2]);
}

void TintColor16(const TArray& A, color8 Color) {
    if (A.DataType() != dtColor16 || A.IsNullOrFree()) return;
    // The three tables lie end to end, channel k starting at k × Lut16Size.
    std::vector<std::uint16_t> tables(3 * std::size_t(Lut16Size));
    const std::uint8_t c[3] = {Color.r, Color.g, Color.b};
    for (int k = 0; k < 3; ++k) {
        // The tint's byte is brought to the 16-bit range first, 255 becoming 65535, so a white
        // tint keeps full channels full.
        const auto c16 = static_cast<std::int64_t>(c[k] / 255.0 * 65535.0);
        FillLinearLut(0, 65535, 0, c16, tables.data() + k * Lut16Size, dtUInt16);
    }
    ApplyLut16Rgb(A.Data(), A.PixelCount() * A.ChannelCount(), tables.data(), tables.data() + Lut16Size,
                  tables.data() + 2 * Lut16Size);
}

void TintArrayRGB(const TArray& A, color8 Color) {
    // Black is stopped here, before any table is made: TintColor8 and TintColor16 do not test for
    // it and would map every channel to 0.
    if (Color.r == 0 && Color.g == 0 && Color.b == 0) return;
    if (A.DataType() == dtColor8) TintColor8(A, Color);
    else if (A.DataType() == dtColor16) TintColor16(A, Color);
}

void TintArray(const TArray& A, TColor Color) { TintArrayRGB(A, ColorToRGB(Color)); }

bool IsColorTable(const TArray& A, bool Exact256) {
    if (A.DataType() != dtColor8 || A.ChannelCount() != 1) return false;
    const std::int32_t sizes[4] = {A.XSize(), A.YSize(), A.ZSize(), A.TSize()};
    // Counts the axes longer than 1 and remembers the length of the last one, which is the table's
    // length when the count ends at 1. 1 × 256 × 1 × 1 passes; 256 × 256 (two long axes) and a
    // single pixel (none) do not.
    std::int32_t longer = 0, length = 0;
    for (std::int32_t s : sizes) {
        if (s < 1) return false;
        if (s > 1) {
            ++longer;
            length = s;
        }
    }
    return longer == 1 && (Exact256 ? length == 256 : length <= 256);
}

bool IsNoTintColor(TColor Color) {
    // Compares the whole value, top byte included, so the special colours are told apart only
    // while still a TColor.
    return Color == 0 || Color == 0xFFFFFF || Color == ColorNone || Color == ColorDefault;
}

std::string ColorNameRGB(color8 Color) {
    for (const TNamedColor& c : NamedColors)
        if (SameRGB(c.RGB, Color)) return LoadResString(*c.Name);
    // Exactly enough for "#", six digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%.2x%.2x%.2x", Color.r, Color.g, Color.b);
    return text;
}

std::string TintColorName(TColor Color) { return ColorNameRGB(ColorToRGB(Color)); }

std::int32_t GetTintColorSet(std::span<TColor> Colors) {
    const std::size_t n = Colors.size();
    std::span<const TColorIndex> set = n <= 15 ? std::span<const TColorIndex>(Set15)
                                     : n <= 20 ? std::span<const TColorIndex>(Set20)
                                               : std::span<const TColorIndex>(Gallery40);
    // Neither the caller's array nor the set is overrun: 18 slots get the first 18 of Set20, 50
    // slots get 40 colours, and an empty array returns 0.
    const std::size_t count = std::min(n, set.size());
    for (std::size_t i = 0; i < count; ++i) Colors[i] = RGBToColor(NamedColors[set[i]].RGB);
    return static_cast<std::int32_t>(count);
}
