// Regions of interest: their stored form, editing with the mouse and keys on
// a fake viewer with a recording canvas, and damaged elements from files.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DocumentsFixture.h"
#include "core/ColorIdents.h"
#include "core/VirtualKeys.h"
#include "documents/AttachmentSettings.h"
#include "documents/ROIList.h"
#include "platform/base/Exceptions.h"

using namespace doctest;

namespace {

// A colour with a known name is written as that name, others as $ and eight hex digits, so
// 0x123456 gives $00123456. A high byte of FF alone does not earn a name: 0xFF00000F has one,
// 0xFF000019 does not.
TEST(ColorIdents, EveryTextWrittenReadsBack) {
    struct Case {
        TColor color;
        const char* text;
    } cases[] = {{0x0000FF, "clRed"},           {0, "clBlack"},        {0xFFFFFF, "clWhite"},
                 {0x123456, "$00123456"},       {0xC0DCC0, "clMoneyGreen"}, {TColor(0xFF00000F), "clBtnFace"},
                 {0x1FFFFFFF, "clNone"},         {0x20000000, "clDefault"}, {TColor(0xFF000019), "$FF000019"},
                 {TColor(0x80000000), "$80000000"}, {0x00ABCDEF, "$00ABCDEF"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        // No case uses 7, so a conversion that reports success without storing a value is caught.
        TColor back = 7;
        ASSERT_TRUE(TryStringToColor(c.text, back)) << c.text;
        EXPECT_EQ(back, c.color) << c.text;
    }
    TColor v = 7;
    EXPECT_TRUE(TryStringToColor("CLRED", v));  // names fold case
    EXPECT_EQ(v, 0x0000FF);
    EXPECT_TRUE(TryStringToColor("255", v));
    EXPECT_EQ(v, 255);
    // Rejected in turn: no text, an unknown name, nine hex digits that exceed 32 bits, a name
    // without its prefix, and a digit string with a letter after it. The output must stay
    // untouched on failure, hence the 7.
    for (const char* bad : {"", "clRosa", "$1FFFFFFFF", "red", "12x"}) {
        v = 7;
        EXPECT_FALSE(TryStringToColor(bad, v)) << bad;
        EXPECT_EQ(v, 7);
    }
}

// A displayed image document (100 × 100 on a fake viewer at 100 %) with a region list.
class Regions : public DisplayedImage {
protected:
    // The base fixture must run first, since it supplies the document the list is attached to. The
    // settings are shared by all tests, so they are reset here and again in TearDown; otherwise
    // Persistent set by one test would change the drags of the next.
    void SetUp() override {
        DisplayedImage::SetUp();
        const TGUID ids[] = {ROIListClassId};
        doc->AddAttachments(ids, true);
        rois = dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // list.
        ASSERT_NE(rois, nullptr);
        ROISettings() = TROISettings{};
    }
    void TearDown() override {
        ROISettings() = TROISettings{};
        DisplayedImage::TearDown();
    }
    // The default tool is the region tool; tests pass an empty TGUID to act as the plain cursor,
    // which follows other rules.
    void Down(int x, int y, TShiftState keys = {}, const TGUID& tool = ROIListClassId) {
        rois->MouseDownEx(x, y, 0, 0, keys, tool);
    }
    void Move(int x, int y, const TGUID& tool = ROIListClassId) { rois->MouseMoveEx(x, y, 0, 0, {}, tool); }
    void Up(int x, int y, const TGUID& tool = ROIListClassId) { rois->MouseUpEx(x, y, 0, 0, {}, tool); }
    // The keys count only at the press. The stop halfway makes the rubber band appear at one place
    // and move to another, which gives AllBandsErased something to check. The two coordinates are
    // added as int, so their sum must fit: INT32_MIN and INT32_MAX give -1 and a midpoint of 0.
    void Drag(TPoint a, TPoint b, TShiftState keys = {}, const TGUID& tool = ROIListClassId) {
        Down(a.x, a.y, keys, tool);
        Move((a.x + b.x) / 2, (a.y + b.y) / 2, tool);
        Move(b.x, b.y, tool);
        Up(b.x, b.y, tool);
    }
    // KeyDownEx changes its argument: 0 comes back when the list used the key, and the key itself
    // when it was left for others.
    std::uint16_t Key(std::uint16_t key, const TGUID& tool = ROIListClassId) {
        rois->KeyDownEx(key, {}, tool);
        return key;
    }
    // The regions are the child nodes of this element, in list order. Tests edit them directly to
    // get contents the list would not write itself.
    PXmlNode Element() { return rois->XmlData(); }
    // The outlines drawn in pmXor, by rectangle: each must be drawn an even number of times.
    bool AllBandsErased() {
        // Drawing the same outline twice in pmXor restores the pixels, so an odd count means a
        // band left on the screen. The key is the full list of corners, and the count runs over
        // everything recorded since the canvas was last cleared.
        std::map<std::string, int> n;
        for (const auto& op : viewer.Canvas.Ops)
            if (op.Kind == TRecordingCanvas::kPolyline && op.Pen.Mode == pmXor) {
                std::string key;
                for (TPoint p : op.Points) key += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
                ++n[key];
            }
        for (const auto& [k, v] : n)
            if (v % 2) return false;
        // With no band recorded the answer is false, so a drag that draws nothing cannot pass as
        // one that cleaned up.
        return !n.empty();
    }
    int XorOutlines() {
        int n = 0;
        for (const auto& op : viewer.Canvas.Ops) n += op.Kind == TRecordingCanvas::kPolyline && op.Pen.Mode == pmXor;
        return n;
    }

    // Borrowed from the document's attachments in SetUp; the fixture never deletes it.
    TROIList* rois = nullptr;
};

TEST_F(Regions, StoredForm) {
    // The rectangle is left, top, right, bottom with right and bottom exclusive, and is stored as
    // a corner and a size: 30 - 10 = 20 wide, 50 - 20 = 30 high. AOI gives the same region with
    // inclusive edges, hence 29 and 49.
    EXPECT_EQ(rois->AppendROI({10, 20, 30, 50}), 0);
    PXmlNode roi = Element()->Nodes.at(0);
    EXPECT_EQ(XmlWriteToString(roi, false),
              "<roi selected=\"1\">\r\n<x>10</x>\r\n<y>20</y>\r\n<xsize>20</xsize>\r\n<ysize>30</ysize>\r\n</roi>\r\n");
    EXPECT_EQ(rois->ROI(0), (TRect{10, 20, 30, 50}));
    EXPECT_EQ(rois->AOI(0), (TRect{10, 20, 29, 49}));

    // The false for the selection is not applied: the element below still says selected="1".
    // Region 0 loses the selection only when the next region is appended.
    rois->SetRegion(0, TRegion{{1, 2, 4, 6}, 0x0000FF, false, "first"});
    EXPECT_EQ(XmlWriteToString(roi, false),
              "<roi selected=\"1\" color=\"clRed\">\r\n<x>1</x>\r\n<y>2</y>\r\n<xsize>3</xsize>\r\n<ysize>4</ysize>\r\n"
              "<caption>first</caption>\r\n</roi>\r\n");
    rois->AppendROI({5, 5, 7, 7});
    rois->SetRegion(1, TRegion{{5, 5, 7, 7}, 0x123456, true, ""});
    EXPECT_EQ(XmlGetAttrText(Element()->Nodes.at(1), "color"), "$00123456");
    EXPECT_EQ(rois->Region(0), (TRegion{{1, 2, 4, 6}, 0x0000FF, false, "first"}));
    EXPECT_EQ(rois->Region(1), (TRegion{{5, 5, 7, 7}, 0x123456, true, ""}));
    EXPECT_EQ(rois->Selected(), 1);
    // writing a rectangle keeps the attributes and the caption
    rois->SetROI(0, {2, 3, 5, 8});
    EXPECT_EQ(rois->Region(0), (TRegion{{2, 3, 5, 8}, 0x0000FF, false, "first"}));
    // One line per region with its edges separated by tabs, and a line break between regions but
    // none after the last.
    EXPECT_EQ(rois->TextData(), "2\t3\t5\t8\r\n5\t5\t7\t7");
    // An index outside the list, negative or too large, gives an empty value instead of an
    // exception.
    EXPECT_EQ(rois->Region(7), TRegion{});
    EXPECT_EQ(rois->ROI(-1), TRect{});

    // a colour that does not convert reads as 0
    XmlAddAttr(Element()->Nodes.at(1), "colour", "x");
    XmlSetAttrText(Element()->Nodes.at(1), XmlIndexOfAttr(Element()->Nodes.at(1), "color"), "clNothing");
    // The attribute held $00123456 before, so 0 cannot be a leftover. A bad number in a size is
    // treated more strictly and throws, see DamagedElements.
    EXPECT_EQ(rois->Region(1).Color, 0);
}

TEST_F(Regions, CaptionsAreaAndScanRectangle) {
    EXPECT_EQ(rois->Caption(), "");
    EXPECT_TRUE(rois->Hidden());
    EXPECT_EQ(rois->ScanRect(), (TRect{0, 0, 100, 100}));  // the whole image
    EXPECT_EQ(rois->EncloseRect(), TRect{});
    // AddAOI takes inclusive edges, so 9 becomes an exclusive 10 in the stored region.
    rois->AddAOI({0, 0, 9, 9});
    EXPECT_EQ(rois->ROI(0), (TRect{0, 0, 10, 10}));
    EXPECT_EQ(rois->Caption(), "1 ROI defined");
    EXPECT_FALSE(rois->Hidden());
    rois->AddROI({50, 40, 60, 70});
    EXPECT_EQ(rois->Caption(), "2 ROIs defined");
    EXPECT_EQ(rois->ScanRect(), (TRect{0, 0, 10, 10}));  // region 0, not the union
    EXPECT_EQ(viewer.ScanRegion, (TRect{0, 0, 10, 10}));
    // The enclosing rectangle takes the extremes of both regions, right 60 and bottom 70;
    // EncloseArea is the same with inclusive edges, one less each.
    EXPECT_EQ(rois->EncloseRect(), (TRect{0, 0, 60, 70}));
    EXPECT_EQ(rois->EncloseArea(), (TRect{0, 0, 59, 69}));
    EXPECT_EQ(rois->List(), (TRectArray{{0, 0, 10, 10}, {50, 40, 60, 70}}));
    EXPECT_EQ(rois->Last(), Element()->Nodes.back());
    // Merging replaces the regions by their enclosing rectangle, so the space between them becomes
    // part of the region too.
    rois->MergeROIs();
    EXPECT_EQ(rois->List(), (TRectArray{{0, 0, 60, 70}}));
}

TEST_F(Regions, ClipToImageCutsAndDeletes) {
    // AppendROI accepts rectangles that leave the image; they stay as given until something clips
    // them.
    rois->AppendROI({-10, 5, 20, 15});   // cut on the left
    rois->AppendROI({120, 0, 130, 10});  // wholly outside
    rois->AppendROI({90, 90, 150, 95});  // cut on the right
    rois->SetRegion(0, TRegion{{-10, 5, 20, 15}, 0x00FF00, false, "keep"});
    rois->ClipToImage();
    EXPECT_EQ(rois->List(), (TRectArray{{0, 5, 20, 15}, {90, 90, 100, 95}}));
    EXPECT_EQ(rois->Region(0).Caption, "keep");
    EXPECT_EQ(viewer.ScanRegion, (TRect{0, 5, 20, 15}));

    // the image shrinks: the document's image update clips
    viewer.ShownImage.FreeData();
    viewer.ShownImage = TArray::Create(dtUInt8, 1, 50, 50);
    // The new image must be in place before the signal, because clipping measures the image shown
    // at that moment. At 50 × 50 the region starting at 90, 90 lies wholly outside and is deleted.
    doc->SignalImageUpdate();
    EXPECT_EQ(rois->List(), (TRectArray{{0, 5, 20, 15}}));
}

TEST_F(Regions, NewRegionsWithTheTool) {
    Drag({10, 10}, {30, 40});
    EXPECT_EQ(rois->List(), (TRectArray{{10, 10, 30, 40}}));
    EXPECT_EQ(rois->Selected(), 0);
    EXPECT_EQ(viewer.ScanRegion, (TRect{10, 10, 30, 40}));
    EXPECT_TRUE(AllBandsErased());
    EXPECT_FALSE(rois->Dragging());
    // The end of a drag also empties the status text.
    EXPECT_EQ(server.Status.back(), "");

    Drag({50, 50}, {60, 70}, TShiftState{ssShift});  // Shift keeps the others
    EXPECT_EQ(rois->Count(), 2);
    // Dragged from right to left: the edges are put in order, so 80 to 70 gives left 70 and right
    // 80.
    Drag({80, 80}, {70, 90});  // without Shift the press outside every region clears them
    EXPECT_EQ(rois->List(), (TRectArray{{70, 80, 80, 90}}));
    EXPECT_EQ(viewer.ScanRegion, (TRect{70, 80, 80, 90}));

    ROISettings().Persistent = true;
    // Persistent has the effect of Shift: the press outside keeps the region from the drag before,
    // so there are two.
    Drag({5, 5}, {8, 8});
    EXPECT_EQ(rois->Count(), 2);
    // a list of one region: every new one replaces the last, Shift or not
    rois->SetAllowMultiROI(false);
    Drag({20, 20}, {25, 25}, TShiftState{ssShift});
    EXPECT_EQ(rois->List(), (TRectArray{{20, 20, 25, 25}}));
    ROISettings().Persistent = false;

    // partly outside: only the part inside; a click and a press outside the image add nothing
    rois->SetAllowMultiROI(true);
    Drag({90, 95}, {130, 140}, TShiftState{ssShift});
    EXPECT_EQ(rois->ROI(1), (TRect{90, 95, 100, 100}));
    Down(40, 40, TShiftState{ssShift});
    Up(40, 40);
    Drag({-5, -5}, {10, 10}, TShiftState{ssShift});
    EXPECT_EQ(rois->Count(), 2);
    EXPECT_TRUE(AllBandsErased());
}

TEST_F(Regions, MovingKeepsColourCaptionAndPlace) {
    rois->AppendROI({10, 10, 30, 30});
    rois->AppendROI({60, 60, 70, 70});
    rois->SetRegion(0, TRegion{{10, 10, 30, 30}, 0x0000FF, false, "scan"});
    // Appending selected region 1, so region 0 is selected explicitly before it is dragged.
    rois->SetSelected(0);
    const int repaints = viewer.Repaints;
    Down(20, 20);  // inside region 0
    EXPECT_TRUE(rois->Dragging());
    EXPECT_GT(viewer.Repaints, repaints);  // shown as a rubber band only
    const std::size_t before = viewer.Canvas.Ops.size();
    // While region 0 is dragged, Paint must leave it out, or it would show at its old place beside
    // the band. The other region is still painted, so the canvas must grow.
    rois->Paint();
    ASSERT_GT(viewer.Canvas.Ops.size(), before);
    for (std::size_t i = before; i < viewer.Canvas.Ops.size(); ++i)
        EXPECT_NE(viewer.Canvas.Ops[i].Points.at(0), (TPoint{10, 10}));
    Move(25, 22);
    Move(95, 22);  // kept inside the image
    Up(95, 22);
    // Grabbed at 20, 20 and released at 95, 22, the region shifts by 75 and 2 to 85..105, then is
    // pushed back by 5 to end at the image edge 100. The size stays 20 × 20, since a move never
    // cuts.
    EXPECT_EQ(rois->Region(0), (TRegion{{80, 12, 100, 32}, 0x0000FF, true, "scan"}));
    EXPECT_EQ(rois->Count(), 2);
    EXPECT_EQ(viewer.ScanRegion, (TRect{80, 12, 100, 32}));  // region 0 is still the scan rectangle
    EXPECT_TRUE(AllBandsErased());
}

TEST_F(Regions, ResizingByEachZone) {
    // Each case presses on the point that handle returns and releases at to. Corners move two
    // edges; the centre of a side moves only its own edge, so from the left centre to 30, 99 only
    // Left changes.
    struct Case {
        TPoint (*handle)(const TRect&);
        TPoint to;
        TRect result;
    } cases[] = {
        {RectTopLeft, {10, 15}, {10, 15, 60, 60}},    {RectTopRight, {70, 10}, {20, 10, 70, 60}},
        {RectBottomLeft, {5, 90}, {5, 20, 60, 90}},   {RectBottomRight, {80, 70}, {20, 20, 80, 70}},
        {RectCentreLeft, {30, 99}, {30, 20, 60, 60}}, {RectCentreRight, {90, 0}, {20, 20, 90, 60}},
        {RectCentreTop, {0, 30}, {20, 30, 60, 60}},   {RectCentreBottom, {99, 45}, {20, 20, 60, 45}},
        {RectBottomRight, {150, 150}, {20, 20, 100, 100}},  // cut to the image
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list, so the region under test is always index 0 and is
        // selected by being appended.
        rois->ClearData(false);
        rois->AppendROI({20, 20, 60, 60});
        rois->SetRegion(0, TRegion{{20, 20, 60, 60}, 0x00FF00, true, "r"});
        const TPoint h = c.handle({20, 20, 60, 60});
        Drag(h, c.to);
        EXPECT_EQ(rois->Region(0), (TRegion{c.result, 0x00FF00, true, "r"})) << h.x << "," << h.y;
    }
    // a resize to nothing deletes the region
    rois->ClearData(false);
    rois->AppendROI({20, 20, 60, 60});
    // The right edge is pulled onto the left one at 20, which leaves no width. With the list
    // empty, the scan rectangle falls back to the whole image.
    Drag({60, 40}, {20, 40});
    EXPECT_EQ(rois->Count(), 0);
    EXPECT_EQ(viewer.ScanRegion, (TRect{0, 0, 100, 100}));
    EXPECT_TRUE(AllBandsErased());
}

TEST_F(Regions, ThePlainCursorSelectsFirst) {
    rois->AppendROI({10, 10, 30, 30});
    rois->AppendROI({50, 50, 70, 70});  // selected
    std::vector<NativeInt> selects;
    // Collects the indices passed to the select event, so the test can check how often it fires as
    // well as with what value.
    struct Rec : TObject {
        std::vector<NativeInt>* out;
        void On(TAttachmentInterface*, NativeInt i) { out->push_back(i); }
    } rec;
    rec.out = &selects;
    rois->OnROISelect()->Add(&rec, &Rec::On);
    // With the plain cursor, a press on an unselected region only selects it and starts no drag; a
    // second press can move it.
    Down(20, 20, {}, TGUID{});
    EXPECT_FALSE(rois->Dragging());
    EXPECT_EQ(rois->Selected(), 0);
    Up(20, 20, TGUID{});
    Drag({20, 20}, {25, 25}, {}, TGUID{});  // now it moves
    EXPECT_EQ(rois->ROI(0), (TRect{15, 15, 35, 35}));
    // Still a single event: pressing on the region that is already selected does not report it
    // again.
    EXPECT_EQ(selects, (std::vector<NativeInt>{0}));
    rois->NullClick(90, 90, 0, 0, {});
    EXPECT_EQ(rois->Selected(), -1);
    EXPECT_EQ(selects, (std::vector<NativeInt>{0, -1}));
    // The list outlives rec, which is a local, so the handler must be removed before rec goes out
    // of scope.
    rois->OnROISelect()->Remove(&rec, &Rec::On);
}

TEST_F(Regions, CursorsByZone) {
    rois->AppendROI({20, 20, 60, 60});
    rois->SetSelected(-1);
    auto cursor = [&](TPoint p, const TGUID& tool) { return rois->HitCursor(p.x, p.y, 0, 0, {}, tool); };
    EXPECT_EQ(cursor({40, 40}, ROIListClassId), CursorDrag);
    EXPECT_EQ(cursor({40, 40}, TGUID{}), 0);  // the cursor knows only the selected region
    EXPECT_EQ(cursor({90, 90}, ROIListClassId), 0);
    rois->SetSelected(0);
    // Edges react along their whole length, not just at the centre handle: 30, 60 lies on the
    // bottom edge away from its middle and still gives the vertical sizing cursor.
    const std::pair<TPoint, TCursor> zones[] = {
        {{40, 40}, CursorDrag},     {{20, 20}, CursorSizeNWSE}, {{60, 60}, CursorSizeNWSE}, {{60, 20}, CursorSizeNESW},
        {{20, 60}, CursorSizeNESW}, {{40, 20}, CursorSizeNS},   {{30, 60}, CursorSizeNS},   {{20, 30}, CursorSizeWE},
        {{60, 45}, CursorSizeWE}};
    for (auto [p, c] : zones) EXPECT_EQ(cursor(p, TGUID{}), c) << p.x << "," << p.y;
    EXPECT_EQ(rois->Cursor(), CursorDragRoi);
    EXPECT_TRUE(rois->HitTest(40, 40, 0, 0, {}, TGUID{}));
    EXPECT_FALSE(rois->HitTest(5, 5, 0, 0, {}, TGUID{}));
}

TEST_F(Regions, Keys) {
    for (int i = 0; i < 4; ++i) rois->AppendROI({i * 10, 0, i * 10 + 5, 5});
    rois->SetSelected(1);
    // Removes region 1, the one from 10 to 15, and leaves nothing selected, which is why the next
    // Delete is not used.
    EXPECT_EQ(Key(VK_DELETE, TGUID{}), 0);  // any tool
    EXPECT_EQ(rois->List(), (TRectArray{{0, 0, 5, 5}, {20, 0, 25, 5}, {30, 0, 35, 5}}));
    EXPECT_EQ(Key(VK_DELETE, TGUID{}), VK_DELETE);  // nothing selected
    EXPECT_EQ(Key(VK_BACK, TGUID{}), VK_BACK);      // other keys only with the tool
    // With the tool active, Backspace removes a region although none is selected: three become
    // two.
    EXPECT_EQ(Key(VK_BACK), 0);
    EXPECT_EQ(rois->Count(), 2);
    rois->SetSelected(0);
    EXPECT_EQ(Key(VK_UP), 0);  // stays at the first
    EXPECT_EQ(rois->Selected(), 0);
    EXPECT_EQ(Key(VK_NEXT), 0);
    EXPECT_EQ(rois->Selected(), 1);
    EXPECT_EQ(Key(VK_DOWN), 0);  // stays at the last
    EXPECT_EQ(rois->Selected(), 1);
    EXPECT_EQ(Key(VK_LEFT), 0);
    EXPECT_EQ(Key(VK_PRIOR), 0);
    EXPECT_EQ(rois->Selected(), 0);
    EXPECT_EQ(Key(VK_RIGHT), 0);
    EXPECT_EQ(rois->Selected(), 1);
    EXPECT_EQ(Key('A'), 'A');
    EXPECT_EQ(Key(VK_DELETE, TGUID{}), 0);
    EXPECT_EQ(viewer.ScanRegion, (TRect{0, 0, 5, 5}));
}

// The press at 80, 80 falls outside the region, so ending the old drag restores its rectangle
// while the selection is lost. The release at the same point adds nothing.
TEST_F(Regions, ADragWithoutItsReleaseChangesNothing) {
    rois->AppendROI({10, 10, 30, 30});
    rois->SetRegion(0, TRegion{{10, 10, 30, 30}, 0x0000FF, true, "c"});
    Down(20, 20);
    Move(40, 40);  // the viewer loses the mouse here
    Down(80, 80, TShiftState{ssShift});  // the next press ends the old drag first
    EXPECT_EQ(rois->Region(0), (TRegion{{10, 10, 30, 30}, 0x0000FF, false, "c"}));
    Up(80, 80);
    Down(20, 20);
    rois->ReleaseTool(ROIListClassId);  // so does a change of tool
    EXPECT_FALSE(rois->Dragging());
    Down(20, 20);
    EXPECT_EQ(Key(VK_DELETE, TGUID{}), 0);  // the region goes while it is dragged
    // The release arrives after the dragged region is gone; it must neither bring the region back
    // nor touch another.
    Up(60, 60);
    EXPECT_EQ(rois->Count(), 0);
    rois->AppendROI({10, 10, 30, 30});
    EXPECT_FALSE(rois->Dragging());
    EXPECT_EQ(rois->ROI(0), (TRect{10, 10, 30, 30}));
    // The new region has the index of the one deleted during the drag. A drag state left behind
    // would keep it out of Paint, so only the operations of this one call are looked at.
    viewer.Canvas.Ops.clear();
    rois->Paint();
    EXPECT_FALSE(viewer.Canvas.Ops.empty());  // painted again
}

TEST_F(Regions, DamagedElements) {
    rois->AppendROI({10, 10, 30, 30});
    rois->AppendROI({40, 40, 60, 60});
    XmlSetText(XmlFindNode(Element()->Nodes.at(0), "xsize"), "wide");
    // Reading a damaged region directly throws, but Paint, HitTest, ClipToImage and UpdateScanRect
    // must get past it, so one bad element does not disable the rest.
    EXPECT_THROW(rois->ROI(0), EConvertError);
    EXPECT_THROW(rois->Region(0), EConvertError);
    EXPECT_THROW(rois->ScanRect(), EConvertError);
    viewer.Canvas.Ops.clear();
    rois->Paint();  // the other region is painted
    // One outline and eight grab handles, all for region 1, which is the selected one.
    ASSERT_EQ(viewer.Canvas.Ops.size(), 1 + 8u);
    EXPECT_EQ(viewer.Canvas.Ops[0].Points.at(0), (TPoint{40, 40}));
    EXPECT_FALSE(rois->HitTest(20, 20, 0, 0, {}, TGUID{}));
    EXPECT_TRUE(rois->HitTest(50, 50, 0, 0, {}, TGUID{}));
    rois->ClipToImage();
    // The unreadable region is kept: clipping deletes only what it can read and finds outside.
    EXPECT_EQ(rois->Count(), 2);
    rois->UpdateScanRect();
    EXPECT_EQ(viewer.ScanRegion, (TRect{0, 0, 100, 100}));

    // sizes beyond the 32-bit range saturate; clipping brings them into the image
    rois->ClearData(true);
    // An empty region serves as a well-formed element whose numbers are then replaced by hand.
    rois->AppendROI({});
    PXmlNode roi = Element()->Nodes.at(0);
    XmlSetText(XmlFindNode(roi, "x"), "2000000000");
    XmlSetText(XmlFindNode(roi, "xsize"), "2000000000");
    XmlSetText(XmlFindNode(roi, "y"), "-5");
    XmlSetText(XmlFindNode(roi, "ysize"), "50");
    // 2000000000 + 2000000000 exceeds the 32-bit maximum, so the right edge stops at INT32_MAX;
    // the bottom is -5 + 50 = 45.
    EXPECT_EQ(rois->ROI(0), (TRect{2000000000, -5, INT32_MAX, 45}));
    XmlSetText(XmlFindNode(roi, "x"), "-20");
    rois->ClipToImage();
    EXPECT_EQ(rois->ROI(0), (TRect{0, 0, 100, 45}));
    XmlSetText(XmlFindNode(roi, "xsize"), "-7");  // a negative size is an empty region
    rois->ClipToImage();
    EXPECT_EQ(rois->Count(), 0);
}

TEST_F(Regions, PaintingDrawsEachRegionOnce) {
    ROISettings().GrabHandles = true;
    rois->AppendROI({10, 10, 20, 20});
    rois->AppendROI({30, 30, 50, 40});
    rois->SetRegion(0, TRegion{{10, 10, 20, 20}, 0x00FF00, false, ""});
    // At 200 % an image coordinate doubles on the device, so 10 becomes 20 and 30 becomes 60.
    viewer.ZoomValue = 200;
    viewer.Canvas.Ops.clear();
    rois->Paint();
    ASSERT_EQ(viewer.Canvas.Ops.size(), 1 + 1 + 8u);  // the selected one with its handles
    const auto& first = viewer.Canvas.Ops[0];
    EXPECT_EQ(first.Pen, (TCanvasPen{0x00FF00, 1, psDot, pmCopy}));
    // device (20, 20)-(40, 40) with right and bottom exclusive, moved by the adjustment of 1
    EXPECT_EQ(first.Points, (std::vector<TPoint>{{21, 21}, {40, 21}, {40, 40}, {21, 40}, {21, 21}}));
    EXPECT_EQ(viewer.Canvas.Ops[2].Kind, TRecordingCanvas::kRectangle);
    // The outlines come first, then the handles. This is the top left one: 30 doubled plus the
    // adjustment of 1 is 61, with 4 pixels to each side.
    EXPECT_EQ(viewer.Canvas.Ops[2].Rect, (TRect{61 - 4, 61 - 4, 61 + 4, 61 + 4}));
    // regions outside the view are not drawn
    viewer.OriginValue = {-1000, -1000};
    viewer.Canvas.Ops.clear();
    rois->Paint();
    EXPECT_TRUE(viewer.Canvas.Ops.empty());
}

}  // namespace

namespace {
// A one-pixel image, pointer positions far outside it and rectangles over the
// whole 32-bit range.
class TinyRegions : public Regions {
protected:
    // The image is replaced only after the base has built the document and list, and the signal
    // tells the document about the new size.
    void SetUp() override {
        Regions::SetUp();
        viewer.ShownImage.FreeData();
        viewer.ShownImage = TArray::Create(dtUInt8, 1, 1, 1);
        doc->SignalImageUpdate();
    }
    // An empty list passes as well; what matters is that no surviving region reaches beyond the
    // single pixel.
    void ExpectInside() {
        for (const TRect& r : rois->List()) {
            EXPECT_GE(r.Left, 0);
            EXPECT_GE(r.Top, 0);
            EXPECT_LE(r.Right, 1);
            EXPECT_LE(r.Bottom, 1);
        }
    }
};

TEST_F(TinyRegions, DragsFarOutsideStayInsideAndEveryRectangleReadsBack) {
    // Too large for 32 bits, so a position that was merely cut to its low bits would land at 0 and
    // look valid.
    const NativeInt far = NativeInt(1) << 40;
    Drag({0, 0}, {1, 1});
    EXPECT_EQ(rois->List(), (TRectArray{{0, 0, 1, 1}}));
    rois->SetSelected(0);
    Down(0, 0);  // a move
    // Called directly because the Move helper takes int and would shorten the value before the
    // list sees it.
    rois->MouseMoveEx(far, far, 0, 0, {}, ROIListClassId);
    rois->MouseMoveEx(-far, -far, 0, 0, {}, ROIListClassId);
    rois->MouseUpEx(-far, far, 0, 0, {}, ROIListClassId);
    ExpectInside();
    rois->ClearData(false);
    rois->AppendROI({0, 0, 1, 1});
    rois->SetSelected(0);
    // 1, 1 is the bottom right corner of the region, so this press takes hold of a corner instead
    // of the inside.
    Down(1, 1);  // a resize
    rois->MouseMoveEx(INT32_MAX, INT32_MAX, 0, 0, {}, ROIListClassId);
    rois->MouseUpEx(INT32_MAX, INT32_MIN, 0, 0, {}, ROIListClassId);
    Drag({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, TShiftState{ssShift});
    ExpectInside();

    // wider than half the 32-bit range: its size is written beyond it and read back
    rois->ClearData(false);
    // all is 4294967295 wide, more than a 32-bit size can hold, while corner ends exactly at the
    // maximum. Both must survive being stored as corner plus size.
    const TRect all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, corner{2147483000, 5, INT32_MAX, 9};
    rois->AppendROI(corner);
    rois->AppendROI(all);
    EXPECT_EQ(rois->List(), (TRectArray{corner, all}));
    rois->Paint();
    std::int32_t index = -1;
    THitRect pos;
    // Painting and hit testing have no expected result here; they only have to cope with
    // coordinates at the limits.
    rois->HitROI(0, 0, false, index, pos);
    rois->ClipToImage();
    // corner lies outside the image and is deleted; all covers it and is cut to the single pixel.
    EXPECT_EQ(rois->List(), (TRectArray{{0, 0, 1, 1}}));
}
}  // namespace
