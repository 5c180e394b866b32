#pragma once
// TZorvikFrameRelay: a thread that takes over the driver's end-of-frame
// notices of a continuous stream, so that the driver's thread returns from
// its callback at once. A camera that delivers on the same thread that
// calls back (the simulated one renders there) would otherwise wait for the
// copy of every frame, and lose its rate; one that writes its ring by itself
// would overrun it while a long callback holds its callback thread. The
// frames stay in the driver's ring, locked, until the relay's work has taken
// them out and unlocked them: the ring is the backlog.
//
// Post (the driver's thread) queues a copy of the frame's record with a mark
// of the poster's (the movie's: whether it had stopped when the frame came);
// the relay thread runs the work on each record in the order posted. A ring
// holds only so many frames: once the relay is that far behind, Post waits
// until it has caught up enough that the driver has room for the next frame,
// so that a relay held up (memory made ready late, a busy machine) slows the
// driver's thread as a copy in the callback would, and loses no frame where
// that thread is what fills the ring. The owner counts what it posts as its
// own (the movie's running callbacks) and uncounts it at the end of the work,
// so that whoever waits for the callbacks waits for the posted frames too.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "camera/driver/ZorvikAPI.h"

class TZorvikFrameRelay {
public:
    // Work(Info, Mark): Info is null for a notice without a record.
    using TWork = std::function<void(const TZorvikFrameInfo* Info, bool Mark)>;

    // Starts the thread; it waits for records.
    explicit TZorvikFrameRelay(TWork Work);
    // Ends the thread once the record it works on is done; records still
    // queued are left undone (nothing runs a stream any more when it goes),
    // and a Post still waiting returns before the relay goes.
    ~TZorvikFrameRelay();
    TZorvikFrameRelay(const TZorvikFrameRelay&) = delete;
    TZorvikFrameRelay& operator=(const TZorvikFrameRelay&) = delete;

    // Tests: the thread starts no more work until let go.
    void Hold(bool On);
    // Records queued or in the work.
    std::size_t Behind() const;

    // Any thread (the driver's): queues the record (copied) for the work,
    // then returns once no more than MaxBehind records wait or are worked on
    // (0: once the work on this one is done).
    void Post(const TZorvikFrameInfo* Info, bool Mark, std::size_t MaxBehind);

private:
    struct TRecord {
        TZorvikFrameInfo Info{};
        bool HasInfo = false;
        bool Mark = false;
    };
    void Run();

    TWork fWork;
    mutable std::mutex fLock;
    std::condition_variable fWake, fCaughtUp;
    std::deque<TRecord> fRecords;
    std::size_t fBehind = 0;  // records queued or in the work
    std::size_t fPosting = 0;  // callers inside Post
    bool fQuit = false;
    bool fHeld = false;
    std::thread fThread;  // last: it starts once the rest is made
};
