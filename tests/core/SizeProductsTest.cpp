// Sizes that files and callers hand in can be absurd: no size product may wrap
// into a small block that the next routine then writes past.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/ArrayDefs.h"
#include "core/ChordDefs.h"
#include "core/MemoryUtils.h"
#include "core/TypeUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"

namespace {

// A machine with `available` bytes free, whatever this one has.
class FakeMemory {
public:
    explicit FakeMemory(std::int64_t available) {
        SetMemoryStatusSource([available] { return TMemoryStatus{available, available}; });
    }
    ~FakeMemory() { SetMemoryStatusSource(nullptr); }
};

constexpr std::int64_t TiB = std::int64_t(1) << 40;
// 16-byte channels × (2^28 + 1) = 2^32 + 16 bytes, which wraps to 16 in 32 bits
constexpr std::int32_t WrappingChannels = (1 << 28) + 1;

TEST(SizeProducts, PixelSizesSaturateInsteadOfWrapping) {
    EXPECT_EQ(DataTypeSize(dtComplex64, WrappingChannels), INT32_MAX);
    EXPECT_EQ(DataTypeBits(dtUInt8, INT32_MAX), INT32_MAX);
    EXPECT_EQ(DataTypeSize(dtReal64, -(1 << 29)), INT32_MIN);
    EXPECT_EQ(DataTypeBytes(dtComplex64, 1, WrappingChannels), INT64_MAX);
    EXPECT_EQ(DataTypeBytes(dtComplex64, 0, WrappingChannels), 0);
    EXPECT_EQ(DataTypeBytes(dtReal64, INT64_MAX / 4, 1), INT64_MAX);
    EXPECT_EQ(DataTypeBytes(dtColor16, 1000, 1), 6000);  // ordinary sizes stay exact
    EXPECT_EQ(AlignUp(INT64_MAX - 3, 8), INT64_MAX);
    EXPECT_EQ(AlignUp(INT64_MAX - 7, 8), INT64_MAX - 7);  // already a multiple
}

TEST(SizeProducts, AnArrayOfUndescribablePixelsIsRefused) {
    FakeMemory machine(TiB);
    TArray a = TArray::CreateTemplate(dtComplex64, WrappingChannels, 1, 1, 1, 1);
    EXPECT_EQ(a.PixelSize(), INT32_MAX);
    EXPECT_EQ(a.DataSize(), INT64_MAX);
    EXPECT_THROW(a.AllocData(), EOutOfMemory);
    EXPECT_TRUE(a.IsFree());
    EXPECT_THROW(TArray::Create(dtComplex64, WrappingChannels, 4, 4), EOutOfMemory);
    // the largest pixel a 32-bit size describes is still an ordinary size
    TArray b = TArray::CreateTemplate(dtUInt8, INT32_MAX, 2, 1, 1, 1);
    EXPECT_EQ(b.DataSize(), 2 * std::int64_t(INT32_MAX));
}

TEST(SizeProducts, AChordPixelBufferOfUndescribablePixelsIsRefused) {
    FakeMemory machine(TiB);
    TChord chords[] = {{0, 99, 0, 0, 0, 0, 0}};
    void* block = AllocBlock(sizeof chords);
    std::memcpy(block, chords, sizeof chords);
    TChordTable t = TChordTable::Create(static_cast<PChordArray>(block), 1, true);
    t.IndexChords(true);
    EXPECT_THROW(t.AllocRleBuffer(dtComplex64, WrappingChannels, 1, 1, true), EOutOfMemory);
    EXPECT_FALSE(t.HasRleData());
    // a buffer adopted with such a description reports a size no block has
    t.SetRleBuffer(nullptr, dtComplex64, WrappingChannels, 1, 1, false);
    EXPECT_EQ(t.RleDataSize(), INT64_MAX);
    t.FreeAndNull();
}

TEST(SizeProducts, RefusedByteCountsLeaveNoBlockBehind) {
    // A buffer beyond 2^31 - 1 bytes is one request: refusing it leaves nothing
    // allocated (LeakSanitizer reports a 2 GiB block made on the way).
    {
        FakeMemory machine((std::int64_t(1) << 31) + 4);
        EXPECT_THROW(TArray::CreateBuffer((std::int64_t(1) << 31) + 8), EOutOfMemory);
    }
    // A count near the largest 64-bit value is refused, not rounded past it.
    FakeMemory machine(TiB);
    TArray a = TArray::CreateBuffer(10);
    a.DataAs<std::uint8_t>()[9] = 7;
    for (std::int64_t n : {INT64_MAX, INT64_MAX - 3, INT64_MAX - 7})
        EXPECT_THROW(a.ReallocBytes(n), EOutOfMemory) << n;
    EXPECT_EQ(a.DataAs<std::uint8_t>()[9], 7);  // the block is as it was
    a.FreeData();
}

}  // namespace
