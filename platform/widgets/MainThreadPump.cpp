#include "platform/widgets/MainThreadPump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cassert>
#include <mutex>

#include "platform/thread/Thread.h"

namespace {

const QEvent::Type PumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the main thread and runs the queue when a pump event arrives.
class TPumpReceiver : public QObject {
public:
    explicit TPumpReceiver(TMainThreadPump::TState& state) : FState(state) {}
    bool event(QEvent* e) override;

private:
    TMainThreadPump::TState& FState;
};

}  // namespace

// Shared with the wake hook, which a worker may still be running while the
// pump goes away: the receiver is reached only under the lock.
struct TMainThreadPump::TState {
    std::mutex Lock;
    QObject* Receiver = nullptr;
    bool Pending = false;  // one pump event is pending at most

    void Wake() {
        std::lock_guard lock(Lock);
        if (!Receiver || Pending) return;
        Pending = true;
        QCoreApplication::postEvent(Receiver, new QEvent(PumpEvent));
    }
};

bool TPumpReceiver::event(QEvent* e) {
    if (e->type() != PumpEvent) return QObject::event(e);
    {
        // Cleared first: a method queued while these run posts a new event.
        std::lock_guard lock(FState.Lock);
        FState.Pending = false;
    }
    CheckSynchronize();
    return true;
}

TMainThreadPump::TMainThreadPump() : FState(std::make_shared<TState>()) {
    assert(IsMainThread() && QCoreApplication::instance());
    FState->Receiver = new TPumpReceiver(*FState);
    SetWakeMainThreadHook([state = FState] { state->Wake(); });
    SetProcessMessagesHook([] {
        QCoreApplication::processEvents();
        CheckSynchronize();
    });
    // Methods queued before the pump existed.
    if (MainThreadQueueEvent().IsSet()) FState->Wake();
}

TMainThreadPump::~TMainThreadPump() {
    SetWakeMainThreadHook(nullptr);
    SetProcessMessagesHook(nullptr);
    QObject* receiver;
    {
        std::lock_guard lock(FState->Lock);
        receiver = FState->Receiver;
        FState->Receiver = nullptr;
    }
    delete receiver;  // its pending event goes with it
}
