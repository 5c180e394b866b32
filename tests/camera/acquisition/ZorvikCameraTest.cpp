// The camera object on the simulated driver: opening and closing with its
// states and events, names, the settings key, and failures while opening.

#include <gtest/gtest.h>

#include "support/CameraFixture.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/RegistryHelper.h"

namespace {

class TEventLog : public TObject {
public:
    explicit TEventLog(TZorvikCameraInterface* ACamera) : FCamera(ACamera) {
        ACamera->OnOpen()->Add(this, &TEventLog::Opened);
        ACamera->OnClosing()->Add(this, &TEventLog::Closing);
        ACamera->OnClose()->Add(this, &TEventLog::Closed);
        ACamera->OnDisplayNameChange()->Add(this, &TEventLog::Renamed);
    }
    ~TEventLog() override {
        FCamera->OnOpen()->Remove(this, &TEventLog::Opened);
        FCamera->OnClosing()->Remove(this, &TEventLog::Closing);
        FCamera->OnClose()->Remove(this, &TEventLog::Closed);
        FCamera->OnDisplayNameChange()->Remove(this, &TEventLog::Renamed);
    }
    std::vector<std::string> Entries;

private:
    // Each entry names the event and what the camera holds at that moment.
    std::string State(const char* Name) {
        return std::string(Name) + (FCamera->IsOpen() ? " open" : " not-open") + " params=" +
               std::to_string(FCamera->Params()->Items().size() > 0);
    }
    void Opened(TZorvikCameraInterface*) { Entries.push_back(State("open")); }
    void Closing(TZorvikCameraInterface*) { Entries.push_back(State("closing")); }
    void Closed(TZorvikCameraInterface*) { Entries.push_back(State("close")); }
    void Renamed(TZorvikCameraInterface* Sender) { Entries.push_back("name " + Sender->DisplayName()); }
    TZorvikCameraInterface* FCamera;
};

TEST_F(CameraTest, OpensAndClosesWithStatesAndEvents) {
    Make(MonoCamera);
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    EXPECT_EQ(camera->Handle(), -1);
    TEventLog log(camera.get());
    camera->Open();
    EXPECT_EQ(camera->States(), TCameraStates{csOpen});
    EXPECT_GE(camera->Handle(), 0);
    EXPECT_FALSE(camera->Params()->Items().empty());
    EXPECT_EQ(camera->UniqueIdentity(), "SM2048-0001");
    EXPECT_NE(camera->FirmwareVersion(), "0.0.0");
    camera->Open();  // open already: nothing
    camera->Close();
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    EXPECT_EQ(camera->Handle(), -1);
    EXPECT_TRUE(camera->Params()->Items().empty());
    camera->Close();  // closed already: nothing
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"open open params=1", "closing not-open params=1",
                                                     "close not-open params=0"}));
}

TEST_F(CameraTest, NamesAndTheirRules) {
    Make(MonoCamera);
    TEventLog log(camera.get());
    EXPECT_EQ(camera->DisplayName(), MonoCamera);
    EXPECT_EQ(camera->LongName(), "SimCam-2048M (SimCam-2048M)");
    camera->SetDisplayName("  ");
    camera->SetDisplayName(MonoCamera);
    EXPECT_TRUE(log.Entries.empty());
    camera->SetDisplayName("  Left scope ");
    EXPECT_EQ(camera->DisplayName(), "Left scope");
    EXPECT_EQ(camera->LongName(), "Left scope (SimCam-2048M)");
    EXPECT_EQ(log.Entries, std::vector<std::string>{"name Left scope"});
    // Closed, the camera has no parameters: no serial number, no firmware.
    EXPECT_EQ(camera->UniqueIdentity(), "");
    EXPECT_EQ(camera->FirmwareVersion(), "0.0.0");
    camera->SetActiveCamera(false);
    EXPECT_EQ(system->ActiveCamera(), nullptr);
    camera->SetActiveCamera(true);
    EXPECT_EQ(system->ActiveCamera(), camera.get());
    EXPECT_TRUE(camera->ActiveCamera());
}

TEST_F(CameraTest, DisplayNameIsKeptUnderTheSerialNumber) {
    MakeOpen(MonoCamera);
    const std::string key = camera->RegistryKey();
    EXPECT_EQ(key, system->GetRegistryKey(prkCameras) + "\\SM2048-0001");
    camera->SetDisplayName("Left scope");
    camera->Close();
    {
        TRegistryHelper registry;
        ASSERT_TRUE(registry.OpenKey(key, false));
        EXPECT_EQ(registry.GetString("DisplayName", ""), "Left scope");
        EXPECT_TRUE(registry.KeyExists("Parameters"));
        EXPECT_TRUE(registry.KeyExists("Post Processing"));
    }
    camera = std::make_unique<TZorvikCamera>(system.get(), 0, MonoCamera);
    EXPECT_EQ(camera->DisplayName(), MonoCamera);
    camera->Open();
    EXPECT_EQ(camera->DisplayName(), "Left scope");
}

TEST_F(CameraTest, ParameterValuesSurviveClosingAndOpening) {
    MakeOpen(MonoCamera);
    auto exposure = [&] {
        return dynamic_cast<TZorvikParamExposureTime*>(camera->Params()->FindParam(TZorvikParamExposureTime::Identity));
    };
    exposure()->SetValue(1, 7'000'000);
    camera->Close();
    camera->Open();
    EXPECT_EQ(exposure()->GetValue(1), 7'000'000);
    EXPECT_EQ(exposure()->GetValue(3), 7'000'000);  // linked to profile 1
}

TEST(CameraKeyNameTest, SerialNumbersNeverBecomePathsOrSharedKeys) {
    const struct {
        const char* Serial;
        const char* Factory;
        const char* Key;
    } cases[] = {
        {"SM2048-0001", "Cam", "SM2048-0001"},
        {"  S 1  ", "Cam", "S 1"},
        {"A\\B", "Cam", "A%5CB"},
        {"..\\..\\x", "Cam", "..%5C..%5Cx"},
        {"50%", "Cam", "50%25"},
        {"a\tb", "Cam", "a%09b"},
        {"?Cam", "Cam", "%3FCam"},
        {"", "Cam\\1", "?Cam%5C1"},
        {"   ", "Cam", "?Cam"},
    };
    for (const auto& c : cases) EXPECT_EQ(CameraKeyName(c.Serial, c.Factory), c.Key) << c.Serial;
    EXPECT_NE(CameraKeyName("", "A"), CameraKeyName("", "B"));
}

TEST_F(CameraTest, CameraWithoutSerialNumberHasAKeyOfItsOwn) {
    MakeOpen(MonoCamera, "camera0.serial = \n");
    EXPECT_EQ(camera->UniqueIdentity(), "");
    EXPECT_EQ(camera->RegistryKey(), system->GetRegistryKey(prkCameras) + "\\?SimCam-2048M");
}

// A refused open, and an initialisation that fails after the driver opened
// the camera, leave exactly csClosed; the next open makes everything once.
TEST_F(CameraTest, FailedOpensLeaveTheCameraClosedAndTheNextOpenWorks) {
    MakeOpen(MonoCamera);
    const std::size_t params = camera->Params()->Items().size();
    const std::size_t features = camera->PostProcessing()->Features().size();
    camera->Close();

    const struct {
        const char* Function;
        bool Opened;  // the driver handle was opened before the failure
    } cases[] = {
        {"qv_cam_open", false},
        {"qv_cam_register_callback_ex3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Function);
        ASSERT_TRUE(sim->sim_fail(c.Function, 1, c.Opened ? -1 : 1, 7));
        TEventLog log(camera.get());
        EXPECT_ANY_THROW(camera->Open());
        sim->sim_clear_faults();
        EXPECT_EQ(camera->States(), TCameraStates{csClosed});
        EXPECT_EQ(camera->Handle(), -1);
        EXPECT_TRUE(camera->Params()->Items().empty());
        EXPECT_TRUE(camera->PostProcessing()->Features().empty());
        EXPECT_TRUE(log.Entries.empty());
        ASSERT_NO_THROW(camera->Open());
        EXPECT_EQ(camera->Params()->Items().size(), params);
        EXPECT_EQ(camera->PostProcessing()->Features().size(), features);
        camera->Close();
    }
}

TEST_F(CameraTest, RefusedOpenRaisesTheOpenFailure) {
    Make(MonoCamera);
    ASSERT_TRUE(sim->sim_fail("qv_cam_open", 1, 1, 7));
    EXPECT_THROW(camera->Open(), EZorvikOpen);
    ASSERT_TRUE(sim->sim_fail("qv_cam_register_callback_ex3", 1, 1, 7));
    EXPECT_THROW(camera->Open(), EZorvikCallbackSupportFail);
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
}

// A close the driver refuses is told once, when the camera is closed (not
// when the camera's end waits for it); the next Open tries the close again
// and opens, or says why the camera cannot be opened.
TEST_F(CameraTest, ARefusedCloseIsToldOnceAndTheNextOpenSaysWhetherItCan) {
    struct TCase {
        const char* Name;
        std::int32_t Refusals;  // of qv_cam_close (-1: every one)
        bool Opens;
    };
    for (const TCase& c : {TCase{"refused once", 1, true}, TCase{"refused for good", -1, false}}) {
        SCOPED_TRACE(c.Name);
        presenter.Titles.clear();
        presenter.Texts.clear();
        MakeOpen();
        ASSERT_TRUE(sim->sim_fail("qv_cam_close", 1, c.Refusals, 7));
        camera->BeginClose();
        ASSERT_TRUE(PumpUntil([&] { return camera->States().Contains(csClosed); }));
        while (CheckSynchronize(0)) {
        }
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The camera was not closed"});
        if (c.Opens) {
            EXPECT_NO_THROW(camera->Open());
            EXPECT_TRUE(camera->IsOpen());
        } else {
            try {
                camera->Open();
                ADD_FAILURE() << "opened";
            } catch (const EZorvik& e) {
                EXPECT_NE(e.Message().find("still refuses to close it"), std::string::npos) << e.Message();
            }
            EXPECT_FALSE(camera->IsOpen());
        }
        EXPECT_EQ(presenter.Titles.size(), 1u);
        // the camera's end waits for its close and tells nobody of a refusal
        if (camera->IsOpen()) ASSERT_TRUE(sim->sim_fail("qv_cam_close", 1, 1, 7));
        camera.reset();
        EXPECT_EQ(presenter.Titles.size(), 1u);
        sim->sim_clear_faults();
        qv_zorvik_uninit();
    }
}

TEST_F(CameraTest, PreviewMovieEnabledNotifiesOnChange) {
    Make(MonoCamera);
    int changes = 0;
    struct TCounter : TObject {
        int* Count;
        void Changed(TZorvikCameraInterface*) { ++*Count; }
    } counter;
    counter.Count = &changes;
    camera->OnMoviePreviewChange()->Add(&counter, &TCounter::Changed);
    camera->SetPreviewMovieEnabled(true);
    camera->SetPreviewMovieEnabled(true);
    camera->SetPreviewMovieEnabled(false);
    camera->OnMoviePreviewChange()->Remove(&counter, &TCounter::Changed);
    EXPECT_EQ(changes, 2);
}

// What a subscriber receives of grey and colour cameras, against a plain
// reference: the sensor image holds the stream image's pixels (a grey sample
// in red, green and blue), and the frame histogram counts the stream image's
// samples.
TEST_F(CameraTest, LiveViewHandsOnTheFramesPixelsAndTheirCounts) {
    for (const char* name : {MonoCamera, ColorCamera}) {
        SCOPED_TRACE(name);
        MakeOpen(name);
        {
        TFrameSink sink(camera.get());
        int checked = 0;
        bool same = true, counted = true;
        sink.OnEach = [&](const TLiveViewPayload& Payload) {
            const TArray& s = Payload.StreamImage;
            const TArray& sensor = Payload.SensorImage;
            if (s.IsNullOrFree() || sensor.IsNullOrFree() || s.XSize() != sensor.XSize() || s.YSize() != sensor.YSize()) {
                same = false;
                return;
            }
            const std::int64_t n = s.PixelCount();
            const int spp = s.SamplesPerPixel();
            const auto* from = s.DataAs<const std::uint16_t>();
            const auto* to = sensor.DataAs<const std::uint16_t>();
            for (std::int64_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) same = same && to[3 * i + c] == from[i * spp + (spp == 3 ? c : 0)];
            const TZorvikMultiChannelHistogram& h = Payload.SensorHistogram;
            if (h.GetChannelCount() != spp) {
                counted = false;
                return;
            }
            for (int c = 0; c < spp; ++c) {
                std::vector<std::int32_t> want(h.fDataBinCount, 0);
                for (std::int64_t i = 0; i < n; ++i) ++want[std::min<std::uint32_t>(from[i * spp + c], h.fDataBinCount - 1)];
                counted = counted && want == h.fHistograms[c].fDataHist;
            }
            ++checked;
        };
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] { return checked >= 2 || !same || !counted; }));
        EXPECT_TRUE(same);
        EXPECT_TRUE(counted);
        EXPECT_EQ(sink.LastSensorData, std::string(name) == ColorCamera ? sdColor : sdMono);
        camera->LiveView()->SetEnabled(false);
        }
        camera.reset();
        qv_zorvik_uninit();
        sim->sim_reset();
    }
}

// A colour frame that covers the sensor is shown as the sensor image by the
// stream image itself. Frames a subscriber takes keep their pixels while later
// frames arrive, and the sensor image always holds the last frame handed on,
// whether it was taken or not: a restart on a region shows that frame around
// the region.
TEST_F(CameraTest, ColourSensorImageIsTheFrameAndKeepsTheLastOneHandedOn) {
    MakeOpen(ColorCamera);
    auto* region = dynamic_cast<TZorvikParamCaptureRegion*>(camera->Params()->FindParam(TZorvikParamCaptureRegion::Identity));
    ASSERT_NE(region, nullptr);
    region->SetROI(TROI::Create(40, 120, 1, 30, 100, 1));
    auto bytesOf = [](const TArray& a) {
        const auto* b = a.DataAs<const std::uint8_t>();
        return std::vector<std::uint8_t>(b, b + a.DataSize());
    };
    for (bool take : {true, false}) {
        SCOPED_TRACE(take ? "frames taken" : "frames left");
        region->SetValue(1, 0);  // the full frame
        TFrameSink sink(camera.get());
        std::vector<std::vector<std::uint8_t>> taken;  // the bytes of each taken frame when it came
        std::vector<std::uint8_t> last;
        bool same = true, around = false, regionSeen = false;
        int full = 0;
        sink.OnEach = [&](const TLiveViewPayload& Payload) {
            const TArray& s = Payload.StreamImage;
            if (!Payload.Frame.TrueROI) {
                const TArray& sensor = Payload.SensorImage;
                same = same && s.DataType() == dtColor16 && sensor.DataType() == dtColor16 &&
                       s.XSize() == sensor.XSize() && s.YSize() == sensor.YSize() && bytesOf(s) == bytesOf(sensor);
                last = bytesOf(s);
                if (take) taken.push_back(last);
                // stopped from the frame event, this frame is the last one made
                if (++full == 4) camera->LiveView()->SetEnabled(false);
                return;
            }
            if (regionSeen) return;
            regionSeen = true;
            // the rows above and below the region hold the last full frame
            const TArray& sensor = Payload.SensorImage;
            const std::int64_t row = 6 * std::int64_t(sensor.XSize());
            const auto now = bytesOf(sensor);
            around = now.size() == last.size() && std::equal(now.begin(), now.begin() + 28 * row, last.begin()) &&
                     std::equal(now.begin() + 104 * row, now.end(), last.begin() + 104 * row);
        };
        sink.TakeImages = take;
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] { return full >= 4 && !camera->IsLive(); }));
        EXPECT_TRUE(same);
        ASSERT_EQ(taken.size(), take ? sink.Taken.size() : 0u);
        for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(bytesOf(sink.Taken[i]), taken[i]) << i;
        for (TArray& a : sink.Taken) a.FreeAndNull();

        region->SetValue(1, 1);  // "Region of Interest"
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] { return regionSeen; }));
        camera->LiveView()->SetEnabled(false);
        EXPECT_TRUE(around);
        for (TArray& a : sink.Taken) a.FreeAndNull();
    }
}

}  // namespace
