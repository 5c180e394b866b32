/*
 * Turns a camera's parameter collection and a profile index into plain settings records for
 * frames, movies, colour and histograms. Parameters are looked up by identity on each call, and
 * one that is missing leaves a default or makes the reader return false, so a camera with fewer
 * parameters still gets usable settings. GetFrameSettings does most of the work: it fits the
 * regions to the sensor, then bins them, reads the triggers, and picks the output type from the
 * colour options and the binning. GetMovieSettings adds the movie options to that result.
 */
#include "camera/acquisition/FrameSettings.h"

#include <algorithm>

#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"

namespace {

// The parameter of class T in the collection, or nullptr.
template <class T>
T* Find(const TZorvikParamsInterface* Params) {
    // A parameter stored under this identity but of another class gives nullptr too, and so does a
    // null Params, so callers test only the result.
    return Params ? dynamic_cast<T*>(Params->FindParam(T::Identity)) : nullptr;
}

// The driver's expose-out mode parameter, a native enumeration.
const TGUID ExposeOutModeID = GuidConstant("{3E0201AC-BBBC-4EB0-93E7-62B604A8BF7A}");

// The shortest time-lapse interval the interval parameter allows (1 ms).
constexpr std::int64_t MinTimeLapseInterval = 1000000;

// Null when the readout parameter is missing as well as when it holds no entry for the profile.
TZorvikADCInterface* ReadoutEntry(const TZorvikParamsInterface* Params, std::int32_t iProfile) {
    auto* readout = Find<TZorvikParamReadout>(Params);
    return readout ? readout->GetValue(iProfile) : nullptr;
}

}  // namespace

// Asks profile 0, since no profile is passed in; GetColorOptions asks the profile it is given.
bool IsColorCapable(const TZorvikParamsInterface* Params) {
    auto* capable = Find<TZorvikParamColorCapable>(Params);
    return capable && capable->GetValue(0);
}

// The clamp to 1..16 keeps the shift in ReadoutFullScale within what 16 bits can hold. Without a
// speed entry the full 16 bits are assumed.
std::int32_t ReadoutBits(const TZorvikParamsInterface* Params, std::int32_t iProfile) {
    TZorvikADCInterface* adc = ReadoutEntry(Params, iProfile);
    TZorvikSpeedInterface* speed = adc ? adc->Speed() : nullptr;
    return speed ? std::clamp(speed->Bits(), 1, 16) : 16;
}

std::uint16_t ReadoutFullScale(const TZorvikParamsInterface* Params, std::int32_t iProfile) {
    // The largest sample value: 12 bits give 4096 − 1 = 4095. The shift is done in 32 bits because
    // 16 bits give 65536, which fits only after the subtraction.
    return static_cast<std::uint16_t>((std::uint32_t(1) << ReadoutBits(Params, iProfile)) - 1);
}

// On false Offset keeps the caller's value, so a caller that ignores the result must set it first.
// The value is passed on unclamped.
bool ReadoutOffset(const TZorvikParamsInterface* Params, std::int32_t iProfile, std::int32_t& Offset) {
    TZorvikADCInterface* adc = ReadoutEntry(Params, iProfile);
    if (!adc) return false;
    Offset = adc->Offset();
    return true;
}

bool DataDestination(const TZorvikParamsInterface* Params, std::int32_t iProfile, std::int32_t& Destination) {
    auto* destination = Find<TZorvikParamDataDestination>(Params);
    if (!destination) return false;
    Destination = static_cast<std::int32_t>(destination->GetValue(iProfile));
    return true;
}

TColorOptions GetColorOptions(const TZorvikParamsInterface* Params, std::int32_t iProfile) {
    TColorOptions options{};
    auto* capable = Find<TZorvikParamColorCapable>(Params);
    options.Capable = capable && capable->GetValue(iProfile);
    // Without colour capability the remaining fields stay value-initialised, whatever the other
    // colour parameters hold.
    if (!options.Capable) return options;
    if (auto* layout = Find<TZorvikParamColorLayout>(Params)) options.Layout = TColorLayout(layout->GetValue(iProfile));
    if (auto* output = Find<TZorvikParamColorOutput>(Params)) options.Output = output->GetColorOutput(iProfile);
    if (auto* calibration = Find<TZorvikParamColorCalibration>(Params))
        if (TZorvikColorCalibrationInterface* value = calibration->GetValue(iProfile)) options.Balance = value->Balance();
    // Without a readout parameter the converter offset stays 0.
    std::int32_t offset = 0;
    // Clamped before narrowing: −5 becomes 0, where a bare cast would wrap it to 65531.
    if (ReadoutOffset(Params, iProfile, offset)) options.ADCOffset = static_cast<std::uint16_t>(std::clamp(offset, 0, 0xFFFF));
    return options;
}

TMovieOptions GetMovieOptions(const TZorvikParamsInterface* Params, std::int32_t iProfile) {
    TMovieOptions options{};
    if (auto* method = Find<TZorvikParamMovieMethod>(Params)) options.Method = TMovieMethod(method->GetValue(iProfile));
    if (auto* trigger = Find<TZorvikParamMovieTrigger>(Params)) options.Trigger = trigger->GetTrigger(iProfile);
    if (auto* duration = Find<TZorvikParamMovieDuration>(Params)) options.Duration = duration->GetValue(iProfile);
    if (auto* count = Find<TZorvikParamMovieFrameCount>(Params)) options.FrameCount = count->GetValue(iProfile);
    if (auto* interval = Find<TZorvikParamMovieTimeLapseInterval>(Params))
        options.Interval = interval->GetValue(iProfile);
    // For this pairing the count follows from duration and interval and replaces the one read
    // above.
    if (options.Method == mmElapsedTime && options.Trigger == ftTimeLapse) {
        // Profiles that never make movies hold an interval of 0: the
        // parameter's own minimum stands in for anything below it.
        const std::int64_t interval = std::max(options.Interval, MinTimeLapseInterval);
        // The + 1 counts the frame at time zero: a duration of 10000000 at an interval of 3000000
        // gives 3 + 1 = 4 frames. A negative duration gives one frame. options.Interval itself
        // keeps the value read, even below the minimum.
        options.FrameCount = std::max<std::int64_t>(options.Duration, 0) / interval + 1;
    }
    return options;
}

TOutputHistogramOptions GetHistogramOptions(const TZorvikParamsInterface* Params, TZorvikLiveViewInterface* LiveView,
                                            std::int32_t iProfile) {
    TOutputHistogramOptions options;
    TZorvikADCInterface* adc = ReadoutEntry(Params, iProfile);
    options.CameraBits = adc && adc->Speed() ? adc->Speed()->Bits() : 16;
    options.DisplayBits = 10;
    options.PercentLow = LoPercentF();
    options.PercentHigh = HiPercentF();
    // Without a live view the bins are not logarithmic.
    options.LogarithmicBins = LiveView && LiveView->HistogramOptions().Contains(hoXLogarithmic);
    return options;
}

TPixelMask GetPixelMask(TZorvikLiveViewInterface* LiveView) {
    TPixelMask mask;
    if (LiveView) {
        mask.Enabled = LiveView->SaturationEnabled();
        mask.Threshold = LiveView->SaturationThreshold();
    }
    return mask;
}

// Cuts Region down to its overlap with Sensor. Bounds are inclusive, so s1 equal to s2 is still
// one pixel wide. Columns 1000..2500 on a sensor of 0..2047 become 1000..2047; 3000..3500 leave
// nothing. Region is changed only when true is returned; reversed bounds give false.
bool SensorPartOf(TROI& Region, const TROI& Sensor) {
    if (Region.s1 > Region.s2 || Region.p1 > Region.p2) return false;
    const std::int32_t s1 = std::max<std::int32_t>(Region.s1, Sensor.s1);
    const std::int32_t s2 = std::min<std::int32_t>(Region.s2, Sensor.s2);
    const std::int32_t p1 = std::max<std::int32_t>(Region.p1, Sensor.p1);
    const std::int32_t p2 = std::min<std::int32_t>(Region.p2, Sensor.p2);
    if (s1 > s2 || p1 > p2) return false;
    Region.s1 = std::uint16_t(s1);
    Region.s2 = std::uint16_t(s2);
    Region.p1 = std::uint16_t(p1);
    Region.p2 = std::uint16_t(p2);
    return true;
}

TFrameSettings GetFrameSettings(const TZorvikParamsInterface* Params, std::int32_t iProfile, TFrameKind Kind) {
    TFrameSettings s{};
    TSize binning{1, 1};
    if (auto* b = Find<TZorvikParamBinning>(Params)) binning = b->GetBinning(iProfile);
    if (auto* region = Find<TZorvikParamCaptureRegion>(Params)) {
        s.SensorROI = region->Sensor();
        s.StreamROI = region->GetProfileROI(iProfile);
        s.UserROI = region->ROI();
    }
    if (s.StreamROI.IsNull()) s.StreamROI = s.SensorROI;
    // A region kept from another binning or a larger sensor: the part of it
    // on this sensor, or the whole sensor when no part of it lies on it. The
    // driver never gets a region off its sensor.
    if (!SensorPartOf(s.StreamROI, s.SensorROI)) s.StreamROI = s.SensorROI;
    // Unlike the stream region, a user region that misses the sensor becomes null instead of the
    // whole sensor.
    if (!s.UserROI.IsNull() && !SensorPartOf(s.UserROI, s.SensorROI)) s.UserROI = TROI::Null();
    s.SensorROI.SetBinning(binning);
    s.StreamROI.SetBinning(binning);
    if (!s.UserROI.IsNull()) s.UserROI.SetBinning(binning);
    // Compared before AlignForColor below, so an alignment of the full sensor region does not
    // count as a chosen region.
    s.TrueROI = !s.StreamROI.Same(s.SensorROI);

    if (auto* exposure = Find<TZorvikParamExposureTime>(Params)) {
        s.ExposureTime = exposure->GetValue(iProfile);
        exposure->GetZorvikTime(iProfile, s.ZorvikTime, s.ZorvikTimeUnit);
    }
    if (auto* exposeOut = Params ? dynamic_cast<TZorvikParamEnum*>(Params->FindParam(ExposeOutModeID)) : nullptr)
        s.ZorvikExposeOut = TZorvikExposeOutMode(exposeOut->GetValue(iProfile));
    // Kinds other than image and movie find no trigger and keep the value-initialised ones.
    TZorvikParamTrigger* trigger = nullptr;
    if (Kind == fkImage)
        trigger = Find<TZorvikParamImageTrigger>(Params);
    else if (Kind == fkMovie)
        trigger = Find<TZorvikParamMovieTrigger>(Params);
    if (trigger) {
        s.Trigger = trigger->GetTrigger(iProfile);
        s.ZorvikTrigger = trigger->GetZorvikTrigger(iProfile);
    }
    // Combines both modes in one value, so it must follow the reading of each.
    s.ZorvikSyntheticTrigger = static_cast<std::int16_t>(s.ZorvikTrigger | static_cast<std::uint16_t>(s.ZorvikExposeOut));

    s.Color = GetColorOptions(Params, iProfile);
    // Binned frames are delivered as dtUInt16 even when colour output is selected.
    const bool unbinnedColor = s.Color.Capable && !s.StreamROI.IsBinned();
    s.OutputType = unbinnedColor && s.Color.Output == coColor ? dtColor16 : dtUInt16;
    // Grey output is aligned too, because it is also decoded from the mosaic, whose tile starts at
    // the frame's top-left pixel.
    if (unbinnedColor && (s.Color.Output == coColor || s.Color.Output == coMono)) s.StreamROI.AlignForColor();

    s.ZorvikBuffers = 1;
    // At least one buffer; the upper limit stops a larger 64-bit value from wrapping, as
    // 4294967296 would to 0.
    if (auto* buffers = Find<TZorvikParamMinCircularBufferFrames>(Params))
        s.ZorvikBuffers = static_cast<std::uint32_t>(std::clamp<std::int64_t>(buffers->GetValue(iProfile), 1, UINT32_MAX));
    s.Profile = iProfile;
    return s;
}

TMovieSettings GetMovieSettings(const TZorvikParamsInterface* Params, std::int32_t iProfile) {
    TMovieSettings s;
    s.FrameSettings = GetFrameSettings(Params, iProfile, fkMovie);
    s.MovieOptions = GetMovieOptions(Params, iProfile);
    return s;
}
