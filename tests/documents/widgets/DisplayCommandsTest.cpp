// Display commands on real document windows: publishing the displayed frame
// as a new document or in place, fitting regions, and a screenshot of a
// document window with its attachments, its context menu and the main window.

#include <gtest/gtest.h>

#include <QMenu>

#include "WindowsFixture.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "documents/widgets/DisplayCommands.h"

using namespace wintest;

namespace {

class DisplayCommands : public DocumentWindows {
protected:
    // A 16-bit ramp of 256 × 160 with two frames, shown on frame 1.
    TWindowAgent* Ramp() {
        TWindowAgent* doc = Open(dtUInt16, 256, 160, 2, "ramp");
        auto* p = doc->Image().DataAs<std::uint16_t>();
        // Frame 0 is all zero. The width is 256, so i % 256 is the column, and in frame 1 column
        // 200 holds 200 * 256 = 51200.
        for (std::int64_t i = 0; i < doc->Image().PixelsPerSequence(); ++i)
            p[i] = std::uint16_t(i < doc->Image().PixelsPerFrame() ? 0 : (i % 256) * 256);
        TArrayViewer* v = FormOf(doc)->Viewer();
        v->SetZFrame(1);
        TDisplayMode m = v->Mode();
        // The full 16-bit range fixes the mapping to 8 bits whatever the pixels hold, so 51200 is
        // shown as 200. The publishing test relies on that value.
        m.SetFullRange(dtUInt16);
        v->SetMode(m);
        m.Free();
        return doc;
    }
};

TEST_F(DisplayCommands, PublishingMakesAnEightBitDocumentOfTheShownFrame) {
    TWindowAgent* doc = Ramp();
    auto* published = dynamic_cast<TWindowAgent*>(PublishImage(doc));
    ASSERT_NE(published, nullptr);
    const TArray img = published->Image();
    EXPECT_EQ(img.DataType(), dtUInt8);
    EXPECT_EQ(img.ZSize(), 1);
    EXPECT_EQ(img.XSize(), 256);
    EXPECT_EQ(img.DataAs<std::uint8_t>()[200], 200);  // frame 1's ramp, not frame 0's zeros
    EXPECT_EQ(published->ItemName(), "ramp [Published]");
    EXPECT_TRUE(published->Modified());
    ASSERT_NE(FormOf(published), nullptr);
    EXPECT_EQ(FormOf(published)->Viewer()->ScanMode(), dmFull);
    // Only the redo steps are cleared and no undo step is cached, since the source document itself
    // does not change.
    EXPECT_EQ(server.UndoStore.Log, std::vector<std::string>{"clear redo"});
    // Publishing the same document twice must give two names that differ, both still carrying the
    // marker.
    auto* again = PublishImage(doc);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->ItemName(), published->ItemName());
    EXPECT_NE(again->ItemName().find("[Published]"), std::string::npos);
}

TEST_F(DisplayCommands, PaletteAndColourPublishAsColour) {
    TWindowAgent* grey = Open(dtUInt8, 32, 16, 1, "grey");
    TArray table = TArray::Create(dtColor8, 1, 256);
    // The table runs from red at entry 0 to blue at entry 255, the reverse of a grey ramp in its
    // red channel. A result that skipped the palette would have 0, not 255, in the first pixel's
    // red.
    for (int i = 0; i < 256; ++i) table.DataAs<color8>()[i] = color8{std::uint8_t(255 - i), 0, std::uint8_t(i)};
    FormOf(grey)->Viewer()->SetColorTable(table);
    TDisplayMode m = FormOf(grey)->Viewer()->Mode();
    m.SetFullRange(dtUInt8);
    m.FColorMode = clmPalette;
    FormOf(grey)->Viewer()->SetMode(m);
    m.Free();
    TArray out = RenderDisplayedImage(grey);
    EXPECT_EQ(out.DataType(), dtColor8);
    EXPECT_EQ(out.DataAs<color8>()[0].r, 255);  // pixel 0 through entry 0
    out.FreeData();
    // The viewer is given an empty table before this one is freed, so that it cannot go on drawing
    // from released memory.
    FormOf(grey)->Viewer()->SetColorTable(TArray());
    table.FreeData();

    TWindowAgent* colour = Open(dtColor16, 32, 16, 1, "colour");
    out = RenderDisplayedImage(colour);
    EXPECT_EQ(out.DataType(), dtColor8);
    out.FreeData();
}

TEST_F(DisplayCommands, PublishingInPlaceWithAndWithoutUndo) {
    TWindowAgent* doc = Ramp();
    // Cleared first, so that the check further down proves that publishing itself marks the
    // document as modified.
    doc->SetModified(false);
    PublishImageInPlace(doc);  // one argument: no undo step
    EXPECT_TRUE(server.UndoStore.Log.empty());
    EXPECT_EQ(doc->Image().DataType(), dtUInt8);
    EXPECT_EQ(doc->Image().ZSize(), 1);
    EXPECT_EQ(doc->ItemName(), "ramp [Published]");
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(FormOf(doc)->Viewer()->ScanMode(), dmFull);
    // The same icon number that a sequence cropped to one frame gets in DocumentWindowsTest.cpp; a
    // stack has 10.
    EXPECT_EQ(FormOf(doc)->IconId(), 2);

    TWindowAgent* other = Ramp();
    PublishImageInPlace(other, true);
    // The log was empty after the first call, so both entries come from this one, in this order:
    // redo steps cleared, then image and display cached.
    EXPECT_EQ(server.UndoStore.Log, (std::vector<std::string>{"clear redo", "cache Publish image+display"}));
    EXPECT_EQ(other->Image().DataType(), dtUInt8);

    // a step that cannot be stored: the error reaches the caller, the document is as it was
    TWindowAgent* kept = Ramp();
    kept->SetModified(false);
    const TDataType type = kept->Image().DataType();
    const std::string name = kept->ItemName();
    // The store now throws while caching. Type, name and modified flag must all survive, which
    // holds only if the undo step is stored before the document is touched.
    server.UndoStore.FailCache = true;
    EXPECT_THROW(PublishImageInPlace(kept, true), EWriteError);
    server.UndoStore.FailCache = false;
    EXPECT_EQ(kept->Image().DataType(), type);
    EXPECT_EQ(kept->ItemName(), name);
    EXPECT_FALSE(kept->Modified());
}

TEST_F(DisplayCommands, CommandsIgnoreDocumentsWithoutWindows) {
    // A plain agent has no document window. The commands must then return null or an empty image,
    // or do nothing, without throwing.
    TAgent plain(server.Agents());
    EXPECT_EQ(PublishImage(&plain), nullptr);
    EXPECT_TRUE(RenderDisplayedImage(&plain).IsNull());
    EXPECT_NO_THROW(PublishImageInPlace(&plain, true));
    EXPECT_NO_THROW(FitWindow(&plain));
    EXPECT_NO_THROW(FitRegions(nullptr));
}

TEST_F(DisplayCommands, FitRegionsZoomsToTheirBox) {
    TWindowAgent* doc = Open(dtUInt8, 400, 300, 1, "regions");
    TArrayViewer* v = FormOf(doc)->Viewer();
    // The window gets a fixed size and the events are served before the zoom is set, so that later
    // zoom changes come from FitRegions alone.
    SubOf(doc)->resize(500, 400);
    QApplication::processEvents();
    v->SetZoom(100);
    auto* rois = dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId));
    ASSERT_NE(rois, nullptr);
    rois->AppendROI({0, 0, 400, 300});
    FitRegions(doc);  // the whole image: unchanged
    EXPECT_EQ(v->Zoom(), 100);
    rois->ClearData(true);
    rois->AppendROI({500, 500, 600, 600});  // outside
    FitRegions(doc);
    EXPECT_EQ(v->Zoom(), 100);
    // The outside region is still in the list. If it counted, the box would reach from 10 to 600,
    // too large for this window above 100 %; the 30 × 20 region alone allows a larger zoom.
    rois->AppendROI({10, 10, 40, 30});
    FitRegions(doc);
    EXPECT_GT(v->Zoom(), 100);
}

TEST_F(DisplayCommands, ScreenshotOfAnAnnotatedWindow) {
    TWindowAgent* doc = Open(dtUInt8, 320, 240, 1, "annotated");
    auto* p = doc->Image().DataAs<std::uint8_t>();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) p[y * 320 + x] = std::uint8_t((x * 255 / 319 + y / 3) & 0xFF);
    // The pixels were written straight into the document's buffer after it opened, so the viewer
    // is handed the image again to show them.
    FormOf(doc)->Viewer()->SetImage(doc->Image());
    auto* rois = dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId));
    rois->AppendROI({20, 20, 120, 90});
    rois->AppendROI({180, 40, 300, 150});
    auto* bar = dynamic_cast<TScaleBar*>(doc->Attachments()->GetReference(ScaleBarClassId));
    bar->SetInfo(TScaleInfo::Create(2, 1, 50, "\xC2\xB5m", ""));
    bar->AddMarker(TLine::Create(40, 180, 200, 200));
    auto* profile = dynamic_cast<TLineProfile*>(doc->Attachments()->GetReference(LineProfileClassId));
    profile->SetEndpoints({10, 230}, {310, 120});
    // a crosshair is hidden until it is switched on
    auto* cross = dynamic_cast<TCrosshair*>(doc->Attachments()->CreateAttachment(CrosshairClassId, false));
    ASSERT_NE(cross, nullptr);
    cross->SetTarget({250, 60});
    // Fitting comes before both grabs, so they have the same size and scale and can be compared
    // pixel by pixel.
    FitWindow(doc);
    QApplication::processEvents();
    TArrayViewer* v = FormOf(doc)->Viewer();
    const QImage without = v->grab().toImage();
    cross->SetEnabled(true);
    QApplication::processEvents();
    const QImage with = v->grab().toImage();
    // IPtoDP converts these image points to viewer coordinates in place. Image point (250, 200)
    // lies on the crosshair's vertical line but clear of both regions, the scale bar and the
    // profile, which passes x = 250 at y = 142.
    TPoint c{250, 60}, below{250, 200};
    ASSERT_TRUE(v->IPtoDP(&c, 1));
    ASSERT_TRUE(v->IPtoDP(&below, 1));
    EXPECT_NE(with.pixel(c.x, below.y), without.pixel(c.x, below.y));  // its vertical line
    EXPECT_NE(with.pixel(below.x - 40, c.y), without.pixel(below.x - 40, c.y));  // its horizontal line
    EXPECT_FALSE(SaveScreenshot(host.Main, "document_window").isEmpty());
    TImageForm* f = FormOf(doc);
    // The menu has to be open to be captured, and it is hidden again afterwards so that it does
    // not stay up during the remaining steps.
    ASSERT_TRUE(RightClickImage(doc)->isVisible());
    EXPECT_FALSE(SaveScreenshot(*f->ContextMenu(), "document_window_menu").isEmpty());
    f->ContextMenu()->hide();
    TArray burned = RenderDisplayedImage(doc);
    EXPECT_EQ(burned.DataType(), dtUInt8);
    // This QImage constructor only wraps the buffer, with 320 bytes per row; copy() gives the
    // screenshot its own pixels before the buffer is freed.
    SaveScreenshot(QImage(burned.DataAs<uchar>(), 320, 240, 320, QImage::Format_Grayscale8).copy(), "published_frame");
    burned.FreeData();
}

}  // namespace
