/*
 * Holds the calculations behind the live view's charts, apart from any widget. Two histories
 * collect points, one for histogram statistics and one for frame rates; both cut their oldest
 * points at a capacity and give a bottom axis of matching width. Further functions choose axis
 * rules and turn them into usable ranges, convert sensor samples into curves, and write series as
 * tab-separated text. CreateSeries has to run before the statistics history accepts points,
 * because it lays out the series and the index map that the other methods read.
 */
#include "ui/liveview/InstrumentRules.h"

#include <algorithm>
#include <cmath>

#include "camera/acquisition/Histogram.h"
#include "platform/text/Format.h"
#include "ui/liveview/StatisticsRows.h"

namespace {

// The statistics of the history in series order.
constexpr TLiveViewStatisticsHistoryOption HistoryStatistics[] = {shoMinimum, shoMaximum, shoMean, shoPercent01,
                                                                   shoPercent99};

// The default case serves shoPercent99, the one remaining entry of HistoryStatistics.
TStatisticsRow RowOf(TLiveViewStatisticsHistoryOption Statistic) {
    switch (Statistic) {
    case shoMinimum: return srMinimum;
    case shoMaximum: return srMaximum;
    case shoMean: return srMean;
    case shoPercent01: return srPercentileLo;
    default: return srPercentileHi;
    }
}

// -1 for the intensity, else the histogram channel.
int ChannelOf(TLiveViewStatisticsHistoryOption Channel) {
    // Counts from shoRed, which gives 0, so the colour options must follow one another in the
    // order of the histogram's channels.
    return Channel == shoIntensity ? -1 : int(Channel) - int(shoRed);
}

// NaN becomes an empty field, so the surrounding tabs still keep the columns aligned.
std::string Number(double Value) { return std::isnan(Value) ? std::string() : Format("%g", {Value}); }

}  // namespace

// Starts over and discards collected points. Each channel takes five consecutive series, so there
// are 5 without colour and 20 with it. The mean of green is 2 * 5 + 2 = index 12. Pairs without a
// series stay at -1 in fMap.
void TStatisticsHistory::CreateSeries(bool ColorCamera) {
    fSeries.clear();
    for (auto& row : fMap) row.fill(-1);
    std::vector<TLiveViewStatisticsHistoryOption> channels{shoIntensity};
    if (ColorCamera) channels.insert(channels.end(), {shoRed, shoGreen, shoBlue});
    for (TLiveViewStatisticsHistoryOption channel : channels)
        for (TLiveViewStatisticsHistoryOption statistic : HistoryStatistics) {
            // The size before push_back is the index the new series will get.
            fMap[channel][statistic] = std::int32_t(fSeries.size());
            fSeries.push_back({channel, statistic, {}});
        }
}

int TStatisticsHistory::SeriesIndex(TLiveViewStatisticsHistoryOption Channel,
                                    TLiveViewStatisticsHistoryOption Statistic) const {
    if (Channel >= StatisticsHistoryOptionCount || Statistic >= StatisticsHistoryOptionCount) return -1;
    return fMap[Channel][Statistic];
}

// Adds one point to each series, so all have equal length and fSeries[0] can speak for the rest.
// Returns true when old points were dropped: with a capacity of 100, the 101st point pushes out
// the first.
bool TStatisticsHistory::AddPoints(double X, const TZorvikMultiChannelHistogram& Histogram) {
    if (fSeries.empty()) return false;
    for (TSeries& s : fSeries)
        s.Points.emplace_back(X, StatisticsValue(Histogram, RowOf(s.Statistic), ChannelOf(s.Channel)));
    if (fSeries[0].Points.size() <= std::size_t(fCapacity)) return false;
    const std::size_t drop = fSeries[0].Points.size() - std::size_t(fCapacity);
    for (TSeries& s : fSeries) s.Points.erase(s.Points.begin(), s.Points.begin() + std::ptrdiff_t(drop));
    return true;
}

// The width stays at fCapacity frames however few points there are. With a capacity of 100, a last
// X of 250 gives 151 to 250, and a last X of 30 gives -69 to 30.
std::pair<double, double> TStatisticsHistory::BottomRange() const {
    if (fSeries.empty() || fSeries[0].Points.empty()) return {1, double(fCapacity)};
    const double last = fSeries[0].Points.back().first;
    return {last - fCapacity + 1, last};
}

// One option set carries both channels and statistics, and a series shows when its channel and its
// statistic are both in it.
bool TStatisticsHistory::SeriesActive(int Series, TLiveViewStatisticsHistoryOptions Options) const {
    if (Series < 0 || Series >= SeriesCount()) return false;
    const TSeries& s = fSeries[std::size_t(Series)];
    return Options.Contains(s.Channel) && Options.Contains(s.Statistic);
}

std::string TStatisticsHistory::CopyText(bool ColorStream) const {
    if (fSeries.empty()) return {};
    // Blue 99% is the last series CreateSeries makes, so finding it means the whole colour block
    // exists and the fMap lookups below cannot yield -1.
    const bool color = ColorStream && SeriesIndex(shoBlue, shoPercent99) >= 0;
    // The column titles are fixed text and must follow the order of HistoryStatistics and of the
    // channels below.
    std::string out = "Frame\tMin\tMax\tMean\t1% Level\t99% Level";
    if (color)
        out += "\tMin (R)\tMax (R)\tMean (R)\t1% Level (R)\t99% Level (R)"
               "\tMin (G)\tMax (G)\tMean (G)\t1% Level (G)\t99% Level (G)"
               "\tMin (B)\tMax (B)\tMean (B)\t1% Level (B)\t99% Level (B)";
    out += "\r\n";
    std::vector<TLiveViewStatisticsHistoryOption> channels{shoIntensity};
    if (color) channels.insert(channels.end(), {shoRed, shoGreen, shoBlue});
    const std::size_t n = PointCount();
    for (std::size_t i = 0; i < n; ++i) {
        out += Number(fSeries[0].Points[i].first);
        for (TLiveViewStatisticsHistoryOption channel : channels)
            for (TLiveViewStatisticsHistoryOption statistic : HistoryStatistics) {
                const TChartPoints& points = fSeries[std::size_t(fMap[channel][statistic])].Points;
                out += '\t';
                if (i < points.size()) out += Number(points[i].second);
            }
        out += "\r\n";
    }
    return out;
}

TLiveViewStatisticsHistoryOptions StatisticsHistoryStatistics() {
    TLiveViewStatisticsHistoryOptions s;
    for (TLiveViewStatisticsHistoryOption o : HistoryStatistics) s.Include(o);
    return s;
}

TLiveViewStatisticsHistoryOptions StatisticsHistoryColorChannels() {
    TLiveViewStatisticsHistoryOptions s;
    s.Include(shoRed);
    s.Include(shoGreen);
    s.Include(shoBlue);
    return s;
}

TLiveViewStatisticsOptions ToggleStatisticsOption(TLiveViewStatisticsOptions Options, int Tag) {
    // The range test comes first because the cast below is meaningful only for tags of this enum;
    // other tags return the options unchanged.
    if (Tag < int(soMinimum) || Tag > int(soPerChannelColor)) return Options;
    const auto option = TLiveViewStatisticsOption(Tag);
    if (Options.Contains(option))
        Options.Exclude(option);
    else
        Options.Include(option);
    return Options;
}

// Two to the power of Bits, so 12 bits give 4096, not 4095. Bits outside 1 to 32 are clamped
// first.
double FullRangeMaximum(std::int32_t Bits) { return std::ldexp(1.0, std::clamp(Bits, 1, 32)); }

TChartAxisRule StatisticsHistoryAxis(TLiveViewStatisticsHistoryOptions Options, std::int32_t ReadoutBits) {
    TChartAxisRule rule;
    rule.Logarithmic = Options.Contains(shoLogarithmic);
    rule.AutomaticMinimum = false;
    // A logarithmic axis cannot show 0, so it starts at 1.
    rule.Minimum = rule.Logarithmic ? 1 : 0;
    // With an unknown depth (0 bits) full range has no effect, and the maximum stays as
    // TChartAxisRule starts it.
    if (Options.Contains(shoFullRange) && ReadoutBits > 0) {
        rule.AutomaticMaximum = false;
        rule.Maximum = FullRangeMaximum(ReadoutBits);
    }
    return rule;
}

// Full range wins over the automatic flags. Otherwise equal flags mean both ends are automatic,
// even when both are off. When only the minimum is automatic, no maximum is set here and
// AutomaticAxisRange can keep the current one.
TChartAxisRule LineProfileAxis(bool Logarithmic, bool FullRange, bool AutoMinimum, bool AutoMaximum,
                               std::int32_t ReadoutBits) {
    TChartAxisRule rule;
    rule.Logarithmic = Logarithmic;
    if (FullRange && ReadoutBits > 0) {
        rule.AutomaticMinimum = rule.AutomaticMaximum = false;
        rule.Maximum = FullRangeMaximum(ReadoutBits);
    } else if (AutoMinimum == AutoMaximum) {
        rule.AutomaticMinimum = rule.AutomaticMaximum = true;
    } else {
        rule.AutomaticMinimum = AutoMinimum;
        rule.AutomaticMaximum = AutoMaximum;
    }
    if (!rule.AutomaticMinimum) rule.Minimum = Logarithmic ? 1 : 0;
    return rule;
}

// Each end starts from the rule, or from the current axis where the rule has NaN, and an automatic
// end is then replaced by the data's extreme. The result has hi above lo for ordinary finite
// input.
std::pair<double, double> AutomaticAxisRange(const TChartAxisRule& Rule, const std::vector<const TChartPoints*>& Data,
                                             double CurrentMinimum, double CurrentMaximum) {
    double lo = std::isnan(Rule.Minimum) ? CurrentMinimum : Rule.Minimum;
    double hi = std::isnan(Rule.Maximum) ? CurrentMaximum : Rule.Maximum;
    // The limits start crossed, so without a usable point dataLo stays above dataHi and the test
    // below leaves both ends alone.
    double dataLo = std::numeric_limits<double>::infinity(), dataHi = -dataLo;
    for (const TChartPoints* points : Data)
        if (points)
            for (const auto& p : *points)
                if (std::isfinite(p.second) && (!Rule.Logarithmic || p.second > 0)) {
                    dataLo = std::min(dataLo, p.second);
                    dataHi = std::max(dataHi, p.second);
                }
    if (dataLo <= dataHi) {
        if (Rule.AutomaticMinimum) lo = dataLo;
        if (Rule.AutomaticMaximum) hi = dataHi;
    }
    if (Rule.Logarithmic) {
        lo = std::max(lo, 1.0);
        hi = std::max(hi, 1.0);
    }
    // Opens an empty or reversed range by moving an end that may move. All samples at 7 with both
    // ends automatic give 7 to 8; a maximum fixed at 100 with data from 150 up gives 99 to 100.
    if (!(hi > lo)) {
        if (Rule.AutomaticMaximum || !Rule.AutomaticMinimum)
            hi = lo + 1;
        else
            lo = Rule.Logarithmic ? std::max(1.0, hi - 1) : hi - 1;
        // Needed when the logarithmic floor of 1 blocks the step down: hi = 1 sets lo to 1, and
        // the range becomes 1 to 2.
        if (!(hi > lo)) hi = lo + 1;
    }
    return {lo, hi};
}

// Keeps a range that contains at least two powers of ten and otherwise widens it to whole decades.
// 5 to 200 contains 10 and 100 and stays; 20 to 300 contains only 100 and becomes 10 to 1000.
std::pair<double, double> LogarithmicAxisRange(double Minimum, double Maximum) {
    double lo = std::isfinite(Minimum) ? std::max(Minimum, 1.0) : 1.0;
    double hi = std::isfinite(Maximum) ? std::max(Maximum, lo) : lo;
    // the powers of ten inside lo .. hi (a little slack for 10^k computed inexactly)
    const double first = std::ceil(std::log10(lo) - 1e-9), last = std::floor(std::log10(hi) + 1e-9);
    if (last - first >= 1) return {lo, hi};
    lo = std::pow(10.0, std::floor(std::log10(lo) + 1e-9));
    hi = std::pow(10.0, std::ceil(std::log10(hi) - 1e-9));
    // Both ends on the same power of ten, such as 100 and 100, survive the rounding unchanged, so
    // one more decade is added: 100 to 1000.
    if (!(hi > lo)) hi = lo * 10;
    return {lo, hi};
}

// Neither flag set counts as both, the same reading as in LineProfileAxis.
TProfileAutoChoice ProfileAutoChoice(bool AutoMinimum, bool AutoMaximum) {
    if (AutoMinimum == AutoMaximum) return TProfileAutoChoice::MinimumAndMaximum;
    return AutoMinimum ? TProfileAutoChoice::MinimumOnly : TProfileAutoChoice::MaximumOnly;
}

// Clears both flags and then sets those the choice needs, so the result has at least one of them
// set.
TLiveViewLineProfileOptions ChooseProfileAuto(TLiveViewLineProfileOptions Options, TProfileAutoChoice Choice) {
    Options.Exclude(lpoAutoMinimum);
    Options.Exclude(lpoAutoMaximum);
    if (Choice != TProfileAutoChoice::MaximumOnly) Options.Include(lpoAutoMinimum);
    if (Choice != TProfileAutoChoice::MinimumOnly) Options.Include(lpoAutoMaximum);
    return Options;
}

int LineProfileCurveCount(TSensorData Data) {
    switch (Data) {
    case sdMono: return 1;
    case sdColor: return 3;
    default: return 0;
    }
}

std::vector<TChartPoints> LineProfileCurves(const std::vector<std::vector<std::int32_t>>& Samples, TSensorData Data) {
    const int count = LineProfileCurveCount(Data);
    if (count == 0 || Samples.empty() || Samples[0].empty()) return {};
    auto curve = [](const std::vector<std::int32_t>& s) {
        TChartPoints c;
        c.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) c.emplace_back(double(i), double(s[i]));
        return c;
    };
    // Three sample rows for a mono curve are averaged point by point, up to the shortest row. The
    // sum is formed in double, so it cannot overflow, and lround rounds it: 10, 11, 11 gives 10.67
    // and becomes 11.
    if (count == 1 && Samples.size() == 3) {
        const std::size_t n = std::min({Samples[0].size(), Samples[1].size(), Samples[2].size()});
        std::vector<std::int32_t> mean(n);
        for (std::size_t i = 0; i < n; ++i)
            mean[i] = std::int32_t(
                std::lround((double(Samples[0][i]) + double(Samples[1][i]) + double(Samples[2][i])) / 3.0));
        return {curve(mean)};
    }
    std::vector<TChartPoints> out;
    for (const auto& s : Samples) out.push_back(curve(s));
    return out;
}

// Handles one series or three; any other number gives an empty text. For three, X comes from the
// first series and the rows end with the shortest.
std::string LineProfileCopyText(const std::vector<TChartPoints>& Series) {
    std::string out;
    if (Series.size() == 1) {
        out = "X\tY\r\n";
        for (const auto& p : Series[0]) out += Number(p.first) + '\t' + Number(p.second) + "\r\n";
    } else if (Series.size() == 3) {
        out = "X\tY (R)\tY (G)\tY (B)\r\n";
        const std::size_t n = std::min({Series[0].size(), Series[1].size(), Series[2].size()});
        for (std::size_t i = 0; i < n; ++i)
            out += Number(Series[0][i].first) + '\t' + Number(Series[0][i].second) + '\t' +
                   Number(Series[1][i].second) + '\t' + Number(Series[2][i].second) + "\r\n";
    }
    return out;
}

// The camera series decides the rows; where the display series is shorter, its field stays empty.
std::string FrameRateHistoryCopyText(const TChartPoints& Camera, const TChartPoints& Display) {
    if (Camera.empty()) return {};
    std::string out = "Frame\tCamera\tDisplay\r\n";
    for (std::size_t i = 0; i < Camera.size(); ++i) {
        out += Number(Camera[i].first) + '\t' + Number(Camera[i].second) + '\t';
        if (i < Display.size()) out += Number(Display[i].second);
        out += "\r\n";
    }
    return out;
}

double FrameRateAxisMaximum(const TChartPoints& Camera) {
    double top = 0;
    for (const auto& p : Camera)
        if (std::isfinite(p.second)) top = std::max(top, p.second);
    // Leaves 20 percent of headroom, so a peak of 50 gives 60. Without a positive finite rate the
    // axis still gets a height of 1.
    return top > 0 ? top * 1.2 : 1.0;
}

bool TFrameRateHistory::AddPoint(double X, double CameraRate, double DisplayRate) {
    fCamera.emplace_back(X, CameraRate);
    // The display rate is capped at the camera rate: 30 from the camera and 60 on display stores
    // 30. Both lists grow and shrink together, so the drop counted on fCamera also fits fDisplay.
    fDisplay.emplace_back(X, std::min(DisplayRate, CameraRate));
    if (fCamera.size() <= std::size_t(fCapacity)) return false;
    const auto drop = std::ptrdiff_t(fCamera.size() - std::size_t(fCapacity));
    fCamera.erase(fCamera.begin(), fCamera.begin() + drop);
    fDisplay.erase(fDisplay.begin(), fDisplay.begin() + drop);
    return true;
}

std::pair<double, double> TFrameRateHistory::BottomRange() const {
    if (fCamera.empty()) return {1, double(fCapacity)};
    const double last = fCamera.back().first;
    return {last - fCapacity + 1, last};
}

void TFrameRateHistory::Clear() {
    fCamera.clear();
    fDisplay.clear();
}

// Cuts the line to the image and keeps its direction. From (-10, 5) to (10, 5) on an 8 by 8 image,
// t runs from 0.5 to 0.85, giving (0, 5) to (7, 5). P1 and P2 are written only on success.
bool LinePartOnImage(TPoint& P1, TPoint& P2, std::int32_t Width, std::int32_t Height) {
    if (Width <= 0 || Height <= 0) return false;
    const double x0 = P1.x, y0 = P1.y, dx = double(P2.x) - P1.x, dy = double(P2.y) - P1.y;
    double t0 = 0.0, t1 = 1.0;
    // Liang-Barsky: each edge of the image cuts the parameter range
    const auto cut = [&](double p, double q) {
        // The line runs parallel to this edge, so it is either wholly inside it or wholly outside.
        if (p == 0.0) return q >= 0.0;
        const double r = q / p;
        // A negative p means the line enters across this edge and raises t0; a positive p means it
        // leaves and lowers t1. Once t0 would pass t1, nothing of the line is on the image.
        if (p < 0.0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!cut(-dx, x0) || !cut(dx, Width - 1 - x0) || !cut(-dy, y0) || !cut(dy, Height - 1 - y0)) return false;
    const auto at = [&](double t) {
        // The clamp catches rounding errors that would put an end just outside the last pixel.
        return TPoint{std::clamp<std::int32_t>(std::int32_t(std::lround(x0 + t * dx)), 0, Width - 1),
                      std::clamp<std::int32_t>(std::int32_t(std::lround(y0 + t * dy)), 0, Height - 1)};
    };
    const TPoint a = at(t0), b = at(t1);
    // A part that rounds to a single pixel does not count as a line.
    if (a == b) return false;
    P1 = a;
    P2 = b;
    return true;
}
