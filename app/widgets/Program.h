#pragma once
// The program as a whole: its application object with the exception hook,
// the start-up function filled with the program's own steps, the main
// window's life cycle (placement and title, the deferred start once after
// the first showing, the close query and the guarded close sequence), and
// the order in which everything goes after the event loop. app/main.cpp
// only runs RunProgram; tests drive TProgram on their own application.

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/widgets/SplashPanel.h"
#include "core/ObjectDefs.h"

class TArrayViewer;
class TDesktopClipboardInstall;
class TInstanceLock;
class TMainThreadPump;

// The program's application object: the title "KELVRA", and no exception
// leaves an event handler: it reaches the main thread's exception handler
// (ApplicationException in the program).
class TKelvraApplication : public QApplication {
public:
    TKelvraApplication(int& argc, char** argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// What the life cycle needs of the main window; an empty step is skipped.
struct TMainWindowSteps {
    QWidget* Window = nullptr;
    // The sender of the bus's main-window-close signal (nil: the life cycle's own object).
    TObject* Sender = nullptr;
    std::function<void()> CreateAssists;
    std::function<void()> FreeAssists;
    std::function<void()> FreeHelpers;  // the recent-documents list is saved there
    std::function<void()> StartDailyCheck;
    // Drops of files accepted (default: the window's acceptDrops).
    std::function<void()> AcceptDrops;
    // The window's own closing flag, kept with ApplicationClosing.
    std::function<void(bool)> SetClosing;
    // The close question (default: QueryCloseAll, "Unsaved Data").
    std::function<int()> QueryClose;
};

// Watches the main window: applies the stored placement and the title when
// attached, posts the deferred start at the first showing (never again),
// answers the close request with the close query and, when it may close,
// runs the close sequence.
class TMainFormLifecycle : public QObject {
public:
    TMainFormLifecycle(TMainWindowSteps Steps, TSplashPanel* Splash);
    ~TMainFormLifecycle() override;

    // The stored placement (maximised at the screen's centre, or the stored
    // rectangle kept on a screen) and the title AppTitle.
    void ApplyPlacement();
    // How often the deferred start ran (0 or 1).
    int DeferredStarts() const { return FDeferredStarts; }
    // The steps of the close sequence, in their order.
    std::vector<TCloseStep> CloseSteps();
    // Whether the close sequence has run.
    bool Closed() const { return FClosed; }
    // The event loop ends once the window has closed and every step of the
    // close has run, its messages answered (the program's own loop).
    bool QuitOnClose = false;
    // Called at the end of the deferred start.
    std::function<void()> OnDeferredStart;

    const TMainWindowSteps& Steps() const { return FSteps; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void DeferredStart();
    void StorePlacement();
    void SetWindowClosing(bool Value);
    // Stops every movie being recorded and closes the window again once they
    // have all ended; false when none was recording.
    bool StopMoviesBeforeClosing();

    TMainWindowSteps FSteps;
    QPointer<TSplashPanel> FSplash;
    TObject FSender;
    TRunOnce FRunOnce;
    int FDelta = 0;
    int FDeferredStarts = 0;
    bool FClosed = false;
    bool FMoviesStopped = false;  // this close has stopped the movies being recorded
};

// Whether the program writes its diagnostic lines on standard error (the time
// to the first live frame, where the live image and the region tool lie):
// only when KELVRA_DIAGNOSTICS is set to something other than 0.
bool DiagnosticsWanted();

// How long the program's end waits, the windows gone, for the cameras to close
// before it ends without unloading the camera driver (a driver that does not
// let go of a camera may still write into what the cameras hold).
std::chrono::milliseconds CameraCloseBound();
void SetCameraCloseBound(std::chrono::milliseconds Bound);

// Measures from the program's start to the first live frame painted in the
// live-view window.
class TFirstFrameClock : public QObject {
public:
    explicit TFirstFrameClock(const QElapsedTimer& Start);
    // Watches the live-view window's image view from now on.
    void Watch(QWidget* LiveView);
    // Milliseconds to the first painted frame; -1 until then.
    std::int64_t Milliseconds() const { return FMs; }
    std::function<void(std::int64_t)> OnFirstFrame;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QElapsedTimer FStart;
    QPointer<QWidget> FView;  // the live view's image view
    std::int64_t FMs = -1;
};

// The program between its application object and its end.
class TProgram {
public:
    // The main window of the program: made by the factory with its steps.
    using TMainWindowFactory = std::function<TMainWindowSteps()>;

    // (1) the main-thread pump (when Pump), the exception hook, the desktop's
    // dialogs, the file-error box, the camera system's widgets and the camera
    // windows' factories; (2) the desktop clipboard. Started: when the
    // program started (for the time to the first live frame); nil: now.
    explicit TProgram(bool Pump = true, const QElapsedTimer* Started = nullptr);
    // Whatever Finish has not done yet.
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // (3) the start-up function with the program's steps.
    TStartResult Start();
    // (4) the main window from Factory, watched by the life cycle, shown;
    // the deferred start follows from the event loop.
    QWidget* ShowMainWindow(const TMainWindowFactory& Factory);
    // (5) after the loop: the camera windows (the live view stores its
    // layout), the documents, the main window, the server, the clipboard,
    // the pump; the close's failures shown when wanted. The exit code: 1
    // when the close kept a failure, else 0.
    int Finish();

    TMainFormLifecycle* Lifecycle() const { return FLifecycle.get(); }
    TSplashPanel* Splash() const { return FSplash; }
    TFirstFrameClock* FirstFrame() const { return FFirstFrame.get(); }
    TInstanceLock* InstanceLock() const { return FLock.get(); }

    // The program's steps of StartApplication.
    TStartupSteps StartupSteps();

private:
    QElapsedTimer FStart;
    std::unique_ptr<TMainThreadPump> FPump;
    std::unique_ptr<TDesktopClipboardInstall> FClipboard;
    std::unique_ptr<TInstanceLock> FLock;
    std::unique_ptr<TFirstFrameClock> FFirstFrame;
    std::unique_ptr<TMainFormLifecycle> FLifecycle;
    QPointer<TSplashPanel> FSplash;
    QPointer<QWidget> FMainWindow;
    bool FFinished = false;
    bool FServerMade = false;
};

// The program's main window (TMainForm) with its steps.
TMainWindowSteps MakeMainWindow();

// The whole program: application object, start-up, main window, loop, end.
int RunProgram(int& argc, char** argv);

// Shows Text in an error box with one OK button (caption AppTitle).
void ShowErrorBox(const std::string& Text);
