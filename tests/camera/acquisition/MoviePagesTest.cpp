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

// However long the movie, the start waits for a bounded part of its memory.
TEST(MoviePagesTest, LeadIsBoundedInMemory) {
    constexpr std::int64_t MiB = std::int64_t(1) << 20;
    const std::int64_t fullFrame = 8 * MiB;
    const std::int64_t bound = TZorvikMoviePages::LeadBytes / fullFrame;
    struct TCase {
        std::int64_t Planes, PlaneBytes, Bound;
    };
    const TCase cases[] = {
        {300, fullFrame, std::min<std::int64_t>(300, bound)},
        {100000, fullFrame, bound},                          // a huge counted movie: the bound only
        {100000, 2 * MiB, TZorvikMoviePages::LeadBytes / (2 * MiB)},
        {100, 96 * 1024, 100},                               // a small movie: all of it
        {100000, TZorvikMoviePages::LeadBytes, TZorvikMoviePages::AheadPlanes},  // planes larger than the bound: a few
        {2, TZorvikMoviePages::LeadBytes * 2, 2},
        {0, fullFrame, 0},                                   // a list-built movie: none
        {10, 0, 10},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LeadBoundPlanes(c.Planes, c.PlaneBytes), c.Bound) << c.Planes << " planes of " << c.PlaneBytes;
    // the head start asked for is larger than the bound: the bound is what counts
    EXPECT_GT(HeadStartPlanes(100000, 80, 190), bound);
}

}  // namespace
