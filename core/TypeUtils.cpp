/*
 * Answers questions about the element types of image data: their sizes, names, sample types and
 * order. Most answers come from constant tables indexed by the type's ordinal, so the tables must
 * stay in step with TDataType and with each other. Functions that index a table with a caller's
 * type test it first and give 0 or an empty string when it fails. Sizes are worked out in 64 bits
 * and saturate instead of wrapping. The rest are small stateless helpers for alignment, extremes
 * and packed 24-bit values.
 */
#include "core/TypeUtils.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SDataTypeNull, "No data");
RESOURCE_STRING(SDataTypeUInt1, "Binary (1-bit)");
RESOURCE_STRING(SDataTypeUInt8, "Byte (8-bit unsigned)");
RESOURCE_STRING(SDataTypeUInt16, "Integer (16-bit unsigned)");
RESOURCE_STRING(SDataTypeInt16, "Integer (16-bit signed)");
RESOURCE_STRING(SDataTypeInt32, "Integer (32-bit signed)");
RESOURCE_STRING(SDataTypeReal32, "Real (32-bit)");
RESOURCE_STRING(SDataTypeReal64, "Real (64-bit)");
RESOURCE_STRING(SDataTypeComplex32, "Complex (32-bit)");
RESOURCE_STRING(SDataTypeComplex64, "Complex (64-bit)");
RESOURCE_STRING(SDataTypeColor8, "Color (8-bit)");
RESOURCE_STRING(SDataTypeColor16, "Color (16-bit)");

// Bytes of a whole element in one channel, with all its parts: dtComplex32 has two 4-byte floats,
// hence 8, and dtColor16 three 2-byte components, hence 6.
const std::int32_t DataTypeByteSizes[DataTypeCount] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 3, 6};

namespace {

// Equals the byte size times 8 except for dtUInt1, which counts as 1 bit here though it occupies a
// whole byte in memory.
constexpr std::int32_t kBits[DataTypeCount] = {0, 1, 8, 16, 16, 32, 32, 64, 64, 128, 24, 48};

constexpr const char* kShortNames[DataTypeCount] = {"Null",   "UInt1",  "UInt8",     "UInt16",    "Int16",  "Int32",
                                                    "Real32", "Real64", "Complex32", "Complex64", "Color8", "Color16"};

constexpr const char* kLegacyNames[DataTypeCount] = {"",       "Binary", "Byte",    "Word",     "Shortint", "Longint",
                                                     "Single", "Double", "Complex", "DComplex", "RGB",      "RGB48"};

const TResourceString* const kDescriptions[DataTypeCount] = {
    &SDataTypeNull,   &SDataTypeUInt1,     &SDataTypeUInt8,     &SDataTypeUInt16, &SDataTypeInt16,  &SDataTypeInt32,
    &SDataTypeReal32, &SDataTypeReal64, &SDataTypeComplex32, &SDataTypeComplex64, &SDataTypeColor8, &SDataTypeColor16};

bool Valid(TDataType t) { return IsValidDataType(t); }

}  // namespace

namespace {

// channels × per, kept inside the 32-bit range instead of wrapping
std::int32_t SatInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The product is formed in 64 bits before it is clamped: 500,000,000 channels of dtReal64 would
// need 4,000,000,000 bytes and give 2,147,483,647.
std::int32_t DataTypeSize(TDataType t, std::int32_t channels) {
    return Valid(t) ? SatInt32(std::int64_t(channels) * DataTypeByteSizes[t]) : 0;
}

std::int32_t DataTypeBits(TDataType t, std::int32_t channels) {
    return Valid(t) ? SatInt32(std::int64_t(channels) * kBits[t]) : 0;
}

std::int64_t DataTypeBytes(TDataType t, std::int64_t count, std::int32_t channels) {
    if (!Valid(t)) return 0;
    const std::int64_t pixel = std::int64_t(channels) * DataTypeByteSizes[t];  // exact: at most 2^35
    // A pixel that a 32-bit pixel size cannot describe makes any count of
    // pixels unallocatable.
    if (pixel > INT32_MAX) return count == 0 ? 0 : INT64_MAX;
    std::int64_t r;
    // Neither factor can be zero when the product overflows, so their signs tell which end to
    // saturate to: a count of 2^60 with 16-byte pixels gives INT64_MAX, a count of -2^60 gives
    // INT64_MIN.
    if (__builtin_mul_overflow(count, pixel, &r)) return ((count < 0) != (pixel < 0)) ? INT64_MIN : INT64_MAX;
    return r;
}

// Counts the single numbers in a pixel: one channel of dtColor8 has 3, two channels of dtComplex32
// have 4.
std::int32_t SampleCount(TDataType t, std::int32_t channels) {
    switch (t) {
        case dtNull: return 0;
        case dtComplex32:
        case dtComplex64: return channels * 2;
        case dtColor8:
        case dtColor16: return channels * 3;
        default: return Valid(t) ? channels : 0;
    }
}

// The bits of one component, not of the element: dtComplex64 maps to dtReal64 and gives 64, where
// DataTypeBits gives 128 for one channel.
std::int32_t ValueDataTypeBits(TDataType t) { return Valid(t) ? kBits[ValueDataType(t)] : 0; }

// Rounds up to a multiple of step: 13 with step 8 leaves 5, so 3 is added to give 16. Step 0 means
// no alignment and must be caught before the remainder is taken.
std::int64_t AlignUp(std::int64_t value, std::int32_t step) {
    if (step == 0) return value;
    std::int64_t rem = value % step;
    // The remainder takes the sign of value, so exact multiples and negative values both come back
    // unchanged.
    if (rem <= 0) return value;
    std::int64_t r;
    if (__builtin_add_overflow(value, step - rem, &r)) return INT64_MAX;  // saturates instead of wrapping
    return r;
}

// Splits only colours; a complex type stays whole here, while ValueDataType reduces it to its real
// type.
TDataType SampleDataType(TDataType t) {
    switch (t) {
        case dtColor8: return dtUInt8;
        case dtColor16: return dtUInt16;
        default: return t;
    }
}

TDataType ValueDataType(TDataType t) {
    switch (t) {
        case dtComplex32: return dtReal32;
        case dtComplex64: return dtReal64;
        case dtColor8: return dtUInt8;
        case dtColor16: return dtUInt16;
        default: return t;
    }
}

TDataType RenderDataType(TDataType t) {
    switch (t) {
        case dtColor8:
        case dtColor16: return dtColor8;
        case dtUInt1: return dtUInt1;
        default: return dtUInt8;
    }
}

TScalarType DataTypeToScalarType(TDataType t) {
    switch (t) {
        case dtNull: return stNull;
        case dtUInt1:
        case dtUInt8:
        case dtUInt16:
        case dtInt16:
        case dtInt32: return stInteger;
        case dtReal32:
        case dtReal64: return stReal;
        case dtComplex32:
        case dtComplex64: return stComplex;
        case dtColor8:
        case dtColor16: return stColor;
    }
    // Reached only by an ordinal outside the enumeration, as the switch names every type.
    return stNull;
}

TDataType ColorDataType(TDataType sampleType) {
    if (sampleType == dtUInt8) return dtColor8;
    if (sampleType == dtUInt16) return dtColor16;
    return dtNull;
}

// Orders types by the ordinal of their component type, so 0 means equal rank, not the same type:
// dtColor8 ties with dtUInt8. Real and complex types all tie with one another and rank above the
// integers.
int CompareDataTypes(TDataType a, TDataType b) {
    // Relies on the four real and complex types having adjacent ordinals, 6 to 9.
    auto isFloat = [](TDataType t) { return t >= dtReal32 && t <= dtComplex64; };
    if (isFloat(a) && isFloat(b)) return 0;
    TDataType va = ValueDataType(a), vb = ValueDataType(b);
    return va < vb ? -1 : (va > vb ? 1 : 0);
}

std::string ScalarTypeToStr(TScalarType s) {
    switch (s) {
        case stInteger: return "Integer";
        case stReal: return "Real";
        case stComplex: return "Complex";
        case stColor: return "Color";
        default: return "Null";
    }
}

TScalarType StrToScalarType(std::string_view text) {
    for (TScalarType s : {stInteger, stReal, stComplex, stColor})
        if (SameTextAscii(text, ScalarTypeToStr(s))) return s;
    return stNull;
}

std::string DataTypeToStr(TDataType t) { return Valid(t) ? kShortNames[t] : std::string(); }

TDataType StrToDataType(std::string_view text) {
    // Starts after dtNull, so "Null" matches nothing and ends in the same dtNull as unknown text;
    // callers cannot tell the two apart.
    for (int i = dtUInt1; i <= dtColor16; ++i)
        if (SameTextAscii(text, kShortNames[i])) return static_cast<TDataType>(i);
    for (int i = dtUInt1; i <= dtColor16; ++i)
        if (SameTextAscii(text, kLegacyNames[i])) return static_cast<TDataType>(i);
    // An extra name accepted on reading only; it maps to a plain real type, and
    // DataTypeToLegacyStr gives "Single" for that type.
    if (SameTextAscii(text, "RGBFloat")) return dtReal32;
    return dtNull;
}

std::string DataTypeToLegacyStr(TDataType t) { return Valid(t) ? kLegacyNames[t] : std::string(); }

std::string DataTypeDescription(TDataType t) { return Valid(t) ? LoadResString(*kDescriptions[t]) : std::string(); }

namespace {

// The smallest (or largest) of `count` values; 0 when there are none.
template <typename T, typename Better>
T Extreme(const T* v, std::int32_t count, Better better) {
    // Tested before the first element is read, so v is not touched when count is zero or negative.
    if (count < 1) return 0;
    T m = v[0];
    for (std::int32_t i = 1; i < count; ++i)
        if (better(v[i], m)) m = v[i];
    return m;
}

}  // namespace

std::int32_t MinIntValue(const std::int32_t* v, std::int32_t count) { return Extreme(v, count, std::less<>()); }
std::int32_t MaxIntValue(const std::int32_t* v, std::int32_t count) { return Extreme(v, count, std::greater<>()); }
std::int64_t MinInt64Value(const std::int64_t* v, std::int32_t count) { return Extreme(v, count, std::less<>()); }
std::int64_t MaxInt64Value(const std::int64_t* v, std::int32_t count) { return Extreme(v, count, std::greater<>()); }

// Puts the first byte in the low bits whatever the machine's byte order: bytes 11, 22, 33 (hex)
// give 0x332211. Reading byte by byte also needs no alignment.
std::int32_t ReadRGB24(const void* source) {
    const auto* p = static_cast<const std::uint8_t*>(source);
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// The reverse of ReadRGB24. Bits 24 to 31 of value are dropped and exactly three bytes are
// written, so a packed neighbour stays intact.
void WriteRGB24(void* dest, std::int32_t value) {
    auto* p = static_cast<std::uint8_t*>(dest);
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
}
