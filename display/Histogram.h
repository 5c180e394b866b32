#pragma once
// THistogram: the values of an image counted into bins, one trace of bins per
// sample of a pixel (a channel; the real and imaginary parts of a complex
// channel; the red, green and blue of a colour pixel) and per frame, over a
// value range taken from the data or given by the caller, for the whole image
// or a rectangle of it. The display range's histogram scan and the histogram
// window use it.
//
// Binning of a value v with n bins and limits Min .. Max:
//   dtUInt1, dtUInt8, dtColor8   v itself (limits 0 and 255, 256 bins by default)
//   16- and 32-bit integers      0 at or below Min, n − 1 at or above Max, else
//                                (v − Min) × (n − 1) div (Max − Min) in 64 bits
//   real and complex parts       the same with round((v − Min) × (n − 1) / (Max − Min)),
//                                halves to even; NaN is not counted
// With Min equal to Max nothing is counted (the 8-bit row needs no limits).
//
// The record owns its traces (and nothing else): FreeData releases them.
// Counting allocates nothing but a value table for the 16-bit types, which
// count each value once and fold the counts into bins.

#include <cstdint>

#include "core/ArrayDefs.h"
#include "core/ScalarDefs.h"
#include "core/TypeDefs.h"

// The bin counts of the settings store's section "Intensity", under the value
// names below. Reading and writing is safe from any thread.
inline constexpr const char* SettingsIntensityKey = "Intensity";
inline constexpr const char* SettingHistogramDefBins = "HistogramDefBins";
inline constexpr const char* SettingHistogramMinBins = "HistogramMinBins";
inline constexpr const char* SettingHistogramAutoBins = "HistogramAutoBins";

// Bins when the caller asks for none and the type is not an 8- or 1-bit type (1024).
std::int32_t HistogramDefBins();
void SetHistogramDefBins(std::int32_t Value);
// The least number of bins (256).
std::int32_t HistogramMinBins();
void SetHistogramMinBins(std::int32_t Value);
// The settings as histograms use them, whatever the settings store holds: the
// default bins within 1 .. HistogramMaxBins (1024 for 0 or less), the least
// bins within 1 .. those default bins (so a broken or hostile setting never
// sizes an absurd allocation, and the least is never above the default).
inline constexpr std::int32_t HistogramMaxBins = 65536;
std::int32_t HistogramDefBinsInForce();
std::int32_t HistogramMinBinsInForce();
// dtUInt16, dtInt16, dtInt32 and dtColor16 get no more bins than the range has
// values (true).
bool HistogramAutoBins();
void SetHistogramAutoBins(bool Value);

struct THistogram {
    TDataType fImageType = dtNull;
    TScalar fMin;       // the value of the first bin
    TScalar fMax;       // the value of the last bin
    TArray fTraces;     // dtInt32 counts: bins × traces × the image's zs × ts

    // Zeroed traces for Image: nBins (0: 256 for the 8-bit and binary types,
    // else HistogramDefBins), at least HistogramMinBins; Null limits. Raises
    // the allocator's error when the traces do not fit in memory.
    static THistogram Create(const TArray& Image, std::int64_t nBins);
    static THistogram CreateTemplate(TDataType AType, const TScalar& AMin, const TScalar& AMax);
    static THistogram Null() { return THistogram(); }
    // Create, then Update over Rect with the limits from the data.
    static THistogram Calculate(const TArray& Image, const TRect& Rect, std::int64_t nBins);
    // One bin per value of a bit depth (0: the type's own) over 0 .. 2^bits − 1
    // for the 8- and 16-bit types; other types as Calculate with the default bins.
    static THistogram CalculateBits(const TArray& Image, const TRect& Rect, std::int64_t BitsPerPixel);

    // Releases the traces; type dtNull, limits Null.
    void FreeData();
    bool IsAllocated() const { return fTraces.IsAllocated(); }

    // Counts Image over Rect ∩ the frame (an empty Rect or the whole frame: every
    // pixel; a Rect wholly outside: nothing), each frame into its own traces.
    // Extrema: the limits are taken from the data first. Cumulative: the counts
    // are added to those present.
    void Update(const TArray& Image, const TRect& Rect, bool Extrema, bool Cumulative);

    std::int64_t GetBinCount() const { return fTraces.XSize(); }
    std::int64_t GetTraceCount() const { return fTraces.YSize(); }
    // Resize the traces (the counts are not rearranged); at least HistogramMinBins bins.
    void SetBinCount(std::int64_t nBins);
    void SetTraceCount(std::int64_t nTraces);
    // Adopts Src as the traces after FreeData (nothing when it is the traces).
    void SetTraces(const TArray& Src);
    // Installs A as the traces and hands the previous traces to the caller.
    TArray SwapTraces(const TArray& A);

    // Min + (Max − Min) × i / (n − 1): an integer scalar (rounded half to even)
    // for integer limits, a real one for real limits; the integer scalar i when
    // a limit is Null, Min >= Max, or a limit is neither integer nor real.
    TScalar GetBinValue(std::int64_t i) const;
    // The first and last bin of a trace of the first frame with a count; 0 when
    // there is none or the trace does not exist.
    std::int64_t GetMinIndex(std::int32_t Channel) const;
    std::int64_t GetMaxIndex(std::int32_t Channel) const;
    // Bin values of the first and last counted bins, mean and standard deviation
    // (n − 1 in the denominator) of a trace; false when the trace does not
    // exist (nothing touched) or holds no count (only CMin and CMax set).
    bool GetStatistics(std::int32_t Channel, double& CMin, double& CMax, double& Mean, double& StdDev) const;
    // A copy with nBins bins (0 or less: HistogramDefBins), each the sum of
    // consecutive bins, for the samples of one channel; the Null histogram
    // when the bin count is not a multiple of nBins.
    THistogram CopyForDisplay(std::int64_t nBins) const;
};
