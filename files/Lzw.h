#pragma once
// Decoding of one LZW-compressed TIFF strip (compression 5: codes of 9 to 12
// bits, most significant bit first, clear code 256, end code 257, the width
// growing right after codes 510, 1022 and 2046 have been assigned) and undoing
// horizontal differencing (predictor 2) on decoded rows.

#include <cstdint>

#include "core/ArrayDefs.h"

// Decodes the strip in Input (at most InputBits bits, read in TIFF order)
// into Output, which holds OutputSize bytes; output beyond it is dropped and
// ends the strip. A strip that does not begin with a clear code decodes as if
// it did; a code that names no string yet ends the strip. Returns the bytes
// written. Nothing is allocated.
std::int64_t LzwDecode(const void* Input, std::int64_t InputBits, void* Output, std::int64_t OutputSize);

// With Predictor 2, undoes horizontal differencing on the rows of frame 0 of
// Array: each sample becomes itself plus the sample of the same position in
// the pixel before, with wrap-around in its width (8, 16 or 32 bits), for
// every channel and colour component. Types without integer samples of those
// widths, and any other predictor, are left unchanged.
void UndoPredictor(const TArray& Array, std::int32_t Predictor);
