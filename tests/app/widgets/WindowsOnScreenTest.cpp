// Every window a command or a notice opens comes where the user sees it each
// time it is asked for: one left off the screen, minimised or behind the main
// window is brought onto the screen, restored and raised by the same click
// that opened it. The windows kept in front come back after the backstage
// (FILE, then Back) in the order they stood in.
//
// Left out of the table, with the reason:
// - the diagnostic scan, options and error list, the metadata, binning,
//   readout and auto-name windows: they open through the camera forms'
//   shower, which the explorer's row here uses too (DiagnosticWindowsTest
//   takes the scan through it);
// - the download window: it lives in the About page's test, which serves the
//   transfer it needs (AboutPageTest);
// - dialogs made anew for each opening and run modally (Options, Lenses, the
//   saved scale bars' Scale Bars): each opening is a new window that Qt
//   places over the main window; the Scale Bars row shows one such.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "MainFormOnDriver.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "app/widgets/MainBackstage.h"
#include "app/widgets/RibbonIds.h"
#include "app/widgets/StaticHistogramForm.h"
#include "app/widgets/StaticProfileForm.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "platform/widgets/RibbonFrame.h"
#include "ui/camera/widgets/BackstageCamera.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "support/CameraFixture.h"
#include "support/StackingLog.h"
#include "ui/liveview/widgets/LiveViewForm.h"

#ifdef SIMDRIVER_LIBRARY

namespace windowsonscreentest {
namespace {

class WindowsOnScreenTest : public apptest::MainFormOnDriver {
protected:
    WindowsOnScreenTest() : MainFormOnDriver("camera0.width = 64\ncamera0.height = 48\n") {}
    void SetUp() override {
        MainFormOnDriver::SetUp();
        if (HasFatalFailure()) return;
        StartWithWindows();
        if (HasFatalFailure()) return;
        Form->setGeometry(Work());
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        MainFormOnDriver::TearDown();
    }
    static QRect Work() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // As much of the window on the screen as the screen holds.
    static bool OnScreen(QWidget* W) {
        const QRect frame = W->frameGeometry();
        return (frame & Work()).size() == frame.size().boundedTo(Work().size());
    }
    // FILE, then the backstage's Cameras tab, then its "more" label.
    void ClickBackstageMoreLabel() {
        if (!Form->BackstageVisible()) ASSERT_TRUE(ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton()));
        ASSERT_TRUE(Form->BackstageVisible());
        QListWidgetItem* item = Form->Backstage()->TabItem(TBackstageTab::Cameras);
        ASSERT_NE(item, nullptr);
        QListWidget* tabs = item->listWidget();
        ASSERT_TRUE(ribbonclicks::MouseClick(tabs->viewport(), tabs->visualItemRect(item).center()));
        QLabel* more = Form->Backstage()->CameraPage()->MoreLabel();
        ASSERT_TRUE(ribbonclicks::MouseClick(more));
    }
    void ClickBack() {
        if (Form->BackstageVisible()) ASSERT_TRUE(ribbonclicks::MouseClick(Form->Backstage()->BackButton()));
    }
    QWidget* Histogram() const { return Form->findChild<TStaticHistogramForm*>(); }
    QWidget* Profile() const { return Form->findChild<TStaticProfileForm*>(); }
    QWidget* LiveView() const { return System->Forms()->LiveView(); }
};

TEST_F(WindowsOnScreenTest, EachOpeningBringsTheWindowOnScreenRestoredAndRaised) {
    struct TCase {
        const char* Name;
        std::function<void()> Open;
        std::function<QWidget*()> Window;
        // the click toggles the window: a click closes the open one first
        bool Toggles = false;
    };
    const std::vector<TCase> cases = {
        {"Histogram", [&] { EXPECT_TRUE(Click(RibbonItem::HistogramBtn)); }, [&] { return Histogram(); }},
        {"Profile", [&] { EXPECT_TRUE(Click(RibbonItem::ProfileBtn)); }, [&] { return Profile(); }},
        {"explorer from the backstage's label",
         [&] {
             ClickBackstageMoreLabel();
             ClickBack();
         },
         [] { return static_cast<QWidget*>(ZorvikExplorerForm()); }},
        {"explorer from Configure Live Links", [&] { EXPECT_TRUE(Click(RibbonItem::ImageLiveLinksConfigureBtn)); },
         [] { return static_cast<QWidget*>(ZorvikExplorerForm()); }},
        {"live view", [&] { EXPECT_TRUE(Click(RibbonItem::ImageLiveViewBtn)); }, [&] { return LiveView(); }, true},
    };
    enum class TLeft { OffScreen, HalfOff, Minimised, Behind };
    for (const TCase& c : cases) {
        for (TLeft left : {TLeft::OffScreen, TLeft::HalfOff, TLeft::Minimised, TLeft::Behind}) {
            SCOPED_TRACE(std::string(c.Name) + ", left " + std::to_string(int(left)));
            c.Open();
            QCoreApplication::processEvents();
            QWidget* w = c.Window();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->isVisible());
            EXPECT_TRUE(OnScreen(w)) << "first opening";
            switch (left) {
            case TLeft::OffScreen: w->move(Work().right() + 500, Work().bottom() + 500); break;
            case TLeft::HalfOff: w->move(Work().left() - w->width() / 2, Work().top() + 10); break;
            case TLeft::Minimised: w->setWindowState(w->windowState() | Qt::WindowMinimized); break;
            case TLeft::Behind: Form->raise(); break;
            }
            QCoreApplication::processEvents();
            w->setObjectName(QStringLiteral("watched"));
            TStackingLog log;
            w->installEventFilter(&log);
            if (c.Toggles) c.Open();  // closes it
            c.Open();
            QCoreApplication::processEvents();
            w->removeEventFilter(&log);
            ASSERT_EQ(c.Window(), w) << "the same window, not a second one";
            EXPECT_TRUE(w->isVisible());
            EXPECT_FALSE(w->isMinimized());
            EXPECT_TRUE(OnScreen(w)) << w->frameGeometry().x() << "," << w->frameGeometry().y();
            EXPECT_FALSE(log.Names.empty()) << "raised";
            if (c.Toggles) c.Open();
            else w->close();
            QCoreApplication::processEvents();
        }
    }

    // a modal dialog made anew: over the main window, on the screen, though
    // the main window stands half off it
    Form->setGeometry(Work().translated(-Work().width() / 2, 0));
    QCoreApplication::processEvents();
    bool seen = false, active = false;
    int ticks = 0;
    QTimer watch;  // looks for the dialog once its own loop runs
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // the window system makes it the active window a moment after it
        // shows: the user's Escape goes to it then
        active = dialog->isActiveWindow();
        if (!active && ++ticks < 5000) return;
        watch.stop();
        seen = OnScreen(dialog);
        if (active) ribbonclicks::WindowKey(Qt::Key_Escape);
        else dialog->reject();  // no input: it never became active, which fails below
    });
    watch.start(1);
    EXPECT_TRUE(Click(RibbonItem::ConfigureScaleBarsBtn));
    watch.stop();
    EXPECT_TRUE(seen) << "Scale Bars on the screen";
    EXPECT_TRUE(active) << "Scale Bars the active window";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// FILE covers the main window: the windows kept in front step behind it, and
// Back brings them in front again in the order they stood in, the window
// asked for last (here by its command again) in front of the others.
TEST_F(WindowsOnScreenTest, BackFromTheBackstageRestoresTheOrderTheWindowsStoodIn) {
    using ribbonclicks::TItemName;
    const std::vector<std::pair<const char*, std::vector<TItemName>>> orders = {
        {"histogram, profile, histogram again", {RibbonItem::HistogramBtn, RibbonItem::ProfileBtn, RibbonItem::HistogramBtn}},
        {"profile, histogram, profile again", {RibbonItem::ProfileBtn, RibbonItem::HistogramBtn, RibbonItem::ProfileBtn}},
        {"profile, histogram", {RibbonItem::ProfileBtn, RibbonItem::HistogramBtn}},
    };
    for (const auto& [name, clicks] : orders) {
        SCOPED_TRACE(name);
        Histogram()->setObjectName(QStringLiteral("histogram"));
        Profile()->setObjectName(QStringLiteral("profile"));
        for (TItemName item : clicks) ASSERT_TRUE(Click(item));
        QCoreApplication::processEvents();
        const std::string front = std::string(clicks.back().Name) == RibbonItem::HistogramBtn.Name ? "histogram"
                                                                                                   : "profile";
        const std::string back = front == "histogram" ? "profile" : "histogram";
        TStackingLog log;
        Histogram()->installEventFilter(&log);
        Profile()->installEventFilter(&log);
        ASSERT_TRUE(ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton()));
        ASSERT_TRUE(Form->BackstageVisible());
        EXPECT_EQ(log.Names, (std::vector<std::string>{back, front})) << "lowered in the order they stood in";
        log.Names.clear();
        ClickBack();
        QCoreApplication::processEvents();
        ASSERT_FALSE(Form->BackstageVisible());
        EXPECT_EQ(log.Names, (std::vector<std::string>{back, front})) << "raised: the front one last";
        Histogram()->removeEventFilter(&log);
        Profile()->removeEventFilter(&log);
        Histogram()->close();
        Profile()->close();
        QCoreApplication::processEvents();
    }
}

// On a screen of 1280 x 800 or 1600 x 1000 with the main window over all of
// it, the Histogram and the Profile open side by side over a document open
// before them, and captures then open one after another: that document comes
// into sight, the windows in front that step aside for a document
// never cover one another and stay whole on the screen, and the
// documents open where they leave them seen, each on a spot of its own with
// its title bar in the document area. The windows are taken as they
// open, taller by about the title bars a window manager adds (here none
// does, so that the room left below them is too small), so tall that even
// stepped aside they leave a strip lower than a new window would ask for
// but higher than its title bar (a window manager's frames on the charts
// and the main window at 1280 x 800), and nearly as tall as the screen (no
// room anywhere: they stay). Ten documents is more than the screen holds
// side by side.
TEST_F(WindowsOnScreenTest, WindowsSteppingAsideForDocumentsKeepClearOfEachOtherOnTheScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<QSize> designed;  // the windows' sizes at their first opening
    for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
        QScreen* screen = nullptr;
        for (QScreen* s : screens)
            if (s->availableGeometry().size() == size) screen = s;
        ASSERT_NE(screen, nullptr) << "the tests' screens hold one of " << size.width() << " x " << size.height();
        const QRect work = screen->availableGeometry();
        enum class THeight { AsOpened, WithTitleBars, LeavingAStrip, NearlyTheScreen };
        for (const THeight height :
             {THeight::AsOpened, THeight::WithTitleBars, THeight::LeavingAStrip, THeight::NearlyTheScreen})
        for (const int documents : {1, 2, 5, 10}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()) + ", height " +
                         std::to_string(int(height)) + ", " + std::to_string(documents) + " documents");
            Form->setGeometry(work);
            QCoreApplication::processEvents();
            ASSERT_EQ(Form->screen(), screen);
            QMdiArea* area = Form->MdiArea();
            // a document open before the charts: they open over it
            ASSERT_TRUE(PumpMainThreadUntil([&] {
                return !System->ActiveCamera()->IsAcquiring() && Act(RibbonItem::ImageAcquireBtn)->isEnabled();
            }));
            ASSERT_TRUE(Click(RibbonItem::ImageAcquireBtn));
            ASSERT_TRUE(PumpMainThreadUntil([&] { return area->subWindowList().size() == 1; }));
            QCoreApplication::processEvents();
            QMdiSubWindow* first = area->subWindowList().front();
            const std::vector<QWidget*> inFront = {Histogram(), Profile()};
            for (QWidget* w : inFront) ASSERT_NE(w, nullptr);
            if (designed.empty())
                for (QWidget* w : inFront) designed.push_back(w->size());
            // sized before they open, as a window manager's frames make them
            for (std::size_t i = 0; i < inFront.size(); ++i) {
                QWidget* w = inFront[i];
                if (height == THeight::AsOpened) w->resize(w->width(), designed[i].height());
                if (height == THeight::WithTitleBars) w->resize(w->width(), designed[i].height() + 40);
                // packed against the screen's foot, 100 px of the document area left above them
                if (height == THeight::LeavingAStrip)
                    w->resize(w->width(), work.bottom() + 1 - area->viewport()->mapToGlobal(QPoint(0, 0)).y() - 100);
                if (height == THeight::NearlyTheScreen) w->resize(w->width(), work.height() - 40);
            }
            ASSERT_TRUE(Click(RibbonItem::HistogramBtn));
            ASSERT_TRUE(Click(RibbonItem::ProfileBtn));
            QCoreApplication::processEvents();
            std::vector<QRect> opened;
            for (QWidget* w : inFront) opened.push_back(w->frameGeometry());
            const auto check = [&](const std::string& When) {
                for (std::size_t i = 0; i < inFront.size(); ++i) {
                    const QRect a = inFront[i]->frameGeometry();
                    EXPECT_TRUE(inFront[i]->isVisible()) << When;
                    EXPECT_TRUE(work.contains(a)) << When << ": window " << i << " at " << a.x() << "," << a.y() << " "
                                                  << a.width() << "x" << a.height();
                    for (std::size_t j = i + 1; j < inFront.size(); ++j) {
                        const QRect b = inFront[j]->frameGeometry();
                        EXPECT_FALSE(a.intersects(b)) << When << ": " << a.x() << "," << a.y() << " " << a.width()
                                                      << "x" << a.height() << " / " << b.x() << "," << b.y() << " "
                                                      << b.width() << "x" << b.height();
                    }
                }
            };
            check("opened");
            const auto titleBarSeen = [&](QMdiSubWindow* Sub, const std::string& What) {
                const int title = Sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Sub);
                const QRect titleBar(Sub->mapToGlobal(QPoint(0, 0)), QSize(Sub->width(), title));
                const QRect viewport(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
                EXPECT_TRUE(viewport.contains(titleBar)) << What;
                if (height != THeight::NearlyTheScreen)
                    for (QWidget* w : inFront) EXPECT_FALSE(w->frameGeometry().intersects(titleBar)) << What;
            };
            titleBarSeen(first, "the document open before the charts");
            for (int n = 1; n <= documents; ++n) {
                SCOPED_TRACE("capture " + std::to_string(n));
                const int before = Server->Agents()->Count();
                // the camera is ready again once the last capture has ended
                ASSERT_TRUE(PumpMainThreadUntil([&] {
                    return !System->ActiveCamera()->IsAcquiring() && Act(RibbonItem::ImageAcquireBtn)->isEnabled();
                }));
                ASSERT_TRUE(Click(RibbonItem::ImageAcquireBtn));
                ASSERT_TRUE(PumpMainThreadUntil([&] { return Server->Agents()->Count() == before + 1; }));
                QCoreApplication::processEvents();
                check("after capture " + std::to_string(n));
                // the new window opens where the windows in front leave it
                // seen, its title bar with its buttons inside the document
                // area, and not on the spot of one opened before
                QMdiSubWindow* sub = area->activeSubWindow();
                ASSERT_NE(sub, nullptr);
                const QRect shown(sub->mapToGlobal(QPoint(0, 0)), sub->size());
                const bool seen = std::none_of(inFront.begin(), inFront.end(), [&](QWidget* w) {
                    return w->frameGeometry().intersects(shown);
                });
                if (height != THeight::NearlyTheScreen) EXPECT_TRUE(seen) << "document " << n;
                titleBarSeen(sub, "document " + std::to_string(n));
                for (QMdiSubWindow* other : area->subWindowList())
                    if (other != sub) EXPECT_NE(other->pos(), sub->pos()) << "document " << n << " on another's spot";
            }
            titleBarSeen(first, "the document open before the charts, at the end");
            if (height == THeight::NearlyTheScreen)
                for (std::size_t i = 0; i < inFront.size(); ++i)
                    EXPECT_EQ(inFront[i]->frameGeometry(), opened[i]) << "no room to free: it stays";
            // the screen as the user sees it: the main window, the windows in front over it
            QImage seenScreen = Form->grab().toImage();
            {
                QPainter painter(&seenScreen);
                for (QWidget* w : inFront) painter.drawPixmap(w->frameGeometry().topLeft() - work.topLeft(), w->grab());
            }
            EXPECT_FALSE(
                SaveScreenshot(seenScreen, QStringLiteral("aside-%1-%2-%3").arg(size.width()).arg(int(height)).arg(documents))
                    .isEmpty());
            area->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            for (QWidget* w : inFront) w->close();
            QCoreApplication::processEvents();
        }
    }
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace windowsonscreentest

#endif
