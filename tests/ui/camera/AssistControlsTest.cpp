// The binder base classes on the camera system and the simulated driver:
// recording descendants show which of their operations run, and the event
// lists show what each binder is subscribed to, as cameras open, close, become
// active, are deleted (Unload) and as the system shuts down.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/params/ZorvikParamsSynthetic.h"
#include "camera/params/ZorvikParamReadout.h"
#include "support/EventEntries.h"
#include "support/ShownExceptions.h"
#include "support/SystemFixture.h"
#include "ui/camera/AssistControls.h"

namespace {

using TLog = std::vector<std::string>;

std::string CameraName(TZorvikCameraInterface* Camera) { return Camera ? Camera->FactoryName() : "none"; }

// What a recording binder saw; Freed, when set, also gets what it sees while
// it is being freed.
struct TRecorder {
    TLog Log;
    TLog* Freed = nullptr;
    TLog Take() { return std::exchange(Log, {}); }
    void Note(const std::string& S) {
        Log.push_back(S);
        if (Freed) Freed->push_back(S);
    }
};

class TRecordingControl : public TAssistControl, public TRecorder {
public:
    bool ThrowInUpdateControl = false;

protected:
    void UpdateControl() override {
        Note("UpdateControl " + CameraName(Camera()));
        if (ThrowInUpdateControl) throw std::runtime_error("update failed");
    }
    void ReleaseControl() override { Note("ReleaseControl"); }
    void UpdateState() override { Note("UpdateState " + std::to_string(Profile())); }
    void HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) override {
        Note("DisplayName " + Sender->DisplayName());
    }
};

class TRecordingParam : public TAssistControlParam, public TRecorder {
public:
    TRecordingParam(const TGUID& AParamID, std::int32_t AProfile) : TAssistControlParam(AParamID, AProfile) {}

protected:
    std::string Describe() const {
        auto* exposure = ParamAs<TZorvikParamExposureTime>();
        return CameraName(Camera()) + " " + (Param() ? Param()->Name() : "none") + (exposure ? " (time)" : "");
    }
    void UpdateControl() override { Note("UpdateControl " + Describe()); }
    void ReleaseControl() override { Note("ReleaseControl"); }
    void UpdateValue() override { Note("UpdateValue " + std::to_string(Profile()) + " " + Describe()); }
};

class TRecordingSystem : public TAssistControlSystem, public TRecorder {
public:

protected:
    void UpdateControl() override { Note("UpdateControl"); }
    void ReleaseControl() override { Note("ReleaseControl"); }
    void HandleLoad(TZorvikSystemInterface*) override { Note("Load"); }
    void HandleUnloading(TZorvikSystemInterface*) override { Note("Unloading"); }
    void HandleUnload(TZorvikSystemInterface*) override { Note("Unload"); }
    void HandleCameraAdd(TZorvikCameraInterface* C) override { Note("Add " + CameraName(C)); }
    void HandleCameraDeleting(TZorvikCameraInterface* C) override { Note("Deleting " + CameraName(C)); }
    void HandleCameraOpen(TZorvikCameraInterface* C) override { Note("Open " + CameraName(C)); }
    void HandleCameraClosing(TZorvikCameraInterface* C) override { Note("Closing " + CameraName(C)); }
    void HandleCameraClose(TZorvikCameraInterface* C) override { Note("Close " + CameraName(C)); }
    void HandleActiveCameraChange(TZorvikCameraInterface* C) override { Note("Active " + CameraName(C)); }
};

constexpr const char* Mono = "SimCam-2048M";
constexpr const char* Color = "SimCam-1392C";
constexpr const char* Fast = "SimCam-512F";

class AssistControls : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
    }
    void TearDown() override {
        control.reset();
        param.reset();
        param2.reset();
        systemBinder.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }

    // Loads the driver (three cameras), opens the first Open of them and makes
    // the first one active (an open camera costs its settings at closing).
    void Start(int Open) {
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
        for (int i = 0; i < Open; ++i) Cam(i)->Open();
        system->SetActiveCamera(Cam(0));
    }
    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
    TZorvikParamExposureTime* Exposure(TZorvikCameraInterface* C) const {
        return dynamic_cast<TZorvikParamExposureTime*>(C->Params()->FindParam(TZorvikParamExposureTime::Identity));
    }

    // The entries a binder holds in the system's lists, a camera's and a parameter's.
    int SystemEntries(const void* B) {
        return Entries(system->OnShutdown(), B) + Entries(system->OnCameraDeleting(), B) +
               Entries(system->OnActiveCameraChange(), B) + Entries(system->OnLiveViewOptionChange(), B);
    }
    static int CameraEntries(TZorvikCameraInterface* C, const void* B) {
        return Entries(C->OnOpen(), B) + Entries(C->OnClosing(), B) + Entries(C->OnDisplayNameChange(), B) +
               Entries(C->Params()->OnParamDelete(), B);
    }
    static int ParamEntries(TZorvikParamInterface* P, const void* B) {
        return Entries(P->OnChange(), B) + Entries(P->OnSourceChange(), B) + Entries(P->OnAttributeChange(), B) +
               Entries(P->OnUnitsChange(), B);
    }

    TAssistPtr<TRecordingControl> control;
    TAssistPtr<TRecordingParam> param;
    TAssistPtr<TRecordingParam> param2;
    TAssistPtr<TRecordingSystem> systemBinder;
};

// ---- TAssistControl ---------------------------------------------------------------

TEST_F(AssistControls, ACameraBinderFollowsTheActiveCameraThroughItsLife) {
    Start(2);
    // a first binding that fails leaves nothing subscribed
    struct TFailing : TRecordingControl {
        TFailing() { ThrowInUpdateControl = true; }
    };
    auto counts = [&] {
        return std::vector<NativeInt>{system->OnShutdown()->Count(), system->OnActiveCameraChange()->Count(),
                                      Cam(0)->OnOpen()->Count(), Cam(0)->OnClosing()->Count()};
    };
    const std::vector<NativeInt> before = counts();
    EXPECT_THROW(MakeAssist<TFailing>(), std::runtime_error);
    EXPECT_EQ(counts(), before);

    control = MakeAssist<TRecordingControl>();
    TRecordingControl* c = control.get();
    EXPECT_EQ(c->Take(), TLog{"UpdateControl " + std::string(Mono)}) << "the factory ran the override";
    EXPECT_EQ(SystemEntries(c), 4);
    EXPECT_EQ(CameraEntries(Cam(0), c), 3);

    // the active camera changes: the binder moves with it
    system->SetActiveCamera(Cam(1));
    EXPECT_EQ(c->Take(), TLog{"UpdateControl " + std::string(Color)});
    EXPECT_EQ(CameraEntries(Cam(0), c), 0);
    EXPECT_EQ(CameraEntries(Cam(1), c), 3);

    // closing and opening re-bind the control; the display name reaches the override
    Cam(1)->Close();
    Cam(1)->Open();
    Cam(1)->SetDisplayName("Bench");
    EXPECT_EQ(c->Take(), (TLog{"UpdateControl " + std::string(Color), "UpdateControl " + std::string(Color),
                               "DisplayName Bench"}));

    // options of live view and the profile re-read the state
    system->SetLiveLinkAction(system->LiveLinkAction() == llaUnlinkOnWrite ? llaTwoWayEdit : llaUnlinkOnWrite);
    c->SetProfile(2);
    c->SetProfile(2);
    EXPECT_EQ(c->Take(), (TLog{"UpdateState 0", "UpdateState 2"}));

    // tracking off keeps the camera; on again binds the active one at once
    c->SetTrackActiveCamera(false);
    system->SetActiveCamera(Cam(2));
    EXPECT_EQ(c->Camera(), Cam(1));
    EXPECT_TRUE(c->Take().empty());
    c->SetTrackActiveCamera(true);
    EXPECT_EQ(c->Take(), TLog{"UpdateControl " + std::string(Fast)});

    // the deleter runs the override and leaves nothing subscribed
    control.reset();
    EXPECT_EQ(SystemEntries(c), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CameraEntries(Cam(i), c), 0);
}

TEST_F(AssistControls, CameraBindersLetGoOfDeletedCamerasAndAreInertAfterShutdown) {
    system->Load(false);
    Cam(2)->Open();
    system->SetActiveCamera(Cam(0));
    control = MakeAssist<TRecordingControl>();
    auto fixed = MakeAssist<TRecordingControl>();
    fixed->SetTrackActiveCamera(false);
    fixed->SetCamera(Cam(2));
    control->Take();
    fixed->Take();

    // Unload: the active camera becomes none, then each camera closes and goes
    UnloadAndWait();
    EXPECT_EQ(control->Take(), TLog{"UpdateControl none"});
    EXPECT_EQ(fixed->Take(), (TLog{"UpdateControl " + std::string(Fast), "UpdateControl none"}))
        << "only the closing and the deletion of its own camera";

    // a new driver load: the tracking binder takes the new active camera
    system->Load(false);
    system->SetActiveCamera(Cam(1));
    EXPECT_EQ(control->Take(), TLog{"UpdateControl " + std::string(Color)});
    EXPECT_TRUE(fixed->Take().empty());

    system->Shutdown();
    EXPECT_EQ(control->Take(), TLog{"UpdateControl none"});
    EXPECT_EQ(control->System(), nullptr);
    EXPECT_EQ(SystemEntries(control.get()) + SystemEntries(fixed.get()), 0);
    // nothing reaches them afterwards; tracking reads no system any more
    control->SetTrackActiveCamera(false);
    control->SetTrackActiveCamera(true);
    system->SetLiveLinkAction(llaUnlinkOnWrite);
    system->Load(false);
    system->SetActiveCamera(Cam(0));
    EXPECT_TRUE(control->Take().empty());
    EXPECT_TRUE(fixed->Take().empty());
    // freed, they remove nothing twice
    fixed.reset();
    control.reset();
}

// ---- TAssistControlParam ----------------------------------------------------------

TEST_F(AssistControls, AParameterBinderFollowsItsParameterThroughTheCamerasLife) {
    system->Load(false);
    Cam(0)->Open();
    Cam(2)->Open();
    ASSERT_EQ(system->ActiveCamera(), nullptr);
    param = MakeAssist<TRecordingParam>(TZorvikParamExposureTime::Identity, 1);
    TRecordingParam* p = param.get();
    EXPECT_TRUE(p->Take().empty()) << "made with no active camera: the control stays as designed";

    system->SetActiveCamera(Cam(0));
    const std::string bound = std::string(Mono) + " Exposure Time (time)";
    EXPECT_EQ(p->Take(), TLog{"UpdateControl " + bound});
    EXPECT_EQ(ParamEntries(Exposure(Cam(0)), p), 4);
    EXPECT_EQ(CameraEntries(Cam(0), p), 3) << "open, closing and the parameter deletions";

    // the camera frees its parameters after OnClosing: nothing of them stays bound
    Cam(0)->Close();
    EXPECT_EQ(p->Take(), TLog{"UpdateControl " + std::string(Mono) + " none"});
    EXPECT_EQ(p->Param(), nullptr);
    Cam(0)->Open();
    EXPECT_EQ(p->Take(), TLog{"UpdateControl " + bound});
    EXPECT_EQ(ParamEntries(Exposure(Cam(0)), p), 4);

    // another camera without tracking; deleting the others changes nothing
    p->SetTrackActiveCamera(false);
    p->SetCamera(Cam(2));
    p->Take();
    UnloadAndWait();
    EXPECT_EQ(p->Take(), (TLog{"UpdateControl " + std::string(Fast) + " none", "UpdateControl none none"}))
        << "the closing of its camera, then its deletion";

    // after the shutdown nothing reaches it, and freeing it removes nothing twice
    p->SetTrackActiveCamera(true);
    system->Load(false);
    system->SetActiveCamera(Cam(0));
    p->Take();
    system->Shutdown();
    EXPECT_EQ(p->Take(), TLog{"UpdateControl none none"});
    EXPECT_EQ(p->System(), nullptr);
    p->SetTrackActiveCamera(false);
    p->SetTrackActiveCamera(true);
    system->Load(false);
    system->SetActiveCamera(Cam(0));
    EXPECT_TRUE(p->Take().empty());
    TLog freed;
    p->Freed = &freed;
    param.reset();
    EXPECT_EQ(freed, TLog{"ReleaseControl"}) << "released by the deleter";
}

TEST_F(AssistControls, ParameterBindersFollowTheirOwnProfilesAndParameters) {
    system->Load(false);
    Cam(0)->Open();
    system->SetActiveCamera(Cam(0));
    param = MakeAssist<TRecordingParam>(TZorvikParamExposureTime::Identity, 2);
    param2 = MakeAssist<TRecordingParam>(TZorvikParamExposureTime::Identity, 3);
    TZorvikParamExposureTime* exposure = Exposure(Cam(0));
    const std::string bound = std::string(Mono) + " Exposure Time (time)";
    exposure->SetSource(3, psUser);
    exposure->SetSource(2, psUser);
    param->Take();
    param2->Take();

    exposure->SetValue(2, exposure->GetValue(2) + 1000000);
    EXPECT_EQ(param->Take(), TLog{"UpdateValue 2 " + bound});
    EXPECT_TRUE(param2->Take().empty()) << "a change of profile 2 only";

    // units reach both
    exposure->SetDisplayUnits(exposure->DisplayUnits() == TZorvikTimeUnits{tuSec} ? TZorvikTimeUnits{tuMilliSec}
                                                                                   : TZorvikTimeUnits{tuSec});
    EXPECT_EQ(param->Take(), TLog{"UpdateValue 2 " + bound});
    EXPECT_EQ(param2->Take(), TLog{"UpdateValue 3 " + bound});

    // a new profile re-reads without subscribing anew; the same profile does nothing
    param->SetProfile(3);
    param->SetProfile(3);
    EXPECT_EQ(param->Take(), TLog{"UpdateValue 3 " + bound});
    EXPECT_EQ(ParamEntries(exposure, param.get()), 4);

    // a live-view option re-reads every parameter binder
    system->SetLiveLinkNotifyAutoUnlink(!system->LiveLinkNotifyAutoUnlink());
    EXPECT_EQ(param->Take(), TLog{"UpdateValue 3 " + bound});

    // the same GUID does nothing; another moves the subscriptions
    param->SetParamID(TZorvikParamExposureTime::Identity);
    EXPECT_TRUE(param->Take().empty());
    param->SetParamID(TZorvikParamReadout::Identity);
    EXPECT_EQ(param->Take(), TLog{"UpdateControl " + std::string(Mono) + " Readout"});
    EXPECT_EQ(ParamEntries(exposure, param.get()), 0);
    TZorvikParamInterface* readout = Cam(0)->Params()->FindParam(TZorvikParamReadout::Identity);
    EXPECT_EQ(ParamEntries(readout, param.get()), 4);
    // a GUID the camera lacks: bound to the camera only
    param->SetParamID(GuidConstant("{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(param->Take(), TLog{"UpdateControl " + std::string(Mono) + " none"});
    EXPECT_EQ(ParamEntries(readout, param.get()), 0);
}

// ---- TAssistControlSystem ---------------------------------------------------------

TEST_F(AssistControls, ASystemBinderSeesTheSystemsEventsUntilShutdown) {
    systemBinder = MakeAssist<TRecordingSystem>();
    TRecordingSystem* s = systemBinder.get();
    EXPECT_EQ(s->Take(), TLog{"UpdateControl"});
    EXPECT_EQ(Entries(system->OnStarted(), s) + Entries(system->OnCameraDisplayNameChange(), s), 2);

    system->Startup();
    const std::string m = Mono, c = Color, f = Fast;
    EXPECT_EQ(s->Take(), (TLog{"Load", "Add " + m, "Add " + c, "Add " + f, "Open " + m, "Open " + c, "Open " + f,
                               "Active " + m, "UpdateControl"}));
    Cam(1)->Close();
    EXPECT_EQ(s->Take(), (TLog{"Closing " + c, "Close " + c}));

    system->Shutdown();
    // every camera closes before the cameras are deleted
    EXPECT_EQ(s->Take(), (TLog{"Closing " + m, "Close " + m, "Closing " + f, "Close " + f, "Active none",
                               "Deleting " + m, "Deleting " + c, "Deleting " + f, "Unloading", "Unload"}));
    EXPECT_EQ(s->System(), nullptr);
    system->Load(false);
    EXPECT_TRUE(s->Take().empty());
    TLog freed;
    s->Freed = &freed;
    systemBinder.reset();
    EXPECT_EQ(freed, TLog{"ReleaseControl"});
    EXPECT_EQ(Entries(system->OnStarted(), s), 0);
}

// ---- guarded slots ------------------------------------------------------------------

TEST(CallGuarded, AnExceptionGoesToTheMainThreadHandler) {
    TShownExceptions shown;
    bool ran = false;
    CallGuarded([&] { ran = true; });
    CallGuarded([] { throw std::runtime_error("slot failed"); });
    EXPECT_TRUE(ran);
    EXPECT_EQ(shown.Messages, std::vector<std::string>{"slot failed"});
}

}  // namespace
