// Painting a list of regions reads the stored regions once per paint: its
// time grows with the number of regions as one read of all of them does.
//   paint of N regions  vs  List() of the same N regions (one read of each),
// a round of each in turn (see Interleaved.h),
// for N = 1000 and 4000, on a viewer whose canvas only counts what is drawn.

#include <benchmark/benchmark.h>

#include "Interleaved.h"
#include "documents/Attachments.h"
#include "documents/ROIList.h"
#include "support/FakeViewer.h"

namespace {

// Counts primitives, draws nothing.
class TCountingCanvas : public TCanvas {
public:
    std::int64_t Count = 0;
    void Line(TPoint, TPoint) override { ++Count; }
    void Polyline(const TPoint*, std::int32_t) override { ++Count; }
    void FillRect(const TRect&) override { ++Count; }
    void Rectangle(const TRect&) override { ++Count; }
    void Ellipse(const TRect&) override { ++Count; }
    void TextOut(TPoint, const std::string&) override { ++Count; }
    TSize TextExtent(const std::string&) override { return {}; }
};

struct Fixture {
    TFakeViewer viewer;
    TCountingCanvas canvas;
    TAttachmentList list{&viewer};
    TROIList* rois = new TROIList(true);
    explicit Fixture(int n) {
        viewer.ShownImage = TArray::Create(dtUInt8, 1, 4096, 4096);
        viewer.Width = viewer.Height = 4096;
        viewer.CanvasOverride = &canvas;
        rois->SetOwner(&list);
        for (int i = 0; i < n; ++i) rois->AppendROI({i % 4000, i % 3000, i % 4000 + 50, i % 3000 + 40});
    }
    ~Fixture() { viewer.ShownImage.FreeData(); }
};

void BM_PaintRegions(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    Interleaved(
        state,
        [&] {
            f.rois->Paint();
            benchmark::DoNotOptimize(f.canvas.Count);
        },
        [&] { benchmark::DoNotOptimize(f.rois->List()); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_PaintRegions)->Arg(1000)->Arg(4000)->Apply(Repeated);
BENCHMARK_MAIN();
