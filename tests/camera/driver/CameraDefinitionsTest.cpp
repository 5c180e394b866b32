/*
 * Pins down the values that the camera definitions must keep: storage sizes, enumeration ordinals,
 * set bits, colour balance arithmetic and the defaults of the set-up records. Sizes are checked
 * while compiling, the rest at run time. Colour balances come from two overloads of Create, one
 * taking integer scales with a divisor and one taking ratios, and both express red and blue
 * relative to green.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera/driver/ZorvikDefinitions.h"

namespace {

// Compares all four fields separately, so a failure names the field that differs.
void ExpectBalance(const TColorBalance& b, std::uint16_t r, std::uint16_t g, std::uint16_t bl, std::uint16_t d) {
    EXPECT_EQ(b.fRedScale, r);
    EXPECT_EQ(b.fGreenScale, g);
    EXPECT_EQ(b.fBlueScale, bl);
    EXPECT_EQ(b.fDivisor, d);
}

}  // namespace

TEST(CameraDefinitions, StorageSizesAndOrdinals) {
    // Ordinals and set bits are stored in the registry and in metadata.
    static_assert(sizeof(TCameraState) == 1 && sizeof(TParamSource) == 1 && sizeof(TLiveViewFieldOfView) == 1);
    static_assert(sizeof(TCameraStates) == 2 && sizeof(TAutoNameOptions) == 2);
    static_assert(sizeof(TLiveViewInstruments) == 2 && sizeof(TLiveViewStatisticsHistoryOptions) == 2);
    static_assert(sizeof(TColorOutputs) == 1 && sizeof(TFrameTriggers) == 1 && sizeof(TZorvikTimeUnits) == 1);
    // A member's ordinal is its bit position: csLive is bit 8, giving 0x100, which is why this set
    // needs two bytes.
    EXPECT_EQ(TCameraStates{csLive}.Bits(), 0x100);
    // Bits 1 and 4 together: 0x02 + 0x10 = 0x12.
    EXPECT_EQ((TCameraStates{csOpen, csAcquiring}.Bits()), 0x12);
    EXPECT_EQ(TAutoNameOptions{anoIndexPadZeros}.Bits(), 1u << 13);
    EXPECT_EQ(TLiveViewStatisticsHistoryOptions{shoPercent99}.Bits(), 1u << 10);
    EXPECT_EQ(psNoChange, 3);
    EXPECT_EQ(tiStopMovie, 2);
    EXPECT_EQ(llaTwoWayEdit, 2);
    EXPECT_EQ(fovManual, 3);
    EXPECT_EQ(instFrameRateHistory, 8);
    EXPECT_EQ(tuHour, 6);
    EXPECT_EQ(ptColorCal, 6);
    EXPECT_EQ(pitUInt64, 7);
}

TEST(ColorBalance, CreateFromScales) {
    // Each scale is multiplied by the divisor and divided by green: red 2000 x 100 / 1000 = 200,
    // blue 500 x 100 / 1000 = 50. Green always ends up equal to the divisor.
    ExpectBalance(TColorBalance::Create(2000, 1000, 500, 100), 200, 100, 50, 100);
    // The products are formed in 32 bits: 60000 x 1000 does not wrap.
    ExpectBalance(TColorBalance::Create(60000, 60000, 30000, 1000), 1000, 1000, 500, 1000);
    // A scale beyond 16 bits saturates instead of wrapping to a small one.
    ExpectBalance(TColorBalance::Create(60000, 10, 1, 1000), 65535, 1000, 100, 1000);
    // Zero green: no scaling.
    TColorBalance z = TColorBalance::Create(500, 0, 700, 256);
    // Green is the denominator, so zero cannot be used; all three scales then take the divisor
    // that was passed in, a factor of one.
    ExpectBalance(z, 256, 256, 256, 256);
    EXPECT_TRUE(z.NoScale());
}

TEST(ColorBalance, CreateFromRatios) {
    TColorBalance b = TColorBalance::Create(1.5, 1.0, 0.5);
    // Ratios use a fixed divisor of 1024: 1.5 x 1024 = 1536 and 0.5 x 1024 = 512.
    ExpectBalance(b, 1536, 1024, 512, 1024);
    EXPECT_FALSE(b.NoScale());
    EXPECT_TRUE(TColorBalance::Create(1.0, 1.0, 1.0).NoScale());
    // Only the proportion to green counts: 3.0 / 2.0 gives the same 1536 as 1.5 / 1.0 above.
    ExpectBalance(TColorBalance::Create(3.0, 2.0, 1.0), 1536, 1024, 512, 1024);
    // Truncation, not rounding: 1/3 x 1024 = 341.33
    ExpectBalance(TColorBalance::Create(1.0, 3.0, 2.0), 341, 1024, 682, 1024);

    // A ratio of 64 or more would need more than 16 bits: it saturates.
    ExpectBalance(TColorBalance::Create(64.0, 1.0, 100.0), 65535, 1024, 65535, 1024);
    // Just below the limit: 63.99 x 1024 = 65525.76, truncated to 65525.
    ExpectBalance(TColorBalance::Create(63.99, 1.0, 1.0), 65525, 1024, 1024, 1024);
    // Negative or invalid ratios give 0; a zero or invalid green no scaling.
    ExpectBalance(TColorBalance::Create(-1.0, 1.0, std::nan("")), 0, 1024, 0, 1024);
    EXPECT_TRUE(TColorBalance::Create(1.0, 0.0, 2.0).NoScale());
    EXPECT_TRUE(TColorBalance::Create(1.0, std::numeric_limits<double>::infinity(), 2.0).NoScale());
}

TEST(ColorBalance, CopyEqualsAndScales) {
    TColorBalance a = TColorBalance::Create(2000, 1000, 500, 100);
    TColorBalance b;
    EXPECT_FALSE(b.Equals(a));
    b.CopyFrom(a);
    EXPECT_TRUE(b.Equals(a));
    // The scales still match here; the divisor alone makes the two balances unequal.
    b.fDivisor = 101;
    EXPECT_FALSE(b.Equals(a));
    color16 s = a.GetScales();
    EXPECT_EQ(s.r, 200);
    EXPECT_EQ(s.g, 100);
    EXPECT_EQ(s.b, 50);
}

TEST(CameraDefinitions, SetUpRecordsStartZeroed) {
    // No field is assigned before the checks, so default construction alone must give these
    // values.
    TFrameSettings f;
    EXPECT_TRUE(f.StreamROI.IsNull() && f.SensorROI.IsNull() && f.UserROI.IsNull());
    EXPECT_EQ(f.OutputType, dtNull);
    EXPECT_EQ(f.ZorvikBuffers, 0u);
    EXPECT_FALSE(f.Color.Capable);
    TMovieExchangeData m;
    EXPECT_EQ(m.PreviewFrame.Data(), nullptr);
    EXPECT_EQ(m.MovieSettings.MovieOptions.Method, mmElapsedTime);
}
