// Flips, transposition and rotation of image arrays: every pixel size the
// routines move as one value and a size they move byte by byte, stacks, blocks
// larger than one cache block, and the arrays they must refuse.

#include "core/ArrayGeometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/TypeUtils.h"
#include "support/OwnedArray.h"

namespace {

struct Kind {
    TDataType Type;
    int Channels;
};

// Pixel sizes 1, 2, 3, 4, 6, 8, 12, 16 and two without a one-value type (5, 10).
const Kind Kinds[] = {{dtUInt8, 1},   {dtInt16, 1}, {dtColor8, 1},  {dtReal32, 1}, {dtColor16, 1},
                      {dtReal64, 1},  {dtInt32, 3}, {dtComplex64, 1}, {dtUInt8, 5}, {dtUInt16, 5}};

std::string Name(const Kind& k) { return DataTypeToStr(k.Type) + " x" + std::to_string(k.Channels); }

// Every byte of pixel i tells the pixel: byte b holds i * 7 + b + 1 (mod 256).
void Label(const TArray& a) {
    const std::int64_t ps = a.PixelSize();
    for (std::int64_t i = 0; i < a.PixelCount(); ++i)
        for (std::int64_t b = 0; b < ps; ++b) a.DataAs<std::uint8_t>()[i * ps + b] = std::uint8_t(i * 7 + b + 1);
}

// The pixel number at (x, y, z, t) of a labelled array, read back from its first byte.
int PixelAt(const TArray& a, int x, int y, int z = 0, int t = 0) { return *a.Address(x, y, z, t); }

bool SamePixel(const TArray& a, int x, int y, int z, int t, const TArray& b, int bx, int by, int bz, int bt) {
    return std::memcmp(a.Address(x, y, z, t), b.Address(bx, by, bz, bt), std::size_t(a.PixelSize())) == 0;
}

TEST(ArrayGeometry, RotatesThreeByTwo) {
    // rows (a b c) and (d e f): pixels 0..5
    const int a = 1, b = 8, c = 15, d = 22, e = 29, f = 36;  // first bytes of the labels
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(Name(k));
        Owned src(k.Type, k.Channels, 3, 2);
        Label(src.a);
        Owned left(k.Type, k.Channels, 2, 3), right(k.Type, k.Channels, 2, 3), trans(k.Type, k.Channels, 2, 3);
        RotateArrayLeft(src.a, left.a);
        RotateArrayRight(src.a, right.a);
        TransposeArray(src.a, trans.a);
        const int wantLeft[3][2] = {{c, f}, {b, e}, {a, d}};
        const int wantRight[3][2] = {{d, a}, {e, b}, {f, c}};
        const int wantTrans[3][2] = {{a, d}, {b, e}, {c, f}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) {
                EXPECT_EQ(PixelAt(left.a, x, y), wantLeft[y][x]) << x << "," << y;
                EXPECT_EQ(PixelAt(right.a, x, y), wantRight[y][x]) << x << "," << y;
                EXPECT_EQ(PixelAt(trans.a, x, y), wantTrans[y][x]) << x << "," << y;
            }
        // whole pixels, not only their first bytes
        EXPECT_TRUE(SamePixel(left.a, 0, 0, 0, 0, src.a, 2, 0, 0, 0));
        EXPECT_TRUE(SamePixel(right.a, 1, 2, 0, 0, src.a, 2, 0, 0, 0));
    }
}

TEST(ArrayGeometry, RotatesEveryFrameOfStacksLargerThanATile) {
    for (const Kind& k : {Kinds[0], Kinds[1], Kinds[2], Kinds[7], Kinds[8]}) {
        SCOPED_TRACE(Name(k));
        const int xs = 300, ys = 260, zs = 2, ts = 2;  // whole tiles and cut ones
        Owned src(k.Type, k.Channels, xs, ys, zs, ts);
        // a label per pixel that differs across frames in more than the first byte
        for (std::int64_t i = 0; i < src.a.PixelCount(); ++i)
            for (int b = 0; b < src.a.PixelSize(); ++b)
                src.b()[i * src.a.PixelSize() + b] = std::uint8_t((i >> (b % 2 ? 8 : 0)) + b);
        Owned left(k.Type, k.Channels, ys, xs, zs, ts), right(k.Type, k.Channels, ys, xs, zs, ts);
        RotateArrayLeft(src.a, left.a);
        RotateArrayRight(src.a, right.a);
        for (int t = 0; t < ts; ++t)
            for (int z = 0; z < zs; ++z)
                for (int y = 0; y < ys; ++y)
                    for (int x = 0; x < xs; ++x) {
                        ASSERT_TRUE(SamePixel(left.a, y, xs - 1 - x, z, t, src.a, x, y, z, t)) << x << "," << y;
                        ASSERT_TRUE(SamePixel(right.a, ys - 1 - y, x, z, t, src.a, x, y, z, t)) << x << "," << y;
                    }
    }
}

TEST(ArrayGeometry, TransposeLeavesFramesBeyondTheSourceAlone) {
    Owned src(dtUInt16, 1, 3, 2, 1, 1), dst(dtUInt16, 1, 2, 3, 2, 1);
    Label(src.a);
    std::memset(dst.b(), 0xEE, std::size_t(dst.a.DataSize()));
    TransposeArray(src.a, dst.a);
    EXPECT_EQ(PixelAt(dst.a, 1, 2), PixelAt(src.a, 2, 1));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dst.b()[12 + i], 0xEE);
}

TEST(ArrayGeometry, TransposeRefusesTargetsThatDoNotFit) {
    struct Row {
        const char* Name;
        TDataType Type;
        int Channels, X, Y, Z, T;
    };
    // the source is dtUInt16, one channel, 3 x 2 x 2 x 2
    const Row rows[] = {
        {"x and y not swapped", dtUInt16, 1, 3, 2, 2, 2},
        {"other type", dtUInt8, 1, 2, 3, 2, 2},
        {"other channel count", dtUInt16, 2, 2, 3, 2, 2},
        {"fewer z frames", dtUInt16, 1, 2, 3, 1, 2},
        {"fewer t frames", dtUInt16, 1, 2, 3, 2, 1},
    };
    Owned src(dtUInt16, 1, 3, 2, 2, 2);
    Label(src.a);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        Owned dst(r.Type, r.Channels, r.X, r.Y, r.Z, r.T);
        std::memset(dst.b(), 0xEE, std::size_t(dst.a.DataSize()));
        TransposeArray(src.a, dst.a);
        RotateArrayLeft(src.a, dst.a);
        RotateArrayRight(src.a, dst.a);
        for (std::int64_t i = 0; i < dst.a.DataSize(); ++i) ASSERT_EQ(dst.b()[i], 0xEE) << i;
    }
    // a target sharing the source's memory
    Owned square(dtUInt8, 1, 4, 4);
    Label(square.a);
    const auto before = square.Bytes();
    RotateArrayLeft(square.a, square.a);
    EXPECT_EQ(square.Bytes(), before);
    // Null or unallocated
    Owned dst(dtUInt16, 1, 2, 3, 2, 2);
    TransposeArray(TArray::CreateTemplate(dtUInt16, 1, 3, 2, 2, 2), dst.a);
    TransposeArray(src.a, TArray::CreateTemplate(dtUInt16, 1, 2, 3, 2, 2));
    TransposeArray(TArray::Null(), TArray::Null());
}

TEST(ArrayGeometry, FlipsInPlaceAndIntoAnotherArray) {
    for (const Kind& k : Kinds) {
        for (int xs : {1, 2, 5, 6}) {
            for (int ys : {1, 2, 3, 4}) {
                SCOPED_TRACE(Name(k) + " " + std::to_string(xs) + " x " + std::to_string(ys));
                Owned src(k.Type, k.Channels, xs, ys, 2, 2);
                Label(src.a);
                Owned h(src.a.DupCopy()), v(src.a.DupCopy());
                Owned h2(k.Type, k.Channels, xs, ys, 2, 2), v2(k.Type, k.Channels, xs, ys, 2, 2);
                FlipColumns(h.a, h.a);
                FlipRows(v.a, v.a);
                FlipColumns(src.a, h2.a);
                FlipRows(src.a, v2.a);
                // a width or height of 1 changes nothing; the copying form then writes nothing
                for (int t = 0; t < 2; ++t)
                    for (int z = 0; z < 2; ++z)
                        for (int y = 0; y < ys; ++y)
                            for (int x = 0; x < xs; ++x) {
                                ASSERT_TRUE(SamePixel(h.a, xs - 1 - x, y, z, t, src.a, x, y, z, t));
                                ASSERT_TRUE(SamePixel(v.a, x, ys - 1 - y, z, t, src.a, x, y, z, t));
                                if (xs > 1) {
                                    ASSERT_TRUE(SamePixel(h2.a, xs - 1 - x, y, z, t, src.a, x, y, z, t));
                                }
                                if (ys > 1) {
                                    ASSERT_TRUE(SamePixel(v2.a, x, ys - 1 - y, z, t, src.a, x, y, z, t));
                                }
                            }
            }
        }
    }
}

TEST(ArrayGeometry, FlipsRefuseArraysThatDoNotFit) {
    Owned src(dtUInt16, 1, 4, 4);
    Label(src.a);
    const auto before = src.Bytes();
    for (const Kind& k : {Kind{dtUInt8, 1}, Kind{dtUInt16, 2}}) {
        Owned dst(k.Type, k.Channels, 4, 4);
        FlipColumns(src.a, dst.a);
        FlipRows(src.a, dst.a);
        EXPECT_EQ(dst.Bytes(), std::vector<std::uint8_t>(std::size_t(dst.a.DataSize()), 0));
    }
    Owned other(dtUInt16, 1, 4, 4, 2);
    FlipColumns(src.a, other.a);
    FlipRows(other.a, src.a);
    EXPECT_EQ(src.Bytes(), before);
    // a target overlapping the source by one row
    TArray shifted = TArray::CreatePseudo(dtUInt16, 1, 4, 3, 1, 1, src.a.Address(0, 1));
    TArray head = TArray::CreatePseudo(dtUInt16, 1, 4, 3, 1, 1, src.a.Data());
    FlipRows(head, shifted);
    FlipColumns(head, shifted);
    EXPECT_EQ(src.Bytes(), before);
}

}  // namespace
