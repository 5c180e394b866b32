/*
 * Finds the least and greatest value in runs of samples, either by reading the whole run or by
 * random draws. The exact queries lead to RunExtrema, which picks a template by element type:
 * integer scans work in the sample's own type and widen to 64 bits at the end, while real and
 * complex scans collect in a TRealRange that filters out NaN and infinities. The Update functions
 * scan into fresh scalars and join them to the caller's limits through Widen, and GetRegionExtrema
 * builds on this row by row. Nothing is kept between calls; the random generator belongs to the
 * caller and is advanced by the draws.
 */
#include "display/Extrema.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Unaligned.h"

namespace {

using Byte = std::uint8_t;
constexpr double kInf = std::numeric_limits<double>::infinity();


// ---- integer samples ---------------------------------------------------------------

template <typename T>
[[gnu::always_inline]] inline void ContiguousIntExtrema(const T* p, std::int64_t n, T& lo, T& hi) {
    // The running values are locals because lo and hi are references to the sample type and could
    // alias p; updating them directly would hinder keeping them in registers and vectorizing the
    // loop. They start from the caller's values, so n = 0 changes nothing.
    T l = lo, h = hi;
    for (std::int64_t i = 0; i < n; ++i) {
        const T v = p[i];
        l = v < l ? v : l;
        h = v > h ? v : h;
    }
    lo = l;
    hi = h;
}

// The clones' resolver runs while the program is being relocated, before the
// thread sanitizer's runtime is up, and its instrumented code crashes there.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define KELVRA_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define KELVRA_WIDE
#endif
// The loop is inlined by force so that it is compiled inside each clone with that clone's
// instruction set; called as a separate function it would gain nothing from AVX2.
KELVRA_WIDE void ExtremaU8(const std::uint8_t* p, std::int64_t n, std::uint8_t& lo, std::uint8_t& hi) {
    ContiguousIntExtrema(p, n, lo, hi);
}
KELVRA_WIDE void ExtremaU16(const std::uint16_t* p, std::int64_t n, std::uint16_t& lo, std::uint16_t& hi) {
    ContiguousIntExtrema(p, n, lo, hi);
}
KELVRA_WIDE void ExtremaI16(const std::int16_t* p, std::int64_t n, std::int16_t& lo, std::int16_t& hi) {
    ContiguousIntExtrema(p, n, lo, hi);
}
KELVRA_WIDE void ExtremaI32(const std::int32_t* p, std::int64_t n, std::int32_t& lo, std::int32_t& hi) {
    ContiguousIntExtrema(p, n, lo, hi);
}
#undef KELVRA_WIDE

// These overloads let IntExtrema pick the right clone from the pointer type alone. A new integer
// sample type needs its own overload here.
void Contiguous(const std::uint8_t* p, std::int64_t n, std::uint8_t& lo, std::uint8_t& hi) { ExtremaU8(p, n, lo, hi); }
void Contiguous(const std::uint16_t* p, std::int64_t n, std::uint16_t& lo, std::uint16_t& hi) { ExtremaU16(p, n, lo, hi); }
void Contiguous(const std::int16_t* p, std::int64_t n, std::int16_t& lo, std::int16_t& hi) { ExtremaI16(p, n, lo, hi); }
void Contiguous(const std::int32_t* p, std::int64_t n, std::int32_t& lo, std::int32_t& hi) { ExtremaI32(p, n, lo, hi); }

// Samples of type T: element Start + i × Step for i < Count, into lo/hi,
// which start from the type's extremes.
template <typename T>
void IntExtrema(const Byte* d, std::int64_t count, std::int64_t step, std::int64_t start, std::int64_t& lo,
                std::int64_t& hi) {
    // The limits start crossed over, so the first sample replaces both. With no samples they stay
    // crossed: a 16-bit signed run then gives lo 32767 and hi -32768.
    T l = std::numeric_limits<T>::max(), h = std::numeric_limits<T>::min();
    const Byte* p = d + start * std::int64_t(sizeof(T));
    // The fast path reads through a plain T pointer, which is valid only at an aligned address. An
    // odd address under 16-bit samples therefore takes the loop below, even when the samples are
    // contiguous.
    if (count > 0 && step == 1 && reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0) {
        Contiguous(reinterpret_cast<const T*>(p), count, l, h);
    } else {
        // The stride is in bytes. For 16-bit samples with step 3 and start 1 it is 6, and the
        // loads fall at byte offsets 2, 8, 14 and so on.
        const std::int64_t stride = step * std::int64_t(sizeof(T));
        for (std::int64_t i = 0; i < count; ++i, p += stride) {
            const T v = LoadUnaligned<T>(p);
            l = v < l ? v : l;
            h = v > h ? v : h;
        }
    }
    lo = l;
    hi = h;
}

// ---- real samples --------------------------------------------------------------------
// lo starts at +inf and hi at -inf; "v < lo ? v : lo" leaves them unchanged for
// a NaN v, so that NaN never becomes an extremum, and infinities are passed
// over, so that neither does an infinity (a range ending at one maps every
// finite value to one end). lo > hi at the end means no number was seen.

struct TRealRange {
    double lo = kInf, hi = -kInf;
    bool Valid() const { return lo <= hi; }
    void Take(double v) {
        // The comparisons below reject NaN by themselves but would accept an infinity, hence the
        // explicit test.
        if (std::isinf(v)) return;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    // An infinity in a vector lane's result: that run is taken again sample by sample.
    static bool Infinite(double l, double h) { return l == -kInf || h == kInf; }
    // Partial results that hold no NaN.
    void Merge(double l, double h) {
        // Merging a pair that saw no number is harmless: min with +inf and max with -inf leave the
        // range as it was.
        lo = std::min(lo, l);
        hi = std::max(hi, h);
    }
};

#if defined(__SSE2__)
// The SSE operations of one float width: four floats or two doubles a register.
template <typename F>
struct TLanes;
template <>
struct TLanes<float> {
    using V = __m128;
    static constexpr int N = 4;
    static V Set(float v) { return _mm_set1_ps(v); }
    static V Load(const Byte* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
    // The instruction returns its second operand when either one is NaN, so new samples go first
    // and the accumulator second. Swapped, a NaN would replace the accumulator and the extremum
    // gathered so far would be lost. Max follows the same rule.
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
};
template <>
struct TLanes<double> {
    using V = __m128d;
    static constexpr int N = 2;
    static V Set(double v) { return _mm_set1_pd(v); }
    static V Load(const Byte* p) { return _mm_loadu_pd(reinterpret_cast<const double*>(p)); }
    static V Min(V a, V b) { return _mm_min_pd(a, b); }
    static V Max(V a, V b) { return _mm_max_pd(a, b); }
    static void Store(double* p, V v) { _mm_storeu_pd(p, v); }
};
#endif

// n contiguous elements of F, two registers at a time. Min(a, lo) is
// "a < lo ? a : lo", which keeps lo for a NaN a. A run holding an infinity
// (rare: the lanes show it as an extremum) is taken again sample by sample.
template <typename F>
void ContiguousReals(const Byte* p, std::int64_t n, TRealRange& r) {
    // This index is shared by the vector loop and the scalar loop at the end, which takes whatever
    // the vectors left over, or the whole run without SSE2. For 10 floats the vectors cover
    // elements 0 to 7 and the scalar loop takes 8 and 9.
    std::int64_t i = 0;
#if defined(__SSE2__)
    using L = TLanes<F>;
    constexpr std::int64_t step = 2 * L::N;
    if (n >= step) {
        const F inf = std::numeric_limits<F>::infinity();
        // Two independent pairs of accumulators keep one register's update from waiting on the
        // other's.
        typename L::V l0 = L::Set(inf), l1 = l0, h0 = L::Set(-inf), h1 = h0;
        for (; i + step <= n; i += step) {
            const typename L::V a = L::Load(p + sizeof(F) * i), b = L::Load(p + sizeof(F) * (i + L::N));
            l0 = L::Min(a, l0);
            h0 = L::Max(a, h0);
            l1 = L::Min(b, l1);
            h1 = L::Max(b, h1);
        }
        F lo[L::N], hi[L::N];
        L::Store(lo, L::Min(l0, l1));
        L::Store(hi, L::Max(h0, h1));
        bool infinite = false;
        // A lane that met only NaN still holds lo = +inf and hi = -inf. Infinite looks for the
        // opposite signs, so such a lane does not cause a second pass.
        for (int k = 0; k < L::N; ++k) infinite = infinite || TRealRange::Infinite(lo[k], hi[k]);
        if (infinite) {
            // An infinity has overwritten the finite extremum of its lane, so the lanes are of no
            // use. Nothing has been merged into r yet, and the scalar loop starts again from
            // element 0, where Take skips infinities.
            i = 0;
        } else {
            for (int k = 0; k < L::N; ++k) r.Merge(lo[k], hi[k]);
        }
    }
#endif
    for (; i < n; ++i) r.Take(LoadUnaligned<F>(p + sizeof(F) * i));
}

// Elements of F (float or double) at Start + i × Step.
template <typename F>
void RealExtrema(const Byte* d, std::int64_t count, std::int64_t step, std::int64_t start, TRealRange& r) {
    const Byte* p = d + start * std::int64_t(sizeof(F));
    if (count <= 0) return;
    if (step == 1) {
        ContiguousReals<F>(p, count, r);
        return;
    }
    const std::int64_t stride = step * std::int64_t(sizeof(F));
    for (std::int64_t i = 0; i < count; ++i, p += stride) r.Take(LoadUnaligned<F>(p));
}

// Complex elements of parts F.
template <typename F>
void ComplexExtrema(const Byte* d, std::int64_t count, std::int64_t step, std::int64_t start, TComplexValues values,
                    TRealRange& r) {
    if (count <= 0) return;
    const std::int64_t elem = 2 * std::int64_t(sizeof(F));
    const Byte* p = d + start * elem;
    const std::int64_t stride = step * elem;
    switch (values) {
        case TComplexValues::BothParts:
            if (step == 1) {
                // Contiguous pairs are just twice as many contiguous reals, so 100 complex
                // elements go through the vector path as 200 samples.
                RealExtrema<F>(p, 2 * count, 1, 0, r);
            } else {
                for (std::int64_t i = 0; i < count; ++i, p += stride) {
                    r.Take(LoadUnaligned<F>(p));
                    r.Take(LoadUnaligned<F>(p + sizeof(F)));
                }
            }
            break;
        case TComplexValues::RealPart:
        case TComplexValues::ImagPart:
            // One part of each pair is a real run with the step doubled, begun one part later for
            // the imaginary one: with step 1 the reals at 0, 2, 4 or at 1, 3, 5. The start is
            // already contained in p, so 0 is passed.
            RealExtrema<F>(p + (values == TComplexValues::ImagPart ? sizeof(F) : 0), count, 2 * step, 0, r);
            break;
        case TComplexValues::Modulus: {
            // Squares are compared and the root is taken only of the two results, since the square
            // root keeps order. The elements (3, 4) and (6, 8) give 25 and 100, hence 5 and 10.
            // Parts of type float are squared as doubles, where the sum cannot overflow.
            TRealRange sq;
            for (std::int64_t i = 0; i < count; ++i, p += stride) {
                const double re = LoadUnaligned<F>(p), im = LoadUnaligned<F>(p + sizeof(F));
                sq.Take(re * re + im * im);
            }
            // Without a finite square, sq.hi is still -inf and its root would be NaN, which Merge
            // must not receive.
            if (sq.Valid()) r.Merge(std::sqrt(sq.lo), std::sqrt(sq.hi));
            break;
        }
    }
}

void MakeReal(const TRealRange& r, TScalar& mn, TScalar& mx) {
    if (r.Valid()) {
        mn = SReal(r.lo);
        mx = SReal(r.hi);
    } else {
        mn = TScalar::Null();
        mx = TScalar::Null();
    }
}

// Integer results are never Null, even for an empty run; the crossed limits of that case come
// through as they are.
void MakeInteger(std::int64_t lo, std::int64_t hi, TScalar& mn, TScalar& mx) {
    mn = SInteger(lo);
    mx = SInteger(hi);
}

void RunExtrema(const void* data, TDataType t, std::int64_t count, std::int64_t step, std::int64_t start,
                TComplexValues values, TScalar& mn, TScalar& mx) {
    const auto* d = static_cast<const Byte*>(data);
    std::int64_t lo = 0, hi = 0;
    TRealRange r;
    // A null pointer is treated as an empty run, so integer types give their crossed limits and
    // real types give Null.
    if (!d && t != dtNull) count = 0;
    switch (t) {
        // Samples of dtUInt1 are read one per byte, exactly like dtUInt8.
        case dtUInt1:
        case dtUInt8: IntExtrema<std::uint8_t>(d, count, step, start, lo, hi); break;
        case dtUInt16: IntExtrema<std::uint16_t>(d, count, step, start, lo, hi); break;
        case dtInt16: IntExtrema<std::int16_t>(d, count, step, start, lo, hi); break;
        case dtInt32: IntExtrema<std::int32_t>(d, count, step, start, lo, hi); break;
        case dtColor8: IntExtrema<std::uint8_t>(d, count > 0 ? 3 * count : 0, 1, 0, lo, hi); break;
        case dtColor16: IntExtrema<std::uint16_t>(d, count > 0 ? 3 * count : 0, 1, 0, lo, hi); break;
        // The real and complex cases return at once, because the code after the switch would
        // overwrite their result with the unused integer limits.
        case dtReal32: RealExtrema<float>(d, count, step, start, r); return MakeReal(r, mn, mx);
        case dtReal64: RealExtrema<double>(d, count, step, start, r); return MakeReal(r, mn, mx);
        case dtComplex32: ComplexExtrema<float>(d, count, step, start, values, r); return MakeReal(r, mn, mx);
        case dtComplex64: ComplexExtrema<double>(d, count, step, start, values, r); return MakeReal(r, mn, mx);
        default:
            mn = SReal(0);
            mx = SReal(0);
            return;
    }
    MakeInteger(lo, hi, mn, mx);
}

// The limits are handled as a pair. Limits 10 and 200 widened by a run of 5 to 100 become 5 and
// 200. A Null run is skipped so that it cannot erase limits already found. The crossed limits of
// an empty integer run cannot move limits taken from the same sample type, and if they are stored
// first, the next run that has samples replaces both.
void Widen(const TScalar& runMin, const TScalar& runMax, TScalar& mn, TScalar& mx) {
    if (runMin.IsNull() || runMax.IsNull()) return;
    if (mn.IsNull() || mx.IsNull()) {
        mn = runMin;
        mx = runMax;
        return;
    }
    if (runMin < mn) mn = runMin;
    if (runMax > mx) mx = runMax;
}

// ---- random draws --------------------------------------------------------------------

template <typename T>
void RandomInt(const Byte* d, std::int64_t n, std::int64_t step, std::int64_t start, std::int64_t s,
               TExtremaRandom& random, std::int64_t& lo, std::int64_t& hi) {
    T l = std::numeric_limits<T>::max(), h = std::numeric_limits<T>::min();
    if (n > 0) {
        // The distribution includes both ends and requires that the lower one not exceed the
        // upper, hence n - 1 and the test of n before it. Draws are independent, so one sample may
        // be read several times.
        std::uniform_int_distribution<std::int64_t> pick(0, n - 1);
        for (std::int64_t k = 0; k < s; ++k) {
            const T v = LoadUnaligned<T>(d + (pick(random) * step + start) * std::int64_t(sizeof(T)));
            l = v < l ? v : l;
            h = v > h ? v : h;
        }
    }
    lo = l;
    hi = h;
}

template <typename F>
void RandomReal(const Byte* d, std::int64_t n, std::int64_t step, std::int64_t start, std::int64_t s,
                TComplexValues values, bool complex, std::int64_t exclude, TExtremaRandom& random, TRealRange& r) {
    if (n <= 0) return;
    std::uniform_int_distribution<std::int64_t> pick(0, n - 1);
    const std::int64_t elem = (complex ? 2 : 1) * std::int64_t(sizeof(F));
    TRealRange sq;
    // The bound is inclusive, so s = 0 still draws one sample.
    for (std::int64_t k = 0; k <= s; ++k) {  // one extra draw to start from
        const std::int64_t index = pick(random);
        const Byte* p = d + (index * step + start) * elem;
        if (!complex) {
            r.Take(LoadUnaligned<F>(p));
        } else if (values == TComplexValues::Modulus) {
            // The skipped draw has used up its turn. If every draw hits the excluded index, sq
            // stays without a number and the result is Null.
            if (index == exclude) continue;
            const double re = LoadUnaligned<F>(p), im = LoadUnaligned<F>(p + sizeof(F));
            sq.Take(re * re + im * im);
        } else {
            r.Take(LoadUnaligned<F>(p + (values == TComplexValues::ImagPart ? sizeof(F) : 0)));
        }
    }
    // For the other kinds of value sq was never filled, so this does nothing.
    if (sq.Valid()) r.Merge(std::sqrt(sq.lo), std::sqrt(sq.hi));
}

}  // namespace

void GetRunExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, std::int64_t Start,
                   TComplexValues Values, TScalar& Min, TScalar& Max) {
    RunExtrema(Data, T, Count, Step, Start, Values, Min, Max);
}

void GetSampleExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, std::int64_t Start,
                      TScalar& Min, TScalar& Max) {
    RunExtrema(Data, T, Count, Step, Start, TComplexValues::BothParts, Min, Max);
}

void GetChannelExtrema(const TArray& Image, std::int32_t Channel, TScalar& Min, TScalar& Max) {
    if (Image.IsNullOrFree() || Channel < 0 || Channel >= Image.ChannelCount()) {
        Min = TScalar::Null();
        Max = TScalar::Null();
        return;
    }
    // Channels are interleaved, so the channel count is the step and the channel the start:
    // channel 1 of 3 reads samples 1, 4, 7 and so on.
    GetSampleExtrema(Image.Data(), Image.DataType(), Image.PixelCount(), Image.ChannelCount(), Channel, Min, Max);
}

void GetArrayExtrema(const TArray& Image, TScalar& Min, TScalar& Max) { GetChannelExtrema(Image, 0, Min, Max); }

void GetRegionExtrema(const TArray& Image, const TRect& Rect, std::int32_t Channel, TScalar& Min, TScalar& Max) {
    const bool empty = Rect.Left >= Rect.Right || Rect.Top >= Rect.Bottom;
    // Emptiness is judged on Rect as given, before clipping. That keeps an empty Rect, which means
    // the whole array, apart from one that clipping leaves with no pixels, which gives Null below.
    if (empty || Rect == Image.Rect()) return GetChannelExtrema(Image, Channel, Min, Max);
    // Null limits let the first row that has a number set both values, after which the later rows
    // widen them.
    Min = TScalar::Null();
    Max = TScalar::Null();
    if (Image.IsNullOrFree() || Channel < 0 || Channel >= Image.ChannelCount()) return;
    // Right and Bottom are exclusive. In a frame 100 wide, a Rect from -5 to 20 is clipped to
    // columns 0 to 19.
    const TRect r{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Image.XSize()),
                  std::min(Rect.Bottom, Image.YSize())};
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    // Each row is a run of its own, because the rows of a narrower rectangle do not follow each
    // other in memory. Address already points at the row's first pixel, so the start only selects
    // the channel.
    for (std::int32_t t = 0; t < Image.TSize(); ++t)
        for (std::int32_t z = 0; z < Image.ZSize(); ++z)
            for (std::int32_t y = r.Top; y < r.Bottom; ++y)
                UpdateSampleExtrema(Image.Address(r.Left, y, z, t), Image.DataType(), r.Width(), Image.ChannelCount(),
                                    Channel, Min, Max);
}

void UpdateRunExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, std::int64_t Start,
                      TComplexValues Values, TScalar& Min, TScalar& Max) {
    // RunExtrema overwrites its outputs, so the run needs scalars of its own before the caller's
    // limits are touched.
    TScalar runMin, runMax;
    RunExtrema(Data, T, Count, Step, Start, Values, runMin, runMax);
    Widen(runMin, runMax, Min, Max);
}

void UpdateSampleExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, std::int64_t Start,
                         TScalar& Min, TScalar& Max) {
    UpdateRunExtrema(Data, T, Count, Step, Start, TComplexValues::BothParts, Min, Max);
}

// An image without memory yields Null here, and Widen then leaves the caller's limits unchanged.
void UpdateArrayExtrema(const TArray& Image, TScalar& Min, TScalar& Max) {
    TScalar runMin, runMax;
    GetArrayExtrema(Image, runMin, runMax);
    Widen(runMin, runMax, Min, Max);
}

void RandomSampleExtrema(const void* Data, TDataType T, std::int64_t N, std::int64_t Step, std::int64_t Start,
                         std::int64_t S, TComplexValues Values, std::int64_t Exclude, TExtremaRandom& Random,
                         TScalar& Min, TScalar& Max) {
    const auto* d = static_cast<const Byte*>(Data);
    // With N at 0 no draw is made and the generator does not advance.
    if (!d) N = 0;
    std::int64_t lo = 0, hi = 0;
    TRealRange r;
    switch (T) {
        case dtUInt1:
        case dtUInt8: RandomInt<std::uint8_t>(d, N, Step, Start, S, Random, lo, hi); break;
        case dtUInt16: RandomInt<std::uint16_t>(d, N, Step, Start, S, Random, lo, hi); break;
        case dtInt16: RandomInt<std::int16_t>(d, N, Step, Start, S, Random, lo, hi); break;
        case dtInt32: RandomInt<std::int32_t>(d, N, Step, Start, S, Random, lo, hi); break;
        // Single colour samples are drawn, not pixels: N = 100 gives indices 0 to 299, and the
        // three parts of one pixel are not read together.
        case dtColor8: RandomInt<std::uint8_t>(d, N > 0 ? 3 * N : 0, 1, 0, S, Random, lo, hi); break;
        case dtColor16: RandomInt<std::uint16_t>(d, N > 0 ? 3 * N : 0, 1, 0, S, Random, lo, hi); break;
        case dtReal32:
            RandomReal<float>(d, N, Step, Start, S, Values, false, Exclude, Random, r);
            return MakeReal(r, Min, Max);
        case dtReal64:
            RandomReal<double>(d, N, Step, Start, S, Values, false, Exclude, Random, r);
            return MakeReal(r, Min, Max);
        case dtComplex32:
            RandomReal<float>(d, N, Step, Start, S, Values, true, Exclude, Random, r);
            return MakeReal(r, Min, Max);
        case dtComplex64:
            RandomReal<double>(d, N, Step, Start, S, Values, true, Exclude, Random, r);
            return MakeReal(r, Min, Max);
        default:
            Min = SReal(0);
            Max = SReal(0);
            return;
    }
    MakeInteger(lo, hi, Min, Max);
}
