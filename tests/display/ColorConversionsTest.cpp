/*
 * Checks the conversions between colour and grey pixels: three rules for reducing colour to grey,
 * the expansion of indices through a colour table, and the repetition of grey bytes as RGB.
 * Expected values are small enough to work out by hand. Calls with arrays that do not match must
 * leave the target as it was, which the tests show with marker values or a saved copy. The
 * expansions are also run inside a single buffer, where the order of writing matters.
 */
#include "display/ColorConversions.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/OwnedArray.h"

namespace {

TEST(ColorConversions, TheThreeGreyRules) {
    Owned c8(dtColor8, 1, 3);
    const std::uint8_t px[] = {255, 0, 0, 10, 20, 30, 255, 255, 255};
    std::copy(std::begin(px), std::end(px), c8.b());
    Owned g(dtUInt8, 1, 3);
    ColorToGrayWeighted(c8.a, g.a);
    // The weighted sum is cut, not rounded: (10, 20, 30) gives 2.13 + 14.30 + 2.17 = 18.6, stored
    // as 18. White must nevertheless reach 255.
    EXPECT_EQ(g.Bytes(), (std::vector<std::uint8_t>{54, 18, 255}));
    ColorToGrayAverage(c8.a, g.a);
    EXPECT_EQ(g.Bytes(), (std::vector<std::uint8_t>{85, 20, 255}));
    ColorToGrayMean(c8.a, g.a);
    EXPECT_EQ(g.Bytes(), (std::vector<std::uint8_t>{85, 20, 255}));

    Owned c16(dtColor16, 1, 2, 1, 1, 2);  // two frames
    const std::uint16_t w[] = {65535, 65535, 65535, 1000, 2000, 3000, 0, 0, 65535, 3, 3, 4};
    std::copy(std::begin(w), std::end(w), c16.p());
    Owned g16(dtUInt16, 1, 2, 1, 1, 2);
    // Only pixels on which the three rules agree are checked here. The last one lies in the second
    // frame and shows that the conversion does not stop after the first.
    for (auto rule : {&ColorToGrayWeighted, &ColorToGrayAverage, &ColorToGrayMean}) {
        rule(c16.a, g16.a);
        EXPECT_EQ(g16.p()[0], 65535);
        EXPECT_EQ(g16.p()[3], 3);  // (3, 3, 4) in the second frame
    }
    ColorToGrayWeighted(c16.a, g16.a);
    // The weights are float constants widened to double; writing them as double literals could
    // change a result that lies close to a whole number.
    EXPECT_EQ(g16.p()[1], std::uint16_t(double(0.212671f) * 1000 + double(0.715160f) * 2000 + double(0.072169f) * 3000));
    EXPECT_EQ(g16.p()[2], std::uint16_t(double(0.072169f) * 65535));
    ColorToGrayAverage(c16.a, g16.a);
    EXPECT_EQ(g16.p()[2], 21845);

    // mismatched arrays are left alone
    Owned wrong(dtUInt16, 1, 3);
    wrong.p()[0] = 7;
    ColorToGrayAverage(c8.a, wrong.a);
    EXPECT_EQ(wrong.p()[0], 7);
    Owned small(dtUInt8, 1, 2);
    small.b()[0] = 7;
    ColorToGrayMean(c8.a, small.a);
    EXPECT_EQ(small.b()[0], 7);
    ColorToGrayMean(g.a, g.a);  // not a colour source
    EXPECT_EQ(g.b()[0], 85);
    ColorToGrayMean(c8.a, TArray::CreateTemplate(dtUInt8, 1, 3));  // no memory: nothing
}

TEST(ColorConversions, ColourTablesAndGreyExpansion) {
    Owned table(dtColor8, 1, 3);
    const std::uint8_t t[] = {0, 0, 0, 255, 0, 0, 0, 255, 0};  // black, red, green
    std::copy(std::begin(t), std::end(t), table.b());
    Owned index(dtUInt8, 1, 5);
    const std::uint8_t idx[] = {0, 1, 2, 1, 200};  // 200 lies beyond the table
    std::copy(std::begin(idx), std::end(idx), index.b());
    Owned dest(dtColor8, 1, 5);
    // Index 200 has no entry among the three and comes out black.
    ApplyColorTable(index.a, dest.a, table.a);
    EXPECT_EQ(dest.Bytes(),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0}));

    // in place: the index bytes at the start of a buffer of three bytes a pixel
    Owned shared(dtColor8, 1, 4);
    const std::uint8_t first[] = {2, 1, 0, 2};
    std::copy(std::begin(first), std::end(first), shared.b());
    // The copy refers to the same memory, and SetConfig changes only its own type, so shared.a
    // remains a colour array over the same bytes. The pixels must be expanded from the last to the
    // first: writing pixel 0 first would fill bytes 0..2 and destroy the indices 1 and 0 that are
    // still to be read.
    TArray asIndex = shared.a;
    asIndex.SetConfig(dtUInt8);
    ApplyColorTable(asIndex, shared.a, table.a);
    EXPECT_EQ(shared.Bytes(), (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0}));

    // refusals: not a colour table, sizes differ, index of another type
    const auto before = dest.Bytes();
    // Two rows of colours are not accepted as a table, although the type is right.
    Owned notTable(dtColor8, 1, 2, 2);
    ApplyColorTable(index.a, dest.a, notTable.a);
    Owned other(dtUInt8, 1, 4);
    ApplyColorTable(other.a, dest.a, table.a);
    Owned words(dtUInt16, 1, 5);
    ApplyColorTable(words.a, dest.a, table.a);
    EXPECT_EQ(dest.Bytes(), before);

    std::uint8_t grey[6] = {1, 2, 9, 9, 9, 9};
    // Again the last pixel has to be written first; otherwise the 2 in the second byte would be
    // lost to the copies of the 1.
    ExpandGrayToRGB(grey, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(grey, grey + 6), (std::vector<std::uint8_t>{1, 1, 1, 2, 2, 2}));
}

}  // namespace
