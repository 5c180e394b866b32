/*
 * Runs the minimum and maximum scans on typed sample data and compares the two limits with a plain
 * scan or with values worked out by hand. Samples go in either through PutSample, which writes raw
 * bytes into an Owned array, or as C arrays passed with a type, count, step and start. The limits
 * come back in two scalars that a test reuses from call to call, so a stale result could show up
 * in the next check. The Update calls differ in that they also read the two scalars, which makes
 * their order matter.
 */
#include "display/Extrema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "support/OwnedArray.h"

namespace {

// NaN compares false with everything, so a scan that starts from the first sample could get stuck
// on it; several runs below therefore begin with one.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Writes value v into sample s (a sample of the value type) of every pixel's
// channel c... here simply into the k-th sample of the array.
void PutSample(const TArray& a, std::int64_t k, double v) {
    // The index k counts samples, not pixels, so a caller has to multiply by the samples per
    // pixel. The value must fit the sample type, because converting an out-of-range double to an
    // integer is undefined.
    auto* p = static_cast<std::uint8_t*>(a.Data());
    switch (a.ValueType()) {
        case dtUInt1:
        case dtUInt8: p[k] = static_cast<std::uint8_t>(v); break;
        // The copy goes through memcpy because the buffer is addressed as bytes; the offset is the
        // index times the sample size, so sample 3 of a 16-bit array starts at byte 6.
        case dtUInt16: { auto x = static_cast<std::uint16_t>(v); std::memcpy(p + 2 * k, &x, 2); break; }
        case dtInt16: { auto x = static_cast<std::int16_t>(v); std::memcpy(p + 2 * k, &x, 2); break; }
        case dtInt32: { auto x = static_cast<std::int32_t>(v); std::memcpy(p + 4 * k, &x, 4); break; }
        case dtReal32: { auto x = static_cast<float>(v); std::memcpy(p + 4 * k, &x, 4); break; }
        case dtReal64: std::memcpy(p + 8 * k, &v, 8); break;
        default: break;
    }
}

// Colour belongs here because its extrema are expected as integers, although its scalar type is
// not stInteger.
bool IsIntegerType(TDataType t) { return DataTypeToScalarType(t) == stInteger || DataTypeToScalarType(t) == stColor; }

// The conversion truncates, so for integer types v must already be the whole number that was
// stored.
TScalar Expect(TDataType t, double v) { return IsIntegerType(t) ? SInteger(std::int64_t(v)) : SReal(v); }

// The reference is a running minimum and maximum kept while the samples are written. The fixed
// seed lets a failure be repeated with the same data.
TEST(Extrema, ExactOverEveryTypeAgainstAPlainScan) {
    std::mt19937 rng(7);
    const TDataType types[] = {dtUInt1,  dtUInt8,     dtUInt16,    dtInt16,  dtInt32,  dtReal32,
                               dtReal64, dtComplex32, dtComplex64, dtColor8, dtColor16};
    for (TDataType t : types) {
        // The odd lengths 7 and 37 leave a remainder for a loop that takes an even number of
        // samples at a time, while 1 and 2 are very short runs.
        for (std::int32_t n : {1, 2, 7, 37, 1000}) {
            for (std::int32_t channels : {1, 3}) {
                // Types with three samples in one channel are the colour types, which are tested
                // with a single channel only.
                if (SampleCount(t, 1) == 3 && channels != 1) continue;
                SCOPED_TRACE(testing::Message() << "type " << int(t) << " n " << n << " channels " << channels);
                Owned img(t, channels, n, 1);
                const std::int32_t spp = img.a.SamplesPerPixel();
                const std::int64_t samples = std::int64_t(n) * spp;
                std::uniform_real_distribution<double> any(-1e6, 1e6);
                double lo = 1e300, hi = -1e300, lo2 = 1e300, hi2 = -1e300;
                for (std::int64_t k = 0; k < samples; ++k) {
                    double v = any(rng);
                    switch (img.a.ValueType()) {
                        case dtUInt1:
                        // The absolute value is scaled into 0 to 255: -500000.7 gives 500000, then
                        // 127.5, then 127. One-bit arrays get the same full byte range.
                        case dtUInt8: v = std::floor(std::fabs(v)) / 1e6 * 255; v = std::floor(v); break;
                        case dtUInt16: v = std::floor(std::fabs(v) / 1e6 * 65535); break;
                        case dtInt16: v = std::trunc(v / 1e6 * 32767); break;
                        // The factor keeps the product within 2,000,000,000 either way, which
                        // still fits a signed 32-bit integer.
                        case dtInt32: v = std::trunc(v * 2000); break;
                        // Rounding to float before the comparison makes the reference equal to
                        // what is stored; the unrounded double would differ in its last digits.
                        case dtReal32: v = double(float(v)); break;
                        default: break;
                    }
                    PutSample(img.a, k, v);
                    // channel 0 (complex: both parts of channel 0; colour: all samples)
                    const std::int64_t pixelSample = k % spp;
                    // Samples of a pixel lie side by side. A complex pixel with three channels has
                    // six, so samples 0 and 1 belong to channel 0, and samples 4 and 5, divided by
                    // two, give channel 2.
                    const bool channel0 = SampleCount(t, 1) == 3 || pixelSample < SampleCount(t, 1);
                    const bool channel2 = channels == 3 && pixelSample / SampleCount(t, 1) == 2;
                    if (channel0) lo = std::min(lo, v), hi = std::max(hi, v);
                    if (channel2) lo2 = std::min(lo2, v), hi2 = std::max(hi2, v);
                }
                TScalar mn, mx;
                // For an array of several channels this call covers channel 0 alone, which is why
                // it is compared with lo and hi and not with the limits over the whole buffer.
                GetArrayExtrema(img.a, mn, mx);
                EXPECT_EQ(mn, Expect(t, lo));
                EXPECT_EQ(mx, Expect(t, hi));
                if (channels == 3) {
                    GetChannelExtrema(img.a, 2, mn, mx);
                    EXPECT_EQ(mn, Expect(t, lo2));
                    EXPECT_EQ(mx, Expect(t, hi2));
                }
            }
        }
    }
}

TEST(Extrema, ThePartsCases) {
    TScalar mn, mx;
    Owned u8(dtUInt8, 1, 2);
    u8.b()[0] = 7;
    u8.b()[1] = 200;
    GetArrayExtrema(u8.a, mn, mx);
    EXPECT_EQ(mn, SInteger(7));
    EXPECT_EQ(mx, SInteger(200));

    const std::int16_t s16[] = {-5, 3};
    // The numbers after the type are the count, the step and the start index, counted in elements
    // of the given type.
    GetSampleExtrema(s16, dtInt16, 2, 1, 0, mn, mx);
    EXPECT_EQ(mn, SInteger(-5));
    EXPECT_EQ(mx, SInteger(3));

    const double r64[] = {-1.5, 2.25};
    GetSampleExtrema(r64, dtReal64, 2, 1, 0, mn, mx);
    EXPECT_EQ(mn, SReal(-1.5));
    EXPECT_EQ(mx, SReal(2.25));

    const float c32[] = {3, -4};
    // One complex element is two floats, and without a choice of part both count as separate
    // reals, giving -4 and 3.
    GetSampleExtrema(c32, dtComplex32, 1, 1, 0, mn, mx);
    EXPECT_EQ(mn, SReal(-4));
    EXPECT_EQ(mx, SReal(3));
    // The modulus of (3, -4) is the root of 9 + 16, so the single element supplies both limits.
    GetRunExtrema(c32, dtComplex32, 1, 1, 0, TComplexValues::Modulus, mn, mx);
    EXPECT_EQ(mn, SReal(5));
    EXPECT_EQ(mx, SReal(5));
    const double c64[] = {3, -4, 1, 9, -2, 0.5};
    // The elements are (3, -4), (1, 9) and (-2, 0.5), so the imaginary parts are -4, 9 and 0.5.
    GetRunExtrema(c64, dtComplex64, 3, 1, 0, TComplexValues::ImagPart, mn, mx);
    EXPECT_EQ(mn, SReal(-4));
    EXPECT_EQ(mx, SReal(9));
    GetRunExtrema(c64, dtComplex64, 2, 2, 0, TComplexValues::RealPart, mn, mx);  // elements 0 and 2
    EXPECT_EQ(mn, SReal(-2));
    EXPECT_EQ(mx, SReal(3));

    const std::uint8_t rgb[] = {10, 20, 30};
    // Honouring a start of 9 would read past the three bytes, so the colour path must scan the
    // components of the pixel directly.
    GetSampleExtrema(rgb, dtColor8, 1, 5, 9, mn, mx);  // step and start ignored
    EXPECT_EQ(mn, SInteger(10));
    EXPECT_EQ(mx, SInteger(30));

    // The null type has no samples: the count of 5 must not lead to a read through the null
    // pointer, and both limits are a real zero instead of Null.
    GetSampleExtrema(nullptr, dtNull, 5, 1, 0, mn, mx);
    EXPECT_EQ(mn, SReal(0));
    EXPECT_EQ(mx, SReal(0));
}

TEST(Extrema, EmptyRunsNaNAndChannelsOutside) {
    TScalar mn, mx;
    const std::uint16_t w[] = {1};
    // An empty integer run yields the type's limits crossed over, with the minimum above the
    // maximum. A caller has to recognise this state separately from Null, which the real and
    // complex types return.
    GetSampleExtrema(w, dtUInt16, 0, 1, 0, mn, mx);
    EXPECT_EQ(mn, SInteger(65535));
    EXPECT_EQ(mx, SInteger(0));
    const std::uint8_t b[] = {1};
    GetSampleExtrema(b, dtUInt8, 0, 1, 0, mn, mx);
    EXPECT_EQ(mn, SInteger(255));
    EXPECT_EQ(mx, SInteger(0));
    for (TDataType t : {dtReal32, dtReal64, dtComplex32, dtComplex64}) {
        const double none[2] = {1, 2};
        GetSampleExtrema(none, t, 0, 1, 0, mn, mx);
        EXPECT_TRUE(mn.IsNull() && mx.IsNull()) << int(t);
    }
    // NaN never becomes an extremum, at the start of a run or inside the vector loop
    for (std::int32_t n : {3, 40}) {
        Owned f(dtReal32, 1, n);
        Owned d(dtReal64, 1, n);
        for (std::int32_t i = 0; i < n; ++i) {
            const double v = (i % 5 == 0) ? kNaN : i - 10;
            PutSample(f.a, i, v);
            PutSample(d.a, i, v);
        }
        for (const Owned* o : {&f, &d}) {
            GetArrayExtrema(o->a, mn, mx);
            EXPECT_EQ(mn, SReal(-9)) << n;
            // The last index is dropped by one if it falls on a NaN. For the lengths used it does
            // not: 3 ends at 2 - 10 = -8 and 40 ends at 39 - 10 = 29.
            EXPECT_EQ(mx, SReal(n - 1 - ((n - 1) % 5 == 0 ? 1 : 0) - 10)) << n;
        }
    }
    // nor does an infinity: strided, contiguous (vector loop) or as a modulus
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (std::int32_t n : {3, 40}) {
        for (std::int32_t channels : {1, 2}) {
            Owned f(dtReal32, channels, n);
            Owned d(dtReal64, channels, n);
            for (std::int32_t i = 0; i < n * channels; ++i) {
                // Pixel 1 of channel 0 gets plus infinity and pixel 2 minus infinity; other
                // samples hold their pixel number plus one. Three pixels thus leave only the value
                // 1, and forty leave 1 to 40.
                const double v = i == channels ? kInf : i == 2 * channels ? -kInf : i / channels + 1;
                PutSample(f.a, i, v);
                PutSample(d.a, i, v);
            }
            for (const Owned* o : {&f, &d}) {
                GetArrayExtrema(o->a, mn, mx);
                EXPECT_EQ(mn, SReal(1)) << n << " " << channels;
                EXPECT_EQ(mx, SReal(n == 3 ? 1 : n)) << n << " " << channels;  // pixels 1 and 2 are infinite
            }
        }
    }
    Owned cinf(dtComplex64, 1, 3);
    // The moduli are 1, infinity and the root of 16 + 25. One infinite part makes the whole
    // element drop out, so its finite part 2 must not appear either.
    for (int k = 0; k < 6; ++k) PutSample(cinf.a, k, k == 3 ? -kInf : k);  // (0, 1), (2, -inf), (4, 5)
    GetRunExtrema(cinf.a.Data(), dtComplex64, 3, 1, 0, TComplexValues::Modulus, mn, mx);
    EXPECT_EQ(mn, SReal(1));
    EXPECT_EQ(mx, SReal(std::sqrt(41.0)));
    Owned allInf(dtReal64, 1, 20);
    // With nothing finite in the run the result is Null, just as for an empty real run.
    for (int k = 0; k < 20; ++k) PutSample(allInf.a, k, k % 2 ? kInf : -kInf);
    GetArrayExtrema(allInf.a, mn, mx);
    EXPECT_TRUE(mn.IsNull() && mx.IsNull());

    Owned allNaN(dtComplex64, 1, 9);
    for (int k = 0; k < 18; ++k) PutSample(allNaN.a, k, kNaN);
    GetArrayExtrema(allNaN.a, mn, mx);
    EXPECT_TRUE(mn.IsNull());
    GetRunExtrema(allNaN.a.Data(), dtComplex64, 9, 1, 0, TComplexValues::Modulus, mn, mx);
    EXPECT_TRUE(mx.IsNull());

    Owned three(dtUInt16, 3, 4);
    // Channels 0 to 2 exist. An index outside them gives Null even for this integer type, not the
    // crossed limits of an empty run.
    GetChannelExtrema(three.a, 3, mn, mx);
    EXPECT_TRUE(mn.IsNull());
    GetChannelExtrema(three.a, -1, mn, mx);
    EXPECT_TRUE(mx.IsNull());
    GetArrayExtrema(TArray::CreateTemplate(dtUInt16, 1, 100, 100), mn, mx);  // no memory
    EXPECT_TRUE(mn.IsNull());

    // a misaligned run takes the plain path with the same result
    std::uint8_t raw[9] = {0, 0x10, 0, 0x05, 0, 0xFF, 0xFF, 0x01, 0};
    // On a little-endian machine the four words from the second byte on are 0x0010, 0x0005, 0xFFFF
    // and 0x0001.
    GetSampleExtrema(raw + 1, dtUInt16, 4, 1, 0, mn, mx);
    EXPECT_EQ(mn, SInteger(0x0001));
    EXPECT_EQ(mx, SInteger(0xFFFF));
}

TEST(Extrema, RegionsAndUpdates) {
    Owned img(dtInt16, 2, 10, 10, 2, 2);
    // Zeroing both channels of the four frames makes any value other than the planted ones
    // impossible, so a wrong limit points to the pixel that was wrongly read or missed.
    for (std::int64_t k = 0; k < img.a.PixelCount() * 2; ++k) PutSample(img.a, k, 0);
    // inside (2, 3, 5, 6) of frame (1, 1), channel 1: -40 and 77; outside it: extremes
    *reinterpret_cast<std::int16_t*>(img.a.ChannelAddress(1, 2, 3, 1, 1)) = -40;
    *reinterpret_cast<std::int16_t*>(img.a.ChannelAddress(1, 4, 5, 0, 0)) = 77;
    *reinterpret_cast<std::int16_t*>(img.a.ChannelAddress(1, 5, 5, 0, 0)) = 999;   // column 5: outside
    *reinterpret_cast<std::int16_t*>(img.a.ChannelAddress(1, 2, 6, 1, 0)) = -999;  // row 6: outside
    *reinterpret_cast<std::int16_t*>(img.a.ChannelAddress(0, 3, 4, 0, 1)) = 555;   // channel 0
    TScalar mn, mx;
    // Right and bottom are exclusive, so columns 2 to 4 and rows 3 to 5 count. The two limits come
    // from different frames, which shows that the rectangle is applied across the frames.
    GetRegionExtrema(img.a, TRect{2, 3, 5, 6}, 1, mn, mx);
    EXPECT_EQ(mn, SInteger(-40));
    EXPECT_EQ(mx, SInteger(77));
    GetRegionExtrema(img.a, TRect{0, 0, 10, 10}, 1, mn, mx);
    EXPECT_EQ(mn, SInteger(-999));
    EXPECT_EQ(mx, SInteger(999));
    // An empty rectangle stands for the whole image, in contrast to one that lies wholly outside,
    // which gives Null below.
    GetRegionExtrema(img.a, TRect{}, 0, mn, mx);
    EXPECT_EQ(mx, SInteger(555));
    // Clipping leaves columns 0 to 3 and rows 0 to 4, and the planted 555 sits in the last of
    // both.
    GetRegionExtrema(img.a, TRect{-5, -5, 4, 5}, 0, mn, mx);  // clipped
    EXPECT_EQ(mx, SInteger(555));
    GetRegionExtrema(img.a, TRect{20, 20, INT32_MAX, INT32_MAX}, 0, mn, mx);
    EXPECT_TRUE(mn.IsNull());

    const std::int32_t run[] = {5, 20, 12};
    TScalar lo, hi;
    UpdateSampleExtrema(run, dtInt32, 3, 1, 0, lo, hi);  // Null limits adopt
    EXPECT_EQ(lo, SInteger(5));
    EXPECT_EQ(hi, SInteger(20));
    lo = SInteger(0);
    hi = SInteger(10);
    // Existing limits only widen: the lower one stays 0 because 5 is above it, and the upper one
    // rises from 10 to 20.
    UpdateSampleExtrema(run, dtInt32, 3, 1, 0, lo, hi);
    EXPECT_EQ(lo, SInteger(0));
    EXPECT_EQ(hi, SInteger(20));
    const float none[] = {std::numeric_limits<float>::quiet_NaN()};
    UpdateSampleExtrema(none, dtReal32, 1, 1, 0, lo, hi);  // a run without numbers changes nothing
    EXPECT_EQ(hi, SInteger(20));
    Owned u(dtUInt8, 1, 3);
    u.b()[1] = 250;
    // The limits gathered from 32-bit and real runs carry on here, so one pair can be widened by
    // arrays of different types.
    UpdateArrayExtrema(u.a, lo, hi);
    EXPECT_EQ(hi, SInteger(250));
}

TEST(Extrema, RandomSamples) {
    // One seeded generator serves the draws of this test in sequence, so adding or moving a call
    // changes the samples seen by the calls after it.
    TExtremaRandom random(42);
    TScalar mn, mx;
    // a run of one value repeated, plus one outlier: the sample extrema lie inside the exact ones
    std::vector<std::uint16_t> w(10000, 500);
    w[1234] = 9;
    // With 2048 draws from 10000 elements the outlier may or may not be hit, so the minimum is
    // only bounded from below.
    RandomSampleExtrema(w.data(), dtUInt16, 10000, 1, 0, 2048, TComplexValues::RealPart, -1, random, mn, mx);
    EXPECT_EQ(mx, SInteger(500));
    EXPECT_GE(mn.GetAsInteger(), 9);
    // every index is reached: with many draws over 4 elements all are seen
    const std::int32_t four[] = {-3, 8, 1, 2};
    // Missing a given element in 200 independent uniform draws from four has a chance of about 1
    // in 10^25, so exact limits can be expected.
    RandomSampleExtrema(four, dtInt32, 4, 1, 0, 200, TComplexValues::RealPart, -1, random, mn, mx);
    EXPECT_EQ(mn, SInteger(-3));
    EXPECT_EQ(mx, SInteger(8));
    // step and start pick a channel
    const double two[] = {1, 100, 2, 200, 3, 300};
    // Step 2 and start 1 select 100, 200 and 300; the count of 3 is the number of steps, not the
    // length of the array.
    RandomSampleExtrema(two, dtReal64, 3, 2, 1, 200, TComplexValues::RealPart, -1, random, mn, mx);
    EXPECT_EQ(mn, SReal(100));
    EXPECT_EQ(mx, SReal(300));
    // colour draws over all components
    const std::uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
    RandomSampleExtrema(rgb, dtColor8, 2, 7, 7, 300, TComplexValues::RealPart, -1, random, mn, mx);
    EXPECT_EQ(mn, SInteger(10));
    EXPECT_EQ(mx, SInteger(60));
    // the modulus skips the excluded index
    const float cx[] = {30, 40, 3, 4, 0, 1};
    // The moduli are 50, 5 and 1. Excluding index 0 removes the 50, and the calls that pass -1
    // exclude nothing.
    RandomSampleExtrema(cx, dtComplex32, 3, 1, 0, 300, TComplexValues::Modulus, 0, random, mn, mx);
    EXPECT_EQ(mn, SReal(1));
    EXPECT_EQ(mx, SReal(5));
    RandomSampleExtrema(cx, dtComplex32, 3, 1, 0, 300, TComplexValues::ImagPart, -1, random, mn, mx);
    EXPECT_EQ(mn, SReal(1));
    EXPECT_EQ(mx, SReal(40));
    // nothing to draw from
    RandomSampleExtrema(w.data(), dtUInt8, 0, 1, 0, 10, TComplexValues::RealPart, -1, random, mn, mx);
    EXPECT_EQ(mn, SInteger(255));
    RandomSampleExtrema(w.data(), dtReal32, 0, 1, 0, 10, TComplexValues::RealPart, -1, random, mn, mx);
    EXPECT_TRUE(mn.IsNull());
}

}  // namespace
