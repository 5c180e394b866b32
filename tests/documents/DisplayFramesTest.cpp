// Window fitting arithmetic and the displayed frame as image data.

#include <gtest/gtest.h>

#include <cstring>

#include "documents/DisplayFrames.h"

namespace {

// A window at (10, 20) of 620 × 360 around a client area of 600 × 330.
constexpr TWindowFrame Window{10, 20, 620, 360, 600, 330};

TEST(FitWindowRect, ClientTakesTheZoomedImageInsideTheDesktop) {
    struct Case {
        TSize Desktop;
        std::int32_t Zoom;
        TSize Image;
        TRect Expected;
    } cases[] = {
        {{2000, 1500}, 50, {1001, 600}, {10, 20, 530, 350}},      // 500.5 rounds to 500, 300
        {{2000, 1500}, 50, {1003, 601}, {10, 20, 532, 350}},      // 501.5 rounds to 502, 300.5 to 300
        {{2000, 1500}, 100, {64, 48}, {10, 20, 94, 98}},
        {{400, 300}, 100, {1000, 1000}, {0, 0, 400, 300}},        // the desktop limits size and position
        {{2000, 1500}, 100, {1990, 100}, {0, 20, 2000, 150}},     // moved left to fit
        {{10, 10}, 100, {1000, 1000}, {0, 0, 21, 31}},            // no room: one client pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitWindowRect(Window, c.Desktop, c.Zoom, c.Image), c.Expected) << c.Image.cx << " at " << c.Zoom;
}

TEST(FitDesktopZoom, FitsTheRoomWithinTheZoomRange) {
    struct Case {
        TSize Desktop;
        TSize Image;
        bool NoMagnify;
        std::int32_t Zoom;
    } cases[] = {
        {{1020, 1030}, {500, 400}, true, 100},     // smaller than the room: never magnified
        {{1020, 1030}, {500, 400}, false, 200},
        {{1020, 1030}, {2000, 1000}, true, 50},    // twice the room
        {{1020, 1030}, {3000, 1000}, true, 33},    // truncated
        {{1020, 1030}, {300000, 10}, true, 1},     // 0.33 %: at least 1, never automatic zoom
        {{10, 10}, {500, 400}, true, 1},           // a desktop smaller than the frame
        {{1020, 1030}, {1, 1}, false, 1600},       // at most the viewer's largest zoom
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitDesktopZoom(Window, c.Desktop, c.Image, c.NoMagnify), c.Zoom) << c.Image.cx << "x" << c.Image.cy;
}

struct OwnedArray {
    TArray A;
    ~OwnedArray() { A.FreeData(); }
};

TEST(RenderDisplayedFrame, SixteenBitGivesEightBitsOfTheShownFrameOnly) {
    OwnedArray src{TArray::Create(dtUInt16, 1, 3, 1, 2)};
    const std::uint16_t pixels[] = {1, 2, 3, 0, 32768, 65535};  // frame 0, frame 1
    std::memcpy(src.A.Data(), pixels, sizeof pixels);
    TDisplayedFrame shown;
    shown.Image = src.A;
    shown.ZFrame = 1;
    shown.Mode.SetFullRange(dtUInt16);
    OwnedArray out{RenderDisplayedFrame(shown, nullptr)};
    ASSERT_EQ(out.A.DataType(), dtUInt8);
    EXPECT_EQ(out.A.XSize(), 3);
    EXPECT_EQ(out.A.ZSize(), 1);
    const auto* p = out.A.DataAs<std::uint8_t>();
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 255);
    shown.ZFrame = 2;  // outside the image
    EXPECT_TRUE(RenderDisplayedFrame(shown, nullptr).IsNull());
    shown.Mode.Free();
}

TEST(RenderDisplayedFrame, PaletteAndColourGiveColour) {
    OwnedArray src{TArray::Create(dtUInt8, 1, 2, 1)};
    src.A.DataAs<std::uint8_t>()[0] = 3;
    src.A.DataAs<std::uint8_t>()[1] = 200;
    OwnedArray table{TArray::Create(dtColor8, 1, 256)};
    for (int i = 0; i < 256; ++i) table.A.DataAs<color8>()[i] = color8{std::uint8_t(i), std::uint8_t(255 - i), 7};
    TDisplayedFrame shown;
    shown.Image = src.A;
    shown.Mode.SetFullRange(dtUInt8);
    shown.Mode.FColorMode = clmPalette;
    shown.ColorTable = table.A;
    OwnedArray out{RenderDisplayedFrame(shown, nullptr)};
    ASSERT_EQ(out.A.DataType(), dtColor8);
    EXPECT_EQ(out.A.DataAs<color8>()[1].r, 200);
    EXPECT_EQ(out.A.DataAs<color8>()[1].g, 55);
    EXPECT_EQ(out.A.DataAs<color8>()[0].b, 7);
    // without the palette mode the table is not used
    shown.Mode.FColorMode = clmNormal;
    OwnedArray grey{RenderDisplayedFrame(shown, nullptr)};
    EXPECT_EQ(grey.A.DataType(), dtUInt8);
    shown.Mode.Free();

    OwnedArray colour{TArray::Create(dtColor16, 1, 2, 2)};
    TDisplayedFrame shownColour;
    shownColour.Image = colour.A;
    shownColour.Mode.SetFullRange(dtColor16);
    OwnedArray out16{RenderDisplayedFrame(shownColour, nullptr)};
    EXPECT_EQ(out16.A.DataType(), dtColor8);
    shownColour.Mode.Free();

    EXPECT_EQ(RenderedType(dtUInt1), dtUInt1);
    EXPECT_EQ(RenderedType(dtReal64), dtUInt8);
    EXPECT_TRUE(RenderDisplayedFrame(TDisplayedFrame{}, nullptr).IsNull());
}

}  // namespace
