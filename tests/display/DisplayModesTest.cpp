#include "display/DisplayModes.h"

#include <gtest/gtest.h>

#include "display/Tints.h"

namespace {

TEST(TDisplaySettings, NormalSettingsAndTheCameraAdjustments) {
    TDisplaySettings s = TDisplaySettings::Normal();
    EXPECT_EQ(s.FMode.FScanMode, dmHistogram);
    EXPECT_EQ(s.FMode.FScanType, stComplete);
    EXPECT_EQ(s.FMode.FFrameMode, fmActive);
    EXPECT_EQ(s.FMode.FMin, SInteger(0));
    EXPECT_EQ(s.FGamma, 1.0f);
    EXPECT_EQ(s.FChGamma[ccBlue - ccRed], 1.0f);
    EXPECT_EQ(TDisplaySettings::Create(dmAuto).FMode.FScanMode, dmAuto);  // kept as given
    EXPECT_EQ(TDisplayMode::Create(dmAuto, stRegion, fmFixed).FScanType, stComplete);

    s.FMode.SetMode(dmHistogram, stRegion);
    s.FMode.SetFixedRange(SInteger(100), SInteger(4000));
    EXPECT_EQ(s.FMode.FScanMode, dmFixed);
    EXPECT_EQ(s.FMode.FScanType, stComplete);
    EXPECT_EQ(s.FMode.FMin.GetAsInteger(), 100);
    EXPECT_EQ(s.FMode.FMax.GetAsInteger(), 4000);

    s.SetGammaPercent(30);
    EXPECT_FLOAT_EQ(s.FGamma, 1.9952623f);
    s.SetGammaPercent(-150);  // clamped to -100
    EXPECT_FLOAT_EQ(s.FGamma, 0.1f);
    s.SetChannelGammaPercent(ccRed, 100);
    EXPECT_EQ(s.GetChannelGamma(ccRed), 10.0f);
    s.SetChannelGamma(ccGreen, 0.05f);  // out of range: unchanged
    EXPECT_EQ(s.GetChannelGamma(ccGreen), 1.0f);
    EXPECT_EQ(PercentToGamma(0), 1.0f);
}

TEST(TintPalette, RunsFromBlackToTheColour) {
    TArray t = TintPalette(0x0080FF);  // red ff, green 80, blue 00
    ASSERT_EQ(t.DataType(), dtColor8);
    ASSERT_EQ(t.XSize(), 256);
    const auto* e = t.DataAs<color8>();
    EXPECT_EQ(e[0].r, 0);
    EXPECT_EQ(e[255].r, 0xFF);
    EXPECT_EQ(e[255].g, 0x80);
    EXPECT_EQ(e[255].b, 0);
    EXPECT_EQ(e[100].r, 100);
    EXPECT_EQ(e[100].g, 0x80 * 100 / 255);
    t.FreeData();
}

}  // namespace
