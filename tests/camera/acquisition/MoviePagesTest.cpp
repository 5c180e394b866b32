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

}  // namespace
