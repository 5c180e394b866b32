#include "camera/acquisition/Histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/SampleCounting.h"


namespace {

// The part of a frame that is counted: `Rows` rows of `Cols` pixels, `Pitch`
// samples from one row start to the next, `Stride` samples per pixel.
struct TCountArea {
    const std::uint8_t* First = nullptr;  // first sample of the first pixel
    std::int64_t Rows = 0;
    std::int64_t Cols = 0;
    std::int64_t Pitch = 0;
    std::int32_t Stride = 0;
    std::int32_t SampleSize = 0;
    std::int64_t Pixels() const { return Rows * Cols; }
};

std::int32_t HistogramChannelCount(const TArray& Frame) {
    if (Frame.IsNull()) return 0;
    return Frame.IsColor() ? 3 : Frame.ChannelCount();
}

// The area of `ROI` (half-open, clipped to the frame) or, for an empty ROI,
// the whole first frame. A frame that cannot be read gives an empty area.
TCountArea CountArea(const TArray& Frame, const TRect& ROI) {
    TCountArea a;
    const std::int32_t sampleSize = Frame.SampleSize();
    const std::int32_t stride = HistogramChannelCount(Frame);
    if (Frame.IsNullOrFree() || stride <= 0 || (sampleSize != 1 && sampleSize != 2)) return a;
    const std::int64_t xs = Frame.XSize(), ys = Frame.YSize();
    if (xs <= 0 || ys <= 0) return a;
    a.Stride = stride;
    a.SampleSize = sampleSize;
    const auto* base = static_cast<const std::uint8_t*>(Frame.Data());
    if (ROI.Width() <= 0 || ROI.Height() <= 0) {
        // the whole frame is one run of pixels
        a.First = base;
        a.Rows = 1;
        a.Cols = xs * ys;
        a.Pitch = a.Cols * stride;
        return a;
    }
    const std::int64_t left = std::max<std::int64_t>(ROI.Left, 0), right = std::min<std::int64_t>(ROI.Right, xs);
    const std::int64_t top = std::max<std::int64_t>(ROI.Top, 0), bottom = std::min<std::int64_t>(ROI.Bottom, ys);
    if (left >= right || top >= bottom) return a;
    a.Rows = bottom - top;
    a.Cols = right - left;
    a.Pitch = xs * stride;
    a.First = base + (top * xs + left) * stride * sampleSize;
    if (a.Cols == xs) {  // full rows are one run
        a.Cols *= a.Rows;
        a.Rows = 1;
    }
    return a;
}

// Adds one to table[min(v, last)] for every sample of a run. The clamp is left
// out when no sample can exceed the last bin.
template <typename S, bool Clamp>
inline std::uint32_t Bin(S v, std::uint32_t last) {
    if constexpr (Clamp) return std::min<std::uint32_t>(v, last);
    return v;
}

// One channel of contiguous pixels (stride 1): two tables in turn, summed by
// the caller.
template <typename S, bool Clamp>
void CountMonoRun(const S* p, std::int64_t n, std::int32_t* t0, std::int32_t* t1, std::uint32_t last) {
    CountSamplesInTwoTables<S, Clamp>(p, n, t0, t1, last);
}

// Pixels `stride` samples apart; channel c of each pixel (c < count) goes to
// tables[c] for even pixels and to odd[c] for odd ones (neighbouring pixels
// often share values: two sets keep their increments apart). The caller adds
// the sets up.
template <typename S, bool Clamp>
void CountPixelRun(const S* p, std::int64_t n, std::int32_t stride, std::int32_t count, std::int32_t* const* tables,
                   std::int32_t* const* odd, std::uint32_t last) {
    std::int64_t i = 0;
    if (count == 3 && stride == 3) {
        std::int32_t *r0 = tables[0], *g0 = tables[1], *b0 = tables[2];
        std::int32_t *r1 = odd[0], *g1 = odd[1], *b1 = odd[2];
        for (; i + 2 <= n; i += 2, p += 6) {
            ++r0[Bin<S, Clamp>(p[0], last)];
            ++g0[Bin<S, Clamp>(p[1], last)];
            ++b0[Bin<S, Clamp>(p[2], last)];
            ++r1[Bin<S, Clamp>(p[3], last)];
            ++g1[Bin<S, Clamp>(p[4], last)];
            ++b1[Bin<S, Clamp>(p[5], last)];
        }
    }
    for (; i < n; ++i, p += stride)
        for (std::int32_t c = 0; c < count; ++c) ++tables[c][Bin<S, Clamp>(p[c], last)];
}

std::vector<std::int32_t>& Scratch() {
    thread_local std::vector<std::int32_t> scratch;
    return scratch;
}

// Pixels counted before a block visitor is called: small enough that the
// block is still in the first-level cache.
constexpr std::int64_t kVisitBlock = 4096;

using TBlockVisitor = TZorvikMultiChannelHistogram::TBlockVisitor;

template <typename S, bool Clamp>
void CountSamples(const TCountArea& a, std::int32_t firstCh, std::int32_t count, std::int32_t* const* tables,
                  std::uint32_t binCount, const TBlockVisitor* eachBlock) {
    const std::uint32_t last = binCount - 1;
    const S* row = reinterpret_cast<const S*>(a.First) + firstCh;
    // a run of n pixels from pixel `first` of the area, then its visitor
    auto countRun = [&](const S* p, std::int64_t n, std::int64_t first, auto count) {
        if (!eachBlock) return count(p, n);
        for (std::int64_t i = 0; i < n; i += kVisitBlock) {
            const std::int64_t m = std::min(kVisitBlock, n - i);
            count(p + i * a.Stride, m);
            (*eachBlock)(first + i, m);
        }
    };
    if (a.Stride == 1) {
        // two tables: the first is the caller's, the second the scratch
        auto& s = Scratch();
        s.assign(binCount, 0);
        std::int32_t* t1 = s.data();
        for (std::int64_t y = 0; y < a.Rows; ++y, row += a.Pitch)
            countRun(row, a.Cols, y * a.Cols,
                     [&](const S* p, std::int64_t n) { CountMonoRun<S, Clamp>(p, n, tables[0], t1, last); });
        std::int32_t* t0 = tables[0];
        for (std::uint32_t i = 0; i < binCount; ++i) t0[i] += t1[i];
        return;
    }
    // a second set of tables for odd pixels, from the scratch
    auto& s = Scratch();
    s.assign(std::size_t(binCount) * std::size_t(count), 0);
    std::vector<std::int32_t*> odd(static_cast<std::size_t>(count));
    for (std::int32_t c = 0; c < count; ++c) odd[c] = s.data() + std::size_t(c) * binCount;
    for (std::int64_t y = 0; y < a.Rows; ++y, row += a.Pitch)
        countRun(row, a.Cols, y * a.Cols, [&](const S* p, std::int64_t n) {
            CountPixelRun<S, Clamp>(p, n, a.Stride, count, tables, odd.data(), last);
        });
    for (std::int32_t c = 0; c < count; ++c)
        for (std::uint32_t i = 0; i < binCount; ++i) tables[c][i] += odd[c][i];
}

// Counts channels firstCh .. firstCh + count − 1 into tables of binCount
// zeroed entries, calling eachBlock (when given) after each block of pixels.
void CountChannels(const TCountArea& a, std::int32_t firstCh, std::int32_t count, std::int32_t* const* tables,
                   std::uint32_t binCount, const TBlockVisitor* eachBlock = nullptr) {
    if (a.SampleSize == 2) {
        if (binCount > 0xFFFF) CountSamples<std::uint16_t, false>(a, firstCh, count, tables, binCount, eachBlock);
        else CountSamples<std::uint16_t, true>(a, firstCh, count, tables, binCount, eachBlock);
    } else {
        if (binCount > 0xFF) CountSamples<std::uint8_t, false>(a, firstCh, count, tables, binCount, eachBlock);
        else CountSamples<std::uint8_t, true>(a, firstCh, count, tables, binCount, eachBlock);
    }
}

}  // namespace

double ClampHistogramPercent(double Percent) {
    if (!(Percent >= 0)) return 0;
    return std::min(Percent, 100.0);
}

// ---------------------------------------------------------------------------
// TZorvikHistogram

void TZorvikHistogram::CreateHistogram(std::int32_t DataBinCount, std::int32_t DisplayBinCount) {
    // As for the multi-channel record: 16-bit samples occupy at most 2^16 data
    // bins, there is at least one, and there are no more display bins than
    // data bins (a negative count would ask for tables of gigabytes).
    fDataBinCount = std::uint32_t(std::clamp<std::int32_t>(DataBinCount, 1, 1 << HistogramMaxCameraBits));
    fDisplayBinCount = std::uint32_t(std::clamp<std::int32_t>(DisplayBinCount, 1, std::int32_t(fDataBinCount)));
    fDataHist.clear();
    fDisplayHist.clear();
    fPercentLo = 1.0;
    fPercentHi = 99.0;
    fMin = 0;
    fMax = fDataBinCount - 1;
    fMean = double(fDataBinCount / 2);
    fPercentileLo = fMin;
    fPercentileHi = fMax;
}

void TZorvikHistogram::CreateHistogram(const TArray& Frame, const TRect& ROI, std::int32_t Ch,
                                       std::int32_t DataBinCount, std::int32_t DisplayBinCount,
                                       const TZorvikHistogramData& DisplayBins) {
    CreateHistogram(DataBinCount, DisplayBinCount);
    ComputeHistogram(Frame, ROI, Ch, DisplayBins);
}

void TZorvikHistogram::ComputeHistogram(const TArray& Frame, const TRect& ROI, std::int32_t Ch,
                                        const TZorvikHistogramData& DisplayBins) {
    const TCountArea area = CountArea(Frame, ROI);
    fMaxPixelCount = (Ch >= 0 && Ch < area.Stride && fDataBinCount > 0) ? area.Pixels() : 0;
    if (fMaxPixelCount == 0) return;
    fDataHist.assign(fDataBinCount, 0);
    std::int32_t* table = fDataHist.data();
    CountChannels(area, Ch, 1, &table, fDataBinCount);
    ComputeFigures(DisplayBins);
}

void TZorvikHistogram::ComputeFigures(const TZorvikHistogramData& DisplayBins) {
    const std::int32_t* h = fDataHist.data();
    const std::uint32_t last = fDataBinCount - 1;
    const double n = double(fMaxPixelCount);

    // minimum and low percentile, walking up from the lowest occupied bin
    std::uint32_t b = 0;
    while (b < last && h[b] == 0) ++b;
    fMin = b;
    std::int64_t target = std::int64_t(n * ClampHistogramPercent(fPercentLo) / 100);
    std::int64_t s = h[b];
    while (s < target && b < last) s += h[++b];
    fPercentileLo = b;

    // maximum and high percentile, walking down from the highest occupied bin
    b = last;
    while (b > 0 && h[b] == 0) --b;
    fMax = b;
    target = std::int64_t(n * (100 - ClampHistogramPercent(fPercentHi)) / 100);
    s = h[b];
    while (s < target && b > 0) s += h[--b];
    fPercentileHi = b;

    // Mean and variance: empty bins add nothing, so only the occupied range is
    // summed, in the same order and with the same fractions as over all bins.
    double mean = 0;
    for (std::uint32_t i = fMin; i <= fMax; ++i)
        if (h[i] != 0) mean += double(i) * (double(h[i]) / n);
    double variance = 0;
    for (std::uint32_t i = fMin; i <= fMax; ++i)
        if (h[i] != 0) variance += (double(i) - mean) * (double(i) - mean) * (double(h[i]) / n);
    fMean = mean;
    fVariance = variance;

    // display histogram: display bin k gathers the data bins from its start
    // up to the next start; the last one reaches to the top
    fDisplayHist.assign(fDisplayBinCount, 0);
    const std::size_t k = std::min<std::size_t>(fDisplayBinCount, DisplayBins.size());
    auto start = [&](std::size_t j) { return std::uint32_t(std::clamp<std::int64_t>(DisplayBins[j], 0, fDataBinCount)); };
    for (std::size_t j = 0; j < k; ++j) {
        const std::uint32_t from = start(j), to = (j + 1 < k) ? start(j + 1) : fDataBinCount;
        std::int32_t sum = 0;
        for (std::uint32_t i = from; i < to; ++i) sum += h[i];
        fDisplayHist[j] = sum;
    }
}

void TZorvikHistogram::FreeData() {
    TZorvikHistogramData().swap(fDataHist);
    TZorvikHistogramData().swap(fDisplayHist);
}

// ---------------------------------------------------------------------------
// TZorvikMultiChannelHistogram

void TZorvikMultiChannelHistogram::CreateHistogram(std::int32_t CameraBitCount, std::int32_t DisplayBitCount,
                                                   bool LogSampling) {
    fHistograms.clear();
    fGlobalMin = fGlobalMax = fGlobalPercentileLo = fGlobalPercentileHi = 0;
    fGlobalMean = fGlobalVariance = 0;
    fPercentLo = 1.0;
    fPercentHi = 99.0;
    fFitSamples = false;
    fLogBins = LogSampling;
    fDisplayBitsAsked = DisplayBitCount;
    MakeBins(CameraBitCount);
}

void TZorvikMultiChannelHistogram::MakeBins(std::int32_t CameraBitCount) {
    fDisplayBins.clear();
    // 16-bit samples cannot occupy more than 2^16 bins, and more linear display
    // bins than data bins would give display bins of no width. Logarithmic
    // starts that repeat collapse anyway, so their count is only kept within
    // the same 16 bits.
    const std::int32_t cameraBits = std::clamp(CameraBitCount, 0, HistogramMaxCameraBits);
    const std::int32_t displayBits =
        std::clamp(fDisplayBitsAsked, 0, fLogBins ? HistogramMaxCameraBits : cameraBits);
    fCameraBitCount = std::uint32_t(cameraBits);
    fDataBinCount = 1u << cameraBits;
    fDisplayBinCount = 1u << displayBits;

    if (!fLogBins) {
        const std::uint32_t step = fDataBinCount / fDisplayBinCount;
        fDisplayBins.resize(fDisplayBinCount);
        for (std::uint32_t i = 0; i < fDisplayBinCount; ++i) fDisplayBins[i] = std::int32_t(step * i);
        return;
    }
    const double step = double(fCameraBitCount) / double(fDisplayBinCount);
    fDisplayBins.reserve(fDisplayBinCount);
    fDisplayBins.push_back(0);
    for (std::uint32_t i = 1; i < fDisplayBinCount; ++i) {
        const auto v = std::int32_t(std::floor(std::exp2(double(i) * step) - 1));
        if (v > fDisplayBins.back()) fDisplayBins.push_back(v);
    }
    fDisplayBinCount = std::uint32_t(fDisplayBins.size());
}

void TZorvikMultiChannelHistogram::CreateHistogram(const TArray& Frame, const TRect& ROI, std::int32_t CameraBitCount,
                                                   std::int32_t DisplayBitCount, bool LogSampling) {
    CreateHistogram(CameraBitCount, DisplayBitCount, LogSampling);
    ComputeHistograms(Frame, ROI);
}

void TZorvikMultiChannelHistogram::ComputeHistograms(const TArray& Frame, const TRect& ROI) {
    Compute(Frame, ROI, nullptr);
}

void TZorvikMultiChannelHistogram::ComputeHistograms(const TArray& Frame, const TBlockVisitor& EachBlock) {
    Compute(Frame, TRect{}, &EachBlock);
}

std::int64_t TZorvikMultiChannelHistogram::BeginCount(const TArray& Frame, const TRect& ROI) {
    const std::int32_t channels = HistogramChannelCount(Frame);
    // a count that fits its samples counts every 16-bit value, and EndCount
    // narrows the record again to the bits its samples need
    if (fFitSamples) fDataBinCount = 1u << HistogramMaxCameraBits;
    fHistograms.resize(std::size_t(channels));
    fGlobalMin = fGlobalPercentileLo = std::numeric_limits<std::uint32_t>::max();
    fGlobalMax = fGlobalPercentileHi = 0;
    fGlobalMean = fGlobalVariance = 0;
    if (channels == 0) return 0;
    for (auto& h : fHistograms) {
        h.CreateHistogram(std::int32_t(fDataBinCount), std::int32_t(fDisplayBinCount));
        h.fPercentLo = fPercentLo;
        h.fPercentHi = fPercentHi;
    }
    const std::int64_t pixels = fDataBinCount > 0 ? CountArea(Frame, ROI).Pixels() : 0;
    if (pixels > 0)
        for (auto& h : fHistograms) h.fDataHist.assign(fDataBinCount, 0);
    return pixels;
}

void TZorvikMultiChannelHistogram::EndCount(std::int64_t Pixels) {
    if (fFitSamples) {
        std::uint32_t top = 0;
        if (Pixels > 0)
            for (const auto& h : fHistograms) {
                std::uint32_t b = std::uint32_t(h.fDataHist.size());
                while (b > top && h.fDataHist[b - 1] == 0) --b;
                top = std::max(top, b);
            }
        // top: one past the largest sample; the bits that hold it, at least the camera's
        MakeBins(std::max(std::int32_t(fCameraBitCount), std::int32_t(std::bit_width(top > 0 ? top - 1 : 0u))));
        for (auto& h : fHistograms) {
            const double lo = h.fPercentLo, hi = h.fPercentHi;
            TZorvikHistogramData data = std::move(h.fDataHist);
            h.CreateHistogram(std::int32_t(fDataBinCount), std::int32_t(fDisplayBinCount));
            h.fPercentLo = lo;
            h.fPercentHi = hi;
            if (!data.empty()) {
                data.resize(fDataBinCount);  // the bins cut off are empty
                h.fDataHist = std::move(data);
            }
        }
    }
    if (fHistograms.empty()) return;
    double meanSum = 0, varianceSum = 0;
    for (auto& h : fHistograms) {
        h.fMaxPixelCount = Pixels;
        if (Pixels > 0) h.ComputeFigures(fDisplayBins);
        fGlobalMin = std::min(fGlobalMin, h.fMin);
        fGlobalPercentileLo = std::min(fGlobalPercentileLo, h.fPercentileLo);
        fGlobalMax = std::max(fGlobalMax, h.fMax);
        fGlobalPercentileHi = std::max(fGlobalPercentileHi, h.fPercentileHi);
        meanSum += h.fMean;
        varianceSum += h.fVariance;
    }
    const double channels = double(fHistograms.size());
    fGlobalMean = meanSum / channels;
    fGlobalVariance = varianceSum / channels;
}

void TZorvikMultiChannelHistogram::Compute(const TArray& Frame, const TRect& ROI, const TBlockVisitor* EachBlock) {
    const std::int64_t pixels = BeginCount(Frame, ROI);
    if (pixels > 0) {
        // all channels in one pass over the pixels
        const std::int32_t channels = GetChannelCount();
        std::vector<std::int32_t*> tables(static_cast<std::size_t>(channels));
        for (std::int32_t c = 0; c < channels; ++c) tables[c] = fHistograms[c].fDataHist.data();
        CountChannels(CountArea(Frame, ROI), 0, channels, tables.data(), fDataBinCount, EachBlock);
    } else if (EachBlock && !Frame.IsNullOrFree()) {
        (*EachBlock)(0, Frame.PixelsPerFrame());
    }
    EndCount(pixels);
}

void TZorvikMultiChannelHistogram::FreeData() {
    for (auto& h : fHistograms) h.FreeData();
    TZorvikHistograms().swap(fHistograms);
    TZorvikHistogramData().swap(fDisplayBins);
}

// ---------------------------------------------------------------------------
// TZorvikHistogramCount

namespace {

// The second set of tables of a grey count handed over in runs.
std::vector<std::int32_t>& RunScratch() {
    thread_local std::vector<std::int32_t> scratch;
    return scratch;
}

constexpr std::size_t kWideBins = 0x10000;
// Tables one cache line further apart than their size, so that equal values of
// red, green and blue never fall on the same cache set or alias one another.
constexpr std::size_t kWideStride = kWideBins + 16;

// Colour counts handed over in runs go into tables of every 16-bit value (red,
// green and blue), so that no sample needs a clamp; the values seen are folded
// into the histogram's bins at the end and their entries set back to zero,
// which keeps the tables zero from one count to the next. One table per
// channel counts fastest: a second set for odd pixels only doubles the memory
// the counts touch.
struct TWideTables {
    std::vector<std::int32_t> Counts;
    bool Dirty = false;  // a count that was never finished left entries behind

    std::int32_t* Prepare() {
        if (Counts.size() != 3 * kWideStride || Dirty) Counts.assign(3 * kWideStride, 0);
        Dirty = true;
        return Counts.data();
    }
};

TWideTables& WideTables() {
    thread_local TWideTables tables;
    return tables;
}

// Pixels of three samples into the wide tables.
void CountWide(const std::uint16_t* p, std::int64_t n, std::int32_t* t) {
    std::int32_t *r = t, *g = t + kWideStride, *b = t + 2 * kWideStride;
    for (std::int64_t i = 0; i < n; ++i, p += 3) {
        ++r[p[0]];
        ++g[p[1]];
        ++b[p[2]];
    }
}

}  // namespace

bool TZorvikHistogramCount::Begin(TZorvikMultiChannelHistogram& Histogram, const TArray& Frame) {
    fHistogram = nullptr;
    if (Frame.IsNullOrFree() || Frame.SampleSize() != 2) return false;
    const std::int32_t channels = HistogramChannelCount(Frame);
    if (channels != 1 && channels != 3) return false;
    const std::int64_t pixels = Histogram.BeginCount(Frame, TRect{});
    if (pixels <= 0) {
        Histogram.EndCount(pixels);
        return false;
    }
    fHistogram = &Histogram;
    fPixels = pixels;
    fChannels = channels;
    const std::uint32_t bins = Histogram.fDataBinCount;
    fClamp = bins <= 0xFFFF;
    fLast = bins - 1;
    for (std::int32_t c = 0; c < channels; ++c) fTables[c] = Histogram.fHistograms[c].fDataHist.data();
    if (channels == 3) {
        fWide = WideTables().Prepare();
        return true;
    }
    auto& s = RunScratch();
    s.assign(bins, 0);
    fOdd[0] = s.data();
    return true;
}

void TZorvikHistogramCount::Add(const std::uint16_t* Pixels, std::int64_t Count) {
    if (!fHistogram || Count <= 0) return;
    if (fChannels == 1) {
        if (fClamp) CountMonoRun<std::uint16_t, true>(Pixels, Count, fTables[0], fOdd[0], fLast);
        else CountMonoRun<std::uint16_t, false>(Pixels, Count, fTables[0], fOdd[0], fLast);
    } else {
        CountWide(Pixels, Count, fWide);
    }
}

void TZorvikHistogramCount::Finish() {
    if (!fHistogram) return;
    const std::uint32_t bins = fLast + 1;
    if (fChannels == 1) {
        for (std::uint32_t i = 0; i < bins; ++i) fTables[0][i] += fOdd[0][i];
    } else {
        // Fold the tables into the bins (values past the last bin into it)
        // and zero them for the next count; most blocks of values were never
        // seen and are only read.
        for (std::int32_t c = 0; c < 3; ++c) {
            std::int32_t* wide = fWide + std::size_t(c) * kWideStride;
            std::int32_t* out = fTables[c];
            std::int64_t past = 0;
            for (std::uint32_t v = 0; v < kWideBins; v += 16) {
                std::int32_t any = 0;
                for (std::uint32_t k = 0; k < 16; ++k) any |= wide[v + k];
                if (any == 0) continue;
                for (std::uint32_t k = 0; k < 16; ++k) {
                    if (v + k < fLast) out[v + k] += wide[v + k];
                    else past += wide[v + k];
                    wide[v + k] = 0;
                }
            }
            out[fLast] += std::int32_t(past);
        }
        WideTables().Dirty = false;
    }
    fHistogram->EndCount(fPixels);
    fHistogram = nullptr;
}
