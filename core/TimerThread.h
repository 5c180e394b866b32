#pragma once
// TTimerThread raises a periodic tick on the main thread, more regularly than
// an event-loop timer: a worker waits on a waitable timer and, at each expiry,
// runs the tick handler on the main thread (Synchronize) and waits until it
// returns. Expiries that pass while the handler runs, or while the main thread
// is busy, merge into at most one further tick.
//
// States: running (ticks are delivered), paused (no ticks; resuming re-arms the
// timer, so the first tick comes one interval after the resume), stopped (the
// worker has ended; nothing restarts it). Every operation belongs to the main
// thread; the handler runs there too. A timer thread is not destroyed from its
// own tick handler.
//
//   auto timer = TTimerThread::Create(1000, TTimerThread::TTimerEvent(this, &TMyCamera::PipTick), true);
//   timer->ResumeTimer();

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Methods.h"
#include "core/ObjectDefs.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/thread/Thread.h"

class TTimerThread : public TThread, public TObject {
public:
    // The tick handler; Sender is the timer thread.
    using TTimerEvent = TMethod<void(TObject* Sender)>;

    // Makes the timer thread and starts its worker. Unless createSuspended the
    // timer runs at once; otherwise it waits for ResumeTimer.
    static std::unique_ptr<TTimerThread> Create(std::uint32_t msInterval, TTimerEvent proc, bool createSuspended);

    // Use Create, which also starts the worker.
    TTimerThread(std::uint32_t msInterval, TTimerEvent proc, bool createSuspended);
    // Stops the timer and waits for the worker. Nothing from the main-thread
    // queue runs meanwhile: a tick that waits there is released undelivered.
    ~TTimerThread() override;

    TTimerEvent Event() const { return FOnTimer; }
    void SetEvent(TTimerEvent value) { FOnTimer = value; }
    // The period in milliseconds; a change takes effect when the timer is next
    // set running. An interval of 0 gives one tick at once.
    std::uint32_t Interval() const { return FInterval.load(std::memory_order_relaxed); }
    void SetInterval(std::uint32_t value) { FInterval.store(value, std::memory_order_relaxed); }
    // The first expiry relative to now, in 100-ns units (negative: relative).
    std::int64_t DueTime() const;
    bool Run() const;
    // True: re-arms the timer and lets it run; false: pauses. Nothing happens
    // when the value equals Run.
    void SetRun(bool value);
    bool Paused() const { return !Run(); }
    // The tick handler is running (main thread). A timer in its tick is
    // released only after the tick has returned.
    bool InTick() const { return FInTick; }

    virtual void PauseTimer();
    virtual void ResumeTimer();
    // Ends the worker for good.
    virtual void StopTimer();

protected:
    void Execute() override;
    // On the main thread: calls the handler when one is set and the timer is
    // neither terminated nor paused. An exception from the handler goes to the
    // main-thread exception handler; the timer goes on.
    virtual void DoTimer();

private:
    TWaitableTimer FTimer{false};
    std::atomic<std::uint32_t> FInterval;
    TEvent FRun{true, false};
    TEvent FCancel{true, false};
    TTimerEvent FOnTimer;
    bool FInTick = false;
};
