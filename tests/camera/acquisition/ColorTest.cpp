/*
 * Checks white balance and demosaicing of 16-bit camera frames, by hand-worked values and by slow,
 * plain computations of the same rules on random frames. Small helpers fill an array from a list
 * of ints, run a decoder and read the result back as ints, so whole frames compare as vectors.
 * Balancing changes a frame in place, while decoding writes to a separate output that must already
 * have the right type and size. The random tests run once with the vector paths and once without;
 * that switch outlives the call, so they turn it on again at the end.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "camera/acquisition/ColorCalibration.h"
#include "camera/acquisition/ColorDecoding.h"
#include "camera/acquisition/ColorVectorPaths.h"

#include "support/OwnedArray.h"

namespace {

// The caller takes over the array, in these tests by wrapping it in Owned. The list may hold no
// more than xs × ys × zs samples, as the loop writes one for each entry without checking the
// array's size.
TArray Raw(int xs, int ys, const std::vector<int>& samples, int zs = 1) {
    TArray a = TArray::Create(dtUInt16, 1, xs, ys, zs);
    for (std::size_t i = 0; i < samples.size(); ++i) a.DataAs<std::uint16_t>()[i] = std::uint16_t(samples[i]);
    return a;
}

std::vector<int> Samples(const TArray& a) {
    // A colour pixel counts as three samples, so two RGB pixels come back as six ints in red,
    // green, blue order. The array must hold 16-bit samples.
    const std::int64_t n = a.PixelCount() * a.SamplesPerPixel();
    return std::vector<int>(a.DataAs<std::uint16_t>(), a.DataAs<std::uint16_t>() + n);
}

// The divisor stored here is not the one the Bayer balance divides by: that comes as a separate
// argument, and a 0 there disables the balance even with 1024 stored.
TColorBalance Balance(int r, int g, int b, int d) {
    TColorBalance cb;
    cb.fRedScale = std::uint16_t(r);
    cb.fGreenScale = std::uint16_t(g);
    cb.fBlueScale = std::uint16_t(b);
    cb.fDivisor = std::uint16_t(d);
    return cb;
}

TEST(WhiteBalance, BayerScalesRedAndBlueAroundTheBlackLevel) {
    // cloRGGB rows: R G R G / G B G B; red ×2, blue ×½, black 100
    Owned raw(Raw(4, 2, {1100, 1100, 50, 90, 1100, 1100, 7, 40000}));
    raw.p()[2] = 50;
    const TColorBalance cb = Balance(2048, 1024, 512, 1024);
    ApplyColorBalanceBayer(raw.a, cb, 1024, 100, cloRGGB);
    // Each red or blue sample becomes black + (v − black) × scale / divisor. Red 1100 gives 100 +
    // 1000 × 2 = 2100 and red 50 gives 100 − 50 × 2 = 0; blue 40000 gives 100 + 39900 / 2 = 20050.
    // The green samples 1100, 90 and 7 stay as they were.
    EXPECT_EQ(Samples(raw.a), (std::vector<int>{2100, 1100, 0, 90, 1100, 600, 7, 20050}));

    Owned red(Raw(2, 2, {40000, 0, 0, 0}));
    ApplyColorBalanceBayer(red.a, cb, 1024, 100, cloRGGB);
    // 100 + 39900 × 2 = 79900 does not fit in 16 bits and must stop at 65535 instead of wrapping
    // round.
    EXPECT_EQ(red.p()[0], 65535);
    Owned below(Raw(2, 2, {90, 0, 0, 0}));
    ApplyColorBalanceBayer(below.a, cb, 1024, 100, cloRGGB);
    EXPECT_EQ(below.p()[0], 80);  // below the black level moves further down

    // gains of 1 leave everything; a zero divisor or no layout changes nothing
    const std::vector<int> ramp{1, 2, 3, 4, 5, 6, 7, 8};
    for (auto [bal, div, layout] : {std::tuple{Balance(1024, 1024, 1024, 1024), 1024, cloRGGB},
                                   std::tuple{Balance(2048, 1024, 512, 1024), 0, cloRGGB},
                                   std::tuple{Balance(2048, 1024, 512, 1024), 1024, cloNone}}) {
        Owned r(Raw(4, 2, ramp));
        ApplyColorBalanceBayer(r.a, bal, std::uint16_t(div), 0, layout);
        EXPECT_EQ(Samples(r.a), ramp);
    }
    // scales from 32768 up do not overflow: (65535 − 0) × 65535 / 1 clamps to 65535
    Owned big(Raw(2, 2, {65535, 0, 0, 1}));
    // The product 65535 × 65535 is 4294836225, past the range of a signed 32-bit int. The blue
    // sample 1 reaches exactly 65535 without clamping.
    ApplyColorBalanceBayer(big.a, Balance(65535, 1, 65535, 1), 1, 0, cloRGGB);
    EXPECT_EQ(Samples(big.a), (std::vector<int>{65535, 0, 0, 65535}));
}

TEST(WhiteBalance, EveryLayoutScalesItsOwnSites) {
    // red ×2, blue ×3 with black 0 on a frame of ones: the result shows each site
    struct Case {
        TColorLayout Layout;
        std::vector<int> Want;  // 2 × 2 tile, then the next rows repeat it
    };
    const Case cases[] = {
        {cloRGGB, {2, 1, 1, 3}}, {cloGRBG, {1, 2, 3, 1}}, {cloGBRG, {1, 3, 2, 1}}, {cloBGGR, {3, 1, 1, 2}}};
    for (const auto& c : cases) {
        // Three rows a frame make the second frame begin after an odd number of rows. If the row
        // parity ran on across frames, its red and blue sites would land on the wrong rows.
        Owned r(Raw(4, 3, std::vector<int>(24, 1), 2));  // odd height, two frames
        ApplyColorBalanceBayer(r.a, Balance(2, 1, 3, 1), 1, 0, c.Layout);
        const auto s = Samples(r.a);
        for (int f = 0; f < 2; ++f)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    ASSERT_EQ(s[f * 12 + y * 4 + x], c.Want[(y % 2) * 2 + x % 2]) << int(c.Layout) << " " << f << y << x;
    }
}

// Wide random frames through every path (vector and plain shifts, tables for
// other divisors and large scales) against the formula itself.
TEST(WhiteBalance, EveryPathFollowsTheFormula) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> sample(0, 65535);
    struct Case {
        int Red, Blue, Divisor, Black;
    };
    // The last case puts black at the top of the range with a gain of 1024, so nearly everything
    // clamps to 0: 65534 becomes 64511, but 65471 and all below it end at 0.
    const Case cases[] = {{1500, 1900, 1024, 500}, {3000, 700, 1000, 100}, {40000, 20, 1024, 0}, {1024, 1024, 1, 65535}};
    for (bool vector : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Red << " " << c.Blue << " / " << c.Divisor << (vector ? " vector" : " plain"));
            SetColorVectorPaths(vector);
            // An odd width leaves columns over after any even vector step, so the end of each row
            // is tested too.
            std::vector<int> samples(53 * 4);
            for (int& s : samples) s = sample(rng);
            Owned raw(Raw(53, 4, samples));
            ApplyColorBalanceBayer(raw.a, Balance(c.Red, 1024, c.Blue, c.Divisor), std::uint16_t(c.Divisor),
                                   std::uint16_t(c.Black), cloGBRG);
            const auto got = Samples(raw.a);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 53; ++x) {
                    // cloGBRG: blue at odd columns of even rows, red at even columns of odd rows
                    const int scale = (y % 2 == 0) ? (x % 2 ? c.Blue : 0) : (x % 2 ? 0 : c.Red);
                    const std::int64_t v = samples[y * 53 + x];
                    // A scale of 0 marks a green site here, which keeps its value. The division
                    // rounds toward zero, also below black: with black 500 and scale 1500 / 1024,
                    // a sample of 499 gives 500 − 1 = 499, where a bare arithmetic right shift by
                    // 10 would give 498.
                    const std::int64_t want =
                        scale == 0 ? v : std::clamp<std::int64_t>(c.Black + (v - c.Black) * scale / c.Divisor, 0, 65535);
                    ASSERT_EQ(got[y * 53 + x], want) << x << "," << y;
                }
        }
    SetColorVectorPaths(true);
}

TEST(WhiteBalance, RGB48ScalesRedAndBlueOfEveryPixel) {
    Owned img(TArray::Create(dtColor16, 1, 2, 1, 1, 2));
    const std::vector<int> px{1100, 1100, 1100, 50, 500, 40000, 100, 100, 100, 90, 90, 90};
    for (std::size_t i = 0; i < px.size(); ++i) img.p()[i] = std::uint16_t(px[i]);
    ApplyColorBalanceRGB48(img.a, Balance(2048, 1024, 512, 1024), 1024, 100);
    // Black itself is the fixed point, so 100 stays 100 in every channel. Below it the gains still
    // apply: 90 becomes 100 − 10 × 2 = 80 in red and 100 − 10 / 2 = 95 in blue.
    EXPECT_EQ(Samples(img.a), (std::vector<int>{2100, 1100, 600, 0, 500, 20050, 100, 100, 100, 80, 90, 95}));
}

std::vector<int> DecodeRGB(const TArray& raw, TColorLayout layout) {
    Owned out(TArray::Create(dtColor16, 1, raw.XSize(), raw.YSize(), raw.ZSize()));
    DecodeBayerRGB48(raw, out.a, layout);
    return Samples(out.a);
}

std::vector<int> DecodeMono(const TArray& raw, TColorLayout layout) {
    Owned out(TArray::Create(dtUInt16, 1, raw.XSize(), raw.YSize(), raw.ZSize()));
    DecodeBayerMono16(raw, out.a, layout);
    return Samples(out.a);
}

TEST(Demosaic, ReferenceFrames) {
    Owned two(Raw(2, 2, {10, 20, 30, 40}));
    // At the red corner green is the mean of 20 and 30, and blue is the single diagonal 40. The
    // grey value is the mean of the three decoded channels rounded down: the second pixel gives
    // (10 + 20 + 40) / 3 = 23.
    EXPECT_EQ(DecodeRGB(two.a, cloRGGB), (std::vector<int>{10, 25, 40, 10, 20, 40, 10, 30, 40, 10, 25, 40}));
    EXPECT_EQ(DecodeMono(two.a, cloRGGB), (std::vector<int>{25, 23, 26, 25}));

    Owned four(Raw(4, 2, {10, 20, 30, 40, 50, 60, 70, 80}));
    // The third pixel is a red site on the top border: its green is (20 + 40) / 2 = 30, from its
    // neighbours along the border, and the 70 below it is left out. Its blue is the mean of the
    // diagonals 60 and 80.
    EXPECT_EQ(DecodeRGB(four.a, cloRGGB),
              (std::vector<int>{10, 35, 60, 20, 20, 60, 30, 30, 70, 30, 40, 80,  //
                                10, 50, 60, 20, 60, 60, 30, 70, 70, 30, 55, 80}));
}

TEST(Demosaic, UniformFramesStayUniform) {
    for (TColorLayout layout : {cloRGGB, cloGRBG, cloGBRG, cloBGGR}) {
        Owned raw(Raw(6, 4, std::vector<int>(24, 4321)));
        EXPECT_EQ(DecodeRGB(raw.a, layout), std::vector<int>(72, 4321));
        EXPECT_EQ(DecodeMono(raw.a, layout), std::vector<int>(24, 4321));
        // Four neighbours of 65535 add up to 262140, so the sums need more than 16 bits.
        Owned top(Raw(2, 2, std::vector<int>(4, 65535)));  // sums do not overflow
        EXPECT_EQ(DecodeRGB(top.a, layout), std::vector<int>(12, 65535));
    }
}

TEST(Demosaic, NothingIsWrittenForUnusableInput) {
    Owned raw(Raw(4, 2, {10, 20, 30, 40, 50, 60, 70, 80}));
    // Fills the output with 7, picks the decoder by the output's type and reports whether each
    // sample is still 7. It frees the output it is given, so callers pass a new array each time;
    // the raw frame is only lent.
    auto untouched = [&](const TArray& r, TArray out, TColorLayout layout) {
        for (std::int64_t i = 0; i < out.DataSize() / 2; ++i) out.DataAs<std::uint16_t>()[i] = 7;
        if (out.DataType() == dtColor16) DecodeBayerRGB48(r, out, layout);
        else DecodeBayerMono16(r, out, layout);
        bool same = true;
        for (std::int64_t i = 0; i < out.DataSize() / 2; ++i) same = same && out.DataAs<std::uint16_t>()[i] == 7;
        out.FreeData();
        return same;
    };
    EXPECT_TRUE(untouched(raw.a, TArray::Create(dtColor16, 1, 4, 2), cloNone));
    EXPECT_TRUE(untouched(raw.a, TArray::Create(dtUInt16, 1, 4, 2), TColorLayout(9)));
    EXPECT_TRUE(untouched(raw.a, TArray::Create(dtColor16, 1, 4, 3), cloRGGB));  // Raw too small
    // The output has as many pixels as the raw frame, 8 × 1 against 4 × 2, so a check of the pixel
    // count alone would let it through.
    EXPECT_TRUE(untouched(raw.a, TArray::Create(dtColor16, 1, 8, 1), cloRGGB));  // one row
    EXPECT_TRUE(untouched(raw.a, TArray::Create(dtUInt16, 2, 4, 2), cloRGGB));   // two channels
}

// A direct reading of the rules, pixel by pixel, to hold the row decoder to.
std::vector<int> Reference(const std::vector<int>& raw, int xs, int ys, TColorLayout layout) {
    // Column and row parity of the red sites; blue sits where both parities are the opposite, and
    // green everywhere else. For cloGRBG red is at odd columns of even rows.
    const int rx = (layout == cloGRBG || layout == cloBGGR) ? 1 : 0;
    const int ry = (layout == cloGBRG || layout == cloBGGR) ? 1 : 0;
    auto colour = [&](int x, int y) {  // 0 red, 1 green, 2 blue
        if ((x & 1) == rx && (y & 1) == ry) return 0;
        if ((x & 1) != rx && (y & 1) != ry) return 2;
        return 1;
    };
    // Three neighbours never occur: green on a border is cut to two by the rule below, and other
    // sites have one, two or four. A single neighbour is its own sum. No list is empty as long as
    // the frame is at least 2 × 2.
    auto mean = [](const std::vector<int>& v) {
        int s = 0;
        for (int x : v) s += x;
        return v.size() == 4 ? s >> 2 : v.size() == 2 ? s >> 1 : s;
    };
    std::vector<int> out;
    for (int y = 0; y < ys; ++y)
        for (int x = 0; x < xs; ++x) {
            const int own = colour(x, y);
            const bool edgeX = x == 0 || x == xs - 1, edgeY = y == 0 || y == ys - 1;
            int rgb[3];
            for (int want = 0; want < 3; ++want) {
                if (want == own) {
                    rgb[want] = raw[y * xs + x];
                    continue;
                }
                std::vector<int> v;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= xs || ny >= ys) continue;
                        // Filtering by colour alone picks the right directions: around a red site
                        // the straight neighbours are green and the diagonals blue, while a green
                        // site finds red on one axis and blue on the other.
                        if (colour(nx, ny) != want) continue;
                        // green of a red or blue site on a border (not a corner): along the border only
                        if (want == 1 && edgeY && !edgeX && dy != 0) continue;
                        if (want == 1 && edgeX && !edgeY && dx != 0) continue;
                        v.push_back(raw[ny * xs + nx]);
                    }
                rgb[want] = mean(v);
            }
            out.insert(out.end(), {rgb[0], rgb[1], rgb[2]});
        }
    return out;
}

TEST(Demosaic, MatchesTheRulesOnRandomFramesAndStacks) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sample(0, 65535);
    // The sizes run from the smallest frame that can be decoded to wide ones, with odd widths and
    // heights among them; odd heights also show whether a later frame of the stack starts on the
    // wrong row parity.
    const std::pair<int, int> sizes[] = {{2, 2}, {4, 2}, {2, 6}, {8, 6}, {7, 5}, {3, 3}, {17, 4}, {50, 6}, {53, 7}, {101, 5}};
    for (bool vector : {true, false})
    for (auto [xs, ys] : sizes)
        for (TColorLayout layout : {cloRGGB, cloGRBG, cloGBRG, cloBGGR}) {
            SCOPED_TRACE(testing::Message() << xs << "x" << ys << " layout " << int(layout) << (vector ? " vector" : " plain"));
            SetColorVectorPaths(vector);
            std::vector<int> samples(std::size_t(xs) * ys * 3);
            for (int& s : samples) s = sample(rng);
            Owned raw(Raw(xs, ys, samples, 3));
            const auto rgb = DecodeRGB(raw.a, layout);
            const auto mono = DecodeMono(raw.a, layout);
            for (int f = 0; f < 3; ++f) {  // each frame starts its tile again
                const std::vector<int> frame(samples.begin() + f * xs * ys, samples.begin() + (f + 1) * xs * ys);
                const auto want = Reference(frame, xs, ys, layout);
                ASSERT_EQ(std::vector<int>(rgb.begin() + f * xs * ys * 3, rgb.begin() + (f + 1) * xs * ys * 3), want);
                // Grey is taken from the channel values after they were rounded down, and then
                // rounded down once more; a decoder averaging the raw neighbours in one step could
                // differ by one.
                for (int i = 0; i < xs * ys; ++i)
                    ASSERT_EQ(mono[f * xs * ys + i], (want[3 * i] + want[3 * i + 1] + want[3 * i + 2]) / 3);
            }
        }
    SetColorVectorPaths(true);
}

}  // namespace
