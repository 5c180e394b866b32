/*
 * Draws a line and a crosshair over an image and sets up the dropper. The line is kept in the
 * attachment's XML element alone: SetEndpoints rebuilds its two child points, and GetEndpoints
 * parses them anew for each caller. GetImageEndpoints clamps copies for painting, so the stored
 * points stay as given. The crosshair lives in fields instead; its value setters go through
 * Change, which repaints on a real difference, and its Paint maps image points to device pixels
 * before handing them to DrawCrosshair.
 */
#include "documents/ProfileAttachments.h"

#include <algorithm>

#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "documents/AttachmentSettings.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SLineProfileName, "Line Profile");
RESOURCE_STRING(SDropperName, "Dropper tool");
RESOURCE_STRING(SCrosshairName, "Crosshair");

// The point stored in the first child Name of Element; false when none (or unreadable).
bool ReadPoint(PXmlNode Element, const char* Name, TPoint& Point) {
    PXmlNode child = XmlFindNode(Element, Name);
    if (!child) return false;
    try {
        // Point is assigned only when the parse succeeds, so after a failure it still holds the
        // caller's default.
        Point = XmlGetPoint(child);
        return true;
    } catch (...) {
        return false;  // a damaged point counts as not stored
    }
}

TPoint ClampToImage(TPoint P, const TArray& Image) {
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs low <= high. In an
    // image 100 wide, x = 130 becomes 99 and x = -5 becomes 0.
    return TPoint{std::clamp(P.x, 0, std::max(Image.XSize() - 1, 0)), std::clamp(P.y, 0, std::max(Image.YSize() - 1, 0))};
}

}  // namespace

// ---------------------------------------------------------------------------
// TLineProfile

std::string TLineProfile::ClassName() { return LoadResString(SLineProfileName); }

TLineProfile::TLineProfile(bool Local) : TImageLineAttachment(Class(), Local) {
    SetActions({aaList, aaPaint, aaDuplicate, aaDelete});
    SetVisible(true);
}

void TLineProfile::GetEndpoints(TPoint& P1, TPoint& P2) {
    P1 = P2 = TPoint{};
    PXmlNode element = XmlData();
    if (!element) return;
    ReadPoint(element, "P1", P1);
    ReadPoint(element, "P2", P2);
}

TPoint TLineProfile::Pt1() {
    TPoint p1, p2;
    GetEndpoints(p1, p2);
    return p1;
}

TPoint TLineProfile::Pt2() {
    TPoint p1, p2;
    GetEndpoints(p1, p2);
    return p2;
}

void TLineProfile::SetEndpoints(TPoint P1, TPoint P2) {
    PXmlNode element = XmlData();
    if (!element) return;
    // The old points go first: ReadPoint takes the first child of a name, so a leftover P1 would
    // hide the new one.
    XmlClearNodes(element);
    XmlSetPoint(XmlAddNode(element, "P1"), P1);
    XmlSetPoint(XmlAddNode(element, "P2"), P2);
}

void TLineProfile::ClearData(bool Silent) {
    // Unlike Reset, this neither marks the document modified nor signals, whatever Silent says.
    FreeData();
    Refresh();
}

void TLineProfile::Reset() {
    FreeData();
    Refresh();
    MarkModified();
    SignalUpdate();
}

void TLineProfile::GetImageEndpoints(TPoint& P1, TPoint& P2) {
    GetEndpoints(P1, P2);
    const TArray image = Image();
    if (image.IsNull()) return;
    P1 = ClampToImage(P1, image);
    P2 = ClampToImage(P2, image);
}

void TLineProfile::Paint() {
    if (!Displayed()) return;
    TPoint p1, p2;
    GetImageEndpoints(p1, p2);
    // With nothing stored both points are (0, 0) and no line is drawn. Points beyond the same edge
    // can also meet: in a 100 x 100 image (150, 20) and (180, 20) both clamp to (99, 20).
    if (p1 == p2 || !PreparePaint()) return;
    DrawShape(p1, p2, pmCopy, FColor1, FColor2);
}

void TLineProfile::MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) {
    if (!Displayed()) return;
    ClearData(false);
    TImageLineAttachment::MouseDown(x, y, Keys);
}

void TLineProfile::Execute(TPoint P1, TPoint P2, TShiftState Keys) {
    if (P1 == P2) return;
    // Stored before painting, because Paint reads the end points back from the element.
    SetEndpoints(P1, P2);
    Erase();
    Paint();
    MarkModified();
    SignalUpdate();
}

// ---------------------------------------------------------------------------
// TDropper

std::string TDropper::ClassName() { return LoadResString(SDropperName); }

TDropper::TDropper(bool) : TImageCircleAttachment(Class(), true) {
    SetActions({aaPaint});
    SetVisible(true);
}

// ---------------------------------------------------------------------------
// TCrosshair

std::string TCrosshair::ClassName() { return LoadResString(SCrosshairName); }

TCrosshair::TCrosshair(bool Local)
    : TImageAttachment(Class(), Local),
      FColor(ReticleSettings().DefaultColor),
      FMode(PenModeFromOrdinal(ReticleSettings().DefaultMode)) {
    SetActions({aaList, aaPaint});
    SetVisible(false);
}

template <class T>
void TCrosshair::Change(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Refresh();
}

void TCrosshair::SetTarget(TPoint Value) { Change(FTarget, Value); }
void TCrosshair::SetColor(TColor Value) { Change(FColor, Value); }
void TCrosshair::SetStyle(TPenStyle Value) { Change(FStyle, Value); }
// Converted before the comparison, so an ordinal that maps to the current mode causes no repaint.
void TCrosshair::SetMode(TPenMode Value) { Change(FMode, PenModeFromOrdinal(Value)); }
void TCrosshair::SetTickCount(std::int32_t Value) { Change(FTickCount, Value); }

void TCrosshair::SetEnabled(bool Value) {
    SetVisible(Value);
    Refresh();
}

void TCrosshair::MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) {
    if (!Displayed() || Keys.Contains(ssDouble)) return;
    // (-1, -1) stands for the centre, which Paint works out at each call, so it follows a change
    // of image size.
    if (Keys.Contains(ssShift) || Keys.Contains(ssCtrl))
        SetTarget(TPoint{-1, -1});
    else if (Viewer()->Image().Contains(TPoint{x, y}))
        SetTarget(TPoint{x, y});
}

void TCrosshair::Paint() {
    const TArray image = Image();
    if (!Displayed() || image.IsNull()) return;
    TPoint r[2] = {TPoint{0, 0}, TPoint{image.XSize(), image.YSize()}};
    TPoint c = FTarget.x >= 0 && FTarget.y >= 0
                   ? FTarget
                   : TPoint{static_cast<std::int32_t>((std::int64_t(r[0].x) + r[1].x) / 2),
                            static_cast<std::int32_t>((std::int64_t(r[0].y) + r[1].y) / 2)};
    TCanvas* canvas = ViewerCanvas();
    // IPtoDP converts the corners and the crossing point in place; if either conversion fails,
    // nothing is drawn with half-converted values.
    if (!PreparePaint() || !canvas || !IPtoDP(r, 2) || !IPtoDP(&c, 1)) return;
    const TRect rect{r[0].x + FAdjust, r[0].y + FAdjust, r[1].x + FAdjust, r[1].y + FAdjust};
    DrawCrosshair(*canvas, TPoint{c.x + FAdjust, c.y + FAdjust}, rect, FColor, FFill, FStyle, FMode, FTickCount,
                  FTickSize);
}

void DrawCrosshair(TCanvas& Canvas, TPoint C, const TRect& R, TColor Color, TColor Fill, TPenStyle Style,
                   TPenMode Mode, std::int32_t TickCount, std::int32_t TickSize) {
    if (C.x < R.Left || C.x >= R.Right || C.y < R.Top || C.y >= R.Bottom) return;
    Canvas.Pen = TCanvasPen{Color, 1, Style, PenModeFromOrdinal(Mode)};
    Canvas.Brush.Color = Fill;
    Canvas.Line(TPoint{C.x, R.Top}, TPoint{C.x, R.Bottom - 1});
    Canvas.Line(TPoint{R.Left, C.y}, TPoint{R.Right - 1, C.y});
    if (TickCount < 1) return;
    // ticks closer than a pixel would only repeat each other: one per pixel at most
    const double sx = std::max(double(std::int64_t(R.Right) - R.Left) / TickCount, 1.0);
    // The lower limit of 1 also makes the loops below advance: 800 pixels with 16 ticks give a
    // spacing of 50, while 10 pixels would give 0.625 and are raised to 1.
    const double sy = std::max(double(std::int64_t(R.Bottom) - R.Top) / TickCount, 1.0);
    auto xtick = [&](std::int32_t n) { Canvas.Line(TPoint{n, C.y - TickSize}, TPoint{n, C.y + TickSize + 1}); };
    auto ytick = [&](std::int32_t n) { Canvas.Line(TPoint{C.x - TickSize, n}, TPoint{C.x + TickSize + 1, n}); };
    // Ticks run outwards from the crossing, which gets none itself. v stays a double so that
    // rounding does not add up: from 100 with a spacing of 33.3 they fall at 133, 167 and 200.
    for (double v = C.x - sx; R.Left < RoundToEven(v); v -= sx) xtick(RoundToEven(v));
    for (double v = C.x + sx; RoundToEven(v) < R.Right; v += sx) xtick(RoundToEven(v));
    for (double v = C.y - sy; R.Top < RoundToEven(v); v -= sy) ytick(RoundToEven(v));
    for (double v = C.y + sy; RoundToEven(v) < R.Bottom; v += sy) ytick(RoundToEven(v));
}
