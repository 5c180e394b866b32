#include "display/widgets/ArrayViewer.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QScrollBar>
#include <functional>
#include <string>
#include <vector>

#include "core/ServerInterfaces.h"
#include "display/Adjustment.h"
#include "display/Tints.h"
#include "documents/ApplicationServer.h"
#include "documents/Attachments.h"
#include "documents/DocumentsFixture.h"
#include "platform/base/MemoryStatus.h"
#include "support/OwnedArray.h"
#include "support/QtApplication.h"

namespace arrayviewertest {
namespace {

// A shown viewer of the given size that owns what it is given.
struct TViewer {
    struct TApp {
        TApp() { TestApplication(); }
    } app;
    TArrayViewer v;
    TViewer(int w = 600, int h = 500) {
        v.SetOwnData(true);
        v.resize(w, h);
        v.show();
    }
};

// A 16-bit ramp: pixel (x, y, z) holds 100 × z + x + y.
TArray Ramp16(int xs, int ys, int zs = 1, int ts = 1) {
    TArray a = TArray::Create(dtUInt16, 1, xs, ys, zs, ts);
    auto* p = a.DataAs<std::uint16_t>();
    for (std::int64_t f = 0; f < std::int64_t(zs) * ts; ++f)
        for (int y = 0; y < ys; ++y)
            for (int x = 0; x < xs; ++x) *p++ = std::uint16_t(100 * (f % zs) + x + y);
    return a;
}

TArray Filled8(int xs, int ys, std::uint8_t value) {
    TArray a = TArray::Create(dtUInt8, 1, xs, ys);
    std::fill_n(a.DataAs<std::uint8_t>(), a.DataSize(), value);
    return a;
}

// Records the viewer's reports by name, in order.
struct TRecorder : TObject {
    std::vector<std::string> Log;
    // Tables: also the look-up and balance reports, which every new image sends.
    void Attach(TArrayViewer& v, bool Tables = false) {
        v.OnZoom()->Add(this, &TRecorder::Zoom);
        if (Tables) v.OnLookUpChange()->Add(this, &TRecorder::LookUp);
        if (Tables) v.OnBalanceChange()->Add(this, &TRecorder::Balance);
        v.OnModeChange()->Add(this, &TRecorder::Mode);
        v.OnIntervalChange()->Add(this, &TRecorder::Interval);
    }
    void Zoom(TArrayViewerInterface*) { Log.push_back("zoom"); }
    void LookUp(TArrayViewerInterface*) { Log.push_back("lookup"); }
    void Balance(TArrayViewerInterface*) { Log.push_back("balance"); }
    void Mode(TArrayViewerInterface*) { Log.push_back("mode"); }
    void Interval(TArrayViewerInterface*) { Log.push_back("interval"); }
};

QColor Background(const TArrayViewer& v) { return v.palette().button().color(); }

TEST(ArrayViewer, SmallImageIsCentredWithMarginsInTheBackground) {
    TViewer t;
    t.v.SetImage(Filled8(400, 300, 200));
    t.v.SetScanMode(dmFull);
    EXPECT_EQ(t.v.HorzRange(), 0);
    EXPECT_EQ(t.v.VertRange(), 0);
    EXPECT_EQ(t.v.Centre(), (TPoint{100, 100}));
    EXPECT_EQ(t.v.Origin(), (TPoint{100, 100}));
    EXPECT_FALSE(t.v.horizontalScrollBar()->isVisible());
    const QImage shot = t.v.grab().toImage();
    SaveScreenshot(t.v, "array_viewer_centred");
    const QColor bg = Background(t.v);
    for (QPoint p : {QPoint(50, 250), QPoint(300, 50), QPoint(300, 450), QPoint(550, 250), QPoint(99, 100),
                     QPoint(500, 399)})
        EXPECT_EQ(shot.pixelColor(p), bg) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(100, 100), QPoint(499, 399), QPoint(300, 250)})
        EXPECT_EQ(shot.pixelColor(p), QColor(200, 200, 200)) << p.x() << "," << p.y();
}

TEST(ArrayViewer, TheMousePointerMovesToAViewPoint) {
    TViewer t;
    for (const TPoint at : {TPoint{40, 30}, TPoint{300, 200}}) {
        t.v.MoveCursorToDP(at);
        const TPoint back = t.v.LogicalToView(QPointF(t.v.viewport()->mapFromGlobal(QCursor::pos())));
        EXPECT_EQ(back.x, at.x);
        EXPECT_EQ(back.y, at.y);
    }
}

TEST(ArrayViewer, WideImageGetsAHorizontalBarOnly) {
    TViewer t;
    t.v.SetImage(Ramp16(1000, 300));
    const int bar = t.v.ScrollBarExtent();
    EXPECT_EQ(t.v.HorzRange(), 1000);
    EXPECT_EQ(t.v.VertRange(), 0);
    EXPECT_EQ(t.v.Centre(), (TPoint{0, (500 - 300 - bar) / 2}));
    EXPECT_TRUE(t.v.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(t.v.verticalScrollBar()->isVisible());
    SaveScreenshot(t.v, "array_viewer_wide");
    // the image moves with the bar
    t.v.SetHorzPosition(150);
    EXPECT_EQ(t.v.Origin(), (TPoint{-150, (500 - 300 - bar) / 2}));
    // a tall image that needs the vertical bar also needs the horizontal one
    // once the vertical bar narrows the client area
    t.v.SetImage(Filled8(590, 800, 50));
    EXPECT_EQ(t.v.HorzRange(), 590);
    EXPECT_EQ(t.v.VertRange(), 800);
    EXPECT_EQ(t.v.Centre(), (TPoint{}));
}

TEST(ArrayViewer, ZoomAutoZoomAndZoomToRect) {
    TViewer t;
    TRecorder r;
    r.Attach(t.v);
    t.v.SetImage(Filled8(400, 300, 10));
    t.v.SetZoom(200);
    EXPECT_EQ(t.v.Zoom(), 200);
    EXPECT_EQ(t.v.ViewRect(), (TRect{0, 0, 800, 600}));
    EXPECT_EQ(t.v.HorzRange(), 800);
    EXPECT_EQ(t.v.VertRange(), 600);
    EXPECT_EQ(r.Log, std::vector<std::string>{"zoom"});
    // 0 switches the zoom to follow the window: min(600 / 400, 500 / 300)
    t.v.SetZoom(0);
    EXPECT_TRUE(t.v.AutoZoom());
    EXPECT_EQ(t.v.Zoom(), 150);
    EXPECT_EQ(t.v.Centre(), (TPoint{0, 25}));
    t.v.resize(300, 500);
    EXPECT_EQ(t.v.Zoom(), 75);
    t.v.resize(600, 500);
    // a large zoom is taken by the property
    t.v.SetZoom(5000);
    EXPECT_FALSE(t.v.AutoZoom());
    EXPECT_EQ(t.v.Zoom(), 5000);
    // ZoomToRect stops at 1600 % and centres the rectangle
    t.v.ZoomToRect(TRect{200, 150, 210, 160});
    EXPECT_EQ(t.v.Zoom(), 1600);
    const TPoint mid = t.v.DPtoIP(TPoint{t.v.ClientWidth() / 2, t.v.ClientHeight() / 2});
    EXPECT_NEAR(mid.x, 205, 1);
    EXPECT_NEAR(mid.y, 155, 1);
    // the largest zoom still lays out and paints (sizes saturate)
    t.v.SetZoom(INT32_MAX);
    t.v.SetHorzPosition(INT32_MAX);
    t.v.SetVertPosition(INT32_MAX);
    EXPECT_FALSE(t.v.grab().isNull());
    t.v.CentreAt(399, 299);
    EXPECT_FALSE(t.v.grab().isNull());
    t.v.ZoomToRect(TRect{200, 150, 210, 160});
    EXPECT_EQ(t.v.Zoom(), 1600);
    // CentreAt
    t.v.CentreAt(50, 60);
    const TPoint c = t.v.DPtoIP(TPoint{t.v.ClientWidth() / 2, t.v.ClientHeight() / 2});
    EXPECT_NEAR(c.x, 50, 1);
    EXPECT_NEAR(c.y, 60, 1);
}

TEST(ArrayViewer, ZoomToRectReportsEveryChangeOfZoom) {
    TApplicationServer server;
    TheApplicationServer = &server;
    struct TBusSink : TObject {
        int Zooms = 0;
        void Handle(TObject*, std::span<const TVarRec>) { ++Zooms; }
    } sink;
    server.Events()->AddEvent(EventZoom, TAggregatedEventMethod(&sink, &TBusSink::Handle));
    TViewer t;
    TRecorder r;
    r.Attach(t.v);
    t.v.SetImage(Filled8(400, 300, 10));
    // the whole image fits: no bar remains, yet the zoom changed
    t.v.ZoomToRect(TRect{0, 0, 400, 300});
    EXPECT_LT(t.v.Zoom(), 150);
    EXPECT_EQ(t.v.HorzRange(), 0);
    EXPECT_EQ(sink.Zooms, 1);
    EXPECT_TRUE(r.Log.empty());  // a document viewer reports on the bus
    t.v.ZoomToRect(TRect{0, 0, 400, 300});  // unchanged: nothing
    EXPECT_EQ(sink.Zooms, 1);
    // a live viewer reports on its own list
    t.v.SetLiveView(true);
    t.v.ZoomToRect(TRect{0, 0, 20, 20});
    EXPECT_EQ(sink.Zooms, 1);
    EXPECT_EQ(r.Log, std::vector<std::string>{"zoom"});
    server.Events()->RemoveMethod(TAggregatedEventMethod(&sink, &TBusSink::Handle));
}

TEST(ArrayViewer, ImageTypeChangeAndFullRange) {
    TViewer t;
    TRecorder r;
    r.Attach(t.v);
    const TScanMode saved = DefScanMonochrome();
    SetDefScanMonochrome(dmAbsolute);
    t.v.SetImage(Filled8(40, 30, 7));
    t.v.SetScanMode(dmFull);
    ASSERT_EQ(t.v.ScanMode(), dmFull);
    r.Log.clear();
    // to a 16-bit image: dmFull stays, the range becomes 0 .. 65535
    t.v.SetImage(Ramp16(40, 30));
    EXPECT_EQ(t.v.ScanMode(), dmFull);
    EXPECT_EQ(t.v.Mode().FMax.GetAsInteger(), 65535);
    EXPECT_TRUE(r.Log.empty());
    // to a real image: the type's default
    TArray real = TArray::Create(dtReal32, 1, 40, 30);
    for (int i = 0; i < 1200; ++i) real.DataAs<float>()[i] = i * 0.001f;
    t.v.SetImage(real);
    EXPECT_EQ(t.v.ScanMode(), dmAbsolute);
    EXPECT_NEAR(t.v.Mode().FMax.GetAsReal(), 1.199, 1e-6);
    EXPECT_EQ(r.Log, std::vector<std::string>{"mode"});
    SetDefScanMonochrome(saved);
}

TEST(ArrayViewer, ColorTableHotMapAndTables) {
    TViewer t;
    t.v.SetImage(Filled8(40, 30, 7));
    Owned one(dtColor8, 1, 1);
    t.v.SetColorTable(one.a);
    EXPECT_TRUE(t.v.ColorTable().IsNull());
    t.v.SetColorTable(TintPalette(0x0000FF));
    EXPECT_EQ(t.v.Mode().FColorMode, clmPalette);
    t.v.SetColorTable(TArray::Null());
    EXPECT_TRUE(t.v.ColorTable().IsNull());
    EXPECT_EQ(t.v.Mode().FColorMode, clmNormal);
    // the hot map must be a binary mask of the frame size
    Owned wide(dtUInt1, 1, 41, 30), bytes(dtUInt8, 1, 40, 30);
    t.v.SetHotMap(wide.a);
    EXPECT_TRUE(t.v.HotMap().IsNull());
    t.v.SetHotMap(bytes.a);
    EXPECT_TRUE(t.v.HotMap().IsNull());
    t.v.SetHotMap(TArray::Create(dtUInt1, 1, 40, 30));
    EXPECT_FALSE(t.v.HotMap().IsNull());
    // look-up and balance tables of the wrong shape are ignored
    Owned wrong(dtUInt8, 1, 255);
    t.v.SetLookUp(wrong.a);
    EXPECT_TRUE(t.v.LookUp().IsNull());
    t.v.SetLookUp(CreateLookUpTable());
    EXPECT_FALSE(t.v.LookUp().IsNull());
    TArray balance = CreateBalanceTable();
    t.v.SetBalance(balance);  // a grey image takes no balance
    EXPECT_TRUE(t.v.Balance().IsNull());
    TArray color = TArray::Create(dtColor8, 1, 40, 30);
    t.v.SetImage(color);
    t.v.SetBalance(balance);
    EXPECT_TRUE(t.v.Balance().SameDataAs(balance));
    t.v.SetBalance(wrong.a);
    EXPECT_TRUE(t.v.Balance().SameDataAs(balance));
}

TEST(ArrayViewer, DisplayTintOnlyForLiveViewers) {
    TViewer t;
    t.v.SetImage(Filled8(40, 30, 255));
    t.v.SetScanMode(dmFull);
    t.v.SetDisplayTint(0x00FF00);
    EXPECT_EQ(t.v.DisplayTint(), 0);
    EXPECT_TRUE(t.v.ColorTable().IsNull());
    t.v.SetOwnData(false);  // the palette is the viewer's own either way
    t.v.SetLiveView(true);
    t.v.SetDisplayTint(0x00FF00);
    EXPECT_EQ(t.v.DisplayTint(), 0x00FF00);
    ASSERT_FALSE(t.v.ColorTable().IsNull());
    EXPECT_EQ(t.v.Mode().FColorMode, clmPalette);
    EXPECT_EQ(t.v.grab().toImage().pixelColor(300, 250), QColor(0, 255, 0));
    t.v.SetDisplayTint(0x0000FF);  // another tint replaces (and frees) the palette
    EXPECT_EQ(t.v.grab().toImage().pixelColor(300, 250), QColor(255, 0, 0));
    t.v.SetDisplayTint(0xFFFFFF);  // white: no tint
    EXPECT_EQ(t.v.DisplayTint(), 0);
    EXPECT_TRUE(t.v.ColorTable().IsNull());
    t.v.SetOwnData(true);
}

TEST(ArrayViewer, StoredRangesBeyondTheTypePaintASensiblePicture) {
    TViewer t;
    t.v.SetImage(Ramp16(64, 64));
    // as a document's stored "displaysettings" may say: fixed, far above the type, down to 5
    TDisplaySettings s = TDisplaySettings::Normal();
    s.FMode.SetFixedRange(SInteger(INT64_MAX), SInteger(5));
    t.v.SetSettings(s);
    EXPECT_EQ(t.v.Mode().FMin, SInteger(65535));
    EXPECT_EQ(t.v.Mode().FMax, SInteger(5));
    // every value is at or below the minimum: black, painted without undefined arithmetic
    const QImage shot = t.v.grab().toImage();
    EXPECT_EQ(shot.pixelColor(268 + 40, 218 + 40), QColor(0, 0, 0));
    s.FMode.SetFixedRange(SInteger(INT64_MIN), SInteger(INT64_MAX));
    t.v.SetSettings(s);
    EXPECT_EQ(t.v.Mode().FMin, SInteger(0));
    EXPECT_EQ(t.v.Mode().FMax, SInteger(65535));
    EXPECT_EQ(t.v.grab().toImage().pixelColor(268 + 63, 218 + 63), QColor(0, 0, 0));  // 126 of 65535
}

TEST(ArrayViewer, TintedGreyFramesKeepTheirPaletteInEveryScan) {
    // left half 0, right half the top value: the automatic scan shows them as 0 and 255
    struct Case {
        TDataType type;
        double top;
    };
    for (const Case& c : {Case{dtUInt8, 255}, Case{dtUInt16, 1000}, Case{dtInt32, 1000}, Case{dtReal32, 1000},
                          Case{dtReal64, 1000}}) {
        TViewer t;
        TArray img = TArray::Create(c.type, 1, 40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 20; x < 40; ++x) img.PutPixel(x, y, 0, 0, SReal(c.top));
        t.v.SetImage(img);
        t.v.SetLiveView(true);
        t.v.SetBrightness(40);
        t.v.SetDisplayTint(0x40C020);  // red 0x20, green 0xC0, blue 0x40
        t.v.SetAutoMode();
        EXPECT_EQ(t.v.Mode().FColorMode, clmPalette) << c.type;
        ASSERT_FALSE(t.v.LookUp().IsNull());
        // the brightness table goes over the tint's palette once
        const std::uint8_t* lut = t.v.LookUp().DataAs<std::uint8_t>();
        const QImage shot = t.v.grab().toImage();
        EXPECT_EQ(shot.pixelColor(310, 250), QColor(lut[0x20], lut[0xC0], lut[0x40])) << c.type;
        EXPECT_EQ(shot.pixelColor(290, 250), QColor(lut[0], lut[0], lut[0])) << c.type;
    }
}

TEST(ArrayViewer, SettingsComputeTheRangeAndReportInOrder) {
    TViewer t;
    TRecorder r;
    r.Attach(t.v, true);
    t.v.SetImage(Ramp16(64, 64));
    TDisplaySettings s = TDisplaySettings::Normal();  // histogram mode, range 0 .. 0
    s.SetBrightness(20);
    s.FInterval = 40;
    r.Log.clear();
    t.v.SetSettings(s);
    EXPECT_EQ(r.Log, (std::vector<std::string>{"lookup", "balance", "mode", "interval"}));
    EXPECT_GT(t.v.Mode().FMax.GetAsInteger(), 60);  // computed, not the stored 0
    EXPECT_FALSE(t.v.LookUp().IsNull());
    EXPECT_EQ(t.v.Interval(), 40);
    // a fixed range is kept as stored
    s = TDisplaySettings::Normal();
    s.FMode.SetFixedRange(SInteger(10), SInteger(20));
    t.v.SetSettings(s);
    EXPECT_EQ(t.v.Mode().FMin.GetAsInteger(), 10);
    EXPECT_EQ(t.v.Mode().FMax.GetAsInteger(), 20);
    EXPECT_TRUE(t.v.LookUp().IsNull());
    // fixed mode from two limits in either order
    t.v.SetFixedMode(SInteger(900), SInteger(300));
    EXPECT_EQ(t.v.Mode().FMin.GetAsInteger(), 300);
    EXPECT_EQ(t.v.Mode().FMax.GetAsInteger(), 900);
}

TEST(ArrayViewer, OverlayExtremaAndLockedEvents) {
    TViewer t;
    TRecorder r;
    r.Attach(t.v);
    t.v.SetImage(TArray::Create(dtColor16, 1, 20, 20));
    const TDisplayMode before = t.v.Mode();
    r.Log.clear();
    t.v.SetOverlayExtrema(ccWhite, 10, 5);
    EXPECT_EQ(t.v.Mode(), before);
    EXPECT_TRUE(r.Log.empty());
    t.v.SetOverlayExtrema(ccGreen, 5, 10);
    EXPECT_EQ(t.v.Mode().FColorMode, clmOverlay);
    EXPECT_EQ(t.v.Mode().GMax.GetAsInteger(), 10);
    EXPECT_EQ(r.Log, std::vector<std::string>{"mode"});
    // a grey image has no overlay
    t.v.SetImage(Ramp16(20, 20));
    r.Log.clear();
    t.v.SetOverlayExtrema(ccWhite, 5, 10);
    EXPECT_TRUE(r.Log.empty());
    // held back events are lost, not queued
    t.v.LockEvents();
    t.v.SetZoom(300);
    t.v.SetScanMode(dmAbsolute);
    t.v.UnlockEvents();
    t.v.UnlockEvents();  // not below 0
    EXPECT_TRUE(r.Log.empty());
    EXPECT_TRUE(t.v.EventsEnabled());
    t.v.SetZoom(100);
    EXPECT_EQ(r.Log, std::vector<std::string>{"zoom"});
}

TEST(ArrayViewer, AttachmentsPaintOverTheImage) {
    TViewer t;
    TAttachmentList list(nullptr);
    auto* a = new doctest::TTestAttachment(&doctest::RegionsClass, true);
    a->SetActions(TAttachmentActionSet{aaList, aaPaint});
    a->SetVisible(true);
    a->SetOwner(&list);
    t.v.SetAttachments(&list);
    t.v.grab();
    EXPECT_EQ(a->Paints, 0);  // no image: only the background
    t.v.SetImage(Filled8(40, 30, 1));
    t.v.grab();
    EXPECT_GE(a->Paints, 1);
    t.v.SetAttachments(nullptr);
}

TEST(ArrayViewer, OutOfMemoryWhilePaintingLeavesTheViewerUsable) {
    TViewer t;
    t.v.SetImage(Filled8(400, 300, 200));
    t.v.SetScanMode(dmFull);
    SetMemoryStatusSource([] { return TMemoryStatus{1 << 20, 1024}; });
    QImage shot = t.v.grab().toImage();
    SetMemoryStatusSource(nullptr);
    EXPECT_EQ(shot.pixelColor(300, 250), Background(t.v));
    shot = t.v.grab().toImage();
    EXPECT_EQ(shot.pixelColor(300, 250), QColor(200, 200, 200));
}

}  // namespace

namespace {

TEST(ArrayViewer, StrokesOutsideAPaintShowAtOnce) {
    TViewer t;
    t.v.SetImage(Ramp16(400, 300));
    const QImage before = t.v.grab().toImage();
    TCanvas* c = t.v.ViewCanvas();
    ASSERT_NE(c, nullptr);
    c->Pen.Color = 0xFFFFFF;
    c->Pen.Mode = pmXor;
    c->Brush.Style = bsClear;
    c->Rectangle(TRect{150, 150, 250, 200});
    const QImage band = t.v.grab().toImage();
    SaveScreenshot(t.v, "array_viewer_xor_band");
    const QColor under = before.pixelColor(150, 170);
    EXPECT_EQ(band.pixelColor(150, 170), QColor(255 - under.red(), 255 - under.green(), 255 - under.blue()));
    EXPECT_EQ(band.pixelColor(200, 170), before.pixelColor(200, 170));  // inside: untouched
    c->Rectangle(TRect{150, 150, 250, 200});  // drawn twice: gone
    EXPECT_EQ(t.v.grab().toImage(), before);
    // a copied stroke stays until the next full repaint
    c->Pen.Mode = pmCopy;
    c->Pen.Color = 0x0000FF;
    c->Line(TPoint{120, 120}, TPoint{300, 120});
    EXPECT_EQ(t.v.grab().toImage().pixelColor(200, 120), QColor(255, 0, 0));
    t.v.InvalidateEx();
    EXPECT_EQ(t.v.grab().toImage(), before);
}

}  // namespace
}  // namespace arrayviewertest
