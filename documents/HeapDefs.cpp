/*
 * Hands out blocks of a linear byte store and keeps their bytes in memory or in a page file. THeap
 * decides on addresses alone and never touches the bytes; TStreamHeap adds a block's address to
 * the caller's offset and passes the transfer to its store. Whenever the top of the heap comes
 * down, TopLowered tells the store, which may then drop what lies above. The bookkeeping is
 * changed in place, so pointers and references into the two lists hold only until the next change
 * of that list.
 */
#include "documents/HeapDefs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/MemoryUtils.h"
#include "core/SystemUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/io/Stream.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SHeapReadError, "The undo data could not be read: %s");
RESOURCE_STRING(SHeapWriteError, "The undo data could not be written: %s");

namespace {

// The most one system call moves; larger transfers go in pieces of this size.
constexpr std::int64_t IoPiece = std::int64_t(256) << 20;
// The buffer through which MoveData copies.
constexpr std::int64_t MoveBufferSize = std::int64_t(8) << 20;

// The error number comes in as an argument, so calls made while the message is built cannot
// replace it through errno.
[[noreturn]] void RaiseRead(int error) {
    throw EReadError(Format(LoadResString(SHeapReadError), {SysErrorMessage(error)}));
}
[[noreturn]] void RaiseWrite(int error) {
    throw EWriteError(Format(LoadResString(SHeapWriteError), {SysErrorMessage(error)}));
}

// Memory in pieces of 4 MiB, each taken on its first write and given back
// when the top comes down below it. A piece is a block of core/MemoryUtils:
// a mapping of its own, whose pages are made on their first write, so that
// untouched pages cost nothing (a heap's calloc would clear memory it reuses).
class TMemoryStore : public THeapStore {
public:
    static constexpr std::int64_t ChunkSize = std::int64_t(4) << 20;

    void ReadAt(std::int64_t Position, void* Buffer, std::int64_t Count) override {
        auto* out = static_cast<std::uint8_t*>(Buffer);
        Walk(Position, Count, [&](std::size_t chunk, std::int64_t offset, std::int64_t n) {
            // A piece past the end of the list, or one skipped by a write further up, has no
            // memory and reads as zeros.
            if (chunk < FChunks.size() && FChunks[chunk])
                std::memcpy(out, FChunks[chunk].get() + offset, static_cast<std::size_t>(n));
            else
                std::memset(out, 0, static_cast<std::size_t>(n));
            out += n;
        });
    }

    void WriteAt(std::int64_t Position, const void* Buffer, std::int64_t Count) override {
        const auto* in = static_cast<const std::uint8_t*>(Buffer);
        Walk(Position, Count, [&](std::size_t chunk, std::int64_t offset, std::int64_t n) {
            // Growing the list makes empty entries only; memory is taken just for the piece being
            // written.
            if (chunk >= FChunks.size()) FChunks.resize(chunk + 1);
            if (!FChunks[chunk]) {
                void* p = nullptr;
                try {
                    p = AllocBlock(ChunkSize);
                } catch (const EOutOfMemory&) {
                    // Lack of memory is reported as a write error, so callers meet the same
                    // exception type as with a full disk.
                    RaiseWrite(ENOMEM);
                }
                FChunks[chunk].reset(static_cast<std::uint8_t*>(p));
            }
            std::memcpy(FChunks[chunk].get() + offset, in, static_cast<std::size_t>(n));
            in += n;
        });
    }

    void Trim(std::int64_t Top) override {
        // Rounds up, so the piece that holds the top stays: a top of 5 MiB keeps two pieces, 4 MiB
        // one, 0 none. Bytes above the top inside the last kept piece stay as they were.
        const std::size_t keep = static_cast<std::size_t>((Top + ChunkSize - 1) / ChunkSize);
        if (keep < FChunks.size()) FChunks.resize(keep);
    }

private:
    struct TFree {
        void operator()(std::uint8_t* p) const {
            void* block = p;
            FreeBlock(block);
        }
    };

    // Splits a range at the piece borders and calls f once per part. A range of 300 bytes that
    // starts 100 bytes before the first border gives 100 bytes at the end of piece 0 and 200 at
    // the start of piece 1.
    template <class F>
    static void Walk(std::int64_t Position, std::int64_t Count, F&& f) {
        while (Count > 0) {
            const std::size_t chunk = static_cast<std::size_t>(Position / ChunkSize);
            const std::int64_t offset = Position % ChunkSize;
            const std::int64_t n = std::min(Count, ChunkSize - offset);
            f(chunk, offset, n);
            Position += n;
            Count -= n;
        }
    }

    std::vector<std::unique_ptr<std::uint8_t, TFree>> FChunks;
};

// A page file reached through its descriptor with 64-bit positioned reads and
// writes. Bytes past the file's end read as zero (blocks may be read before
// they are written whole).
class TPageFileStore : public THeapStore {
public:
    explicit TPageFileStore(int Handle) : FHandle(Handle) {}
    ~TPageFileStore() override {
        if (FHandle >= 0) ::close(FHandle);
    }

    int Handle() const { return FHandle; }

    void ReadAt(std::int64_t Position, void* Buffer, std::int64_t Count) override {
        auto* out = static_cast<std::uint8_t*>(Buffer);
        while (Count > 0) {
            // A call may move fewer bytes than asked, so the loop goes on from where it stopped;
            // one interrupted by a signal is simply repeated.
            const ssize_t n = ::pread(FHandle, out, static_cast<std::size_t>(std::min(Count, IoPiece)), Position);
            if (n < 0) {
                if (errno == EINTR) continue;
                RaiseRead(errno);
            }
            if (n == 0) {  // past the end of the file: never written
                std::memset(out, 0, static_cast<std::size_t>(Count));
                return;
            }
            out += n;
            Position += n;
            Count -= n;
        }
    }

    void WriteAt(std::int64_t Position, const void* Buffer, std::int64_t Count) override {
        const auto* in = static_cast<const std::uint8_t*>(Buffer);
        while (Count > 0) {
            const ssize_t n = ::pwrite(FHandle, in, static_cast<std::size_t>(std::min(Count, IoPiece)), Position);
            if (n < 0) {
                if (errno == EINTR) continue;
                RaiseWrite(errno);
            }
            // No progress counts as a full disk; without this the loop would never end.
            if (n == 0) RaiseWrite(ENOSPC);
            in += n;
            Position += n;
            Count -= n;
        }
    }

    // The file keeps its pages (bounded by the heap's size) for the blocks to
    // come: writing over them costs less than giving them back and taking
    // them anew.
    void Trim(std::int64_t) override {}

private:
    int FHandle;
};

}  // namespace

// ---- THeap

THeap::~THeap() {
    // The qualified call avoids virtual dispatch in a destructor. TStreamHeap's destructor has
    // already set the size to 0, so nothing is done twice.
    if (FHeapSize > 0) THeap::ReleaseHeap();
}

NativeInt THeap::NextHandle() {
    // handles go up; after the largest one they start again at 1, passing over
    // those still in use
    for (;;) {
        FHandle = FHandle < std::numeric_limits<NativeInt>::max() ? FHandle + 1 : 1;
        if (FHandle <= 0) FHandle = 1;
        // Each candidate is checked against the used blocks, so after the numbering wraps round a
        // long-lived block still keeps its handle to itself.
        if (UsedIndex(FHandle) < 0) return FHandle;
    }
}

NativeInt THeap::UsedIndex(NativeInt Handle) const {
    for (std::size_t i = 0; i < FUsedList.size(); ++i)
        if (FUsedList[i].Handle == Handle) return static_cast<NativeInt>(i);
    return -1;
}

const THeapBlock* THeap::FindUsed(NativeInt Handle) const {
    const NativeInt i = UsedIndex(Handle);
    // The pointer goes into the list itself and is valid only until a block is added or removed.
    return i < 0 ? nullptr : &FUsedList[static_cast<std::size_t>(i)];
}

NativeInt THeap::AllocBuf(NativeInt nBytes) {
    if (nBytes < 0 || FHeapSize <= 0) return 0;
    THeapBlock block;
    bool found = false;
    // The first hole large enough gives up its lower end: 50 bytes from a hole [100, 300) become
    // the block [100, 150) and leave [150, 300). A hole used up is removed, so the list holds no
    // empty holes.
    for (std::size_t i = 0; i < FFreeList.size(); ++i) {
        THeapBlock& hole = FFreeList[i];
        if (hole.Size() >= nBytes) {
            block.StartAddr = hole.StartAddr;
            block.EndAddr = hole.StartAddr + nBytes;
            hole.StartAddr += nBytes;
            if (hole.Size() == 0) FFreeList.erase(FFreeList.begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
            break;
        }
    }
    if (!found) {
        // With no fitting hole the block goes on top; too little room there is an answer of 0,
        // with nothing changed.
        if (Unused() < nBytes) return 0;
        block.StartAddr = FHeapPtr;
        block.EndAddr = FHeapPtr + nBytes;
        FHeapPtr = block.EndAddr;
        FHighWater = std::max(FHighWater, FHeapPtr);
    }
    block.Handle = NextHandle();
    FUsedList.push_back(block);
    return block.Handle;
}

// Grows [a, b) over the holes that touch it, taking them off the list. With holes [0, 100) and
// [200, 300) and the top at 400, freeing [100, 200) first moves a to 0, then b to 300, and records
// the single hole [0, 300). Each bound is read before the erase, which ends the life of the
// reference.
void THeap::FreeRange(NativeInt a, NativeInt b) {
    for (std::size_t i = 0; i < FFreeList.size();) {
        const THeapBlock& hole = FFreeList[i];
        if (hole.StartAddr == b && hole.Size() > 0) {
            b = hole.EndAddr;
            FFreeList.erase(FFreeList.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;  // the merged range may now touch a hole already passed
        } else if (hole.EndAddr == a && hole.Size() > 0) {
            a = hole.StartAddr;
            FFreeList.erase(FFreeList.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    // A range that reaches the top is never listed as a hole; the top drops to its start, which
    // includes a hole merged in below it.
    if (b == FHeapPtr) {
        FHeapPtr = a;
        TopLowered(a);
    } else if (b > a) {
        FFreeList.push_back({a, b, 0});
    }
}

void THeap::FreeBuf(NativeInt Handle) {
    const NativeInt i = UsedIndex(Handle);
    if (i < 0) return;
    // Copied, because the entry is erased before its range is given back.
    const THeapBlock block = FUsedList[static_cast<std::size_t>(i)];
    FUsedList.erase(FUsedList.begin() + i);
    FreeRange(block.StartAddr, block.EndAddr);
}

bool THeap::ReallocBuf(NativeInt Handle, NativeInt nBytes) {
    const NativeInt i = UsedIndex(Handle);
    if (i < 0 || nBytes < 0) return false;
    THeapBlock& block = FUsedList[static_cast<std::size_t>(i)];
    const NativeInt size = block.Size();
    if (nBytes == size) return true;
    if (nBytes < size) {
        const NativeInt tail = block.StartAddr + nBytes;
        // The old end is kept before the block is cut, since the range from the new end up to it
        // is what goes back.
        const NativeInt end = block.EndAddr;
        block.EndAddr = tail;
        FreeRange(tail, end);
        return true;
    }
    // growing: free, then take the first place that fits the new size (or
    // the old one again); the block keeps its handle and its list position
    const THeapBlock old = block;
    FUsedList.erase(FUsedList.begin() + i);
    FreeRange(old.StartAddr, old.EndAddr);
    // Asked after the block is freed, so its own space counts together with the holes beside it. A
    // block [0, 100) followed by a hole [100, 250) can therefore grow to 200 bytes where it lies.
    const bool fits = MaxAvail() >= nBytes;
    // AllocBuf draws a new handle that is thrown away below; putting the counter back keeps a
    // resize from using up a number.
    const NativeInt savedHandle = FHandle;
    // the old size always fits again where it lay
    const NativeInt h = AllocBuf(fits ? nBytes : size);
    FHandle = savedHandle;
    if (h == 0) return false;
    THeapBlock moved = FUsedList.back();
    FUsedList.pop_back();
    moved.Handle = Handle;
    FUsedList.insert(FUsedList.begin() + i, moved);
    return fits;
}

NativeInt THeap::MemAvail() const {
    if (FHeapSize <= 0) return 0;
    // The sum need not be available in one piece: holes of 100 and 50 with 30 above the top give
    // 180 here, but 100 from MaxAvail.
    NativeInt sum = Unused();
    for (const THeapBlock& hole : FFreeList) sum += hole.Size();
    return sum;
}

NativeInt THeap::MaxAvail() const {
    NativeInt best = Unused();
    for (const THeapBlock& hole : FFreeList) best = std::max(best, hole.Size());
    return best;
}

NativeInt THeap::Unused() const { return FHeapEnd - FHeapPtr; }
NativeInt THeap::HeapPtr() const { return FHeapPtr; }
NativeInt THeap::Committed() const { return FHighWater; }

NativeInt THeap::SizeOfBuf(NativeInt Handle) const {
    const THeapBlock* block = FindUsed(Handle);
    return block ? block->Size() : 0;
}

void THeap::SetHeapSize(NativeInt Value) {
    // A size below the top would cut off blocks in use, so it is ignored without notice.
    if (Value > 0 && Value >= FHeapPtr) FHeapSize = FHeapEnd = Value;
}

bool THeap::CreateHeap(NativeInt MaxSize) {
    ReleaseHeap();
    FHeapSize = FHeapEnd = std::max<NativeInt>(MaxSize, 0);
    FHeapOrg = FHeapPtr = FHighWater = 0;
    return true;
}

void THeap::ReleaseHeap() {
    // FHandle is left alone, so numbering goes on after a release instead of starting again with
    // handles that callers may still hold.
    FUsedList.clear();
    FFreeList.clear();
    FHeapSize = FHeapOrg = FHeapPtr = FHeapEnd = FHighWater = 0;
}

void THeap::DefragHeap() {
    if (FUsedList.empty() || FFreeList.empty()) return;
    std::vector<std::size_t> order(FUsedList.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices rather than the list, which stays in allocation order. Going from the lowest
    // address up, each block moves down or stays, so it cannot overwrite one still waiting: [100,
    // 200) and [300, 350) become [0, 100) and [100, 150), with the top at 150.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return FUsedList[a].StartAddr < FUsedList[b].StartAddr; });
    NativeInt top = FHeapOrg;
    for (std::size_t i : order) {
        THeapBlock& block = FUsedList[i];
        const NativeInt size = block.Size();
        if (block.StartAddr != top && size > 0) MoveData(block.StartAddr, top, size);
        block.StartAddr = top;
        block.EndAddr = top + size;
        top += size;
    }
    FFreeList.clear();
    FHeapPtr = top;
    TopLowered(top);
}

void THeap::TopLowered(NativeInt) {}

// ---- TStreamHeap

TStreamHeap::TStreamHeap(std::unique_ptr<THeapStore> Stream, NativeInt MaxSize) {
    // CreateHeap calls ReleaseHeap, which frees the store, so the store may be taken over only
    // afterwards.
    CreateHeap(MaxSize);
    FStream = std::move(Stream);
}

TStreamHeap::~TStreamHeap() { TStreamHeap::ReleaseHeap(); }

NativeInt TStreamHeap::Read(NativeInt Handle, NativeInt Offset, NativeInt Count, void* Dest) {
    const THeapBlock* block = FindUsed(Handle);
    if (!block || !FStream || Count <= 0) return 0;
    // Only the handle has been checked; an offset or count beyond the block would reach into its
    // neighbours. The store moves everything or raises, so the full count is returned.
    FStream->ReadAt(block->StartAddr + Offset, Dest, Count);
    return Count;
}

NativeInt TStreamHeap::Write(NativeInt Handle, NativeInt Offset, NativeInt Count, const void* Source) {
    const THeapBlock* block = FindUsed(Handle);
    if (!block || !FStream || Count <= 0) return 0;
    FStream->WriteAt(block->StartAddr + Offset, Source, Count);
    return Count;
}

void TStreamHeap::ReleaseHeap() {
    FStream.reset();
    THeap::ReleaseHeap();
}

void TStreamHeap::MoveData(NativeInt Source, NativeInt Dest, NativeInt Count) {
    if (!FStream || Count <= 0 || Source == Dest) return;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(Count, MoveBufferSize)));
    const NativeInt piece = static_cast<NativeInt>(buffer.size());
    if (Dest < Source) {
        // downwards: front to back, so no piece overwrites bytes not yet moved
        for (NativeInt done = 0; done < Count;) {
            const NativeInt n = std::min(piece, Count - done);
            FStream->ReadAt(Source + done, buffer.data(), n);
            FStream->WriteAt(Dest + done, buffer.data(), n);
            done += n;
        }
    } else {
        // Upwards the copy runs back to front, for the same reason. Moving 20 MiB through the 8
        // MiB buffer handles the parts starting at 12, 4 and 0 MiB, the last one 4 MiB long.
        for (NativeInt left = Count; left > 0;) {
            const NativeInt n = std::min(piece, left);
            left -= n;
            FStream->ReadAt(Source + left, buffer.data(), n);
            FStream->WriteAt(Dest + left, buffer.data(), n);
        }
    }
}

void TStreamHeap::TopLowered(NativeInt Top) {
    if (FStream) FStream->Trim(Top);
}

// ---- TMemoryHeap, TFileHeap

TMemoryHeap::TMemoryHeap(NativeInt MaxSize) : TStreamHeap(std::make_unique<TMemoryStore>(), MaxSize) {}

TFileHeap::TFileHeap(int Handle, std::string FileName, NativeInt MaxSize)
    : TStreamHeap(std::make_unique<TPageFileStore>(Handle), MaxSize), FName(std::move(FileName)) {}

int TFileHeap::Handle() const {
    const auto* file = dynamic_cast<const TPageFileStore*>(FStream.get());
    // Once the heap is released the store pointer is null, the cast gives null too, and the answer
    // is -1.
    return file ? file->Handle() : -1;
}

std::unique_ptr<TFileHeap> TFileHeap::CreatePageFile(const std::string& Prefix, NativeInt MaxSize) {
    TTempFile file = CreateTempFile(Prefix);
    if (file.Handle < 0) return nullptr;
    // the name goes at once: the data is reached only through the descriptor
    // and vanishes with it, whatever way the program ends
    if (::unlink(file.Name.c_str()) != 0) {
        ::close(file.Handle);
        // No store owns the descriptor yet, so it had to be closed here by hand.
        return nullptr;
    }
    // From here on the store owns the descriptor and closes it when the heap is released or
    // destroyed. The name is kept as information only, since it no longer leads to the file.
    return std::make_unique<TFileHeap>(file.Handle, std::move(file.Name), MaxSize);
}
