#pragma once
// The references of the pixel benchmarks: memcpy of the same bytes, warm
// (TMemcpyReference in Interleaved.h) or from frames that rotate through more
// memory than the caches hold, in rounds beside the work's.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Interleaved.h"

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

// memcpy of each rotating frame into one destination: the reference of work
// on rotating frames. Pass it as Interleaved's reference.
class TRotatingMemcpy {
public:
    explicit TRotatingMemcpy(TRotatingFrames& frames)
        : fFrames(frames), fTo(static_cast<std::size_t>(frames.Bytes())) {}
    void operator()() {
        std::memcpy(fTo.data(), fFrames.Next(), fTo.size());
        benchmark::DoNotOptimize(fTo.data());
        benchmark::ClobberMemory();
    }

private:
    TRotatingFrames& fFrames;
    std::vector<std::uint8_t> fTo;
};
