/*
 * Wraps the driver's C-style camera calls around one stored handle and turns its status codes,
 * error codes and removal notices into plain states and booleans. A capture sets up and starts a
 * sequence or continuous run on a stream from NewStream, asks ExposureStatus how it goes, and ends
 * it through EndAcquisition. Memory of a run that would not end goes to Keep and is freed once an
 * abort or close is accepted. The calls that may block are handed to TZorvikDriverEnding, whose
 * thread runs them in order and passes each result back through a queued RunDone.
 */
#include "camera/acquisition/ZorvikCameraDriver.h"

#include <thread>

#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "core/MemoryUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Ansi.h"

namespace {

// Does nothing: it only gives the probe in SupportsFrameInfoCallback a valid address to register.
void EmptyCallbackEntry(TZorvikFrameInfo*, void*) {}

}  // namespace

// Each of the eight states answers true to exactly one of the five tests from here to CameraGone,
// so a caller can try them in any order. Gone is not counted by ExposureFailed and needs its own
// test.
bool ExposureBusy(TZorvikExposureState State) {
    return State == TZorvikExposureState::Exposing || State == TZorvikExposureState::ReadingOut ||
           State == TZorvikExposureState::Acquiring;
}

bool FrameOnItsWay(TZorvikExposureState State) { return State == TZorvikExposureState::Complete; }

bool ExposureFailed(TZorvikExposureState State) {
    return State == TZorvikExposureState::Failed || State == TZorvikExposureState::Unknown;
}

bool SequenceNotActive(TZorvikExposureState State) { return State == TZorvikExposureState::NotActive; }

bool CameraGone(TZorvikExposureState State) { return State == TZorvikExposureState::Gone; }

// The texts are literals, so the pointer stays valid for good. The switch has no default; a value
// outside the enumeration falls through to the last return.
const char* ExposureStateName(TZorvikExposureState State) {
    switch (State) {
        case TZorvikExposureState::NotActive: return "not active";
        case TZorvikExposureState::Exposing: return "exposing";
        case TZorvikExposureState::ReadingOut: return "reading out";
        case TZorvikExposureState::Complete: return "complete";
        case TZorvikExposureState::Failed: return "failed";
        case TZorvikExposureState::Acquiring: return "acquiring";
        case TZorvikExposureState::Unknown: return "unknown";
        case TZorvikExposureState::Gone: return "gone";
    }
    return "unknown";
}

bool TZorvikCameraDriver::Open(const std::string& FactoryName) {
    // Zero counts as a real handle, so the test is for >= 0 and -1 alone means that nothing is
    // waiting to be closed.
    const std::int16_t refused = fRefusedHandle.load();
    if (refused >= 0) {
        if (!qv_cam_close(refused)) return false;
        fRefusedHandle.store(-1);
    }
    std::int16_t handle = -1;
    const AnsiString name = Utf8ToAnsi(FactoryName);
    if (!qv_cam_open(name.c_str(), &handle, TZorvikCameraMode::Exclusive)) return false;
    // Stored only after the driver accepted, so a refused open leaves fHandle as it was.
    fHandle = handle;
    fGone.store(false, std::memory_order_release);
    return true;
}

bool TZorvikCameraDriver::Close(bool FreeKeptMemory) {
    const bool closed = qv_cam_close(fHandle);
    if (!closed) {
        qv_error_code();
        // Saved before fHandle is overwritten below, or Open could not close it later. The kept
        // memory stays in its lists on this path, as the driver may still write there.
        fRefusedHandle.store(fHandle.load());
    } else if (FreeKeptMemory)
        FreeKept();
    fHandle = -1;
    // The removal belonged to the handle just given up; left set, it would make ExposureStatus
    // answer Gone without asking the driver.
    fGone.store(false, std::memory_order_release);
    return closed;
}

// Probes by really registering and taking the callback off again, so it would disturb a frame
// callback already in place. Only a refused end-of-frame registration gives false, with its error
// left; later refusals are cleared and the answer stays true.
bool TZorvikCameraDriver::SupportsFrameInfoCallback() {
    if (!qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::EoF, &EmptyCallbackEntry, this)) return false;
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    if (!qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::BoF, &EmptyCallbackEntry, this)) {
        qv_error_code();
        return true;
    }
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::BoF)) qv_error_code();
    return true;
}

// Serves both the plain and the frame-information callback, since both are registered under the
// same event.
void TZorvikCameraDriver::DeregisterFrameCallback() {
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
}

void TZorvikCameraDriver::RegisterPresenceCallbacks(TZorvikCallbackEx Removed, TZorvikCallbackEx Resumed,
                                                    void* Context) {
    // The wrapper hears of the camera going first, so that every status it
    // gives afterwards says so.
    fRemoved = Removed;
    // Handlers and context are stored before the registration, because a notice may arrive on a
    // driver thread as soon as the driver accepts it.
    fResumed = Resumed;
    fPresenceContext = Context;
    if (!qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::CameraRemoved, &RemovedEntry, this) ||
        !qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::CameraResumed, &ResumedEntry, this))
        qv_error_code();
}

void TZorvikCameraDriver::RemovedEntry(void* Context) {
    auto* driver = static_cast<TZorvikCameraDriver*>(Context);
    if (!driver) return;
    // The release store pairs with the acquire load in Gone, and comes before the handler so that
    // a handler asking for the status already gets Gone.
    driver->fGone.store(true, std::memory_order_release);
    if (driver->fRemoved) driver->fRemoved(driver->fPresenceContext);
}

void TZorvikCameraDriver::ResumedEntry(void* Context) {
    auto* driver = static_cast<TZorvikCameraDriver*>(Context);
    if (!driver) return;
    driver->fGone.store(false, std::memory_order_release);
    if (driver->fResumed) driver->fResumed(driver->fPresenceContext);
}

// A refusal for one event does not keep the other from being taken off.
void TZorvikCameraDriver::DeregisterPresenceCallbacks() {
    for (TZorvikCallbackEvent event : {TZorvikCallbackEvent::CameraRemoved, TZorvikCallbackEvent::CameraResumed})
        if (!qv_cam_deregister_callback(fHandle, event)) qv_error_code();
}

bool TZorvikCameraDriver::Abort() {
    const bool ended = qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter);
    // The kept memory may be freed only after an accepted abort, when the driver has stopped
    // writing into it.
    if (ended)
        FreeKept();
    else
        qv_error_code();
    return ended;
}

void TZorvikCameraDriver::AbortExposure() {
    if (!qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) qv_error_code();
}

bool TZorvikCameraDriver::SetExposureResolution(const TZorvikNativeParams& Native,
                                                TZorvikExposureResolution Resolution) {
    // Without the parameter there is nothing to set, so this counts as success and leaves no error
    // behind.
    if (!Native.Contains(TZorvikNativeParam::ExposureResolution)) return true;
    // The driver's resolution parameter is 32 bits wide: never the address of
    // the 16-bit value.
    std::uint32_t value = static_cast<std::uint32_t>(Resolution);
    return qv_set_param(fHandle, PARAM_EXP_RES, &value);
}

TZorvikExposureState TZorvikCameraDriver::ExposureStatus(bool LeaveError) {
    // Asked first, so a removed camera costs no driver call and leaves no error to clear.
    if (Gone()) return TZorvikExposureState::Gone;
    TZorvikExposureStatus status{};
    std::uint32_t arrived = 0;
    if (!qv_exp_check_status(fHandle, &status, &arrived)) {
        if (!LeaveError) qv_error_code();
        // The removal's notice may come after the first refused call.
        return Gone() ? TZorvikExposureState::Gone : TZorvikExposureState::Unknown;
    }
    switch (status) {
        case TZorvikExposureStatus::ReadoutNotActive: return TZorvikExposureState::NotActive;
        case TZorvikExposureStatus::ExposureInProgress: return TZorvikExposureState::Exposing;
        case TZorvikExposureStatus::ReadoutInProgress: return TZorvikExposureState::ReadingOut;
        case TZorvikExposureStatus::ReadoutComplete: return TZorvikExposureState::Complete;
        case TZorvikExposureStatus::ReadoutFailed: return TZorvikExposureState::Failed;
        case TZorvikExposureStatus::AcquisitionInProgress: return TZorvikExposureState::Acquiring;
    }
    return TZorvikExposureState::Unknown;  // a value the interface does not name
}

std::int32_t TZorvikCameraDriver::TakeError() { return qv_error_code(); }

bool TZorvikCameraDriver::RegisterFrameCallback(TZorvikCallbackEx Callback, void* Context) {
    return qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::EoF, Callback, Context);
}

bool TZorvikCameraDriver::RegisterFrameInfoCallback(TZorvikCallbackEx3 Callback, void* Context) {
    return qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::EoF, Callback, Context);
}

bool TZorvikCameraDriver::SetUpSequence(const TCCDRegion& Region, std::int16_t Trigger, std::uint32_t Time,
                                        std::uint32_t& Bytes) {
    // Zeroed first, so a refused setup does not leave the size of an earlier one in the caller's
    // variable.
    Bytes = 0;
    return qv_exp_setup_seq(fHandle, 1, 1, &Region, Trigger, Time, &Bytes);
}

bool TZorvikCameraDriver::StartSequence(void* Stream) { return qv_exp_start_seq(fHandle, Stream); }

bool TZorvikCameraDriver::FinishSequence(void* Stream) { return qv_exp_finish_seq(fHandle, Stream, 0); }

bool TZorvikCameraDriver::SetUpContinuous(const TCCDRegion& Region, std::int16_t Trigger, std::uint32_t Time,
                                          std::uint32_t& Bytes, TZorvikCircularMode Mode) {
    Bytes = 0;
    return qv_exp_setup_cont(fHandle, 1, &Region, Trigger, Time, &Bytes, Mode);
}

bool TZorvikCameraDriver::StartContinuous(void* Stream, std::uint32_t StreamSize) {
    return qv_exp_start_cont(fHandle, Stream, StreamSize);
}

bool TZorvikCameraDriver::StopContinuous() { return qv_exp_stop_cont(fHandle, TZorvikCCSAbortMode::HaltCloseShutter); }

bool TZorvikCameraDriver::OldestFrame(void*& Address) {
    Address = nullptr;
    // The address is tested after the call has filled it, so an accepted call that yields null
    // still counts as no frame.
    return qv_exp_get_oldest_frame(fHandle, &Address) && Address;
}

bool TZorvikCameraDriver::UnlockOldestFrame() { return qv_exp_unlock_oldest_frame(fHandle); }

bool TZorvikCameraDriver::LatestFrame(void*& Address) {
    Address = nullptr;
    return qv_exp_get_latest_frame(fHandle, &Address) && Address;
}

bool TZorvikCameraDriver::AbortAcquisition() { return qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter); }

std::int64_t TZorvikCameraDriver::ReadoutNanoseconds() {
    // Cleared in full because the driver may fill only part of it; the test below looks at the low
    // 16 bits alone. When they are zero the second query is skipped and the result is 0 with no
    // error.
    std::uint64_t available = 0;
    std::uint32_t readoutUs = 0;
    if (!qv_get_param(fHandle, PARAM_READOUT_TIME, TZorvikParamAttribute::Avail, &available) ||
        (std::uint16_t(available) != 0 &&
         !qv_get_param(fHandle, PARAM_READOUT_TIME, TZorvikParamAttribute::Current, &readoutUs))) {
        qv_error_code();
        readoutUs = 0;
    }
    // Widened before multiplying: 5,000,000 microseconds become 5,000,000,000 nanoseconds, which
    // 32 bits cannot hold.
    return std::int64_t(readoutUs) * 1000;
}

bool TZorvikCameraDriver::DefaultFrameBufferSize(std::uint64_t& Bytes) {
    Bytes = 0;
    if (qv_get_param(fHandle, PARAM_FRAME_BUFFER_SIZE, TZorvikParamAttribute::Default, &Bytes)) return true;
    qv_error_code();
    return false;
}

bool TZorvikCameraDriver::EndAcquisition(bool Ended) {
    if (Ended) return true;
    // Clears the error of the refused stop or finish before the abort, so the two are not mixed
    // up. With Ended false and the abort accepted the result is true, and the caller may free its
    // memory.
    qv_error_code();
    if (qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) return true;
    qv_error_code();
    return false;
}

void* TZorvikCameraDriver::NewStream(std::uint64_t Bytes) {
    try {
        return AllocBlock(std::int64_t(Bytes));
    } catch (const EOutOfMemory&) {
        // Only the out-of-memory case is translated, carrying the size asked for; other exceptions
        // pass through unchanged.
        throw EZorvikStreamAllocationFail(std::int64_t(Bytes));
    }
}

void TZorvikCameraDriver::FreeStream(void*& Stream) { FreeBlock(Stream); }

void TZorvikCameraDriver::Keep(void*& Stream) {
    if (Stream) fKeptStreams.push_back(Stream);
    // The owner's pointer is nulled so that it cannot free the block while the driver may still
    // write there.
    Stream = nullptr;
}

void TZorvikCameraDriver::Keep(TArray& Image) {
    if (Image.IsAllocated()) fKeptImages.push_back(Image);
    Image = TArray::Null();
}

bool TZorvikCameraDriver::ReleaseKept() {
    // With nothing kept no abort is sent, so an ordinary start does not touch the driver here.
    if (fKeptStreams.empty() && fKeptImages.empty()) return true;
    // The error code is left for the caller's exception to read.
    if (!qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) return false;
    FreeKept();
    return true;
}

// Call it only once an abort or close was accepted. Empty lists are fine, so calling it twice does
// no harm.
void TZorvikCameraDriver::FreeKept() {
    for (void*& stream : fKeptStreams) FreeStream(stream);
    fKeptStreams.clear();
    for (TArray& image : fKeptImages) image.FreeAndNull();
    fKeptImages.clear();
}

// ---- the ending of captures, off the main thread ------------------------------------

TZorvikDriverEnding::~TZorvikDriverEnding() {
    // Ended here and not left to the base class: Execute uses the lock, the condition and the
    // jobs, which are destroyed before the base destructor runs.
    Terminate();
    WaitFor();
}

void TZorvikDriverEnding::TerminatedSet() {
    // Taking the lock keeps the wake from falling between the worker's test of Terminated and its
    // going to sleep, where it would be lost.
    std::lock_guard<std::mutex> lock(fLock);
    fWake.notify_all();
}

// Does not wait for the calls. Done may be empty, but Calls must be callable: an empty one throws
// when invoked and so gives false.
void TZorvikDriverEnding::Run(std::function<bool()> Calls, std::function<void(bool)> Done) {
    auto job = std::make_shared<TJob>();
    job->Calls = std::move(Calls);
    job->Done = std::move(Done);
    std::lock_guard<std::mutex> lock(fLock);
    fJobs.push_back(std::move(job));
    fWake.notify_all();
}

void TZorvikDriverEnding::Execute() {
    for (;;) {
        std::shared_ptr<TJob> job;
        {
            std::unique_lock<std::mutex> lock(fLock);
            // Jobs that ran stay in the queue until the main thread pops them, so the wait looks
            // for one not yet run. With A run and B and C waiting, B is taken next.
            fWake.wait(lock, [&] {
                for (const auto& j : fJobs)
                    if (!j->Ran) return true;
                return Terminated();
            });
            for (const auto& j : fJobs)
                if (!j->Ran) {
                    job = j;
                    break;
                }
        }
        // Calls handed over before the end still run: what they end must end.
        if (!job) return;
        bool result = false;
        try {
            // Runs without the lock, so the main thread can still hand over jobs or collect
            // results while the driver blocks. An exception counts as a refusal and does not end
            // the thread.
            result = job->Calls();
        } catch (...) {
            result = false;
        }
        {
            std::lock_guard<std::mutex> lock(fLock);
            // Result and Ran change together under the lock, so whoever sees Ran set also sees the
            // final result.
            job->Result = result;
            job->Ran = true;
            fWake.notify_all();
        }
        // One RunDone is queued for each job, though one may serve several; a later one then finds
        // nothing ready and returns.
        Queue([this] { RunDone(); });
    }
}

// Stops at the first job that has not run, which keeps the Done calls in the order of handing
// over.
void TZorvikDriverEnding::RunDone() {
    for (;;) {
        std::shared_ptr<TJob> job;
        {
            std::lock_guard<std::mutex> lock(fLock);
            if (fJobs.empty() || !fJobs.front()->Ran) return;
            job = fJobs.front();
            // Popped before Done is called, and Done is called without the lock, so Done may
            // itself call Run without a deadlock and Busy no longer counts its job.
            fJobs.pop_front();
        }
        if (job->Done) job->Done(job->Result);
    }
}

// Must not be called from within a job's Calls: that job would wait for itself to finish.
void TZorvikDriverEnding::Flush() {
    {
        std::unique_lock<std::mutex> lock(fLock);
        fWake.wait(lock, [&] {
            for (const auto& j : fJobs)
                if (!j->Ran) return false;
            return true;
        });
    }
    // Called directly, because the RunDone calls queued for the main thread cannot run while it
    // waits here; they find their jobs gone later.
    RunDone();
}
