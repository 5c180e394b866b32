// The relay between the driver's frame callback and the movie: it takes the
// records in the order posted, and the poster waits only once the relay is
// further behind than the ring leaves room for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/acquisition/ZorvikFrameRelay.h"

namespace {

struct TSeen {
    std::mutex Lock;
    std::vector<std::int32_t> Frames;  // -1: a notice without a record
    std::vector<bool> Marks;
    std::size_t Size() {
        std::lock_guard lock(Lock);
        return Frames.size();
    }
};

TZorvikFrameInfo Info(std::int32_t Nr) {
    TZorvikFrameInfo info{};
    info.FrameNr = Nr;
    return info;
}

template <class F>
bool WaitFor(F Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Held, the relay takes nothing: posts return while it is no further behind
// than allowed, the next one waits until the relay has caught up by one, and
// every record comes in order with its mark (a copy: the poster's record may
// go once Post returns).
TEST(FrameRelayTest, PostWaitsOnlyWhenTheRelayIsTooFarBehind) {
    TSeen seen;
    TZorvikFrameRelay relay([&](const TZorvikFrameInfo* Info, bool Mark) {
        std::lock_guard lock(seen.Lock);
        seen.Frames.push_back(Info ? Info->FrameNr : -1);
        seen.Marks.push_back(Mark);
    });
    relay.Hold(true);
    for (std::int32_t nr = 1; nr <= 2; ++nr) {
        TZorvikFrameInfo info = Info(nr);
        relay.Post(&info, nr == 2, 2);
        info.FrameNr = 99;
    }
    EXPECT_EQ(relay.Behind(), 2u);
    std::atomic<bool> returned{false};
    std::thread poster([&] {
        relay.Post(nullptr, false, 2);
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return relay.Behind() == 3; }));
    // held: nothing the poster waits for can happen
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(seen.Size(), 0u);
    relay.Hold(false);
    poster.join();
    EXPECT_TRUE(returned.load());
    ASSERT_TRUE(WaitFor([&] { return relay.Behind() == 0; }));
    EXPECT_EQ(seen.Frames, (std::vector<std::int32_t>{1, 2, -1}));
    EXPECT_EQ(seen.Marks, (std::vector<bool>{false, true, false}));
}

// Allowed no record behind, Post returns only once its work is done, as a
// callback that did the work itself would.
TEST(FrameRelayTest, NothingBehindIsDoneBeforePostReturns) {
    TSeen seen;
    TZorvikFrameRelay relay([&](const TZorvikFrameInfo* Info, bool) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(seen.Lock);
        seen.Frames.push_back(Info->FrameNr);
    });
    for (std::int32_t nr = 1; nr <= 5; ++nr) {
        const TZorvikFrameInfo info = Info(nr);
        relay.Post(&info, false, 0);
        EXPECT_EQ(seen.Size(), std::size_t(nr));
    }
}

// A relay that goes while a poster waits for it (held, records left undone)
// lets the poster go.
TEST(FrameRelayTest, GoingLetsAWaitingPosterGo) {
    std::atomic<int> done{0};
    auto relay = std::make_unique<TZorvikFrameRelay>([&](const TZorvikFrameInfo*, bool) { ++done; });
    relay->Hold(true);
    TZorvikFrameRelay* going = relay.get();
    std::thread poster([going] { going->Post(nullptr, false, 0); });
    ASSERT_TRUE(WaitFor([&] { return relay->Behind() == 1; }));
    relay.reset();
    poster.join();
    EXPECT_EQ(done.load(), 0);
}

}  // namespace
