/*
 * Finds the image and viewer behind an attachment, keeps its geometry and event subscription in
 * step with the document, and turns mouse drags into lines and circles. Mouse points arrive in
 * image coordinates; drawing converts them with IPtoDP and adds FAdjust, so PreparePaint has to
 * run before a shape is drawn. A drag runs from MouseDown through MouseMove to MouseUp, sharing
 * FBeginPt, FEndPt and the recorded band points. Two helpers keep the selection mark in an XML
 * list.
 */
#include "documents/ImageAttachments.h"

#include <cmath>

#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SShapeLengthPixels, "%.1f pixels");

// A null Agent gives null here, so callers test just the result.
TImageAgentInterface* ImageDocumentOf(TAgentInterface* Agent) { return dynamic_cast<TImageAgentInterface*>(Agent); }

}  // namespace

std::int32_t RoundToEven(double Value) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (!(Value == Value)) return 0;  // NaN
    // 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(Value);  // the default rounding mode: ties to even
    // Converting an out-of-range double to an integer is undefined, so large values and infinities
    // are clamped first.
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

std::int32_t SelectedChild(PXmlNode List) {
    if (!List) return -1;
    // The presence of the attribute decides, not its value.
    for (std::size_t i = 0; i < List->Nodes.size(); ++i)
        if (XmlHasAttr(List->Nodes[i], "selected")) return std::int32_t(i);
    return -1;
}

void MoveSelectedChild(PXmlNode List, std::int32_t Old, std::int32_t New) {
    if (!List) return;
    auto child = [List](std::int32_t i) {
        // The sign is tested before the cast, so the -1 that SelectedChild returns for no
        // selection can be passed as Old or New.
        return i >= 0 && std::size_t(i) < List->Nodes.size() ? List->Nodes[std::size_t(i)] : nullptr;
    };
    // Removal comes first, so with Old equal to New the child ends up selected.
    if (PXmlNode old = child(Old)) XmlRemoveAttr(old, "selected");
    if (PXmlNode now = child(New)) {
        const std::int32_t i = XmlIndexOfAttr(now, "selected");
        if (i >= 0)
            XmlSetAttrText(now, i, "1");
        else
            XmlAddAttr(now, "selected", "1");
    }
}

// ---------------------------------------------------------------------------
// TImageAttachment

TImageAttachment::~TImageAttachment() { RemoveAgentEvents(); }

TAgentInterface* TImageAttachment::ImageAgent() const {
    TAgentInterface* agent = Agent();
    return ImageDocumentOf(agent) ? agent : nullptr;
}

TArray TImageAttachment::Image() const {
    if (TImageAgentInterface* image = ImageDocumentOf(Agent())) return image->Image();
    if (TArrayViewerInterface* viewer = Viewer()) return viewer->Image();
    return {};
}

bool TImageAttachment::Displayed() const { return Visible() && Viewer() != nullptr; }

std::int32_t TImageAttachment::Adjust() const {
    TArrayViewerInterface* viewer = Displayed() ? Viewer() : nullptr;
    // Integer division: zoom 800 gives 4, zoom 300 gives 1, and anything below 200 gives 0.
    return viewer ? viewer->Zoom() / 200 : 0;
}

bool TImageAttachment::PreparePaint() {
    if (!Displayed()) return false;
    // Cached for the DrawShape calls that follow; after a zoom change it is stale until the next
    // call.
    FAdjust = Adjust();
    return true;
}

void TImageAttachment::Refresh() {
    if (TArrayViewerInterface* viewer = Viewer()) viewer->Repaint();
}

bool TImageAttachment::DPtoIP(TPoint* Points, std::int32_t Count) {
    // Displayed implies a viewer, so the short circuit protects the dereference.
    return Displayed() && Viewer()->DPtoIP(Points, Count);
}

bool TImageAttachment::IPtoDP(TPoint* Points, std::int32_t Count) {
    return Displayed() && Viewer()->IPtoDP(Points, Count);
}

bool TImageAttachment::IPtoZP(TPoint* Points, std::int32_t Count) {
    return Displayed() && Viewer()->IPtoZP(Points, Count);
}

void TImageAttachment::UpdateData() {
    // Clipping precedes the repaint and the signal, so both work with geometry already inside the
    // image.
    ClipToImage();
    Refresh();
    SignalUpdate();
}

void TImageAttachment::AddAgentEvents() {
    if (TImageAgentInterface* image = ImageDocumentOf(Agent()))
        image->OnImageUpdate()->Add(this, &TImageAttachment::HandleImageUpdate);
}

// The subscription holds this object's address, so it must end before the object does. Called from
// the destructor, this version runs even if a derived class overrides it.
void TImageAttachment::RemoveAgentEvents() {
    if (TImageAgentInterface* image = ImageDocumentOf(Agent()))
        image->OnImageUpdate()->Remove(this, &TImageAttachment::HandleImageUpdate);
}

TCanvas* TImageAttachment::ViewerCanvas() const {
    TArrayViewerInterface* viewer = Viewer();
    return viewer ? viewer->ViewCanvas() : nullptr;
}

// ---------------------------------------------------------------------------
// TImageShapeAttachment

float TImageShapeAttachment::GetShapeLength(TPoint P1, TPoint P2) const {
    // differences of 32-bit coordinates are exact in doubles; their squares
    // would overflow 32 bits beyond about 46 000 pixels (and 64 bits near 2^32)
    const double dx = double(std::int64_t(P2.x) - P1.x), dy = double(std::int64_t(P2.y) - P1.y);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

bool TImageShapeAttachment::OnImage(std::int32_t x, std::int32_t y) const {
    TArrayViewerInterface* viewer = Viewer();
    return viewer && viewer->Image().Contains(TPoint{x, y});
}

void TImageShapeAttachment::DrawRubberBand() {
    DrawShape(FBeginPt, FEndPt, pmXor, 0x000000, 0xFFFFFF);
    FBandShown = true;
    // FEndPt moves on before the next erase, so the drawn points are kept apart: XOR restores the
    // pixels just when the same shape is drawn again.
    FBandBegin = FBeginPt;
    FBandEnd = FEndPt;
}

void TImageShapeAttachment::EraseRubberBand() {
    if (!FBandShown) return;
    // Clearing the flag makes a second call harmless; another XOR pass would bring the band back.
    FBandShown = false;
    DrawShape(FBandBegin, FBandEnd, pmXor, 0x000000, 0xFFFFFF);
}

void TImageShapeAttachment::ShowLineStatus(TPoint P1, TPoint P2) {
    // From (0, 0) to (3, 4) the text is "5.0 pixels".
    SignalStatus(P1 == P2 ? std::string() : Format(LoadResString(SShapeLengthPixels), {GetShapeLength(P1, P2)}));
}

void TImageShapeAttachment::MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) {
    // A press off the image starts no drag, so the moves and release that follow are ignored.
    if (!Displayed() || !OnImage(x, y)) return;
    FDragging = true;
    FBeginPt = FEndPt = TPoint{x, y};
    FBandShown = false;
    SignalDragBegin();
}

void TImageShapeAttachment::MouseMove(std::int32_t x, std::int32_t y, TShiftState Keys) {
    if (!Displayed() || !FDragging || !OnImage(x, y)) return;
    PreparePaint();
    // This must precede scrolling, which changes where the same image points fall on screen.
    EraseRubberBand();  // whatever is on screen, also a shape of no length
    if (FAutoScroll) {
        TPoint p{x + 1, y + 1};
        if (IPtoDP(&p, 1)) Viewer()->ScrollToXY(p.x, p.y, true);
        PreparePaint();
    }
    FEndPt = TPoint{x, y};
    DrawRubberBand();
    ShowShapeStatus(FBeginPt, FEndPt);
}

void TImageShapeAttachment::MouseUp(std::int32_t x, std::int32_t y, TShiftState Keys) {
    if (!Displayed() || !FDragging) return;
    PreparePaint();
    EraseRubberBand();
    // A release off the image keeps the last end point that was on it.
    if (OnImage(x, y)) FEndPt = TPoint{x, y};
    // Copies, because the drag state is reset before Execute and the listeners run; they already
    // see Dragging() as false.
    const TPoint p1 = FBeginPt, p2 = FEndPt;
    FDragging = false;
    FBeginPt = FEndPt = TPoint{};
    ShowShapeStatus(TPoint{}, TPoint{});
    Execute(p1, p2, Keys);
    SignalShapeUpdate(p1, p2, Keys);
    SignalUpdate();
    SignalDragEnd();
}

// ---------------------------------------------------------------------------
// Line and circle

void TImageLineAttachment::DrawShape(TPoint P1, TPoint P2, TPenMode Mode, TColor Color, TColor Fill) {
    TCanvas* canvas = ViewerCanvas();
    TPoint p[2] = {P1, P2};
    if (!canvas || !IPtoDP(p, 2)) return;
    for (TPoint& q : p) q = TPoint{q.x + FAdjust, q.y + FAdjust};
    canvas->Brush.Color = Fill;
    canvas->Brush.Style = bsSolid;
    canvas->Pen = TCanvasPen{Color, 1, psDot, Mode};
    canvas->Line(p[0], p[1]);
}

TRect TImageCircleAttachment::GetCircleRect(TPoint P1, TPoint P2) const {
    // For (10, 10) and (13, 14) the radius is 5 and the square runs from 5 to 15 both ways.
    const std::int32_t r = RoundToEven(GetShapeLength(P1, P2));
    return TRect{P1.x - r, P1.y - r, P1.x + r, P1.y + r};
}

void TImageCircleAttachment::DrawShape(TPoint P1, TPoint P2, TPenMode Mode, TColor Color, TColor Fill) {
    TCanvas* canvas = ViewerCanvas();
    TPoint p[2] = {P1, P2};
    if (!canvas || !IPtoDP(p, 2)) return;
    for (TPoint& q : p) q = TPoint{q.x + FAdjust, q.y + FAdjust};
    // Measured between converted points, so the radius is in screen pixels and grows with the
    // zoom.
    TRect r = GetCircleRect(p[0], p[1]);
    // The square 5 to 15 becomes 5 to 16, 11 wide with pixel 10 in the middle; a radius of 0 still
    // leaves one pixel.
    r.Right += 1;
    r.Bottom += 1;
    canvas->Pen = TCanvasPen{Color, 1, psClear, Mode};
    canvas->Brush = TCanvasBrush{Fill, bsSolid};
    canvas->Ellipse(r);
}
