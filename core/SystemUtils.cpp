#include "core/SystemUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/AnsiStringUtils.h"
#include "core/AppSettings.h"
#include "core/FileNameUtils.h"
#include "core/ShellUtils.h"
#include "platform/base/MemoryStatus.h"
#include "platform/text/Format.h"

#ifndef KELVRA_FILE_VERSION
#define KELVRA_FILE_VERSION "2.0"
#endif

namespace {

bool FileExists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

// The first three characters of a prefix, safe inside a file name.
std::string TempPrefix(std::string_view prefix) {
    std::string r;
    int chars = 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto c = static_cast<unsigned char>(prefix[i]);
        if ((c & 0xC0) != 0x80 && ++chars > 3) break;  // a character starts here
        r += (c == '/' || c == '\\' || c < 0x20) ? '_' : prefix[i];
    }
    return r;
}

}  // namespace

// ---- program folders and files

std::string GetApplicationFileName() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string GetApplicationDataFolder() { return IncludeFolder(GetRoamingAppDataFolder(), "Kelvra"); }

std::string GetUserFilesFolder(bool useDefault) {
    if (!useDefault) {
        std::string chosen = UserFolderPath();
        if (!chosen.empty()) return chosen;
    }
    return IncludeFolder(GetDocumentsFolder(), "Kelvra Files");
}

std::string GetUserFilesSubFolder(std::string_view name) {
    std::string folder = GetUserFilesFolder(false);
    // a zero byte would end the name the system sees: another folder than the one answered
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return folder;
    std::string sub = IncludeFolder(folder, name);
    return ForceFolder(sub) ? sub : folder;
}

std::string DialogStartFolder(std::string_view preferred) {
    const auto isFolder = [](const std::string& folder) {
        struct stat st {};
        return !folder.empty() && folder.front() == '/' && folder.find('\0') == std::string::npos &&
               ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (std::string folder(preferred); isFolder(folder)) return folder;
    if (std::string folder = GetUserFilesFolder(false); ForceFolder(folder) && isFolder(folder)) return folder;
    return GetDocumentsFolder();
}

bool ForceFolder(std::string_view folder) {
    if (folder.empty() || folder.find('\0') != std::string_view::npos) return false;
    std::error_code ec;
    const std::filesystem::path p{std::string(folder)};
    std::filesystem::create_directories(p, ec);
    return std::filesystem::is_directory(p, ec);
}

namespace {

// The longest name (one path component) in bytes that the folder of
// `fileName` takes; NAME_MAX when the file system does not say.
std::size_t NameLimit(const std::string& fileName) {
    std::string folder = GetFilePath(fileName);
    if (folder.empty()) folder = ".";
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::size_t(limit) : std::size_t(NAME_MAX);
}

// `text` cut to at most `bytes` bytes, not inside a UTF-8 character.
std::string CutUtf8(std::string text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    text.resize(bytes);
    return text;
}

// The name with its base name shortened, before its counter " (n)" when it
// has one, so that the name fits within `limit` bytes; unchanged when it
// fits, or when not even one byte of the base would.
std::string FitFileName(const std::string& name, std::size_t limit) {
    const std::size_t length = GetFileName(name).size();
    if (length <= limit) return name;
    const std::int32_t counter = GetFileNameCounter(name);
    const std::string base = counter > 0 ? StripFileNameCounter(name) : GetFileBaseName(name);
    const std::string suffix = counter > 0 ? Format(" (%d)", {counter}) : std::string();
    const std::size_t rest = length - GetFileBaseName(name).size() + suffix.size();  // extension and counter
    if (rest >= limit) return name;
    const std::string cut = CutUtf8(base, limit - rest);
    if (cut.empty()) return name;
    return ChangeFileBaseName(name, cut + suffix);
}

}  // namespace

std::string GetUniqueFileName(std::string_view fileName) {
    // A numbered name is no longer than the file system takes: the base name
    // gives way to the number.
    const std::size_t limit = NameLimit(std::string(fileName));
    std::string name = FitFileName(std::string(fileName), limit);
    while (FileExists(name)) {
        std::string next = NextNumberedFileName(name, 2);
        // a counter at its limit cannot grow: the whole name gets one of its own
        if (next == name) next = ChangeFileBaseName(name, Format("%s (%d)", {GetFileBaseName(name), 2}));
        name = FitFileName(next, limit);
    }
    return name;
}

// ---- temporary files

std::string GetTempFolder() {
    if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') {
        std::error_code ec;
        if (std::filesystem::is_directory(t, ec)) {
            std::string folder = t;
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            return folder;
        }
    }
    return "/tmp";
}

TTempFile CreateTempFile(std::string_view prefix) {
    std::string pattern = IncludeFolder(GetTempFolder(), TempPrefix(prefix) + "XXXXXX.tmp");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemps(buffer.data(), 4);
    if (fd < 0) return {};
    return TTempFile{fd, std::string(buffer.data())};
}

std::string CreateTempFileName(std::string_view prefix, std::int32_t unique) {
    if (unique != 0) {
        return IncludeFolder(GetTempFolder(),
                             TempPrefix(prefix) + Format("%X", {static_cast<std::uint32_t>(unique) & 0xFFFFu}) + ".tmp");
    }
    TTempFile file = CreateTempFile(prefix);
    if (file.Handle >= 0) ::close(file.Handle);
    return file.Name;
}

// ---- version

std::string GetApplicationVersion() { return KELVRA_FILE_VERSION; }

bool ParseVersionText(std::string_view text, std::int32_t& major, std::int32_t& minor, std::int32_t& release,
                      std::int32_t& build) {
    major = minor = release = build = -1;
    if (text.empty()) return false;
    AnsiString rest = Utf8ToAnsi(text);
    std::int32_t* parts[] = {&major, &minor, &release, &build};
    for (std::int32_t* part : parts) {
        const AnsiString token = ExtractAnsiToken(rest, ".");
        std::int64_t value = 0;
        if (token.empty() || !TryStrToInt64(token, value) || value < INT32_MIN || value > INT32_MAX) return false;
        *part = static_cast<std::int32_t>(value);
    }
    return true;
}

std::int32_t GetVersionBuild(std::string_view text) {
    std::int32_t major, minor, release, build;
    return ParseVersionText(text, major, minor, release, build) ? build : -1;
}

bool IsMajorVersionNotOlder(std::string_view a, std::string_view b) {
    std::int32_t aMajor, bMajor, minor, release, build;
    return ParseVersionText(a, aMajor, minor, release, build) && ParseVersionText(b, bMajor, minor, release, build) &&
           aMajor >= bMajor;
}

std::string GetRegistryVersionText() { return Format("%d.%d", {2, 0}); }

// ---- memory and timing

std::int64_t GetTotalPhysicalMemory() { return GetMemoryStatus().TotalPhysical; }

std::int64_t GetAvailablePhysicalMemory() { return GetMemoryStatus().AvailablePhysical; }

namespace {

struct TTimerResolution {
    std::mutex Lock;
    bool On = false;
    std::function<void(bool)> Hook;
};

TTimerResolution& TimerResolution() {
    static TTimerResolution state;
    return state;
}

}  // namespace

void SetHighTimerResolution(bool on) {
    TTimerResolution& t = TimerResolution();
    std::lock_guard lock(t.Lock);
    if (on == t.On) return;
    if (t.Hook) t.Hook(on);
    t.On = on;
}

bool HighTimerResolution() {
    std::lock_guard lock(TimerResolution().Lock);
    return TimerResolution().On;
}

void SetTimerResolutionHook(std::function<void(bool on)> hook) {
    std::lock_guard lock(TimerResolution().Lock);
    TimerResolution().Hook = std::move(hook);
}
