/*
 * Renders arrays onto small canvases and checks where image pixels land, which calls are refused,
 * and how the look-up table, mask and palette show in the result. RenderArray gets a painter, a
 * clip rectangle, a zoom in percent and the view position of the image's top left corner, and its
 * return value tells whether it drew. The canvases start out blue, so a blue pixel afterwards is
 * one that was not drawn on. The last test also saves its canvas as a picture.
 */
#include "display/widgets/RenderArray.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "display/Adjustment.h"
#include "display/Tints.h"
#include "support/OwnedArray.h"
#include "support/QtApplication.h"

namespace {

// Saves an image for a person to look at, beside the widget screenshots.
void SaveImage(const QImage& image, const QString& name) {
    // Without the environment variable the pictures go to the system's temporary folder. The
    // folder is created first because QImage::save does not make missing directories.
    const char* dir = std::getenv("KELVRA_TEST_BINARY_DIR");
    const QString folder = (dir ? QString::fromLocal8Bit(dir) : QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Grey output has equal channels, so a blue value of 255 beside a red of 0 can only be the
// background.
QImage Canvas(int w, int h) {
    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.fill(QColor(0, 0, 255));
    return canvas;
}

int Grey(const QImage& img, int x, int y) { return qRed(img.pixel(x, y)); }

// With the limits 0 and 255 a byte is shown as itself, so the tests can compare canvas pixels with
// array values directly.
TDisplayMode FullBytes() {
    TDisplayMode m = TDisplayMode::Create(dmFull);
    m.FMin = SInteger(0);
    m.FMax = SInteger(255);
    return m;
}

TEST(RenderArray, PlacesPixelsAtEveryZoom) {
    TestApplication();
    Owned img(dtUInt8, 1, 8, 6);  // pixel (x, y) holds 30 × y + x
    // The largest value is 30 × 5 + 7 = 157, so all 48 pixels fit a byte and no two are equal.
    for (int i = 0; i < 48; ++i) img.b()[i] = std::uint8_t(30 * (i / 8) + i % 8);
    const TArray none = TArray::Null();
    // The expected values are the same with and without smoothing, because the sampled positions
    // are ones where blending changes nothing.
    for (bool smooth : {false, true}) {
        QImage canvas = Canvas(200, 100);
        {
            QPainter p(&canvas);
            EXPECT_TRUE(RenderArray(&p, img.a, none, TRect{0, 0, 200, 100}, 100, TPoint{10, 20}, 0, 0, FullBytes(), none,
                                    none, none, 0, 0, smooth));
        }
        EXPECT_EQ(Grey(canvas, 10, 20), 0);
        // View (17, 25) less the origin (10, 20) is image pixel (7, 5), the last one, with 157.
        // The 8 columns end at view column 17, so 18 is background.
        EXPECT_EQ(Grey(canvas, 17, 25), 157);
        EXPECT_EQ(qBlue(canvas.pixel(9, 20)), 255);   // left of the image: untouched
        EXPECT_EQ(qBlue(canvas.pixel(18, 20)), 255);  // right of it

        canvas = Canvas(200, 100);
        {
            QPainter p(&canvas);
            // At 800 % a pixel covers 8 × 8 view pixels, so the origin -16 pushes two columns out
            // of view. View (8, 8) is then column (8 + 16) / 8 = 3 and row 1, with 30 + 3 = 33.
            // The remaining 6 columns and the 6 rows both end at view position 47.
            EXPECT_TRUE(RenderArray(&p, img.a, none, TRect{0, 0, 200, 100}, 800, TPoint{-16, 0}, 0, 0, FullBytes(), none,
                                    none, none, 0, 0, smooth));
        }
        EXPECT_EQ(Grey(canvas, 0, 0), 2);     // image pixel (2, 0) starts at view 0
        EXPECT_EQ(Grey(canvas, 8, 8), 33);    // (3, 1) at its corner
        EXPECT_EQ(Grey(canvas, 47, 47), 157);  // the last pixel: nothing beyond it to blend with
        EXPECT_EQ(qBlue(canvas.pixel(48, 50)), 255);  // below the 6 rows

        canvas = Canvas(200, 100);
        {
            QPainter p(&canvas);
            // At 50 % one image pixel in each 2 × 2 block is taken, not their mean: view (1, 1)
            // shows pixel (2, 2) with 62, where the mean would be about 77. The 8 columns shrink
            // to 4, so view column 4 is background.
            EXPECT_TRUE(RenderArray(&p, img.a, none, TRect{0, 0, 200, 100}, 50, TPoint{0, 0}, 0, 0, FullBytes(), none,
                                    none, none, 0, 0, smooth));
        }
        EXPECT_EQ(Grey(canvas, 1, 1), 62);
        EXPECT_EQ(Grey(canvas, 3, 2), 126);
        EXPECT_EQ(qBlue(canvas.pixel(4, 0)), 255);
    }
}

TEST(RenderArray, Refusals) {
    TestApplication();
    // An array created with 2 as its second argument is refused, whereas those with 1 are drawn.
    Owned two(dtUInt16, 2, 4, 4);
    QImage canvas = Canvas(20, 20);
    QPainter p(&canvas);
    const TArray none = TArray::Null();
    EXPECT_FALSE(RenderArray(&p, two.a, none, TRect{0, 0, 20, 20}, 100, {}, 0, 0, FullBytes(), none, none, none, 0, 0,
                             true));
    Owned one(dtUInt16, 1, 4, 4);
    EXPECT_FALSE(RenderArray(nullptr, one.a, none, TRect{0, 0, 20, 20}, 100, {}, 0, 0, FullBytes(), none, none, none, 0,
                             0, true));
    // This clip rectangle meets neither the image, which covers only view positions 0 to 3, nor
    // the 20 × 20 canvas.
    EXPECT_FALSE(RenderArray(&p, one.a, none, TRect{100, 100, 120, 120}, 100, {}, 0, 0, FullBytes(), none, none, none, 0,
                             0, true));
    EXPECT_FALSE(RenderArray(&p, one.a, none, TRect{-50, -50, -1, -1}, 100, TPoint{-50, -50}, 0, 0, FullBytes(), none,
                             none, none, 0, 0, true));  // off the device
    // The painter has to end before the image is read. The pixel is still blue, so none of the
    // refused calls drew there.
    p.end();
    EXPECT_EQ(qBlue(canvas.pixel(0, 0)), 255);

    // the whole plane at 5000 %: only what the device shows is rendered
    Owned big(dtUInt16, 1, 2048, 2048);
    // At 5000 % the plane would be 2048 × 50 = 102400 pixels wide and high, over ten thousand
    // million in all. The clip rectangle does not limit this: its width, INT32_MAX - INT32_MIN,
    // does not even fit a signed 32-bit integer. The bound has to come from the 30 × 20 device.
    QImage small = Canvas(30, 20);
    QPainter q(&small);
    EXPECT_TRUE(RenderArray(&q, big.a, none, TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 5000, TPoint{-1000, -1000},
                            0, 0, FullBytes(), none, none, none, 0, 0, true));
    q.end();
    // The last device pixel is black, the shade of the zeros in the array, so the drawing reaches
    // the far corner.
    EXPECT_EQ(qBlue(small.pixel(29, 19)), 0);
}

TEST(RenderArray, Screenshot) {
    TestApplication();
    // a 16-bit scene: rings over a ramp, with a saturated square as the mask
    Owned scene(dtUInt16, 1, 160, 120);
    Owned hot(dtUInt1, 1, 160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const double r = std::hypot(x - 80.0, y - 60.0);
            // The values stay between 2000 - 1500 = 500 and 2000 + 1500 + 40 × 159 = 9860, so they
            // fit 16 bits and can pass the upper limit of 9000 set below.
            scene.p()[y * 160 + x] = std::uint16_t(2000 + 1500 * std::cos(r / 6) + 40 * x);
            hot.b()[y * 160 + x] = (x > 120 && y < 30) ? 1 : 0;
        }
    Owned rgb(dtColor8, 1, 160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            // Colour pixels are three adjacent bytes, red first, hence the factor 3 on the pixel
            // index.
            std::uint8_t* px = rgb.b() + 3 * (y * 160 + x);
            // Dividing by 159, the last column, lets the ramp reach exactly 255. The
            // multiplication comes first, since x / 159 alone would be 0 in integers up to the
            // last column.
            px[0] = std::uint8_t(x * 255 / 159);
            px[1] = std::uint8_t(y * 255 / 119);
            px[2] = std::uint8_t(255 - x * 255 / 159);
        }
    TDisplayMode range = TDisplayMode::Create(dmFixed);
    range.FMin = SInteger(500);
    range.FMax = SInteger(9000);
    Owned lut(CreateLookUpTable());
    BuildLookUpTable(lut.a, 10, 30, 1.5f);
    Owned tint(TintPalette(RGBToColor({255, 128, 0})));
    // The copy keeps the limits of range and changes only the colour mode, so the grey and the
    // tinted picture share one scale.
    TDisplayMode palette = range;
    palette.FColorMode = clmPalette;
    const TArray none = TArray::Null();

    QImage canvas = Canvas(660, 260);
    {
        QPainter p(&canvas);
        // grey at 100 %, the look-up table and the mask; tinted through a palette at 50 %;
        // 300 % smoothed and not; a colour image at 100 %
        EXPECT_TRUE(RenderArray(&p, scene.a, none, TRect{0, 0, 660, 260}, 100, TPoint{0, 0}, 0, 0, range, lut.a, none,
                                hot.a, 0x0000FF, 0, true));
        // Half of 160 × 120 is 80 × 60, so this picture takes columns 170 to 249, beside the first
        // one, which ends at 159.
        EXPECT_TRUE(RenderArray(&p, scene.a, tint.a, TRect{0, 0, 660, 260}, 50, TPoint{170, 0}, 0, 0, palette, lut.a,
                                none, none, 0, 0, true));
        EXPECT_TRUE(RenderArray(&p, scene.a, none, TRect{170, 70, 420, 260}, 300, TPoint{-50, -100}, 0, 0, range, none,
                                none, none, 0, 0, false));
        // Both 300 % pictures start at the same image position, since 170 + 50 and 420 - 200 are
        // both 220 view pixels from the image's left edge. They differ only in smoothing and can
        // be compared side by side.
        EXPECT_TRUE(RenderArray(&p, scene.a, none, TRect{420, 70, 660, 260}, 300, TPoint{200, -100}, 0, 0, range, none,
                                none, none, 0, 0, true));
        EXPECT_TRUE(RenderArray(&p, rgb.a, none, TRect{250, 0, 420, 65}, 100, TPoint{260, -50}, 0, 0, FullBytes(), none,
                                none, none, 0, 0, false));
    }
    SaveImage(canvas, QStringLiteral("render-array"));
    EXPECT_EQ(canvas.pixel(125, 5), qRgb(255, 255, 255));  // on a grey display the mask shows its red byte
    // View (40, 30) within the half-size picture is image pixel (80, 60), the centre of the rings,
    // with the value 2000 + 1500 + 3200 = 6700.
    const QRgb tinted = canvas.pixel(170 + 40, 30);  // orange: no blue
    EXPECT_EQ(qBlue(tinted), 0);
    EXPECT_GE(qRed(tinted), qGreen(tinted));
}

}  // namespace
