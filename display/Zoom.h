#pragma once
// Resampling a rectangle of one array into another of the same element type
// at a rational ratio, by nearest neighbour or with linear interpolation in
// both directions. The renderer brings the visible part of a frame to the
// screen zoom with it, and zooms the binary mask of the overlay.
//
// The ratio is carried by integer accumulators: horizontally the source
// advances XS pixels (its width) for every FX destination pixels, FX being the
// full size (the width the whole source would have at the zoom); vertically YS
// rows for every FY rows. An empty rectangle stands for the whole array; a full
// size of 0 or less for the destination's own size.
//
// Source and destination have the same type and channels; the destination is
// allocated by the caller. Rectangles are clipped to their arrays and every
// read stays inside the source, whatever the full size says. No position is a
// floating-point value and no sample is divided: integer weights divide
// through an exact reciprocal.

#include <cstdint>

#include "core/ArrayDefs.h"

// Destination pixel (j, i) shows source pixel (SrcRect.Left + j × XS div FX,
// SrcRect.Top + i × YS div FY) (taking the destination rectangle's offset into
// the accumulators). Any type, the binary one included.
void ZoomArrayNearest(const TArray& Src, const TArray& Dst, const TRect& SrcRect, const TRect& DstRect,
                      TSize FullSize);
// Linear interpolation: integers with the difference in 64 bits and the
// weighted difference truncated toward zero, reals in double precision.
// Nothing for dtNull and dtUInt1.
void ZoomArrayLinear(const TArray& Src, const TArray& Dst, const TRect& SrcRect, const TRect& DstRect,
                     TSize FullSize);
// Nearest neighbour for dtUInt1, linear for every other type.
void ZoomArraySmooth(const TArray& Src, const TArray& Dst, const TRect& SrcRect, const TRect& DstRect,
                     TSize FullSize);

// One destination row by nearest neighbour: destination pixels FirstX .. LastX
// from Source (its first pixel is the one shown at FirstX's accumulator
// start), advancing Num source pixels per Den destination pixels.
void ZoomRowNearest(const void* Source, void* Dest, std::int32_t FirstX, std::int32_t LastX, std::int64_t Num,
                    std::int64_t Den, std::int32_t PixelBytes);

// The row routines of the linear zoom of one data type. Samples is the number
// of samples per pixel (channels; twice that for complex, 3 for colour).
struct TLinearZoomRowProcs {
    // Temp := Cur + Fy × (Next − Cur) / FY for Pixels pixels; Cur copied when Fy <= 0.
    void (*BlendRows)(const void* Cur, const void* Next, void* Temp, std::int64_t Pixels, std::int64_t Fy,
                      std::int64_t FY, std::int32_t Samples) = nullptr;
    // Destination pixels FirstX .. LastX from the blended row of Span + 1 pixels.
    void (*ResampleRow)(const void* Temp, void* Dest, std::int32_t FirstX, std::int32_t LastX, std::int64_t Span,
                        std::int64_t XS, std::int64_t FX, std::int32_t Samples) = nullptr;
    explicit operator bool() const { return BlendRows && ResampleRow; }
};
// None for dtNull and dtUInt1.
TLinearZoomRowProcs GetLinearZoomRowProcs(TDataType DataType);
