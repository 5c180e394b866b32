#pragma once
// TArrayViewer: the image viewer control of document windows, the live view
// and the movie preview. It shows one frame of an image array through the
// display settings (display mode and range, brightness, contrast and gamma as
// a look-up table, a colour balance, a colour table or tint, the saturation
// mask) at a zoom of 1 % to 1600 % or fitted to the window, centred when
// smaller than the viewport and scrollable when larger. The attachments of
// its document paint over the image. Changes are reported through ten event
// lists, made on first request.
//
// The viewer frees what it is given only when told to (OwnData,
// OwnAttachments); the look-up and balance tables, and a tint palette it made
// itself, are always its own. Coordinates: view points are viewport pixels;
// image points are pixels of the image, (0, 0) shown at Origin. One image
// pixel covers one device pixel at 100 %, at every screen scale (view points
// are device pixels, see display/widgets/ScrollingView.h). Main thread only.
//
// Documents see the viewer as TArrayViewerInterface. Attachments draw on
// ViewCanvas: inside the viewer's paint on what the paint shows; outside it
// on layers over the picture, shown at once and dropped by the next full
// repaint (strokes in pmXor, pmNot and pmNotXor invert what lies below, so a
// stroke drawn twice leaves the view as it was).
//
// Input: the left button zooms with the zoom tool, scrolls by hand with the
// scroll tool, and otherwise goes to the attachment hit (or, with an
// attachment's tool, to that attachment), else counts as a null click; keys go
// to the attachments first, then (no tool) step through the frames. Stacks
// play as movies on a timer thread whose ticks run on the main thread; a
// viewer closed during a tick releases its timer after the tick.

#include <cstdint>

#include "core/ArrayDefs.h"
#include "core/AttachmentInterfaces.h"
#include "core/ControlDefs.h"
#include "core/EventClasses.h"
#include "core/LazyEvents.h"
#include "core/ScalarDefs.h"
#include "core/GuidDefs.h"
#include "core/ServerDefs.h"
#include "core/TimerThread.h"
#include "core/TypeDefs.h"
#include "display/ArrayViewerInterface.h"
#include "display/DisplayModes.h"
#include "display/ViewerEvents.h"
#include "display/widgets/PainterCanvas.h"
#include "display/widgets/ScrollingView.h"
#include "platform/thread/ZorvikClock.h"

#include <QImage>
#include <functional>
#include <memory>

// How a viewer zooms: as the "SmoothZoom" setting says, by nearest neighbour,
// or with linear interpolation.
enum TSmoothing : std::uint8_t { smDefault = 0, smOff = 1, smOn = 2 };

class TArrayViewer : public TScrollingView,
                     public TArrayViewerInterface,
                     private TPainterCanvas::TDetachedTarget {
    Q_OBJECT
public:
    // The zoom range of the viewer's own zoom gestures, in percent.
    static constexpr std::int32_t MinZoom = 1;
    static constexpr std::int32_t MaxZoom = 1600;

    explicit TArrayViewer(QWidget* Owner = nullptr);
    ~TArrayViewer() override;

    // The update bracket of the scrolling view, also as the documents see it.
    void BeginUpdate() override { TScrollingView::BeginUpdate(); }
    void EndUpdate() override { TScrollingView::EndUpdate(); }

    // --- data ---
    const TArray& Image() const override { return FImage; }
    // Shows Value (frames kept inside it); a new data type drops a colour
    // table that cannot apply (to or from dtUInt1) and turns dmFull into the
    // type's default where the type has no full range.
    void SetImage(const TArray& Value) override;
    const TArray& ColorTable() const { return FColorTable; }
    // Null (the colour mode leaves clmPalette) or a colour table (clmPalette);
    // anything else is ignored.
    void SetColorTable(const TArray& Value) override;
    bool EnableHotMap() const { return FEnableHotMap; }
    void SetEnableHotMap(bool Value);
    const TArray& HotMap() const { return FHotMap; }
    // A dtUInt1 mask of the image's frame size, else Null; no repaint.
    virtual void SetHotMap(const TArray& Value);
    TColor HotColor() const { return FHotColor; }
    void SetHotColor(TColor Value);
    TColor DisplayTint() const { return FDisplayTint; }
    // Live-view viewers only: a grey image gets the tint's palette, a colour
    // image is tinted by the renderer; a no-tint colour removes the tint.
    virtual void SetDisplayTint(TColor Value);
    TAttachmentListInterface* Attachments() const { return FAttach; }
    void SetAttachments(TAttachmentListInterface* Value) override;
    bool OwnData() const { return FOwnData; }
    void SetOwnData(bool Value) { FOwnData = Value; }
    bool OwnAttachments() const { return FOwnAttach; }
    bool LiveView() const { return FLiveView; }
    void SetLiveView(bool Value) { FLiveView = Value; }
    // --- frames (ignored outside the image, while closing, when unchanged) ---
    std::int32_t ZFrame() const { return FZFrame; }
    virtual void SetZFrame(std::int32_t Value);
    std::int32_t TFrame() const { return FTFrame; }
    virtual void SetTFrame(std::int32_t Value);
    TPoint ZTFrame() const { return TPoint{FZFrame, FTFrame}; }
    virtual void SetZTFrame(TPoint Value);
    // TFrame × ZSize + ZFrame.
    std::int64_t NFrame() const;
    virtual void SetNFrame(std::int64_t Value);
    // Frames playback runs over: ZSize, or every frame with "AllowMovieTStep".
    std::int64_t MovieFrameCount() const;
    virtual void StepMovie(std::int64_t Delta);
    virtual void GotoFirstFrame();
    virtual void GotoLastFrame();

    // --- playback ---
    virtual void PlayMovie();
    void PauseMovie() override;
    virtual void ResumeMovie();
    // One playback step: the frame due by the playback clock (at least the
    // next one; frames whose time passed are skipped, so that the movie keeps
    // its rate), the countdown without loop, and the pending messages.
    // Nothing while a step runs or reports are held back.
    virtual void MovieTick();
    bool MoviePlaying() const override;
    void SetMoviePlaying(bool Value);
    // A value above 0 other than the stored one is stored.
    void SetInterval(std::int32_t Value);
    // Whole frames per second of the frame interval; setting takes
    // 0 < Value < 1000 as a rate of the user's own.
    std::int32_t FrameRate() const override;
    void SetFrameRate(double Value);
    // The timer of playback (nil before the first play).
    const TTimerThread* MovieTimer() const { return FMovieTimer.get(); }

    // --- tools and input ---
    const TGUID& Tool() const { return FTool; }
    void SetTool(const TGUID& Value) override;
    // The zoom and hand-scrolling tools.
    virtual bool IsInternalTool(const TGUID& Value) const;
    virtual void ReleaseTool();
    virtual TCursor ToolCursor(const TGUID& Value) const;
    virtual TCursor HitCursor(TPoint Pt, std::int32_t z, std::int32_t t, TShiftState Keys, const TGUID& Value) const;
    // Pt in screen coordinates: the image point becomes ImagePopup.
    virtual void MenuPopup(TPoint Pt);
    TPoint ImagePopup() const { return FPopup; }
    virtual void MoveCursorToDP(TPoint Pt);
    virtual void NullClick(TPoint Pt, TShiftState Shift);
    virtual void HandleKey(std::uint16_t& Key, TShiftState Shift);
    virtual void ZoomClick(TPoint Pt, TShiftState Shift);
    virtual void UpdateZoomCursor(std::uint16_t Key, TShiftState Shift);
    virtual void BeginScrollTrack(TPoint Pt, TShiftState Shift);
    virtual void UpdateScrollTrack(TPoint Pt, TShiftState Shift);
    virtual void EndScrollTrack(TPoint Pt, TShiftState Shift);
    bool ScrollTracking() const { return FScrollTrack; }
    bool MouseWheelDown(TShiftState Shift, TPoint MousePos) override;
    bool MouseWheelUp(TShiftState Shift, TPoint MousePos) override;
    // The cursor shown over the image.
    TCursor CurrentCursor() const { return FCursor; }

    // --- display settings ---
    TDisplaySettings Settings() const override { return FDisplay; }
    // Takes the settings, remakes the tables and the range, repaints once and
    // then reports look-up, balance, mode and interval changes in this order.
    void SetSettings(const TDisplaySettings& Value) override;
    TDisplayMode Mode() const override { return FDisplay.FMode.DupCopy(); }
    virtual void SetMode(const TDisplayMode& Value);
    TScanMode ScanMode() const { return FDisplay.FMode.FScanMode; }
    void SetScanMode(TScanMode Value) override;
    TScanType ScanType() const { return FDisplay.FMode.FScanType; }
    TRect ScanRect() const { return FDisplay.FMode.FRegion; }
    void SetScanRect(const TRect& Value) override;
    virtual void SetAutoMode();
    virtual void SetHistogramMode();
    // dmFixed; with both limits given the smaller becomes the minimum.
    virtual void SetFixedMode(const TScalar& Black, const TScalar& White);
    virtual void SetNormalMode();
    virtual void SetOverlayMode();
    // Colour images, iMax ≥ iMin: the overlay range of channel Ch (ccWhite: of
    // red, green and blue).
    void SetOverlayExtrema(TColorChannel Ch, std::int64_t iMin, std::int64_t iMax) override;
    virtual std::int32_t GetChannelBrightness(TColorChannel Ch) const;
    virtual void SetChannelBrightness(TColorChannel Ch, std::int32_t Value);
    virtual std::int32_t GetChannelContrast(TColorChannel Ch) const;
    virtual void SetChannelContrast(TColorChannel Ch, std::int32_t Value);
    virtual float GetChannelGamma(TColorChannel Ch) const;
    virtual void SetChannelGamma(TColorChannel Ch, float Value);
    virtual std::int32_t GetChannelGammaPercent(TColorChannel Ch) const;
    virtual void SetChannelGammaPercent(TColorChannel Ch, std::int32_t Value);
    std::int32_t Brightness() const { return GetChannelBrightness(ccWhite); }
    void SetBrightness(std::int32_t Value) { SetChannelBrightness(ccWhite, Value); }
    std::int32_t Contrast() const { return GetChannelContrast(ccWhite); }
    void SetContrast(std::int32_t Value) { SetChannelContrast(ccWhite, Value); }
    float Gamma() const { return GetChannelGamma(ccWhite); }
    void SetGamma(float Value) { SetChannelGamma(ccWhite, Value); }
    std::int32_t GammaPercent() const { return GetChannelGammaPercent(ccWhite); }
    void SetGammaPercent(std::int32_t Value) { SetChannelGammaPercent(ccWhite, Value); }
    // Brightness, contrast and gamma back to neutral on every channel.
    virtual void ResetDisplay();
    const TArray& LookUp() const { return FLookUp; }
    // Null or a look-up table, which the viewer then owns.
    virtual void SetLookUp(const TArray& Value);
    const TArray& Balance() const { return FBalance; }
    // Null or a balance table (colour images only), which the viewer then owns.
    virtual void SetBalance(const TArray& Value);
    TSmoothing Smoothing() const { return FSmoothing; }
    virtual void SetSmoothing(TSmoothing Value);
    // Whether this viewer zooms with linear interpolation.
    bool SmoothZoom() const;
    // The playback timer's period in ms: the settings' interval (a recorded
    // interval rounded up, so that ticks never come faster than its frames),
    // or the default rate's.
    virtual std::int32_t Interval() const;
    // The time between frames in ns that playback keeps: a recorded movie's
    // own interval, else the settings' or the default rate's.
    std::int64_t FrameInterval() const;
    // Frames per second of FrameInterval, not rounded (64.35 for a movie
    // recorded at that rate).
    double PlaybackRate() const;
    // The clock playback reads (the steady clock unless set; nil sets it
    // back); a test's, which must outlive the viewer's use of it.
    void SetPlaybackClock(const TZorvikClock* Value);

    // --- layout and zoom ---
    std::int32_t Zoom() const override { return FZoom; }
    // A positive value switches AutoZoom off; 0 switches it on.
    virtual void SetZoom(std::int32_t Value);
    bool AutoZoom() const { return FAutoZoom; }
    virtual void SetAutoZoom(bool Value);
    // The view position of image pixel (0, 0).
    TPoint Origin() const override;
    // (0, 0) and the zoomed image size.
    TRect ViewRect() const;
    // The offset of an image smaller than the viewport ((0, 0) when it scrolls).
    TPoint Centre() const { return FCentre; }
    virtual void CentreAt(std::int32_t x, std::int32_t y);
    virtual void ConfigureScrollBars();
    virtual void ZoomToClientArea();
    // Zooms (1 .. 1600 %) so that the image rectangle Rect (grown by one
    // pixel) fills the viewport, centred on it when the view scrolls.
    virtual void ZoomToRect(const TRect& Rect);

    // --- coordinates, in place; false when the zoom is 0 ---
    bool DPtoIP(TPoint* Points, std::int32_t Count) const override;
    bool IPtoDP(TPoint* Points, std::int32_t Count) const override;
    bool IPtoZP(TPoint* Points, std::int32_t Count) const override;
    TPoint DPtoIP(TPoint Pt) const;
    TPoint IPtoDP(TPoint Pt) const;
    // The view point lies on the shown image.
    bool ContainsDP(TPoint Pt) const;
    // Where the shown image lies on the view (it may reach past the view's
    // edges); empty without an image. What is drawn over the image (regions,
    // lines, markers, a drag's outline) is clipped to it, so that nothing of
    // it covers the background around the image.
    QRect ShownImageRect() const;

    // --- updates ---
    virtual void UpdateImage();
    virtual void UpdateMode();
    virtual void UpdateLookUp();
    virtual void UpdateBalance();
    virtual void UpdateInterval();

    // --- the view as documents see it ---
    std::int32_t ClientWidth() const override { return TScrollingView::ClientWidth(); }
    std::int32_t ClientHeight() const override { return TScrollingView::ClientHeight(); }
    void ScrollToXY(std::int32_t x, std::int32_t y, bool SyncUpdate) override {
        TScrollingView::ScrollToXY(x, y, SyncUpdate);
    }
    void Repaint() override { TScrollingView::Repaint(); }
    TCanvas* ViewCanvas() override { return &FViewCanvas; }
    // Takes or ends the mouse capture of a press on the viewer.
    void SetCapture();
    void ReleaseCapture() override;
    bool MouseCaptured() const { return FCaptured; }

    // --- painting ---
    void Paint() override;
    // A full repaint, which also drops what was drawn outside a paint.
    void InvalidateEx() override;
    virtual void EraseBorder();
    virtual void EraseViewer();

    // --- events ---
    virtual void LockEvents();
    virtual void UnlockEvents();
    bool EventsEnabled() const { return FEventLock <= 0 && !FClosing; }
    bool Closing() const { return FClosing; }
    // Set by the viewer's window when it closes: no more events or repaints.
    void SetClosing(bool Value) { FClosing = Value; }
    virtual void SignalCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t);
    virtual void SignalNullClick(TPoint Pt, TShiftState Shift);
    virtual void SignalZoom();
    virtual void SignalLookUpChange();
    virtual void SignalBalanceChange();
    virtual void SignalModeChange();
    virtual void SignalZFrameChange();
    virtual void SignalTFrameChange();
    virtual void SignalMovieChange();
    virtual void SignalIntervalChange();
    // The image point Pt under the cursor (or (-1, -1) for none): reported
    // with the frame while the viewer has the focus (or shows live frames) and
    // Pt lies on the image, else reported as no position.
    virtual void CursorMoved(TPoint Pt);
    virtual void SignalCursorAtMouse();
    TViewerCursorEvents* OnCursor() override { return FOnCursor.Get(); }
    TNullClickEvents* OnNullClick() override { return FOnNullClick.Get(); }
    TViewerEvents* OnZoom() override { return FOnZoom.Get(); }
    TViewerEvents* OnLookUpChange() override { return FOnLookUpChange.Get(); }
    TViewerEvents* OnBalanceChange() override { return FOnBalanceChange.Get(); }
    TViewerEvents* OnModeChange() override { return FOnModeChange.Get(); }
    TViewerEvents* OnZFrameChange() override { return FOnZFrameChange.Get(); }
    TViewerEvents* OnTFrameChange() override { return FOnTFrameChange.Get(); }
    TStateEvents* OnMovieState() override { return FOnMovieState.Get(); }
    TViewerEvents* OnIntervalChange() override { return FOnIntervalChange.Get(); }

protected:
    void ViewportResized() override;
    bool EatsActivatingClick() const override { return !FTool.IsEmpty(); }
    void DoMouseDown(Qt::MouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) override;
    void DoMouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) override;
    void DoMouseUp(Qt::MouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) override;
    void DoKeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void DoKeyUp(std::uint16_t& Key, TShiftState Shift) override;
    void DoMouseLeave() override;
    void DoFocusLost() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void SetViewCursor(TCursor Value);
    // A after the attachments may have changed: nil unless still listed.
    TAttachmentInterface* Listed(TAttachmentInterface* A) const;
    // The range of a frame change in fmActive (not for dmFixed and dmFull).
    void FrameRange();
    void TimerTick(TObject* Sender);
    // The layers of strokes drawn outside a paint.
    QPainter* BeginDetached(TPenMode Mode) override;
    void EndDetached(const QRect& Dirty) override;
    void ClearLayers();
    QSize LayerSize() const;
    void scrollContentsBy(int dx, int dy) override;
    void DrawLayers(QPainter& Painter);
    // The scan mode's range for the shown frame (fmActive) and the image.
    void ComputeRange();
    // After the mode changed: validated, its range, a repaint and the report.
    void ModeChanged();
    void FillRect(const TRect& R);
    void FreeOwned(TArray& A, const TArray& Next, bool Own);

    bool FOwnData = false;
    TArray FImage;
    TArray FColorTable;
    bool FOwnColorTable = false;  // a tint palette made here
    bool FEnableHotMap = true;
    TArray FHotMap;
    TColor FHotColor = 255;
    std::int32_t FZFrame = 0, FTFrame = 0;
    TPoint FCentre;
    std::int32_t FZoom = 100;
    bool FAutoZoom = false;
    TSmoothing FSmoothing = smDefault;
    bool FWheelZoom = true;
    TDisplaySettings FDisplay = TDisplaySettings::Normal();
    TArray FLookUp;
    TArray FBalance;
    TColor FDisplayTint = 0;
    TAttachmentListInterface* FAttach = nullptr;
    bool FOwnAttach = false;
    bool FLiveView = false;
    std::int32_t FEventLock = 0;
    bool FClosing = false;

    TPainterCanvas FViewCanvas;
    QImage FXorLayer;   // inverting strokes: shown as the picture XOR the layer
    QImage FCopyLayer;  // other strokes, over the picture
    QPainter* FLayerPainter = nullptr;
    bool FCaptured = false;
    TCursor FCursor = 0;

    TAttachmentInterface* FDragRef = nullptr;
    TAttachmentInterface* FSticky = nullptr;
    TGUID FTool;
    bool FScrollTrack = false;
    TPoint FScrollBegin;
    TPoint FPopup;
    std::unique_ptr<TTimerThread> FMovieTimer;
    std::int64_t FFrameStep = 1;
    std::int64_t FCountdown = 0;
    // playback's start on its clock and the frames stepped since
    const TZorvikClock* FClock = nullptr;
    std::int64_t FPlayStart = 0;
    std::int64_t FPlayed = 0;
    // a rate of the user's own as its exact interval (ns), beside the stored ms
    std::int64_t FUserInterval = 0;
    std::int64_t PlaybackNow() const;
    void RestartPlaybackClock();
    std::int32_t FFrameLock = 0;

    TLazyEvents<TViewerCursorEvents> FOnCursor;
    TLazyEvents<TNullClickEvents> FOnNullClick;
    TLazyEvents<TViewerEvents> FOnZoom, FOnLookUpChange, FOnBalanceChange, FOnModeChange, FOnZFrameChange,
        FOnTFrameChange;
    TLazyEvents<TStateEvents> FOnMovieState;
    TLazyEvents<TViewerEvents> FOnIntervalChange;
};
