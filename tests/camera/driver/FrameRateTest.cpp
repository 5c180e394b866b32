#include <gtest/gtest.h>

#include <thread>

#include "camera/driver/FrameRate.h"

namespace {

class TFakeCounter final : public TZorvikClock {
public:
    explicit TFakeCounter(std::int64_t frequency) : FFrequency(frequency) {}
    std::int64_t Now() const override {
        return std::int64_t(static_cast<__int128>(FTicks) * 1'000'000'000 / FFrequency);
    }
    std::int64_t Ticks() const override { return FTicks; }
    std::int64_t Frequency() const override { return FFrequency; }
    void Advance(std::int64_t ticks) { FTicks += ticks; }

private:
    std::int64_t FTicks = 5000;
    std::int64_t FFrequency;
};

}  // namespace

TEST(FrameRate, FirstMeasureOnlyStartsTiming) {
    TFakeCounter c(10000000);
    TZorvikFrameRate rate(false, c);
    EXPECT_EQ(rate.Measure(), 0);
    c.Advance(1000000);
    EXPECT_EQ(rate.Measure(), 10000);  // 10.000 frames per second
    EXPECT_EQ(rate.GetRate(), 10000);

    // After Reset the first Measure returns the rate from before.
    rate.Reset();
    c.Advance(5);
    EXPECT_EQ(rate.Measure(), 10000);
    c.Advance(2000000);
    EXPECT_EQ(rate.Measure(), 5000);

    // Create starts over.
    rate.Create(false);
    EXPECT_EQ(rate.GetRate(), 0);
    EXPECT_EQ(rate.Measure(), 0);
}

TEST(FrameRate, TruncatingDivision) {
    TFakeCounter c(10);
    TZorvikFrameRate rate(false, c);
    rate.Measure();
    c.Advance(3);
    EXPECT_EQ(rate.Measure(), 3333);
}

TEST(FrameRate, SmoothingAndEqualCounterValues) {
    TFakeCounter c(10000000);
    TZorvikFrameRate rate(true, c);
    rate.Measure();
    // Bring the stored rate to 2000: (r + 7 x 0) div 8 with r = 16000.
    c.Advance(625000);
    EXPECT_EQ(rate.Measure(), 2000);
    c.Advance(1000000);
    EXPECT_EQ(rate.Measure(), 3000);  // (10000 + 14000) div 8
    // Two measurements at the same counter value leave the rate unchanged.
    EXPECT_EQ(rate.Measure(), 3000);
    // A counter that went back does too, and the next interval counts from it.
    c.Advance(-10);
    EXPECT_EQ(rate.Measure(), 3000);
}

TEST(FrameRate, HugeFrequencyDoesNotOverflow) {
    TFakeCounter c(INT64_MAX / 10);
    TZorvikFrameRate rate(false, c);
    rate.Measure();
    c.Advance(1);
    EXPECT_EQ(rate.Measure(), -1);  // the low 32 bits of INT64_MAX
    EXPECT_EQ(rate.GetRate(), -1);
}

TEST(FrameRate, UpdateTimer) {
    TFakeCounter c(1000000);
    TZorvikUpdateTimer zero(0, c);
    EXPECT_TRUE(zero.Expired());
    EXPECT_TRUE(zero.Expired());

    TZorvikUpdateTimer t(100, c);
    int calls = 0;
    bool due = false;
    while (!due && calls < 10) {
        c.Advance(30000);  // 30 ms
        due = t.Expired();
        ++calls;
    }
    EXPECT_EQ(calls, 4);
    t.Reset();
    c.Advance(99999);
    EXPECT_FALSE(t.Expired());
    c.Advance(1);
    EXPECT_TRUE(t.Expired());
    EXPECT_FALSE(t.Expired());
}

// Asked at jittered moments, the timer is due exactly at the first call on or
// after each multiple of the interval since it was made: lateness does not
// shift the later deadlines.
TEST(FrameRate, UpdateTimerKeepsItsPhase) {
    TFakeCounter c(1000000);  // microseconds
    const std::int64_t start = c.Ticks();
    TZorvikUpdateTimer t(100, c);
    std::uint32_t seed = 12345;
    std::int64_t previous = start, expiries = 0;
    for (int i = 0; i < 1000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        c.Advance(10000 - 4000 + std::int64_t(seed >> 8) % 8001);  // 10 ms +- 4 ms
        const std::int64_t now = c.Ticks() - start;
        const bool deadlinePassed = now / 100000 > (previous - start) / 100000;
        ASSERT_EQ(t.Expired(), deadlinePassed) << "call " << i << " at " << now << " us";
        expiries += deadlinePassed;
        previous = c.Ticks();
    }
    EXPECT_EQ(expiries, (previous - start) / 100000);

    // 1/60 s asked by frames every 10 ms: 62 of the 100 frames in a second
    // (restarting at each expiry would give every second frame, 50).
    t.Create(16);
    int updates = 0;
    for (int i = 0; i < 100; ++i) {
        c.Advance(10000);
        updates += t.Expired();
    }
    EXPECT_EQ(updates, 62);
}

// A call a whole interval or more behind its deadline gets one expiry and the
// deadlines start again from it; less than that keeps the grid.
TEST(FrameRate, UpdateTimerAfterAStall) {
    TFakeCounter c(1000);  // milliseconds
    const std::int64_t t0 = c.Ticks();
    TZorvikUpdateTimer t(100, c);
    struct TCall {
        std::int64_t At;
        bool Due;
    };
    const TCall calls[] = {
        {100, true},   // on time
        {299, true},   // 99 late: the next deadline stays at 300
        {300, true},
        {600, true},   // 200 late, a stall: one expiry, no catching up
        {600, false},
        {650, false},
        {699, false},
        {700, true},   // the grid starts again at 600
        {900, true},   // exactly one interval late: starts again at 900
        {900, false},
        {999, false},
        {1000, true},
    };
    for (const TCall& call : calls) {
        c.Advance(t0 + call.At - c.Ticks());
        EXPECT_EQ(t.Expired(), call.Due) << "at " << call.At;
    }

    // a new interval starts from now
    c.Advance(30);  // 1030
    t.Create(50);
    EXPECT_EQ(t.Interval(), 50);
    c.Advance(49);
    EXPECT_FALSE(t.Expired());
    c.Advance(1);
    EXPECT_TRUE(t.Expired());  // 1080
    c.Advance(60);
    EXPECT_TRUE(t.Expired());  // 1140, 10 late
    c.Advance(40);
    EXPECT_TRUE(t.Expired());  // 1180, on the grid of 1030
}

TEST(FrameRate, Stopwatch) {
    TFakeCounter c(10000000);
    TZorvikSimpleTimer fromZero(false, c);
    EXPECT_EQ(fromZero.GetElapsedMicroseconds(), 500);  // counts from the counter's zero

    TZorvikSimpleTimer w(true, c);
    EXPECT_EQ(w.GetElapsedMicroseconds(), 0);
    c.Advance(12345);
    EXPECT_EQ(w.GetElapsedMicroseconds(), 1234);
    w.Reset();
    EXPECT_EQ(w.GetElapsedMicroseconds(), 0);

    // The product is formed in 128 bits: a counter at 2^62 ticks does not overflow.
    c.Advance(std::int64_t(1) << 62);
    EXPECT_EQ(w.GetElapsedMicroseconds(), (std::int64_t(1) << 62) / 10);
}

TEST(FrameRate, SteadyCounter) {
    const TZorvikClock& c = SteadyTickCounter();
    EXPECT_EQ(c.Frequency(), 1000000000);
    std::int64_t a = c.Ticks();
    EXPECT_GE(c.Ticks(), a);
}

TEST(FrameRate, RateReadOnAnotherThread) {
    // GetRate runs beside Measure without a data race (checked under the sanitizers).
    TFakeCounter c(1000);
    TZorvikFrameRate rate(false, c);
    rate.Measure();
    c.Advance(1);
    std::thread reader([&] {
        for (int i = 0; i < 1000; ++i) {
            std::int32_t r = rate.GetRate();
            EXPECT_TRUE(r == 0 || r == 1000000);
        }
    });
    rate.Measure();
    reader.join();
    EXPECT_EQ(rate.GetRate(), 1000000);
}
