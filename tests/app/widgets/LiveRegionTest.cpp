// Regions and lines on the live image as the user meets them in the main
// window: a region box drawn with the mouse on the live view window, then
// the binning picked on the ribbon or another camera chosen in the
// backstage, then Capture Region chosen on the ribbon. The live frames (and a
// captured image) have the size of the part of the box that lies on the
// sensor, or, when none of it does, one message says so while live view goes
// on with the full frame. A line drawn on the live image and kept through a
// binning change shows its profile, or is cleared together with its panel.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

#include "MainFormOnDriver.h"
#include "app/widgets/MainBackstage.h"
#include "camera/acquisition/FrameSettings.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/ImageAgent.h"
#include "documents/ROIList.h"
#include "documents/ProfileAttachments.h"
#include "platform/widgets/BarItems.h"
#include "support/CameraFixture.h"
#include "support/ImageDrags.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/BackstageCamera.h"
#include "ui/liveview/widgets/LiveViewForm.h"

#ifdef SIMDRIVER_LIBRARY

namespace apptest {
namespace {

// Sensors: the first camera 96 x 64, the last a smaller one of 32 x 24.
class LiveRegionTest : public MainFormOnDriver {
protected:
    LiveRegionTest()
        : MainFormOnDriver("camera0.width = 96\ncamera0.height = 64\n"
                           "camera1.width = 64\ncamera1.height = 48\n"
                           "camera2.width = 32\ncamera2.height = 24\n") {}
    void SetUp() override {
        MainFormOnDriver::SetUp();
        if (HasFatalFailure()) return;
        Form->resize(1600, 1000);
        Start();
        if (HasFatalFailure()) return;
        Camera = System->ActiveCamera();
        ASSERT_EQ(Camera, System->Cameras()[0]);
    }
    void TearDown() override {
        for (TZorvikCameraInterface* c : System ? System->Cameras() : TZorvikCameraList{})
            if (c->IsOpen() && c->LiveView()) c->LiveView()->SetEnabled(false);
        MainFormOnDriver::TearDown();
    }
    TZorvikLiveViewForm* Live() const { return dynamic_cast<TZorvikLiveViewForm*>(System->Forms()->LiveView()); }
    // Live view started with the IMAGE tab's button, its window in front.
    bool StartLive() {
        if (!Camera->LiveView()->Enabled() && !Click(RibbonItem::ImageLiveViewBtn)) return false;
        if (!PumpMainThreadUntil([this] { return Camera->IsLive(); })) return false;
        TZorvikLiveViewForm* live = Live();
        if (!live || !live->isVisible()) return false;
        live->activateWindow();
        return QTest::qWaitForWindowActive(live);
    }
    // A drag with the left button over the live image, through a few moves.
    void DragOnImage(TPoint From, TPoint To) { imagedrags::DragOnImage(Live()->ImageView(), From, To); }
    // The region tool chosen on the live view window's ribbon, then a box
    // dragged from one image pixel to another (both within the box).
    void DrawRegion(TPoint From, TPoint To) {
        TZorvikLiveViewForm* live = Live();
        ASSERT_TRUE(ribbonclicks::Click(live->Ribbon(), live->Item(LiveViewItem::RegionTool)));
        DragOnImage(From, To);
        ASSERT_EQ(live->Rules().ROIList()->Count(), 1);
    }
    // The box clicked (selected) and the Delete key, when there is one.
    void DeleteRegion() {
        TROIList* list = Live()->Rules().ROIList();
        if (list->Count() == 0) return;
        TArrayViewer* view = Live()->ImageView();
        const TRect box = list->ROI(0);
        ribbonclicks::MouseClick(view->viewport(), imagedrags::ViewPoint(view, {box.Left + 1, box.Top + 1}));
        ribbonclicks::KeysTo(view, Qt::Key_Delete);
        QCoreApplication::processEvents();
        ASSERT_EQ(list->Count(), 0);
    }
    void DrawLine(TPoint From, TPoint To) {
        TZorvikLiveViewForm* live = Live();
        ASSERT_TRUE(ribbonclicks::Click(live->Ribbon(), live->Item(LiveViewItem::LineTool)));
        DragOnImage(From, To);
    }
    TBarCombo* BinningList() const { return dynamic_cast<TBarCombo*>(Act(RibbonItem::ImageBinningList)); }
    void PickBinning(int Index) { ribbonclicks::Pick(Form->Ribbon(), BinningList(), Index); }
    TSize LiveBinning() const {
        return GetFrameSettings(Camera->Params(), TLiveViewRules::LiveProfile, fkImage).SensorROI.GetBinning();
    }
    // The size of the stream the camera sends, as the live view's status bar
    // shows it, once it is that size.
    QString StreamSize() const { return Live()->StatusPanels()[sboRegionOfInterest]->text(); }
    bool LiveFramesOf(TSize Size) {
        const QString size = QString("%1 x %2").arg(Size.cx).arg(Size.cy);
        return PumpMainThreadUntil([&] { return Camera->IsLive() && StreamSize() == size; });
    }
    std::string LiveSize() const {
        return StreamSize().toStdString() + (Camera->IsLive() ? " live" : " not live");
    }
    // Every message shown since the last call: task dialogs and exceptions.
    std::vector<std::string> Messages() {
        std::vector<std::string> all;
        for (const TTaskDialog& d : Questions.Shown) all.push_back(d.Title + ": " + d.Text);
        for (const std::string& m : Shown.Messages) all.push_back(m);
        Questions.Shown.clear();
        Shown.Messages.clear();
        return all;
    }
    // The part of Box (image pixels at Bin) that lies on a sensor of Sensor
    // pixels, at that binning; 0 x 0 when none of it does.
    static TSize PartOnSensor(TRect Box, TSize Bin, TSize Sensor) {
        const int l = Box.Left * Bin.cx, t = Box.Top * Bin.cy;
        const int r = std::min<int>(Box.Right * Bin.cx, Sensor.cx), b = std::min<int>(Box.Bottom * Bin.cy, Sensor.cy);
        if (l >= r || t >= b) return {0, 0};
        return {(r - l) / Bin.cx, (b - t) / Bin.cy};
    }
    // Opens the backstage with the application button and clicks Next in its
    // gallery of cameras, as the user chooses the active camera.
    void ChooseCamera(TZorvikCameraInterface* Next) {
        ribbonclicks::MouseClick(Form->Ribbon()->ApplicationButton());
        QCoreApplication::processEvents();
        ASSERT_TRUE(Form->BackstageVisible());
        QListWidgetItem* tab = Form->Backstage()->TabItem(TBackstageTab::Cameras);
        ASSERT_NE(tab, nullptr);
        QListWidget* tabs = tab->listWidget();
        ribbonclicks::MouseClick(tabs->viewport(), tabs->visualItemRect(tab).center());
        QCoreApplication::processEvents();
        QListWidget* gallery = Form->Backstage()->CameraPage()->Gallery();
        ASSERT_TRUE(gallery->isVisible());
        for (int i = 0; i < gallery->count(); ++i)
            if (TAssistBackstageCameraGallery::CameraOf(gallery->item(i)) == Next) {
                QTest::mouseClick(gallery->viewport(), Qt::LeftButton, {}, gallery->visualItemRect(gallery->item(i)).center());
                QCoreApplication::processEvents();
                ASSERT_EQ(System->ActiveCamera(), Next);
                Camera = Next;
                return;
            }
        FAIL() << "no gallery item for " << Next->DisplayName();
    }
    int Documents() const { return Server->Agents()->Count(); }
    TImageAgent* LastDocument() const {
        return dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(Server->Agents()->Count() - 1));
    }
    // Capture Region = ROI on the ribbon, then one image acquired: the live
    // frames and the image are the part of the box on the sensor (Expected),
    // or, with Expected 0 x 0, one message says that the region is not on the
    // sensor and both are the full frame (Full).
    void ChooseRegionAndAcquire(TSize Expected, TSize Full) {
        ASSERT_TRUE(Click(RibbonItem::ImageROIMenuROIBtn));
        const bool refused = Expected.cx == 0;
        const TSize size = refused ? Full : Expected;
        EXPECT_TRUE(LiveFramesOf(size)) << "live frames " << LiveSize();
        const std::vector<std::string> messages = Messages();
        if (refused) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].rfind("The region is not on the sensor:", 0), 0u) << messages[0];
            EXPECT_EQ(Live()->Rules().CaptureRegionParam()->GetValue(TLiveViewRules::LiveProfile), 0u);
        } else {
            for (const std::string& m : messages) ADD_FAILURE() << m;
        }
        const int documents = Documents();
        ASSERT_TRUE(Click(RibbonItem::ImageAcquireBtn));
        ASSERT_TRUE(PumpMainThreadUntil([&] { return Documents() == documents + 1 && !Camera->States().Contains(csImage); }));
        EXPECT_EQ(LastDocument()->Image().XSize(), size.cx) << "the captured image";
        EXPECT_EQ(LastDocument()->Image().YSize(), size.cy) << "the captured image";
        for (const std::string& m : Messages()) ADD_FAILURE() << m;
        EXPECT_TRUE(PumpMainThreadUntil([this] { return Camera->IsLive(); })) << "live view after the capture";
        // Full Frame: live view goes on with the whole sensor
        ASSERT_TRUE(Click(RibbonItem::ImageROIMenuCCDBtn));
        EXPECT_TRUE(LiveFramesOf(Full)) << "full frame " << LiveSize();
        for (const std::string& m : Messages()) ADD_FAILURE() << m;
    }

    TZorvikCameraInterface* Camera = nullptr;
};

// A box drawn at no binning, then each binning the camera offers picked on
// the ribbon: the box stays where it is on the live image, so at a larger
// binning it covers sensor pixels farther out, partly or wholly beyond the
// sensor.
TEST_F(LiveRegionTest, ARegionKeptThroughEveryBinningIsClippedOrRefusedWithLiveViewGoingOn) {
    struct TBox {
        const char* Name;
        TPoint From, To;
    };
    ASSERT_TRUE(StartLive());
    const int binnings = BinningList()->ComboBox()->count();
    ASSERT_GE(binnings, 3) << "a camera with several binnings";
    for (const TBox& box : {TBox{"near the corner", {4, 4}, {39, 29}}, TBox{"far from it", {64, 40}, {91, 59}}}) {
        for (int b = 0; b < binnings; ++b) {
            SCOPED_TRACE(std::string(box.Name) + ", binning " + std::to_string(b));
            PickBinning(0);
            ASSERT_TRUE(LiveFramesOf({96, 64})) << LiveSize();
            ASSERT_NO_FATAL_FAILURE(DeleteRegion());
            ASSERT_NO_FATAL_FAILURE(DrawRegion(box.From, box.To));
            const TRect drawn = Live()->Rules().ROIList()->ROI(0);
            EXPECT_TRUE(LiveFramesOf({drawn.Width(), drawn.Height()})) << LiveSize();
            PickBinning(b);
            const TSize bin = LiveBinning();
            if (b > 0) ASSERT_GT(bin.cx * bin.cy, 1) << "the live view takes the binning picked";
            const TSize full{96 / bin.cx, 64 / bin.cy};
            if (b > 0)
                EXPECT_TRUE(LiveFramesOf(full)) << "a binning change shows the full frame: " << LiveSize();
            for (const std::string& m : Messages()) ADD_FAILURE() << m;
            ASSERT_NO_FATAL_FAILURE(ChooseRegionAndAcquire(PartOnSensor(drawn, bin, {96, 64}), full));
        }
    }
}

// A box drawn on a larger camera's image, then a camera with a smaller sensor
// chosen: the part of the box on its sensor, or none.
TEST_F(LiveRegionTest, ARegionKeptForASmallerSensorIsClippedOrRefusedWithLiveViewGoingOn) {
    TZorvikCameraInterface* large = Camera;
    TZorvikCameraInterface* small = System->Cameras()[2];
    ASSERT_TRUE(small->IsOpen());
    struct TBox {
        const char* Name;
        TPoint From, To;
        bool PartlyOn;
    };
    for (const TBox& box : {TBox{"partly on the smaller sensor", {20, 10}, {59, 39}, true},
                            TBox{"wholly off it", {50, 30}, {90, 60}, false}}) {
        SCOPED_TRACE(box.Name);
        ASSERT_NO_FATAL_FAILURE(ChooseCamera(large));
        ASSERT_TRUE(StartLive());
        ASSERT_TRUE(LiveFramesOf({96, 64})) << LiveSize();
        ASSERT_NO_FATAL_FAILURE(DeleteRegion());
        ASSERT_NO_FATAL_FAILURE(DrawRegion(box.From, box.To));
        const TRect drawn = Live()->Rules().ROIList()->ROI(0);
        EXPECT_TRUE(LiveFramesOf({drawn.Width(), drawn.Height()})) << LiveSize();
        ASSERT_NO_FATAL_FAILURE(ChooseCamera(small));
        ASSERT_TRUE(StartLive());
        EXPECT_TRUE(LiveFramesOf({32, 24})) << LiveSize();
        for (const std::string& m : Messages()) ADD_FAILURE() << m;
        const TSize expected = PartOnSensor(drawn, LiveBinning(), {32, 24});
        ASSERT_EQ(expected.cx > 0, box.PartlyOn);
        ASSERT_NO_FATAL_FAILURE(ChooseRegionAndAcquire(expected, {32, 24}));
        ASSERT_TRUE(Click(RibbonItem::ImageLiveViewBtn));  // live view off
        EXPECT_FALSE(Camera->LiveView()->Enabled());
    }
}

// The driver refuses the region's set-up: one message says so and live view
// stops with its button down; Full Frame (on the IMAGE tab's Capture Region
// or the MOVIE tab's) starts it again with the whole sensor. When the driver
// refused the full frame too, Full Frame chosen again (the choice it already
// shows) starts it once the driver takes it.
TEST_F(LiveRegionTest, FullFrameRestartsALiveViewWhoseRegionTheDriverRefused) {
    struct TMenu {
        const char* Name;
        ribbonclicks::TItemName Region, FullFrame;
    };
    ASSERT_TRUE(StartLive());
    ASSERT_TRUE(LiveFramesOf({96, 64})) << LiveSize();
    ASSERT_NO_FATAL_FAILURE(DrawRegion({8, 6}, {40, 30}));
    const TRect drawn = Live()->Rules().ROIList()->ROI(0);
    ASSERT_TRUE(LiveFramesOf({drawn.Width(), drawn.Height()})) << LiveSize();
    // One refused start: its one message, live view off with its button down.
    auto expectRefused = [&] {
        ASSERT_TRUE(PumpMainThreadUntil([this] { return !Questions.Shown.empty() || !Shown.Messages.empty(); }));
        QCoreApplication::processEvents();
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("The camera refused a setting: "), std::string::npos) << messages[0];
        EXPECT_EQ(messages[0].find("unexpected"), std::string::npos) << messages[0];
        EXPECT_FALSE(Camera->IsLive());
        EXPECT_TRUE(Act(RibbonItem::ImageLiveViewBtn)->isChecked()) << "live view is still asked for";
    };
    for (const TMenu& menu : {TMenu{"IMAGE", RibbonItem::ImageROIMenuROIBtn, RibbonItem::ImageROIMenuCCDBtn},
                              TMenu{"MOVIE", RibbonItem::MovieROIMenuROIBtn, RibbonItem::MovieROIMenuCCDBtn}})
        for (const bool fullFrameRefused : {false, true}) {
            SCOPED_TRACE(std::string(menu.Name) + (fullFrameRefused ? ", full frame refused too" : ""));
            ASSERT_TRUE(Click(menu.FullFrame));
            ASSERT_TRUE(LiveFramesOf({96, 64})) << LiveSize();
            ASSERT_TRUE(Sim->sim_fail("qv_exp_setup_cont", 1, -1, 14));
            ASSERT_TRUE(Click(menu.Region));
            ASSERT_NO_FATAL_FAILURE(expectRefused());
            if (fullFrameRefused) {
                ASSERT_TRUE(Click(menu.FullFrame));
                ASSERT_NO_FATAL_FAILURE(expectRefused());
                EXPECT_EQ(Live()->Rules().CaptureRegionParam()->GetValue(TLiveViewRules::LiveProfile), 0u);
            }
            Sim->sim_clear_faults();
            ASSERT_TRUE(Click(menu.FullFrame));
            EXPECT_TRUE(LiveFramesOf({96, 64})) << LiveSize();
            for (const std::string& m : Messages()) ADD_FAILURE() << m;
        }
}

// A line drawn at no binning, then every binning: where part of the line
// lies on the smaller image its profile is shown; a line wholly off the image
// is gone with its panel. Never a panel without a curve beside a drawn line.
TEST_F(LiveRegionTest, ALineKeptThroughEveryBinningShowsItsProfileOrGoesWithItsPanel) {
    struct TLine {
        const char* Name;
        TPoint From, To;
    };
    ASSERT_TRUE(StartLive());
    const int binnings = BinningList()->ComboBox()->count();
    ASSERT_GE(binnings, 3);
    for (const TLine& line : {TLine{"across the image", {2, 30}, {93, 30}}, TLine{"near the far corner", {70, 50}, {93, 60}}}) {
        for (int b = 1; b < binnings; ++b) {
            SCOPED_TRACE(std::string(line.Name) + ", binning " + std::to_string(b));
            PickBinning(0);
            ASSERT_TRUE(LiveFramesOf({96, 64})) << LiveSize();
            ASSERT_NO_FATAL_FAILURE(DrawLine(line.From, line.To));
            TZorvikLiveViewForm* live = Live();
            ASSERT_TRUE(live->Rules().LineProfileTool()->Displayed());
            ASSERT_TRUE(Camera->LiveView()->Instruments().Contains(instLineProfile));
            ASSERT_TRUE(PumpMainThreadUntil([&] {
                return !live->LineProfileSeries().empty() && live->LineProfileSeries()[0]->count() > 10;
            }));
            PickBinning(b);
            const TSize bin = LiveBinning();
            ASSERT_TRUE(LiveFramesOf({96 / bin.cx, 64 / bin.cy})) << LiveSize();
            // a few more frames at the new size
            const std::int64_t shown = live->Rules().FrameCount();
            ASSERT_TRUE(PumpMainThreadUntil([&] { return live->Rules().FrameCount() > shown + 2; }));
            const bool onImage = line.From.x < 96 / bin.cx && line.From.y < 64 / bin.cy;
            TLineProfile* tool = live->Rules().LineProfileTool();
            const bool drawnLine = tool->Displayed() && !(tool->Pt1() == tool->Pt2());
            const bool panel = Camera->LiveView()->Instruments().Contains(instLineProfile);
            const bool curve = !live->LineProfileSeries().empty() && live->LineProfileSeries()[0]->count() > 1;
            EXPECT_EQ(drawnLine, onImage) << "the line is kept where part of it is on the image";
            EXPECT_EQ(panel, drawnLine) << "the panel goes with the line";
            EXPECT_EQ(curve, drawnLine) << "a drawn line shows its profile";
            for (const std::string& m : Messages()) ADD_FAILURE() << m;
        }
    }
}

}  // namespace
}  // namespace apptest

#endif
