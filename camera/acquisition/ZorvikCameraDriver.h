#pragma once
// TZorvikCameraDriver: a camera's handle in the driver, and the one caller of
// the driver's camera functions for the camera's parts (still capture, live
// view, movies, time-lapse): opening and closing, callbacks, sequences and
// streams, the abort, the end of an acquisition, the exposure resolution and
// status, and the memory the driver may still write into after an
// acquisition it would not end.
//
// Calls that return bool leave a refusal's error for the caller to read
// (TakeError) unless they say otherwise. Main thread, except Handle,
// ExposureStatus, Gone and the frame calls (any thread; the driver's callbacks
// make them), and the calls that end a capture, live view or the camera
// (DeregisterFrameCallback, the ends of sequences and streams, the aborts,
// DeregisterPresenceCallbacks and Close), which a TZorvikDriverEnding of the
// capture, the live pipeline or the camera makes off the main thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"
#include "platform/thread/Thread.h"

// The status of an exposure: the driver's six, and the two the wrapper adds
// (the driver cannot tell; the camera is gone).
enum class TZorvikExposureState : std::uint8_t {
    NotActive,   // no sequence runs: it never started, or the driver ended it without a frame
    Exposing,
    ReadingOut,
    Complete,    // the frame is in the buffer; its end-of-frame callback is to come
    Failed,      // the readout failed: no frame and no callback come
    Acquiring,   // a continuous acquisition runs
    Unknown,     // the driver could not tell (its error cleared)
    Gone,        // the camera was removed (its cable or power)
};

// Decisions on a status, one each; every capture mode takes them from here.
// The camera is still busy with the exposure: a frame may yet come.
bool ExposureBusy(TZorvikExposureState State);
// The frame is on its way: the driver has it and its callback is to come.
bool FrameOnItsWay(TZorvikExposureState State);
// The exposure failed: no frame and no callback come (a driver that cannot
// tell counts as failed once the exposure should be over).
bool ExposureFailed(TZorvikExposureState State);
// The driver ended the sequence without a frame (or none runs).
bool SequenceNotActive(TZorvikExposureState State);
// The camera is gone: nothing comes until it is back.
bool CameraGone(TZorvikExposureState State);
// The name of a status, for messages and test output.
const char* ExposureStateName(TZorvikExposureState State);

class TZorvikCameraDriver {
public:
    // Memory still kept at the end (a close the driver refused) is left to
    // the driver, which may still write into it.
    TZorvikCameraDriver() = default;
    TZorvikCameraDriver(const TZorvikCameraDriver&) = delete;
    TZorvikCameraDriver& operator=(const TZorvikCameraDriver&) = delete;

    // -1 while no camera is open.
    std::int16_t Handle() const { return fHandle; }
    // Opens the camera the driver calls FactoryName, exclusively; false when
    // the driver refuses (its error left for the caller to read). A handle
    // whose close the driver refused is closed first (the driver opens a
    // camera once).
    bool Open(const std::string& FactoryName);
    // Closes the handle. Accepted, it frees the memory kept from the driver
    // when FreeKept (a closed camera's driver writes nowhere any more); a
    // refusal's error is cleared and the handle kept for the next Open. The
    // handle is -1 afterwards in either case.
    bool Close(bool FreeKept);
    // The driver refused the last close, and Open did not close it since.
    bool CloseRefused() const { return fRefusedHandle >= 0; }

    // Whether the driver offers the end-of-frame callback with frame
    // information (the beginning-of-frame one is probed too; its absence is
    // no failure).
    bool SupportsFrameInfoCallback();
    // Takes the end-of-frame callback off; a refusal's error is cleared.
    void DeregisterFrameCallback();
    // The driver's notices of the camera going (Removed) and coming back
    // (Resumed), both called with Context on a driver thread. A driver without
    // them leaves a removed camera's capture to Abort (the error cleared).
    void RegisterPresenceCallbacks(TZorvikCallbackEx Removed, TZorvikCallbackEx Resumed, void* Context);
    void DeregisterPresenceCallbacks();
    // Aborts the exposure (halting and closing the shutter). Accepted, the
    // kept memory is freed; refused, the error is cleared.
    bool Abort();
    // Aborts the exposure for an ending path; a refusal's error is cleared.
    // Nothing is freed.
    void AbortExposure();
    // Sets the driver's exposure resolution when it has one (Native: the
    // camera's native parameters); false when it refuses.
    bool SetExposureResolution(const TZorvikNativeParams& Native, TZorvikExposureResolution Resolution);
    // The status of the exposure as the driver's status check gives it (one
    // of its six), Gone once the driver said the camera was removed, Unknown
    // (the error cleared unless LeaveError) when the driver cannot tell. Any
    // thread.
    TZorvikExposureState ExposureStatus(bool LeaveError = false);
    // The driver said the camera was removed and not yet that it is back.
    // Any thread.
    bool Gone() const { return fGone.load(std::memory_order_acquire); }
    // Takes the driver's error of the last refused call (clearing it).
    static std::int32_t TakeError();

    // End-of-frame callbacks: the plain one (Callback(Context)) and the one
    // with the frame's information.
    bool RegisterFrameCallback(TZorvikCallbackEx Callback, void* Context);
    bool RegisterFrameInfoCallback(TZorvikCallbackEx3 Callback, void* Context);

    // A sequence of one exposure of Region (Bytes: the frame's size).
    bool SetUpSequence(const TCCDRegion& Region, std::int16_t Trigger, std::uint32_t Time, std::uint32_t& Bytes);
    bool StartSequence(void* Stream);
    bool FinishSequence(void* Stream);
    // A continuous acquisition of Region into a ring of frames (Bytes: one frame).
    bool SetUpContinuous(const TCCDRegion& Region, std::int16_t Trigger, std::uint32_t Time, std::uint32_t& Bytes,
                         TZorvikCircularMode Mode);
    bool StartContinuous(void* Stream, std::uint32_t StreamSize);
    bool StopContinuous();
    // The ring's frames: the oldest (locked until unlocked) and the latest.
    // False (the error left) also when the driver gives no address.
    bool OldestFrame(void*& Address);
    bool UnlockOldestFrame();
    bool LatestFrame(void*& Address);
    // Aborts the exposure; the error is left and nothing is freed (for
    // EndAcquisition and the paths that raise the driver's error).
    bool AbortAcquisition();
    // The readout time the driver reports, 0 when it reports none (the error
    // cleared).
    std::int64_t ReadoutNanoseconds();
    // The driver's default frame buffer size; false (the error cleared) when
    // it cannot tell.
    bool DefaultFrameBufferSize(std::uint64_t& Bytes);

    // The end of an acquisition: Ended is the result of the path's own
    // ending (a stop or finish); when that was refused, an abort is tried.
    // False when the abort is refused too: the driver may still write into
    // the acquisition's memory, which Keep then takes.
    bool EndAcquisition(bool Ended);
    // Memory for the driver's circular stream, zero-filled: a block of
    // core/MemoryUtils (a large one is a mapping of its own, whose pages are
    // made on their first write, huge pages from 2 MiB on where the system
    // has them; freed, it is kept for the next large blocks while the kept
    // ones stay within ReusedBlockBytes, 32 MiB in all, else it goes back to
    // the system).
    // Raises EZorvikStreamAllocationFail when there is no memory for it.
    static void* NewStream(std::uint64_t Bytes);
    // Frees a stream NewStream made and sets it to null; null is ignored.
    static void FreeStream(void*& Stream);
    // Keeps memory the driver may still write into (and takes it from its
    // owner) until an abort or the close is accepted.
    void Keep(void*& Stream);
    void Keep(TArray& Image);
    // Every start first lets go of the kept memory: true when there is none
    // or an abort was accepted; false when the abort was refused (the
    // driver's error left for the caller to read).
    bool ReleaseKept();
    void FreeKept();

private:
    static void RemovedEntry(void* Context);
    static void ResumedEntry(void* Context);

    std::atomic<std::int16_t> fHandle{-1};
    // A handle whose close the driver refused (written by the close's thread,
    // read on the main thread after its completion).
    std::atomic<std::int16_t> fRefusedHandle{-1};
    std::atomic<bool> fGone{false};
    TZorvikCallbackEx fRemoved = nullptr;
    TZorvikCallbackEx fResumed = nullptr;
    void* fPresenceContext = nullptr;
    std::vector<void*> fKeptStreams;
    std::vector<TArray> fKeptImages;
};

// The calls that end a capture and may wait for the driver (a deregistration
// returns only once no callback runs, and a driver may hold a callback back
// for as long as it likes; so may a stop or an abort): they run here, off the
// main thread, one after another, and each one's result is handed back to the
// main thread (TThread::Queue), so that Stop and Abort return at once and the
// window answers while the driver holds on. Its owner makes it with MakeThread
// and frees it before what the calls use; calls handed over still run then,
// their results are dropped.
class TZorvikDriverEnding : public TThread {
public:
    TZorvikDriverEnding() : TThread(false) {}
    ~TZorvikDriverEnding() override;

    // Main thread: runs Calls on this thread after the calls handed over
    // before, then Done with their result on the main thread.
    void Run(std::function<bool()> Calls, std::function<void(bool)> Done);
    // Main thread: calls were handed over whose Done has not run yet.
    bool Busy() const { return !fJobs.empty(); }
    // Main thread: waits until every call handed over has run and runs their
    // Done now (for a close, which goes on only once the capture has ended).
    void Flush();

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    struct TJob {
        std::function<bool()> Calls;
        std::function<void(bool)> Done;
        bool Ran = false;
        bool Result = false;
    };
    // Main thread: the Done of the jobs that ran, in order.
    void RunDone();

    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<std::shared_ptr<TJob>> fJobs;  // under fLock; popped on the main thread
};
