// The per-frame work of the acquisition threads on a 2048 × 2048 16-bit frame,
// one core, each round beside a round of memcpy of the same frame bytes (see
// Interleaved.h): the warm frame's beside the warm copy, the cold frames'
// beside a copy of the next cold frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Interleaved.h"
#include "camera/acquisition/ColorCalibration.h"
#include "camera/acquisition/ColorDecoding.h"
#include "camera/acquisition/FrameOperations.h"
#include "camera/acquisition/Histogram.h"

namespace {

constexpr int Size = 2048;

// A noisy camera frame: offset 500, a smooth light level, shot noise.
const TArray& Frame() {
    static TArray frame = [] {
        TArray a = TArray::Create(dtUInt16, 1, Size, Size);
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(0, 1);
        auto* p = a.DataAs<std::uint16_t>();
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const float level = 500 + 3000.0f * float(x + y) / (2 * Size);
                p[std::int64_t(y) * Size + x] = std::uint16_t(std::clamp(level + noise(rng) * std::sqrt(level), 0.0f, 65535.0f));
            }
        return a;
    }();
    return frame;
}

// memcpy of the frame's bytes, warm: the reference of the work on the warm frame.
TMemcpyReference& Memcpy() {
    static TMemcpyReference reference(Frame().DataSize());
    return reference;
}

// Histogram with percentiles, mean, variance and display bins of the whole frame.
void BM_Histogram(benchmark::State& state) {
    const TArray& f = Frame();
    TMemcpyReference& reference = Memcpy();
    Interleaved(
        state,
        [&] {
            TZorvikMultiChannelHistogram h;
            h.CreateHistogram(f, TRect{}, 16, 8, false);
            benchmark::DoNotOptimize(h.fGlobalMean);
        },
        reference);
    state.SetBytesProcessed(state.iterations() * f.DataSize());
}
BENCHMARK(BM_Histogram)->Apply(Repeated);

// The histogram on frames that arrive from memory rather than from the cache:
// each pass takes the next of twelve frames (96 MB, more than the caches).
std::vector<TArray>& ColdFrames() {
    static std::vector<TArray> frames = [] {
        std::vector<TArray> v;
        for (int i = 0; i < 12; ++i) v.push_back(Frame().DupCopy());
        return v;
    }();
    return frames;
}

// memcpy of the next of the cold frames: the reference of the work on them.
class TColdMemcpy {
public:
    TColdMemcpy() : fTo(std::size_t(Frame().DataSize())) {}
    void operator()() {
        std::memcpy(fTo.data(), ColdFrames()[fNext++ % ColdFrames().size()].Data(), fTo.size());
        benchmark::DoNotOptimize(fTo.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::uint8_t> fTo;
    std::size_t fNext = 0;
};

void BM_HistogramCold(benchmark::State& state) {
    auto& frames = ColdFrames();
    std::size_t i = 0;
    TColdMemcpy reference;
    Interleaved(
        state,
        [&] {
            TZorvikMultiChannelHistogram h;
            h.CreateHistogram(frames[i++ % frames.size()], TRect{}, 16, 8, false);
            benchmark::DoNotOptimize(h.fGlobalMean);
        },
        reference);
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
}
BENCHMARK(BM_HistogramCold)->Apply(Repeated);

// The live-view thread's work on a frame it hands on, on cold frames: the
// frame histogram with each block placed on the 48-bit sensor image while it is
// in the cache; grey frames are widened, colour frames are balanced, demosaiced
// (RGGB), counted and written to the stream image row by row, which the sensor
// image then shows (BM_ColorLiveWorkerCopyCold: the earlier form that also
// wrote every row to a sensor image of its own). All beside memcpy of the next
// cold raw frame. The live view keeps its images from frame to frame: they are
// written once before the timing, so that first touches of new memory are not
// counted.
void BM_MonoLiveWorkerCold(benchmark::State& state) {
    auto& frames = ColdFrames();
    TArray sensor = TArray::Create(dtColor16, 1, Size, Size);
    MonoToRGB48(frames[0], sensor);
    std::size_t i = 0;
    TColdMemcpy reference;
    Interleaved(
        state,
        [&] {
            const TArray& f = frames[i++ % frames.size()];
            TZorvikMultiChannelHistogram h;
            h.CreateHistogram(12, 8, false);
            h.ComputeHistograms(f, [&](std::int64_t first, std::int64_t count) { MonoToRGB48Range(f, sensor, first, count); });
            benchmark::DoNotOptimize(h.fGlobalMean);
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    sensor.FreeData();
}
BENCHMARK(BM_MonoLiveWorkerCold)->Apply(Repeated);

void ColorLiveWorkerCold(benchmark::State& state, bool copy) {
    auto& frames = ColdFrames();
    TArray stream = TArray::Create(dtColor16, 1, Size, Size);
    TArray sensor = TArray::Create(dtColor16, 1, Size, Size);
    std::memset(stream.Data(), 0, std::size_t(stream.DataSize()));
    std::memset(sensor.Data(), 0, std::size_t(sensor.DataSize()));
    const TColorBalance balance = TColorBalance::Create(1500, 1024, 1900, 1024);
    std::size_t i = 0;
    TColdMemcpy reference;
    Interleaved(
        state,
        [&] {
            const TArray& f = frames[i++ % frames.size()];
            TZorvikMultiChannelHistogram h;
            h.CreateHistogram(12, 8, false);
            if (copy) ProcessColorCounted(f, stream, balance, cloRGGB, 500, h, sensor);
            else ProcessColorCounted(f, stream, balance, cloRGGB, 500, h);
            benchmark::DoNotOptimize(h.fGlobalMean);
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    stream.FreeData();
    sensor.FreeData();
}
void BM_ColorLiveWorkerCold(benchmark::State& state) { ColorLiveWorkerCold(state, false); }
void BM_ColorLiveWorkerCopyCold(benchmark::State& state) { ColorLiveWorkerCold(state, true); }
BENCHMARK(BM_ColorLiveWorkerCold)->Apply(Repeated);
BENCHMARK(BM_ColorLiveWorkerCopyCold)->Apply(Repeated);

void BM_SaturationMask(benchmark::State& state) {
    TArray mask = TArray::Null();
    TMemcpyReference& reference = Memcpy();
    Interleaved(
        state,
        [&] {
            CreateSaturationMask(Frame(), 3000, mask);
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    mask.FreeData();
}
BENCHMARK(BM_SaturationMask)->Apply(Repeated);

// What the live-view thread does with every grey frame: the frame histogram,
// the histogram of a region of interest (the middle 1024 × 1024) and the
// saturation mask.
void BM_MonoLiveFrame(benchmark::State& state) {
    TArray mask = TArray::Null();
    TMemcpyReference& reference = Memcpy();
    Interleaved(
        state,
        [&] {
            TZorvikMultiChannelHistogram frame, roi;
            frame.CreateHistogram(Frame(), TRect{}, 16, 8, false);
            roi.CreateHistogram(Frame(), TRect{512, 512, 1536, 1536}, 16, 8, false);
            CreateSaturationMask(Frame(), 3000, mask);
            benchmark::DoNotOptimize(frame.fGlobalMean + roi.fGlobalMean);
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    mask.FreeData();
}
BENCHMARK(BM_MonoLiveFrame)->Apply(Repeated);

// White balance of the raw mosaic in place, then demosaicing to RGB48: the
// colour work of every live-view and movie frame of a colour camera.
void BM_BalanceAndDemosaicRGB48(benchmark::State& state) {
    TArray raw = Frame().DupCopy();
    TArray out = TArray::Create(dtColor16, 1, Size, Size);
    TColorBalance balance;
    balance.fRedScale = 1500;
    balance.fGreenScale = 1024;
    balance.fBlueScale = 1900;
    balance.fDivisor = 1024;
    TMemcpyReference& reference = Memcpy();
    Interleaved(
        state,
        [&] {
            ApplyColorBalanceBayer(raw, balance, balance.fDivisor, 500, cloRGGB);
            DecodeBayerRGB48(raw, out, cloRGGB);
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * raw.DataSize());
    raw.FreeData();
    out.FreeData();
}
BENCHMARK(BM_BalanceAndDemosaicRGB48)->Apply(Repeated);

void BM_DemosaicRGB48(benchmark::State& state) {
    TArray out = TArray::Create(dtColor16, 1, Size, Size);
    TMemcpyReference& reference = Memcpy();
    Interleaved(
        state,
        [&] {
            DecodeBayerRGB48(Frame(), out, cloRGGB);
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    out.FreeData();
}
BENCHMARK(BM_DemosaicRGB48)->Apply(Repeated);

void BM_BalanceBayer(benchmark::State& state) {
    TArray raw = Frame().DupCopy();
    TColorBalance balance;
    balance.fRedScale = 1500;
    balance.fBlueScale = 1900;
    balance.fDivisor = 1024;
    TMemcpyReference& reference = Memcpy();
    Interleaved(
        state,
        [&] {
            ApplyColorBalanceBayer(raw, balance, balance.fDivisor, 500, cloRGGB);
            benchmark::ClobberMemory();
        },
        reference);
    state.SetBytesProcessed(state.iterations() * raw.DataSize());
    raw.FreeData();
}
BENCHMARK(BM_BalanceBayer)->Apply(Repeated);

}  // namespace

BENCHMARK_MAIN();
