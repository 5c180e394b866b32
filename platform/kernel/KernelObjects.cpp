/*
 * Implements waiting as repeated inspection of shared state: a signalling method changes the
 * object's fields under the lock and wakes the registered waiters, and each woken thread looks
 * again and takes what it finds. No signal is handed to a chosen thread, so a waiter that arrives
 * too late goes back to sleep until its deadline. Timers have no thread of their own; an expiry is
 * worked out from the steady clock when somebody looks at the timer, and blocked waiters sleep no
 * longer than the earliest due time. Mutex ownership is tied to a thread-local record, whose
 * destructor abandons what the thread still holds.
 */
#include "platform/kernel/KernelObjects.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "platform/base/Exceptions.h"

// One lock guards the state of every object and every waiter list: a wait on
// several objects must see them together and take the one it wants without
// another thread taking it in between. Each blocked thread has its own
// condition variable, registered with the objects it waits on, so that a
// signal wakes only the threads that wait for that object.
struct TKernelWaiter {
    std::condition_variable Wake;
    // The waiter lives on the blocked thread's stack. Only the first Count slots are used, and the
    // destructor of an object sets its slot to null under the lock.
    std::array<TKernelObject*, MAXIMUM_WAIT_OBJECTS> Objects{};
    std::size_t Count = 0;
};

// The mutexes a thread owns, so that they can be abandoned when it ends.
struct TKernelThreadRecord {
    std::vector<TKernelObject*> Owned;
    ~TKernelThreadRecord();
};

namespace {

// Constant initialization makes the lock usable by objects that are constructed during static
// initialization in other source files.
constinit std::mutex gKernelLock;
// The address of this record serves as the thread's identity in FOwner.
thread_local TKernelThreadRecord tThreadRecord;

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

std::int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // An addition overflows only when both operands have the same sign, so the sign of b alone
    // tells which limit was passed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kNever : std::numeric_limits<std::int64_t>::min();
    return r;
}

std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : kNever;
    return r;
}

}  // namespace

struct TKernel {
    // Brings a timer up to date: an expiry that has passed sets its signal;
    // a periodic timer moves on to its next expiry after `now`, so that missed
    // expiries merge into the one signal.
    static void Poll(TKernelObject& o, std::int64_t now) {
        if (!o.FArmed || now < o.FDue) return;
        o.FCount = 1;
        if (o.FPeriod > 0) {
            // Counts the periods to skip so that the new due time lies after now. With FDue 100,
            // FPeriod 30 and now 175, k is 75 / 30 + 1 = 3 and the next expiry is 190; those at
            // 130 and 160 merge into this signal.
            std::int64_t k = (now - o.FDue) / o.FPeriod + 1;
            o.FDue = SaturatingAdd(o.FDue, SaturatingMul(k, o.FPeriod));
        } else {
            o.FArmed = false;
        }
    }

    // Takes the object for the calling thread when it is signalled.
    static bool TryTake(TKernelObject& o, bool& abandoned) {
        using K = TKernelObject::TKind;
        switch (o.FKind) {
        case K::ManualEvent:
        case K::ManualTimer:
            return o.FCount != 0;
        case K::AutoEvent:
        case K::AutoTimer:
            if (o.FCount == 0) return false;
            o.FCount = 0;
            return true;
        case K::Semaphore:
            if (o.FCount <= 0) return false;
            --o.FCount;
            return true;
        case K::Mutex: {
            TKernelThreadRecord* self = &tThreadRecord;
            if (o.FOwner == self) {
                // At the recursion limit the mutex counts as not signalled, which keeps FCount
                // from overflowing.
                if (o.FCount == std::numeric_limits<std::int32_t>::max()) return false;
                ++o.FCount;
                return true;
            }
            if (o.FOwner) return false;
            o.FOwner = self;
            o.FCount = 1;
            self->Owned.push_back(&o);
            // The abandoned state is reported to one taker only; clearing the flag makes later
            // takes ordinary ones.
            abandoned = o.FAbandoned;
            o.FAbandoned = false;
            return true;
        }
        }
        return false;
    }

    static void WakeWaiters(TKernelObject& o) {
        // One notification per waiter is enough, since a single thread sleeps on each condition
        // variable. All waiters of the object are woken, even for one signal, and those that find
        // nothing left sleep again.
        for (TKernelWaiter* w : o.FWaiters) w->Wake.notify_one();
    }

    static void Disown(TKernelObject& o) {
        if (!o.FOwner) return;
        auto& owned = o.FOwner->Owned;
        // The object is in the list exactly once, because a recursive take raises FCount without
        // adding it again. The owner may be another thread when this is reached through Close, so
        // Owned too may be touched only under the lock.
        owned.erase(std::find(owned.begin(), owned.end(), &o));
        o.FOwner = nullptr;
        o.FCount = 0;
    }

    static void CloseLocked(TKernelObject& o) {
        if (o.FClosed) return;
        o.FClosed = true;
        o.FArmed = false;
        Disown(o);
        WakeWaiters(o);
    }

    static bool IsTimer(const TKernelObject& o) {
        return o.FKind == TKernelObject::TKind::ManualTimer || o.FKind == TKernelObject::TKind::AutoTimer;
    }

    // One look at the objects in index order: WAIT_FAILED when one is closed
    // or gone, the result for the first one taken, else WAIT_TIMEOUT.
    static TWaitResult TryTakeFirst(TKernelObject* const* objects, std::size_t n, bool timers) {
        // All entries are checked before any is taken, so a closed object at a high index fails
        // the wait without consuming a signal at a lower one.
        for (std::size_t i = 0; i < n; ++i)
            if (!objects[i] || objects[i]->FClosed) return WAIT_FAILED;
        // A single reading of the clock serves the whole pass, so all timers are judged at the
        // same instant.
        const std::int64_t now = timers ? SteadyNow() : 0;
        for (std::size_t i = 0; i < n; ++i) {
            TKernelObject& o = *objects[i];
            if (timers) Poll(o, now);
            bool abandoned = false;
            if (TryTake(o, abandoned))
                return static_cast<TWaitResult>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
        }
        return WAIT_TIMEOUT;
    }

    static TWaitResult Wait(std::span<TKernelObject* const> objects, std::uint32_t timeoutMs) {
        const std::size_t n = objects.size();
        if (n == 0 || n > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
        bool timers = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!objects[i]) return WAIT_FAILED;
            for (std::size_t j = 0; j < i; ++j)
                if (objects[j] == objects[i]) return WAIT_FAILED;
            // FKind is set by the constructor and not changed afterwards, so it can be read before
            // the lock is taken.
            timers = timers || IsTimer(*objects[i]);
        }
        const std::int64_t deadline =
            timeoutMs == INFINITE ? kNever : SteadyNow() + static_cast<std::int64_t>(timeoutMs) * 1000000;

        std::unique_lock lock(gKernelLock);
        // Without a waiter first: most waits find an object signalled.
        TWaitResult result = TryTakeFirst(objects.data(), n, timers);
        if (result != WAIT_TIMEOUT || timeoutMs == 0) return result;

        TKernelWaiter waiter;
        std::copy(objects.begin(), objects.end(), waiter.Objects.begin());
        waiter.Count = n;
        // Registration happens under the same hold of the lock as the failed look above. A signal
        // therefore cannot slip in between and be missed.
        for (std::size_t i = 0; i < n; ++i) waiter.Objects[i]->FWaiters.push_back(&waiter);
        for (;;) {
            // Sleeps until the deadline or the earliest timer expiry, whichever comes first. The
            // due times are read anew in each round because a timer may have been set, cancelled
            // or moved on meanwhile. The slots need no null test here: a null makes TryTakeFirst
            // answer WAIT_FAILED, which ends the loop.
            std::int64_t wakeAt = deadline;
            for (std::size_t i = 0; i < n; ++i)
                if (waiter.Objects[i]->FArmed) wakeAt = std::min(wakeAt, waiter.Objects[i]->FDue);
            if (wakeAt == kNever)
                waiter.Wake.wait(lock);
            else
                waiter.Wake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wakeAt)));
            // An object destroyed during the wait has left a null in its slot.
            result = TryTakeFirst(waiter.Objects.data(), n, timers);
            // The objects are looked at before the deadline is tested, so a signal present when
            // the time runs out still wins over WAIT_TIMEOUT. Spurious wake-ups and signals taken
            // by others simply lead to another round.
            if (result != WAIT_TIMEOUT || (deadline != kNever && SteadyNow() >= deadline)) break;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // The waiter must leave every surviving list before it goes out of scope, or a later
            // signal would reach a dead stack object. A destroyed object has already dropped its
            // list.
            if (TKernelObject* o = waiter.Objects[i]) {
                auto& list = o->FWaiters;
                list.erase(std::find(list.begin(), list.end(), &waiter));
            }
        }
        return result;
    }

    static std::unique_lock<std::mutex> Lock() { return std::unique_lock(gKernelLock); }
};

TKernelThreadRecord::~TKernelThreadRecord() {
    std::lock_guard lock(gKernelLock);
    // The fields are reset directly, not through Disown, which would erase from the vector that
    // this loop is walking.
    for (TKernelObject* o : Owned) {
        o->FOwner = nullptr;
        o->FCount = 0;
        o->FAbandoned = true;
        TKernel::WakeWaiters(*o);
    }
    Owned.clear();
}

// ---- TKernelObject

TKernelObject::TKernelObject(TKind kind) : FKind(kind) {}

TKernelObject::~TKernelObject() {
    auto lock = TKernel::Lock();
    TKernel::CloseLocked(*this);
    // Runs under the same hold of the lock as the close, so a woken thread sees the null before it
    // could touch this object. It is also needed after an earlier Close, whose waiters may not
    // have run yet.
    for (TKernelWaiter* w : FWaiters) {
        for (std::size_t i = 0; i < w->Count; ++i)
            if (w->Objects[i] == this) w->Objects[i] = nullptr;
    }
    FWaiters.clear();
}

TWaitResult TKernelObject::Wait(std::uint32_t timeoutMs) {
    TKernelObject* self = this;
    return TKernel::Wait(std::span<TKernelObject* const>(&self, 1), timeoutMs);
}

void TKernelObject::Close() {
    auto lock = TKernel::Lock();
    TKernel::CloseLocked(*this);
}

bool TKernelObject::Closed() const {
    auto lock = TKernel::Lock();
    return FClosed;
}

std::size_t TKernelObject::WaitingThreads() const {
    auto lock = TKernel::Lock();
    // A woken thread is still counted until it has regained the lock and removed itself.
    return FWaiters.size();
}

// ---- TEvent

TEvent::TEvent(bool manualReset, bool initialState)
    : TKernelObject(manualReset ? TKind::ManualEvent : TKind::AutoEvent) {
    FCount = initialState ? 1 : 0;
}

bool TEvent::Set() {
    auto lock = TKernel::Lock();
    if (FClosed) return false;
    // An event that is already set needs no new wake-up: its waiters were notified when it became
    // set. Repeated calls merge into one signal.
    if (FCount == 0) {
        FCount = 1;
        TKernel::WakeWaiters(*this);
    }
    return true;
}

bool TEvent::Reset() {
    auto lock = TKernel::Lock();
    if (FClosed) return false;
    FCount = 0;
    return true;
}

bool TEvent::IsSet() const {
    auto lock = TKernel::Lock();
    return !FClosed && FCount != 0;
}

// ---- TSemaphore

TSemaphore::TSemaphore(std::int32_t initialCount, std::int32_t maximumCount) : TKernelObject(TKind::Semaphore) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        throw EArgumentError("Invalid semaphore counts");
    FCount = initialCount;
    FMax = maximumCount;
}

bool TSemaphore::Release(std::int32_t count, std::int32_t* previous) {
    auto lock = TKernel::Lock();
    // Comparing with the remaining room avoids the overflow that FCount + count could cause. With
    // a maximum of 5 and a count of 3, releasing 2 succeeds and releasing 3 fails.
    if (FClosed || count <= 0 || count > FMax - FCount) return false;
    if (previous) *previous = FCount;
    FCount += count;
    TKernel::WakeWaiters(*this);
    return true;
}

std::int32_t TSemaphore::Count() const {
    auto lock = TKernel::Lock();
    return FCount;
}

// ---- TMutex

TMutex::TMutex(bool initialOwner) : TKernelObject(TKind::Mutex) {
    if (initialOwner) {
        auto lock = TKernel::Lock();
        FOwner = &tThreadRecord;
        FCount = 1;
        FOwner->Owned.push_back(this);
    }
}

bool TMutex::Release() {
    auto lock = TKernel::Lock();
    if (FClosed || FOwner != &tThreadRecord) return false;
    // Only the release that matches the first take frees the mutex; after three takes, the first
    // two releases merely lower the count.
    if (--FCount == 0) {
        TKernel::Disown(*this);
        TKernel::WakeWaiters(*this);
    }
    return true;
}

bool TMutex::OwnedByCurrentThread() const {
    auto lock = TKernel::Lock();
    return FOwner == &tThreadRecord;
}

// ---- TWaitableTimer

TWaitableTimer::TWaitableTimer(bool manualReset) : TKernelObject(manualReset ? TKind::ManualTimer : TKind::AutoTimer) {}

bool TWaitableTimer::Set(std::int64_t dueTime, std::int32_t periodMs) {
    // 100-nanosecond intervals between 1 January 1601 and 1 January 1970.
    constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;
    if (periodMs < 0) return false;
    const std::int64_t now = SteadyNow();
    std::int64_t due = now;
    if (dueTime < 0) {
        // Converts 100-nanosecond units to nanoseconds, so -10000000 is due one second from now.
        // The smallest value cannot be negated and is replaced by the largest, which saturates to
        // a time that never comes.
        due = SaturatingAdd(now, SaturatingMul(dueTime == std::numeric_limits<std::int64_t>::min()
                                                   ? std::numeric_limits<std::int64_t>::max()
                                                   : -dueTime,
                                               100));
    } else if (dueTime > 0) {
        // An absolute time is turned into a distance from the system clock and added to the steady
        // clock. Later changes to the system clock therefore do not move the expiry.
        const std::int64_t unixNs = SaturatingMul(dueTime - kUnixEpochAsFileTime, 100);
        const std::int64_t systemNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
        // a time that has passed (down to 1601, beyond what the clock spans)
        // is due at once; the difference of two saturated values cannot overflow
        due = unixNs <= systemNs ? now : SaturatingAdd(now, SaturatingAdd(unixNs, -systemNs));
    }
    auto lock = TKernel::Lock();
    if (FClosed) return false;
    FCount = 0;
    FDue = due;
    FPeriod = static_cast<std::int64_t>(periodMs) * 1000000;
    FArmed = true;
    // Waiters recompute when to look again.
    TKernel::WakeWaiters(*this);
    return true;
}

bool TWaitableTimer::Cancel() {
    auto lock = TKernel::Lock();
    if (FClosed) return false;
    // An expiry that has passed but that nobody has looked at yet must set its signal before the
    // timer is disarmed, or it would be lost. Waiters need no wake-up: they wake at the old due
    // time at the latest and recompute.
    TKernel::Poll(*this, SteadyNow());
    FArmed = false;
    return true;
}

bool TWaitableTimer::IsSet() const {
    auto lock = TKernel::Lock();
    if (FClosed) return false;
    // Polling changes the timer even in this const method, but only records an expiry that is
    // already due. The signal is not consumed, not even that of an auto-reset timer.
    TKernel::Poll(const_cast<TWaitableTimer&>(*this), SteadyNow());
    return FCount != 0;
}

// ---- waits

TWaitResult WaitForAny(std::span<TKernelObject* const> objects, std::uint32_t timeoutMs) {
    return TKernel::Wait(objects, timeoutMs);
}

TWaitResult WaitForAny(std::initializer_list<TKernelObject*> objects, std::uint32_t timeoutMs) {
    return TKernel::Wait(std::span<TKernelObject* const>(objects.begin(), objects.size()), timeoutMs);
}
