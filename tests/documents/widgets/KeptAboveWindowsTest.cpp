// Windows kept above the main window: at every showing they become windows
// of the main window (transient for it) without changing their owner and
// without staying above other programs' windows.

#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WindowsFixture.h"
#include "documents/widgets/MainWindowHost.h"
#include "support/StackingLog.h"

namespace {

TEST(KeptAboveWindows, AShownWindowBecomesTheMainWindowsOwnWithoutAnotherOwner) {
    // a window made and shown before there is a main window: nothing yet
    // (it has children of its own, as every real window has)
    auto early = std::make_unique<QWidget>(nullptr, Qt::Tool);
    new QObject(early.get());
    KeepAboveMainWindow(early.get());
    early->show();
    ASSERT_NE(early->windowHandle(), nullptr);
    EXPECT_EQ(early->windowHandle()->transientParent(), nullptr);
    early->hide();

    wintest::TTestHost host;
    SetMainWindowHost(&host);
    EXPECT_EQ(MainWindow(), &host.Main);
    // the next showing finds the main window
    early->show();
    EXPECT_EQ(early->windowHandle()->transientParent(), host.Main.windowHandle());
    EXPECT_EQ(early->parentWidget(), nullptr) << "the owner stays as it was";

    // a dialog, kept twice (one filter), shown first with the main window there
    auto dialog = std::make_unique<QDialog>(nullptr, Qt::Dialog);
    KeepAboveMainWindow(dialog.get());
    KeepAboveMainWindow(dialog.get());
    EXPECT_EQ(dialog->findChildren<QObject*>(QStringLiteral("KeepAboveMainWindow")).size(), 1);
    dialog->show();
    EXPECT_EQ(dialog->windowHandle()->transientParent(), host.Main.windowHandle());
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // stepping behind the main window's full-window page and back leaves them shown
    SetKeptAboveWindowsBehind(true);
    EXPECT_TRUE(dialog->isVisible());
    SetKeptAboveWindowsBehind(false);
    EXPECT_TRUE(early->isVisible());

    // the main window itself and a window freed meanwhile are left alone
    KeepAboveMainWindow(&host.Main);
    dialog.reset();
    SetKeptAboveWindowsBehind(true);
    SetKeptAboveWindowsBehind(false);
    early.reset();
    SetMainWindowHost(nullptr);
    EXPECT_EQ(MainWindow(), nullptr);
}

// Two windows kept in front, the first opened first; the first is then
// brought in front again in each way a command or the user brings an open
// window in front. After the main window's full-window page covered them and
// went, they come back in the order they stood in: the first raised last.
TEST(KeptAboveWindows, TheyComeBackInTheOrderTheyStoodIn) {
    wintest::TTestHost host;
    SetMainWindowHost(&host);
    host.Main.show();
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"raised alone (an open window asked for again)", [](QWidget* w) { w->raise(); }},
        {"raised and activated", [](QWidget* w) { w->raise(), w->activateWindow(); }},
        {"hidden and shown again", [](QWidget* w) { w->hide(), w->show(); }},
    };
    for (const auto& [name, bringInFront] : ways) {
        SCOPED_TRACE(name);
        QWidget front(nullptr, Qt::Tool), back(nullptr, Qt::Tool);
        front.setObjectName(QStringLiteral("front"));
        back.setObjectName(QStringLiteral("back"));
        KeepAboveMainWindow(&front);
        KeepAboveMainWindow(&back);
        front.show();
        QCoreApplication::processEvents();
        back.show();
        QCoreApplication::processEvents();
        bringInFront(&front);
        QCoreApplication::processEvents();

        TStackingLog log;
        front.installEventFilter(&log);
        back.installEventFilter(&log);
        SetKeptAboveWindowsBehind(true);
        EXPECT_EQ(log.Names, (std::vector<std::string>{"back", "front"})) << "lowered in the order they stood in";
        log.Names.clear();
        SetKeptAboveWindowsBehind(false);
        EXPECT_EQ(log.Names, (std::vector<std::string>{"back", "front"})) << "the one in front raised last";
        // and again: the order held
        log.Names.clear();
        SetKeptAboveWindowsBehind(true);
        SetKeptAboveWindowsBehind(false);
        EXPECT_EQ(log.Names, (std::vector<std::string>{"back", "front", "back", "front"}));
    }
    SetMainWindowHost(nullptr);
}

}  // namespace
