// The movie progress values (status, frames, elapsed time) on the camera
// system and the simulated driver (no simulated delays), offscreen, in one row
// of caption and value items. A screenshot of the row during a movie is saved.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/acquisition/ZorvikCamera.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/widgets/BarItems.h"
#include "support/QtApplication.h"
#include "support/SystemFixture.h"
#include "ui/camera/widgets/MovieProgress.h"

namespace {

TEST(MovieProgressCaptions, FramesFollowTheMovieMethod) {
    struct Case {
        TMovieMethod method;
        std::int64_t target, collected, missed;
        const char* caption;
    };
    const Case cases[] = {
        {mmFrameCount, 100, 0, 0, "0 of 100"},       {mmFrameCount, 100, 1, 0, "1 of 100"},
        {mmFrameCount, 100, 100, 0, "100 of 100"},   {mmElapsedTime, 100, 7, 0, "7"},
        {mmUnlimited, 0, 123456789012LL, 0, "123456789012"},
        {mmCircular, 50, 50, 0, "50"},               {mmCircular, 50, 51, 0, "50 (51)"},
        {mmCircular, 50, 52, 0, "50 (52)"},          {mmCircular, 0, 0, 0, "0"},
        // frames the camera overran are never silently missing
        {mmFrameCount, 100, 40, 3, "40 of 100, 3 missed"}, {mmCircular, 50, 52, 1, "50 (52), 1 missed"},
        {mmUnlimited, 0, 0, 5000000000LL, "0, 5000000000 missed"},
    };
    for (const Case& c : cases) {
        TMovieOptions o;
        o.Method = c.method;
        o.FrameCount = c.target;
        EXPECT_EQ(MovieFramesCaption(o, c.collected, c.missed).toStdString(), c.caption)
            << c.method << " " << c.collected << " " << c.missed;
    }
}

TEST(MovieProgressCaptions, ElapsedTimeCountsTotalHours) {
    const double h = 1.0 / 24, m = h / 60, s = m / 60;
    EXPECT_EQ(MovieElapsedCaption(0).toStdString(), "00:00:00");
    EXPECT_EQ(MovieElapsedCaption(h + 2 * m + 3 * s).toStdString(), "01:02:03");
    EXPECT_EQ(MovieElapsedCaption(59 * s + 0.9999 * s).toStdString(), "00:01:00") << "rounded to the millisecond";
    EXPECT_EQ(MovieElapsedCaption(25 * h).toStdString(), "25:00:00") << "past a day the hours go on";
    EXPECT_EQ(MovieElapsedCaption(100 * 24 * h + 59 * s).toStdString(), "2400:00:59");
    EXPECT_EQ(MovieElapsedCaption(-s).toStdString(), "00:00:00");
    EXPECT_EQ(MovieStatusCaption(msWaiting).toStdString(), "Waiting");
    EXPECT_EQ(MovieStatusCaption(msAcquiring).toStdString(), "Acquiring");
    EXPECT_EQ(MovieStatusCaption(msProcessing).toStdString(), "Processing");
    EXPECT_EQ(MovieStatusCaption(msComplete).toStdString(), "Complete");
    EXPECT_EQ(MovieStatusCaption(msPreparing).toStdString(), "Preparing");
    EXPECT_EQ(MoviePreparingCaption(45).toStdString(), "Preparing 45 %");
    EXPECT_EQ(MoviePreparingCaption(-3).toStdString(), "Preparing 0 %");
    EXPECT_EQ(MoviePreparingCaption(250).toStdString(), "Preparing 100 %");
}

// Keeps what the items showed at each event of the camera, subscribed after
// the binders so that they have run before.
class TProgressLog : public TObject {
public:
    TProgressLog(TZorvikCameraInterface* C, TBarStatic* Status, TBarStatic* Frames, TBarStatic* Elapsed)
        : FCamera(C), FStatus(Status), FFrames(Frames), FElapsed(Elapsed) {
        C->OnMovieStatus()->Add(this, &TProgressLog::MovieStatus);
        C->OnMoviePreview()->Add(this, &TProgressLog::Preview);
        C->OnImageChange()->Add(this, &TProgressLog::ImageChange);
        C->OnMovieChange()->Add(this, &TProgressLog::MovieChange);
    }
    ~TProgressLog() override {
        FCamera->OnMovieChange()->Remove(this, &TProgressLog::MovieChange);
        FCamera->OnImageChange()->Remove(this, &TProgressLog::ImageChange);
        FCamera->OnMoviePreview()->Remove(this, &TProgressLog::Preview);
        FCamera->OnMovieStatus()->Remove(this, &TProgressLog::MovieStatus);
    }
    std::vector<std::string> Statuses, Frames, AtStart;
    std::vector<bool> FramesEnabledInStill, ElapsedEnabledInStill, StatusEnabledInStill;
    std::vector<std::string> StatusInStill;

private:
    void MovieStatus(TZorvikCameraInterface*, TMovieStatus) {
        Statuses.push_back(FStatus->Caption().toStdString() + (FStatus->isEnabled() ? "" : "(off)"));
    }
    void Preview(TZorvikCameraInterface*, TMovieExchangeData&) { Frames.push_back(FFrames->Caption().toStdString()); }
    void MovieChange(TZorvikCameraInterface* C) {
        if (C->States().Contains(csMovie)) AtStart.push_back(FFrames->Caption().toStdString());
    }
    void ImageChange(TZorvikCameraInterface* C) {
        if (!C->States().Contains(csImage)) return;
        FramesEnabledInStill.push_back(FFrames->isEnabled());
        ElapsedEnabledInStill.push_back(FElapsed->isEnabled());
        StatusEnabledInStill.push_back(FStatus->isEnabled());
        StatusInStill.push_back(FStatus->Caption().toStdString());
    }
    TZorvikCameraInterface* FCamera;
    TBarStatic *FStatus, *FFrames, *FElapsed;
};

class MovieProgress : public SystemTest {
protected:
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        bar = new QToolBar(window.get());
        window->layout()->addWidget(bar);
        statusCaption = new TBarStatic(QStringLiteral("Status:"), bar);
        status = new TBarStatic(QStringLiteral("-"), bar);
        framesCaption = new TBarStatic(QStringLiteral("Frames:"), bar);
        frames = new TBarStatic(QStringLiteral("-"), bar);
        elapsedCaption = new TBarStatic(QStringLiteral("Elapsed:"), bar);
        elapsed = new TBarStatic(QStringLiteral("-"), bar);
        for (QAction* a : {statusCaption, status, framesCaption, frames, elapsedCaption, elapsed}) bar->addAction(a);
    }
    void TearDown() override {
        log.reset();
        aStatus.reset(), aFrames.reset(), aElapsed.reset();
        window.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }
    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
    template <class T>
    T* P(int i) const {
        return dynamic_cast<T*>(Cam(i)->Params()->FindParam(T::Identity));
    }
    void Start() {
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
        Cam(0)->Open();
        system->SetActiveCamera(Cam(0));
        aStatus = MakeAssist<TAssistMovieStatusNotify>(statusCaption, status);
        aFrames = MakeAssist<TAssistMovieStatusFrameCount>(framesCaption, frames);
        aElapsed = MakeAssist<TAssistMovieStatusElapsedTime>(elapsedCaption, elapsed);
        log = std::make_unique<TProgressLog>(Cam(0), status, frames, elapsed);
        window->resize(600, 60);
        window->show();
    }
    void SetMovie(TMovieMethod Method, std::int64_t Frames) {
        P<TZorvikParamMovieMethod>(0)->SetValue(3, Method);
        P<TZorvikParamMovieTrigger>(0)->SetValue(3, ftNoDelay);
        P<TZorvikParamMovieFrameCount>(0)->SetValue(3, Frames);
        P<TZorvikParamExposureTime>(0)->SetValue(3, 1'000'000);
    }
    // Records a movie; a circular one is stopped once it has acquired.
    bool Record(bool Stop = false) {
        Cam(0)->AcquireMovie(3, nullptr);
        if (Stop) {
            if (!PumpUntil([&] { return !log->Statuses.empty() && log->Statuses.back() == "Acquiring"; }))
                return false;
            Cam(0)->StopMovieCapture();
        }
        return PumpUntil([&] { return !log->Statuses.empty() && log->Statuses.back() == "Complete"; }) &&
               PumpUntil([&] { return !Cam(0)->IsAcquiring(); });
    }

    std::unique_ptr<QWidget> window;
    QToolBar* bar = nullptr;
    TBarStatic* statusCaption = nullptr;
    TBarStatic* status = nullptr;
    TBarStatic* framesCaption = nullptr;
    TBarStatic* frames = nullptr;
    TBarStatic* elapsedCaption = nullptr;
    TBarStatic* elapsed = nullptr;
    TAssistPtr<TAssistMovieStatusNotify> aStatus;
    TAssistPtr<TAssistMovieStatusFrameCount> aFrames;
    TAssistPtr<TAssistMovieStatusElapsedTime> aElapsed;
    std::unique_ptr<TProgressLog> log;
};

TEST_F(MovieProgress, ACountedMovieShowsItsFramesStatusAndTime) {
    Start();
    EXPECT_FALSE(status->isEnabled()) << "no movie runs";
    EXPECT_TRUE(frames->isEnabled());
    EXPECT_TRUE(elapsed->isEnabled());
    EXPECT_EQ(elapsed->Caption().toStdString(), "00:00:00");
    EXPECT_EQ(statusCaption->Caption().toStdString(), "Status:") << "the captions are the window's";

    SetMovie(mmFrameCount, 10);
    ASSERT_TRUE(Record());
    ASSERT_EQ(log->AtStart, std::vector<std::string>{"0"});
    // the camera skips a preview while its worker holds the exchange record
    for (const std::string& f : log->Frames) EXPECT_NE(f.find(" of 10"), std::string::npos) << f;
    // a movie whose memory is not ready at once is prepared first
    std::vector<std::string> statuses;
    for (const std::string& s : log->Statuses)
        if (s.rfind("Preparing", 0) != 0) statuses.push_back(s);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front(), "Waiting");
    EXPECT_EQ(statuses[1], "Acquiring");
    EXPECT_EQ(log->Statuses.back(), "Complete");
    // previews as the camera hands them over
    TMovieExchangeData data;
    data.MovieSettings.MovieOptions.Method = mmFrameCount;
    data.MovieSettings.MovieOptions.FrameCount = 10;
    for (std::int64_t n : {1, 2, 10}) {
        data.FramesCollected = n;
        Cam(0)->OnMoviePreview()->Send(Cam(0), data);
    }
    EXPECT_EQ(frames->Caption().toStdString(), "10 of 10");
    data.FramesCollected = 3;
    Cam(1)->OnMoviePreview()->Send(Cam(1), data);
    EXPECT_EQ(frames->Caption().toStdString(), "10 of 10") << "another camera's previews change nothing";

    // the recording is over: pips that come late change nothing
    const std::string recorded = elapsed->Caption().toStdString();
    Cam(0)->OnMovieTimePip()->Send(Cam(0), 1.0);
    EXPECT_EQ(elapsed->Caption().toStdString(), recorded) << "Complete";
    Cam(0)->OnMovieStatus()->Send(Cam(0), msProcessing);
    Cam(0)->OnMovieTimePip()->Send(Cam(0), 1.0);
    EXPECT_EQ(elapsed->Caption().toStdString(), recorded) << "Processing";

    // time pips as the camera sends them while recording, past a day
    Cam(0)->OnMovieStatus()->Send(Cam(0), msAcquiring);
    const double hour = 1.0 / 24;
    Cam(0)->OnMovieTimePip()->Send(Cam(0), hour + 2 * hour / 60 + 3 * hour / 3600);
    EXPECT_EQ(elapsed->Caption().toStdString(), "01:02:03");
    Cam(0)->OnMovieTimePip()->Send(Cam(0), 25 * hour);
    EXPECT_EQ(elapsed->Caption().toStdString(), "25:00:00");
    // another camera's pips change nothing
    Cam(1)->OnMovieTimePip()->Send(Cam(1), 2 * hour);
    EXPECT_EQ(elapsed->Caption().toStdString(), "25:00:00");

    // a circular movie keeping 5 frames
    SetMovie(mmCircular, 5);
    ASSERT_TRUE(Record(true));
    ASSERT_EQ(log->AtStart.size(), 2u);
    EXPECT_EQ(log->AtStart[1], "0") << "a new movie starts from 0";
    data.MovieSettings.MovieOptions.Method = mmCircular;
    data.MovieSettings.MovieOptions.FrameCount = 5;
    data.FramesCollected = 5;
    Cam(0)->OnMoviePreview()->Send(Cam(0), data);
    EXPECT_EQ(frames->Caption().toStdString(), "5");
    data.FramesCollected = 7;
    Cam(0)->OnMoviePreview()->Send(Cam(0), data);
    const std::string last = frames->Caption().toStdString();
    EXPECT_EQ(last, "5 (7)");

    // during a still capture the frames and time are disabled; the status
    // tells the still's state
    Cam(0)->AcquireImage(2, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !log->FramesEnabledInStill.empty() && !Cam(0)->IsAcquiring(); }));
    EXPECT_FALSE(log->FramesEnabledInStill[0]);
    EXPECT_FALSE(log->ElapsedEnabledInStill[0]);
    EXPECT_TRUE(log->StatusEnabledInStill[0]);
    EXPECT_EQ(log->StatusInStill[0], "Acquiring");
    // a still aborted while the driver holds its frame callback back says it
    // is ending until the driver lets go
    const std::string name = Cam(0)->FactoryName();
    ASSERT_EQ(sim->sim_hold(name.c_str(), 2, 1), 1);
    Cam(0)->AcquireImage(2, nullptr);
    QvSimStats stats{};
    ASSERT_TRUE(WaitWithoutDelivering([&] { return sim->sim_stats(name.c_str(), &stats) && stats.Held >= 1; }));
    Cam(0)->Abort(true);
    EXPECT_TRUE(status->isEnabled());
    EXPECT_EQ(status->Caption().toStdString(), "Ending");
    ASSERT_EQ(sim->sim_hold(name.c_str(), 2, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return !Cam(0)->IsAcquiring(); }));
    EXPECT_FALSE(status->isEnabled());
    EXPECT_TRUE(frames->isEnabled()) << "the capture ended";
    EXPECT_EQ(frames->Caption().toStdString(), last) << "a disabled value keeps its text";
}

// The status moves on, never back: however far the worker is behind the
// camera, and when the movie is told to end before the worker's news of its
// first frame has come.
TEST_F(MovieProgress, TheStatusNeverGoesBack) {
    Start();
    auto* camera = dynamic_cast<TZorvikCamera*>(Cam(0));
    ASSERT_NE(camera, nullptr);
    const auto withoutPreparing = [&] {
        std::vector<std::string> statuses;
        for (const std::string& s : log->Statuses)
            if (s.rfind("Preparing", 0) != 0) statuses.push_back(s);
        return statuses;
    };

    // The worker waits in the hook until let go; the flag outlives a test
    // that fails while a movie still runs.
    const auto letGo = std::make_shared<std::atomic<bool>>(false);
    const auto holdWorker = [&] {
        letGo->store(false);
        camera->SetMovieWaitHook([letGo] {
            while (!letGo->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    };
    const auto ended = [&] {
        return PumpUntil([&] { return !log->Statuses.empty() && log->Statuses.back() == "Complete"; }) &&
               PumpUntil([&] { return !Cam(0)->IsAcquiring(); });
    };

    // every frame of a counted movie is queued, and the movie stopped, before
    // the worker takes the first
    holdWorker();
    SetMovie(mmFrameCount, 10);
    const std::uint64_t queued = camera->MovieFramesQueued();
    Cam(0)->AcquireMovie(3, nullptr);
    const bool allQueued = PumpUntil([&] { return camera->MovieFramesQueued() >= queued + 10; });
    letGo->store(true);
    ASSERT_TRUE(allQueued);
    ASSERT_TRUE(ended());
    EXPECT_EQ(withoutPreparing(), (std::vector<std::string>{"Waiting", "Acquiring", "Processing", "Ending", "Complete"}))
        << "the driver lets go of the movie once it is stored";

    // stopped while the worker's "Acquiring" waits in the main thread's
    // queue: the worker is held until the movie has said "Waiting", and the
    // queue is not served from its release to the stop
    log->Statuses.clear();
    holdWorker();
    SetMovie(mmCircular, 5);
    const std::uint64_t stored = camera->MovieFramesStored();
    Cam(0)->AcquireMovie(3, nullptr);
    const bool waiting = PumpUntil([&] {
        return std::find(log->Statuses.begin(), log->Statuses.end(), "Waiting") != log->Statuses.end();
    });
    letGo->store(true);
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(WaitWithoutDelivering([&] { return camera->MovieFramesStored() > stored; }));
    Cam(0)->StopMovieCapture();
    ASSERT_TRUE(ended());
    camera->SetMovieWaitHook(nullptr);
    const std::vector<std::string> statuses = withoutPreparing();
    const auto ending = std::find(statuses.begin(), statuses.end(), "Ending");
    ASSERT_NE(ending, statuses.end());
    EXPECT_TRUE(std::find(ending, statuses.end(), "Acquiring") == statuses.end()) << ::testing::PrintToString(statuses);
    EXPECT_EQ(statuses.back(), "Complete");
}

TEST_F(MovieProgress, DuringAMovieTheRowIsShownAndAClosedCameraDisablesIt) {
    Start();
    SetMovie(mmUnlimited, 0);
    Cam(0)->AcquireMovie(3, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return log->Frames.size() >= 3; }));
    Cam(0)->OnMovieTimePip()->Send(Cam(0), 30.0 / 86400);
    EXPECT_TRUE(status->isEnabled());
    EXPECT_EQ(status->Caption().toStdString(), "Acquiring");
    QApplication::processEvents();  // the row's layout follows the new texts
    const QString shot = SaveScreenshot(*window, QStringLiteral("movie-progress-running"));
    EXPECT_FALSE(shot.isEmpty());
    Cam(0)->StopMovieCapture();
    ASSERT_TRUE(PumpUntil([&] { return !Cam(0)->IsAcquiring(); }));
    const std::string kept = elapsed->Caption().toStdString();
    Cam(0)->Close();
    for (TBarStatic* s : {status, frames, elapsed}) EXPECT_FALSE(s->isEnabled());
    EXPECT_EQ(elapsed->Caption().toStdString(), kept);
    // the binders go after the system's shutdown without touching it
    log.reset();
    system->Shutdown();
    aStatus.reset(), aFrames.reset(), aElapsed.reset();
}

}  // namespace
