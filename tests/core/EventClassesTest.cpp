/*
 * Exercises the event lists: handlers are added as an object and member pair, and Send walks them
 * in list order. The subscribers append their names to a shared log, so one string shows who was
 * called, how often and in what order. The tests cover duplicates, throwing handlers, shared and
 * copied arguments, and lists that change while Send is running. The global allocation functions
 * are replaced here to count heap use, which affects the whole test program. The base class of
 * each list type is checked at compile time.
 */
#include "core/EventClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "camera/driver/ZorvikEvents.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/Exceptions.h"

// Counts every allocation of the test program, so that a test can show that
// a piece of code allocates nothing.
namespace {
// Constant-initialized, so it is ready before any static constructor allocates. It only grows, so
// a test has to compare two readings rather than expect an absolute value.
std::atomic<long> gAllocations{0};
}
// A request for 0 bytes asks malloc for 1, because malloc(0) may return null and that would be
// mistaken for running out of memory.
void* operator new(std::size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
// Memory comes from malloc, so each replaced form of delete must hand it to free. The sized forms
// below ignore the size for the same reason.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A list over a record passed by value, a const reference and a shared flag,
// as the frame lists have.
using TFrameLikeEvent = TMethod<void(TObject* Sender, TArray Frame, TPoint Context, bool& Handled)>;
class TFrameLikeEvents : public TCustomEvents<TFrameLikeEvent> {};

// One log is shared by all subscribers of a test, which is what makes the order between different
// subscribers visible.
struct Log {
    std::vector<std::string> Calls;
};

// Each handler writes its log entry before it acts, so a call is recorded even when the handler
// then throws or removes itself. The log is held by reference and must outlive the subscriber.
class Subscriber : public TObject {
public:
    Subscriber(std::string name, Log& log) : Name(std::move(name)), FLog(log) {}
    std::string Name;
    // Not owned. RemoveSelf and AddOther use it without a null check, so a test must set it before
    // sending to either of them.
    TObjectEvents* List = nullptr;
    Subscriber* ToAdd = nullptr;

    void Note(TObject*) { FLog.Calls.push_back(Name); }
    // The apostrophe tells this handler's entry from that of Note on the same object.
    void Other(TObject*) { FLog.Calls.push_back(Name + "'"); }
    void Raise(TObject*) {
        FLog.Calls.push_back(Name);
        throw EArgumentError("broken subscriber " + Name);
    }
    // Throws something that is not a std::exception, to reach the reporting path that has no
    // message text to show.
    void RaiseInt(TObject*) {
        FLog.Calls.push_back(Name);
        throw 42;
    }
    void RemoveSelf(TObject*) {
        FLog.Calls.push_back(Name);
        List->Remove(this, &Subscriber::RemoveSelf);
    }
    void AddOther(TObject*) {
        FLog.Calls.push_back(Name);
        List->Add(ToAdd, &Subscriber::Note);
    }
    // Logs the flag as it arrived and only then sets it, so the entry shows what the previous
    // handler left behind.
    void SetHandled(TObject*, TArray, TPoint, bool& handled) {
        FLog.Calls.push_back(Name + (handled ? " saw true" : " saw false"));
        handled = true;
    }
    // Logs the arguments first and then overwrites them. Frame and context are this call's own
    // copies, but handled is a reference, so that last write reaches the next handler and the
    // caller.
    void ChangeFrame(TObject*, TArray frame, TPoint context, bool& handled) {
        FLog.Calls.push_back(Name + " got " + std::to_string(frame.XSize()) + "," + std::to_string(context.x));
        frame.SetConfig(dtNull, 0, 99);
        context.x = 99;
        handled = false;
    }

private:
    Log& FLog;
};

// Joins the entries with single spaces, so calls to A, B and A give "A B A" and an empty log gives
// "".
std::string Calls(const Log& log) {
    std::string s;
    for (const auto& c : log.Calls) s += (s.empty() ? "" : " ") + c;
    return s;
}

TEST(EventLists, SendCallsEveryHandlerInOrder) {
    Log log;
    Subscriber a("A", log), b("B", log);
    TObjectEvents list;
    list.Send(&a);  // an empty list calls nothing
    EXPECT_EQ(Calls(log), "");

    list.Add(&a, &Subscriber::Note);
    list.Add(&b, &Subscriber::Note);
    list.Add(&a, &Subscriber::Note);  // no duplicate check: called twice
    list.Send(&a);
    EXPECT_EQ(Calls(log), "A B A");

    list.Remove(&a, &Subscriber::Note);  // only the first occurrence
    log.Calls.clear();
    list.Send(&a);
    EXPECT_EQ(Calls(log), "B A");
    list.Remove(&a, &Subscriber::Other);  // not in the list: nothing
    EXPECT_EQ(list.Count(), 2);
}

// Identity is the object together with the member: Note on a different object, or Other on the
// same object, is a separate entry. After the two removals only Note of A is left.
TEST(EventLists, AHandlerIsFoundByObjectAndMember) {
    Log log;
    Subscriber a("A", log), b("B", log);
    TObjectEvents list;
    list.Add(&a, &Subscriber::Note);
    list.Add(&b, &Subscriber::Note);
    list.Add(&a, &Subscriber::Other);
    EXPECT_EQ(list.IndexOf(TObjectEvent(&b, &Subscriber::Note)), 1);
    EXPECT_EQ(list.IndexOf(TObjectEvent(&a, &Subscriber::Other)), 2);
    list.Remove(&b, &Subscriber::Note);
    list.Remove(TObjectEvent(&a, &Subscriber::Other));
    list.Send(nullptr);
    EXPECT_EQ(Calls(log), "A");
}

TEST(EventLists, AnExceptionOfAHandlerIsReportedAndTheOthersAreCalled) {
    std::vector<std::string> lines;
    // The sink captures the local vector by reference, so it has to be reset before this test
    // returns.
    SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
    Log log;
    Subscriber a("A", log), b("B", log), c("C", log), d("D", log);
    TObjectEvents list;
    list.Add(&a, &Subscriber::Note);
    list.Add(&b, &Subscriber::Raise);
    list.Add(&c, &Subscriber::RaiseInt);
    list.Add(&d, &Subscriber::Note);
    EXPECT_NO_THROW(list.Send(&a));
    SetDebugOutputSink(nullptr);
    EXPECT_EQ(Calls(log), "A B C D");
    // One line for each failing handler, in call order: the first from Raise, the second from
    // RaiseInt.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("TObjectEvents"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("EArgumentError: broken subscriber B"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("not a std::exception"), std::string::npos) << lines[1];
}

TEST(EventLists, HandledIsSharedAndByValueArgumentsAreCopiesForEachHandler) {
    Log log;
    Subscriber a("A", log), b("B", log), c("C", log), d("D", log);
    TFrameLikeEvents list;
    list.Add(&a, &Subscriber::SetHandled);
    list.Add(&b, &Subscriber::SetHandled);
    bool handled = false;
    TArray frame = TArray::CreateTemplate(dtUInt16, 1, 640, 480);
    // Handled does not stop the walk; it only carries A's true on to B. A handler that should
    // respect it has to check it itself.
    list.Send(&a, frame, TPoint{7, 0}, handled);
    EXPECT_EQ(Calls(log), "A saw false B saw true");  // B is still called
    EXPECT_TRUE(handled);

    log.Calls.clear();
    TFrameLikeEvents frames;
    frames.Add(&c, &Subscriber::ChangeFrame);
    frames.Add(&d, &Subscriber::ChangeFrame);
    // Handled is still true from the send above. D logs 640 and 7 although C has already
    // overwritten its own frame and context, which shows that each call gets fresh copies.
    frames.Send(&a, frame, TPoint{7, 0}, handled);
    EXPECT_EQ(Calls(log), "C got 640,7 D got 640,7");
    EXPECT_EQ(frame.XSize(), 640);
    EXPECT_FALSE(handled);  // what the last handler left
}

// With removal enabled, A at index 0 removes itself, B moves to index 0, and the walk goes on at
// index 1, which is now C. With removal disabled the Remove call has no effect, so the second Send
// calls A again.
TEST(EventLists, RemovalDuringSend) {
    struct Row {
        bool Disabled;
        const char* First;   // calls of the first Send
        const char* Second;  // calls of the next Send
    };
    // A removes itself: with removal enabled the entry after it (B) moves into
    // A's place and is skipped in this Send; C is still called.
    for (Row r : {Row{false, "A C", "B C"}, Row{true, "A B C", "A B C"}}) {
        SCOPED_TRACE(r.Disabled);
        Log log;
        Subscriber a("A", log), b("B", log), c("C", log);
        TObjectEvents list;
        a.List = &list;
        list.Add(&a, &Subscriber::RemoveSelf);
        list.Add(&b, &Subscriber::Note);
        list.Add(&c, &Subscriber::Note);
        if (r.Disabled) list.DisableRemove();
        list.Send(&a);
        EXPECT_EQ(Calls(log), r.First);
        log.Calls.clear();
        list.Send(&a);
        EXPECT_EQ(Calls(log), r.Second);
        // Send leaves the flag as the caller set it.
        EXPECT_EQ(list.RemoveDisabled(), r.Disabled);
    }
}

// The walk also reaches entries appended while it runs. AddOther appends D each time it is called,
// so a second Send would add D once more.
TEST(EventLists, AHandlerAddedDuringSendIsCalledInTheSameSend) {
    Log log;
    Subscriber a("A", log), b("B", log), d("D", log);
    TObjectEvents list;
    a.List = &list;
    a.ToAdd = &d;
    list.Add(&a, &Subscriber::AddOther);
    list.Add(&b, &Subscriber::Note);
    list.Send(&a);
    EXPECT_EQ(Calls(log), "A B D");
}

TEST(EventLists, ShutdownPatternCallsEveryoneAndEmptiesTheList) {
    Log log;
    Subscriber a("A", log), b("B", log), c("C", log);
    TObjectEvents list;
    a.List = b.List = &list;
    list.Add(&a, &Subscriber::RemoveSelf);
    list.Add(&b, &Subscriber::RemoveSelf);
    list.Add(&c, &Subscriber::Note);  // does not remove itself
    // Blocking removal keeps the positions fixed during the walk, so no subscriber is skipped when
    // the one before it removes itself. The blocked removals leave their entries in the list, as
    // does C, which never asks to leave, so Clear has to empty it afterwards.
    list.DisableRemove();
    list.Send(&a);
    list.EnableRemove();
    list.Clear();
    EXPECT_EQ(Calls(log), "A B C");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.RemoveDisabled());
}

TEST(EventLists, SendAllocatesNothing) {
    Log log;
    // Room for more than the 3000 entries of the loop, 1000 sends to three handlers, so the log
    // vector does not grow while allocations are counted.
    log.Calls.reserve(4000);
    Subscriber a("A", log), b("B", log), c("C", log);
    TFrameLikeEvents list;
    list.Add(&a, &Subscriber::SetHandled);
    list.Add(&b, &Subscriber::SetHandled);
    list.Add(&c, &Subscriber::SetHandled);
    TArray frame = TArray::CreateTemplate(dtUInt16, 1, 64, 64);
    bool handled = false;
    list.Send(&a, frame, TPoint{}, handled);  // warm up
    // Clearing keeps the reserved capacity, so the loop can refill the log without allocating.
    log.Calls.clear();
    const long before = gAllocations;
    for (int i = 0; i < 1000; ++i) {
        // Reset so that each round starts alike: A sees false, B and C see true.
        handled = false;
        list.Send(&a, frame, TPoint{}, handled);
    }
    // the handlers' own log lines are short strings kept inline
    EXPECT_EQ(gAllocations - before, 0);
    // Shows that the handlers really ran, since a Send that called nobody would also allocate
    // nothing.
    EXPECT_EQ(log.Calls.size(), 3000u);
}

// The first handler changes the very string that was passed to Send, yet the second still receives
// "ready". The text handed to the handlers must therefore be separate from the caller's variable.
TEST(EventLists, TheStatusTextIsHeldForTheWholeSend) {
    std::string status = "ready";
    std::vector<std::string> seen;
    struct Changer : TObject {
        std::string* Target;
        std::vector<std::string>* Seen;
        void Handle(TObject*, const std::string& msg) {
            Seen->push_back(msg);
            *Target = "changed by a handler";
        }
    } h1, h2;
    h1.Target = h2.Target = &status;
    h1.Seen = h2.Seen = &seen;
    TStatusEvents list;
    list.Add(&h1, &Changer::Handle);
    list.Add(&h2, &Changer::Handle);
    list.Send(nullptr, status);
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "ready"}));
}

// The assertions are settled at compile time: a list derived from the wrong event type stops the
// build instead of failing a test. The sends at the end run for real.
TEST(EventLists, TheListClassesExist) {
    // the camera lists, the document lists; their records are defined by their owners
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikSystemEvent>, TZorvikSystemEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikCameraEvent>, TZorvikCameraEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikCameraFrameEvent>, TZorvikCameraFrameEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikCameraImageCaptureEvent>, TZorvikCameraImageCaptureEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikCameraMovieCaptureEvent>, TZorvikCameraMovieCaptureEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikCameraTimePipEvent>, TZorvikCameraTimePipEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikCameraMovieStatusEvent>, TZorvikCameraMovieStatusEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikCameraMoviePreviewEvent>, TZorvikCameraMoviePreviewEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikLiveViewPayloadEvent>, TZorvikLiveViewPayloadEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikParamsProfileEvent>, TZorvikParamsProfileEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikParamEvent>, TZorvikParamEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikParamProfileEvent>, TZorvikParamProfileEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikParamSourceEvent>, TZorvikParamSourceEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikPostProcessingFeatureEvent>, TZorvikPostProcessingFeatureEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TZorvikPostProcessingParamEvent>, TZorvikPostProcessingParamEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TObjectEvent>, TObjectEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TAgentEvent>, TAgentEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TStatusEvent>, TStatusEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TStateEvent>, TStateEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TToolEvent>, TToolEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TPercentileEvent>, TPercentileEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TAttachmentEvent>, TAttachmentEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TShapeEvent>, TShapeEvents>);
    static_assert(std::is_base_of_v<TCustomEvents<TAttachmentIndexEvent>, TAttachmentIndexEvents>);

    // lists whose arguments are complete here can be sent
    struct Tool : TObject {
        std::vector<std::string> Seen;
        void Handle(TAgentToolsInterface*, TGUID classId, TGUID toolId) {
            Seen.push_back(GUIDToString(classId) + GUIDToString(toolId));
            // Overwrites its own copy, so the second call has to record the same text as the
            // first.
            classId = TGUID{};
        }
        void Percent(TObject*, double lo, double hi) { Seen.push_back(std::to_string(int(lo + hi))); }
    } tool;
    TToolEvents tools;
    tools.Add(&tool, &Tool::Handle);
    tools.Add(&tool, &Tool::Handle);
    const TGUID id = GuidConstant("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    tools.Send(nullptr, id, TGUID{});
    ASSERT_EQ(tool.Seen.size(), 2u);
    EXPECT_EQ(tool.Seen[0], tool.Seen[1]);
    TPercentileEvents percentiles;
    percentiles.Add(&tool, &Tool::Percent);
    percentiles.Send(nullptr, 1.5, 97.5);
    // Index 2, because the two tool calls filled 0 and 1; 1.5 + 97.5 gives 99.
    EXPECT_EQ(tool.Seen[2], "99");
}

}  // namespace
