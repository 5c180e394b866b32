#pragma once
// The reference of the pixel benchmarks: memcpy of the same bytes in the same
// run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

// memcpy of `bytes` bytes from one buffer to another, again and again.
inline void MemcpyReference(benchmark::State& state, std::int64_t bytes) {
    std::vector<std::uint8_t> src(static_cast<std::size_t>(bytes), 1), dst(static_cast<std::size_t>(bytes));
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), std::size_t(bytes));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The frames of a live stream: `count` frames of `bytes` each, more memory than
// the caches hold, used in turn.
class TRotatingFrames {
public:
    // Frames of random bytes.
    TRotatingFrames(std::int64_t bytes, int count)
        : TRotatingFrames(bytes, count, [](std::uint8_t* frame, std::int64_t n, int) {
              std::uint32_t seed = 12345;
              for (std::int64_t i = 0; i < n; ++i) {
                  seed = seed * 1664525u + 1013904223u;
                  frame[i] = std::uint8_t(seed >> 24);
              }
          }) {}
    // Frames filled by fill(frame, bytes, index).
    template <typename Fill>
    TRotatingFrames(std::int64_t bytes, int count, Fill fill) : FBytes(bytes), FFrames(static_cast<std::size_t>(count)) {
        for (std::size_t k = 0; k < FFrames.size(); ++k) {
            FFrames[k].resize(static_cast<std::size_t>(bytes));
            fill(FFrames[k].data(), bytes, int(k));
        }
    }
    std::uint8_t* Next() {
        FNext = (FNext + 1) % FFrames.size();
        return FFrames[FNext].data();
    }
    std::int64_t Bytes() const { return FBytes; }

private:
    std::int64_t FBytes;
    std::vector<std::vector<std::uint8_t>> FFrames;
    std::size_t FNext = 0;
};

// memcpy of each rotating frame into one destination.
inline void MemcpyRotatingReference(benchmark::State& state, TRotatingFrames& frames) {
    std::vector<std::uint8_t> dst(static_cast<std::size_t>(frames.Bytes()));
    for (auto _ : state) {
        std::memcpy(dst.data(), frames.Next(), dst.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * frames.Bytes());
}
