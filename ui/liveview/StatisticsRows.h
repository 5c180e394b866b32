#pragma once
// The rows of a statistics grid as plain rules: which statistics there are,
// the order the grid lists them in, their captions and their values as text.
// The live-view window, the movie-preview window and the still-image
// histogram window show the same six rows; the grid itself is
// TStatisticsGridRows (ui/liveview/widgets/StatisticsGrid.h). No window, no Qt.
//
// A row's number is its tag: the ordinal of its option in the windows'
// statistics option sets (TLiveViewStatisticsOption,
// TMoviePreviewStatisticsOption), so bit k of such a set decides row k.

#include <array>
#include <cstdint>
#include <string>

struct TZorvikMultiChannelHistogram;

enum TStatisticsRow : std::uint8_t {
    srMinimum,
    srMaximum,
    srMean,
    srStandardDeviation,
    srPercentileLo,
    srPercentileHi
};
inline constexpr int StatisticsRowCount = 6;
// The rows from top to bottom.
inline constexpr std::array<TStatisticsRow, StatisticsRowCount> StatisticsRowOrder = {
    srMinimum, srMaximum, srPercentileLo, srPercentileHi, srMean, srStandardDeviation};
// The number of channels a row's channel line shows ("R", "G", "B").
inline constexpr int StatisticsChannelCount = 3;

// A row's caption. The percentile rows name the percentage their value is
// taken at (PercentLo, PercentHi: 0 .. 100), "0.5% Level", "99.5% Level".
// In the language in force.
std::string StatisticsRowCaption(TStatisticsRow Row, double PercentLo, double PercentHi);
// The caption of the channel line's Channel-th cell: "R", "G", "B".
std::string StatisticsChannelCaption(int Channel);

// The figure of a row from a histogram: of channel Channel (0, 1, 2), or over
// all channels for Channel -1. The standard deviation is the square root of
// the variance (0 for a negative or NaN variance). A channel the histogram
// lacks gives NaN.
double StatisticsValue(const TZorvikMultiChannelHistogram& Histogram, TStatisticsRow Row, int Channel);
// The text a row shows for a figure: whole numbers for the minimum, the
// maximum and the percentiles, "%1.2f" for the mean and the standard
// deviation; empty for NaN.
std::string StatisticsText(TStatisticsRow Row, double Value);
// StatisticsText of StatisticsValue.
std::string StatisticsText(const TZorvikMultiChannelHistogram& Histogram, TStatisticsRow Row, int Channel);
// Whether the histogram can fill the channel line: it has more than one channel.
bool StatisticsHaveChannels(const TZorvikMultiChannelHistogram& Histogram);
