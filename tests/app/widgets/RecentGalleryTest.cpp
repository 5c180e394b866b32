// The recent-documents gallery as the user meets it: the four menu items on
// the entry under the mouse (and on none), a click that reopens a file
// through the open command, and a picture of it; and a viewer that zooms as
// the settings read say.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "../AppFixture.h"
#include "app/AppRegistry.h"
#include "app/widgets/RecentGallery.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/ImageAgent.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

namespace apptest {
namespace {

class RecentGalleryTest : public AppTest {
protected:
    void SetUp() override {
        TestApplication();
        AppTest::SetUp();
    }
    // The centre of a row, in the viewport.
    static QPoint RowPoint(const TRecentGallery& G, int Row) {
        return G.visualRect(G.model()->index(Row, 0)).center();
    }
    // A right click at At in the viewport: the gallery's menu opens there.
    static void RightClick(TRecentGallery& G, QPoint At) {
        QContextMenuEvent right(QContextMenuEvent::Mouse, At, G.viewport()->mapToGlobal(At));
        QApplication::sendEvent(G.viewport(), &right);
        QCoreApplication::processEvents();
    }
    // Clicks entry Index of the open menu with the mouse.
    static void ChooseEntry(TRecentGallery& G, int Index) {
        QMenu* menu = G.PopupMenu();
        ASSERT_TRUE(menu->isVisible());
        QAction* entry = menu->actions().value(Index);
        ASSERT_NE(entry, nullptr);
        ribbonclicks::MouseClick(menu, menu->actionGeometry(entry).center());
        QCoreApplication::processEvents();
    }
    static QStringList MenuTexts(const TRecentGallery& G) {
        QStringList out;
        for (QAction* a : G.PopupMenu()->actions()) out << a->text();
        return out;
    }
};

TEST_F(RecentGalleryTest, TheMenuActsOnTheEntryUnderTheMouse) {
    TRecentList list;
    TRecentGallery gallery(list);
    gallery.resize(480, 300);
    list.PushFile("/data/old/sample.tif", RecentIconImage);
    list.PushFile("/data/series/time-lapse.tif", RecentIconSequence);
    list.PushFile("/data/notes/plot.qxml", RecentIconOther);
    list.SetPinned(1, true);
    gallery.show();
    ASSERT_EQ(gallery.model()->rowCount(), 3);
    EXPECT_EQ(gallery.PopupMenu()->objectName(), "RecentPopupMenu");
    EXPECT_EQ(MenuTexts(gallery), (QStringList{"Pin to list", "Remove from list", "Clear unpinned files",
                                               "Clear missing files"}));

    // a right click on the pinned entry opens the menu for it
    RightClick(gallery, RowPoint(gallery, 1));
    EXPECT_TRUE(gallery.PopupMenu()->isVisible());
    EXPECT_EQ(MenuTexts(gallery).front(), "Unpin from list");
    EXPECT_FALSE(SaveScreenshot(gallery, "recent-gallery").isEmpty());
    EXPECT_FALSE(SaveScreenshot(*gallery.PopupMenu(), "recent-gallery-menu").isEmpty());
    ChooseEntry(gallery, 0);
    EXPECT_FALSE(gallery.PopupMenu()->isVisible());
    EXPECT_FALSE(list.Entries()[1].Pinned);
    RightClick(gallery, RowPoint(gallery, 2));
    EXPECT_EQ(MenuTexts(gallery).front(), "Pin to list");
    ChooseEntry(gallery, 0);
    EXPECT_TRUE(list.Entries()[2].Pinned);

    // outside every entry: remove and pin do nothing
    RightClick(gallery, QPoint(200, 290));
    ChooseEntry(gallery, 1);
    RightClick(gallery, QPoint(200, 290));
    ChooseEntry(gallery, 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Entries()[2].Pinned);

    RightClick(gallery, RowPoint(gallery, 0));
    ChooseEntry(gallery, 1);
    EXPECT_EQ(list.LongName(0), "/data/series/time-lapse.tif");
    RightClick(gallery, RowPoint(gallery, 0));
    ChooseEntry(gallery, 2);  // clear unpinned
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(gallery.model()->rowCount(), 1);
    list.FileExists = [](const std::string&) { return false; };
    list.IsNetworkPath = [](const std::string&) { return false; };
    RightClick(gallery, QPoint(200, 290));
    ChooseEntry(gallery, 3);  // clear missing
    EXPECT_EQ(gallery.model()->rowCount(), 0);
}

TEST_F(RecentGalleryTest, AClickReopensTheFileAndMovesItFirst) {
    TRecentList list;
    list.AddEvents(Server.get());
    TRecentGallery gallery(list);
    gallery.resize(480, 300);
    int closes = 0;
    gallery.OnBeforeOpen = [&] { ++closes; };
    auto* doc = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
    doc->SetImage(TArray::Create(dtUInt8, 1, 16, 16));
    const std::string name = Files.File("cells.png");
    SaveAgent(doc, name, ffPng);
    Server->Agents()->FreeAgents();
    list.PushFile("/data/other.tif", RecentIconImage);
    gallery.show();
    ASSERT_EQ(list.LongName(1), name);

    QTest::mouseClick(gallery.viewport(), Qt::LeftButton, {}, RowPoint(gallery, 1));
    EXPECT_EQ(closes, 1);
    ASSERT_NE(Server->Agents()->FindAgentByLongName(name), nullptr);
    EXPECT_EQ(list.LongName(0), name);
    EXPECT_EQ(gallery.model()->index(0, 0).data().toString(), "cells.png");

    // a file that is gone: the error is shown, the entry stays and goes first
    list.PushFile(Files.File("gone.png"), RecentIconImage);
    list.MoveToTop(1);
    std::vector<std::string> shown;
    static std::vector<std::string>* sink = nullptr;
    sink = &shown;
    const TFileErrorPresenter old = SetFileErrorPresenter([](const std::string& Text) { sink->push_back(Text); });
    QTest::mouseClick(gallery.viewport(), Qt::LeftButton, {}, RowPoint(gallery, 1));
    SetFileErrorPresenter(old);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(list.LongName(0), Files.File("gone.png"));
}

TEST_F(RecentGalleryTest, AViewerZoomsAsTheSettingsRead) {
    ASSERT_TRUE(Store().CreateKey(Path("Interface\\Viewer")));
    ASSERT_TRUE(Store().WriteValue(Path("Interface\\Viewer"), "SmoothZoom", TRegValue::Dword(0)));
    TArrayViewer viewer;
    EXPECT_TRUE(viewer.SmoothZoom());
    ReadSettings();
    EXPECT_FALSE(viewer.SmoothZoom());
}

}  // namespace
}  // namespace apptest
