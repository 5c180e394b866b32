#pragma once
// Reading and writing a value at any byte address: pixel data of pseudo
// arrays, file buffers and strided runs need not be aligned for the value's
// type. The compiler makes these plain loads and stores.

#include <cstring>

template <typename T>
inline T LoadUnaligned(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void StoreUnaligned(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
