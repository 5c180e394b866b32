// The lead the movie's planes get on the camera before its first frame.
#include <gtest/gtest.h>

#include "camera/acquisition/ZorvikMoviePages.h"

namespace {

TEST(MoviePagesTest, HeadStartKeepsThePlanesAheadToTheLastFrame) {
    struct TCase {
        std::int64_t Planes;
        double PlanesPerSecond, FramesPerSecond;
        std::int64_t Lead;
    };
    // planes made ready at a third of the pace measured alone
    const TCase cases[] = {
        {200, 300, 190, 95},                              // 200 (1 - 100 / 190): about half first
        {200, 570, 190, TZorvikMoviePages::AheadPlanes},  // a third of the pace keeps up: a few only
        {200, 3000, 100, TZorvikMoviePages::AheadPlanes},
        {200, 150, 100, 101},                             // half the movie first
        {200, 0, 100, 200},                               // no pace seen: all of them
        {200, 300, 0, 200},                               // the camera's rate unknown: all of them
        {2, 3000, 100, 2},                                // never more than the movie has
        {0, 300, 100, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HeadStartPlanes(c.Planes, c.PlanesPerSecond, c.FramesPerSecond), c.Lead)
            << c.Planes << " planes at " << c.PlanesPerSecond << "/s, camera " << c.FramesPerSecond << "/s";
}

// However long the movie, the camera starts within a bounded time once a few
// planes are ready; sooner where the pace keeps the rest ahead of the camera.
TEST(MoviePagesTest, LeadIsBoundedInTime) {
    constexpr std::int64_t ms = 1'000'000;
    const std::int64_t limit = TZorvikMoviePages::LeadNanoseconds;
    const std::int64_t few = TZorvikMoviePages::AheadPlanes;
    struct TCase {
        std::int64_t Planes, Ready, Elapsed;
        double PlanesPerSecond, FramesPerSecond;
        bool Enough;
    };
    const TCase cases[] = {
        {300, 40, 100 * ms, 200, 140, false},     // the head start (158) not there yet
        {300, 40, limit, 200, 140, true},         // the time is up: the camera starts
        {100000, 60, limit, 200, 140, true},      // a huge movie waits no longer
        {100000, 60, limit - 1, 200, 140, false},
        {300, 160, 150 * ms, 200, 140, true},     // the head start is there
        {300, 10, 50 * ms, 3000, 140, true},      // a pace that keeps up: a few planes do
        {300, 10, 50 * ms, 0, 140, false},        // no pace measured yet
        {300, few - 1, 10 * limit, 400, 140, false},  // no memory comes: no camera
        {300, 0, 10 * limit, 0, 140, false},
        {10, 10, 0, 0, 140, true},                // a small movie all ready at once
        {2, 2, 0, 0, 0, true},
        {300, 300, 0, 0, 0, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LeadEnough(c.Planes, c.Ready, c.Elapsed, c.PlanesPerSecond, c.FramesPerSecond), c.Enough)
            << c.Planes << " planes, " << c.Ready << " ready after " << c.Elapsed / ms << " ms at "
            << c.PlanesPerSecond << "/s, camera " << c.FramesPerSecond << "/s";
}

}  // namespace
