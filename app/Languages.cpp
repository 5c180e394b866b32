/*
 * Translates between the rows of a language list and the locales of the switcher, and carries the
 * result of a switch into the settings. A row number equals the position in the switcher's list,
 * so the same number can go from GetLanguageList to SetLanguage as long as the folder is not read
 * again in between. AddEvents takes effect only on an initialised switcher; from then on each
 * completed switch comes back through HandleLanguageSwitch.
 */
#include "app/Languages.h"

#include "app/ShellSettings.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SLanguageEnglish, "English");
RESOURCE_STRING(SLanguageEntry, "%s - %s");

}  // namespace

// A switcher passed in must outlive the helper, whose destructor may still use it.
TLanguageHelper::TLanguageHelper(TLanguageSwitcher* Switcher) : FSwitcher(Switcher ? Switcher : &LanguageSwitcher()) {}

TLanguageHelper::~TLanguageHelper() {
    // The handler captures this helper, so leaving it installed would let a later switch call a
    // destroyed object. Without a hook of its own the helper leaves the handler alone.
    if (FHooked) FSwitcher->SetOnLangSwitch(nullptr);
}

void TLanguageHelper::AddEvents() {
    if (!FSwitcher->Initialized()) return;
    FSwitcher->SetOnLangSwitch([this](TLanguageSwitcher* Sender, const TLFInfo& Info) { HandleLanguageSwitch(Sender, Info); });
    FHooked = true;
}

void TLanguageHelper::RemoveEvents() {
    // FHooked is tested too because the switcher may have been reset since AddEvents; the flag
    // must still be cleared then.
    if (!FSwitcher->Initialized() && !FHooked) return;
    FSwitcher->SetOnLangSwitch(nullptr);
    FHooked = false;
}

bool TLanguageHelper::Usable() const { return ShellSettings().LanguageEnabled && FSwitcher->Initialized(); }

// With English and German listed and "de" in force, the lines are "English" and "Deutsch - German"
// and the result is 1.
std::int32_t TLanguageHelper::GetLanguageList(TStrings& List) {
    List.clear();
    try {
        const auto& languages = FSwitcher->Languages();
        if (Usable() && !languages.empty()) {
            std::int32_t result = -1;
            for (std::size_t i = 0; i < languages.size(); ++i) {
                const TLFInfo& info = languages[i];
                if (SameTextAscii(info.FLocale, FSwitcher->NativeLocaleName()))
                    List.push_back(LoadResString(SLanguageEnglish));
                else
                    List.push_back(Format(LoadResString(SLanguageEntry), {info.FLocalizedName, info.FEnglishName}));
                if (SameTextAscii(info.FLocale, FSwitcher->CurrentLocale())) result = static_cast<std::int32_t>(i);
            }
            return result;
        }
    } catch (...) {
    }
    // Assigning, not appending, also drops lines added before an exception.
    List.assign(1, LoadResString(SLanguageEnglish));
    return 0;
}

std::int32_t TLanguageHelper::GetNativeIndex() {
    if (!Usable()) return -1;
    const auto& languages = FSwitcher->Languages();
    for (std::size_t i = 0; i < languages.size(); ++i)
        if (SameTextAscii(languages[i].FLocale, FSwitcher->NativeLocaleName())) return static_cast<std::int32_t>(i);
    return -1;
}

void TLanguageHelper::SetLanguage(std::int32_t Index) {
    if (!Usable()) return;
    const auto& languages = FSwitcher->Languages();
    if (Index < 0 || static_cast<std::size_t>(Index) >= languages.size()) return;
    // A copy, because a handler may read the folder again during the switch and destroy the list
    // entry.
    const std::string locale = languages[static_cast<std::size_t>(Index)].FLocale;
    FSwitcher->SwitchTo(locale);
}

// Does nothing once the language setting is off, so a return to English has to come before turning
// it off.
void TLanguageHelper::ResetEnglish() {
    if (Usable()) FSwitcher->SwitchTo(FSwitcher->NativeLocaleName());
}

void TLanguageHelper::HandleLanguageSwitch(TLanguageSwitcher*, const TLFInfo& Info) {
    ShellSettings().CurrentFile = Info.FFileName;
    UpdateWindows();
}
