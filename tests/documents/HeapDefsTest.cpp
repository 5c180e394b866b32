// Block heaps: first fit, merging, the top and the high water, handles, and
// the memory and page-file stores (a block beyond 4 GiB in a sparse file).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "documents/HeapDefs.h"
#include "platform/io/Stream.h"
#include "support/TempFolder.h"

namespace {

constexpr NativeInt GiB = NativeInt(1) << 30;

using THeapMaker = std::function<std::unique_ptr<THeap>(NativeInt)>;

struct THeapKind {
    const char* Name;
    THeapMaker Make;
};

std::unique_ptr<THeap> MakeFileHeap(NativeInt size) {
    auto heap = TFileHeap::CreatePageFile("KLV", size);
    if (!heap) throw std::runtime_error("no page file");
    return heap;
}

const THeapKind HeapKinds[] = {
    {"Memory", [](NativeInt size) { return std::make_unique<TMemoryHeap>(size); }},
    {"File", MakeFileHeap},
};

class Heaps : public ::testing::TestWithParam<THeapKind> {
protected:
    std::unique_ptr<THeap> Make(NativeInt size) { return GetParam().Make(size); }
    TTempDirScope tmp;
};

INSTANTIATE_TEST_SUITE_P(Both, Heaps, ::testing::ValuesIn(HeapKinds),
                         [](const auto& info) { return std::string(info.param.Name); });

// No overlap, everything below the top, no hole at the top, unique positive handles.
void ExpectInvariants(const THeap& heap) {
    std::vector<THeapBlock> all;
    std::map<NativeInt, int> handles;
    for (const THeapBlock& b : heap.UsedList()) {
        EXPECT_GT(b.Handle, 0);
        EXPECT_EQ(++handles[b.Handle], 1) << "handle " << b.Handle << " twice";
        all.push_back(b);
    }
    for (const THeapBlock& b : heap.FreeList()) {
        EXPECT_GT(b.Size(), 0);
        EXPECT_NE(b.EndAddr, heap.HeapPtr()) << "a hole ends at the top";
        all.push_back(b);
    }
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.StartAddr < b.StartAddr; });
    NativeInt end = 0;
    for (const THeapBlock& b : all) {
        EXPECT_LE(b.StartAddr, b.EndAddr);
        if (b.Size() == 0) {  // empty blocks take no room and may lie anywhere
            EXPECT_LE(b.EndAddr, heap.HeapSize());
            continue;
        }
        EXPECT_GE(b.StartAddr, end) << "blocks overlap at " << b.StartAddr;
        EXPECT_LE(b.EndAddr, heap.HeapPtr());
        end = std::max(end, b.EndAddr);
    }
    EXPECT_LE(heap.HeapPtr(), heap.HeapSize());
    EXPECT_LE(heap.HeapPtr(), heap.Committed());
}

TEST_P(Heaps, FirstFitSplitsHolesAndAHoleAtTheTopGoesBackToIt) {
    auto heap = Make(100);
    const NativeInt a = heap->AllocBuf(40), b = heap->AllocBuf(30), c = heap->AllocBuf(20);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(heap->HeapPtr(), 90);
    heap->FreeBuf(b);
    ASSERT_EQ(heap->FreeList().size(), 1u);
    EXPECT_EQ(heap->FreeList()[0].StartAddr, 40);
    EXPECT_EQ(heap->FreeList()[0].EndAddr, 70);
    const NativeInt d = heap->AllocBuf(25);
    EXPECT_EQ(heap->UsedList().back().StartAddr, 40);
    EXPECT_EQ(heap->UsedList().back().EndAddr, 65);
    EXPECT_EQ(heap->FreeList()[0].StartAddr, 65);
    heap->FreeBuf(c);  // merges with [65, 70) into [65, 90), which ends at the top
    EXPECT_EQ(heap->HeapPtr(), 65);
    EXPECT_TRUE(heap->FreeList().empty());
    EXPECT_EQ(heap->Committed(), 90);
    EXPECT_EQ(heap->MemAvail(), 35);
    heap->FreeBuf(d);
    heap->FreeBuf(a);
    EXPECT_EQ(heap->HeapPtr(), 0);  // the only block of the heap gone: the top is back at 0
    EXPECT_EQ(heap->Committed(), 90);
    heap->FreeBuf(12345);  // unknown: ignored
    ExpectInvariants(*heap);
}

TEST_P(Heaps, MaxAvailIsTheLargerOfTheTopRoomAndTheLargestHole) {
    auto heap = Make(100);
    heap->AllocBuf(20);
    const NativeInt b = heap->AllocBuf(30);
    heap->AllocBuf(40);
    heap->FreeBuf(b);
    EXPECT_EQ(heap->Unused(), 10);
    EXPECT_EQ(heap->MaxAvail(), 30);
    EXPECT_EQ(heap->MemAvail(), 40);
    EXPECT_EQ(heap->AllocBuf(31), 0);
    EXPECT_NE(heap->AllocBuf(30), 0);
    EXPECT_EQ(heap->AllocBuf(-1), 0);
    ExpectInvariants(*heap);
}

TEST_P(Heaps, ReallocKeepsTheHandleShrinksInPlaceAndFailsToGrowKeepingTheOldSize) {
    auto heap = Make(100);
    const NativeInt a = heap->AllocBuf(10), b = heap->AllocBuf(20);
    const std::string text = "0123456789";
    heap->Write(a, 0, 10, text.data());
    EXPECT_TRUE(heap->ReallocBuf(a, 10));
    EXPECT_TRUE(heap->ReallocBuf(a, 4));  // shrinks in place, first bytes kept
    std::string back(4, '\0');
    heap->Read(a, 0, 4, back.data());
    EXPECT_EQ(back, "0123");
    EXPECT_EQ(heap->FreeList().size(), 1u);  // the cut tail [4, 10)

    EXPECT_TRUE(heap->ReallocBuf(a, 50));  // grows: moves above b, same handle
    EXPECT_EQ(heap->SizeOfBuf(a), 50);
    EXPECT_FALSE(heap->ReallocBuf(a, 200));  // no room: keeps 50 bytes, same handle
    EXPECT_EQ(heap->SizeOfBuf(a), 50);
    EXPECT_FALSE(heap->ReallocBuf(999, 5));
    EXPECT_EQ(heap->SizeOfBuf(999), 0);
    EXPECT_EQ(heap->SizeOfBuf(b), 20);
    ExpectInvariants(*heap);
}

TEST_P(Heaps, HandlesKeepIncreasingAndPassOverLiveOnesAfterWrapping) {
    auto heap = Make(1000);
    const NativeInt a = heap->AllocBuf(1);
    heap->FreeBuf(a);
    const NativeInt b = heap->AllocBuf(1);
    EXPECT_GT(b, a);

    struct TWrapHeap : TMemoryHeap {
        using TMemoryHeap::TMemoryHeap;
        void SetLastHandle(NativeInt h) { FHandle = h; }
    } wrap(1000);
    const NativeInt one = wrap.AllocBuf(1);  // handle 1, kept
    wrap.SetLastHandle(std::numeric_limits<NativeInt>::max() - 1);
    EXPECT_EQ(wrap.AllocBuf(1), std::numeric_limits<NativeInt>::max());
    EXPECT_EQ(one, 1);
    EXPECT_EQ(wrap.AllocBuf(1), 2);  // wrapped, passing over the live handle 1
    ExpectInvariants(wrap);
}

TEST_P(Heaps, SizesAndReleaseFollowTheirRules) {
    auto heap = Make(100);
    heap->AllocBuf(60);
    heap->SetHeapSize(50);  // below the top: refused
    EXPECT_EQ(heap->HeapSize(), 100);
    heap->SetHeapSize(-5);
    EXPECT_EQ(heap->HeapSize(), 100);
    heap->SetHeapSize(200);
    EXPECT_EQ(heap->Unused(), 140);
    heap->ReleaseHeap();
    EXPECT_EQ(heap->HeapSize(), 0);
    EXPECT_EQ(heap->MemAvail(), 0);
    EXPECT_EQ(heap->AllocBuf(1), 0);  // no heap, no room

    auto none = Make(0);  // a heap of no size has no room, not even for empty blocks
    EXPECT_EQ(none->AllocBuf(0), 0);
    EXPECT_EQ(none->MaxAvail(), 0);
}

TEST_P(Heaps, DefragmentingMovesEveryBlockDownWithItsBytes) {
    auto heap = Make(64 << 20);
    // blocks larger than the copy buffer, so that overlapping moves go in pieces
    const NativeInt sizes[] = {3 << 20, 9 << 20, 5 << 20, 17 << 20, 1};
    std::vector<NativeInt> handles;
    for (NativeInt s : sizes) handles.push_back(heap->AllocBuf(s));
    auto fill = [](NativeInt h, NativeInt n) {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
        for (NativeInt i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(h * 31 + i * 7 + (i >> 13));
        return v;
    };
    for (std::size_t i = 0; i < handles.size(); ++i)
        heap->Write(handles[i], 0, sizes[i], fill(handles[i], sizes[i]).data());
    heap->FreeBuf(handles[0]);
    heap->FreeBuf(handles[2]);
    heap->DefragHeap();
    EXPECT_TRUE(heap->FreeList().empty());
    EXPECT_EQ(heap->HeapPtr(), sizes[1] + sizes[3] + sizes[4]);
    EXPECT_EQ(heap->UsedList()[0].StartAddr, 0);
    for (std::size_t i : {1u, 3u, 4u}) {
        std::vector<std::uint8_t> back(static_cast<std::size_t>(sizes[i]));
        heap->Read(handles[i], 0, sizes[i], back.data());
        EXPECT_EQ(back, fill(handles[i], sizes[i])) << "block " << i;
    }
    ExpectInvariants(*heap);
}

TEST(MemoryHeap, MovingDataUpwardsOverItselfKeepsEveryByte) {
    struct TMover : TMemoryHeap {
        using TMemoryHeap::TMemoryHeap;
        using TMemoryHeap::MoveData;
    } heap(64 << 20);
    const NativeInt n = 20 << 20;
    const NativeInt h = heap.AllocBuf(n + (3 << 20));
    std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
    for (NativeInt i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 13 + (i >> 12));
    heap.Write(h, 0, n, v.data());
    heap.MoveData(0, 3 << 20, n);
    std::vector<std::uint8_t> back(static_cast<std::size_t>(n));
    heap.Read(h, 3 << 20, n, back.data());
    EXPECT_EQ(back, v);
}

TEST_P(Heaps, RandomAllocationsFreesAndReallocationsKeepTheInvariantsAndTheBytes) {
    // a small heap, so that blocks crowd it and most requests meet holes
    auto heap = Make(1 << 16);
    std::mt19937_64 rng(42);
    std::map<NativeInt, std::uint8_t> live;  // handle -> the byte its block is filled with
    auto check = [&](NativeInt h) {
        const NativeInt n = heap->SizeOfBuf(h);
        std::vector<std::uint8_t> back(static_cast<std::size_t>(n));
        heap->Read(h, 0, n, back.data());
        return back == std::vector<std::uint8_t>(static_cast<std::size_t>(n), live[h]);
    };
    auto fill = [&](NativeInt h) {
        const NativeInt n = heap->SizeOfBuf(h);
        live[h] = static_cast<std::uint8_t>(rng());
        heap->Write(h, 0, n, std::vector<std::uint8_t>(static_cast<std::size_t>(n), live[h]).data());
    };
    for (int step = 0; step < 2000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        auto pick = [&] {
            auto it = live.begin();
            std::advance(it, static_cast<long>(rng() % live.size()));
            return it->first;
        };
        if (op < 5 || live.empty()) {
            const NativeInt n = static_cast<NativeInt>(rng() % 4000);
            const bool room = heap->MaxAvail() >= n;
            const NativeInt h = heap->AllocBuf(n);
            ASSERT_EQ(h != 0, room);
            if (h) fill(h);
        } else if (op < 8) {
            const NativeInt h = pick();
            ASSERT_TRUE(check(h));
            heap->FreeBuf(h);
            live.erase(h);
        } else if (op < 9) {
            const NativeInt h = pick();
            const NativeInt old = heap->SizeOfBuf(h);
            const NativeInt n = static_cast<NativeInt>(rng() % 6000);
            const bool ok = heap->ReallocBuf(h, n);
            ASSERT_EQ(heap->SizeOfBuf(h), ok ? n : old);
            if (ok && n <= old) {
                ASSERT_TRUE(check(h));  // a shrink keeps the bytes
            }
            fill(h);
        } else {
            heap->DefragHeap();
            for (auto& [h, b] : live) ASSERT_TRUE(check(h));
        }
        ExpectInvariants(*heap);
        if (HasFailure()) FAIL() << "at step " << step;
    }
}

// ---- the page file

TEST(PageFile, IsPrivateUnlinkedAtOnceAndNeverPassesTheHeapSize) {
    TTempDirScope tmp;
    auto heap = TFileHeap::CreatePageFile("ZIVIZUVUZO", 10 << 20);
    ASSERT_TRUE(heap);
    EXPECT_EQ(tmp.FileCount(), 0u);  // no name in the folder at any time after creation
    EXPECT_EQ(std::filesystem::path(heap->FileName()).filename().string().substr(0, 3), "ZIV");
    struct stat st {};
    ASSERT_EQ(::fstat(heap->Handle(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);

    const NativeInt a = heap->AllocBuf(1 << 20), b = heap->AllocBuf(2 << 20);
    std::vector<std::uint8_t> bytes(2 << 20, 0xAB);
    heap->Write(a, 0, 1 << 20, bytes.data());
    heap->Write(b, 0, 2 << 20, bytes.data());
    ASSERT_EQ(::fstat(heap->Handle(), &st), 0);
    EXPECT_EQ(st.st_size, 3 << 20);
    EXPECT_EQ(heap->AllocBuf(7 << 20 | 1), 0);
    heap->FreeBuf(b);
    const NativeInt c = heap->AllocBuf(9 << 20);
    ASSERT_NE(c, 0);
    heap->Write(c, (9 << 20) - 1, 1, bytes.data());
    ASSERT_EQ(::fstat(heap->Handle(), &st), 0);
    EXPECT_EQ(st.st_size, 10 << 20);
    EXPECT_LE(st.st_size, heap->HeapSize());
}

TEST(PageFile, ABlockBeyondFourGiBInASparseFileReadsBackExactly) {
    TTempDirScope tmp;
    auto heap = TFileHeap::CreatePageFile("KLV", 5 * GiB);
    ASSERT_TRUE(heap);
    // a block across 2^31, one across 2^32 and one wholly beyond it; the
    // space below is handed out but never written, so the file stays sparse
    const NativeInt low = heap->AllocBuf(2 * GiB - 4096);
    const NativeInt across31 = heap->AllocBuf(8192);
    const NativeInt filler = heap->AllocBuf(2 * GiB - 8192);
    const NativeInt across32 = heap->AllocBuf(1 << 20);
    const NativeInt beyond = heap->AllocBuf(3 << 20);
    ASSERT_TRUE(low && across31 && filler && across32 && beyond);
    EXPECT_LT(heap->UsedList()[3].StartAddr, 4 * GiB);
    EXPECT_GT(heap->UsedList()[3].EndAddr, 4 * GiB);
    EXPECT_GT(heap->UsedList()[4].StartAddr, 4 * GiB);

    for (NativeInt h : {across31, across32, beyond}) {
        const NativeInt n = heap->SizeOfBuf(h);
        std::vector<std::uint8_t> pattern(static_cast<std::size_t>(n));
        for (NativeInt i = 0; i < n; ++i) pattern[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24 ^ h);
        ASSERT_EQ(heap->Write(h, 0, n, pattern.data()), n);
        std::vector<std::uint8_t> back(static_cast<std::size_t>(n));
        ASSERT_EQ(heap->Read(h, 0, n, back.data()), n);
        EXPECT_EQ(back, pattern) << "block " << h;
    }
    std::vector<std::uint8_t> unwritten(4096, 0xFF);
    heap->Read(low, 1 << 20, 4096, unwritten.data());
    EXPECT_EQ(unwritten, std::vector<std::uint8_t>(4096, 0));
}

TEST(PageFile, AWriteErrorRaisesWithItsReason) {
    const int fd = ::open("/dev/full", O_RDWR);
    ASSERT_GE(fd, 0);
    TFileHeap heap(fd, "/dev/full", 1 << 20);
    const NativeInt h = heap.AllocBuf(4096);
    std::vector<std::uint8_t> bytes(4096, 1);
    try {
        heap.Write(h, 0, 4096, bytes.data());
        FAIL() << "no error";
    } catch (const EWriteError& e) {
        EXPECT_NE(e.Message().find("No space left on device"), std::string::npos) << e.Message();
    }
}

TEST(PageFile, NoPageFileWhenTheTemporaryFolderCannotTakeOne) {
    TTempDirScope tmp;
    ::chmod(tmp.Folder().Path().c_str(), 0500);
    auto heap = TFileHeap::CreatePageFile("KLV", 1 << 20);
    ::chmod(tmp.Folder().Path().c_str(), 0700);
    if (::geteuid() != 0) {
        EXPECT_FALSE(heap);
    }
}

}  // namespace
