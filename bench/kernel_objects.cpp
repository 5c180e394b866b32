// Hand-over between two threads through the kernel objects, each round beside
// a round of the same hand-over through a std::mutex and
// std::condition_variable; and the uncontended test of several objects at
// once beside a std::mutex lock and unlock (see Interleaved.h). A round is
// many hand-overs or tests, as one alone is too short for the clock.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Interleaved.h"
#include "platform/kernel/KernelObjects.h"

namespace {

constexpr int kHandOvers = 1000;
constexpr int kTests = 100000;

// One item handed back and forth: each side waits for its semaphore (with an
// abort event, as the frame queue waits) and releases the other's.
class TSemaphorePingPong {
public:
    TSemaphorePingPong() : fPartner([this] {
        while (WaitForAny({&fAbort, &fPing}, INFINITE) == WAIT_OBJECT_0 + 1) fPong.Release();
    }) {}
    ~TSemaphorePingPong() {
        fAbort.Set();
        fPartner.join();
    }
    void operator()() {
        for (int i = 0; i < kHandOvers; ++i) {
            fPing.Release();
            WaitForAny({&fAbort, &fPong}, INFINITE);
        }
    }

private:
    TSemaphore fPing{0, 1}, fPong{0, 1};
    TEvent fAbort{true, false};
    std::thread fPartner;
};

// The same hand-over with a standard mutex and condition variables.
class TCondVarPingPong {
public:
    TCondVarPingPong() : fPartner([this] {
        std::unique_lock lock(fMutex);
        for (;;) {
            fPing.wait(lock, [&] { return fTurn == 1 || fStop; });
            if (fStop) return;
            fTurn = 2;
            fPong.notify_one();
        }
    }) {}
    ~TCondVarPingPong() {
        {
            std::lock_guard lock(fMutex);
            fStop = true;
        }
        fPing.notify_one();
        fPartner.join();
    }
    void operator()() {
        for (int i = 0; i < kHandOvers; ++i) {
            std::unique_lock lock(fMutex);
            fTurn = 1;
            fPing.notify_one();
            fPong.wait(lock, [&] { return fTurn == 2; });
        }
    }

private:
    std::mutex fMutex;
    std::condition_variable fPing, fPong;
    int fTurn = 0;  // 1: partner's turn, 2: ours
    bool fStop = false;
    std::thread fPartner;
};

void BM_SemaphorePingPong(benchmark::State& state) {
    TSemaphorePingPong semaphores;
    TCondVarPingPong condVars;
    Interleaved(state, semaphores, condVars);
    state.SetItemsProcessed(state.iterations() * kHandOvers);
}
BENCHMARK(BM_SemaphorePingPong)->Apply(Repeated);

// Testing four events without waiting, the last of them set.
void BM_WaitForAnyFourEventsNoWait(benchmark::State& state) {
    TEvent a(true, false), b(true, false), c(true, false), d(true, true);
    std::mutex m;
    Interleaved(
        state,
        [&] {
            for (int i = 0; i < kTests; ++i) benchmark::DoNotOptimize(WaitForAny({&a, &b, &c, &d}, 0));
        },
        [&] {
            for (int i = 0; i < kTests; ++i) {
                m.lock();
                m.unlock();
                benchmark::ClobberMemory();
            }
        });
    state.SetItemsProcessed(state.iterations() * kTests);
}
BENCHMARK(BM_WaitForAnyFourEventsNoWait)->Apply(Repeated);

}  // namespace

BENCHMARK_MAIN();
