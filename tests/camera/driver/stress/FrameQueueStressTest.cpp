// Producer and consumer threads on the frame queue: no frame is lost, none is
// duplicated, the order holds across many wraps of the ring, and a full queue
// can always be aborted. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "camera/driver/FrameQueue.h"

namespace {

TQueuedFrame* NewFrame(std::int32_t nr) {
    auto* f = new TQueuedFrame();
    f->FrameInfo.FrameNr = nr;
    return f;
}

// The consumer as the movie worker runs it: wait for the stop event or for
// the queue's not-empty event, then take items until none is ready.
struct Consumer {
    TThreadedFrameQueue& Queue;
    TEvent& Stop;
    std::int32_t Next = 0;
    std::int64_t OutOfOrder = 0;

    void Take() {
        while (TQueuedFrame* f = Queue.PeekItem()) {
            if (f->FrameInfo.FrameNr != Next) ++OutOfOrder;
            Next = f->FrameInfo.FrameNr + 1;
            delete f;
        }
    }
    void Run() {
        for (;;) {
            TWaitResult r = WaitForAny({&Stop, Queue.NotEmptyEvent()}, INFINITE);
            if (r == WAIT_OBJECT_0 + 1) {
                Take();
            } else {
                Take();  // drain what is left after the stop
                return;
            }
        }
    }
};

}  // namespace

TEST(FrameQueueStress, TenThousandSlotsNoFrameLost) {
    // A fast producer overruns the consumer now and then: the full queue holds 9999.
    constexpr std::int32_t Frames = 60000;
    TThreadedFrameQueue queue(10000);
    TEvent stop(true, false);
    Consumer consumer{queue, stop};
    std::thread c([&] { consumer.Run(); });
    std::thread p([&] {
        for (std::int32_t i = 0; i < Frames; ++i) ASSERT_TRUE(queue.PutItem(NewFrame(i)));
        stop.Set();
    });
    p.join();
    c.join();
    EXPECT_EQ(consumer.Next, Frames);
    EXPECT_EQ(consumer.OutOfOrder, 0);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(FrameQueueStress, SmallRingWrapsOften) {
    // Size 3: producer and consumer meet at every slot.
    constexpr std::int32_t Frames = 15000;
    TThreadedFrameQueue queue(3);
    std::atomic<std::int64_t> outOfOrder{0};
    std::thread c([&] {
        for (std::int32_t i = 0; i < Frames; ++i) {
            TQueuedFrame* f = queue.GetItem();
            ASSERT_NE(f, nullptr);
            if (f->FrameInfo.FrameNr != i) ++outOfOrder;
            delete f;
        }
    });
    for (std::int32_t i = 0; i < Frames; ++i) ASSERT_TRUE(queue.PutItem(NewFrame(i)));
    c.join();
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(queue.PeekItem(), nullptr);
}

TEST(FrameQueueStress, AbortReleasesAFullQueue) {
    // The consumer stops taking; the producer fills the queue and blocks
    // without a time-out. Aborting releases it at once; every frame is either
    // in the queue or refused back to the producer, which frees it.
    TThreadedFrameQueue queue(10000);
    TEvent abort(true, false);
    queue.SetAbortEvent(&abort);
    std::atomic<std::int32_t> accepted{0}, refused{0};
    std::atomic<bool> consuming{true};

    std::thread c([&] {
        while (consuming)
            if (TQueuedFrame* f = queue.PeekItem()) delete f;
    });
    std::thread p([&] {
        for (std::int32_t i = 0;; ++i) {
            TQueuedFrame* f = NewFrame(i);
            if (queue.PutItem(f)) {
                ++accepted;
            } else {
                ++refused;
                delete f;
                return;
            }
        }
    });
    // Let both run, then stop the consumer and wait for the producer to block on the full queue.
    while (accepted < 20000) std::this_thread::yield();
    consuming = false;
    c.join();
    while (queue.BlockedThreads() != 1) std::this_thread::yield();
    abort.Set();
    p.join();
    EXPECT_EQ(refused, 1);

    // What stayed in the queue: exactly a full ring, all accepted frames accounted for.
    std::int32_t left = 0;
    while (TQueuedFrame* f = queue.PeekItem()) {
        ++left;
        delete f;
    }
    EXPECT_EQ(left, 9999);
}

TEST(FrameQueueStress, ManyProducersAndConsumers) {
    // Any number of threads may put and get at once: every frame comes out once.
    constexpr int Producers = 3, Consumers = 3;
    constexpr std::int32_t PerProducer = 6000;
    TThreadedFrameQueue queue(64);
    queue.SetUsedWait(50);
    std::vector<std::atomic<int>> seen(Producers * PerProducer);
    std::atomic<int> producing{Producers};
    std::vector<std::thread> threads;
    for (int k = 0; k < Producers; ++k)
        threads.emplace_back([&, k] {
            for (std::int32_t i = 0; i < PerProducer; ++i) ASSERT_TRUE(queue.PutItem(NewFrame(k * PerProducer + i)));
            --producing;
        });
    for (int k = 0; k < Consumers; ++k)
        threads.emplace_back([&] {
            for (;;) {
                TQueuedFrame* f = queue.GetItem();
                if (f) {
                    ++seen[f->FrameInfo.FrameNr];
                    delete f;
                } else if (producing == 0 && queue.IsEmpty()) {
                    return;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    int once = 0;
    for (auto& s : seen) once += s == 1;
    EXPECT_EQ(once, Producers * PerProducer);
}
