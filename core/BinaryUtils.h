#pragma once
// Packing and unpacking of 1-, 2- and 4-bit samples.
//
// A bit array is a sequence of 64-bit little-endian words in which bit i is
// bit (i mod 64) of word (i div 64), which is also bit (i mod 8) of byte
// (i div 8): least significant bit first. Packed rows of image files hold
// samples most significant bits first, each row starting on a byte boundary.
// Counts of 0 do nothing; nothing is allocated.

#include <cstdint>

// Unpacks `rows` packed rows of width × channels samples of `bitsPerSample`
// (1, 2 or 4; others do nothing) bits into one byte per sample. Each source row
// takes PackedRowBytes(width × channels, bits) bytes; dest has no gaps.
void UnpackBits(const void* source, void* dest, std::int64_t width, std::int64_t channels, std::int64_t rows,
                std::int32_t bitsPerSample);
// Bit i of the bit array `dest` := byte i of `source` is non-zero; bits at and
// beyond `count` keep their values.
void BytesToBits(const void* source, void* dest, std::int64_t count);
// One packed row, most significant bit first: bit k of the row is 1 when byte k
// of `source` is non-zero; the PackedRowBytes(count, 1) bytes of `dest` are
// written whole (bits past `count` are 0).
void PackRowBits(const void* source, void* dest, std::int64_t count);
// Byte i of `dest` := bit i of the bit array `source` (0 or 1).
void BitsToBytes(const void* source, void* dest, std::int64_t count);
// Mirrors the eight bits inside each byte.
void ReverseBitOrder(void* buffer, std::int64_t count);
// Inverts every bit of `count` bytes.
void InvertBuffer(void* buffer, std::int64_t count);
// (width × bits + 7) div 8
inline std::int64_t PackedRowBytes(std::int64_t width, std::int32_t bits) { return (width * bits + 7) / 8; }
