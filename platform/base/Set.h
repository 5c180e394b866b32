#pragma once
// A set over an enumeration, one bit per member in ordinal order, stored in
// `Storage` (its size is what a file or the registry sees).

#include <cstdint>
#include <initializer_list>
#include <type_traits>

template <typename E, typename Storage = std::uint32_t>
class TSet {
    static_assert(std::is_enum_v<E>);
    static_assert(std::is_unsigned_v<Storage>);

public:
    using Element = E;

    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E m : members) Include(m);
    }
    static constexpr TSet FromBits(Storage bits) {
        TSet s;
        s.FBits = bits;
        return s;
    }

    constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    constexpr void Include(E m) { FBits = static_cast<Storage>(FBits | Bit(m)); }
    constexpr void Exclude(E m) { FBits = static_cast<Storage>(FBits & ~Bit(m)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr Storage Bits() const { return FBits; }

    constexpr TSet operator+(TSet o) const { return FromBits(static_cast<Storage>(FBits | o.FBits)); }
    constexpr TSet operator-(TSet o) const { return FromBits(static_cast<Storage>(FBits & ~o.FBits)); }
    constexpr TSet operator*(TSet o) const { return FromBits(static_cast<Storage>(FBits & o.FBits)); }
    constexpr TSet& operator+=(TSet o) { FBits = static_cast<Storage>(FBits | o.FBits); return *this; }
    constexpr TSet& operator-=(TSet o) { FBits = static_cast<Storage>(FBits & ~o.FBits); return *this; }
    constexpr bool operator==(const TSet&) const = default;
    // true when every member of this set is in `o`
    constexpr bool SubsetOf(TSet o) const { return (FBits & ~o.FBits) == 0; }

private:
    static constexpr Storage Bit(E m) { return static_cast<Storage>(Storage(1) << static_cast<unsigned>(m)); }
    Storage FBits = 0;
};
