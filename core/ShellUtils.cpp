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

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreserved(char c) { return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool IsEncoded(std::string_view t, std::size_t i) {
    return t[i] == '%' && i + 2 < t.size() && IsHexDigit(t[i + 1]) && IsHexDigit(t[i + 2]);
}

// A host name (letters, digits, "-" and "."; not starting with "-" or ".") or
// an IP literal in brackets, with an optional port; an optional user part
// before "@" of the characters an address allows there.
bool IsAuthority(std::string_view a) {
    const std::size_t at = a.rfind('@');
    if (at != std::string_view::npos) {
        for (std::size_t i = 0; i < at; ++i)
            if (!IsUnreserved(a[i]) && !IsSubDelim(a[i]) && a[i] != ':' && !IsEncoded(a.substr(0, at), i)) return false;
        a.remove_prefix(at + 1);
    }
    std::string_view host = a, port;
    if (!a.empty() && a[0] == '[') {
        const std::size_t close = a.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        for (char c : a.substr(1, close - 1))
            if (!IsHexDigit(c) && c != ':' && c != '.') return false;
        host = a.substr(0, close + 1);
        port = a.substr(close + 1);
        if (!port.empty() && port[0] != ':') return false;
    } else {
        const std::size_t colon = a.find(':');
        if (colon != std::string_view::npos) {
            host = a.substr(0, colon);
            port = a.substr(colon);
        }
        if (host.empty() || host[0] == '-' || host[0] == '.') return false;
        for (char c : host)
            if (!IsAlnum(c) && c != '-' && c != '.') return false;
    }
    if (!port.empty())
        for (char c : port.substr(1))
            if (c < '0' || c > '9') return false;
    return true;
}

// An http or https address with a plain host, as handed to the opener: every
// character that an address may not hold (quotes, backticks, braces, bytes of
// characters beyond ASCII such as disguised blanks, a "%" that begins no
// escape) percent-encoded. Empty when it is no such address, or holds blanks or
// control characters.
std::string SafeWebAddress(std::string_view t) {
    std::size_t rest;
    if (t.size() > 7 && SameTextAscii(t.substr(0, 7), "http://"))
        rest = 7;
    else if (t.size() > 8 && SameTextAscii(t.substr(0, 8), "https://"))
        rest = 8;
    else
        return {};
    for (char c : t)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return {};
    std::size_t end = t.find_first_of("/?#", rest);
    if (end == std::string_view::npos) end = t.size();
    if (!IsAuthority(t.substr(rest, end - rest))) return {};
    static const char* hex = "0123456789ABCDEF";
    std::string out(t.substr(0, end));
    bool fragment = false;
    for (std::size_t i = end; i < t.size(); ++i) {
        const char c = t[i];
        const bool keep = IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@' || c == '/' || c == '?' ||
                          (c == '#' && !fragment) || IsEncoded(t, i);
        if (c == '#') fragment = true;
        if (keep) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// Whether the first bytes of a file make it a program of some kind: a script
// ("#!"), a binary (ELF) or a desktop launcher entry, whatever its name.
bool LooksRunnable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char buffer[4096];
    in.read(buffer, sizeof buffer);
    std::string_view head(buffer, static_cast<std::size_t>(in.gcount()));
    if (head.substr(0, 2) == "#!" || head.substr(0, 4) == "\x7F" "ELF") return true;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    // a launcher entry begins, after blank and comment lines, with its group
    while (!head.empty()) {
        const std::size_t eol = head.find('\n');
        std::string_view line = head.substr(0, eol);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove_prefix(1);
        if (!line.empty() && line[0] != '#') return line.substr(0, 15) == "[Desktop Entry]";
        if (eol == std::string_view::npos) break;
        head.remove_prefix(eol + 1);
    }
    return false;
}

// The file or folder an absolute path names, with its links resolved, when it
// may be opened: a folder, or a regular file that is not executable, not a
// launcher by name, and not a program by its contents. Empty otherwise.
std::string SafeExistingPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return {};
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    const std::string resolved = real;
    std::free(real);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return resolved;
    if (!S_ISREG(st.st_mode)) return {};
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return {};  // a program or script
    const std::size_t dot = resolved.rfind('.');
    if (dot != std::string::npos && dot > resolved.rfind('/') &&
        SameTextAscii(std::string_view(resolved).substr(dot), ".desktop"))
        return {};  // a launcher entry
    if (LooksRunnable(resolved)) return {};
    return resolved;
}

// What the launcher is given for `target`; empty when it is refused.
std::string OpenableTarget(std::string_view target) {
    if (target.empty()) return {};
    for (char c : target)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    if (target.size() > 7 && (SameTextAscii(target.substr(0, 7), "http://") ||
                              SameTextAscii(target.substr(0, 8), "https://")))
        return SafeWebAddress(target);
    return SafeExistingPath(std::string(target));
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

bool IsShellOpenable(std::string_view target) { return !OpenableTarget(target).empty(); }

bool ShellOpenFile(std::string_view fileName) {
    const std::string target = OpenableTarget(fileName);
    if (target.empty()) return false;
    TShellLauncher launcher;
    {
        std::lock_guard lock(Launcher().Lock);
        launcher = Launcher().Launcher;
    }
    return launcher ? launcher(target) : DefaultLauncher(target);
}

void SetShellLauncher(TShellLauncher launcher) {
    std::lock_guard lock(Launcher().Lock);
    Launcher().Launcher = std::move(launcher);
}
