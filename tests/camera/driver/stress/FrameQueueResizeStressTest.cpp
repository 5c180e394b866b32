// Resizing the frame queue while a producer and a consumer run: every call
// works on a ring that stays alive until it returns, and the consumer's cached
// not-empty event stays valid. Run under AddressSanitizer and ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "camera/driver/FrameQueue.h"

TEST(FrameQueueResizeStress, ResizesWhileProducerAndConsumerRun) {
    constexpr int Resizes = 300;
    constexpr int Sizes[] = {2, 3, 5, 64};
    // Frames belong to the test: a resize forgets queued pointers, so none is
    // freed by the threads.
    std::vector<TQueuedFrame> frames(64);
    TThreadedFrameQueue queue(4);
    queue.SetFreeWait(5);
    queue.SetUsedWait(5);
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> put{0}, taken{0}, bad{0};

    std::thread producer([&] {
        for (std::size_t i = 0; !stop; ++i)
            if (queue.PutItem(&frames[i % frames.size()])) ++put;
    });
    std::thread consumer([&] {
        TEvent* notEmpty = queue.NotEmptyEvent();  // kept across resizes, as the movie worker does
        while (!stop) {
            if (WaitForAny({notEmpty}, 5) != WAIT_OBJECT_0) continue;
            while (TQueuedFrame* f = queue.PeekItem()) {
                if (f < frames.data() || f >= frames.data() + frames.size()) ++bad;
                ++taken;
            }
            if (TQueuedFrame* f = queue.GetItem()) {
                if (f < frames.data() || f >= frames.data() + frames.size()) ++bad;
                ++taken;
            }
        }
    });
    // Each resize waits until frames have moved through the ring in use, so
    // that the threads are inside the queue when it changes.
    for (int r = 0; r < Resizes; ++r) {
        const std::int64_t before = taken;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (taken < before + 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_GE(taken, before + 3) << "no frames moved after resize " << r;
        queue.SetSize(Sizes[r % 4]);
    }
    stop = true;
    producer.join();
    consumer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GE(put.load(), taken.load());
}
