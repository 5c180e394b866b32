#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/TempFolder.h"
#include "platform/registry/Registry.h"

extern char** environ;

namespace {

// The second process of the two-process tests: this test executable started
// again with KELVRA_SETTINGS_CHILD=<mode> and KELVRA_SETTINGS_FILE=<file>. It
// runs before main and ends the process.
//  "stale":  reads the store, writes "child"\"k", tells "loaded" and waits for
//            "go" before it saves (so that the other process saved meanwhile)
//  "race":   saves 50 times, each time one more value "child"\"n<i>"
//  "full":   changes the current user's store (in $XDG_CONFIG_HOME) on a
//            disk too full for it (a file-size limit), saves three times and
//            ends with exit(), as the program does, statics and all
constexpr std::int32_t kRaceLockWaitMs = 120000;

int RunSettingsChild() {
    const char* mode = std::getenv("KELVRA_SETTINGS_CHILD");
    const char* file = std::getenv("KELVRA_SETTINGS_FILE");
    if (!mode || !file) return -1;
    if (std::string(mode) == "full") {
        TSettingsStore& store = CurrentUserStore();
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        store.CreateKey("child");
        store.WriteValue("child", "big", TRegValue::Sz(std::string(100000, 'x')));
        for (int i = 0; i < 3; ++i)
            if (store.Flush()) std::_Exit(2);
        std::exit(store.Modified() ? 0 : 3);
    }
    const std::string folder = std::filesystem::path(file).parent_path().string();
    // the race's stores wait for each other as long as a loaded machine needs:
    // the test is about merging, not about how long a lock is waited for
    TSettingsStore store(file, MaxSettingsFileSize, std::string(mode) == "race" ? kRaceLockWaitMs : SettingsLockWaitMs);
    if (std::string(mode) == "stale") {
        store.CreateKey("child");
        store.WriteValue("child", "k", TRegValue::Dword(2));
        std::ofstream(folder + "/loaded") << "1";
        for (int i = 0; i < 6000 && !std::filesystem::exists(folder + "/go"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return store.Flush() ? 0 : 1;
    }
    for (int i = 0; i < 50; ++i) {
        store.CreateKey("child");
        store.WriteValue("child", "n" + std::to_string(i), TRegValue::Dword(static_cast<std::uint32_t>(i)));
        if (!store.Flush()) return 1;
    }
    return 0;
}

[[maybe_unused]] const int gChild = [] {
    int code = RunSettingsChild();
    if (code >= 0) std::_Exit(code);
    return 0;
}();

// With `errors`, the child's standard error goes to that file.
pid_t StartChild(const std::string& mode, const std::string& file, const std::string& errors = {},
                 const std::vector<std::string>& more = {}) {
    std::vector<std::string> env = {"KELVRA_SETTINGS_CHILD=" + mode, "KELVRA_SETTINGS_FILE=" + file};
    env.insert(env.end(), more.begin(), more.end());
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int failed = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int WaitChild(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CountFiles(const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(SettingsStore, EveryTypeSurvivesASaveAndReload) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    // names and texts with every awkward byte
    const std::string oddName = std::string("q\"uo\\te\n\t\x01 =", 12) + "\xFF";
    const std::string oddText = std::string("line1\r\nline2 \"x\" \\ \0 end", 25);
    {
        TSettingsStore store(file);
        EXPECT_EQ(store.LoadMessage(), "");
        ASSERT_TRUE(store.CreateKey("Software\\Brantwell\\Kelvra\\2.0\\Empty"));
        const std::string key = "\\Software\\Brantwell\\Kelvra\\2.0";
        store.WriteValue(key, "dword", TRegValue::Dword(0xFFFFFFFF));
        store.WriteValue(key, "qword", TRegValue::Qword(0xFFFFFFFFFFFFFFFFull));
        store.WriteValue(key, "sz", TRegValue::Sz("\xC2\xB5m"));
        store.WriteValue(key, "expand", TRegValue::ExpandSz("$HOME"));
        store.WriteValue(key, "multi", TRegValue::MultiSz({"a", "", "c d"}));
        store.WriteValue(key, "binary", TRegValue::Binary("\x00\x01\xFE", 3));
        store.WriteValue(key, "nobytes", TRegValue::Binary(nullptr, 0));
        store.WriteValue(key, oddName, TRegValue::Sz(oddText));
        store.WriteValue(key, "", TRegValue::Sz("default value"));
        EXPECT_TRUE(store.Modified());
        EXPECT_TRUE(store.Flush());
        EXPECT_FALSE(store.Modified());
        EXPECT_EQ(CountFiles(dir.Path()), 1);  // the save left no temporary file behind
    }
    TSettingsStore again(file);
    EXPECT_EQ(again.LoadMessage(), "");
    EXPECT_TRUE(again.KeyExists("Software\\Brantwell\\Kelvra\\2.0\\Empty"));
    const std::string key = "Software\\Brantwell\\Kelvra\\2.0";
    EXPECT_EQ(again.ValueNames(key), (std::vector<std::string>{"dword", "qword", "sz", "expand", "multi", "binary",
                                                               "nobytes", oddName, ""}));
    TRegValue v;
    ASSERT_TRUE(again.ReadValue(key, "dword", v));
    EXPECT_EQ(v, TRegValue::Dword(0xFFFFFFFF));
    ASSERT_TRUE(again.ReadValue(key, "qword", v));
    EXPECT_EQ(v, TRegValue::Qword(0xFFFFFFFFFFFFFFFFull));
    ASSERT_TRUE(again.ReadValue(key, "sz", v));
    EXPECT_EQ(v, TRegValue::Sz("\xC2\xB5m"));
    ASSERT_TRUE(again.ReadValue(key, "expand", v));
    EXPECT_EQ(v, TRegValue::ExpandSz("$HOME"));
    ASSERT_TRUE(again.ReadValue(key, "multi", v));
    EXPECT_EQ(v, TRegValue::MultiSz({"a", "", "c d"}));
    ASSERT_TRUE(again.ReadValue(key, "binary", v));
    EXPECT_EQ(v, TRegValue::Binary("\x00\x01\xFE", 3));
    ASSERT_TRUE(again.ReadValue(key, "nobytes", v));
    EXPECT_EQ(v, TRegValue::Binary(nullptr, 0));
    ASSERT_TRUE(again.ReadValue(key, oddName, v));
    EXPECT_EQ(v.Bytes, oddText);
    EXPECT_EQ(again.ToText(), TSettingsStore(file).ToText());
}

// Key names, value names and values drawn from every byte value (key names
// without the path's '\'), and texts beyond ASCII: each comes back as written
// after a save and a fresh read, and the text read is the text written.
TEST(SettingsStore, GeneratedNamesAndValuesOfEveryByteComeBackExactly) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    std::mt19937 random(20261216);
    auto bytes = [&](std::size_t most, bool keyName) {
        std::string r(1 + random() % most, '\0');
        for (char& c : r) {
            c = static_cast<char>(random() % 256);
            if (keyName && c == '\\') c = '/';
        }
        return r;
    };
    // every byte value at least once, and well-formed UTF-8 beyond ASCII
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != '\\') all += static_cast<char>(b);
    const std::vector<std::string> texts = {all.substr(0, 127), all.substr(127), "\xC2\xB5m cr\xC3\xA8me caf\xC3\xA9",
                                            "\xE2\x82\xAC\xF0\x9F\x94\xAC", std::string("\0\0", 2)};
    struct TEntry {
        std::string key, name;
        TRegValue value;
    };
    std::vector<TEntry> entries;
    for (int i = 0; i < 300; ++i) {
        std::string key = "k" + std::to_string(i) + "\\" + (i < int(texts.size()) && texts[i].find('\0') == std::string::npos
                                                               ? texts[i]
                                                               : bytes(40, true));
        std::string name = i < int(texts.size()) ? texts[i] : bytes(40, false);
        TRegValue value;
        switch (i % 5) {
            case 0: value = TRegValue::Sz(i < int(texts.size()) ? texts[i] : bytes(200, false)); break;
            case 1: value = TRegValue::ExpandSz(bytes(50, false)); break;
            case 2: {
                std::vector<std::string> strings;
                for (int n = 0; n < 4; ++n) {
                    std::string t = bytes(20, false);
                    std::replace(t.begin(), t.end(), '\0', ' ');
                    strings.push_back(t);
                }
                value = TRegValue::MultiSz(strings);
                break;
            }
            case 3: {
                const std::string data = bytes(100, false);
                value = TRegValue::Binary(data.data(), data.size());
                break;
            }
            default: value = TRegValue::Qword(std::uint64_t(random()) << 32 | random());
        }
        entries.push_back({key, name, value});
    }
    std::string written;
    {
        TSettingsStore store(file);
        for (const TEntry& e : entries) {
            ASSERT_TRUE(store.CreateKey(e.key));
            ASSERT_TRUE(store.WriteValue(e.key, e.name, e.value));
        }
        ASSERT_TRUE(store.Flush());
        written = store.ToText();
    }
    TSettingsStore again(file);
    EXPECT_EQ(again.LoadMessage(), "");
    for (const TEntry& e : entries) {
        TRegValue v;
        ASSERT_TRUE(again.ReadValue(e.key, e.name, v)) << testing::PrintToString(e.key);
        EXPECT_EQ(v, e.value) << testing::PrintToString(e.name);
    }
    EXPECT_EQ(again.ToText(), written);
    EXPECT_EQ(again.SaveCount(), 0);
}

// The file is written only when what it would hold changed: changes that
// undo each other (a key deleted and made again as it was, a value written
// and written back), alone or in a batch, leave the file as it was.
TEST(SettingsStore, ChangesThatUndoEachOtherWriteNothing) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    TSettingsStore store(file);
    auto fill = [&] {
        store.CreateKey("Layouts\\Default\\Window");
        store.WriteValue("Layouts\\Default\\Window", "Top", TRegValue::Dword(10));
        store.WriteValue("Layouts\\Default\\Window", "Left", TRegValue::Dword(20));
        store.CreateKey("Layouts\\Default\\Dock");
        store.WriteValue("Layouts\\Default\\Dock", "State", TRegValue::Binary("\x01\x02", 2));
    };
    store.CreateKey("System");
    store.WriteValue("System", "Big", TRegValue::Sz(std::string(100000, 'x')));
    fill();
    ASSERT_TRUE(store.Flush());
    ASSERT_EQ(store.SaveCount(), 1);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::function<void()> undoing[] = {
        [&] {
            store.DeleteKey("Layouts\\Default");
            fill();
        },
        [&] {
            store.WriteValue("System", "Big", TRegValue::Sz("short"));
            store.WriteValue("System", "Big", TRegValue::Sz(std::string(100000, 'x')));
        },
    };
    for (const auto& change : undoing) {
        change();
        EXPECT_TRUE(store.Modified());
        EXPECT_TRUE(store.Flush());
        EXPECT_FALSE(store.Modified());
    }
    {
        TSettingsBatch batch(&store);
        TRegistry reg(&store);
        ASSERT_TRUE(reg.OpenKey("\\Layouts", false));
        reg.DeleteKey("Default");
        reg.CloseKey();
        fill();
    }
    EXPECT_FALSE(store.Modified());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(store.SaveCount(), 1);
    // a value written again after its neighbour moves in the file: saved
    store.DeleteValue("Layouts\\Default\\Window", "Top");
    store.WriteValue("Layouts\\Default\\Window", "Top", TRegValue::Dword(10));
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.SaveCount(), 2);
    // and so is a real change
    store.WriteValue("System", "Runs", TRegValue::Dword(2));
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.SaveCount(), 3);
    TSettingsStore again(file);
    TRegValue v;
    ASSERT_TRUE(again.ReadValue("System", "Runs", v));
    EXPECT_EQ(v.AsDword(), 2u);
    EXPECT_EQ(again.ValueNames("Layouts\\Default\\Window"), (std::vector<std::string>{"Left", "Top"}));
}

TEST(SettingsStore, KeyNamesIgnoreCaseAndValueNamesDoNot) {
    TSettingsStore store("");
    ASSERT_TRUE(store.CreateKey("Software\\Brantwell"));
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\brantwell"));
    EXPECT_TRUE(store.CreateKey("software\\BRANTWELL\\b"));
    EXPECT_EQ(store.KeyNames("Software"), std::vector<std::string>{"Brantwell"});  // keeps its first spelling
    store.WriteValue("Software", "Count", TRegValue::Dword(1));
    store.WriteValue("Software", "count", TRegValue::Dword(2));
    TRegValue v;
    ASSERT_TRUE(store.ReadValue("software", "Count", v));
    EXPECT_EQ(v.AsDword(), 1u);
    EXPECT_FALSE(store.ValueExists("Software", "COUNT"));
    EXPECT_EQ(store.ValueNames("Software").size(), 2u);
    EXPECT_FALSE(store.WriteValue("Software\\Missing", "x", TRegValue::Dword(1)));
    EXPECT_FALSE(store.CreateKey(std::string(256, 'k')));
    EXPECT_TRUE(store.CreateKey(std::string(255, 'k')));
}

TEST(SettingsStore, SubkeysAreListedInUpperCaseOrderWithNumbersAsNumbers) {
    TSettingsStore store("");
    for (const char* name : {"b", "10", "A", "2", "_x", "0", "1000", "999", "a10", "A9", "x02", "x1"})
        store.CreateKey(std::string("Recent\\") + name);
    // '_' sorts after the letters, as in the registry; digits count as numbers,
    // so numbered lists come back in their order past 9 and past 999
    EXPECT_EQ(store.KeyNames("Recent"), (std::vector<std::string>{"0", "2", "10", "999", "1000", "A", "A9", "a10", "b",
                                                                   "x1", "x02", "_x"}));
    EXPECT_TRUE(store.HasSubKeys("Recent"));
    EXPECT_TRUE(store.DeleteKey("recent\\A"));
    EXPECT_FALSE(store.DeleteKey("Recent\\A"));
    EXPECT_FALSE(store.DeleteKey(""));  // not the root
    EXPECT_TRUE(store.DeleteKey("Recent"));
    EXPECT_FALSE(store.KeyExists("Recent\\b"));
}

TEST(SettingsStore, ADamagedFileIsSetAsideAndDefaultsAreUsed) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    TSettingsStore good(file);
    good.CreateKey("a\\b");
    good.WriteValue("a\\b", "v", TRegValue::Sz("text"));
    good.Flush();
    const std::string text = good.ToText();

    const std::vector<std::pair<std::string, std::string>> damaged = {
        {text.substr(0, text.size() - 4), "cut short"},                       // the end line is missing
        {"garbage\n", "not a settings file"},                                  // another file
        {"kelvra-settings 1\nvalue \"x\" dword 4294967296\nend\n", "bad number"},  // out of range
        {"kelvra-settings 1\nkey \"a\" \"\"\nend\n", "bad key name"},
        {"kelvra-settings 1\nvalue \"x\" sz \"unterminated\nend\n", "unterminated"},
        {"kelvra-settings 1\nvalue \"x\" binary 0G\nend\n", "bad binary"},
        {"kelvra-settings 1\nvalue \"x\" dword 1\nvalue \"x\" dword 2\nend\n", "twice"},
        {"kelvra-settings 1\nend\nkey \"a\"\n", "after the end"},
        {"", "not a settings file"},
    };
    for (const auto& [bytes, why] : damaged) {
        dir.Write("settings.txt", bytes);
        TSettingsStore store(file);
        EXPECT_NE(store.LoadMessage().find(why), std::string::npos) << store.LoadMessage();
        EXPECT_NE(store.LoadMessage().find(".corrupt-"), std::string::npos);
        EXPECT_FALSE(store.KeyExists("a"));
        EXPECT_FALSE(std::filesystem::exists(file));  // moved aside, not deleted
        // the next save writes a fresh file
        store.CreateKey("fresh");
        EXPECT_TRUE(store.Flush());
        EXPECT_TRUE(TSettingsStore(file).KeyExists("fresh"));
        for (auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().string().find(".corrupt-") != std::string::npos) std::filesystem::remove(e.path());
    }
}

TEST(SettingsStore, APipeADeviceOrALinkLoopIsSetAsideWithoutBlockingAndAFolderIsKept) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    struct TCase {
        const char* what;
        std::function<void()> make;
        const char* why;
    };
    const TCase cases[] = {
        {"pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "a named pipe"},
        {"device", [&] { std::filesystem::create_symlink("/dev/zero", file); }, "a device"},
        {"loop", [&] { std::filesystem::create_symlink("settings.txt", file); }, "Too many levels"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        testing::internal::CaptureStderr();
        TSettingsStore store(file);  // a pipe without a writer: opening it must not wait for one
        testing::internal::GetCapturedStderr();
        EXPECT_NE(store.LoadMessage().find("is not a regular file"), std::string::npos) << store.LoadMessage();
        EXPECT_NE(store.LoadMessage().find(c.why), std::string::npos) << store.LoadMessage();
        EXPECT_NE(store.LoadMessage().find(".corrupt-"), std::string::npos);
        // moved aside, not deleted, and a regular file takes its place at the save
        int aside = 0;
        for (auto& e : std::filesystem::directory_iterator(dir.Path()))
            aside += e.path().string().find(".corrupt-") != std::string::npos;
        EXPECT_EQ(aside, 1);
        store.CreateKey("fresh");
        EXPECT_TRUE(store.Flush());
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        EXPECT_TRUE(TSettingsStore(file).KeyExists("fresh"));
        for (auto& e : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove(e.path());
    }

    // a folder is left in place and never written over
    std::filesystem::create_directory(file);
    testing::internal::CaptureStderr();
    {
        TSettingsStore store(file);
        EXPECT_NE(store.LoadMessage().find("cannot be read"), std::string::npos) << store.LoadMessage();
        store.CreateKey("fresh");
        EXPECT_FALSE(store.Flush());
        EXPECT_EQ(store.SaveMessage(), "");  // the start said so already
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::is_directory(file));

    // a pipe put in place while the program runs is set aside at the save
    std::filesystem::remove(file);
    TSettingsStore store(file);
    store.CreateKey("later");
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store.Flush());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a named pipe"), std::string::npos);
    EXPECT_NE(store.SaveNotice().find("while the program ran"), std::string::npos) << store.SaveNotice();
    EXPECT_TRUE(TSettingsStore(file).KeyExists("later"));
}

TEST(SettingsStore, AFileDamagedWhileTheProgramRunsIsSetAsideAndTheNoticeSaysWhatWasDone) {
    // what the store says is true when it says it: nothing about defaults or
    // a start, where the file went, and that the current settings were written
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Said;
    } cases[] = {
        {"damaged", "kelvra-settings 1\nkey \"unterminated", "was damaged while the program ran"},
        {"too large", "kelvra-settings 1\n" + std::string(300, '#'), "grew too large while the program ran"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (auto& e : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove(e.path());
        TSettingsStore store(file, 256);
        store.CreateKey("current");
        ASSERT_TRUE(store.Flush());
        EXPECT_EQ(store.SaveNotice(), "");
        dir.Write("settings.txt", c.Bytes);
        store.CreateKey("later");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(store.Flush());
        const std::string line = testing::internal::GetCapturedStderr();
        const std::string notice = store.SaveNotice();
        EXPECT_NE(notice.find(c.Said), std::string::npos) << notice;
        EXPECT_NE(notice.find("the current settings were written"), std::string::npos) << notice;
        EXPECT_EQ(notice.find("default settings"), std::string::npos) << notice;
        EXPECT_NE(line.find(notice), std::string::npos);
        // the damaged file kept where the notice says, the current settings in its place
        std::string aside;
        for (auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().string().find(".corrupt-") != std::string::npos) aside = e.path().string();
        ASSERT_FALSE(aside.empty());
        EXPECT_NE(notice.find(aside), std::string::npos) << notice;
        EXPECT_EQ(dir.Read(std::filesystem::path(aside).filename().string()), c.Bytes);
        const TSettingsStore again(file, 256);
        EXPECT_EQ(again.LoadMessage(), "");
        EXPECT_TRUE(again.KeyExists("current"));
        EXPECT_TRUE(again.KeyExists("later"));
    }
}

TEST(SettingsStore, AnInterruptedSaveLeavesTheOldFile) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    {
        TSettingsStore store(file);
        store.CreateKey("kept");
    }
    const std::string before = dir.Read("settings.txt");
    // a writer that dies before its rename leaves only its temporary file,
    // which the next start removes
    dir.Write(".kelvra-AbC123.tmp", "kelvra-settings 1\nkey \"half");
    TSettingsStore store(file);
    EXPECT_EQ(store.LoadMessage(), "");
    EXPECT_TRUE(store.KeyExists("kept"));
    EXPECT_EQ(dir.Read("settings.txt"), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File(".kelvra-AbC123.tmp")));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SettingsStore, TheCurrentUsersFileFollowsXdgConfigHome) {
    TTempFolder dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(DefaultSettingsFileName(), dir.Path() + "/Kelvra/settings.txt");
    ReopenCurrentUserStore();
    {
        TRegistry reg;  // the current user's store
        ASSERT_TRUE(reg.OpenKey("\\Software\\Brantwell\\Kelvra\\2.0", true));
        reg.WriteInteger("RunCount", 3);
    }  // destroying the registry object hands the save to the store's thread
    EXPECT_TRUE(CurrentUserStore().Flush());  // which Flush waits for
    EXPECT_TRUE(std::filesystem::exists(dir.File("Kelvra/settings.txt")));
    ReopenCurrentUserStore();
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Brantwell\\Kelvra\\2.0", false));
        EXPECT_EQ(reg.ReadInteger("RunCount"), 3);
    }
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);  // ignored: not absolute
    EXPECT_NE(DefaultSettingsFileName().find("/.config/Kelvra/settings.txt"), std::string::npos);
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", dir.File("unused").c_str(), 1);
    ReopenCurrentUserStore();  // leave no store pointing at the removed folder
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(SettingsStore, ASecondProcessKeepsTheKeysTheFirstSavedMeanwhile) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    {
        TSettingsStore seed(file);
        seed.CreateKey("both");
        seed.WriteValue("both", "old", TRegValue::Dword(1));
    }
    TSettingsStore parent(file);
    pid_t child = StartChild("stale", file);
    ASSERT_GT(child, 0);
    for (int i = 0; i < 6000 && !std::filesystem::exists(dir.File("loaded")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // both have read the file; the parent saves first, the child after it
    parent.CreateKey("parent");
    parent.WriteValue("parent", "k", TRegValue::Dword(1));
    parent.DeleteValue("both", "old");
    ASSERT_TRUE(parent.Flush());
    dir.Write("go", "1");
    ASSERT_EQ(WaitChild(child), 0);

    TSettingsStore after(file);
    EXPECT_TRUE(after.ValueExists("parent", "k"));
    EXPECT_TRUE(after.ValueExists("child", "k"));
    EXPECT_FALSE(after.ValueExists("both", "old"));  // the parent's deletion holds too
}

TEST(SettingsStore, TwoProcessesSavingAtOnceLoseNothing) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    pid_t child = StartChild("race", file);
    ASSERT_GT(child, 0);
    {
        TSettingsStore store(file, MaxSettingsFileSize, kRaceLockWaitMs);
        for (int i = 0; i < 50; ++i) {
            store.CreateKey("parent");
            store.WriteValue("parent", "n" + std::to_string(i), TRegValue::Dword(static_cast<std::uint32_t>(i)));
            ASSERT_TRUE(store.Flush());
        }
    }
    ASSERT_EQ(WaitChild(child), 0);
    TSettingsStore after(file);
    EXPECT_EQ(after.LoadMessage(), "");
    EXPECT_EQ(after.ValueNames("parent").size(), 50u);
    EXPECT_EQ(after.ValueNames("child").size(), 50u);
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().filename().string().rfind(".kelvra-", 0), std::string::npos) << e.path();
}

TEST(SettingsStore, HostileFilesAreSetAsideAndNeverCrashTheReader) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    // blank lines are layout
    dir.Write("settings.txt", "kelvra-settings 1\n   \nkey \"a\"\n \t\nend\n");
    {
        TSettingsStore store(file);
        EXPECT_TRUE(store.KeyExists("a")) << store.LoadMessage();
    }
    // every cut and every single changed byte of a valid file
    TSettingsStore source("");
    source.CreateKey("k\\sub");
    source.WriteValue("k", "s", TRegValue::Sz("a \"b\" \\ \xFF\n"));
    source.WriteValue("k", "m", TRegValue::MultiSz({"x", ""}));
    source.WriteValue("k\\sub", "b", TRegValue::Binary("\x01\xAB", 2));
    source.WriteValue("k\\sub", "q", TRegValue::Qword(7));
    const std::string text = source.ToText();
    std::vector<std::string> variants;
    for (std::size_t i = 0; i < text.size(); ++i) {
        variants.push_back(text.substr(0, i));
        for (char c : {' ', '"', '\\', '\n', '\0', 'x'}) {
            std::string v = text;
            v[i] = c;
            variants.push_back(v);
        }
    }
    for (const std::string& v : variants) {
        TSettingsStore store("");
        std::string error;
        int line = 0;
        store.FromText(v, error, line);  // must simply answer
    }
}

TEST(SettingsStore, DamagedFilesSetAsideInOneSecondAreAllKept) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    for (int i = 0; i < 3; ++i) {
        dir.Write("settings.txt", "damaged " + std::to_string(i));
        TSettingsStore store(file);
        EXPECT_NE(store.LoadMessage().find(".corrupt-"), std::string::npos);
    }
    std::vector<std::string> kept;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        std::ifstream in(e.path());
        kept.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"damaged 0", "damaged 1", "damaged 2"}));
}

TEST(SettingsStore, AValueThatWouldPassTheSizeLimitIsRefusedWhenStored) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    constexpr std::int64_t limit = 4096;
    {
        TSettingsStore store(file, limit);
        ASSERT_TRUE(store.CreateKey("k"));
        std::string why;
        EXPECT_TRUE(store.WriteValue("k", "small", TRegValue::Binary(std::string(1000, 'a').data(), 1000), &why));
        EXPECT_FALSE(store.WriteValue("k", "big", TRegValue::Binary(std::string(1100, 'b').data(), 1100), &why));
        EXPECT_NE(why.find("limit"), std::string::npos) << why;
        EXPECT_FALSE(store.ValueExists("k", "big"));
        // replacing a value counts only the difference
        EXPECT_TRUE(store.WriteValue("k", "small", TRegValue::Binary(std::string(1900, 'c').data(), 1900)));
        EXPECT_LE(static_cast<std::int64_t>(store.ToText().size()), limit);
        EXPECT_FALSE(store.CreateKey(std::string(200, 'x') + "\\" + std::string(200, 'y') + "\\" +
                                     std::string(200, 'z')));
        EXPECT_TRUE(store.DeleteValue("k", "small"));
        EXPECT_TRUE(store.WriteValue("k", "big", TRegValue::Binary(std::string(1100, 'b').data(), 1100)));
        EXPECT_TRUE(store.CreateKey("k\\sub"));
    }
    EXPECT_LE(static_cast<std::int64_t>(std::filesystem::file_size(file)), limit);
    TSettingsStore again(file, limit);
    EXPECT_EQ(again.LoadMessage(), "");
    EXPECT_TRUE(again.ValueExists("k", "big"));
    EXPECT_TRUE(again.KeyExists("k\\sub"));

    // the registry class says why
    TSettingsStore full("", 200);
    TRegistry reg(&full);
    ASSERT_TRUE(reg.OpenKey("\\k", true));
    try {
        reg.WriteString("s", std::string(300, 's'));
        ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
        EXPECT_NE(e.Message().find("limit"), std::string::npos) << e.Message();
    }
    // a file beyond the limit is set aside
    dir.Write("big.txt", "kelvra-settings 1\n" + std::string(limit, '#') + "\nend\n");
    testing::internal::CaptureStderr();
    TSettingsStore big(dir.File("big.txt"), limit);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(big.LoadMessage().find(".corrupt-"), std::string::npos);
    // its size and the limit, not a line
    const std::string size = std::to_string(std::string("kelvra-settings 1\n\nend\n").size() + limit);
    EXPECT_NE(big.LoadMessage().find("too large (" + size + " bytes; the limit is 4096 bytes)"), std::string::npos)
        << big.LoadMessage();
    EXPECT_EQ(big.LoadMessage().find("line"), std::string::npos) << big.LoadMessage();
}

// The size is counted without writing the text: the limit falls exactly
// where the text would pass it, for every kind of value and escape, also
// after a key with everything below it was deleted.
TEST(SettingsStore, TheSizeLimitFallsExactlyWhereTheTextWouldPassIt) {
    const std::string odd = "q\"\\\n\r\t\x01\x7F end";
    const std::string key = "k\\odd \"x\" \x01", sub = key + "\\sub";
    const std::vector<std::pair<std::string, TRegValue>> values = {
        {"dword", TRegValue::Dword(4294967295u)},
        {"qword", TRegValue::Qword(10)},
        {odd, TRegValue::Sz(odd)},
        {"utf8", TRegValue::Sz("\xC2\xB5m \xE2\x82\xAC")},
        {"ansi", TRegValue::ExpandSz("caf\xE9")},
        {"multi", TRegValue::MultiSz({"a", "", odd})},
        {"binary", TRegValue::Binary("\x00\xFF", 2)},
        {"empty", TRegValue::Binary(nullptr, 0)},
    };
    auto fill = [&](TSettingsStore& store) {
        bool all = store.CreateKey(sub);
        for (const auto& [name, v] : values) {
            all = store.WriteValue(key, name, v) && all;
            all = store.WriteValue(sub, name, v) && all;
        }
        return all;
    };
    TSettingsStore reference("");
    ASSERT_TRUE(fill(reference));
    const std::int64_t size = static_cast<std::int64_t>(reference.ToText().size());
    TSettingsStore exact("", size);
    EXPECT_TRUE(fill(exact));
    TSettingsStore under("", size - 1);
    EXPECT_FALSE(fill(under));
    // what a deletion gives back is what its lines took
    ASSERT_TRUE(exact.DeleteKey("K\\ODD \"x\" \x01"));
    EXPECT_TRUE(fill(exact));
    EXPECT_EQ(exact.ToText(), reference.ToText());
}

// Values of a few megabytes (larger than the pieces the reader and the size
// count work in), with escapes, text beyond ASCII and bytes that are not
// UTF-8 after a long run of ASCII: each comes back exactly from the file, the
// file is the store's text byte for byte, and the size limit falls exactly at
// that text's size.
TEST(SettingsStore, LargeValuesComeBackExactlyAndAreCountedAsWritten) {
    const std::size_t size = (std::size_t(3) << 20) + 5;
    auto letters = [&] {
        std::string s(size, 'a');
        for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 26);
        return s;
    };
    std::string escapes = letters(), utf8 = letters(), notUtf8 = letters(), everyByte = letters();
    for (std::size_t i = 0; i < size; i += 997) escapes[i] = "\"\\\n\r\t\x01\x7F"[i % 7];
    utf8.replace(size - 9, 3, "\xE2\x82\xAC");  // a character at the end, after 3 MB of ASCII
    notUtf8[size - 16] = '\xE9';                 // a lone byte at an eight-byte boundary
    for (std::size_t i = 0; i < 256; ++i) everyByte[size / 2 + i] = static_cast<char>(i);
    const std::vector<std::pair<std::string, TRegValue>> values = {
        {"escapes", TRegValue::Sz(escapes)},
        {"utf8", TRegValue::ExpandSz(utf8)},
        {"not utf8", TRegValue::Sz(notUtf8)},
        {"every byte", TRegValue::MultiSz({everyByte, "", escapes})},
        {"binary", TRegValue::Binary(everyByte.data(), everyByte.size())},
    };
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    std::int64_t written = 0;
    {
        TSettingsStore store(file);
        ASSERT_TRUE(store.CreateKey("big"));
        for (const auto& [name, v] : values) ASSERT_TRUE(store.WriteValue("big", name, v)) << name;
        ASSERT_TRUE(store.Flush());
        written = static_cast<std::int64_t>(store.ToText().size());
    }
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(file)), written);
    TSettingsStore again(file);
    EXPECT_EQ(again.LoadMessage(), "");
    for (const auto& [name, v] : values) {
        TRegValue read;
        ASSERT_TRUE(again.ReadValue("big", name, read)) << name;
        EXPECT_TRUE(read == v) << name;
    }
    // a save of one small change keeps every large value as it was
    ASSERT_TRUE(again.WriteValue("big", "small", TRegValue::Dword(7)));
    ASSERT_TRUE(again.Flush());
    TSettingsStore third(file);
    for (const auto& [name, v] : values) {
        TRegValue read;
        ASSERT_TRUE(third.ReadValue("big", name, read)) << name;
        EXPECT_TRUE(read == v) << name;
    }
    // the size counted is the text's: the limit holds at it and not a byte below
    TSettingsStore exact("", written);
    TSettingsStore under("", written - 1);
    ASSERT_TRUE(exact.CreateKey("big"));
    ASSERT_TRUE(under.CreateKey("big"));
    bool all = true;
    for (const auto& [name, v] : values) all = exact.WriteValue("big", name, v) && all;
    EXPECT_TRUE(all);
    all = true;
    for (const auto& [name, v] : values) all = under.WriteValue("big", name, v) && all;
    EXPECT_FALSE(all);
}

// Another process holds the settings folder's lock and does not let go (a
// hung copy, a user's flock): the start waits a bounded time, then goes on
// with the settings as the file holds them, moves and saves nothing, and says
// so once. A save that cannot get the lock fails with that reason and keeps
// its changes for the next one.
TEST(SettingsStore, AFolderLockedByAnotherProcessIsWaitedForABoundedTime) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    {
        TSettingsStore seed(file);
        seed.CreateKey("kept");
        seed.WriteValue("kept", "v", TRegValue::Dword(7));
    }
    const std::string before = dir.Read("settings.txt");
    // a lock of its own open folder conflicts with the store's as another process's would
    const int held = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    testing::internal::CaptureStderr();
    {
        TSettingsStore store(file);  // the program's own wait, about a second
        TRegValue v;
        EXPECT_TRUE(store.ReadValue("kept", "v", v));
        EXPECT_EQ(v.AsDword(), 7u);
        EXPECT_NE(store.LoadMessage().find("is locked by another process"), std::string::npos) << store.LoadMessage();
        EXPECT_NE(store.LoadMessage().find("will not save changes"), std::string::npos) << store.LoadMessage();
        store.CreateKey("new");
        EXPECT_FALSE(store.Flush());
        EXPECT_EQ(store.SaveMessage(), "");  // the start said so already
    }
    // a damaged file: the defaults, and the file is left where it is
    dir.Write("settings.txt", "damaged");
    {
        TSettingsStore store(file, MaxSettingsFileSize, 0);
        EXPECT_NE(store.LoadMessage().find("default settings"), std::string::npos) << store.LoadMessage();
        EXPECT_FALSE(store.KeyExists("kept"));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dir.Read("settings.txt"), "damaged");
    EXPECT_EQ(CountFiles(dir.Path()), 1);
    dir.Write("settings.txt", before);

    // locked only when a save comes
    ASSERT_EQ(::flock(held, LOCK_UN), 0);
    TSettingsStore store(file, MaxSettingsFileSize, 0);
    EXPECT_EQ(store.LoadMessage(), "");
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    store.CreateKey("later");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.Flush());
    EXPECT_FALSE(store.Flush());
    const std::string saves = testing::internal::GetCapturedStderr();
    EXPECT_NE(store.SaveMessage().find(file), std::string::npos) << store.SaveMessage();
    EXPECT_NE(store.SaveMessage().find("is locked by another process"), std::string::npos) << store.SaveMessage();
    EXPECT_EQ(saves, store.SaveMessage() + "\n");  // said once
    EXPECT_EQ(dir.Read("settings.txt"), before);
    ::close(held);
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.SaveMessage(), "");
    EXPECT_TRUE(TSettingsStore(file).KeyExists("later"));
}

// A disk too full for the save at the end of the program: the old file
// stays, the failure names the file and the system's reason once, and the
// process ends cleanly: the store saves nothing more from a static destructor.
TEST(SettingsStore, AFullDiskAtTheEndKeepsTheOldFileSaysWhyOnceAndExitsCleanly) {
    TTempFolder dir;
    const std::string file = dir.File("Kelvra/settings.txt");
    {
        std::filesystem::create_directory(dir.File("Kelvra"));
        TSettingsStore seed(file);
        seed.CreateKey("kept");
    }
    const std::string before = dir.Read("Kelvra/settings.txt");
    const pid_t child = StartChild("full", file, dir.File("errors.txt"), {"XDG_CONFIG_HOME=" + dir.Path()});
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitChild(child), 0);
    const std::string errors = dir.Read("errors.txt");
    const std::string line = "The settings could not be saved to \"" + file + "\": File too large\n";
    EXPECT_EQ(errors, line);
    EXPECT_EQ(dir.Read("Kelvra/settings.txt"), before);
    EXPECT_EQ(CountFiles(dir.File("Kelvra")), 1);  // no temporary file left behind
}

// The registry-key class

TEST(Registry, KeysOpenRelativeToTheCurrentKeyOrFromTheRoot) {
    TSettingsStore store("");
    TRegistry reg(&store);
    EXPECT_FALSE(reg.OpenKey("Software\\Brantwell", false));
    EXPECT_FALSE(reg.HasCurrentKey());
    ASSERT_TRUE(reg.OpenKey("Software\\Brantwell", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Brantwell");
    ASSERT_TRUE(reg.OpenKey("Kelvra\\2.0", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Brantwell\\Kelvra\\2.0");
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(reg.CurrentPath(), "Software");
    EXPECT_TRUE(reg.KeyExists("Brantwell\\Kelvra"));
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\BRANTWELL"));
    EXPECT_FALSE(reg.OpenKey("Nothing", false));
    EXPECT_EQ(reg.CurrentPath(), "Software");  // a failed open keeps the current key
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Brantwell"});
    reg.CloseKey();
    EXPECT_THROW(reg.WriteInteger("x", 1), ERegistryException);  // no key open
}

TEST(Registry, TypedReadsRaiseOnMissingOrMismatchedValues) {
    TSettingsStore store("");
    TRegistry reg(&store);
    ASSERT_TRUE(reg.OpenKey("\\k", true));
    reg.WriteInteger("i", -5);
    reg.WriteString("s", "text");
    reg.WriteQword("q", 1ull << 40);
    reg.WriteMultiString("m", {"a", "b"});
    reg.WriteBinaryData("b", "12345678", 8);
    EXPECT_EQ(reg.ReadInteger("i"), -5);
    EXPECT_THROW(reg.ReadInteger("s"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_THROW(reg.ReadString("i"), ERegistryException);
    EXPECT_EQ(reg.ReadQword("q"), 1ull << 40);
    EXPECT_EQ(reg.GetDataType("q"), rdUnknown);
    EXPECT_EQ(reg.ReadMultiString("m"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reg.GetDataSize("s"), 5);
    EXPECT_EQ(reg.GetDataSize("b"), 8);
    EXPECT_EQ(reg.GetDataSize("missing"), -1);
    char buf[8];
    EXPECT_THROW(reg.ReadBinaryData("b", buf, 7), ERegistryException);
    EXPECT_EQ(reg.ReadBinaryData("missing", buf, 8), 0);
    EXPECT_TRUE(reg.DeleteValue("i"));
    EXPECT_FALSE(reg.ValueExists("i"));

    TRegistry ro(&store);
    ASSERT_TRUE(ro.OpenKeyReadOnly("\\k"));
    EXPECT_EQ(ro.ReadString("s"), "text");
    EXPECT_THROW(ro.WriteString("s", "new"), ERegistryException);
    EXPECT_FALSE(ro.DeleteValue("s"));
    EXPECT_FALSE(ro.OpenKeyReadOnly("\\missing"));
}

}  // namespace

// Batches: the keys closed inside one are saved once, at its end

namespace {

// Writes `count` values, each through a registry object of its own as the bulk
// writers do, so that each would save on its own.
void WriteThroughRegistries(TSettingsStore& store, const std::string& key, int count) {
    for (int i = 0; i < count; ++i) {
        TRegistry reg(&store);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteInteger("v" + std::to_string(i), i);
    }
}

std::int32_t ReadBack(const std::string& file, const std::string& key, const std::string& name) {
    TSettingsStore reader(file);  // what another process finds
    TRegValue v;
    return reader.ReadValue(key, name, v) ? static_cast<std::int32_t>(v.AsDword()) : -1;
}

}  // namespace

TEST(SettingsBatch, NestedBatchesSaveOnceAtTheOutermostEndAndAlsoWhenAnExceptionLeaves) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    TSettingsStore store(file);
    WriteThroughRegistries(store, "\\plain", 3);
    EXPECT_EQ(store.SaveCount(), 3);  // without a batch every closed key saves
    {
        TSettingsBatch outer(&store);
        WriteThroughRegistries(store, "\\batch", 5);
        {
            TSettingsBatch inner(&store);
            WriteThroughRegistries(store, "\\inner", 2);
        }
        EXPECT_EQ(store.SaveCount(), 3);  // nothing saved until the outermost batch ends
        EXPECT_EQ(ReadBack(file, "batch", "v4"), -1);
    }
    EXPECT_EQ(store.SaveCount(), 4);
    EXPECT_EQ(ReadBack(file, "batch", "v4"), 4);
    EXPECT_EQ(ReadBack(file, "inner", "v1"), 1);
    EXPECT_FALSE(store.Modified());

    { TSettingsBatch unchanged(&store); }
    EXPECT_EQ(store.SaveCount(), 4);  // nothing changed: no save

    EXPECT_THROW(
        {
            TSettingsBatch batch(&store);
            WriteThroughRegistries(store, "\\thrown", 2);
            throw std::runtime_error("writer failed");
        },
        std::runtime_error);
    EXPECT_EQ(store.SaveCount(), 5);
    EXPECT_EQ(ReadBack(file, "thrown", "v1"), 1);
}

TEST(SettingsBatch, OtherThreadsKeepSavingAtOnceAndAnExplicitFlushSaves) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    TSettingsStore store(file);
    TSettingsBatch batch(&store);
    WriteThroughRegistries(store, "\\mine", 2);
    EXPECT_EQ(store.SaveCount(), 0);
    std::thread other([&] { WriteThroughRegistries(store, "\\other", 1); });
    other.join();
    EXPECT_EQ(store.SaveCount(), 1);  // the other thread's closed key saved the whole tree
    EXPECT_EQ(ReadBack(file, "other", "v0"), 0);
    EXPECT_EQ(ReadBack(file, "mine", "v1"), 1);
    WriteThroughRegistries(store, "\\mine", 3);
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.SaveCount(), 2);
    EXPECT_EQ(ReadBack(file, "mine", "v2"), 2);
}

TEST(SettingsBatch, AFailedSaveAtTheEndIsReportedAndNotThrown) {
    TTempFolder dir;
    TSettingsStore store(dir.File("sub") + "/settings.txt");
    testing::internal::CaptureStderr();
    {
        TSettingsBatch batch(&store);
        WriteThroughRegistries(store, "\\k", 2);
        std::ofstream(dir.File("sub")) << "a file where the folder should be";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("The settings could not be saved to"), std::string::npos) << log;
    EXPECT_EQ(store.SaveCount(), 0);
    EXPECT_TRUE(store.Modified());  // kept for the next save
    // the reason, for the program to show, naming the file
    EXPECT_NE(store.SaveMessage().find(dir.File("sub") + "/settings.txt"), std::string::npos) << store.SaveMessage();
    std::filesystem::remove(dir.File("sub"));
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.SaveMessage(), "");
}

// Saves on the store's own thread: closing a key and the end of a batch come
// back while the save waits for a folder the test holds (for as long as it
// holds it), the tree answers meanwhile, and once the folder is free the
// newest tree is what the file holds. A save that fails there keeps its
// changes for the next, which merges them into what another process saved.
TEST(SettingsStore, ABackgroundSaveHoldsNoCallerAndTheNewestTreeReachesTheFile) {
    TTempFolder dir;
    const std::string file = dir.File("settings.txt");
    const std::string big(3 << 20, 'k');
    {
        TSettingsStore seed(file);
        seed.CreateKey("kept");
        seed.WriteValue("kept", "big", TRegValue::Sz(big));
    }
    const std::string before = dir.Read("settings.txt");
    const int held = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    {
        TSettingsStore store(file, MaxSettingsFileSize, std::numeric_limits<std::int32_t>::max());
        store.SaveInBackground(true);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        for (int i = 0; i < 3; ++i) {
            TRegistry reg(&store);
            EXPECT_TRUE(reg.OpenKey("\\runs", true));
            reg.WriteInteger("n", i);
        }  // each end asks for a save and comes back
        {
            TSettingsBatch batch(&store);
            TRegistry reg(&store);
            EXPECT_TRUE(reg.OpenKey("\\runs", true));
            reg.WriteString("last", "batch");
        }
        TRegValue v;
        EXPECT_TRUE(store.ReadValue("kept", "big", v));
        EXPECT_EQ(v.Bytes, big);
        EXPECT_TRUE(store.WriteValue("kept", "big", TRegValue::Sz(big + "!")));
        EXPECT_EQ(store.SaveCount(), 0);
        EXPECT_EQ(dir.Read("settings.txt"), before);
        ASSERT_EQ(::flock(held, LOCK_UN), 0);
        EXPECT_TRUE(store.Flush());
        // the first save was under way when the others came; they went as one
        EXPECT_GE(store.SaveCount(), 1);
        EXPECT_LE(store.SaveCount(), 2);
        EXPECT_FALSE(store.Modified());
        EXPECT_EQ(dir.Read("settings.txt"), store.ToText());
    }
    {
        TSettingsStore again(file);
        TRegValue v;
        EXPECT_TRUE(again.ReadValue("runs", "n", v));
        EXPECT_EQ(v.AsDword(), 2u);
        EXPECT_TRUE(again.ReadValue("runs", "last", v));
        EXPECT_EQ(v.Bytes, "batch");
        EXPECT_TRUE(again.ReadValue("kept", "big", v));
        EXPECT_EQ(v.Bytes, big + "!");
    }

    // a background save that fails: said once, its changes kept
    TSettingsStore store(file, MaxSettingsFileSize, 0);
    store.SaveInBackground(true);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    testing::internal::CaptureStderr();
    {
        TRegistry reg(&store);
        EXPECT_TRUE(reg.OpenKey("\\mine", true));
        reg.WriteInteger("a", 1);
    }
    {
        TRegistry reg(&store);
        EXPECT_TRUE(reg.OpenKey("\\mine", true));
        reg.WriteInteger("b", 2);
    }
    EXPECT_FALSE(store.Flush());
    const std::string saves = testing::internal::GetCapturedStderr();
    EXPECT_NE(store.SaveMessage().find("is locked by another process"), std::string::npos) << store.SaveMessage();
    EXPECT_EQ(saves, store.SaveMessage() + "\n");
    EXPECT_TRUE(store.Modified());
    ASSERT_EQ(::flock(held, LOCK_UN), 0);
    ::close(held);
    {
        // another process saves meanwhile
        TSettingsStore other(file);
        other.CreateKey("theirs");
        other.WriteValue("theirs", "c", TRegValue::Dword(3));
    }
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.SaveMessage(), "");
    TSettingsStore merged(file);
    EXPECT_EQ(ReadBack(file, "mine", "a"), 1);
    EXPECT_EQ(ReadBack(file, "mine", "b"), 2);
    EXPECT_EQ(ReadBack(file, "theirs", "c"), 3);
    EXPECT_EQ(ReadBack(file, "runs", "n"), 2);
    EXPECT_EQ(merged.ToText(), store.ToText());
}

// The writer and the reader pass plain runs many bytes at a time: every byte
// that needs an escape is found wherever it falls in a run, written as a
// byte-by-byte writer would, and read back exactly, in texts that are UTF-8
// and texts that are not (where bytes above 127 are escaped too).
TEST(SettingsStore, EveryEscapedByteIsFoundAtEveryPlaceInARun) {
    auto reference = [](const std::string& s, bool utf8) {
        static const char* hex = "0123456789ABCDEF";
        std::string out = "\"";
        for (unsigned char c : s) {
            if (c == '\\' || c == '"') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    };
    std::vector<unsigned char> marks = {'"', '\\', 0x7F, 0x80, 0xFF};
    for (int c = 0; c < 0x20; ++c) marks.push_back(static_cast<unsigned char>(c));
    for (const bool utf8 : {true, false}) {
        for (const unsigned char mark : marks) {
            for (std::size_t at = 0; at < 70; ++at) {
                std::string text(70, 'q');
                if (!utf8) text[69 - at / 2] = '\xE9';  // a lone byte: the text is not UTF-8
                text[at] = static_cast<char>(mark);
                const bool isUtf8 = utf8 && mark < 0x80;
                if (utf8 && mark >= 0x80) continue;  // a lone byte makes it the other case
                TSettingsStore store("");
                ASSERT_TRUE(store.CreateKey("k"));
                ASSERT_TRUE(store.WriteValue("k", "v", TRegValue::Sz(text)));
                const std::string all = store.ToText();
                const std::string line = "value \"v\" sz " + reference(text, isUtf8) + "\n";
                EXPECT_NE(all.find(line), std::string::npos) << int(mark) << " at " << at;
                TSettingsStore again("");
                std::string error;
                int number = 0;
                ASSERT_TRUE(again.FromText(all, error, number)) << error << " " << int(mark) << " at " << at;
                TRegValue read;
                ASSERT_TRUE(again.ReadValue("k", "v", read));
                EXPECT_EQ(read.Bytes, text) << int(mark) << " at " << at;
            }
        }
    }
}
