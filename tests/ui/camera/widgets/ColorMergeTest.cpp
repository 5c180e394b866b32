// Colour merge, the metadata window and the binning editor on the real
// application server and document windows in a main window, with the
// simulated cameras streaming live view: snaps of the camera and copies of open
// documents become the channels of one colour document; refusals reach the
// user and change nothing; the metadata window lists the merged camera states.

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../documents/widgets/WindowsFixture.h"
#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/params/ZorvikMetadata.h"
#include "core/AppSettings.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/BitmapServices.h"
#include "display/ColorChannels.h"
#include "display/ColorSettings.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/ApplicationServer.h"
#include "documents/ColorCommands.h"
#include "documents/ImageAgent.h"
#include "documents/ImageCommands.h"
#include "documents/UndoRedo.h"
#include "documents/WindowSettings.h"
#include "documents/ZorvikAttachment.h"
#include "documents/widgets/ChildForm.h"
#include "documents/widgets/DocumentWindows.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/desktop/TaskDialog.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/AlertWindows.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/SimDriverLibrary.h"
#include "support/TempFolder.h"
#include "ui/camera/MetadataTable.h"
#include "ui/camera/widgets/BinningForm.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ColorMerge.h"
#include "ui/camera/widgets/MetadataForm.h"

#ifdef SIMDRIVER_LIBRARY

namespace {

// Answers every question with "don't save".
class TDontSave : public TTaskDialogPresenter {
public:
    // Modified documents can then be closed in a test without a dialog waiting for an answer.
    int Execute(const TTaskDialog&) override { return mrDontSave; }
};

// Keeps a copy of every still of a camera, before anyone else takes it.
class TFrameSpy : public TObject {
public:
    // Registers itself with the camera for its whole life, so the camera must outlive it. TearDown
    // drops the spy before the system shuts down.
    explicit TFrameSpy(TZorvikCameraInterface* C) : fCamera(C) { C->OnImageFrame()->Add(this, &TFrameSpy::Frame); }
    ~TFrameSpy() override {
        // Unregisters first, so no further frame can arrive while the copies are freed. The copies
        // belong to the spy and have to be freed one by one.
        fCamera->OnImageFrame()->Remove(this, &TFrameSpy::Frame);
        for (TArray& a : Frames) a.FreeData();
    }
    std::vector<TArray> Frames;

private:
    // A deep copy keeps the samples readable after the camera has moved on. The bool is left as it
    // came, so the handlers after this one get the frame as usual.
    void Frame(TZorvikCameraInterface*, TArray Frame, TFrameContext, bool&) { Frames.push_back(Frame.DupCopy()); }
    TZorvikCameraInterface* fCamera;
};

// The samples of component C of a colour array, or of a grey array (C -1).
std::vector<std::uint16_t> Samples(const TArray& A, int C = -1) {
    // Widens 8-bit samples without scaling, so 200 stays 200 and layers can be compared with
    // images directly. The array must hold unsigned 8-bit or 16-bit samples.
    std::vector<std::uint16_t> out;
    const std::int64_t n = std::int64_t(A.XSize()) * A.YSize() * A.FrameCount();
    const int step = A.IsColor() ? 3 : 1;
    for (std::int64_t i = 0; i < n; ++i) {
        // Colour samples are interleaved in threes. Component 1 of pixel 2 is at 2 * 3 + 1 = 7; in
        // a grey array pixel 2 is simply at 2.
        const std::int64_t k = i * step + (C < 0 ? 0 : C);
        out.push_back(A.SampleType() == dtUInt16 ? static_cast<const std::uint16_t*>(A.Data())[k]
                                                 : static_cast<const std::uint8_t*>(A.Data())[k]);
    }
    return out;
}

// An empty vector counts as all zero too.
bool AllZero(const std::vector<std::uint16_t>& v) {
    return std::all_of(v.begin(), v.end(), [](std::uint16_t s) { return s == 0; });
}

// Runs the two queues that the main thread serves, the calls handed over through CheckSynchronize
// and the Qt events, until Done holds. The condition is tested before the clock, so one that
// already holds returns at once. False means that 120 seconds went by; callers assert on the
// result.
bool PumpUntil(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(2);
        QCoreApplication::processEvents();
    }
    return true;
}

// Brings up an application server with document windows inside a test main window. SetUp installs
// process-wide hooks that point into this fixture, and TearDown has to take them back in a fitting
// order. The cameras are started only by the tests that call StartCameras; the static merge tests
// run without them.
class ColorMerge : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        SetFormatSettings({'.', ','});
        WindowSettings() = {};
        UndoSettings() = {};
        // Undo data stays in memory, so the tests leave no undo files on disk.
        UndoSettings().UndoOnDisk = false;
        UndoSettings().UndoMemSize = 64;
        // Must come before the store is reopened: the store then settles in the temporary folder
        // and the user's own settings are neither read nor changed.
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ReopenCurrentUserStore();
        SetUserFolderPath(files.Path());
        SetMergeEqualize(false);
        SetMergeCollapseToMean(false);
        SetTaskDialogPresenter(&questions);
        SetMainWindowHost(&host);
        SetBitmapServices(&QtBitmapServices());
        // Errors raised in work done for the main thread end up here instead of in a message box.
        // The tests read Shown to see what the user would have been told, and expect it to be
        // empty when nothing was refused.
        SetMainThreadExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Shown.push_back(x.what());
            }
        });
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        InstallDocumentWindows();
        // the merge buttons as the main window shows them, on a tool bar
        QToolBar* bar = host.Main.addToolBar(QStringLiteral("Merge"));
        const char* const captions[5] = {"Red", "Green", "Blue", "White", "Finish"};
        // The index of a button is its meaning throughout the tests: 0 to 3 are red, green, blue
        // and white, 4 is Finish. Both sets use the same order.
        for (int i = 0; i < 5; ++i) {
            snapButtons[i] = bar->addAction(QStringLiteral("Snap ") + QString::fromUtf8(captions[i]));
            staticButtons[i] = bar->addAction(QStringLiteral("Merge ") + QString::fromUtf8(captions[i]));
        }
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The merges and the spy are registered with buttons, cameras and documents, so they go
        // first, while all of these still exist.
        snap.reset();
        stat.reset();
        utils.reset();
        spy.reset();
        host.Area->closeAllSubWindows();
        // Closing a window only posts its deletion. Sending the deferred deletes now destroys the
        // windows while the server and its documents are still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only a test that started the simulated cameras has a system to shut down. The name
        // declared here hides the member of the same name.
        if (auto* system = dynamic_cast<TZorvikSystem*>(server->ZorvikSystem()); system && sim) system->Shutdown();
        server.reset();
        // Runs what is still queued for the main thread until nothing is left, before the driver
        // library is released.
        while (CheckSynchronize(0)) {
        }
        if (sim) {
            sim->sim_reset();
            sim.reset();
        }
        UninstallDocumentWindows();
        // The handler captured this fixture and the other hooks point to its members, so each is
        // withdrawn before the fixture is destroyed.
        SetMainThreadExceptionHandler({});
        SetBitmapServices(nullptr);
        SetMainWindowHost(nullptr);
        SetTaskDialogPresenter(nullptr);
        SetUserFolderPath({});
        unsetenv("XDG_CONFIG_HOME");
        WindowSettings() = {};
        UndoSettings() = {};
    }

    // The simulated cameras streaming live view: SimCam-2048M (256 × 192)
    // active, SimCam-1392C (200 × 150) open beside it.
    void StartCameras() {
        // The library is loaded here to configure the simulation and again by name through the
        // system below, so the settings must be in place before Startup.
        sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(sim->Loaded()) << sim->Error();
        sim->sim_reset();
        ASSERT_EQ(sim->Configure("time_scale = 0\ncamera0.width = 256\ncamera0.height = 192\n"
                                 "camera1.width = 200\ncamera1.height = 150\n"
                                 "camera2.width = 64\ncamera2.height = 64\n"),
                  "");
        system = dynamic_cast<TZorvikSystem*>(server->ZorvikSystem());
        system->SetDriverName(SIMDRIVER_LIBRARY);
        system->Startup();
        ASSERT_TRUE(system->Loaded());
        // Startup opens the cameras and picks the active one by itself. The test relies on that
        // being the mono camera and checks it by its factory name.
        mono = system->ActiveCamera();
        ASSERT_TRUE(mono && mono->IsOpen());
        ASSERT_EQ(mono->FactoryName(), "SimCam-2048M");
        for (TZorvikCameraInterface* c : system->Cameras())
            if (c->FactoryName() == "SimCam-1392C") colour = c;
        ASSERT_TRUE(colour && colour->IsOpen());
        // Snaps are to be taken out of a running live view, so the tests begin only when it is
        // running.
        ASSERT_TRUE(PumpUntil([&] { return mono->States().Contains(csLive); }));
    }
    void MakeSnapMerge() {
        snap = MakeAssist<TSnapMerge>(snapButtons[0], snapButtons[1], snapButtons[2], snapButtons[3], snapButtons[4], 2);
        snap->SetAlert(&alerts);
    }
    // Clicks Button on the main window's tool bar, the main window brought to
    // the front first (a document's metadata window may lie over it).
    void Click(QAction* Button) {
        ribbonclicks::BringToFront(&host.Main);
        ribbonclicks::ClickIn(&host.Main, Button);
    }
    // Clicks a colour of the snap merge and waits for the still to be handled.
    void Snap(int Button) {
        // The camera is remembered before the click, so the wait below watches the one that takes
        // the still.
        TZorvikCameraInterface* camera = snap->Camera();
        ASSERT_TRUE(snapButtons[Button]->isEnabled());
        Click(snapButtons[Button]);
        // Checked right after the click: if no still had been started, the wait below would end at
        // once and prove nothing.
        ASSERT_TRUE(camera->IsAcquiring());
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    }
    TImageAgentInterface* Output(TAgentInterface* Agent) const { return dynamic_cast<TImageAgentInterface*>(Agent); }
    TArrayViewer* ViewerOf(TAgentInterface* Agent) const {
        return dynamic_cast<TArrayViewer*>(Output(Agent)->Viewer());
    }
    // A shown document with a grey image of the given kind, every pixel its
    // index times Step.
    TAgentInterface* Open(TDataType Type, std::int32_t xs, std::int32_t ys, int Step, std::int32_t zs = 1) {
        // Values wrap to the width of the type. In an 8-bit image with Step 3, pixel 86 gets 258 -
        // 256 = 2. Different steps give documents whose contents can be told apart. For other
        // types the samples are not filled in; the refusal tests need only their type.
        TAgentInterface* doc = server->CreateImageAgent();
        TArray a = TArray::Create(Type, 1, xs, ys, zs);
        const std::int64_t n = std::int64_t(xs) * ys * zs;
        for (std::int64_t i = 0; i < n; ++i) {
            if (Type == dtUInt8)
                static_cast<std::uint8_t*>(a.Data())[i] = static_cast<std::uint8_t>(i * Step);
            else if (Type == dtUInt16)
                static_cast<std::uint16_t*>(a.Data())[i] = static_cast<std::uint16_t>(i * Step);
        }
        Output(doc)->SetImage(a);
        doc->AutoName();
        doc->CreateForm();
        return doc;
    }
    void Activate(TAgentInterface* Agent) {
        // A document's form sits inside an MDI window, and it is this outer window that has to be
        // activated or closed.
        auto* sub = qobject_cast<QMdiSubWindow*>(Agent->Form()->parentWidget());
        host.Area->setActiveSubWindow(sub);
        // The merge commands work on the server's active image, so the helper makes sure that the
        // server followed the window.
        ASSERT_EQ(server->Agents()->ActiveImage(), Agent);
    }
    // Closes a document's window as the user does, without saving.
    void CloseDocument(TAgentInterface* Agent) {
        auto* sub = qobject_cast<QMdiSubWindow*>(Agent->Form()->parentWidget());
        sub->close();
        // Without this the document would still exist when the helper returns, because the window
        // is deleted later by the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Shot(QWidget& W, const char* Name) {
        QApplication::processEvents();
        EXPECT_FALSE(SaveScreenshot(W, QString("colormerge_") + Name).isEmpty());
    }

    wintest::TTestHost host;
    // Declared after the host because it takes the host's main window; members are destroyed in
    // reverse order, so it also goes first.
    TAlertWindowManager alerts{&host.Main};
    TTempFolder config, files;
    TDontSave questions;
    std::unique_ptr<SimDriverLibrary> sim;
    std::unique_ptr<TApplicationServer> server;
    TZorvikSystem* system = nullptr;
    TZorvikCameraInterface* mono = nullptr;
    TZorvikCameraInterface* colour = nullptr;
    QAction* snapButtons[5] = {};    // red, green, blue, white, Finish
    QAction* staticButtons[5] = {};  // the same
    TAssistPtr<TSnapMerge> snap;
    std::unique_ptr<TStaticMerge> stat;
    std::unique_ptr<TZorvikApplicationUtils> utils;
    std::unique_ptr<TFrameSpy> spy;
    std::vector<std::string> Shown;
};

TEST_F(ColorMerge, SnapsBuildOneColourDocumentAndFinishStoresTheirCameraStates) {
    StartCameras();
    // Each snap gets a display range of its own, so that the channel ranges of the result show
    // which moment they were taken from.
    mono->LiveView()->SetDisplayMin(100);
    mono->LiveView()->SetDisplayMax(3000);
    MakeSnapMerge();
    int updates = 0;
    // Counts the update notices. It lives on the stack of the test while the merge lives until
    // TearDown, so it has to be removed from the event before the test returns.
    struct TCount : TObject {
        int* N;
        void Update(TObject*) { ++*N; }
    } count;
    count.N = &updates;
    snap->OnUpdate()->Add(&count, &TCount::Update);
    EXPECT_TRUE(snapButtons[0]->isEnabled());
    EXPECT_FALSE(snapButtons[4]->isEnabled()) << "nothing to finish";

    // red: a colour document whose green and blue are black
    Snap(0);
    EXPECT_GT(updates, 0);
    ASSERT_TRUE(snap->Merging());
    TAgentInterface* out = snap->OutputAgent();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(server->Agents()->Count(), 1);
    EXPECT_TRUE(snapButtons[4]->isEnabled());
    EXPECT_TRUE(out->Modified());
    // The marker "[RGBW]" belongs to the static merge; a snapped document must not carry it.
    EXPECT_EQ(out->ItemName().find("[RGBW]"), std::string::npos) << "the automatic name stays";
    TArray image = Output(out)->Image();
    ASSERT_EQ(image.DataType(), dtColor16);
    EXPECT_EQ(image.XSize(), 256);
    EXPECT_EQ(image.YSize(), 192);
    // Samples returns a copy, so these values stay what they were when the layer is replaced
    // later.
    const std::vector<std::uint16_t> red1 = Samples(snap->Layer(ccRed));
    EXPECT_FALSE(AllZero(red1));
    EXPECT_EQ(Samples(image, 0), red1);
    EXPECT_TRUE(AllZero(Samples(image, 1)));
    EXPECT_TRUE(AllZero(Samples(image, 2)));
    EXPECT_NE(snap->Metadata(ccRed), nullptr);
    TArrayViewer* viewer = ViewerOf(out);
    ASSERT_NE(viewer, nullptr);
    // The colours are shown as an overlay with a separate range for each channel. Red takes over
    // the range of the live view, 100 to 3000.
    EXPECT_EQ(viewer->Settings().FMode.FColorMode, clmOverlay);
    EXPECT_EQ(viewer->Settings().FMode.GetChannelMin(ccRed).GetAsInteger(), 100);
    EXPECT_EQ(viewer->Settings().FMode.GetChannelMax(ccRed).GetAsInteger(), 3000);

    // green and blue fill their channels, each with the live view's range then
    mono->LiveView()->SetDisplayMin(200);
    mono->LiveView()->SetDisplayMax(2500);
    Snap(1);
    mono->LiveView()->SetDisplayMin(300);
    mono->LiveView()->SetDisplayMax(2000);
    Snap(2);
    // Still the same document: later colours are written into it instead of opening another.
    EXPECT_EQ(snap->OutputAgent(), out);
    EXPECT_EQ(server->Agents()->Count(), 1);
    image = Output(out)->Image();
    EXPECT_EQ(Samples(image, 0), red1);
    EXPECT_EQ(Samples(image, 1), Samples(snap->Layer(ccGreen)));
    EXPECT_EQ(Samples(image, 2), Samples(snap->Layer(ccBlue)));
    EXPECT_FALSE(AllZero(Samples(image, 2)));
    const TDisplayMode mode = viewer->Settings().FMode;
    EXPECT_EQ(mode.GetChannelMin(ccRed).GetAsInteger(), 100);
    EXPECT_EQ(mode.GetChannelMin(ccGreen).GetAsInteger(), 200);
    EXPECT_EQ(mode.GetChannelMax(ccGreen).GetAsInteger(), 2500);
    EXPECT_EQ(mode.GetChannelMin(ccBlue).GetAsInteger(), 300);
    EXPECT_EQ(mode.GetChannelMax(ccBlue).GetAsInteger(), 2000);

    // red again replaces red (the scene's noise differs from snap to snap)
    TZorvikMetadataInterface* firstRedState = snap->Metadata(ccRed);
    Snap(0);
    const std::vector<std::uint16_t> red2 = Samples(snap->Layer(ccRed));
    EXPECT_NE(red2, red1);
    EXPECT_EQ(Samples(Output(out)->Image(), 0), red2);
    EXPECT_NE(snap->Metadata(ccRed), firstRedState);
    EXPECT_EQ(server->Agents()->Count(), 1);

    // a still that someone else asked for is left alone
    utils = std::make_unique<TZorvikApplicationUtils>(mono);
    // This still is requested past the merge and becomes a second document. Both conditions are
    // awaited because the document and the end of the acquisition need not come together.
    utils->CaptureImage(2);
    ASSERT_TRUE(PumpUntil([&] { return server->Agents()->Count() == 2 && !mono->IsAcquiring(); }));
    EXPECT_EQ(Samples(snap->Layer(ccRed)), red2);
    EXPECT_EQ(snap->OutputAgent(), out);
    // Taken before finishing, to show that finishing neither renames the document nor reports
    // another name in the alert.
    const std::string name = out->ItemName();
    Activate(out);
    Shot(host.Main, "snap_merged");

    // Finish: the camera states of the snapped colours only, under their names
    snap->FinishMerge();
    EXPECT_FALSE(snap->Merging());
    EXPECT_EQ(snap->OutputAgent(), nullptr);
    EXPECT_FALSE(snapButtons[4]->isEnabled());
    EXPECT_TRUE(snap->Layer(ccRed).IsNull());
    EXPECT_EQ(snap->Metadata(ccRed), nullptr);
    ASSERT_EQ(server->Agents()->FindAgentBySerial(out->Serial()), out) << "the document stays open";
    EXPECT_TRUE(out->Modified());
    auto* states = dynamic_cast<TZorvikAttachment*>(out->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(states, nullptr);
    std::vector<std::string> components;
    for (TZorvikMetadataInterface* m : states->MetadataComponents()) components.push_back(m->Component());
    // The order is that of the channels, not of the snaps: red was taken again last and still
    // comes first. White was never snapped and has no entry.
    EXPECT_EQ(components, (std::vector<std::string>{"Red", "Green", "Blue"}));
    EXPECT_EQ(out->ItemName(), name);
    ASSERT_EQ(alerts.Windows().size(), 1);
    EXPECT_EQ(alerts.Windows()[0]->Caption(), "Snap and Merge completed");
    EXPECT_EQ(alerts.Windows()[0]->Text().toStdString(), "Color merging is complete (" + name + ")");
    EXPECT_EQ(alerts.Windows()[0]->ImageIndex(), 1);
    Shot(*alerts.Windows()[0], "snap_alert");

    // the metadata window on the merged image: one column per camera state
    TZorvikMetadataForm metadata;
    // No document is passed: the window takes the states of the active image, which is the merged
    // one activated above.
    metadata.show();
    QTreeWidget* list = metadata.MetaList();
    // One column for the parameter names plus one for each of the three camera states.
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->headerItem()->text(0), "Parameter");
    EXPECT_EQ(list->headerItem()->text(1), "Red");
    EXPECT_EQ(list->headerItem()->text(3), "Blue");
    // All three states come from the same camera and list the same parameters, so the rows number
    // as many as the first state has.
    EXPECT_EQ(list->topLevelItemCount(), static_cast<int>(states->MetadataComponents()[0]->Params().size()));
    EXPECT_EQ(metadata.size(), QSize(550, 533));
    EXPECT_EQ(metadata.windowTitle(), "Zorvik Metadata");
    Shot(metadata, "metadata_window");

    // the next snap starts a new merge
    Snap(2);
    EXPECT_TRUE(snap->Merging());
    EXPECT_NE(snap->OutputAgent(), out);
    // Only blue was snapped since Finish, so a red state here could only be a leftover.
    EXPECT_EQ(snap->Metadata(ccRed), nullptr) << "no camera state of the merge before";
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Shown.empty()) << Shown.front();
    snap->OnUpdate()->Remove(&count, &TCount::Update);
}

TEST_F(ColorMerge, ClosingTheOutputEndsTheMerge) {
    StartCameras();
    MakeSnapMerge();
    int removed = 0;
    struct TCount : TObject {
        int* N;
        // Counts 1 for a call without a document and 100 for one with a document. The expected
        // total of 1 thus proves both that there was a single call and that it carried null.
        void Removed(TAgentInterface* A) { *N += A ? 100 : 1; }
    } count;
    count.N = &removed;
    snap->OnRemoveAgent()->Add(&count, &TCount::Removed);
    Snap(3);
    TAgentInterface* out = snap->OutputAgent();
    ASSERT_NE(out, nullptr);
    // the white layer alone: a grey colour image
    const TArray image = Output(out)->Image();
    EXPECT_EQ(Samples(image, 0), Samples(snap->Layer(ccWhite)));
    // White alone goes into all three channels in equal parts, which makes the picture grey.
    EXPECT_EQ(Samples(image, 1), Samples(image, 0));
    EXPECT_EQ(Samples(image, 2), Samples(image, 0));
    EXPECT_TRUE(snapButtons[4]->isEnabled());

    // Closing the output has the effect of dropping the merge: layers, states and the Finish
    // button go back to where they were before the first snap.
    CloseDocument(out);
    EXPECT_EQ(server->Agents()->Count(), 0);
    EXPECT_FALSE(snap->Merging());
    EXPECT_FALSE(snapButtons[4]->isEnabled());
    EXPECT_TRUE(snap->Layer(ccWhite).IsNull());
    EXPECT_EQ(snap->Metadata(ccWhite), nullptr);
    EXPECT_EQ(removed, 1) << "sent once, with no document";

    Snap(0);
    EXPECT_TRUE(snap->Merging());
    EXPECT_EQ(server->Agents()->Count(), 1);
    EXPECT_TRUE(snap->Layer(ccWhite).IsNull()) << "nothing of the merge before";

    // without cameras nothing can be snapped, nor finished
    system->Shutdown();
    for (QAction* b : snapButtons) EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(snap->Merging()) << "the document stays, and so does its merge";
    snap->OnRemoveAgent()->Remove(&count, &TCount::Removed);
}

TEST_F(ColorMerge, AColourFrameGivesItsChannelOrItsGreyAverage) {
    StartCameras();
    MakeSnapMerge();
    // In place before the first snap, so that Frames[0] is the very still the merge receives.
    spy = std::make_unique<TFrameSpy>(colour);
    system->SetActiveCamera(colour);
    ASSERT_EQ(snap->Camera(), colour);
    // The colour camera must be idle first. Otherwise an acquisition already under way could add a
    // frame and the count below would be off.
    ASSERT_TRUE(PumpUntil([&] { return !colour->IsAcquiring(); }));

    Snap(0);
    ASSERT_EQ(spy->Frames.size(), 1u);
    // Refers into the vector of the spy. The next snap appends to that vector and may move its
    // contents, so the reference is used only before it.
    const TArray& frame = spy->Frames[0];
    ASSERT_TRUE(frame.IsColor()) << "the colour camera delivers colour stills";
    EXPECT_EQ(snap->Layer(ccRed).ChannelCount(), 1);
    EXPECT_EQ(snap->Layer(ccRed).SampleType(), frame.SampleType());
    // From a colour still the red button takes the red component alone and keeps it as a single
    // channel of the same sample type.
    EXPECT_EQ(Samples(snap->Layer(ccRed)), Samples(frame, 0));
    EXPECT_EQ(Samples(Output(snap->OutputAgent())->Image(), 0), Samples(frame, 0));

    Snap(3);
    ASSERT_EQ(spy->Frames.size(), 2u);
    const std::vector<std::uint16_t> r = Samples(spy->Frames[1], 0), g = Samples(spy->Frames[1], 1),
                                     b = Samples(spy->Frames[1], 2);
    std::vector<std::uint16_t> mean(r.size());
    // The sum is formed in int, so three 16-bit samples cannot overflow, and the division drops
    // the remainder: 10, 11 and 11 give 32 / 3 = 10.
    for (std::size_t i = 0; i < r.size(); ++i) mean[i] = static_cast<std::uint16_t>((r[i] + g[i] + b[i]) / 3);
    EXPECT_EQ(Samples(snap->Layer(ccWhite)), mean);
    EXPECT_TRUE(Shown.empty());
}

TEST_F(ColorMerge, ASnapOfAnotherSizeIsRefusedAndChangesNothing) {
    StartCameras();
    MakeSnapMerge();
    Snap(0);
    TAgentInterface* out = snap->OutputAgent();
    ASSERT_NE(out, nullptr);
    const std::vector<std::uint16_t> before = Samples(Output(out)->Image(), 0);
    TZorvikMetadataInterface* state = snap->Metadata(ccRed);

    // the colour camera's frames are 200 × 150, the merge's 256 × 192
    system->SetActiveCamera(colour);
    // Waits for the newly active camera to come to rest, so that Snap sees its own still begin and
    // end.
    ASSERT_TRUE(PumpUntil([&] { return !colour->IsAcquiring(); }));
    // The still itself is taken as usual. The refusal comes when the merge handles the frame, and
    // it reaches Shown through the main thread handler.
    Snap(0);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], "Merge images must all be the same size");
    EXPECT_EQ(snap->OutputAgent(), out);
    EXPECT_EQ(Samples(Output(out)->Image(), 0), before);
    EXPECT_EQ(Samples(snap->Layer(ccRed)), before);
    EXPECT_EQ(snap->Metadata(ccRed), state);
    EXPECT_EQ(server->Agents()->Count(), 1);

    // a stack handed to the merge (as the live view hands its frames) is code 12
    TArray stack = TArray::Create(dtUInt16, 1, 256, 192, 2);
    try {
        // Called directly, the merge throws to its caller. The same error raised while a camera
        // frame is handled would go to Shown instead.
        snap->MergeNewFrame(stack, ccGreen);
        ADD_FAILURE() << "a stack was merged";
    } catch (const EColorError& e) {
        EXPECT_EQ(e.Code(), 12);
    }
    EXPECT_TRUE(snap->Layer(ccGreen).IsNull());
}

TEST_F(ColorMerge, StaticMergeOfOpenDocuments) {
    stat = std::make_unique<TStaticMerge>(staticButtons[0], staticButtons[1], staticButtons[2], staticButtons[3],
                                          staticButtons[4]);
    stat->SetAlert(&alerts);
    EXPECT_FALSE(staticButtons[4]->isEnabled());
    // The steps 1 and 3 give the two sources different pixels, and the fixed ranges below differ
    // too, so a mixed-up channel would be noticed.
    TAgentInterface* a = Open(dtUInt8, 160, 120, 1);
    TAgentInterface* b = Open(dtUInt8, 160, 120, 3);
    ViewerOf(a)->SetFixedMode(SInteger(10), SInteger(200));
    ViewerOf(b)->SetFixedMode(SInteger(20), SInteger(150));

    Activate(a);
    Click(staticButtons[0]);
    TAgentInterface* out = stat->OutputAgent();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(stat->Merging());
    EXPECT_TRUE(staticButtons[4]->isEnabled());
    EXPECT_TRUE(out->Modified());
    // The two sources and the output. The sources stay open and keep their images.
    EXPECT_EQ(server->Agents()->Count(), 3);
    const std::string name = out->ItemName();
    // The suffix with its leading blank has 7 characters; the length is asserted first so that the
    // substr calls stay in range.
    ASSERT_GT(name.size(), 7u);
    EXPECT_EQ(name.substr(name.size() - 7), " [RGBW]");
    // The marker may stand in the name only once.
    EXPECT_EQ(out->ItemName().substr(0, name.size() - 7).find("[RGBW]"), std::string::npos);
    TArray image = Output(out)->Image();
    ASSERT_EQ(image.DataType(), dtColor8);
    EXPECT_EQ(Samples(image, 0), Samples(Output(a)->Image()));
    EXPECT_TRUE(AllZero(Samples(image, 1)));
    // The layer has memory of its own, so it does not depend on the source document staying as it
    // was.
    EXPECT_NE(stat->Layer(ccRed).Data(), Output(a)->Image().Data()) << "a copy";

    Activate(b);
    Click(staticButtons[1]);
    EXPECT_EQ(stat->OutputAgent(), out);
    image = Output(out)->Image();
    EXPECT_EQ(Samples(image, 1), Samples(Output(b)->Image()));
    // Since the output becomes the active image, a test has to activate a source again before it
    // merges the next colour.
    EXPECT_EQ(server->Agents()->ActiveImage(), out) << "the output comes to the front";
    const TDisplayMode mode = ViewerOf(out)->Settings().FMode;
    EXPECT_EQ(mode.FColorMode, clmOverlay);
    // Each channel takes over the range its source was displayed with: 10 to 200 from the first,
    // 20 to 150 from the second.
    EXPECT_EQ(mode.GetChannelMin(ccRed).GetAsInteger(), 10);
    EXPECT_EQ(mode.GetChannelMax(ccRed).GetAsInteger(), 200);
    EXPECT_EQ(mode.GetChannelMin(ccGreen).GetAsInteger(), 20);
    EXPECT_EQ(mode.GetChannelMax(ccGreen).GetAsInteger(), 150);
    Shot(host.Main, "static_merged");

    Click(staticButtons[4]);
    EXPECT_FALSE(stat->Merging());
    EXPECT_FALSE(staticButtons[4]->isEnabled());
    EXPECT_TRUE(stat->Layer(ccRed).IsNull());
    EXPECT_NE(server->Agents()->FindAgentBySerial(out->Serial()), nullptr);
    // The sources came from no camera, so finishing has no states to store and creates no
    // attachment.
    EXPECT_EQ(out->Attachments()->GetReference(ZorvikAttachmentClassId), nullptr) << "no camera state";
    ASSERT_EQ(alerts.Windows().size(), 1);
    EXPECT_EQ(alerts.Windows()[0]->Caption(), "Static merge completed");
    EXPECT_EQ(alerts.Windows()[0]->Text().toStdString(), "Color merging is complete (" + name + ")");
    // The button is disabled by now; the click must not bring up a second alert.
    Click(staticButtons[4]);
    EXPECT_EQ(alerts.Windows().size(), 1) << "nothing more to finish";
    EXPECT_TRUE(Shown.empty());
}

TEST_F(ColorMerge, StaticRefusalsReachTheUserAndChangeNothing) {
    // FirstType is what the merge starts with, the other fields describe the second document that
    // must be refused.
    struct TCase {
        const char* What;
        TDataType FirstType;
        TDataType Type;
        std::int32_t xs, zs;
        const char* Message;
    };
    // A different bit depth is reported with the size message. A signed or floating type has a
    // message of its own even though it also differs from the first layer, so the kind of type is
    // judged ahead of the comparison with what is merged already.
    const TCase cases[] = {
        {"16-bit after 8-bit", dtUInt8, dtUInt16, 40, 1, "Merge images must all be the same size"},
        {"8-bit after 16-bit", dtUInt16, dtUInt8, 40, 1, "Merge images must all be the same size"},
        {"another size", dtUInt16, dtUInt16, 41, 1, "Merge images must all be the same size"},
        {"a stack", dtUInt16, dtUInt16, 40, 3, "Merge images must be single frames"},
        {"signed", dtUInt16, dtInt16, 40, 1, "Merge images must be unsigned integer types"},
        {"floating point", dtUInt8, dtReal32, 40, 1, "Merge images must be unsigned integer types"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        stat = std::make_unique<TStaticMerge>(staticButtons[0], staticButtons[1], staticButtons[2],
                                              staticButtons[3], staticButtons[4]);
        Shown.clear();
        TAgentInterface* first = Open(c.FirstType, 40, 30, 1);
        Activate(first);
        // Blue is filled first and red tried afterwards, so an untouched result has pixels in
        // channel 2 and zeros in channel 0.
        Click(staticButtons[2]);
        TAgentInterface* out = stat->OutputAgent();
        ASSERT_NE(out, nullptr);
        const std::vector<std::uint16_t> blue = Samples(Output(out)->Image(), 2);
        const TDataType outType = Output(out)->Image().DataType();
        // Counts the first source and the output. Only the second source may come on top; a
        // refused merge must not open a document.
        const NativeInt count = server->Agents()->Count();

        TAgentInterface* second = Open(c.Type, c.xs, 30, 2, c.zs);
        Activate(second);
        Click(staticButtons[0]);
        // Asserted, because the next line reads the first entry.
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0], c.Message);
        EXPECT_EQ(stat->OutputAgent(), out);
        EXPECT_EQ(Output(out)->Image().DataType(), outType);
        EXPECT_EQ(Samples(Output(out)->Image(), 2), blue);
        EXPECT_TRUE(AllZero(Samples(Output(out)->Image(), 0)));
        EXPECT_TRUE(stat->Layer(ccRed).IsNull());
        EXPECT_EQ(Samples(stat->Layer(ccBlue)), blue);
        EXPECT_EQ(server->Agents()->Count(), count + 1) << "the second document only";
        // The old merge is let go before the next round connects a new one to the same buttons.
        stat.reset();
        // Each case starts with no documents left: the windows are closed and their deferred
        // deletion is carried out at once.
        host.Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // an output turned grey by the user takes no further layer
    stat = std::make_unique<TStaticMerge>(staticButtons[0], staticButtons[1], staticButtons[2], staticButtons[3],
                                          staticButtons[4]);
    Shown.clear();
    TAgentInterface* source = Open(dtUInt8, 40, 30, 1);
    Activate(source);
    Click(staticButtons[0]);
    TAgentInterface* out = stat->OutputAgent();
    ASSERT_NE(out, nullptr);
    // The conversion works on the output document itself, so the merge still has its document but
    // finds a grey image in it.
    ColorToMono(out, ColorToMonoIntensity);
    const std::vector<std::uint16_t> grey = Samples(Output(out)->Image());
    Activate(source);
    Click(staticButtons[1]);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], "Invalid image type for merging");
    // The refused layer must neither change the grey pixels nor turn the image back to colour.
    EXPECT_EQ(Samples(Output(out)->Image()), grey);
    EXPECT_TRUE(stat->Layer(ccGreen).IsNull());
}

TEST_F(ColorMerge, AfterTheUserChangedTheOutputOnlyALayerThatFitsBothIsMerged) {
    // Red is taken at 40 x 30 8-bit; then the user changes the output
    struct TCase {
        const char* What;
        std::function<void(TAgentInterface*)> Change;
        TDataType Type;  // of the layer that would fit the changed output
        std::int32_t xs, ys;
    };
    const TCase cases[] = {
        {"rotated", [](TAgentInterface* Out) { RotateRight(Out); }, dtUInt8, 30, 40},
        {"made 16-bit", [](TAgentInterface* Out) { ConvertImageType(Out, dtColor16); }, dtUInt16, 40, 30},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        stat = std::make_unique<TStaticMerge>(staticButtons[0], staticButtons[1], staticButtons[2],
                                              staticButtons[3], staticButtons[4]);
        Shown.clear();
        TAgentInterface* first = Open(dtUInt8, 40, 30, 1);
        Activate(first);
        Click(staticButtons[0]);
        TAgentInterface* out = stat->OutputAgent();
        ASSERT_NE(out, nullptr);
        c.Change(out);
        // Keeps the state of the output after the user's change, as the reference for each refused
        // attempt.
        const TArray changed = Output(out)->Image();
        ASSERT_EQ(changed.XSize(), c.xs);
        const std::vector<std::uint16_t> red = Samples(stat->Layer(ccRed));
        const std::vector<std::uint16_t> pixels = Samples(changed, 0);

        // neither a layer like the one taken (it no longer fits the output) nor
        // one like the changed output (it does not fit the red layer)
        TAgentInterface* likeRed = Open(dtUInt8, 40, 30, 2);
        TAgentInterface* likeOutput = Open(c.Type, c.xs, c.ys, 3);
        for (TAgentInterface* doc : {likeRed, likeOutput}) {
            Shown.clear();
            Activate(doc);
            // Green would join the red layer already taken, so it has to match that layer and the
            // output. After the rotation red is 40 x 30 and the output 30 x 40, and no single size
            // can match both.
            Click(staticButtons[1]);
            ASSERT_EQ(Shown.size(), 1u);
            EXPECT_EQ(Shown[0], "Merge images must all be the same size");
            EXPECT_TRUE(stat->Layer(ccGreen).IsNull());
            EXPECT_EQ(Samples(stat->Layer(ccRed)), red);
            // The same data address shows that the refused merge did not even rebuild the image.
            EXPECT_EQ(Output(out)->Image().Data(), changed.Data());
            EXPECT_EQ(Samples(Output(out)->Image(), 0), pixels);
            EXPECT_TRUE(AllZero(Samples(Output(out)->Image(), 1)));
            EXPECT_EQ(stat->OutputAgent(), out);
        }

        // the one layer replaced by one that fits the changed output: merged
        Shown.clear();
        Activate(likeOutput);
        // Red is the only layer, and replacing it leaves no older one to match. The new layer has
        // to fit the output alone, which it does.
        Click(staticButtons[0]);
        EXPECT_TRUE(Shown.empty());
        EXPECT_EQ(Samples(Output(out)->Image(), 0), Samples(Output(likeOutput)->Image()));
        // The output came to the front with the merge, so the source is activated again. Blue is
        // accepted now, since it fits both the new red layer and the output.
        Activate(likeOutput);
        Click(staticButtons[2]);
        EXPECT_TRUE(Shown.empty());
        EXPECT_EQ(Samples(Output(out)->Image(), 2), Samples(Output(likeOutput)->Image()));
        EXPECT_EQ(stat->OutputAgent(), out);
        stat.reset();
        host.Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---------------------------------------------------------------------------
// The metadata window and the binning editor.

TEST_F(ColorMerge, MetadataWindowListsTheUnionOfTwoCameraStates) {
    StartCameras();
    TAgentInterface* doc = Open(dtUInt16, 64, 48, 1);
    auto* states = dynamic_cast<TZorvikAttachment*>(doc->Attachments()->CreateAttachment(ZorvikAttachmentClassId, false));
    ASSERT_NE(states, nullptr);
    // The components keep the order in which they are set, so Mono is the first column of values
    // and Colour the second.
    states->SetMetadata("Mono", new TZorvikMetadata(mono, 2));
    states->SetMetadata("Colour", new TZorvikMetadata(colour, 2));
    const TZorvikMetadataInterface* m = states->MetadataComponents()[0];
    const TZorvikMetadataInterface* c = states->MetadataComponents()[1];
    const TMetadataTable table = BuildMetadataTable(&states->MetadataComponents());

    // the union of the identifiers, sorted by name, empty where one lacks it
    std::vector<TGUID> ids;
    for (const auto* rec : {m, c})
        for (const auto& p : rec->Params())
            if (std::find(ids.begin(), ids.end(), p->ID()) == ids.end()) ids.push_back(p->ID());
    ASSERT_EQ(table.Rows.size(), ids.size());
    // Makes sure the two states really differ. With equal sets of parameters the rule for empty
    // cells would not be tested at all.
    ASSERT_GT(ids.size(), m->Params().size()) << "the colour camera records parameters the mono one lacks";
    int emptyMono = 0;
    for (std::size_t i = 0; i < table.Rows.size(); ++i) {
        const TMetadataRow& row = table.Rows[i];
        if (i > 0) {
            // Equal names are allowed next to each other, since rows are kept apart by identifier
            // and not by name.
            EXPECT_LE(CompareTextAscii(table.Rows[i - 1].Name, row.Name), 0);
        }
        ASSERT_EQ(row.Cells.size(), 2u);
        // Looks up the parameter of the current row in one state and gives null when that state
        // lacks it. The pointer belongs to the state and is used only while the document is open.
        const auto in = [&](const TZorvikMetadataInterface* rec) -> const TZorvikMetadataParamInterface* {
            for (const auto& p : rec->Params())
                if (p->ID() == row.ID) return p.get();
            return nullptr;
        };
        const auto* pm = in(m);
        const auto* pc = in(c);
        // Each row stems from at least one of the two states, so when the mono one lacks the
        // parameter the colour one has it.
        EXPECT_EQ(row.Name, pm ? pm->Name() : pc->Name());
        EXPECT_EQ(row.Cells[0], pm ? pm->Display() : "");
        EXPECT_EQ(row.Cells[1], pc ? pc->Display() : "");
        if (!pm) ++emptyMono;
    }
    EXPECT_GT(emptyMono, 0);
    // No list at all gives a table without columns, while an empty list still gives the heading of
    // the names.
    EXPECT_TRUE(BuildMetadataTable(nullptr).Columns.empty());
    const std::vector<TZorvikMetadataInterface*> none;
    EXPECT_EQ(BuildMetadataTable(&none).Columns, std::vector<std::string>{"Parameter"});

    // the window shows the active image's states, and keeps them after it closes
    TZorvikForms forms;
    // Registers the factories through which the forms object makes its windows, so it must come
    // before the first window is asked for.
    InstallCameraWindows();
    auto* window = qobject_cast<TZorvikMetadataForm*>(forms.Metadata());
    ASSERT_NE(window, nullptr);
    // Takes charge of the window so that it is destroyed when the test ends. It is declared after
    // the forms object and therefore goes before it.
    std::unique_ptr<QWidget> owned(window);
    // The window reads the active image when it is shown, so the document has to be active by
    // then.
    Activate(doc);
    window->show();
    QTreeWidget* list = window->MetaList();
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(1), "Mono");
    EXPECT_EQ(list->headerItem()->text(2), "Colour");
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(table.Rows.size()));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0).toStdString(), table.Rows[i].Name);
        // Column 0 holds the name, so tree column 2 shows cell 1 of the row.
        EXPECT_EQ(list->topLevelItem(i)->text(2).toStdString(), table.Rows[i].Cells[1]);
    }
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    Shot(*window, "metadata_two_cameras");
    window->hide();
    // The states belong to the document and must not be touched after this line. What follows uses
    // only the table, which holds its own strings.
    CloseDocument(doc);
    const std::string firstName = table.Rows[0].Name;
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), firstName) << "the rows hold their own texts";
    // Each row also keeps its parameter's identifier, as text under IdRole, so a row can be
    // recognised without relying on its name.
    EXPECT_EQ(list->topLevelItem(0)->data(0, TZorvikMetadataForm::IdRole).toString().toStdString(),
              GUIDToString(table.Rows[0].ID));

    // shown over an image without camera states it keeps its list
    TAgentInterface* plain = Open(dtUInt16, 32, 32, 1);
    Activate(plain);
    // Showing the window over an image without states changes nothing in the list. Only the
    // explicit null below empties it, columns included.
    window->show();
    EXPECT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->topLevelItemCount(), static_cast<int>(table.Rows.size()));
    window->SetMetadata(nullptr);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->columnCount(), 0);
    window->hide();

    // the binning editor as designed
    auto* binning = qobject_cast<TZorvikBinningForm*>(forms.Binning());
    ASSERT_NE(binning, nullptr);
    // As with the metadata window, the test owns the form and destroys it at its end.
    std::unique_ptr<QWidget> ownedBinning(binning);
    binning->show();
    EXPECT_EQ(binning->windowTitle(), "Binning Editor");
    EXPECT_EQ(binning->size(), QSize(433, 193));
    QTreeWidget* presets = binning->ListView();
    // The count is asserted before rows 0 and 3 are read.
    ASSERT_EQ(presets->topLevelItemCount(), 4);
    EXPECT_EQ(presets->headerItem()->text(0), "Caption");
    EXPECT_EQ(presets->headerItem()->text(1), "Binning");
    EXPECT_EQ(presets->topLevelItem(0)->text(0), "None");
    EXPECT_EQ(presets->topLevelItem(0)->text(1), "1 x 1");
    EXPECT_EQ(presets->topLevelItem(3)->text(0), "4 x 4");
    EXPECT_EQ(binning->CaptionEdit()->text(), "cxTextEdit1");
    // The trailing blanks are part of the caption and are compared as well.
    EXPECT_EQ(binning->AddButton()->text(), "Add     ");
    EXPECT_FALSE(binning->DeleteButton()->icon().isNull());
    Shot(*binning, "binning_editor");
    ribbonclicks::MouseClick(binning->CloseButton());
    // The close button only hides the form; the object must still exist for this check and for its
    // owner.
    EXPECT_FALSE(binning->isVisible());
    // The factories are registered for the whole process. An empty one is set for every kind, so
    // that later tests do not get these windows.
    for (int k = 0; k < ZorvikFormKindCount; ++k) RegisterZorvikFormFactory(static_cast<TZorvikFormKind>(k), {});
}

#endif

}  // namespace
