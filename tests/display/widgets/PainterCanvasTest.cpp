/*
 * Draws through TPainterCanvas onto small QImages and reads single pixels back to pin down its
 * rules for end pixels, pen modes, rectangles, broken lines and text. A QPainter is opened on the
 * image and bound to the canvas, and both go out of scope before the pixels are read, so that
 * painting has ended by then. Canvas colours hold red in the lowest byte: 0x0000FF is red and
 * 0xFF0000 is blue.
 */
#include "display/widgets/PainterCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "support/QtApplication.h"

namespace {

// The three channels differ, so a swapped channel or a wrong raster operation changes the colour
// that is compared.
QImage Field(QColor c = QColor(40, 80, 120)) {
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

TEST(PainterCanvas, LinesLeaveOutTheirEndPixel) {
    TestApplication();
    QImage img = Field();
    {
        QPainter p(&img);
        TPainterCanvas c;
        c.Bind(&p);
        c.Pen.Color = 0x0000FF;  // red
        c.Line(TPoint{5, 5}, TPoint{15, 5});
        c.Line(TPoint{5, 10}, TPoint{5, 20});
    }
    EXPECT_EQ(img.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(14, 5), QColor(255, 0, 0));
    // The line from 5 to 15 covers the ten columns 5 to 14, and the end point keeps the
    // background.
    EXPECT_EQ(img.pixelColor(15, 5), QColor(40, 80, 120));
    EXPECT_EQ(img.pixelColor(5, 19), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(5, 20), QColor(40, 80, 120));
}

TEST(PainterCanvas, PenModesAreRasterOperations) {
    TestApplication();
    struct TCase {
        TPenMode mode;
        QColor expected;  // a white pen on (40, 80, 120)
    };
    // A white pen has all bits set, which makes each result easy to derive. Xor inverts the
    // background, as pmNot does without the pen: 255 - 40 = 215. Mask is an AND and leaves it as
    // it is, merge is an OR and gives white, and pmNotXor inverts twice, back to 40, 80, 120.
    for (const TCase k : {TCase{pmCopy, QColor(255, 255, 255)}, TCase{pmXor, QColor(215, 175, 135)},
                          TCase{pmNot, QColor(215, 175, 135)}, TCase{pmNotXor, QColor(40, 80, 120)},
                          TCase{pmBlack, QColor(0, 0, 0)}, TCase{pmNop, QColor(40, 80, 120)},
                          TCase{pmMask, QColor(40, 80, 120)}, TCase{pmMerge, QColor(255, 255, 255)}}) {
        QImage img = Field();
        {
            QPainter p(&img);
            TPainterCanvas c;
            c.Bind(&p);
            c.Pen.Color = 0xFFFFFF;
            c.Pen.Mode = k.mode;
            c.Line(TPoint{0, 3}, TPoint{30, 3});
        }
        EXPECT_EQ(img.pixelColor(10, 3), k.expected) << int(k.mode);
    }
}

TEST(PainterCanvas, ShapesBrushesAndText) {
    TestApplication();
    QImage img = Field();
    {
        QPainter p(&img);
        TPainterCanvas c;
        c.Bind(&p);
        c.Pen.Color = 0x000000;
        c.Brush.Color = 0x00FF00;
        c.Rectangle(TRect{10, 10, 20, 20});  // outline on rows and columns 10 and 19
        c.Brush.Color = 0xFF0000;
        // FillRect covers columns 30 to 34 and rows 10 to 14 and draws no outline: the corner (34,
        // 14) has the brush colour although the pen is black.
        c.FillRect(TRect{30, 10, 35, 15});
        c.Pen.Style = psDot;  // gaps in the brush colour
        c.Brush.Color = 0xFFFFFF;
        c.Line(TPoint{0, 30}, TPoint{40, 30});
    }
    EXPECT_EQ(img.pixelColor(10, 10), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(19, 19), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(20, 20), QColor(40, 80, 120));
    EXPECT_EQ(img.pixelColor(15, 15), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(34, 14), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(35, 14), QColor(40, 80, 120));
    int black = 0, white = 0;
    // Counting both kinds of pixel shows that the line is broken without fixing the length of its
    // dots.
    for (int x = 0; x < 39; ++x) (img.pixelColor(x, 30) == QColor(0, 0, 0) ? black : white) += 1;
    EXPECT_GT(black, 5);
    EXPECT_GT(white, 5);
    TPainterCanvas c;
    // Text can be measured with no painter bound, while the drawing calls below simply return.
    const TSize e = c.TextExtent("Kelvra");
    EXPECT_GT(e.cx, 10);
    EXPECT_GT(e.cy, 5);
    // unbound and without a target: nothing happens
    c.Rectangle(TRect{0, 0, 10, 10});
    c.TextOut(TPoint{0, 0}, "x");
}

}  // namespace
