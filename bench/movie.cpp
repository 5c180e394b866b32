// A circular movie of 200 frames from a 2048 × 2048 simulated camera at 100
// frames per second, 1000 frames through the frame queue, while a second
// camera of the same kind runs live view at its full rate with a subscriber.
// Reported beside memcpy of one 8 MiB frame in the same run: frames the driver
// delivered, queued and stored, driver ring overruns, refused queue puts, the
// highest queue fill, and the callback's and the worker's time per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "CameraBench.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/thread/Thread.h"

namespace {

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

class TSubscriber : public TObject {
public:
    int Frames = 0, Movies = 0;
    std::int32_t MovieFrames = 0;
    void Frame(TZorvikCameraInterface*, const TLiveViewPayload&, bool&) { ++Frames; }
    void Movie(TZorvikCameraInterface*, TArray Movie, TFrameContext, bool&) {
        ++Movies;
        MovieFrames = Movie.ZSize();
    }
};

template <class T>
T* Param(TZorvikCameraInterface& Camera) {
    return dynamic_cast<T*>(Camera.Params()->FindParam(T::Identity));
}

void BM_CircularMovieBesideLiveView(benchmark::State& state) {
    SimDriverLibrary sim(SIMDRIVER_LIBRARY);
    if (!StartSimulatedDriver(sim, "cameras = mono, mono\ncamera0.rate = 100\n", state)) return;
    {
        // no camera system: nothing is read from or written to the settings store
        TZorvikCamera movieCamera(nullptr, 0, "SimCam-2048M");
        TZorvikCamera liveCamera(nullptr, 1, "SimCam-2048M-2");
        movieCamera.Open();
        liveCamera.Open();
        Param<TZorvikParamMovieMethod>(movieCamera)->SetValue(3, mmCircular);
        Param<TZorvikParamMovieTrigger>(movieCamera)->SetValue(3, ftNoDelay);
        Param<TZorvikParamMovieFrameCount>(movieCamera)->SetValue(3, 200);
        Param<TZorvikParamExposureTime>(movieCamera)->SetValue(3, 1'000'000);
        Param<TZorvikParamExposureTime>(liveCamera)->SetValue(1, 1'000'000);
        TSubscriber subscriber;
        liveCamera.LiveView()->OnFrame()->Add(&subscriber, &TSubscriber::Frame);
        movieCamera.OnMovie()->Add(&subscriber, &TSubscriber::Movie);
        liveCamera.LiveView()->SetEnabled(true);
        while (subscriber.Frames < 5) CheckSynchronize(5);
        QvSimStats before{};
        sim.sim_stats("SimCam-2048M", &before);
        const int liveBefore = subscriber.Frames;
        const auto start = std::chrono::steady_clock::now();
        double startSeconds = 0;
        for (auto _ : state) {
            const auto call = std::chrono::steady_clock::now();
            movieCamera.AcquireMovie(3, nullptr);
            startSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - call).count();
            while (movieCamera.MovieFramesStored() < 1000) CheckSynchronize(5);
            movieCamera.StopMovieCapture();
            while (subscriber.Movies == 0) CheckSynchronize(5);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QvSimStats after{};
        sim.sim_stats("SimCam-2048M", &after);
        liveCamera.LiveView()->SetEnabled(false);
        liveCamera.LiveView()->OnFrame()->Remove(&subscriber, &TSubscriber::Frame);
        movieCamera.OnMovie()->Remove(&subscriber, &TSubscriber::Movie);

        const double queued = double(movieCamera.MovieFramesQueued());
        const double memcpyNs = MemcpyFrameNanoseconds();
        const double callbackNs = double(movieCamera.MovieCallbackNanoseconds()) / std::max(queued, 1.0);
        const double workerNs = double(movieCamera.MovieWorkerNanoseconds()) / std::max(queued, 1.0);
        state.counters["driver_delivered"] = double(after.Delivered - before.Delivered);
        state.counters["queued"] = queued;
        state.counters["stored"] = double(movieCamera.MovieFramesStored());
        state.counters["ring_overruns"] = double(after.Overruns - before.Overruns);
        state.counters["refused_puts"] = double(movieCamera.MovieQueueRefused());
        state.counters["queue_peak"] = movieCamera.MovieQueuePeak();
        state.counters["movie_z"] = subscriber.MovieFrames;
        state.counters["live_fps"] = double(subscriber.Frames - liveBefore) / seconds;
        state.counters["callback_ms"] = callbackNs / 1e6;
        state.counters["callback_x_memcpy"] = callbackNs / memcpyNs;
        state.counters["worker_ms"] = workerNs / 1e6;
        state.counters["worker_x_memcpy"] = workerNs / memcpyNs;
        state.counters["memcpy_ms"] = memcpyNs / 1e6;
        // how long the start holds the main thread, beside memcpy of one frame
        state.counters["start_ms"] = startSeconds * 1e3;
        state.counters["start_x_memcpy"] = startSeconds * 1e9 / memcpyNs;
        movieCamera.Close();
        liveCamera.Close();
    }
    qv_zorvik_uninit();
    UnloadZorvikLibrary();
}
BENCHMARK(BM_CircularMovieBesideLiveView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
