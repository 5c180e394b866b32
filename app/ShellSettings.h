#pragma once
// The application settings that belong to the shell itself: the main window's
// placement and icons, the language switch, the ribbon's tabs, the program's
// names and addresses, the recent-documents limit and what no other module
// holds ("System", the movie options' quality switch, the ROI chord-table
// copy). The settings of the other layers live with them (core/AppSettings.h,
// files/FileSettings.h, display/ViewerSettings.h, documents/UndoRedo.h and the
// like); ReadSettings and WriteSettings (app/AppRegistry.h) move both.
// Main thread only.

#include <cstdint>
#include <string>

struct TShellSettings {
    // "Interface\Windows"
    bool ResetRibbon = false;     // the options dialog asks for a fresh ribbon; always stored as false
    bool FormMaximized = true;    // the main window's placement
    std::int32_t FormLeft = 0;
    std::int32_t FormTop = 0;
    std::int32_t FormWidth = 0;
    std::int32_t FormHeight = 0;
    std::string IconMain;         // icon files in place of the built-in ones (empty: built in)
    std::string IconImage;
    std::string IconModule;
    std::string IconModuleLock;

    // "Interface\Language"
    bool LanguageEnabled = true;              // value "Enabled"
    std::string LanguageFolder = "Languages";  // handed to the language switcher
    std::string ResourceFolder = "Languages";
    std::string CurrentFile;
    std::int32_t ErrorMode = 2;               // the language switcher's error mode

    // "Interface\Tabs"
    bool EnableHomeTab = false;
    std::int32_t StartupTab = -1;

    // "Storage": stored for the options; nothing reads it.
    bool CopyROIChordTable = false;
    // "Storage\Recent": the most entries of the recent-documents list.
    std::int32_t MaxRecentDocs = 20;
    // "Storage\Video": the options dialog's choice between quality and bit rate.
    bool EncodeQuality = true;

    // "System"
    std::string AppTitle = "KELVRA";
    std::string AppName = "KELVRA";
    std::string AppTag = "Advanced scientific camera control";
    std::string Service;          // address of the support form; empty: none shown
    std::int32_t MemoryType = 0;  // stored; nothing reads it
    std::int32_t MaxBuffer = 90;  // stored; nothing reads it
    bool MaxTimerRes = true;
    std::int32_t SplashMinTime = 2000;  // milliseconds
    bool SplashAnnotate = true;
    bool UpdateChecks = true;
    double LastUpdate = 0;        // date and time (days since 30 December 1899) of the last update found
    std::string InfoURL;          // address of the update information; empty: no check
    std::int32_t HttpTimeout = 60000;  // milliseconds
    bool DownloadInstaller = true;
    bool AllowTypeDemotion = false;
    bool ShowShutdownErrors = false;
    std::int32_t RunCount = 0;    // program starts, this one included, once the settings were read
};

// The settings in force.
TShellSettings& ShellSettings();
