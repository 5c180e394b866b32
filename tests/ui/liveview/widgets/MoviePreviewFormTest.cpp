// The movie-preview window on the simulated driver, offscreen: shown and
// hidden by a movie and the preview option, its labels and status panels,
// the preview frame taken from the camera's record and reused, its
// instruments for grey and colour movies, the line tool and the panels.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChartView>
#include <QAreaSeries>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/widgets/VerticalGrid.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/ProfileAttachments.h"
#include "support/QtApplication.h"
#include "support/SystemFixture.h"
#include "support/ImageDrags.h"
#include "support/RibbonClicks.h"
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/MoviePreviewForm.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

#include "CaptureTestParts.h"

#ifdef SIMDRIVER_LIBRARY

namespace {

using imagedrags::DragOnImage;

// What the window showed when a movie began (read right after the window's own handler).
struct TMovieStartTexts : TObject {
    // Set by the test before the handler is added. Changed reads through it without a null check,
    // and this struct does not own the window.
    TZorvikMoviePreviewForm* Form = nullptr;
    QStringList Texts;
    bool Visible = false;
    // Latches the first notification that arrives with csMovie set. Once Texts is filled, later
    // changes return at once, so the snapshot keeps the starting values even after frames have
    // moved the labels on. The four texts are stored in the order frame, time, first panel, second
    // panel, which the test compares as one list.
    void Changed(TZorvikCameraInterface* Sender) {
        if (!Sender->States().Contains(csMovie) || !Texts.isEmpty()) return;
        Texts << Form->FrameValue()->text() << Form->TimeValue()->text() << Form->StatusPanels()[0]->text()
              << Form->StatusPanels()[1]->text();
        Visible = Form->isVisible();
    }
};

// Two of the three simulated cameras are opened. The tests work on camera 0 unless they switch,
// and the colour test uses camera 1. Members are public to the TEST_F bodies through inheritance,
// so a test may reset and rebuild the form itself.
class MoviePreviewForm : public SystemTest {
protected:
    // The order matters. The QApplication has to exist before a widget is made, and the
    // diagnostics switch is set before the cameras load and open. The global system pointer and
    // the active camera come before the form, whose constructor takes no arguments and is expected
    // to have bound itself to camera 0 by the time it returns.
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
        for (int i : {0, 1}) Cam(i)->Open();
        system->SetActiveCamera(Cam(0));
        form = std::make_unique<TZorvikMoviePreviewForm>();
        ASSERT_EQ(form->Camera(), Cam(0));
    }
    // Also runs after a test stopped at a failed ASSERT, so a movie may still be recording here.
    // It is aborted and the event loop pumped until both cameras are idle. Only then does the form
    // go, while the system and the global pointer to it still exist.
    void TearDown() override {
        for (int i : {0, 1})
            if (Cam(i)->States().Contains(csMovie)) Cam(i)->AbortMovieCapture();
        PumpUntil([&] { return !Cam(0)->IsAcquiring() && !Cam(1)->IsAcquiring(); });
        form.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }
    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
    // Looks a parameter up by the identity of T and casts it to T. The result is null when the
    // camera has no such parameter or it is of another class, so a test that is unsure of the
    // camera checks the pointer first.
    template <class T>
    T* P(int i) const {
        return dynamic_cast<T*>(Cam(i)->Params()->FindParam(T::Identity));
    }
    TZorvikMoviePreviewInterface* MP(int i = 0) const { return Cam(i)->MoviePreview(); }
    // A circular movie recorded until the window has shown a preview, then stopped.
    bool RecordUntilPreview(int i) {
        // The method is circular so that the recording outlasts its five frames and is still
        // running when this returns. The caller ends it with StopMovie.
        P<TZorvikParamMovieMethod>(i)->SetValue(3, mmCircular);
        P<TZorvikParamMovieTrigger>(i)->SetValue(3, ftNoDelay);
        P<TZorvikParamMovieFrameCount>(i)->SetValue(3, 5);
        P<TZorvikParamExposureTime>(i)->SetValue(3, 1'000'000);
        Cam(i)->AcquireMovie(3, nullptr);
        // "00000" is the frame text a movie starts with, so the second condition waits for a
        // counted frame as well as a picture. The lambda is evaluated while events are pumped,
        // because the window's handlers need the event loop to run.
        return PumpUntil([&] { return !form->Image().IsNullOrFree() && form->FrameValue()->text() != "00000"; });
    }
    // Asks for the stop, then pumps events until the camera is idle. A false result means the
    // camera was still acquiring when the wait gave up.
    bool StopMovie(int i) {
        Cam(i)->StopMovieCapture();
        return PumpUntil([&] { return !Cam(i)->IsAcquiring(); });
    }
    // A preview record with a frame of this shape (filled with Value).
    static TMovieExchangeData Record(TDataType Type, int Channels, int X, int Y, std::uint8_t Value = 7) {
        // The record returned here carries the frame with it. HandleMovieFrame takes the frame
        // over while the preview option is on. Otherwise it stays with the caller, who has to free
        // it.
        TMovieExchangeData d;
        d.FramesCollected = 42;
        // In nanoseconds: 12,340,000 appears in the window as 12.3 ms, one decimal being kept.
        d.FrameTime = 12'340'000;
        d.PreviewEnabled = true;
        d.PreviewFrame = TArray::Create(Type, Channels, X, Y, 1, 1);
        // The fill is by byte, not by pixel, so a 16-bit pixel holds the value twice: 9 gives
        // 0x0909, and the default 7 gives 0x0707.
        std::memset(d.PreviewFrame.Data(), Value, std::size_t(d.PreviewFrame.DataSize()));
        return d;
    }

    // Owned by the fixture and destroyed in TearDown. A test that resets it early may leave it
    // empty or put another window in its place.
    std::unique_ptr<TZorvikMoviePreviewForm> form;
};

TEST_F(MoviePreviewForm, AMovieWithThePreviewOnShowsTheWindowItsPreviewsAndHidesItAtTheEnd) {
    MP()->SetEnabled(true);
    // Only these two are switched on, so the Mean row has to be shown and the Maximum row hidden
    // further down.
    MP()->SetStatisticsOptions({mpsoMinimum, mpsoMean});
    TMovieStartTexts start;
    start.Form = form.get();
    // Added after the form was built, so the form's own handler has already updated the labels
    // when this one reads them.
    Cam(0)->OnMovieChange()->Add(&start, &TMovieStartTexts::Changed);
    QStringList statuses;
    // Logs the text the panel shows when a status arrives, not the status value itself. That way
    // the test checks what the window made of the notification.
    struct TStatusLog : TObject {
        QStringList* Into;
        QLabel* Panel;
        void Status(TZorvikCameraInterface*, TMovieStatus) { *Into << Panel->text(); }
    } statusLog;
    statusLog.Into = &statuses;
    statusLog.Panel = form->StatusPanels()[1];
    Cam(0)->OnMovieStatus()->Add(&statusLog, &TStatusLog::Status);

    ASSERT_TRUE(RecordUntilPreview(0));
    EXPECT_EQ(start.Texts, QStringList({"00000", "00:00:00 + 0.0 ms", "00:00:00", "Waiting"}));
    EXPECT_TRUE(start.Visible);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(statuses.contains("Acquiring"));
    EXPECT_TRUE(form->TimeValue()->text().contains(" ms"));
    EXPECT_EQ(form->Image().XSize(), 256);
    ASSERT_EQ(form->HistogramSeries().size(), 1u) << "a grey movie";
    // The histogram is an area series, and its points are in the upper line, so that line is the
    // one counted.
    EXPECT_GT(form->HistogramSeries()[0]->upperSeries()->count(), 0);
    EXPECT_TRUE(form->StatisticsRows().RowShown(srMean));
    EXPECT_FALSE(form->StatisticsRows().RowShown(srMaximum));
    EXPECT_FALSE(form->StatisticsRows().Text(srMean).empty());
    EXPECT_FALSE(form->StatisticsRows().ChannelLineShown(srMean));
    form->CopyStatistics();
    std::string text = ClipboardText();
    EXPECT_TRUE(text.starts_with("Start\tFrame\tTime (ms)\tMin\tMax\tMean\tSD\r\n")) << text;
    // Two lines, header and values, with six tabs each between seven fields: 2 x 6 = 12. Max and
    // SD are copied although only Minimum and Mean are shown in the grid.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 12) << "seven fields a line";

    ASSERT_TRUE(StopMovie(0));
    EXPECT_TRUE(statuses.contains("Complete"));
    EXPECT_FALSE(form->isVisible()) << "the end of the movie hides the window";
    // Both receivers are locals of this test, so they are taken off the camera's events before
    // they go out of scope. The camera outlives them and notifies again during TearDown.
    Cam(0)->OnMovieStatus()->Remove(&statusLog, &TStatusLog::Status);
    Cam(0)->OnMovieChange()->Remove(&start, &TMovieStartTexts::Changed);
}

TEST_F(MoviePreviewForm, WithTheOptionOffTheWindowWaitsForShowPreviewAndClosingTurnsItOff) {
    MP()->SetEnabled(false);
    P<TZorvikParamMovieMethod>(0)->SetValue(3, mmCircular);
    P<TZorvikParamMovieFrameCount>(0)->SetValue(3, 5);
    Cam(0)->AcquireMovie(3, nullptr);
    // Waits for the movie itself to begin, not for a preview, since no preview is expected with
    // the option off. The checks that follow would prove nothing if the recording had not started.
    ASSERT_TRUE(PumpUntil([&] { return Cam(0)->States().Contains(csMovie); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Image().IsNullOrFree()) << "previews are ignored while the option is off";
    MP()->SetEnabled(true);  // Show Preview pressed
    EXPECT_TRUE(form->isVisible());
    // Goes through the window's close handling, as the user's close button does. The option must
    // follow, or it would claim a preview that is no longer on screen.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(MP()->Enabled()) << "closing turns the option off";
    ASSERT_TRUE(StopMovie(0));
}

TEST_F(MoviePreviewForm, TheRecordsFrameBecomesTheWindowsAndIsReusedWhileItsShapeStays) {
    MP()->SetEnabled(true);
    TMovieExchangeData d = Record(dtUInt16, 1, 32, 24);
    // The handler is called directly, with no movie running, so the record's numbers and pixels
    // are known exactly and no camera frame can come in between.
    form->HandleMovieFrame(Cam(0), d);
    EXPECT_TRUE(d.PreviewFrame.IsNullOrFree()) << "the caller's frame is Null";
    // Remembered to tell reuse from replacement. A second frame of the same type, channels and
    // size must leave this address unchanged while the pixels behind it change.
    const void* pixels = form->Image().Data();
    // The count of 42 is padded with zeros to five digits.
    EXPECT_EQ(form->FrameValue()->text(), "00042");
    EXPECT_TRUE(form->TimeValue()->text().endsWith(" + 12.3 ms"));

    TMovieExchangeData same = Record(dtUInt16, 1, 32, 24, 9);
    form->HandleMovieFrame(Cam(0), same);
    EXPECT_EQ(form->Image().Data(), pixels) << "copied into the same image";
    EXPECT_EQ(form->Image().DataAs<std::uint16_t>()[0], 0x0909);

    // more channels of the same type and size: a new image, never an overrun
    TMovieExchangeData colour = Record(dtUInt16, 3, 32, 24, 5);
    form->HandleMovieFrame(Cam(0), colour);
    EXPECT_EQ(form->Image().ChannelCount(), 3);
    // The last of 3 x 32 x 24 = 2304 values, index 2303. Reading it shows that the image has room
    // for the three channels and was filled to its end.
    EXPECT_EQ(form->Image().DataAs<std::uint16_t>()[3 * 32 * 24 - 1], 0x0505);

    // a record without a frame empties the image and the instruments drawn from it
    ASSERT_FALSE(form->HistogramSeries().empty());
    // The instruments have to be filled first, otherwise finding them empty after the next record
    // would show nothing.
    ASSERT_FALSE(form->StatisticsRows().Text(srMean).empty());
    TMovieExchangeData empty;
    empty.FramesCollected = 43;
    form->HandleMovieFrame(Cam(0), empty);
    EXPECT_TRUE(form->Image().IsNullOrFree());
    EXPECT_TRUE(form->HistogramSeries().empty());
    EXPECT_EQ(form->StatisticsRows().Text(srMean), "");
    // The frame number still advances, from 42 to 43, although the record brought no picture.
    EXPECT_EQ(form->FrameValue()->text(), "00043");
    form->CopyStatistics();  // no image: nothing

    // with the option off the record keeps its frame for the camera to free
    MP()->SetEnabled(false);
    TMovieExchangeData kept = Record(dtUInt16, 1, 8, 8);
    // The mirror of the first call in this test: with the option off the window must not take the
    // frame, so it is still here to be freed by hand.
    form->HandleMovieFrame(Cam(0), kept);
    EXPECT_FALSE(kept.PreviewFrame.IsNullOrFree());
    kept.PreviewFrame.FreeAndNull();

    // a status outside the enumeration leaves the panel
    form->HandleMovieStatus(Cam(0), msAcquiring);
    // The valid status before it puts a known text on the panel. The unknown value must neither
    // change that text nor be used to look one up.
    form->HandleMovieStatus(Cam(0), TMovieStatus(17));
    EXPECT_EQ(form->StatusPanels()[1]->text(), "Acquiring");
}

// Thin, flat and non-numeric frames, then the camera closed under the window.
TEST_F(MoviePreviewForm, ThinAndOddFramesThenTheCameraClosedLeaveTheWindowWhole) {
    MP()->SetEnabled(true);
    form->show();
    for (auto [type, x, y] : {std::tuple{dtUInt16, 1, 1}, std::tuple{dtUInt16, 1, 64}, std::tuple{dtUInt8, 64, 1},
                              std::tuple{dtReal32, 4, 4}}) {
        // Packs the size into one number for the failure message: 1 by 64 reads 1064, and 64 by 1
        // reads 64001.
        SCOPED_TRACE(x * 1000 + y);
        // In the integer types the same bytes give the largest value in every pixel, 65535 or 255,
        // so those frames are flat: minimum and maximum coincide and the histogram has no width to
        // spread over.
        TMovieExchangeData d = Record(type, 1, x, y, 0xFF);  // a real frame of 0xFF bytes is all NaN
        form->HandleMovieFrame(Cam(0), d);
        // Lets pending paints run on this frame before the next replaces it, so drawing is
        // exercised as well as the calculations.
        QCoreApplication::processEvents();
        EXPECT_EQ(form->Image().XSize(), x);
        // The three copies have no expectation of their own. They are here to run on a degenerate
        // frame and come back.
        form->CopyHistogramData();
        form->CopyLineProfileData();
        form->CopyStatistics();
    }
    Cam(0)->Close();
    QCoreApplication::processEvents();
    SetClipboardText("kept");
    form->CopyHistogramData();
    form->CopyLineProfileData();
    TMovieExchangeData late = Record(dtUInt16, 1, 8, 8);
    form->HandleMovieFrame(Cam(0), late);  // a record that arrives after the close
    // Frees the frame in case the window left it with the record, as it does when the option is
    // off.
    late.PreviewFrame.FreeAndNull();
    QCoreApplication::processEvents();
    form->hide();
}

TEST_F(MoviePreviewForm, AColourMovieHasThreeSeriesChannelLinesThreeCurvesAndNineteenFields) {
    // The form built in SetUp is not rebuilt: changing the active camera has to move it to the new
    // one.
    system->SetActiveCamera(Cam(1));
    ASSERT_EQ(form->Camera(), Cam(1));
    auto* output = P<TZorvikParamColorOutput>(1);
    ASSERT_NE(output, nullptr);
    // Set before recording, since the output decides whether the frames arrive with one channel or
    // three.
    output->SetValue(3, coColor);
    MP(1)->SetEnabled(true);
    MP(1)->SetStatisticsOptions({mpsoMinimum, mpsoMaximum, mpsoMean, mpsoStandardDeviation, mpsoPercentileLo,
                                 mpsoPercentileHi});
    MP(1)->SetInstruments({mpiPreview, mpiHistogram, mpiStatistics, mpiLineProfile});
    ASSERT_TRUE(RecordUntilPreview(1));
    // the line drawn on the colour picture: its three curves follow
    form->show();
    ribbonclicks::BringToFront(form.get());
    // The tool has to be chosen before the drag, which would otherwise not draw a line. The
    // circular movie is still running, so the curves come with its frames and are waited for.
    MP(1)->SetToolSelection(mptsLineProfile);
    DragOnImage(form->ImageView(), {2, 2}, {60, 30});
    ASSERT_TRUE(PumpUntil([&] { return form->LineProfileSeries().size() == 3; }));
    ASSERT_TRUE(form->Image().IsColor());
    ASSERT_EQ(form->HistogramSeries().size(), 3u);
    EXPECT_EQ(form->HistogramSeries()[0]->color(), QColor(255, 0, 0));
    EXPECT_TRUE(form->StatisticsRows().ChannelLineShown(srMaximum));
    EXPECT_FALSE(form->StatisticsRows().ChannelText(srMaximum, 2).empty());
    ASSERT_EQ(form->LineProfileSeries().size(), 3u);
    // One sample for each step along the longer axis, both ends included. From (2, 2) to (60, 30)
    // the line goes 58 across and 28 down, which gives 58 + 1 = 59 points.
    EXPECT_EQ(form->LineProfileSeries()[0]->count(), 59);
    form->show();
    QCoreApplication::processEvents();
    QWidget* grid = form->StatisticsGrid()->viewport();
    // The menu is filled when it opens, so the right click has to come before its entries are
    // searched.
    ASSERT_EQ(ribbonclicks::RightClick(grid, grid->rect().center()), form->StatisticsMenu());
    QAction* header = nullptr;
    for (QAction* a : form->StatisticsMenu()->actions())
        if (a->text() == "Include Header") header = a;
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isChecked());
    ribbonclicks::ClickMenuPath(form->StatisticsMenu(), QStringLiteral("Include Header"));
    EXPECT_FALSE(form->IncludeStatisticsHeader());
    form->CopyStatistics();
    const std::string line = ClipboardText();
    // Eighteen tabs separate nineteen fields: the seven of a grey movie, and four statistics more
    // for each of three channels, 7 + 3 x 4 = 19.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 18) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line without a header";
    form->resize(762, 572);
    EXPECT_FALSE(SaveScreenshot(*form, QStringLiteral("moviepreview-colour")).isEmpty());
    ASSERT_TRUE(StopMovie(1));
}

TEST_F(MoviePreviewForm, TheLineToolAndThePanelsWriteTheOptions) {
    // The Line Profile panel starts switched off, so its later appearance can only come from the
    // line drawn.
    MP()->SetInstruments({mpiPreview});
    MP()->SetToolSelection(mptsLineProfile);
    MP()->SetEnabled(true);
    TMovieExchangeData d = Record(dtUInt16, 1, 16, 16);
    form->HandleMovieFrame(Cam(0), d);
    form->resize(900, 700);
    form->show();
    ribbonclicks::BringToFront(form.get());
    QCoreApplication::processEvents();
    // a drag back to its starting point draws nothing and leaves the Line Profile panel off
    DragOnImage(form->ImageView(), {4, 4}, {4, 4});
    EXPECT_FALSE(MP()->Instruments().Contains(mpiLineProfile));
    // Curves are taken from a frame, so another one is sent to show that the empty drag left no
    // line to sample.
    TMovieExchangeData next = Record(dtUInt16, 1, 16, 16);
    form->HandleMovieFrame(Cam(0), next);
    EXPECT_TRUE(form->LineProfileSeries().empty());
    // a real line shows the panel
    DragOnImage(form->ImageView(), {1, 1}, {9, 4});
    EXPECT_TRUE(MP()->Instruments().Contains(mpiLineProfile));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->InstrumentPanel(mpiLineProfile)->isVisible());
    // hiding the Line Profile panel with the line tool chosen drops the tool
    form->InstrumentPanel(mpiLineProfile)->close();
    EXPECT_FALSE(MP()->Instruments().Contains(mpiLineProfile));
    // The dependency runs both ways: drawing a line opens the panel, and closing the panel puts
    // the tool away, so the mouse does not go on drawing lines whose profile is not shown.
    EXPECT_EQ(MP()->ToolSelection(), mptsNone);

    // "Minimum and Maximum" for both or neither bit; "Full Range" without a readout falls back
    MP()->SetLineProfileOptions({});
    MP()->SetInstruments({mpiPreview, mpiLineProfile});  // its panel shown again, to be right-clicked
    QCoreApplication::processEvents();
    QWidget* chart = form->LineProfileChart()->viewport();
    ASSERT_EQ(ribbonclicks::RightClick(chart, chart->rect().center()), form->LineProfileMenu());
    QAction* both = nullptr;
    QString path;
    // Looks one level down, in the submenus only, and keeps the path as caption/entry, the form
    // ClickMenuPath takes.
    for (QAction* a : form->LineProfileMenu()->actions())
        if (a->menu())
            for (QAction* s : a->menu()->actions())
                if (s->text() == "Minimum and Maximum") both = s, path = a->text() + QStringLiteral("/") + s->text();
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(both->isChecked());
    ribbonclicks::ClickMenuPath(form->LineProfileMenu(), path);
    EXPECT_EQ(MP()->LineProfileOptions(), (TMoviePreviewLineProfileOptions{mplpoAutoMinimum, mplpoAutoMaximum}));
    Cam(0)->Close();
    // no input: without an open camera the menus are empty (the window goes with
    // the camera, so no right click reaches them: their fill is called as it would run)
    form->LineProfileMenuPopup();
    form->HistogramMenuPopup();
    form->StatisticsMenuPopup();
    EXPECT_TRUE(form->LineProfileMenu()->isEmpty());
    EXPECT_TRUE(form->HistogramMenu()->isEmpty());
    EXPECT_TRUE(form->StatisticsMenu()->isEmpty());
}

TEST_F(MoviePreviewForm, TheArrangementSurvivesARestartAndDecidesTheInstruments) {
    MP()->SetInstruments({mpiPreview, mpiStatistics});
    form->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->InstrumentPanel(mpiStatistics)->isVisible());
    // Destroying the window is what stores the layout, with Statistics visible and Histogram not.
    form.reset();  // stores its layout
    // Changed while no window exists, so that the option and the stored layout disagree. The new
    // window must settle it for the layout: Statistics comes back and Histogram goes.
    MP()->SetInstruments({mpiPreview, mpiHistogram});
    form = std::make_unique<TZorvikMoviePreviewForm>();
    EXPECT_EQ(MP()->Instruments(), (TMoviePreviewInstruments{mpiPreview, mpiStatistics}))
        << "after binding, the restored panels decide";
}

TEST_F(MoviePreviewForm, TheFactoryMakesTheWindowForTheShowPreviewController) {
    form.reset();
    InstallMoviePreviewWindow();
    QWidget* made = system->Forms()->MoviePreview();
    // The fixture takes ownership here, so TearDown destroys the window like the one it replaces.
    // The cast gives null if the factory made some other class.
    form.reset(dynamic_cast<TZorvikMoviePreviewForm*>(made));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(system->Forms()->MoviePreview(), made) << "one window";
    EXPECT_EQ(form->Camera(), Cam(0));
    // kept above the main window as its tool window, not above everything
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The window type is a value within the flags, not a single bit, so it is masked out and
    // compared whole.
    EXPECT_EQ(form->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // The forms registry still holds the pointer, while the fixture now owns the window. It has to
    // be forgotten before TearDown deletes it, or the registry would keep a dangling pointer.
    static_cast<TZorvikForms*>(system->Forms())->Forget(made);
    // The factory is registered outside the test's system and would outlast it, so an empty one is
    // put in its place for the tests that follow.
    RegisterZorvikFormFactory(TZorvikFormKind::MoviePreview, {});
}

// The line tool and the three menus through the mouse, as the user meets them.
TEST_F(MoviePreviewForm, TheLineIsDrawnWithTheMouseAndEveryMenuOpensOnARightClick) {
    MP()->SetEnabled(true);
    MP()->SetInstruments({mpiPreview, mpiHistogram, mpiStatistics});
    form->resize(900, 700);
    form->show();
    TMovieExchangeData d = Record(dtUInt16, 1, 64, 48);
    auto* pixels = d.PreviewFrame.DataAs<std::uint16_t>();
    // Every row is the same, from 100 at x = 0 to 730 at x = 63. A horizontal line therefore gives
    // a rising curve and a vertical one a flat curve.
    for (int i = 0; i < 64 * 48; ++i) pixels[i] = std::uint16_t(100 + (i % 64) * 10);  // a ramp along x
    form->HandleMovieFrame(Cam(0), d);
    QCoreApplication::processEvents();
    TArrayViewer* view = form->ImageView();
    // Image coordinates to viewport coordinates, asked of the viewer at each call, so the test
    // does not depend on zoom or scroll position.
    auto at = [view](TPoint p) {
        const TPoint v = view->IPtoDP(p);
        return QPoint(v.x, v.y);
    };
    MP()->SetToolSelection(mptsLineProfile);
    QWidget* port = view->viewport();
    // a click draws no line
    QTest::mouseClick(port, Qt::LeftButton, {}, at({20, 20}));
    EXPECT_FALSE(MP()->Instruments().Contains(mpiLineProfile));
    QTest::mousePress(port, Qt::LeftButton, {}, at({4, 20}));
    // Taken after the press and before the first move, so it shows the picture without the line.
    // The later grab is compared with it pixel by pixel.
    const QImage under = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::mouseMove(port, at({30, 20}));
    QTest::mouseMove(port, at({60, 20}));
    {
        // the line shows while it is drawn, also when a frame of the movie
        // comes meanwhile: a dotted line of inverted pixels on the picture
        TMovieExchangeData during = Record(dtUInt16, 1, 64, 48);
        std::memset(during.PreviewFrame.Data(), 0, std::size_t(during.PreviewFrame.DataSize()));
        form->HandleMovieFrame(Cam(0), during);
        const QImage drawn = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Four image pixels inside each end of the line, which runs from x = 4 to x = 60.
        const QPoint from = at({8, 20}), to = at({56, 20});
        // columns crossed by inverted pixels near the line's row
        int crossed = 0;
        for (int x = from.x(); x <= to.x(); ++x) {
            bool inverted = false;
            // The line's row may fall a little off after scaling, so a band of eight rows to
            // either side is searched.
            for (int y = from.y() - 8; y <= from.y() + 8; ++y) {
                const QRgb a = under.pixel(x, y), b = drawn.pixel(x, y);
                // A pixel counts when its red, green and blue are each 255 minus what they were:
                // grey 40 has to become 215.
                inverted |= b != a && qRed(b) == 255 - qRed(a) && qGreen(b) == 255 - qGreen(a) &&
                            qBlue(b) == 255 - qBlue(a);
            }
            crossed += inverted;
        }
        // The line is dotted, so only part of the columns can match. At one screen pixel per image
        // pixel the span is 56 - 8 = 48, and more than 16 columns must be crossed.
        EXPECT_GT(crossed, (to.x() - from.x()) / 3);
    }
    QTest::mouseRelease(port, Qt::LeftButton, {}, at({60, 20}));
    EXPECT_TRUE(form->LineProfileTool()->Displayed()) << "the line is on the preview";
    EXPECT_TRUE(MP()->Instruments().Contains(mpiLineProfile)) << "the line opens its panel";
    TMovieExchangeData next = Record(dtUInt16, 1, 64, 48);
    // Copies what the window holds now. The rising curve expected below therefore also requires
    // that the all-zero frame sent during the drag did not replace the ramp.
    std::memcpy(next.PreviewFrame.Data(), form->Image().Data(), std::size_t(next.PreviewFrame.DataSize()));
    form->HandleMovieFrame(Cam(0), next);
    ASSERT_EQ(form->LineProfileSeries().size(), 1u);
    QLineSeries* curve = form->LineProfileSeries()[0];
    ASSERT_GT(curve->count(), 40);
    // By the ramp's formula the pixels at the two ends are 140 at x = 4 and 700 at x = 60.
    EXPECT_LT(curve->at(0).y(), curve->at(curve->count() - 1).y()) << "the ramp rises along the line";
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*form, "moviepreview-line-drawn").isEmpty());

    // a click without a drag keeps the line and its live curve
    TPoint p1, p2;
    form->LineProfileTool()->GetEndpoints(p1, p2);
    // Kept as a number, because the series is fetched from the form again after the next frame.
    const int samples = curve->count();
    QTest::mouseClick(port, Qt::LeftButton, {}, at({30, 40}));
    TPoint q1, q2;
    form->LineProfileTool()->GetEndpoints(q1, q2);
    EXPECT_TRUE(q1 == p1 && q2 == p2) << "the line stays";
    TMovieExchangeData after = Record(dtUInt16, 1, 64, 48);
    std::memcpy(after.PreviewFrame.Data(), form->Image().Data(), std::size_t(after.PreviewFrame.DataSize()));
    form->HandleMovieFrame(Cam(0), after);
    ASSERT_EQ(form->LineProfileSeries().size(), 1u);
    EXPECT_EQ(form->LineProfileSeries()[0]->count(), samples) << "its curve is still taken along it";

    // the tool chosen in another window (the main window's ribbon): the press
    // that brings the focus back to the preview already draws the line
    QWidget other;
    other.resize(200, 150);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The case only counts if the preview has really lost the focus. The press below must both
    // bring it back and start the line, not be used up by the activation.
    ASSERT_FALSE(view->hasFocus());
    MP()->SetToolSelection(mptsLineProfile);  // as the ribbon's Line Profile Tool does
    QTest::mousePress(port, Qt::LeftButton, {}, at({30, 2}));
    QTest::mouseMove(port, at({30, 20}));
    QTest::mouseMove(port, at({30, 45}));
    QTest::mouseRelease(port, Qt::LeftButton, {}, at({30, 45}));
    TMovieExchangeData again = Record(dtUInt16, 1, 64, 48);
    std::memcpy(again.PreviewFrame.Data(), form->Image().Data(), std::size_t(again.PreviewFrame.DataSize()));
    form->HandleMovieFrame(Cam(0), again);
    ASSERT_EQ(form->LineProfileSeries().size(), 1u);
    curve = form->LineProfileSeries()[0];
    // From y = 2 to y = 45 there are 44 steps with both ends, just above the limit. The line stays
    // at x = 30, where each row holds 400, so first and last values are equal.
    ASSERT_GT(curve->count(), 40);
    EXPECT_EQ(curve->at(0).y(), curve->at(curve->count() - 1).y()) << "the new line runs across the ramp";
    other.hide();

    // each panel's menu opens on a right click in it
    const std::pair<QAbstractScrollArea*, QMenu*> cases[] = {
        {form->HistogramChart(), form->HistogramMenu()},
        {form->StatisticsGrid(), form->StatisticsMenu()},
        {form->LineProfileChart(), form->LineProfileMenu()},
    };
    for (const auto& [area, menu] : cases) {
        QWidget* port = area->viewport();
        QWindow* window = form->windowHandle();
        // Sent to the native window rather than to the panel, so Qt finds the widget under the
        // point and raises the context menu event itself. A click given directly to a widget would
        // not produce one. The point goes from panel to screen to window coordinates.
        QTest::mouseClick(window, Qt::RightButton, {}, window->mapFromGlobal(port->mapToGlobal(port->rect().center())));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), menu) << menu->objectName().toStdString();
        EXPECT_FALSE(menu->isEmpty());
        // An open popup takes the mouse, so it is closed before the next panel is clicked.
        menu->close();
        QCoreApplication::processEvents();
    }
}

// The entries of a menu as shown, submenus' after their caption ("X Axis>Linear"), "-" for a separator.
QStringList MenuEntries(const QMenu* Menu, const QString& Prefix = {}) {
    QStringList entries;
    for (QAction* a : Menu->actions()) {
        // The prefix goes before separators too, so one inside the X Axis submenu reads "X Axis>-"
        // and cannot be confused with one at the top level.
        entries << Prefix + (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->menu()) entries << MenuEntries(a->menu(), Prefix + a->text() + QLatin1Char('>'));
    }
    return entries;
}

// A left click on the entry of Menu at Path ("Y Axis>Logarithmic"), a submenu
// opened by a click on its caption first, as the user does.
bool ClickMenuEntry(QMenu* Menu, const QStringList& Path) {
    QMenu* menu = Menu;
    for (qsizetype i = 0; i < Path.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->text() == Path[i]) found = a;
        // Covers a missing caption and also a submenu that did not open: the wait at the end of
        // the previous round is not checked there, but its menu is found hidden here.
        if (!found || !menu->isVisible()) return false;
        QTest::mouseMove(menu, menu->actionGeometry(found).center());
        ribbonclicks::MouseClick(menu, menu->actionGeometry(found).center());
        QCoreApplication::processEvents();
        // Only captions before the last lead into a submenu. The last entry is the one to be
        // chosen, and its click may already have closed the menus.
        if (i + 1 < Path.size()) {
            menu = found->menu();
            if (!menu) return false;
            PumpUntil([&] { return menu->isVisible(); });
        }
    }
    QCoreApplication::processEvents();
    return true;
}

// The live view and the movie preview build their panels' menus in one place:
// a right click on each panel of each window opens the same entries (and the
// few each window has alone), and a click on an entry changes that window's
// option.
TEST_F(MoviePreviewForm, BothWindowsPanelsOpenTheSameMenusAndTheirEntriesWork) {
    auto live = std::make_unique<TZorvikLiveViewForm>();
    ASSERT_EQ(live->Rules().Camera(), Cam(0));
    live->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(live.get()));
    MP()->SetEnabled(true);
    ASSERT_TRUE(RecordUntilPreview(0));
    ASSERT_TRUE(StopMovie(0));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Panels may be hidden by the instrument options, and a hidden one cannot be right-clicked, so
    // the docks of both windows are shown whatever the options say.
    for (QWidget* window : {static_cast<QWidget*>(live.get()), static_cast<QWidget*>(form.get())})
        for (QDockWidget* dock : window->findChildren<QDockWidget*>()) dock->show();
    QCoreApplication::processEvents();

    const QStringList copies = {"Copy Data", "Copy Graphic", "Copy Graphic>Windows Bitmap (BMP)",
                                "Copy Graphic>Scalable Vector Graphics (SVG)"};
    const QStringList histogram = QStringList{"X Axis", "X Axis>Linear", "X Axis>Logarithmic"} + QStringList{"Y Axis",
                                  "Y Axis>Linear", "Y Axis>Logarithmic", "-"} + copies;
    QStringList liveHistogram = histogram;
    // Index 3 is just behind "X Axis>Logarithmic", so the two extra entries close the X Axis
    // submenu and "Y Axis" moves from 3 to 5.
    liveHistogram.insert(3, "X Axis>-");
    liveHistogram.insert(4, "X Axis>Lock Lower Limit at Zero");
    const QStringList profile = QStringList{"Full Range", "Automatic", "-", "Automatic Options",
                                            "Automatic Options>Minimum and Maximum", "Automatic Options>Minimum Only",
                                            "Automatic Options>Maximum Only", "-", "Logarithmic", "-"} + copies;
    const QStringList statistics = {"Minimum", "Maximum", "Mean", "Standard Deviation", "-"};

    TZorvikLiveViewInterface* lv = Cam(0)->LiveView();
    struct TCase {
        const char* Name;
        QAbstractScrollArea* Panel;
        QMenu* Menu;
        QStringList Entries;
        QStringList Click;
        // Read twice for each case, before the click, when it must be false, and after it. It asks
        // the camera's options afresh rather than holding a copy.
        std::function<bool()> Chosen;  // the clicked entry's option is in force
    };
    const TCase cases[] = {
        {"live histogram", live->HistogramChart(), live->HistogramMenu(), liveHistogram, {"Y Axis", "Logarithmic"},
         [&] { return lv->HistogramOptions().Contains(hoYLogarithmic); }},
        {"preview histogram", form->HistogramChart(), form->HistogramMenu(), histogram, {"Y Axis", "Logarithmic"},
         [&] { return MP()->HistogramOptions().Contains(mphoYLogarithmic); }},
        {"live line profile", live->LineProfileChart(), live->LineProfileMenu(), profile,
         {"Automatic Options", "Maximum Only"},
         [&] {
             return lv->LineProfileOptions().Contains(lpoAutoMaximum) &&
                    !lv->LineProfileOptions().Contains(lpoAutoMinimum);
         }},
        {"preview line profile", form->LineProfileChart(), form->LineProfileMenu(), profile,
         {"Automatic Options", "Maximum Only"},
         [&] {
             return MP()->LineProfileOptions().Contains(mplpoAutoMaximum) &&
                    !MP()->LineProfileOptions().Contains(mplpoAutoMinimum);
         }},
        {"live line profile, logarithmic", live->LineProfileChart(), live->LineProfileMenu(), profile, {"Logarithmic"},
         [&] { return lv->LineProfileOptions().Contains(lpoLogarithmic); }},
        {"preview line profile, logarithmic", form->LineProfileChart(), form->LineProfileMenu(), profile,
         {"Logarithmic"}, [&] { return MP()->LineProfileOptions().Contains(mplpoLogarithmic); }},
        // a grey camera: no "Channel Statistics"; only the preview copies its statistics
        {"live statistics", live->StatisticsGrid(), live->StatisticsMenu(), statistics, {"Mean"},
         [&] { return !lv->StatisticsOptions().Contains(soMean); }},
        {"preview statistics", form->StatisticsGrid(), form->StatisticsMenu(),
         statistics + QStringList{"Copy Data", "Include Header"}, {"Mean"},
         [&] { return !MP()->StatisticsOptions().Contains(mpsoMean); }},
    };
    // Mean is switched on in both windows, so the click on it in the statistics cases turns it
    // off. Those two cases accordingly test for its absence.
    lv->SetStatisticsOptions({soMinimum, soMean});
    MP()->SetStatisticsOptions({mpsoMinimum, mpsoMean});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Chosen());
        QWidget* port = c.Panel->viewport();
        ASSERT_TRUE(port->isVisible());
        c.Panel->window()->activateWindow();
        QWindow* window = c.Panel->window()->windowHandle();
        QTest::mouseClick(window, Qt::RightButton, {}, window->mapFromGlobal(port->mapToGlobal(port->rect().center())));
        QCoreApplication::processEvents();
        // Fatal, because the following steps would otherwise look for entries in a menu that is
        // not open.
        ASSERT_EQ(QApplication::activePopupWidget(), c.Menu);
        EXPECT_EQ(MenuEntries(c.Menu), c.Entries);
        ASSERT_TRUE(ClickMenuEntry(c.Menu, c.Click));
        EXPECT_TRUE(c.Chosen()) << c.Click.join('>').toStdString();
        // A chosen entry may leave a menu or its parent open. They are closed one after another,
        // since a popup left over would catch the next case's right click.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            QCoreApplication::processEvents();
        }
    }

    // "Copy Data" of the preview's statistics through its menu: the shown frame's line
    SetClipboardText("before");
    QWidget* port = form->StatisticsGrid()->viewport();
    QWindow* window = form->windowHandle();
    QTest::mouseClick(window, Qt::RightButton, {}, window->mapFromGlobal(port->mapToGlobal(port->rect().center())));
    QCoreApplication::processEvents();
    ASSERT_TRUE(ClickMenuEntry(form->StatisticsMenu(), {"Copy Data"}));
    EXPECT_TRUE(ClipboardText().starts_with("Start\tFrame\tTime (ms)")) << ClipboardText();
    // The live view is destroyed while the system and its cameras still exist, before TearDown
    // takes them away.
    live.reset();
}

}  // namespace

#endif
