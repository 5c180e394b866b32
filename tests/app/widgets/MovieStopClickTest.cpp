// Clicks on Acquire Movie after Stop Recording: once the movie has ended,
// Acquire Movie takes Stop's place in the ribbon; a click there after the
// stopped movie came, or in the live view window, is the user's own and
// starts the next movie. The clicks are timed by a clock the test sets.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdint>

#include "MainFormOnDriver.h"
#include "app/widgets/MainForm.h"
#include "camera/acquisition/ZorvikCamera.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/acquisition/ZorvikTimeLapse.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "documents/ImageAgent.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/SetClock.h"
#include "support/SimDriverLibrary.h"
#include "ui/liveview/widgets/CaptureButtons.h"
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/LiveViewRibbonIds.h"

#ifdef SIMDRIVER_LIBRARY

namespace moviestopclicktest {
namespace {

constexpr std::int64_t Ms = 1'000'000;

class MovieStopClickTest : public apptest::MainFormOnDriver {
protected:
    MovieStopClickTest() : MainFormOnDriver("camera0.width = 64\ncamera0.height = 48\n") {}
    void SetUp() override {
        MainFormOnDriver::SetUp();
        if (HasFatalFailure()) return;
        Start();
        if (HasFatalFailure()) return;
        Camera = System->ActiveCamera();
        ASSERT_NE(Camera, nullptr);
        SetMovieClickClock(&Clock);
        // an unlimited movie: it runs until Stop
        SetMethod(mmUnlimited);
        auto* count =
            dynamic_cast<TZorvikParamMovieFrameCount*>(Camera->Params()->FindParam(TZorvikParamMovieFrameCount::Identity));
        ASSERT_NE(count, nullptr);
        count->SetValue(3, 10);
    }
    void SetMethod(TMovieMethod Method) {
        auto* method = dynamic_cast<TZorvikParamMovieMethod*>(Camera->Params()->FindParam(TZorvikParamMovieMethod::Identity));
        ASSERT_NE(method, nullptr);
        method->SetValue(3, Method);
    }
    void TearDown() override {
        SetMovieClickClock(nullptr);
        MainFormOnDriver::TearDown();
    }
    bool Ended() {
        const bool done = PumpMainThreadUntil([this] { return !Camera->IsAcquiring(); });
        QCoreApplication::processEvents();
        return done;
    }
    // The camera's count of movie frames stored, over all its movies.
    std::uint64_t Stored() const {
        auto* camera = dynamic_cast<TZorvikCamera*>(Camera);
        return camera ? camera->MovieFramesStored() : 0;
    }
    // Recording with a frame of this movie stored (the count went past
    // Before, taken ahead of the click): a movie stopped before its first
    // frame leaves no document, and on a loaded machine the first frame may
    // take a while after the movie began.
    bool Recording(std::uint64_t Before) {
        auto* camera = dynamic_cast<TZorvikCamera*>(Camera);
        return camera && PumpMainThreadUntil([camera, Before] {
                   return camera->States().Contains(csMovie) && camera->MovieFramesStored() > Before;
               });
    }
    int Documents() const { return Server->Agents()->Count(); }

    TZorvikCameraInterface* Camera = nullptr;
    TSetClock Clock;
};

// Stop, then one or two more clicks on the button that took its place (the
// ribbon's Acquire Movie) or on the live view window's: once the stopped
// movie came, or in the live view window (which has no Stop), a click is the
// user's own and starts the next movie (the guard's rule for a burst before
// any movie came is CaptureButtonsStopGuard's). A click once the burst is
// over starts the next movie as well.
TEST_F(MovieStopClickTest, AClickAfterTheStoppedMovieCameStartsTheNext) {
    enum class TWhere { Ribbon, LiveView };
    struct TCase {
        const char* Name;
        TWhere Where;
        int Clicks;  // after Stop, each 200 ms after the one before
    };
    for (const TCase& c : {TCase{"double click after the movie came, ribbon", TWhere::Ribbon, 1},
                           TCase{"triple click after the movie came, ribbon", TWhere::Ribbon, 2},
                           TCase{"Stop then the live view's Acquire Movie", TWhere::LiveView, 1}}) {
        SCOPED_TRACE(c.Name);
        int documents = Documents();
        std::uint64_t stored = Stored();
        ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
        ASSERT_TRUE(Recording(stored));
        Clock.Add(2000 * Ms);
        ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
        ASSERT_TRUE(Ended());
        ASSERT_EQ(Documents(), ++documents);
        for (int i = 0; i < c.Clicks; ++i) {
            Clock.Add(200 * Ms);
            stored = Stored();
            if (c.Where == TWhere::Ribbon) {
                ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
            } else {
                Camera->LiveView()->SetEnabled(true);
                auto* live = dynamic_cast<TZorvikLiveViewForm*>(System->Forms()->LiveView());
                ASSERT_NE(live, nullptr);
                live->show();
                ASSERT_TRUE(ribbonclicks::Click(live->Ribbon(), live->Item(LiveViewItem::AcquireMovieBtn)));
            }
            QCoreApplication::processEvents();
            // the user's own click: the next movie, stopped once it took a frame
            ASSERT_TRUE(Recording(stored)) << "click " << i + 2;
            Clock.Add(2000 * Ms);
            ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
            ASSERT_TRUE(Ended());
            ++documents;
        }
        ASSERT_TRUE(Ended());
        EXPECT_EQ(Documents(), documents);
        // a click after the burst is a new request
        Clock.Add(600 * Ms);
        stored = Stored();
        ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
        ASSERT_TRUE(Recording(stored));
        Clock.Add(2000 * Ms);
        ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
        ASSERT_TRUE(Ended());
        EXPECT_EQ(Documents(), documents + 1);
        Clock.Add(2000 * Ms);
        if (QWidget* w = System->Forms()->LiveView()) w->hide();
        Camera->LiveView()->SetEnabled(false);
    }
}

}  // namespace
}  // namespace moviestopclicktest

#endif
