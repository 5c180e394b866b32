#pragma once
// A clock the test sets: it stands still until the test moves it. Handed to
// what reads time (the movie recorder's timers, the movie buttons' click
// rule), it makes a test's outcome independent of how fast the machine is.

#include <atomic>
#include <cstdint>

#include "platform/thread/ZorvikClock.h"

class TSetClock final : public TZorvikClock {
public:
    static constexpr std::int64_t Second = 1'000'000'000;
    std::int64_t Now() const override { return fNow.load(); }
    void Set(std::int64_t Nanoseconds) { fNow.store(Nanoseconds); }
    void Add(std::int64_t Nanoseconds) { fNow.fetch_add(Nanoseconds); }

private:
    std::atomic<std::int64_t> fNow{1'000'000 * Second};
};
