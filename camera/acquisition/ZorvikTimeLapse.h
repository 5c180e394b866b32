#pragma once
// The pace of a time-lapse series: one single-frame sequence per interval, on a
// thread of its own, so that a busy main thread delays no exposure.
//
// Frame k of a series is due at the series' start plus k intervals on a
// monotonic clock (TZorvikClock, camera/driver/ZorvikClock.h). A due time that passes late (the thread woke
// late, the camera or the previous frame's callback was late) starts its
// exposure as soon as the camera is free; later due times do not move, so the
// frames after a late one catch up with them.
//
// A due time that comes while the previous exposure is still exposing or
// reading out is a collision. An exposure plus its readout as the settings
// say (Busy) that outlasts k intervals collides with the k due times after
// its own, whenever it actually started. A camera the driver reports busy
// past that collides as well: with a due time that comes while it is still
// busy for longer than its own due time was before it (an exposure that
// started late, after a late callback or on a busy machine, is given the
// time it would have had). Each due time is judged on its own: one that
// comes while the previous frame is complete, its callback late, is no
// collision and takes its frame as soon as the callback is done, in order;
// the due times after it are judged again as any other.
// With skipping (or dropping) a collision's due time passes, counted; with
// stopping the exposure is the series' last.
//
// An exposure the driver ends without a frame (failed, not active) is
// counted: a counted series takes the frame at the next due time, and ends
// after MaxFailures such exposures in a row. A camera that goes, or stays
// busy StuckNanoseconds past its exposure and readout, ends the series.
//
// A series ends with its last frame: after its count of frames, with its last
// due time's frame, after a collision under "stop", on a failure as above, or
// when stopped. A frame on its way then (exposed, its callback to come) is
// kept: the callback stops the movie once it has queued it. A second Stop
// (the user's, which does not wait for a callback the driver holds back)
// ends the series at once. How it ended is
// its Outcome.
//
// Threads: Start, Stop and Halt belong to the main thread, FrameDone to the
// driver's callback; the hooks run on the series' thread (Start's first
// exposure on the caller's, Stop's status on the main thread), never while
// the series holds its lock: a driver may keep its own lock while it calls
// back.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "camera/acquisition/ZorvikCameraDriver.h"
#include "camera/driver/ZorvikClock.h"

class TZorvikTimeLapse {
public:
    static constexpr std::int64_t Unlimited = std::numeric_limits<std::int64_t>::max();
    // Exposures in a row that end without a frame before a series gives up.
    static constexpr std::int64_t MaxFailures = 3;
    // How long past its exposure and readout a camera may stay busy.
    static constexpr std::int64_t StuckNanoseconds = std::int64_t(10) * 1'000'000'000;

    // Why a series ended, besides its own end or a stop.
    enum class TEnd : std::uint8_t { None, Collision, Failed, Gone, Busy };
    struct TOutcome {
        TEnd End = TEnd::None;
        std::int64_t Skipped = 0;   // due times passed by collisions
        std::int64_t Failures = 0;  // exposures ended without a frame
    };

    struct TPlan {
        std::int64_t Interval = 1;      // nanoseconds between due times (at least 1)
        std::int64_t Busy = 0;          // exposure plus readout, nanoseconds
        std::int64_t Slots = Unlimited; // due times of the series (an elapsed-time series)
        std::int64_t Frames = Unlimited; // frames it takes (a counted series)
        bool StopOnCollision = false;
    };
    struct THooks {
        std::function<bool(bool First)> StartExposure;  // false: the driver refused it
        std::function<TZorvikExposureState()> ExposureStatus;  // the status of the exposure in flight
        std::function<bool()> Over;           // the movie is stopping or aborting
        std::function<void()> EndSeries;      // stops the movie
    };

    explicit TZorvikTimeLapse(THooks Hooks);
    ~TZorvikTimeLapse();
    TZorvikTimeLapse(const TZorvikTimeLapse&) = delete;
    TZorvikTimeLapse& operator=(const TZorvikTimeLapse&) = delete;

    // The clock of the next series (the steady clock unless set); it outlives them.
    void SetClock(const TZorvikClock& Clock) { fClock = &Clock; }
    // Starts the first exposure now and the series' thread; false when the
    // driver refused that exposure (nothing runs then).
    bool Start(const TPlan& Plan);
    // The callback is done with the frame of the exposure in flight (Queued:
    // it went into the movie); the next exposure may start. True when the
    // series ends with this frame: the callback then stops the movie.
    bool FrameDone(bool Queued);
    // Ends the series: true when the movie stops now, false when a frame is on
    // its way (the driver has it, its callback is to come), which stops it
    // once queued. A second Stop stops now.
    bool Stop();
    // Ends the thread; no hook runs after it returns.
    void Halt();

    // Figures of the current (or last) series.
    std::int64_t ExposuresStarted() const;
    // The slot (due time's index) of the latest exposure.
    std::int64_t LastSlot() const;
    // Frames whose callback is done and queued them.
    std::int64_t FramesDone() const;
    // When the exposure of the first frame queued began, on the clock (0:
    // no frame yet).
    std::int64_t FirstFrameAt() const;
    TOutcome Outcome() const;

private:
    void Run();
    // One decision at clock time Now; sets WakeAt (clock time) and Poll (read
    // the driver again soon). Holds fLock, released around every hook.
    void Step(std::unique_lock<std::mutex>& Lock, std::int64_t Now, std::int64_t& WakeAt, bool& Poll);
    // Learns from the driver how the exposure in flight stands once the
    // settings say it is over: false when the series ended meanwhile.
    bool Settle(std::unique_lock<std::mutex>& Lock, std::int64_t Now, std::int64_t& WakeAt, bool& Poll);
    // Decides on the due time Slot that came while the exposure in flight is
    // not done: true for a collision; false while it cannot be told yet
    // (WakeAt or Poll set, or the series woken to decide again).
    bool Collides(std::unique_lock<std::mutex>& Lock, std::int64_t Slot, std::int64_t Now, std::int64_t& WakeAt,
                  bool& Poll);
    // Starts the exposure for the due time Slot once the camera is free.
    void Take(std::unique_lock<std::mutex>& Lock, std::int64_t Slot, std::int64_t Now, bool& Poll);
    // The series takes no further exposure.
    bool Ending() const;
    // The hooks, called with Lock released.
    TZorvikExposureState Status(std::unique_lock<std::mutex>& Lock);
    bool Over(std::unique_lock<std::mutex>& Lock);
    void End(std::unique_lock<std::mutex>& Lock, TEnd Reason = TEnd::None);
    // The next slot, the planned collisions and whether the exposure just
    // started for Slot is the last.
    void PlanNext(std::int64_t Slot);
    // The exposure in flight is over without a frame (Gone: the camera went).
    void Lost(std::unique_lock<std::mutex>& Lock, TZorvikExposureState Status);
    std::int64_t Due(std::int64_t Slot) const;

    THooks fHooks;
    const TZorvikClock* fClock;
    mutable std::mutex fLock;
    std::condition_variable fWake;
    bool fWoken = false;
    bool fHalt = false;
    std::thread fThread;

    TPlan fPlan;
    std::int64_t fStart = 0;       // clock time of slot 0
    std::int64_t fNextSlot = 0;    // the first slot an exposure may take
    std::int64_t fLastSlot = -1;
    std::int64_t fExposures = 0;
    std::int64_t fExposureStart = 0;  // clock time of the exposure in flight
    std::int64_t fFramesDone = 0;     // frames queued
    std::int64_t fFirstFrameAt = 0;   // clock time of the first queued frame's exposure
    bool fInFlight = false;        // an exposure whose callback has not finished
    bool fComplete = false;        // the driver reported the exposure in flight complete
    bool fEnding = false;          // the exposure in flight is the last
    bool fEnded = false;           // the series is over
    bool fStopAsked = false;       // Stop waits for a frame on its way
    bool fCollisionStop = false;   // the exposure in flight is the last by a collision under "stop"
    std::int64_t fPlannedSkips = 0;  // due times the exposure in flight passes by the settings
    std::int64_t fFailuresInRow = 0;
    TOutcome fOutcome;
};
