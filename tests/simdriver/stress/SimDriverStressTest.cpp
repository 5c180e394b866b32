// The simulated driver under load from several threads at once: acquisitions that
// start and end on several cameras while other threads read and write parameters
// and provoke errors. Each test runs a fixed amount of work, however long that
// takes on the machine; a generous deadline only ends a run that hangs.
#include "simdriver/SimDriverFixture.h"

#include <atomic>
#include <mutex>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Ends a run that no longer makes progress; never reached by a working driver.
constexpr auto kDeadline = std::chrono::seconds(120);

// Callback state of one camera's acquisitions.
struct Watch {
    SimDriverLibrary* Lib = nullptr;
    // Atomic because the camera's thread replaces it after a reopen while the callback and other
    // threads read it; -1 until a camera is open.
    std::atomic<int16_t> Handle{-1};
    std::atomic<bool> Inside{false};
    std::atomic<int> Overlaps{0};
    std::atomic<int> Calls{0};
    std::atomic<int> OutOfOrder{0};
    std::atomic<int> Failures{0};
    // Chooses how OnFrame fetches: the oldest frame, unlocked afterwards, or the latest. It has to
    // match the circular mode of the running acquisition.
    std::atomic<bool> Unlock{false};
    int32_t LastFrame = 0; // touched by the callback thread only, reset while stopped
};

void OnFrame(TZorvikFrameInfo* Info, void* Context)
{
    Watch& w = *static_cast<Watch*>(Context);
    // exchange returns the earlier value, so true means another callback for this camera had not
    // yet left.
    if (w.Inside.exchange(true))
        ++w.Overlaps;
    // Frame numbers must rise strictly within an acquisition. LastFrame is set back to 0 before
    // each start, so the first number has to be at least 1.
    if (Info->FrameNr <= w.LastFrame)
        ++w.OutOfOrder;
    w.LastFrame = Info->FrameNr;
    void* frame = nullptr;
    int16_t h = w.Handle;
    if (w.Unlock) {
        if (!w.Lib->exp_get_oldest_frame(h, &frame) || !w.Lib->exp_unlock_oldest_frame(h)) {
            w.Lib->error_code();
            ++w.Failures;
        }
    } else if (!w.Lib->exp_get_latest_frame(h, &frame)) {
        w.Lib->error_code();
        ++w.Failures;
    } else {
        // Read the frame as the program does.
        volatile uint16_t first = *static_cast<uint16_t*>(frame);
        (void)first;
    }
    w.Inside = false;
    // Counted last, so a thread that sees the new count knows that this call has already recorded
    // its failures and cleared Inside.
    ++w.Calls;
}

void OnSequenceFrame(TZorvikFrameInfo* Info, void* Context)
{
    Watch& w = *static_cast<Watch*>(Context);
    if (w.Inside.exchange(true))
        ++w.Overlaps;
    // The sequence is finished from inside its own callback, which must succeed even if the main
    // thread's abort arrives at the same moment; a refusal counts as a failure.
    if (!w.Lib->exp_finish_seq(w.Handle, nullptr, 0)) {
        w.Lib->error_code();
        ++w.Failures;
    }
    w.Inside = false;
    ++w.Calls;
}

class SimDriverStressTest : public SimDriverTest {};

TEST_F(SimDriverStressTest, CamerasStartAndEndAcquisitionsWhileOthersCallIn)
{
    Start("time_scale = 0; cameras = fast, fast, fast");
    const char* names[] = {"SimCam-512F", "SimCam-512F-2", "SimCam-512F-3"};
    Watch watches[3];
    for (int i = 0; i < 3; ++i) {
        watches[i].Lib = lib.get();
        watches[i].Handle = Open(names[i]);
    }
    constexpr int kCyclesPerCamera = 12;
    const auto deadline = Clock::now() + kDeadline;
    std::atomic<int> lateCallbacks{0}, cycles{0}, failedSteps{0}, missedCallbacks{0}, camerasDone{0};

    auto runCamera = [&](int index) {
        Watch& w = watches[index];
        // A fixed seed per camera repeats the same choices of mode, buffer size and ending in each
        // run, as long as no step fails; only the interleaving of the threads varies.
        std::mt19937 random(unsigned(index + 1));
        TCCDRegion region = FullRegion(512, 512, 4);
        std::vector<uint8_t> stream;
        for (int cycle = 0; cycle < kCyclesPerCamera && Clock::now() < deadline; ++cycle) {
            // Read anew in each cycle, because the close and reopen below can replace the handle.
            int16_t h = w.Handle;
            bool noOverwrite = random() % 2;
            uint32_t bytes = 0;
            auto mode = noOverwrite ? TZorvikCircularMode::NoOverwrite : TZorvikCircularMode::Overwrite;
            if (!lib->exp_setup_cont(h, 1, &region, 1792, 0, &bytes, mode)) {
                lib->error_code();
                ++failedSteps;
                continue;
            }
            // Room for one to three frames. assign may move the storage, so the previous
            // acquisition must have ended by now; the abort at the end of each cycle sees to that.
            stream.assign(size_t(bytes) * (1 + random() % 3), 0);
            w.Unlock = noOverwrite;
            w.LastFrame = 0;
            if (!lib->cam_register_callback_ex3(h, Event::EoF, OnFrame, &w) ||
                !lib->exp_start_cont(h, stream.data(), uint32_t(stream.size()))) {
                lib->error_code();
                ++failedSteps;
                continue;
            }
            // Calls runs on across the cycles, so the goal is relative: one to four callbacks
            // beyond those counted so far.
            int target = w.Calls + 1 + int(random() % 4);
            while (w.Calls < target && Clock::now() < deadline)
                std::this_thread::yield();
            if (w.Calls < target)
                ++missedCallbacks;
            // Four ways to end the callbacks. Deregistering leaves the acquisition itself running,
            // and closing makes the handle stale for the other threads until the reopened one is
            // stored.
            switch (random() % 4) {
            case 0: lib->exp_stop_cont(h, TZorvikCCSAbortMode::HaltCloseShutter); break;
            case 1: lib->exp_abort(h, TZorvikCCSAbortMode::HaltCloseShutter); break;
            case 2: lib->cam_deregister_callback(h, Event::EoF); break;
            case 3: {
                lib->cam_close(h);
                int16_t again = -1;
                if (lib->cam_open(names[index], &again, TZorvikCameraMode::Exclusive))
                    w.Handle = again;
                break;
            }
            }
            // The count is taken after the ending call has returned. If it grows during the next
            // 500 microseconds, a callback outlived the call that should have ended it.
            int calls = w.Calls;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (w.Calls != calls)
                ++lateCallbacks;
            // End what is still running before the buffer goes.
            lib->exp_abort(w.Handle, TZorvikCCSAbortMode::HaltCloseShutter);
            // The ending chosen above may already have done this work, so the results are ignored
            // and the error is cleared afterwards.
            lib->cam_deregister_callback(w.Handle, Event::EoF);
            lib->error_code();
            ++cycles;
        }
        // Reached also when the deadline cuts the cycles short; the parameter and error threads
        // loop until all three cameras are counted here.
        ++camerasDone;
    };

    // Parameters are read and written meanwhile, also with handles that went stale.
    auto runParams = [&] {
        std::mt19937 random(99);
        while (camerasDone < 3) {
            // The handle may be closed between this read and the calls below, so refusals are
            // expected: they only clear this thread's error and are not counted.
            int16_t h = watches[random() % 3].Handle;
            int16_t temperature;
            uint16_t cycles16 = uint16_t(random() % 17);
            if (!lib->get_param(h, PARAM_TEMP, Attr::Current, &temperature))
                lib->error_code();
            if (!lib->set_param(h, PARAM_CLEAR_CYCLES, &cycles16))
                lib->error_code();
            uint32_t length;
            if (!lib->enum_str_length(h, PARAM_EXPOSURE_MODE, 1, &length))
                lib->error_code();
        }
    };

    // Each thread reads its own last error.
    std::atomic<int> wrongErrors{0};
    auto runErrors = [&] {
        char name[ZORVIK_CAM_NAME_LEN];
        while (camerasDone < 3) {
            // No camera has the number 77, so the call must fail and leave a nonzero error for
            // this thread. Reading the error clears it, so the second read must give 0 whatever
            // the other threads provoke meanwhile.
            if (lib->cam_get_name(77, name) || lib->error_code() == 0)
                ++wrongErrors;
            if (lib->error_code() != 0)
                ++wrongErrors;
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back(runCamera, i);
    threads.emplace_back(runParams);
    threads.emplace_back(runErrors);
    threads.emplace_back(runErrors);
    for (std::thread& t : threads)
        t.join();

    // 3 * 12 = 36. A cycle skipped after a failed step, or not begun before the deadline, leaves
    // the count short.
    EXPECT_EQ(cycles, 3 * kCyclesPerCamera);
    EXPECT_EQ(missedCallbacks, 0);
    EXPECT_EQ(failedSteps, 0);
    EXPECT_EQ(lateCallbacks, 0);
    EXPECT_EQ(wrongErrors, 0);
    for (Watch& w : watches) {
        EXPECT_EQ(w.Overlaps, 0);
        EXPECT_EQ(w.OutOfOrder, 0);
        EXPECT_EQ(w.Failures, 0);
        // Without this the zero counts above would also pass if no callback had ever come.
        EXPECT_GT(w.Calls, 0);
    }
}

TEST_F(SimDriverStressTest, SequencesFinishFromTheirCallbacksWhileTheMainThreadAborts)
{
    Start("time_scale = 0; cameras = fast, fast");
    const char* names[] = {"SimCam-512F", "SimCam-512F-2"};
    Watch watches[2];
    constexpr int kSequencesPerCamera = 25;
    const auto deadline = Clock::now() + kDeadline;
    // running starts at 2, before the threads exist, so the main loop cannot end before they have
    // begun.
    std::atomic<int> sequences{0}, running{2};
    auto run = [&](int index) {
        Watch& w = watches[index];
        w.Lib = lib.get();
        int16_t h = -1;
        ASSERT_TRUE(lib->cam_open(names[index], &h, TZorvikCameraMode::Exclusive));
        w.Handle = h;
        TCCDRegion region = FullRegion(512, 512, 2);
        uint32_t bytes = 0;
        ASSERT_TRUE(lib->exp_setup_seq(h, 1, 1, &region, 1792, 0, &bytes));
        std::vector<uint8_t> stream(bytes);
        ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnSequenceFrame, &w));
        for (int done = 0; done < kSequencesPerCamera && Clock::now() < deadline;) {
            // A refused start is tried again without being counted, so only the deadline bounds
            // the retries.
            if (!lib->exp_start_seq(h, stream.data())) {
                lib->error_code();
                continue;
            }
            // Starts as 1 so that the loop polls at least once. If the deadline ends the polling
            // with 1 or 2 still reported, the assertion after it fails.
            uint16_t status = 1;
            uint32_t arrived;
            while ((status == 1 || status == 2) && Clock::now() < deadline)
                ASSERT_TRUE(lib->exp_check_status(h, reinterpret_cast<TZorvikExposureStatus*>(&status), &arrived));
            // Complete, or ended by the other thread's abort.
            ASSERT_TRUE(status == 3 || status == 0) << status;
            ++sequences;
            ++done;
        }
        // stream and the registration must not outlive this function: the abort ends the use of
        // the buffer before it is freed, then the callback is removed.
        lib->exp_abort(h, TZorvikCCSAbortMode::HaltCloseShutter);
        ASSERT_TRUE(lib->cam_deregister_callback(h, Event::EoF));
    };
    // A failed ASSERT returns from run alone, so running still drops; counted inside run, an early
    // return would leave the main loop spinning for ever.
    auto runGuarded = [&](int index) {
        run(index);
        --running;
    };
    std::thread a(runGuarded, 0), b(runGuarded, 1);
    while (running > 0) {
        // The aborts strike at any phase, also when nothing runs. A handle of -1 means that the
        // thread has not opened its camera yet.
        for (Watch& w : watches)
            if (w.Handle >= 0 && !lib->exp_abort(w.Handle, TZorvikCCSAbortMode::HaltCloseShutter))
                lib->error_code();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    a.join();
    b.join();
    EXPECT_EQ(sequences, 2 * kSequencesPerCamera);
    for (Watch& w : watches) {
        EXPECT_EQ(w.Overlaps, 0);
        EXPECT_EQ(w.Failures, 0);
    }
}

TEST_F(SimDriverStressTest, UninitEndsEveryAcquisitionAndItsCallbacks)
{
    for (int round = 0; round < 3; ++round) {
        // Only the first round configures. The later ones open the same camera names, so the
        // configuration has to outlast zorvik_uninit.
        if (round == 0)
            Start("time_scale = 0; cameras = fast, fast");
        else
            ASSERT_TRUE(lib->zorvik_init());
        // The callbacks and the driver hold pointers to these and to streams, which go at the end
        // of the round; zorvik_uninit must have ended all use of them by then.
        Watch watches[2];
        std::vector<std::vector<uint8_t>> streams(2);
        const char* names[] = {"SimCam-512F", "SimCam-512F-2"};
        for (int i = 0; i < 2; ++i) {
            watches[i].Lib = lib.get();
            int16_t h = Open(names[i]);
            watches[i].Handle = h;
            TCCDRegion region{0, 255, 1, 0, 255, 1};
            uint32_t bytes = 0;
            ASSERT_TRUE(lib->exp_setup_cont(h, 1, &region, 1792, 0, &bytes, TZorvikCircularMode::Overwrite));
            streams[size_t(i)].resize(bytes * 2);
            ASSERT_TRUE(lib->cam_register_callback_ex3(h, Event::EoF, OnFrame, &watches[i]));
            ASSERT_TRUE(lib->exp_start_cont(h, streams[size_t(i)].data(), bytes * 2));
        }
        // At least three callbacks from each camera show that both are streaming when the library
        // is shut down.
        ASSERT_TRUE(WaitUntil([&] { return watches[0].Calls > 2 && watches[1].Calls > 2; }));
        ASSERT_TRUE(lib->zorvik_uninit());
        // Taken once zorvik_uninit has returned, with the cameras never closed; any growth within
        // the next 2 ms is a callback that came too late.
        int calls[2] = {watches[0].Calls, watches[1].Calls};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(watches[0].Calls, calls[0]);
        EXPECT_EQ(watches[1].Calls, calls[1]);
    }
}

} // namespace
