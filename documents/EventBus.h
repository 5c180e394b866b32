#pragma once
// The application-wide event bus and the table of current tools, both owned
// by the application server. Main thread only.
//
// The bus (TAggregatedEvents): each sink names the kind of event it wants by
// GUID; SignalEvent calls the sinks of a kind in subscription order with a
// copy of the arguments, so handlers see a stable list whatever the signaller
// does with its own. A handler's exception ends the signal and reaches the
// signaller. Handlers may subscribe and unsubscribe while a signal runs: a
// sink appended is reached in the same signal, and removing sinks never makes
// the signal skip one that is still subscribed.
//
// The tools (TAgentTools): one pair (document kind, tool) per kind; every
// SetActive of a kind, also of the tool already active, moves its pair to the
// end and sends OnToolChange.

#include <vector>

#include "core/EventClasses.h"
#include "core/LazyEvents.h"
#include "core/ServerInterfaces.h"

class TAggregatedEvents : public TAggregatedEventsInterface {
public:
    void AddEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) override;
    void RemoveEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) override;
    void RemoveMethod(const TAggregatedEventMethod& AMethod) override;
    using TAggregatedEventsInterface::SignalEvent;
    void SignalEvent(const TGUID& Id, TObject* Sender, std::span<const TVarRec> Params) override;

private:
    // Deletes sink i and keeps the position of every running signal on the
    // sink it is calling.
    void DeleteSink(NativeInt i);

    // Positions of the signals in progress (nested signals stack up).
    std::vector<NativeInt*> FCursors;
};

class TAgentTools : public TAgentToolsInterface {
public:
    explicit TAgentTools(TApplicationServerInterface* AOwner) : FOwner(AOwner) {}

    TToolCrossRef FindCrossRef(const TGUID& ClassId) const override;
    // Appends the pair, replacing an earlier pair of the kind (one per kind);
    // nothing is stored for the empty kind.
    TToolCrossRef AddCrossRef(const TGUID& ClassId, const TGUID& ToolId) override;
    TApplicationServerInterface* Owner() const override { return FOwner; }
    TGUID GetActive(const TGUID& AClass) const override;
    void SetActive(const TGUID& AClass, const TGUID& ATool) override;
    TToolEvents* OnToolChange() override { return FOnToolChange.Get(); }

protected:
    virtual void SignalToolChange(const TToolCrossRef& Pair);

private:
    TApplicationServerInterface* FOwner;
    TLazyEvents<TToolEvents> FOnToolChange;
};
