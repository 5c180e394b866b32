/*
 * Turns a bias image and two evenly lit images into a camera's system gain and hands the results
 * on. Each evaluation feeds a working image to a histogram, keeps the mean and variance as plain
 * figures and builds a chart from the same histogram. The gain step reads only those stored
 * figures, so it runs after both the bias and the pair evaluation. Either evaluation withdraws a
 * gain computed earlier, while freeing or handing over the images leaves the figures available to
 * the texts.
 */
#include "camera/acquisition/GainMeasurement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/text/Format.h"

namespace {

constexpr double BiasPercentLow = 0.1, BiasPercentHigh = 99.9;
constexpr double DiffChartPercentLow = 1, DiffChartPercentHigh = 99;

// Display bins and counts of channel 0, with the axis from the aggregate's
// low to high percentile.
TGainChartData ChartOf(const TZorvikImageHistogram& Histogram, std::int32_t BinCount) {
    // At least one bin is asked for, because small bit depths can round the count down to 0.
    TGainChartData chart;
    Histogram.GetDisplayBins(chart.Starts, std::max(BinCount, 1));
    Histogram.GetDisplayHistogram(0, chart.Starts, chart.Counts);
    chart.AxisMin = Histogram.GetPercentileLow(0);
    chart.AxisMax = Histogram.GetPercentileHigh(0);
    return chart;
}

bool IsGrey16(const TArray& Image) {
    return Image.DataType() == dtUInt16 && Image.ChannelCount() == 1 && !Image.IsNullOrFree();
}

}  // namespace

void TGainWorkingImage::Take(TArray AImage, TZorvikMetadataInterface* AMetadata) {
    Free();
    fImage = AImage;
    fMetadata.reset(AMetadata);
}

void TGainWorkingImage::Free() {
    if (fImage.Data()) fImage.FreeAndNull();
    fImage = TArray::Null();
    fMetadata.reset();
}

// Leaves a null array behind, so that a later Free or the destructor cannot free pixels that now
// belong to the caller.
TArray TGainWorkingImage::ReleaseImage() { return std::exchange(fImage, TArray::Null()); }

TGainMeasurement::TGainMeasurement() { fBiasHistogram.SetConstrainAverages(true); }

TGainMeasurement::~TGainMeasurement() { FreeImages(); }

// The ready flags stay set too, so HandOver can still pass on gain and bias afterwards.
void TGainMeasurement::FreeImages() {
    fBias.Free();
    fImage1.Free();
    fImage2.Free();
    if (fDiffImage.Data()) fDiffImage.FreeAndNull();
    fDiffImage = TArray::Null();
}

bool TGainMeasurement::EvaluateBias(std::int32_t Bits) {
    if (!fBias.HasPixels()) return false;
    Bits = std::clamp(Bits, 1, 16);
    fBiasHistogram.SetConstrainAverages(true);
    fBiasHistogram.SetPercentages(BiasPercentLow, BiasPercentHigh);
    fBiasHistogram.ComputeHistogram(fBias.Image(), Bits);
    fBiasMean = fBiasHistogram.GetMean(1);
    fBiasVariance = fBiasHistogram.GetVariance(1);
    // One display bin for every four values: 12 bits give 1024 bins, and 1 or 2 bits give a single
    // one.
    fBiasChart = ChartOf(fBiasHistogram, std::int32_t(1) << std::max(Bits - 2, 0));
    fBiasReady = true;
    // The gain depends on the bias mean, so an earlier one no longer counts until ComputeGain runs
    // again.
    fGainReady = false;
    return true;
}

TGainPairResult TGainMeasurement::EvaluatePair(std::int32_t Bits) {
    // Cleared before the checks, so a missing or mismatched pair also withdraws the earlier gain.
    fGainReady = false;
    if (!fImage1.HasPixels() || !fImage2.HasPixels()) return TGainPairResult::Missing;
    const TArray& a = fImage1.Image();
    const TArray& b = fImage2.Image();
    // The difference reads both first frames pixel by pixel: two grey 16-bit
    // images of one size, or no pair at all.
    if (!IsGrey16(a) || !IsGrey16(b) || a.XSize() != b.XSize() || a.YSize() != b.YSize())
        return TGainPairResult::Mismatch;
    Bits = std::clamp(Bits, 1, 16);

    if (fDiffImage.Data()) fDiffImage.FreeAndNull();
    // Differences of 16-bit samples run from -65535 to 65535, which needs a signed type wider than
    // the samples.
    fDiffImage = TArray::Create(dtInt32, 1, a.XSize(), a.YSize());
    const std::int64_t n = a.PixelsPerFrame();
    const auto* p1 = a.DataAs<const std::uint16_t>();
    const auto* p2 = b.DataAs<const std::uint16_t>();
    auto* d = fDiffImage.DataAs<std::int32_t>();
    for (std::int64_t i = 0; i < n; ++i) d[i] = std::int32_t(p1[i]) - std::int32_t(p2[i]);

    // With 12 bits the range is 4096, the histogram spans -4097 to 4096, and its 8194 values make
    // 512 display bins.
    const std::int32_t range = std::int32_t(1) << Bits;
    fDiffHistogram.SetPercentages(BiasPercentLow, BiasPercentHigh);
    fDiffHistogram.ComputeHistogram(fDiffImage, -1 - range, range);
    fDiffMean = fDiffHistogram.GetMean(0);
    fDiffVariance = fDiffHistogram.GetVariance(0);

    fImageHistogram.ComputeHistogram(a, Bits);
    fImage1Mean = fImageHistogram.GetMean(1);
    fImageHistogram.ComputeHistogram(b, Bits);
    fImage2Mean = fImageHistogram.GetMean(1);
    fImageVariance = fDiffVariance / 2;

    // Set only after the mean and variance have been read with the wider percentages; from here on
    // the percentiles serve the chart.
    fDiffHistogram.SetPercentages(DiffChartPercentLow, DiffChartPercentHigh);
    // (HistMax - HistMin + 1) div 16 display bins
    fDiffChart = ChartOf(fDiffHistogram, std::int32_t((std::int64_t(range) * 2 + 2) / 16));
    return fDiffVariance > 0 ? TGainPairResult::Ready : TGainPairResult::NoVariance;
}

bool TGainMeasurement::ComputeGain() {
    fSystemGain = 0;
    fGainReady = false;
    // Written as a negated comparison so that a NaN variance is refused along with zero and
    // negative ones.
    if (!(fImageVariance > 0) || !std::isfinite(fImageVariance)) return false;
    // Image means 1010 and 1030, bias mean 20 and image variance 250 give (2040 - 40) / 2 / 250 =
    // 4.
    const double gain = (fImage1Mean + fImage2Mean - 2 * fBiasMean) / 2 / fImageVariance;
    if (!std::isfinite(gain)) return false;
    fSystemGain = gain;
    fGainReady = true;
    return true;
}

// Cuts towards zero instead of rounding: 2.34567 becomes 2.3456.
double TGainMeasurement::TruncTo4(double Value) { return std::trunc(Value * 10000) / 10000; }

void TGainMeasurement::HandOver(TZorvikApplicationUtilsInterface* Utils, bool Gain, bool Bias, bool Documents) {
    if (!Utils) return;
    if (Gain && fGainReady) Utils->SetADUGain(TruncTo4(fSystemGain));
    if (Bias && fBiasReady) {
        Utils->SetUseFactoryBias(false);
        Utils->SetADUBias(TruncTo4(fBiasMean));
    }
    if (!Documents) return;
    const std::pair<TGainWorkingImage*, const char*> images[] = {
        {&fBias, "Bias"}, {&fImage1, "Image 1"}, {&fImage2, "Image 2"}};
    for (const auto& [image, name] : images) {
        // An image handed over earlier is empty by now, so a repeated call makes no second
        // document of it.
        if (!image->HasPixels()) continue;
        TZorvikMetadataInterface* metadata = image->ReleaseMetadata();
        Utils->CreateImageAgent(image->ReleaseImage(), metadata, name);
    }
}

std::string TGainMeasurement::BiasListText() const {
    return Format("Bias mean\t%g\r\nBias variance\t%g", {fBiasMean, fBiasVariance});
}

std::string TGainMeasurement::PairListText() const {
    return Format("\tMean\tVariance\r\nDifference\t%g\t%g\r\nImage 1\t%g\r\nImage 2\t%g",
                  {fDiffMean, fDiffVariance, fImage1Mean, fImage2Mean});
}

std::string TGainMeasurement::GainText() const { return Format("%1.4f", {fSystemGain}); }

std::string TGainMeasurement::FinalListText() const {
    return Format("System gain\t%g\r\nBias mean\t%g\r\nImage 1 mean\t%g\r\nImage 2 mean\t%g\r\nDifference variance\t%g",
                  {fSystemGain, fBiasMean, fImage1Mean, fImage2Mean, fDiffVariance});
}
