// Frames per second of the simulated camera driver, beside memcpy of the same
// 8 MiB, the least a program does with a frame:
//  - Render: one 2048 x 2048 16-bit frame of the image model, on one thread,
//    each round beside a round of the memcpy (see Interleaved.h);
//  - Driver: the library itself in continuous acquisition as fast as it can, each
//    frame copied out in the end-of-frame callback as the live view does; the
//    memcpy sampled between its frames (TMemcpySampler), "x_ref" the time per
//    frame over it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Interleaved.h"
#include "simdriver/ImageModel.h"
#include "support/SimDriverLibrary.h"

namespace {

using namespace simdriver;

constexpr uint32_t kSide = 2048;
constexpr size_t kFrameBytes = size_t(kSide) * kSide * 2;

void SetBytes(benchmark::State& State)
{
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(kFrameBytes));
    State.counters["frames/s"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderFrame(benchmark::State& State)
{
    SceneMap scene;
    scene.Build(kSide, kSide, 0, SceneSpec{});
    ExposureSpec spec;
    spec.ExposureSeconds = 0.02;
    spec.Gain = 2.0;
    spec.Offset = 100.0;
    spec.ReadNoise = 6.0;
    spec.FullWell = 30000.0;
    spec.MaxValue = 65535;
    FrameModel model;
    model.Build(scene, spec);
    NoiseTable noise(1, 65536, kSide);
    Rng random(7);
    std::vector<uint16_t> frame(size_t(kSide) * kSide);
    uint32_t shift = 0;
    TMemcpyReference reference{int64_t(kFrameBytes)};
    Interleaved(
        State,
        [&] {
            model.Render(frame.data(), 0, 0, kSide, kSide, shift++ % kSide, noise, random);
            benchmark::DoNotOptimize(frame.data());
            benchmark::ClobberMemory();
        },
        reference);
    SetBytes(State);
}
BENCHMARK(BM_RenderFrame)->Apply(Repeated);

struct LiveView {
    SimDriverLibrary* Lib;
    int16_t Handle;
    std::vector<uint8_t> Copy;
    std::atomic<int64_t> Frames{0};
};

void OnFrame(void* Context)
{
    LiveView& v = *static_cast<LiveView*>(Context);
    void* frame = nullptr;
    if (v.Lib->exp_get_latest_frame(v.Handle, &frame))
        std::memcpy(v.Copy.data(), frame, v.Copy.size());
    v.Frames.fetch_add(1, std::memory_order_release);
}

void BM_DriverContinuous(benchmark::State& State)
{
    SimDriverLibrary lib(SIMDRIVER_LIBRARY);
    if (!lib.Loaded() || !lib.sim_configure("time_scale = 0; cameras = mono", nullptr, 0) || !lib.zorvik_init()) {
        State.SkipWithError("the driver library does not start");
        return;
    }
    LiveView view{&lib, -1, std::vector<uint8_t>(kFrameBytes)};
    char name[ZORVIK_CAM_NAME_LEN];
    lib.cam_get_name(0, name);
    lib.cam_open(name, &view.Handle, TZorvikCameraMode::Exclusive);
    TCCDRegion region{0, kSide - 1, 1, 0, kSide - 1, 1};
    uint32_t frameBytes = 0;
    lib.exp_setup_cont(view.Handle, 1, &region, 0, 1, &frameBytes, TZorvikCircularMode::Overwrite);
    std::vector<uint8_t> stream(size_t(frameBytes) * 4);
    lib.cam_register_callback_ex(view.Handle, TZorvikCallbackEvent::EoF, OnFrame, &view);
    lib.exp_start_cont(view.Handle, stream.data(), uint32_t(stream.size()));
    // The first frame builds the scene; it is not counted.
    while (view.Frames.load(std::memory_order_acquire) == 0)
        std::this_thread::yield();
    int64_t seen = view.Frames.load(std::memory_order_acquire);
    TMemcpySampler reference(kFrameBytes);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : State) {
        while (view.Frames.load(std::memory_order_acquire) == seen)
            std::this_thread::yield();
        seen = view.Frames.load(std::memory_order_acquire);
        reference.Tick();
    }
    const double frameNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                           double(std::max<benchmark::IterationCount>(State.iterations(), 1));
    State.counters["memcpy_ms"] = reference.WallNanoseconds() / 1e6;
    State.counters["x_ref"] = frameNs / reference.WallNanoseconds();
    lib.exp_stop_cont(view.Handle, TZorvikCCSAbortMode::HaltCloseShutter);
    lib.cam_deregister_callback(view.Handle, TZorvikCallbackEvent::EoF);
    lib.zorvik_uninit();
    SetBytes(State);
}
BENCHMARK(BM_DriverContinuous)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(RepetitionsOf(3))
    ->ReportAggregatesOnly(false);

} // namespace

BENCHMARK_MAIN();
