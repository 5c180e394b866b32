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
    QContextMenuEvent right(QContextMenuEvent::Mouse, RowPoint(gallery, 1),
                            gallery.viewport()->mapToGlobal(RowPoint(gallery, 1)));
    QApplication::sendEvent(gallery.viewport(), &right);
    EXPECT_TRUE(gallery.PopupMenu()->isVisible());
    EXPECT_EQ(MenuTexts(gallery).front(), "Unpin from list");
    EXPECT_FALSE(SaveScreenshot(gallery, "recent-gallery").isEmpty());
    EXPECT_FALSE(SaveScreenshot(*gallery.PopupMenu(), "recent-gallery-menu").isEmpty());
    gallery.PopupMenu()->hide();
    gallery.PopupMenu()->actions()[0]->trigger();
    EXPECT_FALSE(list.Entries()[1].Pinned);
    gallery.ContextPopup(RowPoint(gallery, 2));
    EXPECT_EQ(MenuTexts(gallery).front(), "Pin to list");
    gallery.PopupMenu()->actions()[0]->trigger();
    EXPECT_TRUE(list.Entries()[2].Pinned);

    // outside every entry: remove and pin do nothing
    gallery.ContextPopup(QPoint(200, 290));
    gallery.PopupMenu()->actions()[1]->trigger();
    gallery.PopupMenu()->actions()[0]->trigger();
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Entries()[2].Pinned);

    gallery.ContextPopup(RowPoint(gallery, 0));
    gallery.PopupMenu()->actions()[1]->trigger();
    EXPECT_EQ(list.LongName(0), "/data/series/time-lapse.tif");
    gallery.PopupMenu()->actions()[2]->trigger();  // clear unpinned
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(gallery.model()->rowCount(), 1);
    list.FileExists = [](const std::string&) { return false; };
    list.IsNetworkPath = [](const std::string&) { return false; };
    gallery.PopupMenu()->actions()[3]->trigger();  // clear missing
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
