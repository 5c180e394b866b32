// The capture buttons' documents on the simulated driver, through the real
// application server and its document windows in a main window: one document
// per Acquire click, named, shown like live view, with the camera state; saved
// into the default folder when the still profile says so; none for a capture
// of another party; one for a completed movie (never saved), none for an
// aborted one.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>
#include <QMdiArea>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/widgets/DocumentWindows.h"
#include "documents/widgets/WindowsFixture.h"
#include "files/FileCommands.h"
#include "platform/desktop/TaskDialog.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Format.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonFrame.h"
#include "support/CameraFixture.h"
#include "support/SimDriverLibrary.h"
#include "support/TempFolder.h"
#include "ui/camera/widgets/MovieProgress.h"
#include "ui/liveview/widgets/CaptureButtons.h"
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/LiveViewRibbonIds.h"
#include "support/MovieProbe.h"
#include "support/RibbonClicks.h"

#include "CaptureTestParts.h"

#ifdef SIMDRIVER_LIBRARY

namespace {

// Puts the acquire and record buttons in a test main window and runs them against the real server,
// camera system and simulated driver. The tests click, pump events until the capture ends, and
// then look at the server's list of documents. Much of the setup is process-wide, so TearDown has
// to undo it even when SetUp stopped halfway.
class CaptureDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings({'.', ','});
        // The variable is set before the store is reopened, so that the settings are read from and
        // written to the temporary folder and not the user's own.
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ReopenCurrentUserStore();
        // Documents saved to the default folder land under this temporary one, where SavedFiles()
        // counts them.
        SetUserFolderPath(files.Path());
        // Counts the dialogs instead of showing them. A test can then check that none was asked,
        // and no run hangs on a question.
        SetTaskDialogPresenter(&questions);
        SetMainWindowHost(&host);
        SetBitmapServices(&QtBitmapServices());
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        InstallDocumentWindows();
        sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        // A failed assertion ends SetUp but TearDown still runs, hence its checks of sim and
        // system for null.
        ASSERT_TRUE(sim->Loaded()) << sim->Error();
        sim->sim_reset();
        // Configure returns an error text, empty when the settings were taken. The 64 pixel width
        // comes back as the XSize of the captured image.
        ASSERT_EQ(sim->Configure("time_scale = 0\ncamera0.width = 64\ncamera0.height = 48\n"), "");
        system = dynamic_cast<TZorvikSystem*>(server->ZorvikSystem());
        ASSERT_NE(system, nullptr);
        // Switched off before Startup, so that live view runs only where a test enables it.
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        system->SetDriverName(SIMDRIVER_LIBRARY);
        system->Startup();
        camera = system->ActiveCamera();
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(camera->IsOpen());
        // A copy of the settings is changed and then set back. "Cells" is what the documents
        // report as their prefix later.
        TAutoNameSettings names = system->AutoNameSettings();
        names.Prefix = "Cells";
        system->SetAutoNameSettings(names);

        movieTab = ribbon.AddTab(QStringLiteral("MOVIE"));
        tools = ribbon.AddContext(QStringLiteral("Movie Tools"), Qt::darkYellow);
        progressTab = ribbon.AddTab(QStringLiteral("PROGRESS"), {}, tools);
        // Profile 2 is the still's and 3 the movie's. The tests use the same numbers when they set
        // parameters for a capture.
        acquire = MakeAssist<TAssistAcquireImage>(&acquireBtn, 2);
        record = MakeAssist<TAssistRecordMovie>(&recordBtn, &ribbon, movieTab, progressTab, tools, 3);
        // the buttons on the main window, beside the document windows
        QToolBar* buttons = host.Main.addToolBar(QStringLiteral("Capture"));
        // The clicks look for the buttons inside host.Main, so they have to be on a toolbar of
        // that window.
        buttons->addAction(&acquireBtn);
        buttons->addAction(&recordBtn);
        QCoreApplication::processEvents();
    }
    // Order matters: first the form and the controllers, then the windows with their documents,
    // then the camera system and the server, and the driver library last, because the system runs
    // on it until it is shut down.
    void TearDown() override {
        liveForm.reset();
        acquire.reset();
        record.reset();
        host.IsClosing = true;
        host.Area->closeAllSubWindows();
        // Qt puts off the deletion of objects released with deleteLater until such an event is
        // handled. Sending these now destroys the closed windows while the server still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (system) system->Shutdown();
        server.reset();
        // Runs the calls that other threads have queued for this one until none is left, before
        // the driver library goes.
        while (CheckSynchronize(0)) {
        }
        if (sim) {
            sim->sim_reset();
            sim.reset();
        }
        // The switches are global; a fresh set of defaults keeps the change made in SetUp from
        // reaching other tests.
        ZorvikDiagnostics() = TZorvikDiagnosticSwitches();
        UninstallDocumentWindows();
        SetBitmapServices(nullptr);
        SetMainWindowHost(nullptr);
        SetTaskDialogPresenter(nullptr);
        SetUserFolderPath({});
        unsetenv("XDG_CONFIG_HOME");
    }

    template <class T>
    T* P() const {
        // Finds the parameter by the identity of its type. The result is null when the camera
        // lacks it or has another type under that identity.
        return dynamic_cast<T*>(camera->Params()->FindParam(T::Identity));
    }
    NativeInt Documents() const { return server->Agents()->Count(); }
    TImageAgent* Document(NativeInt i) const { return dynamic_cast<TImageAgent*>(server->Agents()->GetAgents(i)); }
    // Clicks Acquire and waits for the capture to end.
    bool ClickAcquire() {
        ribbonclicks::ClickIn(&host.Main, &acquireBtn);
        // This is also true when no capture began at all, since csImage is then missing from the
        // start. It is the document count checked after the call that shows a still was really
        // taken.
        return PumpUntil([&] { return !camera->States().Contains(csImage); });
    }
    // Sets up profile 3, clicks record and waits for the camera to stop. Returns false when the
    // click starts no movie or the wait runs out.
    bool Record(TMovieMethod Method, std::int64_t Frames, bool Abort) {
        P<TZorvikParamMovieMethod>()->SetValue(3, Method);
        P<TZorvikParamMovieTrigger>()->SetValue(3, ftNoDelay);
        P<TZorvikParamMovieFrameCount>()->SetValue(3, Frames);
        // The exposure is in nanoseconds: 1'000'000 is 1 ms.
        P<TZorvikParamExposureTime>()->SetValue(3, 1'000'000);
        ribbonclicks::ClickIn(&host.Main, &recordBtn);
        // The state is read right after the click, with no pumping, so the movie has to be entered
        // within the click itself.
        if (!camera->States().Contains(csMovie)) return false;
        if (Abort) camera->AbortMovieCapture();
        return PumpUntil([&] { return !camera->IsAcquiring(); });
    }
    int SavedFiles() const {
        int n = 0;
        // Searches the subfolders as well, and counts only .tif files, so other files in the
        // folder do not matter.
        for (const auto& e : std::filesystem::recursive_directory_iterator(files.Path()))
            if (e.is_regular_file() && e.path().extension() == ".tif") ++n;
        return n;
    }

    wintest::TTestHost host;
    TTempFolder config, files;
    TQuietQuestions questions;
    std::unique_ptr<SimDriverLibrary> sim;
    std::unique_ptr<TApplicationServer> server;
    // Both pointers are borrowed from the server and must not be used once it is reset.
    TZorvikSystem* system = nullptr;
    TZorvikCameraInterface* camera = nullptr;
    TRibbonFrame ribbon;
    TRibbonTab *movieTab = nullptr, *progressTab = nullptr;
    TRibbonContext* tools = nullptr;
    TBarButton acquireBtn{QStringLiteral("Acquire")}, recordBtn{QStringLiteral("Acquire Movie")};
    TAssistPtr<TAssistAcquireImage> acquire;
    TAssistPtr<TAssistRecordMovie> record;
    // Made by one test only; TearDown frees it ahead of the camera system that it shows.
    std::unique_ptr<TZorvikLiveViewForm> liveForm;
};

// Sets limits, tint and gamma before the clicks and then looks for each of them in the document. A
// second click and a capture by someone else show when a document is made and when not.
TEST_F(CaptureDocuments, EachAcquireClickMakesOneShownDocumentOfItsOwn) {
    camera->LiveView()->SetEnabled(true);  // the live view in use gives its limits
    camera->LiveView()->SetDisplayMin(100);
    camera->LiveView()->SetDisplayMax(3000);
    camera->LiveView()->SetTintEnabled(true);
    // The gamma is set for monochrome, which is what the simulated camera's grey frames use; 150
    // is a percentage, checked further down.
    system->SetGammaOptions({goMonochrome});
    system->SetGammaMono(150);
    const std::string firstName = system->AutoNameSettings().Prefix;

    ASSERT_TRUE(ClickAcquire());
    ASSERT_EQ(Documents(), 1);
    ASSERT_TRUE(ClickAcquire());
    ASSERT_EQ(Documents(), 2) << "one document per click";
    TImageAgent* first = Document(0);
    TImageAgent* second = Document(1);
    // rfind with start position 0 can match only at the beginning, so the result 0 means that the
    // name starts with the prefix.
    EXPECT_EQ(first->ShortName().rfind(firstName, 0), 0u) << first->ShortName();
    EXPECT_TRUE(first->ShortName().ends_with(".tif")) << first->ShortName();
    EXPECT_NE(first->ShortName(), second->ShortName()) << "the automatic name moves on";
    EXPECT_EQ(first->Prefix(), "Cells");
    // A new document has no file name of its own yet and counts as modified, although it is
    // already on screen.
    EXPECT_TRUE(first->NoName());
    EXPECT_TRUE(first->Modified());
    EXPECT_TRUE(first->Displayed());
    EXPECT_EQ(first->Image().XSize(), 64);
    auto* viewer = dynamic_cast<TViewerSettingsInterface*>(first->Attachments()->GetReference(ViewerSettingsClassId));
    ASSERT_NE(viewer, nullptr);
    // The limits of the live view, 100 and 3000, are taken over as a fixed range rather than
    // worked out from the image.
    EXPECT_EQ(viewer->Settings().FMode.FScanMode, dmFixed);
    EXPECT_EQ(viewer->Settings().FMode.FMin.GetAsInteger(), 100);
    EXPECT_EQ(viewer->Settings().FMode.FMax.GetAsInteger(), 3000);
    TDisplaySettings gamma = TDisplaySettings::Normal();
    // The expected gamma is computed from the same 150 percent through the settings' own
    // conversion, so the test holds no converted number.
    gamma.SetGammaPercent(150);
    EXPECT_NEAR(viewer->Settings().FGamma, gamma.FGamma, 0.005);
    EXPECT_EQ(first->ColorTable().XSize(), 256) << "a grey frame gets the live view's tint";
    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(first->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta, nullptr);
    EXPECT_NE(meta->GetMetadata("Settings"), nullptr);
    EXPECT_EQ(SavedFiles(), 0) << "memory is the default destination";
    EXPECT_EQ(host.Area->subWindowList().size(), 2);

    // a capture of another party on the same camera makes none here
    TOtherParty other;
    // Same camera and same profile; only the context differs. So it must be the asking party that
    // decides whether a document is made here.
    camera->AcquireImage(2, &other);
    ASSERT_TRUE(PumpUntil([&] { return !camera->States().Contains(csImage); }));
    EXPECT_EQ(Documents(), 2);
    EXPECT_EQ(questions.Asked, 0);
}

// Profile 2 saves its still at once, while profile 3 with the same setting leaves its movie
// unsaved. An aborted movie makes no document whatever the destination.
TEST_F(CaptureDocuments, TheStillProfilesDefaultFolderDestinationSavesAtOnce) {
    auto* destination = P<TZorvikParamDataDestination>();
    ASSERT_NE(destination, nullptr);
    destination->SetValue(2, 1);  // "Default Folder" for stills
    destination->SetValue(3, 1);  // and for movies, which are never saved
    ASSERT_TRUE(ClickAcquire());
    ASSERT_EQ(Documents(), 1);
    // Saving clears the modified mark, and the one .tif in the folder confirms that a file was
    // written.
    EXPECT_FALSE(Document(0)->Modified()) << "saved";
    EXPECT_EQ(SavedFiles(), 1);

    ASSERT_TRUE(Record(mmFrameCount, 3, false));
    ASSERT_EQ(Documents(), 2) << "a completed movie makes one document";
    TImageAgent* movie = Document(1);
    // The three frames of the movie are the Z planes of a single image.
    EXPECT_EQ(movie->Image().ZSize(), 3);
    EXPECT_TRUE(movie->ShortName().ends_with(".tif")) << movie->ShortName();
    EXPECT_TRUE(movie->Modified()) << "never saved";
    EXPECT_NE(movie->Attachments()->GetReference(ZorvikAttachmentClassId), nullptr);
    // it keeps the rate it was recorded at to play at (frames of 1 ms
    // exposures: a thousand times faster than the slowest rate kept)
    auto* display = dynamic_cast<TViewerSettingsInterface*>(movie->Attachments()->GetReference(ViewerSettingsClassId));
    ASSERT_NE(display, nullptr);
    EXPECT_GT(display->Settings().FInterval, 0);
    // Still the one file of the still capture, though the movie's profile names the default folder
    // too.
    EXPECT_EQ(SavedFiles(), 1);
    EXPECT_FALSE(tools->Visible()) << "the movie tools go with the movie";

    // This movie has no frame count to end it, so the abort is what stops it. Record() still
    // returns true, as the movie did start and then end.
    ASSERT_TRUE(Record(mmUnlimited, 0, true));
    EXPECT_EQ(Documents(), 2) << "an aborted movie makes none";
    EXPECT_EQ(questions.Asked, 0);
}

// A movie from the live view window's Acquire Movie is the MOVIE tab's: the
// same document, playing at the rate the movie was recorded at, published at
// that rate exactly; at 2, 50 and 500 frames a second. Its histogram axis
// comes from the camera's bits as a still's does.
TEST_F(CaptureDocuments, BothMovieButtonsMakeTheSameDocumentAtTheRecordedRate) {
    liveForm = std::make_unique<TZorvikLiveViewForm>();
    liveForm->show();
    // The click on this window is a real mouse click, so the window must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(liveForm.get()));
    QAction* liveMovie = liveForm->Item(LiveViewItem::AcquireMovieBtn);
    QWidget* liveMovieButton = nullptr;
    // The groups are searched for a widget of the button that is visible, because only such a one
    // can be hit with the mouse.
    for (TRibbonGroup* g : liveForm->findChildren<TRibbonGroup*>())
        if (QWidget* w = g->ItemWidget(liveMovie); w && w->isVisible()) liveMovieButton = w;
    ASSERT_NE(liveMovieButton, nullptr);

    // The still comes first to give the bit depth that each movie is compared with. It is document
    // 0, so the movies start at index 1.
    ASSERT_TRUE(ClickAcquire());
    ASSERT_EQ(Documents(), 1);
    auto* stillMeta = dynamic_cast<TZorvikAttachmentInterface*>(Document(0)->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(stillMeta, nullptr);
    const std::int32_t stillBits = stillMeta->ADCBits();

    // (the simulated camera runs without its frame times here: the recorded
    // interval is what the frames' stamps say, which the document must keep)
    for (std::int64_t rate : {2, 50, 500}) {
        // Turn 0 uses the MOVIE tab's button, turn 1 the live view window's. With three rates that
        // makes six movies, each checked in the same way.
        for (int button = 0; button < 2; ++button) {
            SCOPED_TRACE(std::to_string(rate) + (button ? " fps, live view window" : " fps, MOVIE tab"));
            P<TZorvikParamMovieMethod>()->SetValue(3, mmFrameCount);
            P<TZorvikParamMovieTrigger>()->SetValue(3, ftNoDelay);
            P<TZorvikParamMovieFrameCount>()->SetValue(3, 4);
            // The exposure fills the whole frame time in nanoseconds: 500'000'000 for 2 frames a
            // second, 20'000'000 for 50 and 2'000'000 for 500.
            P<TZorvikParamExposureTime>()->SetValue(3, 1'000'000'000 / rate);
            // New documents are added at the end, so the old count is also the index of the movie
            // to come.
            const NativeInt before = Documents();
            if (button == 0)
                ribbonclicks::ClickIn(&host.Main, &recordBtn);
            else
                ribbonclicks::MouseClick(liveMovieButton);
            ASSERT_TRUE(camera->States().Contains(csMovie));
            // Waits for the document as well as for the end of the capture, since the camera may
            // stop before the document is there.
            ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && Documents() > before; }));
            ASSERT_EQ(Documents(), before + 1) << "one document";
            TImageAgent* movie = Document(before);
            EXPECT_EQ(movie->Image().ZSize(), 4);
            auto* display = dynamic_cast<TViewerSettingsInterface*>(movie->Attachments()->GetReference(ViewerSettingsClassId));
            ASSERT_NE(display, nullptr);
            const TDisplaySettings settings = display->Settings();
            EXPECT_GT(settings.FRecordedInterval, 0);
            // The playback interval must follow from the recorded one through the same function
            // for both buttons. The recorded interval is kept beside it and is what the published
            // rate is compared with.
            EXPECT_EQ(settings.FInterval, MoviePlaybackInterval(settings.FRecordedInterval));
            auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(movie->Attachments()->GetReference(ZorvikAttachmentClassId));
            ASSERT_NE(meta, nullptr);
            EXPECT_EQ(meta->ADCBits(), stillBits) << "the histogram axis of a still from the same camera";

            // published at the recorded rate
            const std::string file = files.Path() + "/movie.mp4";
            // Each turn writes to the same path and reads the file back before the next one does.
            WriteVideoFile(movie, file, ffMpeg);
            const TMovieInfo info = ProbeMovie(file);
            EXPECT_EQ(info.Frames, 4);
            // The rate comes as a fraction in text, so it is split at the slash and divided:
            // "50/1" would give 50.
            const auto slash = info.FrameRate.find('/');
            ASSERT_NE(slash, std::string::npos) << info.FrameRate;
            const double published = std::stod(info.FrameRate.substr(0, slash)) / std::stod(info.FrameRate.substr(slash + 1));
            // The recorded interval is in nanoseconds: 20'000'000 gives 1e9 / 20'000'000 = 50
            // frames a second.
            const double recorded = 1e9 / double(settings.FRecordedInterval);
            // The tolerance grows with the rate: at 50 frames a second it is 0.0005, at 500 it is
            // 0.005.
            EXPECT_NEAR(published, recorded, recorded * 1e-5) << info.FrameRate;  // the codecs' 16-bit fractions
        }
    }
    EXPECT_EQ(questions.Asked, 0);
}

// A movie whose memory is not ready at once (its page thread held here) is
// prepared while the window answers: the progress row says so with the share
// prepared, Acquire Movie again says why it does not start, and a click on
// Abort ends it with nothing recorded.
TEST_F(CaptureDocuments, AMovieBeingPreparedShowsItAndItsAbortButtonEndsIt) {
    // A toolbar of the test's own, with the abort button and the status row that the fixture does
    // not have, and the fixture's record button beside them.
    QToolBar bar;
    TBarButton abortBtn{QStringLiteral("Abort")};
    auto* statusCaption = new TBarStatic(QStringLiteral("Status:"), &bar);
    auto* status = new TBarStatic(QStringLiteral("-"), &bar);
    // The casts give the list one element type; without them it could not be deduced from the
    // different item classes.
    for (QAction* a : {static_cast<QAction*>(&recordBtn), static_cast<QAction*>(&abortBtn),
                       static_cast<QAction*>(statusCaption), static_cast<QAction*>(status)})
        bar.addAction(a);
    bar.show();
    auto abort = MakeAssist<TAssistAbortMovie>(&abortBtn);
    auto progress = MakeAssist<TAssistMovieStatusNotify>(statusCaption, status);
    auto* zorvik = dynamic_cast<TZorvikCamera*>(camera);
    ASSERT_NE(zorvik, nullptr);
    P<TZorvikParamMovieMethod>()->SetValue(3, mmFrameCount);
    P<TZorvikParamMovieTrigger>()->SetValue(3, ftNoDelay);
    P<TZorvikParamMovieFrameCount>()->SetValue(3, 10);
    P<TZorvikParamExposureTime>()->SetValue(3, 1'000'000);
    const NativeInt before = Documents();
    // Held before the click, so that the preparation cannot move on and the row stays at 0 % for
    // as long as the test needs.
    zorvik->HoldMoviePlanes(true);
    ribbonclicks::MouseClick(bar.widgetForAction(&recordBtn));
    // The movie state is set from the start of the preparation, not from the first frame. That is
    // what enables the abort button here.
    ASSERT_TRUE(camera->States().Contains(csMovie));
    ASSERT_TRUE(PumpUntil([&] { return status->Caption() == QStringLiteral("Preparing 0 %"); }))
        << status->Caption().toStdString();
    EXPECT_TRUE(status->isEnabled());
    ASSERT_TRUE(abortBtn.isEnabled());
    // a second movie while this one is prepared: told why, nothing changes
    const int asked = questions.Asked;
    // Asked of the camera directly, because the record button is disabled while a movie is in
    // progress and a click on it would not get this far.
    camera->AcquireMovie(3, nullptr);
    // One message and no more, and the movie under way stays as it is.
    EXPECT_EQ(questions.Asked, asked + 1);
    EXPECT_TRUE(camera->States().Contains(csMovie));
    // The abort is clicked while the memory is still held, so it has to work in the middle of the
    // preparation. The hold is lifted afterwards to let the waiting thread go on.
    ribbonclicks::MouseClick(bar.widgetForAction(&abortBtn));
    zorvik->HoldMoviePlanes(false);
    EXPECT_FALSE(camera->IsAcquiring());
    EXPECT_FALSE(status->isEnabled());
    EXPECT_FALSE(abortBtn.isEnabled());
    // Runs whatever is still queued for this thread until nothing more arrives. A document made
    // late would then be in the count below.
    while (CheckSynchronize(20)) {
    }
    EXPECT_EQ(Documents(), before) << "an aborted movie makes none";
    // Both controllers refer to items that belong to this test, so they are freed before those go.
    abort.reset();
    progress.reset();
}

}  // namespace

#endif
