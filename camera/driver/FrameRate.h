#pragma once
// Time measured on the high-resolution counter: a frame-rate meter, an update
// timer that says when periodic work is due, and a stopwatch in microseconds.
// They are small values inside the objects that use them, cheap enough to call
// for every camera frame (a counter read and a few integer operations).
//
// They read a `TZorvikClock` as ticks: the process's steady clock by default,
// one the test sets in tests. All divisions truncate toward zero.

#include <atomic>
#include <cstdint>

#include "camera/driver/ZorvikClock.h"

// The meters read the one settable clock (TZorvikClock) as ticks; the name
// they used before it was one is kept.
using TTickCounter = TZorvikClock;

// The steady clock (frequency 1,000,000,000).
inline const TTickCounter& SteadyTickCounter() { return SteadyZorvikClock(); }

// Frames per second times 1000, from the interval between successive frames,
// optionally smoothed as (new + 7 x old) div 8. Measure belongs to one thread;
// GetRate may be read on another and then gives the rate of this or of the
// previous frame.
class TZorvikFrameRate {
public:
    explicit TZorvikFrameRate(bool ASmooth = false, const TZorvikClock& counter = SteadyTickCounter());
    TZorvikFrameRate(const TZorvikFrameRate& o);
    TZorvikFrameRate& operator=(const TZorvikFrameRate& o);

    // Starts again: no rate, the next Measure only starts timing.
    void Create(bool ASmooth);
    // Records one frame and returns the rate (the low 32 bits). The first call
    // after Create or Reset only starts timing and returns the stored rate.
    std::int32_t Measure();
    std::int32_t GetRate() const { return static_cast<std::int32_t>(fRate.load(std::memory_order_relaxed)); }
    // The next Measure only starts timing; the stored rate stays until the one after.
    void Reset() { fReset = true; }

private:
    const TZorvikClock* fCounter;
    bool fSmooth = false;
    bool fReset = true;
    std::int64_t fFrequency = 0;
    std::int64_t fLastTick = 0;
    std::int32_t fRateScale = 1000;
    std::atomic<std::int64_t> fRate{0};
};

// Says when a periodic piece of work is due: every `AInterval` milliseconds,
// on a fixed grid of deadlines like a periodic timer. A call at or after the
// deadline reports it and the next deadline is the previous one plus the
// interval, so lateness does not add up: asked by frames every 10 ms, a 16 ms
// timer is due 62.5 times a second, not every second frame. A caller that has
// fallen a whole interval or more behind the deadline (a stall) gets one
// expiry and the grid starts again from now: missed deadlines are not caught up
// in a burst.
class TZorvikUpdateTimer {
public:
    explicit TZorvikUpdateTimer(std::int64_t AInterval = 0, const TZorvikClock& counter = SteadyTickCounter());

    // Restarts now with a new interval: the first deadline is now plus the interval.
    void Create(std::int64_t AInterval);
    // True when the current deadline has been reached; it then moves on to the
    // next one (see above).
    bool Expired();
    // As Expired, for a caller that acts Early ticks ahead of time: true when
    // the deadline is at most Early ticks away.
    bool Expired(std::int64_t Early);
    // True when the current deadline has been reached (Expired would answer
    // true); moves nothing.
    bool Due() const;
    // True when the current deadline is at most Ticks away; moves nothing.
    bool DueWithin(std::int64_t Ticks) const;
    // Restarts now: the next deadline is now plus the interval.
    void Reset();
    std::int64_t Interval() const { return fInterval; }

private:
    const TZorvikClock* fCounter;
    std::int64_t fFrequency = 0;
    std::int64_t fInterval = 0;
    std::int64_t fIntervalInTicks = 0;
    // the start of the current period: its deadline is this plus the interval
    std::int64_t fTickCount = 0;
};

// A stopwatch in microseconds.
class TZorvikSimpleTimer {
public:
    // Without ResetOnCreate the watch counts from the counter's zero until Reset.
    explicit TZorvikSimpleTimer(bool ResetOnCreate = false, const TZorvikClock& counter = SteadyTickCounter());

    void Create(bool ResetOnCreate);
    // (counter - start) x 1000000 div frequency, without overflow.
    std::int64_t GetElapsedMicroseconds() const;
    void Reset();

private:
    const TZorvikClock* fCounter;
    std::int64_t fFrequency = 0;
    std::int64_t fTickCount = 0;
};
