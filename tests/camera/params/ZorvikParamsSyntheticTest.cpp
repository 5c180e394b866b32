// The program's own parameters, the colour parameters and the exposure time,
// made by the collection of each simulated camera.
#include "camera/params/ZorvikParamsSynthetic.h"

#include <gtest/gtest.h>

#include "SimCameraFixture.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsColor.h"

namespace {

// Checks the parameters that a camera's collection creates, together with their registry storage
// and the numbers handed to the driver. Open() brings up a simulated camera with optional
// configuration lines, Find() fetches a parameter from the collection by its identity, and the
// tests compare its entries, sources, visibility and signals. Where a test needs another camera it
// calls TearDown, SetUp and Open again and fetches its pointers anew, as it does after
// params->Initialise(). The later exposure tests also build parameters outside the collection, so
// that stored overrides and reported driver values can be tried one at a time.
class SyntheticTest : public SimCameraTest {
protected:
    // Gives null both when the collection has no parameter of that identity and when the one found
    // is of another class, so a missing parameter can be tested with EXPECT_EQ(..., nullptr).
    template <class K>
    K* Find() const {
        return dynamic_cast<K*>(params->FindParam(K::Identity));
    }
    // Condenses profiles 0 to 3 into one text, the source as a number followed by v for visible or
    // h for hidden. "0v 2h 0v 0v" thus says that profile 1 uses the default and is hidden, while
    // the other three are visible user values.
    static std::string Profiles(const TZorvikParamInterface* p) {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += std::to_string(int(p->GetSource(i))) + (p->GetVisible(i) ? "v" : "h") + (i < 3 ? " " : "");
        return s;
    }
};

TEST_F(SyntheticTest, TheMonochromeCameraHasEveryParameterButColour) {
    Open();
    for (const char* name : {"Camera Firmware Version", "Device Driver Version", "Capture Region", "Data Destination",
                             "Minimum Circular Buffer Frames", "Exposure Time", "Image Trigger", "Movie Duration",
                             "Movie Frame Count", "Movie Method", "Movie Time-lapse Interval", "Movie Trigger",
                             "Readout", "Color Capable", "Binning", "Sensor Size", "Pixel Centers", "Pixel Size"})
        EXPECT_NE(params->FindParam(std::string(name)), nullptr) << name;
    for (const char* name : {"Color Layout", "Color Calibration", "Color Output"})
        EXPECT_EQ(params->FindParam(std::string(name)), nullptr) << name;
    EXPECT_EQ(Find<TZorvikParamCameraFirmwareVersion>()->GetAsString(0), "14.30");
    EXPECT_EQ(Find<TZorvikParamDeviceDriverVersion>()->GetAsString(0), "3.1.2");
    EXPECT_EQ(Find<TZorvikParamCCDSizes>()->GetAsString(0), "2048 x 2048");
    EXPECT_EQ(Find<TZorvikParamPixelCenters>()->GetAsString(3), "6500 x 6500 nm");
    EXPECT_FALSE(Find<TZorvikParamColorCapable>()->GetValue(0));

    // identity, entries, defaults, sources (0 user, 1 link, 2 default) and visibility
    auto* region = Find<TZorvikParamCaptureRegion>();
    EXPECT_EQ(region->EnumNames(), (std::vector<std::string>{"Full Frame", "Region of Interest"}));
    EXPECT_EQ(Profiles(region), "0v 0v 1v 1v");
    EXPECT_EQ(region->Access(), paSelectable);
    // A parameter of the program itself has no driver counterpart, so its native ID is 0.
    EXPECT_EQ(region->NativeID(), 0u);
    EXPECT_EQ(Profiles(Find<TZorvikParamDataDestination>()), "0v 2h 0v 0v");
    EXPECT_EQ(Find<TZorvikParamMinCircularBufferFrames>()->GetValue(2), 3);
    auto* frames = Find<TZorvikParamMovieFrameCount>();
    EXPECT_EQ(frames->GetValue(0), 10);
    EXPECT_EQ(frames->GetValue(1), 1);
    EXPECT_EQ(Profiles(frames), "0v 0h 0h 0v");
    auto* duration = Find<TZorvikParamMovieDuration>();
    EXPECT_EQ(duration->GetAsString(3), "600 sec");
    EXPECT_EQ(duration->GetValue(2), 0);
    auto* interval = Find<TZorvikParamMovieTimeLapseInterval>();
    EXPECT_EQ(interval->GetAsString(0), "10 sec");
    EXPECT_EQ(interval->GetValue(1), 0);  // below its own minimum, as specified
    // The minimum is 1,000,000 ns, or 1 ms. It applies to entries; the 0 that profile 1 starts
    // with is not raised to it.
    EXPECT_EQ(interval->MinValue(), 1000000);
    EXPECT_EQ(Find<TZorvikParamMovieMethod>()->GetAsString(3), "Elapsed Time");
    auto* exposure = Find<TZorvikParamExposureTime>();
    EXPECT_EQ(exposure->GetAsString(0), "100 ms");
    EXPECT_EQ(Profiles(exposure), "0v 0v 1v 1v");

    auto* binning = Find<TZorvikParamBinning>();
    EXPECT_EQ(binning->EnumNames(), (std::vector<std::string>{"No Binning", "2 x 2", "3 x 3", "4 x 4", "8 x 8"}));
    EXPECT_EQ(binning->GetValue(0), 0x00010001u);
    // A binning packs two 16-bit factors into one number: the low half, 2, becomes the first
    // member of the TSize and the high half, 4, the second. The value is held although 2 by 4 is
    // not among the listed entries.
    binning->SetValue(1, 0x00040002);
    EXPECT_EQ(binning->GetBinning(1), (TSize{2, 4}));
    ZorvikDiagnostics().DisableBinningEnumeration = true;
    // The switch takes effect when the parameters are built, so the collection has to be
    // initialised again and the binning fetched anew. The list then ends at "4 x 4".
    params->Initialise();
    EXPECT_EQ(Find<TZorvikParamBinning>()->EnumNames(),
              (std::vector<std::string>{"No Binning", "2 x 2", "3 x 3", "4 x 4"}));
}

TEST_F(SyntheticTest, ABareNumberCountsInTheUnitTheFieldShows) {
    Open();
    auto* duration = Find<TZorvikParamMovieDuration>();
    ASSERT_EQ(duration->GetAsString(3), "600 sec");
    EXPECT_TRUE(duration->TryParseInput(3, "3"));
    // The field showed "600 sec", so the bare 3 is read as 3 s, or 3,000,000,000 ns.
    EXPECT_EQ(duration->GetValue(3), 3000000000);
    EXPECT_EQ(duration->GetAsString(3), "3 sec");
    // a typed unit wins and is shown from then on, so the next bare number counts in it
    EXPECT_TRUE(duration->TryParseInput(3, "2 min"));
    EXPECT_EQ(duration->GetAsString(3), "2 min");
    EXPECT_TRUE(duration->TryParseInput(3, "5"));
    // The field now shows minutes, so 5 means 300 s. The same digit typed a moment earlier would
    // have meant 5 s.
    EXPECT_EQ(duration->GetValue(3), 300000000000);
    // shown in two units: the smaller one
    EXPECT_TRUE(duration->TryParseInput(3, "1 min 30 s"));
    EXPECT_EQ(duration->GetAsString(3), "1 min  30 sec");
    EXPECT_TRUE(duration->TryParseInput(3, "45"));
    // After "1 min  30 sec" the bare number counts in seconds, and the display drops the minutes:
    // 45 s, not 45 min.
    EXPECT_EQ(duration->GetValue(3), 45000000000);
    EXPECT_EQ(duration->GetAsString(3), "45 sec");

    auto* interval = Find<TZorvikParamMovieTimeLapseInterval>();
    ASSERT_EQ(interval->GetAsString(0), "10 sec");
    EXPECT_TRUE(interval->TryParseInput(0, "2.5"));
    EXPECT_EQ(interval->GetValue(0), 2500000000);
    auto* exposure = Find<TZorvikParamExposureTime>();
    ASSERT_EQ(exposure->GetAsString(0), "100 ms");
    EXPECT_TRUE(exposure->TryParseInput(0, "20"));
    // The unit comes from the display of this very field: the exposure shows "100 ms", so 20 is 20
    // ms, or 20,000,000 ns.
    EXPECT_EQ(exposure->GetValue(0), 20000000);
}

TEST_F(SyntheticTest, TheMosaicCameraIsColourCapable) {
    // Set before Open(), since the list of calibrations is made while the collection is built. The
    // fifth entry, "No Calibration", is the one checked for below.
    ZorvikDiagnostics().EnableNoColorCalibration = true;
    Open(ColorCamera);
    auto* layout = Find<TZorvikParamColorLayout>();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->EnumNames(), (std::vector<std::string>{"None", "Reserved", "RGGB", "GRBG", "GBRG", "BGGR"}));
    // Names and values run in parallel, but a value need not be unique: "Reserved" and "RGGB"
    // share cloRGGB. Looking up an entry by its value cannot tell those two apart.
    EXPECT_EQ(layout->EnumValues(), (std::vector<std::uint32_t>{cloNone, cloRGGB, cloRGGB, cloGRBG, cloGBRG, cloBGGR}));
    EXPECT_EQ(layout->GetValue(3), std::uint32_t(cloRGGB));
    EXPECT_EQ(Profiles(layout), "2v 2v 2v 2v");
    EXPECT_TRUE(Find<TZorvikParamColorCapable>()->GetValue(0));
    auto* output = Find<TZorvikParamColorOutput>();
    EXPECT_EQ(output->SupportedColorOutputs(), (TColorOutputs{coColor, coMono, coRaw}));
    EXPECT_EQ(output->GetAsString(2), "Color");
    EXPECT_EQ(Profiles(output), "0v 0v 1v 1v");

    auto* calibration = Find<TZorvikParamColorCalibration>();
    ASSERT_EQ(calibration->Calibrations().size(), 5u);
    EXPECT_EQ(calibration->Calibrations().back()->Name(), "No Calibration");
    std::vector<TColorBalanceSource> sources;
    for (const auto& c : calibration->Calibrations()) sources.push_back(c->BalanceSource());
    EXPECT_EQ(sources, (std::vector<TColorBalanceSource>{cbsInternalHalogen, cbsInternalLED, cbsInternalDaylight,
                                                         cbsManual, cbsNone}));
    EXPECT_EQ(calibration->GetAsString(0), "Halogen");
    EXPECT_EQ(calibration->DefaultValue()->Balance().fBlueScale, 2897);
    EXPECT_EQ(calibration->ManualValue()->Name(), "Manual");

    TEventLog log(calibration);
    calibration->SetToManual(2);
    calibration->SetToManual(2);  // equal, and still signalled
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"change 2", "change 2"}));
    // The factors are scaled by the divisor 1024: 2.0 becomes 2048, 1.0 becomes 1024 and 0.5
    // becomes 512.
    calibration->ModifyManual(2.0, 1.0, 0.5);
    // Changing the manual calibration sends no change signal, even though profile 2 is using it
    // and reports the new balance right away.
    EXPECT_TRUE(log.Take().empty());
    TColorBalance b = calibration->GetValue(2)->Balance();
    EXPECT_EQ(b.fRedScale, 2048);
    EXPECT_EQ(b.fGreenScale, 1024);
    EXPECT_EQ(b.fBlueScale, 512);
    EXPECT_EQ(b.fDivisor, 1024);
    // With the camera open but not live nothing is left to be written later; the same kind of
    // change made during live view is held as pending.
    EXPECT_FALSE(calibration->WritePending());
    camera->SetStates({csOpen, csLive});
    // This form takes the three scales and the divisor directly, so no factor is converted.
    calibration->ModifyManual(std::uint16_t(1000), std::uint16_t(1000), std::uint16_t(1000), std::uint16_t(1024));
    EXPECT_TRUE(calibration->WritePending());  // the running live view takes it at the next Apply
    EXPECT_TRUE(log.Take().empty());
    // Live view has ended before Apply is called; afterwards the collection as a whole has nothing
    // pending.
    camera->SetStates({csOpen});
    params->Apply(1);
    EXPECT_FALSE(params->WritePending());

    EXPECT_EQ(Find<TZorvikParamBinning>()->EnumNames(), (std::vector<std::string>{"No Binning", "2 x 2", "4 x 4"}));
}

TEST_F(SyntheticTest, OldColourFirmwareBinsOnlyOneByOne) {
    Open(ColorCamera, "camera1.firmware = 0x0E1D");
    EXPECT_EQ(Find<TZorvikParamBinning>()->EnumNames(), (std::vector<std::string>{"No Binning"}));
    ZorvikDiagnostics().IgnoreColorCapability = true;  // no layout: not colour capable
    params->Initialise();
    EXPECT_FALSE(Find<TZorvikParamColorCapable>()->GetValue(0));
    // With the layout ignored, the same firmware no longer restricts binning, so the limit to one
    // by one depends on colour capability and not on the firmware alone. "3 x 3" is still missing,
    // as it is for the colour camera above.
    EXPECT_EQ(Find<TZorvikParamBinning>()->EnumNames(), (std::vector<std::string>{"No Binning", "2 x 2", "4 x 4"}));
}

TEST_F(SyntheticTest, TriggersFollowTheExposureModes) {
    Open();
    auto* image = Find<TZorvikParamImageTrigger>();
    auto* movie = Find<TZorvikParamMovieTrigger>();
    EXPECT_EQ(image->EnumNames(),
              (std::vector<std::string>{"Timed Exposure", "Trigger Image", "Trigger Image + Exposure"}));
    EXPECT_EQ(movie->EnumNames(), (std::vector<std::string>{"Time-lapse", "No Delay", "Trigger First Frame",
                                                            "Trigger Each Frame", "Trigger Frames + Exposure"}));
    EXPECT_EQ(Profiles(image), "0v 0v 0v 0h");
    EXPECT_EQ(Profiles(movie), "0v 0h 0h 0v");
    // GetZorvikTrigger has two forms: given a TFrameTrigger it returns the driver mode for that
    // trigger, given a profile index, as below, the mode of the profile's current trigger.
    EXPECT_EQ(movie->GetZorvikTrigger(ftEachFrameExposure), 2);
    EXPECT_EQ(movie->GetZorvikTrigger(ftFirstFrameTimeLapse), 0);
    EXPECT_FALSE(movie->SupportedTriggers().Contains(ftFirstFrameTimeLapse));
    movie->SetValue(3, ftEachFrame);
    EXPECT_EQ(movie->GetZorvikTrigger(3), 2304);  // the later of 1 and 2304

    // GoogleTest calls TearDown once more when the test ends, so a TearDown made by hand must be
    // followed by a SetUp.
    TearDown();
    SetUp();
    Open(MonoCamera, "camera0.exposure_modes = 0, 3");
    image = Find<TZorvikParamImageTrigger>();
    movie = Find<TZorvikParamMovieTrigger>();
    EXPECT_EQ(image->EnumNames(), (std::vector<std::string>{"Timed Exposure", "Trigger Image"}));
    EXPECT_EQ(movie->EnumNames(), (std::vector<std::string>{"Time-lapse", "No Delay", "Trigger First Frame"}));
    // Here 0 is the genuine mode of "No Delay", while above it was the answer for a trigger the
    // camera lacks. The number alone cannot tell the two cases apart; SupportedTriggers() can.
    EXPECT_EQ(movie->GetZorvikTrigger(ftNoDelay), 0);
    EXPECT_EQ(movie->GetZorvikTrigger(ftFirstFrame), 3);

    TearDown();
    SetUp();
    Open(MonoCamera, "camera0.exposure_modes = 1");  // nothing an image can use
    // When no choice is left, the parameter is not created at all, so callers must expect null.
    // The movie trigger still exists, with the single entry that mode 1 allows.
    EXPECT_EQ(Find<TZorvikParamImageTrigger>(), nullptr);
    EXPECT_EQ(Find<TZorvikParamMovieTrigger>()->EnumNames(), (std::vector<std::string>{"Trigger Each Frame"}));

    // only the extended modes: a trigger not offered (an image trigger given
    // to the movie) keeps the profile's trigger instead of asking for mode 0
    TearDown();
    SetUp();
    Open(MonoCamera, "camera0.exposure_modes = 1792, 2048");
    movie = Find<TZorvikParamMovieTrigger>();
    movie->SetValue(3, ftNoDelay);
    // Covers an image trigger, two movie triggers that these modes do not offer, and a number
    // outside the known triggers.
    for (TFrameTrigger refused : {ftTimedExposure, ftEachFrame, ftFirstFrameTimeLapse, TFrameTrigger(99)}) {
        movie->SetValue(3, refused);
        EXPECT_EQ(movie->GetTrigger(3), ftNoDelay) << int(refused);
    }
    EXPECT_EQ(movie->GetZorvikTrigger(3), 1792);
    movie->SetValue(3, ftFirstFrame);
    EXPECT_EQ(movie->GetZorvikTrigger(3), 2048);
    image = Find<TZorvikParamImageTrigger>();
    image->SetValue(2, ftEachFrameExposure);
    EXPECT_EQ(image->GetTrigger(2), ftTimedExposure);
    // "Timed Exposure" for images and "No Delay" for movies both map to mode 1792 on this camera,
    // so a driver mode does not identify the trigger it came from.
    EXPECT_EQ(image->GetZorvikTrigger(2), 1792);
}

TEST_F(SyntheticTest, TheCaptureRegion) {
    // without the size parameters the sensor is the null region
    Start();
    TZorvikParamCaptureRegion lonely(camera->Params());
    lonely.Initialise(pioReadValues);
    EXPECT_TRUE(lonely.Sensor().IsNull());
    TearDown();
    SetUp();

    Open();
    auto* region = Find<TZorvikParamCaptureRegion>();
    EXPECT_TRUE(region->ROI().IsNull());
    EXPECT_EQ(region->Sensor(), TROI::Create(2048, 2048));
    // While the region is null, a profile falls back to the whole sensor, so GetProfileROI gives a
    // usable area from the start.
    EXPECT_EQ(region->GetProfileROI(1), TROI::Create(2048, 2048));
    TEventLog log(region);
    region->SetROI(TROI::Null());
    // The region was null already, so nothing is signalled.
    EXPECT_TRUE(log.Take().empty());
    const TROI roi = TROI::Create(10, 109, 1, 20, 219, 1);
    region->SetROI(roi);
    // The region is shared by the four profiles, so a new one signals a change for each of them,
    // including those set to the full frame.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"change 0", "change 1", "change 2", "change 3"}));
    // Value 1 selects "Region of Interest"; from then on profile 2 reports the shared region
    // instead of the sensor.
    region->SetValue(2, 1);
    EXPECT_EQ(region->GetProfileROI(2), roi);
    EXPECT_FALSE(region->WritePending());
    camera->SetStates({csOpen, csLive});
    region->SetROI(TROI::Create(0, 9, 1, 0, 9, 1));
    // During live view the new region waits to be written. The same call with the camera merely
    // open, a few lines up, left nothing pending.
    EXPECT_TRUE(region->WritePending());

    const std::string root = "\\Software\\Test\\Parameters";
    params->WriteOptions(root);
    TRegistryHelper r;
    ASSERT_TRUE(r.OpenKey(root + "\\Settings\\{6A4A3695-15B4-45B5-B8AA-7793D8FFC982}\\ROI", false));
    // Matches the last region set, which runs from 0 to 9 with a binning of 1, and not the earlier
    // one.
    EXPECT_EQ(r.GetInteger("Serial2", -1), 9);
    EXPECT_EQ(r.GetInteger("ParallelBins", -1), 1);
    EXPECT_FALSE(r.ValueExists("Value"));
    EXPECT_TRUE(r.OpenKey("\\" + root.substr(1) + "\\Settings\\{6A4A3695-15B4-45B5-B8AA-7793D8FFC982}\\Profiles\\2",
                          false));
    // The key of profile 2 exists but holds no "Value": the choice between full frame and region
    // is not stored, although the profile had been set to 1.
    EXPECT_FALSE(r.ValueExists("Value"));
    // a restart is back at the full frame with the null region
    TZorvikParams fresh(camera.get());
    fresh.Initialise();
    fresh.ReadOptions(root);
    auto* again = dynamic_cast<TZorvikParamCaptureRegion*>(fresh.FindParam(TZorvikParamCaptureRegion::Identity));
    EXPECT_TRUE(again->ROI().IsNull());
    EXPECT_EQ(again->GetValue(2), 0u);
}

TEST_F(SyntheticTest, ExposureUnitsLimitsAndDriverValues) {
    // Puts the driver's unit and count into one text, so "0:2500" is 2500 counts in resolution 0.
    // Both outputs are filled by GetZorvikTime.
    auto driverTime = [](TZorvikParamExposureTime* e, std::int64_t ns) {
        std::uint32_t value = 0;
        TZorvikExposureResolution unit = TZorvikExposureResolution::OneSec;
        e->GetZorvikTime(ns, value, unit);
        return std::to_string(int(unit)) + ":" + std::to_string(value);
    };
    Open(MonoCamera, "camera0.exp_res = 0");
    auto* e = Find<TZorvikParamExposureTime>();
    EXPECT_EQ(e->SupportedUnits(), TZorvikTimeUnits{tuMilliSec});
    EXPECT_EQ(e->Resolution(), tuMilliSec);
    EXPECT_EQ(driverTime(e, 2500000000), "0:2500");
    // Half a millisecond gives 0 counts when milliseconds are the sole unit; it is not rounded up
    // to 1.
    EXPECT_EQ(driverTime(e, 500000), "0:0");
    EXPECT_EQ(e->GetMaxValue(1), 3600000000000);  // one hour
    // 5e15 ns are 5,000,000,000 ms, more than 32 bits can count. Wrapped, it would become
    // 705,032,704 ms, a far shorter exposure than requested.
    EXPECT_EQ(driverTime(e, 5000000000000000), "0:4294967295");  // beyond every limit: held, not wrapped

    TearDown();
    SetUp();
    Open(MonoCamera, "camera0.exp_res = 0, 1\ncamera0.max_exposure_us = 10000");
    e = Find<TZorvikParamExposureTime>();
    EXPECT_EQ(e->Resolution(), tuMicroSec);
    // The configured 10000 us, expressed in nanoseconds like the other limits.
    EXPECT_EQ(e->ExposureLimit(tuMicroSec), 10000000);
    // The finer unit is used while the time is within its limit: 9 ms is below 10 ms and goes out
    // as 9000 us. The 11 ms of the next check exceed it and go out in milliseconds.
    EXPECT_EQ(driverTime(e, 9000000), "1:9000");
    EXPECT_EQ(driverTime(e, 11000000), "0:11");

    TearDown();
    SetUp();
    Open(MonoCamera, "camera0.exp_res = 1, 2");
    e = Find<TZorvikParamExposureTime>();
    // 300 s are beyond the ten seconds allowed in microseconds, so the driver gets whole seconds.
    EXPECT_EQ(driverTime(e, 300000000000), "2:300");
    EXPECT_EQ(e->GetMaxValue(0), 36000000000000);

    // text entry in any unit, limited to the profile's maximum
    EXPECT_TRUE(e->TryParseInput(1, "250"));
    EXPECT_EQ(e->GetValue(1), 250000000);
    EXPECT_EQ(e->GetAsString(1), "250 ms");
    EXPECT_TRUE(e->TryParseInput(1, "11 h"));
    // Eleven hours are limited to the profile's ten, and the entry still counts as accepted. The
    // hours typed then also shape the texts for the maximum and minimum.
    EXPECT_EQ(e->GetValue(1), 36000000000000);
    EXPECT_EQ(e->GetMaxAsString(1), "10 hr");
    EXPECT_EQ(e->GetMinAsString(1), "0 hr");
    EXPECT_FALSE(e->TryParseInput(1, "ten"));
    e->AddProfile(3);
    // The maximum is kept per profile, so adding a profile has to extend that list too; after the
    // deletion, asking for index 4 throws.
    EXPECT_EQ(e->GetMaxValue(4), 36000000000000);
    e->DeleteProfile(4);
    EXPECT_THROW(e->GetMaxValue(4), EArgumentError);

    // overrides and stored values
    const std::string root = "\\Software\\Test\\Parameters";
    // Writing first creates the keys, which the OpenKey calls below open without creating them.
    params->WriteOptions(root);
    {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(root + "\\Settings\\{3553EC14-5789-432B-8FCF-D1CAAA3A8DBC}", false));
        // Despite the value names, an override is stored in nanoseconds: the 7000000 under
        // "Milliseconds" becomes a limit of 7 ms. Zero and negative overrides are ignored, leaving
        // the limits for seconds and microseconds as they were.
        r.PutInt64("Maximum Override Seconds", 0);
        r.PutInt64("Maximum Override Microseconds", -5);
        r.PutInt64("Maximum Override Milliseconds", 7000000);
        ASSERT_TRUE(r.OpenKey("Profiles\\3", false));
        // One nanosecond over the ten-hour maximum. The stored value is dropped and not limited,
        // so profile 3 keeps the 5 it is given next.
        r.PutInt64("Value", 36000000000001);  // above the profile's maximum
    }
    // Profile 3 is normally linked; as a user value it holds its own 5, which shows whether the
    // stored number was taken.
    e->SetSource(3, psUser);
    e->SetValue(3, 5);
    // The parameter appends its own identity to the path it is given, while the collection also
    // inserts "Settings", so that part is added here by hand.
    e->ReadOptions(root + "\\Settings");
    EXPECT_EQ(e->ExposureLimit(tuSec), 36000000000000);
    EXPECT_EQ(e->ExposureLimit(tuMicroSec), 10000000000);  // the camera's ten seconds
    EXPECT_EQ(e->ExposureLimit(tuMilliSec), 7000000);
    EXPECT_EQ(e->GetValue(3), 5);
    EXPECT_EQ(e->GetValue(1), 36000000000000);  // restored
}

}  // namespace

namespace {

std::string DriverTime(TZorvikParamExposureTime* e, std::int64_t ns) {
    std::uint32_t value = 0;
    TZorvikExposureResolution unit = TZorvikExposureResolution::OneSec;
    e->GetZorvikTime(ns, value, unit);
    return std::to_string(int(unit)) + ":" + std::to_string(value);
}

TEST_F(SyntheticTest, AnOverrideBeyondItsUnitsCountIsRefused) {
    Open(MonoCamera, "camera0.exp_res = 1, 2");
    const std::string root = "\\Software\\Test\\Parameters";
    // There is no "Settings" part here, because the parameters below read straight from root.
    const std::string key = root + "\\{3553EC14-5789-432B-8FCF-D1CAAA3A8DBC}";
    // Leaves exactly one override in the key by deleting the three known names first, so an
    // earlier case cannot influence the next.
    auto store = [&](const char* Name, std::int64_t Value) {
        TRegistryHelper r;
        ASSERT_TRUE(r.OpenKey(key, true));
        for (const char* n : {"Maximum Override Microseconds", "Maximum Override Milliseconds",
                              "Maximum Override Seconds"})
            r.DeleteValue(n);
        r.PutInt64(Name, Value);
    };
    const std::int64_t tenHours = 36000000000000;
    // Both limits are taken before any override is stored; they are what a refused override has to
    // leave in place.
    const std::int64_t microLimit = Find<TZorvikParamExposureTime>()->ExposureLimit(tuMicroSec);
    const std::int64_t secondLimit = Find<TZorvikParamExposureTime>()->ExposureLimit(tuSec);
    struct Case {
        const char* Name;
        TZorvikTimeUnit Unit;
        std::int64_t Stored;
        std::int64_t Limit;  // after reading
    };
    // An override must fit the driver's 32-bit count in its own unit, at most 4294967295. In
    // microseconds 4294967295000 ns just fits and 4294967296000 ns does not. In seconds
    // 4294967296000000000 ns still fits an Int64 but is one count too many, while two hours are
    // fine.
    const Case cases[] = {
        {"Maximum Override Microseconds", tuMicroSec, tenHours, microLimit},  // 3.6e10 us: beyond 32 bits
        {"Maximum Override Microseconds", tuMicroSec, 4294967296000, microLimit},
        {"Maximum Override Microseconds", tuMicroSec, 4294967295000, 4294967295000},  // the largest count
        {"Maximum Override Seconds", tuSec, 4294967296000000000, secondLimit},
        {"Maximum Override Seconds", tuSec, 7200000000000, 7200000000000},
    };
    for (const Case& c : cases) {
        store(c.Name, c.Stored);
        // A new parameter per case, so that a limit accepted in one case does not carry over into
        // the next.
        TZorvikParamExposureTime e(params.get());
        e.Initialise(pioReadValues);
        e.ReadOptions(root);
        EXPECT_EQ(e.ExposureLimit(c.Unit), c.Limit) << c.Name << " " << c.Stored;
    }
    // a refused microsecond override leaves a ten-hour exposure in seconds
    store("Maximum Override Microseconds", tenHours);
    TZorvikParamExposureTime e(params.get());
    e.Initialise(pioReadValues);
    e.ReadOptions(root);
    // Ten hours would be 3.6e10 microseconds, more than the count can hold, so the time has to go
    // out as 36000 s.
    EXPECT_EQ(DriverTime(&e, tenHours), "2:36000");
    // Nine seconds are still below the microsecond limit and keep the finer unit.
    EXPECT_EQ(DriverTime(&e, 9000000000), "1:9000000");

    // the millisecond override likewise, on a camera that takes milliseconds
    TearDown();
    SetUp();
    Open(MonoCamera, "camera0.exp_res = 0, 2\ncamera0.max_exposure_s = 4294967295");
    // 4294967296 ms, one more than the largest 32-bit count.
    store("Maximum Override Milliseconds", 4294967296000000);
    auto* ms = Find<TZorvikParamExposureTime>();
    ms->ReadOptions(root);
    EXPECT_EQ(ms->ExposureLimit(tuMilliSec), 3600000000000);  // the camera's own hour
    // Far beyond the hour allowed in milliseconds, so seconds are used: 4294967.296 s go out as
    // 4294967, without the fraction.
    EXPECT_EQ(DriverTime(ms, 4294967296000000), "2:4294967");
}

TEST_F(SyntheticTest, AnUnsignedMaximumOfAllBitsMeansNoLimit) {
    constexpr std::uint64_t AllBits = ~std::uint64_t(0);
    Open(MonoCamera, "camera0.exp_res = 0, 1, 2");
    TReportedValues driver;
    // Makes the driver report this maximum from now on; parameters initialised afterwards see it.
    driver.Report(PARAM_EXPOSURE_TIME, TZorvikParamAttribute::Max, AllBits);
    {
        TZorvikParamExposureTime e(params.get());
        e.Initialise(pioReadValues);
        EXPECT_EQ(e.ExposureLimit(tuMicroSec), 65535000);  // not taken: the microsecond default
        EXPECT_EQ(e.ExposureLimit(tuMilliSec), 4294967295000000);
        // The largest 32-bit count of seconds in nanoseconds, about 4.29e18, still fits an Int64,
        // so the limit can be held without overflow.
        EXPECT_EQ(e.ExposureLimit(tuSec), 4294967295000000000);
        EXPECT_EQ(e.GetMaxValue(1), 4294967295000000000);
        EXPECT_EQ(e.GetMaxAsString(1), "4294967295000 ms");
        EXPECT_TRUE(e.TryParseInput(1, "250"));
        std::uint32_t value = 0;
        TZorvikExposureResolution unit = TZorvikExposureResolution::OneSec;
        // The plain 1 is a profile index, not a time: this form converts the 250 ms just entered
        // in profile 1. They exceed the 65.535 ms allowed in microseconds, so milliseconds are
        // chosen.
        e.GetZorvikTime(1, value, unit);
        EXPECT_EQ(unit, TZorvikExposureResolution::OneMilliSec);
        EXPECT_EQ(value, 250u);
    }
    // without resolutions: the millisecond maximum
    driver.Report(PARAM_EXP_RES, TZorvikParamAttribute::Avail, 0);
    // The collection must be initialised again to see that no resolutions are offered;
    // milliseconds then remain as the one unit and set the overall maximum.
    params->Initialise();
    auto* e = Find<TZorvikParamExposureTime>();
    EXPECT_EQ(e->SupportedUnits(), TZorvikTimeUnits{tuMilliSec});
    EXPECT_EQ(e->ExposureLimit(tuMilliSec), 4294967295000000);
    EXPECT_EQ(e->GetMaxValue(1), 4294967295000000);
    EXPECT_EQ(DriverTime(e, 250000000), "0:250");

    // any unsigned 64-bit parameter: the largest value the program holds
    driver.Report(PARAM_FRAME_BUFFER_SIZE, TZorvikParamAttribute::Max, AllBits);
    TZorvikParamInteger size(params.get(), GuidConstant("{11111111-2222-3333-4444-555555555555}"), "Size",
                             PARAM_FRAME_BUFFER_SIZE);
    size.Initialise(pioReadValues);
    // Taken as a signed number, all bits set would be -1, a maximum below any useful size. It is
    // held at the largest Int64 instead.
    EXPECT_EQ(size.MaxValue(), std::numeric_limits<std::int64_t>::max());
    // 2 to the power of 50 needs more than 32 bits, so it shows that neither the limit nor the
    // stored value is cut down to that width.
    size.SetValue(1, std::int64_t(1) << 50);
    EXPECT_EQ(size.GetValue(1), std::int64_t(1) << 50);
    EXPECT_TRUE(size.TryParseInput(1, "5000000000000"));
    EXPECT_EQ(size.GetValue(1), 5000000000000);
    EXPECT_EQ(size.GetMaxAsString(1), "9223372036854775807");
}

}  // namespace
