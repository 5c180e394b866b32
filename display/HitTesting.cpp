/*
 * Decides which part of a rectangle or line a point falls on by trying candidate zones in a fixed
 * order and returning the first match, so the order settles overlaps. HitRectPosition and
 * HitPosition both reject points beyond the grown bounds, then try handles, then edges or the line
 * itself. The rectangle functions keep no state. TLine caches its length: the setters and Offset
 * mark it stale, and the next length query, including the one inside Normal, refreshes it.
 */
#include "display/HitTesting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

std::int32_t Clamp32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// left + width div 2, which always lies between the two sides
std::int32_t Middle(std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>(a + (std::int64_t(b) - a) / 2); }

// Pt inside (x - d, y - d, x + d, y + d), in 64 bits.
bool InsideAround(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, TPoint pt, std::int64_t d) {
    // The far sides are exclusive, so a single point grown by d covers 2d pixels per axis: x = 10
    // with d = 3 takes 7 to 12.
    return pt.x >= x1 - d && pt.x < x2 + d && pt.y >= y1 - d && pt.y < y2 + d;
}

}  // namespace

TPoint RectTopLeft(const TRect& R) { return {R.Left, R.Top}; }
// Right and Bottom are exclusive, so this point and its handle sit one past the last pixel: for
// sides 10 and 20, at x = 20.
TPoint RectTopRight(const TRect& R) { return {R.Right, R.Top}; }
TPoint RectBottomLeft(const TRect& R) { return {R.Left, R.Bottom}; }
TPoint RectBottomRight(const TRect& R) { return {R.Right, R.Bottom}; }
TPoint RectCentreLeft(const TRect& R) { return {R.Left, Middle(R.Top, R.Bottom)}; }
TPoint RectCentreRight(const TRect& R) { return {R.Right, Middle(R.Top, R.Bottom)}; }
TPoint RectCentreTop(const TRect& R) { return {Middle(R.Left, R.Right), R.Top}; }
TPoint RectCentreBottom(const TRect& R) { return {Middle(R.Left, R.Right), R.Bottom}; }

TRect GrabRect(TPoint Pt, std::int32_t Delta) {
    return {Clamp32(std::int64_t(Pt.x) - Delta), Clamp32(std::int64_t(Pt.y) - Delta), Clamp32(std::int64_t(Pt.x) + Delta),
            Clamp32(std::int64_t(Pt.y) + Delta)};
}
TRect GrabRectTL(const TRect& R, std::int32_t Delta) { return GrabRect(RectTopLeft(R), Delta); }
TRect GrabRectTR(const TRect& R, std::int32_t Delta) { return GrabRect(RectTopRight(R), Delta); }
TRect GrabRectBL(const TRect& R, std::int32_t Delta) { return GrabRect(RectBottomLeft(R), Delta); }
TRect GrabRectBR(const TRect& R, std::int32_t Delta) { return GrabRect(RectBottomRight(R), Delta); }
TRect GrabRectCL(const TRect& R, std::int32_t Delta) { return GrabRect(RectCentreLeft(R), Delta); }
TRect GrabRectCR(const TRect& R, std::int32_t Delta) { return GrabRect(RectCentreRight(R), Delta); }
TRect GrabRectCT(const TRect& R, std::int32_t Delta) { return GrabRect(RectCentreTop(R), Delta); }
TRect GrabRectCB(const TRect& R, std::int32_t Delta) { return GrabRect(RectCentreBottom(R), Delta); }

bool HitHandle(TPoint Handle, TPoint Pt, std::int32_t Size) {
    // With Size 0 the half-open square is empty and not even the handle's own point would hit,
    // hence the exact comparison.
    if (Size < 1) return Pt == Handle;
    return InsideAround(Handle.x, Handle.y, Handle.x, Handle.y, Pt, Size);
}
bool HitTopLeft(const TRect& R, TPoint Pt, std::int32_t Size) { return HitHandle(RectTopLeft(R), Pt, Size); }
bool HitTopRight(const TRect& R, TPoint Pt, std::int32_t Size) { return HitHandle(RectTopRight(R), Pt, Size); }
bool HitBottomLeft(const TRect& R, TPoint Pt, std::int32_t Size) { return HitHandle(RectBottomLeft(R), Pt, Size); }
bool HitBottomRight(const TRect& R, TPoint Pt, std::int32_t Size) { return HitHandle(RectBottomRight(R), Pt, Size); }
bool HitCentreLeft(const TRect& R, TPoint Pt, std::int32_t Size) { return HitHandle(RectCentreLeft(R), Pt, Size); }
bool HitCentreRight(const TRect& R, TPoint Pt, std::int32_t Size) { return HitHandle(RectCentreRight(R), Pt, Size); }
bool HitCentreTop(const TRect& R, TPoint Pt, std::int32_t Size) { return HitHandle(RectCentreTop(R), Pt, Size); }
bool HitCentreBottom(const TRect& R, TPoint Pt, std::int32_t Size) { return HitHandle(RectCentreBottom(R), Pt, Size); }

bool HitLeftEdge(const TRect& R, TPoint Pt, std::int32_t Delta) {
    // Unlike the handle squares, the tolerance includes both ends: Left = 10 with Delta = 2 takes
    // x from 8 to 12. The zone does not extend past the corners.
    return std::llabs(std::int64_t(R.Left) - Pt.x) <= Delta && R.Top <= Pt.y && Pt.y < R.Bottom;
}
bool HitRightEdge(const TRect& R, TPoint Pt, std::int32_t Delta) {
    return std::llabs(std::int64_t(R.Right) - Pt.x) <= Delta && R.Top <= Pt.y && Pt.y < R.Bottom;
}
bool HitTopEdge(const TRect& R, TPoint Pt, std::int32_t Delta) {
    return std::llabs(std::int64_t(R.Top) - Pt.y) <= Delta && R.Left <= Pt.x && Pt.x < R.Right;
}
bool HitBottomEdge(const TRect& R, TPoint Pt, std::int32_t Delta) {
    return std::llabs(std::int64_t(R.Bottom) - Pt.y) <= Delta && R.Left <= Pt.x && Pt.x < R.Right;
}

bool HitInflatedRect(const TRect& R, TPoint Pt, std::int32_t Delta) {
    return InsideAround(R.Left, R.Top, R.Right, R.Bottom, Pt, Delta);
}

THitRect HitRectPosition(const TRect& R, TPoint Pt, std::int32_t Delta, std::int32_t Handles) {
    // The handle squares must reach at least as far as the edges, since the rejection below uses
    // Handles alone.
    if (Handles < Delta) Handles = Delta;
    if (!HitInflatedRect(R, Pt, Handles)) return hrNone;
    // Corners go first because their squares also cover the ends of the edges; on a tiny rectangle
    // where the squares overlap, the top left wins.
    if (HitTopLeft(R, Pt, Handles)) return hrTL;
    if (HitTopRight(R, Pt, Handles)) return hrTR;
    if (HitBottomLeft(R, Pt, Handles)) return hrBL;
    if (HitBottomRight(R, Pt, Handles)) return hrBR;
    if (Delta < Handles) {
        if (HitCentreLeft(R, Pt, Handles)) return hrCL;
        if (HitCentreRight(R, Pt, Handles)) return hrCR;
        if (HitCentreTop(R, Pt, Handles)) return hrCT;
        if (HitCentreBottom(R, Pt, Handles)) return hrCB;
        // Drops points that only the larger Handles margin let in; they would otherwise end as
        // hrRect. With R = (0, 0, 100, 100), Delta 2 and Handles 5, the point (-4, 25) passes the
        // first test, misses the handles and stops here.
        if (!HitInflatedRect(R, Pt, Delta)) return hrNone;
    }
    if (HitLeftEdge(R, Pt, Delta)) return hrLeft;
    if (HitRightEdge(R, Pt, Delta)) return hrRight;
    if (HitTopEdge(R, Pt, Delta)) return hrTop;
    if (HitBottomEdge(R, Pt, Delta)) return hrBottom;
    return hrRect;
}

// ---- TLine -------------------------------------------------------------------------

TLine TLine::Create(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    TLine l;
    l.FX1 = x1;
    l.FY1 = y1;
    l.FX2 = x2;
    l.FY2 = y2;
    l.FCache = l.Distance();
    l.FModified = false;
    return l;
}

// The setters only mark the length stale. The fields are public, so code that writes an end point
// directly must set FModified too, or GetLength returns the old length.
void TLine::SetX1(std::int32_t Value) { FX1 = Value, FModified = true; }
void TLine::SetY1(std::int32_t Value) { FY1 = Value, FModified = true; }
void TLine::SetX2(std::int32_t Value) { FX2 = Value, FModified = true; }
void TLine::SetY2(std::int32_t Value) { FY2 = Value, FModified = true; }

void TLine::Offset(std::int32_t dx, std::int32_t dy) {
    FX1 = Clamp32(std::int64_t(FX1) + dx);
    FX2 = Clamp32(std::int64_t(FX2) + dx);
    FY1 = Clamp32(std::int64_t(FY1) + dy);
    FY2 = Clamp32(std::int64_t(FY2) + dy);
    // A move normally keeps the length, but each coordinate is clamped on its own, so a line
    // pushed against the 32-bit limit can get shorter.
    FModified = true;
}

void TLine::Update() {
    if (!FModified) return;
    FCache = Distance();
    FModified = false;
}

float TLine::GetLength() {
    Update();
    return FCache;
}

float TLine::Distance() const {
    // Differences can approach 2^32, whose squares would overflow 64-bit integers, so the sum is
    // formed in double.
    const double dx = double(GetDX()), dy = double(GetDY());
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

TPointF TLine::GetCentre() const { return {FX1 + double(GetDX()) / 2, FY1 + double(GetDY()) / 2}; }

TRect TLine::BoundingRect() const {
    return {std::min(FX1, FX2), std::min(FY1, FY2), std::max(FX1, FX2), std::max(FY1, FY2)};
}

bool TLine::IsInside(const TRect& R) const {
    // A rectangle is convex, so with both end points inside, the whole segment is too.
    auto in = [&](std::int32_t x, std::int32_t y) { return R.Left <= x && x < R.Right && R.Top <= y && y < R.Bottom; };
    return in(FX1, FY1) && in(FX2, FY2);
}

float TLine::Normal(std::int32_t x, std::int32_t y) {
    const float length = GetLength();
    // Only coinciding end points give length 0, as distinct integer points are at least 1 apart;
    // this also avoids dividing by zero below.
    if (length == 0) {
        const double dx = double(x) - FX1, dy = double(y) - FY1;
        return static_cast<float>(std::sqrt(dx * dx + dy * dy));
    }
    // The cross product is the distance times the length. For A (0, 0), B (4, 3) and the point (4,
    // 0): 4 × -3 - 0 × -3 = -12, and 12 / 5 = 2.4.
    const double cross = double(GetDX()) * (double(y) - FY2) - (double(FX2) - x) * (double(FY1) - FY2);
    return static_cast<float>(std::fabs(cross) / length);
}

// Truncation lets Delta = 2 accept distances up to just under 3. The line counts as endless here,
// so points far beyond A or B can hit; HitPosition limits that with its bounding box.
bool TLine::HitLine(TPoint Pt, std::int32_t Delta) { return std::trunc(double(Normal(Pt.x, Pt.y))) <= Delta; }

THitLine TLine::HitPosition(TPoint Pt, std::int32_t Delta, std::int32_t Handles) {
    if (Handles < Delta) Handles = Delta;
    const TRect b = BoundingRect();
    if (!InsideAround(b.Left, b.Top, b.Right, b.Bottom, Pt, Handles)) return hlNone;
    // End points come before the line, which passes through them and would otherwise claim their
    // hits; where both squares overlap, A wins.
    if (HitA(Pt, Handles)) return hlPointA;
    if (HitB(Pt, Handles)) return hlPointB;
    if (HitLine(Pt, Delta)) return hlLine;
    return hlNone;
}
