#include "app/Startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/ShellSettings.h"
#include "camera/driver/ZorvikExceptions.h"
#include "core/SystemUtils.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/Exceptions.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SUnknownError, "Unknown error");

// ---- the closing flag

namespace {
bool gApplicationClosing = false;
}

bool ApplicationClosing() { return gApplicationClosing; }
void SetApplicationClosing(bool Value) { gApplicationClosing = Value; }

// ---- one copy per user

namespace {

constexpr const char* InstanceLockName = "Kelvra";
// The second name in the same folder, for when something that is not our
// lock file stands at the first (a folder, a link, another user's file).
constexpr const char* InstanceLockSpareName = "Kelvra.lock";

// A folder that exists, is a folder (not a link to one) and belongs to this user.
bool OwnFolder(const std::string& Path) {
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The folder of this user's own in the shared temporary folder, made when
// missing and kept to the user alone (mode 0700); empty when the name is
// taken by anything else (another user's folder, a link).
std::string PrivateTempFolder() {
    const std::string folder = GetTempFolder() + "/kelvra-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
                     ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return own ? folder : std::string();
}

}  // namespace

std::vector<std::string> DefaultInstanceLockFiles() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && runtime[0] == '/' && OwnFolder(runtime))
        folder = runtime;
    else
        folder = PrivateTempFolder();
    // (without a folder of its own the names fail at Acquire, which says why)
    if (folder.empty()) folder = GetTempFolder() + "/kelvra-" + std::to_string(::getuid());
    return {folder + "/" + InstanceLockName, folder + "/" + InstanceLockSpareName};
}

std::string DefaultInstanceLockFile() { return DefaultInstanceLockFiles().front(); }

TInstanceLock::TInstanceLock(std::string FileName) : FFileNames{std::move(FileName)} {}

TInstanceLock::TInstanceLock(std::vector<std::string> FileNames) : FFileNames(std::move(FileNames)) {}

TInstanceLock::~TInstanceLock() { Release(); }

void TInstanceLock::Release() {
    for (const int fd : FHandles) ::close(fd);  // closing drops the lock; the file stays
    FHandles.clear();
}

// One lock file: its handle, locked, or -1 with Error (HeldElsewhere true when
// another process holds it).
int TInstanceLock::LockFile(const std::string& FileName, bool& HeldElsewhere, std::string& Error) {
    HeldElsewhere = false;
    const std::size_t slash = FileName.rfind('/');
    if (slash == std::string::npos || (slash > 0 && !OwnFolder(FileName.substr(0, slash)))) {
        Error = FileName + ": the folder is not this user's own";
        return -1;
    }
    // never through a link; a folder in its place fails here too
    const int fd = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        Error = FileName + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        Error = FileName + ": not a regular file of this user's own";
        ::close(fd);
        return -1;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        HeldElsewhere = error == EWOULDBLOCK;
        Error = FileName + ": " + std::strerror(error);
        return -1;
    }
    return fd;
}

TInstanceLockResult TInstanceLock::Acquire() {
    if (Held()) return TInstanceLockResult::Acquired;
    FError.clear();
    // Every usable file is taken, in one order: a copy that could use only a
    // later one (something stood in place of the first) still meets a copy
    // that took the first, also after that thing is gone.
    for (const std::string& name : FFileNames) {
        bool held = false;
        std::string error;
        const int fd = LockFile(name, held, error);
        if (held) {
            Release();
            FError.clear();
            return TInstanceLockResult::HeldElsewhere;
        }
        if (fd >= 0)
            FHandles.push_back(fd);
        else
            FError += (FError.empty() ? "" : "; ") + error;
    }
    return Held() ? TInstanceLockResult::Acquired : TInstanceLockResult::Unavailable;
}

// ---- start-up

namespace {

void Run(const std::function<void()>& Step) {
    if (Step) Step();
}

// A step whose failure start-up ignores (written to the debugger output).
void RunIgnoring(const std::function<void()>& Step, const char* What) {
    try {
        Run(Step);
    } catch (...) {
        OutputDebugString(std::string("Start-up: ") + What + ": " + ExceptionText(std::current_exception()));
    }
}

}  // namespace

TStartResult StartApplication(const TStartupSteps& Steps) {
    try {
        Run(Steps.CreateServer);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (Steps.ShowFailure) Steps.ShowFailure(error);
        return TStartResult::Failed;
    }
    try {
        if (Steps.AcquireInstance && !Steps.AcquireInstance()) {
            Run(Steps.FreeServer);
            Run(Steps.ShowAlreadyRunning);
            return TStartResult::AlreadyRunning;
        }
        Run(Steps.ReadSettings);
        for (const auto& folder : Steps.Folders) RunIgnoring(folder, "folder");
        Run(Steps.LoadCursorsAndIcon);
        RunIgnoring(Steps.SetupLanguages, "languages");
        RunIgnoring(Steps.ShowSplash, "splash");
        Run(Steps.SetTimerResolution);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            Run(Steps.FreeServer);
        } catch (...) {
        }
        if (Steps.ShowFailure) Steps.ShowFailure(error);
        return TStartResult::Failed;
    }
    RunIgnoring(Steps.HideSplashStatus, "splash");
    RunIgnoring(Steps.ProcessMessages, "messages");
    return TStartResult::Started;
}

std::int64_t SplashRemaining(std::int64_t MinTime, std::int64_t Elapsed) {
    if (MinTime <= 0 || Elapsed >= MinTime) return 0;
    return MinTime - (Elapsed < 0 ? 0 : Elapsed);
}

// ---- closing

bool CloseQuery(const std::function<int()>& Query) {
    // Failures while asking count as failures of the close only when it goes on.
    const std::size_t kept = ShutdownErrors().size();
    auto refuse = [kept] {
        SetApplicationClosing(false);
        std::vector<std::string>& errors = ShutdownErrors();
        std::vector<std::string> shown(errors.begin() + std::ptrdiff_t(kept), errors.end());
        errors.resize(kept);
        for (const std::string& text : shown) ShowExceptionBox(text);
        return false;
    };
    SetApplicationClosing(true);
    int answer = 0;
    try {
        answer = Query ? Query() : 0;
    } catch (...) {
        // Not a failure of the close: the program goes on with what is unsaved.
        refuse();
        ApplicationException(std::current_exception());
        return false;
    }
    if (answer == 2) return refuse();
    return true;
}

void RunCloseSequence(const std::vector<TCloseStep>& Steps) {
    for (const TCloseStep& step : Steps) {
        try {
            Run(step.Run);
        } catch (...) {
            AddShutdownError(step.Name + ": " + ExceptionText(std::current_exception()));
        }
    }
}

std::vector<std::string>& ShutdownErrors() {
    static std::vector<std::string> errors;
    return errors;
}

void AddShutdownError(const std::string& Text) {
    OutputDebugString("Shutdown: " + Text);
    ShutdownErrors().push_back(Text);
}

void ShowShutdownErrorsIfWanted(const std::function<void(const std::string&)>& ShowText) {
    if (!ShellSettings().ShowShutdownErrors || ShutdownErrors().empty() || !ShowText) return;
    std::string text;
    for (const std::string& e : ShutdownErrors()) {
        if (!text.empty()) text += "\n";
        text += e;
    }
    ShowText(text);
}

int ShutdownExitCode() { return ShutdownErrors().empty() ? 0 : 1; }

// ---- the exception hook

TExceptionAction ApplicationExceptionAction(std::exception_ptr Error, bool Closing) {
    try {
        std::rethrow_exception(Error);
    } catch (const EAbort&) {
        return Closing ? TExceptionAction::Shutdown : TExceptionAction::Ignore;
    } catch (const EZorvik&) {
        return Closing ? TExceptionAction::Shutdown : TExceptionAction::CameraDialog;
    } catch (...) {
        return Closing ? TExceptionAction::Shutdown : TExceptionAction::MessageBox;
    }
}

std::string ExceptionText(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& e) {
        if (!e.Message().empty()) return e.Message();
    } catch (const std::exception& e) {
        if (e.what() && *e.what()) return e.what();
    } catch (...) {
    }
    return LoadResString(SUnknownError);
}

namespace {
TExceptionBox& ExceptionBox() {
    static TExceptionBox box;
    return box;
}
}  // namespace

void SetExceptionBox(TExceptionBox Box) { ExceptionBox() = std::move(Box); }

void ShowExceptionBox(const std::string& Text) {
    if (ExceptionBox())
        ExceptionBox()(Text);
    else
        OutputDebugString(Text);
}

void ApplicationException(std::exception_ptr Error) {
    if (!Error) return;
    switch (ApplicationExceptionAction(Error, ApplicationClosing())) {
    case TExceptionAction::Ignore: break;
    case TExceptionAction::CameraDialog:
        try {
            std::rethrow_exception(Error);
        } catch (const EZorvik& e) {
            try {
                e.Show();
            } catch (...) {
                ShowExceptionBox(e.Message());
            }
        } catch (...) {
        }
        break;
    case TExceptionAction::MessageBox: ShowExceptionBox(ExceptionText(Error)); break;
    case TExceptionAction::Shutdown: AddShutdownError(ExceptionText(Error)); break;
    }
}
