#include "display/DisplayRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/AppSettings.h"
#include "support/OwnedArray.h"

namespace {

template <typename T>
void Put(const TArray& a, std::int64_t k, T v) {
    std::memcpy(static_cast<std::uint8_t*>(a.Data()) + k * std::int64_t(sizeof(T)), &v, sizeof v);
}

TDisplayMode Mode(TScanMode scan, TScanType type = stComplete) {
    TDisplayMode m = TDisplayMode::Create(scan, type);
    m.FMin = SInteger(-1);
    m.FMax = SInteger(-1);
    return m;
}

struct LockGuard {
    ~LockGuard() { SetLockBlackToZero(false); }
};

// A 50 × 40 byte frame: 5 pixels 0, 4 pixels 7, 1980 pixels 100, 2 pixels 150, 9 pixels 255.
void FillBytes(const TArray& a) {
    std::int64_t k = 0;
    for (auto [value, count] : {std::pair{0, 5}, std::pair{7, 4}, std::pair{100, 1980}, std::pair{150, 2},
                                std::pair{255, 9}})
        for (int i = 0; i < count; ++i) a.DataAs<std::uint8_t>()[k++] = std::uint8_t(value);
}

TEST(DisplayRange, FixedFullAutoAndBinary) {
    Owned img(dtUInt16, 1, 10, 10);
    TDisplayMode fixed = Mode(dmAbsolute);
    fixed.SetFixedRange(SInteger(70000), SInteger(80000));
    CalculateDisplayRange(img.a, fixed);
    EXPECT_EQ(fixed.FMax, SInteger(80000));
    TDisplayMode full = Mode(dmAbsolute);
    full.SetFullRange(dtUInt8);
    CalculateDisplayRange(img.a, full);
    EXPECT_EQ(full.FMax, SInteger(255));
    TDisplayMode autoMode = Mode(dmAbsolute);
    autoMode.FScanMode = dmAuto;
    CalculateDisplayRange(img.a, autoMode);
    EXPECT_EQ(autoMode.FMin, SInteger(-1));

    Owned bin(dtUInt1, 1, 4, 4);
    TDisplayMode b = Mode(dmHistogram, stRegion);
    b.FZFrame = 3;
    b.FColorMode = clmPalette;  // a binary image has no palette of its own
    CalculateDisplayRange(bin.a, b);
    TDisplayMode want = TDisplayMode::Create(dmHistogram);
    want.SetFullRange(dtUInt8);
    EXPECT_EQ(b, want);
}

TEST(DisplayRange, AbsoluteFramesRegionsAndChannels) {
    Owned img(dtInt16, 2, 8, 6, 3);
    for (std::int32_t z = 0; z < 3; ++z)
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 8; ++x) {
                Put<std::int16_t>(img.a, img.a.Index(x, y, z) * 2, std::int16_t(z * 1000 + y * 10 + x));
                Put<std::int16_t>(img.a, img.a.Index(x, y, z) * 2 + 1, std::int16_t(-30000));  // channel 1
            }
    TDisplayMode m = Mode(dmAbsolute);
    m.FZFrame = 7;  // beyond the last frame: the last frame, and its index stored
    CalculateDisplayRange(img.a, m);
    EXPECT_EQ(m.FZFrame, 2);
    EXPECT_EQ(m.FMin, SInteger(2000));
    EXPECT_EQ(m.FMax, SInteger(2057));  // channel 0 only

    TDisplayMode r = Mode(dmAbsolute, stRegion);
    r.FRegion = {2, 1, 5, 3};
    CalculateDisplayRange(img.a, r);
    EXPECT_EQ(r.FMin, SInteger(12));
    EXPECT_EQ(r.FMax, SInteger(24));
    r.FRegion = {-4, 2, 100, 4};  // whole rows after clipping: one run
    CalculateDisplayRange(img.a, r);
    EXPECT_EQ(r.FRegion, (TRect{0, 2, 8, 4}));
    EXPECT_EQ(r.FMin, SInteger(20));
    EXPECT_EQ(r.FMax, SInteger(37));
    r.FRegion = {20, 20, 30, 30};  // wholly outside: the whole frame
    CalculateDisplayRange(img.a, r);
    EXPECT_EQ(r.FScanType, stComplete);
    EXPECT_EQ(r.FMax, SInteger(57));

    Owned cx(dtComplex32, 1, 2);
    float* f = cx.a.DataAs<float>();
    f[0] = 3, f[1] = -4, f[2] = 1, f[3] = 9;
    TDisplayMode c = Mode(dmAbsolute);
    c.FComplexMode = cxmMagnitude;
    CalculateDisplayRange(cx.a, c);
    EXPECT_EQ(c.FMin, SReal(5));
    c.FComplexMode = cxmNormal;
    c.FComplexPart = cxpImag;
    CalculateDisplayRange(cx.a, c);
    EXPECT_EQ(c.FMin, SReal(-4));
    EXPECT_EQ(c.FMax, SReal(9));

    Owned rgb(dtColor16, 1, 2);
    for (int i = 0; i < 6; ++i) Put<std::uint16_t>(rgb.a, i, std::uint16_t(100 * (i + 1)));
    TDisplayMode col = Mode(dmAbsolute);
    CalculateDisplayRange(rgb.a, col);
    EXPECT_EQ(col.FMin, SInteger(100));
    EXPECT_EQ(col.FMax, SInteger(600));
}

TEST(DisplayRange, HistogramCutOffs) {
    LockGuard guard;
    Owned bytes(dtUInt8, 1, 50, 40);
    FillBytes(bytes.a);
    TDisplayMode m = Mode(dmHistogram);
    CalculateDisplayRange(bytes.a, m);
    EXPECT_EQ(m.FMin, SInteger(99));   // the last value with at most 0.5 % up to it
    EXPECT_EQ(m.FMax, SInteger(150));  // the first value with at least 99.5 % up to it
    SetLockBlackToZero(true);
    CalculateDisplayRange(bytes.a, m);
    EXPECT_EQ(m.FMin, SInteger(0));
    SetLockBlackToZero(false);

    // 99.5 % or more at the minimum: the second value of the range
    Owned most(dtUInt8, 1, 1000);
    most.b()[10] = 50, most.b()[20] = 50;
    TDisplayMode h = Mode(dmHistogram);
    CalculateDisplayRange(most.a, h);
    EXPECT_EQ(h.FMin, SInteger(0));
    EXPECT_EQ(h.FMax, SInteger(1));

    // a constant frame falls back to the exact range
    Owned flat(dtUInt16, 1, 30, 30);
    for (int i = 0; i < 900; ++i) Put<std::uint16_t>(flat.a, i, 777);
    TDisplayMode k = Mode(dmHistogram);
    CalculateDisplayRange(flat.a, k);
    EXPECT_EQ(k.FMin, SInteger(777));
    EXPECT_EQ(k.FMax, SInteger(777));

    // 16 bits: with LockBlackToZero the lower limit is the frame's minimum
    Owned w(dtUInt16, 1, 100, 100);
    for (int i = 0; i < 10000; ++i) Put<std::uint16_t>(w.a, i, std::uint16_t(1000 + i % 2001));
    TDisplayMode u = Mode(dmHistogram);
    CalculateDisplayRange(w.a, u);
    EXPECT_GT(u.FMin.GetAsInteger(), 1000);
    EXPECT_LT(u.FMin.GetAsInteger(), 1030);
    EXPECT_GT(u.FMax.GetAsInteger(), 2970);
    EXPECT_LE(u.FMax.GetAsInteger(), 3000);
    SetLockBlackToZero(true);
    CalculateDisplayRange(w.a, u);
    EXPECT_EQ(u.FMin, SInteger(1000));
    SetLockBlackToZero(false);

    // a multi-channel frame: the first channel alone
    Owned two(dtUInt16, 2, 100, 10);
    for (int i = 0; i < 1000; ++i) {
        Put<std::uint16_t>(two.a, 2 * i, std::uint16_t(500 + i % 100));
        Put<std::uint16_t>(two.a, 2 * i + 1, 60000);
    }
    TDisplayMode mc = Mode(dmHistogram);
    CalculateDisplayRange(two.a, mc);
    EXPECT_GE(mc.FMin.GetAsInteger(), 500);
    EXPECT_LE(mc.FMax.GetAsInteger(), 599);

    // a real frame without numbers: no range (Null limits), which shows black
    Owned nan(dtReal64, 1, 4, 4);
    for (int i = 0; i < 16; ++i) Put<double>(nan.a, i, std::numeric_limits<double>::quiet_NaN());
    TDisplayMode nm = Mode(dmHistogram);
    CalculateDisplayRange(nan.a, nm);
    EXPECT_TRUE(nm.FMin.IsNull() && nm.FMax.IsNull());

    // real values in 0 .. 1 keep the fraction of their limits
    Owned r(dtReal32, 1, 100, 100);
    for (int i = 0; i < 10000; ++i) Put<float>(r.a, i, float(i) / 9999);
    TDisplayMode f = Mode(dmHistogram);
    CalculateDisplayRange(r.a, f);
    ASSERT_EQ(f.FMin.DataType(), stReal);
    EXPECT_GT(f.FMin.GetAsReal(), 0.001);
    EXPECT_LT(f.FMin.GetAsReal(), 0.01);
    EXPECT_GT(f.FMax.GetAsReal(), 0.99);
    EXPECT_LT(f.FMax.GetAsReal(), 1.0);

    // complex shown by its imaginary parts: their histogram, over both parts' limits
    Owned cx(dtComplex64, 1, 100, 10);
    for (int i = 0; i < 1000; ++i) {
        Put<double>(cx.a, 2 * i, i % 10);
        Put<double>(cx.a, 2 * i + 1, 100 + i % 101);
    }
    TDisplayMode c = Mode(dmHistogram);
    c.FComplexPart = cxpImag;
    CalculateDisplayRange(cx.a, c);
    EXPECT_GE(c.FMin.GetAsReal(), 99);
    EXPECT_LE(c.FMax.GetAsReal(), 200);
    EXPECT_GE(c.FMax.GetAsReal(), 195);
    c.FComplexPart = cxpReal;
    CalculateDisplayRange(cx.a, c);
    EXPECT_LE(c.FMax.GetAsReal(), 10.5);

    // regions: the histogram of the region; a colour region over its components
    TDisplayMode reg = Mode(dmHistogram, stRegion);
    reg.FRegion = {0, 0, 5, 1};  // 0, 0, 0, 0, 0
    CalculateDisplayRange(bytes.a, reg);
    EXPECT_EQ(reg.FMin, SInteger(0));
    Owned rgb(dtColor8, 1, 4, 1);
    const std::uint8_t px[] = {9, 9, 9, 50, 60, 70, 80, 90, 200, 1, 1, 1};
    std::memcpy(rgb.b(), px, 12);
    TDisplayMode cr = Mode(dmHistogram, stRegion);
    cr.FRegion = {1, 0, 3, 1};
    CalculateDisplayRange(rgb.a, cr);
    EXPECT_EQ(cr.FMin, SInteger(49));  // the last value with at most 0.5 % up to it
    EXPECT_EQ(cr.FMax, SInteger(200));
}

TEST(DisplayRange, InfinitiesAreLeftOutOfTheRange) {
    // a real ramp with one +inf and one -inf: the range is that of the same
    // frame with its finite extremes in their place (they count in the end bins)
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (TScanMode scan : {dmHistogram, dmAbsolute, dmRandom}) {
        Owned withInf(dtReal32, 1, 100, 100), finite(dtReal32, 1, 100, 100);
        for (int i = 0; i < 10000; ++i) Put<float>(finite.a, i, float(i % 997) * 0.01f);
        std::memcpy(withInf.a.Data(), finite.a.Data(), std::size_t(finite.a.DataSize()));
        Put<float>(withInf.a, 5000, kInf);
        Put<float>(withInf.a, 17, -kInf);
        Put<float>(finite.a, 5000, 9.96f);
        Put<float>(finite.a, 17, 0.0f);
        TDisplayMode got = Mode(scan), want = Mode(scan);
        CalculateDisplayRange(withInf.a, got);
        CalculateDisplayRange(finite.a, want);
        EXPECT_TRUE(std::isfinite(got.FMin.GetAsReal()) && std::isfinite(got.FMax.GetAsReal())) << scan;
        if (scan != dmRandom) {
            EXPECT_EQ(got.FMin, want.FMin) << scan;
            EXPECT_EQ(got.FMax, want.FMax) << scan;
        }
        EXPECT_LT(got.FMin.GetAsReal(), got.FMax.GetAsReal()) << scan;
    }
}

TEST(DisplayRange, RandomSamples) {
    EXPECT_EQ(RandomSampleCount(100), 100);
    EXPECT_EQ(RandomSampleCount(16384), 2048);
    EXPECT_EQ(RandomSampleCount(1000 * 1000), 2048);
    EXPECT_EQ(RandomSampleCount(4194303), 2048);
    EXPECT_EQ(RandomSampleCount(4096LL * 4096), 4096);
    EXPECT_EQ(RandomSampleCount(0), 0);

    // small frames are measured exactly
    Owned small(dtUInt16, 1, 100, 100);
    Put<std::uint16_t>(small.a, 4321, 60000);
    TDisplayMode m = Mode(dmRandom);
    CalculateDisplayRange(small.a, m);
    EXPECT_EQ(m.FMin, SInteger(0));
    EXPECT_EQ(m.FMax, SInteger(60000));

    // larger ones by seeded draws: the same seed gives the same range, inside the exact one
    Owned big(dtInt32, 1, 1000, 1000);
    for (int i = 0; i < 1000 * 1000; ++i) Put<std::int32_t>(big.a, i, std::int32_t((std::int64_t(i) * 7919) % 100003 - 50000));
    TDisplayMode a = Mode(dmRandom), b = Mode(dmRandom);
    TExtremaRandom r1(99), r2(99);
    CalculateRandomRange(big.a, a, r1);
    CalculateRandomRange(big.a, b, r2);
    EXPECT_EQ(a, b);
    EXPECT_GE(a.FMin.GetAsInteger(), -50000);
    EXPECT_LE(a.FMax.GetAsInteger(), 50002);
    EXPECT_LT(a.FMin.GetAsInteger(), -45000);  // 2048 draws reach close to the ends
    EXPECT_GT(a.FMax.GetAsInteger(), 45000);

    // the modulus never takes the centre pixel
    Owned cx(dtComplex32, 1, 200, 100);
    for (int i = 0; i < 20000; ++i) Put<float>(cx.a, 2 * i, 1.0f);
    Put<float>(cx.a, 2 * (50 * 200 + 100), 1e6f);
    TDisplayMode mag = Mode(dmRandom);
    mag.FComplexMode = cxmMagnitude;
    TExtremaRandom r3(5);
    CalculateRandomRange(cx.a, mag, r3);
    EXPECT_EQ(mag.FMax, SReal(1));
    // the binary type is not sampled
    Owned bin(dtUInt1, 1, 200, 100);
    TDisplayMode bm = Mode(dmRandom);
    CalculateRandomRange(bin.a, bm, r3);
    EXPECT_EQ(bm.FMin, SInteger(-1));
}

TEST(DisplayRange, PercentilesOfAGivenHistogram) {
    TDisplayMode m = Mode(dmHistogram);
    THistogram equal = THistogram::CreateTemplate(dtUInt16, SInteger(5), SInteger(5));
    equal.fTraces = TArray::Create(dtInt32, 1, 256);
    EXPECT_FALSE(ApplyHistogramPercentiles(equal, TArray::CreateTemplate(dtUInt16, 1, 4, 4), m));
    EXPECT_EQ(m.FMin, SInteger(-1));
    equal.FreeData();
    // no pixels in the template: nothing to cut
    THistogram h = THistogram::CreateTemplate(dtUInt16, SInteger(0), SInteger(100));
    h.fTraces = TArray::Create(dtInt32, 1, 256);
    EXPECT_FALSE(ApplyHistogramPercentiles(h, TArray::Null(), m));
    h.FreeData();
}

}  // namespace
