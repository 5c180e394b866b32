/*
 * Implements the part of a camera parameter that does not depend on the type of its value: access,
 * units, display texts, driver calls, change signals and the stored options. Initialise settles
 * the access, and the kind-specific classes then fill the per-profile lists. Until those lists are
 * filled, checked profile indexes raise. Value handling is reached through virtual calls, so the
 * loops that store and restore options leave the value itself to WriteValueOption and
 * ReadValueOption. Driver refusals leave as EZorvikParamFail through RaiseParamFail.
 */
#include "camera/params/ZorvikParam.h"

#include <charconv>

#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "core/GuidDefs.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SParamAccessAuto, "Automatic");
RESOURCE_STRING(SParamAccessReadOnly, "Read-only");
RESOURCE_STRING(SParamAccessReadWrite, "Read-write");
RESOURCE_STRING(SParamAccessSelectable, "Selectable");
RESOURCE_STRING(SParamAccessWriteOnly, "Write-only");
RESOURCE_STRING(SParamAccessUnknown, "<unknown access>");
RESOURCE_STRING(SParamTypeBoolean, "Boolean");
RESOURCE_STRING(SParamTypeEnum, "Enum");
RESOURCE_STRING(SParamTypeInteger, "Integer");
RESOURCE_STRING(SParamTypeFloat, "Real");
RESOURCE_STRING(SParamTypeString, "String");
RESOURCE_STRING(SParamTypeReadout, "Readout");
RESOURCE_STRING(SParamTypeColorCal, "Color Calibration");
RESOURCE_STRING(SParamTypeUnknown, "<unknown type>");
RESOURCE_STRING(SParamSourceUser, "Set by user");
RESOURCE_STRING(SParamSourceLink, "Linked to Live View");
RESOURCE_STRING(SParamSourceDefault, "Factory default");
RESOURCE_STRING(SParamSourceNoChange, "No change");
RESOURCE_STRING(SParamSourceUnknown, "<unknown source>");
RESOURCE_STRING(SParamAttributeUnknown, "<unknown attribute>");
RESOURCE_STRING(SParamValueAndUnits, "%s %s");
RESOURCE_STRING(SParamIndexError, "List index out of bounds (%d)");

// Strips blanks and tabs from both ends and keeps those inside. For a text of blanks only, b runs
// up to e and the result is empty.
std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

}  // namespace

std::string ParamAccessAsString(TParamAccess Access) {
    switch (Access) {
    case paAuto: return LoadResString(SParamAccessAuto);
    case paReadOnly: return LoadResString(SParamAccessReadOnly);
    case paReadWrite: return LoadResString(SParamAccessReadWrite);
    case paSelectable: return LoadResString(SParamAccessSelectable);
    case paWriteOnly: return LoadResString(SParamAccessWriteOnly);
    }
    // Reached by a value outside the enumerators, such as a number cast to the type; the switch
    // has no default branch.
    return LoadResString(SParamAccessUnknown);
}

std::string ParamTypeAsString(TParamType Type) {
    switch (Type) {
    case ptBoolean: return LoadResString(SParamTypeBoolean);
    case ptEnum: return LoadResString(SParamTypeEnum);
    case ptInteger: return LoadResString(SParamTypeInteger);
    case ptFloat: return LoadResString(SParamTypeFloat);
    case ptString: return LoadResString(SParamTypeString);
    case ptReadout: return LoadResString(SParamTypeReadout);
    case ptColorCal: return LoadResString(SParamTypeColorCal);
    }
    // Empty rather than an "unknown" text: GetTypeAsString takes it as the sign to ask
    // GetNativeTypeAsString, which a kind can override.
    return {};
}

std::string ParamSourceAsString(TParamSource Source) {
    switch (Source) {
    case psUser: return LoadResString(SParamSourceUser);
    case psLink: return LoadResString(SParamSourceLink);
    case psDefault: return LoadResString(SParamSourceDefault);
    case psNoChange: return LoadResString(SParamSourceNoChange);
    }
    return LoadResString(SParamSourceUnknown);
}

// AValue is written only on success, so a caller keeps its old number when the text is rejected.
bool TryParseWholeNumber(std::string_view AText, std::int64_t& AValue) {
    std::string_view text = AText;
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);  // from_chars takes a minus only
    // A minus counts as a sign only when no plus was removed. "+-5" becomes "-5" with sign 0, so
    // the digit test below meets '-' and rejects it; "-" alone fails because its size equals sign.
    const std::size_t sign = !plus && !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() == sign || text[sign] < '0' || text[sign] > '9') return false;
    std::int64_t number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
    // Both tests are needed: ec reports a number beyond the Int64 range, while "12a" parses as 12
    // without error but stops before the end of the text.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    AValue = number;
    return true;
}

void RaiseProfileIndexError(std::int32_t iProfile) {
    throw EArgumentError(Format(LoadResString(SParamIndexError), {iProfile}));
}

// ---------------------------------------------------------------------------

TZorvikParam::TZorvikParam(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                           std::uint32_t ANativeID)
    : fParams(AParams),
      fCamera(AParams ? AParams->Camera() : nullptr),
      fID(AID),
      fName(Trimmed(AName)),
      fNativeID(ANativeID) {}

TZorvikParam::~TZorvikParam() = default;

std::int32_t TZorvikParam::ProfileCount() const { return fParams ? fParams->ProfileCount() : 0; }

// The limit is the number of profiles held here, not the size of the collection. The accessors
// index fVisibles and fSources after this check, so both must keep the same length.
void TZorvikParam::CheckProfile(std::int32_t iProfile) const {
    if (iProfile < 0 || iProfile >= ValueCount()) RaiseProfileIndexError(iProfile);
}

TLiveLinkAction TZorvikParam::SystemLiveLinkAction() const {
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    return system ? system->LiveLinkAction() : llaDisable;
}

// Without a camera the handle is -1, and the driver calls are still made with it.
std::int16_t TZorvikParam::CameraHandle() const { return fCamera ? fCamera->Handle() : std::int16_t(-1); }

bool TZorvikParam::GetVisible(std::int32_t iProfile) const {
    CheckProfile(iProfile);
    return fVisibles[static_cast<std::size_t>(iProfile)];
}

void TZorvikParam::SetVisible(std::int32_t iProfile, bool AValue) {
    CheckProfile(iProfile);
    fVisibles[static_cast<std::size_t>(iProfile)] = AValue;
}

// Keeps the flag in step with the text. No units signal is sent from here; a caller that needs one
// calls SignalUnitsChange.
void TZorvikParam::SetSimpleUnits(const std::string& AValue) {
    fSimpleUnits = AValue;
    fHasUnits = !AValue.empty();
}

// The first access other than paAuto stays. Set before Initialise, it also spares the driver query
// there.
void TZorvikParam::SetAccess(TParamAccess AValue) {
    if (fAccess == paAuto) fAccess = AValue;
}

bool TZorvikParam::GetSettable(std::int32_t iProfile) const {
    const TLiveLinkAction action = SystemLiveLinkAction();
    // GetSource is evaluated only when the action allows neither unlinking nor two-way editing, so
    // a bad index raises only in that case.
    const bool linkAllows = action == llaUnlinkOnWrite || action == llaTwoWayEdit || GetSource(iProfile) == psUser;
    return linkAllows && IsSettableAccess();
}

std::string TZorvikParam::GetAttributeAsString(TParamAttribute Attribute, std::int32_t iProfile) const {
    switch (Attribute) {
    case patID: return GetIDAsString();
    case patNativeID: return GetNativeIDAsString();
    case patAccess: return GetAccessAsString();
    case patType: return GetTypeAsString();
    case patSource: return GetSourceAsString(iProfile);
    case patCurrent: return GetAsString(iProfile);
    case patDefault: return DefaultAsString();
    case patMinimum: return GetMinAsString(iProfile);
    case patMaximum: return GetMaxAsString(iProfile);
    }
    return LoadResString(SParamAttributeUnknown);
}

TParamSource TZorvikParam::GetSource(std::int32_t iProfile) const {
    CheckProfile(iProfile);
    return fSources[static_cast<std::size_t>(iProfile)];
}

void TZorvikParam::LinkAllProfiles() {
    // Starts at 2 because profile 1 is the one the others link to. SetSource also gives each newly
    // linked profile the value of profile 1 and sends the signals.
    for (std::int32_t i = 2; i < ValueCount(); ++i) SetSource(i, psLink);
}

std::string TZorvikParam::GetIDAsString() const { return GUIDToString(fID); }

std::string TZorvikParam::GetNativeIDAsString() const {
    // lower-case digits, as the parameter lists show identifiers
    return AsciiLowerCase(Format("0x%.8x", {fNativeID}));
}

std::string TZorvikParam::GetTypeAsString() const {
    std::string text = ParamTypeAsString(fType);
    return text.empty() ? GetNativeTypeAsString() : text;
}

std::string TZorvikParam::GetSourceAsString(std::int32_t iProfile) const {
    return ParamSourceAsString(GetSource(iProfile));
}

void TZorvikParam::SignalChange(std::int32_t iProfile) { fOnChange.Send(this, iProfile); }

void TZorvikParam::SignalSourceChange(std::int32_t iProfile, TParamSource OldSource, TParamSource NewSource) {
    fOnSourceChange.Send(this, iProfile, OldSource, NewSource);
}

void TZorvikParam::SignalUnitsChange() { fOnUnitsChange.Send(this); }

void TZorvikParam::SignalAttributeChange() { fOnAttributeChange.Send(this); }

std::string TZorvikParam::AppendUnits(const std::string& AValue) const {
    if (fSimpleUnits.empty()) return AValue;
    return Format(LoadResString(SParamValueAndUnits), {AValue, fSimpleUnits});
}

std::string TZorvikParam::GetNativeTypeAsString() const { return LoadResString(SParamTypeUnknown); }

void TZorvikParam::Initialise(TParamInitOption InitOption) {
    // An access already decided is kept, and the driver is not asked.
    if (fAccess != paAuto) return;
    fZorvikAccess = 0;
    // Zeroed beforehand, so bytes the driver does not fill cannot add stray bits to the 16 taken
    // below.
    std::uint64_t buffer = 0;
    if (!qv_get_param(CameraHandle(), fNativeID, TZorvikParamAttribute::Access, &buffer))
        RaiseParamFail(TZorvikFunction::fn_get_param, fNativeID, ZorvikNoAttribute);
    fZorvikAccess = static_cast<std::uint16_t>(buffer);
    switch (fZorvikAccess) {
    case 1: fAccess = paReadOnly; break;
    case 2: fAccess = paReadWrite; break;
    case 3: fAccess = paReadOnly; break;
    case 4: fAccess = paWriteOnly; break;
    // The access stays undecided for other codes, so a later SetAccess can still settle it.
    default: fAccess = paAuto; break;
    }
}

TParamSource TZorvikParam::InitialSource(std::int32_t iProfile) const {
    if (fAccess == paReadOnly) return psDefault;
    // Profile 0 gets psUser here too, but FillProfiles then replaces it with the source it was
    // given.
    return iProfile <= 1 ? psUser : psLink;
}

void TZorvikParam::DriverGet(std::uint32_t ID, TZorvikParamAttribute Attribute, void* Buffer) const {
    if (!qv_get_param(CameraHandle(), ID, Attribute, Buffer))
        RaiseParamFail(TZorvikFunction::fn_get_param, ID, Attribute);
}

void TZorvikParam::DriverSet(std::uint32_t ID, const void* Buffer) const {
    if (!qv_set_param(CameraHandle(), ID, Buffer)) RaiseParamFail(TZorvikFunction::fn_set_param, ID, ZorvikNoAttribute);
}

void TZorvikParam::RaiseParamFail(TZorvikFunction Function, std::uint32_t ID, TZorvikParamAttribute Attribute) const {
    // The exception takes a non-const parameter, while the driver helpers that fail are const;
    // hence the cast.
    throw EZorvikParamFail(const_cast<TZorvikParam*>(this), Function, ID, Attribute);
}

void TZorvikParam::WriteProfileOptions(const std::string& Root) {
    if (!IsSettableAccess()) return;
    TRegistryHelper registry;
    if (!registry.OpenRootKey(Root, GetIDAsString(), true)) return;
    registry.PutString("Name", fName);
    // Least significant byte first whatever the machine's byte order: 0x01020304 is stored as 04
    // 03 02 01.
    const std::uint8_t id[4] = {std::uint8_t(fNativeID), std::uint8_t(fNativeID >> 8), std::uint8_t(fNativeID >> 16),
                                std::uint8_t(fNativeID >> 24)};
    registry.PutBinaryData("Zorvik ID", id, 4);
    if (!registry.OpenKey("Profiles", true)) return;
    // Each pass returns to this path first, because the pass before ended inside its own "<n>"
    // key; otherwise "1" would be opened below "0".
    const std::string profiles = "\\" + registry.CurrentPath();
    for (std::int32_t i = 0; i < ValueCount(); ++i) {
        // A profile whose key does not open is skipped and the others are still written.
        if (!registry.OpenKey(profiles, false) || !registry.OpenKey(std::to_string(i), true)) continue;
        WriteValueOption(registry, i);
        registry.PutString("Display", GetAsString(i));
        // Stored as the enumerator's number. ReadProfileOptions does not take it back, so the
        // sources in memory decide what is restored.
        registry.PutInteger("Source", static_cast<std::int32_t>(fSources[static_cast<std::size_t>(i)]));
        registry.PutBool("Visible", fVisibles[static_cast<std::size_t>(i)]);
    }
}

void TZorvikParam::ReadProfileOptions(const std::string& Root) {
    if (!IsSettableAccess()) return;
    TRegistryHelper registry;
    if (!registry.OpenRootKey(Root, GetIDAsString(), true) || !registry.OpenKey("Profiles", true)) return;
    const std::string profiles = "\\" + registry.CurrentPath();
    // Profile 0 is written but not restored, since it mirrors the camera.
    for (std::int32_t i = 1; i < ValueCount(); ++i) {
        if (!RestoresOption(i)) continue;
        if (!registry.OpenKey(profiles, false) || !registry.OpenKey(std::to_string(i), true)) continue;
        ReadValueOption(registry, i);
    }
    // Must follow the loop: linked profiles copy the value just restored to profile 1. If profile
    // 1 reads 20, a linked profile 3 becomes 20 as well.
    FollowSourcesOfOptions();
}
