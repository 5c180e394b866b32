// Saving through a temporary file: what a save does to read-only files, links,
// long names and the temporary files of saves that never finished.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/io/AtomicFile.h"
#include "platform/io/Stream.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The bytes reach fileName at Commit; until then they are in a temporary file. An exception from
// any of the three steps passes on to the caller, which the refusal tests rely on.
void Save(const std::string& fileName, const std::string& bytes) {
    TAtomicFile file(fileName);
    file.Stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    file.Commit();
}

// Sorted because a directory iterator gives no fixed order. Names starting with a dot are
// included, so a leftover temporary file shows up in the comparisons.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `check` as an ordinary user: permissions mean nothing to root, so a
// test process of root runs it in a child that has given up its privileges.
// `check` answers whether everything held.
bool AsOrdinaryUser(const std::string& folder, const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    ::chmod(folder.c_str(), 0777);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group is given up first: once the user id is no longer root, the process may not
        // change its group. The child's memory is its own, so the exit status is all that comes
        // back, which is why check returns a bool instead of using EXPECT macros.
        bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal counts as a failed check.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The text returned when nothing is thrown lets callers compare results directly. Exceptions of
// other types are not caught here.
std::string ExceptionText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

TEST(SafeSave, AReadOnlyFileIsRefusedAsOpeningItForWritingWouldBe) {
    TTempFolder dir;
    const std::string file = dir.File("locked.txt");
    EXPECT_TRUE(AsOrdinaryUser(dir.Path(), [&] {
        { std::ofstream(file) << "kept"; }
        ::chmod(file.c_str(), 0444);
        std::string opening = ExceptionText([&] { TFileStream f(file, fmCreate); });
        // Replacing a file by rename needs write permission on the folder, not on the file, so the
        // save has to check the old file itself. Without that check this would succeed and replace
        // "kept".
        std::string saving = ExceptionText([&] { Save(file, "replaced"); });
        std::ifstream in(file);
        std::string contents((std::istreambuf_iterator<char>(in)), {});
        struct stat st {};
        ::stat(file.c_str(), &st);
        // Requiring "Permission denied" first keeps two equal "(no exception)" texts from passing.
        // The mask 07777 drops the file type bits from st_mode, and a single name in the folder
        // means that no temporary file was left.
        return opening.find("Permission denied") != std::string::npos && saving == opening &&
               contents == "kept" && (st.st_mode & 07777) == 0444 && Names(dir.Path()).size() == 1;
    }));
}

TEST(SafeSave, ASymbolicLinkIsWrittenThroughAndKeepsTheTargetsMode) {
    TTempFolder dir;
    fs::create_directories(dir.File("real"));
    dir.Write("real/target.txt", "old");
    ::chmod(dir.File("real/target.txt").c_str(), 0640);
    fs::create_directory_symlink("real", dir.File("via"));
    fs::create_symlink("via/target.txt", dir.File("link.txt"));  // relative, through a folder link
    fs::create_symlink("link.txt", dir.File("chain.txt"));       // a link to a link

    // The name resolves in steps: chain.txt to link.txt, then via/target.txt, then
    // real/target.txt. Replacing any of the links instead of the final file would fail the checks
    // below.
    Save(dir.File("chain.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(dir.File("chain.txt")));
    EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
    EXPECT_EQ(dir.Read("real/target.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("real/target.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The folder of the real target is the one to look in, since the temporary file is made beside
    // the file it replaces.
    EXPECT_EQ(Names(dir.File("real")), std::vector<std::string>{"target.txt"});

    // a link to a file that does not exist yet creates that file
    fs::create_symlink("real/fresh.txt", dir.File("dangling.txt"));
    Save(dir.File("dangling.txt"), "made");
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling.txt")));
    EXPECT_EQ(dir.Read("real/fresh.txt"), "made");

    // a loop of links is an error, not a hang
    fs::create_symlink("loop2", dir.File("loop1"));
    fs::create_symlink("loop1", dir.File("loop2"));
    EXPECT_THROW(Save(dir.File("loop1"), "x"), EFCreateError);
}

TEST(SafeSave, AHardLinkIsSplitAndTheOtherNameKeepsTheOldContents) {
    TTempFolder dir;
    dir.Write("a.txt", "old");
    fs::create_hard_link(dir.File("a.txt"), dir.File("b.txt"));
    // Both names share one file until here. Commit puts a new file under a.txt, so b.txt still
    // refers to the old one.
    Save(dir.File("a.txt"), "new");
    EXPECT_EQ(dir.Read("a.txt"), "new");
    EXPECT_EQ(dir.Read("b.txt"), "old");
}

TEST(SafeSave, TheLongestLegalNameCanBeSaved) {
    TTempFolder dir;
    // 255 bytes is the usual limit for one name on Linux, so a temporary name made by lengthening
    // the target's name could not be created for the longest of these.
    for (std::size_t length : {249u, 250u, 255u}) {
        const std::string name(length, 'n');
        Save(dir.File(name), "data");
        EXPECT_EQ(dir.Read(name), "data") << length;
        fs::remove(dir.File(name));
    }
    EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST(SafeSave, StaleTemporaryFilesAreRemovedButNotThoseOfASaveInProgress) {
    TTempFolder dir;
    // a save that is still going on (another thread or process) holds its file
    TAtomicFile running(dir.File("running.txt"));
    running.Stream().WriteBuffer("partial", 7);
    const std::string runningTemp = fs::path(running.TempName()).filename().string();
    // a save killed midway left its temporary file behind, unlocked
    {
        // A destroyed TAtomicFile removes its own temporary file, so a crash is imitated with a
        // copy. The copy is a separate file that carries no lock, and the rename gives it a name
        // that the cleanup recognises.
        TAtomicFile killed(dir.File("killed.txt"));
        killed.Stream().WriteBuffer("partial", 7);
        fs::copy_file(killed.TempName(), dir.File("copy"));
        fs::rename(dir.File("copy"), dir.File(".kelvra-AbC123.tmp"));
    }
    dir.Write("notours.tmp", "x");
    dir.Write(".kelvra-other.txt", "x");

    // The one removed is the unlocked copy. Of the files left, one is locked by running, one lacks
    // the prefix and one lacks the .tmp ending.
    EXPECT_EQ(RemoveStaleTempFiles(dir.Path()), 1);
    std::vector<std::string> left = {".kelvra-other.txt", runningTemp, "notours.tmp"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(dir.Path()), left);
    // Committing after the cleanup proves that the temporary file in use was left intact.
    running.Commit();
    EXPECT_EQ(dir.Read("running.txt"), "partial");
}

TEST(SafeSave, TemporaryNamesDoNotDependOnTheTarget) {
    TTempFolder dir;
    TAtomicFile a(dir.File("a"));
    TAtomicFile b(dir.File(std::string(200, 'b')));
    EXPECT_EQ(fs::path(a.TempName()).filename().string().size(), fs::path(b.TempName()).filename().string().size());
    // Being in the target's folder keeps both names on one file system, which a rename needs.
    EXPECT_EQ(fs::path(a.TempName()).parent_path(), fs::path(dir.Path()));
}

TEST(SafeSave, ANameWithAZeroByteIsRefusedAndWritesNoOtherFile) {
    TTempFolder dir;
    // The explicit length 3 keeps the zero byte in the string. Passed on as a C string, the name
    // would end after "a", and a file of that name would be created; the empty folder at the end
    // rules this out.
    const std::string name = dir.File(std::string("a\0b", 3));
    EXPECT_THROW(Save(name, "x"), EFCreateError);
    EXPECT_THROW(TFileStream(name, fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream(name, fmOpenRead), EFOpenError);
    EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST(StreamCopy, ANegativeCountIsAnErrorOfTheProgramsOwn) {
    TTempFolder dir;
    dir.Write("src", "abc");
    TFileStream src(dir.File("src"), fmOpenRead);
    TFileStream dst(dir.File("dst"), fmCreate);
    EXPECT_THROW(dst.CopyFrom(src, -1), Exception);
    EXPECT_THROW(dst.CopyFrom(src, INT64_MIN), Exception);
    EXPECT_EQ(dst.Size(), 0);
    // Zero does not mean "copy nothing": it copies the whole source, here the 3 bytes of "abc".
    EXPECT_EQ(dst.CopyFrom(src, 0), 3);
}

TEST(SafeSave, ASaveBeyondTheFileSizeLimitFailsAndTheProgramGoesOn) {
    TTempFolder dir;
    const std::string name = dir.File("big.bin");
    Save(name, "the old file");
    // in a child, which a fault of this test would end instead of the test run
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        // Lowering the soft limit is enough: the 100000 bytes saved below cross 4096. The system
        // then raises SIGXFSZ, whose default action ends the process, so the child survives only
        // if the save deals with that signal itself.
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        bool refused = false;
        try {
            Save(name, std::string(100000, 'x'));
        } catch (const Exception&) {
            refused = true;
        }
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Checked before the exit status, so that a death by signal is reported with its number.
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old file");
    // The failed save must also take its partly written temporary file away.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"big.bin"});
}

}  // namespace
