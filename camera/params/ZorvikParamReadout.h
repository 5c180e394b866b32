#pragma once
// "Readout": one readout setting of the camera per profile, an entry of the
// camera's readout tree (a gain of a speed of a port), which the parameter
// builds when it initialises and owns. Writing it to the camera sets the port,
// the speed index, the gain index and the converter offset in that order. The
// choice is not stored with the settings.

#include <memory>

#include "camera/driver/ZorvikTables.h"
#include "camera/params/ZorvikParam.h"

class TZorvikParamReadout : public TZorvikParamOf<TZorvikADCInterface*> {
public:
    static constexpr TGUID Identity = GuidConstant("{EC1871FC-CFE7-494E-AB9A-FDD15080A426}");

    explicit TZorvikParamReadout(TZorvikParamsInterface* AParams);

    TZorvikPortTableInterface* PortTable() const { return fPortTable.get(); }
    TZorvikADCInterface* GetValue(std::int32_t iProfile) const { return ProfileValue(iProfile); }
    void SetValue(std::int32_t iProfile, TZorvikADCInterface* AValue) { SetProfileValue(iProfile, AValue); }
    TZorvikADCInterface* DefaultValue() const { return fDefaultValue; }

    // "speed, gain", or "port, speed, gain" when the camera has two ports or more
    std::string GetAsString(std::int32_t iProfile) const override { return EntryText(ProfileValue(iProfile)); }
    std::string DefaultAsString() const override { return EntryText(fDefaultValue); }
    // appends the profile's readout entry of the camera-state record
    void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) override;
    void WriteToCamera() override;
    // After a write that failed, or a tree walk that could not give the camera
    // its selection back, the camera's setting is unknown: the next Apply makes
    // the applied profile's entry profile 0's and writes it whole, even when
    // profile 0 already holds it. Otherwise the rules of every kind.
    void Apply(std::int32_t iProfile) override;
    // Builds the readout tree; a camera without a current port, speed or gain
    // has no readout (silent abort).
    void Initialise(TParamInitOption InitOption) override;

private:
    std::string EntryText(const TZorvikADCInterface* AEntry) const;

    std::unique_ptr<TZorvikPortTable> fPortTable;
    bool fSettingUnknown = false;
};
