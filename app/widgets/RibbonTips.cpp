/*
 * Gives ribbon actions their screen tips and shortcut keys from a table keyed by object name, and
 * gives the FILE button and the backstage view tips from the same set of strings. ApplyRibbonTips
 * binds the table to the built items: Bind sets the keys, then UpdateScreenTip composes title,
 * text and keys into one tool tip. Tips are composed again on hover and after a language change,
 * so they follow captions and titles that change later. SetScreenTipTitle lets an item supply its
 * own title through a child object. ApplyBackstageTips does the same for a view without actions
 * and takes its keys straight from the table.
 */
#include "app/widgets/RibbonTips.h"

#include <QAction>
#include <QHash>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <exception>

#include "app/UpdateInfo.h"
#include "app/widgets/AboutPage.h"
#include "app/widgets/MainBackstage.h"
#include "app/widgets/RibbonItems.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/RibbonFrame.h"

namespace {

// A table row keeps the address of one of these strings, and the text is looked up by ResourceText
// each time a tip is composed. No translated text is stored here, which is what lets a tip be
// rebuilt after a language change.
RESOURCE_STRING(STipQuickOpen, "Opens image files as documents.");
// Used by the quick-access button, by the Save entry of the drop-down (SaveCmd) and by the
// backstage's Save tab, so the wording has to fit all three.
RESOURCE_STRING(STipQuickSave, "Saves the active document under its name; asks for one when it has none.");
RESOURCE_STRING(STipQuickSaveDefault, "Saves the active document as a TIFF file in the default folder.");
RESOURCE_STRING(STipUndo, "Takes back the last change to a document.");
RESOURCE_STRING(STipRedo, "Makes again the change last taken back.");
RESOURCE_STRING(STipLiveView, "Shows the camera's live image, or stops it.");
// Shared by the red, green, blue and white rows. "This colour" is read together with the title,
// which names the channel, so the text must stay free of a particular colour.
RESOURCE_STRING(STipMergeChannel, "Takes the active image as this colour of a merged colour image.");
RESOURCE_STRING(STipMergeFinish, "Makes the colour image of the channels taken.");
RESOURCE_STRING(STipConvertElectrons, "Converts the active image's values to electrons with the bias and gain.");
RESOURCE_STRING(STipGainWizard, "Measures the camera's bias and gain step by step.");
RESOURCE_STRING(STipColorToMono, "Makes a grey image of the active colour image.");
RESOURCE_STRING(STipAcquireImage, "Takes one image with the camera's image settings.");
// Serves the image's, the movie's and the movie progress Abort buttons. It says nothing about
// frames already taken, whereas STipStopRecord promises that they are kept; the two texts are not
// interchangeable.
RESOURCE_STRING(STipAbort, "Stops the capture that is running.");
RESOURCE_STRING(STipAutoExpose, "Sets the exposure time from the live image.");
RESOURCE_STRING(STipCaptureRegion, "Captures the full frame or the region of interest.");
RESOURCE_STRING(STipLiveLinks, "Chooses the settings that live view shares with this capture.");
RESOURCE_STRING(STipAutoName, "Chooses how captures are named.");
RESOURCE_STRING(STipDestination, "Keeps captures in memory or saves them in the default folder.");
RESOURCE_STRING(STipColorOutput, "Chooses colour, monochrome or raw output.");
// Shared by the halogen, LED and daylight buttons of both the image and the movie tab; the title
// tells which light is meant.
RESOURCE_STRING(STipBalance, "Balances the colours for this light.");
RESOURCE_STRING(STipBalanceManual, "Balances the colours from a white area of the live image.");
RESOURCE_STRING(STipTrigger, "Chooses how the camera's exposures are triggered.");
RESOURCE_STRING(STipCameraProfile, "Shows every camera setting of this capture.");
RESOURCE_STRING(STipSnapChannel, "Takes an image with the camera as this colour of a merged image.");
RESOURCE_STRING(STipSnapFinish, "Makes the colour image of the channels taken with the camera.");
RESOURCE_STRING(STipAcquireMovie, "Records a movie with the camera's movie settings.");
RESOURCE_STRING(STipMovieLength, "Chooses how long a movie records.");
RESOURCE_STRING(STipStopRecord, "Ends the recording and keeps the frames taken.");
RESOURCE_STRING(STipShowPreview, "Shows or hides the movie's preview window.");
// Shared by the histogram, statistics and line profile checks, so it speaks of "this chart" and
// leaves the name to the title.
RESOURCE_STRING(STipPreviewInstrument, "Shows or hides this chart of the preview.");
RESOURCE_STRING(STipPreviewSelect, "Selects regions on the preview.");
RESOURCE_STRING(STipPreviewLine, "Draws the line of the preview's profile.");
RESOURCE_STRING(STipSaturated, "Marks saturated pixels in the preview in the chosen colour.");
RESOURCE_STRING(STipPreviewTint, "Tints the preview in the chosen colour.");
RESOURCE_STRING(STipSave, "Saves the active document; the arrow offers Save As and Save to Default.");
RESOURCE_STRING(STipSaveAs, "Saves the active document under a new name or format.");
RESOURCE_STRING(STipPublish, "Makes a document of the image as it is displayed.");
RESOURCE_STRING(STipCut, "Moves the selected regions to the clipboard.");
RESOURCE_STRING(STipCopy, "Copies the selection or the image to the clipboard.");
RESOURCE_STRING(STipPaste, "Pastes the clipboard into the active document.");
RESOURCE_STRING(STipPasteNew, "Makes a new document of the clipboard's image.");
RESOURCE_STRING(STipCrop, "Keeps only the selected region of the image.");
RESOURCE_STRING(STipExtract, "Makes a new document of each selected region.");
RESOURCE_STRING(STipDelete, "Deletes the selected regions.");
RESOURCE_STRING(STipRotateLeft, "Turns the image a quarter turn to the left.");
RESOURCE_STRING(STipRotateRight, "Turns the image a quarter turn to the right.");
RESOURCE_STRING(STipFlipHorz, "Mirrors the image left to right.");
RESOURCE_STRING(STipFlipVert, "Mirrors the image top to bottom.");
RESOURCE_STRING(STipConvertType, "Converts the image to another pixel type.");
RESOURCE_STRING(STipRename, "Gives the active document a new name.");
RESOURCE_STRING(STipExtractColor, "Makes a grey document of one colour channel.");
RESOURCE_STRING(STipExtractAll, "Makes a grey document of each colour channel.");
RESOURCE_STRING(STipTint, "Shows the grey image in the chosen colour.");
RESOURCE_STRING(STipRemoveTint, "Shows the image in grey again.");
RESOURCE_STRING(STipCursorTool, "Points at pixels and shows their values.");
RESOURCE_STRING(STipMoveTool, "Drags the image to scroll it.");
RESOURCE_STRING(STipZoomTool, "Clicks zoom in; Shift and a click zoom out.");
RESOURCE_STRING(STipScaleTool, "Draws a scale bar on the image.");
RESOURCE_STRING(STipMarkerTool, "Draws a line and shows its length and profile.");
RESOURCE_STRING(STipROITool, "Draws regions of interest.");
RESOURCE_STRING(STipObjective, "Chooses the objective whose calibration the image takes.");
RESOURCE_STRING(STipAutoScaleBar, "Adds a scale bar of a fitting length.");
RESOURCE_STRING(STipSelectScaleBar, "Chooses the saved scale bar to apply.");
RESOURCE_STRING(STipApplyScaleBar, "Adds the active saved scale bar to the image.");
RESOURCE_STRING(STipAdjustLength, "Sets the scale bar's length in its units.");
RESOURCE_STRING(STipEditScaleBar, "Changes the scale bar's look and units.");
RESOURCE_STRING(STipResetScale, "Removes the image's spatial calibration.");
RESOURCE_STRING(STipSpScaleTool, "Calibrates the image by a line of known length.");
RESOURCE_STRING(STipSpMarkerTool, "Measures with a line in calibrated units.");
RESOURCE_STRING(STipHistogram, "Shows the histogram of the active image.");
RESOURCE_STRING(STipLineProfile, "Shows the profile along the image's line.");
RESOURCE_STRING(STipResetBCG, "Sets brightness, contrast and gamma back to normal.");
RESOURCE_STRING(STipFitImage, "Zooms the image to fill its window.");
RESOURCE_STRING(STipFitROI, "Zooms the selected region to fill the window.");
RESOURCE_STRING(STipFitWindow, "Sizes the window to the image.");
RESOURCE_STRING(STipManualZoom, "Keeps the zoom as it is set.");
RESOURCE_STRING(STipAutoZoom, "Zooms the image with its window's size.");
RESOURCE_STRING(STipPlay, "Plays the frames of the image, or pauses them.");
RESOURCE_STRING(STipFirstFrame, "Shows the first frame.");
RESOURCE_STRING(STipLastFrame, "Shows the last frame.");
RESOURCE_STRING(STipNextFrame, "Shows the next frame.");
RESOURCE_STRING(STipPreviousFrame, "Shows the previous frame.");
RESOURCE_STRING(STipCloseAll, "Closes every document, asking to save changes.");
RESOURCE_STRING(STipStack, "Stacks the document windows.");
RESOURCE_STRING(STipTile, "Tiles the document windows.");
RESOURCE_STRING(STipMinimizeAll, "Minimizes every document window.");
RESOURCE_STRING(STipSelectWindow, "Brings a document's window to the front.");
RESOURCE_STRING(STipCloseDocument, "Closes the active document, asking to save changes.");
RESOURCE_STRING(STipZoomIn, "Doubles the active image's zoom.");
RESOURCE_STRING(STipZoomOut, "Halves the active image's zoom.");

// Has no row in the table: the FILE button is a tool button and not one of the built items, so
// ApplyRibbonTips passes this text to it directly.
RESOURCE_STRING(STipFile, "Opens, saves and recent documents, the cameras and the program's options.");
// The texts for links, naming and colour output each serve two rows, one for the image's menu and
// one for the movie's. They therefore say "the capture" or "captures" and name neither kind.
RESOURCE_STRING(STipLinkAll, "Links every setting of the capture to the live view's.");
RESOURCE_STRING(STipLinkNone, "Unlinks every setting of the capture from the live view's.");
RESOURCE_STRING(STipConfigureLinks, "Chooses the linked settings in a dialog.");
RESOURCE_STRING(STipAutoNameSimple, "Names captures by a prefix and a running number.");
RESOURCE_STRING(STipAutoNameAdvanced, "Names captures by a pattern of your own.");
RESOURCE_STRING(STipAutoNameConfigure, "Sets up the names of captures in a dialog.");
RESOURCE_STRING(STipDestinationMemory, "Keeps captures open as documents, unsaved.");
RESOURCE_STRING(STipDestinationFolder, "Saves every capture in the default folder as well.");
RESOURCE_STRING(STipConfigureFolder, "Chooses the default folder in the options.");
RESOURCE_STRING(STipOutputColor, "Captures colour images.");
RESOURCE_STRING(STipOutputMono, "Captures grey images of the colour sensor.");
RESOURCE_STRING(STipOutputRaw, "Captures the sensor's values as they are, without colour processing.");
RESOURCE_STRING(STipTimedExposure, "Exposes for the set time when the capture starts.");
RESOURCE_STRING(STipTriggerImage, "Waits for a trigger signal to start the exposure.");
RESOURCE_STRING(STipTriggerImageExposure, "Exposes while the trigger signal lasts.");
// "Below" in this and the following texts refers to the place of the edit in the same menu. If the
// order of the menu's entries changes, these words have to change with it.
RESOURCE_STRING(STipLengthElapsed, "Records for the duration set below.");
RESOURCE_STRING(STipLengthFrames, "Records the number of frames set below.");
RESOURCE_STRING(STipLengthUnlimited, "Records until Stop Recording, as long as memory lasts.");
RESOURCE_STRING(STipLengthCircular, "Keeps the last frames, as many as set below, until Stop Recording.");
RESOURCE_STRING(STipTimeLapse, "Takes one frame per interval, set below.");
RESOURCE_STRING(STipNoDelay, "Takes frames one after the other at the camera's rate.");
RESOURCE_STRING(STipTriggerFirst, "Waits for a trigger signal, then takes frames at the camera's rate.");
RESOURCE_STRING(STipFirstFrameTimeLapse, "Waits for a trigger signal, then takes one frame per interval.");
RESOURCE_STRING(STipEachFrame, "Takes a frame at each trigger signal.");
RESOURCE_STRING(STipEachFrameExposure, "Exposes each frame while the trigger signal lasts.");
RESOURCE_STRING(STipExtractChannel, "Makes a grey document of this colour channel.");
RESOURCE_STRING(STipConfigureLenses, "Sets up the objectives and their calibrations.");
RESOURCE_STRING(STipConfigureScaleBars, "Sets up the saved scale bars.");
RESOURCE_STRING(STipPublishDesktop, "Makes a new document of the image as it is displayed.");
RESOURCE_STRING(STipPublishSave, "Saves the image as it is displayed under a name you choose.");
RESOURCE_STRING(STipPublishSaveDefault, "Saves the image as it is displayed in the default folder.");
RESOURCE_STRING(STipPublishFrame, "Makes a new document of the frame as it is displayed.");
RESOURCE_STRING(STipPublishMovie, "Writes the frames as a movie file (MP4, AVI or MOV) under a name you choose.");
RESOURCE_STRING(STipPublishMovieDefault, "Writes the frames as a movie file in the default folder.");
RESOURCE_STRING(STipCopyPublished, "Copies the image as it is displayed to the clipboard.");
RESOURCE_STRING(STipCopyText, "Copies the pixel values to the clipboard as text.");
RESOURCE_STRING(STipCaptureFullFrame, "Captures the whole sensor.");
RESOURCE_STRING(STipCaptureROI, "Captures only the region drawn in the live view.");
RESOURCE_STRING(STipMonoCie, "Makes a grey image of the colours' perceived luminance.");
RESOURCE_STRING(STipMonoHsi, "Makes a grey image of the mean of the three colours.");
// The two neighbouring texts describe different results: for colours of 200, 50 and 50 the mean is
// 100, while half the sum of the largest and smallest is 125.
RESOURCE_STRING(STipMonoHls, "Makes a grey image of the lightness: the mean of the largest and smallest colour.");
// From here to STipBackstageRefresh the strings are titles, not explanations. Ribbon items take
// their title from their caption, but the backstage's tabs and buttons are given theirs from
// these.
RESOURCE_STRING(STipBackstageSave, "Save");
RESOURCE_STRING(STipBackstageSaveDefault, "Save to Default Folder");
RESOURCE_STRING(STipBackstageSaveAs, "Save As");
RESOURCE_STRING(STipBackstageOpen, "Open");
RESOURCE_STRING(STipBackstageRecent, "Recent");
RESOURCE_STRING(STipBackstageCameras, "Cameras");
RESOURCE_STRING(STipBackstageOptions, "Options");
RESOURCE_STRING(STipBackstageAbout, "About");
RESOURCE_STRING(STipBackstageBack, "Back");
RESOURCE_STRING(STipBackstageDownload, "Download");
RESOURCE_STRING(STipBackstageRefresh, "Refresh");
RESOURCE_STRING(STipRecentPage, "Shows the documents opened or saved last; a click opens one.");
RESOURCE_STRING(STipCamerasPage, "Shows the cameras and their properties.");
RESOURCE_STRING(STipOptions, "Shows the program's options.");
RESOURCE_STRING(STipAboutPage, "Shows the program's version and its updates.");
RESOURCE_STRING(STipBack, "Goes back to the documents.");
RESOURCE_STRING(STipDownload, "Downloads the new version of the program.");

// The desktop's usual keys where a command has them; F5 and F6 for the two
// camera commands a user repeats most.
const TRibbonTipRow Rows[] = {
    {"QuickOpenBtn", &STipQuickOpen, "Ctrl+O"},
    {"QuickSaveBtn", &STipQuickSave, "Ctrl+S"},
    {"QuickSaveDefaultBtn", &STipQuickSaveDefault},
    {"QuickUndoBtn", &STipUndo, "Ctrl+Z"},
    {"QuickRedoBtn", &STipRedo, "Ctrl+Y; Ctrl+Shift+Z"},
    {"HomeLiveViewBtn", &STipLiveView},
    {"MergeRedCmd", &STipMergeChannel},
    {"MergeGreenCmd", &STipMergeChannel},
    {"MergeBlueCmd", &STipMergeChannel},
    {"MergeWhiteCmd", &STipMergeChannel},
    {"MergeFinishCmd", &STipMergeFinish},
    {"ConvertToElectronsBtn", &STipConvertElectrons},
    {"ConvertToElectronsGainWizardBtn", &STipGainWizard},
    {"ColorToMonoBtn", &STipColorToMono},
    {"ImageAcquireBtn", &STipAcquireImage, "F5", true},
    {"ImageAbortBtn", &STipAbort},
    {"ImageLiveViewBtn", &STipLiveView, "F6", true},
    {"ImageAutoExposeBtn", &STipAutoExpose},
    {"ImageROIBtn", &STipCaptureRegion},
    {"ImageLiveLinksBtn", &STipLiveLinks},
    {"ImageAutoNameBtn", &STipAutoName},
    {"ImageDestinationBtn", &STipDestination},
    {"ImageColorBtn", &STipColorOutput},
    {"ImageColorBalanceHalogenBtn", &STipBalance},
    {"ImageColorBalanceLEDBtn", &STipBalance},
    {"ImageColorBalanceDaylightBtn", &STipBalance},
    {"ImageColorBalanceManualBtn", &STipBalanceManual},
    {"ImageTriggerBtn", &STipTrigger},
    {"ImageConfigureProfileBtn", &STipCameraProfile},
    {"SnapMergeRedBtn", &STipSnapChannel},
    {"SnapMergeGreenBtn", &STipSnapChannel},
    {"SnapMergeBlueBtn", &STipSnapChannel},
    {"SnapMergeWhiteBtn", &STipSnapChannel},
    {"SnapMergeFinishBtn", &STipSnapFinish},
    {"MovieAcquireBtn", &STipAcquireMovie},
    {"MovieAbortBtn", &STipAbort},
    {"MovieLiveViewBtn", &STipLiveView},
    {"MovieAutoExposeBtn", &STipAutoExpose},
    {"MovieROIBtn", &STipCaptureRegion},
    {"MovieLiveLinksBtn", &STipLiveLinks},
    {"MovieAutoNameBtn", &STipAutoName},
    {"MovieColorBtn", &STipColorOutput},
    {"MovieColorBalanceHalogenBtn", &STipBalance},
    {"MovieColorBalanceLEDBtn", &STipBalance},
    {"MovieColorBalanceDaylightBtn", &STipBalance},
    {"MovieColorBalanceManualBtn", &STipBalanceManual},
    {"MovieLengthBtn", &STipMovieLength},
    {"MovieTriggerBtn", &STipTrigger},
    {"MovieConfigureProfileBtn", &STipCameraProfile},
    {"MovieProgressStopRecordBtn", &STipStopRecord},
    {"MovieProgressAbortBtn", &STipAbort},
    {"MovieProgressPreviewMovieBtn", &STipShowPreview},
    {"MovieProgressHistogramCheck", &STipPreviewInstrument},
    {"MovieProgressStatisticsCheck", &STipPreviewInstrument},
    {"MovieProgressLineProfileCheck", &STipPreviewInstrument},
    {"MovieProgressSelectTool", &STipPreviewSelect},
    {"MovieProgressLineProfileTool", &STipPreviewLine},
    {"MovieProgressSaturatedPixelsBtn", &STipSaturated},
    {"MovieProgressTintImageBtn", &STipPreviewTint},
    {"SaveBtn", &STipSave},
    {"SaveAsCmd", &STipSaveAs, "Ctrl+Shift+S"},
    {"PublishBtn", &STipPublish},
    {"CutBtn", &STipCut, "Ctrl+X"},
    {"CopyBtn", &STipCopy, "Ctrl+C"},
    {"PasteBtn", &STipPaste, "Ctrl+V"},
    {"PasteNewBtn", &STipPasteNew},
    {"CropBtn", &STipCrop},
    {"ExtractBtn", &STipExtract},
    {"DeleteBtn", &STipDelete},
    {"RotateLeftBtn", &STipRotateLeft},
    {"RotateRightBtn", &STipRotateRight},
    {"FlipHorizBtn", &STipFlipHorz},
    {"FlipVertBtn", &STipFlipVert},
    {"ConvertTypeBtn", &STipConvertType},
    {"RenameBtn", &STipRename},
    {"ExtractColorBtn", &STipExtractColor},
    {"ExtractAllCmd", &STipExtractAll},
    {"TintBtn", &STipTint},
    {"DeleteColorTableBtn", &STipRemoveTint},
    {"ToolCursorBtn", &STipCursorTool},
    {"ToolMoveBtn", &STipMoveTool},
    {"ToolZoomBtn", &STipZoomTool},
    {"ToolScaleBtn", &STipScaleTool},
    {"ToolMarkerBtn", &STipMarkerTool},
    {"ToolROIBtn", &STipROITool},
    {"ObjectiveBtn", &STipObjective},
    {"AutoScaleBarBtn", &STipAutoScaleBar},
    {"SelectScaleBarBtn", &STipSelectScaleBar},
    {"ManualScaleBarBtn", &STipApplyScaleBar},
    {"AdjustScaleBtn", &STipAdjustLength},
    {"EditScaleBtn", &STipEditScaleBar},
    {"ResetScaleBtn", &STipResetScale},
    {"ToolSpScaleBtn", &STipSpScaleTool},
    {"ToolSpMarkerBtn", &STipSpMarkerTool},
    {"HistogramBtn", &STipHistogram},
    {"ProfileBtn", &STipLineProfile},
    {"ResetBCGBtn", &STipResetBCG},
    {"FitToWindowBtn", &STipFitImage, "Ctrl+0"},
    {"FitToROIBtn", &STipFitROI},
    {"FitToImageBtn", &STipFitWindow},
    {"ManualZoomBtn", &STipManualZoom},
    {"AutoZoomBtn", &STipAutoZoom},
    {"PlayPauseBtn", &STipPlay},
    {"MovieToStartBtn", &STipFirstFrame},
    {"MovieToEndBtn", &STipLastFrame},
    {"MovieStepFwdBtn", &STipNextFrame},
    {"MovieStepRevBtn", &STipPreviousFrame},
    {"CloseAllBtn", &STipCloseAll},
    {"StackBtn", &STipStack},
    {"TileBtn", &STipTile},
    {"MinimizeAllBtn", &STipMinimizeAll},
    {"SelectWindowBtn", &STipSelectWindow},
    // the items of the drop-downs
    {"ImageROIMenuCCDBtn", &STipCaptureFullFrame},
    {"ImageROIMenuROIBtn", &STipCaptureROI},
    {"MovieROIMenuCCDBtn", &STipCaptureFullFrame},
    {"MovieROIMenuROIBtn", &STipCaptureROI},
    {"MonoCieBtn", &STipMonoCie},
    {"MonoHsiBtn", &STipMonoHsi},
    {"MonoHlsBtn", &STipMonoHls},
    {"SaveCmd", &STipQuickSave},
    {"SaveDefaultBtn", &STipQuickSaveDefault},
    {"PublishDesktopCmd", &STipPublishDesktop},
    {"PublishSaveCmd", &STipPublishSave},
    {"PublishSaveDefaultCmd", &STipPublishSaveDefault},
    {"PublishFrameCmd", &STipPublishFrame},
    {"PublishMovieCmd", &STipPublishMovie},
    {"PublishMovieDefaultCmd", &STipPublishMovieDefault},
    {"CopyNormalCmd", &STipCopy},
    {"CopyPublishCmd", &STipCopyPublished},
    {"CopyAsTextCmd", &STipCopyText},
    {"ImageLiveLinksLinkAllBtn", &STipLinkAll},
    {"ImageLiveLinksLinkNoneBtn", &STipLinkNone},
    {"ImageLiveLinksConfigureBtn", &STipConfigureLinks},
    {"ImageAutoNameSimplifiedBtn", &STipAutoNameSimple},
    {"ImageAutoNameAdvancedBtn", &STipAutoNameAdvanced},
    {"ImageAutoNameConfigureBtn", &STipAutoNameConfigure},
    {"ImageColorOutputColorBtn", &STipOutputColor},
    {"ImageColorOutputMonoBtn", &STipOutputMono},
    {"ImageColorOutputRawBtn", &STipOutputRaw},
    {"MovieLiveLinksLinkAllBtn", &STipLinkAll},
    {"MovieLiveLinksLinkNoneBtn", &STipLinkNone},
    {"MovieLiveLinksConfigureBtn", &STipConfigureLinks},
    {"MovieAutoNameSimplifiedBtn", &STipAutoNameSimple},
    {"MovieAutoNameAdvancedBtn", &STipAutoNameAdvanced},
    {"MovieAutoNameConfigureBtn", &STipAutoNameConfigure},
    {"MovieColorOutputColorBtn", &STipOutputColor},
    {"MovieColorOutputMonoBtn", &STipOutputMono},
    {"MovieColorOutputRawBtn", &STipOutputRaw},
    {"ImageDestinationMemoryBtn", &STipDestinationMemory},
    {"ImageDestinationFolderBtn", &STipDestinationFolder},
    {"ImageDestinationConfigureBtn", &STipConfigureFolder},
    {"ImageTriggerTimedExposureBtn", &STipTimedExposure},
    {"ImageTriggerTriggerImageBtn", &STipTriggerImage},
    {"ImageTriggerTriggerImageExposureBtn", &STipTriggerImageExposure},
    {"MovieLengthElapsedTimeBtn", &STipLengthElapsed},
    {"MovieLengthFrameCountBtn", &STipLengthFrames},
    {"MovieLengthUnlimitedBtn", &STipLengthUnlimited},
    {"MovieLengthCircularBtn", &STipLengthCircular},
    {"MovieTriggerTimeLapseBtn", &STipTimeLapse},
    {"MovieTriggerNoDelayBtn", &STipNoDelay},
    {"MovieTriggerFirstFrameBtn", &STipTriggerFirst},
    {"MovieTriggerFirstFrameTimeLapseBtn", &STipFirstFrameTimeLapse},
    {"MovieTriggerEachFrameBtn", &STipEachFrame},
    {"MovieTriggerEachFrameExposureBtn", &STipEachFrameExposure},
    {"ExtractRedCmd", &STipExtractChannel},
    {"ExtractGreenCmd", &STipExtractChannel},
    {"ExtractBlueCmd", &STipExtractChannel},
    {"ExtractWhiteCmd", &STipExtractChannel},
    {"ConfigureLensesBtn", &STipConfigureLenses},
    {"ConfigureScaleBarsBtn", &STipConfigureScaleBars},
    // the window's commands without a button
    {"CloseDocumentCmd", &STipCloseDocument, "Ctrl+W; Ctrl+F4"},
    {"ZoomInCmd", &STipZoomIn, "Ctrl++; Ctrl+="},
    {"ZoomOutCmd", &STipZoomOut, "Ctrl+-"},
};

// Holds the first band an item's tip takes from elsewhere.
class TTipTitle : public QObject {
public:
    // The action becomes the parent, so the title source is deleted with it and needs no other
    // owner. In the initialiser the inner Title is the parameter, which is moved into the member
    // of the same name.
    TTipTitle(QObject* Owner, std::function<QString()> Title) : QObject(Owner), Title(std::move(Title)) {
        setObjectName(QStringLiteral("ScreenTipTitle"));
    }
    // May be empty. UpdateScreenTip tests it before the call and falls back to the caption.
    std::function<QString()> Title;
};

// Looks only at direct children and returns the first match, or null when the item has no title of
// its own. SetScreenTipTitle reuses that match, which keeps it to one title object per item.
TTipTitle* TitleOf(const QAction* Item) {
    // The cast is dynamic_cast because TTipTitle has no Q_OBJECT macro; qobject_cast needs one to
    // tell the class from a plain QObject.
    for (QObject* child : Item->children())
        if (auto* t = dynamic_cast<TTipTitle*>(child)) return t;
    return nullptr;
}

// Turns a caption into a title by removing the mnemonic marks and one trailing "...": "Save
// &As..." becomes "Save As". The dots go only from the end, so dots inside a caption stay.
QString Plain(const QString& Caption) {
    QString text = Caption;
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("..."))) text.chop(3);
    return text;
}

// Connects one item to its row; an item whose object name has no row is left untouched. Call it
// once per item, since a second call would add another hover connection and another language
// callback. Window may be null, in which case the keys are set but the action is not added to a
// window. Texts may be null, and then a language change shows only at the next hover.
void Bind(QAction* Item, QWidget* Window, TLanguageTexts* Texts) {
    const TRibbonTipRow* row = RibbonTipRow(Item->objectName());
    if (!row) return;
    const QList<QKeySequence> keys = RibbonShortcuts(Item->objectName());
    // The test keeps shortcuts an item already has when its row names no keys, as setShortcuts
    // would replace them with an empty list.
    if (!keys.isEmpty()) {
        Item->setShortcuts(keys);
        // Everywhere is set for F5 and F6, which then act whichever window of the program is
        // active. The other keys act only while the window they belong to is active.
        Item->setShortcutContext(row->Everywhere ? Qt::ApplicationShortcut : Qt::WindowShortcut);
        // Qt handles an action's shortcut through the widgets the action has been added to. Adding
        // it to the window itself keeps the keys from depending on whether a button or menu that
        // holds the action is showing.
        if (Window) Window->addAction(Item);
    }
    // Composing the tip as the pointer arrives picks up a title, caption or shortcut that changed
    // since the last time. With Item as the context object the connection ends when the item is
    // deleted.
    QObject::connect(Item, &QAction::hovered, Item, [Item] { UpdateScreenTip(Item); });
    // after the caption's own change
    if (Texts) Texts->Add([Item] { QTimer::singleShot(0, Item, [Item] { UpdateScreenTip(Item); }); });
    // Gives the item a tip at once, without waiting for a hover. It has to follow setShortcuts,
    // because the tip lists the keys found on the action.
    UpdateScreenTip(Item);
}

}  // namespace

// Finds a row by exact, case-sensitive object name and returns null for an unknown one. The result
// points into the constant table, so it stays valid for the whole run and callers must not delete
// it.
const TRibbonTipRow* RibbonTipRow(const QString& Name) {
    // Built on the first call and kept, so later lookups don't search the table. Changes to the
    // rows therefore need nothing but the table itself.
    static const QHash<QString, const TRibbonTipRow*> index = [] {
        QHash<QString, const TRibbonTipRow*> h;
        // Names must be unique in the table: insert replaces an earlier entry, so of two rows with
        // one name the later would win silently.
        for (const TRibbonTipRow& r : Rows) h.insert(QString::fromLatin1(r.Name), &r);
        return h;
    }();
    return index.value(Name);
}

// Reads the keys from the table and not from an action, so it also works for the backstage tabs,
// which have none. A key should stand in one row only: CopyBtn has Ctrl+C and CopyNormalCmd has no
// keys, because Qt treats a key claimed by two enabled actions of a window as ambiguous and
// triggers neither.
QList<QKeySequence> RibbonShortcuts(const QString& Name) {
    QList<QKeySequence> keys;
    const TRibbonTipRow* row = RibbonTipRow(Name);
    if (!row || !row->Keys) return keys;
    // The separator is a semicolon and a space: "Ctrl+W; Ctrl+F4" gives two alternatives, and
    // without the space it would stay one part. A comma would not do, as QKeySequence reads it as
    // one key pressed after another. The first part becomes the action's primary shortcut.
    for (const QString& k : QString::fromLatin1(row->Keys).split(QStringLiteral("; "), Qt::SkipEmptyParts))
        keys << QKeySequence(k, QKeySequence::PortableText);
    return keys;
}

// Installs or replaces the function that supplies the title. It does not refresh the tip: the new
// title shows at the next UpdateScreenTip, which for a bound item comes with the next hover.
// Passing an empty function brings the caption back.
void SetScreenTipTitle(QAction* Item, std::function<QString()> Title) {
    if (!Item) return;
    if (TTipTitle* t = TitleOf(Item))
        t->Title = std::move(Title);
    else
        new TTipTitle(Item, std::move(Title));
}

// Composes the tip from the item's state at this moment. The title comes from the title function
// if it gives a text, otherwise from the caption. An item without a row still gets a tip with its
// title and keys, only with an empty explanation.
void UpdateScreenTip(QAction* Item) {
    if (!Item) return;
    const TRibbonTipRow* row = RibbonTipRow(Item->objectName());
    QString title;
    if (TTipTitle* t = TitleOf(Item); t && t->Title) {
        try {
            // The function is the caller's and may throw. This runs from a hover signal or a
            // timer, and an exception must not travel through Qt's event handling, so it ends here
            // with title still empty.
            title = t->Title();
        } catch (...) {
            // the caption stands in
        }
    }
    // Covers three cases alike: no title function, one that threw, and one that returned an empty
    // text.
    if (title.isEmpty()) title = Plain(Item->text());
    // The keys are read from the action and not from the table, so shortcuts set elsewhere show in
    // the tip as well.
    Item->setToolTip(ScreenTipText(title, row ? ResourceText(*row->Text) : QString(), Item->shortcuts()));
}

namespace {

// The drop-downs show their items' tips as the buttons do (a menu shows none
// unless told), the drop-downs inside them too.
void ShowTipsInMenus(QAction* Item) {
    // Items without a drop-down end the recursion here, and a null item is accepted too.
    QMenu* menu = Item ? Item->menu() : nullptr;
    // A menu that already shows tips counts as done, together with the menus below it. As the flag
    // is set before the descent, a menu reached by two ways is walked once and a menu that leads
    // back to itself cannot loop.
    if (!menu || menu->toolTipsVisible()) return;
    menu->setToolTipsVisible(true);
    for (QAction* sub : menu->actions()) ShowTipsInMenus(sub);
}

}  // namespace

// Binds the built items first, then the extra actions, then opens the menus for tips. Extra is for
// actions that Built doesn't hold; their rows are still found by object name. An action must not
// come in both ways, or it would be bound twice.
void ApplyRibbonTips(const TRibbonItems& Built, QWidget* Window, const QList<QAction*>& Extra) {
    TRibbonFrame* ribbon = Built.Ribbon();
    // One object collects the language callbacks of all the items bound here. It is created on the
    // ribbon, and without a ribbon there is none, which Bind allows for.
    TLanguageTexts* texts = ribbon ? new TLanguageTexts(ribbon) : nullptr;
    if (texts) texts->setObjectName(QStringLiteral("RibbonTipTexts"));
    // A row whose name was not built gives null, and an object that is no action, such as a menu,
    // fails the cast; both are passed over.
    for (const TRibbonTipRow& r : Rows)
        if (auto* item = qobject_cast<QAction*>(Built.Find(QString::fromLatin1(r.Name)))) Bind(item, Window, texts);
    for (QAction* item : Extra)
        if (item) Bind(item, Window, texts);
    if (!ribbon) return;
    // These walks must come before the pass over the ribbon's child menus below. That pass sets
    // the very flag at which ShowTipsInMenus stops, so run first it would keep the walks from
    // reaching menus nested inside.
    for (int t = 0; t < ribbon->TabCount(); ++t)
        for (TRibbonGroup* group : ribbon->Tab(t)->Groups())
            for (QAction* item : group->Items()) ShowTipsInMenus(item);
    // Quick-access items stand in a toolbar outside the tabs' groups, so the loop above doesn't
    // reach them.
    for (QAction* item : ribbon->QuickAccess()->actions()) ShowTipsInMenus(item);
    // and the drop-downs a button takes as its document changes (Publish's)
    for (QMenu* menu : ribbon->findChildren<QMenu*>()) menu->setToolTipsVisible(true);
    // the FILE button, which opens the backstage view
    if (QToolButton* file = ribbon->ApplicationButton()) {
        // Reads the caption anew on each run, so the title follows the button's translated text.
        // The key list is empty, so no shortcut is shown.
        auto apply = [file] { file->setToolTip(ScreenTipText(Plain(file->text()), ResourceText(STipFile), {})); };
        apply();
        // The zero timer lets the current language change finish, so the button has its new
        // caption before the tip copies it. With the button as context, a pending call is dropped
        // if the button is deleted first.
        if (texts) texts->Add([file, apply] { QTimer::singleShot(0, file, apply); });
    }
}

// Sets the tips of the backstage's tabs and buttons and sets them again after each language
// change. There is no hover refresh here, as the titles are fixed strings. Call it once per view,
// since each call adds another language callback.
void ApplyBackstageTips(TMainBackstage& Backstage) {
    struct TTabTip {
        TBackstageTab Tab;
        // Pointers to the strings and not their texts, so that apply looks them up again in the
        // current language.
        const TResourceString* Title;
        const TResourceString* Text;
        const char* KeysOf;  // the item whose keys run the tab's command
    };
    // Static because apply uses the table from a timer, long after this function has returned; a
    // static also needs no capture. Save shows Ctrl+S by way of QuickSaveBtn and Save As shows
    // Ctrl+Shift+S by way of SaveAsCmd, so a key changed in the rows changes here too.
    static const TTabTip tabs[] = {
        {TBackstageTab::Save, &STipBackstageSave, &STipQuickSave, "QuickSaveBtn"},
        {TBackstageTab::SaveDefault, &STipBackstageSaveDefault, &STipQuickSaveDefault, nullptr},
        {TBackstageTab::SaveAs, &STipBackstageSaveAs, &STipSaveAs, "SaveAsCmd"},
        {TBackstageTab::Open, &STipBackstageOpen, &STipQuickOpen, "QuickOpenBtn"},
        {TBackstageTab::Recent, &STipBackstageRecent, &STipRecentPage, nullptr},
        {TBackstageTab::Cameras, &STipBackstageCameras, &STipCamerasPage, nullptr},
        {TBackstageTab::Options, &STipBackstageOptions, &STipOptions, nullptr},
        {TBackstageTab::About, &STipBackstageAbout, &STipAboutPage, nullptr},
    };
    TMainBackstage* view = &Backstage;
    // Rewrites every tip on each run and may be run any number of times. Tabs, buttons and the
    // about page are asked for anew and passed over when null.
    auto apply = [view] {
        for (const TTabTip& t : tabs)
            if (QListWidgetItem* item = view->TabItem(t.Tab))
                item->setToolTip(ScreenTipText(ResourceText(*t.Title), ResourceText(*t.Text),
                                               t.KeysOf ? RibbonShortcuts(QString::fromLatin1(t.KeysOf))
                                                        : QList<QKeySequence>()));
        if (QToolButton* back = view->BackButton())
            back->setToolTip(ScreenTipText(ResourceText(STipBackstageBack), ResourceText(STipBack), {}));
        if (TAboutPage* about = view->AboutPage()) {
            if (about->DownloadBtn)
                about->DownloadBtn->setToolTip(
                    ScreenTipText(ResourceText(STipBackstageDownload), ResourceText(STipDownload), {}));
            // The explanation here is a string shared with the update information and is not one
            // of the tip strings above; only the title belongs to this set.
            if (about->RefreshBtn)
                about->RefreshBtn->setToolTip(
                    ScreenTipText(ResourceText(STipBackstageRefresh), ResourceText(SUpdateRefreshHint), {}));
        }
    };
    // The first run sets the tips in the current language; the callback added below only serves
    // later changes.
    apply();
    // after the page's own texts of a language change
    auto* texts = new TLanguageTexts(view);
    texts->setObjectName(QStringLiteral("BackstageTipTexts"));
    // The callback keeps its own copies of view and apply. The view is also the timer's context,
    // so a run still pending when the view is deleted doesn't happen.
    texts->Add([view, apply] { QTimer::singleShot(0, view, apply); });
}
