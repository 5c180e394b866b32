// The camera system's settings: the key paths it hands out, its own values
// below the camera root and the stored diagnostic switches.

#include <array>
#include <cstdint>

#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "core/RegistryHelper.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Format.h"

namespace {

// Builds the key paths below the camera root and moves the system's settings between its members
// and the store. ReadOptions and WriteOptions walk the same groups, opening one subkey per group
// and passing over a group whose key won't open. Diagnostics differ: their switches live in the
// object returned by ZorvikDiagnostics, pass through one shared table in both directions, and are
// read or written only while Enabled is true. Reading them also shows a form, whose result decides
// whether the next launch does so again.
constexpr std::array<const char*, ZorvikRegistryKeyCount> KeyNames = {
    "",
    "Acquisition",
    "Auto Exposure",
    "Auto Naming",
    "Cameras",
    "Cameras\\Camera",
    "Cameras\\Camera\\Parameters",
    "Cameras\\Camera\\Post Processing",
    "Cameras\\Camera\\Live View",
    "Diagnostics",
    "Forms\\Live View",
    "Forms\\Live View\\Last Layout",
    "Forms\\Live View\\Saved Layouts",
    "Forms\\Movie Preview",
    "Forms\\Movie Preview\\Last Layout",
    "Forms\\Zorvik Explorer",
    "Live Links",
    "Movies",
    "Startup",
    "System",
};

// The stored diagnostic switches with their value names, in stored order.
struct TStoredSwitch {
    const char* Name;
    // Pointer to a bool member, so one loop can read or write whichever switch a row names.
    bool TZorvikDiagnosticSwitches::*Field;
};
// Both the read and the write loop run over this table, so a value name can't differ between them.
// A new switch needs a row and a larger count: too small a count won't compile, while too large a
// one leaves rows with a null name and a null member pointer, which the loops would use.
constexpr std::array<TStoredSwitch, 14> StoredSwitches = {{
    {"DisableAutoLoadZorvik", &TZorvikDiagnosticSwitches::DisableAutoLoadZorvik},
    {"DisableAutoOpenCamera", &TZorvikDiagnosticSwitches::DisableAutoOpenCamera},
    {"DisableAutoStartLiveView", &TZorvikDiagnosticSwitches::DisableAutoStartLiveView},
    {"ReportCameraStartupFailures", &TZorvikDiagnosticSwitches::ReportCameraStartupFailures},
    {"EnableActualGainParam", &TZorvikDiagnosticSwitches::EnableActualGainParam},
    {"IgnoreColorCapability", &TZorvikDiagnosticSwitches::IgnoreColorCapability},
    {"EnableNoColorCalibration", &TZorvikDiagnosticSwitches::EnableNoColorCalibration},
    {"EnableManualZorvikLoad", &TZorvikDiagnosticSwitches::EnableManualZorvikLoad},
    {"ScanDriverForErrors", &TZorvikDiagnosticSwitches::ScanDriverForErrors},
    {"EnableCallTracing", &TZorvikDiagnosticSwitches::EnableCallTracing},
    {"DisplayParamType", &TZorvikDiagnosticSwitches::DisplayParamType},
    {"DisplayParamID", &TZorvikDiagnosticSwitches::DisplayParamID},
    {"DisplayParamNativeID", &TZorvikDiagnosticSwitches::DisplayParamNativeID},
    {"DisplayPostProcessingID", &TZorvikDiagnosticSwitches::DisplayPostProcessingID},
}};

const std::string CameraRoot = Format("%s\\%s", {ZorvikSettingsRoot, ZorvikDevicesKey});

// Opens the settings root, the camera root and Key below it, creating them.
bool OpenSystemKey(TRegistryHelper& Registry, const char* Key) {
    // The && chain stops at the first key that fails to open, so Key is never tried without its
    // parents. Callers treat false as "leave this group alone".
    return Registry.OpenKey(ZorvikSettingsRoot, true) && Registry.OpenKey(ZorvikDevicesKey, true) &&
           Registry.OpenKey(Key, true);
}

// An enumeration stored as a DWORD (Default when missing): taken when its low
// byte is a member, else Current stays.
template <class TEnum>
TEnum ReadLowByteOrdinal(const TRegistryHelper& Registry, const char* Name, TEnum Default, TEnum Current, int Count) {
    // Only the low byte is tested: with a Count of 3, a stored 0x0102 gives 2 and is taken, while
    // -1 gives 255 and leaves Current. Count must be the last ordinal plus one, which is how the
    // callers form it.
    const auto low = static_cast<std::uint8_t>(Registry.GetInteger(Name, static_cast<std::int32_t>(Default)) & 0xFF);
    return low < Count ? static_cast<TEnum>(low) : Current;
}

// A gamma member: the stored Boolean decides, the current state is the default.
void ReadGammaMember(const TRegistryHelper& Registry, const char* Name, TGammaOption Member, TGammaOptions& Options) {
    // Because the default is the member's present state, a missing value leaves the set unchanged.
    if (Registry.GetBool(Name, Options.Contains(Member)))
        Options.Include(Member);
    else
        Options.Exclude(Member);
}

}  // namespace

// The ordinal of Key indexes KeyNames, so the table must keep the order of the enumeration:
// ordinal 5 yields the path ending in "Cameras\Camera".
std::string TZorvikSystem::GetRegistryKey(TZorvikRegistryKey Key) const {
    const int i = static_cast<int>(Key);
    // Tested before the table is indexed; a value outside the enumeration falls back to the camera
    // root instead of reading past the array.
    if (Key == prkZorvik || i < 0 || i >= ZorvikRegistryKeyCount) return CameraRoot;
    return Format("%s\\%s\\%s", {ZorvikSettingsRoot, ZorvikDevicesKey, KeyNames[i]});
}

void TZorvikSystem::ReadOptions() {
    TZorvikDiagnosticSwitches& diagnostics = ZorvikDiagnostics();
    {
        // The block ends this helper's lifetime before the one for the remaining groups is made.
        // The diagnostic form is therefore shown before any other setting is read.
        TRegistryHelper registry;
        if (OpenSystemKey(registry, "Diagnostics")) {
            // The present value is the default, so a store without this entry keeps the state the
            // program already set.
            diagnostics.Enabled = registry.GetBool("Enabled", diagnostics.Enabled);
            if (diagnostics.Enabled) ReadDiagnosticOptions(registry);
        }
    }
    TRegistryHelper registry;
    // Just the low 16 bits are kept: a stored 0x00010309 becomes 0x0309.
    if (OpenSystemKey(registry, "System"))
        fMinimumVersion = static_cast<std::uint16_t>(registry.GetInteger("MinimumZorvikVersion", 0x0309) & 0xFFFF);
    // From here most defaults are literals, so once the key opens, a missing value resets its
    // member to the default rather than keeping what it held.
    if (OpenSystemKey(registry, "Startup")) {
        fAutoLoadDriver = registry.GetBool("AutoLoadDriver", true);
        fAutoOpenCamera = registry.GetBool("AutoOpenCamera", true);
        fAutoStartLiveView = registry.GetBool("AutoStartLiveView", true);
    }
    if (OpenSystemKey(registry, "Live Links")) {
        fLiveLinkAction = ReadLowByteOrdinal(registry, "Action", llaTwoWayEdit, fLiveLinkAction, llaTwoWayEdit + 1);
        fLiveLinkNotifyAutoUnlink = registry.GetBool("NotifyAutoUnlink", true);
    }
    if (OpenSystemKey(registry, "Auto Exposure")) {
        fAutoExposeTarget = registry.GetInteger("TargetIntensity", 80);
        fAutoExposeLowLightThreshold = registry.GetInteger("LowLightThreshold", 200);
    }
    if (OpenSystemKey(registry, "Acquisition")) {
        ReadGammaMember(registry, "ApplyMono", goMonochrome, fGammaOptions);
        ReadGammaMember(registry, "ApplyColor", goColor, fGammaOptions);
        fGammaMono = registry.GetInteger("Mono", 0);
        fGammaColor = registry.GetInteger("Color", 8);
    }
    if (OpenSystemKey(registry, "Movies")) {
        fTimeLapseIntegrity =
            ReadLowByteOrdinal(registry, "TimeLapseIntegrity", tiSkipFrames, fTimeLapseIntegrity, tiStopMovie + 1);
        fTimeLapseNotifyCollision = registry.GetBool("TimeLapseNotifyCollision", true);
    }
    if (OpenSystemKey(registry, "Auto Naming")) {
        fAutoNameSettings.Prefix = registry.GetString("Prefix", "Image");
        fAutoNameSettings.Simple = registry.GetBool("Simple", true);
    }
}

// Loads the switches first, so the form is shown with the stored values in place, then derives
// Enabled from DisableNextLaunch. With that set, Enabled becomes false and is stored, and the next
// ReadOptions stops at its Enabled test without showing the form.
void TZorvikSystem::ReadDiagnosticOptions(TRegistryHelper& Registry) {
    TZorvikDiagnosticSwitches& diagnostics = ZorvikDiagnostics();
    for (const TStoredSwitch& s : StoredSwitches) diagnostics.*s.Field = Registry.GetBool(s.Name, diagnostics.*s.Field);
    ShowZorvikForm(fForms->DiagnosticOptions(), true);
    diagnostics.Enabled = !diagnostics.DisableNextLaunch;
    Registry.PutBool("Enabled", diagnostics.Enabled);
}

void TZorvikSystem::WriteDiagnosticOptions(TRegistryHelper& Registry) {
    const TZorvikDiagnosticSwitches& diagnostics = ZorvikDiagnostics();
    for (const TStoredSwitch& s : StoredSwitches) Registry.PutBool(s.Name, diagnostics.*s.Field);
}

void TZorvikSystem::WriteOptions() {
    // Lives until the method returns and so spans every write below. Declared before registry, it
    // is destroyed after it.
    TSettingsBatch batch;
    TRegistryHelper registry;
    if (OpenSystemKey(registry, "Diagnostics")) {
        registry.PutBool("Enabled", ZorvikDiagnostics().Enabled);
        // With diagnostics off only the flag is written; the switches stored earlier stay as they
        // were.
        if (ZorvikDiagnostics().Enabled) WriteDiagnosticOptions(registry);
    }
    if (OpenSystemKey(registry, "System")) registry.PutInteger("MinimumZorvikVersion", fMinimumVersion);
    if (OpenSystemKey(registry, "Startup")) {
        registry.PutBool("AutoLoadDriver", fAutoLoadDriver);
        registry.PutBool("AutoOpenCamera", fAutoOpenCamera);
        registry.PutBool("AutoStartLiveView", fAutoStartLiveView);
    }
    if (OpenSystemKey(registry, "Live Links")) {
        // Written as a full integer but read back through its low byte, so the value survives the
        // round trip only while the ordinals stay below 256. The same holds for
        // TimeLapseIntegrity.
        registry.PutInteger("Action", static_cast<std::int32_t>(fLiveLinkAction));
        registry.PutBool("NotifyAutoUnlink", fLiveLinkNotifyAutoUnlink);
    }
    if (OpenSystemKey(registry, "Auto Exposure")) {
        registry.PutInteger("TargetIntensity", fAutoExposeTarget);
        registry.PutInteger("LowLightThreshold", fAutoExposeLowLightThreshold);
    }
    if (OpenSystemKey(registry, "Acquisition")) {
        registry.PutBool("ApplyMono", fGammaOptions.Contains(goMonochrome));
        registry.PutBool("ApplyColor", fGammaOptions.Contains(goColor));
        registry.PutInteger("Mono", fGammaMono);
        registry.PutInteger("Color", fGammaColor);
    }
    if (OpenSystemKey(registry, "Movies")) {
        registry.PutInteger("TimeLapseIntegrity", static_cast<std::int32_t>(fTimeLapseIntegrity));
        registry.PutBool("TimeLapseNotifyCollision", fTimeLapseNotifyCollision);
    }
    if (OpenSystemKey(registry, "Auto Naming")) {
        registry.PutString("Prefix", fAutoNameSettings.Prefix);
        registry.PutBool("Simple", fAutoNameSettings.Simple);
    }
}
