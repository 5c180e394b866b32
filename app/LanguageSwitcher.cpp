/*
 * Finds the language files in one folder, keeps the list of those it accepts and exchanges the
 * resource-string table when a language is chosen. ReadFolder builds the list and Find looks
 * locales up in it; InitReg and Refresh both go through ReadFolder, and SwitchTo reads the chosen
 * file once more before anything changes. The folder has to be set with SetDLLDir before InitReg,
 * since an empty folder name yields an empty list. Failures are gathered as messages and go to
 * Report, which may throw, so the callers report once their state is settled.
 */
#include "app/LanguageSwitcher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

#include "core/RegistryHelper.h"
#include "platform/base/DebugOutput.h"
#include "platform/desktop/TaskDialog.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SLanguageCaption, "Languages");
RESOURCE_STRING(SLanguageNotListed, "The language \"%s\" is not available.");
RESOURCE_STRING(SLanguageNativeFile, "%s: the locale \"%s\" is the program's own English.");
RESOURCE_STRING(SLanguageTwice, "%s: the locale \"%s\" is given by another language file as well.");
RESOURCE_STRING(SLanguageRefused, "A language file was refused:\n%s");
RESOURCE_STRING(SLanguageOk, "OK");
RESOURCE_STRING(SLanguageTextsLeftOut, "Some lines of the language file %s could not be read and were left out (their texts are shown in English, or as an identifier's first line gives them):\n%s");

// The function-local static is built on first use, so a broadcast can be installed even while
// other globals are still being constructed.
std::function<void()>& Broadcast() {
    static std::function<void()> broadcast;
    return broadcast;
}

// The name must be longer than the extension, so a bare ".lang" is no match. For "de.LANG" (7
// characters against 5) the text from position 2 is compared, without regard to ASCII case.
bool HasLanguageExt(const std::string& Name) {
    return Name.size() > LanguageFileExt.size() &&
           SameTextAscii(std::string_view(Name).substr(Name.size() - LanguageFileExt.size()), LanguageFileExt);
}

TLFInfo NativeInfo() { return {NativeLocale, "English", "English", ""}; }

}  // namespace

TLanguageSwitcher& LanguageSwitcher() {
    static TLanguageSwitcher switcher;
    return switcher;
}

void SetLanguageChangeBroadcast(std::function<void()> Value) { Broadcast() = std::move(Value); }

void BroadcastLanguageChange() {
    // Calling an empty std::function throws std::bad_function_call, hence the test for the time
    // before a broadcast is installed.
    if (Broadcast()) Broadcast()();
}

void TLanguageSwitcher::SetErrorReaction(std::int32_t Value) {
    FErrorReaction = Value == erException ? erException : Value == erMessage ? erMessage : erIgnore;
}

// The debugger output is written under every reaction. With erException this does not return, so
// nothing that must happen may stand after a call to it.
void TLanguageSwitcher::Report(const std::string& Message) {
    OutputDebugString(Message);
    switch (FErrorReaction) {
        case erException: throw ELanguageError(Message);
        case erMessage: {
            TTaskDialog dialog;
            dialog.Caption = LoadResString(SLanguageCaption);
            dialog.Text = Message;
            dialog.MainIcon = TTaskDialogIcon::Error;
            dialog.Buttons.push_back({1, LoadResString(SLanguageOk), ""});
            dialog.AllowCancellation = true;
            ExecuteTaskDialog(dialog);
            break;
        }
        case erIgnore: break;
    }
}

// Rebuilds FLanguages from scratch, which invalidates pointers that Find returned earlier. It
// returns the refusals instead of reporting them, so that a throwing Report cannot leave the list
// half built.
std::vector<std::string> TLanguageSwitcher::ReadFolder() {
    std::vector<std::string> refused;
    FLanguages.clear();
    std::vector<std::string> names;
    if (DIR* dir = FDLLDir.empty() ? nullptr : ::opendir(FDLLDir.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.' || !HasLanguageExt(name)) continue;
            names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir promises no order. Sorting fixes the order of the list and also decides which of two
    // files with the same locale is kept: of "a.lang" and "b.lang", both "de", the second is
    // refused.
    std::sort(names.begin(), names.end());
    std::vector<TLFInfo> found;
    for (const std::string& name : names) {
        const std::string path = FDLLDir + "/" + name;
        struct stat st {};
        // folders and the like are not language files; a link to a file is
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        try {
            const TLanguageFile file = ReadLanguageFile(path);
            // Whole locales are compared, so "EN" is refused as the native one while "en-GB" is a
            // language of its own.
            if (SameTextAscii(file.Locale, NativeLocale)) {
                refused.push_back(Format(LoadResString(SLanguageNativeFile), {path, file.Locale}));
                continue;
            }
            const bool twice = std::any_of(found.begin(), found.end(),
                                           [&](const TLFInfo& i) { return SameTextAscii(i.FLocale, file.Locale); });
            if (twice) {
                refused.push_back(Format(LoadResString(SLanguageTwice), {path, file.Locale}));
                continue;
            }
            found.push_back({file.Locale, file.EnglishName, file.NativeName, path});
        } catch (const ELanguageError& e) {
            // Caught for each file, so one refused file does not stop the reading of the rest.
            refused.push_back(e.Message());
        }
    }
    if (!found.empty()) {
        FLanguages.push_back(NativeInfo());
        FLanguages.insert(FLanguages.end(), found.begin(), found.end());
    }
    // the language in force is kept only while it is listed
    if (!Find(FCurrentLocale)) {
        // For example, "de" was in force and its file is gone: the texts return to English at
        // once, but no broadcast is sent, no handler is called and the registry value stays as it
        // was.
        FCurrentLocale = NativeLocale;
        SetResourceStringTable({});
    }
    return refused;
}

// The result points into FLanguages, or to a static entry when the list is empty and the native
// locale is asked for. That entry lets a switch to English succeed without language files. Null
// means not listed.
const TLFInfo* TLanguageSwitcher::Find(std::string_view Locale) const {
    for (const TLFInfo& info : FLanguages)
        if (SameTextAscii(info.FLocale, Locale)) return &info;
    if (SameTextAscii(Locale, NativeLocale) && FLanguages.empty()) {
        static const TLFInfo native = NativeInfo();
        return &native;
    }
    return nullptr;
}

void TLanguageSwitcher::StoreLocale(const std::string& Locale) {
    // The key is empty before InitReg and after Reset; the switch then works without being
    // remembered.
    if (FKey.empty()) return;
    try {
        TRegistryHelper reg;
        if (reg.OpenKey(FKey, true)) reg.PutString(LocalizerExtValue, Locale);
    } catch (...) {
        // the choice is then not kept; the switch itself stands
    }
}

void TLanguageSwitcher::InitReg(std::string_view Key, std::string_view LanguageDir) {
    FKey = Key;
    FLanguageDir = LanguageDir;
    const std::vector<std::string> refused = ReadFolder();
    // Set before the switch below, so that whatever the broadcast or the handler calls already
    // finds the switcher initialised.
    FInitialized = true;
    std::string kept;
    try {
        TRegistryHelper reg;
        if (reg.OpenKey(FKey, false)) kept = reg.GetString(LocalizerExtValue, "");
    } catch (...) {
    }
    // A kept locale that is no longer listed is passed over without a report, and the registry
    // value is left alone, so the choice takes effect again at a later start if its file returns.
    if (!kept.empty() && !SameTextAscii(kept, FCurrentLocale) && Find(kept)) {
        try {
            SwitchTo(kept);
        } catch (const ELanguageError&) {
            // reported by the switch; start-up goes on in the language in force
        }
    }
    // Comes last because Report may throw: by now the list and the language in force are settled.
    for (const std::string& message : refused) Report(Format(LoadResString(SLanguageRefused), {message}));
}

void TLanguageSwitcher::Refresh() {
    const std::vector<std::string> refused = ReadFolder();
    for (const std::string& message : refused) Report(Format(LoadResString(SLanguageRefused), {message}));
}

// Everything that can refuse the file happens while its texts are still in a local map, so a
// refused switch leaves the table, the locale and the registry value untouched. Lines left out of
// the file do not stop the switch; they are reported at the very end, when it already stands.
void TLanguageSwitcher::SwitchTo(std::string_view Locale) {
    const TLFInfo* found = Find(Locale);
    if (!found) {
        Report(Format(LoadResString(SLanguageNotListed), {Locale}));
        return;
    }
    const TLFInfo info = *found;  // the list may be read anew by a handler
    std::map<std::string, std::string> texts;
    std::string leftOut;
    if (!info.FFileName.empty()) {
        try {
            TLanguageFile file = ReadLanguageFile(info.FFileName);
            // a file rewritten since the folder was read may name another language
            if (!SameTextAscii(file.Locale, info.FLocale))
                throw ELanguageError(Format(LoadResString(SLanguageNotListed), {info.FLocale}));
            texts = std::move(file.Texts);
            for (const auto& [id, why] : file.LeftOut) leftOut += (leftOut.empty() ? "" : "\n") + id + " (" + why + ")";
        } catch (const ELanguageError& e) {
            Report(Format(LoadResString(SLanguageRefused), {e.Message()}));
            return;
        }
    }
    // The table and the locale must be in place before the broadcast, because windows load their
    // texts again in answer to it. For the native language the map is empty, which brings back the
    // English texts.
    SetResourceStringTable(std::move(texts));
    FCurrentLocale = info.FLocale;
    StoreLocale(info.FLocale);
    BroadcastLanguageChange();
    if (FOnLangSwitch) FOnLangSwitch(this, info);
    // the texts of the file that could not be read, said once with the switch
    if (!leftOut.empty()) Report(Format(LoadResString(SLanguageTextsLeftOut), {info.FFileName, leftOut}));
}

// Neither the registry value nor the installed broadcast is touched, and windows are not told to
// load their texts again.
void TLanguageSwitcher::Reset() {
    FInitialized = false;
    FLanguages.clear();
    FKey.clear();
    FLanguageDir.clear();
    FDLLDir.clear();
    FErrorReaction = erIgnore;
    FOnLangSwitch = nullptr;
    FCurrentLocale = NativeLocale;
    SetResourceStringTable({});
}
