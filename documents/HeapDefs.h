#pragma once
// Block heaps: a small allocator of variable-sized blocks inside one linear
// byte store, addressed by handles instead of pointers. Allocation is first
// fit over the holes, neighbouring holes merge, and the store never passes
// the heap's size. The undo store keeps every step in one such heap, in
// memory (TMemoryHeap) or in a private page file (TFileHeap).
//
// THeap is the bookkeeping: the used blocks in allocation order, the holes
// below the top in the order they arose, the top and the high water. Blocks
// carry no header in the store. Invariants: used and free blocks never
// overlap and lie below the top; no hole ends at the top (that space goes
// back to the top); handles are positive and unique among used blocks.
//
// Running out of room is no error: AllocBuf answers 0, ReallocBuf false.
// Failures of the store (disk full, out of memory) raise EReadError or
// EWriteError with the reason. Callers of Read and Write stay inside their
// block; the heap checks only the handle. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ObjectDefs.h"

struct THeapBlock {
    NativeInt StartAddr = 0;
    NativeInt EndAddr = 0;  // one past the last byte
    NativeInt Handle = 0;
    NativeInt Size() const { return EndAddr - StartAddr; }
};
using THeapList = std::vector<THeapBlock>;

class THeap : public TObject {
public:
    THeap() = default;
    ~THeap() override;

    // A new block of nBytes by first fit; 0 when there is no room (or nBytes
    // is negative). A request of 0 bytes gives a handle of an empty block.
    virtual NativeInt AllocBuf(NativeInt nBytes);
    // Resizes a block keeping its handle; false for an unknown handle. A
    // shrunk block keeps its first nBytes. A grown block is freed and made
    // anew: its contents are NOT carried over, the caller writes it again.
    // When the larger size does not fit, the block keeps its old size (again
    // without its contents) and the answer is false.
    virtual bool ReallocBuf(NativeInt Handle, NativeInt nBytes);
    // Frees the block and merges it with its neighbouring holes; an unknown
    // handle is ignored.
    virtual void FreeBuf(NativeInt Handle);
    // Moves count bytes between the block (from offset) and memory; the count
    // moved, 0 for an unknown handle.
    virtual NativeInt Read(NativeInt Handle, NativeInt Offset, NativeInt Count, void* Dest) = 0;
    virtual NativeInt Write(NativeInt Handle, NativeInt Offset, NativeInt Count, const void* Source) = 0;

    // The sum of the holes and Unused; 0 without a heap.
    virtual NativeInt MemAvail() const;
    // The largest single request that can succeed.
    virtual NativeInt MaxAvail() const;
    // The room above the top.
    virtual NativeInt Unused() const;
    virtual NativeInt HeapPtr() const;
    // The highest top ever reached: the bytes of the store ever handed out.
    virtual NativeInt Committed() const;
    // Moves the used blocks down, in the order of their addresses, so that
    // they lie one after the other from address 0; no hole remains.
    virtual void DefragHeap();
    // The block's size; 0 for an unknown handle.
    virtual NativeInt SizeOfBuf(NativeInt Handle) const;
    NativeInt HeapSize() const { return FHeapSize; }
    // Accepted only when positive and not below the top.
    virtual void SetHeapSize(NativeInt Value);
    // Empties the heap and makes it MaxSize bytes large.
    virtual bool CreateHeap(NativeInt MaxSize);
    // Empties both lists and sets the sizes and addresses to 0.
    virtual void ReleaseHeap();

    const THeapList& UsedList() const { return FUsedList; }
    const THeapList& FreeList() const { return FFreeList; }

protected:
    // Copies count bytes of the store from one address to another; the
    // ranges may overlap.
    virtual void MoveData(NativeInt Source, NativeInt Dest, NativeInt Count) = 0;
    // The top came down to Top: nothing above it is kept. The base does nothing.
    virtual void TopLowered(NativeInt Top);
    // The used block of the handle, or nil.
    const THeapBlock* FindUsed(NativeInt Handle) const;

    NativeInt FHeapSize = 0;
    NativeInt FHeapOrg = 0;
    NativeInt FHeapPtr = 0;
    NativeInt FHeapEnd = 0;
    NativeInt FHighWater = 0;
    THeapList FUsedList;
    THeapList FFreeList;
    NativeInt FHandle = 0;  // the last handle given out

private:
    NativeInt NextHandle();
    // Gives [a, b) back: merges with the holes beside it, then lowers the top
    // or records the hole.
    void FreeRange(NativeInt a, NativeInt b);
    NativeInt UsedIndex(NativeInt Handle) const;
};

// A linear byte store addressed by 64-bit positions. Reads and writes move the
// whole count or raise (EReadError, EWriteError, with the reason); bytes never
// written read as zero.
class THeapStore {
public:
    virtual ~THeapStore() = default;
    virtual void ReadAt(std::int64_t Position, void* Buffer, std::int64_t Count) = 0;
    virtual void WriteAt(std::int64_t Position, const void* Buffer, std::int64_t Count) = 0;
    // Nothing at or above Top is needed any more: the store may give it back.
    virtual void Trim(std::int64_t Top) = 0;
};

// A heap whose bytes live in a store, at their addresses.
class TStreamHeap : public THeap {
public:
    TStreamHeap(std::unique_ptr<THeapStore> Stream, NativeInt MaxSize);
    ~TStreamHeap() override;

    NativeInt Read(NativeInt Handle, NativeInt Offset, NativeInt Count, void* Dest) override;
    NativeInt Write(NativeInt Handle, NativeInt Offset, NativeInt Count, const void* Source) override;
    // Frees the store, then empties the heap.
    void ReleaseHeap() override;

protected:
    void MoveData(NativeInt Source, NativeInt Dest, NativeInt Count) override;
    void TopLowered(NativeInt Top) override;

    std::unique_ptr<THeapStore> FStream;
};

// A heap in the process's memory. The memory is taken in pieces as blocks are
// written and given back when the top comes down.
class TMemoryHeap : public TStreamHeap {
public:
    explicit TMemoryHeap(NativeInt MaxSize);
};

// A heap in a page file, reached only through its open descriptor with
// positioned reads and writes. The file never grows past the heap's size.
class TFileHeap : public TStreamHeap {
public:
    // Takes over the open descriptor of the page file named FileName.
    TFileHeap(int Handle, std::string FileName, NativeInt MaxSize);
    // A new page file in the temporary folder (mode 0600, its name beginning
    // with Prefix), removed from the folder at once so that no exit or crash
    // leaves it behind; nil when it cannot be made.
    static std::unique_ptr<TFileHeap> CreatePageFile(const std::string& Prefix, NativeInt MaxSize);

    // The name the page file had when it was made.
    const std::string& FileName() const { return FName; }
    // The page file's descriptor; -1 once the heap is released.
    int Handle() const;

private:
    std::string FName;
};
