#pragma once
// The image viewer as the documents and their attachments see it. The viewer
// control (TArrayViewer, display/widgets) implements it; the layers that hold
// documents reach viewers only through this class, so they build and test
// without a window. A holder of a viewer never frees it.
//
// Points are image pixels (IP), device pixels of the viewer (DP) or zoomed
// image pixels with origin (0, 0) (ZP); the conversions work in place on
// Count points and answer false when they cannot convert.

#include <cstdint>

#include "core/ArrayDefs.h"
#include "core/EventClasses.h"
#include "core/TypeDefs.h"
#include "display/DisplayModes.h"
#include "display/ViewerEvents.h"

class TCanvas;
class TAttachmentListInterface;
struct TGUID;

class TArrayViewerInterface {
public:
    // The image shown (the viewer's reference; a holder never frees it).
    virtual const TArray& Image() const = 0;
    // Zoom in percent, and the view position of image pixel (0, 0).
    virtual std::int32_t Zoom() const = 0;
    virtual TPoint Origin() const = 0;
    // Size of the client area, device pixels.
    virtual std::int32_t ClientWidth() const = 0;
    virtual std::int32_t ClientHeight() const = 0;
    virtual bool DPtoIP(TPoint* Points, std::int32_t Count) const = 0;
    virtual bool IPtoDP(TPoint* Points, std::int32_t Count) const = 0;
    virtual bool IPtoZP(TPoint* Points, std::int32_t Count) const = 0;
    // Brings the view point (x, y) into view; SyncUpdate repaints at once.
    virtual void ScrollToXY(std::int32_t x, std::int32_t y, bool SyncUpdate) = 0;
    // Paints the whole viewer at once.
    virtual void Repaint() = 0;
    // The canvas attachments draw on: inside the viewer's paint, what the
    // paint shows; outside it (rubber bands from mouse handlers) drawing
    // shows at once, and a shape drawn twice in pmXor leaves the view as it
    // was. Never nil.
    virtual TCanvas* ViewCanvas() = 0;
    // Ends a mouse capture that a press on the viewer started.
    virtual void ReleaseCapture() = 0;

    // Filling the viewer: the document shown and the server that makes the
    // window hand over the image and colour table (the viewer shows them and
    // never frees them), the display settings, the attachments drawn over the
    // image and the current tool. Changes between BeginUpdate and EndUpdate
    // repaint once, at the last EndUpdate.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void SetImage(const TArray& Value) = 0;
    virtual void SetColorTable(const TArray& Value) = 0;
    virtual void SetSettings(const TDisplaySettings& Value) = 0;
    virtual void SetAttachments(TAttachmentListInterface* Value) = 0;
    virtual void SetTool(const TGUID& Value) = 0;

    // The display settings in force.
    virtual TDisplaySettings Settings() const = 0;
    // The region that the display range is taken from.
    virtual void SetScanRect(const TRect& Value) = 0;
    // A copy of the display mode in force (the caller frees the copy).
    virtual TDisplayMode Mode() const = 0;
    // Takes another scan mode (dmAuto: the default of the image's type).
    virtual void SetScanMode(TScanMode Value) = 0;
    // Colour images, iMax >= iMin: switches to overlay mode when needed and
    // shows channel Ch (ccWhite: red, green and blue) from iMin to iMax.
    // Anything else changes nothing.
    virtual void SetOverlayExtrema(TColorChannel Ch, std::int64_t iMin, std::int64_t iMax) = 0;
    // Frames per second of stack playback.
    virtual std::int32_t FrameRate() const = 0;

    // Playback of stacks.
    virtual bool MoviePlaying() const = 0;
    virtual void PauseMovie() = 0;

    // Event lists, made on first request and owned by the viewer.
    virtual TViewerCursorEvents* OnCursor() = 0;
    virtual TNullClickEvents* OnNullClick() = 0;
    virtual TViewerEvents* OnZoom() = 0;
    virtual TViewerEvents* OnLookUpChange() = 0;
    virtual TViewerEvents* OnBalanceChange() = 0;
    virtual TViewerEvents* OnModeChange() = 0;
    virtual TViewerEvents* OnZFrameChange() = 0;
    virtual TViewerEvents* OnTFrameChange() = 0;
    virtual TStateEvents* OnMovieState() = 0;
    virtual TViewerEvents* OnIntervalChange() = 0;

protected:
    ~TArrayViewerInterface() = default;
};
