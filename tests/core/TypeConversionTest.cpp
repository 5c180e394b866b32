// Pixel type conversion: the edge values of the conversion rules, the whole
// matrix on random data against a plain one-sample-at-a-time reference, and the
// arrays that must be left alone.

#include "core/TypeConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "core/TypeUtils.h"
#include "support/OwnedArray.h"

namespace {

// NaN compares unequal to everything, itself included, so results that may hold it are checked
// with SameNumber or std::isnan, not with ==.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// One element: a plain value in a, a complex value in (a, b), a colour in (a, b, c).
struct Val {
    // Parts a case leaves out stay 0, so the same three comparisons serve plain, complex and
    // colour types alike.
    double a = 0, b = 0, c = 0;
};

// Two NaNs count as the same here, whatever their bits. A zero's sign is not told apart either,
// since -0.0 == 0.0; Saturate relies on this when it truncates -0.5 to -0.0 while the array holds
// an integer 0.
bool SameNumber(double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; }

// Reads the k-th T after p; k counts in units of T, not in bytes. The memcpy avoids reading bytes
// through a pointer of another type. Each T used here, up to 32-bit integers and doubles, fits a
// double exactly, so nothing is lost before the comparison.
template <typename T>
double Load(const std::uint8_t* p, int k) {
    T v;
    std::memcpy(&v, p + k * sizeof(T), sizeof(T));
    return double(v);
}

// For an integer T the cast cuts toward zero and is undefined outside T's range, so the caller
// must pass a value that fits.
template <typename T>
void StoreAs(std::uint8_t* p, int k, double v) {
    const T x = static_cast<T>(v);
    std::memcpy(p + k * sizeof(T), &x, sizeof(T));
}

// Element i of an array, read as numbers (unused parts 0).
Val Get(const TArray& a, std::int64_t i) {
    // The stride is the size of a one-channel element, so i counts channel samples, not pixels:
    // element 3 of a dtComplex64 array starts at byte 48. A caller with several channels has to
    // run i up to PixelCount() times the channel count.
    const std::uint8_t* p = a.DataAs<std::uint8_t>() + i * DataTypeSize(a.DataType(), 1);
    switch (a.DataType()) {
        // A dtUInt1 element takes a whole byte and is returned raw: a stored 7 reads as 7, not as
        // 1. Reference turns it into 0 or 1 itself.
        case dtUInt1:
        case dtUInt8: return {Load<std::uint8_t>(p, 0)};
        case dtUInt16: return {Load<std::uint16_t>(p, 0)};
        case dtInt16: return {Load<std::int16_t>(p, 0)};
        case dtInt32: return {Load<std::int32_t>(p, 0)};
        case dtReal32: return {Load<float>(p, 0)};
        case dtReal64: return {Load<double>(p, 0)};
        case dtComplex32: return {Load<float>(p, 0), Load<float>(p, 1)};
        case dtComplex64: return {Load<double>(p, 0), Load<double>(p, 1)};
        case dtColor8: return {Load<std::uint8_t>(p, 0), Load<std::uint8_t>(p, 1), Load<std::uint8_t>(p, 2)};
        case dtColor16: return {Load<std::uint16_t>(p, 0), Load<std::uint16_t>(p, 1), Load<std::uint16_t>(p, 2)};
        default: return {};
    }
}

// Element 0 := v; the values fit the type (the cases choose them so).
void Put(const TArray& a, Val v) {
    std::uint8_t* p = a.DataAs<std::uint8_t>();
    switch (a.DataType()) {
        case dtUInt1:
        case dtUInt8: StoreAs<std::uint8_t>(p, 0, v.a); break;
        case dtUInt16: StoreAs<std::uint16_t>(p, 0, v.a); break;
        case dtInt16: StoreAs<std::int16_t>(p, 0, v.a); break;
        case dtInt32: StoreAs<std::int32_t>(p, 0, v.a); break;
        case dtReal32: StoreAs<float>(p, 0, v.a); break;
        case dtReal64: StoreAs<double>(p, 0, v.a); break;
        // The second argument counts parts, so the imaginary part lands right behind the real one,
        // 4 bytes on here and 8 bytes on for dtComplex64.
        case dtComplex32: StoreAs<float>(p, 0, v.a), StoreAs<float>(p, 1, v.b); break;
        case dtComplex64: StoreAs<double>(p, 0, v.a), StoreAs<double>(p, 1, v.b); break;
        case dtColor8: StoreAs<std::uint8_t>(p, 0, v.a), StoreAs<std::uint8_t>(p, 1, v.b), StoreAs<std::uint8_t>(p, 2, v.c); break;
        case dtColor16: StoreAs<std::uint16_t>(p, 0, v.a), StoreAs<std::uint16_t>(p, 1, v.b), StoreAs<std::uint16_t>(p, 2, v.c); break;
        default: break;
    }
}

// Each row sends one element through Put, ConvertArrayType and Get. The expected values are
// literals and do not come from Reference, so a mistake in the reference cannot hide here.
TEST(ConvertArrayType, EdgeValuesOfTheRules) {
    // The largest single. Doubles beyond it, infinities included, are expected to stop at F or -F
    // in a single-precision target: 1e300 gives F.
    const double F = FLT_MAX;
    struct Row {
        TDataType From;
        Val In;
        TDataType To;
        Val Out;
    };
    // Narrowing saturates and does not wrap: 40000 into a byte gives 255, where wrapping would
    // give 40000 - 156 * 256 = 64. Fractions are cut, not rounded, so 254.9 gives 254. Only the
    // step to a single rounds: 16777217 is 2^24 + 1, which needs 25 significant bits where a
    // single has 24, so it becomes 16777216.
    const Row rows[] = {
        // unsigned sources: top8, top15, copy, nz
        {dtUInt16, {40000}, dtUInt8, {255}},
        {dtUInt16, {40000}, dtInt16, {32767}},
        {dtUInt16, {40000}, dtInt32, {40000}},
        {dtUInt16, {40000}, dtColor8, {255, 255, 255}},
        {dtUInt16, {40000}, dtColor16, {40000, 40000, 40000}},
        {dtUInt16, {40000}, dtComplex32, {40000, 0}},
        {dtUInt16, {40000}, dtUInt1, {1}},
        {dtUInt8, {200}, dtUInt1, {1}},
        {dtUInt8, {0}, dtUInt1, {0}},
        {dtUInt8, {200}, dtInt16, {200}},
        {dtUInt8, {200}, dtColor8, {200, 200, 200}},
        {dtUInt1, {1}, dtUInt8, {1}},
        {dtUInt1, {1}, dtColor8, {1, 1, 1}},
        {dtUInt1, {1}, dtColor16, {1, 1, 1}},
        {dtUInt1, {1}, dtComplex64, {1, 0}},
        {dtUInt1, {7}, dtUInt16, {1}},  // a non-zero byte is on
        // signed sources: sat8, low0, satS16, sat16, pos
        {dtInt16, {-5}, dtUInt8, {0}},
        {dtInt16, {-5}, dtUInt16, {0}},
        {dtInt16, {-5}, dtColor16, {0, 0, 0}},
        {dtInt16, {300}, dtColor8, {255, 255, 255}},
        {dtInt16, {-5}, dtUInt1, {0}},
        {dtInt16, {-5}, dtInt32, {-5}},
        {dtInt16, {-5}, dtComplex64, {-5, 0}},
        {dtInt32, {70000}, dtUInt16, {65535}},
        {dtInt32, {-40000}, dtInt16, {-32768}},
        {dtInt32, {70000}, dtInt16, {32767}},
        {dtInt32, {70000}, dtColor16, {65535, 65535, 65535}},
        {dtInt32, {-1}, dtUInt1, {0}},
        {dtInt32, {16777217}, dtReal32, {16777216}},  // to the nearest single
        {dtInt32, {2147483647}, dtReal64, {2147483647}},
        // real sources: truncation toward zero, saturation, NaN as 0
        {dtReal32, {254.9}, dtUInt8, {254}},
        {dtReal32, {-0.5}, dtUInt8, {0}},
        {dtReal32, {70000.5}, dtUInt16, {65535}},
        {dtReal32, {-3.9}, dtInt16, {-3}},
        {dtReal32, {-40000.5}, dtInt16, {-32768}},
        {dtReal32, {1e10}, dtInt32, {2147483647}},
        {dtReal32, {-1e10}, dtInt32, {-2147483648.0}},
        {dtReal32, {0.5}, dtUInt1, {1}},
        {dtReal32, {-0.5}, dtUInt1, {0}},
        {dtReal32, {1e10}, dtColor8, {255, 255, 255}},
        {dtReal32, {2.5}, dtReal64, {2.5}},
        {dtReal32, {2.5}, dtComplex32, {2.5, 0}},
        {dtReal64, {1e300}, dtReal32, {F}},
        {dtReal64, {-1e300}, dtReal32, {-F}},
        {dtReal64, {INFINITY}, dtReal32, {F}},
        {dtReal64, {1e300}, dtComplex32, {F, 0}},
        {dtReal64, {1e300}, dtComplex64, {1e300, 0}},
        {dtReal64, {3e9}, dtInt32, {2147483647}},
        {dtReal64, {-INFINITY}, dtUInt16, {0}},
        {dtReal64, {65535.99}, dtColor16, {65535, 65535, 65535}},
        // complex sources: the real part
        {dtComplex32, {2.5, -2}, dtUInt8, {2}},
        {dtComplex32, {2.5, -2}, dtReal64, {2.5}},
        {dtComplex32, {2.5, -2}, dtReal32, {2.5}},
        {dtComplex32, {2.5, -2}, dtComplex64, {2.5, -2}},
        {dtComplex32, {2.5, -2}, dtUInt1, {1}},
        {dtComplex32, {2.5, -2}, dtColor8, {2, 2, 2}},
        {dtComplex64, {1e300, -1e300}, dtComplex32, {F, -F}},
        {dtComplex64, {1e300, 5}, dtReal32, {F}},
        {dtComplex64, {-3.7, 9}, dtInt16, {-3}},
        {dtComplex64, {-3.7, 9}, dtInt32, {-3}},
        {dtComplex64, {-3.7, 9}, dtReal64, {-3.7}},
        // colour sources: green, or each component
        {dtColor8, {200, 100, 50}, dtUInt8, {100}},
        {dtColor8, {200, 100, 50}, dtColor16, {200, 100, 50}},
        {dtColor8, {200, 100, 50}, dtInt16, {100}},
        {dtColor8, {200, 100, 50}, dtComplex64, {100, 0}},
        {dtColor8, {200, 100, 50}, dtUInt1, {1}},
        {dtColor8, {200, 0, 50}, dtUInt1, {0}},
        {dtColor16, {300, 40000, 7}, dtUInt8, {255}},
        {dtColor16, {300, 40000, 7}, dtInt16, {32767}},
        {dtColor16, {300, 40000, 7}, dtUInt16, {40000}},
        {dtColor16, {300, 40000, 7}, dtReal32, {40000}},
        {dtColor16, {300, 40000, 7}, dtColor8, {255, 255, 7}},
        // the same type is a byte copy
        {dtInt16, {-5}, dtInt16, {-5}},
        {dtColor8, {1, 2, 3}, dtColor8, {1, 2, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(DataTypeToStr(r.From)) + " -> " + DataTypeToStr(r.To) + " of " + std::to_string(r.In.a));
        Owned src(r.From, 1, 1), dst(r.To, 1, 1);
        Put(src.a, r.In);
        ConvertArrayType(src.a, dst.a);
        const Val out = Get(dst.a, 0);
        // All three parts are compared for every target. For a plain one Get and the row both
        // leave b and c at 0, and for a complex one b must be the imaginary part, 0 when the
        // source is not complex.
        EXPECT_TRUE(SameNumber(out.a, r.Out.a)) << out.a;
        EXPECT_TRUE(SameNumber(out.b, r.Out.b)) << out.b;
        EXPECT_TRUE(SameNumber(out.c, r.Out.c)) << out.c;
    }
}

TEST(ConvertArrayType, NaNBecomesZeroInEveryIntegerTarget) {
    for (TDataType from : {dtReal32, dtReal64, dtComplex32, dtComplex64}) {
        for (TDataType to : {dtUInt1, dtUInt8, dtUInt16, dtInt16, dtInt32, dtColor8, dtColor16}) {
            SCOPED_TRACE(std::string(DataTypeToStr(from)) + " -> " + DataTypeToStr(to));
            Owned src(from, 1, 1), dst(to, 1, 1);
            Put(src.a, {NaN, NaN});
            // The target starts at 9, so a conversion that wrote nothing could not pass for one
            // that wrote 0.
            Put(dst.a, {9, 9, 9});
            ConvertArrayType(src.a, dst.a);
            const Val out = Get(dst.a, 0);
            EXPECT_EQ(out.a, 0);
            EXPECT_EQ(out.b, 0);
            EXPECT_EQ(out.c, 0);
        }
    }
    // reals keep it
    Owned src(dtReal64, 1, 1), dst(dtReal32, 1, 1);
    Put(src.a, {NaN});
    ConvertArrayType(src.a, dst.a);
    EXPECT_TRUE(std::isnan(Get(dst.a, 0).a));
}

// ---- the whole matrix on random data -----------------------------------------

double Single(double v) {
    if (std::isnan(v)) return v;
    // The range check has to come before the cast: converting a double beyond the single range to
    // float is undefined, and the rule wants the largest single, not an infinity. An infinite v is
    // caught here as well.
    if (v < -double(FLT_MAX)) return -double(FLT_MAX);
    if (v > double(FLT_MAX)) return double(FLT_MAX);
    return double(float(v));
}

// The range is checked first and the fraction cut afterwards: 255.5 with hi = 255 returns 255 from
// the comparison, 254.9 reaches trunc and gives 254. NaN needs its own line because both
// comparisons are false for it and trunc would hand it on.
double Saturate(double v, double lo, double hi) {
    if (std::isnan(v)) return 0;
    if (v < lo) return lo;
    if (v > hi) return hi;
    return std::trunc(v);
}

// One value into a plain (one-part) type. A single-precision source keeps its
// infinities in a single-precision target (copy); a double one is held at the
// single range.
double ToPlain(double v, TDataType to, bool fromSingle = false) {
    switch (to) {
        // The sign decides, not the truncated value: 0.5 is on although it would truncate to 0.
        // Negative values and NaN fail the comparison and are off.
        case dtUInt1: return v > 0 ? 1 : 0;
        case dtUInt8: return Saturate(v, 0, 255);
        case dtUInt16: return Saturate(v, 0, 65535);
        case dtInt16: return Saturate(v, -32768, 32767);
        case dtInt32: return Saturate(v, -2147483648.0, 2147483647.0);
        case dtReal32: return fromSingle ? v : Single(v);
        default: return v;
    }
}

// The reference: element by element, from the rules written out once more.
Val Reference(TDataType from, Val in, TDataType to) {
    const bool fromColor = from == dtColor8 || from == dtColor16;
    const bool toColor = to == dtColor8 || to == dtColor16;
    const bool fromComplex = from == dtComplex32 || from == dtComplex64;
    const bool toComplex = to == dtComplex32 || to == dtComplex64;
    // The type of one component of the target. The last choice, dtReal64, is the part of
    // dtComplex64; plain targets get it too but never use it.
    const TDataType part = to == dtColor8 ? dtUInt8 : to == dtColor16 ? dtUInt16 : to == dtComplex32 ? dtReal32 : dtReal64;
    const bool single = from == dtReal32 || from == dtComplex32;
    // Colour to colour and complex to complex go part by part and must return before the line
    // below narrows the source to one value.
    if (fromColor && toColor) return {ToPlain(in.a, part), ToPlain(in.b, part), ToPlain(in.c, part)};
    if (fromComplex && toComplex) return {ToPlain(in.a, part, single), ToPlain(in.b, part, single)};
    // A colour is represented by its green component, a complex value by its real part: (200, 100,
    // 50) goes on as 100.
    double v = fromColor ? in.b : in.a;
    // Get returns the raw byte, and the random data holds every byte value, so any non-zero byte
    // is made 1 before the target's rule applies.
    if (from == dtUInt1) v = v != 0 ? 1 : 0;
    // The value is converted to the component type once and then repeated, so -5 gives (0, 0, 0)
    // and 300 gives (255, 255, 255) in dtColor8.
    if (toColor) {
        const double x = ToPlain(v, part);
        return {x, x, x};
    }
    if (toComplex) return {ToPlain(v, part, single), 0};
    return {ToPlain(v, to, single)};
}

// Random bytes, so that the real types also hold NaNs, infinities and
// denormals, with each type's extremes written over the first elements.
void FillRandom(const TArray& a, std::mt19937& gen) {
    auto* p = a.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < a.DataSize(); ++i) p[i] = std::uint8_t(gen());
    const double extremes[] = {0, -0.0, 0.5, -0.5, 254.9, 255.5, 256, 65535.5, 65536, -32768.5, 32767.5,
                               2147483647.5, -2147483648.9, 1e10, -1e10, 1e300, -1e300, NaN, INFINITY, -INFINITY,
                               FLT_MAX, -FLT_MAX, 16777217, 2147483520};
    // Counted in channel samples, as in Get. The matrix test has at least 370 of them, so all 24
    // extremes find a place.
    const std::int64_t elements = a.PixelCount() * a.ChannelCount();
    TArray one = a;
    for (std::int64_t i = 0; i < std::int64_t(std::size(extremes)) && i < elements; ++i) {
        // Put writes element 0 only, so a view of one pixel is moved along the array to reach
        // element i.
        one.SetData(a.DataAs<std::uint8_t>() + i * DataTypeSize(a.DataType(), 1));
        one.SetConfig(a.DataType(), 1, 1, 1, 1, 1);
        const double x = extremes[i];
        switch (a.DataType()) {
            // The complex types take the negated extreme as imaginary part, so one element tries
            // both ends of a range; the plain real types ignore it.
            case dtReal32: case dtReal64: case dtComplex32: case dtComplex64: Put(one, {x, -x}); break;
            default: break;  // the random bytes hold every integer value anyway
        }
    }
}

TEST(ConvertArrayType, EveryPairAgreesWithTheOneSampleReference) {
    // The fixed seed makes the bytes the same on each run, so a reported element can be found
    // again.
    std::mt19937 gen(51);
    int pairs = 0;
    // The loops rely on the types from dtUInt1 to dtColor16 having consecutive values.
    for (int f = dtUInt1; f <= dtColor16; ++f) {
        for (int t = dtUInt1; t <= dtColor16; ++t) {
            // Equal types are copied byte for byte, which Reference does not model: it would turn
            // a dtUInt1 byte of 7 into 1, where a copy keeps 7.
            if (f == t) continue;
            const auto from = TDataType(f), to = TDataType(t);
            const bool color = from == dtColor8 || from == dtColor16 || to == dtColor8 || to == dtColor16;
            // Colour pairs must stay at one channel: a colour array of several channels is refused
            // and its target left alone, as the test further down checks.
            const int channels = color ? 1 : 2;  // several channels are treated alike
            SCOPED_TRACE(std::string(DataTypeToStr(from)) + " -> " + DataTypeToStr(to));
            Owned src(from, channels, 37, 5, 2), dst(to, channels, 37, 5, 2);
            FillRandom(src.a, gen);
            ConvertArrayType(src.a, dst.a);
            const std::int64_t elements = src.a.PixelCount() * channels;
            for (std::int64_t i = 0; i < elements; ++i) {
                const Val want = Reference(from, Get(src.a, i), to);
                const Val got = Get(dst.a, i);
                // The first mismatch ends the whole test, so a broken rule gives one message and
                // not hundreds.
                ASSERT_TRUE(SameNumber(got.a, want.a) && SameNumber(got.b, want.b) && SameNumber(got.c, want.c))
                    << "element " << i << " of " << Get(src.a, i).a << ": " << got.a << " " << got.b << " " << got.c
                    << " wanted " << want.a << " " << want.b << " " << want.c;
            }
            ++pairs;
        }
    }
    // Eleven types, each into the ten others: 11 * 10 = 110. A type added to the range changes
    // this number.
    EXPECT_EQ(pairs, 110);
}

// ---- arrays that do not fit --------------------------------------------------

TEST(ConvertArrayType, ArraysThatDoNotFitStayUntouched) {
    struct Row {
        const char* Name;
        TDataType From;
        int FromChannels, X, Y, Z, T;
        TDataType To;
        int ToChannels, DX, DY, DZ, DT;
    };
    // The first six rows differ in one size or in the channel count; the same-type row shows that
    // a plain copy is held to this too. In the last two the sizes and the 3 channels agree, and
    // the pair is refused only because a colour is involved.
    const Row rows[] = {
        {"x size", dtUInt16, 1, 4, 3, 2, 2, dtUInt8, 1, 5, 3, 2, 2},
        {"y size", dtUInt16, 1, 4, 3, 2, 2, dtUInt8, 1, 4, 2, 2, 2},
        {"z size", dtUInt16, 1, 4, 3, 2, 2, dtUInt8, 1, 4, 3, 1, 2},
        {"t size", dtUInt16, 1, 4, 3, 2, 2, dtUInt8, 1, 4, 3, 2, 3},
        {"channels", dtUInt16, 2, 4, 3, 1, 1, dtUInt8, 1, 4, 3, 1, 1},
        {"channels, same type", dtUInt16, 2, 4, 3, 1, 1, dtUInt16, 1, 4, 3, 1, 1},
        {"several channels into colour", dtUInt8, 3, 4, 3, 1, 1, dtColor8, 3, 4, 3, 1, 1},
        {"colour of several channels into grey", dtColor8, 3, 4, 3, 1, 1, dtUInt8, 3, 4, 3, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        // Views described with SetConfig, which (unlike creation) lets a colour
        // array have several channels.
        Owned src(dtUInt8, 1, 4096), dst(dtUInt8, 1, 4096);
        // The source runs 1, 8, 15, ... and the target is filled with one marker value, so a
        // conversion that did run would show.
        for (int i = 0; i < 4096; ++i) src.b()[i] = std::uint8_t(i * 7 + 1), dst.b()[i] = 0xA5;
        TArray s = TArray::CreatePseudo(dtUInt8, 1, 1, 1, 1, 1, src.b());
        TArray d = TArray::CreatePseudo(dtUInt8, 1, 1, 1, 1, 1, dst.b());
        s.SetConfig(r.From, r.FromChannels, r.X, r.Y, r.Z, r.T);
        d.SetConfig(r.To, r.ToChannels, r.DX, r.DY, r.DZ, r.DT);
        // The views must lie inside the 4096 bytes; otherwise a write could land outside the area
        // checked below.
        ASSERT_LE(s.DataSize(), 4096);
        ASSERT_LE(d.DataSize(), 4096);
        ConvertArrayType(s, d);
        // The whole buffer is compared, not just the bytes of the view, so a stray write behind it
        // is found too.
        for (int i = 0; i < 4096; ++i) ASSERT_EQ(dst.b()[i], 0xA5) << i;
    }
    // Null and unallocated arrays
    Owned dst(dtUInt8, 1, 4);
    dst.b()[0] = 9;
    ConvertArrayType(TArray::Null(), dst.a);
    ConvertArrayType(TArray::CreateTemplate(dtUInt16, 1, 4), dst.a);
    EXPECT_EQ(dst.b()[0], 9);
    Owned src(dtUInt8, 1, 4);
    ConvertArrayType(src.a, TArray::CreateTemplate(dtUInt16, 1, 4));  // no memory to write: nothing happens
}

TEST(ConvertArrayType, ConvertsEveryFrameInStorageOrder) {
    Owned src(dtInt16, 1, 3, 2, 2, 2), dst(dtUInt8, 1, 3, 2, 2, 2);
    auto* s = src.a.DataAs<std::int16_t>();
    // 3 * 2 * 2 * 2 = 24 values from -100 to 360 in steps of 20. Elements 0 to 5 end at 0, element
    // 17 gives 240, and from element 18 (260) on the result is 255, so swapped or skipped frames
    // would show.
    for (int i = 0; i < 24; ++i) s[i] = std::int16_t(i * 20 - 100);
    ConvertArrayType(src.a, dst.a);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(dst.b()[i], std::clamp(i * 20 - 100, 0, 255)) << i;
}

}  // namespace
