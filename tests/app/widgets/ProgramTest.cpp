// The program's life cycle with windows: the deferred start once after the
// first showing (not after minimising and restoring), the splash hidden by a
// timer while the cameras start at once, the close refused or run in order
// with every step guarded, and the program's own start-up on the simulated
// driver up to live frames on screen and back to a clean end.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QGuiApplication>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMainWindow>
#include <QScreen>
#include <QMdiArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppRegistry.h"
#include "camera/driver/ZorvikLibrary.h"
#include "app/ShellSettings.h"
#include "app/UpdateInfo.h"
#include "platform/text/DateFormat.h"
#include "app/Startup.h"
#include "app/widgets/MainBackstage.h"
#include "app/widgets/MainForm.h"
#include "app/widgets/ObjectivesForm.h"
#include "app/widgets/Program.h"
#include "app/RecentList.h"
#include "display/widgets/ArrayViewer.h"
#include "core/ServerDefs.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "platform/text/Ansi.h"
#include "documents/widgets/ChildForm.h"
#include "platform/widgets/RibbonFrame.h"
#include "support/ExternalTools.h"
#include "app/widgets/SplashPanel.h"
#include "app/widgets/StaticProfileForm.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/ServerInterfaces.h"
#include "documents/ImageAgent.h"
#include "documents/widgets/MainWindowHost.h"
#include "files/FileCommands.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/Exceptions.h"
#include "platform/registry/Registry.h"
#include "platform/registry/SettingsStore.h"
#include "support/CameraFixture.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/ScriptedDialogs.h"
#include "support/SimDriverLibrary.h"
#include "support/TempFolder.h"

namespace {

// An environment of the program's own: settings, runtime and documents
// folders in a temporary folder; every application setting and the close's
// process-wide state as they were afterwards.
class ProgramEnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        Keep("XDG_CONFIG_HOME");
        Keep("XDG_RUNTIME_DIR");
        ::setenv("XDG_CONFIG_HOME", (Home.Path() + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", Home.Path().c_str(), 1);
        std::filesystem::create_directories(Home.Path() + "/config");
        std::ofstream(Home.Path() + "/config/user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"" << Home.Path() << "/Documents\"\n";
        ReopenCurrentUserStore();
        for (const TSetting& s : SettingsTable()) FSaved.push_back(s.Get());
        FShell = ShellSettings();
        ShutdownErrors().clear();
        SetApplicationClosing(false);
        FCloseBound = CameraCloseBound();
    }
    void TearDown() override {
        ShutdownErrors().clear();
        SetApplicationClosing(false);
        // a bound a test set (0: the end gives the cameras up at once) must
        // not reach the next test's end, run in the same process
        SetCameraCloseBound(FCloseBound);
        const auto& table = SettingsTable();
        for (std::size_t i = 0; i < table.size(); ++i) table[i].Set(FSaved[i]);
        ShellSettings() = FShell;
        for (auto& [name, value] : FEnv)
            if (value.first)
                ::setenv(name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        ReopenCurrentUserStore();
    }
    void Keep(const char* Name) {
        const char* v = std::getenv(Name);
        FEnv.push_back({Name, {v != nullptr, v ? v : ""}});
    }
    static bool ReadDword(const std::string& Key, const char* Name, std::uint32_t& Value) {
        TRegValue v;
        if (!CurrentUserStore().ReadValue(std::string(AppSettingsRoot) + "\\" + Key, Name, v)) return false;
        Value = v.AsDword();
        return true;
    }

    TTempFolder Home;

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> FEnv;
    std::vector<TSettingValue> FSaved;
    TShellSettings FShell;
    std::chrono::milliseconds FCloseBound{};
};

using LifecycleTest = ProgramEnvTest;

TEST_F(LifecycleTest, TheDeferredStartRunsOnceAfterTheFirstShowingWhileTheSplashStaysItsMinimum) {
    ShellSettings().SplashMinTime = 2000;
    TSplashPanel splash;
    splash.ShowNow();
    QWidget window;
    std::vector<std::string> ran;
    TMainWindowSteps steps;
    steps.Window = &window;
    steps.CreateAssists = [&] { ran.push_back(splash.isVisible() ? "assists, splash shown" : "assists"); };
    TMainFormLifecycle life(steps, &splash);
    window.show();
    EXPECT_EQ(life.DeferredStarts(), 0);  // posted, not run during the showing
    ASSERT_TRUE(QTest::qWaitFor([&] { return life.DeferredStarts() == 1; }, 5000));
    // the controllers were made at once; a timer hides the splash later
    EXPECT_EQ(ran, std::vector<std::string>{"assists, splash shown"});
    EXPECT_TRUE(splash.isVisible());
    ASSERT_TRUE(splash.HideTimer()->isActive());
    EXPECT_GT(splash.HideTimer()->interval(), 0);
    EXPECT_LE(splash.HideTimer()->interval(), 2000);
    EXPECT_TRUE(window.acceptDrops());

    window.showMinimized();
    QCoreApplication::processEvents();
    window.showNormal();
    window.hide();
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(life.DeferredStarts(), 1);
    EXPECT_EQ(ran.size(), 1u);

    // a click ends the splash at once
    ribbonclicks::MouseClick(&splash);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.HideTimer()->isActive());
    // without a minimum time it goes at the deferred start
    ShellSettings().SplashMinTime = 0;
    splash.ShowNow();
    splash.HideWhenDue();
    EXPECT_FALSE(splash.isVisible());
}

// The main window's placement: a first run (no size stored) takes most of the
// screen, centred, as the rectangle it is maximised from; a stored rectangle
// is kept, and one from another screen arrangement comes back onto this one.
TEST_F(LifecycleTest, PlacementOfAFirstRunAndOfAStoredWindow) {
    struct TCase {
        const char* Name;
        bool Maximized;
        QRect Stored;    // FormLeft, FormTop, FormWidth, FormHeight
        QRect Expected;  // the rectangle it is shown in or restored to
    };
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QRect most(0, 0, avail.width() * 9 / 10, avail.height() * 9 / 10);
    most.moveCenter(avail.center());
    QRect back(0, 0, 300, 200);
    back.moveCenter(avail.center());
    const TCase cases[] = {
        {"first run, maximised", true, QRect(0, 0, 0, 0), most},
        {"first run, not maximised", false, QRect(0, 0, 0, 0), most},
        {"stored, maximised", true, QRect(20, 30, 500, 400), QRect(20, 30, 500, 400)},
        {"stored, not maximised", false, QRect(20, 30, 500, 400), QRect(20, 30, 500, 400)},
        {"off the screen", false, QRect(-5000, -5000, 300, 200), back},
        // values of a damaged or edited store
        {"partly off, title bar above the screen", false, QRect(avail.right() - 10, avail.top() - 150, 300, 200),
         QRect(avail.right() - 299, avail.top(), 300, 200)},
        {"negative size", false, QRect(40, 40, -300, -200), most},
    };
    // stored as four numbers, any of which may be at the ends of their range
    struct TRaw {
        const char* Name;
        std::int32_t Left, Top, Width, Height;
        QRect Expected;
    };
    const TRaw raws[] = {
        {"largest position", INT32_MAX, INT32_MAX, 300, 200, back},
        {"smallest position", INT32_MIN, INT32_MIN, 300, 200, back},
        {"largest size", 0, 0, INT32_MAX, INT32_MAX, avail},
        {"largest of all", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, avail},
    };
    for (const TRaw& c : raws) {
        TShellSettings& s = ShellSettings();
        s.FormMaximized = false;
        s.FormLeft = c.Left;
        s.FormTop = c.Top;
        s.FormWidth = c.Width;
        s.FormHeight = c.Height;
        QWidget window;
        TMainWindowSteps steps;
        steps.Window = &window;
        TMainFormLifecycle life(steps, nullptr);
        life.ApplyPlacement();
        EXPECT_EQ(window.normalGeometry(), c.Expected) << c.Name;
    }
    for (const TCase& c : cases) {
        TShellSettings& s = ShellSettings();
        s.FormMaximized = c.Maximized;
        s.FormLeft = c.Stored.left();
        s.FormTop = c.Stored.top();
        s.FormWidth = c.Stored.width();
        s.FormHeight = c.Stored.height();
        QWidget window;
        window.resize(800, 600);
        TMainWindowSteps steps;
        steps.Window = &window;
        TMainFormLifecycle life(steps, nullptr);
        life.ApplyPlacement();
        EXPECT_EQ(window.isMaximized(), c.Maximized) << c.Name;
        EXPECT_EQ(window.normalGeometry(), c.Expected) << c.Name;
    }
}

TEST_F(LifecycleTest, ARefusedCloseKeepsTheProgramAndAnAcceptedOneRunsEveryStepInOrder) {
    QWidget window;
    std::vector<std::string> ran;
    int answer = mrCancelled;
    TMainWindowSteps steps;
    steps.Window = &window;
    steps.QueryClose = [&] { return answer; };
    steps.FreeAssists = [&] {
        ran.push_back("assists");
        throw Exception("a controller broke");
    };
    steps.FreeHelpers = [&] { ran.push_back("helpers"); };
    TMainFormLifecycle life(steps, nullptr);
    window.show();

    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(ApplicationClosing());
    EXPECT_FALSE(life.Closed());
    EXPECT_TRUE(ran.empty());

    std::vector<std::string> names;
    for (const TCloseStep& s : life.CloseSteps()) names.push_back(s.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"closing", "main window close signal", "clipboard", "placement",
                                               "camera shutdown", "controllers", "helpers", "timer resolution",
                                               "settings"}));

    // a failing step keeps the rest: the helpers go, the settings are written
    answer = mrSaveAll;
    window.setGeometry(40, 50, 700, 500);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(ApplicationClosing());
    EXPECT_TRUE(life.Closed());
    EXPECT_EQ(ran, (std::vector<std::string>{"assists", "helpers"}));
    ASSERT_EQ(ShutdownErrors().size(), 1u);
    EXPECT_EQ(ShutdownErrors()[0], "controllers: a controller broke");
    EXPECT_EQ(ShutdownExitCode(), 1);
    ReopenCurrentUserStore();
    std::uint32_t width = 0, maximized = 1;
    ASSERT_TRUE(ReadDword("Interface\\Windows", "FormWidth", width));
    ASSERT_TRUE(ReadDword("Interface\\Windows", "FormMaximized", maximized));
    EXPECT_EQ(width, 700u);
    EXPECT_EQ(maximized, 0u);
}

class ProgramTest : public ProgramEnvTest {
protected:
    void SetUp() override {
        ProgramEnvTest::SetUp();
        Sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(Sim->Loaded()) << Sim->Error();
        Sim->sim_reset();
        ASSERT_EQ(Sim->Configure(SmallSimCameras), "");
        // the program's camera system on the simulated driver (the server takes it)
        auto* system = new TZorvikSystem();
        system->SetDriverName(SIMDRIVER_LIBRARY);
        TheZorvikSystem = system;
    }
    void TearDown() override {
        if (TheZorvikSystem && !TheApplicationServer) {
            delete TheZorvikSystem;
            TheZorvikSystem = nullptr;
        }
        if (Sim) Sim->sim_reset();
        Sim.reset();
        ProgramEnvTest::TearDown();
    }
    std::unique_ptr<SimDriverLibrary> Sim;
};

// The lines the program writes for diagnosis while it lives, and the
// KELVRA_DIAGNOSTICS variable as a test sets it; both given back at the end.
struct TDiagnosticLines {
    explicit TDiagnosticLines(const char* Wanted) {
        if (const char* old = std::getenv("KELVRA_DIAGNOSTICS")) Old = old, HadOld = true;
        if (Wanted)
            ::setenv("KELVRA_DIAGNOSTICS", Wanted, 1);
        else
            ::unsetenv("KELVRA_DIAGNOSTICS");
        SetDebugOutputSink([this](std::string_view l) { Lines.emplace_back(l); });
    }
    ~TDiagnosticLines() {
        SetDebugOutputSink(nullptr);
        if (HadOld)
            ::setenv("KELVRA_DIAGNOSTICS", Old.c_str(), 1);
        else
            ::unsetenv("KELVRA_DIAGNOSTICS");
    }
    bool Has(const std::string& Text) const {
        for (const std::string& l : Lines)
            if (l.find(Text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> Lines;
    std::string Old;
    bool HadOld = false;
};

TEST_F(ProgramTest, StartsWithLiveFramesRefusesAFailedSaveAllAndEndsCleanly) {
    ShellSettings().SplashMinTime = 0;
    std::int64_t firstFrame = -1;
    // a user's start: no diagnostic lines (the variable set to 0 asks for none either)
    TDiagnosticLines diagnostics("0");
    {
        TProgram program;
        TScriptedTaskDialogs dialogs;
        ASSERT_EQ(program.Start(), TStartResult::Started);
        ASSERT_NE(TheApplicationServer, nullptr);
        EXPECT_EQ(ShellSettings().RunCount, 1);
        // a second copy meanwhile finds the guard held
        TInstanceLock other;
        EXPECT_EQ(other.Acquire(), TInstanceLockResult::HeldElsewhere);

        QWidget* main = program.ShowMainWindow(&MakeMainWindow);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.Lifecycle()->DeferredStarts() == 1; }, 20000));
        ASSERT_NE(TheZorvikSystem, nullptr);
        EXPECT_FALSE(TheZorvikSystem->Cameras().empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.FirstFrame()->Milliseconds() >= 0; }, 30000));
        firstFrame = program.FirstFrame()->Milliseconds();
        std::cout << "[ time ] start to first live frame on screen: " << firstFrame << " ms (ASan, offscreen)\n";
        EXPECT_FALSE(diagnostics.Has("first live frame"));
        EXPECT_FALSE(diagnostics.Has("live image at"));

        // a first run's live view leaves the ribbon above the document area
        // free (nothing here keeps the main window in front)
        {
            auto* forms = dynamic_cast<TZorvikForms*>(TheZorvikSystem->Forms());
            QWidget* live = forms ? forms->Made(TZorvikFormKind::LiveView) : nullptr;
            ASSERT_NE(live, nullptr);
            const QWidget* area = MainWindowHost()->MdiArea();
            const int documentsTop = area->mapToGlobal(QPoint(0, 0)).y();
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect frame = live->frameGeometry();
            EXPECT_GE(frame.top(), std::min(documentsTop, screen.bottom() + 1 - frame.height()))
                << "live view at " << frame.top() << ", documents from " << documentsTop;
            EXPECT_GE(frame.top(), screen.top());
        }

        // "Save All" that fails: shown, the close refused, the document kept
        auto* doc = dynamic_cast<TImageAgent*>(TheApplicationServer->CreateImageAgent());
        ASSERT_NE(doc, nullptr);
        TArray a = TArray::Create(dtUInt8, 1, 8, 8, 1, 1);
        std::memset(a.Data(), 7, std::size_t(a.DataSize()));
        doc->SetImage(a);
        doc->SetLongName(Home.Path() + "/no such folder/cells.tif");
        doc->SetNoName(false);
        doc->CreateForm();
        QCoreApplication::processEvents();
        doc->SetModified(true);
        dialogs.OnExecute = [](const TTaskDialog& d) { return d.Buttons.size() == 1 ? 1 : mrSaveAll; };
        EXPECT_FALSE(main->close());
        EXPECT_TRUE(main->isVisible());
        EXPECT_FALSE(ApplicationClosing());
        EXPECT_FALSE(MainWindowHost()->Closing());
        EXPECT_TRUE(doc->Modified());
        ASSERT_GE(dialogs.Shown.size(), 2u);
        EXPECT_EQ(dialogs.Shown.back().MainIcon, TTaskDialogIcon::Error);
        EXPECT_TRUE(ShutdownErrors().empty());

        // "Ask me first": each document's question offers Cancel, and a
        // Cancel at the second keeps the program and both documents as they were
        auto* second = dynamic_cast<TImageAgent*>(TheApplicationServer->CreateImageAgent());
        ASSERT_NE(second, nullptr);
        TArray b = TArray::Create(dtUInt8, 1, 8, 8, 1, 1);
        std::memset(b.Data(), 9, std::size_t(b.DataSize()));
        second->SetImage(b);
        second->CreateForm();
        QCoreApplication::processEvents();
        second->SetModified(true);
        dialogs.OnExecute = nullptr;
        dialogs.Shown.clear();
        dialogs.Answers = {mrAskFirst, mrDontSave, TaskDialogCancel};
        EXPECT_FALSE(main->close());
        EXPECT_TRUE(main->isVisible());
        EXPECT_FALSE(ApplicationClosing());
        ASSERT_EQ(dialogs.Shown.size(), 3u);
        EXPECT_TRUE(dialogs.Shown[1].CancelButton);
        EXPECT_TRUE(dialogs.Shown[2].CancelButton);
        EXPECT_TRUE(doc->Displayed() && second->Displayed());
        EXPECT_TRUE(doc->Modified() && second->Modified());

        // "Don't save" closes
        dialogs.OnExecute = [](const TTaskDialog&) { return mrDontSave; };
        EXPECT_TRUE(main->close());
        EXPECT_TRUE(program.Lifecycle()->Closed());
        EXPECT_TRUE(MainWindowHost()->Closing());
        EXPECT_EQ(program.Finish(), 0);
        EXPECT_EQ(TheApplicationServer, nullptr);
        EXPECT_EQ(TheZorvikSystem, nullptr);
    }
    // the store holds the start, the placement and the live view's last layout
    ReopenCurrentUserStore();
    std::uint32_t runs = 0, width = 0;
    EXPECT_TRUE(ReadDword("System", "RunCount", runs));
    EXPECT_EQ(runs, 1u);
    EXPECT_TRUE(ReadDword("Interface\\Windows", "FormWidth", width));
    EXPECT_GT(width, 0u);
    bool layout = false;
    for (const std::string& k : {std::string("Devices\\Zorvik\\Forms\\Live View\\Last Layout")})
        layout = CurrentUserStore().KeyExists(std::string(AppSettingsRoot) + "\\" + k);
    EXPECT_TRUE(layout);
    EXPECT_GE(firstFrame, 0);
}

// Clicks a ribbon item as the user does: its tab to the front, then its
// button, or its entry in the menu that holds it; an item nothing on
// screen shows, or one the click cannot reach (disabled), fails the test.
void ClickItem(TMainForm& Main, ribbonclicks::TItemName Name) {
    QAction* item = Main.Ribbon()->FindItem(Name.Text());
    ASSERT_NE(item, nullptr) << Name;
    EXPECT_TRUE(ribbonclicks::Click(Main.Ribbon(), item)) << Name << ": the click did not reach it";
}

// Waits, as the user waits for it, until a ribbon item can be clicked.
bool ItemEnabled(TMainForm& Main, ribbonclicks::TItemName Name) {
    QAction* item = Main.Ribbon()->FindItem(Name.Text());
    return item && QTest::qWaitFor([&] { return item->isEnabled(); }, 30000);
}

// The "Movie" profile (3) of Camera: Frames frames taken one after another.
void SetMovieFrames(TZorvikCameraInterface* Camera, std::int64_t Frames) {
    auto param = [Camera](const TGUID& Id) { return Camera->Params()->FindParam(Id); };
    dynamic_cast<TZorvikParamMovieMethod*>(param(TZorvikParamMovieMethod::Identity))->SetValue(3, mmFrameCount);
    dynamic_cast<TZorvikParamMovieTrigger*>(param(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftNoDelay);
    dynamic_cast<TZorvikParamMovieFrameCount*>(param(TZorvikParamMovieFrameCount::Identity))->SetValue(3, Frames);
}

TAgentInterface* LastDocument() {
    TAgentListInterface* list = TheApplicationServer->Agents();
    return list->Count() > 0 ? list->GetAgents(list->Count() - 1) : nullptr;
}

TArrayViewer* ViewerOfDocument(TAgentInterface* Doc) {
    auto* form = Doc ? qobject_cast<TImageForm*>(Doc->Form()) : nullptr;
    return form ? form->Viewer() : nullptr;
}

std::int32_t RegionCount(TAgentInterface* Doc) {
    TAttachmentInterface* a = Doc && Doc->Attachments() ? Doc->Attachments()->FindXmlName("roilist") : nullptr;
    auto* rois = dynamic_cast<TROIList*>(a);
    return rois ? rois->Count() : -1;
}

TScaleInfo ScaleInfoOf(TAgentInterface* Doc) {
    TAttachmentInterface* a = Doc && Doc->Attachments() ? Doc->Attachments()->FindXmlName("scalebar") : nullptr;
    auto* bar = dynamic_cast<TScaleBar*>(a);
    return bar ? bar->Info() : TScaleInfo{};
}

TEST_F(ProgramTest, ANewUsersFirstRun) {
    ShellSettings().SplashMinTime = 0;
    // the program check's start: the diagnostic lines asked for
    TDiagnosticLines diagnostics("1");
    const std::string saved = Home.Path() + "/cells.tif";
    std::vector<std::uint8_t> pixels;
    {
        TProgram program;
        TScriptedTaskDialogs dialogs;
        TScriptedFileDialogs files;
        ASSERT_EQ(program.Start(), TStartResult::Started);
        auto* main = dynamic_cast<TMainForm*>(program.ShowMainWindow(&MakeMainWindow));
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.FirstFrame()->Milliseconds() >= 0; }, 30000));
        std::cout << "[ time ] start to first live frame on screen: " << program.FirstFrame()->Milliseconds()
                  << " ms (ASan, offscreen)\n";
        EXPECT_TRUE(diagnostics.Has("Kelvra: first live frame on screen "));
        EXPECT_TRUE(diagnostics.Has("Kelvra: live image at "));
        EXPECT_EQ(program.Lifecycle()->DeferredStarts(), 1);
        SaveScreenshot(*main, QStringLiteral("first-run-main"));
        // minimised and restored: no second deferred start
        main->showMinimized();
        QCoreApplication::processEvents();
        main->showNormal();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(program.Lifecycle()->DeferredStarts(), 1);

        // Acquire on the ACQUIRE tab: a document window
        TAgentListInterface* list = TheApplicationServer->Agents();
        ClickItem(*main, RibbonItem::ImageAcquireBtn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->Count() == 1 && LastDocument()->Form(); }, 30000));
        TAgentInterface* doc = LastDocument();
        TArrayViewer* viewer = ViewerOfDocument(doc);
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->isVisible());
        {
            const TArray& image = viewer->Image();
            ASSERT_NE(image.Data(), nullptr);
            const auto* p = static_cast<const std::uint8_t*>(image.Data());
            pixels.assign(p, p + image.DataSize());
        }

        // a region drawn with "Select ROI": the press that focuses the view draws
        ClickItem(*main, RibbonItem::ToolROIBtn);
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer->Tool(), ROIListClassId);
        QWidget* port = viewer->viewport();
        const QPoint c = port->rect().center();
        EXPECT_FALSE(viewer->hasFocus());
        QTest::mousePress(port, Qt::LeftButton, {}, c - QPoint(30, 20));
        for (int i = 1; i <= 6; ++i) QTest::mouseMove(port, c - QPoint(30, 20) + QPoint(10 * i, 7 * i));
        QTest::mouseRelease(port, Qt::LeftButton, {}, c + QPoint(30, 22));
        QCoreApplication::processEvents();
        EXPECT_EQ(RegionCount(doc), 1);

        // a lens set up in "Setup Objectives..." (the dialog is modal: filled once it shows)
        bool lensDialog = false;
        ribbonclicks::TWhenModal lenses([&](QWidget* modal) {
            auto* form = qobject_cast<TObjectivesForm*>(modal);
            if (!form) return modal->close(), void();
            lensDialog = true;
            ribbonclicks::TypeKeys(form->NameEdit, QStringLiteral("Plan 10x"));
            form->LensOnlyEdit->setText("10");
            form->ExtraEdit->setText("1");
            ribbonclicks::MouseClick(form->AddBtn);
            ribbonclicks::MouseClick(form->CloseBtn);
        });
        ClickItem(*main, RibbonItem::ConfigureLensesBtn);
        EXPECT_TRUE(lensDialog);
        ASSERT_EQ(TheApplicationServer->Lenses()->Count(), 1);
        EXPECT_EQ(TheApplicationServer->Lenses()->ActiveLens().FName, "Plan 10x");

        // "Auto Scale Bar": calibrated in micrometres through the camera's pixel size and the lens
        ClickItem(*main, RibbonItem::AutoScaleBarBtn);
        QCoreApplication::processEvents();
        const TScaleInfo calibration = ScaleInfoOf(doc);
        EXPECT_GT(calibration.FPixelLength, 0);
        EXPECT_GT(calibration.FUnitLength, 0);
        EXPECT_EQ(calibration.FUnitName, "\u00b5m");

        // a line drawn with "Line Tool", labelled in micrometres
        ClickItem(*main, RibbonItem::ToolSpMarkerBtn);
        QCoreApplication::processEvents();
        QTest::mousePress(port, Qt::LeftButton, {}, c + QPoint(-60, 50));
        for (int i = 1; i <= 6; ++i) QTest::mouseMove(port, c + QPoint(-60 + 15 * i, 50));
        QTest::mouseRelease(port, Qt::LeftButton, {}, c + QPoint(40, 50));
        QCoreApplication::processEvents();
        {
            auto* bar = dynamic_cast<TScaleBar*>(doc->Attachments()->FindXmlName("scalebar"));
            ASSERT_NE(bar, nullptr);
            ASSERT_EQ(bar->Count(), 1);
            EXPECT_NE(bar->MarkerText(0).find("\u00b5m"), std::string::npos) << bar->MarkerText(0);
        }
        SaveScreenshot(*main, QStringLiteral("first-run-document"));

        // the line plotted by "Profile": one curve along the line's pixels
        ClickItem(*main, RibbonItem::ProfileBtn);
        QCoreApplication::processEvents();
        {
            auto* profile = main->findChild<TStaticProfileForm*>();
            ASSERT_NE(profile, nullptr);
            EXPECT_TRUE(profile->isVisible());
            EXPECT_EQ(profile->AgentSerial(), doc->Serial());
            ASSERT_EQ(profile->ProfileChart()->chart()->series().size(), 1);
            auto* curve = qobject_cast<QLineSeries*>(profile->ProfileChart()->chart()->series()[0]);
            ASSERT_NE(curve, nullptr);
            EXPECT_GE(curve->count(), 10);
            SaveScreenshot(*profile, QStringLiteral("first-run-profile"));
            profile->hide();
        }

        // saved as TIFF through the backstage's Save As
        files.Answers.push_back({{saved}, 1});
        if (!main->BackstageVisible()) ribbonclicks::MouseClick(main->Ribbon()->ApplicationButton());
        ASSERT_TRUE(main->BackstageVisible());
        QListWidgetItem* saveAs = main->Backstage()->TabItem(TBackstageTab::SaveAs);
        ASSERT_NE(saveAs, nullptr);
        ribbonclicks::ClickRow(saveAs->listWidget(), saveAs->listWidget()->row(saveAs));
        QCoreApplication::processEvents();
        ASSERT_TRUE(std::filesystem::exists(saved));
        // back to the ribbon with the backstage's back button
        ribbonclicks::MouseClick(main->Backstage()->findChild<QToolButton*>(QStringLiteral("BackstageBackBtn")));
        ASSERT_FALSE(main->BackstageVisible());
        EXPECT_FALSE(doc->Modified());
        if (HaveTool("tiffinfo")) {
            EXPECT_EQ(RunTool("tiffinfo " + ShellWord(saved)).Status, 0);
        }

        // closed, and opened again from the recent list with pixels and region
        main->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->Count() == 0; }, 5000));
        ASSERT_NE(main->RecentHelper(), nullptr);
        ASSERT_GE(main->RecentHelper()->Count(), 1);
        EXPECT_EQ(main->RecentHelper()->Entries()[0].LongName, saved);
        main->RecentHelper()->Open(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->Count() == 1 && LastDocument()->Form(); }, 10000));
        doc = LastDocument();
        viewer = ViewerOfDocument(doc);
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(viewer->Image().Data(), nullptr);
        ASSERT_EQ(std::size_t(viewer->Image().DataSize()), pixels.size());
        EXPECT_EQ(std::memcmp(viewer->Image().Data(), pixels.data(), pixels.size()), 0);
        EXPECT_EQ(RegionCount(doc), 1);
        {
            const TScaleInfo back = ScaleInfoOf(doc);
            ASSERT_GT(back.FPixelLength, 0);
            EXPECT_DOUBLE_EQ(back.FUnitLength / back.FPixelLength, calibration.FUnitLength / calibration.FPixelLength);
            EXPECT_EQ(back.FUnitName, calibration.FUnitName);
        }
        {
            auto* bar = dynamic_cast<TScaleBar*>(doc->Attachments()->FindXmlName("scalebar"));
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->Count(), 1) << "the line";
        }
        // the camera state at capture came back with the file
        EXPECT_NE(doc->Attachments()->FindXmlName("zorvik-metadata"), nullptr);

        // a second capture left unsaved; closing saves it with "Save All"
        ClickItem(*main, RibbonItem::ImageAcquireBtn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->Count() == 2 && LastDocument()->Form(); }, 30000));
        EXPECT_TRUE(LastDocument()->Modified());
        const std::string second = LastDocument()->ItemName();

        // a movie of 20 frames from the MOVIE tab, left unsaved too
        TZorvikCameraInterface* camera = TheZorvikSystem->ActiveCamera();
        ASSERT_NE(camera, nullptr);
        SetMovieFrames(camera, 20);
        main->Items().Get(RibbonItem::MovieTab)->SetActive(true);
        QCoreApplication::processEvents();
        // The capture's document comes before the driver has let go of its
        // sequence; until then Acquire Movie is disabled.
        ASSERT_TRUE(ItemEnabled(*main, RibbonItem::MovieAcquireBtn));
        ClickItem(*main, RibbonItem::MovieAcquireBtn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->Count() == 3 && !camera->IsAcquiring(); }, 60000));
        auto* movie = dynamic_cast<TImageAgent*>(LastDocument());
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->Image().ZSize() * movie->Image().TSize(), 20);
        EXPECT_TRUE(movie->Modified());
        dialogs.OnExecute = [](const TTaskDialog& d) { return d.Buttons.size() == 1 ? 1 : mrSaveAll; };
        EXPECT_TRUE(main->close());
        EXPECT_EQ(program.Finish(), 0);

        // the capture and the movie landed in the default folder and read back
        int found = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Home.Path() + "/Documents"))
            if (e.path().extension() == ".tif") {
                ++found;
                if (HaveTool("tiffinfo")) {
                    EXPECT_EQ(RunTool("tiffinfo " + ShellWord(e.path().string())).Status, 0);
                }
            }
        EXPECT_EQ(found, 2) << "the capture " << second << " and the movie in the default folder";
    }
    // the store: one start, the placement, the live view's layout, the recent entry
    ReopenCurrentUserStore();
    std::uint32_t runs = 0, width = 0;
    EXPECT_TRUE(ReadDword("System", "RunCount", runs));
    EXPECT_EQ(runs, 1u);
    EXPECT_TRUE(ReadDword("Interface\\Windows", "FormWidth", width));
    EXPECT_TRUE(CurrentUserStore().KeyExists(std::string(AppSettingsRoot) +
                                             "\\Devices\\Zorvik\\Forms\\Live View\\Last Layout"));
    TRegValue name;
    // the files saved at the close come first, the file saved before them after them
    std::vector<std::string> recent;
    for (const std::string& key : CurrentUserStore().KeyNames(std::string(AppSettingsRoot) + "\\Storage\\Recent")) {
        TRegValue name;
        if (CurrentUserStore().ReadValue(std::string(AppSettingsRoot) + "\\Storage\\Recent\\" + key, "LongName", name))
            recent.push_back(name.Bytes);
    }
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent.back(), saved);
    TRegValue lens;
    EXPECT_TRUE(CurrentUserStore().ReadValue(std::string(AppSettingsRoot) + "\\Calibration\\Lenses\\0", "Name", lens));
    EXPECT_EQ(lens.Bytes, "Plan 10x");
}

TEST_F(LifecycleTest, TheDailyCheckRunsOnlyWhenADayHasPassedSinceTheLastUpdateFound) {
    const TDateTime today = Today(Now());
    struct {
        bool UpdateChecks;
        TDateTime LastUpdate;
        bool Checks;
    } cases[] = {
        // today at midnight, yesterday at noon, two days back
        {true, today, false},
        {true, today - 0.5, false},
        {true, today - 2, true},
        // switched off: never
        {false, 0, false},
    };
    for (const auto& c : cases) {
        ShellSettings().UpdateChecks = c.UpdateChecks;
        ShellSettings().LastUpdate = c.LastUpdate;
        QWidget window;
        int checks = 0;
        TMainWindowSteps steps;
        steps.Window = &window;
        steps.StartDailyCheck = [&] { ++checks; };
        TMainFormLifecycle life(steps, nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return life.DeferredStarts() == 1; }, 5000));
        EXPECT_EQ(checks, c.Checks ? 1 : 0) << c.UpdateChecks << " " << today - c.LastUpdate;
    }
}


// The answer to the driver's dialog: go on without it (and the last button of
// any other dialog).
int GoOnWithoutTheDriver(const TTaskDialog& d) {
    for (const TTaskDialogButton& b : d.Buttons)
        if (b.Caption.find("Continue") != std::string::npos) return b.Result;
    return d.Buttons.empty() ? TaskDialogCancel : d.Buttons.back().Result;
}

TEST_F(ProgramTest, ADamagedStoreStartsOnDefaultsAndAMissingDriverLeavesAProgramWithoutCameras) {
    // a damaged settings file and a driver that is not there
    std::filesystem::create_directories(Home.Path() + "/config/Kelvra");
    std::ofstream(Home.Path() + "/config/Kelvra/settings.txt") << "\x01\x02 not a settings file {{{";
    ReopenCurrentUserStore();
    TheZorvikSystem->SetDriverName(Home.Path() + "/no-driver/libzorvik64.so");
    ShellSettings().SplashMinTime = 0;
    {
        TProgram program;
        TScriptedTaskDialogs dialogs;
        TScriptedFileDialogs files;  // the driver's file dialog is cancelled
        dialogs.OnExecute = [](const TTaskDialog& d) { return GoOnWithoutTheDriver(d); };
        ASSERT_EQ(program.Start(), TStartResult::Started);
        ASSERT_FALSE(dialogs.Shown.empty());
        EXPECT_EQ(dialogs.Shown[0].MainIcon, TTaskDialogIcon::Warning);
        EXPECT_EQ(dialogs.Shown[0].Text, CurrentUserStore().LoadMessage());
        EXPECT_EQ(ShellSettings().RunCount, 1);
        const std::size_t before = dialogs.Shown.size();
        QWidget* main = program.ShowMainWindow(&MakeMainWindow);
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.Lifecycle()->DeferredStarts() == 1; }, 30000));
        EXPECT_GT(dialogs.Shown.size(), before);  // the camera system's dialog
        EXPECT_TRUE(TheZorvikSystem->Cameras().empty());
        EXPECT_FALSE(TheZorvikSystem->Loaded());
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(main->close());
        EXPECT_EQ(program.Finish(), 0);
    }
    // the set-aside file is kept, and the new store holds this start
    bool aside = false;
    for (const auto& e : std::filesystem::directory_iterator(Home.Path() + "/config/Kelvra"))
        aside = aside || e.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_TRUE(aside);
    ReopenCurrentUserStore();
    std::uint32_t runs = 0;
    EXPECT_TRUE(ReadDword("System", "RunCount", runs));
    EXPECT_EQ(runs, 1u);
}

TEST_F(ProgramTest, APipeForTheSettingsAndTheDriverNeverHangsTheStartAndALostSaveIsShownOnce) {
    // named pipes where the settings and the driver should be: opening either
    // for reading would wait for a writer that never comes
    const std::string folder = Home.Path() + "/config/Kelvra";
    const std::string settings = folder + "/settings.txt";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((Home.Path() + "/libzorvik64.so").c_str(), 0600), 0);
    ReopenCurrentUserStore();
    TheZorvikSystem->SetDriverName(Home.Path() + "/libzorvik64.so");
    ShellSettings().SplashMinTime = 0;
    auto Read = [](const std::string& Name) {
        std::ifstream in(Name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<TTaskDialog> errors;
    {
        TProgram program;
        TScriptedTaskDialogs dialogs;
        TScriptedFileDialogs files;  // the driver's file dialog is cancelled
        dialogs.OnExecute = [&](const TTaskDialog& d) {
            if (d.Text.find("could not be saved") != std::string::npos) errors.push_back(d);
            return GoOnWithoutTheDriver(d);
        };
        ASSERT_EQ(program.Start(), TStartResult::Started);
        ASSERT_FALSE(dialogs.Shown.empty());
        EXPECT_EQ(dialogs.Shown[0].MainIcon, TTaskDialogIcon::Warning);
        EXPECT_NE(dialogs.Shown[0].Text.find("is not a regular file (a named pipe)"), std::string::npos)
            << dialogs.Shown[0].Text;
        QWidget* main = program.ShowMainWindow(&MakeMainWindow);
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.Lifecycle()->DeferredStarts() == 1; }, 30000));
        EXPECT_FALSE(TheZorvikSystem->Loaded());
        EXPECT_TRUE(main->isVisible());

        // the start saved a regular file (its saves run on the store's own
        // thread: they are over once Flush returns); now nobody may write it
        ASSERT_TRUE(CurrentUserStore().Flush());
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings)));
        const std::string before = Read(settings);
        ::chmod(settings.c_str(), 0400);
        ShellSettings().MaxRecentDocs = 7;  // a change the close must save
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(main->close());
        ASSERT_EQ(errors.size(), 1u);  // once, naming the file and the reason
        EXPECT_EQ(errors[0].MainIcon, TTaskDialogIcon::Error);
        EXPECT_NE(errors[0].Text.find(settings), std::string::npos) << errors[0].Text;
        EXPECT_NE(errors[0].Text.find("Permission denied"), std::string::npos) << errors[0].Text;
        EXPECT_NE(errors[0].Text.find("are lost"), std::string::npos) << errors[0].Text;
        EXPECT_EQ(program.Finish(), 0);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(Read(settings), before);  // the old file is kept whole
    }
    ::chmod(settings.c_str(), 0600);
}

// A save of the settings that fails at the end, with the program's own loop
// ending at the close: the real message box stays until the user answers it,
// and only then does the loop end. Each way the settings folder can refuse
// the save: read-only, removed (with no right to make it again), or a file
// in its place.
TEST_F(ProgramTest, ASettingsSaveThatFailsAtTheEndWaitsForTheUserBeforeTheLoopEnds) {
    const std::string config = Home.Path() + "/config", folder = config + "/Kelvra";
    struct Case {
        const char* Name;
        bool ByRights;  // refused by the folder's rights, which do not bind root
        std::function<void()> Break, Mend;
    };
    const Case cases[] = {
        {"the folder read-only", true, [&] { ::chmod(folder.c_str(), 0500); }, [&] { ::chmod(folder.c_str(), 0700); }},
        {"the folder removed, its parent read-only", true,
         [&] {
             std::filesystem::remove_all(folder);
             ::chmod(config.c_str(), 0500);
         },
         [&] { ::chmod(config.c_str(), 0700); }},
        {"a file in the folder's place", false,
         [&] {
             std::filesystem::remove_all(folder);
             std::ofstream(folder) << "not a folder";
         },
         [&] { std::filesystem::remove(folder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.ByRights && ::geteuid() == 0) continue;  // root writes into read-only folders
        if (!TheZorvikSystem) {
            auto* system = new TZorvikSystem();
            system->SetDriverName(SIMDRIVER_LIBRARY);
            TheZorvikSystem = system;
        }
        ShellSettings().SplashMinTime = 0;
        std::string seen;
        bool answered = false;
        int loop = -1;
        {
            TProgram program;
            auto starting = std::make_unique<TScriptedTaskDialogs>();
            ASSERT_EQ(program.Start(), TStartResult::Started);
            QWidget* main = program.ShowMainWindow(&MakeMainWindow);
            ASSERT_NE(main, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return program.Lifecycle()->DeferredStarts() == 1; }, 30000));
            ASSERT_TRUE(CurrentUserStore().Flush());
            starting.reset();  // from here on the program's own message boxes
            c.Break();
            ShellSettings().MaxRecentDocs = 7;  // a change the close must save
            program.Lifecycle()->QuitOnClose = true;
            // the user, looking at the screen: reads the box and clicks its OK
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible() || answered) return;
                for (QLabel* l : box->findChildren<QLabel*>()) seen += l->text().toStdString() + "\n";
                for (QPushButton* b : box->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("OK") && b->isVisible()) answered = ribbonclicks::MouseClick(b);
            });
            user.start(20);
            EXPECT_TRUE(main->close());
            user.stop();
            EXPECT_TRUE(answered) << "no message box waited for the user";
            EXPECT_NE(seen.find("are lost"), std::string::npos) << seen;
            // the program's loop, which the close asked to end, ends now
            QTimer hang;
            hang.setSingleShot(true);
            QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(3); });
            hang.start(120000);
            loop = QCoreApplication::exec();
            EXPECT_EQ(program.Finish(), 0);
        }
        EXPECT_EQ(loop, 0) << "the loop did not end after the close";
        c.Mend();
        ReopenCurrentUserStore();
    }
}

// The program's end while the driver holds back the deregistration of live
// view's callback: the windows go at once, and the end waits for the driver,
// serving the main thread, until it lets go (then the driver is unloaded) or
// for the bound at most (then the driver library and the camera stay as they
// are). The bound is set by the test: nothing depends on how long a step takes.
TEST_F(ProgramTest, TheEndHidesTheWindowsAtOnceAndWaitsForTheDriverABoundAtMost) {
    struct Case {
        const char* Name;
        bool Release;  // the driver lets go once the windows have gone
    };
    const Case cases[] = {{"the driver lets go", true}, {"the driver never lets go", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!TheZorvikSystem) {
            auto* system = new TZorvikSystem();
            system->SetDriverName(SIMDRIVER_LIBRARY);
            TheZorvikSystem = system;
        }
        ShellSettings().SplashMinTime = 0;
        SetCameraCloseBound(c.Release ? std::chrono::minutes(10) : std::chrono::milliseconds(0));
        std::string name;
        TZorvikCameraInterface* camera = nullptr;
        TZorvikCameraList cameras;
        bool goneWhileHeld = false;
        {
            TProgram program;
            TScriptedTaskDialogs dialogs;
            ASSERT_EQ(program.Start(), TStartResult::Started);
            QWidget* main = program.ShowMainWindow(&MakeMainWindow);
            ASSERT_NE(main, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return program.Lifecycle()->DeferredStarts() == 1; }, 20000));
            camera = TheZorvikSystem->ActiveCamera();
            ASSERT_NE(camera, nullptr);
            cameras = TheZorvikSystem->Cameras();
            name = camera->FactoryName();
            QvSimStats stats{};
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return Sim->sim_stats(name.c_str(), &stats) && stats.CallbacksDone > 0; }, 60000));
            ASSERT_EQ(Sim->sim_hold(name.c_str(), 4, 1), 1);
            // runs on the main thread while the end waits
            std::function<void()> watch = [&] {
                if (Sim->sim_stats(name.c_str(), &stats) && stats.HeldDeregistrations >= 1) {
                    goneWhileHeld = !main->isVisible() && IsZorvikLibraryLoaded();
                    if (c.Release) Sim->sim_hold(name.c_str(), 4, 0);
                    return;
                }
                QueueMainThreadMethod(&watch, watch);
            };
            if (c.Release) QueueMainThreadMethod(&watch, watch);
            EXPECT_TRUE(main->close());
            if (!c.Release) {
                // The end gave up at once (bound 0): the camera is still
                // closing, and its own thread goes on to the deregistration
                // the driver holds back.
                EXPECT_TRUE(camera->States().Contains(csClosing)) << "the end did not wait for the driver";
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return Sim->sim_stats(name.c_str(), &stats) && stats.HeldDeregistrations >= 1; }, 60000));
                watch();
            }
            EXPECT_TRUE(goneWhileHeld) << "the windows went while the driver held on";
            EXPECT_EQ(IsZorvikLibraryLoaded(), !c.Release);
            if (!c.Release) {
                ASSERT_TRUE(Sim->sim_stats(name.c_str(), &stats));
                EXPECT_EQ(stats.HeldDeregistrations, 1u) << "the driver still holds on";
            }
            EXPECT_EQ(program.Finish(), 0);
            RemoveQueuedMethods(&watch);
        }
        if (!c.Release) {
            // the cameras were kept: the test lets the driver go, waits for
            // every camera's close (the others' closes run on their own
            // threads as well) and unloads what the end left
            EXPECT_TRUE(IsZorvikLibraryLoaded());
            ASSERT_EQ(Sim->sim_hold(name.c_str(), 4, 0), 1);
            ASSERT_TRUE(PumpMainThreadUntil([&] {
                for (TZorvikCameraInterface* each : cameras)
                    if (each->States() != TCameraStates{csClosed}) return false;
                return true;
            }));
            UnloadZorvikLibrary();
        }
    }
}

TEST_F(ProgramTest, ClosingWhileAMovieIsRecordedStopsItAndAsksAboutItsFrames) {
    ShellSettings().SplashMinTime = 0;
    TProgram program;
    TScriptedTaskDialogs dialogs;
    ASSERT_EQ(program.Start(), TStartResult::Started);
    auto* main = dynamic_cast<TMainForm*>(program.ShowMainWindow(&MakeMainWindow));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.Lifecycle()->DeferredStarts() == 1; }, 20000));
    auto* camera = dynamic_cast<TZorvikCamera*>(TheZorvikSystem->ActiveCamera());
    ASSERT_NE(camera, nullptr);
    SetMovieFrames(camera, 100000);
    // frames of the largest binning: the memory made ready before the first
    // frame stays small, however loaded the machine
    auto* binning = dynamic_cast<TZorvikParamBinning*>(camera->Params()->FindParam(TZorvikParamBinning::Identity));
    ASSERT_NE(binning, nullptr);
    binning->SetValue(3, binning->EnumValues().back());
    main->Items().Get(RibbonItem::MovieTab)->SetActive(true);
    QCoreApplication::processEvents();
    ClickItem(*main, RibbonItem::MovieAcquireBtn);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return camera->States().Contains(csMovie) && camera->MovieFramesStored() >= 3; }, 120000));

    // the question about unsaved documents comes once the movie is one of them
    int documents = -1;
    std::int64_t frames = 0;
    dialogs.OnExecute = [&](const TTaskDialog& d) {
        if (d.Buttons.size() == 1) return 1;
        documents = TheApplicationServer->Agents()->Count();
        auto* doc = dynamic_cast<TImageAgent*>(LastDocument());
        frames = doc ? doc->Image().ZSize() * doc->Image().TSize() : 0;
        return mrDontSave;
    };
    EXPECT_FALSE(main->close()) << "the movie is stopped first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.Lifecycle()->Closed(); }, 60000));
    EXPECT_EQ(documents, 1);
    EXPECT_GE(frames, 3);
    EXPECT_EQ(program.Finish(), 0);
}

}  // namespace
