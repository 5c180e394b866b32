#include "camera/acquisition/ZorvikTimeLapse.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How often the driver is asked again while it reports the camera busy past
// what the settings say.
constexpr std::int64_t PollNanoseconds = 2'000'000;

std::int64_t SaturatedAdd(std::int64_t A, std::int64_t B) {
    return A > TZorvikTimeLapse::Unlimited - B ? TZorvikTimeLapse::Unlimited : A + B;
}

}  // namespace

TZorvikTimeLapse::TZorvikTimeLapse(THooks Hooks) : fHooks(std::move(Hooks)), fClock(&SteadyZorvikClock()) {}

TZorvikTimeLapse::~TZorvikTimeLapse() { Halt(); }

std::int64_t TZorvikTimeLapse::Due(std::int64_t Slot) const {
    if (Slot > 0 && Slot > (Unlimited - fStart) / fPlan.Interval) return Unlimited;
    return fStart + Slot * fPlan.Interval;
}

bool TZorvikTimeLapse::Start(const TPlan& Plan) {
    Halt();
    std::unique_lock lock(fLock);
    fPlan = Plan;
    fPlan.Interval = std::max<std::int64_t>(fPlan.Interval, 1);
    fPlan.Busy = std::max<std::int64_t>(fPlan.Busy, 0);
    fHalt = false;
    fWoken = false;
    fStart = fClock->Now();
    fExposures = 0;
    fFramesDone = 0;
    fFirstFrameAt = 0;
    fEnded = false;
    fStopAsked = false;
    fFailuresInRow = 0;
    fOutcome = TOutcome{};
    fInFlight = true;
    fComplete = false;
    fLastSlot = 0;
    fExposureStart = fStart;
    fExposures = 1;
    PlanNext(0);
    fOutcome.Skipped = fPlannedSkips;
    lock.unlock();
    if (!fHooks.StartExposure(true)) {
        lock.lock();
        fInFlight = false;
        fEnded = true;
        fExposures = 0;
        return false;
    }
    fThread = std::thread([this] { Run(); });
    return true;
}

void TZorvikTimeLapse::Halt() {
    {
        std::lock_guard lock(fLock);
        fHalt = true;
        fWake.notify_all();
    }
    if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id()) fThread.join();
}

bool TZorvikTimeLapse::FrameDone(bool Queued) {
    std::lock_guard lock(fLock);
    if (!fInFlight) return false;
    fInFlight = false;
    fComplete = false;
    if (Queued) {
        if (++fFramesDone == 1) fFirstFrameAt = fExposureStart;
        fFailuresInRow = 0;
    }
    const bool last = fEnding || fFramesDone >= fPlan.Frames;
    if (last) {
        fEnded = true;
        if (fCollisionStop && !fStopAsked && fOutcome.End == TEnd::None) fOutcome.End = TEnd::Collision;
    }
    fWoken = true;
    fWake.notify_all();
    return last;
}

bool TZorvikTimeLapse::Stop() {
    std::unique_lock lock(fLock);
    if (fEnded || fHalt) return true;
    if (fInFlight && !fStopAsked) {
        fStopAsked = true;
        // The driver has the frame when it reports the exposure complete; its
        // callback is on its way.
        bool onItsWay = fComplete;
        if (!onItsWay) {
            onItsWay = fInFlight && FrameOnItsWay(Status(lock));
            if (onItsWay) fComplete = true;
        }
        if (onItsWay && !fEnded) {
            fEnding = true;
            fWoken = true;
            fWake.notify_all();
            return false;
        }
    }
    fEnded = true;
    fWake.notify_all();
    return true;
}

std::int64_t TZorvikTimeLapse::ExposuresStarted() const {
    std::lock_guard lock(fLock);
    return fExposures;
}

std::int64_t TZorvikTimeLapse::FirstFrameAt() const {
    std::lock_guard lock(fLock);
    return fFirstFrameAt;
}

std::int64_t TZorvikTimeLapse::LastSlot() const {
    std::lock_guard lock(fLock);
    return fLastSlot;
}

std::int64_t TZorvikTimeLapse::FramesDone() const {
    std::lock_guard lock(fLock);
    return fFramesDone;
}

TZorvikTimeLapse::TOutcome TZorvikTimeLapse::Outcome() const {
    std::lock_guard lock(fLock);
    return fOutcome;
}

TZorvikExposureState TZorvikTimeLapse::Status(std::unique_lock<std::mutex>& Lock) {
    Lock.unlock();
    const TZorvikExposureState status = fHooks.ExposureStatus();
    Lock.lock();
    return status;
}

bool TZorvikTimeLapse::Over(std::unique_lock<std::mutex>& Lock) {
    Lock.unlock();
    const bool over = fHooks.Over();
    Lock.lock();
    return over;
}

void TZorvikTimeLapse::End(std::unique_lock<std::mutex>& Lock, TEnd Reason) {
    if (Reason != TEnd::None && (fOutcome.End == TEnd::None || Reason == TEnd::Gone)) fOutcome.End = Reason;
    fEnded = true;
    Lock.unlock();
    fHooks.EndSeries();
    Lock.lock();
}

void TZorvikTimeLapse::PlanNext(std::int64_t Slot) {
    // Due times the exposure collides with after its own, by the settings.
    const std::int64_t collisions = fPlan.Busy > 0 ? (fPlan.Busy - 1) / fPlan.Interval : 0;
    fNextSlot = SaturatedAdd(Slot + 1, collisions);
    fCollisionStop =
        fPlan.StopOnCollision && collisions > 0 && Slot + 1 < fPlan.Slots && fFramesDone + 1 < fPlan.Frames;
    if (!fPlan.StopOnCollision)
        fPlannedSkips = std::max<std::int64_t>(0, std::min(fNextSlot, fPlan.Slots) - (Slot + 1));
    else
        fPlannedSkips = 0;
    fEnding = fCollisionStop || fNextSlot >= fPlan.Slots || fFramesDone + 1 >= fPlan.Frames;
}

void TZorvikTimeLapse::Lost(std::unique_lock<std::mutex>& Lock, TZorvikExposureState Status) {
    fInFlight = false;
    fComplete = false;
    if (CameraGone(Status)) {
        End(Lock, TEnd::Gone);
        return;
    }
    ++fOutcome.Failures;
    if (++fFailuresInRow >= MaxFailures) {
        End(Lock, TEnd::Failed);
        return;
    }
    // A counted series takes the frame at the next due time.
    if (fEnding && !fStopAsked && !fCollisionStop && fFramesDone < fPlan.Frames && fNextSlot < fPlan.Slots)
        fEnding = false;
    if (fEnding) End(Lock, fCollisionStop ? TEnd::Collision : TEnd::None);
}

void TZorvikTimeLapse::Run() {
    std::unique_lock lock(fLock);
    while (!fHalt) {
        std::int64_t wakeAt = Unlimited;
        bool poll = false;
        Step(lock, fClock->Now(), wakeAt, poll);
        if (fHalt) break;
        if (fWoken) {
            fWoken = false;
            continue;
        }
        std::int64_t sleep = wakeAt == Unlimited ? Unlimited : fClock->SleepFor(wakeAt);
        if (poll) sleep = std::min(sleep, PollNanoseconds);
        if (sleep <= 0) continue;
        const auto woken = [this] { return fWoken || fHalt; };
        if (sleep == Unlimited)
            fWake.wait(lock, woken);
        else
            fWake.wait_for(lock, std::chrono::nanoseconds(sleep), woken);
        fWoken = false;
    }
}

void TZorvikTimeLapse::Step(std::unique_lock<std::mutex>& Lock, std::int64_t Now, std::int64_t& WakeAt, bool& Poll) {
    if (fEnded) return;
    if (Over(Lock)) {
        // stopped otherwise (a failing callback, the count, an abort)
        fEnded = true;
        return;
    }
    if (fHalt || fEnded) return;
    if (!Settle(Lock, Now, WakeAt, Poll)) return;
    if (Ending()) {
        // FrameDone wakes the series; the clock is read again meanwhile.
        if (!fInFlight)
            End(Lock, fCollisionStop ? TEnd::Collision : TEnd::None);
        else
            WakeAt = std::min(WakeAt, SaturatedAdd(Now, fPlan.Interval));
        return;
    }
    // The due times that came, in order: each is judged on its own.
    std::int64_t slot = fNextSlot;
    for (;;) {
        slot = fNextSlot;
        if (slot >= fPlan.Slots) {
            fEnding = true;
            if (!fInFlight) End(Lock);
            return;
        }
        if (Now < Due(slot)) {
            WakeAt = std::min(WakeAt, Due(slot));
            return;
        }
        if (!fInFlight) break;  // due, perhaps late: taken
        if (!Collides(Lock, slot, Now, WakeAt, Poll)) return;
        if (fPlan.StopOnCollision) {
            fCollisionStop = true;
            fEnding = true;
            Poll = true;
            return;
        }
        ++fOutcome.Skipped;
        fNextSlot = slot + 1;
    }
    Take(Lock, slot, Now, Poll);
}

bool TZorvikTimeLapse::Settle(std::unique_lock<std::mutex>& Lock, std::int64_t Now, std::int64_t& WakeAt, bool& Poll) {
    if (!fInFlight || fComplete) return true;
    // Asked only once the settings say the exposure is over: a failed one
    // brings no callback.
    const std::int64_t over = SaturatedAdd(fExposureStart, fPlan.Busy);
    if (Now < over) {
        WakeAt = over;
        return true;
    }
    const TZorvikExposureState status = Status(Lock);
    if (fHalt || fEnded) return false;
    if (!fInFlight || fComplete) return true;
    if (FrameOnItsWay(status)) {
        fComplete = true;  // the callback is on its way
    } else if (ExposureBusy(status)) {
        if (Now - over >= StuckNanoseconds) {
            fInFlight = false;
            End(Lock, TEnd::Busy);
            return false;
        }
        Poll = true;
        WakeAt = std::min(WakeAt, SaturatedAdd(over, StuckNanoseconds));
    } else {
        // ended without a frame: neither a frame nor a callback comes
        Lost(Lock, status);
        if (fEnded) return false;
    }
    return true;
}

bool TZorvikTimeLapse::Ending() const {
    return fEnding || fFramesDone + (fInFlight ? 1 : 0) >= fPlan.Frames;
}

bool TZorvikTimeLapse::Collides(std::unique_lock<std::mutex>& Lock, std::int64_t Slot, std::int64_t Now,
                                std::int64_t& WakeAt, bool& Poll) {
    // A frame complete whose callback is late: the due times that come while
    // it is on its way are no collisions. FrameDone wakes the series; the
    // clock is read again meanwhile.
    if (fComplete) {
        WakeAt = std::min(WakeAt, SaturatedAdd(Now, fPlan.Interval));
        return false;
    }
    // The camera is still busy: a collision when it would be as well had its
    // exposure started on its own due time (one that started late is given
    // the time it would have had).
    const std::int64_t at = SaturatedAdd(fExposureStart, Due(Slot) - Due(fLastSlot));
    if (Now < at) {
        WakeAt = std::min(WakeAt, at);
        return false;
    }
    const TZorvikExposureState status = Status(Lock);
    if (fHalt || fEnded) return false;
    if (!fInFlight || fComplete || Slot != fNextSlot) {
        fWoken = true;  // decided meanwhile: again
        return false;
    }
    if (FrameOnItsWay(status)) {
        fComplete = true;
        fWoken = true;
        return false;
    }
    if (!ExposureBusy(status)) {
        Lost(Lock, status);
        if (!fEnded) fWoken = true;
        return false;
    }
    return true;
}

void TZorvikTimeLapse::Take(std::unique_lock<std::mutex>& Lock, std::int64_t Slot, std::int64_t Now, bool& Poll) {
    // The camera may still be busy past what the settings say.
    const TZorvikExposureState status = Status(Lock);
    if (fHalt || fEnded || fInFlight) return;
    if (CameraGone(status)) {
        End(Lock, TEnd::Gone);
        return;
    }
    if (ExposureBusy(status)) {
        Poll = true;
        return;
    }
    if (Over(Lock)) {
        fEnded = true;
        return;
    }
    if (fHalt || fEnded || fInFlight || Slot != fNextSlot) return;
    const bool wasEnding = fEnding;
    const std::int64_t wasNext = fNextSlot;
    const std::int64_t wasLast = fLastSlot;
    fInFlight = true;
    fComplete = false;
    fLastSlot = Slot;
    fExposureStart = Now;
    ++fExposures;
    PlanNext(Slot);
    Lock.unlock();
    const bool started = fHooks.StartExposure(false);
    Lock.lock();
    if (started) {
        fOutcome.Skipped += fPlannedSkips;
        fWoken = true;  // decide again with the exposure in flight
        return;
    }
    // Refused: this due time passes without an exposure.
    --fExposures;
    fLastSlot = wasLast;
    fInFlight = false;
    fCollisionStop = false;
    fNextSlot = std::max(wasNext, Slot + 1);
    fEnding = wasEnding || fNextSlot >= fPlan.Slots;
    if (CameraGone(Status(Lock))) {
        if (!fEnded) End(Lock, TEnd::Gone);
        return;
    }
    if (fEnding && !fHalt && !fEnded) End(Lock);
    // No exposure is in flight to wake the series: it decides again at once
    // and waits for the next due time.
    if (!fEnded) fWoken = true;
}
