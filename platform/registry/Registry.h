#pragma once
// The registry-key class over the current user's settings store: a current key,
// opening and closing keys, and typed reads and writes that raise
// ERegistryException on failure.
//
// A key path that starts with '\' is absolute (from the root of the store);
// any other is relative to the current key, or to the root when no key is open.
// CurrentPath is the absolute path of the open key without the leading '\'.
// Value operations act on the open key and fail when none is open.
//
// Destroying a registry object saves the store when it was changed, unless
// the thread holds a batch of the store (TSettingsBatch), whose end saves.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/registry/SettingsStore.h"

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// The kinds of value as the typed reads see them; QWORD and MULTI_SZ are rdUnknown.
enum TRegDataType : std::int32_t { rdUnknown = 0, rdString = 1, rdExpandString = 2, rdInteger = 3, rdBinary = 4 };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    std::int32_t DataSize = 0;
};

class TRegistry {
public:
    // The current user's store, or another one (tests).
    explicit TRegistry(TSettingsStore* store = nullptr);
    virtual ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    TSettingsStore& Store() const { return *FStore; }

    // Opens a key; with canCreate the key and its missing parents are made.
    // On failure the current key stays as it was.
    bool OpenKey(std::string_view key, bool canCreate);
    // Opens an existing key for reading only; writes through it then fail.
    bool OpenKeyReadOnly(std::string_view key);
    void CloseKey();
    bool HasCurrentKey() const { return FOpen; }
    const std::string& CurrentPath() const { return FCurrentPath; }

    bool CreateKey(std::string_view key);
    bool DeleteKey(std::string_view key);
    bool KeyExists(std::string_view key) const;
    bool HasSubKeys() const;
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;

    bool ValueExists(std::string_view name) const;
    bool DeleteValue(std::string_view name);
    // The type and the size in bytes (texts count a closing zero); false when missing.
    bool GetDataInfo(std::string_view name, TRegDataInfo& info) const;
    TRegDataType GetDataType(std::string_view name) const;
    // -1 when the value is missing.
    std::int32_t GetDataSize(std::string_view name) const;
    // The value with its exact type; false when missing.
    bool ReadValue(std::string_view name, TRegValue& value) const;
    // Raises when no key is open for writing.
    void WriteValue(std::string_view name, const TRegValue& value);

    // Typed reads raise ERegistryException when the value is missing or of
    // another type; ReadString of a missing value is empty.
    std::string ReadString(std::string_view name) const;  // SZ or EXPAND_SZ
    void WriteString(std::string_view name, std::string_view value);
    void WriteExpandString(std::string_view name, std::string_view value);
    std::int32_t ReadInteger(std::string_view name) const;  // DWORD
    void WriteInteger(std::string_view name, std::int32_t value);
    bool ReadBool(std::string_view name) const;  // DWORD, true when not 0
    void WriteBool(std::string_view name, bool value);
    double ReadFloat(std::string_view name) const;  // BINARY of exactly 8 bytes
    void WriteFloat(std::string_view name, double value);
    std::uint64_t ReadQword(std::string_view name) const;
    void WriteQword(std::string_view name, std::uint64_t value);
    std::vector<std::string> ReadMultiString(std::string_view name) const;
    void WriteMultiString(std::string_view name, const std::vector<std::string>& value);
    // BINARY: copies the bytes and returns their number; 0 for a missing value;
    // raises when the value is not binary or larger than `bufferSize`.
    std::int32_t ReadBinaryData(std::string_view name, void* buffer, std::int32_t bufferSize) const;
    void WriteBinaryData(std::string_view name, const void* buffer, std::int32_t bufferSize);

private:
    std::string Resolve(std::string_view key) const;
    TRegValue ReadTyped(std::string_view name) const;

    TSettingsStore* FStore;
    std::string FCurrentPath;
    bool FOpen = false;
    bool FReadOnly = false;
};
