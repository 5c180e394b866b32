// The event bus and the tool table.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "documents/EventBus.h"

namespace {

// Checks in what order the bus calls its sinks, what a handler may change while a signal runs, and
// how the tool table keeps one tool per class. Sinks append to a log shared within the test, so
// one comparison of that log proves both who was called and in which order. Handlers carry an
// optional action or a throw switch, which lets a test alter the bus or fail in the middle of a
// signal.
const TGUID KindA = GuidConstant("{00000001-0000-0000-0000-000000000001}");
const TGUID KindB = GuidConstant("{00000002-0000-0000-0000-000000000002}");

// Logs before running OnCall, so a handler that throws still leaves its entry. Only the first
// parameter is recorded: 7 sent to sink a gives "a:7", an empty list gives "a". The log is held by
// reference and must outlive the sink.
struct TSink : TObject {
    TSink(std::string AName, std::vector<std::string>& ALog) : Name(std::move(AName)), Log(ALog) {}
    void Handle(TObject*, std::span<const TVarRec> Params) {
        Log.push_back(Name + (Params.empty() ? "" : ":" + std::to_string(Params[0].AsInteger())));
        if (OnCall) OnCall();
    }
    // Builds a new value on each call, so removal in these tests depends on methods comparing
    // equal by object and function.
    TAggregatedEventMethod Method() { return TAggregatedEventMethod(this, &TSink::Handle); }
    std::string Name;
    std::vector<std::string>& Log;
    std::function<void()> OnCall;
};

TEST(EventBus, SinksByKindInOrderAndRemoval) {
    TAggregatedEvents bus;
    std::vector<std::string> log;
    TSink a("a", log), b("b", log);
    bus.AddEvent(TGUID(), a.Method());  // empty kind: nothing
    EXPECT_EQ(bus.Count(), 0);
    bus.AddEvent(KindA, a.Method());
    bus.AddEvent(KindB, a.Method());
    bus.AddEvent(KindA, b.Method());
    bus.AddEvent(KindA, b.Method());  // twice: called twice
    bus.SignalEvent(KindA, nullptr, {7});
    EXPECT_EQ(log, (std::vector<std::string>{"a:7", "b:7", "b:7"}));
    log.clear();
    bus.RemoveEvent(KindA, b.Method());  // one of the two
    // An empty kind is no wildcard: a must still answer the next signal.
    bus.RemoveEvent(TGUID(), a.Method());
    bus.SignalEvent(KindA, nullptr, {});
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    bus.RemoveMethod(a.Method());  // both kinds of a
    // Four registrations, less one of b and two of a, leave b under KindA.
    EXPECT_EQ(bus.Count(), 1);
    log.clear();
    bus.SignalEvent(KindB, nullptr, {});
    bus.SignalEvent(GuidConstant("{00000003-0000-0000-0000-000000000003}"), nullptr, {});
    EXPECT_TRUE(log.empty());
}

TEST(EventBus, RemovalDuringASignalSkipsNobodyAndAddedSinksAreReached) {
    TAggregatedEvents bus;
    std::vector<std::string> log;
    TSink a("a", log), b("b", log), c("c", log), d("d", log), late("late", log);
    for (TSink* s : {&a, &b, &c, &d}) bus.AddEvent(KindA, s->Method());
    // a removes itself, b removes a sink already called and one ahead of it
    a.OnCall = [&] { bus.RemoveMethod(a.Method()); };
    b.OnCall = [&] {
        bus.AddEvent(KindA, late.Method());
        bus.RemoveEvent(KindA, c.Method());
    };
    // When a removes itself, b must not be skipped by moving into its place. Then b drops c before
    // its turn and appends late, which is still reached by this same signal.
    bus.SignalEvent(KindA, nullptr, {});
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d", "late"}));
}

TEST(EventBus, AHandlersExceptionReachesTheSignallerAndArgumentsAreACopy) {
    TAggregatedEvents bus;
    std::vector<std::string> log;
    TSink a("a", log), b("b", log), c("c", log);
    std::vector<TVarRec> args{TVarRec(5)};
    a.OnCall = [&] { args[0] = TVarRec(99); };  // the signaller's own list changes
    bus.AddEvent(KindA, a.Method());
    bus.AddEvent(KindA, b.Method());
    bus.SignalEvent(KindA, nullptr, std::span<const TVarRec>(args));
    // The handler of a has already put 99 into args, yet b logs 5, so the copy must be taken
    // before the first sink runs.
    EXPECT_EQ(log, (std::vector<std::string>{"a:5", "b:5"}));
    b.OnCall = [] { throw std::runtime_error("handler"); };
    bus.AddEvent(KindA, c.Method());
    log.clear();
    EXPECT_THROW(bus.SignalEvent(KindA, nullptr, {1}), std::runtime_error);
    // No "c:1" appears, because the exception ends the walk at b.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));
    log.clear();
    b.OnCall = nullptr;
    bus.SignalEvent(KindA, nullptr, {2});  // the bus still works afterwards
    EXPECT_EQ(log, (std::vector<std::string>{"a:2", "b:2", "c:2"}));
}

struct TToolWatcher : TObject {
    std::vector<TToolCrossRef> Seen;
    bool Throw = false;
    void Changed(TAgentToolsInterface*, TGUID ClassId, TGUID ToolId) {
        Seen.push_back({ClassId, ToolId});
        if (Throw) throw std::runtime_error("handler");
    }
};

TEST(AgentTools, OnePairPerClassAndEverySetActiveSignals) {
    TAgentTools tools(nullptr);
    TToolWatcher w;
    tools.OnToolChange()->Add(&w, &TToolWatcher::Changed);
    EXPECT_EQ(tools.GetActive(KindA), TGUID());
    tools.SetActive(KindA, KindB);
    tools.SetActive(KindB, KindA);
    tools.SetActive(KindA, KindB);  // the same tool again: moved to the end, signalled
    // Three calls but two classes: the repeat replaces the pair of KindA, while the watcher still
    // counts three signals.
    EXPECT_EQ(tools.Count(), 2);
    EXPECT_EQ(tools.Last(), (TToolCrossRef{KindA, KindB}));
    EXPECT_EQ(w.Seen.size(), 3u);
    tools.SetActive(TGUID(), KindA);  // no class: nothing
    tools.AddCrossRef(TGUID(), KindA);
    EXPECT_EQ(tools.Count(), 2);
    w.Throw = true;
    // Unlike the bus, the tool table keeps a handler's exception from its caller.
    EXPECT_NO_THROW(tools.SetActive(KindA, TGUID()));
    EXPECT_EQ(tools.GetActive(KindA), TGUID());
    EXPECT_EQ(tools.FindCrossRef(KindB), (TToolCrossRef{KindB, KindA}));
    EXPECT_EQ(tools.FindCrossRef(GuidConstant("{00000009-0000-0000-0000-000000000009}")), TToolCrossRef());
}

}  // namespace
