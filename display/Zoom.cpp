#include "display/Zoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/MemoryUtils.h"
#include "core/Unaligned.h"

namespace {

using Byte = std::uint8_t;

TRect ClipTo(const TRect& r, const TRect& bounds) {
    if (r.Left >= r.Right || r.Top >= r.Bottom) return bounds;
    return {std::max(r.Left, bounds.Left), std::max(r.Top, bounds.Top), std::min(r.Right, bounds.Right),
            std::min(r.Bottom, bounds.Bottom)};
}

bool IsEmptyRect(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

// A position advancing Num per step over Den: index and remainder.
struct TStepper {
    std::int64_t Index, Rem, StepQ, StepR, Den;
    // At destination position `start`: index start × num div den, remainder its rest.
    TStepper(std::int64_t start, std::int64_t num, std::int64_t den)
        : Index(start * num / den), Rem(start * num % den), StepQ(num / den), StepR(num % den), Den(den) {}
    // Index 0 with the remainder of position `start` (the nearest-neighbour rows
    // start at the rectangle's first pixel).
    static TStepper FromRemainder(std::int64_t start, std::int64_t num, std::int64_t den) {
        TStepper s(start, num, den);
        s.Index = 0;
        return s;
    }
    void Next() {
        Index += StepQ;
        Rem += StepR;
        if (Rem >= Den) Rem -= Den, ++Index;
    }
};

void CopyPixel(Byte* d, const Byte* s, std::int32_t n) {
    switch (n) {
        case 1: *d = *s; break;
        case 2: std::memcpy(d, s, 2); break;
        case 3: std::memcpy(d, s, 3); break;
        case 4: std::memcpy(d, s, 4); break;
        case 6: std::memcpy(d, s, 6); break;
        case 8: std::memcpy(d, s, 8); break;
        case 16: std::memcpy(d, s, 16); break;
        default: std::memcpy(d, s, std::size_t(n)); break;
    }
}

// ---- linear rows ---------------------------------------------------------------------

// cur + w × (next − cur) / D for one sample, D a full size (below 2^31), with
// c = w / D.
template <typename T>
inline T Lerp(T cur, T next, std::int64_t w, double c, std::int64_t D) {
    if constexpr (std::is_floating_point_v<T>) {
        const T r = static_cast<T>(double(cur) + c * (double(next) - double(cur)));
        return w ? r : cur;  // an infinite or NaN neighbour does not reach a copied sample
    } else if constexpr (sizeof(T) == 4) {
        // 32-bit samples: the difference in 64 bits, its product with the weight in 128
        const __int128 p = static_cast<__int128>(std::int64_t(next) - std::int64_t(cur)) * w;
        return static_cast<T>(std::int64_t(cur) + static_cast<std::int64_t>(p / D));
    } else {
        // 8- and 16-bit samples: the quotient d × w / D lies below 2^16, so d × c is within
        // 2^-36 of it, and a nudge of 2^-35 away from zero makes its truncation exact (a
        // fraction is never within 1 / D >= 2^-31 below the next whole number).
        const double n = double(std::int32_t(next) - std::int32_t(cur)) * c;
        return static_cast<T>(std::int32_t(cur) + static_cast<std::int32_t>(n + std::copysign(0x1p-35, n)));
    }
}

#if defined(__x86_64__)
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// 16-bit samples of a row pair, four at a time: the lerp of Lerp in double lanes.
template <typename T>
__attribute__((target("avx2"))) std::int64_t BlendWords(const Byte* c, const Byte* x, Byte* t, std::int64_t n,
                                                         double weight) {
    const std::int64_t count = n / 4 * 4;
    const __m256d w = _mm256_set1_pd(weight), signMask = _mm256_set1_pd(-0.0), nudge = _mm256_set1_pd(0x1p-35);
    for (std::int64_t k = 0; k < count; k += 4) {
        const __m128i a64 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 2 * k));
        const __m128i b64 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + 2 * k));
        const __m128i a = std::is_signed_v<T> ? _mm_cvtepi16_epi32(a64) : _mm_cvtepu16_epi32(a64);
        const __m128i b = std::is_signed_v<T> ? _mm_cvtepi16_epi32(b64) : _mm_cvtepu16_epi32(b64);
        const __m256d d = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(b, a)), w);
        const __m256d r = _mm256_add_pd(d, _mm256_or_pd(_mm256_and_pd(d, signMask), nudge));
        const __m128i v = _mm_add_epi32(a, _mm256_cvttpd_epi32(r));
        const __m128i words = std::is_signed_v<T> ? _mm_packs_epi32(v, v) : _mm_packus_epi32(v, v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(t + 2 * k), words);
    }
    return count;
}
#endif

template <typename T>
void BlendRows(const void* cur, const void* next, void* temp, std::int64_t pixels, std::int64_t fy, std::int64_t FY,
               std::int32_t samples) {
    const std::int64_t n = pixels * samples;
    if (fy <= 0 || cur == next) {
        std::memmove(temp, cur, std::size_t(n) * sizeof(T));
        return;
    }
    const auto* c = static_cast<const Byte*>(cur);
    const auto* x = static_cast<const Byte*>(next);
    auto* t = static_cast<Byte*>(temp);
    const double weight = double(fy) / double(FY);
    std::int64_t k = 0;
#if defined(__x86_64__)
    if constexpr (sizeof(T) == 2 && !std::is_floating_point_v<T>)
        if (HasAvx2()) k = BlendWords<T>(c, x, t, n, weight);
#endif
    for (; k < n; ++k)
        StoreUnaligned<T>(t + k * sizeof(T), Lerp<T>(LoadUnaligned<T>(c + k * sizeof(T)),
                                                     LoadUnaligned<T>(x + k * sizeof(T)), fy, weight, FY));
}

// Where each destination column of a row takes its samples: the blended
// pixel, and the weight of the next one (0 for a copy).
struct TColumns {
    std::vector<std::int64_t> Index, Weight;
    std::vector<double> Fraction;
    TColumns(std::int32_t firstX, std::int32_t lastX, std::int64_t span, std::int64_t XS, std::int64_t FX) {
        const std::size_t n = lastX >= firstX ? std::size_t(std::int64_t(lastX) - firstX + 1) : 0;
        Index.resize(n), Weight.resize(n), Fraction.resize(n);
        TStepper x(firstX, XS, FX);
        for (std::size_t k = 0; k < n; ++k, x.Next()) {
            const std::int64_t i = std::min(x.Index, span);
            const std::int64_t w = (x.Rem <= 0 || i >= span) ? 0 : x.Rem;
            Index[k] = i;
            Weight[k] = w;
            Fraction[k] = double(w) / double(FX);
        }
    }
};

// One destination row from the blended row; the blended row holds one pixel
// beyond span (read with weight 0 only). Samples per pixel fixed (S > 0) or given.
// Columns `from` on.
template <typename T, int S>
void ResampleColumns(const Byte* t, Byte* __restrict d, const TColumns& cols, std::int64_t FX, std::int32_t samples,
                     std::size_t from = 0) {
    const std::int32_t n = S > 0 ? S : samples;
    const std::int64_t pixel = std::int64_t(n) * sizeof(T);
    const std::size_t count = cols.Index.size();
    d += std::int64_t(from) * pixel;
    // local pointers: the stores cannot change the column tables
    const std::int64_t* __restrict index = cols.Index.data();
    const std::int64_t* __restrict weight = cols.Weight.data();
    const double* __restrict fraction = cols.Fraction.data();
    for (std::size_t k = from; k < count; ++k, d += pixel) {
        const Byte* s = t + index[k] * pixel;
        for (std::int32_t c = 0; c < n; ++c)
            StoreUnaligned<T>(d + c * sizeof(T),
                              Lerp<T>(LoadUnaligned<T>(s + c * sizeof(T)), LoadUnaligned<T>(s + pixel + c * sizeof(T)),
                                      weight[k], fraction[k], FX));
    }
}


#if defined(__x86_64__)
// One-sample 16-bit rows with AVX2, four destination pixels at a time: the two
// neighbours come as one 32-bit load, and the lerp is the scalar one in double
// lanes (the same operations, so the same, exact results).
template <typename T>
__attribute__((target("avx2"))) std::size_t ResampleWords(const Byte* t, Byte* __restrict d, const TColumns& cols) {
    const std::size_t count = cols.Index.size() / 4 * 4;
    const std::int64_t* index = cols.Index.data();
    const double* fraction = cols.Fraction.data();
    const __m256d signMask = _mm256_set1_pd(-0.0), nudge = _mm256_set1_pd(0x1p-35);
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    for (std::size_t k = 0; k < count; k += 4) {
        // the neighbours of each pixel as one 32-bit load (scalar loads beat the gather
        // instruction on processors that split it into many)
        const __m128i pair =
            _mm_set_epi32(LoadUnaligned<std::int32_t>(t + 2 * index[k + 3]), LoadUnaligned<std::int32_t>(t + 2 * index[k + 2]),
                          LoadUnaligned<std::int32_t>(t + 2 * index[k + 1]), LoadUnaligned<std::int32_t>(t + 2 * index[k]));
        __m128i a, b;
        if constexpr (std::is_signed_v<T>) {
            a = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
            b = _mm_srai_epi32(pair, 16);
        } else {
            a = _mm_and_si128(pair, low16);
            b = _mm_srli_epi32(pair, 16);
        }
        const __m256d n = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(b, a)), _mm256_loadu_pd(fraction + k));
        const __m256d r = _mm256_add_pd(n, _mm256_or_pd(_mm256_and_pd(n, signMask), nudge));
        const __m128i v = _mm_add_epi32(a, _mm256_cvttpd_epi32(r));
        // the results lie in T's range, so packing does not saturate
        const __m128i words = std::is_signed_v<T> ? _mm_packs_epi32(v, v) : _mm_packus_epi32(v, v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * k), words);
    }
    return count;
}
#endif

template <typename T>
void ResampleWithColumns(const void* temp, void* dest, const TColumns& cols, std::int64_t FX, std::int32_t samples) {
    const auto* t = static_cast<const Byte*>(temp);
    auto* d = static_cast<Byte*>(dest);
#if defined(__x86_64__)
    if constexpr (sizeof(T) == 2 && !std::is_floating_point_v<T>) {
        if (samples == 1 && HasAvx2() && cols.Index.size() >= 4) {
            const std::size_t done = ResampleWords<T>(t, d, cols);
            return ResampleColumns<T, 1>(t, d, cols, FX, samples, done);
        }
    }
#endif
    switch (samples) {
        case 1: return ResampleColumns<T, 1>(t, d, cols, FX, samples);
        case 2: return ResampleColumns<T, 2>(t, d, cols, FX, samples);
        case 3: return ResampleColumns<T, 3>(t, d, cols, FX, samples);
        default: return ResampleColumns<T, 0>(t, d, cols, FX, samples);
    }
}

// The row routine of the interface: the blended row holds span + 1 pixels, so
// the last one is copied instead of being read beyond.
template <typename T>
void ResampleRow(const void* temp, void* dest, std::int32_t firstX, std::int32_t lastX, std::int64_t span,
                 std::int64_t XS, std::int64_t FX, std::int32_t samples) {
    if (span < 0 || FX <= 0) return;
    TColumns cols(firstX, lastX, span, XS, FX);
    const std::int64_t pixel = std::int64_t(samples) * sizeof(T);
    std::vector<Byte> padded(std::size_t((span + 2) * pixel));
    std::memcpy(padded.data(), temp, std::size_t((span + 1) * pixel));
    ResampleWithColumns<T>(padded.data(), dest, cols, FX, samples);
}

// The zoom's own resampling, with the columns worked out once.
using TResampleColumns = void (*)(const void*, void*, const TColumns&, std::int64_t, std::int32_t);

template <typename T>
TLinearZoomRowProcs ProcsOf() {
    TLinearZoomRowProcs p;
    p.BlendRows = &BlendRows<T>;
    p.ResampleRow = &ResampleRow<T>;
    return p;
}

TResampleColumns ColumnsProcOf(TDataType type) {
    switch (type) {
        case dtUInt8:
        case dtColor8: return &ResampleWithColumns<std::uint8_t>;
        case dtUInt16:
        case dtColor16: return &ResampleWithColumns<std::uint16_t>;
        case dtInt16: return &ResampleWithColumns<std::int16_t>;
        case dtInt32: return &ResampleWithColumns<std::int32_t>;
        case dtReal32:
        case dtComplex32: return &ResampleWithColumns<float>;
        case dtReal64:
        case dtComplex64: return &ResampleWithColumns<double>;
        default: return nullptr;
    }
}

struct TZoomSetup {
    TRect sr, dr;
    std::int64_t XS, YS, FX, FY;
    std::int32_t frames_z, frames_t;
};

bool Setup(const TArray& src, const TArray& dst, const TRect& srcRect, const TRect& dstRect, TSize full,
           TZoomSetup& s) {
    if (src.IsNullOrFree() || dst.IsNullOrFree() || !src.SameMetaTypeAs(dst) || !src.IsValid() || !dst.IsValid())
        return false;
    s.sr = ClipTo(srcRect, src.Rect());
    s.dr = ClipTo(dstRect, dst.Rect());
    if (IsEmptyRect(s.sr) || IsEmptyRect(s.dr)) return false;
    s.XS = src.XSize();
    s.YS = src.YSize();
    s.FX = full.cx > 0 ? full.cx : dst.XSize();
    s.FY = full.cy > 0 ? full.cy : dst.YSize();
    s.frames_z = std::min(src.ZSize(), dst.ZSize());
    s.frames_t = std::min(src.TSize(), dst.TSize());
    return true;
}

}  // namespace

void ZoomRowNearest(const void* Source, void* Dest, std::int32_t FirstX, std::int32_t LastX, std::int64_t Num,
                    std::int64_t Den, std::int32_t PixelBytes) {
    if (Den <= 0 || LastX < FirstX) return;
    const auto* s = static_cast<const Byte*>(Source);
    auto* d = static_cast<Byte*>(Dest);
    std::int64_t acc = (std::int64_t(FirstX) * Num) % Den;
    const std::int64_t stepQ = Num / Den, stepR = Num % Den;
    for (std::int64_t k = FirstX; k <= LastX; ++k, d += PixelBytes) {
        CopyPixel(d, s, PixelBytes);
        s += stepQ * PixelBytes;
        acc += stepR;
        if (acc >= Den) acc -= Den, s += PixelBytes;
    }
}

void ZoomArrayNearest(const TArray& Src, const TArray& Dst, const TRect& SrcRect, const TRect& DstRect,
                      TSize FullSize) {
    TZoomSetup z;
    if (!Setup(Src, Dst, SrcRect, DstRect, FullSize, z)) return;
    const std::int32_t pixel = Src.PixelSize();
    // the source column of every destination column, kept inside the source
    std::vector<std::int32_t> columns(static_cast<std::size_t>(z.dr.Width()));
    TStepper x = TStepper::FromRemainder(z.dr.Left, z.XS, z.FX);
    for (std::size_t k = 0; k < columns.size(); ++k, x.Next())
        columns[k] = static_cast<std::int32_t>(std::min<std::int64_t>(z.sr.Left + x.Index, Src.XMax()));
    for (std::int32_t t = 0; t < z.frames_t; ++t)
        for (std::int32_t zz = 0; zz < z.frames_z; ++zz) {
            TStepper y = TStepper::FromRemainder(z.dr.Top, z.YS, z.FY);
            for (std::int32_t row = z.dr.Top; row < z.dr.Bottom; ++row, y.Next()) {
                const auto sy = static_cast<std::int32_t>(std::min<std::int64_t>(z.sr.Top + y.Index, Src.YMax()));
                const Byte* s = Src.Address(0, sy, zz, t);
                Byte* d = Dst.Address(z.dr.Left, row, zz, t);
                switch (pixel) {
                    case 1:
                        for (std::size_t k = 0; k < columns.size(); ++k) d[k] = s[columns[k]];
                        break;
                    case 2:
                        for (std::size_t k = 0; k < columns.size(); ++k) std::memcpy(d + 2 * k, s + 2 * std::int64_t(columns[k]), 2);
                        break;
                    default:
                        for (std::size_t k = 0; k < columns.size(); ++k)
                            CopyPixel(d + k * pixel, s + std::int64_t(columns[k]) * pixel, pixel);
                        break;
                }
            }
        }
}

TLinearZoomRowProcs GetLinearZoomRowProcs(TDataType DataType) {
    switch (DataType) {
        case dtUInt8:
        case dtColor8: return ProcsOf<std::uint8_t>();
        case dtUInt16:
        case dtColor16: return ProcsOf<std::uint16_t>();
        case dtInt16: return ProcsOf<std::int16_t>();
        case dtInt32: return ProcsOf<std::int32_t>();
        case dtReal32:
        case dtComplex32: return ProcsOf<float>();
        case dtReal64:
        case dtComplex64: return ProcsOf<double>();
        default: return {};
    }
}

void ZoomArrayLinear(const TArray& Src, const TArray& Dst, const TRect& SrcRect, const TRect& DstRect,
                     TSize FullSize) {
    const TLinearZoomRowProcs procs = GetLinearZoomRowProcs(Src.DataType());
    TZoomSetup z;
    if (!procs || !Setup(Src, Dst, SrcRect, DstRect, FullSize, z)) return;
    const std::int32_t samples = Src.SamplesPerPixel();
    const std::int64_t lastColumn = std::min<std::int64_t>(z.sr.Right, Src.XMax());
    const std::int64_t span = lastColumn - z.sr.Left;
    // one pixel beyond the blended span, read only with weight 0
    TArray temp = TArray::Create(Src.DataType(), Src.ChannelCount(), z.sr.Width() + 2);
    try {
        const TColumns cols(z.dr.Left, z.dr.Right - 1, span, z.XS, z.FX);
        const TResampleColumns resample = ColumnsProcOf(Src.DataType());
        for (std::int32_t t = 0; t < z.frames_t; ++t)
            for (std::int32_t zz = 0; zz < z.frames_z; ++zz) {
                TStepper y(z.dr.Top, z.YS, z.FY);
                std::int64_t blendedRow = -1, blendedWeight = -1;
                for (std::int32_t row = z.dr.Top; row < z.dr.Bottom; ++row, y.Next()) {
                    const auto cur = static_cast<std::int32_t>(std::min<std::int64_t>(z.sr.Top + y.Index, Src.YMax()));
                    const std::int32_t next = cur < Src.YMax() ? cur + 1 : cur;
                    if (cur != blendedRow || y.Rem != blendedWeight) {  // rows shown twice are blended once
                        procs.BlendRows(Src.Address(z.sr.Left, cur, zz, t), Src.Address(z.sr.Left, next, zz, t),
                                        temp.Data(), span + 1, y.Rem, z.FY, samples);
                        blendedRow = cur;
                        blendedWeight = y.Rem;
                    }
                    resample(temp.Data(), Dst.Address(z.dr.Left, row, zz, t), cols, z.FX, samples);
                }
            }
    } catch (...) {
        temp.FreeData();
        throw;
    }
    temp.FreeData();
}

void ZoomArraySmooth(const TArray& Src, const TArray& Dst, const TRect& SrcRect, const TRect& DstRect,
                     TSize FullSize) {
    if (Src.DataType() == dtUInt1) ZoomArrayNearest(Src, Dst, SrcRect, DstRect, FullSize);
    else ZoomArrayLinear(Src, Dst, SrcRect, DstRect, FullSize);
}
