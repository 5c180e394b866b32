#include "core/TimerThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the ticks of a timer; an optional action runs inside the handler.
class TTickCounter : public TObject {
public:
    void Tick(TObject* sender) {
        Sender = sender;
        ++Ticks;
        if (OnTick) OnTick(Ticks);
    }
    TTimerThread::TTimerEvent Handler() { return TTimerThread::TTimerEvent(this, &TTickCounter::Tick); }

    int Ticks = 0;
    TObject* Sender = nullptr;
    std::function<void(int)> OnTick;
};

// Serves the main-thread queue for `span`.
void PumpFor(Clock::duration span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) CheckSynchronize(2);
}

// Serves the queue until `n` ticks have come (a generous bound ends a broken timer).
bool PumpUntilTicks(const TTickCounter& c, int n) {
    const auto end = Clock::now() + 10s;
    while (c.Ticks < n && Clock::now() < end) CheckSynchronize(2);
    return c.Ticks >= n;
}

TEST(TimerThread, RunsWhenCreatedAndTicksOnTheMainThread) {
    TTickCounter c;
    std::thread::id ranOn;
    c.OnTick = [&](int) { ranOn = std::this_thread::get_id(); };
    auto timer = TTimerThread::Create(10, c.Handler(), false);
    EXPECT_TRUE(timer->Run());
    EXPECT_FALSE(timer->Paused());
    EXPECT_EQ(timer->DueTime(), -100000);
    ASSERT_TRUE(PumpUntilTicks(c, 3));
    EXPECT_EQ(ranOn, MainThreadID());
    EXPECT_EQ(c.Sender, static_cast<TObject*>(timer.get()));
}

TEST(TimerThread, CreatedSuspendedGivesNoTickUntilResumed) {
    TTickCounter c;
    auto timer = TTimerThread::Create(10, c.Handler(), true);
    EXPECT_TRUE(timer->Paused());
    PumpFor(60ms);
    EXPECT_EQ(c.Ticks, 0);
    timer->ResumeTimer();
    EXPECT_TRUE(PumpUntilTicks(c, 1));
}

TEST(TimerThread, ResumeWhileRunningDoesNotReArm) {
    // Re-arming would push the next expiry 40 ms ahead each time and no tick
    // would ever come while ResumeTimer is called every 5 ms.
    TTickCounter c;
    auto timer = TTimerThread::Create(40, c.Handler(), false);
    const auto end = Clock::now() + 10s;
    while (c.Ticks < 2 && Clock::now() < end) {
        timer->ResumeTimer();
        CheckSynchronize(5);
    }
    EXPECT_GE(c.Ticks, 2);
}

TEST(TimerThread, PauseStopsTicksAndResumeStartsAFreshInterval) {
    TTickCounter c;
    auto timer = TTimerThread::Create(200, c.Handler(), false);
    timer->SetInterval(20);  // used from the next resume on
    // paused from the first tick's handler: however late a busy machine serves
    // that tick, the next expiry cannot slip in before the pause
    c.OnTick = [&](int n) {
        if (n == 1) timer->PauseTimer();
    };
    ASSERT_TRUE(PumpUntilTicks(c, 1));
    EXPECT_TRUE(timer->Paused());
    // expiries while paused leave a pending signal that must not become a tick
    std::this_thread::sleep_for(250ms);
    PumpFor(50ms);
    EXPECT_EQ(c.Ticks, 1);
    // a fresh interval far longer than the test: no stale tick may follow the resume
    timer->SetInterval(60000);
    timer->ResumeTimer();
    PumpFor(100ms);
    EXPECT_EQ(c.Ticks, 1);
    timer->StopTimer();
}

TEST(TimerThread, SlowHandlerGetsOneMergedTickNotOnePerMissedInterval) {
    TTickCounter c;
    c.OnTick = [](int n) {
        if (n == 1) std::this_thread::sleep_for(1000ms);  // ten intervals
    };
    auto timer = TTimerThread::Create(100, c.Handler(), false);
    ASSERT_TRUE(PumpUntilTicks(c, 1));
    ASSERT_TRUE(PumpUntilTicks(c, 2));  // the merged tick right after the slow one ...
    const int merged = c.Ticks;
    const auto start = Clock::now();
    PumpFor(150ms);
    const auto elapsed = Clock::now() - start;
    timer->StopTimer();
    // ... and then only the regular ones, however long the pumping really took
    // on a busy machine, not the nine missed ones. A window of this length
    // holds at most elapsed / 100 ms + 1 expiries, and one more may already be
    // waiting when it opens: on a busy machine the merged tick can be served so
    // late that the next period has passed meanwhile.
    EXPECT_LE(c.Ticks - merged, 2 + static_cast<int>(elapsed / 100ms));
}

TEST(TimerThread, StopThenResumeGivesNothing) {
    TTickCounter c;
    auto timer = TTimerThread::Create(10, c.Handler(), false);
    ASSERT_TRUE(PumpUntilTicks(c, 1));
    timer->StopTimer();
    while (!timer->Finished()) CheckSynchronize(2);
    const int ticks = c.Ticks;
    timer->ResumeTimer();
    PumpFor(60ms);
    EXPECT_EQ(c.Ticks, ticks);
}

TEST(TimerThread, ZeroIntervalGivesOneTickAtOnce) {
    TTickCounter c;
    auto timer = TTimerThread::Create(0, c.Handler(), false);
    ASSERT_TRUE(PumpUntilTicks(c, 1));
    PumpFor(40ms);
    EXPECT_EQ(c.Ticks, 1);
}

TEST(TimerThread, DestroyingWhileATickWaitsForTheMainThreadEnds) {
    // The worker is inside Synchronize, waiting for a main thread that does
    // not pump; the destructor releases it without calling the handler and
    // runs nothing else from the queue, whose other work runs on the next pump.
    TTickCounter c;
    auto timer = TTimerThread::Create(1, c.Handler(), false);
    MainThreadQueueEvent().Wait(INFINITE);
    bool otherRan = false;
    const int owner = 0;
    QueueMainThreadMethod(&owner, [&] { otherRan = true; });
    timer.reset();
    EXPECT_EQ(c.Ticks, 0);
    EXPECT_FALSE(otherRan);
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_TRUE(otherRan);
    EXPECT_EQ(c.Ticks, 0);
}

TEST(TimerThread, HandlerExceptionIsReportedAndTheTimerGoesOn) {
    std::string reported;
    SetMainThreadExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& x) {
            reported = x.Message();
        }
    });
    TTickCounter c;
    c.OnTick = [](int n) {
        if (n == 1) throw Exception("tick failed");
    };
    auto timer = TTimerThread::Create(10, c.Handler(), false);
    EXPECT_TRUE(PumpUntilTicks(c, 3));
    timer.reset();
    SetMainThreadExceptionHandler(nullptr);
    EXPECT_EQ(reported, "tick failed");
}

}  // namespace
