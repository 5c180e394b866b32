/*
 * Converts between packed samples and one byte per sample, in both directions. Unpacking looks up
 * each packed byte in a 256-entry table built at compile time, while packing gathers eight bytes
 * at once with word arithmetic. Either way the full groups go first and a shorter tail is handled
 * apart, so nothing past the given counts is written. PackRowBits rests on BytesToBits, whose
 * least significant bit first result it then mirrors byte by byte.
 */
#include "core/BinaryUtils.h"

#include <array>
#include <bit>
#include <cstring>

// The tables and NonZeroBytes take byte k of a word in memory to be bits 8k to 8k + 7, which
// memcpy gives only in this byte order.
static_assert(std::endian::native == std::endian::little, "bit arrays and pixels are little-endian");

namespace {

using Byte = std::uint8_t;

// Entry b: b with its bits mirrored.
constexpr std::array<Byte, 256> kReverse = [] {
    std::array<Byte, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int k = 0; k < 8; ++k)
            if (b & (1 << k)) r |= 0x80 >> k;
        t[b] = static_cast<Byte>(r);
    }
    return t;
}();

// Entry b: the samples of one packed byte, most significant first, one per
// byte of the entry in memory order.
template <int Bits, typename Word>
constexpr std::array<Word, 256> MakeUnpackTable() {
    std::array<Word, 256> t{};
    constexpr int per = 8 / Bits;
    constexpr int mask = (1 << Bits) - 1;
    for (int b = 0; b < 256; ++b) {
        Word w = 0;
        // Sample k comes from the high end of b but goes to byte k of the word: with 4 bits, b =
        // 0xA3 gives 0x030A, stored as 0A 03.
        for (int k = 0; k < per; ++k) w |= Word((b >> (8 - Bits * (k + 1))) & mask) << (8 * k);
        t[b] = w;
    }
    return t;
}
constexpr auto kUnpack1 = MakeUnpackTable<1, std::uint64_t>();
constexpr auto kUnpack2 = MakeUnpackTable<2, std::uint32_t>();
constexpr auto kUnpack4 = MakeUnpackTable<4, std::uint16_t>();

// Entry b: byte k is bit k of b (least significant first).
constexpr std::array<std::uint64_t, 256> kBitBytes = [] {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k) t[b] |= std::uint64_t((b >> k) & 1) << (8 * k);
    return t;
}();

// Word must hold exactly 8 / Bits bytes, since each full step stores one whole table entry and
// advances d by that many samples.
template <int Bits, typename Word>
void UnpackRows(const Byte* s, Byte* d, std::int64_t samples, std::int64_t rows, const std::array<Word, 256>& table) {
    constexpr std::int64_t per = 8 / Bits;
    const std::int64_t full = samples / per;
    const std::int64_t rest = samples % per;
    const std::int64_t rowBytes = PackedRowBytes(samples, Bits);
    for (std::int64_t r = 0; r < rows; ++r, s += rowBytes) {
        for (std::int64_t j = 0; j < full; ++j, d += per) std::memcpy(d, &table[s[j]], sizeof(Word));
        if (rest) {
            // Ten 1-bit samples take one full byte and two samples of the next; copying just those
            // two drops the padding bits and keeps the last row from writing beyond dest.
            std::memcpy(d, &table[s[full]], std::size_t(rest));
            d += rest;
        }
    }
}

// One bit per byte of x: bit k of the result is set when byte k is non-zero.
inline Byte NonZeroBytes(std::uint64_t x) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    // Adding 0x7F to the low seven bits carries into bit 7 unless they are all 0, and never into
    // the next byte (at most 0xFE); the OR with x catches 0x80 itself.
    std::uint64_t high = (((x & low7) + low7) | x) & ~low7;  // high bit of each non-zero byte
    // The multiplication moves the flag at bit 8k to bit 56 + k without two products meeting, so
    // no carry disturbs the top byte: bytes 5, 0, 0x80 and five zeros give 0x05.
    return Byte(((high >> 7) * 0x0102040810204080ull) >> 56);
}

}  // namespace

void UnpackBits(const void* source, void* dest, std::int64_t width, std::int64_t channels, std::int64_t rows,
                std::int32_t bitsPerSample) {
    if (width <= 0 || channels <= 0 || rows <= 0) return;
    auto* s = static_cast<const Byte*>(source);
    auto* d = static_cast<Byte*>(dest);
    const std::int64_t samples = width * channels;
    switch (bitsPerSample) {
        case 1: UnpackRows<1>(s, d, samples, rows, kUnpack1); break;
        case 2: UnpackRows<2>(s, d, samples, rows, kUnpack2); break;
        case 4: UnpackRows<4>(s, d, samples, rows, kUnpack4); break;
        default: break;
    }
}

void BytesToBits(const void* source, void* dest, std::int64_t count) {
    if (count <= 0) return;
    auto* s = static_cast<const Byte*>(source);
    auto* d = static_cast<Byte*>(dest);
    const std::int64_t full = count / 8;
    for (std::int64_t j = 0; j < full; ++j, s += 8) {
        std::uint64_t x;
        std::memcpy(&x, s, 8);
        d[j] = NonZeroBytes(x);
    }
    if (std::int64_t rest = count % 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, s, std::size_t(rest));
        // For count = 11 the tail has three bytes and the mask is 0x07, so bits 3 to 7 of the last
        // byte stay as they were.
        const Byte mask = Byte((1u << rest) - 1);
        d[full] = Byte((d[full] & ~mask) | (NonZeroBytes(x) & mask));
    }
}

// The output is eight times as long as the input and is written front to back, so unpacking in
// place would overwrite bits not yet read.
void BitsToBytes(const void* source, void* dest, std::int64_t count) {
    if (count <= 0) return;
    auto* s = static_cast<const Byte*>(source);
    auto* d = static_cast<Byte*>(dest);
    const std::int64_t full = count / 8;
    for (std::int64_t j = 0; j < full; ++j, d += 8) std::memcpy(d, &kBitBytes[s[j]], 8);
    if (std::int64_t rest = count % 8) std::memcpy(d, &kBitBytes[s[full]], std::size_t(rest));
}

void ReverseBitOrder(void* buffer, std::int64_t count) {
    auto* p = static_cast<Byte*>(buffer);
    for (std::int64_t i = 0; i < count; ++i) p[i] = kReverse[p[i]];
}

void InvertBuffer(void* buffer, std::int64_t count) {
    if (count <= 0) return;
    auto* p = static_cast<Byte*>(buffer);
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        w = ~w;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < count; ++i) p[i] = Byte(~p[i]);
}

void PackRowBits(const void* source, void* dest, std::int64_t count) {
    if (count <= 0) return;
    const std::int64_t bytes = PackedRowBytes(count, 1);
    // BytesToBits keeps the bits beyond count, so the last byte is cleared beforehand; bytes 1, 0,
    // 1 then give 0x05, mirrored to 0xA0.
    static_cast<Byte*>(dest)[bytes - 1] = 0;
    BytesToBits(source, dest, count);
    ReverseBitOrder(dest, bytes);
}
