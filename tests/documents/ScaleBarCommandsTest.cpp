// The scale-bar commands and their errors, on test image documents with the
// subsystem's own attachments and a server with lens and scale-bar lists.

#include <gtest/gtest.h>

#include <string>

#include "DocumentsFixture.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ScaleDefs.h"
#include "documents/ScaleBar.h"
#include "documents/ScaleBarCommands.h"
#include "documents/ZorvikAttachment.h"

using namespace doctest;

namespace {

// A camera-state record with a chosen pixel size and binning.
class TCameraState : public TZorvikMetadataInterface {
public:
    // Pixel is in nanometres, so 6450 stands for 6.45 µm. Zero is accepted for either value, which
    // the tests use for unusable camera data.
    TCameraState(std::int32_t Pixel, std::int32_t Bin) : FPixel(Pixel), FBin(Bin) {}
    std::string Component() const override { return FComponent; }
    void SetComponent(const std::string& AValue) override { FComponent = AValue; }
    const TZorvikMetadataParamList& Params() const override { return FParams; }
    std::int32_t PixelDimension() const override { return FPixel; }
    std::int32_t Binning() const override { return FBin; }
    std::int32_t ADCBits() const override { return 12; }
    // Nothing is stored or loaded; the record serves only through its values in memory.
    void EncodeXML(TXmlNode*) const override {}
    void DecodeXML(TXmlNode*) override {}

private:
    std::int32_t FPixel, FBin;
    std::string FComponent;
    TZorvikMetadataParamList FParams;
};

// The lists are members of the server, so each test starts with empty ones and can fill them
// directly while the commands reach them through the server.
class TLensServer : public TTestServer {
public:
    TObjectives* Lenses() override { return &LensList; }
    TScaleBars* ScaleBars() override { return &BarList; }
    TObjectives LensList;
    TScaleBars BarList;
};

class ScaleBarCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The defaults are shared by all tests, so they are reset before and after each one.
        ScaleDefaults() = {};
        server.RealAttachments = true;
        server.MakeForms = true;
        // The width of 1000 fixes the automatic bar: a fifth of it is 200 pixels.
        viewer.ShownImage = TArray::Create(dtUInt16, 1, 1000, 500);
        doc = static_cast<TTestImageAgent*>(server.CreateImageAgent());
        doc->ShownViewer = &viewer;
        doc->CreateForm();
        const TGUID ids[] = {ViewerSettingsClassId};
        doc->AddAttachments(ids, true);
        // Clears whatever the setup changed, so Modified() in a test reflects only the command.
        doc->SetModified(false);
    }
    void TearDown() override {
        ScaleDefaults() = {};
        doc->SetForm(nullptr);
        viewer.ShownImage.FreeData();
    }
    // A 10× lens (× 1 extra) made active, and camera state of 6450 nm pixels.
    void Calibratable(std::int32_t Pixel = 6450, std::int32_t Bin = 1) {
        server.LensList.Add(TObjective::Create("10x", 10, 1));
        // Adding a lens does not make it active; without this line the command stops with error
        // 12.
        server.LensList.SetActive(0);
        auto* meta = dynamic_cast<TZorvikAttachment*>(doc->Attachments()->CreateAttachment(ZorvikAttachmentClassId, false));
        ASSERT_NE(meta, nullptr);
        // The tests never delete the record after handing it over. Setting the same name again
        // puts a new record in force.
        meta->SetMetadata("Settings", new TCameraState(Pixel, Bin));
    }
    // Null as long as the document has no scale bar; the commands create it.
    TScaleBar* Bar() { return dynamic_cast<TScaleBar*>(doc->Attachments()->GetReference(ScaleBarClassId)); }
    // Runs the command on the test document and returns its error code, or 0 if it succeeds. Each
    // error is also checked to carry the message of its code, and an exception of another type
    // fails the test.
    std::int32_t ErrorOf(void (*Command)(TAgentInterface*)) {
        try {
            Command(doc);
        } catch (const EAnalysisError& e) {
            EXPECT_EQ(e.Message(), AnalysisErrorText(e.Code()));
            return e.Code();
        }
        return 0;
    }

    TLensServer server;
    TFakeViewer viewer;
    TTestImageAgent* doc = nullptr;
};

TEST(AnalysisError, MessagesByCode) {
    EXPECT_EQ(EAnalysisError(12).Message(), "Select an objective lens");
    EXPECT_EQ(EAnalysisError(14).Message(), "No camera data is available for this image");
    EXPECT_EQ(EAnalysisError(15).Message(), "A null calibration cannot be saved");
    EXPECT_EQ(EAnalysisError(17).Message(), "Select a saved scale bar before calibrating");
    // Codes without a text of their own, including negative ones, share the general message.
    for (int code : {0, 1, 6, 10, 18, 99, -3}) EXPECT_EQ(EAnalysisError(code).Message(), "Analysis failure") << code;
}

// Each step removes the cause of the previous error, so the codes show the order of the checks: no
// lenses 11, no usable active lens 12, negative magnification 13, no camera data 14.
TEST_F(ScaleBarCommands, AutomaticBarErrorsInOrder) {
    EXPECT_EQ(ErrorOf(AddAutoScaleBar), 11);
    ASSERT_NE(Bar(), nullptr);  // the scale bar made on the way stays
    EXPECT_TRUE(Bar()->Info().IsNull());
    server.LensList.Add(TObjective::Create("10x", 10, 1));
    EXPECT_EQ(ErrorOf(AddAutoScaleBar), 12);  // none active
    // A magnification of 0 makes the lens null, which counts the same as having none active.
    server.LensList.SetItems(0, TObjective::Create("broken", 0, 1));
    server.LensList.SetActive(0);
    EXPECT_EQ(ErrorOf(AddAutoScaleBar), 12);  // the active lens is null
    server.LensList.SetItems(0, TObjective::Create("negative", -10, 1));
    EXPECT_EQ(ErrorOf(AddAutoScaleBar), 13);
    server.LensList.SetItems(0, TObjective::Create("10x", 10, 1));
    EXPECT_EQ(ErrorOf(AddAutoScaleBar), 14);  // no camera metadata
    EXPECT_TRUE(Bar()->Info().IsNull());
    // The document stays unmodified although a scale bar was attached on the way, since no
    // calibration was set.
    EXPECT_FALSE(doc->Modified());
}

TEST_F(ScaleBarCommands, MetadataWithoutAPixelSizeIsNoCameraData) {
    server.LensList.Add(TObjective::Create("10x", 10, 1));
    server.LensList.SetActive(0);
    // the attachment without any camera state
    ASSERT_NE(doc->Attachments()->CreateAttachment(ZorvikAttachmentClassId, false), nullptr);
    EXPECT_EQ(ErrorOf(AddAutoScaleBar), 14);
    auto* meta = dynamic_cast<TZorvikAttachment*>(doc->Attachments()->GetReference(ZorvikAttachmentClassId));
    // A pixel size of 0 and, below, a binning of 0 would each give a scale of 0 units per pixel,
    // so both count as missing camera data.
    meta->SetMetadata("Settings", new TCameraState(0, 1));
    EXPECT_EQ(ErrorOf(AddAutoScaleBar), 14);
    meta->SetMetadata("Settings", new TCameraState(6450, 0));
    EXPECT_EQ(ErrorOf(AddAutoScaleBar), 14);
    EXPECT_TRUE(Bar()->Info().IsNull());
}

TEST_F(ScaleBarCommands, AutomaticBarIsAFifthOfTheWidthRounded) {
    Calibratable(6450, 2);
    AddAutoScaleBar(doc);
    TScaleInfo info = Bar()->Info();
    // 6.45 µm × 2 / 10 = 1.29 µm a pixel; 200 pixels = 258 µm, rounded by 5 to 260
    EXPECT_DOUBLE_EQ(info.UnitsPerPixel(), 1.29);
    EXPECT_DOUBLE_EQ(info.FBarUnits, 260);
    EXPECT_EQ(info.FUnitName, std::string(DefaultScaleUnit));
    EXPECT_EQ(info.FBarPosition, 2);
    EXPECT_TRUE(doc->Modified());
}

TEST_F(ScaleBarCommands, AutomaticBarTakesTheDefaultAppearance) {
    Calibratable();
    // The default length replaces the automatic one, which would be 130 with this lens and camera.
    ScaleDefaults().DefaultScale = 50;
    ScaleDefaults().DefaultUnit = "mm";
    ScaleDefaults().DefaultPosition = 0;
    ScaleDefaults().DefaultShowText = false;
    AddAutoScaleBar(doc);
    TScaleInfo info = Bar()->Info();
    EXPECT_DOUBLE_EQ(info.FBarUnits, 50);
    EXPECT_EQ(info.FUnitName, "mm");
    EXPECT_EQ(info.FBarPosition, 0);
    EXPECT_FALSE(info.FShowText);
    // defaults not in use: the automatic length again (0.645 µm × 200 = 129 → 130)
    ScaleDefaults().UseDefaults = false;
    // The second call works on the bar that is already there and overwrites its length of 50.
    AddAutoScaleBar(doc);
    EXPECT_DOUBLE_EQ(Bar()->Info().FBarUnits, 130);
}

TEST_F(ScaleBarCommands, ManualBarFromTheActiveSavedBar) {
    // No saved bars at all gives 16. Bars that exist but with none active, or with a null one
    // active, give 17.
    EXPECT_EQ(ErrorOf(AddManualScaleBar), 16);
    server.BarList.Add(TScaleInfo::Create(100, 25, 10, "nm", "Scope A"));
    EXPECT_EQ(ErrorOf(AddManualScaleBar), 17);
    server.BarList.Add(TScaleInfo::Create(0, 25, 10, "nm", "null"));
    server.BarList.SetActive(1);
    EXPECT_EQ(ErrorOf(AddManualScaleBar), 17);
    EXPECT_FALSE(doc->Modified());
    server.BarList.SetActive(0);
    // The bar takes its unit and unit length from the saved entry; the lens and camera, which are
    // not set up here, are not needed.
    AddManualScaleBar(doc);
    EXPECT_EQ(Bar()->Info().FUnitName, "nm");
    EXPECT_DOUBLE_EQ(Bar()->Info().FUnitLength, 25);
    EXPECT_TRUE(doc->Modified());
}

TEST_F(ScaleBarCommands, OnlyImageDocumentsAreCalibrated) {
    TAgent plain(server.Agents());
    // Lens and camera data are present, yet a plain agent or a null one is passed over without an
    // error, and no scale bar is attached to it.
    Calibratable();
    EXPECT_NO_THROW(AddAutoScaleBar(&plain));
    EXPECT_NO_THROW(AddManualScaleBar(&plain));
    EXPECT_NO_THROW(AddAutoScaleBar(nullptr));
    EXPECT_EQ(AgentScaleBar(&plain), nullptr);
}

TEST(ScaleDefaultsTest, IsDefaultFollowsTheSettings) {
    ScaleDefaults() = {};
    // The two escaped bytes are the micro sign in UTF-8.
    TScaleInfo info = TScaleInfo::Create(1, 1, 0, "\xC2\xB5m", "");
    EXPECT_TRUE(info.IsDefault());
    // The comparison is made against the current settings at each call, so the same unchanged info
    // stops being the default once the scale is 10, and is the default again when its own length
    // becomes 10.
    ScaleDefaults().DefaultScale = 10;
    EXPECT_FALSE(info.IsDefault());
    info.FBarUnits = 10;
    EXPECT_TRUE(info.IsDefault());
    ScaleDefaults() = {};
}

}  // namespace
