/*
 * Turns the samples of an image into one table of counts per channel and derives all figures from
 * those tables, so the pixels are read just once per computation. ComputeHistogram checks the
 * range, counts, then runs ComputePercentiles, ComputeAverages and ComputeAggregate in that order,
 * because each step reads results of the one before. Setters that change percentages or the
 * averaging mode rerun only the steps that depend on them, from the stored counts. Figures are
 * read under fReady, which is set last, while the table readers check the channel index instead.
 */
#include "camera/acquisition/ImageHistogram.h"

#include <algorithm>
#include <cmath>

#include "camera/acquisition/Histogram.h"
#include "core/AppSettings.h"
#include "core/FileNameUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SHistogramRange, "A histogram cannot count the values from %d to %d");

namespace {

// Counts channel `ch` of `n` pixels `stride` samples apart into bins for the
// values lo .. hi; values below count in bin 0, values above in the last bin.
template <typename S>
void CountChannel(const S* p, std::int64_t n, std::int32_t stride, std::int32_t lo, std::int32_t hi, std::int32_t* bins) {
    // The arithmetic is 64-bit because a 32-bit sample minus a limit of the opposite sign can
    // exceed 32 bits. With lo 100 and hi 199, last is 99: a sample of 50 gives -50 and counts in
    // bin 0, one of 500 gives 400 and counts in bin 99.
    const std::int64_t last = std::int64_t(hi) - lo;
    for (std::int64_t i = 0; i < n; ++i, p += stride) {
        const std::int64_t v = std::int64_t(*p) - lo;
        ++bins[v < 0 ? 0 : v > last ? last : v];
    }
}

}  // namespace

TZorvikImageHistogram::TZorvikImageHistogram(const TArray& Image, std::int32_t BitDepth) {
    ComputeHistogram(Image, BitDepth);
}

TZorvikImageHistogram::TZorvikImageHistogram(const TArray& Image, std::int32_t HistMin, std::int32_t HistMax) {
    ComputeHistogram(Image, HistMin, HistMax);
}

// A depth of 12 gives the range 0 .. 4095. Depths outside 0 .. 31 are clamped first, which keeps
// the shift defined; a depth above 24 then asks for more than HistogramMaxBins and raises in the
// overload called here.
void TZorvikImageHistogram::ComputeHistogram(const TArray& Image, std::int32_t BitDepth) {
    // 2^31 − 1 is the largest value an Integer holds
    const std::int64_t top = (std::int64_t(1) << std::clamp(BitDepth, 0, 31)) - 1;
    ComputeHistogram(Image, 0, std::int32_t(top));
}

void TZorvikImageHistogram::ComputeHistogram(const TArray& Image, std::int32_t HistMin, std::int32_t HistMax) {
    // Widened before subtracting, as the full 32-bit range has 2^32 values. The check comes before
    // any field is written, so a refused range leaves the earlier results readable.
    const std::int64_t bins = std::int64_t(HistMax) - HistMin + 1;
    if (bins < 1 || bins > HistogramMaxBins) throw EArgumentError(Format(LoadResString(SHistogramRange), {HistMin, HistMax}));

    const TDataType type = Image.DataType();
    const bool supported = type == dtUInt8 || type == dtUInt16 || type == dtInt16 || type == dtInt32 ||
                           type == dtColor8 || type == dtColor16;
    fReady = false;
    fHistMin = HistMin;
    fHistMax = HistMax;
    fBinCount = std::int32_t(bins);
    // Capping the pixel count at INT32_MAX also keeps each 32-bit bin, and each sum of bins of one
    // channel, from overflowing.
    fPixelCount = std::int32_t(std::min<std::int64_t>(Image.PixelsPerFrame(), INT32_MAX));
    fChannelCount = Image.IsColor() ? 3 : Image.ChannelCount();
    // Both counts drop to 0 together: the figure arrays then hold one zero entry, fHistograms is
    // empty so that ValidChannel refuses every index, and fReady stays false.
    if (!supported || Image.IsNullOrFree() || fPixelCount <= 0 || fChannelCount <= 0) {
        fPixelCount = fChannelCount = 0;
    }
    const std::size_t stats = std::size_t(fChannelCount) + 1;
    fMinima.assign(stats, 0);
    fMaxima.assign(stats, 0);
    fMeans.assign(stats, 0);
    fVariances.assign(stats, 0);
    fPercentilesLow.assign(stats, 0);
    fPercentilesHigh.assign(stats, 0);
    fHistograms.assign(std::size_t(fChannelCount), TZorvikHistogramValues(std::size_t(fBinCount), 0));
    if (fChannelCount == 0) return;

    for (std::int32_t c = 0; c < fChannelCount; ++c) {
        std::int32_t* h = fHistograms[c].data();
        // Samples of a pixel lie side by side, so channel c starts c samples in and advances by
        // the channel count.
        switch (Image.SampleType()) {
            case dtUInt8: CountChannel(Image.DataAs<const std::uint8_t>() + c, fPixelCount, fChannelCount, HistMin, HistMax, h); break;
            case dtUInt16: CountChannel(Image.DataAs<const std::uint16_t>() + c, fPixelCount, fChannelCount, HistMin, HistMax, h); break;
            case dtInt16: CountChannel(Image.DataAs<const std::int16_t>() + c, fPixelCount, fChannelCount, HistMin, HistMax, h); break;
            default: CountChannel(Image.DataAs<const std::int32_t>() + c, fPixelCount, fChannelCount, HistMin, HistMax, h); break;
        }
        // lowest and highest occupied value
        std::int32_t lo = 0, hi = fBinCount - 1;
        while (lo < fBinCount - 1 && h[lo] == 0) ++lo;
        while (hi > 0 && h[hi] == 0) --hi;
        // Samples outside the limits were counted in the end bins, so the minimum and maximum
        // never leave the range: with HistMin 100, a darkest sample of 50 is reported as 100.
        fMinima[c + 1] = lo + fHistMin;
        fMaxima[c + 1] = hi + fHistMin;
        // Percentiles start from the minimum and maximum just stored, and constrained averages
        // read the percentiles, so this order must stay.
        ComputePercentiles(c);
        ComputeAverages(c);
    }
    ComputeAggregate();
    fReady = true;
}

// The record's percentile walks, from the channel's minimum and maximum.
void TZorvikImageHistogram::ComputePercentiles(std::int32_t c) {
    // Each walk adds whole bins until the target count is reached. With 10000 pixels and a low
    // percentage of 1 the target is 100: if the minimum's bin holds 60 and the next 50, the sum
    // goes from 60 to 110 and the next value is the result. A target that truncates to 0 yields
    // the minimum itself. The percentages are clamped here and not in the setters, which keep what
    // they were given.
    const std::int32_t* h = fHistograms[c].data();
    const double n = fPixelCount;
    std::int32_t b = fMinima[c + 1] - fHistMin;
    std::int64_t target = std::int64_t(n * ClampHistogramPercent(fPercentLow) / 100);
    std::int64_t s = h[b];
    while (s < target && b < fBinCount - 1) s += h[++b];
    fPercentilesLow[c + 1] = b + fHistMin;

    b = fMaxima[c + 1] - fHistMin;
    // The high walk counts down from the maximum until the share above the percentage is covered;
    // 99 with 10000 pixels again gives a target of 100.
    target = std::int64_t(n * (100 - ClampHistogramPercent(fPercentHigh)) / 100);
    s = h[b];
    while (s < target && b > 0) s += h[--b];
    fPercentilesHigh[c + 1] = b + fHistMin;
}

// Averages are taken over data values, hence bin number plus fHistMin. Variance needs a second
// pass because it uses the finished mean, and it divides by the full count, not by the count less
// one.
void TZorvikImageHistogram::ComputeAverages(std::int32_t c) {
    const std::int32_t* h = fHistograms[c].data();
    double mean = 0, variance = 0;
    if (!fConstrainAverages) {
        const double n = fPixelCount;
        for (std::int32_t i = 0; i < fBinCount; ++i)
            if (h[i] != 0) mean += (double(i) + fHistMin) * (double(h[i]) / n);
        for (std::int32_t i = 0; i < fBinCount; ++i)
            if (h[i] != 0) variance += (double(i) + fHistMin - mean) * (double(i) + fHistMin - mean) * (double(h[i]) / n);
    } else {
        const std::int64_t from = std::int64_t(fPercentilesLow[c + 1]) - fHistMin;
        const std::int64_t to = std::int64_t(fPercentilesHigh[c + 1]) - fHistMin;
        std::int64_t sum = 0;
        for (std::int64_t i = from; i <= to; ++i) sum += h[i];
        // A low percentile above the high one leaves nothing to sum; mean and variance then stay 0
        // and the division by zero is avoided.
        if (sum > 0) {
            const double n = double(sum);
            for (std::int64_t i = from; i <= to; ++i)
                if (h[i] != 0) mean += (double(i) + fHistMin) * (double(h[i]) / n);
            for (std::int64_t i = from; i <= to; ++i)
                if (h[i] != 0) variance += (double(i) + fHistMin - mean) * (double(i) + fHistMin - mean) * (double(h[i]) / n);
        }
    }
    fMeans[c + 1] = mean;
    fVariances[c + 1] = variance;
}

// Needs at least one channel, since it starts from index 1 and divides by the channel count.
// Minimum and maximum span all channels; the other figures are plain means of the channel figures.
// Two channels constant at 10 and 30 therefore give mean 20 and variance 0, as the distance
// between channels does not enter. Percentile means drop the fraction: 10, 11 and 11 give 10.
void TZorvikImageHistogram::ComputeAggregate() {
    std::int32_t lo = fMinima[1], hi = fMaxima[1];
    double mean = 0, variance = 0;
    std::int64_t plo = 0, phi = 0;
    for (std::int32_t c = 1; c <= fChannelCount; ++c) {
        lo = std::min(lo, fMinima[c]);
        hi = std::max(hi, fMaxima[c]);
        mean += fMeans[c];
        variance += fVariances[c];
        plo += fPercentilesLow[c];
        phi += fPercentilesHigh[c];
    }
    fMinima[0] = lo;
    fMaxima[0] = hi;
    fMeans[0] = mean / fChannelCount;
    fVariances[0] = variance / fChannelCount;
    fPercentilesLow[0] = std::int32_t(plo / fChannelCount);
    fPercentilesHigh[0] = std::int32_t(phi / fChannelCount);
}

// Before a computation there are no counts to walk; new percentages then simply wait for the next
// ComputeHistogram. Minima and maxima do not depend on the percentages, and averages do only while
// constrained.
void TZorvikImageHistogram::Recompute() {
    if (!fReady) return;
    for (std::int32_t c = 0; c < fChannelCount; ++c) {
        ComputePercentiles(c);
        if (fConstrainAverages) ComputeAverages(c);
    }
    ComputeAggregate();
}

// Setting a different value by hand ends tracking; setting the current value again changes
// nothing, tracking included.
void TZorvikImageHistogram::SetPercentLow(double AValue) {
    if (AValue == fPercentLow) return;
    SetTrackAppPercentiles(false);
    fPercentLow = AValue;
    Recompute();
}

void TZorvikImageHistogram::SetPercentHigh(double AValue) {
    if (AValue == fPercentHigh) return;
    SetTrackAppPercentiles(false);
    fPercentHigh = AValue;
    Recompute();
}

// Leaves the tracking flag alone, because SetTrackAppPercentiles calls it right after switching
// tracking on. Changing both values here costs one recomputation instead of two.
void TZorvikImageHistogram::SetPercentages(double Low, double High) {
    if (Low == fPercentLow && High == fPercentHigh) return;
    fPercentLow = Low;
    fPercentHigh = High;
    Recompute();
}

// The application's pair is fetched at the moment tracking is switched on; switching it off keeps
// the percentages in force.
void TZorvikImageHistogram::SetTrackAppPercentiles(bool AValue) {
    if (AValue == fTrackAppPercentiles) return;
    fTrackAppPercentiles = AValue;
    if (AValue) SetPercentages(LoPercentF(), HiPercentF());
}

void TZorvikImageHistogram::SetConstrainAverages(bool AValue) {
    if (AValue == fConstrainAverages) return;
    fConstrainAverages = AValue;
    if (!fReady) return;
    for (std::int32_t c = 0; c < fChannelCount; ++c) ComputeAverages(c);
    ComputeAggregate();
}

std::int32_t TZorvikImageHistogram::GetMin(std::int32_t i) const { return ValidIndex(i) ? fMinima[i] : 0; }
std::int32_t TZorvikImageHistogram::GetMax(std::int32_t i) const { return ValidIndex(i) ? fMaxima[i] : 0; }
double TZorvikImageHistogram::GetMean(std::int32_t i) const { return ValidIndex(i) ? fMeans[i] : 0; }
double TZorvikImageHistogram::GetVariance(std::int32_t i) const { return ValidIndex(i) ? fVariances[i] : 0; }
// For index 0 this is the root of the mean channel variance, not the mean of the channel
// deviations.
double TZorvikImageHistogram::GetStdDev(std::int32_t i) const { return std::sqrt(GetVariance(i)); }
std::int32_t TZorvikImageHistogram::GetPercentileLow(std::int32_t i) const {
    return ValidIndex(i) ? fPercentilesLow[i] : 0;
}
std::int32_t TZorvikImageHistogram::GetPercentileHigh(std::int32_t i) const {
    return ValidIndex(i) ? fPercentilesHigh[i] : 0;
}

void TZorvikImageHistogram::GetDataHistogram(std::int32_t Ch, TZorvikHistogramValues& Bins,
                                             TZorvikHistogramValues& Histogram) const {
    GetDataHistogram(Ch, Bins, Histogram, fHistMin, fHistMax);
}

void TZorvikImageHistogram::GetDataHistogram(std::int32_t Ch, TZorvikHistogramValues& Bins,
                                             TZorvikHistogramValues& Histogram, std::int32_t HistMin,
                                             std::int32_t HistMax) const {
    Bins.clear();
    Histogram.clear();
    // With a computed range of 0 .. 4095, a request for -10 .. 9 shrinks to 0 .. 9 and returns ten
    // entries.
    HistMin = std::max(HistMin, fHistMin);
    HistMax = std::min(HistMax, fHistMax);
    if (!ValidChannel(Ch) || HistMax < HistMin) return;
    const std::size_t n = std::size_t(std::int64_t(HistMax) - HistMin + 1);
    Bins.resize(n);
    Histogram.resize(n);
    const std::int32_t* h = fHistograms[Ch].data() + (HistMin - fHistMin);
    for (std::size_t k = 0; k < n; ++k) {
        Bins[k] = HistMin + std::int32_t(k);
        Histogram[k] = h[k];
    }
}

void TZorvikImageHistogram::GetDisplayBins(TZorvikHistogramValues& Bins, std::int32_t BinCount) const {
    // more starts than values would give starts of no width
    BinCount = std::min(BinCount, fBinCount);
    Bins.assign(std::size_t(std::max(BinCount, 0)), 0);
    if (BinCount <= 0) return;
    // The step is a whole number, so a remainder is left to the last start: ten values from 0 in
    // four bins give 0, 2, 4, 6, and GetDisplayHistogram lets the last one run to 9.
    const std::int64_t step = fBinCount / BinCount;
    for (std::int32_t i = 0; i < BinCount; ++i) Bins[i] = std::int32_t(step * i + fHistMin);
}

// Starts grow as powers of two above fHistMin, and a range with a negative limit gets linear
// starts instead. Starts that round down to the previous one are dropped, so fewer than BinCount
// may return: 16 values from 0 in 8 bins give 0, 1, 3, 4, 7, 10.
void TZorvikImageHistogram::GetLogDisplayBins(TZorvikHistogramValues& Bins, std::int32_t BinCount) const {
    if (fHistMin < 0 || fHistMax < 0) {
        GetDisplayBins(Bins, BinCount);
        return;
    }
    Bins.clear();
    if (BinCount <= 0 || fBinCount <= 0) return;
    const double l = double(float(std::log2(double(fBinCount))));
    const double step = l / BinCount;
    Bins.push_back(fHistMin);
    for (std::int32_t j = 1; j < BinCount; ++j) {
        const auto v = std::int32_t(std::floor(std::exp2(j * step) - 1) + fHistMin);
        if (v > Bins.back()) Bins.push_back(v);
    }
}

// Bins must be ascending and a different vector from Histogram, which is zeroed before the starts
// are read. Each start sums up to the next one and the last to the end of the range; values below
// the first start are not counted. For an invalid channel the zeros remain, one per start.
void TZorvikImageHistogram::GetDisplayHistogram(std::int32_t Ch, const TZorvikHistogramValues& Bins,
                                                TZorvikHistogramValues& Histogram) const {
    Histogram.assign(Bins.size(), 0);
    if (!ValidChannel(Ch) || Bins.empty()) return;
    const std::int32_t* h = fHistograms[Ch].data();
    // bin of a value, kept inside the computed range (one past the end for the top)
    auto bin = [&](std::int64_t v) { return std::clamp<std::int64_t>(v - fHistMin, 0, fBinCount); };
    for (std::size_t k = 0; k < Bins.size(); ++k) {
        const std::int64_t from = bin(Bins[k]);
        const std::int64_t to = k + 1 < Bins.size() ? bin(Bins[k + 1]) : fBinCount;
        std::int32_t sum = 0;
        for (std::int64_t i = from; i < to; ++i) sum += h[i];
        Histogram[k] = sum;
    }
}

// Bins with a count of 0 get their line too, so the text grows with the range and not with the
// image. An invalid channel gives the heading alone.
std::string TZorvikImageHistogram::ClipboardText(std::int32_t Ch) const {
    std::string text = "Bin\tCount\r\n";
    if (!ValidChannel(Ch)) return text;
    const std::int32_t* h = fHistograms[Ch].data();
    for (std::int32_t k = 0; k < fBinCount; ++k) {
        text += std::to_string(std::int64_t(fHistMin) + k);
        text += '\t';
        text += std::to_string(std::uint32_t(h[k]));
        text += "\r\n";
    }
    return text;
}

void TZorvikImageHistogram::CopyToClipboard(std::int32_t Ch) {
    TSystemClipboard& clipboard = SystemClipboard();
    // If the clipboard cannot be opened, the call ends silently and its contents are left as they
    // were.
    if (!clipboard.Open(nullptr)) return;
    clipboard.Empty();
    clipboard.SetData(CF_UNICODETEXT, TextToGlobalMemory(ClipboardText(Ch)));
    clipboard.Close();
}
