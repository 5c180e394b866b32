#pragma once
// Multicast event lists. An event list is an ordered list of handlers, each a
// bound member function (TMethod), owned by the object that raises the event.
// A subscriber adds its handler when it attaches and removes it when it
// detaches; the raiser calls Send, which calls every handler in list order on
// the caller's thread:
//  - the list is walked live: Count is read afresh before every step, so a
//    handler added during Send is called in the same Send, and removing an
//    entry at or before the current position skips the entry that followed it;
//  - an exception of a handler is caught, written to the debugger output
//    (HandleSendException) and Send goes on with the next handler;
//  - a Handled flag passed by reference is shared by all handlers and the
//    raiser; setting it does not stop the walk;
//  - arguments passed by value are copied once into Send, and each handler
//    gets its own copy of that;
//  - while removal is disabled, Remove does nothing, so handlers may remove
//    themselves from within Send without disturbing the walk.
// Shutdown pattern: DisableRemove, Send, EnableRemove, Clear.
//
// Handled protocol: the raiser sets Handled false and sends; a handler that
// takes over the image data travelling with the event sets it true; when it is
// still false afterwards the raiser frees the data. At most one handler takes
// the data over.
//
// Lists take no lock: raisers send and subscribers attach on the main thread.
// Send allocates nothing.

#include <cstdint>
#include <string>
#include <typeinfo>

#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"
#include "core/GenericLists.h"
#include "core/GuidDefs.h"
#include "core/Methods.h"
#include "core/ObjectDefs.h"
#include "core/TypeDefs.h"

// Writes the exception being handled to the debugger output, naming the list
// class; called from a catch block. Never raises.
void LogSwallowedEventException(const std::type_info& list) noexcept;

template <class Handler>
class TCustomEvents;

template <class... Args>
class TCustomEvents<TMethod<void(Args...)>> : public TList<TMethod<void(Args...)>> {
public:
    using THandler = TMethod<void(Args...)>;
    using TBase = TList<THandler>;

    // Called inside Send for an exception raised by a handler.
    virtual void HandleSendException() { LogSwallowedEventException(typeid(*this)); }
    // Deletes the first entry equal to `handler` (nothing when there is none);
    // does nothing at all while removal is disabled.
    virtual void Remove(const THandler& handler) {
        if (!fRemoveDisabled) TBase::Remove(handler);
    }
    virtual void EnableRemove() { fRemoveDisabled = false; }
    virtual void DisableRemove() { fRemoveDisabled = true; }
    bool RemoveDisabled() const { return fRemoveDisabled; }

    // Convenience for subscribers: Add(this, &TMyForm::HandleX) / Remove(this, &TMyForm::HandleX).
    template <class C, class M>
    NativeInt Add(C* object, M member) {
        return TBase::Add(THandler(object, member));
    }
    NativeInt Add(const THandler& handler) { return TBase::Add(handler); }
    template <class C, class M>
    void Remove(C* object, M member) {
        Remove(THandler(object, member));
    }

    // Calls every handler with the arguments, as described at the top.
    void Send(Args... args) {
        for (NativeInt i = 0; i < this->Count(); ++i) {
            const THandler handler = this->Items(i);  // a copy: the handler may remove itself
            try {
                handler(args...);
            } catch (...) {
                HandleSendException();
            }
        }
    }

private:
    bool fRemoveDisabled = false;
};

// ---- Senders and values that travel with events ---------------------------------
// Declared here only; their owners define them.

// Document contracts
class TAgentInterface;
class TAgentToolsInterface;
class TAttachmentInterface;

// ---- Document-side event lists -----------------------------------------------------

using TObjectEvent = TMethod<void(TObject* Sender)>;
class TObjectEvents : public TCustomEvents<TObjectEvent> {};

using TAgentEvent = TMethod<void(TAgentInterface* Sender)>;
class TAgentEvents : public TCustomEvents<TAgentEvent> {};

using TStatusEvent = TMethod<void(TObject* Sender, const std::string& Msg)>;
class TStatusEvents : public TCustomEvents<TStatusEvent> {
public:
    // The text is held by Send for the whole call, whatever the handlers do
    // to the raiser's own string.
    void Send(TObject* Sender, std::string Msg) { TCustomEvents::Send(Sender, Msg); }
};

using TStateEvent = TMethod<void(TObject* Sender, bool State)>;
class TStateEvents : public TCustomEvents<TStateEvent> {};

// ClassId and ToolId by value.
using TToolEvent = TMethod<void(TAgentToolsInterface* Sender, TGUID ClassId, TGUID ToolId)>;
class TToolEvents : public TCustomEvents<TToolEvent> {};

using TPercentileEvent = TMethod<void(TObject* Sender, double Lo, double Hi)>;
class TPercentileEvents : public TCustomEvents<TPercentileEvent> {};

using TAttachmentEvent = TMethod<void(TAttachmentInterface* Sender)>;
class TAttachmentEvents : public TCustomEvents<TAttachmentEvent> {};

using TShapeEvent = TMethod<void(TAttachmentInterface* Sender, TPoint P1, TPoint P2, TShiftState Keys)>;
class TShapeEvents : public TCustomEvents<TShapeEvent> {};

using TAttachmentIndexEvent = TMethod<void(TAttachmentInterface* Sender, NativeInt Index)>;
class TAttachmentIndexEvents : public TCustomEvents<TAttachmentIndexEvent> {};
