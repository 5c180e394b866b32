// The set-up records of acquisitions, built from the parameters of the
// simulated driver's cameras and from a collection without parameters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/params/SimCameraFixture.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"

namespace {

// Tests that call Open get a parameter collection of their own in params. A test that calls only
// Start leaves params null and must go through camera->Params(), since Param would dereference the
// null pointer.
class FrameSettings : public SimCameraTest {
protected:
    // The order matters: the collection is built on the camera that Start provides, and the camera
    // is given the collection before Initialise runs.
    void Open(const std::string& Name, const std::string& Config = "") {
        Start(Name, Config);
        params = std::make_unique<TZorvikParams>(camera.get());
        camera->SetCollection(params.get());
        params->Initialise();
    }
    // The camera lets go of the collection before params is destroyed, or it would keep a dangling
    // pointer. The base class comes last because the collection was built on its camera.
    void TearDown() override {
        if (camera) camera->SetCollection(nullptr);
        params.reset();
        SimCameraTest::TearDown();
    }
    template <class T>
    T* Param() {
        // The cast yields null when the parameter is absent or of another type, so callers assert
        // the result before using it.
        return dynamic_cast<T*>(params->FindParam(T::Identity));
    }
    std::unique_ptr<TZorvikParams> params;
};

TEST_F(FrameSettings, AMonochromeCameraStreamsItsWholeSensorInGrey) {
    Open(MonoCamera);
    const TFrameSettings s = GetFrameSettings(params.get(), 2, fkImage);
    EXPECT_FALSE(s.Color.Capable);
    EXPECT_EQ(s.Color.Layout, cloNone);
    EXPECT_EQ(s.Color.ADCOffset, 0) << "the colour record stays zero";
    EXPECT_EQ(s.OutputType, dtUInt16);
    EXPECT_EQ(s.SensorROI, TROI::Create(TSize{2048, 2048}, TSize{1, 1}));
    EXPECT_EQ(s.StreamROI, s.SensorROI) << "a null profile region streams the whole sensor";
    EXPECT_FALSE(s.TrueROI);
    EXPECT_TRUE(s.UserROI.IsNull());
    EXPECT_EQ(s.ExposureTime, 100000000);
    EXPECT_EQ(s.Profile, 2);
    EXPECT_EQ(s.Trigger, ftTimedExposure);
    // The synthetic trigger carries both modes in one value, the trigger OR-ed with the expose-out
    // mode. The cast narrows the expected value to 16 bits signed.
    EXPECT_EQ(s.ZorvikSyntheticTrigger,
              static_cast<std::int16_t>(s.ZorvikTrigger | static_cast<std::uint16_t>(s.ZorvikExposeOut)));
    EXPECT_GE(s.ZorvikBuffers, 1u);

    // the user's region in profile 2 is streamed, binned
    auto* region = Param<TZorvikParamCaptureRegion>();
    ASSERT_NE(region, nullptr);
    // The arguments are first, last and binning for s, then the same for p. Both ends are
    // inclusive, so 100 to 499 spans 400 pixels and 200 to 399 spans 200. The region itself takes
    // no profile; the next line selects it for profile 2.
    region->SetROI(TROI::Create(100, 499, 1, 200, 399, 1));
    region->SetValue(2, 1);  // "Region of Interest"
    // The settings are a copy made at the call, so s still describes the whole sensor and a new
    // record has to be fetched.
    const TFrameSettings r = GetFrameSettings(params.get(), 2, fkImage);
    EXPECT_TRUE(r.TrueROI);
    EXPECT_EQ(r.StreamROI.s1, 100);
    EXPECT_EQ(r.StreamROI.p2, 399);
    EXPECT_FALSE(r.UserROI.IsNull());

    const TOutputHistogramOptions h = GetHistogramOptions(params.get(), nullptr, 1);
    EXPECT_EQ(h.CameraBits, ReadoutFullScale(params.get(), 1) == 0xFFFF ? 16 : h.CameraBits);
    EXPECT_EQ(h.DisplayBits, 10);
    EXPECT_EQ(h.PercentLow, LoPercentF());
    EXPECT_EQ(h.PercentHigh, HiPercentF());
    // Full scale is the largest pixel value, one less than a power of two: for 16 bits, 0xFFFF + 1
    // = 65536 = 1 << 16. This ties the two functions together at whatever depth the readout has.
    EXPECT_EQ(std::uint32_t(ReadoutFullScale(params.get(), 1)) + 1, std::uint32_t(1) << h.CameraBits);
}

TEST_F(FrameSettings, AColourCameraDecodesAlignedUnlessBinned) {
    Open(ColorCamera);
    const TFrameSettings s = GetFrameSettings(params.get(), 1, fkImage);
    ASSERT_TRUE(s.Color.Capable);
    EXPECT_EQ(s.Color.Layout, cloRGGB);
    EXPECT_EQ(s.Color.Output, coColor);
    EXPECT_EQ(s.OutputType, dtColor16);
    EXPECT_GT(s.Color.Balance.fDivisor, 0);
    std::int32_t offset = -1;
    ASSERT_TRUE(ReadoutOffset(params.get(), 1, offset));
    EXPECT_EQ(s.Color.ADCOffset, offset);
    // The RGGB pattern repeats every two pixels. An even start keeps red in the first column,
    // where a start of 101 would put green there, and an even width leaves no half cell at the
    // end.
    EXPECT_EQ(s.StreamROI.s1 % 2, 0);
    EXPECT_EQ((s.StreamROI.s2 - s.StreamROI.s1 + 1) % 2, 0);

    auto* binning = Param<TZorvikParamBinning>();
    ASSERT_NE(binning, nullptr);
    // One factor sits in each 16-bit half, so 0x00020002 means 2 by 2.
    ASSERT_TRUE(binning->Supports(0x00020002u)) << "the colour camera offers 2 x 2";
    binning->SetValue(1, 0x00020002u);
    const TFrameSettings b = GetFrameSettings(params.get(), 1, fkImage);
    EXPECT_EQ(b.OutputType, dtUInt16) << "binning mixes the mosaic: grey";
    EXPECT_EQ(b.StreamROI.sBin, 2);
    EXPECT_EQ(b.StreamROI.s1, b.SensorROI.s1);
}

// With no parameters to ask, the expected fallbacks agree with each other: a full scale of 0xFFFF
// goes with 16 camera bits. A null collection gets the same full scale as an empty one.
TEST_F(FrameSettings, ACollectionWithoutParametersGivesTheFallbacks) {
    Start(FastCamera);  // the camera double's own collection has no parameters
    const TFrameSettings s = GetFrameSettings(camera->Params(), 0, fkMovie);
    EXPECT_EQ(s.StreamROI.GetBinning(), (TSize{1, 1}));
    EXPECT_EQ(s.ZorvikExposeOut, TZorvikExposeOutMode(0));
    EXPECT_EQ(s.ZorvikBuffers, 1u);
    EXPECT_FALSE(s.Color.Capable);
    EXPECT_EQ(GetHistogramOptions(camera->Params(), nullptr, 0).CameraBits, 16);
    EXPECT_EQ(ReadoutFullScale(camera->Params(), 1), 0xFFFF);
    std::int32_t destination = 5;
    EXPECT_FALSE(DataDestination(camera->Params(), 1, destination));
    EXPECT_EQ(ReadoutFullScale(nullptr, 0), 0xFFFF);
}

TEST_F(FrameSettings, ElapsedTimeLapseCountsItsFramesAndSurvivesAZeroInterval) {
    Open(MonoCamera);
    auto* method = Param<TZorvikParamMovieMethod>();
    auto* trigger = Param<TZorvikParamMovieTrigger>();
    auto* duration = Param<TZorvikParamMovieDuration>();
    auto* interval = Param<TZorvikParamMovieTimeLapseInterval>();
    ASSERT_TRUE(method && trigger && duration && interval);
    ASSERT_TRUE(trigger->SupportedTriggers().Contains(ftTimeLapse));
    method->SetValue(3, mmElapsedTime);
    trigger->SetValue(3, ftTimeLapse);
    duration->SetValue(3, 10'000'000'000);
    interval->SetValue(3, 3'000'000'000);
    const TMovieOptions m = GetMovieOptions(params.get(), 3);
    // Frames fall due at 0, 3, 6 and 9 thousand million, and the next, at 12, lies beyond the
    // duration of 10. The frame at time zero counts too, hence 4 rather than 10 / 3 = 3.
    EXPECT_EQ(m.FrameCount, 4);
    EXPECT_EQ(m.TriggerIntegrity, TTriggerIntegrity(0));

    // profile 1 holds an interval of 0 and a duration of 0: no division by zero
    method->SetValue(1, mmElapsedTime);
    trigger->SetValue(1, ftTimeLapse);
    const TMovieOptions live = GetMovieOptions(params.get(), 1);
    // Even with no duration, the frame at time zero remains.
    EXPECT_EQ(live.FrameCount, 1);
    const TMovieSettings ms = GetMovieSettings(params.get(), 3);
    EXPECT_EQ(ms.FrameSettings.Trigger, ftTimeLapse);
    EXPECT_EQ(ms.MovieOptions.FrameCount, 4);
}

TEST_F(FrameSettings, TheLiveViewDecidesThePixelMaskAndLogarithmicBins) {
    Open(MonoCamera);
    TZorvikLiveView lv(camera.get());
    lv.SetSaturationEnabled(true);
    lv.SetHistogramOptions({hoXLogarithmic});
    const TPixelMask mask = GetPixelMask(&lv);
    EXPECT_TRUE(mask.Enabled);
    EXPECT_EQ(mask.Threshold, ReadoutFullScale(params.get(), 1)) << "no level set: full scale of live view's readout";
    // No mask data comes with it: here the mask works by its threshold alone.
    EXPECT_EQ(mask.Mask.Data(), nullptr);
    EXPECT_TRUE(GetHistogramOptions(params.get(), &lv, 1).LogarithmicBins);
    lv.SetSaturationThreshold(100);
    // A level set by the user replaces the full scale. The mask is fetched again because the
    // earlier one is a copy.
    EXPECT_EQ(GetPixelMask(&lv).Threshold, 100);
}

}  // namespace

namespace {

TEST_F(FrameSettings, AFirstStartLocksTheHistogramAtZeroForColourCamerasOnly) {
    Open(ColorCamera);
    TZorvikLiveView colour(camera.get());
    // Emptied first, so that the lock found below must come from ReadOptions.
    colour.SetHistogramOptions({});
    colour.ReadOptions();
    EXPECT_TRUE(colour.HistogramOptions().Contains(hoXLockAtZero));

    // a colour camera keeps the colour traces it stored
    colour.SetStatisticsHistoryOptions({shoRed, shoBlue});
    colour.WriteOptions();
    // A second object shares no members with the first, so the traces have to travel through what
    // WriteOptions stored.
    TZorvikLiveView again(camera.get());
    again.ReadOptions();
    EXPECT_TRUE(again.StatisticsHistoryOptions().Contains(shoRed));
    EXPECT_TRUE(again.StatisticsHistoryOptions().Contains(shoBlue));
}

TEST_F(FrameSettings, AFirstStartLeavesTheHistogramFreeForMonochromeCameras) {
    Open(MonoCamera);
    TZorvikLiveView mono(camera.get());
    mono.ReadOptions();
    EXPECT_FALSE(mono.HistogramOptions().Contains(hoXLockAtZero));
    EXPECT_EQ(mono.SaturationThreshold(), ReadoutFullScale(params.get(), 1));
    // Being below 0xFFFF shows that the threshold came from the readout and not from the 16-bit
    // fallback given without parameters.
    EXPECT_LT(mono.SaturationThreshold(), 0xFFFF) << "the simulated camera's live-view readout has fewer than 16 bits";
}

}  // namespace

#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "documents/ApplicationServer.h"

namespace {

TEST_F(FrameSettings, ACaptureForTheDefaultFolderIsSavedThereUnderItsPrefix) {
    Open(MonoCamera);
    TTempFolder documents;
    // Kept so that the user folder can be put back at the end, after the temporary one has served.
    const std::string previous = UserFolderPath();
    SetUserFolderPath(documents.Path());
    auto server = std::make_unique<TApplicationServer>();
    TheApplicationServer = server.get();
    TZorvikApplicationUtils utils(camera.get());
    // Read, changed and written back whole, so the other naming settings keep their values.
    TAutoNameSettings names = system->AutoNameSettings();
    names.Prefix = "Cells";
    system->SetAutoNameSettings(names);
    auto* destination = Param<TZorvikParamDataDestination>();
    ASSERT_NE(destination, nullptr);
    destination->SetValue(2, 1);  // "Default Folder"

    // Delivers a 4 x 4 image as an acquisition with the given profile would, with utils passed
    // along as the call context. The profile decides the destination. The resulting document is
    // taken from the end of the server's list, so the pointer is for use only while the server
    // lives.
    auto capture = [&](std::int32_t profile) {
        TImageCaptureContext context;
        context.CallContext = &utils;
        context.FrameSettings.Profile = profile;
        TArray image = TArray::Create(dtUInt16, 1, 4, 4);
        EXPECT_TRUE(camera->DeliverImageCapture(image, context));
        TAgentListInterface& agents = *server->Agents();
        return agents.GetAgents(agents.Count() - 1);
    };
    // The iterator throws if the folder does not exist, so this may be called only after a first
    // capture has been saved.
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(documents.File("Cells")))
            names.push_back(e.path().string());
        return names;
    };
    TAgentInterface* saved = capture(2);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // 0 if the name begins with it, npos otherwise. "Cells" names both the folder and the file.
    EXPECT_EQ(saved->LongName().rfind(documents.File("Cells/Cells "), 0), 0u) << saved->LongName();
    EXPECT_EQ(files(), std::vector<std::string>{saved->LongName()});
    std::ifstream file(saved->LongName(), std::ios::binary);
    char magic[4] = {};
    file.read(magic, 4);
    // The length is given because the signature ends in a zero byte, at which a plain C string
    // would stop after three characters. An unreadable file leaves magic all zero and fails here.
    EXPECT_EQ(std::string(magic, 4), std::string("II*\0", 4)) << "a TIFF file";
    EXPECT_FALSE(saved->Modified());
    TAgentInterface* kept = capture(1);  // live-view profile: memory
    EXPECT_EQ(files().size(), 1u) << "nothing more written";
    EXPECT_TRUE(kept->Modified());
    // Comes after the last use of saved and kept, which were obtained from this server's list.
    server.reset();
    SetUserFolderPath(previous);
}

}  // namespace
