/*
 * Passes frame records from posting threads to one worker through a queue guarded by fLock. Post
 * raises fBehind and Run lowers it after the work returns, so the count covers the record in hand
 * too. fWake rouses the worker; fCaughtUp rouses waiting posters and the destructor.
 */
#include "camera/acquisition/ZorvikFrameRelay.h"

#include <utility>

#include "camera/acquisition/ZorvikMoviePages.h"

TZorvikFrameRelay::TZorvikFrameRelay(TWork Work) : fWork(std::move(Work)), fThread([this] { Run(); }) {}

TZorvikFrameRelay::~TZorvikFrameRelay() {
    {
        std::lock_guard lock(fLock);
        fQuit = true;
    }
    fWake.notify_all();
    fCaughtUp.notify_all();
    // Joined without fLock, which Run needs to see fQuit and return.
    fThread.join();
    // a poster still inside Post leaves before the lock goes
    std::unique_lock lock(fLock);
    fCaughtUp.wait(lock, [this] { return fPosting == 0; });
}

void TZorvikFrameRelay::Hold(bool On) {
    {
        std::lock_guard lock(fLock);
        fHeld = On;
    }
    fWake.notify_all();
}

std::size_t TZorvikFrameRelay::Behind() const {
    std::lock_guard lock(fLock);
    return fBehind;
}

void TZorvikFrameRelay::Post(const TZorvikFrameInfo* Info, bool Mark, std::size_t MaxBehind) {
    TRecord record;
    record.Mark = Mark;
    if (Info) {
        record.Info = *Info;
        record.HasInfo = true;
    }
    std::unique_lock lock(fLock);
    ++fPosting;
    fRecords.push_back(record);
    ++fBehind;
    fWake.notify_one();
    // With MaxBehind 2, a third outstanding record waits here until one work ends; fQuit also
    // releases it.
    fCaughtUp.wait(lock, [&] { return fBehind <= MaxBehind || fQuit; });
    // Notifying with fLock still held keeps the destructor from finishing, and fCaughtUp from
    // going, during the call.
    if (--fPosting == 0 && fQuit) fCaughtUp.notify_all();
}

void TZorvikFrameRelay::Run() {
    // Woken for every frame by the driver's thread, it must not take the
    // processor from it: the driver's thread would deliver late.
    YieldToFrameThreads(0);
    std::unique_lock lock(fLock);
    for (;;) {
        fWake.wait(lock, [this] { return fQuit || (!fRecords.empty() && !fHeld); });
        if (fQuit) return;
        const TRecord record = fRecords.front();
        fRecords.pop_front();
        // Unlocked during the work so that Post can go on queueing.
        lock.unlock();
        fWork(record.HasInfo ? &record.Info : nullptr, record.Mark);
        lock.lock();
        --fBehind;
        fCaughtUp.notify_all();
    }
}
