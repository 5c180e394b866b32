// The camera system's whole run on the simulated driver, repeated: start-up
// opens every camera and streams live view on the active one, the active
// camera moves while frames flow, and shutdown leaves no thread or library
// behind. Counts, not time, decide: each step waits for frames with a generous
// limit.

#include <algorithm>

#include "support/SystemFixture.h"

TEST_F(SystemTest, StartupStreamSwitchAndShutdownRepeatedly) {
    for (int run = 0; run < 3; ++run) {
        system->Startup();
        ASSERT_TRUE(system->Loaded());
        ASSERT_EQ(system->Cameras().size(), 3u);
        for (std::size_t i = 0; i < system->Cameras().size(); ++i) {
            TZorvikCameraInterface* camera = system->Cameras()[i];
            system->SetActiveCamera(camera);
            ASSERT_TRUE(camera->LiveView()->Enabled());
            TFrameSink sink(camera);
            ASSERT_TRUE(PumpUntil([&] { return sink.Frames >= 3; })) << "camera " << i << " run " << run;
        }
        system->Shutdown();
        EXPECT_FALSE(system->Loaded());
        EXPECT_TRUE(system->Cameras().empty());
        EXPECT_EQ(system->ActiveCamera(), nullptr);
        const std::vector<std::string> events = log->Take();
        EXPECT_NE(std::find(events.begin(), events.end(), "OnUnload"), events.end());
    }
}
