#pragma once
// Moving blocks of bytes between packed and strided layouts. Counts are blocks
// (0 does nothing); the caller's sizes are trusted for raw buffers.

#include <cstdint>

#include "core/ArrayDefs.h"

// Blocks at source + startOffset + k × stride to consecutive places in dest.
void GatherBlocks(const void* source, void* dest, std::int64_t count, std::int64_t blockSize, std::int64_t stride,
                  std::int64_t startOffset);
// Consecutive blocks of source to dest + startOffset + k × stride.
void ScatterBlocks(const void* source, void* dest, std::int64_t count, std::int64_t blockSize, std::int64_t stride,
                   std::int64_t startOffset);
// Blocks each followed by `gap` bytes are moved down to be contiguous; block 0
// stays, the tail of the buffer keeps its bytes. A count of 1 or less does nothing.
void CompactBlocksInPlace(void* buffer, std::int64_t count, std::int64_t blockSize, std::int64_t gap);
// Blocks each preceded by `gap` bytes (the first at source + gap) to
// consecutive places in dest.
void GatherBlocksAfterGap(const void* source, void* dest, std::int64_t count, std::int64_t gap,
                          std::int64_t blockSize);
// When newRowSize > RowSize, moves every row in place to start at
// r × newRowSize (last row first); gaps are not cleared. The memory must hold
// RowCount × newRowSize bytes.
void AlignRows(const TArray& a, std::int64_t newRowSize);
// The parts of the first XSize pixels of a one-channel complex or colour
// source into the rows of dest: real/imaginary to rows 0/1, red/green/blue to
// rows 0/1/2. Other sources do nothing; a dest that is not of the source's value
// type, or has too few columns or rows, raises EArgumentError.
void SplitComponents(const TArray& source, const TArray& dest);
