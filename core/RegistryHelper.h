#pragma once
// Typed settings access that never fails towards the caller: each read returns
// the stored value or the caller's default, each write stores the value or
// silently does nothing. The representation of each kind is fixed here:
//
//   Bool        DWORD 1 or 0 (any non-zero value reads as true)
//   Integer     DWORD, the signed value
//   Float       BINARY, the 8 bytes of the double, little-endian
//   Int64       BINARY, the 8 bytes of the value, little-endian
//   String      SZ (EXPAND_SZ is read as well)
//   AnsiString  SZ, converted from the ANSI code page on writing and back on reading
//   BinaryData  BINARY, the caller's bytes
//
// An empty stored text reads as the default.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"
#include "platform/text/Ansi.h"

class TRegistryHelper : public TRegistry {
public:
    using TRegistry::TRegistry;

    // Opens Root (absolute), then Key below it, creating them when CanCreate;
    // the result is whether Key was opened. When Root cannot be opened nothing
    // is opened and the result is false.
    bool OpenRootKey(std::string_view root, std::string_view key, bool canCreate);

    bool GetBool(std::string_view name, bool defaultValue) const;
    double GetFloat(std::string_view name, double defaultValue) const;
    std::int32_t GetInteger(std::string_view name, std::int32_t defaultValue) const;
    // Reads up to 8 bytes; fewer bytes are zero-extended; none gives the default.
    std::int64_t GetInt64(std::string_view name, std::int64_t defaultValue) const;
    std::string GetString(std::string_view name, std::string_view defaultValue) const;
    AnsiString GetAnsiString(std::string_view name, std::string_view defaultValue) const;
    // The number of bytes copied; 0 when the value is missing, not binary or
    // larger than nBytes.
    std::int32_t GetBinaryData(std::string_view name, void* buffer, std::int32_t nBytes) const;

    void PutBool(std::string_view name, bool value);
    void PutFloat(std::string_view name, double value);
    void PutInteger(std::string_view name, std::int32_t value);
    void PutInt64(std::string_view name, std::int64_t value);
    void PutString(std::string_view name, std::string_view value);
    void PutAnsiString(std::string_view name, std::string_view value);
    void PutBinaryData(std::string_view name, const void* buffer, std::int32_t nBytes);
};
