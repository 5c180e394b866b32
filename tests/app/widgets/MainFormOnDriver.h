#pragma once
// The real main window over the simulated driver's cameras, offscreen, with
// the real application server and its document windows, captures saved into a
// folder of the test's own and every question answered "Don't save". Start()
// is the deferred start's part: the controllers, then the cameras.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <string>
#include <utility>

#include "../AppFixture.h"
#include "app/widgets/MainForm.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "core/AppSettings.h"
#include "display/BitmapServices.h"
#include "display/widgets/ImageCanvas.h"
#include "files/FileCommands.h"
#include "platform/thread/Thread.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/ScriptedDialogs.h"
#include "support/ShownExceptions.h"
#include "support/SimDriverLibrary.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/liveview/widgets/LiveViewForm.h"

namespace apptest {

class MainFormOnDriver : public AppTest {
protected:
    // DriverConfig: the simulated driver's settings after "time_scale = 0".
    explicit MainFormOnDriver(std::string DriverConfig) : FDriverConfig(std::move(DriverConfig)) {}

    void SetUp() override {
        TestApplication();
        AppTest::SetUp();
        SetBitmapServices(&QtBitmapServices());
        FOldFolder = UserFolderPath();
        SetUserFolderPath(Files.Path());
        Questions.OnExecute = [](const TTaskDialog&) { return mrDontSave; };
        Sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(Sim->Loaded()) << Sim->Error();
        Sim->sim_reset();
        ASSERT_EQ(Sim->Configure("time_scale = 0\n" + FDriverConfig), "");
        System = dynamic_cast<TZorvikSystem*>(Server->ZorvikSystem());
        ASSERT_NE(System, nullptr);
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        System->SetDriverName(SIMDRIVER_LIBRARY);
        Form = std::make_unique<TMainForm>();
        Form->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        if (Form) Form->FreeAssists();
        if (System) System->Shutdown();
        Form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        while (CheckSynchronize(0)) {
        }
        ZorvikDiagnostics() = TZorvikDiagnosticSwitches();
        SetUserFolderPath(FOldFolder);
        SetBitmapServices(nullptr);
        AppTest::TearDown();
        if (Sim) {
            Sim->sim_reset();
            Sim.reset();
        }
        if (std::exchange(FWindowsInstalled, false)) {
            RegisterZorvikFormShower({});
            SetZorvikFormFront({});
        }
    }
    // The camera windows and their shower, as the program's start installs
    // them (taken away again at the end), then Start.
    void StartWithWindows() {
        InstallZorvikSystemWidgets();
        InstallCameraWindows();
        InstallLiveViewWindow();
        FWindowsInstalled = true;
        Start();
    }
    void Start() {
        Form->CreateAssists();
        System->Startup();
        QCoreApplication::processEvents();
        ASSERT_NE(System->ActiveCamera(), nullptr);
    }
    TZorvikCameraInterface* CameraNamed(const std::string& Name) const {
        for (TZorvikCameraInterface* c : System->Cameras())
            if (c->FactoryName() == Name || c->DisplayName() == Name) return c;
        return nullptr;
    }
    QAction* Act(ribbonclicks::TItemName Name) const { return qobject_cast<QAction*>(Form->Items().Find(Name.Text())); }
    // Clicks the ribbon item Name with the mouse (its tab first, or its menu);
    // an item that nothing shows fails the test unless !MustBeShown.
    bool Click(ribbonclicks::TItemName Name, bool MustBeShown = true) const {
        return ribbonclicks::Click(Form->Ribbon(), Act(Name), MustBeShown);
    }

    std::unique_ptr<SimDriverLibrary> Sim;
    TZorvikSystem* System = nullptr;
    std::unique_ptr<TMainForm> Form;
    TScriptedTaskDialogs Questions;
    TShownExceptions Shown;

private:
    std::string FDriverConfig;
    bool FWindowsInstalled = false;
    std::string FOldFolder;
};

}  // namespace apptest
