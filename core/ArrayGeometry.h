#pragma once
// Mirroring, transposing and rotating image arrays, every z and t frame alike.
//
// Each routine does nothing (and raises nothing) when the arrays do not fit:
// either array Null or unallocated, or shapes that differ from what the routine
// names below. Memory shared in part between source and target (other than the
// in-place calls the routine allows) is refused the same way.

#include "core/ArrayDefs.h"

// Dst := Src mirrored left-right. Same type, channel count and four sizes, an x
// size of at least 2; Dst may be Src itself (each row is reversed in place).
void FlipColumns(const TArray& Src, const TArray& Dst);
// Dst := Src mirrored top-bottom. Same type, channel count and four sizes, a y
// size of at least 2; Dst may be Src itself (rows are swapped in place).
void FlipRows(const TArray& Src, const TArray& Dst);
// Column k of each frame of Dst := row k of the same frame of Src. Dst has
// Src's type and channel count, Src's y size as its x size and Src's x size as
// its y size, and at least Src's z and t sizes (frames beyond Src's are left
// alone). Src and Dst must not share memory.
void TransposeArray(const TArray& Src, const TArray& Dst);
// Rotation by 90 degrees counter-clockwise: the source pixel at (x, y) lands at
// (y, xs - 1 - x), where xs is Src's x size; Dst as for TransposeArray.
void RotateArrayLeft(const TArray& Src, const TArray& Dst);
// Rotation by 90 degrees clockwise: the source pixel at (x, y) lands at
// (ys - 1 - y, x), where ys is Src's y size; Dst as for TransposeArray.
void RotateArrayRight(const TArray& Src, const TArray& Dst);
