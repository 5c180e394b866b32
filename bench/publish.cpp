// Publishing the displayed frame of an image: a 2048 × 2048 dtUInt16 frame
// mapped through its display range with regions, a scale bar and two
// measuring markers burned in, beside the renderer's ScalePixelsToBytes of the
// same frame into a reused display buffer (the work that shows it on screen),
// a round of each in turn (see Interleaved.h).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

#include "Interleaved.h"
#include "display/BitmapServices.h"
#include "core/ScalarDefs.h"
#include "display/Rendering.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/Attachments.h"
#include "documents/DisplayFrames.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "support/FakeViewer.h"

namespace {

constexpr int Size = 2048;

struct Frame {
    TArray Image = TArray::Create(dtUInt16, 1, Size, Size);
    TDisplayMode Mode;
    Frame() {
        auto* p = Image.DataAs<std::uint16_t>();
        for (std::int64_t i = 0; i < Image.PixelsPerFrame(); ++i) p[i] = std::uint16_t((i * 7919) & 0xFFF);
        Mode.SetFixedRange(SInteger(100), SInteger(4000));
    }
    ~Frame() {
        Mode.Free();
        Image.FreeData();
    }
};

struct Attachments {
    TFakeViewer viewer;
    TAttachmentList list{&viewer};
    Attachments(const TArray& Image) {
        viewer.ShownImage = Image;
        auto* rois = new TROIList(true);
        rois->SetOwner(&list);
        for (int i = 0; i < 20; ++i) rois->AppendROI({40 + 90 * i, 60 + 70 * i, 140 + 90 * i, 200 + 70 * i});
        auto* bar = new TScaleBar(true);
        bar->SetOwner(&list);
        bar->SetInfo(TScaleInfo::Create(1, 0.645, 200, "\xC2\xB5m", ""));
        bar->AddMarker(TLine::Create(100, 100, 900, 700));
        bar->AddMarker(TLine::Create(1200, 300, 1900, 300));
    }
};

void BM_PublishFrameWithAttachments(benchmark::State& state) {
    Frame f;
    Attachments a(f.Image);
    TDisplayedFrame shown{f.Image, 0, 0, f.Mode, TArray(), TArray(), TArray()};
    TArray screen = TArray::Create(dtUInt8, 1, Size, Size);
    Interleaved(
        state,
        [&] {
            TArray out = RenderDisplayedFrame(shown, &a.list);
            benchmark::DoNotOptimize(out.Data());
            out.FreeData();
        },
        [&] {
            ScalePixelsToBytes(f.Image.Data(), screen.Data(), f.Image.PixelsPerFrame(), dtUInt16, dtUInt8, f.Mode,
                               TArray(), TArray(), false);
            benchmark::ClobberMemory();
        });
    screen.FreeData();
    state.SetItemsProcessed(state.iterations() * f.Image.PixelsPerFrame());
}

}  // namespace

BENCHMARK(BM_PublishFrameWithAttachments)->Apply(Repeated);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);  // fonts for the scale bar's text
    SetBitmapServices(&QtBitmapServices());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
