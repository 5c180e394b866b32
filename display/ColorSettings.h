#pragma once
// The settings of the colour routines, kept under the settings store's key
// "Color" (value names below). The application shell reads them at start-up,
// each with the default given, and writes them back at shutdown.
//
// Reading and writing is safe from any thread.

#include <cstdint>

inline constexpr const char* SettingsColorKey = "Color";
inline constexpr const char* SettingMergeEqualize = "MergeEqualize";
inline constexpr const char* SettingMergeFixBlackLevel = "MergeFixBlackLevel";
inline constexpr const char* SettingMergeMaxWhiteAdjust = "MergeMaxWhiteAdjust";
inline constexpr const char* SettingMergeCollapseToMean = "MergeCollapseToMean";
inline constexpr const char* SettingExtractAllWhite = "ExtractAllWhite";

inline constexpr std::int32_t DefaultMergeMaxWhiteAdjust = 200;

// Merging stretches every input layer onto the range common to all of them
// (default false).
bool MergeEqualize();
void SetMergeEqualize(bool Value);
// With MergeEqualize the common range starts at 0 (default false).
bool MergeFixBlackLevel();
void SetMergeFixBlackLevel(bool Value);
// The largest white percentage that merging applies (default 200).
std::int32_t MergeMaxWhiteAdjust();
void SetMergeMaxWhiteAdjust(std::int32_t Value);
// Reducing a colour array to one channel always takes the mean of the three
// components (default false).
bool MergeCollapseToMean();
void SetMergeCollapseToMean(bool Value);
// Extracting all channels of a colour image also extracts its white part
// (default false).
bool ExtractAllWhite();
void SetExtractAllWhite(bool Value);
