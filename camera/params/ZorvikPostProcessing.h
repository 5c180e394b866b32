#pragma once
// The post-processing features of a camera: a tree of features, each with its
// unsigned parameters, selected on the driver by a feature index and a
// parameter index. A value is written at once while the camera is idle and
// waits as a pending write otherwise, written by Apply before the next
// acquisition. Values are kept below the camera's "Post Processing" key. No
// driver failure raises here: a failed call is cleared and the step skipped.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LazyEvents.h"
#include "camera/driver/ZorvikInterfaces.h"

// Counts the driver reports are taken up to this many features and
// parameters per feature.
inline constexpr std::int32_t MaxZorvikPostProcessingEntries = 256;

class TZorvikPostProcessingFeature;

class TZorvikPostProcessingParam : public TZorvikPostProcessingParamInterface {
public:
    // Reads the parameter selected on the driver.
    TZorvikPostProcessingParam(TZorvikPostProcessingFeature* AFeature, std::int16_t AParamIndex);

    TZorvikPostProcessingFeatureInterface* Feature() const override;
    std::uint32_t Value() const override { return fValue; }
    // clamped to the range; written at once while the camera is idle, pending otherwise
    void SetValue(std::uint32_t AValue) override;
    // "Yes"/"No" for a parameter of range 0 to 1, else the number
    std::string AsString() const override { return ValueText(fValue); }
    std::string DefaultAsString() const override { return ValueText(fDefaultValue); }
    bool EqualsDefault() const override { return fValue == fDefaultValue; }
    bool HasUnits() const override { return !fSimpleUnits.empty(); }
    std::string SimpleUnits() const override { return fSimpleUnits; }
    void SetSimpleUnits(const std::string& AValue) override { fSimpleUnits = AValue; }
    std::uint16_t NativeID() const override { return static_cast<std::uint16_t>(fNativeID); }
    std::string Name() const override { return fName; }
    TParamAccess Access() const override { return fAccess; }
    std::uint32_t MinValue() const override { return fMinValue; }
    std::uint32_t MaxValue() const override { return fMaxValue; }
    bool WritePending() const override { return fWritePending; }
    TZorvikPostProcessingParamEvents* OnChange() override { return fOnChange.Get(); }
    void SetToDefault() override { SetValue(fDefaultValue); }
    bool IsBoolean() const override { return fMinValue == 0 && fMaxValue == 1; }
    // a whole number (blanks around it allowed), clamped to the range
    bool TryParseInput(const std::string& AValue) override;
    void AddMetadata(TZorvikMetadataParamList& AMetadataList) override {}
    void Apply(bool ForceWrite) override;
    void CopyToClipboard() override {}
    void PasteFromClipboard() override {}
    void Initialise() override;
    void ReadOptions(const std::string& Root) override;
    void WriteOptions(const std::string& Root) override;

    std::int16_t ParamIndex() const { return fParamIndex; }
    std::uint32_t DefaultValue() const { return fDefaultValue; }

protected:
    virtual void DoChange() { fOnChange.Send(this); }

private:
    std::string ValueText(std::uint32_t v) const;

    std::uint32_t fNativeID = 0;
    std::int16_t fParamIndex;
    std::string fName;
    std::uint32_t fValue = 0, fDefaultValue = 0, fMinValue = 0, fMaxValue = 0;
    TParamAccess fAccess = paReadWrite;
    bool fWritePending = false;
    std::string fSimpleUnits;
    TZorvikPostProcessingFeature* fFeature;
    TLazyEvents<TZorvikPostProcessingParamEvents> fOnChange;
};

class TZorvikPostProcessingFeature : public TZorvikPostProcessingFeatureInterface {
public:
    // Reads the feature selected on the driver and its parameters.
    TZorvikPostProcessingFeature(TZorvikCameraInterface* ACamera, std::int16_t AFeatureIndex);
    ~TZorvikPostProcessingFeature() override;

    TZorvikCameraInterface* Camera() const override { return fCamera; }
    std::uint16_t NativeID() const override { return static_cast<std::uint16_t>(fNativeID); }
    std::string Name() const override { return fName; }
    bool WritePending() const override;
    const TZorvikPostProcessingParamList& Params() const override { return fParams; }
    TZorvikPostProcessingFeatureEvents* OnEnabledChange() override { return fOnEnabledChange.Get(); }
    TZorvikPostProcessingParamEvents* OnParamChange() override { return fOnParamChange.Get(); }
    void Apply(bool ForceWrite) override;
    void CopyToClipboard() override {}
    void PasteFromClipboard() override {}
    TZorvikPostProcessingParamInterface* FindParam(std::uint16_t FromID) const override;
    TZorvikPostProcessingParamInterface* FindParam(const std::string& FromName) const override;
    TZorvikPostProcessingParamInterface* FindParam(const TZorvikPostProcessingParamInterface* FromParam) const override;
    // selects the feature and the parameter, then writes the value
    void WriteToCamera(std::int32_t ParamIndex, std::uint32_t Value) override;
    // the value, or 0 when a step fails
    std::uint32_t ReadFromCamera(std::int32_t ParamIndex) override;
    void Initialise() override;
    void ReadOptions(const std::string& Root) override;
    void WriteOptions(const std::string& Root) override;


protected:
    virtual void DoEnabledChange() { fOnEnabledChange.Send(this); }
    virtual void DoParamChange(TZorvikPostProcessingParamInterface* Sender) { fOnParamChange.Send(Sender); }
    void ParamChange(TZorvikPostProcessingParamInterface* Sender) { DoParamChange(Sender); }

private:
    TZorvikCameraInterface* fCamera;
    std::uint32_t fNativeID = 0;
    std::int16_t fFeatureIndex;
    std::string fName;
    TZorvikPostProcessingParamList fParams;
    std::vector<std::unique_ptr<TZorvikPostProcessingParam>> fOwned;
    TLazyEvents<TZorvikPostProcessingFeatureEvents> fOnEnabledChange;
    TLazyEvents<TZorvikPostProcessingParamEvents> fOnParamChange;
};

class TZorvikPostProcessing : public TZorvikPostProcessingInterface {
public:
    explicit TZorvikPostProcessing(TZorvikCameraInterface* ACamera) : fCamera(ACamera) {}
    ~TZorvikPostProcessing() override;

    const TZorvikPostProcessingFeatureList& Features() const override { return fFeatures; }
    TZorvikCameraInterface* Camera() const override { return fCamera; }
    bool WritePending() const override;
    TZorvikPostProcessingFeatureEvents* OnEnabledChange() override { return fOnEnabledChange.Get(); }
    TZorvikPostProcessingParamEvents* OnParamChange() override { return fOnParamChange.Get(); }
    // nothing while the camera is busy; else every feature's Apply
    void Apply(bool ForceWrite) override;
    TZorvikPostProcessingFeatureInterface* FindFeature(std::uint16_t FromID) const override;
    TZorvikPostProcessingFeatureInterface* FindFeature(const std::string& FromName) const override;
    TZorvikPostProcessingFeatureInterface* FindFeature(
        const TZorvikPostProcessingFeatureInterface* FromFeature) const override;
    void CopyToClipboard() override {}
    void PasteFromClipboard() override {}
    // reads the features of the open camera, sorted by name; starts empty
    void Initialise() override;
    void ReadOptions(const std::string& Root) override;
    void WriteOptions(const std::string& Root) override;
    void Clear() override;

protected:
    virtual void DoEnabledChange(TZorvikPostProcessingFeatureInterface* Sender) { fOnEnabledChange.Send(Sender); }
    virtual void DoParamChange(TZorvikPostProcessingParamInterface* Sender) { fOnParamChange.Send(Sender); }
    void FeatureEnabledChange(TZorvikPostProcessingFeatureInterface* Sender) { DoEnabledChange(Sender); }
    void FeatureParamChange(TZorvikPostProcessingParamInterface* Sender) { DoParamChange(Sender); }

private:
    TZorvikCameraInterface* fCamera;
    TZorvikPostProcessingFeatureList fFeatures;
    std::vector<std::unique_ptr<TZorvikPostProcessingFeature>> fOwned;
    TLazyEvents<TZorvikPostProcessingFeatureEvents> fOnEnabledChange;
    TLazyEvents<TZorvikPostProcessingParamEvents> fOnParamChange;
};
