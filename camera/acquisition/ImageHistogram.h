#pragma once
// TZorvikImageHistogram: the histogram object behind TZorvikHistogramInterface
// (the gain wizard uses it). It counts every channel of the first frame of an
// integer image between two value limits (values outside count in the first
// or last bin), keeps per-channel figures at index c + 1 and an aggregate over
// all channels at index 0, can restrict mean and variance to the values
// between the percentiles, and can follow the application-wide percentile
// pair. Figures are real data values, not bin numbers. Main thread only.
//
// Not to be confused with the frame-histogram records of Histogram.h.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ArrayDefs.h"
#include "camera/driver/ZorvikLiveViewInterfaces.h"

class TZorvikImageHistogram : public TZorvikHistogramInterface {
public:
    // Percentages 0.1 and 99.9, both options off, nothing computed.
    TZorvikImageHistogram() = default;
    TZorvikImageHistogram(const TArray& Image, std::int32_t BitDepth);
    TZorvikImageHistogram(const TArray& Image, std::int32_t HistMin, std::int32_t HistMax);

    std::int32_t PixelCount() const override { return fPixelCount; }
    std::int32_t ChannelCount() const override { return fChannelCount; }
    double PercentLow() const override { return fPercentLow; }
    void SetPercentLow(double AValue) override;
    double PercentHigh() const override { return fPercentHigh; }
    void SetPercentHigh(double AValue) override;
    bool TrackAppPercentiles() const override { return fTrackAppPercentiles; }
    void SetTrackAppPercentiles(bool AValue) override;
    bool ConstrainAverages() const override { return fConstrainAverages; }
    void SetConstrainAverages(bool AValue) override;

    // Index i: 0 the aggregate, c + 1 channel c. 0 before the first
    // computation and for an index outside.
    std::int32_t GetMin(std::int32_t i) const override;
    std::int32_t GetMax(std::int32_t i) const override;
    double GetMean(std::int32_t i) const override;
    double GetStdDev(std::int32_t i) const override;
    double GetVariance(std::int32_t i) const override;
    std::int32_t GetPercentileLow(std::int32_t i) const override;
    std::int32_t GetPercentileHigh(std::int32_t i) const override;

    // Values 0 .. 2^BitDepth − 1.
    void ComputeHistogram(const TArray& Image, std::int32_t BitDepth) override;
    // Element types dtUInt8, dtUInt16, dtInt16, dtInt32 and the colour types
    // (three channels); any other type, or an image without pixels, leaves the
    // object with nothing computed. A range of no bins, or of more than
    // HistogramMaxBins, raises EArgumentError.
    void ComputeHistogram(const TArray& Image, std::int32_t HistMin, std::int32_t HistMax) override;

    // Values and counts of channel Ch from HistMin to HistMax (kept inside the
    // computed range); empty for a reversed range or a channel outside.
    void GetDataHistogram(std::int32_t Ch, TZorvikHistogramValues& Bins,
                          TZorvikHistogramValues& Histogram) const override;
    void GetDataHistogram(std::int32_t Ch, TZorvikHistogramValues& Bins, TZorvikHistogramValues& Histogram,
                          std::int32_t HistMin, std::int32_t HistMax) const override;
    // BinCount evenly spaced starts from the lowest value; at most one per
    // value of the range.
    void GetDisplayBins(TZorvikHistogramValues& Bins, std::int32_t BinCount) const override;
    void GetLogDisplayBins(TZorvikHistogramValues& Bins, std::int32_t BinCount) const override;
    // One count per start in Bins; empty for no starts or a channel outside.
    void GetDisplayHistogram(std::int32_t Ch, const TZorvikHistogramValues& Bins,
                             TZorvikHistogramValues& Histogram) const override;
    void SetPercentages(double Low, double High) override;
    // Puts ClipboardText(Ch) on the clipboard.
    void CopyToClipboard(std::int32_t Ch) override;

    // "Bin\tCount\r\n", then one line "value\tcount\r\n" per value, ascending.
    std::string ClipboardText(std::int32_t Ch) const;

    static constexpr std::int64_t HistogramMaxBins = std::int64_t(1) << 24;

private:
    using TIntegerStats = std::vector<std::int32_t>;
    using TFloatStats = std::vector<double>;

    std::int32_t fPixelCount = 0;
    std::int32_t fChannelCount = 0;
    std::int32_t fHistMin = 0;
    std::int32_t fHistMax = 0;
    std::int32_t fBinCount = 0;
    double fPercentLow = 0.1;
    double fPercentHigh = 99.9;
    bool fTrackAppPercentiles = false;
    bool fConstrainAverages = false;
    TIntegerStats fMinima, fMaxima;
    TFloatStats fMeans, fVariances;
    TIntegerStats fPercentilesLow, fPercentilesHigh;
    std::vector<TZorvikHistogramValues> fHistograms;  // fBinCount counts per channel
    bool fReady = false;

    bool ValidIndex(std::int32_t i) const { return fReady && i >= 0 && i <= fChannelCount; }
    bool ValidChannel(std::int32_t Ch) const { return Ch >= 0 && Ch < std::int32_t(fHistograms.size()); }
    void ComputePercentiles(std::int32_t c);
    void ComputeAverages(std::int32_t c);
    void ComputeAggregate();
    void Recompute();
};
