// The parameter table of one simulated camera: every parameter the camera offers,
// with its type, access, current value, limits and choices, and the generic rules
// for reading an attribute into the caller's buffer and for checking and storing a
// value written by the caller. What depends on what is the camera's business
// (SimCamera.cpp); this table only holds the values.
#pragma once

#include "simdriver/SimConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simdriver {

enum class ValueKind : uint8_t { Integer, Float, Enumeration, Boolean, Text };

struct ParamEntry {
    uint32_t Id = 0;
    uint16_t Type = 0;   // the TZorvikParamType value reported by ATTR_TYPE
    uint16_t Access = 1; // the TZorvikParamAccess value reported by ATTR_ACCESS
    ValueKind Kind = ValueKind::Integer;
    // Integer, enumeration and boolean values
    int64_t Current = 0, Min = 0, Max = 0, Default = 0, Increment = 1;
    // Float values
    double FCurrent = 0.0, FMin = 0.0, FMax = 0.0, FDefault = 0.0, FIncrement = 0.0;
    // Text value (current and default)
    std::string Text;
    // Enumeration choices
    std::vector<EnumChoice> Choices;

    // Bytes of one value in the caller's buffer (text: its length with the zero byte).
    size_t Width() const;
    bool IsSigned() const;
    // The largest value the entry's integer type holds in the caller's buffer.
    int64_t TypeMax() const;
    bool HasChoice(int64_t Value) const;
};

// The kind of value that a TZorvikParamType value describes.
ValueKind KindOfType(uint16_t Type);

class ParamTable {
public:
    void Clear() { fEntries.clear(); }
    // Adds or replaces an entry; the kind follows from the type.
    ParamEntry& Add(ParamEntry Entry);
    ParamEntry& AddInteger(uint32_t Id, uint16_t Type, uint16_t Access, int64_t Value, int64_t Min, int64_t Max,
                           int64_t Increment = 1);
    ParamEntry& AddFloat(uint32_t Id, uint16_t Access, double Value, double Min, double Max, double Increment);
    ParamEntry& AddBoolean(uint32_t Id, uint16_t Access, bool Value);
    ParamEntry& AddText(uint32_t Id, uint16_t Access, const std::string& Text);
    ParamEntry& AddEnum(uint32_t Id, uint16_t Access, std::vector<EnumChoice> Choices, int64_t Value);

    ParamEntry* Find(uint32_t Id);
    const ParamEntry* Find(uint32_t Id) const;
    const std::vector<ParamEntry>& Entries() const { return fEntries; }

    // Writes attribute Attr of the entry into Out; returns an error code (0 on success).
    static int16_t ReadAttribute(const ParamEntry& E, uint16_t Attr, void* Out);
    // Decodes the caller's value for the entry and checks it against the access, the
    // limits and the choices, without storing it. Integer, enumeration and boolean
    // values come back in Value, floats in FValue, texts in TextValue.
    static int16_t DecodeValue(const ParamEntry& E, const void* In, int64_t& Value, double& FValue,
                               std::string& TextValue);
    // Stores a value that DecodeValue accepted.
    static void Store(ParamEntry& E, int64_t Value, double FValue, const std::string& TextValue);

private:
    std::vector<ParamEntry> fEntries; // sorted by identifier
};

} // namespace simdriver
