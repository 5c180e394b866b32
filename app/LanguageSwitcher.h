#pragma once
// The run-time language switcher: the list of the interface languages found
// in the language folder, the language in force, and the switch between them.
//
// The language list holds, when the folder has at least one acceptable
// language file (app/LanguageFiles.h), the program's native English first
// (locale "en", no file), then one entry per file in the order of the file
// names; with no acceptable file it is empty. A file whose locale is the
// native one, or that of a file listed before it, is refused.
//
// SwitchTo reads the chosen language's file again, hands its texts to the
// resource-string table (SetResourceStringTable; the native language empties
// it), keeps the locale in the value "LocalizerExt" of the registry key given
// to InitReg, has every window re-apply its texts (the broadcast that the
// widgets layer installs sends them a language-change event) and then calls
// OnLangSwitch with the new language. InitReg reads the folder and switches
// to the language that "LocalizerExt" names, when it is listed.
//
// Failures (a refused file, a language that is not listed, a file that can no
// longer be read) are reported as ErrorReaction says: erException raises
// ELanguageError, erMessage shows it in a task dialog, erIgnore writes it to
// the debugger output only. A refused file is left out of the list whole and
// the others are listed; a failed switch keeps the language in force.
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/LanguageFiles.h"

enum TErrorReaction : std::int32_t { erException = 0, erMessage = 1, erIgnore = 2 };

// One language of the list.
struct TLFInfo {
    std::string FLocale;
    std::string FEnglishName;
    std::string FLocalizedName;
    std::string FFileName;  // the full path of its file; empty for the native language
};

inline constexpr const char* NativeLocale = "en";
// The registry value (under InitReg's key) that keeps the chosen locale.
inline constexpr const char* LocalizerExtValue = "LocalizerExt";

class TLanguageSwitcher {
public:
    using TLangSwitchEvent = std::function<void(TLanguageSwitcher* Sender, const TLFInfo& Info)>;

    TLanguageSwitcher() = default;
    TLanguageSwitcher(const TLanguageSwitcher&) = delete;
    TLanguageSwitcher& operator=(const TLanguageSwitcher&) = delete;

    TErrorReaction ErrorReaction() const { return FErrorReaction; }
    // 0, 1 and 2 as the reactions; any other value counts as erIgnore.
    void SetErrorReaction(std::int32_t Value);
    // The folder the language files are read from (the only one).
    const std::string& DLLDir() const { return FDLLDir; }
    void SetDLLDir(std::string Value) { FDLLDir = std::move(Value); }

    // Remembers Key (an absolute registry key) and LanguageDir, reads the
    // language folder, marks the switcher initialised and switches to the
    // language kept in "LocalizerExt" when it is listed and not the native
    // one. Refused files are reported after that.
    void InitReg(std::string_view Key, std::string_view LanguageDir);
    // Reads the language folder anew (the language in force stays).
    void Refresh();
    bool Initialized() const { return FInitialized; }
    const std::string& RegistryKey() const { return FKey; }
    // The language directory InitReg was given; the files are read from DLLDir.
    const std::string& LanguageDir() const { return FLanguageDir; }

    const std::vector<TLFInfo>& Languages() const { return FLanguages; }
    const std::string& CurrentLocale() const { return FCurrentLocale; }
    static std::string NativeLocaleName() { return NativeLocale; }

    // Switches to the listed language whose locale is Locale (ASCII case
    // folded); see above.
    void SwitchTo(std::string_view Locale);

    const TLangSwitchEvent& OnLangSwitch() const { return FOnLangSwitch; }
    void SetOnLangSwitch(TLangSwitchEvent Handler) { FOnLangSwitch = std::move(Handler); }

    // Back to the state before InitReg: no list, English texts, no handler.
    void Reset();

private:
    void Report(const std::string& Message);
    void StoreLocale(const std::string& Locale);
    // Reads the folder; returns the messages of the refused files.
    std::vector<std::string> ReadFolder();
    const TLFInfo* Find(std::string_view Locale) const;

    TErrorReaction FErrorReaction = erIgnore;
    std::string FDLLDir;
    std::string FKey;
    std::string FLanguageDir;
    bool FInitialized = false;
    std::vector<TLFInfo> FLanguages;
    std::string FCurrentLocale = NativeLocale;
    TLangSwitchEvent FOnLangSwitch;
};

// The program's switcher.
TLanguageSwitcher& LanguageSwitcher();

// What a switch does to the windows: the widgets layer installs a function
// that sends every window a language-change event (none: nothing).
void SetLanguageChangeBroadcast(std::function<void()> Broadcast);
void BroadcastLanguageChange();
