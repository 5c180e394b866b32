// Fixture of the camera-system tests: the simulated driver (kept loaded by the
// test, so that its configuration lives across the system's loads), a settings
// store of the test's own, a scripted dialog presenter and driver file
// chooser, and a camera system whose driver is the simulated one.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "support/CameraFixture.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "core/RegistryHelper.h"

// Answers each browse with the next path of Paths (empty: cancel).
class TScriptedDriverChooser : public TZorvikDriverFileChooser {
public:
    bool Choose(const TZorvikDriverFileRequest& Request, std::string& Path) override {
        Requests.push_back(Request);
        if (Paths.empty()) return false;
        Path = Paths.front();
        Paths.pop_front();
        return !Path.empty();
    }
    std::deque<std::string> Paths;
    std::vector<TZorvikDriverFileRequest> Requests;
};

#define SYSTEM_EVENT_NAMES_(X)                                                                                   \
    X(OnStarted) X(OnShutdown) X(OnAutoLoadChange) X(OnAutoOpenCameraChange) X(OnAutoStartLiveViewChange)        \
        X(OnLoad) X(OnUnloading) X(OnUnload) X(OnDriverNameChange) X(OnLiveViewOptionChange)                     \
            X(OnAutoExposeOptionChange) X(OnGammaOptionChange) X(OnTimeUnitsOptionChange)                        \
                X(OnTemperatureUnitsOptionChange) X(OnTimeLapseIntegrityChange) X(OnPercentileOptionChange)
#define CAMERA_EVENT_NAMES_(X)                                                                                   \
    X(OnCameraAdd) X(OnCameraDeleting) X(OnCameraOpen) X(OnCameraClosing) X(OnCameraClose)                       \
        X(OnCameraDisplayNameChange) X(OnActiveCameraChange)
#define UNLOG_(name) FSystem->name()->Remove(this, &TSystemEventLog::name);

// Keeps the names of the system's notifications in the order they came.
class TSystemEventLog : public TObject {
public:
    explicit TSystemEventLog(TZorvikSystemInterface* S) : FSystem(S) {
#define LOG_SYSTEM_(name) S->name()->Add(this, &TSystemEventLog::name);
#define LOG_CAMERA_(name) S->name()->Add(this, &TSystemEventLog::name);
        SYSTEM_EVENT_NAMES_(LOG_SYSTEM_)
        CAMERA_EVENT_NAMES_(LOG_CAMERA_)
#undef LOG_SYSTEM_
#undef LOG_CAMERA_
        S->SetOnDriverLoading(TZorvikDriverLoadingEvent(this, &TSystemEventLog::DriverLoading));
    }
    ~TSystemEventLog() override {
        FSystem->SetOnDriverLoading(TZorvikDriverLoadingEvent());
        CAMERA_EVENT_NAMES_(UNLOG_)
        SYSTEM_EVENT_NAMES_(UNLOG_)
    }
    // The names since the last call, then forgets them.
    std::vector<std::string> Take() { return std::exchange(Names, {}); }
    std::vector<std::string> Names;
    std::vector<std::string> LoadedNames;


private:
#define SYSTEM_HANDLER_(name) \
    void name(TZorvikSystemInterface*) { Names.push_back(#name); }
#define CAMERA_HANDLER_(name) \
    void name(TZorvikCameraInterface* C) { Names.push_back(std::string(#name) + (C ? "" : "(none)")); }
    SYSTEM_EVENT_NAMES_(SYSTEM_HANDLER_)
    CAMERA_EVENT_NAMES_(CAMERA_HANDLER_)
#undef SYSTEM_HANDLER_
#undef CAMERA_HANDLER_
    void DriverLoading(TZorvikSystemInterface*, const std::string& LibName) {
        Names.push_back("OnDriverLoading");
        LoadedNames.push_back(LibName);
    }
    TZorvikSystemInterface* FSystem;
};

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings({'.', ','});
        settings = std::make_unique<TTempFolder>();
        setenv("XDG_CONFIG_HOME", settings->Path().c_str(), 1);
        ReopenCurrentUserStore();
        ZorvikDiagnostics() = TZorvikDiagnosticSwitches();
        SetTaskDialogPresenter(&presenter);
        SetZorvikDriverFileChooser(&chooser);
        sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(sim->Loaded()) << sim->Error();
        sim->sim_reset();
        ASSERT_EQ(sim->Configure(SmallSimCameras), "");
        system = std::make_unique<TZorvikSystem>();
        system->SetDriverName(SIMDRIVER_LIBRARY);
        log = std::make_unique<TSystemEventLog>(system.get());
    }

    void TearDown() override {
        if (log) log.reset();
        system.reset();
        while (CheckSynchronize(0)) {
        }
        EXPECT_FALSE(IsZorvikLibraryLoaded());
        sim->sim_reset();
        sim.reset();
        SetZorvikDriverFileChooser(nullptr);
        SetTaskDialogPresenter(nullptr);
        ZorvikDiagnostics() = TZorvikDiagnosticSwitches();
        RegisterZorvikFormShower({});
        unsetenv("XDG_CONFIG_HOME");
        settings.reset();
    }

    // Answers the dialogs in turn with Results (then Continue-like -1 -> default).
    void Answer(std::vector<int> Results) {
        answers = std::deque<int>(Results.begin(), Results.end());
        presenter.OnExecute = [this](const TTaskDialog&) {
            if (answers.empty()) return -1;
            const int r = answers.front();
            answers.pop_front();
            return r;
        };
    }

    static bool PumpUntil(const std::function<bool()>& Done) { return PumpMainThreadUntil(Done); }
    // Unload, the main thread served until the cameras have closed and the
    // driver is unloaded.
    void UnloadAndWait() {
        system->Unload();
        ASSERT_TRUE(PumpUntil([&] { return !system->Loaded(); }));
    }

    // Writes values below the camera root before the system reads them.
    static void Store(const char* Key, const std::function<void(TRegistryHelper&)>& Write) {
        TRegistryHelper reg;
        ASSERT_TRUE(reg.OpenKey(std::string(ZorvikSettingsRoot) + "\\" + ZorvikDevicesKey + "\\" + Key, true));
        Write(reg);
    }

    TRecordingPresenter presenter;
    std::deque<int> answers;
    TScriptedDriverChooser chooser;
    std::unique_ptr<TTempFolder> settings;
    std::unique_ptr<SimDriverLibrary> sim;
    std::unique_ptr<TZorvikSystem> system;
    std::unique_ptr<TSystemEventLog> log;
};
