#include "camera/driver/FrameQueue.h"

#include <algorithm>

// The ring of one size. Calls keep it alive while they use it, so a resize
// never frees what a running call holds.
struct TThreadedFrameQueue::TRing {
    explicit TRing(std::int32_t size)
        : Size(size), Buf(std::make_unique<TQueuedFrame*[]>(static_cast<std::size_t>(size))),  // zero-filled
          ItemsFree(size - 1, size), ItemsUsed(0, size) {}

    const std::int32_t Size;
    std::unique_ptr<TQueuedFrame*[]> Buf;
    std::int32_t ReadPos = 0;   // guarded by Access
    std::int32_t WritePos = 0;  // guarded by Access
    std::atomic<bool> Open{true};
    TSemaphore ItemsFree;
    TSemaphore ItemsUsed;
    TMutex Access{false};
};

TThreadedFrameQueue::TThreadedFrameQueue(std::int32_t InitSize) {
    SetSize(InitSize < 1 ? DefaultSize : InitSize);
}

TThreadedFrameQueue::~TThreadedFrameQueue() {
    ResetState();
    DeleteBuffer();
}

void TThreadedFrameQueue::SetAbortEvent(TEvent* event) {
    FAbort.store(event ? event : &FOwnAbort, std::memory_order_release);
}

void TThreadedFrameQueue::SetSize(std::int32_t Value) {
    ResetState();
    DeleteBuffer();
    Value = std::max(Value, MinimumSize);
    FNotEmpty.Reset();  // the old ring is closed: nothing sets it any more
    SetRing(std::make_shared<TRing>(Value));
    FBufSize.store(Value, std::memory_order_release);
}

std::shared_ptr<TThreadedFrameQueue::TRing> TThreadedFrameQueue::Ring() const {
    std::lock_guard lock(FRingLock);
    return FRing;
}

void TThreadedFrameQueue::SetRing(std::shared_ptr<TRing> ring) {
    std::lock_guard lock(FRingLock);
    FRing.swap(ring);  // the old ring is released with `ring`, after the lock
}

bool TThreadedFrameQueue::TakeAccess(TRing& ring) {
    TWaitResult r = ring.Access.Wait(AccessWait());
    // An abandoned mutex is ours all the same; the positions are only changed
    // in short steps that cannot fail half-way.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

bool TThreadedFrameQueue::PutItem(TQueuedFrame* NewItem) {
    const std::shared_ptr<TRing> ring = Ring();
    if (!ring || !ring->Open) return false;
    if (WaitForAny({&ring->ItemsFree, AbortEvent()}, FreeWait()) != WAIT_OBJECT_0) return false;
    if (!TakeAccess(*ring)) {
        ring->ItemsFree.Release(1);  // give the slot back: it was not used
        return false;
    }
    if (!ring->Open) {
        ring->Access.Release();
        return false;
    }
    ring->Buf[ring->WritePos] = NewItem;
    ring->WritePos = (ring->WritePos + 1) % ring->Size;
    FNotEmpty.Set();
    ring->Access.Release();
    ring->ItemsUsed.Release(1);
    return true;
}

TQueuedFrame* TThreadedFrameQueue::GetItem() { return TakeItem(UsedWait()); }

TQueuedFrame* TThreadedFrameQueue::PeekItem() { return TakeItem(0); }

TQueuedFrame* TThreadedFrameQueue::TakeItem(std::uint32_t Timeout) {
    const std::shared_ptr<TRing> ring = Ring();
    if (!ring || !ring->Open) return nullptr;
    if (WaitForAny({&ring->ItemsUsed, AbortEvent()}, Timeout) != WAIT_OBJECT_0) return nullptr;
    if (!TakeAccess(*ring)) {
        ring->ItemsUsed.Release(1);  // the item stays queued
        return nullptr;
    }
    if (!ring->Open) {
        ring->Access.Release();
        return nullptr;
    }
    TQueuedFrame* item = ring->Buf[ring->ReadPos];
    ring->Buf[ring->ReadPos] = nullptr;
    ring->ReadPos = (ring->ReadPos + 1) % ring->Size;
    if (ring->ReadPos == ring->WritePos) FNotEmpty.Reset();
    ring->Access.Release();
    ring->ItemsFree.Release(1);
    return item;
}

std::size_t TThreadedFrameQueue::BlockedThreads() const {
    const std::shared_ptr<TRing> ring = Ring();
    return ring ? ring->ItemsFree.WaitingThreads() + ring->ItemsUsed.WaitingThreads() : 0;
}

bool TThreadedFrameQueue::IsEmpty() {
    const std::shared_ptr<TRing> ring = Ring();
    return !ring || !ring->Open || !FNotEmpty.IsSet();
}

void TThreadedFrameQueue::ResetState() {
    const std::shared_ptr<TRing> ring = Ring();
    if (!ring || !ring->Open) return;
    // Closing the ring's objects wakes every thread blocked in PutItem or
    // TakeItem (their waits fail), and every later wait on them fails at once.
    // The ring itself lives until the last call that holds it returns.
    const bool owned = TakeAccess(*ring);
    ring->Open = false;
    FNotEmpty.Reset();
    if (owned) ring->Access.Release();
    ring->ItemsFree.Close();
    ring->ItemsUsed.Close();
    ring->Access.Close();
}

void TThreadedFrameQueue::DeleteBuffer() {
    FBufSize.store(0, std::memory_order_release);
    SetRing(nullptr);
}
