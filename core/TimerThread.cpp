#include "core/TimerThread.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

// The waitable timer's period is a signed 32-bit count of milliseconds.
std::int32_t PeriodOf(std::uint32_t interval) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(interval, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::unique_ptr<TTimerThread> TTimerThread::Create(std::uint32_t msInterval, TTimerEvent proc, bool createSuspended) {
    return MakeThread<TTimerThread>(msInterval, proc, createSuspended);
}

TTimerThread::TTimerThread(std::uint32_t msInterval, TTimerEvent proc, bool createSuspended)
    : TThread(false), FInterval(msInterval), FOnTimer(proc) {
    if (!createSuspended) FRun.Set();
}

TTimerThread::~TTimerThread() {
    // The worker waits for the handler, so waiting for the worker from the
    // handler could never end.
    assert(!FInTick && "a timer thread is destroyed from its own tick handler");
    // The worker blocks on the main thread only in the tick's Synchronize:
    // with that closed (a tick waiting there is released undelivered, as a
    // stopped timer delivers none) the worker leaves without the main thread
    // running anything else from its queue. The owner may end the timer in a
    // window's teardown, where queued work (a box, a nested event loop) would
    // reach the half-destroyed window.
    FRun.Reset();
    FCancel.Set();
    CloseSynchronize();
    WaitFor();
}

std::int64_t TTimerThread::DueTime() const { return -10000 * static_cast<std::int64_t>(Interval()); }

bool TTimerThread::Run() const { return FRun.IsSet(); }

void TTimerThread::SetRun(bool value) {
    if (value == Run()) return;
    if (value) {
        FTimer.Set(DueTime(), PeriodOf(Interval()));
        FRun.Set();
    } else {
        FRun.Reset();
    }
}

void TTimerThread::PauseTimer() { SetRun(false); }

void TTimerThread::ResumeTimer() { SetRun(true); }

void TTimerThread::StopTimer() {
    FRun.Reset();
    FCancel.Set();
}

void TTimerThread::Execute() {
    // The cancel event comes first in each wait: once it is set the worker
    // leaves, even when the run event has been set again since.
    if (WaitForAny({&FCancel, &FRun}, INFINITE) != WAIT_OBJECT_0 + 1) return;
    FTimer.Set(DueTime(), PeriodOf(Interval()));
    while (!Terminated()) {
        if (WaitForAny({&FCancel, &FRun}, INFINITE) != WAIT_OBJECT_0 + 1) break;  // a paused timer blocks here
        const TWaitResult r = WaitForAny({&FCancel, &FTimer}, INFINITE);
        if (r == WAIT_OBJECT_0 + 1) {
            if (!Paused()) Synchronize([this] { DoTimer(); });
        } else if (r != WAIT_OBJECT_0) {
            break;
        }
    }
    FTimer.Cancel();
}

void TTimerThread::DoTimer() {
    // Checked here, on the thread that pauses: a tick queued just before a
    // pause is not delivered after it.
    if (!FOnTimer || Terminated() || Paused()) return;
    FInTick = true;
    try {
        FOnTimer(this);
    } catch (...) {
        HandleMainThreadException(std::current_exception());
    }
    FInTick = false;
}
