#include "platform/kernel/KernelObjects.h"

#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <thread>

#include "platform/base/Exceptions.h"

namespace {

using namespace std::chrono_literals;

// Waits until a thread is blocked on `o`.
void AwaitWaiter(const TKernelObject& o) {
    while (o.WaitingThreads() == 0) std::this_thread::yield();
}

TEST(KernelObjects, ManualEventStaysSetAutoEventReleasesOneWait) {
    TEvent manual(true, false), automatic(false, true);
    EXPECT_FALSE(manual.IsSet());
    EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(manual.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(manual.IsSet());
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);

    EXPECT_TRUE(automatic.IsSet());  // testing the state does not take it
    EXPECT_EQ(automatic.Wait(0), WAIT_OBJECT_0);
    EXPECT_FALSE(automatic.IsSet());
    EXPECT_EQ(automatic.Wait(0), WAIT_TIMEOUT);
}

TEST(KernelObjects, WaitForAnyAnswersTheLowestSignalledIndexAndTakesOnlyIt) {
    TEvent e0(true, false), e1(true, true);
    TEvent a2(false, true);
    TSemaphore s3(1, 5);
    TMutex m4;
    // e1 wins; the manual event stays set, the others are not touched
    EXPECT_EQ(WaitForAny({&e0, &e1, &a2, &s3, &m4}, 0), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(e1.IsSet());
    EXPECT_TRUE(a2.IsSet());
    EXPECT_EQ(s3.Count(), 1);
    EXPECT_FALSE(m4.OwnedByCurrentThread());
    // each further wait takes the lowest object still signalled
    e1.Reset();
    EXPECT_EQ(WaitForAny({&e0, &e1, &a2, &s3, &m4}, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForAny({&e0, &e1, &a2, &s3, &m4}, 0), WAIT_OBJECT_0 + 3);
    EXPECT_EQ(s3.Count(), 0);
    EXPECT_EQ(WaitForAny({&e0, &e1, &a2, &s3, &m4}, 0), WAIT_OBJECT_0 + 4);
    EXPECT_TRUE(m4.OwnedByCurrentThread());
    m4.Release();
    // an event set by another thread ends an infinite wait
    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        e0.Set();
    });
    EXPECT_EQ(WaitForAny({&e1, &e0}, INFINITE), WAIT_OBJECT_0 + 1);
    setter.join();
    // a finite wait with nothing signalled times out
    EXPECT_EQ(WaitForAny({&e1, &s3}, 20), WAIT_TIMEOUT);
}

TEST(KernelObjects, SemaphoreCountsAndMaximum) {
    TSemaphore s(2, 3);
    EXPECT_EQ(s.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(s.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(s.Wait(0), WAIT_TIMEOUT);
    std::int32_t previous = -1;
    EXPECT_TRUE(s.Release(3, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(s.Release(1));  // beyond the maximum: nothing changes
    EXPECT_FALSE(s.Release(0));
    EXPECT_EQ(s.Count(), 3);

    for (auto [initial, maximum] : {std::pair{-1, 3}, {4, 3}, {0, 0}})
        EXPECT_THROW(TSemaphore(initial, maximum), EArgumentError) << initial << " " << maximum;
}

TEST(KernelObjects, MutexIsOwnedByOneThreadAndTakenAgainByItsOwner) {
    TMutex m;
    EXPECT_EQ(m.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(m.Wait(0), WAIT_OBJECT_0);  // the owner takes it again
    TWaitResult other = 0;
    bool releasedByOther = true;
    std::thread([&] {
        other = m.Wait(0);
        releasedByOther = m.Release();
    }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_FALSE(releasedByOther);
    EXPECT_TRUE(m.Release());
    EXPECT_TRUE(m.OwnedByCurrentThread());  // still taken once
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.Release());
    std::thread([&] { other = m.Wait(0); m.Release(); }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);

    TMutex owned(true);
    std::thread([&] { other = owned.Wait(0); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_TRUE(owned.Release());
}

TEST(KernelObjects, MutexLeftByAnEndedThreadIsAbandonedToTheNextWaiter) {
    TMutex m;
    TEvent e(true, false);
    std::thread([&] { EXPECT_EQ(m.Wait(0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(WaitForAny({&e, &m}, 1000), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(m.OwnedByCurrentThread());
    EXPECT_TRUE(m.Release());
    EXPECT_EQ(m.Wait(0), WAIT_OBJECT_0);  // reported once
    m.Release();
}

TEST(KernelObjects, WaitsOnClosedOrDestroyedObjectsFail) {
    TEvent e(true, true), other(true, false);
    TSemaphore s(1, 1);
    e.Close();
    EXPECT_TRUE(e.Closed());
    EXPECT_EQ(e.Wait(0), WAIT_FAILED);
    EXPECT_EQ(WaitForAny({&other, &e}, 0), WAIT_FAILED);
    EXPECT_FALSE(e.Set());
    EXPECT_FALSE(e.IsSet());
    s.Close();
    EXPECT_FALSE(s.Release());
    EXPECT_EQ(s.Wait(INFINITE), WAIT_FAILED);

    // a blocked wait ends with WAIT_FAILED when its object is closed ...
    TEvent closing(true, false);
    TWaitResult r = 0;
    std::thread waiter([&] { r = WaitForAny({&other, &closing}, INFINITE); });
    AwaitWaiter(closing);
    closing.Close();
    waiter.join();
    EXPECT_EQ(r, WAIT_FAILED);

    // ... or destroyed
    auto doomed = std::make_unique<TSemaphore>(0, 1);
    std::thread waiter2([&, p = doomed.get()] { r = WaitForAny({&other, p}, INFINITE); });
    AwaitWaiter(*doomed);
    doomed.reset();
    waiter2.join();
    EXPECT_EQ(r, WAIT_FAILED);
}

TEST(KernelObjects, InvalidWaitListsFail) {
    TEvent e(true, true);
    EXPECT_EQ(WaitForAny({}, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForAny({&e, nullptr}, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForAny({&e, &e}, 0), WAIT_FAILED);
    std::vector<TKernelObject*> many;
    std::vector<std::unique_ptr<TEvent>> events;
    for (std::size_t i = 0; i <= MAXIMUM_WAIT_OBJECTS; ++i) {
        events.push_back(std::make_unique<TEvent>(true, true));
        many.push_back(events.back().get());
    }
    EXPECT_EQ(WaitForAny(many, 0), WAIT_FAILED);
    many.pop_back();
    EXPECT_EQ(WaitForAny(many, 0), WAIT_OBJECT_0);
}

TEST(KernelObjects, AWaitableTimerDueLongAgoFiresAtOnceAndOneDueNeverWaits) {
    for (std::int64_t due : {std::int64_t(1), std::int64_t(1000), std::int64_t(116444736000000000LL)}) {
        TWaitableTimer t;
        ASSERT_TRUE(t.Set(due, 0));  // absolute times in 1601 and 1970
        EXPECT_EQ(t.Wait(0), WAIT_OBJECT_0) << due;
        ASSERT_TRUE(t.Set(due, 60000));  // periodic: once now, the next a period later
        EXPECT_EQ(t.Wait(0), WAIT_OBJECT_0) << due;
        EXPECT_EQ(t.Wait(0), WAIT_TIMEOUT) << due;
    }
    TWaitableTimer never;
    ASSERT_TRUE(never.Set(std::numeric_limits<std::int64_t>::max(), 0));
    EXPECT_EQ(never.Wait(0), WAIT_TIMEOUT);
}

TEST(KernelObjects, WaitableTimerExpiresAndMergesMissedPeriods) {
    TWaitableTimer t;  // auto reset
    EXPECT_EQ(t.Wait(0), WAIT_TIMEOUT);  // not armed
    ASSERT_TRUE(t.Set(-10 * 10000, 0));   // once, 10 ms from now
    EXPECT_EQ(t.Wait(5000), WAIT_OBJECT_0);
    EXPECT_EQ(t.Wait(30), WAIT_TIMEOUT);   // one expiry only

    // A periodic timer whose first expiry lies 10.5 periods of 60 s back
    // (absolute UTC time in 100-ns units since 1601): the ten periods that
    // passed give one signal, and the next lies half a period away.
    const std::int64_t fileTimeNow =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count() / 100 + 116444736000000000LL;
    ASSERT_TRUE(t.Set(fileTimeNow - 10.5 * 60 * 10000000LL, 60000));
    EXPECT_EQ(t.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(t.Wait(0), WAIT_TIMEOUT);  // the next expiry is about half a minute away
    EXPECT_TRUE(t.Cancel());

    ASSERT_TRUE(t.Set(-5 * 10000, 5));  // every 5 ms: each period signals again
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Wait(5000), WAIT_OBJECT_0);
    EXPECT_TRUE(t.Cancel());
    t.Wait(0);  // an expiry that passed before the cancel
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(t.Wait(0), WAIT_TIMEOUT);

    // arming again resets a pending signal
    ASSERT_TRUE(t.Set(0, 0));
    EXPECT_TRUE(t.IsSet());
    ASSERT_TRUE(t.Set(-10000LL * 10000, 0));
    EXPECT_FALSE(t.IsSet());
    EXPECT_FALSE(t.Set(-1, -1));

    TWaitableTimer manual(true);
    manual.Set(0, 0);
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);  // stays signalled
}

}  // namespace
