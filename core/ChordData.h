#pragma once
// Pixels under the runs of a chord table.

#include "core/ArrayDefs.h"
#include "core/ChordDefs.h"

// Fills Table's run data with Image's pixels under its runs. The table is
// clipped to Image's frame rectangle and indexed first; its run data is made
// anew with Image's element type and channel count, for every z and t frame of
// Image when the table is scanned (one block per frame, z fastest), else one
// block in which each run takes the pixels of its own z and t (runs whose z or
// t lie outside Image are skipped and stay zero). OrigSize becomes Image's x
// and y size. Nothing happens for an empty table or a Null image, and nothing
// more once clipping leaves no run.
void GetChordData(TChordTable& Table, const TArray& Image);
