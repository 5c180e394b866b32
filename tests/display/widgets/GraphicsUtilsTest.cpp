/*
 * Checks copies between 8-bit arrays and 24-bit bitmaps in both directions, then the measuring of
 * text. Small arrays and images are filled by hand, passed through ArrayToBitmap, BitmapToArray or
 * CopyArrayToBitmap, and the resulting bytes are compared with literals. Both tests call
 * TestApplication first, because Qt's font classes need an application object.
 */
#include "display/widgets/GraphicsUtils.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>

#include "support/OwnedArray.h"
#include "support/QtApplication.h"

namespace {

TEST(GraphicsUtils, CopiesBothWays) {
    TestApplication();
    Owned grey(dtUInt8, 1, 2, 1);
    grey.b()[0] = 10;
    grey.b()[1] = 250;
    std::unique_ptr<TBitmap> g = ArrayToBitmap(grey.a);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->format(), QImage::Format_BGR888);
    // A grey byte is repeated in all three channels, so two pixels give six bytes. Reading stops
    // there because QImage pads each row to a multiple of four bytes, here to 8.
    const uchar* line = g->constScanLine(0);
    EXPECT_EQ(std::vector<uchar>(line, line + 6), (std::vector<uchar>{10, 10, 10, 250, 250, 250}));

    Owned rgb(dtColor8, 1, 1, 1);
    rgb.b()[0] = 1, rgb.b()[1] = 2, rgb.b()[2] = 3;
    std::unique_ptr<TBitmap> c = ArrayToBitmap(rgb.a);
    ASSERT_TRUE(c);
    // Format_BGR888 keeps blue first in memory while the array keeps red first, so 1, 2, 3 turns
    // into 3, 2, 1. The copy back must reverse it again.
    EXPECT_EQ(std::vector<uchar>(c->constScanLine(0), c->constScanLine(0) + 3), (std::vector<uchar>{3, 2, 1}));
    Owned back(dtColor8, 1, 1, 1);
    BitmapToArray(*c, back.a);
    EXPECT_EQ(back.Bytes(), (std::vector<std::uint8_t>{1, 2, 3}));

    QImage bmp(1, 1, QImage::Format_BGR888);
    uchar* px = bmp.scanLine(0);
    px[0] = 10, px[1] = 20, px[2] = 31;  // blue, green, red
    Owned g1(dtUInt8, 1, 1, 1);
    BitmapToArray(bmp, g1.a);
    // Grey is the plain integer mean, (10 + 20 + 31) / 3 = 20. A luminance-weighted grey would
    // give 22.
    EXPECT_EQ(g1.b()[0], 20);

    // refusals: other array types and bitmap formats; sizes that differ stay inside both
    Owned words(dtUInt16, 1, 3, 2);
    // A 16-bit array still yields a bitmap of its own size, left black, and not a null pointer.
    std::unique_ptr<TBitmap> w = ArrayToBitmap(words.a);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->width(), 3);
    EXPECT_EQ(w->pixel(0, 0), QColor(Qt::black).rgb());
    QImage other(1, 1, QImage::Format_RGB32);
    other.fill(Qt::white);
    Owned keep(dtUInt8, 1, 1, 1);
    keep.b()[0] = 9;
    BitmapToArray(other, keep.a);
    EXPECT_EQ(keep.b()[0], 9);
    QImage small(1, 1, QImage::Format_BGR888);
    small.fill(Qt::white);
    Owned large(dtUInt8, 1, 4, 4);
    // Only the overlap of the two sizes is written: byte 0 turns white and byte 1 keeps its 0.
    BitmapToArray(small, large.a);
    EXPECT_EQ(large.b()[0], 255);
    EXPECT_EQ(large.b()[1], 0);
    QImage bigger(5, 5, QImage::Format_BGR888);
    bigger.fill(Qt::black);
    CopyArrayToBitmap(grey.a, bigger);
    EXPECT_EQ(bigger.pixel(1, 0), QColor(250, 250, 250).rgb());
    EXPECT_EQ(bigger.pixel(1, 1), QColor(Qt::black).rgb());
}

TEST(GraphicsUtils, TextExtent) {
    TestApplication();
    const std::string family = QFontDatabase::families().value(0).toStdString();
    std::int32_t w = 0, h = 0, wb = 0, hb = 0, w2 = 0, h2 = 0;
    EXPECT_TRUE(GetTextExtent("Scale 10 µm", w, h, family, 10, {}));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_TRUE(GetTextExtent("Scale 10 µm", w2, h2, family, 20, {}));
    EXPECT_GT(w2, w);
    EXPECT_GT(h2, h);
    EXPECT_TRUE(GetTextExtent("Scale 10 µm", wb, hb, family, 10, {fsBold, fsItalic}));
    EXPECT_GE(wb, w);
    // Empty text is measured successfully with width 0. This overwrites w, so the comparisons with
    // the 10-point width have to come before it.
    EXPECT_TRUE(GetTextExtent("", w, h, family, 10, {}));
    EXPECT_EQ(w, 0);
}

}  // namespace
