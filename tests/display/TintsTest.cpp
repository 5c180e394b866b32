#include "display/Tints.h"

#include <gtest/gtest.h>

#include "support/OwnedArray.h"

namespace {

TEST(TintPalette, RunsFromBlackToTheColour) {
    Owned t(TintPalette(0x0080FF));  // red ff, green 80, blue 00
    ASSERT_EQ(t.a.DataType(), dtColor8);
    ASSERT_EQ(t.a.XSize(), 256);
    const auto* e = t.a.DataAs<color8>();
    EXPECT_EQ(e[0].r, 0);
    EXPECT_EQ(e[255].r, 0xFF);
    EXPECT_EQ(e[255].g, 0x80);
    EXPECT_EQ(e[255].b, 0);
    EXPECT_EQ(e[100].r, 100);
    EXPECT_EQ(e[100].g, 0x80 * 100 / 255);
}

}  // namespace
