/*
 * Turns the language settings into a folder path and a registry key and starts the language
 * switcher with them. The ResourceFolder setting is first reduced to a relative path, since it is
 * joined to the application-data folder, and the switcher gets its folder before InitReg runs.
 */
#include "app/LanguageDefs.h"

#include <string_view>

#include "app/AppRegistry.h"
#include "app/LanguageSwitcher.h"
#include "app/ShellSettings.h"
#include "core/SystemUtils.h"

namespace {

constexpr const char* DefaultResourceFolder = "Languages";

// The setting as a relative folder of plain parts, or the default.
std::string ResourceSubFolder(std::string Value) {
    for (char& c : Value)
        if (c == '\\') c = '/';
    if (Value.empty() || Value[0] == '/' || Value.find('\0') != std::string::npos) return DefaultResourceFolder;
    std::string out;
    std::size_t start = 0;
    // The <= lets the loop see the part after a final slash; empty parts are dropped, so "a//b/"
    // becomes "a/b".
    while (start <= Value.size()) {
        std::size_t end = Value.find('/', start);
        if (end == std::string::npos) end = Value.size();
        const std::string_view part = std::string_view(Value).substr(start, end - start);
        // One such part rejects the whole value, because "a/../.." would climb out of the data
        // folder.
        if (part == "." || part == "..") return DefaultResourceFolder;
        if (!part.empty()) {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    return out.empty() ? std::string(DefaultResourceFolder) : out;
}

}  // namespace

std::string LanguageKey() { return std::string(AppSettingsRoot) + "\\Interface\\Language"; }

std::string GetLanguageFolder() {
    return GetApplicationDataFolder() + "/" + ResourceSubFolder(ShellSettings().ResourceFolder);
}

bool CreateLanguageFolder() { return ForceFolder(GetLanguageFolder()); }

void SetupLanguageSwitcher() {
    const TShellSettings& s = ShellSettings();
    if (!s.LanguageEnabled) return;
    TLanguageSwitcher& switcher = LanguageSwitcher();
    switcher.SetErrorReaction(s.ErrorMode);
    try {
        switcher.SetDLLDir(GetLanguageFolder());
        switcher.InitReg(LanguageKey(), s.LanguageFolder);
    } catch (...) {
        // start-up goes on in English
    }
}
