// Shared by the camera benchmarks: the size of one 2048 × 2048 16-bit frame,
// the copy into movie memory, and the simulated driver started as the program
// binds it. The camera keeps running, so their memcpy reference is sampled
// between its frames (TMemcpySampler in Interleaved.h) rather than taken in
// rounds of its own.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "camera/driver/ZorvikLibrary.h"
#include "support/SimDriverLibrary.h"

constexpr std::size_t CameraFrameBytes = std::size_t(2048) * 2048 * 2;

// memcpy of one warm frame into each plane of a 64 MiB movie (at least 4
// planes) whose pages were written before but are no longer cached, as a
// movie's plane is when a frame arrives: the copy a frame into movie memory
// cannot go below, in nanoseconds per frame.
inline double MemcpyIntoPlanesNanoseconds(std::size_t Bytes = CameraFrameBytes) {
    const std::size_t planes = std::max<std::size_t>(4, (std::size_t(64) << 20) / std::max<std::size_t>(Bytes, 1));
    std::vector<std::uint8_t> a(Bytes, 1), movie(Bytes * planes, 0);
    benchmark::DoNotOptimize(movie.data());
    std::memcpy(movie.data(), a.data(), Bytes);  // the source warm
    double total = 0;
    for (int round = 0; round < 2; ++round) {
        // a pass over the whole movie first: the planes leave the caches
        std::memset(movie.data(), round, movie.size());
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < planes; ++i) {
            std::memcpy(movie.data() + i * Bytes, a.data(), Bytes);
            benchmark::DoNotOptimize(movie.data());
            benchmark::ClobberMemory();
        }
        total = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    return total / double(planes);
}

// Binds the program's driver functions to the simulated driver, configures it
// and initialises it; false (the benchmark skipped) when it does not start.
inline bool StartSimulatedDriver(SimDriverLibrary& Sim, const std::string& Config, benchmark::State& State) {
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    char error[256] = {};
    if (!Sim.Loaded() || !Sim.sim_configure(Config.c_str(), error, sizeof error) || !qv_zorvik_init()) {
        State.SkipWithError("the driver library does not start");
        return false;
    }
    return true;
}
