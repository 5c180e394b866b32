/*
 * Connects camera parameters to driver parameters: values are fetched with DriverGet, held per
 * profile, shown and parsed as text, and saved under "Value" in the registry. A parameter must be
 * initialised before its other methods are of use, because Initialise loads choices or limits
 * first, then the start value and default, and hands them to FillProfiles for the profiles. After
 * that, typed text passes through TryParseInput to SetValue, while stored options go through
 * ReadValueOption to StoreOption. The time and temperature kinds reuse the integer path and change
 * mainly how a number is shown and typed. What Initialise reads is decided largely by the
 * parameter's access.
 */
#include "camera/params/ZorvikParamsNative.h"

#include <cmath>
#include <limits>

#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikMetadata.h"
#include "camera/params/ZorvikTime.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SBooleanFalse, "False");
RESOURCE_STRING(SBooleanTrue, "True");
RESOURCE_STRING(SBooleanNo, "No");
RESOURCE_STRING(SBooleanYes, "Yes");
RESOURCE_STRING(SBooleanZero, "0");
RESOURCE_STRING(SBooleanOne, "1");
RESOURCE_STRING(SBooleanUnloaded, "Unloaded");
RESOURCE_STRING(SBooleanLoaded, "Loaded");
RESOURCE_STRING(SBooleanDisabled, "Disabled");
RESOURCE_STRING(SBooleanEnabled, "Enabled");
// The arguments are the parameter's name and then the numeric value; both users of this text pass
// them in that order.
RESOURCE_STRING(SEnumUnnamedChoice, "%s (%d)");

// Removes spaces and tabs at both ends and nothing else, so a line break stays and makes a later
// number parse see it. Blank input gives an empty string.
std::string TrimValue(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// The text in a driver buffer: up to its first zero byte, at most Length bytes,
// from the 8-bit code page.
std::string DriverText(const std::vector<char>& buffer, std::size_t Length) {
    std::size_t n = 0;
    // The smaller bound keeps the scan inside the buffer even when the caller's length exceeds it.
    const std::size_t limit = std::min(Length, buffer.size());
    while (n < limit && buffer[n] != 0) ++n;
    return AnsiToUtf8(std::string_view(buffer.data(), n));
}

// Profile 0's value and source and the default of the numeric kinds, by access:
// read-only and read-write start from the camera (read-write reads the
// default a second time), write-only at 0 or the minimum, and an unresolved or
// selectable access, which reads nothing more, at the default.
template <class T>
struct TNumericStart {
    T Value{};
    TParamSource Source = psUser;
};

// Min and Max are references to the very fields that ReadLimits fills, so the write-only case sees
// the fresh limits although they are passed in beforehand. Passing copies would make it test the
// old limits.
template <class T, class FCurrent, class FLimits, class FNoLimits>
TNumericStart<T> StartNumeric(TParamAccess Access, T& Default, const T& Min, const T& Max, FCurrent Current,
                              FLimits ReadLimits, FNoLimits NoLimits) {
    TNumericStart<T> start;
    switch (Access) {
    case paReadOnly:
        // One read serves both value and default, so for a read-only parameter the two cannot
        // differ here.
        start.Value = Default = Current();
        start.Source = psDefault;
        ReadLimits();
        break;
    case paReadWrite:
        start.Value = Current();
        Default = Current();
        ReadLimits();
        break;
    case paWriteOnly:
        ReadLimits();
        // Must follow ReadLimits. With limits -10 to 10 the start is 0; with 5 to 100 zero lies
        // outside, so the start is 5; with -20 to -5 it is -20.
        start.Value = Default = Min <= T(0) && T(0) <= Max ? T(0) : Min;
        break;
    default:
        NoLimits();
        start.Value = Default = T(0);
        start.Source = Access == paAuto ? psDefault : psUser;
        break;
    }
    return start;
}

}  // namespace

// ===========================================================================
// Boolean

TZorvikParamBoolean::TZorvikParamBoolean(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                                         std::uint32_t ANativeID)
    : TZorvikParamOf(AParams, AID, AName, ANativeID) {
    fType = ptBoolean;
}

// The label is loaded from the resources at each call. A kind without its own case falls to the
// No/Yes pair.
std::string TZorvikParamBoolean::GetBooleanLabel(bool b) const {
    switch (fBooleanLabelKind) {
    case blkFalseTrue: return LoadResString(b ? SBooleanTrue : SBooleanFalse);
    case blkZeroOne: return LoadResString(b ? SBooleanOne : SBooleanZero);
    case blkUnloadedLoaded: return LoadResString(b ? SBooleanLoaded : SBooleanUnloaded);
    case blkDisabledEnabled: return LoadResString(b ? SBooleanEnabled : SBooleanDisabled);
    default: return LoadResString(b ? SBooleanYes : SBooleanNo);
    }
}

std::uint16_t TZorvikParamBoolean::DriverRead(TZorvikParamAttribute Attribute) {
    std::uint64_t buffer = 0;  // the driver writes 16 bits; room to spare
    DriverGet(Attribute, &buffer);
    // Keeps the low 16 bits, which on a little-endian machine are the first two bytes the driver
    // wrote; the rest of the buffer stays zero from its initialisation.
    return static_cast<std::uint16_t>(buffer);
}

// InitOption is only handed to the base class here: the driver reads below depend on the access
// alone.
void TZorvikParamBoolean::Initialise(TParamInitOption InitOption) {
    TZorvikParam::Initialise(InitOption);
    std::uint16_t value = 0;
    TParamSource source = psUser;
    switch (fAccess) {
    case paReadOnly:
        value = DriverRead(TZorvikParamAttribute::Current);
        fDefaultValue = value;
        source = psDefault;
        break;
    case paReadWrite:
        value = DriverRead(TZorvikParamAttribute::Current);
        // A second read of the current value, so the default is what the camera held at
        // initialisation, not a factory setting.
        fDefaultValue = DriverRead(TZorvikParamAttribute::Current);
        break;
    default:
        // write-only starts false; an unresolved or selectable access gets the
        // default too, so that every profile has its value
        fDefaultValue = 0;
        value = 0;
        source = fAccess == paAuto ? psDefault : psUser;
        break;
    }
    FillProfiles(value, source);
}

void TZorvikParamBoolean::WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    Registry.PutBool("Value", GetValue(iProfile));
}

// The present value is the fallback passed to GetBool. True is stored as all bits set, so a driver
// value of 1 becomes 0xFFFF after a round trip, which Same still treats as equal.
void TZorvikParamBoolean::ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    StoreOption(iProfile, Registry.GetBool("Value", GetValue(iProfile)) ? 0xFFFF : 0);
}

// ===========================================================================
// Enumeration

TZorvikParamEnum::TZorvikParamEnum(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                                   std::uint32_t ANativeID)
    : TZorvikParamOf(AParams, AID, AName, ANativeID) {
    fType = ptEnum;
}

// Searches from the front, so when two choices share a value the first one is found, and
// ModifyEnumValue and DeleteEnumValue then act on that one.
std::int32_t TZorvikParamEnum::FindEnum(std::uint32_t AValue) const {
    for (std::size_t i = 0; i < fEnumValues.size(); ++i)
        if (fEnumValues[i] == AValue) return static_cast<std::int32_t>(i);
    return -1;
}

// Names and values grow together because the same index is used for both lists. Duplicate values
// are not rejected.
void TZorvikParamEnum::AddEnum(std::uint32_t AValue, const std::string& AName) {
    fEnumNames.push_back(AName);
    fEnumValues.push_back(AValue);
    SignalAttributeChange();
}

void TZorvikParamEnum::ModifyEnum(std::int32_t i, std::uint32_t NewValue, const std::string& NewName) {
    if (i < 0 || i >= static_cast<std::int32_t>(fEnumValues.size())) RaiseProfileIndexError(i);
    // The old value is kept before the list is overwritten, because the loop below needs it to
    // find the profiles to move.
    const std::uint32_t old = fEnumValues[std::size_t(i)];
    fEnumNames[std::size_t(i)] = NewName;
    fEnumValues[std::size_t(i)] = NewValue;
    // Writes into the stored values directly instead of through SetProfileValue, so renumbering a
    // choice makes no driver call.
    for (std::uint32_t& v : fValues)
        if (v == old) v = NewValue;
    SignalAttributeChange();
}

void TZorvikParamEnum::ModifyEnumValue(std::uint32_t OldValue, std::uint32_t NewValue, const std::string& NewName) {
    const std::int32_t i = FindEnum(OldValue);
    if (i >= 0) ModifyEnum(i, NewValue, NewName);
}

// Profiles that held the removed choice fall back to profile 0. With profile values 1, 2, 2 and
// choice value 2 removed, they become 1, 1, 1; with 2, 2, 1 nothing changes, since profile 0
// itself holds 2.
void TZorvikParamEnum::DeleteEnum(std::int32_t i) {
    if (i < 0 || i >= static_cast<std::int32_t>(fEnumValues.size())) RaiseProfileIndexError(i);
    const std::uint32_t removed = fEnumValues[std::size_t(i)];
    fEnumNames.erase(fEnumNames.begin() + i);
    fEnumValues.erase(fEnumValues.begin() + i);
    // Profile 0 can be read only when there are profiles, so a list edited before the values are
    // filled skips this step.
    if (!fValues.empty()) {
        const std::uint32_t camera = fValues[0];
        for (std::uint32_t& v : fValues)
            if (v == removed) v = camera;
    }
    SignalAttributeChange();
}

void TZorvikParamEnum::DeleteEnumValue(std::uint32_t AValue) {
    const std::int32_t i = FindEnum(AValue);
    if (i >= 0) DeleteEnum(i);
}

// A value without a choice is still shown: for a parameter named Mode holding 7 the text is "Mode
// (7)", before units are added. Such a value can arise because SetValue does not check its
// argument.
std::string TZorvikParamEnum::GetAsString(std::int32_t iProfile) const {
    const std::uint32_t value = ProfileValue(iProfile);
    const std::int32_t i = FindEnum(value);
    if (i < 0) return AppendUnits(Format(LoadResString(SEnumUnnamedChoice), {fName, value}));
    return AppendUnits(fEnumNames[std::size_t(i)]);
}

// The default is not adjusted when choices are modified or deleted, so it may no longer be in the
// list; the result is then empty rather than a number.
std::string TZorvikParamEnum::DefaultAsString() const {
    const std::int32_t i = FindEnum(fDefaultValue);
    return i < 0 ? std::string() : AppendUnits(fEnumNames[std::size_t(i)]);
}

std::uint32_t TZorvikParamEnum::DriverRead(TZorvikParamAttribute Attribute) {
    std::uint64_t buffer = 0;  // the driver writes 32 bits
    DriverGet(Attribute, &buffer);
    return static_cast<std::uint32_t>(buffer);
}

// Rebuilds both lists from the driver, replacing choices added or changed by the program. ID is a
// parameter of its own, so the choices can come from a driver parameter other than fNativeID, and
// failures are reported against that ID.
void TZorvikParamEnum::ReadEnumChoices(std::uint32_t ID) {
    fEnumNames.clear();
    fEnumValues.clear();
    std::uint64_t countBuffer = 0;
    if (!qv_get_param(CameraHandle(), ID, TZorvikParamAttribute::Count, &countBuffer))
        RaiseParamFail(TZorvikFunction::fn_get_param, ID, TZorvikParamAttribute::Count);
    const std::uint32_t count = static_cast<std::uint32_t>(countBuffer);
    // The upper bound is checked before the loop trusts the count. Zero is refused as well, since
    // Initialise takes the first choice and needs at least one.
    if (count == 0 || count > MaxZorvikEnumCount)
        RaiseParamFail(TZorvikFunction::fn_get_param, ID, TZorvikParamAttribute::Count);
    std::vector<char> text;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t length = 0;
        if (!qv_enum_str_length(CameraHandle(), ID, k, &length) || length == 0 || length > MaxZorvikTextLength)
            RaiseParamFail(TZorvikFunction::fn_enum_str_length, ID, ZorvikNoAttribute);
        std::uint32_t value = 0;
        std::string name;
        // The length includes the zero byte, so 1 means an empty name. That case goes to the other
        // branch, which fetches the value alone and builds a name from it.
        if (length > 1) {
            // The buffer is reused between choices; assign resizes it and clears what the previous
            // name left.
            text.assign(length, 0);
            if (!qv_get_enum_param(CameraHandle(), ID, k, &value, text.data(), length))
                RaiseParamFail(TZorvikFunction::fn_get_enum_param, ID, ZorvikNoAttribute);
            name = DriverText(text, length);
        } else {
            if (!qv_get_enum_param(CameraHandle(), ID, k, &value, nullptr, 0))
                RaiseParamFail(TZorvikFunction::fn_get_enum_param, ID, ZorvikNoAttribute);
            name = Format(LoadResString(SEnumUnnamedChoice), {fName, value});
        }
        fEnumNames.push_back(name);
        fEnumValues.push_back(value);
    }
}

void TZorvikParamEnum::Initialise(TParamInitOption InitOption) {
    TZorvikParam::Initialise(InitOption);
    // The choices must be loaded first, because the first choice and the Supports tests below
    // depend on them.
    ReadEnumChoices(fNativeID);
    const std::uint32_t first = fEnumValues.front();
    std::uint32_t value = first;
    TParamSource source = psDefault;
    switch (fAccess) {
    case paReadOnly:
    case paReadWrite:
    case paSelectable: {
        value = DriverRead(TZorvikParamAttribute::Current);
        // A current value that is no choice is replaced by the first one. With choices 1 and 2 and
        // a camera reporting 9, the value becomes 1 and, for a read-write parameter, 1 is also
        // sent to the camera. A failed write does not stop the initialisation.
        if (!Supports(value)) {
            value = first;
            if (fAccess == paReadWrite && !qv_set_param(CameraHandle(), fNativeID, &value)) qv_error_code();
        }
        source = fAccess == paReadWrite ? psUser : psDefault;
        // Read after the possible write above, so the default reflects what the camera holds by
        // then. It is checked separately, because this second read may again return something that
        // is no choice.
        fDefaultValue = DriverRead(TZorvikParamAttribute::Current);
        if (!Supports(fDefaultValue)) fDefaultValue = first;
        break;
    }
    default:
        // write-only, and an unresolved access, start at the first choice
        fDefaultValue = first;
        break;
    }
    FillProfiles(value, source);
}

void TZorvikParamEnum::WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    const std::uint32_t v = GetValue(iProfile);
    // Lowest byte first, whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
    // ReadValueOption assembles the bytes in the same order, so the two must change together.
    const std::uint8_t bytes[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    Registry.PutBinaryData("Value", bytes, 4);
}

void TZorvikParamEnum::ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    std::uint8_t bytes[4] = {};
    // An entry that does not yield exactly four bytes is ignored and the profile keeps its value;
    // so is a number that is not among the present choices.
    if (Registry.GetBinaryData("Value", bytes, 4) != 4) return;
    const std::uint32_t v = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                            std::uint32_t(bytes[3]) << 24;
    if (Supports(v)) StoreOption(iProfile, v);
}

// ===========================================================================
// Integer

TZorvikParamInteger::TZorvikParamInteger(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                                         std::uint32_t ANativeID)
    : TZorvikParamOf(AParams, AID, AName, ANativeID) {
    fType = ptInteger;
}

void TZorvikParamInteger::SetReadOnlyValue(std::int64_t AValue) {
    if (fAccess != paReadOnly) return;
    // The limits come from the virtual getters, so a derived class that overrides them also
    // governs this clamp.
    const std::int64_t hi = GetMaxValue(0), lo = GetMinValue(0);
    if (AValue > hi)
        AValue = hi;
    else if (AValue < lo)
        AValue = lo;
    for (std::int32_t i = 0; i < ValueCount(); ++i)
        if (fValues[Index(i)] != AValue) StoreAndSignal(i, AValue);
}

// Gives the raw bits the meaning of the driver's type: raw 0xFFFF is -1 as pitInt16 but 65535 as
// pitUInt16. The 64-bit types pass unchanged, so an unsigned value above the Int64 maximum appears
// negative.
std::int64_t TZorvikParamInteger::ConvertNativeValue(std::int64_t ARaw) const {
    switch (fIntType) {
    case pitInt8: return static_cast<std::int8_t>(ARaw);
    case pitInt16: return static_cast<std::int16_t>(ARaw);
    case pitInt32: return static_cast<std::int32_t>(ARaw);
    case pitUInt8: return static_cast<std::uint8_t>(ARaw);
    case pitUInt16: return static_cast<std::uint16_t>(ARaw);
    case pitUInt32: return static_cast<std::uint32_t>(ARaw);
    default: return ARaw;
    }
}

// Int16 and codes not listed both give pitInt16. Initialise filters out unknown codes before
// calling, so there the fallback stands for Int16 alone.
TZorvikIntType TZorvikParamInteger::IntTypeFromNativeType(std::uint16_t ANativeType) {
    switch (static_cast<TZorvikParamType>(ANativeType)) {
    case TZorvikParamType::Int32: return pitInt32;
    case TZorvikParamType::UInt8: return pitUInt8;
    case TZorvikParamType::UInt16: return pitUInt16;
    case TZorvikParamType::UInt32: return pitUInt32;
    case TZorvikParamType::UInt64: return pitUInt64;
    case TZorvikParamType::Int8: return pitInt8;
    case TZorvikParamType::Int64: return pitInt64;
    default: return pitInt16;
    }
}

std::string TZorvikParamInteger::ValueToText(std::int64_t AValue) const { return AppendUnits(std::to_string(AValue)); }

// Pulls a value to the nearer limit of its profile: with limits 0 to 100, 150 becomes 100 and -5
// becomes 0.
std::int64_t TZorvikParamInteger::Constrain(std::int32_t iProfile, std::int64_t AValue) const {
    const std::int64_t hi = GetMaxValue(iProfile);
    if (AValue > hi) return hi;
    const std::int64_t lo = GetMinValue(iProfile);
    return AValue < lo ? lo : AValue;
}

std::int64_t TZorvikParamInteger::DriverRead(TZorvikParamAttribute Attribute) {
    // Cleared because the driver may fill fewer than eight bytes. A 16-bit -2 arrives as 65534 in
    // the low bytes, and ConvertNativeValue turns it back into -2.
    std::int64_t buffer = 0;
    DriverGet(Attribute, &buffer);
    return ConvertNativeValue(buffer);
}

void TZorvikParamInteger::Initialise(TParamInitOption InitOption) {
    TZorvikParam::Initialise(InitOption);
    std::uint64_t typeBuffer = 0;
    // The type must be known before any value or limit is read, since DriverRead converts by
    // fIntType. It is fetched even when values are not to be read.
    DriverGet(TZorvikParamAttribute::Type, &typeBuffer);
    switch (static_cast<TZorvikParamType>(static_cast<std::uint16_t>(typeBuffer))) {
    case TZorvikParamType::Int16:
    case TZorvikParamType::Int32:
    case TZorvikParamType::UInt8:
    case TZorvikParamType::UInt16:
    case TZorvikParamType::UInt32:
    case TZorvikParamType::UInt64:
    case TZorvikParamType::Int8:
    case TZorvikParamType::Int64: fIntType = IntTypeFromNativeType(static_cast<std::uint16_t>(typeBuffer)); break;
    // An unknown type code leaves fIntType as it was, pitInt8 on a fresh object.
    default: break;
    }
    // values not read: 0 in any Int64
    const bool read = InitOption == pioReadValues;
    auto fullRange = [&] {
        fMinValue = std::numeric_limits<std::int64_t>::min();
        fMaxValue = std::numeric_limits<std::int64_t>::max();
    };
    const TNumericStart<std::int64_t> start = StartNumeric<std::int64_t>(
        fAccess, fDefaultValue, fMinValue, fMaxValue,
        [&] { return read ? DriverRead(TZorvikParamAttribute::Current) : 0; },
        [&] {
            // With the full range in place, the write-only case finds 0 inside the limits and
            // starts there.
            if (!read) return fullRange();
            fMinValue = DriverRead(TZorvikParamAttribute::Min);
            fMaxValue = DriverRead(TZorvikParamAttribute::Max);
            // an unsigned 64-bit maximum beyond the Int64 range (all bits set:
            // no limit) is the largest value an Int64 holds, not a negative one
            if (fIntType == pitUInt64 && fMaxValue < 0) fMaxValue = std::numeric_limits<std::int64_t>::max();
        },
        fullRange);
    FillProfiles(start.Value, start.Source);
}

bool TZorvikParamInteger::TryParseInput(std::int32_t iProfile, const std::string& AValue) {
    if (!GetSettable(iProfile)) return false;
    std::int64_t number = 0;
    if (!TryParseWholeNumber(TrimValue(AValue), number)) return false;
    // Refuses a number outside the limits instead of letting SetValue clamp it: with limits 0 to
    // 100, typing 150 returns false and leaves the value alone.
    if (number < GetMinValue(iProfile) || number > GetMaxValue(iProfile)) return false;
    SetValue(iProfile, number);
    return true;
}

void TZorvikParamInteger::WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    Registry.PutInt64("Value", GetValue(iProfile));
}

void TZorvikParamInteger::ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    std::uint8_t bytes[8] = {};
    if (Registry.GetBinaryData("Value", bytes, 8) != 8) return;
    std::uint64_t raw = 0;
    // Goes from the last byte to the first because the lowest byte is stored first: 2C 01 followed
    // by six zeros gives 0x12C, which is 300. The unsigned type keeps the shifts well defined for
    // negative values.
    for (int i = 7; i >= 0; --i) raw = raw << 8 | bytes[i];
    const std::int64_t v = static_cast<std::int64_t>(raw);
    // A stored value outside the limits now in force is dropped, not clamped, so the profile keeps
    // what it had.
    if (v >= fMinValue && v <= fMaxValue) StoreOption(iProfile, v);
}

// ===========================================================================
// Float

TZorvikParamFloat::TZorvikParamFloat(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                                     std::uint32_t ANativeID)
    : TZorvikParamOf(AParams, AID, AName, ANativeID) {
    fType = ptFloat;
}

std::string TZorvikParamFloat::ValueToText(double AValue) const { return AppendUnits(FloatToStr(AValue)); }

double TZorvikParamFloat::DriverRead(TZorvikParamAttribute Attribute) {
    double value = 0;
    DriverGet(Attribute, &value);
    return value;
}

// As with booleans, InitOption does not alter which driver reads are made here.
void TZorvikParamFloat::Initialise(TParamInitOption InitOption) {
    TZorvikParam::Initialise(InitOption);
    const TNumericStart<double> start = StartNumeric<double>(
        fAccess, fDefaultValue, fMinValue, fMaxValue, [&] { return DriverRead(TZorvikParamAttribute::Current); },
        [&] {
            fMinValue = DriverRead(TZorvikParamAttribute::Min);
            fMaxValue = DriverRead(TZorvikParamAttribute::Max);
        },
        [&] {
            // Uses the negated maximum because min() of a floating type is the smallest positive
            // normal number, not the most negative one.
            fMinValue = -std::numeric_limits<double>::max();
            fMaxValue = std::numeric_limits<double>::max();
        });
    FillProfiles(start.Value, start.Source);
}

bool TZorvikParamFloat::TryParseInput(std::int32_t iProfile, const std::string& AValue) {
    if (!GetSettable(iProfile)) return false;
    double number = 0;
    if (!TryStrToFloat(TrimValue(AValue), number) || !std::isfinite(number)) return false;
    // Written as a negated condition so that a limit which is NaN also refuses the input, since
    // comparisons with NaN are false.
    if (!(number >= fMinValue && number <= fMaxValue)) return false;
    SetValue(iProfile, number);
    return true;
}

void TZorvikParamFloat::WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    Registry.PutFloat("Value", GetValue(iProfile));
}

void TZorvikParamFloat::ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    const double v = Registry.GetFloat("Value", GetValue(iProfile));
    // A NaN fails both comparisons and is therefore not stored.
    if (v >= fMinValue && v <= fMaxValue) StoreOption(iProfile, v);
}

// ===========================================================================
// Text

TZorvikParamString::TZorvikParamString(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                                       std::uint32_t ANativeID)
    : TZorvikParamOf(AParams, AID, AName, ANativeID) {
    fType = ptString;
}

// Count is read afresh for each text and includes the zero byte: a count of 6 allows five bytes of
// text, and a count of 1 gives an empty string. A count of 0 would make length - 1 wrap around, so
// it is refused before use.
std::string TZorvikParamString::ReadDriverText(TZorvikParamAttribute Attribute) {
    std::uint64_t lengthBuffer = 0;
    DriverGet(TZorvikParamAttribute::Count, &lengthBuffer);
    const std::uint32_t length = static_cast<std::uint32_t>(lengthBuffer);
    if (length == 0 || length > MaxZorvikTextLength)
        RaiseParamFail(TZorvikFunction::fn_get_param, fNativeID, TZorvikParamAttribute::Count);
    // the whole bound, so that a driver that writes more than it announced
    // still writes into the buffer
    std::vector<char> buffer(MaxZorvikTextLength + 1, 0);
    DriverGet(Attribute, buffer.data());
    return DriverText(buffer, length - 1);
}

std::string TZorvikParamString::DriverRead(TZorvikParamAttribute Attribute) { return ReadDriverText(Attribute); }

void TZorvikParamString::DriverWrite(const std::string& AValue) {
    // The converted text is held in a local so that the pointer given to DriverSet stays valid
    // during the call.
    const AnsiString text = Utf8ToAnsi(AValue);
    DriverSet(text.c_str());
}

void TZorvikParamString::Initialise(TParamInitOption InitOption) {
    TZorvikParam::Initialise(InitOption);
    std::string value;
    TParamSource source = psUser;
    switch (fAccess) {
    case paReadOnly:
        value = ReadDriverText(TZorvikParamAttribute::Current);
        fDefaultValue = value;
        source = psDefault;
        break;
    case paReadWrite:
        value = ReadDriverText(TZorvikParamAttribute::Current);
        fDefaultValue = ReadDriverText(TZorvikParamAttribute::Current);
        break;
    // No driver read takes place here, so the profiles start with an empty text.
    default:
        fDefaultValue.clear();
        source = fAccess == paAuto ? psDefault : psUser;
        break;
    }
    FillProfiles(value, source);
}

// The text is taken as typed, with leading and trailing blanks kept and an empty string accepted.
bool TZorvikParamString::TryParseInput(std::int32_t iProfile, const std::string& AValue) {
    if (!GetSettable(iProfile)) return false;
    SetValue(iProfile, AValue);
    return true;
}

void TZorvikParamString::WriteValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    Registry.PutString("Value", GetValue(iProfile));
}

void TZorvikParamString::ReadValueOption(TRegistryHelper& Registry, std::int32_t iProfile) {
    StoreOption(iProfile, Registry.GetString("Value", GetValue(iProfile)));
}

// ===========================================================================
// Time

TZorvikParamTime::TZorvikParamTime(TZorvikParamsInterface* AParams, const TGUID& AID, const std::string& AName,
                                   std::uint32_t ANativeID)
    : TZorvikParamInteger(AParams, AID, AName, ANativeID) {
    fHasUnits = true;
}

// Affects the display alone; the stored nanoseconds stay the same, so a units signal is sent
// rather than a value change.
void TZorvikParamTime::SetDisplayUnits(TZorvikTimeUnits AValue) {
    if (fDisplayUnits == AValue) return;
    fDisplayUnits = AValue;
    SignalUnitsChange();
}

TZorvikTimeUnits TZorvikParamTime::GetEnteredUnits(std::int32_t iProfile) const {
    CheckProfile(iProfile);
    return fEnteredUnits[Index(iProfile)];
}

void TZorvikParamTime::SetEnteredUnits(std::int32_t iProfile, TZorvikTimeUnits AValue) {
    CheckProfile(iProfile);
    fEnteredUnits[Index(iProfile)] = AValue;
}

// AValue is in nanoseconds. The profile's entered units are passed along so that an "as entered"
// display can follow them; the default is shown with those of profile 0.
std::string TZorvikParamTime::TimeToText(std::int32_t iProfile, std::int64_t AValue) const {
    TZorvikTime t = TZorvikTime::Create(AValue, tuMilliSec);
    t.Resolution = fResolution;
    t.EnteredUnits = GetEnteredUnits(iProfile);
    t.DisplayUnits = fDisplayUnits;
    return t.ToText();
}

bool TZorvikParamTime::TryParseInput(std::int32_t iProfile, const std::string& AValue) {
    if (!GetSettable(iProfile)) return false;
    // a number without a unit counts in the unit the field shows now
    TZorvikTime shown = TZorvikTime::Create(GetValue(iProfile), tuMilliSec);
    shown.EnteredUnits = GetEnteredUnits(iProfile);
    shown.DisplayUnits = fDisplayUnits;
    TZorvikTime t;
    try {
        // If the field shows milliseconds, a plain "20" means 20 ms and is stored as 20000000.
        // ShownUnit needs the entered and display units, which is why they are copied into shown
        // first.
        t = TZorvikTime::Create(AValue, shown.ShownUnit());
    } catch (const EZorvikTime&) {
        return false;
    }
    t.LimitTo(GetMaxValue(iProfile));
    // Units are set before the value, so a handler that asks for the text during SetValue already
    // gets the new units.
    SetEnteredUnits(iProfile, t.EnteredUnits);
    SetValue(iProfile, t.GetNanoseconds());
    return true;
}

// Keeps fEnteredUnits in step with the profile values, the new profile taking the units of the one
// it clones. Appending a vector's own element is allowed by the standard even when the storage
// moves.
void TZorvikParamTime::AddProfile(std::int32_t CloneProfile) {
    TZorvikParamInteger::AddProfile(CloneProfile);
    fEnteredUnits.push_back(fEnteredUnits[Index(CloneProfile)]);
}

void TZorvikParamTime::DeleteProfile(std::int32_t iProfile) {
    TZorvikParamInteger::DeleteProfile(iProfile);
    // Removes the matching entry so that later profiles move down together with their values;
    // otherwise they would show their neighbour's units.
    fEnteredUnits.erase(fEnteredUnits.begin() + iProfile);
}

void TZorvikParamTime::ResetEnteredUnits() {
    fEnteredUnits.assign(static_cast<std::size_t>(ValueCount()), TZorvikTimeUnits{fDefaultUnit});
}

void TZorvikParamTime::Initialise(TParamInitOption InitOption) {
    // Passes pioReadValues whatever the caller asked for, so a time takes its value and limits
    // from the driver as its access allows. The units are reset afterwards because their number
    // follows ValueCount.
    TZorvikParamInteger::Initialise(pioReadValues);
    ResetEnteredUnits();
}

// ===========================================================================
// Temperature

TZorvikParamTemperature::TZorvikParamTemperature(TZorvikParamsInterface* AParams, const TGUID& AID,
                                                 const std::string& AName, std::uint32_t ANativeID)
    : TZorvikParamInteger(AParams, AID, AName, ANativeID) {
    fHasUnits = true;
}

void TZorvikParamTemperature::SetDisplayUnit(TZorvikTemperatureUnit AValue) {
    if (fDisplayUnit == AValue) return;
    fDisplayUnit = AValue;
    SignalUnitsChange();
}

namespace {
// Narrows to 32 bits by clamping, because a plain cast could change the sign: the Int64 maximum,
// which the integer kind uses for "no limit", would be cut to -1 instead of 2147483647.
std::int32_t Saturate32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
}  // namespace

std::string TZorvikParamTemperature::TemperatureToText(std::int32_t iProfile, std::int64_t AValue) const {
    TZorvikTemperature t = TZorvikTemperature::Create(Saturate32(AValue), tmCelsius);
    TZorvikSystemInterface* system = fCamera ? fCamera->ZorvikSystem() : nullptr;
    // Without a camera or a system the unit counts as "as entered", which lets the parameter's own
    // display unit decide. Any other system unit takes precedence over it.
    const TZorvikTemperatureUnit systemUnit = system ? system->TemperatureUnits() : tmAsEntered;
    t.DisplayUnit = systemUnit != tmAsEntered ? systemUnit : fDisplayUnit;
    return t.ToText();
}

bool TZorvikParamTemperature::TryParseInput(std::int32_t iProfile, const std::string& AValue) {
    if (!GetSettable(iProfile)) return false;
    TZorvikTemperature t;
    try {
        t = TZorvikTemperature::Create(AValue, tmCelsius);
    } catch (const EZorvikTemperature&) {
        return false;
    }
    // Unlike the plain integer kind, a temperature outside the limits is moved to the nearest one
    // and accepted. With a maximum of 3000, an entry of 50 degrees Celsius is 5000 hundredths and
    // is stored as 3000.
    t.Clamp(Saturate32(fMinValue), Saturate32(fMaxValue));
    SetValue(iProfile, t.GetCentiDegrees());
    return true;
}

// ===========================================================================
// Camera-state entries

void TZorvikParamBoolean::AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) {
    // The list owns the new entry, which receives a pointer to this parameter and the profile's
    // value as it is at the time of the call.
    AMetadataList.push_back(std::make_unique<TZorvikMetadataParamBoolean>(this, iProfile, GetValue(iProfile)));
}

void TZorvikParamEnum::AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) {
    // Passes the numeric choice rather than its name.
    AMetadataList.push_back(std::make_unique<TZorvikMetadataParamEnum>(this, iProfile, GetValue(iProfile)));
}

void TZorvikParamInteger::AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) {
    // Time and temperature parameters inherit this, so their entries are given the plain number,
    // nanoseconds or hundredths of a degree, without regard to display units.
    AMetadataList.push_back(std::make_unique<TZorvikMetadataParamInteger>(this, iProfile, GetValue(iProfile)));
}

void TZorvikParamFloat::AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) {
    AMetadataList.push_back(std::make_unique<TZorvikMetadataParamFloat>(this, iProfile, GetValue(iProfile)));
}

void TZorvikParamString::AddMetadata(TZorvikMetadataParamList& AMetadataList, std::int32_t iProfile) {
    AMetadataList.push_back(std::make_unique<TZorvikMetadataParamString>(this, iProfile, GetValue(iProfile)));
}
