#pragma once
// TZorvikMovieRecorder: a camera's movies and time-lapse series. It owns the
// movie callback's state, the worker that builds the movie
// (TZorvikMovieWorker), the frame queue between them, the page thread that
// makes the raw frames and the movie's planes ready ahead of the frames, the
// movie and time-pip timers and the time-lapse pacer.
//
// The driver's end-of-frame callback hands each frame of a stream to the
// relay thread (a series' frame it takes itself), which takes it out of the
// driver's ring into a raw frame or, when it needs no decoding, straight into
// its plane of the movie, and queues it; the worker stores the queued frames and
// finishes the movie when it is stopped; its completion delivers the movie
// on the main thread with OnMovie. A movie is numbered: a completion of an
// ended movie does nothing.
//
// Start, stop, abort and the completion run on the main thread; the driver's
// part of a movie's end (the deregistration, the end of the stream, which may
// wait for a callback the driver holds back) runs on the ending thread
// (TZorvikDriverEnding), so Stop and Abort return at once and the movie shows
// it is ending until the driver lets go. A movie whose
// planes take longer to make ready than the start may hold the main thread
// is first prepared while the program runs on (live view paused, so that the
// page thread has the cores): the start returns, the progress reports the
// share prepared, and the camera starts from a tick of the prepare timer once
// the planes have their lead, a few hundred milliseconds at most where memory
// comes at all. Stop and Abort end a movie being prepared with nothing
// recorded.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/ZorvikFrameRelay.h"
#include "camera/acquisition/ZorvikMovieWorker.h"
#include "camera/acquisition/ZorvikTimeLapse.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/TimerThread.h"

class TZorvikCameraDriver;
class TZorvikCameraHost;
class TZorvikDriverEnding;
class TZorvikMoviePreview;

class TZorvikMovieRecorder {
public:
    // The worker and the timers start here and wait for a movie.
    TZorvikMovieRecorder(TZorvikCameraHost& Host, TZorvikMoviePreview& Preview);
    // Ends the worker and the timers, then frees what a movie left.
    ~TZorvikMovieRecorder();
    TZorvikMovieRecorder(const TZorvikMovieRecorder&) = delete;
    TZorvikMovieRecorder& operator=(const TZorvikMovieRecorder&) = delete;

    // Starts a movie or time-lapse series with the profile's movie options,
    // or its preparation (see above); raises the start failures with
    // everything it set up undone and live view running. A failure of a
    // prepared start is shown from the tick.
    // A movie asked for while the last one is on its way out (stopped, or
    // delivered while the driver lets go of it) starts once the driver has
    // let go; one asked for during a running movie or a still capture is
    // refused with why.
    void Start(std::int32_t Profile, TObject* Context);
    // A movie is being prepared: the camera has not started yet.
    bool Preparing() const { return fPreparing; }
    // A movie asked for waits for the last one's end (see Start).
    bool StartWaiting() const { return fStartQueued; }
    // Ends a running movie and delivers what was captured; returns at once
    // (the status shows that the movie is ending). A second call does nothing.
    void Stop();
    // Ends a running movie without delivering anything (its completion does).
    void Abort();
    // The camera went: a running movie ends at once with the frames it
    // took, and says so; one being prepared says it was not started.
    void CameraGone();
    // The camera closes: a running movie ends as Stop ends it (its frames
    // delivered), one being prepared with nothing recorded. Returns once the
    // movie has ended.
    void EndForClose();
    // The movie has ended on the program's side and the driver is being told
    // (off the main thread); it ends when the driver lets go.
    bool Ending() const { return fEnding; }

    // The clock time-lapse series are paced by, the page thread's lead is
    // timed by, an elapsed-time movie ends by and the watch for overdue frames
    // and the elapsed time read (the steady clock unless set); set it while no
    // movie runs. The timers tick in real time; what they decide comes from
    // this clock, and so does whether a start goes at once or shows
    // "Preparing" first (the planes' lead).
    void SetTimeLapseClock(const TZorvikClock& Clock) {
        fClock = &Clock;
        fTimeLapse->SetClock(Clock);
        fShared.Pages.SetClock(Clock);
    }
    std::int64_t TimeLapseExposures() const { return fTimeLapse->ExposuresStarted(); }
    std::int64_t TimeLapseFrames() const { return fTimeLapse->FramesDone(); }
    std::int64_t TimeLapseLastSlot() const { return fTimeLapse->LastSlot(); }
    // Figures for tests and benchmarks (see TZorvikCamera).
    std::int32_t QueuePeak() const { return fQueuePeak.load(); }
    std::uint64_t QueueRefused() const { return fQueueRefused.load(); }
    std::uint64_t FramesQueued() const { return fFramesQueued.load(); }
    std::uint64_t FramesStored() const { return fShared.FramesStored.load(); }
    std::int64_t CallbackNanoseconds() const { return fCallbackNanoseconds.load(); }
    std::int64_t CallbackCpuNanoseconds() const { return fCallbackCpuNanoseconds.load(); }
    std::int64_t WorkerNanoseconds() const { return fShared.WorkerNanoseconds.load(); }
    std::uint64_t ColdFrames() const { return fShared.Pages.ColdFrames(); }
    std::uint64_t LatePlanes() const { return fShared.Pages.LatePlanes(); }
    std::int64_t FramesMissed() const { return fShared.FramesMissed.load(); }
    void SetWorkerHook(std::function<void()> Hook) { fShared.WorkerHook = std::move(Hook); }
    void SetWaitHook(std::function<void()> Hook) { fShared.WaitHook = std::move(Hook); }
    void SetWorkerStopWait(std::uint32_t Ms) { fWorkerStopWait = Ms; }
    void HoldMoviePlanes(bool On) { fShared.Pages.HoldPlanes(On); }
    void HoldMovieRelay(bool On) { fRelay->Hold(On); }
    std::size_t MovieRelayBehind() const { return fRelay->Behind(); }

private:
    // Start's steps. While live view runs: the profile's movie settings and
    // templates; the worker's movie and the page thread, which makes its
    // planes ready. Once they have their lead (AdvanceStart): live view
    // stops; the profile goes to the camera (true when the movie timer ends
    // the movie); the driver's stream, which the page thread makes ready
    // next, ahead of the driver; the callback's state; the events and
    // timers; the exposures. UndoStart takes back what a failed start set
    // up.
    void ReadSettings(std::int32_t Profile);
    void PrepareMemory();
    // The movie is stopped, aborted or ending with the driver.
    bool OnItsWayOut() const;
    // Once the last movie has ended: starts the one that waited for it (its
    // failures shown); CancelWaitingStart drops it.
    void StartWaitingMovie();
    bool CancelWaitingStart();
    bool PrepareSettings(std::int32_t Profile);
    void SetUpStream();
    // The bytes of a stream's ring of frames of FrameBytes: the profile's
    // buffers, or the driver's default buffer size where it has one.
    std::uint64_t RingBytes(std::uint64_t FrameBytes) const;
    void PrepareFrames();
    void GoLive(std::int32_t Profile, bool MovieTimer);
    void StartExposures();
    // Takes the start as far as it can without waiting (the planes' lead,
    // then live view's stop); true when the camera has started.
    bool AdvanceStart();
    void PrepareTimerTick(TObject* Sender);
    // Stops live view for the movie, once.
    void PauseLiveView();
    // A start waiting for live view's stop far past its frames' allowance
    // (the driver holds the stop back) ends with a word: true when it did.
    bool LiveViewStopOverdue();
    // Ends a movie being prepared: nothing was recorded.
    void EndPreparing(bool RestartLive = true);
    // The driver's readout time of a frame (ns), 0 when it reports none.
    std::int64_t ReadoutNanoseconds() const;
    // The camera's frames per second with the exposure, from the driver's
    // readout time; 0 when it cannot tell.
    double FramesPerSecond(std::int64_t ExposureNanoseconds) const;
    // RestartLive: live view starts again when the start had stopped it.
    // Once the driver has a part in the movie its calls run off the main
    // thread (fEnder): the movie shows it is ending until they are done, and
    // then complete. True when it was taken back at once (the caller says
    // when the movie is complete), false when the driver's part follows.
    bool UndoStart(bool RestartLive = true);
    // The rest of UndoStart, on the main thread once the driver let go.
    void StartUndone(bool DriverLetGo, bool WorkerIdle, bool RestartLive);

    static void FrameCallbackEntry(TZorvikFrameInfo* FrameInfo, void* Context);
    // Driver thread: hands a stream's frame to the relay, takes a series'.
    void FrameCallback(const TZorvikFrameInfo* FrameInfo);
    // The relay's thread (a series': the driver's): takes the frame out of the
    // driver, places and queues it, and uncounts it from the running callbacks.
    // AfterStop: the frame came once the movie was stopped (a series': any
    // stop seen now counts).
    void TakeOver(const TZorvikFrameInfo* FrameInfo, bool AfterStop);
    // A frame that came after a stop (AfterStop), any frame after an abort or
    // after a frame that failed, or one past a counted movie's end: its place
    // in the driver's ring goes back. False when the frame is kept.
    bool DropAfterStop(bool AfterStop);
    void CountMissedFrames(const TZorvikFrameInfo* FrameInfo);
    // Where the frame goes (see FrameCallback); InMovie: its plane.
    TArray PlaceFrame(bool& InMovie);
    void CopyFrame(const TArray& Frame, bool InMovie, const void* Source);
    // Takes the frame from the driver into the place PlaceFrame gives; false
    // (the movie stopped) when the driver fails or memory runs out.
    bool TakeFrame(TArray& Frame, bool& InMovie);
    // Queues the frame for the worker; false when the queue refused it.
    bool QueueFrame(const TArray& Frame, bool InMovie, const TZorvikFrameInfo* FrameInfo, std::int64_t Elapsed);
    // The callback stops the movie: a failing driver function, or no memory.
    void FailFrame(TZorvikFunction Function);
    void FailFrameMemory();

    // Main thread.
    void Finish(std::uint64_t Movie);
    // Hands the driver's part of the end to the ending thread (Aborting: the
    // exposures are aborted, else stopped); Ended follows on the main thread.
    void EndDriver(bool Aborting, bool RestartLive);
    void Ended(bool DriverLetGo, bool Aborting, bool RestartLive);
    // The watch: a movie whose next frame is overdue by its exposure, readout
    // and a margin (a driver that stopped delivering) ends with what it has.
    void WatchFrames();
    void WarnOfFailure(std::int64_t Frames, bool MemoryStopped, bool TimeLapse);
    // What the message of an ended movie is made of, taken when it ended (a
    // next movie may start before the message is told).
    struct TEndFacts {
        std::int64_t Frames = 0;
        bool MemoryStopped = false, StreamEnded = false, Overdue = false, ElapsedTime = false;
        TZorvikTimeLapse::TOutcome Outcome;
        std::int32_t Failure = -1, Code = 0;
        std::int64_t Unread = 0, OverdueSeconds = 0;
    };
    // The message of WarnOfFailure once it is known whether the camera went.
    void TellFailure(const TEndFacts& Facts, bool Gone);
    void UpdatePreview();
    // Sends the finished movie's frame counts with a last preview event.
    void ReportFinalFigures();
    void StopTimers();
    void FreeStream();
    // Lets the worker finish what it holds (abort) and waits until it is
    // idle, fWorkerStopWait at most. False when it did not let go in time:
    // its movie, frames and queue are then left to it (fWorkerHeld) and freed
    // by ReleaseWorkerHeldMovie once it is idle (false while it is still
    // busy; no movie starts meanwhile), or with the worker at the end.
    bool StopWorker();
    bool ReleaseWorkerHeldMovie();
    // The abort set: returns once no movie callback runs.
    void WaitForCallbacks();
    // The elapsed-time movie is over at clock time Now: stops it (true).
    bool MovieTimeUp(std::int64_t Now);
    void MovieTimerTick(TObject* Sender);
    void TimePipTimerTick(TObject* Sender);
    void ElapsedTimerTick(TObject* Sender);

    TZorvikCameraHost& fHost;
    TZorvikCameraDriver& fDriver;
    TZorvikMoviePreview& fPreview;

    // The callback's copy of the state is its own from the start of a movie
    // to its end; the worker has its own copy too.
    TMovieCaptureState fState;
    TMovieCaptureState fCBState;
    std::uint64_t fMovie = 0;  // number of the latest movie
    // A start prepares the movie's memory (the camera has not started).
    bool fPreparing = false;
    std::int32_t fPreparedPercent = -1;  // last reported share prepared
    std::int32_t fProfile = 0;           // of the start under way
    double fFramesPerSecond = 0;   // the camera's, as the start estimates it (0: unknown)
    // What a start has done so far, for UndoStart.
    // fLiveStopped: live view paused for the movie; fSetUp: the lead ended,
    // the camera's settings and stream are the movie's.
    bool fLiveStopped = false, fSetUp = false, fRegistered = false, fStarted = false;
    std::int64_t fLiveStopFrom = 0;  // when the start stopped live view, on fClock
    std::uint32_t fWorkerStopWait = 10000;
    bool fWorkerHeld = false;  // a stop found the worker busy: its movie is still its own
    TZorvikMovieShared fShared;
    // An elapsed-time movie: its duration, and when it ends on fClock (0:
    // no movie the timer ends). The movie timer looks at the clock when the
    // duration has passed in real time, the elapsed timer at each of its
    // ticks: what ends the movie is the clock, which a test may set.
    std::int64_t fMovieDuration = 0;
    std::int64_t fMovieEndsAt = 0;
    // When a stream's first frame came, on fClock (0: none yet): its elapsed
    // time counts from there (a series': from its pacer's FirstFrameAt).
    std::atomic<std::int64_t> fFirstFrameOnClock{0};
    std::atomic<std::int32_t> fQueuePeak{0};
    std::atomic<std::uint64_t> fQueueRefused{0}, fFramesQueued{0};
    std::atomic<std::int64_t> fCallbackNanoseconds{0}, fCallbackCpuNanoseconds{0};
    // A counted or circular movie whose frames need no decoding: the callback
    // copies each frame straight into its plane of the movie (described here
    // from the start to the end of the movie; the worker owns the memory)
    // when the page thread has made it ready. A ring's plane is written only
    // once the worker is done with the frame it held (fShared.FramesDone).
    // Otherwise the frame goes through a raw frame, which the worker copies in.
    TArray fCBPlanes;
    std::int32_t fLastFrameNr = 0;  // TakeOver: the last frame number seen
    // How many of a stream's frames the relay may have yet to take out of the
    // driver's ring before the callback waits for it (set at the start).
    std::size_t fRelayBehind = 0;
    // A stream made ready during the lead that the driver's settings did not
    // fit when the camera started: freed once the page thread has ended.
    void* fSpareStream = nullptr;
    // Why the callback stopped the movie: the failing driver function (-1:
    // none) with its error code, or no memory for a frame.
    std::atomic<std::int32_t> fCallbackFailure{-1}, fCallbackErrorCode{0};
    std::atomic<bool> fCallbackOutOfMemory{false};
    // Frames whose callback came but which the driver did not hand out (a
    // camera removed refuses them): counted, so that the end says so.
    std::atomic<std::int64_t> fFramesUnread{0};
    // Main thread: the camera went during the movie; a stream the driver
    // ended by itself (ticks of the pip timer that found it not running).
    bool fCameraGone = false;
    bool fStreamEnded = false;
    // Stop was asked for; the movie's end is with the driver (see Ending).
    bool fStopAsked = false;
    bool fEnding = false;
    // A start that waits for the last movie's end, with its profile and
    // context (Start, StartWaitingMovie).
    bool fStartQueued = false;
    std::int32_t fQueuedProfile = 0;
    TObject* fQueuedContext = nullptr;
    bool fClosing = false;  // EndForClose: live view stays off
    // The watch: the clock, the frames queued when it last saw one come and
    // when that was (on fClock), how long a frame may take, and whether it
    // ended the movie.
    const TZorvikClock* fClock;
    std::uint64_t fWatchedFrames = 0, fFramesQueuedAtStart = 0;
    std::int64_t fLastFrameSeen = 0;
    std::int64_t fFrameAllowance = 0;
    bool fOverdue = false;
    std::int32_t fIdleTicks = 0;
    // The threads last, so that they end before what they use goes.
    std::unique_ptr<TTimerThread> fMovieTimer, fTimePipTimer, fPrepareTimer;
    // Looks often at the elapsed time, so that each whole second after the
    // first frame is shown soon after it passed, one after the other.
    std::unique_ptr<TTimerThread> fElapsedTimer;
    std::int64_t fElapsedShown = 0;  // whole seconds last sent as the time pip
    std::int64_t fElapsedFrom = 0;   // the first frame on fClock (0: not yet known)
    // The pace of time-lapse series: the exposures start on its thread, at
    // their due times; the callback reports each frame to it.
    std::unique_ptr<TZorvikTimeLapse> fTimeLapse;
    std::unique_ptr<TZorvikMovieWorker> fWorker;
    std::unique_ptr<TZorvikDriverEnding> fEnder;
    // Takes a stream's frames out of the driver's ring for the callback.
    std::unique_ptr<TZorvikFrameRelay> fRelay;
};
