#pragma once
// The line profile (the line along which an intensity profile is taken, kept
// as "P1" and "P2" in its element and drawn dotted), the dropper (a disc
// dragged from a centre; it keeps nothing and is always local) and the
// crosshair (lines with ticks across the image, crossing at its centre or at
// a clicked point; it keeps nothing).

#include "documents/ImageAttachments.h"

class TLineProfile : public TImageLineAttachment {
public:
    static TGUID ClassGuid() { return LineProfileClassId; }
    static std::string ClassName();
    static RawByteString ClassXmlName() { return LineProfileXmlName; }
    static TAttachmentInterfaceClass Class() { return ClassRefInstance<TAttachmentClassOf<TLineProfile>>(); }

    // Actions [aaList, aaPaint, aaDuplicate, aaDelete], visible, red dotted with white.
    explicit TLineProfile(bool Local);

    // Forgets the line, repaints, marks the document modified, signals the update.
    virtual void Reset();
    virtual void Erase() { Refresh(); }
    // The stored end points; (0, 0) for a point that is not stored. They are
    // kept as the user or the file gave them, also outside the image (a
    // rotation and its undo leave them where they were).
    virtual void GetEndpoints(TPoint& P1, TPoint& P2);
    // The stored end points moved into the image (each to its nearest pixel),
    // as the line is drawn and its profile taken; stored points without an image.
    void GetImageEndpoints(TPoint& P1, TPoint& P2);
    virtual void SetEndpoints(TPoint P1, TPoint P2);
    TPoint Pt1();
    TPoint Pt2();

    // Forgets the line and repaints.
    void ClearData(bool Silent) override;
    void Paint() override;
    // Forgets the line, then begins a new drag.
    void MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) override;
    TCursor Cursor() const override { return CursorProfile; }
    // Stores a line of non-zero length, repaints, marks the document modified.
    void Execute(TPoint P1, TPoint P2, TShiftState Keys) override;

private:
    TColor FColor1 = 0x0000FF, FColor2 = 0xFFFFFF;
};

class TDropper : public TImageCircleAttachment {
public:
    static TGUID ClassGuid() { return DropperClassId; }
    static std::string ClassName();
    static RawByteString ClassXmlName() { return DropperXmlName; }
    static TAttachmentInterfaceClass Class() { return ClassRefInstance<TAttachmentClassOf<TDropper>>(); }

    // Always local (Local is ignored): never stored in a document. Actions [aaPaint], visible.
    explicit TDropper(bool Local);
    TCursor Cursor() const override { return CursorDropper; }
    void Execute(TPoint P1, TPoint P2, TShiftState Keys) override {}
};

// Draws the crosshair crossing at C over R (device pixels) with TickCount
// ticks per image extent, each 2 × TickSize + 1 long.
void DrawCrosshair(TCanvas& Canvas, TPoint C, const TRect& R, TColor Color, TColor Fill, TPenStyle Style,
                   TPenMode Mode, std::int32_t TickCount, std::int32_t TickSize);

class TCrosshair : public TImageAttachment {
public:
    static TGUID ClassGuid() { return CrosshairClassId; }
    static std::string ClassName();
    static RawByteString ClassXmlName() { return CrosshairXmlName; }
    static TAttachmentInterfaceClass Class() { return ClassRefInstance<TAttachmentClassOf<TCrosshair>>(); }

    // Actions [aaList, aaPaint], not visible; colour and pen mode from the
    // reticle settings (a mode outside 0..15 is copy).
    explicit TCrosshair(bool Local);

    virtual void Erase() { Refresh(); }
    TPoint Target() const { return FTarget; }
    // Each setter stores a different value and repaints.
    virtual void SetTarget(TPoint Value);
    TColor Color() const { return FColor; }
    virtual void SetColor(TColor Value);
    TColor Fill() const { return FFill; }
    TPenStyle Style() const { return FStyle; }
    virtual void SetStyle(TPenStyle Value);
    TPenMode Mode() const { return FMode; }
    virtual void SetMode(TPenMode Value);
    std::int32_t TickCount() const { return FTickCount; }
    virtual void SetTickCount(std::int32_t Value);
    std::int32_t TickSize() const { return FTickSize; }
    // Displayed; setting it shows or hides the crosshair.
    virtual bool Enabled() const { return Displayed(); }
    virtual void SetEnabled(bool Value);

    void Paint() override;
    // A click moves the crossing point; Shift or Ctrl returns it to the centre.
    void MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) override;
    TCursor Cursor() const override { return CursorCross; }

private:
    template <class T>
    void Change(T& Field, T Value);

    TPoint FTarget{-1, -1};
    TColor FColor;
    TColor FFill = 0;
    TPenMode FMode;
    TPenStyle FStyle = psSolid;
    std::int32_t FTickCount = 16;
    std::int32_t FTickSize = 8;
};
