#pragma once
// Pixels under the runs of a chord table, tables made from rectangles and
// circles, and blocks of pixels copied between arrays.
//
// Run data layout: a run's pixels sit in its frame's block at the run's
// Index. A scanned table is one 2-D mask for every frame, with one block of
// PixelCount pixels per (z, t) frame, z fastest; an unscanned table has one
// block, each run taking the pixels of its own z and t.
//
// None of these routines raises an error of its own: unmet preconditions make
// them do nothing. Allocation failures pass on as EOutOfMemory.

#include <span>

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

// Writes Table's run data into Image at the runs' places, clipping each run to
// Image's frame; a scanned table writes the frames both have, an unscanned
// one the runs whose z and t lie in Image. Nothing for a Null image, a table
// without run data, another element type or channel count, or a table whose
// runs or frames need more run data than it describes (a table from another
// program through the clipboard).
void PutChordData(const TChordTable& Table, TArray& Image);

// Sets Image's pixels under the runs to zero (all frames for a scanned table,
// each run's own frame otherwise). The table is clipped to Image's frame and
// indexed; its ZSize and TSize become the frames cleared.
void ClearChordPixels(TChordTable& Table, TArray& Image);

// A new zero-filled array holding the run data's pixels: with Absolute, at
// their places in an array of the table's original size; otherwise (and for
// a table without an original size) moved so that the runs' bounding box
// starts at (0, 0), in an array of the bounding box's size. The table keeps
// the moved runs. Null for a table without runs or run data.
TArray ExtractChordImage(TChordTable& Table, bool Absolute);

// A scanned table with one run per row of each rectangle, in list order;
// empty rectangles add none. An empty list gives an empty table. What the
// table held before is freed (as by FreeAndNull), here and in CircleToChords.
void RectsToChords(TChordTable& Table, std::span<const TRect> Rects);

// A scanned table of the filled circle around Centre whose radius is the
// distance to Edge (nearest integer, ties to even): one run per row from
// Centre.y - r to Centre.y + r.
void CircleToChords(TChordTable& Table, TPoint Centre, TPoint Edge);

// Copies the pixels of Rect (cut to Src's frame) of every z and t frame of Src
// to Dst at Pos, frame Z, time T onwards, as far as Dst reaches. Nothing
// unless both have the same element type and channel count, or when Pos, Z or
// T lies outside Dst (also when negative).
void CopyArrayBlock(const TArray& Src, TRect Rect, TArray& Dst, TPoint Pos, std::int32_t Z, std::int32_t T);
