#include "camera/acquisition/ColorCalibration.h"

#include <algorithm>
#include <bit>

#include "camera/acquisition/ColorVectorPaths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KELVRA_BALANCE_AVX2 1
#endif

namespace {

// The balanced value of every 16-bit sample for one scale, divisor and black
// level. A thread keeps the tables of its last balance, so that a running
// acquisition builds them once.
class TBalanceTable {
public:
    const std::uint16_t* Get(std::uint16_t scale, std::uint16_t divisor, std::uint16_t black) {
        if (!fValid || scale != fScale || divisor != fDivisor || black != fBlack) {
            for (std::int64_t v = 0; v <= 0xFFFF; ++v) {
                // 64-bit product: any 16-bit scale is exact
                const std::int64_t r = black + (v - black) * scale / divisor;
                fTable[v] = std::uint16_t(std::clamp<std::int64_t>(r, 0, 0xFFFF));
            }
            fScale = scale;
            fDivisor = divisor;
            fBlack = black;
            fValid = true;
        }
        return fTable;
    }

private:
    bool fValid = false;
    std::uint16_t fScale = 0, fDivisor = 0, fBlack = 0;
    std::uint16_t fTable[0x10000];
};

struct TBalanceTables {
    TBalanceTable Red, Blue;
};

TBalanceTables& Tables() {
    thread_local TBalanceTables tables;
    return tables;
}

// Rows of `xs` samples: from column `first` every other sample through `table`.
inline void ScaleEveryOther(std::uint16_t* row, std::int64_t xs, std::int32_t first, const std::uint16_t* table) {
    for (std::int64_t x = first; x < xs; x += 2) row[x] = table[row[x]];
}

// With a divisor 2^Shift and a scale below 32768 the formula fits 32-bit
// lanes: (v − k) × s stays below 2^31, and the truncating division is
// (t + (t < 0 ? d − 1 : 0)) >> Shift.
inline std::uint16_t ScaleByShift(std::uint16_t v, std::int32_t scale, std::int32_t black, std::int32_t shift) {
    std::int32_t t = (std::int32_t(v) - black) * scale;
    t = (t + ((t >> 31) & ((1 << shift) - 1))) >> shift;
    return std::uint16_t(std::clamp(t + black, 0, 0xFFFF));
}

#ifdef KELVRA_BALANCE_AVX2
// Every other sample of a row from column `first`, 16 samples at a time: seen
// as 32-bit lanes, the samples to scale are the low halves (first 0) or the
// high halves (first 1). Returns the first column not done.
__attribute__((target("avx2"))) std::int64_t ScaleRowAVX2(const std::uint16_t* from, std::uint16_t* row, std::int64_t xs,
                                                          std::int32_t first, std::int32_t s, std::int32_t k,
                                                          std::int32_t sh) {
    const __m256i scale = _mm256_set1_epi32(s), black = _mm256_set1_epi32(k), round = _mm256_set1_epi32((1 << sh) - 1);
    const __m256i low = _mm256_set1_epi32(0xFFFF), zero = _mm256_setzero_si256();
    const __m128i shift = _mm_cvtsi32_si128(sh);
    std::int64_t x = 0;
    for (; x + 16 <= xs; x += 16) {
        auto* p = reinterpret_cast<__m256i*>(row + x);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
        __m256i t = first == 0 ? _mm256_and_si256(v, low) : _mm256_srli_epi32(v, 16);
        t = _mm256_mullo_epi32(_mm256_sub_epi32(t, black), scale);
        t = _mm256_sra_epi32(_mm256_add_epi32(t, _mm256_and_si256(_mm256_srai_epi32(t, 31), round)), shift);
        t = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(t, black), zero), low);
        const __m256i out = first == 0 ? _mm256_or_si256(_mm256_andnot_si256(low, v), t)
                                       : _mm256_or_si256(_mm256_and_si256(v, low), _mm256_slli_epi32(t, 16));
        _mm256_storeu_si256(p, out);
    }
    return x;
}
#endif

// Rows of `xs` samples from `from` into `row` (the same row or another):
// from column `first` every other sample scaled, the others as they are.
inline void ScaleRow(const std::uint16_t* from, std::uint16_t* row, std::int64_t xs, std::int32_t first,
                     std::int32_t scale, std::int32_t black, std::int32_t shift, bool vector) {
    std::int64_t x = 0;
#ifdef KELVRA_BALANCE_AVX2
    if (vector) x = ScaleRowAVX2(from, row, xs, first, scale, black, shift);
#endif
    if (from != row) std::copy(from + x, from + xs, row + x);
    for (x += first; x < xs; x += 2) row[x] = ScaleByShift(row[x], scale, black, shift);
}

}  // namespace

TBayerBalance::TBayerBalance(const TColorBalance& Balance, std::uint16_t Divisor, std::uint16_t Black,
                             TColorLayout Layout) {
    if (Divisor == 0 || Layout < cloRGGB || Layout > cloBGGR) return;
    fActive = true;
    // position of red in the 2 × 2 tile; blue sits diagonally opposite
    fRedX = (Layout == cloGRBG || Layout == cloBGGR) ? 1 : 0;
    fRedY = (Layout == cloGBRG || Layout == cloBGGR) ? 1 : 0;
    fBlack = Black;
    if (std::has_single_bit(Divisor) && Balance.fRedScale < 0x8000 && Balance.fBlueScale < 0x8000) {
        // the usual case (gains in 1024ths): shifts instead of the tables
        fShift = true;
        fShiftBits = std::countr_zero(Divisor);
        fRedScale = Balance.fRedScale;
        fBlueScale = Balance.fBlueScale;
        fVector = UseColorVectorPaths();
        return;
    }
    auto& t = Tables();
    fRedTable = t.Red.Get(Balance.fRedScale, Divisor, Black);
    fBlueTable = t.Blue.Get(Balance.fBlueScale, Divisor, Black);
}

void TBayerBalance::Row(std::uint16_t* Row, std::int64_t Xs, std::int64_t Y) const { Apply(Row, Row, Xs, Y); }

void TBayerBalance::Row(const std::uint16_t* From, std::uint16_t* To, std::int64_t Xs, std::int64_t Y) const {
    Apply(From, To, Xs, Y);
}

void TBayerBalance::Apply(const std::uint16_t* From, std::uint16_t* To, std::int64_t Xs, std::int64_t Y) const {
    if (!fActive) {
        if (From != To) std::copy(From, From + Xs, To);
        return;
    }
    const bool redRow = (Y & 1) == fRedY;
    const std::int32_t first = redRow ? fRedX : 1 - fRedX;
    if (fShift) {
        ScaleRow(From, To, Xs, first, redRow ? fRedScale : fBlueScale, fBlack, fShiftBits, fVector);
    } else {
        if (From != To) std::copy(From, From + Xs, To);
        ScaleEveryOther(To, Xs, first, redRow ? fRedTable : fBlueTable);
    }
}

void ApplyColorBalanceBayer(const TArray& Raw, const TColorBalance& Balance, std::uint16_t Divisor,
                            std::uint16_t Black, TColorLayout Layout) {
    const TBayerBalance balance(Balance, Divisor, Black, Layout);
    if (!balance.Active() || Raw.DataType() != dtUInt16 || Raw.ChannelCount() != 1 || Raw.IsNullOrFree()) return;
    const std::int64_t xs = Raw.XSize(), ys = Raw.YSize();
    std::uint16_t* row = Raw.DataAs<std::uint16_t>();
    for (std::int64_t f = 0; f < Raw.FrameCount(); ++f)
        for (std::int64_t y = 0; y < ys; ++y, row += xs) balance.Row(row, xs, y);
}

void ApplyColorBalanceRGB48(const TArray& Image, const TColorBalance& Balance, std::uint16_t Divisor,
                            std::uint16_t Black) {
    if (Divisor == 0 || Image.DataType() != dtColor16 || Image.IsNullOrFree()) return;
    auto& t = Tables();
    const std::uint16_t* red = t.Red.Get(Balance.fRedScale, Divisor, Black);
    const std::uint16_t* blue = t.Blue.Get(Balance.fBlueScale, Divisor, Black);
    std::uint16_t* p = Image.DataAs<std::uint16_t>();
    const std::int64_t n = Image.PixelCount() * Image.ChannelCount();
    for (std::int64_t i = 0; i < n; ++i, p += 3) {
        p[0] = red[p[0]];
        p[2] = blue[p[2]];
    }
}
