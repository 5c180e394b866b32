#pragma once
// A benchmark and its reference measured in turn, one round of each per
// iteration, so that both see the same machine state (under load, a reference
// taken once before or after the run says little). The iteration time is the
// work's; the counters give the reference's time per round and the ratio of
// the two over the repetition, which Repeated() reports for every repetition
// beside their median.

#include <benchmark/benchmark.h>

#include <chrono>

// Times Work() and Reference() alternately (the one run first changes each
// round); reports ref_ms and x_ref (work over reference).
template <typename Work, typename Reference>
void Interleaved(benchmark::State& state, Work&& work, Reference&& reference) {
    using Clock = std::chrono::steady_clock;
    double workSeconds = 0, referenceSeconds = 0;
    bool workFirst = true;
    for (auto _ : state) {
        double w = 0, r = 0;
        for (int half = 0; half < 2; ++half) {
            const bool doWork = (half == 0) == workFirst;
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

// Three repetitions, each reported with its ratio, and their median:
// BENCHMARK(...)->Apply(Repeated).
inline void Repeated(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
}
