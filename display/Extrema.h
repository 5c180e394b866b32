#pragma once
// Minimum and maximum of image samples for every element type: exactly over a
// run, a channel, a rectangle of every frame or a whole array, and
// approximately from random samples.
//
// A run is a data pointer, a count of elements, a step and a start, counted in
// elements of the type (a complex element is its pair of parts): element i is
// element Start + i × Step. Colour types ignore step and start and pool the
// Count × 3 consecutive samples at the pointer (colour arrays have one channel).
//
// Results are integer scalars for the integer and colour types and real
// scalars for the real and complex types. Integer runs start from the type's
// extremes, so an empty one gives, for bytes, min 255 and max 0. NaN and
// infinite samples (and infinite moduli) never become an extremum; a real or
// complex run without any finite number (empty, or NaN and infinities
// throughout) gives Null scalars.
//
// Every routine is one pass over memory with the step as stride; contiguous
// runs use the processor's vector units.

#include <cstdint>
#include <random>

#include "core/ArrayDefs.h"
#include "core/ScalarDefs.h"
#include "core/TypeDefs.h"

// Which values of complex elements take part.
enum class TComplexValues : std::uint8_t {
    BothParts,  // each element's real part and its imaginary part
    RealPart,
    ImagPart,
    Modulus,    // sqrt(re² + im²)
};

// The generator of the random routines.
using TExtremaRandom = std::mt19937_64;

// Exact extrema of a run; complex types over both parts together; dtNull
// gives the real scalar 0 twice.
void GetSampleExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, std::int64_t Start,
                      TScalar& Min, TScalar& Max);
// The same with a choice of the complex values (other types ignore it).
void GetRunExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, std::int64_t Start,
                   TComplexValues Values, TScalar& Min, TScalar& Max);
// Channel 0 of all pixels of all frames.
void GetArrayExtrema(const TArray& Image, TScalar& Min, TScalar& Max);
// Channel `Channel` of all pixels of all frames; Null for a channel the array
// does not have or an array without memory.
void GetChannelExtrema(const TArray& Image, std::int32_t Channel, TScalar& Min, TScalar& Max);
// Over Rect (clipped to the frame) of every frame; an empty Rect or the frame
// rectangle means the whole array, a Rect wholly outside gives Null.
void GetRegionExtrema(const TArray& Image, const TRect& Rect, std::int32_t Channel, TScalar& Min, TScalar& Max);

// Widens Min and Max by a run: a Null limit makes both take the run's extrema.
void UpdateSampleExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, std::int64_t Start,
                         TScalar& Min, TScalar& Max);
void UpdateRunExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, std::int64_t Start,
                      TComplexValues Values, TScalar& Min, TScalar& Max);
void UpdateArrayExtrema(const TArray& Image, TScalar& Min, TScalar& Max);

// Approximate extrema from S draws, each of an index uniformly in 0 .. N - 1
// reading element index × Step + Start. Integer types start from the type's
// extremes; real and complex types make one extra draw. For the modulus, a
// draw of index Exclude is skipped (it still counts; pass -1 to skip none).
// Colour types draw over the N × 3 samples with step 1 and start 0. N < 1 draws
// nothing. The complex values BothParts are taken as RealPart.
void RandomSampleExtrema(const void* Data, TDataType T, std::int64_t N, std::int64_t Step, std::int64_t Start,
                         std::int64_t S, TComplexValues Values, std::int64_t Exclude, TExtremaRandom& Random,
                         TScalar& Min, TScalar& Max);
