// Live view end to end on the simulated driver: the callback copies the newest
// frame, the live-view thread decodes and measures it, the main thread
// delivers it. These runs also go through ThreadSanitizer, so they use small
// sensors, no simulated delays, and count frames instead of timing them.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "support/CameraFixture.h"
#include "support/FrameFigures.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikParamsSynthetic.h"

namespace {

template <class T>
T* Param(TZorvikCameraInterface* Camera) {
    return dynamic_cast<T*>(Camera->Params()->FindParam(T::Identity));
}

// What a subscriber saw of a payload: the pixels of its images and the
// figures of its histogram.
struct TSeenPayload {
    std::vector<std::uint8_t> Stream, Sensor;
    TZorvikMultiChannelHistogram Histogram;
    explicit TSeenPayload(const TLiveViewPayload& P)
        : Stream(Bytes(P.StreamImage)), Sensor(Bytes(P.SensorImage)), Histogram(P.SensorHistogram) {}
    static std::vector<std::uint8_t> Bytes(const TArray& A) {
        if (A.IsNullOrFree()) return {};
        const auto* b = static_cast<const std::uint8_t*>(A.Data());
        return std::vector<std::uint8_t>(b, b + A.DataSize());
    }
    bool Same(const TLiveViewPayload& P) const {
        const TZorvikMultiChannelHistogram& h = P.SensorHistogram;
        return Stream == Bytes(P.StreamImage) && Sensor == Bytes(P.SensorImage) &&
               h.GetChannelCount() == Histogram.GetChannelCount() && h.fGlobalMax == Histogram.fGlobalMax &&
               h.fGlobalMean == Histogram.fGlobalMean && h.fGlobalVariance == Histogram.fGlobalVariance &&
               (h.fHistograms.empty() || h.fHistograms[0].fDataHist == Histogram.fHistograms[0].fDataHist);
    }
};

TEST_F(CameraTest, MonochromeFramesReachTheSubscriber) {
    MakeOpen(MonoCamera);
    TFrameSink sink(camera.get());
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(camera->IsLive());
    ASSERT_TRUE(WaitFrames(sink, 20));
    EXPECT_EQ(sink.LastImage.DataType(), dtUInt16);
    EXPECT_EQ(sink.LastImage.XSize(), 256);
    EXPECT_EQ(sink.LastImage.YSize(), 192);
    EXPECT_EQ(sink.LastSensorData, sdMono);
    EXPECT_EQ(sink.LastChannels, 1);
    EXPECT_EQ(sink.LastFrame.Profile, 1);

    camera->LiveView()->SetEnabled(false);
    EXPECT_FALSE(camera->IsLive());
    const int delivered = sink.Frames;
    PumpUntil([] { return false; }, std::chrono::seconds(0));
    while (CheckSynchronize(20)) {
    }
    EXPECT_EQ(sink.Frames, delivered);
    const TLiveViewCounts counts = camera->LiveViewCounts();
    EXPECT_EQ(counts.DeliveredFrames, std::uint64_t(delivered));
    EXPECT_GE(counts.CopiedFrames, counts.ProcessedFrames);
    EXPECT_GE(counts.ProcessedFrames, counts.DeliveredFrames);
}

TEST_F(CameraTest, ColourCameraDeliversDecodedColourAndBinnedGrey) {
    MakeOpen(ColorCamera);
    TFrameSink sink(camera.get());
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitFrames(sink, 5));
    EXPECT_EQ(sink.LastImage.DataType(), dtColor16);
    EXPECT_EQ(sink.LastSensorData, sdColor);
    EXPECT_EQ(sink.LastChannels, 3);

    // Binned, the mosaic cannot be decoded: grey frames of the binned size.
    Param<TZorvikParamBinning>(camera.get())->SetValue(1, 0x00020002u);
    ASSERT_TRUE(PumpUntil([&] { return sink.LastImage.XSize() == 100; }));
    EXPECT_EQ(sink.LastImage.DataType(), dtUInt16);
    EXPECT_EQ(sink.LastImage.YSize(), 75);
    EXPECT_EQ(sink.LastSensorData, sdMono);
    EXPECT_TRUE(camera->IsLive());
}

// A region with an odd origin is widened to whole colour tiles for decoding;
// the decoded stream lands on the sensor image at the widened origin, also
// when the region reaches the sensor's last column and row.
TEST_F(CameraTest, ColourRegionIsPlacedAtItsAlignedOrigin) {
    MakeOpen(ColorCamera);
    auto* region = Param<TZorvikParamCaptureRegion>(camera.get());
    ASSERT_NE(region, nullptr);
    region->SetROI(TROI::Create(51, 199, 1, 33, 149, 1));
    region->SetValue(1, 1);  // "Region of Interest"
    TFrameSink sink(camera.get());
    bool placed = false;
    TROI stream = TROI::Null();
    sink.OnEach = [&](const TLiveViewPayload& Payload) {
        if (!Payload.Frame.TrueROI || Payload.StreamImage.DataType() != dtColor16) return;
        stream = Payload.Frame.StreamROI;
        const TArray& s = Payload.StreamImage;
        const TArray& sensor = Payload.SensorImage;
        // the stream's first and last pixel at their places on the sensor image
        placed = std::memcmp(s.Address(0, 0), sensor.Address(stream.s1, stream.p1), 6) == 0 &&
                 std::memcmp(s.Address(s.XMax(), s.YMax()), sensor.Address(stream.s2, stream.p2), 6) == 0;
    };
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return !stream.IsNull(); }));
    EXPECT_EQ(stream.s1, 50);
    EXPECT_EQ(stream.p1, 32);
    EXPECT_EQ(stream.s2, 199);
    EXPECT_EQ(stream.p2, 149);
    EXPECT_TRUE(placed);
    EXPECT_EQ(sink.LastSensorData, sdColor);
}

TEST_F(CameraTest, ParameterChangedWhileLiveRestartsLiveViewWithIt) {
    MakeOpen(MonoCamera);
    TFrameSink sink(camera.get());
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitFrames(sink, 3));
    auto* exposure = Param<TZorvikParamExposureTime>(camera.get());
    ASSERT_NE(exposure, nullptr);
    exposure->SetValue(1, 3'000'000);  // 3 ms
    ASSERT_TRUE(PumpUntil([&] { return sink.LastFrame.ExposureTime == 3'000'000; }));
    Param<TZorvikParamBinning>(camera.get())->SetValue(1, 0x00020002u);
    ASSERT_TRUE(PumpUntil([&] { return sink.LastImage.XSize() == 128; }));
    EXPECT_EQ(sink.LastImage.YSize(), 96);
    EXPECT_EQ(sink.LastFrame.ExposureTime, 3'000'000);
    EXPECT_TRUE(camera->IsLive());
}

// While the subscriber is busy with one frame the camera goes on delivering
// to the callback; those frames are dropped by the callback or decoded and
// dropped by the worker, never queued.
TEST_F(CameraTest, SlowSubscriberLowersTheDisplayRateNotTheCameraRate) {
    MakeOpen(MonoCamera);
    TFrameSink sink(camera.get());
    bool waited = false;
    bool cameraWentOn = false;
    TLiveViewCounts during;
    sink.OnEach = [&](const TLiveViewPayload&) {
        if (waited) return;
        waited = true;
        const std::uint64_t start = camera->LiveViewCounts().CallbackFrames;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!cameraWentOn && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cameraWentOn = camera->LiveViewCounts().CallbackFrames >= start + 20;
        }
        during = camera->LiveViewCounts();
    };
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitFrames(sink, 2));
    camera->LiveView()->SetEnabled(false);
    // the stop returns at once; a callback still on its way is counted as
    // come but not yet as copied or dropped until the stop has ended
    camera->WaitLiveViewStopped();
    EXPECT_TRUE(cameraWentOn);
    // one frame was being shown while at least 20 came from the camera
    EXPECT_EQ(during.DeliveredFrames, 0u);
    EXPECT_GE(during.CallbackFrames, 20u);
    const TLiveViewCounts counts = camera->LiveViewCounts();
    EXPECT_EQ(counts.CallbackFrames, counts.CopiedFrames + counts.DroppedFrames);
    EXPECT_GE(counts.CallbackFrames - counts.DeliveredFrames, 18u);
}

TEST_F(CameraTest, SubscriberMayKeepTheFrames) {
    MakeOpen(MonoCamera);
    TFrameSink sink(camera.get());
    sink.TakeImages = true;
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitFrames(sink, 5));
    camera->LiveView()->SetEnabled(false);
    ASSERT_GE(sink.Taken.size(), 5u);
    for (std::size_t i = 1; i < sink.Taken.size(); ++i) EXPECT_NE(sink.Taken[i].Data(), sink.Taken[i - 1].Data());
    for (TArray& image : sink.Taken) {
        EXPECT_TRUE(image.IsAllocated());
        image.FreeAndNull();
    }
}

TEST_F(CameraTest, StartFailuresLeaveLiveViewOffAndTheNextStartWorks) {
    MakeOpen(MonoCamera);
    TFrameSink sink(camera.get());
    for (const char* function : {"qv_cam_register_callback_ex", "qv_exp_setup_cont", "qv_exp_start_cont"}) {
        SCOPED_TRACE(function);
        ASSERT_TRUE(sim->sim_fail(function, 1, 1, 7));
        EXPECT_THROW(camera->LiveView()->SetEnabled(true), EZorvikStartLiveViewFail);
        EXPECT_FALSE(camera->IsLive());
        EXPECT_EQ(camera->States(), TCameraStates{csOpen});
        camera->LiveView()->SetEnabled(false);
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(camera->IsLive());
        ASSERT_TRUE(WaitFrames(sink, 2));
        camera->LiveView()->SetEnabled(false);
        // the next row's start meets the driver itself (not after this stop)
        ASSERT_TRUE(PumpUntil([&] { return !camera->LiveViewStopping(); }));
    }
}

// A stop the driver refuses: the driver goes on writing into the live view's
// stream, which is kept until the driver lets go of it. While it keeps
// refusing, a restart is reported as failed; once it lets go, live view comes
// back.
TEST_F(CameraTest, RefusedStopKeepsTheStreamUntilTheDriverLetsGo) {
    MakeOpen(MonoCamera);
    TFrameSink sink(camera.get());
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitFrames(sink, 2));
    ASSERT_TRUE(sim->sim_fail("qv_exp_stop_cont", 1, -1, 7));
    ASSERT_TRUE(sim->sim_fail("qv_exp_abort", 1, -1, 7));
    camera->LiveView()->SetEnabled(false);
    EXPECT_FALSE(camera->IsLive());
    ASSERT_TRUE(PumpUntil([&] { return !camera->LiveViewStopping(); }));
    ASSERT_TRUE(WaitDriverFrames(MonoCamera, 3));
    EXPECT_THROW(camera->LiveView()->SetEnabled(true), EZorvikStartLiveViewFail);
    EXPECT_FALSE(camera->IsLive());
    ASSERT_TRUE(WaitDriverFrames(MonoCamera, 3));
    sim->sim_clear_faults();
    camera->StartLiveView();
    EXPECT_TRUE(camera->IsLive());
    ASSERT_TRUE(WaitFrames(sink, 2));
}

TEST_F(CameraTest, DisabledOrClosedLiveViewDoesNotStart) {
    Make(MonoCamera);
    camera->StartLiveView();
    EXPECT_FALSE(camera->IsLive());
    camera->Open();
    camera->StartLiveView();  // the live-view object is disabled
    EXPECT_FALSE(camera->IsLive());
    EXPECT_EQ(camera->States(), TCameraStates{csOpen});
}

// Starts, stops and restarts while frames flow, then the camera goes while
// live: nothing is used after it was changed or freed.
TEST_F(CameraTest, RestartsAndDestructionWhileFramesFlow) {
    MakeOpen(ColorCamera);
    auto owned = std::make_unique<TFrameSink>(camera.get());
    TFrameSink& sink = *owned;
    camera->LiveView()->SetEnabled(true);
    auto* binning = Param<TZorvikParamBinning>(camera.get());
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(WaitFrames(sink, 1)) << i;
        switch (i % 3) {
        case 0:
            camera->StopLiveView();
            camera->StartLiveView();
            break;
        case 1:
            binning->SetValue(1, i % 2 ? 0x00020002u : 0x00010001u);
            break;
        default:
            camera->LiveView()->SetSaturationEnabled(!camera->LiveView()->SaturationEnabled());
            break;
        }
    }
    ASSERT_TRUE(WaitFrames(sink, 1));
    EXPECT_TRUE(camera->IsLive());
    owned.reset();
    camera.reset();
    while (CheckSynchronize(10)) {
    }
}

// The hand-over, each order forced: a delivery queued before a restart and
// served after it sends nothing; the first frame delivered is the new live
// view's, with its own histogram.
TEST_F(CameraTest, ADeliveryQueuedBeforeARestartDeliversNothingAfterIt) {
    MakeOpen(ColorCamera);
    TFrameSink sink(camera.get());
    std::vector<std::int64_t> exposures;
    int wrong = 0;
    sink.OnEach = [&](const TLiveViewPayload& P) {
        exposures.push_back(P.Frame.ExposureTime);
        if (!P.Histograms || !HistogramIsOfFrame(P.SensorHistogram, P.StreamImage)) ++wrong;
    };
    auto* exposure = Param<TZorvikParamExposureTime>(camera.get());
    ASSERT_NE(exposure, nullptr);
    exposure->SetValue(1, 2'000'000);
    auto handedOn = [&] { return camera->LiveViewCounts().HandedOnFrames; };
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitWithoutDelivering([&] { return handedOn() >= 1; }));
    camera->StopLiveView();
    exposure->SetValue(1, 3'000'000);
    camera->StartLiveView();
    ASSERT_TRUE(camera->IsLive());
    // The start goes to the driver once the stop has ended, which is told
    // behind the queued delivery: the test ends it here, so that the new
    // live view hands a frame on behind the old one's delivery.
    camera->WaitLiveViewStopped();
    ASSERT_TRUE(WaitWithoutDelivering([&] { return handedOn() >= 2; }));
    ASSERT_TRUE(PumpUntil([&] { return sink.Frames >= 3; }));
    camera->LiveView()->SetEnabled(false);
    while (CheckSynchronize(0)) {
    }
    ASSERT_FALSE(exposures.empty());
    for (std::int64_t e : exposures) EXPECT_EQ(e, 3'000'000) << "a frame of the stopped live view";
    EXPECT_EQ(wrong, 0);
    // stopped with a delivery queued: it sends nothing either
    const int delivered = sink.Frames;
    const std::uint64_t before = handedOn();
    ASSERT_TRUE(PumpUntil([&] { return !camera->LiveViewStopping(); }));
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitWithoutDelivering([&] { return handedOn() > before; }));
    camera->StopLiveView();
    while (CheckSynchronize(0)) {
    }
    EXPECT_EQ(sink.Frames, delivered);
}

// A subscriber that stops and restarts live view (with another binning:
// frames of another shape and type) inside its handler, and runs the main
// thread's queue there (the restart reaches the driver once the stop has
// ended) while the new live view's thread goes on: the payload it handles
// stays as it was.
TEST_F(CameraTest, ASubscriberRestartingLiveViewInItsHandlerKeepsItsFrameUnchanged) {
    MakeOpen(ColorCamera);
    TFrameSink sink(camera.get());
    auto* binning = Param<TZorvikParamBinning>(camera.get());
    ASSERT_NE(binning, nullptr);
    int restarts = 0, changed = 0, wrong = 0;
    sink.OnEach = [&](const TLiveViewPayload& P) {
        if (!P.Histograms || !HistogramIsOfFrame(P.SensorHistogram, P.StreamImage)) ++wrong;
        if (restarts >= 4) return;
        ++restarts;
        const TSeenPayload seen(P);
        const std::uint64_t processed = camera->LiveViewCounts().ProcessedFrames;
        camera->StopLiveView();
        binning->SetValue(1, restarts % 2 ? 0x00020002u : 0x00010001u);
        camera->StartLiveView();
        EXPECT_TRUE(PumpUntil([&] { return camera->LiveViewCounts().ProcessedFrames >= processed + 3; }));
        if (!seen.Same(P)) ++changed;
        if (!HistogramIsOfFrame(P.SensorHistogram, P.StreamImage)) ++wrong;
    };
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return restarts >= 4 && sink.Frames >= 8; }));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(camera->IsLive());
    EXPECT_EQ(sink.LastImage.DataType(), dtColor16) << "frames of the last start only";
}

// A subscriber that runs the main thread's queue inside its handler while the
// thread goes on: no other frame is delivered meanwhile, its own stays.
TEST_F(CameraTest, ASubscriberPumpingTheQueueGetsNoFrameInsideItsOwn) {
    MakeOpen(MonoCamera);
    TFrameSink sink(camera.get());
    int nested = 0, changed = 0, pumped = 0;
    bool inside = false;
    sink.OnEach = [&](const TLiveViewPayload& P) {
        if (inside) ++nested;
        if (pumped >= 3) return;
        ++pumped;
        const TSeenPayload seen(P);
        const std::uint64_t processed = camera->LiveViewCounts().ProcessedFrames;
        inside = true;
        while (camera->LiveViewCounts().ProcessedFrames < processed + 5) CheckSynchronize(1);
        inside = false;
        if (!seen.Same(P)) ++changed;
    };
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return pumped >= 3 && sink.Frames >= 5; }));
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(changed, 0);
}

// Histograms are counted for the frames somebody reads: a subscriber that
// answers the demand gets them only when it asks; one that does not answer
// gets them always.
TEST_F(CameraTest, HistogramsAreCountedOnlyForFramesWhoseReadersAskForThem) {
    struct TReader : TObject {
        bool Want = false;
        int With = 0, Without = 0, Wrong = 0;
        void Demand(TZorvikCameraInterface*, bool& Histograms) {
            if (Want) Histograms = true;
        }
        void Frame(TZorvikCameraInterface*, const TLiveViewPayload& P, bool&) {
            if (!P.Histograms) {
                ++Without;
                if (P.SensorHistogram.GetChannelCount() != 0 || P.ROIHistogram.GetChannelCount() != 0) ++Wrong;
            } else {
                ++With;
                if (!HistogramIsOfFrame(P.SensorHistogram, P.StreamImage)) ++Wrong;
            }
        }
        int Frames() const { return With + Without; }
    } reader;
    // The camera at 200 frames a second of real time: the reader's check of
    // each frame is slow, and a camera without delays would have the
    // live-view thread decode hundreds of frames meanwhile that nobody reads.
    MakeOpen(ColorCamera, "time_scale = 1\ncamera1.rate = 200\n");
    TZorvikLiveViewInterface* lv = camera->LiveView();
    lv->OnFrame()->Add(&reader, &TReader::Frame);
    lv->OnFrameDemand()->Add(&reader, &TReader::Demand);
    auto frames = [&](int Count) {
        const int target = reader.Frames() + Count;
        return PumpUntil([&] { return reader.Frames() >= target; });
    };
    lv->SetEnabled(true);
    ASSERT_TRUE(frames(6));
    EXPECT_LE(reader.With, 1) << "only the first frame of a start is counted unasked";
    const std::uint64_t counted = camera->LiveViewCounts().CountedFrames;
    EXPECT_LE(counted, 1u);
    reader.Want = true;
    reader.With = reader.Without = 0;
    ASSERT_TRUE(frames(6));
    EXPECT_LE(reader.Without, 1) << "asked: every frame but one handed on before the answer";
    EXPECT_GE(camera->LiveViewCounts().CountedFrames, counted + 5);
    // a reader that does not answer reads every frame's histograms
    reader.Want = false;
    {
        TFrameSink sink(camera.get());
        reader.With = reader.Without = 0;
        ASSERT_TRUE(frames(6));
        EXPECT_LE(reader.Without, 1);
    }
    lv->SetEnabled(false);
    lv->OnFrameDemand()->Remove(&reader, &TReader::Demand);
    lv->OnFrame()->Remove(&reader, &TReader::Frame);
    EXPECT_EQ(reader.Wrong, 0);
}

TEST_F(CameraTest, CloseWhileLiveStopsLiveView) {
    MakeOpen(MonoCamera);
    TFrameSink sink(camera.get());
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitFrames(sink, 2));
    camera->Close();
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    const int delivered = sink.Frames;
    while (CheckSynchronize(20)) {
    }
    EXPECT_EQ(sink.Frames, delivered);
    camera->Open();
    camera->StartLiveView();
    ASSERT_TRUE(WaitFrames(sink, 2));
}

}  // namespace
