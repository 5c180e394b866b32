/*
 * Builds the main ribbon of a Qt application from static tables, and implements two of the widget
 * actions placed on it: a number box and a clickable list. BuildRibbonItems goes through the tabs,
 * then the groups, then the items, and records what it makes by name, so that later rows can find
 * the tab, group, menu or sub-item they belong to. Table order is therefore also build order. An
 * item is created by its kind, given its start values by Design and then added to its place.
 * Captions are registered as closures with one TLanguageTexts object, which read the same resource
 * strings again.
 */
#include "app/widgets/RibbonItems.h"

#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QDoubleSpinBox>
#include <QToolButton>
#include <iterator>
#include <string_view>

#include "platform/widgets/ColorGallery.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/RibbonFrame.h"

// The box is created without a parent because setDefaultWidget below hands it to the
// QWidgetAction, which then owns and deletes it. fSpin stays a plain pointer to it, valid as long
// as this action lives.
TBarSpinEdit::TBarSpinEdit(QObject* Parent) : QWidgetAction(Parent), fSpin(new QDoubleSpinBox()) {
    // QDoubleSpinBox rounds its value to the number of decimals, so two is also the precision of
    // what Value returns: setting 29.976 stores 29.98. The range and the unit are not set here but
    // in Design, which treats the box as a frame rate.
    fSpin->setDecimals(2);
    // a rate is taken when typed in whole (Enter or leaving the box)
    fSpin->setKeyboardTracking(false);
    fSpin->setMinimumWidth(90);
    setDefaultWidget(fSpin);
    // valueChanged also fires when code changes the number, so SetValue reaches Changed just as
    // typing does. Setting the value it already has fires nothing, which keeps a handler that
    // writes the same value back from looping.
    connect(fSpin, &QDoubleSpinBox::valueChanged, this, &TBarSpinEdit::Changed);
}

double TBarSpinEdit::Value() const { return fSpin->value(); }

// The spin box clamps to its range first. With the range of 0 to 1000 from Design, 1200 becomes
// 1000 and a negative rate becomes 0, so a caller that needs the rate really in force should read
// Value afterwards.
void TBarSpinEdit::SetValue(double Value) { fSpin->setValue(Value); }

// As with the spin box, the list has no parent until setDefaultWidget passes it to the action. The
// list widget is the only store of the entries: there is no second copy that would have to be kept
// in step with it.
TBarListItem::TBarListItem(QObject* Parent) : QWidgetAction(Parent), fList(new QListWidget()) {
    fList->setSelectionMode(QAbstractItemView::SingleSelection);
    fList->setMinimumWidth(180);
    // This caps the height inside the drop-down. A list with more rows than fit in 160 pixels
    // scrolls instead of making the menu taller.
    fList->setMaximumHeight(160);
    setDefaultWidget(fList);
    // itemClicked comes from the mouse only, so Clicked is not sent by SetItemIndex or by moving
    // with the arrow keys. The item is turned into its row number, which is the same index that
    // ItemIndex and SetItemIndex use. Passing this as the context ends the connection together
    // with the action.
    connect(fList, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) { emit Clicked(fList->row(Item)); });
}

// Reads the texts back from the widget in row order, so the position in the result equals the
// index sent with Clicked. An empty list gives an empty result.
QStringList TBarListItem::Items() const {
    QStringList out;
    for (int i = 0; i < fList->count(); ++i) out << fList->item(i)->text();
    return out;
}

// Replaces all rows. clear() deletes the old items and the current row goes with them, so an index
// set earlier does not survive; call SetItemIndex after this, not before, to mark an entry.
void TBarListItem::SetItems(const QStringList& Items) {
    fList->clear();
    fList->addItems(Items);
}

// Gives -1 when no row is current, which is also the value SetItemIndex uses for none.
int TBarListItem::ItemIndex() const { return fList->currentRow(); }

void TBarListItem::SetItemIndex(int Index) {
    // An index outside the list means no current row rather than the nearest one. With three
    // entries, 2 picks the last, while 3 and -5 both become -1. On an empty list every index ends
    // as -1.
    fList->setCurrentRow(Index >= 0 && Index < fList->count() ? Index : -1);
}

// ---------------------------------------------------------------------------
// The tables

namespace {

// The tables below hold the addresses of these strings, not their text. The text is fetched
// through Text when an item is built and again when the language changes, so a caption must be
// declared here before a table row can point to it.
RESOURCE_STRING(SRibbonHomeTab, "HOME");
RESOURCE_STRING(SRibbonAcquireTab, "ACQUIRE");
RESOURCE_STRING(SRibbonMovieTab, "MOVIE");
RESOURCE_STRING(SRibbonEditTab, "EDIT");
RESOURCE_STRING(SRibbonMeasureTab, "MEASURE");
RESOURCE_STRING(SRibbonViewTab, "VIEW");
RESOURCE_STRING(SRibbonProgressTab, "PROGRESS");
// Caption of the context above the movie progress tab. It is not in the Tabs table, which holds
// only the context's name; BuildRibbonItems uses this string directly.
RESOURCE_STRING(SRibbonMovieTools, "Movie Tools");

// Group captions are kept apart from item captions even where the words agree, as with "Save" here
// and in SRibbonSave, so the wording of one can change without touching the other.
RESOURCE_STRING(SRibbonSaveGroup, "Save");
RESOURCE_STRING(SRibbonClipboardGroup, "Clipboard");
RESOURCE_STRING(SRibbonRegionsGroup, "Regions");
RESOURCE_STRING(SRibbonImageGroup, "Image");
RESOURCE_STRING(SRibbonColorGroup, "Color");
RESOURCE_STRING(SRibbonToolsGroup, "Tools");
RESOURCE_STRING(SRibbonCalibrationGroup, "Calibration");
RESOURCE_STRING(SRibbonAnalysisGroup, "Analysis");
RESOURCE_STRING(SRibbonEnhanceGroup, "Enhance");
RESOURCE_STRING(SRibbonDisplayGroup, "Display Range");
RESOURCE_STRING(SRibbonZoomGroup, "Zoom");
RESOURCE_STRING(SRibbonPlaybackGroup, "Movie");
RESOURCE_STRING(SRibbonWindowsGroup, "Windows");

RESOURCE_STRING(SRibbonUndo, "Undo");
RESOURCE_STRING(SRibbonRedo, "Redo");
// Shared by three rows: the quick access button, the entry in the save menu and the drop-down
// button on the edit tab. A new wording shows in all of them.
RESOURCE_STRING(SRibbonSave, "Save");
RESOURCE_STRING(SRibbonSaveAs, "Save As");
RESOURCE_STRING(SRibbonSaveDefault, "Save to Default");
RESOURCE_STRING(SRibbonPublish, "Publish");
RESOURCE_STRING(SRibbonPublishDesktop, "Publish Image to Desktop");
RESOURCE_STRING(SRibbonPublishSave, "Publish Image and Save As");
RESOURCE_STRING(SRibbonPublishSaveDefault, "Publish and Save to Default Folder");
RESOURCE_STRING(SRibbonPublishFrame, "Publish Frame to Desktop");
RESOURCE_STRING(SRibbonPublishMovie, "Publish Movie and Save As");
RESOURCE_STRING(SRibbonPublishMovieDefault, "Publish Movie to Default Folder");
RESOURCE_STRING(SRibbonCut, "Cut");
RESOURCE_STRING(SRibbonCopy, "Copy");
RESOURCE_STRING(SRibbonCopyPublished, "Copy As Published Image");
RESOURCE_STRING(SRibbonCopyText, "Copy As Text");
RESOURCE_STRING(SRibbonPaste, "Paste");
RESOURCE_STRING(SRibbonPasteNew, "Paste New");
RESOURCE_STRING(SRibbonCrop, "Crop");
RESOURCE_STRING(SRibbonExtract, "Extract");
RESOURCE_STRING(SRibbonDelete, "Delete");
RESOURCE_STRING(SRibbonRotateLeft, "Rotate Left");
RESOURCE_STRING(SRibbonRotateRight, "Rotate Right");
RESOURCE_STRING(SRibbonFlipHorz, "Flip Horizontal");
RESOURCE_STRING(SRibbonFlipVert, "Flip Vertical");
RESOURCE_STRING(SRibbonConvertType, "Convert Type");
RESOURCE_STRING(SRibbonRename, "Rename");
RESOURCE_STRING(SRibbonExtractColor, "Extract Color");
// These four colour names serve twice: as entries under Extract Color and as the entries of the
// colour channel list, which Design fills and Retranslate renames. The merge buttons have strings
// of their own further down.
RESOURCE_STRING(SRibbonRed, "Red");
RESOURCE_STRING(SRibbonGreen, "Green");
RESOURCE_STRING(SRibbonBlue, "Blue");
RESOURCE_STRING(SRibbonWhite, "White");
RESOURCE_STRING(SRibbonExtractAll, "Extract All Colors");
RESOURCE_STRING(SRibbonTint, "Tint Image");
RESOURCE_STRING(SRibbonRemoveTint, "Remove Tint");
RESOURCE_STRING(SRibbonCursorTool, "Cursor Tool");
RESOURCE_STRING(SRibbonMoveTool, "Drag to Scroll");
RESOURCE_STRING(SRibbonZoomTool, "Zoom");
RESOURCE_STRING(SRibbonScaleTool, "Scale");
RESOURCE_STRING(SRibbonMarkerTool, "Line");
RESOURCE_STRING(SRibbonROITool, "Select ROI");
RESOURCE_STRING(SRibbonSpScaleTool, "Scale Bar Tool");
RESOURCE_STRING(SRibbonSpMarkerTool, "Line Tool");
RESOURCE_STRING(SRibbonObjective, "Select Objective");
RESOURCE_STRING(SRibbonConfigureLenses, "Setup Objectives...");
RESOURCE_STRING(SRibbonAutoScaleBar, "Auto Scale Bar");
RESOURCE_STRING(SRibbonSelectScaleBar, "Select Scale Bar");
RESOURCE_STRING(SRibbonConfigureScaleBars, "Setup Scale Bars");
RESOURCE_STRING(SRibbonApplyScaleBar, "Apply Scale Bar");
RESOURCE_STRING(SRibbonAdjustLength, "Adjust Length");
RESOURCE_STRING(SRibbonBarUnits, "Bar Units:");
RESOURCE_STRING(SRibbonEditScaleBar, "Edit Scale Bar");
RESOURCE_STRING(SRibbonResetCalibration, "Reset Calibration");
RESOURCE_STRING(SRibbonHistogram, "Histogram");
RESOURCE_STRING(SRibbonProfile, "Profile");
RESOURCE_STRING(SRibbonBrightness, "Brightness");
RESOURCE_STRING(SRibbonContrast, "Contrast");
RESOURCE_STRING(SRibbonGamma, "Gamma");
RESOURCE_STRING(SRibbonChannel, "Color Channel");
RESOURCE_STRING(SRibbonResetAll, "Reset All");
RESOURCE_STRING(SRibbonScanMode, "Mode");
RESOURCE_STRING(SRibbonScanType, "Scan");
RESOURCE_STRING(SRibbonBlackLevel, "Black Level");
RESOURCE_STRING(SRibbonWhiteLevel, "White Level");
RESOURCE_STRING(SRibbonFitImage, "Fit Image to Window");
RESOURCE_STRING(SRibbonFitROI, "Fit ROI to Window");
RESOURCE_STRING(SRibbonFitWindow, "Fit Window to Image");
RESOURCE_STRING(SRibbonManualZoom, "Manual Zoom");
RESOURCE_STRING(SRibbonAutoZoom, "Auto Zoom");
RESOURCE_STRING(SRibbonPlayMovie, "Play Movie");
// The playback button's caption. The movie trigger entry with a similar name uses
// SRibbonFirstFrame2, since the two need different texts and cannot share an identifier.
RESOURCE_STRING(SRibbonFirstFrame, "First Frame");
RESOURCE_STRING(SRibbonLastFrame, "Last Frame");
RESOURCE_STRING(SRibbonNextFrame, "Next Frame");
RESOURCE_STRING(SRibbonPreviousFrame, "Previous Frame");
RESOURCE_STRING(SRibbonFrameRate, "Frame Rate");
RESOURCE_STRING(SRibbonCloseAll, "Close All");
RESOURCE_STRING(SRibbonStack, "Stack");
RESOURCE_STRING(SRibbonTile, "Tile");
RESOURCE_STRING(SRibbonMinimizeAll, "Minimize All");
RESOURCE_STRING(SRibbonSelectWindow, "Select");

RESOURCE_STRING(SRibbonQuickOpen, "Open");
RESOURCE_STRING(SRibbonQuickSaveDefault, "Save to Default");
RESOURCE_STRING(SRibbonCameraGroup, "Camera");
RESOURCE_STRING(SRibbonMergeGroup, "Merge Colors");
RESOURCE_STRING(SRibbonElectronsGroup, "Electrons");
RESOURCE_STRING(SRibbonAcquireGroup, "Acquire");
RESOURCE_STRING(SRibbonCaptureGroup, "Capture");
RESOURCE_STRING(SRibbonCameraColorGroup, "Color");
RESOURCE_STRING(SRibbonSettingsGroup, "Settings");
RESOURCE_STRING(SRibbonSnapMergeGroup, "Snap and Merge");
RESOURCE_STRING(SRibbonMovieLengthGroup, "Length and Timing");
RESOURCE_STRING(SRibbonRecordingGroup, "Recording");
RESOURCE_STRING(SRibbonStatusGroup, "Status");
RESOURCE_STRING(SRibbonInstrumentsGroup, "Instruments");
RESOURCE_STRING(SRibbonPreviewToolsGroup, "Tools");
RESOURCE_STRING(SRibbonOverlaysGroup, "Overlays");

// Used by the live view buttons of the home, image and movie tabs alike. They are three separate
// actions with one caption, so their checked states are not tied together by anything in these
// tables.
RESOURCE_STRING(SRibbonLiveView, "Live View");
RESOURCE_STRING(SRibbonAcquireImage, "Acquire Image");
RESOURCE_STRING(SRibbonAcquireMovie, "Acquire Movie");
RESOURCE_STRING(SRibbonAbort, "Abort");
RESOURCE_STRING(SRibbonAutoExpose, "Auto Expose");
RESOURCE_STRING(SRibbonCaptureRegion, "Capture Region");
RESOURCE_STRING(SRibbonFullFrame, "Full Frame");
RESOURCE_STRING(SRibbonROI, "ROI");
RESOURCE_STRING(SRibbonLiveLinks, "Live Links");
// The link captions are used by both the image and the movie list of live links. The two lists
// have separate items but read the same strings.
RESOURCE_STRING(SRibbonLinkBinning, "Binning");
RESOURCE_STRING(SRibbonLinkCaptureRegion, "Capture Region");
RESOURCE_STRING(SRibbonLinkClearing, "Clearing Mode");
RESOURCE_STRING(SRibbonLinkColorBalance, "Color Balance");
RESOURCE_STRING(SRibbonLinkColorOutput, "Color Output");
RESOURCE_STRING(SRibbonLinkExposure, "Exposure Time");
RESOURCE_STRING(SRibbonLinkReadout, "Readout");
RESOURCE_STRING(SRibbonLinkAll, "Link All to Live View");
RESOURCE_STRING(SRibbonLinkNone, "Remove All Links");
RESOURCE_STRING(SRibbonConfigureLinks, "Setup Live Links...");
RESOURCE_STRING(SRibbonAutoName, "Auto Name");
RESOURCE_STRING(SRibbonAutoNamePrefix, "Prefix");
RESOURCE_STRING(SRibbonAutoNameSimple, "Simplified Auto Naming");
RESOURCE_STRING(SRibbonAutoNameAdvanced, "Advanced Auto Naming");
RESOURCE_STRING(SRibbonAutoNameConfigure, "Setup Auto Name Options...");
RESOURCE_STRING(SRibbonDestination, "Destination");
RESOURCE_STRING(SRibbonDestinationMemory, "Memory");
RESOURCE_STRING(SRibbonDestinationFolder, "Default Folder");
RESOURCE_STRING(SRibbonConfigureFolder, "Setup Default Folder...");
RESOURCE_STRING(SRibbonColorOutput, "Color Output");
RESOURCE_STRING(SRibbonOutputColor, "Color");
RESOURCE_STRING(SRibbonOutputMono, "Monochrome");
RESOURCE_STRING(SRibbonOutputRaw, "Raw");
RESOURCE_STRING(SRibbonHalogen, "Halogen");
RESOURCE_STRING(SRibbonLED, "LED");
RESOURCE_STRING(SRibbonDaylight, "Daylight");
RESOURCE_STRING(SRibbonManualBalance, "Manual");
RESOURCE_STRING(SRibbonExposure, "Exposure");
RESOURCE_STRING(SRibbonBinning, "Binning");
RESOURCE_STRING(SRibbonReadout, "Readout");
RESOURCE_STRING(SRibbonClearing, "Clearing");
RESOURCE_STRING(SRibbonTrigger, "Trigger");
RESOURCE_STRING(SRibbonTimedExposure, "Timed Exposure");
RESOURCE_STRING(SRibbonTriggerImage, "Trigger First Frame");
RESOURCE_STRING(SRibbonTriggerImageExposure, "Trigger Exposure");
RESOURCE_STRING(SRibbonEMGain, "EM Gain");
RESOURCE_STRING(SRibbonConfigureProfile, "Setup Profile...");
RESOURCE_STRING(SRibbonMergeRed, "Red");
RESOURCE_STRING(SRibbonMergeGreen, "Green");
RESOURCE_STRING(SRibbonMergeBlue, "Blue");
RESOURCE_STRING(SRibbonMergeWhite, "White");
RESOURCE_STRING(SRibbonMergeFinish, "Finish");
RESOURCE_STRING(SRibbonMovieLength, "Movie Length");
RESOURCE_STRING(SRibbonElapsedTime, "Elapsed Time");
RESOURCE_STRING(SRibbonFrameCount, "Frame Count");
RESOURCE_STRING(SRibbonUnlimited, "Unlimited");
RESOURCE_STRING(SRibbonCircular, "Circular Buffer");
// Captions that end in a colon mostly belong to a static row standing directly before an edit row
// without a caption. The static shows the words and the edit holds only the value, as with
// MovieDurationStatic and MovieDurationEdit.
RESOURCE_STRING(SRibbonDuration, "Duration:");
RESOURCE_STRING(SRibbonFrames, "Frames:");
RESOURCE_STRING(SRibbonTimeLapse, "Time-lapse");
RESOURCE_STRING(SRibbonNoDelay, "No Delay");
RESOURCE_STRING(SRibbonFirstFrame2, "Trigger First Frame");
RESOURCE_STRING(SRibbonFirstFrameTimeLapse, "Trigger First Frame, Time-lapse");
RESOURCE_STRING(SRibbonEachFrame, "Trigger Each Frame");
RESOURCE_STRING(SRibbonEachFrameExposure, "Trigger Each Exposure");
RESOURCE_STRING(SRibbonInterval, "Interval:");
RESOURCE_STRING(SRibbonStopRecord, "Stop Recording");
RESOURCE_STRING(SRibbonShowPreview, "Show Preview");
// This caption and the two after it belong to statics that are each followed by a static without a
// caption, whose name ends in "Label" and which takes the changing value. BuildRibbonItems puts
// the two side by side.
RESOURCE_STRING(SRibbonStatus, "Status:");
RESOURCE_STRING(SRibbonFramesCaptured, "Frames:");
RESOURCE_STRING(SRibbonElapsed, "Elapsed:");
RESOURCE_STRING(SRibbonHistogramCheck, "Histogram");
RESOURCE_STRING(SRibbonStatisticsCheck, "Statistics");
RESOURCE_STRING(SRibbonLineProfileCheck, "Line Profile");
RESOURCE_STRING(SRibbonSelectTool, "Select");
RESOURCE_STRING(SRibbonLineProfileTool, "Line Profile Tool");
RESOURCE_STRING(SRibbonSaturatedPixels, "Saturated Pixels");
RESOURCE_STRING(SRibbonPreviewTint, "Tint Image");
RESOURCE_STRING(SRibbonConvertElectrons, "Convert to Electrons");
RESOURCE_STRING(SRibbonElectronBias, "Bias");
RESOURCE_STRING(SRibbonElectronGain, "Gain");
RESOURCE_STRING(SRibbonGainWizard, "Gain Wizard...");
RESOURCE_STRING(SRibbonColorToMono, "Color to Mono");
RESOURCE_STRING(SRibbonMonoCie, "CIE Luminance");
RESOURCE_STRING(SRibbonMonoHsi, "HSI Intensity");
RESOURCE_STRING(SRibbonMonoHls, "HLS Luminance");

// Tabs are added in this order. The third field names a context, and tabs that name the same one
// share it; only the progress tab has one. The build loop reads the first character of that field,
// so a tab without a context needs an empty string there, not a null pointer.
const TRibbonTabRow Tabs[] = {
    {"HomeTab", &SRibbonHomeTab},         {"AcquireTab", &SRibbonAcquireTab},
    {"MovieTab", &SRibbonMovieTab},       {"EditTab", &SRibbonEditTab},
    {"MeasureTab", &SRibbonMeasureTab},   {"ViewTab", &SRibbonViewTab},
    {"MovieProgressTab", &SRibbonProgressTab, "MovieToolsContext"},
};

// Each row gives the group's name, the tab it belongs to and its caption. The tab name must appear
// in Tabs, since the build uses the found tab without a check. The group's name is what items give
// as their place. Groups of one tab are added in the order they stand here, and two groups may
// share a caption, as the image and movie acquire groups do.
const TRibbonGroupRow Groups[] = {
    {"HomeCameraGroup", "HomeTab", &SRibbonCameraGroup},
    {"HomeMergeGroup", "HomeTab", &SRibbonMergeGroup},
    {"HomeElectronsGroup", "HomeTab", &SRibbonElectronsGroup},
    {"ImageAcquireGroup", "AcquireTab", &SRibbonAcquireGroup},
    {"ImageCaptureGroup", "AcquireTab", &SRibbonCaptureGroup},
    {"ImageColorGroup", "AcquireTab", &SRibbonCameraColorGroup},
    {"ImageSettingsGroup", "AcquireTab", &SRibbonSettingsGroup},
    {"SnapMergeBar", "AcquireTab", &SRibbonSnapMergeGroup},
    {"MovieAcquireGroup", "MovieTab", &SRibbonAcquireGroup},
    {"MovieCaptureGroup", "MovieTab", &SRibbonCaptureGroup},
    {"MovieLengthGroup", "MovieTab", &SRibbonMovieLengthGroup},
    {"MovieColorGroup", "MovieTab", &SRibbonCameraColorGroup},
    {"MovieSettingsGroup", "MovieTab", &SRibbonSettingsGroup},
    {"MovieProgressRecordGroup", "MovieProgressTab", &SRibbonRecordingGroup},
    {"MovieProgressStatusGroup", "MovieProgressTab", &SRibbonStatusGroup},
    {"MovieProgressInstrumentsGroup", "MovieProgressTab", &SRibbonInstrumentsGroup},
    {"MovieProgressToolsGroup", "MovieProgressTab", &SRibbonPreviewToolsGroup},
    {"MovieProgressOverlaysGroup", "MovieProgressTab", &SRibbonOverlaysGroup},
    {"EditSaveGroup", "EditTab", &SRibbonSaveGroup},
    {"EditClipboardGroup", "EditTab", &SRibbonClipboardGroup},
    {"EditRegionsGroup", "EditTab", &SRibbonRegionsGroup},
    {"EditImageGroup", "EditTab", &SRibbonImageGroup},
    {"EditColorGroup", "EditTab", &SRibbonColorGroup},
    {"MeasureToolsGroup", "MeasureTab", &SRibbonToolsGroup},
    {"MeasureCalibrationGroup", "MeasureTab", &SRibbonCalibrationGroup},
    {"MeasureAnalysisGroup", "MeasureTab", &SRibbonAnalysisGroup},
    {"ViewEnhanceGroup", "ViewTab", &SRibbonEnhanceGroup},
    {"ViewDisplayGroup", "ViewTab", &SRibbonDisplayGroup},
    {"ViewZoomGroup", "ViewTab", &SRibbonZoomGroup},
    {"ViewPlaybackGroup", "ViewTab", &SRibbonPlaybackGroup},
    {"ViewWindowsGroup", "ViewTab", &SRibbonWindowsGroup},
};

using K = TRibbonItemKind;

// Menus come before the drop-down buttons that show them, sub-items before
// their entries.
const TRibbonItemRow Items[] = {
    {"QuickOpenBtn", K::Button, &SRibbonQuickOpen, "QuickAccess", 109},
    {"QuickSaveBtn", K::Button, &SRibbonSave, "QuickAccess", 110},
    {"QuickSaveDefaultBtn", K::Button, &SRibbonQuickSaveDefault, "QuickAccess", 111},
    {"QuickUndoBtn", K::Button, &SRibbonUndo, "QuickAccess"},
    {"QuickRedoBtn", K::Button, &SRibbonRedo, "QuickAccess"},

    {"HomeLiveViewBtn", K::CheckButton, &SRibbonLiveView, "HomeCameraGroup", 85, true},
    {"MergeRedCmd", K::Button, &SRibbonMergeRed, "HomeMergeGroup", 96},
    {"MergeGreenCmd", K::Button, &SRibbonMergeGreen, "HomeMergeGroup", 97},
    {"MergeBlueCmd", K::Button, &SRibbonMergeBlue, "HomeMergeGroup", 98},
    {"MergeWhiteCmd", K::Button, &SRibbonMergeWhite, "HomeMergeGroup", 99},
    {"MergeFinishCmd", K::Button, &SRibbonMergeFinish, "HomeMergeGroup", 100, true},
    {"ConvertToElectronsBtn", K::Button, &SRibbonConvertElectrons, "HomeElectronsGroup", 101, true},
    {"ConvertToElectronsBiasEdit", K::Edit, &SRibbonElectronBias, "HomeElectronsGroup"},
    {"ConvertToElectronsGainEdit", K::Edit, &SRibbonElectronGain, "HomeElectronsGroup"},
    {"ConvertToElectronsGainWizardBtn", K::Button, &SRibbonGainWizard, "HomeElectronsGroup", 102},
    {"ColorToMonoMenu", K::Menu},
    {"MonoCieBtn", K::Button, &SRibbonMonoCie, "ColorToMonoMenu"},
    {"MonoHsiBtn", K::Button, &SRibbonMonoHsi, "ColorToMonoMenu"},
    {"MonoHlsBtn", K::Button, &SRibbonMonoHls, "ColorToMonoMenu"},
    {"ColorToMonoBtn", K::DropDown, &SRibbonColorToMono, "EditColorGroup", -1, false, "ColorToMonoMenu"},
    {"ImageAcquireBtn", K::Button, &SRibbonAcquireImage, "ImageAcquireGroup", 83, true},
    {"ImageAbortBtn", K::Button, &SRibbonAbort, "ImageAcquireGroup", 86},
    {"ImageLiveViewBtn", K::CheckButton, &SRibbonLiveView, "ImageAcquireGroup", 85},
    {"ImageAutoExposeBtn", K::Button, &SRibbonAutoExpose, "ImageAcquireGroup", 87},
    {"ImageROIMenu", K::Menu},
    {"ImageROIMenuCCDBtn", K::Button, &SRibbonFullFrame, "ImageROIMenu"},
    {"ImageROIMenuROIBtn", K::Button, &SRibbonROI, "ImageROIMenu"},
    {"ImageROIBtn", K::DropDown, &SRibbonCaptureRegion, "ImageCaptureGroup", 88, false, "ImageROIMenu"},
    {"ImageLiveLinksBtn", K::SubItem, &SRibbonLiveLinks, "ImageCaptureGroup", 89},
    {"ImageLiveLinksBinningBtn", K::Button, &SRibbonLinkBinning, "ImageLiveLinksBtn"},
    {"ImageLiveLinksCaptureRegionBtn", K::Button, &SRibbonLinkCaptureRegion, "ImageLiveLinksBtn"},
    {"ImageLiveLinksClearingBtn", K::Button, &SRibbonLinkClearing, "ImageLiveLinksBtn"},
    {"ImageLiveLinksColorBalanceBtn", K::Button, &SRibbonLinkColorBalance, "ImageLiveLinksBtn"},
    {"ImageLiveLinksColorOutputBtn", K::Button, &SRibbonLinkColorOutput, "ImageLiveLinksBtn"},
    {"ImageLiveLinksExposureBtn", K::Button, &SRibbonLinkExposure, "ImageLiveLinksBtn"},
    {"ImageLiveLinksReadoutBtn", K::Button, &SRibbonLinkReadout, "ImageLiveLinksBtn"},
    {"ImageLiveLinksSep", K::Separator, nullptr, "ImageLiveLinksBtn"},
    {"ImageLiveLinksLinkAllBtn", K::Button, &SRibbonLinkAll, "ImageLiveLinksBtn"},
    {"ImageLiveLinksLinkNoneBtn", K::Button, &SRibbonLinkNone, "ImageLiveLinksBtn"},
    {"ImageLiveLinksConfigureBtn", K::Button, &SRibbonConfigureLinks, "ImageLiveLinksBtn"},
    {"ImageAutoNameBtn", K::SubItem, &SRibbonAutoName, "ImageCaptureGroup", 90},
    {"ImageAutoNamePrefixEdit", K::Edit, &SRibbonAutoNamePrefix, "ImageAutoNameBtn"},
    {"ImageAutoNameSimplifiedBtn", K::Button, &SRibbonAutoNameSimple, "ImageAutoNameBtn"},
    {"ImageAutoNameAdvancedBtn", K::Button, &SRibbonAutoNameAdvanced, "ImageAutoNameBtn"},
    {"ImageAutoNameConfigureBtn", K::Button, &SRibbonAutoNameConfigure, "ImageAutoNameBtn"},
    {"ImageDestinationBtn", K::SubItem, &SRibbonDestination, "ImageCaptureGroup", 91},
    {"ImageDestinationMemoryBtn", K::Button, &SRibbonDestinationMemory, "ImageDestinationBtn"},
    {"ImageDestinationFolderBtn", K::Button, &SRibbonDestinationFolder, "ImageDestinationBtn"},
    {"ImageDestinationSep", K::Separator, nullptr, "ImageDestinationBtn"},
    {"ImageDestinationConfigureBtn", K::Button, &SRibbonConfigureFolder, "ImageDestinationBtn"},
    {"ImageColorBtn", K::SubItem, &SRibbonColorOutput, "ImageColorGroup", 92},
    {"ImageColorOutputColorBtn", K::Button, &SRibbonOutputColor, "ImageColorBtn"},
    {"ImageColorOutputMonoBtn", K::Button, &SRibbonOutputMono, "ImageColorBtn"},
    {"ImageColorOutputRawBtn", K::Button, &SRibbonOutputRaw, "ImageColorBtn"},
    {"ImageColorBalanceHalogenBtn", K::Button, &SRibbonHalogen, "ImageColorGroup"},
    {"ImageColorBalanceLEDBtn", K::Button, &SRibbonLED, "ImageColorGroup"},
    {"ImageColorBalanceDaylightBtn", K::Button, &SRibbonDaylight, "ImageColorGroup"},
    {"ImageColorBalanceManualBtn", K::Button, &SRibbonManualBalance, "ImageColorGroup"},
    {"ImageExpTimeEdit", K::Edit, &SRibbonExposure, "ImageSettingsGroup"},
    {"ImageBinningList", K::Combo, &SRibbonBinning, "ImageSettingsGroup"},
    {"ImageReadoutEdit", K::ButtonEdit, &SRibbonReadout, "ImageSettingsGroup"},
    {"ImageClearList", K::Combo, &SRibbonClearing, "ImageSettingsGroup"},
    {"ImageTriggerBtn", K::SubItem, &SRibbonTrigger, "ImageSettingsGroup", 94},
    {"ImageTriggerTimedExposureBtn", K::Button, &SRibbonTimedExposure, "ImageTriggerBtn"},
    {"ImageTriggerTriggerImageBtn", K::Button, &SRibbonTriggerImage, "ImageTriggerBtn"},
    {"ImageTriggerTriggerImageExposureBtn", K::Button, &SRibbonTriggerImageExposure, "ImageTriggerBtn"},
    {"ImageEMGainStatic", K::Static, &SRibbonEMGain, "ImageSettingsGroup"},
    {"ImageEMGainTrackBar", K::TrackBar, nullptr, "ImageSettingsGroup"},
    {"ImageConfigureProfileBtn", K::Button, &SRibbonConfigureProfile, "ImageSettingsGroup", 95},
    {"SnapMergeRedBtn", K::Button, &SRibbonMergeRed, "SnapMergeBar", 96},
    {"SnapMergeGreenBtn", K::Button, &SRibbonMergeGreen, "SnapMergeBar", 97},
    {"SnapMergeBlueBtn", K::Button, &SRibbonMergeBlue, "SnapMergeBar", 98},
    {"SnapMergeWhiteBtn", K::Button, &SRibbonMergeWhite, "SnapMergeBar", 99},
    {"SnapMergeFinishBtn", K::Button, &SRibbonMergeFinish, "SnapMergeBar", 100, true},
    {"MovieAcquireBtn", K::Button, &SRibbonAcquireMovie, "MovieAcquireGroup", 84, true},
    {"MovieAbortBtn", K::Button, &SRibbonAbort, "MovieAcquireGroup", 86},
    {"MovieLiveViewBtn", K::CheckButton, &SRibbonLiveView, "MovieAcquireGroup", 85},
    {"MovieAutoExposeBtn", K::Button, &SRibbonAutoExpose, "MovieAcquireGroup", 87},
    {"MovieROIMenu", K::Menu},
    {"MovieROIMenuCCDBtn", K::Button, &SRibbonFullFrame, "MovieROIMenu"},
    {"MovieROIMenuROIBtn", K::Button, &SRibbonROI, "MovieROIMenu"},
    {"MovieROIBtn", K::DropDown, &SRibbonCaptureRegion, "MovieCaptureGroup", 88, false, "MovieROIMenu"},
    {"MovieLiveLinksBtn", K::SubItem, &SRibbonLiveLinks, "MovieCaptureGroup", 89},
    {"MovieLiveLinksBinningBtn", K::Button, &SRibbonLinkBinning, "MovieLiveLinksBtn"},
    {"MovieLiveLinksCaptureRegionBtn", K::Button, &SRibbonLinkCaptureRegion, "MovieLiveLinksBtn"},
    {"MovieLiveLinksClearingBtn", K::Button, &SRibbonLinkClearing, "MovieLiveLinksBtn"},
    {"MovieLiveLinksColorBalanceBtn", K::Button, &SRibbonLinkColorBalance, "MovieLiveLinksBtn"},
    {"MovieLiveLinksColorOutputBtn", K::Button, &SRibbonLinkColorOutput, "MovieLiveLinksBtn"},
    {"MovieLiveLinksExposureBtn", K::Button, &SRibbonLinkExposure, "MovieLiveLinksBtn"},
    {"MovieLiveLinksReadoutBtn", K::Button, &SRibbonLinkReadout, "MovieLiveLinksBtn"},
    {"MovieLiveLinksSep", K::Separator, nullptr, "MovieLiveLinksBtn"},
    {"MovieLiveLinksLinkAllBtn", K::Button, &SRibbonLinkAll, "MovieLiveLinksBtn"},
    {"MovieLiveLinksLinkNoneBtn", K::Button, &SRibbonLinkNone, "MovieLiveLinksBtn"},
    {"MovieLiveLinksConfigureBtn", K::Button, &SRibbonConfigureLinks, "MovieLiveLinksBtn"},
    {"MovieAutoNameBtn", K::SubItem, &SRibbonAutoName, "MovieCaptureGroup", 90},
    {"MovieAutoNamePrefixEdit", K::Edit, &SRibbonAutoNamePrefix, "MovieAutoNameBtn"},
    {"MovieAutoNameSimplifiedBtn", K::Button, &SRibbonAutoNameSimple, "MovieAutoNameBtn"},
    {"MovieAutoNameAdvancedBtn", K::Button, &SRibbonAutoNameAdvanced, "MovieAutoNameBtn"},
    {"MovieAutoNameConfigureBtn", K::Button, &SRibbonAutoNameConfigure, "MovieAutoNameBtn"},
    {"MovieColorBtn", K::SubItem, &SRibbonColorOutput, "MovieColorGroup", 92},
    {"MovieColorOutputColorBtn", K::Button, &SRibbonOutputColor, "MovieColorBtn"},
    {"MovieColorOutputMonoBtn", K::Button, &SRibbonOutputMono, "MovieColorBtn"},
    {"MovieColorOutputRawBtn", K::Button, &SRibbonOutputRaw, "MovieColorBtn"},
    {"MovieColorBalanceHalogenBtn", K::Button, &SRibbonHalogen, "MovieColorGroup"},
    {"MovieColorBalanceLEDBtn", K::Button, &SRibbonLED, "MovieColorGroup"},
    {"MovieColorBalanceDaylightBtn", K::Button, &SRibbonDaylight, "MovieColorGroup"},
    {"MovieColorBalanceManualBtn", K::Button, &SRibbonManualBalance, "MovieColorGroup"},
    {"MovieLengthBtn", K::SubItem, &SRibbonMovieLength, "MovieLengthGroup", 93},
    {"MovieLengthElapsedTimeBtn", K::Button, &SRibbonElapsedTime, "MovieLengthBtn"},
    {"MovieLengthFrameCountBtn", K::Button, &SRibbonFrameCount, "MovieLengthBtn"},
    {"MovieLengthUnlimitedBtn", K::Button, &SRibbonUnlimited, "MovieLengthBtn"},
    {"MovieLengthCircularBtn", K::Button, &SRibbonCircular, "MovieLengthBtn"},
    {"MovieDurationStatic", K::Static, &SRibbonDuration, "MovieLengthGroup"},
    {"MovieDurationEdit", K::Edit, nullptr, "MovieLengthGroup"},
    {"MovieFramesStatic", K::Static, &SRibbonFrames, "MovieLengthGroup"},
    {"MovieFramesEdit", K::Edit, nullptr, "MovieLengthGroup"},
    {"MovieTriggerBtn", K::SubItem, &SRibbonTrigger, "MovieLengthGroup", 94},
    {"MovieTriggerTimeLapseBtn", K::Button, &SRibbonTimeLapse, "MovieTriggerBtn"},
    {"MovieTriggerNoDelayBtn", K::Button, &SRibbonNoDelay, "MovieTriggerBtn"},
    {"MovieTriggerFirstFrameBtn", K::Button, &SRibbonFirstFrame2, "MovieTriggerBtn"},
    {"MovieTriggerFirstFrameTimeLapseBtn", K::Button, &SRibbonFirstFrameTimeLapse, "MovieTriggerBtn"},
    {"MovieTriggerEachFrameBtn", K::Button, &SRibbonEachFrame, "MovieTriggerBtn"},
    {"MovieTriggerEachFrameExposureBtn", K::Button, &SRibbonEachFrameExposure, "MovieTriggerBtn"},
    {"MovieTriggerIntervalStatic", K::Static, &SRibbonInterval, "MovieLengthGroup"},
    {"MovieTriggerIntervalEdit", K::Edit, nullptr, "MovieLengthGroup"},
    {"MovieExpTimeEdit", K::Edit, &SRibbonExposure, "MovieSettingsGroup"},
    {"MovieBinningList", K::Combo, &SRibbonBinning, "MovieSettingsGroup"},
    {"MovieReadoutEdit", K::ButtonEdit, &SRibbonReadout, "MovieSettingsGroup"},
    {"MovieClearList", K::Combo, &SRibbonClearing, "MovieSettingsGroup"},
    {"MovieEMGainStatic", K::Static, &SRibbonEMGain, "MovieSettingsGroup"},
    {"MovieEMGainTrackBar", K::TrackBar, nullptr, "MovieSettingsGroup"},
    {"MovieConfigureProfileBtn", K::Button, &SRibbonConfigureProfile, "MovieSettingsGroup", 95},
    {"MovieProgressStopRecordBtn", K::Button, &SRibbonStopRecord, "MovieProgressRecordGroup", 103, true},
    {"MovieProgressAbortBtn", K::Button, &SRibbonAbort, "MovieProgressRecordGroup", 86},
    {"MovieProgressPreviewMovieBtn", K::CheckButton, &SRibbonShowPreview, "MovieProgressRecordGroup", 104},
    {"MovieProgressStatusStatic", K::Static, &SRibbonStatus, "MovieProgressStatusGroup"},
    {"MovieProgressStatusLabel", K::Static, nullptr, "MovieProgressStatusGroup"},
    {"MovieProgressFrameCountStatic", K::Static, &SRibbonFramesCaptured, "MovieProgressStatusGroup"},
    {"MovieProgressFrameCountLabel", K::Static, nullptr, "MovieProgressStatusGroup"},
    {"MovieProgressElapsedTimeStatic", K::Static, &SRibbonElapsed, "MovieProgressStatusGroup"},
    {"MovieProgressElapsedTimeLabel", K::Static, nullptr, "MovieProgressStatusGroup"},
    {"MovieProgressHistogramCheck", K::CheckButton, &SRibbonHistogramCheck, "MovieProgressInstrumentsGroup"},
    {"MovieProgressStatisticsCheck", K::CheckButton, &SRibbonStatisticsCheck, "MovieProgressInstrumentsGroup"},
    {"MovieProgressLineProfileCheck", K::CheckButton, &SRibbonLineProfileCheck, "MovieProgressInstrumentsGroup"},
    {"MovieProgressSelectTool", K::Button, &SRibbonSelectTool, "MovieProgressToolsGroup", 105, true},
    {"MovieProgressLineProfileTool", K::Button, &SRibbonLineProfileTool, "MovieProgressToolsGroup", 106, true},
    {"MovieProgressSaturationMenu", K::Menu},
    {"MovieProgressSaturationGallery", K::ColorGallery, nullptr, "MovieProgressSaturationMenu"},
    {"MovieProgressSaturatedPixelsBtn", K::DropDown, &SRibbonSaturatedPixels, "MovieProgressOverlaysGroup", 107, true, "MovieProgressSaturationMenu"},
    {"MovieProgressTintMenu", K::Menu},
    {"MovieProgressTintGallery", K::ColorGallery, nullptr, "MovieProgressTintMenu"},
    {"MovieProgressTintImageBtn", K::DropDown, &SRibbonPreviewTint, "MovieProgressOverlaysGroup", 108, true, "MovieProgressTintMenu"},

    {"SaveMenu", K::Menu},
    {"SaveCmd", K::Button, &SRibbonSave, "SaveMenu"},
    {"SaveAsCmd", K::Button, &SRibbonSaveAs, "SaveMenu"},
    {"SaveDefaultBtn", K::Button, &SRibbonSaveDefault, "SaveMenu"},
    {"PublishImageMenu", K::Menu},
    {"PublishDesktopCmd", K::Button, &SRibbonPublishDesktop, "PublishImageMenu"},
    {"PublishSaveCmd", K::Button, &SRibbonPublishSave, "PublishImageMenu"},
    {"PublishSaveDefaultCmd", K::Button, &SRibbonPublishSaveDefault, "PublishImageMenu"},
    {"PublishMovieMenu", K::Menu},
    {"PublishFrameCmd", K::Button, &SRibbonPublishFrame, "PublishMovieMenu"},
    {"PublishMovieCmd", K::Button, &SRibbonPublishMovie, "PublishMovieMenu"},
    {"PublishMovieDefaultCmd", K::Button, &SRibbonPublishMovieDefault, "PublishMovieMenu"},
    {"CopyMenu", K::Menu},
    {"CopyNormalCmd", K::Button, &SRibbonCopy, "CopyMenu"},
    {"CopyPublishCmd", K::Button, &SRibbonCopyPublished, "CopyMenu"},
    {"CopyAsTextCmd", K::Button, &SRibbonCopyText, "CopyMenu"},
    {"TintMenu", K::Menu},
    {"TintGallery", K::ColorGallery, nullptr, "TintMenu"},

    {"SaveBtn", K::DropDown, &SRibbonSave, "EditSaveGroup", -1, true, "SaveMenu"},
    {"PublishBtn", K::DropDown, &SRibbonPublish, "EditSaveGroup", -1, true, "PublishImageMenu"},

    {"CutBtn", K::Button, &SRibbonCut, "EditClipboardGroup"},
    {"CopyBtn", K::DropDown, &SRibbonCopy, "EditClipboardGroup", -1, false, "CopyMenu"},
    {"PasteBtn", K::Button, &SRibbonPaste, "EditClipboardGroup"},
    {"PasteNewBtn", K::Button, &SRibbonPasteNew, "EditClipboardGroup"},

    {"CropBtn", K::Button, &SRibbonCrop, "EditRegionsGroup"},
    {"ExtractBtn", K::Button, &SRibbonExtract, "EditRegionsGroup"},
    {"DeleteBtn", K::Button, &SRibbonDelete, "EditRegionsGroup"},

    {"RotateLeftBtn", K::Button, &SRibbonRotateLeft, "EditImageGroup"},
    {"RotateRightBtn", K::Button, &SRibbonRotateRight, "EditImageGroup"},
    {"FlipHorizBtn", K::Button, &SRibbonFlipHorz, "EditImageGroup"},
    {"FlipVertBtn", K::Button, &SRibbonFlipVert, "EditImageGroup"},
    {"ConvertTypeBtn", K::SubItem, &SRibbonConvertType, "EditImageGroup"},
    {"RenameBtn", K::SubItem, &SRibbonRename, "EditImageGroup"},
    {"RenameEdit", K::Edit, nullptr, "RenameBtn"},

    {"ExtractColorBtn", K::SubItem, &SRibbonExtractColor, "EditColorGroup"},
    {"ExtractRedCmd", K::Button, &SRibbonRed, "ExtractColorBtn"},
    {"ExtractGreenCmd", K::Button, &SRibbonGreen, "ExtractColorBtn"},
    {"ExtractBlueCmd", K::Button, &SRibbonBlue, "ExtractColorBtn"},
    {"ExtractWhiteCmd", K::Button, &SRibbonWhite, "ExtractColorBtn"},
    {"ExtractAllCmd", K::Button, &SRibbonExtractAll, "EditColorGroup"},
    {"TintBtn", K::DropDown, &SRibbonTint, "EditColorGroup", -1, false, "TintMenu"},
    {"DeleteColorTableBtn", K::Button, &SRibbonRemoveTint, "EditColorGroup"},

    {"ToolCursorBtn", K::CheckButton, &SRibbonCursorTool, "MeasureToolsGroup", -1, false, nullptr, "ImageTools"},
    {"ToolMoveBtn", K::CheckButton, &SRibbonMoveTool, "MeasureToolsGroup", -1, false, nullptr, "ImageTools"},
    {"ToolZoomBtn", K::CheckButton, &SRibbonZoomTool, "MeasureToolsGroup", -1, false, nullptr, "ImageTools"},
    {"ToolScaleBtn", K::CheckButton, &SRibbonScaleTool, "MeasureToolsGroup", -1, false, nullptr, "ImageTools"},
    {"ToolMarkerBtn", K::CheckButton, &SRibbonMarkerTool, "MeasureToolsGroup", -1, false, nullptr, "ImageTools"},
    {"ToolROIBtn", K::CheckButton, &SRibbonROITool, "MeasureToolsGroup", -1, false, nullptr, "ImageTools"},

    {"ObjectiveBtn", K::SubItem, &SRibbonObjective, "MeasureCalibrationGroup"},
    {"ObjectiveSep1", K::Separator, nullptr, "ObjectiveBtn"},
    {"LensList", K::ListItem, nullptr, "ObjectiveBtn"},
    {"ObjectiveSep2", K::Separator, nullptr, "ObjectiveBtn"},
    {"ConfigureLensesBtn", K::Button, &SRibbonConfigureLenses, "ObjectiveBtn"},
    {"AutoScaleBarBtn", K::Button, &SRibbonAutoScaleBar, "MeasureCalibrationGroup"},
    {"SelectScaleBarBtn", K::SubItem, &SRibbonSelectScaleBar, "MeasureCalibrationGroup"},
    {"ScaleBarSep1", K::Separator, nullptr, "SelectScaleBarBtn"},
    {"ScaleBarList", K::ListItem, nullptr, "SelectScaleBarBtn"},
    {"ScaleBarSep2", K::Separator, nullptr, "SelectScaleBarBtn"},
    {"ConfigureScaleBarsBtn", K::Button, &SRibbonConfigureScaleBars, "SelectScaleBarBtn"},
    {"ManualScaleBarBtn", K::Button, &SRibbonApplyScaleBar, "MeasureCalibrationGroup"},
    {"AdjustScaleBtn", K::SubItem, &SRibbonAdjustLength, "MeasureCalibrationGroup"},
    {"AdjustScaleEdit", K::Edit, &SRibbonBarUnits, "AdjustScaleBtn"},
    {"EditScaleBtn", K::Button, &SRibbonEditScaleBar, "MeasureCalibrationGroup"},
    {"ResetScaleBtn", K::Button, &SRibbonResetCalibration, "MeasureCalibrationGroup"},
    {"ToolSpScaleBtn", K::CheckButton, &SRibbonSpScaleTool, "MeasureCalibrationGroup"},
    {"ToolSpMarkerBtn", K::CheckButton, &SRibbonSpMarkerTool, "MeasureCalibrationGroup"},

    {"HistogramBtn", K::Button, &SRibbonHistogram, "MeasureAnalysisGroup", -1, true},
    {"ProfileBtn", K::Button, &SRibbonProfile, "MeasureAnalysisGroup", -1, true},

    {"BrightnessTrack", K::TrackBar, &SRibbonBrightness, "ViewEnhanceGroup"},
    {"ContrastTrack", K::TrackBar, &SRibbonContrast, "ViewEnhanceGroup"},
    {"GammaTrack", K::TrackBar, &SRibbonGamma, "ViewEnhanceGroup"},
    {"BCGChannelList", K::Combo, &SRibbonChannel, "ViewEnhanceGroup"},
    {"ResetBCGBtn", K::Button, &SRibbonResetAll, "ViewEnhanceGroup"},

    {"ScanModeList", K::Combo, &SRibbonScanMode, "ViewDisplayGroup"},
    {"ScanTypeList", K::Combo, &SRibbonScanType, "ViewDisplayGroup"},
    {"ModeMinEdit", K::Edit, &SRibbonBlackLevel, "ViewDisplayGroup"},
    {"ModeMaxEdit", K::Edit, &SRibbonWhiteLevel, "ViewDisplayGroup"},

    {"FitToWindowBtn", K::Button, &SRibbonFitImage, "ViewZoomGroup"},
    {"FitToROIBtn", K::Button, &SRibbonFitROI, "ViewZoomGroup"},
    {"FitToImageBtn", K::Button, &SRibbonFitWindow, "ViewZoomGroup"},
    {"ManualZoomBtn", K::CheckButton, &SRibbonManualZoom, "ViewZoomGroup", -1, false, nullptr, "ZoomMode"},
    {"AutoZoomBtn", K::CheckButton, &SRibbonAutoZoom, "ViewZoomGroup", -1, false, nullptr, "ZoomMode"},

    {"PlayPauseBtn", K::Button, &SRibbonPlayMovie, "ViewPlaybackGroup", 5, true},
    {"MovieToStartBtn", K::Button, &SRibbonFirstFrame, "ViewPlaybackGroup", 0},
    {"MovieToEndBtn", K::Button, &SRibbonLastFrame, "ViewPlaybackGroup", 1},
    {"MovieStepFwdBtn", K::Button, &SRibbonNextFrame, "ViewPlaybackGroup", 2},
    {"MovieStepRevBtn", K::Button, &SRibbonPreviousFrame, "ViewPlaybackGroup", 3},
    {"FrameRateSpin", K::SpinEdit, &SRibbonFrameRate, "ViewPlaybackGroup"},

    {"CloseAllBtn", K::Button, &SRibbonCloseAll, "ViewWindowsGroup"},
    {"StackBtn", K::Button, &SRibbonStack, "ViewWindowsGroup"},
    {"TileBtn", K::Button, &SRibbonTile, "ViewWindowsGroup"},
    {"MinimizeAllBtn", K::Button, &SRibbonMinimizeAll, "ViewWindowsGroup"},
    {"SelectWindowBtn", K::SubItem, &SRibbonSelectWindow, "ViewWindowsGroup"},
};

QString Text(const TResourceString* Caption) {
    // Rows without a caption hold a null pointer. Turning it into an empty string here lets
    // callers test isEmpty instead of checking the pointer each time.
    return Caption ? ResourceText(*Caption) : QString();
}

// The design values of the controls that have them.
void Design(const TRibbonItemRow& Row, QObject* Item) {
    // Every action passes through here once, after it has been made and before it is placed.
    // qobject_cast gives null for a different class, so an item that matches no branch and no name
    // below is left as its constructor made it.
    if (auto* track = qobject_cast<TBarTrackBar*>(Item)) {
        QSlider* s = track->Slider();
        // All track bars start alike, the EM gain ones included: -100 to 100 with 0 in the middle.
        // A page step of 10 makes twenty steps from end to end. The range is set before the value
        // because a slider clamps its value to the range in force.
        s->setRange(-100, 100);
        s->setTickInterval(10);
        s->setPageStep(10);
        s->setValue(0);
        // Track bars without a caption, such as ImageEMGainTrackBar, get an empty tool tip here; a
        // static in front of them carries the words.
        s->setToolTip(Text(Row.Caption));
    } else if (auto* spin = qobject_cast<TBarSpinEdit*>(Item)) {
        // Without this the box would keep Qt's default upper limit of 99.99 and cut faster rates
        // down to it. The suffix is only display text: Value still returns the bare number.
        spin->SpinBox()->setRange(0, 1000);
        spin->SpinBox()->setSuffix(QStringLiteral(" fps"));
    } else if (auto* edit = qobject_cast<TBarEdit*>(Item)) {
        // The prefix matches just ModeMinEdit and ModeMaxEdit, the black and white level boxes.
        // They start at 0 and disabled, so other code has to enable them before the user can type.
        // Names beginning with "Movie" do not match. A new edit whose name starts with "ModeM"
        // would be disabled too.
        if (QLatin1String(Row.Name).startsWith(QLatin1String("ModeM"))) {
            edit->SetText(QStringLiteral("0"));
            edit->setEnabled(false);
        }
    }
    // the movie's status values need room to change without shifting their group
    if (auto* label = qobject_cast<TBarStatic*>(Item); label && QLatin1String(Row.Name).endsWith(QLatin1String("Label")))
        label->Label()->setMinimumWidth(110);
    // The cast is unchecked and holds because the table gives this name the kind Combo; changing
    // the row's kind means changing this line and the one in Retranslate.
    if (QLatin1String(Row.Name) == QLatin1String("BCGChannelList")) {
        auto* combo = static_cast<TBarCombo*>(Item)->ComboBox();
        // The position of an entry is its meaning: 0 is white, 1 red, 2 green, 3 blue. Retranslate
        // renames the entries by position, so its array must keep the same order.
        combo->addItems({Text(&SRibbonWhite), Text(&SRibbonRed), Text(&SRibbonGreen), Text(&SRibbonBlue)});
        combo->setCurrentIndex(0);
    }
    // Manual zoom is the mode at the start. The build loop has already put the button into its
    // toggle group, so this check counts for the group, and checking AutoZoomBtn later clears it.
    if (QLatin1String(Row.Name) == QLatin1String("ManualZoomBtn")) static_cast<QAction*>(Item)->setChecked(true);
}

// An item's texts in the language in force.
void Retranslate(const TRibbonItemRow& Row, QAction* Item) {
    // Called from the closures that BuildRibbonItems registers, and only for rows that have a
    // caption. The text is taken from the resource string, not from what the item shows now, so
    // any number of language changes gives the right result.
    const QString caption = Text(Row.Caption);
    Item->setText(caption);
    if (auto* label = qobject_cast<TBarStatic*>(Item)) label->SetCaption(caption);
    // Design sets the same tool tip when the bar is made. It has to be set here as well, because
    // changing the action's text does not reach the slider inside it.
    if (auto* track = qobject_cast<TBarTrackBar*>(Item)) track->Slider()->setToolTip(caption);
    // The channel list is the one combo whose entries come from resource strings in these
    // functions, so it is the one whose entries need renaming here.
    if (QLatin1String(Row.Name) == QLatin1String("BCGChannelList")) {
        QComboBox* combo = static_cast<TBarCombo*>(Item)->ComboBox();
        const TResourceString* names[] = {&SRibbonWhite, &SRibbonRed, &SRibbonGreen, &SRibbonBlue};
        // Entries are renamed in place, because clearing and filling the list again would lose the
        // user's choice. The double limit covers a list that other code has changed: with one
        // entry only the first is renamed, and a fifth entry would keep its text.
        for (int i = 0; i < combo->count() && i < 4; ++i) combo->setItemText(i, Text(names[i]));
    }
}

}  // namespace

// Gives a view of the static table, not a copy. It stays valid for the whole run, and its rows
// come in the order in which BuildRibbonItems makes them.
std::span<const TRibbonItemRow> MainRibbonItems() { return Items; }

// Makes the whole ribbon in one pass over each table: tabs with their contexts, groups, then
// items. The items get the ribbon as parent, which ties their lifetime to it, so the pointers in
// the returned map must not be used after the ribbon is gone.
TRibbonItems BuildRibbonItems(TRibbonFrame& Ribbon, const TBarImageList* Images) {
    TRibbonItems out;
    out.fRibbon = &Ribbon;
    // A reference, so every insert lands in the result itself. Contexts, tabs, groups, toggle
    // groups and items all share this one map, so a name must not be used twice across the tables.
    auto& objects = out.fObjects;
    // every caption is applied again when the language changes
    auto* texts = new TLanguageTexts(&Ribbon);
    // The name makes the object findable from outside, so that texts created elsewhere can be told
    // apart from or added to these.
    texts->setObjectName(QStringLiteral("RibbonTexts"));

    QHash<QString, TRibbonContext*> contexts;
    for (const TRibbonTabRow& t : Tabs) {
        TRibbonContext* context = nullptr;
        // An empty name means an ordinary tab, which is added with a null context. A named context
        // is made when its first tab comes up and is reused for later tabs with the same name.
        if (*t.Context) {
            context = contexts.value(t.Context);
            if (!context) {
                // The caption and the colour are fixed here, not taken from the table. A second
                // context name in Tabs would also be called "Movie Tools" and have this colour, so
                // a different one needs code here.
                context = Ribbon.AddContext(Text(&SRibbonMovieTools), QColor(0xC0, 0x50, 0x4D), t.Context);
                texts->Add([context] { context->SetCaption(Text(&SRibbonMovieTools)); });
                contexts.insert(t.Context, context);
                objects.insert(t.Context, context);
            }
        }
        TRibbonTab* tab = Ribbon.AddTab(Text(t.Caption), t.Name, context);
        objects.insert(t.Name, tab);
        // The closure copies two pointers, the tab and the address of the resource string. It does
        // not keep the text fetched above, because that belongs to the language at build time.
        texts->Add([tab, caption = t.Caption] { tab->SetCaption(Text(caption)); });
    }
    QHash<QString, TRibbonGroup*> groups;
    for (const TRibbonGroupRow& g : Groups) {
        // The cast trusts the table: the name has to be that of a tab already made by the loop
        // above. A misspelt tab name would give a null pointer, and AddGroup would be called
        // through it.
        auto* tab = static_cast<TRibbonTab*>(objects.value(g.Tab));
        TRibbonGroup* group = tab->AddGroup(Text(g.Caption), g.Name);
        texts->Add([group, caption = g.Caption] { group->SetCaption(Text(caption)); });
        // Groups are kept here with their own type as well as in the general map. Below, a hit in
        // this hash is what tells that an item's place is a group and not a sub-item or a menu.
        groups.insert(g.Name, group);
        objects.insert(g.Name, group);
    }

    // Toggle groups have no table of their own. Each is made when the first item naming it is
    // reached.
    QHash<QString, QActionGroup*> toggles;
    // Lookups by name see only the rows already handled, so a row may refer backwards but not
    // forwards. Within one group, sub-item or menu the row order is also the order in which the
    // entries are added.
    for (const TRibbonItemRow& row : Items) {
        const QString caption = Text(row.Caption);
        QObject* made = nullptr;
        QAction* action = nullptr;
        QMenu* menu = nullptr;
        // Exactly one of action and menu is set by this switch. A new item kind must get a case
        // here: without one both stay null, and naming the object below would go through a null
        // pointer.
        switch (row.Kind) {
            case K::Button: action = new TBarButton(caption, &Ribbon); break;
            // Same class as a plain button; the third argument is the only difference between the
            // two kinds.
            case K::CheckButton: action = new TBarButton(caption, &Ribbon, true); break;
            case K::DropDown:
                action = new TBarButton(caption, &Ribbon);
                // The menu must have been made by an earlier row, as ColorToMonoMenu is before
                // ColorToMonoBtn. A name not found gives a null pointer, and the button would then
                // have no menu.
                action->setMenu(static_cast<QMenu*>(objects.value(row.Menu)));
                break;
            case K::SubItem: action = new TBarSubItem(caption, &Ribbon); break;
            case K::Separator:
                // A separator is a plain QAction with a flag. It has no caption and is meant for
                // sub-items, where it divides the entries like any other row in sequence.
                action = new QAction(&Ribbon);
                action->setSeparator(true);
                break;
            case K::Menu: menu = new QMenu(&Ribbon); break;
            // Most widget kinds are constructed without their caption. It is set as the action's
            // text after the switch, whereas buttons, sub-items and statics receive it right here.
            case K::Combo: action = new TBarCombo(&Ribbon); break;
            case K::Edit: action = new TBarEdit(&Ribbon); break;
            case K::TrackBar: action = new TBarTrackBar(&Ribbon); break;
            case K::SpinEdit: action = new TBarSpinEdit(&Ribbon); break;
            case K::ListItem: action = new TBarListItem(&Ribbon); break;
            case K::ColorGallery: action = new TColorGallery(&Ribbon); break;
            case K::Static: action = new TBarStatic(caption, &Ribbon); break;
            case K::ButtonEdit: action = new TBarButtonEdit(&Ribbon); break;
        }
        // The cast gives both branches a common type, since QAction and QMenu pointers do not
        // convert to each other.
        made = action ? static_cast<QObject*>(action) : menu;
        made->setObjectName(row.Name);
        // Stored before anything else is done with it, so that menus, which leave the loop body at
        // the next line, can still be found by the drop-downs and entries that follow.
        objects.insert(row.Name, made);
        if (!action) continue;
        // Rows with no caption are skipped, so a control such as MovieDurationEdit keeps whatever
        // text its constructor gave it.
        if (!caption.isEmpty() && qobject_cast<QWidgetAction*>(action)) action->setText(caption);
        // An index below zero means no image, and rows that need later fields write -1 for it.
        // Zero is a real index, used by MovieToStartBtn, so the test must not be shortened to a
        // check for non-zero.
        if (row.ImageIndex >= 0) SetBarItemImageIndex(action, row.ImageIndex, Images);
        if (row.ToggleGroup) {
            // The reference points into the hash, where the lookup has just added a null entry if
            // the name was new, so assigning to group below stores it there. ToolCursorBtn creates
            // "ImageTools" this way and ToolMoveBtn then finds it.
            QActionGroup*& group = toggles[row.ToggleGroup];
            if (!group) {
                // A QActionGroup is exclusive by default, so checking one of its buttons clears
                // the one checked before. It is entered in the map under its own name, which lets
                // callers reach the set as a whole.
                group = new QActionGroup(&Ribbon);
                group->setObjectName(row.ToggleGroup);
                objects.insert(row.ToggleGroup, group);
            }
            group->addAction(action);
        }
        // Comes after the toggle group so that a button checked by Design is already a member of
        // its group.
        Design(row, action);
        // The closure refers to the row itself, which is safe to keep because Items is static and
        // outlives the loop. Rows without a caption are left out on purpose: a value such as
        // MovieProgressStatusLabel must not be wiped by a language change. For rows that do have
        // one, the table's caption replaces any text set at run time.
        if (row.Caption && row.Kind != K::Separator)
            texts->Add([action, &row] { Retranslate(row, action); });

        const QString place = row.Place;
        // The place is tried in turn as the quick access bar, a group, a sub-item and a menu. An
        // item that fits none of them is still made and kept in the map but is shown nowhere by
        // this function.
        if (place == QLatin1String("QuickAccess")) {
            Ribbon.AddQuickAccess(action);
        } else if (TRibbonGroup* group = groups.value(place)) {
            // Controls that carry a widget are placed as that widget, and all other actions get a
            // tool button. Two layout rules for statics follow that depend on the neighbouring
            // rows. ImageEMGainStatic stands right before ImageEMGainTrackBar in the same group,
            // so a new column begins; MovieDurationStatic stands before an edit, so none does. The
            // comparison with the end of the table keeps the look-ahead inside it.
            auto* widget = qobject_cast<QWidgetAction*>(action);
            if (widget) {
                // a static before a track bar labels it: both start a column of their own
                if (row.Kind == K::Static && &row + 1 != std::end(Items) && (&row + 1)->Kind == K::TrackBar &&
                    std::string_view((&row + 1)->Place) == row.Place)
                    group->BeginColumn();
                // a value ("...Label") stands beside the caption before it
                QWidget* control = nullptr;
                // Holds for MovieProgressStatusLabel, which follows MovieProgressStatusStatic in
                // the same group. Both rows must be statics and direct neighbours; a row put
                // between them would send the value to a place of its own. The check against the
                // first row keeps the look-back inside the table. In all other cases the control
                // is added with its caption, except that a static passes an empty one, since it
                // shows its own words.
                if (row.Kind == K::Static && QLatin1String(row.Name).endsWith(QLatin1String("Label")) &&
                    &row != std::begin(Items) && (&row - 1)->Kind == K::Static &&
                    std::string_view((&row - 1)->Place) == row.Place)
                    control = group->AddControlBeside(widget, qobject_cast<QWidgetAction*>(objects.value((&row - 1)->Name)));
                else
                    control = group->AddControl(widget, row.Kind == K::Static ? QString() : caption);
                // the caption label beside the control
                QLabel* label = nullptr;
                // The caption label is found by looking among the direct children of the control's
                // parent for a QLabel that is not the control itself. If there were several, the
                // last would be kept, so this relies on the caption being the only other label
                // there. Controls without a caption skip the search.
                if (control && control->parentWidget() && !caption.isEmpty())
                    for (QLabel* l : control->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
                        if (l != control) label = l;
                // Retranslate changes the action's text but not this separate label, so it needs a
                // closure of its own. Statics are left out because Retranslate already sets their
                // caption through SetCaption.
                if (label && row.Kind != K::Static) texts->Add([label, caption = row.Caption] { label->setText(Text(caption)); });
            } else {
                // The size comes from the row, so one command can be large on one tab and small on
                // another: HomeLiveViewBtn is large, ImageLiveViewBtn is not. Only drop-downs have
                // their popup mode changed here; a sub-item keeps the mode that AddButton leaves
                // it with.
                QToolButton* button =
                    group->AddButton(action, row.Large ? TRibbonItemSize::Large : TRibbonItemSize::Small);
                // the button part runs the item's own command, the arrow opens its menu
                if (row.Kind == K::DropDown) button->setPopupMode(QToolButton::MenuButtonPopup);
            }
        } else if (auto* sub = qobject_cast<TBarSubItem*>(objects.value(place))) {
            // The sub-item must stand earlier in the table than its entries. Controls go in the
            // same way as commands, as LensList does under ObjectiveBtn, and they get no caption
            // label or column handling there.
            sub->AddItem(action);
        } else if (auto* owner = qobject_cast<QMenu*>(objects.value(place))) {
            // Used for entries of the plain menus, colour galleries included. Adding an action to
            // a QMenu does not transfer ownership, so the entry still belongs to the ribbon.
            owner->addAction(action);
        }
    }
    // By now every row has been made and entered by name. Code that wires up commands can look
    // items up in the result, and rows with no use for a place, such as the menus, are found there
    // too.
    return out;
}
