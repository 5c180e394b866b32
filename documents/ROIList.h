#pragma once
// The regions of interest of an image document (TROIList): rectangles kept
// as "roi" children of the element "roilist", each with "x", "y", "xsize" and
// "ysize" (left, top, width, height in decimal), an optional "color"
// attribute (documents' colour notation, core/ColorIdents.h), "selected"="1"
// on the selected one and an optional child "caption". A region's index is
// its position; region 0 is the scan rectangle from which the viewer takes
// its display range. Rectangles are image pixels, right and bottom exclusive.
//
// With the ROI tool the user draws new regions, moves and resizes them by
// their inside, edges and eight handles, and deletes or steps through them
// with keys; with the plain cursor a press on a region only selects it
// first. A region being moved or resized stays in the list (with its colour,
// caption and place) and is only left out of painting until the drag ends;
// a drag that never sees its release changes nothing.
//
// A "roi" element whose numbers do not convert raises EConvertError to the
// callers of ROI, Region and what is built on them, but painting, hit
// testing and clipping skip it. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/TypeUtils.h"
#include "display/Canvas.h"
#include "display/HitTesting.h"
#include "documents/ImageAttachments.h"

// One region with its attributes.
struct TRegion {
    TRect Rect;
    TColor Color = 0;  // 0 (black) when none is stored
    bool Selected = false;
    std::string Caption;
    bool operator==(const TRegion&) const = default;
};

// The outline of R (device pixels, right and bottom exclusive) dotted in
// Color with white gaps, in Mode; with Handles (and the GrabHandles setting)
// the eight grab squares, solid.
void DrawROI(TCanvas& Canvas, const TRect& R, TPenMode Mode, bool Handles, TColor Color);

class TROIList : public TImageAttachment {
public:
    static TGUID ClassGuid() { return ROIListClassId; }
    static std::string ClassName();
    static RawByteString ClassXmlName() { return ROIListXmlName; }
    static TAttachmentInterfaceClass Class() { return ClassRefInstance<TAttachmentClassOf<TROIList>>(); }

    // Actions [aaList, aaPaint, aaDuplicate, aaClipboard, aaDelete, aaRecord],
    // visible, auto-scrolling, several regions, status texts.
    explicit TROIList(bool Local);

    // Dragging a region's edge or handle, or its inside; only x and y are used.
    virtual void ResizeBegin(std::int32_t x, std::int32_t y);
    virtual void ResizeUpdate(std::int32_t x, std::int32_t y);
    virtual void ResizeEnd(std::int32_t x, std::int32_t y);
    virtual void MoveBegin(std::int32_t x, std::int32_t y);
    virtual void MoveUpdate(std::int32_t x, std::int32_t y);
    virtual void MoveEnd(std::int32_t x, std::int32_t y);

    // Appends R, cuts the regions to the image, updates the scan rectangle.
    virtual void AddROI(const TRect& R);
    // The same for an area with inclusive right and bottom.
    virtual void AddAOI(const TRect& R);
    virtual void SignalROISelect(std::int32_t Index);
    // Appends R as a new selected region; its index, -1 without an element.
    virtual std::int32_t AppendROI(const TRect& R);
    virtual void DeleteROI(std::int32_t Index);
    // One region enclosing all of them.
    virtual void MergeROIs();
    // The viewer's scan rectangle := ScanRect (a region 0 that does not read
    // gives the whole image), repaint, update signal; only when displayed.
    virtual void UpdateScanRect();
    virtual void RefreshDisplayed();
    // "ROI size: w x h", or an empty status text for an empty R.
    virtual void ShowROIStatus(const TRect& R);
    virtual TRect ImageToDevice(const TRect& R);
    virtual TRect DeviceToImage(const TRect& R);
    // The first region (or the selected one only) whose device rectangle has
    // (x, y) within the hit tolerance, and the zone hit.
    virtual bool HitROI(std::int32_t x, std::int32_t y, bool SelectedOnly, std::int32_t& Index, THitRect& Pos);

    std::int32_t Count();
    TRect ROI(std::int32_t Index);
    // Replaces the four numbers of region Index; attributes and caption stay.
    void SetROI(std::int32_t Index, const TRect& Value);
    TRect AOI(std::int32_t Index);
    TRegion Region(std::int32_t Index);
    void SetRegion(std::int32_t Index, const TRegion& Value);
    // The last "roi" element, nil when none.
    PXmlNode Last();
    TRect EncloseRect();
    TRect EncloseArea();
    // Region 0, else the whole image of the document, else empty.
    TRect ScanRect();
    TRectArray List();
    std::int32_t Selected();
    void SetSelected(std::int32_t Value);
    TAttachmentIndexEvents* OnROISelect() { return FOnROISelect.Get(); }
    void SetAllowMultiROI(bool Value) { FMultiROI = Value; }
    bool Dragging() const { return FDragging; }

    // Every region goes; the list becomes visible.
    void FreeData() override;
    void ClearData(bool Silent) override;
    void Paint() override;
    bool HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys, const TGUID& ATool) override;
    TCursor HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                      const TGUID& ATool) override;
    void MouseDownEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                     const TGUID& ATool) override;
    void MouseMoveEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                     const TGUID& ATool) override;
    void MouseUpEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                   const TGUID& ATool) override;
    void NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) override;
    void KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) override;
    // Ends a drag that is still open, then gives up the tool.
    void ReleaseTool(const TGUID& Tool) override;
    // Left, top, right, bottom of each region, TAB between them, CR LF between regions.
    RawByteString TextData() const override;
    bool Hidden() const override;
    bool IsSelected() const override;
    std::string Caption() const override;
    TCursor Cursor() const override { return CursorDragRoi; }
    // Deletes the regions outside the image, cuts those partly outside.
    void ClipToImage() override;
    // Repaints; a repaint takes a rubber band off the screen.
    void Refresh() override;

private:
    PXmlNode Element(std::int32_t Index);
    std::int32_t IndexOfElement(PXmlNode Node);
    // The regions as stored, read once; Valid false where a number does not convert.
    struct TStored {
        TRegion Region;
        bool Valid;
        PXmlNode Node;
    };
    std::vector<TStored> ReadAll();
    TRect ImageRect();
    void DrawBand(const TRect& R);
    void EraseBand();
    // A drag that ends: the dragged region takes R (or goes when R is empty).
    void CommitDrag(const TRect& R);
    void EndDrag();
    void CancelDrag();
    TRect MovedRect(std::int32_t x, std::int32_t y);
    TRect ResizedRect(std::int32_t x, std::int32_t y);

    bool FDragging = false;
    THitRect FHitPos = hrNone;
    std::int32_t FHitIndex = -1;
    PXmlNode FDragNode = nullptr;  // the region being moved or resized (compared, never read)
    TPoint FDragPt1, FDragPt2;
    TRect FLogRect;
    bool FBandShown = false;  // a rubber band is on screen at FBandRect (device pixels)
    TRect FBandRect;
    bool FMultiROI = true, FStatus = true;
    bool FReplaceOnDrawn = false;  // the press began a region that replaces the list's one
    TLazyEvents<TAttachmentIndexEvents> FOnROISelect;
};
