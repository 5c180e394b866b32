// Live view of the 2048 × 2048 grey and the 1392 × 1040 colour simulated
// cameras streaming at 100 frames per second, delivered to a subscriber that
// takes 60 frames per second, beside memcpy of one frame in the same run (the
// 16-bit grey frame; the 48-bit colour frame the colour camera hands on). Reported per delivered frame: the camera
// and display rates, the frames the callback dropped, and the callback's and
// the live-view thread's time per frame (also as multiples of the memcpy); the
// thread's time also per delivered frame (all its time over the frames handed
// on, as frames it drops count no histogram), and over every camera frame.
// Each camera runs twice: the subscriber reads the histograms of every frame
// (it does not answer the live view's demand), or only when its update is due,
// every 100 ms, as the live-view window does by default. The memcpy is sampled
// while the camera runs, between the frames the subscriber takes (see
// TMemcpySampler), so that every repetition has its own reference; three
// repetitions of each, each reported with its ratios, and their median.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "CameraBench.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/thread/Thread.h"

namespace {

// Takes each frame for 1/60 s, as a window that paints at 60 frames per second;
// with an update interval it asks for the histograms only when its update is due.
class TSlowSubscriber : public TObject {
public:
    explicit TSlowSubscriber(std::int64_t UpdateInterval) : fTimer(UpdateInterval) {}
    int Frames = 0;
    void Frame(TZorvikCameraInterface*, const TLiveViewPayload& Payload, bool&) {
        ++Frames;
        if (Payload.Histograms) fTimer.Expired();
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    void Demand(TZorvikCameraInterface*, bool& Histograms) {
        if (fTimer.Due()) Histograms = true;
    }

private:
    TZorvikUpdateTimer fTimer;
};

void BM_LiveView(benchmark::State& state, const char* kind, const char* name, std::size_t frameBytes,
                 std::int64_t updateInterval) {
    SimDriverLibrary sim(SIMDRIVER_LIBRARY);
    if (!StartSimulatedDriver(sim, std::string("cameras = ") + kind + "\ncamera0.rate = 100\n", state)) return;
    {
        // no camera system: nothing is read from or written to the settings store
        TZorvikCamera camera(nullptr, 0, name);
        camera.Open();
        // a short exposure, so that the camera's rate decides
        dynamic_cast<TZorvikParamExposureTime*>(camera.Params()->FindParam(TZorvikParamExposureTime::Identity))
            ->SetValue(1, 1'000'000);
        TSlowSubscriber subscriber(updateInterval);
        camera.LiveView()->OnFrame()->Add(&subscriber, &TSlowSubscriber::Frame);
        if (updateInterval > 0) camera.LiveView()->OnFrameDemand()->Add(&subscriber, &TSlowSubscriber::Demand);
        camera.LiveView()->SetEnabled(true);
        // the first frames build the scene: not counted
        while (subscriber.Frames < 5) CheckSynchronize(5);
        const TLiveViewCounts first = camera.LiveViewCounts();
        TMemcpySampler reference(frameBytes, 0.1);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            const int target = subscriber.Frames + 1;
            while (subscriber.Frames < target) CheckSynchronize(5);
            reference.Tick();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const TLiveViewCounts last = camera.LiveViewCounts();
        camera.LiveView()->SetEnabled(false);
        camera.LiveView()->OnFrameDemand()->Remove(&subscriber, &TSlowSubscriber::Demand);
        camera.LiveView()->OnFrame()->Remove(&subscriber, &TSlowSubscriber::Frame);
        camera.Close();

        const double callbacks = double(last.CallbackFrames - first.CallbackFrames);
        const double copied = double(last.CopiedFrames - first.CopiedFrames);
        const double processed = double(last.ProcessedFrames - first.ProcessedFrames);
        const double workerNs = double(last.WorkerNanoseconds - first.WorkerNanoseconds) / std::max(processed, 1.0);
        const double callbackNs =
            double(last.CallbackNanoseconds - first.CallbackNanoseconds) / std::max(copied, 1.0);
        const double memcpyNs = reference.WallNanoseconds();
        state.counters["camera_fps"] = callbacks / seconds;
        state.counters["display_fps"] = double(last.DeliveredFrames - first.DeliveredFrames) / seconds;
        state.counters["dropped_at_callback"] = double(last.DroppedFrames - first.DroppedFrames);
        state.counters["worker_ms"] = workerNs / 1e6;
        state.counters["worker_x_memcpy"] = workerNs / memcpyNs;
        const double delivered = double(last.DeliveredFrames - first.DeliveredFrames);
        const double workerPerDelivered =
            double(last.WorkerNanoseconds - first.WorkerNanoseconds) / std::max(delivered, 1.0);
        state.counters["worker_per_delivered_x_memcpy"] = workerPerDelivered / memcpyNs;
        // the thread's mean time per frame from the camera (those the callback dropped cost it nothing)
        state.counters["worker_per_camera_frame_x_memcpy"] =
            double(last.WorkerNanoseconds - first.WorkerNanoseconds) / std::max(callbacks, 1.0) / memcpyNs;
        state.counters["counted_fps"] = double(last.CountedFrames - first.CountedFrames) / seconds;
        state.counters["callback_ms"] = callbackNs / 1e6;
        state.counters["callback_x_memcpy"] = callbackNs / memcpyNs;
        state.counters["memcpy_ms"] = memcpyNs / 1e6;
        state.counters["memcpy_samples"] = reference.Samples();
    }
    qv_zorvik_uninit();
    UnloadZorvikLibrary();
}
BENCHMARK_CAPTURE(BM_LiveView, Mono, "mono", "SimCam-2048M", CameraFrameBytes, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(RoundsOf(180))
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(BM_LiveView, MonoUpdate100ms, "mono", "SimCam-2048M", CameraFrameBytes, 100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(RoundsOf(180))
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(BM_LiveView, Color, "color", "SimCam-1392C", std::size_t(1392) * 1040 * 6, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(RoundsOf(180))
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(BM_LiveView, ColorUpdate100ms, "color", "SimCam-1392C", std::size_t(1392) * 1040 * 6, 100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(RoundsOf(180))
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
