// The scale bar painted on a view and burned into images with the Qt canvas.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "../DocumentsFixture.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/ScaleBar.h"
#include "support/QtApplication.h"

using namespace doctest;

namespace {

// Puts a calibrated scale bar with two line markers on a 320 by 240 colour document. The tests
// draw it once through the viewer onto a canvas and once straight into pixel data, then probe
// single pixels at places taken from the bar's own layout methods.
class ScaleBarPainting : public DisplayedImage {
protected:
    void SetUp() override {
        TestApplication();
        DisplayedImage::SetUp();
        // The base fixture's buffer is released by hand before another image takes its place; the
        // new size matches the pictures the tests paint on.
        viewer.ShownImage.FreeData();
        viewer.ShownImage = TArray::Create(dtColor8, 1, 320, 240);
        const TGUID ids[] = {ViewerSettingsClassId};
        doc->AddAttachments(ids, true);
        bar = dynamic_cast<TScaleBar*>(doc->Attachments()->CreateAttachment(ScaleBarClassId, false));
        // Two pixels make 1 um and the bar stands for 50 um, so it must come out 50 * 2 = 100
        // pixels wide, as both tests check.
        TScaleInfo I = TScaleInfo::Create(2, 1, 50, "um", "");
        I.FBarPosition = 2;
        bar->SetInfo(I);
        bar->AddMarker(TLine::Create(40, 40, 160, 130));
        // This marker is level at y = 60, so (210, 60) lies on its line and (280, 60) on its end
        // square. Being added last, it is the selected one.
        bar->AddMarker(TLine::Create(200, 60, 280, 60));
    }
    TScaleBar* bar = nullptr;
};

TEST_F(ScaleBarPainting, PaintedOnTheView) {
    QImage view(320, 240, QImage::Format_RGB32);
    view.fill(QColor(60, 90, 130));
    {
        TImageCanvas canvas(view);
        // The override points to a local canvas, so it is cleared before the block ends. The block
        // also destroys the canvas before the picture is saved and read.
        viewer.CanvasOverride = &canvas;
        bar->Paint();
        viewer.CanvasOverride = nullptr;
    }
    SaveScreenshot(view, "documents-scalebar-painted");
    TRect box, b, caption;
    bar->GetBarLayout(box, b, caption);
    EXPECT_EQ(b.Width(), 100);
    // The bar has two tones: these probes, 2 pixels inside its upper and lower edges, expect black
    // above and white below.
    EXPECT_EQ(view.pixel(b.Left + 10, b.Top + 2), qRgb(0, 0, 0));
    EXPECT_EQ(view.pixel(b.Left + 10, b.Bottom - 2), qRgb(255, 255, 255));
    EXPECT_FALSE(caption.Right <= caption.Left);
    // the marker's squares (selected: the last one) are white with a black outline
    EXPECT_EQ(view.pixel(280, 60), qRgb(255, 255, 255));
}

TEST_F(ScaleBarPainting, BurnedIntoGreyAndColourImages) {
    SetBitmapServices(&QtBitmapServices());
    TArray colour = TArray::Create(dtColor8, 1, 320, 240);
    auto* px = static_cast<std::uint8_t*>(colour.Data());
    for (std::int64_t i = 0; i < 320 * 240; ++i) px[3 * i] = 60, px[3 * i + 1] = 90, px[3 * i + 2] = 130;
    doc->Attachments()->Burn(colour);
    // The QImage wraps the array's memory without copying it, so it must not be read once colour
    // is freed; the screenshot gets a copy of its own.
    QImage shot(px, 320, 240, 320 * 3, QImage::Format_RGB888);
    SaveScreenshot(shot.copy(), "documents-scalebar-burned");
    TSize size{320, 240};
    std::unique_ptr<TCanvas> measure = QtBitmapServices().BitmapCanvas(shot);
    TRect box, b, caption;
    std::int32_t font = 0;
    bar->GetBurnLayout(*measure, size, box, b, caption, font);
    measure.reset();
    EXPECT_EQ(b.Width(), 100);
    EXPECT_EQ(b.Height(), 12);
    // Pixels are three packed bytes, so the offset is 3 * (y * 320 + x), and index 0 of the result
    // is red.
    auto at = [&](int x, int y) { return px + 3 * (std::int64_t(y) * 320 + x); };
    EXPECT_EQ(at(b.Left + 5, b.Top + 2)[0], 0);
    EXPECT_EQ(at(b.Left + 5, b.Bottom - 2)[0], 255);
    // the thick marker inverts what lies below, its squares are white
    EXPECT_EQ(at(210, 60)[0], 255 - 60);
    EXPECT_EQ(at(280, 60)[0], 255);
    // The grey image is burned without being filled first, so the 255 expected below relies on
    // Create giving zeroed pixels.
    TArray grey = TArray::Create(dtUInt8, 1, 320, 240);
    doc->Attachments()->Burn(grey);
    EXPECT_EQ(static_cast<std::uint8_t*>(grey.Data())[60 * 320 + 210], 255);  // inverted black
    grey.FreeData();
    colour.FreeData();
    // The bitmap services are global, so they are taken out again for the tests that follow.
    SetBitmapServices(nullptr);
}

}  // namespace
