/*
 * Plain functions that turn one live-view frame into decisions and texts: which histogram drives
 * the scaling, which display limits follow from it, whether a shown array can take the new bytes,
 * and how rates, sizes, pixels and histograms read as text. InstrumentHistogram and
 * AutoDisplayLimits both go through ScalingHistogram, so under automatic scaling the panel and the
 * limits read the same counts. Positions of the dragged limit lines pass through RoundLimit before
 * they become limits or labels. No state is held between calls, so there is no order to keep.
 */
#include "ui/liveview/LiveFrameRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/Format.h"

bool SameRegion(const TROI& A, const TROI& B) {
    return A.s1 == B.s1 && A.s2 == B.s2 && A.sBin == B.sBin && A.p1 == B.p1 && A.p2 == B.p2 && A.pBin == B.pBin;
}

const TZorvikMultiChannelHistogram& ScalingHistogram(const TLiveViewPayload& Payload,
                                                     TLiveViewAutoScalingOption Option) {
    switch (Option) {
        case asoROI:
            // With no user ROI on the frame the option falls back to the whole sensor's counts.
            return Payload.Frame.UserROI.IsNull() ? Payload.SensorHistogram : Payload.ROIHistogram;
        case asoStream:
            // Equal regions mean the stream is the whole sensor frame. Binning takes part in the
            // comparison, so the same corners at another binning read ROIHistogram.
            return SameRegion(Payload.Frame.SensorROI, Payload.Frame.StreamROI) ? Payload.SensorHistogram
                                                                                : Payload.ROIHistogram;
        case asoFullFrame:
        default:
            return Payload.SensorHistogram;
    }
}

const TZorvikMultiChannelHistogram& InstrumentHistogram(const TLiveViewPayload& Payload,
                                                        TLiveViewIntensityScaling Scaling,
                                                        TLiveViewAutoScalingOption Option) {
    return Scaling == isManual ? Payload.SensorHistogram : ScalingHistogram(Payload, Option);
}

namespace {
// Clamps instead of wrapping: 3,000,000,000 becomes 2,147,483,647, where a plain cast would give a
// negative limit.
std::int32_t ToInt32(std::uint32_t Value) {
    return Value > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ? std::numeric_limits<std::int32_t>::max()
                                                                           : std::int32_t(Value);
}
}  // namespace

TDisplayLimits AutoDisplayLimits(const TLiveViewPayload& Payload, TLiveViewAutoScalingOption Option,
                                 bool LockAtZero) {
    const TZorvikMultiChannelHistogram& h = ScalingHistogram(Payload, Option);
    TDisplayLimits limits{ToInt32(h.fGlobalPercentileLo), ToInt32(h.fGlobalPercentileHi)};
    if (LockAtZero) limits.Low = 0;
    return limits;
}

TShownArrayUpdate ShownArrayUpdate(const TArray& Shown, const TArray& Frame) {
    // Tested first, so a frame without pixels leads to no allocation even when nothing is shown
    // yet.
    if (Frame.IsNullOrFree()) return TShownArrayUpdate::Keep;
    if (Shown.IsNullOrFree()) return TShownArrayUpdate::Allocate;
    // The byte size is compared besides the shape, because on Copy the caller copies
    // Frame.DataSize() bytes straight into Shown.
    const bool same = Shown.DataType() == Frame.DataType() && Shown.ChannelCount() == Frame.ChannelCount() &&
                      Shown.XSize() == Frame.XSize() && Shown.YSize() == Frame.YSize() &&
                      Shown.ZSize() == Frame.ZSize() && Shown.TSize() == Frame.TSize() &&
                      Shown.DataSize() == Frame.DataSize();
    return same ? TShownArrayUpdate::Copy : TShownArrayUpdate::Allocate;
}

std::int32_t ShownCameraRate(std::int32_t CameraRate, std::int64_t ExposureTime, std::int64_t ReadoutTime) {
    // continuous frames: the readout of one overlaps the exposure of the next
    const std::int64_t period = std::max(ExposureTime, ReadoutTime);
    if (period <= 0) return CameraRate;
    // thousandths of a frame per second: 10^12 / ns, rounded down
    const std::int64_t most = 1'000'000'000'000 / period;
    // With 20 ms exposure and 15 ms readout the period is 20,000,000 ns and most is 50,000, that
    // is 50 fps. The cast fits, since it is reached only when most lies below a 32-bit rate.
    return most < CameraRate ? static_cast<std::int32_t>(most) : CameraRate;
}

std::string FrameRateText(std::int32_t MilliFramesPerSecond) {
    return Format("%.1f fps", {double(MilliFramesPerSecond) / 1000.0});
}

std::string ROISizeText(const TArray& Image) { return Format("%d x %d", {Image.XSize(), Image.YSize()}); }

std::string PixelText(std::int32_t x, std::int32_t y, const std::string& Value) {
    return Format("(%d,%d)=%s", {x, y, Value});
}

std::string PixelValueText(const TScalar& Pixel, bool ColorStream) {
    if (Pixel.IsNull()) return {};
    if (Pixel.DataType() == stColor && !ColorStream) {
        const color16 c = Pixel.GetColor(0);
        // Components 10, 10, 11 sum to 31 and read 10; 10, 11, 11 sum to 32 and read 11.
        const std::int64_t sum = std::int64_t(c.r) + c.g + c.b;
        return Format("%d", {(sum + 1) / 3});  // the mean, a remainder of 2 rounding up
    }
    return Pixel.ToString(0);
}

std::int32_t RoundLimit(double Value) {
    // NaN would fail both range tests below and reach the cast, whose result is then undefined.
    if (std::isnan(Value)) return 0;
    const double r = std::nearbyint(Value);  // the default rounding: half to even
    // The bounds are compared as doubles, before the cast, because casting a double outside the
    // 32-bit range is undefined.
    if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

std::string LimitLabel(double Value) { return std::to_string(RoundLimit(Value)); }

TLimitLinePlaces PlaceLimitLines(double Line1, double Line2, std::int32_t Low, std::int32_t High) {
    if (Line2 > Line1) return {double(Low), double(High), true};
    return {double(High), double(Low), false};
}

TDisplayLimits DraggedLimits(double Line1, double Line2) {
    // Rounded first, then ordered: lines at 200.5 and 99.5 give Low 100 and High 200.
    const std::int32_t a = RoundLimit(Line1), b = RoundLimit(Line2);
    return {std::min(a, b), std::max(a, b)};
}

std::string HistogramCopyText(const std::vector<THistogramSeriesPoints>& Series) {
    std::string out;
    if (Series.size() == 1) {
        out = "Bin\tCount\r\n";
        for (const auto& [x, y] : Series[0]) out += Format("%g\t%g\r\n", {x, y});
    } else if (Series.size() == 3) {
        out = "Bin\tCount (R)\tCount (G)\tCount (B)\r\n";
        // Stops at the shortest series, so no index runs past an end; the bin column comes from
        // the first series.
        const std::size_t n = std::min({Series[0].size(), Series[1].size(), Series[2].size()});
        for (std::size_t i = 0; i < n; ++i)
            out += Format("%g\t%g\t%g\t%g\r\n",
                          {Series[0][i].first, Series[0][i].second, Series[1][i].second, Series[2][i].second});
    }
    return out;
}
