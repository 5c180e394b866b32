#pragma once
// TZorvikLivePipeline: a camera's live view from the driver's end-of-frame
// callback to the live-view object's OnFrame subscribers. It owns the
// live-view thread, the events through which the callback, the thread and
// the main thread meet, the payload, the buffers it lends to a delivery and
// the generation that tells a delivery of a stopped live view from a current
// one.
//
// The callback copies the newest frame into the raw image unless the thread
// still holds the previous one (it never waits); the thread decodes colour,
// measures the histograms and the saturation mask and places the frame on the
// sensor image; when the main thread has finished with the previous frame it
// queues the delivery, and the main thread sends the frame to the
// subscribers. Frames are dropped, never queued, when a stage is busy.
//
// Start, Stop, the delivery and the destructor run on the main thread; the
// driver's part of a stop runs on a TZorvikDriverEnding, and a start asked
// for meanwhile goes to the driver once that has ended.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/driver/FrameRate.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "platform/kernel/KernelObjects.h"

class TZorvikCameraDriver;
class TZorvikCameraHost;
class TZorvikDriverEnding;
class TZorvikLiveView;
class TThread;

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

class TZorvikLivePipeline {
public:
    // The thread starts here and waits for frames.
    TZorvikLivePipeline(TZorvikCameraHost& Host, TZorvikLiveView& LiveView);
    // Ends the thread before anything it uses goes.
    ~TZorvikLivePipeline();
    TZorvikLivePipeline(const TZorvikLivePipeline&) = delete;
    TZorvikLivePipeline& operator=(const TZorvikLivePipeline&) = delete;

    // Starts live view with profile 1 when the live-view object is enabled and
    // the camera is open and idle; raises the start failures with the camera
    // left without csLive. A callback it registered is taken off, and the
    // stream freed, on the ending thread as after a Stop (Stopping meanwhile).
    // While the driver's part of the last stop is under way the camera enters
    // csLive at once and the driver's part of the start follows when the stop
    // has ended; a failure then is shown (the host's ShowLiveViewStartFailure).
    void Start();
    // Stops live view at once (csLive off, deliveries dropped); the driver's
    // stop and deregistration, and the wait for the thread to put its frame
    // down, run off the main thread (a driver may hold a callback back for as
    // long as it likes). A start still waiting for the last stop is dropped.
    void Stop();
    // Whether the driver's part of the last stop is still under way.
    bool Stopping() const;
    // Waits for the driver's part of the last stop (a capture that sets the
    // camera up next, a close); a start waiting for it follows at once.
    void WaitStopped();
    // Keeps the patch (its chords are the pipeline's from here) for the next
    // start, which measures the white balance on it.
    void BalanceColorOnPatch(const TChordTable& ColorPatch, bool DisplayBalance);

    TLiveViewCounts Counts() const;
    std::int32_t CameraFrameRate() const { return fCameraFrameRate.GetRate(); }
    std::int32_t DisplayFrameRate() const { return fDisplayFrameRate.GetRate(); }

private:
    class TWorker;
    static void CallbackEntry(void* Context);

    // Start's steps: the payload of profile 1 and the buffers it is shown in;
    // then, with the callback registered, the driver's stream, the raw image
    // and the thread's share.
    void PreparePayload();
    void StartStream();
    // The driver's part of a start (the camera is in csLive); a failure
    // leaves csLive and is raised.
    void StartDriver();
    // After an ending: the start that waited for it goes to the driver.
    void StartPending();
    // A start that failed: its buffers and the patch handed to the thread go
    // at once when no callback was registered (FreeAndForget), else once the
    // ending thread has taken the callback off (EndFailedStart).
    void FreeAndForget();
    void EndFailedStart();
    // Driver thread.
    void FrameCallback();
    // Live-view thread: one frame from the raw image to the payload.
    void ProcessFrame();
    // Decodes the raw colour frame into Image; a frame that will be handed
    // on may be counted on the way (Counted). Live-view thread.
    void DecodeFrame(TArray& Image, std::optional<TZorvikMultiChannelHistogram>& Counted);
    // Fills the payload's output fields with a processed frame (live-view
    // thread, while the output lock is clear; it sets the lock and queues the
    // delivery at the end). The histograms are counted only when a subscriber
    // reads them. Counted: the frame histogram of a colour frame that was
    // counted and placed on the sensor image while it was decoded, or null.
    void FillPayload(TArray& StreamImage, TZorvikMultiChannelHistogram* Counted);
    // FillPayload for a frame of a region placed on the sensor image at the
    // region's origin.
    void PlaceRegionFrame(const TArray& StreamImage, bool Count);
    // A frame histogram with the live view's bin counts and percentages, empty.
    TZorvikMultiChannelHistogram NewHistogram() const;
    // Main thread: sends the frame the thread handed on to the subscribers,
    // unless the delivery was queued by another live view (Generation).
    void Deliver(std::uint64_t Generation);
    // After a delivery: the sensor image keeps the frame that was shown as it.
    static void KeepSharedFrame(TArray& Image, TArray& Sensor, bool Taken);
    // Gives the sensor image and the mask lent to a delivery back (main thread).
    void ReturnLentBuffers(TArray& Sensor, TArray& Mask);
    void FreeBuffers();
    // Waits until the thread holds no frame (callbacks must have stopped).
    // Any thread.
    void WaitIdle();
    // Main thread: the driver's part of a stop is done (Ended: the driver let
    // go of the stream).
    void Stopped(bool Ended);
    // Frees the pending colour patch and the one the thread holds.
    void DiscardColorPatches();
    // A stream image of the template's kind: the one the last subscriber left,
    // else a new one (live-view thread).
    TArray TakeStreamImage();
    // Keeps an image no subscriber took for the next frame, or frees it.
    void RecycleStreamImage(TArray& Image);
    // Ends the payload's sharing of the stream image Image as its sensor image
    // (see fSensorShared); Taken: a subscriber keeps Image.
    void EndSensorSharing(TArray& Image, bool Taken);

    TZorvikCameraHost& fHost;
    TZorvikCameraDriver& fDriver;
    TZorvikLiveView& fLiveView;

    // All events are manual-reset.
    TEvent fTerminate{true, false};   // the camera goes: the thread ends, callbacks drop frames
    TEvent fPause{true, true};        // callbacks drop frames, the thread drops its frame
    TEvent fDataLock{true, false};    // a raw frame waits for or is in the thread
    TEvent fOutputLock{true, false};  // the payload's output belongs to the main thread
    TEvent fIdle{true, true};         // the thread holds no raw frame (set when it clears the data lock)
    TLiveViewPayload fPayload;
    // The live view's number, counted up by every start and stop (main
    // thread): a delivery carries the number its frame was made under and
    // delivers nothing under another. The thread's copy is set while it is idle.
    std::uint64_t fGeneration = 0;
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
    TArray fRawImage;
    TColorPatch fColorPatch;  // pending until the next start
    // Held by the thread from a start until it measured the patch: the white
    // balance it decodes with and the patch to measure.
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
    std::mutex fSpareLock;  // guards fSpareImages
    // Stream images no subscriber took, reused for the next frames: two, so
    // that the thread finds one while the main thread holds the frame handed
    // on and the one before it comes back.
    TArray fSpareImages[2];
    TZorvikFrameRate fCameraFrameRate{false};
    TZorvikFrameRate fDisplayFrameRate{false};
    std::atomic<std::uint64_t> fCallbackFrames{0}, fCopiedFrames{0}, fDroppedFrames{0}, fProcessedFrames{0},
        fHandedOnFrames{0}, fCountedFrames{0}, fDeliveredFrames{0};
    std::atomic<std::int64_t> fWorkerNanoseconds{0}, fCallbackNanoseconds{0};
    std::unique_ptr<TThread> fThread;
    // The driver's part of a stop (the main thread hands it over; see Stop).
    std::unique_ptr<TZorvikDriverEnding> fEnder;
    // A start was asked for while fEnder was busy: its driver's part waits
    // for the ending (main thread).
    bool fStartPending = false;
};
