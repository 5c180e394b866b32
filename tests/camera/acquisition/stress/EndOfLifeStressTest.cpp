// A camera and the camera system destroyed while work for them still waits in
// the main thread's queue or on their threads: a removal or resume notice, a
// refusal waiting to learn whether the camera went, a movie's completion, a
// close or an unload under way. Their ends serve the queue; nothing that runs
// there may reach what is already freed (the sanitizers report it).

#include <algorithm>

#include "camera/params/ZorvikParamsSynthetic.h"
#include "support/SystemFixture.h"

namespace endoflifestresstest {
namespace {

template <class T>
T* Param(TZorvikCameraInterface* Camera) {
    return dynamic_cast<T*>(Camera->Params()->FindParam(T::Identity));
}

// A counted movie of Frames frames of 1 ms into profile 3.
void SetCountedMovie(TZorvikCameraInterface* Camera, std::int64_t Frames) {
    Param<TZorvikParamMovieMethod>(Camera)->SetValue(3, mmFrameCount);
    Param<TZorvikParamMovieTrigger>(Camera)->SetValue(3, ftNoDelay);
    Param<TZorvikParamMovieFrameCount>(Camera)->SetValue(3, Frames);
    Param<TZorvikParamExposureTime>(Camera)->SetValue(3, 1'000'000);
}

// What waits when the camera or the system goes.
enum class TPending {
    Removal,            // the removal's notice, not yet handled
    RemovalAndRefusal,  // that, and a refusal waiting for the gone watch
    Resume,             // the resume's notice after a handled removal
    ResumedAfterMovie,  // removed mid-movie, back, and the camera waited for
    MovieEnd,           // the movie's completion, queued by its worker
    Close,              // a close begun, the driver's part under way
};

struct TPendingCase {
    const char* Name;
    TPending Pending;
};

constexpr TPendingCase PendingCases[] = {
    {"removal", TPending::Removal},
    {"removal with a refusal waiting", TPending::RemovalAndRefusal},
    {"resume", TPending::Resume},
    {"removed mid-movie and back", TPending::ResumedAfterMovie},
    {"a movie's end", TPending::MovieEnd},
    {"a close", TPending::Close},
};

// Brings Camera (open, on the driver's camera Name) to the point where
// Pending waits, without serving the queue at the end.
void MakePending(SimDriverLibrary& Sim, TZorvikCamera& Camera, const char* Name, TPending Pending) {
    switch (Pending) {
        case TPending::Removal:
            ASSERT_EQ(Sim.sim_remove_camera(Name), 1);
            break;
        case TPending::RemovalAndRefusal:
            ASSERT_TRUE(Sim.sim_fail("qv_exp_setup_seq", 1, 1, 7));
            Camera.AcquireImage(1, nullptr);
            ASSERT_EQ(Sim.sim_remove_camera(Name), 1);
            break;
        case TPending::Resume:
            ASSERT_EQ(Sim.sim_remove_camera(Name), 1);
            ASSERT_TRUE(PumpMainThreadUntil([&] { return Camera.Removed(); }));
            ASSERT_EQ(Sim.sim_resume_camera(Name), 1);
            break;
        case TPending::ResumedAfterMovie:
            SetCountedMovie(&Camera, 100000);
            Camera.AcquireMovie(3, nullptr);
            ASSERT_TRUE(PumpMainThreadUntil([&] { return Camera.MovieFramesStored() >= 2; }));
            ASSERT_EQ(Sim.sim_remove_camera(Name), 1);
            ASSERT_TRUE(PumpMainThreadUntil([&] { return Camera.Removed() && !Camera.IsAcquiring(); }));
            ASSERT_EQ(Sim.sim_resume_camera(Name), 1);
            ASSERT_TRUE(PumpMainThreadUntil([&] { return !Camera.Removed(); }));
            break;
        case TPending::MovieEnd:
            SetCountedMovie(&Camera, 3);
            Camera.AcquireMovie(3, nullptr);
            ASSERT_TRUE(PumpMainThreadUntil([&] { return Camera.MovieFramesQueued() >= 1; }));
            ASSERT_TRUE(WaitWithoutDelivering([&] { return Camera.MovieFramesStored() >= 3; }));
            break;
        case TPending::Close:
            Camera.BeginClose();
            break;
    }
}

}  // namespace
}  // namespace endoflifestresstest

using namespace endoflifestresstest;

TEST_F(CameraTest, ACameraDestroyedWithWorkPendingUsesNothingFreed) {
    for (const TPendingCase& c : PendingCases) {
        SCOPED_TRACE(c.Name);
        MakeOpen();
        camera->SetGoneWait(5000);  // the refusal still waits when the camera goes
        camera->LiveView()->SetEnabled(true);
        MakePending(*sim, *camera, MonoCamera, c.Pending);
        presenter.Titles.clear();
        camera.reset();
        while (CheckSynchronize(0)) {
        }
        // whatever was queued for the camera went with it: nothing was said
        EXPECT_TRUE(presenter.Titles.empty());
        qv_zorvik_uninit();
        sim->sim_clear_faults();
    }
}

TEST_F(SystemTest, TheSystemDestroyedWithWorkPendingUsesNothingFreed) {
    struct TCase {
        const char* Name;
        bool Unload;         // an unload under way instead of Pending
        int TurnsAfterUnload;  // main-thread turns served after the unload began
        TPending Pending;
    };
    std::vector<TCase> cases = {{"an unload just begun", true, 0, TPending::Close},
                                {"an unload with closes done", true, 3, TPending::Close}};
    for (const TPendingCase& p : PendingCases) cases.push_back({p.Name, false, 0, p.Pending});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        log.reset();
        system = std::make_unique<TZorvikSystem>();
        system->SetDriverName(SIMDRIVER_LIBRARY);
        system->Startup();
        ASSERT_TRUE(system->Loaded());
        ASSERT_FALSE(system->Cameras().empty());
        if (c.Unload) {
            system->Unload();
            for (int turn = 0; turn < c.TurnsAfterUnload; ++turn) CheckSynchronize(20);
        } else {
            auto* first = dynamic_cast<TZorvikCamera*>(system->Cameras().front());
            ASSERT_NE(first, nullptr);
            first->SetGoneWait(5000);
            MakePending(*sim, *first, first->FactoryName().c_str(), c.Pending);
        }
        system.reset();
        while (CheckSynchronize(0)) {
        }
        EXPECT_FALSE(IsZorvikLibraryLoaded());
        sim->sim_clear_faults();
    }
}
