/*
 * Exercises the table of numbered cursors and the drawn application icon. Loading fills numbers 1
 * to 11, and the loop then looks each one up by number and checks its resource name, its bitmap
 * and its hot spot. Standard numbers map to Qt's own shapes, and a number set by hand is found the
 * same way. Pixel counts stand in for comparing pictures: they only show that something was drawn.
 */
#include "platform/widgets/Cursors.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <cstdlib>
#include <string>

namespace {

int OpaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

TEST(Cursors, LoadCursorsRegistersTheElevenProgramCursors) {
    const char* names[] = {"DRAGROI", "ZOOMIN", "ZOOMOUT", "ZOOM1",   "RECORDING", "POLYGON",
                           "EXCEL",   "SCALE",  "MARKER",  "PROFILE", "EYEDROPPER"};
    // Has to come before LoadCursors, since it shows that the number is unregistered until then.
    EXPECT_FALSE(HasScreenCursor(crZoomIn));
    LoadCursors();
    // Each cursor gets a cell 40 pixels wide; the 64-pixel icon starts at x = 444 and ends at 508,
    // inside the width of 512.
    QImage sheet(11 * 40 + 72, 72, QImage::Format_ARGB32);
    sheet.fill(QColor(150, 160, 170));
    QPainter p(&sheet);
    for (TCursor id = 1; id <= 11; ++id) {
        EXPECT_STREQ(CursorResourceName(id), names[id - 1]);
        ASSERT_TRUE(HasScreenCursor(id)) << id;
        const QCursor c = ScreenCursor(id);
        EXPECT_EQ(c.shape(), Qt::BitmapCursor);
        const QImage image = c.pixmap().toImage();
        EXPECT_EQ(image.size(), QSize(32, 32));
        EXPECT_GT(OpaquePixels(image), 30) << names[id - 1];
        EXPECT_TRUE(QRect(0, 0, 32, 32).contains(c.hotSpot()));
        p.drawImage(4 + (id - 1) * 40, 20, image);
    }
    p.drawImage(11 * 40 + 4, 4, DrawApplicationIcon(64));
    p.end();
    // kept for a look at the drawings
    if (const char* dir = std::getenv("KELVRA_TEST_BINARY_DIR"))
        sheet.scaled(sheet.size() * 3).save(QString::fromUtf8(dir) + "/cursors.png");

    // Numbers just outside 1 to 11 give an empty name or a null picture.
    EXPECT_STREQ(CursorResourceName(12), "");
    EXPECT_TRUE(DrawProgramCursor(0).isNull());
}

TEST(Cursors, StandardNumbersGiveStandardShapes) {
    EXPECT_EQ(ScreenCursor(crDefault).shape(), Qt::ArrowCursor);
    EXPECT_EQ(ScreenCursor(crHourGlass).shape(), Qt::WaitCursor);
    EXPECT_EQ(ScreenCursor(crCross).shape(), Qt::CrossCursor);
    EXPECT_EQ(ScreenCursor(crHandPoint).shape(), Qt::PointingHandCursor);
    // An unregistered number falls back to the arrow.
    EXPECT_EQ(ScreenCursor(1234).shape(), Qt::ArrowCursor);
    SetScreenCursor(500, QCursor(Qt::IBeamCursor));
    EXPECT_EQ(ScreenCursor(500).shape(), Qt::IBeamCursor);
}

TEST(Cursors, ApplicationIconInSeveralSizes) {
    LoadApplicationIcon();
    const QIcon icon = QGuiApplication::windowIcon();
    EXPECT_FALSE(icon.isNull());
    EXPECT_GE(icon.availableSizes().size(), 5);
    EXPECT_GT(OpaquePixels(DrawApplicationIcon(32)), 300);
}

}  // namespace
