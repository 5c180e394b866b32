#pragma once
// The frame queue between the driver's movie callback (the producer) and the
// camera's frame-processing thread (the consumer): a bounded first-in
// first-out ring of pointers to queued frames, guarded by a mutex, with
// counting semaphores for free and used slots and a manual-reset event that is
// set while the queue holds an item, so that the consumer can wait for frames
// together with its other events.
//
// A queue of size n holds at most n - 1 items. The queue holds pointers only;
// it never frees what they point to: a producer whose PutItem fails still owns
// its frame.
//
// Waiting for a free slot or for an item ends early when the abort event is
// set. The queue has an abort event of its own, so that a producer blocked on a
// full queue can always be released; the owner may put its own event in its
// place (for example the event that aborts a capture), and must set it when
// the capture stops or aborts.
//
// Resizing while producers and consumers run is safe: each call works on the
// ring it found when it started, which lives as long as any call holds it; a
// resize closes the old ring, so that callers blocked in it return (a put
// refused, no item), and later calls use the new ring. The not-empty event is
// the same object for the life of the queue, so a worker may keep its pointer
// across resizes. Destroying the queue wakes blocked callers too; the owner
// lets no new call start meanwhile and ends its threads before the queue goes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "camera/driver/ZorvikAPI.h"
#include "core/ArrayDefs.h"
#include "platform/kernel/KernelObjects.h"

// One captured movie frame on its way from the driver callback to the movie
// worker; allocated by the callback, freed by the worker.
struct TQueuedFrame {
    TArray Frame;                // owned, unless InMovie
    TZorvikFrameInfo FrameInfo;  // the driver's frame information, TimeStamp in nanoseconds
    // The callback wrote the frame straight into its plane of the movie:
    // Frame describes that plane and owns nothing.
    bool InMovie = false;
};

// The movie worker's list of frames for movies without a preset frame count.
struct TFrameNode {
    TFrameNode* Next = nullptr;
    TQueuedFrame QueuedFrame;  // only Frame is used
};

class TThreadedFrameQueue {
public:
    static constexpr std::int32_t DefaultSize = 10000;
    static constexpr std::int32_t MinimumSize = 2;
    static constexpr std::uint32_t DefaultAccessWait = 1000;

    // A queue of InitSize slots, or of DefaultSize when InitSize < 1.
    explicit TThreadedFrameQueue(std::int32_t InitSize = DefaultSize);
    virtual ~TThreadedFrameQueue();
    TThreadedFrameQueue(const TThreadedFrameQueue&) = delete;
    TThreadedFrameQueue& operator=(const TThreadedFrameQueue&) = delete;

    std::int32_t Size() const { return FBufSize.load(std::memory_order_acquire); }
    // Makes a new, empty ring of max(Value, MinimumSize) slots; the items
    // queued before are forgotten (not freed) and blocked callers return.
    virtual void SetSize(std::int32_t Value);

    // Time-outs in milliseconds (INFINITE waits for ever): for a free slot
    // (PutItem), for an item (GetItem) and for the mutex.
    std::uint32_t FreeWait() const { return FFreeWait.load(std::memory_order_relaxed); }
    void SetFreeWait(std::uint32_t ms) { FFreeWait.store(ms, std::memory_order_relaxed); }
    std::uint32_t UsedWait() const { return FUsedWait.load(std::memory_order_relaxed); }
    void SetUsedWait(std::uint32_t ms) { FUsedWait.store(ms, std::memory_order_relaxed); }
    std::uint32_t AccessWait() const { return FAccessWait.load(std::memory_order_relaxed); }

    // The event that ends waits early: the queue's own unless the owner set
    // another. Setting null restores the queue's own event.
    TEvent* AbortEvent() const { return FAbort.load(std::memory_order_acquire); }
    void SetAbortEvent(TEvent* event);
    // Set while the queue holds at least one item; one object for the queue's life.
    TEvent* NotEmptyEvent() const { return &FNotEmpty; }

    // Appends an item, waiting up to FreeWait for a free slot. False when no
    // slot came free in time, the abort event was set while waiting, or the
    // queue was reset.
    virtual bool PutItem(TQueuedFrame* NewItem);
    // Takes the oldest item, waiting up to UsedWait; null when none came.
    virtual TQueuedFrame* GetItem();
    // Takes the oldest item without waiting; null when the queue is empty.
    virtual TQueuedFrame* PeekItem();
    virtual bool FrameReady() { return !IsEmpty(); }
    virtual bool IsEmpty();

    // The number of threads blocked waiting for a slot or an item (diagnostics).
    std::size_t BlockedThreads() const;

protected:
    virtual void DeleteBuffer();
    virtual void ResetState();
    virtual TQueuedFrame* TakeItem(std::uint32_t Timeout);

private:
    // One ring of slots with its semaphores and mutex (FrameQueue.cpp).
    struct TRing;
    bool TakeAccess(TRing& ring);
    // The ring in use (null once deleted), read and replaced under FRingLock,
    // which is held only to copy the pointer.
    std::shared_ptr<TRing> Ring() const;
    void SetRing(std::shared_ptr<TRing> ring);

    mutable std::mutex FRingLock;
    std::shared_ptr<TRing> FRing;
    std::atomic<std::int32_t> FBufSize{0};
    mutable TEvent FNotEmpty{true, false};
    TEvent FOwnAbort{true, false};
    std::atomic<TEvent*> FAbort{&FOwnAbort};
    std::atomic<std::uint32_t> FFreeWait{INFINITE};
    std::atomic<std::uint32_t> FUsedWait{INFINITE};
    std::atomic<std::uint32_t> FAccessWait{DefaultAccessWait};
};
