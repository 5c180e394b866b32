// The camera system on the simulated driver: start-up and shutdown with their
// notifications, each driver failure resolved through the scripted dialogs,
// the options and their notifications, the active camera, names, and the
// settings below the camera root.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "support/SystemFixture.h"
#include "camera/driver/ZorvikTrace.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

namespace {

using Names = std::vector<std::string>;

// Positions of the answers in a failure's dialog, counted from 0. The dialog for a driver file
// that is not found has three: search, install, continue. So 1 means install there, but continue
// in the two-answer dialogs that use the constants below.
constexpr int SearchChoice = 0, InstallChoice = 1, SearchContinue = 2;
constexpr int RetryOrInstall = 0, Continue1 = 1;

}  // namespace

// ---- creation and start-up ----------------------------------------------------------

TEST_F(SystemTest, CreationTouchesNeitherDriverNorSettings) {
    // A system of its own, on which neither Startup nor ReadOptions has run, so the checks see the
    // values its construction gives. Several differ from what start-up makes of an empty store:
    // the auto-exposure target is 0 here and 80 there, the live link action is llaDisable here and
    // llaTwoWayEdit there.
    TZorvikSystem fresh;
    EXPECT_FALSE(fresh.Loaded());
    EXPECT_EQ(fresh.VersionAsString(), "");
    EXPECT_TRUE(fresh.AutoLoad());
    EXPECT_TRUE(fresh.AutoOpenCamera());
    EXPECT_TRUE(fresh.AutoStartLiveView());
    EXPECT_EQ(fresh.LiveLinkAction(), llaDisable);
    EXPECT_FALSE(fresh.LiveLinkNotifyAutoUnlink());
    EXPECT_EQ(fresh.AutoExposeTarget(), 0);
    EXPECT_EQ(fresh.AutoExposeLowLightThreshold(), 0);
    EXPECT_EQ(fresh.GammaOptions(), TGammaOptions());
    EXPECT_EQ(fresh.GammaColor(), 0);
    EXPECT_EQ(fresh.PercentileLoThreshold(), 1.0);
    EXPECT_EQ(fresh.PercentileHiThreshold(), 99.0);
    EXPECT_EQ(fresh.TemperatureUnits(), tmAsEntered);
    EXPECT_EQ(fresh.TimeLapseIntegrity(), tiSkipFrames);
    EXPECT_TRUE(fresh.TimeLapseNotifyCollision());
    EXPECT_EQ(fresh.MinimumVersion(), 0);
    EXPECT_EQ(fresh.AutoNamePrefix(), "Image");
    EXPECT_TRUE(fresh.AutoNameSettings().Simple);
    // the default driver: libzorvik64.so in the program's library folder
    EXPECT_EQ(fresh.DriverName(), ZorvikLibraryFolder() + "/libzorvik64.so");
    // An absolute path is required: Load treats a bare file name as a driver that is not found.
    EXPECT_EQ(fresh.DriverName().front(), '/');
    EXPECT_NE(fresh.Forms(), nullptr);
    // The path comes from the fixture's system, but the store is common to both. Startup is what
    // creates the keys, and it has run on neither.
    EXPECT_FALSE(TRegistryHelper().KeyExists(system->GetRegistryKey(prkZorvik)));
    EXPECT_TRUE(presenter.Titles.empty());
}

TEST_F(SystemTest, StartupOpensEveryCameraStreamsOnTheFirstAndShutdownUndoesAll) {
    // The version text takes one number from each of the last three hexadecimal digits: 0x0309
    // reads "3.0.9".
    ASSERT_EQ(sim->Configure("version = 0x0309"), "");
    system->Startup();
    EXPECT_TRUE(presenter.Titles.empty());
    ASSERT_TRUE(system->Loaded());
    EXPECT_EQ(system->VersionAsString(), "3.0.9");
    ASSERT_EQ(system->Cameras().size(), 3u);
    EXPECT_EQ(log->LoadedNames, Names{SIMDRIVER_LIBRARY});
    // Take hands over the events collected since the last Take and empties the log. The order
    // matters to subscribers: all the cameras are added before the first one opens, all are open
    // before one becomes active, and OnStarted comes last.
    EXPECT_EQ(log->Take(), (Names{"OnDriverLoading", "OnLoad", "OnCameraAdd", "OnCameraAdd", "OnCameraAdd",
                                  "OnCameraOpen", "OnCameraOpen", "OnCameraOpen", "OnActiveCameraChange",
                                  "OnStarted"}));
    for (TZorvikCameraInterface* c : system->Cameras()) EXPECT_TRUE(c->IsOpen());
    EXPECT_EQ(system->ActiveCamera(), system->Cameras()[0]);
    EXPECT_TRUE(system->Cameras()[0]->ActiveCamera());
    EXPECT_EQ(system->Cameras()[0]->DisplayName(), "My Camera");
    EXPECT_EQ(system->Cameras()[1]->DisplayName(), "My Other Camera");
    {
        // The sink holds on to the active camera, so its scope ends before Shutdown takes that
        // camera away.
        TFrameSink sink(system->ActiveCamera());
        EXPECT_TRUE(system->ActiveCamera()->LiveView()->Enabled());
        EXPECT_TRUE(PumpUntil([&] { return sink.Frames >= 3; }));
    }
    // a subscriber that removes itself while OnShutdown is sent
    struct TLeaver : TObject {
        TZorvikSystemInterface* S;
        int Calls = 0;
        void Shutdown(TZorvikSystemInterface*) {
            ++Calls;
            // Removing a handler while its own event is being sent must neither break off the
            // sending nor call it a second time; the count of 1 below checks this.
            S->OnShutdown()->Remove(this, &TLeaver::Shutdown);
        }
    } leaver;
    leaver.S = system.get();
    system->OnShutdown()->Add(&leaver, &TLeaver::Shutdown);
    // handlers of a camera's close and deletion walk the list: it holds only cameras that are alive
    struct TWalker : TObject {
        TZorvikSystemInterface* S;
        std::vector<size_t> Seen;
        void Closed(TZorvikCameraInterface*) {
            Seen.push_back(S->Cameras().size());
            // Reading a name touches the camera object itself, so a camera already freed but still
            // listed would be used here and not merely counted.
            for (TZorvikCameraInterface* c : S->Cameras()) (void)c->DisplayName();
        }
    } walker;
    walker.S = system.get();
    system->OnCameraClose()->Add(&walker, &TWalker::Closed);
    system->OnCameraDeleting()->Add(&walker, &TWalker::Closed);

    // Shutdown closes the cameras, clears the active camera, deletes the cameras, unloads the
    // library and then sends OnShutdown. The expected events below fix that order.
    system->Shutdown();
    EXPECT_EQ(leaver.Calls, 1);
    // The first three entries come from the closes, when the list is still full. The others come
    // from the deletions: a camera is still listed while its own OnCameraDeleting is sent and is
    // gone before the next one's, hence 3, 2, 1.
    EXPECT_EQ(walker.Seen, (std::vector<size_t>{3, 3, 3, 3, 2, 1})) << "every camera closes before the cameras go";
    EXPECT_EQ(system->OnShutdown()->Count(), 0);
    EXPECT_FALSE(system->Loaded());
    EXPECT_TRUE(system->Cameras().empty());
    EXPECT_EQ(system->ActiveCamera(), nullptr);
    EXPECT_EQ(log->Take(), (Names{"OnCameraClosing", "OnCameraClose", "OnCameraClosing", "OnCameraClose",
                                  "OnCameraClosing", "OnCameraClose", "OnActiveCameraChange(none)", "OnCameraDeleting",
                                  "OnCameraDeleting", "OnCameraDeleting", "OnUnloading", "OnUnload", "OnShutdown"}));
    // the settings were written last
    TRegistryHelper reg;
    ASSERT_TRUE(reg.OpenKey(system->GetRegistryKey(prkLiveLinks), false));
    // The store began empty, so this value can only have been written during the run: 2 is
    // llaTwoWayEdit, the start-up default. The fallback of -1 tells a value that was not written
    // from a stored one.
    EXPECT_EQ(reg.GetInteger("Action", -1), 2);
}

// Start-up on an empty store replaces the construction values with the defaults for a first
// launch. Unloading the driver leaves the options as they are, so they can be checked afterwards.
TEST_F(SystemTest, EmptyStoreGivesTheStartupDefaultsAndCreatesTheKeys) {
    system->SetAutoLoad(false);  // stays: AutoLoad is read from the store
    log->Take();
    system->Startup();
    EXPECT_TRUE(system->Loaded());  // the empty store says load
    UnloadAndWait();
    EXPECT_EQ(system->LiveViewStatisticOptions(),
              (TLiveViewStatisticsOptions{soMinimum, soMaximum, soMean, soPerChannelColor}));
    EXPECT_EQ(system->LiveLinkAction(), llaTwoWayEdit);
    EXPECT_TRUE(system->LiveLinkNotifyAutoUnlink());
    EXPECT_EQ(system->AutoExposeTarget(), 80);
    EXPECT_EQ(system->AutoExposeLowLightThreshold(), 200);
    EXPECT_EQ(system->GammaOptions(), TGammaOptions{goColor});
    EXPECT_EQ(system->GammaMono(), 0);
    EXPECT_EQ(system->GammaColor(), 8);
    EXPECT_EQ(system->ExposureTimeUnits(), TZorvikTimeUnits{tuAsEntered});
    EXPECT_EQ(system->MovieDurationTimeUnits(), TZorvikTimeUnits{tuAsEntered});
    EXPECT_EQ(system->IntervalTimeUnits(), TZorvikTimeUnits{tuAsEntered});
    EXPECT_EQ(system->TemperatureUnits(), tmCelsius);
    EXPECT_EQ(system->TimeLapseIntegrity(), tiSkipFrames);
    EXPECT_TRUE(system->TimeLapseNotifyCollision());
    // This default is the lowest driver version accepted, which is why a simulated 0x0308 is
    // refused elsewhere in these tests.
    EXPECT_EQ(system->MinimumVersion(), 0x0309);
    EXPECT_FALSE(ZorvikDiagnostics().Enabled);
    TRegistryHelper reg;
    // Shutdown has not run here, so the keys exist although the settings have not been written at
    // the program's end.
    for (TZorvikRegistryKey k : {prkDiagnostics, prkSystem, prkStartup, prkLiveLinks, prkAutoExposure, prkAcquisition,
                                 prkMovies, prkAutoNaming})
        EXPECT_TRUE(reg.KeyExists(system->GetRegistryKey(k))) << system->GetRegistryKey(k);
}

// Two separate switches can stop the loading. In both cases Startup returns before its first
// event, so not even OnStarted is sent. That differs from a driver that was tried and given up,
// where OnStarted still follows.
TEST_F(SystemTest, AutoLoadOffOrTheDiagnosticSwitchStopsStartupSilently) {
    Store("Startup", [](TRegistryHelper& r) { r.PutBool("AutoLoadDriver", false); });
    system->Startup();
    EXPECT_FALSE(system->Loaded());
    EXPECT_FALSE(system->AutoLoad());
    EXPECT_TRUE(log->Take().empty());

    // Loading is allowed again in the startup settings, so only the diagnostic switch can be what
    // stops the second start-up.
    Store("Startup", [](TRegistryHelper& r) { r.PutBool("AutoLoadDriver", true); });
    Store("Diagnostics", [](TRegistryHelper& r) {
        r.PutBool("Enabled", true);
        r.PutBool("DisableAutoLoadZorvik", true);
    });
    system->Startup();
    EXPECT_FALSE(system->Loaded());
    EXPECT_TRUE(log->Take().empty());
}

TEST_F(SystemTest, AutoStartLiveViewOffOpensTheCamerasWithoutLiveView) {
    Store("Startup", [](TRegistryHelper& r) { r.PutBool("AutoStartLiveView", false); });
    std::vector<bool> shown;
    // The address is not a real widget. That works because the shower registered below only
    // records the call and does not touch the window.
    RegisterZorvikFormFactory(TZorvikFormKind::LiveView, [] { return reinterpret_cast<QWidget*>(0x10); });
    RegisterZorvikFormShower([&](QWidget*, bool) { shown.push_back(true); });
    system->Startup();
    // Factories are registered for the whole process, not for one system. An empty one takes the
    // registration back, so that a later test does not get this false window.
    RegisterZorvikFormFactory(TZorvikFormKind::LiveView, {});
    ASSERT_NE(system->ActiveCamera(), nullptr);
    // The camera is open and active all the same; the switch holds back only the streaming and the
    // live view window.
    EXPECT_FALSE(system->ActiveCamera()->LiveView()->Enabled());
    EXPECT_TRUE(shown.empty());
    system->Shutdown();
}

TEST_F(SystemTest, StartupShowsTheLiveViewWindowWhenItsFactoryIsRegistered) {
    std::vector<std::pair<QWidget*, bool>> shown;
    // A made-up address that is compared and passed on but not dereferenced.
    QWidget* const window = reinterpret_cast<QWidget*>(0x10);
    RegisterZorvikFormShower([&](QWidget* w, bool modal) { shown.emplace_back(w, modal); });
    system->Startup();  // no factory yet: nothing shown
    EXPECT_TRUE(shown.empty());
    system->Shutdown();
    RegisterZorvikFormFactory(TZorvikFormKind::LiveView, [&] { return window; });
    system->Startup();
    RegisterZorvikFormFactory(TZorvikFormKind::LiveView, {});
    ASSERT_EQ(shown.size(), 1u);
    // The second value is the modal flag. The live view window must be shown without blocking,
    // since a modal one would hold up the start-up until it was closed.
    EXPECT_EQ(shown[0], std::make_pair(window, false));
    system->Shutdown();
}

// A camera that cannot be opened is shown; the others are opened, the first
// open one becomes active and OnStarted is sent.
TEST_F(SystemTest, OneCameraFailingToOpenLeavesTheOthersStarting) {
    // The third argument is the number of calls to refuse. With 1, only the first camera's open
    // fails and the two after it go through.
    ASSERT_TRUE(sim->sim_fail("qv_cam_open", 1, 1, 42));
    system->Startup();
    ASSERT_EQ(system->Cameras().size(), 3u);
    // One dialog for one failed camera; the failure does not leave Startup as an exception.
    EXPECT_EQ(presenter.Titles.size(), 1u);
    EXPECT_FALSE(system->Cameras()[0]->IsOpen());
    EXPECT_TRUE(system->Cameras()[1]->IsOpen());
    EXPECT_TRUE(system->Cameras()[2]->IsOpen());
    EXPECT_EQ(system->ActiveCamera(), system->Cameras()[1]);
    EXPECT_TRUE(system->ActiveCamera()->LiveView()->Enabled());
    EXPECT_EQ(log->Take().back(), "OnStarted");
    system->Shutdown();
}

// A live view the driver refuses to start at start-up is shown as the
// camera-open failure is, and the start-up goes on to its end.
TEST_F(SystemTest, LiveViewRefusedAtStartupIsShownAndStartupEnds) {
    ASSERT_TRUE(sim->sim_fail("qv_exp_start_cont", 1, 1, 42));
    ASSERT_NO_THROW(system->Startup());
    sim->sim_clear_faults();
    EXPECT_EQ(presenter.Titles, Names{"Failure to start Live View"});
    ASSERT_NE(system->ActiveCamera(), nullptr);
    // IsLive tells whether the camera streams, which the refused start prevented. The camera is
    // still open and remains the active one.
    EXPECT_FALSE(system->ActiveCamera()->IsLive());
    EXPECT_EQ(log->Take().back(), "OnStarted");
    system->Shutdown();
}

// The system goes down (shut down, or destroyed) from inside an auto-exposure
// run: from a queued main-thread call or from the low-light question. The run
// is ended first and its camera freed only once the run has returned.
TEST_F(SystemTest, ShutdownOrDestructionInsideAnAutoExposureRunEndsTheRunFirst) {
    // With no flux and a flat, still scene, a longer exposure brings no more light. The run
    // therefore cannot reach its target and comes to the low-light question, which gives the
    // second way its moment to go down.
    ASSERT_EQ(sim->Configure(std::string(SmallSimCameras) + "camera0.scene = flat\ncamera0.motion = 0\n"
                                                             "camera0.flux = 0\ncamera0.offset = 100\n"),
              "");
    enum TWay { Queued, Question, Destroyed };
    for (TWay way : {Queued, Question, Destroyed}) {
        SCOPED_TRACE(int(way));
        // A way that destroyed the system leaves none to the way after it, so one is set up here
        // as needed. The log comes after the system because it subscribes to it.
        if (!system) {
            system = std::make_unique<TZorvikSystem>();
            system->SetDriverName(SIMDRIVER_LIBRARY);
            log = std::make_unique<TSystemEventLog>(system.get());
        }
        system->Startup();
        TZorvikCameraInterface* camera = system->ActiveCamera();
        ASSERT_NE(camera, nullptr);
        auto down = [&] {
            if (way == Destroyed) {
                // The log goes first, while the system it subscribed to still exists.
                log.reset();
                system.reset();
            } else {
                system->Shutdown();
            }
        };
        int questions = 0;
        presenter.OnExecute = [&](const TTaskDialog& Dialog) {
            ++questions;
            // Only the first question takes the system down. If the run asked again, a second
            // shutdown would hide the fault that the count of questions is there to show.
            if (way == Question && questions == 1) down();
            return 0;  // retry: a run that was not ended asks again
        };
        // The call is queued, not made here: it runs when the main thread next handles its queue,
        // which is inside AutoExpose below.
        if (way != Question) TThread::ForceQueue(nullptr, down);
        // The run must return normally although its camera is closed under it. From here on the
        // camera pointer may be dangling and must not be used; the checks below go through the
        // system instead.
        camera->AutoExpose(2);
        // The handler holds references to locals of this loop pass, so it is taken out before they
        // end.
        presenter.OnExecute = nullptr;
        // The Question way asks exactly once before it goes down; the two queued ways may end the
        // run before it has asked at all. A second question would mean that the run went on after
        // the shutdown.
        EXPECT_LE(questions, 1);
        if (system) {
            EXPECT_FALSE(system->Loaded());
            EXPECT_TRUE(system->Cameras().empty());
            const Names names = log->Take();
            EXPECT_NE(std::find(names.begin(), names.end(), "OnCameraClose"), names.end());
        }
        // This holds for the destroyed system too: its destructor has to release the library just
        // as Shutdown does.
        EXPECT_FALSE(IsZorvikLibraryLoaded());
    }
}

// ---- driver failures -------------------------------------------------------------------

TEST_F(SystemTest, OldDriverVersionIsRefusedAndContinueLeavesTheSystemUnloaded) {
    // One below the default minimum of 0x0309, the nearest version that must be refused.
    ASSERT_EQ(sim->Configure("version = 0x0308"), "");
    // Answers are used up in order, one for each dialog shown.
    Answer({Continue1});
    system->Startup();
    EXPECT_EQ(presenter.Titles, Names{"Zorvik camera driver needs updating"});
    EXPECT_FALSE(system->Loaded());
    // OnLoad is absent because the driver was refused, but the start-up as such still ends with
    // OnStarted.
    EXPECT_EQ(log->Take(), (Names{"OnDriverLoading", "OnStarted"}));

    // Update loads the library again and initialises anew: still too old
    presenter.Titles.clear();
    Answer({RetryOrInstall, Continue1});
    // Load on its own is not a start-up, so OnStarted does not appear in the events below. Each
    // attempt sends its own OnDriverLoading: the first, and the one after the update answer.
    system->Load(false);
    EXPECT_EQ(presenter.Titles.size(), 2u);
    EXPECT_EQ(log->Take(), (Names{"OnDriverLoading", "OnDriverLoading"}));
    EXPECT_FALSE(system->Loaded());
}

TEST_F(SystemTest, AStoredMinimumOfZeroAcceptsEveryVersion) {
    ASSERT_EQ(sim->Configure("version = 0x0001"), "");
    // A stored zero is a real value and not a sign that nothing was stored. If it were replaced
    // with the default of 0x0309, version 0x0001 would be refused.
    Store("System", [](TRegistryHelper& r) { r.PutInteger("MinimumZorvikVersion", 0); });
    system->Startup();
    EXPECT_TRUE(system->Loaded());
    EXPECT_EQ(system->VersionAsString(), "0.0.1");
    system->Shutdown();
}

// A driver without cameras is a usable state, unlike one that is too old: continuing here leaves
// the system loaded with an empty camera list.
TEST_F(SystemTest, NoCameraWithRetryThenContinueGivesALoadedSystemWithoutCameras) {
    ASSERT_EQ(sim->Configure("cameras ="), "");
    Answer({RetryOrInstall, Continue1});
    system->Startup();
    EXPECT_EQ(presenter.Titles, (Names{"Camera not detected", "Camera not detected"}));
    EXPECT_TRUE(system->Loaded());
    EXPECT_TRUE(system->Cameras().empty());
    EXPECT_EQ(system->ActiveCamera(), nullptr);
    // The retry runs the loading again, hence two OnDriverLoading. OnLoad is sent once, when the
    // user accepts going on without a camera.
    EXPECT_EQ(log->Take(), (Names{"OnDriverLoading", "OnDriverLoading", "OnLoad", "OnStarted"}));
    system->Load(false);  // loaded: nothing happens
    EXPECT_TRUE(log->Take().empty());
    system->Shutdown();
    EXPECT_FALSE(system->Loaded());
    // There was no camera to close and none active, so neither camera events nor
    // OnActiveCameraChange precede the unloading.
    EXPECT_EQ(log->Take(), (Names{"OnUnloading", "OnUnload", "OnShutdown"}));
    system->Unload();  // not loaded: nothing happens
    EXPECT_TRUE(log->Take().empty());
}

TEST_F(SystemTest, InitialisationFailureWithInstallLoadsAgainAndSucceeds) {
    // Only one initialisation is refused. The install answer loads the library again and the
    // second initialisation succeeds, so a single answer is enough.
    ASSERT_TRUE(sim->sim_fail("qv_zorvik_init", 1, 1, 7));
    Answer({RetryOrInstall});
    system->Startup();
    EXPECT_EQ(presenter.Titles, Names{"Zorvik initialization failure"});
    EXPECT_TRUE(system->Loaded());
    EXPECT_EQ(system->Cameras().size(), 3u);
    system->Shutdown();

    presenter.Titles.clear();
    ASSERT_TRUE(sim->sim_fail("qv_zorvik_init", 1, 1, 7));
    // The same single failure, but giving up means no second attempt: the system stays unloaded
    // although another try would have worked.
    Answer({Continue1});
    system->Load(false);
    EXPECT_EQ(presenter.Titles.size(), 1u);
    EXPECT_FALSE(system->Loaded());
}

// The program's chooser asks through the desktop's file dialogs: an open
// dialog for one existing file with the request's texts, hidden files listed.
TEST(DriverFileDialog, TheChooserAsksThroughTheFileDialogs) {
    TZorvikDriverFileRequest request;
    request.Title = "Select Zorvik Driver";
    request.FileNameLabel = "Zorvik File:";
    request.DefaultSuffix = "so";
    TTempFolder folder;  // the dialog starts in the request's folder when it exists
    request.Folder = folder.Path();
    request.FileName = "libzorvik64.so";
    request.Filters = {{"Zorvik Drivers", "libzorvik*.so"}, {"All Drivers", "*.so"}};
    // Counted from 0 in the request but from 1 in the dialog, so 1 here must arrive there as
    // filter index 2.
    request.SelectedFilter = 1;
    TScriptedFileDialogs dialogs;
    TZorvikDriverFileDialog chooser;
    std::string path = "unchanged";
    // No answer is scripted yet, which the dialogs treat as a cancel. The caller's path must then
    // be left alone.
    EXPECT_FALSE(chooser.Choose(request, path));  // cancelled
    EXPECT_EQ(path, "unchanged");
    dialogs.Answers.push_back({{"/opt/x/libzorvik64.so"}, 2});  // an answer anywhere
    ASSERT_TRUE(chooser.Choose(request, path));
    EXPECT_EQ(path, "/opt/x/libzorvik64.so");
    ASSERT_EQ(dialogs.Shown.size(), 2u);
    // The first dialog shown is the cancelled one; it was filled from the same request as the
    // second.
    const TFileDialog& d = dialogs.Shown[0];
    EXPECT_EQ(d.Kind, TFileDialogKind::Open);
    EXPECT_TRUE(d.Classic && d.FileMustExist && d.ShowHidden);
    EXPECT_FALSE(d.MultiSelect);
    EXPECT_EQ(d.Title, "Select Zorvik Driver");
    EXPECT_EQ(d.FileNameLabel, "Zorvik File:");
    EXPECT_EQ(d.Folder, folder.Path());
    EXPECT_EQ(d.FileName, "libzorvik64.so");
    EXPECT_EQ(d.DefaultExt, "so");
    ASSERT_EQ(d.Filters.size(), 2u);
    EXPECT_EQ(DesktopNameFilter(d.Filters[0]), "Zorvik Drivers (libzorvik*.so)");
    EXPECT_EQ(d.FilterIndex, 2);
    request.SelectedFilter = 5;  // none of the types
    // With two filters, 5 is out of range. It becomes 0, which selects none, since the dialog's
    // own count starts at 1.
    EXPECT_EQ(DriverFileDialog(request).FilterIndex, 0);
}

// A missing driver file: Search browses; a cancelled browse shows the same
// failure again; a chosen file becomes the driver name without notification.
TEST_F(SystemTest, MissingDriverIsFoundByBrowsingAndBecomesTheDriverName) {
    // A path inside the test's own settings folder, in a subfolder that is not created, so it
    // cannot exist on the machine by chance.
    const std::string missing = settings->Path() + "/nowhere/libzorvik64.so";
    system->SetDriverName(missing);
    log->Take();
    // One entry for each browse: the empty path stands for a cancelled dialog, the second names a
    // driver that loads.
    chooser.Paths = {"", SIMDRIVER_LIBRARY};
    Answer({SearchChoice, SearchChoice});
    system->Load(false);
    EXPECT_EQ(presenter.Titles, (Names{"Zorvik camera driver not found", "Zorvik camera driver not found"}));
    ASSERT_EQ(chooser.Requests.size(), 2u);
    const TZorvikDriverFileRequest& r = chooser.Requests[0];
    EXPECT_EQ(r.Title, "Select Zorvik Driver");
    EXPECT_EQ(r.FileNameLabel, "Zorvik File:");
    ASSERT_EQ(r.Filters.size(), 2u);
    EXPECT_EQ(r.Filters[0].Mask, "libzorvik*.so");
    EXPECT_EQ(r.Filters[1].Mask, "*.so");
    EXPECT_EQ(r.SelectedFilter, 0);
    // The cancelled browse goes back to the path already set and tries it again, so it appears
    // twice before the chosen file.
    EXPECT_EQ(log->LoadedNames, (Names{missing, missing, SIMDRIVER_LIBRARY}));
    EXPECT_TRUE(system->Loaded());
    EXPECT_EQ(system->DriverName(), SIMDRIVER_LIBRARY);
    const Names events = log->Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "OnDriverNameChange"), 0);
    system->Unload();

    // Install tries the same path again; Continue gives up
    system->SetDriverName(missing);
    presenter.Titles.clear();
    log->LoadedNames.clear();
    // Install does not ask for a file. It repeats the load with the name unchanged, which gives
    // the same failure and a second dialog, where 2 is the answer that gives up.
    Answer({InstallChoice, SearchContinue});
    system->Load(false);
    EXPECT_EQ(presenter.Titles.size(), 2u);
    EXPECT_EQ(log->LoadedNames, (Names{missing, missing}));
    EXPECT_FALSE(system->Loaded());
}

TEST_F(SystemTest, LibrariesThatDoNotLoadOrLackAnExportAreOfferedAgain) {
    const std::string junk = settings->Path() + "/libzorvik64.so";
    // The file exists, so the search for it succeeds and the failure comes from loading it. That
    // is why this case has another title than a file that is not found.
    std::ofstream(junk) << "not a library";
    struct TCase {
        std::string Path;
        std::string Title;
    };
    for (const TCase& c : {TCase{junk, "Zorvik camera driver failed to load"},
                           TCase{SIMDRIVER_LIBRARY_NO_NAME_ABORT, "Zorvik camera driver problem"}}) {
        system->SetDriverName(c.Path);
        presenter.Titles.clear();
        log->LoadedNames.clear();
        Answer({RetryOrInstall, Continue1});
        system->Load(false);
        // The first answer tries the same file again and the second gives up, so each title and
        // each path appears exactly twice.
        EXPECT_EQ(presenter.Titles, (Names{c.Title, c.Title})) << c.Path;
        EXPECT_EQ(log->LoadedNames, (Names{c.Path, c.Path}));
        EXPECT_FALSE(system->Loaded());
    }
}

TEST_F(SystemTest, DriverNameIsTrimmedAndOnlyAnAbsolutePathIsOpened) {
    log->Take();
    // Blanks, a tab and a line break are cut from both ends before the name is compared with the
    // current one.
    system->SetDriverName(std::string("  \t") + SIMDRIVER_LIBRARY + " \n");
    EXPECT_EQ(system->DriverName(), SIMDRIVER_LIBRARY);
    EXPECT_TRUE(log->Take().empty());  // unchanged after trimming
    // A bare file name would leave it to the dynamic loader to search its own folders. It is
    // accepted as a name but counts as not found when loading.
    system->SetDriverName("libzorvik64.so");
    EXPECT_EQ(log->Take(), Names{"OnDriverNameChange"});
    Answer({SearchContinue});
    system->Load(false);
    EXPECT_EQ(presenter.Titles, Names{"Zorvik camera driver not found"});
    EXPECT_FALSE(system->Loaded());
}

TEST_F(SystemTest, CallTracingIsInstalledAfterLoadingAndTakenOutWithTheLibrary) {
    // The diagnostic switches are shared by the whole process and not owned by the system, so a
    // test that sets one also clears it.
    ZorvikDiagnostics().EnableCallTracing = true;
    ASSERT_FALSE(IsZorvikTraceInstalled());
    system->Load(false);
    EXPECT_TRUE(IsZorvikTraceInstalled());
    // Unloading has to go by whether tracing is installed and not by the switch. Otherwise the
    // trace would stay in place after the library it belongs to has gone.
    ZorvikDiagnostics().EnableCallTracing = false;  // switched off meanwhile
    system->Unload();
    EXPECT_FALSE(IsZorvikTraceInstalled());
}

// ---- options --------------------------------------------------------------------------

TEST_F(SystemTest, SettersClampAndNotifyOnlyOnChange) {
    log->Take();
    // The target is held between 40 and 90 and the threshold between 50 and 500, so 95 becomes 90.
    system->SetAutoExposeTarget(95);
    EXPECT_EQ(system->AutoExposeTarget(), 90);
    // The value is compared after it has been limited: 90 is already set, so this call sends
    // nothing. Five calls to the two setters therefore give four events.
    system->SetAutoExposeTarget(90);
    system->SetAutoExposeTarget(10);
    EXPECT_EQ(system->AutoExposeTarget(), 40);
    system->SetAutoExposeLowLightThreshold(1000);
    EXPECT_EQ(system->AutoExposeLowLightThreshold(), 500);
    system->SetAutoExposeLowLightThreshold(-5);
    EXPECT_EQ(system->AutoExposeLowLightThreshold(), 50);
    EXPECT_EQ(log->Take(), Names(4, "OnAutoExposeOptionChange"));

    struct TCase {
        std::function<void()> Set;
        const char* Event;
    };
    // Each row sets a value that differs from the current one; a row that did not would send
    // nothing and fail. The event name is the one notification expected, and several options share
    // one.
    const TCase cases[] = {
        {[&] { system->SetAutoLoad(false); }, "OnAutoLoadChange"},
        {[&] { system->SetAutoOpenCamera(false); }, "OnAutoOpenCameraChange"},
        {[&] { system->SetAutoStartLiveView(false); }, "OnAutoStartLiveViewChange"},
        {[&] { system->SetDriverName("/x/libzorvik64.so"); }, "OnDriverNameChange"},
        {[&] { system->SetLiveViewStatisticOptions({soMean}); }, "OnLiveViewOptionChange"},
        {[&] { system->SetLiveLinkAction(llaUnlinkOnWrite); }, "OnLiveViewOptionChange"},
        {[&] { system->SetLiveLinkNotifyAutoUnlink(true); }, "OnLiveViewOptionChange"},
        {[&] { system->SetGammaOptions({goMonochrome}); }, "OnGammaOptionChange"},
        {[&] { system->SetGammaMono(3); }, "OnGammaOptionChange"},
        {[&] { system->SetGammaColor(5); }, "OnGammaOptionChange"},
        {[&] { system->SetExposureTimeUnits({tuSec}); }, "OnTimeUnitsOptionChange"},
        {[&] { system->SetMovieDurationTimeUnits({tuMin}); }, "OnTimeUnitsOptionChange"},
        {[&] { system->SetIntervalTimeUnits({tuHour}); }, "OnTimeUnitsOptionChange"},
        {[&] { system->SetTemperatureUnits(tmKelvin); }, "OnTemperatureUnitsOptionChange"},
        {[&] { system->SetTimeLapseIntegrity(tiStopMovie); }, "OnTimeLapseIntegrityChange"},
        {[&] { system->SetTimeLapseNotifyCollision(false); }, "OnTimeLapseIntegrityChange"},
        {[&] { system->SetTrackGlobalPercentiles(true); }, "OnPercentileOptionChange"},
        {[&] { system->SetPercentileLoThreshold(2.5); }, "OnPercentileOptionChange"},
        {[&] { system->SetPercentileHiThreshold(97.5); }, "OnPercentileOptionChange"},
    };
    for (const TCase& c : cases) {
        c.Set();
        // Take below covers both calls, so a single entry shows that the first call notified and
        // the second did not.
        c.Set();  // the same value again sends nothing
        EXPECT_EQ(log->Take(), Names{c.Event}) << c.Event;
    }
    // a NaN percentile counts as a change every time
    system->SetPercentileLoThreshold(std::numeric_limits<double>::quiet_NaN());
    // NaN is unequal even to itself, so a test for inequality finds a difference although the
    // value is the same.
    system->SetPercentileLoThreshold(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(log->Take().size(), 2u);
    // auto-name settings and prefix send nothing
    system->SetAutoNamePrefix("Cell");
    // The prefix is kept in the auto-name settings and not beside them, so both ways of reading it
    // agree.
    EXPECT_EQ(system->AutoNameSettings().Prefix, "Cell");
    EXPECT_TRUE(log->Take().empty());
}

// The option is passed on to the parameters of the cameras that are open. The third camera is
// closed first, so the setter also has to get past one without parameters.
TEST_F(SystemTest, LiveLinkActionReachesEveryOpenCamera) {
    system->Startup();
    system->Cameras()[2]->Close();
    system->SetLiveLinkAction(llaUnlinkOnWrite);
    EXPECT_EQ(system->Cameras()[0]->Params()->LiveLinkAction(), llaUnlinkOnWrite);
    EXPECT_EQ(system->Cameras()[1]->Params()->LiveLinkAction(), llaUnlinkOnWrite);
    system->Shutdown();
}

TEST_F(SystemTest, ActiveCameraCarriesTheLiveViewWishToTheNewCamera) {
    system->Startup();
    TZorvikCameraInterface* first = system->Cameras()[0];
    TZorvikCameraInterface* second = system->Cameras()[1];
    log->Take();
    system->SetActiveCamera(first);  // already active: nothing
    EXPECT_TRUE(log->Take().empty());

    system->SetActiveCamera(second);
    EXPECT_EQ(log->Take(), Names{"OnActiveCameraChange"});
    // Changing the active camera moves live view: it is switched off on the camera left behind and
    // given to the new one if the old one had it.
    EXPECT_FALSE(first->LiveView()->Enabled());
    EXPECT_FALSE(first->IsLive());
    EXPECT_TRUE(second->LiveView()->Enabled());
    {
        TFrameSink sink(second);
        EXPECT_TRUE(PumpUntil([&] { return sink.Frames >= 2; }));
    }
    // from a camera without live view the wish is off
    second->LiveView()->SetEnabled(false);
    second->SetActiveCamera(false);  // does nothing
    EXPECT_EQ(system->ActiveCamera(), second);
    system->SetActiveCamera(first);
    // The first camera lost its live view when it was left, and the second had its own switched
    // off, so there is nothing to carry back.
    EXPECT_FALSE(first->LiveView()->Enabled());
    system->SetActiveCamera(nullptr);
    EXPECT_EQ(log->Take().back(), "OnActiveCameraChange(none)");
    system->Shutdown();
}

// Unload Camera Driver during a capture ends it as Close does: the active
// camera stays active until it has closed, so that whatever follows it (the
// ribbon's progress, live view's pause) sees the capture end before the
// camera goes; the movie's frames become its document. After the driver is
// loaded again and the camera opened, live view streams.
TEST_F(SystemTest, UnloadDuringACaptureEndsItAsCloseDoes) {
    enum class TCapture { Movie, Still };
    struct TRow {
        const char* Name;
        TCapture Capture;
    };
    for (const TRow& row : {TRow{"movie", TCapture::Movie}, TRow{"still", TCapture::Still}}) {
        SCOPED_TRACE(row.Name);
        system->Startup();
        ASSERT_TRUE(system->Loaded());
        TZorvikCameraInterface* camera = system->ActiveCamera();
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(camera->LiveView()->Enabled());
        struct TFollower : TObject {
            TZorvikCameraInterface* Camera = nullptr;
            int Movies = 0, Left = 0;
            bool CaptureOverWhenLeft = false;
            void Active(TZorvikCameraInterface* Sender) {
                // A null sender means that no camera is active any more. Other changes, such as
                // the one at start-up, are not what this follower counts.
                if (Sender) return;
                ++Left;
                // The states are read inside the event because afterwards the camera is deleted
                // and the pointer is no longer valid.
                const TCameraStates states = Camera->States();
                CaptureOverWhenLeft =
                    !states.Contains(csMovie) && !states.Contains(csImage) && !states.Contains(csAcquiring);
            }
            // the camera frees the movie
            void Movie(TZorvikCameraInterface*, TArray, TFrameContext, bool&) { ++Movies; }
        } follower;
        follower.Camera = camera;
        // This subscription is on the system, which outlives the follower, so it is removed
        // further down. The one on the camera's OnMovie needs no removal, since the unload takes
        // the camera away.
        system->OnActiveCameraChange()->Add(&follower, &TFollower::Active);
        camera->OnMovie()->Add(&follower, &TFollower::Movie);
        // The pointer argument only carries the type and is always null. The parameter is looked
        // up by the type's Identity, and the cast gives null if it is of another type.
        auto param = [&]<class T>(T*) { return dynamic_cast<T*>(camera->Params()->FindParam(T::Identity)); };
        if (row.Capture == TCapture::Movie) {
            // An unlimited movie cannot end by itself, so the unload is what has to end it. Index
            // 3 is used for the movie throughout and index 2 for the still.
            param((TZorvikParamMovieMethod*)nullptr)->SetValue(3, mmUnlimited);
            param((TZorvikParamMovieTrigger*)nullptr)->SetValue(3, ftNoDelay);
            param((TZorvikParamExposureTime*)nullptr)->SetValue(3, 1'000'000);
            camera->AcquireMovie(3, nullptr);
            auto* recording = dynamic_cast<TZorvikCamera*>(camera);
            ASSERT_NE(recording, nullptr);
            // Waits until some frames are there, so that the ended movie has something to hand on.
            ASSERT_TRUE(PumpUntil([&] { return recording->MovieFramesQueued() >= 3; }));
        } else {
            // an exposure far longer than the test
            param((TZorvikParamExposureTime*)nullptr)->SetValue(2, std::int64_t(600) * 1'000'000'000);
            // 600 times 1,000,000,000 ns is ten minutes of exposure, so the image cannot finish
            // before the unload. The call does not wait for it, and the state can be checked
            // straight away.
            camera->AcquireImage(2, nullptr);
            ASSERT_TRUE(camera->States().Contains(csImage));
        }
        UnloadAndWait();
        EXPECT_EQ(follower.Left, 1);
        EXPECT_TRUE(follower.CaptureOverWhenLeft);
        // The ended movie is handed on once with the frames it has; the unfinished still gives no
        // movie.
        EXPECT_EQ(follower.Movies, row.Capture == TCapture::Movie ? 1 : 0);
        // The follower ends with this pass of the loop, and the second unload below would call it
        // once more.
        system->OnActiveCameraChange()->Remove(&follower, &TFollower::Active);
        // the driver again, and the camera: live view streams
        system->Startup();
        ASSERT_TRUE(system->Loaded());
        ASSERT_NE(system->ActiveCamera(), nullptr);
        EXPECT_TRUE(system->ActiveCamera()->LiveView()->Enabled());
        {
            TFrameSink sink(system->ActiveCamera());
            EXPECT_TRUE(PumpUntil([&] { return sink.Frames >= 2; }));
        }
        EXPECT_TRUE(presenter.Titles.empty());
        UnloadAndWait();
    }
}

TEST_F(SystemTest, SuggestedNamesAutoNamesAndVersionText) {
    const Names expected = {"My Camera",
                            "My Other Camera",
                            "Mon troisi\u00e8me et favori cam\u00e9ra",
                            "\u79c1\u306e\u7b2c\u56db\u306e\u6804\u5149\u30ab\u30e1\u30e9",
                            "Kameranummer 5",
                            "\u041a\u0430\u043c\u0435\u0440\u0430 6: \u0417\u0432\u0435\u0440\u044c",
                            "Hver hefur sj\u00f6 myndav\u00e9lar?"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(system->GetSuggestedDisplayName(i), expected[i]);
    // Seven names are built in, for indexes 0 to 6. Any other number, a negative one included, is
    // put into the plain form instead of reaching outside the list.
    EXPECT_EQ(system->GetSuggestedDisplayName(7), "Camera 7");
    EXPECT_EQ(system->GetSuggestedDisplayName(-1), "Camera -1");

    EXPECT_EQ(system->GetAutoName(), "Image 000001");
    // Each call uses up an index, even if the caller does nothing with the name: after 1 and 2 the
    // next is 3.
    EXPECT_EQ(system->GetAutoName(), "Image 000002");
    EXPECT_EQ(system->AutoNameSettings().NextIndexSimple, 3u);
    TAutoNameSettings s = system->AutoNameSettings();
    s.Simple = false;
    s.Parts = {anpIndex};
    s.Order = {anpIndex};
    s.NextIndex = 9;
    system->SetAutoNameSettings(s);
    system->GetAutoName();
    // The name contains the index, so making it moves the counter from 9 to 10.
    EXPECT_EQ(system->AutoNameSettings().NextIndex, 10u);
    // The local copy still holds NextIndex 9, so setting it again also puts the counter back.
    // Without the index among its parts, the name does not use it up and it stays at 9.
    s.Parts = {anpYear};
    system->SetAutoNameSettings(s);
    system->GetAutoName();
    EXPECT_EQ(system->AutoNameSettings().NextIndex, 9u);
}

// ---- settings -----------------------------------------------------------------------

TEST_F(SystemTest, RegistryKeysAreTheTwentyPathsBelowTheCameraRoot) {
    const std::string root = "\\Software\\Brantwell\\Kelvra\\2.0\\Devices\\Zorvik";
    const std::pair<TZorvikRegistryKey, const char*> keys[] = {
        {prkZorvik, ""},
        {prkAcquisition, "\\Acquisition"},
        {prkAutoExposure, "\\Auto Exposure"},
        {prkAutoNaming, "\\Auto Naming"},
        {prkCameras, "\\Cameras"},
        {prkCamera, "\\Cameras\\Camera"},
        {prkCameraParams, "\\Cameras\\Camera\\Parameters"},
        {prkCameraPostProcessing, "\\Cameras\\Camera\\Post Processing"},
        {prkCameraLiveView, "\\Cameras\\Camera\\Live View"},
        {prkDiagnostics, "\\Diagnostics"},
        {prkFormsLiveView, "\\Forms\\Live View"},
        {prkFormsLiveViewLastLayout, "\\Forms\\Live View\\Last Layout"},
        {prkFormsLiveViewSavedLayouts, "\\Forms\\Live View\\Saved Layouts"},
        {prkFormsMoviePreview, "\\Forms\\Movie Preview"},
        {prkFormsMoviePreviewLastLayout, "\\Forms\\Movie Preview\\Last Layout"},
        {prkFormsZorvikExplorer, "\\Forms\\Zorvik Explorer"},
        {prkLiveLinks, "\\Live Links"},
        {prkMovies, "\\Movies"},
        {prkStartup, "\\Startup"},
        {prkSystem, "\\System"},
    };
    // A key added to the enumeration stops this test from compiling until the table has a row for
    // it.
    static_assert(std::size(keys) == ZorvikRegistryKeyCount);
    for (const auto& [key, path] : keys) EXPECT_EQ(system->GetRegistryKey(key), root + path);
}

TEST_F(SystemTest, StoredValuesAreReadByTheirRules) {
    // Only the lower 16 bits count: 0x10309 gives 0x0309.
    Store("System", [](TRegistryHelper& r) { r.PutInteger("MinimumZorvikVersion", 0x10309); });
    Store("Startup", [](TRegistryHelper& r) {
        r.PutBool("AutoLoadDriver", false);
        r.PutBool("AutoOpenCamera", false);
        r.PutBool("AutoStartLiveView", false);
    });
    Store("Live Links", [](TRegistryHelper& r) {
        r.PutInteger("Action", 3);
        r.PutBool("NotifyAutoUnlink", false);
    });
    Store("Auto Exposure", [](TRegistryHelper& r) {
        // Outside the 40 to 90 that the setter allows. Reading does not limit the value, so it
        // arrives as 150, and the threshold of 7 likewise stays below the setter's 50.
        r.PutInteger("TargetIntensity", 150);
        r.PutInteger("LowLightThreshold", 7);
    });
    Store("Acquisition", [](TRegistryHelper& r) {
        r.PutBool("ApplyMono", true);
        r.PutBool("ApplyColor", false);
        r.PutInteger("Mono", 4);
        r.PutInteger("Color", 12);
    });
    Store("Movies", [](TRegistryHelper& r) {
        // Only the low byte counts: 0x102 gives 2, which is tiStopMovie.
        r.PutInteger("TimeLapseIntegrity", 0x102);
        r.PutBool("TimeLapseNotifyCollision", false);
    });
    Store("Auto Naming", [](TRegistryHelper& r) {
        r.PutString("Prefix", "");
        r.PutBool("Simple", false);
    });
    system->Startup();
    EXPECT_EQ(system->MinimumVersion(), 0x0309);
    EXPECT_FALSE(system->AutoLoad());
    EXPECT_FALSE(system->AutoOpenCamera());
    EXPECT_FALSE(system->AutoStartLiveView());
    EXPECT_EQ(system->LiveLinkAction(), llaTwoWayEdit);  // 3 is no action
    EXPECT_FALSE(system->LiveLinkNotifyAutoUnlink());
    EXPECT_EQ(system->AutoExposeTarget(), 150);  // taken as stored
    EXPECT_EQ(system->AutoExposeLowLightThreshold(), 7);
    EXPECT_EQ(system->GammaOptions(), TGammaOptions{goMonochrome});  // a stored false removes colour
    EXPECT_EQ(system->GammaMono(), 4);
    EXPECT_EQ(system->GammaColor(), 12);
    EXPECT_EQ(system->TimeLapseIntegrity(), tiStopMovie);
    EXPECT_FALSE(system->TimeLapseNotifyCollision());
    // An empty stored prefix is replaced with the default, so automatic names do not begin with
    // nothing.
    EXPECT_EQ(system->AutoNamePrefix(), "Image");
    EXPECT_FALSE(system->AutoNameSettings().Simple);

    // 258 is 0x102, whose low byte is 2, so it reads as llaTwoWayEdit, although the 3 above was no
    // action.
    Store("Live Links", [](TRegistryHelper& r) { r.PutInteger("Action", 258); });
    Store("Movies", [](TRegistryHelper& r) { r.PutInteger("TimeLapseIntegrity", 3); });
    // Both options are first set to something else, so that what ReadOptions changes can be told
    // from what was already there.
    system->SetLiveLinkAction(llaDisable);
    system->SetTimeLapseIntegrity(tiDropFrames);
    system->ReadOptions();
    EXPECT_EQ(system->LiveLinkAction(), llaTwoWayEdit);
    // The two options treat a bad number differently: a wrong live link action falls back to the
    // default, a wrong integrity leaves the current value.
    EXPECT_EQ(system->TimeLapseIntegrity(), tiDropFrames);  // out of range: kept
}

// Shutdown writes the options, and a second system on the same store reads them. Colour gamma is
// the delicate one: it is on by default, so off survives only if a false is really stored.
TEST_F(SystemTest, WrittenOptionsReadBackAndColourGammaStaysOff) {
    system->Startup();
    system->SetGammaOptions({});
    system->SetAutoExposeTarget(55);
    system->SetLiveLinkAction(llaUnlinkOnWrite);
    system->SetAutoNamePrefix("Cell");
    system->SetAutoOpenCamera(false);
    system->SetTemperatureUnits(tmKelvin);  // not stored
    system->Shutdown();

    TZorvikSystem next;
    next.SetDriverName(SIMDRIVER_LIBRARY);
    next.SetAutoLoad(false);
    // This must come after the shutdown above, which wrote its own value. It keeps the second
    // system from loading the driver; the options are read all the same.
    Store("Startup", [](TRegistryHelper& r) { r.PutBool("AutoLoadDriver", false); });
    next.Startup();
    EXPECT_EQ(next.GammaOptions(), TGammaOptions());
    EXPECT_EQ(next.AutoExposeTarget(), 55);
    EXPECT_EQ(next.LiveLinkAction(), llaUnlinkOnWrite);
    EXPECT_EQ(next.AutoNamePrefix(), "Cell");
    EXPECT_FALSE(next.AutoOpenCamera());
    // Kelvin was not stored, so the new system starts with the default unit.
    EXPECT_EQ(next.TemperatureUnits(), tmCelsius);
    TRegistryHelper reg;
    ASSERT_TRUE(reg.OpenKey(next.GetRegistryKey(prkSystem), false));
    EXPECT_EQ(reg.GetInteger("MinimumZorvikVersion", -1), 0x0309);
    ASSERT_TRUE(reg.OpenKey(next.GetRegistryKey(prkAcquisition), false));
    // The fallback is true, so a false can only come from the store.
    EXPECT_FALSE(reg.GetBool("ApplyColor", true));
    EXPECT_FALSE(reg.GetBool("ApplyMono", true));
}

TEST_F(SystemTest, DiagnosticsOffReadsAndWritesNoSwitch) {
    // The switch is stored without "Enabled", which counts as off, so start-up must pass over it
    // and show no options dialog.
    Store("Diagnostics", [](TRegistryHelper& r) { r.PutBool("ScanDriverForErrors", true); });
    int shown = 0;
    RegisterZorvikFormShower([&](QWidget*, bool) { ++shown; });
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticOptions, [] { return reinterpret_cast<QWidget*>(0x20); });
    system->Startup();
    EXPECT_FALSE(ZorvikDiagnostics().ScanDriverForErrors);
    EXPECT_EQ(shown, 0);
    // Changed in memory while diagnostics are off. Shutdown then writes "Enabled" alone, and this
    // switch must not reach the store.
    ZorvikDiagnostics().DisplayParamID = true;
    system->Shutdown();
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticOptions, {});
    TRegistryHelper reg;
    ASSERT_TRUE(reg.OpenKey(system->GetRegistryKey(prkDiagnostics), false));
    EXPECT_FALSE(reg.GetBool("Enabled", true));
    EXPECT_FALSE(reg.ValueExists("DisplayParamID"));
}

// Diagnostics on: the switches are read, the options dialog is shown modally
// (where the user ticks "disable next launch"), "Enabled" follows the tick,
// and the scan window shows once the library is loaded.
TEST_F(SystemTest, DiagnosticsOnShowsTheOptionsDialogAndStoresItsSwitches) {
    Store("Diagnostics", [](TRegistryHelper& r) {
        r.PutBool("Enabled", true);
        r.PutBool("ScanDriverForErrors", true);
        r.PutBool("DisplayParamType", true);
    });
    QWidget* const options = reinterpret_cast<QWidget*>(0x20);
    QWidget* const scan = reinterpret_cast<QWidget*>(0x30);
    std::vector<std::pair<QWidget*, bool>> shown;
    RegisterZorvikFormShower([&](QWidget* w, bool modal) {
        shown.emplace_back(w, modal);
        if (w == options) {
            // Proves the order: the stored switches are read before the dialog appears, so the
            // user sees them as they are. The two lines below act as the user's changes while the
            // dialog is open.
            EXPECT_TRUE(ZorvikDiagnostics().ScanDriverForErrors);
            ZorvikDiagnostics().DisableNextLaunch = true;
            ZorvikDiagnostics().EnableManualZorvikLoad = true;
        }
    });
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticOptions, [&] { return options; });
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticScan, [&] { return scan; });
    system->Startup();
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticOptions, {});
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticScan, {});
    // Other windows may follow; only the first two and their order are fixed.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(options, true));
    EXPECT_EQ(shown[1], std::make_pair(scan, false));
    // The tick for the next launch has switched "Enabled" off, yet the scan window was still shown
    // in this one.
    EXPECT_FALSE(ZorvikDiagnostics().Enabled);
    {
        TRegistryHelper reg;
        ASSERT_TRUE(reg.OpenKey(system->GetRegistryKey(prkDiagnostics), false));
        // The store has it before Shutdown, so the next launch follows the tick even if this one
        // does not end in the normal way.
        EXPECT_FALSE(reg.GetBool("Enabled", true));  // written at once
    }
    // enabled again for the shutdown: all fourteen switches are written
    ZorvikDiagnostics().Enabled = true;
    system->Shutdown();
    TRegistryHelper reg;
    ASSERT_TRUE(reg.OpenKey(system->GetRegistryKey(prkDiagnostics), false));
    // Set while the dialog was open, whereas the next one came from the store at start-up. Both
    // are written back.
    EXPECT_TRUE(reg.GetBool("EnableManualZorvikLoad", false));
    EXPECT_TRUE(reg.GetBool("DisplayParamType", false));
    EXPECT_FALSE(reg.GetBool("DisableAutoOpenCamera", true));
    // These three hold for the current run only and are not stored even with diagnostics on.
    for (const char* never : {"DisableNextLaunch", "DisableBinningEnumeration", "DisableGainNameEnumeration"})
        EXPECT_FALSE(reg.ValueExists(never)) << never;
}

TEST_F(SystemTest, DamagedSettingsFileGivesTheDefaults) {
    const std::string folder = settings->Path() + "/Kelvra";
    std::filesystem::create_directories(folder);
    // The first line is a proper header and the second is broken, so the damage is met while the
    // content is read.
    std::ofstream(folder + "/settings.txt") << "kelvra-settings 1\nkey \"Software\" garbage\n";
    ReopenCurrentUserStore();
    // Changes no value. It makes use of the reopened store once before its load message is asked
    // for.
    Store("Startup", [](TRegistryHelper&) {});
    EXPECT_FALSE(CurrentUserStore().LoadMessage().empty());
    // Set to false so that the true found after the start-up can only come from the defaults.
    system->SetAutoLoad(false);
    system->Startup();
    EXPECT_TRUE(system->AutoLoad());
    EXPECT_EQ(system->AutoExposeTarget(), 80);
    system->Shutdown();
}

TEST_F(SystemTest, DestroyingALoadedSystemClosesItsCamerasWithoutNotifying) {
    system->Startup();
    ASSERT_TRUE(system->Loaded());
    log->Take();
    // With the log gone, what is left to check is that the destructor ends the open cameras and
    // the running live view and releases the library without a call to Shutdown.
    log.reset();  // subscribers may be gone before the system
    system.reset();
    EXPECT_FALSE(IsZorvikLibraryLoaded());
}
