#pragma once
// Demosaicing of raw colour-camera frames by bilinear interpolation. Every
// pixel keeps its own sample; each missing colour is the mean of the samples
// of that colour among its eight neighbours (integer means by shifts). At the
// borders a neighbour outside the frame is left out, and the green of a red or
// blue site on the first or last row or column (corners apart) is the mean of
// its two neighbours along that border.
//
// Frames are decoded one after another, each frame's tile starting again at
// its own top-left pixel. Sizes and frame count come from Output; Raw supplies
// only its samples. Nothing is written for an unknown layout, a frame smaller
// than 2 × 2, an output of the wrong element type or without memory, or a Raw
// with fewer samples than Output needs. Odd sizes are decoded as the tile
// pattern continues.

#include "camera/driver/ZorvikDefinitions.h"
#include "core/ArrayDefs.h"

// Into a dtColor16 image: red, green, blue per pixel.
void DecodeBayerRGB48(const TArray& Raw, const TArray& Output, TColorLayout Layout);
// Into a dtUInt16 image: (red + green + blue) div 3 per pixel.
void DecodeBayerMono16(const TArray& Raw, const TArray& Output, TColorLayout Layout);


// The rows of one frame of Xs × Ys raw samples (Xs, Ys at least 2, a known
// layout), decoded one at a time as DecodeBayerRGB48 decodes them, so that a
// row can be used while it is in the cache.
class TBayerRowDecoder {
public:
    TBayerRowDecoder(std::int64_t Xs, std::int64_t Ys, TColorLayout Layout);
    // Row Y into Out (3 × Xs samples) from its raw samples Row and the raw
    // rows Up (Y − 1) and Down (Y + 1); the first row takes row 1 as Up, the
    // last row takes row Ys − 2 as Down.
    void RGB48(std::int64_t Y, const std::uint16_t* Up, const std::uint16_t* Row, const std::uint16_t* Down,
               std::uint16_t* Out) const;

private:
    std::int64_t fXs, fYs;
    std::int32_t fRedX, fRedY;
};
