#pragma once
// The plain rules of the live-view window's statistics history, line profile
// and frame-rate history (and the movie preview's line profile): the series
// of the statistics history with their points, the option menus' effects,
// how a chart's left axis follows the options, and the texts "Copy Data"
// puts on the clipboard. No window, no Qt.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "camera/driver/ZorvikDefinitions.h"
#include "core/TypeDefs.h"

struct TZorvikMultiChannelHistogram;

// Points of a chart series: x, y. A y of NaN is a gap (nothing drawn there).
using TChartPoints = std::vector<std::pair<double, double>>;

// ---- Statistics history ------------------------------------------------------------------

// For a channel option and a statistic option (both by ordinal), the index of
// the series that plots it, or -1.
inline constexpr int StatisticsHistoryOptionCount = 11;
using TStatisticsHistorySeriesMap =
    std::array<std::array<std::int32_t, StatisticsHistoryOptionCount>, StatisticsHistoryOptionCount>;

// The series of the statistics history and their last Capacity points.
// Every series holds one point per update, a gap where the histogram lacks
// its channel, so all series always have the same length.
class TStatisticsHistory {
public:
    static constexpr int DefaultCapacity = 500;

    // Five series of the intensity (minimum, maximum, mean, low and high
    // percentile), and as many of red, green and blue when ColorCamera.
    void CreateSeries(bool ColorCamera);
    const TStatisticsHistorySeriesMap& Map() const { return fMap; }
    int SeriesIndex(TLiveViewStatisticsHistoryOption Channel, TLiveViewStatisticsHistoryOption Statistic) const;
    int SeriesCount() const { return int(fSeries.size()); }
    TLiveViewStatisticsHistoryOption SeriesChannel(int Series) const { return fSeries.at(std::size_t(Series)).Channel; }
    TLiveViewStatisticsHistoryOption SeriesStatistic(int Series) const {
        return fSeries.at(std::size_t(Series)).Statistic;
    }
    const TChartPoints& Points(int Series) const { return fSeries.at(std::size_t(Series)).Points; }
    // The number of points of every series.
    std::size_t PointCount() const { return fSeries.empty() ? 0 : fSeries[0].Points.size(); }
    // One point at X for every series; the oldest is dropped from every
    // series when there are more than Capacity. True when one was dropped.
    bool AddPoints(double X, const TZorvikMultiChannelHistogram& Histogram);
    // The bottom axis after a drop: the last Capacity x values.
    std::pair<double, double> BottomRange() const;
    void SetCapacity(int Value) { fCapacity = Value < 1 ? 1 : Value; }
    int Capacity() const { return fCapacity; }
    // Whether a series is drawn: its channel and its statistic are both in Options.
    bool SeriesActive(int Series, TLiveViewStatisticsHistoryOptions Options) const;
    // "Copy Data": the 21-column text when ColorStream and the colour series
    // exist, else the 6-column text of the intensity; empty without series.
    std::string CopyText(bool ColorStream) const;

private:
    struct TSeries {
        TLiveViewStatisticsHistoryOption Channel;
        TLiveViewStatisticsHistoryOption Statistic;
        TChartPoints Points;
    };
    TStatisticsHistorySeriesMap fMap{};
    std::vector<TSeries> fSeries;
    int fCapacity = DefaultCapacity;
};

// The five statistic options and the three colour channels.
TLiveViewStatisticsHistoryOptions StatisticsHistoryStatistics();
TLiveViewStatisticsHistoryOptions StatisticsHistoryColorChannels();

// A statistics menu item's tag toggles the option of that ordinal; a tag
// outside the option set changes nothing.
TLiveViewStatisticsOptions ToggleStatisticsOption(TLiveViewStatisticsOptions Options, int Tag);

// ---- Axes ----------------------------------------------------------------------------------

// How a chart's left axis is set: each end automatic (following the data) or
// fixed; a fixed end's value, NaN to keep the value the axis has.
struct TChartAxisRule {
    bool AutomaticMinimum = true;
    bool AutomaticMaximum = true;
    double Minimum = std::numeric_limits<double>::quiet_NaN();
    double Maximum = std::numeric_limits<double>::quiet_NaN();
    bool Logarithmic = false;
};
// The bit depth of a readout speed as a full-range maximum: 2^Bits (Bits
// kept within 1 .. 32).
double FullRangeMaximum(std::int32_t Bits);
// The statistics history: from 0 (1 when logarithmic), the maximum 2^bits
// with "Full Range" and a readout speed (ReadoutBits > 0), else automatic.
TChartAxisRule StatisticsHistoryAxis(TLiveViewStatisticsHistoryOptions Options, std::int32_t ReadoutBits);
// A line profile: "Full Range" with a readout speed fixes 0 (1) .. 2^bits;
// otherwise both or neither automatic bit make the axis fully automatic, one
// alone makes that end automatic and keeps the other; then a fixed minimum
// is 1 when logarithmic, else 0.
TChartAxisRule LineProfileAxis(bool Logarithmic, bool FullRange, bool AutoMinimum, bool AutoMaximum,
                               std::int32_t ReadoutBits);
inline TChartAxisRule LineProfileAxis(TLiveViewLineProfileOptions Options, std::int32_t ReadoutBits) {
    return LineProfileAxis(Options.Contains(lpoLogarithmic), Options.Contains(lpoFullRange),
                           Options.Contains(lpoAutoMinimum), Options.Contains(lpoAutoMaximum), ReadoutBits);
}
// An automatic end from the data: the data's least and greatest y (gaps
// skipped); without data the ends stay as they were. A logarithmic axis
// never goes below 1, and a range of one value is widened by one.
std::pair<double, double> AutomaticAxisRange(const TChartAxisRule& Rule, const std::vector<const TChartPoints*>& Data,
                                             double CurrentMinimum, double CurrentMaximum);
// The range a logarithmic axis shows for Minimum .. Maximum: as given when it
// holds two powers of ten (a logarithmic axis labels those only), else
// widened to the powers of ten around it, so the axis shows at least two
// labels (300 .. 900 shows 100 .. 1000). A minimum below 1 is taken as 1.
std::pair<double, double> LogarithmicAxisRange(double Minimum, double Maximum);

// ---- Line profile --------------------------------------------------------------------------

// The line profile's "Automatic Options": which item is checked.
enum class TProfileAutoChoice { MinimumAndMaximum, MinimumOnly, MaximumOnly };
TProfileAutoChoice ProfileAutoChoice(bool AutoMinimum, bool AutoMaximum);
// The options after choosing an item (the other option bits kept).
TLiveViewLineProfileOptions ChooseProfileAuto(TLiveViewLineProfileOptions Options, TProfileAutoChoice Choice);

// The number of curves a stream's profile has: 1 mono, 3 colour, 0 none.
int LineProfileCurveCount(TSensorData Data);
// The curves a profile draws for a stream: Samples are the shown image's
// (one array, or red, green and blue); a grey stream shown in a colour image
// draws one curve, the mean of the three. Empty when the stream is sdNone or
// the first array is empty.
std::vector<TChartPoints> LineProfileCurves(const std::vector<std::vector<std::int32_t>>& Samples, TSensorData Data);
// "Copy Data" of a line profile: "X\tY" for one series, "X\tY (R)\tY (G)\tY (B)"
// for three (by the index of series 0's points, as long as every series
// has one); empty for any other number.
std::string LineProfileCopyText(const std::vector<TChartPoints>& Series);

// The line a line-tool drag leaves, in the live view and the movie preview
// alike. The tool forgets its line as a drag begins; a click, or a drag of no
// length, gives the line from before back, so that the line and its profile
// stay; a drag with length is the new line.
class TLineToolDrag {
public:
    // The line in use as the drag begins.
    void Begin(TPoint P1, TPoint P2) {
        fP1 = P1;
        fP2 = P2;
        fActive = true;
    }
    bool Active() const { return fActive; }
    // At the drag's end, with the line the tool now holds: P1 and P2 become
    // the line kept. True when that is the line from before, which the caller
    // gives back to its tool (a line of no length: no line at all).
    bool End(TPoint& P1, TPoint& P2) {
        const bool active = fActive;
        fActive = false;
        if (!active || !(P1 == P2)) return false;
        P1 = fP1;
        P2 = fP2;
        return !(P1 == P2);
    }

private:
    TPoint fP1{}, fP2{};
    bool fActive = false;
};

// ---- Frame-rate history ----------------------------------------------------------------------

// The camera's and the display's rates of the last Capacity display updates.
class TFrameRateHistory {
public:
    static constexpr int DefaultCapacity = 500;
    // One point each at X (rates in frames per second; the display rate is
    // never shown above the camera's); the oldest dropped beyond Capacity.
    // True when one was dropped.
    bool AddPoint(double X, double CameraRate, double DisplayRate);
    const TChartPoints& Camera() const { return fCamera; }
    const TChartPoints& Display() const { return fDisplay; }
    // The bottom axis after a drop: the last Capacity x values.
    std::pair<double, double> BottomRange() const;
    void SetCapacity(int Value) { fCapacity = Value < 1 ? 1 : Value; }
    void Clear();

private:
    TChartPoints fCamera, fDisplay;
    int fCapacity = DefaultCapacity;
};

// "Copy Data": "Frame\tCamera\tDisplay" and one line per camera point (the
// display rate of the same index, empty when there is none); empty without
// points.
std::string FrameRateHistoryCopyText(const TChartPoints& Camera, const TChartPoints& Display);
// The left axis maximum: 1.2 times the largest camera rate (1 without points
// or rates).
double FrameRateAxisMaximum(const TChartPoints& Camera);

// The line profile's line on a frame of Width x Height pixels, one rule for
// every window that draws it: the line from P1 to P2 cut to its part on the
// frame, its direction kept (the profile is taken along that part); false
// when no part of it (or only a point) is on the frame: the window then
// forgets the line and closes its panel.
bool LinePartOnImage(TPoint& P1, TPoint& P2, std::int32_t Width, std::int32_t Height);
