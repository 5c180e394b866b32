#pragma once
// An image array that the test owns: freed when the test leaves its scope.

#include <cstdint>

#include "core/ArrayDefs.h"

struct Owned {
    TArray a;
    explicit Owned(TArray x) : a(x) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { a.FreeData(); }
    std::uint16_t* p() const { return a.DataAs<std::uint16_t>(); }
    std::uint8_t* b() const { return a.DataAs<std::uint8_t>(); }
};
