#pragma once
// The common ground of the attachments of image documents and viewers
// (TImageAttachment), and the press-drag-release shapes (line, circle) on
// which the scale bar, the line profile and the dropper are built.
//
// An image attachment finds its viewer (the owner of its list when that is a
// viewer, else the viewer of its image document's window), converts points
// through it, paints only while Displayed (visible and with a viewer) and
// keeps its geometry inside the image whenever the document's image changes.
//
// While a shape is dragged a rubber band is drawn in pmXor (black, gaps
// white) and whatever was drawn is drawn once more to erase it; the length
// shows as status text; the release hands both points to Execute and to
// OnShapeUpdate. Painted points sit at the centre of magnified pixels (Adjust).

#include <cstdint>

#include "core/EventClasses.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/LazyEvents.h"
#include "core/XmlDefs.h"
#include "display/Canvas.h"
#include "documents/Attachments.h"

class TArrayViewerInterface;

// Screen cursor numbers (the cursor table of platform/widgets/Cursors.h).
inline constexpr TCursor CursorCross = -3;
inline constexpr TCursor CursorSizeNESW = -6;
inline constexpr TCursor CursorSizeNS = -7;
inline constexpr TCursor CursorSizeNWSE = -8;
inline constexpr TCursor CursorSizeWE = -9;
inline constexpr TCursor CursorDrag = -12;
inline constexpr TCursor CursorDragRoi = 1;
inline constexpr TCursor CursorProfile = 10;
inline constexpr TCursor CursorDropper = 11;

// Nearest integer, ties to even.
std::int32_t RoundToEven(double Value);

// Items kept as the children of an element in order (regions, markers); the
// selected one carries "selected"="1". The index of the first child that
// carries it, -1 when none does or for nil.
std::int32_t SelectedChild(PXmlNode List);
// Takes "selected" off child Old and puts "selected"="1" on child New, each
// only when it is a child.
void MoveSelectedChild(PXmlNode List, std::int32_t Old, std::int32_t New);

class TImageAttachment : public TAttachment {
public:
    // Unsubscribes from its document.
    ~TImageAttachment() override;

    // The attachment's document when it is an image document, else nil.
    TAgentInterface* ImageAgent() const;
    TArrayViewerInterface* Viewer() const { return FindViewer(); }
    // The document's image, else the viewer's, else Null (a shallow copy).
    TArray Image() const;
    bool Displayed() const;
    // Half an image pixel on screen, truncated: zoom / 200 (0 without display).
    std::int32_t Adjust() const;

    // Brings the attachment's geometry inside the image; nothing here.
    virtual void ClipToImage() {}
    // False unless Displayed; else stores Adjust for the paint.
    virtual bool PreparePaint();
    // Repaints the viewer at once.
    virtual void Refresh();
    // In place through the viewer; false (points untouched) unless Displayed.
    virtual bool DPtoIP(TPoint* Points, std::int32_t Count);
    virtual bool IPtoDP(TPoint* Points, std::int32_t Count);
    virtual bool IPtoZP(TPoint* Points, std::int32_t Count);

    void UpdateData() override;
    void AddAgentEvents() override;
    void RemoveAgentEvents() override;

protected:
    using TAttachment::TAttachment;
    void HandleImageUpdate(TAgentInterface* Sender) { ClipToImage(); }
    // The viewer's canvas; nil without a viewer.
    TCanvas* ViewerCanvas() const;

    bool FAutoScroll = false;
    std::int32_t FAdjust = 0;
};

class TImageShapeAttachment : public TImageAttachment {
public:
    // What the finished drag does (also for a click: P1 = P2).
    virtual void Execute(TPoint P1, TPoint P2, TShiftState Keys) = 0;
    virtual void SignalShapeUpdate(TPoint P1, TPoint P2, TShiftState Keys) {
        FOnShapeUpdate.Send(this, P1, P2, Keys);
    }
    // The distance of the two points (exact in 64 bits, as a float).
    virtual float GetShapeLength(TPoint P1, TPoint P2) const;
    virtual void DrawShape(TPoint P1, TPoint P2, TPenMode Mode, TColor Color, TColor Fill) = 0;
    virtual void ShowShapeStatus(TPoint P1, TPoint P2) = 0;
    TShapeEvents* OnShapeUpdate() { return FOnShapeUpdate.Get(); }

    void MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) override;
    void MouseMove(std::int32_t x, std::int32_t y, TShiftState Keys) override;
    void MouseUp(std::int32_t x, std::int32_t y, TShiftState Keys) override;

    bool Dragging() const { return FDragging; }

protected:
    using TImageAttachment::TImageAttachment;
    // Whether (x, y) lies on the viewer's image.
    bool OnImage(std::int32_t x, std::int32_t y) const;
    // Draws the rubber band of the current points, or erases the one on screen.
    void DrawRubberBand();
    void EraseRubberBand();
    // The status text of a line: its length in pixels, empty for a point.
    void ShowLineStatus(TPoint P1, TPoint P2);

    bool FDragging = false;
    TPoint FBeginPt, FEndPt;

private:
    bool FBandShown = false;  // a rubber band is on screen at FBandBegin, FBandEnd
    TPoint FBandBegin, FBandEnd;
    TLazyEvents<TShapeEvents> FOnShapeUpdate;
};

class TImageLineAttachment : public TImageShapeAttachment {
public:
    // A dotted line: Color with gaps of Fill.
    void DrawShape(TPoint P1, TPoint P2, TPenMode Mode, TColor Color, TColor Fill) override;
    void ShowShapeStatus(TPoint P1, TPoint P2) override { ShowLineStatus(P1, P2); }

protected:
    using TImageShapeAttachment::TImageShapeAttachment;
};

class TImageCircleAttachment : public TImageShapeAttachment {
public:
    // A disc of Fill without outline, centred on P1, its edge through P2.
    void DrawShape(TPoint P1, TPoint P2, TPenMode Mode, TColor Color, TColor Fill) override;
    void ShowShapeStatus(TPoint P1, TPoint P2) override { ShowLineStatus(P1, P2); }
    // The square around P1 of the radius |P2 - P1| (nearest integer, ties to even).
    virtual TRect GetCircleRect(TPoint P1, TPoint P2) const;

protected:
    using TImageShapeAttachment::TImageShapeAttachment;
};
