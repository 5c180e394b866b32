#pragma once
// The movie worker and the state it shares with the movie callback and the
// main thread (TZorvikMovieRecorder owns both).
//
// TZorvikMovieWorker takes the frames of a movie out of the queue, decodes
// their colour, stores them into the movie (preallocated counted or ring, or
// a list) and reports progress; it finishes the movie when told to stop and
// queues the recorder's completion. It is made with the recorder and joined
// before the shared state goes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/ZorvikMoviePages.h"
#include "camera/driver/FrameQueue.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/thread/Thread.h"

// What the movie callback (driver thread), the worker and the main thread
// share. The events are manual-reset.
struct TZorvikMovieShared {
    TEvent Shutdown{true, false};    // the recorder goes: the worker ends
    TEvent Start{true, false};       // a movie runs: the worker takes its frames
    TEvent Stop{true, false};        // the movie ends and is delivered
    TEvent Abort{true, false};       // the movie ends without delivery
    TEvent WorkerIdle{true, true};   // the worker holds no movie
    TThreadedFrameQueue Queue{TThreadedFrameQueue::DefaultSize};
    // Raw frames for the callback to fill, made ready (and taken back from
    // the worker) with the stream's and the movie's pages by a thread of their
    // own: first writes into new memory cost more than the copy.
    TZorvikMoviePages Pages;
    // The progress the worker reports to the main thread (under the lock).
    TMutex ExchangeLock;
    TMovieExchangeData Exchange;
    std::atomic<std::int32_t> QueueFill{0};
    // Frame callbacks inside their work, and frames handed to the relay that
    // it is not done with: the worker ends a stopped movie only when none is
    // left that may still queue a frame.
    std::atomic<std::int32_t> CallbacksRunning{0};
    // The frames the worker has processed: a ring's plane is written by the
    // callback only once the worker is done with the frame it held.
    std::atomic<std::int64_t> FramesDone{0};
    // Frames the camera took that never reached the movie callback.
    std::atomic<std::int64_t> FramesMissed{0};
    std::atomic<std::uint64_t> FramesStored{0};
    std::atomic<std::int64_t> WorkerNanoseconds{0};
    // Tests: run by the worker before each frame it copies into a movie built
    // from its list of frames (set while no movie runs).
    std::function<void()> WorkerHook;
    // Tests: run by the worker before it waits for a movie's next frame or
    // its end (set while no movie runs).
    std::function<void()> WaitHook;
};

class TZorvikMovieWorker : public TThread {
public:
    // What the worker has the main thread do (queued to it).
    struct THooks {
        std::function<void(TMovieStatus)> Status;
        std::function<void()> Progress;               // the exchange holds new figures
        std::function<void(std::uint64_t Movie)> Done;  // the worker went idle after movie Movie
    };

    TZorvikMovieWorker(TZorvikMovieShared& Shared, THooks Hooks);
    ~TZorvikMovieWorker() override;

    // Main thread, while the worker is idle: the next movie.
    void Setup(const TMovieCaptureState& State, std::uint64_t Movie);
    // Main thread, after Setup: the movie's planes, or none (a list).
    const TArray& Movie() const { return fFinalMovie; }
    // Main thread, while the worker is idle: hands the finished movie over.
    TArray GetMovie();
    // Main thread, while the worker is idle (or the worker itself).
    void FreeMovieResources();
    std::int64_t FramesCollected() const { return fFramesCollected; }
    bool MemoryStopped() const { return fMemoryStopped; }
    // Main thread, while the worker is idle: the mean time between the frames
    // stored, by their time stamps (ns); 0 with fewer than two.
    std::int64_t FrameInterval() const;

protected:
    void Execute() override;
    void TerminatedSet() override { fShared.Shutdown.Set(); }

private:
    // Takes the frames of a stopped movie until the queue is empty and no
    // callback may queue another, then finishes the movie.
    void Drain();
    void Process(TQueuedFrame* Queued);
    // A frame stored with its time stamp: the first and the last one count.
    void NoteStamp(std::int64_t TimeStamp);
    void ReportProgress(const TArray& Frame, std::int64_t TimeStamp);
    void SendPendingProgress();
    void SendProgress(const TArray* Frame, std::int64_t TimeStamp, std::uint32_t LockWaitMs = 0);
    void StorePlane(const TArray& Frame);
    TArray Store(TArray& Frame);
    void Recycle(TArray& Frame);
    void FinishMovie();
    void CutMovie(std::int32_t Frames);
    void RotateRing();
    void BuildFromList();
    // The page thread leaves the movie alone from here on.
    void StopPreparing() { fShared.Pages.Stop(); }

    TZorvikMovieShared& fShared;
    THooks fHooks;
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
    bool fProgressReported = false;  // this movie's first frame was reported
    bool fProgressPending = false;   // a frame stored since the last report was not
};
