/*
 * Shows one array of a z/t image stack in a scrollable view, handles zoom, frame playback, mouse
 * tools and keys, and reports changes to listeners. A setter stores its value in the viewer or in
 * FDisplay, remakes what depends on it (display range, look-up table, balance table, scroll
 * ranges), asks for a repaint and then signals. Paint combines these results with the attachments
 * and the temporary stroke layers. Mouse positions arrive in view pixels and become image pixels
 * through FZoom and Origin before tools see them. FClosing stops updates during destruction, and
 * FEventLock holds signals back while several values change together.
 */
#include "display/widgets/ArrayViewer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ServerInterfaces.h"
#include "display/Adjustment.h"
#include "display/DisplayRange.h"
#include "display/Rendering.h"
#include "display/Tints.h"
#include "display/ViewerSettings.h"
#include "display/widgets/RenderArray.h"
#include "core/VirtualKeys.h"
#include "platform/base/Exceptions.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/Cursors.h"

namespace {

// The types whose dmFull scan mode SetImage keeps when the image type changes; for the others it
// falls back to dmAuto.
bool IsFullRangeType(TDataType t) { return t == dtUInt1 || t == dtUInt8 || t == dtUInt16 || t == dtColor8 || t == dtColor16; }

// Round half to even, as the zoom arithmetic rounds.
std::int32_t RoundZoom(double v) {
    // Clamped before the cast, because converting a double outside the 32-bit range to an integer
    // is undefined. 62.5 gives 62 and 63.5 gives 64.
    return std::int32_t(std::clamp(std::nearbyint(v), double(INT32_MIN), double(INT32_MAX)));
}

// Deletes a timer thread once its tick has returned: a viewer closed from
// within its own tick cannot wait for the timer's worker, which waits for
// that tick.
void ReleaseTimerAfterTick(TTimerThread* Timer) {
    // Queues itself again for as long as the tick is still running, so the delete happens on the
    // main thread after the tick has returned. The lambda holds only the timer, never the viewer,
    // which is gone by then.
    QueueMainThreadMethod(Timer, [Timer] {
        if (Timer->InTick())
            ReleaseTimerAfterTick(Timer);
        else
            delete Timer;
    });
}

}  // namespace

// The canvas that attachments draw on has a painter bound only during Paint; the viewer is
// registered here as its target for drawing at other times.
TArrayViewer::TArrayViewer(QWidget* Owner) : TScrollingView(Owner) {
    SetStyleColor(QColorToColor(palette().button().color()));
    FViewCanvas.SetDetachedTarget(this);
}

// Order matters: updates and signals are shut off first, then the timer is stopped so that no tick
// reaches a half-destroyed viewer, and only then is the data released. The image, hot map and
// attachment list are freed only when the viewer owns them, while the look-up and balance tables
// always belong to it.
TArrayViewer::~TArrayViewer() {
    FClosing = true;
    LockEvents();
    if (FMovieTimer) {
        FMovieTimer->StopTimer();
        // Inside a tick the timer is handed over by release(), so the unique owner does not delete
        // it while its worker is still waiting for this call.
        if (FMovieTimer->InTick())
            ReleaseTimerAfterTick(FMovieTimer.release());
        else
            FMovieTimer.reset();
    }
    if (FOwnData) {
        FImage.FreeData();
        FHotMap.FreeData();
    }
    // A tint palette made by SetDisplayTint is owned even when the image data is not, hence the
    // second flag.
    if (FOwnData || FOwnColorTable) FColorTable.FreeData();
    if (FOwnAttach) delete FAttach;
    FAttach = nullptr;
    FLookUp.FreeAndNull();
    FBalance.FreeAndNull();
}

// Frees the array about to be replaced, unless the new one shares its data: setting the same array
// again must not free what is about to be shown. Call it before the member is assigned.
void TArrayViewer::FreeOwned(TArray& A, const TArray& Next, bool Own) {
    if (Own && !Next.SameDataAs(A)) A.FreeData();
}

// ---------------------------------------------------------------------------
// Data

void TArrayViewer::SetImage(const TArray& Value) {
    // The old type is read before the image is replaced, because the checks below compare it with
    // the new one. The order is: free, assign, clamp the frame, adjust the mode, then UpdateImage
    // to remake layout, range and tables.
    const TDataType oldType = FImage.DataType();
    FreeOwned(FImage, Value, FOwnData);
    FImage = Value;
    // the shown frame stays inside the image before the range is taken from it
    FZFrame = std::clamp(FZFrame, 0, std::max(0, FImage.ZSize() - 1));
    FTFrame = std::clamp(FTFrame, 0, std::max(0, FImage.TSize() - 1));
    const TDataType newType = FImage.DataType();
    bool modeChanged = false;
    if (newType != oldType) {
        // A colour table is not carried over between binary and other types, so it is dropped when
        // either side is dtUInt1.
        if (oldType == dtUInt1 || newType == dtUInt1) SetColorTable(TArray::Null());
        // before the mode is validated against the image, which would turn
        // dmFull into the base mode instead of the type's default
        if (FDisplay.FMode.FScanMode == dmFull && !IsFullRangeType(newType)) {
            // For example, going from dtUInt8 to dtInt16 with dmFull set leads to an automatic
            // range.
            FDisplay.FMode.FScanMode = dmAuto;
            modeChanged = true;
        }
    }
    UpdateImage();
    // Sent last, so that listeners find the range and tables of the new image already made.
    if (modeChanged) SignalModeChange();
}

// Accepts null or a valid colour table and ignores anything else. The colour mode follows the
// table: palette with one, back to normal without one, while other colour modes such as overlay
// survive its removal.
void TArrayViewer::SetColorTable(const TArray& Value) {
    if (!Value.IsNull() && !IsColorTable(Value)) return;
    if (Value.IsNull()) {
        if (FDisplay.FMode.FColorMode == clmPalette) FDisplay.FMode.FColorMode = clmNormal;
    } else {
        FDisplay.FMode.FColorMode = clmPalette;
    }
    FreeOwned(FColorTable, Value, FOwnData || FOwnColorTable);
    FColorTable = Value;
    // A table is taken as the caller's by default; a caller that gives it away sets the flag after
    // this call, as SetDisplayTint does. With FOwnData the table is freed regardless.
    FOwnColorTable = false;
    InvalidateEx();
}

void TArrayViewer::SetEnableHotMap(bool Value) {
    if (Value == FEnableHotMap) return;
    FEnableHotMap = Value;
    InvalidateEx();
}

// Keeps only an allocated binary mask with the frame size of the current image; anything else
// clears the map. Paint repeats the size test, since the image may be replaced later.
void TArrayViewer::SetHotMap(const TArray& Value) {
    FreeOwned(FHotMap, Value, FOwnData);
    if (Value.IsAllocated() && Value.IsBinary() && Value.SameFrameSizeAs(FImage))
        FHotMap = Value;
    else
        FHotMap = TArray::Null();
}

void TArrayViewer::SetHotColor(TColor Value) {
    if (Value == FHotColor) return;
    FHotColor = Value;
    InvalidateEx();
}

// Works in a live view only. A monochrome image is tinted by giving it a palette, whereas other
// images get the tint from FDisplayTint when they are rendered.
void TArrayViewer::SetDisplayTint(TColor Value) {
    if (!FLiveView || Value == FDisplayTint) return;
    if (IsNoTintColor(Value)) {
        // Removing the tint stores 0 and drops the palette, whatever colour was passed to say so.
        BeginUpdate();
        FDisplayTint = 0;
        SetColorTable(TArray::Null());
        EndUpdate();
        return;
    }
    FDisplayTint = Value;
    if (FImage.IsMonochrome()) {
        SetColorTable(TintPalette(Value));
        // Set after SetColorTable, which has just cleared it; otherwise the generated palette
        // would never be freed.
        FOwnColorTable = true;
    } else {
        Repaint();
    }
}

void TArrayViewer::SetAttachments(TAttachmentListInterface* Value) {
    if (Value == FAttach) return;
    // Both pointers lead into the old list and must go before that list may be deleted. FOwnAttach
    // is left as it is, so it applies to the new list too.
    FDragRef = nullptr;
    FSticky = nullptr;
    if (FOwnAttach) delete FAttach;
    FAttach = Value;
}

// The viewer takes the table over: it frees it at the next change or when destroyed. The identity
// test comes first, so that passing the current table does not free it.
void TArrayViewer::SetLookUp(const TArray& Value) {
    if (Value.SameDataAs(FLookUp)) return;
    if (!Value.IsNull() && !IsLookUpTable(Value)) return;
    FLookUp.FreeAndNull();
    FLookUp = Value;
    // The balance table has the look-up table composed into it, so it has to be remade whenever
    // that one changes.
    UpdateBalance();
    InvalidateEx();
}

// Takes over a ready-made balance table, or clears the current one on null. A monochrome image
// refuses a table, and an array that is neither null nor a balance table is ignored.
void TArrayViewer::SetBalance(const TArray& Value) {
    if (Value.SameDataAs(FBalance)) return;
    const bool table = IsBalanceTable(Value);
    if (table && FImage.IsMonochrome()) return;
    if (!Value.IsNull() && !table) return;
    FBalance.FreeAndNull();
    FBalance = Value;
    // Combined with the current look-up table, as UpdateBalance does for a table built from the
    // settings.
    ComposeBalanceTable(FBalance, FLookUp);
    InvalidateEx();
}

// ---------------------------------------------------------------------------
// Display settings

void TArrayViewer::SetSettings(const TDisplaySettings& Value) {
    FDisplay.Assign(Value);
    // The exact interval belonged to the previous settings; left in place, FrameInterval would
    // prefer it to the new FInterval.
    FUserInterval = 0;
    // The tables and the range are made now; only the reports wait, so that
    // each goes out once, in a fixed order.
    LockEvents();
    BeginUpdate();
    try {
        UpdateLookUp();
        UpdateBalance();
        UpdateMode();
        UpdateInterval();
    } catch (...) {
        // Both counters have to come back down on failure too, or the viewer would stay silent and
        // unpainted from then on.
        EndUpdate();
        UnlockEvents();
        throw;
    }
    EndUpdate();
    // Unlocked before the four reports, which would otherwise be held back as well.
    UnlockEvents();
    SignalLookUpChange();
    SignalBalanceChange();
    SignalModeChange();
    SignalIntervalChange();
}

// Common end of the mode setters: the mode is validated against the image, the range is computed
// for it, and only then are the repaint and the report sent.
void TArrayViewer::ModeChanged() {
    FDisplay.FMode.Validate(FImage);
    UpdateMode();
    InvalidateEx();
    SignalModeChange();
}

void TArrayViewer::SetMode(const TDisplayMode& Value) {
    if (FImage.IsNull()) return;
    FDisplay.FMode.Assign(Value);
    ModeChanged();
}

void TArrayViewer::SetScanMode(TScanMode Value) {
    if (FImage.IsNull()) return;
    FDisplay.FMode.FScanMode = Value;
    ModeChanged();
}

void TArrayViewer::SetScanRect(const TRect& Value) {
    FDisplay.FMode.FRegion = Value;
    UpdateMode();
    SignalModeChange();
}

void TArrayViewer::SetAutoMode() { SetScanMode(dmAuto); }

void TArrayViewer::SetHistogramMode() { SetScanMode(dmHistogram); }

// Switches to fixed limits. With either limit null the stored ones stay; otherwise they are put in
// order, so Black 200 and White 50 give a minimum of 50 and a maximum of 200.
void TArrayViewer::SetFixedMode(const TScalar& Black, const TScalar& White) {
    if (FImage.IsNull()) return;
    TDisplayMode& m = FDisplay.FMode;
    m.FScanMode = dmFixed;
    if (!Black.IsNull() && !White.IsNull()) {
        const bool ordered = Black <= White;
        m.SetMin(ordered ? Black : White);
        m.SetMax(ordered ? White : Black);
    }
    ModeChanged();
}

// Stores the two modes only, with no range computation, repaint or report.
void TArrayViewer::SetNormalMode() {
    if (FImage.IsNull()) return;
    FDisplay.FMode.FColorMode = clmNormal;
    FDisplay.FMode.FComplexMode = cxmNormal;
}

void TArrayViewer::SetOverlayMode() {
    if (FImage.IsColor()) FDisplay.FMode.SetOverlayMode();
}

// Sets the overlay limits of one channel, or of red, green and blue together for ccWhite. Equal
// limits are accepted, reversed ones are ignored. Overlay mode is entered first, and only if it is
// not already active, so limits set earlier for the other channels are not disturbed by a second
// switch.
void TArrayViewer::SetOverlayExtrema(TColorChannel Ch, std::int64_t iMin, std::int64_t iMax) {
    if (!FImage.IsColor() || iMax < iMin) return;
    TDisplayMode& m = FDisplay.FMode;
    if (m.FColorMode != clmOverlay) SetOverlayMode();
    const TScalar lo = SInteger(iMin), hi = SInteger(iMax);
    if (Ch == ccWhite) {
        for (TColorChannel c : {ccRed, ccGreen, ccBlue}) m.SetOverlayRange(c, lo, hi);
    } else {
        m.SetOverlayRange(Ch, lo, hi);
    }
    InvalidateEx();
    SignalModeChange();
}

std::int32_t TArrayViewer::GetChannelBrightness(TColorChannel Ch) const { return FDisplay.GetChannelBrightness(Ch); }
std::int32_t TArrayViewer::GetChannelContrast(TColorChannel Ch) const { return FDisplay.GetChannelContrast(Ch); }
float TArrayViewer::GetChannelGamma(TColorChannel Ch) const { return FDisplay.GetChannelGamma(Ch); }
std::int32_t TArrayViewer::GetChannelGammaPercent(TColorChannel Ch) const {
    return FDisplay.GetChannelGammaPercent(Ch);
}

namespace {

// Stores one changed channel value and remakes the table it affects. White stands for the overall
// setting and goes into the look-up table, whose update remakes the balance as well; a colour
// channel touches the balance table alone. The value must be stored before the table is built from
// it.
template <class Store>
void ApplyChannelChange(TArrayViewer& v, TColorChannel Ch, Store store) {
    store();
    if (Ch == ccWhite)
        v.UpdateLookUp();
    else
        v.UpdateBalance();
    v.InvalidateEx();
}

}  // namespace

void TArrayViewer::SetChannelBrightness(TColorChannel Ch, std::int32_t Value) {
    if (FImage.IsNull() || Value == GetChannelBrightness(Ch)) return;
    ApplyChannelChange(*this, Ch, [&] { FDisplay.SetChannelBrightness(Ch, Value); });
}

void TArrayViewer::SetChannelContrast(TColorChannel Ch, std::int32_t Value) {
    if (FImage.IsNull() || Value == GetChannelContrast(Ch)) return;
    ApplyChannelChange(*this, Ch, [&] { FDisplay.SetChannelContrast(Ch, Value); });
}

void TArrayViewer::SetChannelGamma(TColorChannel Ch, float Value) {
    // A gamma of 0 is taken as the neutral 1, before the comparison, so that 0 on a channel
    // already at 1 changes nothing.
    if (Value == 0.0f) Value = 1.0f;
    if (FImage.IsNull() || Value == GetChannelGamma(Ch)) return;
    ApplyChannelChange(*this, Ch, [&] { FDisplay.SetChannelGamma(Ch, Value); });
}

void TArrayViewer::SetChannelGammaPercent(TColorChannel Ch, std::int32_t Value) {
    if (FImage.IsNull() || Value == GetChannelGammaPercent(Ch)) return;
    ApplyChannelChange(*this, Ch, [&] { FDisplay.SetChannelGammaPercent(Ch, Value); });
}

// Puts white and the three colour channels back to 0 for brightness, contrast and gamma percent.
// The reports are held back while the tables are remade and then sent once each, as in
// SetSettings.
void TArrayViewer::ResetDisplay() {
    LockEvents();
    BeginUpdate();
    for (TColorChannel c : {ccWhite, ccRed, ccGreen, ccBlue}) {
        FDisplay.SetChannelBrightness(c, 0);
        FDisplay.SetChannelContrast(c, 0);
        FDisplay.SetChannelGammaPercent(c, 0);
    }
    try {
        UpdateLookUp();
        UpdateBalance();
    } catch (...) {
        EndUpdate();
        UnlockEvents();
        throw;
    }
    EndUpdate();
    UnlockEvents();
    SignalLookUpChange();
    SignalBalanceChange();
}

void TArrayViewer::SetSmoothing(TSmoothing Value) {
    if (Value == FSmoothing) return;
    FSmoothing = Value;
    InvalidateEx();
}

// The viewer's own choice wins; any value other than on or off defers to the global setting.
bool TArrayViewer::SmoothZoom() const {
    switch (FSmoothing) {
        case smOn: return true;
        case smOff: return false;
        default: return ::SmoothZoom();
    }
}

// The timer period in whole milliseconds, from 1 up. A frame interval of 33,333,333 ns gives 34
// ms; MovieTick makes up for the excess by counting frames from the clock instead of from ticks.
std::int32_t TArrayViewer::Interval() const {
    // rounded up: ticks never come faster than the frames are due
    return std::int32_t(std::clamp<std::int64_t>((FrameInterval() + 999'999) / 1'000'000, 1, INT32_MAX));
}

// The time per frame in nanoseconds. The recorded interval comes first, then the exact one from
// SetFrameRate, then the whole milliseconds of FInterval. When none is set, or the default rate is
// enforced, the default applies: a rate of 30 gives 33,333,333 ns, and a rate of 0 or less gives
// 67 ms.
std::int64_t TArrayViewer::FrameInterval() const {
    if (FDisplay.FInterval > 0 && !EnforceFrameRate()) {
        if (FDisplay.FRecordedInterval > 0) return FDisplay.FRecordedInterval;
        if (FUserInterval > 0) return FUserInterval;
        return std::int64_t(FDisplay.FInterval) * 1'000'000;
    }
    const std::int32_t rate = ViewerDefaultFrameRate();
    return rate > 0 ? std::llround(1e9 / rate) : 67'000'000;
}

double TArrayViewer::PlaybackRate() const {
    const std::int64_t i = FrameInterval();
    return i > 0 ? 1e9 / double(i) : 0.0;
}

// Null selects the steady clock. Only the pointer is kept, so the clock must outlive its use here.
// Playback restarts its count because times read from two clocks cannot be subtracted from each
// other.
void TArrayViewer::SetPlaybackClock(const TZorvikClock* Value) {
    FClock = Value;
    RestartPlaybackClock();
}

std::int64_t TArrayViewer::PlaybackNow() const { return (FClock ? *FClock : SteadyZorvikClock()).Now(); }

// Frames due are counted from FPlayStart, and FPlayed holds how many of them have been advanced;
// the two are only meaningful when reset together.
void TArrayViewer::RestartPlaybackClock() {
    FPlayStart = PlaybackNow();
    FPlayed = 0;
}

// ---------------------------------------------------------------------------
// Layout and zoom

void TArrayViewer::SetZoom(std::int32_t Value) {
    if (Value == 0) {
        SetAutoZoom(true);
        return;
    }
    if (Value < 0 || Value == FZoom) return;
    FAutoZoom = false;
    FZoom = Value;
    ConfigureScrollBars();
    Repaint();
    SignalZoom();
}

void TArrayViewer::SetAutoZoom(bool Value) {
    if (Value == FAutoZoom) return;
    FAutoZoom = Value;
    ConfigureScrollBars();
    InvalidateEx();
    SignalZoom();
}

// Where the image's top left corner lies in the view. Along an axis that scrolls FCentre is 0, so
// a scroll position of 120 puts the corner at -120; along one that fits, the centring offset
// remains.
TPoint TArrayViewer::Origin() const { return TPoint{FCentre.x - HorzPosition(), FCentre.y - VertPosition()}; }

TRect TArrayViewer::ViewRect() const {
    const TSize s = ZoomedSize(FImage, FZoom);
    return TRect{0, 0, s.cx, s.cy};
}

// Scrolls so that an image point comes to the middle of the client area. At 150% the point x = 100
// lies at 150 in the zoomed image, and in a client area 200 wide the scroll position becomes 50.
// An axis whose range fits the client area is left alone. The result depends on FZoom and the
// scroll ranges, so set the zoom first.
void TArrayViewer::CentreAt(std::int32_t x, std::int32_t y) {
    const double f = FZoom / 100.0;
    const auto px = std::int32_t(std::clamp(std::trunc(x * f), double(INT32_MIN), double(INT32_MAX)));
    const auto py = std::int32_t(std::clamp(std::trunc(y * f), double(INT32_MIN), double(INT32_MAX)));
    BeginUpdate();
    const std::int32_t cw = ClientWidth(), ch = ClientHeight();
    if (HorzRange() > cw) SetHorzPosition(px - cw / 2);
    if (VertRange() > ch) SetVertPosition(py - ch / 2);
    EndUpdate();
}

void TArrayViewer::ViewportResized() {
    // The layers have the size of the old viewport and no longer fit.
    ClearLayers();
    ConfigureScrollBars();
}

// Decides which scroll bars are needed, centres the image on the axes that fit, and sets the
// ranges, 0 meaning no bar. It must run after each change of image, zoom or viewport size, since
// Origin relies on its results.
void TArrayViewer::ConfigureScrollBars() {
    if (FImage.IsNull()) {
        SetRanges(0, 0);
        FCentre = TPoint{};
        InvalidateEx();
        return;
    }
    if (FAutoZoom) {
        ZoomToClientArea();
        InvalidateEx();
        return;
    }
    const TSize z = ZoomedSize(FImage, FZoom);
    const std::int32_t W = ViewWidth(), H = ViewHeight();
    const std::int32_t bar = ScrollBarExtent();
    // A bar takes room from the other axis and can make a second bar necessary. With a view of 500
    // × 500, a bar of 16 and a zoomed image of 510 × 490, the horizontal bar leaves 484 rows, so
    // the vertical one is needed too.
    bool horz = z.cx > W, vert = z.cy > H;
    if (horz && !vert)
        vert = z.cy > H - bar;
    else if (vert && !horz)
        horz = z.cx > W - bar;
    FCentre.x = std::int32_t(std::max<std::int64_t>(0, (std::int64_t(vert ? W - bar : W) - z.cx) / 2));
    FCentre.y = std::int32_t(std::max<std::int64_t>(0, (std::int64_t(horz ? H - bar : H) - z.cy) / 2));
    SetRanges(horz ? z.cx : 0, vert ? z.cy : 0);
    InvalidateEx();
}

// Picks the largest whole percentage that fits both axes, up to rounding: a 1000 × 1000 image in
// an 800 × 600 client area gets 60.
void TArrayViewer::ZoomToClientArea() {
    if (FClosing || FImage.IsNull()) return;
    // The bars go first, so that the client size measured next is the full one.
    SetRanges(0, 0);
    const float sx = float(ClientWidth()) / float(FImage.XSize());
    const float sy = float(ClientHeight()) / float(FImage.YSize());
    // At least 1, because a tiny view would round to a zoom of 0.
    FZoom = std::max(1, RoundZoom(double(std::min(sx, sy)) * 100.0));
    const TSize z = ZoomedSize(FImage, FZoom);
    // Rounding up may leave the image slightly larger than the view (3000 pixels in 2000 give 67%,
    // that is 2010), so the offset is kept from going negative.
    FCentre = TPoint{std::int32_t(std::max<std::int64_t>(0, (std::int64_t(ViewWidth()) - z.cx) / 2)),
                     std::int32_t(std::max<std::int64_t>(0, (std::int64_t(ViewHeight()) - z.cy) / 2))};
    SignalZoom();
}

// Makes a rectangle of image pixels fill the view, with a margin of one pixel on each side where
// the image has one. A rectangle that is empty after clipping to the image is ignored.
void TArrayViewer::ZoomToRect(const TRect& Rect) {
    if (FImage.IsNull()) return;
    // grown in 64 bits: the sides may lie at the 32-bit limits
    const auto side = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::int32_t(std::clamp(v, lo, hi)); };
    const TRect r{side(std::int64_t(Rect.Left) - 1, 0, FImage.XSize()), side(std::int64_t(Rect.Top) - 1, 0, FImage.YSize()),
                  side(std::int64_t(Rect.Right) + 1, 0, FImage.XSize()),
                  side(std::int64_t(Rect.Bottom) + 1, 0, FImage.YSize())};
    if (r.Width() <= 0 || r.Height() <= 0) return;
    std::int32_t w = ClientWidth(), h = ClientHeight();
    // Room is set aside for bars not present yet, since the enlarged image will usually need them.
    // A client area of 816 × 616 with bars of 16 counts as 800 × 600, and a grown rectangle of 100
    // × 100 then asks for 600%, before the limits apply.
    if (VertRange() == 0) w -= ScrollBarExtent();
    if (HorzRange() == 0) h -= ScrollBarExtent();
    const auto s = float(std::min(double(w) / r.Width(), double(h) / r.Height()));
    const std::int32_t oldZoom = FZoom;
    const bool oldAuto = FAutoZoom;
    // Layout and scrolling are held together, so the new zoom is not painted at the old position
    // first.
    BeginUpdate();
    FAutoZoom = false;
    FZoom = std::clamp(RoundZoom(double(s) * 100.0), MinZoom, MaxZoom);
    ConfigureScrollBars();
    if (HorzRange() != 0 || VertRange() != 0)
        CentreAt(std::int32_t((std::int64_t(r.Left) + r.Right) / 2), std::int32_t((std::int64_t(r.Top) + r.Bottom) / 2));
    EndUpdate();
    // reported whenever the zoom changed, also when no bar remains
    if (FZoom == oldZoom && FAutoZoom == oldAuto) return;
    // A live view reports through its own zoom event, any other view through the application's
    // event bus, when there is one.
    if (FLiveView) {
        SignalZoom();
    } else if (EventsEnabled() && TheApplicationServer) {
        if (TAggregatedEventsInterface* bus = TheApplicationServer->Events()) bus->SignalEvent(EventZoom, this, {});
    }
}

// ---------------------------------------------------------------------------
// Coordinates

bool TArrayViewer::DPtoIP(TPoint* Points, std::int32_t Count) const {
    return ViewToImagePoints(Points, Count, FZoom, Origin());
}

bool TArrayViewer::IPtoDP(TPoint* Points, std::int32_t Count) const {
    return ImageToViewPoints(Points, Count, FZoom, Origin());
}

// Uses a zero origin, so the result is a position in the zoomed image, independent of scrolling
// and centring.
bool TArrayViewer::IPtoZP(TPoint* Points, std::int32_t Count) const {
    return ImageToViewPoints(Points, Count, FZoom, TPoint{});
}

TPoint TArrayViewer::DPtoIP(TPoint Pt) const {
    DPtoIP(&Pt, 1);
    return Pt;
}

TPoint TArrayViewer::IPtoDP(TPoint Pt) const {
    IPtoDP(&Pt, 1);
    return Pt;
}

bool TArrayViewer::ContainsDP(TPoint Pt) const { return ShownImageRect().contains(Pt.x, Pt.y); }

// The area the image covers in view pixels, possibly reaching beyond the viewport. It is empty for
// a null image, so ContainsDP then finds no point inside.
QRect TArrayViewer::ShownImageRect() const {
    if (FImage.IsNull()) return {};
    const TPoint o = Origin();
    const TSize z = ZoomedSize(FImage, FZoom);
    const auto at = [](std::int64_t v) {
        return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    // QRect is built from its inclusive corners, hence the - 1: an origin of 10 and a width of 300
    // end at 309. The sum is formed in 64 bits and clamped, since a large zoom could exceed an
    // int.
    return QRect(QPoint(o.x, o.y), QPoint(at(std::int64_t(o.x) + z.cx - 1), at(std::int64_t(o.y) + z.cy - 1)));
}

// ---------------------------------------------------------------------------
// Updates

void TArrayViewer::UpdateImage() {
    if (FClosing) return;
    ConfigureScrollBars();
    FDisplay.FMode.Validate(FImage);
    UpdateMode();
    UpdateLookUp();
    UpdateBalance();
    InvalidateEx();
}

// Brings the mode's limits up to date. Fixed limits stay untouched, full ones follow from the data
// type alone, and every other scan mode reads the pixels.
void TArrayViewer::ComputeRange() {
    TDisplayMode& m = FDisplay.FMode;
    m.Validate(FImage);
    if (m.FScanMode == dmFixed) return;
    if (m.FScanMode == dmFull) {
        m.SetFullRange(FImage.DataType());
        return;
    }
    // the shown frame, whatever the stack's shape; a fixed frame stays
    if (m.FFrameMode == fmActive) {
        m.FZFrame = FZFrame;
        m.FTFrame = FTFrame;
    }
    CalculateDisplayRange(FImage, m);
}

void TArrayViewer::UpdateMode() {
    // Runs also while reports are held back (a change of settings needs the
    // range of its mode); only closing stops it.
    if (FClosing || FImage.IsNull() || FImage.DataType() == dtUInt1) return;
    ComputeRange();
}

// Makes the look-up table match the overall brightness, contrast and gamma. Flat settings, a
// binary or a null image need no table, and null then stands for unchanged values. An existing
// valid table is refilled in place.
void TArrayViewer::UpdateLookUp() {
    if (FClosing) return;
    if (FImage.IsNull() || FImage.DataType() == dtUInt1 || FDisplay.IsBCGChannelFlat(ccWhite)) {
        FLookUp.FreeAndNull();
    } else {
        if (!IsLookUpTable(FLookUp)) {
            FLookUp.FreeAndNull();
            FLookUp = CreateLookUpTable();
        }
        BuildLookUpTable(FLookUp, FDisplay.FBrightness, FDisplay.FContrast, FDisplay.FGamma);
    }
    SignalLookUpChange();
    // the balance rows are composed with the look-up table: remade with it
    UpdateBalance();
}

// The same for the colour channels. Monochrome images and flat channels have no balance table, and
// its removal is reported only if there was one.
void TArrayViewer::UpdateBalance() {
    if (FClosing) return;
    if (FImage.IsNull() || FImage.IsMonochrome() || FDisplay.IsColorBalanceFlat()) {
        if (FBalance.IsAllocated()) {
            FBalance.FreeAndNull();
            SignalBalanceChange();
        }
        return;
    }
    if (!IsBalanceTable(FBalance)) {
        FBalance.FreeAndNull();
        FBalance = CreateBalanceTable();
    }
    BuildBalanceTable(FBalance, FDisplay.FChBrightness, FDisplay.FChContrast, FDisplay.FChGamma);
    // The rows were just rebuilt from the channel settings alone, so the look-up table has to be
    // worked in again each time.
    ComposeBalanceTable(FBalance, FLookUp);
    SignalBalanceChange();
}

// Applies a changed frame interval to a running or paused timer.
void TArrayViewer::UpdateInterval() {
    if (FClosing) return;
    if (FMovieTimer) {
        // a paused movie stays paused
        const bool running = FMovieTimer->Run();
        FMovieTimer->PauseTimer();
        FMovieTimer->SetInterval(std::uint32_t(Interval()));
        if (running) FMovieTimer->ResumeTimer();
    }
    // Without a fresh start, the time already played would be divided by the new interval: after
    // 10 s, going from 100 ms to 50 ms would make 200 frames due instead of 100 and jump ahead.
    RestartPlaybackClock();
    SignalIntervalChange();
}

// ---------------------------------------------------------------------------
// Painting

void TArrayViewer::FillRect(const TRect& R) {
    if (QPainter* p = Canvas(); p && R.Left < R.Right && R.Top < R.Bottom)
        p->fillRect(QRect(R.Left, R.Top, R.Width(), R.Height()), ColorToQColor(GetStyleColor()));
}

// Draws from the bottom up: the rendered image with its border, the attachments, then the stroke
// layers. If nothing could be rendered, the whole client area is filled with the background
// instead.
void TArrayViewer::Paint() {
    if (FImage.IsNull()) {
        EraseViewer();
        return;
    }
    try {
        // Tested at each paint, because a new image may have a different frame size from the map
        // set earlier.
        const bool hot = FEnableHotMap && FHotMap.IsAllocated() && FHotMap.SameFrameSizeAs(FImage);
        if (RenderArray(Canvas(), FImage, FColorTable, ClipRect(), FZoom, Origin(), FZFrame, FTFrame, FDisplay.FMode,
                        FLookUp, FBalance, hot ? FHotMap : TArray::Null(), FHotColor, FDisplayTint, SmoothZoom()))
            EraseBorder();
        else
            EraseViewer();
        // attachments and a drag's strokes only over the image, never over
        // the background around it
        Canvas()->save();
        Canvas()->setClipRect(ShownImageRect(), Qt::IntersectClip);
        if (FAttach) {
            // Bound for this one call only; afterwards the painter may no longer exist, so it is
            // unbound on the failure path too, together with restoring the clip.
            FViewCanvas.Bind(Canvas());
            try {
                FAttach->Paint();
            } catch (...) {
                FViewCanvas.Bind(nullptr);
                Canvas()->restore();
                throw;
            }
            FViewCanvas.Bind(nullptr);
        }
        DrawLayers(*Canvas());
        Canvas()->restore();
        // The pixel under a resting mouse may have changed through a new frame, zoom or scroll
        // position, so its position is reported again after the paint.
        SignalCursorAtMouse();
    } catch (const EOutOfMemory&) {
        // the view stays usable: its area in the background colour, a beep
        EraseViewer();
        QApplication::beep();
    }
}

// Fills the four strips around a centred image without touching the image, which avoids flicker.
// For a 200 × 100 image in a 400 × 300 client area these are rows 0 to 100 and 200 to 300 at full
// width, and columns 0 to 100 and 300 to 400 between them. Empty strips are dropped by FillRect.
void TArrayViewer::EraseBorder() {
    if (FCentre == TPoint{}) return;
    const std::int32_t cw = ClientWidth(), ch = ClientHeight();
    const TSize z = ZoomedSize(FImage, FZoom);
    const std::int32_t cx = FCentre.x, cy = FCentre.y;
    FillRect(TRect{0, 0, cw, cy});
    FillRect(TRect{0, cy + z.cy, cw, ch});
    FillRect(TRect{0, cy, cx, cy + z.cy});
    FillRect(TRect{cx + z.cx, cy, cw, cy + z.cy});
}

void TArrayViewer::EraseViewer() { FillRect(TRect{0, 0, ClientWidth(), ClientHeight()}); }

// ---------------------------------------------------------------------------
// Events

void TArrayViewer::LockEvents() { ++FEventLock; }

void TArrayViewer::UnlockEvents() {
    // Locks nest, and a surplus unlock is ignored instead of driving the count below zero.
    if (FEventLock > 0) --FEventLock;
}

void TArrayViewer::SignalCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t) {
    if (EventsEnabled()) FOnCursor.Send(Sender, x, y, z, t);
}

void TArrayViewer::SignalNullClick(TPoint Pt, TShiftState Shift) {
    if (EventsEnabled()) FOnNullClick.Send(this, Pt, Shift);
}

void TArrayViewer::SignalZoom() {
    if (EventsEnabled()) FOnZoom.Send(this);
}
void TArrayViewer::SignalLookUpChange() {
    if (EventsEnabled()) FOnLookUpChange.Send(this);
}
void TArrayViewer::SignalBalanceChange() {
    if (EventsEnabled()) FOnBalanceChange.Send(this);
}
void TArrayViewer::SignalModeChange() {
    if (EventsEnabled()) FOnModeChange.Send(this);
}
void TArrayViewer::SignalZFrameChange() {
    if (EventsEnabled()) FOnZFrameChange.Send(this);
}
void TArrayViewer::SignalTFrameChange() {
    if (EventsEnabled()) FOnTFrameChange.Send(this);
}
void TArrayViewer::SignalMovieChange() {
    if (EventsEnabled()) FOnMovieState.Send(static_cast<TObject*>(this), MoviePlaying());
}
void TArrayViewer::SignalIntervalChange() {
    if (EventsEnabled()) FOnIntervalChange.Send(this);
}

// Takes image coordinates and reports them with the shown frame. A null sender tells listeners
// that the mouse is off the image or the view is not active; callers pass (-1, -1) for a position
// outside.
void TArrayViewer::CursorMoved(TPoint Pt) {
    if (FImage.IsNull() || !EventsEnabled() || !FOnCursor.Existing()) return;
    if ((Focused() || FLiveView) && FImage.Contains(Pt))
        SignalCursor(this, Pt.x, Pt.y, FZFrame, FTFrame);
    else
        SignalCursor(nullptr, 0, 0, 0, 0);
}

void TArrayViewer::SignalCursorAtMouse() {
    const TPoint pt = LogicalToView(viewport()->mapFromGlobal(QPointF(QCursor::pos())));
    if (!ContainsDP(pt)) {
        CursorMoved(TPoint{-1, -1});
        return;
    }
    CursorMoved(DPtoIP(pt));
}

// ---------------------------------------------------------------------------
// Drawing outside a paint, mouse capture

void TArrayViewer::InvalidateEx() {
    ClearLayers();
    TScrollingView::InvalidateEx();
}

void TArrayViewer::scrollContentsBy(int dx, int dy) {
    // The layers are fixed to viewport pixels and would not move with the scrolled image.
    ClearLayers();
    TScrollingView::scrollContentsBy(dx, dy);
}

// The layers cover the viewport in view (device) pixels.
QSize TArrayViewer::LayerSize() const { return QSize(ClientWidth(), ClientHeight()); }

void TArrayViewer::ClearLayers() {
    FXorLayer = QImage();
    FCopyLayer = QImage();
}

// Opens a painter for strokes outside a paint event, on a layer that later paints put over the
// image. Inverting pen modes go to the XOR layer, the rest to the copy layer. It returns null for
// an empty viewport or while another painter is open; a successful call must be closed by
// EndDetached.
QPainter* TArrayViewer::BeginDetached(TPenMode Mode) {
    const QSize size = LayerSize();
    if (size.isEmpty() || FLayerPainter) return nullptr;
    const bool inverting = Mode == pmXor || Mode == pmNot || Mode == pmNotXor;
    QImage& layer = inverting ? FXorLayer : FCopyLayer;
    // A layer is created on first use and replaced when its size is no longer that of the view;
    // otherwise strokes accumulate, so drawing an XOR stroke twice removes it.
    if (layer.size() != size) {
        // black leaves the picture as it is under XOR; transparent under the copy layer
        layer = QImage(size, inverting ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        layer.fill(inverting ? Qt::black : Qt::transparent);
    }
    // on the XOR layer the pen modes themselves toggle the bits the stroke
    // inverts: NOT d = d XOR white, NOT (s XOR d) = d XOR NOT s
    FLayerPainter = new QPainter(&layer);
    return FLayerPainter;
}

void TArrayViewer::EndDetached(const QRect& Dirty) {
    // The painter is closed before the repaint, which draws the very layer it was working on.
    delete FLayerPainter;
    FLayerPainter = nullptr;
    // shown at once, as drawing on the screen would be
    const QRect r = ViewToLogical(Dirty).intersected(viewport()->rect());
    // While updates are held back nothing is painted; the stroke stays on its layer for the next
    // paint.
    if (!r.isEmpty() && UpdateCount() == 0) viewport()->repaint(r);
}

// Draws only layers that match the current view size, so missing and outdated ones are skipped.
// XOR comes first, working on the image and attachments, and the copy layer covers the result.
void TArrayViewer::DrawLayers(QPainter& Painter) {
    if (FXorLayer.size() == LayerSize()) {
        Painter.save();
        Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        Painter.drawImage(0, 0, FXorLayer);
        Painter.restore();
    }
    if (FCopyLayer.size() == LayerSize()) Painter.drawImage(0, 0, FCopyLayer);
}

void TArrayViewer::SetCapture() {
    FCaptured = true;
    // Qt lets only visible widgets grab the mouse; the flag is set either way, so ReleaseCapture
    // stays paired.
    if (viewport()->isVisible()) viewport()->grabMouse();
}

void TArrayViewer::ReleaseCapture() {
    if (!FCaptured) return;
    FCaptured = false;
    // Another widget may have taken the grab meanwhile, and its grab is left alone.
    if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
}

// ---------------------------------------------------------------------------
// Frames

void TArrayViewer::FrameRange() {
    TDisplayMode& m = FDisplay.FMode;
    if (m.FFrameMode != fmActive || m.FScanMode == dmFixed || m.FScanMode == dmFull) return;
    m.FZFrame = FZFrame;
    m.FTFrame = FTFrame;
    CalculateDisplayRange(FImage, m);
}

// Ignores frames outside the image and the current one. The range is computed before the repaint,
// so the frame is never painted with its predecessor's limits, and the report comes last.
void TArrayViewer::SetZFrame(std::int32_t Value) {
    if (FClosing || !FImage.IsAllocated() || Value < 0 || Value >= FImage.ZSize() || Value == FZFrame) return;
    FZFrame = Value;
    FrameRange();
    Repaint();
    SignalZFrameChange();
}

void TArrayViewer::SetTFrame(std::int32_t Value) {
    if (FClosing || !FImage.IsAllocated() || Value < 0 || Value >= FImage.TSize() || Value == FTFrame) return;
    FTFrame = Value;
    FrameRange();
    Repaint();
    SignalTFrameChange();
}

// x is the z frame and y the t frame. Both change before one range computation and one repaint, so
// no mixed frame appears in between; both reports are sent, even if only one of the two changed.
void TArrayViewer::SetZTFrame(TPoint Value) {
    if (FClosing || !FImage.IsAllocated()) return;
    if (Value.x < 0 || Value.x >= FImage.ZSize() || Value.y < 0 || Value.y >= FImage.TSize()) return;
    if (Value == ZTFrame()) return;
    FZFrame = Value.x;
    FTFrame = Value.y;
    FrameRange();
    Repaint();
    SignalZFrameChange();
    SignalTFrameChange();
}

// Frames are numbered with z running fastest: with 10 z frames, t = 2 and z = 3 give 23, and
// SetNFrame splits 23 back into the same pair.
std::int64_t TArrayViewer::NFrame() const { return std::int64_t(FTFrame) * FImage.ZSize() + FZFrame; }

void TArrayViewer::SetNFrame(std::int64_t Value) {
    const std::int64_t zs = FImage.ZSize();
    if (FClosing || zs <= 0 || Value < 0) return;
    const std::int64_t t = Value / zs;
    // Checked before narrowing, since a huge number could wrap around to a valid frame. A t beyond
    // the image is rejected by SetZTFrame.
    if (t > INT32_MAX) return;
    SetZTFrame(TPoint{std::int32_t(Value % zs), std::int32_t(t)});
}

// Playback covers the whole stack when stepping over t is allowed, otherwise only the z frames of
// the shown t.
std::int64_t TArrayViewer::MovieFrameCount() const {
    return AllowMovieTStep() ? FImage.FrameCount() : FImage.ZSize();
}

// Moves by Delta frames and stops at the first or last one, unlike playback, which wraps around.
// It covers the same frames as MovieFrameCount.
void TArrayViewer::StepMovie(std::int64_t Delta) {
    if (Delta == 0) return;
    if (AllowMovieTStep()) {
        const std::int64_t last = FImage.FrameCount() - 1;
        if (last >= 0) SetNFrame(std::clamp(NFrame() + Delta, std::int64_t(0), last));
    } else {
        const std::int64_t last = FImage.ZSize() - 1;
        if (last >= 0) SetZFrame(std::int32_t(std::clamp(std::int64_t(FZFrame) + Delta, std::int64_t(0), last)));
    }
}

// Does nothing for a single frame or while a movie plays.
void TArrayViewer::GotoFirstFrame() {
    if ((FImage.ZSize() <= 1 && FImage.TSize() <= 1) || MoviePlaying()) return;
    SetZTFrame(TPoint{0, 0});
}

void TArrayViewer::GotoLastFrame() {
    if ((FImage.ZSize() <= 1 && FImage.TSize() <= 1) || MoviePlaying()) return;
    SetZTFrame(TPoint{FImage.ZSize() - 1, FImage.TSize() - 1});
}

// ---------------------------------------------------------------------------
// Playback

bool TArrayViewer::MoviePlaying() const { return FMovieTimer && FMovieTimer->Run(); }

void TArrayViewer::SetMoviePlaying(bool Value) {
    if (Value)
        PlayMovie();
    else
        PauseMovie();
}

// Starts playback from the shown frame. The timer is created on first use and kept; if that fails,
// the viewer simply does not play. A movie already running is left alone.
void TArrayViewer::PlayMovie() {
    const std::int32_t interval = Interval();
    if (!FMovieTimer) {
        try {
            FMovieTimer = TTimerThread::Create(std::uint32_t(interval),
                                               TTimerThread::TTimerEvent(this, &TArrayViewer::TimerTick), true);
        } catch (...) {
            // no timer: nothing plays
        }
    }
    if (!FMovieTimer || FMovieTimer->Run()) return;
    // One full pass: without continuous looping, 10 frames started at frame 4 advance ten times
    // and end at frame 4 again.
    FCountdown = MovieFrameCount();
    if (FCountdown <= 1) return;  // a single frame (or none) is not played
    FMovieTimer->SetInterval(std::uint32_t(interval));
    FFrameStep = 1;
    // Restarted before the timer resumes, so the first tick measures from now.
    RestartPlaybackClock();
    FMovieTimer->ResumeTimer();
    SignalMovieChange();
}

void TArrayViewer::PauseMovie() {
    if (!FMovieTimer || !FMovieTimer->Run()) return;
    FMovieTimer->PauseTimer();
    SignalMovieChange();
}

// Continues with the countdown where it stood, unlike PlayMovie. The clock restarts, because the
// length of the pause would otherwise count as frames due and be skipped.
void TArrayViewer::ResumeMovie() {
    if (!FMovieTimer || FMovieTimer->Run()) return;
    RestartPlaybackClock();
    FMovieTimer->ResumeTimer();
    SignalMovieChange();
}

void TArrayViewer::TimerTick(TObject*) { MovieTick(); }

// Advances the movie to the frame due by the clock, skipping frames when painting falls behind.
// FFrameLock turns away a second tick that arrives while this one is still processing messages.
void TArrayViewer::MovieTick() {
    if (!EventsEnabled() || FFrameLock > 0) return;
    ++FFrameLock;
    // the pending messages may close the viewer
    const QPointer<TArrayViewer> alive(this);
    // Lets pending input through between frames, then frees the lock, which is a member and may be
    // touched only if the viewer survived those messages.
    auto finish = [&] {
        ProcessMessages();
        if (alive && FFrameLock > 0) --FFrameLock;
    };
    try {
        // the frames due since playback started, at least the next one
        const std::int64_t now = PlaybackNow();
        const std::int64_t interval = std::max<std::int64_t>(FrameInterval(), 1);
        const std::int64_t due = now > FPlayStart ? (now - FPlayStart) / interval : 0;
        // With 40 ms per frame, 200 ms played and 3 frames already advanced, 5 are due and the
        // step is 2. A tick that comes early still advances by one.
        std::int64_t steps = std::max<std::int64_t>(due - FPlayed, 1);
        FPlayed += steps;
        // A single pass must not run past its end, however late the tick is.
        if (!ContinuousLoop()) steps = std::min(steps, std::max<std::int64_t>(FCountdown, 1));
        const std::int64_t count = MovieFrameCount();
        if (AllowMovieTStep()) {
            // Wraps past the last frame: from frame 8 of 10, 3 steps lead to 11, that is frame 1.
            // Reducing the steps first keeps the sum small.
            if (count > 0) SetNFrame((NFrame() + steps % count * FFrameStep) % count);
        } else if (FImage.ZSize() > 0) {
            // over z, within the t frame shown
            const std::int64_t zs = FImage.ZSize();
            SetZFrame(std::int32_t((FZFrame + steps % zs * FFrameStep) % zs));
        }
        FCountdown -= steps;
        if (!ContinuousLoop() && FCountdown <= 0) PauseMovie();
    } catch (...) {
        // Also needed on failure, or the lock would stay set and block all further ticks.
        finish();
        throw;
    }
    finish();
}

// Sets the interval in whole milliseconds. The exact and the recorded intervals are both cleared,
// since FrameInterval prefers them and the new value would have no effect.
void TArrayViewer::SetInterval(std::int32_t Value) {
    FUserInterval = 0;
    if (Value <= 0 || Value == FDisplay.FInterval) return;
    FDisplay.FInterval = Value;
    FDisplay.FRecordedInterval = 0;  // a rate of the user's own
    UpdateInterval();
}

std::int32_t TArrayViewer::FrameRate() const {
    const double rate = PlaybackRate();
    return rate > 0 ? RoundZoom(rate) : ViewerDefaultFrameRate();
}

// Accepts rates above 0 and below 1000; the negated test also turns NaN away. A rate of 30 is
// stored as 33 ms, with 33,333,333 ns beside it for the clock.
void TArrayViewer::SetFrameRate(double Value) {
    if (!(Value > 0 && Value < 1000)) return;
    // stored as whole milliseconds, played at the rate itself
    const std::int32_t ms = RoundZoom(1000.0 / Value);
    const std::int64_t exact = std::llround(1e9 / Value);
    if (ms == FDisplay.FInterval && exact == FUserInterval && FDisplay.FRecordedInterval == 0) return;
    FDisplay.FInterval = ms;
    FDisplay.FRecordedInterval = 0;  // a rate of the user's own
    FUserInterval = exact;
    UpdateInterval();
}

// ---------------------------------------------------------------------------
// Tools

bool TArrayViewer::IsInternalTool(const TGUID& Value) const { return Value == ZoomToolId || Value == ScrollToolId; }

// Returns the attachment only while it is still in the list. FDragRef and FSticky can outlive an
// attachment removed during a drag, so they pass through here before use.
TAttachmentInterface* TArrayViewer::Listed(TAttachmentInterface* A) const {
    return A && FAttach && FAttach->IndexOf(A) >= 0 ? A : nullptr;
}

TCursor TArrayViewer::ToolCursor(const TGUID& Value) const {
    if (Value == ZoomToolId) return crZoomIn;
    if (Value == ScrollToolId) return crSizeAll;
    if (FAttach && !Value.IsEmpty())
        if (TAttachmentInterface* a = FAttach->GetImplementor(Value)) return a->Cursor();
    return crDefault;
}

// The cursor for a position: with no tool chosen the whole list is asked, otherwise the attachment
// behind the tool. crDefault counts as no answer and leads to the tool's own cursor.
TCursor TArrayViewer::HitCursor(TPoint Pt, std::int32_t z, std::int32_t t, TShiftState Keys,
                                const TGUID& Value) const {
    if (IsInternalTool(Value) || !FAttach) return ToolCursor(Value);
    TCursor c = crDefault;
    if (Value.IsEmpty()) {
        c = FAttach->HitCursor(Pt.x, Pt.y, z, t, Keys, Value);
    } else if (TAttachmentInterface* a = FAttach->GetImplementor(Value)) {
        c = a->HitCursor(Pt.x, Pt.y, z, t, Keys, Value);
    }
    return c != crDefault ? c : ToolCursor(Value);
}

void TArrayViewer::SetViewCursor(TCursor Value) {
    FCursor = Value;
    viewport()->setCursor(ScreenCursor(Value));
}

// Releases the old tool before the new one is prepared. The built-in zoom and scroll tools need no
// attachment; any other needs one that implements it, and FTool is assigned only once that is
// found.
void TArrayViewer::SetTool(const TGUID& Value) {
    if (Value == FTool) return;
    ReleaseTool();
    TCursor cursor = crDefault;
    if (IsInternalTool(Value)) {
        cursor = ToolCursor(Value);
    } else if (!Value.IsEmpty()) {
        if (!FAttach) return;
        TAttachmentInterface* a = FAttach->GetImplementor(Value);
        if (!a) {
            SetViewCursor(crDefault);
            return;
        }
        // One attachment may implement several tools, so it is told which one is meant before its
        // cursor is asked for.
        a->SetSubTool(Value);
        cursor = a->Cursor();
    }
    SetViewCursor(cursor);
    FTool = Value;
}

// Ends the current tool's work and forgets the sticky attachment; FTool itself stays, so the tool
// remains chosen after a context menu.
void TArrayViewer::ReleaseTool() {
    if (!FAttach) return;
    FSticky = nullptr;
    if (!FTool.IsEmpty())
        if (TAttachmentInterface* a = FAttach->GetImplementor(FTool)) a->ReleaseTool(FTool);
}

// Remembers the image point where a menu was opened, from a global position, or (0, 0) off the
// image.
void TArrayViewer::MenuPopup(TPoint Pt) {
    const TPoint dp = LogicalToView(viewport()->mapFromGlobal(QPointF(Pt.x, Pt.y)));
    FPopup = ContainsDP(dp) ? DPtoIP(dp) : TPoint{};
    ReleaseTool();
}

void TArrayViewer::contextMenuEvent(QContextMenuEvent* event) {
    // Done before the base class handles the event, so the position is known by then.
    Guarded([&] { MenuPopup(TPoint{event->globalPos().x(), event->globalPos().y()}); });
    TScrollingView::contextMenuEvent(event);
}

void TArrayViewer::MoveCursorToDP(TPoint Pt) { QCursor::setPos(viewport()->mapToGlobal(ViewToLogical(Pt))); }

// ---------------------------------------------------------------------------
// Mouse and keys

void TArrayViewer::NullClick(TPoint Pt, TShiftState Shift) {
    if (FImage.IsNull() || !FImage.Contains(Pt)) return;
    if (FAttach) FAttach->NullClick(Pt.x, Pt.y, FZFrame, FTFrame, Shift);
    SignalNullClick(Pt, Shift);
}

// Shift halves the zoom, Ctrl sets 100%, and a plain click doubles it, within the limits. Centring
// follows the zoom because it works with the new scale and ranges.
void TArrayViewer::ZoomClick(TPoint Pt, TShiftState Shift) {
    if (FImage.IsNull() || !FImage.Contains(Pt)) return;
    std::int32_t zoom;
    if (Shift.Contains(ssShift))
        zoom = std::max(FZoom / 2, MinZoom);
    else if (Shift.Contains(ssCtrl))
        zoom = 100;
    else
        zoom = std::int32_t(std::min<std::int64_t>(2 * std::int64_t(FZoom), MaxZoom));
    SetZoom(zoom);
    CentreAt(Pt.x, Pt.y);
}

void TArrayViewer::UpdateZoomCursor(std::uint16_t, TShiftState Shift) {
    // Tests the keys in the same order as ZoomClick, so the cursor shows what a click would do.
    SetViewCursor(Shift.Contains(ssShift) ? crZoomOut : Shift.Contains(ssCtrl) ? crZoom1 : crZoomIn);
}

void TArrayViewer::BeginScrollTrack(TPoint Pt, TShiftState) {
    // Dragging needs at least one scroll bar and a start inside the image. The grabbed point is
    // kept in image pixels.
    if (FImage.IsNull() || (HorzRange() == 0 && VertRange() == 0) || !FImage.Contains(Pt)) return;
    SetCapture();
    FScrollTrack = true;
    FScrollBegin = Pt;
}

// At 200%, with point 100 grabbed and point 90 now under the mouse, the view scrolls by (100 - 90)
// × 200 / 100 = 20. The next position is converted with the new origin, so a resting mouse gives a
// difference of 0 and no further movement.
void TArrayViewer::UpdateScrollTrack(TPoint Pt, TShiftState) {
    if (!FScrollTrack) return;
    const std::int64_t x = std::clamp(Pt.x, 0, FImage.XSize()), y = std::clamp(Pt.y, 0, FImage.YSize());
    // the grabbed image point comes back under the mouse
    if (HorzRange() != 0)
        SetHorzPosition(std::int32_t(std::clamp<std::int64_t>(
            HorzPosition() + (FScrollBegin.x - x) * FZoom / 100, 0, HorzRange())));
    if (VertRange() != 0)
        SetVertPosition(std::int32_t(std::clamp<std::int64_t>(
            VertPosition() + (FScrollBegin.y - y) * FZoom / 100, 0, VertRange())));
}

void TArrayViewer::EndScrollTrack(TPoint, TShiftState) {
    ReleaseCapture();
    FScrollTrack = false;
    if (RefreshOnRelease()) InvalidateEx();
}

// Only the left button goes on to tools. Zoom and scroll are handled here; otherwise the click
// goes to the attachment of the tool, or with no tool to the one hit, which then receives the
// moves and the release of the drag.
void TArrayViewer::DoMouseDown(Qt::MouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
    FDragRef = nullptr;
    setFocus(Qt::MouseFocusReason);
    if (Button != Qt::LeftButton) return;
    const TPoint pt = DPtoIP(TPoint{X, Y});
    if (FTool == ZoomToolId) {
        ZoomClick(pt, Shift);
        return;
    }
    if (FTool == ScrollToolId) {
        BeginScrollTrack(pt, Shift);
        return;
    }
    if (!FAttach) return;
    TAttachmentInterface* a = FTool.IsEmpty() ? FAttach->HitTest(pt.x, pt.y, FZFrame, FTFrame, Shift, FTool)
                                              : FAttach->GetImplementor(FTool);
    if (!a) {
        NullClick(pt, Shift);
        return;
    }
    FDragRef = a;
    SetCapture();
    try {
        a->MouseDownEx(pt.x, pt.y, FZFrame, FTFrame, Shift, FTool);
        // The handler may have removed the attachment, so it is looked up again before being
        // asked. A sticky one keeps receiving moves after the button is released.
        if (Listed(a) && a->Sticky()) FSticky = a;
    } catch (...) {
        // the attachment's failure ends its drag
        ReleaseCapture();
        FDragRef = nullptr;
    }
}

// Reports the position, updates the cursor, then passes the move on. A running drag takes
// precedence over a sticky attachment, and it also gets positions outside the image.
void TArrayViewer::DoMouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) {
    const TPoint dp{X, Y};
    const TPoint pt = DPtoIP(dp);
    CursorMoved(ContainsDP(dp) ? pt : TPoint{-1, -1});
    SetViewCursor(HitCursor(pt, FZFrame, FTFrame, Shift, FTool));
    if (FTool == ScrollToolId && FScrollTrack) {
        UpdateScrollTrack(pt, Shift);
        return;
    }
    if (TAttachmentInterface* a = Listed(FDragRef ? FDragRef : FSticky))
        a->MouseMoveEx(pt.x, pt.y, FZFrame, FTFrame, Shift, FTool);
}

void TArrayViewer::DoMouseUp(Qt::MouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
    // The mouse is let go first: a tool may open a modal dialog at the end of
    // its drag, and a grab held meanwhile would take the dialog's clicks.
    ReleaseCapture();
    if (Button != Qt::LeftButton) return;
    const TPoint pt = DPtoIP(TPoint{X, Y});
    if (FTool != ScrollToolId) {
        TAttachmentInterface* a = Listed(FDragRef);
        // Cleared before the call, so that mouse moves arriving while the handler runs a dialog no
        // longer count as part of the drag.
        FDragRef = nullptr;
        if (a) a->MouseUpEx(pt.x, pt.y, FZFrame, FTFrame, Shift, FTool);
    } else if (FScrollTrack) {
        EndScrollTrack(pt, Shift);
    }
}

// Attachments see the key first and set it to 0 to claim it, which ends the handling here.
void TArrayViewer::DoKeyDown(std::uint16_t& Key, TShiftState Shift) {
    if (Key == 0) return;
    if (FAttach) {
        FAttach->KeyDownEx(Key, Shift, FTool);
        if (Key == 0) return;
    }
    if (FTool == ZoomToolId) UpdateZoomCursor(Key, Shift);
    // the frame keys act whatever tool is chosen, once no attachment of the
    // tool took the key for itself
    HandleKey(Key, Shift);
}

void TArrayViewer::DoKeyUp(std::uint16_t& Key, TShiftState Shift) {
    if (Key == 0) return;
    if (FAttach) {
        FAttach->KeyUpEx(Key, Shift, FTool);
        if (Key == 0) return;
    }
    if (FTool == ZoomToolId) UpdateZoomCursor(Key, Shift);
}

// Home and End go through SetNFrame, which works during playback too. For an image without frames,
// End asks for -1 and is ignored.
void TArrayViewer::HandleKey(std::uint16_t& Key, TShiftState) {
    switch (Key) {
        case VK_ESCAPE: SetMoviePlaying(false); break;
        case VK_HOME: SetNFrame(0); break;
        case VK_END: SetNFrame(FImage.FrameCount() - 1); break;
        case VK_LEFT:
        case VK_UP: StepMovie(-1); break;
        case VK_RIGHT:
        case VK_DOWN: StepMovie(1); break;
        default: break;
    }
}

namespace {

// The wheel's step, in its range whatever set it.
std::int64_t WheelStep() { return std::clamp(WheelZoomDelta(), WheelZoomDeltaMin, WheelZoomDeltaMax); }

}  // namespace

// Returns false when wheel zoom is off, so that the caller knows the wheel was not used.
bool TArrayViewer::MouseWheelDown(TShiftState, TPoint) {
    if (!FWheelZoom || !WheelZoomEnabled()) return false;
    // in 64 bits: the zoom property may hold any positive 32-bit value
    SetZoom(std::int32_t(std::max<std::int64_t>(FZoom - WheelStep(), MinZoom)));
    return true;
}

bool TArrayViewer::MouseWheelUp(TShiftState, TPoint MousePos) {
    if (!FWheelZoom || !WheelZoomEnabled()) return false;
    // Read before the zoom changes, because the same mouse position means another image point
    // afterwards. That point is then centred, with both steps painted as one.
    const TPoint pt = DPtoIP(MousePos);
    BeginUpdate();
    SetZoom(std::int32_t(std::min<std::int64_t>(FZoom + WheelStep(), MaxZoom)));
    CentreAt(pt.x, pt.y);
    EndUpdate();
    return true;
}

void TArrayViewer::DoMouseLeave() { CursorMoved(TPoint{-1, -1}); }

// A movie does not go on playing in a view that has lost the focus.
void TArrayViewer::DoFocusLost() { PauseMovie(); }
