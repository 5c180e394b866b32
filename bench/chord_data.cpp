// Pixels under a region mask and block copies, each round beside a round of
// memcpy of the same bytes (see Interleaved.h):
//   gather (new run data each time)  vs AllocBlock + memcpy + FreeBlock
//   put back, clear                  vs memcpy
// over half of a 2048 × 2048 × 8 dtUInt16 stack, runs of 100 to 2000 pixels;
//   CopyArrayBlock of a 2048 × 2048 block (one plane, and a 2000-wide block
//   row by row)                      vs memcpy of its bytes

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "MemcpyReference.h"
#include "core/ChordData.h"
#include "core/MemoryUtils.h"

namespace {

constexpr std::int32_t kSide = 2048, kPlanes = 8;

// A scanned mask of about half of each row: runs and gaps of 100 to 2000 pixels.
TChordTable HalfMask() {
    std::vector<TChord> runs;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return std::int32_t(100 + (seed >> 8) % 1901);
    };
    for (std::int32_t y = 0; y < kSide; ++y)
        for (std::int32_t x = std::int32_t(y % 7) * 50; x < kSide;) {
            const std::int32_t n = next();
            runs.push_back({x, std::min(x + n, kSide) - 1, y, 0, 0, 0, 0});
            x += 2 * n;
        }
    TChordTable t;
    TChord* c = t.AllocChordArray(std::int64_t(runs.size()));
    std::copy(runs.begin(), runs.end(), c);
    t.SetScanned(true);
    t.IndexChords(true);
    return t;
}

struct Fixture {
    TArray image = TArray::Create(dtUInt16, 1, kSide, kSide, kPlanes);
    TChordTable mask = HalfMask();
    Fixture() {
        std::memset(image.Data(), 0x5A, std::size_t(image.DataSize()));
        GetChordData(mask, image);
    }
    ~Fixture() {
        mask.FreeData();
        image.FreeData();
    }
    std::int64_t Bytes() const { return mask.RleDataSize(); }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// A new block for the gathered pixels, filled by memcpy and freed: the
// reference of a gather, which makes new run data each time.
class TNewBlockMemcpy {
public:
    explicit TNewBlockMemcpy(std::int64_t bytes) : fFrom(std::size_t(bytes), 1) {}
    void operator()() {
        void* p = AllocBlock(std::int64_t(fFrom.size()));
        std::memcpy(p, fFrom.data(), fFrom.size());
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        FreeBlock(p);
    }

private:
    std::vector<std::uint8_t> fFrom;
};

void BM_GetChordData(benchmark::State& state) {
    Fixture& f = Shared();
    TNewBlockMemcpy reference(f.Bytes());
    Interleaved(
        state,
        [&] {
            GetChordData(f.mask, f.image);
            benchmark::DoNotOptimize(f.mask.RleData());
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * f.Bytes());
}

void BM_PutChordData(benchmark::State& state) {
    Fixture& f = Shared();
    TMemcpyReference reference(f.Bytes());
    Interleaved(
        state,
        [&] {
            PutChordData(f.mask, f.image);
            benchmark::DoNotOptimize(f.image.Data());
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * f.Bytes());
}

void BM_ClearChordPixels(benchmark::State& state) {
    Fixture& f = Shared();
    TMemcpyReference reference(f.Bytes());
    Interleaved(
        state,
        [&] {
            ClearChordPixels(f.mask, f.image);
            benchmark::DoNotOptimize(f.image.Data());
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * f.Bytes());
}

void BM_CopyArrayBlock(benchmark::State& state) {
    TArray src = TArray::Create(dtUInt16, 1, kSide, kSide), dst = TArray::Create(dtUInt16, 1, kSide, kSide);
    TMemcpyReference reference(src.DataSize());
    Interleaved(
        state,
        [&] {
            CopyArrayBlock(src, {0, 0, kSide, kSide}, dst, {0, 0}, 0, 0);
            benchmark::DoNotOptimize(dst.Data());
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * src.DataSize());
    src.FreeData();
    dst.FreeData();
}

// A block narrower than both arrays goes row by row.
void BM_CopyArrayBlock_Rows(benchmark::State& state) {
    TArray src = TArray::Create(dtUInt16, 1, kSide + 48, kSide), dst = TArray::Create(dtUInt16, 1, kSide + 48, kSide);
    TMemcpyReference reference(std::int64_t(kSide) * kSide * 2);
    Interleaved(
        state,
        [&] {
            CopyArrayBlock(src, {48, 0, kSide + 48, kSide}, dst, {0, 0}, 0, 0);
            benchmark::DoNotOptimize(dst.Data());
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kSide) * kSide * 2);
    src.FreeData();
    dst.FreeData();
}

}  // namespace

BENCHMARK(BM_GetChordData)->Apply(Repeated);
BENCHMARK(BM_PutChordData)->Apply(Repeated);
BENCHMARK(BM_ClearChordPixels)->Apply(Repeated);
BENCHMARK(BM_CopyArrayBlock)->Apply(Repeated);
BENCHMARK(BM_CopyArrayBlock_Rows)->Apply(Repeated);
BENCHMARK_MAIN();
