#include "core/MemoryUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"

namespace {

// Puts the machine in a known state: `available` bytes of free memory.
class FixedMemory {
public:
    explicit FixedMemory(std::int64_t available) {
        SetMemoryStatusSource([available] { return TMemoryStatus{available * 2, available}; });
    }
    ~FixedMemory() { SetMemoryStatusSource(nullptr); }
};

bool AllZero(const void* p, std::int64_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::int64_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

TEST(MemoryUtils, RefusesRequestsAboveNinetyPercentOfFreeMemory) {
    FixedMemory machine(1000);
    EXPECT_EQ(GetMemoryLimit(), 900);
    void* p = AllocBlock(900);
    EXPECT_NE(p, nullptr);
    EXPECT_THROW(AllocBlock(901), EOutOfMemory);
    EXPECT_THROW(AllocBlock(-1), EOutOfMemory);
    // a failed reallocation leaves the block as it was
    std::memset(p, 0x5A, 900);
    void* before = p;
    EXPECT_THROW(ReallocBlock(p, 901), EOutOfMemory);
    EXPECT_EQ(p, before);
    EXPECT_EQ(static_cast<std::uint8_t*>(p)[899], 0x5A);
    FreeBlock(p);
    EXPECT_EQ(p, nullptr);
}

TEST(MemoryUtils, NewMemoryAndGrownTailsAreZero) {
    void* p = AllocBlock(100);
    EXPECT_TRUE(AllZero(p, 100));
    std::memset(p, 0xFF, 100);
    ReallocBlock(p, 50);
    ReallocBlock(p, 4096);
    EXPECT_EQ(static_cast<std::uint8_t*>(p)[49], 0xFF);
    EXPECT_TRUE(AllZero(static_cast<std::uint8_t*>(p) + 50, 4096 - 50));
    EXPECT_EQ(BlockSize(p), 4096);
    ReallocBlock(p, 0);
    EXPECT_EQ(p, nullptr);
    ReallocBlock(p, 0);  // nil with size 0 does nothing
    EXPECT_EQ(p, nullptr);
    ReallocBlock(p, 16);  // nil with a size allocates
    EXPECT_NE(p, nullptr);
    FreeBlock(p);
    FreeBlock(p);  // nil is ignored
}

// Resident bytes of this process (/proc/self/statm).
std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Blocks of MappedBlockBytes and more are mappings of their own; reallocation
// moves a block between the heap and a mapping as it crosses that size, and
// keeps the contents and the zero tails either way.
TEST(MemoryUtils, LargeBlocksKeepContentsAndZeroTailsAcrossReallocations) {
    const std::int64_t big = MappedBlockBytes * 3 + 123;  // a huge-page mapping
    for (std::int64_t first : {std::int64_t(1000), MappedBlockBytes, big}) {
        SCOPED_TRACE(first);
        void* p = AllocBlock(first);
        EXPECT_TRUE(AllZero(p, first));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xA5, std::size_t(first));
        // shrink within the kind and across it, then grow back: the bytes kept
        // are the old ones, the grown ones zero (also those of the old last
        // page, which held the bytes of the longer block)
        for (std::int64_t size : {first - 7, std::int64_t(999), big * 2, MappedBlockBytes + 1, big + 4096}) {
            const std::int64_t before = BlockSize(p);
            ReallocBlock(p, size);
            ASSERT_EQ(BlockSize(p), size);
            const auto* b = static_cast<const std::uint8_t*>(p);
            const std::int64_t kept = std::min(before, size);
            EXPECT_EQ(b[0], 0xA5);
            EXPECT_EQ(b[kept - 1], 0xA5);
            if (size > before) {
                EXPECT_TRUE(AllZero(b + before, size - before)) << size;
            }
            std::memset(p, 0xA5, std::size_t(size));
        }
        ReallocBlockUnfilled(p, big * 3);
        EXPECT_EQ(static_cast<const std::uint8_t*>(p)[big + 4095], 0xA5);
        FreeBlock(p);
        EXPECT_EQ(p, nullptr);
    }
}

// Freeing a large block gives its memory back to the system: the resident
// memory falls by (nearly) the block's size, which a heap would keep.
TEST(MemoryUtils, FreedLargeBlocksLeaveTheResidentMemory) {
    constexpr std::int64_t bytes = std::int64_t(64) << 20;
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(AllocBlock(bytes / 4));  // 16 MiB each, below the heap's own 32 MiB limit
        std::memset(blocks.back(), 1, std::size_t(bytes / 4));
    }
    const std::int64_t full = ResidentBytes();
    for (void*& p : blocks) FreeBlock(p);
    EXPECT_LT(ResidentBytes(), full - bytes * 9 / 10);
}

TEST(MemoryUtils, RawMovesAndComparisons) {
    std::uint8_t buf[16];
    for (int i = 0; i < 16; ++i) buf[i] = static_cast<std::uint8_t>(i);
    MoveBytes(buf, 0, buf, 2, 8);  // overlapping
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[9], 7);
    MoveBytes(nullptr, 0, nullptr, 0, 0);  // count 0 touches nothing

    std::uint16_t words[6] = {1, 2, 3, 4, 5, 6};
    MoveElements(words, 0, words, 1, 2, dtUInt16, 2);  // pixels of two words
    const std::uint16_t moved[6] = {1, 2, 1, 2, 3, 4};
    EXPECT_TRUE(SameBytes(words, moved, sizeof words));
    ZeroElements(words, 1, 1, dtUInt16, 2);
    EXPECT_EQ(words[2], 0);
    EXPECT_EQ(words[3], 0);
    EXPECT_EQ(words[4], 3);

    std::uint8_t bin[5] = {0, 3, 0, 200, 1};
    EXPECT_EQ(SetNonZeroBytes(bin, 4, 255), 4);
    const std::uint8_t expected[5] = {0, 255, 0, 255, 1};
    EXPECT_TRUE(SameBytes(bin, expected, 5));
    EXPECT_EQ(SetNonZeroBytes(bin, 0, 7), 0);
    EXPECT_TRUE(SameBytes(nullptr, nullptr, 0));
    EXPECT_FALSE(SameBytes(bin, expected + 1, 2));
}

}  // namespace
