#pragma once
// Copies and fills that write whole 64-byte lines past the caches: for large
// targets that nobody reads before they are handed on, so that the writes
// neither read the old contents nor push the working data out of the caches.
#include <cstdint>

// memcpy of n bytes; the whole lines of the target go past the caches, its
// ends through memcpy. Not ordered before later writes: call StreamFence()
// after the last of a series.
void StreamBytes(std::uint8_t* d, const std::uint8_t* s, std::int64_t n);
// memset of n bytes to zero, the same way.
void StreamZeros(std::uint8_t* d, std::int64_t n);
// Orders the writes past the caches before any later one.
void StreamFence();
