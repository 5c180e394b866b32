// The main window on the real application server: its ribbon, backstage
// view, document area and status bar, its helpers, the documents' host it
// installs, the backstage and quick-access commands, the screen tips and the
// files dropped on it.

#include <gtest/gtest.h>

#include <QBuffer>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "../AppFixture.h"
#include "app/RecentList.h"
#include "app/ShellSettings.h"
#include "app/widgets/AboutPage.h"
#include "app/widgets/MainBackstage.h"
#include "app/widgets/MainForm.h"
#include "app/widgets/OptionsForm.h"
#include "app/widgets/RibbonHelper.h"
#include "app/widgets/RibbonItems.h"
#include "app/widgets/RibbonTips.h"
#include "app/widgets/StaticHistogramForm.h"
#include "app/widgets/StaticProfileForm.h"
#include "app/widgets/StatusHelper.h"
#include "platform/widgets/ColorGallery.h"
#include "core/ScaleDefs.h"
#include "core/ShellUtils.h"
#include "core/AppSettings.h"
#include "display/BitmapServices.h"
#include "display/widgets/ImageCanvas.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/ImageAgent.h"
#include "documents/widgets/ChildForm.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/thread/MessageTarget.h"
#include "platform/widgets/AlertWindows.h"
#include "platform/widgets/DesktopDialogs.h"
#include "platform/widgets/RibbonFrame.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "app/UpdateInfo.h"
#include "support/BytesStream.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/ScriptedDialogs.h"
#include "support/ShownExceptions.h"

namespace apptest {
namespace {

// Drives the application's main window with simulated clicks, keys and drops, then checks what
// they left in the document list, on disk and in the recorded messages. SetUp gives a test a new
// TMainForm on the server; the test acts through Click, ClickBackstageTab or direct events and
// reads the result back through Form and Server. Dialogs are answered by Questions and
// FileDialogs, so an answer has to be in place before the click that asks for it, while exceptions
// collect in Shown. Windows go by deferred deletion, so tests flush those events before they count
// documents again.
class MainFormTest : public AppTest {
protected:
    // Clicks Tab in the backstage's tab list, the backstage opened first with
    // the application button when it is not shown.
    void ClickBackstageTab(TBackstageTab Tab) {
        // The application button is clicked only while the view is hidden, so a test can call this
        // several times in a row, and a tab such as Open, which closes the view, is simply
        // followed by a new opening on the next call.
        if (!Form->BackstageVisible()) {
            ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
            QCoreApplication::processEvents();
        }
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // line, so what the test needs from the click has to be checked there as well.
        ASSERT_TRUE(Form->BackstageVisible());
        QListWidgetItem* item = Form->Backstage()->TabItem(Tab);
        ASSERT_NE(item, nullptr);
        QListWidget* tabs = item->listWidget();
        ASSERT_TRUE(tabs->isVisible());
        // An item view takes its mouse events on the viewport, and visualItemRect is given in
        // viewport coordinates, so the click has to go to the viewport and not to the list widget
        // itself.
        ribbonclicks::MouseClick(tabs->viewport(), tabs->visualItemRect(item).center());
        QCoreApplication::processEvents();
    }
    void SetUp() override {
        // Qt widgets need an application object, so this comes before everything else. The form is
        // built last, when the bitmap services, the user folder and the dialog answers are already
        // in place for its constructor and first events.
        TestApplication();
        AppTest::SetUp();
        SetBitmapServices(&QtBitmapServices());
        // The user folder is a setting of the whole program, not of the window. It is kept here
        // and put back in TearDown, so that a test writes into its own Files folder and the next
        // one does not inherit that path.
        FOldFolder = UserFolderPath();
        SetUserFolderPath(Files.Path());
        Questions.Answers = {};
        // The standing answer for a task dialog: a document closed with changes goes without being
        // saved, and no test waits for a user. A test that needs another answer replaces OnExecute
        // before the action that asks.
        Questions.OnExecute = [](const TTaskDialog&) { return mrDontSave; };
        Form = std::make_unique<TMainForm>();
        Form->SystemAlerts()->SetDisplayTime(0);
        Form->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The window goes first, while the server, the bitmap services and the user folder are
        // still there for its destructor. A test that has already reset Form is fine here, since
        // resetting an empty unique_ptr does nothing.
        Form.reset();
        // Objects given to deleteLater outside a running event loop are not removed by a plain
        // processEvents; the posted DeferredDelete events have to be sent by name. Without this,
        // windows closed in the test would live on into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A test's launcher may hold references to its local variables, as the one in
        // TrayDoubleClickAndTheSupportText does with its vector, so it must not stay installed
        // once the test has returned.
        SetShellLauncher(nullptr);
        SetUserFolderPath(FOldFolder);
        SetBitmapServices(nullptr);
        AppTest::TearDown();
    }
    // Gives null when the name is not in the item tables or the object found is no QAction, since
    // qobject_cast passes null through. Tests that dereference the result rely on the name being
    // in the tables.
    QAction* Act(ribbonclicks::TItemName Name) const { return qobject_cast<QAction*>(Form->Items().Find(Name.Text())); }
    // Clicks the ribbon item as the user does (its tab first, then its button).
    bool Click(ribbonclicks::TItemName Name) const { return ribbonclicks::Click(Form->Ribbon(), Act(Name)); }
    // The number of documents the server holds. The newest is at Count() - 1 in GetAgents, which
    // is how the tests reach a document opened through the window rather than through Open.
    NativeInt Count() const { return Server->Agents()->Count(); }
    // A shown image document of the server.
    TImageAgent* Open(const char* Name = "cells") {
        auto* doc = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
        doc->SetItemName(Name);
        // The sides differ, so a quarter turn can be read from XSize alone: 40 becomes 30 after
        // one rotation, and an undo brings back 40. With a square image the rotation tests could
        // not tell the two states apart.
        TArray a = TArray::Create(dtUInt8, 1, 40, 30, 1, 1);
        std::memset(a.Data(), 7, static_cast<std::size_t>(a.DataSize()));
        doc->SetImage(a);
        // The document gets its window here, and the events that follow let it appear and become
        // active before the caller clicks anything. The server lists the document and no test
        // deletes it, so treat the returned pointer as borrowed and leave it alone once the
        // document's window has closed.
        doc->CreateForm();
        QCoreApplication::processEvents();
        return doc;
    }
    // Writes an evenly grey PNG into the test's folder and returns its full path, ready for a
    // dialog answer or a drop. The format is named in the save call, so it does not depend on the
    // extension in Name.
    std::string WritePng(const std::string& Name, int Width = 24, int Height = 16) {
        QImage image(Width, Height, QImage::Format_Grayscale8);
        image.fill(90);
        const std::string path = Files.Path() + "/" + Name;
        image.save(QString::fromStdString(path), "PNG");
        return path;
    }

    std::unique_ptr<TMainForm> Form;
    // Records each task dialog in Shown and takes the answer from OnExecute, so a test can check
    // both that a question was asked and which buttons it offered.
    TScriptedTaskDialogs Questions;
    // File names for coming file dialogs are queued in Answers; with none queued the dialog yields
    // no file and the command ends without effect. Shown keeps the dialogs asked for, with their
    // kind, Save or Open.
    TScriptedFileDialogs FileDialogs;
    // Collects the text of exceptions the program would show to the user. An empty Messages at the
    // end of a test is its proof that a command did not fail unseen.
    TShownExceptions Shown;

private:
    std::string FOldFolder;
};

// ---------------------------------------------------------------------------
// The window and its parts

TEST_F(MainFormTest, IsTheDocumentsHostWhileItLives) {
    EXPECT_EQ(MainWindowHost(), Form.get());
    EXPECT_EQ(MainForm(), Form.get());
    EXPECT_FALSE(Form->AcceptsFileDrop()) << "files are taken from the deferred start on";
    // Destroying the window inside the test shows that both global pointers are cleared by its
    // destructor. Had one been left set, a document closing later would reach a dead window
    // through it.
    Form.reset();
    EXPECT_EQ(MainWindowHost(), nullptr);
    EXPECT_EQ(MainForm(), nullptr);
}

TEST_F(MainFormTest, RibbonTabsQuickAccessAndEveryItemOfTheTables) {
    TRibbonFrame* ribbon = Form->Ribbon();
    // Pairs of a tab's object name and its caption. The name is what FindTab and the settings go
    // by, the caption is what the user reads, so the two are checked together.
    const char* tabs[][2] = {{"HomeTab", "HOME"},   {"AcquireTab", "ACQUIRE"}, {"MovieTab", "MOVIE"},
                             {"EditTab", "EDIT"},   {"MeasureTab", "MEASURE"}, {"ViewTab", "VIEW"},
                             {"MovieProgressTab", "PROGRESS"}};
    for (auto& t : tabs) {
        TRibbonTab* tab = ribbon->FindTab(QString::fromLatin1(t[0]));
        ASSERT_NE(tab, nullptr) << t[0];
        EXPECT_EQ(tab->Caption(), QString::fromLatin1(t[1]));
    }
    // The PROGRESS tab belongs to a context, a group of tabs with its own heading, and its
    // visibility hangs on that context rather than on the tab. Other tests that need the tab
    // therefore show the context first.
    TRibbonContext* tools = Form->Items().Get(RibbonItem::MovieProgressTab)->Context();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->Caption(), QStringLiteral("Movie Tools"));
    EXPECT_FALSE(tools->Visible()) << "PROGRESS shows only while a movie records";
    EXPECT_EQ(ribbon->ActiveTab(), Form->Items().Get(RibbonItem::AcquireTab));
    EXPECT_EQ(ribbon->ApplicationButton()->text(), QStringLiteral("FILE"));

    QStringList quick;
    // Name and caption are joined into one string per action, so a single list comparison covers
    // the order of the row, the object names and the texts, and a failure prints the whole row.
    for (QAction* a : ribbon->QuickAccess()->actions()) quick << a->objectName() + "=" + a->text();
    EXPECT_EQ(quick, QStringList({"QuickOpenBtn=Open", "QuickSaveBtn=Save", "QuickSaveDefaultBtn=Save to Default",
                                  "QuickUndoBtn=Undo", "QuickRedoBtn=Redo"}));

    // every item the controllers and the helpers bind, placed on the ribbon with a caption where it has one
    const ribbonclicks::TItemName items[] = {
        RibbonItem::HomeLiveViewBtn, RibbonItem::ImageAcquireBtn, RibbonItem::ImageROIMenuCCDBtn, RibbonItem::ImageROIMenuROIBtn, RibbonItem::ImageLiveViewBtn,
        RibbonItem::ImageLiveLinksBtn, RibbonItem::ImageLiveLinksBinningBtn, RibbonItem::ImageLiveLinksCaptureRegionBtn, RibbonItem::ImageLiveLinksClearingBtn,
        RibbonItem::ImageLiveLinksColorBalanceBtn, RibbonItem::ImageLiveLinksColorOutputBtn, RibbonItem::ImageLiveLinksExposureBtn,
        RibbonItem::ImageLiveLinksReadoutBtn, RibbonItem::ImageLiveLinksLinkAllBtn, RibbonItem::ImageLiveLinksLinkNoneBtn, RibbonItem::ImageAbortBtn,
        RibbonItem::ImageAutoNameBtn, RibbonItem::ImageAutoNamePrefixEdit, RibbonItem::ImageAutoNameSimplifiedBtn, RibbonItem::ImageAutoNameAdvancedBtn,
        RibbonItem::ImageAutoNameConfigureBtn, RibbonItem::ImageDestinationBtn, RibbonItem::ImageDestinationMemoryBtn, RibbonItem::ImageDestinationFolderBtn,
        RibbonItem::ImageColorBtn, RibbonItem::ImageColorOutputColorBtn, RibbonItem::ImageColorOutputMonoBtn, RibbonItem::ImageColorOutputRawBtn,
        RibbonItem::ImageColorBalanceHalogenBtn, RibbonItem::ImageColorBalanceLEDBtn, RibbonItem::ImageColorBalanceDaylightBtn,
        RibbonItem::ImageColorBalanceManualBtn, RibbonItem::ImageAutoExposeBtn, RibbonItem::ImageExpTimeEdit, RibbonItem::ImageBinningList, RibbonItem::ImageReadoutEdit,
        RibbonItem::ImageClearList, RibbonItem::ImageTriggerBtn, RibbonItem::ImageTriggerTimedExposureBtn, RibbonItem::ImageTriggerTriggerImageBtn,
        RibbonItem::ImageTriggerTriggerImageExposureBtn, RibbonItem::ImageEMGainTrackBar, RibbonItem::ImageEMGainStatic, RibbonItem::MovieAcquireBtn,
        RibbonItem::MovieROIMenuCCDBtn, RibbonItem::MovieROIMenuROIBtn, RibbonItem::MovieLiveViewBtn, RibbonItem::MovieLiveLinksBtn, RibbonItem::MovieLiveLinksBinningBtn,
        RibbonItem::MovieLiveLinksCaptureRegionBtn, RibbonItem::MovieLiveLinksClearingBtn, RibbonItem::MovieLiveLinksColorBalanceBtn,
        RibbonItem::MovieLiveLinksColorOutputBtn, RibbonItem::MovieLiveLinksExposureBtn, RibbonItem::MovieLiveLinksReadoutBtn,
        RibbonItem::MovieLiveLinksLinkAllBtn, RibbonItem::MovieLiveLinksLinkNoneBtn, RibbonItem::MovieAbortBtn, RibbonItem::MovieAutoNameBtn,
        RibbonItem::MovieAutoNamePrefixEdit, RibbonItem::MovieAutoNameSimplifiedBtn, RibbonItem::MovieAutoNameAdvancedBtn, RibbonItem::MovieAutoNameConfigureBtn,
        RibbonItem::MovieColorBtn, RibbonItem::MovieColorOutputColorBtn, RibbonItem::MovieColorOutputMonoBtn, RibbonItem::MovieColorOutputRawBtn,
        RibbonItem::MovieColorBalanceHalogenBtn, RibbonItem::MovieColorBalanceLEDBtn, RibbonItem::MovieColorBalanceDaylightBtn,
        RibbonItem::MovieColorBalanceManualBtn, RibbonItem::MovieLengthBtn, RibbonItem::MovieLengthElapsedTimeBtn, RibbonItem::MovieLengthFrameCountBtn,
        RibbonItem::MovieLengthUnlimitedBtn, RibbonItem::MovieLengthCircularBtn, RibbonItem::MovieDurationStatic, RibbonItem::MovieDurationEdit,
        RibbonItem::MovieFramesStatic, RibbonItem::MovieFramesEdit, RibbonItem::MovieTriggerBtn, RibbonItem::MovieTriggerTimeLapseBtn, RibbonItem::MovieTriggerNoDelayBtn,
        RibbonItem::MovieTriggerFirstFrameBtn, RibbonItem::MovieTriggerFirstFrameTimeLapseBtn, RibbonItem::MovieTriggerEachFrameBtn,
        RibbonItem::MovieTriggerEachFrameExposureBtn, RibbonItem::MovieTriggerIntervalStatic, RibbonItem::MovieTriggerIntervalEdit,
        RibbonItem::MovieAutoExposeBtn, RibbonItem::MovieExpTimeEdit, RibbonItem::MovieBinningList, RibbonItem::MovieReadoutEdit, RibbonItem::MovieClearList,
        RibbonItem::MovieEMGainTrackBar, RibbonItem::MovieEMGainStatic, RibbonItem::MovieProgressStopRecordBtn, RibbonItem::MovieProgressAbortBtn,
        RibbonItem::MovieProgressPreviewMovieBtn, RibbonItem::MovieProgressStatusStatic, RibbonItem::MovieProgressStatusLabel,
        RibbonItem::MovieProgressFrameCountStatic, RibbonItem::MovieProgressFrameCountLabel, RibbonItem::MovieProgressElapsedTimeStatic,
        RibbonItem::MovieProgressElapsedTimeLabel, RibbonItem::MovieProgressHistogramCheck, RibbonItem::MovieProgressStatisticsCheck,
        RibbonItem::MovieProgressLineProfileCheck, RibbonItem::MovieProgressSelectTool, RibbonItem::MovieProgressLineProfileTool,
        RibbonItem::MovieProgressSaturatedPixelsBtn, RibbonItem::MovieProgressSaturationGallery, RibbonItem::MovieProgressTintImageBtn,
        RibbonItem::MovieProgressTintGallery, RibbonItem::ConvertToElectronsBtn, RibbonItem::ConvertToElectronsBiasEdit,
        RibbonItem::ConvertToElectronsGainEdit, RibbonItem::ConvertToElectronsGainWizardBtn, RibbonItem::SnapMergeRedBtn, RibbonItem::SnapMergeGreenBtn,
        RibbonItem::SnapMergeBlueBtn, RibbonItem::SnapMergeWhiteBtn, RibbonItem::SnapMergeFinishBtn, RibbonItem::MergeRedCmd, RibbonItem::MergeGreenCmd, RibbonItem::MergeBlueCmd,
        RibbonItem::MergeWhiteCmd, RibbonItem::MergeFinishCmd, RibbonItem::ColorToMonoBtn, RibbonItem::MonoCieBtn, RibbonItem::MonoHsiBtn, RibbonItem::MonoHlsBtn,
        RibbonItem::ToolCursorBtn, RibbonItem::ToolMoveBtn, RibbonItem::ToolZoomBtn, RibbonItem::ToolScaleBtn, RibbonItem::ToolMarkerBtn, RibbonItem::ToolROIBtn,
        RibbonItem::ToolSpScaleBtn, RibbonItem::ToolSpMarkerBtn, RibbonItem::TintBtn, RibbonItem::TintGallery, RibbonItem::ManualScaleBarBtn};
    // Two lookups must lead to the same object: the item table by identifier, and the ribbon by
    // name. An item that was made but never placed in a group or menu passes the first and fails
    // the second.
    for (ribbonclicks::TItemName name : items) {
        QAction* item = Act(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(ribbon->FindItem(name.Text()), item) << name << " is not on the ribbon";
    }
    EXPECT_EQ(Act(RibbonItem::ImageROIMenuCCDBtn)->text(), QStringLiteral("Full Frame"));
    EXPECT_EQ(Act(RibbonItem::ImageROIMenuROIBtn)->text(), QStringLiteral("ROI"));
    EXPECT_NE(Form->Items().Get(RibbonItem::ImageROIMenu), nullptr);
    // the variants of the drop-down menus by tag
    EXPECT_EQ(BarItemTag(Act(RibbonItem::SaveBtn)), 0);
    EXPECT_EQ(BarItemTag(Act(RibbonItem::SaveCmd)), 1);
    EXPECT_EQ(BarItemTag(Act(RibbonItem::SaveAsCmd)), 2);
    EXPECT_EQ(BarItemTag(Act(RibbonItem::SaveDefaultBtn)), 3);

    // every item of the document helper is there, and the window's own helper is bound to them
    const TRibbonHelperItems bound = RibbonHelperItems(Form->Items());
    const QAction* fields[] = {bound.ConvertTypeBtn, bound.RenameBtn, bound.BrightnessBar, bound.ContrastBar,
                               bound.GammaBar, bound.Channels, bound.ResetBtn, bound.PlayMovieBtn, bound.StepRevBtn,
                               bound.StepFwdBtn, bound.StepStartBtn, bound.StepEndBtn, bound.FrameRateSpin,
                               bound.RotateLeftBtn, bound.RotateRightBtn, bound.FlipHorzBtn, bound.FlipVertBtn,
                               bound.UndoBtn, bound.RedoBtn, bound.SaveBtn, bound.PublishImageBtn, bound.CutBtn,
                               bound.CopyBtn, bound.PasteBtn, bound.PasteNewBtn, bound.CropBtn, bound.ExtractBtn,
                               bound.DeleteBtn, bound.ObjectiveBtn, bound.AutoScaleBarBtn, bound.SelectScaleBarBtn,
                               bound.ManualScaleBarBtn, bound.AdjustScaleBtn, bound.EditScaleBtn, bound.ResetScaleBtn,
                               bound.HistogramBtn, bound.ProfileBtn, bound.FitToWindowBtn, bound.FitToROIBtn,
                               bound.FitToImageBtn, bound.ManualZoomBtn, bound.AutoZoomBtn, bound.CloseAllBtn,
                               bound.StackBtn, bound.TileBtn, bound.MinimizeAllBtn, bound.SelectWindowBtn,
                               bound.ScanModeBox, bound.ScanTypeBox, bound.MinEdit, bound.MaxEdit,
                               bound.ExtractRedBtn, bound.ExtractGreenBtn, bound.ExtractBlueBtn, bound.ExtractWhiteBtn,
                               bound.ExtractAllBtn, bound.TintBtn, bound.TintGallery, bound.DeleteColorTableBtn};
    // The message gives the position in the list above, counted from 0, because the pointers carry
    // no names: "document item 4" is GammaBar. Keep that in mind when inserting an entry in the
    // middle.
    for (std::size_t k = 0; k < std::size(fields); ++k) EXPECT_NE(fields[k], nullptr) << "document item " << k;
    // The set built here and the one the window's helper holds must name the same gallery object,
    // which shows that the lookup finds existing items and does not make a second set.
    EXPECT_EQ(Form->RibbonHelper()->Items().TintGallery, bound.TintGallery);
    EXPECT_GT(Form->RibbonHelper()->BoundCount(), 0);

    // Brings every tab to the front once, so that its layout and painting run at least one time. A
    // tab in a hidden context cannot come forward, hence the SetVisible before SetActive. Nothing
    // is expected of the result beyond getting through.
    for (int t = 0; t < ribbon->TabCount(); ++t) {
        TRibbonTab* tab = ribbon->Tab(t);
        if (tab->Context()) tab->Context()->SetVisible(true);
        tab->SetActive(true);
        QCoreApplication::processEvents();
    }
}

// Every identifier finds its item as the class it names (a wrong class or a
// name the tables do not make gives null), and every object the tables make
// has an identifier.
TEST(MainRibbonItems, EveryIdentifierFindsItsItemWithItsClass) {
    // This is a plain TEST without the fixture, so no SetUp has run and the application object has
    // to be made here before the ribbon widget.
    TestApplication();
    TRibbonFrame ribbon;
    const TRibbonItems items = BuildRibbonItems(ribbon);
    // Raised once per identifier by the macro below and then compared with the number of names
    // built. If the tables made an object without an identifier, each lookup would still succeed,
    // but ids would fall short of Names().size().
    int ids = 0;
// The table macro calls this for every entry with the class and the identifier. Both are turned
// into text for the message, so a failure names the entry although all expansions share one source
// line.
#define KELVRA_EXPECT_ITEM(Class, Name)                                  \
    EXPECT_NE(items.Get(RibbonItem::Name), nullptr) << #Name " as " #Class; \
    ++ids;
    KELVRA_MAIN_RIBBON_ITEMS(KELVRA_EXPECT_ITEM)
#undef KELVRA_EXPECT_ITEM
    EXPECT_EQ(ids, items.Names().size());
    // Checked by the compiler: Get returns the class its identifier carries, so callers need no
    // cast. A change of an item's class in the table shows up here and at each use as a compile
    // error.
    static_assert(std::is_same_v<decltype(items.Get(RibbonItem::ImageLiveLinksBinningBtn)), TBarButton*>);
    static_assert(std::is_same_v<decltype(items.Get(RibbonItem::ImageLiveLinksBtn)), TBarSubItem*>);
}

TEST_F(MainFormTest, DocumentCommandsRunFromTheWindowsOwnRibbon) {
    // Open leaves its document active, and the ribbon commands work on the active document. The
    // ASSERT that follows makes sure of this, since otherwise the clicks would change nothing and
    // the sizes below would mislead.
    TImageAgent* doc = Open();
    ASSERT_EQ(Server->Agents()->ActiveImage(), doc);
    Click(RibbonItem::RotateRightBtn);
    EXPECT_EQ(doc->Image().XSize(), 30) << "rotated once";
    Click(RibbonItem::QuickUndoBtn);
    EXPECT_EQ(doc->Image().XSize(), 40) << "undone from the quick-access row";
    Click(RibbonItem::QuickRedoBtn);
    EXPECT_EQ(doc->Image().XSize(), 30);

    // the undo and redo items' screen tips show the undo manager's hints
    Act(RibbonItem::QuickUndoBtn)->hover();
    EXPECT_TRUE(Act(RibbonItem::QuickUndoBtn)->toolTip().contains(QString::fromStdString(Server->Undo()->UndoHint())));
    EXPECT_FALSE(Server->Undo()->UndoHint().empty());
    // hover() emits the action's hovered signal, as the mouse would. The tips of undo and redo
    // depend on the current state, so they are read after a hover and not straight after the
    // command.
    Act(RibbonItem::QuickRedoBtn)->hover();
    EXPECT_EQ(UndoScreenTip(), Server->Undo()->UndoHint());
    EXPECT_EQ(RedoScreenTip(), Server->Undo()->RedoHint());
    // The colour value has red in its lowest byte: 0x0000FF is red 255, green 0, blue 0. Read as
    // the usual web notation it would be blue, and the expected name would be wrong.
    EXPECT_EQ(TintScreenTip(0x0000FF), "Tint Image [Red]");

    // colour to mono through the bound items: the ribbon helper's handlers run
    EXPECT_TRUE(Shown.Messages.empty());
    Click(RibbonItem::MonoHsiBtn);
    Click(RibbonItem::ColorToMonoBtn);
    EXPECT_TRUE(Shown.Messages.empty()) << "a grey image is left alone";
}

TEST_F(MainFormTest, ActiveRectIsTheDocumentAreaLessTwoPixels) {
    Form->resize(1100, 760);
    QCoreApplication::processEvents();
    const QRect area = Form->MdiArea()->viewport()->rect();
    // The rectangle is in the coordinates of the document area, not of the window. For a viewport
    // 1100 wide it runs from 2 to 1098, which leaves 1096 pixels for document windows.
    const TRect r = Form->ActiveRect();
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Right, area.width() - 2);
    EXPECT_EQ(r.Bottom, area.height() - 2);
    // the client rectangle less ribbon and status bar, seen from the area
    const int client = Form->height() - Form->Ribbon()->height() - Form->StatusBar()->height();
    // Two pixels are taken at the top and two at the bottom, hence the client height less 4: an
    // area 600 high gives 598 - 2 = 596. The last argument allows a difference of 2 pixels either
    // way.
    EXPECT_NEAR(r.Bottom - r.Top, client - 4, 2);

    // a document window opens inside it, however large its image
    auto* doc = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
    // Far larger than the window of 1100 by 760, so the document window cannot simply take the
    // size of its image and has to be limited to the rectangle above.
    TArray big = TArray::Create(dtUInt8, 1, 3000, 2400, 1, 1);
    std::memset(big.Data(), 0, static_cast<std::size_t>(big.DataSize()));
    doc->SetImage(big);
    doc->CreateForm();
    QCoreApplication::processEvents();
    // The document's form sits inside an MDI sub-window, which carries the frame and title bar.
    // The size is compared on that parent, because the frame too has to fit into the area.
    auto* sub = qobject_cast<QMdiSubWindow*>(doc->Form()->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Form->ActiveChild(), doc->Form());
    const QRect g = sub->geometry();
    EXPECT_LE(g.width(), r.Right - r.Left);
    EXPECT_LE(g.height(), r.Bottom - r.Top);
    EXPECT_FALSE(Form->StatusBar()->PanelText(0).isEmpty() && Form->StatusBar()->PanelText(1).isEmpty())
        << "the status bar follows the active document";
    // A sub-window's geometry counts from the top left corner of the viewport, so the area is
    // rebuilt as a rectangle at 0, 0 before the test for containment.
    EXPECT_TRUE(QRect(QPoint(0, 0), area.size()).contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
}

TEST_F(MainFormTest, TheClosingFlagTakesCancelFromTheSaveQuestion) {
    TImageAgent* doc = Open();
    // Closing asks about changes only for a modified document, and one made by Open needs the flag
    // set here. Without it the window would close with no question and Shown would stay empty.
    doc->SetModified(true);
    auto* sub = qobject_cast<QMdiSubWindow*>(doc->Form()->parentWidget());
    Questions.OnExecute = [](const TTaskDialog&) { return mrCancelled; };
    sub->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(Questions.Shown.size(), 1u);
    const auto cancelOffered = [](const TTaskDialog& d) { return d.CancelButton || d.AllowCancellation; };
    // A dialog can offer Cancel as a button or by letting itself be dismissed, so the helper
    // accepts either field. The second question must have neither of them.
    EXPECT_TRUE(cancelOffered(Questions.Shown[0]));
    EXPECT_EQ(Count(), 1) << "cancelled";

    Form->SetClosing(true);
    // The documents see the flag through the MainWindowHost interface and not through TMainForm,
    // so it is read back by that route.
    EXPECT_TRUE(MainWindowHost()->Closing());
    Questions.OnExecute = [](const TTaskDialog&) { return mrDontSave; };
    sub->close();
    // The closed sub-window is removed by deferred deletion. Flushing it here is what lets the
    // count fall to 0 two checks further down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_EQ(Questions.Shown.size(), 2u);
    EXPECT_FALSE(cancelOffered(Questions.Shown[1])) << "no Cancel while the application closes";
    EXPECT_EQ(Count(), 0);
}

// ---------------------------------------------------------------------------
// The backstage view

// The still Histogram and Profile windows are windows kept in front of the
// main window like the live view: shown and hidden in every order with the
// backstage opened and closed by the mouse, each one shown steps behind the
// main window while the backstage covers it, and comes back after it. They
// open side by side, inside the work area, not on one spot.
TEST_F(MainFormTest, TheStillToolWindowsStepBehindTheBackstageInEveryOrder) {
    // Both tool windows are children of the main window and exist from its construction on;
    // showing and closing them in this test does not make or delete them, so the two pointers stay
    // good throughout.
    auto* histogram = Form->findChild<TStaticHistogramForm*>();
    auto* profile = Form->findChild<TStaticProfileForm*>();
    ASSERT_NE(histogram, nullptr);
    ASSERT_NE(profile, nullptr);
    Form->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QCoreApplication::processEvents();
    auto openBackstage = [&] { ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton()); };
    auto closeBackstage = [&] { ribbonclicks::MouseClick(Form->Backstage()->BackButton()); };
    // Four steps, each with a letter for the trace: H and P show the histogram and the profile, B
    // opens the backstage, h closes the histogram. An order such as hPBH is legal too: h then
    // closes a window that is not open, which must do no harm.
    const std::vector<std::pair<char, std::function<void()>>> steps = {
        {'H', [] { RibbonWindowHooks().ShowHistogram(); }},
        {'P', [] { RibbonWindowHooks().ShowProfile(); }},
        {'B', openBackstage},
        {'h', [&] { histogram->close(); }},
    };
    // next_permutation stops after the last order in sorted sequence, so the start has to be
    // sorted ascending for the loop to pass through all 24 orders of the four steps.
    std::vector<int> order{0, 1, 2, 3};
    do {
        std::string name;
        for (int i : order) name += steps[std::size_t(i)].first;
        SCOPED_TRACE(name);
        for (int i : order) {
            steps[std::size_t(i)].second();
            QCoreApplication::processEvents();
            // Checked after every single step, not just at the end: the tool windows are behind
            // exactly while the backstage is open, whether they were shown before it opened or
            // while it was already there.
            EXPECT_EQ(KeptAboveWindowsBehind(), Form->BackstageVisible());
            for (QWidget* w : {static_cast<QWidget*>(histogram), static_cast<QWidget*>(profile)})
                if (w->isVisible()) EXPECT_TRUE(IsKeptAboveMainWindow(w)) << w->metaObject()->className();
        }
        // B occurs once in every order and no other step closes the view, so it is open at this
        // point whatever the permutation was.
        ASSERT_TRUE(Form->BackstageVisible());
        closeBackstage();
        QCoreApplication::processEvents();
        EXPECT_FALSE(KeptAboveWindowsBehind());
        // No step closes the profile, so it must be back in sight now. The histogram depends on
        // whether h came before or after H, and is therefore not checked here. Closing both gives
        // the next order the same starting state.
        EXPECT_TRUE(profile->isVisible());
        histogram->close();
        profile->close();
    } while (std::next_permutation(order.begin(), order.end()));

    // side by side inside the work area, whatever was left where
    histogram->move(-3000, -3000);
    RibbonWindowHooks().ShowHistogram();
    RibbonWindowHooks().ShowProfile();
    QCoreApplication::processEvents();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect h = histogram->frameGeometry(), p = profile->frameGeometry();
    EXPECT_TRUE(work.contains(h)) << h.x() << "," << h.y() << " " << h.width() << "x" << h.height();
    EXPECT_TRUE(work.contains(p)) << p.x() << "," << p.y() << " " << p.width() << "x" << p.height();
    EXPECT_NE(h.topLeft(), p.topLeft());
    EXPECT_LT(h.center().x(), p.center().x()) << "the histogram to the left, the profile to the right";
    histogram->close();
    profile->close();
}

TEST_F(MainFormTest, BackstageOpensOnAboutThenOnTheRememberedTab) {
    // The first tab depends on this: with an empty recent list the view opens on About, with an
    // entry it opens on Recent, which has a test of its own further down.
    ASSERT_EQ(Form->RecentHelper()->Count(), 0);
    ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
    ASSERT_TRUE(Form->BackstageVisible());
    EXPECT_EQ(Form->Backstage()->ActiveTab(), TBackstageTab::About) << "an empty list opens on About";
    // the status bar stays in sight, where a save started here shows its progress
    EXPECT_LT(Form->Backstage()->geometry().bottom(), Form->StatusBar()->geometry().top());
    EXPECT_TRUE(Form->StatusBar()->isVisible());
    ClickBackstageTab(TBackstageTab::Cameras);

    // Save is a command: it leaves the remembered tab alone
    TImageAgent* doc = Open();
    ClickBackstageTab(TBackstageTab::Recent);
    ClickBackstageTab(TBackstageTab::Save);
    // Queued right before the click on Save As, so that it is this dialog that takes it and not
    // the earlier Save.
    FileDialogs.Answers.push_back({{Files.Path() + "/saved.tif"}, 1});
    ClickBackstageTab(TBackstageTab::SaveAs);
    EXPECT_TRUE(std::filesystem::exists(Files.Path() + "/saved.tif")) << "Save As ran on the active document";
    // Three clicks came after Cameras: Recent, Save and Save As. Recent is a page and is
    // remembered; the other two are commands, so the value still says Recent.
    EXPECT_EQ(Form->LastBackstage(), TBackstageTab::Recent);
    EXPECT_EQ(Form->Backstage()->ActiveTab(), TBackstageTab::Recent) << "the view stays on its page";
    ribbonclicks::MouseClick(Form->Backstage()->BackButton());
    EXPECT_FALSE(Form->BackstageVisible());

    ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
    EXPECT_EQ(Form->Backstage()->ActiveTab(), TBackstageTab::Recent) << "Recent is remembered";
    ClickBackstageTab(TBackstageTab::Cameras);
    ribbonclicks::MouseClick(Form->Backstage()->BackButton());
    EXPECT_FALSE(Form->BackstageVisible());
    ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
    EXPECT_EQ(Form->Backstage()->ActiveTab(), TBackstageTab::Cameras);

    // Save to Default Folder saves into the default folder, Save writes the named file again
    ClickBackstageTab(TBackstageTab::SaveDefault);
    EXPECT_EQ(Form->LastBackstage(), TBackstageTab::Cameras);
    EXPECT_NE(doc->LongName(), Files.Path() + "/saved.tif") << "now in the default folder";
    // Removes the file just saved while the document keeps its name. If the file is there after
    // the next click, Save must have written it again; without this line the check would pass on
    // the old file.
    std::filesystem::remove(doc->LongName());
    ClickBackstageTab(TBackstageTab::Save);
    EXPECT_TRUE(std::filesystem::exists(doc->LongName())) << doc->LongName();

    // Open closes the view and runs the open command
    const std::string png = WritePng("opened.png");
    FileDialogs.Answers.push_back({{png}, 1});
    ClickBackstageTab(TBackstageTab::Open);
    // Open ends in a new document the user wants to see, so the view closes, unlike after the save
    // commands. The remembered tab is still Cameras, since Open is a command and not a page.
    EXPECT_FALSE(Form->BackstageVisible());
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Form->LastBackstage(), TBackstageTab::Cameras);
    EXPECT_TRUE(Shown.Messages.empty());
}

// Every file the Open dialog lists opens under its own name, whatever the
// name holds; a second opening of one whose name holds "%d" takes a numbered
// name of its own.
TEST_F(MainFormTest, EveryListedFileOpensWhateverItsNameHolds) {
    // The picture is encoded once in memory and written with a plain byte stream below. Some of
    // the names are not valid UTF-8 and would not survive the way through a QString that WritePng
    // takes.
    QByteArray png;
    {
        QImage image(12, 8, QImage::Format_Grayscale8);
        image.fill(60);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    // Names that break careless handling: printf patterns, single and double quotes, blanks before
    // and after the extension, a line break, and bytes that are no valid UTF-8. Each is a legal
    // file name on Linux.
    const std::string names[] = {"100%.png", "a%d.png", "b%%.png", "%s%n%x.png", "with blank .png",
                                 "say \"hi\".png", "two \"\" quotes.png", "'single'.png", "trailing.png ",
                                 "new\nline.png", "bytes \xff\xfe.png"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = Files.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(png.constData(), png.size());
        const NativeInt before = Count();
        FileDialogs.Answers.push_back({{path}, 1});
        ClickBackstageTab(TBackstageTab::Open);
        ASSERT_EQ(Count(), before + 1);
        // A newly opened document is appended to the server's list, so the last index is the file
        // just opened.
        auto* doc = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(Count() - 1));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->LongName(), path);
        EXPECT_EQ(doc->Image().XSize(), 12);
        // Each message becomes a failure with its text, under the trace of the current name.
        // Clearing the list afterwards keeps one bad name from being reported again for all the
        // names that follow.
        for (const std::string& m : Shown.Messages) ADD_FAILURE() << m;
        Shown.Messages.clear();
    }
    // opened again under a new name: counted, not read as a pattern
    Questions.OnExecute = [](const TTaskDialog&) { return mrOpenRename; };
    FileDialogs.Answers.push_back({{Files.Path() + "/a%d.png"}, 1});
    ClickBackstageTab(TBackstageTab::Open);
    // The number goes in front of the extension and the "%d" stays as it is: "a%d.png" becomes
    // "a%d(2).png". Used as a format string, the name would have had its "%d" replaced by the
    // number.
    EXPECT_EQ(Server->Agents()->GetAgents(Count() - 1)->LongName(), Files.Path() + "/a%d(2).png");
    // a name with "%" that names no file is still refused, with its reason
    FileDialogs.Answers.push_back({{Files.Path() + "/none%d.png"}, 1});
    const NativeInt before = Count();
    ClickBackstageTab(TBackstageTab::Open);
    EXPECT_EQ(Count(), before);
}

// Escape leaves the backstage as Back does, wherever in it the user last
// clicked.
TEST_F(MainFormTest, EscapeLeavesTheBackstageAsBackDoes) {
    // Key events go by the active window and its focus widget, so the main window has to be active
    // before Escape means anything. The wait covers platforms where activation is not immediate.
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    const struct {
        const char* Name;
        std::function<void()> Then;
    } cases[] = {
        {"just opened", [] {}},
        {"a tab clicked", [this] { ClickBackstageTab(TBackstageTab::Cameras); }},
        {"the About page clicked", [this] {
             ClickBackstageTab(TBackstageTab::About);
             QWidget* page = Form->Backstage()->Page(TBackstageTab::About);
             // A click near the lower edge, in the middle of the page: on a page 600 high it lands
             // at y = 596. The click counts as the user's last one before Escape.
             ribbonclicks::MouseClick(page, QPoint(page->width() / 2, page->height() - 4));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
        QCoreApplication::processEvents();
        ASSERT_TRUE(Form->BackstageVisible());
        c.Then();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Makes sure that the key starts from inside the backstage. If the focus had stayed in the
        // main window, Escape might work there and the case would say nothing about the view.
        ASSERT_TRUE(Form->Backstage()->isAncestorOf(focus) || focus == Form->Backstage()) << focus->metaObject()->className();
        ribbonclicks::WindowKey(Qt::Key_Escape);
        EXPECT_FALSE(Form->BackstageVisible());
    }
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(MainFormTest, WithAnEntryInTheRecentListTheViewOpensOnRecent) {
    // The list is read while a window is being built, so the entry must be saved before the new
    // form is made. The first window goes before that, because its helpers write their own list
    // when they are freed and would overwrite the entry.
    Form.reset();
    TRecentList list;
    list.PushFile(WritePng("a.png"), 0);
    list.SaveToRegistry();
    Form = std::make_unique<TMainForm>();
    ASSERT_EQ(Form->RecentHelper()->Count(), 1);
    // The page is already chosen in the constructor, before the window is shown or the view
    // opened; the second check below shows that opening keeps it.
    EXPECT_EQ(Form->Backstage()->ActiveTab(), TBackstageTab::Recent);
    Form->show();
    QCoreApplication::processEvents();
    ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
    EXPECT_TRUE(Form->BackstageVisible());
    EXPECT_EQ(Form->Backstage()->ActiveTab(), TBackstageTab::Recent);
}

TEST_F(MainFormTest, TheRecentListIsSavedWhenTheHelpersGo) {
    Form->RecentHelper()->PushFile(WritePng("kept.png"), 0);
    // Frees the helpers while the window lives on, which is the moment the recent list is written.
    // The three accessors must then give null, as the window's commands can still be reached by
    // the user.
    Form->FreeHelpers();
    EXPECT_EQ(Form->RecentHelper(), nullptr);
    EXPECT_EQ(Form->RibbonHelper(), nullptr);
    EXPECT_EQ(Form->SnapMerge(), nullptr);
    // A second list read from the settings shows what was really stored, independent of the helper
    // that is now gone.
    TRecentList again;
    again.ReadFromRegistry();
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(std::filesystem::path(again.LongName(0)).filename(), "kept.png");
    // the commands that reach the helpers do nothing once they went
    ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
    // Called a second time on purpose of the check: with nothing left to free it has to do
    // nothing, as it would when the window is destroyed after its helpers went.
    Form->FreeHelpers();
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(MainFormTest, OptionsIsModalAndTheDefaultFolderOpensItOnSave) {
    QString seen;
    bool modal = false;
    // The options dialog runs its own event loop, so the click that opens it does not return until
    // it closes. The timer is set beforehand and fires inside that loop, where it looks at the
    // dialog and rejects it; set after the click it would never run.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TOptionsForm*>(QApplication::activeModalWidget());
        if (!dialog) return;
        modal = dialog->isModal();
        seen = dialog->Pages()->tabText(dialog->Pages()->currentIndex());
        dialog->reject();
    });
    // With the view already open, ClickBackstageTab skips its own opening click and the event
    // processing after it, in which the waiting timer could fire before there is a dialog to find.
    Form->OpenBackstage(TBackstageTab::About);
    ClickBackstageTab(TBackstageTab::Options);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(Form->BackstageVisible()) << "the view closes first";
    // Still empty: Options is a command, and opening the view on About from code does not count as
    // a tab the user chose.
    EXPECT_FALSE(Form->LastBackstage().has_value());

    seen.clear();
    // Answers the next modal window. A window of another class is closed at once, because the
    // click that opened it would otherwise never return and the test would hang instead of
    // failing.
    ribbonclicks::TWhenModal answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<TOptionsForm*>(modal);
        if (!dialog) return modal->close(), void();
        seen = dialog->Pages()->tabText(dialog->Pages()->currentIndex());
        ribbonclicks::MouseClick(dialog->CancelBtn());
    });
    Click(RibbonItem::ImageDestinationConfigureBtn);
    EXPECT_TRUE(answer.Seen);
    EXPECT_EQ(seen, QStringLiteral("Save"));
}

TEST_F(MainFormTest, QuickAccessCommandsAndTheSaveToDefaultAlert) {
    // no document: nothing happens
    Click(RibbonItem::QuickSaveBtn);
    Click(RibbonItem::QuickSaveDefaultBtn);
    EXPECT_TRUE(Form->SystemAlerts()->Windows().isEmpty());

    TImageAgent* doc = Open("plate");
    Click(RibbonItem::QuickSaveDefaultBtn);
    ASSERT_EQ(Form->SystemAlerts()->Windows().size(), 1);
    TAlertWindow* alert = Form->SystemAlerts()->Windows().front();
    EXPECT_EQ(alert->Caption(), QStringLiteral("Save to Default"));
    // The alert names the file that was written, and LongName is already the new path by then, so
    // the user can see where the default folder put the document.
    EXPECT_EQ(alert->Text().toStdString(), doc->LongName());
    EXPECT_EQ(alert->ImageIndex(), 2);
    EXPECT_TRUE(std::filesystem::exists(doc->LongName()));

    const std::string png = WritePng("quick.png");
    FileDialogs.Answers.push_back({{png}, 1});
    Click(RibbonItem::QuickOpenBtn);
    EXPECT_EQ(Count(), 2);
    EXPECT_TRUE(Shown.Messages.empty());
}

// The backstage's save tabs clicked twice with no document and while closing,
// then on a document whose folder is a file: the failure is shown and the
// window goes on working.
TEST_F(MainFormTest, BackstageSavesWithNoDocumentOrAFailingOneLeaveTheWindowWorking) {
    const TBackstageTab saves[] = {TBackstageTab::Save, TBackstageTab::SaveDefault, TBackstageTab::SaveAs};
    ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
    // The closing flag alone must not upset the save commands. Both rounds run with it set and one
    // more after it is cleared, all without a document, so nothing may be saved, shown or counted.
    Form->SetClosing(true);
    for (int round = 0; round < 2; ++round)
        for (TBackstageTab tab : saves) ClickBackstageTab(tab);
    Form->SetClosing(false);
    for (TBackstageTab tab : saves) ClickBackstageTab(tab);
    EXPECT_TRUE(Shown.Messages.empty());
    EXPECT_EQ(Count(), 0);

    TImageAgent* doc = Open("plate");
    // An ordinary file stands where the path below needs a folder. No file can be made beneath it,
    // so the save fails whatever the rights of the account that runs the test.
    Files.Write("not-a-folder", "x");
    doc->SetLongName(Files.Path() + "/not-a-folder/plate.tif");
    // With a name of its own the document is saved to LongName without a question. Left unnamed,
    // Save would ask for a file and the failing path would never be tried.
    doc->SetNoName(false);
    doc->SetModified(true);
    // A static can be used in the presenter without a capture, which keeps the lambda convertible
    // to a plain function. It outlives the test, so it is emptied before use in case the test is
    // repeated in one process.
    static std::vector<std::string> saveErrors;
    saveErrors.clear();
    TFileErrorPresenter old = SetFileErrorPresenter([](const std::string& Text) { saveErrors.push_back(Text); });
    ClickBackstageTab(TBackstageTab::Save);
    ClickBackstageTab(TBackstageTab::Save);
    SetFileErrorPresenter(old);
    // A failed save may be reported as a shown exception or through the file error presenter, and
    // the test accepts either way. Two clicks must give two reports in sum.
    EXPECT_EQ(Shown.Messages.size() + saveErrors.size(), 2u) << "each failed save is reported";
    // A save that failed must leave the document marked as changed; otherwise closing it would
    // drop the changes without a question.
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(Count(), 1);

    doc->SetLongName(Files.Path() + "/plate.tif");
    ClickBackstageTab(TBackstageTab::Save);
    EXPECT_TRUE(std::filesystem::exists(Files.Path() + "/plate.tif"));
    EXPECT_FALSE(doc->Modified());
}

// ---------------------------------------------------------------------------
// Dropped files

TEST_F(MainFormTest, DroppedFilesOpenOneDocumentEachAndBadOnesReportTheirError) {
    std::vector<std::string> files = {WritePng("one.png"), WritePng("two.png", 30, 20), WritePng("three.png", 8, 8)};
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    data.setUrls(urls);
    // The window refuses drops until told otherwise, as the first test checks, so the drag below
    // would not be accepted without this call.
    Form->SetAcceptFileDrop(true);
    // A drop comes in two events, and the entering one must be accepted before a desktop would
    // send the second. Both are sent directly to the window with the same mime data, which has to
    // outlive them.
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &drop);
    QCoreApplication::processEvents();
    ASSERT_EQ(DroppedLocalFiles(data).size(), 3u);
    for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
    for (const auto& q : Questions.Shown) ADD_FAILURE() << q.Title << ": " << q.Text;
    ASSERT_EQ(Count(), 3);
    // Documents are opened in the order of the dropped list, so index 2 holds the third file.
    EXPECT_EQ(std::filesystem::path(Server->Agents()->GetAgents(2)->LongName()).filename(), "three.png");

    // a folder, a missing file and a foreign one: each reports, the good one opens
    std::filesystem::create_directory(Files.Path() + "/folder");
    {
        std::ofstream bad(Files.Path() + "/notes.png");
        bad << "no picture";
    }
    static std::vector<std::string> errors;
    errors.clear();
    TFileErrorPresenter old = SetFileErrorPresenter([](const std::string& Text) { errors.push_back(Text); });
    // a folder and a named pipe that carry a picture's extension: the pipe,
    // with no writer, must not hold the program in its opening
    std::filesystem::create_directory(Files.Path() + "/album.png");
    // On POSIX systems, opening a named pipe for reading waits until somebody opens it for
    // writing. Nobody does here, so a program that opened it like a normal file would stop in this
    // test for good.
    ASSERT_EQ(::mkfifo((Files.Path() + "/pipe.png").c_str(), 0600), 0);
    // Five entries that cannot be opened come first and the good one last, so four.png appears
    // only if a failure does not end the loop over the files.
    Form->DropFiles({Files.Path() + "/folder", Files.Path() + "/gone.png", Files.Path() + "/notes.png",
                     Files.Path() + "/album.png", Files.Path() + "/pipe.png", WritePng("four.png")});
    QCoreApplication::processEvents();
    // Three documents from the drop before and one from this list: 3 + 1 = 4. None of the bad
    // files may leave an empty document behind.
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(std::filesystem::path(Server->Agents()->GetAgents(3)->LongName()).filename(), "four.png");
    SetFileErrorPresenter(old);
    // Five reports for five bad entries: the folder, the missing file, the text under a picture's
    // name, the folder named like a picture and the pipe. As in the save test, shown exceptions
    // and presenter calls are added up.
    EXPECT_EQ(Shown.Messages.size() + errors.size(), 5u) << "one error per bad file";
    EXPECT_TRUE(Form->isVisible());
}

// ---------------------------------------------------------------------------
// The About page, the tray and the support text

TEST_F(MainFormTest, UpdateCompletionsReachTheAboutPage) {
    TAboutPage* page = Form->Backstage()->AboutPage();
    page->BuildText->setText(QStringLiteral("2.0.5.120"));  // the version the check compares
    const std::string info = "[Kelvra]\r\nRelease=99.0.0.1\r\nInstaller=https://example.invalid/setup.exe\r\n";
    auto bytes = [](const std::string& Text) {
        return std::shared_ptr<TStream>(std::make_shared<TBytesStream>(std::vector<std::uint8_t>(Text.begin(), Text.end())));
    };
    // Stands for a finished download: the 1 goes with a usable stream, while the failed one below
    // has 0 and an empty stream. The handler is called directly, so neither a network nor the
    // message queue takes part.
    TMessage about{WM_DOWNLOADABOUT, 1, 0, 0, bytes(info)};
    Form->WMDownloadAbout(about);
    EXPECT_TRUE(page->AvailableText->text().contains(QStringLiteral("99.0.0.1")))
        << page->AvailableText->text().toStdString() << " / " << page->UpdateStatusText->text().toStdString();

    // A failed check for the tray stays silent; a user who did not ask for it should not be met by
    // an error.
    TMessage failed{WM_DOWNLOADTRAY, 0, 0, 0, bytes("")};
    Form->WMDownloadTray(failed);
    EXPECT_TRUE(Shown.Messages.empty());

    // after the helpers went a late completion reaches nothing
    Form->FreeHelpers();
    // A download can end after the helpers were freed, since it runs on its own time. There is
    // nothing to compare here: the handler only has to return without touching them.
    TMessage late{WM_DOWNLOADABOUT, 1, 0, 0, bytes(info)};
    Form->WMDownloadAbout(late);
}

TEST_F(MainFormTest, TrayDoubleClickAndTheSupportText) {
    // no input: the tray icon belongs to the desktop's panel, which the offscreen
    // platform has not: its double click is handed on as the panel would
    Form->TrayIconDblClick();
    EXPECT_TRUE(Form->BackstageVisible());
    EXPECT_EQ(Form->Backstage()->ActiveTab(), TBackstageTab::About);
    EXPECT_FALSE(Form->Backstage()->SupportText()->isVisibleTo(Form.get())) << "Service is empty";

    std::vector<std::string> opened;
    // Takes the place of the system's launcher, notes the target and reports success. It refers to
    // the local vector, so it has to be replaced before that goes; TearDown does this right after
    // the test.
    SetShellLauncher([&](const std::string& Target) {
        opened.push_back(Target);
        return true;
    });
    // The setting is changed between the end of one window and the start of the next, so the new
    // one has it from its constructor on.
    Form.reset();
    ShellSettings().Service = "https://support.example.com/form";
    Form = std::make_unique<TMainForm>();
    Form->show();
    Form->OpenBackstage(TBackstageTab::About);
    TWebLabel* support = Form->Backstage()->SupportText();
    EXPECT_TRUE(support->isVisible());
    ribbonclicks::MouseClick(support);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://support.example.com/form");

    // a value that is no web address is not started
    Form.reset();
    ShellSettings().Service = "/bin/sh";
    Form = std::make_unique<TMainForm>();
    Form->show();
    Form->OpenBackstage(TBackstageTab::About);
    ribbonclicks::MouseClick(Form->Backstage()->SupportText());
    // Still the one launch from before: the click with "/bin/sh" as the setting reached no
    // launcher, so a settings value cannot be used to start a program.
    EXPECT_EQ(opened.size(), 1u);
}

// ---------------------------------------------------------------------------
// Start-up tabs, keys and screen tips

TEST_F(MainFormTest, StartupTabsFollowTheSettingsAndTheOptionsDialog) {
    // Restarts the window with the given settings. They are written after the old window has gone
    // and before the new one is built, so nothing the old one does in its end can change them.
    auto start = [this](bool Home, std::int32_t Tab) {
        Form.reset();
        ShellSettings().EnableHomeTab = Home;
        ShellSettings().StartupTab = Tab;
        Form = std::make_unique<TMainForm>();
        Form->show();
        QCoreApplication::processEvents();
    };
    auto tab = [this](const char* Name) { return Form->Ribbon()->FindTab(QString::fromLatin1(Name)); };
    // The tab number counts from 0 over all tabs, hidden ones included: HOME 0, ACQUIRE 1, MOVIE
    // 2, EDIT 3, MEASURE 4. With HOME switched off, 4 still means MEASURE and does not slip to
    // VIEW.
    start(false, 4);
    EXPECT_FALSE(tab("HomeTab")->Shown());
    EXPECT_EQ(Form->Ribbon()->ActiveTab(), tab("MeasureTab"));

    // the dialog shows HOME off as it is, and its OK turns it on
    bool shownOff = false;
    int listed = -1;
    // Queued before ShowOptions, which does not return until the dialog closes. Everything done to
    // the dialog has to happen in this callback, ending with the click on OK.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TOptionsForm*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* home = dialog->findChild<QCheckBox*>(QStringLiteral("EnableHomeTabChk"));
        shownOff = home && !home->isChecked();
        if (auto* list = dialog->findChild<QComboBox*>(QStringLiteral("RibbonTabList")))
            listed = list->currentData().toInt();
        // the page that holds the box clicked to the front first
        QTabWidget* pages = dialog->Pages();
        // A box on a page at the back is not visible and cannot take a click. The page is found as
        // the one that contains the box, so the test does not depend on the order of the pages.
        for (int i = 0; home && i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(home))
                ribbonclicks::MouseClick(pages->tabBar(), pages->tabBar()->tabRect(i).center());
        // Four pixels from the left edge is on the check mark itself. The middle of the widget may
        // lie beyond the text when the box is stretched across the page, and a click there changes
        // nothing.
        if (home) ribbonclicks::MouseClick(home, QPoint(4, home->height() / 2));
        ribbonclicks::MouseClick(dialog->OkBtn());
    });
    Form->ShowOptions(false);
    EXPECT_TRUE(shownOff);
    EXPECT_TRUE(ShellSettings().EnableHomeTab);
    EXPECT_TRUE(tab("HomeTab")->Shown());
    // The OK turned HOME on, but must have kept the chosen start-up tab: the number means the same
    // tab with HOME shown or hidden.
    EXPECT_EQ(ShellSettings().StartupTab, 4);

    // a start-up tab that is hidden, out of range or none brings ACQUIRE to the front
    for (std::int32_t t : {0, 99, -1}) {
        // With HOME off, 0 names a hidden tab, 99 lies past the last one and -1 names none; all
        // three fall back to ACQUIRE. The 0 is valid again in the start below, where HOME is on.
        start(false, t);
        EXPECT_EQ(Form->Ribbon()->ActiveTab(), tab("AcquireTab")) << t;
    }
    start(true, 0);
    EXPECT_TRUE(tab("HomeTab")->Shown());
    EXPECT_EQ(Form->Ribbon()->ActiveTab(), tab("HomeTab"));
}

TEST_F(MainFormTest, StandardKeysRunTheirCommandsFromAnyTab) {
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->Items().Get(RibbonItem::MeasureTab)->SetActive(true);  // the keys' items are elsewhere

    // no document: the keys do nothing, and nothing fails
    for (int key : {Qt::Key_Z, Qt::Key_Y, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_W, Qt::Key_0, Qt::Key_Equal,
                    Qt::Key_Minus})
        ribbonclicks::WindowKey(Qt::Key(key), Qt::ControlModifier);
    EXPECT_TRUE(Shown.Messages.empty());

    TImageAgent* doc = Open();
    TArrayViewer* viewer = qobject_cast<TImageForm*>(doc->Form())->Viewer();
    ASSERT_NE(viewer, nullptr);
    // The viewer is a scroll area, and its viewport is the widget that has the focus while the
    // user works on an image, so the keys are sent there.
    QWidget* keys = viewer->viewport();
    Click(RibbonItem::RotateRightBtn);
    ASSERT_EQ(doc->Image().XSize(), 30);
    ribbonclicks::KeysTo(keys, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->Image().XSize(), 40) << "Ctrl+Z undoes";
    ribbonclicks::KeysTo(keys, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc->Image().XSize(), 30) << "Ctrl+Y redoes";
    // From 30 the undo goes to 40, and the next key brings back 30. The extra undo is needed
    // because a redo has nothing to do straight after the Ctrl+Y above.
    ribbonclicks::KeysTo(keys, Qt::Key_Z, Qt::ControlModifier);
    ribbonclicks::KeysTo(keys, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(doc->Image().XSize(), 30) << "Ctrl+Shift+Z redoes";

    // Starts from a known zoom so the steps can be read off: 100, 200, 400 and back to 200. Equal
    // and Plus both zoom in, because on many keyboards the plus sign is the shifted equal key.
    viewer->SetZoom(100);
    ribbonclicks::KeysTo(keys, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(viewer->Zoom(), 200);
    ribbonclicks::KeysTo(keys, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(viewer->Zoom(), 400);
    ribbonclicks::KeysTo(keys, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(viewer->Zoom(), 200);
    // The action's signal is counted rather than the zoom compared, since the fitted zoom depends
    // on the size of the window.
    int fits = 0;
    QObject::connect(Act(RibbonItem::FitToWindowBtn), &QAction::triggered, [&] { ++fits; });
    ribbonclicks::KeysTo(keys, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(fits, 1) << "Ctrl+0 fits the image to its window";

    // the clipboard's three
    std::map<std::string, int> clipboard;
    // Counts by name, so the map shows both that each key reached its own command and that none
    // ran twice. The name is captured by value, because the loop variable is gone when the keys
    // are sent.
    for (ribbonclicks::TItemName name : ribbonclicks::Names({RibbonItem::CutBtn, RibbonItem::CopyBtn, RibbonItem::PasteBtn}))
        QObject::connect(Act(name), &QAction::triggered, [&clipboard, name] { ++clipboard[name.Name]; });
    ribbonclicks::KeysTo(keys, Qt::Key_C, Qt::ControlModifier);
    ribbonclicks::KeysTo(keys, Qt::Key_V, Qt::ControlModifier);
    ribbonclicks::KeysTo(keys, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard, (std::map<std::string, int>{{"CopyBtn", 1}, {"CutBtn", 1}, {"PasteBtn", 1}}));
    EXPECT_TRUE(Shown.Messages.empty());

    // save, save as and open ask for a file (none is given: nothing happens)
    doc->SetNoName(true);
    FileDialogs.Shown.clear();
    ribbonclicks::KeysTo(keys, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FileDialogs.Shown.size(), 1u) << "Ctrl+S";
    ribbonclicks::KeysTo(keys, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FileDialogs.Shown.size(), 2u) << "Ctrl+Shift+S";
    ribbonclicks::KeysTo(keys, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(FileDialogs.Shown.size(), 3u);
    EXPECT_EQ(FileDialogs.Shown[0].Kind, TFileDialogKind::Save);
    EXPECT_EQ(FileDialogs.Shown[1].Kind, TFileDialogKind::Save);
    EXPECT_EQ(FileDialogs.Shown[2].Kind, TFileDialogKind::Open);

    // the camera's two: only while enabled, also from another window of the program
    int acquired = 0;
    QObject::connect(Act(RibbonItem::ImageAcquireBtn), &QAction::triggered, [&] { ++acquired; });
    ribbonclicks::KeysTo(keys, Qt::Key_F5);
    EXPECT_EQ(acquired, 0) << "no camera: disabled";
    // There is no camera in this test, so the two actions are enabled by hand. The shortcut of a
    // disabled action does not fire, which the check just above relies on.
    Act(RibbonItem::ImageAcquireBtn)->setEnabled(true);
    Act(RibbonItem::ImageLiveViewBtn)->setEnabled(true);
    ribbonclicks::KeysTo(keys, Qt::Key_F5);
    EXPECT_EQ(acquired, 1);
    // A second top-level window of the same program takes over the activation. The camera keys
    // must still work from it, while the document keys belong to the main window, so Ctrl+S leaves
    // the dialog count at 3.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ribbonclicks::WindowKey(Qt::Key_F6);
    EXPECT_TRUE(Act(RibbonItem::ImageLiveViewBtn)->isChecked()) << "F6 from another window";
    ribbonclicks::WindowKey(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FileDialogs.Shown.size(), 3u) << "the document keys are the main window's";
    other.hide();
    // The main window must be active again before Ctrl+W, which is one of its own keys.
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    // Ctrl+W closes the document, asking about its changes
    doc->SetModified(true);
    Questions.Shown.clear();
    ribbonclicks::KeysTo(keys, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Questions.Shown.size(), 1u);
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(MainFormTest, ALargeSaveShowsItsProgressWhileTheProgramsTimersRun) {
    // the program's own busy service: events run during the save, user input waits
    TQtBusyService busy;
    TBusyService* previous = BusyService();
    SetBusyService(&busy);
    SetSaveProgressDelay(0);  // the progress at once: the test waits for no time to pass
    SetTiffCompatibility(true);  // the scan over every sample before the copy
    // Puts the program's settings back on every way out, also when an ASSERT returns early. It is
    // declared after busy and so destroyed before it, which means the global pointer never refers
    // to a busy service that is gone.
    struct TRestore {
        TBusyService* Previous;
        ~TRestore() {
            SetBusyService(Previous);
            SetSaveProgressDelay(500);
            SetTiffCompatibility(false);
        }
    } restore{previous};
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    // 20 MiB of 16-bit samples: several slices of the save's preparation
    TImageAgent* doc = Open("big");
    // 1024 x 1024 x 5 x 2 is 10,485,760 samples of 2 bytes, which makes 20,971,520 bytes or 20
    // MiB.
    TArray pixels = TArray::Create(dtUInt16, 1, 1024, 1024, 5, 2);
    // Values run from 0 to 3999 and start again. A plane of 1,048,576 samples is no multiple of
    // 4000, so the next plane begins at 576 instead of 0, and planes or slices put in the wrong
    // place show in the final byte comparison.
    for (std::int64_t i = 0; i < pixels.PixelCount(); ++i) pixels.DataAs<std::uint16_t>()[i] = std::uint16_t(i % 4000);
    doc->SetImage(pixels);
    const std::string file = Files.Path() + "/big.tif";
    doc->SetLongName(file);
    doc->SetNoName(false);
    doc->SetModified(true);
    TArrayViewer* viewer = qobject_cast<TImageForm*>(doc->Form())->Viewer();

    // A timer of the program, and what it sees while the save runs: the status
    // bar's message and whether the file is still untouched (the preparation).
    struct TSeen {
        QString Message;
        bool Preparing;
    };
    std::vector<TSeen> seen;
    bool saving = false;
    QTimer timer;
    // An interval of 0 lets the timer fire on each pass of the event loop, so it samples the save
    // as often as the save lets events run.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The timer also fires while the test is not saving, for instance during the focus click.
        // Those passes are left out, or the message check further down would fail on an empty
        // panel.
        if (!saving) return;
        bool preparing = false;
        // the save's thread may rename the file away between the listing and
        // the look at its size: then the writer has finished
        for (const auto& e : std::filesystem::directory_iterator(Files.Path()))
            if (e.path().filename().string().rfind(".kelvra-", 0) == 0) {
                // The error_code form reports a vanished file instead of throwing out of the
                // timer's callback. A temporary file that is still empty means that the writer has
                // not started, so the save is in its preparation.
                std::error_code gone;
                const std::uintmax_t size = e.file_size(gone);
                preparing = !gone && size == 0;
            }
        seen.push_back({Form->StatusBar()->PanelText(3), preparing});
    });
    ASSERT_TRUE(ribbonclicks::FocusByClick(viewer->viewport()));
    timer.start();
    // The key call returns when the save has ended, so the flag is true for exactly the time of
    // the save. The timer's callback runs in between on this same thread, which is why a plain
    // bool is enough.
    saving = true;
    ribbonclicks::KeysTo(viewer->viewport(), Qt::Key_S, Qt::ControlModifier);
    saving = false;
    timer.stop();

    // In slices of 8 MiB the 20 MiB take three steps, 8, 8 and 4, first for the scan and then for
    // the copy. The next check therefore has about six gaps to see an empty temporary file in, and
    // asks for at least three.
    ASSERT_FALSE(seen.empty()) << "the timer ran during the save";
    // the preparation (the scan, then the copy, 8 MiB at a time) lets them run between its slices
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](const TSeen& s) { return s.Preparing; }), 3)
        << "also while the save was prepared";
    for (const TSeen& s : seen) EXPECT_TRUE(s.Message.startsWith(QStringLiteral("Saving: "))) << s.Message.toStdString();
    EXPECT_EQ(Form->StatusBar()->PanelText(3), QString()) << "cleared at the end";
    EXPECT_FALSE(doc->Modified());
    // The busy service holds back user input during the save. Were it still blocked now, the
    // window would stay deaf after a successful save.
    EXPECT_FALSE(busy.InputBlocked());
    EXPECT_TRUE(Shown.Messages.empty());
    // Reads the file back from disk, so the comparison covers what was really written and not the
    // document's memory. The reader's result is owned by the unique_ptr.
    std::unique_ptr<TAgentInterface> back(ReadImageFile(file, ffTiff));
    const TArray read = dynamic_cast<TImageAgentInterface*>(back.get())->Image();
    ASSERT_EQ(read.DataSize(), pixels.DataSize());
    EXPECT_EQ(std::memcmp(read.Data(), doc->Image().Data(), std::size_t(read.DataSize())), 0);
}

TEST_F(MainFormTest, EveryButtonHasAScreenTipWithItsCommandWhatItDoesAndItsKeys) {
    TRibbonFrame* ribbon = Form->Ribbon();
    QList<QAction*> buttons = ribbon->QuickAccess()->actions();
    for (int t = 0; t < ribbon->TabCount(); ++t)
        for (TRibbonGroup* group : ribbon->Tab(t)->Groups())
            for (QAction* item : group->Items())
                if (!qobject_cast<QWidgetAction*>(item)) buttons << item;
    // Guards the loop below: if the walk over the tabs found nothing, every check on the buttons
    // would pass without having looked at one.
    ASSERT_GT(buttons.size(), 100);
    // (the three tips whose first band shows a state are seen below)
    QStringList stateTips;
    // The first line of these tips changes with the state, so it need not begin with the caption.
    // They are left out of the general loop and checked after a hover at the end.
    for (ribbonclicks::TItemName name : ribbonclicks::Names({RibbonItem::QuickUndoBtn, RibbonItem::QuickRedoBtn,
                                                             RibbonItem::TintBtn, RibbonItem::ManualScaleBarBtn}))
        stateTips << name.Text();
    for (QAction* item : buttons) {
        const QString tip = item->toolTip();
        if (stateTips.contains(item->objectName())) continue;
        QString caption = item->text();
        // The dots that announce a dialog are not repeated in the tip. The caption is then
        // escaped, because the tip is HTML: an & in the caption stands there as &amp;.
        caption.remove(QStringLiteral("..."));
        EXPECT_TRUE(tip.startsWith(QStringLiteral("<b>") + caption.toHtmlEscaped())) << item->objectName().toStdString() << ": " << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("<br>"))) << item->objectName().toStdString() << " says what it does";
        for (const QKeySequence& k : item->shortcuts())
            EXPECT_TRUE(tip.contains(k.toString(QKeySequence::NativeText))) << item->objectName().toStdString();
    }
    // the items of the drop-downs show theirs too (Save > Save As), and the FILE button
    int dropDownItems = 0;
    // A std::function and not auto, because the lambda calls itself for menus within menus and
    // needs a name that exists inside its own body.
    std::function<void(QAction*)> dropDown = [&](QAction* Item) {
        QMenu* menu = Item->menu();
        if (!menu) return;
        // Qt menus do not show the tool tips of their actions by default, so a menu without this
        // switch would hide the tips even if all its items had one.
        EXPECT_TRUE(menu->toolTipsVisible()) << Item->objectName().toStdString();
        for (QAction* sub : menu->actions()) {
            if (sub->isSeparator() || qobject_cast<QWidgetAction*>(sub) || sub->text().isEmpty()) continue;
            // (the live links' settings name their link's state once the drop-down opens: seen with a camera)
            static const QRegularExpression linkSetting(QStringLiteral("^(Image|Movie)LiveLinks(?!LinkAll|LinkNone|Configure)"));
            // The pattern excludes three names by lookahead: ImageLiveLinksBinningBtn matches and
            // is skipped here, while ImageLiveLinksLinkAllBtn does not match and is checked like
            // any other item.
            if (linkSetting.match(sub->objectName()).hasMatch()) continue;
            ++dropDownItems;
            // a tip of its own: what it does
            QString caption = sub->text();
            caption.remove(QLatin1Char('&'));
            // An action without a tip of its own gives back its text, stripped of the & and the
            // closing dots. A tip equal to the caption in either form therefore means that none
            // was set.
            EXPECT_FALSE(sub->toolTip().isEmpty() || sub->toolTip() == caption ||
                         sub->toolTip() == caption.chopped(caption.endsWith(QStringLiteral("...")) ? 3 : 0))
                << Item->objectName().toStdString() << " > " << sub->objectName().toStdString() << ": "
                << sub->toolTip().toStdString();
            dropDown(sub);
        }
    };
    for (QAction* item : buttons) dropDown(item);
    EXPECT_GE(dropDownItems, 10);
    const QString fileTip = ribbon->ApplicationButton()->toolTip();
    EXPECT_TRUE(fileTip.startsWith(QStringLiteral("<b>FILE</b><br>"))) << fileTip.toStdString();
    // a drop-down shows the tip of the item under the mouse
    QMenu* saveMenu = Act(RibbonItem::SaveBtn)->menu();
    ASSERT_NE(saveMenu, nullptr);
    EXPECT_TRUE(saveMenu->actions().contains(Act(RibbonItem::SaveAsCmd)));

    // the button shows the item's tip; the keys are named
    auto* save = ribbon->QuickAccess()->widgetForAction(Act(RibbonItem::QuickSaveBtn));
    ASSERT_NE(save, nullptr);
    // A tool button takes its tip from its action, so what the user sees is the same text as the
    // one checked on the action.
    EXPECT_EQ(save->toolTip(), Act(RibbonItem::QuickSaveBtn)->toolTip());
    EXPECT_TRUE(save->toolTip().contains(QStringLiteral("Ctrl+S")));
    EXPECT_TRUE(Act(RibbonItem::QuickRedoBtn)->toolTip().contains(QStringLiteral("Ctrl+Y, Ctrl+Shift+Z")));
    EXPECT_TRUE(Act(RibbonItem::ImageAcquireBtn)->toolTip().contains(QStringLiteral("(F5)")));
    EXPECT_TRUE(Act(RibbonItem::ImageLiveViewBtn)->toolTip().contains(QStringLiteral("(F6)")));
    EXPECT_TRUE(Act(RibbonItem::SaveAsCmd)->toolTip().contains(QStringLiteral("Ctrl+Shift+S")));

    // the backstage's tabs and buttons
    for (TBackstageTab t : {TBackstageTab::Save, TBackstageTab::SaveDefault, TBackstageTab::SaveAs, TBackstageTab::Open,
                            TBackstageTab::Recent, TBackstageTab::Cameras, TBackstageTab::Options, TBackstageTab::About}) {
        const QString tip = Form->Backstage()->TabItem(t)->toolTip();
        EXPECT_TRUE(tip.startsWith(QStringLiteral("<b>") + Form->Backstage()->TabItem(t)->text())) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("<br>")));
    }
    EXPECT_TRUE(Form->Backstage()->TabItem(TBackstageTab::Open)->toolTip().contains(QStringLiteral("Ctrl+O")));
    EXPECT_FALSE(Form->Backstage()->BackButton()->toolTip().isEmpty());
    EXPECT_FALSE(Form->Backstage()->AboutPage()->DownloadBtn->toolTip().isEmpty());

    // the three state tips show their state, with what the command does
    TImageAgent* doc = Open();
    Click(RibbonItem::RotateLeftBtn);
    // An empty hint would make the startsWith check below true for any tip that begins with the
    // bold tag, so the hint has to hold something first.
    ASSERT_FALSE(Server->Undo()->UndoHint().empty());
    Act(RibbonItem::QuickUndoBtn)->hover();
    QString tip = Act(RibbonItem::QuickUndoBtn)->toolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("<b>") + QString::fromStdString(Server->Undo()->UndoHint()).toHtmlEscaped()))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Ctrl+Z")));
    // Undoing the rotation is what gives the redo item a hint to show.
    Click(RibbonItem::QuickUndoBtn);
    Act(RibbonItem::QuickRedoBtn)->hover();
    EXPECT_TRUE(Act(RibbonItem::QuickRedoBtn)->toolTip().contains(QString::fromStdString(Server->Undo()->RedoHint()).toHtmlEscaped()));
    auto* gallery = Form->Items().Get(RibbonItem::TintGallery);
    gallery->SetSelectedColor(QColor(0, 0xFF, 0));
    Act(RibbonItem::TintBtn)->hover();
    EXPECT_TRUE(Act(RibbonItem::TintBtn)->toolTip().contains(
        QString::fromStdString(TintScreenTip(QColorToColor(gallery->SelectedColor()))).toHtmlEscaped()))
        << Act(RibbonItem::TintBtn)->toolTip().toStdString();
    // The "<" at the end of the expected text matters: the bold part has to close right after the
    // caption, so no name in brackets may follow while no scale bar is saved.
    Act(RibbonItem::ManualScaleBarBtn)->hover();
    EXPECT_TRUE(Act(RibbonItem::ManualScaleBarBtn)->toolTip().startsWith(QStringLiteral("<b>Apply Scale Bar<")))
        << "no saved scale bar: the caption";
    TScaleInfo bar;
    bar.FName = "10 um at 40x";
    // Saving a scale bar is enough to change the tip, but it shows only with the next hover, since
    // the text is made at that moment.
    Server->ScaleBars()->AddActive(bar);
    Act(RibbonItem::ManualScaleBarBtn)->hover();
    EXPECT_TRUE(Act(RibbonItem::ManualScaleBarBtn)->toolTip().startsWith(QStringLiteral("<b>Apply Saved Scale Bar [10 um at 40x]")))
        << Act(RibbonItem::ManualScaleBarBtn)->toolTip().toStdString();
    (void)doc;
}

TEST_F(MainFormTest, TheViewTabFollowsWhetherADocumentIsOpen) {
    TRibbonTab* view = Form->Items().Get(RibbonItem::ViewTab);
    // Lists the names of the enabled groups and not just a count, so a failure tells which group
    // is in the wrong state.
    auto enabled = [&] {
        QStringList on;
        for (TRibbonGroup* g : view->Groups())
            if (g->isEnabled()) on << g->objectName();
        return on;
    };
    EXPECT_TRUE(enabled().isEmpty());
    QToolButton* fit = nullptr;
    // A ribbon item is an action, and what the user sees is a button made for it. The button is
    // found by its default action, so that the greyed state is read from the widget itself.
    for (QToolButton* b : view->findChildren<QToolButton*>())
        if (b->defaultAction() == Act(RibbonItem::FitToWindowBtn)) fit = b;
    ASSERT_NE(fit, nullptr);
    EXPECT_FALSE(fit->isEnabled()) << "the user sees the button greyed";
    TImageAgent* doc = Open();
    EXPECT_EQ(enabled().size(), view->Groups().size());
    EXPECT_TRUE(fit->isEnabled());
    // the black and white levels keep their own state (fixed range only)
    EXPECT_FALSE(Form->Items().Get(RibbonItem::ModeMinEdit)->isEnabled());
    auto* sub = qobject_cast<QMdiSubWindow*>(doc->Form()->parentWidget());
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_EQ(Count(), 0);
    EXPECT_TRUE(enabled().isEmpty());
}

TEST_F(MainFormTest, TheProgressTabShowsEachCaptionBesideItsValue) {
    TRibbonTab* progress = Form->Items().Get(RibbonItem::MovieProgressTab);
    // The context has to be shown before the tab is activated, since no movie is recording. The
    // events afterwards lay the tab out; before that the labels have no positions worth comparing.
    progress->Context()->SetVisible(true);
    progress->SetActive(true);
    QCoreApplication::processEvents();
    using Id = TRibbonItemId<TBarStatic>;
    const std::pair<Id, Id> pairs[] = {
        {RibbonItem::MovieProgressStatusStatic, RibbonItem::MovieProgressStatusLabel},
        {RibbonItem::MovieProgressFrameCountStatic, RibbonItem::MovieProgressFrameCountLabel},
        {RibbonItem::MovieProgressElapsedTimeStatic, RibbonItem::MovieProgressElapsedTimeLabel},
    };
    for (const auto& [captionId, valueId] : pairs) {
        const char* pair = captionId.Name;
        TBarStatic* caption = Form->Items().Get(captionId);
        TBarStatic* value = Form->Items().Get(valueId);
        ASSERT_TRUE(caption && value) << pair;
        // A text of realistic width, so the label takes up space when the positions are read. The
        // events that follow let the layout adapt to it.
        value->SetCaption(QStringLiteral("00:00:01"));
        QCoreApplication::processEvents();
        // The labels may have different parents, so both are mapped to the window before they are
        // compared. QRect's right edge is inclusive: a caption at 10 with width 50 ends at 59, and
        // its value has to start at 60 or later.
        const QRect c(caption->Label()->mapTo(Form.get(), QPoint(0, 0)), caption->Label()->size());
        const QRect v(value->Label()->mapTo(Form.get(), QPoint(0, 0)), value->Label()->size());
        EXPECT_EQ(c.center().y(), v.center().y()) << pair << " on one line";
        EXPECT_GT(v.left(), c.right()) << pair << ": the value after its caption";
    }
}

}  // namespace
}  // namespace apptest
