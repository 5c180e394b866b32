/*
 * Copies blocks of bytes between packed and strided layouts, and builds row alignment and
 * component splitting on the same idea. The gather and scatter functions reject empty work, apply
 * the start offset to the strided side and share one template that picks a loop by block size. The
 * functions that work in place depend on the order in which blocks move, since source and
 * destination overlap.
 */
#include "core/Interleave.h"

#include <cstring>

#include "platform/base/Exceptions.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SSplitDestMismatch, "The destination cannot hold the parts of the image");

namespace {

using Byte = std::uint8_t;

// Fixed block sizes compile to plain loads and stores instead of a copy call per block.
template <std::size_t Size>
void GatherFixed(const Byte* s, Byte* d, std::int64_t count, std::int64_t stride) {
    for (std::int64_t i = 0; i < count; ++i, s += stride, d += Size) std::memcpy(d, s, Size);
}

template <std::size_t Size>
void ScatterFixed(const Byte* s, Byte* d, std::int64_t count, std::int64_t stride) {
    for (std::int64_t i = 0; i < count; ++i, d += stride, s += Size) std::memcpy(d, s, Size);
}

// Scatter selects which side is strided: the destination when true, the source when false. The
// copies use memcpy, so the two ranges must not overlap.
template <bool Scatter>
void Strided(const Byte* s, Byte* d, std::int64_t count, std::int64_t size, std::int64_t stride) {
// Each case returns after its loop, so only sizes without a case reach the general loop below the
// switch.
#define KELVRA_STRIDED_CASE(n)                                  \
    case n:                                                     \
        if constexpr (Scatter) ScatterFixed<n>(s, d, count, stride); \
        else GatherFixed<n>(s, d, count, stride);               \
        return;
    switch (size) {
        KELVRA_STRIDED_CASE(1)
        KELVRA_STRIDED_CASE(2)
        KELVRA_STRIDED_CASE(3)
        KELVRA_STRIDED_CASE(4)
        KELVRA_STRIDED_CASE(6)
        KELVRA_STRIDED_CASE(8)
        KELVRA_STRIDED_CASE(12)
        KELVRA_STRIDED_CASE(16)
        default: break;
    }
#undef KELVRA_STRIDED_CASE
    for (std::int64_t i = 0; i < count; ++i) {
        if constexpr (Scatter) std::memcpy(d + i * stride, s + i * size, std::size_t(size));
        else std::memcpy(d + i * size, s + i * stride, std::size_t(size));
    }
}

// Part k of a pixel lies k * sizeof(Part) bytes into it and recurs every sizeof(Whole) bytes; for
// color16 the second part starts at byte 2. Each row's address is asked from dest, so its rows may
// be longer than the source's.
template <typename Part, typename Whole, int Parts>
void SplitParts(const TArray& source, const TArray& dest) {
    const Byte* s = source.DataAs<Byte>();
    for (int k = 0; k < Parts; ++k) {
        Byte* row = dest.Address(0, k);
        const Byte* p = s + k * sizeof(Part);
        for (std::int32_t x = 0; x < source.XSize(); ++x, p += sizeof(Whole), row += sizeof(Part))
            std::memcpy(row, p, sizeof(Part));
    }
}

}  // namespace

void GatherBlocks(const void* source, void* dest, std::int64_t count, std::int64_t blockSize, std::int64_t stride,
                  std::int64_t startOffset) {
    if (count <= 0 || blockSize <= 0) return;
    Strided<false>(static_cast<const Byte*>(source) + startOffset, static_cast<Byte*>(dest), count, blockSize, stride);
}

void ScatterBlocks(const void* source, void* dest, std::int64_t count, std::int64_t blockSize, std::int64_t stride,
                   std::int64_t startOffset) {
    // Bytes of dest that lie between the blocks are not written.
    if (count <= 0 || blockSize <= 0) return;
    Strided<true>(static_cast<const Byte*>(source), static_cast<Byte*>(dest) + startOffset, count, blockSize, stride);
}

void CompactBlocksInPlace(void* buffer, std::int64_t count, std::int64_t blockSize, std::int64_t gap) {
    if (count <= 1 || blockSize <= 0) return;
    auto* p = static_cast<Byte*>(buffer);
    // Ascending order matters: a block moves down only over space whose contents have already been
    // moved. With blockSize 3 and gap 1, block 1 goes from 4 to 3 and block 2 from 8 to 6. A block
    // can overlap its own old place, hence memmove.
    for (std::int64_t i = 1; i < count; ++i)
        std::memmove(p + i * blockSize, p + i * (blockSize + gap), std::size_t(blockSize));
}

void GatherBlocksAfterGap(const void* source, void* dest, std::int64_t count, std::int64_t gap,
                          std::int64_t blockSize) {
    // With gap 1 and blockSize 4 the stride is 5, and blocks are read from offsets 1, 6 and 11.
    GatherBlocks(source, dest, count, blockSize, gap + blockSize, gap);
}

void AlignRows(const TArray& a, std::int64_t newRowSize) {
    const std::int64_t rowSize = a.RowSize();
    if (newRowSize <= rowSize || !a.IsAllocated()) return;
    auto* p = a.DataAs<Byte>();
    // Rows move up, so the last goes first. With rows of 6 bytes widened to 8, row 1 lands on
    // bytes 8 to 13 and would overwrite the start of row 2 at 12 if that had not moved yet. Row 0
    // is already in place.
    for (std::int64_t r = a.RowCount() - 1; r > 0; --r)
        std::memmove(p + r * newRowSize, p + r * rowSize, std::size_t(rowSize));
}

void SplitComponents(const TArray& source, const TArray& dest) {
    // Tested before dest, so an unsuitable source returns quietly even when dest would be refused.
    if (source.ChannelCount() != 1 || !source.IsComposite() || !source.IsAllocated()) return;
    const int parts = source.IsComplex() ? 2 : 3;
    // A larger dest is accepted; its extra columns and rows keep their contents.
    if (!dest.IsAllocated() || dest.DataType() != source.ValueType() || dest.XSize() < source.XSize() ||
        dest.YSize() < parts || dest.ChannelCount() != 1)
        throw EArgumentError(LoadResString(SSplitDestMismatch));
    switch (source.DataType()) {
        case dtComplex32: SplitParts<float, complex32, 2>(source, dest); break;
        case dtComplex64: SplitParts<double, complex64, 2>(source, dest); break;
        case dtColor8: SplitParts<std::uint8_t, color8, 3>(source, dest); break;
        case dtColor16: SplitParts<std::uint16_t, color16, 3>(source, dest); break;
        default: break;
    }
}
