#pragma once
// Frame histograms as plain value records: TZorvikHistogram counts one channel
// of a camera frame, TZorvikMultiChannelHistogram all channels of it with one
// shared table of display bins and figures over all channels. The live-view
// thread fills two of them per frame (whole sensor and region of interest),
// auto exposure one per trial frame; the windows read the figures.
//
// Samples are 16-bit: a sample v falls in data bin v, values at or above the
// data bin count in the last bin. Only the first frame (z 0, t 0) is counted.
// The histogram object used by the gain wizard is a different thing:
// TZorvikImageHistogram (ImageHistogram.h).

#include <cstdint>
#include <functional>
#include <vector>

#include "core/ArrayDefs.h"

// Bin counts and tables of bin starts. Copying a record copies its arrays.
using TZorvikHistogramData = std::vector<std::int32_t>;

// A percentage kept inside 0..100 (NaN as 0), so that percentile walks stay
// inside the occupied bins.
double ClampHistogramPercent(double Percent);

// Camera bit counts above this are treated as 16: samples cannot exceed it.
constexpr std::int32_t HistogramMaxCameraBits = 16;

struct TZorvikHistogram {
    std::uint32_t fDataBinCount = 0;
    std::uint32_t fDisplayBinCount = 0;
    std::int64_t fMaxPixelCount = 0;  // pixels counted: the divisor of all fractions
    TZorvikHistogramData fDataHist;
    TZorvikHistogramData fDisplayHist;
    double fPercentLo = 0;  // 0..100
    double fPercentHi = 0;  // 0..100; 99 asks for the value below which 99 % lie
    std::uint32_t fMin = 0;
    std::uint32_t fMax = 0;
    std::uint32_t fPercentileLo = 0;
    std::uint32_t fPercentileHi = 0;
    double fMean = 0;
    double fVariance = 0;

    // Sets the counts (data bins kept within 1 .. 2^16, display bins within
    // 1 .. the data bins), empties both histograms, percentages 1 and 99,
    // min 0, max the last bin, mean the middle bin, percentiles min and max.
    // fMaxPixelCount and fVariance are left alone.
    void CreateHistogram(std::int32_t DataBinCount, std::int32_t DisplayBinCount);
    void CreateHistogram(const TArray& Frame, const TRect& ROI, std::int32_t Ch, std::int32_t DataBinCount,
                         std::int32_t DisplayBinCount, const TZorvikHistogramData& DisplayBins);
    // Counts channel Ch of the first frame, inside ROI (half-open; clipped to
    // the frame) or, for an empty ROI, the whole frame; then the figures and the
    // display histogram over DisplayBins (first data bin of each display bin).
    // Nothing is counted when the area is empty, the frame has no pixel memory,
    // its samples are not 8 or 16 bits or Ch is not one of its channels.
    void ComputeHistogram(const TArray& Frame, const TRect& ROI, std::int32_t Ch, const TZorvikHistogramData& DisplayBins);
    void FreeData();

    // The figures from fDataHist and fMaxPixelCount (steps after counting).
    void ComputeFigures(const TZorvikHistogramData& DisplayBins);
};

using TZorvikHistograms = std::vector<TZorvikHistogram>;

struct TZorvikMultiChannelHistogram {
    TZorvikHistograms fHistograms;  // one record per channel
    std::uint32_t fCameraBitCount = 0;
    std::uint32_t fDataBinCount = 0;
    std::uint32_t fDisplayBinCount = 0;
    TZorvikHistogramData fDisplayBins;  // first data bin of each display bin, ascending
    bool fLogBins = false;
    double fPercentLo = 0;
    double fPercentHi = 0;
    std::uint32_t fGlobalMin = 0;
    std::uint32_t fGlobalMax = 0;
    std::uint32_t fGlobalPercentileLo = 0;
    std::uint32_t fGlobalPercentileHi = 0;
    double fGlobalMean = 0;
    double fGlobalVariance = 0;
    // Counts reach the largest sample: set after CreateHistogram, a count
    // whose largest sample is 2^CameraBitCount or more (a white-balanced
    // colour frame) widens the record to the smallest bit count that holds it
    // (data bins, camera bits and display bins over the wider range, with the
    // display bit count asked for). Otherwise larger samples go to the last bin.
    bool fFitSamples = false;

    // Empties the channels, percentages 1 and 99, 2^CameraBitCount data bins
    // (bit counts taken as 0 .. 16), 2^DisplayBitCount display bins (linear: at
    // most one per data bin; logarithmic: repeated starts collapse, so fewer),
    // and the display-bin table.
    void CreateHistogram(std::int32_t CameraBitCount, std::int32_t DisplayBitCount, bool LogSampling);
    void CreateHistogram(const TArray& Frame, const TRect& ROI, std::int32_t CameraBitCount,
                         std::int32_t DisplayBitCount, bool LogSampling);
    // One record per channel (3 for colour, the channel count otherwise), each
    // with this record's percentages; all channels are counted in one pass.
    void ComputeHistograms(const TArray& Frame, const TRect& ROI);
    // ComputeHistograms of the whole frame that hands every block of pixels,
    // right after counting it and while it is still in the cache, to
    // EachBlock(first pixel, pixel count); the blocks cover the frame's pixels
    // in order. A frame that counts nothing calls EachBlock once with all its
    // pixels.
    using TBlockVisitor = std::function<void(std::int64_t, std::int64_t)>;
    void ComputeHistograms(const TArray& Frame, const TBlockVisitor& EachBlock);
    void FreeData();

    std::int32_t GetChannelCount() const { return std::int32_t(fHistograms.size()); }
    const TZorvikHistogramData& GetDisplayBins() const { return fDisplayBins; }
    const TZorvikHistogramData& GetDisplayHistogram(std::int32_t c) const { return fHistograms.at(c).fDisplayHist; }
    std::uint32_t GetMin(std::int32_t c) const { return fHistograms.at(c).fMin; }
    std::uint32_t GetMax(std::int32_t c) const { return fHistograms.at(c).fMax; }
    std::uint32_t GetPercentileLo(std::int32_t c) const { return fHistograms.at(c).fPercentileLo; }
    std::uint32_t GetPercentileHi(std::int32_t c) const { return fHistograms.at(c).fPercentileHi; }
    double GetMean(std::int32_t c) const { return fHistograms.at(c).fMean; }
    double GetVariance(std::int32_t c) const { return fHistograms.at(c).fVariance; }

private:
    friend class TZorvikHistogramCount;
    void Compute(const TArray& Frame, const TRect& ROI, const TBlockVisitor* EachBlock);
    // Camera bits, data bins and the display-bin table for CameraBitCount
    // (0 .. 16) and the display bit count asked for.
    void MakeBins(std::int32_t CameraBitCount);
    std::int32_t fDisplayBitsAsked = 0;
    // The steps around counting: the channel records made and their tables
    // zeroed (returns the pixels to count), then the figures.
    std::int64_t BeginCount(const TArray& Frame, const TRect& ROI);
    void EndCount(std::int64_t Pixels);
};

// Counts a frame whose pixels are handed over as they are made, in runs and in
// order: Begin, Add for every pixel of the first frame, then Finish leave the
// histogram as ComputeHistograms(Frame, TRect{}) would. For frames of 16-bit
// samples with one or three channels; no other count may run on the thread
// between Begin and Finish.
class TZorvikHistogramCount {
public:
    // False, with nothing begun, for other frames and for frames without pixels.
    bool Begin(TZorvikMultiChannelHistogram& Histogram, const TArray& Frame);
    // The next Count pixels, their samples side by side.
    void Add(const std::uint16_t* Pixels, std::int64_t Count);
    void Finish();

private:
    TZorvikMultiChannelHistogram* fHistogram = nullptr;
    std::int64_t fPixels = 0;
    std::int32_t fChannels = 0;
    bool fClamp = false;
    std::uint32_t fLast = 0;
    std::int32_t* fTables[3] = {};
    std::int32_t* fOdd[1] = {};
    std::int32_t* fWide = nullptr;  // colour: the thread's tables of every 16-bit value
};
