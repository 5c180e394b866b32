#include "camera/acquisition/FrameOperations.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "camera/acquisition/ColorCalibration.h"
#include "camera/acquisition/ColorDecoding.h"
#include "core/ChordData.h"
#include "core/PastCaches.h"

namespace {

template <typename S>
void MaskGrey(const S* p, std::uint8_t* m, std::int64_t n, std::uint16_t threshold) {
    for (std::int64_t i = 0; i < n; ++i) m[i] = p[i] >= threshold;
}

template <typename S>
void MaskColour(const S* p, std::uint8_t* m, std::int64_t n, std::uint16_t threshold) {
    for (std::int64_t i = 0; i < n; ++i, p += 3) m[i] = std::max(std::max(p[0], p[1]), p[2]) >= threshold;
}

}  // namespace

bool CreateSaturationMask(const TArray& Image, std::uint16_t Threshold, TArray& Mask) {
    if (Image.IsNullOrFree() || Image.PixelCount() == 0) return false;
    if (Mask.IsNullOrFree() || Mask.DataType() != dtUInt1 || Mask.ChannelCount() != 1 ||
        Mask.XSize() != Image.XSize() || Mask.YSize() != Image.YSize() || Mask.ZSize() != Image.ZSize() ||
        Mask.TSize() != Image.TSize()) {
        Mask.FreeData();
        Mask = Image.DupModify(dtUInt1, 1);
    }
    const std::int64_t n = Image.PixelCount();
    auto* m = Mask.DataAs<std::uint8_t>();
    const std::int32_t samples = Image.SamplesPerPixel();
    const std::int32_t size = Image.SampleSize();
    if (samples == 1 && size == 2) MaskGrey(Image.DataAs<const std::uint16_t>(), m, n, Threshold);
    else if (samples == 1 && size == 1) MaskGrey(Image.DataAs<const std::uint8_t>(), m, n, Threshold);
    else if (samples == 3 && size == 2) MaskColour(Image.DataAs<const std::uint16_t>(), m, n, Threshold);
    else if (samples == 3 && size == 1) MaskColour(Image.DataAs<const std::uint8_t>(), m, n, Threshold);
    return true;
}

namespace {

// Every grey sample of s into red, green and blue of the n pixels at d.
void WidenScalar(const std::uint16_t* s, std::uint16_t* d, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i, d += 3) d[0] = d[1] = d[2] = s[i];
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels at a time, three byte shuffles each; the 48-bit image is far
// larger than the caches and nobody reads it before it is handed on, so it is
// written past the caches (no read of the old contents).
__attribute__((target("ssse3"))) void WidenSSSE3(const std::uint16_t* s, std::uint16_t* d, std::int64_t n) {
    // the pixels before the first 16-byte boundary of the target
    std::int64_t head = 0;
    while (head < n && (reinterpret_cast<std::uintptr_t>(d + 3 * head) & 15) != 0) ++head;
    WidenScalar(s, d, head);
    const __m128i m0 = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5);
    const __m128i m1 = _mm_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11);
    const __m128i m2 = _mm_setr_epi8(10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15);
    std::int64_t i = head;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        auto* out = reinterpret_cast<__m128i*>(d + 3 * i);
        _mm_stream_si128(out, _mm_shuffle_epi8(v, m0));
        _mm_stream_si128(out + 1, _mm_shuffle_epi8(v, m1));
        _mm_stream_si128(out + 2, _mm_shuffle_epi8(v, m2));
    }
    _mm_sfence();
    WidenScalar(s + i, d + 3 * i, n - i);
}

const bool gHasSSSE3 = __builtin_cpu_supports("ssse3");
#endif

void CopyPastCaches(std::uint8_t* d, const std::uint8_t* s, std::int64_t n) {
    StreamBytes(d, s, n);
    StreamFence();
}

void Widen(const std::uint16_t* s, std::uint16_t* d, std::int64_t n) {
#if defined(__x86_64__) || defined(__i386__)
    if (gHasSSSE3) return WidenSSSE3(s, d, n);
#endif
    WidenScalar(s, d, n);
}

}  // namespace

void MonoToRGB48(const TArray& Mono, const TArray& RGB) {
    if (Mono.IsNullOrFree() || RGB.IsNullOrFree() || RGB.DataType() != dtColor16) return;
    MonoToRGB48Range(Mono, RGB, 0, RGB.PixelCount() * RGB.ChannelCount());
}

void MonoToRGB48Range(const TArray& Mono, const TArray& RGB, std::int64_t First, std::int64_t Count) {
    if (Mono.IsNullOrFree() || RGB.IsNullOrFree() || RGB.DataType() != dtColor16 || First < 0 || Count <= 0) return;
    const std::int64_t n = std::min(RGB.PixelCount() * RGB.ChannelCount(), Mono.DataSize() / 2);
    if (First >= n) return;
    Widen(Mono.DataAs<const std::uint16_t>() + First, RGB.DataAs<std::uint16_t>() + 3 * First,
          std::min(Count, n - First));
}

void CopyRGB48Range(const TArray& From, const TArray& To, std::int64_t First, std::int64_t Count) {
    if (From.IsNullOrFree() || To.IsNullOrFree() || From.DataType() != dtColor16 || To.DataType() != dtColor16 ||
        First < 0 || Count <= 0)
        return;
    const std::int64_t n = std::min(From.DataSize(), To.DataSize()) / 6;
    if (First >= n) return;
    CopyPastCaches(To.DataAs<std::uint8_t>() + 6 * First, From.DataAs<const std::uint8_t>() + 6 * First,
                   6 * std::min(Count, n - First));
}

void MonoToRGB48At(const TArray& Mono, const TArray& RGB, std::int32_t X, std::int32_t Y) {
    if (Mono.IsNullOrFree() || RGB.IsNullOrFree() || RGB.DataType() != dtColor16 || RGB.ChannelCount() != 1) return;
    if (Mono.SampleSize() != 2 || Mono.SamplesPerPixel() != 1) return;
    // the rows and columns of Mono that land inside RGB
    const std::int64_t c0 = std::max<std::int64_t>(0, -std::int64_t(X));
    const std::int64_t c1 = std::min<std::int64_t>(Mono.XSize(), std::int64_t(RGB.XSize()) - X);
    const std::int64_t r0 = std::max<std::int64_t>(0, -std::int64_t(Y));
    const std::int64_t r1 = std::min<std::int64_t>(Mono.YSize(), std::int64_t(RGB.YSize()) - Y);
    if (c0 >= c1 || r0 >= r1) return;
    for (std::int64_t r = r0; r < r1; ++r) {
        const auto* s = Mono.DataAs<const std::uint16_t>() + r * Mono.XSize();
        auto* d = RGB.DataAs<std::uint16_t>() + ((Y + r) * RGB.XSize() + X) * 3;
        Widen(s + c0, d + 3 * c0, c1 - c0);
    }
}

namespace {

// Sums of red, green and blue over runs of 48-bit colour pixels.
struct TColorSums {
    std::int64_t R = 0, G = 0, B = 0, Pixels = 0;

    void Add(const std::uint16_t* p, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i, p += 3) {
            R += p[0];
            G += p[1];
            B += p[2];
        }
        Pixels += n;
    }

    bool Balance(std::uint16_t ADCOffset, TColorBalance& Balance) const {
        const std::int64_t offset = Pixels * ADCOffset;
        if (Pixels == 0 || R <= offset || G <= offset || B <= offset) return false;
        const double green = double(G - offset);
        Balance = TColorBalance::Create(green / double(R - offset), 1.0, green / double(B - offset));
        return true;
    }
};

}  // namespace

bool MeasureColorBalance(const TArray& Pixels, std::uint16_t ADCOffset, TColorBalance& Balance) {
    if (Pixels.DataType() != dtColor16 || Pixels.IsNullOrFree()) return false;
    TColorSums sums;
    sums.Add(Pixels.DataAs<const std::uint16_t>(), Pixels.PixelCount() * Pixels.ChannelCount());
    return sums.Balance(ADCOffset, Balance);
}

void MeasurePatchBalance(const TArray& Image, TChordTable& Patch, TColorBalance& Balance, std::uint16_t ADCOffset) {
    if (Image.DataType() == dtColor16 && Image.ChannelCount() == 1) {
        try {
            GetChordData(Patch, Image);  // clipped to the image
        } catch (...) {
            Patch.FreeAndNull();
            throw;
        }
        if (Patch.HasRleData()) {
            // Only pixels that exist count: the runs of an unscanned patch whose
            // plane or time point the image lacks were left zero, and would pull
            // the sums and the black level down.
            TColorSums sums;
            const auto* data = static_cast<const std::uint16_t*>(Patch.RleData());
            if (Patch.Scanned()) {  // every frame of the image
                sums.Add(data, SatMul(SatMul(Patch.PixelCount(), Patch.ZSize()), Patch.TSize()));
            } else {
                for (std::int64_t i = 0; i < Patch.ChordCount(); ++i) {
                    const TChord& c = Patch.Chord(i);
                    if (c.z >= 0 && c.z < Image.ZSize() && c.t >= 0 && c.t < Image.TSize())
                        sums.Add(data + 3 * std::int64_t(c.Index), c.Length());
                }
            }
            sums.Balance(ADCOffset, Balance);
        }
    }
    Patch.FreeAndNull();
}

void ProcessColorWithPatch(const TArray& Raw, const TArray& Output, TColorBalance& Balance, TColorLayout Layout,
                           std::uint16_t ADCOffset, TChordTable& Patch) {
    if (Output.DataType() == dtUInt16) {
        ProcessColor(Raw, Output, Balance, Layout, ADCOffset);
    } else if (Output.DataType() == dtColor16) {
        DecodeBayerRGB48(Raw, Output, Layout);
        MeasurePatchBalance(Output, Patch, Balance, ADCOffset);
        ApplyColorBalanceRGB48(Output, Balance, Balance.fDivisor, ADCOffset);
    }
}

namespace {

// A single frame of Output's sizes, one channel of the given type.
bool SingleFrameLike(const TArray& Image, TDataType Type, const TArray& Output) {
    return Image.DataType() == Type && Image.ChannelCount() == 1 && !Image.IsNullOrFree() &&
           Image.FrameCount() == 1 && Image.XSize() == Output.XSize() && Image.YSize() == Output.YSize();
}

// Whether Raw and Output can be balanced and decoded row by row.
bool DecodableByRows(const TArray& Raw, const TArray& Output, TColorLayout Layout) {
    return Layout >= cloRGGB && Layout <= cloBGGR && SingleFrameLike(Output, dtColor16, Output) &&
           Output.XSize() >= 2 && Output.YSize() >= 2 && SingleFrameLike(Raw, dtUInt16, Output);
}

// How far ahead of the row being decoded its raw rows are fetched.
constexpr std::int64_t kPrefetchRows = 8;

// White balance and decoding of a single frame row by row, each decoded row
// handed to EachRow(y, samples) from a buffer that stays in the cache. Each raw
// row is balanced right before the first row that needs it is decoded: in
// place when BalanceRaw, else into one of three rows kept in the cache (the
// row being decoded and its two neighbours), so that Raw is only read.
template <bool BalanceRaw, typename EachRow>
void DecodeRows(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                std::uint16_t ADCOffset, EachRow eachRow) {
    const std::int64_t xs = Output.XSize(), ys = Output.YSize();
    auto* raw = Raw.DataAs<std::uint16_t>();
    const TBayerBalance balance(Balance, Balance.fDivisor, ADCOffset, Layout);
    const TBayerRowDecoder decoder(xs, ys, Layout);
    const bool ring = !BalanceRaw && balance.Active();
    thread_local std::vector<std::uint16_t> rows;
    rows.resize(std::size_t(6 * xs));  // the decoded row, then three balanced raw rows
    std::uint16_t* out = rows.data();
    auto slot = [&](std::int64_t k) { return rows.data() + (3 + k % 3) * xs; };
    auto at = [&](std::int64_t k) -> const std::uint16_t* { return ring ? slot(k) : raw + k * xs; };
    std::int64_t balanced = 0;
    for (std::int64_t y = 0; y < ys; ++y) {
        // The raw rows arrive from memory: ask for the one a few rows ahead
        // now, so that it is in the cache when it is balanced (the processor's
        // own prefetch stops at every page, and a row is about one page).
        if (y + kPrefetchRows < ys) {
            const auto* ahead = reinterpret_cast<const char*>(raw + (y + kPrefetchRows) * xs);
            for (std::int64_t b = 0; b < 2 * xs; b += 64) __builtin_prefetch(ahead + b, 0, 3);
        }
        for (const std::int64_t below = std::min(y + 1, ys - 1); balanced <= below; ++balanced) {
            if (BalanceRaw) {
                balance.Row(raw + balanced * xs, xs, balanced);
            } else if (ring) {
                balance.Row(raw + balanced * xs, slot(balanced), xs, balanced);
            }
        }
        decoder.RGB48(y, at(y > 0 ? y - 1 : y + 1), at(y), at(y < ys - 1 ? y + 1 : y - 1), out);
        eachRow(y, out);
    }
}

}  // namespace

namespace {

// ProcessColorCounted, writing each row also to Copy when it is given.
bool DecodeAndCount(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                    std::uint16_t ADCOffset, TZorvikMultiChannelHistogram& Histogram, const TArray* Copy) {
    if (!DecodableByRows(Raw, Output, Layout) || (Copy && !SingleFrameLike(*Copy, dtColor16, Output))) return false;
    TZorvikHistogramCount count;
    if (!count.Begin(Histogram, Output)) return false;
    const std::int64_t xs = Output.XSize(), rowBytes = 6 * xs;
    auto* out = Output.DataAs<std::uint8_t>();
    auto* copy = Copy ? Copy->DataAs<std::uint8_t>() : nullptr;
    DecodeRows<false>(Raw, Output, Balance, Layout, ADCOffset, [&](std::int64_t y, const std::uint16_t* row) {
        count.Add(row, xs);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
        StreamBytes(out + y * rowBytes, bytes, rowBytes);
        if (copy) StreamBytes(copy + y * rowBytes, bytes, rowBytes);
    });
    StreamFence();
    count.Finish();
    return true;
}

}  // namespace

bool ProcessColorCounted(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                         std::uint16_t ADCOffset, TZorvikMultiChannelHistogram& Histogram, const TArray& Copy) {
    return DecodeAndCount(Raw, Output, Balance, Layout, ADCOffset, Histogram, &Copy);
}

bool ProcessColorCounted(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                         std::uint16_t ADCOffset, TZorvikMultiChannelHistogram& Histogram) {
    return DecodeAndCount(Raw, Output, Balance, Layout, ADCOffset, Histogram, nullptr);
}

void ProcessColor(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                  std::uint16_t ADCOffset) {
    if (Output.DataType() == dtUInt16) {
        ApplyColorBalanceBayer(Raw, Balance, Balance.fDivisor, ADCOffset, Layout);
        DecodeBayerMono16(Raw, Output, Layout);
    } else if (Output.DataType() == dtColor16) {
        if (DecodableByRows(Raw, Output, Layout)) {
            const std::int64_t rowBytes = 6 * Output.XSize();
            auto* out = Output.DataAs<std::uint8_t>();
            DecodeRows<true>(Raw, Output, Balance, Layout, ADCOffset, [&](std::int64_t y, const std::uint16_t* row) {
                StreamBytes(out + y * rowBytes, reinterpret_cast<const std::uint8_t*>(row), rowBytes);
            });
            StreamFence();
            return;
        }
        ApplyColorBalanceBayer(Raw, Balance, Balance.fDivisor, ADCOffset, Layout);
        DecodeBayerRGB48(Raw, Output, Layout);
    }
}
