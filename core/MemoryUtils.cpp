#include "core/MemoryUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "core/TypeUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"

// Each block carries a small header with its size, so that a reallocation can
// zero the part it adds. The header keeps the payload 16-byte aligned.
//
// Blocks of MappedBlockBytes and more (frames, movies, documents) are mappings
// of their own instead of heap memory: freeing one gives its pages back to the
// system at once, where the heap would keep them for later requests (after a
// large block is freed the heap serves blocks up to 32 MiB itself, and its
// free memory stays resident). Mappings of 2 MiB and more start on a 2 MiB
// boundary and ask for huge pages: first writes into new memory then fault
// once per 2 MiB instead of once per 4 KiB, which costs far less, above all in
// virtual machines.
//
// Freed mappings up to ReusedBlockBytes in all are kept, with their pages, for
// the next large blocks: frames and images of one size come and go again and
// again (a live frame, a file read), and a fresh mapping would fault in and
// clear every page of each. A larger block (a movie) and whatever does not fit
// go back to the system at once.
namespace {

constexpr std::size_t kHeader = 16;
constexpr std::uint64_t kMapped = 1;  // BlockHeader::Flags: the block is a mapping of its own
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// A mapped block's Flags hold kMapped and the length of its mapping (a
// multiple of the page size), which a reused mapping may have longer than its
// block needs.
struct alignas(16) BlockHeader {
    std::int64_t Size;
    std::uint64_t Flags;
};
static_assert(sizeof(BlockHeader) == kHeader);

BlockHeader* HeaderOf(void* p) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - kHeader); }

void CheckSize(std::int64_t size) {
    if (size < 0 || size > GetMemoryLimit()) throw EOutOfMemory();
}

std::size_t PageSize() {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// A mapped block is one page holding the header at its end, then the pixels
// from a page boundary on (from a huge page boundary when the block is large
// enough to have huge pages): writing the header faults one small page only.
std::size_t MappedLength(std::int64_t size) {
    const std::size_t page = PageSize();
    return page + (static_cast<std::size_t>(size) + page - 1) / page * page;
}

char* MappingOf(BlockHeader* h) { return reinterpret_cast<char*>(h) + kHeader - PageSize(); }

std::size_t MappingLength(const BlockHeader* h) { return static_cast<std::size_t>(h->Flags & ~kMapped); }

bool IsMapped(std::int64_t size) { return size >= MappedBlockBytes; }

// The freed mappings kept for reuse, oldest first.
class TReusedMappings {
public:
    // A kept mapping of at least `length` bytes and not much longer, or null.
    char* Take(std::size_t length, std::size_t& taken) {
        std::lock_guard<std::mutex> lock(fLock);
        std::size_t best = kSlots;
        for (std::size_t i = 0; i < fCount; ++i)
            if (fKept[i].Length >= length && fKept[i].Length - length <= length / 8 &&
                (best == kSlots || fKept[i].Length < fKept[best].Length))
                best = i;
        if (best == kSlots) return nullptr;
        char* base = fKept[best].Base;
        taken = fKept[best].Length;
        fBytes -= taken;
        std::copy(fKept + best + 1, fKept + fCount, fKept + best);
        --fCount;
        return base;
    }
    // Keeps the mapping, or unmaps it when it is too large; the oldest kept
    // ones go when there is no room.
    void Give(char* base, std::size_t length) {
        TKept gone[kSlots + 1];
        std::size_t goneCount = 0;
        if (length > std::size_t(ReusedBlockBytes)) {
            gone[goneCount++] = {base, length};
        } else {
            std::lock_guard<std::mutex> lock(fLock);
            while (fCount > 0 && (fCount == kSlots || fBytes + length > std::size_t(ReusedBlockBytes))) {
                gone[goneCount++] = fKept[0];
                fBytes -= fKept[0].Length;
                std::copy(fKept + 1, fKept + fCount, fKept);
                --fCount;
            }
            fKept[fCount++] = {base, length};
            fBytes += length;
        }
        for (std::size_t i = 0; i < goneCount; ++i) munmap(gone[i].Base, gone[i].Length);
    }

    std::int64_t Bytes() {
        std::lock_guard<std::mutex> lock(fLock);
        return static_cast<std::int64_t>(fBytes);
    }
    void Release() {
        TKept gone[kSlots];
        std::size_t goneCount = 0;
        {
            std::lock_guard<std::mutex> lock(fLock);
            std::copy(fKept, fKept + fCount, gone);
            goneCount = std::exchange(fCount, 0);
            fBytes = 0;
        }
        for (std::size_t i = 0; i < goneCount; ++i) munmap(gone[i].Base, gone[i].Length);
    }

private:
    static constexpr std::size_t kSlots = 8;
    struct TKept {
        char* Base = nullptr;
        std::size_t Length = 0;
    };
    std::mutex fLock;
    TKept fKept[kSlots];
    std::size_t fCount = 0;
    std::size_t fBytes = 0;
};

TReusedMappings& ReusedMappings() {
    static TReusedMappings* kept = new TReusedMappings;  // lives as long as blocks may be freed
    return *kept;
}

// The pages of the last freed block larger than ReusedBlockBytes, a prefix of
// its mapping (the header page and whole huge pages of pixels) up to
// KeptPlaneBytes, for the next such block. A thread of its own gives them
// back after KeptPlaneSeconds unused or when the system runs short.
class TKeptPlanes {
public:
    // The kept mapping made `length` long for a new block (shortened, or
    // grown in place of new pages, its pixels still on a huge page boundary),
    // or null; `reused`: the bytes of the mapping that hold an earlier block's.
    char* Take(std::size_t length, std::size_t& reused) {
        std::unique_lock<std::mutex> lock(fLock);
        if (!fBase) return nullptr;
        char* base = std::exchange(fBase, nullptr);
        const std::size_t kept = std::exchange(fLength, 0);
        fBytes.store(0, std::memory_order_relaxed);
        lock.unlock();
        if (kept >= length) {
            if (kept > length) munmap(base + length, kept - length);
            reused = length;
            return base;
        }
        // a reservation at the huge page boundary the kept mapping moves to
        const std::size_t page = PageSize();
        void* raw = mmap(nullptr, length + kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) {
            munmap(base, kept);
            return nullptr;
        }
        auto* reserve = static_cast<char*>(raw);
        const auto pixels = reinterpret_cast<std::uintptr_t>(reserve + page);
        auto* target = reinterpret_cast<char*>((pixels + kHugePage - 1) / kHugePage * kHugePage) - page;
        void* moved = mremap(base, kept, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (moved == MAP_FAILED) {
            munmap(reserve, length + kHugePage);
            munmap(base, kept);
            return nullptr;
        }
        if (target > reserve) munmap(reserve, static_cast<std::size_t>(target - reserve));
        const std::size_t tail = length + kHugePage - static_cast<std::size_t>(target - reserve) - length;
        if (tail > 0) munmap(target + length, tail);
#ifdef MADV_HUGEPAGE
        madvise(target, length, MADV_HUGEPAGE);
#endif
        reused = kept;
        return target;
    }
    // Keeps the first KeptPlaneBytes of the freed mapping in place of the
    // ones kept before, unless those are longer (a live view's stream freed
    // as a movie starts does not push out the last movie's planes); the rest
    // goes back.
    void Give(char* base, std::size_t length) {
        const std::size_t page = PageSize();
        const auto limit = static_cast<std::size_t>(Short() ? 0 : KeptPlaneBytes());
        std::size_t keep = 0;
        if (limit >= kHugePage && length > page) keep = std::min(length, page + limit / kHugePage * kHugePage);
        if (keep < length) munmap(base + keep, length - keep);
        if (keep == 0) return;
        char* old = nullptr;
        std::size_t oldLength = 0;
        {
            std::lock_guard<std::mutex> lock(fLock);
            if (fBase && fLength > keep) {
                old = base;
                oldLength = keep;
            } else {
                old = std::exchange(fBase, base);
                oldLength = std::exchange(fLength, keep);
            }
            fBytes.store(static_cast<std::int64_t>(fLength), std::memory_order_relaxed);
            fKeptAt = std::chrono::steady_clock::now();
            if (!fWatching) {
                fWatching = true;
                std::thread([this] { Watch(); }).detach();
            }
        }
        if (old) munmap(old, oldLength);
    }
    void Release() {
        char* base = nullptr;
        std::size_t length = 0;
        {
            std::lock_guard<std::mutex> lock(fLock);
            base = std::exchange(fBase, nullptr);
            length = std::exchange(fLength, 0);
            fBytes.store(0, std::memory_order_relaxed);
        }
        if (base) munmap(base, length);
    }
    std::int64_t Bytes() const { return fBytes.load(std::memory_order_relaxed); }

private:
    // The system has less than an eighth of its memory available.
    static bool Short() {
        const TMemoryStatus status = GetMemoryStatus();
        return status.TotalPhysical > 0 && status.AvailablePhysical < status.TotalPhysical / 8;
    }
    // Looks every second; lives as long as the process.
    void Watch() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            bool old = false;
            {
                std::lock_guard<std::mutex> lock(fLock);
                if (!fBase) continue;
                old = std::chrono::steady_clock::now() - fKeptAt >= std::chrono::seconds(KeptPlaneSeconds);
            }
            if (old || Short()) Release();
        }
    }

    std::mutex fLock;
    char* fBase = nullptr;  // under fLock
    std::size_t fLength = 0;
    std::chrono::steady_clock::time_point fKeptAt;
    bool fWatching = false;
    std::atomic<std::int64_t> fBytes{0};
};

TKeptPlanes& KeptPlanes() {
    static TKeptPlanes* kept = new TKeptPlanes;  // lives as long as blocks may be freed
    return *kept;
}

BlockHeader* HeaderAt(char* mapping, std::int64_t size, std::size_t length) {
    auto* h = reinterpret_cast<BlockHeader*>(mapping + PageSize() - kHeader);
    h->Size = size;
    h->Flags = kMapped | length;
    return h;
}

// Pages for a block of `size` bytes (with its header), or null: a kept
// mapping (`reused`: the bytes of the block that are those of an earlier
// block) or new zero ones.
BlockHeader* MapBlock(std::int64_t size, bool zeroFill, std::int64_t& reused) {
    const std::size_t page = PageSize();
    const std::size_t length = MappedLength(size);
    std::size_t keptLength = 0;
    if (char* kept = ReusedMappings().Take(length, keptLength)) {
        reused = size;
        return HeaderAt(kept, size, keptLength);
    }
    // Kept planes serve a block written whole before it is read (a movie), not
    // one that wants them cleared (a driver's stream), which would use them up.
    if (!zeroFill && length > std::size_t(ReusedBlockBytes)) {
        if (char* kept = KeptPlanes().Take(length, keptLength)) {
            reused = std::min<std::int64_t>(size, static_cast<std::int64_t>(keptLength - page));
            return HeaderAt(kept, size, length);
        }
    }
    reused = 0;
    const bool huge = length - page >= kHugePage;
    // room to put the pixels on a huge page boundary; the ends beyond the block go back
    const std::size_t reserve = huge ? length + kHugePage - page : length;
    void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto* base = static_cast<char*>(raw);
    if (huge) {
        const auto pixels = reinterpret_cast<std::uintptr_t>(base + page);
        auto* aligned = reinterpret_cast<char*>((pixels + kHugePage - 1) / kHugePage * kHugePage) - page;
        if (aligned > base) munmap(base, static_cast<std::size_t>(aligned - base));
        const std::size_t tail = reserve - static_cast<std::size_t>(aligned - base) - length;
        if (tail > 0) munmap(aligned + length, tail);
        base = aligned;
#ifdef MADV_HUGEPAGE
        // the whole mapping, so that it stays one area (mremap moves only
        // those); a wish: without huge pages the block is as good
        madvise(base, length, MADV_HUGEPAGE);
#endif
    }
    return HeaderAt(base, size, length);
}

void* NewBlock(std::int64_t size, bool zeroFill) {
    CheckSize(size);
    BlockHeader* h = nullptr;
    if (IsMapped(size)) {
        std::int64_t reused = 0;
        h = MapBlock(size, zeroFill, reused);  // new pages are zero already
        if (h && reused > 0 && zeroFill)
            std::memset(reinterpret_cast<char*>(h) + kHeader, 0, static_cast<std::size_t>(reused));
    } else {
        void* raw = zeroFill ? std::calloc(1, kHeader + static_cast<std::size_t>(size))
                             : std::malloc(kHeader + static_cast<std::size_t>(size));
        h = static_cast<BlockHeader*>(raw);
        if (h) {
            h->Size = size;
            h->Flags = 0;
        }
    }
    if (!h) throw EOutOfMemory();
    return reinterpret_cast<char*>(h) + kHeader;
}

// Moves the block into new memory of the other kind (heap or mapping).
void MoveBlock(void*& p, std::int64_t size, bool zeroFill) {
    const std::int64_t old = HeaderOf(p)->Size;
    void* q = NewBlock(size, zeroFill);
    std::memcpy(q, p, static_cast<std::size_t>(old < size ? old : size));  // new memory past it is zero when asked for
    FreeBlock(p);
    p = q;
}

void Realloc(void*& p, std::int64_t size, bool zeroFill) {
    if (!p) {
        if (size > 0) p = NewBlock(size, zeroFill);
        else if (size < 0) throw EOutOfMemory();
        return;
    }
    if (size == 0) {
        FreeBlock(p);
        return;
    }
    CheckSize(size);
    BlockHeader* h = HeaderOf(p);
    const std::int64_t old = h->Size;
    const bool mapped = (h->Flags & kMapped) != 0;
    if (mapped != IsMapped(size)) {
        MoveBlock(p, size, zeroFill);
        return;
    }
    if (mapped) {
        // A mapping grows when the block outgrows it, and shrinks when it
        // would keep more than a quarter unused.
        const std::size_t oldLength = MappingLength(h);
        const std::size_t length = MappedLength(size);
        if (length > oldLength || length + length / 4 < oldLength) {
            void* raw = mremap(MappingOf(h), oldLength, length, MREMAP_MAYMOVE);
            if (raw == MAP_FAILED) throw EOutOfMemory();
#ifdef MADV_HUGEPAGE
            // A block that grew from below a huge page (a stream written in
            // pieces) has a mapping never advised: without this, each of its
            // new pages faults alone.
            if (length > oldLength && length - PageSize() >= kHugePage) madvise(raw, length, MADV_HUGEPAGE);
#endif
            h = HeaderAt(static_cast<char*>(raw), size, length);
        }
        h->Size = size;
        char* data = reinterpret_cast<char*>(h) + kHeader;
        // Pages added to the mapping are new (zero); the old mapping's bytes
        // past the block may hold those of an earlier, longer block.
        if (zeroFill && size > old) {
            const auto end = std::min<std::int64_t>(size, static_cast<std::int64_t>(oldLength - PageSize()));
            if (end > old) std::memset(data + old, 0, static_cast<std::size_t>(end - old));
        }
        p = data;
        return;
    }
    void* raw = std::realloc(h, kHeader + static_cast<std::size_t>(size));
    if (!raw) throw EOutOfMemory();
    h = static_cast<BlockHeader*>(raw);
    h->Size = size;
    char* data = static_cast<char*>(raw) + kHeader;
    if (zeroFill && size > old) std::memset(data + old, 0, static_cast<std::size_t>(size - old));
    p = data;
}

}  // namespace

std::int64_t GetMemoryLimit() { return GetMemoryStatus().AvailablePhysical * MemoryLimitPercent / 100; }

void* AllocBlock(std::int64_t size) { return NewBlock(size, true); }

void* AllocBlockUnfilled(std::int64_t size) { return NewBlock(size, false); }

std::int64_t KeptPlaneBytes() {
    const std::int64_t sixteenth = GetMemoryStatus().TotalPhysical / 16;
    return std::min<std::int64_t>(std::int64_t(1) << 30, sixteenth);
}

std::int64_t KeptMemoryBytes() { return KeptPlanes().Bytes() + ReusedMappings().Bytes(); }

void ReleaseKeptMemory() {
    KeptPlanes().Release();
    ReusedMappings().Release();
}

void ReallocBlock(void*& p, std::int64_t size) { Realloc(p, size, true); }

void ReallocBlockUnfilled(void*& p, std::int64_t size) { Realloc(p, size, false); }

void FreeBlock(void*& p) {
    if (!p) return;
    BlockHeader* h = HeaderOf(p);
    if (!(h->Flags & kMapped))
        std::free(h);
    else if (MappingLength(h) > std::size_t(ReusedBlockBytes))
        KeptPlanes().Give(MappingOf(h), MappingLength(h));
    else
        ReusedMappings().Give(MappingOf(h), MappingLength(h));
    p = nullptr;
}

std::int64_t BlockSize(const void* p) { return p ? HeaderOf(const_cast<void*>(p))->Size : 0; }

void MoveBytes(const void* source, std::int64_t sourceOffset, void* dest, std::int64_t destOffset, std::int64_t count) {
    if (count <= 0) return;
    std::memmove(static_cast<char*>(dest) + destOffset, static_cast<const char*>(source) + sourceOffset,
                 static_cast<std::size_t>(count));
}

void MoveElements(const void* source, std::int64_t sourceIndex, void* dest, std::int64_t destIndex, std::int64_t count,
                  TDataType dataType, std::int32_t channels) {
    std::int64_t ps = DataTypeSize(dataType, channels);
    MoveBytes(source, sourceIndex * ps, dest, destIndex * ps, count * ps);
}

void ZeroElements(void* dest, std::int64_t index, std::int64_t count, TDataType dataType, std::int32_t channels) {
    std::int64_t ps = DataTypeSize(dataType, channels);
    if (count <= 0 || ps <= 0) return;
    std::memset(static_cast<char*>(dest) + index * ps, 0, static_cast<std::size_t>(count * ps));
}

std::int64_t SetNonZeroBytes(void* buffer, std::int64_t count, std::uint8_t value) {
    auto* b = static_cast<std::uint8_t*>(buffer);
    for (std::int64_t i = 0; i < count; ++i) b[i] = b[i] ? value : 0;
    return count;
}

bool SameBytes(const void* a, const void* b, std::int64_t count) {
    if (count <= 0) return true;
    return std::memcmp(a, b, static_cast<std::size_t>(count)) == 0;
}

namespace {

// Rewrites the byte at p with the value it holds, as one locked
// read-modify-write: a writer storing into the same page meanwhile (a frame
// copied into a movie plane the page thread prepares) loses nothing, since
// the processor orders the two stores on the cache line. The C++ memory model
// calls an atomic beside a plain store a race all the same, so on x86-64 the
// instruction is written out, where the thread checker does not take it for
// one; elsewhere the atomic builtin does the same.
inline void RewriteByte(std::uintptr_t p) {
#if defined(__x86_64__)
    asm volatile("lock orb $0, %0" : "+m"(*reinterpret_cast<std::uint8_t*>(p)) : : "memory");
#else
    __atomic_fetch_or(reinterpret_cast<std::uint8_t*>(p), std::uint8_t(0), __ATOMIC_RELAXED);
#endif
}

bool TouchPages(std::uintptr_t from, std::uintptr_t to, std::uintptr_t page, const std::atomic<bool>& cancel) {
    for (std::uintptr_t at = from; at < to; at += page) {
        if ((at & ((std::uintptr_t(1) << 20) - 1)) == 0 && cancel.load(std::memory_order_relaxed)) return false;
        // the value the byte holds, written again: what a writer beside it
        // stores there is neither lost nor changed
        RewriteByte(at);
    }
    return true;
}

// MADV_POPULATE_WRITE, which kernels before 5.14 refuse; once refused, not asked again.
std::atomic<bool> PopulateRefused{false};

}  // namespace

bool PreparePagesForWriting(void* p, std::int64_t count, const std::atomic<bool>& cancel) {
    if (!p || count <= 0) return true;
    const auto page = static_cast<std::uintptr_t>(PageSize());
    // whole pages only: the partial pages at the ends map on their first write
    std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(count)) / page * page;
    constexpr std::uintptr_t kPiece = std::uintptr_t(16) << 20;
    while (from < to) {
        if (cancel.load(std::memory_order_relaxed)) return false;
        const std::uintptr_t n = to - from < kPiece ? to - from : kPiece;
#ifdef MADV_POPULATE_WRITE
        if (!PopulateRefused.load(std::memory_order_relaxed)) {
            // The first byte of the piece and of each 2 MiB in it first: where
            // huge pages are allowed, a write fault maps a whole huge page at
            // about the speed of a copy, where the system's population of a
            // huge-page area without it costs many times that (a virtual
            // machine: 45 ms against 1 ms for 8 MiB); elsewhere it maps one
            // small page of the 512 that follow.
            TouchPages(from, from + 1, page, cancel);
            TouchPages((from + kHugePage) / kHugePage * kHugePage, from + n, kHugePage, cancel);
            if (madvise(reinterpret_cast<void*>(from), n, MADV_POPULATE_WRITE) == 0) {
                from += n;
                continue;
            }
            if (errno != EINVAL) return false;  // no memory: the first writes find out
            PopulateRefused.store(true, std::memory_order_relaxed);
        }
#endif
        if (!TouchPages(from, from + n, page, cancel)) return false;
        from += n;
    }
    return true;
}

bool TouchPagesForWriting(void* p, std::int64_t count, const std::atomic<bool>& cancel) {
    if (!p || count <= 0) return true;
    const auto page = static_cast<std::uintptr_t>(PageSize());
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(count)) / page * page;
    return from >= to || TouchPages(from, to, page, cancel);
}

