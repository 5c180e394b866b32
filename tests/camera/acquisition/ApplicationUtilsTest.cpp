// Captures becoming image documents of the application server, and the
// conversion into electrons, over the camera and system doubles.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "core/XmlUtils.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/Agents.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/ServerFixture.h"
#include "support/CountedMetadata.h"
#include "platform/base/Exceptions.h"
#include "support/FakeZorvikSystem.h"

namespace {

using TRecord = TCountedMetadata;

TArray Grey16(std::vector<std::uint16_t> values) {
    TArray a = TArray::Create(dtUInt16, 1, static_cast<std::int32_t>(values.size()), 1);
    std::copy(values.begin(), values.end(), static_cast<std::uint16_t*>(a.Data()));
    return a;
}

class ApplicationUtils : public ::testing::Test {
protected:
    void SetUp() override {
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
        fServer = std::make_unique<TApplicationServer>();
        TheApplicationServer = fServer.get();
        fCamera = fSystem.AddCamera("SimCam-2048M");
        fLive = std::make_unique<TZorvikLiveView>(fCamera);
        fCamera->SetLiveView(fLive.get());
        fCamera->Open();
        TAutoNameSettings names = fSystem.AutoNameSettings();
        names.Prefix = "Cells";
        names.NextIndexSimple = 7;
        fSystem.SetAutoNameSettings(names);
    }
    void TearDown() override {
        fServer.reset();
        fCamera->SetLiveView(nullptr);
    }

    TAgentListInterface& Agents() { return *fServer->Agents(); }

    // Frees of the records; the documents free theirs when the server goes,
    // so the count lives as long as the server.
    int fFreed = 0;
    servertest::TFakeWindows fWindows;
    std::unique_ptr<TApplicationServer> fServer;
    TFakeZorvikSystem fSystem;
    TFakeZorvikCamera* fCamera = nullptr;
    std::unique_ptr<TZorvikLiveView> fLive;
};

TEST_F(ApplicationUtils, ACaptureOfItsOwnBecomesANamedDocumentWithDisplayTintAndMetadata) {
    TZorvikApplicationUtils utils(fCamera);
    fLive->SetTintEnabled(true);
    fSystem.SetGammaOptions({goMonochrome});
    fSystem.SetGammaMono(150);
    TImageCaptureContext context;
    context.CallContext = &utils;
    context.Metadata = new TRecord(&fFreed);

    EXPECT_TRUE(fCamera->DeliverImageCapture(Grey16({1, 2, 3, 4}), context));
    ASSERT_EQ(Agents().Count(), 1);
    TAgentInterface* agent = Agents().GetAgents(0);
    EXPECT_EQ(agent->ShortName(), "Cells 000007.tif");
    EXPECT_EQ(agent->Prefix(), "Cells");
    EXPECT_TRUE(agent->NoName());
    EXPECT_TRUE(agent->Modified());
    EXPECT_EQ(fWindows.Bound.size(), 1u) << "one window";
    EXPECT_TRUE(agent->Displayed());
    auto* image = dynamic_cast<TImageAgentInterface*>(agent);
    EXPECT_EQ(image->Image().XSize(), 4);
    EXPECT_EQ(image->ColorTable().XSize(), 256) << "grey captures get the live view's tint";
    auto* viewer = dynamic_cast<TViewerSettingsInterface*>(agent->Attachments()->GetReference(ViewerSettingsClassId));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Settings().FMode.FScanMode, dmHistogram) << "live view not in use: histogram scaling";
    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(agent->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetMetadata("Settings"), context.Metadata);
    EXPECT_EQ(fFreed, 0) << "the document owns the record";
}

TEST_F(ApplicationUtils, TheActiveCamerasLiveViewRangeAndColourGammaGoToTheDocument) {
    TZorvikApplicationUtils utils(fCamera);
    fSystem.SetActiveCamera(fCamera);
    fLive->SetEnabled(true);
    fLive->SetDisplayMin(100);
    fLive->SetDisplayMax(3000);
    fSystem.SetGammaOptions({goColor});
    fSystem.SetGammaColor(80);
    TImageCaptureContext context;
    context.CallContext = &utils;
    TArray colour = TArray::Create(dtColor16, 1, 2, 2);
    ASSERT_TRUE(fCamera->DeliverImageCapture(colour, context));
    TAgentInterface* agent = Agents().GetAgents(0);
    auto* viewer = dynamic_cast<TViewerSettingsInterface*>(agent->Attachments()->GetReference(ViewerSettingsClassId));
    const TDisplaySettings settings = viewer->Settings();
    EXPECT_EQ(settings.FMode.FScanMode, dmFixed);
    EXPECT_EQ(settings.FMode.FMin.GetAsInteger(), 100);
    EXPECT_EQ(settings.FMode.FMax.GetAsInteger(), 3000);
    EXPECT_EQ(dynamic_cast<TImageAgentInterface*>(agent)->ColorTable().Data(), nullptr) << "no tint for colour";
    TDisplaySettings expected = TDisplaySettings::Normal();
    expected.SetGammaPercent(80);
    EXPECT_NEAR(settings.FGamma, expected.FGamma, 0.005) << "the document keeps two decimals";
}

// A movie plays, and is published, at the rate it was recorded at: the
// mean time between its frames becomes its document's playback interval; a
// time-lapse series is judged on the interval it asked for, whatever its
// stamps say. A series slower than a frame a second, or one of unknown
// timing, keeps the viewer's default rate.
TEST_F(ApplicationUtils, AMoviesDocumentPlaysAtTheRateItWasRecordedAt) {
    TZorvikApplicationUtils utils(fCamera);
    struct TCase {
        std::int64_t FrameInterval;  // ns, by the time stamps
        std::int64_t Asked;          // ns, of a time-lapse series; else 0
        std::int32_t Interval;       // ms kept with the document
    };
    const TCase cases[] = {
        {21'276'596, 0, 21},       // about 47 frames a second
        {100'000'000, 0, 100},     // 10 a second
        {33'500'000, 0, 34},       // rounded to the nearest millisecond
        {200'000, 0, 1},           // faster than a frame a millisecond: as fast as the viewer plays
        {1'000'000'000, 0, 1000},  // one a second
        {1'000'180'000, 0, 1000},  // a hair over a second
        {1'000'499'999, 0, 1000},
        {999'000'000, 0, 999},
        {999'300'000, 0, 999},
        {1'000'500'000, 0, 0},     // rounds to 1001 ms: slower than a frame a second
        {1'001'000'000, 0, 0},
        {1'001'200'000, 0, 0},
        {2'000'300'000, 0, 0},
        {500'100'000, 0, 500},     // two frames a second
        {10'000'000'000, 0, 0},    // the default rate
        {0, 0, 0},                 // one frame, or no time stamps
        // time-lapse series: the asked interval decides, the stamps do not
        {999'300'000, 999'000'000, 999},
        {1'000'600'000, 1'000'000'000, 1000},     // stamps a hair over the second
        {2'000'000, 1'000'000'000, 1000},         // stamps of a camera that ran ahead
        {1'000'400'000, 1'001'000'000, 0},        // rounding the stamps must not bring it under
        {1'000'000'000, 1'000'400'000, 0},        // longer than a second, if only by a hair
        {2'000'300'000, 2'000'000'000, 0},
        {0, 500'000'000, 500},                    // a series of one frame still plays at its rate
        {1'000'000, 1'000'000, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.FrameInterval) + " ns stamped, " + std::to_string(c.Asked) + " ns asked");
        EXPECT_EQ(MoviePlaybackInterval(c.FrameInterval, c.Asked), c.Interval);
        // handed over as a finished movie of its own, and as a movie capture (the record button's way)
        for (bool capture : {false, true}) {
            SCOPED_TRACE(capture ? "movie capture" : "finished movie");
            TArray movie = TArray::Create(dtUInt16, 1, 2, 2, 3, 1);
            const std::int32_t before = Agents().Count();
            if (capture) {
                TMovieCaptureContext context;
                context.CallContext = &utils;
                context.FrameInterval = c.FrameInterval;
                context.AskedInterval = c.Asked;
                ASSERT_TRUE(fCamera->DeliverMovieCapture(movie, context));
            } else {
                TFrameContext context;
                context.CallContext = &utils;
                context.FrameInterval = c.FrameInterval;
                context.AskedInterval = c.Asked;
                ASSERT_TRUE(fCamera->DeliverMovie(movie, context));
            }
            ASSERT_EQ(Agents().Count(), before + 1);
            TAgentInterface* agent = Agents().GetAgents(before);
            auto* viewer =
                dynamic_cast<TViewerSettingsInterface*>(agent->Attachments()->GetReference(ViewerSettingsClassId));
            ASSERT_NE(viewer, nullptr);
            EXPECT_EQ(viewer->Settings().FInterval, c.Interval);
            // the exact rate it plays and is published at: the asked one where there is one
            const std::int64_t exact = c.Interval == 0 ? 0 : c.Asked > 0 ? c.Asked : c.FrameInterval;
            EXPECT_EQ(viewer->Settings().FRecordedInterval, exact);
            EXPECT_EQ(viewer->Settings().FMode.FScanMode, dmHistogram) << "the rest of the display as for any capture";
        }
    }
}

TEST_F(ApplicationUtils, CapturesWithoutPixelsOrForOthersAreLeftAlone) {
    TZorvikApplicationUtils utils(fCamera);
    TImageCaptureContext own;
    own.CallContext = &utils;
    EXPECT_FALSE(fCamera->DeliverImageCapture(TArray(), own));
    TImageCaptureContext other;
    other.CallContext = fServer.get();
    EXPECT_FALSE(fCamera->DeliverImageCapture(Grey16({5}), other));
    EXPECT_EQ(Agents().Count(), 0);
}

// A server whose image documents are not image documents: the document made
// for the capture is no use and goes again; the capture stays the camera's.
TEST_F(ApplicationUtils, ADocumentThatIsNoImageDocumentIsFreedAndTheCaptureLeftAlone) {
    class TOddServer : public TApplicationServer {
    public:
        TAgentInterface* CreateImageAgent() override { return new TAgent(Agents()); }
    };
    fServer.reset();
    fServer = std::make_unique<TOddServer>();
    TheApplicationServer = fServer.get();
    TZorvikApplicationUtils utils(fCamera);
    TImageCaptureContext own;
    own.CallContext = &utils;
    EXPECT_FALSE(fCamera->DeliverImageCapture(Grey16({1, 2}), own));  // the camera frees its image
    EXPECT_EQ(Agents().Count(), 0);  // made, and gone again
}

TEST_F(ApplicationUtils, AFailureAfterTheHandOverLeavesImageAndRecordWithTheDocument) {
    // The document takes the image first; a failure before it is finished
    // (here its window) must not let the camera free pixels the document owns,
    // nor leave the record to nobody. The sanitizer sees a second free.
    TZorvikApplicationUtils utils(fCamera);
    AgentFormHooks().CreateImageForm = [](TAgentInterface*) -> TForm* { throw EArgumentError("no window"); };
    for (bool movie : {false, true}) {
        SCOPED_TRACE(movie ? "movie" : "still");
        const NativeInt before = Agents().Count();
        const int freed = fFreed;
        bool handled;
        if (movie) {
            TMovieCaptureContext context;
            context.CallContext = &utils;
            context.Metadata = new TRecord(&fFreed);
            handled = fCamera->DeliverMovieCapture(Grey16({1, 2, 3}), context);
        } else {
            TImageCaptureContext context;
            context.CallContext = &utils;
            context.Metadata = new TRecord(&fFreed);
            handled = fCamera->DeliverImageCapture(Grey16({1, 2, 3}), context);
        }
        EXPECT_TRUE(handled) << "the document holds the image";
        ASSERT_EQ(Agents().Count(), before + 1);
        TArray image = dynamic_cast<TImageAgentInterface*>(Agents().GetAgents(before))->Image();
        ASSERT_TRUE(image.IsAllocated());
        EXPECT_EQ(static_cast<std::uint16_t*>(image.Data())[2], 3);
        // attached before the window was asked for: the document's, freed with it
        EXPECT_EQ(fFreed, freed) << "the record is the document's";
        EXPECT_NE(Agents().GetAgents(before)->Attachments()->GetReference(ZorvikAttachmentClassId), nullptr);
    }
}

TEST_F(ApplicationUtils, AFinishedMovieOfItsOwnBecomesADocumentNamedLikeAStill) {
    TZorvikApplicationUtils utils(fCamera);
    fLive->SetTintEnabled(true);
    TMovieCaptureContext context;
    context.CallContext = &utils;
    context.Metadata = new TRecord(&fFreed);
    TArray movie = TArray::Create(dtUInt16, 1, 4, 2, 3);
    EXPECT_TRUE(fCamera->DeliverMovieCapture(movie, context));
    ASSERT_EQ(Agents().Count(), 1);
    TAgentInterface* agent = Agents().GetAgents(0);
    EXPECT_EQ(agent->ShortName(), "Cells 000007.tif");
    EXPECT_TRUE(agent->Modified()) << "never saved";
    EXPECT_TRUE(agent->Displayed());
    auto* image = dynamic_cast<TImageAgentInterface*>(agent);
    EXPECT_EQ(image->Image().ZSize(), 3);
    EXPECT_EQ(image->ColorTable().XSize(), 256);
    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(agent->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetMetadata("Settings"), context.Metadata);

    TMovieCaptureContext other;
    other.CallContext = fServer.get();
    EXPECT_FALSE(fCamera->DeliverMovieCapture(TArray::Create(dtUInt16, 1, 4, 2, 3), other));
    EXPECT_EQ(Agents().Count(), 1) << "a movie of another party is left alone";
}

TEST_F(ApplicationUtils, AMovieItStartedComesBackAsADocument) {
    // The camera ends a movie with OnMovie and the context given to AcquireMovie.
    TZorvikApplicationUtils utils(fCamera);
    TFrameContext context;
    context.CallContext = &utils;
    context.Metadata = new TRecord(&fFreed);
    EXPECT_TRUE(fCamera->DeliverMovie(TArray::Create(dtUInt16, 1, 4, 2, 5), context));
    ASSERT_EQ(Agents().Count(), 1);
    EXPECT_EQ(dynamic_cast<TImageAgentInterface*>(Agents().GetAgents(0))->Image().ZSize(), 5);
    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(
        Agents().GetAgents(0)->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetMetadata("Settings"), context.Metadata);

    TFrameContext other;
    other.CallContext = fServer.get();
    EXPECT_FALSE(fCamera->DeliverMovie(TArray::Create(dtUInt16, 1, 4, 2, 3), other));
    EXPECT_EQ(Agents().Count(), 1) << "a movie of another party is left alone";
    EXPECT_EQ(fFreed, 0);
}

TEST_F(ApplicationUtils, DocumentNamesFromOutsideTextStayInTheirFolder) {
    EXPECT_EQ(SafeDocumentName("Cells 000001.tif"), "Cells 000001.tif");
    EXPECT_EQ(SafeDocumentName("../../etc/x.tif"), ".._.._etc_x.tif");
    EXPECT_EQ(SafeDocumentName("a\\b\nc"), "a_b_c");
    EXPECT_EQ(SafeDocumentName(".."), "_..");
    EXPECT_EQ(SafeDocumentName(""), "_");

    TZorvikApplicationUtils utils(fCamera);
    fSystem.SetAutoNamePrefix("../up");
    TImageCaptureContext context;
    context.CallContext = &utils;
    fCamera->DeliverImageCapture(Grey16({1}), context);
    ASSERT_EQ(Agents().Count(), 1);
    EXPECT_EQ(Agents().GetAgents(0)->ShortName().find('/'), std::string::npos);
}

TEST_F(ApplicationUtils, ToolDocumentsTakeTheirNameAndMetadataButNoTint) {
    TZorvikApplicationUtils utils(fCamera);
    fLive->SetTintEnabled(true);
    utils.CreateImageAgent(Grey16({1, 2}), new TRecord(&fFreed), "Gain 1");
    ASSERT_EQ(Agents().Count(), 1);
    TAgentInterface* agent = Agents().GetAgents(0);
    EXPECT_EQ(agent->ShortName(), "Gain 1.tif");
    EXPECT_EQ(agent->Prefix(), "");
    EXPECT_EQ(dynamic_cast<TImageAgentInterface*>(agent)->ColorTable().Data(), nullptr);
    utils.CreateImageAgent(TArray(), new TRecord(&fFreed), "Nothing");
    EXPECT_EQ(fFreed, 1) << "a record without a document is freed";

    // No server to make the document: the image goes with the record (the
    // sanitizer's leak check sees an image left behind).
    TApplicationServerInterface* server = TheApplicationServer;
    TheApplicationServer = nullptr;
    utils.CreateImageAgent(Grey16({3, 4}), new TRecord(&fFreed), "Lost");
    TheApplicationServer = server;
    EXPECT_EQ(fFreed, 2);
    EXPECT_EQ(Agents().Count(), 1);
}

TEST_F(ApplicationUtils, ElectronsFromConverterUnitsWithGainAndBias) {
    TZorvikApplicationUtils utils(fCamera);
    utils.SetUseFactoryBias(false);
    utils.SetADUGain(2);
    utils.SetADUBias(100);
    EXPECT_EQ(utils.ADUBias(), 100) << "a set bias holds while the factory bias is off, camera open or not";

    TAgentInterface* agent = fServer->CreateImageAgent();
    dynamic_cast<TImageAgentInterface*>(agent)->SetImage(Grey16({50, 100, 150, 40000}));
    agent->CreateForm();
    AgentFormHooks().ActiveForm = [agent] { return agent->Form(); };
    utils.ConvertToElectrons();
    auto* p = static_cast<std::uint16_t*>(dynamic_cast<TImageAgentInterface*>(agent)->Image().Data());
    EXPECT_EQ(std::vector<std::uint16_t>(p, p + 4), (std::vector<std::uint16_t>{0, 0, 100, 65535}));
    // a gain that is not above 0 would wipe the image (there is no undo step): nothing happens
    for (double gain : {0.0, -1.0}) {
        utils.SetADUGain(gain);
        utils.ConvertToElectrons();
        EXPECT_EQ(std::vector<std::uint16_t>(p, p + 4), (std::vector<std::uint16_t>{0, 0, 100, 65535})) << gain;
    }

    TArray bytes = TArray::Create(dtUInt8, 1, 2, 1);
    static_cast<std::uint8_t*>(bytes.Data())[0] = 7;
    ConvertSamplesToElectrons(bytes, 100, 2);
    EXPECT_EQ(static_cast<std::uint8_t*>(bytes.Data())[0], 7) << "other element types are left alone";
    bytes.FreeData();

    utils.SetUseFactoryBias(true);
    EXPECT_EQ(utils.ADUBias(), 100) << "no readout parameter: the last value stays";
}

TEST_F(ApplicationUtils, CapturesAreStartedOnlyOnAnOpenCamera) {
    TZorvikApplicationUtils utils(fCamera);
    utils.CaptureImage(2);
    utils.CaptureMovie(3);
    ASSERT_EQ(fCamera->Requests().size(), 2u);
    EXPECT_EQ(fCamera->Requests()[0].Kind, TFakeZorvikCamera::TRequest::Image2);
    EXPECT_EQ(fCamera->Requests()[0].Context, &utils);
    EXPECT_EQ(fCamera->Requests()[1].Profile, 3);
    fCamera->Close();
    utils.CaptureImage(2);
    EXPECT_EQ(fCamera->Requests().size(), 2u);
}

}  // namespace
