// Fixture of the camera-control tests with widgets: the camera system on the
// simulated driver as the binders' singleton, a Qt application (offscreen in
// the test runs), live view not started on its own.
#pragma once

#include "support/QtApplication.h"
#include "support/SystemFixture.h"

class CameraControlTest : public SystemTest {
protected:
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
    }
    void TearDown() override {
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }
    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
};
