#pragma once
// The driver call trace: while installed, every call through the driver's
// function variables writes one line to the debugger output with the result,
// the export name and every argument and out-value, named by the driver's
// constants where it has names. With the trace removed the variables hold the
// library's own functions again and calls cost nothing extra.

#include <cstdint>
#include <string>

// Swaps each function variable for its tracing routine, keeping the library's
// function. Does nothing when the trace is installed already.
void InstallZorvikTrace();
// Puts the library's functions back. Does nothing when the trace is not installed.
void RemoveZorvikTrace();
bool IsZorvikTraceInstalled();

// The text of a parameter value in the trace, for the identifier `id` and the
// value buffer `value` (exposed for tests).
std::string ZorvikTraceParamValue(std::uint32_t id, const void* value);
// The text of an exposure mode in the trace ("TIMED_MODE",
// "EXT_TRIG_TRIG_FIRST+EXPOSE_OUT_ALL_ROWS").
std::string ZorvikTraceExposureMode(std::uint16_t mode);
