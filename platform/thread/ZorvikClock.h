#pragma once
// The one clock that code which depends on time reads and that tests set:
// monotonic time in nanoseconds. The process's steady clock unless a test
// hands its own to the object that reads it (the time-lapse pacer, the still
// capture's watch, the frame-rate meters and update timers, the image
// viewer's playback). It lives in the lowest layer so that every layer that
// reads time, the display's included, reads this one.

#include <cstdint>

class TZorvikClock {
public:
    // Monotonic time in nanoseconds.
    virtual std::int64_t Now() const = 0;
    // How long in real time (nanoseconds) a thread waiting for the clock to
    // reach Due may sleep before it reads the clock again.
    virtual std::int64_t SleepFor(std::int64_t Due) const { return Due - Now(); }
    // The clock as the frame-rate meters read it: ticks and ticks per second
    // (nanoseconds, unless a test counts in other units).
    virtual std::int64_t Ticks() const { return Now(); }
    virtual std::int64_t Frequency() const { return 1'000'000'000; }

protected:
    ~TZorvikClock() = default;
};

// The process's steady clock.
const TZorvikClock& SteadyZorvikClock();
