// Hand-over between two threads through the kernel objects, beside the same
// hand-over through a std::mutex and std::condition_variable; and the
// uncontended test of several objects at once, beside a std::mutex lock.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/KernelObjects.h"

namespace {

// One item handed back and forth: each side waits for its semaphore (with an
// abort event, as the frame queue waits) and releases the other's.
void BM_SemaphorePingPong(benchmark::State& state) {
    TSemaphore ping(0, 1), pong(0, 1);
    TEvent abort(true, false);
    std::thread partner([&] {
        while (WaitForAny({&abort, &ping}, INFINITE) == WAIT_OBJECT_0 + 1) pong.Release();
    });
    for (auto _ : state) {
        ping.Release();
        WaitForAny({&abort, &pong}, INFINITE);
    }
    abort.Set();
    partner.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SemaphorePingPong)->UseRealTime();

// Reference: the same hand-over with a standard mutex and condition variables.
void BM_ReferenceCondVarPingPong(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cvPing, cvPong;
    int turn = 0;  // 1: partner's turn, 2: ours
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock lock(m);
        for (;;) {
            cvPing.wait(lock, [&] { return turn == 1 || stop; });
            if (stop) return;
            turn = 2;
            cvPong.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(m);
        turn = 1;
        cvPing.notify_one();
        cvPong.wait(lock, [&] { return turn == 2; });
    }
    {
        std::lock_guard lock(m);
        stop = true;
    }
    cvPing.notify_one();
    partner.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceCondVarPingPong)->UseRealTime();

// Testing four events without waiting, the last of them set.
void BM_WaitForAnyFourEventsNoWait(benchmark::State& state) {
    TEvent a(true, false), b(true, false), c(true, false), d(true, true);
    for (auto _ : state) benchmark::DoNotOptimize(WaitForAny({&a, &b, &c, &d}, 0));
}
BENCHMARK(BM_WaitForAnyFourEventsNoWait);

// Reference: one lock and unlock of a standard mutex.
void BM_ReferenceMutexLockUnlock(benchmark::State& state) {
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceMutexLockUnlock);

}  // namespace

BENCHMARK_MAIN();
