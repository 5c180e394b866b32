// The viewer's answers to the mouse, the wheel and the keys, its tools, the
// frames of stacks and their playback (offscreen Qt driven with QTest).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/ServerDefs.h"
#include "core/VirtualKeys.h"
#include "display/ViewerSettings.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/Attachments.h"
#include "documents/DocumentsFixture.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/Cursors.h"
#include "support/QtApplication.h"
#include "support/SetClock.h"
#include "support/RibbonClicks.h"

namespace {

struct TApp {
    TApp() { TestApplication(); }
};

// A shown, active and focused viewer of 600 × 500 that owns its image (the
// focus is the one its window's activation gives it).
struct TViewer {
    TApp app;
    TArrayViewer v;
    explicit TViewer(TArray image) {
        v.SetOwnData(true);
        v.resize(600, 500);
        v.show();
        v.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&v));
        EXPECT_EQ(QApplication::focusWidget(), &v) << "its window's activation gives it the focus";
        v.SetImage(image);
    }
    QWidget* port() { return v.viewport(); }
    QPoint Centre() { return QPoint(v.ClientWidth() / 2, v.ClientHeight() / 2); }
    TPoint ImageAt(QPoint p) { return v.DPtoIP(TPoint{p.x(), p.y()}); }
    // A wheel turn (delta) or, with across, a sideways one (a tilting wheel, a touchpad swipe).
    void Wheel(QPoint at, int delta, bool across = false) {
        QWheelEvent e(QPointF(at), QPointF(port()->mapToGlobal(at)), QPoint(),
                      across ? QPoint(delta, 0) : QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(port(), &e);
    }
};

// A z × t stack of 16-bit frames; frame (z, t) holds 100 × (t × zs + z) + x.
TArray Stack(int zs, int ts, int xs = 16, int ys = 16) {
    TArray a = TArray::Create(dtUInt16, 1, xs, ys, zs, ts);
    auto* p = a.DataAs<std::uint16_t>();
    for (int f = 0; f < zs * ts; ++f)
        for (int y = 0; y < ys; ++y)
            for (int x = 0; x < xs; ++x) *p++ = std::uint16_t(100 * f + x);
    return a;
}

TArray Bytes(int xs, int ys) {
    TArray a = TArray::Create(dtUInt8, 1, xs, ys);
    for (std::int64_t i = 0; i < a.DataSize(); ++i) a.DataAs<std::uint8_t>()[i] = std::uint8_t(i);
    return a;
}

// The viewer settings a test changes, back to their defaults afterwards.
struct TSettingsGuard {
    ~TSettingsGuard() {
        SetAllowMovieTStep(false);
        SetContinuousLoop(true);
        SetEnforceFrameRate(false);
        SetViewerDefaultFrameRate(15);
        SetWheelZoomEnabled(true);
        SetWheelZoomDelta(1);
    }
};

// An attachment that records its mouse input with image points.
class TRecordingAttachment : public doctest::TTestAttachment {
public:
    TRecordingAttachment() : TTestAttachment(&doctest::RegionsClass, true) {
        SetActions(TAttachmentActionSet{aaList, aaPaint});
        SetVisible(true);
    }
    std::vector<std::string> Log;
    bool ThrowOnDown = false;
    void MouseDownEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState, const TGUID&) override {
        Log.push_back("down " + Where(x, y, z, t));
        if (ThrowOnDown) throw EArgumentError("refused");
    }
    void MouseMoveEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState, const TGUID&) override {
        Log.push_back("move " + Where(x, y, z, t));
    }
    void MouseUpEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState, const TGUID&) override {
        Log.push_back("up " + Where(x, y, z, t));
        if (OnUp) OnUp();
    }
    std::function<void()> OnUp;
    void NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState) override {
        Log.push_back("null " + Where(x, y, z, t));
    }
    void ReleaseTool(const TGUID&) override { Log.push_back("release"); }
    static std::string Where(NativeInt x, NativeInt y, NativeInt z, NativeInt t) {
        return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "," + std::to_string(t);
    }
};

// Records cursor reports, null clicks and frame changes.
struct TListener : TObject {
    std::vector<std::string> Cursor, Null;
    std::vector<std::int32_t> ZFrames;
    std::vector<bool> Movie;
    void OnCursor(TArrayViewerInterface* s, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t) {
        Cursor.push_back(std::string(s ? "viewer " : "nil ") + TRecordingAttachment::Where(x, y, z, t));
    }
    void OnNull(TArrayViewerInterface*, TPoint p, TShiftState shift) {
        Null.push_back(TRecordingAttachment::Where(p.x, p.y, 0, 0) + (shift.Contains(ssShift) ? " shift" : ""));
    }
    TArrayViewer* Viewer = nullptr;
    void OnZ(TArrayViewerInterface*) { ZFrames.push_back(Viewer->ZFrame()); }
    void OnMovie(TObject*, bool state) { Movie.push_back(state); }
};

TEST(ViewerInput, ZoomClicksCentreOnTheClick) {
    TViewer t(Bytes(400, 300));
    t.v.SetTool(ZoomToolId);
    EXPECT_EQ(t.v.CurrentCursor(), crZoomIn);
    // a point that every zoom can bring to the middle
    const TPoint target = t.ImageAt(QPoint(320, 270));
    QPoint at(320, 270);
    for (int expected : {200, 400, 800, 1600, 1600}) {
        QTest::mouseClick(t.port(), Qt::LeftButton, {}, at);
        EXPECT_EQ(t.v.Zoom(), expected);
        const TPoint c = t.ImageAt(t.Centre());
        EXPECT_NEAR(c.x, target.x, 1);
        EXPECT_NEAR(c.y, target.y, 1);
        at = t.Centre();
    }
    QTest::mouseClick(t.port(), Qt::LeftButton, Qt::ControlModifier, t.Centre());
    EXPECT_EQ(t.v.Zoom(), 100);
    t.v.SetZoom(3);
    for (int expected : {1, 1}) {
        const TPoint o = t.v.Origin();
        QTest::mouseClick(t.port(), Qt::LeftButton, Qt::ShiftModifier, QPoint(o.x + 2, o.y + 2));
        EXPECT_EQ(t.v.Zoom(), expected);
    }
    // Shift wins over Ctrl; a click beside the image does nothing
    t.v.SetZoom(100);
    QTest::mouseClick(t.port(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(300, 250));
    EXPECT_EQ(t.v.Zoom(), 50);
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(t.v.Zoom(), 50);
    // the cursor follows the keys held
    ribbonclicks::KeysTo(t.port(), Qt::Key_Shift, Qt::ShiftModifier, QTest::Press);
    EXPECT_EQ(t.v.CurrentCursor(), crZoomOut);
    ribbonclicks::KeysTo(t.port(), Qt::Key_Control, Qt::ControlModifier, QTest::Press);
    EXPECT_EQ(t.v.CurrentCursor(), crZoom1);
    ribbonclicks::KeysTo(t.port(), Qt::Key_Control, Qt::NoModifier, QTest::Release);
    EXPECT_EQ(t.v.CurrentCursor(), crZoomIn);
}

TEST(ViewerInput, WheelZoomsInCentredOnTheMouseAndOutToOnePercent) {
    TSettingsGuard guard;
    TViewer t(Bytes(2000, 2000));
    const QPoint mouse(320, 260);
    for (int k = 0; k < 9; ++k) t.Wheel(mouse, 120);
    const TPoint under = t.ImageAt(mouse);
    t.Wheel(mouse, 120);
    EXPECT_EQ(t.v.Zoom(), 110);
    const TPoint c = t.ImageAt(t.Centre());
    EXPECT_NEAR(c.x, under.x, 1);
    EXPECT_NEAR(c.y, under.y, 1);
    // a fine wheel adds up to notches
    for (int k = 0; k < 4; ++k) t.Wheel(mouse, 30);
    EXPECT_EQ(t.v.Zoom(), 111);
    SetWheelZoomDelta(5);
    t.Wheel(mouse, -240);
    EXPECT_EQ(t.v.Zoom(), 101);
    t.v.SetZoom(1);
    t.Wheel(mouse, -120);
    EXPECT_EQ(t.v.Zoom(), 1);
    // without wheel zoom the wheel scrolls
    t.v.SetZoom(100);
    SetWheelZoomEnabled(false);
    t.Wheel(mouse, -120);
    EXPECT_EQ(t.v.Zoom(), 100);
    EXPECT_GT(t.v.VertPosition(), 0);
}

TEST(ViewerInput, WheelZoomStaysInItsRangeAtThe32BitLimits) {
    TSettingsGuard guard;
    TViewer t(Bytes(200, 200));
    const QPoint mouse(300, 250);
    // the step setting is kept in its range
    SetWheelZoomDelta(INT32_MAX);
    EXPECT_EQ(WheelZoomDelta(), WheelZoomDeltaMax);
    SetWheelZoomDelta(-5);
    EXPECT_EQ(WheelZoomDelta(), WheelZoomDeltaMin);
    SetWheelZoomDelta(0);
    EXPECT_EQ(WheelZoomDelta(), WheelZoomDeltaMin);
    // wheel-down never zooms in, wheel-up never past 1600 %
    t.v.SetZoom(1600);
    t.Wheel(mouse, -120);
    EXPECT_EQ(t.v.Zoom(), 1599);
    t.v.SetZoom(INT32_MAX);  // the property takes any positive zoom
    t.Wheel(mouse, 120);
    EXPECT_EQ(t.v.Zoom(), 1600);
    t.v.SetZoom(INT32_MAX);
    SetWheelZoomDelta(INT32_MAX);
    t.Wheel(mouse, -120);
    EXPECT_EQ(t.v.Zoom(), INT32_MAX - WheelZoomDeltaMax);
    t.Wheel(mouse, 120);
    EXPECT_EQ(t.v.Zoom(), 1600);
    t.Wheel(mouse, -120);
    EXPECT_EQ(t.v.Zoom(), 1);
    // a rectangle at the 32-bit limits is the whole image
    t.v.ZoomToRect(TRect{0, 0, 200, 200});
    const std::int32_t whole = t.v.Zoom();
    EXPECT_GT(whole, 200);
    t.v.SetZoom(1);
    t.v.ZoomToRect(TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    EXPECT_EQ(t.v.Zoom(), whole);
    t.v.SetZoom(INT32_MAX);
    t.v.resize(5, 5);  // narrower than a scroll bar at the greatest zoom
    QApplication::processEvents();
    EXPECT_EQ(t.v.Centre(), (TPoint{0, 0}));
}

TEST(ViewerInput, SidewaysWheelScrollsSideways) {
    TSettingsGuard guard;
    TViewer t(Bytes(2000, 2000));
    const QPoint mouse(320, 260);
    for (bool zoom : {false, true}) {
        SetWheelZoomEnabled(zoom);
        t.v.SetHorzPosition(500);
        t.Wheel(mouse, -120, true);
        EXPECT_GT(t.v.HorzPosition(), 500) << zoom;
        t.Wheel(mouse, 240, true);
        EXPECT_LT(t.v.HorzPosition(), 500) << zoom;
        EXPECT_EQ(t.v.Zoom(), 100) << zoom;  // a sideways turn never zooms
    }
}

TEST(ViewerInput, HandScrollingKeepsTheGrabbedPointUnderTheMouse) {
    TViewer t(Bytes(1600, 1200));
    t.v.SetTool(ScrollToolId);
    EXPECT_EQ(t.v.CurrentCursor(), crSizeAll);
    t.v.SetHorzPosition(400);
    t.v.SetVertPosition(300);
    const TPoint grabbed = t.ImageAt(QPoint(300, 250));
    QTest::mousePress(t.port(), Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_TRUE(t.v.ScrollTracking());
    QTest::mouseMove(t.port(), QPoint(200, 150));
    EXPECT_EQ(t.ImageAt(QPoint(200, 150)), grabbed);
    QTest::mouseMove(t.port(), QPoint(350, 320));
    EXPECT_EQ(t.ImageAt(QPoint(350, 320)), grabbed);
    QTest::mouseRelease(t.port(), Qt::LeftButton, {}, QPoint(350, 320));
    EXPECT_FALSE(t.v.ScrollTracking());
    EXPECT_FALSE(t.v.MouseCaptured());
}

TEST(ViewerInput, RightPressOnlyTakesTheFocus) {
    TApp app;
    QWidget window;
    auto* v = new TArrayViewer(&window);
    v->SetOwnData(true);
    v->resize(400, 300);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->move(450, 0);
    window.resize(600, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    v->SetImage(Bytes(1000, 1000));
    v->SetTool(ZoomToolId);
    QTest::mouseClick(v->viewport(), Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_TRUE(v->hasFocus());
    EXPECT_EQ(v->Zoom(), 100);
    v->SetTool(ScrollToolId);
    QTest::mousePress(v->viewport(), Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_FALSE(v->ScrollTracking());
    QTest::mouseRelease(v->viewport(), Qt::RightButton, {}, QPoint(100, 100));
    // with a tool, the click that activates the viewer only activates it
    other->setFocus();
    v->SetTool(ZoomToolId);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(v->hasFocus());
    EXPECT_EQ(v->Zoom(), 100);
}

TEST(ViewerInput, MouseReachesTheAttachmentsOrCountsAsANullClick) {
    TViewer t(Bytes(400, 300));  // image (0, 0) at view (100, 100)
    TAttachmentList list(nullptr);
    auto* a = new TRecordingAttachment;
    a->HitArea = TRect{10, 10, 50, 50};
    a->SetOwner(&list);
    t.v.SetAttachments(&list);
    TListener l;
    t.v.OnNullClick()->Add(&l, &TListener::OnNull);
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(120, 130));
    EXPECT_EQ(a->Log, (std::vector<std::string>{"down 20,30,0,0", "up 20,30,0,0"}));
    EXPECT_FALSE(t.v.MouseCaptured());
    a->Log.clear();
    // a click on the image that hits nothing
    QTest::mouseClick(t.port(), Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 250));
    EXPECT_EQ(a->Log, (std::vector<std::string>{"null 200,150,0,0"}));
    EXPECT_EQ(l.Null, (std::vector<std::string>{"200,150,0,0 shift"}));
    // beside the image: neither
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(a->Log.size(), 1u);
    EXPECT_EQ(l.Null.size(), 1u);
    // a sticky attachment keeps its moves after the drag
    a->Log.clear();
    a->SetSticky(true);
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(120, 130));
    QTest::mouseMove(t.port(), QPoint(400, 300));
    ASSERT_EQ(a->Log.size(), 3u);
    EXPECT_EQ(a->Log[2], "move 300,200,0,0");
    // an attachment that fails on the press ends its drag
    a->SetSticky(false);
    t.v.ReleaseTool();
    a->Log.clear();
    a->ThrowOnDown = true;
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(120, 130));
    EXPECT_EQ(a->Log, (std::vector<std::string>{"down 20,30,0,0"}));
    EXPECT_FALSE(t.v.MouseCaptured());
    // with the attachment's tool every press goes to it
    a->ThrowOnDown = false;
    t.v.SetTool(ROIListClassId);
    EXPECT_EQ(t.v.Tool(), ROIListClassId);
    a->Log.clear();
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(a->Log, (std::vector<std::string>{"down 300,200,0,0", "up 300,200,0,0"}));
    // a tool that no attachment implements is not taken; the old one is released
    a->Log.clear();
    t.v.SetTool(ScaleBarClassId);
    EXPECT_EQ(t.v.Tool(), ROIListClassId);
    EXPECT_EQ(a->Log, (std::vector<std::string>{"release"}));
    t.v.SetAttachments(nullptr);
}

TEST(ViewerInput, KeysReachTheAttachmentsFirst) {
    TViewer t(Stack(5, 1));
    TAttachmentList list(nullptr);
    auto* a = new TRecordingAttachment;
    a->SetOwner(&list);
    t.v.SetAttachments(&list);
    ribbonclicks::KeysTo(t.port(), Qt::Key_Right);
    EXPECT_EQ(t.v.ZFrame(), 1);  // no tool: the key steps the frame
    t.v.SetTool(ROIListClassId);
    a->ConsumedKey = VK_RIGHT;
    ribbonclicks::KeysTo(t.port(), Qt::Key_Right);
    EXPECT_GE(a->Keys, 1);
    EXPECT_EQ(t.v.ZFrame(), 1);
    t.v.SetTool(TGUID{});
    ribbonclicks::KeysTo(t.port(), Qt::Key_Right);  // consumed by nobody without its tool
    EXPECT_EQ(t.v.ZFrame(), 2);
    // with the tool chosen, a key it leaves acts on the frames
    t.v.SetTool(ROIListClassId);
    a->ConsumedKey = VK_DELETE;
    ribbonclicks::KeysTo(t.port(), Qt::Key_Right);
    EXPECT_EQ(t.v.ZFrame(), 3);
    ribbonclicks::KeysTo(t.port(), Qt::Key_Home);
    EXPECT_EQ(t.v.ZFrame(), 0);
    t.v.SetAttachments(nullptr);
}

TEST(ViewerInput, CursorReportsPositionsOrNone) {
    TViewer t(Bytes(400, 300));
    TListener l;
    t.v.OnCursor()->Add(&l, &TListener::OnCursor);
    QTest::mouseMove(t.port(), QPoint(150, 160));
    ASSERT_FALSE(l.Cursor.empty());
    EXPECT_EQ(l.Cursor.back(), "viewer 50,60,0,0");
    QTest::mouseMove(t.port(), QPoint(20, 20));  // beside the image
    EXPECT_EQ(l.Cursor.back(), "nil 0,0,0,0");
    QTest::mouseMove(t.port(), QPoint(150, 160));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(t.port(), &leave);
    EXPECT_EQ(l.Cursor.back(), "nil 0,0,0,0");
    // a document viewer without the focus reports no position; a live one does
    t.v.clearFocus();
    QTest::mouseMove(t.port(), QPoint(151, 160));
    EXPECT_EQ(l.Cursor.back(), "nil 0,0,0,0");
    t.v.SetLiveView(true);
    QTest::mouseMove(t.port(), QPoint(152, 160));
    EXPECT_EQ(l.Cursor.back(), "viewer 52,60,0,0");
}

TEST(ViewerInput, FramesOfAStack) {
    TSettingsGuard guard;
    TViewer t(Stack(5, 3));
    t.v.SetZFrame(4);
    t.v.SetZFrame(5);
    t.v.SetTFrame(-1);
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{4, 0}));
    // the range follows the shown frame: frame (z, t) starts at 100 × (5t + z)
    EXPECT_EQ(t.v.Mode().FMin.GetAsInteger(), 400);
    t.v.SetTFrame(2);
    EXPECT_EQ(t.v.Mode().FMin.GetAsInteger(), 1400);
    t.v.SetNFrame(7);
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{2, 1}));
    EXPECT_EQ(t.v.NFrame(), 7);
    t.v.SetNFrame(15);
    EXPECT_EQ(t.v.NFrame(), 7);
    EXPECT_EQ(t.v.MovieFrameCount(), 5);
    // stepping moves z only, and stops at the ends
    t.v.StepMovie(10);
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{4, 1}));
    ribbonclicks::KeysTo(t.port(), Qt::Key_Down);
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{4, 1}));
    ribbonclicks::KeysTo(t.port(), Qt::Key_Up);
    ribbonclicks::KeysTo(t.port(), Qt::Key_Left);
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{2, 1}));
    ribbonclicks::KeysTo(t.port(), Qt::Key_End);  // the last of all 15 frames
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{4, 2}));
    ribbonclicks::KeysTo(t.port(), Qt::Key_Home);
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{0, 0}));
    // over all frames
    SetAllowMovieTStep(true);
    EXPECT_EQ(t.v.MovieFrameCount(), 15);
    t.v.StepMovie(7);
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{2, 1}));
    ribbonclicks::KeysTo(t.port(), Qt::Key_Right);
    ribbonclicks::KeysTo(t.port(), Qt::Key_Right);
    ribbonclicks::KeysTo(t.port(), Qt::Key_Right);
    EXPECT_EQ(t.v.ZTFrame(), (TPoint{0, 2}));
    t.v.StepMovie(-100);
    EXPECT_EQ(t.v.NFrame(), 0);
    t.v.GotoLastFrame();
    EXPECT_EQ(t.v.NFrame(), 14);
    t.v.GotoFirstFrame();
    EXPECT_EQ(t.v.NFrame(), 0);
}

TEST(ViewerInput, IntervalAndFrameRate) {
    TSettingsGuard guard;
    TViewer t(Stack(3, 1));
    EXPECT_EQ(t.v.Interval(), 67);  // 15 frames a second
    EXPECT_EQ(t.v.FrameRate(), 15);
    t.v.SetFrameRate(30);  // stored as 33 ms, played at 30 a second
    EXPECT_EQ(t.v.Settings().FInterval, 33);
    EXPECT_EQ(t.v.Interval(), 34);
    t.v.SetFrameRate(1000);
    EXPECT_EQ(t.v.Interval(), 34);
    t.v.SetFrameRate(0);
    EXPECT_EQ(t.v.Interval(), 34);
    EXPECT_EQ(t.v.FrameRate(), 30);
    EXPECT_NEAR(t.v.PlaybackRate(), 30.0, 1e-6);
    SetEnforceFrameRate(true);
    EXPECT_EQ(t.v.Interval(), 67);
    SetViewerDefaultFrameRate(0);
    EXPECT_EQ(t.v.Interval(), 67);
    SetViewerDefaultFrameRate(40);
    EXPECT_EQ(t.v.Interval(), 25);
}

TEST(ViewerInput, PlaybackStepsWithAndWithoutLoop) {
    TSettingsGuard guard;
    for (bool loop : {false, true}) {
        SetContinuousLoop(loop);
        TViewer t(Stack(10, 1));
        t.v.SetFrameRate(1);  // the timer's own ticks stay out of the way
        TSetClock clock;
        clock.Set(0);
        t.v.SetPlaybackClock(&clock);  // each tick: the next frame
        TListener l;
        l.Viewer = &t.v;
        t.v.OnZFrameChange()->Add(&l, &TListener::OnZ);
        t.v.OnMovieState()->Add(&l, &TListener::OnMovie);
        t.v.PlayMovie();
        EXPECT_TRUE(t.v.MoviePlaying());
        for (int k = 0; k < 10; ++k) t.v.MovieTick();
        EXPECT_EQ(l.ZFrames, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
        EXPECT_EQ(t.v.MoviePlaying(), loop);
        for (int k = 0; k < 3; ++k) t.v.MovieTick();
        EXPECT_EQ(l.ZFrames.size(), loop ? 13u : 13u);
        EXPECT_EQ(l.ZFrames.back(), 3);
        // Esc pauses
        ribbonclicks::KeysTo(t.port(), Qt::Key_Escape);
        EXPECT_FALSE(t.v.MoviePlaying());
        EXPECT_EQ(l.Movie.front(), true);
        EXPECT_EQ(l.Movie.back(), false);
        // losing the focus pauses too
        t.v.ResumeMovie();
        EXPECT_TRUE(t.v.MoviePlaying());
        t.v.clearFocus();
        EXPECT_FALSE(t.v.MoviePlaying());
    }
    // a single frame is not played
    TViewer single(Stack(1, 4));
    single.v.PlayMovie();
    EXPECT_FALSE(single.v.MoviePlaying());
}

// A recorded movie plays at its recorded rate, not at the whole milliseconds a
// frame its timer ticks at: after one second of the test's clock the frame
// shown is the one due, however the ticks fell, and each tick shows at least
// the next frame.
TEST(ViewerInput, ARecordedMoviePlaysAtItsRecordedRate) {
    TSettingsGuard guard;
    SetContinuousLoop(true);
    struct TCase {
        double Rate;
        std::int32_t Whole;     // FrameRate
        std::int32_t Period;    // the timer's, in ms
    } cases[] = {{2, 2, 500}, {64.35, 64, 16}, {399.8, 400, 3}, {400, 400, 3}, {478.5, 479, 3}, {500, 500, 2}};
    for (const TCase& c : cases) {
        TViewer t(Stack(1000, 1, 4, 4));
        TDisplaySettings settings = t.v.Settings();
        settings.FRecordedInterval = std::int64_t(std::llround(1e9 / c.Rate));
        settings.FInterval = std::int32_t(std::lround(1000 / c.Rate));  // as stored: whole milliseconds
        t.v.SetSettings(settings);
        TSetClock clock;
        clock.Set(5'000'000'000);
        t.v.SetPlaybackClock(&clock);
        EXPECT_NEAR(t.v.PlaybackRate(), c.Rate, 1e-6 * c.Rate) << c.Rate;
        EXPECT_EQ(t.v.FrameRate(), c.Whole) << c.Rate;
        EXPECT_EQ(t.v.Interval(), c.Period) << c.Rate;
        t.v.PlayMovie();
        ASSERT_TRUE(t.v.MoviePlaying());
        // ticks at the timer's period for one second, then one a second late
        const auto due = [&](std::int64_t ns) { return ns / settings.FRecordedInterval; };
        std::int64_t shown = 0, last = 0;
        for (std::int64_t at = c.Period * 1'000'000LL; at <= 1'000'000'000; at += c.Period * 1'000'000LL) {
            clock.Set(5'000'000'000 + at);
            t.v.MovieTick();
            const std::int64_t frame = t.v.ZFrame();
            EXPECT_GE((frame - shown + 1000) % 1000, 1) << c.Rate << " at " << at;
            shown = frame;
            last = at;
        }
        EXPECT_LE(std::abs(t.v.ZFrame() - due(last) % 1000), 1) << c.Rate;
        clock.Add(1'000'000'000);
        t.v.MovieTick();
        EXPECT_EQ(t.v.ZFrame(), due(last + 1'000'000'000) % 1000) << c.Rate;
        // a rate of the user's own replaces the recorded one
        t.v.SetFrameRate(24);
        EXPECT_EQ(t.v.Settings().FInterval, 42);
        EXPECT_EQ(t.v.Settings().FRecordedInterval, 0);
        EXPECT_NEAR(t.v.PlaybackRate(), 24.0, 1e-6);
        t.v.PauseMovie();
    }
}

// Pumps the main-thread queue until Done or a generous time-out.
template <class F>
bool PumpUntil(F Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(20);
    }
    return true;
}

TEST(ViewerInput, TheTimerPlaysTheStackInOrder) {
    TSettingsGuard guard;
    TViewer t(Stack(10, 1));
    t.v.SetFrameRate(100);
    // a clock that stands: however late the ticks come, each shows the next frame
    TSetClock standing;
    standing.Set(0);
    t.v.SetPlaybackClock(&standing);
    TListener l;
    l.Viewer = &t.v;
    t.v.OnZFrameChange()->Add(&l, &TListener::OnZ);
    t.v.PlayMovie();
    ASSERT_TRUE(PumpUntil([&] { return l.ZFrames.size() >= 14; }));
    for (std::size_t k = 0; k < l.ZFrames.size(); ++k) EXPECT_EQ(l.ZFrames[k], std::int32_t((k + 1) % 10));
    t.v.PauseMovie();
    const std::size_t seen = l.ZFrames.size();
    for (int k = 0; k < 5; ++k) CheckSynchronize(20);
    EXPECT_EQ(l.ZFrames.size(), seen);
}

TEST(ViewerInput, ClosingTheViewerDuringATickIsSafe) {
    TSettingsGuard guard;
    TApp app;
    auto* v = new TArrayViewer;
    v->SetOwnData(true);
    v->resize(200, 200);
    v->show();
    v->SetImage(Stack(10, 1));
    v->SetFrameRate(200);
    struct TCloser : TObject {
        TArrayViewer* Viewer = nullptr;
        bool Queued = false, Closed = false;
        void OnZ(TArrayViewerInterface*) {
            if (Queued) return;
            Queued = true;
            // runs among the messages the tick processes
            QueueMainThreadMethod(this, [this] {
                delete Viewer;
                Closed = true;
            });
        }
    } closer;
    closer.Viewer = v;
    v->OnZFrameChange()->Add(&closer, &TCloser::OnZ);
    v->PlayMovie();
    ASSERT_TRUE(PumpUntil([&] { return closer.Closed; }));
    // the timer goes once its tick has returned (LeakSanitizer checks that it went)
    for (int k = 0; k < 10; ++k) CheckSynchronize(10);
}

TEST(ViewerInput, BurstsOfInputDuringPlaybackChangeOnlyWhatIsTheirs) {
    TSettingsGuard guard;
    TViewer t(Stack(10, 2, 300, 300));
    TAttachmentList list(nullptr);
    t.v.SetAttachments(&list);  // an empty list
    t.v.SetFrameRate(200);
    t.v.PlayMovie();
    const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_A};
    for (int k = 0; k < 60; ++k) {
        t.Wheel(QPoint(10 + 7 * k % 500, 10 + 13 * k % 400), k % 3 ? 120 : -360);
        ribbonclicks::KeysTo(t.port(), keys[k % 6]);
        QTest::mouseClick(t.port(), k % 2 ? Qt::LeftButton : Qt::RightButton, {}, QPoint(5 * k, 4 * k));
        t.v.SetTool(k % 4 == 0 ? ZoomToolId : k % 4 == 1 ? ScrollToolId : k % 4 == 2 ? ROIListClassId : TGUID{});
        CheckSynchronize(1);
    }
    EXPECT_GE(t.v.Zoom(), 1);
    EXPECT_LE(t.v.Zoom(), 1600);
    EXPECT_GE(t.v.ZFrame(), 0);
    EXPECT_LT(t.v.ZFrame(), 10);
    // End goes to the last frame of all whatever the tool
    EXPECT_GE(t.v.TFrame(), 0);
    EXPECT_LT(t.v.TFrame(), 2);
    t.v.SetAttachments(nullptr);
}

}  // namespace

namespace {

TEST(ViewerInput, AViewerWithoutImageTakesInputWithoutHarm) {
    TSettingsGuard guard;
    TApp app;
    TArrayViewer v;
    v.resize(300, 200);
    v.show();
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    EXPECT_EQ(QApplication::focusWidget(), &v);
    TListener l;
    l.Viewer = &v;
    v.OnNullClick()->Add(&l, &TListener::OnNull);
    v.OnCursor()->Add(&l, &TListener::OnCursor);
    v.OnMovieState()->Add(&l, &TListener::OnMovie);
    for (Qt::Key k : {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right, Qt::Key_Escape})
        ribbonclicks::KeysTo(v.viewport(), k);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(v.viewport(), QPoint(60, 60));
    v.SetTool(ZoomToolId);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    v.SetTool(ScrollToolId);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    v.PlayMovie();
    v.MovieTick();
    v.StepMovie(3);
    v.GotoLastFrame();
    EXPECT_FALSE(v.MoviePlaying());
    EXPECT_EQ(v.ZTFrame(), (TPoint{0, 0}));
    EXPECT_EQ(v.Zoom(), 100);
    EXPECT_FALSE(v.ScrollTracking());
    EXPECT_TRUE(l.Null.empty());
    EXPECT_TRUE(l.Cursor.empty());
    EXPECT_TRUE(l.Movie.empty());
}

}  // namespace

// A tool that opens a modal dialog at the end of its drag (as the scale bar
// tool asks for the bar's length): the dialog answers the mouse, the viewer
// holding no grab while it runs, and the drag is over.
TEST(ViewerInput, ADialogOpenedAtTheEndOfADragAnswersTheMouse) {
    TViewer t(Bytes(400, 300));  // image (0, 0) at view (100, 100)
    TAttachmentList list(nullptr);
    auto* a = new TRecordingAttachment;
    a->SetOwner(&list);
    t.v.SetAttachments(&list);
    t.v.SetTool(ROIListClassId);
    int result = -1;
    bool clickLost = false, grabbed = true;
    a->OnUp = [&] {
        QDialog dialog(&t.v);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setGeometry(10, 10, 80, 30);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.resize(200, 100);
        QTimer::singleShot(0, &dialog, [&] {
            grabbed = QWidget::mouseGrabber() != nullptr;
            ribbonclicks::MouseClick(ok);
            if (dialog.isVisible()) {
                clickLost = true;
                dialog.reject();
            }
        });
        result = dialog.exec();
    };
    QTest::mousePress(t.port(), Qt::LeftButton, {}, QPoint(120, 130));
    QTest::mouseMove(t.port(), QPoint(200, 180));
    QTest::mouseRelease(t.port(), Qt::LeftButton, {}, QPoint(200, 180));
    EXPECT_FALSE(grabbed) << "no grab while the dialog runs";
    EXPECT_FALSE(clickLost) << "the click on OK reached it";
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(t.v.MouseCaptured());
    EXPECT_EQ(a->Log.back(), "up 100,80,0,0");
    // the next press (the view active again) starts a drag of its own
    a->OnUp = nullptr;
    a->Log.clear();
    t.v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.v));
    t.v.setFocus();
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(a->Log, (std::vector<std::string>{"down 50,50,0,0", "up 50,50,0,0"}));
    t.v.SetAttachments(nullptr);
}
