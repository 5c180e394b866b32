// The statistics rows on a vertical grid: six hidden label rows in order,
// shown by option bits, filled from a histogram with or without their
// channel lines, captions following the percentages in force.

#include <gtest/gtest.h>

#include <QTreeView>

#include "camera/acquisition/Histogram.h"
#include "platform/grid/GridRows.h"
#include "platform/widgets/VerticalGrid.h"
#include "support/FormatScope.h"
#include "support/QtApplication.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace {

// Builds the histogram the tests feed to the statistics rows, with values chosen so that a cell
// filled from the wrong field or channel shows. Channel c gets minimum 10 + c and mean 50.25 + c,
// so channel 2 reads 12 and channel 1 reads 51.25. The variances are perfect squares, 9 overall
// and 16 per channel, which gives deviations of exactly 3 and 4.
TZorvikMultiChannelHistogram GridHistogram(int Channels) {
    TZorvikMultiChannelHistogram h;
    h.fGlobalMin = 7;
    h.fGlobalMax = 4095;
    h.fGlobalMean = 100.5;
    h.fGlobalVariance = 9;
    h.fGlobalPercentileLo = 12;
    h.fGlobalPercentileHi = 4000;
    h.fHistograms.resize(std::size_t(Channels));
    for (int c = 0; c < Channels; ++c) {
        h.fHistograms[std::size_t(c)].fMin = std::uint32_t(10 + c);
        h.fHistograms[std::size_t(c)].fMean = 50.25 + c;
        h.fHistograms[std::size_t(c)].fVariance = 16;
    }
    return h;
}

}  // namespace

TEST(StatisticsGrid, SixHiddenLabelRowsInOrderEachWithAHiddenChannelLine) {
    TestApplication();
    FormatScope point('.');
    TVerticalGrid grid;
    // A row already in the grid before the statistics rows are made; the count of six below holds
    // only if it is dropped.
    grid.Rows().AddRow(nullptr, TGridEditorKind::Text, "left over", nullptr);
    TStatisticsGridRows stats(&grid, 0.5, 99.5);
    const auto& rows = grid.Rows().Rows();
    // Fatal on a mismatch, because the loop indexes six rows without checking again.
    ASSERT_EQ(rows.size(), 6u);
    const char* captions[] = {"Minimum", "Maximum", "0.5% Level", "99.5% Level", "Mean", "Standard Deviation"};
    // Tags differ from positions: the percentile rows carry 4 and 5 but stand third and fourth,
    // ahead of Mean (2) and Standard Deviation (3).
    const int tags[] = {0, 1, 4, 5, 2, 3};
    for (std::size_t i = 0; i < 6; ++i) {
        const TGridRow* row = rows[i].get();
        EXPECT_EQ(row->Caption(), captions[i]);
        EXPECT_EQ(stats.TagOf(row), tags[i]);
        EXPECT_FALSE(row->Visible());
        EXPECT_FALSE(row->Focusable());
        EXPECT_EQ(row->Kind(), TGridEditorKind::Label);
        ASSERT_EQ(row->Children().size(), 1u);
        EXPECT_EQ(stats.TagOf(row->Children()[0].get()), TStatisticsGridRows::ChannelLineTag);
        EXPECT_EQ(row->Children()[0]->Caption(), "R\tG\tB");
        EXPECT_FALSE(row->Children()[0]->Visible());
    }
    // A null row yields -2, which is none of the six row tags, so it cannot be taken for a
    // statistic.
    EXPECT_EQ(stats.TagOf(nullptr), -2);
}

TEST(StatisticsGrid, OptionBitsShowRowsAndValuesFillThemWithChannelsOnlyWhenAsked) {
    TestApplication();
    FormatScope point('.');
    TVerticalGrid grid;
    TStatisticsGridRows stats(&grid, 0.5, 99.5);
    // Minimum, Mean and the high percentile
    stats.ShowRows((1u << srMinimum) | (1u << srMean) | (1u << srPercentileHi), false);
    EXPECT_TRUE(stats.RowShown(srMinimum));
    EXPECT_FALSE(stats.RowShown(srMaximum));
    EXPECT_TRUE(stats.RowShown(srMean));
    EXPECT_TRUE(stats.RowShown(srPercentileHi));
    EXPECT_FALSE(stats.RowShown(srStandardDeviation));

    stats.ShowValues(GridHistogram(3), true);
    EXPECT_EQ(stats.Text(srMinimum), "7");
    // The square root of the variance 9. This row is hidden, so values are written whether or not
    // their row is shown.
    EXPECT_EQ(stats.Text(srStandardDeviation), "3.00");
    EXPECT_EQ(stats.Text(srMean), "100.50");
    EXPECT_EQ(stats.ChannelText(srMinimum, 2), "12");
    EXPECT_EQ(stats.ChannelText(srMean, 1), "51.25");
    EXPECT_EQ(stats.ChannelText(srStandardDeviation, 0), "4.00");
    // Index 3 is one past the last of the three channels and reads as empty text.
    EXPECT_EQ(stats.ChannelText(srStandardDeviation, 3), "");
    EXPECT_TRUE(stats.ChannelLineShown(srMinimum));
    EXPECT_FALSE(stats.ChannelLineShown(srMaximum));  // its row is hidden

    // a one-channel histogram hides the lines whatever is asked and leaves their cells
    stats.ShowValues(GridHistogram(1), true);
    EXPECT_FALSE(stats.ChannelLineShown(srMinimum));
    // Still 10 + 2 from the three-channel call.
    EXPECT_EQ(stats.ChannelText(srMinimum, 2), "12");
    // not asked: hidden, cells not written
    TZorvikMultiChannelHistogram other = GridHistogram(3);
    // Differs from the 10 already in the cell, so an unwanted write would be noticed below.
    other.fHistograms[0].fMin = 99;
    stats.ShowValues(other, false);
    EXPECT_FALSE(stats.ChannelLineShown(srMinimum));
    EXPECT_EQ(stats.ChannelText(srMinimum, 0), "10");

    // 0x3F sets all six row bits, and the true brings the channel lines back without another
    // ShowValues.
    stats.ShowRows(0x3F, true);
    EXPECT_TRUE(stats.ChannelLineShown(srMaximum));
    stats.ClearValues();
    EXPECT_EQ(stats.Text(srMaximum), "");
    EXPECT_EQ(stats.ChannelText(srMaximum, 1), "");
}

TEST(StatisticsGrid, PercentileCaptionsFollowAndTheGridDrawsThreeCells) {
    TestApplication();
    FormatScope point('.');
    TVerticalGrid grid;
    TStatisticsGridRows stats(&grid, 0.5, 99.5);
    stats.SetPercentiles(2, 98);
    EXPECT_EQ(stats.Row(srPercentileLo)->Caption(), "2% Level");
    EXPECT_EQ(stats.Row(srPercentileHi)->Caption(), "98% Level");
    // Looks the caption up through the grid's model as well, since that is what the view draws
    // from.
    const QModelIndex lo = grid.GridModel()->IndexOf(stats.Row(srPercentileLo), 0);
    EXPECT_EQ(grid.GridModel()->data(lo, Qt::DisplayRole).toString(), QStringLiteral("2% Level"));

    // Rows start hidden, so all six and their channel lines must be turned on before the picture
    // is taken.
    stats.ShowRows(0x3F, true);
    stats.ShowValues(GridHistogram(3), true);
    grid.resize(300, 330);
    grid.SetColumnWidths(126, 170);
    grid.show();
    EXPECT_FALSE(SaveScreenshot(grid, QStringLiteral("statistics-grid")).isEmpty());
}
