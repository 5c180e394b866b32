/*
 * Keeps one gain entry of the camera's readout tree per profile and sends profile 0's entry to the
 * camera as four driver values. Initialise rebuilds the tree through the port table and starts
 * from the camera's current selection, so the stored pointers are good only until the next
 * rebuild. WriteToCamera and Apply share fSettingUnknown: while it is set, Apply writes even an
 * unchanged entry, and only a write in which all four values succeed clears it.
 */
#include "camera/params/ZorvikParamReadout.h"

#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikMetadata.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SReadoutName, "Readout");
RESOURCE_STRING(SReadoutSpeedGain, "%s, %s");
RESOURCE_STRING(SReadoutPortSpeedGain, "%s, %s, %s");

}  // namespace

TZorvikParamReadout::TZorvikParamReadout(TZorvikParamsInterface* AParams)
    : TZorvikParamOf(AParams, Identity, LoadResString(SReadoutName), 0),
      fPortTable(std::make_unique<TZorvikPortTable>(AParams ? AParams->Camera() : nullptr)) {
    fType = ptReadout;
}

std::string TZorvikParamReadout::EntryText(const TZorvikADCInterface* AEntry) const {
    if (!AEntry) return {};
    TZorvikSpeedInterface* speed = AEntry->Speed();
    // With fewer than two ports the port name distinguishes nothing, so it is left out; two ports
    // give three parts.
    if (fPortTable->List().size() < 2)
        return Format(LoadResString(SReadoutSpeedGain), {speed->Name(), AEntry->GainName()});
    return Format(LoadResString(SReadoutPortSpeedGain), {speed->Port()->Name(), speed->Name(), AEntry->GainName()});
}

void TZorvikParamReadout::Initialise(TParamInitOption InitOption) {
    fAccess = paReadWrite;
    // the entries of an earlier tree go with it
    fValues.clear();
    fSources.clear();
    fVisibles.clear();
    fDefaultValue = fCameraValue = nullptr;
    fSettingUnknown = false;
    fPortTable->Initialise();
    TZorvikPortInterface* port = fPortTable->Port();
    // A missing port or speed carries null down the chain, so the single test of entry below
    // covers all three levels.
    TZorvikSpeedInterface* speed = port ? port->Speed() : nullptr;
    TZorvikADCInterface* entry = speed ? speed->ADC() : nullptr;
    if (!entry) throw EAbort();
    fDefaultValue = entry;
    FillProfiles(entry, psUser);
    // the camera may have been left on another selection while the tree was
    // built: the next Apply writes the applied profile's setting whole
    fWritePending = fSettingUnknown = fPortTable->RestoreFailed();
}

void TZorvikParamReadout::Apply(std::int32_t iProfile) {
    if (!fSettingUnknown || !IsSettableAccess()) return TZorvikParamOf::Apply(iProfile);
    TZorvikADCInterface* entry = ProfileValue(iProfile);
    // Storing is needed only when the entry differs from profile 0's; the write below follows in
    // either case, because the camera may hold something else.
    if (entry && entry != fValues[0]) StoreProfile0(entry);
    WriteToCamera();
}

void TZorvikParamReadout::WriteToCamera() {
    TZorvikParam::WriteToCamera();
    if (fValues.empty() || !fValues[0]) return;
    const TZorvikADCInterface* entry = fValues[0];
    const TZorvikSpeedInterface* speed = entry->Speed();
    const std::uint32_t port = speed->Port()->Value();
    const std::int16_t speedIndex = static_cast<std::int16_t>(speed->SpeedIndex());
    const std::int16_t gainIndex = static_cast<std::int16_t>(entry->GainIndex());
    const std::int16_t offset = static_cast<std::int16_t>(entry->Offset());
    try {
        DriverSet(PARAM_READOUT_PORT, &port);
        DriverSet(PARAM_SPDTAB_INDEX, &speedIndex);
        DriverSet(PARAM_GAIN_INDEX, &gainIndex);
        DriverSet(PARAM_ADC_OFFSET, &offset);
        // Reached only after the fourth value went through, so fCameraValue never names a setting
        // that was sent in part; the handler below relies on that to go back.
        fCameraValue = fValues[0];
        fSettingUnknown = false;
    } catch (...) {
        // part of the setting may have reached the camera: profile 0 goes back
        // to the setting the camera had, and the next Apply writes its profile
        // whole
        if (fValues[0] != fCameraValue && fCameraValue) StoreProfile0(fCameraValue);
        fWritePending = fSettingUnknown = true;
        throw;
    }
}

void TZorvikParamReadout::AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) {
    AMetadataList.push_back(std::make_unique<TZorvikMetadataParamReadout>(this, iProfile, GetValue(iProfile)));
}
