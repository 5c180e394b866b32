#pragma once
// The drawing surface of attachments: a pen, a brush and a font, and the
// primitives that draw with them. The same attachment code paints on a
// viewer, burns into a bitmap and is checked against a recording canvas in
// tests, so nothing here names the window system.
//
// Coordinates are device pixels of the surface. Lines leave out their end
// pixel. Pen modes are the sixteen raster operations of a pen on the
// destination, by ordinal (a stored setting holds the ordinal): pmXor inverts
// with white and restores what was there when drawn twice. A dotted pen fills
// its gaps with the brush colour. Text is drawn black on the brush colour.

#include <cstdint>
#include <string>

#include "core/ControlDefs.h"
#include "core/TypeDefs.h"

enum TPenMode : std::uint8_t {
    pmBlack = 0,
    pmWhite = 1,
    pmNop = 2,
    pmNot = 3,
    pmCopy = 4,
    pmNotCopy = 5,
    pmMergePenNot = 6,
    pmMaskPenNot = 7,
    pmMergeNotPen = 8,
    pmMaskNotPen = 9,
    pmMerge = 10,
    pmNotMerge = 11,
    pmMask = 12,
    pmNotMask = 13,
    pmXor = 14,
    pmNotXor = 15,
};

// A pen mode from a stored ordinal; anything outside 0..15 is pmCopy.
constexpr TPenMode PenModeFromOrdinal(std::int64_t Value) {
    return Value >= 0 && Value <= 15 ? static_cast<TPenMode>(Value) : pmCopy;
}

enum TPenStyle : std::uint8_t { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4, psClear = 5 };
enum TBrushStyle : std::uint8_t { bsSolid = 0, bsClear = 1 };

struct TCanvasPen {
    TColor Color = 0;
    std::int32_t Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
    bool operator==(const TCanvasPen&) const = default;
};

struct TCanvasBrush {
    TColor Color = 0xFFFFFF;
    TBrushStyle Style = bsSolid;
    bool operator==(const TCanvasBrush&) const = default;
};

struct TCanvasFont {
    std::string Name;
    std::int32_t Size = 8;  // points
    bool operator==(const TCanvasFont&) const = default;
};

class TCanvas {
public:
    virtual ~TCanvas() = default;

    TCanvasPen Pen;
    TCanvasBrush Brush;
    TCanvasFont Font;

    // From A to B, without B's pixel.
    virtual void Line(TPoint A, TPoint B) = 0;
    // Line by line through the points.
    virtual void Polyline(const TPoint* Points, std::int32_t Count) = 0;
    // R filled with the brush colour (no outline).
    virtual void FillRect(const TRect& R) = 0;
    // R outlined with the pen and filled with the brush.
    virtual void Rectangle(const TRect& R) = 0;
    // The ellipse inside R, outlined with the pen and filled with the brush.
    virtual void Ellipse(const TRect& R) = 0;
    // Text in the font with its top-left corner at Pt, on the brush colour.
    virtual void TextOut(TPoint Pt, const std::string& Text) = 0;
    // Width and height of Text in the font.
    virtual TSize TextExtent(const std::string& Text) = 0;
};
