#include "documents/EventBus.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Event bus

void TAggregatedEvents::AddEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) {
    if (!Id.IsEmpty()) Add(MakeEventSink(Id, AMethod));
}

void TAggregatedEvents::DeleteSink(NativeInt i) {
    Delete(i);
    // A signal calling sink c (or one before it) goes on with the sink that
    // followed c, which now sits one place lower.
    for (NativeInt* cursor : FCursors)
        if (i <= *cursor) --*cursor;
}

void TAggregatedEvents::RemoveEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) {
    if (Id.IsEmpty()) return;
    const NativeInt i = IndexOf(MakeEventSink(Id, AMethod));
    if (i >= 0) DeleteSink(i);
}

void TAggregatedEvents::RemoveMethod(const TAggregatedEventMethod& AMethod) {
    for (NativeInt i = Count() - 1; i >= 0; --i)
        if (Items(i).Method == AMethod) DeleteSink(i);
}

void TAggregatedEvents::SignalEvent(const TGUID& Id, TObject* Sender, std::span<const TVarRec> Params) {
    const std::vector<TVarRec> args(Params.begin(), Params.end());
    NativeInt i = 0;
    FCursors.push_back(&i);
    struct TPop {
        std::vector<NativeInt*>& Cursors;
        ~TPop() { Cursors.pop_back(); }
    } pop{FCursors};
    for (; i < Count(); ++i) {
        const TEventSink sink = Items(i);  // a copy: the handler may remove it
        if (sink.Id == Id) sink.Method(Sender, args);
    }
}

// ---------------------------------------------------------------------------
// Tools

TToolCrossRef TAgentTools::FindCrossRef(const TGUID& ClassId) const {
    for (const TToolCrossRef& pair : *this)
        if (pair.ClassId == ClassId) return pair;
    return {};
}

TToolCrossRef TAgentTools::AddCrossRef(const TGUID& ClassId, const TGUID& ToolId) {
    const TToolCrossRef pair{ClassId, ToolId};
    if (ClassId.IsEmpty()) return pair;
    for (NativeInt i = Count() - 1; i >= 0; --i)
        if (Items(i).ClassId == ClassId) Delete(i);
    Add(pair);
    return pair;
}

TGUID TAgentTools::GetActive(const TGUID& AClass) const { return FindCrossRef(AClass).ToolId; }

void TAgentTools::SetActive(const TGUID& AClass, const TGUID& ATool) {
    if (AClass.IsEmpty()) return;
    try {
        SignalToolChange(AddCrossRef(AClass, ATool));
    } catch (...) {
        // a failure to store or to announce the tool leaves the table usable
    }
}

void TAgentTools::SignalToolChange(const TToolCrossRef& Pair) { FOnToolChange.Send(this, Pair.ClassId, Pair.ToolId); }
