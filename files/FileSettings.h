#pragma once
// The settings of the section "Storage" that the readers and writers consult.
// The application shell reads them from the settings store at start-up (under
// the value names below, each with its default) and writes them back at
// shutdown. Reading and writing is safe from any thread.

#include <cstdint>

inline constexpr const char* SettingsStorageSection = "Storage";
inline constexpr const char* SettingUseOldFileStream = "UseOldFileStream";

// Files are read through a plain file stream instead of a mapped view (QXML
// files are always mapped). Default false.
bool UseOldFileStream();
void SetUseOldFileStream(bool Value);
