#pragma once
// The debugger output: one line of diagnostic text, written to standard error.
// Tests capture the lines with SetDebugOutputSink.

#include <functional>
#include <string_view>

// Writes `line` (without its line break) as one line. Thread-safe.
void OutputDebugString(std::string_view line);

// Replaces where lines go; an empty function restores standard error.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);
