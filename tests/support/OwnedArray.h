#pragma once
// An image array that the test owns: freed when the test leaves its scope.

#include <cstdint>
#include <vector>

#include "core/ArrayDefs.h"

struct Owned {
    TArray a;
    explicit Owned(TArray x) : a(x) {}
    // A new zero-filled array.
    Owned(TDataType type, std::int32_t channels, std::int32_t xs, std::int32_t ys = 1, std::int32_t zs = 1,
          std::int32_t ts = 1)
        : a(TArray::Create(type, channels, xs, ys, zs, ts)) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { a.FreeData(); }
    std::uint16_t* p() const { return a.DataAs<std::uint16_t>(); }
    std::uint8_t* b() const { return a.DataAs<std::uint8_t>(); }
    // The DataSize bytes of the array.
    std::vector<std::uint8_t> Bytes() const { return std::vector<std::uint8_t>(b(), b() + a.DataSize()); }
};
