// Fixture of the camera tests: the simulated driver loaded as the program loads
// it, configured with small cameras and no simulated delays, initialised, and
// a real camera object on one of its cameras, with the camera-system double as
// its system and a settings store of the test's own. Frames reach the main
// thread through its queue, which the tests pump.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/acquisition/ZorvikCamera.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Format.h"
#include "platform/thread/Thread.h"
#include "support/FakeZorvikSystem.h"
#include "support/SimDriverLibrary.h"
#include "support/TempFolder.h"

#ifndef SIMDRIVER_LIBRARY
#error "SIMDRIVER_LIBRARY must name the simulated driver library"
#endif

// Small sensors and no simulated delays, so that the runs stay short under the
// sanitizers.
inline constexpr const char* SmallSimCameras =
    "time_scale = 0\n"
    "camera0.width = 256\ncamera0.height = 192\n"
    "camera1.width = 200\ncamera1.height = 150\n"
    "camera2.width = 128\ncamera2.height = 128\n";

// Pumps the main-thread queue until Done holds or a generous time passes.
inline bool PumpMainThreadUntil(const std::function<bool()>& Done,
                                std::chrono::milliseconds Limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(2);
    }
    return true;
}

// Waits until Done holds without running the main thread's queue, so that what
// the live-view thread hands on stays queued (or, inside a subscriber, while
// the subscriber still handles its frame).
inline bool WaitWithoutDelivering(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Answers every task dialog with a fixed result, or with what OnExecute
// answers when it is set, and keeps the titles and texts.
class TRecordingPresenter : public TTaskDialogPresenter {
public:
    int Execute(const TTaskDialog& Dialog) override {
        Titles.push_back(Dialog.Title);
        Texts.push_back(Dialog.Text);
        return OnExecute ? OnExecute(Dialog) : Result;
    }
    std::vector<std::string> Titles, Texts;
    int Result = -1;
    std::function<int(const TTaskDialog&)> OnExecute;
};

// Keeps what the live view delivers: frame count, the last payload's
// description, and an optional action per frame.
class TFrameSink : public TObject {
public:
    explicit TFrameSink(TZorvikCameraInterface* ACamera) : FCamera(ACamera) {
        FCamera->LiveView()->OnFrame()->Add(this, &TFrameSink::Frame);
    }
    ~TFrameSink() override { FCamera->LiveView()->OnFrame()->Remove(this, &TFrameSink::Frame); }

    int Frames = 0;
    TArray LastImage;  // description only: the pixels are not kept unless TakeImages
    TSensorData LastSensorData = sdNone;
    TFrameSettings LastFrame;
    TColorPatch LastPatch;
    std::int32_t LastChannels = 0;
    bool TakeImages = false;
    std::vector<TArray> Taken;
    std::function<void(const TLiveViewPayload&)> OnEach;


private:
    void Frame(TZorvikCameraInterface*, const TLiveViewPayload& Payload, bool& Handled) {
        ++Frames;
        LastImage = Payload.StreamImage;
        LastSensorData = Payload.SensorData;
        LastFrame = Payload.Frame;
        LastPatch = Payload.ColorPatch;
        LastChannels = Payload.SensorHistogram.GetChannelCount();
        if (TakeImages) {
            Taken.push_back(Payload.StreamImage);
            Handled = true;
        }
        if (OnEach) OnEach(Payload);
    }
    TZorvikCameraInterface* FCamera;
};

class CameraTest : public ::testing::Test {
protected:
    static constexpr const char* MonoCamera = "SimCam-2048M";
    static constexpr const char* ColorCamera = "SimCam-1392C";
    static constexpr const char* SmallCameras = SmallSimCameras;

    void SetUp() override {
        SetFormatSettings({'.', ','});
        settings = std::make_unique<TTempFolder>();
        setenv("XDG_CONFIG_HOME", settings->Path().c_str(), 1);
        ReopenCurrentUserStore();
        SetTaskDialogPresenter(&presenter);
        LoadZorvikLibrary(SIMDRIVER_LIBRARY);
        sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(sim->Loaded()) << sim->Error();
        sim->sim_reset();
        system = std::make_unique<TFakeZorvikSystem>();
    }

    void TearDown() override {
        camera.reset();
        while (CheckSynchronize(0)) {
        }
        qv_zorvik_uninit();
        qv_error_code();
        sim->sim_reset();
        sim.reset();
        UnloadZorvikLibrary();
        SetTaskDialogPresenter(nullptr);
        unsetenv("XDG_CONFIG_HOME");
        settings.reset();
    }

    // Configures the driver, initialises it and makes (not opens) a camera.
    void Make(const std::string& Name = MonoCamera, const std::string& Config = "") {
        ASSERT_EQ(sim->Configure(std::string(SmallCameras) + Config), "");
        ASSERT_TRUE(qv_zorvik_init()) << qv_error_code();
        camera = std::make_unique<TZorvikCamera>(system.get(), 0, Name);
    }
    void MakeOpen(const std::string& Name = MonoCamera, const std::string& Config = "") {
        Make(Name, Config);
        ASSERT_NO_THROW(camera->Open());
    }

    // Pumps the main-thread queue until Done holds or a generous time passes.
    bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = std::chrono::seconds(60)) {
        return PumpMainThreadUntil(Done, Limit);
    }
    // Pumps until Count more frames have been delivered to Sink. The stream must
    // not end meanwhile (no frame_limit): the live view delivers only the newest
    // frame, so of a burst that passes while the main thread is busy it delivers one.
    bool WaitFrames(TFrameSink& Sink, int Count) {
        const int target = Sink.Frames + Count;
        return PumpUntil([&] { return Sink.Frames >= target; });
    }

    // Waits until the driver's acquisition has gone on for Count more frames
    // (written into the buffer it was given, or lost because the buffer was
    // full), whether a callback is registered or not.
    bool WaitDriverFrames(const char* Camera, std::uint64_t Count) {
        QvSimStats stats{};
        auto frames = [&] { return sim->sim_stats(Camera, &stats) ? stats.Delivered + stats.Overruns : 0; };
        const std::uint64_t target = frames() + Count;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (frames() < target)
            if (std::chrono::steady_clock::now() > end) return false;
        return true;
    }

    TRecordingPresenter presenter;
    std::unique_ptr<TTempFolder> settings;
    std::unique_ptr<SimDriverLibrary> sim;
    std::unique_ptr<TFakeZorvikSystem> system;
    std::unique_ptr<TZorvikCamera> camera;
};
