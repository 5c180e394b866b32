// Window layouts of the live-view and movie-preview frames on the camera
// system and the simulated driver, with a settings store of the test's own,
// offscreen: the built-in Default, saving, selecting and deleting layouts
// through the ribbon commands and the "Edit Layouts" dialog, and the rules
// for missing and damaged stored values.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCompleter>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/RegistryHelper.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/VerticalGrid.h"
#include "support/ControlFixture.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "ui/liveview/widgets/LayoutForm.h"
#include "ui/liveview/widgets/LiveViewDockForm.h"
#include "ui/liveview/widgets/MoviePreviewDockForm.h"

namespace {

// The program's main window as the camera windows see it.
class TTestHost final : public TMainWindowHost {
public:
    TTestHost() {
        main.setCentralWidget(area = new QMdiArea());
        main.setGeometry(60, 40, 500, 400);
        main.show();
        SetMainWindowHost(this);
    }
    ~TTestHost() { SetMainWindowHost(nullptr); }
    QMdiArea* MdiArea() const override { return area; }
    QWidget* ActiveChild() const override { return nullptr; }
    TRect ActiveRect() const override { return {}; }
    bool Closing() const override { return false; }
    QIcon AltImage(int) const override { return {}; }
    QMainWindow main;
    QMdiArea* area;
};

// The live-view frame made and destroyed as the live-view window makes and
// destroys it, following its camera's layout changes.
class TTestLiveViewForm : public TLiveViewDockForm {
public:
    explicit TTestLiveViewForm(TZorvikCameraInterface* ACamera) : fCamera(ACamera) {
        CreateDefaultLayout();
        LoadWindowLayout(prkFormsLiveViewLastLayout, "");
        if (fCamera) fCamera->LiveView()->OnLayoutChange()->Add(Self(), &TLiveViewDockForm::HandleLayoutChange);
    }
    ~TTestLiveViewForm() override {
        if (fCamera) fCamera->LiveView()->OnLayoutChange()->Remove(Self(), &TLiveViewDockForm::HandleLayoutChange);
        SaveWindowLayout(prkFormsLiveViewLastLayout, "");
    }
    TZorvikCameraInterface* LayoutCamera() const override { return fCamera; }

private:
    TLiveViewDockForm* Self() { return this; }
    TZorvikCameraInterface* fCamera;
};

class TTestMoviePreviewForm : public TMoviePreviewDockForm {
public:
    TTestMoviePreviewForm() { LoadWindowLayout(); }
    ~TTestMoviePreviewForm() override { SaveWindowLayout(); }
    TZorvikCameraInterface* LayoutCamera() const override { return Camera; }
    TZorvikCameraInterface* Camera = nullptr;
};

// What a layout decides of one dock panel.
struct TPanelState {
    QString Name;
    bool Shown;
    bool Floating;
    Qt::DockWidgetArea Area;
    QStringList TabbedWith;
    QRect FloatingBounds;
    bool operator==(const TPanelState&) const = default;
};

void PrintTo(const TPanelState& S, std::ostream* Out) {
    const QRect& r = S.FloatingBounds;
    *Out << S.Name.toStdString() << (S.Shown ? " shown" : " closed") << (S.Floating ? " floating" : "") << " area "
         << int(S.Area) << " tabs [" << S.TabbedWith.join(QLatin1Char(',')).toStdString() << "] " << r.x() << ","
         << r.y() << " " << r.width() << "x" << r.height();
}

std::vector<TPanelState> Panels(const TDockForm& Form) {
    std::vector<TPanelState> out;
    for (QDockWidget* panel : Form.DockPanels()) {
        QStringList tabs;
        for (QDockWidget* other : Form.tabifiedDockWidgets(panel)) tabs.push_back(other->objectName());
        tabs.sort();
        out.push_back({panel->objectName(), TDockForm::PanelShown(panel), panel->isFloating(),
                       Form.dockWidgetArea(panel), tabs, panel->isFloating() ? panel->geometry() : QRect()});
    }
    return out;
}

std::vector<bool> StatusShown(const TDockForm& Form) {
    std::vector<bool> out;
    for (int i = 0; i < Form.StatusPanels().size(); ++i) out.push_back(Form.StatusPanelShown(i));
    return out;
}

std::vector<bool> PanelsShown(const TDockForm& Form) {
    std::vector<bool> out;
    for (QDockWidget* panel : Form.DockPanels()) out.push_back(TDockForm::PanelShown(panel));
    return out;
}

QStringList Texts(const QList<QAction*>& Items) {
    QStringList out;
    for (QAction* item : Items) out.push_back(item->text());
    return out;
}

class WindowLayouts : public CameraControlTest {
protected:
    void SetUp() override {
        CameraControlTest::SetUp();
        system->Load(false);
        ASSERT_FALSE(system->Cameras().empty());
        camera = system->Cameras()[0];
        camera->Open();
        ASSERT_TRUE(camera->IsOpen());
        host = std::make_unique<TTestHost>();
    }
    void TearDown() override {
        form.reset();
        host.reset();
        CameraControlTest::TearDown();
    }
    TZorvikLiveViewInterface* LiveView() const { return camera->LiveView(); }
    std::string SavedKey() const { return system->GetRegistryKey(prkFormsLiveViewSavedLayouts); }
    std::vector<std::string> SavedKeys() const {
        TRegistryHelper reg;
        return reg.OpenKey(SavedKey(), false) ? reg.GetKeyNames() : std::vector<std::string>{};
    }
    void MakeForm(bool Show = true) {
        form = std::make_unique<TTestLiveViewForm>(camera);
        if (Show) form->show();
        // the layout drop-downs, as the window's ribbon shows them
        layoutBar = std::make_unique<ribbonclicks::TToolWindow>(
            std::initializer_list<QAction*>{form->LayoutSelectBtn(), form->LayoutSaveBtn()});
    }
    // The "Save Layout" command with Name typed and Enter pressed.
    // (the drop-down opened below its button, its text replaced by typing).
    void SaveAs(const QString& Name) {
        QMenu* menu = ribbonclicks::OpenDropDown(&layoutBar->Window, form->LayoutSaveBtn());
        if (!menu) return;  // disabled: the click did nothing
        QLineEdit* edit = form->LayoutNameEdit()->LineEdit();
        ASSERT_TRUE(edit->isVisible());
        ASSERT_TRUE(ribbonclicks::KeysTo(edit, Qt::Key_A, Qt::ControlModifier));
        ribbonclicks::TypeKeys(edit, Name);  // any character, as the keyboard types it
        ribbonclicks::WindowKey(Qt::Key_Return);
        QCoreApplication::processEvents();
        if (menu->isVisible()) menu->close();
    }
    // The "Select Layout" command choosing Name.
    // The layout bar is a window of its own: the user brings it to the front
    // before using it (the live view may have been moved over it).
    void Select(const QString& Name) {
        ribbonclicks::BringToFront(&layoutBar->Window);
        QMenu* menu = ribbonclicks::OpenDropDown(&layoutBar->Window, form->LayoutSelectBtn());
        ASSERT_NE(menu, nullptr);
        ribbonclicks::ClickMenuPath(menu, Name);
    }
    // "Edit Layouts..." in the "Select Layout" drop-down (nothing when it is
    // disabled); InDialog runs once the click has opened the modal dialog.
    void EditLayouts(const std::function<void()>& InDialog = {}) {
        ribbonclicks::BringToFront(&layoutBar->Window);
        QMenu* menu = ribbonclicks::OpenDropDown(&layoutBar->Window, form->LayoutSelectBtn());
        if (!menu) return;
        if (InDialog) QTimer::singleShot(0, InDialog);
        ribbonclicks::ClickMenuPath(menu, form->LayoutEditBtn()->text());
    }
    // Where a window made hidden, whose frame is not known yet, is centred.
    static QPoint WorkAreaCentre(const QWidget& W) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return {area.left() + (area.width() - W.width()) / 2, area.top() + (area.height() - W.height()) / 2};
    }
    // Where a window is centred on the main window: inside the work area.
    QPoint MainWindowCentre(const QWidget& W) const {
        const QPoint at = host->main.frameGeometry().center() -
                          QPoint(W.frameGeometry().width() / 2, W.frameGeometry().height() / 2);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize outer = W.frameGeometry().size();
        return {std::clamp(at.x(), work.left(), std::max(work.left(), work.right() + 1 - outer.width())),
                std::clamp(at.y(), work.top(), std::max(work.top(), work.bottom() + 1 - outer.height()))};
    }
    // Writes values into a section of a layout key, creating it.
    static void Write(const std::string& Key, const char* Section, const std::function<void(TRegistryHelper&)>& Fn) {
        TRegistryHelper reg;
        ASSERT_TRUE(reg.OpenKey(Key, true) && reg.OpenKey(Section, true));
        Fn(reg);
    }

    TZorvikCameraInterface* camera = nullptr;
    std::unique_ptr<TTestHost> host;
    std::unique_ptr<TTestLiveViewForm> form;
    std::unique_ptr<ribbonclicks::TToolWindow> layoutBar;
};

const std::vector<bool> DefaultPanels = {true, true, false, true, true, false, false, false, false};
const std::vector<bool> DefaultStatus = {true, false, false, false, true, true};

TEST_F(WindowLayouts, FirstStartShowsTheDefaultCentredInTheWorkAreaAndStoresIt) {
    MakeForm();
    EXPECT_EQ(PanelsShown(*form), DefaultPanels);
    EXPECT_EQ(StatusShown(*form), DefaultStatus);
    EXPECT_EQ(form->pos(), WorkAreaCentre(*form));
    EXPECT_EQ(form->size(), QSize(1048, 747));
    EXPECT_EQ(SavedKeys(), std::vector<std::string>{"Default"});
    TRegistryHelper reg;
    ASSERT_TRUE(reg.OpenKey(SavedKey() + "\\Default", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Dock Panels", "Exposure Settings", "Post Processing",
                                                           "Statistics", "Status Bar", "Window"}));
    ASSERT_TRUE(reg.OpenKey("Window", false));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Top", "Height", "Left", "Width"}));
    EXPECT_EQ(reg.ReadInteger("Left"), form->pos().x());
    EXPECT_EQ(reg.ReadInteger("Width"), 1048);
    // the designed arrangement: two columns, the tab groups in the right one
    const auto panels = Panels(*form);
    EXPECT_EQ(panels[instStream].Area, Qt::LeftDockWidgetArea);
    EXPECT_EQ(panels[instLineProfile].Area, Qt::LeftDockWidgetArea);
    EXPECT_EQ(panels[instHistogram].Area, Qt::RightDockWidgetArea);
    EXPECT_EQ(panels[instSettings].TabbedWith, QStringList{"PostProcessingDockPanel"});
    form->InstrumentPanel(instStatisticsHistory)->show();
    form->InstrumentPanel(instFrameRateHistory)->show();
    EXPECT_EQ(Panels(*form)[instFrameRateHistory].TabbedWith, QStringList{"StatisticsHistoryDockPanel"});
    form->InstrumentPanel(instStatisticsHistory)->close();
    form->InstrumentPanel(instFrameRateHistory)->close();
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*form, QStringLiteral("liveview-default-layout")).isEmpty());
}

// A main window of a screen's size with its commands (the ribbon) above the
// document area: the live view opens inside the document area, so the
// commands stay uncovered, as large as designed where that fits.
TEST_F(WindowLayouts, OpensInsideTheDocumentAreaBelowTheCommands) {
    auto* ribbon = new QWidget();
    ribbon->setFixedHeight(150);
    host->main.setMenuWidget(ribbon);
    struct TCase {
        QSize Main;
        QSize Expected;  // the inner size of the live view
    };
    // a main window too small for a usable live view keeps the centring on it
    for (const TCase& c : {TCase{{1280, 800}, {1048, 650}}, TCase{{1600, 1000}, {1048, 747}},
                           TCase{{900, 560}, {1048, 747}}}) {
        host->main.setGeometry(QRect(QPoint(0, 0), c.Main));
        QApplication::processEvents();
        const QRect documents(host->area->mapToGlobal(QPoint(0, 0)), host->area->size());
        ASSERT_EQ(documents.top(), 150);
        form.reset();
        {  // a first start: no last layout stored
            TRegistryHelper reg;
            const std::string last = system->GetRegistryKey(prkFormsLiveViewLastLayout);
            if (reg.KeyExists(last)) reg.DeleteKey(last);
        }
        MakeForm(false);  // the default layout: placed when the window is made
        form->show();
        QApplication::processEvents();
        const bool fits = documents.width() >= 640 && documents.height() >= 480;
        if (fits) {
            EXPECT_EQ(form->size(), c.Expected) << c.Main.width();
            EXPECT_TRUE(documents.contains(form->frameGeometry())) << c.Main.width();
            EXPECT_LE(std::abs(form->frameGeometry().center().x() - documents.center().x()), 1);
            // moved over the commands and made smaller, then "Default" chosen again
            form->setGeometry(QRect(0, 0, 700, 500));
            QApplication::processEvents();
            Select("Default");
            QApplication::processEvents();
            EXPECT_EQ(form->size(), c.Expected) << c.Main.width();
            EXPECT_TRUE(documents.contains(form->frameGeometry())) << c.Main.width();
        }
        // centred on the main window (the stored layout away): below the commands too
        form->SetPlacement(TDockForm::TPlacement::MainWindowCentre);
        if (fits) {
            EXPECT_EQ(form->size(), c.Expected) << c.Main.width();
            EXPECT_TRUE(documents.contains(form->frameGeometry())) << c.Main.width();
        } else {
            EXPECT_EQ(form->size(), QSize(1048, 747));
        }
        const QString name = QStringLiteral("liveview-opens-in-documents-%1").arg(c.Main.width());
        EXPECT_FALSE(SaveScreenshot(*form, name).isEmpty());
    }
}

// The property grids fit their columns to their width: a stored caption
// width wider than the grid, or a narrower window, brings no horizontal
// scroll bar, and the value column keeps room for its values.
TEST_F(WindowLayouts, PropertyGridsNeedNoHorizontalScrollBar) {
    MakeForm();
    TVerticalGrid* grid = form->CameraSettingsGrid();
    form->InstrumentPanel(instSettings)->raise();
    QApplication::processEvents();
    ASSERT_TRUE(grid->isVisible());
    const auto fitted = [&](const std::string& Case) {
        QApplication::processEvents();
        const int room = grid->viewport()->width();
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << Case;
        EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1), room) << Case;
        EXPECT_GE(grid->columnWidth(1), std::min(grid->MinimumValueWidth(), room / 2)) << Case;
    };
    fitted("designed");
    for (int stored : {2000, 400, 60}) {
        Write(SavedKey() + "\\caption", "Exposure Settings",
              [stored](TRegistryHelper& r) { r.WriteInteger("Column Width", stored); });
        form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, "caption");
        fitted("stored " + std::to_string(stored));
        if (stored == 60) EXPECT_EQ(grid->columnWidth(0), 60);
    }
    // widths set while the grid is shown are fitted at once
    grid->SetColumnWidths(150, 150);
    fitted("asked for");
    EXPECT_FALSE(SaveScreenshot(*form, QStringLiteral("liveview-settings-grid")).isEmpty());
}

// The Camera Feed maximised with its title-bar button and restored: the
// other panels come back as large as they were (the column of instruments
// came back narrow, its values cut off).
TEST_F(WindowLayouts, RestoringTheMaximisedCameraFeedGivesThePanelsTheirSizes) {
    MakeForm();
    QApplication::processEvents();
    QDockWidget* feed = form->DockPanel(QStringLiteral("ImageDockPanel"));
    ASSERT_NE(feed, nullptr);
    auto* button = feed->findChild<QToolButton*>(QStringLiteral("MaximiseButton"));
    ASSERT_NE(button, nullptr);
    const std::vector<QDockWidget*> panels = {feed, form->InstrumentPanel(instSettings),
                                              form->InstrumentPanel(instHistogram),
                                              form->InstrumentPanel(instStatistics)};
    std::vector<QSize> before;
    // at the designed size, and in a larger window
    for (const QSize& windowSize : {form->size(), form->size() + QSize(300, 120)}) {
        form->resize(windowSize);
        QApplication::processEvents();
        before.clear();
        for (QDockWidget* p : panels) before.push_back(p->size());
        ribbonclicks::MouseClick(button);
        QApplication::processEvents();
        ASSERT_FALSE(panels[1]->isVisible()) << "stepped aside";
        ribbonclicks::MouseClick(button);
        QApplication::processEvents();
        for (size_t i = 0; i < panels.size(); ++i) {
            EXPECT_TRUE(panels[i]->isVisible()) << i;
            EXPECT_NEAR(panels[i]->width(), before[i].width(), 2) << i;
            EXPECT_NEAR(panels[i]->height(), before[i].height(), 2) << i;
        }
    }
}

TEST_F(WindowLayouts, DefaultIsRewrittenFromTheDesignAtEveryStart) {
    Write(SavedKey() + "\\Default", "Window", [](TRegistryHelper& r) { r.WriteInteger("Left", 5); });
    Write(SavedKey() + "\\Default", "Stray", [](TRegistryHelper& r) { r.WriteInteger("X", 1); });
    Write(SavedKey() + "\\Default", "Status Bar", [](TRegistryHelper& r) { r.WriteBool("ROI", false); });
    MakeForm();
    TRegistryHelper reg;
    EXPECT_FALSE(reg.KeyExists(SavedKey() + "\\Default\\Stray"));
    ASSERT_TRUE(reg.OpenKey(SavedKey() + "\\Default\\Window", false));
    EXPECT_EQ(reg.ReadInteger("Left"), WorkAreaCentre(*form).x());
    ASSERT_TRUE(reg.OpenKey(SavedKey() + "\\Default\\Status Bar", false));
    EXPECT_TRUE(reg.ReadBool("ROI"));
}

TEST_F(WindowLayouts, MovedFloatedAndTabbedPanelsComeBackIdentical) {
    MakeForm();
    const auto designed = Panels(*form);
    // the user's arrangement
    form->addDockWidget(Qt::LeftDockWidgetArea, form->InstrumentPanel(instHistogram));
    form->InstrumentPanel(instLineProfile)->show();
    form->tabifyDockWidget(form->InstrumentPanel(instHistogram), form->InstrumentPanel(instLineProfile));
    QDockWidget* statistics = form->InstrumentPanel(instStatistics);
    statistics->setFloating(true);
    statistics->setGeometry(120, 90, 260, 180);
    form->InstrumentPanel(instSettings)->close();
    form->SetStatusPanelShown(sboDisplayFrameRate, true);
    form->SetStatusPanelShown(sboPixelIntensity, false);
    form->CameraSettingsGrid()->setColumnWidth(0, 77);
    form->move(30, 20);
    form->resize(900, 640);
    QApplication::processEvents();
    const auto mine = Panels(*form);
    const auto mineStatus = StatusShown(*form);
    ASSERT_NE(mine, designed);

    SaveAs(QStringLiteral("Mine"));
    EXPECT_EQ(LiveView()->ActiveLayout(), "Mine");
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"Default", "Mine"}));

    Select(QStringLiteral("Default"));
    QApplication::processEvents();
    EXPECT_EQ(Panels(*form), designed);
    EXPECT_EQ(PanelsShown(*form), DefaultPanels);
    EXPECT_EQ(StatusShown(*form), DefaultStatus);

    Select(QStringLiteral("Mine"));
    QApplication::processEvents();
    EXPECT_EQ(Panels(*form), mine);
    EXPECT_EQ(StatusShown(*form), mineStatus);
    EXPECT_EQ(form->CameraSettingsGrid()->columnWidth(0), 77);
    EXPECT_EQ(form->pos(), QPoint(30, 20));
    EXPECT_EQ(form->size(), QSize(900, 640));
    // the loaded layout decides the live view's options
    EXPECT_FALSE(LiveView()->Instruments().Contains(instSettings));
    EXPECT_TRUE(LiveView()->Instruments().Contains(instLineProfile));
    EXPECT_TRUE(LiveView()->Instruments().Contains(instHistogram)) << "a panel behind another tab is shown";
    EXPECT_TRUE(LiveView()->StatusBarOptions().Contains(sboDisplayFrameRate));
    EXPECT_FALSE(LiveView()->StatusBarOptions().Contains(sboPixelIntensity));
    EXPECT_FALSE(SaveScreenshot(*form, QStringLiteral("liveview-user-layout")).isEmpty());

    // and after a restart through the last layout, which decides the
    // options before the window is shown
    const TLiveViewInstruments instruments = LiveView()->Instruments();
    form.reset();
    LiveView()->SetInstruments({});
    MakeForm(false);
    EXPECT_EQ(LiveView()->Instruments(), instruments);
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(Panels(*form), mine);
    EXPECT_EQ(StatusShown(*form), mineStatus);
    EXPECT_EQ(form->pos(), QPoint(30, 20));
}

TEST_F(WindowLayouts, NamesAreCleanedAndDefaultOrUnstorableNamesRefused) {
    MakeForm(false);
    struct TCase {
        QString Typed;
        std::string Stored;  // empty: refused
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("  My\\Layout  "), "My Layout"},
        {QStringLiteral("my layout"), "My Layout"},  // an existing name in another case: replaced in place
        {QStringLiteral("Default"), ""},
        {QStringLiteral(" dEfAuLt "), ""},
        {QStringLiteral(" \\ "), ""},
        {QString(), ""},
        {QString(255, QLatin1Char('n')), std::string(255, 'n')},
        {QString(128, QChar(0x00E9)) + QLatin1Char('e'), ""},  // 129 characters, 257 bytes
    };
    for (const TCase& c : cases) {
        const std::vector<std::string> before = SavedKeys();
        LiveView()->SetActiveLayout("");
        SaveAs(c.Typed);
        if (c.Stored.empty()) {
            EXPECT_EQ(SavedKeys(), before) << c.Typed.toStdString();
            EXPECT_EQ(LiveView()->ActiveLayout(), "") << c.Typed.toStdString();
        } else {
            EXPECT_EQ(LiveView()->ActiveLayout(), c.Stored);
            const auto keys = SavedKeys();
            EXPECT_NE(std::find(keys.begin(), keys.end(), c.Stored), keys.end()) << c.Stored;
        }
    }
    EXPECT_EQ(LiveView()->Layouts(), (std::vector<std::string>{"Default", "My Layout", std::string(255, 'n')}));
    EXPECT_EQ(SavedKeys(), LiveView()->Layouts());
}

TEST_F(WindowLayouts, ListsShowDefaultOnlyWhereItCanBeChosen) {
    MakeForm(false);
    SaveAs(QStringLiteral("Zoom"));
    SaveAs(QStringLiteral("alpha"));
    // the select list: every layout, the active one checked, between its separators
    ribbonclicks::OpenDropDown(&layoutBar->Window, form->LayoutSelectBtn());
    EXPECT_EQ(Texts(form->LayoutListItems()), (QStringList{"alpha", "Default", "Zoom"}));
    QStringList checked;
    for (QAction* item : form->LayoutListItems())
        if (item->isChecked()) checked.push_back(item->text());
    EXPECT_EQ(checked, QStringList{"alpha"});
    QStringList menu = Texts(form->LayoutSelectBtn()->Menu()->actions());
    EXPECT_EQ(menu, (QStringList{"Layouts", "alpha", "Default", "Zoom", "Configuration", "Edit..."}));
    form->LayoutSelectBtn()->Menu()->adjustSize();
    EXPECT_FALSE(SaveScreenshot(*form->LayoutSelectBtn()->Menu(), QStringLiteral("liveview-select-layout")).isEmpty());
    // the completion list of the name edit: without Default, the edit emptied
    form->LayoutNameEdit()->LineEdit()->setText(QStringLiteral("left over"));
    ribbonclicks::OpenDropDown(&layoutBar->Window, form->LayoutSaveBtn());
    EXPECT_EQ(form->LayoutNameEdit()->LineEdit()->text(), QString());
    auto* names = qobject_cast<QStringListModel*>(form->LayoutNameCompleter()->model());
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->stringList(), (QStringList{"alpha", "Zoom"}));
    form->LayoutSaveBtn()->Menu()->adjustSize();
    EXPECT_FALSE(SaveScreenshot(*form->LayoutSaveBtn()->Menu(), QStringLiteral("liveview-save-layout")).isEmpty());
    // the dialog: without Default
    TZorvikLiveViewLayoutForm dialog;
    dialog.SetCamera(camera);
    QStringList rows;
    for (int i = 0; i < dialog.LayoutListView()->topLevelItemCount(); ++i)
        rows.push_back(dialog.LayoutListView()->topLevelItem(i)->text(0));
    EXPECT_EQ(rows, (QStringList{"alpha", "Zoom"}));

    // with the camera closed the commands do nothing and the lists come up empty
    camera->Close();
    ribbonclicks::OpenDropDown(&layoutBar->Window, form->LayoutSelectBtn());
    EXPECT_TRUE(form->LayoutListItems().isEmpty());
    SaveAs(QStringLiteral("Closed"));
    EXPECT_EQ(names->stringList(), QStringList());
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"alpha", "Default", "Zoom"}));
    EditLayouts();  // no dialog: a modal one would block here
}

TEST_F(WindowLayouts, EditLayoutsDeletesSeveralAndTheActiveOneWithoutReloading) {
    MakeForm();
    for (const char* name : {"A", "B", "C"}) SaveAs(QString::fromLatin1(name));
    Select(QStringLiteral("B"));
    form->InstrumentPanel(instHistogram)->close();
    const auto arrangement = Panels(*form);

    bool checked = false;
    const auto inDialog = [&] {
        auto* dialog = qobject_cast<TZorvikLiveViewLayoutForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit Layouts"));
        EXPECT_EQ(dialog->size(), QSize(316, 223));
        QTreeWidget* list = dialog->LayoutListView();
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_FALSE(dialog->DeleteBtn()->isEnabled());
        QWidget* rows = list->viewport();
        QTest::mouseClick(rows, Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
        EXPECT_TRUE(dialog->DeleteBtn()->isEnabled());
        QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->topLevelItem(1)).center());
        EXPECT_EQ(list->selectedItems().size(), 2);
        EXPECT_FALSE(SaveScreenshot(*dialog, QStringLiteral("liveview-edit-layouts")).isEmpty());
        ribbonclicks::MouseClick(dialog->DeleteBtn());
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("C"));
        EXPECT_FALSE(dialog->DeleteBtn()->isEnabled());
        checked = true;
        ribbonclicks::MouseClick(dialog->CloseBtn());
    };
    EditLayouts(inDialog);
    EXPECT_TRUE(checked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"C", "Default"}));
    EXPECT_EQ(LiveView()->Layouts(), (std::vector<std::string>{"C", "Default"}));
    EXPECT_EQ(LiveView()->ActiveLayout(), "");
    EXPECT_EQ(Panels(*form), arrangement);
}

TEST_F(WindowLayouts, StatusBarPanelsFollowTheStoredValuesOrShowAllButTheDisplayRate) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<const char*, bool>> Stored;  // none: no "Status Bar" key
        std::vector<bool> Shown;
    };
    const std::vector<TCase> cases = {
        {"no key", {}, {true, false, true, true, true, true}},
        {"more hidden",
         {{"Camera Frame Rate", false},
          {"Display Frame Rate", true},
          {"Field of View", false},
          {"Intensity Status", false},
          {"ROI", true},
          {"Pixel Intensity", false}},
         {false, true, false, false, true, false}},
        {"some missing", {{"ROI", false}}, {true, false, true, true, false, true}},
    };
    MakeForm(false);
    for (const TCase& c : cases) {
        const std::string key = SavedKey() + "\\" + c.Name;
        Write(key, "Window", [](TRegistryHelper&) {});
        if (!c.Stored.empty())
            Write(key, "Status Bar", [&](TRegistryHelper& r) {
                for (auto [name, shown] : c.Stored) r.WriteBool(name, shown);
            });
        form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, c.Name);
        EXPECT_EQ(StatusShown(*form), c.Shown) << c.Name;
    }
}

TEST_F(WindowLayouts, BadWindowBoundsCentreOnTheMainWindow) {
    MakeForm();
    struct TCase {
        const char* Name;
        std::function<void(TRegistryHelper&)> Stored;
        bool Centred;
    };
    const std::vector<TCase> cases = {
        {"on screen", [](TRegistryHelper& r) { r.WriteInteger("Left", 40), r.WriteInteger("Top", 30); }, false},
        {"no Left", [](TRegistryHelper& r) { r.WriteInteger("Top", 30); }, true},
        {"no Top", [](TRegistryHelper& r) { r.WriteInteger("Left", 40); }, true},
        {"text Left", [](TRegistryHelper& r) { r.WriteString("Left", "40"), r.WriteInteger("Top", 30); }, true},
        {"off every screen", [](TRegistryHelper& r) { r.WriteInteger("Left", -50000), r.WriteInteger("Top", 40000); },
         true},
        {"huge",
         [](TRegistryHelper& r) {
             r.WriteInteger("Left", 0), r.WriteInteger("Top", 0);
             r.WriteInteger("Width", 0x7FFFFFFF), r.WriteInteger("Height", -3);
         },
         false},
    };
    for (const TCase& c : cases) {
        form->move(300, 200);
        form->resize(700, 500);
        Write(SavedKey() + "\\" + c.Name, "Window", c.Stored);
        form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, c.Name);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        if (c.Centred)
            EXPECT_EQ(form->pos(), MainWindowCentre(*form)) << c.Name;
        else if (std::string(c.Name) == "huge")  // limited to the work area, where it was
            EXPECT_EQ(form->frameGeometry(), QRect(work.topLeft(), QSize(work.width(), 500))) << c.Name;
        else
            EXPECT_NE(form->pos(), MainWindowCentre(*form)) << c.Name;
        EXPECT_TRUE(BoundsOnAnyScreen(form->frameGeometry())) << c.Name;
        EXPECT_TRUE(work.contains(form->frameGeometry())) << c.Name;
    }
    // name-column widths: a usable one is taken, others keep the grid's width
    for (auto [stored, expected] : {std::pair{90, 90}, std::pair{-5, 90}, std::pair{0, 90}, std::pair{99999, 90}}) {
        Write(SavedKey() + "\\widths", "Statistics",
              [&stored = stored](TRegistryHelper& r) { r.WriteInteger("Column Width", stored); });
        form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, "widths");
        EXPECT_EQ(form->StatisticsGrid()->columnWidth(0), expected) << stored;
    }
    // the huge window is limited to the desktop and keeps its height
    EXPECT_LE(form->width(), std::max(1048, QGuiApplication::primaryScreen()->geometry().width()));
    EXPECT_EQ(form->height(), 500);
}

TEST_F(WindowLayouts, DamagedDockRecordsGiveTheDesignedArrangement) {
    MakeForm();
    const auto designed = Panels(*form);
    SaveAs(QStringLiteral("Good"));
    QByteArray good;
    {
        TRegistryHelper reg;
        ASSERT_TRUE(reg.OpenKey(SavedKey() + "\\Good\\Dock Panels", false));
        TRegValue value;
        ASSERT_TRUE(reg.ReadValue("State", value));
        good = QByteArray(value.Bytes.data(), qsizetype(value.Bytes.size()));
    }
    QByteArray flipped = good;
    for (qsizetype i = 8; i < flipped.size(); i += 7) flipped[i] = char(~flipped[i]);
    const std::vector<std::pair<const char*, QByteArray>> records = {
        {"cut", good.left(good.size() / 2)},
        {"flipped", flipped},
        {"noise", QByteArray(64, '\xA5')},
    };
    for (const auto& [name, record] : records) {
        form->addDockWidget(Qt::LeftDockWidgetArea, form->InstrumentPanel(instStatistics));
        form->InstrumentPanel(instPostProcessing)->setFloating(true);
        Write(SavedKey() + "\\" + name, "Dock Panels",
              [&record = record](TRegistryHelper& r) {
                  r.WriteBinaryData("State", record.constData(), std::int32_t(record.size()));
              });
        form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, name);
        QApplication::processEvents();
        EXPECT_EQ(Panels(*form), designed) << name;
    }
    // a value of another type is as damaged
    Write(SavedKey() + "\\typed", "Dock Panels", [](TRegistryHelper& r) { r.WriteInteger("State", 1); });
    form->InstrumentPanel(instPostProcessing)->setFloating(true);
    form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, "typed");
    EXPECT_EQ(Panels(*form), designed);
}

TEST_F(WindowLayouts, MissingLayoutsAndNamesThatAreNoKeyLoadNothingOrAnEmptyKey) {
    MakeForm();
    form->move(200, 150);
    form->SetStatusPanelShown(sboCameraFrameRate, false);
    const auto arrangement = Panels(*form);
    const QSize size = form->size();
    // no saved layouts key yet besides Default: an empty name or one with a
    // backslash loads and makes nothing
    for (const char* name : {"", "A\\B", "..\\..\\Window"}) {
        form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, name);
        EXPECT_EQ(form->pos(), QPoint(200, 150)) << name;
        EXPECT_EQ(SavedKeys(), std::vector<std::string>{"Default"}) << name;
    }
    // a missing saved layout: made with empty sections, the window keeps its
    // size, is centred on the main window and shows all but the display rate
    form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, "Gone");
    EXPECT_EQ(SavedKeys(), (std::vector<std::string>{"Default", "Gone"}));
    TRegistryHelper reg;
    ASSERT_TRUE(reg.OpenKey(SavedKey() + "\\Gone", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Dock Panels", "Exposure Settings", "Post Processing",
                                                           "Statistics", "Status Bar", "Window"}));
    EXPECT_EQ(form->size(), size);
    EXPECT_EQ(form->pos(), MainWindowCentre(*form));
    EXPECT_EQ(StatusShown(*form), (std::vector<bool>{true, false, true, true, true, true}));
    EXPECT_EQ(Panels(*form), arrangement);
    // a window not shown yet is centred again when it is first shown, on the
    // main window where that is then
    form = std::make_unique<TTestLiveViewForm>(camera);
    form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, "Gone");
    host->main.move(150, 120);
    form->show();
    EXPECT_EQ(form->pos(), MainWindowCentre(*form));
    // without a "Saved Layouts" key nothing is made
    ASSERT_TRUE(reg.DeleteKey(SavedKey()));
    form->LoadWindowLayout(prkFormsLiveViewSavedLayouts, "Other");
    EXPECT_FALSE(reg.KeyExists(SavedKey()));
}

TEST_F(WindowLayouts, MoviePreviewKeepsItsArrangementAcrossARestart) {
    auto preview = std::make_unique<TTestMoviePreviewForm>();
    preview->show();
    EXPECT_EQ(PanelsShown(*preview), (std::vector<bool>{true, false, false, false}));
    preview->InstrumentPanel(mpiStatistics)->show();
    preview->InstrumentPanel(mpiLineProfile)->show();
    preview->InstrumentPanel(mpiLineProfile)->setFloating(true);
    preview->InstrumentPanel(mpiLineProfile)->setGeometry(50, 60, 300, 150);
    preview->StatisticsGrid()->setColumnWidth(0, 140);
    preview->move(70, 40);
    QApplication::processEvents();
    const auto arrangement = Panels(*preview);
    preview.reset();
    EXPECT_FALSE(TRegistryHelper().KeyExists(system->GetRegistryKey(prkFormsMoviePreviewLastLayout) + "\\Status Bar"));

    preview = std::make_unique<TTestMoviePreviewForm>();
    preview->Camera = camera;
    preview->show();
    QApplication::processEvents();
    EXPECT_EQ(Panels(*preview), arrangement);
    EXPECT_EQ(preview->StatisticsGrid()->columnWidth(0), 140);
    EXPECT_EQ(preview->pos(), QPoint(70, 40));
    // with a camera the restored panels decide its instruments
    preview->LoadWindowLayout();
    EXPECT_EQ(camera->MoviePreview()->Instruments(),
              (TMoviePreviewInstruments{mpiPreview, mpiStatistics, mpiLineProfile}));
    EXPECT_FALSE(SaveScreenshot(*preview, QStringLiteral("moviepreview-layout")).isEmpty());
}

}  // namespace
