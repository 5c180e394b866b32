/*
 * Builds the colour parameters from two kinds of source: the layout comes from the driver's colour
 * modes, while the output and calibration choices come from fixed lists in the code. Colour
 * capability is derived from the layout, which it looks up through the parameter collection, so
 * the layout parameter has to be initialised and added first. Each Initialise sets access, choices
 * and default, then fills the profiles. Calibration profiles hold pointers to shared calibration
 * objects, so editing the manual one reaches them without setting a new value.
 */
#include "camera/params/ZorvikParamsColor.h"

#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SColorLayoutName, "Color Layout");
RESOURCE_STRING(SColorCapableName, "Color Capable");
RESOURCE_STRING(SColorOutputName, "Color Output");
RESOURCE_STRING(SColorCalibrationName, "Color Calibration");
RESOURCE_STRING(SColorOutputColor, "Color");
RESOURCE_STRING(SColorOutputMono, "Mono");
RESOURCE_STRING(SColorOutputRaw, "Raw");
RESOURCE_STRING(SCalibrationHalogen, "Halogen");
RESOURCE_STRING(SCalibrationLED, "LED");
RESOURCE_STRING(SCalibrationDaylight, "Daylight");
RESOURCE_STRING(SCalibrationManual, "Manual");
RESOURCE_STRING(SCalibrationNone, "No Calibration");

// The layout of a driver colour mode; false for a mode that is none.
bool LayoutOfMode(std::uint32_t mode, TColorLayout& layout) {
    // Modes 1 and 2 both give cloRGGB, so a layout can't be turned back into its driver mode. An
    // unknown mode leaves the output argument untouched, which lets a caller preset a fallback.
    switch (mode) {
    case 0: layout = cloNone; return true;
    case 1:
    case 2: layout = cloRGGB; return true;
    case 3: layout = cloGRBG; return true;
    case 4: layout = cloGBRG; return true;
    case 5: layout = cloBGGR; return true;
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

TZorvikColorCalibration::TZorvikColorCalibration(const std::string& AName, TColorBalanceSource ASource, double rScale,
                                                 double gScale, double bScale)
    : fName(AName), fBalanceSource(ASource), fBalance(TColorBalance::Create(rScale, gScale, bScale)) {}

// The scales are integers over a common divisor: 1499 with divisor 1024 is a factor of about 1.46.
TZorvikColorCalibration::TZorvikColorCalibration(const std::string& AName, TColorBalanceSource ASource,
                                                 std::uint16_t rScale, std::uint16_t gScale, std::uint16_t bScale,
                                                 std::uint16_t Divisor)
    : fName(AName), fBalanceSource(ASource), fBalance(TColorBalance::Create(rScale, gScale, bScale, Divisor)) {}

// ---------------------------------------------------------------------------

TZorvikParamColorLayout::TZorvikParamColorLayout(TZorvikParamsInterface* AParams)
    : TZorvikParamEnum(AParams, Identity, LoadResString(SColorLayoutName), 0) {}

// Replaces the driver's mode numbers with layout values, both in the list of choices and in the
// current value, so later readers compare with TColorLayout and not with modes.
void TZorvikParamColorLayout::Initialise(TParamInitOption InitOption) {
    fAccess = paReadOnly;
    ReadEnumChoices(PARAM_COLOR_MODE);
    std::vector<std::string> names;
    std::vector<std::uint32_t> values;
    for (std::size_t i = 0; i < fEnumValues.size(); ++i) {
        TColorLayout layout;
        // A mode without a layout is dropped together with its name, which keeps names and values
        // paired by index.
        if (!LayoutOfMode(fEnumValues[i], layout)) continue;
        names.push_back(fEnumNames[i]);
        values.push_back(layout);
    }
    fEnumNames = std::move(names);
    fEnumValues = std::move(values);
    // Starts at zero so that bytes a narrower driver value doesn't write stay zero before the cast
    // to 32 bits.
    std::uint64_t current = 0;
    DriverGet(PARAM_COLOR_MODE, TZorvikParamAttribute::Current, &current);
    // This preset stands when the current mode is unknown, because the result of LayoutOfMode is
    // not checked here.
    TColorLayout layout = cloNone;
    LayoutOfMode(static_cast<std::uint32_t>(current), layout);
    fDefaultValue = layout;
    FillProfilesBy([&](std::int32_t) { return std::uint32_t(layout); }, [](std::int32_t) { return psDefault; },
                   [](std::int32_t) { return true; });
}

// ---------------------------------------------------------------------------

TZorvikParamColorCapable::TZorvikParamColorCapable(TZorvikParamsInterface* AParams)
    : TZorvikParamBoolean(AParams, Identity, LoadResString(SColorCapableName), 0) {}

void TZorvikParamColorCapable::Initialise(TParamInitOption InitOption) {
    fAccess = paReadOnly;
    bool capable = false;
    // A null collection, a missing layout parameter or one of another type all end in a null
    // pointer, and the camera then counts as not colour capable.
    if (auto* layout = dynamic_cast<TZorvikParamEnum*>(fParams ? fParams->FindParam(TZorvikParamColorLayout::Identity)
                                                               : nullptr)) {
        // Profile 0 is enough, since the layout's Initialise gives the same value to every
        // profile.
        const std::uint32_t v = layout->GetValue(0);
        capable = v == cloRGGB || v == cloGRBG || v == cloGBRG || v == cloBGGR;
    }
    // True is held as 0xFFFF, so a comparison with 1 would miss it.
    fDefaultValue = capable ? 0xFFFF : 0;
    FillProfilesBy([&](std::int32_t) { return fDefaultValue; }, [](std::int32_t) { return psDefault; },
                   [](std::int32_t) { return true; });
}

// ---------------------------------------------------------------------------

TZorvikParamColorOutput::TZorvikParamColorOutput(TZorvikParamsInterface* AParams)
    : TZorvikParamEnum(AParams, Identity, LoadResString(SColorOutputName), 0) {}

void TZorvikParamColorOutput::Initialise(TParamInitOption InitOption) {
    fAccess = paSelectable;
    fEnumNames = {LoadResString(SColorOutputColor), LoadResString(SColorOutputMono), LoadResString(SColorOutputRaw)};
    fEnumValues = {coColor, coMono, coRaw};
    // Holds the same three values as fEnumValues; a change to one list needs the same change in
    // the other.
    fSupportedColorOutputs = {coColor, coMono, coRaw};
    fDefaultValue = coColor;
    // Profiles 0 and 1 start with their own user value, those from 2 up as linked.
    FillProfilesBy([](std::int32_t) { return std::uint32_t(coColor); },
                   [](std::int32_t i) { return i <= 1 ? psUser : psLink; }, [](std::int32_t) { return true; });
}

// ---------------------------------------------------------------------------

TZorvikParamColorCalibration::TZorvikParamColorCalibration(TZorvikParamsInterface* AParams)
    : TZorvikParamOf(AParams, Identity, LoadResString(SColorCalibrationName), 0) {
    fType = ptColorCal;
}

void TZorvikParamColorCalibration::Initialise(TParamInitOption InitOption) {
    fAccess = paReadWrite;
    // Initialise may run again. Clearing destroys the old calibrations, so pointers obtained
    // earlier become invalid, and the default, manual and profile pointers are all set anew below.
    fCalibrations.clear();
    // Returns a plain pointer to the heap object, which stays valid when the list grows; the list
    // keeps ownership.
    auto add = [&](std::unique_ptr<TZorvikColorCalibration> c) {
        fCalibrations.push_back(std::move(c));
        return fCalibrations.back().get();
    };
    // Halogen is the default. Its factors are 1499/1024, about 1.46, for red, 1 for green and
    // 2897/1024, about 2.83, for blue.
    fDefaultValue = add(std::make_unique<TZorvikColorCalibration>(LoadResString(SCalibrationHalogen),
                                                                  cbsInternalHalogen, std::uint16_t(1499),
                                                                  std::uint16_t(1024), std::uint16_t(2897),
                                                                  std::uint16_t(1024)));
    add(std::make_unique<TZorvikColorCalibration>(LoadResString(SCalibrationLED), cbsInternalLED, std::uint16_t(2800),
                                                  std::uint16_t(1024), std::uint16_t(1554), std::uint16_t(1024)));
    add(std::make_unique<TZorvikColorCalibration>(LoadResString(SCalibrationDaylight), cbsInternalDaylight,
                                                  std::uint16_t(1747), std::uint16_t(1024), std::uint16_t(2083),
                                                  std::uint16_t(1024)));
    // Starts with the daylight numbers but is an object of its own, so changing the manual balance
    // leaves Daylight as it was.
    fManualValue = add(std::make_unique<TZorvikColorCalibration>(LoadResString(SCalibrationManual), cbsManual,
                                                                 std::uint16_t(1747), std::uint16_t(1024),
                                                                 std::uint16_t(2083), std::uint16_t(1024)));
    // Added last, so the positions of the other calibrations don't depend on this diagnostic
    // switch.
    if (ZorvikDiagnostics().EnableNoColorCalibration)
        add(std::make_unique<TZorvikColorCalibration>(LoadResString(SCalibrationNone), cbsNone, 1.0, 1.0, 1.0));
    // Every profile gets the same Halogen pointer, not a copy.
    FillProfilesBy([&](std::int32_t) { return fDefaultValue; },
                   [](std::int32_t i) { return i <= 1 ? psUser : psLink; }, [](std::int32_t) { return true; });
}

std::string TZorvikParamColorCalibration::GetAsString(std::int32_t iProfile) const {
    TZorvikColorCalibrationInterface* c = ProfileValue(iProfile);
    return c ? c->Name() : std::string();
}

std::string TZorvikParamColorCalibration::DefaultAsString() const {
    return fDefaultValue ? fDefaultValue->Name() : std::string();
}

// Runs after the new balance is stored, so the pending flag never announces a value that isn't
// there yet. Without a camera, or with an idle one, the flag is left alone.
void TZorvikParamColorCalibration::ManualChanged() {
    if (fCamera && fCamera->IsBusy()) fWritePending = true;
}

// Changes the object in place, so profile pointers to it stay valid. Does nothing before
// Initialise has made the manual calibration.
void TZorvikParamColorCalibration::ModifyManual(double rScale, double gScale, double bScale) {
    if (!fManualValue) return;
    fManualValue->SetBalance(TColorBalance::Create(rScale, gScale, bScale));
    ManualChanged();
}

void TZorvikParamColorCalibration::ModifyManual(std::uint16_t rScale, std::uint16_t gScale, std::uint16_t bScale,
                                                std::uint16_t Divisor) {
    if (!fManualValue) return;
    fManualValue->SetBalance(TColorBalance::Create(rScale, gScale, bScale, Divisor));
    ManualChanged();
}
