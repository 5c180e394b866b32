#pragma once
// TZorvikCamera: one camera of the driver. The camera system makes one per
// camera the driver reports, opens and closes it. A camera owns its parameter
// collection, post-processing features, live-view and movie-preview options,
// application utilities and its event lists, and the parts that acquire
// frames, each with its own state and threads:
// - TZorvikCameraDriver: the driver handle, the calls every path shares and
//   the memory the driver may still write into;
// - TZorvikLivePipeline: live view (driver callback, live-view thread,
//   delivery to the live-view object's subscribers);
// - TZorvikStillCapture: still images on either path, and auto exposure;
// - TZorvikMovieRecorder: movies and time-lapse series (callback, queue,
//   worker, page thread, timers).
// The parts reach the camera through TZorvikCameraHost, which it implements:
// its states, parameters and events stay here.
//
// Everything but the parts' callbacks and workers runs on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/ZorvikCameraDriver.h"
#include "camera/acquisition/ZorvikCameraHost.h"
#include "camera/acquisition/ZorvikLivePipeline.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/acquisition/ZorvikMovieRecorder.h"
#include "camera/acquisition/ZorvikStillCapture.h"
#include "camera/acquisition/ZorvikTimeLapse.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/LazyEvents.h"
#include "core/TimerThread.h"

class EZorvik;
class TZorvikParams;
class TZorvikMoviePreview;
class TZorvikApplicationUtils;

// The display names the camera system suggests for its cameras. The camera
// system implements it; a camera finds it on its system with dynamic_cast and
// keeps the driver's name when the system has none.
class TZorvikCameraNaming {
public:
    virtual std::string GetSuggestedDisplayName(std::int32_t AIndex) const = 0;

protected:
    ~TZorvikCameraNaming() = default;
};

// The name of a camera's settings key below "Cameras": its serial number with
// "\", "%", "?" and control characters written as %XX, so that the name is one
// key and never a path; a camera without serial number gets "?" followed by
// its driver name written the same way, a key no serial number can have.
std::string CameraKeyName(const std::string& Serial, const std::string& FactoryName);

class TZorvikCamera : public TZorvikCameraInterface, public TZorvikLiveViewControl, private TZorvikCameraHost {
public:
    // Camera number AIndex of the driver, named AName by it.
    TZorvikCamera(TZorvikSystemInterface* ASystem, std::int32_t AIndex, const std::string& AName);
    // Closes an open camera, then ends the live-view thread before anything it
    // uses goes. Owners free a camera through Dispose.
    ~TZorvikCamera() override;
    // Frees a camera its owner is done with (closed, or its closing begun):
    // at once, or, inside one of the camera's own runs (auto exposure, whose
    // message loop may be where the owner lets go), when that run returns.
    static void Dispose(std::unique_ptr<TZorvikCamera> Camera);
    // Keeps a camera whose driver has not let go when the program ends: it
    // is never freed, and knows its system no more.
    static void Abandon(std::unique_ptr<TZorvikCamera> Camera);
    TZorvikCamera(const TZorvikCamera&) = delete;
    TZorvikCamera& operator=(const TZorvikCamera&) = delete;

    TZorvikSystemInterface* ZorvikSystem() const override { return fSystem; }
    bool ActiveCamera() const override;
    void SetActiveCamera(bool AValue) override;
    std::string FactoryName() const override { return fFactoryName; }
    std::string DisplayName() const override { return fDisplayName; }
    void SetDisplayName(const std::string& AValue) override;
    std::string LongName() const override;
    std::string UniqueIdentity() const override;
    std::string FirmwareVersion() const override;
    std::int16_t Handle() const override { return fDriver.Handle(); }
    TZorvikLiveViewInterface* LiveView() const override;
    TZorvikMoviePreviewInterface* MoviePreview() const override;
    TZorvikApplicationUtilsInterface* ApplicationUtils() const override;
    bool PreviewMovieEnabled() const override { return fPreviewMovieEnabled; }
    void SetPreviewMovieEnabled(bool AValue) override;
    TCameraStates States() const override { return fCameraStates; }
    bool IsOpen() const override { return fCameraStates.Contains(csOpen); }
    bool IsAcquiring() const override { return fCameraStates.Contains(csAcquiring); }
    bool IsLive() const override { return fCameraStates.Contains(csLive); }
    bool IsBusy() const override { return IsAcquiring() || IsLive(); }
    bool Removed() const override { return fRemoved; }
    bool ImageEnding() const override;
    TZorvikParamsInterface* Params() const override;
    TZorvikPostProcessingInterface* PostProcessing() const override;

    TZorvikCameraEvents* OnDisplayNameChange() override { return fOnDisplayNameChange.Get(); }
    TZorvikCameraEvents* OnOpen() override { return fOnOpen.Get(); }
    TZorvikCameraEvents* OnClosing() override { return fOnClosing.Get(); }
    TZorvikCameraEvents* OnClose() override { return fOnClose.Get(); }
    TZorvikCameraEvents* OnAutoExposeChange() override { return fOnAutoExposeChange.Get(); }
    TZorvikCameraEvents* OnImageChange() override { return fOnImageChange.Get(); }
    TZorvikCameraImageCaptureEvents* OnImageCapture() override { return fOnImageCapture.Get(); }
    TZorvikCameraFrameEvents* OnImageFrame() override { return fOnImageFrame.Get(); }
    TZorvikCameraEvents* OnMovieChange() override { return fOnMovieChange.Get(); }
    TZorvikCameraMovieCaptureEvents* OnMovieCapture() override { return fOnMovieCapture.Get(); }
    TZorvikCameraEvents* OnMoviePreviewChange() override { return fOnMoviePreviewChange.Get(); }
    TZorvikCameraMovieStatusEvents* OnMovieStatus() override { return fOnMovieStatus.Get(); }
    TZorvikCameraMoviePreviewEvents* OnMoviePreview() override { return fOnMoviePreview.Get(); }
    TZorvikCameraTimePipEvents* OnMovieTimePip() override { return fOnMovieTimePip.Get(); }
    TZorvikCameraFrameEvents* OnMovie() override { return fOnMovie.Get(); }

    // Opens the camera: the driver's handle, then the parameters,
    // post-processing, live-view and movie-preview options and the callback
    // check, then the stored settings. A failure closes the handle again,
    // clears what was made and leaves the camera closed.
    void Open() override;
    // Closes the camera without waiting for the driver: the camera is closing
    // (csClosing, not open: nothing can use it) at once; live view stops, a
    // running movie ends as Stop ends it (its frames are delivered), a still
    // capture ends as an abort does (a frame the driver delivered is
    // delivered), an auto-exposure run quits; once each has ended the options
    // are written, OnClosing is sent, and the driver's abort, deregistrations
    // and close run off the main thread; when the driver let go the camera is
    // closed (csClosed, OnClose). An Open meanwhile opens it again then,
    // unless a BeginClose came after it.
    void BeginClose() override;
    // BeginClose, and waits until the camera is closed: for the program's
    // end and the camera's destruction, after which nothing of the camera
    // may be left with the driver. A driver unload begins the closes and
    // frees the cameras once they have ended.
    void Close() override;
    // Stops the exposure; ends a still capture of either path (its images and
    // metadata freed, nothing delivered) and an auto-exposure run, or else
    // stops live view. Returns at once: the driver's part runs on the ending
    // thread, and a capture stays ending until the driver has let go.
    void Abort(bool RestartLiveView) override;
    // Ends a still capture of the worker path.
    void AbortImageCapture() override;
    // Ends a running movie without delivering anything.
    void AbortMovieCapture() override;
    // A still capture finished on the main thread and sent with OnImageFrame;
    // returns at once. Camera failures are shown, not raised.
    void AcquireImage(std::int32_t AProfile, TObject* AContext) override;
    // A still capture finished by the worker thread and sent with OnImageCapture.
    void AcquireImage2(std::int32_t AProfile, TObject* AContext) override;
    // AcquireImage exposed for zero time (the driver's shortest): the profile's
    // exposure time is set to 0 for the start and written back afterwards; no
    // other profile, source or link changes.
    void AcquireBiasImage(std::int32_t AProfile, TObject* AContext) override;
    // A movie or time-lapse series with the profile's movie options; returns
    // at once; the movie arrives with OnMovie. Camera failures are shown.
    void AcquireMovie(std::int32_t AProfile, TObject* AContext) override;
    // Ends a running movie and delivers what was captured.
    void StopMovieCapture() override;
    // Keeps the patch (the camera owns its chords from here) for the next
    // live-view start, which measures the white balance on it.
    void BalanceColorOnPatch(const TChordTable& ColorPatch, bool DisplayBalance) override;
    // Finds the exposure time of the profile that brings the bright end of the
    // image to the camera system's target; returns when the run is over.
    void AutoExpose(std::int32_t AProfile) override;

    // Starts live view with profile 1 when the live-view object is enabled and
    // the camera is open and idle; raises the start failures with the camera
    // left without csLive, the callback deregistered and the stream freed.
    void StartLiveView() override;
    // Stops live view at once; the driver's stop and deregistration, and the
    // live-view thread putting the frame in hand down, follow off the main
    // thread (see TZorvikLivePipeline::Stop).
    void StopLiveView() override;
    // Waits for the driver's part of the last stop (tests; the closes that
    // must wait). No start waits for it: they follow it (LiveViewStopped).
    void WaitLiveViewStopped();

    // The clock time-lapse series are paced by (the steady clock unless set; a
    // clock the test drives in tests); it outlives the camera's series.
    void SetTimeLapseClock(const TZorvikClock& Clock) { fMovies->SetTimeLapseClock(Clock); }
    // The clock a still capture judges a camera busy too long by (the steady
    // clock unless set); it outlives the camera's captures.
    void SetStillCaptureClock(const TZorvikClock& Clock) { fStill->SetClock(Clock); }
    // Exposures the latest time-lapse series started, the due time (its
    // index) of the last one, and the frames its callbacks are done with.
    std::int64_t TimeLapseExposures() const { return fMovies->TimeLapseExposures(); }
    std::int64_t TimeLapseFrames() const { return fMovies->TimeLapseFrames(); }
    std::int64_t TimeLapseLastSlot() const { return fMovies->TimeLapseLastSlot(); }
    // The most frames the movie queue holds at once since the camera was made,
    // and the frames it refused (tests and benchmarks).
    std::int32_t MovieQueuePeak() const { return fMovies->QueuePeak(); }
    std::uint64_t MovieQueueRefused() const { return fMovies->QueueRefused(); }
    // Frames the movie callback queued and the worker stored, and their times.
    std::uint64_t MovieFramesQueued() const { return fMovies->FramesQueued(); }
    std::uint64_t MovieFramesStored() const { return fMovies->FramesStored(); }
    std::int64_t MovieCallbackNanoseconds() const { return fMovies->CallbackNanoseconds(); }
    // The callback's processor time (without the time other threads had the processor).
    std::int64_t MovieCallbackCpuNanoseconds() const { return fMovies->CallbackCpuNanoseconds(); }
    std::int64_t MovieWorkerNanoseconds() const { return fMovies->WorkerNanoseconds(); }
    // Raw frames the movie callback had to make itself (none was ready), and
    // frames the camera took that the movie missed, in the latest movie.
    std::uint64_t MovieColdFrames() const { return fMovies->ColdFrames(); }
    // Frames whose plane was not ready when the callback came (stored by the worker).
    std::uint64_t MovieLatePlanes() const { return fMovies->LatePlanes(); }
    std::int64_t MovieFramesMissed() const { return fMovies->FramesMissed(); }
    // Tests: run by the movie worker before each frame it copies into a movie
    // built from its list of frames (set while no movie runs; a test holds the
    // worker busy there), and the longest wait of a stop or abort for the
    // worker to let go (10 s).
    void SetMovieWorkerHook(std::function<void()> Hook) { fMovies->SetWorkerHook(std::move(Hook)); }
    // Holds the movie's page thread before its planes (the start waits for them).
    void HoldMoviePlanes(bool On) { fMovies->HoldMoviePlanes(On); }
    // Holds the thread that takes a movie's frames out of the driver's ring
    // (the driver's callback goes on until the ring is nearly full), and the
    // frames it has yet to take.
    void HoldMovieRelay(bool On) { fMovies->HoldMovieRelay(On); }
    std::size_t MovieRelayBehind() const { return fMovies->MovieRelayBehind(); }
    void SetMovieWorkerStopWait(std::uint32_t Ms) { fMovies->SetWorkerStopWait(Ms); }
    // Tests: run by the movie worker before it waits for the next frame or
    // the end (set while no movie runs; a test holds the worker behind the
    // camera there).
    void SetMovieWaitHook(std::function<void()> Hook) { fMovies->SetWaitHook(std::move(Hook)); }
    // Tests: how long after a refusal the camera looks for the driver's
    // removal notice before showing the refusal as it is (250 ms; set while
    // no refusal waits).
    void SetGoneWait(std::uint32_t Ms) { fGoneWatch->SetInterval(Ms); }

    // The settings key of this camera ("...\Cameras\<key name>").
    std::string RegistryKey() const;
    TLiveViewCounts LiveViewCounts() const;
    // The driver's part of the last live-view stop is still under way (a
    // start asked for meanwhile follows it).
    bool LiveViewStopping() const override;
    std::int32_t CameraFrameRate() const { return fLive->CameraFrameRate(); }
    std::int32_t DisplayFrameRate() const { return fLive->DisplayFrameRate(); }

protected:
    virtual void ReadOptions();
    virtual void WriteOptions();
    // Tests whether the driver offers the end-of-frame callback with frame
    // information (EZorvikCallbackSupportFail otherwise).
    virtual void CheckCallbackSupport();
    // A warning task dialog through the presenter in force.
    void ShowWarning(const std::string& Title, const std::string& Text) override;
    // The low-light question of auto exposure: 0 retry, 1 ignore, 2 quit (also
    // when the dialog cannot be shown).
    std::int32_t AskInsufficientLight() override;

    void SignalDisplayNameChange() { fOnDisplayNameChange.Send(this); }
    void SignalOpen() { fOnOpen.Send(this); }
    void SignalClosing() { fOnClosing.Send(this); }
    void SignalClose() { fOnClose.Send(this); }
    void SignalAutoExposeChange() override { fOnAutoExposeChange.Send(this); }
    void SignalImageChange() override { fOnImageChange.Send(this); }
    void SignalMovieChange() override { fOnMovieChange.Send(this); }
    void SignalMoviePreviewChange() { fOnMoviePreviewChange.Send(this); }
    void SignalMovieStatus(TMovieStatus Status) override { fOnMovieStatus.Send(this, Status); }
    void SignalMoviePreview(TMovieExchangeData& Data) override { fOnMoviePreview.Send(this, Data); }

private:
    // TZorvikCameraHost: what the parts reach of the camera.
    TZorvikCameraInterface* Camera() override { return this; }
    TZorvikCameraDriver& Driver() override { return fDriver; }
    TZorvikParams& CameraParams() override { return *fParams; }
    TZorvikPostProcessingInterface& CameraPostProcessing() override { return *fPostProcessing; }
    bool InState(TCameraState State) const override { return fCameraStates.Contains(State); }
    void EnterState(TCameraState State) override { fCameraStates.Include(State); }
    void LeaveState(TCameraState State) override;
    void LiveViewStopped() override;
    // StartLiveView after an acquisition: a failure is shown, not raised.
    void RestartLiveView() override;
    void ShowLiveViewStartFailure(const std::exception_ptr& Error) override;
    void SignalMovieTimePip(TDateTime Elapsed) override { fOnMovieTimePip.Send(this, Elapsed); }
    void SendImageFrame(TArray& Image, TFrameContext& Context, bool& Handled) override;
    void SendImageCapture(TArray& Image, const TImageCaptureContext& Context, bool& Handled) override;
    void SendMovie(TArray& Movie, TFrameContext& Context, bool& Handled) override;

    // Driver thread: the camera went or came back; the main thread acts on it
    // (PresenceMessage, through the presence target).
    static void CameraRemovedCallbackEntry(void* Context);
    static void CameraResumedCallbackEntry(void* Context);
    void PresenceMessage(TMessage& Message);
    // A capture in progress ends with a message, the live view stops; back,
    // the live view starts again.
    void CameraPresenceChange(bool Removed);
    // The camera went (its removal's notice, or the driver's word before it).
    bool Gone() const;
    // Says the camera is gone, once for the command: true when it is.
    bool RefuseWhileGone();
    // Shows the failure of a command (called while its exception is handled);
    // a camera gone is reported as gone.
    void ShowFailure() override;
    // See TZorvikCameraHost; fGoneWatch's tick and the removal's notice
    // settle the decisions waiting (SettleGoneDecisions).
    void DecideWhetherGone(const std::exception_ptr& Error, std::function<void(bool Gone)> Decide) override;
    void SettleGoneDecisions();
    void GoneWatchTick(TObject* Sender);
    // A close under way: looks (later, on the main thread) whether every part
    // has ended, and then hands the driver's part of the close over.
    void QueueCloseCheck();
    bool PartsEnded() const;
    void FinishClose();
    void Closed(bool DriverClosed, bool Aborted);

    TZorvikSystemInterface* fSystem;
    std::string fFactoryName;
    std::string fDisplayName;
    TCameraStates fCameraStates{csClosed};
    bool fPreviewMovieEnabled = false;
    bool fRemoved = false;  // main thread
    // A close handed to the driver (fCloser) and not yet done; an Open asked
    // for meanwhile.
    bool fCloseHandedOver = false;
    bool fOpenAfterClose = false;
    // Inside Close (the camera's or the program's end, an unload's wait).
    bool fClosingToEnd = false;
    TMessageHandle fPresenceHandle = 0;
    std::unique_ptr<TMessageTarget> fPresenceTarget;

    // Event lists first, so that they outlive the objects that subscribe to them.
    TLazyEvents<TZorvikCameraEvents> fOnOpen, fOnClosing, fOnClose, fOnDisplayNameChange, fOnAutoExposeChange,
        fOnImageChange, fOnMovieChange, fOnMoviePreviewChange;
    TLazyEvents<TZorvikCameraImageCaptureEvents> fOnImageCapture;
    TLazyEvents<TZorvikCameraFrameEvents> fOnImageFrame, fOnMovie;
    TLazyEvents<TZorvikCameraMovieCaptureEvents> fOnMovieCapture;
    TLazyEvents<TZorvikCameraMovieStatusEvents> fOnMovieStatus;
    TLazyEvents<TZorvikCameraMoviePreviewEvents> fOnMoviePreview;
    TLazyEvents<TZorvikCameraTimePipEvents> fOnMovieTimePip;

    TZorvikCameraDriver fDriver;
    std::unique_ptr<TZorvikParams> fParams;
    std::unique_ptr<TZorvikPostProcessingInterface> fPostProcessing;
    std::unique_ptr<TZorvikLiveView> fLiveView;
    std::unique_ptr<TZorvikMoviePreview> fMoviePreview;
    std::unique_ptr<TZorvikApplicationUtils> fApplicationUtils;

    // The parts, each with its threads; ended (in this order) before the
    // objects above go.
    std::unique_ptr<TZorvikLivePipeline> fLive;
    std::unique_ptr<TZorvikStillCapture> fStill;
    std::unique_ptr<TZorvikMovieRecorder> fMovies;
    // The driver's part of a close: the abort, the deregistrations, the close.
    std::unique_ptr<TZorvikDriverEnding> fCloser;

    // Failures waiting to learn whether the camera went (DecideWhetherGone),
    // and the single-shot watch that settles them when no notice comes.
    std::vector<std::function<void(bool)>> fGoneDecisions;
    std::unique_ptr<TTimerThread> fGoneWatch;

    // Auto-exposure runs in progress, and a camera to free when they are
    // over (Dispose).
    int fRunDepth = 0;
    bool fFreeAfterRun = false;
};
