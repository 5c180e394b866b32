/*
 * Copies or clears a byte range in three steps: ordinary writes up to the target's first 64-byte
 * boundary, streaming stores for the whole lines, and ordinary writes for the rest. StreamBytes
 * chooses the copy loop at run time on x86-64, while a build without SSE2 falls back to memcpy and
 * memset. Streaming stores are weakly ordered, so StreamFence has to run after the last call of a
 * series and before another thread is told that the data is ready.
 */
#include "core/PastCaches.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The bytes before d's first 64-byte boundary (all of them when fewer).
std::int64_t HeadBytes(const std::uint8_t* d, std::int64_t n) {
    // An address 16 bytes past a boundary gives 64 - 16 = 48. The outer mask turns the 64 of an
    // already aligned address into 0.
    const auto head = std::int64_t((64 - (reinterpret_cast<std::uintptr_t>(d) & 63)) & 63);
    return head < n ? head : n;
}

void StreamBytesSSE2(std::uint8_t* d, const std::uint8_t* s, std::int64_t n) {
#if defined(__SSE2__)
    const std::int64_t head = HeadBytes(d, n);
    std::memcpy(d, s, std::size_t(head));
    std::int64_t i = head;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        // This store faults on a target that is not 16-byte aligned, which the head copy rules
        // out. The source may have any alignment, hence the unaligned loads.
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
    // Fewer than 64 bytes remain: with n = 200 and a head of 48, two lines bring i to 176 and 24
    // are left.
    std::memcpy(d + i, s + i, std::size_t(n - i));
#else
    std::memcpy(d, s, std::size_t(n));
#endif
}

void StreamZerosSSE2(std::uint8_t* d, std::int64_t n) {
#if defined(__SSE2__)
    const std::int64_t head = HeadBytes(d, n);
    std::memset(d, 0, std::size_t(head));
    const __m128i zero = _mm_setzero_si128();
    std::int64_t i = head;
    for (; i + 64 <= n; i += 64) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), zero);
    }
    std::memset(d + i, 0, std::size_t(n - i));
#else
    std::memset(d, 0, std::size_t(n));
#endif
}

#if defined(__x86_64__)
// A whole cache line per write: a quarter of the store entries of the SSE2
// form, so that the writes hold up less of the work between them.
__attribute__((target("avx512f"))) void StreamBytesAVX512(std::uint8_t* d, const std::uint8_t* s, std::int64_t n) {
    const std::int64_t head = HeadBytes(d, n);
    std::memcpy(d, s, std::size_t(head));
    std::int64_t i = head;
    // Here the target must be aligned to the full 64 bytes.
    for (; i + 64 <= n; i += 64) _mm512_stream_si512(reinterpret_cast<__m512i*>(d + i), _mm512_loadu_si512(s + i));
    std::memcpy(d + i, s + i, std::size_t(n - i));
}

const bool gHasAVX512 = __builtin_cpu_supports("avx512f");
#endif

}  // namespace

void StreamBytes(std::uint8_t* d, const std::uint8_t* s, std::int64_t n) {
    // A negative n would turn into a huge std::size_t in the memcpy calls.
    if (n <= 0) return;
#if defined(__x86_64__)
    if (gHasAVX512) return StreamBytesAVX512(d, s, n);
#endif
    StreamBytesSSE2(d, s, n);
}

void StreamZeros(std::uint8_t* d, std::int64_t n) {
    if (n > 0) StreamZerosSSE2(d, n);
}

void StreamFence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}
