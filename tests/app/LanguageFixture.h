#pragma once
// Language files written by the test into the language folder of the
// fixture's own application-data folder, and the program's switcher set up
// from them as the start-up does; the switcher is back in English, without
// handler or broadcast, after each test.

#include <string>

#include "AppFixture.h"
#include "app/LanguageDefs.h"
#include "app/LanguageFiles.h"
#include "app/LanguageSwitcher.h"
#include "app/ShellSettings.h"
#include "core/SystemUtils.h"
#include "platform/text/ResourceStrings.h"

namespace apptest {

class LanguageTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        LanguageSwitcher().Reset();
        SetLanguageChangeBroadcast({});
        ASSERT_TRUE(CreateLanguageFolder());
    }
    void TearDown() override {
        LanguageSwitcher().Reset();
        SetLanguageChangeBroadcast({});
        AppTest::TearDown();
    }

    // Writes a language file of Locale with Texts into the language folder.
    static std::string WriteLanguage(const std::string& FileName, const std::string& Locale,
                                     const std::string& English, const std::string& Native,
                                     const std::map<std::string, std::string>& Texts) {
        TLanguageFile file{Locale, English, Native, Texts, {}};
        return WriteBytes(FileName, LanguageFileText(file));
    }
    static std::string WriteBytes(const std::string& FileName, const std::string& Bytes) {
        const std::string path = GetLanguageFolder() + "/" + FileName;
        std::ofstream(path, std::ios::binary) << Bytes;
        return path;
    }
    // German and French with Texts each.
    void WriteTwoLanguages(const std::map<std::string, std::string>& German,
                           const std::map<std::string, std::string>& French) {
        GermanFile = WriteLanguage("de.lang", "de", "German", "Deutsch", German);
        FrenchFile = WriteLanguage("fr.lang", "fr", "French", "Fran\xC3\xA7" "ais", French);
    }
    // The start-up's set-up of the switcher.
    static void StartSwitcher() { SetupLanguageSwitcher(); }

    std::string GermanFile;
    std::string FrenchFile;
};

}  // namespace apptest
