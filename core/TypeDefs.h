#pragma once
// Element types of image data, kinds of single values, and the composite
// element records. The ordinals are fixed: files and tables depend on them.

#include <cstdint>

#include "platform/base/Set.h"

enum TDataType : std::int32_t {
    dtNull = 0,
    dtUInt1 = 1,      // binary: one byte per pixel, zero = off, non-zero = on
    dtUInt8 = 2,
    dtUInt16 = 3,
    dtInt16 = 4,
    dtInt32 = 5,
    dtReal32 = 6,
    dtReal64 = 7,
    dtComplex32 = 8,  // two 32-bit floats, real then imaginary
    dtComplex64 = 9,  // complex64
    dtColor8 = 10,    // three bytes: red, green, blue
    dtColor16 = 11,   // color16
};
static_assert(sizeof(TDataType) == 4);
constexpr int DataTypeCount = 12;

using TDataTypes = TSet<TDataType, std::uint16_t>;
static_assert(sizeof(TDataTypes) == 2);

enum TScalarType : std::int32_t {
    stNull = 0,
    stInteger = 1,
    stReal = 2,
    stComplex = 3,
    stColor = 4,
};
static_assert(sizeof(TScalarType) == 4);

struct complex64 {
    double re;
    double im;
};
static_assert(sizeof(complex64) == 16);

struct complex32 {
    float re;
    float im;
};
static_assert(sizeof(complex32) == 8);

struct color8 {
    std::uint8_t r, g, b;
};
static_assert(sizeof(color8) == 3);

struct color16 {
    std::uint16_t r, g, b;
};
static_assert(sizeof(color16) == 6);

// Inline storage of one scalar value.
using TScalarBuffer = std::uint8_t[16];

// Left, top, right, bottom.
struct TRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr bool operator==(const TRect&) const = default;
    constexpr std::int32_t Width() const { return Right - Left; }
    constexpr std::int32_t Height() const { return Bottom - Top; }
};

struct TPoint {
    std::int32_t x = 0, y = 0;
    constexpr bool operator==(const TPoint&) const = default;
};

// Width (cx) and height (cy).
struct TSize {
    std::int32_t cx = 0, cy = 0;
    constexpr bool operator==(const TSize&) const = default;
};

// A point in time: days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;
