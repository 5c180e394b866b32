#pragma once
// The frame operations of the acquisition workers: the saturation mask, grey
// frames placed into 48-bit colour images, and the colour processing of a raw
// mosaic frame (white balance, then demosaicing). They hold no state and run
// on the calling thread.

#include <cstdint>

#include "camera/acquisition/Histogram.h"
#include "camera/driver/ZorvikDefinitions.h"
#include "core/ArrayDefs.h"
#include "core/ChordDefs.h"

// One byte per pixel of Image into Mask: 1 where a grey sample, or any of red,
// green and blue of a colour pixel, is at or above Threshold, else 0. Mask is
// made anew (dtUInt1, one channel, Image's sizes) when it has no pixels or a
// different type or size; the caller frees it. Images with another number of
// samples per pixel, or samples other than 8 and 16 bits, leave the mask as it
// is. Returns false, doing nothing, when Image has no pixels.
bool CreateSaturationMask(const TArray& Image, std::uint16_t Threshold, TArray& Mask);

// Every pixel of the dtColor16 image RGB gets the next sample of the 16-bit
// grey image Mono in red, green and blue, as far as both reach.
void MonoToRGB48(const TArray& Mono, const TArray& RGB);
// MonoToRGB48 of the Count samples from sample First on only (pixel i of RGB
// takes sample i), so that a frame can be widened in blocks.
void MonoToRGB48Range(const TArray& Mono, const TArray& RGB, std::int64_t First, std::int64_t Count);
// Pixels First .. First + Count − 1 of the dtColor16 image From into the same
// pixels of the dtColor16 image To, as far as both reach.
void CopyRGB48Range(const TArray& From, const TArray& To, std::int64_t First, std::int64_t Count);
// Mono placed into RGB with its top-left pixel at (X, Y); the part that falls
// outside RGB is left out.
void MonoToRGB48At(const TArray& Mono, const TArray& RGB, std::int32_t X, std::int32_t Y);

// The white balance that scales red and blue of the 48-bit colour pixels in
// Pixels (the pixels of a patch, any shape) to the level of green, above the
// black level ADCOffset: with R, G, B the sums of the samples and
// Offset = pixel count × ADCOffset, the scales (G − Offset) / (R − Offset), 1,
// (G − Offset) / (B − Offset) in 1024ths. Returns false and leaves Balance
// as it was when Pixels holds no colour pixels or a sum does not exceed the
// offset (the ratio would be undefined or zero).
bool MeasureColorBalance(const TArray& Pixels, std::uint16_t ADCOffset, TColorBalance& Balance);

// The balance measured (MeasureColorBalance) on the pixels of the dtColor16
// Image under the chords of Patch (GetChordData: the chords clipped to the
// image, in every frame when the table is scanned, else in each chord's own
// frame). Only pixels the image has are counted: a run of an unscanned patch in
// a plane or time point the image lacks adds nothing. Patch is freed afterwards
// in every case. Balance stays as it was when the patch has no chords or pixels
// inside the image, the image is not dtColor16, or the ratios are undefined.
void MeasurePatchBalance(const TArray& Image, TChordTable& Patch, TColorBalance& Balance, std::uint16_t ADCOffset);

// By Output's type: dtUInt16 — white-balance Raw in place with Balance (its
// divisor) and the black level ADCOffset, then decode to grey; dtColor16 — the
// same balance, then decode to colour; other types — nothing.
void ProcessColor(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                  std::uint16_t ADCOffset);

// ProcessColor into the dtColor16 image Output that also counts Output into
// Histogram (made with its bin counts and percentages) and copies it to Copy,
// in one pass over the rows while each is in the cache: afterwards Output,
// Copy and Histogram hold what ProcessColor, CopyRGB48Range of every pixel and
// ComputeHistograms(Output, TRect{}) give. Raw is only read (it is not
// balanced in place). For single frames only: Raw of dtUInt16 and Copy of
// dtColor16, both with one channel and Output's sizes, and a known layout;
// otherwise it returns false and changes nothing but the histogram.
bool ProcessColorCounted(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                         std::uint16_t ADCOffset, TZorvikMultiChannelHistogram& Histogram, const TArray& Copy);
// The same pass without a copy: Output and Histogram only (the live view's
// sensor image shows the stream image's own pixels).
bool ProcessColorCounted(const TArray& Raw, const TArray& Output, const TColorBalance& Balance, TColorLayout Layout,
                         std::uint16_t ADCOffset, TZorvikMultiChannelHistogram& Histogram);

// dtUInt16 output: ProcessColor with Balance. dtColor16 output: decode Raw
// without balance, measure a new Balance on Patch (which is freed), and
// white-balance Output with it. Other types: nothing.
void ProcessColorWithPatch(const TArray& Raw, const TArray& Output, TColorBalance& Balance, TColorLayout Layout,
                           std::uint16_t ADCOffset, TChordTable& Patch);
