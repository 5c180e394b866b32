// The live-view window on the camera system and the simulated driver,
// offscreen: binding through the active camera, the ribbon's items and the
// dock panels writing and following the live-view options, closing by the
// cross, the parameters menu, and pictures of the Default layout and the three
// ribbon tabs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QChartView>
#include <QValueAxis>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QScreen>

#include <functional>
#include <memory>
#include <vector>

#include "camera/acquisition/ZorvikForms.h"
#include "core/ServerDefs.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/ROIList.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/ColorGallery.h"
#include "platform/widgets/RibbonFrame.h"
#include "platform/widgets/VerticalGrid.h"
#include "support/ControlFixture.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/camera/widgets/MoviePreviewControls.h"
#include "ui/liveview/widgets/LiveViewForm.h"

namespace {

class TFormHost final : public TMainWindowHost {
public:
    // Commands: the height of the commands above the document area (a ribbon)
    explicit TFormHost(QRect Geometry = QRect(60, 40, 500, 400), int Commands = 0) {
        area = new QMdiArea();
        if (Commands > 0) {
            auto* central = new QWidget();
            auto* column = new QVBoxLayout(central);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            auto* ribbon = new QWidget();
            ribbon->setFixedHeight(Commands);
            column->addWidget(ribbon);
            column->addWidget(area, 1);
            main.setCentralWidget(central);
        } else {
            main.setCentralWidget(area);
        }
        main.setGeometry(Geometry);
        main.show();
        SetMainWindowHost(this);
    }
    ~TFormHost() { SetMainWindowHost(nullptr); }
    QMdiArea* MdiArea() const override { return area; }
    QWidget* ActiveChild() const override { return nullptr; }
    TRect ActiveRect() const override { return {}; }
    bool Closing() const override { return false; }
    QIcon AltImage(int) const override { return {}; }
    QMainWindow main;
    QMdiArea* area;
};

class LiveViewForm : public CameraControlTest {
protected:
    void SetUp() override {
        CameraControlTest::SetUp();
        system->Load(false);
        ASSERT_GE(system->Cameras().size(), 2u);
        host = std::make_unique<TFormHost>();
    }
    void TearDown() override {
        form.reset();
        host.reset();
        RegisterZorvikFormFactory(TZorvikFormKind::LiveView, {});
        CameraControlTest::TearDown();
    }
    // The first camera open and active, and the window.
    void Open() {
        camera = Cam(0);
        camera->Open();
        system->SetActiveCamera(camera);
        form = std::make_unique<TZorvikLiveViewForm>();
        ASSERT_EQ(form->Rules().Camera(), camera);
    }
    TZorvikLiveViewInterface* LV() const { return camera->LiveView(); }
    QDockWidget* Panel(int i) const { return form->InstrumentPanel(i); }

    TZorvikCameraInterface* camera = nullptr;
    std::unique_ptr<TFormHost> host;
    std::unique_ptr<TZorvikLiveViewForm> form;
    // Clicks Item on the window's ribbon or status bar, as the user reaches it.
    void Click(QAction* Item) { ribbonclicks::Click(form->Ribbon(), Item); }
};

TEST_F(LiveViewForm, WithoutCameraDisabledThenBoundThroughTheActiveCamera) {
    form = std::make_unique<TZorvikLiveViewForm>();
    EXPECT_EQ(form->windowTitle(), "Live View");
    for (int i = 1; i < TLiveViewDockForm::PanelCount; ++i) EXPECT_FALSE(form->InstrumentCheck(i)->isEnabled()) << i;
    EXPECT_FALSE(form->statusBar()->isEnabled());
    EXPECT_EQ(form->Ribbon()->ActiveTab()->Caption(), "LIVE");

    Cam(0)->Open();
    system->SetActiveCamera(Cam(0));
    EXPECT_EQ(form->Rules().Camera(), Cam(0));
    for (int i = 1; i < TLiveViewDockForm::PanelCount; ++i)
        if (i != instPixelInspector) {
            EXPECT_TRUE(form->InstrumentCheck(i)->isEnabled()) << i;
        }
    EXPECT_TRUE(form->statusBar()->isEnabled());
    // several cameras: the active one's name
    EXPECT_EQ(form->windowTitle().toStdString(), "Live View (" + Cam(0)->DisplayName() + ")");

    // the system going takes the binding with it
    system->Shutdown();
    EXPECT_EQ(form->Rules().Camera(), nullptr);
    EXPECT_EQ(form->windowTitle(), "Live View");
}

TEST_F(LiveViewForm, CheckItemsAndPanelsFollowTheInstrumentBits) {
    Open();
    form->show();
    // the Default layout became the options
    const TLiveViewInstruments shown = LV()->Instruments();
    EXPECT_TRUE(shown.Contains(instSettings));
    EXPECT_TRUE(shown.Contains(instHistogram));
    EXPECT_FALSE(shown.Contains(instLineProfile));
    EXPECT_TRUE(form->InstrumentCheck(instHistogram)->isChecked());
    // the check box on the ribbon shows it too
    auto* box = form->Ribbon()->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    for (QCheckBox* b : form->Ribbon()->findChildren<QCheckBox*>())
        if (b->text() == "Histogram") box = b;
    EXPECT_EQ(box->text(), "Histogram");
    EXPECT_TRUE(box->isChecked());

    Click(form->InstrumentCheck(instLineProfile));
    EXPECT_TRUE(LV()->Instruments().Contains(instLineProfile));
    EXPECT_TRUE(TDockForm::PanelShown(Panel(instLineProfile)));

    // closing a panel by its cross clears its bit and drops the line tool
    LV()->SetToolSelection(tsLineProfile);
    EXPECT_TRUE(Panel(instLineProfile)->close());
    EXPECT_FALSE(LV()->Instruments().Contains(instLineProfile));
    EXPECT_FALSE(form->InstrumentCheck(instLineProfile)->isChecked());
    EXPECT_EQ(LV()->ToolSelection(), tsNone);

    // the option written elsewhere shows the panel
    TLiveViewInstruments set = LV()->Instruments();
    set.Include(instStatisticsHistory);
    LV()->SetInstruments(set);
    EXPECT_TRUE(TDockForm::PanelShown(Panel(instStatisticsHistory)));
    EXPECT_TRUE(form->InstrumentCheck(instStatisticsHistory)->isChecked());

    // a panel going behind another tab of its group stays shown
    set.Include(instPostProcessing);
    LV()->SetInstruments(set);
    Panel(instPostProcessing)->raise();
    QApplication::processEvents();
    EXPECT_TRUE(LV()->Instruments().Contains(instSettings));
    EXPECT_TRUE(LV()->Instruments().Contains(instPostProcessing));
    Panel(instSettings)->raise();
    QApplication::processEvents();
    EXPECT_TRUE(LV()->Instruments().Contains(instPostProcessing));
    EXPECT_TRUE(form->InstrumentCheck(instPostProcessing)->isChecked());
    // the pixel inspector's item is never shown
    EXPECT_FALSE(form->InstrumentCheck(instPixelInspector)->isVisible());
}

TEST_F(LiveViewForm, StatusBarButtonsFieldOfViewAndOverlays) {
    Open();
    form->show();
    ribbonclicks::OpenMenu(form->Ribbon(), form->StatusBarBtn());
    for (int i = 0; i < TLiveViewDockForm::StatusPanelCount; ++i)
        EXPECT_EQ(form->StatusBarButton(i)->isChecked(), LV()->StatusBarOptions().Contains(TLiveViewStatusBarOption(i)))
            << i;
    EXPECT_FALSE(form->StatusBarButton(sboIntensityStatus)->isVisible());
    Click(form->StatusBarButton(sboFieldOfView));
    EXPECT_TRUE(LV()->StatusBarOptions().Contains(sboFieldOfView));
    EXPECT_TRUE(form->StatusPanelShown(sboFieldOfView));

    Click(form->Item(LiveViewItem::ViewROIBtn));
    EXPECT_EQ(LV()->FieldOfView(), fovROI);
    EXPECT_TRUE(form->Item(LiveViewItem::ViewROIBtn)->isChecked());
    EXPECT_EQ(form->StatusPanels()[sboFieldOfView]->text(), "ROI");
    Click(form->Item(LiveViewItem::ZoomTool));
    EXPECT_EQ(LV()->FieldOfView(), fovManual);
    EXPECT_EQ(form->ImageView()->Tool(), ZoomToolId);
    EXPECT_FALSE(form->Item(LiveViewItem::ViewROIBtn)->isChecked());
    EXPECT_FALSE(form->Item(LiveViewItem::ViewFullFrameBtn)->isChecked());
    EXPECT_TRUE(form->StatusPanels()[sboFieldOfView]->text().startsWith("Zoom ("));
    Click(form->Item(LiveViewItem::ViewFullFrameBtn));
    EXPECT_EQ(LV()->ToolSelection(), tsNone);
    EXPECT_FALSE(form->Item(LiveViewItem::ZoomTool)->isChecked());

    form->RibbonGroupCollapsed(form->FieldOfViewGroup());
    EXPECT_EQ(form->FieldOfViewGroup()->Caption(), "FoV");

    Click(form->Item(LiveViewItem::ScaleManualBtn));
    EXPECT_EQ(LV()->IntensityScaling(), isManual);
    EXPECT_FALSE(form->Item(LiveViewItem::ScaleFullFrameBtn)->isEnabled());
    Click(form->Item(LiveViewItem::ScaleAutomaticBtn));
    Click(form->Item(LiveViewItem::ScaleROIBtn));
    EXPECT_EQ(LV()->AutoScalingOption(), asoROI);
    EXPECT_EQ(Panel(instHistogram)->windowTitle(), "Histogram (ROI)");
    EXPECT_EQ(Panel(instStatistics)->windowTitle(), "Statistics (ROI)");

    // a gallery's colour switches its overlay on
    LV()->SetTintEnabled(false);
    TColorGallery* gallery = form->Gallery(TLiveViewRules::ovTint);
    QMenu* overlay = form->OverlayMenu(TLiveViewRules::ovTint);
    // the drop-down opens below the Tint button, its gallery read again
    QAbstractButton* tintButton = ribbonclicks::ButtonOf(form->Ribbon(), form->Item(LiveViewItem::TintBtn));
    ASSERT_NE(tintButton, nullptr);
    overlay->popup(tintButton->mapToGlobal(tintButton->rect().bottomLeft()));
    QApplication::processEvents();
    ASSERT_TRUE(gallery->isVisible() || overlay->isVisible());
    ASSERT_FALSE(gallery->Colors().isEmpty());
    const QColor chosen = gallery->Colors().value(1);
    ribbonclicks::MouseClick(gallery->Swatch(1));
    QApplication::processEvents();
    EXPECT_TRUE(LV()->TintEnabled());
    EXPECT_EQ(LV()->TintColor(), TColorFromColor(chosen));
    EXPECT_TRUE(form->Item(LiveViewItem::TintBtn)->isChecked());
    EXPECT_EQ(form->ImageView()->DisplayTint(), TColorFromColor(chosen));
    Click(form->Item(LiveViewItem::TintBtn));
    EXPECT_FALSE(LV()->TintEnabled());
    Click(form->Item(LiveViewItem::SaturationBtn));
    EXPECT_TRUE(LV()->SaturationEnabled());
    EXPECT_TRUE(form->ImageView()->EnableHotMap());
}

// Every button, check and drop-down item of the window's ribbon (the tool
// row and the saved layouts' items too) has a tip that names it and says
// what it does, not its label alone.
TEST_F(LiveViewForm, EveryRibbonItemAndDropDownItemHasATipSayingWhatItDoes) {
    Open();
    form->show();
    // the saved layouts' items are made as their drop-down opens
    ribbonclicks::OpenMenu(form->Ribbon(), form->LayoutSelectBtn());
    QList<QAction*> items;
    std::function<void(QAction*)> add = [&](QAction* Item) {
        if (!Item || Item->isSeparator() || items.contains(Item)) return;
        if (!qobject_cast<TBarStatic*>(Item)) items.append(Item);  // a label is no command
        if (QMenu* menu = Item->menu()) {
            EXPECT_TRUE(menu->toolTipsVisible()) << menu->objectName().toStdString();
            for (QAction* sub : menu->actions()) add(sub);
        }
    };
    TRibbonFrame* ribbon = form->Ribbon();
    for (int t = 0; t < ribbon->TabCount(); ++t)
        for (TRibbonGroup* group : ribbon->Tab(t)->Groups())
            for (QAction* item : group->Items()) add(item);
    for (QAction* item : ribbon->TabRowBar()->actions()) add(item);
    ASSERT_GT(items.size(), 50);
    int hovered = 0;
    for (QAction* item : items) {
        const QString name = item->objectName().isEmpty() ? item->text() : item->objectName();
        SCOPED_TRACE(name.toStdString());
        // an item with a button: the mouse comes onto the button (its tab to the
        // front), which writes the tip again, and the tip shown on the pause is
        // read; an item of a menu has the tip it was given with the window
        QString tip = item->toolTip();
        auto* button = qobject_cast<QToolButton*>(ribbonclicks::ButtonOf(ribbon, item));
        if (button && button->defaultAction() == item) {
            item->setToolTip(QString());
            QWidget* window = button->window();
            const QPoint at = button->rect().center();
            QTest::mouseMove(window->windowHandle(), ribbonclicks::InWindow(button, at));
            QWidget* under = window->childAt(button->mapTo(window, at));
            ASSERT_TRUE(under == button || button->isAncestorOf(under));
            QHelpEvent pause(QEvent::ToolTip, under->mapFrom(button, at), button->mapToGlobal(at));
            QApplication::sendEvent(under, &pause);
            tip = QToolTip::text();
            QToolTip::hideText();
            QTest::mouseMove(window->windowHandle(), QPoint(1, 1));  // off the button again
            ++hovered;
        }
        EXPECT_TRUE(tip.contains(QStringLiteral("<br>"))) << "a line of what it does: " << tip.toStdString();
        QString label = item->text();
        label.remove(QLatin1Char('&'));
        if (label.endsWith(QLatin1String("..."))) label.chop(3);
        if (!label.isEmpty()) EXPECT_TRUE(tip.startsWith("<b>" + label.toHtmlEscaped())) << tip.toStdString();
    }
    EXPECT_GT(hovered, 20);
}

// The window stays inside the screen's work area whatever panels it shows:
// one placed low on the screen that grows as panels show moves up.
TEST_F(LiveViewForm, PanelsShownKeepTheWindowInsideTheWorkArea) {
    Open();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    form->resize(900, 420);
    form->move(work.right() - 950, work.bottom() + 1 - form->frameGeometry().height());
    QApplication::processEvents();
    for (int i = 1; i < TLiveViewDockForm::PanelCount; ++i) {
        QAction* check = form->InstrumentCheck(i);
        if (!check->isVisible() || check->isChecked()) continue;
        SCOPED_TRACE(check->objectName().toStdString());
        QCheckBox* box = nullptr;
        for (QCheckBox* b : form->Ribbon()->findChildren<QCheckBox*>())
            if (b->text() == check->text()) box = b;
        form->Ribbon()->SetActiveTab(form->Ribbon()->Tab(2));
        QApplication::processEvents();
        if (box && box->isVisible())
            ribbonclicks::MouseClick(box, QPoint(4, box->height() / 2));
        else
            Click(check);
        ASSERT_TRUE(check->isChecked());
        QApplication::processEvents();
        QApplication::processEvents();
        const QRect frame = form->frameGeometry();
        EXPECT_TRUE(work.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
    }
    EXPECT_GT(form->height(), 420) << "the panels made the window grow";
}

// At 1280 x 800, placed as at the first start (in the document area below
// the commands): every panel ticked and unticked with the mouse, alone and
// all together in turn. The check box clicked stays under the mouse (the
// window does not jump, so the next click does not land on another box), the
// window never covers the commands, and it has its size and place again once
// the panels are hidden.
TEST_F(LiveViewForm, EveryPanelTickedAndUntickedInTurnAt1280x800KeepsTheWindowStill) {
    host.reset();  // the host of the fixture lets go first
    host = std::make_unique<TFormHost>(QRect(0, 20, 1280, 780), 150);
    QApplication::processEvents();
    Open();
    form->SetPlacement(TDockForm::TPlacement::MainWindowCentre);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    const QRect documents = form->DocumentAreaOnScreen();
    const QRect placed = form->frameGeometry();
    ASSERT_TRUE(documents.contains(placed)) << "placed " << placed.y() << " " << placed.height() << " in "
                                            << documents.y() << " " << documents.height() << ", least "
                                            << form->minimumSize().height();
    std::vector<int> panels;
    for (int i = 1; i < TLiveViewDockForm::PanelCount; ++i)
        if (form->InstrumentCheck(i)->isEnabled() && !form->InstrumentCheck(i)->isChecked()) panels.push_back(i);
    ASSERT_GE(panels.size(), 4u);
    auto toggle = [&](int Which, bool On) {
        QAction* check = form->InstrumentCheck(Which);
        SCOPED_TRACE(check->objectName().toStdString() + (On ? " ticked" : " unticked"));
        QAbstractButton* box = ribbonclicks::ButtonOf(form->Ribbon(), check);
        ASSERT_NE(box, nullptr);
        const QPoint under = box->mapToGlobal(box->rect().center());
        Click(check);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_EQ(check->isChecked(), On);
        EXPECT_EQ(TDockForm::PanelShown(Panel(Which)), On);
        EXPECT_EQ(box->mapToGlobal(box->rect().center()), under) << "the window jumped";
        const QRect frame = form->frameGeometry();
        EXPECT_TRUE(documents.contains(frame))
            << "over the commands or off the area: " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height();
    };
    for (int panel : panels) {
        toggle(panel, true);
        toggle(panel, false);
        EXPECT_EQ(form->frameGeometry(), placed);
    }
    for (int panel : panels) toggle(panel, true);
    for (int panel : panels) toggle(panel, false);
    EXPECT_EQ(form->frameGeometry(), placed);
}

// A window grown to the least size of the panels it shows (a small window,
// or a screen with less room) takes back its size when they are hidden.
TEST_F(LiveViewForm, AWindowGrownForItsPanelsTakesBackItsSizeWhenTheyAreHidden) {
    Open();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->resize(600, 260);
    QApplication::processEvents();
    const QSize before = form->size();
    std::vector<int> ticked;
    for (int i = 1; i < TLiveViewDockForm::PanelCount; ++i) {
        QAction* check = form->InstrumentCheck(i);
        if (!check->isEnabled() || check->isChecked()) continue;
        Click(check);
        QApplication::processEvents();
        ticked.push_back(i);
    }
    QApplication::processEvents();
    EXPECT_GT(form->height(), before.height()) << "the panels made the window grow";
    for (int i : ticked) {
        Click(form->InstrumentCheck(i));
        QApplication::processEvents();
    }
    QApplication::processEvents();
    EXPECT_EQ(form->size(), before);
}

TEST_F(LiveViewForm, PauseNoticeAndCloseByTheCross) {
    Open();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_FALSE(form->ActivityPanel()->isVisibleTo(form.get()));
    // no input: the camera's movie change while nothing records (as at a
    // movie's end) comes from the camera, not from the user
    form->Rules().HandleMovieChange(camera);  // not acquiring: no notice
    EXPECT_FALSE(form->ActivityPanel()->isVisibleTo(form.get()));

    LV()->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([this] { return camera->IsLive(); }));
    TLiveViewInstruments set = LV()->Instruments();
    set.Include(instFrameRateHistory);
    LV()->SetInstruments(set);
    const std::vector<bool> before = [this] {
        std::vector<bool> v;
        for (QDockWidget* p : form->DockPanels()) v.push_back(TDockForm::PanelShown(p));
        return v;
    }();
    EXPECT_TRUE(form->close() == false || !form->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(LV()->Enabled());
    EXPECT_FALSE(camera->IsLive());
    form->show();
    std::vector<bool> after;
    for (QDockWidget* p : form->DockPanels()) after.push_back(TDockForm::PanelShown(p));
    EXPECT_EQ(after, before);
    EXPECT_EQ(form->Rules().Camera(), camera);
}

TEST_F(LiveViewForm, ParamsMenuAddsAndRemovesGridRows) {
    Open();
    // the menu opens on a right click in the grid
    form->show();
    QApplication::processEvents();
    QWidget* grid = form->CameraSettingsGrid()->viewport();
    // the menu as a right click fills it, closed again
    const auto opened = [&] {
        QMenu* menu = ribbonclicks::RightClick(grid, grid->rect().center());
        if (menu) menu->close();
        return menu;
    };
    ASSERT_EQ(opened(), form->ParamsMenu());
    ASSERT_EQ(form->ParamsMenu()->actions().size(), 1);
    QMenu* sub = form->ParamsMenu()->actions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->title(), "Parameters");
    QAction* shown = nullptr;
    for (QAction* item : sub->actions())
        if (item->isChecked() && !shown) shown = item;
    ASSERT_NE(shown, nullptr);
    const QString name = shown->text();
    auto checked = [&] {
        if (opened() != form->ParamsMenu()) ADD_FAILURE() << "the right click opened no menu";
        for (QAction* item : form->ParamsMenu()->actions()[0]->menu()->actions())
            if (item->text() == name) return item->isChecked();
        ADD_FAILURE() << "no item " << name.toStdString();
        return false;
    };
    const QString path = sub->title() + QStringLiteral("/") + name;
    ASSERT_EQ(ribbonclicks::RightClick(grid, grid->rect().center()), form->ParamsMenu());
    ribbonclicks::ClickMenuPath(form->ParamsMenu(), path);  // removed from the grid
    EXPECT_FALSE(checked());
    ASSERT_EQ(ribbonclicks::RightClick(grid, grid->rect().center()), form->ParamsMenu());
    ribbonclicks::ClickMenuPath(form->ParamsMenu(), path);  // and shown again
    EXPECT_TRUE(checked());
    // no open camera: a right click opens no menu
    camera->Close();
    QApplication::processEvents();
    EXPECT_EQ(ribbonclicks::RightClick(grid, grid->rect().center()), nullptr);
    EXPECT_TRUE(form->ParamsMenu()->actions().isEmpty());
}

TEST_F(LiveViewForm, TheFormsHolderMakesTheWindowThroughItsFactory) {
    InstallLiveViewWindow();
    QWidget* made = system->Forms()->LiveView();
    ASSERT_NE(made, nullptr);
    form.reset(dynamic_cast<TZorvikLiveViewForm*>(made));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(system->Forms()->LiveView(), made);
    EXPECT_EQ(form->InstrumentPanel(instStream)->widget(), form->ImageView());
    // the instruments' charts in their panels; both histories span 500 updates
    EXPECT_EQ(form->InstrumentPanel(instHistogram)->widget(), form->HistogramChart());
    EXPECT_EQ(form->InstrumentPanel(instLineProfile)->widget(), form->LineProfileChart());
    EXPECT_EQ(form->InstrumentPanel(instPixelInspector)->widget(), form->PixelInspectorChart());
    for (QChartView* view : {form->StatisticsHistoryChart(), form->FrameRateHistoryChart()}) {
        auto* axis = qobject_cast<QValueAxis*>(ChartAxis(view->chart(), Qt::AlignBottom));
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->min(), 1);
        EXPECT_EQ(axis->max(), TZorvikLiveViewForm::HistoryPoints);
    }
    EXPECT_EQ(form->FrameRateHistoryChart()->chart()->series().size(), 2);
    static_cast<TZorvikForms*>(system->Forms())->Forget(made);
}

// A narrow window collapses the ribbon's last groups; the field-of-view group,
// once collapsed, shows its short caption on its button and gets its whole
// caption back when the window widens again.
TEST_F(LiveViewForm, ANarrowWindowCollapsesTheRibbonsGroupsAndFieldOfViewBecomesFoV) {
    Open();
    QSignalSpy collapsed(form->Ribbon(), &TRibbonFrame::GroupCollapsed);
    form->resize(1400, 700);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    TRibbonGroup* fov = form->FieldOfViewGroup();
    EXPECT_FALSE(fov->Collapsed());
    EXPECT_EQ(fov->Caption(), "Field of View");

    form->resize(420, 700);
    QTRY_VERIFY(fov->Collapsed());
    EXPECT_EQ(fov->Caption(), "FoV");
    EXPECT_TRUE(fov->CollapsedButton()->text().startsWith("FoV"));
    EXPECT_GE(collapsed.count(), 2);  // the groups after it went first
    EXPECT_FALSE(SaveScreenshot(*form->Ribbon(), "liveview-ribbon-narrow").isEmpty());
    // its commands work from the drop-down
    ribbonclicks::MouseClick(fov->CollapsedButton());
    QTRY_VERIFY(fov->DropDown()->isVisible());
    auto* roi = fov->findChild<QToolButton*>("ViewROIBtn");
    ASSERT_NE(roi, nullptr);
    ribbonclicks::MouseClick(roi);
    EXPECT_EQ(LV()->FieldOfView(), fovROI);
    EXPECT_FALSE(fov->DropDown()->isVisible());

    form->resize(1400, 700);
    QTRY_VERIFY(!fov->Collapsed());
    EXPECT_EQ(fov->Caption(), "Field of View");
}

TEST_F(LiveViewForm, PicturesOfTheDefaultLayoutAndTheRibbonTabs) {
    Open();
    form->resize(1048, 747);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ShowActivity(true, "Paused for Movie Capture");
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-default").isEmpty());
    form->ShowActivity(false, "");
    for (int i = 0; i < form->Ribbon()->TabCount(); ++i) {
        form->Ribbon()->SetActiveTab(form->Ribbon()->Tab(i));
        QApplication::processEvents();
        const QString name = "liveview-tab-" + form->Ribbon()->Tab(i)->Caption().toLower();
        EXPECT_FALSE(SaveScreenshot(*form->Ribbon(), name).isEmpty()) << name.toStdString();
    }
    // every panel, to look at the instruments' empty charts
    TLiveViewInstruments all;
    for (int i = 0; i < TLiveViewDockForm::PanelCount; ++i) all.Include(TLiveViewInstrument(i));
    LV()->SetInstruments(all);
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-all-panels").isEmpty());
}

}  // namespace

namespace {

// The camera system's start-up shows the window made through the factory.
class LiveViewFormStartup : public CameraControlTest {
protected:
    void TearDown() override {
        if (form && system) static_cast<TZorvikForms*>(system->Forms())->Forget(form.get());
        form.reset();
        RegisterZorvikFormFactory(TZorvikFormKind::LiveView, {});
        CameraControlTest::TearDown();
    }
    std::unique_ptr<TZorvikLiveViewForm> form;
};

TEST_F(LiveViewFormStartup, StartupShowsTheWindowBoundToTheActiveCamera) {
    InstallLiveViewWindow();
    std::vector<QWidget*> shown;
    RegisterZorvikFormShower([&](QWidget* Form, bool Modal) {
        shown.push_back(Form);
        EXPECT_FALSE(Modal);
    });
    ZorvikDiagnostics().DisableAutoStartLiveView = false;
    system->SetAutoStartLiveView(true);
    system->Startup();
    ASSERT_EQ(shown.size(), 1u);
    form.reset(dynamic_cast<TZorvikLiveViewForm*>(shown[0]));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Rules().Camera(), system->ActiveCamera());
    EXPECT_TRUE(form->InstrumentCheck(instHistogram)->isEnabled());
    system->ActiveCamera()->LiveView()->SetEnabled(false);
}

}  // namespace
