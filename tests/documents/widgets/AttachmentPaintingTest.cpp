// Attachments drawn on Qt images through the image canvas: the dotted line
// profile, the crosshair in copy and XOR modes, a dropper disc, and burning
// through the attachment list with the Qt bitmap services.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "../DocumentsFixture.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "support/QtApplication.h"

using namespace doctest;

namespace {

class Painting : public DisplayedImage {
protected:
    void SetUp() override {
        TestApplication();
        DisplayedImage::SetUp();
        surface = QImage(100, 100, QImage::Format_BGR888);
        surface.fill(QColor(0, 100, 0));
    }
    template <class T>
    T* Make(const TGUID& Id) {
        if (!doc->Attachments()) doc->AddAttachments(std::span<const TGUID>(&Id, 1), false);
        auto* a = dynamic_cast<T*>(doc->Attachments()->GetReference(Id));
        return a ? a : dynamic_cast<T*>(doc->Attachments()->CreateAttachment(Id, false));
    }
    // Paints with a canvas on the surface that is finished afterwards.
    template <class F>
    void PaintOn(F&& Paint) {
        {
            TImageCanvas canvas(surface);
            viewer.CanvasOverride = &canvas;
            Paint();
            viewer.CanvasOverride = nullptr;
        }
    }

    QImage surface;
};

TEST_F(Painting, TheProfileIsDottedRedAndWhite) {
    auto* profile = Make<TLineProfile>(LineProfileClassId);
    profile->SetEndpoints({10, 50}, {90, 50});
    PaintOn([&] { profile->Paint(); });
    SaveScreenshot(surface, "documents-profile-dotted");
    int red = 0, white = 0;
    for (int x = 10; x < 90; ++x) {
        const QRgb p = surface.pixel(x, 50);
        red += p == qRgb(255, 0, 0);
        white += p == qRgb(255, 255, 255);
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 20);
    EXPECT_EQ(red + white, 80);
    EXPECT_EQ(surface.pixel(50, 49), qRgb(0, 100, 0));
}

TEST_F(Painting, TheCrosshairInCopyAndXorModes) {
    auto* cross = Make<TCrosshair>(CrosshairClassId);
    cross->SetEnabled(true);
    PaintOn([&] { cross->Paint(); });
    SaveScreenshot(surface, "documents-crosshair-copy");
    EXPECT_EQ(surface.pixel(50, 10), qRgb(255, 255, 0));
    EXPECT_EQ(surface.pixel(10, 50), qRgb(255, 255, 0));
    EXPECT_EQ(surface.pixel(56, 45), qRgb(255, 255, 0));  // a tick right of the centre
    EXPECT_EQ(surface.pixel(55, 45), qRgb(0, 100, 0));
    // XOR twice restores the picture
    surface.fill(QColor(0, 100, 0));
    const QImage before = surface.copy();
    cross->SetMode(pmXor);
    cross->SetColor(0xFFFFFF);
    PaintOn([&] { cross->Paint(); });
    SaveScreenshot(surface, "documents-crosshair-xor");
    EXPECT_EQ(surface.pixel(50, 10), qRgb(255, 155, 255));
    PaintOn([&] { cross->Paint(); });
    EXPECT_EQ(surface, before);
}

TEST_F(Painting, ADropperDiscIsInvertedAndErased) {
    auto* dropper = Make<TDropper>(DropperClassId);
    const QImage before = surface.copy();
    PaintOn([&] {
        dropper->MouseDown(50, 50, {});
        dropper->MouseMove(60, 50, {});
    });
    SaveScreenshot(surface, "documents-dropper-disc");
    EXPECT_EQ(surface.pixel(50, 50), qRgb(255, 155, 255));
    EXPECT_EQ(surface.pixel(58, 50), qRgb(255, 155, 255));
    EXPECT_EQ(surface.pixel(50, 30), qRgb(0, 100, 0));
    PaintOn([&] { dropper->MouseUp(60, 50, {}); });
    EXPECT_EQ(surface, before);
}

// A burnable test attachment that draws a filled square through the canvas of the bitmap.
class TSquare : public TTestAttachment {
public:
    using TTestAttachment::TTestAttachment;
    void Burn(TBitmap* Bitmap) override {
        auto canvas = BitmapServices()->BitmapCanvas(*Bitmap);
        canvas->Brush = TCanvasBrush{0xFFFFFF, bsSolid};
        canvas->FillRect({2, 2, 6, 6});
    }
};

TEST_F(Painting, TheListBurnsIntoGreyAndColourImages) {
    SetBitmapServices(&QtBitmapServices());
    TAttachmentList list(nullptr);
    auto* square = new TSquare(&RegionsClass, true);
    square->Burnable = true;
    square->SetOwner(&list);
    for (TDataType type : {dtUInt8, dtColor8}) {
        TArray image = TArray::Create(type, 1, 10, 10);
        list.Burn(image);
        const std::uint8_t* row = static_cast<const std::uint8_t*>(image.Data()) + 3 * image.XSize() * (type == dtColor8 ? 3 : 1);
        EXPECT_EQ(row[0], 0) << type;
        EXPECT_EQ(row[(type == dtColor8 ? 3 : 1) * 3], 255) << type;
        image.FreeData();
    }
    TArray wide = TArray::Create(dtUInt16, 1, 10, 10);
    list.Burn(wide);  // no bitmap of this type: unchanged
    EXPECT_EQ(static_cast<const std::uint16_t*>(wide.Data())[33], 0);
    wide.FreeData();
    SetBitmapServices(nullptr);
}

TEST_F(Painting, RegionsWithColouredOutlinesAndTheSelectedOnesHandles) {
    auto* rois = Make<TROIList>(ROIListClassId);
    ASSERT_NE(rois, nullptr);
    surface = QImage(200, 200, QImage::Format_BGR888);
    surface.fill(QColor(0, 100, 0));
    viewer.ShownImage.FreeData();
    viewer.ShownImage = TArray::Create(dtUInt8, 1, 100, 100);
    viewer.ZoomValue = 200;  // outlines at the centres of magnified pixels
    rois->AppendROI({10, 10, 40, 30});
    rois->AppendROI({50, 50, 90, 90});
    rois->AppendROI({15, 60, 35, 95});
    rois->SetRegion(0, TRegion{{10, 10, 40, 30}, 0x0000FF, false, ""});
    rois->SetRegion(2, TRegion{{15, 60, 35, 95}, 0xFFFF00, false, ""});
    rois->SetSelected(1);
    PaintOn([&] { rois->Paint(); });
    SaveScreenshot(surface, "documents-regions");
    auto rgb = [&](int x, int y) { return surface.pixelColor(x, y).rgb() & 0xFFFFFF; };
    // region 0 (device 20..79 × 20..59, moved by 1): dotted red and white along its top
    int red = 0, white = 0;
    for (int x = 21; x < 80; ++x) {
        red += rgb(x, 21) == 0xFF0000;
        white += rgb(x, 21) == 0xFFFFFF;
    }
    EXPECT_GT(red, 15);
    EXPECT_GT(white, 15);
    EXPECT_EQ(red + white, 59);
    // the selected region's handle at its top-left corner is a white square with a black outline
    EXPECT_EQ(rgb(101, 101), 0xFFFFFFu);
    EXPECT_EQ(rgb(101 - 4, 101 - 4), 0x000000u);
    EXPECT_EQ(rgb(5, 5), 0x006400u);  // the picture elsewhere stays
    EXPECT_NE(rgb(31, 121), 0x006400u);  // the cyan region is drawn
}

}  // namespace
