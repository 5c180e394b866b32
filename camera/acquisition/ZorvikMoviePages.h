#pragma once
// The memory a movie writes into, made ready on a thread of its own ahead of
// the threads that write it, so that neither the driver's frame callback nor
// the main thread pays for first writes into new memory (which costs more
// than copying a frame, above all in virtual machines):
//  - the driver's stream, which the driver fills frame by frame;
//  - a reserve of raw frames that the frame callback takes and fills;
//  - the planes of the movie, a few frames ahead of their writer: the
//    callback copies a frame that needs no decoding straight into its plane
//    when the plane is ready, else into a raw frame, which the worker then
//    stores (first writes and all) there, as it stores decoded frames.
// The stream and the movie are written meanwhile by others: their pages are
// mapped for writing without changing what they hold. The raw frames are the
// thread's own until the callback takes them, and are written once.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/acquisition/ZorvikTimeLapse.h"
#include "core/ArrayDefs.h"

// A new zero frame of the template's shape and type, or the null array when
// there is no memory for it.
TArray NewFrame(const TArray& Template);

// The calling thread gives way to the driver's thread, which delivers the
// camera's frames and runs the frame callback: when it wakes it does not take
// the processor from that thread (two cores: an engine thread held up by a
// woken worker delivers late and the camera loses its rate), and with Nice > 0
// it takes a smaller share beside it too. For the threads that come after the
// callback: the movie's worker and page thread (Linux; elsewhere nothing).
void YieldToFrameThreads(int Nice);

// The worker, before it copies a frame into a plane that may not be ready
// (its frame came through a raw frame because the plane was not): the pages
// are mapped in one go, which costs far less than the first writes of the
// copy would.
void PreparePlane(const TArray& Plane);

// The planes a movie of Planes needs ready before its first frame, when they
// are made ready at PlanesPerSecond (measured before the camera starts) and
// the camera delivers FramesPerSecond (0: unknown, then all of them): enough
// that the rest stay ahead of the camera to the last plane. At least a few
// (AheadPlanes), at most Planes.
std::int64_t HeadStartPlanes(std::int64_t Planes, double PlanesPerSecond, double FramesPerSecond);

// Whether a movie of Planes may start its camera, with Ready planes made
// ready Elapsed nanoseconds after its start, at PlanesPerSecond (0: not
// measured yet) for a camera of FramesPerSecond: once the head start is
// there, and at the latest after TZorvikMoviePages::LeadNanoseconds, however
// long the movie - the lead is a time, not an amount of memory. Planes its
// frames then find unready are written through raw frames or mapped by the
// callback itself; each frame is kept. Never before a few planes
// (AheadPlanes) are ready: a system that gives no memory at all starts no
// camera.
bool LeadEnough(std::int64_t Planes, std::int64_t Ready, std::int64_t Elapsed, double PlanesPerSecond,
                double FramesPerSecond);

class TZorvikMoviePages {
public:
    // Raw frames kept ready for the callback; frames that come back are kept
    // up to KeptBytes (at least ReadyFrames), so that a backlog that
    // clears does not free frames that a later one must make (and first write)
    // anew; movie planes made ready ahead of their writer (at least, and as
    // many more as fit in AheadBytes: the movie's own memory, which its
    // frames fill anyway, so a long reach costs nothing but makes the thread
    // late by a few frames harmless).
    static constexpr std::size_t ReadyFrames = 16;
    static constexpr std::size_t FirstReadyFrames = 4;  // made before the planes ahead
    static constexpr std::int64_t KeptBytes = std::int64_t(512) << 20;
    static constexpr std::int64_t AheadPlanes = 4;
    static constexpr std::int64_t AheadBytes = std::int64_t(256) << 20;
    // The least the start measures the pace of the planes made ready over.
    static constexpr std::int64_t LeadSamplePlanes = 16;
    static constexpr std::int64_t LeadSampleNanoseconds = 100'000'000;
    // The longest the start waits for planes before the camera starts, once
    // a few are ready: the first frame comes well within a second of the
    // press on a busy machine, and the planes go on being made ready while
    // the movie runs.
    static constexpr std::int64_t LeadNanoseconds = 300'000'000;

    // What one movie writes into.
    struct TPlan {
        void* Stream = nullptr;        // the driver's stream (not owned)
        std::int64_t StreamBytes = 0;
        TArray FrameTemplate;          // description of a raw frame
        void* Movie = nullptr;         // the movie's planes (not owned), or null (a list)
        std::int64_t PlaneBytes = 0;
        std::int64_t Planes = 0;
    };

    TZorvikMoviePages() = default;
    ~TZorvikMoviePages();
    TZorvikMoviePages(const TZorvikMoviePages&) = delete;
    TZorvikMoviePages& operator=(const TZorvikMoviePages&) = delete;

    // The clock the lead is timed with (the steady clock unless a test sets
    // one). No movie running.
    void SetClock(const TZorvikClock& Clock) { fClock.store(&Clock); }
    // Main thread, no movie running: starts the thread for a movie. The
    // frames of another template kept from before are freed.
    void Start(const TPlan& Plan);
    // Main thread, once the driver has the stream, as the camera starts: the
    // plan's own stream (made ready first, during the lead), or another one,
    // which the thread then makes ready first, before any more planes. From
    // here on the thread gives way to the threads that take the frames.
    void SetStream(void* Stream, std::int64_t Bytes);
    // Main thread, after Start and before the camera starts, without waiting:
    // the planes ready, and in Enough whether the camera may start now
    // (LeadEnough, for a camera delivering FramesPerSecond, at the pace the
    // thread has shown), or the thread can make no more (out of memory). The
    // first call lets the thread reach for the whole movie. A list-built
    // movie has no planes: enough at once.
    std::int64_t Lead(double FramesPerSecond, bool& Enough);
    // The share of the lead done (0 to 99), for the progress.
    std::int32_t LeadPercent() const;
    // The planes of the movie (0: a list-built movie).
    std::int64_t Planes() const { return fPlan.Movie ? fPlan.Planes : 0; }
    // Ends the thread and returns when it has gone; the reserve stays. Called
    // before what the plan names changes or goes (a cut, a rotation, freeing);
    // by the main thread or the worker, also both at once (a worker that is
    // late to let go of an ended movie).
    void Stop();
    // Frees the reserve. No movie running.
    void Clear();

    // Driver thread: a raw frame of the template, ready for writing, from the
    // reserve; else a new one (a cold frame), or null when memory runs out
    // or Make is false.
    TArray Take(bool Make = true);
    // A raw frame the worker is done with: kept for the callback while the
    // reserve has room and it fits the template, else freed.
    void Give(TArray& Frame);
    // The writers of the planes (the callback, the worker): the movie's
    // planes below Planes are written, or taken by a frame on its way; the
    // thread keeps its planes ahead of that, and leaves those behind it to
    // their writer.
    void Advance(std::int64_t Planes);
    // Callback, after Advance(Plane): whether the plane at the writer's
    // position or ahead of it was made ready (in a ring, a plane that comes
    // round again was written before).
    bool PlaneReady(std::int64_t Plane) const { return Plane < fPlanesReady.load(std::memory_order_acquire); }
    // The callback found its plane not ready: it took a raw frame instead, or
    // with none ready wrote into the plane all the same (cold: a first write).
    void CountLatePlane(bool Cold) {
        (Cold ? fColdFrames : fLatePlanes).fetch_add(1, std::memory_order_relaxed);
    }

    // Tests: while held, the thread makes no more planes ready (as a system
    // that hands out memory slowly).
    void HoldPlanes(bool On);

    // Frames the callback had to make itself or planes it had to write
    // before they were ready (first writes), and frames that went through a
    // raw frame since their plane was not ready, since the start.
    std::uint64_t ColdFrames() const { return fColdFrames.load(std::memory_order_relaxed); }
    std::uint64_t LatePlanes() const { return fLatePlanes.load(std::memory_order_relaxed); }

private:
    void Run();
    bool Fits(const TArray& Frame) const;

    TPlan fPlan;
    std::thread fThread;
    std::mutex fStopLock;  // one Stop joins the thread, another one waits for that
    std::atomic<bool> fStopping{false};
    std::mutex fLock;
    std::condition_variable fWake;
    std::vector<TArray> fReady;       // under fLock
    std::int64_t fWritten = 0;        // under fLock: planes the writer has written
    std::int64_t fAhead = AheadPlanes;  // under fLock: planes made ready ahead of the writer
    std::atomic<const TZorvikClock*> fClock{&SteadyZorvikClock()};
    std::int64_t fStartedAt = 0;              // main thread: when Start ran (fClock, ns)
    std::int64_t fPaceFrom = 0;       // main thread: when Lead first saw planes ready (fClock, ns; 0: not yet)
    std::int64_t fPaceFromReady = 0;  // main thread: the planes ready then
    std::atomic<std::int64_t> fPlanesReady{0};  // planes the thread has made ready
    bool fOutOfMemory = false;        // under fLock: the thread makes no more frames
    bool fHeld = false;               // under fLock: HoldPlanes
    bool fStreamGiven = false;        // under fLock: SetStream, the camera starts
    std::atomic<std::uint64_t> fColdFrames{0}, fLatePlanes{0};
};
