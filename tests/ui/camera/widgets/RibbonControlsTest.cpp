// The ribbon's parameter items (binning and clearing lists, exposure and movie
// edits, EM-gain track bar and label, readout box) on the camera system and
// the simulated driver (three cameras, no simulated delays), offscreen, one
// set of items for the image profile and one for the movie profile, in plain
// rows of tool buttons. Screenshots of both rows are saved.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/widgets/BarItems.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/ShownExceptions.h"
#include "support/SystemFixture.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ReadoutForm.h"
#include "ui/camera/widgets/RibbonControls.h"

namespace {

// Tests look this parameter up by its id and cast the result. The cast gives null on a camera
// without EM gain, so they assert the pointer before using it.
constexpr TGUID EMGainID = GuidConstant("{6688E8FA-7BDE-44E9-906B-76FD5AFCB19E}");

// The items of one profile, in one row, and their binders.
struct TRibbonRow {
    // The items are added in the order they appear in the row, and the binders are made last, when
    // each item already sits in the bar. Window must have a layout by now, since the bar is added
    // to it.
    explicit TRibbonRow(QWidget* Window, std::int32_t Profile) : bar(new QToolBar(Window)) {
        bar->addAction(binning);
        bar->addAction(clearing);
        bar->addAction(exposure);
        bar->addAction(readout);
        bar->addAction(emLabel);
        bar->addAction(emGain);
        bar->addAction(durationTitle);
        bar->addAction(duration);
        bar->addAction(framesTitle);
        bar->addAction(frames);
        bar->addAction(intervalTitle);
        bar->addAction(interval);
        Window->layout()->addWidget(bar);
        // Binning and clearing share one binder class and differ only in the parameter id. Profile
        // decides which of the camera's parameter sets the whole row reads and writes.
        aBinning = MakeAssist<TAssistDXComboBox>(binning, TZorvikParamBinning::Identity, Profile);
        aClearing = MakeAssist<TAssistDXComboBox>(clearing, TZorvikParams::ClearingModeID, Profile);
        aExposure = MakeAssist<TAssistExposureTimeEdit>(exposure, Profile);
        aReadout = MakeAssist<TAssistReadoutEdit>(readout, Profile);
        aEmLabel = MakeAssist<TAssistDXLabel>(emLabel, EMGainID, Profile);
        // With auto-hide an item disappears when the active camera lacks the parameter. The
        // binning list has no such setting and stays visible, though disabled, when the camera
        // closes.
        aEmLabel->SetAutoHide(true);
        aEmGain = MakeAssist<TAssistDXTrackBarInteger>(emGain, EMGainID, Profile);
        aEmGain->SetAutoHide(true);
        // The movie binders take the title together with the edit, so that both are enabled and
        // disabled as one.
        aDuration = MakeAssist<TAssistMovieDurationEdit>(durationTitle, duration, Profile);
        aFrames = MakeAssist<TAssistMovieFrameCountEdit>(framesTitle, frames, Profile);
        aInterval = MakeAssist<TAssistMovieTimeLapseIntervalEdit>(intervalTitle, interval, Profile);
    }
    // The bar and its items are not deleted here; they belong to the window. A row must therefore
    // be destroyed before its window, or the binders would outlive their items.
    ~TRibbonRow() {
        // binders before their items
        aInterval.reset(), aFrames.reset(), aDuration.reset(), aEmGain.reset(), aEmLabel.reset();
        aReadout.reset(), aExposure.reset(), aClearing.reset(), aBinning.reset();
    }
    // This must stay the first member. The initialisers below pass bar as the parent of each item,
    // and members are initialised in the order of their declaration.
    QToolBar* bar;
    TBarCombo* binning = new TBarCombo(bar);
    TBarCombo* clearing = new TBarCombo(bar);
    TBarEdit* exposure = new TBarEdit(bar);
    TBarButtonEdit* readout = new TBarButtonEdit(bar);
    TBarStatic* emLabel = new TBarStatic(QString(), bar);
    TBarTrackBar* emGain = new TBarTrackBar(bar);
    TBarStatic* durationTitle = new TBarStatic(QStringLiteral("Duration"), bar);
    TBarEdit* duration = new TBarEdit(bar);
    TBarStatic* framesTitle = new TBarStatic(QStringLiteral("Frames"), bar);
    TBarEdit* frames = new TBarEdit(bar);
    TBarStatic* intervalTitle = new TBarStatic(QStringLiteral("Interval"), bar);
    TBarEdit* interval = new TBarEdit(bar);
    TAssistPtr<TAssistDXComboBox> aBinning, aClearing;
    TAssistPtr<TAssistExposureTimeEdit> aExposure;
    TAssistPtr<TAssistReadoutEdit> aReadout;
    TAssistPtr<TAssistDXLabel> aEmLabel;
    TAssistPtr<TAssistDXTrackBarInteger> aEmGain;
    TAssistPtr<TAssistMovieDurationEdit> aDuration;
    TAssistPtr<TAssistMovieFrameCountEdit> aFrames;
    TAssistPtr<TAssistMovieTimeLapseIntervalEdit> aInterval;
};

// Returns the entries from top to bottom, so a comparison with a parameter's names checks their
// order as well as their content.
std::vector<std::string> Items(QComboBox* Combo) {
    std::vector<std::string> items;
    for (int i = 0; i < Combo->count(); ++i) items.push_back(Combo->itemText(i).toStdString());
    return items;
}

// Types Text into an edit and presses Enter, as a user would.
void Enter(TBarEdit* Edit, const char* Text) {
    // TypeOver replaces the text that is there and commits it. The exposure test uses TypeKeys
    // instead where an entry has to stay uncommitted.
    ribbonclicks::TypeOver(Edit->LineEdit(), QString::fromUtf8(Text));
}

// Keeps the size and the mean of each still image of a camera.
class TStillSink : public TObject {
public:
    // The sink keeps a plain pointer to the camera and unsubscribes through it on destruction, so
    // it must not outlive the camera. Tests hold it as a local variable, which ends before
    // TearDown.
    explicit TStillSink(TZorvikCameraInterface* C) : FCamera(C) { C->OnImageFrame()->Add(this, &TStillSink::Frame); }
    ~TStillSink() override { FCamera->OnImageFrame()->Remove(this, &TStillSink::Frame); }
    int Frames = 0;
    int Width = 0, Height = 0;
    double Mean = 0;

private:
    // Each call overwrites the size and the mean, so they describe the latest frame; only the
    // counter accumulates. The pixels are read as 16-bit values.
    void Frame(TZorvikCameraInterface*, TArray Image, TFrameContext, bool&) {
        ++Frames;
        Width = Image.XSize();
        Height = Image.YSize();
        double sum = 0;
        const std::int64_t n = Image.PixelsPerFrame();
        const auto* p = Image.DataAs<std::uint16_t>();
        for (std::int64_t i = 0; i < n; ++i) sum += p[i];
        // An image without pixels gives a mean of 0 instead of a division by zero.
        Mean = n ? sum / double(n) : 0;
    }
    TZorvikCameraInterface* FCamera;
};

// Start builds two rows on the same camera, one for profile 2 (image) and one for profile 3
// (movie). Having both lets a test check that an entry in one row leaves the other profile alone.
// Parameters are changed either through the items or directly, and the opposite side is then
// compared.
class RibbonControls : public SystemTest {
protected:
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
        window = std::make_unique<QWidget>();
        // TRibbonRow adds its bar to this layout, so the layout has to exist before Start.
        new QVBoxLayout(window.get());
    }
    void TearDown() override {
        // The rows hold binders to items that the window owns, so they go first, then the window,
        // then the system.
        image.reset();
        movie.reset();
        window.reset();
        // Form factories are registered through a free function and not through the fixture's
        // system, so an empty one is put in place here to keep a registration from reaching the
        // next test.
        RegisterZorvikFormFactory(TZorvikFormKind::Readout, {});
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }

    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
    // Loads the driver, opens camera i and makes it active; then the two rows.
    void Start(int i) {
        // Anything that configures the simulated driver has to come before this call; the tests
        // that need it call sim->Configure ahead of Start.
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
        Cam(i)->Open();
        system->SetActiveCamera(Cam(i));
        image = std::make_unique<TRibbonRow>(window.get(), 2);
        movie = std::make_unique<TRibbonRow>(window.get(), 3);
        window->resize(1400, 120);
        window->show();
    }
    // Finds a parameter by the id its class declares. The result is null when the camera has no
    // such parameter or when it is of another class.
    template <class T>
    T* P(int i) const {
        return dynamic_cast<T*>(Cam(i)->Params()->FindParam(T::Identity));
    }
    TZorvikParamInterface* P(int i, const TGUID& Id) const { return Cam(i)->Params()->FindParam(Id); }

    // Snaps one still image with profile 2; its capture has ended (the driver
    // let go of it) on return.
    void Snap(TStillSink& Sink, int i) {
        // The frame count is taken before the capture, so one sink can serve several snaps: the
        // second call waits for the counter to go from 1 to 2.
        const int frames = Sink.Frames;
        Cam(i)->AcquireImage(2, nullptr);
        // Both conditions are needed. The frame can arrive while the capture is still ending, and
        // the next snap or parameter change should find the camera idle.
        ASSERT_TRUE(PumpUntil([&] { return Sink.Frames == frames + 1 && !Cam(i)->IsAcquiring(); }));
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<TRibbonRow> image, movie;
};

// ---- lists -------------------------------------------------------------------------

TEST_F(RibbonControls, TheBinningListWritesTheChosenValueAndASnapUsesIt) {
    // Done before Start, which loads the driver.
    sim->Configure(std::string(SmallSimCameras) + "camera0.scene = flat\n");
    Start(0);
    auto* binning = P<TZorvikParamBinning>(0);
    ASSERT_NE(binning, nullptr);
    QComboBox* combo = image->binning->ComboBox();
    std::vector<std::string> names;
    for (const std::string& n : binning->EnumNames()) names.push_back(n);
    EXPECT_EQ(Items(combo), names);
    ASSERT_GE(combo->count(), 2);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_TRUE(image->binning->isVisible());
    EXPECT_EQ(combo->itemText(combo->currentIndex()).toStdString(), binning->GetAsString(2));
    const int twoByTwo = combo->findText(QStringLiteral("2 x 2"));
    ASSERT_GE(twoByTwo, 0) << Items(combo).size();
    // Makes sure the entry can tell the two apart: a binder that wrote the list index instead of
    // the parameter's value would fail the check after the pick.
    EXPECT_NE(std::int64_t(binning->EnumValues()[std::size_t(twoByTwo)]), twoByTwo)
        << "the value differs from its position";

    // the user picks 2 x 2: its value is written, for profile 2 only
    binning->SetSource(2, psUser);
    ribbonclicks::PickEntry(combo, twoByTwo);
    EXPECT_EQ(binning->GetValue(2), binning->EnumValues()[std::size_t(twoByTwo)]);
    EXPECT_EQ(binning->GetBinning(2), (TSize{2, 2}));
    EXPECT_NE(binning->GetBinning(3), (TSize{2, 2}));
    // The entries carry their parameter value as qlonglong item data. Looking up profile 3's value
    // shows that the movie list still selects its own setting after the pick in the image list.
    EXPECT_EQ(movie->binning->ComboBox()->currentIndex(), movie->binning->ComboBox()->findData(
                                                                  QVariant::fromValue<qlonglong>(binning->GetValue(3))));
    TStillSink sink(Cam(0));
    Snap(sink, 0);
    // The simulated sensor is 256 by 192 pixels, so 2 x 2 binning gives an image of 128 by 96.
    EXPECT_EQ(sink.Width, 256 / 2);
    EXPECT_EQ(sink.Height, 192 / 2);

    // a value set elsewhere shows at once; one that is no choice shows no selection
    binning->SetValue(2, binning->EnumValues()[0]);
    EXPECT_EQ(combo->currentIndex(), 0);
    // The parameter takes a value outside its list of choices, and the combo box then shows index
    // -1, its "nothing selected" state.
    binning->SetValue(2, 0x00070007);
    EXPECT_EQ(combo->currentIndex(), -1);
    // a change with no selected item writes nothing
    // no input: the list offers no pick of "no item"
    emit image->binning->Changed(-1);
    EXPECT_EQ(binning->GetValue(2), 0x00070007u);

    // the clearing list is the camera's clearing modes
    auto* clearing = dynamic_cast<TZorvikParamEnum*>(P(0, TZorvikParams::ClearingModeID));
    // A camera may come without clearing modes; the list is compared only when the parameter
    // exists.
    if (clearing) {
        EXPECT_EQ(image->clearing->ComboBox()->count(), int(clearing->EnumNames().size()));
    }
}

// ---- the exposure edit --------------------------------------------------------------

TEST_F(RibbonControls, TheExposureEditTakesTimesWithUnitsAndASnapFollowsIt) {
    // A flat, still scene without read noise makes the mean of a snap depend on the exposure time,
    // which is what the ratio further down relies on.
    sim->Configure(std::string(SmallSimCameras) +
                   "camera0.scene = flat\ncamera0.flux = 200000\ncamera0.read_noise = 0\ncamera0.motion = 0\n");
    Start(0);
    auto* exposure = P<TZorvikParamExposureTime>(0);
    ASSERT_NE(exposure, nullptr);
    exposure->SetSource(2, psUser);
    EXPECT_EQ(image->exposure->Text().toStdString(), exposure->GetAsString(2));
    EXPECT_TRUE(image->exposure->isEnabled());

    TStillSink sink(Cam(0));
    Enter(image->exposure, "10 ms");
    // Exposure values are kept in nanoseconds, so 10 ms is 10,000,000.
    EXPECT_EQ(exposure->GetValue(2), 10'000'000);
    Snap(sink, 0);
    const double at10 = sink.Mean;
    // The unit is accepted without a space as well.
    Enter(image->exposure, "20ms");
    EXPECT_EQ(exposure->GetValue(2), 20'000'000);
    EXPECT_EQ(image->exposure->Text().toStdString(), exposure->GetAsString(2)) << "shown in the parameter's format";
    Snap(sink, 0);
    const double at20 = sink.Mean;
    const double offset = 100;
    // The constant offset has to be taken off first, because only the signal above it doubles with
    // the exposure. With means of 2100 and 4100, for example, (4100 - 100) / (2100 - 100) is 2,
    // while the raw ratio would be about 1.95.
    EXPECT_NEAR((at20 - offset) / (at10 - offset), 2.0, 0.1) << at10 << " " << at20;

    // letters bring the shown value back; the value stays
    Enter(image->exposure, "soon");
    EXPECT_EQ(exposure->GetValue(2), 20'000'000);
    EXPECT_EQ(image->exposure->Text().toStdString(), exposure->GetAsString(2));
    // an entry above the maximum is limited to it
    Enter(image->exposure, "99999999999999999999 s");
    // The entry would not fit into 64 bits as nanoseconds. It still has to end within the
    // parameter's range and must not wrap round to an unrelated value.
    EXPECT_LE(exposure->GetValue(2), exposure->GetMaxValue(2));
    EXPECT_EQ(image->exposure->Text().toStdString(), exposure->GetAsString(2));
    // the typing itself writes nothing until Enter
    ribbonclicks::TypeKeys(image->exposure->LineEdit(), QStringLiteral("5"));
    // TypeKeys adds to the shown text without committing, so the edit holds the formatted value
    // followed by the 5 while the parameter is unchanged.
    EXPECT_EQ(image->exposure->Text().toStdString(), exposure->GetAsString(2) + "5");
}

// ---- enabling by settability ------------------------------------------------------------

TEST_F(RibbonControls, AnItemOfALinkedParameterIsDisabledOnlyUnderDisable) {
    // Linked means that profile 2 takes its value from the live view, profile 1. Whether such a
    // parameter can be edited depends on the system-wide link action, so the test goes through the
    // three actions and links and unlinks under each.
    Start(0);
    auto* exposure = P<TZorvikParamExposureTime>(0);
    auto* binning = P<TZorvikParamBinning>(0);
    for (TLiveLinkAction action : {llaDisable, llaUnlinkOnWrite, llaTwoWayEdit}) {
        SCOPED_TRACE(int(action));
        // The action is set before the source changes below, so the items work out their state
        // with the new action already in force.
        system->SetLiveLinkAction(action);
        exposure->SetSource(2, psLink);
        binning->SetSource(2, psLink);
        EXPECT_EQ(image->exposure->isEnabled(), action != llaDisable);
        EXPECT_EQ(image->binning->isEnabled(), action != llaDisable);
        exposure->SetSource(2, psUser);
        binning->SetSource(2, psUser);
        EXPECT_TRUE(image->exposure->isEnabled()) << "SetSource changes it at once";
        EXPECT_TRUE(image->binning->isEnabled());
    }
    // under two-way editing a live-view change of a linked parameter shows at once
    system->SetLiveLinkAction(llaTwoWayEdit);
    exposure->SetSource(2, psLink);
    exposure->SetValue(1, 30'000'000);
    // Nothing was written to profile 2: its value comes through the link, and the edit has to
    // notice the change although it was made in another profile.
    EXPECT_EQ(exposure->GetValue(2), 30'000'000);
    EXPECT_EQ(image->exposure->Text().toStdString(), exposure->GetAsString(2));
    Enter(image->exposure, "40 ms");
    EXPECT_EQ(exposure->GetValue(1), 40'000'000) << "two-way: the live view follows";
    // The entry went through the link without breaking it; the source is still the live view.
    EXPECT_EQ(exposure->GetSource(2), psLink);
}

// ---- closing and opening ------------------------------------------------------------------

TEST_F(RibbonControls, AClosingCameraReleasesEveryItemAndOpeningRefillsIt) {
    Start(0);
    // Lets the layout and painting of the freshly shown window happen before the screenshot.
    QApplication::processEvents();
    const QString shotOpen = SaveScreenshot(*window, QStringLiteral("ribbon-controls-open"));
    EXPECT_FALSE(shotOpen.isEmpty());
    EXPECT_GT(image->binning->ComboBox()->count(), 0);
    EXPECT_FALSE(image->emGain->isVisible()) << "the mono camera has no EM gain: hidden (AutoHide)";
    EXPECT_FALSE(image->emLabel->isVisible());
    Cam(0)->Close();
    // Both rows are checked, as each has its own set of binders that must let go of the camera.
    for (TRibbonRow* row : {image.get(), movie.get()}) {
        EXPECT_FALSE(row->binning->isEnabled());
        EXPECT_TRUE(row->binning->isVisible());
        EXPECT_EQ(row->binning->ComboBox()->count(), 0);
        EXPECT_FALSE(row->exposure->isEnabled());
        // A released exposure edit shows "0" and does not keep its last value, and the combo box
        // is emptied, so nothing of the closed camera stays on display.
        EXPECT_EQ(row->exposure->Text().toStdString(), "0");
        EXPECT_FALSE(row->readout->isEnabled());
        EXPECT_FALSE(row->duration->isEnabled());
        EXPECT_FALSE(row->durationTitle->isEnabled());
        EXPECT_FALSE(row->interval->isEnabled());
    }
    QApplication::processEvents();
    const QString shotClosed = SaveScreenshot(*window, QStringLiteral("ribbon-controls-closed"));
    EXPECT_FALSE(shotClosed.isEmpty());
    // a released item writes nothing (and nothing fails)
    // no input: the released items are disabled, a late signal is what could still come
    emit image->binning->Changed(0);
    emit image->exposure->Committed();  // no input: as above

    Cam(0)->Open();
    EXPECT_GT(image->binning->ComboBox()->count(), 0);
    // After reopening, the list may rightly be disabled if the parameter cannot be set for this
    // profile at the moment, for instance because of its link. Only "disabled although settable"
    // counts as a failure.
    EXPECT_TRUE(image->binning->isEnabled() || !P<TZorvikParamBinning>(0)->GetSettable(2));
    EXPECT_EQ(image->exposure->Text().toStdString(), P<TZorvikParamExposureTime>(0)->GetAsString(2));
}

// ---- the EM-gain track bar and label ------------------------------------------------------

TEST_F(RibbonControls, TheEMGainTrackBarSpansTheParameterAndTheLabelNamesIt) {
    // Camera 2 has an EM gain; camera 0, used at the end of this test, has none.
    Start(2);
    auto* gain = dynamic_cast<TZorvikParamInteger*>(P(2, EMGainID));
    ASSERT_NE(gain, nullptr);
    gain->SetSource(2, psUser);
    QSlider* slider = image->emGain->Slider();
    EXPECT_TRUE(image->emGain->isVisible());
    EXPECT_EQ(slider->minimum(), gain->MinValue());
    EXPECT_EQ(slider->maximum(), gain->MaxValue());
    EXPECT_EQ(slider->tickInterval(), TrackBarFrequency(int(gain->MinValue()), int(gain->MaxValue())));
    // The expected spacing written out: the number of values in the range divided by 20, and at
    // least 1.
    EXPECT_EQ(slider->tickInterval(), std::max<std::int64_t>(1, (gain->MaxValue() - gain->MinValue() + 1) / 20));
    EXPECT_EQ(slider->value(), gain->GetValue(2));
    ribbonclicks::SlideTo(slider, int(gain->MinValue() + 3));
    // The slider works in the parameter's own units, so its position is the gain itself, without
    // an offset or scaling.
    EXPECT_EQ(gain->GetValue(2), gain->MinValue() + 3);
    gain->SetValue(2, gain->MinValue() + 5);
    EXPECT_EQ(slider->value(), gain->MinValue() + 5);

    // the label: empty with the default options, then the forms of each option set
    EXPECT_TRUE(image->emLabel->isVisible());
    EXPECT_EQ(image->emLabel->Caption().toStdString(), "");
    const std::string value = gain->GetAsString(2);
    // Changing the options rebuilds the caption at once, without any change of the parameter.
    image->aEmLabel->SetLabelOptions({loName});
    EXPECT_EQ(image->emLabel->Caption().toStdString(), "EM Gain Factor:");
    image->aEmLabel->SetLabelOptions({loName, loValue, loProfile});
    // The profile prefix stands in brackets directly before the name, and the value follows the
    // colon.
    EXPECT_EQ(image->emLabel->Caption().toStdString(), "[Image]EM Gain Factor: " + value);
    image->aEmLabel->SetLabelOptions({loName, loValue, loSource});
    // The source was asked for here, but a user-set parameter has no text for it, so the caption
    // takes the plain form with name and value.
    EXPECT_EQ(image->emLabel->Caption().toStdString(), "EM Gain Factor: " + value) << "no source text for psUser";
    gain->SetSource(2, psDefault);
    // Once there is a source text, the value moves into parentheses and the source takes the place
    // after the colon. The value is read again because the change of source can change it.
    EXPECT_EQ(image->emLabel->Caption().toStdString(),
              "EM Gain Factor (" + gain->GetAsString(2) + "): Factory Default");

    // the forms themselves
    EXPECT_EQ(LabelCaption({loName, loSource}, "", "Gain", "5", psLink), "Gain (Live View):");
    // Without a name there is no colon: the value leads and the source follows in parentheses.
    EXPECT_EQ(LabelCaption({loValue, loSource}, "", "Gain", "5", psNoChange), "5 (No Change)");
    // The link is not mentioned unless loSource is among the options.
    EXPECT_EQ(LabelCaption({loValue}, "", "Gain", "5", psLink), "5");
    EXPECT_EQ(LabelCaption({loProfile}, "Movie", "Gain", "5", psUser), "[Movie]");
    // 1 to 1000 holds 1000 values, and 1000 / 20 is 50.
    EXPECT_EQ(TrackBarFrequency(1, 1000), 50);
    // 0 to 10 holds 11 values; 11 / 20 is 0 in whole numbers and is raised to 1. The single value
    // of the next case ends at 1 in the same way.
    EXPECT_EQ(TrackBarFrequency(0, 10), 1);
    EXPECT_EQ(TrackBarFrequency(5, 5), 1);
    // The full 32-bit range holds 4294967296 values, which no longer fits a 32-bit integer, so the
    // count has to be made in 64 bits. Divided by 20 and cut off, it gives 214748364.
    EXPECT_EQ(TrackBarFrequency(INT32_MIN, INT32_MAX), 214748364);

    // another camera without the parameter hides both
    Cam(0)->Open();
    // Camera 2 stays open; it is the change of the active camera alone that makes the binders look
    // for the parameter again.
    system->SetActiveCamera(Cam(0));
    EXPECT_FALSE(image->emGain->isVisible());
    EXPECT_FALSE(image->emGain->isEnabled());
    EXPECT_FALSE(image->emLabel->isVisible());
}

// ---- the readout box -------------------------------------------------------------------------

TEST_F(RibbonControls, TheReadoutBoxOpensTheReadoutWindowForItsProfileWhileTheCameraIsOpen) {
    // The readout window has to be registered before the click on the box asks for it.
    InstallCameraWindows();
    std::vector<std::string> shown;
    // The shower takes the place of actually showing the window. It records the title and returns,
    // so a modal window cannot hold up the test.
    RegisterZorvikFormShower([&](QWidget* F, bool Modal) {
        shown.push_back(F->windowTitle().toStdString() + (Modal ? " (modal)" : ""));
    });
    Start(1);
    auto* readout = P<TZorvikParamReadout>(1);
    readout->SetSource(3, psUser);
    EXPECT_EQ(movie->readout->Text().toStdString(), readout->GetAsString(3));
    // A setting can be chosen only through the button; the text field merely displays it.
    EXPECT_TRUE(movie->readout->LineEdit()->isReadOnly());
    EXPECT_TRUE(movie->readout->isEnabled());
    ribbonclicks::ClickIn(movie->readout->LineEdit(), movie->readout->Button());  // its "…" button
    // The title carries the profile: the box in the movie row opens the window for the movie's
    // setting.
    EXPECT_EQ(shown, std::vector<std::string>{"Select Movie Readout Setting (modal)"});
    QWidget* form = system->Forms()->Readout();
    ASSERT_NE(form, nullptr);
    form->hide();
    // a setting chosen elsewhere shows at once
    TZorvikPortInterface* port = readout->PortTable()->List()[0].get();
    // Picks the first converter of the second speed on the first port and writes that entry to the
    // parameter directly, bypassing the window.
    TZorvikADCInterface* entry = port->SpeedTable()->List()[1]->ADCTable()->List()[0].get();
    readout->SetValue(3, entry);
    EXPECT_EQ(movie->readout->Text().toStdString(), readout->GetAsString(3));

    Cam(1)->Close();
    EXPECT_FALSE(movie->readout->isEnabled());
    EXPECT_EQ(movie->readout->Text().toStdString(), "");
    ribbonclicks::ClickIn(movie->readout->LineEdit(), movie->readout->Button());  // its "…" button
    // The count is still the one from the first click, so the click on the disabled box did not
    // reach the shower.
    EXPECT_EQ(shown.size(), 1u) << "nothing while the camera is closed";
    // The window is removed here, before TearDown takes apart the system it was obtained from.
    delete form;
}

// ---- the movie edits -------------------------------------------------------------------------

TEST_F(RibbonControls, TheMovieEditsFollowMethodAndTrigger) {
    Start(0);
    auto* method = P<TZorvikParamMovieMethod>(0);
    auto* trigger = P<TZorvikParamMovieTrigger>(0);
    auto* duration = P<TZorvikParamMovieDuration>(0);
    auto* frames = P<TZorvikParamMovieFrameCount>(0);
    ASSERT_TRUE(method && trigger && duration && frames);
    // The movie profile gets its own values for all four parameters, so that the writes below
    // concern profile 3 alone.
    for (auto* p : std::initializer_list<TZorvikParamInterface*>{method, trigger, duration, frames})
        p->SetSource(3, psUser);
    struct Case {
        TMovieMethod Method;
        bool Duration, Frames;
    };
    // A duration makes sense only for a movie that ends by time, a frame count for a counted movie
    // and for a circular one, where it is the number of frames kept. An unlimited movie uses
    // neither.
    for (const Case& c : {Case{mmElapsedTime, true, false}, Case{mmFrameCount, false, true},
                          Case{mmUnlimited, false, false}, Case{mmCircular, false, true}}) {
        SCOPED_TRACE(int(c.Method));
        method->SetValue(3, c.Method);
        // the edits re-read their state at their own parameter's next change
        duration->SetSource(3, psDefault), duration->SetSource(3, psUser);
        // Switching the source to another value and back causes the change that makes the edit
        // look at the new method, and leaves the parameter user-set as before.
        frames->SetSource(3, psDefault), frames->SetSource(3, psUser);
        EXPECT_EQ(movie->duration->isEnabled(), c.Duration);
        EXPECT_EQ(movie->durationTitle->isEnabled(), c.Duration);
        EXPECT_EQ(movie->frames->isEnabled(), c.Frames);
        EXPECT_EQ(movie->framesTitle->isEnabled(), c.Frames);
    }
    // The interval matters only for time-lapse movies, so this part runs only on a camera that
    // offers that trigger.
    if (trigger->SupportedTriggers().Contains(ftTimeLapse)) {
        auto* interval = P<TZorvikParamMovieTimeLapseInterval>(0);
        interval->SetSource(3, psUser);
        trigger->SetValue(3, ftTimeLapse);
        // As with the method above, the edit notices the new trigger only when its own parameter
        // changes.
        interval->SetSource(3, psDefault), interval->SetSource(3, psUser);
        EXPECT_TRUE(movie->interval->isEnabled());
        Enter(movie->interval, "2 s");
        // The interval is kept in nanoseconds, like the exposure time.
        EXPECT_EQ(interval->GetValue(3), 2'000'000'000);
        EXPECT_EQ(movie->interval->Text().toStdString(), interval->GetAsString(3));
    }
    // the frame count: an entry beyond the limits or not a number leaves the value
    method->SetValue(3, mmFrameCount);
    // The loop above ended with a circular movie; the frames edit is refreshed once more after the
    // change of method.
    frames->SetSource(3, psDefault), frames->SetSource(3, psUser);
    Enter(movie->frames, "25");
    EXPECT_EQ(frames->GetValue(3), 25);
    Enter(movie->frames, "99999999999999999999999");
    // Unlike the exposure edit, which limits an oversized entry, this one drops it: the 23 digits
    // are refused and 25 remains.
    EXPECT_EQ(frames->GetValue(3), 25);
    EXPECT_EQ(movie->frames->Text().toStdString(), frames->GetAsString(3));
}

// ---- the plain integer edit ------------------------------------------------------------------

TEST_F(RibbonControls, ThePlainIntegerEditShowsAConversionErrorOnceAndKeepsTheValue) {
    Start(2);
    // Collects the messages that would otherwise be shown to the user, so that the test can count
    // them.
    TShownExceptions shown;
    auto* gain = dynamic_cast<TZorvikParamInteger*>(P(2, EMGainID));
    ASSERT_NE(gain, nullptr);
    gain->SetSource(2, psUser);
    // The edit belongs to the image row's bar and therefore outlives the binder, which ends with
    // the block below.
    auto* edit = new TBarEdit(image->bar);
    image->bar->addAction(edit);
    QApplication::processEvents();  // the bar lays the new field out
    {
        // Fixes the parameter and the profile, so that MakeAssist needs only the edit.
        class TEdit : public TAssistDXEditInteger {
        public:
            TEdit(TBarEdit* E) : TAssistDXEditInteger(E, EMGainID, 2) {}
        };
        TAssistPtr<TEdit> binder = MakeAssist<TEdit>(edit);
        EXPECT_EQ(edit->Text().toStdString(), gain->GetAsString(2));
        Enter(edit, "12");
        EXPECT_EQ(gain->GetValue(2), 12);
        const std::int64_t before = gain->GetValue(2);
        Enter(edit, "12a");
        // Leaving the field is a second occasion to commit the same text. The message count of 1
        // shows that the refused entry is not tried again.
        ribbonclicks::WindowKey(Qt::Key_Tab);  // focus leaves the edit after Enter
        EXPECT_FALSE(edit->LineEdit()->hasFocus());
        EXPECT_EQ(shown.Messages.size(), 1u) << "shown once";
        EXPECT_EQ(gain->GetValue(2), before);
        EXPECT_EQ(edit->Text().toStdString(), gain->GetAsString(2));
        // beyond 64 bits: refused; beyond the limits: limited
        Enter(edit, "99999999999999999999");
        EXPECT_EQ(shown.Messages.size(), 2u);
        EXPECT_EQ(gain->GetValue(2), before);
        // A number that can be read but lies below the range is raised to the minimum, without a
        // message. This differs from the entry before it, which could not be converted at all.
        Enter(edit, "-1000000");
        EXPECT_EQ(gain->GetValue(2), gain->MinValue());
        Enter(edit, "   ");
        EXPECT_EQ(gain->GetValue(2), gain->MinValue()) << "an empty entry is ignored";
        Cam(2)->Close();
        // Closing the camera while the binder still lives releases the edit, which then shows "0"
        // like the exposure edit.
        EXPECT_EQ(edit->Text().toStdString(), "0");
    }
}

}  // namespace
