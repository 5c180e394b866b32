/*
 * Builds camera parameters whose values, choices and limits are put together on the host, from
 * driver enumerations, from other parameters in the same set or from fixed defaults. An Initialise
 * sets the access, the range or choices and the default, then calls FillProfilesBy, whose three
 * callbacks give a profile its value, its source and its visibility. Parameters reach each other
 * through fParams by identifier, so a parameter that an Initialise reads has to be in the set
 * before it runs. An Initialise throws EAbort when the camera lacks what the parameter needs.
 * GetZorvikTrigger, GetBinning and GetZorvikTime turn the stored values back into numbers for the
 * driver.
 */
#include "camera/params/ZorvikParamsSynthetic.h"

#include <algorithm>
#include <limits>

#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikTime.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

// Strings ending in Name are parameter titles passed to the constructors, those ending in Text are
// Format patterns, and the others are labels of enum choices.
RESOURCE_STRING(SCameraFirmwareVersionName, "Camera Firmware Version");
RESOURCE_STRING(SDeviceDriverVersionName, "Device Driver Version");
RESOURCE_STRING(SCaptureRegionName, "Capture Region");
RESOURCE_STRING(SDataDestinationName, "Data Destination");
RESOURCE_STRING(SMinCircularBufferFramesName, "Minimum Circular Buffer Frames");
RESOURCE_STRING(SExposureTimeName, "Exposure Time");
RESOURCE_STRING(SImageTriggerName, "Image Trigger");
RESOURCE_STRING(SMovieDurationName, "Movie Duration");
RESOURCE_STRING(SMovieFrameCountName, "Movie Frame Count");
RESOURCE_STRING(SMovieMethodName, "Movie Method");
RESOURCE_STRING(SMovieTimeLapseIntervalName, "Movie Time-lapse Interval");
RESOURCE_STRING(SMovieTriggerName, "Movie Trigger");
RESOURCE_STRING(SBinningName, "Binning");
RESOURCE_STRING(SSensorSizeName, "Sensor Size");
RESOURCE_STRING(SPixelCentersName, "Pixel Centers");
RESOURCE_STRING(SPixelSizeName, "Pixel Size");
// The %d fields have to match the arguments that ValueToText passes in number and order: two here,
// three in the driver version below.
RESOURCE_STRING(SFirmwareVersionText, "%d.%d");
RESOURCE_STRING(SDriverVersionText, "%d.%d.%d");
RESOURCE_STRING(SFullFrame, "Full Frame");
RESOURCE_STRING(SRegionOfInterest, "Region of Interest");
RESOURCE_STRING(SMemory, "Memory");
RESOURCE_STRING(SDefaultFolder, "Default Folder");
RESOURCE_STRING(STimedExposure, "Timed Exposure");
RESOURCE_STRING(STriggerImage, "Trigger Image");
RESOURCE_STRING(STriggerImageExposure, "Trigger Image + Exposure");
RESOURCE_STRING(STimeLapse, "Time-lapse");
RESOURCE_STRING(SNoDelay, "No Delay");
RESOURCE_STRING(STriggerFirstFrame, "Trigger First Frame");
RESOURCE_STRING(STriggerEachFrame, "Trigger Each Frame");
RESOURCE_STRING(STriggerFramesExposure, "Trigger Frames + Exposure");
RESOURCE_STRING(SElapsedTime, "Elapsed Time");
RESOURCE_STRING(SFrameCount, "Frame Count");
RESOURCE_STRING(SUnlimited, "Unlimited");
RESOURCE_STRING(SCircular, "Circular");
RESOURCE_STRING(SNoBinning, "No Binning");
RESOURCE_STRING(SBinningText, "%d x %d");
RESOURCE_STRING(SSizeText, "%d x %d");

// These identifiers serve as lookup keys for FindKind. If one stops matching, the lookup gives no
// parameter: Sensor then returns a null region, and the size texts and the circular buffer count
// throw EAbort.
constexpr TGUID SerialSizeID = GuidConstant("{E8014C1F-07FA-47D3-8249-0F38FC2AA769}");
constexpr TGUID ParallelSizeID = GuidConstant("{7ADBD063-F3FF-4A4F-9F65-5DD4E4231E94}");
constexpr TGUID SyntheticSerialPixelDistanceID = GuidConstant("{BFC82B86-A1F3-409B-BE6B-23ACB2BA7811}");
constexpr TGUID SyntheticParallelPixelDistanceID = GuidConstant("{F0EC3EEF-F7E8-43FC-9903-003CB899AB87}");
constexpr TGUID SyntheticSerialPixelSizeID = GuidConstant("{BD4CAEB9-A9C3-41D6-A378-1F751D7A6337}");
constexpr TGUID SyntheticParallelPixelSizeID = GuidConstant("{7FE0022D-4C94-4E62-B567-E6A71EA56262}");
constexpr TGUID CircularBufferCapableID = GuidConstant("{24404EF4-F8A9-4E98-8E4D-254BE018953D}");

// The upper bound of the movie times in nanoseconds, about 146 years. It is a quarter of the
// unsigned 64-bit range, so two such times can be added without overflowing a signed 64-bit value.
constexpr std::int64_t MaxTime = 0x3FFFFFFFFFFFFFFF;
// Held as a signed 64-bit value so that products with a unit's nanoseconds are computed in 64
// bits. The largest product, with seconds, is about 4.29e18 and still fits below 9.22e18.
constexpr std::int64_t MaxCount32 = 4294967295;

// Yields null for a null set and, through dynamic_cast, for a parameter that is not of kind K.
// Callers therefore test one pointer to cover both cases, and must test it before use.
template <class K>
K* FindKind(TZorvikParamsInterface* params, const TGUID& id) {
    return params ? dynamic_cast<K*>(params->FindParam(id)) : nullptr;
}

auto AllVisible() {
    return [](std::int32_t) { return true; };
}

}  // namespace

// ===========================================================================
// Versions

TZorvikParamCameraFirmwareVersion::TZorvikParamCameraFirmwareVersion(TZorvikParamsInterface* AParams)
    : TZorvikParamInteger(AParams, Identity, LoadResString(SCameraFirmwareVersionName), PARAM_CAM_FW_VERSION) {}

// The major number sits above the low byte and the minor number in it: 0x0E1E gives 14 and 30,
// shown as "14.30". ColorTestPasses compares the same packed value.
std::string TZorvikParamCameraFirmwareVersion::ValueToText(std::int64_t AValue) const {
    return Format(LoadResString(SFirmwareVersionText), {AValue >> 8, AValue & 0xFF});
}

TZorvikParamDeviceDriverVersion::TZorvikParamDeviceDriverVersion(TZorvikParamsInterface* AParams)
    : TZorvikParamInteger(AParams, Identity, LoadResString(SDeviceDriverVersionName), PARAM_DD_VERSION) {}

// The low byte holds two four-bit fields, unlike the firmware version: 0x0345 gives 3, 4 and 5,
// shown as "3.4.5".
std::string TZorvikParamDeviceDriverVersion::ValueToText(std::int64_t AValue) const {
    return Format(LoadResString(SDriverVersionText), {AValue >> 8, (AValue >> 4) & 0xF, AValue & 0xF});
}

// ===========================================================================
// Capture region

TZorvikParamCaptureRegion::TZorvikParamCaptureRegion(TZorvikParamsInterface* AParams)
    : TZorvikParamEnum(AParams, Identity, LoadResString(SCaptureRegionName), 0) {}

// Offers two choices, where value 1 stands for the region held in fROI and 0 for the whole sensor.
// GetProfileROI depends on these numbers, so they have to change together.
void TZorvikParamCaptureRegion::Initialise(TParamInitOption InitOption) {
    fAccess = paSelectable;
    fEnumNames = {LoadResString(SFullFrame), LoadResString(SRegionOfInterest)};
    fEnumValues = {0, 1};
    fDefaultValue = 0;
    fROI = TROI::Null();
    // Profiles 0 and 1 take their own user value; later ones start out linked. Binning and
    // exposure time use the same split.
    FillProfilesBy([](std::int32_t) { return 0u; }, [](std::int32_t i) { return i <= 1 ? psUser : psLink; },
                   AllVisible());
}

// Looks the sizes up on each call instead of caching them, so the result follows the size
// parameters. If either is missing the region is null, and callers have to allow for that.
TROI TZorvikParamCaptureRegion::Sensor() const {
    auto* serial = FindKind<TZorvikParamInteger>(fParams, SerialSizeID);
    auto* parallel = FindKind<TZorvikParamInteger>(fParams, ParallelSizeID);
    if (!serial || !parallel) return TROI::Null();
    return TROI::Create(static_cast<std::int32_t>(serial->GetValue(0)), static_cast<std::int32_t>(parallel->GetValue(0)));
}

// One region is shared by all profiles of this parameter; a profile only chooses whether to use
// it.
void TZorvikParamCaptureRegion::SetROI(const TROI& AValue) {
    // Setting an equal region sends no change signals and leaves fWritePending as it was.
    if (AValue == fROI) return;
    fROI = AValue;
    // Every profile is signalled, since the region is shared. fROI is assigned before this loop,
    // so a listener that calls GetProfileROI already gets the new region.
    for (std::int32_t i = 0; i < ValueCount(); ++i) SignalChange(i);
    // The flag is set only when a camera is attached and busy at this moment; with no camera or an
    // idle one it becomes false.
    fWritePending = fCamera && fCamera->IsBusy();
}

TROI TZorvikParamCaptureRegion::GetProfileROI(std::int32_t iProfile) const {
    return GetValue(iProfile) == 1 ? fROI : Sensor();
}

// Stores the name, each profile's source and visibility, and the shared region in a subkey of its
// own. Nothing is written for a parameter whose access is not settable.
void TZorvikParamCaptureRegion::WriteOptions(const std::string& Root) {
    if (!IsSettableAccess()) return;
    TRegistryHelper registry;
    if (!registry.OpenRootKey(Root, GetIDAsString(), true)) return;
    // Taken once, before any subkey is opened, so that the paths below are built from the
    // parameter's own key and not from whichever subkey was opened last.
    const std::string key = "\\" + registry.CurrentPath();
    registry.PutString("Name", fName);
    const std::uint8_t id[4] = {0, 0, 0, 0};
    registry.PutBinaryData("Zorvik ID", id, 4);
    for (std::int32_t i = 0; i < ValueCount(); ++i) {
        // A profile key that cannot be opened is skipped and the remaining profiles are still
        // written.
        if (!registry.OpenKey(key + "\\Profiles\\" + std::to_string(i), true)) continue;
        registry.PutInteger("Source", static_cast<std::int32_t>(GetSource(i)));
        registry.PutBool("Visible", GetVisible(i));
    }
    // The region goes into one key because it belongs to the parameter and not to a profile.
    // Without this key the integers below would land in the last opened profile key, hence the
    // return.
    if (!registry.OpenKey(key + "\\ROI", true)) return;
    registry.PutInteger("Serial1", fROI.s1);
    registry.PutInteger("Serial2", fROI.s2);
    registry.PutInteger("SerialBins", fROI.sBin);
    registry.PutInteger("Parallel1", fROI.p1);
    registry.PutInteger("Parallel2", fROI.p2);
    registry.PutInteger("ParallelBins", fROI.pBin);
}

// ===========================================================================
// Data destination, circular buffer, movie settings

TZorvikParamDataDestination::TZorvikParamDataDestination(TZorvikParamsInterface* AParams)
    : TZorvikParamEnum(AParams, Identity, LoadResString(SDataDestinationName), 0) {}

void TZorvikParamDataDestination::Initialise(TParamInitOption InitOption) {
    fAccess = paSelectable;
    fEnumNames = {LoadResString(SMemory), LoadResString(SDefaultFolder)};
    fEnumValues = {0, 1};
    fDefaultValue = 0;
    // Profile 1 is the exception: it is hidden and takes its value from the default, while the
    // others are visible and user-set.
    FillProfilesBy([](std::int32_t) { return 0u; }, [](std::int32_t i) { return i == 1 ? psDefault : psUser; },
                   [](std::int32_t i) { return i != 1; });
}

TZorvikParamMinCircularBufferFrames::TZorvikParamMinCircularBufferFrames(TZorvikParamsInterface* AParams)
    : TZorvikParamInteger(AParams, Identity, LoadResString(SMinCircularBufferFramesName), 0) {}

// The capability check comes before any field is set, so a camera without a circular buffer leaves
// through EAbort with the parameter untouched. The capability is read from the other parameter's
// default value, which means that one has to be initialised first.
void TZorvikParamMinCircularBufferFrames::Initialise(TParamInitOption InitOption) {
    auto* capable = FindKind<TZorvikParamBoolean>(fParams, CircularBufferCapableID);
    if (!capable || !capable->DefaultValue()) throw EAbort();
    fAccess = paReadWrite;
    fMinValue = 1;
    fMaxValue = MaxCount32;
    fDefaultValue = 3;
    FillProfilesBy([](std::int32_t) { return std::int64_t(3); }, [](std::int32_t) { return psUser; }, AllVisible());
}

TZorvikParamMovieFrameCount::TZorvikParamMovieFrameCount(TZorvikParamsInterface* AParams)
    : TZorvikParamInteger(AParams, Identity, LoadResString(SMovieFrameCountName), 0) {}

void TZorvikParamMovieFrameCount::Initialise(TParamInitOption InitOption) {
    fAccess = paReadWrite;
    fMinValue = 1;
    fMaxValue = MaxCount32;
    fDefaultValue = 10;
    // Profiles 1 and 2 are hidden and hold a single frame; the others start at 10. The movie
    // method, movie times and movie trigger hide the same two profiles.
    FillProfilesBy([](std::int32_t i) { return std::int64_t(i == 1 || i == 2 ? 1 : 10); },
                   [](std::int32_t) { return psUser; }, [](std::int32_t i) { return i != 1 && i != 2; });
}

TZorvikParamMovieMethod::TZorvikParamMovieMethod(TZorvikParamsInterface* AParams)
    : TZorvikParamEnum(AParams, Identity, LoadResString(SMovieMethodName), 0) {}

void TZorvikParamMovieMethod::Initialise(TParamInitOption InitOption) {
    fAccess = paSelectable;
    fEnumNames = {LoadResString(SElapsedTime), LoadResString(SFrameCount), LoadResString(SUnlimited),
                  LoadResString(SCircular)};
    // The values are listed in the same order as the names above. The two lists are matched by
    // position, so a new method has to be inserted at the same place in both.
    fEnumValues = {mmElapsedTime, mmFrameCount, mmUnlimited, mmCircular};
    fDefaultValue = mmElapsedTime;
    FillProfilesBy([](std::int32_t) { return std::uint32_t(mmElapsedTime); }, [](std::int32_t) { return psUser; },
                   [](std::int32_t i) { return i != 1 && i != 2; });
}

// Only stores the minimum and default of the derived class; Initialise copies them into the range
// fields later. Both are in nanoseconds.
TZorvikParamMovieTime::TZorvikParamMovieTime(TZorvikParamsInterface* AParams, const TGUID& AID,
                                             const std::string& AName, std::int64_t AMinimum, std::int64_t ADefault)
    : TZorvikParamTime(AParams, AID, AName, 0), fMinimum(AMinimum), fDefault(ADefault) {}

void TZorvikParamMovieTime::Initialise(TParamInitOption InitOption) {
    fAccess = paReadWrite;
    fMinValue = fMinimum;
    fMaxValue = MaxTime;
    fDefaultValue = fDefault;
    fResolution = tuMilliSec;
    fDisplayUnits = {tuAsEntered};
    // The callback reads fDefaultValue, so the default has to be assigned before this call. Hidden
    // profiles 1 and 2 get 0 instead.
    FillProfilesBy([&](std::int32_t i) { return i == 1 || i == 2 ? std::int64_t(0) : fDefaultValue; },
                   [](std::int32_t) { return psUser; }, [](std::int32_t i) { return i != 1 && i != 2; });
    // Keeps one entered unit per profile, starting with seconds. The display unit is "as entered",
    // so a default of 10000000000 ns starts out in seconds.
    fEnteredUnits.assign(static_cast<std::size_t>(ValueCount()), TZorvikTimeUnits{tuSec});
}

// The minimum is 0 and the default 600000000000 ns, which is 600 seconds or ten minutes.
TZorvikParamMovieDuration::TZorvikParamMovieDuration(TZorvikParamsInterface* AParams)
    : TZorvikParamMovieTime(AParams, Identity, LoadResString(SMovieDurationName), 0, 600000000000) {}

// The minimum is 1000000 ns, one millisecond, and the default 10000000000 ns, ten seconds.
TZorvikParamMovieTimeLapseInterval::TZorvikParamMovieTimeLapseInterval(TZorvikParamsInterface* AParams)
    : TZorvikParamMovieTime(AParams, Identity, LoadResString(SMovieTimeLapseIntervalName), 1000000, 10000000000) {}

// ===========================================================================
// Triggers

TZorvikParamTrigger::TZorvikParamTrigger(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName)
    : TZorvikParamEnum(AParams, AID, AName, 0) {}

// The cast to an unsigned size makes a negative trigger fail the range test as well. A result of 0
// is ambiguous: it is a real exposure mode, but also what an out-of-range trigger or one the
// camera did not offer gives.
std::uint16_t TZorvikParamTrigger::GetZorvikTrigger(TFrameTrigger Trigger) const {
    return std::size_t(Trigger) < fExposureModeMap.size() ? fExposureModeMap[Trigger] : 0;
}

std::uint16_t TZorvikParamTrigger::GetZorvikTrigger(std::int32_t iProfile) const {
    return GetZorvikTrigger(GetTrigger(iProfile));
}

// An unsupported value is replaced by the profile's current one, so a bad request leaves the
// setting as it is instead of raising an error.
std::uint32_t TZorvikParamTrigger::Constrain(std::int32_t iProfile, std::uint32_t AValue) const {
    return Supports(AValue) ? AValue : GetValue(iProfile);
}

// Asks the driver for its exposure modes and translates them into the triggers that suit images or
// movies. It fills the supported set, the map back to driver modes, the choice lists and the
// default, so derived classes must call it before FillProfilesBy.
void TZorvikParamTrigger::ReadTriggers(bool Movie) {
    fAccess = paSelectable;
    fSupportedTriggers = {};
    // Everything from an earlier run is cleared first; otherwise a mode the camera no longer lists
    // would stay in the map or the choices.
    fExposureModeMap.fill(0);
    fEnumNames.clear();
    fEnumValues.clear();
    const std::int16_t h = CameraHandle();
    std::uint64_t countBuffer = 0;
    if (!qv_get_param(h, PARAM_EXPOSURE_MODE, TZorvikParamAttribute::Count, &countBuffer))
        RaiseParamFail(TZorvikFunction::fn_get_param, PARAM_EXPOSURE_MODE, TZorvikParamAttribute::Count);
    const std::uint32_t count = static_cast<std::uint32_t>(countBuffer);
    // An empty or oversized list counts as a driver failure here, whereas binning and exposure
    // time cap the count and carry on with fallbacks.
    if (count == 0 || count > MaxZorvikEnumCount)
        RaiseParamFail(TZorvikFunction::fn_get_param, PARAM_EXPOSURE_MODE, TZorvikParamAttribute::Count);
    // If the driver lists two modes for the same trigger, such as 0 and 1792, the one with the
    // higher index overwrites the other in the map. The choice itself still appears once, because
    // the lists are built from the set.
    auto offer = [&](TFrameTrigger t, std::uint32_t mode) {
        fSupportedTriggers.Include(t);
        fExposureModeMap[t] = static_cast<std::uint16_t>(mode);
    };
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t mode = 0;
        if (!qv_get_enum_param(h, PARAM_EXPOSURE_MODE, k, &mode, nullptr, 0))
            RaiseParamFail(TZorvikFunction::fn_get_enum_param, PARAM_EXPOSURE_MODE, ZorvikNoAttribute);
        // Modes outside these cases are passed over without an error, so a camera with additional
        // modes still works with the ones known here.
        switch (mode) {
        case 0:
        case 1792:
            // For movies one driver mode serves two triggers, so time-lapse and no delay give the
            // same number in GetZorvikTrigger and are told apart only by the trigger value.
            if (Movie) {
                offer(ftTimeLapse, mode);
                offer(ftNoDelay, mode);
            } else {
                offer(ftTimedExposure, mode);
            }
            break;
        case 1:
        case 2304:
            // For images this mode is dropped, as the image choices have no entry for a trigger on
            // each frame.
            if (Movie) offer(ftEachFrame, mode);
            break;
        case 2: offer(ftEachFrameExposure, mode); break;
        case 3:
        case 2048: offer(ftFirstFrame, mode); break;
        default: break;
        }
    }
    struct TChoice {
        TFrameTrigger Trigger;
        // A pointer to the resource, so the text is loaded when the choice is added and not when
        // the static table is built.
        const TResourceString* Name;
    };
    // The table order decides both the order shown and the default, whatever order the driver
    // uses. A camera listing modes 2 and 3 gets ftFirstFrame as its image default, since that row
    // comes before ftEachFrameExposure.
    static const TChoice imageChoices[] = {
        {ftTimedExposure, &STimedExposure}, {ftFirstFrame, &STriggerImage}, {ftEachFrameExposure, &STriggerImageExposure}};
    static const TChoice movieChoices[] = {{ftTimeLapse, &STimeLapse},
                                           {ftNoDelay, &SNoDelay},
                                           {ftFirstFrame, &STriggerFirstFrame},
                                           {ftEachFrame, &STriggerEachFrame},
                                           {ftEachFrameExposure, &STriggerFramesExposure}};
    auto add = [&](const TChoice& c) {
        if (!fSupportedTriggers.Contains(c.Trigger)) return;
        fEnumNames.push_back(LoadResString(*c.Name));
        fEnumValues.push_back(c.Trigger);
    };
    if (Movie)
        for (const TChoice& c : movieChoices) add(c);
    else
        for (const TChoice& c : imageChoices) add(c);
    // no usable exposure mode: no trigger parameter
    if (fEnumValues.empty()) throw EAbort();
    fDefaultValue = fEnumValues.front();
}

TZorvikParamImageTrigger::TZorvikParamImageTrigger(TZorvikParamsInterface* AParams)
    : TZorvikParamTrigger(AParams, Identity, LoadResString(SImageTriggerName)) {}

void TZorvikParamImageTrigger::Initialise(TParamInitOption InitOption) {
    ReadTriggers(false);
    FillProfilesBy([&](std::int32_t) { return fDefaultValue; }, [](std::int32_t) { return psUser; },
                   [](std::int32_t i) { return i != 3; });
}

TZorvikParamMovieTrigger::TZorvikParamMovieTrigger(TZorvikParamsInterface* AParams)
    : TZorvikParamTrigger(AParams, Identity, LoadResString(SMovieTriggerName)) {}

void TZorvikParamMovieTrigger::Initialise(TParamInitOption InitOption) {
    ReadTriggers(true);
    FillProfilesBy([&](std::int32_t) { return fDefaultValue; }, [](std::int32_t) { return psUser; },
                   [](std::int32_t i) { return i != 1 && i != 2; });
}

// ===========================================================================
// Binning

TZorvikParamBinning::TZorvikParamBinning(TZorvikParamsInterface* AParams)
    : TZorvikParamEnum(AParams, Identity, LoadResString(SBinningName), 0) {}

// Splits the packed enum value: serial binning in the low 16 bits, parallel in the high 16. For
// example 0x00020004 gives serial 4 and parallel 2.
TSize TZorvikParamBinning::GetBinning(std::int32_t iProfile) const {
    const std::uint32_t v = GetValue(iProfile);
    return {static_cast<std::int32_t>(v & 0xFFFF), static_cast<std::int32_t>(v >> 16)};
}

// Decides whether binning beyond 1 x 1 may be offered. Cameras not known to be colour pass at
// once; a colour camera passes from firmware 0x0E1E on, which the version text shows as 14.30.
bool TZorvikParamBinning::ColorTestPasses() const {
    auto* capable = FindKind<TZorvikParamBoolean>(fParams, TZorvikParamColorCapable::Identity);
    if (!capable || !capable->GetValue(0)) return true;
    auto* firmware = FindKind<TZorvikParamInteger>(fParams, TZorvikParamCameraFirmwareVersion::Identity);
    // a colour camera whose firmware is unknown has no binning at all
    if (!firmware) throw EAbort();
    return firmware->GetValue(0) >= 0x0E1E;
}

void TZorvikParamBinning::Initialise(TParamInitOption InitOption) {
    fAccess = paSelectable;
    fEnumNames.clear();
    fEnumValues.clear();
    // Evaluated once and before the driver is asked, because it can throw EAbort and its result is
    // needed again for the fallback list.
    const bool colorTest = ColorTestPasses();
    auto add = [&](std::uint32_t serial, std::uint32_t parallel) {
        fEnumNames.push_back(serial == 1 && parallel == 1 ? LoadResString(SNoBinning)
                                                          : Format(LoadResString(SBinningText), {serial, parallel}));
        // Must mirror GetBinning. Serial 2 and parallel 2 give 2 << 16 | 2, that is 131074.
        fEnumValues.push_back(parallel << 16 | serial);
    };
    const TZorvikNativeParams offered = fParams ? fParams->NativeParams() : TZorvikNativeParams();
    // The driver's own list is used only if it offers both binning parameters, the colour test
    // passes and the diagnostic switch is off. In the other cases the fallback list below applies.
    if (offered.Contains(TZorvikNativeParam::BinsParallel) && offered.Contains(TZorvikNativeParam::BinsSerial) &&
        colorTest && !ZorvikDiagnostics().DisableBinningEnumeration) {
        const std::int16_t h = CameraHandle();
        std::uint64_t countBuffer = 0;
        if (qv_get_param(h, PARAM_BINNING_SER, TZorvikParamAttribute::Count, &countBuffer)) {
            const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(countBuffer), MaxZorvikEnumCount);
            for (std::uint32_t k = 0; k < count; ++k) {
                std::uint32_t serial = 0, parallel = 0;
                // The serial and parallel entries at the same index form one pair, and only the
                // serial list is counted. If either read fails, the whole pair is skipped.
                if (!qv_get_enum_param(h, PARAM_BINNING_SER, k, &serial, nullptr, 0) ||
                    !qv_get_enum_param(h, PARAM_BINNING_PAR, k, &parallel, nullptr, 0)) {
                    qv_error_code();
                    continue;
                }
                // Each factor has 16 bits in the packed value, so a larger one would spill into
                // its neighbour or be lost; zero is no usable factor.
                if (serial == 0 || parallel == 0 || serial > 0xFFFF || parallel > 0xFFFF) continue;
                add(serial, parallel);
            }
        } else {
            qv_error_code();
        }
    }
    // Also reached when the driver list was read but held no usable pair. A colour camera that
    // failed the test gets 1 x 1 alone, the others 1 x 1 to 4 x 4, so the choices are never empty
    // and front() below is valid.
    if (fEnumValues.empty()) {
        add(1, 1);
        if (colorTest) {
            add(2, 2);
            add(3, 3);
            add(4, 4);
        }
    }
    fDefaultValue = fEnumValues.front();
    FillProfilesBy([&](std::int32_t) { return fDefaultValue; }, [](std::int32_t i) { return i <= 1 ? psUser : psLink; },
                   AllVisible());
}

// ===========================================================================
// Sensor and pixel texts

TZorvikParamSizeText::TZorvikParamSizeText(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                                           const TGUID& ASerialID, const TGUID& AParallelID, const std::string& AUnits)
    : TZorvikParamString(AParams, AID, AName, 0), fSerialID(ASerialID), fParallelID(AParallelID), fUnits(AUnits) {}

// Joins two integer parameters into one read-only text, for example "1392 x 1040", serial first.
// It uses their default values at the time of the call, so both have to be initialised earlier,
// and the text does not follow later changes.
void TZorvikParamSizeText::Initialise(TParamInitOption InitOption) {
    auto* serial = FindKind<TZorvikParamInteger>(fParams, fSerialID);
    auto* parallel = FindKind<TZorvikParamInteger>(fParams, fParallelID);
    if (!serial || !parallel) throw EAbort();
    fAccess = paReadOnly;
    fDefaultValue = Format(LoadResString(SSizeText), {serial->DefaultValue(), parallel->DefaultValue()});
    if (!fUnits.empty()) SetSimpleUnits(fUnits);
    FillProfilesBy([&](std::int32_t) { return fDefaultValue; }, [](std::int32_t) { return psDefault; }, AllVisible());
}

TZorvikParamCCDSizes::TZorvikParamCCDSizes(TZorvikParamsInterface* AParams)
    : TZorvikParamSizeText(AParams, Identity, LoadResString(SSensorSizeName), SerialSizeID, ParallelSizeID, "") {}

TZorvikParamPixelCenters::TZorvikParamPixelCenters(TZorvikParamsInterface* AParams)
    : TZorvikParamSizeText(AParams, Identity, LoadResString(SPixelCentersName), SyntheticSerialPixelDistanceID,
                           SyntheticParallelPixelDistanceID, "nm") {}

TZorvikParamPixelSizes::TZorvikParamPixelSizes(TZorvikParamsInterface* AParams)
    : TZorvikParamSizeText(AParams, Identity, LoadResString(SPixelSizeName), SyntheticSerialPixelSizeID,
                           SyntheticParallelPixelSizeID, "nm") {}

// ===========================================================================
// Exposure time

namespace {

// The driver's resolution code of a unit: 1 microseconds, 0 milliseconds, 2 seconds.
TZorvikExposureResolution ResolutionOf(TZorvikTimeUnit unit) {
    // Units other than microseconds and seconds fall back to milliseconds, so the result is a code
    // the driver knows.
    switch (unit) {
    case tuMicroSec: return TZorvikExposureResolution::OneMicroSec;
    case tuSec: return TZorvikExposureResolution::OneSec;
    default: return TZorvikExposureResolution::OneMilliSec;
    }
}

// The longest exposure the driver's 32-bit count holds in a unit, in nanoseconds.
std::int64_t CountLimit(TZorvikTimeUnit unit) { return MaxCount32 * ZorvikTimeUnitNanoseconds(unit); }

// The limit of a unit from the driver's maximum count, an unsigned 64-bit value
// (all bits set: no limit): at most what the unit's 32-bit count holds.
std::int64_t UnitLimit(std::uint64_t maximum, TZorvikTimeUnit unit) {
    // The count is capped before the multiplication, so the "no limit" value cannot overflow. A
    // maximum of 1000 in milliseconds gives 1000000000 ns, one second.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(maximum, MaxCount32)) * ZorvikTimeUnitNanoseconds(unit);
}

}  // namespace

TZorvikParamExposureTime::TZorvikParamExposureTime(TZorvikParamsInterface* AParams)
    : TZorvikParamTime(AParams, Identity, LoadResString(SExposureTimeName), 0) {}

// Works in three steps that build on each other: find the units, find the longest exposure in
// each, then take the overall range from them.
void TZorvikParamExposureTime::Initialise(TParamInitOption InitOption) {
    fAccess = paReadWrite;
    const std::int16_t h = CameraHandle();
    const TZorvikNativeParams offered = fParams ? fParams->NativeParams() : TZorvikNativeParams();

    // the units the driver takes
    fSupportedUnits = {};
    std::uint64_t countBuffer = 0;
    if (offered.Contains(TZorvikNativeParam::ExposureResolution) &&
        qv_get_param(h, PARAM_EXP_RES, TZorvikParamAttribute::Count, &countBuffer)) {
        const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(countBuffer), MaxZorvikEnumCount);
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t value = 0;
            if (!qv_get_enum_param(h, PARAM_EXP_RES, k, &value, nullptr, 0)) {
                qv_error_code();
                continue;
            }
            if (value == 0) fSupportedUnits.Include(tuMilliSec);
            if (value == 1) fSupportedUnits.Include(tuMicroSec);
            if (value == 2) fSupportedUnits.Include(tuSec);
        }
    } else if (offered.Contains(TZorvikNativeParam::ExposureResolution)) {
        qv_error_code();
    }
    // A driver without a selectable resolution, or one whose list could not be read, is treated as
    // counting in milliseconds. This keeps the set non-empty for the searches below.
    if (fSupportedUnits.Empty()) fSupportedUnits = {tuMilliSec};
    // Runs from fine to coarse, so the resolution becomes the finest supported unit.
    for (TZorvikTimeUnit u : {tuNanoSec, tuMicroSec, tuMilliSec, tuSec})
        if (fSupportedUnits.Contains(u)) {
            fResolution = u;
            break;
        }

    // the longest exposure in each unit
    fExposureLimits.fill(0);
    // Starting values, kept where the driver reports nothing better. Microseconds begin at 65535
    // counts, or 65.535 ms, far below what a 32-bit count could hold.
    fExposureLimits[tuMicroSec] = std::int64_t(1000) * 65535;
    fExposureLimits[tuMilliSec] = CountLimit(tuMilliSec);
    fExposureLimits[tuSec] = CountLimit(tuSec);
    if (offered.Contains(TZorvikNativeParam::InternalExposureTime)) {
        // With no resolution to select, the driver's maximum is read once and taken as
        // milliseconds.
        if (!offered.Contains(TZorvikNativeParam::ExposureResolution)) {
            std::uint64_t maximum = 0;
            if (qv_get_param(h, PARAM_EXPOSURE_TIME, TZorvikParamAttribute::Max, &maximum))
                fExposureLimits[tuMilliSec] = UnitLimit(maximum, tuMilliSec);
            else
                qv_error_code();
        } else {
            for (TZorvikTimeUnit u : {tuMicroSec, tuMilliSec, tuSec}) {
                if (!fSupportedUnits.Contains(u)) continue;
                const std::uint32_t code = static_cast<std::uint32_t>(ResolutionOf(u));
                std::uint64_t maximum = 0;
                // The resolution has to be set before the maximum is read, as the count is
                // interpreted in the unit u just selected. On failure the unit keeps its starting
                // limit.
                if (!qv_set_param(h, PARAM_EXP_RES, &code) ||
                    !qv_get_param(h, PARAM_EXPOSURE_TIME, TZorvikParamAttribute::Max, &maximum)) {
                    qv_error_code();
                    continue;
                }
                // A microsecond maximum that fills or exceeds the 32-bit count is not taken as a
                // real limit, so the cautious 65.535 ms stays in force.
                if (u == tuMicroSec && !(maximum < std::uint64_t(MaxCount32))) continue;
                fExposureLimits[u] = UnitLimit(maximum, u);
            }
        }
    }
    std::int64_t maximum = CountLimit(tuMilliSec);
    // Runs from coarse to fine, because the coarsest supported unit reaches the longest time. With
    // microseconds and milliseconds supported, the maximum is the millisecond limit.
    for (TZorvikTimeUnit u : {tuSec, tuMilliSec, tuMicroSec})
        if (fSupportedUnits.Contains(u)) {
            maximum = fExposureLimits[u];
            break;
        }

    fMinValue = 0;
    fMaxValue = maximum;
    fDefaultValue = 100000000;
    FillProfilesBy([&](std::int32_t) { return fDefaultValue; }, [](std::int32_t i) { return i <= 1 ? psUser : psLink; },
                   AllVisible());
    // Each profile has its own maximum, all equal at first. AddProfile and DeleteProfile keep this
    // list in step with the profiles.
    fMaxValues.assign(static_cast<std::size_t>(ValueCount()), maximum);
    ResetEnteredUnits();
}

std::int64_t TZorvikParamExposureTime::GetMaxValue(std::int32_t iProfile) const {
    CheckProfile(iProfile);
    return fMaxValues[Index(iProfile)];
}

void TZorvikParamExposureTime::AddProfile(std::int32_t CloneProfile) {
    TZorvikParamTime::AddProfile(CloneProfile);
    // The new profile inherits the maximum of the one it was cloned from, not the general
    // fMaxValue.
    fMaxValues.push_back(fMaxValues[Index(CloneProfile)]);
}

void TZorvikParamExposureTime::DeleteProfile(std::int32_t iProfile) {
    TZorvikParamTime::DeleteProfile(iProfile);
    fMaxValues.erase(fMaxValues.begin() + iProfile);
}

// Picks the finest supported unit whose limit still covers the time, then divides, dropping any
// remainder. With microseconds limited to 65535000 ns, 50 ms is sent as 50000 microseconds, while
// the 100 ms default moves on to 100 milliseconds if that unit is supported.
void TZorvikParamExposureTime::GetZorvikTime(std::int64_t ATime, std::uint32_t& ZorvikTime,
                                             TZorvikExposureResolution& ZorvikTimeUnit) const {
    auto count = [](std::int64_t time, std::int64_t unit) {
        const std::int64_t c = time / unit;
        // A negative time becomes 0 and an oversized one the largest count, so the narrowing cast
        // never wraps around.
        return c < 0 ? 0u : c > MaxCount32 ? std::uint32_t(MaxCount32) : static_cast<std::uint32_t>(c);
    };
    for (TZorvikTimeUnit u : {tuMicroSec, tuMilliSec, tuSec})
        if (fSupportedUnits.Contains(u) && ATime <= fExposureLimits[u]) {
            ZorvikTimeUnit = ResolutionOf(u);
            ZorvikTime = count(ATime, ZorvikTimeUnitNanoseconds(u));
            return;
        }
    // beyond every limit: milliseconds, held at the largest count
    ZorvikTimeUnit = TZorvikExposureResolution::OneMilliSec;
    ZorvikTime = count(ATime, 1000000);
}

void TZorvikParamExposureTime::GetZorvikTime(std::int32_t iProfile, std::uint32_t& ZorvikTime,
                                             TZorvikExposureResolution& ZorvikTimeUnit) const {
    GetZorvikTime(GetValue(iProfile), ZorvikTime, ZorvikTimeUnit);
}

// Restores the stored limits first and then the profile values, accepting a value only if it has
// exactly 8 bytes and lies in range. Whatever fails these tests is ignored and the current value
// stays.
void TZorvikParamExposureTime::ReadOptions(const std::string& Root) {
    if (!IsSettableAccess()) return;
    TRegistryHelper registry;
    if (!registry.OpenRootKey(Root, GetIDAsString(), true)) return;
    const std::string key = "\\" + registry.CurrentPath();
    const std::pair<const char*, TZorvikTimeUnit> overrides[] = {{"Maximum Override Microseconds", tuMicroSec},
                                                                 {"Maximum Override Milliseconds", tuMilliSec},
                                                                 {"Maximum Override Seconds", tuSec}};
    // an override beyond what its unit's 32-bit count holds is refused, like
    // any bad stored value: a longer exposure would reach the driver cut short
    for (const auto& [name, unit] : overrides) {
        std::int64_t v = 0;
        // Overrides are nanoseconds and move the point where GetZorvikTime changes unit. With
        // microseconds supported and their limit raised to 200000000, a 100 ms exposure goes out
        // as 100000 microseconds instead of 100 milliseconds.
        if (registry.GetBinaryData(name, &v, 8) == 8 && v > 0 && v <= CountLimit(unit)) fExposureLimits[unit] = v;
    }
    // Profile 0 is left out, so its value is never taken from the registry here.
    for (std::int32_t i = 1; i < ValueCount(); ++i) {
        if (!RestoresOption(i) || !registry.OpenKey(key + "\\Profiles\\" + std::to_string(i), true)) continue;
        std::int64_t v = 0;
        if (registry.GetBinaryData("Value", &v, 8) == 8 && v >= GetMinValue(i) && v <= GetMaxValue(i))
            StoreOption(i, v);
    }
    // Called after the loop, when the stored values of all restored profiles are in place, so that
    // profiles depending on another one do not follow a value that is about to change.
    FollowSourcesOfOptions();
}
