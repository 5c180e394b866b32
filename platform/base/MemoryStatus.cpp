/*
 * Answers memory queries from an installed source or from a reading of the system kept for 5 ms;
 * one mutex guards source and cache together.
 */
#include "platform/base/MemoryStatus.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

struct State {
    std::mutex Lock;
    std::function<TMemoryStatus()> Source;
    TMemoryStatus Cached;
    std::chrono::steady_clock::time_point CachedAt{};
    bool HasCache = false;
};

State& TheState() {
    static State state;
    return state;
}

// Both figures start at 0, so a missing file or line leaves a value that the sysconf fallbacks
// below replace.
TMemoryStatus ReadProcMeminfo() {
    TMemoryStatus st;
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long long kb = 0;
            // The file counts in units of 1024 bytes: 16000 kB becomes 16384000 bytes.
            if (std::sscanf(line, "MemTotal: %lld kB", &kb) == 1) st.TotalPhysical = kb * 1024;
            else if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) st.AvailablePhysical = kb * 1024;
        }
        std::fclose(f);
    }
    if (st.TotalPhysical <= 0) {
        long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
        st.TotalPhysical = static_cast<std::int64_t>(pages) * size;
    }
    if (st.AvailablePhysical <= 0) {
        long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
        st.AvailablePhysical = static_cast<std::int64_t>(pages) * size;
    }
    return st;
}

}  // namespace

TMemoryStatus GetMemoryStatus() {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.Lock);
    // An installed source is asked on each call, past the cache, and under the lock, so it must
    // not call back in here.
    if (s.Source) return s.Source();
    auto now = std::chrono::steady_clock::now();
    if (!s.HasCache || now - s.CachedAt > std::chrono::milliseconds(5)) {
        s.Cached = ReadProcMeminfo();
        s.CachedAt = now;
        s.HasCache = true;
    }
    return s.Cached;
}

void SetMemoryStatusSource(std::function<TMemoryStatus()> source) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Source = std::move(source);
    // Drops the old reading, so the first query after a source is removed reads the system afresh.
    s.HasCache = false;
}
