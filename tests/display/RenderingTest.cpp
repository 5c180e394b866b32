/*
 * Checks the path from raw samples to a displayable bitmap. The first tests call
 * ScalePixelsToBytes through Map and compare its bytes with hand-computed values or with a simple
 * rule applied per sample. Later ones cover regions, palettes, coordinate conversion and mask
 * overlays on their own, and the last ones run RenderToBitmap, which combines zoom, clipping,
 * tables, mask and tint. A display mode carries the value range, the overlay ranges and the
 * complex and colour choices into these calls. Bitmaps from RenderToBitmap are held in Rendered,
 * which frees them, and Pixels strips their row padding before comparison.
 */
#include "display/Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "display/Adjustment.h"
#include "display/Tints.h"
#include "support/OwnedArray.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The limits are stored as given: lo may exceed hi for an inverted range, and the caller picks
// SInteger or SReal to suit the samples.
TDisplayMode Range(TScanMode scan, TScalar lo, TScalar hi) {
    TDisplayMode m = TDisplayMode::Create(scan);
    m.FMin = lo;
    m.FMax = hi;
    return m;
}

TDisplayMode IntRange(std::int64_t lo, std::int64_t hi) { return Range(dmAbsolute, SInteger(lo), SInteger(hi)); }

// Runs ScalePixelsToBytes on a list of samples and returns the bytes written. The count passed on
// is in pixels, not samples: colour takes three samples per pixel and gives three bytes, complex
// takes two and gives one byte, the other types go one to one. Six colour samples are thus 2
// pixels and 6 output bytes.
template <typename T>
Bytes Map(std::vector<T> values, TDataType type, const TDisplayMode& mode, const TArray& lut = TArray::Null(),
          const TArray& balance = TArray::Null(), bool swap = false) {
    const bool color = type == dtColor8 || type == dtColor16;
    const std::int64_t count = color ? std::int64_t(values.size()) / 3 : std::int64_t(values.size());
    if (type == dtComplex32 || type == dtComplex64) {
        // The 0xEE filling makes a byte that was not written stand out in the comparison.
        Bytes out(values.size() / 2, 0xEE);
        ScalePixelsToBytes(values.data(), out.data(), std::int64_t(values.size() / 2), type, dtUInt8, mode, lut,
                           balance, swap);
        return out;
    }
    Bytes out(std::size_t(count * (color ? 3 : 1)), 0xEE);
    ScalePixelsToBytes(values.data(), out.data(), count, type, color ? dtColor8 : dtUInt8, mode, lut, balance, swap);
    return out;
}

TEST(Rendering, IntegerMappings) {
    // the full 16-bit range shows the high byte; the integer rule would give 254
    EXPECT_EQ(Map<std::uint16_t>({65280, 65535, 255, 256}, dtUInt16, IntRange(0, 65535)), (Bytes{255, 255, 0, 1}));
    // Limits map to 0 and 255 and values beyond them are clamped; between them the division
    // truncates: (2000 - 1000) × 255 / 2000 = 127.5 gives 127.
    EXPECT_EQ(Map<std::uint16_t>({65280, 1000, 999, 3000, 2000}, dtUInt16, IntRange(1000, 3000)),
              (Bytes{255, 0, 0, 255, 127}));
    // bytes: dmFull and 0..255 copy; an inverted range is 0 below max, 255 from max
    const std::vector<std::uint8_t> b{0, 1, 99, 100, 150, 200, 255};
    EXPECT_EQ(Map(b, dtUInt8, Range(dmFull, SInteger(50), SInteger(60))), Bytes(b.begin(), b.end()));
    EXPECT_EQ(Map(b, dtUInt8, IntRange(0, 255)), Bytes(b.begin(), b.end()));
    EXPECT_EQ(Map(b, dtUInt8, IntRange(200, 100)), (Bytes{0, 0, 0, 255, 255, 255, 255}));
    EXPECT_EQ(Map(b, dtUInt8, IntRange(-10, 300)),
              (Bytes{8, 9, 89, 90, 131, 172, 217}));  // (v + 10) × 255 div 310
    // the same inverted range on signed samples: 0 up to min, 255 above it
    EXPECT_EQ(Map<std::int16_t>({0, 100, 150, 200, 201}, dtInt16, IntRange(200, 100)), (Bytes{0, 0, 0, 0, 255}));
    EXPECT_EQ(Map<std::int16_t>({-32768, -100, 0, 100, 32767}, dtInt16, IntRange(-100, 100)),
              (Bytes{0, 0, 127, 255, 255}));
    // The product 3999999999 × 255 does not fit in 32 bits. For 1999999999 the quotient is just
    // below 255 and truncates to 254; only the upper limit itself reaches 255.
    EXPECT_EQ(Map<std::int32_t>({-2000000000, 0, 1999999999, 2000000000}, dtInt32, IntRange(-2000000000, 2000000000)),
              (Bytes{0, 127, 254, 255}));
    // The width of this range overflows a signed 64-bit integer, yet 5 and 6 must still land in
    // the middle, at 127.
    EXPECT_EQ(Map<std::int32_t>({5, 6}, dtInt32, IntRange(INT64_MIN, INT64_MAX)), (Bytes{127, 127}));
    // limits at the 64-bit ends: the 16-bit tables are walked without overflow
    const std::vector<std::uint16_t> words{0, 5, 6, 40000, 65535};
    const std::vector<std::int16_t> signedWords{-32768, -1, 0, 5, 32767};
    // Inverted, with each sample at or below the minimum, so the result is 0 throughout even
    // though some samples exceed the maximum of 5.
    EXPECT_EQ(Map(words, dtUInt16, IntRange(INT64_MAX, 5)), (Bytes{0, 0, 0, 0, 0}));
    EXPECT_EQ(Map(signedWords, dtInt16, IntRange(INT64_MAX, 5)), (Bytes{0, 0, 0, 0, 0}));
    EXPECT_EQ(Map(words, dtUInt16, IntRange(INT64_MAX - 1, INT64_MAX)), (Bytes{0, 0, 0, 0, 0}));
    EXPECT_EQ(Map(words, dtUInt16, IntRange(INT64_MIN, INT64_MIN + 1)), (Bytes{255, 255, 255, 255, 255}));
    // Against a width of about 2^63 the 16-bit samples lie right at the upper limit: those below 5
    // truncate to 254, and 5 and above give 255.
    EXPECT_EQ(Map(signedWords, dtInt16, IntRange(INT64_MIN, 5)), (Bytes{254, 254, 254, 255, 255}));
    // binary bytes are copied, whatever the range
    EXPECT_EQ(Map<std::uint8_t>({0, 1, 5}, dtUInt1, IntRange(3, 3)), (Bytes{0, 1, 5}));
}

TEST(Rendering, FoldedTablesEqualTheRulePerSample) {
    // The fixed seed repeats the same sequence of random numbers on each run.
    std::mt19937 rng(11);
    Owned lut(CreateLookUpTable());
    BuildLookUpTable(lut.a, 20, 30, 1.7f);
    for (int round = 0; round < 40; ++round) {
        // The limits reach past both 16-bit types, so a range may start or end outside the values
        // a sample can have.
        std::uniform_int_distribution<std::int64_t> limit(-70000, 70000);
        std::int64_t lo = limit(rng), hi = limit(rng);
        // Equal limits follow a different rule, checked in FlatRangesFillOneValue, and would leave
        // this one without a width.
        if (lo == hi) ++hi;
        if (round % 3 == 0) std::swap(lo, hi);
        const TDisplayMode m = IntRange(lo, hi);
        // The lower limit must be tested first. In an inverted range a sample is either at or
        // below lo, giving 0, or above lo and so also above hi, giving 255; the division is then
        // never reached. The result stays within 0..255 and can index the look-up table.
        auto rule = [&](std::int64_t v) {
            const std::int64_t r = v <= lo ? 0 : v >= hi ? 255 : (v - lo) * 255 / (hi - lo);
            return lut.b()[r];
        };
        std::vector<std::uint16_t> u(500);
        std::vector<std::int16_t> i16(500);
        std::vector<std::int32_t> i32(500);
        Bytes wu, wi16, wi32;
        for (int k = 0; k < 500; ++k) {
            u[k] = std::uint16_t(rng());
            i16[k] = std::int16_t(rng());
            // Drawn from a band slightly wider than the limits; values spread over the whole
            // 32-bit type would nearly all be clamped.
            i32[k] = std::int32_t(std::uniform_int_distribution<std::int64_t>(-80000, 80000)(rng));
            wu.push_back(rule(u[k]));
            wi16.push_back(rule(i16[k]));
            wi32.push_back(rule(i32[k]));
        }
        EXPECT_EQ(Map(u, dtUInt16, m, lut.a), wu) << lo << ".." << hi;
        EXPECT_EQ(Map(i16, dtInt16, m, lut.a), wi16) << lo << ".." << hi;
        EXPECT_EQ(Map(i32, dtInt32, m, lut.a), wi32) << lo << ".." << hi;
    }
}

TEST(Rendering, FlatRangesFillOneValue) {
    Owned lut(CreateLookUpTable());
    BuildLookUpTable(lut.a, 0, 0, 1);
    for (int i = 0; i < 256; ++i) lut.b()[i] = std::uint8_t(255 - i);  // would invert
    // The inverting table is not applied to a flat range: 127 would become 128 and, in the next
    // check, 0 would become 255.
    EXPECT_EQ(Map<float>({1, 2}, dtReal32, Range(dmFixed, SReal(5), SReal(5)), lut.a), (Bytes{127, 127}));
    EXPECT_EQ(Map<double>({1, 2}, dtReal64, Range(dmFixed, SReal(0), SReal(0)), lut.a), (Bytes{0, 0}));
    // A flat byte range gives the low byte of the limit, 0xA5 of 0x1A5, whereas a flat 16-bit
    // range gives the high byte, 0x12 of 0x1234.
    EXPECT_EQ(Map<std::uint8_t>({1, 2}, dtUInt8, IntRange(0x1A5, 0x1A5)), (Bytes{0xA5, 0xA5}));
    EXPECT_EQ(Map<std::uint16_t>({1}, dtUInt16, IntRange(0x1234, 0x1234)), (Bytes{0x12}));
    // signed flat frames show their place in the type's range
    EXPECT_EQ(Map<std::int16_t>({1}, dtInt16, IntRange(-32768, -32768)), (Bytes{0}));
    // The value is shifted to start at zero and its top byte taken: (0 + 32768) / 256 = 128. For
    // 32 bits, -5 + 2^31 lies just under the middle, which gives 127.
    EXPECT_EQ(Map<std::int16_t>({1}, dtInt16, IntRange(0, 0)), (Bytes{128}));
    EXPECT_EQ(Map<std::int16_t>({1}, dtInt16, IntRange(32767, 32767)), (Bytes{255}));
    EXPECT_EQ(Map<std::int32_t>({1}, dtInt32, IntRange(-5, -5)), (Bytes{127}));
    EXPECT_EQ(Map<std::int32_t>({1}, dtInt32, IntRange(INT32_MAX, INT32_MAX)), (Bytes{255}));
    EXPECT_EQ(Map<std::uint8_t>({1, 2, 3}, dtColor8, IntRange(9, 9)), (Bytes{9, 9, 9}));
}

TEST(Rendering, RealAndComplexMappings) {
    // A range of 0 to 255 scales by exactly 1, so the rounding shows directly; values outside are
    // clamped and NaN becomes 0.
    const TDisplayMode r = Range(dmAbsolute, SReal(0), SReal(255));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // round half to even: 0.5 → 0, 1.5 → 2, 2.5 → 2
    EXPECT_EQ(Map<float>({0.5f, 1.5f, 2.5f, -1, 300, nan}, dtReal32, r), (Bytes{0, 2, 2, 0, 255, 0}));
    // Reals round where integers truncate: 0.25 × 255 = 63.75 gives 64, and 0.75 × 255 = 191.25
    // gives 191.
    EXPECT_EQ(Map<double>({0.25, 0.75}, dtReal64, Range(dmAbsolute, SReal(0), SReal(1))), (Bytes{64, 191}));
    TDisplayMode c = Range(dmAbsolute, SReal(0), SReal(10));
    c.FComplexMode = cxmMagnitude;
    // The magnitudes are 5, 10 and NaN; 5 of 10 is 127.5, which rounds to the even 128.
    EXPECT_EQ(Map<float>({3, 4, 6, 8, nan, 1}, dtComplex32, c), (Bytes{128, 255, 0}));
    c.FComplexMode = cxmNormal;
    c.FComplexPart = cxpImag;
    EXPECT_EQ(Map<double>({3, 4, 6, 8}, dtComplex64, c), (Bytes{102, 204}));
    c.FComplexPart = cxpReal;
    // The real parts 3 and 6 count here; 3 of 10 is 76.5, which rounds to the even 76.
    EXPECT_EQ(Map<double>({3, 4, 6, 8}, dtComplex64, c), (Bytes{76, 153}));
}

TEST(Rendering, ColourMappings) {
    const std::vector<std::uint8_t> px{10, 20, 30, 200, 100, 0};
    EXPECT_EQ(Map(px, dtColor8, Range(dmFull, SInteger(0), SInteger(255))), Bytes(px.begin(), px.end()));
    // One range serves the three channels, with the truncating integer rule: 20 lies halfway
    // between 10 and 30 and gives 127.
    EXPECT_EQ(Map(px, dtColor8, IntRange(10, 30)), (Bytes{0, 127, 255, 255, 255, 0}));
    // overlay: a range per channel
    TDisplayMode o = IntRange(0, 255);
    o.SetOverlayMode();
    o.SetOverlayRange(ccRed, SInteger(0), SInteger(20));
    o.SetOverlayRange(ccGreen, SInteger(20), SInteger(120));
    o.SetOverlayRange(ccBlue, SInteger(30), SInteger(31));
    // Each channel is scaled by its own limits: red 10 of 0..20 gives 127, green 100 of 20..120
    // gives 80 × 255 / 100 = 204, and blue 30 sits on its minimum and gives 0.
    EXPECT_EQ(Map(px, dtColor8, o), (Bytes{127, 0, 0, 255, 204, 0}));
    // The full range takes the high byte for colour too: 2560 gives 10, where the scaling rule
    // would truncate 9.96 to 9.
    EXPECT_EQ(Map<std::uint16_t>({10 * 256, 20 * 256, 30 * 256}, dtColor16, IntRange(0, 65535)), (Bytes{10, 20, 30}));
    TDisplayMode o16 = IntRange(0, 65535);
    o16.SetOverlayMode();
    o16.SetOverlayRange(ccRed, SInteger(0), SInteger(1000));
    o16.SetOverlayRange(ccBlue, SInteger(1000), SInteger(2000));
    // Red and blue sit in the middle of their own ranges and give 127. Green has been given no
    // range, and its 65535 comes out as 255.
    EXPECT_EQ(Map<std::uint16_t>({500, 65535, 1500}, dtColor16, o16), (Bytes{127, 255, 127}));

    // balance before the look-up table; the colour parts; blue-green-red order
    Owned balance(CreateBalanceTable());
    // The balance table is three runs of 256 bytes, for red, green and blue; here they add 1, 2
    // and 3, capped at 255.
    for (int i = 0; i < 256; ++i) {
        balance.b()[i] = std::uint8_t(std::min(255, i + 1));
        balance.b()[256 + i] = std::uint8_t(std::min(255, i + 2));
        balance.b()[512 + i] = std::uint8_t(std::min(255, i + 3));
    }
    Owned lut(CreateLookUpTable());
    for (int i = 0; i < 256; ++i) lut.b()[i] = std::uint8_t(255 - i);
    const TDisplayMode full = Range(dmFull, SInteger(0), SInteger(255));
    // With both tables given, the bytes are only balanced: 10 becomes 11, and the inverting table
    // does not turn that into 244. Without a balance table the look-up table does apply, so 10
    // becomes 245 in the next check.
    EXPECT_EQ(Map(px, dtColor8, full, lut.a, balance.a), (Bytes{11, 22, 33, 201, 102, 3}));
    EXPECT_EQ(Map(px, dtColor8, full, lut.a), (Bytes{245, 235, 225, 55, 155, 255}));
    TDisplayMode parts = full;
    // A channel left out of the set is written as 0, so an empty set gives black.
    parts.FColorParts = {clpGreen};
    EXPECT_EQ(Map(px, dtColor8, parts), (Bytes{0, 20, 0, 0, 100, 0}));
    parts.FColorParts = {};
    EXPECT_EQ(Map(px, dtColor8, parts), (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Map(px, dtColor8, full, TArray::Null(), TArray::Null(), true), (Bytes{30, 20, 10, 0, 100, 200}));

    // grey bytes through the look-up table, except in palette mode
    TDisplayMode grey = IntRange(0, 255);
    EXPECT_EQ(Map<std::uint8_t>({0, 10}, dtUInt8, grey, lut.a), (Bytes{255, 245}));
    grey.FColorMode = clmPalette;
    EXPECT_EQ(Map<std::uint8_t>({0, 10}, dtUInt8, grey, lut.a), (Bytes{0, 10}));
    // a destination type that does not fit the source: nothing written
    std::uint8_t out[6] = {7, 7, 7, 7, 7, 7};
    ScalePixelsToBytes(px.data(), out, 2, dtColor8, dtUInt8, full, TArray::Null(), TArray::Null(), false);
    EXPECT_EQ(out[0], 7);
}

TEST(Rendering, InPlaceRegionsAndPalettes) {
    // in place: 16-bit samples become bytes at the start of the same memory
    Owned w(dtUInt16, 1, 4);
    const std::uint16_t v[] = {0, 1000, 2000, 3000};
    std::memcpy(w.p(), v, sizeof v);
    // Byte i of the result lies at or before sample i, which starts at byte 2i, so a forward pass
    // overwrites only samples it has already read. The values come from v × 255 / 3000, so 1000
    // gives 85.
    ScalePixelsToBytes(w.p(), w.p(), 4, dtUInt16, dtUInt8, IntRange(0, 3000), TArray::Null(), TArray::Null(), false);
    EXPECT_EQ(Bytes(w.b(), w.b() + 4), (Bytes{0, 85, 170, 255}));

    // a region row by row, with the overlay tables made once
    Owned img(dtColor16, 1, 4, 3);
    for (int i = 0; i < 36; ++i) img.p()[i] = std::uint16_t(i * 1000);
    TDisplayMode o = IntRange(0, 65535);
    o.SetOverlayMode();
    o.SetOverlayRange(ccGreen, SInteger(0), SInteger(36000));
    // The destination fixes the size of the region: 2 × 2 pixels, starting at (1, 1) of the image.
    Owned dst(dtColor8, 1, 2, 2);
    RenderRegion(1, 1, 0, 0, img.a, dst.a, o, TArray::Null(), TArray::Null(), false);
    // pixel (1, 1) is samples 15..17, (2, 1) 18..20, (1, 2) 27..29
    EXPECT_EQ(dst.b()[1], std::uint8_t(16000 * 255 / 36000));
    // Red was given no overlay range, so it is expected on the scale 0..65535: 15000 gives 58.
    EXPECT_EQ(dst.b()[0], std::uint8_t(15000 * 255 / 65535));
    // A destination row is 6 bytes, so byte 7 is the green of the first pixel in the second row.
    EXPECT_EQ(dst.b()[7], std::uint8_t(28000 * 255 / 36000));
    const auto before = dst.Bytes();
    RenderRegion(3, 2, 0, 0, img.a, dst.a, o, TArray::Null(), TArray::Null(), false);  // reaches outside: nothing
    RenderRegion(0, 0, 1, 0, img.a, dst.a, o, TArray::Null(), TArray::Null(), false);
    EXPECT_EQ(dst.Bytes(), before);

    // palettes: a colour table of 16 entries leaves the rest black; the look-up table applies to it
    Owned table(dtColor8, 1, 16);
    for (int k = 0; k < 48; ++k) table.b()[k] = std::uint8_t(k + 1);
    Owned lut(CreateLookUpTable());
    // Doubles each entry up to 255, so table entry 0, which is (1, 2, 3), becomes (2, 4, 6), and
    // the last blue, 48, becomes 96.
    for (int i = 0; i < 256; ++i) lut.b()[i] = std::uint8_t(i * 2 > 255 ? 255 : i * 2);
    const TArray grey = TArray::CreateTemplate(dtUInt16, 1, 10, 5);
    // An empty rectangle stands for the whole image. The negative height marks a bitmap whose rows
    // run from top to bottom.
    TDisplayBitmapInfo info = CreateDisplayBitmapInfo(grey, table.a, lut.a, TRect{});
    EXPECT_EQ(info.biWidth, 10);
    EXPECT_EQ(info.biHeight, -5);
    EXPECT_EQ(info.biBitCount, 8);
    EXPECT_EQ(info.bmiColors[0].Red, 2);
    EXPECT_EQ(info.bmiColors[0].Blue, 6);
    EXPECT_EQ(info.bmiColors[15].Blue, 96);
    for (int k = 16; k < 256; ++k) EXPECT_EQ(info.bmiColors[k].Red + info.bmiColors[k].Blue, 0) << k;
    info = CreateDisplayBitmapInfo(grey, TArray::Null(), lut.a, TRect{1, 1, 4, 3});
    EXPECT_EQ(info.biWidth, 3);
    // The doubling table would have turned 200 into 255.
    EXPECT_EQ(info.bmiColors[200].Green, 200);  // a grey ramp, no table applied
    // Binary samples stay 0 or 1 in the bitmap, so it is the palette that turns 1 into white.
    info = CreateDisplayBitmapInfo(TArray::CreateTemplate(dtUInt1, 1, 2), TArray::Null(), TArray::Null(), {});
    EXPECT_EQ(info.bmiColors[0].Red, 0);
    EXPECT_EQ(info.bmiColors[1].Red, 255);
    info = CreateDisplayBitmapInfo(TArray::CreateTemplate(dtColor16, 1, 2), TArray::Null(), TArray::Null(), {});
    EXPECT_EQ(info.biBitCount, 24);
}

TEST(Rendering, SizesAndCoordinates) {
    EXPECT_EQ(DibDataType(dtNull), dtNull);
    EXPECT_EQ(DibDataType(dtUInt1), dtUInt8);
    EXPECT_EQ(DibDataType(dtComplex64), dtUInt8);
    EXPECT_EQ(DibDataType(dtColor16), dtColor8);
    // Rows are padded to a multiple of four bytes. Grey samples are displayed as one byte each, so
    // 5 pixels take 8 bytes, and 5 colour pixels take 15, padded to 16.
    EXPECT_EQ(DibRowBytes(dtUInt16, 5), 8);
    EXPECT_EQ(DibRowBytes(dtColor8, 5), 16);
    EXPECT_EQ(DibRowBytes(dtNull, 5), 0);
    // The buffer keeps the type of the source samples rather than that of the bitmap; right and
    // bottom edges are exclusive, so 0..3 is three columns.
    Owned buf(AllocDisplayBuffer(dtReal64, TRect{0, 0, 3, 2}));
    EXPECT_EQ(buf.a.XSize(), 3);
    EXPECT_EQ(buf.a.DataType(), dtReal64);
    EXPECT_TRUE(AllocDisplayBuffer(dtUInt8, TRect{3, 3, 3, 9}).IsNull());

    // The origin is subtracted before the zoom is divided out: (10 + 6) × 100 / 200 = 8 and (20 -
    // 4) × 100 / 200 = 8. The check below runs the same numbers back.
    EXPECT_EQ(ViewToImageRect(TRect{10, 20, 30, 40}, 200, TPoint{-6, 4}), (TRect{8, 8, 18, 18}));
    EXPECT_EQ(ImageToViewRect(TRect{8, 8, 18, 18}, 200, TPoint{-6, 4}), (TRect{10, 20, 30, 40}));
    EXPECT_EQ(ViewToImageRect(TRect{1, 2, 3, 4}, 0, TPoint{}), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(ViewToImageRect(TRect{-7, 0, 7, 1}, 300, TPoint{}), (TRect{-2, 0, 2, 0}));  // toward zero
    TPoint pts[2] = {{10, 10}, {INT32_MAX, INT32_MIN}};
    // Zoom 0 is refused and must leave the points alone: the result (INT32_MAX, 500) below starts
    // from the unchanged (10, 10).
    EXPECT_FALSE(ViewToImagePoints(pts, 2, 0, {}));
    // At 5000 % one image pixel is 50 view pixels, so y becomes 500, while results beyond 32 bits
    // are held at the nearest limit instead of wrapping.
    EXPECT_TRUE(ImageToViewPoints(pts, 2, 5000, TPoint{INT32_MAX, 0}));
    EXPECT_EQ(pts[0], (TPoint{INT32_MAX, 500}));
    EXPECT_EQ(pts[1], (TPoint{INT32_MAX, INT32_MIN}));
    // Subtracting INT32_MIN from INT32_MAX and doubling leaves the 32-bit range, so x stays at its
    // maximum.
    EXPECT_TRUE(ViewToImagePoints(pts, 1, 50, TPoint{INT32_MIN, 0}));
    EXPECT_EQ(pts[0].x, INT32_MAX);
    EXPECT_EQ(ZoomedSize(TArray::CreateTemplate(dtUInt8, 1, 5, 3), 50), (TSize{2, 2}));  // 2.5 to even, 1.5 to even
    EXPECT_EQ(ZoomedSize(TArray::CreateTemplate(dtUInt8, 1, 5, 3), 1), (TSize{0, 0}));
}

TEST(Rendering, MaskOverlays) {
    Owned out(dtUInt8, 1, 3, 2);
    Owned mask(dtUInt1, 1, 3, 2);
    // In a mask three pixels wide, bytes 1 and 5 are the pixels (1, 0) and (2, 1).
    mask.b()[1] = 1;
    mask.b()[5] = 1;
    OverlayMaskDirect(out.a, mask.a, 0);  // colour 0: no mask
    EXPECT_EQ(out.Bytes(), Bytes(6, 0));
    OverlayMaskDirect(out.a, mask.a, 0x00FF10C0);  // grey: the red byte
    EXPECT_EQ(out.Bytes(), (Bytes{0, 0xC0, 0, 0, 0, 0xC0}));
    Owned rgb(dtColor8, 1, 3, 2);
    // The lowest byte of the colour is red, the next green, then blue; the first masked pixel
    // fills bytes 3 to 5 in that order.
    OverlayMaskDirect(rgb.a, mask.a, 0x00FF10C0);
    EXPECT_EQ(rgb.b()[3], 0xC0);
    EXPECT_EQ(rgb.b()[4], 0x10);
    EXPECT_EQ(rgb.b()[5], 0xFF);
    Owned other(dtUInt1, 1, 2, 2);
    other.b()[0] = 1;
    OverlayMaskDirect(out.a, other.a, 0xFF);  // another frame size: nothing
    EXPECT_EQ(out.b()[0], 0);

    // zoomed from the mask region; regions outside the mask refused
    Owned big(dtUInt1, 1, 4, 4);
    big.b()[5] = 1;  // (1, 1)
    Owned view(dtUInt8, 1, 4, 4);
    // The region starts at the set mask pixel, which at 200 % covers 2 × 2 view pixels in the top
    // left corner. The size 8 × 8 is the whole 4 × 4 mask at that zoom.
    OverlayMask(view.a, big.a, TRect{1, 1, 3, 3}, TRect{0, 0, 4, 4}, TSize{8, 8}, 200, 0x80);
    EXPECT_EQ(view.Bytes(), (Bytes{0x80, 0x80, 0, 0, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Owned view100(dtUInt8, 1, 2, 2);
    // The view rectangle lies at (5, 5), but the output starts at its own corner, so the masked
    // pixel still lands in byte 0.
    OverlayMask(view100.a, big.a, TRect{1, 1, 3, 3}, TRect{5, 5, 7, 7}, TSize{4, 4}, 100, 0x40);
    EXPECT_EQ(view100.Bytes(), (Bytes{0x40, 0, 0, 0}));
    Owned none(dtUInt8, 1, 2, 2);
    // This region reaches past column and row 4 of the mask; the next call has a zoomed size of
    // zero.
    OverlayMask(none.a, big.a, TRect{3, 3, 5, 5}, TRect{0, 0, 2, 2}, TSize{4, 4}, 100, 0x40);
    OverlayMask(none.a, big.a, TRect{0, 0, 2, 2}, TRect{0, 0, 2, 2}, TSize{0, 0}, 100, 0x40);
    EXPECT_EQ(none.Bytes(), Bytes(4, 0));
}

// The pixels of a finished 8-bit bitmap, without the row padding.
Bytes Pixels(const TRenderedBitmap& b) {
    Bytes v;
    // The stored height is negative for top-down rows, so it is negated to count them.
    const std::int32_t w = b.Info.biWidth, h = -b.Info.biHeight;
    for (std::int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(b.Buffer.Data()) + y * b.RowBytes;
        // The bytes per pixel come from the bit count, so 24-bit rows are copied as well, three
        // bytes per pixel. Rows are found by RowBytes, which includes the padding skipped here.
        v.insert(v.end(), row, row + w * (b.Info.biBitCount / 8));
    }
    return v;
}

// Owns the bitmap of one RenderToBitmap call. The destructor frees it even when an ASSERT leaves
// the test early, and it also runs after a refused render, so Free must accept what a refusal
// leaves behind.
struct Rendered {
    TRenderedBitmap b;
    bool ok = false;
    ~Rendered() { b.Free(); }
};

TEST(Rendering, RenderToBitmapPlacesTheVisiblePart) {
    // a 6 × 4 ramp: pixel (x, y) holds 10 × y + x
    Owned img(dtUInt8, 1, 6, 4);
    for (int i = 0; i < 24; ++i) img.b()[i] = std::uint8_t(10 * (i / 6) + i % 6);
    const TDisplayMode full = Range(dmFull, SInteger(0), SInteger(255));
    const TArray none = TArray::Null();

    Rendered at100;
    at100.ok = RenderToBitmap(img.a, none, TRect{0, 0, 100, 100}, 100, TPoint{5, 7}, 0, 0, full, none, none, none, 0,
                              0, true, at100.b);
    ASSERT_TRUE(at100.ok);
    // The origin (5, 7) plus the 6 × 4 image; the much larger paint rectangle is cut down to that.
    // Smoothing is on, yet at 100 % the pixels come out unchanged.
    EXPECT_EQ(at100.b.ViewRect, (TRect{5, 7, 11, 11}));
    EXPECT_EQ(at100.b.RowBytes, 8);
    EXPECT_EQ(Pixels(at100.b), Bytes(img.b(), img.b() + 24));

    // 800 %: a paint rectangle inside one image pixel renders it and its neighbours
    for (bool smooth : {false, true}) {
        Rendered z;
        z.ok = RenderToBitmap(img.a, none, TRect{20, 10, 22, 12}, 800, TPoint{0, 0}, 0, 0, full, none, none, none, 0, 0,
                              smooth, z.b);
        ASSERT_TRUE(z.ok);
        // View position (20, 10) lies in image pixel (2, 1), since one pixel is 8 view pixels
        // wide. Column 1 and row 0 are added as neighbours, so the bitmap starts at (8, 0).
        EXPECT_EQ(z.b.ViewRect, (TRect{8, 0, 24, 16}));  // image pixels 1 and 2 of rows 0 and 1
        const Bytes p = Pixels(z.b);
        ASSERT_EQ(p.size(), 16u * 16);
        EXPECT_EQ(p[0], 1);
        // Smoothed, this is the middle of the pixels 1, 2, 11 and 12, whose mean of 6.5 is shown
        // as 6; unsmoothed it still belongs to pixel 1.
        EXPECT_EQ(p[4 * 16 + 4], smooth ? 6 : 1);      // halfway to the next row and column
        // The nearest pixel is 12 and row 1 holds nothing above 15, so 20 can only come from
        // blending in row 2, which lies outside the rendered rectangle.
        EXPECT_EQ(p[15 * 16 + 15], smooth ? 20 : 12);  // blended with the pixels beyond
    }
    // 50 %: every other pixel
    Rendered half;
    half.ok = RenderToBitmap(img.a, none, TRect{0, 0, 50, 50}, 50, TPoint{0, 0}, 0, 0, full, none, none, none, 0, 0,
                             false, half.b);
    ASSERT_TRUE(half.ok);
    EXPECT_EQ(half.b.ViewRect, (TRect{0, 0, 3, 2}));
    // Columns 0, 2 and 4 of rows 0 and 2 remain, picked without averaging.
    EXPECT_EQ(Pixels(half.b), (Bytes{0, 2, 4, 20, 22, 24}));
}

TEST(Rendering, RenderToBitmapRefusals) {
    Owned img(dtUInt16, 1, 4, 4, 2);
    const TArray none = TArray::Null();
    const TDisplayMode m = IntRange(0, 100);
    // Reduces a render to the rectangle it reports, or to an impossible one when refused. The
    // rectangle is copied out before the bitmap is freed at the end of the call.
    auto render = [&](const TArray& a, TRect paint, std::int32_t zoom, TPoint origin, std::int32_t z) {
        Rendered r;
        r.ok = RenderToBitmap(a, none, paint, zoom, origin, z, 0, m, none, none, none, 0, 0, true, r.b);
        return r.ok ? r.b.ViewRect : TRect{-1, -1, -1, -1};
    };
    const TRect refused{-1, -1, -1, -1};
    EXPECT_EQ(render(img.a, TRect{1000, 1000, 1100, 1100}, 100, {}, 0), refused);
    // The image has two frames, 0 and 1, so frame 2 does not exist.
    EXPECT_EQ(render(img.a, TRect{0, 0, 10, 10}, 100, {}, 2), refused);
    EXPECT_EQ(render(img.a, TRect{0, 0, 10, 10}, 0, {}, 0), refused);
    EXPECT_EQ(render(img.a, TRect{5, 5, 5, 5}, 100, {}, 0), (TRect{3, 3, 4, 4}));  // empty: its neighbours
    EXPECT_EQ(render(img.a, TRect{0, 0, 10, 10}, 100, TPoint{INT32_MIN, INT32_MIN}, 0), refused);
    Owned two(dtUInt8, 2, 4, 4);
    EXPECT_EQ(render(two.a, TRect{0, 0, 10, 10}, 100, {}, 0), refused);
    EXPECT_EQ(render(TArray::Null(), TRect{0, 0, 10, 10}, 100, {}, 0), refused);
    // extreme zooms and the plane's limits paint a clipped part
    const TRect plane{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_EQ(render(img.a, plane, 1, {}, 0), refused);  // 4 × 4 pixels at 1 %: nothing to show
    Owned big(dtUInt16, 1, 400, 300);
    EXPECT_EQ(render(big.a, plane, 1, {}, 0), (TRect{0, 0, 4, 3}));
    // Only 10 of the 400 columns fit before the largest coordinate; the rectangle ends there
    // instead of wrapping.
    EXPECT_EQ(render(big.a, plane, 100, TPoint{INT32_MAX - 10, 0}, 0), (TRect{INT32_MAX - 10, 0, INT32_MAX, 300}));
    // Each pixel is 50 view pixels wide, so the image spans -60 to 140. The paint area touches
    // pixels 1 to 3, and the neighbour 0 completes the image.
    EXPECT_EQ(render(img.a, TRect{0, 0, 100, 100}, 5000, TPoint{-60, -60}, 1), (TRect{-60, -60, 140, 140}));
    Owned one(dtReal32, 1, 1, 1);
    EXPECT_EQ(render(one.a, TRect{0, 0, 1, 1}, 100, {}, 0), (TRect{0, 0, 1, 1}));
    // one pixel wide: every row padded to four bytes inside the buffer
    Owned column(dtUInt8, 1, 1, 5);
    for (int i = 0; i < 5; ++i) column.b()[i] = std::uint8_t(i * 50);
    Rendered c;
    c.ok = RenderToBitmap(column.a, none, TRect{0, 0, 9, 9}, 100, {}, 0, 0, IntRange(0, 255), none, none, none, 0, 0,
                          false, c.b);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.b.RowBytes, 4);
    EXPECT_EQ(Pixels(c.b), (Bytes{0, 50, 100, 150, 200}));
}

// Random images of every type, zooms, origins and paint rectangles: every
// render stays inside its buffers (the sanitizer watches) and shows the view
// rectangle it reports.
TEST(Rendering, RandomRendersStayInsideTheirBuffers) {
    std::mt19937 rng(5);
    const TDataType types[] = {dtUInt1,  dtUInt8,     dtUInt16,    dtInt16,  dtInt32,  dtReal32,
                               dtReal64, dtComplex32, dtComplex64, dtColor8, dtColor16};
    // The index ranges passed to pick below, 0 to 11 here and 0 to 10 for the types, must follow
    // the lengths of these lists, since both bounds of pick are inclusive.
    const std::int32_t zooms[] = {1, 7, 33, 50, 99, 100, 101, 150, 200, 333, 800, 5000};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Owned lut(CreateLookUpTable());
    BuildLookUpTable(lut.a, 10, 20, 2);
    Owned balance(CreateBalanceTable());
    BuildBalanceTable(balance.a, {1, 2, 3}, {4, 5, 6}, {1, 2, 3});
    // Seven entries, fewer than the 256 of a palette, so rendering must not read past the end of
    // the table.
    Owned table(dtColor8, 1, 7);
    for (int round = 0; round < 400; ++round) {
        const TDataType type = types[pick(0, 10)];
        Owned img(type, 1, pick(1, 20), pick(1, 20), pick(1, 2));
        for (std::int64_t i = 0; i < img.a.DataSize(); ++i) img.b()[i] = std::uint8_t(rng());
        // Random bytes would often form infinities or huge numbers, so real samples are written
        // again. Dividing by the size of the value type counts both parts of a complex pixel.
        if (img.a.IsFloat())  // finite reals, and a NaN now and then
            for (std::int64_t i = 0; i < img.a.DataSize() / DataTypeByteSizes[img.a.ValueType()]; ++i) {
                const double v = pick(0, 30) == 0 ? std::numeric_limits<double>::quiet_NaN() : double(pick(-1000, 1000));
                if (img.a.ValueType() == dtReal32) reinterpret_cast<float*>(img.b())[i] = float(v);
                else reinterpret_cast<double*>(img.b())[i] = v;
            }
        Owned mask(dtUInt1, 1, img.a.XSize(), img.a.YSize());
        for (std::int64_t i = 0; i < mask.a.DataSize(); ++i) mask.b()[i] = std::uint8_t(pick(0, 1));
        TDisplayMode mode = TDisplayMode::Create(static_cast<TScanMode>(pick(1, 5)));
        // The limits are drawn independently, so inverted and flat ranges occur too; their scalar
        // kind follows the image type.
        mode.FMin = img.a.IsFloat() ? SReal(pick(-500, 500)) : SInteger(pick(-500, 500));
        mode.FMax = img.a.IsFloat() ? SReal(pick(-500, 500)) : SInteger(pick(-500, 500));
        if (pick(0, 3) == 0) mode.SetOverlayMode();
        mode.FComplexMode = static_cast<TComplexMode>(pick(0, 1));
        const std::int32_t zoom = zooms[pick(0, 11)];
        const TPoint origin{pick(-300, 300), pick(-300, 300)};
        // Right may be less than left and bottom less than top, so empty and inverted rectangles
        // are tried as well.
        const TRect paint{pick(-400, 400), pick(-400, 400), pick(-400, 400), pick(-400, 400)};
        Rendered r;
        // Frames -1 and 2 never exist and frame 1 exists only in some images, so part of the
        // renders must be refused.
        r.ok = RenderToBitmap(img.a, pick(0, 1) ? table.a : TArray::Null(), paint, zoom, origin, pick(-1, 2), 0, mode,
                              pick(0, 1) ? lut.a : TArray::Null(), pick(0, 1) ? balance.a : TArray::Null(),
                              pick(0, 1) ? mask.a : TArray::Null(), pick(0, 1) ? 0x00FF00 : 0, pick(0, 1) ? 0x0080FF : 0,
                              pick(0, 1) != 0, r.b);
        // A refusal is a valid outcome here; the size checks apply to finished bitmaps.
        if (!r.ok) continue;
        EXPECT_EQ(r.b.Info.biWidth, r.b.ViewRect.Width());
        EXPECT_EQ(-r.b.Info.biHeight, r.b.ViewRect.Height());
        EXPECT_EQ(r.b.RowBytes, DibRowBytes(type, r.b.ViewRect.Width()));
        EXPECT_GE(r.b.ViewRect.Width(), 1);
    }
}

TEST(Rendering, ColourFramesAreTintedMaskedAndSwapped) {
    Owned img(dtColor8, 1, 2, 1);
    const std::uint8_t px[] = {255, 128, 0, 10, 20, 30};
    std::memcpy(img.b(), px, 6);
    Owned mask(dtUInt1, 1, 2, 1);
    mask.b()[1] = 1;
    const TArray none = TArray::Null();
    Rendered r;
    // The full range leaves the bytes unscaled, so the result shows only mask, tint and byte
    // order. Tinting multiplies each channel by that of the tint colour: 128 × 128 / 255 gives 64.
    r.ok = RenderToBitmap(img.a, none, TRect{0, 0, 2, 1}, 100, TPoint{}, 0, 0, Range(dmFull, SInteger(0), SInteger(255)),
                          none, none, mask.a, 0x0000FF, RGBToColor({255, 128, 0}), false, r.b);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.b.Info.biBitCount, 24);
    // (255, 128, 0) tinted Orange is (255, 64, 0), stored blue, green, red; the masked pixel is red
    EXPECT_EQ(Pixels(r.b), (Bytes{0, 64, 255, 0, 0, 255}));
}

}  // namespace
