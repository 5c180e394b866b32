// The viewer at any screen scale: one image pixel on one device pixel at
// 100 %. These tests hold at every device pixel ratio; the test command runs
// them once more with QT_SCALE_FACTOR=2 (tests/display_widgets_tests.cmake).
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "display/widgets/ArrayViewer.h"
#include "support/QtApplication.h"

namespace screenscaletest {
namespace {

// A shown viewer of 300 × 200 logical pixels showing bytes unchanged (dmFull).
struct TScaledViewer {
    struct TApp {
        TApp() { TestApplication(); }
    } app;
    TArrayViewer v;
    explicit TScaledViewer(TArray image) {
        v.SetOwnData(true);
        v.resize(300, 200);
        v.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&v));
        v.SetImage(image);
        v.SetScanMode(dmFull);
        v.SetSmoothing(smOff);  // magnified pixels stay whole
    }
    double Ratio() const { return v.PixelRatio(); }
    // What the viewer shows, one pixel a device pixel.
    QImage Shot() {
        const QImage shot = v.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.width(), v.ClientWidth());
        EXPECT_EQ(shot.height(), v.ClientHeight());
        return shot;
    }
};

// Pixel (x, y) holds (7x + 13y) mod 256: neighbours always differ.
TArray Pattern(int xs, int ys) {
    TArray a = TArray::Create(dtUInt8, 1, xs, ys);
    for (int y = 0; y < ys; ++y)
        for (int x = 0; x < xs; ++x) a.DataAs<std::uint8_t>()[std::int64_t(y) * xs + x] = std::uint8_t(7 * x + 13 * y);
    return a;
}

int Grey(const QImage& shot, int x, int y) { return qRed(shot.pixel(x, y)); }

struct TCursors : TObject {
    std::vector<TPoint> Points;
    void OnCursor(TArrayViewerInterface* s, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t) {
        if (s) Points.push_back(TPoint{x, y});
    }
};

}  // namespace

TEST(ScreenScale, HundredPercentShowsEachImagePixelOnOneDevicePixel) {
    TScaledViewer t(Pattern(64, 48));
    const double ratio = t.Ratio();
    EXPECT_EQ(t.v.ClientWidth(), std::lround(300 * ratio));
    EXPECT_EQ(t.v.ViewRect(), (TRect{0, 0, 64, 48}));
    const TPoint c = t.v.Centre();
    EXPECT_EQ(c, (TPoint{(t.v.ClientWidth() - 64) / 2, (t.v.ClientHeight() - 48) / 2}));
    const QImage shot = t.Shot();
    SaveScreenshot(shot, QStringLiteral("screen_scale_%1").arg(ratio));
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (Grey(shot, c.x + x, c.y + y) != std::uint8_t(7 * x + 13 * y)) ++wrong;
    EXPECT_EQ(wrong, 0) << "ratio " << ratio;
    // the margins are the background, right up to the image
    const QRgb background = t.v.palette().button().color().rgb();
    EXPECT_EQ(shot.pixel(c.x - 1, c.y + 10), background);
    EXPECT_EQ(shot.pixel(c.x + 64, c.y + 10), background);
    EXPECT_EQ(shot.pixel(c.x + 10, c.y + 48), background);

    // at 200 % each image pixel covers 2 × 2 device pixels
    t.v.SetZoom(200);
    const TPoint c2 = t.v.Centre();
    const QImage twice = t.Shot();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{63, 47}})
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(Grey(twice, c2.x + 2 * x + d % 2, c2.y + 2 * y + d / 2), std::uint8_t(7 * x + 13 * y))
                << x << "," << y << " ratio " << ratio;
}

TEST(ScreenScale, ScrolledPicturesAndClicksMeetTheSameImagePixels) {
    TScaledViewer t(Pattern(1500, 1000));
    const double ratio = t.Ratio();
    EXPECT_EQ(t.v.HorzRange(), 1500);
    t.v.SetHorzPosition(400);
    t.v.SetVertPosition(300);
    EXPECT_EQ(t.v.HorzPosition(), 400);
    EXPECT_EQ(t.v.Origin(), (TPoint{-400, -300}));
    const QImage shot = t.Shot();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{17, 9}, std::pair{t.v.ClientWidth() - 1, t.v.ClientHeight() - 1}})
        EXPECT_EQ(Grey(shot, x, y), std::uint8_t(7 * (x + 400) + 13 * (y + 300))) << x << "," << y;
    // the far end of the image can be reached
    t.v.SetHorzPosition(INT32_MAX);
    EXPECT_GE(t.v.HorzPosition() + t.v.ClientWidth(), 1500);
    t.v.SetHorzPosition(400);

    // the mouse points at the image pixel under it
    TCursors cursors;
    t.v.SetLiveView(true);  // reports the cursor without the focus
    t.v.OnCursor()->Add(&cursors, &TCursors::OnCursor);
    const QPointF at(20.5, 30.25);  // Qt's logical pixels, fractions at a scale above 100 %
    QMouseEvent move(QEvent::MouseMove, at, t.v.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t.v.viewport(), &move);
    ASSERT_FALSE(cursors.Points.empty());
    const TPoint want{int(std::floor(at.x() * ratio)) + 400, int(std::floor(at.y() * ratio)) + 300};
    EXPECT_EQ(cursors.Points.back(), want);
    t.v.OnCursor()->Remove(&cursors, &TCursors::OnCursor);
}
}  // namespace screenscaletest
