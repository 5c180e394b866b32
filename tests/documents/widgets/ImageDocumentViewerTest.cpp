// An image document shown in the real viewer control through the server's
// window hooks: the server fills the viewer, the document follows it, and the
// picture shows the document's image with its display settings.

#include <gtest/gtest.h>

#include <memory>

#include "../ServerFixture.h"
#include "display/ViewerSettingsInterface.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/ImageCommands.h"
#include "documents/UndoRedo.h"
#include "support/QtApplication.h"

namespace servertest {
namespace {

// Windows that are bare viewers.
class TViewerWindows {
public:
    // Installs hooks into the structure that AgentFormHooks hands out by reference. The hooks it
    // finds are copied first so that the destructor can put them back, otherwise later tests would
    // call lambdas holding a dead this.
    TViewerWindows() {
        TestApplication();
        TAgentFormHooks& h = AgentFormHooks();
        FSaved = h;
        // The server gets a bare pointer while Viewer keeps ownership. There is room for one
        // window: creating a second form would destroy the first viewer, so a test using this
        // helper should show one document at a time.
        h.CreateImageForm = [this](TAgentInterface*) -> TForm* {
            Viewer = std::make_unique<TArrayViewer>();
            Viewer->resize(160, 120);
            return Viewer.get();
        };
        // The static_cast needs no check because CreateImageForm above makes nothing but
        // TArrayViewer objects.
        h.FormViewer = [](TForm* Form) -> TArrayViewerInterface* { return static_cast<TArrayViewer*>(Form); };
        h.FormScreenElement = [](TForm* Form) -> TComponent* { return Form; };
        // Closing frees the viewer at once and ignores which form was passed, so a null Viewer
        // afterwards shows that the hook ran.
        h.CloseWindow = [this](TForm*) { Viewer.reset(); };
    }
    ~TViewerWindows() { AgentFormHooks() = FSaved; }
    std::unique_ptr<TArrayViewer> Viewer;

private:
    TAgentFormHooks FSaved;
};

TEST_F(ServerTest, TheRealViewerShowsTheDocumentAndReportsThroughIt) {
    TViewerWindows windows;
    TArray ramp = TArray::Create(dtUInt16, 1, 64, 48);
    auto* p = static_cast<std::uint16_t*>(ramp.Data());
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) p[y * 64 + x] = static_cast<std::uint16_t>(x * 1000);
    TImageAgent* doc = NewImage(ramp);
    auto* settings = dynamic_cast<TViewerSettingsInterface*>(doc->Attachments()->GetReference(ViewerSettingsClassId));
    TDisplaySettings s = settings->Settings();
    // Column 31 holds 31000 and just reaches the top of the range; columns 32 to 63 lie above it.
    s.FMode.SetFixedRange(SInteger(0), SInteger(31000));  // the right half saturates
    settings->SetSettings(s);
    // Settings and tool are set before the form exists, so the checks below prove that a new
    // viewer takes over the state the document and server already have.
    server->Tools()->SetActive(ImageAgentClassId, ZoomToolId);

    doc->CreateForm();
    ASSERT_TRUE(doc->Displayed());
    TArrayViewer* viewer = windows.Viewer.get();
    EXPECT_EQ(doc->Viewer(), static_cast<TArrayViewerInterface*>(viewer));
    EXPECT_EQ(doc->ScreenElement(), static_cast<TComponent*>(viewer));
    // Comparing the data pointers shows that viewer and document share one pixel buffer, which
    // equal pixel values would not prove.
    EXPECT_EQ(viewer->Image().Data(), ramp.Data());
    EXPECT_EQ(viewer->Attachments(), doc->Attachments());
    EXPECT_EQ(viewer->Settings().FMode.FScanMode, dmFixed);
    EXPECT_EQ(viewer->Tool(), ZoomToolId);

    struct TZooms : TObject {
        int Count = 0;
        void OnZoom(TArrayViewerInterface*) { ++Count; }
    } zooms;
    doc->OnZoom()->Add(&zooms, &TZooms::OnZoom);
    viewer->SetZoom(200);
    // The count is a lower bound because one zoom change may be reported more than once.
    EXPECT_GE(zooms.Count, 1);

    viewer->SetZoom(100);
    const QImage shot = viewer->grab().toImage();
    SaveScreenshot(shot, "image-document-viewer");
    // a dark left edge and a white right half: the fixed range of the document's settings
    TPoint dark{1, 20}, bright{50, 20};
    // IPtoDP rewrites the point in place from image to display coordinates. Column 1 holds 1000,
    // about 8 of 255 on a linear scale up to 31000, hence the limit of 40 below; column 50 holds
    // 50000 and must be pure white.
    ASSERT_TRUE(viewer->IPtoDP(&dark, 1));
    ASSERT_TRUE(viewer->IPtoDP(&bright, 1));
    EXPECT_LT(qGray(shot.pixel(dark.x, dark.y)), 40);
    EXPECT_EQ(qGray(shot.pixel(bright.x, bright.y)), 255);

    // The handler lives in a local object, so it is taken off the event before that object goes
    // out of scope.
    doc->OnZoom()->Remove(&zooms, &TZooms::OnZoom);
    // The document is still asked for its state after its window has gone, and a locked document
    // outlives its window.
    doc->Lock();
    doc->CloseForm();
    EXPECT_EQ(windows.Viewer, nullptr);
    EXPECT_FALSE(doc->Displayed());
}


TEST_F(ServerTest, ConvertingToEightBitsLeavesAFixedRangeItCannotShow) {
    TViewerWindows windows;
    // 0 .. 252 across, shown through a fixed range of 0 .. 4095: nearly black
    TArray ramp = TArray::Create(dtUInt16, 1, 64, 48);
    auto* p = static_cast<std::uint16_t*>(ramp.Data());
    for (int i = 0; i < 64 * 48; ++i) p[i] = static_cast<std::uint16_t>((i % 64) * 4);
    TImageAgent* doc = NewImage(ramp);
    doc->CreateForm();
    TArrayViewer* viewer = windows.Viewer.get();
    ASSERT_NE(viewer, nullptr);
    TDisplaySettings s = viewer->Settings();
    // Column 62 holds 248, and 248 / 4095 * 255 is about 15, so it stays below the limit of 30.
    s.FMode.SetFixedRange(SInteger(0), SInteger(4095));
    viewer->SetSettings(s);
    viewer->SetZoom(100);
    TPoint bright{62, 20};
    ASSERT_TRUE(viewer->IPtoDP(&bright, 1));
    EXPECT_LT(qGray(viewer->grab().toImage().pixel(bright.x, bright.y)), 30);

    ConvertImageType(doc, dtUInt8);
    ASSERT_EQ(doc->Image().DataType(), dtUInt8);
    // The conversion gives the document another image, and the viewer must have moved on to that
    // buffer.
    EXPECT_EQ(viewer->Image().Data(), doc->Image().Data());
    // Eight bits end at 255, far below the fixed maximum of 4095. The viewer has to leave the
    // fixed mode, and column 62, near the top of the data, then turns bright.
    EXPECT_EQ(viewer->Settings().FMode.FScanMode, dmHistogram);
    const QImage shot = viewer->grab().toImage();
    SaveScreenshot(shot, "convert-type-histogram");
    EXPECT_GT(qGray(shot.pixel(bright.x, bright.y)), 200);

    server->Undo()->ExecuteUndo();
    EXPECT_EQ(doc->Image().DataType(), dtUInt16);
    EXPECT_EQ(viewer->Image().Data(), doc->Image().Data());
    // Index 63 is the last pixel of the first row, 63 * 4 = 252, so the undo brought back the
    // values as well as the type.
    EXPECT_EQ(static_cast<const std::uint16_t*>(doc->Image().Data())[63], 252);
    doc->Lock();
    doc->CloseForm();
}

}  // namespace
}  // namespace servertest
