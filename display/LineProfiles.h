#pragma once
// The pixels of one frame along a straight line between two points: as a
// one-row array of the image's own type, split into one row per component for
// complex and colour images, or as integer arrays for charts.
//
// The line's pixels are those just below or left of the exact line
// (coordinates truncated toward zero); samples always run from A to B.

#include <cstdint>
#include <vector>

#include "core/ArrayDefs.h"

using TIntArray = std::vector<std::int32_t>;

// max(|dx|, |dy|) + 1
std::int64_t ProfileLength(TPoint PtA, TPoint PtB);
// The profile of frame (z, t): n × 1 pixels of the image's type and channels,
// or the Null array when A or B lies outside the frame, A equals B, or the
// frame does not exist. With Split, the profile of a one-channel complex or
// colour image comes as rows of its components (real, imaginary or red, green,
// blue) in the component type; every other profile comes unsplit. The caller
// owns the result.
TArray LineProfile(const TArray& Image, TPoint PtA, TPoint PtB, std::int32_t z, std::int32_t t, bool Split);
// Reverses a one-row profile in place (nothing for fewer than 2 samples or
// more than one axis longer than 1).
void ReverseProfile(const TArray& Profile);
// The integer value of each sample (channel 0) of an integer profile; empty
// for Null, real, complex and colour profiles.
TIntArray ProfileToIntArray(const TArray& Profile);
// The components of a colour profile; all three empty for any other.
void ProfileToColorIntArrays(const TArray& Profile, TIntArray& R, TIntArray& G, TIntArray& B);
TIntArray GetLineProfile(const TArray& Image, TPoint PtA, TPoint PtB, std::int32_t z, std::int32_t t);
void GetColorLineProfile(const TArray& Image, TPoint PtA, TPoint PtB, std::int32_t z, std::int32_t t, TIntArray& R,
                         TIntArray& G, TIntArray& B);
