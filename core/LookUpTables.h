#pragma once
// Intensity lookup tables: building linear ramps and applying tables to pixel
// buffers. A table is a plain array of output values indexed by the input:
//   8-bit         256 unsigned bytes       index: the input byte
//   16-bit        65536 unsigned words     index: the input word
//   signed 16-bit 65536 signed words       index: input + 32768
//   16-to-8-bit   65536 unsigned bytes     index: the input word
// As a TArray a table is one row of one channel. Every routine is one pass
// over the buffer and allocates nothing; counts are pixels (0 does nothing).

#include <cstdint>

#include "core/ArrayDefs.h"

constexpr std::int32_t Lut8Size = 256;
constexpr std::int32_t Lut16Size = 65536;

// Fills the table selected by the sample type of `dataType` (dtUInt8/dtColor8:
// 8-bit, dtUInt16/dtColor16: 16-bit, dtInt16: signed 16-bit; others: nothing)
// with a ramp over its input range: OutMin at or below Low, OutMax at or above
// High (this rule wins when High <= Low), between them
// OutMin + trunc((v - Low) / (High - Low) * (OutMax - OutMin)), stored in the
// entry's width.
void FillLinearLut(std::int64_t low, std::int64_t high, std::int64_t outMin, std::int64_t outMax, void* table,
                   TDataType dataType);
void FillLinearLut16To8(std::int64_t low, std::int64_t high, std::int64_t outMin, std::int64_t outMax,
                        std::uint8_t* table);
// A table held in an allocated array: dtUInt8 with MaxDimension >= 256, dtUInt16
// or dtInt16 with MaxDimension >= 65536; any other array is left unchanged.
void FillLinearLutArray(std::int64_t low, std::int64_t high, std::int64_t outMin, std::int64_t outMax,
                        const TArray& table);
// A new table array for dtUInt8, dtUInt16 or dtInt16; Null for other types.
TArray CreateLutArray(TDataType dataType);
TArray CreateLinearLutArray(TDataType dataType, std::int64_t low, std::int64_t high, std::int64_t outMin,
                            std::int64_t outMax);
TArray CreateLut16To8Array();

void ApplyLut8(void* buffer, std::int64_t count, const std::uint8_t* table);
void ApplyLut16(void* buffer, std::int64_t count, const std::uint16_t* table);
// Each of `count` unsigned words of `source` through a 16-to-8-bit table into
// one byte of `dest`.
void ApplyLut16To8(const void* source, void* dest, std::int64_t count, const std::uint8_t* table);
// Byte `channel` (0, 1 or 2; others do nothing) of each three-byte pixel.
void ApplyLut8ToChannel(void* buffer, std::int64_t count, std::int32_t channel, const std::uint8_t* table);
void ApplyLut8Rgb(void* buffer, std::int64_t count, const std::uint8_t* redTable, const std::uint8_t* greenTable,
                  const std::uint8_t* blueTable);
void ApplyLut16Rgb(void* buffer, std::int64_t count, const std::uint16_t* redTable, const std::uint16_t* greenTable,
                   const std::uint16_t* blueTable);
// Word `channel` (0, 1 or 2; others do nothing) of each six-byte source pixel
// through a 16-to-8-bit table into byte `channel` of the three-byte dest pixel.
void ApplyLut16To8Channel(const void* source, void* dest, std::int64_t count, std::int32_t channel,
                          const std::uint8_t* table);
