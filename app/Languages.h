#pragma once
// TLanguageHelper is the program's side of the language switcher: it lists
// the interface languages for the options dialog, switches to one of them or
// back to English, and after every switch records the language's file in the
// "CurrentFile" setting and brings the main window up to date (UpdateWindows,
// which the main window's helper of the widgets layer fills in).
//
// The switcher counts as usable when the language setting "Enabled" is on and
// the switcher is initialised. Main thread only.

#include <cstdint>

#include "app/LanguageSwitcher.h"
#include "core/ObjectDefs.h"

class TLanguageHelper : public TObject {
public:
    // The program's switcher unless another is given (kept, not owned).
    explicit TLanguageHelper(TLanguageSwitcher* Switcher = nullptr);
    ~TLanguageHelper() override;

    TLanguageSwitcher& Switcher() const { return *FSwitcher; }

    // OnLangSwitch of an initialised switcher becomes HandleLanguageSwitch;
    // RemoveEvents clears it.
    virtual void AddEvents();
    virtual void RemoveEvents();
    // Fills List with one line per language ("English" for the native one,
    // "<native name> - <English name>" for the others) and returns the index
    // of the language in force; one line "English" and 0 when the switcher is
    // not usable, lists nothing or fails.
    virtual std::int32_t GetLanguageList(TStrings& List);
    // The index of the native language; -1 when the switcher is not usable,
    // lists nothing or has no native entry.
    virtual std::int32_t GetNativeIndex();
    // Switches to language Index when the switcher is usable and Index is in
    // range; otherwise nothing.
    virtual void SetLanguage(std::int32_t Index);
    // Switches to English when the switcher is usable.
    virtual void ResetEnglish();
    // After every switch: "CurrentFile" becomes the language's file (empty
    // for English), then UpdateWindows.
    virtual void HandleLanguageSwitch(TLanguageSwitcher* Sender, const TLFInfo& Info);

protected:
    bool Usable() const;
    // The status bar, the ribbon and its application button in the new
    // language; nothing here.
    virtual void UpdateWindows() {}

private:
    TLanguageSwitcher* FSwitcher;
    bool FHooked = false;
};
