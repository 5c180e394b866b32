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

#include "camera/driver/ZorvikInterfaces.h"
#include "core/ControlDefs.h"
#include "core/TypeDefs.h"

class TArrayViewerInterface;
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
    TLiveViewRules(TLiveViewSurface& Surface, TObject* ViewerObject, TArrayViewerInterface* Viewer);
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
    void RefreshFromCamera();
    void UpdateCaption();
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
    void ShowPauseNotice(TZorvikCameraInterface* Sender, const std::string& Text);
    void WriteCaptureRegion(std::uint32_t Value);
    void SetLiveViewEnabled(bool Value);
    bool OwnROIList(TAttachmentInterface* Sender) const;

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
    TROI fCCD = TROI::Null();
    TROI fROI = TROI::Null();
    TPoint fBalanceP1, fBalanceP2;
    bool fDisplayBalance = false;
    TPoint fLineProfileP1, fLineProfileP2;
    bool fUpdatingROI = false;

    std::unique_ptr<TAttachmentList> fAttachments;
    TROIList* fROIList = nullptr;
    TDropper* fColorBalanceTool = nullptr;
    TLineProfile* fLineProfileTool = nullptr;
    TCrosshair* fReticleTool = nullptr;
};
