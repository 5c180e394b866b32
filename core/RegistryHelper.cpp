/*
 * Wraps the throwing reads and writes of TRegistry so that a failure becomes a default value or no
 * action. Reads go through ReadOr and writes through Swallow. Int64 has no call of its own in the
 * base class: it is packed into 8 bytes and travels through GetBinaryData and PutBinaryData, which
 * already absorb failures.
 */
#include "core/RegistryHelper.h"

#include <cstring>

namespace {

// Runs a read, giving the default on any failure.
template <typename T, typename F>
T ReadOr(T defaultValue, F read) {
    // The read has to run inside the callable: an exception thrown while its arguments are built
    // is then caught as well.
    try {
        return read();
    } catch (...) {
        return defaultValue;
    }
}

template <typename F>
void Swallow(F write) {
    try {
        write();
    } catch (...) {
    }
}

}  // namespace

bool TRegistryHelper::OpenRootKey(std::string_view root, std::string_view key, bool canCreate) {
    // The added backslash makes the path absolute, so "Software" becomes "\Software" and an empty
    // root becomes "\". The key is then opened relative to it.
    std::string absolute = root.empty() || root[0] != '\\' ? "\\" + std::string(root) : std::string(root);
    if (!OpenKey(absolute, canCreate)) return false;
    return OpenKey(key, canCreate);
}

bool TRegistryHelper::GetBool(std::string_view name, bool defaultValue) const {
    return ReadOr(defaultValue, [&] { return ReadBool(name); });
}

double TRegistryHelper::GetFloat(std::string_view name, double defaultValue) const {
    return ReadOr(defaultValue, [&] { return ReadFloat(name); });
}

std::int32_t TRegistryHelper::GetInteger(std::string_view name, std::int32_t defaultValue) const {
    return ReadOr(defaultValue, [&] { return ReadInteger(name); });
}

std::int64_t TRegistryHelper::GetInt64(std::string_view name, std::int64_t defaultValue) const {
    unsigned char bytes[8] = {};  // a shorter value leaves the high bytes zero
    std::int32_t n = GetBinaryData(name, bytes, sizeof bytes);
    // Zero stands for a missing, non-binary or oversized value alike, so each of them gives the
    // default.
    if (n <= 0) return defaultValue;
    std::uint64_t v = 0;
    // Byte 0 is the lowest whatever the machine's byte order: a stored 34 12 reads as 0x1234.
    // Unsigned arithmetic keeps the top byte's shift well defined.
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(bytes[i]) << (8 * i);
    return static_cast<std::int64_t>(v);
}

std::string TRegistryHelper::GetString(std::string_view name, std::string_view defaultValue) const {
    std::string s = ReadOr(std::string(), [&] { return ReadString(name); });
    // A failed read and a stored empty text both arrive here as an empty string.
    return s.empty() ? std::string(defaultValue) : s;
}

AnsiString TRegistryHelper::GetAnsiString(std::string_view name, std::string_view defaultValue) const {
    std::string s = ReadOr(std::string(), [&] { return ReadString(name); });
    // The default is not converted, so the caller passes it in the ANSI code page already.
    return s.empty() ? AnsiString(defaultValue) : Utf8ToAnsi(s);
}

std::int32_t TRegistryHelper::GetBinaryData(std::string_view name, void* buffer, std::int32_t nBytes) const {
    return ReadOr(std::int32_t(0), [&] { return ReadBinaryData(name, buffer, nBytes); });
}

void TRegistryHelper::PutBool(std::string_view name, bool value) {
    Swallow([&] { WriteBool(name, value); });
}

void TRegistryHelper::PutFloat(std::string_view name, double value) {
    Swallow([&] { WriteFloat(name, value); });
}

void TRegistryHelper::PutInteger(std::string_view name, std::int32_t value) {
    Swallow([&] { WriteInteger(name, value); });
}

void TRegistryHelper::PutInt64(std::string_view name, std::int64_t value) {
    unsigned char bytes[8];
    // Mirrors the loop in GetInt64: -2 is stored as FE followed by seven FF bytes.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(value) >> (8 * i));
    PutBinaryData(name, bytes, sizeof bytes);
}

void TRegistryHelper::PutString(std::string_view name, std::string_view value) {
    Swallow([&] { WriteString(name, value); });
}

void TRegistryHelper::PutAnsiString(std::string_view name, std::string_view value) {
    // The conversion sits inside the callable, so its failure is swallowed too.
    Swallow([&] { WriteString(name, AnsiToUtf8(value)); });
}

void TRegistryHelper::PutBinaryData(std::string_view name, const void* buffer, std::int32_t nBytes) {
    Swallow([&] { WriteBinaryData(name, buffer, nBytes); });
}
