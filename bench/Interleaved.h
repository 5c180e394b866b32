#pragma once
// Every benchmark measures its work beside a reference in the same run, one
// round of each in turn, so that both see the same machine state (under load,
// a reference taken once before or after the run says little).
//  - Interleaved(): a round of the work and a round of the reference per
//    iteration. The iteration time is the work's; the counters give the
//    reference's time per round ("ref_ms") and the ratio of the two over the
//    repetition ("x_ref", work over reference).
//  - Repeated: three repetitions, each reported with its ratio, and their
//    median.
//  - TMemcpySampler: where the work cannot be cut into rounds (a camera that
//    keeps running), the reference is sampled between its events instead.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <time.h>

// Times Work() and Reference() alternately (the one run first changes each
// round); Setup(), when given, runs untimed before every round of the work.
// Reports ref_ms and x_ref.
template <typename Work, typename Reference, typename Setup>
void Interleaved(benchmark::State& state, Work&& work, Reference&& reference, Setup&& setup) {
    using Clock = std::chrono::steady_clock;
    double workSeconds = 0, referenceSeconds = 0;
    bool workFirst = true;
    for (auto _ : state) {
        double w = 0, r = 0;
        for (int half = 0; half < 2; ++half) {
            const bool doWork = (half == 0) == workFirst;
            if (doWork) setup();
            const auto start = Clock::now();
            if (doWork)
                work();
            else
                reference();
            (doWork ? w : r) = std::chrono::duration<double>(Clock::now() - start).count();
        }
        workFirst = !workFirst;
        workSeconds += w;
        referenceSeconds += r;
        state.SetIterationTime(w);
    }
    const double rounds = double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["ref_ms"] = referenceSeconds / rounds * 1e3;
    state.counters["x_ref"] = referenceSeconds > 0 ? workSeconds / referenceSeconds : 0;
}

template <typename Work, typename Reference>
void Interleaved(benchmark::State& state, Work&& work, Reference&& reference) {
    Interleaved(state, work, reference, [] {});
}

// Three repetitions, each reported with its ratio, and their median:
// KELVRA_BENCH_ONCE set (the test command runs every benchmark as a test,
// bench/CMakeLists.txt): each case runs one repetition of the fewest rounds
// it allows, to show that it ends without a fault, not to measure.
inline bool RunOnce() {
    static const bool once = std::getenv("KELVRA_BENCH_ONCE") != nullptr;
    return once;
}
// N repetitions, one under KELVRA_BENCH_ONCE: ->Repetitions(RepetitionsOf(3)).
inline int RepetitionsOf(int N) { return RunOnce() ? 1 : N; }
// N rounds of a case that fixes its rounds, Least (1 by default) under
// KELVRA_BENCH_ONCE: ->Iterations(RoundsOf(180)).
inline benchmark::IterationCount RoundsOf(benchmark::IterationCount N, benchmark::IterationCount Least = 1) {
    return RunOnce() ? Least : N;
}

// BENCHMARK(...)->Apply(Repeated).
inline void Repeated(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(RepetitionsOf(3))->ReportAggregatesOnly(false);
}

// memcpy of `bytes` bytes from one buffer to another, both warm: the reference
// of the pixel routines. Pass it as Interleaved's reference.
class TMemcpyReference {
public:
    explicit TMemcpyReference(std::int64_t bytes)
        : fFrom(static_cast<std::size_t>(bytes), 1), fTo(static_cast<std::size_t>(bytes), 0) {}
    void operator()() {
        std::memcpy(fTo.data(), fFrom.data(), fFrom.size());
        benchmark::DoNotOptimize(fTo.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::uint8_t> fFrom, fTo;
};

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
