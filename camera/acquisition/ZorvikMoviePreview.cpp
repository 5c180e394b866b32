#include "camera/acquisition/ZorvikMoviePreview.h"

#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/OptionKeys.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/driver/ZorvikRegistry.h"

namespace {

constexpr const char* ValSaturationEnabled = "Saturation Enabled";
constexpr const char* ValSaturationThreshold = "Saturation Threshold";
constexpr const char* ValSaturationColor = "Saturation Color";
constexpr const char* ValTintEnabled = "Tint Enabled";
constexpr const char* ValTintColor = "Tint Color";

constexpr const char* KeyHistogram = "Histogram";
constexpr const char* KeyStatistics = "Statistics";
constexpr const char* KeyLineProfile = "Line Profile";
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
    if (!reg.OpenKey(system->GetRegistryKey(prkFormsMoviePreview), false)) return;
    fSaturationEnabled = reg.GetBool(ValSaturationEnabled, fSaturationEnabled);
    fSaturationThreshold = ReadOptionWord(reg, ValSaturationThreshold, fSaturationThreshold);
    fSaturationColor = reg.GetInteger(ValSaturationColor, fSaturationColor);
    fTintEnabled = reg.GetBool(ValTintEnabled, fTintEnabled);
    fTintColor = reg.GetInteger(ValTintColor, fTintColor);

    const std::string lastLayout = system->GetRegistryKey(prkFormsMoviePreviewLastLayout);
    if (reg.OpenKey(lastLayout + "\\" + KeyHistogram, false))
        SetHistogramOptions(ReadOptionSet(reg, HISTOGRAM_NAMES, fHistogramOptions));
    if (reg.OpenKey(lastLayout + "\\" + KeyStatistics, false))
        SetStatisticsOptions(ReadOptionSet(reg, STATISTICS_NAMES, fStatisticsOptions));
    if (reg.OpenKey(lastLayout + "\\" + KeyLineProfile, false))
        SetLineProfileOptions(ReadOptionSet(reg, LINE_PROFILE_NAMES, fLineProfileOptions));
}

void TZorvikMoviePreview::WriteOptions() {
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    if (!system) return;
    TRegistryHelper reg;
    if (reg.OpenKey(system->GetRegistryKey(prkFormsMoviePreview), true)) {
        reg.PutBool(ValSaturationEnabled, fSaturationEnabled);
        reg.PutInteger(ValSaturationThreshold, fSaturationThreshold);
        reg.PutInteger(ValSaturationColor, fSaturationColor);
        reg.PutBool(ValTintEnabled, fTintEnabled);
        reg.PutInteger(ValTintColor, fTintColor);
    }
    const std::string lastLayout = system->GetRegistryKey(prkFormsMoviePreviewLastLayout);
    if (reg.OpenKey(lastLayout + "\\" + KeyHistogram, true)) WriteOptionSet(reg, HISTOGRAM_NAMES, fHistogramOptions);
    if (reg.OpenKey(lastLayout + "\\" + KeyStatistics, true))
        WriteOptionSet(reg, STATISTICS_NAMES, fStatisticsOptions);
    if (reg.OpenKey(lastLayout + "\\" + KeyLineProfile, true))
        WriteOptionSet(reg, LINE_PROFILE_NAMES, fLineProfileOptions);
}
