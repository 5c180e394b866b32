#pragma once
// The display range (FMin, FMax) of a display mode for an image: exactly,
// from cut-offs of the cumulative histogram, or from random samples, over a
// whole frame or a region of it. The viewer calls it after validating the
// mode; the renderer then maps FMin .. FMax onto the 256 grey levels.
//
// The computation works on one frame (FZFrame, FTFrame) and its first channel.
// Nothing raises out of it: the histogram strategies fall back to the exact
// range of the whole frame.

#include <cstdint>

#include "core/ArrayDefs.h"
#include "display/DisplayModes.h"
#include "display/Extrema.h"
#include "display/Histogram.h"

// Fills FMin and FMax of Mode; may correct FZFrame, FTFrame, FScanType and, for
// dtUInt1, the whole mode. dmFixed, dmFull and dmAuto keep their range. The
// random strategy seeds its generator from the clock.
void CalculateDisplayRange(const TArray& Image, TDisplayMode& Mode);

// The strategies, each on one frame.
void CalculateAbsoluteRange(const TArray& Frame, TDisplayMode& Mode);
void CalculateAbsoluteRegionRange(const TArray& Frame, TDisplayMode& Mode);
void CalculateHistogramRange(const TArray& Frame, TDisplayMode& Mode);
void CalculateHistogramRegionRange(const TArray& Frame, TDisplayMode& Mode);
// Frames of fewer than 16384 pixels are measured exactly; larger ones from
// RandomSampleCount draws of Random.
void CalculateRandomRange(const TArray& Frame, TDisplayMode& Mode, TExtremaRandom& Random);
void CalculateRandomRange(const TArray& Frame, TDisplayMode& Mode);

// The range from the cumulative percentages LoPercentF and HiPercentF of trace
// 0 (trace 1, the imaginary parts, for complex frames shown by cxpImag), taken
// over the pixels of one frame of Template. False, with Mode unchanged, when
// the histogram's limits are equal or it has no counts to cut.
bool ApplyHistogramPercentiles(const THistogram& Histogram, const TArray& Template, TDisplayMode& Mode);
// max(2048, floor(sqrt(n))) for n of at least 2048 × 2048 / 256, else min(2048, n).
std::int64_t RandomSampleCount(std::int64_t n);
// The extrema of Count pixels of the first channel at Data (Step samples from
// one pixel to the next), by the mode's complex settings; sets (Update false)
// or widens (Update true) the mode's overall range.
void GetModeExtrema(const void* Data, TDataType T, std::int64_t Count, std::int64_t Step, bool Update,
                    TDisplayMode& Mode);
