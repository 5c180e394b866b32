// Rendering a 2048 × 2048 dtUInt16 image to its 8-bit screen bitmap with a
// range other than the full one, a brightness/contrast look-up table and a
// tint palette, each round beside a round of the reference (see
// Interleaved.h): memcpy of the shown pixels' samples plus a 16-to-8 lookup
// (ApplyLut16To8) of them.
//   100 %            2048 × 2048 view  vs reference of 4 M pixels
//   50 %             1024 × 1024 view  vs reference of 1 M pixels
//   200 % smoothed   2048 × 2048 view  vs reference of 4 M pixels
// The blit of a finished 2048 × 2048 bitmap onto a 32-bit image (Qt converts
// the palette indices on the way) is measured beside memcpy of the image's
// 16 MiB.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Interleaved.h"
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

// memcpy of the samples, then the lookup into bytes.
class TRenderReference {
public:
    explicit TRenderReference(std::int64_t pixels)
        : fCopy(static_cast<std::size_t>(pixels)), fOut(static_cast<std::size_t>(pixels)), fTable(Lut16Size) {
        FillLinearLut16To8(400, 3600, 0, 255, fTable.data());
    }
    void operator()() {
        std::memcpy(fCopy.data(), Scene().Image.DataAs<std::uint16_t>(), fCopy.size() * 2);
        ApplyLut16To8(fCopy.data(), fOut.data(), std::int64_t(fCopy.size()), fTable.data());
        benchmark::DoNotOptimize(fOut.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::uint16_t> fCopy;
    std::vector<std::uint8_t> fOut, fTable;
};

void Render(benchmark::State& state, std::int32_t zoom, bool smooth, std::int64_t referencePixels) {
    TScene& s = Scene();
    const TArray none = TArray::Null();
    std::int64_t pixels = 0;
    TRenderReference reference(referencePixels);
    Interleaved(
        state,
        [&] {
            TRenderedBitmap b;
            RenderToBitmap(s.Image, s.Tint, TRect{0, 0, kSide, kSide}, zoom, TPoint{}, 0, 0, s.Mode, s.LookUp, none,
                           none, 0, 0, smooth, b);
            pixels = std::int64_t(b.Info.biWidth) * -b.Info.biHeight;
            benchmark::DoNotOptimize(b.Buffer.Data());
            b.Free();
        },
        reference);
    state.counters["view_pixels"] = double(pixels);
    state.SetItemsProcessed(state.iterations() * pixels);
}

constexpr std::int64_t kPixels = std::int64_t(kSide) * kSide;
void BM_Render100(benchmark::State& state) { Render(state, 100, false, kPixels); }
void BM_Render50(benchmark::State& state) { Render(state, 50, false, kPixels / 4); }
void BM_Render200Smooth(benchmark::State& state) { Render(state, 200, true, kPixels); }

// The blit beside memcpy of the 32-bit image's bytes it fills.
void BM_Blit(benchmark::State& state) {
    TScene& s = Scene();
    const TArray none = TArray::Null();
    TRenderedBitmap b;
    RenderToBitmap(s.Image, s.Tint, TRect{0, 0, kSide, kSide}, 100, TPoint{}, 0, 0, s.Mode, s.LookUp, none, none, 0, 0,
                   false, b);
    QImage canvas(kSide, kSide, QImage::Format_RGB32);
    TMemcpyReference reference(kPixels * 4);
    Interleaved(
        state,
        [&] {
            QPainter painter(&canvas);
            BlitRenderedBitmap(&painter, b);
            painter.end();
            benchmark::DoNotOptimize(canvas.constBits());
        },
        reference);
    state.SetItemsProcessed(state.iterations() * kPixels);
    b.Free();
}

}  // namespace

BENCHMARK(BM_Render100)->Apply(Repeated);
BENCHMARK(BM_Render50)->Apply(Repeated);
BENCHMARK(BM_Render200Smooth)->Apply(Repeated);
BENCHMARK(BM_Blit)->Apply(Repeated);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
