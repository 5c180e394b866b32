#include "platform/thread/MessageTarget.h"

#include <cassert>
#include <mutex>
#include <unordered_map>

#include "platform/thread/Thread.h"

struct TMessageTargets {
    std::mutex Lock;
    std::unordered_map<TMessageHandle, TMessageTarget*> Targets;
    TMessageHandle Last = 0;

    static TMessageTargets& Get() {
        static TMessageTargets* targets = new TMessageTargets;  // outlives late posts at exit
        return *targets;
    }

    // Main thread only: targets are destroyed there, so the one found stays
    // alive while its handler runs.
    static std::intptr_t Deliver(TMessageHandle handle, TMessage& message) {
        TMessageTarget* target = nullptr;
        {
            TMessageTargets& t = Get();
            std::lock_guard lock(t.Lock);
            auto it = t.Targets.find(handle);
            if (it != t.Targets.end()) target = it->second;
        }
        if (!target || !target->FHandler) return 0;
        target->FHandler(message);
        return message.Result;
    }
};

TMessageTarget::TMessageTarget(THandler handler) : FHandler(std::move(handler)) {
    assert(IsMainThread());
    TMessageTargets& t = TMessageTargets::Get();
    std::lock_guard lock(t.Lock);
    FHandle = ++t.Last;
    t.Targets.emplace(FHandle, this);
}

TMessageTarget::~TMessageTarget() {
    assert(IsMainThread());
    {
        TMessageTargets& t = TMessageTargets::Get();
        std::lock_guard lock(t.Lock);
        t.Targets.erase(FHandle);
    }
    RemoveQueuedMethods(this);
}

bool PostMessage(TMessageHandle target, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    return PostMessage(target, msg, wParam, lParam, nullptr);
}

bool PostMessage(TMessageHandle target, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                 std::shared_ptr<void> data) {
    const void* owner;
    {
        TMessageTargets& t = TMessageTargets::Get();
        std::lock_guard lock(t.Lock);
        auto it = t.Targets.find(target);
        if (it == t.Targets.end()) return false;
        owner = it->second;
    }
    // Looked up again on delivery: the target may be gone by then. Should it
    // go between here and the queueing, its destructor has already removed
    // its methods, and the lookup on delivery drops this one.
    // The queued method holds the only reference to the data, so dropping it
    // (the target gone) frees the data, and so does running it unless the
    // handler moved the data out.
    auto message = std::make_shared<TMessage>(TMessage{msg, wParam, lParam, 0, std::move(data)});
    QueueMainThreadMethod(owner, [target, message] {
        TMessageTargets::Deliver(target, *message);
        message->Data.reset();
    });
    return true;
}

std::intptr_t SendMessage(TMessageHandle target, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    TMessage message{msg, wParam, lParam, 0, nullptr};
    std::intptr_t result = 0;
    TThread::Synchronize(nullptr, [&] { result = TMessageTargets::Deliver(target, message); });
    return result;
}
