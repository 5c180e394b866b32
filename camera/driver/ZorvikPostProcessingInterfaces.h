#pragma once
// Contracts of a camera's post-processing: the features that the camera or its
// driver applies to frames before the program receives them, each with a few
// integer parameters. The common rules are those in ZorvikSystemInterfaces.h.
//
// A feature and a parameter are identified by the driver's 16-bit identifier;
// a parameter value is a 32-bit unsigned number within MinValue to MaxValue.
// A value set while the camera is busy (acquiring or live) is only stored and
// marked WritePending; Apply writes pending values once the camera is idle,
// and Apply with ForceWrite writes every value.

#include <cstdint>
#include <string>

#include "camera/driver/ZorvikInterfacesFwd.h"

// ---------------------------------------------------------------------------
// The post-processing features of one camera; implemented by
// TZorvikPostProcessing.
class TZorvikPostProcessingInterface : public TObject {
public:
    // the features that the camera offers; owned by the object
    virtual const TZorvikPostProcessingFeatureList& Features() const = 0;
    virtual TZorvikCameraInterface* Camera() const = 0;
    // true when any feature has a value still to be written to the camera
    virtual bool WritePending() const = 0;
    // relayed from every feature's OnEnabledChange and OnParamChange
    virtual TZorvikPostProcessingFeatureEvents* OnEnabledChange() = 0;
    virtual TZorvikPostProcessingParamEvents* OnParamChange() = 0;
    // does nothing while the camera is busy; otherwise lets every feature
    // apply, writing pending values, or all values when ForceWrite is true
    virtual void Apply(bool ForceWrite) = 0;
    // the feature whose NativeID equals FromID, or nullptr
    virtual TZorvikPostProcessingFeatureInterface* FindFeature(std::uint16_t FromID) const = 0;
    // the feature whose Name equals FromName without regard to case, or nullptr
    virtual TZorvikPostProcessingFeatureInterface* FindFeature(const std::string& FromName) const = 0;
    // the feature of this object with the same NativeID as FromFeature, or nullptr
    virtual TZorvikPostProcessingFeatureInterface* FindFeature(
        const TZorvikPostProcessingFeatureInterface* FromFeature) const = 0;
    // reserved; nothing to do in the implementing class
    virtual void CopyToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;
    // creates the features of the open camera from the driver
    virtual void Initialise() = 0;
    // read or write the stored values below the registry key Root
    virtual void ReadOptions(const std::string& Root) = 0;
    virtual void WriteOptions(const std::string& Root) = 0;
    // removes its own handlers from every feature's lists and frees the features
    virtual void Clear() = 0;
};

// ---------------------------------------------------------------------------
// One post-processing feature; implemented by TZorvikPostProcessingFeature.
class TZorvikPostProcessingFeatureInterface : public TObject {
public:
    virtual TZorvikCameraInterface* Camera() const = 0;
    // the driver's identifier of the feature
    virtual std::uint16_t NativeID() const = 0;
    virtual std::string Name() const = 0;
    // true when any of its parameters has a value still to be written
    virtual bool WritePending() const = 0;
    // the parameters in driver order; owned by the feature
    virtual const TZorvikPostProcessingParamList& Params() const = 0;
    // the feature is switched on or off
    virtual TZorvikPostProcessingFeatureEvents* OnEnabledChange() = 0;
    // relayed from every parameter's OnChange
    virtual TZorvikPostProcessingParamEvents* OnParamChange() = 0;
    // lets every parameter apply: pending values, or all when ForceWrite is true
    virtual void Apply(bool ForceWrite) = 0;
    // reserved; nothing to do in the implementing class
    virtual void CopyToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;
    virtual TZorvikPostProcessingParamInterface* FindParam(std::uint16_t FromID) const = 0;
    virtual TZorvikPostProcessingParamInterface* FindParam(const std::string& FromName) const = 0;
    virtual TZorvikPostProcessingParamInterface* FindParam(
        const TZorvikPostProcessingParamInterface* FromParam) const = 0;
    // selects this feature and parameter ParamIndex (its position within the
    // feature, as the driver counts) in the driver and writes Value
    virtual void WriteToCamera(std::int32_t ParamIndex, std::uint32_t Value) = 0;
    // selects this feature and parameter ParamIndex and returns its current
    // value; 0 when the driver refuses a step
    virtual std::uint32_t ReadFromCamera(std::int32_t ParamIndex) = 0;
    // reads the feature's name and parameters from the driver
    virtual void Initialise() = 0;
    virtual void ReadOptions(const std::string& Root) = 0;
    virtual void WriteOptions(const std::string& Root) = 0;
};

// ---------------------------------------------------------------------------
// One parameter of a feature; implemented by TZorvikPostProcessingParam.
class TZorvikPostProcessingParamInterface : public TObject {
public:
    virtual TZorvikPostProcessingFeatureInterface* Feature() const = 0;
    // the current value; the setter acts only for paReadWrite and paWriteOnly
    // and a different value: it clamps into MinValue to MaxValue, sends
    // OnChange, and writes to the camera at once unless the camera is busy,
    // in which case it sets WritePending
    virtual std::uint32_t Value() const = 0;
    virtual void SetValue(std::uint32_t AValue) = 0;
    virtual std::string AsString() const = 0;
    virtual std::string DefaultAsString() const = 0;
    virtual bool EqualsDefault() const = 0;
    // true when SimpleUnits is not empty
    virtual bool HasUnits() const = 0;
    virtual std::string SimpleUnits() const = 0;
    virtual void SetSimpleUnits(const std::string& AValue) = 0;
    virtual std::uint16_t NativeID() const = 0;
    virtual std::string Name() const = 0;
    virtual TParamAccess Access() const = 0;
    virtual std::uint32_t MinValue() const = 0;
    virtual std::uint32_t MaxValue() const = 0;
    virtual bool WritePending() const = 0;
    // the value changed
    virtual TZorvikPostProcessingParamEvents* OnChange() = 0;
    // sets the value to the default through SetValue
    virtual void SetToDefault() = 0;
    // true when the range is 0 to 1
    virtual bool IsBoolean() const = 0;
    // trims AValue and parses it as an integer; false when that fails, else
    // clamps it into the range, sets it through SetValue and returns true
    virtual bool TryParseInput(const std::string& AValue) = 0;
    // reserved; adds no entries in the implementing class
    virtual void AddMetadata(TZorvikMetadataParamList& AMetadataList) = 0;
    // writes the value when WritePending or ForceWrite, then clears WritePending
    virtual void Apply(bool ForceWrite) = 0;
    // reserved; nothing to do in the implementing class
    virtual void CopyToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;
    // reads the name, range, default and current value from the driver
    virtual void Initialise() = 0;
    virtual void ReadOptions(const std::string& Root) = 0;
    virtual void WriteOptions(const std::string& Root) = 0;
};
