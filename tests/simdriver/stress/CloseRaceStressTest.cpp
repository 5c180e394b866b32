// Closing a camera while another thread goes on calling on its handle: the
// close waits for a running callback, and nothing may slip in meanwhile (an
// acquisition started then would run on the closed camera). The order of the
// threads is forced with a callback that blocks, so the test does not depend
// on timing. Run under ThreadSanitizer too.
#include "simdriver/SimDriverFixture.h"

#include <atomic>

namespace {

constexpr const char* kMono = "SimCam-2048M";

struct Gate {
    SimDriverLibrary* Lib = nullptr;
    int16_t Handle = -1;
    std::vector<uint8_t>* Buffer = nullptr;
    std::atomic<bool> Inside{false};
    std::atomic<bool> Release{false};
    std::atomic<int> Calls{0};
    std::atomic<bool> ReadFrame{false}, Started{false};
};

// The first frame's callback holds the camera until the test releases it,
// then reads its frame and tries to start again, as the close waits for it.
void HoldFirstFrame(TZorvikFrameInfo*, void* Context)
{
    Gate& g = *static_cast<Gate*>(Context);
    if (g.Calls++ > 0)
        return;
    g.Inside = true;
    WaitUntil([&] { return g.Release.load(); }, 60.0);
    void* frame = nullptr;
    g.ReadFrame = g.Lib->exp_get_latest_frame(g.Handle, &frame) != 0;
    g.Started = g.Lib->exp_start_cont(g.Handle, g.Buffer->data(), uint32_t(g.Buffer->size())) != 0;
    g.Lib->error_code();
}

using CloseRaceTest = SimDriverTest;

TEST_F(CloseRaceTest, CallsOnAHandleBeingClosedAreRefused)
{
    Start("time_scale = 0");
    const TCCDRegion region = FullRegion(64, 64);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        int16_t h = Open(kMono);
        uint32_t frameBytes = 0;
        ASSERT_TRUE(lib->exp_setup_cont(h, 1, &region, 0, 1, &frameBytes, TZorvikCircularMode::Overwrite));
        std::vector<uint8_t> buffer(size_t(frameBytes) * 4);
        Gate gate;
        gate.Lib = lib.get();
        gate.Handle = h;
        gate.Buffer = &buffer;
        ASSERT_TRUE(lib->cam_register_callback_ex3(h, TZorvikCallbackEvent::EoF, HoldFirstFrame, &gate));
        ASSERT_TRUE(lib->exp_start_cont(h, buffer.data(), uint32_t(buffer.size())));
        ASSERT_TRUE(WaitUntil([&] { return gate.Inside.load(); }, 60.0));

        // The close ends the acquisition, then waits for the held callback.
        std::atomic<bool> closed{false};
        std::thread closer([&] {
            EXPECT_TRUE(lib->cam_close(h));
            closed = true;
        });
        // Once the acquisition has ended the close is waiting: the handle is
        // either refused already or still reports the ended acquisition.
        ASSERT_TRUE(WaitUntil([&] {
            TZorvikExposureStatus status{};
            uint32_t bytes = 0, buffers = 0;
            if (!lib->exp_check_cont_status(h, &status, &bytes, &buffers)) {
                lib->error_code();
                return true;
            }
            return status == TZorvikExposureStatus::ReadoutNotActive;
        }, 60.0));
        EXPECT_FALSE(closed.load());

        // Nothing starts on the camera being closed.
        EXPECT_FALSE(lib->exp_start_cont(h, buffer.data(), uint32_t(buffer.size())));
        EXPECT_NE(lib->error_code(), 0);
        EXPECT_FALSE(lib->exp_setup_cont(h, 1, &region, 0, 1, &frameBytes, TZorvikCircularMode::Overwrite));
        lib->error_code();
        int16_t bits = 0;
        EXPECT_FALSE(lib->get_param(h, PARAM_BIT_DEPTH, TZorvikParamAttribute::Current, &bits));
        lib->error_code();

        gate.Release = true;
        closer.join();
        EXPECT_TRUE(closed.load());
        // the callback the close waited for could still read its frame, but not start
        EXPECT_TRUE(gate.ReadFrame.load());
        EXPECT_FALSE(gate.Started.load());
        EXPECT_FALSE(lib->cam_close(h)) << "closed once";
        lib->error_code();
    }
    // The camera opens and acquires again after all that.
    int16_t h = Open(kMono);
    uint32_t frameBytes = 0;
    ASSERT_TRUE(lib->exp_setup_cont(h, 1, &region, 0, 1, &frameBytes, TZorvikCircularMode::Overwrite));
    std::vector<uint8_t> buffer(size_t(frameBytes) * 4);
    ASSERT_TRUE(lib->exp_start_cont(h, buffer.data(), uint32_t(buffer.size())));
    void* frame = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
        if (lib->exp_get_latest_frame(h, &frame))
            return true;
        lib->error_code();
        return false;
    }, 60.0));
    EXPECT_TRUE(lib->exp_stop_cont(h, TZorvikCCSAbortMode::HaltCloseShutter));
    EXPECT_TRUE(lib->cam_close(h));
}

} // namespace
