#pragma once
// The user's known folders and opening a file or web address with the
// program the desktop associates with it.
//
// Known folders follow the XDG base and user directories: Documents and
// Downloads from $XDG_CONFIG_HOME/user-dirs.dirs (else ~/Documents and
// ~/Downloads), the roaming application-data folder is $XDG_CONFIG_HOME
// (else ~/.config).
//
// Opening is restricted to what cannot run code by itself: http and https
// addresses with a plain host, whose characters outside what an address may
// hold are percent-encoded; folders; and existing regular files that are
// neither executable nor launchers nor programs by their first bytes (a
// script, a binary, a desktop entry), all given by absolute path. Links are
// resolved first: the file checked is the file opened. The text never passes
// through a shell; it goes to one launcher (by default `xdg-open`, started
// directly), which tests replace.

#include <functional>
#include <string>
#include <string_view>

#include "core/GuidDefs.h"

inline constexpr TGUID FOLDERID_Documents = GuidConstant("{FDD39AD0-238F-46AF-ADB4-6C85480369C7}");
inline constexpr TGUID FOLDERID_Downloads = GuidConstant("{374DE290-123F-4565-9164-39C4925E467B}");
inline constexpr TGUID FOLDERID_RoamingAppData = GuidConstant("{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}");

// The path of one of the three folders above, without a trailing delimiter;
// empty for another identifier or when the home folder is unknown.
std::string GetKnownFolderPath(const TGUID& folderId);
std::string GetDocumentsFolder();
std::string GetDownloadsFolder();
std::string GetRoamingAppDataFolder();

// True when ShellOpenFile would hand `target` (in its checked form) to the
// launcher (see above).
bool IsShellOpenable(std::string_view target);
// Opens a web address or a file with its associated program. Does nothing for
// an empty text or one that IsShellOpenable refuses; answers whether the
// launcher took it (callers may ignore the answer).
bool ShellOpenFile(std::string_view fileName);

// Receives what ShellOpenFile opens; answers whether it could start it.
using TShellLauncher = std::function<bool(const std::string& target)>;
// Replaces the launcher; an empty one restores the default.
void SetShellLauncher(TShellLauncher launcher);
