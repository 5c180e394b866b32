#pragma once
// Contracts of the camera parameters (the collection of one camera and one
// parameter with a value per profile), of the camera-state snapshot attached to
// captures, of colour calibrations and of the readout tables (ports, speeds,
// gain entries). The common rules are those in ZorvikSystemInterfaces.h.
//
// Profiles are numbered from 0 to ProfileCount - 1; every profile index passed
// to these operations is such a number.

#include <cstdint>
#include <string>

#include "camera/driver/ZorvikInterfacesFwd.h"

// ---------------------------------------------------------------------------
// The parameter collection of one camera; implemented by TZorvikParams.
class TZorvikParamsInterface : public TObject {
public:
    // number of profiles; every parameter holds one value per profile
    virtual std::int32_t ProfileCount() const = 0;
    virtual std::string GetProfileName(std::int32_t iProfile) const = 0;
    // renames a profile; sends OnProfileNameChange
    virtual void SetProfileName(std::int32_t iProfile, const std::string& Value) = 0;
    virtual std::string GetProfileDescription(std::int32_t iProfile) const = 0;
    // sends OnProfileDescriptionChange
    virtual void SetProfileDescription(std::int32_t iProfile, const std::string& Value) = 0;
    // the driver parameters that the camera offers
    virtual TZorvikNativeParams NativeParams() const = 0;
    // the parameters, in name order once Initialise has run; owned by the collection
    virtual const TZorvikParamList& Items() const = 0;
    // get: the camera system's setting; set: with llaTwoWayEdit, links the
    // profiles of a fixed set of parameters
    virtual TLiveLinkAction LiveLinkAction() const = 0;
    virtual void SetLiveLinkAction(TLiveLinkAction AValue) = 0;
    // the camera that owns the collection
    virtual TZorvikCameraInterface* Camera() const = 0;
    // true when a changed value must still be written to the camera
    virtual bool WritePending() const = 0;

    // after a profile was added
    virtual TZorvikParamsProfileEvents* OnProfileAdd() = 0;
    // when a profile is about to be deleted, while it still exists
    virtual TZorvikParamsProfileEvents* OnProfileDelete() = 0;
    virtual TZorvikParamsProfileEvents* OnProfileNameChange() = 0;
    virtual TZorvikParamsProfileEvents* OnProfileDescriptionChange() = 0;
    virtual TZorvikParamEvents* OnParamAdd() = 0;
    virtual TZorvikParamEvents* OnParamDelete() = 0;
    // relayed from every parameter's OnChange, OnSourceChange, OnUnitsChange
    // and OnAttributeChange
    virtual TZorvikParamProfileEvents* OnParamChange() = 0;
    virtual TZorvikParamSourceEvents* OnParamSourceChange() = 0;
    virtual TZorvikParamEvents* OnParamUnitsChange() = 0;
    virtual TZorvikParamEvents* OnParamAttributeChange() = 0;

    // adds a profile named NewName at the end, every parameter taking its value
    // from profile CloneProfile; returns the new index and sends OnProfileAdd
    virtual std::int32_t AddProfile(const std::string& NewName, std::int32_t CloneProfile) = 0;
    virtual void DeleteProfile(std::int32_t iProfile) = 0;
    // writes the values of a profile to the camera
    virtual void Apply(std::int32_t iProfile) = 0;
    // the same for the profile of that name (found with FindProfile)
    virtual void Apply(const std::string& sProfile) = 0;
    // a new list that every parameter, in Items order, fills with its metadata
    // entries for the profile; the caller owns the list and its entries
    virtual TZorvikMetadataParamList FetchMetadata(std::int32_t iProfile) = 0;
    // the parameter whose ID equals FromID, or nullptr
    virtual TZorvikParamInterface* FindParam(const TGUID& FromID) const = 0;
    // the parameter whose Name equals FromName without regard to case, or nullptr
    virtual TZorvikParamInterface* FindParam(const std::string& FromName) const = 0;
    // the parameter of this collection with the same ID as FromParam, or nullptr
    virtual TZorvikParamInterface* FindParam(const TZorvikParamInterface* FromParam) const = 0;
    // index of the profile named FromName (without regard to case), or -1
    virtual std::int32_t FindProfile(const std::string& FromName) const = 0;
    // reserved; nothing to do in the implementing class
    virtual void CopyToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;
    // creates the parameters of the open camera
    virtual void Initialise() = 0;
    // writes or reads profiles and values below the registry key Root
    virtual void WriteOptions(const std::string& Root) = 0;
    virtual void ReadOptions(const std::string& Root) = 0;
};

// ---------------------------------------------------------------------------
// One camera parameter with a value per profile; implemented by TZorvikParam
// and its descendants.
class TZorvikParamInterface : public TObject {
public:
    virtual TZorvikCameraInterface* Camera() const = 0;
    virtual TZorvikParamsInterface* Params() const = 0;
    // the value in a profile as display text
    virtual std::string GetAsString(std::int32_t iProfile) const = 0;
    // the default value as display text
    virtual std::string DefaultAsString() const = 0;
    virtual bool GetEqualsDefault(std::int32_t iProfile) const = 0;
    // whether the parameter is shown in a profile
    virtual bool GetVisible(std::int32_t iProfile) const = 0;
    virtual void SetVisible(std::int32_t iProfile, bool AValue) = 0;
    // true when the value is shown with units
    virtual bool HasUnits() const = 0;
    // the unit text shown after the value; setting it also sets HasUnits
    virtual std::string SimpleUnits() const = 0;
    virtual void SetSimpleUnits(const std::string& AValue) = 0;
    virtual TGUID ID() const = 0;
    // the driver's parameter identifier
    virtual std::uint32_t NativeID() const = 0;
    virtual std::string Name() const = 0;
    virtual TParamType Type() const = 0;
    virtual TParamAccess Access() const = 0;
    virtual void SetAccess(TParamAccess AValue) = 0;
    // whether the user may set the value in a profile
    virtual bool GetSettable(std::int32_t iProfile) const = 0;
    // true when a changed value must still be written to the camera
    virtual bool WritePending() const = 0;
    // one attribute as text for a profile
    virtual std::string GetAttributeAsString(TParamAttribute Attribute, std::int32_t iProfile) const = 0;
    // where the value of a profile comes from
    virtual TParamSource GetSource(std::int32_t iProfile) const = 0;
    // sets that source; sends OnSourceChange
    virtual void SetSource(std::int32_t iProfile, TParamSource ASource) = 0;

    // with the profile index, when a value changes
    virtual TZorvikParamProfileEvents* OnChange() = 0;
    // with the profile index and the old and new source
    virtual TZorvikParamSourceEvents* OnSourceChange() = 0;
    virtual TZorvikParamEvents* OnUnitsChange() = 0;
    // another attribute changed
    virtual TZorvikParamEvents* OnAttributeChange() = 0;

    virtual void SetToDefault(std::int32_t iProfile) = 0;
    // when the value is settable in the profile, parses AValue and, when it is a
    // valid value, sets it and returns true; otherwise false
    virtual bool TryParseInput(std::int32_t iProfile, const std::string& AValue) = 0;
    virtual void CopyValue(std::int32_t FromProfile, std::int32_t ToProfile) = 0;
    // appends this parameter's metadata entries for a profile
    virtual void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) = 0;
    // adds a value slot at the end, copied from profile CloneProfile
    virtual void AddProfile(std::int32_t CloneProfile) = 0;
    // removes the value slot of a profile
    virtual void DeleteProfile(std::int32_t iProfile) = 0;
    // writes the value of a profile to the camera
    virtual void Apply(std::int32_t iProfile) = 0;
    // sets the source of every profile after the first two to psLink
    virtual void LinkAllProfiles() = 0;
    // reserved; nothing to do in the implementing classes
    virtual void CopyToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;
    // reads or writes the parameter's stored values below the registry key Root
    virtual void ReadOptions(const std::string& Root) = 0;
    virtual void WriteOptions(const std::string& Root) = 0;
};

// ---------------------------------------------------------------------------
// A snapshot of the camera state attached to a captured image; implemented by
// TZorvikMetadata.
class TZorvikMetadataInterface : public TObject {
public:
    // a text stored with the snapshot unchanged
    virtual std::string Component() const = 0;
    virtual void SetComponent(const std::string& AValue) = 0;
    // the entries of the snapshot, in order; owned by the snapshot
    virtual const TZorvikMetadataParamList& Params() const = 0;
    // a pixel dimension from the first of four size entries present; 0 when none is
    virtual std::int32_t PixelDimension() const = 0;
    // the binning entry; 1 when absent
    virtual std::int32_t Binning() const = 0;
    // the bit-depth entry; 16 when absent
    virtual std::int32_t ADCBits() const = 0;
    // writes the snapshot as a "camera-state" element under Root
    virtual void EncodeXML(TXmlNode* Root) const = 0;
    // reads a snapshot back from Root
    virtual void DecodeXML(TXmlNode* Root) = 0;
};

// One entry of a metadata snapshot; implemented by TZorvikMetadataParam and its
// descendants.
class TZorvikMetadataParamInterface : public TObject {
public:
    // identity of the camera parameter that the entry records
    virtual TGUID ID() const = 0;
    virtual std::uint32_t NativeID() const = 0;
    virtual std::string Name() const = 0;
    virtual TParamType Type() const = 0;
    // the recorded value as display text
    virtual std::string Display() const = 0;
};

// ---------------------------------------------------------------------------
// One named colour-balance calibration; implemented by TZorvikColorCalibration.
class TZorvikColorCalibrationInterface : public TObject {
public:
    virtual std::string Name() const = 0;
    virtual void SetName(const std::string& AValue) = 0;
    // where the balance came from
    virtual TColorBalanceSource BalanceSource() const = 0;
    virtual TColorBalance Balance() const = 0;
    virtual void SetBalance(const TColorBalance& AValue) = 0;
};

// ---------------------------------------------------------------------------
// Readout tables. A port owns its speed table, a speed its gain table, each
// table its entries. The tables are built when the camera opens; the Default
// entries are those the driver reported as current then, and the first
// selections.

// One gain entry of a readout speed.
class TZorvikADCInterface : public TObject {
public:
    virtual TZorvikSpeedInterface* Speed() const = 0;
    // the driver's gain index
    virtual std::int32_t GainIndex() const = 0;
    virtual std::int32_t Gain() const = 0;
    // the gain name that the driver reports
    virtual std::string GainName() const = 0;
    // the offset to use with this gain; the setter only stores
    virtual std::int32_t Offset() const = 0;
    virtual void SetOffset(std::int32_t AValue) = 0;
    // the offset the driver reports for this gain
    virtual std::int32_t DefaultOffset() const = 0;
    virtual std::string GainAsString() const = 0;
};

// The gain table of a readout speed.
class TZorvikADCTableInterface : public TObject {
public:
    virtual TZorvikSpeedInterface* Speed() const = 0;
    // the gain entries in driver order; the table owns them
    virtual const TZorvikOwningList<TZorvikADCInterface>& List() const = 0;
    // the selected entry; the setter takes only an entry of List
    virtual TZorvikADCInterface* ADC() const = 0;
    virtual void SetADC(TZorvikADCInterface* AValue) = 0;
    virtual TZorvikADCInterface* DefaultADC() const = 0;
    // the entry whose GainIndex equals the argument, or nullptr
    virtual TZorvikADCInterface* FindADC(std::int32_t GainIndex) const = 0;
};

// One readout speed of a port.
class TZorvikSpeedInterface : public TObject {
public:
    virtual TZorvikPortInterface* Port() const = 0;
    virtual std::string Name() const = 0;
    // the driver's speed index
    virtual std::int32_t SpeedIndex() const = 0;
    // readout time of one pixel
    virtual std::int32_t PixelTime() const = 0;
    virtual std::int32_t Rate() const = 0;
    // bit depth of this speed
    virtual std::int32_t Bits() const = 0;
    // the selected gain entry of ADCTable (read and set through the table)
    virtual TZorvikADCInterface* ADC() const = 0;
    virtual void SetADC(TZorvikADCInterface* AValue) = 0;
    virtual TZorvikADCTableInterface* ADCTable() const = 0;
    virtual std::string PixelTimeAsString() const = 0;
    virtual std::string RateAsString() const = 0;
    virtual std::string BitsAsString() const = 0;
};

// The speed table of a readout port.
class TZorvikSpeedTableInterface : public TObject {
public:
    virtual TZorvikPortInterface* Port() const = 0;
    // the speeds of the port in driver order; the table owns them
    virtual const TZorvikOwningList<TZorvikSpeedInterface>& List() const = 0;
    // the selected speed; the setter takes only a speed of List
    virtual TZorvikSpeedInterface* Speed() const = 0;
    virtual void SetSpeed(TZorvikSpeedInterface* AValue) = 0;
    virtual TZorvikSpeedInterface* DefaultSpeed() const = 0;
    // the speed whose SpeedIndex equals the argument, or nullptr
    virtual TZorvikSpeedInterface* FindSpeed(std::int32_t SpeedIndex) const = 0;
};

// One readout port of the camera.
class TZorvikPortInterface : public TObject {
public:
    // the driver's value of the port
    virtual std::uint32_t Value() const = 0;
    virtual std::string Name() const = 0;
    // the selected speed of SpeedTable (read and set through the table)
    virtual TZorvikSpeedInterface* Speed() const = 0;
    virtual void SetSpeed(TZorvikSpeedInterface* AValue) = 0;
    virtual TZorvikSpeedTableInterface* SpeedTable() const = 0;
};

// The readout ports of the camera.
class TZorvikPortTableInterface : public TObject {
public:
    // the ports in driver order; the table owns them
    virtual const TZorvikOwningList<TZorvikPortInterface>& List() const = 0;
    // the selected port; the setter takes only a port of List
    virtual TZorvikPortInterface* Port() const = 0;
    virtual void SetPort(TZorvikPortInterface* AValue) = 0;
    virtual TZorvikPortInterface* DefaultPort() const = 0;
    // the port whose Value equals the argument, or nullptr
    virtual TZorvikPortInterface* FindPort(std::uint32_t Value) const = 0;
    // builds the ports, speeds and gain entries of the open camera from the driver
    virtual void Initialise() = 0;
};
