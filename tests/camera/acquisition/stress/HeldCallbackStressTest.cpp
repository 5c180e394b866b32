// A driver that holds a frame callback back for as long as it likes: every
// way of ending what the camera does (closing it, Stop, Abort, switching live
// view off) returns at once, the main thread runs on while the driver holds
// on, the camera shows that it is ending, and once the driver lets go the
// capture has ended with what it took and one true word (here: none).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/CameraFixture.h"
#include "support/SetClock.h"
#include "camera/driver/ZorvikClock.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikMetadata.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/thread/Thread.h"

namespace heldcallbackstresstest {
namespace {

template <class T>
T* Param(TZorvikCameraInterface* Camera) {
    return dynamic_cast<T*>(Camera->Params()->FindParam(T::Identity));
}

// A clock that stands still: a time-lapse series takes its first frame only.
class TStillClock final : public TZorvikClock {
public:
    std::int64_t Now() const override { return 1'000'000'000'000; }
    std::int64_t SleepFor(std::int64_t) const override { return 1'000'000; }
};

// Counts the movies and stills the camera sends; with Keep it takes the stills
// (image and metadata, freed here) and copies their pixels as they came.
class TSink : public TObject {
public:
    explicit TSink(TZorvikCameraInterface* ACamera) : FCamera(ACamera) {
        FCamera->OnMovie()->Add(this, &TSink::Movie);
        FCamera->OnImageFrame()->Add(this, &TSink::Frame);
        FCamera->OnImageCapture()->Add(this, &TSink::Capture);
    }
    ~TSink() override {
        FCamera->OnMovie()->Remove(this, &TSink::Movie);
        FCamera->OnImageFrame()->Remove(this, &TSink::Frame);
        FCamera->OnImageCapture()->Remove(this, &TSink::Capture);
        Kept.FreeAndNull();
        delete KeptMetadata;
    }
    int Movies = 0, Stills = 0;
    std::int32_t LastZ = 0;
    bool Keep = false;
    TArray Kept;
    TZorvikMetadataInterface* KeptMetadata = nullptr;
    std::vector<std::uint8_t> Pixels;  // the kept still's bytes when it came

    // The kept still still holds the bytes it came with.
    bool KeptUnchanged() const {
        return Kept.IsAllocated() && std::int64_t(Pixels.size()) == Kept.DataSize() && !Pixels.empty() &&
               std::memcmp(Kept.Data(), Pixels.data(), Pixels.size()) == 0;
    }

private:
    void Movie(TZorvikCameraInterface*, TArray Movie, TFrameContext, bool&) {
        ++Movies;
        LastZ = Movie.ZSize();
    }
    void Still(const TArray& Image, TZorvikMetadataInterface* Metadata, bool& Handled) {
        ++Stills;
        if (!Keep || Kept.IsAllocated() || !Image.IsAllocated()) return;
        Kept = Image;
        KeptMetadata = Metadata;
        const auto* bytes = static_cast<const std::uint8_t*>(Image.Data());
        Pixels.assign(bytes, bytes + Image.DataSize());
        Handled = true;
    }
    void Frame(TZorvikCameraInterface*, TArray Image, TFrameContext Context, bool& Handled) {
        Still(Image, Context.Metadata, Handled);
    }
    void Capture(TZorvikCameraInterface*, const TArray& Image, const TImageCaptureContext& Context, bool& Handled) {
        Still(Image, Context.Metadata, Handled);
    }
    TZorvikCameraInterface* FCamera;
};

enum class TKind { Still, WorkerStill, Movie, TimeLapse, Live, AutoExpose };

// The callback another part of the program has on the camera while auto
// exposure runs (the run itself looks at the exposure's status): the driver
// holds it back, and with it the abort that ends the run.
void OtherCallback(void*) {}
enum class TEnd { Close, Stop, Abort };

struct TCase {
    const char* Name;
    TKind Kind;
    TEnd End;
    // what is delivered once the driver lets go: movies (and their least
    // number of frames: -1 the frames stored before the hold), stills
    int Movies;
    int MinFrames;
    int Stills;
    // the one message shown (none when null)
    const char* Title = nullptr;
};

class HeldCallbackTest : public CameraTest {
protected:
    static constexpr std::uint32_t HoldCallbacks = 2;

    void TearDown() override {
        sink.reset();
        live.reset();
        CameraTest::TearDown();
    }
    bool Hold(bool On) { return sim->sim_hold(MonoCamera, HoldCallbacks, On ? 1 : 0) == 1; }
    std::uint64_t Held() {
        QvSimStats stats{};
        return sim->sim_stats(MonoCamera, &stats) ? stats.Held : 0;
    }
    // Deregistrations the driver holds back; exposures it has made.
    std::uint64_t heldDeregistrations() {
        QvSimStats stats{};
        return sim->sim_stats(MonoCamera, &stats) ? stats.HeldDeregistrations : 0;
    }
    std::uint64_t produced() {
        QvSimStats stats{};
        return sim->sim_stats(MonoCamera, &stats) ? stats.Produced : 0;
    }
    // Waits (the main thread's queue left alone) until a callback is held.
    bool WaitHeld() {
        return WaitWithoutDelivering([&] { return Held() >= 1; });
    }
    // Proves that the main thread runs while the driver holds on: a method
    // queued now runs, and the callback is still held afterwards.
    void ExpectMainThreadRuns() {
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        EXPECT_GE(Held(), 1u);
    }

    std::unique_ptr<TSink> sink;
    std::unique_ptr<TFrameSink> live;
    TStillClock clock;
    TObject context;
};

TEST_F(HeldCallbackTest, EveryEndReturnsAtOnceAndEndsWhenTheDriverLetsGo) {
    const std::vector<TCase> cases = {
        {"still, close", TKind::Still, TEnd::Close, 0, 0, 0},
        {"still, abort", TKind::Still, TEnd::Abort, 0, 0, 0},
        {"worker still, close", TKind::WorkerStill, TEnd::Close, 0, 0, 0},
        {"worker still, abort", TKind::WorkerStill, TEnd::Abort, 0, 0, 0},
        {"movie, close", TKind::Movie, TEnd::Close, 1, -1, 0},
        {"movie, stop", TKind::Movie, TEnd::Stop, 1, -1, 0},
        {"movie, abort", TKind::Movie, TEnd::Abort, 0, 0, 0},
        // the series' first callback is held: a user's end does not wait for
        // it, and with no frame come there is no movie (as for a stream)
        {"time-lapse, close", TKind::TimeLapse, TEnd::Close, 0, 0, 0, "The movie failed"},
        {"time-lapse, stop", TKind::TimeLapse, TEnd::Stop, 0, 0, 0, "The movie failed"},
        {"time-lapse, abort", TKind::TimeLapse, TEnd::Abort, 0, 0, 0},
        {"live view, close", TKind::Live, TEnd::Close, 0, 0, 0},
        {"live view, switched off", TKind::Live, TEnd::Stop, 0, 0, 0},
        {"auto exposure, close", TKind::AutoExpose, TEnd::Close, 0, 0, 0},
        {"auto exposure, abort", TKind::AutoExpose, TEnd::Abort, 0, 0, 0},
    };
    // The end, clicked while the driver holds the callback back.
    auto end = [&](const TCase& c) {
        switch (c.End) {
        case TEnd::Close: camera->BeginClose(); break;
        case TEnd::Abort:
            if (c.Kind == TKind::Movie || c.Kind == TKind::TimeLapse)
                camera->AbortMovieCapture();
            else
                camera->Abort(true);
            break;
        case TEnd::Stop:
            if (c.Kind == TKind::Live)
                camera->LiveView()->SetEnabled(false);
            else
                camera->StopMovieCapture();
            break;
        }
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        presenter.Titles.clear();
        presenter.Texts.clear();
        MakeOpen(MonoCamera, "camera0.stamp = on\n");
        sink = std::make_unique<TSink>(camera.get());
        std::int64_t stored = 0;
        switch (c.Kind) {
        case TKind::Still:
        case TKind::WorkerStill:
            ASSERT_TRUE(Hold(true));
            if (c.Kind == TKind::Still)
                camera->AcquireImage(2, &context);
            else
                camera->AcquireImage2(2, &context);
            break;
        case TKind::Movie:
        case TKind::TimeLapse: {
            Param<TZorvikParamMovieMethod>(camera.get())->SetValue(3, mmUnlimited);
            Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftNoDelay);
            Param<TZorvikParamExposureTime>(camera.get())->SetValue(3, 1'000'000);
            auto* binning = Param<TZorvikParamBinning>(camera.get());
            binning->SetValue(3, binning->EnumValues().back());
            if (c.Kind == TKind::TimeLapse) {
                Param<TZorvikParamMovieMethod>(camera.get())->SetValue(3, mmElapsedTime);
                Param<TZorvikParamMovieDuration>(camera.get())->SetValue(3, std::int64_t(1'000'000'000));
                Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
                Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 100'000'000);
                camera->SetTimeLapseClock(clock);
                ASSERT_TRUE(Hold(true));
            }
            camera->AcquireMovie(3, nullptr);
            if (c.Kind == TKind::Movie) {
                ASSERT_TRUE(PumpUntil([&] { return camera->MovieFramesStored() >= 2; }));
                ASSERT_TRUE(Hold(true));
                stored = std::int64_t(camera->MovieFramesStored());
            }
            break;
        }
        case TKind::Live:
            live = std::make_unique<TFrameSink>(camera.get());
            camera->LiveView()->SetEnabled(true);
            ASSERT_TRUE(WaitFrames(*live, 1));
            ASSERT_TRUE(Hold(true));
            break;
        case TKind::AutoExpose: {
            // The end arrives in the run's own message loop, once the run's
            // first frame waits in the held callback; the run returns at once.
            ASSERT_TRUE(qv_cam_register_callback_ex(camera->Handle(), TZorvikCallbackEvent::EoF, &OtherCallback,
                                                    nullptr));
            ASSERT_TRUE(Hold(true));
            bool ended = false;
            std::function<void()> endInside = [&] {
                if (!camera->States().Contains(csAutoExpose)) {
                    TThread::ForceQueue(nullptr, endInside);
                    return;
                }
                if (!WaitHeld()) return;
                end(c);
                ended = true;
            };
            TThread::ForceQueue(nullptr, endInside);
            camera->AutoExpose(2);
            ASSERT_TRUE(ended);
            break;
        }
        }
        if (c.Kind != TKind::AutoExpose) {
            ASSERT_TRUE(WaitHeld());
            // The end returns while the callback is held.
            end(c);
        }
        ExpectMainThreadRuns();
        // The camera says what it does meanwhile: closing, ending.
        if (c.End == TEnd::Close) {
            EXPECT_FALSE(camera->IsOpen());
            EXPECT_TRUE(camera->States().Contains(csClosing));
        } else if (c.Kind == TKind::Still || c.Kind == TKind::WorkerStill || c.Kind == TKind::AutoExpose) {
            EXPECT_TRUE(camera->ImageEnding());
            EXPECT_TRUE(camera->IsAcquiring());
        } else if (c.Kind == TKind::Live) {
            EXPECT_FALSE(camera->IsLive());
        } else {
            EXPECT_TRUE(camera->IsAcquiring());
        }
        // A second end meanwhile changes nothing.
        if (c.End == TEnd::Close) camera->BeginClose();

        ASSERT_TRUE(Hold(false));
        if (c.End == TEnd::Close)
            ASSERT_TRUE(PumpUntil([&] { return camera->States() == TCameraStates{csClosed}; }));
        else
            ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && !camera->ImageEnding(); }));
        while (CheckSynchronize(20)) {
        }
        EXPECT_EQ(sink->Movies, c.Movies);
        if (c.Movies > 0) EXPECT_GE(sink->LastZ, c.MinFrames < 0 ? stored : c.MinFrames);
        EXPECT_EQ(sink->Stills, c.Stills);
        if (c.Title) {
            EXPECT_EQ(presenter.Titles, std::vector<std::string>{c.Title});
            EXPECT_EQ(presenter.Texts, std::vector<std::string>{"No frame was recorded, so there is no movie."});
        } else {
            EXPECT_EQ(presenter.Titles, std::vector<std::string>{});
        }
        if (c.End == TEnd::Close) {
            EXPECT_EQ(camera->Handle(), -1);
            // it opens again and works
            ASSERT_NO_THROW(camera->Open());
            EXPECT_TRUE(camera->IsOpen());
        } else if (c.Kind == TKind::Live) {
            camera->LiveView()->SetEnabled(true);
            EXPECT_TRUE(WaitFrames(*live, 1));
        }
        sink.reset();
        live.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A live-view start the driver refuses once the frame callback is registered
// (its set-up, its start) takes the callback off as a stop does: the start
// returns with its failure while the driver holds the deregistration back,
// the main thread runs on, and once the driver lets go live view starts
// again, or a close begun meanwhile ends with the camera closed.
TEST_F(HeldCallbackTest, FailedLiveViewStartReturnsWhileTheDriverHoldsItsDeregistration) {
    constexpr std::uint32_t HoldDeregistrations = 4;
    struct TRow {
        const char* Function;
        bool Close;
    };
    auto heldDeregistrations = [&] {
        QvSimStats stats{};
        return sim->sim_stats(MonoCamera, &stats) ? stats.HeldDeregistrations : 0;
    };
    for (const TRow& row : {TRow{"qv_exp_setup_cont", false}, TRow{"qv_exp_start_cont", false},
                            TRow{"qv_exp_setup_cont", true}, TRow{"qv_exp_start_cont", true}}) {
        SCOPED_TRACE(std::string(row.Function) + (row.Close ? ", then closed" : ""));
        presenter.Titles.clear();
        MakeOpen(MonoCamera);
        live = std::make_unique<TFrameSink>(camera.get());
        ASSERT_TRUE(sim->sim_fail(row.Function, 1, 1, 7));
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 1), 1);
        EXPECT_THROW(camera->LiveView()->SetEnabled(true), EZorvikStartLiveViewFail);
        ASSERT_TRUE(WaitWithoutDelivering([&] { return heldDeregistrations() == 1; }));
        EXPECT_FALSE(camera->IsLive());
        EXPECT_EQ(camera->States(), TCameraStates{csOpen});
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        EXPECT_EQ(heldDeregistrations(), 1u) << "the driver still holds on";
        if (row.Close) {
            camera->BeginClose();
            EXPECT_TRUE(camera->States().Contains(csClosing));
            // not closed while the driver holds the live view's callback
            while (CheckSynchronize(20)) {
            }
            EXPECT_TRUE(camera->States().Contains(csClosing));
        }
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 0), 1);
        if (row.Close) {
            ASSERT_TRUE(PumpUntil([&] { return camera->States() == TCameraStates{csClosed}; }));
            EXPECT_EQ(camera->Handle(), -1);
            ASSERT_NO_THROW(camera->Open());
        }
        // live view is still asked for: it starts once asked again, and works
        camera->LiveView()->SetEnabled(false);
        camera->LiveView()->SetEnabled(true);
        EXPECT_TRUE(camera->IsLive());
        EXPECT_TRUE(WaitFrames(*live, 2));
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{});
        camera->LiveView()->SetEnabled(false);
        live.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A still capture ends with the driver off the main thread whichever way it
// ends on either path: its frame came (delivered at once, while the driver
// still holds the deregistration back), or its set-up or start was refused
// once its callback was registered (the failure told at once). The capture
// stays ending while the driver holds on, so nothing new starts on the camera
// and a close waits; once the driver lets go live view asked for meanwhile
// starts, or the close ends with the camera closed, and the subscriber's
// still is still the frame that came.
TEST_F(HeldCallbackTest, StillCaptureEndsOffTheMainThreadWhileTheDriverHoldsItsDeregistration) {
    constexpr std::uint32_t HoldDeregistrations = 4;
    // nullptr: the frame comes; else the driver function that refuses
    struct TRow {
        bool Worker;
        const char* Refused;
        bool Close;
    };
    std::vector<TRow> rows;
    for (bool worker : {false, true})
        for (const char* refused : {static_cast<const char*>(nullptr), "qv_exp_setup_seq", "qv_exp_start_seq"})
            for (bool close : {false, true}) rows.push_back({worker, refused, close});
    auto heldDeregistrations = [&] {
        QvSimStats stats{};
        return sim->sim_stats(MonoCamera, &stats) ? stats.HeldDeregistrations : 0;
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::string(row.Worker ? "worker path, " : "message path, ") +
                     (row.Refused ? std::string(row.Refused) + " refused" : std::string("frame came")) +
                     (row.Close ? ", then closed" : ""));
        presenter.Titles.clear();
        MakeOpen(MonoCamera, "camera0.stamp = on\n");
        sink = std::make_unique<TSink>(camera.get());
        sink->Keep = true;
        live = std::make_unique<TFrameSink>(camera.get());
        if (row.Refused) {
            ASSERT_TRUE(sim->sim_fail(row.Refused, 1, 1, 7));
        }
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 1), 1);
        if (row.Worker)
            camera->AcquireImage2(2, &context);
        else
            camera->AcquireImage(2, &context);
        // The frame is the subscriber's while the driver holds the capture's
        // deregistration back.
        ASSERT_TRUE(PumpUntil([&] { return heldDeregistrations() == 1 && (row.Refused || sink->Stills == 1); }));
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        EXPECT_EQ(heldDeregistrations(), 1u) << "the driver still holds on";
        EXPECT_TRUE(camera->ImageEnding());
        EXPECT_TRUE(camera->IsAcquiring());
        // nothing new starts on the camera meanwhile
        camera->AcquireImage(2, &context);
        camera->AcquireImage2(2, &context);
        if (row.Close) {
            camera->BeginClose();
            EXPECT_TRUE(camera->States().Contains(csClosing));
            while (CheckSynchronize(20)) {
            }
            EXPECT_TRUE(camera->States().Contains(csClosing)) << "not closed while the driver holds on";
        } else {
            camera->LiveView()->SetEnabled(true);
            EXPECT_FALSE(camera->IsLive());
        }
        EXPECT_EQ(heldDeregistrations(), 1u);
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 0), 1);
        if (row.Close) {
            ASSERT_TRUE(PumpUntil([&] { return camera->States() == TCameraStates{csClosed}; }));
            EXPECT_EQ(camera->Handle(), -1);
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !camera->ImageEnding() && camera->IsLive(); }));
            EXPECT_TRUE(WaitFrames(*live, 1));
        }
        // a refusal is told once, as the driver's failure
        if (row.Refused) {
            ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
        }
        if (!row.Close) camera->LiveView()->SetEnabled(false);
        while (CheckSynchronize(20)) {
        }
        EXPECT_EQ(presenter.Titles.size(), row.Refused ? 1u : 0u);
        EXPECT_EQ(sink->Stills, row.Refused ? 0 : 1);
        if (!row.Refused) {
            EXPECT_TRUE(sink->KeptUnchanged());
            EXPECT_NE(sink->KeptMetadata, nullptr);
        }
        sink.reset();
        live.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A worker-path capture ended (Abort, a close) while its worker is inside
// the driver's end of the sequence, which the driver holds back: the main
// thread runs on, the capture stays ending (nothing new started), and once
// the driver lets the worker go the aborted capture ends with nothing
// delivered and live view back, or the close ends with the camera closed and
// the frame that came delivered.
TEST_F(HeldCallbackTest, AWorkerPathCaptureEndedWhileItsWorkerIsHeldInTheDriverEndsWhenItLetsGo) {
    constexpr std::uint32_t HoldSequenceEnds = 8;
    auto heldEnds = [&] {
        QvSimStats stats{};
        return sim->sim_stats(MonoCamera, &stats) ? stats.HeldSequenceEnds : 0;
    };
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "aborted");
        presenter.Titles.clear();
        MakeOpen(MonoCamera);
        sink = std::make_unique<TSink>(camera.get());
        live = std::make_unique<TFrameSink>(camera.get());
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(WaitFrames(*live, 1));
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldSequenceEnds, 1), 1);
        camera->AcquireImage2(2, &context);
        // the frame came; the worker waits in the driver
        ASSERT_TRUE(PumpUntil([&] { return heldEnds() == 1; }));
        if (close) {
            camera->BeginClose();
        } else {
            camera->Abort(true);
        }
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        while (CheckSynchronize(20)) {
        }
        EXPECT_EQ(heldEnds(), 1u) << "the driver still holds on";
        EXPECT_TRUE(camera->IsAcquiring());
        if (close) {
            EXPECT_TRUE(camera->States().Contains(csClosing)) << "not closed while the worker is in the driver";
        } else {
            EXPECT_TRUE(camera->ImageEnding());
            // nothing new starts on the camera meanwhile
            camera->AcquireImage(2, &context);
            camera->AcquireImage2(2, &context);
            EXPECT_FALSE(camera->IsLive());
        }
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldSequenceEnds, 0), 1);
        if (close) {
            ASSERT_TRUE(PumpUntil([&] { return camera->States() == TCameraStates{csClosed}; }));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && camera->IsLive(); }));
            EXPECT_TRUE(WaitFrames(*live, 1));
            camera->LiveView()->SetEnabled(false);
        }
        while (CheckSynchronize(20)) {
        }
        // an abort delivers nothing; a close ends the capture as its frame
        // came, which is delivered
        EXPECT_EQ(sink->Stills, close ? 1 : 0);
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{});
        sink.reset();
        live.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// Live view switched on again while the driver still holds the last stop's
// deregistration back: the camera is live at once (what the user asked for)
// and the main thread runs on; the driver's part of the start follows once
// the driver lets go. A stop or a close meanwhile drops the start; a start
// the driver refuses then is told once and leaves the camera not live.
TEST_F(HeldCallbackTest, LiveViewStartedWhileTheLastStopIsHeldStartsWhenTheDriverLetsGo) {
    constexpr std::uint32_t HoldDeregistrations = 4;
    enum class TThen { Nothing, Stop, Close, Refused };
    struct TRow {
        const char* Name;
        TThen Then;
    };
    auto heldDeregistrations = [&] {
        QvSimStats stats{};
        return sim->sim_stats(MonoCamera, &stats) ? stats.HeldDeregistrations : 0;
    };
    for (const TRow& row : {TRow{"released", TThen::Nothing}, TRow{"then stopped", TThen::Stop},
                            TRow{"then closed", TThen::Close}, TRow{"refused once released", TThen::Refused}}) {
        SCOPED_TRACE(row.Name);
        presenter.Titles.clear();
        MakeOpen(MonoCamera);
        live = std::make_unique<TFrameSink>(camera.get());
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(WaitFrames(*live, 1));
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 1), 1);
        camera->LiveView()->SetEnabled(false);
        ASSERT_TRUE(WaitWithoutDelivering([&] { return heldDeregistrations() == 1; }));
        const std::uint64_t callbacks = camera->LiveViewCounts().CallbackFrames;
        const int frames = live->Frames;
        camera->LiveView()->SetEnabled(true);
        EXPECT_TRUE(camera->IsLive()) << "live as asked for, while the stop is still held";
        EXPECT_TRUE(camera->LiveView()->Enabled());
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        EXPECT_EQ(heldDeregistrations(), 1u) << "the driver still holds on";
        EXPECT_EQ(camera->LiveViewCounts().CallbackFrames, callbacks) << "nothing started meanwhile";
        EXPECT_EQ(live->Frames, frames);
        switch (row.Then) {
            case TThen::Nothing:
                break;
            case TThen::Stop:
                camera->LiveView()->SetEnabled(false);
                EXPECT_FALSE(camera->IsLive());
                break;
            case TThen::Close:
                camera->BeginClose();
                EXPECT_FALSE(camera->IsLive());
                EXPECT_TRUE(camera->States().Contains(csClosing));
                break;
            case TThen::Refused:
                ASSERT_TRUE(sim->sim_fail("qv_exp_setup_cont", 1, 1, 7));
                break;
        }
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 0), 1);
        switch (row.Then) {
            case TThen::Nothing:
                EXPECT_TRUE(WaitFrames(*live, 2));
                EXPECT_TRUE(camera->IsLive());
                break;
            case TThen::Stop:
                ASSERT_TRUE(WaitWithoutDelivering([&] { return heldDeregistrations() == 0; }));
                camera->WaitLiveViewStopped();  // the stop's end has run: no start followed
                break;
            case TThen::Close:
                ASSERT_TRUE(PumpUntil([&] { return camera->States() == TCameraStates{csClosed}; }));
                EXPECT_EQ(camera->Handle(), -1);
                ASSERT_NO_THROW(camera->Open());
                break;
            case TThen::Refused:
                ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
                EXPECT_FALSE(camera->IsLive());
                break;
        }
        if (row.Then == TThen::Stop || row.Then == TThen::Refused) {
            // not live: the queue runs dry
            while (CheckSynchronize(20)) {
            }
            EXPECT_EQ(camera->States(), TCameraStates{csOpen});
            EXPECT_EQ(camera->LiveViewCounts().CallbackFrames, callbacks) << "the start never reached the driver";
        }
        EXPECT_EQ(presenter.Titles.size(), row.Then == TThen::Refused ? 1u : 0u);
        // live view goes on when asked for again (after a close: with the open)
        if (row.Then != TThen::Close) {
            camera->LiveView()->SetEnabled(false);
            camera->LiveView()->SetEnabled(true);
        }
        EXPECT_TRUE(camera->IsLive());
        EXPECT_TRUE(WaitFrames(*live, 2));
        camera->LiveView()->SetEnabled(false);
        live.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A movie asked for while live view is on and the driver holds live view's
// stop back: the start returns at once with the movie being prepared, the
// main thread runs on, and the movie takes the camera once the driver let
// go (stopped then, it is delivered and live view comes back); a close
// during the hold ends the movie with nothing and closes the camera.
TEST_F(HeldCallbackTest, MovieStartedWhileLiveViewsStopIsHeldTakesTheCameraOnceTheDriverLetsGo) {
    constexpr std::uint32_t HoldDeregistrations = 4;
    auto heldDeregistrations = [&] {
        QvSimStats stats{};
        return sim->sim_stats(MonoCamera, &stats) ? stats.HeldDeregistrations : 0;
    };
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed during the hold" : "stopped after the release");
        presenter.Titles.clear();
        MakeOpen(MonoCamera);
        sink = std::make_unique<TSink>(camera.get());
        live = std::make_unique<TFrameSink>(camera.get());
        Param<TZorvikParamMovieMethod>(camera.get())->SetValue(3, mmUnlimited);
        Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftNoDelay);
        Param<TZorvikParamExposureTime>(camera.get())->SetValue(3, 1'000'000);
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(WaitFrames(*live, 1));
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 1), 1);
        camera->AcquireMovie(3, nullptr);
        EXPECT_FALSE(camera->IsLive());
        EXPECT_TRUE(camera->States().Contains(csMovie)) << "the movie is being prepared";
        ASSERT_TRUE(WaitWithoutDelivering([&] { return heldDeregistrations() == 1; }));
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        EXPECT_EQ(heldDeregistrations(), 1u) << "the driver still holds on";
        EXPECT_EQ(camera->MovieFramesStored(), 0u) << "the movie waits for live view's stop";
        if (close) camera->BeginClose();
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 0), 1);
        if (close) {
            ASSERT_TRUE(PumpUntil([&] { return camera->States() == TCameraStates{csClosed}; }));
            EXPECT_EQ(sink->Movies, 0);
        } else {
            ASSERT_TRUE(PumpUntil([&] { return camera->MovieFramesStored() >= 2; }));
            camera->StopMovieCapture();
            ASSERT_TRUE(PumpUntil([&] { return sink->Movies == 1 && !camera->IsAcquiring(); }));
            EXPECT_GE(sink->LastZ, 2);
            // live view, paused for the movie, goes on
            EXPECT_TRUE(WaitFrames(*live, 2));
        }
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{});
        live.reset();
        sink.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A still capture or an auto-exposure run asked for while live view is on and
// the driver holds live view's stop back: the camera is acquiring at once
// (what the ribbon shows), the main thread runs on, and nothing reaches the
// driver until it lets go. Then the capture takes its frame (a bias image
// still at zero exposure) and live view comes back; an abort or a close
// during the hold ends it with no driver call; a start the driver refuses
// then is told once, as the start's failure, and a camera gone during the
// hold once, as a start on a camera gone is.
// The run waits in its own message loop, so what happens during the hold
// happens inside it.
TEST_F(HeldCallbackTest, StillAskedForWhileLiveViewsStopIsHeldStartsOnceTheDriverLetsGo) {
    constexpr std::uint32_t HoldDeregistrations = 4;
    enum class TAsk { Image, WorkerImage, BiasImage, AutoExpose };
    enum class TThen { Released, Aborted, Closed, Refused, Removed };
    struct TRow {
        TAsk Ask;
        TThen Then;
    };
    std::vector<TRow> rows;
    for (TAsk ask : {TAsk::Image, TAsk::WorkerImage, TAsk::AutoExpose})
        for (TThen then : {TThen::Released, TThen::Aborted, TThen::Closed, TThen::Refused, TThen::Removed})
            rows.push_back({ask, then});
    rows.push_back({TAsk::BiasImage, TThen::Released});
    const char* askNames[] = {"image", "worker image", "bias image", "auto exposure"};
    const char* thenNames[] = {"released", "aborted during the hold", "closed during the hold",
                               "refused once released", "removed during the hold"};
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::string(askNames[int(row.Ask)]) + ", " + thenNames[int(row.Then)]);
        presenter.Titles.clear();
        // a flat scene: 500 ADU in the profile's 200 ms, 1100 in the run's first 500 ms
        MakeOpen(MonoCamera,
                 "camera0.scene = flat\ncamera0.motion = 0\ncamera0.flux = 2000\ncamera0.gains = 1, 1, 1\n"
                 "camera0.offset = 100\ncamera0.read_noise = 2\n");
        auto* exposure = Param<TZorvikParamExposureTime>(camera.get());
        exposure->SetValue(2, 200'000'000);
        sink = std::make_unique<TSink>(camera.get());
        sink->Keep = true;
        live = std::make_unique<TFrameSink>(camera.get());
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(WaitFrames(*live, 1));
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 1), 1);
        std::uint64_t exposures = 0;
        bool held = false;
        // While the driver holds the stop back: the camera shows the capture
        // under way and the driver has nothing of it; then the row's turn.
        auto duringTheHold = [&] {
            ASSERT_TRUE(WaitWithoutDelivering([&] { return heldDeregistrations() == 1; }));
            exposures = produced();
            std::atomic<bool> ran{false};
            QueueMainThreadMethod(this, [&] { ran = true; });
            EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
            EXPECT_EQ(heldDeregistrations(), 1u) << "the driver still holds on";
            held = true;
            EXPECT_TRUE(camera->IsAcquiring());
            EXPECT_TRUE(camera->States().Contains(row.Ask == TAsk::AutoExpose ? csAutoExpose : csImage));
            EXPECT_FALSE(camera->IsLive());
            EXPECT_EQ(produced(), exposures) << "nothing started meanwhile";
            EXPECT_EQ(sink->Stills, 0);
            // nothing else starts on the camera meanwhile
            camera->AcquireImage(2, &context);
            camera->LiveView()->SetEnabled(false);
            camera->LiveView()->SetEnabled(true);
            EXPECT_FALSE(camera->IsLive());
            switch (row.Then) {
            case TThen::Released: break;
            case TThen::Aborted:
                camera->Abort(true);
                // (a run quits when its loop next looks)
                if (row.Ask != TAsk::AutoExpose) EXPECT_FALSE(camera->IsAcquiring());
                break;
            case TThen::Closed:
                camera->BeginClose();
                EXPECT_TRUE(camera->States().Contains(csClosing));
                break;
            case TThen::Refused: ASSERT_TRUE(sim->sim_fail("qv_exp_setup_seq", 1, 1, 7)); break;
            case TThen::Removed:
                ASSERT_EQ(sim->sim_remove_camera(MonoCamera), 1);
                ASSERT_TRUE(PumpUntil([&] { return camera->Removed(); }));
                break;
            }
            EXPECT_EQ(produced(), exposures);
            ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 0), 1);
        };
        switch (row.Ask) {
        case TAsk::Image: camera->AcquireImage(2, &context); break;
        case TAsk::WorkerImage: camera->AcquireImage2(2, &context); break;
        case TAsk::BiasImage: camera->AcquireBiasImage(2, &context); break;
        case TAsk::AutoExpose: {
            std::function<void()> inside = [&] {
                if (!camera->States().Contains(csAutoExpose)) {
                    TThread::ForceQueue(nullptr, inside);
                    return;
                }
                duringTheHold();
            };
            TThread::ForceQueue(nullptr, inside);
            camera->AutoExpose(2);
            break;
        }
        }
        if (row.Ask != TAsk::AutoExpose) duringTheHold();
        ASSERT_TRUE(held);
        if (row.Then == TThen::Closed) {
            ASSERT_TRUE(PumpUntil([&] { return camera->States() == TCameraStates{csClosed}; }));
            EXPECT_EQ(camera->Handle(), -1);
            EXPECT_EQ(produced(), exposures) << "the capture never reached the driver";
        } else {
            if (row.Then == TThen::Removed) {
                // not live while gone
                ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && !camera->LiveViewStopping(); }));
                while (CheckSynchronize(20)) {
                }
                EXPECT_FALSE(camera->IsLive());
                EXPECT_EQ(produced(), exposures) << "the capture never reached the driver";
                ASSERT_EQ(sim->sim_resume_camera(MonoCamera), 1);
            }
            // live view, stopped for the capture, comes back
            ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && camera->IsLive(); }));
            EXPECT_TRUE(WaitFrames(*live, 2));
        }
        if (row.Then == TThen::Refused) ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
        if (row.Then != TThen::Closed) camera->LiveView()->SetEnabled(false);
        while (CheckSynchronize(20)) {
        }
        if (row.Then == TThen::Removed)
            EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The camera is not responding"});
        else
            EXPECT_EQ(presenter.Titles.size(), row.Then == TThen::Refused ? 1u : 0u);
        const bool taken = row.Then == TThen::Released;
        EXPECT_EQ(sink->Stills, taken && row.Ask != TAsk::AutoExpose ? 1 : 0);
        if (taken && row.Ask != TAsk::AutoExpose) {
            EXPECT_TRUE(sink->KeptUnchanged());
            EXPECT_NE(sink->KeptMetadata, nullptr);
            // the frame's exposure: the profile's, or none for the bias image
            std::uint64_t sum = 0;
            const std::size_t pixels = sink->Pixels.size() / 2;
            for (std::size_t i = 0; i < pixels; ++i) {
                std::uint16_t v = 0;
                std::memcpy(&v, sink->Pixels.data() + 2 * i, 2);
                sum += v;
            }
            const double mean = pixels ? double(sum) / double(pixels) : 0;
            if (row.Ask == TAsk::BiasImage)
                EXPECT_LT(mean, 200.0);
            else
                EXPECT_GT(mean, 300.0);
        }
        // the run sets the exposure it found; the profile's exposure is its own again
        if (row.Then != TThen::Closed) {
            if (row.Ask == TAsk::AutoExpose && taken)
                EXPECT_NE(exposure->GetValue(2), 200'000'000);
            else
                EXPECT_EQ(exposure->GetValue(2), 200'000'000);
        }
        sink.reset();
        live.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// A capture of each kind asked for while live view is on and the driver holds
// live view's stop back for good is watched as its frame would be: within its
// frames' allowance (exposure, readout and 10 s) it waits without a word;
// past it, one message says why nothing was taken, the capture is over with
// nothing of it given to the driver, and once the driver lets go live view
// streams again and the camera takes an image. Judged on a clock the test
// sets; the main thread runs throughout.
TEST_F(HeldCallbackTest, ACaptureWaitingForAHeldLiveViewStopEndsAfterItsAllowance) {
    constexpr std::uint32_t HoldDeregistrations = 4;
    enum class TAsk { Image, WorkerImage, BiasImage, Movie, TimeLapse };
    struct TRow {
        const char* Name;
        TAsk Ask;
        const char* Title;
    };
    const std::vector<TRow> rows = {
        {"image (Acquire Image, Snap, Merge)", TAsk::Image, "The image capture was ended"},
        {"worker image", TAsk::WorkerImage, "The image capture was ended"},
        {"bias image", TAsk::BiasImage, "The image capture was ended"},
        {"movie (Acquire Movie)", TAsk::Movie, "The movie was not started"},
        {"time-lapse series", TAsk::TimeLapse, "The movie was not started"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        presenter.Titles.clear();
        TSetClock setClock;
        MakeOpen(MonoCamera);
        camera->SetStillCaptureClock(setClock);
        camera->SetTimeLapseClock(setClock);
        // 200 ms exposures: the allowance is a little over 10 s
        Param<TZorvikParamExposureTime>(camera.get())->SetValue(2, 200'000'000);
        Param<TZorvikParamExposureTime>(camera.get())->SetValue(3, 200'000'000);
        Param<TZorvikParamMovieMethod>(camera.get())->SetValue(3, mmFrameCount);
        Param<TZorvikParamMovieFrameCount>(camera.get())->SetValue(3, 3);
        Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftNoDelay);
        if (row.Ask == TAsk::TimeLapse) {
            Param<TZorvikParamMovieTrigger>(camera.get())->SetValue(3, ftTimeLapse);
            Param<TZorvikParamMovieTimeLapseInterval>(camera.get())->SetValue(3, 1'000'000'000);
        }
        sink = std::make_unique<TSink>(camera.get());
        live = std::make_unique<TFrameSink>(camera.get());
        camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(WaitFrames(*live, 1));
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 1), 1);
        switch (row.Ask) {
        case TAsk::Image: camera->AcquireImage(2, &context); break;
        case TAsk::WorkerImage: camera->AcquireImage2(2, &context); break;
        case TAsk::BiasImage: camera->AcquireBiasImage(2, &context); break;
        case TAsk::Movie:
        case TAsk::TimeLapse: camera->AcquireMovie(3, nullptr); break;
        }
        ASSERT_TRUE(PumpUntil([&] { return heldDeregistrations() == 1; }));
        const std::uint64_t exposures = produced();
        EXPECT_TRUE(camera->IsAcquiring());
        // within the allowance: waiting, without a word
        setClock.Add(10 * TSetClock::Second);
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        EXPECT_TRUE(camera->IsAcquiring());
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{});
        // past it: one message, and the capture is over at once
        setClock.Add(TSetClock::Second);
        ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
        EXPECT_FALSE(camera->IsAcquiring());
        EXPECT_EQ(heldDeregistrations(), 1u) << "the driver still holds on";
        EXPECT_EQ(produced(), exposures) << "nothing reached the driver";
        ASSERT_EQ(sim->sim_hold(MonoCamera, HoldDeregistrations, 0), 1);
        // live view, stopped for the capture, comes back
        ASSERT_TRUE(PumpUntil([&] { return camera->IsLive(); }));
        EXPECT_TRUE(WaitFrames(*live, 2));
        // and the camera takes an image
        camera->AcquireImage(2, &context);
        ASSERT_TRUE(PumpUntil([&] { return sink->Stills == 1 && !camera->IsAcquiring(); }));
        camera->LiveView()->SetEnabled(false);
        while (CheckSynchronize(20)) {
        }
        EXPECT_EQ(presenter.Titles, std::vector<std::string>{row.Title});
        EXPECT_EQ(sink->Movies, 0);
        sink.reset();
        live.reset();
        camera.reset();
        qv_zorvik_uninit();
    }
}

// An Open while the driver still holds the closing camera opens it once the
// driver let go; the live view that was on starts again with it.
TEST_F(HeldCallbackTest, OpenWhileClosingOpensOnceTheDriverLetGo) {
    MakeOpen(MonoCamera);
    live = std::make_unique<TFrameSink>(camera.get());
    camera->LiveView()->SetEnabled(true);
    ASSERT_TRUE(WaitFrames(*live, 1));
    ASSERT_TRUE(Hold(true));
    ASSERT_TRUE(WaitHeld());
    camera->BeginClose();
    camera->Open();
    ExpectMainThreadRuns();
    EXPECT_FALSE(camera->IsOpen());
    ASSERT_TRUE(Hold(false));
    ASSERT_TRUE(PumpUntil([&] { return camera->IsOpen(); }));
    EXPECT_TRUE(WaitFrames(*live, 1));
    EXPECT_EQ(presenter.Titles, std::vector<std::string>{});
}

}  // namespace
}  // namespace heldcallbackstresstest
