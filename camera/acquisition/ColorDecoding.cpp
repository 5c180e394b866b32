#include "camera/acquisition/ColorDecoding.h"

#include "camera/acquisition/ColorVectorPaths.h"

#include <array>
#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#define KELVRA_DEMOSAIC_AVX2 1
#endif

namespace {

std::atomic<bool> VectorPaths{true};

using u16 = std::uint16_t;
using u32 = std::uint32_t;

// Where the output of one pixel goes.
struct TRGB48Out {
    static constexpr int Step = 3;
    static void Put(u16* o, u32 r, u32 g, u32 b) {
        o[0] = u16(r);
        o[1] = u16(g);
        o[2] = u16(b);
    }
};
struct TMono16Out {
    static constexpr int Step = 1;
    static void Put(u16* o, u32 r, u32 g, u32 b) { *o = u16((r + g + b) / 3); }
};


#ifdef KELVRA_DEMOSAIC_AVX2
// The inside of a row (not the first or last row) to RGB48, 16 pixels at a
// time from column x (odd) while x + 16 stays below the last column. Means by
// 16-bit lanes: floor((a + b) / 2) = (a & b) + ((a ^ b) >> 1); the mean of
// four from the two pair means h1, h2 and the dropped low bits e1, e2 as
// floor((h1 + h2 + (e1 & e2)) / 2). Returns the first column not done.
__attribute__((target("avx2"))) inline __m256i Mean2(__m256i a, __m256i b) {
    return _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srli_epi16(_mm256_xor_si256(a, b), 1));
}

__attribute__((target("avx2"))) inline __m256i Mean4(__m256i a, __m256i b, __m256i c, __m256i d) {
    const __m256i xab = _mm256_xor_si256(a, b), xcd = _mm256_xor_si256(c, d);
    const __m256i h1 = _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srli_epi16(xab, 1));
    const __m256i h2 = _mm256_add_epi16(_mm256_and_si256(c, d), _mm256_srli_epi16(xcd, 1));
    const __m256i x12 = _mm256_xor_si256(h1, h2);
    const __m256i h = _mm256_add_epi16(_mm256_and_si256(h1, h2), _mm256_srli_epi16(x12, 1));
    const __m256i e = _mm256_and_si256(_mm256_and_si256(xab, xcd), _mm256_and_si256(x12, _mm256_set1_epi16(1)));
    return _mm256_add_epi16(h, e);
}

// pshufb masks that gather plane P (0 red, 1 green, 2 blue) of 8 pixels into
// output vector K of the interleaved red, green, blue sequence
constexpr std::array<std::uint8_t, 16> InterleaveMask(int k, int plane) {
    std::array<std::uint8_t, 16> m{};
    for (int slot = 0; slot < 8; ++slot) {
        const int n = 8 * k + slot;
        const bool mine = n % 3 == plane;
        m[2 * slot] = mine ? std::uint8_t(2 * (n / 3)) : 0x80;
        m[2 * slot + 1] = mine ? std::uint8_t(2 * (n / 3) + 1) : 0x80;
    }
    return m;
}

__attribute__((target("avx2"))) inline __m256i LoadMask(const std::array<std::uint8_t, 16>& m) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data())));
}

__attribute__((target("avx2"))) inline __m256i At(const u16* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <int K>
__attribute__((target("avx2"))) inline __m256i Interleave(__m256i r, __m256i g, __m256i b) {
    static constexpr auto mr = InterleaveMask(K, 0), mg = InterleaveMask(K, 1), mb = InterleaveMask(K, 2);
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, LoadMask(mr)), _mm256_shuffle_epi8(g, LoadMask(mg))),
                           _mm256_shuffle_epi8(b, LoadMask(mb)));
}

template <bool RedRow, bool ColourOdd>
__attribute__((target("avx2"))) std::int64_t DecodeInsideRGB48(const u16* u, const u16* c, const u16* d, u16* o,
                                                             std::int64_t x, std::int64_t end) {
    // lanes holding red or blue sites: x is odd, so lane i is column parity (i + 1) & 1
    const __m256i site = ColourOdd ? _mm256_set1_epi32(0x0000FFFF) : _mm256_set1_epi32(int(0xFFFF0000u));
    for (; x + 16 <= end; x += 16) {
        const __m256i cL = At(c + x - 1), cC = At(c + x), cR = At(c + x + 1);
        const __m256i uL = At(u + x - 1), uC = At(u + x), uR = At(u + x + 1);
        const __m256i dL = At(d + x - 1), dC = At(d + x), dR = At(d + x + 1);
        const __m256i horz = Mean2(cL, cR), vert = Mean2(uC, dC);
        const __m256i orth = Mean4(cL, cR, uC, dC), diag = Mean4(uL, uR, dL, dR);
        const __m256i own = _mm256_blendv_epi8(horz, cC, site);  // own colour or the row's colour
        const __m256i other = _mm256_blendv_epi8(vert, diag, site);
        const __m256i g = _mm256_blendv_epi8(cC, orth, site);
        const __m256i r = RedRow ? own : other, b = RedRow ? other : own;
        const __m256i o0 = Interleave<0>(r, g, b), o1 = Interleave<1>(r, g, b), o2 = Interleave<2>(r, g, b);
        auto* q = reinterpret_cast<__m128i*>(o + 3 * x);
        _mm_storeu_si128(q, _mm256_castsi256_si128(o0));
        _mm_storeu_si128(q + 1, _mm256_castsi256_si128(o1));
        _mm_storeu_si128(q + 2, _mm256_castsi256_si128(o2));
        _mm_storeu_si128(q + 3, _mm256_extracti128_si256(o0, 1));
        _mm_storeu_si128(q + 4, _mm256_extracti128_si256(o1, 1));
        _mm_storeu_si128(q + 5, _mm256_extracti128_si256(o2, 1));
    }
    return x;
}

// The same 32 pixels at a time with 512-bit lanes; the three planes are
// interleaved by two word permutes per output vector (red and green, then blue
// into the remaining slots).
#define KELVRA_AVX512BW __attribute__((target("avx512f,avx512bw")))

KELVRA_AVX512BW inline __m512i Mean2x(__m512i a, __m512i b) {
    return _mm512_add_epi16(_mm512_and_si512(a, b), _mm512_srli_epi16(_mm512_xor_si512(a, b), 1));
}

KELVRA_AVX512BW inline __m512i Mean4x(__m512i a, __m512i b, __m512i c, __m512i d) {
    const __m512i xab = _mm512_xor_si512(a, b), xcd = _mm512_xor_si512(c, d);
    const __m512i h1 = _mm512_add_epi16(_mm512_and_si512(a, b), _mm512_srli_epi16(xab, 1));
    const __m512i h2 = _mm512_add_epi16(_mm512_and_si512(c, d), _mm512_srli_epi16(xcd, 1));
    const __m512i x12 = _mm512_xor_si512(h1, h2);
    const __m512i h = _mm512_add_epi16(_mm512_and_si512(h1, h2), _mm512_srli_epi16(x12, 1));
    const __m512i e = _mm512_and_si512(_mm512_and_si512(xab, xcd), _mm512_and_si512(x12, _mm512_set1_epi16(1)));
    return _mm512_add_epi16(h, e);
}

KELVRA_AVX512BW inline __m512i At512(const u16* p) { return _mm512_loadu_si512(p); }

// Word indexes of output vector K (96 samples of 32 pixels, three vectors):
// red and green from the pair (red, green), then blue from (that, blue).
struct TInterleave512 {
    std::array<std::array<std::uint16_t, 32>, 3> RG{}, TB{};
    constexpr TInterleave512() {
        for (int k = 0; k < 3; ++k)
            for (int slot = 0; slot < 32; ++slot) {
                const int n = 32 * k + slot, pixel = n / 3, plane = n % 3;
                RG[k][slot] = std::uint16_t(plane == 0 ? pixel : plane == 1 ? 32 + pixel : 0);
                TB[k][slot] = std::uint16_t(plane == 2 ? 32 + pixel : slot);
            }
    }
};
constexpr TInterleave512 Interleave512{};

template <bool RedRow, bool ColourOdd>
KELVRA_AVX512BW std::int64_t DecodeInsideRGB48x(const u16* u, const u16* c, const u16* d, u16* o, std::int64_t x,
                                                std::int64_t end) {
    // lanes holding red or blue sites: x is odd, so lane i is column parity (i + 1) & 1
    const __mmask32 site = ColourOdd ? 0x55555555u : 0xAAAAAAAAu;
    __m512i rg[3], tb[3];
    for (int k = 0; k < 3; ++k) {
        rg[k] = _mm512_loadu_si512(Interleave512.RG[k].data());
        tb[k] = _mm512_loadu_si512(Interleave512.TB[k].data());
    }
    for (; x + 32 <= end; x += 32) {
        const __m512i cL = At512(c + x - 1), cC = At512(c + x), cR = At512(c + x + 1);
        const __m512i uL = At512(u + x - 1), uC = At512(u + x), uR = At512(u + x + 1);
        const __m512i dL = At512(d + x - 1), dC = At512(d + x), dR = At512(d + x + 1);
        const __m512i horz = Mean2x(cL, cR), vert = Mean2x(uC, dC);
        const __m512i orth = Mean4x(cL, cR, uC, dC), diag = Mean4x(uL, uR, dL, dR);
        const __m512i own = _mm512_mask_blend_epi16(site, horz, cC);
        const __m512i other = _mm512_mask_blend_epi16(site, vert, diag);
        const __m512i g = _mm512_mask_blend_epi16(site, cC, orth);
        const __m512i r = RedRow ? own : other, b = RedRow ? other : own;
        u16* q = o + 3 * x;
        for (int k = 0; k < 3; ++k)
            _mm512_storeu_si512(q + 32 * k,
                                _mm512_permutex2var_epi16(_mm512_permutex2var_epi16(r, rg[k], g), tb[k], b));
    }
    return x;
}

const bool gHasAVX512BW = __builtin_cpu_supports("avx512bw");

#endif

// One row of a frame. `u` and `d` are the rows above and below; on the first
// and last row the missing one is the other (so a pair mean of the one
// neighbour inside is that neighbour). RedRow: the row holds red and green
// samples (else blue and green). ColourOdd: the red or blue samples sit in
// odd columns. EdgeRow: the first or last row, where the green of a red or
// blue site is the mean of its left and right neighbours only.
template <class Out, bool RedRow, bool ColourOdd, bool EdgeRow>
struct TRowDecoder {
    const u16* u;
    const u16* c;
    const u16* d;
    u16* o;

    // A red or blue site at x with its left and right columns l and r (equal
    // to each other at the first and last column).
    template <bool EdgeCol>
    void Colour(std::int64_t x, std::int64_t l, std::int64_t r) const {
        const u32 own = c[x];
        u32 orth;
        if constexpr (EdgeRow && !EdgeCol) orth = (u32(c[l]) + c[r]) >> 1;
        else if constexpr (EdgeCol && !EdgeRow) orth = (u32(u[x]) + d[x]) >> 1;
        else orth = (u32(c[l]) + c[r] + u[x] + d[x]) >> 2;  // inside, and the corners
        const u32 diag = (u32(u[l]) + u[r] + d[l] + d[r]) >> 2;
        if constexpr (RedRow) Out::Put(o + x * Out::Step, own, orth, diag);
        else Out::Put(o + x * Out::Step, diag, orth, own);
    }

    void Green(std::int64_t x, std::int64_t l, std::int64_t r) const {
        const u32 horz = (u32(c[l]) + c[r]) >> 1;
        const u32 vert = (u32(u[x]) + d[x]) >> 1;
        if constexpr (RedRow) Out::Put(o + x * Out::Step, horz, c[x], vert);
        else Out::Put(o + x * Out::Step, vert, c[x], horz);
    }

    template <bool EdgeCol>
    void Pixel(std::int64_t x, std::int64_t l, std::int64_t r) const {
        if (((x & 1) != 0) == ColourOdd) Colour<EdgeCol>(x, l, r);
        else Green(x, l, r);
    }

    void Run(std::int64_t xs) const {
        Pixel<true>(0, 1, 1);
        // the inside of the row in pairs of sites, starting at column 1
        std::int64_t x = 1;
        const std::int64_t end = xs - 1;
#ifdef KELVRA_DEMOSAIC_AVX2
        if constexpr (!EdgeRow && Out::Step == 3)
            if (UseColorVectorPaths()) {
                if (gHasAVX512BW) x = DecodeInsideRGB48x<RedRow, ColourOdd>(u, c, d, o, x, end);
                x = DecodeInsideRGB48<RedRow, ColourOdd>(u, c, d, o, x, end);
            }
#endif
        for (; x + 2 <= end; x += 2) {
            if constexpr (ColourOdd) {
                Colour<false>(x, x - 1, x + 1);
                Green(x + 1, x, x + 2);
            } else {
                Green(x, x - 1, x + 1);
                Colour<false>(x + 1, x, x + 2);
            }
        }
        if (x < end) Pixel<false>(x, x - 1, x + 1);
        Pixel<true>(xs - 1, xs - 2, xs - 2);
    }
};


template <class Out, bool RedRow, bool ColourOdd>
void DecodeRow(const u16* u, const u16* c, const u16* d, u16* o, std::int64_t xs, bool edgeRow) {
    if (edgeRow) TRowDecoder<Out, RedRow, ColourOdd, true>{u, c, d, o}.Run(xs);
    else TRowDecoder<Out, RedRow, ColourOdd, false>{u, c, d, o}.Run(xs);
}

// Row y of a frame of xs × ys samples into o, from the row c and the rows u
// above and d below it (on the first and last row the one inside twice).
template <class Out>
void DecodeRowOf(const u16* u, const u16* c, const u16* d, u16* o, std::int64_t xs, std::int64_t ys, std::int64_t y,
                 std::int32_t rx, std::int32_t ry) {
    const bool edge = y == 0 || y == ys - 1;
    if ((y & 1) == ry) {  // red and green; red at column parity rx
        if (rx) DecodeRow<Out, true, true>(u, c, d, o, xs, edge);
        else DecodeRow<Out, true, false>(u, c, d, o, xs, edge);
    } else {  // blue and green; blue at the other column parity
        if (rx) DecodeRow<Out, false, false>(u, c, d, o, xs, edge);
        else DecodeRow<Out, false, true>(u, c, d, o, xs, edge);
    }
}

template <class Out>
void DecodeFrame(const u16* raw, u16* out, std::int64_t xs, std::int64_t ys, std::int32_t rx, std::int32_t ry) {
    for (std::int64_t y = 0; y < ys; ++y) {
        const u16* c = raw + y * xs;
        DecodeRowOf<Out>(y > 0 ? c - xs : c + xs, c, y < ys - 1 ? c + xs : c - xs, out + y * xs * Out::Step, xs, ys, y,
                         rx, ry);
    }
}

std::int32_t RedColumn(TColorLayout Layout) { return (Layout == cloGRBG || Layout == cloBGGR) ? 1 : 0; }
std::int32_t RedRow(TColorLayout Layout) { return (Layout == cloGBRG || Layout == cloBGGR) ? 1 : 0; }

template <class Out>
void Decode(const TArray& Raw, const TArray& Output, TColorLayout Layout, TDataType outputType) {
    if (Layout < cloRGGB || Layout > cloBGGR) return;
    if (Output.DataType() != outputType || Output.ChannelCount() != 1 || Output.IsNullOrFree()) return;
    const std::int64_t xs = Output.XSize(), ys = Output.YSize(), frames = Output.FrameCount();
    if (xs < 2 || ys < 2) return;
    if (Raw.Data() == nullptr || Raw.DataSize() < SatMul(Output.PixelCount(), 2)) return;
    const u16* raw = Raw.DataAs<const u16>();
    u16* out = Output.DataAs<u16>();
    for (std::int64_t f = 0; f < frames; ++f, raw += xs * ys, out += xs * ys * Out::Step)
        DecodeFrame<Out>(raw, out, xs, ys, RedColumn(Layout), RedRow(Layout));
}

}  // namespace

void DecodeBayerRGB48(const TArray& Raw, const TArray& Output, TColorLayout Layout) {
    Decode<TRGB48Out>(Raw, Output, Layout, dtColor16);
}

void DecodeBayerMono16(const TArray& Raw, const TArray& Output, TColorLayout Layout) {
    Decode<TMono16Out>(Raw, Output, Layout, dtUInt16);
}

TBayerRowDecoder::TBayerRowDecoder(std::int64_t Xs, std::int64_t Ys, TColorLayout Layout)
    : fXs(Xs), fYs(Ys), fRedX(RedColumn(Layout)), fRedY(RedRow(Layout)) {}

void TBayerRowDecoder::RGB48(std::int64_t Y, const std::uint16_t* Up, const std::uint16_t* Row, const std::uint16_t* Down,
                             std::uint16_t* Out) const {
    DecodeRowOf<TRGB48Out>(Up, Row, Down, Out, fXs, fYs, Y, fRedX, fRedY);
}

void SetColorVectorPaths(bool enabled) { VectorPaths.store(enabled, std::memory_order_relaxed); }

bool UseColorVectorPaths() {
#ifdef KELVRA_DEMOSAIC_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has && VectorPaths.load(std::memory_order_relaxed);
#else
    return false;
#endif
}
