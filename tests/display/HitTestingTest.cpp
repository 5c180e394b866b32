/*
 * Checks the hit tests for rectangles, grab handles and lines with integer points at and just
 * beyond the tolerance. Rectangles are half-open, so a point on the right or bottom edge may lie
 * outside for one function and hit a handle in another. Several cases use the 32-bit limits, where
 * sums and differences have to be formed in a wider type or clamped. The line test works on one
 * changing object, so its checks depend on the order of the statements.
 */
#include "display/HitTesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HitTesting, RectanglePositions) {
    // The sides are 40 and 20 long, which puts the centre at (30, 20) and the mid-side handles at
    // x 30 and y 20.
    const TRect r{10, 10, 50, 30};
    struct Case {
        TPoint pt;
        std::int32_t delta, handles;
        THitRect want;
    };
    // Delta also decides whether mid-side handles are offered: at (30, 10) with handles 4, a delta
    // of 2 gives hrCT, but 4 gives the plain edge hrTop. The point (7, 20) still hits a handle
    // where (7, 24) misses the edge.
    const Case cases[] = {
        {{10, 10}, 2, 4, hrTL},   {{50, 30}, 2, 4, hrBR},     {{50, 10}, 2, 4, hrTR},   {{10, 30}, 2, 4, hrBL},
        {{30, 10}, 2, 4, hrCT},   {{30, 11}, 2, 4, hrCT},     {{11, 20}, 2, 4, hrCL},   {{50, 20}, 2, 4, hrCR},
        {{30, 30}, 2, 4, hrCB},   {{10, 25}, 2, 4, hrLeft},   {{49, 25}, 2, 4, hrRight}, {{20, 11}, 2, 4, hrTop},
        {{20, 31}, 2, 4, hrBottom}, {{30, 20}, 2, 4, hrRect}, {{5, 20}, 2, 4, hrNone},  {{7, 24}, 2, 4, hrNone},   {{7, 20}, 2, 4, hrCL},
        {{30, 10}, 4, 4, hrTop},  {{8, 20}, 4, 4, hrLeft},    {{50, 10}, 4, 4, hrTR},   {{30, 20}, 4, 4, hrRect},
        {{30, 20}, 4, 1, hrRect}, {{13, 13}, 4, 1, hrTL},     {{54, 20}, 4, 4, hrNone},
        {{10, 10}, 0, 0, hrTL},   {{11, 10}, 0, 0, hrTop},    {{10, 11}, 0, 0, hrLeft},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitRectPosition(r, c.pt, c.delta, c.handles), c.want)
            << "(" << c.pt.x << ", " << c.pt.y << ") delta " << c.delta << " handles " << c.handles;

    // far outside, empty rectangles and the 32-bit limits: no hit and no overflow
    EXPECT_EQ(HitRectPosition(r, {INT32_MIN, INT32_MAX}, 2, 4), hrNone);
    EXPECT_EQ(HitRectPosition(TRect{5, 5, 5, 5}, {100, 100}, 2, 4), hrNone);
    const TRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_EQ(HitRectPosition(huge, {INT32_MIN, INT32_MIN}, INT32_MAX, INT32_MAX), hrTL);
    EXPECT_EQ(HitRectPosition(huge, {0, 0}, 2, 4), hrRect);
    // The middle between the two limits is -0.5 and is rounded down to -1. The width of this
    // rectangle, 2^32 - 1, does not fit a signed 32-bit integer.
    EXPECT_EQ(HitRectPosition(huge, {-1, INT32_MIN}, 2, 4), hrCT);
    EXPECT_EQ(RectCentreTop(huge), (TPoint{-1, INT32_MIN}));
}

TEST(HitTesting, GrabRectanglesAndHandles) {
    const TRect g = GrabRect({5, 5}, 3);
    EXPECT_EQ(g, (TRect{2, 2, 8, 8}));
    EXPECT_TRUE(HitHandle({5, 5}, {2, 2}, 3));
    EXPECT_TRUE(HitHandle({5, 5}, {7, 7}, 3));
    // The square runs from 2 up to but not including 8, so 7 is the last coordinate that hits.
    EXPECT_FALSE(HitHandle({5, 5}, {8, 8}, 3));
    // Sides that would pass the 32-bit limits are clamped there, which leaves the square smaller
    // instead of wrapping round.
    EXPECT_EQ(GrabRect({INT32_MAX, INT32_MIN}, 10), (TRect{INT32_MAX - 10, INT32_MIN, INT32_MAX, INT32_MIN + 10}));
    const TRect r{10, 10, 50, 31};
    // The height from 10 to 31 has its middle at 20.5, which is rounded down to 20.
    EXPECT_EQ(GrabRectCL(r, 2), GrabRect({10, 20}, 2));
    EXPECT_EQ(GrabRectCB(r, 2), GrabRect({30, 31}, 2));
    EXPECT_EQ(GrabRectBR(r, 1), (TRect{49, 30, 51, 32}));
    EXPECT_TRUE(HitInflatedRect(r, {8, 8}, 2));
    EXPECT_FALSE(HitInflatedRect(r, {52, 20}, 2));
    EXPECT_TRUE(HitBottomEdge(r, {10, 33}, 2));
    // Although y lies exactly on the edge, x = 50 is the exclusive right end and is not widened by
    // the tolerance.
    EXPECT_FALSE(HitBottomEdge(r, {50, 31}, 2));
}

TEST(HitTesting, Lines) {
    TLine l = TLine::Create(0, 0, 10, 0);
    EXPECT_FLOAT_EQ(l.Normal(5, 3), 3);
    EXPECT_EQ(l.HitPosition({5, 3}, 3, 4), hlLine);
    EXPECT_EQ(l.HitPosition({5, 4}, 3, 4), hlNone);
    EXPECT_EQ(l.HitPosition({1, 1}, 3, 4), hlPointA);
    // The last two arguments are the tolerances for the line and for its end points. This point is
    // beyond the end of the line but within 4 of it.
    EXPECT_EQ(l.HitPosition({11, -2}, 3, 4), hlPointB);
    // The point lies on the endless line through both ends, so distance from that line alone is
    // not enough for a hit.
    EXPECT_EQ(l.HitPosition({50, 0}, 3, 4), hlNone);
    EXPECT_TRUE(l.IsHorizontal());
    EXPECT_FALSE(l.IsVertical());

    // the cached length follows the end points only through GetLength
    EXPECT_FLOAT_EQ(l.GetLength(), 10);
    l.SetX2(3);
    l.SetY2(4);
    EXPECT_TRUE(l.FModified);
    // The setters only mark the length as outdated. The field still reads 10 until GetLength
    // recomputes it from the sides 3 and 4.
    EXPECT_FLOAT_EQ(l.FCache, 10);
    EXPECT_FLOAT_EQ(l.GetLength(), 5);
    EXPECT_FALSE(l.FModified);
    l.Offset(2, 2);
    EXPECT_EQ(l.GetPtA(), (TPoint{2, 2}));
    EXPECT_EQ(l.GetPtB(), (TPoint{5, 6}));

    const TLine c = TLine::Create({1, 1}, {4, 2});
    EXPECT_EQ(c.GetCentre(), (TPointF{2.5, 1.5}));
    EXPECT_EQ(c.BoundingRect(), (TRect{1, 1, 4, 2}));
    EXPECT_EQ(TLine::Create(4, 9, 1, 2).BoundingRect(), (TRect{1, 2, 4, 9}));
    EXPECT_TRUE(c.IsInside(TRect{0, 0, 5, 3}));
    // Column 4 is the exclusive right edge of this rectangle, so the end point at x = 4 is
    // outside.
    EXPECT_FALSE(c.IsInside(TRect{0, 0, 4, 3}));
    EXPECT_TRUE(c.HitA({1, 1}, 0));
    EXPECT_FALSE(c.HitB({5, 2}, 0));
    EXPECT_TRUE(c.HitB({5, 2}, 2));

    // a line of one point: the distance from that point
    TLine p = TLine::Null();
    EXPECT_TRUE(p.IsNull());
    EXPECT_FLOAT_EQ(p.Normal(3, 4), 5);
    EXPECT_TRUE(p.HitLine({3, 0}, 3));
    // The distance is the root of 18, about 4.24, although neither coordinate is more than 3 away.
    EXPECT_FALSE(p.HitLine({3, 3}, 3));
    EXPECT_EQ(p.HitPosition({2, 0}, 3, 1), hlPointA);
    EXPECT_EQ(p.HitPosition({3, 0}, 3, 1), hlNone);

    // lengths and distances beyond 46 000 pixels and at the 32-bit limits
    TLine far = TLine::Create(0, 0, 50000, 50000);
    // The squares add up to 5,000,000,000, which would overflow 32-bit arithmetic.
    EXPECT_FLOAT_EQ(far.GetLength(), float(std::sqrt(2.0) * 50000));
    TLine limits = TLine::Create(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_FLOAT_EQ(limits.Distance(), float(std::sqrt(2.0) * 4294967295.0));
    EXPECT_EQ(limits.GetDX(), 4294967295LL);
    EXPECT_EQ(limits.HitPosition({INT32_MAX, INT32_MIN}, 2, 4), hlNone);
    EXPECT_EQ(limits.HitPosition({0, 0}, 2, 4), hlLine);
    limits.Offset(INT32_MAX, 1);
    EXPECT_EQ(limits.FX2, INT32_MAX);
    // The ends are clamped separately: the second is already at the limit and stays, while the
    // first moves to -1, so a shift against the limit shortens the line.
    EXPECT_EQ(limits.FX1, -1);
}

}  // namespace
