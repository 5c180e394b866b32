#include "platform/widgets/AlertWindows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

namespace {

QIcon Swatch(Qt::GlobalColor Color) {
    QPixmap p(32, 32);
    p.fill(Color);
    return QIcon(p);
}

// The display time runs out: what the notice's timer does when it fires.
void RunOut(TAlertWindow* Window) {
    ASSERT_TRUE(Window->DisplayTimer()->isActive());
    // no input: the display time's end is the window's timer, not the user
    QMetaObject::invokeMethod(Window->DisplayTimer(), "timeout", Qt::DirectConnection);
}

void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct AlertWindows : ::testing::Test {
    AlertWindows() {
        TestApplication();
        Anchor.resize(800, 600);
        Anchor.move(100, 50);
        Anchor.show();
        Manager.SetImages({Swatch(Qt::darkGreen), Swatch(Qt::darkBlue)});
        Manager.SetButtons({{Swatch(Qt::red), "Configure Live Links"}, {QIcon(), "Stop showing these notifications"}});
    }
    QWidget Anchor;
    TAlertWindowManager Manager{&Anchor};
};

TEST_F(AlertWindows, ShowsCaptionTextIconAndButtonsAndReportsClicks) {
    QList<TAlertWindow*> shown;
    QList<std::pair<TAlertWindow*, int>> clicks;
    QObject::connect(&Manager, &TAlertWindowManager::Shown, [&](TAlertWindow* w) { shown.append(w); });
    QObject::connect(&Manager, &TAlertWindowManager::ButtonClick,
                     [&](TAlertWindow* w, int i) { clicks.append({w, i}); });

    TAlertWindow* w = Manager.Show("Exposure Unlinked", "Parameter Exposure in the Capture profile has been unlinked "
                                                        "from Live View", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shown, QList<TAlertWindow*>{w});
    EXPECT_EQ(Manager.Windows(), QList<TAlertWindow*>{w});
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->Caption(), "Exposure Unlinked");
    EXPECT_EQ(w->ImageIndex(), 0);
    EXPECT_EQ(w->findChild<QLabel*>("AlertCaption")->text(), "Exposure Unlinked");
    EXPECT_TRUE(w->findChild<QLabel*>("AlertText")->text().startsWith("Parameter Exposure"));
    EXPECT_FALSE(w->findChild<QLabel*>("AlertIcon")->pixmap().isNull());

    ASSERT_EQ(w->ButtonCount(), 2);
    EXPECT_EQ(w->Button(0)->toolTip(), "Configure Live Links");
    EXPECT_TRUE(w->Button(0)->text().isEmpty());
    EXPECT_EQ(w->Button(1)->text(), "Stop showing these notifications");
    EXPECT_EQ(w->Button(2), nullptr);
    EXPECT_EQ(w->Button(-1), nullptr);
    EXPECT_FALSE(SaveScreenshot(*w, "alert-window").isEmpty());

    ribbonclicks::MouseClick(w->Button(1));
    ribbonclicks::MouseClick(w->Button(0));
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0], std::make_pair(w, 1));
    EXPECT_EQ(clicks[1], std::make_pair(w, 0));
    EXPECT_TRUE(w->isVisible()) << "a button does not close its notice";

    // An image index outside the list shows no icon, and so does none.
    for (int index : {-1, 2, 99}) {
        TAlertWindow* plain = Manager.Show("Video", "Video encoding is complete (a.avi)", index);
        EXPECT_TRUE(plain->findChild<QLabel*>("AlertIcon")->pixmap().isNull()) << index;
    }
}

TEST_F(AlertWindows, DisplayTimeClosesUnlessPinnedOrHovered) {
    Manager.SetDisplayTime(4000);
    QPointer<TAlertWindow> w = Manager.Show("Snap and Merge completed", "Color merging is complete (Merge 1)", 1);
    EXPECT_EQ(w->DisplayTimer()->interval(), 4000);
    EXPECT_TRUE(w->DisplayTimer()->isActive());

    // Pinned: the time stops; unpinned it runs again from the start.
    QList<std::pair<TAlertWindow*, int>> caption;
    QList<bool> pinnedAtClick;
    QObject::connect(&Manager, &TAlertWindowManager::CaptionButtonClick, [&](TAlertWindow* x, int which) {
        caption.append({x, which});
        pinnedAtClick.append(x->Pinned());
    });
    ribbonclicks::MouseClick(w->PinButton());
    EXPECT_TRUE(w->Pinned());
    EXPECT_FALSE(w->DisplayTimer()->isActive());
    ribbonclicks::MouseClick(w->PinButton());
    EXPECT_FALSE(w->Pinned());
    EXPECT_TRUE(w->DisplayTimer()->isActive());
    EXPECT_EQ(caption, (QList<std::pair<TAlertWindow*, int>>{{w, 0}, {w, 0}}));
    EXPECT_EQ(pinnedAtClick, (QList<bool>{true, false}));
    w->SetPinned(true);
    EXPECT_TRUE(w->PinButton()->isChecked());
    EXPECT_FALSE(w->DisplayTimer()->isActive());
    w->SetPinned(false);

    // The mouse over it holds it; leaving starts the time again.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &enter);
    EXPECT_TRUE(w->Hovered());
    EXPECT_FALSE(w->DisplayTimer()->isActive());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
    EXPECT_TRUE(w->DisplayTimer()->isActive());

    RunOut(w);
    EXPECT_TRUE(Manager.Windows().isEmpty());
    EXPECT_FALSE(w->isVisible());
    DeleteClosed();
    EXPECT_TRUE(w.isNull());

    // A display time of 0 (or below) keeps a notice until it is closed.
    for (int time : {0, -5}) {
        Manager.SetDisplayTime(time);
        EXPECT_EQ(Manager.DisplayTime(), 0);
        TAlertWindow* stays = Manager.Show("Video", "Video encoding is complete (a.avi)");
        EXPECT_FALSE(stays->DisplayTimer()->isActive());
        stays->SetPinned(true);
        stays->SetPinned(false);
        EXPECT_FALSE(stays->DisplayTimer()->isActive());
    }
}

TEST_F(AlertWindows, NoticesPileUpNewestOnTopAndClosingOneClosesThePile) {
    Manager.SetDisplayTime(0);
    QList<TAlertWindow*> pile;
    for (const char* name : {"Exposure", "Gain", "Offset"})
        pile.append(Manager.Show(QString("%1 Unlinked").arg(name), "text", 0));
    EXPECT_EQ(Manager.Windows(), pile);

    const QRect area(Anchor.mapToGlobal(QPoint(0, 0)), Anchor.size());
    for (TAlertWindow* w : pile) {
        EXPECT_TRUE(area.contains(w->geometry())) << w->Caption().toStdString();
        EXPECT_GT(w->geometry().right(), area.center().x());
    }
    EXPECT_GT(area.bottom() - pile[0]->geometry().bottom(), 0);
    EXPECT_LT(area.bottom() - pile[0]->geometry().bottom(), 40) << "the oldest sits at the lower right";
    EXPECT_LT(pile[1]->geometry().bottom(), pile[0]->geometry().top());
    EXPECT_LT(pile[2]->geometry().bottom(), pile[1]->geometry().top());
    EXPECT_EQ(pile[2]->geometry().right(), pile[0]->geometry().right());

    // The close button reports first, then closes; the pile closes up.
    QList<bool> closedAtClick;
    QObject::connect(&Manager, &TAlertWindowManager::CaptionButtonClick,
                     [&](TAlertWindow* w, int which) { closedAtClick.append(w->IsClosed()); });
    const QRect oldest = pile[0]->geometry();
    ribbonclicks::MouseClick(pile[0]->CloseButton());
    EXPECT_EQ(closedAtClick, QList<bool>{false});
    EXPECT_EQ(Manager.Windows(), (QList<TAlertWindow*>{pile[1], pile[2]}));
    EXPECT_EQ(pile[1]->geometry().bottom(), oldest.bottom());
    EXPECT_LT(pile[2]->geometry().bottom(), pile[1]->geometry().top());

    // A handler that closes the notice whose button it handles (a second
    // close does nothing; the closed notice goes once the click is handled).
    QObject::connect(&Manager, &TAlertWindowManager::ButtonClick, [](TAlertWindow* w, int) {
        w->Close();
        w->Close();
    });
    ribbonclicks::MouseClick(pile[2]->Button(0));
    EXPECT_EQ(Manager.Windows(), QList<TAlertWindow*>{pile[1]});
    DeleteClosed();

    Manager.Show("Video", "more");
    Manager.CloseAll();
    EXPECT_TRUE(Manager.Windows().isEmpty());
    DeleteClosed();
}

// Many notices at once on a small screen, and an anchor window partly off the
// screen: every notice shown lies on the screen and none covers another, so
// each one's buttons answer the mouse; those without room wait hidden, their
// display time not running, and show, oldest first, as the others close.
TEST_F(AlertWindows, ManyNoticesNeverCoverEachOtherAndTheWaitingOnesShowLater) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QPoint Pos;
        QSize Size;
        int Count;
    };
    // a 1280 x 800 main window; one partly above the screen; one mostly off
    // it; sixty notices, many more than a 1280 x 800 window holds
    for (const Case& c : {Case{{0, 0}, {1280, 800}, 20}, Case{{300, -400}, {1280, 800}, 7},
                          Case{{work.right() - 500, work.bottom() - 300}, {900, 700}, 12},
                          Case{{0, 0}, {1280, 800}, 60}}) {
        SCOPED_TRACE(c.Count);
        // Notices close by the user's clicks here, not by their time: a
        // display time a loaded machine's rounds outlast would close and free
        // a notice between the look at the pile and the click on it.
        Manager.SetDisplayTime(600000);
        Anchor.move(c.Pos);
        Anchor.resize(c.Size);
        QList<TAlertWindow*> pile;
        for (int i = 0; i < c.Count; ++i)
            pile.append(Manager.Show(QString("Parameter %1 Unlinked").arg(i), "The live link was removed.", 0));
        const QRect area = QRect(Anchor.mapToGlobal(QPoint(0, 0)), Anchor.size()) & work;
        QList<int> clicked;
        auto connection = QObject::connect(&Manager, &TAlertWindowManager::ButtonClick,
                                           [&](TAlertWindow* w, int b) { clicked.append(pile.indexOf(w) * 10 + b); });
        QList<int> seen;
        int rounds = 0;
        while (!Manager.Windows().isEmpty() && ++rounds <= c.Count) {
            QList<TAlertWindow*> shown;
            for (TAlertWindow* w : Manager.Windows()) {
                EXPECT_EQ(w->isVisible(), !w->Waiting());
                EXPECT_EQ(w->DisplayTimer()->isActive(), !w->Waiting()) << "the display time runs while shown";
                if (w->Waiting()) continue;
                EXPECT_TRUE(area.contains(w->geometry())) << "#" << pile.indexOf(w);
                for (TAlertWindow* other : shown)
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << "#" << pile.indexOf(w) << " over #" << pile.indexOf(other);
                shown.append(w);
            }
            ASSERT_FALSE(shown.isEmpty()) << "a notice always shows";
            // those waiting are the newest
            for (TAlertWindow* w : Manager.Windows())
                if (w->Waiting()) EXPECT_GT(pile.indexOf(w), pile.indexOf(shown.last()));
            // the newest shown answers the mouse, then the oldest one closes with its button
            if (!seen.contains(pile.indexOf(shown.last()))) {
                seen.append(pile.indexOf(shown.last()));
                ribbonclicks::MouseClick(shown.last()->Button(1));
            }
            ASSERT_TRUE(ribbonclicks::MouseClick(shown.first()->CloseButton()));
            DeleteClosed();
        }
        QObject::disconnect(connection);
        EXPECT_TRUE(Manager.Windows().isEmpty()) << "every notice showed and was closed";
        EXPECT_EQ(clicked.size(), seen.size());
        if (!clicked.isEmpty()) EXPECT_EQ(clicked.last(), (c.Count - 1) * 10 + 1) << "the newest showed at last";
        Manager.CloseAll();
        DeleteClosed();
    }
}

TEST(AlertWindowManager, NoticesGoWithTheirManagerOrAnchor) {
    TestApplication();
    QPointer<TAlertWindow> orphan;
    {
        TAlertWindowManager manager;  // no anchor: the screen's lower right
        manager.SetDisplayTime(0);
        orphan = manager.Show("Static merge completed", "Color merging is complete (Merge 2)");
        EXPECT_TRUE(orphan->isVisible());
    }
    EXPECT_TRUE(orphan.isNull());

    auto* anchor = new QWidget;
    anchor->show();
    TAlertWindowManager manager(anchor);
    QPointer<TAlertWindow> w = manager.Show("Video", "Video encoding is complete (a.avi)");
    delete anchor;
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(manager.Windows().isEmpty());
    // Without its anchor the manager still shows notices (on the screen).
    TAlertWindow* later = manager.Show("Video", "again");
    EXPECT_EQ(manager.Windows(), QList<TAlertWindow*>{later});
}

}  // namespace
