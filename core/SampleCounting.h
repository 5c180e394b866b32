#pragma once
// Counting contiguous samples by value: the inner loop of the frame histograms
// of the acquisition and of the display. The samples need not be aligned.

#include <algorithm>
#include <cstdint>

#include "core/Unaligned.h"

// Adds one to the entry of every sample of the n samples of type S at p: the
// entry is the sample's value, or min(value, last) when Clamp. The samples go
// to t0 and t1 in turn, so that a run of equal samples does not wait on its own
// increments; the caller adds the two tables up.
template <typename S, bool Clamp, typename C>
inline void CountSamplesInTwoTables(const void* p, std::int64_t n, C* t0, C* t1, std::uint32_t last) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    auto bin = [last](S v) -> std::uint32_t {
        if constexpr (Clamp) return std::min<std::uint32_t>(v, last);
        else return (void)last, v;
    };
    std::int64_t i = 0;
    for (; i + 2 <= n; i += 2) {
        ++t0[bin(LoadUnaligned<S>(b + i * sizeof(S)))];
        ++t1[bin(LoadUnaligned<S>(b + (i + 1) * sizeof(S)))];
    }
    if (i < n) ++t0[bin(LoadUnaligned<S>(b + i * sizeof(S)))];
}
