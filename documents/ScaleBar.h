#pragma once
// The scale bar attachment ("scalebar"): the spatial calibration of an image
// document (TScaleInfo), a calibrated bar with its caption painted in a corner
// of the image and burned into published images, and the measuring markers:
// straight lines on the image labelled with their length in calibrated units
// (in pixels while the image is not calibrated).
//
// Stored form: the calibration children ("pixellength" ... "showbar"), then
// "scalemarkers" with one "line" per marker ("x1", "y1", "x2", "y2"; the
// attribute "selected"="1" on the selected one, "label"="0" on one whose
// label is hidden). A marker's index is its position.
//
// Tools: with the scale tool (the class GUID) a drag calibrates through the
// scale information dialog (an Alt-drag only measures); with the marker tool
// and with no tool the user draws, selects, moves, resizes and deletes
// markers. Markers being dragged are drawn in pmXor and always erased.

#include <cstdint>
#include <functional>
#include <string>

#include "core/ScaleDefs.h"
#include "display/HitTesting.h"
#include "documents/ImageAttachments.h"

// The scale information dialog: edits Info for the document and answers its
// modal result (1: OK). The scale-bar commands install it; with none installed
// every edit is cancelled.
using TScaleInfoEditor = std::function<int(TAgentInterface* Agent, TScaleInfo& Info)>;
TScaleInfoEditor& ScaleInfoEditor();

// Cursor numbers of the two tools.
inline constexpr TCursor CursorScale = 8;
inline constexpr TCursor CursorMarker = 9;

// The bar in R: its upper half black, its lower half white, outlined black.
void DrawScaleBar(TCanvas& Canvas, const TRect& R);
// Text with its top-left corner at Pt in the scale text font at Size points.
void DrawScaleText(TCanvas& Canvas, const std::string& Text, TPoint Pt, std::int32_t Size, TColor PenColor,
                   TColor BrushColor);
// A marker: its line, then squares at its ends when selected (with the grab
// handles setting), else circles (with the nibs setting). Thick: the burned form.
void DrawMarker(TCanvas& Canvas, const TLine& L, bool Selected, TPenMode Mode, TPenStyle Style, TColor Color,
                TColor Fill, bool Thick);

class TScaleBar : public TImageLineAttachment {
public:
    static TGUID ClassGuid() { return ScaleBarClassId; }
    static std::string ClassName();
    static RawByteString ClassXmlName() { return ScaleBarXmlName; }
    static TAttachmentInterfaceClass Class() { return ClassRefInstance<TAttachmentClassOf<TScaleBar>>(); }

    // Actions [aaList, aaPaint, aaBurn, aaDuplicate, aaDelete], visible; status,
    // labels and several markers enabled.
    explicit TScaleBar(bool Local);
    ~TScaleBar() override;

    // --- calibration ---
    // The calibration in the element; Null without one.
    TScaleInfo Info();
    // Rewrites the calibration, keeping the markers; nothing without an
    // element or for one without a parent (local data).
    void SetInfo(const TScaleInfo& Value);
    virtual void ClearScaleBar(bool Silent);
    virtual void ClearMarkers(bool Silent);
    // Removes a calibration (marking the document modified).
    virtual void Reset();
    virtual void Erase() { Refresh(); }
    virtual void UpdateDisplay();
    // The dialog on the calibration; OK stores it.
    virtual void Edit();
    // A length of the bar in units; 0 or less hides the bar and keeps the length.
    virtual void SetBarLength(double BL);

    // --- layout ---
    // With ScaleAdjustBurn: the burned bar height and caption size for the image.
    void GetAutoSizes(std::int32_t& BarHeight, std::int32_t& FontSize) const;
    // Box, bar and caption on screen (device pixels); all empty when not
    // displayed, not paintable or at a position outside 0..3.
    void GetBarLayout(TRect& Box, TRect& Bar, TRect& Caption);
    // The same on a bitmap of Size, measured with Canvas; FontSize: the caption's.
    void GetBurnLayout(TCanvas& Canvas, TSize Size, TRect& Box, TRect& Bar, TRect& Caption, std::int32_t& FontSize);
    void PaintBar(TRect R, bool ImageCoords);
    void PaintText(const std::string& Text, TPoint Pt, bool ImageCoords);

    // --- markers ---
    // "scalemarkers", made when missing; nil without an element.
    PXmlNode XmlMarkerData();
    std::int32_t Count();
    // Marker i in image pixels (the null line outside the list); a coordinate
    // that is no integer raises EConvertError.
    TLine Marker(std::int32_t i);
    void SetMarker(std::int32_t i, const TLine& L);
    TLine MarkerDP(std::int32_t i);
    // "%.1f pixels", or "%.1f <unit>" when calibrated; empty for a null line.
    std::string MarkerText(std::int32_t i);
    bool MarkerLabelVisible(std::int32_t i);
    void SetMarkerLabelVisible(std::int32_t i, bool Value);
    std::int32_t Selected();
    void SetSelected(std::int32_t Value);
    // Appends L, selects it, marks the document modified; its index (-1 when none).
    virtual std::int32_t AddMarker(const TLine& L);
    virtual void DeleteMarker(std::int32_t i);
    // The marker under the image point (x, y): its index and the part hit.
    virtual bool HitMarker(std::int32_t x, std::int32_t y, bool SelectedOnly, std::int32_t& Index, THitLine& Pos);
    // The label of marker i centred on it (device pixels); empty when not shown.
    virtual TRect GetMarkerLabelRect(std::int32_t i);
    // The burned label: its box, the marker's box grown by the nib size, and both.
    void GetBurnLabelRect(TCanvas& Canvas, std::int32_t i, TRect& Union, TRect& LineBox, TRect& Label,
                          std::int32_t& FontSize);
    virtual void SignalMarkerSelect(std::int32_t Index);
    void SignalMarkerSelect() { SignalMarkerSelect(Selected()); }
    // The marker the mouse is drawing, moving or resizing, in image pixels,
    // while it is held (it is out of the list until released); false otherwise.
    // Each step of such a drag is announced on the server's bus as
    // EventMarkerDrag (the marker's index when it was grabbed, -1 for a new one).
    bool DraggedMarker(TLine& L) const;
    bool EnableStatus() const { return FEnableStatus; }
    // Off keeps only the first marker.
    void SetEnableMulti(bool Value);
    TAttachmentIndexEvents* OnMarkerSelect() { return FOnMarkerSelect.Get(); }

    // --- attachment ---
    void ClearData(bool Silent) override;
    void Paint() override;
    void Burn(TBitmap* Bitmap) override;
    bool BurnReady() const override;
    bool HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys, const TGUID& ATool) override;
    TCursor HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                      const TGUID& ATool) override;
    void MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) override;
    void MouseUp(std::int32_t x, std::int32_t y, TShiftState Keys) override;
    void MouseDownEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                     const TGUID& ATool) override;
    void MouseMoveEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                     const TGUID& ATool) override;
    void MouseUpEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                   const TGUID& ATool) override;
    void NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) override;
    void KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) override;
    bool IsOwner(const TGUID& Id) const override { return Id == ClassGuid() || Id == MarkerToolId; }
    bool Accepts(const TGUID& Tool) const override { return IsOwner(Tool); }
    TGUID SubTool() const override { return FSubTool.IsEmpty() ? ClassGuid() : FSubTool; }
    void SetSubTool(const TGUID& Value) override {
        if (Accepts(Value)) FSubTool = Value;
    }
    TCursor Cursor() const override;
    // Deletes markers with an end outside the image.
    void ClipToImage() override;
    // End of a scale-tool drag: the dialog with the dragged length.
    void Execute(TPoint P1, TPoint P2, TShiftState Keys) override;
    void ShowShapeStatus(TPoint P1, TPoint P2) override;

protected:
    virtual void MoveBegin(std::int32_t x, std::int32_t y);
    virtual void MoveUpdate(std::int32_t x, std::int32_t y);
    virtual void MoveEnd(std::int32_t x, std::int32_t y);
    virtual void ResizeBegin(std::int32_t x, std::int32_t y);
    virtual void ResizeUpdate(std::int32_t x, std::int32_t y);
    virtual void ResizeEnd(std::int32_t x, std::int32_t y);
    // The dragged marker in pmXor; drawing again erases it.
    void DrawLogMarker(const TLine& L, bool Selected);

private:
    // Marker i when its coordinates can be read; false otherwise.
    bool TryMarker(std::int32_t i, TLine& L);
    PXmlNode MarkerNode(std::int32_t i);
    void EditInfo(TScaleInfo I);
    void ShowLog(const TLine& L);  // draws L as the dragged marker
    void SignalMarkerDrag();       // the dragged marker moved: EventMarkerDrag
    void HideLog();                // erases what ShowLog drew
    // Puts the dragged marker back: unchanged at its old place, else at the end.
    void StoreDragged();
    TLine ClampToImage(TLine L) const;

    TGUID FSubTool;
    std::int32_t FHitIndex = -1;
    THitLine FHitPos = hlNone;
    TLine FLogLine;
    bool FLabel = true;
    bool FEnableStatus = false;
    bool FEnableLabels = true;
    bool FEnableMulti = true;
    // what the XOR layer shows of the dragged marker
    bool FLogShown = false;
    TLine FLogDrawn;
    // the marker as it was when its move or resize began
    TLine FOrigLine;
    bool FOrigLabel = true;
    bool FOrigModified = false;
    PXmlNode FOrigNode = nullptr;  // a copy of its element, owned
    TLazyEvents<TAttachmentIndexEvents> FOnMarkerSelect;
};
