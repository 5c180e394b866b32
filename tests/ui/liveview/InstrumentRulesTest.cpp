// The statistics history, the axis rules, the line-profile choices and the
// clipboard texts of the live instruments, without charts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "camera/acquisition/Histogram.h"
#include "support/FormatScope.h"
#include "ui/liveview/InstrumentRules.h"

namespace {

// A histogram whose intensity figures are Base .. Base + 4 and whose
// channels c have figures 10 * (c + 1) + k.
TZorvikMultiChannelHistogram HistoryHistogram(int Channels, std::uint32_t Base) {
    // The figures step by one in the order minimum, maximum, mean, low and high percentile, so a
    // value read back in a test points at its statistic: with Base 100, 103 is the low percentile.
    TZorvikMultiChannelHistogram h;
    h.fGlobalMin = Base;
    h.fGlobalMax = Base + 1;
    h.fGlobalMean = Base + 2;
    h.fGlobalPercentileLo = Base + 3;
    h.fGlobalPercentileHi = Base + 4;
    // Channels 0 leaves this vector empty, which gives an update with intensity figures but no
    // channel figures.
    h.fHistograms.resize(std::size_t(Channels));
    for (int c = 0; c < Channels; ++c) {
        TZorvikHistogram& one = h.fHistograms[std::size_t(c)];
        // Steps of ten keep the channels' figures apart: 10 .. 14, 20 .. 24 and 30 .. 34 for three
        // channels.
        const std::uint32_t b = std::uint32_t(10 * (c + 1));
        one.fMin = b;
        one.fMax = b + 1;
        one.fMean = b + 2;
        one.fPercentileLo = b + 3;
        one.fPercentileHi = b + 4;
    }
    return h;
}

// Counts line ends, not lines: the header counts too, and trailing text without a "\r\n" does not.
int CountLines(const std::string& s) {
    int n = 0;
    for (std::size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) ++n;
    return n;
}

}  // namespace

// Series are numbered in blocks of five, one block for the intensity and then red, green and blue,
// so an index is 5 * block + statistic. Blue's 99 percent level is 3 * 5 + 4 = 19, and index 12
// splits back into block 2 and statistic 2, the green mean.
TEST(StatisticsHistory, MonochromeCamerasGetFiveSeriesColourCamerasTwenty) {
    TStatisticsHistory history;
    history.CreateSeries(false);
    EXPECT_EQ(history.SeriesCount(), 5);
    EXPECT_EQ(history.SeriesIndex(shoIntensity, shoMinimum), 0);
    EXPECT_EQ(history.SeriesIndex(shoIntensity, shoPercent99), 4);
    EXPECT_EQ(history.SeriesIndex(shoRed, shoMinimum), -1);
    // An option that names neither a channel nor a statistic has no series, even paired with a
    // valid statistic.
    EXPECT_EQ(history.SeriesIndex(shoLogarithmic, shoMinimum), -1);
    // A second call replaces the five series instead of adding to them; otherwise the count would
    // be 25.
    history.CreateSeries(true);
    EXPECT_EQ(history.SeriesCount(), 20);
    EXPECT_EQ(history.SeriesIndex(shoRed, shoMinimum), 5);
    EXPECT_EQ(history.SeriesIndex(shoBlue, shoPercent99), 19);
    // Counting the non-negative entries of the whole map shows that exactly 20 combinations have a
    // series, so no stray pair of options points at one.
    int named = 0;
    for (const auto& row : history.Map())
        for (std::int32_t v : row) named += v >= 0;
    EXPECT_EQ(named, 20);
    EXPECT_EQ(history.SeriesChannel(12), shoGreen);
    EXPECT_EQ(history.SeriesStatistic(12), shoMean);
}

TEST(StatisticsHistory, The501stUpdateDropsTheFirstPointOfEverySeries) {
    TStatisticsHistory history;
    history.CreateSeries(true);
    const TZorvikMultiChannelHistogram colour = HistoryHistogram(3, 100);
    // The default capacity is 500 points. The result tells whether the oldest point had to go, so
    // it stays false until the history is full.
    for (int x = 1; x <= 500; ++x) EXPECT_FALSE(history.AddPoints(x, colour));
    EXPECT_TRUE(history.AddPoints(501, colour));
    for (int s = 0; s < history.SeriesCount(); ++s) {
        ASSERT_EQ(history.Points(s).size(), 500u) << s;
        EXPECT_EQ(history.Points(s).front().first, 2);
        EXPECT_EQ(history.Points(s).back().first, 501);
    }
    // The bottom range spans the frames still held, so it moves along with the dropped point.
    EXPECT_EQ(history.BottomRange(), std::make_pair(2.0, 501.0));
    // Green is channel 1 with figures from 20, so its mean is 20 + 2; the intensity's 1 percent
    // level is 100 + 3.
    EXPECT_EQ(history.Points(history.SeriesIndex(shoGreen, shoMean)).back().second, 22);
    EXPECT_EQ(history.Points(history.SeriesIndex(shoIntensity, shoPercent01)).back().second, 103);
}

// An update adds a point to the series it has no figures for as well, a NaN. Without these gaps
// the series would differ in length, and one index would no longer mean the same frame in all of
// them.
TEST(StatisticsHistory, MonoAndColourUpdatesKeepEverySeriesTheSameLengthWithGaps) {
    TStatisticsHistory history;
    history.SetCapacity(4);
    history.CreateSeries(true);
    // colour, mono, a histogram without channels, colour, colour: the fifth drops one
    for (int x = 1; x <= 5; ++x)
        history.AddPoints(x, HistoryHistogram(x == 2 ? 1 : x == 3 ? 0 : 3, std::uint32_t(x)));
    // Must hold before the points are indexed below. After the drop, index 0 is frame 2, index 1
    // frame 3 and index 2 frame 4.
    for (int s = 0; s < history.SeriesCount(); ++s) ASSERT_EQ(history.Points(s).size(), 4u);
    const TChartPoints& red = history.Points(history.SeriesIndex(shoRed, shoMinimum));
    const TChartPoints& green = history.Points(history.SeriesIndex(shoGreen, shoMinimum));
    EXPECT_EQ(red[0].second, 10);  // x 2: mono, red is channel 0
    EXPECT_TRUE(std::isnan(green[0].second));
    EXPECT_TRUE(std::isnan(red[1].second));  // x 3: no channels
    EXPECT_EQ(red[2].second, 10);
    FormatScope point('.');
    const std::string text = history.CopyText(true);
    // One header and the four frames kept.
    EXPECT_EQ(CountLines(text), 5);
    // Frame 2 has intensity figures 2 .. 6 and red 10 .. 14; the ten gaps of green and blue become
    // empty cells, so the columns stay aligned. The leading line end ties the match to the start
    // of a row.
    EXPECT_NE(text.find("\r\n2\t2\t3\t4\t5\t6\t10\t11\t12\t13\t14\t\t\t\t\t\t\t\t\t\t\r\n"), std::string::npos) << text;
}

TEST(StatisticsHistory, CopyTextsAreByteExactAndCopyOnlyWhatExists) {
    FormatScope point('.');
    TStatisticsHistory history;
    EXPECT_EQ(history.CopyText(true), "");  // no series
    history.CreateSeries(false);
    // Series without points still give the header; only a history without series gives an empty
    // text.
    EXPECT_EQ(history.CopyText(false), "Frame\tMin\tMax\tMean\t1% Level\t99% Level\r\n");
    history.AddPoints(7, HistoryHistogram(1, 1));
    const std::string mono = "Frame\tMin\tMax\tMean\t1% Level\t99% Level\r\n7\t1\t2\t3\t4\t5\r\n";
    EXPECT_EQ(history.CopyText(false), mono);
    // a colour stream from a camera that does not report colour: its series are the intensity's
    EXPECT_EQ(history.CopyText(true), mono);

    // Creating the series anew also discards the old points: the row of frame 7 is missing from
    // the text below.
    history.CreateSeries(true);
    history.AddPoints(8, HistoryHistogram(3, 1));
    EXPECT_EQ(history.CopyText(true),
              "Frame\tMin\tMax\tMean\t1% Level\t99% Level\tMin (R)\tMax (R)\tMean (R)\t1% Level (R)\t99% Level (R)"
              "\tMin (G)\tMax (G)\tMean (G)\t1% Level (G)\t99% Level (G)\tMin (B)\tMax (B)\tMean (B)\t1% Level (B)"
              "\t99% Level (B)\r\n"
              "8\t1\t2\t3\t4\t5\t10\t11\t12\t13\t14\t20\t21\t22\t23\t24\t30\t31\t32\t33\t34\r\n");
    // The same colour history asked for without colour gives the intensity columns only.
    EXPECT_EQ(history.CopyText(false), "Frame\tMin\tMax\tMean\t1% Level\t99% Level\r\n8\t1\t2\t3\t4\t5\r\n");
}

TEST(StatisticsHistory, ASeriesIsDrawnWhenBothItsChannelAndStatisticAreOn) {
    TStatisticsHistory history;
    history.CreateSeries(true);
    // Channels and statistics share one option set, so a series is looked up in it twice, once for
    // its channel and once for its statistic.
    TLiveViewStatisticsHistoryOptions options{shoIntensity, shoRed, shoMean};
    EXPECT_TRUE(history.SeriesActive(history.SeriesIndex(shoIntensity, shoMean), options));
    EXPECT_TRUE(history.SeriesActive(history.SeriesIndex(shoRed, shoMean), options));
    EXPECT_FALSE(history.SeriesActive(history.SeriesIndex(shoGreen, shoMean), options));
    EXPECT_FALSE(history.SeriesActive(history.SeriesIndex(shoRed, shoMinimum), options));
    // An index beyond the 20 series counts as not drawn.
    EXPECT_FALSE(history.SeriesActive(25, options));
    // "All" and "None" of the channels leave the intensity alone
    const TLiveViewStatisticsHistoryOptions all = options + StatisticsHistoryColorChannels();
    EXPECT_TRUE(all.Contains(shoBlue));
    EXPECT_TRUE(all.Contains(shoIntensity));
    TLiveViewStatisticsHistoryOptions none{shoGreen};
    none = none - StatisticsHistoryColorChannels();
    EXPECT_FALSE(none.Contains(shoGreen));
    EXPECT_EQ(StatisticsHistoryStatistics().Contains(shoIntensity), false);
    EXPECT_EQ(StatisticsHistoryStatistics().Contains(shoPercent01), true);
}

TEST(StatisticsMenu, ATagTogglesItsOptionAndOneOutsideTheSetChangesNothing) {
    const TLiveViewStatisticsOptions start{soMinimum, soMean};
    EXPECT_FALSE(ToggleStatisticsOption(start, soMinimum).Contains(soMinimum));
    EXPECT_TRUE(ToggleStatisticsOption(start, soPerChannelColor).Contains(soPerChannelColor));
    // A tag is a plain integer, so negative and too large values must be caught before they are
    // used as an option.
    for (int tag : {-1, 7, 8, 200}) EXPECT_EQ(ToggleStatisticsOption(start, tag), start) << tag;
}

TEST(InstrumentAxes, OptionsResolveToAxisRules) {
    // NAN stands for an end the rule gives no number for. Full range at 12 bits ends at 2^12 =
    // 4096 and starts at 0, or at 1 on a logarithmic axis, where 0 has no place. With 0 bits there
    // is no full range: the history then keeps its minimum at 0 with an automatic maximum, while
    // the profile falls back on its automatic options.
    struct Case {
        const char* Name;
        TChartAxisRule Rule;
        bool AutoMin, AutoMax;
        double Min, Max;
        bool Log;
    } cases[] = {
        {"history full range 12 bit", StatisticsHistoryAxis({shoFullRange}, 12), false, false, 0, 4096, false},
        {"history full range log", StatisticsHistoryAxis({shoFullRange, shoLogarithmic}, 12), false, false, 1, 4096,
         true},
        {"history full range, no readout", StatisticsHistoryAxis({shoFullRange}, 0), false, true, 0, NAN, false},
        {"profile full range", LineProfileAxis({lpoFullRange, lpoAutoMinimum}, 12), false, false, 0, 4096, false},
        {"profile full range log", LineProfileAxis({lpoFullRange, lpoLogarithmic}, 12), false, false, 1, 4096, true},
        {"profile full range, no readout", LineProfileAxis({lpoFullRange, lpoAutoMinimum}, 0), true, false, NAN, NAN,
         false},
        {"profile neither", LineProfileAxis({}, 12), true, true, NAN, NAN, false},
        {"profile both log", LineProfileAxis({lpoAutoMinimum, lpoAutoMaximum, lpoLogarithmic}, 12), true, true, NAN,
         NAN, true},
        {"profile maximum only", LineProfileAxis({lpoAutoMaximum}, 12), false, true, 0, NAN, false},
        {"profile maximum only log", LineProfileAxis({lpoAutoMaximum, lpoLogarithmic}, 12), false, true, 1, NAN, true},
    };
    // NaN is unequal to itself, so a plain comparison would fail for the ends expected to be NAN.
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Rule.AutomaticMinimum, c.AutoMin) << c.Name;
        EXPECT_EQ(c.Rule.AutomaticMaximum, c.AutoMax) << c.Name;
        EXPECT_TRUE(same(c.Rule.Minimum, c.Min)) << c.Name << " " << c.Rule.Minimum;
        EXPECT_TRUE(same(c.Rule.Maximum, c.Max)) << c.Name << " " << c.Rule.Maximum;
        EXPECT_EQ(c.Rule.Logarithmic, c.Log) << c.Name;
    }
}

// A logarithmic axis labels powers of ten only: its range holds two of them.
TEST(InstrumentAxes, LogarithmicRangesHoldTwoPowersOfTen) {
    struct TCase {
        double Lo, Hi, WantLo, WantHi;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A range with fewer than two powers of ten grows outwards to the next ones: 300 .. 900 holds
    // none and becomes 100 .. 1000. A lower end already on a power stays, so 1000 .. 1000 grows
    // only upwards. An upper end that is NaN or infinite adds nothing, and 20 .. infinity becomes
    // 10 .. 100.
    for (const TCase& c : std::vector<TCase>{{300, 900, 100, 1000},
                                             {1, 16384, 1, 16384},      // full range: kept
                                             {5, 40, 1, 100},            // 10 only: widened
                                             {1, 2, 1, 10},             // 1 only
                                             {1000, 1000, 1000, 10000},  // one power
                                             {1, 1, 1, 10},
                                             {10, 100, 10, 100},        // both ends: kept
                                             {0.001, 3, 1, 10},         // below 1: taken as 1
                                             {-5, NAN, 1, 10},
                                             {20, inf, 10, 100},
                                             {12000, 16383, 10000, 100000}}) {
        const auto r = LogarithmicAxisRange(c.Lo, c.Hi);
        // The tolerance is relative, since a computed power of ten may be off in its last digits.
        EXPECT_NEAR(r.first, c.WantLo, c.WantLo * 1e-12) << c.Lo << " .. " << c.Hi;
        EXPECT_NEAR(r.second, c.WantHi, c.WantHi * 1e-12) << c.Lo << " .. " << c.Hi;
    }
}

TEST(InstrumentAxes, AutomaticEndsFollowTheDataAndSkipGaps) {
    const TChartPoints a{{0, 5}, {1, NAN}, {2, 40}}, b{{0, 2}};
    // The ends span all curves: 2 comes from b and 40 from a, with a's NaN skipped. The last two
    // arguments are the axis's present ends, used where neither the rule nor the data gives one.
    EXPECT_EQ(AutomaticAxisRange(LineProfileAxis({}, 0), {&a, &b}, 0, 100), std::make_pair(2.0, 40.0));
    // fixed minimum kept at 0, automatic maximum
    EXPECT_EQ(AutomaticAxisRange(LineProfileAxis({lpoAutoMaximum}, 0), {&a}, 3, 100), std::make_pair(0.0, 40.0));
    // automatic minimum, the maximum kept as the axis has it
    EXPECT_EQ(AutomaticAxisRange(LineProfileAxis({lpoAutoMinimum}, 0), {&a}, 3, 100), std::make_pair(5.0, 100.0));
    // no data: unchanged; one value: widened
    EXPECT_EQ(AutomaticAxisRange(LineProfileAxis({}, 0), {}, 3, 100), std::make_pair(3.0, 100.0));
    // Equal ends would leave the axis without height, so 7 .. 7 becomes 7 .. 8.
    const TChartPoints flat{{0, 7}, {1, 7}};
    EXPECT_EQ(AutomaticAxisRange(LineProfileAxis({}, 0), {&flat}, 0, 1), std::make_pair(7.0, 8.0));
    // logarithmic: zeros are not data, never below 1
    const TChartPoints zeros{{0, 0}, {1, 0}};
    // The present range starts at 0 here, so handing it back unchanged would break the lower bound
    // of 1. Only the bounds are checked, not exact ends.
    const auto log = AutomaticAxisRange(LineProfileAxis({lpoLogarithmic}, 0), {&zeros}, 0, 10);
    EXPECT_GE(log.first, 1.0);
    EXPECT_GT(log.second, log.first);
}

TEST(LineProfileRules, AutomaticOptionsAndCurveCounts) {
    EXPECT_EQ(ProfileAutoChoice(true, true), TProfileAutoChoice::MinimumAndMaximum);
    // Neither option set reads as both, in line with the axis rule for a profile with no options.
    EXPECT_EQ(ProfileAutoChoice(false, false), TProfileAutoChoice::MinimumAndMaximum);
    EXPECT_EQ(ProfileAutoChoice(true, false), TProfileAutoChoice::MinimumOnly);
    EXPECT_EQ(ProfileAutoChoice(false, true), TProfileAutoChoice::MaximumOnly);
    const TLiveViewLineProfileOptions log{lpoLogarithmic};
    EXPECT_EQ(ChooseProfileAuto(log, TProfileAutoChoice::MinimumAndMaximum),
              (TLiveViewLineProfileOptions{lpoLogarithmic, lpoAutoMinimum, lpoAutoMaximum}));
    // A choice replaces the automatic options already set, and leaves the others, such as
    // logarithmic or full range, as they were.
    EXPECT_EQ(ChooseProfileAuto({lpoAutoMaximum}, TProfileAutoChoice::MinimumOnly),
              (TLiveViewLineProfileOptions{lpoAutoMinimum}));
    EXPECT_EQ(ChooseProfileAuto({lpoAutoMinimum, lpoFullRange}, TProfileAutoChoice::MaximumOnly),
              (TLiveViewLineProfileOptions{lpoAutoMaximum, lpoFullRange}));
    EXPECT_EQ(LineProfileCurveCount(sdMono), 1);
    EXPECT_EQ(LineProfileCurveCount(sdColor), 3);
    EXPECT_EQ(LineProfileCurveCount(sdNone), 0);
}

TEST(InstrumentCopyTexts, LineProfileAndFrameRateTexts) {
    FormatScope point('.');
    EXPECT_EQ(LineProfileCopyText({{{0, 5}, {1, 6.5}}}), "X\tY\r\n0\t5\r\n1\t6.5\r\n");
    // Rows stop at the shortest curve: green has one point, so x 1 is left out although red and
    // blue have it.
    EXPECT_EQ(LineProfileCopyText({{{0, 1}, {1, 2}}, {{0, 3}}, {{0, 5}, {1, 6}}}),
              "X\tY (R)\tY (G)\tY (B)\r\n0\t1\t3\t5\r\n");
    EXPECT_EQ(LineProfileCopyText({}), "");
    EXPECT_EQ(LineProfileCopyText({{}, {}}), "");
    EXPECT_EQ(FrameRateHistoryCopyText({}, {}), "");
    // Here the camera's points decide the rows, and a missing display rate leaves its cell empty
    // behind the tab.
    EXPECT_EQ(FrameRateHistoryCopyText({{1, 20}, {2, 19.5}}, {{1, 10}}),
              "Frame\tCamera\tDisplay\r\n1\t20\t10\r\n2\t19.5\t\r\n");
    // The axis leaves room above the highest rate, 30 for 25, and an empty history still gets a
    // height of 1.
    EXPECT_DOUBLE_EQ(FrameRateAxisMaximum({{1, 20}, {2, 25}}), 30.0);
    EXPECT_DOUBLE_EQ(FrameRateAxisMaximum({}), 1.0);
}

TEST(LineProfileRules, CurvesFollowTheStreamNotTheImageType) {
    // The inner vectors are the components and their positions become x. For a grey stream the
    // three are merged into one curve: at x 1 the values 6, 7 and 8 give 7.
    const std::vector<std::vector<std::int32_t>> rgb{{3, 6}, {3, 7}, {3, 8}}, grey{{4, 5, 6}};
    EXPECT_EQ(LineProfileCurves(rgb, sdColor).size(), 3u);
    const auto mono = LineProfileCurves(rgb, sdMono);
    ASSERT_EQ(mono.size(), 1u) << "a grey stream in a colour image: one curve";
    EXPECT_EQ(mono[0], (TChartPoints{{0, 3}, {1, 7}}));
    EXPECT_EQ(LineProfileCurves(grey, sdMono), (std::vector<TChartPoints>{{{0, 4}, {1, 5}, {2, 6}}}));
    EXPECT_TRUE(LineProfileCurves(grey, sdNone).empty());
    // Components without pixels give no curves at all, not three empty ones.
    EXPECT_TRUE(LineProfileCurves({{}, {}, {}}, sdColor).empty());
    EXPECT_TRUE(LineProfileCurves({}, sdMono).empty());
}
