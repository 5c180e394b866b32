// The decisions every capture mode takes on an exposure's status: each status
// falls under exactly the decisions the table gives it; and the driver's
// statuses, as the simulated driver gives them, reach the states they name.

#include <gtest/gtest.h>

#include <functional>

#include "camera/acquisition/ZorvikCameraDriver.h"
#include "support/CameraFixture.h"

namespace exposurestatetest {
namespace {

struct TRow {
    TZorvikExposureState State;
    bool Busy, OnItsWay, Finished, Failed, NotActive, Gone;
};

const TRow Rows[] = {
    // state                                 busy   on way finished failed not act gone
    {TZorvikExposureState::NotActive, /*  */ false, false, true, false, true, false},
    {TZorvikExposureState::Exposing, /*   */ true, false, false, false, false, false},
    {TZorvikExposureState::ReadingOut, /* */ true, false, false, false, false, false},
    {TZorvikExposureState::Complete, /*   */ false, true, true, false, false, false},
    {TZorvikExposureState::Failed, /*     */ false, false, true, true, false, false},
    {TZorvikExposureState::Acquiring, /*  */ true, false, false, false, false, false},
    {TZorvikExposureState::Unknown, /*    */ false, false, true, true, false, false},
    {TZorvikExposureState::Gone, /*       */ false, false, true, false, false, true},
};

TEST(ExposureStateTest, EachStatusTakesItsDecisions) {
    for (const TRow& row : Rows) {
        SCOPED_TRACE(ExposureStateName(row.State));
        EXPECT_EQ(ExposureBusy(row.State), row.Busy);
        EXPECT_EQ(FrameOnItsWay(row.State), row.OnItsWay);
        EXPECT_EQ(ExposureFailed(row.State), row.Failed);
        EXPECT_EQ(SequenceNotActive(row.State), row.NotActive);
        EXPECT_EQ(CameraGone(row.State), row.Gone);
        // A finished exposure is exactly one of: its frame on its way, failed,
        // not active, gone; a busy one none of them.
        const int outcomes = int(row.OnItsWay) + int(row.Failed) + int(row.NotActive) + int(row.Gone);
        EXPECT_EQ(outcomes, row.Finished ? 1 : 0);
        EXPECT_NE(row.Busy, row.Finished);
    }
}

// Each status the driver can report, brought about on the simulated camera:
// before any sequence, exposing (an exposure of 10 s), reading out (held),
// complete, ended without a frame (0 and 4), a continuous acquisition, and
// the camera removed.
TEST_F(CameraTest, TheDriversStatusesReachTheStatesTheyName) {
    ASSERT_EQ(sim->Configure(std::string(SmallCameras) + "time_scale = 1\ncamera0.readout = 1000\n"), "");
    ASSERT_TRUE(qv_zorvik_init());
    TZorvikCameraDriver driver;
    ASSERT_TRUE(driver.Open(MonoCamera));
    driver.RegisterPresenceCallbacks(nullptr, nullptr, nullptr);
    const TCCDRegion full{0, 255, 1, 0, 191, 1};
    std::uint32_t bytes = 0;
    std::vector<std::uint16_t> frame;
    const auto sequence = [&](std::uint32_t Milliseconds) {
        ASSERT_TRUE(driver.SetUpSequence(full, 0, Milliseconds, bytes));
        frame.assign(bytes / 2 + 1, 0);
        ASSERT_TRUE(driver.StartSequence(frame.data()));
    };
    const auto reaches = [&](TZorvikExposureState State) {
        return WaitWithoutDelivering([&] { return driver.ExposureStatus() == State; });
    };
    const std::uint32_t HoldReadout = 1;

    EXPECT_EQ(driver.ExposureStatus(), TZorvikExposureState::NotActive);
    sequence(10'000);
    EXPECT_EQ(driver.ExposureStatus(), TZorvikExposureState::Exposing);
    ASSERT_TRUE(driver.Abort());

    ASSERT_TRUE(sim->sim_hold(MonoCamera, HoldReadout, 1));
    sequence(1);
    EXPECT_TRUE(reaches(TZorvikExposureState::ReadingOut));
    ASSERT_TRUE(sim->sim_hold(MonoCamera, HoldReadout, 0));
    EXPECT_TRUE(reaches(TZorvikExposureState::Complete));

    for (std::uint16_t status : {4, 0}) {
        ASSERT_TRUE(sim->sim_sequence_status(MonoCamera, status, 1));
        sequence(1);
        EXPECT_TRUE(reaches(status == 4 ? TZorvikExposureState::Failed : TZorvikExposureState::NotActive)) << status;
    }

    ASSERT_TRUE(driver.SetUpContinuous(full, 0, 1, bytes, TZorvikCircularMode::Overwrite));
    frame.assign(std::size_t(bytes) * 4 / 2, 0);
    ASSERT_TRUE(driver.StartContinuous(frame.data(), bytes * 4));
    EXPECT_EQ(driver.ExposureStatus(), TZorvikExposureState::Acquiring);
    ASSERT_TRUE(driver.StopContinuous());

    ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
    EXPECT_TRUE(reaches(TZorvikExposureState::Gone));
    ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
    EXPECT_TRUE(WaitWithoutDelivering([&] { return !driver.Gone(); }));
    driver.DeregisterPresenceCallbacks();
    driver.Close(true);
}

}  // namespace
}  // namespace exposurestatetest
