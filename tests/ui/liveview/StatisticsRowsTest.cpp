// The statistics rows' captions and value texts, shared by the live-view,
// movie-preview and still-image histogram windows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera/acquisition/Histogram.h"
#include "support/FormatScope.h"
#include "ui/liveview/StatisticsRows.h"

namespace {

// Global figures min 3, max 4000, mean 1234.567, variance 2 (sd 1.41..),
// percentiles 10 / 3900; with Channels channels of distinct figures.
TZorvikMultiChannelHistogram StatsHistogram(int Channels) {
    // Each figure differs from the others, so a test that reads the wrong row or channel gets a
    // wrong text rather than a lucky match.
    TZorvikMultiChannelHistogram h;
    h.fGlobalMin = 3;
    h.fGlobalMax = 4000;
    h.fGlobalMean = 1234.567;
    h.fGlobalVariance = 2;
    h.fGlobalPercentileLo = 10;
    h.fGlobalPercentileHi = 3900;
    h.fHistograms.resize(std::size_t(Channels));
    // The channel figures grow with the index: channel 2 has minimum 3, maximum 300, mean 12.005
    // and percentiles 7 and 92.
    for (int c = 0; c < Channels; ++c) {
        TZorvikHistogram& one = h.fHistograms[std::size_t(c)];
        one.fMin = std::uint32_t(c + 1);
        one.fMax = std::uint32_t(100 * (c + 1));
        one.fMean = 10.005 + c;
        one.fVariance = double((c + 1) * (c + 1)) * 4;  // sd 2, 4, 6
        one.fPercentileLo = std::uint32_t(5 + c);
        one.fPercentileHi = std::uint32_t(90 + c);
    }
    return h;
}

}  // namespace

// The two percentages are passed for each row but show up only in the percentile captions. They
// print without padding zeros: 1 gives "1% Level", 0.25 gives "0.25% Level".
TEST(StatisticsRows, CaptionsNameThePercentagesInForce) {
    FormatScope point('.');
    EXPECT_EQ(StatisticsRowCaption(srMinimum, 0.5, 99.5), "Minimum");
    EXPECT_EQ(StatisticsRowCaption(srMaximum, 0.5, 99.5), "Maximum");
    EXPECT_EQ(StatisticsRowCaption(srMean, 0.5, 99.5), "Mean");
    EXPECT_EQ(StatisticsRowCaption(srStandardDeviation, 0.5, 99.5), "Standard Deviation");
    EXPECT_EQ(StatisticsRowCaption(srPercentileLo, 0.5, 99.5), "0.5% Level");
    EXPECT_EQ(StatisticsRowCaption(srPercentileHi, 0.5, 99.5), "99.5% Level");
    EXPECT_EQ(StatisticsRowCaption(srPercentileLo, 1, 99), "1% Level");
    EXPECT_EQ(StatisticsRowCaption(srPercentileHi, 1, 99), "99% Level");
    EXPECT_EQ(StatisticsRowCaption(srPercentileLo, 0.25, 97.75), "0.25% Level");
    EXPECT_EQ(StatisticsRowCaption(srPercentileHi, 0.25, 97.75), "97.75% Level");
    // Joining the three captions checks the letters and their order at once: channel 0 must be the
    // R.
    EXPECT_EQ(StatisticsChannelCaption(0) + StatisticsChannelCaption(1) + StatisticsChannelCaption(2), "RGB");
    // the order of the grid: the percentiles between the extremes and the mean
    EXPECT_EQ(StatisticsRowOrder[2], srPercentileLo);
    EXPECT_EQ(StatisticsRowOrder[5], srStandardDeviation);
}

TEST(StatisticsRows, ValuesAreWholeNumbersOrTwoDecimalsAndTheDeviationIsTheRootOfTheVariance) {
    FormatScope point('.');
    const TZorvikMultiChannelHistogram h = StatsHistogram(3);
    // Channel -1 stands for the global figures, 0 and up for one channel. For example srMaximum of
    // channel 2 is 100 * (2 + 1), so "300", and srStandardDeviation of channel 2 is the root of 9
    // * 4, so "6.00".
    struct Case {
        TStatisticsRow Row;
        int Channel;
        const char* Text;
    } cases[] = {
        {srMinimum, -1, "3"},         {srMaximum, -1, "4000"},       {srPercentileLo, -1, "10"},
        {srPercentileHi, -1, "3900"}, {srMean, -1, "1234.57"},       {srStandardDeviation, -1, "1.41"},
        {srMinimum, 0, "1"},          {srMaximum, 2, "300"},         {srPercentileLo, 1, "6"},
        {srPercentileHi, 2, "92"},    {srMean, 1, "11.01"},          {srStandardDeviation, 0, "2.00"},
        {srStandardDeviation, 2, "6.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatisticsText(h, c.Row, c.Channel), c.Text) << int(c.Row) << " channel " << c.Channel;
    EXPECT_TRUE(StatisticsHaveChannels(h));
}

TEST(StatisticsRows, AMissingChannelOrABadVarianceGivesNoFalseFigure) {
    FormatScope point('.');
    TZorvikMultiChannelHistogram mono = StatsHistogram(1);
    // One channel counts as no channels, just as an empty histogram does further down.
    EXPECT_FALSE(StatisticsHaveChannels(mono));
    EXPECT_EQ(StatisticsText(mono, srMinimum, 1), "");
    EXPECT_EQ(StatisticsText(mono, srMean, 2), "");
    // The value of a missing channel is NaN, which equals nothing, itself included, so it needs
    // isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(StatisticsValue(mono, srMaximum, 5)));
    TZorvikMultiChannelHistogram none;  // no channels at all
    EXPECT_FALSE(StatisticsHaveChannels(none));
    EXPECT_EQ(StatisticsText(none, srMaximum, 0), "");
    // The global figures need no channel: channel 0 gives an empty text here, while -1 still gives
    // a number.
    EXPECT_EQ(StatisticsText(none, srMaximum, -1), "0");
    // A negative variance has no real root, and the text must still be a plain zero.
    mono.fGlobalVariance = -1;
    EXPECT_EQ(StatisticsText(mono, srStandardDeviation, -1), "0.00");
    // NaN is a case of its own, because a test such as "variance < 0" is false for it.
    mono.fGlobalVariance = std::nan("");
    EXPECT_EQ(StatisticsText(mono, srStandardDeviation, -1), "0.00");
}
