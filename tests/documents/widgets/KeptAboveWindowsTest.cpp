// Windows kept above the main window: at every showing they become windows
// of the main window (transient for it) without changing their owner and
// without staying above other programs' windows.

#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>
#include <QWindow>

#include <memory>

#include "WindowsFixture.h"
#include "documents/widgets/MainWindowHost.h"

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

}  // namespace
