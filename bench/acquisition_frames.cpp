// The per-frame work of the acquisition threads on a 2048 × 2048 16-bit frame,
// one core, beside memcpy of the same frame bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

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

void BM_Memcpy(benchmark::State& state) {
    const TArray& f = Frame();
    std::vector<std::uint8_t> dest(std::size_t(f.DataSize()));
    for (auto _ : state) {
        std::memcpy(dest.data(), f.Data(), dest.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * f.DataSize());
}
BENCHMARK(BM_Memcpy);

// Histogram with percentiles, mean, variance and display bins of the whole frame.
void BM_Histogram(benchmark::State& state) {
    const TArray& f = Frame();
    for (auto _ : state) {
        TZorvikMultiChannelHistogram h;
        h.CreateHistogram(f, TRect{}, 16, 8, false);
        benchmark::DoNotOptimize(h.fGlobalMean);
    }
    state.SetBytesProcessed(state.iterations() * f.DataSize());
}
BENCHMARK(BM_Histogram);

// The same two on frames that arrive from memory rather than from the cache:
// each pass takes the next of twelve frames (96 MB, more than the caches).
std::vector<TArray>& ColdFrames() {
    static std::vector<TArray> frames = [] {
        std::vector<TArray> v;
        for (int i = 0; i < 12; ++i) v.push_back(Frame().DupCopy());
        return v;
    }();
    return frames;
}

void BM_MemcpyCold(benchmark::State& state) {
    auto& frames = ColdFrames();
    std::vector<std::uint8_t> dest(std::size_t(Frame().DataSize()));
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(dest.data(), frames[i++ % frames.size()].Data(), dest.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
}
BENCHMARK(BM_MemcpyCold)->Unit(benchmark::kMillisecond);

void BM_HistogramCold(benchmark::State& state) {
    auto& frames = ColdFrames();
    std::size_t i = 0;
    for (auto _ : state) {
        TZorvikMultiChannelHistogram h;
        h.CreateHistogram(frames[i++ % frames.size()], TRect{}, 16, 8, false);
        benchmark::DoNotOptimize(h.fGlobalMean);
    }
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
}
BENCHMARK(BM_HistogramCold);

// The live-view thread's work on a frame it hands on, on cold frames: the
// frame histogram with each block placed on the 48-bit sensor image while it is
// in the cache; grey frames are widened, colour frames are balanced, demosaiced
// (RGGB), counted and written to the stream image row by row, which the sensor
// image then shows (BM_ColorLiveWorkerCopyCold: the earlier form that also
// wrote every row to a sensor image of its own). All beside BM_MemcpyCold of
// the raw frame. The live view keeps its images from frame to frame: they are
// written once before the timing, so that first touches of new memory are not
// counted.
void BM_MonoLiveWorkerCold(benchmark::State& state) {
    auto& frames = ColdFrames();
    TArray sensor = TArray::Create(dtColor16, 1, Size, Size);
    MonoToRGB48(frames[0], sensor);
    std::size_t i = 0;
    for (auto _ : state) {
        const TArray& f = frames[i++ % frames.size()];
        TZorvikMultiChannelHistogram h;
        h.CreateHistogram(12, 8, false);
        h.ComputeHistograms(f, [&](std::int64_t first, std::int64_t count) { MonoToRGB48Range(f, sensor, first, count); });
        benchmark::DoNotOptimize(h.fGlobalMean);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    sensor.FreeData();
}
BENCHMARK(BM_MonoLiveWorkerCold)->Unit(benchmark::kMillisecond);

void ColorLiveWorkerCold(benchmark::State& state, bool copy) {
    auto& frames = ColdFrames();
    TArray stream = TArray::Create(dtColor16, 1, Size, Size);
    TArray sensor = TArray::Create(dtColor16, 1, Size, Size);
    std::memset(stream.Data(), 0, std::size_t(stream.DataSize()));
    std::memset(sensor.Data(), 0, std::size_t(sensor.DataSize()));
    const TColorBalance balance = TColorBalance::Create(1500, 1024, 1900, 1024);
    std::size_t i = 0;
    for (auto _ : state) {
        const TArray& f = frames[i++ % frames.size()];
        TZorvikMultiChannelHistogram h;
        h.CreateHistogram(12, 8, false);
        if (copy) ProcessColorCounted(f, stream, balance, cloRGGB, 500, h, sensor);
        else ProcessColorCounted(f, stream, balance, cloRGGB, 500, h);
        benchmark::DoNotOptimize(h.fGlobalMean);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    stream.FreeData();
    sensor.FreeData();
}
void BM_ColorLiveWorkerCold(benchmark::State& state) { ColorLiveWorkerCold(state, false); }
void BM_ColorLiveWorkerCopyCold(benchmark::State& state) { ColorLiveWorkerCold(state, true); }
BENCHMARK(BM_ColorLiveWorkerCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorLiveWorkerCopyCold)->Unit(benchmark::kMillisecond);

void BM_SaturationMask(benchmark::State& state) {
    TArray mask = TArray::Null();
    for (auto _ : state) {
        CreateSaturationMask(Frame(), 3000, mask);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    mask.FreeData();
}
BENCHMARK(BM_SaturationMask);

// What the live-view thread does with every grey frame: the frame histogram,
// the histogram of a region of interest (the middle 1024 × 1024) and the
// saturation mask.
void BM_MonoLiveFrame(benchmark::State& state) {
    TArray mask = TArray::Null();
    for (auto _ : state) {
        TZorvikMultiChannelHistogram frame, roi;
        frame.CreateHistogram(Frame(), TRect{}, 16, 8, false);
        roi.CreateHistogram(Frame(), TRect{512, 512, 1536, 1536}, 16, 8, false);
        CreateSaturationMask(Frame(), 3000, mask);
        benchmark::DoNotOptimize(frame.fGlobalMean + roi.fGlobalMean);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    mask.FreeData();
}
BENCHMARK(BM_MonoLiveFrame);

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
    for (auto _ : state) {
        ApplyColorBalanceBayer(raw, balance, balance.fDivisor, 500, cloRGGB);
        DecodeBayerRGB48(raw, out, cloRGGB);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * raw.DataSize());
    raw.FreeData();
    out.FreeData();
}
BENCHMARK(BM_BalanceAndDemosaicRGB48);

void BM_DemosaicRGB48(benchmark::State& state) {
    TArray out = TArray::Create(dtColor16, 1, Size, Size);
    for (auto _ : state) {
        DecodeBayerRGB48(Frame(), out, cloRGGB);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Frame().DataSize());
    out.FreeData();
}
BENCHMARK(BM_DemosaicRGB48);

void BM_BalanceBayer(benchmark::State& state) {
    TArray raw = Frame().DupCopy();
    TColorBalance balance;
    balance.fRedScale = 1500;
    balance.fBlueScale = 1900;
    balance.fDivisor = 1024;
    for (auto _ : state) {
        ApplyColorBalanceBayer(raw, balance, balance.fDivisor, 500, cloRGGB);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * raw.DataSize());
    raw.FreeData();
}
BENCHMARK(BM_BalanceBayer);

}  // namespace

BENCHMARK_MAIN();
