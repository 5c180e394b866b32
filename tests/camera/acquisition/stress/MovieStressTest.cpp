// Movies and time-lapse series end to end on the simulated driver: the
// callback queues each frame, the movie worker decodes and stores it, the main
// thread finishes the movie and delivers it. The simulated cameras stamp their
// frame numbers into the first two samples and, where a test needs an exact
// count, stop after a set number of frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/CameraFixture.h"
#include "support/SetClock.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikParamsSynthetic.h"

namespace moviestresstest {
namespace {

template <class T>
T* Param(TZorvikCameraInterface* Camera) {
    return dynamic_cast<T*>(Camera->Params()->FindParam(T::Identity));
}

// Holds the movie's relay (the thread that takes frames out of the driver's
// ring) until released or gone, so that frames wait in the ring.
struct TRelayHeld {
    std::unique_ptr<TZorvikCamera>& Camera;
    explicit TRelayHeld(std::unique_ptr<TZorvikCamera>& ACamera) : Camera(ACamera) { Camera->HoldMovieRelay(true); }
    ~TRelayHeld() {
        if (Camera) Camera->HoldMovieRelay(false);
    }
};

std::uint32_t Stamp(const TArray& Movie, std::int32_t z) {
    const auto* p = reinterpret_cast<const std::uint16_t*>(Movie.Address(0, 0, z));
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 16);
}

// Keeps what a movie sends.
class TMovieSink : public TObject {
public:
    explicit TMovieSink(TZorvikCameraInterface* ACamera) : FCamera(ACamera) {
        FCamera->OnMovie()->Add(this, &TMovieSink::Movie);
        FCamera->OnMovieStatus()->Add(this, &TMovieSink::Status);
        FCamera->OnMovieChange()->Add(this, &TMovieSink::Changed);
        FCamera->OnMoviePreview()->Add(this, &TMovieSink::Preview);
        FCamera->OnMovieTimePip()->Add(this, &TMovieSink::Pip);
    }
    ~TMovieSink() override {
        FCamera->OnMovie()->Remove(this, &TMovieSink::Movie);
        FCamera->OnMovieStatus()->Remove(this, &TMovieSink::Status);
        FCamera->OnMovieChange()->Remove(this, &TMovieSink::Changed);
        FCamera->OnMoviePreview()->Remove(this, &TMovieSink::Preview);
        FCamera->OnMovieTimePip()->Remove(this, &TMovieSink::Pip);
        LastMovie.FreeAndNull();
        delete LastMetadata;
    }
    int Movies = 0, Changes = 0, Previews = 0, ProgressReports = 0, PreviewFrames = 0, Pips = 0;
    std::vector<TMovieStatus> Statuses;
    // "Complete" said while the camera still had the movie (the driver not
    // yet let go of it)
    int CompleteTooSoon = 0;
    std::function<void(TMovieStatus)> OnStatus;  // run after each status is kept
    TArray LastMovie;  // kept (Handled)
    TZorvikMetadataInterface* LastMetadata = nullptr;
    TObject* LastContext = nullptr;
    std::int64_t LastFrameInterval = -1;
    bool LiveDuringDelivery = true;
    bool Keep = true;  // take the movie and its metadata (Handled)
    std::int32_t LastZ = 0;
    std::int64_t LastCollected = -1, LastMissed = -1;  // of the last preview event
    std::int32_t LastPrepared = -1;                     // of the last preview event
    std::vector<long long> PipMs;                       // the time pips, in ms

    bool Complete() const { return !Statuses.empty() && Statuses.back() == msComplete; }
    std::vector<std::uint32_t> Stamps() const {
        std::vector<std::uint32_t> stamps;
        for (std::int32_t z = 0; LastMovie.IsAllocated() && z < LastMovie.ZSize(); ++z)
            stamps.push_back(Stamp(LastMovie, z));
        return stamps;
    }

private:
    void Movie(TZorvikCameraInterface*, TArray Movie, TFrameContext Context, bool& Handled) {
        ++Movies;
        LastZ = Movie.ZSize();
        LastContext = Context.CallContext;
        LastFrameInterval = Context.FrameInterval;
        LiveDuringDelivery = FCamera->IsLive();
        if (!Keep) return;  // the camera frees the movie and its metadata
        LastMovie.FreeAndNull();
        delete LastMetadata;
        LastMovie = Movie;
        LastMetadata = Context.Metadata;
        Handled = true;
    }
    void Status(TZorvikCameraInterface*, TMovieStatus Status) {
        Statuses.push_back(Status);
        if (Status == msComplete && FCamera->States().Contains(csMovie)) ++CompleteTooSoon;
        if (OnStatus) OnStatus(Status);
    }
    void Changed(TZorvikCameraInterface*) { ++Changes; }
    void Preview(TZorvikCameraInterface*, TMovieExchangeData& Data) {
        ++Previews;
        if (Data.PreparedPercent < 0) ++ProgressReports;
        if (Data.PreviewFrame.IsAllocated()) ++PreviewFrames;
        LastCollected = Data.FramesCollected;
        LastMissed = Data.FramesMissed;
        LastPrepared = Data.PreparedPercent;
    }
    void Pip(TZorvikCameraInterface*, TDateTime Time) {
        ++Pips;
        PipMs.push_back(std::llround(Time * 86'400'000.0));
    }
    TZorvikCameraInterface* FCamera;
};

class MovieTest : public CameraTest {
protected:
    // Clears the titles shown so far and collects the text of every box shown
    // from now on.
    std::vector<std::string>& CollectTexts() {
        presenter.Titles.clear();
        shownTexts.clear();
        presenter.OnExecute = [this](const TTaskDialog& Dialog) {
            shownTexts.push_back(Dialog.Text);
            return presenter.Result;
        };
        return shownTexts;
    }
    std::vector<std::string> shownTexts;
    // Profile 3 ("Movie") of a stamping camera with the given method.
    void OpenMovie(TMovieMethod Method, std::int64_t Frames, const std::string& Config = "",
                   const std::string& Name = MonoCamera) {
        MakeOpen(Name, "camera0.stamp = on\ncamera1.stamp = on\n" + Config);
        SetMovie(Method, Frames);
        movies = std::make_unique<TMovieSink>(camera.get());
    }
    // Frames of 1 ms back to back into profile 3 with the given method.
    void SetMovie(TMovieMethod Method, std::int64_t Frames) {
        Param<TZorvikParamMovieMethod>(camera.get())->SetValue(3, Method);
        Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftNoDelay);
        Param<TZorvikParamMovieFrameCount>(camera.get())->SetValue(3, Frames);
        Param<TZorvikParamExposureTime>(camera.get())->SetValue(3, 1'000'000);
    }
    // Profile 3 at the camera's largest binning.
    void SetSmallFrames() {
        auto* binning = Param<TZorvikParamBinning>(camera.get());
        ASSERT_NE(binning, nullptr);
        binning->SetValue(3, binning->EnumValues().back());
    }
    // The one message told is the camera's removal: its name, cable and power.
    static void ExpectToldAsRemoval(const std::vector<std::string>& Texts) {
        ASSERT_EQ(Texts.size(), 1u);
        EXPECT_NE(Texts[0].find("SimCam-2048M"), std::string::npos) << Texts[0];
        EXPECT_NE(Texts[0].find("cable and power"), std::string::npos) << Texts[0];
    }
    // The removed camera back, then the camera and the driver gone.
    void ResumeAndEnd() {
        ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
        ASSERT_TRUE(PumpUntil([&] { return !camera->Removed(); }));
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
    void TearDown() override {
        movies.reset();
        live.reset();
        CameraTest::TearDown();
    }
    void StartLive() {
        live = std::make_unique<TFrameSink>(camera.get());
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(WaitFrames(*live, 1));
    }
    bool WaitStored(std::uint64_t Frames) {
        return PumpUntil([&] { return camera->MovieFramesStored() >= Frames; });
    }
    bool WaitComplete() { return PumpUntil([&] { return movies->Complete() && !camera->IsAcquiring(); }); }
    // A movie whose memory is not ready at once is prepared first, while the
    // main thread runs on: until the camera starts (msWaiting) or the start
    // failed.
    bool WaitStarted() {
        return PumpUntil([&] {
            return !camera->IsAcquiring() || (!movies->Statuses.empty() && movies->Statuses.back() != msPreparing);
        });
    }
    // The statuses without those of the preparation.
    std::vector<TMovieStatus> Statuses() const {
        std::vector<TMovieStatus> s;
        for (TMovieStatus status : movies->Statuses)
            if (status != msPreparing) s.push_back(status);
        return s;
    }

    std::unique_ptr<TMovieSink> movies;
    std::unique_ptr<TFrameSink> live;
    TObject context;
};

constexpr std::int64_t Second = 1'000'000'000;  // nanoseconds

// A movie's clock that stands where the test sets it.
std::vector<std::uint32_t> Range(std::uint32_t First, std::uint32_t Last) {
    std::vector<std::uint32_t> r;
    for (std::uint32_t i = First; i <= Last; ++i) r.push_back(i);
    return r;
}

TEST_F(MovieTest, CountedMovieStopsByItselfAndLiveViewComesBack) {
    OpenMovie(mmFrameCount, 100);
    StartLive();
    camera->AcquireMovie(3, &context);
    ASSERT_TRUE(WaitStarted());
    EXPECT_FALSE(camera->IsLive());
    EXPECT_TRUE(camera->States().Contains(csMovie));
    camera->AcquireMovie(3, nullptr);  // a second request while one runs does nothing
    ASSERT_TRUE(WaitComplete());
    ASSERT_EQ(movies->Movies, 1);
    EXPECT_EQ(movies->LastMovie.ZSize(), 100);
    EXPECT_EQ(movies->LastMovie.DataType(), dtUInt16);
    EXPECT_EQ(movies->LastMovie.XSize(), 256);
    EXPECT_EQ(movies->Stamps(), Range(1, 100));
    EXPECT_EQ(movies->LastContext, &context);
    EXPECT_NE(movies->LastMetadata, nullptr);
    EXPECT_FALSE(movies->LiveDuringDelivery);
    ASSERT_GE(Statuses().size(), 2u);
    EXPECT_EQ(Statuses()[0], msWaiting);
    EXPECT_EQ(Statuses()[1], msAcquiring);
    EXPECT_EQ(movies->Changes, 2);
    EXPECT_TRUE(camera->IsLive());
    ASSERT_TRUE(WaitFrames(*live, 2));
    // a callback after the last counted frame is ignored
    EXPECT_EQ(camera->MovieFramesQueued(), 100u);
}

// A movie whose planes are not ready at once (the page thread held here, as
// a system that hands out memory slowly) is prepared while the main thread
// runs on: live view pauses for it (the page thread has the cores), the
// status says so with the share prepared, and a second Acquire Movie is
// refused with a message. Abort or Stop end it with nothing recorded and live
// view running again; once the planes are ready the camera starts, and the
// movie has every frame from its first.
TEST_F(MovieTest, APreparedMovieLeavesTheProgramRunning) {
    OpenMovie(mmFrameCount, 20);
    StartLive();
    enum TEnd { Abort, Stop, Ready };
    for (TEnd end : {Abort, Stop, Ready}) {
        SCOPED_TRACE(int(end));
        movies->Statuses.clear();
        movies->LastPrepared = -1;
        presenter.Titles.clear();
        camera->HoldMoviePlanes(true);
        camera->AcquireMovie(3, &context);
        EXPECT_TRUE(camera->IsAcquiring());
        EXPECT_TRUE(camera->States().Contains(csMovie));
        ASSERT_EQ(movies->Statuses, std::vector<TMovieStatus>{msPreparing});
        // the main thread runs: live view pauses, the progress comes
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsLive() && movies->LastPrepared == 0; }));
        camera->AcquireMovie(3, nullptr);
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{"Failure to start movie capture"});
        EXPECT_EQ(movies->Statuses, std::vector<TMovieStatus>{msPreparing});
        if (end == Abort) camera->AbortMovieCapture();
        if (end == Stop) camera->StopMovieCapture();
        camera->HoldMoviePlanes(false);
        if (end != Ready) {
            EXPECT_FALSE(camera->IsAcquiring());
            EXPECT_TRUE(movies->Complete());
            EXPECT_TRUE(camera->IsLive());
            const int more = live->Frames;
            ASSERT_TRUE(WaitFrames(*live, more + 2));
            EXPECT_EQ(movies->Movies, 0);
            continue;
        }
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(Statuses().front(), msWaiting);
        EXPECT_EQ(movies->Movies, 1);
        EXPECT_EQ(movies->Stamps(), Range(1, 20));
        EXPECT_EQ(movies->LastContext, &context);
        EXPECT_TRUE(camera->IsLive());
    }
}

// Closing the camera while a movie is prepared ends it; the camera opens and
// records again.
TEST_F(MovieTest, CloseEndsAMovieBeingPrepared) {
    OpenMovie(mmFrameCount, 5);
    camera->HoldMoviePlanes(true);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(camera->IsAcquiring());
    camera->Close();
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    EXPECT_TRUE(movies->Complete());
    camera->HoldMoviePlanes(false);
    camera->Open();
    SetMovie(mmFrameCount, 5);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(1, 5));
}

// Frames that arrive after the movie's last one are handed back to the
// driver's ring as well: a small ring of a fast camera does not overrun
// while the movie's callback still takes its frames. The ring is judged
// before the main thread ends the movie: once the ending has deregistered
// the callback, the camera fills its ring until the ending stops it, and how
// many frames that overruns depends only on how soon the ending thread runs.
TEST_F(MovieTest, FramesAfterTheStopGoBackToTheRing) {
    // a ring of four 256 × 192 frames
    OpenMovie(mmFrameCount, 10, "camera0.frame_buffer = 393216\n");
    QvSimStats before{};
    ASSERT_TRUE(sim->sim_stats(MonoCamera, &before));
    camera->AcquireMovie(3, &context);
    ASSERT_TRUE(WaitStarted());
    // The main thread ends the movie only when it runs again: until then the
    // camera goes on after the tenth frame. Fourteen more exposures before it does.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QvSimStats now{};
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(sim->sim_stats(MonoCamera, &now));
    } while (now.Produced < before.Produced + 24 && std::chrono::steady_clock::now() < end);
    ASSERT_GE(now.Produced, before.Produced + 24);
    EXPECT_EQ(now.Overruns, before.Overruns);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->LastMovie.ZSize(), 10);
}

// The driver's thread does not wait for the frames to be taken out of its
// ring: with the relay that takes them held, the callbacks return until the
// ring is full but for a place for the next frame and one being written (a
// ring of six: four frames behind), and the fifth callback waits, so that the
// camera, which writes the ring on the callback's thread, loses nothing.
// Once let go, the movie has every frame in order and none missed. The same
// with a stop while the relay holds the frames: those that came before it
// are kept, the next ones not; an abort keeps none and leaves nothing
// running.
TEST_F(MovieTest, TheDriversThreadGoesOnWhileTheFramesWaitInItsRing) {
    enum TEnd { Count, Stop, Abort };
    for (TEnd end : {Count, Stop, Abort}) {
        SCOPED_TRACE(int(end));
        // a ring of six 256 × 192 frames
        OpenMovie(end == Count ? mmFrameCount : mmUnlimited, 20, "camera0.frame_buffer = 589824\n");
        QvSimStats before{}, now{};
        ASSERT_TRUE(sim->sim_stats(MonoCamera, &before));
        TRelayHeld held{camera};
        camera->AcquireMovie(3, &context);
        ASSERT_TRUE(WaitStarted());
        ASSERT_TRUE(WaitWithoutDelivering([&] { return camera->MovieRelayBehind() == 5; }));
        // the fifth callback waits in the driver's thread: no further frame
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(sim->sim_stats(MonoCamera, &now));
        EXPECT_EQ(now.Delivered - before.Delivered, 5u);
        EXPECT_EQ(now.Callbacks - now.CallbacksDone, 1u);
        EXPECT_EQ(camera->MovieRelayBehind(), 5u);
        EXPECT_EQ(camera->MovieFramesQueued(), 0u);
        if (end == Stop) camera->StopMovieCapture();
        if (end == Abort) camera->AbortMovieCapture();
        camera->HoldMovieRelay(false);
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Movies, end == Abort ? 0 : 1);
        if (end == Count) EXPECT_EQ(movies->Stamps(), Range(1, 20));
        if (end == Stop) EXPECT_EQ(movies->Stamps(), Range(1, 5));
        if (end != Abort) EXPECT_EQ(movies->LastMissed, 0);
        EXPECT_FALSE(camera->IsAcquiring());
        EXPECT_TRUE(presenter.Titles.empty());
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A camera removed while the relay has yet to take frames whose callbacks
// came out of the driver's ring: the driver hands them out no more, and the
// message counts them beside what the movie keeps (never more than it holds),
// as the camera's removal and not a failure; with none recorded it does not
// say the camera stopped before the first frame. Rows: frames waiting behind
// the relay when the camera goes.
TEST_F(MovieTest, FramesTheRemovedCameraCannotHandOutAreCounted) {
    struct TRow {
        const char* Ring;  // of two, three and six 256 × 192 frames
        std::size_t Behind;
        const char* Counts;
    };
    for (const TRow& row :
         {TRow{"camera0.frame_buffer = 196608\n", 1,
               "0 frames are kept; 1 frame the camera sent could not be read after it was removed."},
          TRow{"camera0.frame_buffer = 294912\n", 2,
               "0 frames are kept; 2 frames the camera sent could not be read after it was removed."},
          TRow{"camera0.frame_buffer = 589824\n", 5,
               "0 frames are kept; 5 frames the camera sent could not be read after it was removed."}}) {
        SCOPED_TRACE(row.Behind);
        std::vector<std::string>& texts = CollectTexts();
        OpenMovie(mmUnlimited, 20, row.Ring);
        TRelayHeld held{camera};
        camera->AcquireMovie(3, &context);
        ASSERT_TRUE(WaitStarted());
        ASSERT_TRUE(WaitWithoutDelivering([&] { return camera->MovieRelayBehind() == row.Behind; }));
        ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
        camera->HoldMovieRelay(false);
        ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty() && !camera->IsAcquiring(); }));
        while (CheckSynchronize(20)) {
        }
        EXPECT_EQ(movies->Movies, 0);
        ExpectToldAsRemoval(texts);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(row.Counts), std::string::npos) << texts[0];
        EXPECT_EQ(texts[0].find("before the first frame"), std::string::npos) << texts[0];
        ResumeAndEnd();
    }
}

// A driver's refusal to hand out a frame whose removal notice comes only
// after the movie ended is told as the removal (the camera's name, its cable
// and power), not as the driver's error, in a stream and in a time-lapse
// series: nothing is said until the notice came. The watch is set to a minute
// so that load cannot decide it.
TEST_F(MovieTest, AFrameRefusedAsTheCameraGoesIsToldAsItsRemoval) {
    struct TRow {
        const char* Name;
        bool TimeLapse;
        const char* Function;
    };
    for (const TRow& row : {TRow{"stream", false, "qv_exp_get_oldest_frame"},
                            TRow{"time-lapse", true, "qv_exp_finish_seq"}}) {
        SCOPED_TRACE(row.Name);
        std::vector<std::string>& texts = CollectTexts();
        OpenMovie(mmUnlimited, 20);
        SetSmallFrames();
        if (row.TimeLapse) {
            Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
            Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 20'000'000);
        }
        camera->SetGoneWait(60'000);
        ASSERT_TRUE(sim->sim_fail(row.Function, 3, -1, 24));
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        while (CheckSynchronize(20)) {
        }
        EXPECT_TRUE(texts.empty()) << (texts.empty() ? "" : texts[0]);
        ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
        ASSERT_TRUE(PumpUntil([&] { return !texts.empty(); }));
        while (CheckSynchronize(20)) {
        }
        sim->sim_clear_faults();
        ExpectToldAsRemoval(texts);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].find("error 24"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("2 frames are kept;"), std::string::npos) << texts[0];
        EXPECT_EQ(movies->LastZ, 2);
        ResumeAndEnd();
    }
}

// The driver's stream is made ready during the lead with the size the
// driver answers then; a driver that answers otherwise when the camera
// starts (here its buffer size could not be read during the lead) gets a
// stream of the new size, and the one made ready goes once the page thread
// is done with it. Every frame comes either way.
TEST_F(MovieTest, AStreamOfAnotherSizeAtTheStartServesAsWell) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        OpenMovie(mmFrameCount, 12, "camera0.frame_buffer = 589824\n");
        camera->HoldMoviePlanes(true);
        if (failing) ASSERT_TRUE(sim->sim_fail("qv_get_param", 1, -1, 7));
        camera->AcquireMovie(3, &context);
        sim->sim_clear_faults();
        camera->HoldMoviePlanes(false);
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Stamps(), Range(1, 12));
        EXPECT_TRUE(presenter.Titles.empty());
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// Nobody takes the movie: the camera frees it and its metadata (the
// sanitizer's leak check would see either).
TEST_F(MovieTest, MovieNobodyTakesIsFreed) {
    OpenMovie(mmFrameCount, 3);
    movies->Keep = false;
    camera->AcquireMovie(3, &context);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Movies, 1);
    EXPECT_EQ(movies->LastZ, 3);
}

TEST_F(MovieTest, CircularMovieKeepsTheLastFramesInOrder) {
    OpenMovie(mmCircular, 10, "camera0.frame_limit = 25\n");
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(25));
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(16, 25));
}

// A stop while frames stream as fast as the camera gives them: a callback that
// began before the stop still queues its frame, and the movie keeps it. The
// camera stamps each movie's frames from 1, so the last one stored is the
// number queued. In rings of one and two planes the callback comes round to
// a plane whose frame the worker has not stored yet: that frame goes through
// a raw frame, and no plane ends up with an older frame than the last one.
TEST_F(MovieTest, CircularMovieKeepsEveryFrameQueuedBeforeTheStop) {
    OpenMovie(mmCircular, 10);
    for (const std::uint32_t ring : {10u, 2u, 1u}) {
        SetMovie(mmCircular, ring);
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE(testing::Message() << "ring " << ring << ", run " << run);
            const std::uint64_t queued = camera->MovieFramesQueued(), stored = camera->MovieFramesStored();
            const std::size_t statuses = movies->Statuses.size();
            camera->AcquireMovie(3, nullptr);
            ASSERT_TRUE(WaitStored(stored + 10 + run));
            camera->StopMovieCapture();
            ASSERT_TRUE(PumpUntil(
                [&] { return movies->Statuses.size() > statuses && movies->Complete() && !camera->IsAcquiring(); }));
            const std::uint64_t frames = camera->MovieFramesQueued() - queued;
            EXPECT_EQ(camera->MovieFramesStored() - stored, frames);
            ASSERT_GE(frames, 10u);
            EXPECT_EQ(movies->Stamps(), Range(std::uint32_t(frames) - ring + 1, std::uint32_t(frames)));
        }
    }
}

TEST_F(MovieTest, CircularMovieThatDidNotWrapIsCut) {
    OpenMovie(mmCircular, 10, "camera0.frame_limit = 4\n");
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(4));
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(1, 4));
}

TEST_F(MovieTest, UnlimitedMovieDeliversWhatArrived) {
    OpenMovie(mmUnlimited, 0, "camera0.frame_limit = 7\n");
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(7));
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(1, 7));
}

// An elapsed-time movie ends when its clock (set here) has passed its
// duration since the start, however long that took in real time: all 30
// frames the camera gives come first, a nanosecond before the end the movie
// still records (the elapsed time shown at that time proves the end was
// looked at first), and the end shows no further second.
TEST_F(MovieTest, ElapsedTimeMovieEndsOnTheMovieTimer) {
    TSetClock clock;
    const std::int64_t t0 = clock.Now();
    OpenMovie(mmElapsedTime, 0, "camera0.frame_limit = 30\n");
    camera->SetTimeLapseClock(clock);
    Param<TZorvikParamMovieDuration>(camera.get())->SetValue(3, 2 * Second);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(30));
    clock.Set(t0 + 2 * Second - 1);
    ASSERT_TRUE(PumpUntil([&] { return movies->PipMs.back() == 1000 || !camera->IsAcquiring(); }));
    EXPECT_TRUE(camera->IsAcquiring());
    clock.Set(t0 + 2 * Second);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(1, 30));
    EXPECT_EQ(movies->PipMs, (std::vector<long long>{0, 1000}));
}

// A duration beyond the timer's 32-bit milliseconds (2^32 ms + 500 ms) does
// not wrap to 500 ms: the movie still records a second and a half on.
TEST_F(MovieTest, DurationBeyondTheTimerRangeDoesNotWrap) {
    TSetClock clock;
    const std::int64_t t0 = clock.Now();
    OpenMovie(mmElapsedTime, 0, "camera0.frame_limit = 3\n");
    camera->SetTimeLapseClock(clock);
    auto* duration = Param<TZorvikParamMovieDuration>(camera.get());
    const std::int64_t ns = (std::int64_t(1) << 32) * 1'000'000 + 500'000'000;
    duration->SetValue(3, ns);
    ASSERT_EQ(duration->GetValue(3), ns);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(3));
    clock.Set(t0 + Second + Second / 2);
    ASSERT_TRUE(PumpUntil([&] { return movies->PipMs.back() == 1000 || !camera->IsAcquiring(); }));
    EXPECT_TRUE(camera->IsAcquiring());
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(1, 3));
}

TEST_F(MovieTest, ColourFramesArriveDecoded) {
    OpenMovie(mmFrameCount, 5, "", ColorCamera);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->LastMovie.DataType(), dtColor16);
    EXPECT_EQ(movies->LastMovie.ZSize(), 5);
}

// The EM camera offers only the extended exposure modes: an image trigger
// given to its movie is refused, and the movie starts on the movie trigger.
TEST_F(MovieTest, EMCameraTakesAShortMovie) {
    OpenMovie(mmFrameCount, 5, "camera2.stamp = on\n", "SimCam-512F");
    Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimedExposure);
    EXPECT_EQ(Param<TZorvikParamMovieTrigger>(camera.get())->GetTrigger(3), ftNoDelay);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(presenter.Titles.empty()) << presenter.Titles.front();
    ASSERT_TRUE(WaitComplete());
    ASSERT_EQ(movies->Movies, 1);
    EXPECT_EQ(movies->LastMovie.XSize(), 128);
    EXPECT_EQ(movies->Stamps(), Range(1, 5));
}

// The live view that comes back needs a stream that does not end: it shows
// only the newest frame, so of a burst that passed while the main thread was
// busy it delivers one. The frames are paced instead of counted, which also
// keeps the unlimited movie small.
TEST_F(MovieTest, AbortDeliversNothingAndLeavesNothingRunning) {
    OpenMovie(mmUnlimited, 0, "time_scale = 1\ncamera0.rate = 200\n");
    StartLive();
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(5));
    camera->AbortMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Movies, 0);
    EXPECT_EQ(movies->Changes, 2);
    EXPECT_TRUE(camera->IsLive());
    // The main thread is held up while the restarted live view's first frames
    // go by (as under load); frames still reach it afterwards.
    const std::uint64_t callbacks = camera->LiveViewCounts().CallbackFrames;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (camera->LiveViewCounts().CallbackFrames < callbacks + 20 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(WaitFrames(*live, 2));
    const int pips = movies->Pips;
    PumpUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(movies->Pips, pips);
}

// Any driver call of the frame callback that fails (fetching or releasing the
// oldest frame) stops the movie without that frame; the frames before it are
// delivered and the user is told. A movie left without any frame failed.
TEST_F(MovieTest, FailingFrameCallsEndTheMovieWithWhatArrived) {
    for (const char* function : {"qv_exp_get_oldest_frame", "qv_exp_unlock_oldest_frame"}) {
        for (std::uint32_t failing : {5u, 2u, 1u}) {
            SCOPED_TRACE(std::string(function) + " " + std::to_string(failing));
            OpenMovie(mmFrameCount, 100);
            ASSERT_TRUE(sim->sim_fail(function, failing, 1, 7));
            camera->AcquireMovie(3, nullptr);
            ASSERT_TRUE(WaitComplete());
            // told once it is known that the camera did not go
            ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
            sim->sim_clear_faults();
            if (failing > 1) {
                EXPECT_EQ(movies->Stamps(), Range(1, failing - 1));
                EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The movie was stopped"});
                // one frame kept has its own words
                const std::string kept = failing == 2 ? "The 1 frame recorded until then is kept."
                                                      : "The 4 frames recorded until then are kept.";
                ASSERT_EQ(presenter.Texts.size(), 1u);
                const std::string& text = presenter.Texts[0];
                EXPECT_EQ(text.substr(text.size() - std::min(text.size(), kept.size())), kept) << text;
            } else {
                EXPECT_EQ(movies->Movies, 0);
                EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The movie failed"});
            }
            presenter.Titles.clear();
            presenter.Texts.clear();
            movies.reset();
            camera.reset();
            qv_zorvik_uninit();
        }
    }
}

// An abort the driver refuses during a movie: the driver goes on writing
// into the movie's stream, which is kept until it lets go. While it keeps
// refusing, the next start is reported as failed; once it lets go, movies
// run again.
TEST_F(MovieTest, RefusedAbortKeepsTheMovieStreamUntilTheDriverLetsGo) {
    OpenMovie(mmCircular, 5);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(3));
    ASSERT_TRUE(sim->sim_fail("qv_exp_abort", 1, -1, 7));
    ASSERT_TRUE(sim->sim_fail("qv_exp_stop_cont", 1, -1, 7));
    camera->AbortMovieCapture();
    ASSERT_TRUE(WaitComplete());
    ASSERT_TRUE(WaitDriverFrames(MonoCamera, 2));
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStarted());
    // the failed start is taken back once the driver lets go
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && !presenter.Titles.empty(); }));
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{"Failure to start movie capture"});
    ASSERT_TRUE(WaitDriverFrames(MonoCamera, 2));
    sim->sim_clear_faults();
    SetMovie(mmFrameCount, 3);
    const std::uint64_t stored = camera->MovieFramesStored();
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(stored + 3));
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(1, 3));
}

// A worker that does not let go of an ended movie in time (held busy here
// while it copies a stopped movie's frames into one array, as a long movie
// keeps it) keeps what it works on: the close that ends the movie frees
// nothing the worker may still use, and no movie starts meanwhile. Once it
// lets go, the movie it built is freed and movies run again.
TEST_F(MovieTest, AWorkerLateToLetGoKeepsItsMovieUntilItDoes) {
    OpenMovie(mmUnlimited, 0, "camera0.frame_limit = 10\n");
    std::atomic<int> entered{0};
    std::atomic<bool> letGo{false};
    camera->SetMovieWorkerStopWait(0);
    camera->SetMovieWorkerHook([&] {
        if (entered.fetch_add(1) == 1)  // inside the list, between two frames
            while (!letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(10));
    camera->StopMovieCapture();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (entered.load() < 2 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_EQ(entered.load(), 2);
    camera->Close();
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    camera->Open();
    SetMovie(mmFrameCount, 3);
    camera->AcquireMovie(3, nullptr);
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{"Failure to start movie capture"});
    EXPECT_FALSE(camera->IsAcquiring());

    letGo = true;  // it copies the other frames from the list it kept, then lets go
    ASSERT_TRUE(PumpUntil([&] {
        presenter.Titles.clear();
        camera->AcquireMovie(3, nullptr);
        return camera->IsAcquiring();
    }));
    EXPECT_EQ(entered.load(), 10);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Movies, 1);  // the new one only
    EXPECT_EQ(movies->Stamps(), Range(1, 3));
}

// Frames the camera took that never reached the movie (here dropped by the
// driver, as a ring overrun loses them) leave gaps: the movie keeps the rest
// in order and its final progress counts the missing ones.
TEST_F(MovieTest, DroppedFramesThinTheMovieAndAreCounted) {
    OpenMovie(mmFrameCount, 10);
    ASSERT_TRUE(sim->sim_drop_frames(MonoCamera, 2, -1));
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitComplete());
    const std::vector<std::uint32_t> stamps = movies->Stamps();
    ASSERT_EQ(stamps.size(), 10u);
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_GT(stamps[i], stamps[i - 1] + 1) << i;
    const std::int64_t gaps = std::int64_t(stamps.back() - stamps.front()) + 1 - 10;
    EXPECT_EQ(camera->MovieFramesMissed(), gaps);
    EXPECT_EQ(movies->LastCollected, 10);
    EXPECT_EQ(movies->LastMissed, gaps);
}

// Nothing lost: the final progress counts every frame and none missed.
TEST_F(MovieTest, AWholeMovieReportsNoMissedFrames) {
    OpenMovie(mmCircular, 8, "camera0.frame_limit = 20\n");
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(20));
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(13, 20));
    EXPECT_EQ(movies->LastCollected, 20);
    EXPECT_EQ(movies->LastMissed, 0);
}

TEST_F(MovieTest, StartFailuresLeaveTheCameraIdle) {
    OpenMovie(mmFrameCount, 3);
    StartLive();
    for (const char* function :
         {"qv_exp_setup_cont", "qv_cam_register_callback_ex3", "qv_exp_start_cont", "qv_set_param"}) {
        SCOPED_TRACE(function);
        presenter.Titles.clear();
        ASSERT_TRUE(sim->sim_fail(function, 1, 1, 7));
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitStarted());
        // the failed start is taken back once the driver lets go
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && !presenter.Titles.empty(); }));
        sim->sim_clear_faults();
        EXPECT_EQ(presenter.Titles.size(), 1u) << ::testing::PrintToString(presenter.Titles);
        EXPECT_TRUE(camera->IsLive());
        ASSERT_TRUE(WaitFrames(*live, 1));
    }
    // a movie of more frames than memory holds: told at once, live view never stops
    presenter.Titles.clear();
    SetMovie(mmFrameCount, 2'000'000'000);
    const int frames = live->Frames;
    camera->AcquireMovie(3, nullptr);
    EXPECT_EQ(presenter.Titles.size(), 1u) << ::testing::PrintToString(presenter.Titles);
    EXPECT_FALSE(camera->IsAcquiring());
    EXPECT_TRUE(camera->IsLive());
    ASSERT_TRUE(WaitFrames(*live, frames + 1));
    EXPECT_EQ(movies->Movies, 0);
    SetMovie(mmFrameCount, 3);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(1, 3));
}

TEST_F(MovieTest, FrameBufferOfPartsOfFramesBecomesWholeFrames) {
    for (const char* bytes : {"100", "250000"}) {  // below one frame; 2.5 frames of 98304 bytes
        SCOPED_TRACE(bytes);
        OpenMovie(mmFrameCount, 5, std::string("camera0.frame_buffer = ") + bytes + "\n");
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->LastMovie.ZSize(), 5);
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

TEST_F(MovieTest, CloseEndsARunningMovie) {
    OpenMovie(mmUnlimited, 0, "camera0.frame_limit = 20\n");
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(3));
    // as Stop ends it: the frames stored come as the movie
    const std::uint64_t stored = camera->MovieFramesStored();
    camera->Close();
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    EXPECT_EQ(movies->Movies, 1);
    EXPECT_TRUE(movies->Complete());
    EXPECT_GE(std::uint64_t(movies->LastZ), stored);
    EXPECT_EQ(movies->Stamps(), Range(1, std::uint32_t(movies->LastZ)));
    while (CheckSynchronize(20)) {
    }
    EXPECT_EQ(movies->Movies, 1);
    camera->Open();
    SetMovie(mmUnlimited, 0);
    const std::uint64_t before = camera->MovieFramesStored();
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(before + 20));
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), Range(1, 20));
}

// While a stopped movie is finished (a list of frames copied into one array),
// its count already says what was stored, not the last count sent before.
TEST_F(MovieTest, TheCountReachesWhatWasStoredBeforeTheMovieIsFinished) {
    OpenMovie(mmUnlimited, 0, "camera0.frame_limit = 10\n");
    std::atomic<bool> letGo{false};
    camera->SetMovieWorkerHook([&] {
        while (!letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    struct TLetGo {
        std::atomic<bool>& Flag;
        ~TLetGo() { Flag.store(true); }
    } release{letGo};
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(10));
    camera->StopMovieCapture();
    EXPECT_TRUE(PumpUntil([&] { return movies->LastCollected == 10; })) << movies->LastCollected;
    EXPECT_EQ(movies->Movies, 0);  // still being finished
    letGo.store(true);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->LastZ, 10);
    EXPECT_EQ(movies->LastCollected, 10);
}

// The elapsed time counts from the first frame on the movie's clock, in whole
// seconds, each sent once; it stops with the recording.
TEST_F(MovieTest, ElapsedTimeCountsWholeSecondsFromTheFirstFrame) {
    TSetClock clock;
    constexpr std::int64_t S = Second;
    const std::int64_t t0 = clock.Now();
    OpenMovie(mmUnlimited, 0, "time_scale = 1\ncamera0.rate = 20\n");
    camera->SetTimeLapseClock(clock);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitStored(1));
    for (const std::int64_t at : {S, 2 * S + S / 2, 4 * S + S / 2}) {
        clock.Set(t0 + at);
        ASSERT_TRUE(PumpUntil([&] { return movies->PipMs.back() == at / S * 1000; })) << movies->PipMs.back();
    }
    camera->StopMovieCapture();
    clock.Set(t0 + 9 * S + S / 2);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->PipMs, (std::vector<long long>{0, 1000, 2000, 4000}));
}

TEST_F(MovieTest, PreviewFramesWhilePreviewIsOn) {
    OpenMovie(mmUnlimited, 0, "time_scale = 1\ncamera0.rate = 50\ncamera0.frame_limit = 100\n");
    camera->MoviePreview()->SetEnabled(true);
    const auto start = std::chrono::steady_clock::now();
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return movies->PreviewFrames >= 2; }));
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(movies->Previews, movies->PreviewFrames);
    // Progress comes at most once per 500 ms of the worker's (real) time,
    // plus the first frame's and the finished movie's final figures. The
    // bound is the time the movie really took, however slowly a loaded
    // machine made its frames; reports of the preparation are not progress.
    EXPECT_LE(movies->ProgressReports,
              int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 500) + 3);
}

// A time-lapse series: one single-frame sequence per interval, ended here by
// its count.
// The movie handed over says how far apart its frames were taken, by their
// time stamps: frames of 1 ms exposures, back to back, are at least that far
// apart (however late the machine delivers them).
TEST_F(MovieTest, AFinishedMovieSaysHowFarApartItsFramesWereTaken) {
    OpenMovie(mmFrameCount, 20, "time_scale = 1\n");
    camera->AcquireMovie(3, &context);
    ASSERT_TRUE(WaitComplete());
    ASSERT_EQ(movies->LastMovie.ZSize(), 20);
    EXPECT_GE(movies->LastFrameInterval, 990'000);
}

TEST_F(MovieTest, TimeLapseTakesOneFramePerInterval) {
    OpenMovie(mmFrameCount, 5, "time_scale = 1\n");
    Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
    Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 100'000'000);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitComplete());
    ASSERT_EQ(movies->LastMovie.ZSize(), 5);
    EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(5, 1));  // each exposure is a sequence of one
}

// The driver reports an exposure complete before the frame callback has run:
// due times meanwhile start nothing, so the late callback neither ends a new
// exposure nor copies a frame being overwritten, and the series goes on.
// On the real clock only the "skip frames" rule: whether the next due time
// meets a camera still busy depends on how fast this machine makes the
// simulated frame, and under the "stop movie" rule a busy camera is a real
// collision (a slow sanitizer build on a loaded machine stopped the series
// after one frame). Every rule's late callback is tested on the test clock
// (TimeLapseTest.ALateFrameCallbackIsNoCollisionUnderAnyRule).
TEST_F(MovieTest, TimeLapseWaitsForALateFrameCallback) {
    for (const char* delay : {"150", "250"})
    for (TTriggerIntegrity integrity : {tiSkipFrames}) {
        SCOPED_TRACE(std::string(delay) + " ms, integrity " + std::to_string(int(integrity)));
        OpenMovie(mmFrameCount, 3, std::string("time_scale = 1\ncamera0.callback_delay = ") + delay + "\n");
        system->SetTimeLapseIntegrity(integrity);
        Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
        Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 100'000'000);
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitComplete());
        ASSERT_EQ(movies->LastMovie.ZSize(), 3);
        EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(3, 1));
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// Time-lapse series on a clock the test sets. The simulated camera takes no
// time of its own (time_scale 0): only the test's clock, the driver's holds
// and the settings decide, never how fast the machine is.
class TimeLapseTest : public MovieTest {
protected:
    static constexpr std::int64_t Ms = 1'000'000;  // nanoseconds
    static constexpr std::int64_t T0 = 1'000'000 * Ms;

    // Waits until the series' thread read the clock twice after the last Set:
    // it has finished deciding on that time. Only readings off the test's own
    // thread count: the recorder's watch for overdue frames reads the same
    // clock on the main thread whenever its timer ticks, and the page thread
    // reads it once, before its first plane and so before the series starts.
    class TTestClock final : public TZorvikClock {
    public:
        std::int64_t Now() const override {
            if (std::this_thread::get_id() != fTestThread) fReads.fetch_add(1);
            return fNow.load();
        }
        std::int64_t SleepFor(std::int64_t) const override { return Ms; }
        void Set(std::int64_t At) {
            fNow.store(At);
            fReads.store(0);
        }
        bool Seen() const { return WaitWithoutDelivering([&] { return fReads.load() >= 2; }); }

    private:
        const std::thread::id fTestThread = std::this_thread::get_id();
        std::atomic<std::int64_t> fNow{T0};
        mutable std::atomic<std::int64_t> fReads{0};
    };

    // An elapsed-time series of 1 s at 100 ms intervals, 1 ms exposures.
    void OpenSeries(TTriggerIntegrity Integrity, const std::string& Config = "") {
        OpenMovie(mmElapsedTime, 0, Config);
        system->SetTimeLapseIntegrity(Integrity);
        Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
        Param<TZorvikParamMovieDuration>(camera.get())->SetValue(3, 1000 * Ms);
        Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 100 * Ms);
        clock.Set(T0);
        camera->SetTimeLapseClock(clock);
        QvSimStats stats{};
        ASSERT_TRUE(sim->sim_stats(MonoCamera, &stats));
        producedBefore = stats.Produced;
    }
    // Sets the clock to At ms after the start and waits until the series has
    // decided on it.
    void At(std::int64_t Milliseconds) {
        clock.Set(T0 + Milliseconds * Ms);
        ASSERT_TRUE(clock.Seen()) << Milliseconds << " ms";
    }
    // The series has started Count exposures, the last for due time Slot.
    void ExpectExposures(std::int64_t Count, std::int64_t Slot) {
        EXPECT_EQ(camera->TimeLapseExposures(), Count);
        EXPECT_EQ(camera->TimeLapseLastSlot(), Slot);
    }
    // Waits until the callbacks are done with Frames frames (the main thread's
    // queue left alone).
    bool WaitDone(std::int64_t Frames) {
        return WaitWithoutDelivering([&] { return camera->TimeLapseFrames() >= Frames; });
    }
    bool Hold(std::uint32_t What, bool On) { return sim->sim_hold(MonoCamera, What, On ? 1 : 0) != 0; }
    // Waits until the camera has begun every exposure the series started and
    // no longer exposes or reads out (in real time), so that the next clock
    // time finds the exposure over. The series counts an exposure before the
    // driver has it: until the camera begins it, the status is still the last
    // exposure's end, and a clock set then would find the new one exposing
    // past its due time (a collision, which passes that due time).
    bool WaitCameraIdle() {
        return WaitWithoutDelivering([&] {
            const std::uint64_t started = std::uint64_t(camera->TimeLapseExposures());
            QvSimStats stats{};
            TZorvikExposureStatus status{};
            std::uint32_t bytes = 0;
            return sim->sim_stats(MonoCamera, &stats) && stats.Produced - producedBefore >= started &&
                   qv_exp_check_status(camera->Handle(), &status, &bytes) &&
                   status != TZorvikExposureStatus::ExposureInProgress &&
                   status != TZorvikExposureStatus::ReadoutInProgress;
        });
    }
    // Waits until the camera has written Frames frames (their callbacks may be held).
    bool WaitDelivered(std::uint64_t Frames) {
        QvSimStats stats{};
        return WaitWithoutDelivering([&] { return sim->sim_stats(MonoCamera, &stats) && stats.Delivered >= Frames; });
    }
    static constexpr std::uint32_t HoldReadout = 1, HoldCallbacks = 2;

    TTestClock clock;
    std::uint64_t producedBefore = 0;  // the camera's exposures before the series
};

// Frame k is due at the start plus k intervals: a late due time starts its
// exposure at once without moving the later ones; a late callback is waited
// for (the camera is free, no collision) and its due time keeps its frame,
// also when the next one has come meanwhile, which follows at once. The last
// due time's frame ends the series at its duration: 11 frames.
TEST_F(TimeLapseTest, FramesAreDueOnTheClock) {
    OpenSeries(tiStopMovie);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitDone(1));
    ExpectExposures(1, 0);
    At(99);
    ExpectExposures(1, 0);
    At(100);
    ExpectExposures(2, 1);
    ASSERT_TRUE(WaitDone(2));
    At(250);  // 50 ms late
    ExpectExposures(3, 2);
    ASSERT_TRUE(WaitDone(3));
    At(299);  // still due at 300, not at 350
    ExpectExposures(3, 2);
    At(300);
    ExpectExposures(4, 3);
    ASSERT_TRUE(WaitDone(4));
    // The frame due at 400 is complete, its callback late past 500.
    ASSERT_TRUE(Hold(HoldCallbacks, true));
    At(400);
    ExpectExposures(5, 4);
    ASSERT_TRUE(WaitDelivered(5));
    At(530);
    ExpectExposures(5, 4);
    ASSERT_TRUE(Hold(HoldCallbacks, false));
    ASSERT_TRUE(WaitDone(5));
    ASSERT_TRUE(WaitWithoutDelivering([&] { return camera->TimeLapseExposures() == 6; }));
    ExpectExposures(6, 5);  // at once, for 500
    ASSERT_TRUE(WaitDone(6));
    At(599);
    ExpectExposures(6, 5);
    // A callback later than a whole interval: the frames due at 700 and 800
    // are taken one after the other once it has come.
    ASSERT_TRUE(Hold(HoldCallbacks, true));
    At(600);
    ExpectExposures(7, 6);
    ASSERT_TRUE(WaitDelivered(7));
    At(850);
    ExpectExposures(7, 6);
    ASSERT_TRUE(Hold(HoldCallbacks, false));
    ASSERT_TRUE(WaitDone(9));
    ExpectExposures(9, 8);
    At(900);
    ExpectExposures(10, 9);
    ASSERT_TRUE(WaitDone(10));
    EXPECT_FALSE(movies->Complete());
    At(1000);
    ExpectExposures(11, 10);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(11, 1));
    EXPECT_TRUE(presenter.Titles.empty());
}

// The main thread held for the whole series: the exposures start on time
// without it, no frame is lost or added, and the series has ended by its
// last due time; the movie reaches the main thread once it runs again.
TEST_F(TimeLapseTest, HeldMainThreadLosesNoFrame) {
    OpenSeries(tiSkipFrames);
    camera->AcquireMovie(3, nullptr);
    for (std::int64_t k = 0; k <= 10; ++k) {
        SCOPED_TRACE(k);
        At(k * 100);
        ExpectExposures(k + 1, k);
        ASSERT_TRUE(WaitDone(k + 1));
    }
    EXPECT_FALSE(movies->Complete());
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(11, 1));
}

// The main thread is held (it runs no queued call) while the due times of
// 100 ms exposures at 300 ms intervals go by: the exposures start without it,
// and each is over before the next due time, so even "stop movie" takes all
// three frames without a word.
TEST_F(TimeLapseTest, LongExposuresWhileTheMainThreadIsHeldAreNoCollision) {
    OpenSeries(tiStopMovie);
    SetMovie(mmFrameCount, 3);
    Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
    Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 300 * Ms);
    Param<TZorvikParamExposureTime>(camera.get())->SetValue(3, 100 * Ms);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitDone(1));
    At(100);
    At(300);
    ExpectExposures(2, 1);
    ASSERT_TRUE(WaitDone(2));
    At(600);
    ExpectExposures(3, 2);
    ASSERT_TRUE(WaitDone(3));
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(3, 1));
    EXPECT_TRUE(presenter.Titles.empty());
}

// An elapsed-time series ends when its intervals have passed, whatever frames
// came: here every sequence fails (fewer than the failures that end a series
// by themselves), so none does, and the user is told.
TEST_F(TimeLapseTest, SeriesEndsAfterItsIntervals) {
    OpenSeries(tiSkipFrames);
    Param<TZorvikParamMovieDuration>(camera.get())->SetValue(3, 100 * Ms);  // due at 0 and 100 ms
    ASSERT_TRUE(sim->sim_sequence_status(MonoCamera, 4, -1));
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitCameraIdle());
    At(100);
    ASSERT_TRUE(WaitWithoutDelivering([&] { return camera->TimeLapseExposures() == 2; }));
    ASSERT_TRUE(WaitCameraIdle());
    clock.Set(T0 + 200 * Ms);
    ASSERT_TRUE(WaitComplete());
    sim->sim_clear_faults();
    EXPECT_EQ(movies->Movies, 0);
    EXPECT_EQ(camera->TimeLapseExposures(), 2);
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The movie failed"});
}

// A frame callback later than the next due time, or the next two: the camera
// holds the frame and is free, so under every rule this is no collision. The
// series starts nothing meanwhile, takes the due times that passed once the
// callback has come, one after the other, and ends with all its frames and
// without a word. The late frame is the first, a middle one or the last.
TEST_F(TimeLapseTest, ALateFrameCallbackIsNoCollisionUnderAnyRule) {
    for (TTriggerIntegrity integrity : {tiSkipFrames, tiDropFrames, tiStopMovie})
    for (std::int64_t held : {0, 1, 2})
    for (std::int64_t late : {150, 250}) {
        SCOPED_TRACE("integrity " + std::to_string(int(integrity)) + ", frame " + std::to_string(held) + " " +
                     std::to_string(late) + " ms late");
        presenter.Titles.clear();
        OpenSeries(integrity);
        SetMovie(mmFrameCount, 3);
        Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
        if (held == 0) ASSERT_TRUE(Hold(HoldCallbacks, true));
        camera->AcquireMovie(3, nullptr);
        std::int64_t now = 0;
        for (std::int64_t k = 0; k < 3; ++k) {
            if (k > 0) {
                if (k == held) ASSERT_TRUE(Hold(HoldCallbacks, true));
                if (now < k * 100) {
                    At(now = k * 100);
                    ExpectExposures(k + 1, k);
                } else {  // already due: taken as soon as the frame before is done
                    ASSERT_TRUE(WaitWithoutDelivering([&] { return camera->TimeLapseExposures() > k; }));
                }
            }
            if (k == held) {
                ASSERT_TRUE(WaitDelivered(std::uint64_t(k) + 1));
                clock.Set(T0 + (now = k * 100 + late) * Ms);
                if (k < 2) {  // the last frame's series has nothing left to decide
                    ASSERT_TRUE(clock.Seen());
                    ExpectExposures(k + 1, k);
                }
                ASSERT_TRUE(Hold(HoldCallbacks, false));
            }
            ASSERT_TRUE(WaitDone(k + 1));
        }
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(3, 1));
        ExpectExposures(3, 2);
        EXPECT_TRUE(presenter.Titles.empty()) << ::testing::PrintToString(presenter.Titles);
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A due time that comes while the camera still exposes or reads out collides,
// the readout counted: 1 ms exposures and 210 ms readouts at 100 ms intervals
// collide with the next two due times. Skipping or dropping takes the frames
// due at 0, 300, 600 and 900 ms; "stop movie" ends the series with its first
// frame. Skipping says once how many due times passed, stopping that the
// series stopped; dropping says nothing.
TEST_F(TimeLapseTest, CollisionsCountTheReadout) {
    struct TCase {
        TTriggerIntegrity Integrity;
        std::vector<std::int64_t> Slots;
        std::vector<std::string> Titles;
    };
    for (const TCase& c : {TCase{tiSkipFrames, {0, 3, 6, 9}, {"Frames were skipped"}},
                           TCase{tiDropFrames, {0, 3, 6, 9}, {}}, TCase{tiStopMovie, {0}, {"The movie was stopped"}}}) {
        SCOPED_TRACE(int(c.Integrity));
        presenter.Titles.clear();
        OpenSeries(c.Integrity, "camera0.readout = 210000\n");
        camera->AcquireMovie(3, nullptr);
        // the clock goes on in steps of 100 ms up to the last frame's due time
        for (std::int64_t t = 0, taken = 0; t <= c.Slots.back() * 100; t += 100) {
            if (t > 0) At(t);
            if (t / 100 != c.Slots[std::size_t(taken)]) continue;
            ExpectExposures(taken + 1, t / 100);
            ASSERT_TRUE(WaitDone(++taken));
        }
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(c.Slots.size(), 1));
        EXPECT_EQ(camera->TimeLapseExposures(), std::int64_t(c.Slots.size()));
        EXPECT_EQ(presenter.Titles, c.Titles);
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A camera busy past the readout it reports (here none, and the readout held)
// collides as well, judged from the driver's status: skipping passes the due
// times at 100 and 200 and takes 300 once the camera is free; stopping ends
// the series with its first frame. With the notice off nothing is said.
TEST_F(TimeLapseTest, ACameraBusierThanItSaysCollides) {
    for (TTriggerIntegrity integrity : {tiSkipFrames, tiStopMovie}) {
        for (bool notify : {true, false}) {
            SCOPED_TRACE(int(integrity) * 10 + int(notify));
            presenter.Titles.clear();
            OpenSeries(integrity, "camera0.readout = 210000\ncamera0.readout_reported = off\n");
            system->SetTimeLapseNotifyCollision(notify);
            ASSERT_TRUE(Hold(HoldReadout, true));
            camera->AcquireMovie(3, nullptr);
            At(100);
            At(200);
            ExpectExposures(1, 0);
            ASSERT_TRUE(Hold(HoldReadout, false));
            ASSERT_TRUE(WaitDone(1));
            if (integrity == tiStopMovie) {
                ASSERT_TRUE(WaitComplete());
                EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>{1});
                EXPECT_EQ(presenter.Titles, notify ? std::vector<std::string>{"The movie was stopped"}
                                                   : std::vector<std::string>{});
            } else {
                At(250);
                ExpectExposures(1, 0);
                for (std::int64_t k = 3; k <= 10; ++k) {
                    At(k * 100);
                    ExpectExposures(k - 1, k);
                    ASSERT_TRUE(WaitDone(k - 1));
                }
                ASSERT_TRUE(WaitComplete());
                EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(9, 1));
                EXPECT_EQ(presenter.Titles, notify ? std::vector<std::string>{"Frames were skipped"}
                                                   : std::vector<std::string>{});
            }
            movies.reset();
            camera.reset();
            qv_zorvik_uninit();
        }
    }
}

// Each due time is judged on its own. The camera is busy Busy ms with every
// frame (its readout held that long, a readout it does not report) and the
// first frame's callback comes at Late ms. Due times that come while the
// camera is busy collide (100 and 200 after the first frame); those that come
// while the first frame's callback is on its way do not, and the first of
// them takes its frame once the callback is done; every due time after that
// is judged again as any other, the late exposure given the time it would
// have had. The callback is on time, late by more than an interval, and late
// past the series' last due time; a camera busy less than an interval never
// collides however late the callback (the frames catch up).
TEST_F(TimeLapseTest, EachDueTimeIsJudgedOnItsOwn) {
    using TTaken = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (due time's index, ms)
    struct TCase {
        TTriggerIntegrity Integrity;
        std::int64_t Busy, Late;
        TTaken Taken;
        std::vector<std::string> Titles;
    };
    const std::vector<std::string> skipped{"Frames were skipped"}, stopped{"The movie was stopped"};
    const TTaken every{{0, 0}, {3, 300}, {6, 600}, {9, 900}};
    const TTaken late{{0, 0}, {3, 360}, {6, 600}, {9, 900}};
    const TTaken latest{{0, 0}, {3, 1200}, {6, 1410}, {9, 1620}};
    const TTaken catchUp{{0, 0},   {1, 360},  {2, 450},  {3, 540},  {4, 630},  {5, 720},
                         {6, 810}, {7, 900}, {8, 990}, {9, 1080}, {10, 1170}};
    for (const TCase& c : {TCase{tiSkipFrames, 210, 210, every, skipped}, TCase{tiSkipFrames, 210, 360, late, skipped},
                           TCase{tiSkipFrames, 210, 1200, latest, skipped}, TCase{tiDropFrames, 210, 210, every, {}},
                           TCase{tiDropFrames, 210, 360, late, {}}, TCase{tiDropFrames, 210, 1200, latest, {}},
                           TCase{tiStopMovie, 210, 210, {{0, 0}}, stopped},
                           TCase{tiStopMovie, 210, 360, {{0, 0}}, stopped},
                           TCase{tiStopMovie, 210, 1200, {{0, 0}}, stopped}, TCase{tiStopMovie, 90, 360, catchUp, {}},
                           TCase{tiSkipFrames, 90, 1200, {{0, 0}, {1, 1200}, {2, 1290}, {3, 1380}, {4, 1470},
                                                          {5, 1560}, {6, 1650}, {7, 1740}, {8, 1830}, {9, 1920},
                                                          {10, 2010}}, {}}}) {
        SCOPED_TRACE("integrity " + std::to_string(int(c.Integrity)) + ", busy " + std::to_string(c.Busy) +
                     " ms, first callback at " + std::to_string(c.Late) + " ms");
        presenter.Titles.clear();
        OpenSeries(c.Integrity, "camera0.readout_reported = off\n");
        ASSERT_TRUE(Hold(HoldReadout, true));
        ASSERT_TRUE(Hold(HoldCallbacks, true));
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitWithoutDelivering([&] { return camera->TimeLapseExposures() == 1; }));
        TTaken taken;
        const auto record = [&](std::int64_t t) {
            while (std::int64_t(taken.size()) < camera->TimeLapseExposures())
                taken.emplace_back(camera->TimeLapseLastSlot(), t);
        };
        record(0);
        // The series' last frame is done at Until: it then decides nothing more.
        const std::int64_t until = std::max(c.Late, c.Taken.back().second + c.Busy);
        // Callbacks and readouts stay held but while the test lets one frame go.
        bool firstHeld = true;
        std::uint64_t delivered = 0;
        for (std::int64_t t = 0; t <= until && !HasFatalFailure(); t += 10) {
            if (t > 0) At(t);
            record(t);
            if (firstHeld && t >= c.Late && delivered == 1) {
                firstHeld = false;
                ASSERT_TRUE(Hold(HoldCallbacks, false));
                ASSERT_TRUE(WaitDone(1));
                ASSERT_TRUE(Hold(HoldCallbacks, true));  // until the next frame's readout has been held
                if (t == until) break;
                At(t);
                record(t);
            }
            // the frame in flight has kept the camera busy long enough
            if (taken.size() > delivered && t >= taken.back().second + c.Busy) {
                ASSERT_TRUE(Hold(HoldReadout, false));
                ASSERT_TRUE(WaitDelivered(++delivered));
                ASSERT_TRUE(Hold(HoldReadout, true));
                if (!firstHeld || t >= c.Late) {
                    firstHeld = false;
                    ASSERT_TRUE(Hold(HoldCallbacks, false));
                    ASSERT_TRUE(WaitDone(std::int64_t(delivered)));
                    ASSERT_TRUE(Hold(HoldCallbacks, true));
                }
                if (t == until) break;
                At(t);
                record(t);
            }
        }
        ASSERT_TRUE(Hold(HoldReadout, false));
        ASSERT_TRUE(Hold(HoldCallbacks, false));
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(taken, c.Taken);
        EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(c.Taken.size(), 1));
        EXPECT_EQ(presenter.Titles, c.Titles);
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// Sequences the driver ends without a frame, by status (not active, failed):
// an elapsed-time series loses those due times and says how many; a counted
// series takes the frame at the next due time, also for its last, and says
// nothing; one whose every exposure fails ends after three, with no movie and
// one message. A stop meanwhile ends the series at once.
TEST_F(TimeLapseTest, SequencesEndedWithoutAFrame) {
    for (std::uint16_t status : {0, 4}) {
        SCOPED_TRACE(status);
        // elapsed: the exposures due at 300 and 1000 ms end without a frame
        presenter.Titles.clear();
        OpenSeries(tiSkipFrames);
        camera->AcquireMovie(3, nullptr);
        for (std::int64_t k = 0; k <= 10; ++k) {
            if (k == 3 || k == 10) {
                ASSERT_TRUE(sim->sim_sequence_status(MonoCamera, status, 1));
            }
            if (k == 4) {
                ASSERT_TRUE(WaitCameraIdle());
            }
            if (k > 0) At(k * 100);
            if (k != 3 && k != 10) {
                ASSERT_TRUE(WaitDone(k < 3 ? k + 1 : k));
            }
        }
        ASSERT_TRUE(WaitCameraIdle());
        clock.Set(T0 + 1050 * Ms);  // past the last exposure, which the series may have seen end
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(9, 1));
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{"Exposures gave no frame"});
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();

        // counted, 3 frames, the last exposure failing once: retried
        presenter.Titles.clear();
        OpenSeries(tiSkipFrames);
        SetMovie(mmFrameCount, 3);
        Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitDone(1));
        At(100);
        ASSERT_TRUE(WaitDone(2));
        ASSERT_TRUE(sim->sim_sequence_status(MonoCamera, status, 1));
        At(200);
        ASSERT_TRUE(WaitCameraIdle());
        At(300);
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(3, 1));
        EXPECT_EQ(camera->TimeLapseExposures(), 4);
        EXPECT_TRUE(presenter.Titles.empty());
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();

        // every exposure fails: three, then the series ends without a movie
        presenter.Titles.clear();
        OpenSeries(tiSkipFrames);
        SetMovie(mmFrameCount, 5);
        Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
        ASSERT_TRUE(sim->sim_sequence_status(MonoCamera, status, -1));
        camera->AcquireMovie(3, nullptr);
        for (std::int64_t t : {100, 200, 300}) {
            ASSERT_TRUE(WaitCameraIdle());
            clock.Set(T0 + t * Ms);  // the third failure may come before 300
            ASSERT_TRUE(WaitWithoutDelivering(
                [&] { return camera->TimeLapseExposures() >= std::min<std::int64_t>(3, t / 100 + 1); }));
        }
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Movies, 0);
        EXPECT_EQ(camera->TimeLapseExposures(), 3);
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The movie failed"});
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();

        // a first Stop while the driver ended the sequence ends the series
        presenter.Titles.clear();
        OpenSeries(tiSkipFrames);
        ASSERT_TRUE(sim->sim_sequence_status(MonoCamera, status, -1));
        camera->AcquireMovie(3, nullptr);
        camera->StopMovieCapture();
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Movies, 0);
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
        sim->sim_clear_faults();
    }
}

// An exposure the driver refuses to start passes its due time: the series
// goes on at the next one (nothing else would wake it: no frame comes) and
// ends as it would have. A counted series still takes its count of frames;
// an elapsed-time one ends at its last due time, one frame short.
TEST_F(TimeLapseTest, ARefusedExposurePassesItsDueTime) {
    for (bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "counted, 3 frames" : "elapsed, 1 s");
        OpenSeries(tiSkipFrames);
        if (counted) {
            SetMovie(mmFrameCount, 3);
            Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
        }
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitDone(1));
        ASSERT_TRUE(sim->sim_fail("qv_exp_start_seq", 1, 1, 7));
        At(100);
        ExpectExposures(1, 0);
        const std::int64_t frames = counted ? 3 : 10;
        for (std::int64_t k = 2; k <= frames; ++k) {
            At(k * 100);
            ExpectExposures(k, k);
            ASSERT_TRUE(WaitDone(k));
        }
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>(std::size_t(frames), 1));
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
        sim->sim_clear_faults();
    }
}

// A camera removed during a movie of every kind ends it by itself with the
// frames it took, and says so once; the camera works again once it is back.
TEST_F(MovieTest, CameraRemovedEndsEveryKindOfMovieWithItsFrames) {
    struct TCase {
        const char* Name;
        TMovieMethod Method;
        bool TimeLapse;
    };
    for (const TCase& c : {TCase{"counted", mmFrameCount, false}, TCase{"elapsed", mmElapsedTime, false},
                           TCase{"unlimited", mmUnlimited, false}, TCase{"circular", mmCircular, false},
                           TCase{"time-lapse counted", mmFrameCount, true},
                           TCase{"time-lapse elapsed", mmElapsedTime, true}}) {
        SCOPED_TRACE(c.Name);
        presenter.Titles.clear();
        OpenMovie(c.Method, 100000, "time_scale = 1\n");
        // Frames of the largest binning: the planes made ready before the first
        // frame (the lead) stay small, however loaded the machine.
        SetSmallFrames();
        Param<TZorvikParamMovieDuration>(camera.get())->SetValue(3, std::int64_t(600) * 1'000'000'000);
        if (c.TimeLapse) {
            Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
            Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 20'000'000);
        }
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return movies->LastCollected >= 2; }));
        ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Movies, 1);
        EXPECT_GE(movies->LastZ, 2);
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The movie was stopped"});
        ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
        ASSERT_TRUE(PumpUntil([&] { return !camera->Removed(); }));
        EXPECT_FALSE(camera->IsAcquiring());
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A series' elapsed time counts from its first frame's exposure on the
// movie's clock, however late the main thread sees that frame: here the clock
// has moved 2.5 s on before it may.
TEST_F(TimeLapseTest, ElapsedTimeCountsFromTheFirstFrameOnTheMoviesClock) {
    OpenSeries(tiSkipFrames);
    Param<TZorvikParamMovieMethod>(camera.get())->SetValue(3, mmFrameCount);
    Param<TZorvikParamMovieFrameCount>(camera.get())->SetValue(3, 3);
    Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 10'000 * Ms);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitDone(1));
    clock.Set(T0 + 2500 * Ms);
    ASSERT_TRUE(PumpUntil([&] { return movies->PipMs.back() == 2000; })) << movies->PipMs.back();
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->PipMs, (std::vector<long long>{0, 2000}));
    EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{});
}

// A series stopped by the user (Stop, a close) while the driver holds back
// the next frame's callback ends at once with the frames whose callbacks
// came, and says nothing (the overdue message is for a driver that stopped
// by itself); the held frame, which came after the stop, is not kept when
// the driver lets it go. An abort then delivers nothing. Each leaves nothing
// running once the driver lets go.
TEST_F(TimeLapseTest, AStopWhileTheDriverHoldsACallbackEndsTheSeriesAtOnce) {
    enum class TCommand { Stop, Close, Abort };
    struct TRow {
        const char* Name;
        TCommand Command;
    };
    for (const TRow& row : {TRow{"stop", TCommand::Stop}, TRow{"close", TCommand::Close},
                            TRow{"abort", TCommand::Abort}}) {
        SCOPED_TRACE(row.Name);
        presenter.Titles.clear();
        OpenSeries(tiSkipFrames);
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitDone(1));
        ASSERT_TRUE(Hold(HoldCallbacks, true));
        At(100);
        QvSimStats stats{};
        ASSERT_TRUE(WaitWithoutDelivering([&] { return sim->sim_stats(MonoCamera, &stats) && stats.Delivered == 2; }));
        switch (row.Command) {
        case TCommand::Stop:
            camera->StopMovieCapture();
            break;
        case TCommand::Close:
            camera->BeginClose();
            break;
        case TCommand::Abort:
            camera->AbortMovieCapture();
            break;
        }
        if (row.Command != TCommand::Abort) {
            // the movie comes while the driver still holds the callback
            ASSERT_TRUE(PumpUntil([&] { return movies->Movies == 1; }));
            EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>{1});
        }
        ASSERT_TRUE(Hold(HoldCallbacks, false));
        ASSERT_TRUE(PumpUntil([&] { return movies->Complete() && !camera->IsAcquiring(); }));
        while (CheckSynchronize(20)) {
        }
        EXPECT_EQ(movies->Movies, row.Command == TCommand::Abort ? 0 : 1);
        if (row.Command != TCommand::Abort) EXPECT_EQ(movies->Stamps(), std::vector<std::uint32_t>{1});
        ExpectExposures(2, 1);
        EXPECT_TRUE(presenter.Titles.empty());
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// The progress shows each frame stored, however the frames come: the first at
// once, one a moment after the last (within the 500 ms between reports),
// however long until the next. A time-lapse at 100 ms intervals on the test
// clock takes its frames as fast as the test sets the clock.
TEST_F(TimeLapseTest, TheProgressCountsEveryFrameStored) {
    OpenSeries(tiSkipFrames);
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitDone(1));
    EXPECT_TRUE(PumpUntil([&] { return movies->LastCollected == 1; }));
    for (std::int64_t frame = 2; frame <= 4; ++frame) {
        At((frame - 1) * 100);
        ASSERT_TRUE(WaitDone(frame));
        EXPECT_TRUE(PumpUntil([&] { return movies->LastCollected == frame; })) << frame;
    }
    camera->StopMovieCapture();
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(movies->LastMovie.ZSize(), 4);
}

// The driver holds a frame callback back until the test lets it go. Stop
// (clicked once, twice or three times) and Abort return at once and the
// movie says it is ending; a stopped movie is delivered with every frame
// stored before (the window goes on meanwhile), and the camera leaves the
// movie when the driver lets go. Small frames: the movies' lead is small.
TEST_F(MovieTest, StopOrAbortWhileTheDriverHoldsACallbackBack) {
    struct TCase {
        const char* Name;
        TMovieMethod Method;
        int Stops;
        bool Abort;
    };
    for (const TCase& c : {TCase{"counted, stop", mmFrameCount, 1, false},
                           TCase{"unlimited, stop twice", mmUnlimited, 2, false},
                           TCase{"circular, stop three times", mmCircular, 3, false},
                           TCase{"unlimited, abort", mmUnlimited, 0, true},
                           TCase{"counted, stop then abort", mmFrameCount, 1, true}}) {
        SCOPED_TRACE(c.Name);
        presenter.Titles.clear();
        OpenMovie(c.Method, 100000, "camera0.width = 64\ncamera0.height = 48\n");
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitStarted());
        ASSERT_TRUE(WaitStored(3));
        ASSERT_EQ(sim->sim_hold(MonoCamera, 2, 1), 1);
        struct TRelease {
            SimDriverLibrary& Sim;
            ~TRelease() { Sim.sim_hold(MonoCamera, 2, 0); }
        } release{*sim};
        // a frame's callback waits in the driver (a callback merely counted
        // may still be on its way out, and an abort might then hold nothing)
        QvSimStats stats{};
        ASSERT_TRUE(WaitWithoutDelivering([&] { return sim->sim_stats(MonoCamera, &stats) && stats.Held == 1; }));
        for (int i = 0; i < c.Stops; ++i) camera->StopMovieCapture();
        if (c.Abort) camera->AbortMovieCapture();
        EXPECT_TRUE(camera->IsAcquiring());
        EXPECT_EQ(movies->Statuses.back(), msEnding);
        // the main thread runs on while the driver holds the callback
        if (!c.Abort) {
            ASSERT_TRUE(PumpUntil([&] { return movies->Movies == 1; }));
        } else {
            while (CheckSynchronize(20)) {
            }
        }
        EXPECT_TRUE(camera->IsAcquiring());
        EXPECT_FALSE(movies->Complete());
        ASSERT_EQ(sim->sim_hold(MonoCamera, 2, 0), 1);
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(movies->Movies, c.Abort ? 0 : 1);
        if (!c.Abort) {
            EXPECT_GE(movies->LastZ, 3);
            const std::vector<std::uint32_t> stamps = movies->Stamps();
            for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_EQ(stamps[i], stamps[i - 1] + 1) << i;
        }
        EXPECT_TRUE(presenter.Titles.empty());
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A camera removed while the movie's memory is made ready ("Preparing n %"):
// one message says the movie was not started and why, the movie reports its
// end, nothing is delivered, and live view comes back with the camera.
TEST_F(MovieTest, ACameraRemovedWhileTheMovieIsPreparedSaysItWasNotStarted) {
    OpenMovie(mmFrameCount, 20);
    StartLive();
    std::vector<std::string> texts;
    presenter.OnExecute = [&](const TTaskDialog& Dialog) {
        texts.push_back(Dialog.Text);
        return presenter.Result;
    };
    camera->HoldMoviePlanes(true);
    camera->AcquireMovie(3, &context);
    ASSERT_EQ(movies->Statuses, std::vector<TMovieStatus>{msPreparing});
    ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && !presenter.Titles.empty(); }));
    camera->HoldMoviePlanes(false);
    while (CheckSynchronize(20)) {
    }
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The movie was not started"});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("SimCam-2048M"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("cable and power"), std::string::npos) << texts[0];
    EXPECT_TRUE(movies->Complete());
    EXPECT_EQ(movies->Movies, 0);
    ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
    const int frames = live->Frames;
    ASSERT_TRUE(WaitFrames(*live, frames + 2));
}

// A command the driver refuses, its camera removed just afterwards (the
// driver's removal notice comes after the refusal) or not: the command
// returns at once, nothing is said until the notice or a short watch decides,
// and then one true message: the camera gone, named with its cable and
// power, or the refusal as it is. A movie refused while it was prepared says
// "Complete" only once the driver has let go of it. The rows of the removal
// wait for the notice (the watch set to a minute), so load cannot change what
// they decide. Left out: a movie refused within its start (AcquireMovie
// itself), which is the still's decision, but whether its lead is ready
// within the start depends on the machine; live view's restart after a
// capture, which says nothing of a camera gone (its removal's notice does).
TEST_F(MovieTest, ARefusalIsToldAsTheCameraGoneOnlyWhenItWent) {
    enum class TCommand { Still, MoviePrepared };
    struct TRow {
        const char* Name;
        TCommand Command;
        bool Removed;
        const char* Title;
    };
    const std::vector<TRow> rows = {
        {"still, refused", TCommand::Still, false, "Failure to start image capture"},
        {"still, removed", TCommand::Still, true, "The camera is not responding"},
        {"movie prepared, refused", TCommand::MoviePrepared, false, "Failure to start movie capture"},
        {"movie prepared, removed", TCommand::MoviePrepared, true, "The movie was not started"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::vector<std::string>& texts = CollectTexts();
        OpenMovie(mmFrameCount, 20);
        if (row.Removed) camera->SetGoneWait(60'000);
        bool removed = false;
        auto remove = [&] {
            if (row.Removed && !removed) removed = sim->sim_remove_camera(MonoCamera) == 1;
        };
        switch (row.Command) {
        case TCommand::Still:
            ASSERT_TRUE(sim->sim_fail("qv_exp_setup_seq", 1, 1, 7));
            camera->AcquireImage(2, &context);
            // nothing said yet: the decision is the event loop's
            EXPECT_TRUE(presenter.Titles.empty());
            break;
        case TCommand::MoviePrepared:
            // refused on the preparation's tick, after the driver had a part
            // in the movie; the camera goes in the same moment
            movies->OnStatus = [&](TMovieStatus Status) {
                if (Status == msEnding) remove();
            };
            camera->HoldMoviePlanes(true);
            camera->AcquireMovie(3, nullptr);
            ASSERT_EQ(movies->Statuses, std::vector<TMovieStatus>{msPreparing});
            ASSERT_TRUE(sim->sim_fail("qv_exp_setup_cont", 1, 1, 7));
            camera->HoldMoviePlanes(false);
            ASSERT_TRUE(PumpUntil([&] { return movies->Statuses.size() > 1; }));
            break;
        }
        remove();
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        ASSERT_TRUE(PumpUntil([&] { return ran.load(); }));
        ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty() && !camera->IsAcquiring(); }));
        while (CheckSynchronize(20)) {
        }
        sim->sim_clear_faults();
        EXPECT_EQ(removed, row.Removed);
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{row.Title});
        if (row.Removed) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find("SimCam-2048M"), std::string::npos) << texts[0];
            EXPECT_NE(texts[0].find("cable and power"), std::string::npos) << texts[0];
        }
        if (row.Command == TCommand::MoviePrepared) {
            EXPECT_EQ(movies->Statuses, (std::vector<TMovieStatus>{msPreparing, msEnding, msComplete}));
            EXPECT_EQ(movies->CompleteTooSoon, 0);
        }
        EXPECT_EQ(movies->Movies, 0);
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// Closing the camera during a time-lapse series ends it as Stop does: the
// frames it took become the movie.
TEST_F(TimeLapseTest, CloseKeepsTheFramesOfTheSeries) {
    OpenSeries(tiSkipFrames);
    Param<TZorvikParamMovieDuration>(camera.get())->SetValue(3, 2900 * Ms);  // 30 due times
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(WaitDone(1));
    for (std::int64_t frame = 2; frame <= 7; ++frame) {
        At((frame - 1) * 100);
        ASSERT_TRUE(WaitDone(frame));
    }
    camera->Close();
    EXPECT_EQ(camera->States(), TCameraStates{csClosed});
    EXPECT_EQ(movies->Movies, 1);
    EXPECT_EQ(movies->LastZ, 7);
    EXPECT_TRUE(movies->Complete());
    EXPECT_TRUE(presenter.Titles.empty());
}

// A driver that stops delivering (its callback held far past the exposure,
// readout and, in a series, the interval) ends a movie of every mode by
// itself with one message that says so; the frames stored before are
// delivered while the driver still holds on, and the movie ends when it lets
// go. Time is the test's clock.
TEST_F(TimeLapseTest, AFrameOverdueEndsTheMovieWithOneMessage) {
    for (bool timeLapse : {false, true}) {
        SCOPED_TRACE(timeLapse ? "time-lapse" : "stream");
        std::vector<std::string>& texts = CollectTexts();
        if (timeLapse) {
            OpenSeries(tiSkipFrames);
            camera->AcquireMovie(3, nullptr);
            ASSERT_TRUE(WaitDone(1));
            At(100);
            ASSERT_TRUE(WaitDone(2));
            ASSERT_TRUE(Hold(HoldCallbacks, true));
            At(200);
            ASSERT_TRUE(WaitDelivered(3));
        } else {
            OpenMovie(mmUnlimited, 0, "camera0.width = 64\ncamera0.height = 48\n");
            clock.Set(T0);
            camera->SetTimeLapseClock(clock);
            camera->AcquireMovie(3, nullptr);
            ASSERT_TRUE(WaitStarted());
            ASSERT_TRUE(WaitStored(3));
            ASSERT_TRUE(Hold(HoldCallbacks, true));
        }
        // a minute later on each look, until the watch has seen enough
        std::int64_t now = clock.Now();
        ASSERT_TRUE(PumpUntil([&] {
            clock.Set(now += 60'000 * Ms);
            return !presenter.Titles.empty();
        }));
        EXPECT_TRUE(camera->IsAcquiring());  // the driver still holds on
        ASSERT_TRUE(Hold(HoldCallbacks, false));
        ASSERT_TRUE(WaitComplete());
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The movie was stopped"});
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("sent no frame"), std::string::npos) << texts[0];
        EXPECT_EQ(movies->Movies, 1);
        if (timeLapse)
            EXPECT_EQ(movies->LastZ, 2);
        else
            EXPECT_GE(movies->LastZ, 3);
        presenter.OnExecute = nullptr;
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A movie asked for while the last one is on its way out starts once the
// driver has let go of the last: from the last movie's own handler, at once
// after it came, after Stop before it came, and while the driver holds the
// last one's end back. Nothing is said and both movies are whole.
TEST_F(MovieTest, AMovieAskedForAsTheLastEndsStartsAfterIt) {
    enum class TWhen { InHandler, AfterDelivery, AfterStop, WhileTheEndIsHeld };
    struct TCase {
        const char* Name;
        TWhen When;
    };
    class TAskAgain : public TObject {
    public:
        TZorvikCamera* Camera = nullptr;
        bool Armed = false;
        void Movie(TZorvikCameraInterface*, TArray, TFrameContext, bool&) {
            if (std::exchange(Armed, false)) Camera->AcquireMovie(3, nullptr);
        }
    };
    for (const TCase& c : {TCase{"from the movie's handler", TWhen::InHandler},
                           TCase{"at once after the movie came", TWhen::AfterDelivery},
                           TCase{"after Stop, before the movie came", TWhen::AfterStop},
                           TCase{"while the driver holds the end back", TWhen::WhileTheEndIsHeld}}) {
        SCOPED_TRACE(c.Name);
        presenter.Titles.clear();
        const bool stopped = c.When == TWhen::AfterStop || c.When == TWhen::WhileTheEndIsHeld;
        OpenMovie(stopped ? mmUnlimited : mmFrameCount, 3, "camera0.width = 64\ncamera0.height = 48\n");
        TAskAgain again;
        again.Camera = camera.get();
        again.Armed = c.When == TWhen::InHandler;
        camera->OnMovie()->Add(&again, &TAskAgain::Movie);
        struct TRelease {
            SimDriverLibrary& Sim;
            ~TRelease() { Sim.sim_hold(MonoCamera, 2, 0); }
        } release{*sim};
        camera->AcquireMovie(3, nullptr);
        ASSERT_TRUE(WaitStarted());
        if (stopped) {
            ASSERT_TRUE(WaitStored(3));
            if (c.When == TWhen::WhileTheEndIsHeld) {
                ASSERT_EQ(sim->sim_hold(MonoCamera, 2, 1), 1);
                QvSimStats stats{};
                ASSERT_TRUE(
                    WaitWithoutDelivering([&] { return sim->sim_stats(MonoCamera, &stats) && stats.Held == 1; }));
            }
            camera->StopMovieCapture();
            // the next movie is a counted one of 3 frames: its settings are read when it starts
            SetMovie(mmFrameCount, 3);
            if (c.When == TWhen::AfterStop) camera->AcquireMovie(3, nullptr);
        }
        if (c.When != TWhen::InHandler && c.When != TWhen::AfterStop) {
            ASSERT_TRUE(PumpUntil([&] { return movies->Movies == 1; }));
            EXPECT_TRUE(camera->IsAcquiring());  // the driver has not let go yet
            camera->AcquireMovie(3, nullptr);
        }
        if (c.When == TWhen::WhileTheEndIsHeld) {
            while (CheckSynchronize(20)) {
            }
            EXPECT_EQ(movies->Movies, 1);
            ASSERT_EQ(sim->sim_hold(MonoCamera, 2, 0), 1);
        }
        ASSERT_TRUE(PumpUntil([&] { return movies->Movies == 2 && movies->Complete() && !camera->IsAcquiring(); }));
        EXPECT_EQ(movies->LastZ, 3);
        EXPECT_TRUE(presenter.Titles.empty()) << presenter.Titles.front() << ": " << presenter.Texts.front();
        camera->OnMovie()->Remove(&again, &TAskAgain::Movie);
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A movie that cannot start says why, once: during a running movie, during a
// still capture, on a closed camera; a second one asked for while one waits
// for the last movie's end is refused as one being prepared is.
TEST_F(MovieTest, AMovieThatCannotStartSaysWhy) {
    struct TCase {
        const char* Name;
        const char* Text;  // a part of the message
    };
    for (const TCase& c : {TCase{"a movie runs", "A movie is being recorded"},
                           TCase{"an image is captured", "An image is being captured"},
                           TCase{"the camera is closed", "The camera is not open"},
                           TCase{"a movie waits for the last one", "A movie is being prepared"}}) {
        SCOPED_TRACE(c.Name);
        presenter.Titles.clear();
        presenter.Texts.clear();
        OpenMovie(mmUnlimited, 3, "camera0.width = 64\ncamera0.height = 48\n");
        struct TRelease {
            SimDriverLibrary& Sim;
            ~TRelease() { Sim.sim_hold(MonoCamera, 3, 0); }
        } release{*sim};
        const std::string name = c.Name;
        if (name == "an image is captured") {
            ASSERT_EQ(sim->sim_hold(MonoCamera, 1, 1), 1);  // its frame stays in readout
            camera->AcquireImage(1, nullptr);
            ASSERT_TRUE(camera->IsAcquiring());
        } else if (name == "the camera is closed") {
            camera->BeginClose();
            ASSERT_TRUE(PumpUntil([&] { return !camera->States().Contains(csClosing); }));
        } else {
            camera->AcquireMovie(3, nullptr);
            ASSERT_TRUE(WaitStarted());
            ASSERT_TRUE(WaitStored(2));
            if (name == "a movie waits for the last one") {
                ASSERT_EQ(sim->sim_hold(MonoCamera, 2, 1), 1);
                camera->StopMovieCapture();
                camera->AcquireMovie(3, nullptr);  // waits for the last one
                EXPECT_TRUE(presenter.Texts.empty());
            }
        }
        camera->AcquireMovie(3, nullptr);
        ASSERT_EQ(presenter.Texts.size(), 1u);
        EXPECT_NE(presenter.Texts[0].find(c.Text), std::string::npos) << presenter.Texts[0];
        // what ran goes on, and ends as it would have
        if (name == "an image is captured") {
            camera->Abort(false);
        } else if (name != "the camera is closed") {
            camera->AbortMovieCapture();
            sim->sim_hold(MonoCamera, 3, 0);
        }
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        EXPECT_EQ(presenter.Texts.size(), 1u);
        movies.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

}  // namespace
}  // namespace moviestresstest
