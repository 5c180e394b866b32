/*
 * Keeps the display settings of a camera's live view, tells subscribers when one changes and
 * passes frames on to them. Most setters go through Change with the field, the new value and the
 * event to send. Starting and stopping are left to the camera's control interface, which is looked
 * up anew for each call. ReadOptions loads the settings and the sorted list of layout names from
 * the registry; WriteOptions stores the settings, but not that list. Both need the camera's system
 * object for the key paths, and without it the settings stay as they are.
 */
#include "camera/acquisition/ZorvikLiveView.h"

#include <algorithm>

#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/OptionKeys.h"
#include "camera/driver/ZorvikRegistry.h"
#include "core/AnsiStringUtils.h"
#include "core/ServerInterfaces.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Ansi.h"

namespace {

constexpr const char* DefaultLayoutName = "Default";

// Value names of "Forms\Live View".
constexpr const char* ValActiveLayout = "Active Layout";
// Stored settings are found by these strings: after a change to one, ReadOptions no longer finds
// the old value and keeps the setting the object already has.
constexpr const char* ValFieldOfView = "Field of View";
constexpr const char* ValIntensityScaling = "Intensity Scaling";
constexpr const char* ValIntensityScalingOption = "Intensity Scaling Option";
constexpr const char* ValSaturationEnabled = "Saturation Enabled";
constexpr const char* ValSaturationThreshold = "Saturation Threshold";
constexpr const char* ValSaturationColor = "Saturation Color";
constexpr const char* ValTintEnabled = "Tint Enabled";
constexpr const char* ValTintColor = "Tint Color";
constexpr const char* ValReticleEnabled = "Reticle Enabled";
constexpr const char* ValReticleColor = "Reticle Color";

// Sub-keys of "Forms\Live View\Last Layout" and their values, in member order.
constexpr const char* KeyHistogram = "Histogram";
constexpr const char* KeyStatistics = "Statistics";
constexpr const char* KeyStatisticsHistory = "Statistics History";
constexpr const char* KeyLineProfile = "Line Profile";
// ReadOptions and WriteOptions expand the same list, so a set is read back under the names it was
// written with.
#define HISTOGRAM_NAMES {"X Logarithmic", "Y Logarithmic", "Lock Lower Limit At Zero"}
#define STATISTICS_NAMES \
    {"Minimum", "Maximum", "Mean", "Standard Deviation", "Percent01", "Percent99", "Per-Channel Statistics"}
#define STATISTICS_HISTORY_NAMES                                                                          \
    {"Logarithmic", "Full Range", "Intensity", "Red", "Green", "Blue", "Minimum", "Maximum", "Mean", \
     "Percent01", "Percent99"}
#define LINE_PROFILE_NAMES {"Logarithmic", "Full Range"}

std::string Trimmed(std::string_view s) { return AnsiTrimEx(s); }

}  // namespace

// Zero and anything above full scale both mean full scale. With a full scale of 4095, a stored 0
// or 5000 gives 4095, while 3000 stays 3000.
std::uint16_t EffectiveSaturationThreshold(std::uint16_t Stored, std::uint16_t FullScale) {
    return Stored == 0 || Stored > FullScale ? FullScale : Stored;
}

// The server may not exist yet; the flag records whether the handler was really added, so that the
// destructor removes only what was subscribed here.
TZorvikLiveView::TZorvikLiveView(TZorvikCameraInterface* ACamera) : fCamera(ACamera) {
    if (TheApplicationServer) {
        TheApplicationServer->OnPercentiles()->Add(this, &TZorvikLiveView::PercentilesChanged);
        fPercentilesSubscribed = true;
    }
}

TZorvikLiveView::~TZorvikLiveView() {
    // The server is tested again because it can be gone by now even though the subscription was
    // made.
    if (fPercentilesSubscribed && TheApplicationServer)
        TheApplicationServer->OnPercentiles()->Remove(this, &TZorvikLiveView::PercentilesChanged);
}

// The new percentiles are not used here; the handler only raises the flag and writes nothing
// itself.
void TZorvikLiveView::PercentilesChanged(TObject*, double, double) { fWritePending = true; }

// Null when there is no camera or when the camera does not implement the control interface, so
// every caller tests the result.
TZorvikLiveViewControl* TZorvikLiveView::Control() const { return dynamic_cast<TZorvikLiveViewControl*>(fCamera); }

void TZorvikLiveView::SetEnabled(bool AValue) {
    if (AValue == fEnabled) return;
    // Set before the control is called, because a start takes place only while the live view is
    // enabled.
    fEnabled = AValue;
    const bool live = fCamera && fCamera->IsLive();
    TZorvikLiveViewControl* control = Control();
    if (!AValue) {
        // A camera that is already in the wanted state gets no call, and no enabled change is
        // signalled; only the flag has moved.
        if (!live) return;
        if (control) control->StopLiveView();
        SignalEnabledChange();
    } else {
        if (live) return;
        if (control) control->StartLiveView();  // a failure leaves Enabled true and sends nothing
        SignalEnabledChange();
    }
}

void TZorvikLiveView::Start() {
    if (TZorvikLiveViewControl* control = Control()) control->StartLiveView();
}

void TZorvikLiveView::Stop() {
    if (TZorvikLiveViewControl* control = Control()) control->StopLiveView();
}

bool TZorvikLiveView::UseDisplayLimits() const { return fCamera && fCamera->IsOpen() && fEnabled; }

void TZorvikLiveView::SetActiveLayout(const std::string& AValue) {
    // Trimmed before the comparison, which ignores case: with "Default" active, " default "
    // changes nothing, not even the spelling. The name is not looked up in fLayouts.
    const std::string name = Trimmed(AValue);
    if (SameTextAscii(name, fActiveLayout)) return;
    fActiveLayout = name;
    fOnLayoutChange.Send(fCamera);
}

void TZorvikLiveView::SetInstruments(TLiveViewInstruments AValue) { Change(fInstruments, AValue, fOnInstrumentChange); }
void TZorvikLiveView::SetStatusBarOptions(TLiveViewStatusBarOptions AValue) {
    Change(fStatusBarOptions, AValue, fOnStatusBarOptionChange);
}
void TZorvikLiveView::SetHistogramOptions(TLiveViewHistogramOptions AValue) {
    // Compared before Change stores the new set, since the old one is needed to see whether the
    // logarithmic X option flipped.
    const bool logChanged = AValue.Contains(hoXLogarithmic) != fHistogramOptions.Contains(hoXLogarithmic);
    Change(fHistogramOptions, AValue, fOnHistogramOptionChange, logChanged);
}
void TZorvikLiveView::SetStatisticsOptions(TLiveViewStatisticsOptions AValue) {
    Change(fStatisticsOptions, AValue, fOnStatisticsOptionChange);
}
void TZorvikLiveView::SetLineProfileOptions(TLiveViewLineProfileOptions AValue) {
    Change(fLineProfileOptions, AValue, fOnLineProfileOptionChange);
}
void TZorvikLiveView::SetStatisticsHistoryOptions(TLiveViewStatisticsHistoryOptions AValue) {
    Change(fStatisticsHistoryOptions, AValue, fOnStatisticsHistoryOptionChange);
}
void TZorvikLiveView::SetFrameRateHistoryOptions(TLiveViewFrameRateHistoryOptions AValue) {
    Change(fFrameRateHistoryOptions, AValue, fOnFrameRateHistoryOptionChange);
}
void TZorvikLiveView::SetFieldOfView(TLiveViewFieldOfView AValue) { Change(fFieldOfView, AValue, fOnFieldOfViewChange); }
void TZorvikLiveView::SetIntensityScaling(TLiveViewIntensityScaling AValue) {
    Change(fIntensityScaling, AValue, fOnIntensityScalingChange);
}
void TZorvikLiveView::SetAutoScalingOption(TLiveViewAutoScalingOption AValue) {
    Change(fAutoScalingOption, AValue, fOnAutoScalingOptionChange);
}
void TZorvikLiveView::SetSaturationEnabled(bool AValue) {
    Change(fSaturationEnabled, AValue, fOnSaturationEnabledChange, true);
}
// The limit is applied at each read and the stored value is left alone, so a threshold above one
// readout's full scale counts again when the full scale is higher.
std::uint16_t TZorvikLiveView::SaturationThreshold() const {
    return EffectiveSaturationThreshold(fSaturationThreshold, ReadoutFullScale(fCamera ? fCamera->Params() : nullptr, 1));
}
void TZorvikLiveView::SetSaturationThreshold(std::uint16_t AValue) {
    Change(fSaturationThreshold, AValue, fOnSaturationThresholdChange, fSaturationEnabled);
}
void TZorvikLiveView::SetSaturationColor(TColor AValue) {
    Change(fSaturationColor, AValue, fOnSaturationColorChange, fSaturationEnabled);
}
void TZorvikLiveView::SetTintEnabled(bool AValue) { Change(fTintEnabled, AValue, fOnTintEnabledChange, true); }
void TZorvikLiveView::SetTintColor(TColor AValue) { Change(fTintColor, AValue, fOnTintColorChange, true); }
void TZorvikLiveView::SetReticleEnabled(bool AValue) { Change(fReticleEnabled, AValue, fOnReticleEnabledChange); }
void TZorvikLiveView::SetReticleColor(TColor AValue) { Change(fReticleColor, AValue, fOnReticleColorChange); }
void TZorvikLiveView::SetToolSelection(TLiveViewToolSelection AValue) {
    Change(fToolSelection, AValue, fOnToolSelectionChange);
}

// Handled goes to the subscribers by reference, so what they set in it reaches the caller.
void TZorvikLiveView::SignalFrame(const TLiveViewPayload& Payload, bool& Handled) {
    fOnFrame.Send(fCamera, Payload, Handled);
}

// Tells whether the next frame's histograms must be counted. A frame subscriber is matched to a
// demand subscriber by object, not by method. If A and B read frames and only B answers demands,
// the result is true without asking anyone; if both answer, the demand event decides, starting
// from false.
bool TZorvikLiveView::HistogramsWanted() {
    const TZorvikLiveViewPayloadEvents* readers = fOnFrame.Existing();
    const TZorvikLiveViewDemandEvents* answering = fOnFrameDemand.Existing();
    if (!readers) return false;
    // a reader whose object does not answer reads every frame's histograms
    for (NativeInt i = 0; i < readers->Count(); ++i) {
        bool answers = false;
        // Without a demand list this loop does not run, so the first reader already makes the
        // result true.
        for (NativeInt j = 0; answering && j < answering->Count() && !answers; ++j)
            answers = answering->Items(j).Object() == readers->Items(i).Object();
        if (!answers) return true;
    }
    bool wanted = false;
    fOnFrameDemand.Send(fCamera, wanted);
    return wanted;
}

// ---- Layouts ------------------------------------------------------------------

std::int32_t TZorvikLiveView::IndexOfLayout(const std::string& Name) const {
    // Ignores case but does not trim, so a name with outer blanks is not found.
    for (std::size_t i = 0; i < fLayouts.size(); ++i)
        if (SameTextAscii(fLayouts[i], Name)) return static_cast<std::int32_t>(i);
    return -1;
}

// Keeps the list sorted and free of names that differ only in case. The binary search relies on
// that order, so names must enter through here: "Beta" added to "Alpha", "Gamma" lands at index 1.
void TZorvikLiveView::AddLayout(const std::string& Name) {
    if (IndexOfLayout(Name) >= 0) return;
    auto at = std::lower_bound(fLayouts.begin(), fLayouts.end(), Name, [](const std::string& a, const std::string& b) {
        return CompareTextAscii(a, b) < 0;
    });
    fLayouts.insert(at, Name);
}

// Enters the name in the list and returns its index, or -1 when it is refused. The settings
// themselves are not written here.
std::int32_t TZorvikLiveView::SaveLayout(const std::string& ALayoutName, bool SaveAsDefault) {
    std::string name = ALayoutName;
    // A backslash separates registry key levels, so it would turn one layout into nested keys.
    // Replacing comes before trimming: "\Cells\Red\" ends as "Cells Red".
    std::replace(name.begin(), name.end(), '\\', ' ');
    name = Trimmed(name);
    // the name becomes a settings key: one longer than a key name can be is refused
    if (name.empty() || name.size() > MaxKeyNameLength) return -1;
    // The given name must pass the checks above even when the default name replaces it. Without
    // the flag the default name is refused in any case, so an ordinary save cannot land on that
    // layout.
    if (SaveAsDefault)
        name = DefaultLayoutName;
    else if (SameTextAscii(name, DefaultLayoutName))
        return -1;
    AddLayout(name);
    // A name already listed gives the index of the existing entry. An index holds only until the
    // list changes, as insertions and deletions shift the entries behind them.
    return IndexOfLayout(name);
}

void TZorvikLiveView::DeleteLayout(const std::string& ALayoutName) {
    const std::int32_t i = IndexOfLayout(ALayoutName);
    if (i < 0) return;
    fLayouts.erase(fLayouts.begin() + i);
    // The active name must not point to a deleted layout. It is cleared directly, so no layout
    // change is sent.
    if (SameTextAscii(ALayoutName, fActiveLayout)) fActiveLayout.clear();
}

// ---- Settings -----------------------------------------------------------------

void TZorvikLiveView::ReadOptions() {
    // Rebuilt from the stored keys, so names without a key drop out.
    fLayouts.clear();
    const bool colorCapable = IsColorCapable(fCamera ? fCamera->Params() : nullptr);
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    if (system) {
        TRegistryHelper reg;
        if (reg.OpenKey(system->GetRegistryKey(prkFormsLiveViewSavedLayouts), false))
            for (const std::string& name : reg.GetKeyNames()) AddLayout(name);
    }
    // Present even with no system or no saved layouts. If a key already supplied the name in
    // another case, that spelling stays.
    AddLayout(DefaultLayoutName);
    if (!system) return;

    TRegistryHelper reg;
    if (!reg.OpenKey(system->GetRegistryKey(prkFormsLiveView), false)) {
        // With no stored settings the zero lock follows the camera: on for a colour-capable one,
        // off otherwise. The other options keep their values, and the last layout is not read.
        if (colorCapable)
            fHistogramOptions.Include(hoXLockAtZero);
        else
            fHistogramOptions.Exclude(hoXLockAtZero);
        return;
    }
    // Each read passes the present value as the fallback, so a missing entry changes nothing.
    // These fields are assigned directly and send no change events, unlike the option sets below,
    // which go through their setters.
    fActiveLayout = Trimmed(reg.GetString(ValActiveLayout, fActiveLayout));
    fFieldOfView = ReadOptionEnum(reg, ValFieldOfView, fFieldOfView, fovManual + 1);
    fIntensityScaling = ReadOptionEnum(reg, ValIntensityScaling, fIntensityScaling, isManual + 1);
    fAutoScalingOption = ReadOptionEnum(reg, ValIntensityScalingOption, fAutoScalingOption, asoStream + 1);
    fSaturationEnabled = reg.GetBool(ValSaturationEnabled, fSaturationEnabled);
    fSaturationThreshold = ReadOptionWord(reg, ValSaturationThreshold, fSaturationThreshold);
    fSaturationColor = reg.GetInteger(ValSaturationColor, fSaturationColor);
    fTintEnabled = reg.GetBool(ValTintEnabled, fTintEnabled);
    fTintColor = reg.GetInteger(ValTintColor, fTintColor);
    fReticleEnabled = reg.GetBool(ValReticleEnabled, fReticleEnabled);
    fReticleColor = reg.GetInteger(ValReticleColor, fReticleColor);

    const std::string lastLayout = system->GetRegistryKey(prkFormsLiveViewLastLayout);
    TRegistryHelper sub;
    if (sub.OpenKey(lastLayout + "\\" + KeyHistogram, false))
        SetHistogramOptions(ReadOptionSet(sub, HISTOGRAM_NAMES, fHistogramOptions));
    if (sub.OpenKey(lastLayout + "\\" + KeyStatistics, false))
        SetStatisticsOptions(ReadOptionSet(sub, STATISTICS_NAMES, fStatisticsOptions));
    if (sub.OpenKey(lastLayout + "\\" + KeyStatisticsHistory, false)) {
        auto set = ReadOptionSet(sub, STATISTICS_HISTORY_NAMES, fStatisticsHistoryOptions);
        // A camera without colour has no channel histories to show: a stored Intensity, Red and
        // Mean becomes Intensity and Mean.
        if (!colorCapable) set -= TLiveViewStatisticsHistoryOptions{shoRed, shoGreen, shoBlue};
        SetStatisticsHistoryOptions(set);
    }
    if (sub.OpenKey(lastLayout + "\\" + KeyLineProfile, false))
        SetLineProfileOptions(ReadOptionSet(sub, LINE_PROFILE_NAMES, fLineProfileOptions));
}

// Instruments, status bar, frame rate history and tool selection are not stored here.
void TZorvikLiveView::WriteOptions() {
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    if (!system) return;
    TRegistryHelper reg;
    if (reg.OpenKey(system->GetRegistryKey(prkFormsLiveView), true)) {
        reg.PutString(ValActiveLayout, fActiveLayout);
        reg.PutInteger(ValFieldOfView, fFieldOfView);
        reg.PutInteger(ValIntensityScaling, fIntensityScaling);
        reg.PutInteger(ValIntensityScalingOption, fAutoScalingOption);
        reg.PutBool(ValSaturationEnabled, fSaturationEnabled);
        // The raw threshold is written, not the limited one from SaturationThreshold, so a 0 stays
        // 0 and keeps following the full scale.
        reg.PutInteger(ValSaturationThreshold, fSaturationThreshold);
        reg.PutInteger(ValSaturationColor, fSaturationColor);
        reg.PutBool(ValTintEnabled, fTintEnabled);
        reg.PutInteger(ValTintColor, fTintColor);
        reg.PutBool(ValReticleEnabled, fReticleEnabled);
        reg.PutInteger(ValReticleColor, fReticleColor);
    }
    const std::string lastLayout = system->GetRegistryKey(prkFormsLiveViewLastLayout);
    // Each group opens its own key by the full path from lastLayout, so one that cannot be opened
    // leaves the others to be written.
    if (reg.OpenKey(lastLayout + "\\" + KeyHistogram, true)) WriteOptionSet(reg, HISTOGRAM_NAMES, fHistogramOptions);
    if (reg.OpenKey(lastLayout + "\\" + KeyStatistics, true))
        WriteOptionSet(reg, STATISTICS_NAMES, fStatisticsOptions);
    if (reg.OpenKey(lastLayout + "\\" + KeyStatisticsHistory, true))
        WriteOptionSet(reg, STATISTICS_HISTORY_NAMES, fStatisticsHistoryOptions);
    if (reg.OpenKey(lastLayout + "\\" + KeyLineProfile, true))
        WriteOptionSet(reg, LINE_PROFILE_NAMES, fLineProfileOptions);
}

#undef HISTOGRAM_NAMES
#undef STATISTICS_NAMES
#undef STATISTICS_HISTORY_NAMES
#undef LINE_PROFILE_NAMES
