/*
 * Checks the helpers for known folders, file names, temporary files, version texts, memory figures
 * and the opening of files or addresses by the shell. The fixture gives its tests a private root
 * folder and points HOME and TMPDIR into it, so that the expected paths can be predicted. Memory
 * figures, timer requests and shell launches go through replaceable hooks: a test installs a fake,
 * looks at what came through and takes it out again. Hooks and environment variables belong to the
 * whole process, so these tests cannot run side by side on threads of one process.
 */
#include "core/SystemUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppSettings.h"
#include "core/ShellUtils.h"
#include "platform/base/MemoryStatus.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the lifetime of the object.
class TEnvVar {
public:
    // The old value is copied into FOld before the change, because setenv may invalidate the
    // pointer getenv returned. A value of nullopt removes the variable.
    TEnvVar(const char* name, const std::optional<std::string>& value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Objects for the same variable must end in reverse order of creation, as locals do; otherwise
    // an inner object would bring back a value the outer one had already taken away.
    ~TEnvVar() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// A private home folder with its own configuration folder.
class SystemUtilsTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so FRoot exists before the
    // variables that use it. XDG_CONFIG_HOME is removed so that the tests start from the fallback
    // below HOME.
    SystemUtilsTest()
        : FRoot(MakeRoot()), FHome("HOME", FRoot + "/home"), FConfig("XDG_CONFIG_HOME", std::nullopt),
          FTmp("TMPDIR", FRoot + "/tmp") {
        fs::create_directories(FRoot + "/home");
        fs::create_directories(FRoot + "/tmp");
    }
    // This body runs before the TEnvVar members restore the environment. The error_code overload
    // keeps a failed removal from throwing out of a destructor.
    ~SystemUtilsTest() override {
        SetUserFolderPath("");
        std::error_code ec;
        fs::remove_all(FRoot, ec);
    }
    static std::string MakeRoot() {
        std::string pattern = (fs::temp_directory_path() / "kelvra-sysutils-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        return pattern;
    }
    std::string Home() const { return FRoot + "/home"; }
    void Touch(const std::string& name, mode_t mode = 0644) {
        // The temporary stream is closed at the end of this statement; chmod then sets the exact
        // mode, whatever the umask.
        std::ofstream(name) << "x";
        ::chmod(name.c_str(), mode);
    }

    std::string FRoot;
    TEnvVar FHome, FConfig, FTmp;
};

TEST_F(SystemUtilsTest, KnownFoldersFollowXdg) {
    EXPECT_EQ(GetDocumentsFolder(), Home() + "/Documents");
    EXPECT_EQ(GetDownloadsFolder(), Home() + "/Downloads");
    EXPECT_EQ(GetRoamingAppDataFolder(), Home() + "/.config");
    EXPECT_EQ(GetApplicationDataFolder(), Home() + "/.config/Kelvra");
    EXPECT_EQ(GetKnownFolderPath(TGUID()), "");

    fs::create_directories(FRoot + "/cfg");
    std::ofstream(FRoot + "/cfg/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                    "XDG_DOWNLOAD_DIR=\"/data/dl/\"\n";
    // The same questions were answered above without this file, so a cached first answer would
    // fail here. $HOME is expanded and the trailing slash of /data/dl/ dropped.
    TEnvVar config("XDG_CONFIG_HOME", FRoot + "/cfg");
    EXPECT_EQ(GetDocumentsFolder(), Home() + "/Dokumente");
    EXPECT_EQ(GetDownloadsFolder(), "/data/dl");
    EXPECT_EQ(GetRoamingAppDataFolder(), FRoot + "/cfg");
    TEnvVar relative("XDG_CONFIG_HOME", "relative/cfg");  // ignored
    EXPECT_EQ(GetRoamingAppDataFolder(), Home() + "/.config");
}

TEST_F(SystemUtilsTest, UserFilesFolderAndSubFolders) {
    const std::string standard = Home() + "/Documents/Kelvra Files";
    EXPECT_EQ(GetUserFilesFolder(false), standard);
    SetUserFolderPath(FRoot + "/mine");
    EXPECT_EQ(GetUserFilesFolder(false), FRoot + "/mine");
    EXPECT_EQ(GetUserFilesFolder(true), standard);

    EXPECT_EQ(GetUserFilesSubFolder("Movies"), FRoot + "/mine/Movies");
    EXPECT_TRUE(fs::is_directory(FRoot + "/mine/Movies"));  // made with its parent
    EXPECT_EQ(GetUserFilesSubFolder(""), FRoot + "/mine");
    // only a single folder name is taken
    for (const char* bad : {"..", ".", "../escape", "a/b", "/etc", "a\\b"}) {
        EXPECT_EQ(GetUserFilesSubFolder(bad), FRoot + "/mine") << bad;
    }
    EXPECT_FALSE(fs::exists(FRoot + "/escape"));
    // a zero byte inside: neither the part before it nor the whole name is made
    EXPECT_EQ(GetUserFilesSubFolder(std::string("Mov\0ies", 7)), FRoot + "/mine");
    EXPECT_FALSE(fs::exists(FRoot + "/mine/Mov"));
    // The count of 4 keeps the zero byte and the y; without it the literal would end at "/z", an
    // ordinary folder name.
    EXPECT_FALSE(ForceFolder(FRoot + std::string("/z\0y", 4)));
    EXPECT_FALSE(fs::exists(FRoot + "/z"));
    // a sub-folder that cannot be made gives the folder itself
    Touch(FRoot + "/mine/file");
    EXPECT_EQ(GetUserFilesSubFolder("file"), FRoot + "/mine");

    EXPECT_FALSE(ForceFolder(""));
    EXPECT_TRUE(ForceFolder(FRoot + "/x/y/z"));
    EXPECT_TRUE(ForceFolder(FRoot + "/x/y/z"));
    EXPECT_FALSE(ForceFolder(FRoot + "/mine/file/sub"));
}

TEST_F(SystemUtilsTest, UniqueFileNameCountsPastExistingOnes) {
    const std::string x = FRoot + "/x.tif";
    EXPECT_EQ(GetUniqueFileName(x), x);
    Touch(x);
    EXPECT_EQ(GetUniqueFileName(x), FRoot + "/x (2).tif");
    Touch(FRoot + "/x (2).tif");
    EXPECT_EQ(GetUniqueFileName(x), FRoot + "/x (3).tif");
    Touch(FRoot + "/y (7).tif");
    // A number already in the name is counted on, giving (8) rather than (7) (2).
    EXPECT_EQ(GetUniqueFileName(FRoot + "/y (7).tif"), FRoot + "/y (8).tif");
}

// Names at the limit of 255 bytes: the numbers take the place of the base
// name's last bytes, a longer number one byte more; a name too long from the
// start is cut as well.
TEST_F(SystemUtilsTest, UniqueFileNameStaysWithinTheNameLimit) {
    // 251 bytes and ".tif" make exactly 255. The suffix " (2)" needs 4 bytes, which leaves 247 of
    // the base name, and " (10)" needs 5, which leaves 246.
    const std::string base(251, 'x');
    const std::string first = FRoot + "/" + base + ".tif";
    Touch(first);
    std::string name = GetUniqueFileName(first);
    EXPECT_EQ(name, FRoot + "/" + base.substr(0, 247) + " (2).tif");
    // Each round creates the name just offered: (2) up to (9) are taken in eight rounds, so the
    // last answer is (10).
    for (int n = 2; n < 10; ++n) {
        Touch(name);
        ASSERT_TRUE(fs::exists(name)) << n;
        name = GetUniqueFileName(first);
    }
    EXPECT_EQ(name, FRoot + "/" + base.substr(0, 246) + " (10).tif");
    EXPECT_EQ(GetUniqueFileName(FRoot + "/" + std::string(300, 'w') + ".tif"),
              FRoot + "/" + std::string(251, 'w') + ".tif");
}

TEST_F(SystemUtilsTest, UniqueFileNameNeverAnswersAnExistingFileAtTheCountersLimit) {
    const std::string top = FRoot + "/z (2147483647).tif";
    Touch(top);
    const std::string next = GetUniqueFileName(top);
    EXPECT_NE(next, top);
    EXPECT_FALSE(fs::exists(next)) << next;
    // 2147483647 is the largest signed 32-bit value and cannot be counted on, so a second number
    // is appended instead of wrapping.
    EXPECT_EQ(next, FRoot + "/z (2147483647) (2).tif");
    Touch(FRoot + "/w (2147483646).tif");
    Touch(FRoot + "/w (2147483647).tif");
    EXPECT_FALSE(fs::exists(GetUniqueFileName(FRoot + "/w (2147483646).tif")));
}

TEST_F(SystemUtilsTest, TemporaryFilesAreNewAndPrivate) {
    const std::string a = CreateTempFileName("kelvra", 0), b = CreateTempFileName("kelvra", 0);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, a.rfind('/') + 1), FRoot + "/tmp/");
    EXPECT_EQ(a.substr(a.rfind('/') + 1, 3), "kel");
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TTempFile f = CreateTempFile("a/b");
    ASSERT_GE(f.Handle, 0);
    EXPECT_EQ(::write(f.Handle, "abc", 3), 3);
    ::close(f.Handle);
    EXPECT_EQ(fs::file_size(f.Name), 3u);
    // "/tmp/" adds 5 characters to the root, so the name must begin right there, with the slash of
    // "a/b" replaced; a kept slash would point into a sub-folder.
    EXPECT_EQ(f.Name.find("a_b"), FRoot.size() + 5);

    // A number other than 0 goes into the name in hexadecimal, and no file is made.
    EXPECT_EQ(CreateTempFileName("pre", 0x1A2B), FRoot + "/tmp/pre1A2B.tmp");
    EXPECT_FALSE(fs::exists(FRoot + "/tmp/pre1A2B.tmp"));
    TEnvVar missing("TMPDIR", FRoot + "/none");
    EXPECT_EQ(GetTempFolder(), "/tmp");
}

TEST(SystemUtils, VersionTexts) {
    std::int32_t major, minor, release, build;
    EXPECT_FALSE(ParseVersionText("2.0", major, minor, release, build));
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(release, -1);
    EXPECT_EQ(build, -1);
    EXPECT_TRUE(ParseVersionText("2.1.0.345", major, minor, release, build));
    EXPECT_EQ(build, 345);
    EXPECT_EQ(GetVersionBuild("2.1.0.345"), 345);
    // Success needs four numbers, but the leading ones are still delivered: here major is 2 while
    // minor, the x, is -1.
    EXPECT_FALSE(ParseVersionText("2.x.0.1", major, minor, release, build));
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, -1);
    EXPECT_FALSE(ParseVersionText("", major, minor, release, build));
    EXPECT_EQ(major, -1);
    EXPECT_EQ(GetVersionBuild("2.1.0"), -1);

    EXPECT_TRUE(IsMajorVersionNotOlder("2.0.0.10", "2.5.0.20"));
    EXPECT_FALSE(IsMajorVersionNotOlder("2.0.0.10", "3.0.0.1"));
    EXPECT_TRUE(IsMajorVersionNotOlder("3.0.0.1", "2.0.0.10"));
    // Equal major numbers are not enough: a text with only three parts on either side makes the
    // answer false.
    EXPECT_FALSE(IsMajorVersionNotOlder("2.0.0", "2.0.0.1"));
    EXPECT_FALSE(IsMajorVersionNotOlder("2.0.0.1", "2.0.0"));

    EXPECT_EQ(GetRegistryVersionText(), "2.0");
    EXPECT_TRUE(ParseVersionText(GetApplicationVersion(), major, minor, release, build));
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
}

TEST(SystemUtils, MemoryFiguresAndTimerResolution) {
    SetMemoryStatusSource([] { return TMemoryStatus{8000, 3000}; });
    EXPECT_EQ(GetTotalPhysicalMemory(), 8000);
    EXPECT_EQ(GetAvailablePhysicalMemory(), 3000);
    SetMemoryStatusSource(nullptr);

    std::vector<bool> requests;
    SetTimerResolutionHook([&](bool on) { requests.push_back(on); });
    SetHighTimerResolution(true);
    SetHighTimerResolution(true);
    EXPECT_TRUE(HighTimerResolution());
    SetHighTimerResolution(false);
    SetHighTimerResolution(false);
    SetTimerResolutionHook(nullptr);
    // Four calls give two requests, since a call that repeats the current state is not passed on.
    EXPECT_EQ(requests, (std::vector<bool>{true, false}));
    EXPECT_FALSE(HighTimerResolution());
    EXPECT_EQ(GetApplicationFileName().substr(GetApplicationFileName().rfind('/') + 1), "core_tests");
}

TEST_F(SystemUtilsTest, ShellOpensOnlyWebAddressesAndHarmlessExistingPaths) {
    std::vector<std::string> opened;
    // The launcher records instead of starting anything. It captures a local by reference, so it
    // has to be removed before the test ends.
    SetShellLauncher([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    Touch(FRoot + "/doc.pdf");
    Touch(FRoot + "/setup.sh", 0755);
    // Mode 0644 and the content x leave only the ending .desktop as a reason to refuse this file.
    Touch(FRoot + "/app.desktop");
    fs::create_directories(FRoot + "/folder");
    ::mkfifo((FRoot + "/pipe").c_str(), 0600);

    const std::string accepted[] = {"https://example.org/download?x=1", "HTTP://example.org", FRoot + "/doc.pdf",
                                    FRoot + "/folder"};
    for (const std::string& t : accepted) EXPECT_TRUE(ShellOpenFile(t)) << t;
    const std::string refused[] = {
        "",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.org/x",
        "https://",
        "https://example.org/a b",
        "https://example.org/\n--help",
        "doc.pdf",  // relative
        FRoot + "/missing.pdf",
        FRoot + "/setup.sh",  // executable
        FRoot + "/app.desktop",
        FRoot + "/pipe",
        "-h",
        "$(touch " + FRoot + "/owned)",
    };
    for (const std::string& t : refused) EXPECT_FALSE(ShellOpenFile(t)) << t;
    SetShellLauncher(nullptr);
    // Comparing the whole list also proves that no refused text reached the launcher, and that
    // accepted ones arrive unchanged and in order.
    EXPECT_EQ(opened, std::vector<std::string>(std::begin(accepted), std::end(accepted)));
    EXPECT_FALSE(fs::exists(FRoot + "/owned"));
}

TEST_F(SystemUtilsTest, ShellLooksThroughLinksAndAtWhatAFileIs) {
    std::vector<std::string> opened;
    SetShellLauncher([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    Touch(FRoot + "/doc.pdf");
    Touch(FRoot + "/run.sh", 0755);
    Touch(FRoot + "/app.desktop");
    // Neither this file nor the script below has a telling ending or an executable bit; only their
    // content gives them away.
    std::ofstream(FRoot + "/launcher") << "[Desktop Entry]\nType=Application\nExec=touch " + FRoot + "/owned\n";
    std::ofstream(FRoot + "/script") << "#!/bin/sh\ntouch " + FRoot + "/owned\n";
    fs::create_symlink(FRoot + "/run.sh", FRoot + "/harmless.pdf");    // a link to a program
    fs::create_symlink(FRoot + "/app.desktop", FRoot + "/picture.png");  // a link to a launcher
    fs::create_symlink(FRoot + "/doc.pdf", FRoot + "/link.pdf");         // a link to a document

    EXPECT_TRUE(ShellOpenFile(FRoot + "/link.pdf"));
    EXPECT_EQ(opened, std::vector<std::string>{FRoot + "/doc.pdf"});  // the file itself is opened
    // The links carry the names of documents and pictures, so their refusal has to come from the
    // target they lead to.
    for (const char* name : {"/harmless.pdf", "/picture.png", "/launcher", "/script"})
        EXPECT_FALSE(ShellOpenFile(FRoot + name)) << name;

    // addresses: only the characters an address may hold, the rest encoded
    opened.clear();
    // Each pair holds the address given and the one passed on. Bytes outside the allowed set
    // become %XX one by one, so the two-byte no-break space gives %C2%A0. An existing escape such
    // as %41 is kept, while a lone % becomes %25.
    const std::pair<std::string, std::string> addresses[] = {
        {"https://example.org/a\"b", "https://example.org/a%22b"},
        {"https://example.org/$(id)`id`", "https://example.org/$(id)%60id%60"},
        {"https://example.org/x\xC2\xA0y", "https://example.org/x%C2%A0y"},          // a no-break space
        {"https://example.org/\xE2\x80\x8Bz", "https://example.org/%E2%80%8Bz"},    // a zero-width space
        {"https://example.org/p?q=1&r=%41#f", "https://example.org/p?q=1&r=%41#f"},  // kept as it is
        {"https://example.org/100%", "https://example.org/100%25"},
        {"https://example.org/{a}|<b>^\\", "https://example.org/%7Ba%7D%7C%3Cb%3E%5E%5C"},
    };
    for (const auto& [given, passed] : addresses) EXPECT_TRUE(ShellOpenFile(given)) << given;
    std::vector<std::string> expected;
    for (const auto& [given, passed] : addresses) expected.push_back(passed);
    EXPECT_EQ(opened, expected);
    // a host that is not plainly a host is refused
    for (const char* bad : {"https://exa mple.org/", "https://ex\"ample.org/", "https://-h/", "https://$(id)/"})
        EXPECT_FALSE(ShellOpenFile(bad)) << bad;
    SetShellLauncher(nullptr);
    EXPECT_FALSE(fs::exists(FRoot + "/owned"));
}

}  // namespace
