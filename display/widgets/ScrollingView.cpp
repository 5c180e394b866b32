/*
 * Connects Qt's scroll area to a view that works in device pixels. Event handlers convert
 * positions and input states, then call the descendant's methods through Guarded. SetRanges stores
 * the content size and shows or hides the bars, and UpdateBarSteps derives their limits from the
 * viewport's size. A bar's new value comes back through scrollContentsBy to ScrollBy, which moves
 * or repaints the contents. FFreeze holds painting back between BeginUpdate and EndUpdate, while
 * FEatClick, set when the focus is lost, marks the next left click as the activating one.
 */
#include "display/widgets/ScrollingView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "display/ViewerSettings.h"
#include "display/widgets/InputMapping.h"
#include "platform/thread/Thread.h"

namespace {

// One notch of a mouse wheel in Qt's angle units.
constexpr int WheelNotch = 120;

TScrollCode CodeOfAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: return scLineUp;
        case QAbstractSlider::SliderSingleStepAdd: return scLineDown;
        case QAbstractSlider::SliderPageStepSub: return scPageUp;
        case QAbstractSlider::SliderPageStepAdd: return scPageDown;
        case QAbstractSlider::SliderToMinimum: return scTop;
        case QAbstractSlider::SliderToMaximum: return scBottom;
        case QAbstractSlider::SliderMove: return scTrack;
        default: return scEndScroll;
    }
}

// The shift state of a key event. A modifier key's own press counts as held
// and its release as let go, whatever the platform reports for the event.
TShiftState KeyShiftState(const QKeyEvent& e, bool press) {
    // A key event carries no mouse buttons, so the application is asked for those held now.
    TShiftState s = ShiftStateFromQt(e.modifiers(), QGuiApplication::mouseButtons());
    TShiftStateItem own;
    switch (e.key()) {
        case Qt::Key_Shift: own = ssShift; break;
        case Qt::Key_Control: own = ssCtrl; break;
        case Qt::Key_Alt: own = ssAlt; break;
        default: return s;
    }
    if (press)
        s.Include(own);
    else
        s.Exclude(own);
    return s;
}

}  // namespace

TScrollingView::TScrollingView(QWidget* Owner) : QAbstractScrollArea(Owner) {
    setFrameShape(QFrame::NoFrame);
    // a click focuses the view by the activation rule below, not by Qt's
    setFocusPolicy(Qt::TabFocus);
    // the descendant paints every pixel: nothing is erased before a paint
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setTracking(true);
        bar->setRange(0, 0);
        // Qt emits actionTriggered before the bar's value changes. InvalidateEx merely queues a
        // paint, so that paint already sees the new position.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) { BarAction(action); });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this] { BarReleased(); });
    }
}

TScrollingView::~TScrollingView() = default;

// Reads the exception being handled, so it must be called from within a catch block. A failure of
// the handler itself is swallowed, since an exception leaving a noexcept function ends the
// program.
void TScrollingView::HandleGuardException() noexcept {
    try {
        HandleMainThreadException(std::current_exception());
    } catch (...) {
    }
}

void TScrollingView::InvalidateEx() { viewport()->update(); }

// Marks the whole viewport first, so that the immediate repaint covers all of it. While frozen,
// just the queued update remains, and paintEvent drops it.
void TScrollingView::Repaint() {
    InvalidateEx();
    if (FFreeze == 0) viewport()->repaint();
}

void TScrollingView::BeginUpdate() { ++FFreeze; }

// Updates nest: after two BeginUpdate calls the first EndUpdate paints nothing and the second
// repaints. A surplus call leaves the count at 0 but still repaints.
void TScrollingView::EndUpdate() {
    if (FFreeze > 0) --FFreeze;
    if (FFreeze == 0) Repaint();
}

void TScrollingView::SetStyleColor(TColor Value) {
    if (Value == FStyleColor) return;
    FStyleColor = Value;
    InvalidateEx();
}

double TScrollingView::PixelRatio() const {
    const double r = viewport()->devicePixelRatioF();
    return r > 0 ? r : 1.0;
}

namespace {

// Logical positions as device pixels (the device pixel they fall in), and back.
std::int32_t ToDevice(double v, double ratio) {
    // Rounding down keeps negative positions in their own pixel: -0.5 at ratio 1 gives -1, where a
    // plain cast gives 0. The clamp comes before the cast because converting an out-of-range
    // double is undefined.
    return std::int32_t(std::clamp(std::floor(v * ratio), double(INT32_MIN), double(INT32_MAX)));
}
std::int32_t ToDeviceCeil(double v, double ratio) {
    return std::int32_t(std::clamp(std::ceil(v * ratio), double(INT32_MIN), double(INT32_MAX)));
}
int ToLogical(std::int64_t v, double ratio) {
    return int(std::clamp(std::floor(double(v) / ratio), double(INT32_MIN), double(INT32_MAX)));
}
int ToLogicalCeil(std::int64_t v, double ratio) {
    return int(std::clamp(std::ceil(double(v) / ratio), double(INT32_MIN), double(INT32_MAX)));
}
// A logical length in device pixels, rounded as Qt sizes its backing store.
std::int32_t DeviceLength(int v, double ratio) {
    // At ratio 1.5 a length of 101 is 151.5 and becomes 152; rounding down as for positions would
    // lose the last device pixel.
    return std::int32_t(std::clamp(std::round(double(v) * ratio), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

TPoint TScrollingView::LogicalToView(QPointF Pt) const {
    const double r = PixelRatio();
    return TPoint{ToDevice(Pt.x(), r), ToDevice(Pt.y(), r)};
}

QPoint TScrollingView::ViewToLogical(TPoint Pt) const {
    const double r = PixelRatio();
    return QPoint(ToLogical(Pt.x, r), ToLogical(Pt.y, r));
}

// Rounds outward, so that the logical rectangle covers every device pixel of R. At ratio 1.5,
// columns 1 to 3 become 0 to 2: 1 / 1.5 rounds down to 0, and the exclusive edge 4 / 1.5 rounds up
// to 3. The edge is computed in 64 bits because adding 1 to the largest int would overflow.
QRect TScrollingView::ViewToLogical(const QRect& R) const {
    const double r = PixelRatio();
    const int left = ToLogical(R.left(), r), top = ToLogical(R.top(), r);
    return QRect(QPoint(left, top), QPoint(ToLogicalCeil(std::int64_t(R.right()) + 1, r) - 1,
                                           ToLogicalCeil(std::int64_t(R.bottom()) + 1, r) - 1));
}

std::int32_t TScrollingView::ClientWidth() const { return DeviceLength(viewport()->width(), PixelRatio()); }
std::int32_t TScrollingView::ClientHeight() const { return DeviceLength(viewport()->height(), PixelRatio()); }
// The whole widget, bars included, whereas the client size is the viewport alone.
std::int32_t TScrollingView::ViewWidth() const { return DeviceLength(width(), PixelRatio()); }
std::int32_t TScrollingView::ViewHeight() const { return DeviceLength(height(), PixelRatio()); }

std::int32_t TScrollingView::ScrollBarExtent() const {
    return DeviceLength(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), PixelRatio());
}

// The bars count device pixels too; a scroll by a whole number of logical
// pixels moves the viewport's contents, any other repaints it.
std::int32_t TScrollingView::HorzPosition() const { return horizontalScrollBar()->value(); }
std::int32_t TScrollingView::VertPosition() const { return verticalScrollBar()->value(); }
void TScrollingView::SetHorzPosition(std::int32_t Value) { horizontalScrollBar()->setValue(Value); }
void TScrollingView::SetVertPosition(std::int32_t Value) { verticalScrollBar()->setValue(Value); }

void TScrollingView::SetRanges(std::int32_t Horz, std::int32_t Vert) {
    FHorzRange = std::max(0, Horz);
    FVertRange = std::max(0, Vert);
    // showing or hiding a bar resizes the viewport at once; that resize is
    // part of this change, not a new one
    const bool wasInLayout = FInLayout;
    // The earlier value is put back afterwards, so a call made during another layout change does
    // not end that one's protection.
    FInLayout = true;
    setHorizontalScrollBarPolicy(FHorzRange > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(FVertRange > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FInLayout = wasInLayout;
    // Must follow the policy changes: a bar that appears shrinks the viewport, and the limits
    // depend on that new size.
    UpdateBarSteps();
}

void TScrollingView::UpdateBarSteps() {
    const int w = ClientWidth(), h = ClientHeight();
    // Eight logical pixels a step, so 12 device pixels at ratio 1.5.
    const int step = std::max(1, int(std::lround(8 * PixelRatio())));
    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    hb->setPageStep(std::max(1, w));
    vb->setPageStep(std::max(1, h));
    hb->setSingleStep(step);
    vb->setSingleStep(step);
    // The last position shows the end of the content: a range of 1000 in a client width of 300
    // allows 0 to 700. Content that fits leaves just 0. Narrowing the range can itself move the
    // bar and so scroll the view.
    hb->setRange(0, std::max(0, FHorzRange - w));
    vb->setRange(0, std::max(0, FVertRange - h));
}

void TScrollingView::ScrollBy(std::int32_t DeltaX, std::int32_t DeltaY) {
    if ((DeltaX == 0 && DeltaY == 0) || !isVisible()) return;
    const double r = PixelRatio();
    const double lx = DeltaX / r, ly = DeltaY / r;
    // At ratio 1.5 a delta of 3 is exactly 2 logical pixels and the contents move; a delta of 4 is
    // 2.67 and everything is repainted. The size limits keep the casts to int in range.
    if (lx == std::trunc(lx) && ly == std::trunc(ly) && std::fabs(lx) < INT32_MAX && std::fabs(ly) < INT32_MAX)
        viewport()->scroll(int(lx), int(ly));
    else
        viewport()->update();  // no whole logical pixels: the contents cannot move as they are
}

// Scrolls by the least distance that brings the view point (x, y) inside the client area, whose
// far edges count as inside. With a width of 300, x = 320 moves the bar by 20 and x = -5 moves it
// back by 5. An axis with range 0 stays put.
void TScrollingView::ScrollToXY(std::int32_t x, std::int32_t y, bool SyncUpdate) {
    const std::int32_t w = ClientWidth(), h = ClientHeight();
    if (x >= 0 && x <= w && y >= 0 && y <= h) return;
    // Subtracted in 64 bits, since a far position could overflow 32; the sum with the bar's
    // position below is 64-bit for the same reason.
    const std::int64_t dx = x < 0 ? x : (x > w ? std::int64_t(x) - w : 0);
    const std::int64_t dy = y < 0 ? y : (y > h ? std::int64_t(y) - h : 0);
    // the bars clamp their positions to 0 .. range − page
    if (FHorzRange != 0 && dx != 0)
        SetHorzPosition(std::int32_t(std::clamp<std::int64_t>(HorzPosition() + dx, 0, FHorzRange)));
    if (FVertRange != 0 && dy != 0)
        SetVertPosition(std::int32_t(std::clamp<std::int64_t>(VertPosition() + dy, 0, FVertRange)));
    if (SyncUpdate && FFreeze == 0) viewport()->repaint();
}

// FTracking remembers whether the previous code was a thumb move, so the release refresh happens
// once, at the first other code after a drag.
bool TScrollingView::TrackScroll(TScrollCode ScrollCode) {
    const bool track = ScrollCode == scTrack;
    if (track && RefreshOnTrack()) InvalidateEx();
    if (!track && FTracking && RefreshOnRelease()) InvalidateEx();
    FTracking = track;
    return track;
}

void TScrollingView::BarAction(int action) {
    Guarded([&] { TrackScroll(CodeOfAction(action)); });
}

void TScrollingView::BarReleased() {
    // After a drag, scPosition triggers the release refresh and clears FTracking, so scEndScroll
    // does not cause a second one.
    Guarded([&] {
        TrackScroll(scPosition);
        TrackScroll(scEndScroll);
    });
}

// False means the turn was not used, and wheelEvent then lets the bars scroll.
bool TScrollingView::MouseWheelDown(TShiftState, TPoint) { return false; }
bool TScrollingView::MouseWheelUp(TShiftState, TPoint) { return false; }

void TScrollingView::paintEvent(QPaintEvent* event) {
    // Nothing is lost by skipping this paint, because the last EndUpdate repaints the whole
    // viewport.
    if (FFreeze > 0) return;
    QPainter painter(viewport());
    // the descendant paints device pixels
    const double ratio = PixelRatio();
    if (ratio != 1.0) painter.scale(1.0 / ratio, 1.0 / ratio);
    const QRect r = event->rect();
    // FCanvas points to a local painter, so it is valid during this paint alone and is reset
    // before the painter goes away.
    FCanvas = &painter;
    // The clip is rounded outward and excludes its right and bottom edges: logical columns 1 to 3
    // at ratio 1.5 become 1 to 6.
    FClipRect = TRect{ToDevice(r.left(), ratio), ToDevice(r.top(), ratio), ToDeviceCeil(double(r.right()) + 1, ratio),
                      ToDeviceCeil(double(r.bottom()) + 1, ratio)};
    Guarded([&] {
        // The order decides what lies on top: OnPaint draws beneath the view's own painting and
        // OnPainted above it. An exception in one step skips those after it.
        if (OnPaint) OnPaint(this);
        Paint();
        if (OnPainted) OnPainted(this);
    });
    FCanvas = nullptr;
}

void TScrollingView::resizeEvent(QResizeEvent*) {
    // A resize caused by SetRanges skips the notification; the bar limits are still updated, after
    // ViewportResized, so that they use the current ranges.
    if (!FInLayout) Guarded([&] { ViewportResized(); });
    UpdateBarSteps();
}

// Qt passes the old bar value minus the new one: going from 10 to 30 gives -20, which shifts the
// contents left.
void TScrollingView::scrollContentsBy(int dx, int dy) { ScrollBy(dx, dy); }

bool TScrollingView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) Guarded([&] { DoMouseLeave(); });
    return QAbstractScrollArea::viewportEvent(event);
}

void TScrollingView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && FEatClick && !hasFocus()) {
        // the click that activates the view
        FEatClick = false;
        // With FClickThrough the click gives focus and also acts; an eaten click gives focus and
        // ends here. Otherwise it acts without taking the focus. In each case FEatClick is already
        // cleared, so the next click is an ordinary one.
        if (FClickThrough) {
            // the view takes the focus first, so that what the click starts
            // (a tool's drag, a key after it) goes to a focused view
            setFocus(Qt::MouseFocusReason);
        } else if (EatsActivatingClick()) {
            setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    const TPoint p = LogicalToView(event->position());
    Guarded([&] { DoMouseDown(event->button(), ShiftStateFromQt(event->modifiers(), event->buttons()), p.x, p.y); });
}

void TScrollingView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const TPoint p = LogicalToView(event->position());
    Guarded([&] { DoMouseMove(ShiftStateFromQt(event->modifiers(), event->buttons()), p.x, p.y); });
}

void TScrollingView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const TPoint p = LogicalToView(event->position());
    // On release, buttons() no longer includes the button let go, so button() is passed separately
    // to identify it.
    Guarded([&] { DoMouseUp(event->button(), ShiftStateFromQt(event->modifiers(), event->buttons()), p.x, p.y); });
}

void TScrollingView::mouseDoubleClickEvent(QMouseEvent* event) {
    // a double click is a press as well
    mousePressEvent(event);
    // This follows even when the press above was used up in activating the view.
    Guarded([&] { DoDoubleClick(); });
}

void TScrollingView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (std::abs(angle.x()) > std::abs(angle.y())) {
        // a sideways turn or swipe scrolls sideways, as the scroll area does
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Fine-grained wheels send parts of a notch, which add up here: four turns of 30 make one
    // notch, while a turn of 300 makes two and leaves 60.
    FWheelRemainder += angle.y();
    const TPoint p = LogicalToView(event->position());
    const TShiftState shift = ShiftStateFromQt(event->modifiers(), event->buttons());
    bool handled = true;
    Guarded([&] {
        while (handled && FWheelRemainder >= WheelNotch) {
            // The notch is deducted before the call, so an exception from the handler does not
            // make the next event repeat it.
            FWheelRemainder -= WheelNotch;
            handled = MouseWheelUp(shift, p);
        }
        while (handled && FWheelRemainder <= -WheelNotch) {
            FWheelRemainder += WheelNotch;
            handled = MouseWheelDown(shift, p);
        }
    });
    // A turn still short of a notch counts as handled, so the bars do not move on it.
    if (handled) {
        event->accept();
    } else {
        // not taken: the bars scroll as usual
        FWheelRemainder = 0;
        QAbstractScrollArea::wheelEvent(event);
    }
}

void TScrollingView::keyPressEvent(QKeyEvent* event) {
    std::uint16_t key = VirtualKeyFromQt(event->key());
    // An ignored key event goes on to the parent widget.
    if (key == 0) {
        event->ignore();
        return;
    }
    event->accept();
    Guarded([&] { DoKeyDown(key, KeyShiftState(*event, true)); });
}

void TScrollingView::keyReleaseEvent(QKeyEvent* event) {
    std::uint16_t key = VirtualKeyFromQt(event->key());
    // Repeated presses are passed on but repeated releases are not, so a held key gives several
    // downs and a single up.
    if (key == 0 || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    event->accept();
    Guarded([&] { DoKeyUp(key, KeyShiftState(*event, false)); });
}

void TScrollingView::focusInEvent(QFocusEvent* event) {
    FFocus = true;
    QAbstractScrollArea::focusInEvent(event);
}

void TScrollingView::focusOutEvent(QFocusEvent* event) {
    // DoFocusLost runs while FFocus is still true; only then is the next left click marked as the
    // activating one.
    Guarded([&] { DoFocusLost(); });
    FFocus = false;
    FEatClick = true;
    QAbstractScrollArea::focusOutEvent(event);
}
