/*
 * Shows that while a TMainThreadPump exists, work handed over by other threads is carried out on
 * the main thread by Qt's event loop. Worker threads synchronize, queue or post, and the main
 * thread runs a loop or ProcessMessages and then checks the effects. Once the pump is gone, queued
 * methods wait for CheckSynchronize.
 */
#include "platform/widgets/MainThreadPump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/thread/MessageTarget.h"
#include "platform/thread/Thread.h"
#include "support/QtApplication.h"

namespace {

// Every test of this program runs with the offscreen application in place.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestApplication(); }
};

// The initializer runs before main, which registers the environment in time; GoogleTest owns and
// deletes the object.
[[maybe_unused]] auto* const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// Runs the Qt event loop until `loop` quits (or a generous bound passes).
void RunLoop(QEventLoop& loop) {
    // The exit code 1 tells a timeout from quit(), which gives 0. With the loop as context, the
    // timer's call is dropped once the loop is destroyed.
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    ASSERT_EQ(loop.exec(), 0) << "the event loop was never asked to quit";
}

TEST(MainThreadPump, TheEventLoopServesSynchronizeQueueAndMessages) {
    TMainThreadPump pump;
    QEventLoop loop;
    std::thread::id syncThread;
    int message = 0;
    TMessageTarget target([&](TMessage& m) { message = static_cast<int>(m.WParam); });
    std::thread worker([&, h = target.Handle()] {
        TThread::Synchronize(nullptr, [&] { syncThread = std::this_thread::get_id(); });
        PostMessage(h, WM_USER + 0x100, 5);
        // Queued last, so that the synchronized call and the message come before the loop is asked
        // to quit.
        TThread::Queue(nullptr, [&] { loop.quit(); });
    });
    RunLoop(loop);
    worker.join();
    EXPECT_EQ(syncThread, MainThreadID());
    EXPECT_EQ(message, 5);
}

TEST(MainThreadPump, ProcessMessagesRunsWhatWaits) {
    TMainThreadPump pump;
    std::atomic<bool> queued{false};
    bool ran = false;
    std::thread([&] {
        TThread::Queue(nullptr, [&] { ran = true; });
        queued = true;
    }).join();
    // The worker has already been joined, so the method is waiting and a single call must run it.
    ProcessMessages();
    EXPECT_TRUE(ran);
}

TEST(MainThreadPump, MethodsQueuedBeforeThePumpAndAfterItRun) {
    bool before = false, after = false;
    std::thread([&] { TThread::Queue(nullptr, [&] { before = true; }); }).join();
    {
        TMainThreadPump pump;
        QEventLoop loop;
        // Deferred because this is the main thread: a quit before exec() has no effect, and the
        // loop would run into the timeout.
        TThread::ForceQueue(nullptr, [&] { loop.quit(); });
        RunLoop(loop);
        EXPECT_TRUE(before);
    }
    // without a pump the queue waits for an explicit one
    std::thread([&] { TThread::Queue(nullptr, [&] { after = true; }); }).join();
    // Turning the Qt loop alone must not run the method now that the pump's scope has ended.
    QCoreApplication::processEvents();
    EXPECT_FALSE(after);
    CheckSynchronize();
    EXPECT_TRUE(after);
}

}  // namespace
