// The one path from a button's capture to its document, without a window:
// stills, finished movies (at the rate they were recorded at) and live-view
// snaps, over the camera and system doubles and the real application server.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "camera/acquisition/CaptureServing.h"
#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/ServerFixture.h"
#include "support/CountedMetadata.h"
#include "support/FakeZorvikSystem.h"

namespace {

class CaptureServing : public ::testing::Test {
protected:
    void SetUp() override {
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
        fServer = std::make_unique<TApplicationServer>();
        TheApplicationServer = fServer.get();
        fCamera = fSystem.AddCamera("SimCam-2048M");
        fLive = std::make_unique<TZorvikLiveView>(fCamera);
        fCamera->SetLiveView(fLive.get());
        fUtils = std::make_unique<TZorvikApplicationUtils>(fCamera);
        fCamera->SetApplicationUtils(fUtils.get());
        fCamera->Open();
    }
    void TearDown() override {
        fServer.reset();
        fCamera->SetApplicationUtils(nullptr);
        fUtils.reset();
        fCamera->SetLiveView(nullptr);
    }

    TAgentListInterface& Agents() { return *fServer->Agents(); }
    TDisplaySettings SettingsOf(TAgentInterface* Agent) {
        auto* viewer = dynamic_cast<TViewerSettingsInterface*>(Agent->Attachments()->GetReference(ViewerSettingsClassId));
        EXPECT_NE(viewer, nullptr);
        return viewer ? viewer->Settings() : TDisplaySettings{};
    }

    int fFreed = 0;
    servertest::TFakeWindows fWindows;
    std::unique_ptr<TApplicationServer> fServer;
    TFakeZorvikSystem fSystem;
    TFakeZorvikCamera* fCamera = nullptr;
    std::unique_ptr<TZorvikLiveView> fLive;
    std::unique_ptr<TZorvikApplicationUtils> fUtils;
};

// Two askers (the MOVIE tab's Acquire Movie and the live view window's) each
// serve their own movies: each document plays at the movie's recorded rate and
// keeps the exact time between its frames for publishing.
TEST_F(CaptureServing, EachAskersMovieBecomesItsDocumentAtTheRecordedRate) {
    TObject tabButton, liveWindow;
    TCaptureServing tab(&tabButton), window(&liveWindow);
    struct TCase {
        std::int64_t FrameInterval;  // ns
        std::int32_t Interval;       // ms played
    };
    const TCase cases[] = {
        {500'000'000, 500},     // 2 frames a second
        {20'000'000, 20},       // 50
        {2'000'000, 2},         // 500
        {6'437'768, 6},         // 466 frames in 3 s: 155.33 a second
        {5'000'000'000, 0},     // a slow series plays at the viewer's rate
        {0, 0},                 // one frame: no rate
    };
    for (const TCase& c : cases) {
        for (TCaptureServing* serving : {&tab, &window}) {
            SCOPED_TRACE(std::to_string(c.FrameInterval) + (serving == &tab ? " tab" : " window"));
            TFrameContext context;
            context.CallContext = serving->Context();
            context.FrameInterval = c.FrameInterval;
            context.Metadata = new TCountedMetadata(&fFreed);
            const NativeInt before = Agents().Count();
            // both listen to the camera's movies, as the buttons do: only the asker serves it
            TArray movie = TArray::Create(dtUInt16, 1, 4, 2, 3);
            bool handled = false;
            for (TCaptureServing* s : {&tab, &window}) s->ServeMovie(fCamera, movie, context, handled);
            ASSERT_TRUE(handled);
            ASSERT_EQ(Agents().Count(), before + 1) << "one document";
            TAgentInterface* agent = Agents().GetAgents(before);
            const TDisplaySettings settings = SettingsOf(agent);
            EXPECT_EQ(settings.FInterval, c.Interval);
            EXPECT_EQ(settings.FRecordedInterval, c.Interval > 0 ? c.FrameInterval : 0);
            EXPECT_TRUE(agent->Displayed());
            EXPECT_NE(agent->Attachments()->GetReference(ZorvikAttachmentClassId), nullptr) << "the camera state";
        }
    }
    EXPECT_EQ(fFreed, 0) << "each document keeps its record";

    // another party's movie, one handled already, no pixels: nothing
    TObject other;
    TFrameContext foreign;
    foreign.CallContext = &other;
    TArray movie = TArray::Create(dtUInt16, 1, 4, 2, 3);
    bool handled = false;
    tab.ServeMovie(fCamera, movie, foreign, handled);
    EXPECT_FALSE(handled);
    TFrameContext own;
    own.CallContext = tab.Context();
    handled = true;
    tab.ServeMovie(fCamera, movie, own, handled);
    handled = false;
    tab.ServeMovie(fCamera, TArray(), own, handled);
    EXPECT_FALSE(handled);
    movie.FreeAndNull();
    EXPECT_EQ(Agents().Count(), 12);
}

TEST_F(CaptureServing, AStillOfItsOwnBecomesADocumentWithTheCameraState) {
    TObject button;
    TCaptureServing serving(&button);
    TFrameContext context;
    context.CallContext = &button;
    context.Metadata = new TCountedMetadata(&fFreed);
    bool handled = false;
    serving.ServeImage(fCamera, TArray::Create(dtUInt16, 1, 8, 6), context, 2, handled);
    EXPECT_TRUE(handled);
    ASSERT_EQ(Agents().Count(), 1);
    EXPECT_EQ(dynamic_cast<TImageAgentInterface*>(Agents().GetAgents(0))->Image().XSize(), 8);
    EXPECT_EQ(SettingsOf(Agents().GetAgents(0)).FRecordedInterval, 0);
    EXPECT_EQ(fFreed, 0);
}

// A snap copies the live frame (the live view keeps its own), shows it in the
// live view's range with its tint and the camera's state; a hidden one is
// made to be saved; nothing without a frame or a camera system.
TEST_F(CaptureServing, ASnapIsACopyOfTheLiveFrameInTheLiveViewsRange) {
    TObject window;
    TCaptureServing serving(&window);
    fLive->SetTintEnabled(true);
    TArray frame = TArray::Create(dtUInt16, 1, 6, 4);
    for (bool show : {true, false}) {
        SCOPED_TRACE(show);
        TAgentInterface* agent = serving.ServeSnap(fCamera, frame, 100, 3000, 1, show);
        ASSERT_NE(agent, nullptr);
        auto* image = dynamic_cast<TImageAgentInterface*>(agent);
        EXPECT_NE(image->Image().Data(), frame.Data()) << "a copy";
        EXPECT_EQ(agent->Displayed(), show);
        EXPECT_EQ(agent->Hidden(), !show);
        const TDisplaySettings settings = SettingsOf(agent);
        EXPECT_EQ(settings.FMode.FScanMode, dmFixed);
        EXPECT_EQ(settings.FMode.FMin.GetAsInteger(), 100);
        EXPECT_EQ(settings.FMode.FMax.GetAsInteger(), 3000);
        EXPECT_EQ(image->ColorTable().XSize(), 256) << "the live view's tint";
        EXPECT_NE(agent->Attachments()->GetReference(ZorvikAttachmentClassId), nullptr);
    }
    EXPECT_EQ(serving.ServeSnap(fCamera, TArray(), 0, 10, 1, true), nullptr);
    EXPECT_EQ(serving.ServeSnap(nullptr, frame, 0, 10, 1, true), nullptr);
    frame.FreeAndNull();
}

}  // namespace
