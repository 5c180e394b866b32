#pragma once
// The decisions the live-view window takes on a frame, as plain functions:
// which histogram the instruments and the automatic display limits read, the
// limits themselves, whether the shown image can take a frame's bytes, the
// status texts, the placing of the two histogram limit lines and the
// histogram's clipboard text. No window, no Qt. (The display gamma follows
// DisplayGammaPercent, the rule of capture documents.)

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/driver/ZorvikDefinitions.h"

// All six fields of two regions alike.
bool SameRegion(const TROI& A, const TROI& B);

// The histogram that automatic scaling with Option reads: the whole frame's,
// or the region's when the option names a region the frame has (a user ROI
// for asoROI; a stream region other than the sensor for asoStream).
const TZorvikMultiChannelHistogram& ScalingHistogram(const TLiveViewPayload& Payload,
                                                     TLiveViewAutoScalingOption Option);
// The histogram the histogram and statistics panels show: the whole frame's
// under manual scaling, else the one the automatic limits come from, so that
// the panel and the limits never disagree.
const TZorvikMultiChannelHistogram& InstrumentHistogram(const TLiveViewPayload& Payload,
                                                        TLiveViewIntensityScaling Scaling,
                                                        TLiveViewAutoScalingOption Option);

struct TDisplayLimits {
    std::int32_t Low = 0;
    std::int32_t High = 0;
};
// The low and high percentiles of ScalingHistogram; Low 0 with LockAtZero.
TDisplayLimits AutoDisplayLimits(const TLiveViewPayload& Payload, TLiveViewAutoScalingOption Option,
                                 bool LockAtZero);

// What a shown array does with a frame's array: keep itself (the frame holds
// no pixels), take the bytes (same type, channels and sizes), or be made anew
// in the frame's shape.
enum class TShownArrayUpdate { Keep, Copy, Allocate };
TShownArrayUpdate ShownArrayUpdate(const TArray& Shown, const TArray& Frame);

// "%.1f fps" of a rate in thousandths of a frame per second.
std::string FrameRateText(std::int32_t MilliFramesPerSecond);
// The camera's rate as shown: never above one frame per exposure or per
// readout, whichever is longer (both in ns; 0 or less: not known; neither
// known: the rate as measured). Frames the driver held back while a capture
// ran arrive closer together when live view starts again; they say nothing of
// the rate the camera can give.
std::int32_t ShownCameraRate(std::int32_t CameraRate, std::int64_t ExposureTime, std::int64_t ReadoutTime);
// The displayed rate: never above the camera's.
inline std::int32_t ShownDisplayRate(std::int32_t CameraRate, std::int32_t DisplayRate) {
    return DisplayRate < CameraRate ? DisplayRate : CameraRate;
}
// "%d x %d" of an image's sizes.
std::string ROISizeText(const TArray& Image);
// "(%d,%d)=%s".
std::string PixelText(std::int32_t x, std::int32_t y, const std::string& Value);
// The value text of a shown pixel (channel 0; empty for a null pixel). A grey
// stream is shown widened into a colour-type image whose three components are
// equal: its pixel reads as one value (the mean of the components, as the line
// profile draws it); a colour stream's pixel reads as its three components.
std::string PixelValueText(const TScalar& Pixel, bool ColorStream);

// A limit line's value as a whole number, a half going to the even neighbour;
// kept inside the 32-bit range.
std::int32_t RoundLimit(double Value);
// Its label text.
std::string LimitLabel(double Value);

// Placing the two limit lines on new limits: when line 2 stands right of line
// 1, line 1 takes Low and is the lower line; otherwise line 1 takes High and
// line 2 is the lower one.
struct TLimitLinePlaces {
    double Line1 = 0;
    double Line2 = 0;
    bool Line1Lower = true;
};
TLimitLinePlaces PlaceLimitLines(double Line1, double Line2, std::int32_t Low, std::int32_t High);
// While dragging: line 1 is the lower (blue) one unless it stands right of line 2.
inline bool Line1IsLower(double Line1, double Line2) { return !(Line1 > Line2); }
// At the end of a drag: the limits, smaller first.
TDisplayLimits DraggedLimits(double Line1, double Line2);

// The histogram's clipboard text from its series (x, y per point): one series
// "Bin\tCount" then "x\ty" lines, three series the R, G, B counts side by side;
// every line ends in CR LF, numbers as %.15g. Empty for any other count.
using THistogramSeriesPoints = std::vector<std::pair<double, double>>;
std::string HistogramCopyText(const std::vector<THistogramSeriesPoints>& Series);
