/*
 * Drives a TScrollingView on the screen through its own calls, its scroll bars and simulated
 * clicks. TTestView overrides the painting, invalidating and mouse hooks only to count them, and
 * the tests compare these counts with what an update, a drag or a click should cause. Showing the
 * view already paints it, so a test sets the counter it uses to 0 just before the step it
 * measures.
 */
#include "display/widgets/ScrollingView.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "display/ViewerSettings.h"
#include "support/QtApplication.h"

namespace {

// Paints a grey field and counts paints, invalidations and presses.
class TTestView : public TScrollingView {
public:
    // The tests need a view that is really on the screen: scroll bars report themselves visible
    // and repaints reach Paint only then. The wait is done here so that every test starts from an
    // exposed window of 400 × 300.
    TTestView() {
        resize(400, 300);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    }
    void Paint() override {
        ++Paints;
        Canvas()->fillRect(QRect(0, 0, ClientWidth(), ClientHeight()), QColor(90, 90, 90));
    }
    void InvalidateEx() override {
        ++Invalidations;
        // The call is passed on after counting, so the view still behaves as it would without the
        // counter.
        TScrollingView::InvalidateEx();
    }
    int Paints = 0, Invalidations = 0, Presses = 0;

protected:
    // Counts the presses that get past the view's own handling of focus.
    void DoMouseDown(Qt::MouseButton, TShiftState, std::int32_t, std::int32_t) override { ++Presses; }
};

// The viewer settings a test changes, restored when it ends.
struct TRefreshSettings {
    TRefreshSettings(bool track, bool release) {
        SetRefreshOnTrack(track);
        SetRefreshOnRelease(release);
    }
    // Both settings end as false whatever they were before, so a case in a loop leaves nothing
    // behind for the next.
    ~TRefreshSettings() {
        SetRefreshOnTrack(false);
        SetRefreshOnRelease(false);
    }
};

TEST(ScrollingView, UpdatesNestAndRepaintOnceAtTheEnd) {
    TestApplication();
    TTestView v;
    v.Paints = 0;
    v.BeginUpdate();
    v.BeginUpdate();
    // The repaint is held back while the count is above 0. The inner EndUpdate only lowers it from
    // 2 to 1, and the outer one brings it to 0 and paints once.
    v.Repaint();
    v.EndUpdate();
    EXPECT_EQ(v.Paints, 0);
    EXPECT_EQ(v.UpdateCount(), 1);
    v.EndUpdate();
    EXPECT_EQ(v.Paints, 1);
    // without a BeginUpdate: the count stays 0 and the view repaints
    v.EndUpdate();
    EXPECT_EQ(v.UpdateCount(), 0);
    EXPECT_EQ(v.Paints, 2);
}

TEST(ScrollingView, RangesAreContentSizes) {
    TestApplication();
    TTestView v;
    // A range of 0 means no bar in that direction. The horizontal bar takes its height from the
    // client area and leaves the width at 400.
    v.SetRanges(2000, 0);
    EXPECT_TRUE(v.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(v.verticalScrollBar()->isVisible());
    EXPECT_EQ(v.ClientWidth(), 400);
    EXPECT_EQ(v.ClientHeight(), 300 - v.horizontalScrollBar()->height());
    EXPECT_EQ(v.horizontalScrollBar()->maximum(), 2000 - 400);
    // The largest position is the content less the visible part, 2000 - 400 = 1600, and larger
    // requests are cut to it.
    v.SetHorzPosition(5000);
    EXPECT_EQ(v.HorzPosition(), 1600);
    v.SetRanges(0, 0);
    EXPECT_EQ(v.HorzPosition(), 0);
    EXPECT_EQ(v.ClientHeight(), 300);
}

TEST(ScrollingView, ScrollToXYMovesTheLeastAmount) {
    TestApplication();
    TTestView v;
    v.SetRanges(2000, 1500);
    v.SetHorzPosition(100);
    v.SetVertPosition(100);
    const int w = v.ClientWidth(), h = v.ClientHeight();
    v.ScrollToXY(50, 60, false);  // already inside
    EXPECT_EQ(v.HorzPosition(), 100);
    EXPECT_EQ(v.VertPosition(), 100);
    // Coordinates count from the top left of the visible part, not of the content: -10 at position
    // 100 scrolls to 90, while y = 60 is in view and moves nothing.
    v.ScrollToXY(-10, 60, true);
    EXPECT_EQ(v.HorzPosition(), 90);
    EXPECT_EQ(v.VertPosition(), 100);
    // A point 25 beyond the right edge moves the view by just 25, from 90 to 115, and likewise 5
    // down.
    v.ScrollToXY(w + 25, h + 5, false);
    EXPECT_EQ(v.HorzPosition(), 115);
    EXPECT_EQ(v.VertPosition(), 105);
    v.SetHorzPosition(5);
    v.ScrollToXY(-10, 0, false);  // not below 0
    EXPECT_EQ(v.HorzPosition(), 0);
    // no bar, no shift
    v.SetRanges(0, 1500);
    v.ScrollToXY(-10, 0, false);
    EXPECT_EQ(v.HorzPosition(), 0);
}

TEST(ScrollingView, ThumbDragRefreshFollowsTheSettings) {
    TestApplication();
    struct TCase {
        bool track, release;
        // The sum of both settings' shares: one invalidation for each of the three steps if track
        // is on, and one for the release if release is on, so 3 + 1 = 4 with both.
        int invalidations;
    };
    // three drag steps, then the release (position and end codes)
    for (const TCase c : {TCase{false, false, 0}, TCase{true, false, 3}, TCase{false, true, 1}, TCase{true, true, 4}}) {
        TRefreshSettings settings(c.track, c.release);
        TTestView v;
        v.SetRanges(0, 3000);
        QScrollBar* bar = v.verticalScrollBar();
        v.Invalidations = 0;
        bar->setSliderDown(true);
        for (int pos : {100, 200, 300}) {
            bar->setSliderPosition(pos);  // a drag step: SliderMove
        }
        EXPECT_TRUE(v.Tracking());
        bar->setSliderDown(false);  // the release
        EXPECT_FALSE(v.Tracking());
        EXPECT_EQ(v.Invalidations, c.invalidations) << c.track << c.release;
        EXPECT_EQ(v.VertPosition(), 300);
    }
    // the codes themselves: only a track code counts as tracking
    TRefreshSettings settings(false, true);
    TTestView v;
    v.Invalidations = 0;
    // The three codes together leave one invalidation. The track code adds none because that
    // setting is off, and only one of the two codes after it counts as the release.
    EXPECT_TRUE(v.TrackScroll(scTrack));
    EXPECT_FALSE(v.TrackScroll(scLineDown));
    EXPECT_FALSE(v.TrackScroll(scEndScroll));
    EXPECT_EQ(v.Invalidations, 1);
}

TEST(ScrollingView, TheActivatingClickOnlyFocuses) {
    TestApplication();
    QWidget window;
    window.resize(500, 400);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    // The window becomes the parent of both widgets and deletes them when it goes out of scope, so
    // neither is deleted here.
    auto* v = new TTestView;
    v->setParent(&window);
    v->move(50, 50);
    window.show();
    window.activateWindow();
    // Qt gives a widget the keyboard focus only in an active window, so without this the focus
    // checks below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(v->hasFocus());
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(v->hasFocus());
    EXPECT_EQ(v->Presses, 0);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(v->Presses, 1);
    // after losing the focus the next click is swallowed again
    other->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(v->Presses, 1);
    // the right button is never swallowed
    other->setFocus();
    QApplication::processEvents();
    // The view has no focus here, yet the press is counted at once, from 1 to 2.
    QTest::mouseClick(v->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(v->Presses, 2);
}

}  // namespace
