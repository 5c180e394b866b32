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

