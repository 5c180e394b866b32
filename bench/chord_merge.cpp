// Labelling a region mask (Merge) on square masks up to 2048 × 2048 with many
// objects, each round beside a round of a single pass over the same chords
// (IndexChords); that pass at 2048 beside memcpy of the chord bytes (see
// Interleaved.h). Items are chords, so the time per chord shows whether the
// labelling stays linear as the mask grows.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Interleaved.h"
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
    TChordTable pass = RandomMask(int(state.range(0)), 0.45);  // the same chords
    Interleaved(
        state,
        [&] {
            t.Merge();
            benchmark::DoNotOptimize(t.Chords());
        },
        [&] {
            pass.IndexChords(true);
            benchmark::DoNotOptimize(pass.Chords());
        });
    state.SetItemsProcessed(state.iterations() * t.ChordCount());
    state.counters["chords"] = double(t.ChordCount());
    state.counters["objects"] = double(t.ObjectCount());
    t.FreeAndNull();
    pass.FreeAndNull();
}

void BM_IndexChords(benchmark::State& state) {
    TChordTable t = RandomMask(int(state.range(0)), 0.45);
    std::vector<TChord> copy(static_cast<std::size_t>(t.ChordCount()));
    Interleaved(
        state,
        [&] {
            t.IndexChords(true);
            benchmark::DoNotOptimize(t.Chords());
        },
        [&] {
            std::memcpy(copy.data(), t.Chords(), static_cast<std::size_t>(t.DataSize()));
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        });
    state.SetItemsProcessed(state.iterations() * t.ChordCount());
    t.FreeAndNull();
}

}  // namespace

BENCHMARK(BM_Merge)->Arg(512)->Arg(1024)->Arg(2048)->Apply(Repeated);
BENCHMARK(BM_IndexChords)->Arg(2048)->Apply(Repeated);
BENCHMARK_MAIN();
