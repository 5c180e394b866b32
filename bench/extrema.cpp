// Exact extrema of a 2048 × 2048 frame, each round beside a round of memcpy of
// the same bytes (see Interleaved.h):
//   GetArrayExtrema dtUInt16  vs memcpy of 8 MB
//   GetArrayExtrema dtReal32  vs memcpy of 16 MB

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "MemcpyReference.h"
#include "display/Extrema.h"

namespace {

constexpr std::int32_t kSide = 2048;
constexpr std::int64_t kPixels = std::int64_t(kSide) * kSide;

TArray Frame(TDataType type) {
    TArray a = TArray::Create(type, 1, kSide, kSide);
    std::uint32_t seed = 12345;
    for (std::int64_t i = 0; i < kPixels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (type == dtUInt16) a.DataAs<std::uint16_t>()[i] = std::uint16_t(seed >> 16);
        else a.DataAs<float>()[i] = float(seed >> 8) / 1000.0f;
    }
    return a;
}

void Extrema(benchmark::State& state, TDataType type) {
    TArray a = Frame(type);
    TScalar mn, mx;
    TMemcpyReference reference(a.DataSize());
    Interleaved(
        state,
        [&] {
            GetArrayExtrema(a, mn, mx);
            benchmark::DoNotOptimize(mn);
            benchmark::DoNotOptimize(mx);
        },
        reference);
    state.SetBytesProcessed(state.iterations() * a.DataSize());
    a.FreeData();
}

void BM_Extrema_UInt16(benchmark::State& state) { Extrema(state, dtUInt16); }
void BM_Extrema_Real32(benchmark::State& state) { Extrema(state, dtReal32); }

}  // namespace

BENCHMARK(BM_Extrema_UInt16)->Apply(Repeated);
BENCHMARK(BM_Extrema_Real32)->Apply(Repeated);
BENCHMARK_MAIN();
