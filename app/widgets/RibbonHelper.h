#pragma once
// TRibbonHelper ties the main window's document-related ribbon items to the
// image documents: AddEvents connects its handlers to the items and
// subscribes ten handlers to the server's event bus, so that the ribbon
// follows the active document; RemoveEvents undoes both. It also offers the
// tab operations of the options dialog and the start-up.
//
// The display controls (enhancement bars with their channel, playback, frame
// rate, zoom mode, scan mode and type, black and white levels) are refreshed
// from the active document's viewer under a lock per group, so that a refresh
// never writes back; their change handlers write the user's input into the
// viewer. A dragged enhancement bar's steps are written once per pass of the
// event loop (the latest value), to the viewer found active at that moment,
// and only when it is still the one the steps were meant for.
//
// The document commands (save, publish, copy, edit, geometry, calibration,
// windows) look their target up when they run (the active image or the
// active document of the server's list) and do nothing without one; the
// variant of a drop-down item is its Tag. The lists of the convert-type,
// window, lens and scale-bar menus are rebuilt each time a menu opens.
//
// Every handler runs guarded: an exception goes to the main thread's
// exception handler and never leaves a Qt slot or the bus. The helper owns
// none of the items. Main thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/ObjectDefs.h"
#include "core/ServerInterfaces.h"
#include "display/DisplayModes.h"
#include "platform/widgets/BarItems.h"

class QMenu;
class TAlertWindowManager;
class TArrayViewer;
class TBarListItem;
class TBarSpinEdit;
class TColorGallery;
class TRibbonFrame;
class TRibbonItems;
class TRibbonTab;

// The items the helper binds; the main window fills them. Any may be nil: a
// binding or refresh step skips it.
struct TRibbonHelperItems {
    TRibbonFrame* Ribbon = nullptr;
    TRibbonTab* HomeTab = nullptr;
    TRibbonTab* ViewTab = nullptr;  // its groups follow whether a document is open
    TAlertWindowManager* Alert = nullptr;
    const TBarImageList* Images = nullptr;  // the images the item indexes name
    TBarSubItem* ConvertTypeBtn = nullptr;
    TBarSubItem* RenameBtn = nullptr;  // its first entry is the name edit
    TBarTrackBar* BrightnessBar = nullptr;
    TBarTrackBar* ContrastBar = nullptr;
    TBarTrackBar* GammaBar = nullptr;
    TBarCombo* Channels = nullptr;
    QAction* ResetBtn = nullptr;
    QAction* PlayMovieBtn = nullptr;
    QAction* StepRevBtn = nullptr;
    QAction* StepFwdBtn = nullptr;
    QAction* StepStartBtn = nullptr;
    QAction* StepEndBtn = nullptr;
    TBarSpinEdit* FrameRateSpin = nullptr;
    QAction* RotateLeftBtn = nullptr;
    QAction* RotateRightBtn = nullptr;
    QAction* FlipHorzBtn = nullptr;
    QAction* FlipVertBtn = nullptr;
    QAction* UndoBtn = nullptr;
    QAction* RedoBtn = nullptr;
    QAction* SaveBtn = nullptr;  // with its drop-down menu
    QAction* PublishImageBtn = nullptr;
    QMenu* PublishImageMenu = nullptr;
    QMenu* PublishMovieMenu = nullptr;
    QAction* CutBtn = nullptr;
    QAction* CopyBtn = nullptr;  // with its drop-down menu
    QAction* PasteBtn = nullptr;
    QAction* PasteNewBtn = nullptr;
    QAction* CropBtn = nullptr;
    QAction* ExtractBtn = nullptr;
    QAction* DeleteBtn = nullptr;
    TBarSubItem* ObjectiveBtn = nullptr;  // entries: separator, lens list, separator, configure
    QAction* AutoScaleBarBtn = nullptr;
    TBarSubItem* SelectScaleBarBtn = nullptr;  // entries as the objective's
    QAction* ManualScaleBarBtn = nullptr;
    TBarSubItem* AdjustScaleBtn = nullptr;  // its first entry is the bar-units edit
    QAction* EditScaleBtn = nullptr;
    QAction* ResetScaleBtn = nullptr;
    QAction* HistogramBtn = nullptr;
    QAction* ProfileBtn = nullptr;
    QAction* FitToWindowBtn = nullptr;
    QAction* FitToROIBtn = nullptr;
    QAction* FitToImageBtn = nullptr;
    QAction* ManualZoomBtn = nullptr;
    QAction* AutoZoomBtn = nullptr;
    QAction* CloseAllBtn = nullptr;
    QAction* StackBtn = nullptr;
    QAction* TileBtn = nullptr;
    QAction* MinimizeAllBtn = nullptr;
    TBarSubItem* SelectWindowBtn = nullptr;
    TBarCombo* ScanModeBox = nullptr;
    TBarCombo* ScanTypeBox = nullptr;
    TBarEdit* MinEdit = nullptr;
    TBarEdit* MaxEdit = nullptr;
    QAction* ExtractRedBtn = nullptr;
    QAction* ExtractGreenBtn = nullptr;
    QAction* ExtractBlueBtn = nullptr;
    QAction* ExtractWhiteBtn = nullptr;
    QAction* ExtractAllBtn = nullptr;
    QAction* TintBtn = nullptr;
    TColorGallery* TintGallery = nullptr;
    QAction* DeleteColorTableBtn = nullptr;
};

// The items of the main window's table (app/widgets/RibbonItems.h) by name.
TRibbonHelperItems RibbonHelperItems(const TRibbonItems& Built, const TBarImageList* Images = nullptr);

// Frees the entries of a sub-item's menu, the last first.
void ClearSubItemLinks(TBarSubItem* Item);

// The active image document of the server's document list, and its viewer
// (nil when there is none, or it has no window).
TAgentInterface* ActiveImageAgent();
TArrayViewer* ActiveImageViewer();

// The types that Convert Type offers for an image of type Current, in menu
// order: of dtUInt8, dtUInt16, dtInt16, dtColor8 and dtColor16 every one
// but Current, and without AllowDemotion only those that lose neither range
// nor precision (CompareDataTypes not above 0).
std::vector<TDataType> ConvertTypeCandidates(TDataType Current, bool AllowDemotion);

// One entry of the window list: the document's short name, its serial (the
// entry's Tag) and its icon.
struct TWindowListEntry {
    QString Caption;
    NativeInt Serial = 0;
    std::int32_t ImageIndex = -1;
};
// The documents of the main window's document windows in window-list order
// (windows without a document are left out); empty without a main window.
std::vector<TWindowListEntry> DocumentWindowList();

// What a save, publish or copy item does, by its Tag (0 is the button).
enum class TSaveVariant { QuickSave, SaveAs, SaveToDefault };
enum class TPublishImageVariant { Desktop, SaveAs, SaveToDefault };
enum class TPublishMovieVariant { SaveVideoAs, Frame, PublishMovie };
enum class TCopyVariant { Copy, Displayed, Text };
TSaveVariant SaveVariantOfTag(std::int64_t Tag);
TPublishImageVariant PublishImageVariantOfTag(std::int64_t Tag);
TPublishMovieVariant PublishMovieVariantOfTag(std::int64_t Tag);
TCopyVariant CopyVariantOfTag(std::int64_t Tag);

// The windows the ribbon opens that are made elsewhere: the still-image
// histogram and profile windows (shown without being modal) and the lens
// and scale-bar dialogs (modal). The program sets what it has; a window
// without its entry is not shown. InstallRibbonDialogs sets the two dialogs.
struct TRibbonWindowHooks {
    std::function<void()> ShowHistogram;
    std::function<void()> ShowProfile;
    std::function<void()> ConfigureLenses;
    std::function<void()> ConfigureScaleBars;
};
TRibbonWindowHooks& RibbonWindowHooks();

class TRibbonHelper : public QObject {
    Q_OBJECT
public:
    explicit TRibbonHelper(QObject* Parent = nullptr);
    ~TRibbonHelper() override;

    TRibbonHelperItems& Items() { return FItems; }
    const TRibbonHelperItems& Items() const { return FItems; }

    // Binds the items and subscribes the bus handlers; nothing without the
    // application server.
    virtual void AddEvents();
    // Unbinds and unsubscribes everything AddEvents did and frees the
    // convert-type entries. Freeing the helper unbinds it as well.
    virtual void RemoveEvents();
    // 83 an image document of one frame, 89 of a sequence, 115 anything else.
    virtual std::int32_t IconIndex(TAgentInterface* Agent) const;
    // Item connections in force (0 after RemoveEvents).
    int BoundCount() const;

    // Bus handlers.
    virtual void AgentActivate(TObject* Sender, std::span<const TVarRec> Params);
    virtual void AgentDeactivate(TObject* Sender, std::span<const TVarRec> Params);
    virtual void AgentFormOpen(TObject* Sender, std::span<const TVarRec> Params);
    virtual void ImageUpdate(TObject* Sender, std::span<const TVarRec> Params);
    virtual void LookUpChange(TObject* Sender, std::span<const TVarRec> Params);
    virtual void BalanceChange(TObject* Sender, std::span<const TVarRec> Params);
    virtual void MovieStateChange(TObject* Sender, std::span<const TVarRec> Params);
    virtual void ZoomChange(TObject* Sender, std::span<const TVarRec> Params);
    virtual void ModeChange(TObject* Sender, std::span<const TVarRec> Params);
    virtual void IntervalChange(TObject* Sender, std::span<const TVarRec> Params);

    // Locks (counters never below 0).
    void LockBCG() { ++FLockedBCG; }
    void UnlockBCG() { FLockedBCG = FLockedBCG > 0 ? FLockedBCG - 1 : 0; }
    bool LockedBCG() const { return FLockedBCG > 0; }
    void LockMode() { ++FLockedMode; }
    void UnlockMode() { FLockedMode = FLockedMode > 0 ? FLockedMode - 1 : 0; }
    bool LockedMode() const { return FLockedMode > 0; }
    void LockRate() { ++FLockedRate; }
    void UnlockRate() { FLockedRate = FLockedRate > 0 ? FLockedRate - 1 : 0; }
    bool LockedRate() const { return FLockedRate > 0; }

    // Refresh routines.
    virtual void UpdateBCG();
    virtual void UpdateChannels();
    virtual void ClearBCG();
    virtual void UpdatePlayButton();
    virtual void UpdateFrameRate();
    void ClearFrameRate();
    virtual void UpdateZoomButtons();
    virtual void UpdateDisplayMode();
    virtual void ClearDisplayMode();
    // The VIEW tab's groups: the display groups usable while an image
    // document is active, the windows group while any document is.
    void UpdateViewTab();

    // Item handlers; Sender is the item.
    virtual void ConvertTypeMenuClick(QObject* Sender);
    virtual void ConvertTypeItemClick(QObject* Sender);
    virtual void RenameClick(QObject* Sender);
    virtual void RenameChange(QObject* Sender);
    virtual void BrightnessChange(QObject* Sender);
    virtual void ContrastChange(QObject* Sender);
    virtual void GammaChange(QObject* Sender);
    virtual void ChannelChange(QObject* Sender);
    virtual void ResetClick(QObject* Sender);
    virtual void SwitchMovie(QObject* Sender);
    virtual void StepMovie(QObject* Sender);
    virtual void FrameRateChange(QObject* Sender);
    virtual void Rotate90Click(QObject* Sender);
    virtual void FlipClick(QObject* Sender);
    virtual void UndoClick(QObject* Sender);
    virtual void RedoClick(QObject* Sender);
    virtual void SaveClick(QObject* Sender);
    virtual void PublishImageClick(QObject* Sender);
    virtual void PublishMovieClick(QObject* Sender);
    virtual void CutClick(QObject* Sender);
    virtual void CopyClick(QObject* Sender);
    virtual void PasteClick(QObject* Sender);
    virtual void PasteNewClick(QObject* Sender);
    virtual void CropClick(QObject* Sender);
    virtual void ExtractClick(QObject* Sender);
    virtual void DeleteClick(QObject* Sender);
    virtual void ColorToLuminanceClick(QObject* Sender);
    virtual void ColorToIntensityClick(QObject* Sender);
    virtual void ColorToLightnessClick(QObject* Sender);
    virtual void ObjectiveMenuClick(QObject* Sender);
    virtual void LensListClick(QObject* Sender);
    virtual void ConfigureLensesClick(QObject* Sender);
    virtual void AutoScaleBarClick(QObject* Sender);
    virtual void ManualScaleBarClick(QObject* Sender);
    virtual void ScaleBarMenuClick(QObject* Sender);
    virtual void ScaleBarListClick(QObject* Sender);
    virtual void ConfigureScaleBarsClick(QObject* Sender);
    virtual void AdjustScaleClick(QObject* Sender);
    virtual void AdjustScaleChange(QObject* Sender);
    virtual void EditScaleClick(QObject* Sender);
    virtual void ResetScaleClick(QObject* Sender);
    virtual void HistogramClick(QObject* Sender);
    virtual void ProfileClick(QObject* Sender);
    virtual void FitToWindowClick(QObject* Sender);
    virtual void FitToROIClick(QObject* Sender);
    virtual void FitToImageClick(QObject* Sender);
    virtual void ZoomManualClick(QObject* Sender);
    virtual void ZoomAutoClick(QObject* Sender);
    virtual void CloseAllClick(QObject* Sender);
    virtual void StackWindowsClick(QObject* Sender);
    virtual void TileWindowsClick(QObject* Sender);
    virtual void MinimizeAllClick(QObject* Sender);
    virtual void SelectWindowMenuClick(QObject* Sender);
    virtual void SelectWindowItemClick(QObject* Sender);
    virtual void ScanModeChange(QObject* Sender);
    virtual void ScanTypeChange(QObject* Sender);
    virtual void ModeExtremaChange(QObject* Sender);
    virtual void ExtractRedBtnClick(QObject* Sender);
    virtual void ExtractGreenBtnClick(QObject* Sender);
    virtual void ExtractBlueBtnClick(QObject* Sender);
    virtual void ExtractWhiteBtnClick(QObject* Sender);
    virtual void ExtractAllBtnClick(QObject* Sender);
    virtual void TintBtnClick(QObject* Sender);
    virtual void TintGalleryChange(QObject* Sender);
    virtual void DeleteColorTableBtnClick(QObject* Sender);

    // After the interface language changed.
    virtual void UpdateLanguage();

    // Tabs: the first tab whose caption equals Name ignoring case (-1: none
    // or no ribbon); a tab's caption (empty out of range); whether a tab is in
    // range, visible and of no context; the captions of those tabs in order.
    std::int32_t IndexOfTab(const QString& Name) const;
    QString NameOfTab(std::int32_t Index) const;
    bool ValidTab(std::int32_t Index) const;
    void GetRibbonTabs(QStringList& List) const;
    void SelectTab(std::int32_t Index);
    void SetTabState(std::int32_t Index, bool State);
    void SetHomeTabState(bool State);
    // The home tab as the settings say; then the tab of the "StartupTab"
    // setting when it is valid, else Default (none: nothing).
    void SetStartupTabs(TRibbonTab* Default);

    using THandler = void (TRibbonHelper::*)(QObject* Sender);

protected:
    // Every bound item calls its handler through here (guarded).
    virtual void Dispatch(THandler Handler, QObject* Sender);
    // Runs Handler guarded on Item's trigger (click), or its menu's opening.
    void BindClick(QAction* Item, THandler Handler);
    void BindMenu(TBarSubItem* Item, THandler Handler);
    template <class Item, class Signal>
    void BindChange(Item* Control, Signal Changed, THandler Handler);
    void BindPublish(bool Movie);
    // A rebuilt menu entry that runs Handler guarded.
    QAction* AddMenuEntry(TBarSubItem* Item, const QString& Caption, std::int64_t Tag, std::int32_t ImageIndex,
                          THandler Handler);
    // Publish-movie variants report whether a movie was written.
    bool RunPublishMovie(QObject* Sender);
    // The refresh of a document's activation, without the publish step.
    void RefreshDocument();
    // The enhancement bars' steps are written here, once per pass of the
    // event loop.
    void QueueEnhancement(QObject* Sender);
    void WriteEnhancement();
    // Cuts the item connections and removes the bus handlers.
    void Unbind();
    std::array<TAggregatedEventMethod, 10> BusMethods();

private:
    TRibbonHelperItems FItems;
    std::int32_t FLockedBCG = 0;
    std::int32_t FLockedMode = 0;
    std::int32_t FLockedRate = 0;
    std::vector<QMetaObject::Connection> FConnections;
    QMetaObject::Connection FPublishConnection;
    TAggregatedEventsInterface* FBus = nullptr;  // what the sinks were added to

    struct TPendingEnhancement {
        QPointer<TArrayViewer> Viewer;
        TColorChannel Channel = ccWhite;
        std::optional<std::int32_t> Brightness, Contrast, Gamma;
    };
    TPendingEnhancement FPending;
    bool FWriteQueued = false;
};
