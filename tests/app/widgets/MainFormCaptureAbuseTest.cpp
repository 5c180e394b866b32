// The main window's camera commands driven as a careless or hostile user
// would: captures started, stopped and aborted at awkward moments, the active
// camera switched and the settings changed while live or capturing, nonsense
// typed into the ribbon's edits, windows closed mid-capture. Whatever happens,
// no image is lost silently and no failure goes without a message.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "MainFormOnDriver.h"
#include "app/widgets/MainForm.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "display/BitmapServices.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/ImageAgent.h"
#include "files/FileCommands.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonFrame.h"
#include "support/CameraFixture.h"
#include "support/QtApplication.h"
#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"
#include "support/ShownExceptions.h"
#include "support/SimDriverLibrary.h"
#include "ui/liveview/widgets/CaptureButtons.h"
#include "ui/camera/widgets/ColorMerge.h"
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/LiveViewRibbonIds.h"

#ifdef SIMDRIVER_LIBRARY

namespace apptest {
namespace {

class CaptureAbuseTest : public MainFormOnDriver {
protected:
    CaptureAbuseTest()
        : MainFormOnDriver("camera1.width = 64\ncamera1.height = 48\n"
                           "camera2.width = 64\ncamera2.height = 48\n"
                           "camera0.width = 64\ncamera0.height = 48\n") {}
    void SetUp() override {
        MainFormOnDriver::SetUp();
        if (HasFatalFailure()) return;
        Start();
        if (HasFatalFailure()) return;
        Camera = System->ActiveCamera();
        SetMovieClickClock(&ClickClock);
    }
    void TearDown() override {
        SetMovieClickClock(nullptr);
        MainFormOnDriver::TearDown();
    }
    TZorvikParamInterface* Param(const TGUID& Id) const { return Camera->Params()->FindParam(Id); }
    bool Settle(TZorvikCameraInterface* C = nullptr) {
        TZorvikCameraInterface* c = C ? C : Camera;
        const bool done = PumpMainThreadUntil([c] { return !c->IsAcquiring(); });
        QCoreApplication::processEvents();
        return done;
    }
    bool StartLive() {
        Camera->LiveView()->SetEnabled(true);
        return PumpMainThreadUntil([this] { return Camera->IsLive(); });
    }
    // Waits until the simulated camera has delivered Count more frames.
    bool MoreFrames(TZorvikCameraInterface* C, std::uint64_t Count) {
        auto sent = [this, C] {
            QvSimStats stats{};
            return Sim->sim_stats(C->FactoryName().c_str(), &stats) ? stats.Delivered : 0;
        };
        const std::uint64_t until = sent() + Count;
        return PumpMainThreadUntil([&] { return sent() >= until; });
    }
    int Documents() const { return Server->Agents()->Count(); }
    void SetMovie(int Frames, TFrameTrigger Trigger = ftNoDelay) {
        dynamic_cast<TZorvikParamMovieMethod*>(Param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmFrameCount);
        dynamic_cast<TZorvikParamMovieTrigger*>(Param(TZorvikParamMovieTrigger::Identity))->SetValue(3, Trigger);
        dynamic_cast<TZorvikParamMovieFrameCount*>(Param(TZorvikParamMovieFrameCount::Identity))->SetValue(3, Frames);
    }
    void Pick(TBarCombo* Combo, int Index) {
        ASSERT_NE(Combo, nullptr);
        ribbonclicks::Pick(Form->Ribbon(), Combo, Index);
    }
    void Enter(ribbonclicks::TItemName Edit, const QString& Text) {
        auto* edit = dynamic_cast<TBarEdit*>(Act(Edit));
        ASSERT_NE(edit, nullptr) << Edit;
        // a disabled edit (while a movie records) takes neither the click's
        // focus nor the typing
        ribbonclicks::TypeInto(Form->Ribbon(), edit, Text, edit->LineEdit()->isEnabled());
    }

    TZorvikCameraInterface* Camera = nullptr;
    // The clock by which Acquire Movie right after Stop is taken for part of
    // a double click on Stop: it stands still unless a test moves it on.
    TSetClock ClickClock;
    static constexpr std::int64_t Second = 1'000'000'000;
};

// Acquire clicked again while the first image is still on its way (its
// frame's callback held in the driver) is refused: the button is disabled;
// once the first image came, the second click takes a second image.
TEST_F(CaptureAbuseTest, AcquireTwiceQuicklyGivesTwoImagesOrRefusesTheSecond) {
    const std::string name = Camera->FactoryName();
    constexpr std::uint32_t HoldCallbacks = 2;
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "first image held" : "first image came");
        const int documents = Documents();
        if (held) ASSERT_EQ(Sim->sim_hold(name.c_str(), HoldCallbacks, 1), 1);
        ASSERT_TRUE(Click(RibbonItem::ImageAcquireBtn));
        if (held) {
            ASSERT_TRUE(PumpMainThreadUntil([&] {
                QvSimStats stats{};
                return Sim->sim_stats(name.c_str(), &stats) && stats.Held == 1;
            }));
        } else {
            ASSERT_TRUE(Settle());
            ASSERT_TRUE(PumpMainThreadUntil([&] { return Documents() == documents + 1; }));
        }
        EXPECT_EQ(Act(RibbonItem::ImageAcquireBtn)->isEnabled(), !held);
        ASSERT_TRUE(Click(RibbonItem::ImageAcquireBtn, false));  // on a disabled button it does nothing
        if (held) ASSERT_EQ(Sim->sim_hold(name.c_str(), HoldCallbacks, 0), 1);
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(PumpMainThreadUntil([&] { return Documents() == documents + (held ? 1 : 2); }));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(Documents(), documents + (held ? 1 : 2));
        for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
    }
}

TEST_F(CaptureAbuseTest, BinningChangedDuringAMovie) {
    SetMovie(5);
    Click(RibbonItem::MovieAcquireBtn);
    auto* combo = dynamic_cast<TBarCombo*>(Act(RibbonItem::MovieBinningList));
    ASSERT_NE(combo, nullptr);
    Pick(combo, combo->ComboBox()->count() - 1);
    Pick(dynamic_cast<TBarCombo*>(Act(RibbonItem::ImageBinningList)), 1);
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(Documents(), 1);
    auto* movie = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(0));
    EXPECT_EQ(movie->Image().ZSize(), 5);
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

TEST_F(CaptureAbuseTest, SnapAndMergeAfterTheBinningChanged) {
    ASSERT_TRUE(StartLive());
    Click(RibbonItem::SnapMergeRedBtn);
    // the red frame's capture has ended once the driver let go of it
    ASSERT_TRUE(PumpMainThreadUntil([this] { return Documents() == 1 && !Camera->IsAcquiring(); }));
    auto* icombo = dynamic_cast<TBarCombo*>(Act(RibbonItem::ImageBinningList));
    ASSERT_GT(icombo->ComboBox()->count(), 1);
    Pick(icombo, icombo->ComboBox()->count() - 1);
    Click(RibbonItem::SnapMergeGreenBtn);
    ASSERT_TRUE(PumpMainThreadUntil([this] { return !Camera->States().Contains(csImage); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 1);
    EXPECT_FALSE(Shown.Messages.empty()) << "the green frame went nowhere, silently";
}

TEST_F(CaptureAbuseTest, MovieLengthEditsKeepSaneValues) {
    dynamic_cast<TZorvikParamMovieMethod*>(Param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmFrameCount);
    dynamic_cast<TZorvikParamMovieTrigger*>(Param(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftTimeLapse);
    QCoreApplication::processEvents();
    for (const char* t : {"0", "-5", "99999999999999999999999", "abc"}) {
        Enter(RibbonItem::MovieFramesEdit, QString::fromLatin1(t));
        Enter(RibbonItem::MovieTriggerIntervalEdit, QString::fromLatin1(t));
        Enter(RibbonItem::ImageExpTimeEdit, QString::fromLatin1(t));
        EXPECT_GE(dynamic_cast<TZorvikParamMovieFrameCount*>(Param(TZorvikParamMovieFrameCount::Identity))->GetValue(3), 1)
            << t;
    }
    Click(RibbonItem::MovieAcquireBtn);
    ASSERT_TRUE(Settle());
}

TEST_F(CaptureAbuseTest, AcquireFromLiveViewKeepsLiveAndGivesTheImage) {
    ASSERT_TRUE(StartLive());
    Click(RibbonItem::ImageAcquireBtn);
    ASSERT_TRUE(PumpMainThreadUntil([this] { return Documents() == 1; }));
    EXPECT_TRUE(PumpMainThreadUntil([this] { return Camera->IsLive(); }));
    Click(RibbonItem::ImageAutoExposeBtn);
    QCoreApplication::processEvents();
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

TEST_F(CaptureAbuseTest, AutoExposeWithoutLiveView) {
    Click(RibbonItem::ImageAutoExposeBtn);
    ASSERT_TRUE(Settle());
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

// Stop right after the start: while the movie's memory is still prepared
// (held here) nothing was recorded and no document comes; once frames came,
// they are the document.
TEST_F(CaptureAbuseTest, MovieStoppedRightAfterStartKeepsWhatWasTaken) {
    auto* camera = dynamic_cast<TZorvikCamera*>(Camera);
    ASSERT_NE(camera, nullptr);
    for (const bool preparing : {true, false}) {
        SCOPED_TRACE(preparing ? "preparing" : "recording");
        const int documents = Documents();
        // recording: a movie that ends only when stopped
        SetMovie(50);
        if (!preparing)
            dynamic_cast<TZorvikParamMovieMethod*>(Param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmUnlimited);
        camera->HoldMoviePlanes(preparing);
        ClickClock.Add(Second);  // not part of the last row's clicks on Stop
        ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
        for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
        ASSERT_TRUE(Camera->States().Contains(csMovie));
        if (!preparing) ASSERT_TRUE(MoreFrames(Camera, 3));
        ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
        camera->HoldMoviePlanes(false);
        ASSERT_TRUE(Settle());
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(Documents(), documents + (preparing ? 0 : 1));
        for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
    }
}

TEST_F(CaptureAbuseTest, MovieAbortedRightAfterStart) {
    SetMovie(50);
    Click(RibbonItem::MovieAcquireBtn);
    Click(RibbonItem::MovieProgressAbortBtn);
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 0);
    EXPECT_FALSE(Camera->States().Contains(csMovie));
}

// Stop, then Abort and Stop again, at each stage of the movie's end, each
// stage held where it is until the clicks are done: while the worker still
// builds the stopped movie the abort throws it away; once it is delivered and
// only the driver still holds a frame's callback, the clicks change nothing;
// once it has ended its PROGRESS tab is gone and nothing is there to click.
TEST_F(CaptureAbuseTest, StopThenAbortWhileTheMovieFinishes) {
    enum TStage { WorkerBuilds, DriverHolds, Ended };
    auto* camera = dynamic_cast<TZorvikCamera*>(Camera);
    ASSERT_NE(camera, nullptr);
    const std::string name = Camera->FactoryName();
    constexpr std::uint32_t HoldCallbacks = 2;
    for (const TStage stage : {WorkerBuilds, DriverHolds, Ended}) {
        SCOPED_TRACE(int(stage));
        const int documents = Documents();
        std::atomic<bool> entered{false}, letGo{false};
        camera->SetMovieWorkerHook([&] {
            entered.store(true);
            while (stage == WorkerBuilds && !letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        // an unlimited movie is built from its list of frames once stopped
        SetMovie(50);
        dynamic_cast<TZorvikParamMovieMethod*>(Param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmUnlimited);
        ClickClock.Add(Second);  // not part of the last row's clicks on Stop
        ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
        ASSERT_TRUE(Camera->States().Contains(csMovie));
        ASSERT_TRUE(MoreFrames(Camera, 3));
        if (stage == DriverHolds) {
            ASSERT_EQ(Sim->sim_hold(name.c_str(), HoldCallbacks, 1), 1);
            ASSERT_TRUE(PumpMainThreadUntil([&] {
                QvSimStats stats{};
                return Sim->sim_stats(name.c_str(), &stats) && stats.Held == 1;
            }));
        }
        ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
        if (stage == WorkerBuilds) ASSERT_TRUE(PumpMainThreadUntil([&] { return entered.load(); }));
        if (stage == DriverHolds) ASSERT_TRUE(PumpMainThreadUntil([&] { return Documents() == documents + 1; }));
        if (stage == Ended) ASSERT_TRUE(Settle());
        EXPECT_EQ(Click(RibbonItem::MovieProgressAbortBtn, false), stage != Ended);
        EXPECT_EQ(Click(RibbonItem::MovieProgressStopRecordBtn, false), stage != Ended);
        letGo.store(true);
        if (stage == DriverHolds) ASSERT_EQ(Sim->sim_hold(name.c_str(), HoldCallbacks, 0), 1);
        ASSERT_TRUE(Settle());
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        camera->SetMovieWorkerHook(nullptr);
        EXPECT_FALSE(Camera->States().Contains(csMovie));
        EXPECT_EQ(Documents(), documents + (stage == WorkerBuilds ? 0 : 1));
        for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
        Shown.Messages.clear();
    }
}

TEST_F(CaptureAbuseTest, TimeLapseSeriesBecomesOneMovie) {
    // Skipping due times that meet a busy camera, a counted series takes all
    // its frames however late they come.
    System->SetTimeLapseIntegrity(tiSkipFrames);
    SetMovie(4, ftTimeLapse);
    dynamic_cast<TZorvikParamMovieTimeLapseInterval*>(Param(TZorvikParamMovieTimeLapseInterval::Identity))->SetValue(3, 1000);
    Click(RibbonItem::MovieAcquireBtn);
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(Documents(), 1);
    auto* movie = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(0));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Image().ZSize(), 4);
}

TEST_F(CaptureAbuseTest, SwitchingTheActiveCameraDuringLiveAndCapture) {
    ASSERT_TRUE(StartLive());
    TZorvikCameraInterface* first = Camera;
    TZorvikCameraInterface* other = nullptr;
    for (TZorvikCameraInterface* c : System->Cameras())
        if (c != first) other = c;
    ASSERT_NE(other, nullptr);
    System->SetActiveCamera(other);
    QCoreApplication::processEvents();
    System->SetActiveCamera(first);
    QCoreApplication::processEvents();
    SetMovie(5);
    Click(RibbonItem::MovieAcquireBtn);
    System->SetActiveCamera(other);
    QCoreApplication::processEvents();
    Click(RibbonItem::ImageAcquireBtn);
    ASSERT_TRUE(Settle(first));
    ASSERT_TRUE(Settle(other));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_GE(Documents(), 1);
}

TEST_F(CaptureAbuseTest, ExtremeEntriesInTheRibbonEdits) {
    const QString entries[] = {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("99999999999999999999999"),
                               QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("1e308"),
                               QStringLiteral("-0"), QStringLiteral("5 ms"), QStringLiteral("NaN")};
    const ribbonclicks::TItemName edits[] = {RibbonItem::ImageExpTimeEdit, RibbonItem::MovieExpTimeEdit, RibbonItem::MovieDurationEdit, RibbonItem::MovieFramesEdit,
                           RibbonItem::MovieTriggerIntervalEdit, RibbonItem::ImageAutoNamePrefixEdit, RibbonItem::MovieAutoNamePrefixEdit};
    dynamic_cast<TZorvikParamMovieTrigger*>(Param(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftTimeLapse);
    // idle, live, then while a movie records: nothing breaks, the values stay in their limits
    for (ribbonclicks::TItemName e : edits)
        for (const QString& t : entries) Enter(e, t);
    ASSERT_TRUE(StartLive());
    for (ribbonclicks::TItemName e : edits)
        for (const QString& t : entries) Enter(e, t);
    SetMovie(3);
    Click(RibbonItem::MovieAcquireBtn);
    for (ribbonclicks::TItemName e : edits)
        for (const QString& t : entries) Enter(e, t);
    ASSERT_TRUE(Settle());
    auto* frames = dynamic_cast<TZorvikParamMovieFrameCount*>(Param(TZorvikParamMovieFrameCount::Identity));
    EXPECT_GE(frames->GetValue(3), 1);
    EXPECT_FALSE(System->AutoNameSettings().Prefix.empty());
}

TEST_F(CaptureAbuseTest, ClosingTheLiveViewWindowDuringACapture) {
    ASSERT_TRUE(StartLive());
    SetMovie(5);
    Click(RibbonItem::MovieAcquireBtn);
    if (QWidget* w = System->Forms()->LiveView()) w->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 1);
}

TEST_F(CaptureAbuseTest, ClosingTheMainWindowDuringACapture) {
    SetMovie(5);
    Click(RibbonItem::MovieAcquireBtn);
    Form->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 1);
}

TEST_F(CaptureAbuseTest, SnapAndMergeFlow) {
    ASSERT_NE(Form->SnapMerge(), nullptr);
    // pressed before anything is live, twice per channel, finish with one layer
    for (ribbonclicks::TItemName b : ribbonclicks::Names({RibbonItem::SnapMergeRedBtn, RibbonItem::SnapMergeRedBtn, RibbonItem::SnapMergeFinishBtn})) {
        if (Act(b)->isEnabled()) Click(b);
        Settle();
    }
    ASSERT_TRUE(StartLive());
    for (ribbonclicks::TItemName b : ribbonclicks::Names({RibbonItem::SnapMergeRedBtn, RibbonItem::SnapMergeGreenBtn, RibbonItem::SnapMergeBlueBtn, RibbonItem::SnapMergeWhiteBtn})) {
        if (Act(b)->isEnabled()) Click(b);
        ASSERT_TRUE(PumpMainThreadUntil([this] { return !Camera->States().Contains(csImage); })) << b;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(Documents(), 2) << "a merge of its own before and after the live view";
    if (Act(RibbonItem::SnapMergeFinishBtn)->isEnabled()) Click(RibbonItem::SnapMergeFinishBtn);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 2);
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

// Switching to another camera while a movie records keeps the frames taken
// so far: they become the movie document, as a stop would make them; and
// back on that camera, its next movie is one document, not two.
TEST_F(CaptureAbuseTest, SwitchingCamerasDuringAMovieKeepsTheRecordedFrames) {
    TZorvikCameraInterface* first = Camera;
    TZorvikCameraInterface* other = nullptr;
    for (TZorvikCameraInterface* c : System->Cameras())
        if (c != first && c->IsOpen()) other = c;
    ASSERT_NE(other, nullptr);
    dynamic_cast<TZorvikParamMovieMethod*>(Param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmUnlimited);
    dynamic_cast<TZorvikParamMovieTrigger*>(Param(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftNoDelay);
    Click(RibbonItem::MovieAcquireBtn);
    ASSERT_TRUE(first->IsAcquiring());
    ASSERT_TRUE(MoreFrames(first, 3));
    System->SetActiveCamera(other);
    ASSERT_TRUE(Settle(first));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(Documents(), 1) << "the movie of the camera left behind";
    auto* movie = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(0));
    ASSERT_NE(movie, nullptr);
    EXPECT_GE(movie->Image().ZSize(), 1);
    EXPECT_FALSE(first->IsBusy());
    EXPECT_TRUE(Act(RibbonItem::MovieAcquireBtn)->isEnabled()) << "the new camera is free to record";

    // back on the first camera, once more, this time switching back while it records
    System->SetActiveCamera(first);
    QCoreApplication::processEvents();
    SetMovie(1000);
    Click(RibbonItem::MovieAcquireBtn);
    ASSERT_TRUE(MoreFrames(first, 3));
    System->SetActiveCamera(other);
    System->SetActiveCamera(first);
    ASSERT_TRUE(Settle(first));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 2);
    SetMovie(3);
    Click(RibbonItem::MovieAcquireBtn);
    ASSERT_TRUE(Settle(first));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 3) << "one document per movie";
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

// A camera that stops answering mid-movie, or a sequence the driver fails,
// leaves a capture that the ribbon's abort ends; the ribbon is usable after.
TEST_F(CaptureAbuseTest, CameraGoneDuringTheMovie) {
    dynamic_cast<TZorvikParamMovieMethod*>(Param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmUnlimited);
    dynamic_cast<TZorvikParamMovieTrigger*>(Param(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftNoDelay);
    Click(RibbonItem::MovieAcquireBtn);
    ASSERT_TRUE(Camera->IsAcquiring());
    // frames taken into the movie, not only sent by the driver: a frame still
    // in the driver's ring when the camera goes cannot be taken any more
    auto* camera = dynamic_cast<TZorvikCamera*>(Camera);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(PumpMainThreadUntil([&] { return camera->MovieFramesStored() >= 3; }));
    Sim->sim_remove_camera(nullptr);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(Act(RibbonItem::MovieProgressStopRecordBtn)->isEnabled());
    Click(RibbonItem::MovieProgressStopRecordBtn);
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 1) << "what was recorded before the camera went";
}

// The camera gone under its running live view: Acquire, Auto Expose and
// Acquire Movie clicked on the ribbon each tell the user once that the
// camera does not respond (its cable and power, never a restart) and take
// nothing; once the camera is back nothing is taken late.
TEST_F(CaptureAbuseTest, CommandsClickedWhileTheCameraIsGoneSaySoOnce) {
    ASSERT_TRUE(StartLive());
    Sim->sim_remove_camera(nullptr);
    ASSERT_TRUE(PumpMainThreadUntil([this] { return Camera->Removed() && !Camera->IsLive(); }));
    for (ribbonclicks::TItemName command : ribbonclicks::Names({RibbonItem::ImageAcquireBtn, RibbonItem::ImageAutoExposeBtn, RibbonItem::MovieAcquireBtn})) {
        SCOPED_TRACE(command);
        Questions.Shown.clear();
        ASSERT_TRUE(Click(command));
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Questions.Shown.size(), 1u);
        EXPECT_EQ(Questions.Shown[0].Title, "The camera is not responding");
        const std::string text = Questions.Shown[0].Text + Questions.Shown[0].ExpandedText;
        EXPECT_NE(text.find("cable"), std::string::npos) << text;
        EXPECT_EQ(text.find("restart"), std::string::npos) << text;
        EXPECT_FALSE(Camera->IsAcquiring());
    }
    Questions.Shown.clear();
    Sim->sim_resume_camera(nullptr);
    ASSERT_TRUE(PumpMainThreadUntil([this] { return !Camera->Removed() && Camera->IsLive(); }));
    ASSERT_TRUE(MoreFrames(Camera, 3));
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 0);
    EXPECT_TRUE(Questions.Shown.empty());
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

TEST_F(CaptureAbuseTest, FailedSequenceIsAbortedFromTheRibbon) {
    ASSERT_EQ(Sim->sim_sequence_status(nullptr, 4, 1), 1);
    Click(RibbonItem::ImageAcquireBtn);
    ASSERT_TRUE(Camera->IsAcquiring());
    ASSERT_TRUE(Act(RibbonItem::ImageAbortBtn)->isEnabled());
    Click(RibbonItem::ImageAbortBtn);
    // the abort returns at once; the capture ends when the driver lets go
    ASSERT_TRUE(Settle());
    Sim->sim_clear_faults();
    ASSERT_TRUE(Act(RibbonItem::ImageAcquireBtn)->isEnabled());
    Click(RibbonItem::ImageAcquireBtn);
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Documents(), 1);
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

// A prefix that names other folders cannot move a capture saved to the
// default folder out of it.
TEST_F(CaptureAbuseTest, AutoNamePrefixStaysInsideTheDefaultFolder) {
    Click(RibbonItem::ImageDestinationFolderBtn);
    Enter(RibbonItem::ImageAutoNamePrefixEdit, QStringLiteral("../../escape/"));
    EXPECT_EQ(System->AutoNameSettings().Prefix.find('/'), std::string::npos) << "the edit refuses it";
    // as a damaged settings store could hold it
    TAutoNameSettings settings = System->AutoNameSettings();
    settings.Prefix = "../../escape/";
    System->SetAutoNameSettings(settings);
    Click(RibbonItem::ImageAcquireBtn);
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(Documents(), 1);
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
    const QDir folder(QString::fromStdString(Files.Path()));
    QStringList saved;
    QDirIterator it(folder.absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) saved << it.next();
    ASSERT_EQ(saved.size(), 1) << "the capture is saved in the default folder";
    EXPECT_TRUE(saved[0].startsWith(folder.absolutePath() + QLatin1Char('/'))) << saved[0].toStdString();
    EXPECT_TRUE(saved[0].contains(QStringLiteral("escape"))) << saved[0].toStdString();
    QDir up = folder;
    ASSERT_TRUE(up.cdUp());
    EXPECT_TRUE(up.entryList({QStringLiteral("*escape*")}).isEmpty());
    ASSERT_TRUE(up.cdUp());
    EXPECT_TRUE(up.entryList({QStringLiteral("*escape*")}).isEmpty());
}

// An image capture or auto-exposure broken off by a change of camera leaves
// both cameras free, and the new one captures at once.
TEST_F(CaptureAbuseTest, SwitchingCamerasDuringAStillOrAutoExpose) {
    TZorvikCameraInterface* first = Camera;
    TZorvikCameraInterface* other = nullptr;
    for (TZorvikCameraInterface* c : System->Cameras())
        if (c != first && c->IsOpen()) other = c;
    ASSERT_NE(other, nullptr);
    dynamic_cast<TZorvikParamExposureTime*>(Param(TZorvikParamExposureTime::Identity))->SetValue(2, 1'000'000);
    for (ribbonclicks::TItemName start : ribbonclicks::Names({RibbonItem::ImageAcquireBtn, RibbonItem::ImageAutoExposeBtn})) {
        System->SetActiveCamera(first);
        QCoreApplication::processEvents();
        ASSERT_TRUE(StartLive()) << start;
        Click(start);
        System->SetActiveCamera(other);
        QCoreApplication::processEvents();
        ASSERT_TRUE(Settle(first)) << start;
        EXPECT_FALSE(first->IsBusy()) << start;
        ASSERT_TRUE(Act(RibbonItem::ImageAcquireBtn)->isEnabled()) << start;
        const int before = Documents();
        Click(RibbonItem::ImageAcquireBtn);
        ASSERT_TRUE(Settle(other)) << start;
        ASSERT_TRUE(PumpMainThreadUntil([&] { return Documents() == before + 1; })) << start;
    }
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

// Each capture command of the live view window and its twin on the main
// ribbon, clicked in each state of the camera: both are offered or refused
// alike, start alike, and show the same boxes with the same words. States: the
// camera idle with its live view, a still on its way (its frame held in the
// driver), a movie recording, the camera gone. A closed camera is left out:
// its live view window closes with it, so only the ribbon's command is there.
// The Snap buttons have no ribbon twin (the ribbon's Acquire takes a new
// image, not the frame shown) and are left out too.
TEST_F(CaptureAbuseTest, EachLiveViewCaptureCommandAnswersAsItsRibbonTwin) {
    struct TPair {
        const char* Name;
        ribbonclicks::TItemName Ribbon;
        TRibbonItemId<TBarButton> Live;
        bool Movie;  // a movie starts (else a colour-merge layer)
    };
    const TPair pairs[] = {{"Acquire Movie", RibbonItem::MovieAcquireBtn, LiveViewItem::AcquireMovieBtn, true},
                           {"Red", RibbonItem::SnapMergeRedBtn, LiveViewItem::SnapMergeRedBtn, false},
                           {"White", RibbonItem::SnapMergeWhiteBtn, LiveViewItem::SnapMergeWhiteBtn, false}};
    enum class TState { Idle, StillOnItsWay, MovieRecording, CameraGone };
    const std::string name = Camera->FactoryName();
    auto* camera = dynamic_cast<TZorvikCamera*>(Camera);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(StartLive());
    auto* live = dynamic_cast<TZorvikLiveViewForm*>(System->Forms()->LiveView());
    ASSERT_NE(live, nullptr);
    live->show();
    QCoreApplication::processEvents();
    struct TAnswer {
        bool Offered = false, Started = false;
        std::vector<std::string> Boxes;
    };
    const auto enter = [&](TState State) {
        Questions.Shown.clear();
        switch (State) {
        case TState::Idle: break;
        case TState::StillOnItsWay:
            ASSERT_EQ(Sim->sim_hold(name.c_str(), 2, 1), 1);
            ASSERT_TRUE(Click(RibbonItem::ImageAcquireBtn));
            ASSERT_TRUE(PumpMainThreadUntil([&] {
                QvSimStats stats{};
                return Sim->sim_stats(name.c_str(), &stats) && stats.Held == 1;
            }));
            break;
        case TState::MovieRecording: {
            dynamic_cast<TZorvikParamMovieMethod*>(Param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmUnlimited);
            const std::uint64_t stored = camera->MovieFramesStored();
            ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
            ASSERT_TRUE(PumpMainThreadUntil(
                [&] { return Camera->States().Contains(csMovie) && camera->MovieFramesStored() > stored; }));
            break;
        }
        case TState::CameraGone:
            Sim->sim_remove_camera(nullptr);
            ASSERT_TRUE(PumpMainThreadUntil([this] { return Camera->Removed() && !Camera->IsLive(); }));
            break;
        }
        QCoreApplication::processEvents();
    };
    const auto leave = [&](TState State) {
        if (State == TState::StillOnItsWay) ASSERT_EQ(Sim->sim_hold(name.c_str(), 2, 0), 1);
        if (Camera->States().Contains(csMovie)) {
            ClickClock.Add(Second);
            ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
        }
        ASSERT_TRUE(Settle());
        if (State == TState::CameraGone) {
            Sim->sim_resume_camera(nullptr);
            ASSERT_TRUE(PumpMainThreadUntil([this] { return !Camera->Removed() && Camera->IsLive(); }));
        }
        if (TSnapMerge* merge = TSnapMerge::Instance()) merge->FinishMerge();
        ASSERT_TRUE(MoreFrames(Camera, 2));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // the next click is no part of a double click on Stop
        ClickClock.Add(Second);
        SetMovie(2);
    };
    SetMovie(2);
    for (const TPair& pair : pairs)
        for (const TState state : {TState::Idle, TState::StillOnItsWay, TState::MovieRecording, TState::CameraGone}) {
            SCOPED_TRACE(std::string(pair.Name) + ", state " + std::to_string(int(state)));
            TAnswer answers[2];
            for (int side = 0; side < 2; ++side) {
                enter(state);
                if (HasFatalFailure()) return;
                QAction* item = side == 0 ? Act(pair.Ribbon) : live->Item(pair.Live);
                ASSERT_NE(item, nullptr);
                TAnswer& a = answers[side];
                a.Offered = item->isEnabled();
                const bool movieBefore = Camera->States().Contains(csMovie);
                ASSERT_TRUE(side == 0 ? Click(pair.Ribbon, false) : ribbonclicks::Click(live->Ribbon(), item, false));
                for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
                if (pair.Movie) {
                    a.Started = !movieBefore && Camera->States().Contains(csMovie);
                } else if (state == TState::Idle) {
                    // a merge layer: the frame or the still it asked for makes its document
                    ASSERT_TRUE(Settle());
                    ASSERT_TRUE(MoreFrames(Camera, 3));
                    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
                    a.Started = TSnapMerge::Instance() && TSnapMerge::Instance()->Merging();
                }
                for (const TTaskDialog& d : Questions.Shown) a.Boxes.push_back(d.Title + " | " + d.Text + d.ExpandedText);
                leave(state);
                if (HasFatalFailure()) return;
            }
            EXPECT_EQ(answers[1].Offered, answers[0].Offered) << "offered: live view / ribbon";
            EXPECT_EQ(answers[1].Started, answers[0].Started) << "started: live view / ribbon";
            EXPECT_EQ(answers[1].Boxes, answers[0].Boxes) << "boxes: live view / ribbon";
        }
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace apptest

#endif  // SIMDRIVER_LIBRARY
