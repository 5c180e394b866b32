#pragma once
// The parameter kinds that wrap one driver parameter: boolean, enumeration,
// integer, float and text, and the time and temperature kinds on top of the
// integer kind. Each reads its access, value, default and limits from the
// driver when it initialises, passes values to the driver in the driver's width
// (booleans 16-bit, enumerations 32-bit, integers in a 64-bit little-endian
// buffer, floats 64-bit, texts zero-terminated in the 8-bit code page) and
// stores "Value" of each profile in its own form.

#include <cstdint>
#include <string>
#include <vector>

#include "camera/params/ZorvikParam.h"

// Bounds on what the driver reports before the program makes a buffer or
// walks a list from it.
inline constexpr std::uint32_t MaxZorvikTextLength = 4096;    // bytes of a text with its zero byte
inline constexpr std::uint32_t MaxZorvikEnumCount = 4096;     // choices of an enumeration

// ---------------------------------------------------------------------------
// Boolean: a 16-bit truth value per profile. A value the program sets is
// stored as all bits set, one read from the driver as it was read.
class TZorvikParamBoolean : public TZorvikParamOf<std::uint16_t> {
public:
    TZorvikParamBoolean(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                        std::uint32_t ANativeID);

    bool GetValue(std::int32_t iProfile) const { return ProfileValue(iProfile) != 0; }
    void SetValue(std::int32_t iProfile, bool AValue) { SetProfileValue(iProfile, AValue ? 0xFFFF : 0); }
    bool DefaultValue() const { return fDefaultValue != 0; }
    void SetBooleanLabelKind(TBooleanLabelKind AValue) { fBooleanLabelKind = AValue; }
    std::string GetBooleanLabel(bool b) const;

    std::string GetAsString(std::int32_t iProfile) const override { return GetBooleanLabel(GetValue(iProfile)); }
    std::string DefaultAsString() const override { return GetBooleanLabel(DefaultValue()); }
    // appends the profile's entry of the camera-state record
    void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) override;
    void ReadOptions(const std::string& Root) override { ReadProfileOptions(Root); }
    void WriteOptions(const std::string& Root) override { WriteProfileOptions(Root); }
    void Initialise(TParamInitOption InitOption) override;

protected:
    bool Same(const std::uint16_t& a, const std::uint16_t& b) const override { return (a != 0) == (b != 0); }
    void DriverWrite(const std::uint16_t& AValue) override { DriverSet(&AValue); }
    std::uint16_t DriverRead(TZorvikParamAttribute Attribute) override;
    void WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;
    void ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;

    TBooleanLabelKind fBooleanLabelKind = blkNoYes;
};

// ---------------------------------------------------------------------------
// Enumeration: a 32-bit choice per profile, with the driver's choices (names
// and values in parallel, in the driver's order).
class TZorvikParamEnum : public TZorvikParamOf<std::uint32_t> {
public:
    TZorvikParamEnum(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                     std::uint32_t ANativeID);

    std::uint32_t GetValue(std::int32_t iProfile) const { return ProfileValue(iProfile); }
    // does not check that AValue is a choice
    void SetValue(std::int32_t iProfile, std::uint32_t AValue) { SetProfileValue(iProfile, AValue); }
    std::uint32_t DefaultValue() const { return fDefaultValue; }

    virtual const std::vector<std::string>& EnumNames() const { return fEnumNames; }
    virtual const std::vector<std::uint32_t>& EnumValues() const { return fEnumValues; }
    virtual bool Supports(std::uint32_t AValue) const { return FindEnum(AValue) >= 0; }
    // position of AValue among the choices, or -1
    virtual std::int32_t FindEnum(std::uint32_t AValue) const;
    // appends a choice; OnAttributeChange
    virtual void AddEnum(std::uint32_t AValue, const std::string& AName);
    // choice i takes a new value and name; profiles holding the old value take
    // the new one without change signals; OnAttributeChange
    virtual void ModifyEnum(std::int32_t i, std::uint32_t NewValue, const std::string& NewName);
    // the same for the choice holding OldValue; nothing when there is none
    virtual void ModifyEnumValue(std::uint32_t OldValue, std::uint32_t NewValue, const std::string& NewName);
    // removes choice i; profiles holding its value take profile 0's value
    // without change signals (all keep it when profile 0 holds it); OnAttributeChange
    virtual void DeleteEnum(std::int32_t i);
    // the same for the choice holding AValue; nothing when there is none
    virtual void DeleteEnumValue(std::uint32_t AValue);

    // the choice's name with units; a value that is no choice reads "<name> (<value>)"
    std::string GetAsString(std::int32_t iProfile) const override;
    // empty when the default is no choice
    std::string DefaultAsString() const override;
    // appends the profile's entry of the camera-state record
    void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) override;
    void ReadOptions(const std::string& Root) override { ReadProfileOptions(Root); }
    void WriteOptions(const std::string& Root) override { WriteProfileOptions(Root); }
    void Initialise(TParamInitOption InitOption) override;

protected:
    void DriverWrite(const std::uint32_t& AValue) override { DriverSet(&AValue); }
    std::uint32_t DriverRead(TZorvikParamAttribute Attribute) override;
    void WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;
    void ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;
    // Reads the choices of the driver parameter ID into the lists, as an
    // enumeration parameter does (names "<name> (<value>)" where the driver has none).
    void ReadEnumChoices(std::uint32_t ID);

    std::vector<std::string> fEnumNames;
    std::vector<std::uint32_t> fEnumValues;
};

// ---------------------------------------------------------------------------
// Integer: an Int64 per profile within limits. The driver's integer type is
// kept, so a value comes back with the bits of that type.
class TZorvikParamInteger : public TZorvikParamOf<std::int64_t> {
public:
    TZorvikParamInteger(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                        std::uint32_t ANativeID);

    std::int64_t GetValue(std::int32_t iProfile) const { return ProfileValue(iProfile); }
    // clamps to the profile's limits after the equality test
    void SetValue(std::int32_t iProfile, std::int64_t AValue) { SetProfileValue(iProfile, AValue); }
    std::int64_t DefaultValue() const { return fDefaultValue; }
    std::int64_t MinValue() const { return fMinValue; }
    std::int64_t MaxValue() const { return fMaxValue; }
    TZorvikIntType IntType() const { return fIntType; }

    // Read-only parameters only: stores the value, clamped to profile 0's
    // limits, in every profile that differs (with change signals), no driver call.
    virtual void SetReadOnlyValue(std::int64_t AValue);
    virtual std::int64_t GetMaxValue(std::int32_t iProfile) const { return fMaxValue; }
    virtual std::int64_t GetMinValue(std::int32_t iProfile) const { return fMinValue; }
    // the bits of the driver's type, sign- or zero-extended
    virtual std::int64_t ConvertNativeValue(std::int64_t ARaw) const;
    static TZorvikIntType IntTypeFromNativeType(std::uint16_t ANativeType);
    // the value in decimal with units
    virtual std::string ValueToText(std::int64_t AValue) const;

    std::string GetAsString(std::int32_t iProfile) const override { return ValueToText(ProfileValue(iProfile)); }
    std::string DefaultAsString() const override { return ValueToText(fDefaultValue); }
    std::string GetMinAsString(std::int32_t iProfile) const override { return ValueToText(fMinValue); }
    std::string GetMaxAsString(std::int32_t iProfile) const override { return ValueToText(fMaxValue); }
    // a whole decimal number within the profile's limits (no clamping)
    bool TryParseInput(std::int32_t iProfile, const std::string& AValue) override;
    // appends the profile's entry of the camera-state record
    void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) override;
    void ReadOptions(const std::string& Root) override { ReadProfileOptions(Root); }
    void WriteOptions(const std::string& Root) override { WriteProfileOptions(Root); }
    void Initialise(TParamInitOption InitOption) override;

protected:
    std::int64_t Constrain(std::int32_t iProfile, std::int64_t AValue) const override;
    void DriverWrite(const std::int64_t& AValue) override { DriverSet(&AValue); }
    std::int64_t DriverRead(TZorvikParamAttribute Attribute) override;
    void WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;
    void ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;

    std::int64_t fMinValue = 0;
    std::int64_t fMaxValue = 0;
    TZorvikIntType fIntType = pitInt8;
};

// ---------------------------------------------------------------------------
// Float: a Double per profile within limits; a NaN equals nothing.
class TZorvikParamFloat : public TZorvikParamOf<double> {
public:
    TZorvikParamFloat(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                      std::uint32_t ANativeID);

    double GetValue(std::int32_t iProfile) const { return ProfileValue(iProfile); }
    void SetValue(std::int32_t iProfile, double AValue) { SetProfileValue(iProfile, AValue); }
    double DefaultValue() const { return fDefaultValue; }
    double MinValue() const { return fMinValue; }
    double MaxValue() const { return fMaxValue; }
    // the general form with 15 significant digits, with units
    virtual std::string ValueToText(double AValue) const;

    std::string GetAsString(std::int32_t iProfile) const override { return ValueToText(ProfileValue(iProfile)); }
    std::string DefaultAsString() const override { return ValueToText(fDefaultValue); }
    std::string GetMinAsString(std::int32_t iProfile) const override { return ValueToText(fMinValue); }
    std::string GetMaxAsString(std::int32_t iProfile) const override { return ValueToText(fMaxValue); }
    // a number in the locale's form within the limits
    bool TryParseInput(std::int32_t iProfile, const std::string& AValue) override;
    // appends the profile's entry of the camera-state record
    void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) override;
    void ReadOptions(const std::string& Root) override { ReadProfileOptions(Root); }
    void WriteOptions(const std::string& Root) override { WriteProfileOptions(Root); }
    void Initialise(TParamInitOption InitOption) override;

protected:
    void DriverWrite(const double& AValue) override { DriverSet(&AValue); }
    double DriverRead(TZorvikParamAttribute Attribute) override;
    void WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;
    void ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;

    double fMinValue = 0;
    double fMaxValue = 0;
};

// ---------------------------------------------------------------------------
// Text: a string per profile; a change of profile 1 reaches profile 0 (and the
// camera) whenever the camera is open.
class TZorvikParamString : public TZorvikParamOf<std::string> {
public:
    TZorvikParamString(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                       std::uint32_t ANativeID);

    std::string GetValue(std::int32_t iProfile) const { return ProfileValue(iProfile); }
    void SetValue(std::int32_t iProfile, const std::string& AValue) { SetProfileValue(iProfile, AValue); }
    const std::string& DefaultValue() const { return fDefaultValue; }

    std::string GetAsString(std::int32_t iProfile) const override { return AppendUnits(ProfileValue(iProfile)); }
    std::string DefaultAsString() const override { return AppendUnits(fDefaultValue); }
    bool TryParseInput(std::int32_t iProfile, const std::string& AValue) override;
    // appends the profile's entry of the camera-state record
    void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) override;
    void ReadOptions(const std::string& Root) override { ReadProfileOptions(Root); }
    void WriteOptions(const std::string& Root) override { WriteProfileOptions(Root); }
    void Initialise(TParamInitOption InitOption) override;

protected:
    bool Profile1ReachesCamera() const override { return fCamera && fCamera->IsOpen(); }
    void DriverWrite(const std::string& AValue) override;
    std::string DriverRead(TZorvikParamAttribute Attribute) override;
    void WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;
    void ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) override;
    // The text of attribute Attribute, its length taken from attribute Count.
    std::string ReadDriverText(TZorvikParamAttribute Attribute);
};

// ---------------------------------------------------------------------------
// Time: nanoseconds per profile, shown and typed in time units; each profile
// remembers the units it was last typed in.
class TZorvikParamTime : public TZorvikParamInteger {
public:
    TZorvikParamTime(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                     std::uint32_t ANativeID);

    TZorvikTimeUnit Resolution() const { return fResolution; }
    TZorvikTimeUnit DefaultUnit() const { return fDefaultUnit; }
    TZorvikTimeUnits DisplayUnits() const { return fDisplayUnits; }
    // OnUnitsChange when it differs
    void SetDisplayUnits(TZorvikTimeUnits AValue);
    TZorvikTimeUnits GetEnteredUnits(std::int32_t iProfile) const;
    void SetEnteredUnits(std::int32_t iProfile, TZorvikTimeUnits AValue);
    virtual std::string TimeToText(std::int32_t iProfile, std::int64_t AValue) const;

    std::string GetAsString(std::int32_t iProfile) const override {
        return TimeToText(iProfile, ProfileValue(iProfile));
    }
    std::string DefaultAsString() const override { return TimeToText(0, fDefaultValue); }
    std::string GetMinAsString(std::int32_t iProfile) const override { return TimeToText(iProfile, fMinValue); }
    std::string GetMaxAsString(std::int32_t iProfile) const override { return TimeToText(iProfile, fMaxValue); }
    // any number of fragments; a time above the profile's maximum is lowered to it
    bool TryParseInput(std::int32_t iProfile, const std::string& AValue) override;
    void AddProfile(std::int32_t CloneProfile) override;
    void DeleteProfile(std::int32_t iProfile) override;
    void Initialise(TParamInitOption InitOption) override;

protected:
    // Every profile's entered units become {DefaultUnit}.
    void ResetEnteredUnits();

    TZorvikTimeUnit fResolution = tuNanoSec;
    TZorvikTimeUnit fDefaultUnit = tuMilliSec;
    TZorvikTimeUnits fDisplayUnits{tuAsEntered};
    std::vector<TZorvikTimeUnits> fEnteredUnits;
};

// ---------------------------------------------------------------------------
// Temperature: hundredths of a degree Celsius per profile, shown in the camera
// system's temperature unit (or the parameter's own while that is "as entered").
class TZorvikParamTemperature : public TZorvikParamInteger {
public:
    TZorvikParamTemperature(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                            std::uint32_t ANativeID);

    TZorvikTemperatureUnit DefaultUnit() const { return fDefaultUnit; }
    TZorvikTemperatureUnit DisplayUnit() const { return fDisplayUnit; }
    // OnUnitsChange when it differs
    void SetDisplayUnit(TZorvikTemperatureUnit AValue);
    virtual std::string TemperatureToText(std::int32_t iProfile, std::int64_t AValue) const;

    std::string GetAsString(std::int32_t iProfile) const override {
        return TemperatureToText(iProfile, ProfileValue(iProfile));
    }
    std::string DefaultAsString() const override { return TemperatureToText(0, fDefaultValue); }
    std::string GetMinAsString(std::int32_t iProfile) const override { return TemperatureToText(iProfile, fMinValue); }
    std::string GetMaxAsString(std::int32_t iProfile) const override { return TemperatureToText(iProfile, fMaxValue); }
    // a temperature in any unit, clamped to the limits
    bool TryParseInput(std::int32_t iProfile, const std::string& AValue) override;

protected:
    TZorvikTemperatureUnit fDefaultUnit = tmCelsius;
    TZorvikTemperatureUnit fDisplayUnit = tmCelsius;
};
