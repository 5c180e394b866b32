/*
 * Checks reading and writing parts of an image array: single pixels and channels, lines along each
 * axis, regions and whole blocks. The tests mostly fill an array with a byte pattern, move data
 * through one routine, then compare it pixel by pixel with an independent address or pixel lookup.
 * Positions are given as x, y, z, t, with the channel or sample number in front where one is
 * needed. Transfers that would leave the data, or whose types differ, must throw.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ArrayDefs.h"
#include "platform/base/Exceptions.h"
#include "support/FormatScope.h"
#include "support/OwnedArray.h"

namespace {

// Fills every byte with its own index (mod 251), so every pixel differs.
void FillPattern(const TArray& a) {
    auto* p = a.DataAs<std::uint8_t>();
    // The loop stops at DataSize, so padding bytes at the end of the memory block keep their
    // zeros.
    for (std::int64_t i = 0; i < a.DataSize(); ++i) p[i] = std::uint8_t(i % 251);
}

TEST(TArrayAccess, StoringAScalarWrapsToTheElement) {
    // The expected texts contain decimal points, so the separator is fixed while this test runs.
    const FormatScope point('.');
    struct Row {
        TDataType Type;
        TScalar Value;
        const char* Stored;  // GetPixel(...).ToString(0) afterwards
    };
    // Integer targets first drop the fraction toward zero, then keep the low bits: 300 - 256 = 44,
    // 70000 - 65536 = 4464, 40000 - 65536 = -25536. A complex value stored in a real type loses
    // its imaginary part, and a single number stored in a colour type fills all three samples.
    const Row rows[] = {
        {dtUInt8, SReal(3.9), "3"},
        {dtUInt8, SReal(300), "44"},
        {dtUInt8, SInteger(-1), "255"},
        {dtUInt1, SInteger(256 + 7), "7"},
        {dtUInt16, SInteger(70000), "4464"},
        {dtInt16, SInteger(40000), "-25536"},
        {dtInt16, SReal(-3.9), "-3"},
        {dtInt32, SInteger((1LL << 32) + 5), "5"},
        {dtInt32, SComplex(-7.5, 3), "-7"},
        {dtReal32, SReal(0.1), "0.1"},  // rounded to float, shown with 8 digits
        {dtReal64, SInteger(-12), "-12"},
        {dtComplex32, SComplex(1.5, -2), "1.5 - i2"},
        {dtComplex64, SReal(4), "4 + i0"},
        {dtColor8, SColor(300, 2, 65535), "(44, 2, 255)"},
        {dtColor8, SInteger(9), "(9, 9, 9)"},
        {dtColor16, SColor(1, 2, 65535), "(1, 2, 65535)"},
        {dtColor16, SReal(70000.5), "(4464, 4464, 4464)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(DataTypeToStr(r.Type));
        Owned o(r.Type, 1, 3, 2);
        o.a.PutPixel(2, 1, 0, 0, r.Value);
        EXPECT_EQ(o.a.GetPixel(2, 1).ToString(0), r.Stored);
        // Pixel (2, 1) is the last of the 3 x 2 array, so all bytes before its offset must still
        // be zero; a write at a wrong earlier place shows up here.
        for (std::int64_t i = 0; i < o.a.Offset(2, 1); ++i) ASSERT_EQ(o.a.DataAs<std::uint8_t>()[i], 0);
        // With one channel, channel 0 is the whole pixel, so a colour value comes back with all
        // three samples.
        o.a.PutChannel(0, 0, 0, 0, 0, r.Value);
        EXPECT_EQ(o.a.GetChannel(0, 0, 0).ToString(0), r.Stored);
    }
}

TEST(TArrayAccess, PixelsWithSeveralChannels) {
    Owned o(dtUInt16, 3, 2, 2);
    std::int64_t v[3] = {1, 70000, -1};
    TScalar s = TScalar::Create(stInteger, 3, v);
    // Replaces channel 0 by the number parsed from the text, so 12 and not 1 is stored below.
    s.SetString(0, "12");
    o.a.PutPixel(1, 1, 0, 0, s);
    TScalar back = o.a.GetPixel(1, 1);
    EXPECT_EQ(back.ChannelCount(), 3);
    EXPECT_EQ(back.GetInteger(0), 12);
    EXPECT_EQ(back.GetInteger(1), 4464);
    EXPECT_EQ(back.GetInteger(2), 65535);
    EXPECT_EQ(o.a.GetChannel(2, 1, 1).GetAsInteger(), 65535);
    // Rewrites the middle channel alone; the checks that follow make sure its neighbour keeps 12.
    o.a.PutChannel(1, 1, 1, 0, 0, SInteger(5));
    EXPECT_EQ(o.a.GetChannel(1, 1, 1).GetAsInteger(), 5);
    EXPECT_EQ(o.a.GetChannel(0, 1, 1).GetAsInteger(), 12);
    // These scalars hold several channels and are released by hand.
    back.FreeData();
    s.FreeData();
    // a value with fewer channels than the pixel is refused
    EXPECT_THROW(o.a.PutPixel(0, 0, 0, 0, SInteger(1)), EArgumentError);
    EXPECT_THROW(o.a.PutPixel(0, 0, 0, 0, SNull()), EArgumentError);
}

TEST(TArrayAccess, LinesAndStrands) {
    // 4 × 3 × 2 × 3 pixels of two 16-bit channels
    Owned src(dtUInt16, 2, 4, 3, 2, 3);
    FillPattern(src.a);
    const TArray& a = src.a;
    // Compares pixel i of a tightly packed line with the pixel of the source at the given
    // position, over all bytes of both channels.
    auto same = [&](const TArray& line, std::int64_t i, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t) {
        return std::memcmp(line.DataAs<std::uint8_t>() + i * a.PixelSize(), a.Address(x, y, z, t), a.PixelSize()) == 0;
    };
    {  // a row array of sizes (1, 8, 1, 1) stands for 8 contiguous pixels
        // Starting at x = 1, the run crosses row ends: i = 3 is source pixel 4, at x = 0 and y =
        // 1, and i = 7 is pixel 8, at x = 0 and y = 2.
        Owned row(dtUInt16, 2, 1, 8);
        a.GetRow(1, 0, 0, 0, row.a);
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(same(row.a, i, (1 + i) % 4, (1 + i) / 4, 0, 0)) << i;
    }
    {  // a 4 × 2 row array is used along its x size only
        Owned row(dtUInt16, 2, 4, 2);
        a.GetRow(0, 2, 1, 2, row.a);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(row.a, i, i, 2, 1, 2));
        // A pixel is two 16-bit channels, so one 32-bit element is one pixel; the fifth must stay
        // untouched.
        EXPECT_EQ(row.a.DataAs<std::uint32_t>()[4], 0u);
    }
    {
        Owned col(dtUInt16, 2, 1, 3);
        a.GetColumn(1, 0, 1, 1, col.a);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(col.a, i, 1, i, 1, 1));
    }
    {
        Owned zs(dtUInt16, 2, 1, 1, 2);
        a.GetZStrand(3, 2, 0, 1, zs.a);
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(same(zs.a, i, 3, 2, i, 1));
    }
    {  // put then get a t strand at the same place
        // The strand is laid out along x here and along t in the array that reads it back: the
        // length counts, not the axis. Three pixels of 4 bytes make the 12 bytes compared.
        Owned ts(dtUInt16, 2, 3);
        for (int i = 0; i < 6; ++i) ts.a.DataAs<std::uint16_t>()[i] = std::uint16_t(1000 + i);
        a.PutTStrand(2, 1, 1, 0, ts.a);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(ts.a, i, 2, 1, 1, i));
        Owned back(dtUInt16, 2, 1, 1, 1, 3);
        a.GetTStrand(2, 1, 1, 0, back.a);
        EXPECT_EQ(std::memcmp(back.a.Data(), ts.a.Data(), 12), 0);
    }
    {  // put a column and a row, read them back pixel by pixel
        Owned col(dtUInt16, 2, 3);
        FillPattern(col.a);
        a.PutColumn(0, 0, 1, 2, col.a);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(col.a, i, 0, i, 1, 2));
        // The same three pixels serve as a row, at x = 1 to 3, and so end exactly at the row's
        // edge.
        a.PutRow(1, 2, 0, 0, col.a);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(col.a, i, 1 + i, 2, 0, 0));
        Owned zs(dtUInt16, 2, 2);
        FillPattern(zs.a);
        a.PutZStrand(0, 1, 0, 2, zs.a);
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(same(zs.a, i, 0, 1, i, 2));
    }
}

TEST(TArrayAccess, LinesOutsideTheArrayOrOfAnotherTypeAreRefused) {
    Owned a(dtUInt8, 1, 4, 3);
    Owned col(dtUInt8, 1, 1, 4);
    EXPECT_THROW(a.a.GetColumn(0, 0, 0, 0, col.a), EArgumentError);  // 4 rows in a 3-row image
    Owned row(dtUInt8, 1, 5);
    // The row starts at pixel 8 of 12, so 5 pixels would end at 13. From row 1 they end at 9,
    // which is why the next call is accepted.
    EXPECT_THROW(a.a.GetRow(0, 2, 0, 0, row.a), EArgumentError);
    a.a.GetRow(0, 1, 0, 0, row.a);  // 5 pixels from row 1 run into row 2, inside the data
    EXPECT_THROW(a.a.GetRow(-1, 0, 0, 0, row.a), EArgumentError);
    Owned wrong(dtUInt16, 1, 4);
    EXPECT_THROW(a.a.PutRow(0, 0, 0, 0, wrong.a), EArgumentError);
    // A template has sizes but no memory to receive the row.
    TArray unallocated = TArray::CreateTemplate(dtUInt8, 1, 4);
    EXPECT_THROW(a.a.GetRow(0, 0, 0, 0, unallocated), EArgumentError);
    std::uint8_t buf[16];
    // (3, 2) is the last pixel, so a count of 2 goes one past the end while a count of 1 just
    // fits.
    EXPECT_THROW(a.a.GetRawPixels(3, 2, 0, 0, buf, 2), EArgumentError);
    a.a.GetRawPixels(3, 2, 0, 0, buf, 1);
}

TEST(TArrayAccess, RegionsMatchThePixelWalk) {
    Owned src(dtInt16, 1, 5, 4, 3, 2);
    FillPattern(src.a);
    const TArray& a = src.a;
    struct Row {
        int X, Y, Z, T;
        int Xs, Ys, Zs, Ts;
        bool Congruent;
    };
    // Each case is a start position, the region's sizes, and whether CongruentTo must report the
    // region as one contiguous block. In the 5 x 2 x 2 case, two unread rows of the first plane
    // lie between the parts, so it cannot be moved in one piece.
    const Row rows[] = {
        {0, 0, 1, 0, 5, 4, 2, 1, true},   // frames z = 1 and 2 in one move
        {0, 0, 0, 1, 5, 4, 3, 1, true},   // a whole sequence
        {0, 0, 0, 0, 5, 4, 3, 2, true},   // everything
        {0, 1, 2, 1, 5, 3, 1, 1, true},   // whole rows
        {1, 1, 0, 0, 3, 2, 2, 2, false},  // a block in every frame
        {0, 0, 0, 0, 5, 2, 2, 1, false},  // whole rows of two planes are not contiguous
        {4, 3, 2, 1, 1, 1, 1, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.X << "," << r.Y << "," << r.Z << "," << r.T);
        Owned region(dtInt16, 1, r.Xs, r.Ys, r.Zs, r.Ts);
        // The question is put before any position is known, so the answer rests on the two arrays
        // alone.
        EXPECT_EQ(a.CongruentTo(region.a), r.Congruent);
        a.GetRegion(r.X, r.Y, r.Z, r.T, region.a);
        for (int t = 0; t < r.Ts; ++t)
            for (int z = 0; z < r.Zs; ++z)
                for (int y = 0; y < r.Ys; ++y)
                    for (int x = 0; x < r.Xs; ++x)
                        ASSERT_EQ(region.a.GetPixel(x, y, z, t).GetAsInteger(),
                                  a.GetPixel(r.X + x, r.Y + y, r.Z + z, r.T + t).GetAsInteger());
        // and back: a changed region lands on the same pixels
        for (std::int64_t i = 0; i < region.a.PixelCount(); ++i) region.a.DataAs<std::int16_t>()[i] = std::int16_t(-i);
        // A fresh copy for each case leaves the source as the reference for pixels outside the
        // region.
        Owned copy(dtInt16, 1, 5, 4, 3, 2);
        copy.a.CopyDataFrom(a);
        copy.a.PutRegion(r.X, r.Y, r.Z, r.T, region.a);
        // The walk covers the whole copy, not just the region, to catch writes that spill over its
        // edges.
        for (int t = 0; t < 2; ++t)
            for (int z = 0; z < 3; ++z)
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 5; ++x) {
                        bool inside = x >= r.X && x < r.X + r.Xs && y >= r.Y && y < r.Y + r.Ys && z >= r.Z &&
                                      z < r.Z + r.Zs && t >= r.T && t < r.T + r.Ts;
                        std::int64_t want = inside ? region.a.GetPixel(x - r.X, y - r.Y, z - r.Z, t - r.T).GetAsInteger()
                                                   : a.GetPixel(x, y, z, t).GetAsInteger();
                        ASSERT_EQ(copy.a.GetPixel(x, y, z, t).GetAsInteger(), want);
                    }
    }
    // Starting at x = 4, a width of 2 would reach column 5 of an array whose last column is 4.
    Owned tooBig(dtInt16, 1, 2, 2, 1, 1);
    EXPECT_THROW(a.GetRegion(4, 0, 0, 0, tooBig.a), EArgumentError);
    Owned tall(dtInt16, 1, 5, 4, 1, 3);  // congruent, but t runs past the end
    EXPECT_THROW(a.GetRegion(0, 0, 0, 0, tall.a), EArgumentError);
}

TEST(TArrayAccess, WholeBlockCopiesAndComparisons) {
    Owned big(dtUInt8, 1, 20);
    FillPattern(big.a);
    Owned small(dtUInt8, 1, 3, 3);  // 9 bytes of data in 16 of memory
    // The smaller of the two data sizes is copied: 9 of the 20 bytes. The 7 padding bytes must not
    // receive the source's bytes 9 to 15.
    small.a.CopyDataFrom(big.a);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(small.a.DataAs<std::uint8_t>()[i], i);
    for (int i = 9; i < 16; ++i) EXPECT_EQ(small.a.DataAs<std::uint8_t>()[i], 0);
    Owned target(dtUInt8, 1, 20);
    small.a.CopyDataTo(target.a);
    EXPECT_EQ(target.a.DataAs<std::uint8_t>()[8], 8);
    EXPECT_EQ(target.a.DataAs<std::uint8_t>()[9], 0);

    Owned bin(dtUInt1, 1, 4);
    bin.a.DataAs<std::uint8_t>()[1] = 7;
    bin.a.DataAs<std::uint8_t>()[3] = 1;
    // Each non-zero value becomes the given one, so 7 and 1 both turn into 255 and zeros stay.
    bin.a.ForceBinary(255);
    EXPECT_EQ(std::vector<int>(bin.a.DataAs<std::uint8_t>(), bin.a.DataAs<std::uint8_t>() + 4),
              (std::vector<int>{0, 255, 0, 255}));
    big.a.ForceBinary(1);  // not binary: unchanged
    EXPECT_EQ(big.a.DataAs<std::uint8_t>()[5], 5);

    std::uint8_t buf[8] = {};
    Owned rgb(dtColor16, 1, 2);
    FillPattern(rgb.a);
    rgb.a.GetRawSamples(0, 1, 0, 0, 0, buf, 2);  // the first two samples of pixel 1 = bytes 6..9
    EXPECT_EQ(buf[0], 6);
    EXPECT_EQ(buf[3], 9);
    // Four samples are 8 bytes; starting at byte 6 they would end at 14, past the 12 bytes of
    // data.
    EXPECT_THROW(rgb.a.GetRawSamples(0, 1, 0, 0, 0, buf, 4), EArgumentError);
    Owned two(dtInt32, 2, 2);
    FillPattern(two.a);
    two.a.GetRawChannels(1, 0, 0, 0, 0, buf, 2);  // channel 1 of pixel 0, then channel 0 of pixel 1
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[7], 11);

    // Null arrays own no data, so two of them do not count as sharing any.
    TArray n1 = TArray::Null(), n2 = TArray::Null();
    EXPECT_FALSE(n1.SameDataAs(n2));
    EXPECT_TRUE(big.a.SameInstanceAs(big.a));
    // Copying a TArray copies the description and the pointer, not the pixels.
    TArray view = big.a;
    EXPECT_TRUE(view.SameDataAs(big.a));
    EXPECT_TRUE(TArray::CreateTemplate(dtColor8, 1, 2).SameValueTypeAs(TArray::CreateTemplate(dtUInt8, 4, 2)));
    EXPECT_TRUE(TArray::CreateTemplate(dtColor8, 1, 2).SameSampleTypeAs(TArray::CreateTemplate(dtUInt8, 4, 2)));
    EXPECT_FALSE(TArray::CreateTemplate(dtUInt8, 1, 2).IdenticalTo(TArray::CreateTemplate(dtUInt8, 2, 2)));
    // Total bytes are compared here, not shapes: 4 * 3 * 1 and 3 * 2 * 2 are both 12. The frame
    // check below compares x and y sizes, since those frames differ in bytes.
    EXPECT_TRUE(TArray::CreateTemplate(dtUInt8, 1, 4, 3).SameDataSizeAs(TArray::CreateTemplate(dtUInt16, 1, 3, 2)));
    EXPECT_TRUE(TArray::CreateTemplate(dtUInt8, 1, 4, 3, 2).SameFrameSizeAs(TArray::CreateTemplate(dtUInt16, 1, 4, 3)));
    EXPECT_TRUE(TArray::CreateTemplate(dtUInt8, 2, 4).SameMetaTypeAs(dtUInt8, 2));
}

}  // namespace
