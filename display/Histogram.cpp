#include "display/Histogram.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/SampleCounting.h"
#include "core/Unaligned.h"
#include "display/Extrema.h"
#include "display/IntegerRamp.h"

namespace {

std::atomic<std::int32_t> gDefBins{1024};
std::atomic<std::int32_t> gMinBins{256};
std::atomic<bool> gAutoBins{true};

using Byte = std::uint8_t;


bool IsByteType(TDataType t) { return t == dtUInt1 || t == dtUInt8 || t == dtColor8; }
bool IsWideIntegerType(TDataType t) { return t == dtUInt16 || t == dtInt16 || t == dtInt32 || t == dtColor16; }

std::int64_t DefaultBins(TDataType t) { return IsByteType(t) ? 256 : HistogramDefBinsInForce(); }

// At least one bin, at most what a size can describe. The byte types count a
// value into the bin of that number, so the least bins raise them to 256 at
// most: more bins would label the counts with other values.
std::int32_t BinsFor(std::int64_t nBins, TDataType t) {
    std::int64_t least = HistogramMinBinsInForce();
    if (IsByteType(t)) least = std::min<std::int64_t>(least, 256);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::max<std::int64_t>(nBins, least), 1, INT32_MAX));
}

// -1 for NaN
std::int64_t RealBin(double v, double mn, double mx, std::int64_t n) {
    if (std::isnan(v)) return -1;
    if (v <= mn) return 0;
    if (v >= mx) return n - 1;
    // Near the largest doubles the span or the product can overflow, while
    // the halves of the differences cannot.
    const double num = (v - mn) * double(n - 1), span = mx - mn;
    const double b = std::isfinite(num) && std::isfinite(span)
                         ? std::nearbyint(num / span)
                         : std::nearbyint((v / 2 - mn / 2) / (mx / 2 - mn / 2) * double(n - 1));
    if (!(b >= 0)) return 0;
    return b >= double(n - 1) ? n - 1 : static_cast<std::int64_t>(b);
}

void AddCount(std::int32_t* trace, std::int64_t bin, std::uint64_t count) {
    const std::uint64_t sum = std::uint64_t(trace[bin]) + count;
    trace[bin] = static_cast<std::int32_t>(std::min<std::uint64_t>(sum, INT32_MAX));
}

// The pixel runs of one frame: the whole frame, or the rows of a rectangle.
struct TRuns {
    const Byte* First;     // the first pixel of the first run
    std::int64_t Length;   // pixels per run
    std::int64_t Count;    // runs
    std::int64_t Advance;  // bytes from one run to the next
};

// Counts sample `offset` (bytes into each pixel of `pixel` bytes) of the runs
// through `visit(const Byte* sample)`.
template <typename Visit>
void ForEachSample(const TRuns& runs, std::int64_t pixel, std::int64_t offset, Visit visit) {
    for (std::int64_t r = 0; r < runs.Count; ++r) {
        const Byte* p = runs.First + r * runs.Advance + offset;
        for (std::int64_t i = 0; i < runs.Length; ++i, p += pixel) visit(p);
    }
}

// Counts 16-bit samples by value, then folds the value counts into bins: the
// bin of a value depends on the value alone, so the result is that of binning
// each sample, without a division per sample. The counts also give the extrema.
class TWordCounter {
    // Two tables, so that a run of equal values does not wait on its own
    // increments; 64 bytes apart beyond their size, so that they do not alias.
    static constexpr std::int64_t kStride = 65536 + 16;
    static constexpr std::int64_t kChunk = std::int64_t(1) << 30;  // samples before the tables spill

    // The tables of this thread, all zero between counters: a frame's counts
    // need neither fresh memory (whose pages fault in on every call) nor a
    // clearing pass over all entries.
    static std::vector<std::uint32_t>& Tables() {
        thread_local std::vector<std::uint32_t> tables(2 * kStride);
        return tables;
    }

public:
    explicit TWordCounter(bool signedWords) : FCounts(Tables()), FSigned(signedWords) {}
    ~TWordCounter() {
        if (FDirty) std::fill(FCounts.begin(), FCounts.end(), 0u);
    }
    TWordCounter(const TWordCounter&) = delete;
    TWordCounter& operator=(const TWordCounter&) = delete;

    // Adds the values of sample `offset` of the runs.
    void Count(const TRuns& runs, std::int64_t pixel, std::int64_t offset) {
        std::uint32_t* a = FCounts.data();
        std::uint32_t* b = a + kStride;
        FDirty = true;
        for (std::int64_t r = 0; r < runs.Count; ++r) {
            const Byte* p = runs.First + r * runs.Advance + offset;
            for (std::int64_t left = runs.Length; left > 0;) {
                const std::int64_t m = std::min(left, kChunk - FPending);
                if (pixel == 2) {
                    // contiguous samples: the loop of the acquisition histograms
                    CountSamplesInTwoTables<std::uint16_t, false>(p, m, a, b, 0xFFFF);
                    p += 2 * m;
                } else {
                    std::int64_t i = 0;
                    for (; i + 1 < m; i += 2, p += 2 * pixel) {
                        ++a[LoadUnaligned<std::uint16_t>(p)];
                        ++b[LoadUnaligned<std::uint16_t>(p + pixel)];
                    }
                    if (i < m) ++a[LoadUnaligned<std::uint16_t>(p)], p += pixel;
                }
                left -= m;
                FPending += m;
                if (FPending == kChunk) Spill();
            }
        }
    }

    // The least and greatest value counted; false when none was.
    bool Range(std::int64_t& lo, std::int64_t& hi) const {
        bool any = false;
        ForEachValue([&](std::int64_t v, std::uint64_t) {
            if (!any) lo = v;
            hi = v;
            any = true;
        });
        return any;
    }

    // Adds the counts into the bins of `trace` (n bins over mn .. mx) and clears them.
    void Fold(std::int32_t* trace, std::int64_t mn, std::int64_t mx, std::int64_t n) {
        TIntegerRamp bins(mn, mx, n - 1);
        std::int64_t at = FSigned ? -32768 : 0;
        bins.Start(at);
        std::uint32_t* a = FCounts.data();
        std::uint32_t* b = a + kStride;
        ForEachValue([&](std::int64_t v, std::uint64_t c) {
            while (at < v) ++at, bins.Next();
            AddCount(trace, bins.Value(), c);
            // only the occupied entries need clearing
            const auto w = static_cast<std::uint16_t>(v);
            a[w] = b[w] = 0;
        });
        FWide.clear();
        FPending = 0;
        FDirty = false;
    }

private:
    // Calls visit(value, count) for every counted value in value order.
    template <typename Visit>
    void ForEachValue(Visit visit) const {
        const std::uint32_t* a = FCounts.data();
        const std::uint32_t* b = a + kStride;
        const std::int64_t first = FSigned ? -32768 : 0;
        for (std::int64_t v = first; v < first + 65536; ++v) {
            const auto w = static_cast<std::uint16_t>(v);
            const std::uint64_t c = std::uint64_t(a[w]) + b[w] + (FWide.empty() ? 0 : FWide[w]);
            if (c) visit(v, c);
        }
    }

    void Spill() {
        if (FWide.empty()) FWide.assign(65536, 0);
        for (std::int64_t w = 0; w < 65536; ++w) FWide[w] += std::uint64_t(FCounts[w]) + FCounts[kStride + w];
        std::fill(FCounts.begin(), FCounts.end(), 0u);
        FPending = 0;
    }

    std::vector<std::uint32_t>& FCounts;
    std::vector<std::uint64_t> FWide;  // counts of very large frames
    bool FSigned;
    bool FDirty = false;
    std::int64_t FPending = 0;
};

}  // namespace

std::int32_t HistogramDefBins() { return gDefBins.load(std::memory_order_relaxed); }
void SetHistogramDefBins(std::int32_t Value) { gDefBins.store(Value, std::memory_order_relaxed); }
std::int32_t HistogramMinBins() { return gMinBins.load(std::memory_order_relaxed); }
void SetHistogramMinBins(std::int32_t Value) { gMinBins.store(Value, std::memory_order_relaxed); }
std::int32_t HistogramDefBinsInForce() {
    const std::int32_t n = HistogramDefBins();
    return n <= 0 ? 1024 : std::min(n, HistogramMaxBins);
}
std::int32_t HistogramMinBinsInForce() { return std::clamp(HistogramMinBins(), 1, HistogramDefBinsInForce()); }
bool HistogramAutoBins() { return gAutoBins.load(std::memory_order_relaxed); }
void SetHistogramAutoBins(bool Value) { gAutoBins.store(Value, std::memory_order_relaxed); }

THistogram THistogram::Create(const TArray& Image, std::int64_t nBins) {
    THistogram h;
    h.fImageType = Image.DataType();
    if (nBins == 0) nBins = DefaultBins(Image.DataType());
    h.fTraces = TArray::Create(dtInt32, 1, BinsFor(nBins, h.fImageType), std::max(Image.SamplesPerPixel(), 1),
                               std::max(Image.ZSize(), 1), std::max(Image.TSize(), 1));
    return h;
}

THistogram THistogram::CreateTemplate(TDataType AType, const TScalar& AMin, const TScalar& AMax) {
    THistogram h;
    h.fImageType = AType;
    h.fMin = AMin;
    h.fMax = AMax;
    return h;
}

THistogram THistogram::Calculate(const TArray& Image, const TRect& Rect, std::int64_t nBins) {
    THistogram h = Create(Image, nBins);
    h.Update(Image, Rect, true, false);
    return h;
}

THistogram THistogram::CalculateBits(const TArray& Image, const TRect& Rect, std::int64_t BitsPerPixel) {
    const TDataType t = Image.DataType();
    if (!IsByteType(t) && t != dtUInt16 && t != dtColor16) return Calculate(Image, Rect, 0);
    std::int64_t b = BitsPerPixel;
    if (b >= 1 && b <= 7) b = 8;
    if (b > 16 || b < 0) b = 0;
    if (b == 0) b = IsByteType(t) ? 8 : 16;
    const std::int64_t n = std::int64_t(1) << b;
    THistogram h = Create(Image, n);
    h.fMin = SInteger(0);
    h.fMax = SInteger(n - 1);
    h.Update(Image, Rect, false, false);
    return h;
}

void THistogram::FreeData() {
    fTraces.FreeAndNull();
    fMin.FreeAndNull();
    fMax.FreeAndNull();
    fImageType = dtNull;
}

void THistogram::Update(const TArray& Image, const TRect& Rect, bool Extrema, bool Cumulative) {
    if (!Cumulative) fTraces.ClearMemory();
    if (Image.IsNullOrFree() || !fTraces.IsAllocated()) return;
    const TDataType type = Image.DataType();

    // the rectangle: empty or the frame means every pixel, outside means none
    bool whole = Rect.Left >= Rect.Right || Rect.Top >= Rect.Bottom;
    TRect r = Image.Rect();
    if (!whole) {
        r = TRect{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Image.XSize()),
                  std::min(Rect.Bottom, Image.YSize())};
        if (r.Left >= r.Right || r.Top >= r.Bottom) return;
        whole = r == Image.Rect();
    }

    const std::int64_t spp = std::min<std::int64_t>(Image.SamplesPerPixel(), GetTraceCount());
    const std::int64_t pixel = Image.PixelSize();
    const std::int64_t sampleBytes = DataTypeByteSizes[ValueDataType(type)];
    auto runsOf = [&](std::int32_t z, std::int32_t t) {
        return whole ? TRuns{Image.Address(0, 0, z, t), Image.PixelsPerFrame(), 1, 0}
                     : TRuns{Image.Address(r.Left, r.Top, z, t), r.Width(), r.Height(), Image.RowSize()};
    };
    const bool words = type == dtUInt16 || type == dtInt16 || type == dtColor16;
    std::optional<TWordCounter> counter;
    if (words) counter.emplace(type == dtInt16);
    // A one-sample single frame of words is counted before its limits are
    // known: the counts give them, and the frame is read once.
    const bool countedFirst = words && Extrema && spp == 1 && Image.FrameCount() == 1;

    if (Extrema) {
        if (IsByteType(type)) {
            fMin = SInteger(0);
            fMax = SInteger(255);
        } else if (countedFirst) {
            counter->Count(runsOf(0, 0), pixel, 0);
            std::int64_t lo = 0, hi = 0;
            counter->Range(lo, hi);
            fMin = SInteger(lo);
            fMax = SInteger(hi);
        } else {
            GetRegionExtrema(Image, whole ? TRect{} : r, 0, fMin, fMax);
        }
    }
    if (HistogramAutoBins() && IsWideIntegerType(type)) {
        const std::int64_t values = fMax.GetAsInteger() - fMin.GetAsInteger() + 1;
        if (values < GetBinCount()) {
            SetBinCount(values);
            if (!Cumulative) fTraces.ClearMemory();
        }
    }
    if (!IsByteType(type) && !(fMin < fMax)) return;  // equal limits (or none): nothing is counted

    const std::int64_t n = GetBinCount();
    const std::int64_t imin = fMin.GetAsInteger(), imax = fMax.GetAsInteger();
    const double rmin = fMin.GetAsReal(), rmax = fMax.GetAsReal();
    if (countedFirst) {
        counter->Fold(reinterpret_cast<std::int32_t*>(fTraces.Data()), imin, imax, n);
        return;
    }

    for (std::int32_t t = 0; t < std::min(Image.TSize(), fTraces.TSize()); ++t) {
        for (std::int32_t z = 0; z < std::min(Image.ZSize(), fTraces.ZSize()); ++z) {
            const TRuns runs = runsOf(z, t);
            for (std::int64_t s = 0; s < spp; ++s) {
                auto* trace = reinterpret_cast<std::int32_t*>(fTraces.Address(0, std::int32_t(s), z, t));
                const std::int64_t offset = s * sampleBytes;
                switch (type) {
                    case dtUInt1:
                    case dtUInt8:
                    case dtColor8: {
                        std::uint64_t counts[256] = {};
                        ForEachSample(runs, pixel, offset, [&](const Byte* p) { ++counts[*p]; });
                        for (int v = 0; v < 256; ++v)
                            if (counts[v]) AddCount(trace, std::min<std::int64_t>(v, n - 1), counts[v]);
                        break;
                    }
                    case dtUInt16:
                    case dtInt16:
                    case dtColor16:
                        counter->Count(runs, pixel, offset);
                        counter->Fold(trace, imin, imax, n);
                        break;
                    case dtInt32: {
                        const TIntegerRamp ramp(imin, imax, n - 1);
                        ForEachSample(runs, pixel, offset,
                                      [&](const Byte* p) { AddCount(trace, ramp.At(LoadUnaligned<std::int32_t>(p)), 1); });
                        break;
                    }
                    case dtReal32:
                    case dtComplex32:
                        ForEachSample(runs, pixel, offset, [&](const Byte* p) {
                            const std::int64_t b = RealBin(LoadUnaligned<float>(p), rmin, rmax, n);
                            if (b >= 0) AddCount(trace, b, 1);
                        });
                        break;
                    case dtReal64:
                    case dtComplex64:
                        ForEachSample(runs, pixel, offset, [&](const Byte* p) {
                            const std::int64_t b = RealBin(LoadUnaligned<double>(p), rmin, rmax, n);
                            if (b >= 0) AddCount(trace, b, 1);
                        });
                        break;
                    default: break;
                }
            }
        }
    }
}

void THistogram::SetBinCount(std::int64_t nBins) {
    if (nBins == GetBinCount() || !fTraces.IsAllocated()) return;
    fTraces.ReallocData(dtInt32, 1, BinsFor(nBins, fImageType));
}

void THistogram::SetTraceCount(std::int64_t nTraces) {
    if (nTraces == GetTraceCount() || nTraces < 1 || nTraces > INT32_MAX || !fTraces.IsAllocated()) return;
    fTraces.ReallocData(dtInt32, 1, 0, static_cast<std::int32_t>(nTraces));
}

void THistogram::SetTraces(const TArray& Src) {
    if (Src.SameInstanceAs(fTraces)) return;
    FreeData();
    fTraces = Src;
}

TArray THistogram::SwapTraces(const TArray& A) {
    const TArray previous = fTraces;
    fTraces = A;
    return previous;
}

TScalar THistogram::GetBinValue(std::int64_t i) const {
    const std::int64_t n = GetBinCount();
    const bool integer = fMin.DataType() == stInteger && fMax.DataType() == stInteger;
    const bool real = !integer && (fMin.DataType() == stInteger || fMin.DataType() == stReal) &&
                      (fMax.DataType() == stInteger || fMax.DataType() == stReal);
    if (fMin.IsNull() || fMax.IsNull() || !(fMin < fMax) || (!integer && !real)) return SInteger(i);
    if (n < 2) return fMin;
    const double mn = fMin.GetAsReal(), mx = fMax.GetAsReal();
    // as RealBin: a span or product beyond the largest double is interpolated instead
    const double product = (mx - mn) * double(i), f = double(i) / double(n - 1);
    const double v = std::isfinite(product) ? mn + product / double(n - 1) : mn * (1 - f) + mx * f;
    if (fMin.DataType() == stInteger) return SInteger(TruncToInt64(std::nearbyint(v)));
    return SReal(v);
}

std::int64_t THistogram::GetMinIndex(std::int32_t Channel) const {
    if (!fTraces.IsAllocated() || Channel < 0 || Channel >= GetTraceCount()) return 0;
    const auto* trace = reinterpret_cast<const std::int32_t*>(fTraces.Address(0, Channel));
    for (std::int64_t i = 0; i < GetBinCount(); ++i)
        if (trace[i] != 0) return i;
    return 0;
}

std::int64_t THistogram::GetMaxIndex(std::int32_t Channel) const {
    if (!fTraces.IsAllocated() || Channel < 0 || Channel >= GetTraceCount()) return 0;
    const auto* trace = reinterpret_cast<const std::int32_t*>(fTraces.Address(0, Channel));
    for (std::int64_t i = GetBinCount() - 1; i >= 0; --i)
        if (trace[i] != 0) return i;
    return 0;
}

bool THistogram::GetStatistics(std::int32_t Channel, double& CMin, double& CMax, double& Mean, double& StdDev) const {
    if (!fTraces.IsAllocated() || Channel < 0 || Channel >= GetTraceCount()) return false;
    CMin = GetBinValue(GetMinIndex(Channel)).GetAsReal();
    CMax = GetBinValue(GetMaxIndex(Channel)).GetAsReal();
    const auto* trace = reinterpret_cast<const std::int32_t*>(fTraces.Address(0, Channel));
    const std::int64_t n = GetBinCount();
    // Values beyond 1e150 would overflow the sums of squares: they are summed
    // scaled by a power of two (exact) to at most 1, and the results scaled back.
    const double largest = std::max(std::abs(CMin), std::abs(CMax));
    const double scale = largest > 1e150 && std::isfinite(largest) ? std::ldexp(1.0, -std::ilogb(largest) - 1) : 1.0;
    std::vector<double> values(static_cast<std::size_t>(n));
    double total = 0, sum = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (!trace[i]) continue;
        values[i] = GetBinValue(i).GetAsReal() * scale;
        total += trace[i];
        sum += values[i] * trace[i];
    }
    if (total == 0) return false;
    const double mean = sum / total;
    double v = 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (trace[i]) v += (values[i] - mean) * (values[i] - mean) * trace[i];
    v = total >= 2 ? v / (total - 1) : 0;
    Mean = mean / scale;
    StdDev = v > 0 ? std::sqrt(v) / scale : 0;
    return true;
}

THistogram THistogram::CopyForDisplay(std::int64_t nBins) const {
    if (nBins <= 0) nBins = HistogramDefBinsInForce();
    const std::int64_t bins = GetBinCount();
    if (nBins <= 0 || nBins > INT32_MAX || !fTraces.IsAllocated() || bins % nBins != 0) return Null();
    const std::int64_t m = bins / nBins;
    const std::int32_t traces = SampleCount(fImageType, 1) > 0 ? SampleCount(fImageType, 1) : 1;
    THistogram h = CreateTemplate(fImageType, fMin, fMax);
    h.fTraces = TArray::Create(dtInt32, 1, static_cast<std::int32_t>(nBins), traces);
    const auto* src = fTraces.DataAs<std::int32_t>();
    const std::int64_t available = fTraces.PixelCount();
    auto* dst = h.fTraces.DataAs<std::int32_t>();
    for (std::int64_t k = 0; k < nBins * traces; ++k) {
        std::uint64_t sum = 0;
        for (std::int64_t j = k * m; j < (k + 1) * m && j < available; ++j) sum += std::uint64_t(std::max(src[j], 0));
        dst[k] = static_cast<std::int32_t>(std::min<std::uint64_t>(sum, INT32_MAX));
    }
    return h;
}
