#pragma once
// Brightness, contrast and gamma turned into byte tables that the renderer
// applies to the 8-bit screen values after the display range is mapped: a
// look-up table of 256 entries for the overall channel, and a balance table of
// three rows of 256 entries (red, green, blue) for colour images.
//
// Brightness and contrast are percentages (-100 .. 100, values beyond are
// taken at the nearer end) and give four limits in percent: the input range
// that is spread (InLo .. InHi) and the output range it is spread onto
// (OutLo .. OutHi); gamma (0.1 .. 10) bends the ramp, above 1 lifting the
// middle tones.

#include <cstdint>

#include "core/ArrayDefs.h"
#include "display/DisplayModes.h"

// New zeroed tables: dtUInt8, 256 × 1 and 256 × 3.
TArray CreateLookUpTable();
TArray CreateBalanceTable();
// dtUInt8, one channel, 256 wide and no other axis longer than 1 (an allocated one).
bool IsLookUpTable(const TArray& Table);
// dtUInt8, one channel, 256 × 3 (an allocated one).
bool IsBalanceTable(const TArray& Table);

void ComputeBcgLimits(std::int32_t Brightness, std::int32_t Contrast, std::int32_t& InLo, std::int32_t& InHi,
                      std::int32_t& OutLo, std::int32_t& OutHi);
// Fills a look-up table; anything else is left alone. Brightness, contrast 0
// and gamma 1 give the identity.
void BuildLookUpTable(const TArray& Table, std::int32_t Brightness, std::int32_t Contrast, float Gamma);
// Row 0 from the red entries, row 1 green, row 2 blue.
void BuildBalanceTable(const TArray& Table, const TIBalance& Brightness, const TIBalance& Contrast,
                       const TRBalance& Gamma);
// Every byte of the balance table through the look-up table, so that the
// channel tables apply first and the overall one second; nothing unless both
// are tables.
void ComposeBalanceTable(const TArray& Table, const TArray& LookUp);
// The bytes of each of PixelCount triples through rows 0, 1 and 2 of the
// 768-byte table.
void ApplyBalanceTable(void* Buffer, std::int64_t PixelCount, const std::uint8_t* Table);
