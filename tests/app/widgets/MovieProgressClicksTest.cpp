// The MOVIE progress fields of the main window as the user watches them, on
// the simulated driver, movies started and stopped with clicks on the
// ribbon's buttons: the count ends on what the movie stored, the elapsed time
// stops when the recording does, no text says "1 frames", and a live view
// whose camera went shows no rate.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MainFormOnDriver.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "app/widgets/RibbonIds.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AgentInterfaces.h"
#include "support/SetClock.h"
#include "core/ImageDocumentInterfaces.h"
#include "platform/widgets/BarItems.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "ui/camera/widgets/TreeViews.h"
#include "ui/liveview/widgets/CaptureButtons.h"
#include "ui/liveview/widgets/LiveViewForm.h"

#ifdef SIMDRIVER_LIBRARY

namespace movieprogressclickstest {
namespace {

constexpr std::int64_t Ms = 1'000'000;

// Each text the three values showed, in turn, with the status at the time.
struct TShown {
    std::string Status, Frames, Elapsed;
};

class MovieProgressClicksTest : public apptest::MainFormOnDriver {
protected:
    MovieProgressClicksTest() : MainFormOnDriver("camera0.width = 64\ncamera0.height = 48\n") {}
    void SetUp() override {
        MainFormOnDriver::SetUp();
        if (HasFatalFailure()) return;
        StartWithWindows();
        if (HasFatalFailure()) return;
        Camera = System->ActiveCamera();
        SetMovieClickClock(&Clock);
        Status = Form->Items().Get(RibbonItem::MovieProgressStatusLabel);
        Frames = Form->Items().Get(RibbonItem::MovieProgressFrameCountLabel);
        Elapsed = Form->Items().Get(RibbonItem::MovieProgressElapsedTimeLabel);
        ASSERT_TRUE(Status && Frames && Elapsed);
        Watch = std::make_unique<TWatch>(this);
    }
    void TearDown() override {
        Watch.reset();
        SetMovieClickClock(nullptr);
        MainFormOnDriver::TearDown();
    }
    template <class T>
    T* P() const {
        return dynamic_cast<T*>(Camera->Params()->FindParam(T::Identity));
    }
    void SetMovie(TMovieMethod Method, std::int64_t Count) {
        P<TZorvikParamMovieMethod>()->SetValue(3, Method);
        P<TZorvikParamMovieTrigger>()->SetValue(3, ftNoDelay);
        P<TZorvikParamMovieFrameCount>()->SetValue(3, Count);
        P<TZorvikParamExposureTime>()->SetValue(3, 1'000'000);
    }
    bool Ended() {
        const bool done = PumpMainThreadUntil([this] { return !Camera->IsAcquiring(); });
        QCoreApplication::processEvents();
        while (CheckSynchronize(0)) {
        }
        QCoreApplication::processEvents();
        return done;
    }
    // The frames of the newest document.
    std::int64_t StoredFrames() const {
        auto* agent = dynamic_cast<TImageAgentInterface*>(Server->Agents()->GetAgents(Server->Agents()->Count() - 1));
        return agent ? agent->Image().FrameCount() : -1;
    }

    TZorvikCameraInterface* Camera = nullptr;
    TSetClock Clock;  // clicks on the movie buttons are told apart by it: moved on between them
    TBarStatic* Status = nullptr;
    TBarStatic* Frames = nullptr;
    TBarStatic* Elapsed = nullptr;
    std::vector<TShown> Log;

    // Reads the three values at each of the camera's movie events,
    // subscribed after the window's binders so that they have run before.
    class TWatch final : public TObject {
    public:
        explicit TWatch(MovieProgressClicksTest* T) : FTest(T) {
            TZorvikCameraInterface* c = T->Camera;
            c->OnMovieStatus()->Add(this, &TWatch::Status);
            c->OnMoviePreview()->Add(this, &TWatch::Preview);
            c->OnMovieTimePip()->Add(this, &TWatch::Pip);
        }
        ~TWatch() override {
            TZorvikCameraInterface* c = FTest->Camera;
            c->OnMovieTimePip()->Remove(this, &TWatch::Pip);
            c->OnMoviePreview()->Remove(this, &TWatch::Preview);
            c->OnMovieStatus()->Remove(this, &TWatch::Status);
        }

    private:
        void Status(TZorvikCameraInterface*, TMovieStatus) { Read(); }
        void Preview(TZorvikCameraInterface*, TMovieExchangeData&) { Read(); }
        void Pip(TZorvikCameraInterface*, TDateTime) { Read(); }
        void Read() {
            const TShown now{FTest->Status->Caption().toStdString(), FTest->Frames->Caption().toStdString(),
                             FTest->Elapsed->Caption().toStdString()};
            std::vector<TShown>& log = FTest->Log;
            if (log.empty() || log.back().Status != now.Status || log.back().Frames != now.Frames ||
                log.back().Elapsed != now.Elapsed)
                log.push_back(now);
        }
        MovieProgressClicksTest* FTest;
    };
    std::unique_ptr<TWatch> Watch;
};

TEST_F(MovieProgressClicksTest, TheFieldsEndOnWhatWasStoredAndStopWithTheRecording) {
    struct TCase {
        const char* Name;
        TMovieMethod Method;
        std::int64_t Count;
        bool StopByClick;
    };
    for (const TCase& c : {TCase{"one frame", mmFrameCount, 1, false}, TCase{"twelve frames", mmFrameCount, 12, false},
                           TCase{"unlimited, stopped", mmUnlimited, 0, true}}) {
        SCOPED_TRACE(c.Name);
        SetMovie(c.Method, c.Count);
        Log.clear();
        const int documents = Server->Agents()->Count();
        Clock.Add(2000 * Ms);
        ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
        if (c.StopByClick) {
            ASSERT_TRUE(PumpMainThreadUntil([this] { return Frames->Caption() != QStringLiteral("0"); }));
            Clock.Add(2000 * Ms);
            ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
        }
        ASSERT_TRUE(Ended());
        ASSERT_EQ(Server->Agents()->Count(), documents + 1);
        const std::int64_t stored = StoredFrames();
        ASSERT_GT(stored, 0);
        EXPECT_EQ(Status->Caption().toStdString(), "Complete");
        const std::string count =
            c.Method == mmFrameCount ? std::to_string(stored) + " of " + std::to_string(c.Count) : std::to_string(stored);
        EXPECT_EQ(Frames->Caption().toStdString(), count) << "the count reaches what was stored";
        // the elapsed time the recording ended on is kept through Processing
        // and Complete
        std::string recorded;
        bool recording = false, after = false;
        for (const TShown& s : Log) {
            SCOPED_TRACE(s.Status + " | " + s.Frames + " | " + s.Elapsed);
            if (s.Status == "Acquiring") {
                recording = true;
                recorded = s.Elapsed;
            } else if (recording) {
                after = true;
                EXPECT_EQ(s.Elapsed, recorded) << "elapsed ran on after the recording";
            }
            EXPECT_EQ(s.Frames.find("frames"), std::string::npos);
        }
        EXPECT_TRUE(recording);
        EXPECT_TRUE(after);
        for (const std::string& m : Shown.Messages) EXPECT_EQ(m.find("1 frames"), std::string::npos) << m;
        for (const auto& q : Questions.Shown) EXPECT_EQ(q.Text.find("1 frames"), std::string::npos) << q.Text;
    }
}

// The live view's camera goes: its rate is blank while the camera is gone.
TEST_F(MovieProgressClicksTest, ALiveViewWhoseCameraWentShowsNoRate) {
    ASSERT_TRUE(Click(RibbonItem::ImageLiveViewBtn));
    auto* live = dynamic_cast<TZorvikLiveViewForm*>(System->Forms()->LiveView());
    ASSERT_NE(live, nullptr);
    QLabel* rate = live->StatusPanels()[sboCameraFrameRate];
    ASSERT_TRUE(PumpMainThreadUntil([&] { return rate->text().endsWith(QStringLiteral(" fps")); }));
    ASSERT_EQ(Sim->sim_remove_camera(nullptr), 1);
    EXPECT_TRUE(PumpMainThreadUntil([&] { return Camera->Removed() && rate->text().isEmpty(); }));
    EXPECT_EQ(live->StatusPanels()[sboDisplayFrameRate]->text(), "");
    ASSERT_EQ(Sim->sim_resume_camera(nullptr), 1);
    EXPECT_TRUE(PumpMainThreadUntil([&] { return rate->text().endsWith(QStringLiteral(" fps")); }))
        << "frames again, a rate again";
    ASSERT_TRUE(Click(RibbonItem::ImageLiveViewBtn));
}

// Unload Camera Driver, clicked in the explorer's menu while a movie
// records with live view on, ends the movie as a close does: its document
// holds every frame stored, the progress ends on that count, the ribbon
// leaves PROGRESS with Abort off, and live view does not say it is paused;
// after Load Camera Driver and Open My Camera, live view streams again.
TEST_F(MovieProgressClicksTest, UnloadDuringAMovieEndsItAsACloseDoes) {
    ZorvikDiagnostics().EnableManualZorvikLoad = true;
    ASSERT_TRUE(Click(RibbonItem::ImageLiveViewBtn));
    auto* live = dynamic_cast<TZorvikLiveViewForm*>(System->Forms()->LiveView());
    ASSERT_NE(live, nullptr);
    QLabel* rate = live->StatusPanels()[sboCameraFrameRate];
    ASSERT_TRUE(PumpMainThreadUntil([&] { return rate->text().endsWith(QStringLiteral(" fps")); }));
    SetMovie(mmUnlimited, 0);
    const int documents = Server->Agents()->Count();
    Clock.Add(2000 * Ms);
    ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
    ASSERT_TRUE(PumpMainThreadUntil([this] { return Frames->Caption() != QStringLiteral("0") && Frames->Caption() != QString(); }));
    TRibbonContext* tools = Form->Items().Get(RibbonItem::MovieProgressTab)->Context();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->Visible());

    // the explorer's menu on the system node, opened with a right click
    TZorvikExplorerForm* explorer = ZorvikExplorerForm();
    ASSERT_NE(explorer, nullptr);
    explorer->show();
    QTreeWidget* tree = explorer->SystemTree();
    auto menuItem = [&](TTreeNodeSystemKind Kind, const QString& Text) {
        QTreeWidgetItem* node = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it && !node; ++it)
            if (TTreeNodeSystem* n = TTreeNodeSystem::From(*it); n && n->Kind() == Kind) node = *it;
        if (!node) return false;
        tree->scrollToItem(node);
        QMenu* menu = ribbonclicks::RightClick(tree->viewport(), tree->visualItemRect(node).center());
        if (!menu) return false;
        return ribbonclicks::ClickMenuPath(menu, Text);
    };
    const std::string name = Camera->DisplayName();
    Watch.reset();  // the camera goes with the driver
    ASSERT_TRUE(menuItem(skSystemNode, QStringLiteral("Unload Camera Driver")));
    ASSERT_TRUE(PumpMainThreadUntil([this] { return !System->Loaded(); }));
    QCoreApplication::processEvents();
    while (CheckSynchronize(0)) {
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(Server->Agents()->Count(), documents + 1) << "the movie's document";
    const std::int64_t stored = StoredFrames();
    EXPECT_GT(stored, 0);
    EXPECT_EQ(Frames->Caption().toStdString(), std::to_string(stored)) << "the count ends on what was stored";
    EXPECT_NE(Status->Caption().toStdString(), "Acquiring");
    EXPECT_FALSE(tools->Visible()) << "the ribbon leaves PROGRESS";
    for (ribbonclicks::TItemName abort : ribbonclicks::Names({RibbonItem::MovieProgressAbortBtn, RibbonItem::MovieAbortBtn}))
        EXPECT_FALSE(Act(abort)->isEnabled()) << abort;
    // what the live view window says over its image (nothing: not paused)
    auto notice = [&] {
        QLabel* label = live->ActivityLabel();
        return label->isVisibleTo(live) ? label->text().toStdString() : std::string();
    };
    EXPECT_EQ(notice(), "");

    ASSERT_TRUE(menuItem(skSystemNode, QStringLiteral("Load Camera Driver")));
    ASSERT_TRUE(System->Loaded());
    const QString open = QStringLiteral("Open ") + QString::fromStdString(name);
    ASSERT_TRUE(menuItem(skCameraNode, open)) << open.toStdString();
    ASSERT_NE(System->ActiveCamera(), nullptr);
    Camera = System->ActiveCamera();
    EXPECT_TRUE(PumpMainThreadUntil([&] { return Camera->IsLive() && rate->text().endsWith(QStringLiteral(" fps")); }))
        << "live view streams again";
    EXPECT_EQ(notice(), "");
    EXPECT_TRUE(Shown.Messages.empty());
    ASSERT_TRUE(Click(RibbonItem::ImageLiveViewBtn));
}

}  // namespace
}  // namespace movieprogressclickstest

#endif
