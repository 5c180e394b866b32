// Colour channels: merging grey layers with and without equalising, white
// added or averaged, extracting components and the white part, reducing colour
// arrays in place, the arrays the routines refuse, the error texts and the
// "Color" settings.

#include "display/ColorChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "core/LookUpTables.h"
#include "display/ColorSettings.h"
#include "support/OwnedArray.h"

// Comparison and printing of pixels, beside color8 so that lookup finds them.
static bool operator==(color8 a, color8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
static std::ostream& operator<<(std::ostream& os, color8 c) {
    // The components are bytes, which a stream would print as characters; int makes a failed
    // comparison readable.
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

namespace {

// Sets the merge settings for one test and puts the defaults back.
struct TMergeSettings {
    TMergeSettings(bool equalize, bool fixBlack = false) {
        SetMergeEqualize(equalize);
        SetMergeFixBlackLevel(fixBlack);
    }
    ~TMergeSettings() {
        // Writes the fixed defaults and not the values found on entry, so guards must not be
        // nested: an inner one would undo the settings of the outer. The white limit and the
        // collapse flag are reset too, because tests set them after construction.
        SetMergeEqualize(false);
        SetMergeFixBlackLevel(false);
        SetMergeMaxWhiteAdjust(DefaultMergeMaxWhiteAdjust);
        SetMergeCollapseToMean(false);
    }
};

// A one-row dtUInt8 layer.
Owned Layer(std::vector<std::uint8_t> values) {
    Owned a(dtUInt8, 1, std::int32_t(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) a.b()[i] = values[i];
    return Owned(a.a.DupCopy());
}

// Reads the data as color8, so it suits dtColor8 arrays only; a dtColor16 array has pixels of
// twice the size and would be misread.
std::vector<color8> Pixels(const Owned& c) {
    const auto* p = c.a.DataAs<color8>();
    return std::vector<color8>(p, p + c.a.PixelCount());
}

// The settings are shared by the whole process, so this passes in any test order only while tests
// that change them restore these same values. TMergeSettings does not cover ExtractAllWhite; a
// test that sets it must put it back itself.
TEST(ColorChannels, SettingsDefaults) {
    EXPECT_STREQ(SettingsColorKey, "Color");
    EXPECT_FALSE(MergeEqualize());
    EXPECT_FALSE(MergeFixBlackLevel());
    EXPECT_EQ(MergeMaxWhiteAdjust(), 200);
    EXPECT_FALSE(MergeCollapseToMean());
    EXPECT_FALSE(ExtractAllWhite());
}

TEST(ColorChannels, MergeCopiesLayersAndAddsWhiteWithSaturation) {
    TMergeSettings settings(false);
    Owned r = Layer({200, 1, 0}), g = Layer({50, 2, 255}), b = Layer({0, 3, 128}), w = Layer({100, 0, 1});
    Owned dst(dtColor8, 1, 3);
    MergeColorChannels(r.a, g.a, b.a, TArray::Null(), dst.a, 100);
    EXPECT_EQ(Pixels(dst), (std::vector<color8>{{200, 50, 0}, {1, 2, 3}, {0, 255, 128}}));
    // With no colour layers, the white goes on top of what the first merge left in dst. Each
    // component saturates by itself: 200 + 100 is held at 255 while 50 + 100 gives 150, and in the
    // last pixel 255 + 1 stays 255.
    MergeColorChannels(TArray::Null(), TArray::Null(), TArray::Null(), w.a, dst.a, 100);
    EXPECT_EQ(Pixels(dst), (std::vector<color8>{{255, 150, 100}, {1, 2, 3}, {1, 255, 129}}));
    // absent layers leave their components as they were
    Owned only = Layer({9, 9, 9});
    MergeColorChannels(TArray::Null(), only.a, TArray::Null(), TArray::Null(), dst.a, 100);
    EXPECT_EQ(Pixels(dst), (std::vector<color8>{{255, 9, 100}, {1, 9, 3}, {1, 9, 129}}));
}

TEST(ColorChannels, MergeOfSixteenBitLayersAcrossChunks) {
    TMergeSettings settings(false);
    const int n = 5000;  // more than one chunk of the merge
    Owned r(dtUInt16, 1, n), w(dtUInt16, 1, n), dst(dtColor16, 1, n);
    // The largest red is 4999 * 13 = 64987, which still fits in 16 bits. With 60000 added,
    // saturation begins at i = 426 (5538 + 60000 = 65538), so the first chunk holds both plain and
    // saturated sums. Green and blue have no layer and show the white alone.
    for (int i = 0; i < n; ++i) r.p()[i] = std::uint16_t(i * 13), w.p()[i] = std::uint16_t(60000);
    MergeColorChannels(r.a, TArray::Null(), TArray::Null(), w.a, dst.a, 100);
    const auto* c = dst.a.DataAs<color16>();
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(c[i].r, std::min(65535, i * 13 + 60000)) << i;
        ASSERT_EQ(c[i].g, 60000);
        ASSERT_EQ(c[i].b, 60000);
    }
}

// Three layers of many pixels (the vector path and its tail) against the layers
// put in one by one through their own tables.
template <typename T, TDataType Grey, TDataType Colour>
void CheckThreeLayers(bool equalize, int n = 5000 + 7) {
    // The default count of 5007 passes one chunk and is odd, so that pixels remain after the
    // vector steps. The result of the three-layer merge must equal, byte for byte, that of the
    // slower single-layer routines.
    TMergeSettings settings(equalize);
    Owned layer[3] = {Owned(Grey, 1, n), Owned(Grey, 1, n), Owned(Grey, 1, n)};
    std::uint32_t seed = 7;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < n; ++i) {
            // A fixed seed makes the pixels the same on each run. The upper bits are used because
            // the low bits of such a generator repeat after short periods. Layer 0 lies in 0..99,
            // layer 1 in 20..169 and layer 2 in 40..239, so the values also fit a byte and each
            // layer needs a different table when equalising.
            seed = seed * 1664525u + 1013904223u;
            // ranges that differ per layer
            layer[k].a.template DataAs<T>()[i] = T(20 * k + (seed >> 16) % (100 + 50 * k));
        }
    Owned dst(Colour, 1, n), want(Colour, 1, n);
    MergeColorChannels(layer[0].a, layer[1].a, layer[2].a, TArray::Null(), dst.a, 100);
    // The common low end starts above any 16-bit value and the high end at 0, so the first layer
    // replaces both.
    std::int64_t lo[3], hi[3], commonLo = 1 << 30, commonHi = 0;
    for (int k = 0; k < 3; ++k) {
        const T* p = layer[k].a.template DataAs<T>();
        lo[k] = *std::min_element(p, p + n);
        hi[k] = *std::max_element(p, p + n);
        commonLo = std::min(commonLo, lo[k]);
        commonHi = std::max(commonHi, hi[k]);
    }
    for (int k = 0; k < 3; ++k) {
        if (!equalize) {
            InsertColorChannel(layer[k].a, want.a, k);
            continue;
        }
        // Equalising maps a layer's own minimum and maximum onto the common pair, so this table
        // repeats for one layer what the merge has to do for three at once.
        Owned lut(CreateLinearLutArray(Grey, lo[k], hi[k], commonLo, commonHi));
        InsertColorChannelLut(layer[k].a, want.a, lut.a, k);
    }
    EXPECT_EQ(dst.Bytes(), want.Bytes());
}

TEST(ColorChannels, MergesThreeLayersOfManyPixels) {
    CheckThreeLayers<std::uint8_t, dtUInt8, dtColor8>(false);
    CheckThreeLayers<std::uint8_t, dtUInt8, dtColor8>(true);
    CheckThreeLayers<std::uint8_t, dtUInt8, dtColor8>(true, 300007);  // many chunks
    CheckThreeLayers<std::uint16_t, dtUInt16, dtColor16>(false);
    CheckThreeLayers<std::uint16_t, dtUInt16, dtColor16>(true);
}

TEST(ColorChannels, EqualizeStretchesEveryLayerOntoTheCommonRange) {
    {
        TMergeSettings settings(true);
        Owned r = Layer({10, 15, 20}), g = Layer({0, 100, 200}), dst(dtColor8, 1, 3);
        MergeColorChannels(r.a, g.a, TArray::Null(), TArray::Null(), dst.a, 100);
        // Red runs over 10..20 and the common range is 0..200, so 15, halfway, becomes 100. Green
        // already fills the common range and keeps its values; the absent blue stays 0.
        EXPECT_EQ(Pixels(dst), (std::vector<color8>{{0, 0, 0}, {100, 100, 0}, {200, 200, 0}}));
    }
    {
        // with a fixed black level the common range starts at 0
        TMergeSettings settings(true, true);
        Owned r = Layer({50, 100, 150}), g = Layer({100, 150, 200}), dst(dtColor8, 1, 3);
        MergeColorChannels(r.a, g.a, TArray::Null(), TArray::Null(), dst.a, 100);
        // Only the common low end is moved to 0. The layers still start from their own minimum, so
        // red 50 and green 100 both become 0, and red 100, the middle of 50..150, becomes 100.
        EXPECT_EQ(Pixels(dst), (std::vector<color8>{{0, 0, 0}, {100, 100, 0}, {200, 200, 0}}));
    }
    {
        // a constant layer goes to the low end of the common range
        TMergeSettings settings(true);
        Owned r = Layer({7, 7, 7}), g = Layer({5, 50, 105}), dst(dtColor8, 1, 3);
        MergeColorChannels(r.a, g.a, TArray::Null(), TArray::Null(), dst.a, 100);
        // The constant layer has no width to divide by. Its 7 goes to 5, the low end of 5..105,
        // and does not keep its value.
        EXPECT_EQ(Pixels(dst), (std::vector<color8>{{5, 5, 0}, {5, 50, 0}, {5, 105, 0}}));
    }
}

// When equalising, white is averaged with each component and not added as in the plain merge. The
// percentage is first held to 0..MaxAdjust and then scales the top of the white table.
TEST(ColorChannels, EqualizedWhiteIsAveragedThroughTheTable) {
    struct Row {
        const char* Name;
        int Percent, MaxAdjust;
        std::vector<color8> Want;
    };
    // red 0..100, white 0..100: the white table maps 0..100 onto 0..top
    const Row rows[] = {
        {"100 %", 100, 200, {{0, 0, 0}, {50, 25, 25}, {100, 50, 50}}},      // top 100
        {"500 % is 200 %", 500, 200, {{0, 0, 0}, {75, 50, 50}, {150, 100, 100}}},  // top 200
        {"200 %", 200, 200, {{0, 0, 0}, {75, 50, 50}, {150, 100, 100}}},
        {"limit 50", 500, 50, {{0, 0, 0}, {37, 12, 12}, {75, 25, 25}}},      // top 50
        {"negative", -20, 200, {{0, 0, 0}, {25, 0, 0}, {50, 0, 0}}},           // top 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TMergeSettings settings(true);
        SetMergeMaxWhiteAdjust(row.MaxAdjust);
        // Red maps 0..100 onto itself, which leaves the white table as the only change. With top
        // 50, the middle pixel has white 25: red is (50 + 25) / 2 = 37 and green 25 / 2 = 12, both
        // cut down to whole numbers.
        Owned r = Layer({0, 50, 100}), w = Layer({0, 50, 100}), dst(dtColor8, 1, 3);
        MergeColorChannels(r.a, TArray::Null(), TArray::Null(), w.a, dst.a, row.Percent);
        EXPECT_EQ(Pixels(dst), row.Want);
    }
    // The white end beyond the type's maximum is held at it: 2 x 200 gives 255, not 400 mod 256.
    TMergeSettings settings(true);
    Owned r = Layer({0, 200}), w = Layer({0, 200}), dst(dtColor8, 1, 2);
    MergeColorChannels(r.a, TArray::Null(), TArray::Null(), w.a, dst.a, 200);
    // With the white end held at 255, red is (200 + 255) / 2 = 227 and the other components are
    // 255 / 2 = 127.
    EXPECT_EQ(Pixels(dst), (std::vector<color8>{{0, 0, 0}, {227, 127, 127}}));
}

TEST(ColorChannels, MergeRefusesLayersThatDoNotFit) {
    TMergeSettings settings(false);
    Owned r = Layer({1, 2, 3}), dst(dtColor8, 1, 3);
    // Each array breaks one condition: component type, length, channel count, a real type, and for
    // tall a second slice that doubles the pixel count.
    Owned wide(dtUInt16, 1, 3), longer(dtUInt8, 1, 4), twoChannels(dtUInt8, 2, 3), real(dtReal32, 1, 3);
    Owned tall(dtUInt8, 1, 3, 1, 2), grey(dtUInt8, 1, 3);
    for (const Owned* bad : {&wide, &longer, &twoChannels, &real, &tall}) {
        MergeColorChannels(r.a, bad->a, TArray::Null(), TArray::Null(), dst.a, 100);
        MergeColorChannels(r.a, TArray::Null(), TArray::Null(), bad->a, dst.a, 100);
        // One bad layer cancels the whole merge. The red layer fits, yet it must not be written
        // either, so dst keeps its zeros through all the rounds.
        EXPECT_EQ(Pixels(dst), (std::vector<color8>(3, color8{0, 0, 0})));
    }
    // a target that is not colour
    MergeColorChannels(r.a, TArray::Null(), TArray::Null(), TArray::Null(), grey.a, 100);
    EXPECT_EQ(grey.Bytes(), (std::vector<std::uint8_t>(3, 0)));
}

TEST(ColorChannels, InsertAndAddRefuseWhatTheyCannotHandle) {
    Owned g = Layer({5, 6}), c(dtColor8, 1, 2), c16(dtColor16, 1, 2), lut16(CreateLutArray(dtUInt16));
    Owned shortLut(dtUInt8, 1, 255);
    InsertColorChannel(g.a, c.a, 3);
    InsertColorChannel(g.a, c.a, -1);
    InsertColorChannel(g.a, c16.a, 0);      // other component type
    InsertColorChannel(c.a, c.a, 0);        // colour as grey
    InsertColorChannelLut(g.a, c.a, lut16.a, 0);
    InsertColorChannelLut(g.a, c.a, shortLut.a, 0);
    AddWhiteChannelLut(g.a, c.a, shortLut.a);
    AddWhiteChannel(g.a, c16.a);
    // One check serves the calls above that target c: component numbers outside 0..2, a colour
    // source, and tables of the wrong type or length must each leave it at zero.
    EXPECT_EQ(Pixels(c), (std::vector<color8>(2, color8{0, 0, 0})));
    // a table of the right kind is used
    Owned lut(CreateLinearLutArray(dtUInt8, 0, 255, 255, 0));
    InsertColorChannelLut(g.a, c.a, lut.a, 2);
    // The table runs backwards, 0..255 onto 255..0, so 5 gives 250 and 6 gives 249. Only component
    // 2, blue, is written.
    EXPECT_EQ(Pixels(c), (std::vector<color8>{{0, 0, 250}, {0, 0, 249}}));
}

TEST(ColorChannels, ExtractsComponentsAndTheWhitePart) {
    Owned c(dtColor8, 1, 2);
    c.a.DataAs<color8>()[0] = {30, 200, 90};
    c.a.DataAs<color8>()[1] = {7, 6, 5};
    Owned g(dtUInt8, 1, 2);
    // The white part of a pixel is its smallest component. The two pixels have it in different
    // places, red in the first and blue in the second.
    MinColorComponent(c.a, g.a);
    EXPECT_EQ(g.b()[0], 30);
    EXPECT_EQ(g.b()[1], 5);
    ExtractColorComponent(c.a, g.a, 2);
    EXPECT_EQ(g.b()[0], 90);
    EXPECT_EQ(g.b()[1], 5);
    // a grey array of more pixels takes the colour's pixels at its start
    Owned longer(dtUInt8, 1, 3, 2);
    ExtractColorComponent(c.a, longer.a, 1);
    EXPECT_EQ(longer.Bytes()[0], 200);
    EXPECT_EQ(longer.Bytes()[1], 6);
    // refused: a shorter grey, the wrong type, a component number outside 0..2
    Owned one(dtUInt8, 1, 1), g16(dtUInt16, 1, 2), fresh(dtUInt8, 1, 2);
    ExtractColorComponent(c.a, one.a, 0);
    MinColorComponent(c.a, g16.a);
    ExtractColorComponent(c.a, fresh.a, 3);
    EXPECT_EQ(one.b()[0], 0);
    EXPECT_EQ(g16.p()[0], 0);
    EXPECT_EQ(fresh.b()[0], 0);
    Owned c16(dtColor16, 1, 1), w16(dtUInt16, 1, 1);
    c16.a.DataAs<color16>()[0] = {40000, 300, 65535};
    MinColorComponent(c16.a, w16.a);
    EXPECT_EQ(w16.p()[0], 300);
}

TEST(ColorChannels, ReducesColourToOneChannelInPlace) {
    struct Row {
        const char* Name;
        int Channel;
        bool CollapseToMean;
        std::uint16_t Want0, Want1;
    };
    // pixels (30, 200, 91) and (65535, 1, 2)
    const Row rows[] = {
        {"red", 0, false, 30, 65535},
        {"green", 1, false, 200, 1},
        {"blue", 2, false, 91, 2},
        {"mean", -1, false, 107, 21846},
        {"always the mean", 0, true, 107, 21846},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        TMergeSettings settings(false);
        // Set after the guard is constructed, and reset by the guard's destructor at the end of
        // each round.
        SetMergeCollapseToMean(r.CollapseToMean);
        // A bare TArray, because the call changes the type and size of the array itself; the loop
        // therefore frees it by hand at its end.
        TArray a = TArray::Create(dtColor16, 1, 2);
        a.DataAs<color16>()[0] = {30, 200, 91};
        a.DataAs<color16>()[1] = {65535, 1, 2};
        ReduceColorToChannel(a, r.Channel);
        EXPECT_EQ(a.DataType(), dtUInt16);
        // Two pixels of two bytes are left of the twelve bytes the colour array held.
        EXPECT_EQ(a.DataSize(), 4);
        EXPECT_EQ(a.DataAs<std::uint16_t>()[0], r.Want0);
        // The mean needs a sum wider than 16 bits: 65535 + 1 + 2 = 65538, and a third of it is
        // 21846. In the last row the collapse setting overrides channel 0, so the first pixel
        // gives 321 / 3 = 107 and not its red 30.
        EXPECT_EQ(a.DataAs<std::uint16_t>()[1], r.Want1);
        a.FreeData();
    }
    // other channels and grey arrays stay as they are
    Owned c(dtColor8, 1, 2);
    c.a.DataAs<color8>()[0] = {1, 2, 3};
    // Channel -1 asks for the mean, but -2 has no meaning and is refused just as 3 is.
    ReduceColorToChannel(c.a, 3);
    ReduceColorToChannel(c.a, -2);
    EXPECT_EQ(c.a.DataType(), dtColor8);
    EXPECT_EQ(c.Bytes()[2], 3);
    Owned g = Layer({4, 5});
    ReduceColorToChannel(g.a, 0);
    EXPECT_EQ(g.a.DataType(), dtUInt8);
    EXPECT_EQ(g.b()[1], 5);
}

TEST(ColorChannels, ErrorTexts) {
    EXPECT_EQ(EColorError(1).Message(), "Only true color images are allowed");
    EXPECT_EQ(EColorError(1).Code(), 1);
    EXPECT_EQ(EColorError(13).Message(), "Merge images must all be the same size");
    // Codes without a text of their own share one general message, whether they are small like 6
    // or far off like 99.
    EXPECT_EQ(EColorError(6).Message(), "Color function error");
    EXPECT_EQ(EColorError(99).Message(), "Color function error");
}

}  // namespace
