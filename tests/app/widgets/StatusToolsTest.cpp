// The status bar kept by TStatusHelper and the image-tool buttons kept by
// TToolsHelper, on the real server with document windows: the pixel under
// the cursor (and hostile cursor reports), frames, zoom by track bar and by
// double click, status messages, no document; tools both ways.

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "MainRibbonFixture.h"
#include "app/widgets/StatusHelper.h"
#include "app/widgets/ToolsHelper.h"
#include "core/ServerDefs.h"
#include "documents/ROIList.h"
#include "support/RibbonClicks.h"

namespace apptest {
namespace {

class StatusToolsTest : public MainRibbonTest {
protected:
    void SetUp() override {
        MainRibbonTest::SetUp();
        Status = std::make_unique<TStatusHelper>();
        Status->SetStatusBar(Host->Status);
        Status->SetZoomBar(Host->ZoomTrack);
        Status->ClearPanels();
        Status->AddEvents();
        Tools = std::make_unique<TToolsHelper>();
        Tools->Buttons() = ToolButtons(Items);
        Tools->AddEvents();
    }
    void BeforeClose() override {
        Status->RemoveEvents();
        Tools->RemoveEvents();
    }
    void AfterClose() override {
        Status.reset();
        Tools.reset();
    }
    QString Panel(int Index) const { return Host->Status->PanelText(Index); }
    QAction* Button(ribbonclicks::TItemName Name) const { return qobject_cast<QAction*>(Items.Find(Name.Text())); }
    void Cursor(TObject* Sender, std::initializer_list<TVarRec> Params) {
        Server->Events()->SignalEvent(EventCursor, Sender, Params);
    }

    std::unique_ptr<TStatusHelper> Status;
    std::unique_ptr<TToolsHelper> Tools;
};

TEST_F(StatusToolsTest, ThePixelUnderTheCursor) {
    TImageAgent* doc = Open(dtUInt16, 32, 16, 1, 1, "pixels");
    doc->Image().DataAs<std::uint16_t>()[4 * 32 + 3] = 1234;
    TArrayViewer* v = ViewerOf(doc);
    // the viewer's own report, through the document and the bus
    v->SignalCursor(v, 3, 4, 0, 0);
    EXPECT_EQ(Panel(1), "Pixel (3,4) = 1234");

    struct TCase {
        const char* What;
        TObject* Sender;
        std::vector<TVarRec> Params;
        const char* Text;
    };
    const TCase cases[] = {
        {"a viewer", v, {5, 6, 0, 0}, "Pixel (5,6) = 0"},
        {"outside the image", v, {32, 4, 0, 0}, ""},
        {"left of it", v, {-1, 4, 0, 0}, ""},
        {"a frame it has not", v, {3, 4, 1, 0}, ""},
        {"three values", v, {3, 4, 0}, ""},
        {"five values", v, {3, 4, 0, 0, 0}, ""},
        {"values of another kind", v, {TVarRec("3"), 4, 0, 0}, ""},
        {"no sender", nullptr, {3, 4, 0, 0}, ""},
        {"a sender that is no viewer", doc, {3, 4, 0, 0}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        v->SignalCursor(v, 3, 4, 0, 0);
        ASSERT_FALSE(Panel(1).isEmpty());
        Server->Events()->SignalEvent(EventCursor, c.Sender, std::span<const TVarRec>(c.Params));
        EXPECT_EQ(Panel(1), c.Text);
    }
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(StatusToolsTest, DocumentFrameZoomAndMessages) {
    TImageAgent* still = Open(dtUInt8, 64, 48, 1, 1, "still");
    EXPECT_EQ(Panel(0).toStdString(), still->StatusText());
    EXPECT_EQ(Host->Status->PanelImageIndex(0), 1);
    EXPECT_EQ(Panel(4), "100%");
    EXPECT_FALSE(Host->ZoomTrack->isHidden());

    TImageAgent* stack = Open(dtUInt8, 512, 512, 10, 1, "stack");
    EXPECT_EQ(Host->Status->PanelImageIndex(0), 2);
    ViewerOf(stack)->SetZFrame(3);
    EXPECT_EQ(Panel(2), "Frame 3");

    TImageAgent* movie = Open(dtUInt8, 64, 64, 1, 20, "movie");
    ViewerOf(movie)->SetTFrame(5);
    EXPECT_EQ(Panel(2), "Z = 0  T = 5");

    // the zoom track bar zooms; a double click on the zoom panel gives 100 %
    // no input: the test's host window is not shown, so its track bar is not on screen
    Host->ZoomTrack->setValue(200);
    EXPECT_EQ(ViewerOf(movie)->Zoom(), 200);
    EXPECT_EQ(Panel(4), "200%");
    ViewerOf(movie)->SetZoom(50);
    EXPECT_EQ(Host->ZoomTrack->value(), 50);
    EXPECT_EQ(Panel(4), "50%");
    ViewerOf(movie)->SetZoom(0);  // automatic zoom stays automatic
    EXPECT_TRUE(ViewerOf(movie)->AutoZoom());
    EXPECT_EQ(Host->ZoomTrack->value(), ViewerOf(movie)->Zoom());
    QWidget* zoomPanel = Host->Status->findChild<QWidget*>("StatusPanel4");
    ASSERT_NE(zoomPanel, nullptr);
    ribbonclicks::MouseDoubleClick(zoomPanel);
    EXPECT_FALSE(ViewerOf(movie)->AutoZoom());
    EXPECT_EQ(ViewerOf(movie)->Zoom(), 100);
    EXPECT_EQ(Panel(4), "100%");

    Server->SignalStatus(nullptr, "Saving movie.tif");
    EXPECT_EQ(Panel(3), "Saving movie.tif");
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(Host->Main, "main-status-bar").isEmpty());

    // no document: every panel empty and the track bar hidden
    CloseAll();
    for (int i = 0; i < Host->Status->PanelCount(); ++i) EXPECT_EQ(Panel(i), "") << i;
    EXPECT_EQ(Host->Status->PanelImageIndex(0), -1);
    EXPECT_TRUE(Host->ZoomTrack->isHidden());
    Host->ZoomTrack->setValue(300);  // no input: (the host is not on screen) with nothing to zoom
    ribbonclicks::MouseDoubleClick(zoomPanel);
    EXPECT_TRUE(Shown.Messages.empty());
}

TEST_F(StatusToolsTest, RemoveEventsLeavesTheBarAlone) {
    Status->RemoveEvents();
    TImageAgent* doc = Open(dtUInt8, 64, 48);
    Server->SignalStatus(nullptr, "ignored");
    EXPECT_EQ(Panel(0), "");
    EXPECT_EQ(Panel(3), "");
    Host->ZoomTrack->setValue(300);  // no input: the host is not on screen
    EXPECT_EQ(ViewerOf(doc)->Zoom(), 100);
}

TEST_F(StatusToolsTest, ToolButtonsAndTheActiveToolFollowEachOther) {
    TImageAgent* doc = Open(dtUInt8, 64, 48);
    TAgentToolsInterface* tools = Server->Tools();
    auto active = [&] { return tools->GetActive(ImageAgentClassId); };

    Click(RibbonItem::ToolSpMarkerBtn);  // pressed: the line tool
    EXPECT_EQ(active(), MarkerToolId);
    EXPECT_TRUE(Button(RibbonItem::ToolMarkerBtn)->isChecked());
    EXPECT_TRUE(Button(RibbonItem::ToolSpMarkerBtn)->isChecked());

    Click(RibbonItem::ToolZoomBtn);
    EXPECT_EQ(active(), ZoomToolId);
    EXPECT_EQ(ViewerOf(doc)->Tool(), ZoomToolId);
    EXPECT_TRUE(Button(RibbonItem::ToolZoomBtn)->isChecked());
    EXPECT_FALSE(Button(RibbonItem::ToolMarkerBtn)->isChecked());
    EXPECT_FALSE(Button(RibbonItem::ToolSpScaleBtn)->isChecked());
    EXPECT_FALSE(Button(RibbonItem::ToolSpMarkerBtn)->isChecked());

    Click(RibbonItem::ToolSpScaleBtn);
    EXPECT_EQ(active(), ScaleBarClassId);
    EXPECT_TRUE(Button(RibbonItem::ToolScaleBtn)->isChecked());
    EXPECT_TRUE(Button(RibbonItem::ToolSpScaleBtn)->isChecked());
    Click(RibbonItem::ToolSpScaleBtn);  // released: no tool
    EXPECT_TRUE(active().IsEmpty());
    EXPECT_TRUE(Button(RibbonItem::ToolCursorBtn)->isChecked());
    EXPECT_FALSE(Button(RibbonItem::ToolScaleBtn)->isChecked());
    EXPECT_FALSE(Button(RibbonItem::ToolSpScaleBtn)->isChecked());

    // the tool set elsewhere presses its button; another kind of document changes nothing
    const struct {
        TGUID Tool;
        ribbonclicks::TItemName Down;
    } rows[] = {{ScrollToolId, RibbonItem::ToolMoveBtn}, {ROIListClassId, RibbonItem::ToolROIBtn}, {MarkerToolId, RibbonItem::ToolMarkerBtn}};
    for (const auto& r : rows) {
        tools->SetActive(ImageAgentClassId, r.Tool);
        EXPECT_TRUE(Button(r.Down)->isChecked()) << r.Down;
    }
    tools->SetActive(SpectrumAgentClassId, ZoomToolId);
    EXPECT_FALSE(Button(RibbonItem::ToolZoomBtn)->isChecked());
    EXPECT_TRUE(Button(RibbonItem::ToolMarkerBtn)->isChecked());
    EXPECT_TRUE(Button(RibbonItem::ToolSpMarkerBtn)->isChecked());

    Tools->RemoveEvents();
    Click(RibbonItem::ToolROIBtn);
    EXPECT_EQ(active(), MarkerToolId);
    tools->SetActive(ImageAgentClassId, ZoomToolId);
    EXPECT_FALSE(Button(RibbonItem::ToolZoomBtn)->isChecked());
    EXPECT_TRUE(Shown.Messages.empty());
}

// The frame keys of a stack act whatever tool is chosen on the ribbon (by the
// mouse, on its button); only a tool that uses a key itself takes it: the
// ROI tool's arrows select among its regions once there are some.
TEST_F(StatusToolsTest, EveryToolLeavesTheFrameKeysToTheStack) {
    auto click = [this](ribbonclicks::TItemName Name) { Click(Name); };
    for (ribbonclicks::TItemName tool : ribbonclicks::Names({RibbonItem::ToolCursorBtn, RibbonItem::ToolMoveBtn, RibbonItem::ToolZoomBtn, RibbonItem::ToolScaleBtn, RibbonItem::ToolMarkerBtn, RibbonItem::ToolROIBtn,
                             RibbonItem::ToolSpScaleBtn, RibbonItem::ToolSpMarkerBtn})) {
        SCOPED_TRACE(tool);
        TImageAgent* doc = Open(dtUInt16, 64, 48, 6, 1, "stack");
        TArrayViewer* v = ViewerOf(doc);
        click(tool);
        if (!Button(tool)->isChecked()) click(tool);  // a second click would have let go of it
        EXPECT_TRUE(Button(tool)->isChecked());
        QWidget* port = v->viewport();
        const struct {
            Qt::Key Key;
            std::int64_t Frame;
        } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Left, 1}, {Qt::Key_Up, 0},
                     {Qt::Key_End, 5},   {Qt::Key_Up, 4},   {Qt::Key_Home, 0}};
        for (const auto& step : steps) {
            ribbonclicks::KeysTo(port, step.Key);
            EXPECT_EQ(v->NFrame(), step.Frame) << "after key " << step.Key;
        }
        v->SetMoviePlaying(true);
        ASSERT_TRUE(v->MoviePlaying());
        ribbonclicks::KeysTo(port, Qt::Key_Escape);
        EXPECT_FALSE(v->MoviePlaying()) << "Escape stops the stack playing";
        CloseAll();
    }

    // the ROI tool with regions: its arrows choose a region, Home and End still move
    TImageAgent* doc = Open(dtUInt16, 200, 150, 6, 1, "regions");
    TArrayViewer* v = ViewerOf(doc);
    click(RibbonItem::ToolROIBtn);
    QWidget* port = v->viewport();
    auto dp = [v](QPoint At) {
        const TPoint p = v->IPtoDP(TPoint{At.x(), At.y()});
        return QPoint(p.x, p.y);
    };
    for (const QPoint& at : {QPoint(10, 10), QPoint(80, 60)}) {
        QTest::mousePress(port, Qt::LeftButton, {}, dp(at));
        QTest::mouseMove(port, dp(at + QPoint(15, 10)));
        QTest::mouseMove(port, dp(at + QPoint(30, 30)));
        QTest::mouseRelease(port, Qt::LeftButton, {}, dp(at + QPoint(30, 30)));
    }
    auto* regions = dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId));
    ASSERT_NE(regions, nullptr);
    ASSERT_GE(regions->Count(), 1);
    ribbonclicks::KeysTo(port, Qt::Key_End);
    EXPECT_EQ(v->NFrame(), 5);
    ribbonclicks::KeysTo(port, Qt::Key_Left);
    EXPECT_EQ(v->NFrame(), 5) << "the tool took its arrow";
    ribbonclicks::KeysTo(port, Qt::Key_Home);
    EXPECT_EQ(v->NFrame(), 0);
    EXPECT_TRUE(Shown.Messages.empty());
}

// Every edit of a document's regions, lines and measuring lines made with the
// mouse or the keys marks it changed, so that closing it asks; a click that
// draws nothing and a drag that leaves a region where it was do not.
TEST_F(StatusToolsTest, EveryEditOfTheAttachmentsMarksTheDocumentChanged) {
    TImageAgent* doc = nullptr;
    TArrayViewer* v = nullptr;
    auto dp = [&](QPoint At) {
        const TPoint p = v->IPtoDP(TPoint{At.x(), At.y()});
        return QPoint(p.x, p.y);
    };
    auto drag = [&](QPoint From, QPoint To) {
        QWidget* port = v->viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, dp(From));
        QTest::mouseMove(port, dp((From + To) / 2));
        QTest::mouseMove(port, dp(To));
        QTest::mouseRelease(port, Qt::LeftButton, {}, dp(To));
    };
    auto key = [&](Qt::Key Key) {
        ribbonclicks::KeysTo(v->viewport(), Key);
    };
    auto tool = [&](ribbonclicks::TItemName Name) {
        Click(Name);
        if (!Button(Name)->isChecked()) Click(Name);
    };
    auto region = [&] {
        tool(RibbonItem::ToolROIBtn);
        drag({20, 20}, {60, 50});
    };
    auto marker = [&] {
        tool(RibbonItem::ToolSpMarkerBtn);
        drag({30, 30}, {90, 30});
    };
    auto regions = [&] { return dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId))->Count(); };
    const struct {
        const char* Name;
        std::function<void()> Before, Edit;
        bool Changes;
    } cases[] = {
        {"a region drawn", [&] { tool(RibbonItem::ToolROIBtn); }, [&] { drag({20, 20}, {60, 50}); }, true},
        {"a region moved", region, [&] { drag({40, 35}, {70, 60}); }, true},
        {"a region resized", region, [&] { drag({60, 50}, {90, 80}); }, true},
        {"a region resized to nothing", region, [&] { drag({60, 50}, {20, 50}); }, true},
        {"the selected region deleted", region, [&] { key(Qt::Key_Delete); }, true},
        {"the last region taken back", region, [&] { key(Qt::Key_Backspace); }, true},
        {"a second region drawn", region, [&] { drag({100, 90}, {130, 120}); }, true},
        {"a click with the region tool", [&] { tool(RibbonItem::ToolROIBtn); }, [&] { drag({20, 20}, {20, 20}); }, false},
        {"a region moved back where it was", region, [&] { drag({40, 35}, {40, 35}); }, false},
        {"a line drawn", [&] { tool(RibbonItem::ToolMarkerBtn); }, [&] { drag({10, 10}, {120, 90}); }, true},
        {"a measuring line drawn", [&] { tool(RibbonItem::ToolSpMarkerBtn); }, [&] { drag({30, 30}, {90, 30}); }, true},
        {"a measuring line moved", marker, [&] { drag({60, 30}, {60, 70}); }, true},
        {"a measuring line deleted", marker, [&] { key(Qt::Key_Delete); }, true},
        {"a click with the measuring tool", [&] { tool(RibbonItem::ToolSpMarkerBtn); }, [&] { drag({20, 20}, {20, 20}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        doc = Open(dtUInt16, 200, 150, 1, 1, "edits");
        v = ViewerOf(doc);
        c.Before();
        const int before = regions();
        doc->SetModified(false);  // as it was read from its file
        c.Edit();
        EXPECT_EQ(doc->Modified(), c.Changes) << "regions " << before << " -> " << regions();
        doc->SetModified(false);
        CloseAll();
    }
    EXPECT_TRUE(Shown.Messages.empty());
}

}  // namespace
}  // namespace apptest
