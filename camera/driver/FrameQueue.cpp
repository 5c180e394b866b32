#include "camera/driver/FrameQueue.h"

#include <algorithm>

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
    if (FBufInit) ResetState();
    DeleteBuffer();

    Value = std::max(Value, MinimumSize);
    FBufSize = Value;
    FBuf = std::make_unique<TQueuedFrame*[]>(static_cast<std::size_t>(Value));  // zero-filled
    FReadPos = FWritePos = 0;
    FAccess = std::make_unique<TMutex>(false);
    FItemsFree = std::make_unique<TSemaphore>(Value - 1, Value);
    FItemsUsed = std::make_unique<TSemaphore>(0, Value);
    FNotEmpty = std::make_unique<TEvent>(true, false);
    FBufInit = true;
}

bool TThreadedFrameQueue::TakeAccess() {
    TWaitResult r = FAccess->Wait(AccessWait());
    // An abandoned mutex is ours all the same; the positions are only changed
    // in short steps that cannot fail half-way.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

bool TThreadedFrameQueue::PutItem(TQueuedFrame* NewItem) {
    if (!FBufInit) return false;
    if (WaitForAny({FItemsFree.get(), AbortEvent()}, FreeWait()) != WAIT_OBJECT_0) return false;
    if (!TakeAccess()) {
        FItemsFree->Release(1);  // give the slot back: it was not used
        return false;
    }
    if (!FBufInit) {
        FAccess->Release();
        return false;
    }
    FBuf[FWritePos] = NewItem;
    FWritePos = (FWritePos + 1) % FBufSize;
    FNotEmpty->Set();
    FAccess->Release();
    FItemsUsed->Release(1);
    return true;
}

TQueuedFrame* TThreadedFrameQueue::GetItem() { return TakeItem(UsedWait()); }

TQueuedFrame* TThreadedFrameQueue::PeekItem() { return TakeItem(0); }

TQueuedFrame* TThreadedFrameQueue::TakeItem(std::uint32_t Timeout) {
    if (!FBufInit) return nullptr;
    if (WaitForAny({FItemsUsed.get(), AbortEvent()}, Timeout) != WAIT_OBJECT_0) return nullptr;
    if (!TakeAccess()) {
        FItemsUsed->Release(1);  // the item stays queued
        return nullptr;
    }
    if (!FBufInit) {
        FAccess->Release();
        return nullptr;
    }
    TQueuedFrame* item = FBuf[FReadPos];
    FBuf[FReadPos] = nullptr;
    FReadPos = (FReadPos + 1) % FBufSize;
    if (FReadPos == FWritePos) FNotEmpty->Reset();
    FAccess->Release();
    FItemsFree->Release(1);
    return item;
}

std::size_t TThreadedFrameQueue::BlockedThreads() const {
    return FItemsFree->WaitingThreads() + FItemsUsed->WaitingThreads();
}

bool TThreadedFrameQueue::IsEmpty() { return !FBufInit || !FNotEmpty->IsSet(); }

void TThreadedFrameQueue::ResetState() {
    if (!FBufInit) return;
    // Closing the objects wakes every thread blocked in PutItem or TakeItem
    // (their waits fail), and every later wait fails at once; the objects
    // themselves live on until the next SetSize or the destructor.
    bool owned = TakeAccess();
    FBufInit = false;
    FReadPos = FWritePos = 0;
    if (owned) FAccess->Release();
    FItemsFree->Close();
    FItemsUsed->Close();
    FNotEmpty->Close();
    FAccess->Close();
}

void TThreadedFrameQueue::DeleteBuffer() {
    FBufSize = 0;
    FBuf.reset();
}
