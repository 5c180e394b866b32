// Document windows of the real application server in a main window: a still
// capture from the simulated camera opens in a document window; activation,
// closing (with the file commands' question and Save As), icons and refitting
// run on the server's documents, bus, document list and undo store.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "WindowsFixture.h"
#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/ApplicationServer.h"
#include "documents/ClipboardCommands.h"
#include "documents/ColorCommands.h"
#include "documents/ImageCommands.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "documents/widgets/ClipboardWindowCommands.h"
#include "documents/widgets/DisplayCommands.h"
#include "documents/ImageAgent.h"
#include "documents/UndoRedo.h"
#include "files/FileCommands.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/TaskDialog.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Format.h"
#include "support/SimDriverLibrary.h"
#include "support/TempFolder.h"
#include "support/RibbonClicks.h"

#ifdef SIMDRIVER_LIBRARY

namespace {

using wintest::CloseWindow;
using wintest::ChooseFromMenu;
using wintest::FormOf;
using wintest::SubOf;
using wintest::TTestHost;

// Answers the questions as a test script says and records them.
class TScriptedQuestions : public TTaskDialogPresenter {
public:
    struct TAsked {
        std::string Title;
        bool CanCancel;
    };
    int Answer = mrDontSave;
    std::deque<int> Next;  // answers given first, in turn; then Answer
    std::vector<TAsked> Asked;
    int Execute(const TTaskDialog& Dialog) override {
        Asked.push_back({Dialog.Title, Dialog.CancelButton || Dialog.AllowCancellation});
        if (Next.empty()) return Answer;
        const int a = Next.front();
        Next.pop_front();
        return a;
    }
};

// The save dialog: cancelled, or the given file.
class TScriptedFiles : public TFileDialogPresenter {
public:
    std::string File;  // empty: cancelled
    int Shown = 0;
    bool Execute(const TFileDialog&, TFileDialogResult& Result) override {
        ++Shown;
        if (File.empty()) return false;
        Result.Files = {File};
        Result.FilterIndex = 0;
        return true;
    }
};

// Counts the bus's activations.
struct TBusCount : TObject {
    int Activations = 0;
    void Bus(TObject*, std::span<const TVarRec>) { ++Activations; }
};

bool PumpUntil(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(2);
        QCoreApplication::processEvents();
    }
    return true;
}

class ServerWindows : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings({'.', ','});
        WindowSettings() = {};
        UndoSettings() = {};
        UndoSettings().UndoOnDisk = false;
        UndoSettings().UndoMemSize = 64;
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ReopenCurrentUserStore();
        SetUserFolderPath(files.Path());
        SetTaskDialogPresenter(&questions);
        SetFileDialogPresenter(&dialogs);
        SetMainWindowHost(&host);
        SetBitmapServices(&QtBitmapServices());
        SetMainThreadExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Boxed.push_back(x.what());
            }
        });
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        InstallDocumentWindows();
    }
    void TearDown() override {
        host.IsClosing = true;
        questions.Answer = mrDontSave;
        utils.reset();
        host.Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(host.Area->subWindowList().isEmpty());
        if (auto* system = dynamic_cast<TZorvikSystem*>(server->ZorvikSystem()); system && sim) system->Shutdown();
        server.reset();
        while (CheckSynchronize(0)) {
        }
        if (sim) {
            sim->sim_reset();
            sim.reset();
        }
        UninstallDocumentWindows();
        SetMainThreadExceptionHandler({});
        SetBitmapServices(nullptr);
        SetMainWindowHost(nullptr);
        SetFileDialogPresenter(nullptr);
        SetTaskDialogPresenter(nullptr);
        SetUserFolderPath({});
        unsetenv("XDG_CONFIG_HOME");
        WindowSettings() = {};
        UndoSettings() = {};
    }

    // Starts the simulated camera with frames of Width × Height.
    TZorvikCameraInterface* StartCamera(int Width, int Height) {
        sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        if (!sim->Loaded()) return nullptr;
        sim->sim_reset();
        const std::string config = Format("time_scale = 0\ncamera0.width = %d\ncamera0.height = %d\n", {Width, Height});
        if (!sim->Configure(config).empty()) return nullptr;
        auto* system = dynamic_cast<TZorvikSystem*>(server->ZorvikSystem());
        system->SetDriverName(SIMDRIVER_LIBRARY);
        system->Startup();
        return system->Loaded() ? system->ActiveCamera() : nullptr;
    }
    // A still of the camera, as the capture command makes it: the new document.
    TImageAgent* Capture(TZorvikCameraInterface* Camera) {
        if (!utils) utils = std::make_unique<TZorvikApplicationUtils>(Camera);
        const NativeInt before = server->Agents()->Count();
        utils->CaptureImage(2);
        if (!PumpUntil([&] { return server->Agents()->Count() == before + 1; })) return nullptr;
        // The document comes with the frame; the capture ends once the driver
        // has let go of it, and only then takes the next one.
        if (!PumpUntil([&] { return !Camera->IsAcquiring(); })) return nullptr;
        return dynamic_cast<TImageAgent*>(server->Agents()->GetAgents(before));
    }
    // A shown document of the server with a zeroed image.
    TImageAgent* Open(std::int32_t xs, std::int32_t ys, std::int32_t zs = 1) {
        auto* doc = dynamic_cast<TImageAgent*>(server->CreateImageAgent());
        TArray a = TArray::Create(dtUInt16, 1, xs, ys, zs);
        std::memset(a.Data(), 0, static_cast<std::size_t>(a.DataSize()));
        doc->SetImage(a);
        doc->CreateForm();
        return doc;
    }
    bool Listed(NativeInt Serial) const { return server->Agents()->FindAgentBySerial(Serial) != nullptr; }

    TTestHost host;
    TTempFolder config, files;
    TScriptedQuestions questions;
    TScriptedFiles dialogs;
    std::unique_ptr<SimDriverLibrary> sim;
    std::unique_ptr<TApplicationServer> server;
    std::unique_ptr<TZorvikApplicationUtils> utils;
    std::vector<std::string> Boxed;
};

TEST_F(ServerWindows, AStillCaptureOpensInADocumentWindowFittedToTheDesktop) {
    server->Tools()->SetActive(ImageAgentClassId, ZoomToolId);
    TZorvikCameraInterface* camera = StartCamera(1600, 1200);
    ASSERT_NE(camera, nullptr);
    camera->LiveView()->SetDisplayMin(100);
    camera->LiveView()->SetDisplayMax(3000);
    TImageAgent* first = Capture(camera);
    ASSERT_NE(first, nullptr);
    TImageAgent* second = Capture(camera);
    ASSERT_NE(second, nullptr);

    TImageForm* f = FormOf(first);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Agent(), first);
    EXPECT_EQ(SubOf(first)->widget(), f);
    EXPECT_EQ(FormOf(second)->Serial(), f->Serial() + 1);
    EXPECT_GE(f->Serial(), 1);
    // the viewer shows the document: image, display settings, attachments, the image tool
    TArrayViewer* v = f->Viewer();
    EXPECT_EQ(first->Viewer(), static_cast<TArrayViewerInterface*>(v));
    EXPECT_EQ(first->ScreenElement(), static_cast<TComponent*>(v));
    EXPECT_EQ(v->Image().Data(), first->Image().Data());
    EXPECT_EQ(v->Attachments(), first->Attachments());
    EXPECT_NE(first->Attachments()->GetReference(ZorvikAttachmentClassId), nullptr);
    EXPECT_EQ(v->Settings().FMode.FScanMode, dmFixed);
    EXPECT_EQ(v->Settings().FMode.FMax.GetAsInteger(), 3000);
    EXPECT_EQ(v->Tool(), ZoomToolId);
    // a capture is unsaved: its caption says so
    EXPECT_TRUE(first->Modified());
    EXPECT_EQ(f->windowTitle(), QString::fromStdString(first->Caption()));
    EXPECT_TRUE(f->windowTitle().endsWith('*'));
    EXPECT_EQ(f->IconId(), 2);
    // fitted to the desktop: zoomed out, the window inside the desktop
    const TRect desk = host.ActiveRect();
    EXPECT_GT(v->Zoom(), 0);
    EXPECT_LT(v->Zoom(), 100);
    EXPECT_LE(SubOf(first)->width(), desk.Width());
    EXPECT_LE(SubOf(first)->height(), desk.Height());
    EXPECT_EQ(server->DesktopRect(), desk);

    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(host.Main, "server_capture_windows").isEmpty());

    // a small image is never magnified
    TImageAgent* small = Open(120, 80);
    EXPECT_EQ(FormOf(small)->Viewer()->Zoom(), 100);
    EXPECT_EQ(FormOf(small)->size(), QSize(120, 80));
    EXPECT_TRUE(Boxed.empty());
}

// A window's frame on the screen.
QRect OnScreen(QWidget* Window) {
    return QRect(Window->mapToGlobal(QPoint(0, 0)), Window->size());
}

TEST_F(ServerWindows, ACaptureOpensWhereTheWindowsKeptInFrontLeaveItVisible) {
    // the main window on the 800 x 600 offscreen screen, a live-view-like
    // tool window kept in front over the left of its document area
    host.Main.setGeometry(0, 0, 780, 580);
    QWidget tool(nullptr, Qt::Tool);
    KeepAboveMainWindow(&tool);
    const QPoint areaOrigin = host.Area->viewport()->mapToGlobal(QPoint(0, 0));
    tool.setGeometry(QRect(areaOrigin, QSize(420, 400)));
    tool.show();
    QCoreApplication::processEvents();

    TZorvikCameraInterface* camera = StartCamera(1600, 1200);
    ASSERT_NE(camera, nullptr);
    TImageAgent* first = Capture(camera);
    ASSERT_NE(first, nullptr);
    const QRect area(areaOrigin, host.Area->viewport()->size());
    QRect shown = OnScreen(SubOf(first));
    EXPECT_FALSE(shown.intersects(tool.frameGeometry())) << "beside the tool window";
    EXPECT_TRUE(area.contains(shown));
    EXPECT_GE(shown.width(), 160);
    // fitted to that part: the whole image seen, zoomed out
    TArrayViewer* v = FormOf(first)->Viewer();
    EXPECT_LT(v->Zoom(), 100);
    EXPECT_LE(v->Zoom() * 1600 / 100, FormOf(first)->width());
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(host.Main, "server_capture_beside_tool").isEmpty());

    // a tool window over nearly the whole area steps aside to the screen's
    // right edge, and the next capture opens in the room it leaves
    tool.setGeometry(QRect(areaOrigin, QSize(620, 540)));
    QCoreApplication::processEvents();
    TImageAgent* second = Capture(camera);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tool.frameGeometry().right(), 799) << "at the screen's right edge";
    shown = OnScreen(SubOf(second));
    EXPECT_FALSE(shown.intersects(tool.frameGeometry()));
    EXPECT_TRUE(area.contains(shown));
    EXPECT_GE(shown.width(), 160);

    // a later fit (actual size) is no longer bound to that part
    QCoreApplication::processEvents();
    EXPECT_FALSE(SubOf(second)->property(OpeningAreaProperty).isValid());

    // without a window in front a capture opens as before, anywhere in the area
    tool.hide();
    TImageAgent* third = Capture(camera);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(SubOf(third)->property(OpeningAreaProperty).isValid());
    EXPECT_TRUE(Boxed.empty());
}

TEST_F(ServerWindows, ActivationReachesDocumentListBusAndServer) {
    TImageAgent* a = Open(64, 48);
    TImageAgent* b = Open(64, 48);
    TBusCount bus;
    server->Events()->AddEvent(EventActivate, TAggregatedEventMethod(&bus, &TBusCount::Bus));
    host.Area->setActiveSubWindow(SubOf(a));
    EXPECT_EQ(server->Agents()->ActiveAgent(), a);
    EXPECT_TRUE(a->Active());
    EXPECT_EQ(server->LastActiveAgent(ImageAgentClassId), a);
    host.Area->setActiveSubWindow(SubOf(b));
    EXPECT_EQ(server->Agents()->ActiveAgent(), b);
    EXPECT_FALSE(a->Active());
    EXPECT_EQ(server->LastActiveAgent(ImageAgentClassId), b);
    EXPECT_EQ(server->LastActiveAgent({}), b);
    EXPECT_GE(bus.Activations, 2);
    host.Area->setActiveSubWindow(nullptr);
    EXPECT_EQ(server->Agents()->ActiveAgent(), nullptr);
    EXPECT_EQ(server->LastActiveAgent(ImageAgentClassId), b);  // the last one is remembered
    server->Events()->RemoveMethod(TAggregatedEventMethod(&bus, &TBusCount::Bus));
}

TEST_F(ServerWindows, ClosingFreesTheDocumentAndItsUndoStepsUnlessLocked) {
    TUndoInterface* undo = server->Undo();
    TImageAgent* a = Open(64, 48);
    const NativeInt serial = a->Serial();
    ASSERT_TRUE(undo->CacheData(a, {ufImage}, "Invert"));
    ASSERT_EQ(undo->UndoCount(), 1);
    a->SetModified(false);
    EXPECT_TRUE(CloseWindow(a));
    EXPECT_FALSE(Listed(serial));
    EXPECT_EQ(undo->UndoCount(), 0);
    EXPECT_TRUE(questions.Asked.empty());

    TImageAgent* locked = Open(64, 48);
    ASSERT_TRUE(undo->CacheData(locked, {ufImage}, "Invert"));
    locked->SetModified(false);
    locked->Lock();
    EXPECT_TRUE(CloseWindow(locked));
    ASSERT_TRUE(Listed(locked->Serial()));
    EXPECT_FALSE(locked->Displayed());
    EXPECT_EQ(undo->UndoCount(), 1);  // its steps stay with it
    locked->Unlock();                 // the last unlock frees the windowless document
    EXPECT_EQ(server->Agents()->Count(), 0);
    EXPECT_EQ(undo->UndoCount(), 0);
}

TEST_F(ServerWindows, TheCloseQuestionAndTheSaveCommands) {
    TImageAgent* a = Open(64, 48);
    a->SetShortName("cells.tif");
    a->SetNoName(true);
    a->SetModified(true);
    const NativeInt serial = a->Serial();

    questions.Answer = TaskDialogCancel;
    EXPECT_FALSE(CloseWindow(a));
    ASSERT_EQ(questions.Asked.size(), 1u);
    EXPECT_TRUE(questions.Asked[0].CanCancel);

    // Save, then the Save As dialog cancelled: the unsaved document keeps its window
    questions.Answer = mrSave;
    EXPECT_FALSE(CloseWindow(a));
    EXPECT_EQ(dialogs.Shown, 1);
    ASSERT_TRUE(Listed(serial));
    EXPECT_EQ(FormOf(a)->Agent(), a);
    EXPECT_TRUE(a->Modified());

    // Save, and Save As given a file: saved, then closed and freed
    dialogs.File = files.Path() + "/saved.tif";
    EXPECT_TRUE(CloseWindow(a));
    EXPECT_FALSE(Listed(serial));
    EXPECT_TRUE(std::filesystem::exists(dialogs.File));
    EXPECT_TRUE(Boxed.empty());

    // the menu's Save As: the dialog, nothing saved when cancelled
    TImageAgent* b = Open(64, 48);
    b->SetModified(true);
    dialogs.File.clear();
    ChooseFromMenu(b, FormOf(b)->ContextSaveImageCmd);
    EXPECT_EQ(dialogs.Shown, 3);
    EXPECT_TRUE(b->Modified());

    // PromptOnClose off: closed without a question, the changes discarded
    const std::size_t asked = questions.Asked.size();
    WindowSettings().PromptOnClose = false;
    const NativeInt bSerial = b->Serial();
    EXPECT_TRUE(CloseWindow(b));
    EXPECT_FALSE(Listed(bSerial));
    EXPECT_EQ(questions.Asked.size(), asked);

    // at shutdown the question has no Cancel
    WindowSettings().PromptOnClose = true;
    TImageAgent* c = Open(64, 48);
    c->SetModified(true);
    host.IsClosing = true;
    questions.Answer = mrDontSave;
    EXPECT_TRUE(CloseWindow(c));
    EXPECT_FALSE(questions.Asked.back().CanCancel);
    EXPECT_EQ(server->Agents()->Count(), 0);
}

TEST_F(ServerWindows, CloseAllClosesTheWindowsAsTheUserWould) {
    struct TCase {
        const char* Name;
        std::deque<int> Answers;  // the question for all, then one per asking window
        int Result;
        std::size_t Questions;
        bool SavedListed;  // the modified, named document is still listed
        bool NamedSaved;   // the other modified document was written
        bool NoneClosed;   // the question for all was cancelled
        bool Taken = false;  // another program's file holds the named document's name
    };
    const TCase cases[] = {
        {"save all", {mrSaveAll}, mrSaveAll, 1, false, true, false},
        {"ask first, each saved", {mrAskFirst, mrSave, mrSave}, mrAskFirst, 3, false, true, false},
        // a Cancel at any document's question keeps the program and every document as they were
        {"ask first, one cancelled", {mrAskFirst, mrSave, TaskDialogCancel}, TaskDialogCancel, 3, true, false, true},
        {"discard all", {mrDontSave}, mrDontSave, 1, false, false, false},
        {"cancelled", {TaskDialogCancel}, TaskDialogCancel, 1, true, false, true},
        // Cancel at the replace question ends the close: no second question,
        // least of all one without a Cancel, and no document closed
        {"save all, replace cancelled", {mrSaveAll, TaskDialogCancel}, TaskDialogCancel, 2, true, true, true, true},
        {"ask first, replace cancelled", {mrAskFirst, mrSave, mrSave, TaskDialogCancel}, TaskDialogCancel, 4, true,
         true, true, true},
    };
    // from the Close All command, and at the program's close (where a
    // window's own question has no Cancel)
    for (const bool programCloses : {false, true})
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (programCloses ? ", program closes" : ""));
        host.IsClosing = programCloses;
        if (c.Taken) {
            std::ofstream(files.Path() + "/named.tif") << "someone else's";
        }
        questions.Asked.clear();
        questions.Next = c.Answers;
        // the last document's window closes first: it is the modified one
        TImageAgent* locked = Open(32, 24);
        locked->Lock();
        locked->SetModified(false);
        TImageAgent* plain = Open(32, 24);
        plain->SetModified(false);
        TImageAgent* named = Open(32, 24);
        named->SetLongName(files.Path() + "/named.tif");
        named->SetNoName(false);
        named->SetModified(true);
        TImageAgent* other = Open(32, 24);
        other->SetLongName(files.Path() + "/other.tif");
        other->SetNoName(false);
        other->SetModified(true);
        const NativeInt plainSerial = plain->Serial(), namedSerial = named->Serial(), otherSerial = other->Serial();

        EXPECT_EQ(QueryCloseAll(), c.Result);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(questions.Asked.size(), c.Questions);
        EXPECT_TRUE(questions.Next.empty());
        EXPECT_EQ(Listed(otherSerial), c.SavedListed);
        EXPECT_EQ(Listed(plainSerial), c.NoneClosed);
        // a locked document loses its window but stays
        EXPECT_EQ(locked->Displayed(), c.NoneClosed);
        if (c.Result == TaskDialogCancel || std::string(c.Name).find("cancelled") != std::string::npos) {
            ASSERT_TRUE(Listed(otherSerial));
            EXPECT_EQ(FormOf(other)->Agent(), other);  // the window that stayed open keeps its document
        }
        EXPECT_EQ(Listed(namedSerial), c.NoneClosed);
        EXPECT_EQ(std::filesystem::exists(files.Path() + "/named.tif"), c.NamedSaved);
        if (c.Taken) {
            EXPECT_EQ(std::filesystem::file_size(files.Path() + "/named.tif"), std::strlen("someone else's"));
            ASSERT_TRUE(Listed(namedSerial));
            EXPECT_TRUE(named->Modified());
        }
        for (const TScriptedQuestions::TAsked& q : questions.Asked) EXPECT_TRUE(q.CanCancel) << q.Title;
        EXPECT_TRUE(Boxed.empty());

        // clean up for the next case
        questions.Next.clear();
        host.IsClosing = true;
        questions.Answer = mrDontSave;
        host.Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.IsClosing = false;
        locked->Unlock();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        while (server->Agents()->Count() > 0) delete server->Agents()->GetAgents(0);
        std::filesystem::remove(files.Path() + "/named.tif");
        std::filesystem::remove(files.Path() + "/other.tif");
    }
}

TEST_F(ServerWindows, ServerClosesAndFitsItsWindows) {
    TImageAgent* a = Open(300, 200);
    a->SetModified(true);
    a->CloseForm();  // the server's close: no question, the document stays
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(a->Displayed());
    EXPECT_TRUE(Listed(a->Serial()));
    EXPECT_TRUE(host.Area->subWindowList().isEmpty());
    EXPECT_TRUE(questions.Asked.empty());
    a->CreateForm();
    ASSERT_NE(FormOf(a), nullptr);
    EXPECT_EQ(FormOf(a)->Agent(), a);

    // without ZoomOnShow the window takes the viewer's zoom
    SetZoomOnShow(false);
    TImageAgent* b = Open(200, 150);
    SetZoomOnShow(true);
    EXPECT_EQ(FormOf(b)->size(), QSize(200, 150));
}

TEST_F(ServerWindows, ASequenceReplacedByOneFrameTurnsIntoAStill) {
    TImageAgent* a = Open(40, 30, 3);
    TImageForm* f = FormOf(a);
    EXPECT_EQ(f->IconId(), 10);
    ASSERT_TRUE(wintest::RightClickImage(a)->isVisible());
    EXPECT_TRUE(f->ContextPlayPauseMovieCmd->isVisible());
    EXPECT_TRUE(f->ContextPlayMovieSep->isVisible());
    ribbonclicks::WindowKey(Qt::Key_Escape);
    TArray frame = TArray::Create(dtUInt16, 1, 40, 30);
    std::memset(frame.Data(), 0, static_cast<std::size_t>(frame.DataSize()));
    a->SetImage(frame);
    EXPECT_EQ(f->IconId(), 2);
    EXPECT_EQ(SubOf(a)->windowIcon().cacheKey(), f->windowIcon().cacheKey());
    ASSERT_TRUE(wintest::RightClickImage(a)->isVisible());
    EXPECT_FALSE(f->ContextPlayPauseMovieCmd->isVisible());
    EXPECT_FALSE(f->ContextPlayMovieSep->isVisible());
    ribbonclicks::WindowKey(Qt::Key_Escape);
}

TEST_F(ServerWindows, UndoRefitsTheWindowUnlessMaximisedOrSwitchedOff) {
    TUndoInterface* undo = server->Undo();
    TImageAgent* a = Open(300, 200);
    TImageForm* f = FormOf(a);
    QMdiSubWindow* sub = SubOf(a);
    ASSERT_EQ(f->size(), QSize(300, 200));
    auto step = [&] { ASSERT_TRUE(undo->CacheData(a, {ufImage}, "Invert")); };

    step();
    sub->resize(500, 450);
    undo->ExecuteUndo();
    EXPECT_EQ(f->size(), QSize(300, 200));

    sub->resize(500, 450);
    UndoSettings().UndoFitWindow = false;
    undo->ExecuteRedo();
    EXPECT_EQ(sub->size(), QSize(500, 450));

    UndoSettings().UndoFitWindow = true;
    sub->showMaximized();
    const QSize maximised = sub->size();
    undo->ExecuteUndo();
    EXPECT_EQ(sub->size(), maximised);
    EXPECT_TRUE(Boxed.empty());
}

}  // namespace

#endif

namespace {
// A shown document of every pixel type and an odd shape (one pixel, one row,
// a stack with time points; NaN and infinities in the floating types) through
// the image commands, painted after each, every step undone and redone, and
// the window closed with its steps.
TEST_F(ServerWindows, EveryTypeShownThroughTheCommandsAndUndone) {
    const TDataType types[] = {dtUInt1,  dtUInt8,     dtUInt16,    dtInt16,  dtInt32,  dtReal32,
                               dtReal64, dtComplex32, dtComplex64, dtColor8, dtColor16};
    struct TShape {
        std::int32_t xs, ys, zs, ts;
    } shapes[] = {{1, 1, 1, 1}, {7, 1, 1, 1}, {1, 7, 1, 1}, {5, 3, 2, 3}};
    TUndoInterface* undo = server->Undo();
    for (TDataType type : types)
        for (const TShape& s : shapes) {
            SCOPED_TRACE(testing::Message() << int(type) << " " << s.xs << "x" << s.ys << "x" << s.zs << "x" << s.ts);
            auto* doc = dynamic_cast<TImageAgent*>(server->CreateImageAgent());
            TArray a = TArray::Create(type, 1, s.xs, s.ys, s.zs, s.ts);
            auto* b = static_cast<std::uint8_t*>(a.Data());
            for (std::int64_t i = 0; i < a.DataSize(); ++i) b[i] = std::uint8_t(i * 37 + 11);
            if (type == dtReal64 || type == dtComplex64) {
                auto* d = static_cast<double*>(a.Data());
                d[0] = std::numeric_limits<double>::quiet_NaN();
                if (a.DataSize() >= 16) d[1] = std::numeric_limits<double>::infinity();
            }
            if (type == dtReal32 || type == dtComplex32) {
                auto* f = static_cast<float*>(a.Data());
                f[0] = -std::numeric_limits<float>::infinity();
                if (a.DataSize() >= 8) f[1] = std::numeric_limits<float>::quiet_NaN();
            }
            doc->SetImage(a);
            doc->CreateForm();
            doc->SetModified(false);
            auto* regions = dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId));
            ASSERT_NE(regions, nullptr);
            regions->AppendROI({0, 0, 1, 1});
            regions->AppendROI({s.xs - 1, s.ys - 1, s.xs + 5, s.ys + 5});
            const std::vector<std::uint8_t> first(b, b + a.DataSize());
            TArrayViewer* viewer = FormOf(doc)->Viewer();
            auto paint = [viewer] { (void)viewer->grab(); };
            undo->ClearUndo();
            const std::function<void()> commands[] = {
                [&] { RotateRight(doc); },
                [&] {
                    CopyDisplayedImage(doc);
                    TAgentInterface* shown = PasteNew();
                    ASSERT_NE(shown, nullptr);
                    EXPECT_EQ(dynamic_cast<TImageAgent*>(shown)->Image().PixelCount(), doc->Image().XSize() * std::int64_t(doc->Image().YSize()));
                    shown->SetModified(false);
                    EXPECT_TRUE(CloseWindow(shown));
                    TAgentInterface* published = PublishImage(doc);
                    ASSERT_NE(published, nullptr);
                    published->SetModified(false);
                    EXPECT_TRUE(CloseWindow(published));
                },
                [&] { FlipHorizontal(doc); },
                [&] { CopyImageToClipboard(doc); },
                [&] { PasteIntoImage(doc, 0, 0); },
                [&] { DeleteRegions(doc); },
                [&] { ConvertImageType(doc, dtComplex64); },
                [&] { ConvertImageType(doc, dtUInt1); },
                [&] { ConvertImageType(doc, dtColor16); },
                [&] { TintImage(doc, 0x00FF00); },
                [&] { ColorToMono(doc, ColorToMonoLuminance); },
                [&] { RotateLeft(doc); },
                [&] { CropImage(doc); },
            };
            for (const auto& c : commands) {
                c();
                paint();
            }
            const NativeInt steps = undo->UndoCount();
            for (NativeInt i = 0; i < steps; ++i) {
                undo->ExecuteUndo();
                paint();
            }
            const TArray back = doc->Image();
            EXPECT_EQ(back.DataType(), type);
            EXPECT_EQ(back.XSize(), s.xs);
            EXPECT_EQ(back.ZSize() * back.TSize(), s.zs * s.ts);
            ASSERT_EQ(back.DataSize(), std::int64_t(first.size()));
            EXPECT_EQ(std::memcmp(back.Data(), first.data(), first.size()), 0);
            for (NativeInt i = 0; i < steps / 2; ++i) {
                undo->ExecuteRedo();
                paint();
            }
            doc->SetModified(false);
            EXPECT_TRUE(CloseWindow(doc));
            EXPECT_EQ(undo->UndoCount(), 0);
            EXPECT_EQ(undo->RedoCount(), 0);
            while (undo->CanUndo()) undo->ExecuteUndo();
        }
}
}  // namespace

namespace {
// Tiny images in real windows: regions, markers and profiles dragged with the
// mouse from inside to far outside the image at several zooms, then the image
// turned, cropped and everything undone.
TEST_F(ServerWindows, ToolsDraggedFarOutsideTinyImagesInWindows) {
    TUndoInterface* undo = server->Undo();
    ScaleInfoEditor() = nullptr;  // a scale-tool drag asks nothing: the edit is cancelled
    const TGUID tools[] = {ROIListClassId, MarkerToolId, LineProfileClassId, ScaleBarClassId, CrosshairClassId,
                           DropperClassId};
    struct TShape {
        std::int32_t xs, ys;
    } shapes[] = {{1, 1}, {9, 1}, {1, 9}};
    for (const TShape& s : shapes)
        for (const TGUID& tool : tools)
            for (std::int32_t zoom : {1, 100, 1600}) {
                SCOPED_TRACE(testing::Message() << s.xs << "x" << s.ys << " zoom " << zoom << " tool " << &tool - tools);
                TImageAgent* doc = Open(s.xs, s.ys);
                server->Tools()->SetActive(ImageAgentClassId, tool);
                TArrayViewer* v = FormOf(doc)->Viewer();
                v->SetZoom(zoom);
                QApplication::processEvents();
                QWidget* port = v->viewport();
                TPoint inside{0, 0};
                ASSERT_TRUE(v->IPtoDP(&inside, 1));
                const QPoint from(inside.x, inside.y), away(port->width() * 3, -port->height() * 2);
                // sent as events: the test library takes a point (0, 0) for the centre
                auto send = [port](QEvent::Type Type, QPoint At, Qt::MouseButton Button) {
                    QMouseEvent e(Type, QPointF(At), port->mapToGlobal(QPointF(At)), Button,
                                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(port, &e);
                };
                send(QEvent::MouseButtonPress, from, Qt::LeftButton);
                send(QEvent::MouseMove, away, Qt::NoButton);
                send(QEvent::MouseMove, QPoint(-40000, 90000), Qt::NoButton);
                send(QEvent::MouseButtonRelease, QPoint(30000, 30000), Qt::LeftButton);
                (void)v->grab();
                if (tool == ROIListClassId) {
                    auto* rois = dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId));
                    ASSERT_NE(rois, nullptr);
                    EXPECT_EQ(rois->List(), (TRectArray{{0, 0, s.xs, s.ys}}));  // the part inside the image
                }
                // a second drag that starts on what the first made
                send(QEvent::MouseButtonPress, from, Qt::LeftButton);
                send(QEvent::MouseMove, QPoint(port->width() - 1, port->height() - 1), Qt::NoButton);
                send(QEvent::MouseButtonRelease, QPoint(port->width() + 500, port->height() + 500), Qt::LeftButton);
                (void)v->grab();
                undo->ClearUndo();
                RotateRight(doc);
                CropImage(doc);
                (void)v->grab();
                while (undo->CanUndo()) undo->ExecuteUndo();
                (void)v->grab();
                EXPECT_EQ(doc->Image().XSize(), s.xs);
                if (auto* rois = dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId)))
                    for (const TRect& r : rois->List()) {
                        EXPECT_GE(r.Left, 0);
                        EXPECT_LE(r.Right, s.xs);
                        EXPECT_LE(r.Bottom, s.ys);
                    }
                doc->SetModified(false);
                EXPECT_TRUE(CloseWindow(doc));
            }
    server->Tools()->SetActive(ImageAgentClassId, ZoomToolId);
}
}  // namespace
