#include "core/ShellUtils.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/text/Ansi.h"

extern char** environ;

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return {};
}

std::string ConfigHome() {
    // A relative $XDG_CONFIG_HOME is ignored, as the XDG rules say.
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && v[0] == '/') return v;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string StripTrailingDelimiters(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder named by `key` ("XDG_DOCUMENTS_DIR") in user-dirs.dirs, whose
// lines read XDG_DOCUMENTS_DIR="$HOME/Documents" or hold an absolute path.
std::string UserDir(std::string_view key, std::string_view fallbackName) {
    const std::string home = HomeFolder();
    const std::string config = ConfigHome();
    if (!config.empty()) {
        std::ifstream in(config + "/user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(std::string(key) + "=", 0) != 0) continue;
            std::string value = line.substr(key.size() + 1);
            if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
            value = value.substr(1, value.size() - 2);
            if (value.rfind("$HOME", 0) == 0) {
                if (home.empty()) continue;
                value = home + value.substr(5);
            }
            if (!value.empty() && value[0] == '/') return StripTrailingDelimiters(value);
        }
    }
    return home.empty() ? std::string() : home + "/" + std::string(fallbackName);
}

bool IsWebAddress(std::string_view t) {
    std::size_t rest;
    if (t.size() > 7 && SameTextAscii(t.substr(0, 7), "http://"))
        rest = 7;
    else if (t.size() > 8 && SameTextAscii(t.substr(0, 8), "https://"))
        rest = 8;
    else
        return false;
    // a host must follow
    const std::size_t end = t.find_first_of("/?#", rest);
    return (end == std::string_view::npos ? t.size() : end) > rest;
}

bool IsSafeExistingPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    if (!S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return false;  // a program or script
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > path.rfind('/') && SameTextAscii(std::string_view(path).substr(dot), ".desktop"))
        return false;  // a launcher entry
    return true;
}

// Starts `xdg-open target` directly (no shell) and reaps it in the background.
bool DefaultLauncher(const std::string& target) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

struct TLauncherSlot {
    std::mutex Lock;
    TShellLauncher Launcher;
};

TLauncherSlot& Launcher() {
    static TLauncherSlot slot;
    return slot;
}

}  // namespace

std::string GetKnownFolderPath(const TGUID& folderId) {
    if (folderId == FOLDERID_Documents) return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    if (folderId == FOLDERID_Downloads) return UserDir("XDG_DOWNLOAD_DIR", "Downloads");
    if (folderId == FOLDERID_RoamingAppData) return StripTrailingDelimiters(ConfigHome());
    return {};
}

std::string GetDocumentsFolder() { return GetKnownFolderPath(FOLDERID_Documents); }
std::string GetDownloadsFolder() { return GetKnownFolderPath(FOLDERID_Downloads); }
std::string GetRoamingAppDataFolder() { return GetKnownFolderPath(FOLDERID_RoamingAppData); }

bool IsShellOpenable(std::string_view target) {
    if (target.empty()) return false;
    for (char c : target)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (IsWebAddress(target)) return target.find(' ') == std::string_view::npos;
    return IsSafeExistingPath(std::string(target));
}

bool ShellOpenFile(std::string_view fileName) {
    if (!IsShellOpenable(fileName)) return false;
    TShellLauncher launcher;
    {
        std::lock_guard lock(Launcher().Lock);
        launcher = Launcher().Launcher;
    }
    const std::string target(fileName);
    return launcher ? launcher(target) : DefaultLauncher(target);
}

void SetShellLauncher(TShellLauncher launcher) {
    std::lock_guard lock(Launcher().Lock);
    Launcher().Launcher = std::move(launcher);
}
