// The movie-preview window's texts, image reuse, profile axis and statistics
// copy, without a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "camera/acquisition/Histogram.h"
#include "platform/text/DateFormat.h"
#include "support/FormatScope.h"
#include "support/OwnedArray.h"
#include "ui/liveview/MoviePreviewRules.h"

namespace {

TZorvikMultiChannelHistogram PreviewHistogram(int Channels) {
    TZorvikMultiChannelHistogram h;
    h.fGlobalMin = 3;
    h.fGlobalMax = 900;
    h.fGlobalMean = 12.5;
    h.fGlobalVariance = 4;
    h.fHistograms.resize(std::size_t(Channels));
    for (int c = 0; c < Channels; ++c) {
        h.fHistograms[std::size_t(c)].fMin = std::uint32_t(c + 4);
        h.fHistograms[std::size_t(c)].fMax = std::uint32_t(800 + c);
        h.fHistograms[std::size_t(c)].fMean = 10 + c;
        h.fHistograms[std::size_t(c)].fVariance = 9;
    }
    return h;
}

}  // namespace

TEST(MoviePreviewTexts, LabelsClockAndStatus) {
    FormatScope point('.');
    EXPECT_EQ(MovieFrameText(0), "00000");
    EXPECT_EQ(MovieFrameText(42), "00042");
    EXPECT_EQ(MovieFrameText(1234567), "1234567");
    const TDateTime start = EncodeDateTime(2026, 1, 2, 13, 4, 5);
    EXPECT_EQ(MovieTimeText(start, 1550000), "13:04:05 + 1.6 ms");
    EXPECT_EQ(MovieTimeText(0, 0), "00:00:00 + 0.0 ms");
    EXPECT_EQ(MovieClockText(start), "13:04:05");
    EXPECT_EQ(MovieStatusText(msWaiting), "Waiting");
    EXPECT_EQ(MovieStatusText(msAcquiring), "Acquiring");
    EXPECT_EQ(MovieStatusText(msProcessing), "Processing");
    EXPECT_EQ(MovieStatusText(msComplete), "Complete");
    EXPECT_EQ(MovieStatusText(TMovieStatus(9)), "");
    EXPECT_EQ(MoviePreviewCaption(false, 2, "Cam"), "Movie Preview");
    EXPECT_EQ(MoviePreviewCaption(true, 1, "Cam"), "Movie Preview");
    EXPECT_EQ(MoviePreviewCaption(true, 2, "Cam"), "Movie Preview (Cam)");
}

TEST(MoviePreviewImage, ReusedOnlyForTheSameTypeChannelsAndSizes) {
    Owned shown(dtUInt16, 1, 8, 6);
    struct Case {
        const char* Name;
        TArray Frame;
        TPreviewImageUpdate Expected;
    } cases[] = {
        {"same", TArray::Create(dtUInt16, 1, 8, 6, 1, 1), TPreviewImageUpdate::Copy},
        {"more channels", TArray::Create(dtUInt16, 3, 8, 6, 1, 1), TPreviewImageUpdate::Take},
        {"other type", TArray::Create(dtUInt8, 1, 8, 6, 1, 1), TPreviewImageUpdate::Take},
        {"other size", TArray::Create(dtUInt16, 1, 8, 7, 1, 1), TPreviewImageUpdate::Take},
        {"more frames", TArray::Create(dtUInt16, 1, 8, 6, 2, 1), TPreviewImageUpdate::Take},
        {"none", TArray::Null(), TPreviewImageUpdate::Clear},
    };
    for (Case& c : cases) {
        EXPECT_EQ(PreviewImageUpdate(shown.a, c.Frame), c.Expected) << c.Name;
        c.Frame.FreeAndNull();
    }
    Owned frame(dtUInt16, 1, 8, 6);
    EXPECT_EQ(PreviewImageUpdate(TArray::Null(), frame.a), TPreviewImageUpdate::Take);
}

TEST(MoviePreviewStatistics, CopyLinesOfSevenOrNineteenFields) {
    FormatScope point('.');
    const TDateTime start = EncodeDateTime(2026, 1, 2, 9, 8, 7);
    EXPECT_EQ(MoviePreviewStatisticsText(PreviewHistogram(1), false, start, 42, 2500000, true),
              "Start\tFrame\tTime (ms)\tMin\tMax\tMean\tSD\r\n09:08:07\t00042\t2.500\t3\t900\t12.5000\t2.0000\r\n");
    EXPECT_EQ(MoviePreviewStatisticsText(PreviewHistogram(1), false, start, 42, 2500000, false),
              "09:08:07\t00042\t2.500\t3\t900\t12.5000\t2.0000\r\n");
    const std::string colour = MoviePreviewStatisticsText(PreviewHistogram(3), true, start, 7, 0, false);
    EXPECT_EQ(colour,
              "09:08:07\t00007\t0.000\t3\t4\t5\t6\t900\t800\t801\t802\t12.5000\t10.0000\t11.0000\t12.0000"
              "\t2.0000\t3.0000\t3.0000\t3.0000\r\n");
    EXPECT_EQ(std::count(colour.begin(), colour.end(), '\t'), 18) << "nineteen fields";
    EXPECT_TRUE(MoviePreviewStatisticsText(PreviewHistogram(3), true, start, 7, 0, true)
                    .starts_with("Start\tFrame\tTime (ms)\tMin\tMin (R)\tMin (G)\tMin (B)\tMax\tMax (R)\tMax (G)\tMax "
                                 "(B)\tMean\tMean (R)\tMean (G)\tMean (B)\tSD\tSD (R)\tSD (G)\tSD (B)\r\n"));
    // a colour request with a one-channel histogram writes the grey line
    const std::string grey = MoviePreviewStatisticsText(PreviewHistogram(1), true, start, 7, 0, false);
    EXPECT_EQ(std::count(grey.begin(), grey.end(), '\t'), 6);
}

TEST(MoviePreviewAxes, FullRangeFallsBackWithoutAReadoutAndAutoChoices) {
    const TChartAxisRule full = MoviePreviewLineProfileAxis({mplpoFullRange, mplpoAutoMaximum}, 12);
    EXPECT_FALSE(full.AutomaticMaximum);
    EXPECT_EQ(full.Maximum, 4096);
    const TChartAxisRule fallback = MoviePreviewLineProfileAxis({mplpoFullRange, mplpoAutoMaximum}, 0);
    EXPECT_TRUE(fallback.AutomaticMaximum);
    EXPECT_FALSE(fallback.AutomaticMinimum);
    EXPECT_EQ(fallback.Minimum, 0);
    EXPECT_EQ(ChooseMoviePreviewProfileAuto({mplpoLogarithmic}, TProfileAutoChoice::MinimumAndMaximum),
              (TMoviePreviewLineProfileOptions{mplpoLogarithmic, mplpoAutoMinimum, mplpoAutoMaximum}));
    EXPECT_EQ(ChooseMoviePreviewProfileAuto({mplpoAutoMinimum}, TProfileAutoChoice::MaximumOnly),
              (TMoviePreviewLineProfileOptions{mplpoAutoMaximum}));
}
