#include <gtest/gtest.h>

#include "camera/driver/ZorvikAPIDefinitions.h"

namespace {

TROI R(std::uint16_t s1, std::uint16_t s2, std::uint16_t sBin, std::uint16_t p1, std::uint16_t p2,
       std::uint16_t pBin) {
    return TROI::Create(s1, s2, sBin, p1, p2, pBin);
}

void ExpectROI(const TROI& r, std::uint16_t s1, std::uint16_t s2, std::uint16_t sBin, std::uint16_t p1,
               std::uint16_t p2, std::uint16_t pBin) {
    EXPECT_EQ(r.s1, s1);
    EXPECT_EQ(r.s2, s2);
    EXPECT_EQ(r.sBin, sBin);
    EXPECT_EQ(r.p1, p1);
    EXPECT_EQ(r.p2, p2);
    EXPECT_EQ(r.pBin, pBin);
}

}  // namespace

TEST(ROI, CreateOverloads) {
    ExpectROI(R(1, 2, 3, 4, 5, 6), 1, 2, 3, 4, 5, 6);
    ExpectROI(TROI::Create(200, 80), 0, 199, 1, 0, 79, 1);
    ExpectROI(TROI::Create(TSize{64, 32}), 0, 63, 1, 0, 31, 1);
    ExpectROI(TROI::Create(TRect{10, 20, 110, 220}), 10, 109, 1, 20, 219, 1);
    ExpectROI(TROI::Create(TRect{10, 20, 110, 220}, TSize{2, 4}), 10, 109, 2, 20, 219, 4);
    ExpectROI(TROI::Create(TSize{64, 32}, TSize{3, 1}), 0, 63, 3, 0, 31, 1);
    EXPECT_FALSE(TROI::Create(640, 480).IsBinned());

    // A TROI is passed where the driver takes regions.
    TROI roi = R(1, 2, 3, 4, 5, 6);
    const TCCDRegion* regions = &roi;
    EXPECT_EQ(regions->pBin, 6);
    EXPECT_EQ(TROI::FromRegion(*regions), roi);
}

TEST(ROI, NullAndBinning) {
    EXPECT_TRUE(TROI::Null().IsNull());
    TROI r = R(3, 12, 2, 4, 9, 1);
    EXPECT_FALSE(r.IsNull());
    EXPECT_TRUE(r.IsBinned());
    EXPECT_EQ(r.GetBinning(), (TSize{2, 1}));
    r.ResetBinning();
    EXPECT_FALSE(r.IsBinned());
    r.SetBinning({4, 4});
    EXPECT_EQ(r.GetBinning(), (TSize{4, 4}));
    r.NullROI();
    EXPECT_TRUE(r.IsNull());
    // A region of one pixel at the origin is not null.
    EXPECT_FALSE(R(0, 0, 1, 0, 0, 1).IsNull());

    // The null region measures as if binned 1 x 1 instead of dividing by zero.
    EXPECT_EQ(TROI::Null().GetBinnedSize(), (TSize{1, 1}));
    EXPECT_EQ(TROI::Null().TranslateToRect(), (TRect{0, 0, 1, 1}));
}

TEST(ROI, Measures) {
    TROI r = R(10, 109, 3, 21, 220, 4);  // 100 x 200 pixels
    EXPECT_EQ(r.GetSize(), (TSize{100, 200}));
    EXPECT_EQ(r.GetBinnedSize(), (TSize{33, 50}));
    EXPECT_EQ(r.GetBinnedPixelCount(), 33 * 50);
    EXPECT_EQ(r.GetBinnedOrigin(), (TPoint{3, 5}));
    EXPECT_EQ(r.TranslateToRect(), (TRect{3, 5, 36, 55}));
    EXPECT_EQ(TROI::Create(65535, 65535).GetBinnedPixelCount(), 65535ll * 65535ll);

    // The rectangle survives a round trip through a region without binning.
    TRect rect{10, 20, 110, 220};
    EXPECT_EQ(TROI::Create(rect).TranslateToRect(), rect);
}

TEST(ROI, Comparisons) {
    TROI a = R(0, 99, 1, 0, 49, 1);
    TROI b = R(0, 99, 2, 0, 49, 2);
    EXPECT_TRUE(a.Same(b));
    EXPECT_FALSE(a.SameBinning(b));
    EXPECT_TRUE(a.SameSize(b));
    EXPECT_FALSE(a.SameSizeBinned(b));
    EXPECT_FALSE(a == b);

    TROI c = R(100, 199, 2, 50, 99, 2);  // same size elsewhere
    EXPECT_FALSE(b.Same(c));
    EXPECT_TRUE(b.SameSize(c));
    EXPECT_TRUE(b.SameSizeBinned(c));
    EXPECT_TRUE(b.SameBinning(c));
}

TEST(ROI, ClipToSize) {
    TROI r = TROI::Create(200, 80);
    r.ClipToSize(100, 50);
    ExpectROI(r, 0, 99, 1, 0, 49, 1);
    r.ClipToSize(100, 50);  // already inside
    ExpectROI(r, 0, 99, 1, 0, 49, 1);
    TROI s = R(120, 150, 1, 10, 20, 1);
    s.ClipToSize(100, 50);  // the first pixels stay, even beyond the sensor
    ExpectROI(s, 120, 99, 1, 10, 20, 1);
}

TEST(ROI, AlignForColor) {
    struct Case {
        TROI In, Out;
    } cases[] = {
        // s1 = 3, s2 = 12, sBin = 2: s1 drops to 2, binned extent 5 is cut to 4
        {R(3, 12, 2, 0, 99, 1), R(2, 9, 2, 0, 99, 1)},
        // already aligned
        {R(0, 99, 1, 10, 49, 1), R(0, 99, 1, 10, 49, 1)},
        // both directions
        {R(5, 14, 1, 7, 17, 3), R(4, 13, 1, 6, 17, 3)},
        // a direction narrower than two binned pixels is left alone
        {R(0, 0, 1, 0, 9, 1), R(0, 0, 1, 0, 9, 1)},
        {R(5, 8, 4, 0, 9, 1), R(5, 8, 4, 0, 9, 1)},
    };
    for (const Case& c : cases) {
        TROI r = c.In;
        r.AlignForColor();
        SCOPED_TRACE(testing::Message() << c.In.s1 << ".." << c.In.s2 << "/" << c.In.sBin);
        ExpectROI(r, c.Out.s1, c.Out.s2, c.Out.sBin, c.Out.p1, c.Out.p2, c.Out.pBin);
    }
}

TEST(ROI, TranslateRectToROI) {
    TROI stream = R(100, 299, 2, 50, 249, 2);
    // Binned pixels (10, 5) .. (20, 15) exclusive, relative to the stream's origin.
    TROI r = stream.TranslateRectToROI(TRect{10, 5, 20, 15});
    ExpectROI(r, 120, 139, 2, 60, 79, 2);
    // Back: the binned rectangle on the sensor.
    EXPECT_EQ(r.TranslateToRect(), (TRect{60, 30, 70, 40}));
}

TEST(NativeParams, SetAndLookup) {
    TZorvikNativeParams set{TZorvikNativeParam::AccumulateCapable, TZorvikNativeParam::VendorName};
    EXPECT_TRUE(set.Contains(TZorvikNativeParam::AccumulateCapable));
    EXPECT_TRUE(set.Contains(TZorvikNativeParam::VendorName));  // member 88, in the second word
    EXPECT_FALSE(set.Contains(TZorvikNativeParam::Temperature));
    EXPECT_EQ(set.Count(), 2);
    set.Include(TZorvikNativeParam::ReadoutPort);
    set.Exclude(TZorvikNativeParam::AccumulateCapable);
    EXPECT_EQ(set, (TZorvikNativeParams{TZorvikNativeParam::ReadoutPort, TZorvikNativeParam::VendorName}));
    set.Include(static_cast<TZorvikNativeParam>(200));  // outside the enumeration: ignored
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(TZorvikNativeParams().Empty());

    EXPECT_EQ(ZorvikNativeParamID(TZorvikNativeParam::ExposureResolution), PARAM_EXP_RES);
    TZorvikNativeParam p{};
    ASSERT_TRUE(FindZorvikNativeParam(PARAM_TEMP_SETPOINT, p));
    EXPECT_EQ(p, TZorvikNativeParam::TemperatureSetpoint);
    EXPECT_FALSE(FindZorvikNativeParam(0x12345678, p));
    EXPECT_EQ(ZorvikParamIDType(PARAM_READOUT_PORT), TZorvikParamType::Enum);
    EXPECT_EQ(ZorvikParamIDType(PARAM_CHIP_NAME), TZorvikParamType::CharPtr);
}
