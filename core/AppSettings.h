#pragma once
// Application-wide settings that the application shell holds for the whole
// run and that the lower layers read: the percentile pair of the histograms,
// the letter-case rule of XML names, and the folder the user chose for user
// files. The shell reads them from the settings store at start-up (under the
// value names below), changes them from the options dialog and writes them
// back at shutdown, except XmlIgnoreCase, which is only read.
//
// Reading and writing is safe from any thread.

#include <string>

// Value names in the application's settings.
inline constexpr const char* SettingLoPercentF = "LoPercentF";
inline constexpr const char* SettingHiPercentF = "HiPercentF";
inline constexpr const char* SettingXmlIgnoreCase = "XmlIgnoreCase";
inline constexpr const char* SettingsFoldersKey = "Folders";
inline constexpr const char* SettingUserFolderPath = "UserFolderPath";

inline constexpr double DefaultLoPercentF = 0.5;
inline constexpr double DefaultHiPercentF = 99.5;

// Low and high percentage of the application-wide percentile pair.
double LoPercentF();
double HiPercentF();
void SetLoPercentF(double value);
void SetHiPercentF(double value);
// XML names compare without regard to letter case (default false).
bool XmlIgnoreCase();
void SetXmlIgnoreCase(bool value);
// The folder the user chose for user files; empty until one is chosen.
std::string UserFolderPath();
void SetUserFolderPath(std::string value);
