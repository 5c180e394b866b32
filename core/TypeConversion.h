#pragma once
// Converting the pixels of one image array into another element type.
//
// The conversion never rescales: a value keeps its number where the target can
// hold it and is saturated to the nearest value the target holds where it
// cannot; nothing wraps around. Reals become integers by truncation toward
// zero, and a NaN becomes 0 in every integer type. Complex values give their
// real part; a colour pixel gives one component (green, see below); a single
// value becomes a grey colour with the value in all three components. A dtUInt1
// target holds only 0 and 1 (1 for a value above 0), a dtUInt1 source reads a
// non-zero byte as 1. Real64 to Real32 keeps values beyond the single range at
// ±3.4028234663852886e38 (infinities too) and rounds the others to the nearest
// single; integers too large for a single round to the nearest one.

#include "core/ArrayDefs.h"

// Converts every sample of Src into Dst, whose memory the caller has allocated
// with Dst's type, Src's channel count and Src's four sizes (TArray::DupModify).
// Does nothing when either array is Null or unallocated, when the four sizes or
// the channel counts differ, or when a colour type meets a channel count other
// than 1 (a colour array has one channel). Arrays of the same type get a byte
// copy. A colour source gives a non-colour target the component whose index is
// the target's channel count, that is green.
void ConvertArrayType(const TArray& Src, const TArray& Dst);
