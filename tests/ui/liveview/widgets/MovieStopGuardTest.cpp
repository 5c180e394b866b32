// The guard against the rest of a burst of clicks on Stop Recording landing
// on the Acquire Movie that took its place: which click it ignores, on a
// clock the test sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/SetClock.h"
#include "ui/liveview/widgets/CaptureButtons.h"

namespace moviestopguardtest {
namespace {

// An Acquire Movie click on the same ribbon for the same camera within half
// a second, before any movie of the camera came, starts nothing; each click
// so ignored starts the half second again. Another ribbon, another camera, a
// click after a movie came, after the half second or after the Stop button
// went is the user's own.
TEST(MovieStopGuard, OnlyTheRestOfABurstOnTheSameRibbonAndCameraIsIgnored) {
    constexpr std::int64_t Ms = 1'000'000;
    struct TCase {
        const char* Name;
        int Ribbon, Camera;                 // of the Acquire Movie click (the Stop's: 0, 0)
        std::vector<std::int64_t> AfterMs;  // each click's time after the one before
        bool MovieCame, StopButtonGone;
        bool Ignored;  // the last click
    };
    const TCase cases[] = {
        {"double click", 0, 0, {0}, false, false, true},
        {"double click, 5 ms", 0, 0, {5}, false, false, true},
        {"double click, 499 ms", 0, 0, {499}, false, false, true},
        {"a click 500 ms after", 0, 0, {500}, false, false, false},
        {"a click 600 ms after", 0, 0, {600}, false, false, false},
        {"triple click, 400 ms apart", 0, 0, {400, 400}, false, false, true},
        {"another ribbon", 1, 0, {50}, false, false, false},
        {"another camera", 0, 1, {50}, false, false, false},
        {"after the stopped movie came", 0, 0, {50}, true, false, false},
        {"after the Stop button went", 0, 0, {50}, false, true, false},
    };
    TSetClock clock;
    const int ribbons[2] = {}, owner = 0;
    const auto camera = [](int i) {
        return reinterpret_cast<const TZorvikCameraInterface*>(std::uintptr_t(0x1000 + i * 0x100));
    };
    SetMovieClickClock(&clock);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        clock.Add(10'000 * Ms);
        NoteMovieStopClick(&ribbons[0], camera(0), &owner);
        if (c.MovieCame) MovieOfCameraCame(camera(0));
        if (c.StopButtonGone) ForgetMovieStops(&owner);
        bool ignored = false;
        for (std::int64_t after : c.AfterMs) {
            clock.Add(after * Ms);
            ignored = MovieStartTooSoon(&ribbons[c.Ribbon], camera(c.Camera));
        }
        EXPECT_EQ(ignored, c.Ignored);
    }
    SetMovieClickClock(nullptr);
}

}  // namespace
}  // namespace moviestopguardtest
