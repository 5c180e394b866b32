#pragma once
// Byte order of multi-byte elements and the order of red and blue in colour
// pixels, in place. Counts are elements or pixels; 0 does nothing. Buffers need
// no particular alignment.

#include <cstdint>

#include "core/ArrayDefs.h"

void SwapBytes16(void* buffer, std::int64_t count);
void SwapBytes32(void* buffer, std::int64_t count);
void SwapBytes64(void* buffer, std::int64_t count);
// Size 2, 4 or 8; any other size does nothing.
void SwapBytesBySize(std::int32_t size, void* buffer, std::int64_t count);
// Every sample of `count` elements of `dataType` (complex: both parts, dtColor16:
// three words); one-byte types and dtNull are left unchanged.
void SwapBytesByDataType(TDataType dataType, void* buffer, std::int64_t count);
// Every sample of the array (PixelCount × channels elements of its type).
void SwapArrayByteOrder(const TArray& a);

// Exchanges bytes 0 and 2 of each three-byte pixel (RGB <-> BGR).
void SwapRedBlue8(void* buffer, std::int64_t count);
// Exchanges words 0 and 2 of each six-byte pixel.
void SwapRedBlue16(void* buffer, std::int64_t count);
// dtColor8 and dtColor16 arrays; other types are left unchanged.
void SwapRedBlue(const TArray& a);
