#pragma once
// The statistics rows of a vertical property grid, shared by the live-view,
// movie-preview and still-image histogram windows: six read-only label rows
// (Minimum, Maximum, the low and high percentile levels, Mean, Standard
// Deviation; see ui/liveview/StatisticsRows.h), each holding one hidden
// channel line whose three cells, captioned "R", "G" and "B", show the same
// statistic of channels 0, 1 and 2.
//
// The rows are made hidden; the window shows them by its options
// (ShowRows) and fills them from a histogram (ShowValues). A channel line is
// one grid row whose caption and text hold the three captions and the three
// values separated by tabs; the grid draws them as three cells side by side.
//
// The grid must hold nothing but these rows (the grid's drawing is replaced).
// Main thread only.

#include <QPointer>

#include <array>
#include <cstdint>
#include <string>

#include "platform/widgets/VerticalGrid.h"
#include "ui/liveview/StatisticsRows.h"

class TGridRow;
struct TZorvikMultiChannelHistogram;

// The width a grid of these rows needs to show a channel line's three cells
// with the widest value of a 16-bit channel whole, its caption column as
// FitCaptionColumn makes it and a vertical scroll bar beside them.
int StatisticsChannelsWidth(const TVerticalGrid* Grid, double PercentLo, double PercentHi);

class TStatisticsGridRows {
public:
    // The tag of a channel line.
    static constexpr int ChannelLineTag = -1;
    // Makes the six rows in Grid (emptied first), captioned with the
    // percentages PercentLo and PercentHi (0 .. 100).
    TStatisticsGridRows(TVerticalGrid* Grid, double PercentLo, double PercentHi);
    TStatisticsGridRows(const TStatisticsGridRows&) = delete;
    TStatisticsGridRows& operator=(const TStatisticsGridRows&) = delete;

    TVerticalGrid* Grid() const { return fGrid; }
    TGridRow* Row(TStatisticsRow Row) const { return fRows[Row]; }
    // The tag of one of these rows: its statistic (0 .. 5) for a label row,
    // ChannelLineTag for a channel line; -2 for any other row.
    int TagOf(const TGridRow* Row) const;

    // The texts shown: a row's value, and cell Channel (0 .. 2) of its
    // channel line (empty before it was written).
    std::string Text(TStatisticsRow Row) const;
    std::string ChannelText(TStatisticsRow Row, int Channel) const;
    bool RowShown(TStatisticsRow Row) const;
    bool ChannelLineShown(TStatisticsRow Row) const;

    // Captions the percentile rows with the percentages in force.
    void SetPercentiles(double PercentLo, double PercentHi);
    // Every caption again in the language in force (a window's language
    // handler calls it), the caption column sized to the widest.
    void RefreshCaptions();
    // The caption column at least as wide as its widest caption, shown or not.
    void FitCaptionColumn();
    // Row k shown exactly when bit k of RowBits is set; every channel line
    // shown exactly when Channels.
    void ShowRows(std::uint32_t RowBits, bool Channels);
    // Every row's value from Histogram (over all channels). With Channels
    // and a histogram of more than one channel the channel lines are written
    // and shown; otherwise they are hidden and keep their texts. A histogram
    // without channels (no frame) empties every value and hides the lines.
    void ShowValues(const TZorvikMultiChannelHistogram& Histogram, bool Channels);
    // Every value and cell emptied.
    void ClearValues();
    // A row's value and its channel cells as the caller worded them (the
    // still-image window's combined and per-channel statistics).
    void SetTexts(TStatisticsRow Row, const std::string& Value,
                  const std::array<std::string, StatisticsChannelCount>& Cells);

private:
    void ShowChannelLines(bool Shown);

    QPointer<TVerticalGrid> fGrid;
    double fPercentLo = 0.5;
    double fPercentHi = 99.5;
    std::array<TGridRow*, StatisticsRowCount> fRows{};
    std::array<TGridRow*, StatisticsRowCount> fChannelLines{};
};
