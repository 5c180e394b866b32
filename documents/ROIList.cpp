/*
 * Keeps a list of rectangles over an image and lets the user draw, move, resize, select and delete
 * them. The child elements of the attachment's XML node are the only store: a region's index is
 * its position among them, and each read parses them again. A press fixes FHitPos, which decides
 * whether the following moves and the release draw, move or resize; EndDrag then resets the shared
 * drag state. While a region is dragged, FDragNode makes Paint leave it out and an XOR band stands
 * in for it. Edits are followed by UpdateScanRect, which hands the first region, or else the whole
 * image, to the viewer.
 */
#include "documents/ROIList.h"

#include <algorithm>
#include <string>

#include "core/ColorIdents.h"
#include "core/VirtualKeys.h"
#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "documents/AttachmentSettings.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SROIListName, "ROI List");
RESOURCE_STRING(SOneROIDefined, "1 ROI defined");
RESOURCE_STRING(SROIsDefined, "%u ROIs defined");
RESOURCE_STRING(SROISize, "ROI size: %d x %d");

constexpr const char* NumberNames[] = {"x", "y", "xsize", "ysize"};

std::int32_t Sat32(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

bool IsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

TRect Intersect(const TRect& A, const TRect& B) {
    const TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                  std::min(A.Bottom, B.Bottom)};
    // Rectangles are half open, so touching ones do not overlap: 0..10 and 10..20 meet in 10..10,
    // which is empty and becomes the zero rectangle.
    return IsEmptyRect(r) ? TRect{} : r;
}

TRect Normalized(TPoint A, TPoint B) {
    // Works for a drag in any direction. The larger coordinate is exclusive: from x = 10 to x = 14
    // the result covers pixels 10 to 13, and two points in one column give an empty rectangle.
    return {std::min(A.x, B.x), std::min(A.y, B.y), std::max(A.x, B.x), std::max(A.y, B.y)};
}

TRect Offset(const TRect& R, std::int64_t dx, std::int64_t dy) {
    // The sums are formed in 64 bits and then saturate, so a side near the 32-bit limit stops
    // there instead of wrapping to the other end.
    return {Sat32(R.Left + dx), Sat32(R.Top + dy), Sat32(R.Right + dx), Sat32(R.Bottom + dy)};
}

bool IsNumberName(const std::string& Name) {
    for (const char* n : NumberNames)
        if (XmlCompareNames(Name, n) == 0) return true;
    return false;
}

// The rectangle of a "roi" element; raises EConvertError for a number that
// does not convert. Sizes from files never wrap: the far sides saturate. The
// numbers are read over 64 bits, since a rectangle that spans more than half
// the 32-bit range is written with a size beyond it, and what is written
// reads back.
TRect ReadRect(PXmlNode Node) {
    constexpr std::int64_t Bound = std::int64_t(1) << 40;  // beyond every 32-bit side, far from overflow
    // A number without an element stays 0; of several elements with one name the last counts.
    std::int64_t v[4] = {};
    for (PXmlNode child : Node->Nodes)
        for (int k = 0; k < 4; ++k)
            if (XmlCompareNames(child->Name, NumberNames[k]) == 0)
                v[k] = std::clamp<std::int64_t>(XmlGetInt64(child), -Bound, Bound);
    // With x = 2147483000 and xsize = 1000 the right side would be 2147484000; it saturates to
    // 2147483647.
    return {Sat32(v[0]), Sat32(v[1]), Sat32(v[0] + v[2]), Sat32(v[1] + v[3])};
}

TRegion ReadRegion(PXmlNode Node) {
    TRegion g;
    g.Rect = ReadRect(Node);
    if (XmlHasAttr(Node, "color") && !TryStringToColor(XmlGetAttrText(Node, "color"), g.Color)) g.Color = 0;
    // The presence of the attribute alone selects the region; its value is not looked at.
    g.Selected = XmlHasAttr(Node, "selected");
    if (PXmlNode caption = XmlFindNode(Node, "caption")) g.Caption = XmlGetText(caption);
    return g;
}

// Replaces the four numbers of a "roi" element, first among its children.
void WriteRect(PXmlNode Node, const TRect& R) {
    // Only the number elements are freed and removed, so a caption among the children survives a
    // change of the rectangle.
    std::erase_if(Node->Nodes, [](PXmlNode child) {
        if (!IsNumberName(child->Name)) return false;
        XmlFreeNode(child);
        return true;
    });
    // Sizes need 64 bits: from -2000000000 to 2000000000 the width is 4000000000, which ReadRect
    // turns back into the same right side.
    const std::int64_t v[4] = {R.Left, R.Top, std::int64_t(R.Right) - R.Left, std::int64_t(R.Bottom) - R.Top};
    // Each element is inserted at the front, so going from ysize back to x leaves them in the
    // order x, y, xsize, ysize.
    for (int k = 3; k >= 0; --k) {
        PXmlNode n = XmlNewNode(NumberNames[k], std::to_string(v[k]));
        if (!n) return;
        n->Parent = Node;
        Node->Nodes.insert(Node->Nodes.begin(), n);
    }
}

void SetAttr(PXmlNode Node, const char* Name, const std::string& Value) {
    const std::int32_t i = XmlIndexOfAttr(Node, Name);
    if (i >= 0)
        XmlSetAttrText(Node, i, Value);
    else
        XmlAddAttr(Node, Name, Value);
}

}  // namespace

// ---------------------------------------------------------------------------

void DrawROI(TCanvas& Canvas, const TRect& R, TPenMode Mode, bool Handles, TColor Color) {
    // The far sides are exclusive; the outline and the grab handles are placed on the last pixels
    // inside.
    const TRect r{R.Left, R.Top, R.Right - 1, R.Bottom - 1};
    Canvas.Pen = TCanvasPen{Color, 1, psDot, Mode};
    Canvas.Brush = TCanvasBrush{0xFFFFFF, bsSolid};
    const TPoint outline[] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}, {r.Left, r.Top}};
    Canvas.Polyline(outline, 5);
    const TROISettings& s = ROISettings();
    if (!Handles || !s.GrabHandles) return;
    // Only the style changes: the handles keep the pen's Mode, so with pmXor a second identical
    // call removes them together with the outline.
    Canvas.Pen.Style = psSolid;
    for (TRect (*grab)(const TRect&, std::int32_t) :
         {GrabRectTL, GrabRectTR, GrabRectBL, GrabRectBR, GrabRectCL, GrabRectCR, GrabRectCT, GrabRectCB})
        Canvas.Rectangle(grab(r, s.GrabDelta));
}

std::string TROIList::ClassName() { return LoadResString(SROIListName); }

TROIList::TROIList(bool Local) : TImageAttachment(Class(), Local) {
    SetActions({aaList, aaPaint, aaDuplicate, aaClipboard, aaDelete, aaRecord});
    SetVisible(true);
    FAutoScroll = true;
}

// ---- data -----------------------------------------------------------------------

PXmlNode TROIList::Element(std::int32_t Index) {
    PXmlNode e = XmlData();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. Child elements count as regions whatever their name.
    if (!e || Index < 0 || std::size_t(Index) >= e->Nodes.size()) return nullptr;
    return e->Nodes[std::size_t(Index)];
}

std::int32_t TROIList::IndexOfElement(PXmlNode Node) {
    PXmlNode e = XmlData();
    if (!e || !Node) return -1;
    const auto it = std::find(e->Nodes.begin(), e->Nodes.end(), Node);
    return it == e->Nodes.end() ? -1 : std::int32_t(it - e->Nodes.begin());
}

std::vector<TROIList::TStored> TROIList::ReadAll() {
    std::vector<TStored> out;
    PXmlNode e = XmlData();
    if (!e) return out;
    out.reserve(e->Nodes.size());
    for (PXmlNode n : e->Nodes) {
        try {
            out.push_back({ReadRegion(n), true, n});
        } catch (const EConvertError&) {
            // An unreadable region keeps its place with Valid false, so that positions in the
            // result equal the indices which Element, SetROI and DeleteROI take.
            out.push_back({{}, false, n});
        }
    }
    return out;
}

std::int32_t TROIList::Count() {
    PXmlNode e = XmlData();
    return e ? std::int32_t(std::min<std::size_t>(e->Nodes.size(), INT32_MAX)) : 0;
}

TRect TROIList::ROI(std::int32_t Index) {
    PXmlNode n = Element(Index);
    // An index out of range gives the zero rectangle, but damaged numbers raise EConvertError.
    // Code that must get past such a region uses ReadAll or catches the exception.
    return n ? ReadRect(n) : TRect{};
}

void TROIList::SetROI(std::int32_t Index, const TRect& Value) {
    if (PXmlNode n = Element(Index)) {
        try {
            WriteRect(n, Value);
        } catch (...) {
        }
    }
}

TRect TROIList::AOI(std::int32_t Index) {
    TRect r = ROI(Index);
    // The same area with inclusive far sides: {10, 10, 20, 20} becomes {10, 10, 19, 19}. AddAOI
    // does the reverse.
    return {r.Left, r.Top, r.Right - 1, r.Bottom - 1};
}

TRegion TROIList::Region(std::int32_t Index) {
    PXmlNode n = Element(Index);
    return n ? ReadRegion(n) : TRegion{};
}

void TROIList::SetRegion(std::int32_t Index, const TRegion& Value) {
    PXmlNode n = Element(Index);
    if (!n) return;
    try {
        XmlClearNodes(n);
        WriteRect(n, Value.Rect);
        if (Value.Color != 0) SetAttr(n, "color", ColorToString(Value.Color));
        if (Value.Selected) SetAttr(n, "selected", "1");
        if (!Value.Caption.empty()) XmlAddNode(n, "caption", Value.Caption);
    } catch (...) {
    }
}

TRect TROIList::ImageToDevice(const TRect& R) {
    TPoint p[2] = {{R.Left, R.Top}, {R.Right, R.Bottom}};
    if (Displayed() && IPtoDP(p, 2)) return {p[0].x, p[0].y, p[1].x, p[1].y};
    // Without a display or a conversion the rectangle comes back unchanged, still in image
    // coordinates; painting and hit testing therefore check Displayed first.
    return R;
}

TRect TROIList::DeviceToImage(const TRect& R) {
    TPoint p[2] = {{R.Left, R.Top}, {R.Right, R.Bottom}};
    if (Displayed() && DPtoIP(p, 2)) return {p[0].x, p[0].y, p[1].x, p[1].y};
    return R;
}

PXmlNode TROIList::Last() {
    PXmlNode e = XmlData();
    return e && !e->Nodes.empty() ? e->Nodes.back() : nullptr;
}

TRect TROIList::EncloseRect() {
    TRect u;
    bool any = false;
    for (const TRect& r : List()) {
        // An empty rectangle must not take part: joining {0, 0, 0, 0} with {50, 50, 60, 60} would
        // stretch the result to the origin.
        if (IsEmptyRect(r)) continue;
        u = any ? TRect{std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
                        std::max(u.Bottom, r.Bottom)}
                : r;
        any = true;
    }
    return u;
}

TRect TROIList::EncloseArea() {
    const TRect r = EncloseRect();
    return {r.Left, r.Top, r.Right - 1, r.Bottom - 1};
}

TRect TROIList::ImageRect() {
    const TArray image = Image();
    return image.IsNull() ? TRect{} : image.Rect();
}

TRect TROIList::ScanRect() {
    if (Count() > 0) return ROI(0);
    return ImageAgent() ? ImageRect() : TRect{};
}

TRectArray TROIList::List() {
    TRectArray out;
    const std::int32_t n = Count();
    out.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i) out.push_back(ROI(i));
    return out;
}

std::int32_t TROIList::Selected() { return SelectedChild(XmlData()); }

void TROIList::SetSelected(std::int32_t Value) {
    const std::int32_t current = Selected();
    if (Value == current) return;
    MoveSelectedChild(XmlData(), current, Value);
    // Sent after the move, so a receiver that asks for Selected already gets the new index.
    // Setting the current index again sends nothing.
    SignalROISelect(Value);
}

void TROIList::SignalROISelect(std::int32_t Index) {
    FOnROISelect.Send(this, Index);
    if (TAttachmentListInterface* owner = Owner()) owner->OnChangeSelection(this);
}

bool TROIList::Hidden() const {
    // An empty list counts as hidden even when it is set visible. The cast is needed because Count
    // is not const; it only reads.
    return TImageAttachment::Hidden() || const_cast<TROIList*>(this)->Count() == 0;
}

bool TROIList::IsSelected() const { return const_cast<TROIList*>(this)->Selected() >= 0; }

std::string TROIList::Caption() const {
    const std::int32_t n = const_cast<TROIList*>(this)->Count();
    if (n == 0) return {};
    if (n == 1) return LoadResString(SOneROIDefined);
    return Format(LoadResString(SROIsDefined), {n});
}

RawByteString TROIList::TextData() const {
    RawByteString s;
    for (const TRect& r : const_cast<TROIList*>(this)->List()) {
        if (!s.empty()) s += "\r\n";
        s += std::to_string(r.Left) + '\t' + std::to_string(r.Top) + '\t' + std::to_string(r.Right) + '\t' + std::to_string(r.Bottom);
    }
    return s;
}

// ---- editing --------------------------------------------------------------------

std::int32_t TROIList::AppendROI(const TRect& R) {
    PXmlNode e = XmlData();
    if (!e) return -1;
    if (!XmlAddNode(e, "roi")) return -1;
    // The new element is expected at the end of the children. Clipping, the scan rectangle and the
    // modified mark are left to the callers.
    const std::int32_t index = Count() - 1;
    SetROI(index, R);
    SetSelected(index);
    return index;
}

void TROIList::AddROI(const TRect& R) {
    AppendROI(R);
    // Clips every readable region, not just the new one. In a 100 x 100 image {90, 90, 120, 120}
    // is cut to {90, 90, 100, 100}, while a region wholly outside is deleted again.
    ClipToImage();
    UpdateScanRect();
    Refresh();
    MarkModified();
}

void TROIList::AddAOI(const TRect& R) { AddROI({R.Left, R.Top, Sat32(std::int64_t(R.Right) + 1), Sat32(std::int64_t(R.Bottom) + 1)}); }

void TROIList::DeleteROI(std::int32_t Index) {
    if (PXmlNode n = Element(Index)) {
        if (n == FDragNode) FDragNode = nullptr;  // the drag ends with the region gone
        XmlDeleteNode(n);
    }
    // A list that was hidden becomes visible again once it is empty, so it does not stay hidden
    // for the next region.
    if (Count() == 0) SetVisible(true);
}

void TROIList::MergeROIs() {
    // Taken before FreeData removes the regions. The merged region is a new element with a
    // rectangle only; colours and captions of the old ones are not carried over.
    const TRect r = EncloseRect();
    if (IsEmptyRect(r)) return;
    FreeData();
    AppendROI(r);
    UpdateScanRect();
    MarkModified();
}

void TROIList::FreeData() {
    // Cleared before the base class frees the elements, as the pointer would otherwise outlive its
    // node.
    FDragNode = nullptr;
    TImageAttachment::FreeData();
    SetVisible(true);
}

void TROIList::ClearData(bool Silent) {
    FreeData();
    if (!Silent) UpdateScanRect();
}

void TROIList::UpdateScanRect() {
    if (!Displayed()) return;
    // The whole image is the fallback both for an empty list and for a first region whose numbers
    // do not convert.
    TRect scan = ImageAgent() ? ImageRect() : TRect{};
    if (PXmlNode first = Element(0)) {
        try {
            scan = ReadRect(first);
        } catch (const EConvertError&) {
        }
    }
    Viewer()->SetScanRect(scan);
    Refresh();
    SignalUpdate();
}

void TROIList::Refresh() {
    TImageAttachment::Refresh();
    // The repaint is taken to have wiped the band. Were the flag left set, EraseBand would XOR the
    // outline onto the fresh picture instead of removing it.
    if (Viewer()) FBandShown = false;
}

void TROIList::RefreshDisplayed() {
    if (Displayed()) Refresh();
}

void TROIList::ShowROIStatus(const TRect& R) {
    if (!FStatus) return;
    SignalStatus(IsEmptyRect(R) ? std::string()
                                : Format(LoadResString(SROISize), {std::int64_t(R.Right) - R.Left,
                                                                   std::int64_t(R.Bottom) - R.Top}));
}

void TROIList::ClipToImage() {
    const TArray image = Image();
    if (image.IsNull()) return;
    const TRect b = image.Rect();
    bool changed = false;
    const std::vector<TStored> regions = ReadAll();
    // Backwards, so that deleting region k does not shift the indices of those still to be
    // visited. The regions were read beforehand, so the edits do not disturb the loop.
    for (std::size_t k = regions.size(); k-- > 0;) {
        const TStored& s = regions[k];
        if (!s.Valid) continue;  // cannot say where it lies: left as it is
        const TRect i = Intersect(s.Region.Rect, b);
        if (IsEmptyRect(i)) {
            DeleteROI(std::int32_t(k));
            changed = true;
        } else if (i != s.Region.Rect) {
            SetROI(std::int32_t(k), i);
            changed = true;
        }
    }
    if (changed) UpdateScanRect();
}

// ---- painting and hit testing ------------------------------------------------------

void TROIList::Paint() {
    if (!Displayed() || Count() == 0 || !PreparePaint()) return;
    TArrayViewerInterface* viewer = Viewer();
    TCanvas* canvas = viewer->ViewCanvas();
    // The client area is brought into image coordinates once, so each region can be tested against
    // it before its own conversion and drawing.
    TRect view = DeviceToImage({0, 0, viewer->ClientWidth(), viewer->ClientHeight()});
    // the outline of a region just outside the view may reach into it by the adjustment
    const std::int32_t grow = 2 * FAdjust;
    view = {Sat32(std::int64_t(view.Left) - grow), Sat32(std::int64_t(view.Top) - grow),
            Sat32(std::int64_t(view.Right) + grow), Sat32(std::int64_t(view.Bottom) + grow)};
    for (const TStored& s : ReadAll()) {
        // The dragged region is represented by the band; drawing it here as well would show it at
        // its old place too.
        if (!s.Valid || s.Node == FDragNode) continue;
        if (IsEmptyRect(Intersect(s.Region.Rect, view))) continue;
        const TRect d = Offset(ImageToDevice(s.Region.Rect), FAdjust, FAdjust);
        DrawROI(*canvas, d, pmCopy, s.Region.Selected, s.Region.Color);
    }
}

void TROIList::DrawBand(const TRect& R) {
    TCanvas* canvas = ViewerCanvas();
    if (!canvas) return;
    // The device rectangle is remembered because XOR removes the band only when exactly the same
    // pixels are drawn again; converting R later could give others after a scroll.
    FBandRect = Offset(ImageToDevice(R), FAdjust, FAdjust);
    DrawROI(*canvas, FBandRect, pmXor, true, 0);
    FBandShown = true;
}

void TROIList::EraseBand() {
    if (!FBandShown) return;
    // Cleared even when there is no canvas, so a band is never drawn a second time by a later
    // call.
    FBandShown = false;
    if (TCanvas* canvas = ViewerCanvas()) DrawROI(*canvas, FBandRect, pmXor, true, 0);
}

bool TROIList::HitROI(std::int32_t x, std::int32_t y, bool SelectedOnly, std::int32_t& Index, THitRect& Pos) {
    Index = -1;
    Pos = hrNone;
    if (!Displayed() || Count() == 0) return false;
    TPoint p{x, y};
    if (!IPtoDP(&p, 1)) return false;
    const TROISettings& s = ROISettings();
    const std::vector<TStored> regions = ReadAll();
    const std::int32_t selected = SelectedOnly ? Selected() : -1;
    if (SelectedOnly && selected < 0) return false;
    // The first hit wins, so of overlapping regions the one with the lowest index is found. With
    // SelectedOnly the loop starts at the selected region and ends after it.
    for (std::size_t i = SelectedOnly ? std::size_t(selected) : 0; i < regions.size(); ++i) {
        if (regions[i].Valid) {
            Pos = HitRectPosition(ImageToDevice(regions[i].Region.Rect), p, s.HitDelta, s.GrabDelta);
            if (Pos != hrNone) {
                Index = std::int32_t(i);
                return true;
            }
        }
        if (SelectedOnly) break;
    }
    Pos = hrNone;
    return false;
}

bool TROIList::HitTest(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState, const TGUID&) {
    std::int32_t index;
    THitRect pos;
    return HitROI(Sat32(x), Sat32(y), false, index, pos);
}

TCursor TROIList::HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                            const TGUID& ATool) {
    std::int32_t index;
    THitRect pos;
    // Without a tool only the selected region changes the cursor, because a press on another one
    // merely selects it (see MouseDownEx).
    if (!HitROI(Sat32(x), Sat32(y), ATool.IsEmpty(), index, pos))
        return TImageAttachment::HitCursor(x, y, z, t, Keys, ATool);
    switch (pos) {
        case hrRect: return CursorDrag;
        case hrTL:
        case hrBR: return CursorSizeNWSE;
        case hrTR:
        case hrBL: return CursorSizeNESW;
        case hrCT:
        case hrCB:
        case hrTop:
        case hrBottom: return CursorSizeNS;
        default: return CursorSizeWE;
    }
}

// ---- mouse and keys ------------------------------------------------------------------

void TROIList::MouseDownEx(NativeInt X, NativeInt Y, NativeInt, NativeInt, TShiftState Keys, const TGUID& ATool) {
    if (FDragging) CancelDrag();  // the release of the last drag never came
    const std::int32_t x = Sat32(X), y = Sat32(Y);
    if (!Displayed() || !Viewer()->Image().Contains(TPoint{x, y})) return;
    // Tests all regions. On free ground FHitIndex is -1 and FHitPos is hrNone, so the selection
    // below is cleared unless the list waits for a replacement.
    HitROI(x, y, false, FHitIndex, FHitPos);
    // A list of one region keeps it (and its selection) until the new one has
    // a size: a click with the tool changes nothing.
    FReplaceOnDrawn = !FMultiROI && !ATool.IsEmpty() && FHitPos == hrNone;
    if (Selected() != FHitIndex && !FReplaceOnDrawn) {
        SetSelected(FHitIndex);
        RefreshDisplayed();
        if (ATool.IsEmpty()) return;  // with the cursor a press only selects
    }
    FDragPt1 = TPoint{x, y};
    FLogRect = TRect{};
    FDragging = true;
    SignalDragBegin();
    switch (FHitPos) {
        case hrNone:
            // With several regions allowed, a press on free ground drops the existing ones at
            // once, not on release; Shift or the Persistent setting keeps them.
            if (FMultiROI && !ROISettings().Persistent && !Keys.Contains(ssShift) && Count() > 0) {
                ClearData(false);
                MarkModified();  // the regions there were are gone
            }
            break;
        case hrRect: MoveBegin(x, y); break;
        default: ResizeBegin(x, y); break;
    }
}

void TROIList::MouseMoveEx(NativeInt X, NativeInt Y, NativeInt, NativeInt, TShiftState, const TGUID&) {
    if (!Displayed() || !FDragging) return;
    const std::int32_t x = Sat32(X), y = Sat32(Y);
    PreparePaint();
    // The old band must go before the view scrolls, since afterwards its remembered device pixels
    // no longer lie over the same picture.
    EraseBand();
    if (FAutoScroll) {
        TPoint p{Sat32(std::int64_t(x) + 1), Sat32(std::int64_t(y) + 1)};
        if (IPtoDP(&p, 1)) Viewer()->ScrollToXY(p.x, p.y, true);
        PreparePaint();
    }
    switch (FHitPos) {
        case hrNone:
            FLogRect = Intersect(Normalized(FDragPt1, {x, y}), ImageRect());
            // The old band is already erased, so a drag without area shows none.
            if (IsEmptyRect(FLogRect)) return;
            DrawBand(FLogRect);
            ShowROIStatus(FLogRect);
            break;
        case hrRect: MoveUpdate(x, y); break;
        default: ResizeUpdate(x, y); break;
    }
}

void TROIList::MouseUpEx(NativeInt X, NativeInt Y, NativeInt, NativeInt, TShiftState, const TGUID&) {
    if (!FDragging) return;
    if (!Displayed()) {
        CancelDrag();
        return;
    }
    const std::int32_t x = Sat32(X), y = Sat32(Y);
    // The drag state has to be reset on failure too; otherwise FDragging would stay set and later
    // moves would continue a finished drag.
    try {
        PreparePaint();
        EraseBand();
        if (FHitPos == hrRect) {
            MoveEnd(x, y);
        } else if (FHitPos != hrNone) {
            ResizeEnd(x, y);
        } else {
            FLogRect = Intersect(Normalized(FDragPt1, {x, y}), ImageRect());
            if (!IsEmptyRect(FLogRect)) {
                if (!FMultiROI) ClearData(false);  // the new region replaces the one there was
                AppendROI(FLogRect);               // the new region is selected
                MarkModified();
            }
            UpdateScanRect();
            ShowROIStatus({});
        }
    } catch (...) {
        EndDrag();
        throw;
    }
    EndDrag();
}

void TROIList::EndDrag() {
    // CommitDrag has already cleared FDragNode when it ran, so a node still set here means that
    // the move or resize was cancelled or failed. It is read before being cleared below.
    const bool restore = FDragNode != nullptr;
    FDragNode = nullptr;
    FDragging = false;
    FDragPt1 = FDragPt2 = TPoint{};
    FLogRect = TRect{};
    FReplaceOnDrawn = false;
    if (restore) RefreshDisplayed();  // a failed end shows the region where it was
    // Sent last, when the drag state is already reset.
    SignalDragEnd();
}

void TROIList::CancelDrag() {
    // Moving and resizing write nothing to the element before CommitDrag, so removing the band and
    // repainting is enough to bring the old region back.
    if (FBandShown) {
        PreparePaint();
        EraseBand();
    }
    ShowROIStatus({});
    EndDrag();
}

void TROIList::ReleaseTool(const TGUID& Tool) {
    if (FDragging) CancelDrag();
    TImageAttachment::ReleaseTool(Tool);
}

void TROIList::CommitDrag(const TRect& R) {
    // Looked up by node, since the index found at the press is wrong once the list has changed
    // during the drag. A region that is gone gives -1 and nothing is stored.
    const std::int32_t index = IndexOfElement(FDragNode);
    // Cleared before UpdateScanRect repaints, so that Paint shows the region again.
    FDragNode = nullptr;
    if (index >= 0) {
        if (IsEmptyRect(R)) {
            DeleteROI(index);  // resized to nothing
            MarkModified();
        } else {
            // The comparison has to come before SetROI overwrites the stored rectangle.
            if (R != ROI(index)) MarkModified();  // a drag back to where it was changes nothing
            SetROI(index, R);                     // colour, caption and place stay
            SetSelected(index);
        }
    }
    UpdateScanRect();
    ShowROIStatus({});
}

void TROIList::MoveBegin(std::int32_t x, std::int32_t y) {
    FLogRect = ROI(FHitIndex);
    // Set before the repaint, so that Paint leaves the region out. The band follows afterwards,
    // because Refresh marks it as not shown.
    FDragNode = Element(FHitIndex);
    RefreshDisplayed();  // shown as the rubber band only
    ShowROIStatus(FLogRect);
    PreparePaint();
    DrawBand(FLogRect);
    FDragPt1 = FDragPt2 = TPoint{x, y};
}

TRect TROIList::MovedRect(std::int32_t x, std::int32_t y) {
    FDragPt2 = TPoint{x, y};
    TRect r = Offset(FLogRect, std::int64_t(FDragPt2.x) - FDragPt1.x, std::int64_t(FDragPt2.y) - FDragPt1.y);
    const TRect b = ImageRect();
    // A region pushed over an edge is shifted back at its full size: in an image 100 wide, 94..104
    // becomes 90..100.
    if (r.Left < 0) r = Offset(r, -std::int64_t(r.Left), 0);
    if (r.Top < 0) r = Offset(r, 0, -std::int64_t(r.Top));
    if (r.Right > b.Right) r = Offset(r, std::int64_t(b.Right) - r.Right, 0);
    if (r.Bottom > b.Bottom) r = Offset(r, 0, std::int64_t(b.Bottom) - r.Bottom);
    // Each step starts from the last pointer position and the corrected rectangle. If 80..90 is
    // dragged from x = 85 to 99 it stops at 90..100; going back to 95 moves it at once by -4 to
    // 86..96.
    FDragPt1 = FDragPt2;
    return r;
}

void TROIList::MoveUpdate(std::int32_t x, std::int32_t y) {
    FLogRect = MovedRect(x, y);
    DrawBand(FLogRect);
    ShowROIStatus(FLogRect);
}

void TROIList::MoveEnd(std::int32_t x, std::int32_t y) {
    FLogRect = MovedRect(x, y);
    CommitDrag(FLogRect);
}

void TROIList::ResizeBegin(std::int32_t x, std::int32_t y) {
    FLogRect = ROI(FHitIndex);
    FDragNode = Element(FHitIndex);
    RefreshDisplayed();
    PreparePaint();
    DrawBand(FLogRect);
    ShowROIStatus(FLogRect);
    const TRect& r = FLogRect;
    const TPoint tl{r.Left, r.Top}, tr{r.Right, r.Top}, bl{r.Left, r.Bottom}, br{r.Right, r.Bottom};
    // FDragPt1 becomes the corner that stays fixed and FDragPt2 the opposite one that follows the
    // pointer. For a side or its middle handle, ResizedRect later changes just one coordinate of
    // FDragPt2.
    switch (FHitPos) {
        case hrTL: FDragPt1 = br, FDragPt2 = tl; break;
        case hrTR:
        case hrCT:
        case hrTop: FDragPt1 = bl, FDragPt2 = tr; break;
        case hrBL:
        case hrCL:
        case hrLeft: FDragPt1 = tr, FDragPt2 = bl; break;
        default: FDragPt1 = tl, FDragPt2 = br; break;
    }
}

TRect TROIList::ResizedRect(std::int32_t x, std::int32_t y) {
    switch (FHitPos) {
        case hrTL:
        case hrTR:
        case hrBL:
        case hrBR: FDragPt2 = TPoint{x, y}; break;
        case hrCL:
        case hrCR:
        case hrLeft:
        case hrRight: FDragPt2.x = x; break;
        default: FDragPt2.y = y; break;
    }
    // Dragging past the fixed corner turns the rectangle over. For {10, 10, 50, 40} held at the
    // top, y = 20 gives {10, 20, 50, 40} and y = 60 gives {10, 40, 50, 60}.
    return Intersect(Normalized(FDragPt1, FDragPt2), ImageRect());
}

void TROIList::ResizeUpdate(std::int32_t x, std::int32_t y) {
    FLogRect = ResizedRect(x, y);
    if (IsEmptyRect(FLogRect)) return;
    DrawBand(FLogRect);
    ShowROIStatus(FLogRect);
}

void TROIList::ResizeEnd(std::int32_t x, std::int32_t y) {
    FLogRect = ResizedRect(x, y);
    CommitDrag(FLogRect);
}

void TROIList::NullClick(NativeInt, NativeInt, NativeInt, NativeInt, TShiftState) {
    SetSelected(-1);
    // SetSelected does not repaint, so the handles of the deselected region would stay on screen.
    RefreshDisplayed();
}

void TROIList::KeyDownEx(std::uint16_t& Key, TShiftState, const TGUID& ATool) {
    if (!Displayed() || Count() == 0) return;
    const std::int32_t selected = Selected();
    // Delete works with every tool as long as a region is selected; the keys further down need the
    // list's own tool.
    if (Key == VK_DELETE && selected >= 0) {
        DeleteROI(selected);
        UpdateScanRect();
        MarkModified();
        // Zero marks the key as used up.
        Key = 0;
        return;
    }
    if (ATool != ClassGuid()) return;
    switch (Key) {
        case VK_BACK:
            // Backspace removes the last region of the list, whether it is selected or not.
            DeleteROI(Count() - 1);
            UpdateScanRect();
            MarkModified();
            Key = 0;
            break;
        case VK_PRIOR:
        case VK_LEFT:
        case VK_UP:
            // The selection stops at both ends instead of wrapping, and with nothing selected (-1)
            // neither direction picks a region.
            if (selected > 0) SetSelected(selected - 1);
            RefreshDisplayed();
            Key = 0;
            break;
        case VK_NEXT:
        case VK_RIGHT:
        case VK_DOWN:
            if (selected >= 0 && selected < Count() - 1) SetSelected(selected + 1);
            RefreshDisplayed();
            Key = 0;
            break;
        default: break;
    }
}
