#pragma once
// TScrollingView: a scroll area whose whole viewport the descendant paints
// (Paint, on Canvas), opaquely and without erasing first. It adds a freeze
// count that holds painting back while a batch of changes is made
// (BeginUpdate/EndUpdate, one repaint at the end), scrolling a view point into
// sight, the choice of repainting during or after a scroll-bar thumb drag
// ("RefreshOnTrack", "RefreshOnRelease" of display/ViewerSettings.h), and the
// rule that the left click which activates an unfocused view only focuses it.
//
// Scroll bars are described as content sizes: a bar's range is the length of
// what it scrolls over (0: no bar), its position the offset of the viewport's
// left or top edge, 0 .. range − viewport extent. Main thread only.
//
// View coordinates are device pixels: at a screen scale of 200 % (a device
// pixel ratio of 2) the viewport is twice as many view pixels wide as Qt's
// logical pixels. Sizes, positions, ranges, the clip rectangle, mouse points
// and the painter (scaled by 1 / ratio) all speak device pixels; the view
// turns them into Qt's logical pixels where it talks to Qt.

#include <QAbstractScrollArea>
#include <cstdint>

#include "core/ControlDefs.h"
#include "core/Methods.h"
#include "core/ObjectDefs.h"
#include "core/TypeDefs.h"

class QPainter;
class QPointF;
class QPoint;
class QRect;

// The codes a scroll bar reports, in the numbering of the Windows scroll
// messages that the settings' rules speak of.
enum TScrollCode : std::int32_t {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4,  // the thumb was released at its position
    scTrack = 5,     // the thumb is being dragged
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
};

class TScrollingView : public QAbstractScrollArea, public TObject {
    Q_OBJECT
public:
    using TNotifyEvent = TMethod<void(TObject* Sender)>;

    explicit TScrollingView(QWidget* Owner = nullptr);
    ~TScrollingView() override;

    // Paints the whole viewport on Canvas.
    virtual void Paint() = 0;
    // Schedules a paint of the whole viewport (no erasing).
    virtual void InvalidateEx();
    // InvalidateEx, then paints at once.
    void Repaint();
    virtual void BeginUpdate();
    // Ends one BeginUpdate (the count stays at 0 without one); at 0 repaints.
    virtual void EndUpdate();
    std::int32_t UpdateCount() const { return FFreeze; }
    // Brings the view point (x, y) into the viewport by moving each bar by the
    // least amount, clamped to its positions; SyncUpdate repaints at once.
    virtual void ScrollToXY(std::int32_t x, std::int32_t y, bool SyncUpdate);
    // Scrolls the viewport's contents by (DeltaX, DeltaY) device pixels.
    void ScrollBy(std::int32_t DeltaX, std::int32_t DeltaY);
    // After every scroll-bar report; true for a thumb drag step. Applies the
    // two refresh settings.
    virtual bool TrackScroll(TScrollCode ScrollCode);
    // The wheel beyond what the scroll area does itself; false: not handled.
    virtual bool MouseWheelDown(TShiftState Shift, TPoint MousePos);
    virtual bool MouseWheelUp(TShiftState Shift, TPoint MousePos);

    // The painter of the paint in progress (nil outside Paint) and the part
    // of the viewport it paints.
    QPainter* Canvas() const { return FCanvas; }
    TRect ClipRect() const { return FClipRect; }
    virtual TColor GetStyleColor() const { return FStyleColor; }
    void SetStyleColor(TColor Value);

    // Scroll bars as content sizes (see above).
    std::int32_t HorzRange() const { return FHorzRange; }
    std::int32_t VertRange() const { return FVertRange; }
    // Sets both ranges; a bar is shown when its range is above 0.
    void SetRanges(std::int32_t Horz, std::int32_t Vert);
    std::int32_t HorzPosition() const;
    std::int32_t VertPosition() const;
    void SetHorzPosition(std::int32_t Value);
    void SetVertPosition(std::int32_t Value);
    // The viewport's size (the client area).
    std::int32_t ClientWidth() const;
    std::int32_t ClientHeight() const;
    // The whole control's size, scroll bars included.
    std::int32_t ViewWidth() const;
    std::int32_t ViewHeight() const;
    // The style's scroll-bar breadth.
    std::int32_t ScrollBarExtent() const;
    // Device pixels per logical pixel of the viewport (1 at a screen scale of 100 %).
    double PixelRatio() const;
    // A point of the viewport in Qt's logical pixels as a view point, and back.
    TPoint LogicalToView(QPointF Pt) const;
    QPoint ViewToLogical(TPoint Pt) const;
    // The logical rectangle that covers a rectangle of view pixels.
    QRect ViewToLogical(const QRect& R) const;
    bool Tracking() const { return FTracking; }
    bool Focused() const { return FFocus; }
    // Whether a left click into the unfocused view only focuses it (the
    // default) or also goes on as a click, as into a document window.
    void SetClickThroughActivation(bool Value) { FClickThrough = Value; }

    TNotifyEvent OnPaint, OnPainted;

protected:
    // Whether the left click that activates an unfocused view is swallowed.
    virtual bool EatsActivatingClick() const { return true; }
    // Called with the viewport's new size and after the bars change.
    virtual void ViewportResized() {}
    // Mouse and key input of the viewport, in view coordinates.
    virtual void DoMouseDown(Qt::MouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {}
    virtual void DoMouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) {}
    virtual void DoMouseUp(Qt::MouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {}
    virtual void DoKeyDown(std::uint16_t& Key, TShiftState Shift) {}
    virtual void DoKeyUp(std::uint16_t& Key, TShiftState Shift) {}
    virtual void DoMouseLeave() {}
    virtual void DoFocusLost() {}
    virtual void DoDoubleClick() {}
    // Runs Body; an exception is handed to the main thread's exception
    // handler, so that none leaves a Qt event handler.
    template <class F>
    void Guarded(F&& Body);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateBarSteps();
    void BarAction(int action);
    void BarReleased();
    static void HandleGuardException() noexcept;

    QPainter* FCanvas = nullptr;
    TRect FClipRect;
    std::int32_t FFreeze = 0;
    bool FFocus = false;
    bool FEatClick = true;
    bool FClickThrough = false;
    bool FTracking = false;
    TColor FStyleColor = 0x808080;
    std::int32_t FHorzRange = 0, FVertRange = 0;
    std::int32_t FWheelRemainder = 0;
    bool FInLayout = false;
};

template <class F>
void TScrollingView::Guarded(F&& Body) {
    try {
        Body();
    } catch (...) {
        HandleGuardException();
    }
}
