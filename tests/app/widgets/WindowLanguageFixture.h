#pragma once
// The windows' language tests: two language files (German and French) that
// the test writes into the language folder of its own application-data
// folder, the switcher set up from them as the start-up does, the widgets'
// broadcast installed, and the camera system on the simulated driver when a
// test asks for it. Switching goes through the languages helper, as the
// options dialog's "Set Language" and "Reset to English" do.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <map>
#include <memory>
#include <string>

#include "../LanguageFixture.h"
#include "app/Languages.h"
#include "app/widgets/LanguageHelper.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "platform/thread/Thread.h"
#include "support/CameraFixture.h"
#include "support/QtApplication.h"
#include "support/SimDriverLibrary.h"

namespace apptest {

using TTexts = std::map<std::string, std::string>;

class WindowLanguageTest : public LanguageTest {
protected:
    void SetUp() override {
        TestApplication();
        LanguageTest::SetUp();
        InstallLanguageChangeBroadcast();
    }
    void TearDown() override {
        Helper.RemoveEvents();
        BeforeTearDown();
        if (System) {
            TheZorvikSystem = nullptr;
            System.reset();
            while (CheckSynchronize(0)) {
            }
            Sim->sim_reset();
            Sim.reset();
            ZorvikDiagnostics() = TZorvikDiagnosticSwitches();
        }
        LanguageTest::TearDown();
    }
    // Frees the test's windows before the camera system goes.
    virtual void BeforeTearDown() {}

    // Writes the two language files and starts the switcher: "Deutsch - German"
    // is entry 1 and "Français - French" entry 2.
    void UseLanguages(const TTexts& German, const TTexts& French) {
        WriteTwoLanguages(German, French);
        StartSwitcher();
        Helper.AddEvents();
    }
    void SetLanguage(int Index) {
        Helper.SetLanguage(Index);
        QCoreApplication::processEvents();
    }
    void ResetToEnglish() {
        Helper.ResetEnglish();
        QCoreApplication::processEvents();
    }

    // The camera system on the simulated driver as the windows' singleton,
    // live view not started on its own.
    void LoadCameras() {
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        Sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(Sim->Loaded()) << Sim->Error();
        Sim->sim_reset();
        ASSERT_EQ(Sim->Configure(SmallSimCameras), "");
        System = std::make_unique<TZorvikSystem>();
        System->SetDriverName(SIMDRIVER_LIBRARY);
        TheZorvikSystem = System.get();
        System->Load(false);
        ASSERT_TRUE(System->Loaded());
        ASSERT_FALSE(System->Cameras().empty());
    }
    TZorvikCameraInterface* Cam(int i) const { return System->Cameras()[std::size_t(i)]; }

    static QString Q(const char* Utf8) { return QString::fromUtf8(Utf8); }

    TLanguageHelper Helper;
    std::unique_ptr<SimDriverLibrary> Sim;
    std::unique_ptr<TZorvikSystem> System;
};

}  // namespace apptest
