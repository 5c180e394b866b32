// Still capture end to end on the simulated driver, both paths: the message
// path finished on the main thread (OnImageFrame) and the worker path finished
// by the image-capture thread (OnImageCapture). Live view stops for a capture
// and comes back after it; aborts end either path.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "support/CameraFixture.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsSynthetic.h"

namespace stillcapturestresstest {
namespace {

template <class T>
T* Param(TZorvikCameraInterface* Camera) {
    return dynamic_cast<T*>(Camera->Params()->FindParam(T::Identity));
}

// Receives still captures of both paths; keeps them when Keep is set (and
// frees them itself), else leaves them to the camera.
class TCaptureSink : public TObject {
public:
    explicit TCaptureSink(TZorvikCameraInterface* ACamera) : FCamera(ACamera) {
        FCamera->OnImageFrame()->Add(this, &TCaptureSink::Frame);
        FCamera->OnImageCapture()->Add(this, &TCaptureSink::Capture);
        FCamera->OnImageChange()->Add(this, &TCaptureSink::Changed);
    }
    ~TCaptureSink() override {
        FCamera->OnImageFrame()->Remove(this, &TCaptureSink::Frame);
        FCamera->OnImageCapture()->Remove(this, &TCaptureSink::Capture);
        FCamera->OnImageChange()->Remove(this, &TCaptureSink::Changed);
        for (TArray& image : Kept) image.FreeAndNull();
        for (TZorvikMetadataInterface* metadata : KeptMetadata) delete metadata;
    }
    int Frames = 0, Captures = 0, Changes = 0;
    bool Keep = false;
    bool LiveDuringDelivery = true;
    TArray Last;  // description of the last image
    TObject* LastContext = nullptr;
    bool LastHadMetadata = false;
    std::int64_t LastExposure = -1;
    double LastMean = 0;
    std::vector<TArray> Kept;
    std::vector<TZorvikMetadataInterface*> KeptMetadata;

private:
    void Take(const TArray& Image, TObject* Context, TZorvikMetadataInterface* Metadata, bool& Handled) {
        Last = Image;
        LastContext = Context;
        LastHadMetadata = Metadata != nullptr;
        LiveDuringDelivery = FCamera->IsLive();
        double sum = 0;
        if (Image.DataType() == dtUInt16) {
            const auto* p = Image.DataAs<const std::uint16_t>();
            for (std::int64_t i = 0; i < Image.PixelCount(); ++i) sum += p[i];
            LastMean = sum / double(Image.PixelCount());
        }
        if (Keep) {
            Kept.push_back(Image);
            KeptMetadata.push_back(Metadata);
            Handled = true;
        }
    }
    void Frame(TZorvikCameraInterface*, TArray Image, TFrameContext Context, bool& Handled) {
        ++Frames;
        Take(Image, Context.CallContext, Context.Metadata, Handled);
    }
    void Capture(TZorvikCameraInterface*, const TArray& Image, const TImageCaptureContext& Context, bool& Handled) {
        ++Captures;
        LastExposure = Context.FrameSettings.ExposureTime;
        Take(Image, Context.CallContext, Context.Metadata, Handled);
    }
    void Changed(TZorvikCameraInterface*) { ++Changes; }
    TZorvikCameraInterface* FCamera;
};

class StillCaptureTest : public CameraTest {
protected:
    void StartLive() {
        sink = std::make_unique<TFrameSink>(camera.get());
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(WaitFrames(*sink, 1));
    }
    void TearDown() override {
        captures.reset();
        sink.reset();
        CameraTest::TearDown();
    }
    // Count stills have come and their capture has ended (the driver let go
    // of it after the delivery).
    bool WaitStills(int Count) {
        return PumpUntil([&] { return captures->Frames + captures->Captures == Count && !camera->IsAcquiring(); });
    }
    std::unique_ptr<TFrameSink> sink;
    std::unique_ptr<TCaptureSink> captures;
    TObject context;
};

TEST_F(StillCaptureTest, BothPathsStopLiveViewCaptureOnceAndStartItAgain) {
    MakeOpen(MonoCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    StartLive();
    for (bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker path" : "message path");
        if (worker)
            camera->AcquireImage2(2, &context);
        else
            camera->AcquireImage(2, &context);
        EXPECT_FALSE(camera->IsLive());
        EXPECT_TRUE(camera->States().Contains(csImage));
        // a second request while the first runs does nothing
        camera->AcquireImage(2, nullptr);
        camera->AcquireImage2(2, nullptr);
        ASSERT_TRUE(WaitStills(worker ? 2 : 1));
        EXPECT_EQ(captures->Frames, 1);
        EXPECT_EQ(captures->LastContext, &context);
        EXPECT_TRUE(captures->LastHadMetadata);
        EXPECT_FALSE(captures->LiveDuringDelivery);
        EXPECT_EQ(captures->Last.DataType(), dtUInt16);
        EXPECT_EQ(captures->Last.XSize(), 256);
        EXPECT_EQ(captures->Last.YSize(), 192);
        EXPECT_FALSE(camera->IsAcquiring());
        EXPECT_TRUE(camera->IsLive());
        ASSERT_TRUE(WaitFrames(*sink, 2));
    }
    EXPECT_EQ(captures->Changes, 3 + 3);  // start, ending (the driver letting go) and end on either path
}

TEST_F(StillCaptureTest, HandledKeepsTheImageAndTheProfileDecidesTheFrame) {
    MakeOpen(MonoCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    captures->Keep = true;
    Param<TZorvikParamBinning>(camera.get())->SetValue(2, 0x00020002u);
    auto* exposure = Param<TZorvikParamExposureTime>(camera.get());
    exposure->SetValue(2, 7'000'000);
    camera->AcquireImage2(2, &context);
    ASSERT_TRUE(WaitStills(1));
    EXPECT_EQ(captures->LastExposure, 7'000'000);
    camera->AcquireImage(2, &context);
    ASSERT_TRUE(PumpUntil([&] { return captures->Frames == 1; }));
    ASSERT_EQ(captures->Kept.size(), 2u);
    for (const TArray& image : captures->Kept) {
        EXPECT_TRUE(image.IsAllocated());
        EXPECT_EQ(image.XSize(), 128);
        EXPECT_EQ(image.YSize(), 96);
    }
}

TEST_F(StillCaptureTest, ColourCameraDeliversColourGreyOrTheRawMosaic) {
    MakeOpen(ColorCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    auto* output = Param<TZorvikParamColorOutput>(camera.get());
    ASSERT_NE(output, nullptr);
    const struct {
        TColorOutput Output;
        TDataType Type;
    } cases[] = {{coColor, dtColor16}, {coMono, dtUInt16}, {coRaw, dtUInt16}};
    for (const auto& c : cases) {
        output->SetValue(2, c.Output);
        for (bool worker : {false, true}) {
            const int before = captures->Frames + captures->Captures;
            if (worker)
                camera->AcquireImage2(2, nullptr);
            else
                camera->AcquireImage(2, nullptr);
            ASSERT_TRUE(WaitStills(before + 1));
            EXPECT_EQ(captures->Last.DataType(), c.Type) << int(c.Output) << worker;
            EXPECT_EQ(captures->Last.XSize(), 200);
        }
    }
}

TEST_F(StillCaptureTest, AbortDuringALongExposureEndsEitherPath) {
    MakeOpen(MonoCamera, "time_scale = 1\n");
    captures = std::make_unique<TCaptureSink>(camera.get());
    StartLive();
    Param<TZorvikParamExposureTime>(camera.get())->SetValue(2, 60'000'000'000);  // a minute
    for (bool worker : {false, true}) {
        if (worker)
            camera->AcquireImage2(2, &context);
        else
            camera->AcquireImage(2, &context);
        ASSERT_TRUE(camera->IsAcquiring());
        // the abort returns at once; the capture ends when the driver lets go
        camera->Abort(true);
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        EXPECT_FALSE(camera->States().Contains(csImage));
        EXPECT_TRUE(camera->IsLive());
        ASSERT_TRUE(WaitFrames(*sink, 2));
    }
    EXPECT_EQ(captures->Frames + captures->Captures, 0);
    // AbortImageCapture ends the worker path through its completion
    camera->AcquireImage2(2, &context);
    camera->AbortImageCapture();
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    EXPECT_TRUE(camera->IsLive());
    EXPECT_EQ(captures->Frames + captures->Captures, 0);
}

// The camera goes away during an exposure whose frame the driver holds back:
// either path ends with a message and no image, the live view stays stopped
// until the camera is back and then runs again; the next capture is whole.
// Gone while only live, the live view stops without a message; a camera gone
// away still closes.
TEST_F(StillCaptureTest, CameraRemovedDuringAnExposureEndsTheCaptureAndLiveViewComesBack) {
    MakeOpen(MonoCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    StartLive();
    for (int round = 0; round < 3; ++round) {
        const bool capture = round < 2, worker = round == 1;
        SCOPED_TRACE(!capture ? "live only" : worker ? "worker path" : "message path");
        presenter.Titles.clear();
        ASSERT_EQ(sim->sim_hold(MonoCamera, 1, 1), 1);
        if (worker)
            camera->AcquireImage2(2, &context);
        else if (capture)
            camera->AcquireImage(2, &context);
        ASSERT_EQ(camera->States().Contains(csImage), capture);
        // the exposure begins once live view's stop has ended
        ASSERT_TRUE(PumpUntil([&] { return !camera->LiveViewStopping(); }));
        ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
        ASSERT_TRUE(PumpUntil([&] { return camera->Removed() && !camera->IsAcquiring(); }));
        EXPECT_FALSE(camera->States().Contains(csImage));
        EXPECT_FALSE(camera->IsLive());
        EXPECT_EQ(presenter.Titles, capture ? std::vector<std::string>{"The image capture was ended"}
                                            : std::vector<std::string>{});
        EXPECT_EQ(captures->Frames + captures->Captures, 0);
        ASSERT_EQ(sim->sim_hold(MonoCamera, 1, 0), 1);
        ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
        ASSERT_TRUE(PumpUntil([&] { return !camera->Removed() && camera->IsLive(); }));
        ASSERT_TRUE(WaitFrames(*sink, 1));
    }
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{});
    camera->AcquireImage(2, &context);
    ASSERT_TRUE(WaitStills(1));
    EXPECT_EQ(captures->Last.XSize(), 256);
    EXPECT_TRUE(camera->IsLive());
    ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
    ASSERT_TRUE(PumpUntil([&] { return camera->Removed(); }));
    camera->Close();
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    EXPECT_FALSE(camera->Removed());
}

// An abort the driver refuses during an exposure: the driver still writes the
// frame into the capture's image, which is kept until it lets go. Meanwhile
// the next capture is reported as failed; once the driver lets go it works.
TEST_F(StillCaptureTest, RefusedAbortKeepsTheImageUntilTheDriverLetsGo) {
    MakeOpen(MonoCamera, "time_scale = 1\n");
    captures = std::make_unique<TCaptureSink>(camera.get());
    Param<TZorvikParamExposureTime>(camera.get())->SetValue(2, 200'000'000);
    for (bool worker : {false, true}) {
        SCOPED_TRACE(worker);
        if (worker)
            camera->AcquireImage2(2, &context);
        else
            camera->AcquireImage(2, &context);
        ASSERT_TRUE(camera->IsAcquiring());
        ASSERT_TRUE(sim->sim_fail("qv_exp_abort", 1, -1, 7));
        camera->Abort(false);
        // the abort ends off the main thread
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        ASSERT_TRUE(WaitDriverFrames(MonoCamera, 1));
        presenter.Titles.clear();
        camera->AcquireImage(2, &context);
        ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{"Failure to start image capture"});
        EXPECT_FALSE(camera->IsAcquiring());
        sim->sim_clear_faults();
    }
    camera->AcquireImage(2, &context);
    ASSERT_TRUE(PumpUntil([&] { return captures->Frames == 1; }));
    EXPECT_EQ(captures->Captures, 0);
}

// The frame-ready message was already posted when the capture was aborted:
// it finds no capture, delivers nothing and does not start live view twice.
TEST_F(StillCaptureTest, AbortAfterTheFrameReadyMessageLeavesNothingToFinish) {
    MakeOpen(MonoCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    QvSimStats before{};
    ASSERT_TRUE(sim->sim_stats(MonoCamera, &before));
    camera->AcquireImage(2, &context);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QvSimStats now{};
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(sim->sim_stats(MonoCamera, &now));
    } while (now.CallbacksDone == before.CallbacksDone && std::chrono::steady_clock::now() < end);
    ASSERT_GT(now.CallbacksDone, before.CallbacksDone);
    camera->Abort(false);
    // the abort ends off the main thread, however long a loaded machine takes
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsBusy(); }));
    while (CheckSynchronize(20)) {
    }
    EXPECT_EQ(captures->Frames, 0);
    // the next capture works
    camera->AcquireImage(2, &context);
    ASSERT_TRUE(PumpUntil([&] { return captures->Frames == 1; }));
}

TEST_F(StillCaptureTest, RefusedSetUpIsShownAndLiveViewComesBack) {
    MakeOpen(MonoCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    StartLive();
    for (bool worker : {false, true}) {
        presenter.Titles.clear();
        ASSERT_TRUE(sim->sim_fail("qv_exp_setup_seq", 1, 1, 7));
        if (worker)
            camera->AcquireImage2(2, &context);
        else
            camera->AcquireImage(2, &context);
        // the capture ends once the driver let go of its callback
        ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty() && !camera->IsAcquiring(); }));
        EXPECT_EQ(presenter.Titles.size(), 1u);
        EXPECT_TRUE(camera->IsLive());
        ASSERT_TRUE(WaitFrames(*sink, 2));
    }
    EXPECT_EQ(captures->Frames + captures->Captures, 0);
}

// A sequence the driver ends without a frame, not active or failed, on
// either path: the capture ends by itself, delivers nothing, says so once and
// gives live view back; the next capture works.
TEST_F(StillCaptureTest, SequenceEndedWithoutAFrameEndsTheCaptureOnce) {
    MakeOpen(MonoCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    StartLive();
    for (bool worker : {false, true}) {
        for (std::uint16_t status : {0, 4}) {
            SCOPED_TRACE(std::to_string(status) + (worker ? " worker path" : " message path"));
            presenter.Titles.clear();
            ASSERT_TRUE(sim->sim_sequence_status(MonoCamera, status, 1));
            if (worker)
                camera->AcquireImage2(2, &context);
            else
                camera->AcquireImage(2, &context);
            ASSERT_TRUE(camera->IsAcquiring());
            ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && camera->IsLive(); }));
            EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The image capture was ended"});
            EXPECT_EQ(captures->Frames + captures->Captures, 0);
        }
    }
    presenter.Titles.clear();
    camera->AcquireImage2(2, &context);
    ASSERT_TRUE(PumpUntil([&] { return captures->Captures == 1 && !camera->IsAcquiring(); }));
    EXPECT_TRUE(presenter.Titles.empty());
}

// A clock the test sets, for the capture's watch; it counts its readings.
class TStillCaptureTestClock final : public TZorvikClock {
public:
    std::int64_t Now() const override {
        fReads.fetch_add(1);
        return fNow.load();
    }
    std::int64_t SleepFor(std::int64_t) const override { return 1'000'000; }
    void Set(std::int64_t At) {
        fNow.store(At);
        fReads.store(0);
    }
    std::int64_t Reads() const { return fReads.load(); }

private:
    std::atomic<std::int64_t> fNow{0};
    mutable std::atomic<std::int64_t> fReads{0};
};

// A camera that stays busy past the exposure and readout it reports (its
// readout held), on the watch's clock set by the test: a capture of either
// path ends by itself 10 s after them, not before, with one message that says
// so, no image, and live view back; a first Abort meanwhile ends it at once
// and says nothing. The frame the camera writes once it lets go changes
// nothing, and the next capture works.
TEST_F(StillCaptureTest, ACameraBusyPastItsReadoutEndsTheCaptureOnce) {
    constexpr std::int64_t Ms = 1'000'000;
    MakeOpen(MonoCamera, "camera0.readout = 210000\n");
    captures = std::make_unique<TCaptureSink>(camera.get());
    StartLive();
    TStillCaptureTestClock clock;
    camera->SetStillCaptureClock(clock);
    Param<TZorvikParamExposureTime>(camera.get())->SetValue(2, 100 * Ms);
    const std::int64_t deadline = 100 * Ms + 210 * Ms + 10'000 * Ms;  // exposure, readout, 10 s
    std::vector<std::string> texts;
    presenter.OnExecute = [&](const TTaskDialog& Dialog) {
        texts.push_back(Dialog.Text);
        return presenter.Result;
    };
    for (bool worker : {false, true})
    for (bool abort : {false, true}) {
        SCOPED_TRACE(std::string(worker ? "worker path" : "message path") + (abort ? ", aborted" : ""));
        presenter.Titles.clear();
        texts.clear();
        clock.Set(0);
        ASSERT_EQ(sim->sim_hold(MonoCamera, 1, 1), 1);
        if (worker)
            camera->AcquireImage2(2, &context);
        else
            camera->AcquireImage(2, &context);
        ASSERT_TRUE(camera->IsAcquiring());
        // the exposure, and its watch, begin once live view's stop has ended
        ASSERT_TRUE(PumpUntil([&] { return !camera->LiveViewStopping(); }));
        clock.Set(deadline - 1);
        ASSERT_TRUE(PumpUntil([&] { return clock.Reads() >= 2; }));  // the watch saw it busy twice
        EXPECT_TRUE(camera->IsAcquiring());
        EXPECT_TRUE(presenter.Titles.empty());
        if (abort) {
            camera->Abort(true);
            ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        } else {
            clock.Set(deadline);
            ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        }
        EXPECT_FALSE(camera->States().Contains(csImage));
        ASSERT_TRUE(PumpUntil([&] { return camera->IsLive(); }));
        ASSERT_EQ(sim->sim_hold(MonoCamera, 1, 0), 1);
        ASSERT_TRUE(WaitFrames(*sink, 2));
        EXPECT_EQ(captures->Frames + captures->Captures, 0);
        EXPECT_EQ(presenter.Titles,
                  abort ? std::vector<std::string>{} : std::vector<std::string>{"The image capture was ended"});
        EXPECT_EQ(texts, abort ? std::vector<std::string>{}
                               : std::vector<std::string>{"The camera stayed busy long past its exposure and "
                                                          "readout, so no image was taken."});
    }
    camera->AcquireImage(2, &context);
    ASSERT_TRUE(PumpUntil([&] { return captures->Frames == 1 && !camera->IsAcquiring(); }));
    EXPECT_EQ(captures->Captures, 0);
}

// A camera gone: a capture of either path, a movie and auto exposure say so
// once each and take nothing; once it is back they work again.
TEST_F(StillCaptureTest, CommandsWhileTheCameraIsGoneSaySoOnce) {
    MakeOpen(MonoCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    StartLive();
    ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
    ASSERT_TRUE(PumpUntil([&] { return camera->Removed() && !camera->IsLive(); }));
    const std::vector<std::function<void()>> commands = {[&] { camera->AcquireImage(2, &context); },
                                                         [&] { camera->AcquireImage2(2, &context); },
                                                         [&] { camera->AcquireMovie(3, &context); },
                                                         [&] { camera->AutoExpose(2); }};
    for (const auto& command : commands) {
        presenter.Titles.clear();
        command();
        EXPECT_FALSE(camera->IsAcquiring());
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The camera is not responding"});
    }
    // The refusal comes before the removal's notice reaches the main thread
    // (perhaps before the driver's word): the message waits for the notice.
    camera->SetGoneWait(60'000);
    ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
    ASSERT_TRUE(PumpUntil([&] { return !camera->Removed() && camera->IsLive(); }));
    ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
    presenter.Titles.clear();
    camera->AcquireImage(2, &context);
    ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The camera is not responding"});
    EXPECT_FALSE(camera->IsAcquiring());
    ASSERT_TRUE(PumpUntil([&] { return camera->Removed(); }));
    EXPECT_EQ(captures->Frames + captures->Captures, 0);
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The camera is not responding"});
    ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
    ASSERT_TRUE(PumpUntil([&] { return !camera->Removed() && camera->IsLive(); }));
    camera->AcquireImage(2, &context);
    ASSERT_TRUE(PumpUntil([&] { return captures->Frames == 1 && !camera->IsAcquiring(); }));
}

// A camera closed and opened again under its live view streams again.
TEST_F(StillCaptureTest, LiveViewComesBackWithTheCameraOpenedAgain) {
    MakeOpen(MonoCamera);
    StartLive();
    camera->Close();
    EXPECT_FALSE(camera->IsLive());
    ASSERT_NO_THROW(camera->Open());
    EXPECT_TRUE(camera->LiveView()->Enabled());
    EXPECT_TRUE(camera->IsLive());
    ASSERT_TRUE(WaitFrames(*sink, 2));
}

// A bias frame is exposed for no time: its level is the converter offset,
// while the profile keeps its exposure, source and links.
TEST_F(StillCaptureTest, BiasImageIsExposedForNoTimeAndLeavesTheProfileAsItWas) {
    MakeOpen(MonoCamera, "camera0.scene = flat\ncamera0.motion = 0\ncamera0.flux = 100000\ncamera0.offset = 100\n");
    captures = std::make_unique<TCaptureSink>(camera.get());
    auto* exposure = Param<TZorvikParamExposureTime>(camera.get());
    exposure->SetValue(2, 10'000'000);  // 10 ms: 1000 electrons
    const TParamSource source = exposure->GetSource(2);
    const std::int64_t profile1 = exposure->GetValue(1);
    camera->AcquireImage(2, nullptr);
    ASSERT_TRUE(WaitStills(1));
    const double exposed = captures->LastMean;
    camera->AcquireBiasImage(2, nullptr);
    ASSERT_TRUE(WaitStills(2));
    EXPECT_NEAR(captures->LastMean, 100.0, 5.0);
    EXPECT_GT(exposed, captures->LastMean + 100.0);
    EXPECT_EQ(exposure->GetValue(2), 10'000'000);
    EXPECT_EQ(exposure->GetSource(2), source);
    EXPECT_EQ(exposure->GetValue(1), profile1);

    // Linked under the actions that pass a write on: the link and every
    // profile's value stay as they were.
    for (TLiveLinkAction action : {llaUnlinkOnWrite, llaTwoWayEdit}) {
        SCOPED_TRACE(int(action));
        system->SetLiveLinkAction(action);
        exposure->SetSource(3, psLink);
        const std::int64_t linked = exposure->GetValue(3);
        const int frames = captures->Frames;
        camera->AcquireBiasImage(3, nullptr);
        ASSERT_TRUE(WaitStills(frames + 1));
        EXPECT_NEAR(captures->LastMean, 100.0, 5.0);
        EXPECT_EQ(exposure->GetSource(3), psLink);
        EXPECT_EQ(exposure->GetValue(3), linked);
        EXPECT_EQ(exposure->GetValue(1), profile1);
        EXPECT_EQ(exposure->GetValue(2), 10'000'000);
    }
}

// The worker path, many times over with live view between: nothing is
// shared unguarded between the driver thread, the worker and the main thread.
TEST_F(StillCaptureTest, WorkerPathRepeatedWithLiveViewBetween) {
    MakeOpen(ColorCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    StartLive();
    for (int i = 0; i < 25; ++i) {
        camera->AcquireImage2(2, &context);
        ASSERT_TRUE(WaitStills(i + 1)) << i;
        if (i % 5 == 4) {
            camera->AcquireImage2(2, &context);
            camera->Abort(true);
        }
        ASSERT_TRUE(WaitFrames(*sink, 1));
    }
    camera->AcquireImage2(2, &context);
    captures.reset();
    sink.reset();
    camera.reset();  // the camera goes during a capture
}

// A frame the driver delivered but whose callback it holds back far past the
// exposure and readout: either path ends by itself at the deadline on the
// watch's clock, with one message that says so and no image, and returns the
// window at once (the capture ends when the driver lets go); an Abort while
// the driver holds on returns at once as well.
TEST_F(StillCaptureTest, ACallbackHeldBackEndsTheCaptureOnce) {
    constexpr std::int64_t Ms = 1'000'000;
    // without live view, whose own callback the hold would catch as well
    MakeOpen(MonoCamera);
    captures = std::make_unique<TCaptureSink>(camera.get());
    TStillCaptureTestClock clock;
    camera->SetStillCaptureClock(clock);
    std::vector<std::string> texts;
    presenter.OnExecute = [&](const TTaskDialog& Dialog) {
        texts.push_back(Dialog.Text);
        return presenter.Result;
    };
    for (bool worker : {false, true})
        for (bool abort : {false, true}) {
            SCOPED_TRACE(std::string(worker ? "worker path" : "message path") + (abort ? ", aborted" : ""));
            presenter.Titles.clear();
            texts.clear();
            clock.Set(0);
            ASSERT_EQ(sim->sim_hold(MonoCamera, 2, 1), 1);
            QvSimStats stats{};
            ASSERT_TRUE(sim->sim_stats(MonoCamera, &stats));
            const std::uint64_t delivered = stats.Delivered;
            if (worker)
                camera->AcquireImage2(2, &context);
            else
                camera->AcquireImage(2, &context);
            ASSERT_TRUE(WaitWithoutDelivering(
                [&] { return sim->sim_stats(MonoCamera, &stats) && stats.Delivered > delivered; }));
            if (abort) {
                camera->Abort(true);
            } else {
                clock.Set(60'000 * Ms);
                ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
            }
            EXPECT_TRUE(camera->IsAcquiring());  // the driver still holds on
            ASSERT_EQ(sim->sim_hold(MonoCamera, 2, 0), 1);
            ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
            while (CheckSynchronize(20)) {
            }
            EXPECT_EQ(captures->Frames + captures->Captures, 0);
            EXPECT_EQ(presenter.Titles,
                      abort ? std::vector<std::string>{} : std::vector<std::string>{"The image capture was ended"});
            if (!abort) {
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_NE(texts[0].find("did not deliver"), std::string::npos) << texts[0];
            }
        }
}

// The camera goes right after the driver delivered the frame, before the
// program took it: either path delivers the frame and says nothing untrue.
TEST_F(StillCaptureTest, AFrameDeliveredBeforeTheCameraWentIsKept) {
    for (bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker path" : "message path");
        MakeOpen(MonoCamera);
        captures = std::make_unique<TCaptureSink>(camera.get());
        QvSimStats stats{};
        ASSERT_TRUE(sim->sim_stats(MonoCamera, &stats));
        const std::uint64_t calls = stats.CallbacksDone;
        if (worker)
            camera->AcquireImage2(2, &context);
        else
            camera->AcquireImage(2, &context);
        // the frame's callback is done, then the camera goes and says so
        ASSERT_TRUE(
            WaitWithoutDelivering([&] { return sim->sim_stats(MonoCamera, &stats) && stats.CallbacksDone > calls; }));
        ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
        ASSERT_TRUE(
            WaitWithoutDelivering([&] { return sim->sim_stats(MonoCamera, &stats) && stats.CallbacksDone > calls + 1; }));
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && camera->Removed(); }));
        while (CheckSynchronize(20)) {
        }
        EXPECT_EQ(captures->Frames + captures->Captures, 1);
        EXPECT_TRUE(presenter.Titles.empty());
        ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
        captures.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

}  // namespace
}  // namespace stillcapturestresstest
