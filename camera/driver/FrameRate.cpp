/*
 * Turns readings of a tick clock into a frame rate, periodic deadlines and elapsed microseconds.
 * Each constructor stores the clock's address before it calls Create, which reads the frequency
 * and sets the starting state, so the clock must outlive the object. Measurements subtract a
 * stored tick from a new reading and then scale the difference with MulDiv or compare it with an
 * interval in ticks. The stored ticks are plain fields without a lock; fRate alone is atomic.
 */
#include "camera/driver/FrameRate.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

// a x b div c in 128 bits, saturated to 64 bits; c must not be 0.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    // The product is formed in 128 bits because ticks at 1,000,000,000 per second times 1,000,000
    // would overflow 64 bits after about 9.2 seconds.
    __int128 r = static_cast<__int128>(a) * b / c;
    if (r > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (r < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

}  // namespace

// ---------------------------------------------------------------------------

TZorvikFrameRate::TZorvikFrameRate(bool ASmooth, const TZorvikClock& counter) : fCounter(&counter) {
    Create(ASmooth);
}

// The atomic fRate deletes the default copy operations, so the fields are copied by hand; a new
// field must be added here and in operator=.
TZorvikFrameRate::TZorvikFrameRate(const TZorvikFrameRate& o)
    : fCounter(o.fCounter),
      fSmooth(o.fSmooth),
      fReset(o.fReset),
      fFrequency(o.fFrequency),
      fLastTick(o.fLastTick),
      fRateScale(o.fRateScale),
      fRate(o.fRate.load(std::memory_order_relaxed)) {}

TZorvikFrameRate& TZorvikFrameRate::operator=(const TZorvikFrameRate& o) {
    fCounter = o.fCounter;
    fSmooth = o.fSmooth;
    fReset = o.fReset;
    fFrequency = o.fFrequency;
    fLastTick = o.fLastTick;
    fRateScale = o.fRateScale;
    fRate.store(o.fRate.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

void TZorvikFrameRate::Create(bool ASmooth) {
    fLastTick = 0;
    fReset = true;
    fRate.store(0, std::memory_order_relaxed);
    fRateScale = 1000;
    fSmooth = ASmooth;
    fFrequency = fCounter->Frequency();
}

std::int32_t TZorvikFrameRate::Measure() {
    if (fReset) {
        fLastTick = fCounter->Ticks();
        fReset = false;
        return GetRate();
    }
    std::int64_t now = fCounter->Ticks();
    std::int64_t d = now - fLastTick;
    // Two equal readings would divide by zero; the old rate is kept instead.
    if (d > 0) {
        std::int64_t r = MulDiv(fRateScale, fFrequency, d);
        std::int64_t rate = fRate.load(std::memory_order_relaxed);
        // At 1,000,000,000 ticks per second, frames 10 ms apart give r = 100000, or 100 frames per
        // second. Smoothing starts from 0, so the first results are 12500 and 23437.
        fRate.store(fSmooth ? (r + 7 * rate) / 8 : r, std::memory_order_relaxed);
    }
    fLastTick = now;
    return GetRate();
}

// ---------------------------------------------------------------------------

TZorvikUpdateTimer::TZorvikUpdateTimer(std::int64_t AInterval, const TZorvikClock& counter) : fCounter(&counter) {
    Create(AInterval);
}

void TZorvikUpdateTimer::Create(std::int64_t AInterval) {
    fFrequency = fCounter->Frequency();
    fTickCount = fCounter->Ticks();
    fInterval = AInterval;
    fIntervalInTicks = MulDiv(AInterval, fFrequency, 1000);
}

bool TZorvikUpdateTimer::Expired() { return Expired(0); }

bool TZorvikUpdateTimer::Expired(std::int64_t Early) {
    const std::int64_t now = fCounter->Ticks();
    const std::int64_t at = now + std::max<std::int64_t>(Early, 0);
    if (at - fTickCount < fIntervalInTicks) return false;
    // The next period starts at this deadline while its own deadline is still
    // ahead; a whole interval late or more (or no interval) restarts at now.
    const std::int64_t late = now - fTickCount - fIntervalInTicks;
    // For a 16 ms interval asked at 20 ms, late is 4 ms: the period start moves to 16 and the next
    // deadline is 32. An early expiry makes late negative and takes this branch too.
    if (fIntervalInTicks > 0 && late < fIntervalInTicks)
        fTickCount += fIntervalInTicks;
    else
        fTickCount = now;
    return true;
}

bool TZorvikUpdateTimer::Due() const { return DueWithin(0); }

bool TZorvikUpdateTimer::DueWithin(std::int64_t Ticks) const {
    return fCounter->Ticks() + std::max<std::int64_t>(Ticks, 0) - fTickCount >= fIntervalInTicks;
}

void TZorvikUpdateTimer::Reset() { fTickCount = fCounter->Ticks(); }

// ---------------------------------------------------------------------------

TZorvikSimpleTimer::TZorvikSimpleTimer(bool ResetOnCreate, const TZorvikClock& counter) : fCounter(&counter) {
    Create(ResetOnCreate);
}

void TZorvikSimpleTimer::Create(bool ResetOnCreate) {
    fTickCount = 0;
    fFrequency = fCounter->Frequency();
    if (ResetOnCreate) fTickCount = fCounter->Ticks();
}

std::int64_t TZorvikSimpleTimer::GetElapsedMicroseconds() const {
    return MulDiv(fCounter->Ticks() - fTickCount, 1000000, fFrequency);
}

void TZorvikSimpleTimer::Reset() { fTickCount = fCounter->Ticks(); }
