// The live-view and movie-preview options of a camera, the camera windows and
// the application utilities, over the camera, system and document doubles.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/acquisition/ZorvikMoviePreview.h"
#include "camera/driver/ZorvikRegistry.h"
#include "core/RegistryHelper.h"
#include "documents/ApplicationServer.h"
#include "platform/registry/SettingsStore.h"
#include "support/FakeZorvikSystem.h"
#include "support/TempFolder.h"

namespace {

// A camera double that also starts and stops live view, as the camera does.
class TLiveCamera : public TFakeZorvikCamera, public TZorvikLiveViewControl {
public:
    using TFakeZorvikCamera::TFakeZorvikCamera;
    // Counts the call before it can throw, so a failed start is counted too but leaves csLive
    // unset. Setting csLive on success is what lets a later switch-off find the camera streaming.
    void StartLiveView() override {
        ++Starts;
        if (FailStart) throw std::runtime_error("start failed");
        SetStates(States() + TCameraStates{csLive});
    }
    void StopLiveView() override {
        ++Stops;
        SetStates(States() - TCameraStates{csLive});
    }
    int Starts = 0, Stops = 0;
    // Set to true, makes each following start throw until it is cleared.
    bool FailStart = false;
};

// Counts the notifications of one list and checks their Sender.
struct TCounter : TObject {
    // Calls received since construction; the handler does not reset it, so tests compare running
    // totals.
    int Count = 0;
    TZorvikCameraInterface* Sender = nullptr;
    void Handle(TZorvikCameraInterface* ASender) {
        ++Count;
        Sender = ASender;
    }
};

// A settings store of its own in a temporary folder for each test.
class TStoreFixture : public ::testing::Test {
protected:
    // Points XDG_CONFIG_HOME at the test's own folder and then reopens the store, in this order,
    // because the reopened store has to pick up the new folder. What a test writes therefore stays
    // out of the user's real settings and out of the other tests.
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, since the pointer from getenv may become invalid when setenv changes the
        // variable.
        fOld = old ? old : "";
        // Kept apart from the text, because a variable that was set but empty must come back as
        // empty and not be removed.
        fHadOld = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", fFolder.Path().c_str(), 1);
        ReopenCurrentUserStore();
    }
    // Restores the environment first and reopens the store second, mirroring SetUp. The temporary
    // folder is a member, so it still exists while this runs.
    void TearDown() override {
        if (fHadOld)
            ::setenv("XDG_CONFIG_HOME", fOld.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ReopenCurrentUserStore();
    }
    // Gives the store path of a key as the system double names it, so that tests can plant or
    // change values where the options are read.
    std::string Key(TZorvikRegistryKey k) const { return fSystem.GetRegistryKey(k); }

    TTempFolder fFolder;
    std::string fOld;
    bool fHadOld = false;
    // Declared before fCamera, which is given its address: members are built in this order and
    // destroyed in reverse, so the system outlives the camera.
    TFakeZorvikSystem fSystem;
    TLiveCamera fCamera{&fSystem, "SimCam"};
};

using LiveViewOptions = TStoreFixture;

// Runs each setter twice with the same value: the first call must send one notification that
// carries the camera, the second none. The Pending column tells whether the change must also mark
// a pending write.
TEST_F(LiveViewOptions, SettersNotifyWithTheCameraOnlyOnAChangeAndMarkPendingWritesAsTheTableSays) {
    TZorvikLiveView lv(&fCamera);
    // List and Change are functions, so each looks at lv when its case runs. The histogram cases
    // need this, as they add one member to whatever options are set at that moment.
    struct TCase {
        const char* Name;
        std::function<TZorvikCameraEvents*()> List;
        std::function<void()> Change;
        bool Pending;
    };
    // The order matters, because all cases share one lv and its state builds up. The saturation
    // colour is set once before marking is enabled, expecting no pending write, and once after,
    // expecting one; the second colour differs from the first, or it would not count as a change.
    const std::vector<TCase> cases = {
        {"Instruments", [&] { return lv.OnInstrumentChange(); }, [&] { lv.SetInstruments({instStream}); }, false},
        {"Y log", [&] { return lv.OnHistogramOptionChange(); },
         [&] { lv.SetHistogramOptions(lv.HistogramOptions() + TLiveViewHistogramOptions{hoYLogarithmic}); }, false},
        {"X log", [&] { return lv.OnHistogramOptionChange(); },
         [&] { lv.SetHistogramOptions(lv.HistogramOptions() + TLiveViewHistogramOptions{hoXLogarithmic}); }, true},
        {"Field of view", [&] { return lv.OnFieldOfViewChange(); }, [&] { lv.SetFieldOfView(fovROI); }, false},
        {"Saturation colour, marking off", [&] { return lv.OnSaturationColorChange(); },
         [&] { lv.SetSaturationColor(0x00FF00); }, false},
        {"Saturation threshold, marking off", [&] { return lv.OnSaturationThresholdChange(); },
         [&] { lv.SetSaturationThreshold(1000); }, false},
        {"Tint colour, tint off", [&] { return lv.OnTintColorChange(); }, [&] { lv.SetTintColor(0xFF0000); }, true},
        {"Tint enabled", [&] { return lv.OnTintEnabledChange(); }, [&] { lv.SetTintEnabled(true); }, true},
        {"Saturation enabled", [&] { return lv.OnSaturationEnabledChange(); }, [&] { lv.SetSaturationEnabled(true); },
         true},
        {"Saturation colour, marking on", [&] { return lv.OnSaturationColorChange(); },
         [&] { lv.SetSaturationColor(0x0000FF); }, true},
        {"Reticle", [&] { return lv.OnReticleEnabledChange(); }, [&] { lv.SetReticleEnabled(true); }, false},
        {"Tool", [&] { return lv.OnToolSelectionChange(); }, [&] { lv.SetToolSelection(tsZoom); }, false},
        {"Frame-rate history", [&] { return lv.OnFrameRateHistoryOptionChange(); },
         [&] { lv.SetFrameRateHistoryOptions({frhoDisplayRate}); }, false},
    };
    for (const TCase& c : cases) {
        // Clears the mark left by the case before, which would otherwise hide a setter that
        // wrongly leaves it unset or fail one that rightly does.
        lv.ResetWritePending();
        TCounter counter;
        c.List()->Add(&counter, &TCounter::Handle);
        c.Change();
        EXPECT_EQ(counter.Count, 1) << c.Name;
        EXPECT_EQ(counter.Sender, &fCamera) << c.Name;
        EXPECT_EQ(lv.WritePending(), c.Pending) << c.Name;
        c.Change();  // the same value again
        EXPECT_EQ(counter.Count, 1) << c.Name << " (unchanged)";
        // The counter lives for one pass of the loop while lv lives on, so it has to leave the
        // list before it is destroyed.
        c.List()->Remove(&counter, &TCounter::Handle);
    }
    EXPECT_EQ(lv.FrameRateHistoryOptions(), TLiveViewFrameRateHistoryOptions{frhoDisplayRate});
    lv.SetDisplayMin(10);
    lv.SetDisplayMax(900);
    EXPECT_EQ(lv.DisplayMin(), 10);
    EXPECT_EQ(lv.DisplayMax(), 900);
}

// SetEnabled stores the wish, then compares it with the camera's csLive state: it starts or stops
// live view and notifies only if the two differ. The camera double changes csLive itself, so the
// first pair of calls goes through a full start and stop.
TEST_F(LiveViewOptions, EnabledStartsAndStopsLiveViewOnlyWhenThatChangesSomething) {
    TZorvikLiveView lv(&fCamera);
    TCounter enabled;
    lv.OnEnabledChange()->Add(&enabled, &TCounter::Handle);

    lv.SetEnabled(true);
    EXPECT_EQ(fCamera.Starts, 1);
    EXPECT_EQ(enabled.Count, 1);
    lv.SetEnabled(false);
    EXPECT_EQ(fCamera.Stops, 1);
    EXPECT_EQ(enabled.Count, 2);

    // already streaming: the wish is stored, nothing else happens
    fCamera.SetStates({csOpen, csLive});
    lv.SetEnabled(true);
    EXPECT_TRUE(lv.Enabled());
    EXPECT_EQ(fCamera.Starts, 1);
    EXPECT_EQ(enabled.Count, 2);
    // not streaming: switching off only stores the wish
    fCamera.SetStates({csOpen});
    lv.SetEnabled(false);
    EXPECT_EQ(fCamera.Stops, 1);
    EXPECT_EQ(enabled.Count, 2);

    // a failed start leaves the wish on and sends nothing
    fCamera.FailStart = true;
    // The camera is open and not streaming here, so the start is really tried and its exception
    // reaches the caller.
    EXPECT_THROW(lv.SetEnabled(true), std::runtime_error);
    EXPECT_TRUE(lv.Enabled());
    EXPECT_EQ(enabled.Count, 2);

    // display limits are used while the camera is open and live view wanted
    EXPECT_TRUE(lv.UseDisplayLimits());
    // Only the camera's state changes; the wish is still on from the failed start, so the closed
    // camera alone turns the limits off.
    fCamera.SetStates({csClosed});
    EXPECT_FALSE(lv.UseDisplayLimits());
}

// SaveLayout returns the position of the name in the sorted list, or -1 if the name is refused.
// Names are compared without regard to case.
TEST_F(LiveViewOptions, LayoutsAreNamedSortedAndDeletedAsTheUserExpects) {
    TZorvikLiveView lv(&fCamera);
    TCounter layout;
    lv.OnLayoutChange()->Add(&layout, &TCounter::Handle);

    EXPECT_EQ(lv.SaveLayout("zoom", false), 0);
    // The backslash becomes a blank and the blank at the end is trimmed; the result sorts before
    // "zoom", hence position 0.
    EXPECT_EQ(lv.SaveLayout("My\\Layout ", false), 0);
    EXPECT_EQ(lv.Layouts(), (std::vector<std::string>{"My Layout", "zoom"}));
    EXPECT_EQ(lv.SaveLayout("MY LAYOUT", false), 0) << "an existing name in other case";
    // The name "default" is refused in any ordinary save; the entry comes from a call with true as
    // second argument.
    EXPECT_EQ(lv.SaveLayout("default", false), -1);
    // Only blanks remain once the backslash is replaced, and trimming leaves an empty name.
    EXPECT_EQ(lv.SaveLayout(" \\ ", false), -1);
    // the name becomes a settings key, whose names hold at most 255 bytes
    EXPECT_EQ(lv.SaveLayout(" " + std::string(256, 'x') + " ", false), -1);
    // Exactly 255 characters are accepted, and the name lands between "My Layout" and "zoom", at
    // position 1. The refused one above has 256 after trimming, so the blanks around it play no
    // part.
    EXPECT_EQ(lv.SaveLayout(std::string(255, 'x'), false), 1);
    lv.DeleteLayout(std::string(255, 'x'));
    // With true the given name is ignored and "Default" is saved, which sorts to the front.
    EXPECT_EQ(lv.SaveLayout("anything", true), 0);
    EXPECT_EQ(lv.Layouts(), (std::vector<std::string>{"Default", "My Layout", "zoom"}));
    EXPECT_EQ(layout.Count, 0) << "saving does not change the active layout";

    // The name is trimmed before it is stored, and this is the one change of layout that the
    // counter sees.
    lv.SetActiveLayout("  zoom ");
    EXPECT_EQ(lv.ActiveLayout(), "zoom");
    lv.SetActiveLayout("ZOOM");
    EXPECT_EQ(layout.Count, 1) << "the same name in other case";
    lv.DeleteLayout("Zoom");
    EXPECT_EQ(lv.ActiveLayout(), "");
    EXPECT_EQ(layout.Count, 1) << "deleting the active layout sends nothing";
    EXPECT_EQ(lv.Layouts(), (std::vector<std::string>{"Default", "My Layout"}));
}

// One object writes its options and is destroyed, then a second reads them back, so values can
// only travel through the store. Between the two, keys are planted by hand for cases that the
// setters do not produce.
TEST_F(LiveViewOptions, OptionsSurviveTheSettingsStoreAndBadStoredValuesKeepTheCurrentOnes) {
    {
        TZorvikLiveView lv(&fCamera);
        lv.ReadOptions();
        EXPECT_FALSE(lv.HistogramOptions().Contains(hoXLockAtZero)) << "first start of a monochrome camera";
        EXPECT_EQ(lv.Layouts(), (std::vector<std::string>{"Default"}));
        lv.SetActiveLayout("Focus");
        lv.SetFieldOfView(fovStream);
        lv.SetSaturationEnabled(true);
        lv.SetSaturationThreshold(3000);
        lv.SetTintColor(0x123456);
        lv.SetReticleColor(0x00FF00);
        lv.SetStatisticsOptions({soMean, soPercent99});
        lv.SetLineProfileOptions({lpoFullRange, lpoAutoMaximum});
        lv.WriteOptions();
    }
    TRegistryHelper reg;
    ASSERT_TRUE(reg.OpenKey(Key(prkFormsLiveViewSavedLayouts) + "\\Evening", true));
    ASSERT_TRUE(reg.OpenKey(Key(prkFormsLiveViewLastLayout) + "\\Statistics History", true));
    // Channels red and blue are planted as on, although the camera is monochrome, to show that
    // reading drops them.
    reg.PutBool("Red", true);
    reg.PutBool("Blue", true);

    TZorvikLiveView lv(&fCamera);
    TCounter statistics;
    // Joined before ReadOptions, so that the notification sent while reading is counted.
    lv.OnStatisticsOptionChange()->Add(&statistics, &TCounter::Handle);
    lv.ReadOptions();
    EXPECT_EQ(lv.Layouts(), (std::vector<std::string>{"Default", "Evening"}));
    EXPECT_EQ(lv.ActiveLayout(), "Focus");
    EXPECT_EQ(lv.FieldOfView(), fovStream);
    EXPECT_TRUE(lv.SaturationEnabled());
    EXPECT_EQ(lv.StoredSaturationThreshold(), 3000);
    EXPECT_EQ(lv.TintColor(), 0x123456);
    EXPECT_EQ(lv.ReticleColor(), 0x00FF00);
    EXPECT_EQ(lv.StatisticsOptions(), (TLiveViewStatisticsOptions{soMean, soPercent99}));
    EXPECT_EQ(statistics.Count, 1) << "sets go through their setters";
    EXPECT_EQ(lv.LineProfileOptions(), (TLiveViewLineProfileOptions{lpoFullRange}))
        << "only the first two line-profile members are kept";
    const auto history = lv.StatisticsHistoryOptions();
    EXPECT_FALSE(history.Contains(shoRed) || history.Contains(shoGreen) || history.Contains(shoBlue))
        << "a monochrome camera never plots colour channels";

    // ordinals and levels that no build of the program writes keep the current values
    ASSERT_TRUE(reg.OpenKey(Key(prkFormsLiveView), false));
    // Each value lies outside its range: 7 and -1 are no valid ordinals, and 70000 is above the
    // 16-bit top of 65535.
    reg.PutInteger("Field of View", 7);
    reg.PutInteger("Intensity Scaling", -1);
    reg.PutInteger("Saturation Threshold", 70000);
    // Reads into the same object again, so the values to be kept are those of the first read, such
    // as a threshold of 3000.
    lv.ReadOptions();
    EXPECT_EQ(lv.FieldOfView(), fovStream);
    EXPECT_EQ(lv.IntensityScaling(), isAutomatic);
    EXPECT_EQ(lv.StoredSaturationThreshold(), 3000);
}

// A threshold of 0 stands for the top of the readout range, and a higher one is limited to that
// top: with 4095, 0 gives 4095, 4000 stays and 5000 becomes 4095.
TEST_F(LiveViewOptions, SaturationLevelSetByTheUserTakesEffectWithinTheReadoutRange) {
    EXPECT_EQ(EffectiveSaturationThreshold(0, 4095), 4095);
    EXPECT_EQ(EffectiveSaturationThreshold(4000, 4095), 4000);
    EXPECT_EQ(EffectiveSaturationThreshold(5000, 4095), 4095);
    TZorvikLiveView lv(&fCamera);
    EXPECT_EQ(lv.SaturationThreshold(), 65535) << "no readout parameter: 16 bits";
    lv.SetSaturationThreshold(1234);
    EXPECT_EQ(lv.SaturationThreshold(), 1234);
}

TEST_F(LiveViewOptions, APercentileChangeOfTheApplicationMarksARestartAndFramesFollowHandled) {
    TApplicationServer server;
    TheApplicationServer = &server;
    TZorvikLiveView lv(&fCamera);
    EXPECT_FALSE(lv.WritePending());
    // No setter of lv is called; the signal of the application server alone has to mark the
    // pending write.
    server.SignalPercentiles(&server);
    EXPECT_TRUE(lv.WritePending());

    // Answers through the reference parameter; SignalFrame must hand that answer back to its own
    // caller, which starts with false.
    struct TFrameTaker : TObject {
        int Frames = 0;
        void Take(TZorvikCameraInterface*, const TLiveViewPayload&, bool& Handled) {
            ++Frames;
            Handled = true;
        }
    } taker;
    lv.OnFrame()->Add(&taker, &TFrameTaker::Take);
    TLiveViewPayload payload;
    bool handled = false;
    lv.SignalFrame(payload, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(taker.Frames, 1);
}

using MoviePreviewOptions = TStoreFixture;

// Unlike live view, switching the preview on notifies without starting or stopping anything on the
// camera.
TEST_F(MoviePreviewOptions, SettersOnlyNotifyAndTheStoreFeedsTheSetters) {
    TZorvikMoviePreview mp(&fCamera);
    TCounter enabled, statistics;
    mp.OnEnabledChange()->Add(&enabled, &TCounter::Handle);
    mp.OnStatisticsOptionChange()->Add(&statistics, &TCounter::Handle);

    mp.ReadOptions();  // first start: nothing stored, nothing sent
    EXPECT_EQ(statistics.Count, 0);
    EXPECT_EQ(mp.LineProfileOptions(), (TMoviePreviewLineProfileOptions{mplpoFullRange}));

    mp.SetEnabled(true);
    EXPECT_EQ(enabled.Count, 1);
    EXPECT_EQ(enabled.Sender, &fCamera);
    EXPECT_EQ(fCamera.Starts + fCamera.Stops, 0) << "the preview never touches the camera";

    mp.SetTintEnabled(true);
    mp.SetSaturationColor(0x00FFFF);
    mp.WriteOptions();
    TRegistryHelper reg;
    // The statistics options lie in a key of their own below the last layout, and the stored name
    // Percent99 is read as mpsoPercentileHi.
    ASSERT_TRUE(reg.OpenKey(Key(prkFormsMoviePreviewLastLayout) + "\\Statistics", false));
    reg.PutBool("Percent99", true);

    TZorvikMoviePreview again(&fCamera);
    TCounter again_statistics;
    again.OnStatisticsOptionChange()->Add(&again_statistics, &TCounter::Handle);
    // Reads into a fresh object. Enabled was on when the options were written, yet it comes back
    // off.
    again.ReadOptions();
    EXPECT_TRUE(again.TintEnabled());
    EXPECT_EQ(again.SaturationColor(), 0x00FFFF);
    EXPECT_TRUE(again.StatisticsOptions().Contains(mpsoPercentileHi));
    EXPECT_EQ(again_statistics.Count, 1);
    EXPECT_FALSE(again.Enabled()) << "enabled is not stored";
}

TEST(ZorvikForms, EachWindowIsMadeOnceThroughItsRegisteredFactory) {
    // QWidget is only declared here: the windows are stand-in addresses.
    static char windows[ZorvikFormKindCount];
    int made = 0;
    // The index is captured by value, so each factory keeps its own window, while the count is
    // shared by reference.
    for (int i = 0; i < ZorvikFormKindCount; ++i)
        RegisterZorvikFormFactory(static_cast<TZorvikFormKind>(i), [&made, i] {
            ++made;
            return reinterpret_cast<QWidget*>(&windows[i]);
        });
    TZorvikForms forms;
    // Must list the getters in the order of TZorvikFormKind, because getter i is expected to
    // return the window registered for kind i.
    const std::vector<QWidget* (TZorvikForms::*)()> getters = {
        &TZorvikForms::LiveView,          &TZorvikForms::MoviePreview,   &TZorvikForms::Explorer,
        &TZorvikForms::Readout,           &TZorvikForms::Binning,        &TZorvikForms::Metadata,
        &TZorvikForms::AutoName,          &TZorvikForms::DiagnosticOptions, &TZorvikForms::DiagnosticScan,
        &TZorvikForms::ErrorList,         &TZorvikForms::GainWizard};
    // Each getter is called twice: the first call makes the window, the second must return the
    // same one without running the factory, which the total after the loop confirms.
    for (std::size_t i = 0; i < getters.size(); ++i) {
        EXPECT_EQ((forms.*getters[i])(), reinterpret_cast<QWidget*>(&windows[i]));
        EXPECT_EQ((forms.*getters[i])(), reinterpret_cast<QWidget*>(&windows[i]));
    }
    EXPECT_EQ(made, ZorvikFormKindCount);
    // The inner call returns the window already made. Once it is forgotten, the next call runs the
    // factory again, raising the count by exactly one.
    forms.Forget(forms.Readout());
    forms.Readout();
    EXPECT_EQ(made, ZorvikFormKindCount + 1);
    // The registrations outlast this test but refer to its local count, so they are replaced by
    // empty factories before it ends. A new TZorvikForms then returns null.
    for (int i = 0; i < ZorvikFormKindCount; ++i) RegisterZorvikFormFactory(static_cast<TZorvikFormKind>(i), {});
    TZorvikForms none;
    EXPECT_EQ(none.LiveView(), nullptr) << "no factory yet";
}

}  // namespace
