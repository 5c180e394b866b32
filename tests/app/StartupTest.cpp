// The program's life cycle without windows: the start-up function's order
// and failures, the one-copy guard (also after a crash of the holder), the
// splash's remaining time, the close query, the guarded close sequence and
// the exception hook's choices.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/ShellSettings.h"
#include "app/Startup.h"
#include "camera/driver/ZorvikExceptions.h"
#include "platform/base/Exceptions.h"
#include "support/TempFolder.h"

namespace {

// Records the steps in the order they run; a step named in Fail raises.
struct TStepLog {
    // The closures made by Step and Steps hold a pointer to this log, so it must stay in place and
    // outlive the steps while StartApplication runs.
    std::vector<std::string> Ran;
    // Compared with the name given to Step. The instance and failure closures don't look at it, so
    // naming one of those makes nothing raise.
    std::string Fail;
    bool OtherCopy = false;

    // The name is captured by value because the closure outlives the reference passed in. It is
    // logged before the throw, so a failing step still appears in Ran: with Fail set to "settings"
    // the log holds "server, instance, settings" before any clean-up.
    std::function<void()> Step(const std::string& Name) {
        return [this, Name] {
            Ran.push_back(Name);
            if (Name == Fail) throw std::runtime_error(Name + " failed");
        };
    }
    TStartupSteps Steps() {
        TStartupSteps s;
        s.CreateServer = Step("server");
        s.FreeServer = Step("free server");
        // The result means that this copy may go on, hence the negation: OtherCopy true gives
        // false, which StartApplication takes as a lock held by another copy.
        s.AcquireInstance = [this] {
            Ran.push_back("instance");
            return !OtherCopy;
        };
        s.ShowAlreadyRunning = Step("already running");
        s.ReadSettings = Step("settings");
        // Three separate functions rather than one, so that a failure in the middle one can be
        // seen to leave the third still running.
        s.Folders = {Step("files folder"), Step("data folder"), Step("language folder")};
        s.LoadCursorsAndIcon = Step("cursors");
        s.SetupLanguages = Step("languages");
        s.ShowSplash = Step("splash");
        s.SetTimerResolution = Step("timer");
        s.HideSplashStatus = Step("status");
        s.ProcessMessages = Step("messages");
        s.ShowFailure = [this](std::exception_ptr) { Ran.push_back("failure shown"); };
        return s;
    }
};

// The separator depends on the text built so far: {"a", "b"} gives "a, b" and an empty list gives
// an empty text.
std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

// Binary mode keeps the line ends as they are on disk. A file that can't be opened gives an empty
// text rather than an error, so a caller that compares two readings must first prove that the file
// had content.
std::string FileText(const std::string& Name) {
    std::ifstream f(Name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Leaves the close's process-wide state as it found it.
struct TCloseState {
    // Resets on entry as well, so that errors or a closing flag left by an earlier test can't
    // change this one's results.
    TCloseState() { Reset(); }
    // A box set by a test refers to that test's local variables. Dropping it here keeps a later
    // ApplicationException from calling into variables that are gone.
    ~TCloseState() {
        Reset();
        ShellSettings().ShowShutdownErrors = false;
    }
    static void Reset() {
        ShutdownErrors().clear();
        SetApplicationClosing(false);
        SetExceptionBox(nullptr);
    }
};

TEST(StartApplication, StepsRunInOrderAndOnlyRequiredFailuresStopTheStart) {
    // The whole order as one text, shared by the cases that reach the end. The table holds plain
    // pointers into it, so it must outlive the table.
    const std::string all =
        "server, instance, settings, files folder, data folder, language folder, cursors, languages, splash, timer, "
        "status, messages";
    struct TCase {
        const char* Fail;
        TStartResult Result;
        const char* Ran;
    } cases[] = {
        {"", TStartResult::Started, all.c_str()},
        // folders, languages and the splash may fail: the start goes on
        {"data folder", TStartResult::Started, all.c_str()},
        {"languages", TStartResult::Started, all.c_str()},
        {"splash", TStartResult::Started, all.c_str()},
        // any other failure frees the server and ends the start without windows
        {"settings", TStartResult::Failed, "server, instance, settings, free server, failure shown"},
        {"cursors", TStartResult::Failed,
         "server, instance, settings, files folder, data folder, language folder, cursors, free server, failure shown"},
        {"server", TStartResult::Failed, "server, failure shown"},
    };
    // Comparing the complete log catches a step that is missing, repeated or out of place. When
    // "server" itself fails, "free server" is absent because nothing was created; when "settings"
    // or "cursors" fails, the server is freed before the message is shown.
    for (const TCase& c : cases) {
        TStepLog log;
        log.Fail = c.Fail;
        EXPECT_EQ(StartApplication(log.Steps()), c.Result) << c.Fail;
        EXPECT_EQ(Joined(log.Ran), c.Ran) << c.Fail;
    }
}

// The server is created before the lock is tried, so a refused copy has to free it again, and does
// so before its message appears.
TEST(StartApplication, ASecondCopyShowsItsMessageBeforeAnySettingIsRead) {
    TStepLog log;
    log.OtherCopy = true;
    EXPECT_EQ(StartApplication(log.Steps()), TStartResult::AlreadyRunning);
    EXPECT_EQ(Joined(log.Ran), "server, instance, free server, already running");
}

class StartupStoreTest : public apptest::AppTest {};

TEST_F(StartupStoreTest, ASecondCopyLeavesTheStoreAsItWas) {
    // the first copy's start and close
    ReadSettings();
    WriteSettings();
    // FileText reads from disk, so the settings written above must have left the store's memory
    // first.
    Store().Flush();
    const std::string file = Store().FileName();
    const std::string before = FileText(file);
    // Without this check, two empty readings of a missing file would compare equal and the test
    // would prove nothing.
    ASSERT_NE(before.find("RunCount"), std::string::npos);

    // The lock lies in a temporary folder of its own, so a copy of the program running on the same
    // machine has no influence.
    TTempFolder runtime;
    TInstanceLock first(runtime.Path() + "/Kelvra");
    ASSERT_EQ(first.Acquire(), TInstanceLockResult::Acquired);

    // The steps not set below stay empty functions, which StartApplication has to pass over to
    // reach the lock.
    TStartupSteps steps;
    TInstanceLock second(runtime.Path() + "/Kelvra");
    bool shown = false;
    steps.AcquireInstance = [&] { return second.Acquire() == TInstanceLockResult::Acquired; };
    steps.ShowAlreadyRunning = [&] { shown = true; };
    // The real ReadSettings is wired in, so a start that read the settings too early would touch
    // the real store and not merely a log.
    steps.ReadSettings = [] { ReadSettings(); };
    EXPECT_EQ(StartApplication(steps), TStartResult::AlreadyRunning);
    EXPECT_TRUE(shown);
    // A change still pending in the store would otherwise escape the comparison below.
    Store().Flush();
    Restart();
    EXPECT_EQ(FileText(file), before);
}

TEST(InstanceLock, OneHolderAtATimeAndACrashedHolderBlocksNothing) {
    TTempFolder folder;
    const std::string name = folder.Path() + "/Kelvra";
    {
        // Two objects in one process stand for two copies. This works with flock because its lock
        // belongs to the open file; with a lock owned by the whole process, b would get through.
        TInstanceLock a(name), b(name);
        EXPECT_EQ(a.Acquire(), TInstanceLockResult::Acquired);
        // Asking again through the object that already holds the lock reports success and doesn't
        // collide with its own lock.
        EXPECT_EQ(a.Acquire(), TInstanceLockResult::Acquired);
        EXPECT_EQ(b.Acquire(), TInstanceLockResult::HeldElsewhere);
        EXPECT_FALSE(b.Held());
    }
    // a copy that takes the lock and is killed without releasing anything
    int ready[2];
    // The pipe tells the parent when the child has tried the lock. Without it the parent could
    // test the file before the child got there.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Plain system calls take the lock, so no TInstanceLock destructor exists in the child
        // that could release it in an orderly way.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT, 0600);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const char c = locked ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // Only '1' proves that the child holds the lock, which the checks after it rely on. The child
    // then sits in pause until it is killed.
    ASSERT_EQ(c, '1');
    {
        TInstanceLock meanwhile(name);
        EXPECT_EQ(meanwhile.Acquire(), TInstanceLockResult::HeldElsewhere);
    }
    ::kill(child, SIGKILL);
    // The wait matters: once the child has been reaped, the kernel has closed its descriptor and
    // dropped the lock, so the next Acquire can't race with its end.
    int status = 0;
    ::waitpid(child, &status, 0);
    // the file is still there, with whatever it holds
    std::ofstream(name) << "garbage of the crashed copy";
    // The lock lives in the kernel and not in the file's content, so leftover text must not count
    // as a holder.
    TInstanceLock next(name);
    EXPECT_EQ(next.Acquire(), TInstanceLockResult::Acquired);
}

TEST(InstanceLock, ALinkOrAFolderInPlaceOfTheFileIsNoLock) {
    TTempFolder folder;
    const std::string target = folder.Path() + "/target";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, folder.Path() + "/Kelvra");
    // A lock made with an explicit name is expected to have no second name to fall back on, unlike
    // the default lock in later tests, so a blocked name gives Unavailable at once.
    TInstanceLock link(folder.Path() + "/Kelvra");
    EXPECT_EQ(link.Acquire(), TInstanceLockResult::Unavailable);
    EXPECT_FALSE(link.Error().empty());
    EXPECT_EQ(FileText(target), "keep");

    std::filesystem::create_directory(folder.Path() + "/dir");
    TInstanceLock dir(folder.Path() + "/dir");
    EXPECT_EQ(dir.Acquire(), TInstanceLockResult::Unavailable);

    // Missing parent folders are not created for an explicit name; the failure is reported as
    // Unavailable and not as a lock held elsewhere.
    TInstanceLock missing(folder.Path() + "/no/such/folder/Kelvra");
    EXPECT_EQ(missing.Acquire(), TInstanceLockResult::Unavailable);
}

// XDG_RUNTIME_DIR set (or unset) for the object's life, the old value restored after.
class TRuntimeDirScope {
public:
    explicit TRuntimeDirScope(const char* Value) {
        // The old value is copied because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) FOld = old, FHadOld = true;
        if (Value)
            ::setenv("XDG_RUNTIME_DIR", Value, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~TRuntimeDirScope() {
        if (FHadOld)
            ::setenv("XDG_RUNTIME_DIR", FOld.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::string FOld;
    // Kept apart from FOld because a variable set to an empty value differs from one that isn't
    // set, and the destructor must bring back the right state of the two.
    bool FHadOld = false;
};

// Whether another process finds one of the default lock files held (the
// child only opens and locks: no allocation after the fork).
bool HeldForOtherProcesses() {
    // The names are built before the fork since building them allocates memory, which the child
    // must not do.
    const std::vector<std::string> names = DefaultInstanceLockFiles();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        for (const std::string& name : names) {
            // Without O_CREAT the probe leaves no new file behind. A link fails on O_NOFOLLOW and
            // a folder fails on O_RDWR, so such names are passed over and just a regular file with
            // a foreign lock ends the child with 0.
            const int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was killed or couldn't lock-test anything counts as "not held", so a broken
    // probe makes the calling test fail instead of pass.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLock, TheDefaultFilesLieInTheUsersRuntimeFolderOrAFolderOfItsOwn) {
    TTempFolder runtime;
    TTempDirScope tmp;
    const std::string uid = std::to_string(::getuid());
    {
        TRuntimeDirScope env(runtime.Path().c_str());
        // The order counts: the plain name comes first, and DefaultInstanceLockFile gives that
        // first one.
        EXPECT_EQ(DefaultInstanceLockFiles(),
                  (std::vector<std::string>{runtime.Path() + "/Kelvra", runtime.Path() + "/Kelvra.lock"}));
        EXPECT_EQ(DefaultInstanceLockFile(), runtime.Path() + "/Kelvra");
    }
    // a relative or missing runtime folder is not used
    for (const char* value : {"relative/dir", static_cast<const char*>(nullptr)}) {
        // The second pass finds the private folder already made by the first, so both a new and an
        // existing folder are covered. The user id in its name keeps users of one temporary folder
        // apart.
        TRuntimeDirScope env(value);
        const std::string folder = tmp.Folder().Path() + "/kelvra-" + uid;
        EXPECT_EQ(DefaultInstanceLockFiles(), (std::vector<std::string>{folder + "/Kelvra", folder + "/Kelvra.lock"}));
        TInstanceLock lock;
        EXPECT_EQ(lock.Acquire(), TInstanceLockResult::Acquired);
        // The mask leaves out the set-id and sticky bits, so the comparison is about the plain
        // mode: owner_all is 0700.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    // the private folder made open to all is kept to the user again
    const std::string folder = tmp.Folder().Path() + "/kelvra-" + uid;
    ::chmod(folder.c_str(), 0777);
    TRuntimeDirScope env(nullptr);
    TInstanceLock lock;
    EXPECT_EQ(lock.Acquire(), TInstanceLockResult::Acquired);
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(InstanceLock, ALinkOrAFolderAtTheDefaultFileStillKeepsASecondCopyOut) {
    struct TCase {
        const char* What;
        bool Runtime;  // in $XDG_RUNTIME_DIR, else in the private temporary folder
        bool Link;     // else a folder
    };
    for (const TCase& c : {TCase{"folder in the runtime folder", true, false},
                           TCase{"link in the runtime folder", true, true},
                           TCase{"folder in the private folder", false, false},
                           TCase{"link in the private folder", false, true}}) {
        SCOPED_TRACE(c.What);
        TTempFolder runtime;
        TTempDirScope tmp;
        TRuntimeDirScope env(c.Runtime ? runtime.Path().c_str() : nullptr);
        const std::string folder =
            c.Runtime ? runtime.Path() : tmp.Folder().Path() + "/kelvra-" + std::to_string(::getuid());
        std::filesystem::create_directories(folder);
        // The target lies outside the private folder and away from the lock names, so the sole way
        // to reach it is through the link.
        const std::string target = runtime.Path() + "/target";
        std::ofstream(target) << "keep";
        if (c.Link)
            std::filesystem::create_symlink(target, folder + "/Kelvra");
        else
            std::filesystem::create_directory(folder + "/Kelvra");

        TInstanceLock first;
        // The first name is blocked, so the lock has to be taken on "Kelvra.lock" alone.
        ASSERT_EQ(first.Acquire(), TInstanceLockResult::Acquired) << first.Error();
        TInstanceLock second;
        EXPECT_EQ(second.Acquire(), TInstanceLockResult::HeldElsewhere);
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(HeldForOtherProcesses());
        // nothing was written through the link
        EXPECT_EQ(FileText(target), "keep");
        EXPECT_EQ(std::filesystem::is_symlink(folder + "/Kelvra"), c.Link);

        // the thing in the way goes while the first copy runs: a new copy
        // takes the first name and still meets the first copy at the second
        std::filesystem::remove(folder + "/Kelvra");
        // Holding one name is not enough for a new copy: here "Kelvra" is free again, and just the
        // check of "Kelvra.lock" reveals the first copy.
        TInstanceLock third;
        EXPECT_EQ(third.Acquire(), TInstanceLockResult::HeldElsewhere);
        EXPECT_TRUE(HeldForOtherProcesses());
    }
}

TEST(InstanceLock, APrivateFolderThatIsALinkIsNeverUsed) {
    TTempFolder elsewhere;
    TTempDirScope tmp;
    TRuntimeDirScope env(nullptr);
    std::filesystem::create_directory_symlink(elsewhere.Path(),
                                              tmp.Folder().Path() + "/kelvra-" + std::to_string(::getuid()));
    TInstanceLock lock;
    EXPECT_EQ(lock.Acquire(), TInstanceLockResult::Unavailable);
    EXPECT_FALSE(lock.Error().empty());
    // An empty folder shows that the link was refused before any lock file was created behind it.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

TEST(InstanceLock, ACopyThatFindsEveryNameBlockedStartsUnguarded) {
    TTempFolder runtime;
    TRuntimeDirScope env(runtime.Path().c_str());
    std::filesystem::create_directory(runtime.Path() + "/Kelvra");
    std::filesystem::create_directory(runtime.Path() + "/Kelvra.lock");
    TInstanceLock lock;
    EXPECT_EQ(lock.Acquire(), TInstanceLockResult::Unavailable);
    // "Kelvra" alone would be found in either name; the longer text shows that the second name was
    // tried too.
    EXPECT_NE(lock.Error().find("Kelvra.lock"), std::string::npos);
    EXPECT_FALSE(lock.Held());
}

TEST(Splash, RemainingTimeToItsMinimum) {
    struct {
        // Both inputs are bounded: 2500 of 2000 gives 0 and not -500, a minimum of -5 counts as 0,
        // and an elapsed time of -1 gives 2000 and not 2001.
        std::int64_t Min, Elapsed, Remaining;
    } cases[] = {{2000, 500, 1500}, {2000, 2000, 0}, {2000, 2500, 0}, {0, 10, 0}, {-5, 0, 0}, {2000, -1, 2000}};
    for (const auto& c : cases)
        EXPECT_EQ(SplashRemaining(c.Min, c.Elapsed), c.Remaining) << c.Min << " " << c.Elapsed;
}

TEST(RunOnce, OnlyTheFirstShowingCounts) {
    // Take hands out true a single time and clears Pending with it; asking Pending alone uses
    // nothing up.
    TRunOnce once;
    EXPECT_TRUE(once.Pending());
    EXPECT_TRUE(once.Take());
    EXPECT_FALSE(once.Take());
    EXPECT_FALSE(once.Pending());
}

TEST(CloseQuery, ADismissedQuestionOrAFailedSaveRefusesAndClearsTheFlag) {
    TCloseState state;
    std::vector<std::string> boxes;
    SetExceptionBox([&](const std::string& t) { boxes.push_back(t); });

    bool closingWhileAsked = false;
    EXPECT_FALSE(CloseQuery([&] {
        closingWhileAsked = ApplicationClosing();
        return 2;
    }));
    // The flag is already set while the question is open, so the answer 2 has to take it back.
    EXPECT_TRUE(closingWhileAsked);
    EXPECT_FALSE(ApplicationClosing());

    // a save that fails while "Save All" runs: shown, the program goes on
    EXPECT_FALSE(CloseQuery([]() -> int { throw Exception("Disk full"); }));
    // The flag must also be cleared when the question ends by an exception and not by an answer.
    EXPECT_FALSE(ApplicationClosing());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Disk full");

    // a failure that reached the hook while asking counts for nothing once refused
    EXPECT_FALSE(CloseQuery([] {
        ApplicationException(std::make_exception_ptr(Exception("in a handler")));
        return 2;
    }));
    // With the closing flag set, the hook keeps failures in ShutdownErrors. After a refusal the
    // list must be emptied, or a later orderly exit would still return 1, and the text must have
    // reached the box instead.
    EXPECT_TRUE(ShutdownErrors().empty());
    EXPECT_EQ(ShutdownExitCode(), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "in a handler");

    // An accepted close leaves the flag set for the shutdown that follows, so the loop clears it
    // before the next answer.
    for (int answer : {110, 111, 112}) {
        EXPECT_TRUE(CloseQuery([answer] { return answer; }));
        EXPECT_TRUE(ApplicationClosing());
        SetApplicationClosing(false);
    }
}

TEST(CloseSequence, EveryStepRunsAndFailuresAreKeptForTheEnd) {
    TCloseState state;
    std::vector<std::string> ran;
    // The closure keeps the name as a pointer, which is fine for the literals used here, and
    // writes to ran by reference, so ran must outlive the sequence.
    auto step = [&](const char* Name, bool Fails = false) {
        return TCloseStep{Name, [&ran, Name, Fails] {
                              ran.push_back(Name);
                              if (Fails) throw Exception(std::string(Name) + " broke");
                          }};
    };
    RunCloseSequence({step("signal"), step("cameras", true), step("helpers", true), step("settings")});
    EXPECT_EQ(Joined(ran), "signal, cameras, helpers, settings");
    // "helpers" runs although "cameras" threw before it. Each kept text starts with its step's
    // name, and two failures still give the exit code 1.
    EXPECT_EQ(Joined(ShutdownErrors()), "cameras: cameras broke, helpers: helpers broke");
    EXPECT_EQ(ShutdownExitCode(), 1);

    std::vector<std::string> shown;
    ShellSettings().ShowShutdownErrors = false;
    ShowShutdownErrorsIfWanted([&](const std::string& t) { shown.push_back(t); });
    EXPECT_TRUE(shown.empty());
    ShellSettings().ShowShutdownErrors = true;
    // The kept errors are joined with line feeds into a single box rather than shown one by one.
    ShowShutdownErrorsIfWanted([&](const std::string& t) { shown.push_back(t); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "cameras: cameras broke\nhelpers: helpers broke");
}

TEST(ApplicationException, CameraFailuresShowTheirDialogOthersABoxAndWhileClosingTheyAreKept) {
    TCloseState state;
    const auto abort = std::make_exception_ptr(EAbort());
    const auto camera = std::make_exception_ptr(EZorvik("No camera", "Zorvik"));
    const auto other = std::make_exception_ptr(std::runtime_error("bad"));
    EXPECT_EQ(ApplicationExceptionAction(abort, false), TExceptionAction::Ignore);
    EXPECT_EQ(ApplicationExceptionAction(camera, false), TExceptionAction::CameraDialog);
    EXPECT_EQ(ApplicationExceptionAction(other, false), TExceptionAction::MessageBox);
    // While closing, even EAbort is no longer ignored: the state of the program decides before the
    // type of the exception does.
    for (const auto& e : {abort, camera, other}) EXPECT_EQ(ApplicationExceptionAction(e, true), TExceptionAction::Shutdown);

    std::vector<std::string> boxes;
    SetExceptionBox([&](const std::string& t) { boxes.push_back(t); });
    ApplicationException(other);
    ApplicationException(abort);
    // The abort adds no text. Camera is not sent through the hook here, since its action is a
    // dialog and not the box.
    EXPECT_EQ(Joined(boxes), "bad");
    EXPECT_EQ(ShutdownExitCode(), 0);
    SetApplicationClosing(true);
    ApplicationException(other);
    EXPECT_EQ(Joined(boxes), "bad");
    EXPECT_EQ(Joined(ShutdownErrors()), "bad");
    EXPECT_EQ(ShutdownExitCode(), 1);
    // An int is no std::exception and carries no message, so a fixed text takes its place.
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(42)), "Unknown error");
}

}  // namespace
