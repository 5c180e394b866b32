// The per-pixel routines on a 2048 × 2048 16-bit image, each round beside a
// round of memcpy of the same bytes (see Interleaved.h):
//   lookup 16 -> 8   vs memcpy of the 8 MB source
//   lookup 16 -> 16  vs memcpy of the 8 MB image
//   byte swap        vs memcpy of the 8 MB image
//   1-bit unpack     vs memcpy of the 4 MB of unpacked bytes

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "MemcpyReference.h"
#include "core/BinaryUtils.h"
#include "core/ByteOrder.h"
#include "core/LookUpTables.h"

namespace {

constexpr std::int64_t kSide = 2048;
constexpr std::int64_t kPixels = kSide * kSide;

std::vector<std::uint16_t> Image() {
    std::vector<std::uint16_t> img(kPixels);
    std::uint32_t seed = 12345;
    for (auto& v : img) {
        seed = seed * 1664525u + 1013904223u;
        v = std::uint16_t(seed >> 16);
    }
    return img;
}

void BM_ApplyLut16To8(benchmark::State& state) {
    auto img = Image();
    std::vector<std::uint8_t> table(Lut16Size), out(kPixels);
    FillLinearLut16To8(1000, 60000, 0, 255, table.data());
    TMemcpyReference memcpy8MB(kPixels * 2);
    Interleaved(
        state,
        [&] {
            ApplyLut16To8(img.data(), out.data(), kPixels, table.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        memcpy8MB);
    state.SetBytesProcessed(state.iterations() * kPixels * 2);
}

void BM_ApplyLut16(benchmark::State& state) {
    auto img = Image();
    std::vector<std::uint16_t> table(Lut16Size);
    FillLinearLut(0, 65535, 65535, 0, table.data(), dtUInt16);
    TMemcpyReference memcpy8MB(kPixels * 2);
    Interleaved(
        state,
        [&] {
            ApplyLut16(img.data(), kPixels, table.data());
            benchmark::DoNotOptimize(img.data());
            benchmark::ClobberMemory();
        },
        memcpy8MB);
    state.SetBytesProcessed(state.iterations() * kPixels * 2);
}

void BM_SwapBytes16(benchmark::State& state) {
    auto img = Image();
    TMemcpyReference memcpy8MB(kPixels * 2);
    Interleaved(
        state,
        [&] {
            SwapBytes16(img.data(), kPixels);
            benchmark::DoNotOptimize(img.data());
            benchmark::ClobberMemory();
        },
        memcpy8MB);
    state.SetBytesProcessed(state.iterations() * kPixels * 2);
}

void BM_UnpackBits1(benchmark::State& state) {
    auto img = Image();  // its first 512 KB serve as packed rows
    std::vector<std::uint8_t> out(kPixels);
    TMemcpyReference memcpy4MB(kPixels);
    Interleaved(
        state,
        [&] {
            UnpackBits(img.data(), out.data(), kSide, 1, kSide, 1);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        memcpy4MB);
    state.SetBytesProcessed(state.iterations() * kPixels);
}

}  // namespace

BENCHMARK(BM_ApplyLut16To8)->Apply(Repeated);
BENCHMARK(BM_ApplyLut16)->Apply(Repeated);
BENCHMARK(BM_SwapBytes16)->Apply(Repeated);
BENCHMARK(BM_UnpackBits1)->Apply(Repeated);
BENCHMARK_MAIN();
