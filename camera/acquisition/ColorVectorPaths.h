#pragma once
// Whether the colour routines use the processor's AVX2 units. They are used
// when the processor has them and they are not switched off; the results are
// the same either way. Tests and benchmarks switch them off to reach the
// plain paths.

void SetColorVectorPaths(bool enabled);
bool UseColorVectorPaths();
