/*
 * Holds camera parameters in memory, each with a value and a source per profile. The collection
 * creates and owns the parameters, subscribes to their events and passes these on to its own lists
 * with the parameter still as the sender. Profiles live in two places that must keep step: the
 * collection's FProfiles and a slot vector in each parameter, which is why AddProfile and
 * DeleteProfile change both. A write that alters nothing sends no event, and a real one stores
 * first and then sends.
 */
#include "support/FakeZorvikParams.h"

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

// ---------------------------------------------------------------------------
// TFakeZorvikParam

TFakeZorvikParam::TFakeZorvikParam(TFakeZorvikParams* AParams, const std::string& AName, const TGUID& AID,
                                   TParamType AType, std::uint32_t ANativeID, const std::string& ADefault)
    : FParams(AParams), FName(AName), FID(AID), FType(AType), FNativeID(ANativeID), FDefault(ADefault) {
    // One slot per profile the collection has now, so a parameter added late still matches: four
    // with the initial profiles, one when there is no collection.
    FProfiles.resize(static_cast<std::size_t>(AParams ? AParams->ProfileCount() : 1));
    for (TProfileSlot& s : FProfiles) s.Value = ADefault;
}

TFakeZorvikParam::TProfileSlot& TFakeZorvikParam::Slot(std::int32_t iProfile) {
    if (iProfile < 0 || iProfile >= static_cast<std::int32_t>(FProfiles.size()))
        throw EArgumentError(Format("Profile index %d out of range", {iProfile}));
    return FProfiles[static_cast<std::size_t>(iProfile)];
}

const TFakeZorvikParam::TProfileSlot& TFakeZorvikParam::Slot(std::int32_t iProfile) const {
    // Shares the range check of the non-const overload; the cast only serves to reach it, as that
    // overload modifies nothing.
    return const_cast<TFakeZorvikParam*>(this)->Slot(iProfile);
}

std::string TFakeZorvikParam::GetValue(std::int32_t iProfile) const { return Slot(iProfile).Value; }

void TFakeZorvikParam::SetValue(std::int32_t iProfile, const std::string& AValue) {
    TProfileSlot& s = Slot(iProfile);
    if (s.Value == AValue) return;
    s.Value = AValue;
    FOnChange.Send(this, iProfile);
}

TZorvikCameraInterface* TFakeZorvikParam::Camera() const { return FParams ? FParams->Camera() : nullptr; }

TZorvikParamsInterface* TFakeZorvikParam::Params() const { return FParams; }

bool TFakeZorvikParam::GetEqualsDefault(std::int32_t iProfile) const {
    const TProfileSlot& s = Slot(iProfile);
    // A slot whose source is psDefault counts as equal whatever text its Value holds, since
    // SetSource leaves Value alone.
    return s.Source == psDefault || s.Value == FDefault;
}

void TFakeZorvikParam::SetSimpleUnits(const std::string& AValue) {
    if (FSimpleUnits == AValue) return;
    FSimpleUnits = AValue;
    FOnUnitsChange.Send(this);
}

void TFakeZorvikParam::SetAccess(TParamAccess AValue) {
    if (FAccess == AValue) return;
    FAccess = AValue;
    FOnAttributeChange.Send(this);
}

bool TFakeZorvikParam::GetSettable(std::int32_t iProfile) const {
    // Access is tested first, so a parameter that is not writable returns false even for a profile
    // index that Slot would reject with an exception.
    const bool writable = FAccess == paReadWrite || FAccess == paSelectable || FAccess == paWriteOnly;
    return writable && Slot(iProfile).Source == psUser;
}

std::string TFakeZorvikParam::GetAttributeAsString(TParamAttribute Attribute, std::int32_t iProfile) const {
    switch (Attribute) {
        case patID: return GUIDToString(FID);
        case patNativeID: return Format("0x%.8x", {FNativeID});
        // Of these attributes only the current value depends on iProfile, so only here can a bad
        // index throw.
        case patCurrent: return GetValue(iProfile);
        case patDefault: return FDefault;
        default: return std::string();
    }
}

void TFakeZorvikParam::SetSource(std::int32_t iProfile, TParamSource ASource) {
    TProfileSlot& s = Slot(iProfile);
    if (s.Source == ASource) return;
    // Saved before the overwrite because the event reports both the old and the new source.
    const TParamSource old = s.Source;
    s.Source = ASource;
    FOnSourceChange.Send(this, iProfile, old, ASource);
}

bool TFakeZorvikParam::TryParseInput(std::int32_t iProfile, const std::string& AValue) {
    // No parsing takes place: once the slot is settable any text is stored, and true comes back
    // even if it equals the old value.
    if (!GetSettable(iProfile)) return false;
    SetValue(iProfile, AValue);
    return true;
}

void TFakeZorvikParam::CopyValue(std::int32_t FromProfile, std::int32_t ToProfile) {
    // Copies the value alone, not the source, and skips the GetSettable test that TryParseInput
    // makes.
    SetValue(ToProfile, GetValue(FromProfile));
}

void TFakeZorvikParam::AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) {}

void TFakeZorvikParam::AddProfile(std::int32_t CloneProfile) {
    TProfileSlot copy = Slot(CloneProfile);
    FProfiles.push_back(copy);
}

void TFakeZorvikParam::DeleteProfile(std::int32_t iProfile) {
    // Called only for its exception on a bad index, which must come before erase gets an invalid
    // iterator.
    Slot(iProfile);
    FProfiles.erase(FProfiles.begin() + iProfile);
}

void TFakeZorvikParam::LinkAllProfiles() {
    // Starts at 2, so profiles 0 and 1 keep their source; with the initial four, Image and Movie
    // become linked.
    for (std::int32_t i = 2; i < static_cast<std::int32_t>(FProfiles.size()); ++i) SetSource(i, psLink);
}

// ---------------------------------------------------------------------------
// TFakeZorvikParams

TFakeZorvikParams::TFakeZorvikParams(TZorvikCameraInterface* ACamera)
    : FCamera(ACamera), FProfiles{{"Camera", ""}, {"Live View", ""}, {"Image", ""}, {"Movie", ""}} {}

TFakeZorvikParams::~TFakeZorvikParams() {
    // The collection dies with its parameters: nothing to unsubscribe from.
}

TFakeZorvikParam* TFakeZorvikParams::AddParam(const std::string& AName, const TGUID& AID, TParamType AType,
                                              std::uint32_t ANativeID, const std::string& ADefault) {
    auto param = std::make_unique<TFakeZorvikParam>(this, AName, AID, AType, ANativeID, ADefault);
    TFakeZorvikParam* p = param.get();
    FOwned.push_back(std::move(param));
    // FItems borrows what FOwned owns. Both are filled before OnParamAdd is sent so that a handler
    // can already find the parameter.
    FItems.push_back(p);
    Subscribe(p);
    FOnParamAdd.Send(p);
    return p;
}

void TFakeZorvikParams::DeleteParam(TZorvikParamInterface* AParam) {
    auto it = std::find_if(FOwned.begin(), FOwned.end(), [&](const auto& p) { return p.get() == AParam; });
    if (it == FOwned.end()) return;
    // Sent while the parameter is still listed and alive, so handlers can read it. FOwned is
    // erased last because that destroys the object, after which AParam dangles.
    FOnParamDelete.Send(AParam);
    Unsubscribe(AParam);
    FItems.erase(std::find(FItems.begin(), FItems.end(), AParam));
    FOwned.erase(it);
}

void TFakeZorvikParams::Subscribe(TZorvikParamInterface* AParam) {
    AParam->OnChange()->Add(TZorvikParamProfileEvent(this, &TFakeZorvikParams::ParamChanged));
    AParam->OnSourceChange()->Add(TZorvikParamSourceEvent(this, &TFakeZorvikParams::ParamSourceChanged));
    AParam->OnUnitsChange()->Add(TZorvikParamEvent(this, &TFakeZorvikParams::ParamUnitsChanged));
    AParam->OnAttributeChange()->Add(TZorvikParamEvent(this, &TFakeZorvikParams::ParamAttributeChanged));
}

// Mirrors Subscribe; a handler added there needs its removal here.
void TFakeZorvikParams::Unsubscribe(TZorvikParamInterface* AParam) {
    AParam->OnChange()->Remove(TZorvikParamProfileEvent(this, &TFakeZorvikParams::ParamChanged));
    AParam->OnSourceChange()->Remove(TZorvikParamSourceEvent(this, &TFakeZorvikParams::ParamSourceChanged));
    AParam->OnUnitsChange()->Remove(TZorvikParamEvent(this, &TFakeZorvikParams::ParamUnitsChanged));
    AParam->OnAttributeChange()->Remove(TZorvikParamEvent(this, &TFakeZorvikParams::ParamAttributeChanged));
}

void TFakeZorvikParams::ParamChanged(TZorvikParamInterface* Sender, std::int32_t iProfile) {
    FOnParamChange.Send(Sender, iProfile);
}

void TFakeZorvikParams::ParamSourceChanged(TZorvikParamInterface* Sender, std::int32_t iProfile,
                                           TParamSource OldSource, TParamSource NewSource) {
    FOnParamSourceChange.Send(Sender, iProfile, OldSource, NewSource);
}

void TFakeZorvikParams::ParamUnitsChanged(TZorvikParamInterface* Sender) { FOnParamUnitsChange.Send(Sender); }

void TFakeZorvikParams::ParamAttributeChanged(TZorvikParamInterface* Sender) {
    FOnParamAttributeChange.Send(Sender);
}

std::string TFakeZorvikParams::GetProfileName(std::int32_t iProfile) const {
    // An unknown index yields an empty string here, where a parameter's Slot would throw.
    return ValidProfile(iProfile) ? FProfiles[static_cast<std::size_t>(iProfile)].Name : std::string();
}

void TFakeZorvikParams::SetProfileName(std::int32_t iProfile, const std::string& Value) {
    if (!ValidProfile(iProfile) || FProfiles[static_cast<std::size_t>(iProfile)].Name == Value) return;
    FProfiles[static_cast<std::size_t>(iProfile)].Name = Value;
    FOnProfileNameChange.Send(this, iProfile);
}

std::string TFakeZorvikParams::GetProfileDescription(std::int32_t iProfile) const {
    return ValidProfile(iProfile) ? FProfiles[static_cast<std::size_t>(iProfile)].Description : std::string();
}

void TFakeZorvikParams::SetProfileDescription(std::int32_t iProfile, const std::string& Value) {
    if (!ValidProfile(iProfile) || FProfiles[static_cast<std::size_t>(iProfile)].Description == Value) return;
    FProfiles[static_cast<std::size_t>(iProfile)].Description = Value;
    FOnProfileDescriptionChange.Send(this, iProfile);
}

bool TFakeZorvikParams::WritePending() const {
    return std::any_of(FItems.begin(), FItems.end(), [](const auto* p) { return p->WritePending(); });
}

std::int32_t TFakeZorvikParams::AddProfile(const std::string& NewName, std::int32_t CloneProfile) {
    // Checked before the loop so that a bad index leaves the parameters untouched.
    if (!ValidProfile(CloneProfile)) throw EArgumentError(Format("Profile index %d out of range", {CloneProfile}));
    // Parameters clone value and source from the given profile, but the new profile's description
    // starts empty. Starting from four profiles the new index is 4.
    for (auto& p : FOwned) p->AddProfile(CloneProfile);
    FProfiles.push_back({NewName, ""});
    const std::int32_t index = ProfileCount() - 1;
    FOnProfileAdd.Send(this, index);
    return index;
}

void TFakeZorvikParams::DeleteProfile(std::int32_t iProfile) {
    if (!ValidProfile(iProfile)) return;
    // Handlers run while the name and slots still exist. Afterwards later profiles move down by
    // one: deleting 1 of the initial four puts Image at 1.
    FOnProfileDelete.Send(this, iProfile);
    for (auto& p : FOwned) p->DeleteProfile(iProfile);
    FProfiles.erase(FProfiles.begin() + iProfile);
}

void TFakeZorvikParams::Apply(std::int32_t iProfile) {
    // Logged before the check, so requests with an invalid index are recorded too, though no
    // parameter is applied.
    FApplied.push_back(iProfile);
    if (!ValidProfile(iProfile)) return;
    for (auto* p : FItems) p->Apply(iProfile);
}

TZorvikMetadataParamList TFakeZorvikParams::FetchMetadata(std::int32_t iProfile) {
    TZorvikMetadataParamList list;
    for (auto* p : FItems) p->AddMetadata(list, iProfile);
    return list;
}

TZorvikParamInterface* TFakeZorvikParams::FindParam(const TGUID& FromID) const {
    for (auto* p : FItems)
        if (p->ID() == FromID) return p;
    return nullptr;
}

TZorvikParamInterface* TFakeZorvikParams::FindParam(const std::string& FromName) const {
    for (auto* p : FItems)
        if (SameTextAscii(p->Name(), FromName)) return p;
    return nullptr;
}

TZorvikParamInterface* TFakeZorvikParams::FindParam(const TZorvikParamInterface* FromParam) const {
    // Matches by ID, so a parameter of another camera finds its counterpart in this collection.
    return FromParam ? FindParam(FromParam->ID()) : nullptr;
}

std::int32_t TFakeZorvikParams::FindProfile(const std::string& FromName) const {
    // The lowest index wins when names repeat; -1 means no match.
    for (std::size_t i = 0; i < FProfiles.size(); ++i)
        if (SameTextAscii(FProfiles[i].Name, FromName)) return static_cast<std::int32_t>(i);
    return -1;
}
