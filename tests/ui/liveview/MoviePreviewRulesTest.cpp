// The movie-preview window's texts, image reuse, profile axis and statistics
// copy, and the window's rules on the camera doubles, without a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <string>

#include "camera/acquisition/Histogram.h"
#include "camera/acquisition/ZorvikMoviePreview.h"
#include "documents/ProfileAttachments.h"
#include "platform/text/DateFormat.h"
#include "support/FakeViewer.h"
#include "support/FakeZorvikCamera.h"
#include "support/FakeZorvikSystem.h"
#include "support/FormatScope.h"
#include "support/OwnedArray.h"
#include "ui/liveview/MoviePreviewRules.h"

namespace {

// The global figures differ from the per-channel ones, so a mixed-up column shows in the expected
// text. Channel c gets minimum 4 + c, maximum 800 + c and mean 10 + c. The variances are squares,
// 4 and 9, so the deviations print as 2 and 3.
TZorvikMultiChannelHistogram PreviewHistogram(int Channels) {
    TZorvikMultiChannelHistogram h;
    h.fGlobalMin = 3;
    h.fGlobalMax = 900;
    h.fGlobalMean = 12.5;
    h.fGlobalVariance = 4;
    h.fHistograms.resize(std::size_t(Channels));
    for (int c = 0; c < Channels; ++c) {
        h.fHistograms[std::size_t(c)].fMin = std::uint32_t(c + 4);
        h.fHistograms[std::size_t(c)].fMax = std::uint32_t(800 + c);
        h.fHistograms[std::size_t(c)].fMean = 10 + c;
        h.fHistograms[std::size_t(c)].fVariance = 9;
    }
    return h;
}

}  // namespace

TEST(MoviePreviewTexts, LabelsClockAndStatus) {
    // The expected texts hold a decimal point, so the separator is set here instead of being left
    // to the machine's locale.
    FormatScope point('.');
    EXPECT_EQ(MovieFrameText(0), "00000");
    EXPECT_EQ(MovieFrameText(42), "00042");
    // Five digits is a minimum width: 42 is padded to 00042, while a seven-digit number is written
    // whole, not cut.
    EXPECT_EQ(MovieFrameText(1234567), "1234567");
    const TDateTime start = EncodeDateTime(2026, 1, 2, 13, 4, 5);
    // The second argument is in nanoseconds: 1550000 is 1.55 ms, shown with one decimal as 1.6. It
    // stands beside the clock time and is not added to it.
    EXPECT_EQ(MovieTimeText(start, 1550000), "13:04:05 + 1.6 ms");
    EXPECT_EQ(MovieTimeText(0, 0), "00:00:00 + 0.0 ms");
    EXPECT_EQ(MovieClockText(start), "13:04:05");
    EXPECT_EQ(MovieStatusText(msWaiting), "Waiting");
    EXPECT_EQ(MovieStatusText(msAcquiring), "Acquiring");
    EXPECT_EQ(MovieStatusText(msProcessing), "Processing");
    EXPECT_EQ(MovieStatusText(msComplete), "Complete");
    // A value outside the four named states gives an empty text.
    EXPECT_EQ(MovieStatusText(TMovieStatus(9)), "");
    // The camera's name is added only when the flag is set and there is more than one camera;
    // either condition alone leaves the plain caption.
    EXPECT_EQ(MoviePreviewCaption(false, 2, "Cam"), "Movie Preview");
    EXPECT_EQ(MoviePreviewCaption(true, 1, "Cam"), "Movie Preview");
    EXPECT_EQ(MoviePreviewCaption(true, 2, "Cam"), "Movie Preview (Cam)");
}

TEST(MoviePreviewImage, ReusedOnlyForTheSameTypeChannelsAndSizes) {
    // The image on show is one 16-bit channel of 8 by 6. Each row below changes one property of
    // it, and any single difference is enough to refuse a copy into the existing array, even a
    // second frame of the same width and height.
    Owned shown(dtUInt16, 1, 8, 6);
    struct Case {
        const char* Name;
        TArray Frame;
        TPreviewImageUpdate Expected;
    } cases[] = {
        {"same", TArray::Create(dtUInt16, 1, 8, 6, 1, 1), TPreviewImageUpdate::Copy},
        {"more channels", TArray::Create(dtUInt16, 3, 8, 6, 1, 1), TPreviewImageUpdate::Take},
        {"other type", TArray::Create(dtUInt8, 1, 8, 6, 1, 1), TPreviewImageUpdate::Take},
        {"other size", TArray::Create(dtUInt16, 1, 8, 7, 1, 1), TPreviewImageUpdate::Take},
        {"more frames", TArray::Create(dtUInt16, 1, 8, 6, 2, 1), TPreviewImageUpdate::Take},
        {"none", TArray::Null(), TPreviewImageUpdate::Clear},
    };
    // The rows are taken by reference because each frame is freed and nulled in place once it has
    // been compared.
    for (Case& c : cases) {
        EXPECT_EQ(PreviewImageUpdate(shown.a, c.Frame), c.Expected) << c.Name;
        c.Frame.FreeAndNull();
    }
    Owned frame(dtUInt16, 1, 8, 6);
    // With nothing on show yet there is no array to copy into, so the first frame has to be taken.
    EXPECT_EQ(PreviewImageUpdate(TArray::Null(), frame.a), TPreviewImageUpdate::Take);
}

TEST(MoviePreviewStatistics, CopyLinesOfSevenOrNineteenFields) {
    FormatScope point('.');
    const TDateTime start = EncodeDateTime(2026, 1, 2, 9, 8, 7);
    // The last argument puts the heading line in front of the values. 2500000 ns becomes 2.500 ms,
    // and the deviation is the root of the global variance, 4 giving 2.0000.
    EXPECT_EQ(MoviePreviewStatisticsText(PreviewHistogram(1), false, start, 42, 2500000, true),
              "Start\tFrame\tTime (ms)\tMin\tMax\tMean\tSD\r\n09:08:07\t00042\t2.500\t3\t900\t12.5000\t2.0000\r\n");
    EXPECT_EQ(MoviePreviewStatisticsText(PreviewHistogram(1), false, start, 42, 2500000, false),
              "09:08:07\t00042\t2.500\t3\t900\t12.5000\t2.0000\r\n");
    // Within each group the global value comes first, then red, green and blue: the minimum reads
    // 3, then 4, 5, 6. The channel deviations are the root of 9.
    const std::string colour = MoviePreviewStatisticsText(PreviewHistogram(3), true, start, 7, 0, false);
    EXPECT_EQ(colour,
              "09:08:07\t00007\t0.000\t3\t4\t5\t6\t900\t800\t801\t802\t12.5000\t10.0000\t11.0000\t12.0000"
              "\t2.0000\t3.0000\t3.0000\t3.0000\r\n");
    // Start, frame and time, plus four groups of four values, make 19 fields, and so 18 tabs
    // between them.
    EXPECT_EQ(std::count(colour.begin(), colour.end(), '\t'), 18) << "nineteen fields";
    EXPECT_TRUE(MoviePreviewStatisticsText(PreviewHistogram(3), true, start, 7, 0, true)
                    .starts_with("Start\tFrame\tTime (ms)\tMin\tMin (R)\tMin (G)\tMin (B)\tMax\tMax (R)\tMax (G)\tMax "
                                 "(B)\tMean\tMean (R)\tMean (G)\tMean (B)\tSD\tSD (R)\tSD (G)\tSD (B)\r\n"));
    // a colour request with a one-channel histogram writes the grey line
    const std::string grey = MoviePreviewStatisticsText(PreviewHistogram(1), true, start, 7, 0, false);
    EXPECT_EQ(std::count(grey.begin(), grey.end(), '\t'), 6);
}

TEST(MoviePreviewAxes, FullRangeFallsBackWithoutAReadoutAndAutoChoices) {
    // A 12-bit readout fixes the top of the axis at 2 to the power 12, 4096. Full range wins
    // although the automatic maximum is also in the set.
    const TChartAxisRule full = MoviePreviewLineProfileAxis({mplpoFullRange, mplpoAutoMaximum}, 12);
    EXPECT_FALSE(full.AutomaticMaximum);
    EXPECT_EQ(full.Maximum, 4096);
    // A depth of 0 gives no range to show, so the maximum turns automatic. The minimum stays fixed
    // at 0 because the automatic minimum was not asked for.
    const TChartAxisRule fallback = MoviePreviewLineProfileAxis({mplpoFullRange, mplpoAutoMaximum}, 0);
    EXPECT_TRUE(fallback.AutomaticMaximum);
    EXPECT_FALSE(fallback.AutomaticMinimum);
    EXPECT_EQ(fallback.Minimum, 0);
    // A choice replaces the two automatic options as a pair and leaves the others, here the
    // logarithmic one, as they were.
    EXPECT_EQ(ChooseMoviePreviewProfileAuto({mplpoLogarithmic}, TProfileAutoChoice::MinimumAndMaximum),
              (TMoviePreviewLineProfileOptions{mplpoLogarithmic, mplpoAutoMinimum, mplpoAutoMaximum}));
    // Choosing the maximum alone also has to remove an automatic minimum that was set before.
    EXPECT_EQ(ChooseMoviePreviewProfileAuto({mplpoAutoMinimum}, TProfileAutoChoice::MaximumOnly),
              (TMoviePreviewLineProfileOptions{mplpoAutoMaximum}));
}

// ---- The window's rules, without a window ------------------------------------------------------

namespace {

// Keeps what the rules last showed.
class TRecordingPreviewSurface : public TMoviePreviewSurface {
public:
    void ShowCaption(const std::string& Text) override { Caption = Text; }
    void ShowWindow(bool AVisible) override { Visible = AVisible; }
    void ShowInstruments(TMoviePreviewInstruments Instruments) override { Panels = Instruments; }
    void StoreShownPanels() override { ++Stores; }
    void ShowFrameLabels(const std::string& AFrame, const std::string& ATime) override {
        Frame = AFrame;
        Time = ATime;
    }
    // Panel indexes Status directly, so it has to lie between 0 and 2. The tests read the movie
    // status from 1 and the cursor text from 2.
    void ShowStatusText(int Panel, const std::string& Text) override { Status[Panel] = Text; }
    // The handle is stored only when a new array is announced. A frame copied into the kept array
    // needs no new handle, but it still counts as a paint.
    void ShowPreviewImage(const TArray& AImage, bool NewArray) override {
        if (NewArray) Shown = AImage;
        ++Paints;
    }
    void ShowViewGamma(std::int32_t Percent) override { Gamma = Percent; }
    void ShowSaturation(bool Enabled, TColor Color) override { Saturation = Enabled; }
    void ShowLineTool(bool Chosen, bool Focus) override { LineTool = Chosen; }
    // a frame's histogram, or none (the panel emptied)
    void ShowHistogram(const TZorvikMultiChannelHistogram& Histogram) override {
        // The conditional picks which of the two counters is incremented, so a cleared panel can
        // be told from one with data.
        ++(Histogram.GetChannelCount() > 0 ? Histograms : EmptyHistograms);
    }
    void ShowStatistics(const TZorvikMultiChannelHistogram& Histogram, bool AChannels) override {
        Channels = AChannels;
    }
    void ShowLineProfile(const std::vector<TChartPoints>& Curves) override { ProfileCurves = Curves.size(); }
    void ShowHistogramAxes(bool XLogarithmic, bool YLogarithmic) override { XLog = XLogarithmic; }
    void ShowStatisticsRows(std::uint32_t ARows, bool AChannels) override { Rows = ARows; }
    void ShowStatisticsPercentiles(double PercentLo, double PercentHi) override {}
    void ShowLineProfileAxis(const TChartAxisRule& Axis) override { ++Axes; }

    std::string Caption, Frame, Time, Status[3];
    bool Visible = false;
    TMoviePreviewInstruments Panels;
    int Stores = 0, Paints = 0, Histograms = 0, EmptyHistograms = 0, Axes = 0;
    TArray Shown;
    // Starts at -1 because 0 is a real result, the one expected for colour frames; a gamma that
    // was never shown stays distinguishable.
    std::int32_t Gamma = -1;
    bool Saturation = false, LineTool = false, Channels = false, XLog = false;
    std::size_t ProfileCurves = 0;
    std::uint32_t Rows = 0;
};

// Handlers on every list of a camera and its preview options that the rules take.
std::size_t PreviewHandlers(TZorvikCameraInterface* C) {
    // Six lists belong to the camera and eleven to its preview options. A list the rules newly
    // subscribe to has to be added here, or a handler left behind on it would go unnoticed.
    std::size_t n = C->OnOpen()->Count() + C->OnClosing()->Count() + C->OnMovieChange()->Count() +
                    C->OnMovieStatus()->Count() + C->OnMoviePreview()->Count() + C->OnMovieTimePip()->Count();
    if (TZorvikMoviePreviewInterface* mp = C->MoviePreview())
        n += mp->OnEnabledChange()->Count() + mp->OnInstrumentChange()->Count() +
             mp->OnHistogramOptionChange()->Count() + mp->OnStatisticsOptionChange()->Count() +
             mp->OnLineProfileOptionChange()->Count() + mp->OnSaturationEnabledChange()->Count() +
             mp->OnSaturationColorChange()->Count() + mp->OnSaturationThresholdChange()->Count() +
             mp->OnTintEnabledChange()->Count() + mp->OnTintColorChange()->Count() +
             mp->OnToolSelectionChange()->Count();
    return n;
}

// Two open cameras, each with its own preview options, and started rules that write to the
// recording surface. The first camera is active, so the second can show that the rules ignore or
// release whatever they are not bound to.
class MoviePreviewWindowRules : public ::testing::Test {
protected:
    void SetUp() override {
        TheZorvikSystem = &system;
        for (const char* name : {"Cam A", "Cam B"}) {
            TFakeZorvikCamera* c = system.AddCamera(name);
            // The camera gets only a plain pointer; the fixture owns the options. Holding them
            // through unique_ptr keeps their addresses valid when the vector grows.
            options.push_back(std::make_unique<TZorvikMoviePreview>(c));
            c->SetMoviePreview(options.back().get());
            c->Open();
            cameras.push_back(c);
        }
        // The active camera is set before Start, so the rules have to pick up a camera that is
        // already there and not only react to a later change.
        system.SetActiveCamera(cameras[0]);
        rules = std::make_unique<TMoviePreviewRules>(surface, &viewer);
        rules->Start();
    }
    void TearDown() override {
        // The rules go first, while the system, the cameras and the surface they refer to still
        // exist and the global pointer is still set.
        rules.reset();
        TheZorvikSystem = nullptr;
    }
    // A preview frame of the camera's record, as the movie worker hands it on.
    void Deliver(TFakeZorvikCamera* Camera, TDataType Type, std::int32_t Width, std::int64_t Number) {
        // Frames have one channel and are 4 high, so type and width alone decide whether two
        // deliveries have the same shape.
        record.PreviewFrame = TArray::Create(Type, 1, Width, 4);
        record.FramesCollected = Number;
        Camera->DeliverMoviePreview(record);
        record.PreviewFrame.FreeAndNull();  // what the camera frees of its record
    }

    TFakeZorvikSystem system;
    std::vector<TFakeZorvikCamera*> cameras;
    std::vector<std::unique_ptr<TZorvikMoviePreview>> options;
    TFakeViewer viewer;
    TRecordingPreviewSurface surface;
    std::unique_ptr<TMoviePreviewRules> rules;
    TMovieExchangeData record;
};

TEST_F(MoviePreviewWindowRules, TheRulesFollowTheActiveCameraAndLetGoOfEveryList) {
    EXPECT_EQ(rules->Camera(), cameras[0]);
    // the system's own relays stand on both cameras
    const std::size_t unbound = PreviewHandlers(cameras[1]);
    const std::size_t handlers = PreviewHandlers(cameras[0]);
    // The baseline is subtracted because the other camera's lists are not empty either. What
    // remains is one handler on each of the 6 camera lists and 11 option lists.
    EXPECT_EQ(handlers - unbound, 17u);
    EXPECT_EQ(surface.Caption, "Movie Preview (Cam A)") << "two cameras: the caption names the active one";
    EXPECT_EQ(surface.Stores, 1) << "the restored panels decide the instruments";

    system.SetActiveCamera(cameras[1]);
    EXPECT_EQ(rules->Camera(), cameras[1]);
    // Both counts must match exactly: a higher one here would be a handler left behind, and a
    // higher one on the new camera a double subscription.
    EXPECT_EQ(PreviewHandlers(cameras[0]), unbound);
    EXPECT_EQ(PreviewHandlers(cameras[1]), handlers);
    EXPECT_EQ(surface.Caption, "Movie Preview (Cam B)");

    // Only the options are read after this, not the camera pointers. The fixture owns the options,
    // so their lists can still be counted.
    system.DeleteCameras();
    EXPECT_EQ(rules->Camera(), nullptr);
    EXPECT_EQ(options[1]->OnEnabledChange()->Count(), 0u) << "the deleted camera's options are let go";
    rules->Stop();
    EXPECT_EQ(system.OnActiveCameraChange()->Count() + system.OnCameraDeleting()->Count() +
                  system.OnShutdown()->Count(),
              0u);
}

TEST_F(MoviePreviewWindowRules, AMoviesFramesAreTakenKeptAndShownWhileThePreviewIsOn) {
    TFakeZorvikCamera* cam = cameras[0];
    system.SetGammaOptions({goMonochrome});
    system.SetGammaMono(30);
    // without the option a movie shows no window and its frames stay the camera's
    cam->ChangeStates(cam->States() + TCameraStates{csMovie});
    EXPECT_FALSE(surface.Visible);
    EXPECT_EQ(surface.Frame, "00000");
    EXPECT_EQ(surface.Status[1], "Waiting");
    EXPECT_EQ(surface.EmptyHistograms, 1) << "nothing of a last movie stays drawn";
    // Delivered by hand because Deliver frees the record's frame at the end, which would hide
    // whether the rules had taken it.
    record.PreviewFrame = TArray::Create(dtUInt16, 1, 8, 4);
    cam->DeliverMoviePreview(record);
    EXPECT_TRUE(record.PreviewFrame.IsAllocated()) << "the option is off: the frame stays in the record";
    record.PreviewFrame.FreeAndNull();

    // The movie is still running, so switching the option on brings up the window at once, without
    // a new movie.
    options[0]->SetEnabled(true);
    EXPECT_TRUE(surface.Visible);
    cam->DeliverMovieStatus(msAcquiring);
    EXPECT_EQ(surface.Status[1], "Acquiring");
    Deliver(cam, dtUInt16, 8, 42);
    EXPECT_EQ(surface.Frame, "00042");
    const void* pixels = rules->Image().Data();
    // Stops the test on null, since the pointer comparisons below would also hold between two null
    // pointers.
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(surface.Shown.Data(), pixels) << "the view shows the frame the rules keep";
    EXPECT_EQ(surface.Gamma, 30);
    EXPECT_EQ(surface.Histograms, 1);
    EXPECT_FALSE(surface.Channels);
    EXPECT_NE(rules->StatisticsText(false), "");

    Deliver(cam, dtUInt16, 8, 43);
    EXPECT_EQ(rules->Image().Data(), pixels) << "the same shape is copied into the kept frame";
    Deliver(cam, dtColor16, 8, 44);
    EXPECT_TRUE(rules->Image().IsColor());
    EXPECT_EQ(surface.Shown.Data(), rules->Image().Data()) << "a new shape is taken and shown";
    EXPECT_EQ(surface.Gamma, 0) << "no gamma option for colour";

    Deliver(cameras[1], dtUInt16, 8, 99);
    EXPECT_EQ(surface.Frame, "00044") << "another camera's movie is not this window's";

    // The option is still on here; the end of the movie alone hides the window.
    cam->ChangeStates(cam->States() - TCameraStates{csMovie});
    EXPECT_FALSE(surface.Visible);
}

TEST_F(MoviePreviewWindowRules, TheWindowsInputWritesThePreviewOptions) {
    TZorvikMoviePreview& mp = *options[0];
    mp.SetInstruments({mpiHistogram, mpiLineProfile});
    EXPECT_EQ(surface.Panels, (TMoviePreviewInstruments{mpiHistogram, mpiLineProfile}));
    // The other direction: a panel shown in the window is written to the options, where the lines
    // above went from options to window.
    rules->PanelShownChange(mpiStatistics, true);
    EXPECT_TRUE(mp.Instruments().Contains(mpiStatistics));
    mp.SetToolSelection(mptsLineProfile);
    EXPECT_TRUE(surface.LineTool);
    rules->PanelShownChange(mpiLineProfile, false);
    EXPECT_FALSE(mp.Instruments().Contains(mpiLineProfile));
    EXPECT_EQ(mp.ToolSelection(), mptsNone) << "hiding the profile's panel drops its tool";
    EXPECT_FALSE(surface.LineTool);

    rules->SetHistogramOptions({mphoXLogarithmic});
    EXPECT_TRUE(surface.XLog);
    rules->SetStatisticsOptions({mpsoMean});
    // The surface receives the option set as its bit mask, one bit for each chosen row.
    EXPECT_EQ(surface.Rows, TMoviePreviewStatisticsOptions{mpsoMean}.Bits());

    // a line drawn turns its panel on; while it is drawn the shown frame stays
    mp.SetEnabled(true);
    Deliver(cameras[0], dtUInt16, 8, 1);
    const void* pixels = rules->Image().Data();
    TAttachmentInterface* line = rules->LineProfileTool();
    rules->HandleToolDragBegin(line);
    // The line runs corner to corner: 7 and 3 are the last column and row of an 8 by 4 frame.
    rules->HandleLineProfileShapeUpdate(line, TPoint{0, 0}, TPoint{7, 3}, {});
    const int paints = surface.Paints;
    Deliver(cameras[0], dtUInt16, 8, 2);
    EXPECT_EQ(surface.Paints, paints) << "the frame under the line stays";
    // A copy into the kept frame would leave this pointer unchanged too, so it is the paint count
    // that proves the frame was held back.
    EXPECT_EQ(rules->Image().Data(), pixels);
    rules->HandleToolDragEnd(line);
    // The panel was hidden earlier in this test, so drawing the line must have put it back.
    EXPECT_TRUE(mp.Instruments().Contains(mpiLineProfile));
    Deliver(cameras[0], dtUInt16, 8, 3);
    // A one-channel frame gives a single curve.
    EXPECT_EQ(surface.ProfileCurves, 1u);

    rules->ViewerCursor(2, 1);
    // Column, row and pixel value; the test never writes to its frames, and the value expected is
    // 0. Column 20 below lies outside the width of 8 and empties the text.
    EXPECT_EQ(surface.Status[2], "(2,1)=0");
    rules->ViewerCursor(20, 1);
    EXPECT_EQ(surface.Status[2], "") << "off the image";
    // The tool is chosen again so that leaving the viewer has something to drop.
    mp.SetToolSelection(mptsLineProfile);
    rules->ViewerExit();
    EXPECT_EQ(mp.ToolSelection(), mptsNone);
    EXPECT_FALSE(surface.LineTool);

    rules->WindowClosed();
    EXPECT_FALSE(mp.Enabled()) << "closing the window turns the preview off";
}

}  // namespace
