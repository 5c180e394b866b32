// Movies from the simulated 2048 × 2048 camera, each beside a reference in the
// same run:
//  - BM_CircularMovieBesideLiveView: a circular movie of 200 frames at 100
//    frames per second, 1000 frames through the frame queue, while a second
//    camera of the same kind runs live view at its full rate with a
//    subscriber; beside memcpy of one 8 MiB frame: frames the driver
//    delivered, queued and stored, the rates of frames queued and stored
//    from the first frame queued (to the last one queued, to the last one
//    stored) beside the live view's, driver ring overruns, refused queue puts,
//    the highest queue fill, raw frames the callback had to make itself,
//    frames whose plane was not ready when the callback came (copied there by
//    the worker instead), and the callback's and the worker's time per frame.
//  - BM_MovieRateAgainstLiveView: one camera, first in live view, then a
//    counted movie with the same settings (full frame at the fastest readout,
//    or 2 × 2 binning): the frames per second the driver delivers in live
//    view beside the frames per second the movie stores, and the callback's
//    time per frame beside memcpy of one frame, warm and into the planes of
//    a movie whose pages are ready but no longer cached (what a copy into
//    movie memory costs at the least). The rate the movie stores frames at
//    is from its first frame queued to its last one stored; the rate it
//    queues them at is given beside it. Three runs, each reported, and their
//    median; the first run is the first movie of the process (first_movie).
//    How long the start holds the main thread: the longest single hold from
//    the call of Acquire Movie to the first frame (the call itself, then each
//    round of the main thread's queue, which includes its wait of at most
//    1 ms), and the time from the call to the first frame (prepare_ms).
//  - BM_MovieDocumentMemory: the resident memory (/proc/self/statm) before a
//    movie, while its document is open and after the document is closed,
//    beside the movie's own size, and without the freed memory kept for the
//    next movie (KeptMemoryBytes).
// The memcpy references are sampled on the main thread while the camera runs
// (see TMemcpySampler), so every run has its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include <unistd.h>

#include "CameraBench.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/MemoryUtils.h"
#include "documents/ApplicationServer.h"
#include "platform/thread/Thread.h"

namespace {

class TSubscriber : public TObject {
public:
    int Frames = 0, Movies = 0;
    std::int32_t MovieFrames = 0;
    std::int64_t MovieBytes = 0;
    TApplicationServer* Server = nullptr;  // when set, the movie becomes its document
    TAgentInterface* Document = nullptr;
    void Frame(TZorvikCameraInterface*, const TLiveViewPayload&, bool&) { ++Frames; }
    void Movie(TZorvikCameraInterface*, TArray Movie, TFrameContext Context, bool& Handled) {
        ++Movies;
        MovieFrames = Movie.ZSize();
        MovieBytes = Movie.DataSize();
        if (!Server) return;
        Document = Server->CreateImageAgent();
        dynamic_cast<TImageAgentInterface*>(Document)->SetImage(Movie);
        Handled = true;
        delete Context.Metadata;
    }
};

double Seconds(std::chrono::steady_clock::time_point From) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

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
        TMemcpySampler reference(CameraFrameBytes);
        const auto start = std::chrono::steady_clock::now();
        double startSeconds = 0, queuedFps = 0, storedFps = 0;
        constexpr std::uint64_t frames = 1000;
        for (auto _ : state) {
            const std::uint64_t queued0 = movieCamera.MovieFramesQueued(), stored0 = movieCamera.MovieFramesStored();
            const auto call = std::chrono::steady_clock::now();
            movieCamera.AcquireMovie(3, nullptr);
            startSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - call).count();
            // the rates from the first frame queued: to the last one queued and to the last one stored
            while (movieCamera.MovieFramesQueued() == queued0) CheckSynchronize(1);
            const auto first = std::chrono::steady_clock::now();
            bool allQueued = false;
            while (movieCamera.MovieFramesStored() < stored0 + frames) {
                CheckSynchronize(1);
                if (!allQueued && movieCamera.MovieFramesQueued() >= queued0 + frames) {
                    allQueued = true;
                    queuedFps = double(frames - 1) / Seconds(first);
                }
                reference.Tick();
            }
            storedFps = double(movieCamera.MovieFramesStored() - stored0 - 1) / Seconds(first);
            if (!allQueued) queuedFps = double(movieCamera.MovieFramesQueued() - queued0 - 1) / Seconds(first);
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
        const double memcpyNs = reference.WallNanoseconds();
        const double callbackNs = double(movieCamera.MovieCallbackNanoseconds()) / std::max(queued, 1.0);
        const double workerNs = double(movieCamera.MovieWorkerNanoseconds()) / std::max(queued, 1.0);
        state.counters["driver_delivered"] = double(after.Delivered - before.Delivered);
        state.counters["queued"] = queued;
        state.counters["stored"] = double(movieCamera.MovieFramesStored());
        state.counters["ring_overruns"] = double(after.Overruns - before.Overruns);
        state.counters["refused_puts"] = double(movieCamera.MovieQueueRefused());
        state.counters["cold_frames"] = double(movieCamera.MovieColdFrames());
        state.counters["late_planes"] = double(movieCamera.MovieLatePlanes());
        state.counters["queue_peak"] = movieCamera.MovieQueuePeak();
        state.counters["movie_z"] = subscriber.MovieFrames;
        state.counters["live_fps"] = double(subscriber.Frames - liveBefore) / seconds;
        state.counters["stored_fps"] = storedFps;
        state.counters["queued_fps"] = queuedFps;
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
BENCHMARK(BM_CircularMovieBesideLiveView)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(RoundsOf(1))
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);

// The live-view and the movie profile.
constexpr std::int32_t LiveProfile = 1, MovieProfile = 3;

std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The same settings in the live and the movie profile: exposure, binning and
// the fastest readout of the camera.
void SetFrames(TZorvikCameraInterface& Camera, std::int64_t ExposureNs, std::int32_t Binning) {
    auto* readout = Param<TZorvikParamReadout>(Camera);
    TZorvikADCInterface* fastest = nullptr;
    std::int32_t fastestTime = 0;
    for (const auto& port : readout->PortTable()->List())
        for (const auto& speed : port->SpeedTable()->List())
            if (!fastest || speed->PixelTime() < fastestTime) {
                fastest = speed->ADC();
                fastestTime = speed->PixelTime();
            }
    for (std::int32_t profile : {LiveProfile, MovieProfile}) {
        Param<TZorvikParamExposureTime>(Camera)->SetValue(profile, ExposureNs);
        Param<TZorvikParamBinning>(Camera)->SetValue(profile, std::uint32_t(Binning) | (std::uint32_t(Binning) << 16));
        readout->SetValue(profile, fastest);
    }
}

// Args: binning (1: the full frame, 2: 2 × 2), exposure in milliseconds.
void BM_MovieRateAgainstLiveView(benchmark::State& state) {
    const auto binning = std::int32_t(state.range(0));
    const std::int64_t exposureNs = state.range(1) * 1'000'000;
    constexpr std::int64_t movieFrames = 200;
    SimDriverLibrary sim(SIMDRIVER_LIBRARY);
    if (!StartSimulatedDriver(sim, "cameras = mono\n", state)) return;
    {
        TZorvikCamera camera(nullptr, 0, "SimCam-2048M");
        camera.Open();
        SetFrames(camera, exposureNs, binning);
        Param<TZorvikParamMovieMethod>(camera)->SetValue(MovieProfile, mmFrameCount);
        Param<TZorvikParamMovieTrigger>(camera)->SetValue(MovieProfile, ftNoDelay);
        Param<TZorvikParamMovieFrameCount>(camera)->SetValue(MovieProfile, movieFrames);
        TSubscriber subscriber;
        camera.LiveView()->OnFrame()->Add(&subscriber, &TSubscriber::Frame);
        camera.OnMovie()->Add(&subscriber, &TSubscriber::Movie);
        double liveFps = 0, queuedFps = 0, movieFps = 0, callbackNs = 0, callbackCpuNs = 0, startSeconds = 0;
        double holdSeconds = 0, prepareSeconds = 0, deliveredFps = 0;
        static bool firstMovie = true;  // of the process
        const bool first = std::exchange(firstMovie, false);
        const auto frameBytes = std::size_t(2048 / binning) * std::size_t(2048 / binning) * 2;
        TMemcpySampler reference(frameBytes);
        QvSimStats before{}, after{};
        std::uint64_t queued = 0, stored = 0, cold = 0, late = 0;
        std::int64_t bytes = 0;
        for (auto _ : state) {
            // live view: the frames the driver delivers per second, once it runs
            camera.LiveView()->SetEnabled(true);
            while (subscriber.Frames < 5) CheckSynchronize(5);
            QvSimStats live0{}, live1{};
            sim.sim_stats("SimCam-2048M", &live0);
            auto t0 = std::chrono::steady_clock::now();
            while (Seconds(t0) < 2.0) CheckSynchronize(5);
            sim.sim_stats("SimCam-2048M", &live1);
            liveFps = double(live1.Delivered - live0.Delivered) / Seconds(t0);
            // the movie, from its first frame to its last one
            sim.sim_stats("SimCam-2048M", &before);
            const std::uint64_t queued0 = camera.MovieFramesQueued(), stored0 = camera.MovieFramesStored();
            const std::int64_t callback0 = camera.MovieCallbackNanoseconds();
            const std::int64_t callbackCpu0 = camera.MovieCallbackCpuNanoseconds();
            subscriber.Movies = 0;
            const auto call = std::chrono::steady_clock::now();
            camera.AcquireMovie(MovieProfile, nullptr);
            startSeconds = Seconds(call);
            holdSeconds = startSeconds;
            while (camera.MovieFramesQueued() == queued0) {
                const auto round = std::chrono::steady_clock::now();
                CheckSynchronize(1);
                holdSeconds = std::max(holdSeconds, Seconds(round));
            }
            prepareSeconds = Seconds(call);
            t0 = std::chrono::steady_clock::now();
            QvSimStats firstQueued{};
            sim.sim_stats("SimCam-2048M", &firstQueued);
            bool allQueued = false;
            // Polled every 5 ms: waits of 1 ms on the main thread's queue wake
            // it a thousand times a second, each taking the process's
            // kernel-object lock, which the callback and the worker take for
            // every frame (on two cores the full frame at 0 ms lost a fifth
            // of its rate to it); the end is seen up to 5 ms late, which only
            // lowers the rate.
            while (camera.MovieFramesStored() < stored0 + movieFrames && subscriber.Movies == 0) {
                CheckSynchronize(5);
                if (!allQueued && camera.MovieFramesQueued() >= queued0 + movieFrames) {
                    allQueued = true;
                    queuedFps = double(movieFrames - 1) / Seconds(t0);
                }
                reference.Tick();
            }
            movieFps = double(camera.MovieFramesStored() - stored0 - 1) / Seconds(t0);
            {
                QvSimStats last{};
                sim.sim_stats("SimCam-2048M", &last);
                deliveredFps = double(last.Delivered - firstQueued.Delivered) / Seconds(t0);
            }
            if (!allQueued) queuedFps = double(camera.MovieFramesQueued() - queued0 - 1) / Seconds(t0);
            while (subscriber.Movies == 0) CheckSynchronize(5);
            sim.sim_stats("SimCam-2048M", &after);
            queued = camera.MovieFramesQueued() - queued0;
            stored = camera.MovieFramesStored() - stored0;
            cold = camera.MovieColdFrames();
            late = camera.MovieLatePlanes();
            callbackNs = double(camera.MovieCallbackNanoseconds() - callback0) / double(std::max<std::uint64_t>(queued, 1));
            callbackCpuNs =
                double(camera.MovieCallbackCpuNanoseconds() - callbackCpu0) / double(std::max<std::uint64_t>(queued, 1));
            bytes = subscriber.MovieBytes;
            subscriber.Frames = 0;
        }
        camera.LiveView()->SetEnabled(false);
        camera.LiveView()->OnFrame()->Remove(&subscriber, &TSubscriber::Frame);
        camera.OnMovie()->Remove(&subscriber, &TSubscriber::Movie);
        (void)bytes;
        const double memcpyNs = reference.WallNanoseconds();
        const double memcpyCpuNs = reference.CpuNanoseconds();
        // after the run, on the same cores: the copy into planes needs a movie's memory of its own
        const double memcpyPlanesNs = MemcpyIntoPlanesNanoseconds(frameBytes);
        state.counters["live_fps"] = liveFps;
        state.counters["stored_fps"] = movieFps;
        state.counters["stored_x_live"] = movieFps / std::max(liveFps, 1e-9);
        state.counters["delivered_x_live"] = deliveredFps / std::max(liveFps, 1e-9);
        state.counters["queued_fps"] = queuedFps;
        state.counters["queued_x_live"] = queuedFps / std::max(liveFps, 1e-9);
        state.counters["driver_delivered"] = double(after.Delivered - before.Delivered);
        state.counters["queued"] = double(queued);
        state.counters["stored"] = double(stored);
        state.counters["ring_overruns"] = double(after.Overruns - before.Overruns);
        state.counters["missed"] = double(camera.MovieFramesMissed());
        state.counters["cold_frames"] = double(cold);
        state.counters["late_planes"] = double(late);
        state.counters["callback_ms"] = callbackNs / 1e6;
        state.counters["memcpy_ms"] = memcpyNs / 1e6;
        state.counters["memcpy_into_planes_ms"] = memcpyPlanesNs / 1e6;
        state.counters["callback_x_memcpy"] = callbackNs / memcpyNs;
        state.counters["callback_cpu_ms"] = callbackCpuNs / 1e6;
        state.counters["memcpy_cpu_ms"] = memcpyCpuNs / 1e6;
        state.counters["callback_cpu_x_memcpy"] = callbackCpuNs / memcpyCpuNs;
        state.counters["callback_cpu_x_memcpy_into_planes"] = callbackCpuNs / memcpyPlanesNs;
        state.counters["start_ms"] = startSeconds * 1e3;
        state.counters["start_hold_ms"] = holdSeconds * 1e3;
        state.counters["prepare_ms"] = prepareSeconds * 1e3;
        state.counters["first_movie"] = first ? 1 : 0;
        camera.Close();
    }
    qv_zorvik_uninit();
    UnloadZorvikLibrary();
}
BENCHMARK(BM_MovieRateAgainstLiveView)
    ->Args({1, 10})
    ->Args({2, 5})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(RoundsOf(1))
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);

// A counted movie of 100 full frames becomes an image document of the real
// server (as the camera's utilities make it) and is closed again.
void BM_MovieDocumentMemory(benchmark::State& state) {
    SimDriverLibrary sim(SIMDRIVER_LIBRARY);
    if (!StartSimulatedDriver(sim, "cameras = mono\ncamera0.rate = 100\n", state)) return;
    {
        TApplicationServer server;
        TheApplicationServer = &server;
        TZorvikCamera camera(nullptr, 0, "SimCam-2048M");
        camera.Open();
        Param<TZorvikParamMovieMethod>(camera)->SetValue(MovieProfile, mmFrameCount);
        Param<TZorvikParamMovieTrigger>(camera)->SetValue(MovieProfile, ftNoDelay);
        Param<TZorvikParamMovieFrameCount>(camera)->SetValue(MovieProfile, 100);
        Param<TZorvikParamExposureTime>(camera)->SetValue(MovieProfile, 1'000'000);
        TSubscriber subscriber;
        subscriber.Server = &server;
        camera.OnMovie()->Add(&subscriber, &TSubscriber::Movie);
        // The driver builds its image model with the first frame: a first
        // movie of a few frames, closed, before the one measured.
        Param<TZorvikParamMovieFrameCount>(camera)->SetValue(MovieProfile, 3);
        camera.AcquireMovie(MovieProfile, nullptr);
        while (subscriber.Movies == 0) CheckSynchronize(5);
        delete subscriber.Document;
        subscriber.Document = nullptr;
        Param<TZorvikParamMovieFrameCount>(camera)->SetValue(MovieProfile, 100);
        double before = 0, open = 0, closed = 0, keptBefore = 0, kept = 0;
        for (auto _ : state) {
            before = double(ResidentBytes());
            keptBefore = double(KeptMemoryBytes());
            subscriber.Movies = 0;
            camera.AcquireMovie(MovieProfile, nullptr);
            while (subscriber.Movies == 0) CheckSynchronize(5);
            open = double(ResidentBytes());
            delete subscriber.Document;  // the window closed, the document unsaved
            subscriber.Document = nullptr;
            closed = double(ResidentBytes());
            kept = double(KeptMemoryBytes());
        }
        camera.OnMovie()->Remove(&subscriber, &TSubscriber::Movie);
        state.counters["movie_mb"] = double(subscriber.MovieBytes) / 1048576.0;
        state.counters["rss_before_mb"] = before / 1048576.0;
        state.counters["rss_open_mb"] = open / 1048576.0;
        state.counters["rss_closed_mb"] = closed / 1048576.0;
        state.counters["open_growth_x_movie"] = (open - before) / double(std::max<std::int64_t>(subscriber.MovieBytes, 1));
        state.counters["closed_x_before"] = closed / before;
        // freed memory held for the next movie (kept planes), no leak
        state.counters["kept_mb"] = kept / 1048576.0;
        state.counters["closed_less_kept_x_before_less_kept"] = (closed - kept) / std::max(before - keptBefore, 1.0);
        camera.Close();
        TheApplicationServer = nullptr;
    }
    qv_zorvik_uninit();
    UnloadZorvikLibrary();
}
BENCHMARK(BM_MovieDocumentMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(RoundsOf(1))->Repetitions(RepetitionsOf(3));

}  // namespace

BENCHMARK_MAIN();
