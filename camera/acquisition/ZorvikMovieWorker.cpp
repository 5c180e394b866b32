#include "camera/acquisition/ZorvikMovieWorker.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "camera/acquisition/FrameOperations.h"
#include "camera/acquisition/ZorvikCaptureHelpers.h"
#include "camera/driver/ZorvikExceptions.h"
#include "core/MemoryUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"

namespace {

// The share of the free memory a list-built movie may take (it needs the
// same again for its array).
constexpr double MovieListMemoryShare = 0.45;

// How often (ms) the idle worker looks whether a count held back may be sent.
constexpr std::uint32_t PendingProgressPoll = 50;
// How long the last count of a movie waits for the main thread to finish
// reading the figures (it takes them only briefly); the recorder reads the
// final figures itself as well.
constexpr std::uint32_t FinalProgressWait = 1000;

}  // namespace

TZorvikMovieWorker::TZorvikMovieWorker(TZorvikMovieShared& Shared, THooks Hooks)
    : TThread(false), fShared(Shared), fHooks(std::move(Hooks)) {}

TZorvikMovieWorker::~TZorvikMovieWorker() {
    Terminate();
    WaitFor();
    FreeMovieResources();
}

// Main thread, while the worker is idle: the next movie.
void TZorvikMovieWorker::Setup(const TMovieCaptureState& State, std::uint64_t Movie) {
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
    fProgressReported = fProgressPending = false;
    TMovieExchangeData& x = fShared.Exchange;
    x.FramesCollected = 0;
    x.FramesMissed = 0;
    x.MovieSettings = State.MovieSettings;
    x.PreviewFrame.FreeAndNull();
    const TMovieOptions& options = State.MovieSettings.MovieOptions;
    if (IsCountedMovie(State.MovieSettings) || options.Method == mmCircular) {
        const TArray& t = State.OutputTemplate;
        const std::int64_t frames = std::clamp<std::int64_t>(options.FrameCount, 1, INT32_MAX);
        // Not cleared: every plane the movie keeps is written by a frame (it
        // is cut to its frames), and the planes kept from the last movie
        // (KeptPlaneBytes) would otherwise be cleared here, on the main thread.
        TArray movie = TArray::CreateTemplate(t.DataType(), 1, t.XSize(), t.YSize(), std::int32_t(frames), 1);
        try {
            movie.SetData(AllocBlockUnfilled(movie.MemorySize()));
        } catch (const EOutOfMemory&) {
            throw EZorvikMovieAllocationFail(State.MovieSettings);
        }
        fFinalMovie = movie;
        // The new memory is made ready by the camera's page thread, ahead of
        // the frames, not by the main thread before the start.
    }
}

// Main thread, while the worker is idle: hands the finished movie over.
TArray TZorvikMovieWorker::GetMovie() {
    StopPreparing();
    TArray movie = std::exchange(fFinalMovie, TArray::Null());
    FreeMovieResources();
    return movie;
}

// Main thread, while the worker is idle (or the worker itself).
void TZorvikMovieWorker::FreeMovieResources() {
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
    while (TQueuedFrame* frame = fShared.Queue.PeekItem()) {
        fShared.QueueFill.fetch_sub(1);
        if (!frame->InMovie) frame->Frame.FreeAndNull();  // else a plane of the movie
        delete frame;
    }
}

// Main thread, while the worker is idle: the mean time between the frames
// stored, by their time stamps (ns); 0 with fewer than two.
std::int64_t TZorvikMovieWorker::FrameInterval() const {
    if (fStampedFrames < 2 || fLastStamp <= fFirstStamp) return 0;
    return (fLastStamp - fFirstStamp) / (fStampedFrames - 1);
}

void TZorvikMovieWorker::Execute() {
    TZorvikMovieShared& m = fShared;
    // Woken for each frame queued: it lets the callback finish first.
    YieldToFrameThreads(0);
    for (;;) {
        if (WaitForAny({&m.Shutdown, &m.Start}, INFINITE) != WAIT_OBJECT_0 + 1) return;
        if (m.WaitHook) m.WaitHook();
        const TWaitResult r = WaitForAny({&m.Shutdown, &m.Abort, &m.Stop, m.Queue.NotEmptyEvent()},
                                         fProgressPending ? PendingProgressPoll : INFINITE);
        if (r == WAIT_TIMEOUT) {
            SendPendingProgress();
            continue;
        } else if (r == WAIT_OBJECT_0 + 3) {
            if (!m.Abort.IsSet()) {
                if (TQueuedFrame* frame = m.Queue.PeekItem()) Process(frame);
                continue;  // the start event is still set: on to the next frame
            }
        } else if (r == WAIT_OBJECT_0 + 2) {
            if (!m.Abort.IsSet()) Drain();
        } else if (r != WAIT_OBJECT_0 + 1) {
            return;  // shutdown, or the events closed
        }
        m.Start.Reset();
        // Idle before the completion is queued: the recorder touches this
        // worker's movie only once it is idle.
        const std::uint64_t movie = fMovie;
        m.WorkerIdle.Set();
        Queue([this, movie] { fHooks.Done(movie); });
    }
}

void TZorvikMovieWorker::Drain() {
    TZorvikMovieShared& m = fShared;
    if (!m.Queue.IsEmpty()) {
        // Stopped before the worker took a frame (a short movie, the worker
        // behind the camera): the movie was acquired all the same, and its
        // status moves on in order.
        if (std::exchange(fFirstFrame, false)) Queue([this] { fHooks.Status(msAcquiring); });
        Queue([this] { fHooks.Status(msProcessing); });
    }
    // A callback that looked at the stop before it was set may still queue
    // its frame: the movie ends only when none runs.
    for (;;) {
        while (!m.Abort.IsSet()) {
            TQueuedFrame* frame = m.Queue.PeekItem();
            if (!frame) break;
            Process(frame);
        }
        if (m.Abort.IsSet() || (m.CallbacksRunning.load() == 0 && m.Queue.IsEmpty())) break;
        WaitForAny({&m.Abort, m.Queue.NotEmptyEvent()}, 1);
    }
    // A count held back goes out before the movie is finished, which may take
    // a while: the figures shown meanwhile are what was stored.
    if (fProgressPending && !m.Abort.IsSet()) SendProgress(nullptr, 0, FinalProgressWait);
    fProgressPending = false;
    if (!m.Abort.IsSet()) FinishMovie();
}

void TZorvikMovieWorker::Process(TQueuedFrame* Queued) {
    const std::int64_t start = NowNanoseconds();
    // However it ends, the frame is done with: a ring's callback may write
    // its plane again.
    struct TDone {
        std::atomic<std::int64_t>& Count;
        ~TDone() { Count.fetch_add(1, std::memory_order_release); }
    } done{fShared.FramesDone};
    fShared.QueueFill.fetch_sub(1);
    if (fFirstFrame) {
        fFirstFrame = false;
        Queue([this] { fHooks.Status(msAcquiring); });
    }
    TArray frame = Queued->Frame;
    const std::int64_t timeStamp = Queued->FrameInfo.TimeStamp;
    const bool inMovie = Queued->InMovie;
    delete Queued;
    const TFrameSettings& settings = fState.MovieSettings.FrameSettings;
    const std::int64_t collected = fFramesCollected;
    struct TStamp {
        TZorvikMovieWorker& Thread;
        std::int64_t Collected, Stamp;
        ~TStamp() {
            if (Thread.fFramesCollected > Collected) Thread.NoteStamp(Stamp);
        }
    } stamp{*this, collected, timeStamp};
    if (inMovie) {
        // Already in its plane (the callback never does this for frames
        // that are decoded).
        StorePlane(frame);
        ReportProgress(frame, timeStamp);
        fShared.FramesStored.fetch_add(1, std::memory_order_relaxed);
        fShared.WorkerNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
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
                fShared.Pages.Give(frame);
                return;  // no memory for this frame: it is dropped
            }
        }
        const TColorOptions& color = settings.Color;
        ::ProcessColor(frame, output, color.Balance, color.Layout, color.ADCOffset);
        fShared.Pages.Give(frame);
        frame = output;
    }
    const TArray stored = Store(frame);
    if (stored.IsAllocated()) ReportProgress(stored, timeStamp);
    fShared.FramesStored.fetch_add(1, std::memory_order_relaxed);
    fShared.WorkerNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
}

// A frame stored with its time stamp: the first and the last one count.
void TZorvikMovieWorker::NoteStamp(std::int64_t TimeStamp) {
    if (fStampedFrames++ == 0) fFirstStamp = TimeStamp;
    fLastStamp = TimeStamp;
}

// After a frame is stored. The first frame is reported at once, the others at
// most every 500 ms; a count held back is sent when the 500 ms are over
// (SendPendingProgress), so the figures shown are never a frame behind for
// longer, however slowly the frames come.
void TZorvikMovieWorker::ReportProgress(const TArray& Frame, std::int64_t TimeStamp) {
    const bool first = !fProgressReported;
    if (!first && !fStatusUpdateTimer.Expired()) {
        fProgressPending = true;
        return;
    }
    if (first) fStatusUpdateTimer.Reset();
    SendProgress(&Frame, TimeStamp);
}

// The worker is waiting for frames: sends a count held back once its time has come.
void TZorvikMovieWorker::SendPendingProgress() {
    if (fProgressPending && fStatusUpdateTimer.Expired()) SendProgress(nullptr, 0);
}

// The figures, and with Frame a preview of it (without, the last preview stays).
void TZorvikMovieWorker::SendProgress(const TArray* Frame, std::int64_t TimeStamp, std::uint32_t LockWaitMs) {
    if (fShared.ExchangeLock.Wait(LockWaitMs) != WAIT_OBJECT_0) {
        fProgressPending = true;  // the main thread is reading: next time
        return;
    }
    fProgressReported = true;
    fProgressPending = false;
    TMovieExchangeData& x = fShared.Exchange;
    x.FramesCollected = fFramesCollected;
    x.FramesMissed = fShared.FramesMissed.load();
    if (Frame) {
        x.FrameTime = TimeStamp;
        if (x.PreviewEnabled) {
            if (x.PreviewFrame.IsAllocated() && x.PreviewFrame.DataType() == Frame->DataType() &&
                x.PreviewFrame.XSize() == Frame->XSize() && x.PreviewFrame.YSize() == Frame->YSize()) {
                x.PreviewFrame.CopyDataFrom(*Frame);
            } else {
                x.PreviewFrame.FreeAndNull();
                try {
                    x.PreviewFrame = Frame->DupCopy();
                } catch (const Exception&) {
                    x.PreviewFrame = TArray::Null();
                }
            }
        }
    }
    fShared.ExchangeLock.Release();
    Queue([this] { fHooks.Progress(); });
}

// A frame the callback wrote into a plane of a counted or circular movie:
// it is counted where a copy would have gone (a plane that is not that
// place cannot come from the callback, which numbers its frames as this
// thread does; it would be copied there).
void TZorvikMovieWorker::StorePlane(const TArray& Frame) {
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

// Returns where the frame went (none when it was dropped).
TArray TZorvikMovieWorker::Store(TArray& Frame) {
    const TMovieOptions& options = fState.MovieSettings.MovieOptions;
    if (IsCountedMovie(fState.MovieSettings) || options.Method == mmCircular) {
        const bool counted = IsCountedMovie(fState.MovieSettings);
        if (counted && fFramesCollected >= fFinalMovie.ZSize()) {
            Recycle(Frame);
            return TArray::Null();
        }
        const TArray place = fFinalMovie.FrameArray(counted ? std::int32_t(fFramesCollected) : fNextIndex);
        PreparePlane(place);
        place.CopyDataFrom(Frame);
        ++fFramesCollected;
        if (!counted) {
            fFull = fFramesCollected >= fFinalMovie.ZSize();
            fNextIndex = (fNextIndex + 1) % fFinalMovie.ZSize();
        }
        fShared.Pages.Advance(fFramesCollected);
        Recycle(Frame);
        return place;
    }
    // The list and the final array each need every frame: stop in time
    // and keep what was collected.
    const double needed = double(fFramesCollected + 1) * double(Frame.DataSize()) * 2.0;
    if (fMemoryStopped ||
        needed > double(GetMemoryStatus().AvailablePhysical + fListBytes) * MovieListMemoryShare * 2.0) {
        fMemoryStopped = true;
        fShared.Stop.Set();
        Frame.FreeAndNull();
        return TArray::Null();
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
    return Frame;
}

// A frame stored by copy: a raw one goes back to the callback's pool, a
// decoded one is kept for the next frame.
void TZorvikMovieWorker::Recycle(TArray& Frame) {
    if (Frame.IsAllocated() && fSpareOutput.IsFree() && Frame.DataType() == fState.OutputTemplate.DataType() &&
        Frame.DataType() != dtUInt16) {
        fSpareOutput = std::exchange(Frame, TArray::Null());
        return;
    }
    fShared.Pages.Give(Frame);
}

void TZorvikMovieWorker::FinishMovie() {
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

void TZorvikMovieWorker::CutMovie(std::int32_t Frames) {
    StopPreparing();
    const TArray& m = fFinalMovie;
    try {
        fFinalMovie.ReallocData(m.DataType(), m.ChannelCount(), m.XSize(), m.YSize(), Frames, 1);
    } catch (const Exception&) {
        // The larger array still holds the frames; its last planes are cleared.
        const std::int64_t written = std::int64_t(Frames) * m.FrameSize();
        std::memset(static_cast<std::uint8_t*>(m.Data()) + written, 0, std::size_t(m.DataSize() - written));
    }
}

// Puts the ring in time order: plane k (the oldest) becomes plane 0.
void TZorvikMovieWorker::RotateRing() {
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

void TZorvikMovieWorker::BuildFromList() {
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
        if (fShared.WorkerHook) fShared.WorkerHook();
        if (fFinalMovie.IsAllocated() && z < fFinalMovie.ZSize())
            fFinalMovie.FrameArray(z++).CopyDataFrom(node->QueuedFrame.Frame);
        node->QueuedFrame.Frame.FreeAndNull();
        fBaseFrameNode = node->Next;
        delete node;
    }
    fLastFrameNode = nullptr;
    fListBytes = 0;
}
