#include "app/widgets/Program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/AppRegistry.h"
#include "app/LanguageDefs.h"
#include "app/ShellSettings.h"
#include "app/UpdateInfo.h"
#include "app/widgets/LanguageHelper.h"
#include "app/widgets/MainForm.h"
#include "app/widgets/RibbonHelper.h"
#include "app/widgets/StatusHelper.h"
#include "platform/widgets/ProgramIcons.h"
#include "platform/widgets/RibbonFrame.h"
#include "app/widgets/SplashPanel.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"
#include "core/AgentInterfaces.h"
#include "core/ServerDefs.h"
#include "core/ServerInterfaces.h"
#include "core/SystemUtils.h"
#include "display/BitmapServices.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/ApplicationServer.h"
#include "documents/widgets/DocumentWindows.h"
#include "documents/widgets/MainWindowHost.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "files/widgets/FileErrorBox.h"
#include "platform/base/DebugOutput.h"
#include "platform/desktop/BusyState.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/TaskDialog.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/Cursors.h"
#include "platform/widgets/DesktopClipboard.h"
#include "platform/widgets/DesktopDialogs.h"
#include "platform/widgets/MainThreadPump.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/liveview/widgets/LiveViewForm.h"

RESOURCE_STRING(SAlreadyRunning, "%s is already running");
RESOURCE_STRING(SErrorBoxOK, "OK");
RESOURCE_STRING(SSettingsNotSaved,
                "%s\n\nThe settings changed in this session are lost; the file keeps the settings it held before.");

namespace {

// The one application server of the program, freed after the loop.
std::unique_ptr<TApplicationServer>& ProgramServer() {
    static std::unique_ptr<TApplicationServer> server;
    return server;
}

void FreeProgramServer() {
    std::unique_ptr<TApplicationServer> server = std::move(ProgramServer());
    server.reset();
    SetBitmapServices(nullptr);
}

// Runs a step of an event handler: its failure goes to the exception hook.
void GuardedStep(const std::function<void()>& Step) {
    if (!Step) return;
    try {
        Step();
    } catch (...) {
        HandleMainThreadException(std::current_exception());
    }
}

// Runs a step of the end: its failure is kept for the close's report.
void GuardedEnd(const char* Name, const std::function<void()>& Step) {
    try {
        Step();
    } catch (...) {
        AddShutdownError(std::string(Name) + ": " + ExceptionText(std::current_exception()));
    }
}

// A message under the program's title with Icon and an "OK" button.
void ShowMessageBox(const std::string& Text, TTaskDialogIcon Icon) {
    TTaskDialog d;
    d.Caption = ShellSettings().AppTitle;
    d.Text = Text;
    d.MainIcon = Icon;
    d.Buttons = {{1, LoadResString(SErrorBoxOK), {}}};
    d.AllowCancellation = true;
    ExecuteTaskDialog(d);
}

}  // namespace

void ShowErrorBox(const std::string& Text) { ShowMessageBox(Text, TTaskDialogIcon::Error); }

// ---- the application object

TKelvraApplication::TKelvraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("KELVRA"));
}

bool TKelvraApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleMainThreadException(std::current_exception());
        return false;
    }
}

// ---- the main window's life cycle

TMainFormLifecycle::TMainFormLifecycle(TMainWindowSteps Steps, TSplashPanel* Splash)
    : FSteps(std::move(Steps)), FSplash(Splash) {
    if (!FSteps.Sender) FSteps.Sender = &FSender;
    if (!FSteps.QueryClose) FSteps.QueryClose = [] { return QueryCloseAll(); };
    if (FSteps.Window) {
        FSteps.Window->installEventFilter(this);
        FDelta = FSteps.Window->height();
    }
}

TMainFormLifecycle::~TMainFormLifecycle() {
    if (FSteps.Window) FSteps.Window->removeEventFilter(this);
}

void TMainFormLifecycle::ApplyPlacement() {
    QWidget* w = FSteps.Window;
    if (!w) return;
    const TShellSettings& s = ShellSettings();
    w->setWindowTitle(QString::fromStdString(s.AppTitle));
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    QRect r;
    if (s.FormWidth <= 0 || s.FormHeight <= 0) {
        // no placement yet (a first run): most of the screen, centred, so that
        // the window is usable also where it is not maximised (no window
        // manager) or once the user restores it
        r = QRect(0, 0, avail.width() * 9 / 10, avail.height() * 9 / 10);
        r.moveCenter(avail.center());
    } else {
        // Stored values may be anything (a damaged or edited store): worked
        // out in 64 bits, so that no sum of them overflows. A rectangle from
        // another screen arrangement is brought back onto this one: one that
        // misses the screen is centred, one partly off it moved wholly onto
        // it, so that its title bar can always be reached.
        const qint64 width = std::min<qint64>(s.FormWidth, avail.width());
        const qint64 height = std::min<qint64>(s.FormHeight, avail.height());
        qint64 left = s.FormLeft;
        qint64 top = s.FormTop;
        const bool misses = left + width <= avail.left() || left > avail.right() || top + height <= avail.top() ||
                            top > avail.bottom();
        if (misses) {
            r = QRect(0, 0, int(width), int(height));
            r.moveCenter(avail.center());
        } else {
            left = std::clamp<qint64>(left, avail.left(), avail.left() + avail.width() - width);
            top = std::clamp<qint64>(top, avail.top(), avail.top() + avail.height() - height);
            r = QRect(int(left), int(top), int(width), int(height));
        }
    }
    w->setGeometry(r);
    if (s.FormMaximized) w->setWindowState(w->windowState() | Qt::WindowMaximized);
    FDelta = w->height();
}

bool TMainFormLifecycle::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != FSteps.Window) return false;
    if (Event->type() == QEvent::Show) {
        // the height the window lost between its making and its showing
        FDelta -= FSteps.Window->height();
        if (FDelta < 0 || FDelta > 100) FDelta = 0;
        // posted, so that the deferred start runs from the loop after the first painting
        if (FRunOnce.Take()) QTimer::singleShot(0, this, [this] { DeferredStart(); });
    } else if (Event->type() == QEvent::Close && !FClosed) {
        // A movie being recorded is not a document yet, so the question about
        // unsaved documents would not cover it: it is stopped first, and the
        // close comes back once its frames are a document. A second close
        // meanwhile goes on as usual (the movies are then aborted).
        if (!FMoviesStopped && StopMoviesBeforeClosing()) {
            Event->ignore();
            return true;
        }
        const bool close = CloseQuery([this] {
            SetWindowClosing(true);
            return FSteps.QueryClose();
        });
        if (!close) {
            SetWindowClosing(false);
            FMoviesStopped = false;
            Event->ignore();
            return true;
        }
        FClosed = true;
        RunCloseSequence(CloseSteps());
        // The loop ends only once every step has run: an exit posted while a
        // step still shows a message (the windows are hidden before the
        // settings are written) would end that message's own loop at once,
        // and the user would never see it.
        if (QuitOnClose) QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    }
    return false;
}

namespace {

// The cameras recording a movie now.
std::vector<TZorvikCameraInterface*> RecordingCameras() {
    std::vector<TZorvikCameraInterface*> cameras;
    TZorvikSystemInterface* system = TheApplicationServer ? TheApplicationServer->ZorvikSystem() : nullptr;
    if (system)
        for (TZorvikCameraInterface* c : system->Cameras())
            if (c->States().Contains(csMovie)) cameras.push_back(c);
    return cameras;
}

}  // namespace

bool TMainFormLifecycle::StopMoviesBeforeClosing() {
    const std::vector<TZorvikCameraInterface*> movies = RecordingCameras();
    if (movies.empty()) return false;
    FMoviesStopped = true;
    for (TZorvikCameraInterface* c : movies) c->StopMovieCapture();
    auto* wait = new QTimer(this);
    connect(wait, &QTimer::timeout, this, [this, wait] {
        // (a second close may have gone on meanwhile)
        if (!FClosed && !RecordingCameras().empty()) return;
        wait->deleteLater();
        if (FSteps.Window && !FClosed) FSteps.Window->close();
    });
    wait->start(20);
    return true;
}

void TMainFormLifecycle::SetWindowClosing(bool Value) {
    if (FSteps.SetClosing) FSteps.SetClosing(Value);
}

void TMainFormLifecycle::DeferredStart() {
    GuardedStep([this] {
        if (FSplash) FSplash->HideWhenDue();
    });
    GuardedStep(FSteps.CreateAssists);
    GuardedStep([] {
        if (TheApplicationServer && TheApplicationServer->ZorvikSystem()) TheApplicationServer->ZorvikSystem()->Startup();
    });
    GuardedStep([this] {
        if (FSteps.AcceptDrops)
            FSteps.AcceptDrops();
        else
            FSteps.Window->setAcceptDrops(true);
    });
    GuardedStep([this] {
        const TShellSettings& s = ShellSettings();
        if (s.UpdateChecks && UpdateCheckDue(Now(), s.LastUpdate) && FSteps.StartDailyCheck) FSteps.StartDailyCheck();
    });
    ++FDeferredStarts;
    if (OnDeferredStart) GuardedStep(OnDeferredStart);
}

void TMainFormLifecycle::StorePlacement() {
    QWidget* w = FSteps.Window;
    if (!w) return;
    TShellSettings& s = ShellSettings();
    s.FormMaximized = w->isMaximized();
    // the rectangle the window returns to when it is no longer maximised
    const QRect r = w->isMaximized() || w->isMinimized() ? w->normalGeometry() : w->geometry();
    s.FormLeft = r.left();
    s.FormTop = r.top();
    s.FormWidth = r.width();
    s.FormHeight = r.height() + FDelta;
}

std::vector<TCloseStep> TMainFormLifecycle::CloseSteps() {
    auto optional = [](const std::function<void()>& f) {
        return [f] {
            if (f) f();
        };
    };
    return {
        {"closing",
         [this] {
             SetApplicationClosing(true);
             SetWindowClosing(true);
         }},
        {"main window close signal",
         [this] {
             if (TheApplicationServer && TheApplicationServer->Events())
                 TheApplicationServer->Events()->SignalEvent(EventMainFormClose, FSteps.Sender,
                                                             std::span<const TVarRec>());
         }},
        {"clipboard",
         [] {
             if (TheApplicationServer && TheApplicationServer->Clipboard()) TheApplicationServer->Clipboard()->RenderFinal();
         }},
        {"placement", [this] { StorePlacement(); }},
        {"camera shutdown",
         [] {
             if (!TheApplicationServer || !TheApplicationServer->ZorvikSystem()) return;
             TZorvikSystemInterface* system = TheApplicationServer->ZorvikSystem();
             // The windows go at once; the cameras' closes end off the main
             // thread, whose queue is served here while they do.
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->isVisible()) w->hide();
             system->Unload();
             const auto end = std::chrono::steady_clock::now() + CameraCloseBound();
             while (system->Unloading() && std::chrono::steady_clock::now() < end) CheckSynchronize(20);
             if (system->Unloading()) system->Abandon();
             system->Shutdown();
         }},
        {"controllers", optional(FSteps.FreeAssists)},
        {"helpers", optional(FSteps.FreeHelpers)},
        {"timer resolution", [] { SetHighTimerResolution(false); }},
        {"settings",
         [] {
             WriteSettings();
             // the old file stays; the user hears once, before the end, what is lost and why
             const std::string failed = CurrentUserStore().SaveMessage();
             if (!failed.empty()) ShowErrorBox(Format(LoadResString(SSettingsNotSaved), {failed}));
             // a file damaged while the program ran was set aside: the user hears where it went
             const std::string notice = CurrentUserStore().SaveNotice();
             if (failed.empty() && !notice.empty()) ShowMessageBox(notice, TTaskDialogIcon::Warning);
         }},
    };
}

// ---- time to the first live frame

namespace {
std::chrono::milliseconds GCameraCloseBound{std::chrono::seconds(10)};
}  // namespace

std::chrono::milliseconds CameraCloseBound() { return GCameraCloseBound; }
void SetCameraCloseBound(std::chrono::milliseconds Bound) { GCameraCloseBound = Bound; }

bool DiagnosticsWanted() {
    const char* value = std::getenv("KELVRA_DIAGNOSTICS");
    return value && *value && std::string_view(value) != "0";
}

TFirstFrameClock::TFirstFrameClock(const QElapsedTimer& Start) : FStart(Start) {}

void TFirstFrameClock::Watch(QWidget* LiveView) {
    if (!LiveView || FMs >= 0) return;
    // a scrolling view paints on its viewport
    if (auto* view = LiveView->findChild<TArrayViewer*>(QStringLiteral("ImageView"))) {
        FView = view;
        view->viewport()->installEventFilter(this);
    }
}

bool TFirstFrameClock::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Paint && FMs < 0) {
        auto* view = static_cast<TArrayViewer*>(FView.data());
        if (view && Watched == view->viewport() && view->Image().Data() && view->isVisible()) {
            // painted after this event: counted once the event is delivered
            FMs = FStart.elapsed();
            Watched->removeEventFilter(this);
            // The lines below are for whoever drives the program from outside
            // (the program check), asked for with KELVRA_DIAGNOSTICS; a user
            // sees none of them.
            if (DiagnosticsWanted()) {
                // beside it the part of it spent looking up the icons
                char icons[32];
                std::snprintf(icons, sizeof icons, "%.1f", IconLookupMilliseconds());
                OutputDebugString("Kelvra: first live frame on screen " + std::to_string(FMs) +
                                  " ms after the start (icons looked up in " + icons + " ms)");
                // where the image and the region tool lie on the screen, for
                // whoever drives the program from outside (the program check)
                auto rectText = [](const QWidget* W) {
                    const QPoint at = W->mapToGlobal(QPoint(0, 0));
                    return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(W->width()) +
                           "x" + std::to_string(W->height());
                };
                std::string where = "Kelvra: live image at " + rectText(view->viewport());
                if (QWidget* form = view->window())
                    if (auto* tool = form->findChild<QAction*>(QStringLiteral("RegionTool")))
                        for (QToolButton* button : form->findChildren<QToolButton*>())
                            if (button->defaultAction() == tool && button->isVisible()) {
                                where += ", region tool at " + rectText(button);
                                break;
                            }
                OutputDebugString(where);
            }
            if (OnFirstFrame) OnFirstFrame(FMs);
        }
    }
    return false;
}

// ---- the program

namespace {

// The presenters the program replaces, given back when it ends.
struct TSavedPresenters {
    TTaskDialogPresenter* Tasks = TaskDialogPresenter();
    TFileDialogPresenter* Files = FileDialogPresenter();
    TBusyService* Busy = BusyService();
    TZorvikDriverFileChooser* Chooser = ZorvikDriverFileChooser();
    TFileErrorPresenter FileErrors = nullptr;
};
TSavedPresenters& Saved() {
    static TSavedPresenters saved;
    return saved;
}

}  // namespace

TProgram::TProgram(bool Pump, const QElapsedTimer* Started) {
    if (Started && Started->isValid())
        FStart = *Started;
    else
        FStart.start();
    Saved() = TSavedPresenters();
    if (Pump) FPump = std::make_unique<TMainThreadPump>();
    SetMainThreadExceptionHandler([](std::exception_ptr e) { ApplicationException(e); });
    SetExceptionBox(&ShowErrorBox);
    InstallDesktopDialogs();
    Saved().FileErrors = SetFileErrorPresenter(nullptr);
    InstallFileErrorBox();
    InstallZorvikSystemWidgets();
    InstallCameraWindows();
    InstallLiveViewWindow();
    FClipboard = std::make_unique<TDesktopClipboardInstall>();
    FFirstFrame = std::make_unique<TFirstFrameClock>(FStart);
}

TProgram::~TProgram() { Finish(); }

TStartupSteps TProgram::StartupSteps() {
    TStartupSteps s;
    s.CreateServer = [this] {
        ProgramServer() = std::make_unique<TApplicationServer>();
        TheApplicationServer = ProgramServer().get();
        SetBitmapServices(&QtBitmapServices());
        FServerMade = true;
    };
    s.FreeServer = [] { FreeProgramServer(); };
    s.AcquireInstance = [this] {
        FLock = std::make_unique<TInstanceLock>();
        switch (FLock->Acquire()) {
        case TInstanceLockResult::Acquired: return true;
        case TInstanceLockResult::HeldElsewhere: return false;
        case TInstanceLockResult::Unavailable:
            // without the guard the program still starts
            OutputDebugString("Kelvra: no single-instance guard: " + FLock->Error());
            return true;
        }
        return true;
    };
    s.ShowAlreadyRunning = [] { ShowErrorBox(Format(LoadResString(SAlreadyRunning), {"KELVRA"})); };
    s.ReadSettings = [] {
        ReadSettings();
        // a damaged store was set aside: the program runs on defaults and says so once
        const std::string message = CurrentUserStore().LoadMessage();
        if (!message.empty()) ShowMessageBox(message, TTaskDialogIcon::Warning);
    };
    s.Folders = {
        [] { ForceFolder(GetUserFilesFolder(false)); },
        [] { ForceFolder(GetApplicationDataFolder()); },
        [] { CreateLanguageFolder(); },
    };
    s.LoadCursorsAndIcon = [] {
        LoadCursors();
        LoadApplicationIcon();
    };
    s.SetupLanguages = [] {
        InstallLanguageChangeBroadcast();
        SetupLanguageSwitcher();
    };
    s.ShowSplash = [this] {
        auto* splash = new TSplashPanel();
        splash->setAttribute(Qt::WA_DeleteOnClose, false);
        FSplash = splash;
        splash->StatusText->show();
        splash->ShowNow();
    };
    s.SetTimerResolution = [] { SetHighTimerResolution(ShellSettings().MaxTimerRes); };
    s.HideSplashStatus = [this] {
        if (FSplash) FSplash->StatusText->hide();
    };
    s.ProcessMessages = [] { QCoreApplication::processEvents(); };
    s.ShowFailure = [](std::exception_ptr e) { ShowErrorBox(ExceptionText(e)); };
    return s;
}

TStartResult TProgram::Start() { return StartApplication(StartupSteps()); }

namespace {

std::string PlaceText(const QWidget* W, const QRect& Local) {
    const QPoint at = W->mapToGlobal(Local.topLeft());
    return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(Local.width()) + "x" +
           std::to_string(Local.height());
}

// For whoever drives the program from outside (the screenshots of the
// documentation): where the ribbon's tabs, the buttons of the tab in front
// and the images of the document windows lie, written each time a tab comes
// to the front or a document window is activated, once laid out. Ends with
// "tab <name> in front".
void ReportPlaces(TRibbonFrame* Ribbon) {
    QTabBar* bar = Ribbon->TabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i))
            if (TRibbonTab* tab = Ribbon->Tab(i))
                OutputDebugString("Kelvra: tab " + tab->objectName().toStdString() + " at " +
                                  PlaceText(bar, bar->tabRect(i)));
    TRibbonTab* front = Ribbon->ActiveTab();
    if (front)
        for (TRibbonGroup* group : front->Groups()) {
            if (!group->isVisible()) continue;
            if (QToolButton* button = group->CollapsedButton(); button && button->isVisible())
                OutputDebugString("Kelvra: group " + group->objectName().toStdString() + " at " +
                                  PlaceText(button, button->rect()));
            for (QToolButton* button : group->findChildren<QToolButton*>())
                if (QAction* item = button->defaultAction(); item && button->isVisible() && !item->objectName().isEmpty())
                    OutputDebugString("Kelvra: item " + item->objectName().toStdString() + " at " +
                                      PlaceText(button, button->rect()));
        }
    for (QAction* item : Ribbon->QuickAccess()->actions())
        if (QWidget* button = Ribbon->QuickAccess()->widgetForAction(item); button && button->isVisible())
            OutputDebugString("Kelvra: item " + item->objectName().toStdString() + " at " +
                              PlaceText(button, button->rect()));
    if (QWidget* main = Ribbon->window())
        for (TArrayViewer* viewer : main->findChildren<TArrayViewer*>())
            if (viewer->isVisible()) {
                QWidget* frame = viewer;
                while (frame && !qobject_cast<QMdiSubWindow*>(frame)) frame = frame->parentWidget();
                // the part of the viewport the image covers
                const TPoint corner = viewer->IPtoDP(TPoint{0, 0});
                const TPoint end = viewer->IPtoDP(TPoint{viewer->Image().XSize(), viewer->Image().YSize()});
                const QRect shown = QRect(QPoint(corner.x, corner.y), QPoint(end.x - 1, end.y - 1))
                                        .intersected(viewer->viewport()->rect());
                OutputDebugString("Kelvra: document image " + (frame ? frame->windowTitle().toStdString() : "") +
                                  " at " + PlaceText(viewer->viewport(), shown));
            }
    OutputDebugString("Kelvra: tab " + (front ? front->objectName().toStdString() : std::string("none")) +
                      " in front");
}

}  // namespace

QWidget* TProgram::ShowMainWindow(const TMainWindowFactory& Factory) {
    TMainWindowSteps steps = Factory();
    FMainWindow = steps.Window;
    if (!steps.Window) return nullptr;
    FLifecycle = std::make_unique<TMainFormLifecycle>(std::move(steps), FSplash);
    FLifecycle->OnDeferredStart = [this] {
        if (TheZorvikSystem)
            if (auto* forms = dynamic_cast<TZorvikForms*>(TheZorvikSystem->Forms()))
                FFirstFrame->Watch(forms->Made(TZorvikFormKind::LiveView));
    };
    FLifecycle->ApplyPlacement();
    if (DiagnosticsWanted())
        if (auto* ribbon = FMainWindow->findChild<TRibbonFrame*>()) {
            auto report = [ribbon] {
                // once the page is laid out and its groups fitted
                QTimer::singleShot(300, ribbon, [ribbon] { ReportPlaces(ribbon); });
            };
            QObject::connect(ribbon, &TRibbonFrame::ActiveTabChanged, ribbon, report);
            // and when a document window comes to the front (a new capture)
            if (auto* area = FMainWindow->findChild<QMdiArea*>())
                QObject::connect(area, &QMdiArea::subWindowActivated, ribbon, [report](QMdiSubWindow* Window) {
                    if (Window) report();
                });
        }
    FMainWindow->show();
    return FMainWindow;
}

int TProgram::Finish() {
    if (FFinished) return ShutdownExitCode();
    FFinished = true;
    // a loop that ended without the window's close still closes in order
    if (FLifecycle && !FLifecycle->Closed() && FServerMade) {
        SetApplicationClosing(true);
        RunCloseSequence(FLifecycle->CloseSteps());
    }
    // the camera windows (the live view stores its last layout as it goes)
    GuardedEnd("camera windows", [] {
        if (!TheZorvikSystem) return;
        auto* forms = dynamic_cast<TZorvikForms*>(TheZorvikSystem->Forms());
        if (!forms) return;
        for (int k = 0; k < ZorvikFormKindCount; ++k)
            if (QWidget* w = forms->Made(static_cast<TZorvikFormKind>(k))) {
                forms->Forget(w);
                delete w;
            }
    });
    GuardedEnd("documents", [] {
        if (TheApplicationServer && TheApplicationServer->Agents()) TheApplicationServer->Agents()->FreeAgents();
    });
    GuardedEnd("main window", [this] {
        FLifecycle.reset();
        if (FMainWindow) {
            if (dynamic_cast<QWidget*>(MainWindowHost()) == FMainWindow.data()) {
                UninstallDocumentWindows();
                SetMainWindowHost(nullptr);
            }
            delete FMainWindow.data();
        }
    });
    if (FSplash) delete FSplash.data();
    // the server: its clipboard renders for good as it goes
    GuardedEnd("application server", [] { FreeProgramServer(); });
    FClipboard.reset();
    ShowShutdownErrorsIfWanted(&ShowErrorBox);
    FFirstFrame.reset();
    FLock.reset();
    SetExceptionBox(nullptr);
    SetMainThreadExceptionHandler({});
    SetTaskDialogPresenter(Saved().Tasks);
    SetFileDialogPresenter(Saved().Files);
    SetBusyService(Saved().Busy);
    SetZorvikDriverFileChooser(Saved().Chooser);
    SetFileErrorPresenter(Saved().FileErrors);
    FPump.reset();
    return ShutdownExitCode();
}

// ---- the main window

TMainWindowSteps MakeMainWindow() {
    auto* form = new TMainForm();
    QPointer<TMainForm> f(form);
    TMainWindowSteps steps;
    steps.Window = form;
    steps.CreateAssists = [f] {
        if (f) f->CreateAssists();
    };
    steps.FreeAssists = [f] {
        if (f) f->FreeAssists();
    };
    steps.FreeHelpers = [f] {
        if (f) f->FreeHelpers();
    };
    steps.StartDailyCheck = [f] {
        if (f) f->StartDailyUpdateCheck();
    };
    steps.AcceptDrops = [f] {
        if (f) f->SetAcceptFileDrop(true);
    };
    steps.SetClosing = [f](bool Value) {
        if (f) f->SetClosing(Value);
    };
    return steps;
}

// ---- the whole program

namespace {

QtMessageHandler PreviousMessageHandler = nullptr;

// Qt's X11 connection says that the connection broke and then exits the
// process from inside the event loop: the static objects go while every
// window still lives, and the windows' text layouts then reach a font cache
// that is gone. Nothing can be shown any more once the display is gone, so the
// program ends there at once, without that teardown.
void EndWhenTheDisplayGoes(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (PreviousMessageHandler)
        PreviousMessageHandler(Type, Context, Message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
    if (Type == QtWarningMsg && Message.startsWith(QLatin1String("The X11 connection broke"))) {
        std::fputs("The display went away: the program ends.\n", stderr);
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

}  // namespace

int RunProgram(int& argc, char** argv) {
    PreviousMessageHandler = qInstallMessageHandler(&EndWhenTheDisplayGoes);
    QElapsedTimer started;
    started.start();
    TKelvraApplication app(argc, argv);
    int code = 0;
    {
        TProgram program(true, &started);
        switch (program.Start()) {
        case TStartResult::AlreadyRunning: return 0;
        case TStartResult::Failed: return 1;
        case TStartResult::Started: break;
        }
        // the loop ends when the main window has closed, whatever other windows show
        app.setQuitOnLastWindowClosed(false);
        if (program.ShowMainWindow(&MakeMainWindow)) {
            program.Lifecycle()->QuitOnClose = true;
            code = app.exec();
        }
        const int end = program.Finish();
        if (end != 0) code = end;
    }
    return code;
}
