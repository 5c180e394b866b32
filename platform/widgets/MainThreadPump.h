#pragma once
// Lets the Qt event loop pump the main-thread queue (platform/thread/Thread.h):
// each method queued from another thread posts one event to a small object on
// the main thread, which runs CheckSynchronize when the loop delivers it.
// ProcessMessages then means: let Qt process its pending events.
//
// The program creates one pump after its QApplication, on the main thread,
// and keeps it for the run; destroying it detaches the queue from the loop.

#include <memory>

class TMainThreadPump {
public:
    TMainThreadPump();
    ~TMainThreadPump();
    TMainThreadPump(const TMainThreadPump&) = delete;
    TMainThreadPump& operator=(const TMainThreadPump&) = delete;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};
