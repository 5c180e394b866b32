#pragma once
// In-process doubles of a camera's parameter collection and of one parameter,
// for tests of code that reads or edits camera parameters without a driver.
//
// A parameter holds its values as display texts, one per profile, with a
// source and a visibility flag per profile. Setters store and notify only on
// a change; every event list is made on the first request and a list that
// nobody asked for is never sent. The collection owns its parameters and
// relays their notifications, as the real collection does.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"
#include "core/LazyEvents.h"

class TFakeZorvikParams;

class TFakeZorvikParam : public TZorvikParamInterface {
public:
    // A parameter of AParams with ProfileCount value slots, each holding ADefault.
    TFakeZorvikParam(TFakeZorvikParams* AParams, const std::string& AName, const TGUID& AID,
                     TParamType AType = ptString, std::uint32_t ANativeID = 0, const std::string& ADefault = "");

    // The value of a profile; the setter stores it and sends OnChange(iProfile)
    // when it differs from the stored one (no settable test, as the real one).
    std::string GetValue(std::int32_t iProfile) const;
    void SetValue(std::int32_t iProfile, const std::string& AValue);
    // Profiles passed to Apply, in call order.
    const std::vector<std::int32_t>& Applied() const { return FApplied; }

    TZorvikCameraInterface* Camera() const override;
    TZorvikParamsInterface* Params() const override;
    std::string GetAsString(std::int32_t iProfile) const override { return GetValue(iProfile); }
    std::string DefaultAsString() const override { return FDefault; }
    bool GetEqualsDefault(std::int32_t iProfile) const override;
    bool GetVisible(std::int32_t iProfile) const override { return Slot(iProfile).Visible; }
    void SetVisible(std::int32_t iProfile, bool AValue) override { Slot(iProfile).Visible = AValue; }
    bool HasUnits() const override { return !FSimpleUnits.empty(); }
    std::string SimpleUnits() const override { return FSimpleUnits; }
    void SetSimpleUnits(const std::string& AValue) override;
    TGUID ID() const override { return FID; }
    std::uint32_t NativeID() const override { return FNativeID; }
    std::string Name() const override { return FName; }
    TParamType Type() const override { return FType; }
    TParamAccess Access() const override { return FAccess; }
    void SetAccess(TParamAccess AValue) override;
    // settable when the access allows writing and the profile's own value is used
    bool GetSettable(std::int32_t iProfile) const override;
    bool WritePending() const override { return FWritePending; }
    std::string GetAttributeAsString(TParamAttribute Attribute, std::int32_t iProfile) const override;
    TParamSource GetSource(std::int32_t iProfile) const override { return Slot(iProfile).Source; }
    void SetSource(std::int32_t iProfile, TParamSource ASource) override;

    TZorvikParamProfileEvents* OnChange() override { return FOnChange.Get(); }
    TZorvikParamSourceEvents* OnSourceChange() override { return FOnSourceChange.Get(); }
    TZorvikParamEvents* OnUnitsChange() override { return FOnUnitsChange.Get(); }
    TZorvikParamEvents* OnAttributeChange() override { return FOnAttributeChange.Get(); }

    void SetToDefault(std::int32_t iProfile) override { SetValue(iProfile, FDefault); }
    bool TryParseInput(std::int32_t iProfile, const std::string& AValue) override;
    void CopyValue(std::int32_t FromProfile, std::int32_t ToProfile) override;
    void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) override;
    void AddProfile(std::int32_t CloneProfile) override;
    void DeleteProfile(std::int32_t iProfile) override;
    void Apply(std::int32_t iProfile) override { FApplied.push_back(iProfile); }
    void LinkAllProfiles() override;
    void CopyToClipboard() override {}
    void PasteFromClipboard() override {}
    void ReadOptions(const std::string& Root) override {}
    void WriteOptions(const std::string& Root) override {}

private:
    struct TProfileSlot {
        std::string Value;
        TParamSource Source = psUser;
        bool Visible = true;
    };
    TProfileSlot& Slot(std::int32_t iProfile);
    const TProfileSlot& Slot(std::int32_t iProfile) const;

    TFakeZorvikParams* FParams;
    std::string FName;
    TGUID FID;
    TParamType FType;
    std::uint32_t FNativeID;
    std::string FDefault;
    std::string FSimpleUnits;
    TParamAccess FAccess = paReadWrite;
    bool FWritePending = false;
    std::vector<TProfileSlot> FProfiles;
    std::vector<std::int32_t> FApplied;
    TLazyEvents<TZorvikParamProfileEvents> FOnChange;
    TLazyEvents<TZorvikParamSourceEvents> FOnSourceChange;
    TLazyEvents<TZorvikParamEvents> FOnUnitsChange;
    TLazyEvents<TZorvikParamEvents> FOnAttributeChange;
};

class TFakeZorvikParams : public TZorvikParamsInterface {
public:
    // The four standard profiles "Camera", "Live View", "Image", "Movie".
    explicit TFakeZorvikParams(TZorvikCameraInterface* ACamera);
    ~TFakeZorvikParams() override;

    // Adds a parameter with a value slot per profile, subscribes the relays and
    // sends OnParamAdd.
    TFakeZorvikParam* AddParam(const std::string& AName, const TGUID& AID, TParamType AType = ptString,
                               std::uint32_t ANativeID = 0, const std::string& ADefault = "");
    // Sends OnParamDelete, removes the relays and frees the parameter.
    void DeleteParam(TZorvikParamInterface* AParam);
    // Profiles passed to Apply, in call order (-1 for a name that no profile has).
    const std::vector<std::int32_t>& Applied() const { return FApplied; }

    std::int32_t ProfileCount() const override { return static_cast<std::int32_t>(FProfiles.size()); }
    std::string GetProfileName(std::int32_t iProfile) const override;
    void SetProfileName(std::int32_t iProfile, const std::string& Value) override;
    std::string GetProfileDescription(std::int32_t iProfile) const override;
    void SetProfileDescription(std::int32_t iProfile, const std::string& Value) override;
    TZorvikNativeParams NativeParams() const override { return FNativeParams; }
    const TZorvikParamList& Items() const override { return FItems; }
    TLiveLinkAction LiveLinkAction() const override { return FLiveLinkAction; }
    void SetLiveLinkAction(TLiveLinkAction AValue) override { FLiveLinkAction = AValue; }
    TZorvikCameraInterface* Camera() const override { return FCamera; }
    bool WritePending() const override;

    TZorvikParamsProfileEvents* OnProfileAdd() override { return FOnProfileAdd.Get(); }
    TZorvikParamsProfileEvents* OnProfileDelete() override { return FOnProfileDelete.Get(); }
    TZorvikParamsProfileEvents* OnProfileNameChange() override { return FOnProfileNameChange.Get(); }
    TZorvikParamsProfileEvents* OnProfileDescriptionChange() override { return FOnProfileDescriptionChange.Get(); }
    TZorvikParamEvents* OnParamAdd() override { return FOnParamAdd.Get(); }
    TZorvikParamEvents* OnParamDelete() override { return FOnParamDelete.Get(); }
    TZorvikParamProfileEvents* OnParamChange() override { return FOnParamChange.Get(); }
    TZorvikParamSourceEvents* OnParamSourceChange() override { return FOnParamSourceChange.Get(); }
    TZorvikParamEvents* OnParamUnitsChange() override { return FOnParamUnitsChange.Get(); }
    TZorvikParamEvents* OnParamAttributeChange() override { return FOnParamAttributeChange.Get(); }

    std::int32_t AddProfile(const std::string& NewName, std::int32_t CloneProfile) override;
    void DeleteProfile(std::int32_t iProfile) override;
    void Apply(std::int32_t iProfile) override;
    void Apply(const std::string& sProfile) override { Apply(FindProfile(sProfile)); }
    TZorvikMetadataParamList FetchMetadata(std::int32_t iProfile) override;
    TZorvikParamInterface* FindParam(const TGUID& FromID) const override;
    TZorvikParamInterface* FindParam(const std::string& FromName) const override;
    TZorvikParamInterface* FindParam(const TZorvikParamInterface* FromParam) const override;
    std::int32_t FindProfile(const std::string& FromName) const override;
    void CopyToClipboard() override {}
    void PasteFromClipboard() override {}
    void Initialise() override { ++FInitialiseCount; }
    void WriteOptions(const std::string& Root) override {}
    void ReadOptions(const std::string& Root) override {}

private:
    struct TProfile {
        std::string Name;
        std::string Description;
    };
    // relays of the parameters' notifications
    void ParamChanged(TZorvikParamInterface* Sender, std::int32_t iProfile);
    void ParamSourceChanged(TZorvikParamInterface* Sender, std::int32_t iProfile, TParamSource OldSource,
                            TParamSource NewSource);
    void ParamUnitsChanged(TZorvikParamInterface* Sender);
    void ParamAttributeChanged(TZorvikParamInterface* Sender);
    void Subscribe(TZorvikParamInterface* AParam);
    void Unsubscribe(TZorvikParamInterface* AParam);
    bool ValidProfile(std::int32_t iProfile) const { return iProfile >= 0 && iProfile < ProfileCount(); }

    TZorvikCameraInterface* FCamera;
    std::vector<TProfile> FProfiles;
    std::vector<std::unique_ptr<TFakeZorvikParam>> FOwned;
    TZorvikParamList FItems;
    TZorvikNativeParams FNativeParams;
    TLiveLinkAction FLiveLinkAction = llaTwoWayEdit;
    std::vector<std::int32_t> FApplied;
    std::int32_t FInitialiseCount = 0;
    TLazyEvents<TZorvikParamsProfileEvents> FOnProfileAdd;
    TLazyEvents<TZorvikParamsProfileEvents> FOnProfileDelete;
    TLazyEvents<TZorvikParamsProfileEvents> FOnProfileNameChange;
    TLazyEvents<TZorvikParamsProfileEvents> FOnProfileDescriptionChange;
    TLazyEvents<TZorvikParamEvents> FOnParamAdd;
    TLazyEvents<TZorvikParamEvents> FOnParamDelete;
    TLazyEvents<TZorvikParamProfileEvents> FOnParamChange;
    TLazyEvents<TZorvikParamSourceEvents> FOnParamSourceChange;
    TLazyEvents<TZorvikParamEvents> FOnParamUnitsChange;
    TLazyEvents<TZorvikParamEvents> FOnParamAttributeChange;
};
