/*
 * Checks an image histogram on images of a few pixels whose figures can be worked out by hand. A
 * histogram is computed over a value range, given as a bit count or as two inclusive ends, and the
 * statistics, percentiles, chart bins and clipboard text are read from it. The statistics take
 * index 0 for the figure over all channels and 1 upwards for single channels, whereas the
 * histogram and clipboard calls count channels from 0. The percentile tracking test changes
 * application-wide settings and has to put them back.
 */
#include "camera/acquisition/ImageHistogram.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/AppSettings.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/base/Exceptions.h"

#include "support/OwnedArray.h"

namespace {

// Builds a one-row image from interleaved samples. The width is the sample count divided by the
// channels, and by 3 more for dtColor16, so six colour samples make two pixels. T must match the
// sample type of the image, and the caller has to free the result, which the tests leave to Owned.
template <typename T>
TArray Image(TDataType type, int channels, std::initializer_list<int> samples) {
    TArray a = TArray::Create(type, channels, int(samples.size()) / channels / (type == dtColor16 ? 3 : 1), 1);
    int i = 0;
    for (int v : samples) a.DataAs<T>()[i++] = T(v);
    return a;
}

TEST(ImageHistogram, NothingBeforeTheFirstComputation) {
    TZorvikImageHistogram h;
    EXPECT_EQ(h.PercentLow(), 0.1);
    EXPECT_EQ(h.PercentHigh(), 99.9);
    EXPECT_FALSE(h.TrackAppPercentiles());
    EXPECT_FALSE(h.ConstrainAverages());
    EXPECT_EQ(h.GetMin(0), 0);
    EXPECT_EQ(h.GetMean(1), 0.0);
    h.SetPercentLow(5);  // only stored
    EXPECT_EQ(h.PercentLow(), 5.0);
    EXPECT_EQ(h.GetPercentileLow(0), 0);
    // Filled beforehand, so that the check shows both outputs being emptied rather than left as
    // they were.
    TZorvikHistogramValues bins{1, 2}, counts{3};
    h.GetDataHistogram(0, bins, counts);
    EXPECT_TRUE(bins.empty() && counts.empty());
}

TEST(ImageHistogram, ValuesOutsideTheRangeCountAtItsEnds) {
    Owned img(Image<std::uint16_t>(dtUInt16, 1, {50, 100, 150, 199, 500}));
    TZorvikImageHistogram h(img.a, 100, 199);
    EXPECT_EQ(h.PixelCount(), 5);
    EXPECT_EQ(h.ChannelCount(), 1);
    EXPECT_EQ(h.GetMin(1), 100);
    EXPECT_EQ(h.GetMax(1), 199);
    TZorvikHistogramValues bins, counts;
    // The requested 0 .. 1000 is cut to the range of the histogram, both ends included, which
    // leaves 100 bins.
    h.GetDataHistogram(0, bins, counts, 0, 1000);  // clamped to 100 .. 199
    ASSERT_EQ(bins.size(), 100u);
    EXPECT_EQ(bins.front(), 100);
    EXPECT_EQ(bins.back(), 199);
    EXPECT_EQ(counts.front(), 2);  // 50 and 100
    EXPECT_EQ(counts[50], 1);
    EXPECT_EQ(counts.back(), 2);  // 199 and 500
    h.GetDataHistogram(0, bins, counts, 150, 120);  // reversed: empty
    EXPECT_TRUE(bins.empty() && counts.empty());
    h.GetDataHistogram(1, bins, counts);  // no such channel
    EXPECT_TRUE(bins.empty());
}

TEST(ImageHistogram, AggregateOverChannels) {
    Owned grey(Image<std::int16_t>(dtInt16, 1, {-5, 0, 5, 10}));
    TZorvikImageHistogram one(grey.a, -10, 20);
    EXPECT_EQ(one.GetMean(0), one.GetMean(1));
    EXPECT_EQ(one.GetMean(1), 2.5);
    EXPECT_EQ(one.GetMin(0), -5);
    // The deviations from 2.5 are 7.5, 2.5, 2.5 and 7.5; their squares sum to 125, divided by 4
    // pixels.
    EXPECT_EQ(one.GetVariance(1), 31.25);
    EXPECT_EQ(one.GetStdDev(1), std::sqrt(31.25));

    // three channels: red 10, 20; green 30, 40; blue 50, 61
    Owned colour(Image<std::uint16_t>(dtColor16, 1, {10, 30, 50, 20, 40, 61}));
    TZorvikImageHistogram three(colour.a, 8);
    ASSERT_EQ(three.ChannelCount(), 3);
    EXPECT_EQ(three.GetMin(0), 10);
    EXPECT_EQ(three.GetMin(0), std::min({three.GetMin(1), three.GetMin(2), three.GetMin(3)}));
    EXPECT_EQ(three.GetMax(0), 61);
    // 0.1 % of 2 pixels: target 0, so each low percentile is the channel minimum
    EXPECT_EQ(three.GetPercentileLow(0), (10 + 30 + 50) / 3);
    // Over all channels the minimum and maximum are the extremes, but a percentile is the integer
    // mean of the channel percentiles: 121 / 3 gives 40.
    EXPECT_EQ(three.GetPercentileHigh(0), (20 + 40 + 61) / 3);  // 40, truncated
    // The mean over the channels keeps its fraction, unlike the percentiles.
    EXPECT_EQ(three.GetMean(0), (15 + 35 + 55.5) / 3);
    EXPECT_EQ(three.GetMean(4), 0.0);  // index outside
}

TEST(ImageHistogram, PercentagesAndConstrainedAverages) {
    // values 0 .. 99 once each
    Owned img(TArray::Create(dtUInt8, 1, 100, 1));
    for (int i = 0; i < 100; ++i) img.a.DataAs<std::uint8_t>()[i] = std::uint8_t(i);
    TZorvikImageHistogram h(img.a, 8);
    EXPECT_EQ(h.GetPercentileLow(1), 0);
    EXPECT_EQ(h.GetPercentileHigh(1), 99);
    EXPECT_NEAR(h.GetMean(1), 49.5, 1e-9);

    h.SetPercentages(10, 90);
    // Ten percent of 100 pixels is 10, reached counting up from 0 at value 9; from the top, 99
    // down to 90 are ten pixels as well.
    EXPECT_EQ(h.GetPercentileLow(1), 9);
    EXPECT_EQ(h.GetPercentileHigh(1), 90);
    EXPECT_NEAR(h.GetMean(1), 49.5, 1e-9);  // not constrained: unchanged
    h.SetConstrainAverages(true);           // the values 9 .. 90
    EXPECT_NEAR(h.GetMean(1), 49.5, 1e-9);
    // The mean is 49.5 with or without the constraint, so the variance is what tells them apart:
    // 82 consecutive values give 560.25, all 100 would give 833.25.
    EXPECT_NEAR(h.GetVariance(1), (82.0 * 82 - 1) / 12, 1e-9);
    h.SetPercentHigh(50);  // 9 .. 50, recomputed at once
    EXPECT_EQ(h.GetPercentileHigh(1), 50);
    EXPECT_NEAR(h.GetMean(1), 29.5, 1e-9);
    // The percentiles become 59 and 50, so no value lies between them and the averages must be 0
    // instead of a division by zero.
    h.SetPercentages(60, 50);  // low percentile above the high one: empty sums
    EXPECT_EQ(h.GetMean(1), 0.0);
    EXPECT_EQ(h.GetVariance(1), 0.0);
    h.SetPercentages(-20, 300);  // kept inside 0..100
    EXPECT_EQ(h.GetPercentileLow(1), 0);
    EXPECT_EQ(h.GetPercentileHigh(1), 99);
}

TEST(ImageHistogram, TrackingTheApplicationPercentiles) {
    // These settings belong to the application, not to the histogram; the last two lines of the
    // test restore the defaults for the tests that follow.
    SetLoPercentF(10);
    SetHiPercentF(90);
    TZorvikImageHistogram h;
    h.SetTrackAppPercentiles(true);
    EXPECT_EQ(h.PercentLow(), 10.0);
    EXPECT_EQ(h.PercentHigh(), 90.0);
    h.SetPercentLow(10);  // the same value: nothing changes, tracking stays on
    EXPECT_TRUE(h.TrackAppPercentiles());
    h.SetPercentages(1, 2);  // leaves tracking alone
    EXPECT_TRUE(h.TrackAppPercentiles());
    // A single percentage set to a different value ends tracking, while SetPercentages above did
    // not.
    h.SetPercentHigh(95);
    EXPECT_FALSE(h.TrackAppPercentiles());
    EXPECT_EQ(h.PercentHigh(), 95.0);
    SetLoPercentF(DefaultLoPercentF);
    SetHiPercentF(DefaultHiPercentF);
}

TEST(ImageHistogram, DisplayBins) {
    Owned img(Image<std::uint16_t>(dtUInt16, 1, {0, 1, 2, 3, 100, 4095}));
    TZorvikImageHistogram h(img.a, 12);
    TZorvikHistogramValues bins, counts;
    h.GetDisplayBins(bins, 4);
    EXPECT_EQ(bins, (TZorvikHistogramValues{0, 1024, 2048, 3072}));
    h.GetDisplayHistogram(0, bins, counts);
    // With starts 1024 apart, 0, 1, 2, 3 and 100 share the first bin and 4095 falls in the last.
    EXPECT_EQ(counts, (TZorvikHistogramValues{5, 0, 0, 1}));
    h.GetDisplayBins(bins, 10000);  // never more starts than values
    EXPECT_EQ(bins.size(), 4096u);
    EXPECT_EQ(bins[4095], 4095);

    h.GetLogDisplayBins(bins, 256);
    EXPECT_EQ(bins[0], 0);
    // Near zero several logarithmic starts fall on the same integer; they are kept once, so fewer
    // than the requested 256 remain and the starts rise strictly.
    EXPECT_LT(bins.size(), 256u);
    for (std::size_t i = 1; i < bins.size(); ++i) ASSERT_GT(bins[i], bins[i - 1]);
    h.GetDisplayHistogram(0, bins, counts);
    EXPECT_EQ(counts[0], 1);  // value 0 alone
    std::int64_t total = 0;
    for (int c : counts) total += c;
    EXPECT_EQ(total, 6);
    h.GetDisplayHistogram(0, {}, counts);
    EXPECT_TRUE(counts.empty());

    Owned neg(Image<std::int32_t>(dtInt32, 1, {-100, 100}));
    TZorvikImageHistogram signedRange(neg.a, -128, 127);
    // A logarithmic scale cannot begin at a negative value, so the 256 values are split into four
    // steps of 64.
    signedRange.GetLogDisplayBins(bins, 4);  // a negative end: evenly spaced
    EXPECT_EQ(bins, (TZorvikHistogramValues{-128, -64, 0, 64}));
}

TEST(ImageHistogram, ClipboardText) {
    // Five zeros and seven twos: value 1 has no pixels but must still get its row.
    Owned img(Image<std::uint8_t>(dtUInt8, 1, {0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2}));
    TZorvikImageHistogram h(img.a, 0, 2);
    const std::string text = "Bin\tCount\r\n0\t5\r\n1\t0\r\n2\t7\r\n";
    EXPECT_EQ(h.ClipboardText(0), text);

    // on the clipboard as UTF-16 text with its terminating zero
    h.CopyToClipboard(0);
    TSystemClipboard& clipboard = SystemClipboard();
    ASSERT_TRUE(clipboard.Open(nullptr));
    const TGlobalMemory* block = clipboard.GetData(CF_UNICODETEXT);
    ASSERT_NE(block, nullptr);
    std::string got;
    // The text is plain ASCII, so the low byte of each two-byte unit is the character. The whole
    // block is read, so the comparison also covers the terminating zero and its size.
    for (std::size_t i = 0; i + 1 < block->Size(); i += 2) got += char(block->Data()[i]);
    clipboard.Close();
    EXPECT_EQ(got, text + '\0');
}

TEST(ImageHistogram, UnsupportedImagesAndRanges) {
    Owned real(TArray::Create(dtReal32, 1, 4, 4));
    // A floating-point image is no error: it leaves a histogram without channels, whose figures
    // read 0. An unusable range, below, throws instead.
    TZorvikImageHistogram h(real.a, 16);
    EXPECT_EQ(h.ChannelCount(), 0);
    EXPECT_EQ(h.GetMin(0), 0);
    Owned img(Image<std::uint16_t>(dtUInt16, 1, {1, 2}));
    EXPECT_THROW(h.ComputeHistogram(img.a, 10, 5), EArgumentError);
    // This range has 2^32 values, more than a 32-bit count can hold.
    EXPECT_THROW(h.ComputeHistogram(img.a, INT32_MIN, INT32_MAX), EArgumentError);
}

}  // namespace
