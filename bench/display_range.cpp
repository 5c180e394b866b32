// The display range of live 2048 × 2048 dtUInt16 frames, which rotate through
// more memory than the caches hold, each round beside a round of memcpy of the
// next frame (see Interleaved.h):
//   dmHistogram range  vs memcpy of each 8 MB frame (goal: within 3×)
//   dmAbsolute range   vs memcpy of each 8 MB frame (goal: within 1.5×)
// Two kinds of frames: camera frames (a smooth scene with noise in 12 bits),
// and the worst case for counting, independent random 16-bit values.

#include <benchmark/benchmark.h>

#include <cmath>

#include "MemcpyReference.h"
#include "display/DisplayRange.h"

namespace {

constexpr std::int32_t kSide = 2048;
constexpr std::int64_t kBytes = std::int64_t(kSide) * kSide * 2;
constexpr int kFrames = 24;  // 192 MB

TRotatingFrames& CameraFrames() {
    static TRotatingFrames frames(kBytes, kFrames, [](std::uint8_t* frame, std::int64_t, int k) {
        auto* p = reinterpret_cast<std::uint16_t*>(frame);
        std::uint32_t seed = 777u + std::uint32_t(k);
        for (std::int32_t y = 0; y < kSide; ++y)
            for (std::int32_t x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const double scene = 1800 + 1500 * std::sin(x * 0.004 + k) * std::cos(y * 0.003);
                p[std::int64_t(y) * kSide + x] = std::uint16_t(scene + double(seed >> 26) - 32);
            }
    });
    return frames;
}

TRotatingFrames& RandomFrames() {
    static TRotatingFrames frames(kBytes, kFrames);
    return frames;
}

void Range(benchmark::State& state, TRotatingFrames& frames, TScanMode scan) {
    TRotatingMemcpy reference(frames);
    Interleaved(
        state,
        [&] {
            const TArray frame = TArray::CreatePseudo(dtUInt16, 1, kSide, kSide, 1, 1, frames.Next());
            TDisplayMode mode = TDisplayMode::Create(scan);
            CalculateDisplayRange(frame, mode);
            benchmark::DoNotOptimize(mode);
        },
        reference);
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_HistogramRange_Camera(benchmark::State& state) { Range(state, CameraFrames(), dmHistogram); }
void BM_AbsoluteRange_Camera(benchmark::State& state) { Range(state, CameraFrames(), dmAbsolute); }
void BM_HistogramRange_Random16(benchmark::State& state) { Range(state, RandomFrames(), dmHistogram); }
void BM_AbsoluteRange_Random16(benchmark::State& state) { Range(state, RandomFrames(), dmAbsolute); }

}  // namespace

BENCHMARK(BM_HistogramRange_Camera)->Apply(Repeated);
BENCHMARK(BM_AbsoluteRange_Camera)->Apply(Repeated);
BENCHMARK(BM_HistogramRange_Random16)->Apply(Repeated);
BENCHMARK(BM_AbsoluteRange_Random16)->Apply(Repeated);
BENCHMARK_MAIN();
