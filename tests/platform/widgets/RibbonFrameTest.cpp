// The ribbon frame offscreen: tabs and contextual tabs come and go and keep a
// tab in front; items follow their actions; toggle groups may all be up; split
// buttons repeat the last command chosen; check items and embedded controls
// report the user's input; everything is found by object name; a page wider
// than the ribbon collapses its last groups into drop-down buttons.

#include "platform/widgets/RibbonFrame.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "platform/widgets/BarItems.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

namespace {

template <class T>
T* Named(T* Item, const char* Name) {
    Item->setObjectName(QString::fromLatin1(Name));
    return Item;
}

// A ribbon like the main window's: three tabs and a contextual tab group of two.
struct RibbonFixture {
    RibbonFixture() {
        TestApplication();
        home = ribbon.AddTab(QStringLiteral("HOME"), QStringLiteral("HomeTab"));
        acquire = ribbon.AddTab(QStringLiteral("ACQUIRE"), QStringLiteral("AcquireTab"));
        movie = ribbon.AddTab(QStringLiteral("MOVIE"), QStringLiteral("MovieTab"));
        tools = ribbon.AddContext(QStringLiteral("Movie Tools"), QColor(0xE0, 0x80, 0x20), QStringLiteral("MovieTools"));
        progress = ribbon.AddTab(QStringLiteral("PROGRESS"), QStringLiteral("MovieProgressTab"), tools);
        preview = ribbon.AddTab(QStringLiteral("PREVIEW"), QStringLiteral("PreviewTab"), tools);
    }
    TRibbonFrame ribbon;
    TRibbonTab* home;
    TRibbonTab* acquire;
    TRibbonTab* movie;
    TRibbonContext* tools;
    TRibbonTab* progress;
    TRibbonTab* preview;
};

TEST(RibbonFrame, ContextualTabsShowWithTheirContextAndATabIsAlwaysInFront) {
    RibbonFixture f;
    f.ribbon.show();
    EXPECT_EQ(f.ribbon.ActiveTab(), f.home);
    EXPECT_FALSE(f.tools->Visible());
    EXPECT_FALSE(f.progress->Shown());
    EXPECT_FALSE(f.ribbon.TabBar()->isTabVisible(f.ribbon.IndexOfTab(f.progress)));

    // a hidden tab cannot come to the front
    f.progress->SetActive(true);
    EXPECT_EQ(f.ribbon.ActiveTab(), f.home);

    QSignalSpy changes(&f.ribbon, &TRibbonFrame::ActiveTabChanged);
    f.tools->Activate();
    EXPECT_TRUE(f.tools->Visible());
    EXPECT_TRUE(f.progress->Shown());
    EXPECT_TRUE(f.preview->Shown());
    EXPECT_EQ(f.ribbon.ActiveTab(), f.progress);
    EXPECT_TRUE(f.progress->Active());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<TRibbonTab*>(), f.progress);

    // activating with its first tab hidden brings the next of the context forward
    f.movie->SetActive(true);
    f.progress->SetTabVisible(false);
    f.tools->Activate();
    EXPECT_EQ(f.ribbon.ActiveTab(), f.preview);
    f.progress->SetTabVisible(true);

    // hiding the context while its tab is in front brings a shown tab forward
    f.tools->SetVisible(false);
    ASSERT_NE(f.ribbon.ActiveTab(), nullptr);
    EXPECT_FALSE(f.ribbon.ActiveTab()->Context());
    EXPECT_FALSE(f.preview->Shown());

    // setting Active false changes nothing
    f.movie->SetActive(true);
    f.movie->SetActive(false);
    EXPECT_EQ(f.ribbon.ActiveTab(), f.movie);

    // hiding the tab in front; then all; the first shown again comes to the front
    f.movie->SetTabVisible(false);
    ASSERT_NE(f.ribbon.ActiveTab(), nullptr);
    EXPECT_NE(f.ribbon.ActiveTab(), f.movie);
    f.home->SetTabVisible(false);
    f.acquire->SetTabVisible(false);
    EXPECT_EQ(f.ribbon.ActiveTab(), nullptr);
    f.acquire->SetTabVisible(true);
    EXPECT_EQ(f.ribbon.ActiveTab(), f.acquire);

    // the page shown is the front tab's
    EXPECT_TRUE(f.acquire->isVisible());
    EXPECT_FALSE(f.home->isVisible());

    EXPECT_EQ(f.ribbon.FindTab(QStringLiteral("MovieProgressTab")), f.progress);
    EXPECT_EQ(f.ribbon.FindContext(QStringLiteral("MovieTools")), f.tools);
    EXPECT_EQ(f.ribbon.FindTab(QStringLiteral("NoSuchTab")), nullptr);
    EXPECT_EQ(f.tools->Tabs(), (QList<TRibbonTab*>{f.progress, f.preview}));
}

TEST(RibbonFrame, ItemsFollowTheirActionsAndReportTheUsersInput) {
    RibbonFixture f;
    QObject owner;  // the window that owns the items
    const QIcon icon = f.ribbon.style()->standardIcon(QStyle::SP_MediaPlay);
    TRibbonGroup* capture = f.acquire->AddGroup(QStringLiteral("Capture"), QStringLiteral("CaptureGroup"));
    auto* acquire = Named(new TBarButton(QStringLiteral("Acquire"), &owner), "AcquireBtn");
    acquire->setIcon(icon);
    auto* abort = Named(new TBarButton(QStringLiteral("Abort"), &owner), "AbortBtn");
    auto* live = Named(new TBarButton(QStringLiteral("Live View"), &owner, true), "LiveViewBtn");
    QToolButton* acquireButton = capture->AddButton(acquire, TRibbonItemSize::Large);
    QToolButton* abortButton = capture->AddButton(abort);
    QCheckBox* liveBox = capture->AddCheckItem(live);

    // toggles: at most one down, all may be up
    TRibbonGroup* tools = f.acquire->AddGroup(QStringLiteral("Tools"));
    TBarToggleGroup toggles;
    QList<QToolButton*> toggleButtons;
    for (const char* name : {"CrossBtn", "ProfileBtn", "DropperBtn"}) {
        auto* item = Named(new TBarButton(QString::fromLatin1(name), &owner), name);
        toggles.AddItem(item);
        toggleButtons.append(tools->AddButton(item));
    }

    // a split button and a sub-menu
    auto* publish = Named(new TBarSubItem(QStringLiteral("Publish"), &owner), "PublishBtn");
    auto* publishImage = Named(new TBarButton(QStringLiteral("Publish Image"), &owner), "PublishImageMenu");
    auto* publishMovie = Named(new TBarButton(QStringLiteral("Publish Movie"), &owner), "PublishMovieMenu");
    publish->AddItem(publishImage);
    publish->AddItem(publishMovie);
    TRibbonSplitButton* split = tools->AddSplitButton(publish);
    auto* zoom = Named(new TBarSubItem(QStringLiteral("Zoom"), &owner), "ZoomMenu");
    auto* deep = Named(new TBarSubItem(QStringLiteral("More"), &owner), "MoreMenu");
    auto* fit = Named(new TBarButton(QStringLiteral("Fit"), &owner), "FitBtn");
    deep->AddItem(fit);
    zoom->AddItem(deep);
    QToolButton* zoomButton = tools->AddButton(zoom);

    // embedded controls
    TRibbonGroup* settings = f.acquire->AddGroup(QStringLiteral("Settings"));
    auto* binning = Named(new TBarCombo(&owner), "BinningList");
    binning->ComboBox()->addItems({QStringLiteral("1 x 1"), QStringLiteral("2 x 2")});
    auto* exposure = Named(new TBarEdit(&owner), "ExposureEdit");
    auto* gain = Named(new TBarTrackBar(&owner), "GainTrack");
    settings->AddControl(binning, QStringLiteral("Binning"));
    QWidget* exposureEdit = settings->AddControl(exposure, QStringLiteral("Exposure"));
    settings->AddControl(gain);
    auto* quickOpen = Named(new TBarButton(QStringLiteral("Open"), &owner), "QuickOpenBtn");
    f.ribbon.AddQuickAccess(quickOpen);
    f.ribbon.SetApplicationCaption(QStringLiteral("FILE"));
    f.acquire->SetActive(true);
    f.ribbon.resize(900, f.ribbon.sizeHint().height());
    f.ribbon.show();
    QApplication::processEvents();

    // state set on the item reaches its widget
    EXPECT_EQ(acquireButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(abortButton->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_GT(acquireButton->height(), abortButton->height());
    abort->setEnabled(false);
    EXPECT_FALSE(abortButton->isEnabled());
    abort->setVisible(false);
    EXPECT_FALSE(abortButton->isVisible());
    abort->setVisible(true);
    EXPECT_TRUE(abortButton->isVisible());
    exposure->setVisible(false);
    EXPECT_FALSE(exposureEdit->isVisible());
    EXPECT_FALSE(exposureEdit->parentWidget()->isVisible());  // its caption goes too
    exposure->setVisible(true);
    EXPECT_TRUE(exposureEdit->isVisible());
    // a group shows while any of its items does
    for (QAction* item : settings->Items()) item->setVisible(false);
    EXPECT_FALSE(settings->isVisible());
    gain->setVisible(true);
    EXPECT_TRUE(settings->isVisible());
    for (QAction* item : settings->Items()) item->setVisible(true);
    // a line stands only between two shown groups
    auto lines = [&] {
        int shown = 0;
        for (QFrame* frame : f.acquire->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
            if (frame->frameShape() == QFrame::VLine && frame->isVisible()) ++shown;
        return shown;
    };
    EXPECT_EQ(lines(), 2);
    for (QAction* item : tools->Items()) item->setVisible(false);
    EXPECT_EQ(lines(), 1) << "a hidden group leaves no double line";
    for (QAction* item : capture->Items()) item->setVisible(false);
    EXPECT_EQ(lines(), 0) << "nor a line before the first shown group";
    for (QAction* item : capture->Items()) item->setVisible(true);
    for (QAction* item : tools->Items()) item->setVisible(true);
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(settings->ItemWidget(exposure), exposureEdit);
    EXPECT_EQ(exposureEdit, exposure->LineEdit());
    // the captions of one column take one width: the controls line up
    QWidget* binningBox = settings->ItemWidget(binning);
    EXPECT_EQ(binningBox->mapTo(settings, QPoint()).x(), exposureEdit->mapTo(settings, QPoint()).x());
    live->setChecked(true);  // no input: the program ticks the item; its box follows
    EXPECT_TRUE(liveBox->isChecked());
    live->setEnabled(false);
    EXPECT_FALSE(liveBox->isEnabled());
    live->setEnabled(true);

    // clicks reach the items
    QSignalSpy acquired(acquire, &QAction::triggered);
    ribbonclicks::MouseClick(acquireButton);
    EXPECT_EQ(acquired.count(), 1);
    QSignalSpy liveClicks(live, &QAction::triggered);
    ribbonclicks::MouseClick(liveBox, QPoint(8, liveBox->height() / 2));
    EXPECT_EQ(liveClicks.count(), 1);
    EXPECT_FALSE(live->isChecked());
    EXPECT_FALSE(liveBox->isChecked());

    const auto downs = [&] {
        QList<bool> d;
        for (QAction* a : toggles.actions()) d.append(a->isChecked());
        return d;
    };
    ribbonclicks::MouseClick(toggleButtons[0]);
    EXPECT_EQ(downs(), (QList<bool>{true, false, false}));
    ribbonclicks::MouseClick(toggleButtons[2]);
    EXPECT_EQ(downs(), (QList<bool>{false, false, true}));
    ribbonclicks::MouseClick(toggleButtons[2]);
    EXPECT_EQ(downs(), (QList<bool>{false, false, false}));

    // the split button runs the item until a command is chosen, then that one
    QSignalSpy publishes(publish, &QAction::triggered);
    QSignalSpy images(publishImage, &QAction::triggered);
    QSignalSpy movies(publishMovie, &QAction::triggered);
    EXPECT_EQ(split->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(split->Command(), publish);
    // the button part, left of the arrow; the menu, opened below the button
    const auto clickSplit = [split] { ribbonclicks::MouseClick(split, QPoint(6, split->height() / 2)); };
    const auto choose = [split, publish](QAction* Entry) {
        QMenu* menu = publish->Menu();
        menu->popup(split->mapToGlobal(split->rect().bottomLeft()));
        QCoreApplication::processEvents();
        ribbonclicks::MouseClick(menu, menu->actionGeometry(Entry).center());
        QCoreApplication::processEvents();
    };
    clickSplit();
    EXPECT_EQ(publishes.count(), 1);
    choose(publishMovie);  // chosen from the menu
    EXPECT_EQ(split->Command(), publishMovie);
    EXPECT_EQ(split->text(), QStringLiteral("Publish Movie"));
    clickSplit();
    EXPECT_EQ(movies.count(), 2);
    EXPECT_EQ(images.count(), 0);
    EXPECT_EQ(publishes.count(), 1);
    publishMovie->setEnabled(false);  // a disabled command is not repeated
    clickSplit();
    EXPECT_EQ(movies.count(), 2);
    publish->setEnabled(false);
    EXPECT_FALSE(split->isEnabled());
    publish->setEnabled(true);

    // a sub-item opens its menu at once
    EXPECT_EQ(zoomButton->popupMode(), QToolButton::InstantPopup);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = zoom->Menu()->isVisible();
        TRibbonFrame::CloseMenus();
    });
    ribbonclicks::MouseClick(zoomButton);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(zoom->Menu()->isVisible());

    // the user's input in embedded controls
    QSignalSpy picks(binning, &TBarCombo::Changed);
    // the list dropped down by a click on the arrow, the entry below picked with the keys
    ASSERT_TRUE(ribbonclicks::MouseClick(binning->ComboBox(), ribbonclicks::ComboArrowOf(binning->ComboBox())));
    ribbonclicks::WindowKey(Qt::Key_Down);
    ribbonclicks::WindowKey(Qt::Key_Return);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks[0][0].toInt(), 1);

    // everything placed is found by name, also inside menus
    for (QAction* item : std::initializer_list<QAction*>{acquire, abort, live, publishImage, publishMovie, fit,
                                                         binning, exposure, gain, quickOpen})
        EXPECT_EQ(f.ribbon.FindItem(item->objectName()), item) << item->objectName().toStdString();
    EXPECT_EQ(f.ribbon.FindItem(QStringLiteral("Nothing")), nullptr);
    EXPECT_EQ(f.ribbon.FindItem(QString()), nullptr);
    EXPECT_TRUE(f.ribbon.ApplicationButton()->isVisible());

    f.tools->SetVisible(true);
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(f.ribbon, QStringLiteral("ribbon_frame")).isEmpty());
}

// Groups of large buttons on one page; the last collapse first as the ribbon
// narrows, their buttons drop the same widgets down, and they come back as it
// widens; only a page that cannot fit even collapsed scrolls.
TEST(RibbonFrame, GroupsThatDoNotFitCollapseToDropDownsFromTheLastOne) {
    RibbonFixture f;
    QObject owner;
    QList<TRibbonGroup*> groups;
    QList<QAction*> firsts;
    for (int g = 0; g < 6; ++g) {
        TRibbonGroup* group = f.home->AddGroup(QStringLiteral("Group %1").arg(g), QStringLiteral("Group%1").arg(g));
        for (int i = 0; i < 3; ++i) {
            auto* item = new TBarButton(QStringLiteral("Command %1.%2").arg(g).arg(i), &owner);
            item->setObjectName(QStringLiteral("Cmd%1_%2").arg(g).arg(i));
            group->AddButton(item, TRibbonItemSize::Large);
            if (i == 0) firsts.append(item);
        }
        // a control in the last group: it works from the drop-down as well
        groups.append(group);
    }
    auto* edit = new TBarEdit(&owner);
    edit->setObjectName(QStringLiteral("LastEdit"));
    groups.last()->AddControl(edit, QStringLiteral("Value"));
    QSignalSpy collapsed(&f.ribbon, &TRibbonFrame::GroupCollapsed);
    QSignalSpy expanded(&f.ribbon, &TRibbonFrame::GroupExpanded);
    auto* scroller = f.ribbon.findChild<QScrollArea*>(QStringLiteral("PageScroller"));
    ASSERT_NE(scroller, nullptr);

    f.ribbon.resize(4000, f.ribbon.sizeHint().height());
    f.ribbon.show();
    QApplication::processEvents();
    for (TRibbonGroup* g : groups) EXPECT_FALSE(g->Collapsed());
    EXPECT_EQ(collapsed.count(), 0);
    int full = 0;
    for (TRibbonGroup* g : groups) full += g->ExpandedWidth();

    // room for about four groups: the last ones collapse, in order from the end
    f.ribbon.resize(full * 2 / 3, f.ribbon.height());
    QTRY_VERIFY(groups.last()->Collapsed());
    QApplication::processEvents();
    EXPECT_FALSE(groups.first()->Collapsed());
    int folded = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups[i]->Collapsed()) ++folded;
        // a collapsed group is followed only by collapsed ones
        if (i > 0 && groups[i - 1]->Collapsed()) {
            EXPECT_TRUE(groups[i]->Collapsed()) << i;
        }
    }
    EXPECT_GE(folded, 1);
    EXPECT_EQ(collapsed.count(), folded);
    EXPECT_EQ(collapsed.first().first().value<TRibbonGroup*>(), groups.last());
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(groups.last()->geometry().right(), scroller->viewport()->width());

    // the collapsed group's button shows its caption and drops its items down
    TRibbonGroup* last = groups.last();
    QToolButton* button = last->CollapsedButton();
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->text().startsWith(QStringLiteral("Group 5")));
    auto* inside = f.ribbon.findChild<QToolButton*>(QStringLiteral("Cmd5_1"));
    ASSERT_NE(inside, nullptr);
    EXPECT_FALSE(inside->isVisible());
    ribbonclicks::MouseClick(button);
    QTRY_VERIFY(last->DropDown()->isVisible());
    EXPECT_TRUE(inside->isVisible());
    auto* editWidget = qobject_cast<QLineEdit*>(last->ItemWidget(edit));
    ASSERT_NE(editWidget, nullptr);
    EXPECT_TRUE(editWidget->isVisible());
    QSignalSpy runs(f.ribbon.FindItem(QStringLiteral("Cmd5_1")), &QAction::triggered);
    ribbonclicks::MouseClick(inside);
    EXPECT_EQ(runs.count(), 1);
    EXPECT_FALSE(last->DropDown()->isVisible());  // a command chosen closes the drop-down
    EXPECT_EQ(f.ribbon.FindItem(QStringLiteral("LastEdit")), edit);

    // a caption set while collapsed shows on the button
    last->SetCaption(QStringLiteral("Renamed"));
    EXPECT_TRUE(button->text().startsWith(QStringLiteral("Renamed")));

    // room again: every group expands, each reported once
    f.ribbon.resize(full * 2, f.ribbon.height());
    QTRY_VERIFY(!groups.last()->Collapsed());
    QApplication::processEvents();
    for (TRibbonGroup* g : groups) EXPECT_FALSE(g->Collapsed());
    EXPECT_EQ(expanded.count(), folded);
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(inside->isVisible());
    QSignalSpy again(f.ribbon.FindItem(QStringLiteral("Cmd5_1")), &QAction::triggered);
    ribbonclicks::MouseClick(inside);
    EXPECT_EQ(again.count(), 1);

    // far too narrow: all that can collapse has, and the page scrolls
    f.ribbon.resize(60, f.ribbon.height());
    QTRY_VERIFY(groups.first()->Collapsed());
    QTRY_VERIFY(scroller->horizontalScrollBar()->maximum() > 0);
    EXPECT_FALSE(SaveScreenshot(f.ribbon, QStringLiteral("ribbon_frame_collapsed")).isEmpty());
}

}  // namespace
