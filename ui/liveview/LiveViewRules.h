#pragma once
// The rules of the live-view window that need no window: which camera it is
// bound to and every subscription that binding takes, the caption, the pause
// notice, the two halves of every live-view option (a command writes the
// option; the option's change is mirrored into the controls), the field of
// view, the tools and the link between the ROI tool and the camera's capture
// region.
//
// The window implements TLiveViewSurface (its controls and its image view) and
// forwards its controls' commands to the rules. The rules own the image view's
// attachment list with the four tools (the live ROI list, the colour-balance
// circle, the profile line and the alignment reticle); the window hands the
// list to its image view.
//
// Every command first checks that a camera is bound and open and otherwise
// does nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "camera/acquisition/CaptureServing.h"
#include "camera/driver/FrameRate.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"
#include "core/TypeDefs.h"
#include "ui/liveview/InstrumentRules.h"
#include "ui/liveview/LiveFrameRules.h"

class TArrayViewerInterface;
struct TResourceString;
class TAttachmentInterface;
class TAttachmentList;
class TCrosshair;
class TDropper;
class TLineProfile;
class TROIList;
class TZorvikParamBinning;
class TZorvikParamCaptureRegion;
class TZorvikParamColorOutput;
class TZorvikParamReadout;

// What the rules need of the window.
class TLiveViewSurface {
public:
    virtual void ShowCaption(const std::string& Text) = 0;
    // The eight live-data and history check items and the status bar.
    virtual void EnableOptionItems(bool Enabled) = 0;
    // The pause notice: the activity panel with its text, the indicator
    // running exactly while it is shown.
    virtual void ShowActivity(bool Visible, const std::string& Text) = 0;
    // Shows panel i (1 .. 8) exactly when bit i is set; the image panel stays
    // as it is. The check items then follow their panels.
    virtual void ShowInstruments(TLiveViewInstruments Instruments) = 0;
    // The live view's Instruments and StatusBarOptions from the shown panels.
    virtual void StoreShownPanels() = 0;
    virtual void ShowStatusBarOptions(TLiveViewStatusBarOptions Options) = 0;
    // The field-of-view buttons (none down for fovManual) and the FoV status text.
    virtual void ShowFieldOfView(TLiveViewFieldOfView FieldOfView, const std::string& StatusText) = 0;
    // The scaling buttons; captions empty: the panels keep theirs.
    virtual void ShowIntensityScaling(TLiveViewIntensityScaling Scaling, TLiveViewAutoScalingOption Option,
                                      const std::string& HistogramCaption, const std::string& StatisticsCaption) = 0;
    // The tool buttons (both balance buttons for tsColorBalance).
    virtual void ShowToolSelection(TLiveViewToolSelection Tool) = 0;
    virtual void ShowSaturation(bool Enabled, TColor Color) = 0;
    // Available: the tint button is enabled; Down: it is down; ViewTint: the
    // image view's tint (ColorNone: none).
    virtual void ShowTint(bool Available, bool Down, TColor ViewTint) = 0;
    virtual void ShowReticleButton(bool Down) = 0;
    // Histogram, statistics, statistics-history and line-profile options of
    // the instruments; the statistics-history series are rebuilt first when
    // Rebuild is set.
    virtual void ApplyInstrumentOptions(bool Rebuild) {}

    // The image view.
    virtual std::int32_t ViewZoom() const = 0;
    virtual void ViewAutoZoom() = 0;
    virtual void ViewZoomToRect(const TRect& Rect) = 0;
    virtual void FocusView() = 0;

    // ---- Frames ------------------------------------------------------------------------
    // A hidden window neither captures nor draws.
    virtual bool FrameShown() const { return true; }
    // The capture requests a frame serves, in this order. The rules clear the
    // request afterwards, also when serving it failed.
    virtual void ServeSnap(const TLiveViewPayload& Payload) {}
    virtual void ServeSnapToFolder(const TLiveViewPayload& Payload, bool ToFolder, bool ToDefaultFolder) {}
    virtual void ServePublish(const TLiveViewPayload& Payload, bool ToFolder, bool ToDefaultFolder) {}
    // False when there is no snap-and-merge object: the request then waits.
    virtual bool ServeSnapMerge(const TLiveViewPayload& Payload, TObject* Context) { return false; }
    // The shown image and saturation mask after a display update; NewArray:
    // the array was made anew and replaces the view's (the old one is freed
    // right after this call).
    virtual void ShowLiveImage(const TArray& Image, bool NewArray) {}
    virtual void ShowLiveMask(const TArray& Mask, bool NewArray) {}
    virtual void ShowViewGamma(std::int32_t Percent) {}
    // The image view's fixed display range.
    virtual void ShowDisplayRange(const TDisplayLimits& Limits) {}
    // The histogram limit lines placed on new limits (PlaceLimitLines).
    virtual void PlaceHistogramLimits(const TDisplayLimits& Limits) {}
    // The lower limit line moved to Value.
    virtual void MoveLowerHistogramLimit(double Value) {}
    virtual void ShowHistogramAxes(bool XLogarithmic, bool YLogarithmic) {}
    // The instrument histogram; Color: three series (red, green, blue). A
    // histogram without channels (no frame, a camera that is gone) empties it.
    virtual void ShowHistogram(const TZorvikMultiChannelHistogram& Histogram, bool Color) {}
    // One point of the frame-rate history (rates in thousandths of fps).
    virtual void ShowFrameRates(std::int64_t FrameCount, std::int32_t CameraRate, std::int32_t DisplayRate) {}
    // A status panel's text (panels by TLiveViewStatusBarOption).
    virtual void ShowStatusText(TLiveViewStatusBarOption Panel, const std::string& Text) {}
    virtual void ShowBalanceTools(bool Visible) {}

    // ---- Statistics, statistics history, line profile -----------------------------------------
    // The statistics rows' values; PerChannel: the channel lines are written
    // and shown. A histogram without channels empties every value.
    virtual void ShowStatistics(const TZorvikMultiChannelHistogram& Histogram, bool PerChannel) {}
    // Row k shown exactly when option k is on (k 0 .. 5); the channel lines when Channels.
    virtual void ShowStatisticsRows(TLiveViewStatisticsOptions Options, bool Channels) {}
    // The percentages the percentile rows are taken at (0 .. 100).
    virtual void ShowStatisticsPercentiles(double PercentLo, double PercentHi) {}
    // The history's series were made anew (all empty).
    virtual void RebuildStatisticsHistory(const TStatisticsHistory& History) {}
    // The history's points after an update; Scrolled: the oldest points were dropped.
    virtual void ShowStatisticsHistory(const TStatisticsHistory& History, bool Scrolled) {}
    // Which series are drawn and the left axis.
    virtual void ShowStatisticsHistoryOptions(const TStatisticsHistory& History,
                                              TLiveViewStatisticsHistoryOptions Options, const TChartAxisRule& Axis) {}
    // The line profile's curves (one, or red, green and blue); none empties it.
    virtual void ShowLineProfile(const std::vector<TChartPoints>& Curves) {}
    virtual void ShowLineProfileAxis(const TChartAxisRule& Axis) {}

protected:
    ~TLiveViewSurface() = default;
};

class TLiveViewRules : public TObject {
public:
    // The parameter profile of live view.
    static constexpr std::int32_t LiveProfile = 1;

    // ViewerObject is the image view as the attachments' owner (a TObject that
    // is also the TArrayViewerInterface Viewer). Takes the camera-system
    // singleton; Start subscribes and binds.
    // The display updates are paced by Counter (a fake clock in tests).
    TLiveViewRules(TLiveViewSurface& Surface, TObject* ViewerObject, TArrayViewerInterface* Viewer,
                   const TZorvikClock& Counter = SteadyTickCounter());
    // The least time between two display updates, in milliseconds.
    static constexpr std::int64_t UpdateInterval = 100;
    ~TLiveViewRules() override;
    TLiveViewRules(const TLiveViewRules&) = delete;
    TLiveViewRules& operator=(const TLiveViewRules&) = delete;

    // Subscribes to the system's lists and binds the system's active camera.
    void Start();
    // Every subscription removed (the window is going).
    void Stop();

    // ---- Binding -----------------------------------------------------------------
    TZorvikSystemInterface* ZorvikSystem() const { return fSystem; }
    TZorvikCameraInterface* Camera() const { return fCamera; }
    // The bound camera's live view while the camera is open; nil otherwise.
    TZorvikLiveViewInterface* OpenLiveView() const;
    bool CameraOpen() const { return fCamera && fCamera->IsOpen(); }
    void BindCamera(TZorvikCameraInterface* ACamera);
    void BindCameraParams();
    void ApplyROIListToCamera();
    // The sensor region (binning 1) under a box drawn on the live image.
    TROI SensorRegionUnder(const TRect& Drawn) const;
    void RefreshFromCamera();
    void UpdateCaption();
    // Shows again the texts the rules put into the window (caption, field of
    // view, scaling captions, pause notice), after a language change.
    void RefreshTexts();
    void DisableLiveView();
    TZorvikParamCaptureRegion* CaptureRegionParam() const { return fROIParam; }
    TZorvikParamBinning* BinningParam() const { return fBinningParam; }
    TZorvikParamColorOutput* ColorOutputParam() const { return fColorOutputParam; }
    TZorvikParamReadout* ReadoutParam() const { return fReadoutParam; }
    bool ColorCamera() const { return fColorCamera; }
    // The whole sensor (null when it is not known) and the live ROI (null when none).
    const TROI& CCD() const { return fCCD; }
    const TROI& LiveROI() const { return fROI; }
    // Whether an ROI can be drawn: the sensor's size is known.
    bool ROIDrawingAllowed() const { return !fCCD.IsNull(); }

    // ---- The image view's attachments ----------------------------------------------
    TAttachmentList* Attachments() const { return fAttachments.get(); }
    TROIList* ROIList() const { return fROIList; }
    TDropper* ColorBalanceTool() const { return fColorBalanceTool; }
    TLineProfile* LineProfileTool() const { return fLineProfileTool; }
    TCrosshair* ReticleTool() const { return fReticleTool; }
    TPoint LineProfileP1() const { return fLineProfileP1; }
    TPoint LineProfileP2() const { return fLineProfileP2; }

    // ---- Commands ------------------------------------------------------------------
    // A check item or a dock panel of instrument bit Instrument (1 .. 8) was
    // checked / shown or unchecked / closed.
    void InstrumentCheckChange(TLiveViewInstrument Instrument, bool Checked);
    void InstrumentPanelShownChange(TLiveViewInstrument Instrument, bool Shown);
    // The status bar sub-menu: the buttons' states, and a button's click.
    TLiveViewStatusBarOptions StatusBarPopup() const;
    void StatusBarButtonClick(TLiveViewStatusBarOption Option, bool Down);
    void FieldOfViewClick(TLiveViewFieldOfView Value);
    void IntensityScalingClick(TLiveViewIntensityScaling Value);
    void AutoScalingClick(TLiveViewAutoScalingOption Value);
    // Select (tsNone) and the tool buttons with their state after the click.
    void ToolClick(TLiveViewToolSelection Tool, bool Down);
    enum TOverlay { ovSaturation, ovTint, ovReticle };
    void OverlayClick(TOverlay Overlay, bool Down);
    // A colour chosen in an overlay's gallery: the colour, and the overlay on.
    void OverlayColorClick(TOverlay Overlay, TColor Color);
    // The colour the overlay's gallery shows as selected when it opens.
    TColor OverlayColor(TOverlay Overlay) const;

    // ---- Display side ----------------------------------------------------------------
    void ShowFieldOfView();
    void ApplyFieldOfView();
    void ShowIntensityScaling();
    void ShowSaturation();
    void ShowTint();
    void ShowReticle();
    // The FoV status text of a field of view at a zoom (percent).
    static std::string FieldOfViewText(TLiveViewFieldOfView FieldOfView, std::int32_t Zoom);

    // ---- Frames ---------------------------------------------------------------------------
    // The array the image view shows and the saturation mask it draws; they
    // keep the last shown frame and are made anew only when a frame's shape
    // differs.
    const TArray& LiveViewImage() const { return fLiveViewImage; }
    const TArray& LiveViewMask() const { return fLiveViewMask; }
    std::int64_t FrameCount() const { return fFrameCount; }
    bool ColorStream() const { return fColorStream; }
    const TDisplayLimits& Limits() const { return fLimits; }
    // The window's captures (Acquire Movie, the snaps) are served here, the
    // way the MOVIE tab's are; its finished movies become documents here.
    TCaptureServing& CaptureServing() { return fServing; }
    // Another pace for the display updates (milliseconds; a benchmark's).
    void SetUpdateInterval(std::int64_t Milliseconds) { fUpdateTimer.Create(Milliseconds); }
    void ApplyColorCalibration(const TLiveViewPayload& Payload);
    void UpdateLiveImage(const TLiveViewPayload& Payload);
    void UpdateDisplayLimits(const TLiveViewPayload& Payload);
    void ApplyAutoDisplayLimits(const TLiveViewPayload& Payload, TLiveViewAutoScalingOption Option);
    void UpdateFrameRates(const TLiveViewPayload& Payload);
    // The image view's cursor over (x, y): the shown image's pixel there, as
    // the stream's kind reads it (PixelValueText); empty off the image or for
    // a null pixel.
    void HandleViewerCursor(std::int32_t x, std::int32_t y, bool FromOwnView);

    // ---- Capture requests ----------------------------------------------------------------
    enum TCaptureCommand : std::uint8_t { ccNone, ccToDesktop, ccToFolder, ccToDefaultFolder };
    struct TCaptureRequests {
        bool SnapNextFrame = false;
        bool SnapToFolder = false;
        bool SnapToDefaultFolder = false;
        bool PublishToDesktop = false;
        bool PublishToFolder = false;
        bool PublishToDefaultFolder = false;
        bool SnapMergeNextFrame = false;
        TObject* SnapMergeContext = nullptr;
        TCaptureCommand LastSnapCommand = ccNone;
        TCaptureCommand LastPublishCommand = ccNone;
    };
    const TCaptureRequests& Requests() const { return fRequests; }
    // A command of the snap or the publish menu (camera bound and open).
    void SnapCommand(TCaptureCommand Command);
    void PublishCommand(TCaptureCommand Command);
    // The large buttons: the last command of their menu, else to the desktop.
    void SnapButtonClick();
    void PublishButtonClick();
    // A snap-and-merge colour button; Context is the button.
    void SnapMergeClick(TObject* Context);

    // ---- Histogram ---------------------------------------------------------------------------
    // A limit line begins to be dragged; LowerLine: it is the lower (blue) one.
    void HistogramLimitBeginDrag(bool LowerLine);
    // A drag ended with the lines at these values.
    void HistogramLimitEndDrag(double Line1, double Line2);
    // One histogram option on or off (the menu's items).
    void HistogramOptionClick(TLiveViewHistogramOption Option, bool On);
    void ApplyHistogramOptions();
    void HandleHistogramOptionChange(TZorvikCameraInterface* Sender);

    // ---- Statistics, statistics history, line profile ---------------------------------------
    const TStatisticsHistory& StatisticsHistory() const { return fStatisticsHistory; }
    // The bit depth of the live profile's readout speed; 0 without one.
    std::int32_t ReadoutBits() const;
    // The series anew: the intensity's, and the colour channels' for a
    // camera that reports "Color Capable".
    void CreateStatisticsHistorySeries();
    void ApplyStatisticsOptions();
    void ApplyStatisticsHistoryOptions();
    void ApplyLineProfileOptions();
    // All three (the series made anew first when Rebuild), then the window's own.
    void ApplyInstrumentOptions(bool Rebuild);
    // Once per display update, from the instrument histogram.
    void UpdateStatistics(const TLiveViewPayload& Payload, const TZorvikMultiChannelHistogram& Histogram);
    // Once per display update: the shown image along the profile line.
    void UpdateLineProfile(const TLiveViewPayload& Payload);
    // The histogram, statistics and line profile emptied: their frame or camera is gone.
    void ClearInstruments();
    // The menus' commands (camera bound and open): a statistics item's tag
    // toggles its option; the history's and the profile's options are set.
    void StatisticsMenuClick(int Tag);
    void SetStatisticsHistoryOptions(TLiveViewStatisticsHistoryOptions Options);
    void SetLineProfileOptions(TLiveViewLineProfileOptions Options);
    // The application's percentiles changed.
    void HandlePercentiles(TObject* Sender, double PercentLo, double PercentHi);

    // ---- Image view events (the window forwards them) ---------------------------------
    void HandleViewerResize();
    void HandleViewerZoom(TObject* Sender);
    void HandleViewerExit();

    // ---- Handlers (public for the event lists) ----------------------------------------
    void HandleSystemShutdown(TZorvikSystemInterface* Sender);
    void HandleCameraDeleting(TZorvikCameraInterface* Sender);
    void HandleActiveCameraChange(TZorvikCameraInterface* Sender);
    void HandleCameraOpen(TZorvikCameraInterface* Sender);
    void HandleCameraClosing(TZorvikCameraInterface* Sender);
    void HandleAutoExposeChange(TZorvikCameraInterface* Sender);
    void HandleImageChange(TZorvikCameraInterface* Sender);
    void HandleMovieChange(TZorvikCameraInterface* Sender);
    void HandleMovie(TZorvikCameraInterface* Sender, TArray Frame, TFrameContext FrameContext, bool& Handled);
    void HandleEnabledChange(TZorvikCameraInterface* Sender);
    void HandleFrame(TZorvikCameraInterface* Sender, const TLiveViewPayload& Payload, bool& Handled);
    // Asked before each frame: its histograms are wanted when the display
    // update is due.
    void HandleFrameDemand(TZorvikCameraInterface* Sender, bool& Histograms);
    void HandleLayoutChange(TZorvikCameraInterface* Sender);
    void HandleInstrumentChange(TZorvikCameraInterface* Sender);
    void HandleInstrumentOptionChange(TZorvikCameraInterface* Sender);
    void HandleNoChange(TZorvikCameraInterface* Sender) {}
    void HandleStatusBarOptionChange(TZorvikCameraInterface* Sender);
    void HandleFieldOfViewChange(TZorvikCameraInterface* Sender);
    void HandleIntensityScalingChange(TZorvikCameraInterface* Sender);
    void HandleSaturationChange(TZorvikCameraInterface* Sender);
    void HandleTintChange(TZorvikCameraInterface* Sender);
    void HandleReticleChange(TZorvikCameraInterface* Sender);
    // Shows Tool chosen (no ROI tool while the sensor is not known) and gives it to the view.
    TLiveViewToolSelection ShowTool(TLiveViewToolSelection Tool);
    void HandleToolSelectionChange(TZorvikCameraInterface* Sender);
    void HandleCaptureRegionChange(TZorvikParamInterface* Sender, std::int32_t iProfile);
    void HandleBinningChange(TZorvikParamInterface* Sender, std::int32_t iProfile);
    void HandleColorOutputChange(TZorvikParamInterface* Sender, std::int32_t iProfile);
    void HandleROIDragBegin(TAttachmentInterface* Sender);
    void HandleROIDragEnd(TAttachmentInterface* Sender);
    void HandleROISelect(TAttachmentInterface* Sender, NativeInt Index);
    void HandleROIUpdate(TAttachmentInterface* Sender);
    void HandleBalanceShapeUpdate(TAttachmentInterface* Sender, TPoint P1, TPoint P2, TShiftState Keys);
    void HandleLineProfileShapeUpdate(TAttachmentInterface* Sender, TPoint P1, TPoint P2, TShiftState Keys);
    // The attachment list's drag lists, for the balance and line tools.
    void HandleToolDragBegin(TAttachmentInterface* Sender);
    void HandleToolDragEnd(TAttachmentInterface* Sender);
    // The line the line tool's drag leaves (TLineToolDrag), in the tool and here.
    void KeepLineAfterDrag();
    // Forgets the line and closes its panel.
    void ClearLineProfile();

    // The window's layout handler (the frame's HandleLayoutChange), set by the
    // window.
    std::function<void(TZorvikCameraInterface*)> OnLayoutChange;

private:
    void SubscribeSystemEvents();
    void UnsubscribeSystemEvents();
    void SubscribeCameraEvents();
    void UnsubscribeCameraEvents();
    void SubscribeParamEvents();
    void UnsubscribeParamEvents();
    void CameraListsOf(TZorvikCameraInterface* ACamera, bool Add);
    void ShowPauseNotice(TZorvikCameraInterface* Sender, const TResourceString& Text);
    // A capture command while the camera is gone says so once and takes nothing.
    bool RefuseWhileGone();
    void WriteCaptureRegion(std::uint32_t Value);
    // Starts a live view again whose start the driver refused.
    void RestartRefusedLiveView();
    void SetLiveViewEnabled(bool Value);
    bool OwnROIList(TAttachmentInterface* Sender) const;
    void ServeRequests(const TLiveViewPayload& Payload);
    void ShowTintOnFrame();
    void FreeShownArrays();

    TLiveViewSurface& fSurface;
    TArrayViewerInterface* fViewer;
    TZorvikSystemInterface* fSystem = nullptr;
    bool fTrackActiveCamera = true;
    bool fStarted = false;
    TZorvikCameraInterface* fCamera = nullptr;
    TZorvikParamReadout* fReadoutParam = nullptr;
    TZorvikParamCaptureRegion* fROIParam = nullptr;
    TZorvikParamBinning* fBinningParam = nullptr;
    TZorvikParamColorOutput* fColorOutputParam = nullptr;
    bool fColorCamera = false;
    std::int32_t fProfile = LiveProfile;
    TCaptureServing fServing{this};
    TROI fCCD = TROI::Null();
    TROI fROI = TROI::Null();
    TPoint fBalanceP1, fBalanceP2;
    bool fDisplayBalance = false;
    TPoint fLineProfileP1, fLineProfileP2;
    TLineToolDrag fLineDrag;
    bool fUpdatingROI = false;
    TRectArray fRegionsBeforeDrag;

    TZorvikUpdateTimer fUpdateTimer;
    const TZorvikClock& fClock;
    // The time between the last two frames of the camera (ticks; 0 unknown),
    // and how far ahead of its deadline the frame asked for is shown.
    std::int64_t fLastFrameTicks = -1, fFrameInterval = 0, fDemandLead = 0;
    const TResourceString* fPauseNotice = nullptr;  // the notice last shown
    TArray fLiveViewImage;
    TArray fLiveViewMask;
    bool fColorStream = false;
    std::int64_t fFrameCount = 0;
    bool fFirstView = true;
    TDisplayLimits fLimits;
    TCaptureRequests fRequests;
    TStatisticsHistory fStatisticsHistory;
    bool fPercentilesSubscribed = false;
    // the tint last shown, so that frames show it again only when it changes
    struct TTintShown {
        bool Available = false, Down = false;
        TColor Color = 0;
        bool Valid = false;
    } fTintShown;

    std::unique_ptr<TAttachmentList> fAttachments;
    TROIList* fROIList = nullptr;
    TDropper* fColorBalanceTool = nullptr;
    TLineProfile* fLineProfileTool = nullptr;
    TCrosshair* fReticleTool = nullptr;
};
