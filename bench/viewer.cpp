// A live frame through the image viewer: each iteration sets a new 2048 × 2048
// dtUInt16 frame as the image of a viewer fitted into 1280 × 1024 (auto zoom,
// 50 %, smoothed) and paints it offscreen: the display range (the default
// histogram scan), the render and the blit. Each round beside a round of the
// renderer's reference: memcpy of a frame plus a 16-to-8 lookup of it (see
// Interleaved.h).
// Frames rotate through more memory than the caches hold, as a stream does.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MemcpyReference.h"
#include "core/LookUpTables.h"
#include "display/widgets/ArrayViewer.h"

namespace {

constexpr std::int32_t kSide = 2048;
constexpr std::int64_t kPixels = std::int64_t(kSide) * kSide;

TRotatingFrames& Frames() {
    static TRotatingFrames frames(kPixels * 2, 6, [](std::uint8_t* frame, std::int64_t, int k) {
        auto* p = reinterpret_cast<std::uint16_t*>(frame);
        std::uint32_t seed = 7 + k;
        for (std::int32_t y = 0; y < kSide; ++y)
            for (std::int32_t x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                p[std::int64_t(y) * kSide + x] =
                    std::uint16_t(1800 + 1500 * std::sin((x + 40 * k) * 0.004) * std::cos(y * 0.003) + (seed >> 26));
            }
    });
    return frames;
}

// memcpy of the next frame plus a 16-to-8 lookup of it.
class TViewerReference {
public:
    TViewerReference()
        : fCopy(static_cast<std::size_t>(kPixels)), fOut(static_cast<std::size_t>(kPixels)), fTable(Lut16Size) {
        FillLinearLut16To8(400, 3600, 0, 255, fTable.data());
    }
    void operator()() {
        std::memcpy(fCopy.data(), Frames().Next(), fCopy.size() * 2);
        ApplyLut16To8(fCopy.data(), fOut.data(), kPixels, fTable.data());
        benchmark::DoNotOptimize(fOut.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::uint16_t> fCopy;
    std::vector<std::uint8_t> fOut, fTable;
};

void BM_ViewerFrame(benchmark::State& state) {
    TRotatingFrames& frames = Frames();
    TArrayViewer viewer;
    viewer.resize(1280, 1024);
    viewer.SetAutoZoom(true);
    QImage canvas(1280, 1024, QImage::Format_RGB32);
    TViewerReference reference;
    Interleaved(
        state,
        [&] {
            viewer.SetImage(TArray::CreatePseudo(dtUInt16, 1, kSide, kSide, 1, 1, frames.Next()));
            viewer.viewport()->render(&canvas);
            benchmark::DoNotOptimize(canvas.constBits());
        },
        reference);
    state.counters["zoom"] = viewer.Zoom();
    state.SetItemsProcessed(state.iterations() * kPixels);
    viewer.SetImage(TArray::Null());
}

}  // namespace

BENCHMARK(BM_ViewerFrame)->Apply(Repeated);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
