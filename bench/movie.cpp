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
//  - BM_MoviesInARow: ten such movies in a row on one camera, as a session
//    takes them: stored over live of the first, the second and the last.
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
#include <string>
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

// Movies of this process so far: its first finds no planes kept from an
// earlier one.
int MoviesOfProcess = 0;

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
            ++MoviesOfProcess;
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

// A counter of the system's memory management (/proc/vmstat), 0 where it has
// none: huge pages it could not give (thp_fault_fallback) and the times a
// fault waited for memory to be compacted (compact_stall) tell why fresh
// memory came slowly.
std::int64_t VmCounter(const char* Name) {
    std::ifstream vmstat("/proc/vmstat");
    std::string key;
    std::int64_t value = 0;
    while (vmstat >> key >> value)
        if (key == Name) return value;
    return 0;
}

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

// A counted No Delay movie of Frames frames with the frames of SetFrames.
void SetCountedMovie(TZorvikCameraInterface& Camera, std::int64_t ExposureNs, std::int32_t Binning, std::int64_t Frames) {
    SetFrames(Camera, ExposureNs, Binning);
    Param<TZorvikParamMovieMethod>(Camera)->SetValue(MovieProfile, mmFrameCount);
    Param<TZorvikParamMovieTrigger>(Camera)->SetValue(MovieProfile, ftNoDelay);
    Param<TZorvikParamMovieFrameCount>(Camera)->SetValue(MovieProfile, Frames);
}

// One movie against live view on the same camera: live view first, its rate
// over 2 s, then a counted movie of `Frames` frames with the same settings.
struct TMovieRun {
    double LiveFps = 0, QueuedFps = 0, MovieFps = 0, DeliveredFps = 0;
    double CallbackNs = 0, CallbackCpuNs = 0, StartSeconds = 0, HoldSeconds = 0, PrepareSeconds = 0;
    QvSimStats Before{}, After{};
    std::uint64_t Queued = 0, Stored = 0, Cold = 0, Late = 0;
    // the system's, from the call to the movie's end (see VmCounter)
    std::int64_t HugeFallbacks = 0, CompactStalls = 0;
};

TMovieRun RecordMovie(TZorvikCamera& Camera, SimDriverLibrary& Sim, TSubscriber& Subscriber, TMemcpySampler& Reference,
                      std::int64_t Frames) {
    TMovieRun run;
    // live view: the frames the driver delivers per second, once it runs
    Camera.LiveView()->SetEnabled(true);
    while (Subscriber.Frames < 5) CheckSynchronize(5);
    QvSimStats live0{}, live1{};
    Sim.sim_stats("SimCam-2048M", &live0);
    auto t0 = std::chrono::steady_clock::now();
    while (Seconds(t0) < 2.0) CheckSynchronize(5);
    Sim.sim_stats("SimCam-2048M", &live1);
    run.LiveFps = double(live1.Delivered - live0.Delivered) / Seconds(t0);
    // the movie, from its first frame to its last one
    Sim.sim_stats("SimCam-2048M", &run.Before);
    const std::uint64_t queued0 = Camera.MovieFramesQueued(), stored0 = Camera.MovieFramesStored();
    const std::int64_t callback0 = Camera.MovieCallbackNanoseconds();
    const std::int64_t callbackCpu0 = Camera.MovieCallbackCpuNanoseconds();
    Subscriber.Movies = 0;
    const std::int64_t fallbacks0 = VmCounter("thp_fault_fallback"), stalls0 = VmCounter("compact_stall");
    const auto call = std::chrono::steady_clock::now();
    Camera.AcquireMovie(MovieProfile, nullptr);
    run.StartSeconds = Seconds(call);
    run.HoldSeconds = run.StartSeconds;
    while (Camera.MovieFramesQueued() == queued0) {
        const auto round = std::chrono::steady_clock::now();
        CheckSynchronize(1);
        run.HoldSeconds = std::max(run.HoldSeconds, Seconds(round));
    }
    run.PrepareSeconds = Seconds(call);
    t0 = std::chrono::steady_clock::now();
    QvSimStats firstQueued{};
    Sim.sim_stats("SimCam-2048M", &firstQueued);
    bool allQueued = false;
    // Polled every 5 ms: waits of 1 ms on the main thread's queue wake
    // it a thousand times a second, each taking the process's
    // kernel-object lock, which the callback and the worker take for
    // every frame (on two cores the full frame at 0 ms lost a fifth
    // of its rate to it); the end is seen up to 5 ms late, which only
    // lowers the rate.
    while (Camera.MovieFramesStored() < stored0 + Frames && Subscriber.Movies == 0) {
        CheckSynchronize(5);
        if (!allQueued && Camera.MovieFramesQueued() >= queued0 + Frames) {
            allQueued = true;
            run.QueuedFps = double(Frames - 1) / Seconds(t0);
        }
        Reference.Tick();
    }
    run.MovieFps = double(Camera.MovieFramesStored() - stored0 - 1) / Seconds(t0);
    {
        QvSimStats last{};
        Sim.sim_stats("SimCam-2048M", &last);
        run.DeliveredFps = double(last.Delivered - firstQueued.Delivered) / Seconds(t0);
    }
    if (!allQueued) run.QueuedFps = double(Camera.MovieFramesQueued() - queued0 - 1) / Seconds(t0);
    while (Subscriber.Movies == 0) CheckSynchronize(5);
    run.HugeFallbacks = VmCounter("thp_fault_fallback") - fallbacks0;
    run.CompactStalls = VmCounter("compact_stall") - stalls0;
    Sim.sim_stats("SimCam-2048M", &run.After);
    run.Queued = Camera.MovieFramesQueued() - queued0;
    run.Stored = Camera.MovieFramesStored() - stored0;
    run.Cold = Camera.MovieColdFrames();
    run.Late = Camera.MovieLatePlanes();
    run.CallbackNs = double(Camera.MovieCallbackNanoseconds() - callback0) / double(std::max<std::uint64_t>(run.Queued, 1));
    run.CallbackCpuNs =
        double(Camera.MovieCallbackCpuNanoseconds() - callbackCpu0) / double(std::max<std::uint64_t>(run.Queued, 1));
    Subscriber.Frames = 0;
    return run;
}

// A rate case on one mono camera of the simulated driver (Args: binning,
// exposure in milliseconds), opened with a counted movie of Frames frames and
// a subscriber to its live frames and movies. Body records and sets the
// counters (calling Unsubscribe once the camera's frames are no longer
// wanted); the camera is then closed and the driver let go.
template <class TBody>
void OnRateCamera(benchmark::State& State, std::int64_t Frames, TBody Body) {
    const auto binning = std::int32_t(State.range(0));
    const std::int64_t exposureNs = State.range(1) * 1'000'000;
    SimDriverLibrary sim(SIMDRIVER_LIBRARY);
    if (!StartSimulatedDriver(sim, "cameras = mono\n", State)) return;
    {
        TZorvikCamera camera(nullptr, 0, "SimCam-2048M");
        camera.Open();
        SetCountedMovie(camera, exposureNs, binning, Frames);
        TSubscriber subscriber;
        camera.LiveView()->OnFrame()->Add(&subscriber, &TSubscriber::Frame);
        camera.OnMovie()->Add(&subscriber, &TSubscriber::Movie);
        Body(camera, sim, subscriber, binning);
        camera.Close();
    }
    qv_zorvik_uninit();
    UnloadZorvikLibrary();
}
// Live view is turned off before the subscriber is let go.
void Unsubscribe(TZorvikCamera& Camera, TSubscriber& Subscriber) {
    Camera.LiveView()->SetEnabled(false);
    Camera.LiveView()->OnFrame()->Remove(&Subscriber, &TSubscriber::Frame);
    Camera.OnMovie()->Remove(&Subscriber, &TSubscriber::Movie);
}

// Args: binning (1: the full frame, 2: 2 × 2), exposure in milliseconds.
void BM_MovieRateAgainstLiveView(benchmark::State& state) {
    constexpr std::int64_t movieFrames = 200;
    OnRateCamera(state, movieFrames, [&](TZorvikCamera& camera, SimDriverLibrary& sim, TSubscriber& subscriber,
                                         std::int32_t binning) {
        const bool first = MoviesOfProcess == 0;
        const auto frameBytes = std::size_t(2048 / binning) * std::size_t(2048 / binning) * 2;
        TMemcpySampler reference(frameBytes);
        TMovieRun run;
        for (auto _ : state) {
            run = RecordMovie(camera, sim, subscriber, reference, movieFrames);
            ++MoviesOfProcess;
        }
        Unsubscribe(camera, subscriber);
        const double memcpyNs = reference.WallNanoseconds();
        const double memcpyCpuNs = reference.CpuNanoseconds();
        // after the run, on the same cores: the copy into planes needs a movie's memory of its own
        const double memcpyPlanesNs = MemcpyIntoPlanesNanoseconds(frameBytes);
        state.counters["live_fps"] = run.LiveFps;
        state.counters["stored_fps"] = run.MovieFps;
        state.counters["stored_x_live"] = run.MovieFps / std::max(run.LiveFps, 1e-9);
        state.counters["delivered_x_live"] = run.DeliveredFps / std::max(run.LiveFps, 1e-9);
        state.counters["queued_fps"] = run.QueuedFps;
        state.counters["queued_x_live"] = run.QueuedFps / std::max(run.LiveFps, 1e-9);
        state.counters["driver_delivered"] = double(run.After.Delivered - run.Before.Delivered);
        state.counters["queued"] = double(run.Queued);
        state.counters["stored"] = double(run.Stored);
        state.counters["ring_overruns"] = double(run.After.Overruns - run.Before.Overruns);
        state.counters["missed"] = double(camera.MovieFramesMissed());
        state.counters["cold_frames"] = double(run.Cold);
        state.counters["late_planes"] = double(run.Late);
        state.counters["callback_ms"] = run.CallbackNs / 1e6;
        state.counters["memcpy_ms"] = memcpyNs / 1e6;
        state.counters["memcpy_into_planes_ms"] = memcpyPlanesNs / 1e6;
        state.counters["callback_x_memcpy"] = run.CallbackNs / memcpyNs;
        state.counters["callback_cpu_ms"] = run.CallbackCpuNs / 1e6;
        state.counters["memcpy_cpu_ms"] = memcpyCpuNs / 1e6;
        state.counters["callback_cpu_x_memcpy"] = run.CallbackCpuNs / memcpyCpuNs;
        state.counters["callback_cpu_x_memcpy_into_planes"] = run.CallbackCpuNs / memcpyPlanesNs;
        state.counters["start_ms"] = run.StartSeconds * 1e3;
        state.counters["start_hold_ms"] = run.HoldSeconds * 1e3;
        state.counters["prepare_ms"] = run.PrepareSeconds * 1e3;
        state.counters["first_movie"] = first ? 1 : 0;
    });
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

// Ten movies in a row on one camera, each after live view, as a user takes
// them in one session (every movie's planes handed back before the next):
// stored over live of the first, the second and the last of them and the
// least of all, and whether the first was the process's first movie
// (run this case alone for that: measure.sh -r 5 "movie:BM_MoviesInARow").
// Args as BM_MovieRateAgainstLiveView; one repetition per process.
void BM_MoviesInARow(benchmark::State& state) {
    constexpr std::int64_t movieFrames = 200;
    const auto movies = int(RoundsOf(10, 2));
    OnRateCamera(state, movieFrames, [&](TZorvikCamera& camera, SimDriverLibrary& sim, TSubscriber& subscriber,
                                         std::int32_t binning) {
        const bool first = MoviesOfProcess == 0;
        TMemcpySampler reference(std::size_t(2048 / binning) * std::size_t(2048 / binning) * 2);
        std::vector<double> ratios;
        std::vector<TMovieRun> runs;
        std::uint64_t overruns = 0, stored = 0;
        for (auto _ : state) {
            for (int movie = 0; movie < movies; ++movie) {
                const TMovieRun run = RecordMovie(camera, sim, subscriber, reference, movieFrames);
                ++MoviesOfProcess;
                runs.push_back(run);
                ratios.push_back(run.MovieFps / std::max(run.LiveFps, 1e-9));
                overruns += run.After.Overruns - run.Before.Overruns;
                stored += run.Stored;
            }
        }
        Unsubscribe(camera, subscriber);
        if (ratios.size() >= 2) {
            state.counters["stored_x_live_1"] = ratios[0];
            state.counters["stored_x_live_2"] = ratios[1];
            state.counters["stored_x_live_last"] = ratios.back();
            state.counters["stored_x_live_least"] = *std::min_element(ratios.begin(), ratios.end());
            // what the first two met: the press to the first frame, planes the
            // relay found unready, and the system's huge pages refused and
            // waits for compaction meanwhile
            for (std::size_t i = 0; i < 2; ++i) {
                const std::string n = "_" + std::to_string(i + 1);
                state.counters["prepare_ms" + n] = runs[i].PrepareSeconds * 1e3;
                state.counters["late_planes" + n] = double(runs[i].Late);
                state.counters["huge_fallbacks" + n] = double(runs[i].HugeFallbacks);
                state.counters["compact_stalls" + n] = double(runs[i].CompactStalls);
            }
        }
        state.counters["movies"] = double(ratios.size());
        state.counters["stored_of_all"] = double(stored) / double(std::max<std::size_t>(ratios.size(), 1) * movieFrames);
        state.counters["ring_overruns"] = double(overruns);
        state.counters["missed"] = double(camera.MovieFramesMissed());
        state.counters["first_movie"] = first ? 1 : 0;
    });
}
BENCHMARK(BM_MoviesInARow)
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1);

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
        ++MoviesOfProcess;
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
            ++MoviesOfProcess;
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
