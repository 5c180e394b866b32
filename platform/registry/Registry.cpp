/*
 * Gives typed access to a settings store through a current key, which OpenKey or OpenKeyReadOnly
 * selects and the value methods then use. Key names are resolved to full paths first, so the store
 * always receives a path from its root. Typed reads go through ReadValue and check the stored
 * type, while typed writes build a TRegValue and go through WriteValue, which raises on any
 * failure. A missing value is not treated alike everywhere: strings and binary data read as empty,
 * the other typed reads raise.
 */
#include "platform/registry/Registry.h"

#include <cstring>

#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SRegGetDataFailed, "Failed to get data for '%s'");
RESOURCE_STRING(SRegSetDataFailed, "Failed to set data for '%s'");
RESOURCE_STRING(SInvalidRegType, "Invalid data type for '%s'");

namespace {

// Joins names to one path without leading or doubled separators.
std::string JoinPath(std::string_view base, std::string_view rel) {
    // Copies only the non-empty parts of rel, so a base of A and a rel of \B\\C give A\B\C. The
    // base is taken as it is, and an empty rel returns it unchanged.
    std::string out(base);
    std::size_t i = 0;
    while (i <= rel.size()) {
        std::size_t j = rel.find('\\', i);
        if (j == std::string_view::npos) j = rel.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(rel.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

// Used for a value that is missing and for data whose size does not fit the request; a wrong type
// goes to TypeError.
[[noreturn]] void ReadError(std::string_view name) {
    throw ERegistryException(Format(LoadResString(SRegGetDataFailed), {std::string(name)}));
}

[[noreturn]] void TypeError(std::string_view name) {
    throw ERegistryException(Format(LoadResString(SInvalidRegType), {std::string(name)}));
}

}  // namespace

// A null store selects the current user's store. The destructor still calls the store, so a store
// passed in must outlive this object.
TRegistry::TRegistry(TSettingsStore* store) : FStore(store ? store : &CurrentUserStore()) {}

TRegistry::~TRegistry() {
    CloseKey();
    FStore->FlushUnlessBatched();
}

std::string TRegistry::Resolve(std::string_view key) const {
    // A leading backslash makes the name absolute. Other names are relative to the open key, or to
    // the root when none is open, and an empty name gives the open key itself.
    if (!key.empty() && key[0] == '\\') return JoinPath("", key);
    return JoinPath(FOpen ? FCurrentPath : std::string(), key);
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    std::string path = Resolve(key);
    bool ok = canCreate ? FStore->CreateKey(path) : FStore->KeyExists(path);
    // On failure the previously open key stays current, with its read-only state. On success a
    // relative name has moved down from that key: with A open, opening B makes A\B current.
    if (!ok) return false;
    FCurrentPath = std::move(path);
    FOpen = true;
    FReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
    std::string path = Resolve(key);
    if (!FStore->KeyExists(path)) return false;
    FCurrentPath = std::move(path);
    FOpen = true;
    // WriteValue and DeleteValue test this flag and refuse to change values under the key.
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey() {
    FOpen = false;
    FReadOnly = false;
    FCurrentPath.clear();
}

// Creates the key without making it current, and works with no key open.
bool TRegistry::CreateKey(std::string_view key) { return FStore->CreateKey(Resolve(key)); }

bool TRegistry::DeleteKey(std::string_view key) { return FStore->DeleteKey(Resolve(key)); }

bool TRegistry::KeyExists(std::string_view key) const { return FStore->KeyExists(Resolve(key)); }

bool TRegistry::HasSubKeys() const { return FOpen && FStore->HasSubKeys(FCurrentPath); }

std::vector<std::string> TRegistry::GetKeyNames() const {
    return FOpen ? FStore->KeyNames(FCurrentPath) : std::vector<std::string>{};
}

std::vector<std::string> TRegistry::GetValueNames() const {
    return FOpen ? FStore->ValueNames(FCurrentPath) : std::vector<std::string>{};
}

bool TRegistry::ValueExists(std::string_view name) const { return FOpen && FStore->ValueExists(FCurrentPath, name); }

bool TRegistry::DeleteValue(std::string_view name) {
    return FOpen && !FReadOnly && FStore->DeleteValue(FCurrentPath, name);
}

bool TRegistry::ReadValue(std::string_view name, TRegValue& value) const {
    return FOpen && FStore->ReadValue(FCurrentPath, name, value);
}

bool TRegistry::GetDataInfo(std::string_view name, TRegDataInfo& info) const {
    TRegValue v;
    if (!ReadValue(name, v)) {
        // Resetting the result lets GetDataType ignore the return value and still answer a defined
        // type for a missing value.
        info = {};
        return false;
    }
    switch (v.Type) {
    case TRegValueType::Sz: info.RegData = rdString; break;
    case TRegValueType::ExpandSz: info.RegData = rdExpandString; break;
    case TRegValueType::Dword: info.RegData = rdInteger; break;
    case TRegValueType::Binary: info.RegData = rdBinary; break;
    // Qword and multi-string values have no case of their own and are reported as rdUnknown. A
    // value written by WriteFloat appears as rdBinary.
    default: info.RegData = rdUnknown; break;
    }
    std::int64_t size = v.DataSize();
    // Larger sizes are capped at INT32_MAX instead of wrapping to a negative number.
    info.DataSize = size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
    return true;
}

TRegDataType TRegistry::GetDataType(std::string_view name) const {
    TRegDataInfo info;
    GetDataInfo(name, info);
    return info.RegData;
}

std::int32_t TRegistry::GetDataSize(std::string_view name) const {
    TRegDataInfo info;
    // The -1 distinguishes a missing value from one whose size is 0.
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

void TRegistry::WriteValue(std::string_view name, const TRegValue& value) {
    std::string why;
    // The store is asked only when a writable key is open. Otherwise the reason stays empty and
    // the general message with the value's name is raised; a reason given by the store is used as
    // it stands.
    if (!FOpen || FReadOnly || !FStore->WriteValue(FCurrentPath, name, value, &why))
        throw ERegistryException(why.empty() ? Format(LoadResString(SRegSetDataFailed), {std::string(name)}) : why);
}

TRegValue TRegistry::ReadTyped(std::string_view name) const {
    TRegValue v;
    // Only absence is handled here; each caller checks the type it needs.
    if (!ReadValue(name, v)) ReadError(name);
    return v;
}

std::string TRegistry::ReadString(std::string_view name) const {
    TRegValue v;
    // A missing value reads as an empty string, unlike in ReadInteger, so callers that must tell
    // the two apart need ValueExists.
    if (!ReadValue(name, v)) return {};
    if (v.Type != TRegValueType::Sz && v.Type != TRegValueType::ExpandSz) TypeError(name);
    // An expandable string is returned as stored; references inside it are not replaced here.
    return v.Bytes;
}

void TRegistry::WriteString(std::string_view name, std::string_view value) { WriteValue(name, TRegValue::Sz(value)); }

void TRegistry::WriteExpandString(std::string_view name, std::string_view value) {
    WriteValue(name, TRegValue::ExpandSz(value));
}

std::int32_t TRegistry::ReadInteger(std::string_view name) const {
    TRegValue v = ReadTyped(name);
    if (v.Type != TRegValueType::Dword) TypeError(name);
    // The sign survives the unsigned storage: WriteInteger stores -1 as 4294967295, and this cast
    // turns it back into -1.
    return static_cast<std::int32_t>(v.AsDword());
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
    WriteValue(name, TRegValue::Dword(static_cast<std::uint32_t>(value)));
}

// Any non-zero integer counts as true, and a missing value raises through ReadInteger.
bool TRegistry::ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

double TRegistry::ReadFloat(std::string_view name) const {
    TRegValue v = ReadTyped(name);
    if (v.Type != TRegValueType::Binary) TypeError(name);
    // The size must be exactly 8 bytes before the bits are reinterpreted as a double; other binary
    // data raises the read error.
    if (v.Bytes.size() != sizeof(double)) ReadError(name);
    std::uint64_t bits = v.AsQword();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void TRegistry::WriteFloat(std::string_view name, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    TRegValue v = TRegValue::Qword(bits);  // the 8 bytes, little-endian
    // Relabelling the value as binary makes it match the type that ReadFloat demands. ReadQword
    // rejects it for the same reason.
    v.Type = TRegValueType::Binary;
    WriteValue(name, v);
}

std::uint64_t TRegistry::ReadQword(std::string_view name) const {
    TRegValue v = ReadTyped(name);
    if (v.Type != TRegValueType::Qword) TypeError(name);
    return v.AsQword();
}

void TRegistry::WriteQword(std::string_view name, std::uint64_t value) { WriteValue(name, TRegValue::Qword(value)); }

std::vector<std::string> TRegistry::ReadMultiString(std::string_view name) const {
    TRegValue v = ReadTyped(name);
    if (v.Type != TRegValueType::MultiSz) TypeError(name);
    return v.Strings;
}

void TRegistry::WriteMultiString(std::string_view name, const std::vector<std::string>& value) {
    WriteValue(name, TRegValue::MultiSz(value));
}

std::int32_t TRegistry::ReadBinaryData(std::string_view name, void* buffer, std::int32_t bufferSize) const {
    TRegValue v;
    if (!ReadValue(name, v)) return 0;
    if (v.Type != TRegValueType::Binary) TypeError(name);
    // A buffer that is too small raises an error and nothing is copied, so the caller never gets
    // truncated data. The check also keeps the size within the 32-bit result.
    if (bufferSize < 0 || v.Bytes.size() > static_cast<std::size_t>(bufferSize)) ReadError(name);
    // Empty data skips the copy, so a null buffer with size 0 is acceptable.
    if (!v.Bytes.empty()) std::memcpy(buffer, v.Bytes.data(), v.Bytes.size());
    return static_cast<std::int32_t>(v.Bytes.size());
}

void TRegistry::WriteBinaryData(std::string_view name, const void* buffer, std::int32_t bufferSize) {
    // A negative size is treated as 0 and writes an empty binary value.
    WriteValue(name, TRegValue::Binary(buffer, bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0));
}
