// The decisions every capture mode takes on an exposure's status: each status
// falls under exactly the decisions the table gives it.

#include <gtest/gtest.h>

#include "camera/acquisition/ZorvikCameraDriver.h"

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
        EXPECT_EQ(ExposureFinished(row.State), row.Finished);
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

}  // namespace
}  // namespace exposurestatetest
