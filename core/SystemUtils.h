#pragma once
// The program's own folders and files, unique and temporary file names, the
// program's version and its comparison with a published version, memory
// figures and the timer-resolution switch.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// ---- program folders and files

// The full file name of the running executable.
std::string GetApplicationFileName();
// The roaming application-data folder + "/Kelvra".
std::string GetApplicationDataFolder();
// The folder the user chose (unless `useDefault` or none is chosen), else
// Documents + "/Kelvra Files".
std::string GetUserFilesFolder(bool useDefault);
// The sub-folder `name` of the user-files folder, created when missing; the
// user-files folder itself for an empty name, a name that is not a single
// folder name (holds "/", "\" or a zero byte, or is "." or ".."), or when the
// sub-folder cannot be made.
std::string GetUserFilesSubFolder(std::string_view name);
// The folder a file dialog starts in: `preferred` when it names an existing
// folder by an absolute path, else the user-files folder (created when
// missing), else the Documents folder. Never the working folder, which a
// dialog takes for an empty or relative one.
std::string DialogStartFolder(std::string_view preferred);
// True when the folder exists or could be created with all missing parents;
// false for an empty name or one holding a zero byte.
bool ForceFolder(std::string_view folder);
// `fileName` when no such file exists, else the first of "name (2).ext",
// "name (3).ext", ... that does not. The answer fits the folder's limit on the
// length of a name: a base name too long for it (with its number) is cut,
// never inside a UTF-8 character.
std::string GetUniqueFileName(std::string_view fileName);

// ---- temporary files

// The temporary folder: $TMPDIR when it names an existing folder, else /tmp.
std::string GetTempFolder();
// A temporary file opened for reading and writing (mode 0600): Handle is the
// open descriptor, owned by the caller, -1 on failure with an empty Name.
struct TTempFile {
    int Handle = -1;
    std::string Name;
};
TTempFile CreateTempFile(std::string_view prefix);
// With `unique` 0: creates a new empty file in the temporary folder, named
// from the first three characters of `prefix` and a unique part, and returns
// its full name ("" on failure). Otherwise returns the name formed from the
// prefix and `unique` in hexadecimal without creating a file.
std::string CreateTempFileName(std::string_view prefix, std::int32_t unique);

// ---- version

// The program's version "major.minor.release.build".
std::string GetApplicationVersion();
// Reads up to four dot-separated numbers; all are -1 first. True only when all
// four are present and numeric; reading stops at the first part that is
// missing or not a number, keeping the parts read before it.
bool ParseVersionText(std::string_view text, std::int32_t& major, std::int32_t& minor, std::int32_t& release,
                      std::int32_t& build);
// The build number (fourth part) of a full version text, else -1.
std::int32_t GetVersionBuild(std::string_view text);
// True when both texts are full versions and A's major number is at least B's.
bool IsMajorVersionNotOlder(std::string_view a, std::string_view b);
// The version component of the settings path: "2.0".
std::string GetRegistryVersionText();

// ---- memory and timing

std::int64_t GetTotalPhysicalMemory();
std::int64_t GetAvailablePhysicalMemory();
// Keeps one process-wide switch (initially off); a change is passed to the
// timer-resolution hook, a repeated value is not. Linux timers need no
// request, so by default the hook does nothing.
void SetHighTimerResolution(bool on);
bool HighTimerResolution();
void SetTimerResolutionHook(std::function<void(bool on)> hook);
