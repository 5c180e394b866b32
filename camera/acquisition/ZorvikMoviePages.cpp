#include "camera/acquisition/ZorvikMoviePages.h"

#include <algorithm>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/MemoryUtils.h"
#include "platform/base/Exceptions.h"

namespace {

// Maps the pages of the thread's own new frame for writing: the first writes
// into new memory happen here, once.
const std::atomic<bool> Never{false};

void TouchFrame(TArray& Frame) { PreparePagesForWriting(Frame.Data(), Frame.DataSize(), Never); }

}  // namespace

void YieldToFrameThreads(int Nice) {
#ifdef __linux__
    // A batch thread does not take the processor from a running thread when
    // it wakes; a higher nice value gives it a smaller share beside them.
    // Both only lower the thread's claim, which needs no rights; where the
    // system refuses, the thread runs as it is.
    sched_param param{};
    if (sched_setscheduler(0, SCHED_BATCH, &param) != 0) {
        // stays a normal thread
    }
    if (Nice > 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Nice) != 0) {
        // keeps its nice value
    }
#else
    (void)Nice;
#endif
}

void PreparePlane(const TArray& Plane) {
    if (Plane.IsAllocated()) PreparePagesForWriting(Plane.Data(), Plane.DataSize(), Never);
}

TArray NewFrame(const TArray& Template) {
    TArray frame = Template;
    frame.SetData(nullptr);
    try {
        frame.AllocData();
    } catch (const Exception&) {
        return TArray::Null();
    }
    return frame;
}

std::int64_t HeadStartPlanes(std::int64_t Planes, double PlanesPerSecond, double FramesPerSecond) {
    if (Planes <= 0) return 0;
    // Made ready at R planes a second from a lead of H planes, plane k is
    // ready at (k - H) / R; the camera needs it at k / F. For every k up to
    // P: H >= P (1 - R / F). The thread is counted at a third of the pace it
    // had alone: it shares the cores with the camera's threads from now on,
    // and new memory comes at a pace that varies (a virtual machine's host).
    const double pace = PlanesPerSecond / 3;
    std::int64_t lead = Planes;
    if (pace > 0 && FramesPerSecond > 0) {
        const double share = 1 - pace / FramesPerSecond;
        lead = share <= 0 ? 0 : std::int64_t(double(Planes) * share) + 1;
    }
    return std::clamp<std::int64_t>(lead, std::min(Planes, TZorvikMoviePages::AheadPlanes), Planes);
}

bool LeadEnough(std::int64_t Planes, std::int64_t Ready, std::int64_t Elapsed, double PlanesPerSecond,
                double FramesPerSecond) {
    if (Ready >= Planes) return true;
    if (Ready < std::min(Planes, TZorvikMoviePages::AheadPlanes)) return false;
    if (Elapsed >= TZorvikMoviePages::LeadNanoseconds) return true;
    return PlanesPerSecond > 0 && Ready >= HeadStartPlanes(Planes, PlanesPerSecond, FramesPerSecond);
}

TZorvikMoviePages::~TZorvikMoviePages() {
    Stop();
    Clear();
}

void TZorvikMoviePages::Start(const TPlan& Plan) {
    Stop();
    {
        std::lock_guard<std::mutex> lock(fLock);
        // frames of another size wait in vain
        const bool same = fPlan.FrameTemplate.DataType() == Plan.FrameTemplate.DataType() &&
                          fPlan.FrameTemplate.XSize() == Plan.FrameTemplate.XSize() &&
                          fPlan.FrameTemplate.YSize() == Plan.FrameTemplate.YSize();
        if (!same) {
            for (TArray& frame : fReady) frame.FreeAndNull();
            fReady.clear();
        }
        fPlan = Plan;
        fAhead = Plan.PlaneBytes > 0 ? std::max(AheadPlanes, AheadBytes / Plan.PlaneBytes) : AheadPlanes;
        fWritten = 0;
        fPlanesReady.store(0, std::memory_order_relaxed);
        fStartedAt = fClock.load()->Now();
        fPaceFrom = 0;
        fPaceFromReady = 0;
        fOutOfMemory = false;
        fStreamGiven = false;
    }
    fColdFrames.store(0, std::memory_order_relaxed);
    fLatePlanes.store(0, std::memory_order_relaxed);
    fStopping.store(false);
    std::lock_guard<std::mutex> stopping(fStopLock);
    fThread = std::thread([this] { Run(); });
}

void TZorvikMoviePages::Stop() {
    std::lock_guard<std::mutex> stopping(fStopLock);
    if (!fThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStopping.store(true);
    }
    fWake.notify_all();
    fThread.join();
}

void TZorvikMoviePages::Clear() {
    std::lock_guard<std::mutex> lock(fLock);
    for (TArray& frame : fReady) frame.FreeAndNull();
    fReady.clear();
}

void TZorvikMoviePages::SetStream(void* Stream, std::int64_t Bytes) {
    {
        std::lock_guard<std::mutex> lock(fLock);
        fPlan.Stream = Stream;
        fPlan.StreamBytes = Stream ? Bytes : 0;
        fStreamGiven = true;
    }
    fWake.notify_one();
}

std::int64_t TZorvikMoviePages::Lead(double FramesPerSecond, bool& Enough) {
    Enough = true;
    const std::int64_t planes = Planes();
    if (planes <= 0 || !fThread.joinable()) return 0;
    const std::int64_t ready = fPlanesReady.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fAhead < planes) {
            // the whole movie within reach: the lead may be all of it
            fAhead = planes;
            fWake.notify_one();
        }
        if (fOutOfMemory) return ready;
    }
    // The pace once it shows: some planes, over a time a hitch does not fill.
    // It is timed here, from the first look that finds planes ready, so that
    // only the main thread reads the clock (a clock a test sets is read by
    // no thread of ours but the ones it paces).
    const std::int64_t now = fClock.load()->Now();
    if (fPaceFrom == 0 && ready > 0) {
        fPaceFrom = now;
        fPaceFromReady = ready;
    }
    double pace = 0;
    const std::int64_t sampled = ready - fPaceFromReady;
    if (fPaceFrom != 0 && sampled >= std::min(planes - fPaceFromReady, LeadSamplePlanes) && sampled > 0 &&
        now - fPaceFrom >= LeadSampleNanoseconds)
        pace = double(sampled) * 1e9 / double(now - fPaceFrom);
    Enough = LeadEnough(planes, ready, now - fStartedAt, pace, FramesPerSecond);
    return ready;
}

std::int32_t TZorvikMoviePages::LeadPercent() const {
    const std::int64_t planes = Planes();
    if (planes <= 0) return 0;
    const std::int64_t ready = fPlanesReady.load(std::memory_order_acquire);
    const std::int64_t first = std::min(planes, AheadPlanes);
    // the first few planes, then the time the lead may take
    std::int64_t percent = ready * 100 / std::max<std::int64_t>(planes, 1);
    if (ready >= first) {
        const std::int64_t elapsed = std::max<std::int64_t>(fClock.load()->Now() - fStartedAt, 0);
        percent = std::max(percent, elapsed * 100 / LeadNanoseconds);
    }
    return std::int32_t(std::clamp<std::int64_t>(percent, 0, 99));
}

bool TZorvikMoviePages::Fits(const TArray& Frame) const {
    const TArray& t = fPlan.FrameTemplate;
    return Frame.IsAllocated() && Frame.DataType() == t.DataType() && Frame.ChannelCount() == t.ChannelCount() &&
           Frame.XSize() == t.XSize() && Frame.YSize() == t.YSize() && Frame.FrameCount() == 1;
}

TArray TZorvikMoviePages::Take(bool Make) {
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fReady.empty()) {
            TArray frame = fReady.back();
            fReady.pop_back();
            if (fReady.size() < ReadyFrames) fWake.notify_one();
            return frame;
        }
        fWake.notify_one();
    }
    if (!Make) return TArray::Null();
    fColdFrames.fetch_add(1, std::memory_order_relaxed);
    return NewFrame(fPlan.FrameTemplate);
}

void TZorvikMoviePages::Give(TArray& Frame) {
    {
        std::lock_guard<std::mutex> lock(fLock);
        const std::int64_t bytes = std::max<std::int64_t>(Frame.DataSize(), 1);
        const auto kept = std::max<std::size_t>(ReadyFrames, std::size_t(KeptBytes / bytes));
        if (fReady.size() < kept && Fits(Frame)) {
            fReady.push_back(Frame);
            Frame = TArray::Null();
            return;
        }
    }
    Frame.FreeAndNull();
}

void TZorvikMoviePages::HoldPlanes(bool On) {
    {
        std::lock_guard<std::mutex> lock(fLock);
        fHeld = On;
    }
    fWake.notify_one();
}

void TZorvikMoviePages::Advance(std::int64_t Planes) {
    std::lock_guard<std::mutex> lock(fLock);
    if (Planes <= fWritten) return;
    fWritten = Planes;
    // A thread gone to sleep with its reach ahead made ready is woken once
    // half of it is used up, not for every frame: each wake costs the
    // writer a system call and the two of them a change of thread.
    const std::int64_t ready = fPlanesReady.load(std::memory_order_relaxed);
    if (ready < fPlan.Planes && ready - Planes <= fAhead / 2) fWake.notify_one();
}

void TZorvikMoviePages::Run() {
    const TPlan& plan = fPlan;  // fixed while the thread runs, but for the stream (under fLock)
    const std::int64_t frameBytes = std::max<std::int64_t>(plan.FrameTemplate.DataSize(), 1);
    std::int64_t streamReady = 0, planesReady = 0;
    // Before the camera starts it runs as any thread (the start waits for
    // it); once the driver has its stream, it no longer takes the processor
    // from the threads that take the frames when it wakes, but keeps its
    // share: starved (a higher nice value, with other programs on the
    // cores), it fell behind the camera and the frames went through raw
    // frames and the callback's own mapping.
    bool yielded = false;
    std::unique_lock<std::mutex> lock(fLock);
    const void* streamMade = plan.Stream;  // the stream streamReady counts in
    while (!fStopping.load()) {
        bool worked = false;
        if (plan.Stream != streamMade) {
            // not the plan's own stream: this one is made ready from its start
            streamMade = plan.Stream;
            streamReady = 0;
        }
        if (!yielded && fStreamGiven) {
            yielded = true;
            YieldToFrameThreads(0);
        }
        // In frame order, one frame of each kind per round: the driver writes
        // the stream first, then the callback a raw frame or a plane, then
        // the worker a plane.
        if (streamReady < plan.StreamBytes) {
            const std::int64_t n = std::min(frameBytes, plan.StreamBytes - streamReady);
            auto* at = static_cast<std::uint8_t*>(plan.Stream) + streamReady;
            lock.unlock();
            PreparePagesForWriting(at, n, fStopping);
            lock.lock();
            streamReady += n;
            // the stream before anything else: the driver writes it first
            continue;
        }
        // Planes behind the writers are theirs to write (a plane the
        // callback found not ready went through a raw frame): this thread
        // goes on from where they are, so that the next ones are ready.
        if (plan.Movie && planesReady < std::min(plan.Planes, fWritten)) {
            planesReady = std::min(plan.Planes, fWritten);
            fPlanesReady.store(planesReady, std::memory_order_release);
        }
        const bool planeDue = plan.Movie && !fHeld && planesReady < std::min(plan.Planes, fWritten + fAhead);
        // A few raw frames first, so that the callback never waits for
        // memory; then the planes ahead of their writer, which take the
        // frames when ready (a raw frame is only the way round a plane that
        // is not); then the rest of the reserve. Raw frames before planes
        // would leave the planes behind the camera for good: each plane found
        // not ready uses up a raw frame, which would be made anew first.
        const bool framesShort = fReady.size() < (planeDue ? FirstReadyFrames : ReadyFrames);
        if (framesShort && !fOutOfMemory) {
            lock.unlock();
            TArray frame = NewFrame(plan.FrameTemplate);
            if (frame.IsAllocated()) TouchFrame(frame);
            lock.lock();
            if (frame.IsAllocated())
                fReady.push_back(frame);
            else
                fOutOfMemory = true;  // the callback tells, when it finds none
            continue;
        }
        if (planeDue) {
            lock.unlock();
            PreparePagesForWriting(static_cast<std::uint8_t*>(plan.Movie) + planesReady * plan.PlaneBytes,
                                   plan.PlaneBytes, fStopping);
            lock.lock();
            ++planesReady;
            fPlanesReady.store(planesReady, std::memory_order_release);
            worked = true;
        }
        if (!worked) fWake.wait(lock);
    }
}
