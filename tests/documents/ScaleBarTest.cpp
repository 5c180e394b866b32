// The scale bar: calibration, layout, the scale tool and the markers, on a
// fake viewer with a recording canvas (6 pixels a character, 13 high).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "DocumentsFixture.h"
#include "documents/AttachmentSettings.h"
#include "documents/ScaleBar.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Format.h"

using namespace doctest;

namespace {

// Create takes no position, so it is set afterwards. Here pixels image pixels stand for units
// units and the bar is bar units long: (100, 10, 50, "mm") makes 100 pixels 10 mm and the bar 50
// mm.
TScaleInfo Calibration(double pixels, double units, double bar, const char* unit, std::int32_t position = 2) {
    TScaleInfo I = TScaleInfo::Create(pixels, units, bar, unit, "");
    I.FBarPosition = position;
    return I;
}

// Works on a scale bar attached to the fixture's document, so a test can see a call's effect in
// the XML, on the recording canvas and in the modified flag. The expected coordinates rest on an
// image of 100 × 100 pixels unless a test puts in its own.
class ScaleBar : public DisplayedImage {
protected:
    void SetUp() override {
        // Texts such as "5.0 pixels" are compared literally, so the separators are fixed here
        // instead of being left to the settings in force.
        TFormatSettings fs = FormatSettings();
        fs.DecimalSeparator = '.';
        fs.ThousandSeparator = ',';
        SetFormatSettings(fs);
        DisplayedImage::SetUp();
        const TGUID ids[] = {ViewerSettingsClassId};
        doc->AddAttachments(ids, true);
        bar = dynamic_cast<TScaleBar*>(doc->Attachments()->CreateAttachment(ScaleBarClassId, false));
        ASSERT_NE(bar, nullptr);
        doc->SetModified(false);
    }
    void TearDown() override {
        // The hook is global and a test's lambda captures its locals by reference, so it must not
        // outlive the test.
        ScaleInfoEditor() = nullptr;
        DisplayedImage::TearDown();
    }
    std::vector<std::string> Children(PXmlNode n) {
        std::vector<std::string> out;
        for (PXmlNode c : n->Nodes) out.push_back(c->Name);
        return out;
    }
    // XOR drawings by their first point and kind; every one must come in pairs.
    bool AllXorErased() {
        // Drawing the same shape twice in XOR mode restores the pixels, so an even count for each
        // key means nothing is left on screen. With no XOR drawing at all the answer is true,
        // which is why the test that moves a marker also checks XorCount.
        std::map<std::string, int> n;
        for (const auto& op : viewer.Canvas.Ops)
            if (op.Pen.Mode == pmXor) {
                std::string key = std::to_string(op.Kind);
                for (TPoint p : op.Points) key += ":" + std::to_string(p.x) + "," + std::to_string(p.y);
                key += ":" + std::to_string(op.Rect.Left) + "," + std::to_string(op.Rect.Top);
                ++n[key];
            }
        for (const auto& [k, v] : n)
            if (v % 2) return false;
        return true;
    }
    int XorCount() {
        int n = 0;
        for (const auto& op : viewer.Canvas.Ops) n += op.Pen.Mode == pmXor;
        return n;
    }

    TScaleBar* bar = nullptr;
};

TEST_F(ScaleBar, CalibrationIsStoredBeforeTheMarkersAndCleared) {
    EXPECT_TRUE(bar->Info().IsNull());
    // The marker goes in before the calibration, so SetInfo has to put its elements ahead of a
    // scalemarkers element that already exists.
    bar->AddMarker(TLine::Create(1, 1, 5, 5));
    bar->SetInfo(Calibration(100, 10, 50, "mm"));
    PXmlNode e = bar->XmlData();
    EXPECT_EQ(Children(e), (std::vector<std::string>{"pixellength", "unitlength", "unitname", "barunits",
                                                     "barposition", "showtext", "showbar", "scalemarkers"}));
    EXPECT_EQ(bar->Count(), 1);
    EXPECT_EQ(bar->Info().FUnitName, "mm");
    bar->ClearScaleBar(false);  // the calibration only
    EXPECT_TRUE(bar->Info().IsNull());
    EXPECT_EQ(bar->Count(), 1);
    bar->SetInfo(Calibration(100, 10, 50, "mm"));
    bar->ClearData(false);  // both
    EXPECT_TRUE(bar->Info().IsNull());
    EXPECT_EQ(bar->Count(), 0);
    bar->SetInfo(Calibration(100, 10, 50, "mm"));
    doc->SetModified(false);
    bar->Reset();
    EXPECT_TRUE(bar->Info().IsNull());
    EXPECT_TRUE(doc->Modified());
    // a local scale bar keeps its element as it was
    TScaleBar local(true);
    local.SetInfo(Calibration(100, 10, 50, "mm"));
    EXPECT_TRUE(local.Info().IsNull());
}

TEST_F(ScaleBar, SetBarLengthZeroHidesTheBarForGood) {
    bar->SetInfo(Calibration(2, 1, 100, "um"));
    // A length of 0 is not stored: the 100 units stay and the show flag goes off. A later length
    // of 50 replaces the units but does not switch the flag on again.
    bar->SetBarLength(0);
    EXPECT_FALSE(bar->Info().FShowBar);
    EXPECT_EQ(bar->Info().FBarUnits, 100);
    bar->SetBarLength(50);
    EXPECT_EQ(bar->Info().FBarUnits, 50);
    EXPECT_FALSE(bar->Info().FShowBar);
    EXPECT_TRUE(doc->Modified());
}

TEST_F(ScaleBar, LayoutsOnScreen) {
    TRect box, b, caption;
    // 200 units at 2 pixels a unit at 50 %: 200 × 12
    bar->SetInfo(Calibration(2, 1, 200, "um", 0));
    // 200 units × 2 pixels × 0.5 gives the 200 pixels checked below, while the height stays 12 at
    // this zoom. The left margin is 2.5, cut to 2.
    viewer.ZoomValue = 50;
    bar->GetBarLayout(box, b, caption);
    EXPECT_EQ(b.Width(), 200);
    EXPECT_EQ(b.Height(), 12);
    EXPECT_EQ(b.Left, 2);  // 5 % of the zoomed width 50
    // the four positions and an invalid one
    viewer.ZoomValue = 100;
    bar->SetInfo(Calibration(2, 1, 5, "nm", 3));  // a bar of 10 pixels
    bar->GetBarLayout(box, b, caption);
    EXPECT_EQ(box.Left, 5);     // 5 % of 100
    EXPECT_EQ(box.Bottom, 95);  // 95 % of 100
    const std::string text = bar->Info().GetBarText();
    EXPECT_EQ(text, "5 nm");
    // Four characters of 6 pixels make 24, more than the bar's 10, so the caption sets the width
    // of the box and the bar is centred in it, its left at 5 + 7 = 12.
    EXPECT_EQ(caption.Width(), 24);  // the caption is wider than the bar
    EXPECT_EQ(caption.Left, box.Left);
    EXPECT_EQ(b.Left, box.Left + (24 - 10) / 2);
    EXPECT_EQ(caption.Top, b.Bottom + 4);
    EXPECT_EQ(box.Height(), 12 + 4 + 13);
    bar->SetInfo(Calibration(2, 1, 5, "nm", 1));
    bar->GetBarLayout(box, b, caption);
    EXPECT_EQ(box.Right, 95);
    EXPECT_EQ(box.Top, 5);
    bar->SetInfo(Calibration(2, 1, 5, "nm", 4));
    bar->GetBarLayout(box, b, caption);
    EXPECT_EQ(box, TRect());
    // with an invalid position the markers are still painted
    bar->AddMarker(TLine::Create(10, 10, 40, 50));
    viewer.Canvas.Ops.clear();
    bar->Paint();
    ASSERT_FALSE(viewer.Canvas.Ops.empty());
    // The first thing drawn is the marker's line, so no bar came before it, although the lengths
    // of this calibration could be painted.
    EXPECT_EQ(viewer.Canvas.Ops[0].Kind, TRecordingCanvas::kLine);
    // unpaintable calibrations paint no bar and raise nothing
    for (TScaleInfo I : {Calibration(0, 1, 20, "nm"), Calibration(1, 0, 20, "nm"),
                         Calibration(std::nan(""), 1, 20, "nm"), Calibration(1, 1, INFINITY, "nm")}) {
        // Each of the four spoils the scale in its own way: no pixels, no units to divide by, a
        // value that is no number, and an endless bar.
        bar->SetInfo(I);
        EXPECT_NO_THROW(bar->GetBarLayout(box, b, caption));
        EXPECT_EQ(b, TRect());
    }
}

TEST_F(ScaleBar, TheCaptionIsDrawnAtTheSizeItWasMeasured) {
    // These settings are shared between tests, so the last line puts the defaults back. The checks
    // in between are EXPECTs, which let the test run on to it.
    CalibrationSettings().ScaleTextSize = 11;
    bar->SetInfo(Calibration(2, 1, 40, "um", 0));
    viewer.Canvas.Ops.clear();
    bar->Paint();
    bool text = false;
    for (const auto& op : viewer.Canvas.Ops)
        if (op.Kind == TRecordingCanvas::kText) {
            text = true;
            EXPECT_EQ(op.Font.Size, 11);
            EXPECT_EQ(op.Font.Name, "DejaVu Sans");
        }
    EXPECT_TRUE(text);
    CalibrationSettings() = {};
}

TEST_F(ScaleBar, BurnedSizesGrowWithTheImage) {
    // Both arguments are read and written: they carry the normal sizes in and the sizes to use
    // back. On the 100 × 100 image they return unchanged.
    std::int32_t h = 12, f = 8;
    bar->GetAutoSizes(h, f);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(f, 8);
    viewer.ShownImage.FreeData();
    viewer.ShownImage = TArray::Create(dtUInt8, 1, 10, 2000);
    // Set again because the call may have written to both. For an image 2000 pixels high the
    // results are 2000 / 40 and 2000 / 80.
    h = 12, f = 8;
    bar->GetAutoSizes(h, f);
    EXPECT_EQ(h, 50);
    EXPECT_EQ(f, 25);
}

TEST_F(ScaleBar, TheScaleToolCalibratesThroughTheDialog) {
    bar->SetInfo(Calibration(1, 1, 10, "um"));
    std::vector<double> asked;
    // The hook captures this by reference, so changing it between drags changes the dialog's
    // reply: 2 cancels and 1 accepts.
    int answer = 2;
    ScaleInfoEditor() = [&](TAgentInterface* agent, TScaleInfo& I) {
        EXPECT_EQ(agent, doc);
        asked.push_back(I.FPixelLength);
        I.FUnitLength = 7;
        return answer;
    };
    // From (0, 0) to (30, 40) is the root of 900 + 1600, so the dialog is offered 50 pixels.
    auto drag = [&](TShiftState keys) {
        bar->MouseDownEx(0, 0, 0, 0, keys, ScaleBarClassId);
        bar->MouseMoveEx(30, 40, 0, 0, keys, ScaleBarClassId);
        bar->MouseUpEx(30, 40, 0, 0, keys, ScaleBarClassId);
    };
    drag({});  // cancelled: nothing stored
    EXPECT_EQ(asked, (std::vector<double>{50}));
    EXPECT_EQ(bar->Info().FUnitLength, 1);
    answer = 1;
    drag({});
    EXPECT_EQ(bar->Info().FUnitLength, 7);
    EXPECT_EQ(bar->Info().FPixelLength, 50);
    EXPECT_TRUE(doc->Modified());
    // Alt measures in units and opens nothing
    server.Status.clear();
    bar->MouseDownEx(0, 0, 0, 0, {ssAlt}, ScaleBarClassId);
    bar->MouseMoveEx(30, 40, 0, 0, {ssAlt}, ScaleBarClassId);
    // The accepted dialog made 50 pixels stand for 7 um, so this drag of 50 pixels reads 7.0 um.
    EXPECT_EQ(server.Status.back(), Format("%.1f %s", {50 * 7 / 50.0, "um"}));
    bar->MouseUpEx(30, 40, 0, 0, {ssAlt}, ScaleBarClassId);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(bar->EnableStatus());
    // Ctrl-click and double-click open the dialog on the calibration as it is
    bar->MouseDownEx(5, 5, 0, 0, {ssCtrl}, ScaleBarClassId);
    bar->MouseDownEx(5, 5, 0, 0, {ssDouble}, ScaleBarClassId);
    EXPECT_EQ(asked, (std::vector<double>{50, 50, 50, 50}));
    EXPECT_FALSE(bar->Dragging());
    EXPECT_EQ(bar->Cursor(), CursorScale);
    bar->SetSubTool(MarkerToolId);
    EXPECT_EQ(bar->Cursor(), CursorMarker);
    bar->SetSubTool(LineProfileClassId);  // not served: unchanged
    EXPECT_EQ(bar->SubTool(), MarkerToolId);
}

TEST_F(ScaleBar, MarkersStoredFormTextAndLabels) {
    // The marker is exactly 5 pixels long (3-4-5 triangle). Uncalibrated it is shown in pixels;
    // with 100 pixels to 10 mm it becomes 5 × 10 / 100 = 0.5 mm.
    const std::int32_t i = bar->AddMarker(TLine::Create(0, 0, 3, 4));
    EXPECT_EQ(i, 0);
    PXmlNode line = bar->XmlMarkerData()->Nodes[0];
    EXPECT_EQ(line->Name, "line");
    EXPECT_EQ(Children(line), (std::vector<std::string>{"x1", "y1", "x2", "y2"}));
    EXPECT_EQ(XmlGetAttr(line, "selected", ""), "1");
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(bar->MarkerText(0), "5.0 pixels");
    bar->SetInfo(Calibration(100, 10, 50, "mm"));
    EXPECT_EQ(bar->MarkerText(0), "0.5 mm");
    bar->SetMarkerLabelVisible(0, false);
    EXPECT_EQ(XmlGetAttr(line, "label", ""), "0");
    EXPECT_EQ(bar->GetMarkerLabelRect(0), TRect());
    bar->SetMarkerLabelVisible(0, true);
    EXPECT_FALSE(XmlHasAttr(line, "label"));
    // centred on the marker's middle (1.5, 2): "0.5 mm" is 36 × 13
    const TRect r = bar->GetMarkerLabelRect(0);
    EXPECT_EQ(r, (TRect{-16, -4, 20, 9}));  // 1.5 - 18 = -16.5 → -16; 2 - 6.5 = -4.5 → -4
    // An index out of range gives an empty text and a null line and does not raise.
    EXPECT_EQ(bar->MarkerText(5), "");
    EXPECT_EQ(bar->Marker(5).IsNull(), true);
}

TEST_F(ScaleBar, DrawingMovingResizingAndKeys) {
    const TGUID marker = MarkerToolId;
    // a new marker, released outside the image: its end stays inside
    bar->MouseDownEx(10, 10, 0, 0, {}, marker);
    bar->MouseMoveEx(50, 50, 0, 0, {}, marker);
    bar->MouseMoveEx(60, 50, 0, 0, {}, marker);
    bar->MouseUpEx(150, 50, 0, 0, {}, marker);
    ASSERT_EQ(bar->Count(), 1);
    // The last column of an image 100 pixels wide is 99, so the release at 150 is pulled back to
    // it.
    EXPECT_EQ(bar->Marker(0).GetPtB(), (TPoint{99, 50}));
    EXPECT_TRUE(AllXorErased());
    doc->SignalImageUpdate();  // clipping keeps it
    EXPECT_EQ(bar->Count(), 1);
    // a second one, with Ctrl: its label hidden
    bar->MouseDownEx(10, 80, 0, 0, {ssCtrl}, marker);
    bar->MouseMoveEx(40, 80, 0, 0, {ssCtrl}, marker);
    bar->MouseUpEx(40, 80, 0, 0, {ssCtrl}, marker);
    ASSERT_EQ(bar->Count(), 2);
    EXPECT_FALSE(bar->MarkerLabelVisible(1));
    EXPECT_EQ(bar->Selected(), 1);
    // hit testing and cursors
    EXPECT_TRUE(bar->HitTest(25, 80, 0, 0, {}, marker));
    EXPECT_FALSE(bar->HitTest(25, 80, 0, 0, {}, ScaleBarClassId));
    EXPECT_EQ(bar->HitCursor(25, 80, 0, 0, {}, marker), CursorDrag);
    EXPECT_EQ(bar->HitCursor(10, 80, 0, 0, {}, marker), CursorSizeNESW);
    EXPECT_EQ(bar->HitCursor(50, 30, 0, 0, {}, TGUID()), 0);       // only the selected one with no tool
    EXPECT_EQ(bar->HitCursor(25, 80, 0, 0, {}, ScaleBarClassId), 0);
    // a click on the selected marker without movement changes nothing
    doc->SetModified(false);
    const std::string before = XmlWriteToString(bar->XmlData(), false);
    bar->MouseDownEx(25, 80, 0, 0, {}, marker);
    bar->MouseUpEx(25, 80, 0, 0, {}, marker);
    EXPECT_EQ(XmlWriteToString(bar->XmlData(), false), before);
    EXPECT_FALSE(doc->Modified());
    // moving marker 0: it leaves and comes back last, selected, inside the image
    viewer.Canvas.Ops.clear();
    // Marker 0 runs from (10, 10) to (99, 50). At x = 54 its y is 10 + 44 × 40 / 89, about 29.8,
    // so the press lands on it.
    bar->MouseDownEx(54, 30, 0, 0, {}, marker);  // on marker 0: selects and grabs it
    bar->MouseMoveEx(54, 40, 0, 0, {}, marker);
    // 41 pixels to the right would take the marker's end from 99 to 140; it has to stop at the
    // edge.
    bar->MouseMoveEx(95, 40, 0, 0, {}, marker);
    bar->MouseUpEx(95, 40, 0, 0, {}, marker);
    EXPECT_TRUE(AllXorErased());
    EXPECT_GT(XorCount(), 0);
    ASSERT_EQ(bar->Count(), 2);
    EXPECT_EQ(bar->Selected(), 1);
    const TLine moved = bar->Marker(1);
    EXPECT_TRUE(moved.IsInside(TRect{0, 0, 100, 100}));
    EXPECT_EQ(moved.BoundingRect().Right, 99);
    doc->SignalImageUpdate();
    EXPECT_EQ(bar->Count(), 2);
    // resizing the selected marker by its end A
    const TLine m = bar->Marker(1);
    bar->MouseDownEx(m.FX1, m.FY1, 0, 0, {}, marker);
    bar->MouseMoveEx(5, 5, 0, 0, {}, marker);
    bar->MouseUpEx(5, 5, 0, 0, {}, marker);
    EXPECT_EQ(bar->Marker(1).GetPtA(), (TPoint{5, 5}));
    EXPECT_EQ(bar->Marker(1).GetPtB(), m.GetPtB());
    // keys: arrows move the selection with the marker tool, Delete works with any but the scale tool
    std::uint16_t key = 37;
    bar->KeyDownEx(key, {}, marker);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(bar->Selected(), 0);
    key = 37;
    bar->KeyDownEx(key, {}, TGUID());  // arrows only with the marker tool
    EXPECT_EQ(key, 37);
    key = 46;
    bar->KeyDownEx(key, {}, ScaleBarClassId);
    EXPECT_EQ(bar->Count(), 2);
    // The key still holds 46, because the scale tool left it alone; with no tool the same key
    // deletes.
    bar->KeyDownEx(key, {}, TGUID());
    EXPECT_EQ(bar->Count(), 1);
    key = 8;
    bar->KeyDownEx(key, {}, TGUID());  // Backspace only with the marker tool
    EXPECT_EQ(bar->Count(), 1);
    bar->KeyDownEx(key, {}, marker);
    EXPECT_EQ(bar->Count(), 0);
}

TEST_F(ScaleBar, OneMarkerWithoutMultiAndClippingToASmallerImage) {
    for (int i = 0; i < 3; ++i) bar->AddMarker(TLine::Create(10 * i, 10, 10 * i + 5, 60));
    bar->SetEnableMulti(false);
    ASSERT_EQ(bar->Count(), 1);
    EXPECT_EQ(bar->Marker(0).FX1, 0);
    bar->MouseDownEx(50, 50, 0, 0, {}, MarkerToolId);
    bar->MouseMoveEx(70, 70, 0, 0, {}, MarkerToolId);
    bar->MouseUpEx(70, 70, 0, 0, {}, MarkerToolId);
    ASSERT_EQ(bar->Count(), 1);  // the new marker replaced the old one
    EXPECT_EQ(bar->Marker(0).GetPtA(), (TPoint{50, 50}));
    bar->SetEnableMulti(true);
    bar->AddMarker(TLine::Create(1, 1, 20, 20));
    viewer.ShownImage.FreeData();
    viewer.ShownImage = TArray::Create(dtUInt8, 1, 40, 40);
    // The image is now 40 × 40. The marker from (50, 50) to (70, 70) lies wholly outside and is
    // dropped; the one ending at (20, 20) fits and stays.
    doc->SignalImageUpdate();
    ASSERT_EQ(bar->Count(), 1);
    EXPECT_EQ(bar->Marker(0).GetPtB(), (TPoint{20, 20}));
}

TEST_F(ScaleBar, ADamagedCoordinateRaisesToReadersButIsSkippedElsewhere) {
    bar->AddMarker(TLine::Create(1, 1, 20, 20));
    bar->AddMarker(TLine::Create(30, 30, 60, 60));
    XmlSetText(XmlFindNode(bar->XmlMarkerData()->Nodes[0], "x2"), "2O");
    EXPECT_THROW(bar->Marker(0), EConvertError);
    viewer.Canvas.Ops.clear();
    EXPECT_NO_THROW(bar->Paint());
    EXPECT_FALSE(viewer.Canvas.Ops.empty());
    // (45, 45) is the middle of the second marker: the search has to get past the damaged first
    // one.
    EXPECT_TRUE(bar->HitTest(45, 45, 0, 0, {}, MarkerToolId));
    EXPECT_NO_THROW(bar->ClipToImage());
    EXPECT_EQ(bar->Count(), 2);
}

}  // namespace

namespace {
// A one-pixel image with markers drawn, moved and resized far outside it.
TEST_F(ScaleBar, OnePixelImageMarkersDraggedFarOutsideStayInside) {
    viewer.ShownImage.FreeData();
    viewer.ShownImage = TArray::Create(dtUInt8, 1, 1, 1);
    doc->SignalImageUpdate();
    const TGUID marker = MarkerToolId;
    // 2^40 does not fit in 32 bits, so the coordinates have to be limited before they are stored
    // as such. The sole valid point of this image is (0, 0).
    const NativeInt far = NativeInt(1) << 40;
    bar->MouseDownEx(0, 0, 0, 0, {}, marker);
    bar->MouseMoveEx(far, -far, 0, 0, {}, marker);
    bar->MouseUpEx(INT32_MAX, INT32_MIN, 0, 0, {}, marker);
    bar->MouseDownEx(0, 0, 0, 0, {}, marker);
    bar->MouseMoveEx(INT32_MIN, INT32_MAX, 0, 0, {}, marker);
    bar->MouseUpEx(-far, far, 0, 0, {}, marker);
    for (std::int32_t i = 0; i < bar->Count(); ++i) EXPECT_TRUE(bar->Marker(i).IsInside(TRect{0, 0, 1, 1}));
    // These two come in without the mouse. The first spans 2^32 - 1 in each direction, more than a
    // 32-bit difference can hold, and measuring, painting and dragging must survive that.
    bar->AddMarker(TLine::Create(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    bar->AddMarker(TLine::Create(INT32_MAX, 0, INT32_MAX, 0));
    for (std::int32_t i = 0; i < bar->Count(); ++i) bar->MarkerText(i);
    bar->Paint();
    bar->SetSelected(bar->Count() - 1);
    bar->MouseDownEx(0, 0, 0, 0, {}, marker);
    bar->MouseMoveEx(far, far, 0, 0, {}, marker);
    bar->MouseUpEx(far, far, 0, 0, {}, marker);
    doc->SignalImageUpdate();
    for (std::int32_t i = 0; i < bar->Count(); ++i) EXPECT_TRUE(bar->Marker(i).IsInside(TRect{0, 0, 1, 1}));
    // 1e-300 / 1e300 underflows to 0 pixels a unit, and the reverse quotient overflows to
    // infinity. The next two calibrations give 0 / 0 and a quotient with NaN; the calls just have
    // to finish without an exception.
    bar->SetInfo(Calibration(1e-300, 1e300, 1e300, "um"));
    bar->Paint();
    bar->SetInfo(Calibration(0, 0, 0, ""));
    bar->Paint();
    bar->SetInfo(Calibration(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1, "um"));
    bar->Paint();
    for (std::int32_t i = 0; i < bar->Count(); ++i) bar->MarkerText(i);
}
}  // namespace
