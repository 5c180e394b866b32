/*
 * Shows a calibrated scale bar and measured line markers over an image, burns both into a bitmap,
 * and edits them by mouse and key. Calibration and markers share one XML element, with the markers
 * as "line" children of its "scalemarkers" child, and painting, hit testing and editing read them
 * afresh from there. One layout routine places the bar for screen and burn alike; they differ in
 * sizes, zoom and origin. Events that carry the class id as tool go to the line tool that sets the
 * calibration, the others work on markers. A dragged marker is taken out of the XML at the press,
 * followed as an XOR line, and stored again at the release.
 */
#include "documents/ScaleBar.h"

#include <algorithm>
#include <cmath>

#include "core/ServerDefs.h"
#include "core/ServerInterfaces.h"
#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "display/BitmapServices.h"
#include "documents/AttachmentSettings.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SScaleBarName, "Scale Bar");
RESOURCE_STRING(SMarkerPixels, "%.1f pixels");
RESOURCE_STRING(SMarkerUnits, "%.1f %s");

constexpr std::uint16_t VkBack = 8, VkPrior = 33, VkNext = 34, VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40,
                        VkDelete = 46;

const TCalibrationSettings& Settings() { return CalibrationSettings(); }

// Inverted rectangles count as empty too. The layout routines return all-zero rectangles to say
// that there is nothing to draw, and their callers test for it with this.
bool Empty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Right and bottom are exclusive: in a rectangle from 0 to 100, 99 is inside and 100 is not.
bool PointIn(const TRect& R, TPoint P) { return R.Left <= P.x && P.x < R.Right && R.Top <= P.y && P.y < R.Bottom; }

// An empty operand is ignored instead of merged, because the zero rectangle of an absent label
// would otherwise stretch the result to the origin.
TRect Union(const TRect& A, const TRect& B) {
    if (Empty(A)) return B;
    if (Empty(B)) return A;
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

// Saturates instead of wrapping, so 64-bit layout sums and NativeInt mouse coordinates stay at the
// edge of the 32-bit range and do not change sign.
std::int32_t Clamp32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// A rectangle of size (W, T) centred on C, its corner taken to the nearest integer (ties to even).
TRect CentredRect(TPointF C, TSize S) {
    // With a centre at 10.5 and a width of 4 the left edge is 8.5, which becomes 8, and the right
    // edge is 12; only the corner is rounded, so the size stays exact.
    const std::int32_t left = RoundToEven(C.x - S.cx / 2.0), top = RoundToEven(C.y - S.cy / 2.0);
    return {left, top, Clamp32(std::int64_t(left) + S.cx), Clamp32(std::int64_t(top) + S.cy)};
}

// Leaves the font set on the canvas. Font name and size must match what DrawScaleText gets later,
// or the text will not fit the rectangle reserved for it.
TSize MeasureText(TCanvas& Canvas, const std::string& Text, std::int32_t Size) {
    Canvas.Font = TCanvasFont{ScaleTextFontName, Size};
    return Canvas.TextExtent(Text);
}

// The bar layout of steps 2 to 7: L and H the bar, (ZW, ZH) the image, (OX, OY) its origin.
void Layout(TCanvas* Canvas, const TScaleInfo& I, std::int64_t L, std::int32_t H, std::int32_t FontSize,
            std::int64_t ZW, std::int64_t ZH, TPoint O, TRect& Box, TRect& Bar, TRect& Caption) {
    // Cleared first, so that an unknown bar position, which returns from the switch below, leaves
    // all three empty and nothing is drawn.
    Box = Bar = Caption = TRect{};
    TSize text{};
    if (I.FShowText && Canvas) {
        const std::string s = I.GetBarText();
        if (!s.empty()) text = MeasureText(*Canvas, s, FontSize);
    }
    const std::int64_t W = text.cx, T = text.cy, g = Settings().ScaleTextMargin;
    // The box is as wide as the wider of bar and text. Its height includes the margin even when
    // there is no text.
    const std::int64_t BW = std::max(L, W), BH = H + g + T;
    const double m = Settings().ScalePosition;
    std::int64_t X, Y;
    // The positions run clockwise from the top left corner. At the right and bottom the box size
    // is subtracted, so the margin is kept outside the box: with ZW 1000, m 0.25 and BW 200,
    // position 1 starts at 750 - 200 = 550 and ends at 750.
    switch (I.FBarPosition) {
        case 0: X = std::int64_t(std::trunc(ZW * m)) + O.x, Y = std::int64_t(std::trunc(ZH * m)) + O.y; break;
        case 1: X = std::int64_t(std::trunc(ZW * (1 - m))) + O.x - BW, Y = std::int64_t(std::trunc(ZH * m)) + O.y; break;
        case 2:
            X = std::int64_t(std::trunc(ZW * (1 - m))) + O.x - BW, Y = std::int64_t(std::trunc(ZH * (1 - m))) + O.y - BH;
            break;
        case 3: X = std::int64_t(std::trunc(ZW * m)) + O.x, Y = std::int64_t(std::trunc(ZH * (1 - m))) + O.y - BH; break;
        default: return;
    }
    Box = {Clamp32(X), Clamp32(Y), Clamp32(X + BW), Clamp32(Y + BH)};
    if (W == 0 || T == 0) {
        Bar = {Clamp32(X), Clamp32(Y), Clamp32(X + L), Clamp32(Y + H)};
    } else if (L < W) {
        // The text is wider, so the bar is centred above it: with L 40 and W 100 the bar runs from
        // X + 30 to X + 70.
        const std::int64_t bx = X + (W - L) / 2;
        Bar = {Clamp32(bx), Clamp32(Y), Clamp32(bx + L), Clamp32(Y + H)};
        Caption = {Clamp32(X), Clamp32(Y + H + g), Clamp32(X + W), Clamp32(Y + H + g + T)};
    } else {
        // The bar is at least as wide as the text, so the text is centred below it. The halving is
        // an integer division: L 100 and W 41 put the text at X + 29.
        const std::int64_t cx = X + (L - W) / 2;
        Bar = {Clamp32(X), Clamp32(Y), Clamp32(X + L), Clamp32(Y + H)};
        Caption = {Clamp32(cx), Clamp32(Y + H + g), Clamp32(cx + W), Clamp32(Y + H + g + T)};
    }
}

}  // namespace

// One editor callback for the whole program, created on first use and returned by reference so
// that it can be assigned. While it is empty, EditInfo does nothing.
TScaleInfoEditor& ScaleInfoEditor() {
    static TScaleInfoEditor editor;
    return editor;
}

// ---------------------------------------------------------------------------
// Canvas routines

void DrawScaleBar(TCanvas& Canvas, const TRect& R) {
    if (Empty(R)) return;
    Canvas.Pen = TCanvasPen{0x000000, 1, psSolid, pmCopy};
    // The black upper part takes the middle row as well: for a top of 0 and a height of 8, m is 4,
    // black ends at 5 and white runs from 5 to 8. The two tones keep the bar visible on dark and
    // on light images.
    const std::int32_t m = R.Top + R.Height() / 2;
    Canvas.Brush = TCanvasBrush{0x000000, bsSolid};
    Canvas.FillRect({R.Left, R.Top, R.Right, m + 1});
    Canvas.Brush = TCanvasBrush{0xFFFFFF, bsSolid};
    Canvas.FillRect({R.Left, m + 1, R.Right, R.Bottom});
    const TPoint outline[] = {{R.Left, R.Top}, {R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}, {R.Left, R.Top}};
    Canvas.Polyline(outline, 5);
}

void DrawScaleText(TCanvas& Canvas, const std::string& Text, TPoint Pt, std::int32_t Size, TColor PenColor,
                   TColor BrushColor) {
    Canvas.Pen = TCanvasPen{PenColor, 1, psSolid, pmCopy};
    Canvas.Brush = TCanvasBrush{BrushColor, bsSolid};
    Canvas.Font = TCanvasFont{ScaleTextFontName, Size};
    Canvas.TextOut(Pt, Text);
}

// Draws the line with the caller's pen, then its ends with a black pen and white fill. Unless
// Thick is set, the ends use Mode too, so that a second identical call in pmXor removes the whole
// marker and not just its line.
void DrawMarker(TCanvas& Canvas, const TLine& L, bool Selected, TPenMode Mode, TPenStyle Style, TColor Color,
                TColor Fill, bool Thick) {
    const TCalibrationSettings& s = Settings();
    Canvas.Pen = TCanvasPen{Color, Thick ? s.MarkerBurnWidth : 1, Style, Mode};
    Canvas.Brush = TCanvasBrush{Fill, bsSolid};
    Canvas.Line(L.GetPtA(), L.GetPtB());
    Canvas.Pen = TCanvasPen{0x000000, 1, psSolid, Thick ? pmCopy : Mode};
    Canvas.Brush = TCanvasBrush{0xFFFFFF, bsSolid};
    const std::int32_t handle = Thick ? s.MarkerBurnDelta : s.MarkerGrabDelta;
    // Grab squares take the place of the nibs. A selected marker falls back to nibs when the
    // handles are switched off in the settings.
    if (Selected && s.MarkerGrabHandles) {
        Canvas.Rectangle(L.GrabRectA(handle));
        Canvas.Rectangle(L.GrabRectB(handle));
    } else if (s.MarkerNibs) {
        Canvas.Ellipse(L.GrabRectA(s.MarkerNibDelta));
        Canvas.Ellipse(L.GrabRectB(s.MarkerNibDelta));
    }
}

// ---------------------------------------------------------------------------
// Calibration

std::string TScaleBar::ClassName() { return LoadResString(SScaleBarName); }

TScaleBar::TScaleBar(bool Local) : TImageLineAttachment(Class(), Local) {
    SetActions({aaList, aaPaint, aaBurn, aaDuplicate, aaDelete});
    SetVisible(true);
}

// FOrigNode is a detached copy that belongs to this object until StoreDragged puts it into the
// document, so one left over from a drag has to be freed here.
TScaleBar::~TScaleBar() { XmlFreeNode(FOrigNode); }

// Parses the element at each call. A missing or unreadable calibration becomes the null info, so
// callers check IsNull or CanPaint and need not catch anything.
TScaleInfo TScaleBar::Info() {
    PXmlNode element = XmlData();
    if (!element) return TScaleInfo::Null();
    try {
        return XmlToScaleInfo(element);
    } catch (...) {
        return TScaleInfo::Null();
    }
}

// Replaces the whole element, so a pointer obtained from XmlData before this call must not be used
// after it. Without an element or a parent nothing is stored. Callers mark the document as
// modified themselves.
void TScaleBar::SetInfo(const TScaleInfo& Value) {
    PXmlNode element = XmlData();
    if (!element || !element->Parent) return;
    PXmlNode fresh = ScaleInfoToXml(Value);
    if (!fresh) return;
    fresh->Locked = element->Locked;
    // The new element holds just the calibration. The markers must move over before the
    // replacement, or they would be lost with the old element.
    if (PXmlNode markers = XmlFindNode(element, "scalemarkers")) XmlMoveNode(markers, fresh);
    XmlReplaceNode(element->Parent, fresh);
}

// Removes the calibration only; the markers survive because SetInfo carries them over.
void TScaleBar::ClearScaleBar(bool Silent) {
    SetInfo(TScaleInfo::Null());
    Refresh();
    if (!Silent) SignalUpdate();
}

// A document without calibration is left alone, so that resetting it does not mark it as modified.
void TScaleBar::Reset() {
    if (Info().IsNull()) return;
    ClearScaleBar(false);
    MarkModified();
}

void TScaleBar::UpdateDisplay() {
    if (Displayed()) Refresh();
}

// The editor works on the by-value copy, which is stored only when it answers 1; with another
// answer, or without an editor, the document stays as it was.
void TScaleBar::EditInfo(TScaleInfo I) {
    const TScaleInfoEditor& editor = ScaleInfoEditor();
    if (!editor || editor(Agent(), I) != 1) return;
    SetInfo(I);
    // The old bar has to leave the screen before the new one is painted, since its size and place
    // may differ.
    Erase();
    Paint();
    MarkModified();
    SignalUpdate();
}

void TScaleBar::Edit() { EditInfo(Info()); }

// Makes the length of the line the pixel length of the calibration and lets the editor complete
// it. FEnableStatus is set while the line only measures (Alt held in MouseDown), and then no
// calibration is started.
void TScaleBar::Execute(TPoint P1, TPoint P2, TShiftState Keys) {
    if (P1 == P2 || FEnableStatus) return;
    TScaleInfo I = Info();
    I.FPixelLength = GetShapeLength(P1, P2);
    EditInfo(I);
}

void TScaleBar::SetBarLength(double BL) {
    TScaleInfo I = Info();
    // Zero or a negative length hides the bar but keeps the stored bar length.
    if (BL > 0)
        I.FBarUnits = BL;
    else
        I.FShowBar = false;
    SetInfo(I);
    Erase();
    Paint();
    MarkModified();
    SignalUpdate();
}

void TScaleBar::ClearData(bool Silent) {
    FreeData();
    Refresh();
    if (!Silent) {
        SignalMarkerSelect(-1);
        SignalUpdate();
    }
}

// ---------------------------------------------------------------------------
// Layout and painting

void TScaleBar::GetAutoSizes(std::int32_t& BarHeight, std::int32_t& FontSize) const {
    const TCalibrationSettings& s = Settings();
    const TArray image = Image();
    // Returns without touching the outputs, so callers must fill in the plain settings first. The
    // ratio checks also keep the divisions below from dividing by zero.
    if (!s.ScaleAdjustBurn || s.ScaleBarRatio <= 0 || s.ScaleTextRatio <= 0 || image.IsNull()) return;
    // The configured size is the lower limit: with a ratio of 50 and a configured height of 8, an
    // image 2000 rows high gets 40, and one 200 rows high gets 8 instead of 4.
    BarHeight = std::max(image.YSize() / s.ScaleBarRatio, s.ScaleBarHeight);
    FontSize = std::max(image.YSize() / s.ScaleTextRatio, s.ScaleTextSize);
}

void TScaleBar::GetBarLayout(TRect& Box, TRect& Bar, TRect& Caption) {
    Box = Bar = Caption = TRect{};
    const TScaleInfo I = Info();
    if (!Displayed() || !I.CanPaint()) return;
    TArrayViewerInterface* viewer = Viewer();
    // The zoom is a percentage: a bar of 300 image pixels is 150 device pixels long at zoom 50.
    const double length = std::trunc(double(I.GetBarPixels()) * viewer->Zoom() / 100);
    // Converting a double outside the 64-bit range to an integer is undefined behaviour. Written
    // this way round, the test rejects NaN as well.
    if (!(length > -9e18 && length < 9e18)) return;
    const TArray image = Image();
    // The image size is converted as if it were a point, which gives the zoomed extent; the
    // viewer's origin is handed to Layout separately and added there.
    TPoint size{image.XSize(), image.YSize()};
    if (!IPtoZP(&size, 1)) return;
    Layout(viewer->ViewCanvas(), I, std::int64_t(length), Settings().ScaleBarHeight, Settings().ScaleTextSize, size.x,
           size.y, viewer->Origin(), Box, Bar, Caption);
}

void TScaleBar::GetBurnLayout(TCanvas& Canvas, TSize Size, TRect& Box, TRect& Bar, TRect& Caption,
                              std::int32_t& FontSize) {
    Box = Bar = Caption = TRect{};
    // Height and font size get their defaults before GetAutoSizes, which may leave them unchanged.
    // FontSize is therefore valid even when the rectangles come back empty.
    std::int32_t height = Settings().ScaleBarHeight;
    FontSize = Settings().ScaleTextSize;
    GetAutoSizes(height, FontSize);
    const TScaleInfo I = Info();
    if (!Displayed() || !I.CanPaint()) return;
    // No zoom and a zero origin, because a burned bar is measured in the pixels of the bitmap.
    Layout(&Canvas, I, I.GetBarPixels(), height, FontSize, Size.cx, Size.cy, TPoint{}, Box, Bar, Caption);
}

void TScaleBar::PaintBar(TRect R, bool ImageCoords) {
    TCanvas* canvas = ViewerCanvas();
    if (!canvas || Empty(R)) return;
    // Both corners are converted in one go, and a failed conversion draws nothing rather than a
    // bar at image coordinates.
    if (ImageCoords) {
        TPoint p[2] = {{R.Left, R.Top}, {R.Right, R.Bottom}};
        if (!IPtoDP(p, 2)) return;
        R = {p[0].x, p[0].y, p[1].x, p[1].y};
    }
    DrawScaleBar(*canvas, R);
}

void TScaleBar::PaintText(const std::string& Text, TPoint Pt, bool ImageCoords) {
    TCanvas* canvas = ViewerCanvas();
    if (!canvas || (ImageCoords && !IPtoDP(&Pt, 1))) return;
    // drawn at the size the layout measured
    DrawScaleText(*canvas, Text, Pt, Settings().ScaleTextSize, 0x000000, 0xFFFFFF);
}

void TScaleBar::Paint() {
    if (!PreparePaint()) return;
    const TScaleInfo I = Info();
    if (I.CanPaint()) {
        TRect box, bar, caption;
        GetBarLayout(box, bar, caption);
        if (!Empty(box) && !Empty(bar)) {
            PaintBar(bar, false);
            if (!Empty(caption)) PaintText(I.GetBarText(), {caption.Left, caption.Top}, false);
        }
        // markers are painted also when the bar has no place
    }
    const std::int32_t n = Count();
    TCanvas* canvas = ViewerCanvas();
    if (n <= 0 || !canvas) return;
    TArrayViewerInterface* viewer = Viewer();
    // The client area is converted to image pixels once, so that the loop can compare the stored
    // marker ends with it directly. A marker is painted when at least one end is in view.
    TPoint v[2] = {{0, 0}, {viewer->ClientWidth(), viewer->ClientHeight()}};
    if (!DPtoIP(v, 2)) return;
    const TRect view{v[0].x, v[0].y, v[1].x, v[1].y};
    const std::int32_t selected = Selected();
    for (std::int32_t i = 0; i < n; ++i) {
        TLine L;
        // Skipping unreadable markers here also protects the calls below: MarkerText and
        // GetMarkerLabelRect read the marker again and do not catch a conversion error.
        if (!TryMarker(i, L) || (!PointIn(view, L.GetPtA()) && !PointIn(view, L.GetPtB()))) continue;
        TPoint p[2] = {L.GetPtA(), L.GetPtB()};
        if (!IPtoDP(p, 2)) return;
        // DrawLogMarker applies the same FAdjust shift, so a dragged line appears exactly where
        // the painted marker was.
        const TLine D = TLine::Create(p[0].x + FAdjust, p[0].y + FAdjust, p[1].x + FAdjust, p[1].y + FAdjust);
        DrawMarker(*canvas, D, i == selected, pmCopy, psDot, 0x000000, 0xFFFFFF, false);
        const std::string text = MarkerText(i);
        const TRect label = GetMarkerLabelRect(i);
        if (!text.empty() && !Empty(label)) PaintText(text, {label.Left, label.Top}, false);
    }
}

bool TScaleBar::BurnReady() const {
    // Info and Count are not const, and Count may even add the empty "scalemarkers" element.
    auto* self = const_cast<TScaleBar*>(this);
    return Displayed() && (self->Info().CanPaint() || self->Count() > 0);
}

void TScaleBar::Burn(TBitmap* Bitmap) {
    const TBitmapServices* services = BitmapServices();
    if (!Displayed() || !Bitmap || !services) return;
    const std::unique_ptr<TCanvas> canvas = services->BitmapCanvas(*Bitmap);
    if (!canvas) return;
    const TSize size = services->BitmapSize(*Bitmap);
    const TScaleInfo I = Info();
    if (I.CanPaint()) {
        TRect box, bar, caption;
        std::int32_t fontSize = 0;
        GetBurnLayout(*canvas, size, box, bar, caption, fontSize);
        if (!Empty(box) && !Empty(bar)) {
            DrawScaleBar(*canvas, bar);
            if (!Empty(caption))
                DrawScaleText(*canvas, I.GetBarText(), {caption.Left, caption.Top}, fontSize, 0x000000, 0xFFFFFF);
        }
    }
    // Marker coordinates are used on the bitmap without conversion, so the bitmap has to be at the
    // image's own scale.
    const TRect whole{0, 0, size.cx, size.cy};
    const std::int32_t n = Count();
    for (std::int32_t i = 0; i < n; ++i) {
        TLine L;
        if (!TryMarker(i, L) || (!PointIn(whole, L.GetPtA()) && !PointIn(whole, L.GetPtB()))) continue;
        // Selected is passed as true for each marker, so with grab handles enabled all burned
        // markers get squares. The setting chooses between a solid XOR line in the burn width and
        // a dotted line one pixel wide.
        if (Settings().MarkerBurnAdjust)
            DrawMarker(*canvas, L, true, pmXor, psSolid, 0xFFFFFF, 0x000000, true);
        else
            DrawMarker(*canvas, L, true, pmCopy, psDot, 0xFFFFFF, 0x000000, false);
        // GetBurnLabelRect sets the font size only for a marker that has text.
        if (MarkerText(i).empty()) continue;
        TRect unionBox, lineBox, label;
        std::int32_t fontSize = 0;
        GetBurnLabelRect(*canvas, i, unionBox, lineBox, label, fontSize);
        if (!Empty(label)) DrawScaleText(*canvas, MarkerText(i), {label.Left, label.Top}, fontSize, 0x000000, 0xFFFFFF);
    }
}

// ---------------------------------------------------------------------------
// Markers

PXmlNode TScaleBar::XmlMarkerData() {
    // Creates the container on first request, so even a plain read such as Count can add an
    // element to the XML, without marking the document as modified. Without a document element the
    // result is null.
    PXmlNode element = XmlData();
    if (!element) return nullptr;
    if (PXmlNode markers = XmlFindNode(element, "scalemarkers")) return markers;
    return XmlAddNode(element, "scalemarkers");
}

std::int32_t TScaleBar::Count() {
    PXmlNode markers = XmlMarkerData();
    return markers ? static_cast<std::int32_t>(markers->Nodes.size()) : 0;
}

// An index out of range, including the -1 that HitMarker reports for no hit, gives null; several
// callers rely on this instead of checking the index.
PXmlNode TScaleBar::MarkerNode(std::int32_t i) {
    PXmlNode markers = XmlMarkerData();
    if (!markers || i < 0 || std::size_t(i) >= markers->Nodes.size()) return nullptr;
    return markers->Nodes[std::size_t(i)];
}

// The coordinates are found by name, so their order does not matter, and an absent one keeps the
// value of the null line. A value that is not a number raises to the caller; loops over the
// markers use TryMarker instead.
TLine TScaleBar::Marker(std::int32_t i) {
    TLine L = TLine::Null();
    PXmlNode line = MarkerNode(i);
    if (!line) return L;
    for (PXmlNode c : line->Nodes) {
        if (XmlCompareNames(c->Name, "x1") == 0) L.SetX1(XmlGetInteger(c));
        else if (XmlCompareNames(c->Name, "y1") == 0) L.SetY1(XmlGetInteger(c));
        else if (XmlCompareNames(c->Name, "x2") == 0) L.SetX2(XmlGetInteger(c));
        else if (XmlCompareNames(c->Name, "y2") == 0) L.SetY2(XmlGetInteger(c));
    }
    return L;
}

bool TScaleBar::TryMarker(std::int32_t i, TLine& L) {
    try {
        L = Marker(i);
        return true;
    } catch (...) {
        return false;  // a damaged marker is left alone
    }
}

// Rewrites the coordinates only. Marking the document as modified, signalling and repainting are
// left to the caller.
void TScaleBar::SetMarker(std::int32_t i, const TLine& L) {
    try {
        PXmlNode line = MarkerNode(i);
        if (!line) return;
        XmlClearNodes(line);
        XmlSetInteger(XmlAddNode(line, "x1"), L.FX1);
        XmlSetInteger(XmlAddNode(line, "y1"), L.FY1);
        XmlSetInteger(XmlAddNode(line, "x2"), L.FX2);
        XmlSetInteger(XmlAddNode(line, "y2"), L.FY2);
    } catch (...) {
        // writing a marker never raises
    }
}

TLine TScaleBar::MarkerDP(std::int32_t i) {
    const TLine L = Marker(i);
    TPoint p[2] = {L.GetPtA(), L.GetPtB()};
    IPtoDP(p, 2);
    return TLine::Create(p[0], p[1]);
}

// A null line has no text. Without a real unit the distance is shown in pixels, so a distance of
// 50 reads "50.0 pixels"; if the calibration turns it into 5 mm, it reads "5.0 mm". Reads through
// Marker and can raise like it.
std::string TScaleBar::MarkerText(std::int32_t i) {
    const TLine L = Marker(i);
    if (L.IsNull()) return {};
    const double d = L.Distance();
    const TScaleInfo I = Info();
    if (I.IsNull() || I.IsPixels()) return Format(LoadResString(SMarkerPixels), {d});
    return Format(LoadResString(SMarkerUnits), {I.PixelsToUnits(d), I.FUnitName});
}

// A label is visible unless the attribute says otherwise, and this also holds for an index without
// a marker. MouseDownEx depends on that to give new markers a visible label.
bool TScaleBar::MarkerLabelVisible(std::int32_t i) {
    PXmlNode line = MarkerNode(i);
    if (!line || !XmlHasAttr(line, "label")) return true;
    try {
        return XmlGetAttrInteger(line, "label") != 0;
    } catch (...) {
        return false;  // not a number: counts 0
    }
}

void TScaleBar::SetMarkerLabelVisible(std::int32_t i, bool Value) {
    PXmlNode line = MarkerNode(i);
    if (!line) return;
    // Visible is stored as the absence of the attribute. Removing it first also avoids a second
    // "label" when the marker is already hidden.
    XmlRemoveAttr(line, "label");
    if (!Value) XmlAddAttr(line, "label", "0");
}

std::int32_t TScaleBar::Selected() { return SelectedChild(XmlMarkerData()); }

// Selecting what is already selected sends no signals. -1 clears the selection. Nothing is
// repainted here, so callers refresh afterwards.
void TScaleBar::SetSelected(std::int32_t Value) {
    const std::int32_t current = Selected();
    if (Value == current) return;
    MoveSelectedChild(XmlMarkerData(), current, Value);
    SignalMarkerSelect(Value);
    SignalUpdate();
}

// Appends the marker at the end and selects it; the result is -1 when there is no element to hold
// it.
std::int32_t TScaleBar::AddMarker(const TLine& L) {
    PXmlNode markers = XmlMarkerData();
    if (!markers || !XmlAddNode(markers, "line")) return -1;
    const std::int32_t index = Count() - 1;
    // The coordinates are written before the selection is signalled, so that listeners who read
    // the marker find it complete.
    SetMarker(index, L);
    SetSelected(index);
    MarkModified();
    return index;
}

// Later markers move down by one index. The signals go out even if i names no marker, and
// repainting is left to the caller.
void TScaleBar::DeleteMarker(std::int32_t i) {
    if (!XmlMarkerData()) return;
    if (PXmlNode line = MarkerNode(i)) {
        XmlDeleteNode(line);
        MarkModified();
    }
    SignalMarkerSelect();
    SignalUpdate();
}

void TScaleBar::ClearMarkers(bool Silent) {
    PXmlNode markers = XmlMarkerData();
    if (markers && !markers->Nodes.empty()) {
        XmlClearNodes(markers);
        MarkModified();  // a click of the marker tool on a document without markers changes nothing
    }
    Refresh();
    if (!Silent) {
        SignalMarkerSelect(-1);
        SignalUpdate();
    }
}

void TScaleBar::SignalMarkerSelect(std::int32_t Index) {
    FOnMarkerSelect.Send(this, Index);
    if (TAttachmentListInterface* owner = Owner()) owner->OnChangeSelection(this);
}

void TScaleBar::SetEnableMulti(bool Value) {
    if (Value == FEnableMulti) return;
    FEnableMulti = Value;
    if (Value || !Displayed() || Count() <= 1) return;
    // Keeps marker 0 and deletes from the back, so that the indices still to be visited stay
    // valid.
    for (std::int32_t i = Count() - 1; i >= 1; --i) DeleteMarker(i);
    Refresh();
}

// Gives an empty rectangle as soon as one condition forbids the label. It measures with the font
// size that PaintText draws with, so the two must change together.
TRect TScaleBar::GetMarkerLabelRect(std::int32_t i) {
    TCanvas* canvas = ViewerCanvas();
    if (!canvas || !FEnableLabels || !Settings().MarkerTextEnabled || i < 0 || i >= Count() || !MarkerLabelVisible(i))
        return {};
    const std::string text = MarkerText(i);
    if (text.empty()) return {};
    return CentredRect(MarkerDP(i).GetCentre(), MeasureText(*canvas, text, Settings().ScaleTextSize));
}

void TScaleBar::GetBurnLabelRect(TCanvas& Canvas, std::int32_t i, TRect& UnionBox, TRect& LineBox, TRect& Label,
                                 std::int32_t& FontSize) {
    UnionBox = LineBox = Label = TRect{};
    if (i < 0 || i >= Count()) return;
    const TLine L = Marker(i);
    const std::int32_t nib = Settings().MarkerNibDelta;
    const TRect b = L.BoundingRect();
    // The line box is widened by the nib size so that the end marks fall inside it.
    LineBox = {Clamp32(std::int64_t(b.Left) - nib), Clamp32(std::int64_t(b.Top) - nib),
               Clamp32(std::int64_t(b.Right) + nib), Clamp32(std::int64_t(b.Bottom) + nib)};
    const std::string text = MarkerText(i);
    if (!text.empty()) {
        std::int32_t height = Settings().ScaleBarHeight;
        FontSize = Settings().ScaleTextSize;
        GetAutoSizes(height, FontSize);
        Label = CentredRect(L.GetCentre(), MeasureText(Canvas, text, FontSize));
    }
    // Without text the label is empty and the union is just the line box. FontSize has not been
    // set in that case.
    UnionBox = Union(LineBox, Label);
}

// Takes image coordinates but compares in device pixels, so the grab tolerance feels the same at
// each zoom. The lowest index wins where markers overlap, and unreadable markers cannot be hit.
bool TScaleBar::HitMarker(std::int32_t x, std::int32_t y, bool SelectedOnly, std::int32_t& Index, THitLine& Pos) {
    Index = -1;
    Pos = hlNone;
    const std::int32_t n = Count();
    if (!Displayed() || n <= 0) return false;
    TPoint p{x, y};
    if (!IPtoDP(&p, 1)) return false;
    const std::int32_t selected = Selected();
    if (SelectedOnly && selected < 0) return false;
    // With SelectedOnly the loop makes a single pass: for selected 2 it runs from 2 up to, but not
    // including, 3.
    for (std::int32_t i = SelectedOnly ? selected : 0; i < (SelectedOnly ? selected + 1 : n); ++i) {
        TLine L;
        if (!TryMarker(i, L)) continue;
        TPoint q[2] = {L.GetPtA(), L.GetPtB()};
        if (!IPtoDP(q, 2)) return false;
        TLine D = TLine::Create(q[0], q[1]);
        const THitLine hit = D.HitPosition(p, Settings().MarkerHitDelta, Settings().MarkerGrabDelta);
        if (hit != hlNone) {
            Index = i;
            Pos = hit;
            return true;
        }
    }
    return false;
}

bool TScaleBar::HitTest(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState, const TGUID& ATool) {
    // The scale tool does not react to markers, so a calibration line can be started on top of
    // one.
    if (ATool == ClassGuid()) return false;
    std::int32_t index;
    THitLine pos;
    return HitMarker(Clamp32(x), Clamp32(y), false, index, pos);
}

TCursor TScaleBar::HitCursor(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState, const TGUID& ATool) {
    if (ATool == ClassGuid()) return 0;
    std::int32_t index;
    THitLine pos;
    // With no tool active only the selected marker changes the cursor, because a press on another
    // one merely selects it and does not start a drag.
    if (!HitMarker(Clamp32(x), Clamp32(y), ATool.IsEmpty(), index, pos)) return 0;
    return pos == hlLine ? CursorDrag : CursorSizeNESW;
}

TCursor TScaleBar::Cursor() const {
    const TGUID tool = SubTool();
    if (tool == ClassGuid()) return CursorScale;
    if (tool == MarkerToolId) return CursorMarker;
    return 0;
}

void TScaleBar::NullClick(NativeInt, NativeInt, NativeInt, NativeInt, TShiftState) {
    SetSelected(-1);
    Refresh();
}

void TScaleBar::ClipToImage() {
    const TArray image = Image();
    if (image.IsNull()) return;
    const TRect R{0, 0, image.XSize(), image.YSize()};
    bool deleted = false;
    // Runs backwards because deleting shifts the later indices. Nodes are deleted directly instead
    // of through DeleteMarker, so the signals are sent once after the loop. A marker that cannot
    // be read stays.
    for (std::int32_t i = Count() - 1; i >= 0; --i) {
        TLine L;
        if (TryMarker(i, L) && !L.IsInside(R)) {
            if (PXmlNode line = MarkerNode(i)) XmlDeleteNode(line);
            MarkModified();
            deleted = true;
        }
    }
    if (!deleted) return;
    Refresh();
    SignalMarkerSelect();
    SignalUpdate();
}

// ---------------------------------------------------------------------------
// Scale tool

void TScaleBar::MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) {
    // Ctrl or a double click opens the editor instead of drawing. The drag state is dropped first,
    // so a line begun by the first press of a double click does not continue behind the editor.
    if (Keys.Contains(ssCtrl) || Keys.Contains(ssDouble)) {
        FDragging = false;
        FBeginPt = FEndPt = TPoint{};
        Edit();
        return;
    }
    // Alt turns the line into a mere measurement: ShowShapeStatus reports it in calibrated units
    // and Execute ignores it.
    FEnableStatus = Keys.Contains(ssAlt);
    TImageLineAttachment::MouseDown(x, y, Keys);
}

void TScaleBar::MouseUp(std::int32_t x, std::int32_t y, TShiftState Keys) {
    TImageLineAttachment::MouseUp(x, y, Keys);
    // Cleared only after the inherited handler, so that an Execute made during that call still
    // sees the flag.
    FEnableStatus = false;
}

void TScaleBar::ShowShapeStatus(TPoint A, TPoint B) {
    const TScaleInfo I = Info();
    if (FEnableStatus && I.CanPaint() && A != B)
        SignalStatus(Format(LoadResString(SMarkerUnits), {I.PixelsToUnits(GetShapeLength(A, B)), I.FUnitName}));
    else
        ShowLineStatus(A, B);
}

// ---------------------------------------------------------------------------
// Marker editing

TLine TScaleBar::ClampToImage(TLine L) const {
    const TArray image = Image();
    if (image.IsNull()) return L;
    // The last valid pixel is the size minus one: 639 for a width of 640. The lower limit of 0
    // keeps the bounds in order for an image without pixels, as std::clamp requires.
    const std::int32_t w = std::max(image.XSize() - 1, 0), h = std::max(image.YSize() - 1, 0);
    return TLine::Create(std::clamp(L.FX1, 0, w), std::clamp(L.FY1, 0, h), std::clamp(L.FX2, 0, w),
                         std::clamp(L.FY2, 0, h));
}

// Draws in XOR mode, so the same call made twice restores the picture. That works only while the
// mapping from image to device is the same for both calls.
void TScaleBar::DrawLogMarker(const TLine& L, bool Selected) {
    TCanvas* canvas = ViewerCanvas();
    TPoint p[2] = {L.GetPtA(), L.GetPtB()};
    if (!canvas || !IPtoDP(p, 2)) return;
    DrawMarker(*canvas, TLine::Create(p[0].x + FAdjust, p[0].y + FAdjust, p[1].x + FAdjust, p[1].y + FAdjust),
               Selected, pmXor, psDot, 0xFFFFFF, 0x000000, false);
}

// Removes the previous line first and remembers what it drew, since FLogLine may have changed by
// the time the line has to be taken away.
void TScaleBar::ShowLog(const TLine& L) {
    HideLog();
    DrawLogMarker(L, true);
    FLogShown = true;
    FLogDrawn = L;
}

bool TScaleBar::DraggedMarker(TLine& L) const {
    // the scale tool's drag leaves the marker line null
    if (!FDragging || FLogLine.IsNull()) return false;
    L = FLogLine;
    return true;
}

void TScaleBar::SignalMarkerDrag() {
    TApplicationServerInterface* server = Server();
    // A marker that is still being drawn has no index and is reported as -1. One being moved or
    // resized is reported with the index it had before the drag, although it is out of the list
    // meanwhile.
    if (TAggregatedEventsInterface* bus = server ? server->Events() : nullptr)
        bus->SignalEvent(EventMarkerDrag, this, {std::int64_t(FHitPos == hlNone ? -1 : FHitIndex)});
}

void TScaleBar::HideLog() {
    // Without this check a second call would draw the line back onto the screen instead of erasing
    // it.
    if (!FLogShown) return;
    FLogShown = false;
    DrawLogMarker(FLogDrawn, true);
}

void TScaleBar::MouseDownEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                            const TGUID& ATool) {
    if (ATool == ClassGuid()) {
        MouseDown(Clamp32(x), Clamp32(y), Keys);
        return;
    }
    const std::int32_t ix = Clamp32(x), iy = Clamp32(y);
    if (!Displayed() || !OnImage(ix, iy)) return;
    HitMarker(ix, iy, false, FHitIndex, FHitPos);
    // For a press beside the markers the index is -1 and the label counts as visible; Ctrl inverts
    // the choice. The result is kept in FLabel and applied when the marker is stored at the
    // release.
    FLabel = MarkerLabelVisible(FHitIndex);
    if (Keys.Contains(ssCtrl)) FLabel = !FLabel;
    // With the plain cursor the first press on an unselected marker ends here, having only
    // selected it; the next press can drag it. With a tool active the same press goes on to the
    // drag.
    if (Selected() != FHitIndex) {
        SetSelected(FHitIndex);
        Refresh();
        if (ATool.IsEmpty()) return;
    }
    FBeginPt = FEndPt = TPoint{ix, iy};
    FLogLine = TLine::Null();
    FLogShown = false;
    FDragging = true;
    FEnableStatus = true;
    SignalDragBegin();
    switch (FHitPos) {
        case hlNone:
            // A new marker replaces the existing ones unless persistence is set or Shift is held.
            // When several markers are not allowed they go in either case.
            if (!Settings().MarkerPersistence && !Keys.Contains(ssShift)) ClearMarkers(false);
            if (!FEnableMulti) ClearMarkers(false);
            break;
        case hlLine: MoveBegin(ix, iy); break;
        case hlPointA:
        case hlPointB: ResizeBegin(ix, iy); break;
    }
}

void TScaleBar::MouseMoveEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                            const TGUID& ATool) {
    if (ATool == ClassGuid()) {
        MouseMove(Clamp32(x), Clamp32(y), Keys);
        return;
    }
    const std::int32_t ix = Clamp32(x), iy = Clamp32(y);
    if (!Displayed() || !FDragging) return;
    PreparePaint();
    if (!OnImage(ix, iy)) return;
    // The line must be taken off before the view scrolls: afterwards the same image points map to
    // other device pixels, and the XOR would leave the old line behind.
    HideLog();
    if (FAutoScroll) {
        TPoint p{ix + 1, iy + 1};
        if (IPtoDP(&p, 1)) Viewer()->ScrollToXY(p.x, p.y, true);
        PreparePaint();
    }
    const TLine before = FLogLine;
    switch (FHitPos) {
        case hlLine: MoveUpdate(ix, iy); break;
        case hlPointA:
        case hlPointB: ResizeUpdate(ix, iy); break;
        case hlNone:
            FLogLine = TLine::Create(FBeginPt, TPoint{ix, iy});
            if (FLogLine.IsNull()) return;
            ShowLog(FLogLine);
            ShowShapeStatus(FLogLine.GetPtA(), FLogLine.GetPtB());
            break;
    }
    // one notice per step that moved the marker, for those that follow it while it is dragged
    const bool moved = FLogLine.FX1 != before.FX1 || FLogLine.FY1 != before.FY1 || FLogLine.FX2 != before.FX2 ||
                       FLogLine.FY2 != before.FY2;
    TLine dragged;
    if (moved && DraggedMarker(dragged)) SignalMarkerDrag();
}

void TScaleBar::MouseUpEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys, const TGUID& ATool) {
    if (ATool == ClassGuid()) {
        MouseUp(Clamp32(x), Clamp32(y), Keys);
        return;
    }
    const std::int32_t ix = Clamp32(x), iy = Clamp32(y);
    if (!Displayed() || !FDragging) return;
    // The clean-up sits in a destructor so that it runs however the function is left from here on,
    // including by an exception while the marker is stored. Otherwise the object would remain in
    // the middle of a drag.
    struct TFinish {
        TScaleBar& Self;
        ~TFinish() {
            Self.FBeginPt = Self.FEndPt = TPoint{};
            Self.FLogLine = TLine::Null();
            Self.FDragging = false;
            Self.FHitPos = hlNone;
            Self.ShowShapeStatus(TPoint{}, TPoint{});
            Self.FEnableStatus = false;
            Self.SignalDragEnd();
            Self.SignalMarkerSelect();
            Self.SignalUpdate();
            Self.Refresh();
        }
    } finish{*this};
    PreparePaint();
    HideLog();
    switch (FHitPos) {
        case hlNone: {
            // a new marker ends inside the image, where the next image update keeps it
            FLogLine = ClampToImage(TLine::Create(FBeginPt, TPoint{ix, iy}));
            if (FLogLine.IsNull()) break;
            const std::int32_t index = AddMarker(FLogLine);
            if (index >= 0) SetMarkerLabelVisible(index, FLabel);
            break;
        }
        case hlLine: MoveEnd(ix, iy); break;
        case hlPointA:
        case hlPointB: ResizeEnd(ix, iy); break;
    }
}

// Also the first half of a resize. Takes the marker out of the document, so that normal painting
// omits it while the XOR line stands in for it, and keeps what StoreDragged needs to put it back
// unchanged.
void TScaleBar::MoveBegin(std::int32_t x, std::int32_t y) {
    FLogLine = Marker(FHitIndex);
    FOrigLine = FLogLine;
    FOrigLabel = MarkerLabelVisible(FHitIndex);
    // Has to be read before DeleteMarker, which marks the document as modified.
    FOrigModified = Agent() && Agent()->Modified();
    // A drag that changed its marker leaves its copy behind in FOrigNode; it is released before
    // the new copy takes its place.
    XmlFreeNode(FOrigNode);
    FOrigNode = XmlCloneNode(MarkerNode(FHitIndex));
    DeleteMarker(FHitIndex);
    // Repaints without the marker before the XOR line is drawn; a later repaint would wipe the
    // line while FLogShown still claims that it is there.
    UpdateDisplay();
    PreparePaint();
    ShowLog(FLogLine);
    ShowShapeStatus(FLogLine.GetPtA(), FLogLine.GetPtB());
    FBeginPt = FEndPt = TPoint{x, y};
}

void TScaleBar::MoveUpdate(std::int32_t x, std::int32_t y) {
    FEndPt = TPoint{x, y};
    // The offset is relative to the previous step, which is why FBeginPt moves along at the end.
    FLogLine.Offset(FEndPt.x - FBeginPt.x, FEndPt.y - FBeginPt.y);
    const TRect B = FLogLine.BoundingRect();  // right and bottom are the last pixels
    const TArray image = Image();
    const std::int32_t right = image.XSize() - 1, bottom = image.YSize() - 1;
    std::int32_t dx = 0, dy = 0;
    // Shifts the whole marker back so that its length and direction are kept. In an image 100
    // wide, a marker from 90 to 99 moved by 5 reaches 104; dx becomes 99 - 104 = -5 and it returns
    // to 90 to 99.
    if (B.Left < 0) dx = -B.Left;
    if (B.Top < 0) dy = -B.Top;
    if (B.Right > right) dx = right - B.Right;
    if (B.Bottom > bottom) dy = bottom - B.Bottom;
    FLogLine.Offset(dx, dy);
    ShowLog(FLogLine);
    FBeginPt = FEndPt;
}

void TScaleBar::StoreDragged() {
    if (FLogLine.IsNull()) return;
    PXmlNode markers = XmlMarkerData();
    const bool unchanged = FLogLine.FX1 == FOrigLine.FX1 && FLogLine.FY1 == FOrigLine.FY1 &&
                           FLogLine.FX2 == FOrigLine.FX2 && FLogLine.FY2 == FOrigLine.FY2 && FLabel == FOrigLabel;
    // An index equal to the number of nodes is valid: the last of three markers has index 2, and
    // two nodes remain after its removal, so it goes back at the end.
    if (unchanged && markers && FHitIndex >= 0 && std::size_t(FHitIndex) <= markers->Nodes.size()) {
        // nothing changed: the marker goes back to its place as it was, and the document too
        PXmlNode line = FOrigNode ? FOrigNode : XmlNewNode("line");
        // The node now belongs to the document, so the pointer is cleared to keep the destructor
        // and the next drag from freeing it.
        FOrigNode = nullptr;
        line->Parent = markers;
        markers->Nodes.insert(markers->Nodes.begin() + FHitIndex, line);
        // Undoes the modified mark set when the marker was taken out at the start of the drag.
        if (TAgentInterface* agent = Agent()) agent->SetModified(FOrigModified);
        return;
    }
    // A changed marker is appended, so it becomes the last one and its index may differ from the
    // one before the drag.
    const std::int32_t index = AddMarker(FLogLine);
    if (index >= 0) SetMarkerLabelVisible(index, FLabel);
}

void TScaleBar::MoveEnd(std::int32_t x, std::int32_t y) {
    MoveUpdate(x, y);  // keeps the marker inside the image wherever the release is
    HideLog();
    StoreDragged();
    ShowShapeStatus(TPoint{}, TPoint{});
}

// After the common start, FBeginPt holds the end that stays fixed and FEndPt the one that follows
// the mouse, unlike in a move, where both are mouse positions.
void TScaleBar::ResizeBegin(std::int32_t x, std::int32_t y) {
    MoveBegin(x, y);
    if (FHitPos == hlPointA) {
        FBeginPt = FLogLine.GetPtB();
        FEndPt = FLogLine.GetPtA();
    } else {
        FBeginPt = FLogLine.GetPtA();
        FEndPt = FLogLine.GetPtB();
    }
}

void TScaleBar::ResizeUpdate(std::int32_t x, std::int32_t y) {
    // Positions outside the image are ignored, so the marker keeps the last end point that was
    // inside.
    if (!OnImage(x, y)) return;
    FEndPt = TPoint{x, y};
    // The argument order keeps A and B in their roles, so that the end being dragged is still the
    // one named by FHitPos.
    FLogLine = FHitPos == hlPointA ? TLine::Create(FEndPt, FBeginPt) : TLine::Create(FBeginPt, FEndPt);
    if (FLogLine.IsNull()) return;
    ShowLog(FLogLine);
    ShowShapeStatus(FLogLine.GetPtA(), FLogLine.GetPtB());
}

void TScaleBar::ResizeEnd(std::int32_t x, std::int32_t y) {
    ResizeUpdate(x, y);
    HideLog();
    StoreDragged();
    ShowShapeStatus(FLogLine.GetPtA(), FLogLine.GetPtB());
}

void TScaleBar::KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    if (!Displayed() || Count() <= 0) return;
    if (ATool == ClassGuid()) {
        TImageLineAttachment::KeyDownEx(Key, Shift, ATool);
        return;
    }
    const std::int32_t selected = Selected();
    // Setting Key to 0 marks the key as handled. Keys that are not used here keep their value.
    auto deleted = [&](std::int32_t i) {
        DeleteMarker(i);
        Refresh();
        SignalMarkerSelect();
        SignalUpdate();
        Key = 0;
    };
    // Delete works with the plain cursor too, whereas the keys below need the marker tool.
    if (Key == VkDelete && selected >= 0) return deleted(selected);
    if (ATool != MarkerToolId) return;
    // Backspace removes the last marker in the list, whichever one is selected.
    if (Key == VkBack) return deleted(Count() - 1);
    if (Key == VkPrior || Key == VkLeft || Key == VkUp) {
        // Stepping stops at both ends without wrapping and does nothing when no marker is
        // selected, but the key still counts as handled.
        if (selected > 0) SetSelected(selected - 1);
    } else if (Key == VkNext || Key == VkRight || Key == VkDown) {
        if (selected >= 0 && selected < Count() - 1) SetSelected(selected + 1);
    } else {
        return;
    }
    Refresh();
    SignalUpdate();
    Key = 0;
}
