/*
 * Exercises TThread, the queue that carries work to the main thread, and the message targets
 * served by the same pump. The test body plays the main thread: what a worker synchronizes, queues
 * or posts runs only when the body pumps, either through CheckSynchronize or inside WaitFor.
 * Events hold worker and body in step where a test depends on who comes first. The queue and its
 * hooks outlive a single test, so the tests pump or drop what they queued and take back the hooks
 * they set.
 */
#include "platform/thread/Thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/thread/MessageTarget.h"

namespace {

// A thread that runs a given function as its Execute.
class TFunctionThread : public TThread {
public:
    // The base is constructed before FBody, so Execute must not begin until this constructor has
    // finished. Tests that want a thread running from the start therefore create it with
    // MakeThread; those using make_unique pass true and call Start themselves.
    TFunctionThread(bool suspended, std::function<void(TFunctionThread&)> body)
        : TThread(suspended), FBody(std::move(body)) {}
    // The thread has to end here, while FBody and this class's Execute still exist. Terminate
    // comes first so that a body polling Terminated leaves its loop; otherwise WaitFor would not
    // return.
    ~TFunctionThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::Queue;
    using TThread::SetReturnValue;
    using TThread::Synchronize;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TFunctionThread&)> FBody;
};

// For waits on something other than a thread's end: the methods a worker synchronizes go on being
// served between checks. It loops until done returns true, with no time limit.
void PumpUntil(const std::function<bool()>& done) {
    while (!done()) CheckSynchronize(10);
}

TEST(Thread, RunsExecuteAndReportsItsEnd) {
    TEvent running(true, false);
    auto t = MakeThread<TFunctionThread>(false, [&](TFunctionThread& self) {
        running.Set();
        while (!self.Terminated()) std::this_thread::yield();
        self.SetReturnValue(42);
    });
    EXPECT_TRUE(t->Started());
    // Without this wait Terminate could come before Execute began. The body would then be skipped,
    // as for the early thread below, and WaitFor would give 0 instead of 42.
    running.Wait(INFINITE);
    EXPECT_FALSE(t->Finished());
    t->Terminate();
    EXPECT_EQ(t->WaitFor(), 42);
    EXPECT_TRUE(t->Finished());
    EXPECT_EQ(t->FatalException(), nullptr);
    EXPECT_EQ(t->WaitFor(), 42);  // again: at once

    // a thread terminated before it got to run skips Execute
    auto early = std::make_unique<TFunctionThread>(true, [](TFunctionThread& self) { self.SetReturnValue(1); });
    early->Terminate();
    early->Start();
    EXPECT_EQ(early->WaitFor(), 0);
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterStart) {
    std::atomic<int> runs{0};
    auto t = MakeThread<TFunctionThread>(true, [&](TFunctionThread&) { ++runs; });
    EXPECT_FALSE(t->Started());
    EXPECT_EQ(t->WaitFor(), 0);  // never started: returns at once
    EXPECT_EQ(runs, 0);
    t->Start();
    // A thread starts once; the second call raises and does not run Execute again, so runs ends at
    // 1.
    EXPECT_THROW(t->Start(), EThread);
    t->WaitFor();
    EXPECT_EQ(runs, 1);
    // a suspended thread destroyed without starting never runs
    { auto never = MakeThread<TFunctionThread>(true, [&](TFunctionThread&) { ++runs; }); }
    EXPECT_EQ(runs, 1);
}

TEST(Thread, KeepsTheExceptionThatEndedExecute) {
    auto t = MakeThread<TFunctionThread>(false, [](TFunctionThread&) { throw EArgumentError("bad"); });
    t->WaitFor();
    // ASSERT, because rethrow_exception must not be given a null pointer.
    ASSERT_NE(t->FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(t->FatalException()), EArgumentError);
}

TEST(Thread, WaitForOnItsOwnThreadRaises) {
    bool raised = false;
    auto t = MakeThread<TFunctionThread>(false, [&](TFunctionThread& self) {
        try {
            // A thread waiting for its own end would block forever, so the call has to raise
            // instead.
            self.WaitFor();
        } catch (const EThread&) {
            raised = true;
        }
    });
    t->WaitFor();
    EXPECT_TRUE(raised);
}

TEST(Thread, SynchronizeRunsOnTheMainThreadAndHandsBackItsException) {
    std::thread::id ranOn;
    bool workerSawError = false;
    auto t = MakeThread<TFunctionThread>(false, [&](TFunctionThread& self) {
        // Synchronize returns after the main thread has run the method, so capturing locals by
        // reference works here.
        self.Synchronize([&] { ranOn = std::this_thread::get_id(); });
        try {
            // The exception has to surface in the worker, at this call. Leaving through the pump,
            // it would end PumpUntil in the test body.
            self.Synchronize([] { throw EConvertError("on main"); });
        } catch (const EConvertError& e) {
            workerSawError = e.Message() == "on main";
        }
    });
    PumpUntil([&] { return t->Finished(); });
    t->WaitFor();
    EXPECT_EQ(ranOn, MainThreadID());
    EXPECT_TRUE(workerSawError);
    // on the main thread Synchronize and Queue run at once, ForceQueue defers
    int n = 0;
    TThread::Synchronize(nullptr, [&] { ++n; });
    TThread::Queue(nullptr, [&] { ++n; });
    EXPECT_EQ(n, 2);
    TThread::ForceQueue(nullptr, [&] { ++n; });
    EXPECT_EQ(n, 2);
    // The result tells whether the pump ran anything: true for the deferred method, which takes n
    // from 2 to 3, then false on the empty queue.
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(CheckSynchronize());
}

TEST(Thread, QueuedMethodsRunInOrderAndAreDroppedWithTheirThread) {
    std::vector<int> order;
    TEvent queued(true, false);
    auto t = MakeThread<TFunctionThread>(false, [&](TFunctionThread& self) {
        // Queue does not wait for the method, so i is captured by value; a reference would point
        // to a loop variable already gone.
        for (int i = 0; i < 5; ++i) self.Queue([&order, i] { order.push_back(i); });
        queued.Set();
    });
    queued.Wait(INFINITE);
    t->WaitFor();
    CheckSynchronize();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    bool ran = false;
    // The loop below polls Finished instead of calling WaitFor, because WaitFor pumps and could
    // run the method before the thread is destroyed. Destroying the thread must then drop the
    // method.
    auto dropped = MakeThread<TFunctionThread>(false, [&](TFunctionThread& self) { self.Queue([&] { ran = true; }); });
    while (!dropped->Finished()) std::this_thread::yield();
    dropped.reset();
    CheckSynchronize();
    EXPECT_FALSE(ran);
}

TEST(Thread, WaitForOnTheMainThreadServesSynchronize) {
    // The worker is inside Synchronize when the main thread starts waiting;
    // without pumping this would never end.
    int value = 0;
    TEvent entering(true, false);
    auto t = MakeThread<TFunctionThread>(false, [&](TFunctionThread& self) {
        entering.Set();
        for (int i = 0; i < 3; ++i) self.Synchronize([&] { ++value; });
    });
    // Makes sure the worker is running before the wait begins; WaitFor then has to serve all three
    // Synchronize calls for the worker to finish.
    entering.Wait(INFINITE);
    t->WaitFor();
    EXPECT_EQ(value, 3);
}

TEST(Thread, AClosedSynchronizeEndsTheThreadWithoutServingTheQueue) {
    // The worker waits in the queue inside Synchronize, with other work queued
    // behind it. Closing releases the worker without running its method; its
    // later Synchronize and OnTerminate return at once; WaitFor runs nothing
    // of the queue, whose other work runs on the next pump.
    bool firstRan = false, secondRan = false, terminateRan = false, otherRan = false;
    int reached = 0;
    auto t = std::make_unique<TFunctionThread>(true, [&](TFunctionThread& self) {
        self.Synchronize([&] { firstRan = true; });
        reached = 1;
        self.Synchronize([&] { secondRan = true; });
        reached = 2;
    });
    t->SetOnTerminate([&](TThread*) { terminateRan = true; });
    t->Start();
    // The event is set once the worker's first Synchronize is in the queue, so the close below
    // meets a worker that is already waiting.
    ASSERT_EQ(MainThreadQueueEvent().Wait(INFINITE), WAIT_OBJECT_0);  // nothing else posts here
    const int owner = 0;
    // Queued under an address other than the thread's, so closing the thread leaves this method in
    // place.
    QueueMainThreadMethod(&owner, [&] { otherRan = true; });
    EXPECT_FALSE(t->SynchronizeClosed());
    t->CloseSynchronize();
    EXPECT_TRUE(t->SynchronizeClosed());
    EXPECT_EQ(t->WaitFor(), 0);
    // Both Synchronize calls returned to the worker, though neither method ran.
    EXPECT_EQ(reached, 2);
    EXPECT_FALSE(firstRan);
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(terminateRan);
    EXPECT_FALSE(otherRan);
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_TRUE(otherRan);
    EXPECT_FALSE(firstRan);
    // The method of the released Synchronize is gone from the queue as well, not merely postponed.
    EXPECT_FALSE(CheckSynchronize());
    // on the main thread itself a closed thread's Synchronize still runs at once
    TThread::Synchronize(t.get(), [&] { firstRan = true; });
    EXPECT_TRUE(firstRan);
}

TEST(Thread, OnTerminateRunsOnTheMainThread) {
    std::thread::id ranOn;
    // Created suspended so that the handler is in place before the thread can end.
    auto t = std::make_unique<TFunctionThread>(true, [](TFunctionThread&) {});
    t->SetOnTerminate([&](TThread* sender) {
        EXPECT_EQ(sender, t.get());
        ranOn = std::this_thread::get_id();
    });
    t->Start();
    // WaitFor also pumps the OnTerminate call, so ranOn is set when it returns.
    t->WaitFor();
    EXPECT_EQ(ranOn, MainThreadID());
}

TEST(Thread, QueuedExceptionsGoToTheHandlerAndPumpingOffTheMainThreadRaises) {
    std::string caught;
    SetMainThreadExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& x) {
            caught = x.Message();
        }
    });
    bool second = false;
    // ForceQueue is needed here: on the main thread Queue would run the method at once instead of
    // leaving it to the pump.
    TThread::ForceQueue(nullptr, [] { throw Exception("queued failure"); });
    TThread::ForceQueue(nullptr, [&] { second = true; });
    CheckSynchronize();
    // The handler refers to the local caught, so it must be removed before this test returns.
    SetMainThreadExceptionHandler(nullptr);
    EXPECT_EQ(caught, "queued failure");
    EXPECT_TRUE(second);  // the rest of the queue still runs

    bool raised = false;
    std::thread([&] {
        try {
            CheckSynchronize();
        } catch (const EThread&) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
}

TEST(Thread, MethodsQueuedWhilePumpingRunOnTheNextPump) {
    int inner = 0;
    // The first pump runs the outer method, which queues the inner one. Were that served in the
    // same pump, a method that queues itself again would keep the pump from returning.
    TThread::ForceQueue(nullptr, [&] { TThread::ForceQueue(nullptr, [&] { ++inner; }); });
    CheckSynchronize();
    EXPECT_EQ(inner, 0);
    CheckSynchronize();
    EXPECT_EQ(inner, 1);
}

TEST(Thread, WakeHookIsCalledForEachQueuedMethod) {
    std::atomic<int> wakes{0};
    SetWakeMainThreadHook([&] { ++wakes; });
    // One method from another thread and one from this thread make two calls; the pump that runs
    // them comes after the count is checked.
    std::thread([] { TThread::Queue(nullptr, [] {}); }).join();
    TThread::ForceQueue(nullptr, [] {});
    SetWakeMainThreadHook(nullptr);
    EXPECT_EQ(wakes, 2);
    CheckSynchronize();

    int pumped = 0;
    SetProcessMessagesHook([&] { ++pumped; });
    ProcessMessages();
    SetProcessMessagesHook(nullptr);
    EXPECT_EQ(pumped, 1);
}

TEST(MessageTarget, PostedMessagesReachALiveTargetOnTheMainThread) {
    std::vector<TMessage> received;
    std::vector<std::thread::id> threads;
    auto target = std::make_unique<TMessageTarget>([&](TMessage& m) {
        received.push_back(m);
        threads.push_back(std::this_thread::get_id());
        m.Result = static_cast<std::intptr_t>(m.WParam) * 2;
    });
    const TMessageHandle h = target->Handle();
    // Posting only queues the message: the thread has ended, yet received stays empty until the
    // pump. WM_USER is 0x400, so the message arrives as 0x500.
    std::thread([h] { EXPECT_TRUE(PostMessage(h, WM_USER + 0x100, 7, -3)); }).join();
    EXPECT_TRUE(received.empty());
    CheckSynchronize();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Msg, 0x500u);
    EXPECT_EQ(received[0].WParam, 7u);
    EXPECT_EQ(received[0].LParam, -3);
    EXPECT_EQ(threads[0], MainThreadID());

    std::intptr_t result = 0;
    // SendMessage blocks its thread until the handler has run, so this thread must pump before it
    // joins; joining first would deadlock. The handler doubles WParam, so 21 comes back as 42.
    std::thread sender([&] { result = SendMessage(h, WM_USER, 21); });
    PumpUntil([&] { return received.size() == 2; });
    sender.join();
    EXPECT_EQ(result, 42);

    // a message posted before the target went away is dropped, and the handle
    // is refused afterwards; a new target never gets the old handle
    std::thread([h] { PostMessage(h, WM_USER); }).join();
    target.reset();
    CheckSynchronize();
    EXPECT_EQ(received.size(), 2u);
    EXPECT_FALSE(PostMessage(h, WM_USER));
    EXPECT_EQ(SendMessage(h, WM_USER), 0);
    TMessageTarget next([](TMessage&) {});
    EXPECT_NE(next.Handle(), h);
    EXPECT_FALSE(PostMessage(0, WM_USER));
}

}  // namespace
