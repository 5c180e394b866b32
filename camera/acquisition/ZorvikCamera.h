#pragma once
// TZorvikCamera: one camera of the driver. The camera system makes one per
// camera the driver reports, opens and closes it. A camera owns its parameter
// collection, post-processing features, live-view and movie-preview options,
// application utilities, the live-view worker thread with the events through
// which it meets the driver callback and the main thread, a hidden message
// target for the still-capture path, and its event lists.
//
// Live view: the driver's end-of-frame callback copies the newest frame into
// the raw image unless the worker still holds the previous one (it never
// waits); the live-view thread decodes colour, measures the histograms and
// the saturation mask and places the frame on the sensor image; when the main
// thread has finished with the previous frame it queues the delivery, and the
// main thread sends the frame to the live-view object's OnFrame subscribers.
// Frames are dropped, never queued, when a stage is busy.
//
// Everything but the callback and the worker runs on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/ZorvikAcquisitionThread.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/acquisition/ZorvikMoviePages.h"
#include "camera/acquisition/ZorvikTimeLapse.h"
#include "camera/driver/FrameQueue.h"
#include "camera/driver/FrameRate.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/LazyEvents.h"
#include "core/TimerThread.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/thread/MessageTarget.h"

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

// What the live view did since the camera was made (tests and benchmarks).
struct TLiveViewCounts {
    std::uint64_t CallbackFrames = 0;   // end-of-frame callbacks while live
    std::uint64_t CopiedFrames = 0;     // frames the callback copied
    std::uint64_t DroppedFrames = 0;    // frames the callback dropped: the worker was busy or live view paused
    std::uint64_t ProcessedFrames = 0;  // frames the worker decoded and measured
    std::uint64_t HandedOnFrames = 0;   // frames the worker handed on (their delivery queued)
    std::uint64_t CountedFrames = 0;    // of those, frames whose histograms were counted
    std::uint64_t DeliveredFrames = 0;  // frames sent to the OnFrame subscribers
    std::int64_t WorkerNanoseconds = 0;    // the worker's time on the processed frames
    std::int64_t CallbackNanoseconds = 0;  // the callback's time on the copied frames
};

class TZorvikCamera : public TZorvikCameraInterface, public TZorvikLiveViewControl {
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
    std::int16_t Handle() const override { return fHandle; }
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
    void Close() override;
    // Stops the exposure; ends a still capture of either path (its images and
    // metadata freed, nothing delivered) and an auto-exposure run.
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
    // Stops live view and returns when the live-view thread has put the frame
    // in hand down, so that nothing it uses changes under it.
    void StopLiveView() override;

    // The clock time-lapse series are paced by (the steady clock unless set; a
    // clock the test drives in tests); it outlives the camera's series.
    void SetTimeLapseClock(const TZorvikClock& Clock) { fTimeLapse->SetClock(Clock); }
    // Exposures the latest time-lapse series started, the due time (its
    // index) of the last one, and the frames its callbacks are done with.
    std::int64_t TimeLapseExposures() const { return fTimeLapse->ExposuresStarted(); }
    std::int64_t TimeLapseFrames() const { return fTimeLapse->FramesDone(); }
    std::int64_t TimeLapseLastSlot() const { return fTimeLapse->LastSlot(); }
    // The most frames the movie queue holds at once since the camera was made,
    // and the frames it refused (tests and benchmarks).
    std::int32_t MovieQueuePeak() const { return fMovieQueuePeak.load(); }
    std::uint64_t MovieQueueRefused() const { return fMovieQueueRefused.load(); }
    // Frames the movie callback queued and the worker stored, and their times.
    std::uint64_t MovieFramesQueued() const { return fMovieFramesQueued.load(); }
    std::uint64_t MovieFramesStored() const { return fMovieFramesStored.load(); }
    std::int64_t MovieCallbackNanoseconds() const { return fMovieCallbackNanoseconds.load(); }
    // The callback's processor time (without the time other threads had the processor).
    std::int64_t MovieCallbackCpuNanoseconds() const { return fMovieCallbackCpuNanoseconds.load(); }
    std::int64_t MovieWorkerNanoseconds() const { return fMovieWorkerNanoseconds.load(); }
    // Raw frames the movie callback had to make itself (none was ready), and
    // frames the camera took that the movie missed, in the latest movie.
    std::uint64_t MovieColdFrames() const { return fMoviePages.ColdFrames(); }
    // Frames whose plane was not ready when the callback came (stored by the worker).
    std::uint64_t MovieLatePlanes() const { return fMoviePages.LatePlanes(); }
    std::int64_t MovieFramesMissed() const { return fMovieFramesMissed.load(); }
    // Tests: run by the movie worker before each frame it copies into a movie
    // built from its list of frames (set while no movie runs; a test holds the
    // worker busy there), and the longest wait of a stop or abort for the
    // worker to let go (10 s).
    void SetMovieWorkerHook(std::function<void()> Hook);
    void SetMovieWorkerStopWait(std::uint32_t Ms);

    // The settings key of this camera ("...\Cameras\<key name>").
    std::string RegistryKey() const;
    TLiveViewCounts LiveViewCounts() const;
    std::int32_t CameraFrameRate() const { return fLiveViewCameraFrameRate.GetRate(); }
    std::int32_t DisplayFrameRate() const { return fLiveViewDisplayFrameRate.GetRate(); }

protected:
    virtual void ReadOptions();
    virtual void WriteOptions();
    // Tests whether the driver offers the end-of-frame callback with frame
    // information (EZorvikCallbackSupportFail otherwise).
    virtual void CheckCallbackSupport();
    // A warning task dialog through the presenter in force.
    void ShowWarning(const std::string& Title, const std::string& Text);
    // The low-light question of auto exposure: 0 retry, 1 ignore, 2 quit (also
    // when the dialog cannot be shown).
    virtual std::int32_t AskInsufficientLight();

    void SignalDisplayNameChange() { fOnDisplayNameChange.Send(this); }
    void SignalOpen() { fOnOpen.Send(this); }
    void SignalClosing() { fOnClosing.Send(this); }
    void SignalClose() { fOnClose.Send(this); }
    void SignalAutoExposeChange() { fOnAutoExposeChange.Send(this); }
    void SignalImageChange() { fOnImageChange.Send(this); }
    void SignalMovieChange() { fOnMovieChange.Send(this); }
    void SignalMoviePreviewChange() { fOnMoviePreviewChange.Send(this); }
    void SignalMovieStatus(TMovieStatus Status) { fOnMovieStatus.Send(this, Status); }
    void SignalMoviePreview(TMovieExchangeData& Data) { fOnMoviePreview.Send(this, Data); }
    void SignalMovieTimePip();

private:
    class TLiveViewThread;
    friend class TLiveViewThread;

    static void LiveViewCallbackEntry(void* Context);
    static void EmptyCallbackEntry(TZorvikFrameInfo*, void*) {}
    // Driver thread: the camera went or came back; the main thread acts on it.
    static void CameraRemovedCallbackEntry(void* Context);
    static void CameraResumedCallbackEntry(void* Context);
    // A capture in progress ends with a message, the live view stops; back,
    // the live view starts again.
    void CameraPresenceChange(bool Removed);
    // Driver thread.
    void LiveViewFrameCallback();
    // Live-view thread: one frame from the raw image to the payload.
    void ProcessLiveViewFrame();
    // Fills the payload's output fields with a processed frame (live-view
    // thread, while the output lock is clear; it sets the lock and queues the
    // delivery at the end). The histograms are counted only when a subscriber
    // reads them. Counted: the frame histogram of a colour frame that was
    // counted and placed on the sensor image while it was decoded, or null.
    void FillLiveViewPayload(TArray& StreamImage, TZorvikMultiChannelHistogram* Counted = nullptr);
    // A frame histogram with the live view's bin counts and percentages, empty.
    TZorvikMultiChannelHistogram NewLiveViewHistogram() const;
    // Main thread: sends the frame the thread handed on to the subscribers,
    // unless the delivery was queued by another live view (Generation).
    void LiveViewNewFrame(std::uint64_t Generation);
    // Gives the sensor image and the mask lent to a delivery back (main thread).
    void ReturnLentBuffers(TArray& Sensor, TArray& Mask);
    void FreeLiveViewBuffers();
    // Waits until the live-view thread holds no frame (callbacks must have stopped).
    void WaitLiveViewIdle();
    // Frees the pending colour patch and the one the live-view thread holds.
    void DiscardColorPatches();
    // A stream image of the template's kind: the one the last subscriber left,
    // else a new one (live-view thread).
    TArray TakeStreamImage();
    // Keeps an image no subscriber took for the next frame, or frees it.
    void RecycleStreamImage(TArray& Image);
    // Ends the payload's sharing of the stream image Image as its sensor image
    // (see fSensorShared); Taken: a subscriber keeps Image.
    void EndSensorSharing(TArray& Image, bool Taken);
    void ImageCaptureMessage(TMessage& Message);
    // StartLiveView after an acquisition: a failure is shown, not raised.
    void RestartLiveView();

    // Still capture. A capture is numbered; a frame-ready message or a
    // completion of another number (an ended capture) does nothing.
    enum class TImagePath : std::uint8_t { None, Message, Worker };
    void StartImageCapture(std::int32_t Profile, bool Bias);
    void StartImageCapture2(std::int32_t Profile, TObject* Context);
    // Sets the driver's exposure resolution when it has one; false when it refuses.
    bool SetExposureResolution(TZorvikExposureResolution Resolution);
    // Sets up a one-frame sequence of the frame settings and makes its image
    // and decoding target, the driver's byte count checked against the image.
    void SetUpImageSequence(const TFrameSettings& Frame, TArray& StreamImage, TArray& OutputImage);
    static void ImageFrameCallbackEntry(void* Context);
    static void ImageFrameCallback2Entry(TZorvikFrameInfo* FrameInfo, void* Context);
    void ImageFrameCallback2(const TZorvikFrameInfo* FrameInfo);
    void ImageFrameReady(std::uint64_t Capture);
    void ImageCaptureComplete(std::uint64_t Capture);
    void FreeImageCapture();
    // Ends a running worker-path capture: the worker aborts and goes idle.
    bool StopImageWorker();

    // Movies. A movie is numbered like a still capture: a completion of an
    // ended movie does nothing.
    class TFrameProcessingThread;
    friend class TFrameProcessingThread;
    void StartMovieCapture(std::int32_t Profile);
    static void MovieFrameCallbackEntry(TZorvikFrameInfo* FrameInfo, void* Context);
    void MovieFrameCallback(const TZorvikFrameInfo* FrameInfo);
    // The status of a time-lapse series' exposure, as qv_exp_check_status gives
    // it; -1 when the driver cannot tell (any thread).
    int TimeLapseExposureStatus();
    void FinishMovieCapture(std::uint64_t Movie);
    // The ending of an aborted movie: nothing is delivered.
    void EndAbortedMovie();
    void UpdateMoviePreview();
    // Sends the finished movie's frame counts with a last preview event.
    void ReportFinalMovieFigures();
    void StopTimers();
    void FreeMovieStream();
    // A raw frame of the movie's template, ready for writing: a pooled one,
    // else a new one (null when memory runs out). Driver thread.
    TArray TakeMovieFrame();
    // Keeps a raw frame for the callback, or frees it when the pool is full. Worker.
    void ReturnMovieFrame(TArray& Frame);
    // Lets the movie worker finish what it holds (abort) and waits until it is
    // idle, fMovieWorkerStopWait at most. False when it did not let go in
    // time: its movie, frames and queue are then left to it (fMovieWorkerHeld)
    // and freed by ReleaseWorkerHeldMovie once it is idle (false while it is
    // still busy; no movie starts meanwhile), or with the worker at the end.
    bool StopMovieWorker();
    bool ReleaseWorkerHeldMovie();
    // Main thread, the abort set: returns once no movie callback runs.
    void WaitForMovieCallbacks();
    void MovieTimerTick(TObject* Sender);
    void TimePipTimerTick(TObject* Sender);

    // Memory given to the driver for an acquisition (a stream, or the image of
    // a still capture or auto-exposure frame). EndDriverAcquisition takes
    // the result of the path's own ending (a stop or finish) and aborts when
    // that was refused; false when the abort is refused too: the driver may
    // still write into the memory, which KeepFromDriver then keeps (and takes
    // from Stream). The kept memory is freed once an abort or the close is
    // accepted; every start first tries that (ReleaseDriverHeldStreams, false
    // when the abort is refused, the driver's error left for the caller).
    bool EndDriverAcquisition(bool Ended);
    void KeepFromDriver(void*& Stream);
    void KeepFromDriver(TArray& Image);
    bool ReleaseDriverHeldStreams();
    void FreeDriverHeldStreams();

    // Auto exposure.
    void DoAutoExpose(std::int32_t Profile);
    // One frame of Exposure units into Image; false when the run was told to quit.
    bool AutoExposeFrame(const TFrameSettings& Frame, std::uint32_t Exposure, const TArray& Image);

    TZorvikSystemInterface* fSystem;
    std::int16_t fHandle = -1;
    std::string fFactoryName;
    std::string fDisplayName;
    TCameraStates fCameraStates{csClosed};
    bool fPreviewMovieEnabled = false;

    // Event lists first, so that they outlive the objects that subscribe to them.
    TLazyEvents<TZorvikCameraEvents> fOnOpen, fOnClosing, fOnClose, fOnDisplayNameChange, fOnAutoExposeChange,
        fOnImageChange, fOnMovieChange, fOnMoviePreviewChange;
    TLazyEvents<TZorvikCameraImageCaptureEvents> fOnImageCapture;
    TLazyEvents<TZorvikCameraFrameEvents> fOnImageFrame, fOnMovie;
    TLazyEvents<TZorvikCameraMovieCaptureEvents> fOnMovieCapture;
    TLazyEvents<TZorvikCameraMovieStatusEvents> fOnMovieStatus;
    TLazyEvents<TZorvikCameraMoviePreviewEvents> fOnMoviePreview;
    TLazyEvents<TZorvikCameraTimePipEvents> fOnMovieTimePip;

    std::unique_ptr<TZorvikParams> fParams;
    std::unique_ptr<TZorvikPostProcessingInterface> fPostProcessing;
    std::unique_ptr<TZorvikLiveView> fLiveView;
    std::unique_ptr<TZorvikMoviePreview> fMoviePreview;
    std::unique_ptr<TZorvikApplicationUtils> fApplicationUtils;

    // Live view. All events are manual-reset.
    TEvent fTerminate{true, false};          // the camera goes: the thread ends, callbacks drop frames
    TEvent fLiveViewPause{true, true};       // callbacks drop frames, the thread drops its frame
    TEvent fLiveViewDataLock{true, false};   // a raw frame waits for or is in the thread
    TEvent fLiveViewOutputLock{true, false}; // the payload's output belongs to the main thread
    TEvent fLiveViewIdle{true, true};        // the thread holds no raw frame (set when it clears the data lock)
    TLiveViewPayload fLiveViewPayload;
    // The live view's number, counted up by every start and stop (main
    // thread): a delivery carries the number its frame was made under and
    // delivers nothing under another. The thread's copy is set while it is idle.
    std::uint64_t fLiveViewGeneration = 0;
    std::uint64_t fWorkerGeneration = 0;
    // Deliveries in progress (main thread). While one runs, the output lock
    // stays set whatever its subscribers do (a restart included), so the
    // thread writes nothing a subscriber may be reading.
    std::int32_t fDelivering = 0;
    // Whether a subscriber reads the histograms of the next frame handed on:
    // written on the main thread before it clears the output lock, read by
    // the thread after it found the lock clear.
    std::atomic<bool> fHistogramsWanted{true};
    // The raw frame the callback writes (only while the data lock is clear) and
    // the thread reads (while it is set); owned here, the payload describes it.
    TArray fLiveViewCBRawImage;
    TColorPatch fLiveViewColorPatch;  // pending until the next live-view start
    // Held by the live-view thread from a start until it measured the patch:
    // the white balance it decodes with and the patch to measure.
    TColorBalance fWorkerBalance;
    TColorPatch fWorkerPatch;
    // The sensor image's own memory. A colour frame that covers the whole
    // sensor is shown as the sensor image by the stream image itself
    // (fSensorShared, set by the thread with the payload): after its delivery
    // the frame's memory becomes the sensor image's, or, when a subscriber took
    // the frame, the sensor image takes a copy, so that it always holds the
    // last frame handed on.
    TArray fSensorImage;
    bool fSensorShared = false;
    std::mutex fSpareLock;   // guards fSpareImages
    // Stream images no subscriber took, reused for the next frames: two, so
    // that the thread finds one while the main thread holds the frame handed
    // on and the one before it comes back.
    TArray fSpareImages[2];
    TZorvikFrameRate fLiveViewCameraFrameRate{false};
    TZorvikFrameRate fLiveViewDisplayFrameRate{false};
    std::atomic<std::uint64_t> fCallbackFrames{0}, fCopiedFrames{0}, fDroppedFrames{0}, fProcessedFrames{0},
        fHandedOnFrames{0}, fCountedFrames{0}, fDeliveredFrames{0};
    std::atomic<std::int64_t> fWorkerNanoseconds{0}, fCallbackNanoseconds{0};
    std::unique_ptr<TLiveViewThread> fLiveViewThread;

    // Still capture: the message path's state and hidden window (message
    // 0x500), the worker path's settings, events and worker.
    TImageCaptureState fImageCaptureState;
    TImageCaptureSettings fImageCaptureSettings;
    TImagePath fImagePath = TImagePath::None;
    std::atomic<std::uint64_t> fImageCapture{0};  // number of the latest capture
    TMessageHandle fImageCaptureHandle = 0;
    bool fRemoved = false;  // main thread
    std::unique_ptr<TMessageTarget> fImageCaptureTarget;
    TEvent fShutdownImageCapture{true, false};
    TEvent fStartImageCapture{true, false};
    TEvent fAbortImageCapture{true, false};
    TEvent fImageFrameReady{true, false};
    TEvent fImageCaptureIdle{true, true};
    std::unique_ptr<TZorvikImageCaptureThread> fImageCaptureThread;

    // Movies. The callback's copy of the state is its own from the start of a
    // movie to its end; the worker has its own copy too.
    TMovieCaptureState fMovieCaptureState;
    TMovieCaptureState fCBMovieCaptureState;
    std::uint64_t fMovie = 0;  // number of the latest movie
    TEvent fShutdownMovies{true, false};
    TEvent fStartFrameCapture{true, false};
    TEvent fStopFrameCapture{true, false};
    TEvent fAbortFrameCapture{true, false};
    TEvent fMovieWorkerIdle{true, true};
    std::uint32_t fMovieWorkerStopWait = 10000;
    bool fMovieWorkerHeld = false;  // a stop found the worker busy: its movie is still its own
    std::function<void()> fMovieWorkerHook;
    TMutex fMovieExchangeLock;
    TMovieExchangeData fMovieExchangeData;
    std::unique_ptr<TThreadedFrameQueue> fFrameQueue;
    std::unique_ptr<TFrameProcessingThread> fFrameProcessingThread;
    std::unique_ptr<TTimerThread> fMovieTimer, fTimePipTimer;
    // The movie timer's period is 32-bit milliseconds: a longer duration runs
    // as this many ticks of an equal part of it.
    std::uint64_t fMovieTimerTicksLeft = 0;
    TDateTime fTimePip = 0;
    std::atomic<std::int32_t> fMovieQueuePeak{0};
    std::atomic<std::uint64_t> fMovieQueueRefused{0}, fMovieFramesQueued{0}, fMovieFramesStored{0};
    std::atomic<std::int64_t> fMovieCallbackNanoseconds{0}, fMovieWorkerNanoseconds{0};
    std::atomic<std::int64_t> fMovieCallbackCpuNanoseconds{0};
    std::atomic<std::int32_t> fMovieQueueFill{0};
    // The pace of time-lapse series: the exposures start on its thread, at
    // their due times; the callback reports each frame to it.
    std::unique_ptr<TZorvikTimeLapse> fTimeLapse;
    // Frame callbacks inside their work: the worker ends a stopped movie only
    // when none is left that may still queue a frame.
    std::atomic<std::int32_t> fMovieCallbacksRunning{0};
    // Raw frames for the callback to fill, made ready (and taken back from
    // the worker) with the stream's and the movie's pages by a thread of their
    // own: first writes into new memory cost more than the copy.
    TZorvikMoviePages fMoviePages;
    // A counted or circular movie whose frames need no decoding: the callback
    // copies each frame straight into its plane of the movie (described here
    // from the start to the end of the movie; the worker owns the memory)
    // when the page thread has made it ready. A ring's plane is written only
    // once the worker is done with the frame it held: the worker counts the
    // frames it has processed (fMovieFramesDone). Otherwise the frame goes
    // through a raw frame, which the worker copies in.
    TArray fCBMoviePlanes;
    std::atomic<std::int64_t> fMovieFramesDone{0};
    // Frames the camera took that never reached the movie callback (gaps in
    // the driver's frame numbers: overrun or lost), and the last number seen.
    std::atomic<std::int64_t> fMovieFramesMissed{0};
    std::int32_t fMovieLastFrameNr = 0;  // driver thread
    // Why the movie callback stopped the movie: the failing driver function
    // (-1: none) with its error code, or no memory for a frame.
    std::atomic<std::int32_t> fMovieCallbackFailure{-1}, fMovieCallbackErrorCode{0};
    std::atomic<bool> fMovieCallbackOutOfMemory{false};

    std::vector<void*> fDriverHeldStreams;  // see EndDriverAcquisition
    std::vector<TArray> fDriverHeldImages;

    // Auto exposure: told to quit (Abort, Close); the runs in progress, and a
    // camera to free when they are over (Dispose).
    bool fAutoExposeQuit = false;
    int fRunDepth = 0;
    bool fFreeAfterRun = false;
};
