#include "core/MemoryUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
namespace {

constexpr std::size_t kHeader = 16;
constexpr std::uint64_t kMapped = 1;  // BlockHeader::Flags: the block is a mapping of its own
constexpr std::size_t kHugePage = std::size_t(2) << 20;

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

bool IsMapped(std::int64_t size) { return size >= MappedBlockBytes; }

// New zero pages for a block of `size` bytes (with its header), or null.
BlockHeader* MapBlock(std::int64_t size) {
    const std::size_t page = PageSize();
    const std::size_t length = MappedLength(size);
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
    auto* h = reinterpret_cast<BlockHeader*>(base + page - kHeader);
    h->Size = size;
    h->Flags = kMapped;
    return h;
}

void* NewBlock(std::int64_t size, bool zeroFill) {
    CheckSize(size);
    BlockHeader* h = nullptr;
    if (IsMapped(size)) {
        h = MapBlock(size);  // zero already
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
        const std::size_t oldLength = MappedLength(old);
        const std::size_t length = MappedLength(size);
        if (length != oldLength) {
            void* raw = mremap(MappingOf(h), oldLength, length, MREMAP_MAYMOVE);
            if (raw == MAP_FAILED) throw EOutOfMemory();
            h = reinterpret_cast<BlockHeader*>(static_cast<char*>(raw) + PageSize() - kHeader);
        }
        h->Size = size;
        char* data = reinterpret_cast<char*>(h) + kHeader;
        // Pages added to the mapping are new (zero); only the rest of the old
        // last page may hold bytes of an earlier, longer block.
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

void ReallocBlock(void*& p, std::int64_t size) { Realloc(p, size, true); }

void ReallocBlockUnfilled(void*& p, std::int64_t size) { Realloc(p, size, false); }

void FreeBlock(void*& p) {
    if (!p) return;
    BlockHeader* h = HeaderOf(p);
    if (h->Flags & kMapped)
        munmap(MappingOf(h), MappedLength(h->Size));
    else
        std::free(h);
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

bool PreparePagesForWriting(void* p, std::int64_t count, const std::atomic<bool>& cancel) {
#ifdef MADV_POPULATE_WRITE
    if (!p || count <= 0) return true;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // whole pages only: the partial pages at the ends map on their first write
    std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(count)) / page * page;
    constexpr std::uintptr_t kPiece = std::uintptr_t(16) << 20;
    while (from < to && !cancel.load(std::memory_order_relaxed)) {
        const std::uintptr_t n = to - from < kPiece ? to - from : kPiece;
        if (madvise(reinterpret_cast<void*>(from), n, MADV_POPULATE_WRITE) != 0) return false;
        from += n;
    }
    return true;
#else
    (void)p;
    (void)count;
    (void)cancel;
    return false;
#endif
}

void AdviseHugePages(void* p, std::int64_t count) {
#ifdef MADV_HUGEPAGE
    if (!p || count <= 0) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) / kHugePage * kHugePage;
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(count)) / kHugePage * kHugePage;
    if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)count;
#endif
}
