#pragma once
// Threads and the main-thread queue.
//
// `TThread` is the base of every worker thread: a subclass overrides Execute,
// which runs on the new thread and watches Terminated. Work that must run on
// the main thread (anything that touches windows or main-thread-only objects)
// goes through the main-thread queue:
// - Synchronize runs a method on the main thread and waits until it has run;
//   an exception it raises is raised again in the waiting thread.
// - Queue runs a method on the main thread later without waiting.
// Called on the main thread itself, both run the method at once; ForceQueue
// always defers it.
//
// The queue is pumped by CheckSynchronize on the main thread: in the program
// by the Qt event loop (platform/widgets/MainThreadPump.h), in tests by calling
// CheckSynchronize. WaitFor on the main thread keeps pumping the queue while
// it waits, so a worker that is inside Synchronize can finish; that runs
// whatever else waits in the queue too, inside the caller of WaitFor.
// CloseSynchronize ends a thread's way to the main thread instead: a thread
// that blocks on the main thread only in its own Synchronize is then waited
// for without running anything from the queue (a timer thread ends so, since
// its owner may end it inside a window's teardown).
//
// Lifetime: a thread created suspended starts with Start; otherwise the creator
// calls AfterConstruction once the object is complete (MakeThread does both).
// A subclass whose Execute uses the subclass's own members must stop the thread
// in its own destructor (signal it, then WaitFor): the base destructor runs too
// late for that. The base destructor terminates and waits for a thread that is
// still running, and removes the thread's queued methods that have not run.
// A thread object is never destroyed on its own thread.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "platform/base/Exceptions.h"
#include "platform/kernel/KernelObjects.h"

// A thread operation used in a way it does not allow (waiting for itself,
// starting twice, pumping the queue off the main thread).
class EThread : public Exception {
public:
    using Exception::Exception;
};

using TThreadMethod = std::function<void()>;

class TThread {
public:
    using TNotifyEvent = std::function<void(TThread* sender)>;

    explicit TThread(bool createSuspended);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread unless it was created suspended. Called once, by the
    // creator, after construction.
    void AfterConstruction();
    // Starts a thread that has not started yet; raises EThread when it has.
    void Start();
    // Asks Execute to finish: sets Terminated and calls TerminatedSet.
    void Terminate();
    // Waits until Execute has finished and returns ReturnValue. On the main
    // thread the main-thread queue is pumped meanwhile, unless the thread's
    // synchronize is closed. A thread that never started returns at once.
    // Raises EThread when called on the thread itself.
    std::int32_t WaitFor();
    // Called by the owner on the main thread, to end the thread without
    // running other work from the queue. Under the queue's lock: from now on
    // this thread's Synchronize returns at once without running its method
    // (so does OnTerminate's), and a Synchronize of it already waiting in the
    // queue is released without running. WaitFor on the main thread then
    // waits without pumping the queue. Only for a thread that blocks on the
    // main thread in nothing but its own Synchronize (not SendMessage, not a
    // Synchronize tagged with another thread), and whose synchronized methods
    // may be skipped once it is asked to end. Queue is not affected.
    void CloseSynchronize();
    bool SynchronizeClosed() const { return FSynchronizeClosed.load(std::memory_order_relaxed); }

    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    bool Started() const { return FStarted.load(std::memory_order_acquire); }
    bool Finished() const { return FFinished.load(std::memory_order_acquire); }
    std::int32_t ReturnValue() const { return FReturnValue.load(std::memory_order_acquire); }
    // The exception that ended Execute, if any (read after WaitFor).
    std::exception_ptr FatalException() const { return FFatalException; }
    // Called on the main thread (through Synchronize) after Execute ends.
    void SetOnTerminate(TNotifyEvent handler) { FOnTerminate = std::move(handler); }

    // The TThread running the calling thread; null for the main thread and
    // threads not started through TThread.
    static TThread* CurrentThread();

    // See the top of this file. `thread` tags a queued method so that
    // RemoveQueuedEvents can drop it; it may be null.
    static void Synchronize(TThread* thread, TThreadMethod method);
    static void Queue(TThread* thread, TThreadMethod method);
    static void ForceQueue(TThread* thread, TThreadMethod method);
    static void RemoveQueuedEvents(TThread* thread);

protected:
    virtual void Execute() = 0;
    // Called by Terminate, on the thread that calls it.
    virtual void TerminatedSet() {}
    // Runs OnTerminate on the main thread; called on the thread after Execute.
    virtual void DoTerminate();
    void SetReturnValue(std::int32_t value) { FReturnValue.store(value, std::memory_order_release); }
    void Synchronize(TThreadMethod method) { Synchronize(this, std::move(method)); }
    void Queue(TThreadMethod method) { Queue(this, std::move(method)); }

private:
    void ThreadProc();

    std::thread FHandle;
    std::thread::id FThreadID;
    TEvent FDone{true, false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FSynchronizeClosed{false};  // set under the queue's lock
    std::atomic<std::int32_t> FReturnValue{0};
    bool FCreateSuspended;
    std::exception_ptr FFatalException;
    TNotifyEvent FOnTerminate;
};

// Creates a thread object and starts it (unless created suspended).
template <class T, class... Args>
std::unique_ptr<T> MakeThread(Args&&... args) {
    auto thread = std::make_unique<T>(std::forward<Args>(args)...);
    thread->AfterConstruction();
    return thread;
}

// ---- the main-thread queue

// The thread the program started on (where the queue runs).
std::thread::id MainThreadID();
bool IsMainThread();

// Runs, on the main thread, the queued methods that are waiting, after waiting
// up to `timeoutMs` for one to arrive. True when at least one ran. Raises
// EThread off the main thread. An exception from a queued (not synchronized)
// method goes to the main-thread exception handler.
bool CheckSynchronize(std::uint32_t timeoutMs = 0);
// Posts a method with an owner tag; RemoveQueuedMethods(owner) drops the
// owner's methods that have not run. Never runs the method at once.
void QueueMainThreadMethod(const void* owner, TThreadMethod method);
void RemoveQueuedMethods(const void* owner);
// Set while methods wait in the queue (for waits that also pump the queue).
TEvent& MainThreadQueueEvent();

// Called (on any thread) each time a method is queued, so that an event loop
// can schedule a call of CheckSynchronize. Empty: nothing is called.
void SetWakeMainThreadHook(std::function<void()> hook);
// Receives exceptions of queued methods on the main thread. Empty: the
// message is written to standard error.
void SetMainThreadExceptionHandler(std::function<void(std::exception_ptr)> handler);
// Hands an exception caught on the main thread to that handler.
void HandleMainThreadException(std::exception_ptr error);

// Lets the main thread handle what is waiting for it (the event loop's events
// and the queue) and returns. Without a hook it pumps the queue only.
void ProcessMessages();
void SetProcessMessagesHook(std::function<void()> hook);
