#pragma once
// Conversions between colour and grey pixel data: a colour image to grey by
// three rules, an 8-bit index image through a colour table to colour, and grey
// bytes to grey RGB triples in place.

#include <cstdint>

#include "core/ArrayDefs.h"

// Colour (dtColor8 or dtColor16) Source into grey Dest of its component type
// (dtUInt8 or dtUInt16) and the same four sizes; anything else changes nothing.
// Weighted: trunc(0.212671 R + 0.715160 G + 0.072169 B), the luminance row of
// linear sRGB to XYZ (D65) as 32-bit floats, summed in double precision.
void ColorToGrayWeighted(const TArray& Source, const TArray& Dest);
// (R + G + B) div 3.
void ColorToGrayAverage(const TArray& Source, const TArray& Dest);
// trunc((R + G + B) / 3) in single precision.
void ColorToGrayMean(const TArray& Source, const TArray& Dest);

// Dest (dtColor8) := Table's entry at each byte of Index (dtUInt8, the same
// four sizes); an index beyond the table gives black. Works from the last pixel
// back, so Dest may share Index's memory when it holds three bytes per pixel.
// Table is a colour table (display/Tints.h); anything else changes nothing.
void ApplyColorTable(const TArray& Index, const TArray& Dest, const TArray& Table);

// The first Count bytes of Buffer become Count grey RGB triples, in place; the
// buffer holds at least 3 × Count bytes.
void ExpandGrayToRGB(void* Buffer, std::int64_t Count);
