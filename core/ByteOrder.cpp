/*
 * Reverses the bytes of 16-, 32- and 64-bit words and exchanges the outer samples of colour
 * pixels, all in the caller's buffer. The element type selects the word size and how many words an
 * element holds, and the array versions pass their data on to the buffer versions. Each operation
 * is its own inverse, so the same call serves for reading and writing.
 */
#include "core/ByteOrder.h"

#include <cstring>
#include <utility>

namespace {

using Byte = std::uint8_t;

inline std::uint16_t Swap(std::uint16_t v) { return __builtin_bswap16(v); }
inline std::uint32_t Swap(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint64_t Swap(std::uint64_t v) { return __builtin_bswap64(v); }

// Going through a local copy with memcpy allows a buffer at any address, where a cast to Word*
// would need alignment.
template <typename Word>
void SwapWords(void* buffer, std::int64_t count) {
    auto* p = static_cast<Byte*>(buffer);
    for (std::int64_t i = 0; i < count; ++i, p += sizeof(Word)) {
        Word w;
        std::memcpy(&w, p, sizeof w);
        w = Swap(w);
        std::memcpy(p, &w, sizeof w);
    }
}

}  // namespace

void SwapBytes16(void* buffer, std::int64_t count) { SwapWords<std::uint16_t>(buffer, count); }
void SwapBytes32(void* buffer, std::int64_t count) { SwapWords<std::uint32_t>(buffer, count); }
void SwapBytes64(void* buffer, std::int64_t count) { SwapWords<std::uint64_t>(buffer, count); }

void SwapBytesBySize(std::int32_t size, void* buffer, std::int64_t count) {
    switch (size) {
        case 2: SwapBytes16(buffer, count); break;
        case 4: SwapBytes32(buffer, count); break;
        case 8: SwapBytes64(buffer, count); break;
        default: break;
    }
}

// Size alone would not do here: a dtComplex32 element has eight bytes, but swapping them as one
// word would also exchange its two parts. Ten such elements are therefore swapped as twenty 32-bit
// words.
void SwapBytesByDataType(TDataType dataType, void* buffer, std::int64_t count) {
    switch (dataType) {
        case dtUInt16:
        case dtInt16: SwapBytes16(buffer, count); break;
        case dtInt32:
        case dtReal32: SwapBytes32(buffer, count); break;
        case dtReal64: SwapBytes64(buffer, count); break;
        case dtComplex32: SwapBytes32(buffer, 2 * count); break;
        case dtComplex64: SwapBytes64(buffer, 2 * count); break;
        case dtColor16: SwapBytes16(buffer, 3 * count); break;
        default: break;
    }
}

void SwapArrayByteOrder(const TArray& a) {
    if (a.IsAllocated()) SwapBytesByDataType(a.DataType(), a.Data(), SatMul(a.PixelCount(), a.ChannelCount()));
}

void SwapRedBlue8(void* buffer, std::int64_t count) {
    auto* p = static_cast<Byte*>(buffer);
    for (std::int64_t i = 0; i < count; ++i, p += 3) std::swap(p[0], p[2]);
}

void SwapRedBlue16(void* buffer, std::int64_t count) {
    auto* p = static_cast<Byte*>(buffer);
    for (std::int64_t i = 0; i < count; ++i, p += 6) {
        // Both bytes of a word move together in their order, so this works before or after a byte
        // swap alike.
        std::swap(p[0], p[4]);
        std::swap(p[1], p[5]);
    }
}

void SwapRedBlue(const TArray& a) {
    if (!a.IsAllocated()) return;
    if (a.DataType() == dtColor8) SwapRedBlue8(a.Data(), a.PixelCount());
    else if (a.DataType() == dtColor16) SwapRedBlue16(a.Data(), a.PixelCount());
}
