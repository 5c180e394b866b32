// Image attachments on a fake viewer: drag shapes, display settings, the line
// profile, the dropper, the crosshair and the camera metadata.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DocumentsFixture.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "display/DisplayUtils.h"
#include "documents/AttachmentSettings.h"
#include "documents/ProfileAttachments.h"
#include "documents/ViewerSettings.h"
#include "documents/ZorvikAttachment.h"

using namespace doctest;

namespace {

// A displayed image document with a 100 × 100 image on a fake viewer.
class ImageAttachments : public DisplayedImage {
protected:
    // The base SetUp has to run first, because doc, viewer and server come from it. The two
    // attachments are then added and the status texts cleared, so a test reads just the messages
    // it causes itself.
    void SetUp() override {
        DisplayedImage::SetUp();
        const TGUID ids[] = {ViewerSettingsClassId, LineProfileClassId};
        doc->AddAttachments(ids, true);
        list = doc->Attachments();
        status.clear();
    }
    // Finds an attachment the document already has. The dynamic_cast gives null for a null
    // reference as well as for an object of another type, so tests check the result where that
    // matters.
    template <class T>
    T* Get(const TGUID& Id) {
        return dynamic_cast<T*>(list->GetReference(Id));
    }
    // Creates an attachment instead of looking one up. The false asks for a non-local one; a class
    // may still decide otherwise, as the dropper does below.
    template <class T>
    T* Make(const TGUID& Id) {
        return dynamic_cast<T*>(list->CreateAttachment(Id, false));
    }
    // Rubber bands drawn (XOR ops) as (kind, first point, second point or rect corner) texts.
    std::vector<std::string> Bands() {
        std::vector<std::string> out;
        // The XOR pen picks out the rubber bands; what Paint draws in copy mode is left out of the
        // result.
        for (const auto& op : viewer.Canvas.Ops)
            if (op.Pen.Mode == pmXor) {
                // A line keeps its ends in Points, while other shapes are read from their
                // rectangle. Both become the same text form, so equal texts mean equal bands.
                const TPoint a = op.Kind == TRecordingCanvas::kLine ? op.Points[0] : TPoint{op.Rect.Left, op.Rect.Top};
                const TPoint b = op.Kind == TRecordingCanvas::kLine ? op.Points[1] : TPoint{op.Rect.Right, op.Rect.Bottom};
                out.push_back(std::to_string(a.x) + "," + std::to_string(a.y) + "-" + std::to_string(b.x) + "," +
                              std::to_string(b.y));
            }
        return out;
    }
    // Every band is drawn an even number of times: erased by an identical one.
    static bool AllErased(const std::vector<std::string>& bands) {
        // Counts equal band texts. Drawing the same shape twice with XOR restores the pixels, so
        // an odd count means a band still on the screen. An empty list passes as well, which is
        // why callers also look at the first band.
        std::map<std::string, int> n;
        for (const auto& b : bands) ++n[b];
        for (const auto& [k, v] : n)
            if (v % 2) return false;
        return true;
    }

    TAttachmentListInterface* list = nullptr;
    // A reference to the server's own list, not a copy: clearing it in SetUp empties the server's
    // messages, and later messages show up here at once.
    std::vector<std::string>& status = server.Status;
};

TEST_F(ImageAttachments, AdjustFollowsTheZoomAndNeedsADisplay) {
    auto* profile = Get<TLineProfile>(LineProfileClassId);
    ASSERT_NE(profile, nullptr);
    // The expected values fit the zoom divided by 200 without remainder: 150 gives 0, 399 gives 1
    // and 800 gives 4. That shifts a point from the corner of an enlarged pixel to its middle.
    for (auto [zoom, adjust] : std::vector<std::pair<int, int>>{{100, 0}, {150, 0}, {200, 1}, {399, 1}, {800, 4}}) {
        viewer.ZoomValue = zoom;
        EXPECT_EQ(profile->Adjust(), adjust) << zoom;
    }
    // The zoom is still 800 here, so the 0 that follows comes from hiding the attachment and not
    // from the zoom.
    profile->SetVisible(false);
    EXPECT_EQ(profile->Adjust(), 0);
    TPoint p{3, 3};
    EXPECT_FALSE(profile->IPtoDP(&p, 1));
    // Gives the profile a line with a real length. Without it the empty canvas after Paint would
    // prove nothing about visibility.
    profile->SetEndpoints({1, 1}, {9, 9});
    profile->Paint();
    EXPECT_TRUE(viewer.Canvas.Ops.empty());
    // without a window nothing is displayed either
    profile->SetVisible(true);
    // The profile is visible again at this point, which leaves the missing form as the reason for
    // the null viewer and the empty canvas.
    doc->SetForm(nullptr);
    EXPECT_EQ(profile->Viewer(), nullptr);
    profile->Paint();
    EXPECT_TRUE(viewer.Canvas.Ops.empty());
    doc->SetForm(FakeForm(doc));
}

TEST_F(ImageAttachments, ALineDragErasesEveryBandAndEndsInside) {
    auto* profile = Get<TLineProfile>(LineProfileClassId);
    viewer.ZoomValue = 200;
    // Records the end points sent with each shape event, so the test can tell how often the event
    // came and with which points.
    struct TShapes : TObject {
        std::vector<std::pair<TPoint, TPoint>> Seen;
        void Shape(TAttachmentInterface*, TPoint a, TPoint b, TShiftState) { Seen.push_back({a, b}); }
    } shapes;
    profile->OnShapeUpdate()->Add(&shapes, &TShapes::Shape);
    profile->MouseDown(150, 10, {});  // outside the image: no drag
    EXPECT_FALSE(profile->Dragging());
    profile->MouseDown(0, 0, {});
    profile->MouseMove(3, 4, {});
    // The length is measured in image pixels, not screen pixels: from (0, 0) to (3, 4) it is 5,
    // although the zoom is 200 %.
    EXPECT_EQ(status.back(), "5.0 pixels");
    profile->MouseMove(10, 10, {});
    profile->MouseMove(0, 0, {});  // back onto the start
    profile->MouseMove(500, 500, {});  // outside: nothing changes
    profile->MouseUp(500, 500, {});  // released outside: the last point inside
    EXPECT_EQ(status.back(), "");
    // One event for the whole drag: the three moves inside the image send none, the release does.
    ASSERT_EQ(shapes.Seen.size(), 1u);
    EXPECT_EQ(shapes.Seen[0].second, (TPoint{0, 0}));
    EXPECT_TRUE(AllErased(Bands()));
    // The drag from (0, 0) to (3, 4) is doubled by the zoom and moved by the adjust of 1: 0 × 2 +
    // 1 = 1, 3 × 2 + 1 = 7 and 4 × 2 + 1 = 9.
    EXPECT_EQ(Bands().front(), "1,1-7,9");  // at 200 % with the half-pixel adjust
    EXPECT_EQ(viewer.Canvas.Ops.front().Pen.Style, psDot);
    EXPECT_EQ(viewer.Canvas.Ops.front().Brush.Color, 0xFFFFFF);
    EXPECT_EQ(profile->Pt1(), (TPoint{0, 0}));  // a line of no length is not stored
    EXPECT_EQ(profile->Pt2(), (TPoint{0, 0}));
}

TEST_F(ImageAttachments, AClickEndsInExecuteWithEqualPointsAndNoBand) {
    auto* profile = Get<TLineProfile>(LineProfileClassId);
    // Stores a line beforehand, so the click has something to clear and the empty XML at the end
    // means something.
    profile->SetEndpoints({10, 10}, {50, 30});
    // Reset after the end points are set. The check on Modified at the end then concerns the click
    // alone.
    doc->SetModified(false);
    struct TShapes : TObject {
        int Count = 0;
        TPoint A, B;
        void Shape(TAttachmentInterface*, TPoint a, TPoint b, TShiftState) {
            ++Count;
            A = a;
            B = b;
        }
    } shapes;
    profile->OnShapeUpdate()->Add(&shapes, &TShapes::Shape);
    profile->MouseDown(20, 20, {});
    profile->MouseUp(20, 20, {});
    EXPECT_EQ(shapes.Count, 1);
    // Equal points are how a handler can tell a click from a drag.
    EXPECT_EQ(shapes.A, shapes.B);
    EXPECT_TRUE(Bands().empty());
    // The release clears the status text even though no length was ever shown, so exactly one
    // empty message arrives.
    EXPECT_EQ(status, (std::vector<std::string>{""}));
    EXPECT_TRUE(profile->XmlData()->Nodes.empty());  // the click cleared the line
    EXPECT_FALSE(doc->Modified());
}

TEST_F(ImageAttachments, TheProfileIsStoredAsGivenAndClippedWhereItIsDrawn) {
    auto* profile = Get<TLineProfile>(LineProfileClassId);
    profile->MouseDown(10, 10, {});
    profile->MouseMove(50, 30, {});
    profile->MouseUp(50, 30, {});
    PXmlNode e = profile->XmlData();
    ASSERT_EQ(e->Nodes.size(), 2u);
    EXPECT_EQ(e->Nodes[0]->Name, "P1");
    EXPECT_EQ(XmlGetText(XmlFindNode(e->Nodes[0], "x")), "10");
    EXPECT_EQ(XmlGetText(XmlFindNode(e->Nodes[1], "y")), "30");
    EXPECT_EQ(profile->Pt1(), (TPoint{10, 10}));
    EXPECT_EQ(profile->Pt2(), (TPoint{50, 30}));
    EXPECT_TRUE(doc->Modified());
    // painted in copy mode, red with white gaps
    viewer.Canvas.Ops.clear();
    profile->Paint();
    ASSERT_EQ(viewer.Canvas.Ops.size(), 1u);
    // Colours hold blue in the high byte and red in the low one, so 0x0000FF is red. The copy mode
    // sets this drawing apart from the XOR bands of a drag.
    EXPECT_EQ(viewer.Canvas.Ops[0].Pen, (TCanvasPen{0x0000FF, 1, psDot, pmCopy}));
    // A point outside the image (from a file, or left there by a rotation)
    // stays stored as it is; the line is drawn and sampled inside the image.
    profile->SetEndpoints({-5, 10}, {250, 99});
    // An image update is the moment at which stored points could be pulled into the image; the
    // next two checks show that they are not.
    doc->SignalImageUpdate();
    EXPECT_EQ(profile->Pt1(), (TPoint{-5, 10}));
    EXPECT_EQ(profile->Pt2(), (TPoint{250, 99}));
    TPoint a, b;
    // Each coordinate is limited by itself to 0 to 99: (-5, 10) becomes (0, 10) and (250, 99)
    // becomes (99, 99). The slope of the line may therefore change.
    profile->GetImageEndpoints(a, b);
    EXPECT_EQ(a, (TPoint{0, 10}));
    EXPECT_EQ(b, (TPoint{99, 99}));
    viewer.Canvas.Ops.clear();
    profile->Paint();
    ASSERT_EQ(viewer.Canvas.Ops.size(), 1u);
    for (TPoint p : viewer.Canvas.Ops[0].Points) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 100);
    }
    profile->Reset();
    EXPECT_TRUE(profile->XmlData()->Nodes.empty());
}

TEST_F(ImageAttachments, ACircleDraggedBackOntoItsCentreLeavesNothingBehind) {
    auto* dropper = Make<TDropper>(DropperClassId);
    ASSERT_NE(dropper, nullptr);
    EXPECT_TRUE(dropper->IsLocal());  // asked for a non-local one
    // A local attachment has no element in the document's XML. This is checked again after the
    // drag, since a finished shape must not add one either.
    EXPECT_EQ(XmlFindNode(XmlFindNode(doc->XmlData(), "attachments"), "dropper"), nullptr);
    // The distance between the two points is the radius, here 5 for (3, 4), and the rectangle
    // reaches that far from the centre on all four sides.
    EXPECT_EQ(dropper->GetCircleRect({0, 0}, {3, 4}), (TRect{-5, -5, 5, 5}));
    EXPECT_EQ(dropper->GetCircleRect({0, 0}, {1, 1}), (TRect{-1, -1, 1, 1}));  // 1.41 → 1
    dropper->MouseDown(20, 20, {});
    dropper->MouseMove(23, 24, {});
    EXPECT_EQ(status.back(), "5.0 pixels");
    dropper->MouseMove(20, 20, {});  // radius 0: a dot is drawn ...
    dropper->MouseUp(20, 20, {});    // ... and erased
    EXPECT_TRUE(AllErased(Bands()));
    EXPECT_EQ(viewer.Canvas.Ops.front().Pen.Style, psClear);
    // Centre 20 and radius 5 span 15 to 25; the right and bottom edges are given one further, at
    // 26.
    EXPECT_EQ(Bands().front(), "15,15-26,26");  // the square plus one pixel
    EXPECT_EQ(XmlFindNode(XmlFindNode(doc->XmlData(), "attachments"), "dropper"), nullptr);
}

TEST_F(ImageAttachments, ShapeLengthsDoNotOverflow) {
    auto* profile = Get<TLineProfile>(LineProfileClassId);
    // The squares add up to 10,000,000,000, which does not fit in 32 bits, so they must be summed
    // in a wider type.
    EXPECT_FLOAT_EQ(profile->GetShapeLength({0, 0}, {60000, 80000}), 100000.0f);
    // Here the difference of 4,000,000,000 is itself too large for a signed 32-bit integer.
    // Widening has to happen before the subtraction, not just before squaring.
    EXPECT_FLOAT_EQ(profile->GetShapeLength({-2000000000, 0}, {2000000000, 0}), 4e9f);
}

TEST_F(ImageAttachments, DisplaySettingsKeepOneElementAndFollowTheirViewer) {
    auto* settings = Get<TViewerSettings>(ViewerSettingsClassId);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->Actions(), (TAttachmentActionSet{aaList, aaDuplicate}));
    EXPECT_EQ(settings->Settings(), TDisplaySettings::Normal());
    PXmlNode node = XmlFindNode(doc->XmlData(), "attachments");
    // A foreign element in the same parent shows where the settings element ends up and that
    // writing it leaves its neighbour alone.
    XmlAddNode(node, "other");
    TDisplaySettings s = TDisplaySettings::Normal();
    s.SetBrightness(20);
    settings->SetSettings(s);
    s.SetContrast(-30);
    settings->SetSettings(s);
    // Two writes leave a single element, and it stands behind "other": a write replaces the
    // earlier element instead of adding to it.
    EXPECT_EQ(XmlCountNodes(node, "displaysettings"), 1);
    EXPECT_EQ(node->Nodes.back()->Name, "displaysettings");
    EXPECT_EQ(settings->Settings(), s);
    settings->ClearData(false);
    EXPECT_EQ(settings->Settings(), TDisplaySettings::Normal());
    // following the viewer while the window is open
    settings->AddFormEvents();
    viewer.DisplaySettings = s;
    // The settings take over what the viewer shows when its event arrives. They had just been
    // cleared to Normal, so the match with s must come from the viewer.
    viewer.Send(viewer.OnModeChange());
    EXPECT_EQ(settings->Settings(), s);
    TFakeViewer other;
    other.DisplaySettings = TDisplaySettings::Normal();
    viewer.OnLookUpChange()->Send(&other);  // another viewer's change: ignored
    EXPECT_EQ(settings->Settings(), s);
    settings->RemoveFormEvents();
    viewer.DisplaySettings = TDisplaySettings::Normal();
    // After RemoveFormEvents a change in the viewer no longer reaches the attachment, which keeps
    // the last settings it took over.
    viewer.Send(viewer.OnBalanceChange());
    EXPECT_EQ(settings->Settings(), s);
    // a local attachment keeps its element
    TViewerSettings local(true);
    local.SetSettings(s);
    EXPECT_TRUE(local.XmlData()->Nodes.empty());
    // unreadable parts read as Normal
    PXmlNode e = settings->XmlData();
    XmlClearNodes(e);
    XmlAddNode(e, "brightness", "lots");
    EXPECT_EQ(settings->Settings().GetChannelBrightness(ccWhite), 0);
}

TEST_F(ImageAttachments, TheCrosshairCrossesWithTicks) {
    auto* cross = Make<TCrosshair>(CrosshairClassId);
    ASSERT_NE(cross, nullptr);
    EXPECT_FALSE(cross->Enabled());
    EXPECT_EQ(cross->Mode(), pmCopy);
    EXPECT_EQ(cross->Color(), 0x0000FFFF);
    cross->SetEnabled(true);
    viewer.Canvas.Ops.clear();
    cross->Paint();
    const auto& ops = viewer.Canvas.Ops;
    ASSERT_GE(ops.size(), 3u);
    // In a 100 × 100 image the lines cross at 50 and run from 0 to 99. They are drawn before the
    // ticks, so the ticks start at index 2.
    EXPECT_EQ(ops[0].Points, (std::vector<TPoint>{{50, 0}, {50, 99}}));
    EXPECT_EQ(ops[1].Points, (std::vector<TPoint>{{0, 50}, {99, 50}}));
    std::vector<int> right;
    // Picks the ticks on the right arm of the horizontal line: vertical strokes that start 8 above
    // the centre line, at 50 - 8 = 42, and lie right of x = 50.
    for (const auto& op : ops)
        if (op.Points[0].x == op.Points[1].x && op.Points[0].y == 42 && op.Points[0].x > 50) right.push_back(op.Points[0].x);
    ASSERT_FALSE(right.empty());
    // The first tick lies 6.25 from the centre, an eighth of the 50 pixels of the arm; 56.25 is
    // drawn at 56.
    EXPECT_EQ(right.front(), 56);  // 56.25
    EXPECT_EQ(ops[2].Points[1].y - ops[2].Points[0].y, 17);  // 2 × 8 + 1
    cross->SetTickCount(0);
    viewer.Canvas.Ops.clear();
    cross->Paint();
    EXPECT_EQ(viewer.Canvas.Ops.size(), 2u);
    cross->SetTickCount(2000000000);  // ticks closer than a pixel: one per pixel at most
    viewer.Canvas.Ops.clear();
    cross->Paint();
    // With one tick per pixel each arm has 49: columns or rows 51 to 99 on one side of the centre
    // and 1 to 49 on the other. The 2 stands for the crossing lines.
    EXPECT_EQ(viewer.Canvas.Ops.size(), 2u + 49 + 49 + 49 + 49);
    // clicks
    cross->MouseDown(10, 20, {});
    EXPECT_EQ(cross->Target(), (TPoint{10, 20}));
    cross->MouseDown(500, 20, {});
    EXPECT_EQ(cross->Target(), (TPoint{10, 20}));
    cross->MouseDown(30, 30, {ssShift});
    EXPECT_EQ(cross->Target(), (TPoint{-1, -1}));
    // Sets a target again, because the Shift click has just removed it and the Ctrl click could
    // not be seen to do anything.
    cross->SetTarget({5, 5});
    cross->MouseDown(30, 30, {ssCtrl});
    EXPECT_EQ(cross->Target(), (TPoint{-1, -1}));
    // a pen mode setting out of range draws in copy mode
    ReticleSettings().DefaultMode = 99;
    TCrosshair odd(true);
    EXPECT_EQ(odd.Mode(), pmCopy);
    // These settings are global, so the out-of-range mode must not be left behind for other tests.
    ReticleSettings() = {};
}

// A camera-state record that counts how often it is freed.
class TRecord : public TZorvikMetadataInterface {
public:
    explicit TRecord(int* Freed, std::int32_t Bits = 12) : FFreed(Freed), FBits(Bits) {}
    // Counts through a pointer to the test's own variable, which must therefore outlive the
    // record.
    ~TRecord() override { ++*FFreed; }
    std::string Component() const override { return FComponent; }
    void SetComponent(const std::string& AValue) override { FComponent = AValue; }
    const TZorvikMetadataParamList& Params() const override { return FParams; }
    std::int32_t PixelDimension() const override { return 6450; }
    std::int32_t Binning() const override { return 2; }
    std::int32_t ADCBits() const override { return FBits; }
    // Writes the component name as an attribute, enough for a record to be found under its name
    // once the XML has been read back.
    void EncodeXML(TXmlNode* Root) const override { XmlAddAttr(XmlAddNode(Root, "camera-state"), "component", FComponent); }
    void DecodeXML(TXmlNode*) override {}

private:
    int* FFreed;
    std::int32_t FBits;
    std::string FComponent;
    TZorvikMetadataParamList FParams;
};

TEST_F(ImageAttachments, CameraMetadataRecordsByComponent) {
    auto* meta = Make<TZorvikAttachment>(ZorvikAttachmentClassId);
    ASSERT_NE(meta, nullptr);
    // With no record held the attachment answers with defaults: 0 for the pixel dimension, 1 for
    // binning and 16 bits.
    EXPECT_EQ(meta->PixelDimension(), 0);
    EXPECT_EQ(meta->Binning(), 1);
    EXPECT_EQ(meta->ADCBits(), 16);
    int freed = 0;
    auto* first = new TRecord(&freed);
    // The attachment takes ownership of the record. From here on it is freed by being replaced or
    // removed, never by the test.
    meta->SetMetadata("Settings", first);
    auto* second = new TRecord(&freed, 14);
    meta->SetMetadata("  settings ", second);  // the same component: replaces
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(second->Component(), "  settings ");
    EXPECT_EQ(meta->ADCBits(), 14);
    EXPECT_EQ(meta->GetMetadata("SETTINGS"), second);  // stored untrimmed, found trimmed
    // The record is already held, so it is renamed and not freed: one component remains and the
    // count of freed records stays at 1.
    meta->SetMetadata("Other", second);  // held under another name: moves
    EXPECT_EQ(meta->MetadataComponents().size(), 1u);
    EXPECT_EQ(freed, 1);
    // Null means remove, and removing a name that is not held does nothing.
    meta->SetMetadata("nothing", nullptr);
    EXPECT_EQ(meta->MetadataComponents().size(), 1u);
    meta->SetMetadata("a", new TRecord(&freed));
    meta->Encode();
    EXPECT_EQ(XmlCountNodes(meta->XmlData(), "camera-state"), 2);
    // Clears the XML but not the records, so the next Encode can write both elements again.
    meta->ClearData(false);
    EXPECT_TRUE(meta->XmlData()->Nodes.empty());
    meta->Encode();  // the records are still there
    EXPECT_EQ(XmlCountNodes(meta->XmlData(), "camera-state"), 2);
    // Removes the record stored as "Other", as upper and lower case do not matter, and frees it.
    // No Encode follows, so its element is still in the XML.
    meta->SetMetadata("OTHER", nullptr);
    EXPECT_EQ(freed, 2);
    // reading back: other children are ignored, records come in order
    PXmlNode e = meta->XmlData();
    XmlAddNode(e, "notes", "x");
    // Sync builds the records anew from the XML. It frees the last one, "a", and brings back
    // "Other" as well, whose element outlived its record.
    meta->Sync();
    EXPECT_EQ(freed, 3);
    ASSERT_EQ(meta->MetadataComponents().size(), 2u);
    EXPECT_EQ(meta->MetadataComponents()[0]->Component(), "Other");
    EXPECT_EQ(meta->MetadataComponents()[1]->Component(), "a");
    EXPECT_EQ(meta->GetMetadata("other"), meta->MetadataComponents()[0]);
}

}  // namespace
