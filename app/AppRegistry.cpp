/*
 * Moves the program's settings between the store and the variables that hold them. A table gives
 * each setting a key, a value name, a stored type and a pair of closures; reading hands the
 * getter's value to the store as the fallback and passes the answer to the setter, writing sends
 * the getter's value out. The lens and scale-bar lists vary in length, so they go beside the
 * table, one numbered subkey per entry. Both directions use a helper whose open key moves as they
 * work, so each stage first opens its own key from the root.
 */
#include "app/AppRegistry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <type_traits>

#include "app/ShellSettings.h"
#include "core/AppSettings.h"
#include "core/RegistryHelper.h"
#include "core/ScaleDefs.h"
#include "core/ServerInterfaces.h"
#include "core/SystemUtils.h"
#include "display/ColorSettings.h"
#include "display/DisplayModes.h"
#include "display/Histogram.h"
#include "display/ViewerSettings.h"
#include "documents/ApplicationServer.h"
#include "documents/AttachmentSettings.h"
#include "documents/ImageAgent.h"
#include "documents/UndoRedo.h"
#include "documents/WindowSettings.h"
#include "files/FileCommands.h"
#include "files/FileSettings.h"
#include "files/VideoSettings.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

constexpr TSettingUse R = TSettingUse::Read;
constexpr TSettingUse RW = TSettingUse::ReadWrite;

// Picks the stored type from the C++ type at compile time, so a row built by Value cannot name a
// type that differs from its closures. What is not one of the first four falls through to String;
// a new alternative in TSettingValue needs a branch here as well as cases in ReadValue and
// WriteValue.
template <class T>
constexpr TSettingType TypeOf() {
    if constexpr (std::is_same_v<T, bool>) return TSettingType::Bool;
    else if constexpr (std::is_same_v<T, std::int32_t>) return TSettingType::Integer;
    else if constexpr (std::is_same_v<T, double>) return TSettingType::Float;
    else if constexpr (std::is_same_v<T, std::int64_t>) return TSettingType::Int64;
    else return TSettingType::String;
}

// A setting held behind a getter and a setter of type T.
template <class T, class Get, class Set>
TSetting Value(std::string_view key, std::string_view name, TSettingUse use, Get get, Set set) {
    // T(get()) fixes which alternative the variant holds, and std::get<T> in the setter asks for
    // the same one, so Type, Get and Set agree. A value holding another alternative makes std::get
    // throw std::bad_variant_access. The getter and setter are copied into the closures, which
    // outlive this call.
    return {key, name, TypeOf<T>(), use, [get] { return TSettingValue(T(get())); },
            [set](const TSettingValue& v) { set(std::get<T>(v)); }};
}

// A setting held in a field of a settings record.
template <class S, class F>
TSetting Field(std::string_view key, std::string_view name, TSettingUse use, S& (*settings)(), F S::*field) {
    // whole numbers of up to 32 bits are stored as Integer
    using T = std::conditional_t<std::is_integral_v<F> && !std::is_same_v<F, bool> && sizeof(F) <= 4, std::int32_t, F>;
    // The record is fetched through settings() on each call, not when the row is built, so the
    // table keeps no reference to it. A 16-bit field, for instance, is widened to std::int32_t on
    // the way out and cast back to F on the way in; a std::int64_t field keeps its own type.
    return Value<T>(key, name, use, [=] { return T(settings().*field); }, [=](T v) { settings().*field = F(v); });
}

// A scan mode, stored as its ordinal; a value outside the modes reads as dmAbsolute.
TSetting ScanMode(std::string_view name, TScanMode (*get)(), void (*set)(TScanMode)) {
    // The stored number passes through ValidScanMode before the setter sees it. The key repeats
    // the text of displayModes in MakeTable, so these rows and the four Display Modes rows after
    // them form one section that is opened once.
    return Value<std::int32_t>(
        "Interface\\Viewer\\Display Modes", name, RW, [get] { return std::int32_t(get()); },
        [set](std::int32_t v) { set(ValidScanMode(v)); });
}

// Row order matters in two ways. ForEachSection opens a key only when it differs from the previous
// row's, so rows of one key belong together; a row placed elsewhere costs another opening. Setters
// also run in this order while reading, so one that depends on another setting needs its row after
// it.
std::vector<TSetting> MakeTable() {
    // The views in the rows point at these literals, which last as long as the program, so they
    // stay valid after this function returns.
    const char* const reticle = "Attachments\\Reticle";
    const char* const roi = "Attachments\\ROI";
    const char* const calibration = "Calibration";
    const char* const windows = "Interface\\Windows";
    const char* const language = "Interface\\Language";
    const char* const tabs = "Interface\\Tabs";
    const char* const viewer = "Interface\\Viewer";
    const char* const displayModes = "Interface\\Viewer\\Display Modes";
    const char* const storage = "Storage";
    const char* const folders = "Storage\\Folders";
    const char* const recent = "Storage\\Recent";
    const char* const video = "Storage\\Video";
    const char* const system = "System";
    using C = TCalibrationSettings;
    using U = TUndoSettings;
    using A = TShellSettings;
    using namespace VideoSettings;
    // In the SettingAutoBarQuantum row the clamp to 2e9 either way keeps the rounded number inside
    // std::int32_t, whose upper limit is 2147483647. std::lround takes halves away from zero, so
    // 2.5 is stored as 3 and read back as 3.0.
    return {
        Field(reticle, "DefaultColor", R, &ReticleSettings, &TReticleSettings::DefaultColor),
        Field(reticle, "DefaultMode", R, &ReticleSettings, &TReticleSettings::DefaultMode),
        Field(roi, "Persistent", RW, &ROISettings, &TROISettings::Persistent),
        Field(roi, "HitDelta", RW, &ROISettings, &TROISettings::HitDelta),
        Field(roi, "GrabDelta", RW, &ROISettings, &TROISettings::GrabDelta),
        Field(roi, "GrabHandles", RW, &ROISettings, &TROISettings::GrabHandles),

        Field(calibration, "ScalePosition", RW, &CalibrationSettings, &C::ScalePosition),
        Field(calibration, "ScaleBarHeight", RW, &CalibrationSettings, &C::ScaleBarHeight),
        Field(calibration, "ScaleTextMargin", RW, &CalibrationSettings, &C::ScaleTextMargin),
        Field(calibration, C::ScaleTextSizeName, RW, &CalibrationSettings, &C::ScaleTextSize),
        Field(calibration, "ScaleAdjustBurn", RW, &CalibrationSettings, &C::ScaleAdjustBurn),
        Field(calibration, C::ScaleBarRatioName, RW, &CalibrationSettings, &C::ScaleBarRatio),
        Field(calibration, C::ScaleTextRatioName, RW, &CalibrationSettings, &C::ScaleTextRatio),
        Field(calibration, SettingAutoBarRatio, RW, &ScaleDefaults, &TScaleDefaults::AutoBarRatio),
        // held as a number of units, stored whole
        Value<std::int32_t>(
            calibration, SettingAutoBarQuantum, RW,
            [] { return std::int32_t(std::lround(std::clamp(ScaleDefaults().AutoBarQuantum, -2e9, 2e9))); },
            [](std::int32_t v) { ScaleDefaults().AutoBarQuantum = v; }),
        Field(calibration, SettingUseDefaults, RW, &ScaleDefaults, &TScaleDefaults::UseDefaults),
        Field(calibration, SettingDefaultScale, RW, &ScaleDefaults, &TScaleDefaults::DefaultScale),
        Field(calibration, SettingDefaultUnit, RW, &ScaleDefaults, &TScaleDefaults::DefaultUnit),
        Field(calibration, SettingDefaultPosition, RW, &ScaleDefaults, &TScaleDefaults::DefaultPosition),
        Field(calibration, SettingDefaultShowText, RW, &ScaleDefaults, &TScaleDefaults::DefaultShowText),
        Field(calibration, "MarkerPersistence", RW, &CalibrationSettings, &C::MarkerPersistence),
        Field(calibration, "MarkerHitDelta", R, &CalibrationSettings, &C::MarkerHitDelta),
        Field(calibration, "MarkerGrabHandles", R, &CalibrationSettings, &C::MarkerGrabHandles),
        Field(calibration, "MarkerGrabDelta", R, &CalibrationSettings, &C::MarkerGrabDelta),
        Field(calibration, "MarkerNibs", R, &CalibrationSettings, &C::MarkerNibs),
        Field(calibration, "MarkerNibDelta", R, &CalibrationSettings, &C::MarkerNibDelta),
        Field(calibration, "MarkerTextEnabled", R, &CalibrationSettings, &C::MarkerTextEnabled),
        Field(calibration, "MarkerBurnAdjust", RW, &CalibrationSettings, &C::MarkerBurnAdjust),
        Field(calibration, "MarkerBurnWidth", RW, &CalibrationSettings, &C::MarkerBurnWidth),
        Field(calibration, "MarkerBurnDelta", RW, &CalibrationSettings, &C::MarkerBurnDelta),

        Value<bool>(SettingsColorKey, SettingMergeEqualize, RW, MergeEqualize, SetMergeEqualize),
        Value<bool>(SettingsColorKey, SettingMergeFixBlackLevel, RW, MergeFixBlackLevel, SetMergeFixBlackLevel),
        Value<std::int32_t>(SettingsColorKey, SettingMergeMaxWhiteAdjust, RW, MergeMaxWhiteAdjust,
                            SetMergeMaxWhiteAdjust),
        Value<bool>(SettingsColorKey, SettingMergeCollapseToMean, RW, MergeCollapseToMean, SetMergeCollapseToMean),
        Value<bool>(SettingsColorKey, SettingExtractAllWhite, RW, ExtractAllWhite, SetExtractAllWhite),

        Value<std::int32_t>(SettingsIntensityKey, SettingHistogramDefBins, R, HistogramDefBins, SetHistogramDefBins),
        Value<std::int32_t>(SettingsIntensityKey, SettingHistogramMinBins, R, HistogramMinBins, SetHistogramMinBins),
        Value<bool>(SettingsIntensityKey, SettingHistogramAutoBins, R, HistogramAutoBins, SetHistogramAutoBins),

        Field(windows, "ResetRibbon", TSettingUse::WrittenFalse, &ShellSettings, &A::ResetRibbon),
        Field(windows, "FormMaximized", RW, &ShellSettings, &A::FormMaximized),
        Field(windows, "FormLeft", RW, &ShellSettings, &A::FormLeft),
        Field(windows, "FormTop", RW, &ShellSettings, &A::FormTop),
        Field(windows, "FormWidth", RW, &ShellSettings, &A::FormWidth),
        Field(windows, "FormHeight", RW, &ShellSettings, &A::FormHeight),
        Value<bool>(windows, SettingZoomOnShow, RW, ZoomOnShow, SetZoomOnShow),
        Field(windows, SettingFitOnZoom, RW, &WindowSettings, &TWindowSettings::FitOnZoom),
        Field(windows, SettingPromptOnClose, RW, &WindowSettings, &TWindowSettings::PromptOnClose),
        Field(windows, "IconMain", R, &ShellSettings, &A::IconMain),
        Field(windows, "IconImage", R, &ShellSettings, &A::IconImage),
        Field(windows, "IconModule", R, &ShellSettings, &A::IconModule),
        Field(windows, "IconModuleLock", R, &ShellSettings, &A::IconModuleLock),

        Field(language, "Enabled", RW, &ShellSettings, &A::LanguageEnabled),
        Field(language, "LanguageFolder", RW, &ShellSettings, &A::LanguageFolder),
        Field(language, "ResourceFolder", RW, &ShellSettings, &A::ResourceFolder),
        Field(language, "CurrentFile", RW, &ShellSettings, &A::CurrentFile),
        Field(language, "ErrorMode", RW, &ShellSettings, &A::ErrorMode),

        Field(tabs, "EnableHomeTab", RW, &ShellSettings, &A::EnableHomeTab),
        Field(tabs, "StartupTab", RW, &ShellSettings, &A::StartupTab),

        Value<bool>(viewer, SettingSmoothZoom, RW, SmoothZoom, SetSmoothZoom),
        Value<bool>(viewer, SettingRefreshOnRelease, R, RefreshOnRelease, SetRefreshOnRelease),
        Value<bool>(viewer, SettingRefreshOnTrack, R, RefreshOnTrack, SetRefreshOnTrack),
        Value<std::int32_t>(viewer, SettingViewerDefaultFrameRate, RW, ViewerDefaultFrameRate,
                            SetViewerDefaultFrameRate),
        Value<bool>(viewer, SettingEnforceFrameRate, RW, EnforceFrameRate, SetEnforceFrameRate),
        Value<bool>(viewer, SettingContinuousLoop, RW, ContinuousLoop, SetContinuousLoop),
        Value<bool>(viewer, SettingAllowMovieTStep, R, AllowMovieTStep, SetAllowMovieTStep),
        Value<bool>(viewer, SettingWheelZoomEnabled, RW, WheelZoomEnabled, SetWheelZoomEnabled),
        Value<std::int32_t>(viewer, SettingWheelZoomDelta, RW, WheelZoomDelta, SetWheelZoomDelta),

        ScanMode(SettingDefScanMonochrome, DefScanMonochrome, SetDefScanMonochrome),
        ScanMode(SettingDefScanColor, DefScanColor, SetDefScanColor),
        ScanMode(SettingDefScanComplex, DefScanComplex, SetDefScanComplex),
        Value<bool>(displayModes, SettingFullRangeBytes, RW, FullRangeBytes, SetFullRangeBytes),
        Value<double>(displayModes, SettingLoPercentF, RW, LoPercentF, SetLoPercentF),
        Value<double>(displayModes, SettingHiPercentF, RW, HiPercentF, SetHiPercentF),
        Value<bool>(displayModes, SettingLockBlackToZero, RW, LockBlackToZero, SetLockBlackToZero),

        Value<bool>(storage, "UseOldDialogs", R, UseOldDialogs, SetUseOldDialogs),
        Value<bool>(storage, SettingUseOldFileStream, R, UseOldFileStream, SetUseOldFileStream),
        Field(storage, "CopyROIChordTable", RW, &ShellSettings, &A::CopyROIChordTable),
        Value<bool>(storage, SettingExifReadData, RW, ExifReadData, SetExifReadData),
        Value<bool>(storage, SettingExifResolveRatios, RW, ExifResolveRatios, SetExifResolveRatios),
        Value<bool>(storage, SettingExifReadMakerNote, RW, ExifReadMakerNote, SetExifReadMakerNote),
        Value<std::int32_t>(storage, SettingJpegQuality, RW, JpegQuality, SetJpegQuality),
        Value<std::int32_t>(storage, SettingPngCompression, RW, PngCompression, SetPngCompression),
        Value<std::int32_t>(storage, SettingPngRead2BitAs, RW, PngRead2BitAs, SetPngRead2BitAs),
        Value<std::int32_t>(storage, SettingTiffDpi, RW, TiffDpi, SetTiffDpi),
        Value<bool>(storage, SettingTiffMetaData, RW, TiffMetaData, SetTiffMetaData),
        Value<bool>(storage, SettingTiffCompatibility, RW, TiffCompatibility, SetTiffCompatibility),
        Value<bool>(storage, SettingTiffShiftToScale, RW, TiffShiftToScale, SetTiffShiftToScale),
        Value<std::int64_t>(storage, SettingTiffBigThreshold, RW, TiffBigThreshold, SetTiffBigThreshold),
        Value<bool>(storage, SettingXmlIgnoreCase, R, XmlIgnoreCase, SetXmlIgnoreCase),
        // only 0 and 1 are taken: any other value keeps the one in force
        Value<std::int32_t>(storage, SettingXmlBinaryCode, R, XmlBinaryCode, SetXmlBinaryCode),

        Value<std::string>(folders, SettingUserFolderPath, RW, UserFolderPath, SetUserFolderPath),
        Value<bool>(folders, "AutoSubFolders", RW, AutoSubFolders, SetAutoSubFolders),
        Value<std::string>(folders, "LastOpenFolder", RW, LastOpenFolder, SetLastOpenFolder),
        Value<std::string>(folders, "LastSaveFolder", RW, LastSaveFolder, SetLastSaveFolder),

        Field(recent, "MaxRecentDocs", RW, &ShellSettings, &A::MaxRecentDocs),

        Value<std::string>(video, SettingLibAVPath, R, LibAVPath, SetLibAVPath),
        Value<std::string>(video, SettingLibAVFolder, R, LibAVFolder, SetLibAVFolder),
        Value<std::string>(video, SettingFFMpegInput, R, FFMpegInput, SetFFMpegInput),
        Value<std::string>(video, SettingFFMpegOutputVBR, R, FFMpegOutputVBR, SetFFMpegOutputVBR),
        Value<std::string>(video, SettingFFMpegOutputCBR, R, FFMpegOutputCBR, SetFFMpegOutputCBR),
        Value<std::int32_t>(video, SettingFFMpegThreadMode, R, FFMpegThreadMode, SetFFMpegThreadMode),
        Value<std::string>(video, SettingDefaultCodec, R, DefaultCodec, SetDefaultCodec),
        Value<std::string>(video, SettingDefaultContainer, RW, DefaultContainer, SetDefaultContainer),
        Value<std::int32_t>(video, SettingDefaultFrameRate, RW, DefaultFrameRate, SetDefaultFrameRate),
        Value<std::int32_t>(video, SettingDefaultBitrate, RW, DefaultBitrate, SetDefaultBitrate),
        Value<std::int32_t>(video, SettingDefaultQuality, RW, DefaultQuality, SetDefaultQuality),
        Field(video, "EncodeQuality", RW, &ShellSettings, &A::EncodeQuality),
        Value<std::int32_t>(video, "MaxResolution", RW, MaxResolution, SetMaxResolution),

        Field(system, "AppTitle", R, &ShellSettings, &A::AppTitle),
        Field(system, "AppName", R, &ShellSettings, &A::AppName),
        Field(system, "AppTag", R, &ShellSettings, &A::AppTag),
        Field(system, "Service", R, &ShellSettings, &A::Service),
        Field(system, "MemoryType", R, &ShellSettings, &A::MemoryType),
        Field(system, "MaxBuffer", R, &ShellSettings, &A::MaxBuffer),
        Field(system, "MaxTimerRes", RW, &ShellSettings, &A::MaxTimerRes),
        Field(system, "SplashMinTime", R, &ShellSettings, &A::SplashMinTime),
        Field(system, "SplashAnnotate", R, &ShellSettings, &A::SplashAnnotate),
        Field(system, "UndoEnable", RW, &UndoSettings, &U::UndoEnable),
        Field(system, "UndoMaxLevels", RW, &UndoSettings, &U::UndoMaxLevels),
        Field(system, "UndoMinLevels", RW, &UndoSettings, &U::UndoMinLevels),
        Field(system, "UndoOnDisk", RW, &UndoSettings, &U::UndoOnDisk),
        Field(system, "UndoMemSize", RW, &UndoSettings, &U::UndoMemSize),
        Field(system, "UndoDiskSize", RW, &UndoSettings, &U::UndoDiskSize),
        Field(system, "UndoPageFile", RW, &UndoSettings, &U::UndoPageFile),
        Field(system, "UndoFitWindow", RW, &UndoSettings, &U::UndoFitWindow),
        Field(system, "UpdateChecks", RW, &ShellSettings, &A::UpdateChecks),
        Field(system, "LastUpdate", RW, &ShellSettings, &A::LastUpdate),
        Field(system, "InfoURL", R, &ShellSettings, &A::InfoURL),
        Field(system, "HttpTimeout", R, &ShellSettings, &A::HttpTimeout),
        Field(system, "DownloadInstaller", R, &ShellSettings, &A::DownloadInstaller),
        Field(system, "AllowTypeDemotion", RW, &ShellSettings, &A::AllowTypeDemotion),
        Field(system, "ShowShutdownErrors", R, &ShellSettings, &A::ShowShutdownErrors),
    };
}

// Opens the key below the application's root, creating what is missing.
bool OpenSection(TRegistryHelper& Reg, std::string_view Key) { return Reg.OpenRootKey(AppSettingsRoot, Key, true); }

// Asks the store for the value with the variable's present one as the fallback, so the caller can
// pass the result to Set whether or not the store had anything to give.
TSettingValue ReadValue(const TRegistryHelper& Reg, const TSetting& S) {
    // The std::get calls below rely on Get returning the alternative that S.Type names. Value
    // ensures that by deriving both from T; a row built by hand must keep the same pairing.
    const TSettingValue current = S.Get();
    switch (S.Type) {
        case TSettingType::Bool: return Reg.GetBool(S.Name, std::get<bool>(current));
        case TSettingType::Integer: return Reg.GetInteger(S.Name, std::get<std::int32_t>(current));
        case TSettingType::Float: return Reg.GetFloat(S.Name, std::get<double>(current));
        case TSettingType::String: return Reg.GetString(S.Name, std::get<std::string>(current));
        case TSettingType::Int64: return Reg.GetInt64(S.Name, std::get<std::int64_t>(current));
    }
    // Reached only for a Type outside the five cases; the variable then keeps its value.
    return current;
}

// Stores one setting under the key that is open at the time, so S.Key must have been opened before
// the call, as ForEachSection does.
void WriteValue(TRegistryHelper& Reg, const TSetting& S) {
    // A WrittenFalse setting is not asked for its value, so a true in the store lasts until the
    // next writing. The variant holds a bool in this case, so such a row must have Type Bool, or
    // std::get below throws.
    const TSettingValue v = S.Use == TSettingUse::WrittenFalse ? TSettingValue(false) : S.Get();
    switch (S.Type) {
        case TSettingType::Bool: Reg.PutBool(S.Name, std::get<bool>(v)); break;
        case TSettingType::Integer: Reg.PutInteger(S.Name, std::get<std::int32_t>(v)); break;
        case TSettingType::Float: Reg.PutFloat(S.Name, std::get<double>(v)); break;
        case TSettingType::String: Reg.PutString(S.Name, std::get<std::string>(v)); break;
        case TSettingType::Int64: Reg.PutInt64(S.Name, std::get<std::int64_t>(v)); break;
    }
}

// Reads (or writes) the settings of the table, opening each key afresh.
template <class F>
void ForEachSection(TRegistryHelper& Reg, bool Writing, F Each) {
    // The key and the outcome of its last opening are kept together. opened starts false so that
    // the first row opens its key in any case, and a key that failed to open is tried again for
    // the next row that names it.
    std::string_view open;
    bool opened = false;
    for (const TSetting& s : SettingsTable()) {
        // The skip comes before the opening because opening creates the key: a section whose rows
        // are all Read, such as Attachments\Reticle, is not touched by writing.
        if (Writing && s.Use == TSettingUse::Read) continue;
        if (s.Key != open || !opened) {
            open = s.Key;
            opened = OpenSection(Reg, s.Key);
        }
        // Each must leave the helper's open key where it is, since the next row of the same
        // section uses it without another opening. Rows whose key did not open are passed over.
        if (opened) Each(s);
    }
}

// Runs a read or write of a list; the store's errors leave the rest to run.
template <class F>
void Guarded(F f) {
    // What f did before it threw stays done. A list whose reading breaks off halfway, say, keeps
    // the entries added so far, and the caller goes on with its next step.
    try {
        f();
    } catch (...) {
    }
}

// The subkeys of the open key and its "Active" value.
std::vector<std::string> ListEntries(TRegistryHelper& Reg, std::int32_t& Active) {
    // Both are taken while the list key itself is open, since OpenEntry later moves the helper
    // into a subkey. Without a stored value Active becomes -1, which stands for no active entry.
    Active = Reg.GetInteger("Active", -1);
    return Reg.GetKeyNames();
}

// Reopens the list key and the entry's subkey (without creating it).
bool OpenEntry(TRegistryHelper& Reg, const char* ListKey, const std::string& Name) {
    // The path is walked again for each entry because the previous one left the helper inside its
    // own subkey, while Name counts from the list key. When the list key does not open, && stops
    // the second call from looking for Name somewhere else.
    return OpenSection(Reg, ListKey) && Reg.OpenKey(Name, false);
}

// Deletes every subkey of the list key and writes Active; false when the key
// cannot be opened.
bool ClearEntries(TRegistryHelper& Reg, const char* ListKey, std::int32_t Active) {
    if (!OpenSection(Reg, ListKey)) return false;
    // Old subkeys go first because the new list may be shorter: writing three entries over five
    // would leave "3" and "4" behind, and the next reading would take them for entries.
    for (const std::string& name : Reg.GetKeyNames()) Reg.DeleteKey(name);
    // Has to come before OpenNewEntry moves the helper into a subkey, or Active would land in an
    // entry instead of beside the entries.
    Reg.PutInteger("Active", Active);
    return true;
}

// Opens the list key again and makes the subkey named by the decimal index, so entry 0 goes to
// "0". The helper stays in that subkey, where the caller's Put calls then write.
bool OpenNewEntry(TRegistryHelper& Reg, const char* ListKey, NativeInt Index) {
    return OpenSection(Reg, ListKey) && Reg.OpenKey(std::to_string(Index), true);
}

}  // namespace

// The local static is built on the first call and returned unchanged afterwards. Its rows hold
// closures rather than values, so the table does not go out of date when a variable changes.
const std::vector<TSetting>& SettingsTable() {
    static const std::vector<TSetting> table = MakeTable();
    return table;
}

// Replaces the server's lens list with the stored one. Without a server, a list or the key it
// returns before Clear, so the present list stays as it is. One lens is added for each subkey
// name, in the order of the names, which keeps positions in step with the stored active index.
void ReadLenses(TRegistryHelper& Reg) {
    TObjectives* lenses = TheApplicationServer ? TheApplicationServer->Lenses() : nullptr;
    if (!lenses || !OpenSection(Reg, SettingsLensesKey)) return;
    std::int32_t active = -1;
    // Fetched before Clear, so an exception here leaves the old list whole.
    const std::vector<std::string> names = ListEntries(Reg, active);
    lenses->Clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // These values stand when the subkey does not open or lacks a value: a name made from the
        // position, as in "Lens0", and 1.0 for both numbers. The lens is added even then, because
        // leaving it out would shift the later ones against active.
        TObjective lens = TObjective::Create(Format("Lens%d", {static_cast<std::int64_t>(i)}), 1.0, 1.0);
        if (OpenEntry(Reg, SettingsLensesKey, names[i])) {
            lens.FName = Reg.GetString("Name", lens.FName);
            lens.FLens = Reg.GetFloat("Magnification", lens.FLens);
            lens.FExtra = Reg.GetFloat("Extra", lens.FExtra);
        }
        lenses->Add(lens);
    }
    // An empty list ends with -1, whatever number the store held; otherwise the stored index
    // follows in a second call.
    lenses->SetActive(-1);
    if (!names.empty()) lenses->SetActive(active);
}

// Rewrites the whole list, not just changed entries: ClearEntries empties the key and records the
// active index, then each lens gets a subkey of its own. The value names must match those
// ReadLenses asks for.
void WriteLenses(TRegistryHelper& Reg) {
    const TObjectives* lenses = TheApplicationServer ? TheApplicationServer->Lenses() : nullptr;
    // The || keeps lenses->Active() from being called through a null pointer.
    if (!lenses || !ClearEntries(Reg, SettingsLensesKey, lenses->Active())) return;
    for (NativeInt i = 0; i < lenses->Count(); ++i) {
        // A subkey that does not open costs only its own lens; without the skip, its values would
        // be put while the helper stands at some other key.
        if (!OpenNewEntry(Reg, SettingsLensesKey, i)) continue;
        const TObjective& lens = lenses->Items(i);
        Reg.PutString("Name", lens.FName);
        Reg.PutFloat("Magnification", lens.FLens);
        Reg.PutFloat("Extra", lens.FExtra);
    }
}

// Works like ReadLenses, except that an entry can be dropped, which is why the active index is
// worked out anew instead of being copied.
void ReadScaleBars(TRegistryHelper& Reg) {
    TScaleBars* bars = TheApplicationServer ? TheApplicationServer->ScaleBars() : nullptr;
    if (!bars || !OpenSection(Reg, SettingsScaleBarsKey)) return;
    std::int32_t active = -1;
    const std::vector<std::string> names = ListEntries(Reg, active);
    bars->Clear();
    std::int32_t kept = -1;  // the active entry's place among the kept ones
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An entry whose subkey does not open keeps these starting values and meets the same
        // length test as the others.
        TScaleInfo bar = TScaleInfo::Null();
        bar.FName = Format("ScaleBar%d", {static_cast<std::int64_t>(i)});
        if (OpenEntry(Reg, SettingsScaleBarsKey, names[i])) {
            bar.FName = Reg.GetString("Name", bar.FName);
            bar.FPixelLength = Reg.GetFloat("PixelLength", bar.FPixelLength);
            bar.FUnitLength = Reg.GetFloat("UnitLength", bar.FUnitLength);
            bar.FUnitName = Reg.GetString("UnitName", bar.FUnitName);
            bar.FBarUnits = Reg.GetFloat("BarUnits", bar.FBarUnits);
            bar.FBarPosition = Reg.GetInteger("BarPosition", bar.FBarPosition);
            bar.FShowText = Reg.GetBool("ShowText", bar.FShowText);
        }
        // a bar of no length calibrates nothing
        if (bar.FPixelLength == 0 || bar.FUnitLength == 0 || bar.FBarUnits == 0) continue;
        // Count() before Add is the place the bar is about to take. With three stored bars, active
        // 2 and the middle one dropped, one bar is in the list when i is 2, so kept becomes 1.
        if (static_cast<std::int32_t>(i) == active) kept = static_cast<std::int32_t>(bars->Count());
        bars->Add(bar);
    }
    // kept is also still -1 when the stored index names no entry, for example 5 in a list of
    // three.
    bars->SetActive(kept);
}

// Stores the list as the server has it, bars of zero length included; it is ReadScaleBars that
// leaves those out and adjusts the active index. Each bar takes seven values, under the names the
// reader uses.
void WriteScaleBars(TRegistryHelper& Reg) {
    const TScaleBars* bars = TheApplicationServer ? TheApplicationServer->ScaleBars() : nullptr;
    if (!bars || !ClearEntries(Reg, SettingsScaleBarsKey, bars->Active())) return;
    for (NativeInt i = 0; i < bars->Count(); ++i) {
        if (!OpenNewEntry(Reg, SettingsScaleBarsKey, i)) continue;
        const TScaleInfo& bar = bars->Items(i);
        Reg.PutString("Name", bar.FName);
        Reg.PutFloat("PixelLength", bar.FPixelLength);
        Reg.PutFloat("UnitLength", bar.FUnitLength);
        Reg.PutString("UnitName", bar.FUnitName);
        Reg.PutFloat("BarUnits", bar.FBarUnits);
        Reg.PutInteger("BarPosition", bar.FBarPosition);
        Reg.PutBool("ShowText", bar.FShowText);
    }
}

// The order is fixed by what depends on what: the table fills the variables first, because the
// scan-mode check, the folder step and the undo store all work from them. One helper serves every
// stage, and each stage opens the key it needs.
void ReadSettings() {
    TRegistryHelper reg;
    // Set runs for a missing value too, with the variable's own value, so a setter that limits or
    // rejects values sees the one already in force as well.
    ForEachSection(reg, false, [&](const TSetting& s) { s.Set(ReadValue(reg, s)); });

    // ValidScanMode in the table has only dealt with the stored number; CheckDefaultScanMode now
    // gets the mode in force, which also covers a start where no mode was stored.
    SetDefScanMonochrome(CheckDefaultScanMode(DefScanMonochrome()));
    SetDefScanColor(CheckDefaultScanMode(DefScanColor()));
    SetDefScanComplex(CheckDefaultScanMode(DefScanComplex()));
    // At most one of these two lines acts. If only the save folder is set, the first copies it,
    // and the second then finds nothing empty; if both are empty, both stay so.
    if (LastOpenFolder().empty() && !LastSaveFolder().empty()) SetLastOpenFolder(LastSaveFolder());
    if (LastSaveFolder().empty() && !LastOpenFolder().empty()) SetLastSaveFolder(LastOpenFolder());

    // Each list is guarded on its own, so a failure among the lenses does not keep the scale bars
    // from being read.
    Guarded([&] { ReadLenses(reg); });
    Guarded([&] { ReadScaleBars(reg); });

    // the server made its undo store before the sizes were known
    Guarded([] {
        // With no undo store, or one of another class, dynamic_cast gives null and the step is
        // passed over.
        if (TheApplicationServer)
            if (auto* undo = dynamic_cast<TUndoManager*>(TheApplicationServer->Undo())) undo->ApplySettings();
    });

    if (OpenSection(reg, "System")) {
        // The count is stored at once rather than left to WriteSettings, so a run that ends
        // without writing its settings is counted too. With no stored value the first start gives
        // 1.
        const std::int32_t runs = reg.GetInteger(SettingRunCount, 0);
        // The count stops at INT32_MAX, because adding 1 there would overflow a signed integer,
        // which C++ leaves undefined.
        ShellSettings().RunCount = runs < INT32_MAX ? runs + 1 : runs;
        reg.PutInteger(SettingRunCount, ShellSettings().RunCount);
    }
}

// The inner block sets the order at the end: the helper is destroyed first and the batch after it,
// in reverse of their declaration, and only then does Flush run, so the batch is over by the time
// the store is told to save.
void WriteSettings() {
    {
        TSettingsBatch batch;  // one save, whatever the writers below open
        TRegistryHelper reg;
        ForEachSection(reg, true, [&](const TSetting& s) { WriteValue(reg, s); });
        Guarded([&] { WriteLenses(reg); });
        Guarded([&] { WriteScaleBars(reg); });
        // Written apart from the table because it has no settings variable behind it; the file
        // name is asked for at the time of writing.
        if (OpenSection(reg, "System")) reg.PutString(SettingExeName, GetApplicationFileName());
    }
    // the store saves on its own thread: the file is written, or its failure known, once this returns
    CurrentUserStore().Flush();
}
