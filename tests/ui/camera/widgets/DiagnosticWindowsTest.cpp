// The diagnostic windows on the camera system and the simulated driver: the
// options dialog at start-up, the scan window that scans once before the
// system opens its cameras, the error list, and the report in a text document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QTextList>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/driver/ZorvikLibrary.h"
#include "core/AppSettings.h"
#include "documents/widgets/MainWindowHost.h"
#include "support/QtApplication.h"
#include "support/ScriptedDialogs.h"
#include "support/ShownExceptions.h"
#include "support/TempFolder.h"
#include "support/SystemFixture.h"
#include "support/RibbonClicks.h"
#include "ui/camera/DiagnosticScan.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/DiagnosticOptionsForm.h"
#include "ui/camera/widgets/DiagnosticReportDocument.h"
#include "ui/camera/widgets/DiagnosticScanForm.h"
#include "ui/camera/widgets/ErrorListForm.h"
#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"

namespace {

// Drives the diagnostic windows of the camera system against the simulated driver and checks what
// they show, store and write. A window is taken from system->Forms(), or caught by a form shower
// while the system starts; showing the scan window runs its scan, and showing the error list fills
// it. Clicks then go in through ribbonclicks, and the results are read back from widgets, from the
// switches behind ZorvikDiagnostics(), from settings or from saved files. Those switches,
// TheZorvikSystem and the form factories live outside the fixture, so SetUp and TearDown must
// install and remove what a test relies on.
class DiagnosticWindows : public SystemTest {
protected:
    // The application object comes first because Qt widgets cannot be made without one. The global
    // pointer can only be set after the base SetUp, which provides the system.
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        TheZorvikSystem = system.get();
        InstallCameraWindows();
    }
    void TearDown() override {
        // The windows are deleted while the system still exists, and each factory is replaced by
        // an empty one. Deleting is harmless for a window that no test asked for, if Form gives
        // null.
        for (TZorvikFormKind k :
             {TZorvikFormKind::DiagnosticOptions, TZorvikFormKind::DiagnosticScan, TZorvikFormKind::ErrorList}) {
            delete static_cast<TZorvikForms*>(system->Forms())->Form(k);
            RegisterZorvikFormFactory(k, {});
        }
        RegisterZorvikFormFactory(TZorvikFormKind::Readout, {});
        // Shutdown still runs with TheZorvikSystem set. The pointer is cleared afterwards, so that
        // it does not outlast this fixture's system into the next test.
        system->Shutdown();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }
    static std::string Status(QStatusBar* Bar) { return Bar->currentMessage().toStdString(); }
};

TEST_F(DiagnosticWindows, StartupAsksForTheSwitchesAndScansTheDriverFirst) {
    // one camera: opening cameras is what costs time here
    ASSERT_EQ(sim->Configure("cameras = mono\ncamera0.width = 256\ncamera0.height = 192"), "");
    // Enabled brings up the options dialog at start-up, and the other two must arrive there as
    // ticked rows. DisplayParamType and call tracing are left unstored, so their rows start
    // unticked.
    Store("Diagnostics", [](TRegistryHelper& r) {
        r.PutBool("Enabled", true);
        r.PutBool("ScanDriverForErrors", true);
        r.PutBool("DisableAutoStartLiveView", true);
    });
    // Records the windows in the order they are asked for, each with its modal flag, so that both
    // order and modality can be compared after Startup.
    std::vector<std::pair<QWidget*, bool>> shown;
    TZorvikDiagnosticOptionsForm* options = nullptr;
    TZorvikDiagnosticScanForm* scan = nullptr;
    bool openDuringScan = false;
    // Takes over the showing of forms, so the test decides how each window runs. Startup waits
    // inside this callback, which is why the dialog must be ended from within it.
    RegisterZorvikFormShower([&](QWidget* F, bool Modal) {
        shown.emplace_back(F, Modal);
        if (auto* o = qobject_cast<TZorvikDiagnosticOptionsForm*>(F)) {
            options = o;
            // Queued before exec(), which blocks until the dialog ends. The zero timer fires
            // inside the event loop of exec(), and its click on Continue is what lets the test go
            // on.
            QTimer::singleShot(0, o, [o] {
                EXPECT_TRUE(o->isModal() || o->isVisible());
                EXPECT_EQ(o->Row("ScanForStartupErrors")->checkState(0), Qt::Checked);
                EXPECT_EQ(o->Row("DisableAutoStartLiveView")->checkState(0), Qt::Checked);
                EXPECT_EQ(o->Row("EnableCallTracing")->checkState(0), Qt::Unchecked);
                ribbonclicks::SetRowTicked(o->OptionsGrid(), o->Row("DisplayParamType"), true);
                ribbonclicks::SetTicked(o->DisableNextLaunch(), true);
                SaveScreenshot(*o, "diagnostic-options");
                ribbonclicks::MouseClick(o->ContinueBtn());
            });
            // The cast in the next branch assigns scan for whatever form is not the options
            // dialog, so a third form of another type would set it back to null. The check for
            // exactly two shown windows rules that out.
            o->exec();
        } else if ((scan = qobject_cast<TZorvikDiagnosticScanForm*>(F))) {
            // The scan runs within show(), so the cameras looked at right after it are in the
            // state the scan left them in. One open camera is enough to turn the flag true.
            F->show();
            for (auto* c : system->Cameras()) openDuringScan = openDuringScan || c->IsOpen();
        }
    });
    system->Startup();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(static_cast<QWidget*>(options), true));
    EXPECT_EQ(shown[1], std::make_pair(static_cast<QWidget*>(scan), false));
    // Neither of these two was stored beforehand, so they can only be true because Continue wrote
    // the ticks made in the dialog.
    EXPECT_TRUE(ZorvikDiagnostics().DisplayParamType);
    EXPECT_TRUE(ZorvikDiagnostics().DisableNextLaunch);
    // Ticking the box for the next launch turns Enabled off in memory as well as in the settings.
    EXPECT_FALSE(ZorvikDiagnostics().Enabled);
    {
        TRegistryHelper reg;
        ASSERT_TRUE(reg.OpenKey(std::string(ZorvikSettingsRoot) + "\\" + ZorvikDevicesKey + "\\Diagnostics", false));
        // The default is true, so a missing value would fail here too: false must really have been
        // written.
        EXPECT_FALSE(reg.GetBool("Enabled", true)) << "the dialog is not shown at the next start";
    }

    // the scan ran once, before the system opened its cameras, which open after it
    ASSERT_NE(scan, nullptr);
    EXPECT_TRUE(scan->ScanComplete());
    EXPECT_EQ(Status(scan->StatusBar()), "Scan complete");
    EXPECT_FALSE(openDuringScan);
    const std::string text = scan->Edit()->toPlainText().toStdString();
    EXPECT_NE(text.find("Camera Count: 1"), std::string::npos);
    EXPECT_NE(text.find("Camera: SimCam-2048M (Index 0"), std::string::npos);
    EXPECT_EQ(text.find("Zorvik function call failure"), std::string::npos);
    ASSERT_EQ(system->Cameras().size(), 1u);
    for (auto* c : system->Cameras()) EXPECT_TRUE(c->IsOpen()) << c->FactoryName();
    SaveScreenshot(*scan, "diagnostic-scan");

    // showing it again keeps the first report
    TZorvikDiagnosticSystem* first = scan->DiagnosticSystemScan();
    // A second scan would make a new scan object. The same pointer and the same text together show
    // that only the first showing scans.
    scan->hide();
    scan->show();
    EXPECT_EQ(scan->DiagnosticSystemScan(), first);
    EXPECT_EQ(scan->Edit()->toPlainText().toStdString(), text);
}

TEST_F(DiagnosticWindows, ContinueStoresTheRowsIntoTheSwitches) {
    // A reference to the shared switches, so assignments to s change what the form works on;
    // loaded is a separate copy that keeps the starting values for comparison.
    TZorvikDiagnosticSwitches& s = ZorvikDiagnostics();
    s.DisableAutoOpenCamera = true;
    s.EnableActualGainParam = true;
    s.DisableBinningEnumeration = true;
    s.DisableNextLaunch = true;
    const TZorvikDiagnosticSwitches loaded = s;
    // Asked for only after the switches are set: the rows are checked below before the form is
    // ever shown, so they are already filled by the time it is returned.
    auto* form = qobject_cast<TZorvikDiagnosticOptionsForm*>(system->Forms()->DiagnosticOptions());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "Zorvik Diagnostic Options");
    // Without a close button in the title bar, Continue is the way out of the dialog.
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_GE(form->minimumWidth(), 350);
    EXPECT_TRUE(form->ContinueBtn()->isDefault());
    EXPECT_EQ(form->OptionsGrid()->topLevelItemCount(), 4);
    EXPECT_EQ(form->Row("EnableActualGain")->checkState(0), Qt::Checked);
    EXPECT_EQ(form->Row("DisableAutoLoadZorvik")->text(0).toStdString(), "Disable camera driver auto-load ");
    EXPECT_TRUE(form->DisableNextLaunch()->isChecked());

    // every switch is cleared in between, so that Continue must write each
    s = TZorvikDiagnosticSwitches();
    form->show();  // as the program shows it, before the camera driver loads
    ribbonclicks::MouseClick(form->ContinueBtn());
    // Each row pairs a name with a pointer to a member of the switches, so the loop covers rows
    // added later as well. DisableNextLaunch has a check box of its own and is compared
    // separately.
    for (const auto& row : TZorvikDiagnosticOptionsForm::Rows())
        EXPECT_EQ(s.*row.Switch, loaded.*row.Switch) << row.Name;
    EXPECT_TRUE(s.DisableNextLaunch);

    form->show();  // as the program shows it, before the camera driver loads
    // One row goes from on to off and another from off to on, so that Continue is seen to write
    // both directions and not just to set what is ticked.
    ribbonclicks::SetRowTicked(form->OptionsGrid(), form->Row("EnableActualGain"), false);
    ribbonclicks::SetRowTicked(form->OptionsGrid(), form->Row("ScanForStartupErrors"), true);
    ribbonclicks::SetTicked(form->DisableNextLaunch(), false);
    ribbonclicks::MouseClick(form->ContinueBtn());
    EXPECT_FALSE(s.EnableActualGainParam);
    EXPECT_TRUE(s.ScanDriverForErrors);
    EXPECT_FALSE(s.DisableNextLaunch);
}

// A main window of the test's own: where the diagnostic windows are placed.
class TDiagnosticsMainWindow : public TMainWindowHost {
public:
    QMainWindow Main;
    // Owned by Main once it is the central widget, so it is not deleted here.
    QMdiArea* Area = new QMdiArea;
    // Registers itself last, when the window already has its size and place, because the
    // diagnostic windows are centred on that geometry.
    TDiagnosticsMainWindow() {
        Main.setCentralWidget(Area);
        Main.resize(560, 380);
        Main.move(150, 90);
        Main.show();
        SetMainWindowHost(this);
    }
    // The host lives on the test's stack; without this the registered pointer would dangle after
    // the test.
    ~TDiagnosticsMainWindow() { SetMainWindowHost(nullptr); }
    QMdiArea* MdiArea() const override { return Area; }
    QWidget* ActiveChild() const override { return nullptr; }
    TRect ActiveRect() const override { return TRect{0, 0, 0, 0}; }
    bool Closing() const override { return false; }
    QIcon AltImage(int) const override { return {}; }
    // Whether Window's centre is the main window's.
    bool Centred(const QWidget& Window) const {
        // Allows 4 pixels in x and y together, for rounding of odd sizes. Centres at (430,280) and
        // (432,281) differ by 3 and pass.
        return (Window.frameGeometry().center() - Main.frameGeometry().center()).manhattanLength() <= 4;
    }
};

TEST_F(DiagnosticWindows, BothOpenCentredOnTheMainWindowAndOnlyContinueEndsTheOptions) {
    TDiagnosticsMainWindow host;
    QApplication::processEvents();
    ZorvikDiagnostics().DisplayParamType = false;
    auto* options = qobject_cast<TZorvikDiagnosticOptionsForm*>(system->Forms()->DiagnosticOptions());
    ASSERT_NE(options, nullptr);
    bool ran = false;
    // Runs inside the exec() below. Captures by reference are valid because exec() returns before
    // the locals go out of scope.
    QTimer::singleShot(0, options, [&] {
        ran = true;
        EXPECT_TRUE(host.Centred(*options)) << options->frameGeometry().center().x() << ","
                                            << options->frameGeometry().center().y();
        ribbonclicks::SetRowTicked(options->OptionsGrid(), options->Row("DisplayParamType"), true);
        // neither Escape nor a close request ends it, and nothing is stored
        ribbonclicks::KeysTo(options->OptionsGrid(), Qt::Key_Escape);
        ribbonclicks::WindowKey(Qt::Key_Escape);
        EXPECT_TRUE(options->isVisible());
        // close() returns false when the window refuses the close event.
        EXPECT_FALSE(options->close());
        EXPECT_TRUE(options->isVisible());
        // The row is ticked by now but the switch is still false: ticks stay in the grid until
        // Continue.
        EXPECT_FALSE(ZorvikDiagnostics().DisplayParamType);
        ribbonclicks::MouseClick(options->ContinueBtn());
    });
    EXPECT_EQ(options->exec(), QDialog::Accepted);
    // Guards against exec() returning without the timer having run, which would skip all the
    // checks inside it.
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ZorvikDiagnostics().DisplayParamType) << "what was ticked is kept";

    system->Load(false);
    ASSERT_TRUE(system->Loaded());
    auto* scan = qobject_cast<TZorvikDiagnosticScanForm*>(system->Forms()->DiagnosticScan());
    ASSERT_NE(scan, nullptr);
    scan->show();
    QApplication::processEvents();
    EXPECT_TRUE(host.Centred(*scan)) << scan->frameGeometry().x() << "," << scan->frameGeometry().y();
    // shown again after the main window moved: centred on it again
    scan->hide();
    // Shifts the main window by 50 and 30 pixels, 80 in all, far beyond the 4 that Centred allows,
    // so a scan window left in its old place would fail.
    host.Main.move(100, 60);
    QApplication::processEvents();
    scan->show();
    QApplication::processEvents();
    EXPECT_TRUE(host.Centred(*scan));
    scan->hide();
}

// The scan, open and left wholly or half off the screen, is asked for again
// by the next loading of the driver: it comes onto the screen each time. One
// left on the screen stays where it is.
TEST_F(DiagnosticWindows, TheOpenScanAskedForAgainComesOntoTheScreen) {
    // the program's shower, as at start-up
    InstallZorvikSystemWidgets();
    TDiagnosticsMainWindow host;
    QApplication::processEvents();
    // With this switch on, Load itself brings the scan up; the test never calls show() on it.
    ZorvikDiagnostics().ScanDriverForErrors = true;
    system->Load(false);
    auto* scan = qobject_cast<TZorvikDiagnosticScanForm*>(system->Forms()->DiagnosticScan());
    ASSERT_NE(scan, nullptr);
    ASSERT_TRUE(scan->isVisible());
    const QRect work = scan->screen()->availableGeometry();
    // A start position for the window, and whether loading the driver again is expected to move it
    // from there.
    struct TCase {
        const char* Name;
        QPoint To;
        bool Moves;
    };
    // Half the frame is pushed over the edge. With work.right() at 1919 and a frame 600 wide, x is
    // 1619 and the frame reaches 2218.
    const int w = scan->frameGeometry().width(), h = scan->frameGeometry().height();
    for (const TCase& c : {TCase{"wholly off", QPoint(-3000, -3000), true},
                           TCase{"half off to the right", QPoint(work.right() - w / 2, work.top() + 10), true},
                           TCase{"half off below", QPoint(work.left() + 10, work.bottom() - h / 2), true},
                           TCase{"on the screen", QPoint(work.left() + 5, work.top() + 5), false}}) {
        SCOPED_TRACE(c.Name);
        scan->move(c.To);
        QApplication::processEvents();
        // The driver has to be unloaded first, so that the next Load is a real loading that asks
        // for the scan again while its window is still open.
        UnloadAndWait();
        system->Load(false);
        QApplication::processEvents();
        ASSERT_TRUE(scan->isVisible());
        const QRect frame = scan->frameGeometry();
        EXPECT_TRUE(work.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
        // A window that had to be brought back is centred on the main window, not merely pushed
        // inside the edge; one already inside keeps its exact position.
        if (c.Moves) EXPECT_TRUE(host.Centred(*scan));
        else EXPECT_EQ(scan->pos(), c.To);
    }
    scan->hide();
    ZorvikDiagnostics().ScanDriverForErrors = false;
}

TEST_F(DiagnosticWindows, TheErrorListShowsTheCodesWithMessagesOnceTheDriverIsLoaded) {
    auto* form = qobject_cast<TZorvikErrorListForm*>(system->Forms()->ErrorList());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "Zorvik Errors");
    // The list is filled on showing, from the driver's own messages, so without a driver it stays
    // empty. That is why the form is hidden and shown again after loading.
    form->show();
    EXPECT_EQ(form->ErrorList()->topLevelItemCount(), 0) << "no driver loaded";
    form->hide();
    ZorvikDiagnostics().DisableAutoStartLiveView = true;
    system->Load(false);
    ASSERT_TRUE(system->Loaded());
    form->show();
    QTreeWidget* list = form->ErrorList();
    ASSERT_EQ(list->topLevelItemCount(), 30) << "codes 0 to 29 have messages";
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Code");
    EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Description");
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "0");
    EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "1");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "The camera library is not initialised");
    EXPECT_EQ(list->topLevelItem(29)->text(0).toStdString(), "29");
    SaveScreenshot(*form, "diagnostic-error-list");
    // a driver that fails a code's message leaves that code out
    form->hide();
    // Emptied by hand, so the rows counted next come from this showing.
    list->clear();
    // Makes 27 message calls fail, starting with the fourth. Of the 30 codes, 30 - 27 = 3 keep a
    // row.
    ASSERT_TRUE(sim->sim_fail("qv_error_message", 4, 27, 1));
    form->show();
    EXPECT_EQ(list->topLevelItemCount(), 3);
}

// The report in a text document: its text, fonts, weights, colours and
// bullets, and driver texts kept as plain text.
TEST_F(DiagnosticWindows, TheReportFillsATextDocument) {
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    // Only the third name request fails, which is the camera at index 2. It gives the report its
    // error block and a [1 ISSUE] mark.
    ASSERT_TRUE(sim->sim_fail("qv_cam_get_name", 3, 1, 3));
    QTextDocument document;
    // Declared outside the block below, so the output outlives the scan that writes to it, and the
    // scan is gone before the library is unloaded.
    TDiagnosticReportDocument output(&document);
    {
        TZorvikDiagnosticSystem scan(system.get(), &output);
        scan.Scan();
        scan.WriteResults();
    }
    UnloadZorvikLibrary();
    EXPECT_TRUE(document.defaultFont().families().contains("Calibri"));
    EXPECT_EQ(document.defaultFont().pointSize(), 10);

    struct TFound {
        // The flags are assigned, not accumulated, so if a text occurs more than once its last
        // occurrence decides. The counters only need to end above zero.
        bool Title = false, Heading = false, ErrorLine = false, Bullets = false;
        int Ok = 0, Na = 0, Issue = 0;
    } found;
    for (QTextBlock b = document.begin(); b != document.end(); b = b.next()) {
        // A fragment is a run of text in one character format. Comparing whole fragments therefore
        // also shows that a mark such as " [OK]" is formatted apart from the text before it.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat c = f.charFormat();
            const std::string t = f.text().toStdString();
            const bool bold = c.fontWeight() == QFont::Bold;
            const QColor colour = c.foreground().color();
            if (t == "Zorvik Diagnostic Scan") found.Title = c.fontPointSize() == 13 && bold;
            if (t == "Device Driver") found.Heading = c.fontPointSize() == 11 && bold;
            if (t == "Zorvik function call failure") found.ErrorLine = colour == QColor(255, 0, 0) && !bold;
            if (t == "Function: qv_cam_get_name()")
                found.Bullets = b.textList() && b.textList()->format().style() == QTextListFormat::ListDisc &&
                                colour == QColor(255, 0, 0);
            if (t == " [OK]" && bold && colour == QColor(0, 128, 0)) ++found.Ok;
            if (t == " [NA]" && bold && colour == QColor(0, 0, 255)) ++found.Na;
            if (t == " [1 ISSUE]" && bold && colour == QColor(255, 165, 0)) ++found.Issue;
            // True only for text that begins with the prefix, since the search may match at
            // position 0 alone.
            if (t.rfind("PARAM_", 0) == 0) {
                EXPECT_FALSE(bold) << t;
            }
        }
    }
    EXPECT_TRUE(found.Title);
    EXPECT_TRUE(found.Heading);
    EXPECT_TRUE(found.ErrorLine);
    EXPECT_TRUE(found.Bullets);
    EXPECT_GT(found.Ok, 0);
    EXPECT_GT(found.Na, 0);
    EXPECT_GT(found.Issue, 0);
    // lines after an error block are no list items
    const QString text = document.toPlainText();
    // The failed name request leaves the name empty, hence the two spaces before the bracket.
    EXPECT_TRUE(text.contains("Camera:  (Index 2, Handle 0x0000)"));
    // Finds the paragraph that holds this character position. A null list means the bullets of an
    // error block do not run on into the following lines.
    const QTextBlock after = document.findBlock(text.indexOf("Camera Count:"));
    EXPECT_EQ(after.textList(), nullptr);

    QTextDocument plain;
    TDiagnosticReportDocument sink(&plain);
    sink.Start("Calibri", 10);
    // Were this inserted as HTML, the tags would vanish and the entity would become a plain
    // ampersand. The text must come back unchanged, with the newline added by EndLine.
    sink.Write("<b>name</b> &amp;", TReportStyle{});
    sink.EndLine();
    EXPECT_EQ(plain.toPlainText().toStdString(), "<b>name</b> &amp;\n");
}

// "Save As..." writes the report in the type chosen; a file that cannot be
// written is said in the status bar.
TEST_F(DiagnosticWindows, SaveAsWritesTheReport) {
    // Gives the report a known failure to look for: code 7 turns up again in the saved text.
    ASSERT_TRUE(sim->sim_fail("qv_zorvik_init", 1, 1, 7));
    system->SetDriverName(SIMDRIVER_LIBRARY);
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    auto* form = qobject_cast<TZorvikDiagnosticScanForm*>(system->Forms()->DiagnosticScan());
    ASSERT_NE(form, nullptr);
    form->show();
    // The driver can go once the window has been shown, because saving uses the report already in
    // the window.
    UnloadZorvikLibrary();
    TTempFolder folder;
    TScriptedFileDialogs dialogs;
    // Reads in binary mode, so the line ends are compared exactly as they were written.
    const auto read = [](const std::string& File) {
        std::ifstream in(File, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // the dialog starts in the folder of captures, never in the working folder
    const std::string previousUserFolder = UserFolderPath();
    SetUserFolderPath(folder.File("captures"));
    // Puts the user folder back from a destructor, because a failed ASSERT leaves the test early
    // and would skip a plain call at the end.
    struct TRestore {
        std::string Folder;
        ~TRestore() { SetUserFolderPath(Folder); }
    } restore{previousUserFolder};
    // One answer is used up per click on Save As, in this order. The number picks the file type: 1
    // for HTML, 2 for ODT and 3 for plain text.
    dialogs.Answers.push_back({{folder.File("scan.txt")}, 3});
    dialogs.Answers.push_back({{folder.File("scan.html")}, 1});
    dialogs.Answers.push_back({{folder.File("scan.odt")}, 2});
    dialogs.Answers.push_back({{folder.File("missing/scan.txt")}, 3});
    ribbonclicks::MouseClick(form->SaveAsBtn());
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Kind, TFileDialogKind::Save);
    EXPECT_EQ(dialogs.Shown[0].Filters.size(), 3u);
    // The test only names this folder and never creates it itself, yet it must exist by now. It is
    // asserted first because equivalent() throws when neither path exists.
    ASSERT_TRUE(std::filesystem::is_directory(folder.File("captures")));
    EXPECT_TRUE(std::filesystem::equivalent(dialogs.Shown[0].Folder, folder.File("captures")));
    const std::string text = read(folder.File("scan.txt"));
    EXPECT_EQ(text.rfind("Zorvik Diagnostic Scan\n", 0), 0u);
    EXPECT_NE(text.find("Error code: 7"), std::string::npos);
    ribbonclicks::MouseClick(form->SaveAsBtn());
    EXPECT_NE(read(folder.File("scan.html")).find("Zorvik Diagnostic Scan</span>"), std::string::npos);
    ribbonclicks::MouseClick(form->SaveAsBtn());
    // An ODT file is a zip archive, and those begin with the letters PK.
    EXPECT_EQ(read(folder.File("scan.odt")).substr(0, 2), "PK");
    // The folder "missing" does not exist, so the file cannot be opened and the status bar has to
    // say so.
    ribbonclicks::MouseClick(form->SaveAsBtn());
    EXPECT_EQ(form->StatusBar()->currentMessage().toStdString().rfind("Could not save", 0), 0u);
}

// The status says "Scanning..." while the scan runs and "Scan complete"
// afterwards, also when the scan raises; the failure is shown.
std::string gStatusDuringScan;
// Globals, because the replacement below is stored in a plain function pointer and cannot capture
// anything.
QStatusBar* gScanStatus = nullptr;
// Stands in for the driver's camera count. It notes the status text in the middle of the scan and
// then throws, so the scan is cut short at a known point.
qv_bool FailingTotal(int16_t*) {
    gStatusDuringScan = gScanStatus->currentMessage().toStdString();
    throw std::runtime_error("count failed");
}

TEST_F(DiagnosticWindows, TheScanStatusEndsCompleteAlsoWhenTheScanRaises) {
    TShownExceptions shown;
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    auto* form = qobject_cast<TZorvikDiagnosticScanForm*>(system->Forms()->DiagnosticScan());
    ASSERT_NE(form, nullptr);
    gScanStatus = form->StatusBar();
    // Taken after the library is loaded, so that the driver's own function is what gets put back
    // after the scan.
    const Tqv_cam_get_total saved = qv_cam_get_total;
    qv_cam_get_total = FailingTotal;
    // The scan runs and throws inside show(), but the exception does not reach the test: it is
    // reported and collected in shown.Messages.
    form->show();
    qv_cam_get_total = saved;
    EXPECT_EQ(gStatusDuringScan, "Scanning...");
    EXPECT_EQ(form->StatusBar()->currentMessage().toStdString(), "Scan complete");
    EXPECT_EQ(shown.Messages, std::vector<std::string>{"count failed"});
    EXPECT_TRUE(form->ScanComplete());
    int16_t count = 0;
    // The driver's real function is back in place, and it fails because the scan uninitialised the
    // driver even though it was cut short by the exception.
    EXPECT_FALSE(qv_cam_get_total(&count)) << "the scan uninitialised the driver";
    qv_error_code();
    UnloadZorvikLibrary();
}

}  // namespace
