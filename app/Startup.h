#pragma once
// The program's life cycle without windows: the closing flag, the guard that
// keeps one copy of the program per user, the start-up function over its
// steps, the deferred start's once-only rule, the splash's minimum time, the
// close query, the guarded close sequence, the errors kept while closing and
// the application's exception hook. The widgets layer
// (app/widgets/Program.h) fills the steps with the program's own.
// Main thread only, except where said.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// ---- the closing flag

// True from the moment the main window accepts to close (and while it asks
// whether it may); the exception hook and the per-document save question
// read it.
bool ApplicationClosing();
void SetApplicationClosing(bool Value);

// ---- one copy per user

// The guard's lock files, "Kelvra" and then "Kelvra.lock", in
// $XDG_RUNTIME_DIR when that names an absolute folder of this user's own,
// else in "kelvra-<user id>" of the temporary folder (made for this user
// only, mode 0700). The second name serves when something else stands at the
// first.
std::vector<std::string> DefaultInstanceLockFiles();
// The first of them.
std::string DefaultInstanceLockFile();

enum class TInstanceLockResult {
    Acquired,   // this process holds the lock now
    HeldElsewhere,  // another running process holds it
    Unavailable,    // no file can be made or locked (the guard is then off)
};

// Advisory locks on files, held while the object lives. The system drops
// them when the holding process ends in any way, so the lock of a copy that
// crashed never blocks the next start; the files themselves stay. Of several
// files every one that can be locked is taken, in their order, and a file
// that another process holds refuses the whole: two copies that agree on
// the names exclude each other as long as one name serves them both, even
// when a link, a folder or another user's file stands in place of some.
// A file is opened without following a link and must be a regular file of
// this user's own in a folder of this user's own.
class TInstanceLock {
public:
    explicit TInstanceLock(std::vector<std::string> FileNames = DefaultInstanceLockFiles());
    explicit TInstanceLock(std::string FileName);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the locks without waiting (again: the same answer).
    TInstanceLockResult Acquire();
    bool Held() const { return !FHandles.empty(); }
    const std::vector<std::string>& FileNames() const { return FFileNames; }
    // Why files could not be locked (when unavailable: why none could).
    const std::string& Error() const { return FError; }

private:
    static int LockFile(const std::string& FileName, bool& HeldElsewhere, std::string& Error);
    void Release();

    std::vector<std::string> FFileNames;
    std::string FError;
    std::vector<int> FHandles;
};

// ---- start-up

// The steps of StartApplication, in their order; an empty step is skipped.
struct TStartupSteps {
    std::function<void()> CreateServer;      // 1: the application server into its variable
    std::function<void()> FreeServer;        // when start-up fails after step 1
    std::function<bool()> AcquireInstance;   // 2: false when another copy runs
    std::function<void()> ShowAlreadyRunning;
    std::function<void()> ReadSettings;      // 3
    std::vector<std::function<void()>> Folders;  // 4: each failure ignored
    std::function<void()> LoadCursorsAndIcon;    // 5
    std::function<void()> SetupLanguages;    // 6: failure ignored
    std::function<void()> ShowSplash;        // 7: failure ignored
    std::function<void()> SetTimerResolution;    // 8
    std::function<void()> HideSplashStatus;  // 9
    std::function<void()> ProcessMessages;
    // Told the failure that ended start-up (after the server was freed).
    std::function<void(std::exception_ptr)> ShowFailure;
};

enum class TStartResult {
    Started,         // the main window may be made
    AlreadyRunning,  // another copy runs: the message was shown, end with code 0
    Failed,          // a step failed: the server is freed, end without windows
};

// The start-up function over Steps. A second copy shows its message and ends
// before the settings are read; the server is freed then too.
TStartResult StartApplication(const TStartupSteps& Steps);

// ---- the deferred start and the splash

// The main window's first showing: true once, at the first call.
class TRunOnce {
public:
    bool Take() {
        const bool first = FRunOnce;
        FRunOnce = false;
        return first;
    }
    bool Pending() const { return FRunOnce; }

private:
    bool FRunOnce = true;
};

// Milliseconds the splash must still stay after Elapsed milliseconds shown,
// to make MinTime (0 when it has stayed long enough; a negative MinTime
// counts as 0).
std::int64_t SplashRemaining(std::int64_t MinTime, std::int64_t Elapsed);

// ---- closing

// The close query: sets the closing flag and asks Query (the close-all
// question, "Unsaved Data"). True when the window may close. A dismissed
// question (answer 2) clears the flag and refuses. A failure while asking or
// saving clears the flag, reaches the exception hook as any other failure
// does (shown; the program goes on) and refuses, so that nothing unsaved is
// lost.
bool CloseQuery(const std::function<int()>& Query);

// One step of the close sequence.
struct TCloseStep {
    std::string Name;
    std::function<void()> Run;
};

// Runs every step in order, each guarded: a failure is kept in
// ShutdownErrors (with the step's name) and the next step runs.
void RunCloseSequence(const std::vector<TCloseStep>& Steps);

// The failures of the close: kept in order, written to the debugger output
// as they come, shown together when the setting ShowShutdownErrors is on.
std::vector<std::string>& ShutdownErrors();
void AddShutdownError(const std::string& Text);
// The failures shown in one message, when ShowShutdownErrors is on and there
// are any (ShowText receives the text); the list is kept.
void ShowShutdownErrorsIfWanted(const std::function<void(const std::string&)>& ShowText);
// 1 when a failure was kept while closing, else 0.
int ShutdownExitCode();

// ---- the exception hook

enum class TExceptionAction {
    Ignore,        // EAbort: silent
    CameraDialog,  // an EZorvik shows its own dialog
    MessageBox,    // any other failure: the standard message box
    Shutdown,      // while closing: kept for the end (ShutdownErrors), exit code 1
};
TExceptionAction ApplicationExceptionAction(std::exception_ptr Error, bool Closing);

// The message of a failure ("Unknown error" when it has none).
std::string ExceptionText(std::exception_ptr Error);

// What the hook shows through: the standard message box (title, text).
using TExceptionBox = std::function<void(const std::string& Text)>;
void SetExceptionBox(TExceptionBox Box);
// Shows Text in the standard message box (the debugger output without one).
void ShowExceptionBox(const std::string& Text);

// The application's exception hook for a failure that reached the event
// loop: acts as ApplicationExceptionAction says with the closing flag.
void ApplicationException(std::exception_ptr Error);
