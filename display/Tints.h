#pragma once
// Tint colour tables: 256-entry colour tables (dtColor8 arrays) that run from
// black to a tint colour, through which grey images are shown in one colour.

#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"

// The 256-entry colour table from black to Color (red in its lowest byte):
// entry i holds c * i / 255 (truncated) of each channel c. The caller owns it.
TArray TintPalette(TColor Color);
TArray TintPaletteRGB(color8 Color);
