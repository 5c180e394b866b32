// Many threads on the same kernel objects and the main-thread queue. Run under
// ThreadSanitizer by the test script; every test is bounded by item counts.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/kernel/KernelObjects.h"
#include "platform/thread/MessageTarget.h"
#include "platform/thread/Thread.h"

namespace {

// A bounded ring in the frame queue's manner: a mutex guards the slots, one
// semaphore counts free slots, one counts used slots, a manual event is set
// while items wait, and an abort event ends every wait.
struct TRing {
    // Free starts one below the size: one slot stays empty, so Read == Write can only mean an
    // empty ring. A ring of 8 holds 7 items.
    explicit TRing(int size) : Slots(size), Free(size - 1, size), Used(0, size) {}
    std::vector<int> Slots;
    int Read = 0, Write = 0;
    TMutex Access;
    TSemaphore Free, Used;
    TEvent NotEmpty{true, false};
    TEvent Abort{true, false};

    // The free slot is claimed before the mutex, so a producer facing a full ring waits without
    // locking out the consumers who would empty it. Used is released last, when the item is
    // already in its slot.
    bool Put(int v) {
        // The result is WAIT_OBJECT_0 plus the index of the object that ended the wait: 1 means a
        // slot was claimed, while Abort at 0 or a failed wait gives up.
        if (WaitForAny({&Abort, &Free}, INFINITE) != WAIT_OBJECT_0 + 1) return false;
        if (Access.Wait(1000) != WAIT_OBJECT_0) return false;
        Slots[Write] = v;
        Write = (Write + 1) % static_cast<int>(Slots.size());
        NotEmpty.Set();
        Access.Release();
        Used.Release();
        return true;
    }
    bool Take(int& v) {
        if (WaitForAny({&Abort, &Used}, INFINITE) != WAIT_OBJECT_0 + 1) return false;
        if (Access.Wait(1000) != WAIT_OBJECT_0) return false;
        v = Slots[Read];
        Read = (Read + 1) % static_cast<int>(Slots.size());
        // Done under the mutex, like the Set in Put, so the event agrees with the indices. With 8
        // slots, taking slot 7 moves Read to 0; if Write is 0 too, that was the last item.
        if (Read == Write) NotEmpty.Reset();
        Access.Release();
        Free.Release();
        return true;
    }
};

TEST(KernelStress, ProducersAndConsumersPassEveryItemExactlyOnce) {
    constexpr int kProducers = 3, kConsumers = 3, kPerProducer = 2000;
    TRing ring(8);
    std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            // Each item is a distinct index into seen: producer 2's item 5 is 2 * 2000 + 5 = 4005.
            for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(ring.Put(p * kPerProducer + i));
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            int v;
            while (ring.Take(v)) {
                seen[v].fetch_add(1);
                // fetch_add returns the old value, so exactly one consumer sees 6000. It sets
                // Abort, which wakes the others from the empty ring and ends their loops.
                if (taken.fetch_add(1) + 1 == kProducers * kPerProducer) ring.Abort.Set();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken, kProducers * kPerProducer);
    for (auto& s : seen) ASSERT_EQ(s.load(), 1);
    EXPECT_FALSE(ring.NotEmpty.IsSet());
    // Back at the starting count of 7, with Used at 0: every slot claimed was given back.
    EXPECT_EQ(ring.Free.Count(), 7);
    EXPECT_EQ(ring.Used.Count(), 0);
}

TEST(KernelStress, MutexGivesExclusiveAccessAcrossThreads) {
    TMutex m;
    TEvent never(true, false);
    long counter = 0;  // guarded by m only
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                // The event is not set by anyone, so index 1 is the only good result; it is there
                // to take the mutex through a wait on several objects.
                ASSERT_EQ(WaitForAny({&never, &m}, INFINITE), WAIT_OBJECT_0 + 1);
                ASSERT_EQ(m.Wait(0), WAIT_OBJECT_0);  // recursive take
                ++counter;
                // One release for each take. With a single one the thread would still own the
                // mutex and the others would wait forever.
                m.Release();
                m.Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 6 * 3000);
}

TEST(KernelStress, AutoResetEventReleasesOneWaiterPerSet) {
    // An auto-reset event lets one waiter through per Set; stop is manual-reset, so one Set ends
    // all four.
    TEvent e(false, false), stop(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 4; ++t)
        waiters.emplace_back([&] {
            while (WaitForAny({&stop, &e}, INFINITE) == WAIT_OBJECT_0 + 1) released.fetch_add(1);
        });
    constexpr int kSets = 2000;
    for (int i = 0; i < kSets; ++i) {
        // set again only once the last signal has been taken
        while (e.IsSet()) std::this_thread::yield();
        // Setting an event that is still set would merge two signals into one; released would then
        // stay below 2000 and the wait for it below would not end.
        e.Set();
    }
    while (e.IsSet()) std::this_thread::yield();
    while (released.load() < kSets) std::this_thread::yield();
    // Only now, because a waiter consumes the signal before it counts it: an event no longer set
    // does not yet mean a full count.
    stop.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released, kSets);
}

TEST(KernelStress, ClosingWhileThreadsWaitFailsTheirWaits) {
    for (int round = 0; round < 50; ++round) {
        auto e = std::make_unique<TEvent>(true, false);
        auto s = std::make_unique<TSemaphore>(0, 10);
        std::atomic<int> failed{0};
        std::vector<std::thread> waiters;
        for (int t = 0; t < 4; ++t)
            waiters.emplace_back([&, pe = e.get(), ps = s.get()] {
                if (WaitForAny({pe, ps}, INFINITE) == WAIT_FAILED) failed.fetch_add(1);
            });
        while (e->WaitingThreads() < 4) std::this_thread::yield();
        // Reached once all four threads are waiting; one arriving later would use a destroyed
        // object. Odd rounds close the event and even rounds destroy the semaphore, and losing
        // either must fail the whole wait.
        if (round % 2)
            e->Close();
        else
            s.reset();  // destroyed under the waiters
        for (auto& t : waiters) t.join();
        EXPECT_EQ(failed, 4);
    }
}

class TCountingThread : public TThread {
public:
    TCountingThread(int& counter, std::atomic<int>& queued) : TThread(false), FCounter(counter), FQueued(queued) {}
    // Waits here, while the members Execute uses still exist. Execute is bounded, so no Terminate
    // is needed.
    ~TCountingThread() override { WaitFor(); }

protected:
    void Execute() override {
        for (int i = 0; i < 300; ++i) {
            // Synchronize runs on the main thread and makes the worker wait, so a plain int will
            // do. The method queued next may run much later and still uses this object.
            Synchronize([this] { ++FCounter; });
            Queue([this] { FQueued.fetch_add(1); });
        }
    }

private:
    int& FCounter;  // touched on the main thread only
    std::atomic<int>& FQueued;
};

TEST(KernelStress, SynchronizeFromManyThreadsWhileTheMainThreadWaits) {
    int counter = 0;
    std::atomic<int> queued{0};
    {
        std::vector<std::unique_ptr<TCountingThread>> threads;
        for (int t = 0; t < 4; ++t) threads.push_back(MakeThread<TCountingThread>(counter, queued));
        // Waiting for one thread serves the queue for all of them, so the others advance too.
        for (auto& t : threads) t->WaitFor();  // pumps the queue meanwhile
        // Workers may end with methods still queued. They must run before this scope destroys the
        // threads, which would drop them.
        while (CheckSynchronize()) {
        }
    }
    EXPECT_EQ(counter, 4 * 300);
    // queued methods run unless their thread was destroyed first; none are lost
    // while the threads live
    EXPECT_EQ(queued, 4 * 300);
}

TEST(KernelStress, MessagesPostedFromManyThreadsArriveOnce) {
    int received = 0;
    // The handler runs on the main thread only, so received needs no atomic.
    TMessageTarget target([&](TMessage& m) { received += static_cast<int>(m.WParam); });
    std::vector<std::thread> posters;
    std::atomic<int> done{0};
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, h = target.Handle()] {
            for (int i = 0; i < 500; ++i) PostMessage(h, WM_USER, 1);
            done.fetch_add(1);
        });
    while (done.load() < 4) CheckSynchronize(1);
    for (auto& t : posters) t.join();
    // A poster counts itself done after its last post, so by now all 4 * 500 messages have been
    // posted and this loop delivers what is left.
    while (CheckSynchronize()) {
    }
    EXPECT_EQ(received, 2000);
}

}  // namespace
