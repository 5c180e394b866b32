// The live-view window on the 2048 × 2048 grey simulated camera streaming at
// 100 frames per second, offscreen, with the Default panels, beside memcpy of
// the frame the window copies (the 2048 × 2048 display image of 48 bits per
// pixel), sampled on the main thread while the camera runs (TMemcpySampler,
// at most one copy every 100 ms), so that each of the three repetitions has
// its own; the window's update interval at 100 ms and, for this benchmark
// only, 16 ms (about 1/60 s). Reported: the camera's rate, the
// frames arriving at the window and the updates it displays per second, the
// frames the callback dropped, and the main thread's time per displayed frame:
// the window's frame handler on an updating frame (copy, limits, histogram,
// rates and texts) and the events that follow it up to the next frame (the
// image view's render and paint), each also as a multiple of the memcpy; and
// the handler's time on the frames between updates.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "CameraBench.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/registry/SettingsStore.h"
#include "platform/thread/Thread.h"
#include "ui/liveview/widgets/LiveViewForm.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_live_view_window";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

using TClock = std::chrono::steady_clock;

// Stamps the time before and after the window's frame handler (subscribed
// around it) and tells updating frames from the others by the window's count.
class TFrameTimer : public TObject {
public:
    TZorvikLiveViewForm* Form = nullptr;
    TClock::time_point Begin;
    std::int64_t CountBefore = 0;
    std::int64_t Frames = 0, Updates = 0;
    double UpdateNs = 0, BetweenNs = 0;
    bool UpdatedLast = false;
    // reads no histograms: the window's demand decides which frames are counted
    void Demand(TZorvikCameraInterface*, bool&) {}
    void Reset() {
        Frames = Updates = 0;
        UpdateNs = BetweenNs = 0;
        UpdatedLast = false;
    }
    void Before(TZorvikCameraInterface*, const TLiveViewPayload&, bool&) {
        CountBefore = Form->Rules().FrameCount();
        Begin = TClock::now();
    }
    void After(TZorvikCameraInterface*, const TLiveViewPayload&, bool&) {
        const double ns = std::chrono::duration<double, std::nano>(TClock::now() - Begin).count();
        ++Frames;
        UpdatedLast = Form->Rules().FrameCount() != CountBefore;
        if (UpdatedLast) {
            ++Updates;
            UpdateNs += ns;
        } else {
            BetweenNs += ns;
        }
    }
};

void BM_LiveViewWindow(benchmark::State& state, std::int64_t IntervalMs) {
    App();
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    ReopenCurrentUserStore();
    SimDriverLibrary sim(SIMDRIVER_LIBRARY);
    if (!StartSimulatedDriver(sim, "cameras = mono\ncamera0.rate = 100\n", state)) return;
    {
        TZorvikCamera camera(nullptr, 0, "SimCam-2048M");
        camera.Open();
        dynamic_cast<TZorvikParamExposureTime*>(camera.Params()->FindParam(TZorvikParamExposureTime::Identity))
            ->SetValue(1, 1'000'000);
        TFrameTimer timer;
        camera.LiveView()->OnFrame()->Add(&timer, &TFrameTimer::Before);
        camera.LiveView()->OnFrameDemand()->Add(&timer, &TFrameTimer::Demand);
        auto form = std::make_unique<TZorvikLiveViewForm>();
        timer.Form = form.get();
        form->Rules().BindCamera(&camera);
        form->Rules().SetUpdateInterval(IntervalMs);
        form->resize(1280, 900);
        form->show();
        camera.LiveView()->OnFrame()->Add(&timer, &TFrameTimer::After);
        camera.LiveView()->SetEnabled(true);
        double eventNs = 0;
        // the frame the window copies: the display image, 16 bits per colour sample
        TMemcpySampler reference(std::size_t(2048) * 2048 * 6, 0.1);
        bool sampling = false;
        auto pump = [&] {
            CheckSynchronize(1);
            if (sampling) reference.Tick();
            const bool updated = timer.UpdatedLast;
            const auto t = TClock::now();
            QCoreApplication::processEvents();
            if (updated) {
                eventNs += std::chrono::duration<double, std::nano>(TClock::now() - t).count();
                timer.UpdatedLast = false;
            }
        };
        // the first updates allocate and lay out: not counted
        while (form->Rules().FrameCount() < 5) pump();
        const TLiveViewCounts first = camera.LiveViewCounts();
        timer.Reset();
        eventNs = 0;
        const std::int64_t shownFirst = form->Rules().FrameCount();
        const auto start = TClock::now();
        sampling = true;
        for (auto _ : state) {
            const std::int64_t target = form->Rules().FrameCount() + 1;
            while (form->Rules().FrameCount() < target) pump();
        }
        sampling = false;
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        const TLiveViewCounts last = camera.LiveViewCounts();
        const double shown = double(form->Rules().FrameCount() - shownFirst);
        camera.LiveView()->SetEnabled(false);
        camera.LiveView()->OnFrame()->Remove(&timer, &TFrameTimer::After);
        camera.LiveView()->OnFrame()->Remove(&timer, &TFrameTimer::Before);
        camera.LiveView()->OnFrameDemand()->Remove(&timer, &TFrameTimer::Demand);
        form.reset();
        camera.Close();

        const double memcpyNs = reference.WallNanoseconds();
        const double updates = std::max(double(timer.Updates), 1.0);
        const double handlerNs = timer.UpdateNs / updates;
        const double paintNs = eventNs / updates;
        state.counters["camera_fps"] = double(last.CallbackFrames - first.CallbackFrames) / seconds;
        state.counters["arrival_fps"] = double(last.DeliveredFrames - first.DeliveredFrames) / seconds;
        state.counters["displayed_fps"] = shown / seconds;
        state.counters["dropped_at_callback"] = double(last.DroppedFrames - first.DroppedFrames);
        state.counters["update_ms"] = handlerNs / 1e6;
        state.counters["update_x_memcpy"] = handlerNs / memcpyNs;
        state.counters["paint_ms"] = paintNs / 1e6;
        state.counters["update_and_paint_x_memcpy"] = (handlerNs + paintNs) / memcpyNs;
        state.counters["between_us"] =
            timer.BetweenNs / std::max(double(timer.Frames - timer.Updates), 1.0) / 1e3;
        state.counters["memcpy_ms"] = memcpyNs / 1e6;
        state.counters["memcpy_samples"] = reference.Samples();
    }
    qv_zorvik_uninit();
}

BENCHMARK_CAPTURE(BM_LiveViewWindow, interval_100ms, 100)
    ->Iterations(RoundsOf(30))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(BM_LiveViewWindow, interval_16ms, 16)
    ->Iterations(RoundsOf(150))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
