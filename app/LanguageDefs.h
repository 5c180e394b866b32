#pragma once
// The language settings at start-up: the language folder and the set-up of
// the program's language switcher (app/LanguageSwitcher.h). The settings
// themselves ("Interface\Language": Enabled, LanguageFolder, ResourceFolder,
// CurrentFile, ErrorMode) are in app/ShellSettings.h.
//
// The switcher reads language files only from GetLanguageFolder; no file
// ships with the program. "LanguageFolder" is stored and handed to the
// switcher as its language directory, which finds no files there.
// "CurrentFile" records the file of each switch; at start-up the switcher's
// "LocalizerExt" decides the language. Main thread only.

#include <string>

// The language key: "\Software\Brantwell\Kelvra\2.0\Interface\Language".
std::string LanguageKey();

// GetApplicationDataFolder + "/" + the "ResourceFolder" setting. The setting
// is taken as a folder below the application-data folder: "\" counts as "/",
// and a value that is empty, absolute, or has a "." or ".." part or a zero
// byte gives the default "Languages".
std::string GetLanguageFolder();

// Start-up: makes the language folder when it is missing (false when it
// cannot be made).
bool CreateLanguageFolder();

// Start-up: when languages are enabled, sets the switcher's error reaction
// to "ErrorMode", its folder to GetLanguageFolder and initialises it from the
// language key with "LanguageFolder"; failures are swallowed. Nothing when
// languages are disabled.
void SetupLanguageSwitcher();
