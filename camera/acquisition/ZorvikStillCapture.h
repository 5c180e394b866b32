#pragma once
// TZorvikStillCapture: a camera's still images and its auto exposure.
//
// Two paths take a still image. The message path registers a callback that
// only posts a "frame ready" message to a hidden message target; the main
// thread then decodes the colour and sends the image with OnImageFrame. The
// worker path hands the capture to its worker thread
// (TZorvikImageCaptureThread), which waits for the callback's ready event,
// finishes and decodes, and queues the completion that sends OnImageCapture.
// A capture is numbered: a message or a completion of another number (an
// ended capture) does nothing. The image is sent at once; the capture then
// stays, ending, until the driver has let go of it (the sequence's end and
// the deregistration, on the ending thread), and so does a start that failed
// once its callback was registered.
//
// Auto exposure takes frames on the main thread, keeping the windows
// responsive, until the bright end of the image meets the camera system's
// target, and sets the profile's exposure time.
//
// A capture or run asked for while the driver still ends live view's stop
// (it may hold that back for long) is under way at once in the camera's
// states; a capture's driver part follows when the stop has ended
// (LiveViewStopped), and an auto-exposure run waits for it in its message
// loop. Ended meanwhile, it gave the driver nothing to end.
//
// Everything here but the worker path's callback and worker, and the driver
// calls that end a capture (the abort, the sequence's end and the
// deregistration, which may wait for a callback the driver holds back:
// TZorvikDriverEnding), runs on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "camera/acquisition/CaptureRecords.h"
#include "core/TimerThread.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/thread/MessageTarget.h"

class TZorvikCameraDriver;
class TZorvikCameraHost;
class TZorvikDriverEnding;
class TZorvikClock;
class TZorvikImageCaptureThread;

class TZorvikStillCapture {
public:
    // The worker starts here and waits for a capture.
    explicit TZorvikStillCapture(TZorvikCameraHost& Host);
    // Ends the worker, then frees what a capture left.
    ~TZorvikStillCapture();
    TZorvikStillCapture(const TZorvikStillCapture&) = delete;
    TZorvikStillCapture& operator=(const TZorvikStillCapture&) = delete;

    // Starts a capture of the message path; raises the start failures with
    // live view restarted. While live view's stop is still under way the
    // capture is pending: the camera is acquiring at once, the driver's part
    // follows the stop (a failure then is shown, not raised), and Keep (what
    // its frame settings rely on) is held until then.
    void Start(std::int32_t Profile, TObject* Context, std::shared_ptr<void> Keep = nullptr);
    // Starts a capture of the worker path; raises, and follows a stop, like
    // Start.
    void StartWorkerCapture(std::int32_t Profile, TObject* Context);
    // Live view's stop has ended: a pending capture goes to the driver.
    void LiveViewStopped();
    // Ends a pending capture (nothing reached the driver): false when there
    // was none.
    bool CancelPending();
    // Ends a running worker-path capture without delivering anything.
    void AbortWorkerCapture();
    // Ends a capture of either path (its images and metadata freed, nothing
    // delivered), after the camera's abort (Ended: accepted; else the driver
    // may still write the frame, whose memory is kept), live view started
    // again when asked. A worker still in the driver keeps the capture
    // ending until it lets go; nothing waits for it.
    void Abort(bool Ended, bool RestartLiveView = false);
    // Ends a running capture of either path without delivering anything, the
    // driver's abort and deregistration off the main thread: returns at once
    // after showing Title and Text (when given); once the driver lets go the
    // capture's images go (kept when it did not abort) and live view starts
    // again.
    void End(const std::string& Title = {}, const std::string& Text = {});
    // The capture, or an auto-exposure run, is ending (End, EndAutoExpose,
    // its frame delivered, its start failed) and waits for the driver.
    bool Ending() const { return fEnding; }
    // The camera closes: an ending under way finishes now.
    void FlushEnding();
    // The frame of the running capture came from the driver: its completion
    // delivers it, whatever happens to the camera meanwhile.
    bool FrameCame() const;

    // One auto-exposure run of the profile; raises its failures.
    void AutoExpose(std::int32_t Profile);
    // Tells a run in progress to quit (Abort, Close, the camera disposed of).
    void QuitAutoExpose() { fAutoExposeQuit = true; }

    // The clock a capture's watch judges a camera busy too long by (the
    // steady clock unless set; a clock the test drives in tests). It outlives
    // the capture; set it while no capture runs.
    void SetClock(const TZorvikClock& Clock) { fClock = &Clock; }

private:
    enum class TPath : std::uint8_t { None, Message, Worker };
    // A capture waiting for live view's stop (Path None: none).
    struct TPending {
        TPath Path = TPath::None;
        std::int32_t Profile = 0;
        TObject* Context = nullptr;
        std::shared_ptr<void> Keep;
    };

    // Makes the capture pending when live view's stop is still under way.
    bool Defer(TPath Path, std::int32_t Profile, TObject* Context, const std::shared_ptr<void>& Keep);
    // The driver's part of a start of either path; raises its failures with
    // live view restarted. Shown: the capture was shown under way already.
    void StartMessage(std::int32_t Profile, TObject* Context, bool Shown);
    void StartWorker(std::int32_t Profile, TObject* Context, bool Shown);

    // Sets up a one-frame sequence of the frame settings and makes its image
    // and decoding target, the driver's byte count checked against the image.
    void SetUpSequence(const TFrameSettings& Frame, TArray& StreamImage, TArray& OutputImage);
    // The message path.
    static void FrameCallbackEntry(void* Context);
    void FrameMessage(TMessage& Message);
    void FrameReady(std::uint64_t Capture);
    // The worker path.
    static void WorkerCallbackEntry(TZorvikFrameInfo* FrameInfo, void* Context);
    void WorkerCallback(const TZorvikFrameInfo* FrameInfo);
    void WorkerComplete(std::uint64_t Capture);
    // Runs Then now when no worker-path capture's worker is busy, else (the
    // worker told to abort, the capture ending) once its completion comes.
    void AfterWorker(std::function<void()> Then);
    void Free();
    // The capture states on (Enter) or off, with the change signalled.
    void SetCapturing(bool On);
    // A capture whose frame never comes: the watch asks the driver while
    // it runs, and ends a capture the driver ended without a frame (or a
    // camera busy long past its exposure and readout) with a message.
    void Watch(std::int64_t ExposureNanoseconds);
    void WatchTick(TObject* Sender);
    void EndWithoutFrame(bool Busy);
    void Ended(bool DriverLetGo);
    // The capture ends with Calls on the ending thread (its driver calls that
    // may wait: the deregistration, the sequence's end); it stays, ending,
    // until they returned, then frees what it had, leaves its states and
    // gives live view back.
    void EndWithDriver(std::function<bool()> Calls);
    // A start that failed once the frame callback was registered.
    void EndFailedStart();

    // Auto exposure: the image of its frames; the camera's bit depth, offset
    // and targets; the exposure resolution it counts in; one frame of Exposure
    // units into Image (false when the run was told to quit).
    struct TAutoExposeLevels {
        std::int32_t Offset = 0;
        std::int32_t Bits = 14;
        std::int64_t Ceiling = 0, Target = 0, LowLight = 0;
    };
    TArray PrepareAutoExpose(std::int32_t Profile);
    // The end of a run: its image goes (after the driver's abort, off the main
    // thread, when a frame was in exposure), then the run is over.
    void EndAutoExpose(TArray& Image, bool Exposing);
    void AutoExposeOver();
    TAutoExposeLevels AutoExposeLevels(std::int32_t Profile) const;
    // The first exposure of a run, in the units of the resolution it sets.
    std::uint32_t AutoExposeStart(bool& Microseconds);
    bool AutoExposeFrame(const TFrameSettings& Frame, std::uint32_t Exposure, const TArray& Image);
    // The trials of a run; false when it ended without a result to set.
    bool FindAutoExposure(const TFrameSettings& Frame, const TAutoExposeLevels& Levels, TArray& Image,
                          bool& Exposing, std::uint32_t& Exposure, std::int64_t& Measured);

    TZorvikCameraHost& fHost;
    TZorvikCameraDriver& fDriver;
    // The message path's state and hidden target (message 0x500), the worker
    // path's settings, events and worker.
    TImageCaptureState fState;
    TImageCaptureSettings fSettings;
    TPath fPath = TPath::None;
    std::atomic<std::uint64_t> fCapture{0};  // number of the latest capture
    TMessageHandle fTargetHandle = 0;
    std::unique_ptr<TMessageTarget> fTarget;
    TEvent fShutdown{true, false};
    TEvent fStart{true, false};
    TEvent fAbort{true, false};
    TEvent fFrameReady{true, false};
    TEvent fIdle{true, true};
    std::unique_ptr<TZorvikImageCaptureThread> fWorker;
    bool fAutoExposeQuit = false;
    std::unique_ptr<TTimerThread> fWatch;
    const TZorvikClock* fClock;
    std::int64_t fWatchDeadline = 0;  // on fClock, nanoseconds
    std::int32_t fIdleTicks = 0;
    // The number of the capture whose frame callback came.
    std::atomic<std::uint64_t> fFrameCame{0};
    bool fEnding = false;
    std::function<void()> fAfterWorker;  // see AfterWorker
    std::unique_ptr<TZorvikDriverEnding> fEnder;
    TPending fPending;
};
