#pragma once
// The rules of the options dialog without the dialog: what each control
// shows for the settings in force (LoadOptions), the percentile rules, the
// lists of scan modes, containers and resolutions with the value each item
// stands for, and storing the controls back (ApplyOptions).
//
// ApplyOptions first checks every value; a value that cannot be stored (a
// bit rate that is no whole number) changes nothing and names its field.
// Then it stores every setting, tells the application server when the
// percentiles changed, switches the timer resolution and writes the settings
// store. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/FormatDefs.h"
#include "core/ObjectDefs.h"
#include "display/DisplayModes.h"

// What the controls hold.
struct TOptionsValues {
    // General
    bool PromptOnClose = true;
    bool FitOnZoom = true;
    bool SmoothZoom = true;
    bool ZoomOnShow = true;
    bool ContinuousLoop = true;
    bool UseDefaults = true;
    bool WheelZoomEnabled = true;
    // Display: the scan-mode lists' selected items (-1: none, see OptionScanModes)
    std::int32_t MonoIndex = -1;
    std::int32_t ColorIndex = -1;
    bool FullRangeBytes = true;
    double Black = 0.5;  // percent
    double White = 99.5;
    bool Symmetry = true;
    bool LockBlack = false;
    bool BlackEnabled = true;
    // Color Merge
    bool MergeEqualize = false;
    bool MergeFixBlackLevel = false;
    bool MergeCollapseToMean = false;
    // Save
    std::string Folder;
    bool AutoSubFolders = true;
    bool TiffCompatibility = false;
    bool TiffShiftToScale = false;
    // Video: the container item (-1: none, see OptionContainers), quality or bit rate
    std::int32_t ContainerIndex = -1;
    bool EncodeQuality = true;
    std::int32_t Quality = 2;
    std::string BitrateText;
    bool ResolutionChecked = false;
    std::int32_t ResolutionIndex = -1;  // see OptionResolutions
    // Interface: the start-up tab is the ribbon's tab index (-1: none);
    // unset when there is no ribbon, which leaves the setting as it is.
    bool EnableHomeTab = false;
    std::optional<std::int32_t> StartupTab;
    bool ResetRibbon = false;
    // System
    bool MaxTimerRes = true;
    bool UpdateChecks = true;
    // Language
    bool DisableLanguages = false;
};

// The modes of the scan-mode lists, in item order.
inline constexpr std::array<TScanMode, 3> OptionScanModes{dmAbsolute, dmHistogram, dmFull};
// The item of Mode in the scan-mode lists (-1: none).
std::int32_t ScanModeItem(TScanMode Mode);
// The lists' captions in the language in force.
TStrings ScanModeItems();

// The formats of the container list, in item order.
inline constexpr std::array<TFormatId, 3> OptionContainers{ffMpeg, ffAvi, ffQuickTime};
// The item of the container whose default extension is Ext (-1: none).
std::int32_t ContainerItem(std::string_view Ext);
TStrings ContainerItems();

// The heights of the resolution list, in item order, and their captions in
// the language in force ("720p HDTV"). The height is the item's value, so
// no caption is ever read back.
inline constexpr std::array<std::int32_t, 6> OptionResolutions{4320, 2160, 1080, 720, 576, 480};
TStrings ResolutionItems();
// How MaxResolution is shown: 0 or less unchecked with 1080 selected; any
// other value checked with the item of that height (none when no item has it).
void ShowResolution(std::int32_t MaxResolution, bool& Checked, std::int32_t& Index);
// What is stored: the selected height when checked, else 0 (also when
// nothing is selected).
std::int32_t StoredResolution(bool Checked, std::int32_t Index);

// A value rounded to the nearest whole number, a half to the even one.
double RoundHalfEven(double Value);
// Whether the symmetry box shows checked: the rounded black and white add up to 100.
bool PercentilesSymmetric(double Black, double White);

// The percentile rules of the Display page.
void LockBlackChanged(TOptionsValues& V);      // the lock box was clicked
void SymmetryChanged(TOptionsValues& V);       // the symmetry box (or the full-range box) was clicked
void BlackChanged(TOptionsValues& V);          // the black spin changed
void WhiteChanged(TOptionsValues& V);          // the white spin changed
void ResetPercentiles(TOptionsValues& V);      // "Reset defaults"

// The controls for the settings in force. StartupTab is left unset (the
// dialog fills it from the ribbon).
TOptionsValues LoadOptions();

// A value that cannot be stored: the field's caption and the message.
struct TOptionsError {
    std::string Field;
    std::string Message;
};
std::optional<TOptionsError> ValidateOptions(const TOptionsValues& V);

// Stores V (see above). ShownLo and ShownHi are the percentiles when the
// dialog was shown; Sender is the server notification's sender. False (and
// nothing changed) when a value cannot be stored; Error then names it.
bool ApplyOptions(const TOptionsValues& V, double ShownLo, double ShownHi, TObject* Sender,
                  TOptionsError* Error = nullptr);
