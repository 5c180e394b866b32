/*
 * Checks the nearest-neighbour, linear and smooth array zooms on small arrays whose results can be
 * worked out by hand, then compares the linear zoom byte for byte with a slow reference over
 * random sizes, rectangles and zooms. Calls pass a source rectangle, a destination rectangle and
 * the full size of the zoomed image. That full size, not the destination's, sets the ratio, so a
 * destination may show a part of the zoomed image or reach past its end. Positions are
 * whole-number quotients and the linear weights their remainders, which makes exact comparison
 * possible.
 */
#include "display/Zoom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "support/OwnedArray.h"

namespace {

template <typename T>
void Fill(const TArray& a, std::initializer_list<T> values) {
    // Counts samples, not pixels: a colour pixel takes three values and a complex one two. No
    // bounds are checked, so the list must not be longer than the array.
    std::int64_t k = 0;
    for (T v : values) std::memcpy(a.DataAs<std::uint8_t>() + sizeof(T) * k++, &v, sizeof v);
}

template <typename T>
std::vector<T> Values(const TArray& a) {
    // T has to be the type of one sample, because the length is pixels times samples per pixel and
    // the bytes are copied as they are.
    std::vector<T> v(static_cast<std::size_t>(a.PixelCount() * a.SamplesPerPixel()));
    std::memcpy(v.data(), a.Data(), v.size() * sizeof(T));
    return v;
}

TEST(Zoom, NearestNeighbour) {
    Owned src(dtUInt8, 1, 4);
    Fill<std::uint8_t>(src.a, {10, 20, 30, 40});
    Owned half(dtUInt8, 1, 2);
    // Pixel k shows source pixel k * 4 / 2, so 0 and 2 are picked: 10 and 30.
    ZoomArrayNearest(src.a, half.a, {}, {}, TSize{2, 1});
    EXPECT_EQ(Values<std::uint8_t>(half.a), (std::vector<std::uint8_t>{10, 30}));
    Owned twice(dtUInt8, 1, 8);
    ZoomArrayNearest(src.a, twice.a, {}, {}, TSize{8, 2});
    EXPECT_EQ(Values<std::uint8_t>(twice.a), (std::vector<std::uint8_t>{10, 10, 20, 20, 30, 30, 40, 40}));
    Owned same(dtUInt8, 1, 4);
    ZoomArrayNearest(src.a, same.a, {}, {}, TSize{0, 0});  // the destination's own size: 1:1
    EXPECT_EQ(Values<std::uint8_t>(same.a), Values<std::uint8_t>(src.a));

    // a source rectangle, several frames, 6-byte pixels
    Owned rgb(dtColor16, 1, 3, 2, 2);
    // Each sample holds its own index, so an output value tells where it was read: (x, y) of frame
    // z starts at 3 * (3 * (2 * z + y) + x).
    for (int i = 0; i < 36; ++i) rgb.p()[i] = std::uint16_t(i);
    Owned out(dtColor16, 1, 2, 2, 2);
    ZoomArrayNearest(rgb.a, out.a, TRect{1, 0, 3, 2}, {}, TSize{3, 2});
    EXPECT_EQ(out.p()[0], 3);    // frame 0, (0, 0) shows source (1, 0)
    EXPECT_EQ(out.p()[3], 6);    // (1, 0) shows (2, 0)
    // Source (1, 0) of frame 1 starts at 3 * (6 + 1) = 21. The output frame is 2 x 2 pixels of 3
    // samples, hence index 12.
    EXPECT_EQ(out.p()[12], 21);  // frame 1, (0, 0) shows (1, 0)

    // a full size that claims more than the source has: reads stay inside it
    Owned wide(dtUInt8, 1, 9);
    ZoomArrayNearest(src.a, wide.a, TRect{2, 0, 4, 1}, {}, TSize{3, 1});
    // Pixel 8 would map to 8 * 4 / 3 = 10 columns past the left edge 2; the read is held at the
    // last column, which is 40.
    EXPECT_EQ(wide.b()[8], 40);
    // mismatched types or channels: nothing
    Owned words(dtUInt16, 1, 4);
    ZoomArrayNearest(src.a, words.a, {}, {}, {});
    EXPECT_EQ(words.p()[0], 0);
}

TEST(Zoom, LinearInterpolation) {
    Owned row(dtUInt8, 1, 2);
    Fill<std::uint8_t>(row.a, {0, 3});
    Owned out(dtUInt8, 1, 4);
    ZoomArrayLinear(row.a, out.a, {}, {}, TSize{4, 2});
    // Pixel 1 lies at 1 * 2 / 4, half way, and gives 3 * 2 / 4 = 1 after truncation. Pixel 3 is
    // past the last source pixel's start and has no right neighbour, so it repeats 3.
    EXPECT_EQ(Values<std::uint8_t>(out.a), (std::vector<std::uint8_t>{0, 1, 3, 3}));

    Owned s16(dtInt16, 1, 2);
    Fill<std::int16_t>(s16.a, {0, -3});
    Owned o16(dtInt16, 1, 4);
    ZoomArrayLinear(s16.a, o16.a, {}, {}, TSize{4, 2});
    // Truncation goes towards zero: -3 * 2 / 4 is -1, where an arithmetic shift would give -2.
    EXPECT_EQ(Values<std::int16_t>(o16.a), (std::vector<std::int16_t>{0, -1, -3, -3}));

    // distant 32-bit values: the difference in 64 bits
    Owned s32(dtInt32, 1, 2);
    Fill<std::int32_t>(s32.a, {-2000000000, 2000000000});
    Owned o32(dtInt32, 1, 4);
    ZoomArrayLinear(s32.a, o32.a, {}, {}, TSize{4, 2});
    EXPECT_EQ(Values<std::int32_t>(o32.a), (std::vector<std::int32_t>{-2000000000, 0, 2000000000, 2000000000}));

    // vertically: the bottom row blends with itself, also for a rectangle below row 0
    Owned col(dtUInt16, 1, 1, 3);
    Fill<std::uint16_t>(col.a, {10, 20, 40});
    Owned tall(dtUInt16, 1, 1, 6);
    ZoomArrayLinear(col.a, tall.a, {}, {}, TSize{1, 6});
    EXPECT_EQ(Values<std::uint16_t>(tall.a), (std::vector<std::uint16_t>{10, 15, 20, 30, 40, 40}));
    Owned lower(dtUInt16, 1, 1, 4);
    ZoomArrayLinear(col.a, lower.a, TRect{0, 1, 1, 3}, {}, TSize{1, 6});
    // Top is added to the source row and only then held at the last one: output rows 0 to 3 give
    // 20, the blend 30, 40 and 40.
    EXPECT_EQ(Values<std::uint16_t>(lower.a), (std::vector<std::uint16_t>{20, 30, 40, 40}));

    // colour and complex samples are interpolated separately; reals in double
    Owned c8(dtColor8, 1, 2);
    Fill<std::uint8_t>(c8.a, {0, 100, 200, 10, 0, 0});
    Owned c8o(dtColor8, 1, 4);
    ZoomArrayLinear(c8.a, c8o.a, {}, {}, TSize{4, 1});
    // Output pixel 1 is half way between the two colours, so each channel is halved on its own: 0
    // and 10 give 5, 100 and 0 give 50, 200 and 0 give 100.
    EXPECT_EQ(Values<std::uint8_t>(c8o.a)[3], 5);
    EXPECT_EQ(Values<std::uint8_t>(c8o.a)[4], 50);
    EXPECT_EQ(Values<std::uint8_t>(c8o.a)[5], 100);
    Owned cx(dtComplex64, 1, 2);
    Fill<double>(cx.a, {1, -1, 2, 1});
    Owned cxo(dtComplex64, 1, 4);
    ZoomArrayLinear(cx.a, cxo.a, {}, {}, TSize{4, 1});
    EXPECT_EQ(Values<double>(cxo.a)[2], 1.5);
    EXPECT_EQ(Values<double>(cxo.a)[3], 0);
}

// The linear zoom as the plain algorithm states it (empty destination
// rectangle): 64-bit differences, products and truncating divisions per sample.
template <typename T>
std::vector<T> PlainLinear(const TArray& src, TRect sr, std::int32_t dw, std::int32_t dh, std::int64_t FX,
                           std::int64_t FY) {
    const std::int32_t spp = src.SamplesPerPixel();
    const std::int64_t XS = src.XSize(), YS = src.YSize();
    // The last usable column counted from sr.Left, so temp needs span + 1 pixels. With 10 columns
    // and Left 3, span is 6 and columns 3 to 9 are held.
    const std::int64_t span = std::min<std::int64_t>(sr.Right, src.XMax()) - sr.Left;
    auto at = [&](std::int64_t x, std::int64_t y, std::int32_t c) {
        T v;
        std::memcpy(&v, src.Address(std::int32_t(x), std::int32_t(y)) + c * sizeof(T), sizeof v);
        return v;
    };
    // The difference is taken in 64 bits before the product, and the division comes last; dividing
    // earlier would lose the fraction.
    auto lerp = [](T a, T b, std::int64_t w, std::int64_t den) -> T {
        if constexpr (std::is_floating_point_v<T>) return T(double(a) + double(w) / double(den) * (double(b) - double(a)));
        else return T(std::int64_t(a) + (std::int64_t(b) - std::int64_t(a)) * w / den);
    };
    std::vector<T> out;
    std::vector<T> temp(std::size_t((span + 1) * spp));
    // Rows are blended vertically into temp first and then horizontally. The order matters because
    // every step truncates: at half weights, 0 4 above 1 1 gives 1 this way but 2 with the
    // horizontal step first.
    for (std::int64_t row = 0; row < dh; ++row) {
        const std::int64_t iy = row * YS / FY, fy = row * YS % FY;
        const std::int64_t cur = std::min<std::int64_t>(sr.Top + iy, src.YMax());
        // The last row is its own neighbour, so blending it changes nothing and no row below the
        // source is read.
        const std::int64_t next = cur < src.YMax() ? cur + 1 : cur;
        for (std::int64_t x = 0; x <= span; ++x)
            for (std::int32_t c = 0; c < spp; ++c)
                temp[std::size_t(x * spp + c)] =
                    fy <= 0 ? at(sr.Left + x, cur, c) : lerp(at(sr.Left + x, cur, c), at(sr.Left + x, next, c), fy, FY);
        for (std::int64_t k = 0; k < dw; ++k) {
            // A destination wider than the zoomed image holds i at span, and from there on the
            // last column is copied without a blend.
            const std::int64_t i = std::min(k * XS / FX, span), fx = k * XS % FX;
            for (std::int32_t c = 0; c < spp; ++c)
                out.push_back(fx <= 0 || i >= span ? temp[std::size_t(i * spp + c)]
                                                   : lerp(temp[std::size_t(i * spp + c)],
                                                          temp[std::size_t((i + 1) * spp + c)], fx, FX));
        }
    }
    return out;
}

template <typename T>
void CompareWithPlain(TDataType type, std::int32_t channels, std::mt19937& rng) {
    std::uniform_int_distribution<int> size(1, 40), zoom(1, 900);
    const std::int32_t xs = size(rng), ys = size(rng);
    Owned src(type, channels, xs, ys);
    const std::int64_t samples = src.a.PixelCount() * src.a.SamplesPerPixel();
    for (std::int64_t i = 0; i < samples; ++i) {
        T v;
        // Integers are drawn as 64-bit values over the full range of T and then narrowed, since
        // the standard distribution does not support 8-bit types.
        if constexpr (std::is_floating_point_v<T>) v = T(std::uniform_real_distribution<double>(-1e3, 1e3)(rng));
        else v = T(std::uniform_int_distribution<std::int64_t>(std::numeric_limits<T>::min(),
                                                               std::numeric_limits<T>::max())(rng));
        std::memcpy(src.b() + i * sizeof(T), &v, sizeof v);
    }
    const std::int32_t z = zoom(rng);
    // Small images at low zoom would give 0, for example 5 * 10 / 100, and the reference divides
    // by FX and FY.
    const std::int64_t FX = std::max<std::int64_t>(1, xs * z / 100), FY = std::max<std::int64_t>(1, ys * z / 100);
    const TRect sr{std::uniform_int_distribution<int>(0, xs - 1)(rng), std::uniform_int_distribution<int>(0, ys - 1)(rng),
                   xs, ys};
    // The destination size is drawn independently of the full size, so some rounds cut the zoomed
    // image short and others run past its edge.
    const std::int32_t dw = std::uniform_int_distribution<int>(1, 60)(rng), dh = std::uniform_int_distribution<int>(1, 60)(rng);
    Owned dst(type, channels, dw, dh);
    ZoomArrayLinear(src.a, dst.a, sr, {}, TSize{std::int32_t(FX), std::int32_t(FY)});
    const std::vector<T> want = PlainLinear<T>(src.a, sr, dw, dh, FX, FY);
    // Compares bytes, so even a difference of one in the last place fails. The ASSERT leaves only
    // this helper; the caller goes on with the next type.
    ASSERT_EQ(std::memcmp(dst.b(), want.data(), want.size() * sizeof(T)), 0)
        << "type " << type << " " << xs << "x" << ys << " zoom " << z << " into " << dw << "x" << dh;
}

TEST(Zoom, LinearEqualsThePlainAlgorithm) {
    // The fixed seed repeats the same sequence on each run, and the generator is passed by
    // reference so that every comparison draws fresh numbers.
    std::mt19937 rng(21);
    for (int round = 0; round < 150; ++round) {
        CompareWithPlain<std::uint8_t>(dtUInt8, 1, rng);
        CompareWithPlain<std::uint16_t>(dtUInt16, 1, rng);
        CompareWithPlain<std::int16_t>(dtInt16, 1, rng);
        CompareWithPlain<std::int32_t>(dtInt32, 2, rng);
        CompareWithPlain<std::uint16_t>(dtColor16, 1, rng);
        CompareWithPlain<std::uint8_t>(dtColor8, 1, rng);
    }
    // weights near the whole numbers at the largest full sizes
    for (std::int64_t FX : {INT32_MAX, INT32_MAX - 1, 65537, 3}) {
        Owned src(dtUInt16, 1, 2);
        src.p()[0] = 0;
        src.p()[1] = 65535;
        Owned dst(dtUInt16, 1, 64);
        ZoomArrayLinear(src.a, dst.a, {}, {}, TSize{std::int32_t(FX), 1});
        for (std::int64_t k = 0; k < 64; ++k) {
            const std::int64_t fx = k * 2 % FX, i = k * 2 / FX;
            // Truncation must hold even just below a whole number: with FX 65537 and k 1 the exact
            // value is 131070 / 65537, slightly under 2, and 1 is expected.
            const std::int64_t want = i >= 1 ? 65535 : fx * 65535 / FX;
            ASSERT_EQ(dst.p()[k], want) << FX << " " << k;
        }
    }
}

TEST(Zoom, BinaryImagesAndExtremeRatios) {
    Owned bin(dtUInt1, 1, 2);
    Fill<std::uint8_t>(bin.a, {0, 1});
    Owned lin(dtUInt1, 1, 4);
    // A marker that is neither 0 nor 1, so any write to the pixel by the linear zoom would show.
    lin.b()[0] = 7;
    ZoomArrayLinear(bin.a, lin.a, {}, {}, TSize{4, 1});
    EXPECT_EQ(lin.b()[0], 7);  // untouched
    EXPECT_FALSE(GetLinearZoomRowProcs(dtUInt1));
    EXPECT_FALSE(GetLinearZoomRowProcs(dtNull));
    EXPECT_TRUE(GetLinearZoomRowProcs(dtComplex32));
    ZoomArraySmooth(bin.a, lin.a, {}, {}, TSize{4, 1});
    // The smooth zoom does handle binary images and keeps them binary: each source pixel is
    // repeated, with no values in between.
    EXPECT_EQ(Values<std::uint8_t>(lin.a), (std::vector<std::uint8_t>{0, 0, 1, 1}));

    // 1 % and 5000 %: every pixel written, every read inside the source
    Owned big(dtUInt16, 1, 300, 200);
    // The largest index is 59999, which fits 16 bits, so every pixel has a value of its own and
    // identifies its position.
    for (int i = 0; i < 300 * 200; ++i) big.p()[i] = std::uint16_t(i);
    Owned tiny(dtUInt16, 1, 3, 2);
    ZoomArrayLinear(big.a, tiny.a, {}, {}, TSize{3, 2});
    EXPECT_EQ(tiny.p()[0], 0);
    // Index 4 is output pixel (1, 1), which maps to source (100, 100).
    EXPECT_EQ(tiny.p()[4], 100 * 300 + 100);
    Owned huge(dtUInt16, 1, 100, 100);
    ZoomArrayLinear(big.a, huge.a, TRect{298, 198, 300, 200}, {}, TSize{15000, 10000});
    EXPECT_EQ(huge.p()[0], 198 * 300 + 298);
    // At 50 times, pixel 99 maps to 99 * 300 / 15000 = 1 column after 298, the last one, and
    // likewise to the last row.
    EXPECT_EQ(huge.p()[99 * 100 + 99], 199 * 300 + 299);
    ZoomArrayNearest(big.a, huge.a, TRect{299, 199, 300, 200}, {}, TSize{15000, 10000});
    EXPECT_EQ(huge.p()[5000], 199 * 300 + 299);

    std::uint8_t row[4] = {1, 2, 3, 4}, dest[4] = {};
    // Output k reads source k * 1 / 2, so positions 0 to 3 take 0, 0, 1, 1.
    ZoomRowNearest(row, dest, 0, 3, 1, 2, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(dest, dest + 4), (std::vector<std::uint8_t>{1, 1, 2, 2}));
}

}  // namespace
