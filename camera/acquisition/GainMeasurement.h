#pragma once
// The figures of the gain wizard: one measurement of a camera's system gain, in
// electrons per converter unit (ADU), by photon transfer. It holds the working
// images (a bias image captured at zero exposure with the light path blocked,
// then a pair of evenly lit images) with the camera state of each, their
// histograms and statistics, and the gain
//
//     gain = (mean1 + mean2 - 2 * bias mean) / 2 / (difference variance / 2),
//
// the mean signal above the bias divided by the variance of one image, taken
// as half the variance of the difference of the two. It hands the results to
// the camera's electron conversion and the images to documents, and makes the
// texts the wizard copies. Qt-free; main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "camera/acquisition/ImageHistogram.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/ArrayDefs.h"

// What the evaluation of an image pair found.
enum class TGainPairResult {
    Ready,       // figures and gain computed
    Missing,     // one image or both are missing
    Mismatch,    // the images are no pair of grey 16-bit images of one size
    NoVariance,  // the difference has no variance (two identical images): no gain
};

// A histogram as the wizard draws it: the start of each display bin and its
// count, and the span of the horizontal axis.
struct TGainChartData {
    TZorvikHistogramValues Starts;
    TZorvikHistogramValues Counts;
    std::int32_t AxisMin = 0;
    std::int32_t AxisMax = 0;
};

// One working image with the camera state captured with it; owns both.
class TGainWorkingImage {
public:
    TGainWorkingImage() = default;
    ~TGainWorkingImage() { Free(); }
    TGainWorkingImage(const TGainWorkingImage&) = delete;
    TGainWorkingImage& operator=(const TGainWorkingImage&) = delete;

    // Takes over Image and Metadata (either may be empty), freeing what it held.
    void Take(TArray AImage, TZorvikMetadataInterface* AMetadata);
    void Free();
    // Gives up both to the caller; the working image is empty afterwards.
    TArray ReleaseImage();
    TZorvikMetadataInterface* ReleaseMetadata() { return fMetadata.release(); }

    bool HasPixels() const { return fImage.Data() != nullptr && !fImage.IsNull(); }
    const TArray& Image() const { return fImage; }
    TZorvikMetadataInterface* Metadata() const { return fMetadata.get(); }

private:
    TArray fImage;
    std::unique_ptr<TZorvikMetadataInterface> fMetadata;
};

class TGainMeasurement {
public:
    TGainMeasurement();
    ~TGainMeasurement();
    TGainMeasurement(const TGainMeasurement&) = delete;
    TGainMeasurement& operator=(const TGainMeasurement&) = delete;

    // The working images; the evaluation reads them, nothing else changes them.
    TGainWorkingImage& Bias() { return fBias; }
    TGainWorkingImage& Image1() { return fImage1; }
    TGainWorkingImage& Image2() { return fImage2; }
    const TArray& DiffImage() const { return fDiffImage; }
    // Frees the four images and the camera states; the figures stay.
    void FreeImages();

    // The bias figures of the bias image over the values of Bits bits (kept
    // within 1 .. 16), mean and variance between its 0.1 % and 99.9 %
    // percentiles; false, with nothing changed, without a bias image.
    bool EvaluateBias(std::int32_t Bits);
    // The difference image (image 1 - image 2 of the first frame, 32-bit) and
    // its figures, and the means of both images, over Bits bits.
    TGainPairResult EvaluatePair(std::int32_t Bits);
    // The gain from the figures; false, with the gain at 0, when it is not
    // defined (no variance, or a figure that is no number).
    bool ComputeGain();
    bool GainReady() const { return fGainReady; }

    double BiasMean() const { return fBiasMean; }
    double BiasVariance() const { return fBiasVariance; }
    double DiffMean() const { return fDiffMean; }
    double DiffVariance() const { return fDiffVariance; }
    double ImageVariance() const { return fImageVariance; }
    double Image1Mean() const { return fImage1Mean; }
    double Image2Mean() const { return fImage2Mean; }
    double SystemGain() const { return fSystemGain; }

    TZorvikImageHistogram& BiasHistogram() { return fBiasHistogram; }
    TZorvikImageHistogram& ImageHistogram() { return fImageHistogram; }
    TZorvikImageHistogram& DiffHistogram() { return fDiffHistogram; }
    // The charts of the last evaluations: the bias histogram in 2^(Bits - 2)
    // display bins between its percentiles; the difference histogram in
    // (range / 16) display bins between its 1 % and 99 % percentiles.
    const TGainChartData& BiasChart() const { return fBiasChart; }
    const TGainChartData& DiffChart() const { return fDiffChart; }

    // Hands the results over: the gain (when computed) and the bias (when
    // measured) truncated to four decimals; handing over the bias also turns
    // the factory bias off, which would otherwise stand in for it. With
    // Documents, each image with pixels becomes a document named "Bias",
    // "Image 1" or "Image 2" with its camera state, and leaves the measurement.
    void HandOver(TZorvikApplicationUtilsInterface* Utils, bool Gain, bool Bias, bool Documents);

    // The texts the wizard copies ("%g" and "%1.4f" of the program's Format).
    std::string BiasListText() const;
    std::string PairListText() const;
    std::string GainText() const;
    std::string FinalListText() const;

    // Trunc(Value * 10000) / 10000.
    static double TruncTo4(double Value);

private:
    TGainWorkingImage fBias, fImage1, fImage2;
    TArray fDiffImage;
    TZorvikImageHistogram fBiasHistogram, fImageHistogram, fDiffHistogram;
    TGainChartData fBiasChart, fDiffChart;
    double fBiasMean = 0, fBiasVariance = 0;
    double fDiffMean = 0, fDiffVariance = 0, fImageVariance = 0;
    double fImage1Mean = 0, fImage2Mean = 0;
    double fSystemGain = 0;
    bool fBiasReady = false;
    bool fGainReady = false;
};
