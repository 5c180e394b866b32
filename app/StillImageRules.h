#pragma once
// The decisions of the still-image histogram and profile windows, as plain
// functions: which histogram a frame gets and how the charts show it, the
// combined statistics and their texts, where the limit lines stand for a
// display mode and what a dragged pair of lines does to the viewer, the
// profile along a scale-bar marker, the profile chart's axis options and the
// clipboard texts. No window, no Qt.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/AgentInterfaces.h"
#include "core/ArrayDefs.h"
#include "display/DisplayModes.h"
#include "display/HitTesting.h"
#include "display/Histogram.h"
#include "platform/base/Set.h"

// ---- Histogram -------------------------------------------------------------

// The bit depth for a document's histogram: the camera-metadata attachment's
// ADC bits (16 when it holds no camera state), 0 without that attachment.
std::int32_t DocumentHistogramBits(TAgentInterface* Agent);
// The ADC bits of the profile's full range: as above, but 16 without the attachment.
std::int32_t DocumentFullRangeBits(TAgentInterface* Agent);

// HistogramDefBins kept within 1 .. 65536 (1024 when the setting is 0 or negative).
std::int64_t StillHistogramBins();

// The histogram of frame (z, t) of Image: one bin per value of Bits for the
// 8- and 16-bit unsigned and colour types (THistogram::CalculateBits), the
// bounded default bins over the frame's own range for the others. Null when
// the frame does not exist or holds no data.
THistogram StillImageHistogram(const TArray& Image, std::int32_t z, std::int32_t t, std::int32_t Bits);

// The re-binned copy the charts show instead of H (DefBins bins, each the sum
// of BinCount / DefBins neighbours), or Null when H is shown whole: complex
// histograms, DefBins 0 or less, H no larger than DefBins, BinCount not a
// whole multiple of DefBins.
THistogram StillDisplayHistogram(const THistogram& H, std::int64_t DefBins);

// The histogram's traces shown as charts: 1 (grey or none), 2 (complex or
// two channels) or 3 (colour); never more than 3.
std::int32_t StillChartCount(const THistogram& H);

using TChartPoints = std::vector<std::pair<double, double>>;
// (bin value, count) of every bin of a trace, at most 65536 points; empty for
// an unallocated histogram or a trace it lacks.
TChartPoints StillHistogramPoints(const THistogram& H, std::int32_t Trace);

// Statistics of up to three channels and the combined values: the lowest
// minimum, the highest maximum, the mean of the means and the root of the mean
// of the variances.
struct TStillStatistics {
    std::int32_t Channels = 0;
    std::array<double, 3> Min{}, Max{}, Mean{}, SD{};
    double CombinedMin = 0, CombinedMax = 0, CombinedMean = 0, CombinedSD = 0;
};
// False (nothing set) when H is not allocated.
bool StillStatistics(const THistogram& H, TStillStatistics& Stats);

// The rows of the statistics grid by Tag (0 Minimum, 1 Maximum, 2 Mean,
// 3 Standard Deviation): the combined value, and the "R", "G", "B" cells
// (empty beyond the channels) shown only for two or three channels.
struct TStillStatisticsTexts {
    std::string Combined;
    std::array<std::string, 3> Channel;
    bool ShowChannels = false;
};
inline constexpr int StillStatisticsRowCount = 4;
// "%1.0f" for the integer and colour element types, else "%1.4f" for Tags 0
// and 1; "%1.2f" for Tags 2 and 3.
const char* StillStatisticsFormat(TDataType ImageType, int Tag);
std::array<TStillStatisticsTexts, StillStatisticsRowCount> StillStatisticsRows(const TStillStatistics& Stats,
                                                                   TDataType ImageType);

// "Copy Data" of the histogram: a header by the number of series, then bin
// value and counts per point of the first series, "%g", tabs, CR LF. Empty
// for no series or more than three.
std::string StillHistogramCopyText(const std::vector<TChartPoints>& Series);
// "Copy Data" of the statistics: the header (when Header) and one line of the
// combined and per-channel values. Empty for no channels.
std::string StillStatisticsCopyText(const TStillStatistics& Stats, bool Header);

// ---- Limits ----------------------------------------------------------------

// Where the limit lines of each chart stand for a display mode: for a colour
// image in overlay mode each chart at its channel's range, otherwise at the
// mode's range; Charts says how many charts take the range (3 colour,
// 2 complex, 1 other).
struct TStillLimitLines {
    std::int32_t Charts = 0;
    std::array<double, 3> Low{}, High{};
};
TStillLimitLines StillLimitLines(const TDisplayMode& Mode, TDataType ImageType);

// What a pair of limits does to the viewer of an image of ImageType.
enum class TStillLimitKind {
    Fixed,        // SetFixedMode(Low, High): grey and complex images
    NormalFixed,  // SetNormalMode, then SetFixedMode: every colour channel
    Overlay,      // SetOverlayExtrema(Channel, Low, High): one colour channel
};
struct TStillLimitAction {
    TStillLimitKind Kind = TStillLimitKind::Fixed;
    bool Real = false;      // the limits as reals (real and complex types), else integers
    double Low = 0, High = 0;
    std::int64_t ILow = 0, IHigh = 0;  // rounded, half to even
    TColorChannel Channel = ccWhite;
};
// Low and High in any order (they are applied ascending); Channel -1 for all,
// 0, 1, 2 for red, green, blue (ignored for images that are not colour).
TStillLimitAction StillLimitAction(TDataType ImageType, double Low, double High, std::int32_t Channel);

// The synchronised limits: the means of the lower and of the upper line
// values over the charts shown (lines in either order); (0, 0) for none.
std::pair<double, double> SyncedLimits(std::span<const std::pair<double, double>> ShownLines);
// "Synchronize color channels" applies to colour images only.
bool SyncCheckEnabled(const TArray& Image);

// ---- Profile ---------------------------------------------------------------

enum TStillProfileOption : std::uint8_t { poLogarithmic, poFullRange, poAutoMinimum, poAutoMaximum };
using TStillProfileOptions = TSet<TStillProfileOption, std::uint8_t>;

// The line a document's profile follows: the marker being dragged with the
// mouse, else the selected marker (the first when none is selected).
enum class TStillMarker { NoScaleBar, NoMarker, Line };
TStillMarker StillProfileMarker(TAgentInterface* Agent, TLine& Line);

// The profile along the selected marker (the first when none is selected) of
// the document's scale bar, on frame (z, t). Profile's data is freed first
// (its shape stays, for the chart's empty series); then, for an image document
// whose frame holds data and that has a scale bar: Null without markers, else
// LineProfile along StillProfileMarker with the components split (Null when
// an end lies outside the frame, the ends coincide, or the marker cannot be
// read).
void CalculateStillProfile(TArray& Profile, TAgentInterface* Agent, std::int32_t z, std::int32_t t);
// Traces of the profile that the chart shows: its y size when 1 to 3, else 0.
std::int32_t StillProfileTraces(const TArray& Profile);
// (sample index, value as a real) of a trace; empty without data.
TChartPoints StillProfilePoints(const TArray& Profile, std::int32_t Trace);
// "Copy Data" of the profile: no header, sample index and one value per
// series, "%g", tabs, CR LF; nothing without series, an empty text for series
// without points.
std::optional<std::string> StillProfileCopyText(const std::vector<TChartPoints>& Series);

// The left axis for the profile options. An automatic end follows the data.
struct TProfileAxis {
    bool AutomaticMinimum = true;
    bool AutomaticMaximum = true;
    std::optional<double> Minimum;  // a fixed end's new value (none: keep the current one)
    std::optional<double> Maximum;
    std::optional<bool> Logarithmic;  // none: the axis keeps its kind
};
// HasImage: an active image document; Bits its full-range bit depth.
TProfileAxis StillProfileAxis(TStillProfileOptions Options, bool HasImage, std::int32_t Bits);
