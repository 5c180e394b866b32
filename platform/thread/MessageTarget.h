#pragma once
// Message targets: the counterpart of a (hidden) window that other threads post
// numbered messages to. A target lives on the main thread and has a handle, a
// number that is never reused. PostMessage from any thread queues the message
// on the main-thread queue; it is delivered to the target's handler there,
// unless the target has been destroyed meanwhile, in which case the message is
// dropped. A handle therefore stays safe to post to after its target is gone.

#include <cstdint>
#include <functional>
#include <memory>

using TMessageHandle = std::uint64_t;  // 0 is no target

// The first message number free for the program's own messages.
inline constexpr std::uint32_t WM_USER = 0x0400;

struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
    // A value the message hands over (a stream, a text). It goes with the
    // message: the handler may take it; a message that is dropped frees it.
    std::shared_ptr<void> Data;
};

class TMessageTarget {
public:
    using THandler = std::function<void(TMessage& message)>;

    // Created and destroyed on the main thread. The handler runs there.
    explicit TMessageTarget(THandler handler);
    ~TMessageTarget();
    TMessageTarget(const TMessageTarget&) = delete;
    TMessageTarget& operator=(const TMessageTarget&) = delete;

    TMessageHandle Handle() const { return FHandle; }

private:
    TMessageHandle FHandle;
    THandler FHandler;
    friend struct TMessageTargets;
};

// Queues a message for the target; false (and nothing queued) when no target
// has that handle. Any thread.
bool PostMessage(TMessageHandle target, std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
// The same with a value the message owns: freed when no target has that
// handle, when the target goes before delivery, or after the handler unless
// the handler took it.
bool PostMessage(TMessageHandle target, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                 std::shared_ptr<void> data);
// Delivers a message at once on the main thread and returns its Result; 0 when
// no target has that handle.
std::intptr_t SendMessage(TMessageHandle target, std::uint32_t msg, std::uintptr_t wParam = 0,
                          std::intptr_t lParam = 0);
