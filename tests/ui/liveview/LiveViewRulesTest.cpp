// The live-view window's rules without a window: binding to the system's
// active camera and every subscription counted on the camera doubles, the
// caption, the pause notice, the option bits in both directions, the field of
// view, the tools and overlays; the capture region on the simulated driver.

#include <gtest/gtest.h>

#include "camera/acquisition/FrameSettings.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/ChordDefs.h"
#include "core/ServerDefs.h"
#include "display/Tints.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "support/FakeViewer.h"
#include "support/FakeZorvikSystem.h"
#include "support/SystemFixture.h"
#include "ui/liveview/LiveViewRules.h"

namespace {

// Keeps what the rules last showed.
class TRecordingSurface : public TLiveViewSurface {
public:
    void ShowCaption(const std::string& Text) override { Caption = Text; }
    void EnableOptionItems(bool Enabled) override { ItemsEnabled = Enabled; }
    void ShowActivity(bool Visible, const std::string& Text) override {
        ActivityVisible = Visible;
        ActivityText = Text;
    }
    void ShowInstruments(TLiveViewInstruments Instruments) override { Panels = Instruments; }
    // Counts calls and stores nothing. The tests read the count as a sign that a bind refreshed
    // the window: at least one after the first bind, unchanged when the same camera is bound
    // again.
    void StoreShownPanels() override { ++Stores; }
    void ShowStatusBarOptions(TLiveViewStatusBarOptions Options) override { StatusPanels = Options; }
    void ShowFieldOfView(TLiveViewFieldOfView FieldOfView, const std::string& StatusText) override {
        // Throws before anything is recorded, so the last field of view and its text stay as they
        // were when a test makes the surface fail.
        if (ThrowOnFieldOfView) throw std::runtime_error("surface failed");
        ShownFieldOfView = FieldOfView;
        FieldOfViewText = StatusText;
    }
    void ShowIntensityScaling(TLiveViewIntensityScaling Scaling, TLiveViewAutoScalingOption Option,
                              const std::string& Histogram, const std::string& Statistics) override {
        ShownScaling = Scaling;
        // An empty text means no new caption, so the last one is kept here. The manual scaling
        // test depends on this to find the caption of the last automatic option.
        if (!Histogram.empty()) HistogramCaption = Histogram;
        if (!Statistics.empty()) StatisticsCaption = Statistics;
    }
    void ShowToolSelection(TLiveViewToolSelection Tool) override { ShownTool = Tool; }
    void ShowSaturation(bool Enabled, TColor Color) override {
        SaturationDown = Enabled;
        SaturationColor = Color;
    }
    void ShowTint(bool Available, bool Down, TColor ViewTint) override {
        TintAvailable = Available;
        TintDown = Down;
        Tint = ViewTint;
    }
    void ShowReticleButton(bool Down) override { ReticleDown = Down; }
    // Gives back the percentage a test has put in Zoom; the rules build the "Zoom (250%)" text
    // from it.
    std::int32_t ViewZoom() const override { return Zoom; }
    void ViewAutoZoom() override { ++AutoZooms; }
    void ViewZoomToRect(const TRect& Rect) override { ZoomRects.push_back(Rect); }
    void FocusView() override { ++Focused; }

    std::string Caption;
    // Starts as true, the opposite of what a window without a camera must show, so the first check
    // for false proves that the rules really made the call.
    bool ItemsEnabled = true;
    bool ActivityVisible = false;
    std::string ActivityText;
    TLiveViewInstruments Panels;
    int Stores = 0;
    TLiveViewStatusBarOptions StatusPanels;
    TLiveViewFieldOfView ShownFieldOfView = fovFullFrame;
    std::string FieldOfViewText;
    bool ThrowOnFieldOfView = false;
    TLiveViewIntensityScaling ShownScaling = isAutomatic;
    std::string HistogramCaption, StatisticsCaption;
    TLiveViewToolSelection ShownTool = tsNone;
    bool SaturationDown = false;
    TColor SaturationColor = 0;
    bool TintAvailable = false, TintDown = false;
    TColor Tint = 0;
    bool ReticleDown = false;
    std::int32_t Zoom = 100;
    int AutoZooms = 0;
    std::vector<TRect> ZoomRects;
    int Focused = 0;
};

// Handlers on every list of a camera that the window subscribes to.
int HandlerCount(TZorvikCameraInterface* C) {
    // Sums the handlers on six camera lists and, below, 22 live view lists. WindowHandlers is the
    // same 6 + 22 = 28, one handler for each list, so a list added to or taken from this sum needs
    // the same change there.
    int n = int(C->OnOpen()->Count() + C->OnClosing()->Count() + C->OnAutoExposeChange()->Count() +
                C->OnImageChange()->Count() + C->OnMovieChange()->Count() + C->OnMovie()->Count());
    // A camera without a live view counts just its own six lists.
    if (TZorvikLiveViewInterface* lv = C->LiveView())
        n += int(lv->OnEnabledChange()->Count() + lv->OnFrame()->Count() + lv->OnFrameDemand()->Count() +
                 lv->OnLayoutChange()->Count() +
                 lv->OnInstrumentChange()->Count() + lv->OnHistogramOptionChange()->Count() +
                 lv->OnStatisticsOptionChange()->Count() + lv->OnLineProfileOptionChange()->Count() +
                 lv->OnFrameRateHistoryOptionChange()->Count() + lv->OnStatisticsHistoryOptionChange()->Count() +
                 lv->OnStatusBarOptionChange()->Count() + lv->OnFieldOfViewChange()->Count() +
                 lv->OnIntensityScalingChange()->Count() + lv->OnAutoScalingOptionChange()->Count() +
                 lv->OnSaturationEnabledChange()->Count() + lv->OnSaturationColorChange()->Count() +
                 lv->OnSaturationThresholdChange()->Count() + lv->OnTintEnabledChange()->Count() +
                 lv->OnTintColorChange()->Count() + lv->OnReticleEnabledChange()->Count() +
                 lv->OnReticleColorChange()->Count() + lv->OnToolSelectionChange()->Count());
    return n;
}

// The handlers the window adds to one camera.
constexpr int WindowHandlers = 6 + 22;

// A camera double that keeps the colour-balance requests (and frees their patches).
class TBalanceCamera : public TFakeZorvikCamera {
public:
    using TFakeZorvikCamera::TFakeZorvikCamera;
    void BalanceColorOnPatch(const TChordTable& ColorPatch, bool DisplayBalance) override {
        // The parameter is const, so the patch is freed through this local copy.
        TChordTable patch = ColorPatch;
        // The chord count has to be read before FreeAndNull below empties the patch; the tests
        // check the circle's size by this number.
        Balances.push_back({patch.ChordCount(), DisplayBalance});
        patch.FreeAndNull();
    }
    struct TBalance {
        std::int64_t Chords;
        bool Display;
    };
    std::vector<TBalance> Balances;
};

// Members are destroyed in reverse order of declaration: the rules first, then the viewer and
// surface they were built with, then the live views, and the system last. Keep that order when
// adding members.
class LiveViewRules : public ::testing::Test {
protected:
    // MakeRules passes no system to the rules, so the global has to point at the double before
    // they are built.
    void SetUp() override { TheZorvikSystem = &system; }
    void TearDown() override {
        // The rules go while the global still points at the system; clearing the pointer first
        // would turn the order round.
        rules.reset();
        TheZorvikSystem = nullptr;
    }
    // A camera of the system with a live view of its own.
    TFakeZorvikCamera* AddCamera(const std::string& Name, bool Open = true) {
        TFakeZorvikCamera* c = system.AddCamera(Name);
        // The fixture owns the live view and the camera gets a plain pointer to it, so the entry
        // has to stay in this vector while the camera is in use.
        liveViews.push_back(std::make_unique<TZorvikLiveView>(c));
        c->SetLiveView(liveViews.back().get());
        // Opened last, so that the camera already has its live view when its open handlers run.
        if (Open) c->Open();
        return c;
    }
    void MakeRules() {
        // One fake viewer fills both viewer arguments, so the tests find the tool, the update
        // depth and the rest in one place.
        rules = std::make_unique<TLiveViewRules>(surface, &viewer, &viewer);
        // Start takes up a camera that is already active: several tests set the active camera
        // before MakeRules and expect it to be bound afterwards.
        rules->Start();
    }
    // Needs a bound camera, as the pointer from Camera() is used without a check.
    TZorvikLiveViewInterface* LV() const { return rules->Camera()->LiveView(); }

    TFakeZorvikSystem system;
    std::vector<std::unique_ptr<TZorvikLiveView>> liveViews;
    TRecordingSurface surface;
    TFakeViewer viewer;
    std::unique_ptr<TLiveViewRules> rules;
};

TEST_F(LiveViewRules, WithoutCameraTheItemsAreDisabledUntilAnOpenCameraBecomesActive) {
    TFakeZorvikCamera* cam = AddCamera("Cam A");
    const int relays = HandlerCount(cam);  // the system's own
    // The rules start while no camera is active. Having a camera in the system is not enough to
    // bind it, so its handler count must stay at the baseline.
    MakeRules();
    EXPECT_EQ(rules->Camera(), nullptr);
    EXPECT_EQ(surface.Caption, "Live View");
    EXPECT_FALSE(surface.ItemsEnabled);
    EXPECT_EQ(HandlerCount(cam), relays);

    system.SetActiveCamera(cam);
    EXPECT_EQ(rules->Camera(), cam);
    EXPECT_TRUE(surface.ItemsEnabled);
    EXPECT_EQ(surface.Caption, "Live View");  // one camera: no name
    EXPECT_EQ(HandlerCount(cam), relays + WindowHandlers);
    EXPECT_GE(surface.Stores, 1);  // the shown panels became the options

    // a closed camera binds but leaves the items disabled until it opens
    TFakeZorvikCamera* closed = AddCamera("Cam B", false);
    system.SetActiveCamera(closed);
    EXPECT_FALSE(surface.ItemsEnabled);
    // The active camera does not change here, so the items can follow only through the open and
    // closing handlers of the camera already bound.
    closed->Open();
    EXPECT_TRUE(surface.ItemsEnabled);
    closed->Close();
    EXPECT_FALSE(surface.ItemsEnabled);
}

TEST_F(LiveViewRules, RebindingTheSameCameraDoesNothingAndAnotherCameraTakesEveryHandlerAway) {
    TFakeZorvikCamera* a = AddCamera("Cam A");
    TFakeZorvikCamera* b = AddCamera("Cam B");
    // Taken before the rules exist. Both cameras were made the same way, so the baseline of the
    // second one serves for the first as well.
    const int relays = HandlerCount(b);  // the system's own
    system.SetActiveCamera(a);
    MakeRules();
    ASSERT_EQ(rules->Camera(), a);
    EXPECT_EQ(HandlerCount(a), relays + WindowHandlers);
    // With two cameras in the system the caption carries the name, to tell which one is shown;
    // with a single camera it stays plain.
    EXPECT_EQ(surface.Caption, "Live View (Cam A)");

    const int stores = surface.Stores;
    rules->BindCamera(a);
    EXPECT_EQ(surface.Stores, stores);  // nothing refreshed
    EXPECT_EQ(HandlerCount(a), relays + WindowHandlers);

    system.SetActiveCamera(b);
    EXPECT_EQ(HandlerCount(a), relays);
    EXPECT_EQ(HandlerCount(b), relays + WindowHandlers);
    EXPECT_EQ(surface.Caption, "Live View (Cam B)");
    // the old camera's events no longer reach the window
    surface.ActivityVisible = false;
    // These states would show the movie notice for a bound camera, so a notice that stays hidden
    // proves that the first camera's handlers are gone.
    a->ChangeStates(TCameraStates{csOpen, csAcquiring, csMovie});
    EXPECT_FALSE(surface.ActivityVisible);
}

TEST_F(LiveViewRules, DeletionAndShutdownUnbind) {
    TFakeZorvikCamera* a = AddCamera("Cam A");
    system.SetActiveCamera(a);
    MakeRules();
    ASSERT_EQ(rules->Camera(), a);
    // The rules still hold the camera when the deletion starts, and have to let go of it by the
    // system's event, without a new active camera being set.
    system.DeleteCameras();
    EXPECT_EQ(rules->Camera(), nullptr);
    EXPECT_FALSE(surface.ItemsEnabled);
    EXPECT_EQ(surface.Caption, "Live View");

    TFakeZorvikCamera* b = AddCamera("Cam B");
    system.SetActiveCamera(b);
    ASSERT_EQ(rules->Camera(), b);
    system.Shutdown();
    // Shutdown has to release the system as well as the camera. The three counts of zero below
    // show that no handler is left on the system's lists.
    EXPECT_EQ(rules->Camera(), nullptr);
    EXPECT_EQ(rules->ZorvikSystem(), nullptr);
    EXPECT_EQ(system.OnActiveCameraChange()->Count(), 0);
    EXPECT_EQ(system.OnShutdown()->Count(), 0);
    EXPECT_EQ(system.OnCameraDeleting()->Count(), 0);
}

TEST_F(LiveViewRules, PauseNoticeWhileAcquiring) {
    TFakeZorvikCamera* c = AddCamera("Cam");
    system.SetActiveCamera(c);
    MakeRules();
    struct TCase {
        TCameraState State;
        const char* Text;
    };
    // Each round starts and ends with the notice hidden, so each text must come from its own
    // state. The notice needs csAcquiring together with one of these three states.
    for (const TCase& t : {TCase{csAutoExpose, "Paused for Auto Exposure Calculation"},
                           TCase{csImage, "Paused for Image Capture"}, TCase{csMovie, "Paused for Movie Capture"}}) {
        c->ChangeStates(TCameraStates{csOpen, csAcquiring, t.State});
        EXPECT_TRUE(surface.ActivityVisible) << t.Text;
        EXPECT_EQ(surface.ActivityText, t.Text);
        c->ChangeStates(TCameraStates{csOpen});
        EXPECT_FALSE(surface.ActivityVisible) << t.Text;
    }
    // the state's change without csAcquiring shows no notice
    c->ChangeStates(TCameraStates{csOpen, csImage});
    EXPECT_FALSE(surface.ActivityVisible);
}

TEST_F(LiveViewRules, InstrumentAndStatusBitsBothWays) {
    TFakeZorvikCamera* c = AddCamera("Cam");
    system.SetActiveCamera(c);
    MakeRules();
    // Starts with the stream panel alone, so that each panel below is first seen to be added and
    // then to be removed.
    LV()->SetInstruments(TLiveViewInstruments{instStream});
    for (TLiveViewInstrument i : {instSettings, instPostProcessing, instHistogram, instStatistics, instLineProfile,
                                  instPixelInspector, instStatisticsHistory, instFrameRateHistory}) {
        // Covers both directions: the menu check turns the option on and the panel is shown, then
        // the panel reports that it was hidden and the option goes off. Both ways end with the
        // live view's set and the surface in agreement.
        rules->InstrumentCheckChange(i, true);
        EXPECT_TRUE(LV()->Instruments().Contains(i)) << int(i);
        EXPECT_TRUE(surface.Panels.Contains(i)) << int(i);
        rules->InstrumentPanelShownChange(i, false);
        EXPECT_FALSE(LV()->Instruments().Contains(i)) << int(i);
        EXPECT_FALSE(surface.Panels.Contains(i)) << int(i);
    }
    // hiding the line profile drops the line tool
    LV()->SetToolSelection(tsLineProfile);
    rules->InstrumentPanelShownChange(instLineProfile, true);
    EXPECT_EQ(LV()->ToolSelection(), tsLineProfile);
    rules->InstrumentPanelShownChange(instLineProfile, false);
    EXPECT_EQ(LV()->ToolSelection(), tsNone);
    // hiding another panel keeps the tool
    LV()->SetToolSelection(tsLineProfile);
    // The tool is tied to the line profile panel alone, so a report from the histogram panel must
    // not touch it.
    rules->InstrumentPanelShownChange(instHistogram, false);
    EXPECT_EQ(LV()->ToolSelection(), tsLineProfile);

    // Starts from an empty set, so the popup and the panels below can show an option only because
    // of its click.
    LV()->SetStatusBarOptions({});
    for (TLiveViewStatusBarOption o : {sboCameraFrameRate, sboDisplayFrameRate, sboFieldOfView, sboIntensityStatus,
                                       sboRegionOfInterest, sboPixelIntensity}) {
        rules->StatusBarButtonClick(o, true);
        EXPECT_TRUE(rules->StatusBarPopup().Contains(o));
        EXPECT_TRUE(surface.StatusPanels.Contains(o));
        rules->StatusBarButtonClick(o, false);
        EXPECT_FALSE(surface.StatusPanels.Contains(o));
    }
}

TEST_F(LiveViewRules, FieldOfViewTextsAndTheZoomTool) {
    TFakeZorvikCamera* c = AddCamera("Cam");
    system.SetActiveCamera(c);
    MakeRules();
    // Starts from the ROI view, so that the first case, Full Frame, is a real change; each later
    // case differs from the one before it too.
    LV()->SetFieldOfView(fovROI);
    struct TCase {
        TLiveViewFieldOfView Fov;
        const char* Text;
    };
    for (const TCase& t : {TCase{fovFullFrame, "Full Frame"}, TCase{fovStream, "Stream"}, TCase{fovROI, "ROI"}}) {
        rules->FieldOfViewClick(t.Fov);
        EXPECT_EQ(surface.ShownFieldOfView, t.Fov);
        EXPECT_EQ(surface.FieldOfViewText, t.Text);
    }
    // the ROI view without an ROI is the full frame
    EXPECT_TRUE(surface.ZoomRects.empty());
    // Without an ROI there is no rectangle to zoom to, so the ROI view falls back on the automatic
    // zoom.
    EXPECT_GE(surface.AutoZooms, 1);

    // Set before the click because the text is built from the zoom at that moment.
    surface.Zoom = 250;
    // Choosing the zoom tool also moves the field of view to fovManual, the one whose text carries
    // a percentage.
    rules->ToolClick(tsZoom, true);
    EXPECT_EQ(LV()->ToolSelection(), tsZoom);
    EXPECT_EQ(viewer.ToolValue, ZoomToolId);
    EXPECT_EQ(LV()->FieldOfView(), fovManual);
    EXPECT_EQ(surface.ShownFieldOfView, fovManual);
    EXPECT_EQ(surface.FieldOfViewText, "Zoom (250%)");
    surface.Zoom = 50;
    // The handler takes the zoom from the surface and not from its argument, so null will do here.
    // The text follows from 250 to 50 with no change of tool or field of view.
    rules->HandleViewerZoom(nullptr);
    EXPECT_EQ(surface.FieldOfViewText, "Zoom (50%)");

    // Full Frame afterwards clears the zoom tool
    rules->FieldOfViewClick(fovFullFrame);
    EXPECT_EQ(LV()->ToolSelection(), tsNone);
    EXPECT_TRUE(viewer.ToolValue.IsEmpty());
    EXPECT_EQ(surface.FieldOfViewText, "Full Frame");

    // The text comes from a static function of the field of view and the zoom, so it can be
    // checked without a surface or a camera.
    EXPECT_EQ(TLiveViewRules::FieldOfViewText(fovManual, 1600), "Zoom (1600%)");
}

TEST_F(LiveViewRules, IntensityScalingCaptions) {
    TFakeZorvikCamera* c = AddCamera("Cam");
    system.SetActiveCamera(c);
    MakeRules();
    struct TCase {
        TLiveViewAutoScalingOption Option;
        const char* Histogram;
        const char* Statistics;
    };
    // Set first because the captions follow the auto scaling option while scaling is automatic.
    rules->IntensityScalingClick(isAutomatic);
    for (const TCase& t : {TCase{asoROI, "Histogram (ROI)", "Statistics (ROI)"},
                           TCase{asoStream, "Histogram (Stream)", "Statistics (Stream)"},
                           TCase{asoFullFrame, "Histogram (Full Frame)", "Statistics (Full Frame)"}}) {
        rules->AutoScalingClick(t.Option);
        EXPECT_EQ(surface.HistogramCaption, t.Histogram);
        EXPECT_EQ(surface.StatisticsCaption, t.Statistics);
    }
    // manual scaling keeps the captions
    rules->IntensityScalingClick(isManual);
    EXPECT_EQ(surface.ShownScaling, isManual);
    // The option changes under manual scaling, so the captions must stay at Full Frame, the last
    // case of the loop, and not go to ROI.
    rules->AutoScalingClick(asoROI);
    EXPECT_EQ(surface.HistogramCaption, "Histogram (Full Frame)");
}

TEST_F(LiveViewRules, ToolsGiveTheViewItsTool) {
    TFakeZorvikCamera* c = AddCamera("Cam");
    system.SetActiveCamera(c);
    MakeRules();
    struct TCase {
        TLiveViewToolSelection Tool;
        TGUID Id;
    };
    // Each tool is pressed and released in turn. Pressing must reach three places: the live view's
    // selection, the button on the surface and the tool id of the viewer. Releasing must leave the
    // selection at tsNone and the viewer's id empty.
    for (const TCase& t : {TCase{tsLineProfile, LineProfileClassId}, TCase{tsColorBalance, DropperClassId},
                           TCase{tsZoom, ZoomToolId}}) {
        rules->ToolClick(t.Tool, true);
        EXPECT_EQ(LV()->ToolSelection(), t.Tool);
        EXPECT_EQ(surface.ShownTool, t.Tool);
        EXPECT_EQ(viewer.ToolValue, t.Id);
        rules->ToolClick(t.Tool, false);
        EXPECT_EQ(LV()->ToolSelection(), tsNone);
        EXPECT_TRUE(viewer.ToolValue.IsEmpty());
    }
    // the view losing the focus drops the tool
    rules->ToolClick(tsLineProfile, true);
    rules->HandleViewerExit();
    EXPECT_EQ(LV()->ToolSelection(), tsNone);
    EXPECT_TRUE(viewer.ToolValue.IsEmpty());
    // a camera without a known sensor refuses the ROI tool
    EXPECT_FALSE(rules->ROIDrawingAllowed());
    rules->ToolClick(tsRegion, true);
    EXPECT_EQ(LV()->ToolSelection(), tsNone);
    // The surface has to be told as well, or the button would stay down for a tool that was never
    // selected.
    EXPECT_EQ(surface.ShownTool, tsNone);
}

TEST_F(LiveViewRules, OverlaysAndGalleries) {
    TFakeZorvikCamera* c = AddCamera("Cam");
    system.SetActiveCamera(c);
    MakeRules();
    // Picking a colour from the gallery also switches the overlay on; no OverlayClick comes before
    // it.
    rules->OverlayColorClick(TLiveViewRules::ovSaturation, 0x0000FF);
    EXPECT_TRUE(LV()->SaturationEnabled());
    EXPECT_TRUE(surface.SaturationDown);
    EXPECT_EQ(surface.SaturationColor, 0x0000FF);
    rules->OverlayClick(TLiveViewRules::ovSaturation, false);
    EXPECT_FALSE(surface.SaturationDown);

    // The tint is switched off first, so the enabled state checked below can come only from
    // picking the colour.
    rules->OverlayClick(TLiveViewRules::ovTint, false);
    rules->OverlayColorClick(TLiveViewRules::ovTint, 0x00FF00);
    EXPECT_TRUE(LV()->TintEnabled());
    EXPECT_TRUE(surface.TintAvailable);  // no colour-output parameter
    EXPECT_TRUE(surface.TintDown);
    EXPECT_EQ(surface.Tint, 0x00FF00);
    EXPECT_EQ(rules->OverlayColor(TLiveViewRules::ovTint), 0x00FF00);
    rules->OverlayClick(TLiveViewRules::ovTint, false);
    // An overlay that is off is shown with ColorNone, not with the colour that was picked for it.
    EXPECT_EQ(surface.Tint, ColorNone);

    rules->OverlayColorClick(TLiveViewRules::ovReticle, 0xFF0000);
    EXPECT_TRUE(surface.ReticleDown);
    EXPECT_TRUE(rules->ReticleTool()->Visible());
    rules->OverlayClick(TLiveViewRules::ovReticle, false);
    EXPECT_FALSE(rules->ReticleTool()->Visible());

    // another camera bound with its overlays on shows them at once
    TFakeZorvikCamera* other = AddCamera("Other");
    // Set on the live view before the camera is bound, so no change event can bring these values
    // to the window; it has to read them while binding.
    other->LiveView()->SetSaturationEnabled(true);
    other->LiveView()->SetReticleEnabled(true);
    system.SetActiveCamera(other);
    EXPECT_TRUE(surface.SaturationDown);
    EXPECT_TRUE(surface.ReticleDown);
    EXPECT_TRUE(rules->ReticleTool()->Visible());
}

TEST_F(LiveViewRules, CommandsWithoutAnOpenCameraDoNothing) {
    TFakeZorvikCamera* c = AddCamera("Cam", false);
    system.SetActiveCamera(c);
    MakeRules();
    const TLiveViewInstruments before = LV()->Instruments();
    // Asks for the opposite of the present state. Asking for the state already there would leave
    // the set unchanged even if the command were carried out, and the test would prove nothing.
    rules->InstrumentCheckChange(instHistogram, !before.Contains(instHistogram));
    rules->FieldOfViewClick(fovStream);
    rules->ToolClick(tsZoom, true);
    rules->OverlayColorClick(TLiveViewRules::ovTint, 0x123456);
    rules->StatusBarButtonClick(sboDisplayFrameRate, true);
    EXPECT_EQ(LV()->Instruments(), before);
    EXPECT_NE(LV()->FieldOfView(), fovStream);
    EXPECT_EQ(LV()->ToolSelection(), tsNone);
    EXPECT_FALSE(LV()->TintEnabled());
    EXPECT_TRUE(rules->StatusBarPopup().Empty());
    EXPECT_EQ(rules->OverlayColor(TLiveViewRules::ovTint), ColorNone);
}

TEST_F(LiveViewRules, AHandlerThatRaisesStaysInsideItsList) {
    TFakeZorvikCamera* c = AddCamera("Cam");
    system.SetActiveCamera(c);
    MakeRules();
    surface.ThrowOnFieldOfView = true;
    // The setter runs the handlers, one of which now fails in the surface. The failure must not
    // reach the caller, and the new value has to stand.
    EXPECT_NO_THROW(LV()->SetFieldOfView(fovStream));
    EXPECT_EQ(LV()->FieldOfView(), fovStream);
    surface.ThrowOnFieldOfView = false;
    // the lists still reach the window
    rules->FieldOfViewClick(fovROI);
    EXPECT_EQ(surface.FieldOfViewText, "ROI");
}

TEST_F(LiveViewRules, CtrlWhileDrawingTheBalanceCirclePassesTheDisplayFlagOnce) {
    // The camera and its live view are locals of the test while the rules belong to the fixture
    // and live longer, so the camera has to be unbound before the test ends.
    TBalanceCamera cam(&system, "Balance");
    TZorvikLiveView lv(&cam);
    cam.SetLiveView(&lv);
    cam.Open();
    MakeRules();
    // Bound directly, as this camera is not in the system's list and is never made the active one.
    rules->BindCamera(&cam);
    TAttachmentInterface* dropper = rules->ColorBalanceTool();
    rules->HandleToolDragBegin(dropper);
    EXPECT_EQ(viewer.UpdateDepth, 0) << "the view keeps painting, so the circle shows";
    EXPECT_FALSE(lv.Enabled()) << "live view pauses while the circle is drawn";
    // Ctrl is held for this update but not for the next. The balance must still get the display
    // flag, so the rules have to remember it for the length of the drag.
    rules->HandleBalanceShapeUpdate(dropper, {20, 20}, {24, 20}, TShiftState{ssCtrl});
    rules->HandleBalanceShapeUpdate(dropper, {20, 20}, {25, 20}, TShiftState{});
    rules->HandleToolDragEnd(dropper);
    EXPECT_EQ(viewer.UpdateDepth, 0);
    // A second drag without Ctrl shows that the remembered flag does not carry over from the
    // first.
    rules->HandleToolDragBegin(dropper);
    rules->HandleBalanceShapeUpdate(dropper, {20, 20}, {23, 20}, TShiftState{});
    rules->HandleToolDragEnd(dropper);
    // Three shape updates but two drags: the balance is asked for when a drag ends, not on each
    // update.
    ASSERT_EQ(cam.Balances.size(), 2u);
    EXPECT_TRUE(cam.Balances[0].Display);
    // The last update runs from (20, 20) to (25, 20), which gives radius 5 and so 2 * 5 + 1 = 11
    // rows, one chord each. The earlier radius of 4 would give 9.
    EXPECT_EQ(cam.Balances[0].Chords, 11);  // radius 5
    EXPECT_FALSE(cam.Balances[1].Display);

    // a line drawn with two different points shows the Line Profile panel
    lv.SetInstruments(TLiveViewInstruments{instStream});
    TAttachmentInterface* line = rules->LineProfileTool();
    rules->HandleToolDragBegin(line);
    // Both points are the same, as after a click without a movement, so there is no line and the
    // panel must stay hidden.
    rules->HandleLineProfileShapeUpdate(line, {1, 1}, {1, 1}, {});
    rules->HandleToolDragEnd(line);
    EXPECT_FALSE(lv.Instruments().Contains(instLineProfile));
    rules->HandleToolDragBegin(line);
    rules->HandleLineProfileShapeUpdate(line, {1, 1}, {9, 4}, {});
    rules->HandleToolDragEnd(line);
    EXPECT_TRUE(lv.Instruments().Contains(instLineProfile));
    // Takes the handlers off while the camera and its live view still exist; both are destroyed at
    // the end of this test, before the rules.
    rules->BindCamera(nullptr);
    EXPECT_EQ(HandlerCount(&cam), 0);  // a camera outside the system has no relays
}

// ---- On the simulated driver ------------------------------------------------------------

class LiveViewRulesOnDriver : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Set before the system loads and any camera is opened, so that live view is left for the
        // tests to start.
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
        system->Load(false);
        // A failed assertion in SetUp keeps the test body from running, so the tests can use
        // camera 0 without a check.
        ASSERT_FALSE(system->Cameras().empty());
    }
    void TearDown() override {
        // The rules must go before the base class takes down the system they listen to.
        rules.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }
    void Bind(int Index) {
        // The index is not checked, so callers keep it within the camera list.
        camera = system->Cameras()[std::size_t(Index)];
        camera->Open();
        ASSERT_TRUE(camera->IsOpen());
        rules = std::make_unique<TLiveViewRules>(surface, &viewer, &viewer);
        rules->Start();
        system->SetActiveCamera(camera);
        ASSERT_EQ(rules->Camera(), camera);
        ASSERT_NE(rules->CaptureRegionParam(), nullptr);
    }
    // In these tests 0 is the full frame and 1 the region of interest, read for the live profile.
    std::uint32_t Region() const { return rules->CaptureRegionParam()->GetValue(TLiveViewRules::LiveProfile); }
    bool StartLive() {
        camera->LiveView()->SetEnabled(true);
        // The camera becomes live some time after it is enabled, so events are pumped until then.
        // The result says whether it got there, and callers have to assert it.
        return PumpUntil([this] { return camera->IsLive(); });
    }

    TRecordingSurface surface;
    TFakeViewer viewer;
    TZorvikCameraInterface* camera = nullptr;
    std::unique_ptr<TLiveViewRules> rules;
};

TEST_F(LiveViewRulesOnDriver, DrawingAnROIPausesAndRestartsLiveViewWithThatRegion) {
    Bind(0);
    EXPECT_EQ(rules->CCD(), TROI::Create(256, 192));
    EXPECT_TRUE(rules->ROIDrawingAllowed());
    ASSERT_TRUE(StartLive());
    rules->ToolClick(tsRegion, true);
    EXPECT_EQ(viewer.ToolValue, ROIListClassId);

    TROIList* rois = rules->ROIList();
    // Drawing is a pair of calls: the begin pauses live view, and the end takes over what the list
    // then holds and starts live view again. Changes to the list belong between the two.
    rules->HandleROIDragBegin(rois);
    EXPECT_FALSE(camera->IsLive());
    rois->AppendROI(TRect{10, 20, 110, 80});
    rules->HandleROIDragEnd(rois);
    EXPECT_TRUE(camera->IsLive());
    EXPECT_EQ(camera->LiveView()->ToolSelection(), tsNone);
    EXPECT_EQ(Region(), 1u);
    // The rectangle's right and bottom edges are exclusive and the region's ends are inclusive, so
    // 10 to 110 becomes 10..109 and 20 to 80 becomes 20..79, with binning 1.
    EXPECT_EQ(rules->CaptureRegionParam()->ROI(), TROI::Create(10, 109, 1, 20, 79, 1));
    EXPECT_EQ(rules->LiveROI(), rules->CaptureRegionParam()->ROI());

    // deleting it gives the full frame
    rules->HandleROIDragBegin(rois);
    // Deleting goes through the same begin and end pair as drawing, so the region is worked out
    // anew from a list that is now empty.
    rois->DeleteROI(0);
    rules->HandleROIDragEnd(rois);
    EXPECT_EQ(Region(), 0u);
    EXPECT_TRUE(rules->CaptureRegionParam()->ROI().IsNull());
    camera->LiveView()->SetEnabled(false);
}

TEST_F(LiveViewRulesOnDriver, ABinningChangeOfTheLiveProfileGivesTheFullFrame) {
    Bind(0);
    TROIList* rois = rules->ROIList();
    rules->HandleROIDragBegin(rois);
    rois->AppendROI(TRect{0, 0, 64, 64});
    rules->HandleROIDragEnd(rois);
    ASSERT_EQ(Region(), 1u);
    TZorvikParamBinning* binning = rules->BinningParam();
    ASSERT_NE(binning, nullptr);
    ASSERT_GE(binning->EnumValues().size(), 2u);
    // another profile's binning leaves the region alone
    binning->SetValue(2, binning->EnumValues()[1]);
    EXPECT_EQ(Region(), 1u);
    binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[1]);
    EXPECT_EQ(Region(), 0u);
    // the ROI stays in the list, deselected; selecting it asks for the region again
    EXPECT_EQ(rois->Count(), 1);
    EXPECT_EQ(rois->Selected(), -1);
    rules->HandleROISelect(rois, 0);
    EXPECT_EQ(Region(), 1u);
}

// A box kept through a binning change is streamed where it shows: its pixels
// on the live image are binned anew, each way, and back.
TEST_F(LiveViewRulesOnDriver, ARegionKeptThroughABinningChangeIsStreamedUnderItsBox) {
    Bind(0);
    TZorvikParamBinning* binning = rules->BinningParam();
    ASSERT_NE(binning, nullptr);
    const auto values = binning->EnumValues();
    ASSERT_GE(values.size(), 2u);
    TROIList* rois = rules->ROIList();
    rules->HandleROIDragBegin(rois);
    rois->AppendROI(TRect{4, 6, 20, 22});
    rules->HandleROIDragEnd(rois);
    ASSERT_EQ(Region(), 1u);
    // Goes to the second binning, back to the first and then to the last, so that the region is
    // worked out in both directions and an error carried over from one change would show in the
    // next.
    for (std::size_t i : {std::size_t(1), std::size_t(0), values.size() - 1}) {
        binning->SetValue(TLiveViewRules::LiveProfile, values[i]);
        SCOPED_TRACE(i);
        const TSize bin = GetFrameSettings(camera->Params(), TLiveViewRules::LiveProfile, fkImage).SensorROI.GetBinning();
        ASSERT_GE(bin.cx, 1);
        ASSERT_GE(bin.cy, 1);
        // A binning change deselects the box and returns to the full frame, so the box has to be
        // selected again in each round.
        rules->HandleROISelect(rois, 0);
        ASSERT_EQ(Region(), 1u);
        // the box's pixels 4..19 x 6..21 of the image binned by bin
        EXPECT_EQ(rules->LiveROI(), TROI::Create(4 * bin.cx, 20 * bin.cx - 1, 1, 6 * bin.cy, 22 * bin.cy - 1, 1));
        EXPECT_EQ(rules->CaptureRegionParam()->ROI(), rules->LiveROI());
    }
}

// A box drawn on the middle of the full-resolution image, kept through every
// binning of every simulated camera, then Capture Region = ROI: the region
// under its part on the image is streamed (clipped to the sensor); a box no
// part of which is on the image any more is refused with one message, and live
// view goes on with the full frame. Nothing reaches the driver that it refuses.
TEST_F(LiveViewRulesOnDriver, ARegionOffTheSensorAfterABinningIsClippedOrRefused) {
    for (int index = 0; index < int(system->Cameras().size()); ++index) {
        Bind(index);
        TZorvikParamBinning* binning = rules->BinningParam();
        if (!binning) continue;  // a camera without binning keeps every box on its image
        const TSize sensor = rules->CCD().GetSize();
        binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[0]);
        ASSERT_TRUE(StartLive());
        TROIList* rois = rules->ROIList();
        // A 16 x 16 box around the centre; on a 256 x 192 sensor it is {120, 88, 136, 104}.
        // Coarser binning makes the image smaller, so the box first sticks out and then lies
        // outside.
        const TRect box{sensor.cx / 2 - 8, sensor.cy / 2 - 8, sensor.cx / 2 + 8, sensor.cy / 2 + 8};
        rules->HandleROIDragBegin(rois);
        rois->AppendROI(box);
        rules->HandleROIDragEnd(rois);
        ASSERT_EQ(Region(), 1u);
        for (std::uint32_t value : binning->EnumValues()) {
            // Cleared in each round, so that the checks below see the messages of this binning
            // alone.
            presenter.Titles.clear();
            binning->SetValue(TLiveViewRules::LiveProfile, value);
            const TSize bin = GetFrameSettings(camera->Params(), TLiveViewRules::LiveProfile, fkImage).SensorROI.GetBinning();
            SCOPED_TRACE(camera->DisplayName() + " binned " + std::to_string(bin.cx) + "x" + std::to_string(bin.cy));
            ASSERT_TRUE(PumpUntil([this] { return camera->IsLive(); }));
            const TSize image{sensor.cx / bin.cx, sensor.cy / bin.cy};
            // The image starts at 0 and the box has positive coordinates, so it can leave only
            // past the right or bottom edge. On 256 x 192, 2x2 binning gives 128 x 96, which still
            // holds the corner (120, 88); 4x4 gives 64 x 48, which does not.
            const bool partly = box.Left < image.cx && box.Top < image.cy;
            rules->CaptureRegionParam()->SetValue(TLiveViewRules::LiveProfile, 1);
            ASSERT_TRUE(PumpUntil([this] { return camera->IsLive(); }));
            if (partly) {
                // The text after the check is evaluated only if the check fails, which means that
                // there is a title for front() to return.
                EXPECT_TRUE(presenter.Titles.empty()) << presenter.Titles.front();
                EXPECT_EQ(Region(), 1u);
                // Clips the box to the image first and then scales it to the sensor. With 2x2
                // binning on 256 x 192, the right edge 136 is cut to 128 and gives 255, and the
                // bottom edge 104 is cut to 96 and gives 191; the region is 240..255 by 176..191.
                const TROI expected = TROI::Create(std::uint16_t(box.Left * bin.cx),
                                                   std::uint16_t(std::min(box.Right, image.cx) * bin.cx - 1), 1,
                                                   std::uint16_t(box.Top * bin.cy),
                                                   std::uint16_t(std::min(box.Bottom, image.cy) * bin.cy - 1), 1);
                EXPECT_EQ(rules->LiveROI(), expected);
            } else {
                EXPECT_EQ(presenter.Titles, std::vector<std::string>{"The region is not on the sensor"});
                EXPECT_EQ(Region(), 0u);
                EXPECT_TRUE(rules->LiveROI().IsNull());
            }
            // the stream lies on the sensor either way
            const TFrameSettings settings = GetFrameSettings(camera->Params(), TLiveViewRules::LiveProfile, fkImage);
            EXPECT_LE(settings.StreamROI.s1, settings.StreamROI.s2);
            // The ends are inclusive, so the last valid column is one less than the sensor's
            // width, hence a strict comparison.
            EXPECT_LT(settings.StreamROI.s2, sensor.cx);
            EXPECT_LE(settings.StreamROI.p1, settings.StreamROI.p2);
            EXPECT_LT(settings.StreamROI.p2, sensor.cy);
            // Back to the full frame, so that the next binning begins without a region and setting
            // 1 is a real change again.
            rules->CaptureRegionParam()->SetValue(TLiveViewRules::LiveProfile, 0);
        }
        camera->LiveView()->SetEnabled(false);
        binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[0]);
        // The next Bind builds its new rules before the assignment drops the old ones; without
        // this, both would listen to the system for a moment.
        rules.reset();
        camera->Close();
    }
}

// A region the driver refuses all the same stops live view with a message that
// gives the driver's reason, not an unexpected failure; Full Frame then starts
// live view again.
TEST_F(LiveViewRulesOnDriver, FullFrameRestartsALiveViewARefusedRegionStopped) {
    Bind(0);
    ASSERT_TRUE(StartLive());
    TROIList* rois = rules->ROIList();
    rules->HandleROIDragBegin(rois);
    rois->AppendROI(TRect{4, 6, 20, 22});
    rules->HandleROIDragEnd(rois);
    ASSERT_TRUE(PumpUntil([this] { return camera->IsLive(); }));
    // Returns to the full frame while the box stays in the list, so that selecting it later asks
    // for the region anew, this time from a driver that refuses.
    rules->CaptureRegionParam()->SetValue(TLiveViewRules::LiveProfile, 0);
    ASSERT_TRUE(PumpUntil([this] { return camera->IsLive(); }));
    // the driver refuses every region set-up from now on
    presenter.Titles.clear();
    std::vector<std::string> texts;
    // Titles holds no message bodies, so this hook collects them; the test needs the body to check
    // the reason that was given.
    presenter.OnExecute = [&](const TTaskDialog& d) {
        texts.push_back(d.Text);
        return -1;
    };
    ASSERT_TRUE(sim->sim_fail("qv_exp_setup_cont", 1, -1, 14));
    rules->HandleROISelect(rois, 0);
    ASSERT_EQ(Region(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return !presenter.Titles.empty(); }));
    EXPECT_FALSE(camera->IsLive());
    // Enabled is the wish and IsLive the fact. The refusal ends the streaming but leaves the wish
    // standing, which is why the full frame can bring live view back further down.
    EXPECT_TRUE(camera->LiveView()->Enabled());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("The camera refused a setting: The region does not lie on the sensor"),
              std::string::npos)
        << texts[0];
    EXPECT_EQ(texts[0].find("unexpected"), std::string::npos);
    // The fault has to be cleared first, or the set-up for the full frame would be open to the
    // same refusal.
    sim->sim_clear_faults();
    // Nothing calls SetEnabled here: changing the region alone has to restart live view.
    rules->CaptureRegionParam()->SetValue(TLiveViewRules::LiveProfile, 0);
    EXPECT_TRUE(PumpUntil([this] { return camera->IsLive(); }));
    camera->LiveView()->SetEnabled(false);
}

TEST_F(LiveViewRulesOnDriver, AnotherCameraTakesTheROIWithoutSelectingIt) {
    ASSERT_GE(system->Cameras().size(), 2u);
    Bind(0);
    TROIList* rois = rules->ROIList();
    rules->HandleROIDragBegin(rois);
    rois->AppendROI(TRect{4, 4, 36, 28});
    rules->HandleROIDragEnd(rois);
    TZorvikCameraInterface* second = system->Cameras()[1];
    second->Open();
    // The ROI list belongs to the rules and not to a camera, so the box drawn on the first camera
    // is still there after the switch.
    system->SetActiveCamera(second);
    ASSERT_EQ(rules->Camera(), second);
    EXPECT_EQ(Region(), 0u);
    // The second camera's parameter already holds the box as 4..35 by 4..27 while its value stays
    // 0, so the region is ready but not in use.
    EXPECT_EQ(rules->CaptureRegionParam()->ROI(), TROI::Create(4, 35, 1, 4, 27, 1));
    EXPECT_EQ(rois->Selected(), -1);
}

TEST_F(LiveViewRulesOnDriver, TintIsUnavailableUnderColourOutput) {
    // the colour camera of the simulated driver
    int colour = -1;
    for (std::size_t i = 0; i < system->Cameras().size() && colour < 0; ++i) {
        // Opened before its parameters are searched; a camera that gives none is passed over. The
        // search ends at the first camera with a colour output parameter.
        system->Cameras()[i]->Open();
        if (TZorvikParamsInterface* p = system->Cameras()[i]->Params())
            if (dynamic_cast<TZorvikParamColorOutput*>(p->FindParam(TZorvikParamColorOutput::Identity)))
                colour = int(i);
    }
    if (colour < 0) GTEST_SKIP() << "no colour camera";
    Bind(colour);
    TZorvikParamColorOutput* output = rules->ColorOutputParam();
    ASSERT_NE(output, nullptr);
    rules->OverlayColorClick(TLiveViewRules::ovTint, 0x00FF00);
    output->SetValue(TLiveViewRules::LiveProfile, coColor);
    EXPECT_FALSE(surface.TintAvailable);
    EXPECT_FALSE(surface.TintDown);
    EXPECT_EQ(surface.Tint, ColorNone);
    // Nobody picks the tint again, so its colour and its enabled state must have been kept while
    // colour output hid them.
    output->SetValue(TLiveViewRules::LiveProfile, coMono);
    EXPECT_TRUE(surface.TintAvailable);
    EXPECT_TRUE(surface.TintDown);
    EXPECT_EQ(surface.Tint, 0x00FF00);

    // opening the camera again with colour output shows the tint unavailable at once
    output->SetValue(TLiveViewRules::LiveProfile, coColor);
    camera->Close();
    // Puts in a wrong value on purpose: it can turn false again only if opening the camera
    // refreshes the tint button.
    surface.TintAvailable = true;
    camera->Open();
    // Asks the rules for the parameter again and no longer uses the pointer from before the camera
    // was closed.
    ASSERT_NE(rules->ColorOutputParam(), nullptr);
    ASSERT_EQ(rules->ColorOutputParam()->GetValue(TLiveViewRules::LiveProfile), std::uint32_t(coColor));
    EXPECT_FALSE(surface.TintAvailable);
    EXPECT_EQ(surface.Tint, ColorNone);
}

}  // namespace
