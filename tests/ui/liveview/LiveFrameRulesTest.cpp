// What the live-view window decides on a frame, without a window: the plain
// decisions (histogram choice, limits, shown-array reuse, gamma, texts, limit
// lines, the histogram's clipboard text) and the frame handler on a camera
// double with a fake clock and scripted payloads (pace, hidden window, the
// capture requests and their order, image and mask reuse, limits, rates).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikLiveView.h"
#include "support/FakeViewer.h"
#include "support/FakeZorvikSystem.h"
#include "support/OwnedArray.h"
#include "ui/liveview/LiveViewRules.h"

namespace {

class TFakeClock final : public TZorvikClock {
public:
    std::int64_t Now() const override { return Milliseconds * 1'000'000; }
    std::int64_t Milliseconds = 1000;
};

// A payload whose histograms carry recognisable percentiles: the sensor's
// 10 .. 1000, the region's 20 .. 2000.
struct TScriptedPayload {
    TLiveViewPayload P;
    TScriptedPayload() {
        P.Histograms = true;
        P.SensorHistogram.fGlobalPercentileLo = 10;
        P.SensorHistogram.fGlobalPercentileHi = 1000;
        P.SensorHistogram.fHistograms.resize(1);
        P.ROIHistogram.fGlobalPercentileLo = 20;
        P.ROIHistogram.fGlobalPercentileHi = 2000;
        P.ROIHistogram.fHistograms.resize(1);
        P.Frame.SensorROI = TROI::Create(64, 32);
        P.Frame.StreamROI = P.Frame.SensorROI;
    }
};

TEST(LiveFrameDecisions, TheInstrumentHistogramAndTheAutomaticLimitsReadTheSameHistogram) {
    TScriptedPayload s;
    const TZorvikMultiChannelHistogram* sensor = &s.P.SensorHistogram;
    const TZorvikMultiChannelHistogram* roi = &s.P.ROIHistogram;
    struct TCase {
        TLiveViewIntensityScaling Scaling;
        TLiveViewAutoScalingOption Option;
        bool UserROI, StreamROI;
        const TZorvikMultiChannelHistogram* Expected;
    };
    const TCase cases[] = {
        {isManual, asoROI, true, true, sensor},          {isAutomatic, asoFullFrame, true, true, sensor},
        {isAutomatic, asoROI, false, true, sensor},      {isAutomatic, asoROI, true, false, roi},
        {isAutomatic, asoStream, false, false, sensor},  {isAutomatic, asoStream, false, true, roi},
        {isAutomatic, asoStream, true, false, sensor},  // a user ROI alone is no stream region
    };
    for (const TCase& c : cases) {
        s.P.Frame.UserROI = c.UserROI ? TROI::Create(TRect{2, 2, 10, 10}) : TROI::Null();
        s.P.Frame.StreamROI = c.StreamROI ? TROI::Create(TRect{0, 0, 32, 32}) : s.P.Frame.SensorROI;
        EXPECT_EQ(&InstrumentHistogram(s.P, c.Scaling, c.Option), c.Expected) << int(c.Option);
        if (c.Scaling == isAutomatic) {
            // the limits come from the histogram the panel shows
            const TDisplayLimits l = AutoDisplayLimits(s.P, c.Option, false);
            EXPECT_EQ(l.Low, std::int32_t(c.Expected->fGlobalPercentileLo));
            EXPECT_EQ(l.High, std::int32_t(c.Expected->fGlobalPercentileHi));
            EXPECT_EQ(AutoDisplayLimits(s.P, c.Option, true).Low, 0);
        }
    }
    // one field apart is another region
    TROI other = s.P.Frame.SensorROI;
    other.pBin = 2;
    EXPECT_FALSE(SameRegion(other, s.P.Frame.SensorROI));
}

TEST(LiveFrameDecisions, AShownArrayTakesTheBytesOnlyOfTheSameShapeAndKeepsItselfForAnEmptyFrame) {
    Owned shown(dtUInt16, 1, 8, 4);
    Owned same(dtUInt16, 1, 8, 4), wider(dtUInt16, 1, 16, 4), bytes(dtUInt8, 2, 8, 4), colour(dtColor16, 1, 8, 4);
    const TArray empty = TArray::CreateTemplate(dtUInt16, 1, 8, 4);
    EXPECT_EQ(ShownArrayUpdate(shown.a, same.a), TShownArrayUpdate::Copy);
    EXPECT_EQ(ShownArrayUpdate(shown.a, wider.a), TShownArrayUpdate::Allocate);
    // the same byte count in another type is another shape too
    EXPECT_EQ(ShownArrayUpdate(shown.a, bytes.a), TShownArrayUpdate::Allocate);
    EXPECT_EQ(ShownArrayUpdate(shown.a, colour.a), TShownArrayUpdate::Allocate);
    EXPECT_EQ(ShownArrayUpdate(TArray(), same.a), TShownArrayUpdate::Allocate);
    EXPECT_EQ(ShownArrayUpdate(shown.a, empty), TShownArrayUpdate::Keep);
    EXPECT_EQ(ShownArrayUpdate(shown.a, TArray()), TShownArrayUpdate::Keep);
}

TEST(LiveFrameDecisions, TextsRoundingAndLimitLines) {
    EXPECT_EQ(FrameRateText(20000), "20.0 fps");
    EXPECT_EQ(FrameRateText(ShownDisplayRate(20000, 25000)), "20.0 fps");
    EXPECT_EQ(FrameRateText(ShownDisplayRate(20000, 12345)), "12.3 fps");
    EXPECT_EQ(PixelText(3, 4, "17"), "(3,4)=17");
    Owned image(dtUInt16, 1, 640, 480);
    EXPECT_EQ(ROISizeText(image.a), "640 x 480");

    // a half goes to the even neighbour
    const std::pair<double, std::int32_t> rounding[] = {{2.5, 2}, {3.5, 4}, {-0.5, 0}, {99.49, 99}, {1e12, INT32_MAX}};
    for (const auto& [v, r] : rounding) EXPECT_EQ(RoundLimit(v), r) << v;
    EXPECT_EQ(LimitLabel(100.5), "100");

    // line 2 right of line 1: line 1 takes the low limit and is the lower
    TLimitLinePlaces p = PlaceLimitLines(100, 1000, 5, 50);
    EXPECT_EQ(p.Line1, 5);
    EXPECT_EQ(p.Line2, 50);
    EXPECT_TRUE(p.Line1Lower);
    p = PlaceLimitLines(1000, 100, 5, 50);
    EXPECT_EQ(p.Line1, 50);
    EXPECT_EQ(p.Line2, 5);
    EXPECT_FALSE(p.Line1Lower);
    EXPECT_FALSE(Line1IsLower(300, 200));
    const TDisplayLimits d = DraggedLimits(300.6, 200.5);
    EXPECT_EQ(d.Low, 200);
    EXPECT_EQ(d.High, 301);
}

TEST(LiveFrameDecisions, TheHistogramCopyTextIsByteExactForOneOrThreeSeriesAndEmptyOtherwise) {
    const THistogramSeriesPoints grey = {{0, 5}, {256, 1234567}, {0.125, 1e20}};
    EXPECT_EQ(HistogramCopyText({grey}), "Bin\tCount\r\n0\t5\r\n256\t1234567\r\n0.125\t1E20\r\n");
    const THistogramSeriesPoints r = {{0, 1}, {16, 2}}, g = {{0, 3}, {16, 4}}, b = {{0, 5}, {16, 6}};
    EXPECT_EQ(HistogramCopyText({r, g, b}),
              "Bin\tCount (R)\tCount (G)\tCount (B)\r\n0\t1\t3\t5\r\n16\t2\t4\t6\r\n");
    EXPECT_EQ(HistogramCopyText({}), "");
    EXPECT_EQ(HistogramCopyText({r, g}), "");
}

// ---- The frame handler -------------------------------------------------------------

// Records the frame steps the rules ask of the window.
class TFrameSurface : public TLiveViewSurface {
public:
    void ShowCaption(const std::string&) override {}
    void EnableOptionItems(bool) override {}
    void ShowActivity(bool, const std::string&) override {}
    void ShowInstruments(TLiveViewInstruments) override {}
    void StoreShownPanels() override {}
    void ShowStatusBarOptions(TLiveViewStatusBarOptions) override {}
    void ShowFieldOfView(TLiveViewFieldOfView, const std::string&) override {}
    void ShowIntensityScaling(TLiveViewIntensityScaling, TLiveViewAutoScalingOption, const std::string&,
                              const std::string&) override {}
    void ShowToolSelection(TLiveViewToolSelection) override {}
    void ShowSaturation(bool, TColor) override {}
    void ShowTint(bool, bool, TColor) override { Log.push_back("tint"); }
    void ShowReticleButton(bool) override {}
    std::int32_t ViewZoom() const override { return 100; }
    void ViewAutoZoom() override {}
    void ViewZoomToRect(const TRect&) override {}
    void FocusView() override {}

    bool FrameShown() const override { return Shown; }
    void ServeSnap(const TLiveViewPayload&) override { Log.push_back("snap"); }
    void ServeSnapToFolder(const TLiveViewPayload&, bool ToFolder, bool ToDefault) override {
        Log.push_back(std::string("folder") + (ToFolder ? "+f" : "") + (ToDefault ? "+d" : ""));
        if (ThrowOnFolder) throw std::runtime_error("write error");
    }
    void ServePublish(const TLiveViewPayload&, bool ToFolder, bool ToDefault) override {
        Log.push_back(std::string("publish") + (ToFolder ? "+f" : "") + (ToDefault ? "+d" : ""));
    }
    bool ServeSnapMerge(const TLiveViewPayload&, TObject*) override {
        Log.push_back("merge");
        return MergePresent;
    }
    void ShowLiveImage(const TArray& Image, bool NewArray) override {
        Log.push_back(NewArray ? "image new" : "image copy");
        ShownFirstSample = Image.DataAs<std::uint16_t>()[0];
    }
    void ShowLiveMask(const TArray&, bool NewArray) override { Log.push_back(NewArray ? "mask new" : "mask copy"); }
    void ShowViewGamma(std::int32_t Percent) override { Gamma = Percent; }
    void ShowDisplayRange(const TDisplayLimits& L) override { Range = L; }
    void PlaceHistogramLimits(const TDisplayLimits& L) override { Lines = L; }
    void MoveLowerHistogramLimit(double V) override { LowerMovedTo = V; }
    void ShowHistogram(const TZorvikMultiChannelHistogram& H, bool Color) override {
        Log.push_back(Color ? "histogram colour" : "histogram");
        Histogram = &H;
    }
    void ShowFrameRates(std::int64_t Count, std::int32_t Camera, std::int32_t) override {
        RatePoints.push_back(Count);
        Rates.push_back(Camera);
    }
    void ShowStatusText(TLiveViewStatusBarOption Panel, const std::string& Text) override {
        Status[std::size_t(Panel)] = Text;
    }
    void ShowBalanceTools(bool Visible) override { Balance = Visible; }

    // the log without the tint lines
    std::vector<std::string> Steps() const {
        std::vector<std::string> out;
        for (const std::string& s : Log)
            if (s != "tint") out.push_back(s);
        return out;
    }

    std::vector<std::int32_t> Rates;  // the camera rates of the history points
    bool Shown = true;
    bool ThrowOnFolder = false;
    bool MergePresent = true;
    std::vector<std::string> Log;
    std::uint16_t ShownFirstSample = 0;
    std::int32_t Gamma = -1;
    TDisplayLimits Range{-1, -1}, Lines{-1, -1};
    double LowerMovedTo = -1;
    const TZorvikMultiChannelHistogram* Histogram = nullptr;
    std::vector<std::int64_t> RatePoints;
    std::string Status[6];
    bool Balance = false;
};

class LiveFrameHandler : public ::testing::Test {
protected:
    void SetUp() override {
        TheZorvikSystem = &system;
        camera = system.AddCamera("Cam A");
        liveView = std::make_unique<TZorvikLiveView>(camera);
        camera->SetLiveView(liveView.get());
        camera->Open();
        system.SetActiveCamera(camera);
        rules = std::make_unique<TLiveViewRules>(surface, &viewer, &viewer, clock);
        rules->Start();
        image.p()[0] = 7;
    }
    void TearDown() override {
        rules.reset();
        TheZorvikSystem = nullptr;
    }
    // Sends the payload after Ms milliseconds.
    void Frame(std::int64_t Ms = 0) {
        clock.Milliseconds += Ms;
        s.P.SensorImage = image.a;
        s.P.StreamImage = image.a;
        bool handled = false;
        liveView->SignalFrame(s.P, handled);
        EXPECT_FALSE(handled);
    }
    TZorvikLiveViewInterface* LV() const { return liveView.get(); }

    TFakeZorvikSystem system;
    TFakeZorvikCamera* camera = nullptr;
    std::unique_ptr<TZorvikLiveView> liveView;
    TFrameSurface surface;
    TFakeViewer viewer;
    TFakeClock clock;
    std::unique_ptr<TLiveViewRules> rules;
    TScriptedPayload s;
    Owned image{dtUInt16, 1, 64, 32};
};

TEST_F(LiveFrameHandler, AtMostOneDisplayUpdatePerIntervalAndTheFirstOnlyAfterIt) {
    Frame(99);  // 99 ms after the window was made
    EXPECT_TRUE(surface.Steps().empty());
    Frame(1);
    EXPECT_EQ(surface.Steps(), (std::vector<std::string>{"image new", "histogram"}));
    surface.Log.clear();
    for (int i = 0; i < 9; ++i) Frame(10);  // 90 ms: nothing
    EXPECT_TRUE(surface.Steps().empty());
    Frame(10);
    EXPECT_EQ(surface.Steps(), (std::vector<std::string>{"image copy", "histogram"}));
    EXPECT_EQ(rules->FrameCount(), 2);
    EXPECT_EQ(surface.RatePoints, (std::vector<std::int64_t>{1, 2}));
    // the tint was shown once, not per frame
    EXPECT_EQ(std::count(surface.Log.begin(), surface.Log.end(), "tint"), 0);

    // a 16 ms interval keeps its phase: frames every 10 ms update 62 times a
    // second, not on every second frame
    rules->SetUpdateInterval(16);
    const std::int64_t before = rules->FrameCount();
    for (int i = 0; i < 100; ++i) Frame(10);
    EXPECT_EQ(rules->FrameCount() - before, 62);
}

TEST_F(LiveFrameHandler, AHiddenWindowIgnoresFramesAndServesAPendingSnapOnceShownAgain) {
    rules->SnapButtonClick();  // nothing chosen yet: to the desktop
    EXPECT_TRUE(rules->Requests().SnapNextFrame);
    surface.Shown = false;
    Frame(200);
    EXPECT_TRUE(surface.Steps().empty());
    EXPECT_TRUE(rules->Requests().SnapNextFrame);
    surface.Shown = true;
    Frame(0);
    EXPECT_EQ(surface.Steps().front(), "snap");
    EXPECT_FALSE(rules->Requests().SnapNextFrame);
    surface.Log.clear();
    Frame(0);
    EXPECT_TRUE(surface.Steps().empty());  // served once

    // a frame without streamed pixels serves no request: it waits for one with them
    rules->SnapCommand(TLiveViewRules::ccToFolder);
    s.P.StreamImage = TArray::Null();
    bool handled = false;
    liveView->SignalFrame(s.P, handled);
    EXPECT_TRUE(surface.Steps().empty());
    EXPECT_TRUE(rules->Requests().SnapToFolder);
    Frame(0);
    EXPECT_EQ(surface.Steps().front(), "folder+f");
    EXPECT_FALSE(rules->Requests().SnapToFolder);
}

TEST_F(LiveFrameHandler, RequestsOfOneFrameAreServedInOrderAndClearedAlsoWhenServingFails) {
    TObject context;
    rules->SnapMergeClick(&context);
    rules->PublishCommand(TLiveViewRules::ccToFolder);
    rules->SnapCommand(TLiveViewRules::ccToDefaultFolder);
    rules->SnapCommand(TLiveViewRules::ccToFolder);
    rules->SnapCommand(TLiveViewRules::ccToDesktop);
    surface.ThrowOnFolder = true;
    bool handled = false;
    s.P.StreamImage = s.P.SensorImage = image.a;
    EXPECT_THROW(rules->HandleFrame(camera, s.P, handled), std::runtime_error);
    EXPECT_EQ(surface.Steps(), (std::vector<std::string>{"snap", "folder+f+d"}));
    const auto& r = rules->Requests();
    EXPECT_FALSE(r.SnapNextFrame || r.SnapToFolder || r.SnapToDefaultFolder);
    EXPECT_TRUE(r.PublishToFolder);  // waits for the next frame
    surface.ThrowOnFolder = false;
    surface.Log.clear();
    surface.MergePresent = false;  // no snap-and-merge object: the request waits
    Frame(0);
    EXPECT_EQ(surface.Steps(), (std::vector<std::string>{"publish+f", "merge"}));
    EXPECT_TRUE(r.SnapMergeNextFrame);
    surface.MergePresent = true;
    Frame(0);
    EXPECT_FALSE(r.SnapMergeNextFrame);

    // the large buttons repeat the last command of their menu
    EXPECT_EQ(r.LastSnapCommand, TLiveViewRules::ccToDesktop);
    rules->SnapCommand(TLiveViewRules::ccToFolder);
    Frame(0);
    rules->SnapButtonClick();
    EXPECT_TRUE(r.SnapToFolder);
    EXPECT_FALSE(r.SnapNextFrame);
    rules->PublishButtonClick();
    EXPECT_TRUE(r.PublishToFolder);

    // with the camera closed commands do nothing and requests wait
    Frame(0);
    camera->Close();
    rules->SnapCommand(TLiveViewRules::ccToDesktop);
    EXPECT_FALSE(r.SnapNextFrame);
}

TEST_F(LiveFrameHandler, ANewShapeIsShownWithItsPixelsAndAMaskIsKeptWhileDisabled) {
    Frame(100);
    const std::uint8_t* first = rules->LiveViewImage().DataAs<std::uint8_t>();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, image.b());  // a copy, not the camera's frame
    EXPECT_EQ(surface.ShownFirstSample, 7);

    // a binning change: a new array, already holding the frame (no black flash)
    Owned binned(dtUInt16, 1, 32, 16);
    binned.p()[0] = 9;
    image.p()[0] = 0;
    surface.Log.clear();
    clock.Milliseconds += 100;
    s.P.SensorImage = binned.a;
    bool handled = false;
    liveView->SignalFrame(s.P, handled);
    EXPECT_EQ(surface.Steps().front(), "image new");
    EXPECT_EQ(surface.ShownFirstSample, 9);
    EXPECT_EQ(rules->LiveViewImage().XSize(), 32);

    // a frame without pixels leaves the shown image alone
    surface.Log.clear();
    clock.Milliseconds += 100;
    s.P.SensorImage = TArray::CreateTemplate(dtUInt16, 1, 8, 8);
    liveView->SignalFrame(s.P, handled);
    EXPECT_EQ(surface.Steps().front(), "histogram");
    EXPECT_EQ(rules->LiveViewImage().XSize(), 32);

    // the mask: made once, then kept as it was while the payload's is disabled
    Owned mask(dtUInt8, 1, 64, 32);
    mask.b()[0] = 1;
    s.P.PixelMask.Enabled = true;
    s.P.PixelMask.Mask = mask.a;
    Frame(100);
    const TArray kept = rules->LiveViewMask();
    ASSERT_FALSE(kept.IsNullOrFree());
    mask.b()[0] = 0;
    s.P.PixelMask.Enabled = false;
    surface.Log.clear();
    Frame(100);
    EXPECT_EQ(rules->LiveViewMask().Data(), kept.Data());
    EXPECT_EQ(rules->LiveViewMask().DataAs<std::uint8_t>()[0], 1);
    EXPECT_EQ(std::count(surface.Log.begin(), surface.Log.end(), "mask copy"), 0);
    // a mask of the same bytes but another type is made anew
    Owned wide(dtUInt16, 1, 32, 32);
    s.P.PixelMask.Enabled = true;
    s.P.PixelMask.Mask = wide.a;
    surface.Log.clear();
    Frame(100);
    EXPECT_EQ(std::count(surface.Log.begin(), surface.Log.end(), "mask new"), 1);
    EXPECT_EQ(rules->LiveViewMask().DataType(), dtUInt16);
}

TEST_F(LiveFrameHandler, LimitsFollowTheScalingAndTheLockAndManualTakesTheFullFrameOnce) {
    s.P.Frame.UserROI = TROI::Create(TRect{2, 2, 10, 10});
    LV()->SetAutoScalingOption(asoROI);
    LV()->SetHistogramOptions({});
    Frame(100);
    EXPECT_EQ(surface.Range.Low, 20);
    EXPECT_EQ(surface.Range.High, 2000);
    EXPECT_EQ(LV()->DisplayMin(), 20);
    EXPECT_EQ(LV()->DisplayMax(), 2000);
    EXPECT_EQ(surface.Histogram, &s.P.ROIHistogram);

    LV()->SetHistogramOptions(TLiveViewHistogramOptions{hoXLockAtZero});
    EXPECT_EQ(surface.LowerMovedTo, 0);  // switching the lock on moves the lower line at once
    EXPECT_EQ(LV()->DisplayMin(), 0);
    Frame(100);
    EXPECT_EQ(surface.Range.Low, 0);
    EXPECT_EQ(surface.Lines.High, 2000);

    // dragging the upper line keeps the lock, the lower one drops it; both make scaling manual
    rules->HistogramLimitBeginDrag(false);
    EXPECT_TRUE(LV()->HistogramOptions().Contains(hoXLockAtZero));
    EXPECT_EQ(LV()->IntensityScaling(), isManual);
    rules->HistogramLimitBeginDrag(true);
    EXPECT_FALSE(LV()->HistogramOptions().Contains(hoXLockAtZero));
    rules->HistogramLimitEndDrag(1500.5, 300.2);
    EXPECT_EQ(LV()->DisplayMin(), 300);
    EXPECT_EQ(LV()->DisplayMax(), 1500);
    EXPECT_EQ(surface.Range.Low, 300);

    // the window made for manual scaling sets the full-frame limits once
    rules.reset();
    rules = std::make_unique<TLiveViewRules>(surface, &viewer, &viewer, clock);
    rules->Start();
    Frame(100);
    EXPECT_EQ(surface.Range.Low, 10);
    EXPECT_EQ(surface.Range.High, 1000);
    EXPECT_EQ(surface.Histogram, &s.P.SensorHistogram);
    surface.Range = {-1, -1};
    s.P.SensorHistogram.fGlobalPercentileHi = 4000;
    Frame(100);
    EXPECT_EQ(surface.Range.Low, -1);  // left where the user put them
    EXPECT_EQ(LV()->DisplayMax(), 1000);
}

TEST_F(LiveFrameHandler, RatesSizeBalanceToolsGammaAndThePixelPanel) {
    s.P.CameraFrameRate = 20000;
    s.P.DisplayFrameRate = 25000;
    system.SetGammaOptions(TGammaOptions{goMonochrome});
    system.SetGammaMono(120);
    Frame(100);
    EXPECT_EQ(surface.Status[sboCameraFrameRate], "20.0 fps");
    EXPECT_EQ(surface.Status[sboDisplayFrameRate], "20.0 fps");
    EXPECT_EQ(surface.Status[sboRegionOfInterest], "64 x 32");
    EXPECT_EQ(surface.Gamma, 120);
    EXPECT_FALSE(surface.Balance);
    s.P.SensorData = sdColor;
    Frame(100);
    EXPECT_TRUE(surface.Balance);
    EXPECT_EQ(surface.Gamma, 0);

    image.p()[4 * 64 + 3] = 17;
    Frame(100);
    rules->HandleViewerCursor(3, 4, true);
    EXPECT_EQ(surface.Status[sboPixelIntensity], "(3,4)=17");
    rules->HandleViewerCursor(64, 4, true);  // off the image
    EXPECT_EQ(surface.Status[sboPixelIntensity], "");
    rules->HandleViewerCursor(3, 4, false);  // another view's cursor changes nothing
    EXPECT_EQ(surface.Status[sboPixelIntensity], "");
}

// The camera's rate shown (status panels and history) never exceeds one frame
// per exposure or per readout, whichever is longer: frames held back during a
// capture arrive in a burst when live view starts again. The display rate
// follows the rate shown.
TEST_F(LiveFrameHandler, TheCameraRateShownNeverExceedsWhatExposureAndReadoutAllow) {
    struct TCase {
        std::int64_t Exposure, Readout;  // ns
        std::int32_t Measured, Display;
        const char *Camera, *Shown;
        std::int32_t History;
    };
    const TCase cases[] = {
        {100'000'000, 0, 12'100, 12'100, "10.0 fps", "10.0 fps", 10'000},  // 100 ms after a capture
        {100'000'000, 0, 10'500, 9'000, "10.0 fps", "9.0 fps", 10'000},
        {100'000'000, 0, 9'800, 9'800, "9.8 fps", "9.8 fps", 9'800},       // slower than exposure allows: as measured
        {15'900'000, 0, 80'000, 80'000, "62.9 fps", "62.9 fps", 62'893},
        {1'000, 0, 500'000, 400'000, "500.0 fps", "400.0 fps", 500'000},   // 1 us: far above any rate measured
        {0, 0, 80'000, 80'000, "80.0 fps", "80.0 fps", 80'000},            // neither known
        // a readout longer than the exposure bounds the rate instead
        {1'000'000, 40'000'000, 80'000, 80'000, "25.0 fps", "25.0 fps", 25'000},
        {1'000, 2'000'000, 500'000, 400'000, "500.0 fps", "400.0 fps", 500'000},  // 2 ms: exactly its rate
        {1'000, 2'000'001, 500'000, 400'000, "500.0 fps", "400.0 fps", 499'999},  // a nanosecond more
        {0, 20'000'000, 80'000, 60'000, "50.0 fps", "50.0 fps", 50'000},          // the exposure not known
        // a readout shorter than the exposure changes nothing
        {100'000'000, 30'000'000, 12'100, 12'100, "10.0 fps", "10.0 fps", 10'000},
        {100'000'000, -5, 12'100, 12'100, "10.0 fps", "10.0 fps", 10'000},         // a driver's nonsense
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Exposure) + " ns, " + std::to_string(c.Readout) + " ns, " +
                     std::to_string(c.Measured));
        s.P.Frame.ExposureTime = c.Exposure;
        s.P.ReadoutTime = c.Readout;
        s.P.CameraFrameRate = c.Measured;
        s.P.DisplayFrameRate = c.Display;
        surface.Rates.clear();
        Frame(100);
        EXPECT_EQ(surface.Status[sboCameraFrameRate], c.Camera);
        EXPECT_EQ(surface.Status[sboDisplayFrameRate], c.Shown);
        ASSERT_FALSE(surface.Rates.empty());
        EXPECT_EQ(surface.Rates.back(), c.History);
    }
}

// A grey camera's frame is shown widened into a colour-type image: its pixel
// reads as one value; a colour stream's as its three components.
TEST_F(LiveFrameHandler, ThePixelPanelReadsOneValueForAGreyStreamShownInColour) {
    Owned colour(dtColor16, 1, 64, 32);
    color16* px = colour.a.DataAs<color16>() + 4 * 64 + 3;
    struct TCase {
        TSensorData Data;
        color16 Value;
        const char* Expected;
    };
    const TCase cases[] = {
        {sdMono, {2405, 2405, 2405}, "(3,4)=2405"},
        {sdColor, {2405, 2405, 2405}, "(3,4)=(2405, 2405, 2405)"},
        {sdColor, {1, 2, 65535}, "(3,4)=(1, 2, 65535)"},
    };
    for (const TCase& c : cases) {
        *px = c.Value;
        s.P.SensorData = c.Data;
        clock.Milliseconds += 100;
        s.P.SensorImage = colour.a;
        s.P.StreamImage = colour.a;
        bool handled = false;
        liveView->SignalFrame(s.P, handled);
        rules->HandleViewerCursor(3, 4, true);
        EXPECT_EQ(surface.Status[sboPixelIntensity], c.Expected) << c.Expected;
    }
    // the mean of unequal components, should a grey stream carry them
    TScalar odd = TScalar::Create(stColor, 1);
    odd.SetColor(0, color16{1, 2, 4});
    EXPECT_EQ(PixelValueText(odd, false), "2");
    EXPECT_EQ(PixelValueText(TScalar(), false), "");
}

}  // namespace
