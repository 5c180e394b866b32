/*
 * Turns frames, histograms and display modes into plain values that a histogram or profile chart
 * can show, and chart values back into limits and clipboard text. On the histogram path a frame
 * becomes a THistogram, optionally a re-binned copy of it, then chart points, statistics and text.
 * On the profile path the scale-bar marker of an image document gives a line, the line gives a
 * profile array, and the array gives points and text. The functions keep no state between calls,
 * so the caller holds the results and passes them on. Missing input is mostly answered with a
 * Null, empty or zero result instead of an exception.
 */
#include "app/StillImageRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/AttachmentInterfaces.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerDefs.h"
#include "core/TypeUtils.h"
#include "display/LineProfiles.h"
#include "documents/ScaleBar.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Format.h"

namespace {

// Upper bound on the points of one chart series; bins beyond it are left out, not merged.
constexpr std::int64_t MaxChartPoints = 65536;

// Null for a null agent, an agent without an attachment list, or an attachment of another class,
// so callers need only one test.
TZorvikAttachmentInterface* MetadataOf(TAgentInterface* Agent) {
    if (!Agent || !Agent->Attachments()) return nullptr;
    return dynamic_cast<TZorvikAttachmentInterface*>(Agent->Attachments()->GetReference(ZorvikAttachmentClassId));
}

// Picks the types whose histogram is laid out by bit depth instead of by the frame's own range.
// Signed and 32-bit integers are not among them and take the range path in StillImageHistogram.
bool IsUnsignedCounted(TDataType t) {
    return t == dtUInt1 || t == dtUInt8 || t == dtUInt16 || t == dtColor8 || t == dtColor16;
}

bool IsIntegerOrColor(TDataType t) {
    switch (t) {
        case dtUInt1:
        case dtUInt8:
        case dtUInt16:
        case dtInt16:
        case dtInt32:
        case dtColor8:
        case dtColor16:
            return true;
        default:
            return false;
    }
}

bool IsComplexType(TDataType t) { return t == dtComplex32 || t == dtComplex64; }
bool IsColorType(TDataType t) { return t == dtColor8 || t == dtColor16; }

// The frame (z, t) of Image as a view, or Null when it has none.
TArray FrameOf(const TArray& Image, std::int32_t z, std::int32_t t) {
    // The indices are tested before FrameArray is called, so callers may pass a position the image
    // lacks and need only test the result for data.
    if (Image.IsNullOrFree() || z < 0 || t < 0 || z >= Image.ZSize() || t >= Image.TSize()) return TArray();
    return Image.FrameArray(z, t);
}

// Ties go to the even neighbour under the default rounding mode: 0.5 gives 0, 1.5 and 2.5 both
// give 2. NaN gives 0, and values outside the 64-bit range stop at its ends.
std::int64_t RoundHalfToEven(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= double(std::numeric_limits<std::int64_t>::min())) return std::numeric_limits<std::int64_t>::min();
    // The largest int64 has no exact double and converts to 2^63, one too many. Testing with >=
    // therefore catches 2^63 itself, whose cast would be undefined.
    if (r >= double(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(r);
}

}  // namespace

// ---- Histogram -------------------------------------------------------------

std::int32_t DocumentHistogramBits(TAgentInterface* Agent) {
    TZorvikAttachmentInterface* meta = MetadataOf(Agent);
    return meta ? meta->ADCBits() : 0;
}

std::int32_t DocumentFullRangeBits(TAgentInterface* Agent) {
    TZorvikAttachmentInterface* meta = MetadataOf(Agent);
    // The fallback differs from the 0 of DocumentHistogramBits because this depth sets an axis
    // length: StillProfileAxis would raise 0 to 1 bit and end the axis at 2.
    return meta ? meta->ADCBits() : 16;
}

std::int64_t StillHistogramBins() { return HistogramDefBinsInForce(); }

THistogram StillImageHistogram(const TArray& Image, std::int32_t z, std::int32_t t, std::int32_t Bits) {
    const TArray frame = FrameOf(Image, z, t);
    if (frame.IsNullOrFree()) return THistogram::Null();
    // An empty TRect is passed here and below, and Bits matters only on this branch.
    if (IsUnsignedCounted(frame.DataType())) return THistogram::CalculateBits(frame, TRect{}, Bits);
    // the other types over the frame's own range, with a bin count the setting cannot blow up
    THistogram h = THistogram::Calculate(frame, TRect{}, StillHistogramBins());
    // A frame of one value leaves no range to spread the bins over and would
    // count nothing: its pixels go into a first bin that holds the value.
    if (h.IsAllocated() && !h.fMin.IsNull() && !h.fMax.IsNull() && !(h.fMin < h.fMax)) {
        const double v = h.fMin.GetAsReal();
        if (std::isfinite(v)) {
            if (IsIntegerOrColor(frame.DataType())) {
                // Integers get a range one wide, so a frame filled with 7 is counted over 7 to 8.
                h.fMin = SInteger(RoundHalfToEven(v));
                h.fMax = SInteger(RoundHalfToEven(v) + 1);
            } else {
                // the value at the first bin, or at the last one where no double lies above
                const double step = std::max(1.0, std::abs(v));
                // The step grows with the value because adding 1 to something like 1e20 would give
                // the same double and leave the range empty. A value of 5 gets 5 to 10. For
                // 1.7e308 the sum overflows to infinity, so the range runs downwards instead, from
                // 0 to 1.7e308.
                const bool room = std::isfinite(v + step);
                h.fMin = SReal(room ? v : v - step);
                h.fMax = SReal(room ? v + step : v);
            }
            // Counts the frame again, now over the widened range; changing fMin and fMax alone
            // would leave the old counts in place.
            h.Update(frame, TRect{}, false, false);
        }
    }
    return h;
}

THistogram StillDisplayHistogram(const THistogram& H, std::int64_t DefBins) {
    // DefBins must be known to be positive before the remainder below is taken, as a zero would
    // divide by zero.
    if (!H.IsAllocated() || IsComplexType(H.fImageType) || DefBins <= 0) return THistogram::Null();
    const std::int64_t bins = H.GetBinCount();
    // 65536 bins with DefBins 1024 pass, giving 64 neighbours per shown bin. With DefBins 1000 a
    // remainder of 536 is left, so the last bin would be uneven and the histogram is shown whole.
    if (bins <= DefBins || bins % DefBins != 0) return THistogram::Null();
    // the copy holds the samples of one pixel of the type; other layouts are shown whole
    if (SampleCount(H.fImageType, 1) != H.GetTraceCount()) return THistogram::Null();
    return H.CopyForDisplay(DefBins);
}

std::int32_t StillChartCount(const THistogram& H) {
    if (!H.IsAllocated()) return 1;
    return std::int32_t(std::clamp<std::int64_t>(H.GetTraceCount(), 1, 3));
}

TChartPoints StillHistogramPoints(const THistogram& H, std::int32_t Trace) {
    TChartPoints points;
    if (!H.IsAllocated() || Trace < 0 || Trace >= H.GetTraceCount()) return points;
    const std::int64_t n = std::min(H.GetBinCount(), MaxChartPoints);
    // Reads the trace as one contiguous run of 32-bit counts starting at bin 0, so this depends on
    // how THistogram stores fTraces.
    const auto* counts = reinterpret_cast<const std::int32_t*>(H.fTraces.Address(0, Trace));
    points.reserve(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) points.emplace_back(H.GetBinValue(i).GetAsReal(), double(counts[i]));
    return points;
}

bool StillStatistics(const THistogram& H, TStillStatistics& Stats) {
    if (!H.IsAllocated()) return false;
    // Filled locally and copied out at the end, so Stats is untouched when the function returns
    // false and old values in it never leak into the sums.
    TStillStatistics s;
    s.Channels = std::int32_t(std::clamp<std::int64_t>(H.GetTraceCount(), 1, 3));
    double variance = 0;
    for (std::int32_t c = 0; c < s.Channels; ++c) {
        double mn = 0, mx = 0, mean = 0, sd = 0;
        H.GetStatistics(c, mn, mx, mean, sd);
        s.Min[c] = mn;
        s.Max[c] = mx;
        s.Mean[c] = mean;
        s.SD[c] = sd;
        s.CombinedMin = c == 0 ? mn : std::min(s.CombinedMin, mn);
        s.CombinedMax = c == 0 ? mx : std::max(s.CombinedMax, mx);
        s.CombinedMean += mean / s.Channels;  // divided first: a sum near the largest doubles overflows
    }
    // the variances relative to the largest deviation, whose square may be no double
    const double largest = *std::max_element(s.SD.begin(), s.SD.begin() + s.Channels);
    // Deviations 3 and 4 give ratios 0.75 and 1, whose squares sum to 1.5625; halved, rooted and
    // multiplied by 4 that is about 3.54, the root of 12.5. When the largest deviation is 0 the
    // loop is skipped, which also avoids dividing by it.
    for (std::int32_t c = 0; c < s.Channels && largest > 0; ++c) variance += (s.SD[c] / largest) * (s.SD[c] / largest);
    s.CombinedSD = largest > 0 ? largest * std::sqrt(variance / s.Channels) : 0;
    Stats = s;
    return true;
}

const char* StillStatisticsFormat(TDataType ImageType, int Tag) {
    if (Tag >= 2) return "%1.2f";
    return IsIntegerOrColor(ImageType) ? "%1.0f" : "%1.4f";
}

std::array<TStillStatisticsTexts, StillStatisticsRowCount> StillStatisticsRows(const TStillStatistics& Stats,
                                                                   TDataType ImageType) {
    std::array<TStillStatisticsTexts, StillStatisticsRowCount> rows;
    // The order here and in the channel table below must follow the row tags, since both are
    // indexed by tag and StillStatisticsFormat picks its precision by the same number.
    const double combined[StillStatisticsRowCount] = {Stats.CombinedMin, Stats.CombinedMax, Stats.CombinedMean,
                                                 Stats.CombinedSD};
    const std::array<double, 3>* channel[StillStatisticsRowCount] = {&Stats.Min, &Stats.Max, &Stats.Mean, &Stats.SD};
    for (int tag = 0; tag < StillStatisticsRowCount; ++tag) {
        const char* format = StillStatisticsFormat(ImageType, tag);
        TStillStatisticsTexts& row = rows[std::size_t(tag)];
        row.Combined = Format(format, {combined[tag]});
        row.ShowChannels = Stats.Channels > 1;
        for (std::int32_t c = 0; c < Stats.Channels && c < 3; ++c)
            if (row.ShowChannels) row.Channel[std::size_t(c)] = Format(format, {(*channel[tag])[std::size_t(c)]});
    }
    return rows;
}

std::string StillHistogramCopyText(const std::vector<TChartPoints>& Series) {
    static const char* const headers[] = {"Bin\tCount\r\n", "Bin\tCount (Re)\tCount (Im)\r\n",
                                          "Bin\tCount (R)\tCount (G)\tCount (B)\r\n"};
    if (Series.empty() || Series.size() > 3) return {};
    std::string out = headers[Series.size() - 1];
    // The first series decides the number of rows and the bin column. A shorter series is filled
    // up with 0, and points of a longer one are dropped.
    for (std::size_t i = 0; i < Series[0].size(); ++i) {
        out += Format("%g", {Series[0][i].first});
        for (const TChartPoints& s : Series) out += Format("\t%g", {i < s.size() ? s[i].second : 0.0});
        out += "\r\n";
    }
    return out;
}

std::string StillStatisticsCopyText(const TStillStatistics& Stats, bool Header) {
    if (Stats.Channels < 1) return {};
    static const char* const names[] = {"Min", "Max", "Mean", "SD"};
    static const char* const complexParts[] = {"Re", "Im"};
    static const char* const colorParts[] = {"R", "G", "B"};
    const double combined[] = {Stats.CombinedMin, Stats.CombinedMax, Stats.CombinedMean, Stats.CombinedSD};
    const std::array<double, 3>* channel[] = {&Stats.Min, &Stats.Max, &Stats.Mean, &Stats.SD};
    // A single channel equals the combined value, so it gets no columns of its own. With two
    // channels the header runs Min, Min (Re), Min (Im), Max and so on. Channels may be 3 at most,
    // the size of the name and value arrays.
    const int n = Stats.Channels == 1 ? 0 : Stats.Channels;
    std::string head, line;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            head += '\t';
            line += '\t';
        }
        head += names[k];
        line += Format("%g", {combined[k]});
        for (int c = 0; c < n; ++c) {
            head += Format("\t%s (%s)", {names[k], n == 2 ? complexParts[c] : colorParts[c]});
            line += Format("\t%g", {(*channel[k])[std::size_t(c)]});
        }
    }
    return (Header ? head + "\r\n" : std::string()) + line + "\r\n";
}

// ---- Limits ----------------------------------------------------------------

TStillLimitLines StillLimitLines(const TDisplayMode& Mode, TDataType ImageType) {
    TStillLimitLines lines;
    // A limit the mode has not set counts as 0.
    auto real = [](const TScalar& s) { return s.IsNull() ? 0.0 : s.GetAsReal(); };
    lines.Charts = IsColorType(ImageType) ? 3 : IsComplexType(ImageType) ? 2 : 1;
    const bool overlay = IsColorType(ImageType) && Mode.FColorMode == clmOverlay;
    for (std::int32_t c = 0; c < lines.Charts; ++c) {
        if (overlay) {
            // Relies on the red, green and blue enumerators following one another, as does
            // StillLimitAction.
            const auto ch = TColorChannel(ccRed + c);
            lines.Low[std::size_t(c)] = real(Mode.GetChannelMin(ch));
            lines.High[std::size_t(c)] = real(Mode.GetChannelMax(ch));
        } else {
            lines.Low[std::size_t(c)] = real(Mode.FMin);
            lines.High[std::size_t(c)] = real(Mode.FMax);
        }
    }
    return lines;
}

TStillLimitAction StillLimitAction(TDataType ImageType, double Low, double High, std::int32_t Channel) {
    TStillLimitAction a;
    a.Low = std::min(Low, High);
    a.High = std::max(Low, High);
    // Both the real and the rounded limits are filled in for every kind; Real tells the caller
    // which pair to use. Limits 2.5 and 0.5 become 0.5 and 2.5 as reals, 0 and 2 as integers.
    a.ILow = RoundHalfToEven(a.Low);
    a.IHigh = RoundHalfToEven(a.High);
    if (!IsColorType(ImageType)) {
        a.Kind = TStillLimitKind::Fixed;
        a.Real = ImageType == dtReal32 || ImageType == dtReal64 || IsComplexType(ImageType);
    } else if (Channel < 0 || Channel > 2) {
        a.Kind = TStillLimitKind::NormalFixed;
    } else {
        a.Kind = TStillLimitKind::Overlay;
        a.Channel = TColorChannel(ccRed + Channel);
    }
    return a;
}

std::pair<double, double> SyncedLimits(std::span<const std::pair<double, double>> ShownLines) {
    if (ShownLines.empty()) return {0, 0};
    double low = 0, high = 0;
    for (const auto& [a, b] : ShownLines) {
        // Each pair is put in order before it is summed, so crossed lines do no harm: (10, 50) and
        // (70, 30) give lows 10 and 30 and highs 50 and 70, hence (20, 60).
        low += std::min(a, b);
        high += std::max(a, b);
    }
    return {low / double(ShownLines.size()), high / double(ShownLines.size())};
}

bool SyncCheckEnabled(const TArray& Image) { return Image.IsColor(); }

// ---- Profile ---------------------------------------------------------------

TStillMarker StillProfileMarker(TAgentInterface* Agent, TLine& Line) {
    auto* image = dynamic_cast<TImageAgentInterface*>(Agent);
    // A null agent ends here too, because dynamic_cast of a null pointer yields null; that makes
    // the use of Agent below valid.
    if (!image) return TStillMarker::NoScaleBar;
    auto* bar = Agent->Attachments()
                    ? dynamic_cast<TScaleBar*>(Agent->Attachments()->GetReference(ScaleBarClassId))
                    : nullptr;
    if (!bar) return TStillMarker::NoScaleBar;
    // the marker in the user's hands is out of the list until it is dropped
    if (bar->DraggedMarker(Line)) return TStillMarker::Line;
    const std::int32_t count = bar->Count();
    if (count <= 0) return TStillMarker::NoMarker;
    std::int32_t index = bar->Selected();
    // Covers both no selection and an index past the end of the list.
    if (index < 0 || index >= count) index = 0;
    try {
        Line = bar->Marker(index);
    } catch (const Exception&) {
        return TStillMarker::NoMarker;  // a marker that cannot be read is no line
    }
    return TStillMarker::Line;
}

void CalculateStillProfile(TArray& Profile, TAgentInterface* Agent, std::int32_t z, std::int32_t t) {
    // Three outcomes follow. An early return leaves the freed array with its shape, a scale bar
    // without a usable marker makes it Null, and otherwise it receives the new profile.
    Profile.FreeData();
    auto* image = dynamic_cast<TImageAgentInterface*>(Agent);
    if (!image) return;
    const TArray whole = image->Image();
    if (FrameOf(whole, z, t).IsNullOrFree()) return;
    TLine line;
    const TStillMarker marker = StillProfileMarker(Agent, line);
    if (marker == TStillMarker::NoScaleBar) return;
    Profile.SetNull();
    if (marker != TStillMarker::Line) return;
    // The whole image goes in, not the frame view, because LineProfile picks the frame itself from
    // z and t.
    Profile = LineProfile(whole, TPoint{line.FX1, line.FY1}, TPoint{line.FX2, line.FY2}, z, t, true);
}

std::int32_t StillProfileTraces(const TArray& Profile) {
    // Tests only for Null, unlike StillProfilePoints: a profile whose data was freed still reports
    // its traces by shape, and those then come out as series without points.
    if (Profile.IsNull()) return 0;
    const std::int32_t n = Profile.YSize();
    return n >= 1 && n <= 3 ? n : 0;
}

TChartPoints StillProfilePoints(const TArray& Profile, std::int32_t Trace) {
    TChartPoints points;
    if (Profile.IsNullOrFree() || Trace < 0 || Trace >= Profile.YSize()) return points;
    points.reserve(std::size_t(Profile.XSize()));
    for (std::int32_t i = 0; i < Profile.XSize(); ++i)
        points.emplace_back(double(i), Profile.GetChannel(0, i, Trace).GetAsReal());
    return points;
}

std::optional<std::string> StillProfileCopyText(const std::vector<TChartPoints>& Series) {
    if (Series.empty()) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < Series[0].size(); ++i) {
        out += Format("%g", {Series[0][i].first});
        for (const TChartPoints& s : Series) out += Format("\t%g", {i < s.size() ? s[i].second : 0.0});
        out += "\r\n";
    }
    return out;
}

TProfileAxis StillProfileAxis(TStillProfileOptions Options, bool HasImage, std::int32_t Bits) {
    TProfileAxis axis;
    const bool log = Options.Contains(poLogarithmic);
    if (Options.Contains(poFullRange)) {
        axis.AutomaticMinimum = axis.AutomaticMaximum = false;
        // Without an image no new end values and no axis kind are given, so the chart keeps its
        // present ones.
        if (!HasImage) return axis;  // fixed where it stands
        // The end lies one above the largest value of that depth: 12 bits give 4096. The clamp
        // keeps the exponent within 1 to 32 whatever depth is passed.
        axis.Maximum = std::ldexp(1.0, std::clamp(Bits, 1, 32));
        axis.Minimum = log ? 1.0 : 0.0;
    } else {
        const bool autoMin = Options.Contains(poAutoMinimum), autoMax = Options.Contains(poAutoMaximum);
        // Only one option set alone has an effect; with both or neither, both ends stay automatic.
        // With poAutoMinimum alone the maximum is fixed but gets no value, so it stays where it
        // stands.
        if (autoMin != autoMax) {
            axis.AutomaticMinimum = autoMin;
            axis.AutomaticMaximum = autoMax;
        }
    }
    // A logarithmic axis cannot start at 0, so a fixed lower end is 1 there.
    if (!axis.AutomaticMinimum) axis.Minimum = log ? 1.0 : 0.0;
    axis.Logarithmic = log;
    return axis;
}
