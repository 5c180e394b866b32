/*
 * Loads and saves part of a camera's movie-preview options in the settings store, and works out
 * the saturation level in force. Both directions go through the system interface of the camera, so
 * without a camera or system they do nothing. The overlay values lie directly in the preview's
 * key, and the three option sets in subkeys of the last layout. Reading fills the overlay fields
 * silently but passes the option sets through their setters, which notify on a change.
 */
#include "camera/acquisition/ZorvikMoviePreview.h"

#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/OptionKeys.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/driver/ZorvikRegistry.h"

namespace {

// Reading and writing share these names: after a rename, values stored under the old name are no
// longer found.
constexpr const char* MovieValSaturationEnabled = "Saturation Enabled";
constexpr const char* MovieValSaturationThreshold = "Saturation Threshold";
constexpr const char* MovieValSaturationColor = "Saturation Color";
constexpr const char* MovieValTintEnabled = "Tint Enabled";
constexpr const char* MovieValTintColor = "Tint Color";

constexpr const char* MovieKeyHistogram = "Histogram";
constexpr const char* MovieKeyStatistics = "Statistics";
constexpr const char* MovieKeyLineProfile = "Line Profile";
// Each list serves both the read and the write of its set, so the two cannot drift apart.
#define HISTOGRAM_NAMES {"X Logarithmic", "Y Logarithmic", "Lock Lower Limit At Zero"}
#define STATISTICS_NAMES {"Minimum", "Maximum", "Mean", "Standard Deviation", "Percent01", "Percent99"}
#define LINE_PROFILE_NAMES {"Logarithmic", "Full Range"}

}  // namespace

std::uint16_t TZorvikMoviePreview::SaturationThreshold() const {
    return EffectiveSaturationThreshold(fSaturationThreshold, ReadoutFullScale(fCamera ? fCamera->Params() : nullptr, 1));
}

void TZorvikMoviePreview::ReadOptions() {
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    if (!system) return;
    TRegistryHelper reg;
    // Without this key the layout subkeys are not looked at either, and every option keeps its
    // current value.
    if (!reg.OpenKey(system->GetRegistryKey(prkFormsMoviePreview), false)) return;
    fSaturationEnabled = reg.GetBool(MovieValSaturationEnabled, fSaturationEnabled);
    fSaturationThreshold = ReadOptionWord(reg, MovieValSaturationThreshold, fSaturationThreshold);
    fSaturationColor = reg.GetInteger(MovieValSaturationColor, fSaturationColor);
    fTintEnabled = reg.GetBool(MovieValTintEnabled, fTintEnabled);
    fTintColor = reg.GetInteger(MovieValTintColor, fTintColor);

    const std::string lastLayout = system->GetRegistryKey(prkFormsMoviePreviewLastLayout);
    // Each set has its own subkey: one that does not open leaves that set as it is, and the others
    // are still read.
    if (reg.OpenKey(lastLayout + "\\" + MovieKeyHistogram, false))
        SetHistogramOptions(ReadOptionSet(reg, HISTOGRAM_NAMES, fHistogramOptions));
    if (reg.OpenKey(lastLayout + "\\" + MovieKeyStatistics, false))
        SetStatisticsOptions(ReadOptionSet(reg, STATISTICS_NAMES, fStatisticsOptions));
    if (reg.OpenKey(lastLayout + "\\" + MovieKeyLineProfile, false))
        SetLineProfileOptions(ReadOptionSet(reg, LINE_PROFILE_NAMES, fLineProfileOptions));
}

void TZorvikMoviePreview::WriteOptions() {
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    if (!system) return;
    TRegistryHelper reg;
    // Unlike in ReadOptions, a failure here skips just the five overlay values; the option sets
    // are still tried.
    if (reg.OpenKey(system->GetRegistryKey(prkFormsMoviePreview), true)) {
        reg.PutBool(MovieValSaturationEnabled, fSaturationEnabled);
        // The stored level goes out, not SaturationThreshold(), whose result depends on the
        // camera's current parameters and would replace the chosen setting.
        reg.PutInteger(MovieValSaturationThreshold, fSaturationThreshold);
        reg.PutInteger(MovieValSaturationColor, fSaturationColor);
        reg.PutBool(MovieValTintEnabled, fTintEnabled);
        reg.PutInteger(MovieValTintColor, fTintColor);
    }
    const std::string lastLayout = system->GetRegistryKey(prkFormsMoviePreviewLastLayout);
    if (reg.OpenKey(lastLayout + "\\" + MovieKeyHistogram, true))
        WriteOptionSet(reg, HISTOGRAM_NAMES, fHistogramOptions);
    if (reg.OpenKey(lastLayout + "\\" + MovieKeyStatistics, true))
        WriteOptionSet(reg, STATISTICS_NAMES, fStatisticsOptions);
    if (reg.OpenKey(lastLayout + "\\" + MovieKeyLineProfile, true))
        WriteOptionSet(reg, LINE_PROFILE_NAMES, fLineProfileOptions);
}

#undef HISTOGRAM_NAMES
#undef STATISTICS_NAMES
#undef LINE_PROFILE_NAMES
