#pragma once
// Reading and writing window options of the camera layer in the settings
// store: a set as one Boolean value per member, an enumeration as its ordinal.
// What the store holds is outside input: an ordinal outside the enumeration
// keeps the current value.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/RegistryHelper.h"

// The set read from the current key: member i is Names[i] (as many members as
// names), each defaulting to its state in Current; members without a name keep
// their state.
template <class TSetType>
TSetType ReadOptionSet(const TRegistryHelper& Reg, std::initializer_list<const char*> Names, TSetType Current) {
    TSetType result = Current;
    std::size_t i = 0;
    for (const char* name : Names) {
        const auto member = static_cast<typename TSetType::Element>(i++);
        if (Reg.GetBool(name, Current.Contains(member)))
            result.Include(member);
        else
            result.Exclude(member);
    }
    return result;
}

template <class TSetType>
void WriteOptionSet(TRegistryHelper& Reg, std::initializer_list<const char*> Names, TSetType Value) {
    std::size_t i = 0;
    for (const char* name : Names) Reg.PutBool(name, Value.Contains(static_cast<typename TSetType::Element>(i++)));
}

// An enumeration stored as a DWORD ordinal; Count is the number of members.
template <class TEnum>
TEnum ReadOptionEnum(const TRegistryHelper& Reg, const char* Name, TEnum Current, int Count) {
    const std::int32_t v = Reg.GetInteger(Name, static_cast<std::int32_t>(Current));
    return v >= 0 && v < Count ? static_cast<TEnum>(v) : Current;
}

// A 16-bit level stored as a DWORD; a value outside 0..65535 keeps the current one.
inline std::uint16_t ReadOptionWord(const TRegistryHelper& Reg, const char* Name, std::uint16_t Current) {
    const std::int32_t v = Reg.GetInteger(Name, Current);
    return v >= 0 && v <= 0xFFFF ? static_cast<std::uint16_t>(v) : Current;
}
