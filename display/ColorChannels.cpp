#include "display/ColorChannels.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "core/LookUpTables.h"
#include "display/ColorSettings.h"
#include "display/Extrema.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SColorError1, "Only true color images are allowed");
RESOURCE_STRING(SColorError2, "Images must all be the same size");
RESOURCE_STRING(SColorError3, "Can't false color binary or RGB image types");
RESOURCE_STRING(SColorError4, "Invalid color transform matrix");
RESOURCE_STRING(SColorError5, "Invalid RGB value");
RESOURCE_STRING(SColorError10, "Invalid image type for merging");
RESOURCE_STRING(SColorError11, "Merge images must be unsigned integer types");
RESOURCE_STRING(SColorError12, "Merge images must be single frames");
RESOURCE_STRING(SColorError13, "Merge images must all be the same size");
RESOURCE_STRING(SColorErrorGeneral, "Color function error");

struct TCodeText {
    std::int32_t Code;
    const TResourceString* Text;
};

const TCodeText CodeTable[] = {
    {1, &SColorError1},   {2, &SColorError2},   {3, &SColorError3},   {4, &SColorError4},   {5, &SColorError5},
    {10, &SColorError10}, {11, &SColorError11}, {12, &SColorError12}, {13, &SColorError13},
};

bool Usable(const TArray& a) { return a.IsValid() && a.IsAllocated(); }

// A one-channel grey array of the colour's component type and the colour's sizes.
bool GreyFits(const TArray& grey, const TArray& colour) {
    return Usable(grey) && Usable(colour) && colour.IsColor() && grey.ChannelCount() == 1 &&
           grey.DataType() == colour.SampleType() && grey.SameSizeAs(colour);
}

// A Null table (none) or a table array of the grey type long enough for it.
bool LutFits(const TArray& lut, const TArray& grey) {
    if (lut.IsNull()) return true;
    const std::int64_t entries = grey.DataType() == dtUInt8 ? Lut8Size : Lut16Size;
    return Usable(lut) && lut.DataType() == grey.DataType() && lut.ChannelCount() == 1 && lut.PixelCount() >= entries;
}

template <typename T>
const T* LutData(const TArray& lut) {
    return lut.IsNull() ? nullptr : lut.DataAs<T>();
}

// ---- runs of n pixels: grey g, colour c (three components per pixel) -----------

template <typename T>
void InsertRun(const T* g, T* c, std::int64_t n, std::int32_t ch, const T* lut) {
    if (lut)
        for (std::int64_t i = 0; i < n; ++i) c[3 * i + ch] = lut[g[i]];
    else
        for (std::int64_t i = 0; i < n; ++i) c[3 * i + ch] = g[i];
}

template <typename T>
void AddRun(const T* g, T* c, std::int64_t n, const T* lut) {
    constexpr std::uint32_t top = std::numeric_limits<T>::max();
    if (lut) {
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint32_t w = lut[g[i]];
            for (int k = 0; k < 3; ++k) c[3 * i + k] = T((w + c[3 * i + k]) / 2);
        }
    } else {
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint32_t w = g[i];
            for (int k = 0; k < 3; ++k) c[3 * i + k] = T(std::min(w + c[3 * i + k], top));
        }
    }
}

// ---- interleaving three layers ---------------------------------------------------

// The byte masks that gather 16 output bytes (output block k of three) of
// pixels with components of E bytes from one layer c: byte q of the 48 takes
// byte (pixel × E + q mod E) of layer c's 16 bytes when its sample belongs to
// component c, else 0 (mask 0x80).
template <int E>
struct TInterleaveMasks {
    alignas(16) std::uint8_t m[3][3][16] = {};  // [output block][layer]
    constexpr TInterleaveMasks() {
        for (int k = 0; k < 3; ++k)
            for (int p = 0; p < 16; ++p) {
                const int q = 16 * k + p, s = q / E, pixel = s / 3, comp = s % 3;
                for (int c = 0; c < 3; ++c) m[k][c][p] = comp == c ? std::uint8_t(pixel * E + q % E) : 0x80;
            }
    }
};

// 16 / E pixels of three layers at a time into colour pixels. The byte
// shuffle needs SSSE3, which the caller has checked.
template <typename T>
[[gnu::target("ssse3")]] std::int64_t InterleaveSsse3(const T* r, const T* g, const T* b, T* c, std::int64_t n) {
    static constexpr TInterleaveMasks<sizeof(T)> masks;
    constexpr std::int64_t step = 16 / sizeof(T);
    __m128i mk[3][3];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) mk[k][l] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks.m[k][l]));
    std::int64_t i = 0;
    for (; i + step <= n; i += step) {
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        for (int k = 0; k < 3; ++k) {
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(vr, mk[k][0]), _mm_shuffle_epi8(vg, mk[k][1])),
                                           _mm_shuffle_epi8(vb, mk[k][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 3 * i) + k, v);
        }
    }
    return i;
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Red, green and blue layers into n colour pixels in one pass.
template <typename T>
void InterleaveRun(const T* r, const T* g, const T* b, T* c, std::int64_t n) {
    std::int64_t i = HasSsse3() ? InterleaveSsse3(r, g, b, c, n) : 0;
    for (; i < n; ++i) {
        c[3 * i] = r[i];
        c[3 * i + 1] = g[i];
        c[3 * i + 2] = b[i];
    }
}

bool HasVbmi() {
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

// out[i] := lut[in[i]].
template <typename T>
void LookUpRun(const T* in, T* out, std::int64_t n, const T* lut) {
    for (std::int64_t i = 0; i < n; ++i) out[i] = lut[in[i]];
}

// The byte permutations that put 64 pixels of three byte layers into output
// block k (of three, 64 bytes each): byte q takes red or green byte
// (q + 64k) div 3 of the pair red:green (green from index 64), and the blue
// bytes replace those whose bit is set in the blue mask.
struct TVbmiInterleave {
    alignas(64) std::uint8_t RedGreen[3][64] = {};
    alignas(64) std::uint8_t Blue[3][64] = {};
    std::uint64_t BlueMask[3] = {};
    constexpr TVbmiInterleave() {
        for (int k = 0; k < 3; ++k)
            for (int q = 0; q < 64; ++q) {
                const int s = 64 * k + q, pixel = s / 3, comp = s % 3;
                RedGreen[k][q] = std::uint8_t(comp == 1 ? 64 + pixel : pixel);
                Blue[k][q] = std::uint8_t(pixel);
                if (comp == 2) BlueMask[k] |= std::uint64_t(1) << q;
            }
    }
};

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i LookUp64(__m512i v, const __m512i* t) {
    const __m512i low = _mm512_permutex2var_epi8(t[0], v, t[1]);
    const __m512i high = _mm512_permutex2var_epi8(t[2], v, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// 64 pixels at a time of three byte layers, each through its table when it has
// one, into colour pixels, all in registers. Needs AVX-512 VBMI, which the
// caller has checked. Returns the pixels done.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] std::int64_t MergeBytesVbmi(const std::uint8_t* const* in,
                                                                           const std::uint8_t* const* tables,
                                                                           std::uint8_t* c, std::int64_t n) {
    static constexpr TVbmiInterleave masks;
    __m512i t[3][4];
    for (int k = 0; k < 3; ++k)
        if (tables[k])
            for (int j = 0; j < 4; ++j) t[k][j] = _mm512_loadu_si512(tables[k] + 64 * j);
    __m512i rg[3], bi[3];
    for (int k = 0; k < 3; ++k) {
        rg[k] = _mm512_load_si512(masks.RedGreen[k]);
        bi[k] = _mm512_load_si512(masks.Blue[k]);
    }
    std::int64_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m512i v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = _mm512_loadu_si512(in[k] + i);
            if (tables[k]) v[k] = LookUp64(v[k], t[k]);
        }
        for (int k = 0; k < 3; ++k) {
            const __m512i redGreen = _mm512_permutex2var_epi8(v[0], rg[k], v[1]);
            _mm512_storeu_si512(c + 3 * i + 64 * k,
                                _mm512_mask_permutexvar_epi8(redGreen, masks.BlueMask[k], bi[k], v[2]));
        }
    }
    return i;
}

// Three byte layers, each through its table when it has one, into n colour pixels.
void MergeBytes(const std::uint8_t* const* in, const std::uint8_t* const* tables, std::uint8_t* c, std::int64_t n) {
    std::int64_t i = HasVbmi() ? MergeBytesVbmi(in, tables, c, n) : 0;
    for (; i < n; ++i)
        for (int k = 0; k < 3; ++k) c[3 * i + k] = tables[k] ? tables[k][in[k][i]] : in[k][i];
}

// Three byte layers through their tables into n colour pixels: spread[k][v]
// holds layer k's table entry for v in byte k of a word, so one pixel is three
// lookups in first-level-cache tables ORed into one four-byte store. Each store
// also writes the next pixel's first byte, which that pixel then overwrites;
// the last pixel is stored byte by byte, so nothing is written past the run.
void SpreadRun(const std::uint8_t* const* in, const std::uint32_t (*spread)[256], std::uint8_t* c, std::int64_t n) {
    const std::uint8_t *r = in[0], *g = in[1], *b = in[2];
    std::int64_t i = 0;
    for (; i + 8 < n; i += 8) {
        std::uint64_t vr, vg, vb;
        std::memcpy(&vr, r + i, 8);
        std::memcpy(&vg, g + i, 8);
        std::memcpy(&vb, b + i, 8);
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t p =
                spread[0][(vr >> (8 * k)) & 0xFF] | spread[1][(vg >> (8 * k)) & 0xFF] | spread[2][(vb >> (8 * k)) & 0xFF];
            std::memcpy(c + 3 * (i + k), &p, 4);
        }
    }
    for (; i < n; ++i) {
        c[3 * i] = std::uint8_t(spread[0][r[i]]);
        c[3 * i + 1] = std::uint8_t(spread[1][g[i]] >> 8);
        c[3 * i + 2] = std::uint8_t(spread[2][b[i]] >> 16);
    }
}

// Calls f(T{}) with the component type of a colour array.
template <typename F>
void ForComponent(const TArray& colour, F f) {
    if (colour.DataType() == dtColor8) f(std::uint8_t{});
    else f(std::uint16_t{});
}

template <typename T>
void MinMax(const T* p, std::int64_t n, std::int64_t& lo, std::int64_t& hi) {
    TScalar mn, mx;
    GetSampleExtrema(p, sizeof(T) == 1 ? dtUInt8 : dtUInt16, n, 1, 0, mn, mx);
    lo = mn.GetAsInteger();
    hi = mx.GetAsInteger();
}

// Pixels of the chunks of a merge: few enough that a chunk of the colour output
// stays in the first-level cache while every layer passes over it.
constexpr std::int64_t MergeChunk = 2048;

}  // namespace

std::string ColorErrorMessage(std::int32_t Code) {
    for (const TCodeText& e : CodeTable)
        if (e.Code == Code) return LoadResString(*e.Text);
    return LoadResString(SColorErrorGeneral);
}

EColorError::EColorError(std::int32_t Code) : Exception(ColorErrorMessage(Code)), FCode(Code) {}

void InsertColorChannelLut(const TArray& Grey, const TArray& Colour, const TArray& Lut, std::int32_t Channel) {
    if (Channel < 0 || Channel > 2 || !GreyFits(Grey, Colour) || !LutFits(Lut, Grey)) return;
    ForComponent(Colour, [&]<typename T>(T) {
        InsertRun(Grey.DataAs<T>(), Colour.DataAs<T>(), Grey.PixelCount(), Channel, LutData<T>(Lut));
    });
}

void InsertColorChannel(const TArray& Grey, const TArray& Colour, std::int32_t Channel) {
    InsertColorChannelLut(Grey, Colour, TArray::Null(), Channel);
}

void AddWhiteChannelLut(const TArray& Grey, const TArray& Colour, const TArray& Lut) {
    if (!GreyFits(Grey, Colour) || !LutFits(Lut, Grey)) return;
    ForComponent(Colour, [&]<typename T>(T) {
        AddRun(Grey.DataAs<T>(), Colour.DataAs<T>(), Grey.PixelCount(), LutData<T>(Lut));
    });
}

void AddWhiteChannel(const TArray& Grey, const TArray& Colour) { AddWhiteChannelLut(Grey, Colour, TArray::Null()); }

namespace {

// The colour and grey arrays of an extraction.
bool ExtractFits(const TArray& colour, const TArray& grey) {
    return Usable(colour) && Usable(grey) && colour.IsColor() && grey.ChannelCount() == 1 &&
           grey.DataType() == colour.SampleType() && grey.PixelCount() >= colour.PixelCount();
}

}  // namespace

void ExtractColorComponent(const TArray& Colour, const TArray& Grey, std::int32_t Channel) {
    if (Channel < 0 || Channel > 2 || !ExtractFits(Colour, Grey)) return;
    ForComponent(Colour, [&]<typename T>(T) {
        const T* c = Colour.DataAs<T>();
        T* g = Grey.DataAs<T>();
        const std::int64_t n = Colour.PixelCount();
        for (std::int64_t i = 0; i < n; ++i) g[i] = c[3 * i + Channel];
    });
}

void MinColorComponent(const TArray& Colour, const TArray& Grey) {
    if (!ExtractFits(Colour, Grey)) return;
    ForComponent(Colour, [&]<typename T>(T) {
        const T* c = Colour.DataAs<T>();
        T* g = Grey.DataAs<T>();
        const std::int64_t n = Colour.PixelCount();
        for (std::int64_t i = 0; i < n; ++i) g[i] = std::min({c[3 * i], c[3 * i + 1], c[3 * i + 2]});
    });
}

void ReduceColorToChannel(TArray& A, std::int32_t Channel) {
    if (!Usable(A) || !A.IsColor()) return;
    const bool mean = MergeCollapseToMean() || Channel == -1;
    if (!mean && (Channel < 0 || Channel > 2)) return;
    ForComponent(A, [&]<typename T>(T) {
        // Pixel i goes to place i, which lies at or before the pixel's own
        // first component, so each pixel is read before anything overwrites it.
        T* p = A.DataAs<T>();
        const std::int64_t n = A.PixelCount();
        if (mean) {
            for (std::int64_t i = 0; i < n; ++i) {
                const std::uint32_t sum = std::uint32_t(p[3 * i]) + p[3 * i + 1] + p[3 * i + 2];
                p[i] = T(sum / 3);
            }
        } else {
            for (std::int64_t i = 0; i < n; ++i) p[i] = p[3 * i + Channel];
        }
    });
    A.SetConfig(A.SampleType());
    try {
        A.ReallocBytes(A.DataSize());
    } catch (const Exception&) {
        // A block that could not shrink still holds the grey pixels at its start.
    }
}

void MergeColorChannels(const TArray& Red, const TArray& Green, const TArray& Blue, const TArray& White,
                        const TArray& Dst, std::int32_t WhitePercent) {
    if (!Usable(Dst) || !Dst.IsColor()) return;
    const TArray* layers[4] = {&Red, &Green, &Blue, &White};
    bool any = false;
    for (const TArray* layer : layers) {
        if (layer->IsNull()) continue;
        if (!GreyFits(*layer, Dst)) return;
        any = true;
    }
    if (!any) return;

    ForComponent(Dst, [&]<typename T>(T) {
        const std::int64_t n = Dst.PixelCount();
        // The tables are scratch memory of this call (no image blocks), one per layer.
        constexpr std::int64_t entries = sizeof(T) == 1 ? Lut8Size : Lut16Size;
        std::vector<T> tableStore;
        TArray luts[4];
        const bool allThree = !Red.IsNull() && !Green.IsNull() && !Blue.IsNull();
        if (MergeEqualize()) {
            tableStore.resize(4 * entries);
            std::int64_t lo[4] = {}, hi[4] = {};
            std::int64_t commonLo = std::numeric_limits<std::int64_t>::max(), commonHi = 0;
            for (int k = 0; k < 4; ++k) {
                if (layers[k]->IsNull()) continue;
                MinMax(layers[k]->DataAs<T>(), n, lo[k], hi[k]);
                commonLo = std::min(commonLo, lo[k]);
                commonHi = std::max(commonHi, hi[k]);
            }
            if (MergeFixBlackLevel()) commonLo = 0;
            for (int k = 0; k < 4; ++k) {
                if (layers[k]->IsNull()) continue;
                std::int64_t top = commonHi;
                if (k == 3) {
                    const std::int64_t percent = std::max(0, std::min(WhitePercent, MergeMaxWhiteAdjust()));
                    top = commonLo + percent * (commonHi - commonLo) / 100;
                    // The white end may lie beyond the type's range; the table holds it at the maximum.
                    top = std::min<std::int64_t>(top, std::numeric_limits<T>::max());
                }
                luts[k] = TArray::CreatePseudo(Dst.SampleType(), 1, std::int32_t(entries), 1, 1, 1,
                                               tableStore.data() + k * entries);
                // A constant layer goes to the low end.
                if (lo[k] == hi[k]) FillLinearLutArray(lo[k], hi[k], commonLo, commonLo, luts[k]);
                else FillLinearLutArray(lo[k], hi[k], commonLo, top, luts[k]);
            }
        }
        T* c = Dst.DataAs<T>();
        // Three byte layers go through registers 64 pixels at a time where the
        // processor can, else those through tables through one spread table each.
        const bool vbmiBytes = sizeof(T) == 1 && allThree && HasVbmi();
        std::uint32_t spread[3][256];
        const bool spreadBytes = sizeof(T) == 1 && allThree && !luts[0].IsNull() && !vbmiBytes;
        if (spreadBytes)
            for (int k = 0; k < 3; ++k)
                for (int v = 0; v < 256; ++v) spread[k][v] = std::uint32_t(luts[k].DataAs<T>()[v]) << (8 * k);
        for (std::int64_t start = 0; start < n; start += MergeChunk) {
            const std::int64_t len = std::min(MergeChunk, n - start);
            const T* in[3] = {};
            const T* tables[3] = {};
            for (int k = 0; k < 3; ++k) {
                if (layers[k]->IsNull()) continue;
                in[k] = layers[k]->DataAs<T>() + start;
                tables[k] = LutData<T>(luts[k]);
            }
            if constexpr (sizeof(T) == 1)
                if (vbmiBytes) {
                    MergeBytes(in, tables, c + 3 * start, len);
                    if (!White.IsNull()) AddRun(White.DataAs<T>() + start, c + 3 * start, len, LutData<T>(luts[3]));
                    continue;
                }
            if constexpr (sizeof(T) == 1)
                if (spreadBytes) {
                    SpreadRun(in, spread, c + 3 * start, len);
                    if (!White.IsNull()) AddRun(White.DataAs<T>() + start, c + 3 * start, len, LutData<T>(luts[3]));
                    continue;
                }
            if (allThree && tables[0]) {
                T mapped[3][MergeChunk];
                for (int k = 0; k < 3; ++k) LookUpRun(in[k], mapped[k], len, tables[k]);
                InterleaveRun(mapped[0], mapped[1], mapped[2], c + 3 * start, len);
            } else if (allThree) {
                InterleaveRun(in[0], in[1], in[2], c + 3 * start, len);
            } else
                for (int k = 0; k < 3; ++k)
                    if (in[k]) InsertRun(in[k], c + 3 * start, len, k, tables[k]);
            if (!White.IsNull()) AddRun(White.DataAs<T>() + start, c + 3 * start, len, LutData<T>(luts[3]));
        }
    });
}
