#include "platform/thread/Thread.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

// The program's first thread: static initialisation runs on it.
const std::thread::id gMainThreadID = std::this_thread::get_id();

thread_local TThread* tCurrentThread = nullptr;

// One call of Synchronize, waiting on the calling thread's stack.
struct TSyncCall {
    TEvent Done{true, false};
    std::exception_ptr Error;
};

struct TQueueEntry {
    const void* Owner = nullptr;
    TThreadMethod Method;
    TSyncCall* Sync = nullptr;  // null for a queued method
};

struct TMainThreadQueue {
    std::mutex Lock;
    std::deque<TQueueEntry> Entries;
    TEvent NotEmpty{true, false};
    std::shared_ptr<const std::function<void()>> Wake;
    std::shared_ptr<const std::function<void(std::exception_ptr)>> OnError;
    std::shared_ptr<const std::function<void()>> ProcessHook;
};

// Never destroyed: worker threads may still post while static objects go away
// at exit.
TMainThreadQueue& TheQueue() {
    static TMainThreadQueue* queue = new TMainThreadQueue;
    return *queue;
}

// Posts an entry and wakes the main thread. With `closed` (a thread's closed
// synchronize, set under the queue's lock) set, nothing is posted: false.
bool Post(TQueueEntry entry, const std::atomic<bool>* closed = nullptr) {
    TMainThreadQueue& q = TheQueue();
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(q.Lock);
        if (closed && closed->load(std::memory_order_relaxed)) return false;
        q.Entries.push_back(std::move(entry));
        q.NotEmpty.Set();
        wake = q.Wake;
    }
    if (wake && *wake) (*wake)();
    return true;
}

}  // namespace

void HandleMainThreadException(std::exception_ptr error) {
    TMainThreadQueue& q = TheQueue();
    std::shared_ptr<const std::function<void(std::exception_ptr)>> handler;
    {
        std::lock_guard lock(q.Lock);
        handler = q.OnError;
    }
    if (handler && *handler) {
        (*handler)(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Exception in a queued method: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Exception in a queued method\n");
    }
}

// ---- main-thread queue

std::thread::id MainThreadID() { return gMainThreadID; }

bool IsMainThread() { return std::this_thread::get_id() == gMainThreadID; }

TEvent& MainThreadQueueEvent() { return TheQueue().NotEmpty; }

bool CheckSynchronize(std::uint32_t timeoutMs) {
    if (!IsMainThread()) throw EThread("The main-thread queue can only be pumped on the main thread");
    TMainThreadQueue& q = TheQueue();
    if (timeoutMs != 0) q.NotEmpty.Wait(timeoutMs);
    std::size_t pending;
    {
        std::lock_guard lock(q.Lock);
        pending = q.Entries.size();
    }
    // Only what waits now runs: methods queued by these methods wait for the
    // next call. Entries are taken one at a time, so that a method that
    // removes queued methods (by destroying their owner) removes the rest too.
    bool ran = false;
    while (pending-- > 0) {
        TQueueEntry entry;
        {
            std::lock_guard lock(q.Lock);
            if (q.Entries.empty()) break;
            entry = std::move(q.Entries.front());
            q.Entries.pop_front();
            if (q.Entries.empty()) q.NotEmpty.Reset();
        }
        ran = true;
        if (entry.Sync) {
            try {
                entry.Method();
            } catch (...) {
                entry.Sync->Error = std::current_exception();
            }
            entry.Sync->Done.Set();  // the caller may return and free the call now
        } else {
            try {
                entry.Method();
            } catch (...) {
                HandleMainThreadException(std::current_exception());
            }
        }
    }
    return ran;
}

void QueueMainThreadMethod(const void* owner, TThreadMethod method) {
    Post(TQueueEntry{owner, std::move(method), nullptr});
}

void RemoveQueuedMethods(const void* owner) {
    if (!owner) return;
    TMainThreadQueue& q = TheQueue();
    std::deque<TQueueEntry> removed;  // destroyed outside the lock
    std::lock_guard lock(q.Lock);
    for (auto it = q.Entries.begin(); it != q.Entries.end();) {
        if (it->Owner == owner && !it->Sync) {
            removed.push_back(std::move(*it));
            it = q.Entries.erase(it);
        } else {
            ++it;
        }
    }
    if (q.Entries.empty()) q.NotEmpty.Reset();
}

void SetWakeMainThreadHook(std::function<void()> hook) {
    auto p = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    std::lock_guard lock(TheQueue().Lock);
    TheQueue().Wake = std::move(p);
}

void SetMainThreadExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    auto p = handler ? std::make_shared<const std::function<void(std::exception_ptr)>>(std::move(handler)) : nullptr;
    std::lock_guard lock(TheQueue().Lock);
    TheQueue().OnError = std::move(p);
}

void ProcessMessages() {
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard lock(TheQueue().Lock);
        hook = TheQueue().ProcessHook;
    }
    if (hook && *hook)
        (*hook)();
    else
        CheckSynchronize();
}

void SetProcessMessagesHook(std::function<void()> hook) {
    auto p = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    std::lock_guard lock(TheQueue().Lock);
    TheQueue().ProcessHook = std::move(p);
}

// ---- TThread

TThread::TThread(bool createSuspended) : FCreateSuspended(createSuspended) {}

TThread::~TThread() {
    // A thread is never destroyed from its own Execute (WaitFor raises there).
    if (FHandle.joinable()) {
        if (!Finished()) Terminate();
        WaitFor();
        FHandle.join();
    }
    RemoveQueuedEvents(this);
}

void TThread::AfterConstruction() {
    if (!FCreateSuspended && !Started()) Start();
}

void TThread::Start() {
    if (FStarted.exchange(true, std::memory_order_acq_rel)) throw EThread("Thread already started");
    FHandle = std::thread([this] { ThreadProc(); });
    FThreadID = FHandle.get_id();
}

void TThread::Terminate() {
    FTerminated.store(true, std::memory_order_release);
    TerminatedSet();
}

void TThread::CloseSynchronize() {
    TMainThreadQueue& q = TheQueue();
    std::deque<TQueueEntry> released;  // their methods are destroyed outside the lock
    {
        std::lock_guard lock(q.Lock);
        FSynchronizeClosed.store(true, std::memory_order_relaxed);
        for (auto it = q.Entries.begin(); it != q.Entries.end();) {
            if (it->Owner == this && it->Sync) {
                released.push_back(std::move(*it));
                it = q.Entries.erase(it);
            } else {
                ++it;
            }
        }
        if (q.Entries.empty()) q.NotEmpty.Reset();
    }
    // The caller waits on its own stack until Done: the call is alive until here.
    for (TQueueEntry& entry : released) entry.Sync->Done.Set();
}

std::int32_t TThread::WaitFor() {
    if (!Started()) return ReturnValue();
    if (tCurrentThread == this) throw EThread("A thread cannot wait for itself");
    if (IsMainThread() && !SynchronizeClosed()) {
        TEvent& queued = MainThreadQueueEvent();
        for (;;) {
            TWaitResult r = WaitForAny({&FDone, &queued}, INFINITE);
            if (r == WAIT_OBJECT_0 + 1)
                CheckSynchronize();
            else
                break;
        }
    } else {
        FDone.Wait(INFINITE);
    }
    return ReturnValue();
}

TThread* TThread::CurrentThread() { return tCurrentThread; }

void TThread::Synchronize(TThread* thread, TThreadMethod method) {
    if (IsMainThread()) {
        method();
        return;
    }
    TSyncCall call;
    if (!Post(TQueueEntry{thread, std::move(method), &call}, thread ? &thread->FSynchronizeClosed : nullptr)) return;
    call.Done.Wait(INFINITE);
    if (call.Error) std::rethrow_exception(call.Error);
}

void TThread::Queue(TThread* thread, TThreadMethod method) {
    if (IsMainThread())
        method();
    else
        Post(TQueueEntry{thread, std::move(method), nullptr});
}

void TThread::ForceQueue(TThread* thread, TThreadMethod method) { Post(TQueueEntry{thread, std::move(method), nullptr}); }

void TThread::RemoveQueuedEvents(TThread* thread) { RemoveQueuedMethods(thread); }

void TThread::DoTerminate() {
    if (FOnTerminate) Synchronize([this] { FOnTerminate(this); });
}

void TThread::ThreadProc() {
    tCurrentThread = this;
    try {
        if (!Terminated()) Execute();
    } catch (...) {
        FFatalException = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
        // OnTerminate's exception has nowhere to go on this thread.
    }
    FFinished.store(true, std::memory_order_release);
    FDone.Set();  // from here on the object may be destroyed by a waiter
}
