/*
 * Stands in for the viewer interface with plain public fields: a test writes the fields, the code
 * under test reads them through the overrides, and what that code asks for lands in counters and
 * vectors. Setters store without notifying, so change lists go out only when the test calls Send.
 * The coordinate methods all derive from ZoomValue and OriginValue and refuse a zoom of zero or
 * less. Drawing reaches the embedded canvas through ViewCanvas, where each primitive becomes one
 * entry in call order.
 */
#pragma once
// A viewer without a window for tests of documents and attachments, and a
// canvas that records what is drawn on it.
//
// The fake viewer shows the image it is given at a zoom with an origin; its
// point conversions are those of the viewer (view = image × zoom / 100 +
// origin, back by truncation toward minus infinity); it counts repaints,
// pauses and capture releases and records ScrollToXY requests.

#include <cstdint>
#include <string>
#include <vector>

#include "core/GuidDefs.h"
#include "core/LazyEvents.h"
#include "display/ArrayViewerInterface.h"
#include "display/Canvas.h"

// Every primitive drawn, with the pen, brush and font in force.
class TRecordingCanvas : public TCanvas {
public:
    enum TKind { kLine, kPolyline, kFillRect, kRectangle, kEllipse, kText };
    // One flat record serves all kinds; fields that a kind does not use stay empty or default. For
    // kText, Points holds the single position given to TextOut.
    struct TOp {
        TKind Kind;
        std::vector<TPoint> Points;  // line: A, B; polyline: all
        TRect Rect;                  // rectangles and ellipses
        std::string Text;
        TCanvasPen Pen;
        TCanvasBrush Brush;
        TCanvasFont Font;
    };
    std::vector<TOp> Ops;
    // Text extents: CharWidth pixels per byte, TextHeight high.
    std::int32_t CharWidth = 6, TextHeight = 13;

    void Line(TPoint A, TPoint B) override { Record(kLine, {A, B}, {}, {}); }
    void Polyline(const TPoint* Points, std::int32_t Count) override {
        Record(kPolyline, std::vector<TPoint>(Points, Points + Count), {}, {});
    }
    void FillRect(const TRect& R) override { Record(kFillRect, {}, R, {}); }
    void Rectangle(const TRect& R) override { Record(kRectangle, {}, R, {}); }
    void Ellipse(const TRect& R) override { Record(kEllipse, {}, R, {}); }
    void TextOut(TPoint Pt, const std::string& Text) override { Record(kText, {Pt}, {}, Text); }
    TSize TextExtent(const std::string& Text) override {
        // Counts bytes, not characters: "abc" measures 18 by 13 with the defaults, while a single
        // two-byte UTF-8 letter is 12 wide. Empty text is 0 wide but still 13 high.
        return {static_cast<std::int32_t>(Text.size()) * CharWidth, TextHeight};
    }

private:
    void Record(TKind Kind, std::vector<TPoint> Points, TRect R, std::string Text) {
        // Pen, Brush and Font are the canvas's current values copied at this moment, so later
        // changes to them leave earlier entries alone. The initializers must follow the field
        // order of TOp.
        Ops.push_back({Kind, std::move(Points), R, std::move(Text), Pen, Brush, Font});
    }
};

class TFakeViewer : public TObject, public TArrayViewerInterface {
public:
    TArray ShownImage;
    std::int32_t ZoomValue = 100;
    TPoint OriginValue;
    std::int32_t Width = 640, Height = 480;
    TDisplaySettings DisplaySettings = TDisplaySettings::Normal();
    TArray ShownColorTable;
    TAttachmentListInterface* ShownAttachments = nullptr;
    TGUID ToolValue;
    std::int32_t UpdateDepth = 0;
    TRect ScanRegion;
    bool Playing = false;
    std::int32_t PlaybackRate = 15;
    std::int32_t Repaints = 0, Pauses = 0, CaptureReleases = 0;
    std::vector<TPoint> Scrolls;
    TRecordingCanvas Canvas;
    // Drawing goes here instead of the recording canvas when set.
    TCanvas* CanvasOverride = nullptr;

    const TArray& Image() const override { return ShownImage; }
    std::int32_t Zoom() const override { return ZoomValue; }
    TPoint Origin() const override { return OriginValue; }
    std::int32_t ClientWidth() const override { return Width; }
    std::int32_t ClientHeight() const override { return Height; }
    bool DPtoIP(TPoint* Points, std::int32_t Count) const override {
        if (ZoomValue <= 0) return false;
        for (std::int32_t i = 0; i < Count; ++i) {
            // The subtraction widens to 64 bits so that the multiplication by 100 can't overflow.
            // Flooring keeps points just outside the image negative: with zoom 200 and origin 10,
            // view 9 gives -100 / 200, hence -1, where plain division would give 0, the first
            // image pixel.
            Points[i].x = FloorDiv((std::int64_t(Points[i].x) - OriginValue.x) * 100, ZoomValue);
            Points[i].y = FloorDiv((std::int64_t(Points[i].y) - OriginValue.y) * 100, ZoomValue);
        }
        return true;
    }
    bool IPtoDP(TPoint* Points, std::int32_t Count) const override {
        // Scaling comes first because the origin is in view pixels and must not be zoomed: with
        // zoom 200 and origin 10, image 5 becomes 10, then 20. On a refused zoom the points keep
        // their values.
        if (!IPtoZP(Points, Count)) return false;
        for (std::int32_t i = 0; i < Count; ++i) {
            Points[i].x += OriginValue.x;
            Points[i].y += OriginValue.y;
        }
        return true;
    }
    bool IPtoZP(TPoint* Points, std::int32_t Count) const override {
        if (ZoomValue <= 0) return false;
        for (std::int32_t i = 0; i < Count; ++i) {
            // This division drops the fraction, so a zoom below 100 loses detail: at zoom 50 image
            // 3 gives 150 / 100 = 1, and DPtoIP with origin 0 returns 2 for it.
            Points[i].x = static_cast<std::int32_t>(std::int64_t(Points[i].x) * ZoomValue / 100);
            Points[i].y = static_cast<std::int32_t>(std::int64_t(Points[i].y) * ZoomValue / 100);
        }
        return true;
    }
    // Only noted: OriginValue stays put, so a test that wants the view to have moved sets it by
    // hand. The third argument is dropped.
    void ScrollToXY(std::int32_t x, std::int32_t y, bool) override { Scrolls.push_back({x, y}); }
    void Repaint() override { ++Repaints; }
    TCanvas* ViewCanvas() override { return CanvasOverride ? CanvasOverride : &Canvas; }
    void ReleaseCapture() override { ++CaptureReleases; }
    void BeginUpdate() override { ++UpdateDepth; }
    void EndUpdate() override { --UpdateDepth; }
    void SetImage(const TArray& Value) override { ShownImage = Value; }
    void SetColorTable(const TArray& Value) override { ShownColorTable = Value; }
    void SetSettings(const TDisplaySettings& Value) override { DisplaySettings = Value; }
    void SetAttachments(TAttachmentListInterface* Value) override { ShownAttachments = Value; }
    void SetTool(const TGUID& Value) override { ToolValue = Value; }
    TDisplaySettings Settings() const override { return DisplaySettings; }
    void SetScanRect(const TRect& Value) override { ScanRegion = Value; }
    TDisplayMode Mode() const override { return DisplaySettings.FMode.DupCopy(); }
    void SetScanMode(TScanMode Value) override { DisplaySettings.FMode.FScanMode = Value; }
    // Records the request; the mode changes only for a colour image, as the viewer's does.
    struct TOverlayRange {
        TColorChannel Ch;
        std::int64_t Min, Max;
    };
    std::vector<TOverlayRange> OverlayRanges;
    void SetOverlayExtrema(TColorChannel Ch, std::int64_t iMin, std::int64_t iMax) override {
        // A rejected request leaves no entry in OverlayRanges either. Equal limits are accepted.
        if (!ShownImage.IsColor() || iMax < iMin) return;
        OverlayRanges.push_back({Ch, iMin, iMax});
        DisplaySettings.FMode.SetOverlayMode();
        const TScalar lo = SInteger(iMin), hi = SInteger(iMax);
        // ccWhite stands for all three colours: one entry is recorded, but red, green and blue
        // each get the same range.
        if (Ch == ccWhite)
            for (TColorChannel c : {ccRed, ccGreen, ccBlue}) DisplaySettings.FMode.SetOverlayRange(c, lo, hi);
        else
            DisplaySettings.FMode.SetOverlayRange(Ch, lo, hi);
    }
    std::int32_t FrameRate() const override { return PlaybackRate; }
    bool MoviePlaying() const override { return Playing; }
    void PauseMovie() override {
        // Counted even when nothing is playing, so Pauses tells how often a pause was asked for,
        // not how often a movie stopped.
        ++Pauses;
        Playing = false;
    }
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

    // Sends one of the change lists with this viewer as the sender.
    void Send(TViewerEvents* List) { List->Send(this); }

private:
    static std::int32_t FloorDiv(std::int64_t a, std::int64_t b) {
        std::int64_t q = a / b;
        // C++ division truncates toward zero, so an inexact negative quotient is one too high: -7
        // / 2 gives -3 and becomes -4, while -200 / 100 is exact and stays -2. The callers' zoom
        // check keeps b above zero.
        if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
        return static_cast<std::int32_t>(q);
    }
    TLazyEvents<TViewerCursorEvents> FOnCursor;
    TLazyEvents<TNullClickEvents> FOnNullClick;
    TLazyEvents<TViewerEvents> FOnZoom, FOnLookUpChange, FOnBalanceChange, FOnModeChange, FOnZFrameChange,
        FOnTFrameChange, FOnIntervalChange;
    TLazyEvents<TStateEvents> FOnMovieState;
};
