#pragma once
// Physical memory of the machine, read from /proc/meminfo. Tests replace the
// source with SetMemoryStatusSource to put the machine in a known state.

#include <cstdint>
#include <functional>

struct TMemoryStatus {
    std::int64_t TotalPhysical = 0;      // bytes
    std::int64_t AvailablePhysical = 0;  // bytes the system can give without swapping
};

// The current figures. Reads are cached for a few milliseconds, so that a
// burst of allocations does not read the file each time. Thread-safe.
TMemoryStatus GetMemoryStatus();

// Replaces where the figures come from; an empty function restores /proc/meminfo.
void SetMemoryStatusSource(std::function<TMemoryStatus()> source);
