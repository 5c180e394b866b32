// Auto exposure and colour balance on a patch against the simulated driver's
// known response: a flat, still scene of known flux, gain and offset.

#include <gtest/gtest.h>

#include <cmath>

#include "support/CameraFixture.h"
#include "camera/acquisition/Histogram.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/thread/Thread.h"
#include "support/ScriptedDialogs.h"

namespace {

template <class T>
T* Param(TZorvikCameraInterface* Camera) {
    return dynamic_cast<T*>(Camera->Params()->FindParam(T::Identity));
}

// A flat scene of Flux electrons per second, 1 electron per ADU, offset 100,
// read noise 2 electrons.
std::string FlatScene(double Flux, int Offset = 100, double ReadNoise = 2) {
    return "camera0.scene = flat\ncamera0.motion = 0\ncamera0.flux = " + std::to_string(Flux) +
           "\ncamera0.gains = 1, 1, 1\ncamera0.offset = " + std::to_string(Offset) +
           "\ncamera0.read_noise = " + std::to_string(ReadNoise) + "\n";
}

class AutoExposeTest : public CameraTest {
protected:
    // Opens the flat-scene camera with profile 2 on a 12-bit speed, target
    // 50 %, low-light threshold 110 %.
    void OpenFlat(double Flux, const std::string& More = "", int Offset = 100, double ReadNoise = 2) {
        MakeOpen(MonoCamera, FlatScene(Flux, Offset, ReadNoise) + More);
        system->SetAutoExposeTarget(50);
        system->SetAutoExposeLowLightThreshold(110);
        auto* readout = Param<TZorvikParamReadout>(camera.get());
        ASSERT_NE(readout, nullptr);
        TZorvikSpeedInterface* speed = readout->PortTable()->FindPort(0)->SpeedTable()->FindSpeed(0);
        ASSERT_EQ(speed->Bits(), 12);
        readout->SetValue(2, speed->ADCTable()->FindADC(1));
        exposure = Param<TZorvikParamExposureTime>(camera.get());
        exposure->SetValue(2, 1'000'000'000);
        sink = std::make_unique<TImageSink>(camera.get());
    }
    void TearDown() override {
        sink.reset();
        CameraTest::TearDown();
    }

    // The high (99 %) percentile of a still capture with profile 2.
    std::int64_t CapturedPercentile() {
        const int frames = sink->Frames;
        camera->AcquireImage(2, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return sink->Frames == frames + 1; }));
        return sink->Percentile;
    }

    class TImageSink : public TObject {
    public:
        explicit TImageSink(TZorvikCameraInterface* ACamera) : FCamera(ACamera) {
            FCamera->OnImageFrame()->Add(this, &TImageSink::Frame);
            FCamera->OnAutoExposeChange()->Add(this, &TImageSink::Changed);
        }
        ~TImageSink() override {
            FCamera->OnImageFrame()->Remove(this, &TImageSink::Frame);
            FCamera->OnAutoExposeChange()->Remove(this, &TImageSink::Changed);
        }
        int Frames = 0, Changes = 0;
        std::int64_t Percentile = 0;

    private:
        void Frame(TZorvikCameraInterface*, TArray Image, TFrameContext, bool&) {
            ++Frames;
            TZorvikMultiChannelHistogram h;
            h.CreateHistogram(Image, TRect{}, 12, 12, false);
            Percentile = h.fGlobalPercentileHi;
        }
        void Changed(TZorvikCameraInterface*) { ++Changes; }
        TZorvikCameraInterface* FCamera;
    };

    TZorvikParamExposureTime* exposure = nullptr;
    std::unique_ptr<TImageSink> sink;
};

// 20000 e/s saturates 4096 ADU at 500 and 250 ms, not at 125 ms; the time
// written brings the high percentile to the target (2048) and lies near what
// the scene predicts: (2048 - 100) / 20000 s.
TEST_F(AutoExposeTest, FindsTheExposureThatBringsTheHighPercentileToTheTarget) {
    for (const char* resolutions : {"0, 1, 2", "0"}) {
        SCOPED_TRACE(resolutions);
        OpenFlat(20000, std::string("camera0.exp_res = ") + resolutions + "\n");
        const bool microseconds = std::string(resolutions) != "0";
        QvSimStats before{};
        ASSERT_TRUE(sim->sim_stats(MonoCamera, &before));
        camera->AutoExpose(2);
        QvSimStats after{};
        ASSERT_TRUE(sim->sim_stats(MonoCamera, &after));
        EXPECT_EQ(after.Produced - before.Produced, 3u);  // 500, 250, 125 ms
        EXPECT_EQ(sink->Changes, 2);
        EXPECT_FALSE(camera->IsAcquiring());
        EXPECT_TRUE(presenter.Titles.empty());
        const std::int64_t written = exposure->GetValue(2);
        // written in whole units of the run: microseconds or milliseconds
        EXPECT_EQ(written % (microseconds ? 1000 : 1000000), 0) << written;
        const double predicted = (2048.0 - 100.0) / 20000.0 * 1e9;
        EXPECT_NEAR(double(written), predicted, 0.10 * predicted);
        EXPECT_NEAR(double(CapturedPercentile()), 2048.0, 0.05 * 2048.0);
        sink.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

TEST_F(AutoExposeTest, DarkSceneAsksRetryIgnoreOrQuit) {
    OpenFlat(0);
    TRecordingBusyService busy;
    // Retry starts again from 500 ms and asks again; Quit changes nothing.
    std::vector<int> answers = {0, 2};
    presenter.OnExecute = [&](const TTaskDialog& Dialog) {
        EXPECT_TRUE(Dialog.UseCommandLinks);
        EXPECT_EQ(Dialog.MainIcon, TTaskDialogIcon::Warning);
        EXPECT_TRUE(Dialog.Buttons.size() == 3u && Dialog.Buttons[0].Result == 0 &&
                    Dialog.Buttons[0].Caption == "Retry after checking the light path");
        EXPECT_EQ(Dialog.DefaultButton, 0) << "Retry is the default";
        EXPECT_EQ(busy.Depth, 1) << "the run shows the busy cursor";
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    camera->AutoExpose(2);
    EXPECT_EQ(presenter.Titles, (std::vector<std::string>(2, "Insufficient light detected")));
    EXPECT_EQ(exposure->GetValue(2), 1'000'000'000);
    EXPECT_EQ(busy.Kinds, std::vector<TBusyCursorKind>{TBusyCursorKind::HourGlass});
    EXPECT_EQ(busy.Depth, 0) << "the cursor comes back after the run";

    // Ignore goes on without asking again and estimates a (long) time.
    presenter.Titles.clear();
    presenter.OnExecute = nullptr;
    presenter.Result = 1;
    camera->AutoExpose(2);
    EXPECT_EQ(presenter.Titles.size(), 1u);
    EXPECT_NE(exposure->GetValue(2), 1'000'000'000);
    EXPECT_FALSE(camera->IsAcquiring());

    // A dialog that cannot be shown quits.
    presenter.Result = -1;
    exposure->SetValue(2, 1'000'000'000);
    camera->AutoExpose(2);
    EXPECT_EQ(exposure->GetValue(2), 1'000'000'000);
}

// Without noise a dark frame sits exactly at the offset: after Ignore no time
// can be estimated, the exposure stays and the user is told.
TEST_F(AutoExposeTest, NoSignalAboveTheOffsetKeepsTheExposure) {
    OpenFlat(0, "", 100, 0);
    presenter.Result = 1;
    camera->AutoExpose(2);
    ASSERT_EQ(presenter.Titles.size(), 2u);
    EXPECT_EQ(presenter.Titles[1], "Auto Expose kept the exposure time");
    EXPECT_EQ(exposure->GetValue(2), 1'000'000'000);
}

// An offset above the saturation ceiling saturates every frame, also at zero
// exposure: the run ends with a message instead of trying for ever.
TEST_F(AutoExposeTest, SaturatedAtZeroExposureEndsWithAMessage) {
    OpenFlat(20000, "", 4000);
    presenter.Result = 1;  // the level is below 110 % of the offset: ignore that
    camera->AutoExpose(2);
    ASSERT_EQ(presenter.Titles.size(), 2u);
    EXPECT_EQ(presenter.Titles[1], "Auto Expose could not find an exposure time");
    EXPECT_EQ(exposure->GetValue(2), 1'000'000'000);
    EXPECT_FALSE(camera->IsAcquiring());
}

TEST_F(AutoExposeTest, FailedSequenceEndsTheRun) {
    OpenFlat(20000);
    ASSERT_TRUE(sim->sim_sequence_status(MonoCamera, 4, 1));
    camera->AutoExpose(2);
    ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
    ASSERT_EQ(presenter.Titles.size(), 1u);
    EXPECT_EQ(presenter.Titles[0], "Auto-exposure failed to return an image");
    EXPECT_EQ(exposure->GetValue(2), 1'000'000'000);
    EXPECT_FALSE(camera->IsAcquiring());
}

// A Close that arrives inside the run (here from the low-light question)
// closes the camera at once and ends the run, which asks nothing more and
// writes no exposure time.
TEST_F(AutoExposeTest, CloseDuringTheRunEndsIt) {
    OpenFlat(0);
    bool closedInside = false;
    presenter.OnExecute = [&](const TTaskDialog&) {
        camera->Close();
        closedInside = camera->States() == TCameraStates{csClosed, csAcquiring, csAutoExpose};
        return 1;  // ignore: the run would go on to estimate a time
    };
    camera->AutoExpose(2);
    EXPECT_TRUE(closedInside);
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    EXPECT_EQ(presenter.Titles.size(), 1u);
    EXPECT_EQ(sink->Changes, 2);
}

// An Abort inside the run whose driver abort is refused ends the run, but the
// frame in exposure is still written into the run's image: that memory is
// kept until the driver lets go.
TEST_F(AutoExposeTest, RefusedAbortKeepsTheFrameMemoryUntilTheDriverLetsGo) {
    OpenFlat(20000, "time_scale = 1\n");
    ASSERT_TRUE(sim->sim_fail("qv_exp_abort", 1, -1, 7));
    TThread::ForceQueue(nullptr, [&] { camera->Abort(false); });
    camera->AutoExpose(2);
    // the run ends once the driver has answered the abort
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    EXPECT_EQ(exposure->GetValue(2), 1'000'000'000);
    ASSERT_TRUE(WaitDriverFrames(MonoCamera, 1));  // the 500 ms frame
    sim->sim_clear_faults();
}

TEST_F(AutoExposeTest, NothingWhileAcquiringOrClosed) {
    OpenFlat(20000);
    camera->Close();
    camera->AutoExpose(2);
    EXPECT_EQ(sink->Changes, 0);
}

// The colour camera sees a flat scene of unequal colours; a patch measured on
// the first live-view frame balances red, green and blue to within 1 %, and
// the following frames carry that balance.
TEST_F(CameraTest, BalanceOnAPatchMakesTheColoursEqual) {
    MakeOpen(ColorCamera, "camera1.scene = flat\ncamera1.motion = 0\ncamera1.flux = 200000\n"
                          "camera1.rgb = 1, 0.6, 0.3\ncamera1.read_noise = 1\n");
    Param<TZorvikParamExposureTime>(camera.get())->SetValue(1, 20'000'000);
    TChordTable patch;
    TChord* chords = patch.AllocChordArray(40);
    for (int y = 0; y < 40; ++y) chords[y] = TChord{60, 139, 50 + y, 0, 0, 0, 0};
    patch.IndexChords(true);
    camera->BalanceColorOnPatch(patch, true);

    TFrameSink sink(camera.get());
    std::vector<TColorBalance> balances;
    std::vector<std::array<double, 3>> means;
    std::uint16_t offset = 0;
    sink.OnEach = [&](const TLiveViewPayload& Payload) {
        balances.push_back(Payload.Frame.Color.Balance);
        offset = Payload.Frame.Color.ADCOffset;
        std::array<double, 3> sum{};
        for (int y = 50; y < 90; ++y)
            for (int x = 60; x < 140; ++x) {
                const auto* p = reinterpret_cast<const std::uint16_t*>(Payload.StreamImage.Address(x, y));
                for (int c = 0; c < 3; ++c) sum[c] += p[c] - double(offset);
            }
        means.push_back(sum);
        EXPECT_TRUE(Payload.ColorPatch.Display);
    };
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitFrames(sink, 4));
    camera->LiveView()->SetEnabled(false);
    ASSERT_GE(balances.size(), 4u);
    EXPECT_FALSE(balances[0].NoScale());
    for (std::size_t i = 0; i < means.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(balances[i].Equals(balances[0]));
        EXPECT_NEAR(means[i][0] / means[i][1], 1.0, 0.01);
        EXPECT_NEAR(means[i][2] / means[i][1], 1.0, 0.01);
    }
}

}  // namespace
