// Labelling a region mask (Merge) on square masks up to 2048 × 2048 with many
// objects, beside a single pass over the same chords (IndexChords) and memcpy
// of the chord bytes in the same run. Items are chords, so the time per chord
// shows whether the labelling stays linear as the mask grows.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/ChordDefs.h"

namespace {

// Random mask of the given density, as chords row by row: many objects of all
// sizes that join and split from row to row.
TChordTable RandomMask(int side, double density) {
    std::mt19937 rng(2024);
    std::bernoulli_distribution on(density);
    std::vector<TChord> chords;
    for (int y = 0; y < side; ++y) {
        int x = 0;
        while (x < side) {
            if (!on(rng)) {
                ++x;
                continue;
            }
            const int x1 = x;
            while (x < side && on(rng)) ++x;
            chords.push_back(TChord{x1, x - 1 < x1 ? x1 : x - 1, y, 0, 0, 0, 0});
            ++x;
        }
    }
    TChordTable t;
    std::memcpy(t.AllocChordArray(std::int64_t(chords.size())), chords.data(), chords.size() * sizeof(TChord));
    return t;
}

void BM_Merge(benchmark::State& state) {
    TChordTable t = RandomMask(int(state.range(0)), 0.45);
    for (auto _ : state) {
        t.Merge();
        benchmark::DoNotOptimize(t.Chords());
    }
    state.SetItemsProcessed(state.iterations() * t.ChordCount());
    state.counters["chords"] = double(t.ChordCount());
    state.counters["objects"] = double(t.ObjectCount());
    t.FreeAndNull();
}

void BM_IndexChords(benchmark::State& state) {
    TChordTable t = RandomMask(int(state.range(0)), 0.45);
    for (auto _ : state) {
        t.IndexChords(true);
        benchmark::DoNotOptimize(t.Chords());
    }
    state.SetItemsProcessed(state.iterations() * t.ChordCount());
    t.FreeAndNull();
}

void BM_MemcpyChords(benchmark::State& state) {
    TChordTable t = RandomMask(int(state.range(0)), 0.45);
    std::vector<TChord> copy(static_cast<std::size_t>(t.ChordCount()));
    for (auto _ : state) {
        std::memcpy(copy.data(), t.Chords(), static_cast<std::size_t>(t.DataSize()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * t.ChordCount());
    t.FreeAndNull();
}

}  // namespace

BENCHMARK(BM_Merge)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexChords)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyChords)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
