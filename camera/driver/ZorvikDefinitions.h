#pragma once
// The application-level vocabulary of the camera stack: camera states, colour
// set-up, time and temperature units, automatic naming, movie methods and
// triggers, parameter attributes, and the option sets of the live-view and
// movie-preview windows; the colour balance record and the set-up records of
// an acquisition.
//
// Every enumeration is one byte, numbered from 0 in the order given; their
// ordinals are stored in the registry and in metadata, so the order is fixed. A
// set holds member n in bit n.

#include <cstdint>
#include <string>
#include <vector>

#include "camera/driver/ZorvikAPI.h"
#include "camera/driver/ZorvikAPIDefinitions.h"
#include "core/ArrayDefs.h"
#include "core/TypeDefs.h"
#include "platform/base/Set.h"

// `TZorvikFunction`, the driver's functions in binding order, is declared with
// the driver interface (ZorvikAPI.h).

// ---------------------------------------------------------------------------
// Camera

enum TCameraState : std::uint8_t {
    csOpening, csOpen, csClosing, csClosed, csAcquiring, csAutoExpose, csImage, csMovie, csLive
};
using TCameraStates = TSet<TCameraState, std::uint16_t>;

// ---------------------------------------------------------------------------
// Colour

enum TColorOutput : std::uint8_t { coColor, coMono, coRaw };
using TColorOutputs = TSet<TColorOutput, std::uint8_t>;

enum TColorLayout : std::uint8_t { cloNone, cloRGGB, cloGRBG, cloGBRG, cloBGGR };

enum TColorBalanceSource : std::uint8_t {
    cbsNone, cbsInternalHalogen, cbsInternalLED, cbsInternalDaylight, cbsManual, cbsUser
};

// Per-channel scales of a colour image: a channel is multiplied by its scale
// and divided by the divisor. Scales are normalised to green.
struct TColorBalance {
    std::uint16_t fRedScale = 0;
    std::uint16_t fGreenScale = 0;
    std::uint16_t fBlueScale = 0;
    std::uint16_t fDivisor = 0;

    // Red and blue become RedScale x Divisor div GreenScale and
    // BlueScale x Divisor div GreenScale, green the divisor. A scale that does
    // not fit 16 bits is 65535; a zero green gives no scaling (all = Divisor).
    static TColorBalance Create(std::uint16_t RedScale, std::uint16_t GreenScale, std::uint16_t BlueScale,
                                std::uint16_t Divisor);
    // The ratios to green in 1024ths: Trunc(Red / Green x 1024), 1024,
    // Trunc(Blue / Green x 1024), divisor 1024. A ratio of 64 or more gives
    // 65535, a negative one 0; a zero or invalid green gives no scaling.
    static TColorBalance Create(double RedScale, double GreenScale, double BlueScale);

    void CopyFrom(const TColorBalance& ABalance) { *this = ABalance; }
    bool Equals(const TColorBalance& ABalance) const;
    // All three scales equal the divisor.
    bool NoScale() const;
    // The three scales (red, green, blue) without the divisor.
    color16 GetScales() const { return {fRedScale, fGreenScale, fBlueScale}; }
};

// ---------------------------------------------------------------------------
// Units

enum TZorvikTimeUnit : std::uint8_t { tuAsEntered, tuNanoSec, tuMicroSec, tuMilliSec, tuSec, tuMin, tuHour };
using TZorvikTimeUnits = TSet<TZorvikTimeUnit, std::uint8_t>;

enum TZorvikTemperatureUnit : std::uint8_t { tmAsEntered, tmCelsius, tmFahrenheit, tmKelvin };

// ---------------------------------------------------------------------------
// Automatic naming

enum TAutoNamePart : std::uint8_t { anpYear, anpMonth, anpDay, anpTime, anpIndex };
using TAutoNameParts = TSet<TAutoNamePart, std::uint8_t>;
using TAutoNameOrder = std::vector<TAutoNamePart>;

enum TAutoNameOption : std::uint8_t {
    anoYear2Digits, anoYear4Digits, anoMonth2Digits, anoMonthShortName, anoMonthLongName, anoDay2Digits,
    anoDayShortName, anoDayLongName, anoTimeRaw, anoTimeHours, anoTimeHoursMinutes, anoMilliSeconds,
    anoIndexValue, anoIndexPadZeros
};
using TAutoNameOptions = TSet<TAutoNameOption, std::uint16_t>;

struct TAutoNameSettings {
    std::string Prefix;
    bool Simple = false;
    std::uint32_t NextIndexSimple = 0;
    TAutoNameParts Parts;
    TAutoNameOptions Options;
    TAutoNameOrder Order;
    TDateTime DateTime = 0;
    std::uint32_t NextIndex = 0;
    std::uint32_t ZeroPad = 0;
};

// ---------------------------------------------------------------------------
// Movies

enum TMovieMethod : std::uint8_t { mmElapsedTime, mmFrameCount, mmUnlimited, mmCircular };

enum TFrameTrigger : std::uint8_t {
    ftTimedExposure, ftTimeLapse, ftNoDelay, ftFirstFrame, ftFirstFrameTimeLapse, ftEachFrame, ftEachFrameExposure
};
using TFrameTriggers = TSet<TFrameTrigger, std::uint8_t>;

enum TTriggerIntegrity : std::uint8_t { tiSkipFrames, tiDropFrames, tiStopMovie };

// msPreparing: the movie's memory is made ready before the camera starts;
// msEnding: the movie was stopped or aborted and ends once the driver lets go.
enum TMovieStatus : std::uint8_t { msWaiting, msAcquiring, msProcessing, msComplete, msPreparing, msEnding };

enum TSensorData : std::uint8_t { sdNone, sdMono, sdColor };

enum TGammaOption : std::uint8_t { goMonochrome, goColor };
using TGammaOptions = TSet<TGammaOption, std::uint8_t>;

enum TZorvikIntType : std::uint8_t { pitInt8, pitInt16, pitInt32, pitInt64, pitUInt8, pitUInt16, pitUInt32, pitUInt64 };

// ---------------------------------------------------------------------------
// Parameters

enum TParamAttribute : std::uint8_t {
    patID, patNativeID, patAccess, patType, patSource, patCurrent, patDefault, patMinimum, patMaximum
};

enum TParamAccess : std::uint8_t { paAuto, paReadOnly, paReadWrite, paSelectable, paWriteOnly };

enum TParamInitOption : std::uint8_t { pioReadValues, pioDoNotReadValues };

enum TParamSource : std::uint8_t { psUser, psLink, psDefault, psNoChange };

enum TLiveLinkAction : std::uint8_t { llaDisable, llaUnlinkOnWrite, llaTwoWayEdit };

enum TParamType : std::uint8_t { ptBoolean, ptEnum, ptInteger, ptFloat, ptString, ptReadout, ptColorCal };

enum TBooleanLabelKind : std::uint8_t {
    blkFalseTrue, blkNoYes, blkZeroOne, blkUnloadedLoaded, blkDisabledEnabled
};

// ---------------------------------------------------------------------------
// Live-view window options

enum TLiveViewInstrument : std::uint8_t {
    instStream, instSettings, instPostProcessing, instHistogram, instStatistics, instLineProfile,
    instPixelInspector, instStatisticsHistory, instFrameRateHistory
};
using TLiveViewInstruments = TSet<TLiveViewInstrument, std::uint16_t>;

enum TLiveViewHistogramOption : std::uint8_t { hoXLogarithmic, hoYLogarithmic, hoXLockAtZero };
using TLiveViewHistogramOptions = TSet<TLiveViewHistogramOption, std::uint8_t>;

enum TLiveViewStatisticsOption : std::uint8_t {
    soMinimum, soMaximum, soMean, soStandardDeviation, soPercent01, soPercent99, soPerChannelColor
};
using TLiveViewStatisticsOptions = TSet<TLiveViewStatisticsOption, std::uint8_t>;

enum TLiveViewStatisticsHistoryOption : std::uint8_t {
    shoLogarithmic, shoFullRange, shoIntensity, shoRed, shoGreen, shoBlue, shoMinimum, shoMaximum, shoMean,
    shoPercent01, shoPercent99
};
using TLiveViewStatisticsHistoryOptions = TSet<TLiveViewStatisticsHistoryOption, std::uint16_t>;

enum TLiveViewLineProfileOption : std::uint8_t { lpoLogarithmic, lpoFullRange, lpoAutoMinimum, lpoAutoMaximum };
using TLiveViewLineProfileOptions = TSet<TLiveViewLineProfileOption, std::uint8_t>;

enum TLiveViewFrameRateHistoryOption : std::uint8_t { frhoCameraRate, frhoDisplayRate };
using TLiveViewFrameRateHistoryOptions = TSet<TLiveViewFrameRateHistoryOption, std::uint8_t>;

enum TLiveViewStatusBarOption : std::uint8_t {
    sboCameraFrameRate, sboDisplayFrameRate, sboFieldOfView, sboIntensityStatus, sboRegionOfInterest,
    sboPixelIntensity
};
using TLiveViewStatusBarOptions = TSet<TLiveViewStatusBarOption, std::uint8_t>;

enum TLiveViewIntensityScaling : std::uint8_t { isAutomatic, isManual };

enum TLiveViewAutoScalingOption : std::uint8_t { asoFullFrame, asoROI, asoStream };

enum TLiveViewFieldOfView : std::uint8_t { fovFullFrame, fovROI, fovStream, fovManual };

enum TLiveViewToolSelection : std::uint8_t { tsNone, tsRegion, tsZoom, tsLineProfile, tsColorBalance };

// ---------------------------------------------------------------------------
// Movie-preview window options

enum TMoviePreviewInstrument : std::uint8_t { mpiPreview, mpiHistogram, mpiStatistics, mpiLineProfile };
using TMoviePreviewInstruments = TSet<TMoviePreviewInstrument, std::uint8_t>;

enum TMoviePreviewHistogramOption : std::uint8_t { mphoXLogarithmic, mphoYLogarithmic, mphoXLockAtZero };
using TMoviePreviewHistogramOptions = TSet<TMoviePreviewHistogramOption, std::uint8_t>;

enum TMoviePreviewStatisticsOption : std::uint8_t {
    mpsoMinimum, mpsoMaximum, mpsoMean, mpsoStandardDeviation, mpsoPercentileLo, mpsoPercentileHi
};
using TMoviePreviewStatisticsOptions = TSet<TMoviePreviewStatisticsOption, std::uint8_t>;

enum TMoviePreviewLineProfileOption : std::uint8_t {
    mplpoLogarithmic, mplpoFullRange, mplpoAutoMinimum, mplpoAutoMaximum
};
using TMoviePreviewLineProfileOptions = TSet<TMoviePreviewLineProfileOption, std::uint8_t>;

enum TMoviePreviewToolSelection : std::uint8_t { mptsNone, mptsLineProfile };

// ---------------------------------------------------------------------------
// Acquisition set-up records. Copies share their TArray pixels; exactly one
// holder frees them. Times are nanoseconds unless said otherwise.

struct TColorOptions {
    bool Capable = false;  // the camera has a colour mosaic
    TColorLayout Layout = cloNone;
    TColorOutput Output = coColor;
    TColorBalance Balance;
    std::uint16_t ADCOffset = 0;  // offset of the readout's converter
};

struct TFrameSettings {
    TROI StreamROI = TROI::Null();  // the region the driver reads, with binning
    TROI SensorROI = TROI::Null();  // the whole sensor, with the same binning
    TROI UserROI = TROI::Null();    // the user's region, binned when set; null when none
    bool TrueROI = false;           // StreamROI differs from SensorROI
    std::int64_t ExposureTime = 0;
    TFrameTrigger Trigger = ftTimedExposure;
    TColorOptions Color;
    TDataType OutputType = dtNull;  // element type of the delivered image
    TDateTime StartTime = 0;        // set by the movie start only
    std::int32_t Profile = 0;       // the parameter profile the settings came from
    std::uint32_t ZorvikTime = 0;   // exposure as the driver counts it, in ZorvikTimeUnit
    // The unit of ZorvikTime. PARAM_EXP_RES is a 32-bit enumeration value at the
    // driver: pass a 32-bit copy, never the address of this 16-bit field.
    TZorvikExposureResolution ZorvikTimeUnit = TZorvikExposureResolution::OneMilliSec;
    std::uint16_t ZorvikTrigger = 0;  // the driver's exposure mode for the trigger
    TZorvikExposeOutMode ZorvikExposeOut = TZorvikExposeOutMode::FirstRow;
    std::int16_t ZorvikSyntheticTrigger = 0;  // ZorvikTrigger or ZorvikExposeOut, passed to the set-up calls
    std::uint32_t ZorvikBuffers = 0;          // frames of the circular stream
};

struct TMovieOptions {
    TMovieMethod Method = mmElapsedTime;
    TFrameTrigger Trigger = ftTimedExposure;
    TTriggerIntegrity TriggerIntegrity = tiSkipFrames;
    std::int64_t Duration = 0;
    std::int64_t FrameCount = 0;
    std::int64_t Interval = 0;
};

struct TMovieSettings {
    TFrameSettings FrameSettings;
    TMovieOptions MovieOptions;
};

// Shared between the movie worker and the main thread under the camera's
// movie-exchange lock.
struct TMovieExchangeData {
    std::int64_t FramesCollected = 0;  // frames stored so far
    std::int64_t FramesMissed = 0;     // frames the camera took that never reached the movie (overrun)
    std::int64_t FrameTime = 0;        // time stamp of the newest frame
    TMovieSettings MovieSettings;
    bool PreviewEnabled = false;
    TArray PreviewFrame;  // a copy of the newest frame while preview is on, else empty
    std::int32_t PreparedPercent = -1;  // while the movie is prepared: the share ready; else -1
};
using PMovieExchangeData = TMovieExchangeData*;
