// Clicks on Stop Recording that come in a burst (a double or triple click):
// once the movie has ended, Acquire Movie takes Stop's place in the ribbon,
// and the rest of the burst must not start a movie nobody asked for, there
// or in the live view window. The clicks are timed by a clock the test sets.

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
        auto* method = dynamic_cast<TZorvikParamMovieMethod*>(Camera->Params()->FindParam(TZorvikParamMovieMethod::Identity));
        ASSERT_NE(method, nullptr);
        method->SetValue(3, mmUnlimited);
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

// Stop, then one or two more clicks in the same burst on the button that
// took its place (the ribbon's Acquire Movie) or on the live view window's:
// one movie, nothing started after it; a click once the burst is over starts
// the next movie.
TEST_F(MovieStopClickTest, TheRestOfABurstOnStopStartsNoMovie) {
    enum class TWhere { Ribbon, LiveView };
    struct TCase {
        const char* Name;
        TWhere Where;
        int Clicks;  // after Stop, each 200 ms after the one before
    };
    for (const TCase& c : {TCase{"double click, ribbon", TWhere::Ribbon, 1},
                           TCase{"triple click, ribbon", TWhere::Ribbon, 2},
                           TCase{"Stop then the live view's Acquire Movie", TWhere::LiveView, 1}}) {
        SCOPED_TRACE(c.Name);
        const int documents = Documents();
        std::uint64_t stored = Stored();
        ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
        ASSERT_TRUE(Recording(stored));
        Clock.Add(2000 * Ms);
        ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
        ASSERT_TRUE(Ended());
        ASSERT_EQ(Documents(), documents + 1);
        for (int i = 0; i < c.Clicks; ++i) {
            Clock.Add(200 * Ms);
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
            EXPECT_FALSE(Camera->States().Contains(csMovie)) << "click " << i + 2;
            EXPECT_EQ(Documents(), documents + 1) << "click " << i + 2;
        }
        ASSERT_TRUE(Ended());
        EXPECT_EQ(Documents(), documents + 1);
        // a click after the burst is a new request
        Clock.Add(600 * Ms);
        stored = Stored();
        ASSERT_TRUE(Click(RibbonItem::MovieAcquireBtn));
        ASSERT_TRUE(Recording(stored));
        Clock.Add(2000 * Ms);
        ASSERT_TRUE(Click(RibbonItem::MovieProgressStopRecordBtn));
        ASSERT_TRUE(Ended());
        EXPECT_EQ(Documents(), documents + 2);
        Clock.Add(2000 * Ms);
        if (QWidget* w = System->Forms()->LiveView()) w->hide();
        Camera->LiveView()->SetEnabled(false);
    }
}

}  // namespace
}  // namespace moviestopclicktest

#endif
