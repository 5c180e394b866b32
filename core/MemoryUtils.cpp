#include "core/MemoryUtils.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "core/TypeUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"

// Each block carries a small header with its size, so that a reallocation can
// zero the part it adds. The header keeps the payload 16-byte aligned.
namespace {

constexpr std::size_t kHeader = 16;

struct alignas(16) BlockHeader {
    std::int64_t Size;
    std::int64_t Reserved;
};
static_assert(sizeof(BlockHeader) == kHeader);

BlockHeader* HeaderOf(void* p) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - kHeader); }

void CheckSize(std::int64_t size) {
    if (size < 0 || size > GetMemoryLimit()) throw EOutOfMemory();
}

}  // namespace

std::int64_t GetMemoryLimit() { return GetMemoryStatus().AvailablePhysical * MemoryLimitPercent / 100; }

void* AllocBlock(std::int64_t size) {
    CheckSize(size);
    void* raw = std::calloc(1, kHeader + static_cast<std::size_t>(size));
    if (!raw) throw EOutOfMemory();
    auto* h = static_cast<BlockHeader*>(raw);
    h->Size = size;
    return static_cast<char*>(raw) + kHeader;
}

namespace {

void* AllocBlockUnfilled(std::int64_t size) {
    CheckSize(size);
    void* raw = std::malloc(kHeader + static_cast<std::size_t>(size));
    if (!raw) throw EOutOfMemory();
    auto* h = static_cast<BlockHeader*>(raw);
    h->Size = size;
    h->Reserved = 0;
    return static_cast<char*>(raw) + kHeader;
}

void Realloc(void*& p, std::int64_t size, bool zeroFill) {
    if (!p) {
        if (size > 0) p = zeroFill ? AllocBlock(size) : AllocBlockUnfilled(size);
        else if (size < 0) throw EOutOfMemory();
        return;
    }
    if (size == 0) {
        FreeBlock(p);
        return;
    }
    CheckSize(size);
    BlockHeader* h = HeaderOf(p);
    std::int64_t old = h->Size;
    void* raw = std::realloc(h, kHeader + static_cast<std::size_t>(size));
    if (!raw) throw EOutOfMemory();
    h = static_cast<BlockHeader*>(raw);
    h->Size = size;
    char* data = static_cast<char*>(raw) + kHeader;
    if (zeroFill && size > old) std::memset(data + old, 0, static_cast<std::size_t>(size - old));
    p = data;
}

}  // namespace

void ReallocBlock(void*& p, std::int64_t size) { Realloc(p, size, true); }

void ReallocBlockUnfilled(void*& p, std::int64_t size) { Realloc(p, size, false); }

void FreeBlock(void*& p) {
    if (!p) return;
    std::free(HeaderOf(p));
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
