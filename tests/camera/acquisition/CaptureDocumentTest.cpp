// The capture-document builder on documents of the real application server:
// names, display range, gamma, tint and window for grey and colour images.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "camera/acquisition/CaptureDocument.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/Tints.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/ServerFixture.h"
#include "support/CountedMetadata.h"
#include "support/FakeZorvikSystem.h"

namespace {

// DisplayGammaPercent is given both percentages, 70 for colour and -40 for grey, and returns the
// one for the image's kind only when that kind's option is in the set. The other kind's option
// counts for nothing: a colour image with goMonochrome alone gets nullopt, which a caller can tell
// from a percentage of 0.
TEST(CaptureDocumentGamma, TheSystemsOptionChoosesThePercentageForTheImagesKind) {
    struct TCase {
        bool Color;
        TGammaOptions Options;
        std::optional<std::int32_t> Percent;
    };
    const TCase cases[] = {
        {true, {goMonochrome, goColor}, 70},  {false, {goMonochrome, goColor}, -40},
        {true, {goColor}, 70},                {false, {goColor}, std::nullopt},
        {true, {goMonochrome}, std::nullopt}, {false, {goMonochrome}, -40},
        {true, {}, std::nullopt},             {false, {}, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "colour " << c.Color << " options " << int(c.Options.Bits()));
        EXPECT_EQ(DisplayGammaPercent(c.Color, c.Options, 70, -40), c.Percent);
    }
}

// Each test gets a fresh server, one simulated camera and a live view on it. TearDown destroys the
// server while the fake windows, the system and the live view still exist, and fLive is declared
// after fSystem so that it is destroyed before the system that handed out its camera.
class CaptureDocument : public ::testing::Test {
protected:
    void SetUp() override {
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
        fServer = std::make_unique<TApplicationServer>();
        // NewCaptureDocument takes no server argument, so the global must point at this test's
        // server before a document is made; the tests then count documents through fServer.
        TheApplicationServer = fServer.get();
        fCamera = fSystem.AddCamera("SimCam-2048M");
        fLive = std::make_unique<TZorvikLiveView>(fCamera);
        TAutoNameSettings names = fSystem.AutoNameSettings();
        names.Prefix = "Cells";
        // The first automatic name is therefore "Cells 000007.tif", and each further automatic
        // name takes the next number.
        names.NextIndexSimple = 7;
        fSystem.SetAutoNameSettings(names);
        fSystem.SetGammaOptions({goMonochrome, goColor});
        // The two percentages differ in sign as well as size, so a document given the gamma of the
        // wrong kind fails the comparison.
        fSystem.SetGammaColor(80);
        fSystem.SetGammaMono(-50);
        fLive->SetTintEnabled(true);
        fLive->SetTintColor(RGBToColor({0, 255, 0}));
    }
    void TearDown() override { fServer.reset(); }

    servertest::TFakeWindows fWindows;
    std::unique_ptr<TApplicationServer> fServer;
    TFakeZorvikSystem fSystem;
    TFakeZorvikCamera* fCamera = nullptr;
    std::unique_ptr<TZorvikLiveView> fLive;
};

TEST_F(CaptureDocument, TheLookDecidesNameRangeGammaTintAndWindow) {
    // Expected gammas go through the same percentage setter as the display settings, so the table
    // can state percentages while the check compares the resulting FGamma.
    const auto percent = [](std::int32_t p) {
        TDisplaySettings s = TDisplaySettings::Normal();
        s.SetGammaPercent(p);
        return s.FGamma;
    };
    const float neutral = TDisplaySettings::Normal().FGamma;
    struct TCase {
        const char* What;
        TDataType Type;
        std::int32_t Channels;
        TCaptureDocumentLook Look;
        const char* Name;
        const char* Prefix;
        TScanMode Scan;
        float Gamma;
        bool Tinted;
    };
    TCaptureDocumentLook fixed;
    fixed.FixedRange = true;
    fixed.Low = 100;
    fixed.High = 3000;
    fixed.TintFrom = fLive.get();
    // This look has neither a fixed range nor a tint source: the viewer must fall back to
    // histogram scaling and the colour table must stay empty. Its own name also leaves the prefix
    // empty.
    TCaptureDocumentLook named;
    named.ShortName = "Gain 1";
    TCaptureDocumentLook hidden = fixed;
    hidden.Show = false;
    hidden.PlaybackInterval = 40;
    // The order of the rows matters, because the automatic numbers run on from one to the next.
    // "Gain 1" uses up no number, so the hidden document after it follows 000010 with 000011. A
    // row added in between shifts the names below it.
    const TCase cases[] = {
        {"grey, live range, tint", dtUInt16, 1, fixed, "Cells 000007.tif", "Cells", dmFixed, percent(-50), true},
        {"colour: no tint", dtColor16, 1, fixed, "Cells 000008.tif", "Cells", dmFixed, percent(80), false},
        {"8-bit grey", dtUInt8, 1, fixed, "Cells 000009.tif", "Cells", dmFixed, percent(-50), true},
        // a complex sample is two numbers a pixel: no grey image to tint
        {"complex", dtComplex32, 1, fixed, "Cells 000010.tif", "Cells", dmFixed, percent(-50), false},
        {"a tool's name, histogram, no tint", dtUInt16, 1, named, "Gain 1.tif", "", dmHistogram, percent(-50), false},
        {"hidden", dtUInt16, 1, hidden, "Cells 000011.tif", "Cells", dmFixed, percent(-50), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const NativeInt before = fServer->Agents()->Count();
        TAgentInterface* agent = NewCaptureDocument(TArray::Create(c.Type, c.Channels, 4, 3), c.Look.Show);
        ASSERT_NE(agent, nullptr);
        FinishCaptureDocument(agent, &fSystem, c.Look);
        ASSERT_EQ(fServer->Agents()->Count(), before + 1);
        EXPECT_EQ(agent->ShortName(), c.Name);
        EXPECT_EQ(agent->Prefix(), c.Prefix);
        // NoName holds in every case, even for the document that carries a tool's name.
        EXPECT_TRUE(agent->NoName());
        auto* viewer =
            dynamic_cast<TViewerSettingsInterface*>(agent->Attachments()->GetReference(ViewerSettingsClassId));
        ASSERT_NE(viewer, nullptr);
        const TDisplaySettings settings = viewer->Settings();
        EXPECT_EQ(settings.FMode.FScanMode, c.Scan);
        if (c.Scan == dmFixed) {
            EXPECT_EQ(settings.FMode.FMin.GetAsInteger(), 100);
            EXPECT_EQ(settings.FMode.FMax.GetAsInteger(), 3000);
        }
        EXPECT_NEAR(settings.FGamma, c.Gamma, 0.005);
        // A playback interval of 0 or less leaves the display's normal interval in place; only the
        // hidden case, with 40, sets its own.
        EXPECT_EQ(settings.FInterval, c.Look.PlaybackInterval > 0 ? c.Look.PlaybackInterval
                                                                  : TDisplaySettings::Normal().FInterval);
        const TArray table = dynamic_cast<TImageAgentInterface*>(agent)->ColorTable();
        if (c.Tinted) {
            // The size check must stop the case first, since the comparison below reads as many
            // bytes from the table as the palette holds. The palette is made here and freed here,
            // while the table is left to the document.
            ASSERT_EQ(table.XSize(), 256);
            TArray green = TintPalette(RGBToColor({0, 255, 0}));
            EXPECT_EQ(std::memcmp(table.Data(), green.Data(), std::size_t(green.DataSize())), 0);
            green.FreeAndNull();
        } else {
            EXPECT_EQ(table.Data(), nullptr);
        }
        EXPECT_EQ(agent->Displayed(), c.Look.Show);
        EXPECT_EQ(agent->Hidden(), !c.Look.Show);
        if (c.Look.Show) EXPECT_TRUE(agent->Modified());
    }
    // Were -50 percent to give the neutral gamma, the grey cases above would pass even if no gamma
    // had been set.
    EXPECT_NE(percent(-50), neutral) << "the cases tell a set gamma from an unchanged one";

    // Without a gamma option for the image's kind the display's gamma stays.
    fSystem.SetGammaOptions({goColor});
    TAgentInterface* agent = NewCaptureDocument(TArray::Create(dtUInt16, 1, 2, 2), true);
    ASSERT_NE(agent, nullptr);
    FinishCaptureDocument(agent, &fSystem, fixed);
    auto* viewer = dynamic_cast<TViewerSettingsInterface*>(agent->Attachments()->GetReference(ViewerSettingsClassId));
    EXPECT_NEAR(viewer->Settings().FGamma, neutral, 0.005);
}

TEST_F(CaptureDocument, NoDocumentWithoutPixelsAndTheMetadataGoesWithTheDocument) {
    EXPECT_EQ(NewCaptureDocument(TArray(), true), nullptr);
    EXPECT_EQ(NewCaptureDocument(TArray::CreateTemplate(dtUInt16, 1, 4, 4), true), nullptr) << "no pixels";
    // Both refusals must leave the server's list empty, so the pixels have to be checked before a
    // document is registered.
    EXPECT_EQ(fServer->Agents()->Count(), 0);

    int freed = 0;
    TAgentInterface* agent = NewCaptureDocument(TArray::Create(dtUInt16, 1, 2, 2), true);
    ASSERT_NE(agent, nullptr);
    auto* record = new TCountedMetadata(&freed);
    // From this call on the record belongs to the document: the test keeps the pointer only to
    // compare it and must not delete it.
    AttachCaptureMetadata(agent, record);
    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(agent->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetMetadata("Settings"), record);
    EXPECT_EQ(freed, 0);
    // Deleting the document while the server still runs shows that the record is freed with its
    // document and not by the server's shutdown.
    delete agent;
    EXPECT_EQ(freed, 1) << "the document owned the record";
}

}  // namespace
