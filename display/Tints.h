#pragma once
// Tints and colour names: colour tables (palettes) that run from black to a
// tint colour or through a list of colours, tinting of colour arrays, the test
// for colour tables, the names of the program's 41 colours and the colour sets
// of the colour galleries.
//
// A colour table is a dtColor8 array with exactly one axis longer than 1, that
// axis at most 256 long; entry k is the display colour of grey value k. A
// TColor holds red in its lowest byte, then green and blue.

#include <cstdint>
#include <span>
#include <string>

#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"

// The special colours "none" and "default" of the colour pickers.
constexpr TColor ColorNone = 0x1FFFFFFF;
constexpr TColor ColorDefault = 0x20000000;

// The RGB triple of a TColor's low three bytes, and back.
color8 ColorToRGB(TColor Color);
TColor RGBToColor(color8 Color);
bool SameRGB(color8 a, color8 b);

// The 256-entry colour table from black to Color: entry i holds c × i div 255
// of each channel c. The caller owns it.
TArray TintPalette(TColor Color);
TArray TintPaletteRGB(color8 Color);
// A 256-entry colour table running through the colours in order (at most 256
// are used); one colour fills it, none gives the black table. With three
// colours the middle one sits at entries 127 and 128. The caller owns it.
TArray GradientColorTable(std::span<const color8> Colors);
// Entry i of a segment of Steps entries from C0 to C1: each channel
// c0 + i × (c1 − c0) div (Steps − 1); a single-entry segment gives C0.
color8 InterpolateColor(std::int32_t i, std::int32_t Steps, color8 C0, color8 C1);

// Multiplies each channel of a dtColor8 or dtColor16 array by the tint's
// channel (as a fraction of 255), in place. Black, and other array types,
// change nothing.
void TintArray(const TArray& A, TColor Color);
void TintArrayRGB(const TArray& A, color8 Color);
void TintColor8(const TArray& A, color8 Color);
void TintColor16(const TArray& A, color8 Color);

// A colour table; with Exact256 one of exactly 256 entries.
bool IsColorTable(const TArray& A, bool Exact256 = false);
// Black, white, ColorNone and ColorDefault stand for "no tint".
bool IsNoTintColor(TColor Color);

// The name of the first named colour equal to the colour (in the language in
// force), else "#rrggbb" in lower-case hexadecimal.
std::string TintColorName(TColor Color);
std::string ColorNameRGB(color8 Color);

// Fills the caller's array from the gallery set its length chooses (up to 15,
// up to 20, else the set of 40) and returns the number of colours written;
// entries beyond 40 are left alone.
std::int32_t GetTintColorSet(std::span<TColor> Colors);
