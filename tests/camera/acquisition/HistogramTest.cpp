#include "camera/acquisition/Histogram.h"

#include <gtest/gtest.h>

#include "support/FrameFigures.h"

#include <cmath>
#include <random>

namespace {

// A frame of 16-bit samples filled by f(x, y, channel).
template <typename F>
TArray MakeFrame(TDataType type, int channels, int xs, int ys, F f) {
    TArray a = TArray::Create(type, channels, xs, ys);
    const int stride = a.SamplesPerPixel();
    auto* p = a.DataAs<std::uint16_t>();
    for (int y = 0; y < ys; ++y)
        for (int x = 0; x < xs; ++x)
            for (int c = 0; c < stride; ++c) p[(std::int64_t(y) * xs + x) * stride + c] = std::uint16_t(f(x, y, c));
    return a;
}

struct FrameGuard {
    TArray& a;
    ~FrameGuard() { a.FreeData(); }
};

TEST(FrameHistogram, UniformFrameGivesOneValueEverywhere) {
    TArray f = MakeFrame(dtUInt16, 1, 64, 32, [](int, int, int) { return 1000; });
    FrameGuard g{f};
    TZorvikMultiChannelHistogram h;
    h.CreateHistogram(f, TRect{}, 16, 8, false);
    ASSERT_EQ(h.GetChannelCount(), 1);
    EXPECT_EQ(h.fDataBinCount, 65536u);
    EXPECT_EQ(h.fDisplayBinCount, 256u);
    EXPECT_EQ(h.GetDisplayBins()[3], 768);
    EXPECT_EQ(h.GetDisplayBins()[4], 1024);
    EXPECT_EQ(h.GetMin(0), 1000u);
    EXPECT_EQ(h.GetMax(0), 1000u);
    EXPECT_EQ(h.GetPercentileLo(0), 1000u);
    EXPECT_EQ(h.GetPercentileHi(0), 1000u);
    EXPECT_EQ(h.GetMean(0), 1000.0);
    EXPECT_EQ(h.GetVariance(0), 0.0);
    EXPECT_EQ(h.fHistograms[0].fMaxPixelCount, 64 * 32);
    const auto& d = h.GetDisplayHistogram(0);
    ASSERT_EQ(d.size(), 256u);
    for (std::size_t k = 0; k < d.size(); ++k) EXPECT_EQ(d[k], k == 3 ? 64 * 32 : 0) << k;
    EXPECT_EQ(h.fGlobalMin, 1000u);
    EXPECT_EQ(h.fGlobalMax, 1000u);
    EXPECT_EQ(h.fGlobalMean, 1000.0);
}

TEST(FrameHistogram, PercentilesMeanAndVarianceOfARamp) {
    // 100 pixels holding 0 .. 99 once each
    TArray f = MakeFrame(dtUInt16, 1, 10, 10, [](int x, int y, int) { return y * 10 + x; });
    FrameGuard g{f};
    struct Case {
        double Lo, Hi;
        std::uint32_t PLo, PHi;
    };
    const Case cases[] = {
        {10, 90, 9, 90},    // targets Trunc(100 × 10 / 100) = 10 pixels from each end
        {1, 99, 0, 99},     // the defaults: one pixel from each end
        {0, 100, 0, 99},    // 0 % gives the minimum, 100 % the maximum
        {-5, 150, 0, 99},   // outside 0..100: kept inside instead of walking off the table
        {50, 50, 49, 50},
        {10.5, 88.5, 9, 89},  // targets Trunc(10.5) = 10 and Trunc(11.5) = 11
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Lo << " / " << c.Hi);
        TZorvikMultiChannelHistogram h;
        h.CreateHistogram(16, 8, false);
        h.fPercentLo = c.Lo;
        h.fPercentHi = c.Hi;
        h.ComputeHistograms(f, TRect{});
        EXPECT_EQ(h.GetMin(0), 0u);
        EXPECT_EQ(h.GetMax(0), 99u);
        EXPECT_EQ(h.GetPercentileLo(0), c.PLo);
        EXPECT_EQ(h.GetPercentileHi(0), c.PHi);
        EXPECT_NEAR(h.GetMean(0), 49.5, 1e-9);
        EXPECT_NEAR(h.GetVariance(0), 833.25, 1e-9);
    }
}

TEST(FrameHistogram, SamplesAboveTheRangeFallInTheLastBin) {
    TArray f = MakeFrame(dtUInt16, 1, 4, 1, [](int x, int, int) { return x == 0 ? 4095 : 3; });
    FrameGuard g{f};
    TZorvikMultiChannelHistogram h;
    h.CreateHistogram(f, TRect{}, 10, 4, false);
    EXPECT_EQ(h.fDataBinCount, 1024u);
    EXPECT_EQ(h.fHistograms[0].fDataHist[1023], 1);
    EXPECT_EQ(h.fHistograms[0].fDataHist[3], 3);
    EXPECT_EQ(h.GetMax(0), 1023u);
    EXPECT_EQ(h.GetDisplayHistogram(0).back(), 1);  // starts 960: the last display bin reaches the top
}

TEST(FrameHistogram, RegionOfInterest) {
    // value = x + 100 y, so the counted area can be read off min and max
    TArray f = MakeFrame(dtUInt16, 1, 40, 30, [](int x, int y, int) { return x + 100 * y; });
    FrameGuard g{f};
    struct Case {
        TRect ROI;
        std::int64_t Pixels;
        std::uint32_t Min, Max;
    };
    const Case cases[] = {
        {{}, 40 * 30, 0, 39 + 2900},                     // empty: the whole frame
        {{5, 7, 15, 12}, 50, 705, 14 + 1100},            // 10 × 5, right and bottom exclusive
        {{0, 3, 40, 5}, 80, 300, 439},                   // full rows
        {{35, 25, 60, 45}, 5 * 5, 2535, 2939},           // reaching beyond the frame: clipped to it
        {{-10, -10, 2, 1}, 2, 0, 1},                     // before the frame: clipped
        {{50, 0, 60, 10}, 0, 0, 65535},                  // wholly outside: nothing counted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ROI.Left << "," << c.ROI.Top << "," << c.ROI.Right << "," << c.ROI.Bottom);
        TZorvikMultiChannelHistogram h;
        h.CreateHistogram(f, c.ROI, 16, 8, false);
        EXPECT_EQ(h.fHistograms[0].fMaxPixelCount, c.Pixels);
        EXPECT_EQ(h.GetMin(0), c.Min);
        EXPECT_EQ(h.GetMax(0), c.Max);
    }
}

TEST(FrameHistogram, ColourAndMultiChannelFrames) {
    TArray f = MakeFrame(dtColor16, 1, 8, 8, [](int x, int, int c) { return 100 * (c + 1) + x; });
    FrameGuard g{f};
    TZorvikMultiChannelHistogram h;
    h.CreateHistogram(f, TRect{2, 2, 4, 4}, 12, 6, false);
    ASSERT_EQ(h.GetChannelCount(), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(h.GetMin(c), 100u * (c + 1) + 2);
        EXPECT_EQ(h.GetMax(c), 100u * (c + 1) + 3);
        EXPECT_EQ(h.GetMean(c), 100.0 * (c + 1) + 2.5);
        EXPECT_EQ(h.fHistograms[c].fMaxPixelCount, 4);
    }
    EXPECT_EQ(h.fGlobalMin, 102u);
    EXPECT_EQ(h.fGlobalMax, 303u);
    EXPECT_EQ(h.fGlobalMean, 202.5);
    EXPECT_EQ(h.fGlobalVariance, 0.25);

    TArray two = MakeFrame(dtUInt16, 2, 5, 5, [](int, int, int c) { return c == 0 ? 7 : 9; });
    FrameGuard g2{two};
    h.CreateHistogram(two, TRect{}, 16, 8, false);
    ASSERT_EQ(h.GetChannelCount(), 2);
    EXPECT_EQ(h.GetMin(0), 7u);
    EXPECT_EQ(h.GetMin(1), 9u);

    h.CreateHistogram(TArray::Null(), TRect{}, 16, 8, false);
    EXPECT_EQ(h.GetChannelCount(), 0);
    EXPECT_EQ(h.fGlobalMean, 0.0);
}

TEST(FrameHistogram, DisplayBinTables) {
    TZorvikMultiChannelHistogram h;
    h.CreateHistogram(16, 8, true);
    const auto& bins = h.GetDisplayBins();
    ASSERT_LT(bins.size(), 256u);
    EXPECT_EQ(h.fDisplayBinCount, bins.size());
    EXPECT_EQ(bins[0], 0);
    EXPECT_EQ(bins[1], 1);
    EXPECT_EQ(bins[2], 2);
    for (std::size_t i = 1; i < bins.size(); ++i) EXPECT_GT(bins[i], bins[i - 1]);
    EXPECT_EQ(bins.back(), std::int32_t(std::floor(std::pow(2.0, 15.9375) - 1)));

    // one display bin holds everything
    h.CreateHistogram(16, 0, false);
    ASSERT_EQ(h.GetDisplayBins().size(), 1u);
    // more display bins than data bins: one display bin per data bin, never a zero step
    h.CreateHistogram(8, 10, false);
    EXPECT_EQ(h.fDisplayBinCount, 256u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(h.GetDisplayBins()[i], i);
    // a camera bit count beyond the 16-bit samples is taken as 16
    h.CreateHistogram(40, 8, false);
    EXPECT_EQ(h.fDataBinCount, 65536u);
    EXPECT_EQ(h.fCameraBitCount, 16u);
}

TEST(FrameHistogram, LogarithmicDisplayBinsAreNotCutToTheDataBins) {
    // 8-bit camera, 10-bit display: 1024 logarithmic starts of which 243 differ
    // (the linear clamp to 256 starts would leave only 124)
    TZorvikMultiChannelHistogram h;
    h.CreateHistogram(8, 10, true);
    EXPECT_EQ(h.fDisplayBinCount, 243u);
    ASSERT_EQ(h.GetDisplayBins().size(), 243u);
    EXPECT_EQ(h.GetDisplayBins().back(), std::int32_t(std::floor(std::pow(2.0, 1023 * 8.0 / 1024) - 1)));
    for (std::size_t i = 1; i < h.GetDisplayBins().size(); ++i)
        ASSERT_GT(h.GetDisplayBins()[i], h.GetDisplayBins()[i - 1]);
    // the linear table keeps one start per data bin at most
    h.CreateHistogram(8, 10, false);
    EXPECT_EQ(h.fDisplayBinCount, 256u);
    // an absurd display bit count stays within 16 bits
    h.CreateHistogram(8, 31, true);
    EXPECT_LE(h.fDisplayBinCount, 256u);
    EXPECT_EQ(h.GetDisplayBins().back(), 254);
}

TEST(FrameHistogram, SingleChannelRecordKeepsItsBinCountsInRange) {
    // counts as the multi-channel record takes them: 1 .. 2^16 data bins, at
    // most one display bin per data bin
    struct Row {
        std::int32_t Data, Display;
        std::uint32_t ExpectData, ExpectDisplay;
    };
    const Row rows[] = {
        {-1, -1, 1, 1},          {INT32_MIN, 4, 1, 1}, {0, 0, 1, 1},
        {4096, -5, 4096, 1},     {256, 1024, 256, 256}, {1 << 20, 1 << 20, 65536, 65536},
        {4096, 64, 4096, 64},
    };
    TArray f = MakeFrame(dtUInt16, 1, 4, 4, [](int x, int, int) { return 1000 * x; });
    FrameGuard g{f};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Data);
        TZorvikHistogram h;
        h.CreateHistogram(f, TRect{}, 0, r.Data, r.Display, TZorvikHistogramData{0});
        EXPECT_EQ(h.fDataBinCount, r.ExpectData);
        EXPECT_EQ(h.fDisplayBinCount, r.ExpectDisplay);
        EXPECT_EQ(h.fDataHist.size(), r.ExpectData);
        EXPECT_EQ(h.fDisplayHist.size(), r.ExpectDisplay);
        EXPECT_EQ(h.fMaxPixelCount, 16);
        EXPECT_EQ(h.fMax, std::min<std::uint32_t>(3000, r.ExpectData - 1));
    }
}

TEST(FrameHistogram, SingleChannelRecordDefaultsAndMissingData) {
    TZorvikHistogram h;
    h.CreateHistogram(4096, 64);
    EXPECT_EQ(h.fMin, 0u);
    EXPECT_EQ(h.fMax, 4095u);
    EXPECT_EQ(h.fPercentileLo, 0u);
    EXPECT_EQ(h.fPercentileHi, 4095u);
    EXPECT_EQ(h.fMean, 2048.0);
    EXPECT_EQ(h.fPercentLo, 1.0);
    EXPECT_EQ(h.fPercentHi, 99.0);
    EXPECT_TRUE(h.fDataHist.empty());

    // a frame without memory, a channel it does not have, a float frame: nothing counted
    TArray desc = TArray::CreateTemplate(dtUInt16, 1, 8, 8);
    TArray real = TArray::Create(dtReal32, 1, 8, 8);
    FrameGuard g{real};
    TZorvikHistogramData bins{0};
    h.CreateHistogram(desc, TRect{}, 0, 4096, 1, bins);
    EXPECT_EQ(h.fMaxPixelCount, 0);
    EXPECT_EQ(h.fMax, 4095u);
    TArray f = MakeFrame(dtUInt16, 1, 8, 8, [](int, int, int) { return 5; });
    FrameGuard g2{f};
    h.CreateHistogram(f, TRect{}, 1, 4096, 1, bins);
    EXPECT_EQ(h.fMaxPixelCount, 0);
    h.CreateHistogram(real, TRect{}, 0, 4096, 1, bins);
    EXPECT_EQ(h.fMaxPixelCount, 0);

    // 8-bit frames are counted by their byte values
    TArray bytes = TArray::Create(dtUInt8, 1, 3, 1);
    FrameGuard g3{bytes};
    bytes.DataAs<std::uint8_t>()[0] = 200;
    h.CreateHistogram(bytes, TRect{}, 0, 256, 1, bins);
    EXPECT_EQ(h.fMax, 200u);
    EXPECT_EQ(h.fMin, 0u);
    ASSERT_EQ(h.fDisplayHist.size(), 1u);
    EXPECT_EQ(h.fDisplayHist[0], 3);
}

// The counting kernels against a direct count, on noisy frames with and
// without region, clamping and colour.
TEST(FrameHistogram, CountsMatchADirectCount) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(2000, 300);
    for (TDataType type : {dtUInt16, dtColor16}) {
        TArray f = MakeFrame(type, 1, 37, 23, [&](int, int, int) { return std::clamp(noise(rng), 0.0, 65535.0); });
        FrameGuard g{f};
        for (int bits : {16, 11}) {
            for (TRect roi : {TRect{}, TRect{3, 4, 30, 19}}) {
                TZorvikMultiChannelHistogram h;
                h.CreateHistogram(f, roi, bits, 5, false);
                const int stride = f.SamplesPerPixel();
                const int x0 = roi.Width() > 0 ? roi.Left : 0, x1 = roi.Width() > 0 ? roi.Right : 37;
                const int y0 = roi.Width() > 0 ? roi.Top : 0, y1 = roi.Width() > 0 ? roi.Bottom : 23;
                for (int c = 0; c < stride; ++c) {
                    std::vector<std::int32_t> want(std::size_t(1) << bits, 0);
                    for (int y = y0; y < y1; ++y)
                        for (int x = x0; x < x1; ++x) {
                            const int v = f.DataAs<std::uint16_t>()[(y * 37 + x) * stride + c];
                            ++want[std::min<std::size_t>(v, want.size() - 1)];
                        }
                    ASSERT_EQ(h.fHistograms[c].fDataHist, want) << "bits " << bits << " channel " << c;
                    std::int64_t total = 0;
                    for (auto n : h.GetDisplayHistogram(c)) total += n;
                    EXPECT_EQ(total, std::int64_t(x1 - x0) * (y1 - y0));
                }
            }
        }
    }
}

}  // namespace

namespace {

// Counting with a block visitor gives the plain counts (grey and colour, with
// runs of equal neighbours), and the blocks cover the frame's pixels in order.
TEST(FrameHistogram, BlockVisitorSeesEveryPixelOnceAndCountsStayTheSame) {
    std::mt19937 rng(5);
    for (TDataType type : {dtUInt16, dtColor16}) {
        TArray f = MakeFrame(type, 1, 301, 97, [&](int x, int, int c) {
            return x % 5 == 0 ? 4000 + c : int(rng() % 5000);  // also values beyond 12 bits
        });
        FrameGuard g{f};
        TZorvikMultiChannelHistogram plain, visited;
        plain.CreateHistogram(f, TRect{}, 12, 8, false);
        visited.CreateHistogram(12, 8, false);
        std::int64_t next = 0;
        bool inOrder = true;
        visited.ComputeHistograms(f, [&](std::int64_t First, std::int64_t Count) {
            inOrder = inOrder && First == next && Count > 0;
            next = First + Count;
        });
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(next, 301 * 97);
        ASSERT_EQ(visited.GetChannelCount(), plain.GetChannelCount());
        for (int c = 0; c < plain.GetChannelCount(); ++c) {
            EXPECT_EQ(visited.fHistograms[c].fDataHist, plain.fHistograms[c].fDataHist) << type << " " << c;
            std::int64_t sum = 0;
            for (auto n : plain.fHistograms[c].fDataHist) sum += n;
            EXPECT_EQ(sum, 301 * 97);
        }
        EXPECT_EQ(visited.fGlobalMean, plain.fGlobalMean);
    }
}

}  // namespace

namespace {

// A frame handed over in runs of any length, in order, counts as the whole
// frame does (grey and colour, clamped and unclamped bins, odd run lengths);
// frames it cannot count are refused and count nothing.
TEST(FrameHistogram, CountingInRunsEqualsCountingTheFrame) {
    std::mt19937 rng(11);
    for (TDataType type : {dtUInt16, dtColor16})
        for (int bits : {12, 16}) {
            TArray f = MakeFrame(type, 1, 67, 29, [&](int x, int, int c) {
                return x % 7 == 0 ? 65535 - c : int(rng() % 70000 % 65536);  // runs and values past 12 bits
            });
            FrameGuard g{f};
            TZorvikMultiChannelHistogram plain, runs;
            plain.CreateHistogram(bits, 8, false);
            runs.CreateHistogram(bits, 8, false);
            plain.fPercentLo = runs.fPercentLo = 3;
            plain.ComputeHistograms(f, TRect{});
            const int stride = f.SamplesPerPixel();
            {
                // a count given up before its end leaves nothing behind for the next one
                TZorvikMultiChannelHistogram dropped;
                dropped.CreateHistogram(bits, 8, false);
                TZorvikHistogramCount count;
                ASSERT_TRUE(count.Begin(dropped, f));
                count.Add(f.DataAs<std::uint16_t>(), 50);
            }
            TZorvikHistogramCount count;
            ASSERT_TRUE(count.Begin(runs, f));
            for (std::int64_t first = 0, n = 1; first < 67 * 29; first += n, n = n % 97 + 13)
                count.Add(f.DataAs<std::uint16_t>() + first * stride, std::min<std::int64_t>(n, 67 * 29 - first));
            count.Finish();
            SCOPED_TRACE(testing::Message() << type << " bits " << bits);
            ASSERT_EQ(runs.GetChannelCount(), plain.GetChannelCount());
            for (int c = 0; c < plain.GetChannelCount(); ++c) {
                EXPECT_EQ(runs.fHistograms[c].fDataHist, plain.fHistograms[c].fDataHist);
                EXPECT_EQ(runs.GetDisplayHistogram(c), plain.GetDisplayHistogram(c));
                EXPECT_EQ(runs.GetPercentileLo(c), plain.GetPercentileLo(c));
                EXPECT_EQ(runs.fHistograms[c].fMaxPixelCount, 67 * 29);
            }
            EXPECT_EQ(runs.fGlobalMean, plain.fGlobalMean);
            EXPECT_EQ(runs.fGlobalVariance, plain.fGlobalVariance);
            EXPECT_EQ(runs.fGlobalPercentileHi, plain.fGlobalPercentileHi);
        }

    // 8-bit samples, four channels, no pixel memory: refused
    TArray bytes = TArray::Create(dtUInt8, 1, 4, 4), four = TArray::Create(dtUInt16, 4, 4, 4);
    FrameGuard g1{bytes}, g2{four};
    TArray none = TArray::Null();
    for (const TArray* f : {&bytes, &four, &none}) {
        TZorvikMultiChannelHistogram h;
        h.CreateHistogram(12, 8, false);
        TZorvikHistogramCount count;
        EXPECT_FALSE(count.Begin(h, *f));
    }
}

// A white-balanced colour frame exceeds the camera's bits: a record that fits
// its samples widens to the bits that hold the largest one, counted whole or
// in runs, and its figures are the frame's own; within the bits it stays.
TEST(FrameHistogram, FittedCountsReachTheLargestSample) {
    struct TCase {
        TDataType Type;
        int Top;        // the frame's largest sample
        int Bits;       // the bits the record ends with
        bool Log;
    };
    for (const TCase& t : {TCase{dtColor16, 21200, 15, false}, TCase{dtColor16, 4000, 14, false},
                           TCase{dtUInt16, 16384, 15, false}, TCase{dtColor16, 65535, 16, true},
                           TCase{dtColor16, 0, 14, false}}) {
        SCOPED_TRACE(testing::Message() << t.Type << " top " << t.Top);
        std::mt19937 rng(5);
        TArray f = MakeFrame(t.Type, 1, 53, 31, [&](int x, int y, int c) {
            return x == 7 && y == 3 && c == 0 ? t.Top : int(rng() % std::uint32_t(t.Top + 1));
        });
        FrameGuard g{f};
        for (bool runs : {false, true}) {
            TZorvikMultiChannelHistogram h;
            h.CreateHistogram(14, 10, t.Log);
            h.fPercentLo = 0.5;
            h.fPercentHi = 99.5;
            h.fFitSamples = true;
            if (runs) {
                TZorvikHistogramCount count;
                ASSERT_TRUE(count.Begin(h, f));
                count.Add(f.DataAs<std::uint16_t>(), 53 * 31);
                count.Finish();
            } else {
                h.ComputeHistograms(f, TRect{});
            }
            EXPECT_EQ(h.fCameraBitCount, std::uint32_t(t.Bits));
            EXPECT_EQ(h.fDataBinCount, 1u << t.Bits);
            EXPECT_EQ(h.fHistograms[0].fDataHist.size(), std::size_t(1) << t.Bits);
            EXPECT_EQ(h.fGlobalMax, std::uint32_t(t.Top));
            EXPECT_TRUE(HistogramIsOfFrame(h, f));
            // the display bins follow: they span the widened range
            ASSERT_FALSE(h.fDisplayBins.empty());
            EXPECT_GT(h.fDisplayBins.back(), std::int32_t(1u << t.Bits) / 2);
            EXPECT_LT(h.fDisplayBins.back(), std::int32_t(1u << t.Bits));
            if (!t.Log) {
                EXPECT_EQ(h.fDisplayBinCount, 1024u);
            }
            std::int64_t shown = 0;
            for (std::int32_t v : h.GetDisplayHistogram(0)) shown += v;
            EXPECT_EQ(shown, 53 * 31) << "every sample in a display bin";
        }
    }
}

}  // namespace
