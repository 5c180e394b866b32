// The camera event lists carry the camera definitions' enumerations by value.

#include <gtest/gtest.h>

#include <vector>

#include "camera/driver/ZorvikDefinitions.h"
#include "camera/driver/ZorvikEvents.h"

namespace {

struct Watcher : TObject {
    std::vector<int> Seen;
    void Status(TZorvikCameraInterface*, TMovieStatus status) { Seen.push_back(status); }
    void Source(TZorvikParamInterface*, std::int32_t profile, TParamSource oldSource, TParamSource newSource) {
        // Packs three values into one number by decimal places: profile 2, old source 1 and new
        // source 2 give 212. Swapped source arguments would give 221 and be noticed.
        Seen.push_back(profile * 100 + oldSource * 10 + newSource);
    }
    // The record arrives by reference, so the assignment writes to the sender's own object.
    // Nothing is added to Seen, which is why three sends leave two entries.
    void Preview(TZorvikCameraInterface*, TMovieExchangeData& data) { data = TMovieExchangeData{}; }
};

TEST(DefinitionEvents, ListsCarryTheDefinitionsEnumerations) {
    static_assert(sizeof(TMovieStatus) == 1 && sizeof(TParamSource) == 1);
    Watcher w;
    TZorvikCameraMovieStatusEvents status;
    TZorvikParamSourceEvents source;
    TZorvikCameraMoviePreviewEvents preview;
    status.Add(&w, &Watcher::Status);
    source.Add(&w, &Watcher::Source);
    preview.Add(&w, &Watcher::Preview);
    // The sender is null throughout; the handlers ignore that argument.
    status.Send(nullptr, msComplete);
    source.Send(nullptr, 2, psLink, psDefault);
    TMovieExchangeData data;
    preview.Send(nullptr, data);
    EXPECT_EQ(w.Seen, (std::vector<int>{3, 212}));
}

}  // namespace
