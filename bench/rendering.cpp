// Rendering a 2048 × 2048 dtUInt16 image to its 8-bit screen bitmap with a
// range other than the full one, a brightness/contrast look-up table and a
// tint palette, beside the reference in the same run: memcpy of the shown
// pixels' samples plus a 16-to-8 lookup (ApplyLut16To8) of them.
//   100 %            2048 × 2048 view  vs reference of 4 M pixels
//   50 %             1024 × 1024 view  vs reference of 1 M pixels
//   200 % smoothed   2048 × 2048 view  vs reference of 4 M pixels
// The blit of a finished 2048 × 2048 bitmap onto a 32-bit image is measured
// apart (Qt converts the palette indices on the way).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/LookUpTables.h"
#include "display/Adjustment.h"
#include "display/Rendering.h"
#include "display/Tints.h"
#include "display/widgets/RenderArray.h"

namespace {

constexpr std::int32_t kSide = 2048;

struct TScene {
    TArray Image, LookUp, Tint;
    TDisplayMode Mode;
    TScene() {
        Image = TArray::Create(dtUInt16, 1, kSide, kSide);
        auto* p = Image.DataAs<std::uint16_t>();
        std::uint32_t seed = 99;
        for (std::int32_t y = 0; y < kSide; ++y)
            for (std::int32_t x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                p[std::int64_t(y) * kSide + x] =
                    std::uint16_t(1800 + 1500 * std::sin(x * 0.004) * std::cos(y * 0.003) + double(seed >> 26));
            }
        LookUp = CreateLookUpTable();
        BuildLookUpTable(LookUp, 15, 30, 1.4f);
        Tint = TintPalette(RGBToColor({255, 128, 0}));
        Mode = TDisplayMode::Create(dmFixed);
        Mode.FMin = SInteger(400);
        Mode.FMax = SInteger(3600);
    }
};

TScene& Scene() {
    static TScene scene;
    return scene;
}

void Render(benchmark::State& state, std::int32_t zoom, bool smooth) {
    TScene& s = Scene();
    const TArray none = TArray::Null();
    std::int64_t pixels = 0;
    for (auto _ : state) {
        TRenderedBitmap b;
        RenderToBitmap(s.Image, s.Tint, TRect{0, 0, kSide, kSide}, zoom, TPoint{}, 0, 0, s.Mode, s.LookUp, none, none,
                       0, 0, smooth, b);
        pixels = std::int64_t(b.Info.biWidth) * -b.Info.biHeight;
        benchmark::DoNotOptimize(b.Buffer.Data());
        b.Free();
    }
    state.counters["view_pixels"] = double(pixels);
    state.SetItemsProcessed(state.iterations() * pixels);
}

// memcpy of the samples, then the lookup into bytes.
void Reference(benchmark::State& state) {
    const std::int64_t pixels = state.range(0);
    const auto* src = Scene().Image.DataAs<std::uint16_t>();
    std::vector<std::uint16_t> copy(static_cast<std::size_t>(pixels));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pixels)), table(Lut16Size);
    FillLinearLut16To8(400, 3600, 0, 255, table.data());
    for (auto _ : state) {
        std::memcpy(copy.data(), src, copy.size() * 2);
        ApplyLut16To8(copy.data(), out.data(), pixels, table.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_Reference(benchmark::State& state) { Reference(state); }
void BM_Render100(benchmark::State& state) { Render(state, 100, false); }
void BM_Render50(benchmark::State& state) { Render(state, 50, false); }
void BM_Render200Smooth(benchmark::State& state) { Render(state, 200, true); }

void BM_Blit(benchmark::State& state) {
    TScene& s = Scene();
    const TArray none = TArray::Null();
    TRenderedBitmap b;
    RenderToBitmap(s.Image, s.Tint, TRect{0, 0, kSide, kSide}, 100, TPoint{}, 0, 0, s.Mode, s.LookUp, none, none, 0, 0,
                   false, b);
    QImage canvas(kSide, kSide, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&canvas);
        BlitRenderedBitmap(&painter, b);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide);
    b.Free();
}

}  // namespace

BENCHMARK(BM_Reference)->Arg(std::int64_t(kSide) * kSide)->Arg(std::int64_t(kSide) * kSide / 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render200Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
