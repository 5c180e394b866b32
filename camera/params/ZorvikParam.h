#pragma once
// The parameter object model: TZorvikParam is the base of every camera
// parameter, TZorvikParamOf<T> the base of every kind that keeps one value of
// type T per profile.
//
// A parameter holds one value, one source and one visibility flag per profile
// of its collection. Profile 0 mirrors the camera; profile 1 holds the live-view
// values; profiles from 2 on the values of captures and the user's profiles.
// The rules of setting a value, changing a source, applying a profile, copying
// between profiles, talking to the driver and storing values in the settings
// store are the same for every kind and live here; a kind supplies its
// comparison, its driver form, its text and its stored form.
//
// Parameters are used on the main thread only and take no locks.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/driver/ZorvikAPI.h"
#include "camera/driver/ZorvikDefinitions.h"
#include "core/LazyEvents.h"
#include "core/RegistryHelper.h"
#include "camera/driver/ZorvikInterfaces.h"

// The attribute recorded by a failure that concerns no attribute (writes and
// the access read): all 16 bits set.
inline constexpr TZorvikParamAttribute ZorvikNoAttribute = static_cast<TZorvikParamAttribute>(0xFFFF);

// Display texts of the parameter vocabulary (resource strings).
std::string ParamAccessAsString(TParamAccess Access);
std::string ParamTypeAsString(TParamType Type);
std::string ParamSourceAsString(TParamSource Source);

// Raises the index error of a profile index outside 0 .. Count - 1.
[[noreturn]] void RaiseProfileIndexError(std::int32_t iProfile);

// The whole number of a text entry: decimal digits after one optional sign
// ("+" or "-"), nothing else, within the Int64 range. The caller trims blanks.
bool TryParseWholeNumber(std::string_view AText, std::int64_t& AValue);

class TZorvikParam : public TZorvikParamInterface {
public:
    TZorvikParam(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                 std::uint32_t ANativeID);
    ~TZorvikParam() override;
    TZorvikParam(const TZorvikParam&) = delete;
    TZorvikParam& operator=(const TZorvikParam&) = delete;

    // ---- the contract, as far as it does not depend on the kind
    TZorvikCameraInterface* Camera() const override { return fCamera; }
    TZorvikParamsInterface* Params() const override { return fParams; }
    bool GetVisible(std::int32_t iProfile) const override;
    void SetVisible(std::int32_t iProfile, bool AValue) override;
    bool HasUnits() const override { return fHasUnits; }
    std::string SimpleUnits() const override { return fSimpleUnits; }
    void SetSimpleUnits(const std::string& AValue) override;
    TGUID ID() const override { return fID; }
    std::uint32_t NativeID() const override { return fNativeID; }
    std::string Name() const override { return fName; }
    TParamType Type() const override { return fType; }
    TParamAccess Access() const override { return fAccess; }
    // takes effect only while the access is still paAuto
    void SetAccess(TParamAccess AValue) override;
    bool GetSettable(std::int32_t iProfile) const override;
    bool WritePending() const override { return fWritePending; }
    std::string GetAttributeAsString(TParamAttribute Attribute, std::int32_t iProfile) const override;
    TParamSource GetSource(std::int32_t iProfile) const override;
    TZorvikParamProfileEvents* OnChange() override { return fOnChange.Get(); }
    TZorvikParamSourceEvents* OnSourceChange() override { return fOnSourceChange.Get(); }
    TZorvikParamEvents* OnUnitsChange() override { return fOnUnitsChange.Get(); }
    TZorvikParamEvents* OnAttributeChange() override { return fOnAttributeChange.Get(); }
    bool TryParseInput(std::int32_t iProfile, const std::string& AValue) override { return false; }
    void AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) override {}
    void LinkAllProfiles() override;
    void CopyToClipboard() override {}
    void PasteFromClipboard() override {}
    void ReadOptions(const std::string& Root) override {}
    void WriteOptions(const std::string& Root) override {}

    // ---- own operations
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    virtual std::string GetIDAsString() const;
    // "0x" and eight lower-case hexadecimal digits
    virtual std::string GetNativeIDAsString() const;
    virtual std::string GetAccessAsString() const { return ParamAccessAsString(fAccess); }
    virtual std::string GetTypeAsString() const;
    virtual std::string GetSourceAsString(std::int32_t iProfile) const;
    virtual std::string GetMinAsString(std::int32_t iProfile) const { return {}; }
    virtual std::string GetMaxAsString(std::int32_t iProfile) const { return {}; }
    virtual void SignalChange(std::int32_t iProfile);
    virtual void SignalSourceChange(std::int32_t iProfile, TParamSource OldSource, TParamSource NewSource);
    virtual void SignalUnitsChange();
    virtual void SignalAttributeChange();
    // AValue, a blank and the units when there are units
    virtual std::string AppendUnits(const std::string& AValue) const;
    virtual std::string GetNativeTypeAsString() const;
    // Clears the pending write; a kind then gives profile 0's value to the driver.
    virtual void WriteToCamera() { fWritePending = false; }
    // A kind reads one attribute from the driver into a profile.
    virtual void ReadFromCamera(std::int32_t iProfile, TZorvikParamAttribute Attribute) {}
    // Resolves the access; a kind then fills one value, source and flag per profile.
    virtual void Initialise(TParamInitOption InitOption);

    // The number of profiles the parameter holds values for.
    std::int32_t ValueCount() const { return static_cast<std::int32_t>(fSources.size()); }

protected:
    // The number of profiles of the collection.
    std::int32_t ProfileCount() const;
    // Raises the index error unless 0 <= iProfile < ValueCount.
    void CheckProfile(std::int32_t iProfile) const;
    // The camera system's live-link action (llaDisable without a system).
    TLiveLinkAction SystemLiveLinkAction() const;
    bool IsSettableAccess() const {
        return fAccess == paReadWrite || fAccess == paSelectable || fAccess == paWriteOnly;
    }
    bool IsWritableAccess() const { return fAccess == paReadWrite || fAccess == paWriteOnly; }
    bool IsReadableAccess() const { return fAccess == paReadOnly || fAccess == paReadWrite; }
    std::int16_t CameraHandle() const;
    // The driver calls of the kinds; a failure raises EZorvikParamFail naming
    // the function, the identifier and the attribute (ZorvikNoAttribute for writes).
    void DriverGet(TZorvikParamAttribute Attribute, void* Buffer) const { DriverGet(fNativeID, Attribute, Buffer); }
    void DriverGet(std::uint32_t ID, TZorvikParamAttribute Attribute, void* Buffer) const;
    void DriverSet(const void* Buffer) const { DriverSet(fNativeID, Buffer); }
    void DriverSet(std::uint32_t ID, const void* Buffer) const;
    [[noreturn]] void RaiseParamFail(TZorvikFunction Function, std::uint32_t ID,
                                     TZorvikParamAttribute Attribute) const;
    // The source of profile i as Initialise gives it: psDefault for a read-only
    // parameter, else psUser for profile 1 and psLink for the others.
    TParamSource InitialSource(std::int32_t iProfile) const;

    // The stored form below Root: the "{ID}" key with "Name" and "Zorvik ID",
    // then "Profiles\<n>" with "Value", "Display", "Source" and "Visible".
    // Reading takes only "Value" of profiles 1 and up.
    void WriteProfileOptions(const std::string& Root);
    void ReadProfileOptions(const std::string& Root);
    // The kind's "Value": write the profile's value; read it and store it
    // directly when the kind accepts it.
    virtual void WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {}
    virtual void ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {}
    // Whether reading the options restores a profile: not one that follows
    // another (linked to profile 1, or following the camera).
    bool RestoresOption(std::int32_t iProfile) const {
        const TParamSource source = fSources[static_cast<std::size_t>(iProfile)];
        return source != psNoChange && !(iProfile >= 2 && source == psLink);
    }
    // After reading the options: the profiles that follow another take its
    // value, stored directly (no events, no driver call).
    virtual void FollowSourcesOfOptions() {}

    TZorvikParamsInterface* fParams;
    TZorvikCameraInterface* fCamera;
    TGUID fID;
    std::string fName;
    TParamType fType = ptInteger;
    TParamAccess fAccess = paAuto;
    std::uint32_t fNativeID;
    std::uint16_t fZorvikAccess = 0;
    std::vector<bool> fVisibles;
    bool fHasUnits = false;
    std::string fSimpleUnits;
    std::vector<TParamSource> fSources;
    bool fWritePending = false;
    TLazyEvents<TZorvikParamProfileEvents> fOnChange;
    TLazyEvents<TZorvikParamSourceEvents> fOnSourceChange;
    TLazyEvents<TZorvikParamEvents> fOnUnitsChange;
    TLazyEvents<TZorvikParamEvents> fOnAttributeChange;
};

// A kind that keeps one value of type T per profile and a default value.
template <class T>
class TZorvikParamOf : public TZorvikParam {
public:
    using TZorvikParam::TZorvikParam;

    // The profile's value; an index outside the profiles raises the index error.
    const T& ProfileValue(std::int32_t iProfile) const {
        CheckProfile(iProfile);
        return fValues[static_cast<std::size_t>(iProfile)];
    }

    // Setting a value with the profile rules: nothing when the profile holds an
    // equal value; profile 0 passes to the profiles that follow the camera and
    // to the driver (or waits as a pending write while the camera is busy);
    // profile 1 passes to the linked profiles and, during live view, to profile
    // 0; a linked profile from 2 on unlinks itself or edits profile 1 as the
    // camera system's live-link action says.
    void SetProfileValue(std::int32_t iProfile, T AValue) {
        CheckProfile(iProfile);
        if (CompareBeforeSet() && Same(fValues[Index(iProfile)], AValue)) return;
        const T requested = AValue;
        AValue = Constrain(iProfile, std::move(AValue));
        if (iProfile == 0) {
            StoreProfile0(AValue);
            fWritePending = fCamera && fCamera->IsBusy();
            if (!fWritePending) WriteToCamera();
        } else if (iProfile == 1) {
            StoreAndSignal(1, AValue);
            FollowProfile1();
            if (Profile1ReachesCamera()) SetProfileValue(0, T(fValues[1]));
        } else {
            StoreAndSignal(iProfile, AValue);
            if (fSources[Index(iProfile)] == psLink) {
                switch (SystemLiveLinkAction()) {
                case llaUnlinkOnWrite: SetSource(iProfile, psUser); break;
                case llaTwoWayEdit: SetProfileValue(1, requested); break;
                default: break;
                }
            }
        }
    }

    // ---- contract operations common to every kind with values
    bool GetEqualsDefault(std::int32_t iProfile) const override {
        return GetSource(iProfile) == psDefault || Same(ProfileValue(iProfile), fDefaultValue);
    }
    void SetToDefault(std::int32_t iProfile) override { SetProfileValue(iProfile, T(fDefaultValue)); }
    void SetSource(std::int32_t iProfile, TParamSource ASource) override {
        CheckProfile(iProfile);
        const TParamSource old = fSources[Index(iProfile)];
        if (old == ASource) return;
        fSources[Index(iProfile)] = ASource;
        const T* from = nullptr;
        switch (ASource) {
        case psLink: from = ValueCount() > 1 ? &fValues[1] : nullptr; break;
        case psDefault: from = &fDefaultValue; break;
        case psNoChange: from = &fValues[0]; break;
        default: break;
        }
        if (from && !Same(fValues[Index(iProfile)], *from)) {
            StoreAndSignal(iProfile, T(*from));
            if (iProfile == 1) FollowProfile1();
        }
        SignalSourceChange(iProfile, old, ASource);
    }
    void CopyValue(std::int32_t FromProfile, std::int32_t ToProfile) override {
        if (GetSource(ToProfile) == psUser) SetProfileValue(ToProfile, T(ProfileValue(FromProfile)));
    }
    void AddProfile(std::int32_t CloneProfile) override {
        CheckProfile(CloneProfile);
        const std::size_t c = Index(CloneProfile);
        fValues.push_back(fValues[c]);
        fVisibles.push_back(fVisibles[c]);
        fSources.push_back(fSources[c]);
    }
    void DeleteProfile(std::int32_t iProfile) override {
        CheckProfile(iProfile);
        fValues.erase(fValues.begin() + iProfile);
        fVisibles.erase(fVisibles.begin() + iProfile);
        fSources.erase(fSources.begin() + iProfile);
    }
    void Apply(std::int32_t iProfile) override {
        if (!IsSettableAccess()) return;
        if (fWritePending)
            WriteToCamera();
        else
            SetProfileValue(0, T(ProfileValue(iProfile)));
    }

    // Gives profile 0's value to the driver. When the driver refuses it,
    // profile 0 takes back the value the camera kept (with its change signal)
    // and the failure goes on to the caller.
    void WriteToCamera() override {
        TZorvikParam::WriteToCamera();
        if (fNativeID == 0 || !IsWritableAccess() || fValues.empty()) return;
        try {
            DriverWrite(fValues[0]);
            fCameraValue = fValues[0];
        } catch (...) {
            if (Differs(fValues[0], fCameraValue)) StoreProfile0(T(fCameraValue));
            throw;
        }
    }
    // Reads the attribute; a profile whose value differs takes it.
    void ReadFromCamera(std::int32_t iProfile, TZorvikParamAttribute Attribute) override {
        if (fNativeID == 0 || !IsReadableAccess()) return;
        CheckProfile(iProfile);
        T value = DriverRead(Attribute);
        if (iProfile == 0) fCameraValue = value;
        if (Differs(fValues[Index(iProfile)], value)) StoreAndSignal(iProfile, std::move(value));
    }

protected:
    static std::size_t Index(std::int32_t iProfile) { return static_cast<std::size_t>(iProfile); }
    // The kind's equality (truth value, number, text, identity).
    virtual bool Same(const T& a, const T& b) const { return a == b; }
    // The value a profile stores for a requested one (limits), applied after
    // the equality test.
    virtual T Constrain(std::int32_t iProfile, T AValue) const { return AValue; }
    // False for a kind that stores and signals every value set, equal or not.
    virtual bool CompareBeforeSet() const { return true; }
    // Whether a change of profile 1 also sets profile 0: during live view.
    virtual bool Profile1ReachesCamera() const { return fCamera && fCamera->IsLive(); }
    // The kind's driver form.
    virtual void DriverWrite(const T& AValue) {}
    virtual T DriverRead(TZorvikParamAttribute Attribute) { return T(); }

    bool Differs(const T& a, const T& b) const { return !CompareBeforeSet() || !Same(a, b); }
    void StoreAndSignal(std::int32_t iProfile, T AValue) {
        fValues[Index(iProfile)] = std::move(AValue);
        SignalChange(iProfile);
    }
    // Stores profile 0 with its signal, then every profile that follows the
    // camera, and the profiles linked to profile 1 when it follows the camera.
    void StoreProfile0(T AValue) {
        StoreAndSignal(0, std::move(AValue));
        bool profile1 = false;
        for (std::int32_t i = 1; i < ValueCount(); ++i)
            if (fSources[Index(i)] == psNoChange && Differs(fValues[Index(i)], fValues[0])) {
                StoreAndSignal(i, fValues[0]);
                profile1 = profile1 || i == 1;
            }
        if (profile1) FollowProfile1();
    }
    // Every linked profile from 2 on that differs from profile 1 takes its value, with its signal.
    void FollowProfile1() {
        for (std::int32_t i = 2; i < ValueCount(); ++i)
            if (fSources[Index(i)] == psLink && Differs(fValues[Index(i)], fValues[1])) StoreAndSignal(i, fValues[1]);
    }
    // Fills every profile: profile 0 with Value0 and Source0, the others with
    // the default and InitialSource; all visible.
    void FillProfiles(const T& Value0, TParamSource Source0) {
        const std::int32_t count = ProfileCount();
        fValues.assign(static_cast<std::size_t>(count), fDefaultValue);
        fSources.assign(static_cast<std::size_t>(count), psUser);
        fVisibles.assign(static_cast<std::size_t>(count), true);
        for (std::int32_t i = 0; i < count; ++i) fSources[Index(i)] = InitialSource(i);
        if (count > 0) {
            fValues[0] = Value0;
            fSources[0] = Source0;
        }
        fCameraValue = Value0;
    }
    // Fills every profile i with ValueOf(i), SourceOf(i) and VisibleOf(i), for
    // the parameters that set their profiles themselves.
    template <class FValue, class FSource, class FVisible>
    void FillProfilesBy(FValue ValueOf, FSource SourceOf, FVisible VisibleOf) {
        const std::int32_t count = ProfileCount();
        fValues.clear();
        fSources.clear();
        fVisibles.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            fValues.push_back(ValueOf(i));
            fSources.push_back(SourceOf(i));
            fVisibles.push_back(VisibleOf(i));
        }
        if (count > 0) fCameraValue = fValues[0];
    }
    // Stores a value read from the settings store into a profile, without
    // events and without a driver call.
    void StoreOption(std::int32_t iProfile, T AValue) { fValues[Index(iProfile)] = std::move(AValue); }
    void FollowSourcesOfOptions() override {
        for (std::int32_t i = 1; i < ValueCount(); ++i) {
            if (fSources[Index(i)] == psNoChange) fValues[Index(i)] = fValues[0];
            if (i >= 2 && fSources[Index(i)] == psLink) fValues[Index(i)] = fValues[1];
        }
    }

    std::vector<T> fValues;
    T fDefaultValue{};
    // the value the camera holds as far as the parameter knows
    T fCameraValue{};
};

// Gives one profile of a parameter a value for a while (a capture's settings)
// and, when destroyed, also while an exception passes, puts back the value and
// the source that profile had. A linked profile from 2 on is set apart (user
// source) meanwhile, so that the change neither edits profile 1 (two-way edit)
// nor unlinks the profile for good (unlink on write); linking it again gives it
// profile 1's value, the value it had. Every other profile, source and link
// stays as it was.
template <class T>
class TProfileValueOverride {
public:
    TProfileValueOverride(TZorvikParamOf<T>* AParam, std::int32_t AProfile, T AValue)
        : fParam(AParam), fProfile(AProfile), fSaved(AParam->ProfileValue(AProfile)),
          fSource(AParam->GetSource(AProfile)) {
        TZorvikParamsInterface* params = fParam->Params();
        const bool passesOn = params && params->LiveLinkAction() != llaDisable;
        if (fProfile >= 2 && fSource == psLink && passesOn) fParam->SetSource(fProfile, psUser);
        try {
            fParam->SetProfileValue(fProfile, std::move(AValue));
        } catch (...) {
            Restore();
            throw;
        }
    }
    ~TProfileValueOverride() {
        try {
            Restore();
        } catch (...) {
            // Profiles from 2 on never reach the driver, and the change lists
            // swallow their handlers' exceptions: nothing is left to report.
        }
    }
    TProfileValueOverride(const TProfileValueOverride&) = delete;
    TProfileValueOverride& operator=(const TProfileValueOverride&) = delete;

private:
    void Restore() {
        fParam->SetProfileValue(fProfile, T(fSaved));
        if (fParam->GetSource(fProfile) != fSource) fParam->SetSource(fProfile, fSource);
    }

    TZorvikParamOf<T>* fParam;
    std::int32_t fProfile;
    T fSaved;
    TParamSource fSource;
};
