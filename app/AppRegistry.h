#pragma once
// The application settings in the settings store: ReadSettings once at
// start-up (before any window exists), WriteSettings when the options are
// confirmed and when the main window closes. The settings are the variables
// of the modules that use them; the table here only names where each is kept
// (key below the application's root, value name, stored type) and whether
// WriteSettings stores it back. Main thread only.
//
// Reading never raises: a missing value, one of another type or size, and a
// stored empty text keep the variable's current value. Keys are opened with
// creation, so a first start leaves every section key in the store. Writing
// never raises either; a value the store refuses is left out.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class TRegistryHelper;

// The application's key in the store.
inline constexpr const char* AppSettingsRoot = "\\Software\\Brantwell\\Kelvra\\2.0";

// How a value is stored: Bool and Integer as DWORD, Float as 8 bytes of
// binary (IEEE little-endian), String as SZ (UTF-8), Int64 as 8 bytes of
// binary (little-endian).
enum class TSettingType { Bool, Integer, Float, String, Int64 };
// Read: read at start-up only. ReadWrite: also written back. WrittenFalse:
// read, and always written back as false.
enum class TSettingUse { Read, ReadWrite, WrittenFalse };

using TSettingValue = std::variant<bool, std::int32_t, double, std::string, std::int64_t>;

struct TSetting {
    std::string_view Key;   // below AppSettingsRoot, e.g. "Interface\\Viewer"
    std::string_view Name;  // the value name, byte for byte
    TSettingType Type;
    TSettingUse Use;
    std::function<TSettingValue()> Get;                // the variable's value
    std::function<void(const TSettingValue&)> Set;     // into the variable, as reading does
};

// Every setting, in the order of reading and writing.
const std::vector<TSetting>& SettingsTable();

// The value names written besides the table: "RunCount" (read and written
// back one higher at once by ReadSettings) and "ExeName" (the running
// program's full file name, written by WriteSettings), both under "System";
// the lenses and the scale bars under "Calibration".
inline constexpr const char* SettingRunCount = "RunCount";
inline constexpr const char* SettingExeName = "ExeName";
inline constexpr const char* SettingsLensesKey = "Calibration\\Lenses";
inline constexpr const char* SettingsScaleBarsKey = "Calibration\\ScaleBars";

// Reads every setting of the table into its variable, checks the scan modes,
// fills an empty last-open or last-save folder from the other, reads the
// lenses and scale bars into the server's lists, gives the undo store the
// sizes read (while it holds no step) and counts the start in RunCount.
void ReadSettings();
// Writes the written settings of the table, the lenses, the scale bars and
// ExeName.
void WriteSettings();

// The server's lens and scale-bar lists (nothing without a server or list).
// Subkeys "0", "1", ... in list order with the active index in "Active";
// reading takes the subkeys in numeric order. A scale bar whose pixel length,
// unit length or bar length is 0 is left out, and the active index then
// counts the kept bars only (-1 when the active bar was left out).
void ReadLenses(TRegistryHelper& Reg);
void WriteLenses(TRegistryHelper& Reg);
void ReadScaleBars(TRegistryHelper& Reg);
void WriteScaleBars(TRegistryHelper& Reg);
