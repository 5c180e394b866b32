#include "camera/acquisition/ZorvikMovieRecorder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/ZorvikCameraDriver.h"
#include "camera/acquisition/ZorvikCameraHost.h"
#include "camera/acquisition/ZorvikCaptureHelpers.h"
#include "camera/acquisition/ZorvikMoviePreview.h"
#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikMetadata.h"
#include "camera/params/ZorvikParams.h"
#include "core/MemoryUtils.h"
#include "core/PastCaches.h"
#include "platform/base/Exceptions.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SMovieWorkerBusyTitle, "Failure to start movie capture");
RESOURCE_STRING(SMovieWorkerBusy,
                "The previous movie is still being processed. Start the next one when it has finished.");
RESOURCE_STRING(SMoviePreparing,
                "A movie is being prepared. Wait until it has started, or abort it, before you start another one.");
RESOURCE_STRING(SMovieRecording,
                "A movie is being recorded. Stop it, or wait until it has ended, before you start another one.");
RESOURCE_STRING(SMovieImageBusy,
                "An image is being captured. Wait until it has arrived, or abort it, before you start a movie.");
RESOURCE_STRING(SMovieCameraClosed, "The camera is not open, so no movie can be started.");
RESOURCE_STRING(SMovieMemoryTitle, "The movie was stopped");
RESOURCE_STRING(SMovieDriverText,
                "The camera driver failed (%s, error %d) while the movie was recorded, so the movie was stopped.");
RESOURCE_STRING(SMovieFailedTitle, "The movie failed");
RESOURCE_STRING(SMovieFailedDriver,
                "The camera driver failed (%s, error %d) before the first frame was recorded, so there is no movie.");
RESOURCE_STRING(SMovieFailedMemory, "Memory ran out before the first frame was recorded, so there is no movie.");
RESOURCE_STRING(SMovieFailedNoFrame, "No frame was recorded, so there is no movie.");
RESOURCE_STRING(SMovieGoneText,
                "The camera %s stopped responding while the movie was recorded, so the movie was stopped.");
RESOURCE_STRING(SMovieGoneAdvice, "Check its cable and power supply.");
RESOURCE_STRING(SMovieFailedGone,
                "The camera %s stopped responding before the first frame was recorded, so there is no movie. Check "
                "its cable and power supply.");
RESOURCE_STRING(SMovieEndedText,
                "The camera ended its exposures without a frame, so the movie was stopped.");
RESOURCE_STRING(SMovieFailuresTitle, "Exposures gave no frame");
RESOURCE_STRING(SMovieFailuresText,
                "%d exposures of the time-lapse series ended without a frame.");
RESOURCE_STRING(SMovieFailureOneTitle, "An exposure gave no frame");
RESOURCE_STRING(SMovieFailureOneText,
                "1 exposure of the time-lapse series ended without a frame.");
RESOURCE_STRING(SMovieBusyText,
                "The camera stayed busy long past its exposure and readout, so the movie was stopped.");
RESOURCE_STRING(SMovieFailedEnded, "The camera ended its exposures without a frame, so there is no movie.");
RESOURCE_STRING(SMovieFailedBusy, "The camera stayed busy long past its exposure and readout, so there is no movie.");
RESOURCE_STRING(SMovieSkippedTitle, "Frames were skipped");
RESOURCE_STRING(SMovieSkippedText,
                "%d frames of the time-lapse series were skipped: the camera was still busy with the previous frame "
                "when they were due.");
RESOURCE_STRING(SMovieSkippedOneTitle, "A frame was skipped");
RESOURCE_STRING(SMovieSkippedOneText,
                "1 frame of the time-lapse series was skipped: the camera was still busy with the previous frame "
                "when it was due.");
RESOURCE_STRING(SMovieCollisionText,
                "The time-lapse series was stopped after %d frames: the camera was still busy with the previous frame "
                "when the next one was due.");
RESOURCE_STRING(SMovieCollisionOneText,
                "The time-lapse series was stopped after 1 frame: the camera was still busy with the previous frame "
                "when the next one was due.");
RESOURCE_STRING(SMovieOverdueText,
                "The camera sent no frame for %d s, far longer than its exposure and readout take, so the movie "
                "was stopped.");
RESOURCE_STRING(SMovieFailedOverdue,
                "The camera sent no frame for %d s, far longer than its exposure and readout take, so there is no "
                "movie.");
RESOURCE_STRING(SMovieNotStartedTitle, "The movie was not started");
RESOURCE_STRING(SMovieLiveViewHeld,
                "The camera did not let go of live view for %d s, far longer than its exposure and readout take, so "
                "the movie was not started.");
RESOURCE_STRING(SMovieNotStartedGone,
                "The camera %s stopped responding while the movie was being prepared, so the movie was not "
                "started. Check its cable and power supply.");
RESOURCE_STRING(SMovieMemoryText,
                "Memory ran low while the movie was recorded, so the movie was stopped.");
// What a movie that ended early or with faults keeps, said after why.
RESOURCE_STRING(SMovieKeptUntilThen, "The %d frames recorded until then are kept.");
RESOURCE_STRING(SMovieKeptOneUntilThen, "The 1 frame recorded until then is kept.");
RESOURCE_STRING(SMovieKept, "The %d frames recorded are kept.");
RESOURCE_STRING(SMovieKeptOne, "The 1 frame recorded is kept.");
// What a movie whose camera was removed keeps, and what it could not read.
RESOURCE_STRING(SMovieKeptCount, "%d frames are kept;");
RESOURCE_STRING(SMovieKeptCountOne, "1 frame is kept;");
RESOURCE_STRING(SMovieUnread, "%d frames the camera sent could not be read after it was removed.");
RESOURCE_STRING(SMovieUnreadOne, "1 frame the camera sent could not be read after it was removed.");

// A start never waits for the page thread: a movie whose planes do not have
// their lead when it is asked for is prepared while the program runs on,
// looked at every PrepareTickMs.
constexpr std::uint32_t PrepareTickMs = 25;

// How often the elapsed time is looked at: a whole second is shown at most
// this long after it passed.
constexpr std::uint32_t ElapsedTickMs = 100;

// How long past a frame's exposure and readout (and, in a time-lapse
// series, its interval) the next one may come before the movie ends.
constexpr std::int64_t FrameOverdueNanoseconds = std::int64_t(10) * 1'000'000'000;

// The movie timer's period for the Nanoseconds left of a movie: whole
// milliseconds, rounded up so that it does not look too early on the steady
// clock, and no longer than its 32-bit period takes (a longer duration is
// looked at again when the period has passed).
std::uint32_t MovieTimerInterval(std::int64_t Nanoseconds) {
    constexpr std::int64_t MaxTimerPeriodMs = 0x7FFFFFFF;
    const std::int64_t ms = std::max<std::int64_t>(Nanoseconds, 0) / 1'000'000 + (Nanoseconds % 1'000'000 > 0);
    return std::uint32_t(std::min(ms, MaxTimerPeriodMs));
}

// The time between a time-lapse series' due times (ns): the interval asked
// for, at least a millisecond. Its frames are paced by it and its movie plays
// at it.
std::int64_t TimeLapseInterval(const TMovieOptions& Options) {
    return std::max<std::int64_t>(Options.Interval, 1'000'000);
}

// A large frame in its plane, which nobody reads soon, is written past the
// caches; a raw frame, which the worker reads next, is not, nor a small frame
// (binned), which the caches take without pushing out the driver's next one
// and which a plain copy writes sooner.
constexpr std::int64_t CachedFrameBytes = std::int64_t(4) << 20;

// Processor time of the calling thread: what its work cost, without the time
// other threads had the processor meanwhile.
std::int64_t ThreadNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

// ---- creation and destruction ---------------------------------------------------

TZorvikMovieRecorder::TZorvikMovieRecorder(TZorvikCameraHost& Host, TZorvikMoviePreview& Preview)
    : fHost(Host), fDriver(Host.Driver()), fPreview(Preview), fClock(&SteadyZorvikClock()) {
    fMovieTimer =
        TTimerThread::Create(0, TTimerThread::TTimerEvent(this, &TZorvikMovieRecorder::MovieTimerTick), true);
    TZorvikTimeLapse::THooks timeLapse;
    timeLapse.StartExposure = [this](bool First) {
        if (fDriver.StartSequence(fState.Stream)) return true;
        // The first one's failure is raised with the driver's error.
        if (!First) TZorvikCameraDriver::TakeError();
        return false;
    };
    timeLapse.ExposureStatus = [this] { return fDriver.ExposureStatus(); };
    timeLapse.Over = [this] {
        return WaitForAny({&fShared.Shutdown, &fShared.Stop, &fShared.Abort}, 0) != WAIT_TIMEOUT;
    };
    timeLapse.EndSeries = [this] { fShared.Stop.Set(); };
    fTimeLapse = std::make_unique<TZorvikTimeLapse>(std::move(timeLapse));
    fTimePipTimer =
        TTimerThread::Create(1000, TTimerThread::TTimerEvent(this, &TZorvikMovieRecorder::TimePipTimerTick), true);
    fElapsedTimer = TTimerThread::Create(ElapsedTickMs,
                                         TTimerThread::TTimerEvent(this, &TZorvikMovieRecorder::ElapsedTimerTick), true);
    fPrepareTimer = TTimerThread::Create(PrepareTickMs,
                                         TTimerThread::TTimerEvent(this, &TZorvikMovieRecorder::PrepareTimerTick), true);
    // An abort releases a callback that waits for room in a full queue; a stop
    // does not, since the queue is still drained.
    fShared.Queue.SetAbortEvent(&fShared.Abort);
    TZorvikMovieWorker::THooks hooks;
    hooks.Status = [this](TMovieStatus Status) {
        // The worker's news of its first frame, queued before the movie was
        // told to end, comes after "Ending": it is old.
        if (Status == msAcquiring && (fEnding || fStopAsked || fShared.Abort.IsSet())) return;
        fHost.SignalMovieStatus(Status);
    };
    hooks.Progress = [this] { UpdatePreview(); };
    hooks.Done = [this](std::uint64_t Movie) { Finish(Movie); };
    fWorker = MakeThread<TZorvikMovieWorker>(fShared, std::move(hooks));
    fEnder = MakeThread<TZorvikDriverEnding>();
    fRelay = std::make_unique<TZorvikFrameRelay>(
        [this](const TZorvikFrameInfo* Info, bool AfterStop) { TakeOver(Info, AfterStop); });
}

TZorvikMovieRecorder::~TZorvikMovieRecorder() {
    // Stop and join the workers before freeing what they wait on and use. A
    // frame the relay still works on gives up waiting for room in the queue.
    // An ending's completion served meanwhile starts nothing.
    CancelWaitingStart();
    fEnder.reset();
    fShared.Abort.Set();
    fRelay.reset();
    fWorker.reset();
    fMovieTimer.reset();
    fTimeLapse.reset();
    fTimePipTimer.reset();
    fElapsedTimer.reset();
    fPrepareTimer.reset();
    fShared.Exchange.PreviewFrame.FreeAndNull();
    FreeStream();
}

// ---- main thread ------------------------------------------------------------------

bool TZorvikMovieRecorder::CancelWaitingStart() {
    if (!fStartQueued) return false;
    fStartQueued = false;
    fQueuedContext = nullptr;
    return true;
}

void TZorvikMovieRecorder::StartWaitingMovie() {
    if (!fStartQueued) return;
    const std::int32_t profile = fQueuedProfile;
    TObject* context = fQueuedContext;
    CancelWaitingStart();
    try {
        Start(profile, context);
        return;
    } catch (const EZorvik&) {
        fHost.ShowFailure();
    } catch (const Exception&) {
        EZorvik(LoadResString(SMovieFailedMemory), LoadResString(SMovieFailedTitle)).Show();
    }
    // the last movie's end left live view off for this one
    if (!fClosing) fHost.RestartLiveView();
}

void TZorvikMovieRecorder::Stop() {
    // A movie waiting for the last one's end is not started; the last one
    // ends as it does.
    if (CancelWaitingStart()) return;
    if (!fHost.InState(csMovie)) return;
    if (Preparing()) {
        EndPreparing();
        return;
    }
    // Once asked, the movie is ending: a second click changes nothing.
    if (fStopAsked || fEnding || fShared.Abort.IsSet()) return;
    fStopAsked = true;
    fHost.SignalMovieStatus(msEnding);
    // A series ends now, as a stream does: a frame whose callback has come is
    // kept (its callback looked at the stop first); one the driver still
    // holds back is not waited for.
    if (IsTimeLapse(fState.MovieSettings) && !fTimeLapse->Stop()) fTimeLapse->Stop();
    fShared.Stop.Set();
}

void TZorvikMovieRecorder::Abort() {
    if (CancelWaitingStart()) return;
    if (!fHost.InState(csMovie)) return;
    if (Preparing()) {
        EndPreparing();
        return;
    }
    if (fEnding || fShared.Abort.IsSet()) return;
    fHost.SignalMovieStatus(msEnding);
    fShared.Abort.Set();
}

void TZorvikMovieRecorder::CameraGone() {
    if (CancelWaitingStart()) {
        const std::string name = fHost.Camera() ? fHost.Camera()->DisplayName() : std::string();
        fHost.ShowWarning(LoadResString(SMovieNotStartedTitle), Format(LoadResString(SMovieNotStartedGone), {name}));
    }
    if (!fHost.InState(csMovie)) return;
    // a movie being prepared has not started the camera: it ends with nothing
    if (Preparing()) {
        EndPreparing(false);
        const std::string name = fHost.Camera() ? fHost.Camera()->DisplayName() : std::string();
        fHost.ShowWarning(LoadResString(SMovieNotStartedTitle), Format(LoadResString(SMovieNotStartedGone), {name}));
        return;
    }
    if (fEnding) return;
    fCameraGone = true;
    // No frame on its way comes any more: the series ends now.
    if (IsTimeLapse(fState.MovieSettings) && !fTimeLapse->Stop()) fTimeLapse->Stop();
    fShared.Stop.Set();
}

void TZorvikMovieRecorder::EndForClose() {
    CancelWaitingStart();
    if (!fHost.InState(csMovie)) return;
    if (Preparing()) {
        EndPreparing(false);
        return;
    }
    // the camera closes: live view does not start again
    fClosing = true;
    struct TClosing {
        bool& Flag;
        ~TClosing() { Flag = false; }
    } closing{fClosing};
    if (!fEnding) {
        // As Stop, at once: a time-lapse frame on its way does not come any
        // more, the worker stores what is queued and finishes the movie.
        if (IsTimeLapse(fState.MovieSettings) && !fTimeLapse->Stop()) fTimeLapse->Stop();
        fStopAsked = true;
        if (!fShared.Abort.IsSet()) fShared.Stop.Set();
        if (fShared.WorkerIdle.Wait(fWorkerStopWait) != WAIT_OBJECT_0) {
            // A worker that does not let go keeps its movie (see StopWorker).
            StopWorker();
        }
        Finish(fMovie);
    }
    // The driver's part ends before the camera closes.
    fEnder->Flush();
}

void TZorvikMovieRecorder::StopTimers() {
    fTimeLapse->Halt();
    fTimePipTimer->PauseTimer();
    fElapsedTimer->PauseTimer();
    fMovieTimer->PauseTimer();
    fPrepareTimer->PauseTimer();
    fMovieEndsAt = 0;
}

void TZorvikMovieRecorder::FreeStream() {
    fShared.Pages.Stop();
    fShared.Pages.Clear();
    delete fState.Metadata;
    fState.Metadata = nullptr;
    TZorvikCameraDriver::FreeStream(fSpareStream);
    TZorvikCameraDriver::FreeStream(fState.Stream);
    fState.StreamSize = 0;
    fCBState = TMovieCaptureState{};
    fCBPlanes = TArray::Null();
}

void TZorvikMovieRecorder::WaitForCallbacks() {
    // The abort is set: a callback still inside (a deregistration the driver
    // refused does not wait for it) and the frames the relay still holds are
    // done with soon without touching the movie again, which may then go;
    // each gives its place in the driver's ring back before the stream ends.
    while (fShared.CallbacksRunning.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool TZorvikMovieRecorder::StopWorker() {
    fShared.Abort.Set();
    if (fShared.WorkerIdle.Wait(fWorkerStopWait) == WAIT_OBJECT_0) return true;
    // Still inside a frame or the movie's finish: what it works on stays
    // until it lets go (ReleaseWorkerHeldMovie).
    fWorkerHeld = true;
    return false;
}

bool TZorvikMovieRecorder::ReleaseWorkerHeldMovie() {
    if (!fWorkerHeld) return true;
    if (fShared.WorkerIdle.Wait(0) != WAIT_OBJECT_0) return false;
    fWorkerHeld = false;
    fWorker->FreeMovieResources();
    return true;
}

// ---- the start ----------------------------------------------------------------------

bool TZorvikMovieRecorder::OnItsWayOut() const {
    return fHost.InState(csMovie) && !Preparing() &&
           (fEnding || fStopAsked || fShared.Stop.IsSet() || fShared.Abort.IsSet());
}

void TZorvikMovieRecorder::Start(std::int32_t Profile, TObject* Context) {
    if (Preparing() || fStartQueued)
        throw EZorvik(LoadResString(SMoviePreparing), LoadResString(SMovieWorkerBusyTitle));
    if (!fHost.InState(csOpen))
        throw EZorvik(LoadResString(SMovieCameraClosed), LoadResString(SMovieWorkerBusyTitle));
    if (OnItsWayOut()) {
        // The last movie was delivered (or is about to be) and the driver is
        // letting go of it: this one starts as soon as it has, without a word
        // (a click right after the movie came, or its own handler asking).
        fStartQueued = true;
        fQueuedProfile = Profile;
        fQueuedContext = Context;
        return;
    }
    if (fHost.InState(csMovie))
        throw EZorvik(LoadResString(SMovieRecording), LoadResString(SMovieWorkerBusyTitle));
    if (fHost.InState(csAcquiring))
        throw EZorvik(LoadResString(SMovieImageBusy), LoadResString(SMovieWorkerBusyTitle));
    // One worker builds every movie: a new one waits until it let go of the last.
    if (!ReleaseWorkerHeldMovie()) throw EZorvik(LoadResString(SMovieWorkerBusy), LoadResString(SMovieWorkerBusyTitle));
    fState.Context = Context;
    fProfile = Profile;
    fLiveStopped = fSetUp = fRegistered = fStarted = false;
    try {
        ReadSettings(Profile);
        PrepareMemory();
    } catch (...) {
        UndoStart();
        throw;
    }
    fHost.EnterState(csAcquiring);
    fHost.EnterState(csMovie);
    fHost.SignalMovieChange();
    fPreparing = true;
    fPreparedPercent = -1;
    try {
        if (AdvanceStart()) return;
    } catch (...) {
        UndoStart();
        throw;
    }
    // Prepared while the program runs on: the progress shows how far.
    fHost.SignalMovieStatus(msPreparing);
    fHost.SignalMovieTimePip(0);
    fPrepareTimer->ResumeTimer();
}

void TZorvikMovieRecorder::ReadSettings(std::int32_t Profile) {
    TMovieCaptureState& s = fState;
    s.FramesCollected = 0;
    s.Stream = nullptr;
    s.StreamSize = 0;
    s.Metadata = nullptr;
    s.MovieSettings = GetMovieSettings(&fHost.CameraParams(), Profile);
    const TFrameSettings& frame = s.MovieSettings.FrameSettings;
    const TSize size = frame.StreamROI.GetBinnedSize();
    s.FrameTemplate = TArray::CreateTemplate(dtUInt16, 1, size.cx, size.cy);
    s.OutputTemplate = TArray::CreateTemplate(
        frame.Color.Capable && !frame.StreamROI.IsBinned() && frame.Color.Output == coColor ? dtColor16 : dtUInt16, 1,
        size.cx, size.cy);
    fFramesPerSecond = FramesPerSecond(frame.ExposureTime);
}

void TZorvikMovieRecorder::PrepareMemory() {
    TMovieCaptureState& s = fState;
    fShared.Exchange.PreviewEnabled = fPreview.Enabled();
    fWorker->Setup(s, ++fMovie);
    // The stream, the raw frames and the movie's planes are made ready from
    // here on by a thread of their own, ahead of the frames: the stream
    // first, since the camera writes it from its first frame on (a series
    // has its stream made with its first exposure).
    TZorvikMoviePages::TPlan plan;
    plan.FrameTemplate = s.FrameTemplate;
    if (!IsTimeLapse(s.MovieSettings)) {
        const std::uint64_t bytes = RingBytes(std::uint64_t(std::max<std::int64_t>(s.FrameTemplate.DataSize(), 0)));
        if (bytes > 0) {
            s.Stream = TZorvikCameraDriver::NewStream(bytes);
            s.StreamSize = std::uint32_t(bytes);
            plan.Stream = s.Stream;
            plan.StreamBytes = s.StreamSize;
        }
    }
    const TArray& movie = fWorker->Movie();
    if (movie.IsAllocated()) {
        plan.Movie = movie.Data();
        plan.PlaneBytes = movie.FrameSize();
        plan.Planes = movie.ZSize();
    }
    fShared.Pages.Start(plan);
}

bool TZorvikMovieRecorder::AdvanceStart() {
    // A time-lapse series takes its frames far apart: its planes need no lead.
    // Whether a stream's have theirs is the page thread's count against the
    // recorder's clock (TZorvikMoviePages::Lead), looked at once.
    bool enough = IsTimeLapse(fState.MovieSettings);
    if (!enough) fShared.Pages.Lead(fFramesPerSecond, enough);
    if (!enough) return false;
    // The camera is the movie's once the driver has ended live view (it may
    // hold the stop back for long): until then the movie stays prepared, and
    // the prepare timer's next tick tries again.
    PauseLiveView();
    if (fHost.LiveViewStopping()) return false;
    // The page thread makes the driver's stream ready first, ahead of the
    // driver.
    fPreparing = false;
    fPrepareTimer->PauseTimer();
    fSetUp = true;
    const bool movieTimer = PrepareSettings(fProfile);
    SetUpStream();
    fShared.Pages.SetStream(fState.Stream, fState.StreamSize);
    if (!fDriver.RegisterFrameInfoCallback(&FrameCallbackEntry, this))
        throw EZorvikStartMovieFail(fHost.Camera(), TZorvikFunction::fn_cam_register_callback_ex3);
    fRegistered = true;
    PrepareFrames();
    GoLive(fProfile, movieTimer);
    fStarted = true;
    StartExposures();
    return true;
}

void TZorvikMovieRecorder::PauseLiveView() {
    if (fLiveStopped) return;
    // The driver's part of the stop ends off the main thread (AdvanceStart
    // waits for it by the prepare timer's ticks).
    fHost.StopLiveView();
    fLiveStopped = true;
    fLiveStopFrom = fClock->Now();
}

bool TZorvikMovieRecorder::LiveViewStopOverdue() {
    if (!fLiveStopped || !fHost.LiveViewStopping()) return false;
    // The allowance of the movie's frames: a stop the driver holds back
    // longer does not end any more.
    const std::int64_t allowance = std::max<std::int64_t>(fState.MovieSettings.FrameSettings.ExposureTime, 0) +
                                   ReadoutNanoseconds() + FrameOverdueNanoseconds;
    if (fClock->Now() - fLiveStopFrom < allowance) return false;
    // Nothing of the movie reached the driver: it is taken back at once, and
    // live view starts again when the driver lets go of its stop.
    EndPreparing(true);
    fHost.ShowWarning(LoadResString(SMovieNotStartedTitle),
                      Format(LoadResString(SMovieLiveViewHeld), {std::int64_t((allowance + 999'999'999) / 1'000'000'000)}));
    return true;
}

void TZorvikMovieRecorder::PrepareTimerTick(TObject*) {
    if (!Preparing() || !fHost.InState(csMovie)) return;
    // Live view and its display give the cores to the page thread for the
    // lead (the live view window says it is paused for the movie); on a tick
    // of its own, so that the press holds the main thread for less.
    if (!fLiveStopped) {
        PauseLiveView();
        return;
    }
    try {
        if (AdvanceStart()) return;
    } catch (const Exception&) {
        // The movie was not started: says why once, and that it is over once
        // the driver has let go of it. A camera gone meanwhile is what the
        // refusal met (its removal's notice may come a little after the
        // refusal, and is not waited for here); live view starts again when
        // it is back.
        const std::exception_ptr error = std::current_exception();
        if (UndoStart(!fDriver.Gone())) fHost.SignalMovieStatus(msComplete);
        fHost.DecideWhetherGone(error, [this, error](bool Gone) {
            const std::string name = fHost.Camera() ? fHost.Camera()->DisplayName() : std::string();
            if (Gone) {
                fHost.ShowWarning(LoadResString(SMovieNotStartedTitle),
                                  Format(LoadResString(SMovieNotStartedGone), {name}));
                return;
            }
            try {
                std::rethrow_exception(error);
            } catch (const EZorvik& e) {
                e.Show();
            } catch (...) {
                EZorvik(LoadResString(SMovieFailedMemory), LoadResString(SMovieFailedTitle)).Show();
            }
        });
        return;
    }
    if (LiveViewStopOverdue()) return;
    // the share of the lead done, for the progress display, when it changed
    const std::int32_t percent = fShared.Pages.LeadPercent();
    if (percent == fPreparedPercent) return;
    fPreparedPercent = percent;
    TMovieExchangeData x;
    x.MovieSettings = fState.MovieSettings;
    x.PreparedPercent = percent;
    fHost.SignalMoviePreview(x);
}

void TZorvikMovieRecorder::EndPreparing(bool RestartLive) {
    // Complete only once the driver has let go (until then: ending).
    if (UndoStart(RestartLive)) fHost.SignalMovieStatus(msComplete);
}

bool TZorvikMovieRecorder::PrepareSettings(std::int32_t Profile) {
    TMovieCaptureState& s = fState;
    // Memory of an acquisition the driver would not end goes only once it lets go.
    if (!fDriver.ReleaseKept()) throw EZorvikStartMovieFail(fHost.Camera(), TZorvikFunction::fn_exp_abort);
    fCameraGone = false;
    fStreamEnded = false;
    fIdleTicks = 0;
    // The movie keeps the settings it was prepared with (ReadSettings).
    fHost.CameraParams().Apply(Profile);
    fHost.CameraPostProcessing().Apply(false);
    const TFrameSettings& frame = s.MovieSettings.FrameSettings;
    const TMovieOptions& options = s.MovieSettings.MovieOptions;
    if (!fDriver.SetExposureResolution(fHost.CameraParams().NativeParams(), frame.ZorvikTimeUnit))
        throw EZorvikStartMovieFail(fHost.Camera(), TZorvikFunction::fn_set_param);
    // A time-lapse series ends by its own due times (TZorvikTimeLapse): only
    // a stream runs the timer.
    const bool movieTimer = options.Method == mmElapsedTime && !IsTimeLapse(s.MovieSettings);
    if (movieTimer) {
        // The movie is over when the recorder's clock says so; the timer
        // only looks then (see MovieTimerTick).
        fMovieDuration = std::max<std::int64_t>(options.Duration, 0);
        fMovieTimer->SetInterval(MovieTimerInterval(fMovieDuration));
    }
    return movieTimer;
}

void TZorvikMovieRecorder::SetUpStream() {
    TMovieCaptureState& s = fState;
    const TFrameSettings& frame = s.MovieSettings.FrameSettings;
    const bool timeLapse = IsTimeLapse(s.MovieSettings);
    const TZorvikFunction setup = timeLapse ? TZorvikFunction::fn_exp_setup_seq : TZorvikFunction::fn_exp_setup_cont;
    std::uint32_t bytes = 0;
    std::uint64_t streamSize = 0;
    if (timeLapse) {
        if (!fDriver.SetUpSequence(frame.StreamROI, frame.ZorvikSyntheticTrigger, frame.ZorvikTime, bytes))
            throw EZorvikStartMovieFail(fHost.Camera(), setup);
        streamSize = bytes;
    } else {
        if (!fDriver.SetUpContinuous(frame.StreamROI, frame.ZorvikSyntheticTrigger, frame.ZorvikTime, bytes,
                                     TZorvikCircularMode::NoOverwrite))
            throw EZorvikStartMovieFail(fHost.Camera(), setup);
    }
    // The callback copies whole frames of the template's size out of the stream.
    if (bytes == 0 || bytes != s.FrameTemplate.DataSize()) throw EZorvikStartMovieFail(fHost.Camera(), setup);
    if (!timeLapse) {
        streamSize = RingBytes(bytes);
        // The stream made ready during the lead serves when it has the size
        // the driver's settings ask for now; else it stays aside until the
        // page thread, which may still be at it, has ended.
        if (s.Stream && s.StreamSize == streamSize) return;
        if (s.Stream) {
            TZorvikCameraDriver::FreeStream(fSpareStream);
            fSpareStream = std::exchange(s.Stream, nullptr);
            s.StreamSize = 0;
        }
    }
    s.Stream = TZorvikCameraDriver::NewStream(streamSize);
    s.StreamSize = std::uint32_t(streamSize);
}

std::uint64_t TZorvikMovieRecorder::RingBytes(std::uint64_t FrameBytes) const {
    if (FrameBytes == 0) return 0;
    std::uint64_t streamSize = std::uint64_t(fState.MovieSettings.FrameSettings.ZorvikBuffers) * FrameBytes;
    // The driver's default buffer size, read from the driver itself: read
    // into the profile, it would be written with the profile and then
    // overwritten by the other profiles' unread values.
    std::uint64_t value = 0;
    if (fHost.CameraParams().NativeParams().Contains(TZorvikNativeParam::FrameBufferSize) &&
        fDriver.DefaultFrameBufferSize(value))
        // Whole frames, and at least one.
        streamSize = std::max<std::uint64_t>(value / FrameBytes, 1) * FrameBytes;
    if (streamSize > 0xFFFFFFFFull) streamSize = (0xFFFFFFFFull / FrameBytes) * FrameBytes;
    return streamSize;
}

void TZorvikMovieRecorder::PrepareFrames() {
    TMovieCaptureState& s = fState;
    fCBState = s;
    fShared.Exchange.PreviewEnabled = fPreview.Enabled();
    // Frames that need no decoding go straight into their planes when these
    // are ready: one copy.
    const TArray& movie = fWorker->Movie();
    fShared.FramesDone.store(0);
    fCBPlanes = TArray::Null();
    if (movie.IsAllocated() && !DecodesColor(s.MovieSettings.FrameSettings) &&
        movie.DataType() == s.FrameTemplate.DataType() && movie.FrameSize() == s.FrameTemplate.DataSize())
        fCBPlanes = movie;
    // The relay may fall as far behind as the driver's ring leaves room for:
    // the frames it has not taken out yet are in the ring, and the next one
    // needs a free place (one more is kept for a frame being written).
    const std::uint64_t frameBytes = std::uint64_t(std::max<std::int64_t>(s.FrameTemplate.DataSize(), 1));
    const std::uint64_t ringFrames = s.StreamSize / frameBytes;
    fRelayBehind = ringFrames > 2 ? std::size_t(ringFrames - 2) : 0;
    fShared.FramesMissed.store(0);
    fLastFrameNr = 0;
}

void TZorvikMovieRecorder::GoLive(std::int32_t Profile, bool MovieTimer) {
    fState.Metadata = new TZorvikMetadata(fHost.Camera(), Profile);
    fHost.SignalMovieStatus(msWaiting);
    fFirstFrameOnClock.store(0);
    fElapsedShown = fElapsedFrom = 0;
    fHost.SignalMovieTimePip(0);
    fTimePipTimer->ResumeTimer();
    fElapsedTimer->ResumeTimer();
    fMovieEndsAt = 0;
    if (MovieTimer) {
        // A duration past the clock's range never ends by itself.
        const std::int64_t now = fClock->Now();
        fMovieEndsAt = fMovieDuration > std::numeric_limits<std::int64_t>::max() - now
                           ? std::numeric_limits<std::int64_t>::max()
                           : now + fMovieDuration;
        fMovieTimer->ResumeTimer();
    }
    fCallbackFailure.store(-1);
    fCallbackErrorCode.store(0);
    fCallbackOutOfMemory.store(false);
    fFramesUnread.store(0);
    fStopAsked = fOverdue = false;
    fWatchedFrames = fFramesQueuedAtStart = fFramesQueued.load();
    fLastFrameSeen = fClock->Now();
    fFrameAllowance = std::max<std::int64_t>(fState.MovieSettings.FrameSettings.ExposureTime, 0) +
                      ReadoutNanoseconds() + FrameOverdueNanoseconds;
    if (IsTimeLapse(fState.MovieSettings))
        fFrameAllowance += std::max<std::int64_t>(fState.MovieSettings.MovieOptions.Interval, 0);
    fShared.Abort.Reset();
    fShared.Stop.Reset();
    fShared.WorkerIdle.Reset();
    fShared.Start.Set();
}

std::int64_t TZorvikMovieRecorder::ReadoutNanoseconds() const { return fDriver.ReadoutNanoseconds(); }

double TZorvikMovieRecorder::FramesPerSecond(std::int64_t ExposureNanoseconds) const {
    // Continuous frames: the readout of one overlaps the exposure of the next.
    const std::int64_t period = std::max<std::int64_t>(ExposureNanoseconds, ReadoutNanoseconds());
    return period > 0 ? 1e9 / double(period) : 0;  // 0: unknown
}

void TZorvikMovieRecorder::StartExposures() {
    TMovieCaptureState& s = fState;
    const TFrameSettings& frame = s.MovieSettings.FrameSettings;
    const TMovieOptions& options = s.MovieSettings.MovieOptions;
    if (!IsTimeLapse(s.MovieSettings)) {
        s.MovieSettings.FrameSettings.StartTime = Now();
        if (!fDriver.StartContinuous(s.Stream, s.StreamSize))
            throw EZorvikStartMovieFail(fHost.Camera(), TZorvikFunction::fn_exp_start_cont);
        return;
    }
    // Frame k is due at the start plus k intervals. An elapsed-time series
    // has Duration div Interval + 1 due times (its frame count); a counted
    // one takes its count of frames. A due time that comes while the camera
    // still exposes or reads out (the driver's readout time, 0 when it
    // reports none) collides.
    TZorvikTimeLapse::TPlan plan;
    plan.Interval = TimeLapseInterval(options);
    plan.Busy = std::max<std::int64_t>(frame.ExposureTime, 0) + ReadoutNanoseconds();
    if (options.Method == mmElapsedTime) plan.Slots = std::max<std::int64_t>(options.FrameCount, 1);
    if (options.Method == mmFrameCount) plan.Frames = std::max<std::int64_t>(options.FrameCount, 1);
    TZorvikSystemInterface* system = fHost.ZorvikSystem();
    plan.StopOnCollision = system && system->TimeLapseIntegrity() == tiStopMovie;
    s.MovieSettings.FrameSettings.StartTime = Now();
    fCBState.TimeStampStart.Reset();
    if (!fTimeLapse->Start(plan)) throw EZorvikStartMovieFail(fHost.Camera(), TZorvikFunction::fn_exp_start_seq);
}

bool TZorvikMovieRecorder::UndoStart(bool RestartLive) {
    fPreparing = false;
    StopTimers();
    // The worker may have taken the start: it lets go of the movie first. One
    // that does not in time keeps the start, so that it goes idle once it
    // sees the abort.
    const bool workerIdle = !fStarted || StopWorker();
    if (!fRegistered && !fSetUp) {
        // Before the callback was registered the driver holds nothing of the
        // movie's: it is taken back at once.
        StartUndone(true, workerIdle, RestartLive);
        return true;
    }
    // The deregistration and the abort may wait for a callback the driver
    // holds back: they run off the main thread, and the movie stays (ending)
    // until the driver lets go, so that nothing starts on the camera meanwhile.
    fEnding = true;
    if (!fHost.InState(csMovie)) {
        fHost.EnterState(csAcquiring);
        fHost.EnterState(csMovie);
    }
    fHost.SignalMovieStatus(msEnding);
    TZorvikCameraDriver& driver = fDriver;
    const bool registered = fRegistered, setUp = fSetUp;
    fEnder->Run(
        [this, &driver, registered, setUp] {
            if (registered) driver.DeregisterFrameCallback();
            WaitForCallbacks();
            // Whatever the driver set up for the movie ends with it. Before
            // the lead ended, the driver holds nothing of the movie's.
            return !setUp || driver.EndAcquisition(driver.AbortAcquisition());
        },
        [this, workerIdle, RestartLive](bool LetGo) {
            fEnding = false;
            StartUndone(LetGo, workerIdle, RestartLive);
            fHost.SignalMovieStatus(msComplete);
            StartWaitingMovie();
        });
    return false;
}

void TZorvikMovieRecorder::StartUndone(bool DriverLetGo, bool WorkerIdle, bool RestartLive) {
    // a stream the driver may still write into is kept
    if (!DriverLetGo) fDriver.Keep(fState.Stream);
    if (WorkerIdle) {
        fShared.Start.Reset();
        fWorker->FreeMovieResources();
    }
    FreeStream();
    fState.Context = nullptr;
    if (fHost.InState(csMovie)) {
        fHost.LeaveState(csAcquiring);
        fHost.LeaveState(csMovie);
        fHost.SignalMovieChange();
    }
    const bool liveStopped = fLiveStopped;
    fLiveStopped = fSetUp = fRegistered = fStarted = false;
    if (RestartLive && liveStopped) fHost.RestartLiveView();
}

// ---- the callback (driver thread) ---------------------------------------------------

void TZorvikMovieRecorder::FrameCallbackEntry(TZorvikFrameInfo* FrameInfo, void* Context) {
    if (Context) static_cast<TZorvikMovieRecorder*>(Context)->FrameCallback(FrameInfo);
}

void TZorvikMovieRecorder::FrameCallback(const TZorvikFrameInfo* FrameInfo) {
    // Counted from before it looks at the stop until it has queued its frame:
    // a stopped movie's worker waits for it (see TZorvikMovieWorker). A
    // stream's frame is handed to the relay, which takes it out of the
    // driver's ring and uncounts it; the driver's thread goes on at once. A
    // frame that came before the stop is kept, however late the relay takes
    // it. A series' frame is taken here (its next exposure waits for it),
    // also once the callback came before the stop.
    fShared.CallbacksRunning.fetch_add(1);
    const bool afterStop = fShared.Stop.IsSet();
    if (!IsTimeLapse(fCBState.MovieSettings)) {
        fRelay->Post(FrameInfo, afterStop, fRelayBehind);
        return;
    }
    TakeOver(FrameInfo, afterStop);
}

void TZorvikMovieRecorder::TakeOver(const TZorvikFrameInfo* FrameInfo, bool AfterStop) {
    struct TRunning {
        std::atomic<std::int32_t>& Count;
        ~TRunning() { Count.fetch_sub(1); }
    } running{fShared.CallbacksRunning};
    TMovieCaptureState& s = fCBState;
    const bool timeLapse = IsTimeLapse(s.MovieSettings);
    // A time-lapse series starts its next exposure only once this callback is
    // done with the frame (the finish below would end it, and the new frame
    // overwrite the stream being copied), whatever way it leaves.
    struct TTimeLapseDone {
        TZorvikMovieRecorder& Recorder;
        bool Active;
        bool Queued = false;
        void Release() {
            if (!Active) return;
            Active = false;
            if (Recorder.fTimeLapse->FrameDone(Queued)) Recorder.fShared.Stop.Set();
        }
        ~TTimeLapseDone() { Release(); }
    } timeLapseDone{*this, timeLapse};
    if (DropAfterStop(AfterStop)) return;
    const std::int64_t start = NowNanoseconds();
    const std::int64_t cpuStart = ThreadNanoseconds();
    const std::int64_t elapsed = timeLapse ? s.TimeStampStart.GetElapsedMicroseconds() : 0;
    CountMissedFrames(FrameInfo);
    TArray frame;
    bool inMovie = false;
    if (!TakeFrame(frame, inMovie)) return;
    if (!QueueFrame(frame, inMovie, FrameInfo, elapsed)) return;
    // The series' next exposure may start; this frame may be its last.
    if (timeLapse) {
        timeLapseDone.Queued = true;
        timeLapseDone.Release();
    }
    fCallbackNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
    fCallbackCpuNanoseconds.fetch_add(ThreadNanoseconds() - cpuStart, std::memory_order_relaxed);
}

bool TZorvikMovieRecorder::DropAfterStop(bool AfterStop) {
    const TMovieCaptureState& s = fCBState;
    const bool counted = IsCountedMovie(s.MovieSettings);
    // A frame the driver or memory failed stopped the movie: the frames that
    // came before that stop and after that frame go too (the next one taken
    // would be the failed one again, or out of its place).
    const bool driverFailed = fCallbackFailure.load() >= 0;
    const bool failed = driverFailed || fCallbackOutOfMemory.load();
    const bool stopped = failed || (AfterStop && fShared.Stop.IsSet());
    if (!stopped && WaitForAny({&fShared.Shutdown, &fShared.Abort}, 0) == WAIT_TIMEOUT &&
        !(counted && s.FramesCollected >= s.MovieSettings.MovieOptions.FrameCount))
        return false;
    // A frame that came after the driver refused one could not have been
    // read either when the refusal was the camera's removal: it is counted.
    if (driverFailed && !AfterStop) fFramesUnread.fetch_add(1);
    // A frame that is not kept still gives its place in the driver's ring
    // back, also after the stop, or a fast camera overruns the ring.
    void* address = nullptr;
    if (!IsTimeLapse(s.MovieSettings) && !(fDriver.OldestFrame(address) && fDriver.UnlockOldestFrame()))
        TZorvikCameraDriver::TakeError();
    return true;
}

void TZorvikMovieRecorder::CountMissedFrames(const TZorvikFrameInfo* FrameInfo) {
    // Frames the camera took between two callbacks were overrun or lost: the
    // movie counts them (each exposure of a time-lapse series starts afresh).
    if (IsTimeLapse(fCBState.MovieSettings) || !FrameInfo) return;
    const std::int32_t nr = FrameInfo->FrameNr;
    if (fLastFrameNr > 0 && nr > fLastFrameNr + 1) fShared.FramesMissed.fetch_add(std::int64_t(nr) - fLastFrameNr - 1);
    fLastFrameNr = std::max(fLastFrameNr, nr);
}

void TZorvikMovieRecorder::FailFrame(TZorvikFunction Function) {
    // The main thread tells the user at the movie's end.
    fShared.Stop.Set();
    const std::int32_t code = TZorvikCameraDriver::TakeError();
    std::int32_t none = -1;
    if (fCallbackFailure.compare_exchange_strong(none, std::int32_t(Function))) fCallbackErrorCode.store(code);
}

void TZorvikMovieRecorder::FailFrameMemory() {
    fShared.Stop.Set();
    fCallbackOutOfMemory.store(true);
}

TArray TZorvikMovieRecorder::PlaceFrame(bool& InMovie) {
    // Its plane of the movie when it needs no decoding and, in a ring, the
    // worker is done with what the plane held. A plane the page thread has
    // not made ready yet is left to the worker (the callback makes no first
    // writes) through a raw frame from the reserve; with none ready, the
    // callback maps the plane's pages itself and copies into it (a new raw
    // frame would cost as much, and the worker's copy after it).
    InMovie = false;
    const TArray& planes = fCBPlanes;
    const std::int64_t n = fCBState.FramesCollected;
    if (!planes.IsAllocated() || n - fShared.FramesDone.load(std::memory_order_acquire) >= planes.ZSize())
        return fShared.Pages.Take();
    // the page thread goes on ahead of this frame's plane meanwhile
    fShared.Pages.Advance(n);
    const std::int64_t plane = n % planes.ZSize();
    TArray place = planes.FrameArray(std::int32_t(plane));
    if (!fShared.Pages.PlaneReady(plane)) {
        TArray raw = fShared.Pages.Take(false);
        fShared.Pages.CountLatePlane(raw.IsFree());
        if (raw.IsAllocated()) return raw;
        // The camera outran the page thread and the reserve: the plane's
        // pages are mapped in one go, which costs a fraction of first writes.
        PreparePlane(place);
    }
    InMovie = true;
    return place;
}

void TZorvikMovieRecorder::CopyFrame(const TArray& Frame, bool InMovie, const void* Source) {
    if (InMovie && Frame.DataSize() > CachedFrameBytes) {
        StreamBytes(Frame.DataAs<std::uint8_t>(), static_cast<const std::uint8_t*>(Source), Frame.DataSize());
        StreamFence();
    } else {
        std::memcpy(Frame.Data(), Source, std::size_t(Frame.DataSize()));
    }
}

bool TZorvikMovieRecorder::TakeFrame(TArray& Frame, bool& InMovie) {
    if (IsTimeLapse(fCBState.MovieSettings)) {
        if (!fDriver.FinishSequence(fCBState.Stream)) {
            fFramesUnread.fetch_add(1);
            FailFrame(TZorvikFunction::fn_exp_finish_seq);
            return false;
        }
        Frame = PlaceFrame(InMovie);
        if (Frame.IsFree()) {
            FailFrameMemory();
            return false;
        }
        CopyFrame(Frame, InMovie, fCBState.Stream);
        return true;
    }
    void* address = nullptr;
    if (!fDriver.OldestFrame(address)) {
        // A camera removed hands out no frame any more, though its callback
        // came: the frame is counted, and the removal (not a failure) ends
        // the movie. The removal's notice may come after the refusal: a
        // failure is judged at the end, once that is known.
        fFramesUnread.fetch_add(1);
        if (fDriver.Gone()) {
            TZorvikCameraDriver::TakeError();
            fShared.Stop.Set();
        } else {
            FailFrame(TZorvikFunction::fn_exp_get_oldest_frame);
        }
        return false;
    }
    Frame = PlaceFrame(InMovie);
    if (Frame.IsFree()) {
        if (!fDriver.UnlockOldestFrame()) TZorvikCameraDriver::TakeError();
        FailFrameMemory();
        return false;
    }
    CopyFrame(Frame, InMovie, address);
    // A frame the driver keeps would come again as the next oldest one.
    if (!fDriver.UnlockOldestFrame()) {
        // A camera removed after it handed the frame out: the copy is whole,
        // and nothing comes again.
        if (fDriver.Gone()) {
            TZorvikCameraDriver::TakeError();
            fShared.Stop.Set();
            return true;
        }
        if (!InMovie) fShared.Pages.Give(Frame);
        fFramesUnread.fetch_add(1);
        FailFrame(TZorvikFunction::fn_exp_unlock_oldest_frame);
        return false;
    }
    return true;
}

bool TZorvikMovieRecorder::QueueFrame(const TArray& Frame, bool InMovie, const TZorvikFrameInfo* FrameInfo,
                                      std::int64_t Elapsed) {
    TMovieCaptureState& s = fCBState;
    const bool timeLapse = IsTimeLapse(s.MovieSettings);
    auto* queued = new TQueuedFrame{Frame, FrameInfo ? *FrameInfo : TZorvikFrameInfo{}, InMovie};
    queued->FrameInfo.TimeStamp = timeLapse ? Elapsed * 1000 : queued->FrameInfo.TimeStamp * 100000;
    const std::int32_t fill = fShared.QueueFill.fetch_add(1) + 1;
    if (!fShared.Queue.PutItem(queued)) {
        // Aborted while the queue was full: the frame is still ours.
        fShared.QueueFill.fetch_sub(1);
        fQueueRefused.fetch_add(1, std::memory_order_relaxed);
        if (!queued->InMovie) queued->Frame.FreeAndNull();
        delete queued;
        return false;
    }
    std::int32_t peak = fQueuePeak.load(std::memory_order_relaxed);
    while (fill > peak && !fQueuePeak.compare_exchange_weak(peak, fill)) {
    }
    fFramesQueued.fetch_add(1, std::memory_order_relaxed);
    // Only a queued frame counts; the first one starts the elapsed time.
    if (++s.FramesCollected == 1) {
        // a series' clock is read by its own thread alone: its pacer notes
        // when the first frame's exposure began
        if (!timeLapse) fFirstFrameOnClock.store(fClock->Now(), std::memory_order_relaxed);
    }
    if (IsCountedMovie(s.MovieSettings) && s.FramesCollected >= s.MovieSettings.MovieOptions.FrameCount)
        fShared.Stop.Set();
    return true;
}

// ---- the end (main thread) ----------------------------------------------------------

void TZorvikMovieRecorder::Finish(std::uint64_t Movie) {
    // A worker that let go late queued this: its movie goes now.
    ReleaseWorkerHeldMovie();
    // A completion of an ended movie (ended by Close, or replaced), or of one
    // already ending: nothing to do.
    if (!fHost.InState(csMovie) || Movie != fMovie || fEnding) return;
    if (fShared.Abort.IsSet()) {
        StopTimers();
        EndDriver(true, true);
        return;
    }
    if (!fShared.Stop.IsSet()) return;
    StopTimers();
    // The worker has drained the queue and finished. A frame that came in
    // before the stop may still wait for room in a full queue: the abort event
    // releases it (its frame is dropped), so that the end of the driver's
    // part, which waits for running callbacks and the relay's frames, goes on.
    // A callback the driver still holds back finds the movie stopped and
    // leaves its frame, so the movie is delivered now; the stream and the
    // callback's state stay until the driver lets go (Ended).
    fShared.Abort.Set();
    ReportFinalFigures();
    TMovieCaptureState& s = fState;
    const bool timeLapse = IsTimeLapse(s.MovieSettings);
    TFrameContext context;
    context.CallContext = s.Context;
    context.Metadata = s.Metadata;
    context.FrameInterval = fWorker->FrameInterval();
    if (timeLapse) context.AskedInterval = TimeLapseInterval(s.MovieSettings.MovieOptions);
    const bool memoryStopped = fWorker->MemoryStopped() || fCallbackOutOfMemory.load();
    TArray movie = fWorker->GetMovie();
    const std::int64_t frames = movie.IsAllocated() ? movie.ZSize() : 0;
    EndDriver(false, true);
    bool handled = false;
    if (movie.IsAllocated()) fHost.SendMovie(movie, context, handled);
    if (handled)
        s.Metadata = nullptr;  // went with the movie
    else
        movie.FreeAndNull();
    s.Context = nullptr;
    WarnOfFailure(frames, memoryStopped, timeLapse);
}

void TZorvikMovieRecorder::EndDriver(bool Aborting, bool RestartLive) {
    fEnding = true;
    fHost.SignalMovieStatus(msEnding);
    TZorvikCameraDriver& driver = fDriver;
    const bool timeLapse = IsTimeLapse(fState.MovieSettings);
    void* stream = fState.Stream;
    fEnder->Run(
        [this, &driver, Aborting, timeLapse, stream] {
            driver.DeregisterFrameCallback();
            WaitForCallbacks();
            if (Aborting) return driver.EndAcquisition(driver.AbortAcquisition());
            return driver.EndAcquisition(timeLapse ? driver.FinishSequence(stream) : driver.StopContinuous());
        },
        [this, Aborting, RestartLive](bool LetGo) { Ended(LetGo, Aborting, RestartLive); });
}

void TZorvikMovieRecorder::Ended(bool DriverLetGo, bool Aborting, bool RestartLive) {
    fEnding = false;
    // memory the driver may still write into is kept until it lets go
    if (!DriverLetGo) fDriver.Keep(fState.Stream);
    // an aborted movie goes (a worker still busy keeps the movie it works on)
    if (Aborting && !fWorkerHeld) fWorker->FreeMovieResources();
    FreeStream();
    fState.Context = nullptr;
    fHost.SignalMovieStatus(msComplete);
    fHost.LeaveState(csAcquiring);
    fHost.LeaveState(csMovie);
    fHost.SignalMovieChange();
    // A movie asked for meanwhile starts now (it stops live view again).
    if (RestartLive && !fClosing && !fStartQueued) fHost.RestartLiveView();
    StartWaitingMovie();
}

void TZorvikMovieRecorder::WarnOfFailure(std::int64_t Frames, bool MemoryStopped, bool TimeLapse) {
    TEndFacts facts;
    facts.Frames = Frames;
    facts.MemoryStopped = MemoryStopped;
    facts.StreamEnded = fStreamEnded;
    facts.Overdue = fOverdue;
    facts.ElapsedTime = fState.MovieSettings.MovieOptions.Method == mmElapsedTime;
    if (TimeLapse) facts.Outcome = fTimeLapse->Outcome();
    facts.Failure = fCallbackFailure.load();
    facts.Code = fCallbackErrorCode.load();
    facts.Unread = fFramesUnread.load();
    facts.OverdueSeconds = std::int64_t((fFrameAllowance + 999'999'999) / 1'000'000'000);
    // A driver's refusal during the movie may be the camera's removal, whose
    // notice can come a little after it: the message waits for that decision
    // (nothing waits meanwhile), as a movie refused while prepared does.
    if (facts.Failure < 0 || fCameraGone || fDriver.Gone()) {
        TellFailure(facts, fCameraGone || fDriver.Gone());
        return;
    }
    const std::exception_ptr error =
        std::make_exception_ptr(EZorvikInternal(static_cast<TZorvikFunction>(facts.Failure)));
    fHost.DecideWhetherGone(error, [this, facts](bool Gone) { TellFailure(facts, Gone); });
}

void TZorvikMovieRecorder::TellFailure(const TEndFacts& Facts, bool Gone) {
    // One message, for the first of the reasons the movie ended by itself.
    using TEnd = TZorvikTimeLapse::TEnd;
    const TZorvikTimeLapse::TOutcome& outcome = Facts.Outcome;
    const std::int64_t Frames = Facts.Frames;
    const bool MemoryStopped = Facts.MemoryStopped;
    const std::int32_t failure = Facts.Failure;
    const std::int32_t code = Facts.Code;
    const std::string function =
        failure >= 0 ? ZorvikFunctionName(static_cast<TZorvikFunction>(failure)) : std::string();
    const bool gone = Gone || outcome.End == TEnd::Gone;
    const std::int64_t unread = gone ? Facts.Unread : 0;
    const bool ended = Facts.StreamEnded || outcome.End == TEnd::Failed;
    const bool busy = outcome.End == TEnd::Busy;
    const std::int64_t overdueSeconds = Facts.OverdueSeconds;
    const std::string name = fHost.Camera() ? fHost.Camera()->DisplayName() : std::string();
    const std::string title = Frames == 0 ? LoadResString(SMovieFailedTitle) : LoadResString(SMovieMemoryTitle);
    // A camera removed with frames it sent still unread: both counts, and
    // never more kept than the movie holds.
    const std::string keptAndUnread =
        (Frames == 1 ? LoadResString(SMovieKeptCountOne) : Format(LoadResString(SMovieKeptCount), {Frames})) + " " +
        (unread == 1 ? LoadResString(SMovieUnreadOne) : Format(LoadResString(SMovieUnread), {unread}));
    if (Frames == 0) {
        std::string text = LoadResString(SMovieFailedNoFrame);
        if (gone && unread > 0)
            text = Format(LoadResString(SMovieGoneText), {name}) + " " + keptAndUnread + " " +
                   LoadResString(SMovieGoneAdvice);
        else if (gone)
            text = Format(LoadResString(SMovieFailedGone), {name});
        else if (failure >= 0)
            text = Format(LoadResString(SMovieFailedDriver), {function, code});
        else if (MemoryStopped)
            text = LoadResString(SMovieFailedMemory);
        else if (ended)
            text = LoadResString(SMovieFailedEnded);
        else if (busy)
            text = LoadResString(SMovieFailedBusy);
        else if (Facts.Overdue)
            text = Format(LoadResString(SMovieFailedOverdue), {overdueSeconds});
        fHost.ShowWarning(title, text);
        return;
    }
    TZorvikSystemInterface* system = fHost.ZorvikSystem();
    const bool notify = !system || system->TimeLapseNotifyCollision();
    // what is kept, after why: one frame has its own text
    const std::string untilThen = Frames == 1 ? LoadResString(SMovieKeptOneUntilThen)
                                              : Format(LoadResString(SMovieKeptUntilThen), {Frames});
    const std::string kept = Frames == 1 ? LoadResString(SMovieKeptOne) : Format(LoadResString(SMovieKept), {Frames});
    const auto stopped = [&](const std::string& Why) { fHost.ShowWarning(title, Why + " " + untilThen); };
    if (gone)
        fHost.ShowWarning(title, Format(LoadResString(SMovieGoneText), {name}) + " " +
                                     (unread > 0 ? keptAndUnread : untilThen) + " " +
                                     LoadResString(SMovieGoneAdvice));
    else if (failure >= 0)
        stopped(Format(LoadResString(SMovieDriverText), {function, code}));
    else if (MemoryStopped)
        stopped(LoadResString(SMovieMemoryText));
    else if (ended)
        stopped(LoadResString(SMovieEndedText));
    else if (busy)
        stopped(LoadResString(SMovieBusyText));
    else if (Facts.Overdue)
        stopped(Format(LoadResString(SMovieOverdueText), {overdueSeconds}));
    else if (outcome.Failures == 1 && Facts.ElapsedTime)
        // the series ran its time all the same: it was not stopped
        fHost.ShowWarning(LoadResString(SMovieFailureOneTitle), LoadResString(SMovieFailureOneText) + " " + kept);
    else if (outcome.Failures > 0 && Facts.ElapsedTime)
        fHost.ShowWarning(LoadResString(SMovieFailuresTitle),
                          Format(LoadResString(SMovieFailuresText), {outcome.Failures}) + " " + kept);
    else if (notify && outcome.End == TEnd::Collision)
        fHost.ShowWarning(title, Frames == 1 ? LoadResString(SMovieCollisionOneText)
                                             : Format(LoadResString(SMovieCollisionText), {Frames}));
    else if (notify && outcome.Skipped == 1 && system && system->TimeLapseIntegrity() == tiSkipFrames)
        fHost.ShowWarning(LoadResString(SMovieSkippedOneTitle), LoadResString(SMovieSkippedOneText) + " " + kept);
    else if (notify && outcome.Skipped > 0 && system && system->TimeLapseIntegrity() == tiSkipFrames)
        fHost.ShowWarning(LoadResString(SMovieSkippedTitle),
                          Format(LoadResString(SMovieSkippedText), {outcome.Skipped}) + " " + kept);
}

void TZorvikMovieRecorder::ReportFinalFigures() {
    // The worker is idle and no callback runs: the figures are final. The
    // last progress report may be up to 500 ms older.
    if (fShared.ExchangeLock.Wait(0) != WAIT_OBJECT_0) return;
    fShared.Exchange.FramesCollected = fWorker->FramesCollected();
    fShared.Exchange.FramesMissed = fShared.FramesMissed.load();
    fShared.ExchangeLock.Release();
    UpdatePreview();
}

void TZorvikMovieRecorder::UpdatePreview() {
    TMovieExchangeData& x = fShared.Exchange;
    if (fShared.ExchangeLock.Wait(0) != WAIT_OBJECT_0) return;
    x.PreviewEnabled = fPreview.Enabled();
    TMovieExchangeData copy = x;
    copy.MovieSettings.FrameSettings.StartTime = fState.MovieSettings.FrameSettings.StartTime;
    copy.PreviewFrame = TArray::Null();
    if (x.PreviewFrame.IsAllocated() && copy.PreviewEnabled) {
        try {
            copy.PreviewFrame = x.PreviewFrame.DupCopy();
        } catch (const Exception&) {
            copy.PreviewFrame = TArray::Null();
        }
    }
    fShared.ExchangeLock.Release();
    fHost.SignalMoviePreview(copy);
    // A handler that took the frame left the record's field empty.
    copy.PreviewFrame.FreeAndNull();
}

bool TZorvikMovieRecorder::MovieTimeUp(std::int64_t Now) {
    if (fMovieEndsAt == 0 || Now < fMovieEndsAt) return false;
    fMovieEndsAt = 0;
    Stop();
    return true;
}

void TZorvikMovieRecorder::MovieTimerTick(TObject*) {
    if (!fHost.InState(csMovie) || fMovieEndsAt == 0) return;
    const std::int64_t now = fClock->Now();
    if (MovieTimeUp(now)) return;
    // Early by the clock (a clock that is not the steady one, or a duration
    // longer than the timer's period): the timer looks again when the rest
    // has passed.
    const std::uint32_t ms = MovieTimerInterval(fMovieEndsAt - now);
    if (ms == fMovieTimer->Interval()) return;
    fMovieTimer->PauseTimer();
    fMovieTimer->SetInterval(ms);
    fMovieTimer->ResumeTimer();
}

void TZorvikMovieRecorder::ElapsedTimerTick(TObject*) {
    // Whole seconds since the first frame, each sent once, soon after it
    // passed; the time stops with the recording.
    if (!fHost.InState(csMovie) || Preparing() || fEnding || fStopAsked || fShared.Stop.IsSet() ||
        fShared.Abort.IsSet())
        return;
    // An elapsed-time movie that is over by the clock ends here too, before
    // a second past its end could be shown (the movie timer may tick later).
    const std::int64_t now = fClock->Now();
    if (MovieTimeUp(now)) return;
    // The callback notes a stream's first frame on fClock, the pacer the
    // start of a series' first frame's exposure on the same clock.
    if (fElapsedFrom == 0) {
        fElapsedFrom = IsTimeLapse(fState.MovieSettings) ? fTimeLapse->FirstFrameAt()
                                                          : fFirstFrameOnClock.load(std::memory_order_relaxed);
        if (fElapsedFrom == 0) return;
    }
    const std::int64_t seconds = std::max<std::int64_t>(now - fElapsedFrom, 0) / 1'000'000'000;
    if (seconds == fElapsedShown) return;
    fElapsedShown = seconds;
    fHost.SignalMovieTimePip(TDateTime(double(seconds) / 86'400.0));
}

void TZorvikMovieRecorder::TimePipTimerTick(TObject*) {
    if (!fHost.InState(csMovie) || Preparing() || fEnding || fShared.Stop.IsSet() || fShared.Abort.IsSet()) return;
    WatchFrames();
    // A stream the driver ended by itself (or a camera gone) sends no frame
    // any more: the movie ends with what it has. Time-lapse series see to
    // their own exposures.
    if (fOverdue || IsTimeLapse(fState.MovieSettings)) return;
    const TZorvikExposureState status = fDriver.ExposureStatus();
    if (::CameraGone(status)) {
        CameraGone();
        return;
    }
    // Two ticks in a row of a stream the driver says ended (not active, or
    // failed); a driver that cannot tell stops nothing.
    const bool ended = SequenceNotActive(status) || status == TZorvikExposureState::Failed;
    fIdleTicks = ended ? fIdleTicks + 1 : 0;
    if (fIdleTicks < 2) return;
    fStreamEnded = true;
    Stop();
}

void TZorvikMovieRecorder::WatchFrames() {
    // Frames that each wait for an outside trigger may be far apart, and so
    // may the first one of a movie that waits for its first trigger.
    const TFrameTrigger trigger = fState.MovieSettings.FrameSettings.Trigger;
    if (trigger == ftEachFrame || trigger == ftEachFrameExposure) return;
    const std::uint64_t queued = fFramesQueued.load();
    const std::int64_t now = fClock->Now();
    if (queued != fWatchedFrames || ((trigger == ftFirstFrame || trigger == ftFirstFrameTimeLapse) &&
                                     queued == fFramesQueuedAtStart)) {
        fWatchedFrames = queued;
        fLastFrameSeen = now;
        return;
    }
    if (now - fLastFrameSeen < fFrameAllowance) return;
    // Nothing came for far longer than a frame takes: a frame the driver holds
    // back (or its callback) does not come any more; the movie ends with what
    // it has, and says so.
    fOverdue = true;
    fStopAsked = true;
    fHost.SignalMovieStatus(msEnding);
    if (IsTimeLapse(fState.MovieSettings) && !fTimeLapse->Stop()) fTimeLapse->Stop();
    fShared.Stop.Set();
}
