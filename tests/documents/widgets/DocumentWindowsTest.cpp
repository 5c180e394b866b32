// Document windows in a main window's document area: numbering, captions,
// activation, the close query, icons, the context menu and refitting.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QTest>

#include "WindowsFixture.h"
#include "core/ServerDefs.h"
#include "documents/UndoRedo.h"
#include "documents/widgets/DisplayCommands.h"
#include "files/FileCommands.h"
#include "support/ScriptedDialogs.h"
#include "support/RibbonClicks.h"

using namespace wintest;

namespace {

// Counts a document's activation and closing reports.
struct TWatcher : TObject {
    std::vector<std::string> Log;
    void Watch(TAgentInterface* A) {
        A->OnActivate()->Add(this, &TWatcher::Activate);
        A->OnDeactivate()->Add(this, &TWatcher::Deactivate);
        A->OnFormClosing()->Add(this, &TWatcher::Closing);
    }
    void Unwatch(TAgentInterface* A) {
        A->OnActivate()->Remove(this, &TWatcher::Activate);
        A->OnDeactivate()->Remove(this, &TWatcher::Deactivate);
        A->OnFormClosing()->Remove(this, &TWatcher::Closing);
    }
    void Activate(TAgentInterface* A) { Log.push_back("activate " + A->ItemName()); }
    void Deactivate(TAgentInterface* A) { Log.push_back("deactivate " + (A ? A->ItemName() : std::string("-"))); }
    void Closing(TAgentInterface* A) { Log.push_back("closing " + A->ItemName()); }
};

TEST_F(DocumentWindows, WindowsAreNumberedAndCaptioned) {
    TWindowAgent* a = Open(dtUInt8, 64, 48, 1, "first");
    TWindowAgent* b = Open(dtUInt8, 64, 48, 1, "second");
    ASSERT_NE(FormOf(a), nullptr);
    EXPECT_EQ(FormOf(b)->Serial(), FormOf(a)->Serial() + 1);
    EXPECT_EQ(FormOf(a)->Agent(), a);
    a->SetShortName("first.tif");
    a->SetModified(true);
    EXPECT_EQ(FormOf(a)->windowTitle(), QString::fromStdString(a->Caption()));
    EXPECT_TRUE(FormOf(a)->windowTitle().endsWith('*'));
    EXPECT_EQ(FormOf(a)->Viewer()->objectName(), "Viewer");
    EXPECT_EQ(FormOf(a)->Viewer()->Image().XSize(), 64);
}

TEST_F(DocumentWindows, ActivationReachesTheDocuments) {
    TWindowAgent* a = Open(dtUInt8, 64, 48, 1, "a");
    TWindowAgent* b = Open(dtUInt8, 64, 48, 1, "b");
    TWatcher w;
    w.Watch(a);
    w.Watch(b);
    TWatcher list;
    server.AgentList().OnDeactivate()->Add(&list, &TWatcher::Deactivate);
    TRecorder bus;
    server.Bus().AddEvent(EventActivate, TAggregatedEventMethod(&bus, &TRecorder::Bus));
    host.Area->setActiveSubWindow(SubOf(a));
    EXPECT_EQ(server.AgentList().ActiveAgent(), a);
    host.Area->setActiveSubWindow(SubOf(b));
    EXPECT_EQ(server.AgentList().ActiveAgent(), b);
    host.Area->setActiveSubWindow(nullptr);
    EXPECT_EQ(w.Log, (std::vector<std::string>{"deactivate b", "activate a", "deactivate a", "activate b"}));
    EXPECT_EQ(list.Log.back(), "deactivate -");  // no active window: the list deactivates
    EXPECT_EQ(bus.Log.size(), 2u);
    server.AgentList().OnDeactivate()->Remove(&list, &TWatcher::Deactivate);
    w.Unwatch(a);
    w.Unwatch(b);
    server.Bus().RemoveMethod(TAggregatedEventMethod(&bus, &TRecorder::Bus));
}

TEST_F(DocumentWindows, ClosingFreesTheDocumentUnlessLocked) {
    TWindowAgent* a = Open(dtUInt8, 64, 48, 1, "a");
    const NativeInt serial = a->Serial();
    EXPECT_TRUE(CloseWindow(a));
    EXPECT_EQ(server.AgentList().FindAgentBySerial(serial), nullptr);
    EXPECT_EQ(server.UndoStore.Cleared, std::vector<NativeInt>{serial});  // its undo steps go with it
    EXPECT_TRUE(host.Area->subWindowList().isEmpty());

    TWindowAgent* locked = Open(dtUInt8, 64, 48, 1, "locked");
    locked->Lock();
    EXPECT_TRUE(CloseWindow(locked));
    ASSERT_EQ(server.AgentList().FindAgentBySerial(locked->Serial()), locked);
    EXPECT_EQ(locked->Form(), nullptr);
    locked->Unlock();  // the last unlock frees the windowless document
    EXPECT_EQ(server.AgentList().Count(), 0);
}

// A window whose movie plays owns a timer thread, whose worker waits in the
// main-thread queue for each tick. Work queued behind that tick (a camera's
// step that shows a box and runs a nested event loop) must not run inside the
// window's end, where it would reach the window half destroyed: it runs from
// the next turn of the queue.
TEST_F(DocumentWindows, ClosingAPlayingMovieRunsNoQueuedWorkInsideTheWindowsEnd) {
    TWindowAgent* a = Open(dtUInt16, 40, 30, 3, "stack");
    QPointer<TArrayViewer> viewer = a->Shown();
    ChooseFromMenu(a, FormOf(a)->ContextPlayPauseMovieCmd);
    ASSERT_TRUE(viewer->MoviePlaying());
    // the next tick waits in the queue: nothing else in this test posts there
    ASSERT_EQ(MainThreadQueueEvent().Wait(INFINITE), WAIT_OBJECT_0);
    bool closing = false, ran = false, ranInTheEnd = false;
    const int owner = 0;
    QueueMainThreadMethod(&owner, [&] {
        ran = true;
        ranInTheEnd = closing;
        QEventLoop nested;  // as a modal box runs one
        QTimer::singleShot(0, &nested, &QEventLoop::quit);
        nested.exec();
    });
    closing = true;
    EXPECT_TRUE(CloseWindow(a));
    closing = false;
    EXPECT_TRUE(viewer.isNull());
    EXPECT_FALSE(ranInTheEnd);
    CheckSynchronize();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ranInTheEnd);
}

TEST_F(DocumentWindows, TheCloseQuery) {
    std::vector<std::string> asked;
    int answer = CloseAnswerCancel;
    bool saveAsSaves = false;
    DocumentSaveHooks().Ask = [&](TAgentInterface* A, bool CanCancel) {
        asked.push_back(A->ItemName() + (CanCancel ? " cancel" : " no-cancel"));
        return answer;
    };
    DocumentSaveHooks().Save = [&](TAgentInterface* A) { A->SetModified(false); };
    DocumentSaveHooks().SaveAs = [&](TAgentInterface* A) {
        if (saveAsSaves) A->SetModified(false);  // else the dialog was cancelled
    };
    TWindowAgent* a = Open(dtUInt8, 64, 48, 1, "a");
    TWatcher w;
    w.Watch(a);
    a->SetModified(true);

    EXPECT_FALSE(CloseWindow(a));  // Cancel
    EXPECT_EQ(asked, std::vector<std::string>{"a cancel"});
    EXPECT_TRUE(w.Log.empty());  // the document's relays stay while its window stays

    answer = CloseAnswerSave;
    a->SetNoName(true);
    EXPECT_FALSE(CloseWindow(a));  // Save, then a cancelled Save As: the changes are kept
    ASSERT_EQ(FormOf(a)->Agent(), a);

    DocumentSaveHooks().Save = [](TAgentInterface*) { throw Exception("disk full"); };
    a->SetNoName(false);
    EXPECT_FALSE(CloseWindow(a));  // a failing save keeps the window and reaches the box
    EXPECT_EQ(Boxed, std::vector<std::string>{"disk full"});

    host.IsClosing = true;  // at shutdown there is no Cancel
    answer = CloseAnswerDontSave;
    const std::string name = a->ItemName();
    EXPECT_TRUE(CloseWindow(a));
    EXPECT_EQ(asked.back(), name + " no-cancel");
    EXPECT_EQ(w.Log, (std::vector<std::string>{"closing a", "deactivate a"}));
}

TEST_F(DocumentWindows, ClosingAllIsRefusedWhileAWindowKeepsUnsavedChanges) {
    // "Ask me first": Save for the unnamed capture, whose Save As is
    // cancelled (no file dialog answers), Don't Save for the other
    TWindowAgent* unnamed = Open(dtUInt8, 64, 48, 1, "capture");
    TWindowAgent* other = Open(dtUInt8, 64, 48, 1, "other");
    unnamed->SetNoName(true);
    unnamed->SetModified(true);
    other->SetModified(true);
    host.IsClosing = true;
    TScriptedTaskDialogs tasks;
    tasks.Answers = {mrAskFirst, mrSave, mrDontSave};
    EXPECT_EQ(QueryCloseAll(), mrCancelled);  // the program must not go with the capture
    ASSERT_NE(FormOf(unnamed), nullptr);
    EXPECT_TRUE(unnamed->Modified());
    // nothing closed, and the other one's answer was not acted on
    EXPECT_EQ(server.AgentList().Count(), 2);
    EXPECT_TRUE(other->Modified());

    // "Don't save" always closes everything
    tasks.Answers = {mrDontSave};
    EXPECT_EQ(QueryCloseAll(), mrDontSave);
    EXPECT_EQ(server.AgentList().Count(), 0);
}

TEST_F(DocumentWindows, PromptOnCloseOffClosesWithoutAsking) {
    int asked = 0;
    DocumentSaveHooks().Ask = [&](TAgentInterface*, bool) { return ++asked, CloseAnswerCancel; };
    WindowSettings().PromptOnClose = false;
    TWindowAgent* a = Open(dtUInt8, 64, 48, 1, "a");
    a->SetModified(true);
    EXPECT_TRUE(CloseWindow(a));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(server.AgentList().Count(), 0);
}

TEST_F(DocumentWindows, SequenceIconAndPlayItem) {
    TWindowAgent* a = Open(dtUInt16, 40, 30, 3, "stack");
    TImageForm* f = FormOf(a);
    EXPECT_EQ(f->IconId(), 10);
    ASSERT_TRUE(RightClickImage(a)->isVisible());
    EXPECT_TRUE(f->ContextPlayPauseMovieCmd->isVisible());
    EXPECT_TRUE(f->ContextPlayMovieSep->isVisible());
    EXPECT_EQ(f->ContextPlayPauseMovieCmd->text(), "Play Movie");
    ribbonclicks::WindowKey(Qt::Key_Escape);
    // cropped to one frame: a still image
    a->SetImage(TArray::Create(dtUInt16, 1, 40, 30));
    EXPECT_EQ(f->IconId(), 2);
    ASSERT_TRUE(RightClickImage(a)->isVisible());
    EXPECT_FALSE(f->ContextPlayPauseMovieCmd->isVisible());
    EXPECT_FALSE(f->ContextPlayMovieSep->isVisible());
    QStringList names;
    for (QAction* item : f->ContextMenu()->actions()) names << item->objectName();
    EXPECT_EQ(names, (QStringList{"ContextPlayPauseMovieCmd", "ContextPlayMovieSep", "ContextFitImageCmd",
                                  "ContextFitROICmd", "ContextFitWindowCmd", "ContextActualSizeCmd", "N1",
                                  "ContextAddScaleBarCmd", "N2", "ContextSaveImageCmd", "ContextPublishImageCmd"}));
}

TEST_F(DocumentWindows, AMenuCommandsErrorReachesTheExceptionBox) {
    TWindowAgent* a = Open(dtUInt8, 64, 48, 1, "a");
    ChooseFromMenu(a, FormOf(a)->ContextAddScaleBarCmd);  // no lenses
    EXPECT_EQ(Boxed, std::vector<std::string>{"Set up objective lenses before calibrating"});
}

TEST_F(DocumentWindows, RefitAfterUndoUnlessMaximisedOrSwitchedOff) {
    TWindowAgent* a = Open(dtUInt8, 300, 200, 1, "a");
    TImageForm* f = FormOf(a);
    QMdiSubWindow* sub = SubOf(a);
    FitWindow(a);
    EXPECT_EQ(f->size(), QSize(300, 200));
    sub->resize(500, 500);
    server.UndoStore.OnUndoRedo()->Send(a);
    EXPECT_EQ(f->size(), QSize(300, 200));

    sub->resize(500, 500);
    UndoSettings().UndoFitWindow = false;
    server.UndoStore.OnUndoRedo()->Send(a);
    EXPECT_EQ(sub->size(), QSize(500, 500));

    UndoSettings().UndoFitWindow = true;
    sub->showMaximized();
    const QSize maximised = sub->size();
    server.UndoStore.OnUndoRedo()->Send(a);
    EXPECT_EQ(sub->size(), maximised);
    UndoSettings() = {};
}

TEST_F(DocumentWindows, WindowsFitTheDesktopNeverAboveActualSize) {
    TWindowAgent* small = Open(dtUInt8, 200, 100, 1, "small");
    FitWindowToDesktop(small, true);
    EXPECT_EQ(FormOf(small)->Viewer()->Zoom(), 100);
    EXPECT_EQ(FormOf(small)->size(), QSize(200, 100));

    TWindowAgent* large = Open(dtUInt8, 4000, 3000, 1, "large");
    FitWindowToDesktop(large, true);
    const TRect desk = host.ActiveRect();
    const std::int32_t zoom = FormOf(large)->Viewer()->Zoom();
    EXPECT_GT(zoom, 0);
    EXPECT_LT(zoom, 100);
    EXPECT_LE(SubOf(large)->width(), desk.Width());
    EXPECT_LE(SubOf(large)->height(), desk.Height());
    ActualSize(large);
    EXPECT_EQ(FormOf(large)->Viewer()->Zoom(), 100);
    EXPECT_LE(SubOf(large)->width(), desk.Width());  // the window stops at the desktop
}

// The press that focuses a document's viewer also reaches its tool, as a click
// into an inactive document window does on the desktop (other views keep the
// press that only focuses them): while another window of the program (the
// live view) is the active one, and into a document window that is not active.
TEST_F(DocumentWindows, ThePressThatActivatesAWindowStartsItsTool) {
    TWindowAgent* a = Open(dtUInt8, 64, 48, 1, "a");
    TArrayViewer* v = FormOf(a)->Viewer();
    v->SetTool(ZoomToolId);
    auto pressInto = [&](TArrayViewer* Viewer) {
        ASSERT_FALSE(Viewer->hasFocus());
        const auto zoom = Viewer->Zoom();
        QTest::mouseClick(Viewer->viewport(), Qt::LeftButton, {}, Viewer->viewport()->rect().center());
        EXPECT_GT(Viewer->Zoom(), zoom) << "the press reached the tool";
    };
    QWidget liveView;
    liveView.resize(200, 150);
    liveView.show();
    liveView.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&liveView));
    pressInto(v);
    liveView.hide();

    host.Main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.Main));
    TWindowAgent* b = Open(dtUInt8, 64, 48, 1, "b");
    host.Area->setActiveSubWindow(SubOf(b));
    FormOf(b)->Viewer()->setFocus();
    QApplication::processEvents();
    pressInto(v);
    EXPECT_TRUE(v->hasFocus());
    EXPECT_EQ(server.AgentList().ActiveAgent(), a);
}

}  // namespace
