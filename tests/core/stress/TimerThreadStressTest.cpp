// Timer threads paused, resumed, stopped and destroyed at random points while
// their workers tick. Run under ThreadSanitizer by the test script.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "core/TimerThread.h"

namespace {

class TTicks : public TObject {
public:
    void Tick(TObject*) { ++Count; }
    int Count = 0;  // main thread only
};

TEST(TimerThreadStress, ControlFromTheMainThreadWhileWorkersTick) {
    std::mt19937 random(12345);
    TTicks ticks;
    std::vector<std::unique_ptr<TTimerThread>> timers;
    for (int i = 0; i < 4; ++i)
        timers.push_back(TTimerThread::Create(1, TTimerThread::TTimerEvent(&ticks, &TTicks::Tick), i % 2 == 0));
    for (int step = 0; step < 400; ++step) {
        auto& t = timers[random() % timers.size()];
        switch (random() % 6) {
        case 0: t->PauseTimer(); break;
        case 1: t->ResumeTimer(); break;
        case 2: t->SetInterval(1 + random() % 3); break;
        case 3: t->StopTimer(); break;
        case 4:  // destroyed in any state, a new one in its place
            t = TTimerThread::Create(1, TTimerThread::TTimerEvent(&ticks, &TTicks::Tick), random() % 2 == 0);
            break;
        default: CheckSynchronize(1); break;
        }
    }
    // whatever the random steps left, a running timer still ticks
    auto last = TTimerThread::Create(1, TTimerThread::TTimerEvent(&ticks, &TTicks::Tick), false);
    const int before = ticks.Count;
    for (int i = 0; i < 30000 && ticks.Count == before; ++i) CheckSynchronize(1);
    EXPECT_GT(ticks.Count, before);
    last.reset();
    timers.clear();
    EXPECT_FALSE(CheckSynchronize());  // nothing left behind
}

}  // namespace
