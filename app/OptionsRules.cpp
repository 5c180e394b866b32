/*
 * Holds the rules behind the options dialog, working on a plain TOptionsValues instead of on
 * controls. LoadOptions fills the values from the current settings, the Changed functions keep the
 * percentile fields consistent while they are edited, and ApplyOptions validates the values,
 * stores them and writes the settings. Choices travel as positions in the Option arrays, with -1
 * for a setting that matches no item.
 */
#include "app/OptionsRules.h"

#include <cmath>

#include "app/AppRegistry.h"
#include "app/ShellSettings.h"
#include "core/AppSettings.h"
#include "core/ScaleDefs.h"
#include "core/ServerInterfaces.h"
#include "core/SystemUtils.h"
#include "display/ColorSettings.h"
#include "display/DisplayUtils.h"
#include "display/ViewerSettings.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/WindowSettings.h"
#include "files/FileCommands.h"
#include "files/VideoSettings.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SOptionsResolution8K, "4320p UHD 8K");
RESOURCE_STRING(SOptionsResolution4K, "2160p UHD 4K");
RESOURCE_STRING(SOptionsResolutionFullHD, "1080p Full HD");
RESOURCE_STRING(SOptionsResolutionHD, "720p HDTV");
RESOURCE_STRING(SOptionsResolutionPAL, "576p PAL");
RESOURCE_STRING(SOptionsResolutionNTSC, "480p NTSC");
RESOURCE_STRING(SOptionsBitrateField, "Encode at specified bitrate:");
RESOURCE_STRING(SOptionsBadBitrate, "The bitrate \"%s\" is not a whole number of kbps.");

constexpr std::int32_t DefaultResolutionItem = 2;  // 1080p

template <class T, std::size_t N>
std::int32_t IndexIn(const std::array<T, N>& Items, T Value) {
    for (std::size_t i = 0; i < N; ++i)
        if (Items[i] == Value) return static_cast<std::int32_t>(i);
    return -1;
}

// The array is passed only for its length N, which the compiler deduces from its type.
template <std::size_t N>
bool InRange(std::int32_t Index, const std::array<TScanMode, N>&) {
    return Index >= 0 && static_cast<std::size_t>(Index) < N;
}

}  // namespace

std::int32_t ScanModeItem(TScanMode Mode) { return IndexIn(OptionScanModes, Mode); }

TStrings ScanModeItems() {
    TStrings items;
    for (TScanMode m : OptionScanModes) items.push_back(ScanModeLongName(m));
    return items;
}

std::int32_t ContainerItem(std::string_view Ext) { return IndexIn(OptionContainers, FormatIdFromExt(Ext)); }

TStrings ContainerItems() {
    TStrings items;
    for (TFormatId id : OptionContainers) items.push_back(FormatDisplayName(id));
    return items;
}

// The order has to match OptionResolutions, because ShowResolution and StoredResolution use the
// same index for both.
TStrings ResolutionItems() {
    TStrings items;
    for (const TResourceString* rs : {&SOptionsResolution8K, &SOptionsResolution4K, &SOptionsResolutionFullHD,
                                      &SOptionsResolutionHD, &SOptionsResolutionPAL, &SOptionsResolutionNTSC})
        items.push_back(LoadResString(*rs));
    return items;
}

// An unchecked limit still preselects 1080p, so that ticking the box starts from a usable item. A
// positive limit that is not among the items gives a checked box with index -1.
void ShowResolution(std::int32_t MaxResolution, bool& Checked, std::int32_t& Index) {
    Checked = MaxResolution > 0;
    Index = Checked ? IndexIn(OptionResolutions, MaxResolution) : DefaultResolutionItem;
}

// An unchecked box and an index outside the list both give 0, which ShowResolution shows as
// unchecked.
std::int32_t StoredResolution(bool Checked, std::int32_t Index) {
    if (!Checked || Index < 0 || static_cast<std::size_t>(Index) >= OptionResolutions.size()) return 0;
    return OptionResolutions[static_cast<std::size_t>(Index)];
}

// Exact halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2 and 99.5 gives 100.
double RoundHalfEven(double Value) {
    const double f = std::floor(Value);
    const double d = Value - f;
    if (d > 0.5) return f + 1;
    if (d < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

bool PercentilesSymmetric(double Black, double White) { return RoundHalfEven(Black) + RoundHalfEven(White) == 100; }

// The lock and the symmetry exclude each other, since a black level held at 0 could not follow the
// white one. Unlocking only enables the field again; the earlier black value and the symmetry do
// not come back.
void LockBlackChanged(TOptionsValues& V) {
    if (V.LockBlack) {
        V.Symmetry = false;
        V.Black = 0;
        V.BlackEnabled = false;
    } else {
        V.BlackEnabled = true;
    }
}

// Turning symmetry on releases the lock and takes Black as the leading value: 2 gives a White of
// 98. Turning it off leaves both values as they are.
void SymmetryChanged(TOptionsValues& V) {
    if (!V.Symmetry) return;
    V.LockBlack = false;
    V.BlackEnabled = true;
    V.White = 100 - V.Black;
}

// Writes White directly and does not call WhiteChanged, so the two functions cannot call each
// other in a circle.
void BlackChanged(TOptionsValues& V) {
    if (V.Symmetry) V.White = 100 - V.Black;
}

void WhiteChanged(TOptionsValues& V) {
    if (V.Symmetry) V.Black = 100 - V.White;
}

// Sets all five fields itself, so the result does not depend on the state before; the pair adds up
// to 100, as Symmetry requires.
void ResetPercentiles(TOptionsValues& V) {
    V.LockBlack = false;
    V.BlackEnabled = true;
    V.Black = 0.5;
    V.White = 99.5;
    V.Symmetry = true;
}

TOptionsValues LoadOptions() {
    TOptionsValues v;
    const TShellSettings& shell = ShellSettings();
    v.PromptOnClose = WindowSettings().PromptOnClose;
    v.FitOnZoom = WindowSettings().FitOnZoom;
    v.SmoothZoom = SmoothZoom();
    v.ZoomOnShow = ZoomOnShow();
    v.ContinuousLoop = ContinuousLoop();
    v.UseDefaults = ScaleDefaults().UseDefaults;
    v.WheelZoomEnabled = WheelZoomEnabled();

    // A mode that is not offered gives -1, and ApplyOptions then keeps the stored mode instead of
    // replacing it. The container below works the same way.
    v.MonoIndex = ScanModeItem(DefScanMonochrome());
    v.ColorIndex = ScanModeItem(DefScanColor());
    v.FullRangeBytes = FullRangeBytes();
    v.Black = LoPercentF();
    v.White = HiPercentF();
    // Symmetry is worked out from the two percentiles here, not read from a setting. An active
    // lock clears it again just below and shows Black as 0.
    v.Symmetry = PercentilesSymmetric(v.Black, v.White);
    v.LockBlack = LockBlackToZero();
    // the lock applies after the values
    LockBlackChanged(v);

    v.MergeEqualize = MergeEqualize();
    v.MergeFixBlackLevel = MergeFixBlackLevel();
    v.MergeCollapseToMean = MergeCollapseToMean();

    v.Folder = GetUserFilesFolder(false);
    v.AutoSubFolders = AutoSubFolders();
    v.TiffCompatibility = TiffCompatibility();
    v.TiffShiftToScale = TiffShiftToScale();

    v.ContainerIndex = ContainerItem(VideoSettings::DefaultContainer());
    v.EncodeQuality = shell.EncodeQuality;
    v.Quality = VideoSettings::DefaultQuality();
    v.BitrateText = std::to_string(VideoSettings::DefaultBitrate());
    ShowResolution(MaxResolution(), v.ResolutionChecked, v.ResolutionIndex);

    v.EnableHomeTab = shell.EnableHomeTab;
    v.ResetRibbon = false;
    v.MaxTimerRes = shell.MaxTimerRes;
    v.UpdateChecks = shell.UpdateChecks;
    // The dialog asks the opposite of what is stored, so the value is inverted here and again in
    // ApplyOptions.
    v.DisableLanguages = !shell.LanguageEnabled;
    return v;
}

// The text is read as 64 bits and then held to the 32-bit range, so 3000000000 is refused with a
// message instead of overflowing. ApplyOptions relies on this when it converts the same text. The
// error carries the field's label along with the message.
std::optional<TOptionsError> ValidateOptions(const TOptionsValues& V) {
    std::int64_t bitrate = 0;
    if (!TryStrToInt64(V.BitrateText, bitrate) || bitrate < INT32_MIN || bitrate > INT32_MAX)
        return TOptionsError{LoadResString(SOptionsBitrateField),
                             Format(LoadResString(SOptionsBadBitrate), {V.BitrateText})};
    return std::nullopt;
}

// Returns false with no setting changed when validation fails; Error may be null. ShownLo and
// ShownHi are compared with the percentiles read back after storing, so open views are signalled
// only if the stored pair really differs from them.
bool ApplyOptions(const TOptionsValues& V, double ShownLo, double ShownHi, TObject* Sender, TOptionsError* Error) {
    // every value is checked before anything changes
    if (const auto error = ValidateOptions(V)) {
        if (Error) *Error = *error;
        return false;
    }
    TShellSettings& shell = ShellSettings();
    // 1. General
    WindowSettings().PromptOnClose = V.PromptOnClose;
    WindowSettings().FitOnZoom = V.FitOnZoom;
    SetSmoothZoom(V.SmoothZoom);
    SetZoomOnShow(V.ZoomOnShow);
    SetContinuousLoop(V.ContinuousLoop);
    ScaleDefaults().UseDefaults = V.UseDefaults;
    SetWheelZoomEnabled(V.WheelZoomEnabled);
    // 2. scan modes (only a selected item counts)
    if (InRange(V.MonoIndex, OptionScanModes)) SetDefScanMonochrome(OptionScanModes[std::size_t(V.MonoIndex)]);
    // With nothing selected the index is -1 and the stored default stays.
    if (InRange(V.ColorIndex, OptionScanModes)) SetDefScanColor(OptionScanModes[std::size_t(V.ColorIndex)]);
    SetFullRangeBytes(V.FullRangeBytes);
    // 3. percentiles, the lower one first
    if (V.Black <= V.White) {
        SetLoPercentF(V.Black);
        SetHiPercentF(V.White);
    } else {
        // Values entered the wrong way round are exchanged: Black 98 and White 2 are stored as 2
        // and 98.
        SetLoPercentF(V.White);
        SetHiPercentF(V.Black);
    }
    SetLockBlackToZero(V.LockBlack);
    // 4. open views pick up new percentiles
    if ((LoPercentF() != ShownLo || HiPercentF() != ShownHi) && TheApplicationServer)
        TheApplicationServer->SignalPercentiles(Sender);
    // 5. colour merge, folders, TIFF
    SetMergeEqualize(V.MergeEqualize);
    SetMergeFixBlackLevel(V.MergeFixBlackLevel);
    SetMergeCollapseToMean(V.MergeCollapseToMean);
    SetUserFolderPath(V.Folder);
    SetAutoSubFolders(V.AutoSubFolders);
    SetTiffCompatibility(V.TiffCompatibility);
    SetTiffShiftToScale(V.TiffShiftToScale);
    // 6. video
    if (V.ContainerIndex >= 0 && static_cast<std::size_t>(V.ContainerIndex) < OptionContainers.size())
        VideoSettings::SetDefaultContainer(FormatDefaultExt(OptionContainers[std::size_t(V.ContainerIndex)]));
    shell.EncodeQuality = V.EncodeQuality;
    VideoSettings::SetDefaultQuality(V.Quality);
    // Cannot meet a malformed or too large number, because ValidateOptions has already accepted
    // this text.
    VideoSettings::SetDefaultBitrate(StrToInt(V.BitrateText));
    // Unlike the scan modes and the container, a missing selection here does change the setting:
    // it stores 0.
    SetMaxResolution(StoredResolution(V.ResolutionChecked, V.ResolutionIndex));
    // 7. tabs
    shell.EnableHomeTab = V.EnableHomeTab;
    // LoadOptions does not fill this optional value, so the stored tab stays unless the caller
    // sets one.
    if (V.StartupTab) shell.StartupTab = *V.StartupTab;
    // 8. system
    shell.MaxTimerRes = V.MaxTimerRes;
    shell.UpdateChecks = V.UpdateChecks;
    // LoadOptions starts this at false each time, so applying the options without ticking it again
    // clears an earlier request.
    shell.ResetRibbon = V.ResetRibbon;
    // Put into effect at once, besides being stored.
    SetHighTimerResolution(shell.MaxTimerRes);
    // 9. languages
    shell.LanguageEnabled = !V.DisableLanguages;
    // 10. the store
    WriteSettings();
    return true;
}
