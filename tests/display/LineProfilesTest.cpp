/*
 * Checks how a line between two image points becomes a sequence of pixel values. The test images
 * are filled so that a sample's value tells its position, and a wrong pixel, order or channel
 * therefore shows up in the compared numbers. The tests move from integer profiles and refused
 * input through a sweep over many end points to profiles split by channel, reversal and conversion
 * to integers. Array results go into Owned, while refused ones are compared with Null directly.
 */
#include "display/LineProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/OwnedArray.h"

namespace {

// A dtInt16 image whose pixel (x, y) holds y × 100 + x (negated in frame 1).
void Number(const TArray& img) {
    // Values are unique only while x stays below 100; the largest in the 10 × 10 image, 909, fits
    // a 16-bit sample.
    for (std::int32_t z = 0; z < img.ZSize(); ++z)
        for (std::int32_t y = 0; y < img.YSize(); ++y)
            for (std::int32_t x = 0; x < img.XSize(); ++x)
                *reinterpret_cast<std::int16_t*>(img.Address(x, y, z)) = std::int16_t((z ? -1 : 1) * (y * 100 + x));
}

// Turns expected points into the values Number stores for them, so profiles compare as plain
// integers; sign -1 gives the values of frame 1.
TIntArray Pixels(std::initializer_list<TPoint> pts, int sign = 1) {
    TIntArray v;
    for (TPoint p : pts) v.push_back(sign * (p.y * 100 + p.x));
    return v;
}

TEST(LineProfiles, PixelSequences) {
    Owned img(dtInt16, 1, 10, 10, 2);
    Number(img.a);
    struct Case {
        TPoint a, b;
        TIntArray want;
    };
    // The coordinate on the shorter axis is rounded down whichever way the line runs: between (0,
    // 0) and (4, 2) the exact y at x = 1 is 0.5 and gives 0, at x = 3 it is 1.5 and gives 1. A
    // reversed line therefore visits the same pixels backwards.
    const Case cases[] = {
        {{0, 0}, {4, 2}, Pixels({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}})},
        {{4, 2}, {0, 0}, Pixels({{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}})},
        {{0, 0}, {1, 4}, Pixels({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}})},
        {{1, 4}, {0, 0}, Pixels({{1, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}})},
        {{3, 5}, {3, 1}, Pixels({{3, 5}, {3, 4}, {3, 3}, {3, 2}, {3, 1}})},
        {{2, 7}, {6, 7}, Pixels({{2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}})},
        {{0, 9}, {9, 0}, Pixels({{0, 9}, {1, 8}, {2, 7}, {3, 6}, {4, 5}, {5, 4}, {6, 3}, {7, 2}, {8, 1}, {9, 0}})},
        {{5, 0}, {4, 9}, Pixels({{5, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetLineProfile(img.a, c.a, c.b, 0, 0), c.want)
            << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ")";
        // The longer axis sets the length, both ends included: (0, 0) to (4, 2) gives max(4, 2) +
        // 1 = 5.
        EXPECT_EQ(ProfileLength(c.a, c.b), std::int64_t(c.want.size()));
    }
    // signed values of frame 1
    EXPECT_EQ(GetLineProfile(img.a, {0, 0}, {4, 2}, 1, 0), Pixels({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}, -1));

    // the Null profile: points on the edge or outside, equal points, frames that do not exist
    for (auto [a, b] : {std::pair{TPoint{0, 0}, TPoint{10, 0}}, std::pair{TPoint{0, 10}, TPoint{0, 0}},
                        std::pair{TPoint{3, 3}, TPoint{3, 3}}, std::pair{TPoint{-1, 0}, TPoint{2, 2}},
                        std::pair{TPoint{INT32_MIN, 0}, TPoint{INT32_MAX, 0}}}) {
        TArray p = LineProfile(img.a, a, b, 0, 0, false);
        EXPECT_TRUE(p.IsNull());
    }
    EXPECT_TRUE(LineProfile(img.a, {0, 0}, {1, 1}, 2, 0, false).IsNull());
    EXPECT_TRUE(LineProfile(img.a, {0, 0}, {1, 1}, 0, -1, false).IsNull());
    EXPECT_TRUE(GetLineProfile(TArray::Null(), {0, 0}, {1, 1}, 0, 0).empty());
    // No image limits these points, so 4294967295 steps plus the first pixel need a 64-bit result.
    EXPECT_EQ(ProfileLength({INT32_MIN, 0}, {INT32_MAX, 5}), 4294967296LL);
}

TEST(LineProfiles, EveryLineEndsAtItsEndPoint) {
    // all lines from two corners of a 100 × 100 frame to every pixel (0,0 to
    // 7,9 ended at 6,9 when the step was worked out in floating point)
    constexpr int kSize = 100;
    Owned img(dtInt32, 1, kSize, kSize);
    // With x below 1000, value % 1000 gives back x and value / 1000 gives back y; the largest
    // value, 99099, needs more than 16 bits.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) *reinterpret_cast<std::int32_t*>(img.a.Address(x, y)) = y * 1000 + x;
    EXPECT_EQ(GetLineProfile(img.a, {0, 0}, {7, 9}, 0, 0).back(), 9007);
    int bad = 0;
    // The two top corners give lines running both right and left.
    for (TPoint a : {TPoint{0, 0}, TPoint{kSize - 1, 0}}) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const TPoint b{x, y};
                // Equal points have an empty profile, on which front() and back() would be
                // invalid.
                if (b == a) continue;
                const TIntArray p = GetLineProfile(img.a, a, b, 0, 0);
                // The length is compared first, so an empty profile never reaches front() or
                // back().
                bool ok = std::int64_t(p.size()) == ProfileLength(a, b) && p.front() == a.y * 1000 + a.x &&
                          p.back() == b.y * 1000 + b.x;
                // one pixel at a time: the long axis by 1, the other by at most 1
                for (std::size_t i = 1; ok && i < p.size(); ++i) {
                    const int sx = std::abs(p[i] % 1000 - p[i - 1] % 1000), sy = std::abs(p[i] / 1000 - p[i - 1] / 1000);
                    // A step of 0 on both axes would be a repeated pixel, a step of 2 a gap.
                    ok = std::max(sx, sy) == 1;
                }
                // Each failure is counted, but only the first five are printed.
                if (!ok && ++bad <= 5) ADD_FAILURE() << "(" << a.x << "," << a.y << ")-(" << x << "," << y << ")";
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST(LineProfiles, SplitColourAndComplexProfiles) {
    Owned rgb(dtColor8, 1, 3, 2);
    for (int i = 0; i < 18; ++i) rgb.b()[i] = std::uint8_t(i);
    // Splitting gives one row per channel: the reds 0, 3, 6, then the greens 1, 4, 7, then the
    // blues 2, 5, 8.
    Owned split(LineProfile(rgb.a, {0, 0}, {2, 0}, 0, 0, true));
    ASSERT_EQ(split.a.DataType(), dtUInt8);
    ASSERT_EQ(split.a.XSize(), 3);
    ASSERT_EQ(split.a.YSize(), 3);
    EXPECT_EQ(split.Bytes(), (std::vector<std::uint8_t>{0, 3, 6, 1, 4, 7, 2, 5, 8}));
    TIntArray r, g, b;
    // Pixel (2, 1) is the sixth pixel and starts at sample 15, so walking left reads the reds 15,
    // 12, 9.
    GetColorLineProfile(rgb.a, {2, 1}, {0, 1}, 0, 0, r, g, b);
    EXPECT_EQ(r, (TIntArray{15, 12, 9}));
    EXPECT_EQ(g, (TIntArray{16, 13, 10}));
    EXPECT_EQ(b, (TIntArray{17, 14, 11}));
    EXPECT_TRUE(GetLineProfile(rgb.a, {0, 0}, {2, 0}, 0, 0).empty());  // colour: no integer array

    Owned c16(dtColor16, 1, 2);
    // Red of pixel 1; as a signed 16-bit value 60000 would turn negative.
    c16.p()[3] = 60000;
    GetColorLineProfile(c16.a, {1, 0}, {0, 0}, 0, 0, r, g, b);
    EXPECT_EQ(r, (TIntArray{60000, 0}));

    Owned cx(dtComplex32, 1, 2);
    float* f = cx.a.DataAs<float>();
    // Real and imaginary parts alternate: pixel 0 is (1, -1), pixel 1 is (2, -2).
    f[0] = 1, f[1] = -1, f[2] = 2, f[3] = -2;
    Owned cs(LineProfile(cx.a, {1, 0}, {0, 0}, 0, 0, true));
    ASSERT_EQ(cs.a.DataType(), dtReal32);
    ASSERT_EQ(cs.a.YSize(), 2);
    EXPECT_EQ(cs.a.DataAs<float>()[0], 2);
    EXPECT_EQ(cs.a.DataAs<float>()[3], -1);

    // several channels: unsplit, as the profile of any other image
    Owned cx2(dtComplex64, 2, 3);
    Owned un(LineProfile(cx2.a, {0, 0}, {2, 0}, 0, 0, true));
    EXPECT_EQ(un.a.DataType(), dtComplex64);
    EXPECT_EQ(un.a.ChannelCount(), 2);
    EXPECT_EQ(un.a.YSize(), 1);

    Owned real(dtReal32, 1, 3);
    EXPECT_TRUE(GetLineProfile(real.a, {0, 0}, {2, 0}, 0, 0).empty());
    // The three arrays still hold the 16-bit results, so this also shows that they are emptied.
    GetColorLineProfile(real.a, {0, 0}, {2, 0}, 0, 0, r, g, b);
    EXPECT_TRUE(r.empty() && g.empty() && b.empty());
}

TEST(LineProfiles, ReverseProfile) {
    Owned p(dtUInt16, 3, 4);
    for (int i = 0; i < 12; ++i) p.p()[i] = std::uint16_t(i);
    // Whole pixels change places while their channels keep their order: the last pixel 9, 10, 11
    // comes first.
    ReverseProfile(p.a);
    EXPECT_EQ(p.p()[0], 9);
    EXPECT_EQ(p.p()[2], 11);
    EXPECT_EQ(p.p()[9], 0);
    Owned two(dtUInt8, 1, 2, 2);
    two.b()[0] = 1;
    ReverseProfile(two.a);  // two axes: nothing
    EXPECT_EQ(two.b()[0], 1);
    Owned u(dtUInt1, 1, 3);
    u.b()[2] = 1;
    EXPECT_EQ(ProfileToIntArray(u.a), (TIntArray{0, 0, 1}));
    Owned w(dtInt32, 2, 2);
    // Sample 2 is the first channel of pixel 1; the integer array takes one value per pixel, from
    // that channel.
    w.a.DataAs<std::int32_t>()[2] = -70000;
    EXPECT_EQ(ProfileToIntArray(w.a), (TIntArray{0, -70000}));
}

}  // namespace
