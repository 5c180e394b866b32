/*
 * Checks the array description itself: the sizes it derives, pixel addresses, views, and how
 * memory is obtained, grown and refused. An array value is a description plus a pointer, so a
 * template can be measured without memory, and copies or views share the owner's block. That makes
 * release explicit: each allocated block is freed once, through one of the values pointing to it.
 * The out-of-memory test replaces the shared memory status source and must take it away again.
 */
#include "core/ArrayDefs.h"

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"

namespace {

TEST(TArray, CreationGivesTheDescribedSizes) {
    struct Row {
        TDataType Type;
        int Channels, X, Y, Z, T;
        int ExpectChannels;
        std::int64_t PixelSize, DataSize, MemorySize;
    };
    // Colour types are forced to one channel, whose pixel holds three samples: 3 * 2 = 6 bytes for
    // dtColor16. Memory is the data size rounded up to a multiple of 8, so 9 becomes 16 and 30
    // becomes 32.
    const Row rows[] = {
        {dtColor16, 3, 4, 4, 1, 1, 1, 6, 96, 96},
        {dtUInt8, 1, 3, 3, 1, 1, 1, 1, 9, 16},
        {dtComplex64, 2, 2, 1, 1, 3, 2, 32, 192, 192},
        {dtUInt1, 1, 5, 1, 1, 1, 1, 1, 5, 8},
        {dtColor8, 1, 5, 2, 1, 1, 1, 3, 30, 32},
    };
    for (const auto& r : rows) {
        TArray a = TArray::Create(r.Type, r.Channels, r.X, r.Y, r.Z, r.T);
        SCOPED_TRACE(DataTypeToStr(r.Type));
        EXPECT_EQ(a.ChannelCount(), r.ExpectChannels);
        EXPECT_EQ(a.PixelSize(), r.PixelSize);
        EXPECT_EQ(a.DataSize(), r.DataSize);
        EXPECT_EQ(a.MemorySize(), r.MemorySize);
        ASSERT_TRUE(a.IsAllocated());
        EXPECT_TRUE(a.IsValid());
        // Runs over MemorySize, so the padding behind the data must be zero as well.
        for (std::int64_t i = 0; i < a.MemorySize(); ++i) ASSERT_EQ(a.DataAs<std::uint8_t>()[i], 0);
        a.FreeAndNull();
        EXPECT_TRUE(a.IsNull());
        EXPECT_TRUE(a.IsFree());
    }
    // The null type discards the requested sizes, 10 x 10 here, and allocates nothing.
    TArray n = TArray::Create(dtNull, 1, 10, 10, 1, 1);
    EXPECT_TRUE(n.IsNull());
    EXPECT_TRUE(n.IsFree());
    EXPECT_EQ(n.XSize(), 0);
    EXPECT_FALSE(TArray::CreateTemplate(dtColor8, 3, 2, 2).IsAllocated());
    TArray broken = TArray::Create(dtUInt8, 1, 2, 2);
    broken.SetConfig(dtColor8, 3);  // SetConfig does not force one channel
    EXPECT_FALSE(broken.IsValid());
    broken.FreeData();
}

TEST(TArray, DerivedSizes) {
    // A DIB row takes one byte per sample, even for 16-bit types, and is padded to 4 bytes: 5 grey
    // pixels take 8 bytes and 5 colour pixels 15, padded to 16.
    EXPECT_EQ(TArray::CreateTemplate(dtUInt16, 1, 5).DibRowSize(), 8);
    EXPECT_EQ(TArray::CreateTemplate(dtColor8, 1, 5).DibRowSize(), 16);
    EXPECT_EQ(TArray::CreateTemplate(dtNull, 1, 5).DibRowSize(), 0);
    EXPECT_EQ(TArray::CreateTemplate(dtColor16, 1, 5, 3).DibFrameSize(), 48);
    // One-bit pixels are packed eight to a byte and each row starts on a new byte: 10 pixels need
    // 2 bytes, so 3 rows in 2 frames take 12. Other types keep their normal size, 10 * 2 * 2 = 40.
    EXPECT_EQ(TArray::CreateTemplate(dtUInt1, 1, 10).PackedRowSize(), 2);
    EXPECT_EQ(TArray::CreateTemplate(dtUInt1, 1, 10, 3, 2).PackedDataSize(), 12);
    EXPECT_EQ(TArray::CreateTemplate(dtUInt16, 2, 10, 3).PackedRowSize(), 40);
    EXPECT_EQ(TArray::CreateTemplate(dtUInt8, 1, 1, 1, 1, 1).Dimensions(), 0);
    // Sizes of 1 do not count as dimensions, which leaves x, y and t.
    EXPECT_EQ(TArray::CreateTemplate(dtUInt8, 1, 640, 480, 1, 20).Dimensions(), 3);

    TArray a = TArray::CreateTemplate(dtComplex32, 2, 4, 3, 2, 5);
    EXPECT_EQ(a.PixelCount(), 120);
    EXPECT_EQ(a.RowCount(), 30);
    EXPECT_EQ(a.FrameCount(), 10);
    EXPECT_EQ(a.FrameMax(), 9);
    // A complex sample is counted as a pair of 4-byte values, while SamplesPerPixel counts the
    // parts separately: 2 channels * 2 parts.
    EXPECT_EQ(a.SampleSize(), 8);
    EXPECT_EQ(a.SampleStride(), 2);
    EXPECT_EQ(a.SamplesPerPixel(), 4);
    EXPECT_EQ(a.ValueType(), dtReal32);
    EXPECT_EQ(a.MaxDimension(), 5);
    EXPECT_TRUE(a.IsSequence());
    EXPECT_TRUE(a.IsFloat() && a.IsComplex() && a.IsComposite() && !a.IsFixed());
    TArray c = TArray::CreateTemplate(dtColor16, 1, 4, 4);
    EXPECT_EQ(c.SampleSize(), 2);
    EXPECT_EQ(c.SampleStride(), 3);
    EXPECT_EQ(c.DibRenderType(), dtColor8);
    EXPECT_TRUE(c.IsFixed() && c.IsColor() && !c.IsMonochrome());
}

TEST(TArray, AddressingAndContainment) {
    TArray a = TArray::Create(dtUInt16, 3, 4, 3, 2, 2);
    // x runs fastest, then y, z and t: 1 + 4 * (2 + 3 * 3) = 45.
    EXPECT_EQ(a.Index(1, 2, 1, 1), 1 + 4 * (2 + 3 * (1 + 2 * 1)));
    EXPECT_EQ(a.Offset(1, 0), 6);
    // One 6-byte pixel plus two 2-byte channels.
    EXPECT_EQ(a.ChannelOffset(2, 1, 0), 10);
    // a colour pixel's samples are bytes side by side, a grey one's its channel
    TArray rgb = TArray::CreateTemplate(dtColor8, 1, 4, 3, 1, 1);
    EXPECT_EQ(rgb.SampleOffset(0, 1, 2), rgb.Offset(1, 2));
    EXPECT_EQ(rgb.SampleOffset(2, 1, 2), rgb.Offset(1, 2) + 2);
    EXPECT_EQ(a.SampleOffset(1, 1, 0), 6 + 2);
    EXPECT_EQ(a.LastPixelAddress(), a.Address(0, 0) + a.DataSize() - a.PixelSize());
    EXPECT_TRUE(a.Contains(TPoint{3, 2}));
    EXPECT_FALSE(a.Contains(TPoint{4, 0}));
    EXPECT_FALSE(a.Contains(TPoint{0, -1}));
    EXPECT_TRUE(a.Contains(1, 1, 1, 1));
    EXPECT_FALSE(a.Contains(1, 1, 2, 0));
    // The two rectangles are not interchangeable: Area() lies within the array, Rect() does not.
    EXPECT_FALSE(a.Contains(a.Rect()));
    EXPECT_TRUE(a.Contains(a.Area()));
    // big coordinates are computed in 64 bits
    TArray big = TArray::CreateTemplate(dtUInt16, 1, 100000, 100000, 1, 1);
    EXPECT_EQ(big.Offset(99999, 99999), (99999LL * 100000 + 99999) * 2);
    a.FreeData();
}

TEST(TArray, ViewsPointIntoTheOwnersMemory) {
    TArray a = TArray::Create(dtInt32, 1, 4, 3, 2, 2);
    EXPECT_EQ(a.RowArray(2, 1, 1).Data(), a.Address(0, 2, 1, 1));
    EXPECT_EQ(a.RowArray(2, 1, 1).YSize(), 1);
    EXPECT_EQ(a.FrameArray(1, 1).Data(), a.Address(0, 0, 1, 1));
    EXPECT_EQ(a.FrameArray(1, 1).DataSize(), 48);
    EXPECT_EQ(a.SequenceArray(1).ZSize(), 2);
    EXPECT_EQ(a.SequenceArray(1).Data(), a.Address(0, 0, 0, 1));

    TArray copy = a;
    a.DataAs<std::int32_t>()[5] = 77;
    EXPECT_EQ(copy.DataAs<std::int32_t>()[5], 77);  // copies share the pixels

    TArray dup = a.DupCopy();
    EXPECT_NE(dup.Data(), a.Data());
    EXPECT_EQ(dup.DataAs<std::int32_t>()[5], 77);
    // A zero keeps the source's value, here for the channel count and x; y is replaced and z
    // carried over.
    TArray mod = a.DupModify(dtUInt8, 0, 0, 10);
    EXPECT_EQ(mod.DataType(), dtUInt8);
    EXPECT_EQ(mod.XSize(), 4);
    EXPECT_EQ(mod.YSize(), 10);
    EXPECT_EQ(mod.ZSize(), 2);
    mod.FreeData();
    dup.FreeData();
    // Releases the block for copy as well, which must not be used or freed afterwards.
    a.FreeData();

    TArray big = TArray::CreateTemplate(dtUInt8, 1, 100, 100, 3, 1);
    EXPECT_TRUE(big.RegionArray({200, 200, 300, 300}).IsNull());
    // The rectangle is cut to the image: -5 to 10 becomes 0 to 10, and 95 to 120 below becomes 95
    // to 100, so 5 columns. The result is a description without memory.
    TArray r = big.RegionArray({-5, -5, 10, 10});
    EXPECT_EQ(r.XSize(), 10);
    EXPECT_EQ(r.YSize(), 10);
    EXPECT_EQ(r.ZSize(), 3);
    EXPECT_TRUE(r.IsFree());
    EXPECT_EQ(big.RegionArray({95, 0, 120, 4}, 1, 7).XSize(), 5);
    EXPECT_EQ(big.RegionArray({95, 0, 120, 4}, 1, 7).TSize(), 7);
}

TEST(TArray, ReallocationKeepsContentAndZeroesTheTail) {
    TArray a = TArray::Create(dtUInt8, 1, 3, 1);
    a.DataAs<std::uint8_t>()[2] = 9;
    a.ReallocData(dtUInt16, 0, 40);
    EXPECT_EQ(a.DataType(), dtUInt16);
    EXPECT_EQ(a.XSize(), 40);
    EXPECT_EQ(a.DataAs<std::uint8_t>()[2], 9);
    // The old block was 3 bytes rounded up to 8, so the newly added part starts at byte 8 and ends
    // at 40 * 2 = 80.
    for (int i = 8; i < 80; ++i) ASSERT_EQ(a.DataAs<std::uint8_t>()[i], 0);
    a.ReallocBytes(1000);
    EXPECT_EQ(a.XSize(), 40);  // the description stays
    a.ClearMemory();
    EXPECT_EQ(a.DataAs<std::uint8_t>()[2], 0);
    a.FreeAndNull();

    TArray buf = TArray::CreateBuffer(13);
    EXPECT_EQ(buf.DataType(), dtUInt8);
    EXPECT_EQ(buf.XSize(), 13);
    EXPECT_EQ(buf.MemorySize(), 16);
    buf.FreeData();
}

TEST(TArray, SizesBeyondMemoryRaiseAndKeepTheOldDescription) {
    SetMemoryStatusSource([] { return TMemoryStatus{2000000, 1000000}; });
    TArray a = TArray::Create(dtUInt8, 1, 100, 100);
    // 10000 x 10000 bytes exceed both reported figures. The new sizes must not be stored before
    // the allocation succeeds, or the array would describe more than it owns.
    EXPECT_THROW(a.ReallocData(dtUInt8, 1, 10000, 10000), EOutOfMemory);
    EXPECT_EQ(a.XSize(), 100);  // the description still matches the block
    EXPECT_EQ(a.YSize(), 100);
    EXPECT_THROW(TArray::Create(dtReal64, 1, 2000, 2000), EOutOfMemory);
    // a product that overflows 64 bits saturates and is refused, never wrapped
    TArray huge = TArray::CreateTemplate(dtComplex64, 1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    EXPECT_EQ(huge.DataSize(), INT64_MAX);
    EXPECT_THROW(huge.AllocData(), EOutOfMemory);
    EXPECT_TRUE(huge.IsFree());
    // negative sizes describe nothing to allocate
    TArray negative = TArray::CreateTemplate(dtUInt8, 1, -2, -2);
    // The product of the two sizes is +4, so each size has to be tested by itself; the call
    // returns quietly instead of throwing.
    negative.AllocData();
    EXPECT_TRUE(negative.IsFree());
    EXPECT_FALSE(negative.IsValid());
    // The source is shared by the whole process, so later tests would otherwise meet the small
    // limits.
    SetMemoryStatusSource(nullptr);
    a.FreeData();
}

}  // namespace
