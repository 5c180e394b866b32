#include "camera/acquisition/ZorvikCamera.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "camera/acquisition/ColorCalibration.h"
#include "camera/acquisition/FrameOperations.h"
#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikMoviePreview.h"
#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "camera/params/ZorvikMetadata.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "camera/params/ZorvikPostProcessing.h"
#include "core/AnsiStringUtils.h"
#include "core/MemoryUtils.h"
#include "core/PastCaches.h"
#include "core/RegistryHelper.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"
#include "platform/desktop/BusyState.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Ansi.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"

namespace {

RESOURCE_STRING(SMovieWorkerBusyTitle, "Failure to start movie capture");
RESOURCE_STRING(SMovieWorkerBusy,
                "The previous movie is still being processed. Start the next one when it has finished.");
RESOURCE_STRING(SInsufficientLightTitle, "Insufficient light detected");
RESOURCE_STRING(SInsufficientLightText,
                "There isn't enough light reaching the detector for Auto Expose to reliably estimate the required "
                "exposure time.");
RESOURCE_STRING(SInsufficientLightRetry, "Retry after checking the light path");
RESOURCE_STRING(SInsufficientLightRetryHint,
                "1. Check illumination is switched on and the light path is clear.\n"
                "2. Check lens cap is off and aperture is open.");
RESOURCE_STRING(SInsufficientLightIgnore, "Ignore low light level");
RESOURCE_STRING(SInsufficientLightIgnoreHint,
                "Ignore the low light level and estimate the exposure time. The computed exposure time may be very "
                "long.");
RESOURCE_STRING(SInsufficientLightQuit, "Quit Auto Expose");
RESOURCE_STRING(SInsufficientLightQuitHint, "Exit Auto Expose and use the existing exposure time.");
RESOURCE_STRING(SAutoExposeSaturatedTitle, "Auto Expose could not find an exposure time");
RESOURCE_STRING(SAutoExposeSaturated,
                "The image is saturated even at the shortest exposure time. Reduce the light reaching the detector "
                "and try again.");
RESOURCE_STRING(SAutoExposeNoSignalTitle, "Auto Expose kept the exposure time");
RESOURCE_STRING(SAutoExposeNoSignal,
                "The image is no brighter than the camera's offset, so no exposure time can be estimated. The "
                "exposure time was left as it was.");

RESOURCE_STRING(SMovieMemoryTitle, "The movie was stopped");
RESOURCE_STRING(SMovieDriverText,
                "The camera driver failed (%s, error %d) while the movie was recorded, so the movie was stopped. "
                "The %d frames recorded until then are kept.");
RESOURCE_STRING(SMovieFailedTitle, "The movie failed");
RESOURCE_STRING(SMovieFailedDriver,
                "The camera driver failed (%s, error %d) before the first frame was recorded, so there is no movie.");
RESOURCE_STRING(SMovieFailedMemory, "Memory ran out before the first frame was recorded, so there is no movie.");
RESOURCE_STRING(SMovieFailedNoFrame, "No frame was recorded, so there is no movie.");
RESOURCE_STRING(SMovieMemoryText,
                "Memory ran low while the movie was recorded, so the movie was stopped. The %d frames recorded "
                "until then are kept.");

RESOURCE_STRING(SCameraRemovedTitle, "The image capture was ended");
RESOURCE_STRING(SCameraRemovedText,
                "The camera %s stopped responding during the capture, so no image was taken. Check its cable and "
                "power supply: the live view starts again when the camera is back.");

// The still-capture path's "frame ready" message of the hidden window, and
// the driver's notices of the camera going and coming back.
constexpr std::uint32_t MsgImageFrameReady = 0x500;
constexpr std::uint32_t MsgCameraRemoved = 0x501;
constexpr std::uint32_t MsgCameraResumed = 0x502;

// Auto exposure: the most frames one run takes, and the pause between two
// status polls while a frame is exposed.
constexpr int MaxAutoExposeTrials = 64;
constexpr std::uint32_t AutoExposePollMs = 1;

// Movies: the longest period of the movie timer, and the share of the free
// memory a list-built movie may take (it needs the same again for its array).
constexpr std::uint64_t MaxTimerPeriodMs = 0xFFFFFFFEull;
constexpr double MovieListMemoryShare = 0.45;

bool IsCountedMovie(const TMovieSettings& Settings) {
    const TMovieMethod method = Settings.MovieOptions.Method;
    return method == mmFrameCount || (method == mmElapsedTime && Settings.FrameSettings.Trigger == ftTimeLapse);
}

bool IsTimeLapse(const TMovieSettings& Settings) { return Settings.FrameSettings.Trigger == ftTimeLapse; }

// Whether the raw frames of a capture are colour-decoded.
bool DecodesColor(const TFrameSettings& Frame) {
    return Frame.Color.Capable && !Frame.StreamROI.IsBinned() &&
           (Frame.Color.Output == coColor || Frame.Color.Output == coMono);
}

constexpr const char* SerialNumberName = "Camera Head Serial Number";
constexpr const char* ValDisplayName = "DisplayName";
constexpr const char* KeyParameters = "Parameters";
constexpr const char* KeyPostProcessing = "Post Processing";

std::int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time of the calling thread: what its work cost, without the time
// other threads had the processor meanwhile.
std::int64_t ThreadNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void AppendEscaped(std::string& Out, const std::string& Text) {
    static const char Hex[] = "0123456789ABCDEF";
    for (char c : Text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '%' || c == '?' || u < 32 || u == 127) {
            Out += '%';
            Out += Hex[u >> 4];
            Out += Hex[u & 15];
        } else {
            Out += c;
        }
    }
}

// Each row of the colour image Color into RGB with its top-left pixel at
// (X, Y), as far as RGB reaches.
void RGB48At(const TArray& Color, const TArray& RGB, std::int32_t X, std::int32_t Y) {
    if (Color.IsNullOrFree() || RGB.IsNullOrFree() || Color.DataType() != dtColor16 || RGB.DataType() != dtColor16 ||
        Color.ChannelCount() != 1 || RGB.ChannelCount() != 1)
        return;
    const std::int64_t c0 = std::max<std::int64_t>(0, -std::int64_t(X));
    const std::int64_t c1 = std::min<std::int64_t>(Color.XSize(), std::int64_t(RGB.XSize()) - X);
    const std::int64_t r0 = std::max<std::int64_t>(0, -std::int64_t(Y));
    const std::int64_t r1 = std::min<std::int64_t>(Color.YSize(), std::int64_t(RGB.YSize()) - Y);
    if (c0 >= c1 || r0 >= r1) return;
    for (std::int64_t r = r0; r < r1; ++r) {
        const auto* s = Color.DataAs<const std::uint16_t>() + (r * Color.XSize() + c0) * 3;
        auto* d = RGB.DataAs<std::uint16_t>() + ((Y + r) * RGB.XSize() + X + c0) * 3;
        std::memcpy(d, s, std::size_t(c1 - c0) * 6);
    }
}

bool SameShape(const TArray& A, const TArray& B) {
    return A.DataType() == B.DataType() && A.ChannelCount() == B.ChannelCount() && A.XSize() == B.XSize() &&
           A.YSize() == B.YSize() && A.ZSize() == B.ZSize() && A.TSize() == B.TSize();
}

// An allocated image of the given kind is kept; any other is freed and made anew.
void KeepOrCreate(TArray& Image, TDataType Type, TSize Size) {
    if (Image.IsAllocated() && Image.DataType() == Type && Image.ChannelCount() == 1 && Image.XSize() == Size.cx &&
        Image.YSize() == Size.cy && Image.FrameCount() == 1)
        return;
    Image.FreeAndNull();
    Image = TArray::Create(Type, 1, Size.cx, Size.cy);
}

void FreePatch(TColorPatch& Patch) {
    Patch.Patch.FreeAndNull();
    Patch.Recalibrate = false;
    Patch.Display = false;
}

}  // namespace

std::string CameraKeyName(const std::string& Serial, const std::string& FactoryName) {
    std::string result;
    const std::string serial = AnsiTrimEx(Serial);
    if (!serial.empty()) {
        AppendEscaped(result, serial);
    } else {
        result = "?";
        AppendEscaped(result, FactoryName);
    }
    return result;
}

// ---- the live-view thread -------------------------------------------------------

// Waits for a raw frame (or the camera's end), processes it and lets the
// callback copy the next one. The thread is made with the camera and ended by
// its destructor, which joins it before anything it uses goes.
class TZorvikCamera::TLiveViewThread : public TThread {
public:
    explicit TLiveViewThread(TZorvikCamera* ACamera) : TThread(false), fCamera(ACamera) {}
    ~TLiveViewThread() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        for (;;) {
            const TWaitResult r = WaitForAny({&fCamera->fTerminate, &fCamera->fLiveViewDataLock}, INFINITE);
            // The camera's end, or its events closed: nothing more will come.
            if (r != WAIT_OBJECT_0 + 1 || Terminated()) return;
            fCamera->ProcessLiveViewFrame();
            fCamera->fLiveViewDataLock.Reset();
            fCamera->fLiveViewIdle.Set();
        }
    }
    void TerminatedSet() override { fCamera->fTerminate.Set(); }

private:
    TZorvikCamera* fCamera;
};

// ---- the movie worker -------------------------------------------------------------

// Takes the frames of a movie out of the queue, decodes their colour, stores
// them into the movie (preallocated counted or ring, or a list) and reports
// progress; finishes the movie when told to stop and queues the camera's
// completion. It is made with the camera and joined by its destructor.
class TZorvikCamera::TFrameProcessingThread : public TThread {
public:
    explicit TFrameProcessingThread(TZorvikCamera* ACamera) : TThread(false), fCamera(ACamera) {}
    ~TFrameProcessingThread() override {
        Terminate();
        WaitFor();
        FreeMovieResources();
    }

    // Main thread, while the worker is idle: the next movie.
    void Setup(const TMovieCaptureState& State, std::uint64_t Movie) {
        fState = State;
        fMovie = Movie;
        FreeMovieResources();
        fFramesCollected = 0;
        fFirstStamp = fLastStamp = 0;
        fStampedFrames = 0;
        fNextIndex = 0;
        fFull = false;
        fFirstFrame = true;
        fMemoryStopped = false;
        fStatusUpdateTimer.Create(500);
        TMovieExchangeData& x = fCamera->fMovieExchangeData;
        x.FramesCollected = 0;
        x.FramesMissed = 0;
        x.MovieSettings = State.MovieSettings;
        x.PreviewFrame.FreeAndNull();
        const TMovieOptions& options = State.MovieSettings.MovieOptions;
        if (IsCountedMovie(State.MovieSettings) || options.Method == mmCircular) {
            const TArray& t = State.OutputTemplate;
            const std::int64_t frames = std::clamp<std::int64_t>(options.FrameCount, 1, INT32_MAX);
            try {
                fFinalMovie = TArray::Create(t.DataType(), 1, t.XSize(), t.YSize(), std::int32_t(frames), 1);
            } catch (const EOutOfMemory&) {
                throw EZorvikMovieAllocationFail(State.MovieSettings);
            }
            if (fFinalMovie.IsFree()) throw EZorvikMovieAllocationFail(State.MovieSettings);
            // The new memory (zero) is made ready by the camera's page thread,
            // ahead of the frames, not by the main thread before the start.
        }
    }
    // Main thread, after Setup: the movie's planes, or none (a list).
    const TArray& Movie() const { return fFinalMovie; }
    // Main thread, while the worker is idle: hands the finished movie over.
    TArray GetMovie() {
        StopPreparing();
        TArray movie = std::exchange(fFinalMovie, TArray::Null());
        FreeMovieResources();
        return movie;
    }
    // Main thread, while the worker is idle (or the worker itself).
    void FreeMovieResources() {
        StopPreparing();
        fFinalMovie.FreeAndNull();
        fSpareOutput.FreeAndNull();
        while (fBaseFrameNode) {
            TFrameNode* next = fBaseFrameNode->Next;
            fBaseFrameNode->QueuedFrame.Frame.FreeAndNull();
            delete fBaseFrameNode;
            fBaseFrameNode = next;
        }
        fLastFrameNode = nullptr;
        while (TQueuedFrame* frame = fCamera->fFrameQueue->PeekItem()) {
            fCamera->fMovieQueueFill.fetch_sub(1);
            if (!frame->InMovie) frame->Frame.FreeAndNull();  // else a plane of the movie
            delete frame;
        }
    }
    std::int64_t FramesCollected() const { return fFramesCollected; }
    bool MemoryStopped() const { return fMemoryStopped; }
    // Main thread, while the worker is idle: the mean time between the frames
    // stored, by their time stamps (ns); 0 with fewer than two.
    std::int64_t FrameInterval() const {
        if (fStampedFrames < 2 || fLastStamp <= fFirstStamp) return 0;
        return (fLastStamp - fFirstStamp) / (fStampedFrames - 1);
    }

protected:
    void Execute() override {
        TZorvikCamera& c = *fCamera;
        TThreadedFrameQueue& queue = *c.fFrameQueue;
        for (;;) {
            if (WaitForAny({&c.fShutdownMovies, &c.fStartFrameCapture}, INFINITE) != WAIT_OBJECT_0 + 1) return;
            const TWaitResult r = WaitForAny(
                {&c.fShutdownMovies, &c.fAbortFrameCapture, &c.fStopFrameCapture, queue.NotEmptyEvent()}, INFINITE);
            if (r == WAIT_OBJECT_0 + 3) {
                if (!c.fAbortFrameCapture.IsSet()) {
                    if (TQueuedFrame* frame = queue.PeekItem()) Process(frame);
                    continue;  // the start event is still set: on to the next frame
                }
            } else if (r == WAIT_OBJECT_0 + 2) {
                if (!c.fAbortFrameCapture.IsSet()) {
                    if (!queue.IsEmpty()) Queue([camera = fCamera] { camera->SignalMovieStatus(msProcessing); });
                    // A callback that looked at the stop before it was set may
                    // still queue its frame: the movie ends only when none runs.
                    for (;;) {
                        while (!c.fAbortFrameCapture.IsSet()) {
                            TQueuedFrame* frame = queue.PeekItem();
                            if (!frame) break;
                            Process(frame);
                        }
                        if (c.fAbortFrameCapture.IsSet() || (c.fMovieCallbacksRunning.load() == 0 && queue.IsEmpty()))
                            break;
                        WaitForAny({&c.fAbortFrameCapture, queue.NotEmptyEvent()}, 1);
                    }
                    if (!c.fAbortFrameCapture.IsSet()) FinishMovie();
                }
            } else if (r != WAIT_OBJECT_0 + 1) {
                return;  // shutdown, or the events closed
            }
            c.fStartFrameCapture.Reset();
            // Idle before the completion is queued: the camera touches this
            // worker's movie only once it is idle.
            const std::uint64_t movie = fMovie;
            c.fMovieWorkerIdle.Set();
            Queue([camera = fCamera, movie] { camera->FinishMovieCapture(movie); });
        }
    }
    void TerminatedSet() override { fCamera->fShutdownMovies.Set(); }

private:
    void Process(TQueuedFrame* Queued) {
        const std::int64_t start = NowNanoseconds();
        // However it ends, the frame is done with: a ring's callback may write
        // its plane again.
        struct TDone {
            std::atomic<std::int64_t>& Count;
            ~TDone() { Count.fetch_add(1, std::memory_order_release); }
        } done{fCamera->fMovieFramesDone};
        fCamera->fMovieQueueFill.fetch_sub(1);
        if (fFirstFrame) {
            fFirstFrame = false;
            Queue([camera = fCamera] { camera->SignalMovieStatus(msAcquiring); });
        }
        TArray frame = Queued->Frame;
        const std::int64_t timeStamp = Queued->FrameInfo.TimeStamp;
        const bool inMovie = Queued->InMovie;
        delete Queued;
        const TFrameSettings& settings = fState.MovieSettings.FrameSettings;
        const std::int64_t collected = fFramesCollected;
        struct TStamp {
            TFrameProcessingThread& Thread;
            std::int64_t Collected, Stamp;
            ~TStamp() {
                if (Thread.fFramesCollected > Collected) Thread.NoteStamp(Stamp);
            }
        } stamp{*this, collected, timeStamp};
        if (inMovie) {
            // Already in its plane (the callback never does this for frames
            // that are decoded).
            ReportProgress(frame, timeStamp);
            StorePlane(frame);
            fCamera->fMovieFramesStored.fetch_add(1, std::memory_order_relaxed);
            fCamera->fMovieWorkerNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
            return;
        }
        if (DecodesColor(settings)) {
            // the decoded frame of the one before when it was stored by copy
            TArray output = std::exchange(fSpareOutput, TArray::Null());
            if (output.IsFree()) {
                output = fState.OutputTemplate;
                output.SetData(nullptr);
                try {
                    output.AllocData();
                } catch (const Exception&) {
                    fCamera->ReturnMovieFrame(frame);
                    return;  // no memory for this frame: it is dropped
                }
            }
            const TColorOptions& color = settings.Color;
            ::ProcessColor(frame, output, color.Balance, color.Layout, color.ADCOffset);
            fCamera->ReturnMovieFrame(frame);
            frame = output;
        }
        ReportProgress(frame, timeStamp);
        Store(frame);
        fCamera->fMovieFramesStored.fetch_add(1, std::memory_order_relaxed);
        fCamera->fMovieWorkerNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
    }

    // A frame stored with its time stamp: the first and the last one count.
    void NoteStamp(std::int64_t TimeStamp) {
        if (fStampedFrames++ == 0) fFirstStamp = TimeStamp;
        fLastStamp = TimeStamp;
    }

    void ReportProgress(const TArray& Frame, std::int64_t TimeStamp) {
        if (!fStatusUpdateTimer.Expired()) return;
        if (fCamera->fMovieExchangeLock.Wait(0) != WAIT_OBJECT_0) return;
        TMovieExchangeData& x = fCamera->fMovieExchangeData;
        x.FramesCollected = fFramesCollected;
        x.FramesMissed = fCamera->fMovieFramesMissed.load();
        x.FrameTime = TimeStamp;
        if (x.PreviewEnabled) {
            if (x.PreviewFrame.IsAllocated() && x.PreviewFrame.DataType() == Frame.DataType() &&
                x.PreviewFrame.XSize() == Frame.XSize() && x.PreviewFrame.YSize() == Frame.YSize()) {
                x.PreviewFrame.CopyDataFrom(Frame);
            } else {
                x.PreviewFrame.FreeAndNull();
                try {
                    x.PreviewFrame = Frame.DupCopy();
                } catch (const Exception&) {
                    x.PreviewFrame = TArray::Null();
                }
            }
        }
        fCamera->fMovieExchangeLock.Release();
        Queue([camera = fCamera] { camera->UpdateMoviePreview(); });
    }

    // A frame the callback wrote into a plane of a counted or circular movie:
    // it is counted where a copy would have gone (a plane that is not that
    // place cannot come from the callback, which numbers its frames as this
    // thread does; it would be copied there).
    void StorePlane(const TArray& Frame) {
        const bool counted = IsCountedMovie(fState.MovieSettings);
        if (counted && fFramesCollected >= fFinalMovie.ZSize()) return;
        const TArray place = fFinalMovie.FrameArray(counted ? std::int32_t(fFramesCollected) : fNextIndex);
        if (place.Data() != Frame.Data()) place.CopyDataFrom(Frame);
        ++fFramesCollected;
        if (!counted) {
            fFull = fFramesCollected >= fFinalMovie.ZSize();
            fNextIndex = (fNextIndex + 1) % fFinalMovie.ZSize();
        }
    }

    void Store(TArray& Frame) {
        const TMovieOptions& options = fState.MovieSettings.MovieOptions;
        if (IsCountedMovie(fState.MovieSettings)) {
            if (fFramesCollected < fFinalMovie.ZSize()) {
                const TArray place = fFinalMovie.FrameArray(std::int32_t(fFramesCollected));
                PreparePlane(place);
                place.CopyDataFrom(Frame);
                ++fFramesCollected;
                fCamera->fMoviePages.Advance(fFramesCollected);
            }
            Recycle(Frame);
        } else if (options.Method == mmCircular) {
            const TArray place = fFinalMovie.FrameArray(fNextIndex);
            PreparePlane(place);
            place.CopyDataFrom(Frame);
            ++fFramesCollected;
            fFull = fFramesCollected >= fFinalMovie.ZSize();
            fNextIndex = (fNextIndex + 1) % fFinalMovie.ZSize();
            fCamera->fMoviePages.Advance(fFramesCollected);
            Recycle(Frame);
        } else {
            // The list and the final array each need every frame: stop in time
            // and keep what was collected.
            const double needed = double(fFramesCollected + 1) * double(Frame.DataSize()) * 2.0;
            if (fMemoryStopped ||
                needed > double(GetMemoryStatus().AvailablePhysical + fListBytes) * MovieListMemoryShare * 2.0) {
                fMemoryStopped = true;
                fCamera->fStopFrameCapture.Set();
                Frame.FreeAndNull();
                return;
            }
            auto* node = new TFrameNode;
            node->QueuedFrame.Frame = Frame;
            if (fLastFrameNode)
                fLastFrameNode->Next = node;
            else
                fBaseFrameNode = node;
            fLastFrameNode = node;
            fListBytes += Frame.DataSize();
            ++fFramesCollected;
        }
    }

    // A frame stored by copy: a raw one goes back to the callback's pool, a
    // decoded one is kept for the next frame.
    void Recycle(TArray& Frame) {
        if (Frame.IsAllocated() && fSpareOutput.IsFree() && Frame.DataType() == fState.OutputTemplate.DataType() &&
            Frame.DataType() != dtUInt16) {
            fSpareOutput = std::exchange(Frame, TArray::Null());
            return;
        }
        fCamera->ReturnMovieFrame(Frame);
    }

    void FinishMovie() {
        StopPreparing();  // the frames are all in: their pages are mapped
        const TMovieOptions& options = fState.MovieSettings.MovieOptions;
        if (fFramesCollected == 0) {
            FreeMovieResources();
            return;
        }
        if (IsCountedMovie(fState.MovieSettings) || (options.Method == mmCircular && !fFull)) {
            if (fFramesCollected < fFinalMovie.ZSize()) CutMovie(std::int32_t(fFramesCollected));
        } else if (options.Method == mmCircular) {
            RotateRing();
        } else {
            BuildFromList();
        }
    }

    void CutMovie(std::int32_t Frames) {
        StopPreparing();
        const TArray& m = fFinalMovie;
        try {
            fFinalMovie.ReallocData(m.DataType(), m.ChannelCount(), m.XSize(), m.YSize(), Frames, 1);
        } catch (const Exception&) {
            // The larger array still holds the frames; its last planes stay empty.
        }
    }

    // Puts the ring in time order: plane k (the oldest) becomes plane 0.
    void RotateRing() {
        const std::int64_t n = fFinalMovie.ZSize();
        const std::int64_t k = fNextIndex;
        if (k == 0) return;
        const std::int64_t frame = fFinalMovie.FrameSize();
        auto* base = static_cast<std::uint8_t*>(fFinalMovie.Data());
        const std::int64_t part = std::min(k, n - k);
        // a block of the memory blocks: a large one goes back to the system when freed
        void* block = nullptr;
        try {
            block = AllocBlock(part * frame);
        } catch (const Exception&) {
            std::rotate(base, base + k * frame, base + n * frame);  // no room: in place, slower
            return;
        }
        auto* spare = static_cast<std::uint8_t*>(block);
        if (k <= n - k) {
            // planes 0..k-1 aside, k..n-1 to the front, the aside ones behind
            std::memcpy(spare, base, std::size_t(k * frame));
            std::memmove(base, base + k * frame, std::size_t((n - k) * frame));
            std::memcpy(base + (n - k) * frame, spare, std::size_t(k * frame));
        } else {
            std::memcpy(spare, base + k * frame, std::size_t((n - k) * frame));
            std::memmove(base + (n - k) * frame, base, std::size_t(k * frame));
            std::memcpy(base, spare, std::size_t((n - k) * frame));
        }
        FreeBlock(block);
    }

    void BuildFromList() {
        const TArray& first = fBaseFrameNode->QueuedFrame.Frame;
        try {
            fFinalMovie = TArray::Create(first.DataType(), first.ChannelCount(), first.XSize(), first.YSize(),
                                         std::int32_t(std::min<std::int64_t>(fFramesCollected, INT32_MAX)), 1);
        } catch (const Exception&) {
            fFinalMovie = TArray::Null();
        }
        std::int32_t z = 0;
        while (fBaseFrameNode) {
            TFrameNode* node = fBaseFrameNode;
            if (fCamera->fMovieWorkerHook) fCamera->fMovieWorkerHook();
            if (fFinalMovie.IsAllocated() && z < fFinalMovie.ZSize())
                fFinalMovie.FrameArray(z++).CopyDataFrom(node->QueuedFrame.Frame);
            node->QueuedFrame.Frame.FreeAndNull();
            fBaseFrameNode = node->Next;
            delete node;
        }
        fLastFrameNode = nullptr;
        fListBytes = 0;
    }

    // The page thread leaves the movie alone from here on.
    void StopPreparing() { fCamera->fMoviePages.Stop(); }

    TZorvikCamera* fCamera;
    TMovieCaptureState fState;
    std::uint64_t fMovie = 0;
    bool fFirstFrame = true;
    TArray fFinalMovie;
    TArray fSpareOutput;  // a decoded frame to decode the next one into
    TFrameNode* fBaseFrameNode = nullptr;
    TFrameNode* fLastFrameNode = nullptr;
    std::int64_t fFramesCollected = 0;
    std::int64_t fFirstStamp = 0, fLastStamp = 0;  // ns, of the first and last frame stored
    std::int64_t fStampedFrames = 0;
    std::int64_t fListBytes = 0;
    std::int32_t fNextIndex = 0;
    bool fFull = false;
    bool fMemoryStopped = false;
    TZorvikUpdateTimer fStatusUpdateTimer{500};
};

// ---- creation and destruction ---------------------------------------------------

TZorvikCamera::TZorvikCamera(TZorvikSystemInterface* ASystem, std::int32_t AIndex, const std::string& AName)
    : fSystem(ASystem), fFactoryName(AName), fDisplayName(AName) {
    if (auto* naming = dynamic_cast<const TZorvikCameraNaming*>(ASystem)) {
        const std::string suggested = naming->GetSuggestedDisplayName(AIndex);
        if (!suggested.empty()) fDisplayName = suggested;
    }
    fParams = std::make_unique<TZorvikParams>(this);
    fPostProcessing = std::make_unique<TZorvikPostProcessing>(this);
    fLiveView = std::make_unique<TZorvikLiveView>(this);
    fMoviePreview = std::make_unique<TZorvikMoviePreview>(this);
    fApplicationUtils = std::make_unique<TZorvikApplicationUtils>(this);
    fImageCaptureTarget =
        std::make_unique<TMessageTarget>([this](TMessage& Message) { ImageCaptureMessage(Message); });
    fImageCaptureHandle = fImageCaptureTarget->Handle();
    fLiveViewThread = MakeThread<TLiveViewThread>(this);
    fImageCaptureThread = std::make_unique<TZorvikImageCaptureThread>(
        this, &fShutdownImageCapture, &fStartImageCapture, &fAbortImageCapture, &fImageFrameReady, &fImageCaptureIdle);
    fImageCaptureThread->SetOnComplete([this](std::uint64_t Capture) { ImageCaptureComplete(Capture); });
    fImageCaptureThread->Start();
    fMovieTimer = TTimerThread::Create(0, TTimerThread::TTimerEvent(this, &TZorvikCamera::MovieTimerTick), true);
    TZorvikTimeLapse::THooks timeLapse;
    timeLapse.StartExposure = [this](bool First) {
        if (qv_exp_start_seq(fHandle, fMovieCaptureState.Stream)) return true;
        // The first one's failure is raised with the driver's error.
        if (!First) qv_error_code();
        return false;
    };
    timeLapse.ExposureStatus = [this] { return TimeLapseExposureStatus(); };
    timeLapse.Over = [this] {
        return WaitForAny({&fShutdownMovies, &fStopFrameCapture, &fAbortFrameCapture}, 0) != WAIT_TIMEOUT;
    };
    timeLapse.EndSeries = [this] { fStopFrameCapture.Set(); };
    fTimeLapse = std::make_unique<TZorvikTimeLapse>(std::move(timeLapse));
    fTimePipTimer = TTimerThread::Create(1000, TTimerThread::TTimerEvent(this, &TZorvikCamera::TimePipTimerTick), true);
    fFrameQueue = std::make_unique<TThreadedFrameQueue>(TThreadedFrameQueue::DefaultSize);
    // An abort releases a callback that waits for room in a full queue; a stop
    // does not, since the queue is still drained.
    fFrameQueue->SetAbortEvent(&fAbortFrameCapture);
    fFrameProcessingThread = MakeThread<TFrameProcessingThread>(this);
}

TZorvikCamera::~TZorvikCamera() {
    if (IsOpen()) {
        try {
            Close();
        } catch (...) {
            // The camera goes in any case; its driver handle was closed by Close.
        }
    }
    // Stop and join the workers before closing or freeing what they wait on and use.
    fLiveViewThread.reset();
    fImageCaptureThread.reset();
    fFrameProcessingThread.reset();
    fMovieTimer.reset();
    fTimeLapse.reset();
    fTimePipTimer.reset();
    fFrameQueue.reset();
    fMovieExchangeData.PreviewFrame.FreeAndNull();
    FreeMovieStream();
    fImageCaptureTarget.reset();
    fShutdownImageCapture.Close();
    fStartImageCapture.Close();
    fAbortImageCapture.Close();
    fImageFrameReady.Close();
    fImageCaptureIdle.Close();
    FreeImageCapture();
    fTerminate.Close();
    fLiveViewPause.Close();
    fLiveViewDataLock.Close();
    fLiveViewOutputLock.Close();
    fLiveViewIdle.Close();
    FreeLiveViewBuffers();
    fLiveViewPayload.SensorImage = TArray::Null();
    fSensorImage.FreeAndNull();
    fLiveViewPayload.PixelMask.Mask.FreeAndNull();
    DiscardColorPatches();
    // The utilities first: they take their handlers off the camera's lists.
    fApplicationUtils.reset();
    fMoviePreview.reset();
    fLiveView.reset();
    fPostProcessing.reset();
    fParams.reset();
}

// ---- properties -----------------------------------------------------------------

bool TZorvikCamera::ActiveCamera() const { return fSystem && fSystem->ActiveCamera() == this; }

void TZorvikCamera::SetActiveCamera(bool AValue) {
    if (AValue && fSystem) fSystem->SetActiveCamera(this);
}

void TZorvikCamera::SetDisplayName(const std::string& AValue) {
    const std::string name = AnsiTrimEx(AValue);
    if (name.empty() || name == fDisplayName) return;
    fDisplayName = name;
    SignalDisplayNameChange();
}

std::string TZorvikCamera::LongName() const { return Format("%s (%s)", {fDisplayName, fFactoryName}); }

std::string TZorvikCamera::UniqueIdentity() const {
    TZorvikParamInterface* serial = fParams->FindParam(std::string(SerialNumberName));
    return serial ? serial->DefaultAsString() : std::string();
}

std::string TZorvikCamera::FirmwareVersion() const {
    TZorvikParamInterface* firmware = fParams->FindParam(TZorvikParamCameraFirmwareVersion::Identity);
    return firmware ? firmware->DefaultAsString() : std::string("0.0.0");
}

TZorvikLiveViewInterface* TZorvikCamera::LiveView() const { return fLiveView.get(); }
TZorvikMoviePreviewInterface* TZorvikCamera::MoviePreview() const { return fMoviePreview.get(); }
TZorvikApplicationUtilsInterface* TZorvikCamera::ApplicationUtils() const { return fApplicationUtils.get(); }
TZorvikParamsInterface* TZorvikCamera::Params() const { return fParams.get(); }
TZorvikPostProcessingInterface* TZorvikCamera::PostProcessing() const { return fPostProcessing.get(); }

void TZorvikCamera::SetPreviewMovieEnabled(bool AValue) {
    if (AValue == fPreviewMovieEnabled) return;
    fPreviewMovieEnabled = AValue;
    SignalMoviePreviewChange();
}

TLiveViewCounts TZorvikCamera::LiveViewCounts() const {
    TLiveViewCounts c;
    c.CallbackFrames = fCallbackFrames.load();
    c.CopiedFrames = fCopiedFrames.load();
    c.DroppedFrames = fDroppedFrames.load();
    c.ProcessedFrames = fProcessedFrames.load();
    c.HandedOnFrames = fHandedOnFrames.load();
    c.CountedFrames = fCountedFrames.load();
    c.DeliveredFrames = fDeliveredFrames.load();
    c.WorkerNanoseconds = fWorkerNanoseconds.load();
    c.CallbackNanoseconds = fCallbackNanoseconds.load();
    return c;
}

// ---- opening and closing --------------------------------------------------------

void TZorvikCamera::Open() {
    if (IsOpen()) return;
    fCameraStates.Exclude(csClosed);
    fCameraStates.Include(csOpening);
    std::int16_t handle = -1;
    const AnsiString name = Utf8ToAnsi(fFactoryName);
    if (!qv_cam_open(name.c_str(), &handle, TZorvikCameraMode::Exclusive)) {
        fCameraStates.Exclude(csOpening);
        fCameraStates.Include(csClosed);
        throw EZorvikOpen(this, TZorvikFunction::fn_cam_open);
    }
    fHandle = handle;
    try {
        fParams->Initialise();
        fPostProcessing->Initialise();
        fLiveView->Initialise();
        fMoviePreview->Initialise();
        CheckCallbackSupport();
        // A driver without these notices leaves a removed camera's capture to Abort.
        if (!qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::CameraRemoved, &CameraRemovedCallbackEntry,
                                         this) ||
            !qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::CameraResumed, &CameraResumedCallbackEntry,
                                         this))
            qv_error_code();
    } catch (...) {
        // Nothing made for this handle survives it, so that the next Open starts clean.
        fParams->Clear();
        fPostProcessing->Clear();
        if (!qv_cam_close(fHandle)) qv_error_code();
        fHandle = -1;
        fCameraStates.Exclude(csOpening);
        fCameraStates.Include(csClosed);
        throw;
    }
    ReadOptions();
    fCameraStates.Exclude(csOpening);
    fCameraStates.Include(csOpen);
    SignalOpen();
}

void TZorvikCamera::CheckCallbackSupport() {
    if (!qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::EoF, &EmptyCallbackEntry, this))
        throw EZorvikCallbackSupportFail();
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    if (!qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::BoF, &EmptyCallbackEntry, this)) {
        qv_error_code();
        return;
    }
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::BoF)) qv_error_code();
}

void TZorvikCamera::Close() {
    if (!IsOpen()) return;
    // Inside an auto-exposure run (its message loop, its question) the Abort
    // below tells the run to quit; it touches nothing of the closed camera.
    StopLiveView();
    // A running movie ends first: its timers, worker and callback stop here.
    if (fCameraStates.Contains(csMovie)) EndAbortedMovie();
    Abort(false);
    fCameraStates.Exclude(csOpen);
    fCameraStates.Include(csClosing);
    struct TFinally {
        TZorvikCamera* Camera;
        ~TFinally() {
            // A closed camera's driver writes nowhere any more.
            if (qv_cam_close(Camera->fHandle))
                Camera->FreeDriverHeldStreams();
            else
                qv_error_code();
            Camera->fCameraStates.Exclude(csClosing);
            Camera->fCameraStates.Include(csClosed);
            Camera->fHandle = -1;
            Camera->SignalClose();
        }
    } closeHandle{this};
    for (TZorvikCallbackEvent event : {TZorvikCallbackEvent::CameraRemoved, TZorvikCallbackEvent::CameraResumed})
        if (!qv_cam_deregister_callback(fHandle, event)) qv_error_code();
    if (std::exchange(fRemoved, false)) SignalImageChange();
    WriteOptions();
    SignalClosing();
    fParams->Clear();
    fPostProcessing->Clear();
}

void TZorvikCamera::Abort(bool RestartLiveView) {
    const bool ended = qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter);
    if (ended)
        FreeDriverHeldStreams();
    else
        qv_error_code();
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    if (fCameraStates.Contains(csAutoExpose)) fAutoExposeQuit = true;
    if (fCameraStates.Contains(csImage)) {
        // A worker-path capture: the worker lets go of the settings first.
        if (fImagePath == TImagePath::Worker && !StopImageWorker()) return;
        // The exposure the driver would not abort still writes its frame.
        if (!ended) {
            KeepFromDriver(fImageCaptureState.StreamImage);
            KeepFromDriver(fImageCaptureSettings.StreamImage);
        }
        FreeImageCapture();
        fCameraStates.Exclude(csAcquiring);
        fCameraStates.Exclude(csImage);
        SignalImageChange();
    }
    if (RestartLiveView) StartLiveView();
}

void TZorvikCamera::AbortImageCapture() {
    if (fImagePath == TImagePath::Worker && fCameraStates.Contains(csImage)) fAbortImageCapture.Set();
}

void TZorvikCamera::RestartLiveView() {
    try {
        StartLiveView();
    } catch (const EZorvik& e) {
        e.Show();
    }
}

bool TZorvikCamera::EndDriverAcquisition(bool Ended) {
    if (Ended) return true;
    qv_error_code();
    if (qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) return true;
    qv_error_code();
    return false;
}

void TZorvikCamera::KeepFromDriver(void*& Stream) {
    if (Stream) fDriverHeldStreams.push_back(Stream);
    Stream = nullptr;
}

void TZorvikCamera::KeepFromDriver(TArray& Image) {
    if (Image.IsAllocated()) fDriverHeldImages.push_back(Image);
    Image = TArray::Null();
}

bool TZorvikCamera::ReleaseDriverHeldStreams() {
    if (fDriverHeldStreams.empty() && fDriverHeldImages.empty()) return true;
    // The error code is left for the caller's exception to read.
    if (!qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) return false;
    FreeDriverHeldStreams();
    return true;
}

void TZorvikCamera::FreeDriverHeldStreams() {
    for (void* stream : fDriverHeldStreams) std::free(stream);
    fDriverHeldStreams.clear();
    for (TArray& image : fDriverHeldImages) image.FreeAndNull();
    fDriverHeldImages.clear();
}

// ---- still capture ----------------------------------------------------------------

void TZorvikCamera::FreeImageCapture() {
    for (TZorvikMetadataInterface** metadata : {&fImageCaptureState.Metadata, &fImageCaptureSettings.Metadata}) {
        delete *metadata;
        *metadata = nullptr;
    }
    fImageCaptureState.StreamImage.FreeAndNull();
    fImageCaptureState.OutputImage.FreeAndNull();
    fImageCaptureState.Context = nullptr;
    fImageCaptureSettings.StreamImage.FreeAndNull();
    fImageCaptureSettings.OutputImage.FreeAndNull();
    fImageCaptureSettings.Context = nullptr;
    fImagePath = TImagePath::None;
}

bool TZorvikCamera::StopImageWorker() {
    fAbortImageCapture.Set();
    return fImageCaptureIdle.Wait(10000) == WAIT_OBJECT_0;
}

bool TZorvikCamera::SetExposureResolution(TZorvikExposureResolution Resolution) {
    if (!fParams->NativeParams().Contains(TZorvikNativeParam::ExposureResolution)) return true;
    // The driver's resolution parameter is 32 bits wide: never the address of
    // the 16-bit value.
    std::uint32_t value = static_cast<std::uint32_t>(Resolution);
    return qv_set_param(fHandle, PARAM_EXP_RES, &value);
}

void TZorvikCamera::SetUpImageSequence(const TFrameSettings& Frame, TArray& StreamImage, TArray& OutputImage) {
    if (!SetExposureResolution(Frame.ZorvikTimeUnit)) throw EZorvikStartImageFail(this, TZorvikFunction::fn_set_param);
    std::uint32_t bytes = 0;
    if (!qv_exp_setup_seq(fHandle, 1, 1, &Frame.StreamROI, Frame.ZorvikSyntheticTrigger, Frame.ZorvikTime, &bytes))
        throw EZorvikStartImageFail(this, TZorvikFunction::fn_exp_setup_seq);
    const TSize size = Frame.StreamROI.GetBinnedSize();
    try {
        StreamImage = TArray::Create(dtUInt16, 1, size.cx, size.cy);
    } catch (const EOutOfMemory&) {
        throw EZorvikStreamAllocationFail(bytes);
    }
    // The driver writes its frame into this image: it must be exactly one image.
    if (bytes == 0 || bytes != StreamImage.DataSize())
        throw EZorvikStartImageFail(this, TZorvikFunction::fn_exp_setup_seq);
    OutputImage = TArray::Null();
    if (Frame.Color.Capable && !Frame.StreamROI.IsBinned()) {
        try {
            if (Frame.Color.Output == coColor)
                OutputImage = StreamImage.DupModify(dtColor16);
            else if (Frame.Color.Output == coMono)
                OutputImage = StreamImage.DupAlloc();
        } catch (const EOutOfMemory&) {
            throw EZorvikStreamAllocationFail(std::int64_t(size.cx) * size.cy * 6);
        }
    }
}

void TZorvikCamera::AcquireImage(std::int32_t AProfile, TObject* AContext) {
    if (IsAcquiring()) return;
    fImageCaptureState.Context = AContext;
    try {
        StartImageCapture(AProfile, false);
    } catch (const EZorvik& e) {
        e.Show();
    }
}

void TZorvikCamera::AcquireBiasImage(std::int32_t AProfile, TObject* AContext) {
    auto* exposure = dynamic_cast<TZorvikParamExposureTime*>(fParams->FindParam(TZorvikParamExposureTime::Identity));
    if (!exposure || IsAcquiring()) {
        AcquireImage(AProfile, AContext);
        return;
    }
    // Only this profile's exposure changes (see TProfileValueOverride).
    TProfileValueOverride<std::int64_t> zero(exposure, AProfile, 0);
    AcquireImage(AProfile, AContext);
}

void TZorvikCamera::StartImageCapture(std::int32_t Profile, bool) {
    if (IsAcquiring() || !IsOpen()) return;
    StopLiveView();
    try {
        if (!ReleaseDriverHeldStreams()) throw EZorvikStartImageFail(this, TZorvikFunction::fn_exp_abort);
        fParams->Apply(Profile);
        fPostProcessing->Apply(false);
        TImageCaptureState& s = fImageCaptureState;
        s.Frame = GetFrameSettings(fParams.get(), Profile, fkImage);
        s.Metadata = nullptr;
        s.StreamImage = s.OutputImage = TArray::Null();
        if (!qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::EoF, &ImageFrameCallbackEntry, this))
            throw EZorvikStartImageFail(this, TZorvikFunction::fn_cam_register_callback_ex);
        try {
            SetUpImageSequence(s.Frame, s.StreamImage, s.OutputImage);
            s.Metadata = new TZorvikMetadata(this, Profile);
            fCameraStates.Include(csAcquiring);
            fCameraStates.Include(csImage);
            fImagePath = TImagePath::Message;
            fImageCapture.fetch_add(1);
            try {
                SignalImageChange();
                if (!qv_exp_start_seq(fHandle, s.StreamImage.Data()))
                    throw EZorvikStartImageFail(this, TZorvikFunction::fn_exp_start_seq);
            } catch (...) {
                fCameraStates.Exclude(csAcquiring);
                fCameraStates.Exclude(csImage);
                SignalImageChange();
                throw;
            }
        } catch (...) {
            FreeImageCapture();
            if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
            throw;
        }
    } catch (...) {
        fImageCaptureState.Context = nullptr;
        RestartLiveView();
        throw;
    }
}

void TZorvikCamera::ImageFrameCallbackEntry(void* Context) {
    if (!Context) return;
    auto* camera = static_cast<TZorvikCamera*>(Context);
    PostMessage(camera->fImageCaptureHandle, MsgImageFrameReady, camera->fImageCapture.load());
}

void TZorvikCamera::ImageFrameReady(std::uint64_t Capture) {
    // An aborted capture, or one that has already ended: nothing to finish.
    if (!fCameraStates.Contains(csImage) || fImagePath != TImagePath::Message || Capture != fImageCapture.load())
        return;
    if (!qv_exp_finish_seq(fHandle, nullptr, 0)) qv_error_code();
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    TImageCaptureState& s = fImageCaptureState;
    const TColorOptions& color = s.Frame.Color;
    TArray image;
    if (!color.Capable || s.Frame.StreamROI.IsBinned() || color.Output == coRaw || s.OutputImage.IsFree()) {
        image = std::exchange(s.StreamImage, TArray::Null());
    } else {
        ProcessColor(s.StreamImage, s.OutputImage, color.Balance, color.Layout, color.ADCOffset);
        s.StreamImage.FreeAndNull();
        image = std::exchange(s.OutputImage, TArray::Null());
    }
    TFrameContext context;
    context.CallContext = s.Context;
    context.Metadata = s.Metadata;
    bool handled = false;
    fOnImageFrame.Send(this, image, context, handled);
    if (!handled) {
        // Nobody took the frame, nor the metadata that travels with it.
        image.FreeAndNull();
        delete s.Metadata;
    }
    s.Context = nullptr;
    s.Metadata = nullptr;
    fImagePath = TImagePath::None;
    fCameraStates.Exclude(csAcquiring);
    fCameraStates.Exclude(csImage);
    SignalImageChange();
    RestartLiveView();
}

void TZorvikCamera::AcquireImage2(std::int32_t AProfile, TObject* AContext) {
    if (IsAcquiring()) return;
    try {
        StartImageCapture2(AProfile, AContext);
    } catch (const EZorvik& e) {
        e.Show();
    }
}

void TZorvikCamera::StartImageCapture2(std::int32_t Profile, TObject* Context) {
    if (IsAcquiring() || !IsOpen()) return;
    StopLiveView();
    try {
        if (!ReleaseDriverHeldStreams()) throw EZorvikStartImageFail(this, TZorvikFunction::fn_exp_abort);
        fParams->Apply(Profile);
        fPostProcessing->Apply(false);
        TImageCaptureSettings& s = fImageCaptureSettings;
        s.FrameSettings = GetFrameSettings(fParams.get(), Profile, fkImage);
        s.FrameTime = 0;
        s.Context = Context;
        s.Metadata = nullptr;
        s.StreamImage = s.OutputImage = TArray::Null();
        if (!qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::EoF, &ImageFrameCallback2Entry, this))
            throw EZorvikStartImageFail(this, TZorvikFunction::fn_cam_register_callback_ex3);
        try {
            SetUpImageSequence(s.FrameSettings, s.StreamImage, s.OutputImage);
            fImageCaptureThread->Setup(&s, fImageCapture.fetch_add(1) + 1);
            s.Metadata = new TZorvikMetadata(this, Profile);
            fCameraStates.Include(csAcquiring);
            fCameraStates.Include(csImage);
            fImagePath = TImagePath::Worker;
            try {
                SignalImageChange();
                fAbortImageCapture.Reset();
                fImageFrameReady.Reset();
                fImageCaptureIdle.Reset();
                fStartImageCapture.Set();
                s.FrameSettings.StartTime = Now();
                if (!qv_exp_start_seq(fHandle, s.StreamImage.Data()))
                    throw EZorvikStartImageFail(this, TZorvikFunction::fn_exp_start_seq);
            } catch (...) {
                // The worker may have taken the start already: it lets go first.
                StopImageWorker();
                fStartImageCapture.Reset();
                fCameraStates.Exclude(csAcquiring);
                fCameraStates.Exclude(csImage);
                SignalImageChange();
                throw;
            }
        } catch (...) {
            FreeImageCapture();
            if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
            throw;
        }
    } catch (...) {
        RestartLiveView();
        throw;
    }
}

void TZorvikCamera::ImageFrameCallback2Entry(TZorvikFrameInfo* FrameInfo, void* Context) {
    if (Context) static_cast<TZorvikCamera*>(Context)->ImageFrameCallback2(FrameInfo);
}

void TZorvikCamera::ImageFrameCallback2(const TZorvikFrameInfo* FrameInfo) {
    if (WaitForAny({&fShutdownImageCapture, &fAbortImageCapture}, 0) != WAIT_TIMEOUT) return;
    // Written here, read by the worker after the ready event.
    fImageCaptureSettings.FrameTime = FrameInfo ? FrameInfo->TimeStamp * 100000 : 0;
    fImageFrameReady.Set();
}

void TZorvikCamera::ImageCaptureComplete(std::uint64_t Capture) {
    if (!fCameraStates.Contains(csImage) || fImagePath != TImagePath::Worker || Capture != fImageCapture.load())
        return;
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    TImageCaptureSettings& s = fImageCaptureSettings;
    if (!fAbortImageCapture.IsSet()) {
        fCameraStates.Exclude(csAcquiring);
        SignalImageChange();
        TImageCaptureContext context;
        context.FrameSettings = s.FrameSettings;
        context.FrameTime = s.FrameTime;
        context.CallContext = s.Context;
        context.Metadata = s.Metadata;
        // The raw frame when nothing was decoded, else the decoded one.
        TArray image = s.StreamImage.IsAllocated() ? std::exchange(s.StreamImage, TArray::Null())
                                                   : std::exchange(s.OutputImage, TArray::Null());
        bool handled = false;
        if (image.IsAllocated()) fOnImageCapture.Send(this, image, context, handled);
        if (handled) {
            s.Metadata = nullptr;  // went with the image
        } else {
            image.FreeAndNull();
        }
    }
    FreeImageCapture();
    fCameraStates.Exclude(csAcquiring);
    fCameraStates.Exclude(csImage);
    SignalImageChange();
    RestartLiveView();
}

void TZorvikCamera::BalanceColorOnPatch(const TChordTable& ColorPatch, bool DisplayBalance) {
    // A patch that was never used is replaced; its chords are freed.
    if (fLiveViewColorPatch.Patch.Chords() != ColorPatch.Chords()) fLiveViewColorPatch.Patch.FreeAndNull();
    fLiveViewColorPatch.Recalibrate = true;
    fLiveViewColorPatch.Patch = ColorPatch;
    fLiveViewColorPatch.Display = DisplayBalance;
}

// ---- settings -------------------------------------------------------------------

std::string TZorvikCamera::RegistryKey() const {
    const std::string cameras = fSystem ? fSystem->GetRegistryKey(prkCameras) : std::string();
    return cameras + "\\" + CameraKeyName(UniqueIdentity(), fFactoryName);
}

void TZorvikCamera::ReadOptions() {
    // Without a camera system there is no settings key to keep options under.
    if (!fSystem) return;
    TSettingsBatch batch;  // one save for all the keys below
    const std::string key = RegistryKey();
    {
        TRegistryHelper registry;
        if (registry.OpenKey(key, true)) fDisplayName = registry.GetString(ValDisplayName, fDisplayName);
    }
    fParams->ReadOptions(key + "\\" + KeyParameters);
    fPostProcessing->ReadOptions(key + "\\" + KeyPostProcessing);
    fLiveView->ReadOptions();
    fMoviePreview->ReadOptions();
}

void TZorvikCamera::WriteOptions() {
    if (!fSystem) return;
    TSettingsBatch batch;  // one save for all the keys below
    const std::string key = RegistryKey();
    {
        TRegistryHelper registry;
        if (registry.OpenKey(key, true)) registry.PutString(ValDisplayName, fDisplayName);
    }
    fParams->WriteOptions(key + "\\" + KeyParameters);
    fPostProcessing->WriteOptions(key + "\\" + KeyPostProcessing);
    fLiveView->WriteOptions();
    fMoviePreview->WriteOptions();
}

void TZorvikCamera::ShowWarning(const std::string& Title, const std::string& Text) {
    TTaskDialog dialog = CreateZorvikTaskDialog();
    dialog.Title = Title;
    dialog.Text = Text;
    ExecuteTaskDialog(dialog);
}

void TZorvikCamera::ImageCaptureMessage(TMessage& Message) {
    if (Message.Msg == MsgCameraRemoved || Message.Msg == MsgCameraResumed) {
        Message.Result = 0;
        CameraPresenceChange(Message.Msg == MsgCameraRemoved);
        return;
    }
    if (Message.Msg != MsgImageFrameReady) return;
    Message.Result = 0;
    ImageFrameReady(Message.WParam);
}

void TZorvikCamera::CameraRemovedCallbackEntry(void* Context) {
    if (Context) PostMessage(static_cast<TZorvikCamera*>(Context)->fImageCaptureHandle, MsgCameraRemoved, 0);
}

void TZorvikCamera::CameraResumedCallbackEntry(void* Context) {
    if (Context) PostMessage(static_cast<TZorvikCamera*>(Context)->fImageCaptureHandle, MsgCameraResumed, 0);
}

void TZorvikCamera::CameraPresenceChange(bool Removed) {
    if (!IsOpen() || Removed == fRemoved) return;
    fRemoved = Removed;
    if (!Removed) {
        SignalImageChange();
        RestartLiveView();
        return;
    }
    // The frame of a still capture in progress never comes: the capture ends
    // as an abort does, and the driver keeps whatever it may still write into.
    // A movie or an auto exposure ends by its own failure.
    StopLiveView();
    if (!fCameraStates.Contains(csImage)) {
        SignalImageChange();
        return;
    }
    Abort(false);
    ShowWarning(LoadResString(SCameraRemovedTitle), Format(LoadResString(SCameraRemovedText), {fDisplayName}));
}

// ---- movies -------------------------------------------------------------------------

void TZorvikCamera::AcquireMovie(std::int32_t AProfile, TObject* AContext) {
    if (IsAcquiring()) return;
    fMovieCaptureState.Context = AContext;
    try {
        StartMovieCapture(AProfile);
    } catch (const EZorvik& e) {
        e.Show();
    }
}

void TZorvikCamera::StopMovieCapture() {
    if (!fCameraStates.Contains(csMovie)) return;
    // A time-lapse frame on its way is kept: its callback stops the movie.
    if (IsTimeLapse(fMovieCaptureState.MovieSettings) && !fTimeLapse->Stop()) return;
    fStopFrameCapture.Set();
}

void TZorvikCamera::AbortMovieCapture() {
    if (fCameraStates.Contains(csMovie)) fAbortFrameCapture.Set();
}

void TZorvikCamera::StopTimers() {
    fTimeLapse->Halt();
    fTimePipTimer->PauseTimer();
    fMovieTimer->PauseTimer();
}

void TZorvikCamera::FreeMovieStream() {
    fMoviePages.Stop();
    fMoviePages.Clear();
    delete fMovieCaptureState.Metadata;
    fMovieCaptureState.Metadata = nullptr;
    std::free(fMovieCaptureState.Stream);
    fMovieCaptureState.Stream = nullptr;
    fMovieCaptureState.StreamSize = 0;
    fCBMovieCaptureState = TMovieCaptureState{};
    fCBMoviePlanes = TArray::Null();
}

TArray TZorvikCamera::TakeMovieFrame() { return fMoviePages.Take(); }

void TZorvikCamera::ReturnMovieFrame(TArray& Frame) { fMoviePages.Give(Frame); }

void TZorvikCamera::WaitForMovieCallbacks() {
    // The abort is set: a callback still inside (a deregistration the driver
    // refused does not wait for it) returns soon without touching the movie
    // again, which may then go.
    while (fMovieCallbacksRunning.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool TZorvikCamera::StopMovieWorker() {
    fAbortFrameCapture.Set();
    if (fMovieWorkerIdle.Wait(fMovieWorkerStopWait) == WAIT_OBJECT_0) return true;
    // Still inside a frame or the movie's finish: what it works on stays
    // until it lets go (ReleaseWorkerHeldMovie).
    fMovieWorkerHeld = true;
    return false;
}

bool TZorvikCamera::ReleaseWorkerHeldMovie() {
    if (!fMovieWorkerHeld) return true;
    if (fMovieWorkerIdle.Wait(0) != WAIT_OBJECT_0) return false;
    fMovieWorkerHeld = false;
    fFrameProcessingThread->FreeMovieResources();
    return true;
}

void TZorvikCamera::SetMovieWorkerHook(std::function<void()> Hook) { fMovieWorkerHook = std::move(Hook); }

void TZorvikCamera::SetMovieWorkerStopWait(std::uint32_t Ms) { fMovieWorkerStopWait = Ms; }

void TZorvikCamera::StartMovieCapture(std::int32_t Profile) {
    if (IsAcquiring() || !IsOpen()) return;
    // One worker builds every movie: a new one waits until it let go of the last.
    if (!ReleaseWorkerHeldMovie()) throw EZorvik(LoadResString(SMovieWorkerBusy), LoadResString(SMovieWorkerBusyTitle));
    StopLiveView();
    TMovieCaptureState& s = fMovieCaptureState;
    bool registered = false;
    bool started = false;
    try {
        // Memory of an acquisition the driver would not end goes only once it lets go.
        if (!ReleaseDriverHeldStreams()) throw EZorvikStartMovieFail(this, TZorvikFunction::fn_exp_abort);
        fParams->Apply(Profile);
        fPostProcessing->Apply(false);
        s.FramesCollected = 0;
        s.Stream = nullptr;
        s.StreamSize = 0;
        s.Metadata = nullptr;
        s.MovieSettings = GetMovieSettings(fParams.get(), Profile);
        const TFrameSettings& frame = s.MovieSettings.FrameSettings;
        const TMovieOptions& options = s.MovieSettings.MovieOptions;
        const TSize size = frame.StreamROI.GetBinnedSize();
        s.FrameTemplate = TArray::CreateTemplate(dtUInt16, 1, size.cx, size.cy);
        s.OutputTemplate = TArray::CreateTemplate(
            frame.Color.Capable && !frame.StreamROI.IsBinned() && frame.Color.Output == coColor ? dtColor16 : dtUInt16,
            1, size.cx, size.cy);
        if (!SetExposureResolution(frame.ZorvikTimeUnit))
            throw EZorvikStartMovieFail(this, TZorvikFunction::fn_set_param);
        // A time-lapse series ends by its own due times (TZorvikTimeLapse):
        // only a stream runs the timer.
        const bool movieTimer = options.Method == mmElapsedTime && !IsTimeLapse(s.MovieSettings);
        if (movieTimer) {
            // The timer takes 32-bit milliseconds: a longer duration is counted
            // in equal parts that fit.
            const std::uint64_t ms = std::uint64_t(std::max<std::int64_t>(options.Duration, 0)) / 1000000;
            const std::uint64_t parts = std::max<std::uint64_t>(1, (ms + MaxTimerPeriodMs - 1) / MaxTimerPeriodMs);
            fMovieTimer->SetInterval(std::uint32_t((ms + parts - 1) / parts));
            fMovieTimerTicksLeft = parts;
        }
        const std::int64_t frameBytes = s.FrameTemplate.DataSize();
        std::uint32_t bytes = 0;
        std::uint64_t streamSize = 0;
        if (IsTimeLapse(s.MovieSettings)) {
            if (!qv_exp_setup_seq(fHandle, 1, 1, &frame.StreamROI, frame.ZorvikSyntheticTrigger, frame.ZorvikTime,
                                  &bytes))
                throw EZorvikStartMovieFail(this, TZorvikFunction::fn_exp_setup_seq);
            streamSize = bytes;
        } else {
            if (!qv_exp_setup_cont(fHandle, 1, &frame.StreamROI, frame.ZorvikSyntheticTrigger, frame.ZorvikTime, &bytes,
                                   TZorvikCircularMode::NoOverwrite))
                throw EZorvikStartMovieFail(this, TZorvikFunction::fn_exp_setup_cont);
            streamSize = std::uint64_t(frame.ZorvikBuffers) * bytes;
            // The driver's default buffer size, read from the driver itself: read
            // into the profile, it would be written with the profile and then
            // overwritten by the other profiles' unread values.
            std::uint64_t value = 0;
            if (fParams->NativeParams().Contains(TZorvikNativeParam::FrameBufferSize) && bytes > 0) {
                if (qv_get_param(fHandle, PARAM_FRAME_BUFFER_SIZE, TZorvikParamAttribute::Default, &value))
                    // Whole frames, and at least one.
                    streamSize = std::max<std::uint64_t>(value / bytes, 1) * bytes;
                else
                    qv_error_code();
            }
        }
        // The callback copies whole frames of the template's size out of the stream.
        if (bytes == 0 || bytes != frameBytes)
            throw EZorvikStartMovieFail(this, IsTimeLapse(s.MovieSettings) ? TZorvikFunction::fn_exp_setup_seq
                                                                           : TZorvikFunction::fn_exp_setup_cont);
        if (streamSize > 0xFFFFFFFFull) streamSize = (0xFFFFFFFFull / bytes) * bytes;
        s.Stream = std::calloc(streamSize, 1);
        if (!s.Stream) throw EZorvikStreamAllocationFail(std::int64_t(streamSize));
        s.StreamSize = std::uint32_t(streamSize);
        if (!qv_cam_register_callback_ex3(fHandle, TZorvikCallbackEvent::EoF, &MovieFrameCallbackEntry, this))
            throw EZorvikStartMovieFail(this, TZorvikFunction::fn_cam_register_callback_ex3);
        registered = true;
        fCBMovieCaptureState = s;
        fMovieExchangeData.PreviewEnabled = fMoviePreview->Enabled();
        fFrameProcessingThread->Setup(s, ++fMovie);
        // The stream, raw frames and the movie's planes are made ready from
        // here on by a thread of their own, ahead of the frames.
        TZorvikMoviePages::TPlan plan;
        plan.Stream = s.Stream;
        plan.StreamBytes = s.StreamSize;
        plan.FrameTemplate = s.FrameTemplate;
        const TArray& movie = fFrameProcessingThread->Movie();
        if (movie.IsAllocated()) {
            plan.Movie = movie.Data();
            plan.PlaneBytes = movie.FrameSize();
            plan.Planes = movie.ZSize();
        }
        // Frames that need no decoding go straight into their planes when
        // these are ready: one copy.
        fMovieFramesDone.store(0);
        fCBMoviePlanes = TArray::Null();
        if (movie.IsAllocated() && !DecodesColor(frame) && movie.DataType() == s.FrameTemplate.DataType() &&
            movie.FrameSize() == s.FrameTemplate.DataSize())
            fCBMoviePlanes = movie;
        fMoviePages.Start(plan);
        fMovieFramesMissed.store(0);
        fMovieLastFrameNr = 0;
        s.Metadata = new TZorvikMetadata(this, Profile);
        fCameraStates.Include(csAcquiring);
        fCameraStates.Include(csMovie);
        SignalMovieChange();
        SignalMovieStatus(msWaiting);
        fTimePip = Now();
        fTimePipTimer->ResumeTimer();
        if (movieTimer) fMovieTimer->ResumeTimer();
        fMovieCallbackFailure.store(-1);
        fMovieCallbackErrorCode.store(0);
        fMovieCallbackOutOfMemory.store(false);
        fAbortFrameCapture.Reset();
        fStopFrameCapture.Reset();
        fMovieWorkerIdle.Reset();
        fStartFrameCapture.Set();
        started = true;
        if (IsTimeLapse(s.MovieSettings)) {
            // Frame k is due at the start plus k intervals. An elapsed-time
            // series has Duration div Interval + 1 due times (its frame
            // count); a counted one takes its count of frames. A due time
            // that comes while the camera still exposes or reads out (the
            // driver's readout time, 0 when it reports none) collides.
            TZorvikTimeLapse::TPlan plan;
            plan.Interval = std::max<std::int64_t>(options.Interval, 1000000);
            std::uint64_t available = 0;
            std::uint32_t readoutUs = 0;
            if (!qv_get_param(fHandle, PARAM_READOUT_TIME, TZorvikParamAttribute::Avail, &available) ||
                (std::uint16_t(available) != 0 &&
                 !qv_get_param(fHandle, PARAM_READOUT_TIME, TZorvikParamAttribute::Current, &readoutUs))) {
                qv_error_code();
                readoutUs = 0;
            }
            plan.Busy = std::max<std::int64_t>(frame.ExposureTime, 0) + std::int64_t(readoutUs) * 1000;
            if (options.Method == mmElapsedTime) plan.Slots = std::max<std::int64_t>(options.FrameCount, 1);
            if (options.Method == mmFrameCount) plan.Frames = std::max<std::int64_t>(options.FrameCount, 1);
            plan.StopOnCollision = fSystem && fSystem->TimeLapseIntegrity() == tiStopMovie;
            s.MovieSettings.FrameSettings.StartTime = Now();
            fCBMovieCaptureState.TimeStampStart.Reset();
            if (!fTimeLapse->Start(plan)) throw EZorvikStartMovieFail(this, TZorvikFunction::fn_exp_start_seq);
        } else {
            s.MovieSettings.FrameSettings.StartTime = Now();
            if (!qv_exp_start_cont(fHandle, s.Stream, s.StreamSize))
                throw EZorvikStartMovieFail(this, TZorvikFunction::fn_exp_start_cont);
        }
    } catch (...) {
        StopTimers();
        // The worker may have taken the start: it lets go of the movie first.
        // One that does not in time keeps the start, so that it goes idle
        // once it sees the abort.
        const bool workerIdle = !started || StopMovieWorker();
        if (registered && !qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
        WaitForMovieCallbacks();
        // Whatever the driver set up for the movie ends with it; a stream it
        // may still write into is kept.
        if (!EndDriverAcquisition(qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)))
            KeepFromDriver(s.Stream);
        if (workerIdle) {
            fStartFrameCapture.Reset();
            fFrameProcessingThread->FreeMovieResources();
        }
        FreeMovieStream();
        s.Context = nullptr;
        if (fCameraStates.Contains(csMovie)) {
            fCameraStates.Exclude(csAcquiring);
            fCameraStates.Exclude(csMovie);
            SignalMovieChange();
        }
        RestartLiveView();
        throw;
    }
}

void TZorvikCamera::MovieFrameCallbackEntry(TZorvikFrameInfo* FrameInfo, void* Context) {
    if (Context) static_cast<TZorvikCamera*>(Context)->MovieFrameCallback(FrameInfo);
}

void TZorvikCamera::MovieFrameCallback(const TZorvikFrameInfo* FrameInfo) {
    // Counted from before it looks at the stop until it has queued its frame:
    // a stopped movie's worker waits for it (see TFrameProcessingThread).
    struct TRunning {
        std::atomic<std::int32_t>& Count;
        explicit TRunning(std::atomic<std::int32_t>& ACount) : Count(ACount) { Count.fetch_add(1); }
        ~TRunning() { Count.fetch_sub(1); }
    } running(fMovieCallbacksRunning);
    TMovieCaptureState& s = fCBMovieCaptureState;
    const bool timeLapse = IsTimeLapse(s.MovieSettings);
    const bool counted = IsCountedMovie(s.MovieSettings);
    // A time-lapse series starts its next exposure only once this callback is
    // done with the frame (the finish below would end it, and the new frame
    // overwrite the stream being copied), whatever way it leaves.
    struct TTimeLapseDone {
        TZorvikCamera& Camera;
        bool Active;
        bool Queued = false;
        void Release() {
            if (!Active) return;
            Active = false;
            if (Camera.fTimeLapse->FrameDone(Queued)) Camera.fStopFrameCapture.Set();
        }
        ~TTimeLapseDone() { Release(); }
    } timeLapseDone{*this, timeLapse};
    if (WaitForAny({&fShutdownMovies, &fStopFrameCapture, &fAbortFrameCapture}, 0) != WAIT_TIMEOUT ||
        (counted && s.FramesCollected >= s.MovieSettings.MovieOptions.FrameCount)) {
        // A frame that is not kept still gives its place in the driver's ring
        // back, also after the stop, or a fast camera overruns the ring.
        void* address = nullptr;
        if (!timeLapse && !(qv_exp_get_oldest_frame(fHandle, &address) && address && qv_exp_unlock_oldest_frame(fHandle)))
            qv_error_code();
        return;
    }
    const std::int64_t start = NowNanoseconds();
    const std::int64_t cpuStart = ThreadNanoseconds();
    const std::int64_t elapsed = timeLapse ? s.TimeStampStart.GetElapsedMicroseconds() : 0;
    // Frames the camera took between two callbacks were overrun or lost: the
    // movie counts them (each exposure of a time-lapse series starts afresh).
    if (!timeLapse && FrameInfo) {
        const std::int32_t nr = FrameInfo->FrameNr;
        if (fMovieLastFrameNr > 0 && nr > fMovieLastFrameNr + 1)
            fMovieFramesMissed.fetch_add(std::int64_t(nr) - fMovieLastFrameNr - 1);
        fMovieLastFrameNr = std::max(fMovieLastFrameNr, nr);
    }
    // A failing driver call or no memory for the frame stops the movie without
    // this frame; the main thread tells the user at the movie's end.
    auto fail = [this](TZorvikFunction Function) {
        fStopFrameCapture.Set();
        const std::int32_t code = qv_error_code();
        std::int32_t none = -1;
        if (fMovieCallbackFailure.compare_exchange_strong(none, std::int32_t(Function)))
            fMovieCallbackErrorCode.store(code);
    };
    auto outOfMemory = [this] {
        fStopFrameCapture.Set();
        fMovieCallbackOutOfMemory.store(true);
    };
    // Where the frame goes: its plane of the movie when it needs no decoding
    // and, in a ring, the worker is done with what the plane held. A plane
    // the page thread has not made ready yet is left to the worker (the
    // callback makes no first writes) through a raw frame from the reserve;
    // with none ready, the plane takes the first writes (a new raw frame
    // would take them as well, and the worker's copy after them).
    TArray frame;
    bool inMovie = false;
    auto place = [&] {
        const TArray& planes = fCBMoviePlanes;
        const std::int64_t n = s.FramesCollected;
        if (planes.IsAllocated() && n - fMovieFramesDone.load(std::memory_order_acquire) < planes.ZSize()) {
            // the page thread goes on ahead of this frame's plane meanwhile
            fMoviePages.Advance(n);
            const std::int64_t plane = n % planes.ZSize();
            if (!fMoviePages.PlaneReady(plane)) {
                TArray raw = fMoviePages.Take(false);
                fMoviePages.CountLatePlane(raw.IsFree());
                if (raw.IsAllocated()) return raw;
            }
            inMovie = true;
            return planes.FrameArray(std::int32_t(plane));
        }
        return TakeMovieFrame();
    };
    // A large frame in its plane, which nobody reads soon, is written past
    // the caches; a raw frame, which the worker reads next, is not, nor a
    // small frame (binned), which the caches take without pushing out the
    // driver's next one and which a plain copy writes sooner.
    constexpr std::int64_t cachedFrameBytes = std::int64_t(4) << 20;
    auto copy = [&](const void* Source) {
        if (inMovie && frame.DataSize() > cachedFrameBytes) {
            StreamBytes(frame.DataAs<std::uint8_t>(), static_cast<const std::uint8_t*>(Source), frame.DataSize());
            StreamFence();
        } else {
            std::memcpy(frame.Data(), Source, std::size_t(frame.DataSize()));
        }
    };
    if (timeLapse) {
        if (!qv_exp_finish_seq(fHandle, s.Stream, 0)) {
            fail(TZorvikFunction::fn_exp_finish_seq);
            return;
        }
        frame = place();
        if (frame.IsFree()) {
            outOfMemory();
            return;
        }
        copy(s.Stream);
    } else {
        void* address = nullptr;
        if (!qv_exp_get_oldest_frame(fHandle, &address) || !address) {
            fail(TZorvikFunction::fn_exp_get_oldest_frame);
            return;
        }
        frame = place();
        if (frame.IsFree()) {
            if (!qv_exp_unlock_oldest_frame(fHandle)) qv_error_code();
            outOfMemory();
            return;
        }
        copy(address);
        // A frame the driver keeps would come again as the next oldest one.
        if (!qv_exp_unlock_oldest_frame(fHandle)) {
            if (!inMovie) ReturnMovieFrame(frame);
            fail(TZorvikFunction::fn_exp_unlock_oldest_frame);
            return;
        }
    }
    auto* queued = new TQueuedFrame{frame, FrameInfo ? *FrameInfo : TZorvikFrameInfo{}, inMovie};
    queued->FrameInfo.TimeStamp = timeLapse ? elapsed * 1000 : queued->FrameInfo.TimeStamp * 100000;
    const std::int32_t fill = fMovieQueueFill.fetch_add(1) + 1;
    if (!fFrameQueue->PutItem(queued)) {
        // Aborted while the queue was full: the frame is still ours.
        fMovieQueueFill.fetch_sub(1);
        fMovieQueueRefused.fetch_add(1, std::memory_order_relaxed);
        if (!queued->InMovie) queued->Frame.FreeAndNull();
        delete queued;
        return;
    }
    std::int32_t peak = fMovieQueuePeak.load(std::memory_order_relaxed);
    while (fill > peak && !fMovieQueuePeak.compare_exchange_weak(peak, fill)) {
    }
    fMovieFramesQueued.fetch_add(1, std::memory_order_relaxed);
    // Only a queued frame counts.
    ++s.FramesCollected;
    if (counted && s.FramesCollected >= s.MovieSettings.MovieOptions.FrameCount) fStopFrameCapture.Set();
    // The series' next exposure may start; this frame may be its last.
    if (timeLapse) {
        timeLapseDone.Queued = true;
        timeLapseDone.Release();
    }
    fMovieCallbackNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
    fMovieCallbackCpuNanoseconds.fetch_add(ThreadNanoseconds() - cpuStart, std::memory_order_relaxed);
}

int TZorvikCamera::TimeLapseExposureStatus() {
    TZorvikExposureStatus status{};
    std::uint32_t arrived = 0;
    if (!qv_exp_check_status(fHandle, &status, &arrived)) {
        qv_error_code();
        return -1;
    }
    return static_cast<std::uint16_t>(status) & 7;
}

void TZorvikCamera::EndAbortedMovie() {
    StopTimers();
    // The abort also releases a callback that waits for room in the queue, so
    // that the deregistration (which waits for running callbacks) can return.
    const bool workerIdle = StopMovieWorker();
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    WaitForMovieCallbacks();
    SignalMovieStatus(msComplete);
    if (!EndDriverAcquisition(qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)))
        KeepFromDriver(fMovieCaptureState.Stream);
    // a worker still busy keeps the movie it works on
    if (workerIdle) fFrameProcessingThread->FreeMovieResources();
    FreeMovieStream();
    fMovieCaptureState.Context = nullptr;
    fCameraStates.Exclude(csAcquiring);
    fCameraStates.Exclude(csMovie);
    SignalMovieChange();
}

void TZorvikCamera::FinishMovieCapture(std::uint64_t Movie) {
    // A worker that let go late queued this: its movie goes now.
    ReleaseWorkerHeldMovie();
    // A completion of an ended movie (aborted by Close, or replaced): nothing to do.
    if (!fCameraStates.Contains(csMovie) || Movie != fMovie) return;
    if (fAbortFrameCapture.IsSet()) {
        EndAbortedMovie();
        RestartLiveView();
        return;
    }
    if (!fStopFrameCapture.IsSet()) return;
    StopTimers();
    // The worker has drained the queue and finished. A callback that came in
    // before the stop may still wait for room in a full queue: the abort event
    // releases it (its frame is dropped), so that the deregistration, which
    // waits for running callbacks, returns.
    fAbortFrameCapture.Set();
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    ReportFinalMovieFigures();
    SignalMovieStatus(msComplete);
    TMovieCaptureState& s = fMovieCaptureState;
    const bool ended = EndDriverAcquisition(IsTimeLapse(s.MovieSettings)
                                                ? qv_exp_finish_seq(fHandle, s.Stream, 0)
                                                : qv_exp_stop_cont(fHandle, TZorvikCCSAbortMode::HaltCloseShutter));
    if (!ended) KeepFromDriver(s.Stream);
    fCameraStates.Exclude(csAcquiring);
    fCameraStates.Exclude(csMovie);
    SignalMovieChange();
    TFrameContext context;
    context.CallContext = s.Context;
    context.Metadata = s.Metadata;
    context.FrameInterval = fFrameProcessingThread->FrameInterval();
    const bool memoryStopped = fFrameProcessingThread->MemoryStopped() || fMovieCallbackOutOfMemory.load();
    const std::int32_t failure = fMovieCallbackFailure.load();
    const std::int32_t code = fMovieCallbackErrorCode.load();
    TArray movie = fFrameProcessingThread->GetMovie();
    const std::int64_t frames = movie.IsAllocated() ? movie.ZSize() : 0;
    bool handled = false;
    if (movie.IsAllocated()) fOnMovie.Send(this, movie, context, handled);
    if (handled)
        s.Metadata = nullptr;  // went with the movie
    else
        movie.FreeAndNull();
    FreeMovieStream();
    s.Context = nullptr;
    const std::string function =
        failure >= 0 ? ZorvikFunctionName(static_cast<TZorvikFunction>(failure)) : std::string();
    if (frames == 0) {
        std::string text = LoadResString(SMovieFailedNoFrame);
        if (failure >= 0)
            text = Format(LoadResString(SMovieFailedDriver), {function, code});
        else if (memoryStopped)
            text = LoadResString(SMovieFailedMemory);
        ShowWarning(LoadResString(SMovieFailedTitle), text);
    } else if (failure >= 0) {
        ShowWarning(LoadResString(SMovieMemoryTitle), Format(LoadResString(SMovieDriverText), {function, code, frames}));
    } else if (memoryStopped) {
        ShowWarning(LoadResString(SMovieMemoryTitle), Format(LoadResString(SMovieMemoryText), {frames}));
    }
    RestartLiveView();
}

void TZorvikCamera::ReportFinalMovieFigures() {
    // The worker is idle and no callback runs: the figures are final. The
    // last progress report may be up to 500 ms older.
    if (fMovieExchangeLock.Wait(0) != WAIT_OBJECT_0) return;
    fMovieExchangeData.FramesCollected = fFrameProcessingThread->FramesCollected();
    fMovieExchangeData.FramesMissed = fMovieFramesMissed.load();
    fMovieExchangeLock.Release();
    UpdateMoviePreview();
}

void TZorvikCamera::UpdateMoviePreview() {
    if (fMovieExchangeLock.Wait(0) != WAIT_OBJECT_0) return;
    fMovieExchangeData.PreviewEnabled = fMoviePreview->Enabled();
    TMovieExchangeData copy = fMovieExchangeData;
    copy.MovieSettings.FrameSettings.StartTime = fMovieCaptureState.MovieSettings.FrameSettings.StartTime;
    copy.PreviewFrame = TArray::Null();
    if (fMovieExchangeData.PreviewFrame.IsAllocated() && copy.PreviewEnabled) {
        try {
            copy.PreviewFrame = fMovieExchangeData.PreviewFrame.DupCopy();
        } catch (const Exception&) {
            copy.PreviewFrame = TArray::Null();
        }
    }
    fMovieExchangeLock.Release();
    SignalMoviePreview(copy);
    // A handler that took the frame left the record's field empty.
    copy.PreviewFrame.FreeAndNull();
}

void TZorvikCamera::SignalMovieTimePip() { fOnMovieTimePip.Send(this, Now() - fTimePip); }

void TZorvikCamera::MovieTimerTick(TObject*) {
    if (fMovieTimerTicksLeft > 1) {
        --fMovieTimerTicksLeft;
        return;
    }
    StopMovieCapture();
}

void TZorvikCamera::TimePipTimerTick(TObject*) { SignalMovieTimePip(); }

// ---- auto exposure ----------------------------------------------------------------

std::int32_t TZorvikCamera::AskInsufficientLight() {
    TTaskDialog dialog = CreateZorvikTaskDialog();
    dialog.MainIcon = TTaskDialogIcon::Warning;
    dialog.Title = LoadResString(SInsufficientLightTitle);
    dialog.Text = LoadResString(SInsufficientLightText);
    dialog.UseCommandLinks = true;
    dialog.Buttons = {{0, LoadResString(SInsufficientLightRetry), LoadResString(SInsufficientLightRetryHint)},
                      {1, LoadResString(SInsufficientLightIgnore), LoadResString(SInsufficientLightIgnoreHint)},
                      {2, LoadResString(SInsufficientLightQuit), LoadResString(SInsufficientLightQuitHint)}};
    dialog.DefaultButton = 0;  // Retry
    const int result = ExecuteTaskDialog(dialog);
    return result >= 0 && result <= 2 ? result : 2;
}

void TZorvikCamera::AutoExpose(std::int32_t AProfile) {
    // The run processes messages: whatever they do, the camera outlives it
    // (see Dispose); a camera disposed of meanwhile goes once the run is over.
    struct TRun {
        TZorvikCamera* Camera;
        ~TRun() {
            if (--Camera->fRunDepth == 0 && Camera->fFreeAfterRun) delete Camera;
        }
    };
    ++fRunDepth;
    TRun run{this};
    try {
        DoAutoExpose(AProfile);
    } catch (const EZorvik& e) {
        e.Show();
    }
}

void TZorvikCamera::Dispose(std::unique_ptr<TZorvikCamera> Camera) {
    if (!Camera || Camera->fRunDepth == 0) return;
    // Inside one of its runs: the run was told to quit (Close, Abort) and frees
    // the camera when it returns. Its owner is gone by then.
    Camera->fSystem = nullptr;
    Camera->fAutoExposeQuit = true;
    Camera->fFreeAfterRun = true;
    Camera.release();
}

bool TZorvikCamera::AutoExposeFrame(const TFrameSettings& Frame, std::uint32_t Exposure, const TArray& Image) {
    std::uint32_t bytes = 0;
    if (!qv_exp_setup_seq(fHandle, 1, 1, &Frame.StreamROI, static_cast<std::int16_t>(Frame.ZorvikTrigger), Exposure,
                          &bytes))
        throw EZorvikStartAutoExposeFail(this, TZorvikFunction::fn_exp_setup_seq);
    if (bytes == 0 || bytes != Image.DataSize())
        throw EZorvikStartAutoExposeFail(this, TZorvikFunction::fn_exp_setup_seq);
    if (!qv_exp_start_seq(fHandle, Image.Data()))
        throw EZorvikStartAutoExposeFail(this, TZorvikFunction::fn_exp_start_seq);
    for (;;) {
        // The windows stay responsive; a Close or Abort meanwhile ends the run.
        ProcessMessages();
        if (fAutoExposeQuit) {
            if (!qv_exp_abort(fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) qv_error_code();
            return false;
        }
        TZorvikExposureStatus status{};
        std::uint32_t arrived = 0;
        if (!qv_exp_check_status(fHandle, &status, &arrived))
            throw EZorvikStartAutoExposeFail(this, TZorvikFunction::fn_exp_check_status);
        const auto code = static_cast<std::uint16_t>(static_cast<std::uint16_t>(status) & 7);
        if (code == 3) return true;
        if (code == 0 || code == 4)
            throw EZorvikAutoExposeStatusFail(TZorvikFunction::fn_exp_check_status,
                                              static_cast<TZorvikExposureStatus>(code));
        fTerminate.Wait(AutoExposePollMs);
    }
}

void TZorvikCamera::DoAutoExpose(std::int32_t Profile) {
    if (IsAcquiring() || !IsOpen()) return;
    StopLiveView();
    auto* exposureParam =
        dynamic_cast<TZorvikParamExposureTime*>(fParams->FindParam(TZorvikParamExposureTime::Identity));
    TArray image;
    fAutoExposeQuit = false;
    try {
        if (!ReleaseDriverHeldStreams()) throw EZorvikStartAutoExposeFail(this, TZorvikFunction::fn_exp_abort);
        fParams->Apply(Profile);
        fPostProcessing->Apply(false);
        const TFrameSettings frame = GetFrameSettings(fParams.get(), Profile, fkImage);
        const TSize size = frame.StreamROI.GetBinnedSize();
        try {
            image = TArray::Create(dtUInt16, 1, size.cx, size.cy);
        } catch (const EOutOfMemory&) {
            throw EZorvikStreamAllocationFail(std::int64_t(size.cx) * size.cy * 2);
        }
    } catch (...) {
        RestartLiveView();
        throw;
    }
    fCameraStates.Include(csAcquiring);
    fCameraStates.Include(csAutoExpose);
    SignalAutoExposeChange();
    bool exposing = false;  // a frame was started and has not come in
    struct TEnd {
        TZorvikCamera* Camera;
        TArray& Image;
        bool& Exposing;
        ~TEnd() {
            // A run ended by an error or a quit may leave a frame in exposure:
            // its memory goes only once the driver has let go.
            if (Exposing && Camera->IsOpen() &&
                !qv_exp_abort(Camera->fHandle, TZorvikCCSAbortMode::HaltCloseShutter)) {
                qv_error_code();
                Camera->KeepFromDriver(Image);
            }
            Image.FreeAndNull();
            Camera->fCameraStates.Exclude(csAcquiring);
            Camera->fCameraStates.Exclude(csAutoExpose);
            Camera->SignalAutoExposeChange();
            Camera->RestartLiveView();
        }
    } end{this, image, exposing};
    TBusyCursor busy(TBusyCursorKind::HourGlass);

    const TFrameSettings frame = GetFrameSettings(fParams.get(), Profile, fkImage);
    std::int32_t offset = 0;
    std::int32_t bits = 14;  // a camera without readout parameter
    if (ReadoutOffset(fParams.get(), Profile, offset)) {
        bits = 0;
        for (std::uint32_t full = std::uint32_t(ReadoutFullScale(fParams.get(), Profile)) + 1; full > 1; full >>= 1)
            ++bits;
    } else {
        offset = 0;
    }
    const std::int64_t range = std::int64_t(1) << bits;
    // The target stays below the saturation ceiling whatever the settings hold.
    const std::int64_t targetPercent = fSystem ? std::clamp<std::int64_t>(fSystem->AutoExposeTarget(), 1, 94) : 50;
    const std::int64_t lowLightPercent = fSystem ? fSystem->AutoExposeLowLightThreshold() : 110;
    const std::int64_t ceiling = range * 95 / 100;
    const std::int64_t target = range * targetPercent / 100;
    const std::int64_t lowLight = std::int64_t(offset) * lowLightPercent / 100;

    std::uint32_t start = 500;
    bool microseconds = false;
    if (fParams->NativeParams().Contains(TZorvikNativeParam::ExposureResolution)) {
        auto resolution = TZorvikExposureResolution::OneMilliSec;
        if (exposureParam && exposureParam->SupportedUnits().Contains(tuMicroSec)) {
            start = 500000;
            microseconds = true;
            resolution = TZorvikExposureResolution::OneMicroSec;
        }
        if (!SetExposureResolution(resolution)) throw EZorvikStartAutoExposeFail(this, TZorvikFunction::fn_set_param);
    }

    std::uint32_t exposure = start;
    bool done = false, quit = false, ignoreLowLight = false;
    std::int64_t measured = 0;
    for (int trial = 0; !done && !quit; ++trial) {
        if (trial == MaxAutoExposeTrials || fAutoExposeQuit) {
            if (fAutoExposeQuit) return;
            throw EZorvik(LoadResString(SAutoExposeSaturated), LoadResString(SAutoExposeSaturatedTitle));
        }
        exposing = true;
        if (!AutoExposeFrame(frame, exposure, image)) return;
        exposing = false;
        const TColorOptions& color = frame.Color;
        if (color.Capable && !frame.StreamROI.IsBinned() && (color.Output == coColor || color.Output == coMono))
            ApplyColorBalanceBayer(image, color.Balance, color.Balance.fDivisor, color.ADCOffset, color.Layout);
        TZorvikMultiChannelHistogram histogram;
        histogram.CreateHistogram(image, TRect{}, bits, bits, false);
        measured = std::uint16_t(histogram.fGlobalPercentileHi);
        bool saturated = measured >= ceiling;
        if (measured < lowLight && !ignoreLowLight) {
            switch (AskInsufficientLight()) {
            case 0:
                exposure = start;
                continue;
            case 1:
                ignoreLowLight = true;
                break;
            default:
                quit = true;
                continue;
            }
        }
        done = !saturated;
        if (!done) {
            // Saturated even at the shortest exposure: halving cannot help.
            if (exposure == 0)
                throw EZorvik(LoadResString(SAutoExposeSaturated), LoadResString(SAutoExposeSaturatedTitle));
            exposure /= 2;
        }
    }
    // Quit by the user, or by an Abort or Close meanwhile (which cleared the
    // parameters of a closed camera).
    if (quit || fAutoExposeQuit || !exposureParam) return;
    if (measured <= offset) {
        ShowWarning(LoadResString(SAutoExposeNoSignalTitle), LoadResString(SAutoExposeNoSignal));
        return;
    }
    const std::int64_t next = ((target - offset) * std::int64_t(exposure)) / (measured - offset);
    exposureParam->SetValue(Profile, next * (microseconds ? 1000 : 1000000));
}

// ---- live view: main thread -----------------------------------------------------

void TZorvikCamera::DiscardColorPatches() {
    FreePatch(fLiveViewColorPatch);
    FreePatch(fWorkerPatch);
    fLiveViewPayload.ColorPatch = TColorPatch{};
}

void TZorvikCamera::FreeLiveViewBuffers() {
    std::free(fLiveViewPayload.Stream);
    fLiveViewPayload.Stream = nullptr;
    fLiveViewPayload.StreamSize = 0;
    fLiveViewCBRawImage.FreeAndNull();
    fLiveViewPayload.RawImage = TArray::Null();
    fLiveViewPayload.StreamImageTemplate = TArray::Null();
    // a frame never delivered (the live view paused first) may still be shown
    // as the sensor image
    EndSensorSharing(fLiveViewPayload.StreamImage, false);
    fLiveViewPayload.StreamImage.FreeAndNull();
    std::lock_guard<std::mutex> lock(fSpareLock);
    for (TArray& spare : fSpareImages) spare.FreeAndNull();
}

void TZorvikCamera::WaitLiveViewIdle() {
    // The callback clears the idle event before it sets the data lock, the
    // thread sets it after clearing the lock: a set lock means "wait".
    while (fLiveViewDataLock.IsSet()) {
        if (WaitForAny({&fTerminate, &fLiveViewIdle}, INFINITE) != WAIT_OBJECT_0 + 1) return;
    }
}

void TZorvikCamera::StartLiveView() {
    if (!fLiveView->Enabled() || fCameraStates.Contains(csAcquiring) || fCameraStates.Contains(csLive)) return;
    if (!IsOpen()) return;
    fParams->Apply(1);
    fPostProcessing->Apply(false);
    fLiveViewCameraFrameRate.Reset();
    fLiveViewDisplayFrameRate.Reset();
    fCameraStates.Include(csLive);
    try {
        if (!ReleaseDriverHeldStreams()) throw EZorvikStartLiveViewFail(this, TZorvikFunction::fn_exp_abort);
        FreeLiveViewBuffers();
        TLiveViewPayload& p = fLiveViewPayload;
        p.Frame = GetFrameSettings(fParams.get(), 1, fkImage);
        p.HistogramOptions = GetHistogramOptions(fParams.get(), fLiveView.get(), 1);
        const TPixelMask mask = GetPixelMask(fLiveView.get());
        p.PixelMask.Enabled = mask.Enabled;
        p.PixelMask.Threshold = mask.Threshold;
        FreePatch(fWorkerPatch);
        p.ColorPatch = TColorPatch{};
        const TSize sensorSize = p.Frame.SensorROI.GetBinnedSize();
        const TSize streamSize = p.Frame.StreamROI.GetBinnedSize();
        KeepOrCreate(fSensorImage, dtColor16, sensorSize);
        p.SensorImage = fSensorImage;
        if (p.PixelMask.Enabled) KeepOrCreate(p.PixelMask.Mask, dtUInt1, sensorSize);
        TDataType streamType = dtUInt16;
        if (p.Frame.Color.Capable && !p.Frame.StreamROI.IsBinned() && p.Frame.Color.Output == coColor) {
            streamType = dtColor16;
            if (fLiveViewColorPatch.Recalibrate) {
                // The live view takes the patch over and measures it on its first frame.
                p.ColorPatch = fLiveViewColorPatch;
                fLiveViewColorPatch = TColorPatch{};
            }
        } else {
            FreePatch(fLiveViewColorPatch);
        }
        p.StreamImageTemplate = TArray::CreateTemplate(streamType, 1, streamSize.cx, streamSize.cy);
        p.Histograms = false;
        fLiveView->ResetWritePending();

        if (!qv_cam_register_callback_ex(fHandle, TZorvikCallbackEvent::EoF, &LiveViewCallbackEntry, this))
            throw EZorvikStartLiveViewFail(this, TZorvikFunction::fn_cam_register_callback_ex);
        try {
            if (!SetExposureResolution(p.Frame.ZorvikTimeUnit))
                throw EZorvikStartLiveViewFail(this, TZorvikFunction::fn_set_param);
            std::uint32_t frameBytes = 0;
            if (!qv_exp_setup_cont(fHandle, 1, &p.Frame.StreamROI, p.Frame.ZorvikSyntheticTrigger, p.Frame.ZorvikTime,
                                   &frameBytes, TZorvikCircularMode::Overwrite))
                throw EZorvikStartLiveViewFail(this, TZorvikFunction::fn_exp_setup_cont);
            // The callback copies whole raw images out of the stream: the driver's
            // frame must be exactly one.
            const std::int64_t rawBytes = std::int64_t(streamSize.cx) * streamSize.cy * 2;
            if (frameBytes == 0 || frameBytes != rawBytes)
                throw EZorvikStartLiveViewFail(this, TZorvikFunction::fn_exp_setup_cont);
            std::uint64_t size = std::uint64_t(p.Frame.ZorvikBuffers) * frameBytes;
            if (size > 0xFFFFFFFFull) size = (0xFFFFFFFFull / frameBytes) * frameBytes;
            p.Stream = std::calloc(size, 1);
            if (!p.Stream) throw EZorvikStreamAllocationFail(std::int64_t(size));
            p.StreamSize = static_cast<std::uint32_t>(size);
            // the driver's first writes into it fault a huge page per 2 MiB
            // where the system allows, not a small one per 4 KiB
            AdviseHugePages(p.Stream, std::int64_t(size));
            try {
                fLiveViewCBRawImage = TArray::Create(dtUInt16, 1, streamSize.cx, streamSize.cy);
            } catch (const EOutOfMemory&) {
                throw EZorvikTemporaryMemoryAllocationFail(rawBytes);
            }
            // The raw frame's memory moves between the callback and the thread
            // (see ProcessLiveViewFrame): the payload only describes it.
            p.RawImage = TArray::CreateTemplate(dtUInt16, 1, streamSize.cx, streamSize.cy);
            // The thread is idle (StopLiveView waited for it): hand it this live
            // view's balance and patch.
            fWorkerBalance = p.Frame.Color.Balance;
            fWorkerPatch = p.ColorPatch;
            p.ColorPatch.Patch = TChordTable{};
            fWorkerGeneration = ++fLiveViewGeneration;
            fHistogramsWanted.store(true);
            fLiveViewDataLock.Reset();
            // A delivery in progress (this start came from one of its
            // subscribers) keeps the output until its subscribers are done.
            if (fDelivering == 0) fLiveViewOutputLock.Reset();
            fLiveViewIdle.Set();
            fLiveViewPause.Reset();
            if (!qv_exp_start_cont(fHandle, p.Stream, p.StreamSize)) {
                fLiveViewPause.Set();
                throw EZorvikStartLiveViewFail(this, TZorvikFunction::fn_exp_start_cont);
            }
        } catch (...) {
            fLiveViewPause.Set();
            if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
            WaitLiveViewIdle();
            throw;
        }
    } catch (...) {
        FreeLiveViewBuffers();
        FreePatch(fWorkerPatch);
        fCameraStates.Exclude(csLive);
        throw;
    }
}

void TZorvikCamera::StopLiveView() {
    if (!fCameraStates.Contains(csLive)) return;
    ++fLiveViewGeneration;  // deliveries already queued send nothing
    fLiveViewPause.Set();
    const bool ended = EndDriverAcquisition(qv_exp_stop_cont(fHandle, TZorvikCCSAbortMode::HaltCloseShutter));
    if (!qv_cam_deregister_callback(fHandle, TZorvikCallbackEvent::EoF)) qv_error_code();
    // No callback runs any more: let the thread put down the frame in hand
    // before anything it reads is changed by a restart.
    WaitLiveViewIdle();
    // The driver may still stream into the buffer: it is kept until it lets go.
    if (!ended) {
        KeepFromDriver(fLiveViewPayload.Stream);
        fLiveViewPayload.StreamSize = 0;
    }
    fCameraStates.Exclude(csLive);
}

void TZorvikCamera::RecycleStreamImage(TArray& Image) {
    {
        std::lock_guard<std::mutex> lock(fSpareLock);
        if (Image.IsAllocated() && SameShape(Image, fLiveViewPayload.StreamImageTemplate))
            for (TArray& spare : fSpareImages)
                if (spare.IsFree()) {
                    spare = std::exchange(Image, TArray::Null());
                    return;
                }
    }
    Image.FreeAndNull();
}

void TZorvikCamera::EndSensorSharing(TArray& Image, bool Taken) {
    if (!fSensorShared) return;
    fSensorShared = false;
    fLiveViewPayload.SensorImage = fSensorImage;
    if (Image.IsFree() || !SameShape(Image, fSensorImage)) return;
    if (Taken) {
        fSensorImage.CopyDataFrom(Image);
    } else {
        // the frame's memory holds the sensor image's pixels: it stays as the
        // sensor image, and the old one goes where the frame would have gone
        void* frame = Image.Data();
        Image.SetData(fSensorImage.Data());
        fSensorImage.SetData(frame);
        fLiveViewPayload.SensorImage = fSensorImage;
    }
}

void TZorvikCamera::LiveViewNewFrame(std::uint64_t Generation) {
    // A delivery queued before a stop or a restart finds another number:
    // nothing to send. While a delivery runs the thread hands nothing on, so
    // a nested one (a subscriber pumping events) can only be such a one.
    if (Generation != fLiveViewGeneration || fDelivering > 0) return;
    if (fTerminate.IsSet() || fLiveViewPause.IsSet() || !fLiveViewOutputLock.IsSet()) return;
    TLiveViewPayload& p = fLiveViewPayload;
    // A frame of another shape than this live view's is dropped.
    if (!SameShape(p.StreamImage, p.StreamImageTemplate)) {
        EndSensorSharing(p.StreamImage, false);
        p.StreamImage.FreeAndNull();
        fLiveViewOutputLock.Reset();
        return;
    }
    // The frame leaves the payload for its delivery, together with the
    // buffers it is shown in (the sensor image, the mask): a subscriber that
    // stops or restarts live view changes the camera's payload and buffers,
    // never the frame it is handling.
    TZorvikMultiChannelHistogram roi = std::move(p.ROIHistogram), sensor = std::move(p.SensorHistogram);
    TLiveViewPayload frame = p;
    frame.ROIHistogram = std::move(roi);
    frame.SensorHistogram = std::move(sensor);
    p.ROIHistogram = TZorvikMultiChannelHistogram{};
    p.SensorHistogram = TZorvikMultiChannelHistogram{};
    p.StreamImage = TArray::Null();
    p.SensorImage = TArray::Null();
    TArray lentSensor = std::exchange(fSensorImage, TArray::Null());
    TArray lentMask = std::exchange(p.PixelMask.Mask, TArray::Null());
    const bool shared = std::exchange(fSensorShared, false);

    bool handled = false;
    bool wanted = true;
    ++fDelivering;
    try {
        fLiveView->SignalFrame(frame, handled);
        // before the thread may hand on the next frame: does anyone read its histograms?
        wanted = fLiveView->HistogramsWanted();
    } catch (...) {
        --fDelivering;
        if (!handled) frame.StreamImage.FreeAndNull();
        ReturnLentBuffers(lentSensor, lentMask);
        fLiveViewOutputLock.Reset();
        throw;
    }
    --fDelivering;

    TArray image = frame.StreamImage;
    if (shared && image.IsAllocated() && SameShape(image, lentSensor)) {
        // The frame was shown as the sensor image: the sensor image keeps it,
        // as the frame's own memory when no subscriber took the frame (the old
        // sensor image's memory then goes where the frame would have gone),
        // else as a copy.
        if (handled) {
            lentSensor.CopyDataFrom(image);
        } else {
            void* pixels = image.Data();
            image.SetData(lentSensor.Data());
            lentSensor.SetData(pixels);
        }
    }
    ReturnLentBuffers(lentSensor, lentMask);
    if (!handled) RecycleStreamImage(image);
    fDeliveredFrames.fetch_add(1, std::memory_order_relaxed);
    fHistogramsWanted.store(wanted);
    fLiveViewOutputLock.Reset();
    if (IsLive() && (fParams->WritePending() || fPostProcessing->WritePending() || fLiveView->WritePending())) {
        StopLiveView();
        try {
            StartLiveView();
        } catch (const EZorvik& e) {
            e.Show();
        }
    }
}

void TZorvikCamera::ReturnLentBuffers(TArray& Sensor, TArray& Mask) {
    // A restart meanwhile made buffers of its own: the sensor image takes the
    // last frame handed on when it has the same shape (a restart on a region
    // shows it around the region), and the lent ones go.
    if (fSensorImage.IsFree()) {
        fSensorImage = Sensor;
    } else {
        if (Sensor.IsAllocated() && SameShape(Sensor, fSensorImage)) fSensorImage.CopyDataFrom(Sensor);
        Sensor.FreeAndNull();
    }
    Sensor = TArray::Null();
    fLiveViewPayload.SensorImage = fSensorImage;
    if (fLiveViewPayload.PixelMask.Mask.IsFree()) fLiveViewPayload.PixelMask.Mask = Mask;
    else Mask.FreeAndNull();
    Mask = TArray::Null();
}

// ---- live view: driver thread ---------------------------------------------------

void TZorvikCamera::LiveViewCallbackEntry(void* Context) {
    if (Context) static_cast<TZorvikCamera*>(Context)->LiveViewFrameCallback();
}

void TZorvikCamera::LiveViewFrameCallback() {
    fCallbackFrames.fetch_add(1, std::memory_order_relaxed);
    if (WaitForAny({&fTerminate, &fLiveViewPause, &fLiveViewDataLock}, 0) != WAIT_TIMEOUT) {
        fDroppedFrames.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const std::int64_t start = NowNanoseconds();
    void* address = nullptr;
    if (!qv_exp_get_latest_frame(fHandle, &address) || !address) {
        qv_error_code();
        fDroppedFrames.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::memcpy(fLiveViewCBRawImage.Data(), address, std::size_t(fLiveViewCBRawImage.DataSize()));
    fLiveViewCameraFrameRate.Measure();
    fCopiedFrames.fetch_add(1, std::memory_order_relaxed);
    fCallbackNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
    fLiveViewIdle.Reset();
    fLiveViewDataLock.Set();
}

// ---- live view: worker thread ---------------------------------------------------

TArray TZorvikCamera::TakeStreamImage() {
    const TArray& templ = fLiveViewPayload.StreamImageTemplate;
    {
        std::lock_guard<std::mutex> lock(fSpareLock);
        for (TArray& spare : fSpareImages)
            if (spare.IsAllocated() && SameShape(spare, templ)) return std::exchange(spare, TArray::Null());
    }
    return NewFrame(templ);
}

void TZorvikCamera::ProcessLiveViewFrame() {
    const std::int64_t start = NowNanoseconds();
    TLiveViewPayload& p = fLiveViewPayload;
    const TFrameSettings& frame = p.Frame;
    TArray image = TakeStreamImage();
    if (image.IsFree()) return;  // no memory for this frame: dropped

    TArray& raw = fLiveViewCBRawImage;
    const TColorOptions& color = frame.Color;
    // A colour frame that will be handed on (the output lock is clear, and only
    // this thread sets it) is counted while it is decoded, in one pass.
    std::optional<TZorvikMultiChannelHistogram> counted;
    if (color.Capable && !frame.StreamROI.IsBinned() && (color.Output == coColor || color.Output == coMono)) {
        if (fWorkerPatch.Recalibrate && fWorkerPatch.Patch.Chords() && image.DataType() == dtColor16) {
            ProcessColorWithPatch(raw, image, fWorkerBalance, color.Layout, color.ADCOffset, fWorkerPatch.Patch);
            // measured once; the flag stays until a frame handed on reports it
            fWorkerPatch.Patch.FreeAndNull();
        } else if (image.DataType() == dtColor16 && !frame.TrueROI &&
                   WaitForAny({&fTerminate, &fLiveViewPause, &fLiveViewOutputLock}, 0) == WAIT_TIMEOUT &&
                   fHistogramsWanted.load() && SameShape(image, fSensorImage)) {
            // the output lock is clear: the sensor image is this thread's until
            // it hands the frame on, which is shown as the sensor image
            counted = NewLiveViewHistogram();
            if (!ProcessColorCounted(raw, image, fWorkerBalance, color.Layout, color.ADCOffset, *counted)) {
                counted.reset();
                ProcessColor(raw, image, fWorkerBalance, color.Layout, color.ADCOffset);
            }
        } else {
            ProcessColor(raw, image, fWorkerBalance, color.Layout, color.ADCOffset);
        }
    } else if (SameShape(image, raw)) {
        // The raw frame becomes the stream image and the stream image's memory
        // takes the next raw frame: the callback writes only after this thread
        // clears the data lock, so the exchange needs no copy.
        void* next = image.Data();
        image.SetData(raw.Data());
        raw.SetData(next);
    } else {
        image.CopyDataFrom(raw);
    }

    fProcessedFrames.fetch_add(1, std::memory_order_relaxed);

    // The histograms are counted only for a frame that is handed on.
    switch (WaitForAny({&fTerminate, &fLiveViewPause, &fLiveViewOutputLock}, 0)) {
    case WAIT_TIMEOUT:
        FillLiveViewPayload(image, counted ? &*counted : nullptr);
        break;
    case WAIT_OBJECT_0:
        image.FreeAndNull();
        break;
    default:
        // Paused or the main thread still shows the previous frame: dropped.
        RecycleStreamImage(image);
        break;
    }
    fWorkerNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
}

TZorvikMultiChannelHistogram TZorvikCamera::NewLiveViewHistogram() const {
    const TLiveViewPayload& p = fLiveViewPayload;
    TZorvikMultiChannelHistogram h;
    h.CreateHistogram(p.HistogramOptions.CameraBits, p.HistogramOptions.DisplayBits, p.HistogramOptions.LogarithmicBins);
    h.fPercentLo = p.HistogramOptions.PercentLow;
    h.fPercentHi = p.HistogramOptions.PercentHigh;
    // a white-balanced colour frame can exceed the camera's bits: its counts
    // and figures are of the values it holds
    h.fFitSamples = true;
    return h;
}

void TZorvikCamera::FillLiveViewPayload(TArray& StreamImage, TZorvikMultiChannelHistogram* Counted) {
    TLiveViewPayload& p = fLiveViewPayload;
    const TFrameSettings& frame = p.Frame;
    const bool colorImage = StreamImage.DataType() == dtColor16;
    // The histograms only when a subscriber reads them (a Counted frame was
    // counted because one does).
    const bool count = Counted || fHistogramsWanted.load();
    p.SensorData = colorImage ? sdColor : sdMono;
    auto makeHistogram = [&](const TArray& Image, const TRect& Area) {
        TZorvikMultiChannelHistogram h = NewLiveViewHistogram();
        h.ComputeHistograms(Image, Area);
        return h;
    };
    const TArray& sensor = fSensorImage;
    p.ROIHistogram = TZorvikMultiChannelHistogram{};
    p.SensorHistogram = TZorvikMultiChannelHistogram{};
    if (frame.TrueROI) {
        // The stream covers the (colour-aligned) stream region: place it at
        // that region's origin on the sensor image.
        const TPoint origin = frame.StreamROI.GetBinnedOrigin();
        if (colorImage)
            RGB48At(StreamImage, sensor, origin.x, origin.y);
        else
            MonoToRGB48At(StreamImage, sensor, origin.x, origin.y);
        if (p.PixelMask.Enabled) CreateSaturationMask(sensor, p.PixelMask.Threshold, p.PixelMask.Mask);
        if (count) {
            p.ROIHistogram = makeHistogram(StreamImage, TRect{});
            p.SensorHistogram = makeHistogram(sensor, TRect{});
        }
        p.SensorImage = sensor;
    } else {
        // One pass over the frame: each block is counted, then placed on the
        // sensor image while it is still in the cache (a Counted frame was
        // counted as it was decoded). A colour frame that covers the sensor is
        // shown as the sensor image itself, without a copy.
        TZorvikMultiChannelHistogram histogram;
        if (count) histogram = Counted ? std::move(*Counted) : NewLiveViewHistogram();
        fSensorShared = colorImage && SameShape(StreamImage, sensor);
        if (fSensorShared) {
            if (count && !Counted) histogram.ComputeHistograms(StreamImage, TRect{});
        } else if (colorImage) {
            if (count) histogram.ComputeHistograms(StreamImage, TRect{});
            RGB48At(StreamImage, sensor, 0, 0);
        } else if (count) {
            histogram.ComputeHistograms(StreamImage, [&](std::int64_t First, std::int64_t Count) {
                MonoToRGB48Range(StreamImage, sensor, First, Count);
            });
        } else {
            MonoToRGB48Range(StreamImage, sensor, 0, StreamImage.PixelsPerFrame());
        }
        p.SensorImage = fSensorShared ? StreamImage : sensor;
        if (p.PixelMask.Enabled) CreateSaturationMask(StreamImage, p.PixelMask.Threshold, p.PixelMask.Mask);
        p.SensorHistogram = std::move(histogram);
        if (count && !frame.UserROI.IsNull())
            p.ROIHistogram = makeHistogram(StreamImage, frame.UserROI.TranslateToRect());
    }
    p.Histograms = count;
    p.Frame.Color.Balance = fWorkerBalance;
    // the balance measured on the patch goes out with the first frame handed on after it
    p.ColorPatch.Recalibrate = fWorkerPatch.Recalibrate && !fWorkerPatch.Patch.Chords();
    if (p.ColorPatch.Recalibrate) fWorkerPatch.Recalibrate = false;
    // a frame never delivered (its delivery was dropped) goes before this one takes its place
    if (p.StreamImage.IsAllocated()) RecycleStreamImage(p.StreamImage);
    p.StreamImage = std::exchange(StreamImage, TArray::Null());
    p.CameraFrameRate = fLiveViewCameraFrameRate.GetRate();
    p.DisplayFrameRate = fLiveViewDisplayFrameRate.Measure();
    // The payload is the main thread's from here until its delivery ends.
    fLiveViewOutputLock.Set();
    TThread::Queue(TThread::CurrentThread(), [this, g = fWorkerGeneration] { LiveViewNewFrame(g); });
    fHandedOnFrames.fetch_add(1, std::memory_order_relaxed);
    if (count) fCountedFrames.fetch_add(1, std::memory_order_relaxed);
}
