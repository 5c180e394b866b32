#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "camera/driver/FrameQueue.h"

namespace {

// Frames owned by the test; the queue only passes pointers.
class FrameQueueTest : public testing::Test {
protected:
    TQueuedFrame* Frame(std::int32_t nr) {
        FFrames.push_back(std::make_unique<TQueuedFrame>());
        FFrames.back()->FrameInfo.FrameNr = nr;
        return FFrames.back().get();
    }
    static std::int32_t Nr(const TQueuedFrame* f) { return f ? f->FrameInfo.FrameNr : -1; }

    // Waits until `done` is true, for at most ten seconds.
    static bool Eventually(const std::atomic<bool>& done) {
        for (int i = 0; i < 10000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done;
    }
    // Waits until `n` threads are blocked in the queue, for at most ten seconds.
    static bool Blocked(const TThreadedFrameQueue& q, std::size_t n) {
        for (int i = 0; i < 10000 && q.BlockedThreads() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return q.BlockedThreads() == n;
    }

private:
    std::vector<std::unique_ptr<TQueuedFrame>> FFrames;
};

TEST_F(FrameQueueTest, Sizes) {
    EXPECT_EQ(TThreadedFrameQueue(0).Size(), 10000);
    EXPECT_EQ(TThreadedFrameQueue(-5).Size(), 10000);
    EXPECT_EQ(TThreadedFrameQueue().Size(), 10000);

    TThreadedFrameQueue q(1);  // size 2, one item
    EXPECT_EQ(q.Size(), 2);
    EXPECT_EQ(q.FreeWait(), INFINITE);
    EXPECT_EQ(q.UsedWait(), INFINITE);
    EXPECT_EQ(q.AccessWait(), 1000u);
    q.SetFreeWait(0);
    EXPECT_TRUE(q.PutItem(Frame(1)));
    EXPECT_FALSE(q.PutItem(Frame(2)));
    EXPECT_EQ(Nr(q.PeekItem()), 1);
    EXPECT_TRUE(q.PutItem(Frame(3)));

    q.SetSize(7);  // a new, empty ring
    EXPECT_EQ(q.Size(), 7);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.PeekItem(), nullptr);
}

TEST_F(FrameQueueTest, FullQueueOfTenThousandSlots) {
    TThreadedFrameQueue q;
    q.SetFreeWait(0);
    for (int i = 0; i < 9999; ++i) ASSERT_TRUE(q.PutItem(Frame(i))) << i;
    EXPECT_FALSE(q.PutItem(Frame(9999)));  // the 10000th does not fit

    // With an unlimited wait the last put waits until an item is taken.
    q.SetFreeWait(INFINITE);
    std::atomic<bool> put{false};
    TQueuedFrame* last = Frame(10000);
    std::thread producer([&] {
        EXPECT_TRUE(q.PutItem(last));
        put = true;
    });
    ASSERT_TRUE(Blocked(q, 1));
    EXPECT_FALSE(put);
    EXPECT_EQ(Nr(q.GetItem()), 0);
    EXPECT_TRUE(Eventually(put));
    producer.join();

    for (int i = 1; i < 9999; ++i) ASSERT_EQ(Nr(q.PeekItem()), i);
    EXPECT_EQ(Nr(q.PeekItem()), 10000);
    EXPECT_TRUE(q.IsEmpty());
}

TEST_F(FrameQueueTest, FirstInFirstOutAcrossTheWrap) {
    TThreadedFrameQueue q(5);
    q.SetFreeWait(0);
    std::int32_t next = 0, expected = 0;
    for (int round = 0; round < 20; ++round) {
        int n = 1 + round % 4;  // one to four items, so that the positions wrap at different places
        for (int i = 0; i < n; ++i) ASSERT_TRUE(q.PutItem(Frame(next++)));
        for (int i = 0; i < n; ++i) ASSERT_EQ(Nr(q.PeekItem()), expected++);
    }
    EXPECT_EQ(q.PeekItem(), nullptr);
}

TEST_F(FrameQueueTest, NotEmptyEventFollowsTheContent) {
    TThreadedFrameQueue q(4);
    EXPECT_FALSE(q.FrameReady());
    EXPECT_FALSE(q.NotEmptyEvent()->IsSet());
    q.PutItem(Frame(1));
    q.PutItem(Frame(2));
    EXPECT_TRUE(q.FrameReady());
    EXPECT_TRUE(q.NotEmptyEvent()->IsSet());
    EXPECT_EQ(Nr(q.GetItem()), 1);
    EXPECT_TRUE(q.NotEmptyEvent()->IsSet());
    EXPECT_EQ(Nr(q.GetItem()), 2);
    EXPECT_FALSE(q.FrameReady());
    EXPECT_FALSE(q.NotEmptyEvent()->IsSet());
    EXPECT_TRUE(q.IsEmpty());
}

TEST_F(FrameQueueTest, AbortEndsWaits) {
    TThreadedFrameQueue q(3);
    ASSERT_NE(q.AbortEvent(), nullptr);  // the queue's own
    q.PutItem(Frame(1));
    q.PutItem(Frame(2));  // full

    // Set and signalled: a put on the full queue fails, a get on the empty one gives none.
    q.AbortEvent()->Set();
    EXPECT_FALSE(q.PutItem(Frame(3)));
    EXPECT_EQ(Nr(q.GetItem()), 1);  // items still come out while there are some
    EXPECT_EQ(Nr(q.GetItem()), 2);
    EXPECT_EQ(q.GetItem(), nullptr);
    q.AbortEvent()->Reset();

    // The owner's event in place of the queue's own.
    TEvent stop(true, false);
    q.SetAbortEvent(&stop);
    EXPECT_EQ(q.AbortEvent(), &stop);
    stop.Set();
    EXPECT_EQ(q.GetItem(), nullptr);
    stop.Reset();
    q.SetAbortEvent(nullptr);
    EXPECT_NE(q.AbortEvent(), &stop);
}

TEST_F(FrameQueueTest, BlockedProducerReturnsOnAbort) {
    // A full queue whose consumer has stopped: the producer, blocked without a
    // time-out, returns as soon as the capture is aborted, and keeps its frame.
    TThreadedFrameQueue q(2);
    TEvent abort(true, false);
    q.SetAbortEvent(&abort);
    ASSERT_TRUE(q.PutItem(Frame(1)));
    std::atomic<bool> returned{false};
    TQueuedFrame* late = Frame(2);
    std::thread producer([&] {
        EXPECT_FALSE(q.PutItem(late));
        returned = true;
    });
    ASSERT_TRUE(Blocked(q, 1));
    abort.Set();
    EXPECT_TRUE(Eventually(returned));
    producer.join();
    abort.Reset();
    EXPECT_EQ(Nr(q.PeekItem()), 1);
    EXPECT_EQ(q.PeekItem(), nullptr);  // the refused frame never entered
}

TEST_F(FrameQueueTest, ResizeAndDestructionWakeBlockedCallers) {
    auto q = std::make_unique<TThreadedFrameQueue>(4);
    std::atomic<int> returned{0};
    std::thread consumer([&] {
        EXPECT_EQ(q->GetItem(), nullptr);
        ++returned;
    });
    ASSERT_TRUE(Blocked(*q, 1));
    q->SetSize(4);
    consumer.join();
    EXPECT_EQ(returned, 1);

    // The new ring works.
    EXPECT_TRUE(q->PutItem(Frame(5)));
    EXPECT_EQ(Nr(q->GetItem()), 5);

    q->SetFreeWait(INFINITE);
    q->PutItem(Frame(6));
    q->PutItem(Frame(7));
    q->PutItem(Frame(8));  // full
    TQueuedFrame* refused = Frame(9);
    std::thread producer([&] {
        EXPECT_FALSE(q->PutItem(refused));
        ++returned;
    });
    ASSERT_TRUE(Blocked(*q, 1));
    q.reset();  // destruction wakes it too
    producer.join();
    EXPECT_EQ(returned, 2);
}

TEST_F(FrameQueueTest, ACachedNotEmptyEventOutlivesResizes) {
    TThreadedFrameQueue q(4);
    TEvent* notEmpty = q.NotEmptyEvent();  // as a worker keeps it for its waits
    q.PutItem(Frame(1));
    EXPECT_TRUE(notEmpty->IsSet());
    q.SetSize(8);  // the queued item is forgotten; the event is the same and reset
    EXPECT_EQ(q.NotEmptyEvent(), notEmpty);
    EXPECT_FALSE(notEmpty->IsSet());
    EXPECT_TRUE(q.PutItem(Frame(2)));
    EXPECT_TRUE(notEmpty->IsSet());
    EXPECT_EQ(WaitForAny({notEmpty}, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Nr(q.GetItem()), 2);
    EXPECT_FALSE(notEmpty->IsSet());
}

}  // namespace
