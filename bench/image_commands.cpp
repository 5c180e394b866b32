// The array routines of the image commands on 2048 × 2048 images, each round
// beside a round of memcpy (see Interleaved.h):
//   type conversions                 vs memcpy of the source bytes
//   flips of a 16-frame dtUInt16 stack in place, rotation of the stack
//                                    vs memcpy of the stack (128 MiB)
//   merging three dtUInt8 layers into dtColor8, plain and equalised
//                                    vs memcpy of the output (12 MiB)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "MemcpyReference.h"
#include "core/ArrayGeometry.h"
#include "core/TypeConversion.h"
#include "display/ColorChannels.h"
#include "display/ColorSettings.h"

namespace {

constexpr std::int32_t kSide = 2048;
constexpr std::int32_t kFrames = 16;

// An array freed at the end of the benchmark.
struct TBenchArray {
    TArray a;
    TBenchArray(TDataType type, std::int32_t zs = 1) : a(TArray::Create(type, 1, kSide, kSide, zs)) {}
    ~TBenchArray() { a.FreeData(); }
};

// Random bytes; real types get values spread over and beyond the 16-bit range
// instead, with a NaN now and then.
void Fill(const TArray& a) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    if (a.DataType() == dtReal32) {
        auto* p = a.DataAs<float>();
        for (std::int64_t i = 0; i < a.PixelCount(); ++i) p[i] = (i % 997 == 0) ? NAN : float(next() >> 14) - 4096.0f;
    } else if (a.DataType() == dtReal64) {
        auto* p = a.DataAs<double>();
        for (std::int64_t i = 0; i < a.PixelCount(); ++i) p[i] = (i % 997 == 0) ? 1e300 : double(next()) * 1e-3;
    } else {
        auto* p = a.DataAs<std::uint8_t>();
        for (std::int64_t i = 0; i < a.DataSize(); ++i) p[i] = std::uint8_t(next() >> 24);
    }
}

void Convert(benchmark::State& state, TDataType from, TDataType to) {
    TBenchArray src(from), dst(to);
    Fill(src.a);
    ConvertArrayType(src.a, dst.a);
    TMemcpyReference reference(src.a.DataSize());
    Interleaved(
        state,
        [&] {
            ConvertArrayType(src.a, dst.a);
            benchmark::DoNotOptimize(dst.a.Data());
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * src.a.DataSize());
}

void BM_Convert_UInt16_to_UInt8(benchmark::State& state) { Convert(state, dtUInt16, dtUInt8); }
void BM_Convert_Int16_to_UInt16(benchmark::State& state) { Convert(state, dtInt16, dtUInt16); }
void BM_Convert_Real32_to_UInt16(benchmark::State& state) { Convert(state, dtReal32, dtUInt16); }
void BM_Convert_Real64_to_Real32(benchmark::State& state) { Convert(state, dtReal64, dtReal32); }
void BM_Convert_Color8_to_UInt8(benchmark::State& state) { Convert(state, dtColor8, dtUInt8); }

BENCHMARK(BM_Convert_UInt16_to_UInt8)->Apply(Repeated);
BENCHMARK(BM_Convert_Int16_to_UInt16)->Apply(Repeated);
BENCHMARK(BM_Convert_Real32_to_UInt16)->Apply(Repeated);
BENCHMARK(BM_Convert_Real64_to_Real32)->Apply(Repeated);
BENCHMARK(BM_Convert_Color8_to_UInt8)->Apply(Repeated);

// ---- geometry of a 16-frame stack ----------------------------------------------

template <void (*Flip)(const TArray&, const TArray&)>
void FlipInPlace(benchmark::State& state) {
    TBenchArray stack(dtUInt16, kFrames);
    Fill(stack.a);
    TMemcpyReference reference(stack.a.DataSize());
    Interleaved(
        state,
        [&] {
            Flip(stack.a, stack.a);
            benchmark::DoNotOptimize(stack.a.Data());
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * stack.a.DataSize());
}
void BM_FlipColumns_Stack(benchmark::State& state) { FlipInPlace<FlipColumns>(state); }
void BM_FlipRows_Stack(benchmark::State& state) { FlipInPlace<FlipRows>(state); }

template <void (*Rotate)(const TArray&, const TArray&)>
void RotateStack(benchmark::State& state) {
    TBenchArray stack(dtUInt16, kFrames), rotated(dtUInt16, kFrames);  // square: the same sizes
    Fill(stack.a);
    Rotate(stack.a, rotated.a);  // the target's pages exist before the clock runs, as memcpy's do
    TMemcpyReference reference(stack.a.DataSize());
    Interleaved(
        state,
        [&] {
            Rotate(stack.a, rotated.a);
            benchmark::DoNotOptimize(rotated.a.Data());
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * stack.a.DataSize());
}
void BM_RotateLeft_Stack(benchmark::State& state) { RotateStack<RotateArrayLeft>(state); }
void BM_RotateRight_Stack(benchmark::State& state) { RotateStack<RotateArrayRight>(state); }

BENCHMARK(BM_FlipColumns_Stack)->Apply(Repeated);
BENCHMARK(BM_FlipRows_Stack)->Apply(Repeated);
BENCHMARK(BM_RotateLeft_Stack)->Apply(Repeated);
BENCHMARK(BM_RotateRight_Stack)->Apply(Repeated);

// ---- merging ------------------------------------------------------------------

void Merge(benchmark::State& state, bool equalize) {
    TBenchArray r(dtUInt8), g(dtUInt8), b(dtUInt8), dst(dtColor8);
    Fill(r.a);
    Fill(g.a);
    Fill(b.a);
    SetMergeEqualize(equalize);
    TMemcpyReference reference(dst.a.DataSize());
    Interleaved(
        state,
        [&] {
            MergeColorChannels(r.a, g.a, b.a, TArray::Null(), dst.a, 100);
            benchmark::DoNotOptimize(dst.a.Data());
            benchmark::ClobberMemory();
        },
        reference);
    SetMergeEqualize(false);
    state.SetBytesProcessed(state.iterations() * dst.a.DataSize());
}
void BM_Merge_ThreeUInt8(benchmark::State& state) { Merge(state, false); }
void BM_Merge_ThreeUInt8_Equalized(benchmark::State& state) { Merge(state, true); }

BENCHMARK(BM_Merge_ThreeUInt8)->Apply(Repeated);
BENCHMARK(BM_Merge_ThreeUInt8_Equalized)->Apply(Repeated);

}  // namespace

BENCHMARK_MAIN();
