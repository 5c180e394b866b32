#pragma once
// All pixel memory, large scalars, chord lists and buffer streams come from
// these blocks. A single request larger than 90 % of the physical memory free
// at that moment raises EOutOfMemory. New memory, including the grown part of
// a reallocation, is zero-filled.

#include <atomic>
#include <cstdint>

#include "core/TypeDefs.h"

constexpr std::int32_t MemoryLimitPercent = 90;
// Blocks of this size and more are mappings of their own, whose pages go back
// to the system when they are freed (huge pages asked for from 2 MiB on).
constexpr std::int64_t MappedBlockBytes = std::int64_t(1) << 20;
// Freed mappings up to this size in all are kept (pages and all) for the next
// large blocks instead of going back to the system; larger blocks always go back.
constexpr std::int64_t ReusedBlockBytes = std::int64_t(32) << 20;

// The pages of a freed block larger than ReusedBlockBytes (a movie's planes)
// are kept, up to KeptPlaneBytes of them, for the next such block: its first
// bytes then need no fresh memory. They go back to the system once unused for
// KeptPlaneSeconds, at once when the system runs short (less than an eighth
// of its memory available), and with ReleaseKeptMemory.
constexpr std::int64_t KeptPlaneSeconds = 60;
// The most kept: 1 GiB, at most a sixteenth of the physical memory.
std::int64_t KeptPlaneBytes();
// Freed memory this process holds for reuse now (the kept planes and the
// mappings kept for reuse): resident, yet no leak.
std::int64_t KeptMemoryBytes();
// Gives all kept memory back to the system.
void ReleaseKeptMemory();

// Available physical memory × 90 / 100.
std::int64_t GetMemoryLimit();

// Raises EOutOfMemory when `size` exceeds the limit (or is negative).
void* AllocBlock(std::int64_t size);
// AllocBlock that leaves the block as it comes (not zero-filled; kept pages
// hold what they held): for a block every byte of which is written before it
// is read.
void* AllocBlockUnfilled(std::int64_t size);
// Resizes the block; contents are kept up to the smaller size. A null `p` with
// a positive size allocates; a size of 0 frees the block and leaves `p` null.
// On failure raises EOutOfMemory and leaves `p` unchanged.
void ReallocBlock(void*& p, std::int64_t size);
// ReallocBlock that leaves the grown part as it comes (not zero-filled): for a
// block every byte of which is written before it is read.
void ReallocBlockUnfilled(void*& p, std::int64_t size);
// Maps the pages of the `count` bytes at `p` for writing, as first writes
// would, without changing what they hold, so that it may run beside threads
// that write there. Works in pieces and stops early once `cancel` is set.
// Where the system cannot map them so, one byte of each page is rewritten
// with its own value instead, atomically (TouchPagesForWriting). False when
// cancelled or out of memory.
bool PreparePagesForWriting(void* p, std::int64_t count, const std::atomic<bool>& cancel);
// PreparePagesForWriting without the system's help: one byte of each whole
// page rewritten atomically with its own value.
bool TouchPagesForWriting(void* p, std::int64_t count, const std::atomic<bool>& cancel);
// Frees the block and sets `p` to null; a null `p` is ignored.
void FreeBlock(void*& p);
// The size a block was allocated with (0 for null).
std::int64_t BlockSize(const void* p);

// Raw moves (memmove semantics; a count of 0 touches nothing).
void MoveBytes(const void* source, std::int64_t sourceOffset, void* dest, std::int64_t destOffset, std::int64_t count);
void MoveElements(const void* source, std::int64_t sourceIndex, void* dest, std::int64_t destIndex, std::int64_t count,
                  TDataType dataType, std::int32_t channels);
void ZeroElements(void* dest, std::int64_t index, std::int64_t count, TDataType dataType, std::int32_t channels);
// Sets every non-zero byte of the first `count` to `value`; returns `count`.
std::int64_t SetNonZeroBytes(void* buffer, std::int64_t count, std::uint8_t value);
// True when the first `count` bytes are equal (true for 0).
bool SameBytes(const void* a, const void* b, std::int64_t count);
