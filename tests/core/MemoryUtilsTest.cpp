#include "core/MemoryUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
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

// Freeing large blocks gives their memory back to the system, all but the
// freed mappings kept for reuse (ReusedBlockBytes in all): the resident memory
// falls by (nearly) the rest, which a heap would keep; a block larger than
// that (a movie) goes back whole.
TEST(MemoryUtils, FreedLargeBlocksLeaveTheResidentMemory) {
    constexpr std::int64_t bytes = std::int64_t(64) << 20;
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(AllocBlock(bytes / 4));  // 16 MiB each, below the heap's own 32 MiB limit
        std::memset(blocks.back(), 1, std::size_t(bytes / 4));
    }
    std::int64_t full = ResidentBytes();
    for (void*& p : blocks) FreeBlock(p);
    EXPECT_LT(ResidentBytes(), full - (bytes - ReusedBlockBytes) * 9 / 10);

    // a movie's pages stay as kept planes (counted), or go back once released
    void* movie = AllocBlock(ReusedBlockBytes * 2);
    std::memset(movie, 1, std::size_t(ReusedBlockBytes * 2));
    full = ResidentBytes();
    FreeBlock(movie);
    const std::int64_t kept = KeptMemoryBytes();
    EXPECT_LT(ResidentBytes() - kept, full - ReusedBlockBytes * 2 * 9 / 10);
    ReleaseKeptMemory();
    EXPECT_EQ(KeptMemoryBytes(), 0);
    EXPECT_LT(ResidentBytes(), full - ReusedBlockBytes * 2 * 9 / 10);
}

// The planes of a freed movie serve the next one (a block left unfilled),
// however it compares in size, its pixels still on a huge page boundary; a
// block to be cleared (a driver's stream) leaves them for it, and a shorter
// one freed does not push them out. The kept memory is stated, at most
// KeptPlaneBytes, and none is kept when the system runs short.
TEST(MemoryUtils, KeptPlanesServeTheNextMovie) {
    const std::int64_t MiB = std::int64_t(1) << 20;
    ReleaseKeptMemory();
    struct TCase {
        std::int64_t First, Next;
        bool Zero;
    };
    const TCase cases[] = {
        {96 * MiB, 96 * MiB, true}, {96 * MiB, 200 * MiB, true}, {200 * MiB, 64 * MiB, true},
        {96 * MiB, 150 * MiB + 12345, false}, {96 * MiB, 40 * MiB, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.First);
        SCOPED_TRACE(c.Next);
        void* first = AllocBlockUnfilled(c.First);
        std::memset(first, 0x5A, std::size_t(c.First));
        FreeBlock(first);
        const std::int64_t kept = KeptMemoryBytes();
        EXPECT_GE(kept, std::min(c.First, KeptPlaneBytes()) - 2 * MiB);
        EXPECT_LE(kept, KeptPlaneBytes() + ReusedBlockBytes + 2 * MiB);
        void* next = c.Zero ? AllocBlock(c.Next) : AllocBlockUnfilled(c.Next);
        if (c.Zero) EXPECT_EQ(KeptMemoryBytes(), kept) << "a block to be cleared takes no kept planes";
        EXPECT_EQ(BlockSize(next), c.Next);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(next) % (2 * MiB), 0u) << "pixels on a huge page boundary";
        if (c.Zero) {
            EXPECT_TRUE(AllZero(next, c.Next));
        } else {
            // the kept bytes are the old ones; what the mapping grew by is zero
            const auto* b = static_cast<const std::uint8_t*>(next);
            EXPECT_EQ(b[0], 0x5A);
            if (c.Next > c.First) EXPECT_TRUE(AllZero(b + c.First, c.Next - c.First));
        }
        std::memset(next, 1, std::size_t(c.Next));
        FreeBlock(next);
    }
    // a shorter block freed leaves the longer kept planes as they are
    void* movie = AllocBlockUnfilled(200 * MiB);
    FreeBlock(movie);
    const std::int64_t kept = KeptMemoryBytes();
    void* stream = AllocBlock(64 * MiB);
    FreeBlock(stream);
    EXPECT_EQ(KeptMemoryBytes(), kept);
    ReleaseKeptMemory();
    EXPECT_EQ(KeptMemoryBytes(), 0);
    {
        // less than an eighth of the memory available: nothing kept
        constexpr std::int64_t total = std::int64_t(64) << 30;
        SetMemoryStatusSource([] { return TMemoryStatus{total, total / 10}; });
        void* movie = AllocBlockUnfilled(96 * MiB);
        FreeBlock(movie);
        EXPECT_EQ(KeptMemoryBytes(), 0);
        SetMemoryStatusSource(nullptr);
    }
}

// A freed large block's memory serves the next ones (frames of one size come
// and go), and what they find there is never the old block's bytes: a new
// block is zero, also where a reallocation grows it within the kept mapping,
// from any thread.
TEST(MemoryUtils, ReusedLargeBlocksAreZeroAndKeepTheirSizes) {
    const std::int64_t frame = std::int64_t(8) << 20;
    auto dirty = [](std::int64_t size) {
        void* p = AllocBlock(size);
        std::memset(p, 0x5A, std::size_t(size));
        return p;
    };
    for (std::int64_t size : {frame, frame - 4096 * 3 - 5, MappedBlockBytes}) {
        SCOPED_TRACE(size);
        void* old = dirty(frame);
        FreeBlock(old);
        void* p = AllocBlock(size);
        ASSERT_EQ(BlockSize(p), size);
        EXPECT_TRUE(AllZero(p, size));
        std::memset(p, 0x5A, std::size_t(size));
        ReallocBlock(p, size / 2);
        ReallocBlock(p, frame + 12345);  // grows past the kept mapping
        EXPECT_EQ(static_cast<const std::uint8_t*>(p)[size / 2 - 1], 0x5A);
        EXPECT_TRUE(AllZero(static_cast<const std::uint8_t*>(p) + size / 2, frame + 12345 - size / 2));
        FreeBlock(p);
    }
    // blocks freed and taken on two threads at once
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                void* p = AllocBlock(frame / 4);
                if (!AllZero(p, frame / 4)) ++bad;
                std::memset(p, 0x5A, std::size_t(frame / 4));
                FreeBlock(p);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
}

// Pages made ready for writing while another thread writes into them keep
// every byte it wrote (a movie's stream and planes are written meanwhile), by
// the system's help where it has it and without it; a cancel stops early.
TEST(MemoryUtils, PagesPreparedBesideAWriterKeepItsBytes) {
    const std::int64_t bytes = std::int64_t(16) << 20;
    const auto page = static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
    using TPrepare = bool (*)(void*, std::int64_t, const std::atomic<bool>&);
    for (TPrepare prepare : {TPrepare(&PreparePagesForWriting), TPrepare(&TouchPagesForWriting)}) {
        void* p = AllocBlock(bytes);
        auto* b = static_cast<std::uint8_t*>(p);
        std::atomic<bool> go{false}, cancel{false};
        // the writer puts 1 + (page number % 200) at the start of each page, racing the preparation
        std::thread writer([&] {
            while (!go.load()) {
            }
            for (std::int64_t i = 0; i < bytes; i += page)
                __atomic_store_n(&b[i], std::uint8_t(1 + (i / page) % 200), __ATOMIC_RELAXED);
        });
        go.store(true);
        EXPECT_TRUE(prepare(b + 1, bytes - 2, cancel));
        writer.join();
        bool kept = true;
        for (std::int64_t i = 0; i < bytes && kept; i += page) kept = b[i] == std::uint8_t(1 + (i / page) % 200);
        EXPECT_TRUE(kept);
        EXPECT_TRUE(AllZero(b + 1, page - 1));
        cancel.store(true);
        EXPECT_FALSE(prepare(b, bytes, cancel));
        EXPECT_TRUE(prepare(nullptr, 0, cancel));
        FreeBlock(p);
    }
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
