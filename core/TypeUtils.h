#pragma once
// Sizes, derived types, ordering and names of the element types.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/TypeDefs.h"

using TRectArray = std::vector<TRect>;

// Sizes and counts. No product wraps: the 32-bit sizes of one pixel saturate
// at INT32_MAX; DataTypeBytes saturates at INT64_MAX, and is INT64_MAX for any
// positive count of pixels larger than INT32_MAX bytes (which no 32-bit pixel
// size describes), so that such sizes are refused by the memory limit.
std::int32_t DataTypeSize(TDataType dataType, std::int32_t channels);  // bytes of one pixel
std::int32_t DataTypeBits(TDataType dataType, std::int32_t channels);
std::int64_t DataTypeBytes(TDataType dataType, std::int64_t count, std::int32_t channels);
std::int32_t SampleCount(TDataType dataType, std::int32_t channels);
std::int32_t ValueDataTypeBits(TDataType dataType);
// Value rounded up to the next multiple of Step; Value itself when Step is 0
// or Value is an exact multiple or not positive; INT64_MAX when the rounded
// value does not fit.
std::int64_t AlignUp(std::int64_t value, std::int32_t step);

// Bytes of one element of each type, indexed by ordinal.
extern const std::int32_t DataTypeByteSizes[DataTypeCount];

// Derived types
TDataType SampleDataType(TDataType dataType);
TDataType ValueDataType(TDataType dataType);
TDataType RenderDataType(TDataType dataType);
TScalarType DataTypeToScalarType(TDataType dataType);
TDataType ColorDataType(TDataType sampleType);
// -1, 0 or 1; all real and complex types rank equal.
int CompareDataTypes(TDataType a, TDataType b);

// Names. Short and older names are identifiers: compared by ASCII case folding.
std::string ScalarTypeToStr(TScalarType scalarType);
TScalarType StrToScalarType(std::string_view text);
std::string DataTypeToStr(TDataType dataType);
TDataType StrToDataType(std::string_view text);
std::string DataTypeToLegacyStr(TDataType dataType);
// The description the user sees, in the language in force.
std::string DataTypeDescription(TDataType dataType);

// Small numeric routines
std::int32_t MinIntValue(const std::int32_t* values, std::int32_t count);
std::int32_t MaxIntValue(const std::int32_t* values, std::int32_t count);
std::int64_t MinInt64Value(const std::int64_t* values, std::int32_t count);
std::int64_t MaxInt64Value(const std::int64_t* values, std::int32_t count);
std::int32_t ReadRGB24(const void* source);
void WriteRGB24(void* dest, std::int32_t value);

inline bool IsValidDataType(TDataType t) { return t >= dtNull && t <= dtColor16; }
