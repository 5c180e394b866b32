#pragma once
// Waitable objects shared between threads: events (manual and auto reset),
// counting semaphores, mutexes owned by a thread, and periodic waitable timers,
// with one wait operation over several of them at once (`WaitForAny`).
//
// They behave like the kernel objects of the program's Windows model:
// - `WaitForAny` answers the lowest index among the signalled objects and
//   takes what it waits for in the same step: one count of a semaphore, the
//   ownership of a mutex, the signal of an auto-reset event or timer. A
//   manual-reset event stays set.
// - Time-outs are milliseconds: 0 tests without waiting, INFINITE waits for ever.
// - A mutex is owned by the thread that took it; that thread may take it again
//   (each take needs a Release). A thread that ends while it owns a mutex
//   abandons it: the next wait that takes it answers WAIT_ABANDONED_0 + index.
// - `Close` ends an object's life as a waitable: every wait on it, also one
//   already blocked, answers WAIT_FAILED; signalling it does nothing and
//   answers false. Destroying an object closes it first, so a thread blocked on
//   it wakes with WAIT_FAILED instead of touching freed memory. The object must
//   of course still exist when a wait starts: owners close their objects, stop
//   the threads that use them, and only then destroy them.
//
// All objects share one internal lock, so that a wait on several objects sees
// and takes them as one step. The operations are short; none allocates once a
// waiting thread has waited before.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

using TWaitResult = std::uint32_t;

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;
inline constexpr TWaitResult WAIT_OBJECT_0 = 0x00000000u;
inline constexpr TWaitResult WAIT_ABANDONED_0 = 0x00000080u;
inline constexpr TWaitResult WAIT_TIMEOUT = 0x00000102u;
inline constexpr TWaitResult WAIT_FAILED = 0xFFFFFFFFu;
// The most objects one wait accepts.
inline constexpr std::size_t MAXIMUM_WAIT_OBJECTS = 64;

struct TKernelWaiter;
struct TKernelThreadRecord;

class TKernelObject {
public:
    TKernelObject(const TKernelObject&) = delete;
    TKernelObject& operator=(const TKernelObject&) = delete;

    // Waits up to `timeoutMs` for this object alone (see WaitForAny).
    TWaitResult Wait(std::uint32_t timeoutMs);
    // Ends the object's life as a waitable (see above). Closing twice is harmless.
    void Close();
    bool Closed() const;
    // The number of threads blocked in a wait on this object (for diagnostics).
    std::size_t WaitingThreads() const;

protected:
    enum class TKind : std::uint8_t { ManualEvent, AutoEvent, Semaphore, Mutex, ManualTimer, AutoTimer };
    explicit TKernelObject(TKind kind);
    ~TKernelObject();  // closes; not virtual: the objects are never deleted through this base

    // Guarded by the shared lock.
    friend struct TKernel;
    friend struct TKernelThreadRecord;
    TKind FKind;
    bool FClosed = false;
    bool FAbandoned = false;             // mutex: left by a thread that ended while owning it
    bool FArmed = false;                 // timer: an expiry is due at FDue
    std::int32_t FCount = 0;             // events and timers: 0 or 1; semaphore: count; mutex: recursion
    std::int32_t FMax = 0;               // semaphore: maximum count
    TKernelThreadRecord* FOwner = nullptr;  // mutex: owning thread
    std::int64_t FDue = 0;               // timer: next expiry, steady-clock nanoseconds
    std::int64_t FPeriod = 0;            // timer: period in nanoseconds, 0 for one expiry
    std::vector<TKernelWaiter*> FWaiters;  // threads blocked on this object
};

// An event. A manual-reset event stays set until Reset; an auto-reset event is
// reset by the one wait that it releases.
class TEvent final : public TKernelObject {
public:
    TEvent(bool manualReset, bool initialState);
    ~TEvent() = default;
    // False when the event is closed.
    bool Set();
    bool Reset();
    // The state, tested without waiting and without taking an auto-reset signal.
    bool IsSet() const;
};

// A counting semaphore: a wait takes one count, Release gives counts back.
class TSemaphore final : public TKernelObject {
public:
    // Raises EArgumentError unless 0 <= initialCount <= maximumCount and maximumCount > 0.
    TSemaphore(std::int32_t initialCount, std::int32_t maximumCount);
    ~TSemaphore() = default;
    // Adds `count` (> 0) to the count; false, and nothing changes, when the
    // result would pass the maximum or the semaphore is closed. `previous`
    // receives the count before the release.
    bool Release(std::int32_t count = 1, std::int32_t* previous = nullptr);
    std::int32_t Count() const;
};

// A mutex owned by the thread that took it.
class TMutex final : public TKernelObject {
public:
    explicit TMutex(bool initialOwner = false);
    ~TMutex() = default;
    // Gives up one take; false when the calling thread does not own the mutex.
    bool Release();
    // The calling thread owns the mutex.
    bool OwnedByCurrentThread() const;
};

// A waitable timer: signalled at its due time and, with a period, again at each
// period after it. Expiries that nobody consumes merge into one signal. An
// auto-reset timer is reset by the wait that it releases.
class TWaitableTimer final : public TKernelObject {
public:
    explicit TWaitableTimer(bool manualReset = false);
    ~TWaitableTimer() = default;
    // Arms the timer and resets its signal. `dueTime` in 100-nanosecond units:
    // negative is relative to now, positive an absolute UTC time counted from
    // 1 January 1601, 0 at once. `periodMs` 0 gives one expiry. False when the
    // period is negative or the timer is closed.
    bool Set(std::int64_t dueTime, std::int32_t periodMs);
    // Stops further expiries; the signal stays as it is.
    bool Cancel();
    bool IsSet() const;
};

// Waits until one of `objects` is signalled and takes it (see above). Answers
// WAIT_OBJECT_0 + index of the lowest signalled object, WAIT_ABANDONED_0 +
// index for an abandoned mutex, WAIT_TIMEOUT, or WAIT_FAILED for an empty list,
// more than MAXIMUM_WAIT_OBJECTS, a null or repeated entry, or a closed object.
TWaitResult WaitForAny(std::span<TKernelObject* const> objects, std::uint32_t timeoutMs);
TWaitResult WaitForAny(std::initializer_list<TKernelObject*> objects, std::uint32_t timeoutMs);
