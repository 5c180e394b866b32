/*
 * Walks the driver's feature and parameter indices and builds a tree from what it finds: the
 * collection selects a feature index and constructs a feature, which selects each parameter index
 * in turn and constructs a parameter that reads itself. The selected index pair is state held by
 * the driver and shared by the whole tree, so a selection has to come before the read or write
 * that depends on it. Changes travel up through events from parameter to feature to collection,
 * while values travel down through the feature's WriteToCamera, which selects both indices again.
 * Stored settings are matched by native identifier, not by index.
 */
#include "camera/params/ZorvikPostProcessing.h"

#include <algorithm>

#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParam.h"
#include "core/RegistryHelper.h"
#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SPostProcessingFeature, "Feature");
RESOURCE_STRING(SPostProcessingParam, "Param");
RESOURCE_STRING(SPostProcessingNo, "No");
RESOURCE_STRING(SPostProcessingYes, "Yes");

constexpr std::uint32_t MaxNameLength = 4096;

std::int16_t HandleOf(TZorvikCameraInterface* camera) { return camera ? camera->Handle() : std::int16_t(-1); }

// One 64-bit-buffer read of an attribute; false (the error cleared) on failure.
bool Get(TZorvikCameraInterface* camera, std::uint32_t id, TZorvikParamAttribute attribute, std::uint64_t& value) {
    // Zeroed before the call so that a value narrower than 64 bits leaves no stray upper bytes;
    // callers then cast to the width they expect.
    value = 0;
    if (qv_get_param(HandleOf(camera), id, attribute, &value)) return true;
    qv_error_code();
    return false;
}

bool Set16(TZorvikCameraInterface* camera, std::uint32_t id, std::int32_t value) {
    // The driver is handed the address of a 16-bit variable, so the wider argument is narrowed
    // first; callers must keep it within the int16 range.
    const std::int16_t v = static_cast<std::int16_t>(value);
    if (qv_set_param(HandleOf(camera), id, &v)) return true;
    qv_error_code();
    return false;
}

// The driver's text of a name parameter: its length from ATTR_COUNT, at most
// that many bytes less the zero; empty when a read fails.
std::string DriverName(TZorvikCameraInterface* camera, std::uint32_t id) {
    std::uint64_t length = 0;
    // The length counts the closing zero, so 1 already means an empty name. A length above the
    // maximum is refused, not cut short.
    if (!Get(camera, id, TZorvikParamAttribute::Count, length) || length <= 1 || length > MaxNameLength) return {};
    // Sized for the maximum and not for the reported length, with one zero byte beyond it.
    std::vector<char> buffer(MaxNameLength + 1, 0);
    if (!qv_get_param(HandleOf(camera), id, TZorvikParamAttribute::Current, buffer.data())) {
        qv_error_code();
        return {};
    }
    // Stops at the reported length or at an earlier zero: a length of 6 gives at most 5
    // characters, and fewer if the driver padded the name.
    std::size_t n = 0;
    while (n < length - 1 && buffer[n] != 0) ++n;
    return AnsiToUtf8(std::string_view(buffer.data(), n));
}

std::string TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// The key of an owner below Root, named by the owner's identifier in decimal.
bool OpenOwnKey(TRegistryHelper& registry, const std::string& Root, std::uint32_t id) {
    return registry.OpenRootKey(Root, std::to_string(id), true);
}

// Returns the first match in list order, so among equal names the earlier entry wins; null when
// none matches.
template <class TList>
auto FindByName(const TList& list, const std::string& name) -> typename TList::value_type {
    for (auto* e : list)
        if (SameTextAscii(e->Name(), name)) return e;
    return nullptr;
}

}  // namespace

// ===========================================================================
// Parameter

TZorvikPostProcessingParam::TZorvikPostProcessingParam(TZorvikPostProcessingFeature* AFeature,
                                                       std::int16_t AParamIndex)
    : fParamIndex(AParamIndex), fFeature(AFeature) {
    // Needs fFeature, set by the initialiser list. The feature may still be inside its own
    // constructor here, but its camera pointer is already set, and that is what Initialise asks it
    // for.
    Initialise();
}

TZorvikPostProcessingFeatureInterface* TZorvikPostProcessingParam::Feature() const { return fFeature; }

// Reads whichever feature and parameter the driver has selected and selects nothing itself, so the
// caller must set both indices first. A failed read leaves that number as it was, which is 0 after
// construction.
void TZorvikPostProcessingParam::Initialise() {
    TZorvikCameraInterface* camera = fFeature->Camera();
    std::uint64_t v = 0;
    if (Get(camera, PARAM_PP_PARAM_ID, TZorvikParamAttribute::Current, v)) fNativeID = static_cast<std::uint32_t>(v);
    // The name comes from the identifier's known name, then the driver's own text, then a generic
    // word, so it is not left empty merely because the driver gives none.
    fName = ZorvikPostProcessingParamName(fNativeID);
    if (fName.empty()) fName = DriverName(camera, PARAM_PP_PARAM_NAME);
    if (fName.empty()) fName = LoadResString(SPostProcessingParam);
    fAccess = paReadWrite;
    if (Get(camera, PARAM_PP_PARAM, TZorvikParamAttribute::Access, v)) {
        const std::uint16_t access = static_cast<std::uint16_t>(v);
        // Codes 1 and 3 become read-only and 4 write-only; any other code, like a failed read,
        // leaves the parameter readable and writable.
        fAccess = access == 1 || access == 3 ? paReadOnly : access == 4 ? paWriteOnly : paReadWrite;
    }
    if (Get(camera, PARAM_PP_PARAM, TZorvikParamAttribute::Default, v)) fDefaultValue = static_cast<std::uint32_t>(v);
    if (Get(camera, PARAM_PP_PARAM, TZorvikParamAttribute::Min, v)) fMinValue = static_cast<std::uint32_t>(v);
    if (Get(camera, PARAM_PP_PARAM, TZorvikParamAttribute::Max, v)) fMaxValue = static_cast<std::uint32_t>(v);
    if (Get(camera, PARAM_PP_PARAM, TZorvikParamAttribute::Current, v)) fValue = static_cast<std::uint32_t>(v);
}

std::string TZorvikPostProcessingParam::ValueText(std::uint32_t v) const {
    if (IsBoolean()) return LoadResString(v ? SPostProcessingYes : SPostProcessingNo);
    return std::to_string(v);
}

void TZorvikPostProcessingParam::SetValue(std::uint32_t AValue) {
    if (AValue == fValue) return;
    if (fAccess != paReadWrite && fAccess != paWriteOnly) return;
    // std::clamp requires the lower bound not to exceed the upper. If the minimum were 5 and the
    // maximum read had failed and left 0, the range becomes 5 to 5.
    fValue = std::clamp(AValue, fMinValue, std::max(fMinValue, fMaxValue));
    // Listeners run before the pending flag is updated and before the write. The write below takes
    // fValue afterwards, so a value set by a listener is the one sent.
    DoChange();
    TZorvikCameraInterface* camera = fFeature->Camera();
    // An idle camera also clears an earlier pending mark, since the newer value is written now and
    // replaces the one that waited.
    fWritePending = camera && camera->IsBusy();
    if (!fWritePending) fFeature->WriteToCamera(fParamIndex, fValue);
}

bool TZorvikPostProcessingParam::TryParseInput(const std::string& AValue) {
    std::int64_t number = 0;
    if (!TryParseWholeNumber(TrimBlanks(AValue), number)) return false;
    // Clamped in 64 bits before narrowing so that nothing wraps: with a range of 0 to 255, -5
    // gives 0 and 5000000000 gives 255. True means the text was a number; SetValue may still
    // ignore it for a read-only parameter.
    const std::int64_t clamped = std::clamp<std::int64_t>(number, fMinValue, std::max(fMinValue, fMaxValue));
    SetValue(static_cast<std::uint32_t>(clamped));
    return true;
}

// Sends the value held here without reading the camera first, so ForceWrite puts the program's
// values back on the driver. The busy check is made by the collection's Apply, not here.
void TZorvikPostProcessingParam::Apply(bool ForceWrite) {
    if (fWritePending || ForceWrite) fFeature->WriteToCamera(fParamIndex, fValue);
    fWritePending = false;
}

void TZorvikPostProcessingParam::WriteOptions(const std::string& Root) {
    TRegistryHelper registry;
    if (!OpenOwnKey(registry, Root, fNativeID)) return;
    registry.PutString("Name", fName);
    // Stored as a signed number and cast back on reading, so 4294967295 is kept as -1 and returns
    // unchanged.
    registry.PutInteger("Value", static_cast<std::int32_t>(fValue));
}

void TZorvikPostProcessingParam::ReadOptions(const std::string& Root) {
    TRegistryHelper registry;
    if (!OpenOwnKey(registry, Root, fNativeID) || fAccess == paReadOnly) return;
    const std::uint32_t v =
        static_cast<std::uint32_t>(registry.GetInteger("Value", static_cast<std::int32_t>(fValue)));
    // A stored value outside the camera's present range is dropped, not clamped, and the current
    // value stays.
    if (v < fMinValue || v > fMaxValue || v == fValue) return;
    fValue = v;
    // Set directly, without SetValue, so no change event is sent; the mark makes the feature's
    // Apply write it once its parameters are read.
    fWritePending = true;
}

// ===========================================================================
// Feature

TZorvikPostProcessingFeature::TZorvikPostProcessingFeature(TZorvikCameraInterface* ACamera,
                                                           std::int16_t AFeatureIndex)
    : fCamera(ACamera), fFeatureIndex(AFeatureIndex) {
    Initialise();
}

TZorvikPostProcessingFeature::~TZorvikPostProcessingFeature() {
    // Done while the parameters still exist; the member destructors free them after this body.
    for (auto& p : fOwned) p->OnChange()->Remove(this, &TZorvikPostProcessingFeature::ParamChange);
}

// Expects the feature index to be selected already; from here on just the parameter index is
// moved.
void TZorvikPostProcessingFeature::Initialise() {
    std::uint64_t v = 0;
    if (Get(fCamera, PARAM_PP_FEAT_ID, TZorvikParamAttribute::Current, v)) fNativeID = static_cast<std::uint32_t>(v);
    fName = ZorvikPostProcessingFunctionName(fNativeID);
    if (fName.empty()) fName = DriverName(fCamera, PARAM_PP_FEAT_NAME);
    if (fName.empty()) fName = LoadResString(SPostProcessingFeature);
    if (!Get(fCamera, PARAM_PP_PARAM_INDEX, TZorvikParamAttribute::Max, v)) return;
    // The driver reports the highest index, not a count: 3 gives indices 0 to 3, a negative number
    // gives no parameters, and 1000 is held at 255.
    const std::int32_t last = std::min<std::int32_t>(static_cast<std::int16_t>(v), MaxZorvikPostProcessingEntries - 1);
    for (std::int32_t j = 0; j <= last; ++j) {
        // Must precede the constructor, which reads the selected parameter. A refused index is
        // skipped, so a position in fParams can differ from the driver's index; each parameter
        // therefore keeps its own.
        if (!Set16(fCamera, PARAM_PP_PARAM_INDEX, j)) continue;
        auto param = std::make_unique<TZorvikPostProcessingParam>(this, static_cast<std::int16_t>(j));
        param->OnChange()->Add(this, &TZorvikPostProcessingFeature::ParamChange);
        // fParams holds plain pointers for callers and fOwned the ownership; the pointer is taken
        // before the move empties param.
        fParams.push_back(param.get());
        fOwned.push_back(std::move(param));
    }
}

bool TZorvikPostProcessingFeature::WritePending() const {
    return std::any_of(fParams.begin(), fParams.end(), [](auto* p) { return p->WritePending(); });
}

void TZorvikPostProcessingFeature::Apply(bool ForceWrite) {
    for (auto* p : fParams) p->Apply(ForceWrite);
}

TZorvikPostProcessingParamInterface* TZorvikPostProcessingFeature::FindParam(std::uint16_t FromID) const {
    for (auto* p : fParams)
        if (p->NativeID() == FromID) return p;
    return nullptr;
}

TZorvikPostProcessingParamInterface* TZorvikPostProcessingFeature::FindParam(const std::string& FromName) const {
    return FindByName(fParams, FromName);
}

// Matches by identifier and not by address, so a parameter of another tree finds its counterpart
// here.
TZorvikPostProcessingParamInterface* TZorvikPostProcessingFeature::FindParam(
    const TZorvikPostProcessingParamInterface* FromParam) const {
    return FromParam ? FindParam(FromParam->NativeID()) : nullptr;
}

void TZorvikPostProcessingFeature::WriteToCamera(std::int32_t ParamIndex, std::uint32_t Value) {
    // The feature goes first because the parameter index is counted within it. If either selection
    // fails the value is not sent, as it would land on whatever was selected before.
    if (!Set16(fCamera, PARAM_PP_INDEX, fFeatureIndex) || !Set16(fCamera, PARAM_PP_PARAM_INDEX, ParamIndex)) return;
    if (!qv_set_param(HandleOf(fCamera), PARAM_PP_PARAM, &Value)) qv_error_code();
}

// A result of 0 can be a real value or a failure. The parameter's held value is not updated.
std::uint32_t TZorvikPostProcessingFeature::ReadFromCamera(std::int32_t ParamIndex) {
    std::uint64_t v = 0;
    if (!Set16(fCamera, PARAM_PP_INDEX, fFeatureIndex) || !Set16(fCamera, PARAM_PP_PARAM_INDEX, ParamIndex) ||
        !Get(fCamera, PARAM_PP_PARAM, TZorvikParamAttribute::Current, v))
        return 0;
    return static_cast<std::uint32_t>(v);
}

void TZorvikPostProcessingFeature::WriteOptions(const std::string& Root) {
    TRegistryHelper registry;
    if (!OpenOwnKey(registry, Root, fNativeID)) return;
    registry.PutString("Name", fName);
    if (!registry.OpenKey("Parameters", true)) return;
    // Each parameter opens its key with a registry helper of its own, so it needs the full path.
    // Feature 7 with parameter 12 ends up under 7\Parameters\12 below Root.
    const std::string parameters = "\\" + registry.CurrentPath();
    for (auto& p : fOwned) p->WriteOptions(parameters);
}

void TZorvikPostProcessingFeature::ReadOptions(const std::string& Root) {
    TRegistryHelper registry;
    if (!OpenOwnKey(registry, Root, fNativeID) || !registry.OpenKey("Parameters", true)) return;
    const std::string parameters = "\\" + registry.CurrentPath();
    for (auto& p : fOwned) p->ReadOptions(parameters);
    // Writes the parameters whose stored value was just taken over, along with those already
    // waiting.
    Apply(false);
}

// ===========================================================================
// Collection

TZorvikPostProcessing::~TZorvikPostProcessing() { Clear(); }

void TZorvikPostProcessing::Clear() {
    for (auto& f : fOwned) {
        f->OnEnabledChange()->Remove(this, &TZorvikPostProcessing::FeatureEnabledChange);
        f->OnParamChange()->Remove(this, &TZorvikPostProcessing::FeatureParamChange);
    }
    // The plain pointers go before the objects they point to. Pointers that callers took from
    // Features() or FindFeature are invalid after this.
    fFeatures.clear();
    fOwned.clear();
}

void TZorvikPostProcessing::Initialise() {
    Clear();
    TZorvikParamsInterface* params = fCamera ? fCamera->Params() : nullptr;
    // A camera without the post-processing index parameter is left with an empty list.
    if (!params || !params->NativeParams().Contains(TZorvikNativeParam::PostProcIndex)) return;
    std::uint64_t v = 0;
    if (!Get(fCamera, PARAM_PP_INDEX, TZorvikParamAttribute::Max, v)) return;
    const std::int32_t last = std::min<std::int32_t>(static_cast<std::int16_t>(v), MaxZorvikPostProcessingEntries - 1);
    for (std::int32_t i = 0; i <= last; ++i) {
        // The feature's constructor reads the selected feature, so this selection has to succeed
        // first; a refused index is skipped.
        if (!Set16(fCamera, PARAM_PP_INDEX, i)) continue;
        auto feature = std::make_unique<TZorvikPostProcessingFeature>(fCamera, static_cast<std::int16_t>(i));
        feature->OnEnabledChange()->Add(this, &TZorvikPostProcessing::FeatureEnabledChange);
        feature->OnParamChange()->Add(this, &TZorvikPostProcessing::FeatureParamChange);
        fFeatures.push_back(feature.get());
        fOwned.push_back(std::move(feature));
    }
    // Sorts the visible list while fOwned stays in driver order. Position is then no longer the
    // driver's index, which each feature carries itself: "Sharpen" at 0 and "Denoise" at 1 are
    // listed the other way round, yet "Denoise" still writes to index 1. Equal names keep driver
    // order.
    std::stable_sort(fFeatures.begin(), fFeatures.end(),
                     [](auto* a, auto* b) { return CompareTextAscii(a->Name(), b->Name()) < 0; });
}

bool TZorvikPostProcessing::WritePending() const {
    return std::any_of(fFeatures.begin(), fFeatures.end(), [](auto* f) { return f->WritePending(); });
}

void TZorvikPostProcessing::Apply(bool ForceWrite) {
    // Pending marks stay set, so a later call while the camera is idle still writes the values.
    if (fCamera && fCamera->IsBusy()) return;
    for (auto* f : fFeatures) f->Apply(ForceWrite);
}

TZorvikPostProcessingFeatureInterface* TZorvikPostProcessing::FindFeature(std::uint16_t FromID) const {
    for (auto* f : fFeatures)
        if (f->NativeID() == FromID) return f;
    return nullptr;
}

TZorvikPostProcessingFeatureInterface* TZorvikPostProcessing::FindFeature(const std::string& FromName) const {
    return FindByName(fFeatures, FromName);
}

// Compares identifiers, so a feature from another camera's tree can be looked up here; null gives
// null.
TZorvikPostProcessingFeatureInterface* TZorvikPostProcessing::FindFeature(
    const TZorvikPostProcessingFeatureInterface* FromFeature) const {
    return FromFeature ? FindFeature(FromFeature->NativeID()) : nullptr;
}

void TZorvikPostProcessing::WriteOptions(const std::string& Root) {
    TRegistryHelper registry;
    if (!registry.OpenRootKey(Root, "Functions", true)) return;
    const std::string functions = "\\" + registry.CurrentPath();
    // Features are stored under their identifiers, so two with the same identifier share a key and
    // the later one in name order overwrites the other's entries.
    for (auto* f : fFeatures) f->WriteOptions(functions);
}

void TZorvikPostProcessing::ReadOptions(const std::string& Root) {
    TRegistryHelper registry;
    if (!registry.OpenRootKey(Root, "Functions", true)) return;
    const std::string functions = "\\" + registry.CurrentPath();
    // Each feature applies its own values before the next is read, so the driver's selection moves
    // from feature to feature during the loop.
    for (auto* f : fFeatures) f->ReadOptions(functions);
}
