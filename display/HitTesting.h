#pragma once
// Which part of a rectangle or of a line lies under a point: the hit zones of
// the shapes the user drags (regions with their eight handles, lines with
// their end points). Coordinates are integer image or screen pixels; the
// callers pass the tolerance (Delta) and the handle size (Handles).
//
// Rectangles are left, top, right, bottom with right and bottom exclusive. All
// arithmetic is wide enough for coordinates anywhere in the 32-bit range.

#include <cstdint>

#include "core/TypeDefs.h"

enum THitRect : std::uint8_t {
    hrNone,    // outside
    hrRect,    // inside, not on an edge or handle
    hrTL, hrTR, hrBL, hrBR,  // corner handles
    hrCL, hrCR, hrCT, hrCB,  // handles at the centres of the left, right, top and bottom sides
    hrLeft, hrRight, hrTop, hrBottom,  // the edges
};

enum THitLine : std::uint8_t { hlNone, hlLine, hlPointA, hlPointB };

struct TPointF {
    double x = 0, y = 0;
    bool operator==(const TPointF&) const = default;
};

// Corners and side centres (halves rounded toward zero).
TPoint RectTopLeft(const TRect& R);
TPoint RectTopRight(const TRect& R);
TPoint RectBottomLeft(const TRect& R);
TPoint RectBottomRight(const TRect& R);
TPoint RectCentreLeft(const TRect& R);
TPoint RectCentreRight(const TRect& R);
TPoint RectCentreTop(const TRect& R);
TPoint RectCentreBottom(const TRect& R);

// (x - Delta, y - Delta, x + Delta, y + Delta): the points from x - Delta to
// x + Delta - 1. Sides beyond the 32-bit range stop at its limits.
TRect GrabRect(TPoint Pt, std::int32_t Delta);
TRect GrabRectTL(const TRect& R, std::int32_t Delta);
TRect GrabRectTR(const TRect& R, std::int32_t Delta);
TRect GrabRectBL(const TRect& R, std::int32_t Delta);
TRect GrabRectBR(const TRect& R, std::int32_t Delta);
TRect GrabRectCL(const TRect& R, std::int32_t Delta);
TRect GrabRectCR(const TRect& R, std::int32_t Delta);
TRect GrabRectCT(const TRect& R, std::int32_t Delta);
TRect GrabRectCB(const TRect& R, std::int32_t Delta);

// A handle is hit when Pt equals its point (Size < 1) or lies in its grab square.
bool HitHandle(TPoint Handle, TPoint Pt, std::int32_t Size);
bool HitTopLeft(const TRect& R, TPoint Pt, std::int32_t Size);
bool HitTopRight(const TRect& R, TPoint Pt, std::int32_t Size);
bool HitBottomLeft(const TRect& R, TPoint Pt, std::int32_t Size);
bool HitBottomRight(const TRect& R, TPoint Pt, std::int32_t Size);
bool HitCentreLeft(const TRect& R, TPoint Pt, std::int32_t Size);
bool HitCentreRight(const TRect& R, TPoint Pt, std::int32_t Size);
bool HitCentreTop(const TRect& R, TPoint Pt, std::int32_t Size);
bool HitCentreBottom(const TRect& R, TPoint Pt, std::int32_t Size);
// Within Delta of the edge's line and along the edge.
bool HitLeftEdge(const TRect& R, TPoint Pt, std::int32_t Delta);
bool HitRightEdge(const TRect& R, TPoint Pt, std::int32_t Delta);
bool HitTopEdge(const TRect& R, TPoint Pt, std::int32_t Delta);
bool HitBottomEdge(const TRect& R, TPoint Pt, std::int32_t Delta);
// Inside R grown by Delta on every side.
bool HitInflatedRect(const TRect& R, TPoint Pt, std::int32_t Delta);
// Outside (grown by Handles), corner handles, side-centre handles (only when
// Delta < Handles), edges within Delta, else the inside.
THitRect HitRectPosition(const TRect& R, TPoint Pt, std::int32_t Delta, std::int32_t Handles);

// A line from A to B with its length cached until an end point changes.
struct TLine {
    std::int32_t FX1 = 0, FY1 = 0;  // end point A
    std::int32_t FX2 = 0, FY2 = 0;  // end point B
    float FCache = 0;               // the length as last computed
    bool FModified = false;         // the end points changed since

    static TLine Create(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    static TLine Create(TPoint PtA, TPoint PtB) { return Create(PtA.x, PtA.y, PtB.x, PtB.y); }
    static TLine Null() { return Create(0, 0, 0, 0); }

    TPoint GetPtA() const { return {FX1, FY1}; }
    TPoint GetPtB() const { return {FX2, FY2}; }
    void SetX1(std::int32_t Value);
    void SetY1(std::int32_t Value);
    void SetX2(std::int32_t Value);
    void SetY2(std::int32_t Value);
    // Moves both end points (stopping at the 32-bit limits).
    void Offset(std::int32_t dx, std::int32_t dy);
    // Recomputes the cached length when an end point changed.
    void Update();
    float GetLength();
    // sqrt(dx² + dy²), computed on every call.
    float Distance() const;
    std::int64_t GetDX() const { return std::int64_t(FX2) - FX1; }
    std::int64_t GetDY() const { return std::int64_t(FY2) - FY1; }
    TPointF GetCentre() const;
    // Left <= right, top <= bottom.
    TRect BoundingRect() const;
    std::int32_t Left() const { return BoundingRect().Left; }
    std::int32_t Top() const { return BoundingRect().Top; }
    std::int32_t Right() const { return BoundingRect().Right; }
    std::int32_t Bottom() const { return BoundingRect().Bottom; }
    TRect GrabRectA(std::int32_t Delta) const { return GrabRect(GetPtA(), Delta); }
    TRect GrabRectB(std::int32_t Delta) const { return GrabRect(GetPtB(), Delta); }
    bool IsNull() const { return FX1 == FX2 && FY1 == FY2; }
    bool IsHorizontal() const { return FY1 == FY2; }
    bool IsVertical() const { return FX1 == FX2; }
    // Both end points inside R.
    bool IsInside(const TRect& R) const;
    // The distance of (x, y) from the straight line through A and B; for a line
    // of one point, the distance from that point.
    float Normal(std::int32_t x, std::int32_t y);
    bool HitA(TPoint Pt, std::int32_t Delta) const { return HitHandle(GetPtA(), Pt, Delta); }
    bool HitB(TPoint Pt, std::int32_t Delta) const { return HitHandle(GetPtB(), Pt, Delta); }
    // trunc(Normal) <= Delta
    bool HitLine(TPoint Pt, std::int32_t Delta);
    THitLine HitPosition(TPoint Pt, std::int32_t Delta, std::int32_t Handles);
};
