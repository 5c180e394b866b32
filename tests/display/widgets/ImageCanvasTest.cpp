// Burning through the Qt bitmap services: the bitmap is converted only where
// the canvases draw, and the result is the same as drawing on the whole frame
// converted to 32 bits and back.

#include "display/widgets/ImageCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "support/QtApplication.h"

namespace {

// Every kind of primitive, in raster modes that read the destination, near
// and across the frame's edges, with a long slanted broken line.
void DrawMarks(TCanvas& C) {
    C.Pen = TCanvasPen{0x00FFFF, 3, psDash, pmXor};
    C.Brush = TCanvasBrush{0x202020, bsSolid};
    C.Line({5, 7}, {290, 181});
    C.Pen = TCanvasPen{0x0000FF, 1, psSolid, pmCopy};
    const TPoint zigzag[] = {{-10, 30}, {40, 90}, {80, 20}, {130, 95}};
    C.Polyline(zigzag, 4);
    C.Brush = TCanvasBrush{0xFFFFFF, bsClear};
    C.Rectangle({150, 10, 330, 120});
    C.Pen = TCanvasPen{0xFF00FF, 2, psDot, pmNotXor};
    C.Ellipse({20, 100, 120, 190});
    C.Brush = TCanvasBrush{0x00C000, bsSolid};
    C.FillRect({-5, 180, 60, 260});
    C.Brush = TCanvasBrush{0xFFFFFF, bsSolid};
    C.Font = TCanvasFont{"", 14};
    C.TextOut({200, 150}, "80.6 \xC2\xB5m");
    C.Pen = TCanvasPen{0xFFFFFF, 1, psSolid, pmNot};
    C.Brush = TCanvasBrush{0xFFFFFF, bsClear};
    C.Rectangle({0, 0, 300, 200});
}

// The same drawing on the whole frame as a 32-bit image and back by the mean.
TArray Reference(const TArray& Image) {
    const bool grey = Image.DataType() == dtUInt8;
    QImage whole(Image.XSize(), Image.YSize(), QImage::Format_RGB32);
    for (int y = 0; y < Image.YSize(); ++y)
        for (int x = 0; x < Image.XSize(); ++x) {
            const std::uint8_t* p = Image.Address(x, y);
            whole.setPixel(x, y, grey ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]));
        }
    {
        TImageCanvas canvas(whole);
        DrawMarks(canvas);
    }
    TArray out = Image.DupCopy();
    for (int y = 0; y < Image.YSize(); ++y)
        for (int x = 0; x < Image.XSize(); ++x) {
            const QRgb c = whole.pixel(x, y);
            std::uint8_t* p = out.Address(x, y);
            if (grey) {
                p[0] = std::uint8_t((qRed(c) + qGreen(c) + qBlue(c)) / 3);
            } else {
                p[0] = std::uint8_t(qRed(c));
                p[1] = std::uint8_t(qGreen(c));
                p[2] = std::uint8_t(qBlue(c));
            }
        }
    return out;
}

TEST(ImageCanvas, BurningConvertsOnlyWhatIsDrawnAndEqualsTheWholeFrame) {
    TestApplication();
    const TBitmapServices& services = QtBitmapServices();
    std::mt19937 random(7);
    for (TDataType type : {dtUInt8, dtColor8}) {
        SCOPED_TRACE(type == dtUInt8 ? "grey" : "colour");
        TArray image = TArray::Create(type, 1, 300, 200);
        auto* p = image.DataAs<std::uint8_t>();
        for (std::int64_t i = 0; i < image.DataSize(); ++i) p[i] = std::uint8_t(random());
        const TArray expected = Reference(image);

        TBitmap* bitmap = services.ArrayToBitmap(image);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(services.BitmapSize(*bitmap), (TSize{300, 200}));
        DrawMarks(*services.BitmapCanvas(*bitmap));
        services.BitmapToArray(*bitmap, image);
        services.FreeBitmap(bitmap);
        EXPECT_EQ(std::memcmp(image.Data(), expected.Data(), static_cast<std::size_t>(image.DataSize())), 0);
        image.FreeData();
        TArray(expected).FreeData();
    }
}

TEST(ImageCanvas, NothingDrawnLeavesTheImageAsItWas) {
    TestApplication();
    const TBitmapServices& services = QtBitmapServices();
    TArray image = TArray::Create(dtUInt8, 1, 64, 48);
    std::memset(image.Data(), 77, static_cast<std::size_t>(image.DataSize()));
    TBitmap* bitmap = services.ArrayToBitmap(image);
    ASSERT_NE(bitmap, nullptr);
    services.BitmapCanvas(*bitmap)->Line({3, 3}, {3, 3});  // an empty line draws nothing
    services.BitmapToArray(*bitmap, image);
    services.FreeBitmap(bitmap);
    const auto* p = image.DataAs<std::uint8_t>();
    EXPECT_TRUE(std::all_of(p, p + image.DataSize(), [](std::uint8_t v) { return v == 77; }));
    image.FreeData();
}

}  // namespace
