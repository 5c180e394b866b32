// Shared by the camera benchmarks: the memcpy reference of one 2048 × 2048
// 16-bit frame, taken again and again during each run (the camera keeps
// running, so the reference is sampled between its frames rather than in
// rounds of its own), and the simulated driver started as the program binds it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>

#include "camera/driver/ZorvikLibrary.h"
#include "support/SimDriverLibrary.h"

constexpr std::size_t CameraFrameBytes = std::size_t(2048) * 2048 * 2;

// memcpy of one frame (by default a 2048 × 2048 16-bit one), in nanoseconds,
// measured now (warm buffers).
inline double MemcpyFrameNanoseconds(std::size_t Bytes = CameraFrameBytes) {
    std::vector<std::uint8_t> a(Bytes, 1), b(Bytes, 0);
    // the destination escapes: else the copies into a buffer read by no one
    // may be left out altogether
    benchmark::DoNotOptimize(b.data());
    std::memcpy(b.data(), a.data(), Bytes);
    const auto start = std::chrono::steady_clock::now();
    constexpr int rounds = 50;
    for (int i = 0; i < rounds; ++i) {
        std::memcpy(b.data(), a.data(), Bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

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

// Samples of the memcpy of one warm frame taken during a run on the thread
// that waits for it, at most one per interval: the reference in the same
// conditions as the work (a sample costs about one frame's copy, a small share
// of the interval). Wall and processor time, means over the samples.
class TMemcpySampler {
public:
    explicit TMemcpySampler(std::size_t Bytes, double IntervalSeconds = 0.05)
        : fFrom(Bytes, 1), fTo(Bytes, 0), fInterval(IntervalSeconds) {}
    // A sample now.
    void Sample() {
        benchmark::DoNotOptimize(fTo.data());
        std::memcpy(fTo.data(), fFrom.data(), fFrom.size());  // both warm
        benchmark::ClobberMemory();
        const double cpu0 = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(fTo.data(), fFrom.data(), fFrom.size());
        benchmark::DoNotOptimize(fTo.data());
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        fCpu += CpuSeconds() - cpu0;
        fWall += std::chrono::duration<double>(end - start).count();
        fLast = end;
        ++fSamples;
    }
    // A sample when the last one is an interval old.
    void Tick() {
        if (fSamples == 0 || std::chrono::duration<double>(std::chrono::steady_clock::now() - fLast).count() >= fInterval)
            Sample();
    }
    // Means in nanoseconds (a sample is taken first when there is none).
    double WallNanoseconds() {
        if (fSamples == 0) Sample();
        return fWall / fSamples * 1e9;
    }
    double CpuNanoseconds() {
        if (fSamples == 0) Sample();
        return fCpu / fSamples * 1e9;
    }
    int Samples() const { return fSamples; }

private:
    static double CpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    std::vector<std::uint8_t> fFrom, fTo;
    double fInterval;
    double fWall = 0, fCpu = 0;
    int fSamples = 0;
    std::chrono::steady_clock::time_point fLast{};
};

inline void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<std::uint8_t> a(CameraFrameBytes, 1), b(CameraFrameBytes, 0);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), CameraFrameBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(CameraFrameBytes));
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
