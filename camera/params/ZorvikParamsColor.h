#pragma once
// The colour parameters of a camera with a colour mosaic: "Color Layout" (the
// sensor's filter pattern), "Color Capable", "Color Output" (colour, mono or
// raw frames) and "Color Calibration" (the white balance used when colour is
// decoded, one of a few built-in calibrations or the manual one). All are the
// program's own parameters (native identifier 0).

#include <memory>
#include <vector>

#include "camera/params/ZorvikParamsNative.h"

// One named white-balance calibration.
class TZorvikColorCalibration : public TZorvikColorCalibrationInterface {
public:
    // Red and blue relative to green, divisor 1024.
    TZorvikColorCalibration(const std::string& AName, TColorBalanceSource ASource, double rScale, double gScale,
                            double bScale);
    TZorvikColorCalibration(const std::string& AName, TColorBalanceSource ASource, std::uint16_t rScale,
                            std::uint16_t gScale, std::uint16_t bScale, std::uint16_t Divisor);

    std::string Name() const override { return fName; }
    void SetName(const std::string& AValue) override { fName = AValue; }
    TColorBalanceSource BalanceSource() const override { return fBalanceSource; }
    TColorBalance Balance() const override { return fBalance; }
    void SetBalance(const TColorBalance& AValue) override { fBalance = AValue; }

private:
    std::string fName;
    TColorBalanceSource fBalanceSource;
    TColorBalance fBalance;
};

// "Color Layout": the driver's colour modes as TColorLayout values; read-only.
class TZorvikParamColorLayout : public TZorvikParamEnum {
public:
    static constexpr TGUID Identity = GuidConstant("{2DA948DB-457E-4B85-B2FA-91661053C66B}");
    explicit TZorvikParamColorLayout(TZorvikParamsInterface* AParams);
    void Initialise(TParamInitOption InitOption) override;
};

// "Color Capable": true when the layout is a 2 x 2 mosaic.
class TZorvikParamColorCapable : public TZorvikParamBoolean {
public:
    static constexpr TGUID Identity = GuidConstant("{64AF3AA0-25E5-42E4-B519-38234B2E7FC8}");
    explicit TZorvikParamColorCapable(TZorvikParamsInterface* AParams);
    void Initialise(TParamInitOption InitOption) override;
};

// "Color Output": how frames are delivered (TColorOutput values).
class TZorvikParamColorOutput : public TZorvikParamEnum {
public:
    static constexpr TGUID Identity = GuidConstant("{2C6DEB50-0CC4-44D4-99B9-482DD3BA8190}");
    explicit TZorvikParamColorOutput(TZorvikParamsInterface* AParams);
    TColorOutputs SupportedColorOutputs() const { return fSupportedColorOutputs; }
    TColorOutput GetColorOutput(std::int32_t iProfile) const { return TColorOutput(GetValue(iProfile)); }
    void Initialise(TParamInitOption InitOption) override;

private:
    TColorOutputs fSupportedColorOutputs;
};

// "Color Calibration": a calibration per profile. Every value set is stored
// and signalled, equal or not; nothing goes to the driver.
class TZorvikParamColorCalibration : public TZorvikParamOf<TZorvikColorCalibrationInterface*> {
public:
    static constexpr TGUID Identity = GuidConstant("{BECA24B2-462D-41DA-A6D1-ED531F8C7A96}");
    explicit TZorvikParamColorCalibration(TZorvikParamsInterface* AParams);

    // the selectable calibrations, owned by the parameter
    const TZorvikOwningList<TZorvikColorCalibrationInterface>& Calibrations() const { return fCalibrations; }
    TZorvikColorCalibrationInterface* DefaultValue() const { return fDefaultValue; }
    TZorvikColorCalibrationInterface* ManualValue() const { return fManualValue; }
    TZorvikColorCalibrationInterface* GetValue(std::int32_t iProfile) const { return ProfileValue(iProfile); }
    void SetValue(std::int32_t iProfile, TZorvikColorCalibrationInterface* AValue) { SetProfileValue(iProfile, AValue); }
    virtual void SetToManual(std::int32_t iProfile) { SetValue(iProfile, fManualValue); }
    // Changes the manual balance, seen by every profile that holds it. No
    // change signal; while the camera is busy the write is marked pending, so
    // that a running live view takes the new balance.
    virtual void ModifyManual(double rScale, double gScale, double bScale);
    virtual void ModifyManual(std::uint16_t rScale, std::uint16_t gScale, std::uint16_t bScale,
                              std::uint16_t Divisor);

    std::string GetAsString(std::int32_t iProfile) const override;
    std::string DefaultAsString() const override;
    void Initialise(TParamInitOption InitOption) override;

protected:
    bool CompareBeforeSet() const override { return false; }

private:
    void ManualChanged();

    TZorvikOwningList<TZorvikColorCalibrationInterface> fCalibrations;
    TZorvikColorCalibrationInterface* fManualValue = nullptr;
};
