// The live-view window on frames of the simulated driver, with the real
// application server and its document windows, offscreen: the shown image
// and its reallocation, the status texts and the histogram; the capture
// commands (snap, snap to folder through a scripted dialog, publish to a
// folder, snap and merge, the window's movie); dragging the histogram's limit
// lines with the mouse, and what the histogram menu copies.

#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDockWidget>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QLabel>
#include <QValueAxis>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/PainterCanvas.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/widgets/DocumentWindows.h"
#include "documents/widgets/WindowsFixture.h"
#include "files/FileCommands.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/desktop/TaskDialog.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Format.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/ChartLineTool.h"
#include "platform/widgets/DesktopClipboard.h"
#include "support/CameraFixture.h"
#include "support/FrameFigures.h"
#include "support/ImageDrags.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/ScriptedDialogs.h"
#include "support/ShownExceptions.h"
#include "support/SimDriverLibrary.h"
#include "support/TempFolder.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/camera/widgets/ColorMerge.h"
#include "ui/liveview/widgets/CaptureButtons.h"
#include "ui/liveview/widgets/InstrumentCharts.h"
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/MoviePreviewForm.h"
#include "ui/liveview/widgets/StatisticsGrid.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParamsColor.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "platform/grid/GridRows.h"

#include "CaptureTestParts.h"

#ifdef SIMDRIVER_LIBRARY

namespace {

// The clock of the window's display updates, driven by the test. Running,
// each reading moves it on by one update interval, so that every frame event
// finds its update due and no test waits for the real interval; stopped, it
// moves only by Advance.
class TDisplayUpdateClock final : public TZorvikClock {
public:
    std::int64_t Now() const override {
        const std::int64_t ms = Running.load()
                                    ? fNow.fetch_add(TLiveViewRules::UpdateInterval) + TLiveViewRules::UpdateInterval
                                    : fNow.load();
        return ms * 1'000'000;
    }
    void Advance(std::int64_t Milliseconds) { fNow.fetch_add(Milliseconds); }
    std::atomic<bool> Running{true};

private:
    mutable std::atomic<std::int64_t> fNow{0};
};

using imagedrags::DragOnImage;
using imagedrags::ViewPoint;

class LiveViewFrames : public ::testing::Test {
protected:
    // Small sensors and no simulated delays: a live acquisition delivers
    // frames as fast as the machine allows.
    virtual std::string DriverConfig() const {
        return "time_scale = 0\ncamera0.width = 64\ncamera0.height = 48\n"
               "camera1.width = 64\ncamera1.height = 48\n";
    }
    void SetUp() override {
        SetFormatSettings({'.', ','});
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ReopenCurrentUserStore();
        SetUserFolderPath(files.Path());
        SetTaskDialogPresenter(&questions);
        SetMainWindowHost(&host);
        SetBitmapServices(&QtBitmapServices());
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        InstallDocumentWindows();
        sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(sim->Loaded()) << sim->Error();
        sim->sim_reset();
        ASSERT_EQ(sim->Configure(DriverConfig()), "");
        system = dynamic_cast<TZorvikSystem*>(server->ZorvikSystem());
        ASSERT_NE(system, nullptr);
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        system->SetDriverName(SIMDRIVER_LIBRARY);
        system->Startup();
        camera = system->ActiveCamera();
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(camera->IsOpen());
        form = std::make_unique<TZorvikLiveViewForm>(nullptr, clock);
        form->resize(900, 700);
        form->show();
        ASSERT_EQ(form->Rules().Camera(), camera);
    }
    void TearDown() override {
        if (camera && camera->LiveView()) camera->LiveView()->SetEnabled(false);
        form.reset();
        host.IsClosing = true;
        host.Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (system) system->Shutdown();
        server.reset();
        while (CheckSynchronize(0)) {
        }
        if (sim) {
            sim->sim_reset();
            sim.reset();
        }
        ZorvikDiagnostics() = TZorvikDiagnosticSwitches();
        UninstallDocumentWindows();
        SetBitmapServices(nullptr);
        SetMainWindowHost(nullptr);
        SetTaskDialogPresenter(nullptr);
        SetUserFolderPath({});
        unsetenv("XDG_CONFIG_HOME");
    }
    TZorvikLiveViewInterface* LV() const { return camera->LiveView(); }
    // Live view on until the window has shown Count more display updates. The
    // limit is on each update, not on all of them: a slow or busy machine
    // takes longer, only a window that stops updating fails.
    bool Updates(std::int64_t Count) {
        LV()->SetEnabled(true);
        const std::int64_t target = form->Rules().FrameCount() + Count;
        while (form->Rules().FrameCount() < target) {
            const std::int64_t shown = form->Rules().FrameCount();
            if (!PumpUntil([&] { return form->Rules().FrameCount() > shown; })) return false;
        }
        return true;
    }
    // The line of the line profile drawn with the mouse on the live image
    // (the line tool chosen, a frame shown first).
    void DrawLine(TPoint From, TPoint To) {
        ASSERT_TRUE(Updates(1));
        ribbonclicks::BringToFront(form.get());
        LV()->SetToolSelection(tsLineProfile);
        DragOnImage(form->ImageView(), From, To);
    }
    NativeInt Documents() const { return server->Agents()->Count(); }
    TImageAgent* Document(NativeInt i) const { return dynamic_cast<TImageAgent*>(server->Agents()->GetAgents(i)); }
    int SavedFiles() const {
        int n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(files.Path()))
            if (e.is_regular_file() && e.path().extension() == ".tif") ++n;
        return n;
    }
    // Runs a ribbon command (a menu's entry by caption, or the large button)
    // and waits for the next display update, then for what it posted.
    void Command(TRibbonItemId<TBarButton> Button, const QString& Entry = {}) {
        // a snapped document's window may have come over the live view: the
        // user brings the live view back to the front first
        ribbonclicks::BringToFront(form.get());
        QAction* button = form->Item(Button);
        if (Entry.isEmpty()) {
            ribbonclicks::Click(form->Ribbon(), button);
            return;
        }
        for (QAction* a : button->menu()->actions())
            if (a->text() == Entry) {
                ribbonclicks::Click(form->Ribbon(), a);
                return;
            }
        ADD_FAILURE() << "no entry " << Entry.toStdString();
    }
    // Opens the menu of a panel's chart or grid with a right click in it (its
    // panel brought in front of the panels tabbed with it) and clicks the entry
    // at Path.
    void Choose(QAbstractScrollArea* Area, const QString& Path) {
        for (QWidget* w = Area; w; w = w->parentWidget())
            if (auto* dock = qobject_cast<QDockWidget*>(w)) dock->raise();
        QCoreApplication::processEvents();
        QMenu* opened = ribbonclicks::RightClick(Area->viewport(), Area->viewport()->rect().center());
        ASSERT_NE(opened, nullptr) << Path.toStdString();
        ribbonclicks::ClickMenuPath(opened, Path);
    }
    // The area's menu as a right click shows it (its panel brought to the
    // front first, as Choose does), closed again; nil when none opened.
    QMenu* RightClickMenu(QAbstractScrollArea* Area) {
        for (QWidget* w = Area; w; w = w->parentWidget())
            if (auto* dock = qobject_cast<QDockWidget*>(w)) dock->raise();
        QCoreApplication::processEvents();
        QMenu* opened = ribbonclicks::RightClick(Area->viewport(), Area->viewport()->rect().center());
        if (opened) {
            opened->close();
            QCoreApplication::processEvents();
        }
        return opened;
    }
    // Live view on until a frame has served every pending snap and publish
    // request, then off; then runs what the serving posted (a save). A failed
    // wait ends the test here (ASSERT_NO_FATAL_FAILURE at the callers), so no
    // later check reads a request that was merely not served yet.
    bool CapturesPending() const {
        const auto& r = form->Rules().Requests();
        return r.SnapNextFrame || r.SnapToFolder || r.SnapToDefaultFolder || r.PublishToDesktop ||
               r.PublishToFolder || r.PublishToDefaultFolder || r.SnapMergeNextFrame;
    }
    void ServeNextFrame() {
        const bool pending = CapturesPending();
        ASSERT_TRUE(Updates(1));
        if (pending) {
            ASSERT_TRUE(PumpUntil([&] { return !CapturesPending(); }));
        }
        LV()->SetEnabled(false);
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Live view at the binning listed at Index until its frames are Width
    // pixels wide and two more are shown, then stopped.
    void LiveFramesAtBinning(std::size_t Index, std::int32_t Width) {
        TZorvikParamBinning* binning = form->Rules().BinningParam();
        ASSERT_NE(binning, nullptr);
        ASSERT_GT(binning->EnumValues().size(), Index);
        binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[Index]);
        LV()->SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] { return form->Rules().LiveViewImage().XSize() == Width; }));
        ASSERT_TRUE(Updates(2));
        LV()->SetEnabled(false);
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        QCoreApplication::processEvents();
    }

    wintest::TTestHost host;
    TTempFolder config, files;
    TQuietQuestions questions;
    std::unique_ptr<SimDriverLibrary> sim;
    std::unique_ptr<TApplicationServer> server;
    TZorvikSystem* system = nullptr;
    TZorvikCameraInterface* camera = nullptr;
    TDisplayUpdateClock clock;  // outlives the window
    std::unique_ptr<TZorvikLiveViewForm> form;
};

TEST_F(LiveViewFrames, FramesAreShownPacedAndABinningChangeShowsTheNewShapeWithItsPixels) {
    // at most one display update per 100 ms since the timer started: each
    // serves a deadline of its own, and the first is 100 ms after the start;
    // frame events in between show nothing
    clock.Running = false;
    form->Rules().SetUpdateInterval(TLiveViewRules::UpdateInterval);  // the timer's start
    const std::int64_t before = form->Rules().FrameCount();
    TFrameSink sink(camera);
    LV()->SetEnabled(true);
    auto moreFrames = [&](int Count) {
        const int target = sink.Frames + Count;
        return PumpUntil([&] { return sink.Frames >= target; });
    };
    ASSERT_TRUE(moreFrames(3));
    EXPECT_EQ(form->Rules().FrameCount(), before);
    clock.Advance(TLiveViewRules::UpdateInterval - 1);
    ASSERT_TRUE(moreFrames(3));
    EXPECT_EQ(form->Rules().FrameCount(), before) << "not before the first deadline";
    for (int update = 1; update <= 3; ++update) {
        clock.Advance(update == 1 ? 1 : TLiveViewRules::UpdateInterval);
        ASSERT_TRUE(moreFrames(3));
        EXPECT_EQ(form->Rules().FrameCount(), before + update) << "one update per interval";
    }
    clock.Running = true;
    const TArray& shown = form->Rules().LiveViewImage();
    ASSERT_FALSE(shown.IsNullOrFree());
    EXPECT_EQ(form->ImageView()->Image().Data(), shown.Data()) << "the view shows the window's copy";
    EXPECT_EQ(shown.XSize(), 64);
    EXPECT_EQ(form->StatusPanels()[sboRegionOfInterest]->text(), "64 x 48");
    EXPECT_TRUE(form->StatusPanels()[sboCameraFrameRate]->text().endsWith(" fps"));
    ASSERT_EQ(form->HistogramSeries().size(), 1u) << "a grey stream: one series";
    EXPECT_GT(form->HistogramSeries()[0]->upperSeries()->count(), 0);
    EXPECT_EQ(form->CameraFrameRateSeries()->count(), form->Rules().FrameCount());
    EXPECT_LT(LV()->DisplayMin(), LV()->DisplayMax());

    // binning 2 x 2 in the live profile: a new array of the binned size,
    // holding the frame at once (not zero-filled)
    TZorvikParamBinning* binning = form->Rules().BinningParam();
    ASSERT_NE(binning, nullptr);
    ASSERT_GE(binning->EnumValues().size(), 2u);
    binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[1]);
    ASSERT_TRUE(PumpUntil([&] { return form->Rules().LiveViewImage().XSize() == 32; }));
    const TArray& binned = form->Rules().LiveViewImage();
    EXPECT_EQ(form->ImageView()->Image().Data(), binned.Data());
    const auto* p = binned.DataAs<std::uint16_t>();
    bool anyLight = false;
    for (std::int64_t i = 0; i < binned.PixelCount() && !anyLight; ++i) anyLight = p[i] != 0;
    EXPECT_TRUE(anyLight) << "the new array holds the frame";

    // with frames on screen (the picture is looked at)
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-frames").isEmpty());

    // a hidden window takes no frames
    form->hide();
    EXPECT_FALSE(form->FrameShown());
}

// Counts the image view's paints.
struct TViewPaintCounter : TObject {
    int Paints = 0;
    void Painted(TObject*) { ++Paints; }
};

// A frame copied into the shown image (and saturation mask) is painted after
// the frame event, once for image and mask together, from the latest pixels.
TEST_F(LiveViewFrames, CopiedFramesArePaintedOnceAfterTheFrameEvent) {
    LV()->SetSaturationEnabled(true);
    ASSERT_TRUE(Updates(3));
    ASSERT_TRUE(PumpUntil([&] { return form->ImageView()->HotMap().IsAllocated(); }));
    ASSERT_TRUE(Updates(1));  // the mask's array is made: later ones are copied
    QCoreApplication::processEvents();
    TViewPaintCounter counter;
    form->ImageView()->OnPainted = TScrollingView::TNotifyEvent(&counter, &TViewPaintCounter::Painted);
    const void* image = form->Rules().LiveViewImage().Data();
    const void* mask = form->Rules().LiveViewMask().Data();
    clock.Running = false;  // one update per interval passed
    for (int update = 0; update < 3; ++update) {
        // the camera's frame events only (no window events): no paint yet
        const std::int64_t target = form->Rules().FrameCount() + 1;
        clock.Advance(TLiveViewRules::UpdateInterval);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (form->Rules().FrameCount() < target && std::chrono::steady_clock::now() < end) CheckSynchronize(10);
        ASSERT_EQ(form->Rules().FrameCount(), target);
        EXPECT_EQ(counter.Paints, 0) << "painted inside the frame event";
        QCoreApplication::processEvents();
        // one paint for image and mask (a later update may slip into the events)
        EXPECT_GE(counter.Paints, 1) << "the copied frame was not painted";
        EXPECT_LE(counter.Paints, form->Rules().FrameCount() - target + 1);
        counter.Paints = 0;
    }
    EXPECT_EQ(form->Rules().LiveViewImage().Data(), image) << "copied, not reallocated";
    EXPECT_EQ(form->Rules().LiveViewMask().Data(), mask);
    form->ImageView()->OnPainted = {};
}

TEST_F(LiveViewFrames, SnapsFromTheLargeButtonAndTheMenuMakeNamedDocuments) {
    LV()->SetTintEnabled(true);
    TAutoNameSettings names = system->AutoNameSettings();
    names.Prefix = "Cells";
    system->SetAutoNameSettings(names);
    Command(LiveViewItem::SnapFrameBtn);  // nothing chosen yet: to the desktop
    ASSERT_NO_FATAL_FAILURE(ServeNextFrame());
    ASSERT_EQ(Documents(), 1);
    TImageAgent* snap = Document(0);
    EXPECT_TRUE(snap->ShortName().starts_with("Cells")) << snap->ShortName();
    EXPECT_TRUE(snap->ShortName().ends_with(".tif")) << snap->ShortName();
    EXPECT_TRUE(snap->Displayed());
    EXPECT_TRUE(snap->Modified());
    EXPECT_EQ(snap->Image().XSize(), 64);
    EXPECT_EQ(snap->ColorTable().XSize(), 256) << "a grey frame gets the tint";
    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(snap->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta, nullptr);
    EXPECT_NE(meta->GetMetadata("Settings"), nullptr);

    // Snap to Folder: the large button remembers it, the document is saved
    // after the frame event and goes
    TScriptedFileDialogs dialogs;
    const std::string target = (std::filesystem::path(files.Path()) / "picked.tif").string();
    dialogs.Answers.push_back(TFileDialogResult{{target}, 1});
    Command(LiveViewItem::SnapFrameBtn, "Snap to Folder");
    EXPECT_EQ(form->Item(LiveViewItem::SnapFrameBtn)->text(), "Snap to Folder");
    ASSERT_NO_FATAL_FAILURE(ServeNextFrame());
    EXPECT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(Documents(), 1) << "no document left open";
    EXPECT_TRUE(std::filesystem::exists(target));

    // a cancelled dialog saves nothing and still frees the document
    Command(LiveViewItem::SnapFrameBtn);
    ASSERT_NO_FATAL_FAILURE(ServeNextFrame());
    EXPECT_EQ(dialogs.Shown.size(), 2u);
    EXPECT_EQ(Documents(), 1);

    // Publish to Folder: the published document stays open, saved
    const std::string published = (std::filesystem::path(files.Path()) / "published.tif").string();
    dialogs.Answers.push_back(TFileDialogResult{{published}, 1});
    Command(LiveViewItem::SnapPublishBtn, "Publish to Folder");
    ASSERT_NO_FATAL_FAILURE(ServeNextFrame());
    ASSERT_EQ(Documents(), 2);
    EXPECT_TRUE(std::filesystem::exists(published));
    EXPECT_FALSE(Document(1)->Modified());
    EXPECT_EQ(questions.Asked, 0);
}

TEST_F(LiveViewFrames, SnapAndMergeFeedsTheMergeAndOnlyTheWindowsOwnMovieBecomesADocument) {
    TBarButton red{QStringLiteral("R")}, green{QStringLiteral("G")}, blue{QStringLiteral("B")},
        white{QStringLiteral("W")}, finish{QStringLiteral("F")};
    auto merge = MakeAssist<TSnapMerge>(&red, &green, &blue, &white, &finish, 2);
    ASSERT_EQ(TSnapMerge::Instance(), merge.get());
    Command(LiveViewItem::SnapMergeRedBtn);
    ASSERT_NO_FATAL_FAILURE(ServeNextFrame());
    EXPECT_TRUE(form->Item(LiveViewItem::SnapMergeFinishBtn)->isEnabled()) << "a merge runs";
    EXPECT_FALSE(form->Rules().Requests().SnapMergeNextFrame);
    EXPECT_EQ(Documents(), 1) << "the merge's colour document";
    // a layer of another size is refused, with the merge's message; live view goes on
    {
        TShownExceptions shown;
        TZorvikParamBinning* binning = form->Rules().BinningParam();
        ASSERT_NE(binning, nullptr);
        binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[1]);
        Command(LiveViewItem::SnapMergeGreenBtn);
        ASSERT_NO_FATAL_FAILURE(ServeNextFrame());
        ASSERT_TRUE(PumpUntil([&] { return !shown.Messages.empty(); })) << "told after the frame";
        ASSERT_EQ(shown.Messages.size(), 1u);
        EXPECT_FALSE(shown.Messages[0].empty());
        EXPECT_EQ(Documents(), 1);
        EXPECT_TRUE(Updates(1));
        binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[0]);
    }
    merge.reset();

    auto* frames = dynamic_cast<TZorvikParamMovieFrameCount*>(camera->Params()->FindParam(TZorvikParamMovieFrameCount::Identity));
    auto* method = dynamic_cast<TZorvikParamMovieMethod*>(camera->Params()->FindParam(TZorvikParamMovieMethod::Identity));
    ASSERT_TRUE(frames && method);
    method->SetValue(3, mmFrameCount);
    frames->SetValue(3, 2);
    // a time-lapse series (the movie trigger's default) every 10 ms, not every 10 s
    auto* interval = dynamic_cast<TZorvikParamMovieTimeLapseInterval*>(
        camera->Params()->FindParam(TZorvikParamMovieTimeLapseInterval::Identity));
    ASSERT_NE(interval, nullptr);
    interval->SetValue(3, 10'000'000);
    // a movie of someone else (the main ribbon's button) is not the window's
    TOtherParty other;
    camera->AcquireMovie(3, &other);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    EXPECT_EQ(Documents(), 1);
    ribbonclicks::Click(form->Ribbon(), form->Item(LiveViewItem::AcquireMovieBtn));
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    ASSERT_EQ(Documents(), 2);
    EXPECT_EQ(Document(1)->Image().ZSize(), 2);
    EXPECT_TRUE(Document(1)->ShortName().ends_with(".tif"));
    EXPECT_NE(Document(1)->Attachments()->GetReference(ZorvikAttachmentClassId), nullptr);
}

// The line tool with the mouse on the live image, as in the movie preview: a
// drag draws the line and its curve; a click without a drag keeps both (the
// line stays in the tool, the curve is still taken along it).
TEST_F(LiveViewFrames, AClickWithTheLineToolKeepsTheLineAndItsCurve) {
    LV()->SetInstruments({instStream, instLineProfile});
    ASSERT_TRUE(Updates(1));
    LV()->SetEnabled(false);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    QCoreApplication::processEvents();
    TArrayViewer* view = form->ImageView();
    auto at = [view](TPoint p) {
        const TPoint v = view->IPtoDP(p);
        return QPoint(v.x, v.y);
    };
    LV()->SetToolSelection(tsLineProfile);
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, at({4, 10}));
    QTest::mouseMove(port, at({20, 10}));
    QTest::mouseMove(port, at({40, 10}));
    QTest::mouseRelease(port, Qt::LeftButton, {}, at({40, 10}));
    TPoint p1, p2;
    form->Rules().LineProfileTool()->GetEndpoints(p1, p2);
    ASSERT_FALSE(p1 == p2) << "the drag drew a line";
    ASSERT_TRUE(Updates(1));
    ASSERT_FALSE(form->LineProfileSeries().empty());
    const int samples = form->LineProfileSeries()[0]->count();
    EXPECT_GT(samples, 30);
    LV()->SetEnabled(false);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));

    LV()->SetToolSelection(tsLineProfile);
    QTest::mouseClick(port, Qt::LeftButton, {}, at({20, 30}));
    TPoint q1, q2;
    form->Rules().LineProfileTool()->GetEndpoints(q1, q2);
    EXPECT_TRUE(q1 == p1 && q2 == p2) << "the line stays";
    EXPECT_TRUE(form->Rules().LineProfileP1() == p1 && form->Rules().LineProfileP2() == p2);
    ASSERT_TRUE(Updates(1));
    ASSERT_FALSE(form->LineProfileSeries().empty());
    EXPECT_EQ(form->LineProfileSeries()[0]->count(), samples) << "its curve is still taken along it";
}

// A line drawn with the mouse on a 64 x 48 frame, then frames of 32 x 24 (the
// live view at binning 2 x 2; a movie recorded at it in the preview). Both
// windows keep what lies on the smaller frame and show its profile, or forget
// a line wholly off it together with its panel: never a line drawn beside an
// empty panel, and the same curve in both.
TEST_F(LiveViewFrames, ALineLeftPartlyOrWhollyOffASmallerFrameFaresAlikeInLiveViewAndMoviePreview) {
    struct TCase {
        const char* Name;
        TPoint From, To;
        int Samples;  // along the part on the 32 x 24 frame; 0: the line is forgotten
    };
    const TCase cases[] = {
        {"wholly on the frame", {2, 4}, {20, 4}, 19},
        {"starting on the frame, ending off it", {4, 10}, {60, 10}, 28},
        {"starting off the frame, ending on it", {60, 20}, {10, 20}, 22},
        {"off it across the corner", {20, 46}, {46, 20}, 0},
        {"wholly off the frame", {40, 30}, {60, 40}, 0},
        {"along the frame's last row", {0, 23}, {31, 23}, 32},
        {"touching the frame at its last pixel only", {31, 23}, {60, 40}, 0},
    };
    TZorvikMoviePreviewForm preview;
    TZorvikMoviePreviewInterface* mp = camera->MoviePreview();
    ASSERT_EQ(preview.Camera(), camera);
    mp->SetEnabled(true);
    preview.resize(900, 700);
    preview.show();
    // a movie frame of this size, a ramp along x
    auto movieFrame = [&](int X, int Y) {
        TMovieExchangeData d;
        d.FramesCollected = 1;
        d.PreviewEnabled = true;
        d.PreviewFrame = TArray::Create(dtUInt16, 1, X, Y, 1, 1);
        auto* p = d.PreviewFrame.DataAs<std::uint16_t>();
        for (int i = 0; i < X * Y; ++i) p[i] = std::uint16_t(100 + (i % X) * 10);
        preview.HandleMovieFrame(camera, d);
        QCoreApplication::processEvents();
    };
    struct TShown {
        bool Line, Panel;
        int Samples;
    };
    auto shown = [](TLineProfile* Tool, bool Panel, const std::vector<QLineSeries*>& Series) {
        TPoint p1, p2;
        Tool->GetEndpoints(p1, p2);
        return TShown{Tool->Displayed() && !(p1 == p2), Panel, Series.empty() ? 0 : int(Series[0]->count())};
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // the live view: the line drawn on a full frame, then binning 2 x 2
        ASSERT_NO_FATAL_FAILURE(LiveFramesAtBinning(0, 64));
        ribbonclicks::BringToFront(form.get());
        LV()->SetToolSelection(tsLineProfile);
        DragOnImage(form->ImageView(), c.From, c.To);
        QCoreApplication::processEvents();
        ASSERT_TRUE(LV()->Instruments().Contains(instLineProfile)) << "the line opens its panel";
        ASSERT_NO_FATAL_FAILURE(LiveFramesAtBinning(1, 32));
        const TShown live = shown(form->Rules().LineProfileTool(), LV()->Instruments().Contains(instLineProfile),
                                  form->LineProfileSeries());

        // the movie preview: the line drawn on a full frame, then a smaller frame
        ribbonclicks::BringToFront(&preview);
        mp->SetInstruments({mpiPreview, mpiHistogram});
        movieFrame(64, 48);
        mp->SetToolSelection(mptsLineProfile);
        DragOnImage(preview.ImageView(), c.From, c.To);
        QCoreApplication::processEvents();
        ASSERT_TRUE(mp->Instruments().Contains(mpiLineProfile)) << "the line opens its panel";
        movieFrame(32, 24);
        movieFrame(32, 24);
        const TShown moviePreview =
            shown(preview.LineProfileTool(), mp->Instruments().Contains(mpiLineProfile), preview.LineProfileSeries());

        for (const auto& [window, s] : {std::pair{"live view", live}, std::pair{"movie preview", moviePreview}}) {
            SCOPED_TRACE(window);
            EXPECT_EQ(s.Line, c.Samples > 0) << "the line is kept where part of it is on the frame";
            EXPECT_EQ(s.Panel, s.Line) << "the panel goes with the line";
            EXPECT_EQ(s.Samples, c.Samples) << "a kept line shows the profile of its part on the frame";
        }
        // the next case draws its own line
        if (moviePreview.Line) preview.InstrumentPanel(mpiLineProfile)->close();
        if (live.Line) LV()->SetInstruments({instStream});
        QCoreApplication::processEvents();
    }
}

// Boxes and lines drawn with the mouse on a 64 x 48 frame, then frames of
// 32 x 24 (binning 2 x 2): whatever of them is kept is drawn only over the
// image; the background around it stays the background colour.
TEST_F(LiveViewFrames, BoxesAndLinesKeptForALargerFrameAreDrawnOnlyOverTheImage) {
    struct TCase {
        const char* Name;
        bool Region;  // else a line
        TPoint From, To;
    };
    const TCase cases[] = {
        {"a box wholly inside", true, {2, 2}, {20, 15}},
        {"a box partly off to the right", true, {20, 4}, {60, 15}},
        {"a box partly off below", true, {4, 10}, {20, 44}},
        {"a box partly off to the right and below", true, {10, 8}, {60, 44}},
        {"a box wholly off", true, {40, 30}, {60, 44}},
        {"a box on every edge of the smaller frame", true, {0, 0}, {31, 23}},
        {"a line partly off to the right", false, {4, 10}, {60, 10}},
        {"a line partly off across the corner", false, {10, 10}, {62, 46}},
    };
    TArrayViewer* view = form->ImageView();
    QWidget* port = view->viewport();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(LiveFramesAtBinning(0, 64));
        // the box the last case kept, on the full frame again, selected and deleted
        if (TROIList* list = form->Rules().ROIList(); list->Count() == 1) {
            const TRect box = list->ROI(0);
            QTest::mouseClick(port, Qt::LeftButton, {}, ViewPoint(view, {box.Left + 1, box.Top + 1}));
            ribbonclicks::KeysTo(view, Qt::Key_Delete);
            QCoreApplication::processEvents();
            ASSERT_EQ(list->Count(), 0);
        }
        if (c.Region) {
            ASSERT_TRUE(ribbonclicks::Click(form->Ribbon(), form->Item(LiveViewItem::RegionTool)));
        } else {
            LV()->SetToolSelection(tsLineProfile);
        }
        DragOnImage(view, c.From, c.To);
        QCoreApplication::processEvents();
        if (c.Region) {
            ASSERT_EQ(form->Rules().ROIList()->Count(), 1);
        } else {
            ASSERT_TRUE(LV()->Instruments().Contains(instLineProfile));
        }

        ASSERT_NO_FATAL_FAILURE(LiveFramesAtBinning(1, 32));
        const QRect image = view->ShownImageRect();
        const QImage shot = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), port->size()) << "one pixel of the grab per view pixel";
        ASSERT_FALSE(image.isEmpty());
        ASSERT_FALSE(image.contains(port->rect())) << "the image leaves background around it";
        const QRgb background = ColorToQColor(view->GetStyleColor()).rgb();
        int covered = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (!image.contains(x, y) && shot.pixel(x, y) != background) ++covered;
        EXPECT_EQ(covered, 0) << "background pixels drawn over";
    }
}

TEST_F(LiveViewFrames, DraggingTheLimitLinesSetsManualScalingAndTheMenuCopies) {
    TDesktopClipboardInstall desktop;
    ASSERT_TRUE(Updates(1));
    LV()->SetEnabled(false);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    TChartLineTool* l1 = form->HistogramLimit1();
    TChartLineTool* l2 = form->HistogramLimit2();
    QChartView* chart = form->HistogramChart();
    // fixed positions on a fixed axis, the lower (blue) line left
    LV()->SetHistogramOptions(TLiveViewHistogramOptions{hoXLockAtZero});
    auto* axis = qobject_cast<QValueAxis*>(ChartAxis(chart->chart(), Qt::AlignBottom));
    ASSERT_NE(axis, nullptr);
    SetAxisAutomaticMaximum(axis, false);
    axis->setRange(0, 4000);
    l1->SetPosition(1000);
    l2->SetPosition(3000);
    form->PlaceHistogramLimits({1000, 3000});
    ASSERT_EQ(form->LowerHistogramLimit(), l1);
    QWidget* viewport = chart->viewport();
    const int y = chart->height() / 2;
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(l1->ViewX(), y));
    EXPECT_EQ(LV()->IntensityScaling(), isManual);
    EXPECT_FALSE(LV()->HistogramOptions().Contains(hoXLockAtZero)) << "dragging the lower line drops the lock";
    EXPECT_TRUE(l1->LabelVisible());
    // past the red line: the colours swap while dragging
    QTest::mouseMove(viewport, QPoint(l2->ViewX() + 20, y));
    EXPECT_GT(l1->Position(), l2->Position());
    EXPECT_EQ(l1->Pen().color(), ChartUpperLimitPen().color());
    EXPECT_EQ(l2->Pen().color(), ChartLowerLimitPen().color());
    EXPECT_EQ(form->LowerHistogramLimit(), l2);
    EXPECT_EQ(l1->LabelText().toStdString(), LimitLabel(l1->Position()));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(l2->ViewX() + 20, y));
    EXPECT_FALSE(l1->LabelVisible());
    EXPECT_EQ(LV()->DisplayMin(), RoundLimit(l2->Position()));
    EXPECT_EQ(LV()->DisplayMax(), RoundLimit(l1->Position()));
    EXPECT_LT(LV()->DisplayMin(), LV()->DisplayMax());
    // dragging the upper line keeps the lock
    LV()->SetHistogramOptions(TLiveViewHistogramOptions{hoXLockAtZero});
    EXPECT_EQ(l2->Position(), 0) << "the lock moves the lower line to 0";
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(l1->ViewX(), y));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(l1->ViewX(), y));
    EXPECT_TRUE(LV()->HistogramOptions().Contains(hoXLockAtZero));

    // the menu: the option items and the copies
    QMenu* histogramMenu = RightClickMenu(form->HistogramChart());
    ASSERT_EQ(histogramMenu, form->HistogramMenu());
    QStringList captions;
    for (QAction* a : histogramMenu->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"X Axis", "Y Axis", "Copy Data", "Copy Graphic"}));
    Choose(form->HistogramChart(), QStringLiteral("Copy Data"));
    const std::string text = ClipboardText();
    const QList<QPointF> points = form->HistogramSeries()[0]->upperSeries()->points();
    ASSERT_FALSE(points.isEmpty());
    EXPECT_TRUE(text.starts_with("Bin\tCount\r\n")) << text.substr(0, 40);
    EXPECT_NE(text.find(Format("\r\n%g\t%g\r\n", {points[1].x(), points[1].y()})), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), points.size() + 1);

    form->CopyHistogramBitmap();
    const QImage picture = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    const QByteArray bmp = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/bmp"));
    EXPECT_TRUE(bmp.startsWith("BM"));
    QImage read;
    ASSERT_TRUE(read.loadFromData(bmp, "BMP"));
    EXPECT_EQ(read.size(), chart->size());
    form->CopyHistogramSvg();
    const QByteArray svg = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml"));
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(80).constData();
    (void)picture;
}

// The first histogram of a 16-bit camera lays out a few bottom labels, not
// one for every step of the range the axis had before (1 on 0 to 1: 65536
// labels, which kept the first live frame waiting).
TEST_F(LiveViewFrames, ANewHistogramRangeLaysOutAFewLabels) {
    auto labels = [](QChartView* View) {
        int n = 0;
        for (QGraphicsItem* item : View->scene()->items())
            if (dynamic_cast<QGraphicsTextItem*>(item)) ++n;
        return n;
    };
    TZorvikMultiChannelHistogram grey;
    grey.CreateHistogram(16, 8, false);
    grey.fHistograms.resize(1);
    grey.fHistograms[0].fDisplayHist.assign(grey.fDisplayBins.size(), 1);
    const int before = labels(form->HistogramChart());
    form->ShowHistogram(grey, false);
    auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(form->HistogramChart()->chart(), Qt::AlignBottom));
    ASSERT_NE(bottom, nullptr);
    EXPECT_GE(bottom->max(), 60000);
    EXPECT_LT(labels(form->HistogramChart()), before + 20);
    EXPECT_GE(bottom->tickInterval(), bottom->max() / 6);
}

TEST_F(LiveViewFrames, TheHistogramHasOneOrThreeSeriesAndCopiesNothingWithoutSeries) {
    SetClipboardText("kept");
    Choose(form->HistogramChart(), QStringLiteral("Copy Data"));
    EXPECT_EQ(ClipboardText(), "kept") << "no series: the clipboard is left alone";

    TZorvikMultiChannelHistogram colour;
    colour.CreateHistogram(8, 4, false);
    colour.fHistograms.resize(3);
    for (std::int32_t c = 0; c < 3; ++c) colour.fHistograms[std::size_t(c)].fDisplayHist.assign(colour.fDisplayBins.size(), c + 1);
    form->ShowHistogram(colour, true);
    ASSERT_EQ(form->HistogramSeries().size(), 3u);
    QAreaSeries* red = form->HistogramSeries()[0];
    EXPECT_EQ(red->color().red(), 255);
    EXPECT_EQ(form->HistogramSeries()[2]->color().blue(), 255);
    EXPECT_DOUBLE_EQ(red->opacity(), 0.5);
    EXPECT_EQ(red->upperSeries()->count(), std::int64_t(colour.fDisplayBins.size()));
    // the same count only refills
    form->ShowHistogram(colour, true);
    EXPECT_EQ(form->HistogramSeries()[0], red);
    Choose(form->HistogramChart(), QStringLiteral("Copy Data"));
    const std::string text = ClipboardText();
    EXPECT_TRUE(text.starts_with("Bin\tCount (R)\tCount (G)\tCount (B)\r\n0\t1\t2\t3\r\n")) << text.substr(0, 60);
    // a grey stream again: one series
    form->ShowHistogram(colour, false);
    EXPECT_EQ(form->HistogramSeries().size(), 1u);

    // the bottom axis keeps the data's range through the log toggles of either axis
    QChart* chart = form->HistogramChart()->chart();
    auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignBottom));
    ASSERT_NE(bottom, nullptr);
    bottom->setRange(0, 4095);
    LV()->SetHistogramOptions(TLiveViewHistogramOptions{hoYLogarithmic});
    ASSERT_NE(qobject_cast<QLogValueAxis*>(ChartAxis(chart, Qt::AlignLeft)), nullptr);
    EXPECT_EQ(ChartAxis(chart, Qt::AlignBottom), bottom);
    EXPECT_DOUBLE_EQ(bottom->min(), 0);
    EXPECT_DOUBLE_EQ(bottom->max(), 4095);
    LV()->SetHistogramOptions(TLiveViewHistogramOptions{});
    EXPECT_DOUBLE_EQ(bottom->max(), 4095);
    LV()->SetHistogramOptions(TLiveViewHistogramOptions{hoXLogarithmic});
    auto* left = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignLeft));
    ASSERT_NE(left, nullptr);
    left->setRange(0, 250);
    LV()->SetHistogramOptions(TLiveViewHistogramOptions{});
    EXPECT_DOUBLE_EQ(left->max(), 250) << "the left axis is kept too";
}

// ---- Statistics, statistics history, line profile, frame-rate history -------------------------

// Opens the simulated colour camera (the second one) in 64 x 48 and binds it.
TZorvikCameraInterface* BindColourCamera(TZorvikSystem* System, TZorvikLiveViewForm& Form) {
    TZorvikCameraInterface* colour = System->Cameras().size() > 1 ? System->Cameras()[1] : nullptr;
    if (!colour) return nullptr;
    colour->Open();
    System->SetActiveCamera(colour);
    return Form.Rules().Camera() == colour ? colour : nullptr;
}

QStringList ItemTexts(const QMenu* Menu) {
    QStringList out;
    for (const QAction* a : Menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

QAction* FindItem(const QMenu* Menu, const QString& Path) {
    const QStringList parts = Path.split(QLatin1Char('/'));
    const QMenu* at = Menu;
    for (int i = 0; i < parts.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : at->actions())
            if (a->text() == parts[i]) found = a;
        if (!found) return nullptr;
        if (i + 1 == parts.size()) return found;
        at = found->menu();
        if (!at) return nullptr;
    }
    return nullptr;
}

// Whether a chart's bottom axis shows at least two labels at round values
// (multiples of a step of 1, 2 or 5 times a power of ten) whose spacing on the
// plot area holds the widest of them.
bool BottomLabelsFit(QChartView* View) {
    QChart* chart = View->chart();
    auto* axis = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignBottom));
    if (!axis || axis->tickType() != QValueAxis::TicksDynamic || axis->tickAnchor() != 0) return false;
    const double step = axis->tickInterval();
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    if (!(step >= 1) || (std::abs(mantissa - 1) > 1e-9 && std::abs(mantissa - 2) > 1e-9 && std::abs(mantissa - 5) > 1e-9))
        return false;
    const QFontMetrics metrics(axis->labelsFont());
    int widest = 0, labels = 0;
    for (double v = std::ceil(axis->min() / step) * step; v <= axis->max(); v += step, ++labels)
        widest = std::max(widest, metrics.horizontalAdvance(
                                      QString::asprintf(axis->labelFormat().toLatin1().constData(), v)));
    return labels >= 2 && chart->plotArea().width() * step / (axis->max() - axis->min()) >= widest;
}

TEST_F(LiveViewFrames, StatisticsCaptionsAndHistogramLabelsReadWholeAtTheDefaultLayout) {
    form->resize(1048, 747);
    LV()->SetInstruments({instSettings, instHistogram, instStatistics});
    LV()->SetStatisticsOptions({soMinimum, soMaximum, soPercent01, soPercent99, soMean, soStandardDeviation});
    ASSERT_TRUE(Updates(3));
    QCoreApplication::processEvents();
    TVerticalGrid* grid = form->StatisticsRows().Grid();
    const QFontMetrics metrics(grid->font());
    const int indent = grid->rootIsDecorated() ? grid->indentation() : 0;
    EXPECT_GE(grid->columnWidth(0), indent + metrics.horizontalAdvance(QStringLiteral("Standard Deviation")));
    EXPECT_GT(grid->viewport()->width() - grid->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("65535.00")))
        << "room for the values";
    EXPECT_EQ(form->HistogramChart()->chart()->animationOptions(), QChart::NoAnimation);
    EXPECT_TRUE(BottomLabelsFit(form->HistogramChart()));
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-statistics-histogram").isEmpty());
}

QMenu* RightClickCentre(QAbstractScrollArea* Area);

// The axis labels a chart shows, as drawn: each axis's visible label items
// (Qt draws "..." for a label that has no room).
QStringList ShownAxisLabels(QChartView* View) {
    QStringList texts;
    for (QGraphicsItem* item : View->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
            if (!text->toPlainText().isEmpty()) texts << text->toPlainText();
    return texts;
}

TEST_F(LiveViewFrames, EveryChartReadsItsAxisLabelsWithAllPanelsShownAtTheDefaultSizes) {
    LV()->SetInstruments({instSettings, instPostProcessing, instHistogram, instStatistics, instLineProfile,
                          instFrameRateHistory, instStatisticsHistory});
    // the default size, and the one left at 1280 x 800 below the main window's ribbon
    for (const QSize size : {QSize(1048, 747), QSize(1048, 690)}) {
        form->resize(size);
        for (QDockWidget* tab : {form->InstrumentPanel(instFrameRateHistory),
                                 form->InstrumentPanel(instStatisticsHistory)}) {
            tab->raise();
            ASSERT_TRUE(Updates(3));
            QCoreApplication::processEvents();
            for (QChartView* chart : {form->HistogramChart(), form->LineProfileChart(), tab == form->InstrumentPanel(instFrameRateHistory)
                                                                                     ? form->FrameRateHistoryChart()
                                                                                     : form->StatisticsHistoryChart()}) {
                SCOPED_TRACE(chart->objectName().toStdString() + " at " + std::to_string(size.height()));
                ASSERT_TRUE(chart->isVisible());
                const QStringList labels = ShownAxisLabels(chart);
                EXPECT_GE(labels.size(), chart == form->HistogramChart() ? 2 : 4) << "both ends of each axis";
                for (const QString& label : labels) EXPECT_FALSE(label.contains(QStringLiteral("..."))) << label.toStdString();
                EXPECT_GE(chart->height(), chart->minimumHeight());
                if (chart == form->HistogramChart()) {
                    auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(chart->chart(), Qt::AlignBottom));
                    ASSERT_NE(bottom, nullptr);
                    EXPECT_EQ(bottom->min(), 0.0);
                    EXPECT_TRUE(labels.contains(QStringLiteral("0"))) << labels.join(' ').toStdString();
                }
            }
        }
    }
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-all-panels").isEmpty());

    // the line profile's axis made logarithmic and linear again through its menu
    DrawLine({1, 1}, {60, 40});
    form->activateWindow();
    for (int i = 0; i < 2; ++i) {
        QMenu* opened = RightClickCentre(form->LineProfileChart());
        ASSERT_NE(opened, nullptr);
        QAction* log = FindItem(opened, "Logarithmic");
        ASSERT_NE(log, nullptr);
        ribbonclicks::ClickMenuPath(opened, log->text());
        opened->close();
        ASSERT_TRUE(Updates(2));
        QCoreApplication::processEvents();
        if (i == 0) {
            // a logarithmic axis labels powers of ten: its range holds two of them
            QChart* chart = form->LineProfileChart()->chart();
            auto* left = qobject_cast<QLogValueAxis*>(ChartAxis(chart, Qt::AlignLeft));
            ASSERT_NE(left, nullptr);
            int powers = 0;  // the labelled values in the axis's range
            for (double p = 1; p <= left->max() * (1 + 1e-9); p *= 10)
                if (p >= left->min() * (1 - 1e-9)) ++powers;
            EXPECT_GE(powers, 2) << left->min() << " .. " << left->max();
            EXPECT_FALSE(SaveScreenshot(*form, "liveview-logarithmic-profile").isEmpty());
        }
    }
    EXPECT_NE(qobject_cast<QValueAxis*>(ChartAxis(form->LineProfileChart()->chart(), Qt::AlignLeft)), nullptr);
    for (const QString& label : ShownAxisLabels(form->LineProfileChart()))
        EXPECT_FALSE(label.contains(QStringLiteral("..."))) << label.toStdString();
}

// A colour camera's channel statistics read whole in the designed layout: at
// the window's size on a 1600 x 1000 screen and the one left at 1280 x 800.
TEST_F(LiveViewFrames, ChannelStatisticsReadWholeAtTheDefaultLayout) {
    LV()->SetEnabled(false);
    camera = BindColourCamera(system, *form);
    ASSERT_NE(camera, nullptr);
    form->Rules().ColorOutputParam()->SetValue(TLiveViewRules::LiveProfile, coColor);
    LV()->SetInstruments({instSettings, instHistogram, instStatistics});
    LV()->SetStatisticsOptions(
        {soMinimum, soMaximum, soPercent01, soPercent99, soMean, soStandardDeviation, soPerChannelColor});
    TStatisticsGridRows& rows = form->StatisticsRows();
    TVerticalGrid* grid = rows.Grid();
    const QFontMetrics metrics(grid->font());
    for (const QSize size : {QSize(1048, 747), QSize(1048, 650)}) {
        SCOPED_TRACE(size.height());
        form->resize(size);
        ASSERT_TRUE(Updates(2));
        QCoreApplication::processEvents();
        ASSERT_TRUE(rows.ChannelLineShown(srMean));
        // a channel line's three cells share the value column, each keeping 3 px from its edges
        const int cell = (grid->viewport()->width() - grid->columnWidth(0)) / 3 - 6;
        EXPECT_GE(cell, metrics.horizontalAdvance(QStringLiteral("65535.00"))) << "room for a full channel's mean";
        for (TStatisticsRow row : StatisticsRowOrder)
            for (int c = 0; c < 3; ++c) {
                const QString text = QString::fromStdString(rows.ChannelText(row, c));
                EXPECT_FALSE(text.isEmpty());
                EXPECT_LE(metrics.horizontalAdvance(text), cell) << text.toStdString();
            }
    }
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-channel-statistics").isEmpty());
}

// The camera goes away during a long exposure of a snap: the window's notice
// turns from the capture's pause to the camera not answering, a message says
// that the capture ended, no document comes; once the camera is back its
// live view runs again and the notice goes.
TEST_F(LiveViewFrames, ACameraRemovedDuringASnapSaysSoAndLiveViewComesBackWithIt) {
    ASSERT_TRUE(Updates(1));
    TBarButton acquireBtn{QStringLiteral("Acquire")};
    auto acquire = MakeAssist<TAssistAcquireImage>(&acquireBtn, 2);
    ASSERT_EQ(sim->sim_hold(nullptr, 1, 1), 1);  // the exposure's frame never comes
    ribbonclicks::TToolWindow buttons{&acquireBtn};
    buttons.Click(&acquireBtn);
    ASSERT_TRUE(camera->States().Contains(csImage));
    EXPECT_TRUE(form->ActivityPanel()->isVisibleTo(form.get()));
    EXPECT_EQ(form->ActivityLabel()->text(), "Paused for Image Capture");
    const int asked = questions.Asked;
    ASSERT_EQ(sim->sim_remove_camera(nullptr), 1);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    // A capture that waited for live view's stop meets the camera gone at its
    // start: the driver's refusal is told once the removal's notice settles it.
    EXPECT_TRUE(PumpUntil([&] { return questions.Asked == asked + 1; })) << "the capture's end is told";
    // the window hears of the removal by its own event, which a loaded
    // machine may deliver after the capture's end
    const QString gone = QStringLiteral("The camera does not respond: check its cable and power supply");
    EXPECT_TRUE(PumpUntil([&] { return form->ActivityLabel()->text() == gone; }));
    EXPECT_TRUE(form->ActivityPanel()->isVisibleTo(form.get()));
    EXPECT_EQ(form->ActivityLabel()->text(), gone);
    EXPECT_FALSE(camera->IsLive());
    EXPECT_EQ(Documents(), 0);
    ASSERT_EQ(sim->sim_hold(nullptr, 1, 0), 1);
    ASSERT_EQ(sim->sim_resume_camera(nullptr), 1);
    ASSERT_TRUE(PumpUntil([&] { return camera->IsLive(); }));
    ASSERT_TRUE(Updates(2));
    EXPECT_FALSE(form->ActivityPanel()->isVisibleTo(form.get()));
    EXPECT_EQ(questions.Asked, asked + 1);
}

// The camera gone under its running live view: a click on Snap, on Publish
// and on Acquire Movie each tells the user once that the camera does not
// respond (its cable and power, never a restart) and takes nothing; once the
// camera is back its live view runs and no late snap or publish is served.
TEST_F(LiveViewFrames, CommandsClickedWhileTheCameraIsGoneSaySoOnceAndNothingIsTakenLate) {
    ASSERT_TRUE(Updates(1));
    ASSERT_TRUE(form->StatusPanels()[sboCameraFrameRate]->text().endsWith(" fps"));
    ASSERT_EQ(sim->sim_remove_camera(nullptr), 1);
    ASSERT_TRUE(PumpUntil([&] { return camera->Removed() && !camera->IsLive(); }));
    // a camera gone shows no rate
    EXPECT_TRUE(PumpUntil([&] { return form->StatusPanels()[sboCameraFrameRate]->text().isEmpty(); }));
    EXPECT_EQ(form->StatusPanels()[sboDisplayFrameRate]->text(), "");
    for (TRibbonItemId<TBarButton> item :
         {LiveViewItem::SnapFrameBtn, LiveViewItem::SnapPublishBtn, LiveViewItem::AcquireMovieBtn}) {
        SCOPED_TRACE(item.Name);
        questions.Titles.clear();
        questions.Texts.clear();
        ASSERT_TRUE(ribbonclicks::Click(form->Ribbon(), form->Item(item)));
        QCoreApplication::processEvents();
        while (CheckSynchronize(0)) {
        }
        EXPECT_EQ(questions.Titles, std::vector<std::string>{"The camera is not responding"});
        ASSERT_EQ(questions.Texts.size(), 1u);
        EXPECT_NE(questions.Texts[0].find("cable and power"), std::string::npos) << questions.Texts[0];
        EXPECT_EQ(questions.Texts[0].find("restart"), std::string::npos) << questions.Texts[0];
        EXPECT_FALSE(CapturesPending());
        EXPECT_FALSE(camera->IsAcquiring());
    }
    const int asked = questions.Asked;
    ASSERT_EQ(sim->sim_resume_camera(nullptr), 1);
    ASSERT_TRUE(PumpUntil([&] { return !camera->Removed() && camera->IsLive(); }));
    ASSERT_TRUE(Updates(3));
    QCoreApplication::processEvents();
    while (CheckSynchronize(0)) {
    }
    EXPECT_EQ(Documents(), 0);
    EXPECT_EQ(SavedFiles(), 0);
    EXPECT_FALSE(camera->IsAcquiring());
    EXPECT_EQ(questions.Asked, asked);
}

TEST_F(LiveViewFrames, StatisticsRowsFollowTheOptionsWithChannelLinesOnlyForAColourStream) {
    LV()->SetStatisticsOptions({soMinimum, soMean, soPercent99, soPerChannelColor});
    ASSERT_TRUE(Updates(2));
    TStatisticsGridRows& rows = form->StatisticsRows();
    EXPECT_TRUE(rows.RowShown(srMinimum));
    EXPECT_TRUE(rows.RowShown(srPercentileHi));
    EXPECT_FALSE(rows.RowShown(srStandardDeviation));
    EXPECT_FALSE(rows.Text(srMaximum).empty());
    EXPECT_NE(rows.Text(srMean).find('.'), std::string::npos);
    EXPECT_FALSE(rows.ChannelLineShown(srMinimum)) << "a grey stream has no channel lines";
    EXPECT_EQ(form->Rules().StatisticsHistory().SeriesCount(), 5);
    EXPECT_EQ(form->StatisticsHistorySeries().size(), 5u);

    // the menu: no "Channel Statistics" for a grey stream; a click toggles
    ASSERT_EQ(RightClickMenu(form->StatisticsGrid()), form->StatisticsMenu());
    EXPECT_EQ(ItemTexts(form->StatisticsMenu()),
              QStringList({"Minimum", "Maximum", "Mean", "Standard Deviation"}));
    Choose(form->StatisticsGrid(), QStringLiteral("Standard Deviation"));
    EXPECT_TRUE(LV()->StatisticsOptions().Contains(soStandardDeviation));
    EXPECT_TRUE(rows.RowShown(srStandardDeviation));

    // the percentile rows name the percentages in force
    SetLoPercentF(2);
    SetHiPercentF(97.5);
    server->SignalPercentiles(nullptr);
    EXPECT_EQ(rows.Row(srPercentileLo)->Caption(), "2% Level");
    EXPECT_EQ(rows.Row(srPercentileHi)->Caption(), "97.5% Level");
    SetLoPercentF(DefaultLoPercentF);
    SetHiPercentF(DefaultHiPercentF);

    // the colour camera under colour output: twenty series, channel lines
    LV()->SetEnabled(false);
    camera = BindColourCamera(system, *form);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(form->Rules().ColorOutputParam(), nullptr);
    form->Rules().ColorOutputParam()->SetValue(TLiveViewRules::LiveProfile, coColor);
    LV()->SetStatisticsOptions({soMinimum, soMean, soPerChannelColor});
    EXPECT_EQ(form->StatisticsHistorySeries().size(), 20u);
    ASSERT_TRUE(Updates(2));
    EXPECT_TRUE(form->Rules().ColorStream());
    EXPECT_TRUE(rows.ChannelLineShown(srMinimum));
    EXPECT_FALSE(rows.ChannelText(srMean, 2).empty());
    ASSERT_EQ(RightClickMenu(form->StatisticsGrid()), form->StatisticsMenu());
    EXPECT_TRUE(ItemTexts(form->StatisticsMenu()).contains("Channel Statistics"));
    Choose(form->StatisticsGrid(), QStringLiteral("Channel Statistics"));
    EXPECT_FALSE(rows.ChannelLineShown(srMinimum));
}

// The fixture with the colour camera at 200 frames a second of real time, for
// tests that run hundreds of display updates or live-view starts: a camera as
// fast as the machine has the live-view thread decode thousands of frames the
// window drops meanwhile. No check counts frames in a given time; the waits
// are per update, as with the fast camera.
class LiveViewFramesPaced : public LiveViewFrames {
protected:
    std::string DriverConfig() const override {
        return LiveViewFrames::DriverConfig() + "time_scale = 1\ncamera1.rate = 200\n";
    }
};

// A camera whose readout (40 ms) is longer than its exposure (1 ms): its rate
// shown never exceeds one frame per readout, however fast the frames come.
class LiveViewFramesSlowReadout : public LiveViewFrames {
protected:
    std::string DriverConfig() const override {
        return LiveViewFrames::DriverConfig() + "camera0.readout = 40000\ncamera0.readout_reported = true\n";
    }
};

TEST_F(LiveViewFramesSlowReadout, TheCameraRateShownNeverExceedsOneFramePerReadout) {
    auto* exposure = dynamic_cast<TZorvikParamExposureTime*>(camera->Params()->FindParam(TZorvikParamExposureTime::Identity));
    ASSERT_NE(exposure, nullptr);
    exposure->SetValue(TLiveViewRules::LiveProfile, 1'000'000);
    struct TReadouts : TObject {
        std::int64_t Readout = -1, Exposure = -1;
        void Frame(TZorvikCameraInterface*, const TLiveViewPayload& P, bool&) {
            Readout = P.ReadoutTime;
            Exposure = P.Frame.ExposureTime;
        }
    } readouts;
    LV()->OnFrame()->Add(&readouts, &TReadouts::Frame);
    const bool updated = Updates(5);
    LV()->SetEnabled(false);
    LV()->OnFrame()->Remove(&readouts, &TReadouts::Frame);
    ASSERT_TRUE(updated);
    EXPECT_EQ(readouts.Readout, 40'000'000) << "the driver's readout of this set-up";
    EXPECT_GT(readouts.Readout, readouts.Exposure);
    bool ok = false;
    const double shown = form->StatusPanels()[sboCameraFrameRate]->text().section(' ', 0, 0).toDouble(&ok);
    ASSERT_TRUE(ok) << form->StatusPanels()[sboCameraFrameRate]->text().toStdString();
    EXPECT_LE(shown, 25.0);
    for (int i = 0; i < form->CameraFrameRateSeries()->count(); ++i)
        EXPECT_LE(form->CameraFrameRateSeries()->at(i).y(), 25.0) << i;
}

TEST_F(LiveViewFramesPaced, HistoriesAndTheLineProfileStayBoundedThroughManyUpdatesAndMonoColourSwitches) {
    camera = BindColourCamera(system, *form);
    ASSERT_NE(camera, nullptr);
    TZorvikParamColorOutput* output = form->Rules().ColorOutputParam();
    ASSERT_NE(output, nullptr);
    LV()->SetStatisticsHistoryOptions({shoIntensity, shoRed, shoGreen, shoBlue, shoMinimum, shoMean, shoMaximum});
    LV()->SetStatisticsOptions({soMinimum, soMaximum, soMean, soStandardDeviation, soPerChannelColor});
    LV()->SetInstruments({instLineProfile, instStatistics, instStatisticsHistory, instFrameRateHistory});
    form->Rules().SetUpdateInterval(1);
    DrawLine({2, 3}, {40, 20});

    output->SetValue(TLiveViewRules::LiveProfile, coMono);
    ASSERT_TRUE(Updates(3));
    ASSERT_EQ(form->LineProfileSeries().size(), 1u)
        << "one curve for a grey stream " << form->Rules().ColorStream() << form->Rules().LiveViewImage().IsColor()
        << form->Rules().LiveViewImage().ChannelCount();
    EXPECT_EQ(form->LineProfileSeries()[0]->count(), 39) << "max(|dx|, |dy|) + 1 samples";

    for (int round = 0; round < 3; ++round) {
        output->SetValue(TLiveViewRules::LiveProfile, round % 2 == 0 ? coColor : coMono);
        ASSERT_TRUE(Updates(170)) << round;
        EXPECT_EQ(form->LineProfileSeries().size(), round % 2 == 0 ? 3u : 1u) << round;
    }
    const TStatisticsHistory& history = form->Rules().StatisticsHistory();
    ASSERT_EQ(history.SeriesCount(), 20);
    for (int s = 0; s < history.SeriesCount(); ++s) EXPECT_EQ(history.Points(s).size(), 500u) << s;
    const double last = history.Points(0).back().first;
    auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(form->StatisticsHistoryChart()->chart(), Qt::AlignBottom));
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->min(), last - 499);
    EXPECT_EQ(bottom->max(), last);
    EXPECT_EQ(form->StatisticsHistorySeries()[0]->count(), 500);
    EXPECT_FALSE(form->StatisticsHistorySeries()[std::size_t(history.SeriesIndex(shoRed, shoPercent99))]->isVisible());

    // the frame-rate history: 500 points, display never above camera, axis at 1.2 x
    ASSERT_EQ(form->CameraFrameRateSeries()->count(), 500);
    double top = 0;
    for (int i = 0; i < 500; ++i) {
        EXPECT_LE(form->DisplayFrameRateSeries()->at(i).y(), form->CameraFrameRateSeries()->at(i).y());
        top = std::max(top, form->CameraFrameRateSeries()->at(i).y());
    }
    auto* left = qobject_cast<QValueAxis*>(ChartAxis(form->FrameRateHistoryChart()->chart(), Qt::AlignLeft));
    ASSERT_NE(left, nullptr);
    EXPECT_DOUBLE_EQ(left->max(), 1.2 * top);

    // copies: the history of a colour stream (21 columns), the profile, the rates
    form->CopyStatisticsHistoryData();
    std::string text = ClipboardText();
    EXPECT_TRUE(text.starts_with("Frame\tMin\tMax\tMean\t1% Level\t99% Level\tMin (R)")) << text.substr(0, 80);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 501);
    form->CopyLineProfileData();
    EXPECT_TRUE(ClipboardText().starts_with("X\tY (R)\tY (G)\tY (B)\r\n0\t"));
    form->CopyFrameRateHistoryData();
    EXPECT_TRUE(ClipboardText().starts_with("Frame\tCamera\tDisplay\r\n"));

    // a click with the line tool draws no line: the line stays and its curve
    // follows the stream (one curve for a grey one)
    LV()->SetEnabled(false);
    ribbonclicks::BringToFront(form.get());
    LV()->SetToolSelection(tsLineProfile);
    QTest::mouseClick(form->ImageView()->viewport(), Qt::LeftButton, {}, ViewPoint(form->ImageView(), {5, 5}));
    output->SetValue(TLiveViewRules::LiveProfile, coMono);
    ASSERT_TRUE(Updates(3));
    ASSERT_EQ(form->LineProfileSeries().size(), 1u);
    EXPECT_EQ(form->LineProfileSeries()[0]->count(), 39);
    form->CopyStatisticsHistoryData();
    text = ClipboardText();
    EXPECT_TRUE(text.starts_with("Frame\tMin\tMax\tMean\t1% Level\t99% Level\r\n")) << "a grey stream: 6 columns";
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-instruments").isEmpty());
    form->StatisticsHistoryChart()->resize(600, 300);
    EXPECT_FALSE(SaveScreenshot(*form->StatisticsHistoryChart(), "liveview-statistics-history").isEmpty());
    form->LineProfileChart()->resize(600, 300);
    EXPECT_FALSE(SaveScreenshot(*form->LineProfileChart(), "liveview-line-profile").isEmpty());
}

TEST_F(LiveViewFrames, TheInstrumentMenusSetTheirOptionsAndAxes) {
    // the panels shown, so that their menus open on a right click in them
    LV()->SetInstruments({instStream, instLineProfile, instStatisticsHistory});
    DrawLine({1, 1}, {30, 9});
    ASSERT_TRUE(Updates(2));
    TLiveViewRules& rules = form->Rules();
    // statistics history: All and None of the statistics; scale
    LV()->SetStatisticsHistoryOptions({shoIntensity, shoMinimum});
    QMenu* menu = RightClickMenu(form->StatisticsHistoryChart());
    ASSERT_EQ(menu, form->StatisticsHistoryMenu());
    EXPECT_EQ(FindItem(menu, "Channels"), nullptr) << "no channels for a grey stream";
    Choose(form->StatisticsHistoryChart(), QStringLiteral("Statistics/All"));
    EXPECT_EQ(LV()->StatisticsHistoryOptions(), StatisticsHistoryStatistics() + TLiveViewStatisticsHistoryOptions{shoIntensity});
    RightClickMenu(form->StatisticsHistoryChart());
    EXPECT_TRUE(FindItem(menu, "Statistics/All")->isChecked());
    Choose(form->StatisticsHistoryChart(), QStringLiteral("Statistics/None"));
    EXPECT_EQ(LV()->StatisticsHistoryOptions(), TLiveViewStatisticsHistoryOptions{shoIntensity});
    Choose(form->StatisticsHistoryChart(), QStringLiteral("Scale/Logarithmic"));
    EXPECT_TRUE(LV()->StatisticsHistoryOptions().Contains(shoLogarithmic));
    EXPECT_NE(qobject_cast<QLogValueAxis*>(ChartAxis(form->StatisticsHistoryChart()->chart(), Qt::AlignLeft)),
              nullptr);

    // the line profile: a 12-bit speed in the live profile and "Full Range"
    TZorvikParamReadout* readout = rules.ReadoutParam();
    ASSERT_NE(readout, nullptr);
    TZorvikADCInterface* twelve = nullptr;
    for (const auto& port : readout->PortTable()->List())
        for (const auto& speed : port->SpeedTable()->List())
            if (!twelve && speed->Bits() == 12) twelve = speed->ADC();
    ASSERT_NE(twelve, nullptr);
    readout->SetValue(TLiveViewRules::LiveProfile, twelve);
    EXPECT_EQ(rules.ReadoutBits(), 12);
    LV()->SetLineProfileOptions({});
    QMenu* profile = RightClickMenu(form->LineProfileChart());
    ASSERT_EQ(profile, form->LineProfileMenu());
    EXPECT_TRUE(FindItem(profile, "Automatic Options/Minimum and Maximum")->isChecked()) << "neither bit";
    Choose(form->LineProfileChart(), QStringLiteral("Automatic Options/Minimum and Maximum"));
    EXPECT_EQ(LV()->LineProfileOptions(), (TLiveViewLineProfileOptions{lpoAutoMinimum, lpoAutoMaximum}));
    RightClickMenu(form->LineProfileChart());
    EXPECT_TRUE(FindItem(profile, "Automatic Options/Minimum and Maximum")->isChecked()) << "both bits";
    Choose(form->LineProfileChart(), QStringLiteral("Full Range"));
    auto range = LeftAxisRange(form->LineProfileChart());
    EXPECT_EQ(range, std::make_pair(0.0, 4096.0));
    Choose(form->LineProfileChart(), QStringLiteral("Logarithmic"));
    range = LeftAxisRange(form->LineProfileChart());
    EXPECT_EQ(range, std::make_pair(1.0, 4096.0));

    // "Undo Zoom" of the frame-rate history resets only its own chart
    LV()->SetEnabled(false);
    LV()->SetInstruments({instLineProfile, instFrameRateHistory});
    QCoreApplication::processEvents();
    ASSERT_EQ(form->LineProfileSeries().size(), 1u);
    form->LineProfileChart()->chart()->zoomIn();
    form->FrameRateHistoryChart()->chart()->zoomIn();
    ASSERT_EQ(RightClickMenu(form->FrameRateHistoryChart()), form->FrameRateHistoryMenu());
    QAction* undo = FindItem(form->FrameRateHistoryMenu(), "Undo Zoom");
    ASSERT_NE(undo, nullptr);
    Choose(form->FrameRateHistoryChart(), undo->text());
    EXPECT_FALSE(form->FrameRateHistoryChart()->chart()->isZoomed());
    EXPECT_TRUE(form->LineProfileChart()->chart()->isZoomed());
    ASSERT_EQ(RightClickMenu(form->FrameRateHistoryChart()), form->FrameRateHistoryMenu());
    EXPECT_EQ(FindItem(form->FrameRateHistoryMenu(), "Undo Zoom"), nullptr);
    EXPECT_NE(FindItem(form->FrameRateHistoryMenu(), "Copy Graphic/Windows Bitmap (BMP)"), nullptr);
}

TEST_F(LiveViewFrames, CopyDataWithoutPointsLeavesTheClipboard) {
    LV()->SetInstruments({instStream, instLineProfile, instStatisticsHistory, instFrameRateHistory});
    QCoreApplication::processEvents();
    SetClipboardText("kept");
    Choose(form->FrameRateHistoryChart(), QStringLiteral("Copy Data"));
    Choose(form->LineProfileChart(), QStringLiteral("Copy Data"));
    EXPECT_EQ(ClipboardText(), "kept");
    LV()->SetEnabled(false);
    camera->Close();
    // no input: without a camera the menus stay empty (the panels go with the
    // camera, so no right click reaches them: their fill is called as it would run)
    form->StatisticsMenuPopup();
    form->StatisticsHistoryMenuPopup();
    form->LineProfileMenuPopup();
    form->FrameRateHistoryMenuPopup();
    EXPECT_TRUE(form->StatisticsMenu()->isEmpty());
    EXPECT_TRUE(form->StatisticsHistoryMenu()->isEmpty());
    EXPECT_TRUE(form->LineProfileMenu()->isEmpty());
    EXPECT_TRUE(form->FrameRateHistoryMenu()->isEmpty());
}

// ---- The tools and menus through the mouse -------------------------------------------------

// The window active, as when the user works in it: a tool chosen on its
// ribbon gives the image view the focus, so that the first press on the
// image starts the tool (a view without the focus takes a click for itself).
bool Activate(QWidget* Window) {
    Window->activateWindow();
    return QTest::qWaitForWindowActive(Window);
}

// Pixels of Colour in a picture of the view as drawn.
int PixelsOf(TArrayViewer* View, QColor Colour) {
    const QImage picture = View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += QColor(picture.pixel(x, y)) == Colour;
    return n;
}

// A right click on a widget as the window gets it from the platform: Qt turns
// it into a context-menu event for the widget under the mouse. The menu that
// opens (or nil) is returned shown, to be closed by the caller.
QMenu* RightClick(QWidget* Widget, QPoint At) {
    QWindow* window = Widget->window()->windowHandle();
    const QPoint local = window->mapFromGlobal(Widget->mapToGlobal(At));
    QTest::mouseClick(window, Qt::RightButton, {}, local);
    QCoreApplication::processEvents();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QMenu* RightClickCentre(QAbstractScrollArea* Area) { return RightClick(Area->viewport(), Area->viewport()->rect().center()); }

// Checks every frame delivered with histograms against its own image and,
// when the window showed it, the window's statistics against the frame. It
// reads the histograms only of the frames the window asks for (it answers the
// demand without asking).
class TFrameChecker : public TObject {
public:
    TFrameChecker(TZorvikCameraInterface* ACamera, TZorvikLiveViewForm& AForm) : fCamera(ACamera), fForm(AForm) {
        fCamera->LiveView()->OnFrame()->Add(this, &TFrameChecker::Frame);
        fCamera->LiveView()->OnFrameDemand()->Add(this, &TFrameChecker::Demand);
    }
    ~TFrameChecker() override {
        fCamera->LiveView()->OnFrameDemand()->Remove(this, &TFrameChecker::Demand);
        fCamera->LiveView()->OnFrame()->Remove(this, &TFrameChecker::Frame);
    }
    int Frames = 0, Checked = 0, Shown = 0, Wrong = 0;
    std::string Failure;

private:
    void Frame(TZorvikCameraInterface*, const TLiveViewPayload& P, bool&) {
        ++Frames;
        const std::int64_t updates = fForm.Rules().FrameCount();
        const bool shown = updates != fUpdates;
        fUpdates = updates;
        if (!P.Histograms) {
            if (shown) Fail("an update without histograms");
            return;
        }
        ++Checked;
        if (const auto r = HistogramIsOfFrame(P.SensorHistogram, P.StreamImage); !r) Fail(r.message());
        if (!shown) return;
        ++Shown;
        const std::string max = fForm.StatisticsRows().Text(srMaximum);
        if (max != std::to_string(P.SensorHistogram.fGlobalMax)) Fail("the window shows maximum " + max);
    }
    void Demand(TZorvikCameraInterface*, bool&) {}
    void Fail(const std::string& What) {
        ++Wrong;
        if (Failure.empty()) Failure = What;
    }
    TZorvikCameraInterface* fCamera;
    TZorvikLiveViewForm& fForm;
    std::int64_t fUpdates = -1;
};

// 300 stops and restarts of the colour camera's live view with the window
// subscribed: every other one with a delivery still queued (served after the
// new live view reached the driver), the others after
// a frame was shown; now and then with another binning (frames of another
// shape and type) and with no update due (frames handed on uncounted). Every
// frame delivered with histograms has its own image's figures, and every
// update shows them.
std::string Counts(TZorvikCamera& Camera) {
    const TLiveViewCounts c = Camera.LiveViewCounts();
    return " callbacks " + std::to_string(c.CallbackFrames) + " copied " + std::to_string(c.CopiedFrames) +
           " dropped " + std::to_string(c.DroppedFrames) + " processed " + std::to_string(c.ProcessedFrames) +
           " handed on " + std::to_string(c.HandedOnFrames) + " delivered " + std::to_string(c.DeliveredFrames);
}

TEST_F(LiveViewFramesPaced, StopsAndRestartsNeverHandTheWindowAnotherFramesHistogram) {
    LV()->SetEnabled(false);
    camera = BindColourCamera(system, *form);
    ASSERT_NE(camera, nullptr);
    form->Rules().ColorOutputParam()->SetValue(TLiveViewRules::LiveProfile, coColor);
    LV()->SetStatisticsOptions({soMinimum, soMaximum, soMean});
    auto* live = dynamic_cast<TZorvikCamera*>(camera);
    ASSERT_NE(live, nullptr);
    TZorvikParamBinning* binning = form->Rules().BinningParam();
    ASSERT_NE(binning, nullptr);
    ASSERT_GE(binning->EnumValues().size(), 2u);
    TFrameChecker checker(camera, *form);
    // Counted while live view is stopped: a fast camera can hand a frame on
    // as soon as it starts, and that frame's delivery is the one left queued.
    std::uint64_t handed = live->LiveViewCounts().HandedOnFrames;
    LV()->SetEnabled(true);
    for (int i = 0; i < 300; ++i) {
        clock.Running = i % 4 != 3;
        if (i % 2 == 0) {
            ASSERT_TRUE(WaitWithoutDelivering([&] { return live->LiveViewCounts().HandedOnFrames > handed; }))
                << i << Counts(*live);
        } else {
            const int frames = checker.Frames;
            ASSERT_TRUE(PumpUntil([&] { return checker.Frames > frames; })) << i;
        }
        live->StopLiveView();
        if (i % 50 == 25) binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[(i / 50) % 2]);
        handed = live->LiveViewCounts().HandedOnFrames;
        live->StartLiveView();
        ASSERT_TRUE(live->IsLive()) << i;
        // The start reaches the driver once the stop has ended, which the
        // main thread's queue tells behind the delivery left queued: a round
        // that waits without serving the queue has the stop end here.
        if ((i + 1) % 2 == 0) live->WaitLiveViewStopped();
    }
    clock.Running = true;
    const int frames = checker.Frames;
    ASSERT_TRUE(PumpUntil([&] { return checker.Frames > frames + 3; }));
    LV()->SetEnabled(false);
    while (CheckSynchronize(0)) {
    }
    EXPECT_EQ(checker.Wrong, 0) << checker.Failure;
    EXPECT_GE(checker.Checked, 100);
    EXPECT_GE(checker.Shown, 50);
}

// The window is asked for the next frame's histograms right after a frame,
// often right after the update it showed. On a camera slower than the update
// interval every frame is shown, each with its own histograms; on a faster
// one only the frames that reach a deadline are counted and shown (besides
// the first two after a start, before the camera's rate is known). The camera's time is
// the test's clock, moved on by each frame before the window sees it.
TEST_F(LiveViewFrames, EveryFrameOfASlowCameraIsShownAndAFastOneHasOnlyItsShownFramesCounted) {
    LV()->SetEnabled(false);
    clock.Running = false;
    TZorvikCameraInterface* colour = system->Cameras().size() > 1 ? system->Cameras()[1] : nullptr;
    ASSERT_NE(colour, nullptr);
    colour->Open();
    // The subscribers here answer the demand without asking (a reader that
    // does not answer reads every frame's histograms).
    struct TCameraTime : TObject {
        TCameraTime(TZorvikLiveViewInterface* ALiveView, TDisplayUpdateClock& AClock) : LiveView(ALiveView), Clock(AClock) {
            LiveView->OnFrame()->Add(this, &TCameraTime::Frame);
            LiveView->OnFrameDemand()->Add(this, &TCameraTime::Demand);
        }
        ~TCameraTime() override {
            LiveView->OnFrameDemand()->Remove(this, &TCameraTime::Demand);
            LiveView->OnFrame()->Remove(this, &TCameraTime::Frame);
        }
        void Frame(TZorvikCameraInterface*, const TLiveViewPayload&, bool&) { Clock.Advance(FrameMs); }
        void Demand(TZorvikCameraInterface*, bool&) {}
        TZorvikLiveViewInterface* LiveView;
        TDisplayUpdateClock& Clock;
        std::int64_t FrameMs = 0;
    } cameraTime(colour->LiveView(), clock);  // ahead of the window
    system->SetActiveCamera(colour);
    camera = colour;
    ASSERT_EQ(form->Rules().Camera(), colour);
    LV()->SetStatisticsOptions({soMinimum, soMaximum, soMean});

    struct TCounts : TObject {
        TZorvikLiveViewForm* Form = nullptr;
        std::int64_t Updates = 0;
        int Frames = 0, Counted = 0, Shown = 0, Wrong = 0;
        void Frame(TZorvikCameraInterface*, const TLiveViewPayload& P, bool&) {
            ++Frames;
            Counted += P.Histograms;
            const std::int64_t updates = Form->Rules().FrameCount();
            if (updates == Updates) return;
            Updates = updates;
            ++Shown;
            // shown with its own figures
            if (!P.Histograms || Form->StatisticsRows().Text(srMaximum) != std::to_string(P.SensorHistogram.fGlobalMax))
                ++Wrong;
        }
        void Demand(TZorvikCameraInterface*, bool&) {}
    };
    for (const std::int64_t ms : {std::int64_t(250), std::int64_t(10)}) {
        cameraTime.FrameMs = ms;
        form->Rules().SetUpdateInterval(TLiveViewRules::UpdateInterval);  // the timer starts now
        TCounts counts;
        counts.Form = form.get();
        counts.Updates = form->Rules().FrameCount();
        LV()->OnFrame()->Add(&counts, &TCounts::Frame);  // after the window
        LV()->OnFrameDemand()->Add(&counts, &TCounts::Demand);
        LV()->SetEnabled(true);
        const bool delivered = PumpUntil([&] { return counts.Frames >= 40; });
        LV()->SetEnabled(false);
        LV()->OnFrameDemand()->Remove(&counts, &TCounts::Demand);
        LV()->OnFrame()->Remove(&counts, &TCounts::Frame);
        ASSERT_TRUE(delivered) << ms;
        EXPECT_EQ(counts.Wrong, 0) << ms;
        if (ms > TLiveViewRules::UpdateInterval) {
            EXPECT_EQ(counts.Shown, counts.Frames) << "every frame of a slow camera";
        } else {
            EXPECT_EQ(counts.Shown, counts.Frames * ms / TLiveViewRules::UpdateInterval) << "one per interval";
            EXPECT_LE(counts.Counted, counts.Shown + 2) << "counted only to be shown";
        }
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
        while (CheckSynchronize(0)) {
        }
    }
    clock.Running = true;
}

TEST_F(LiveViewFrames, TheRegionToolDrawsALiveRegionThatBecomesTheCaptureRegion) {
    ASSERT_TRUE(Updates(2));
    TLiveViewRules& rules = form->Rules();
    ASSERT_TRUE(rules.ROIDrawingAllowed());
    ASSERT_EQ(rules.CaptureRegionParam()->GetValue(TLiveViewRules::LiveProfile), 0u);
    ASSERT_TRUE(Activate(form.get()));
    TArrayViewer* view = form->ImageView();
    QAction* region = form->Item(LiveViewItem::RegionTool);
    ribbonclicks::Click(form->Ribbon(), region);
    ASSERT_TRUE(region->isChecked());
    // the drag pauses live view while it lasts, then the region is the camera's
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, ViewPoint(view, {8, 6}));
    QTest::mouseMove(port, ViewPoint(view, {20, 16}));
    QTest::mouseMove(port, ViewPoint(view, {40, 30}));
    EXPECT_FALSE(LV()->Enabled()) << "live view pauses during the drag";
    QTest::mouseRelease(port, Qt::LeftButton, {}, ViewPoint(view, {40, 30}));
    ASSERT_EQ(rules.ROIList()->Count(), 1) << "the drag drew a region";
    EXPECT_EQ(rules.CaptureRegionParam()->GetValue(TLiveViewRules::LiveProfile), 1u);
    EXPECT_FALSE(rules.LiveROI().IsNull());
    EXPECT_TRUE(LV()->Enabled()) << "live view restarts";
    EXPECT_FALSE(region->isChecked()) << "the tool comes up after one region";
    ASSERT_TRUE(PumpUntil([&] { return form->StatusPanels()[sboRegionOfInterest]->text() != "64 x 48"; }))
        << "frames of the region";
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-region-drawn").isEmpty());

    // a click or a drag of no size changes nothing: the region stays the
    // camera's, the tool stays chosen, live view goes on
    const TRect drawn = rules.ROIList()->ROI(0);
    ribbonclicks::Click(form->Ribbon(), region);
    QTest::mouseClick(port, Qt::LeftButton, {}, ViewPoint(view, {2, 45}));
    DragOnImage(view, {3, 40}, {3, 40});
    ASSERT_EQ(rules.ROIList()->Count(), 1);
    EXPECT_EQ(rules.ROIList()->ROI(0), drawn);
    EXPECT_EQ(rules.CaptureRegionParam()->GetValue(TLiveViewRules::LiveProfile), 1u);
    EXPECT_TRUE(LV()->Enabled());
    EXPECT_TRUE(region->isChecked());
    ribbonclicks::Click(form->Ribbon(), region);  // up again

    // a drag ending beyond the image is cut to it
    ribbonclicks::Click(form->Ribbon(), region);
    DragOnImage(view, {50, 30}, {90, 70});
    ASSERT_EQ(rules.ROIList()->Count(), 1);
    EXPECT_EQ(rules.ROIList()->ROI(0).Right, 64);
    EXPECT_EQ(rules.ROIList()->ROI(0).Bottom, 48);
    EXPECT_EQ(rules.CaptureRegionParam()->GetValue(TLiveViewRules::LiveProfile), 1u);

    // the region selected and the Delete key: the full frame again
    QTest::mouseClick(port, Qt::LeftButton, {}, ViewPoint(view, {56, 40}));
    ribbonclicks::KeysTo(view, Qt::Key_Delete);
    EXPECT_EQ(rules.ROIList()->Count(), 0);
    EXPECT_EQ(rules.CaptureRegionParam()->GetValue(TLiveViewRules::LiveProfile), 0u);
    ASSERT_TRUE(PumpUntil([&] { return form->StatusPanels()[sboRegionOfInterest]->text() == "64 x 48"; }));
}

// A box drawn on the binned live image is the sensor region under it, at
// every binning; with the camera closed the tool draws nothing.
TEST_F(LiveViewFrames, ARegionDrawnUnderBinningIsTheSensorRegionUnderTheBox) {
    TLiveViewRules& rules = form->Rules();
    TZorvikParamBinning* binning = rules.BinningParam();
    ASSERT_NE(binning, nullptr);
    ASSERT_TRUE(Activate(form.get()));
    TArrayViewer* view = form->ImageView();
    QAction* region = form->Item(LiveViewItem::RegionTool);
    for (std::size_t b = 0; b < std::min<std::size_t>(binning->EnumValues().size(), 3); ++b) {
        binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[b]);
        ASSERT_TRUE(Updates(2));
        const TSize bins = GetFrameSettings(camera->Params(), TLiveViewRules::LiveProfile, fkImage).SensorROI.GetBinning();
        ASSERT_TRUE(PumpUntil([&] { return rules.LiveViewImage().XSize() == 64 / bins.cx; })) << b;
        ribbonclicks::Click(form->Ribbon(), region);
        DragOnImage(view, {4, 2}, {12, 10});
        ASSERT_EQ(rules.ROIList()->Count(), 1) << b;
        const TRect drawn = rules.ROIList()->ROI(0);
        const TROI roi = rules.CaptureRegionParam()->GetProfileROI(TLiveViewRules::LiveProfile);
        EXPECT_EQ(roi.s1, drawn.Left * bins.cx) << b;
        EXPECT_EQ(roi.s2 + 1, drawn.Right * bins.cx) << b;
        EXPECT_EQ(roi.p1, drawn.Top * bins.cy) << b;
        EXPECT_EQ(roi.p2 + 1, drawn.Bottom * bins.cy) << b;
        // the stream is as large as the box drawn
        const QString size = QString("%1 x %2").arg(drawn.Width()).arg(drawn.Height());
        EXPECT_TRUE(PumpUntil([&] { return form->StatusPanels()[sboRegionOfInterest]->text() == size; }))
            << b << " " << form->StatusPanels()[sboRegionOfInterest]->text().toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ViewPoint(view, {6, 4}));
        ribbonclicks::KeysTo(view, Qt::Key_Delete);
        ASSERT_EQ(rules.ROIList()->Count(), 0);
    }

    // the tool chosen, then the camera closed: a drag adds nothing
    LV()->SetEnabled(false);
    ribbonclicks::Click(form->Ribbon(), region);
    ASSERT_TRUE(region->isChecked());
    camera->Close();
    EXPECT_FALSE(region->isChecked());
    DragOnImage(view, {4, 2}, {12, 10});
    EXPECT_EQ(rules.ROIList()->Count(), 0);
}

TEST_F(LiveViewFrames, TheLineToolFeedsTheProfileAndTheReticleIsDrawn) {
    LV()->SetInstruments({instStream, instHistogram});
    ASSERT_TRUE(Updates(2));
    ASSERT_TRUE(Activate(form.get()));
    TArrayViewer* view = form->ImageView();
    QAction* line = form->Item(LiveViewItem::LineTool);
    ribbonclicks::Click(form->Ribbon(), line);
    ASSERT_TRUE(line->isChecked());
    DragOnImage(view, {4, 24}, {60, 24});
    TLineProfile* tool = form->Rules().LineProfileTool();
    EXPECT_TRUE(tool->Displayed()) << "the line is on the live image";
    EXPECT_TRUE(LV()->Instruments().Contains(instLineProfile)) << "the line opens its panel";
    EXPECT_TRUE(LV()->Enabled());
    ASSERT_TRUE(Updates(2));
    ASSERT_EQ(form->LineProfileSeries().size(), 1u);
    EXPECT_GT(form->LineProfileSeries()[0]->count(), 40) << "the profile along the drawn line";

    // the alignment reticle: drawn across the view in its colour
    LV()->SetEnabled(false);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    LV()->SetReticleColor(0x00FF00);  // green, as TColor
    const int before = PixelsOf(view, QColor(0, 255, 0));
    ribbonclicks::Click(form->Ribbon(), form->Item(LiveViewItem::ReticleBtn));
    EXPECT_TRUE(form->Rules().ReticleTool()->Enabled());
    QCoreApplication::processEvents();
    EXPECT_GT(PixelsOf(view, QColor(0, 255, 0)), before + 40) << "no crosshair drawn";
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-line-and-reticle").isEmpty());

    // the camera closed: its profile is no longer drawn
    ASSERT_EQ(form->LineProfileSeries().size(), 1u);
    camera->Close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->LineProfileSeries().empty());
    EXPECT_TRUE(form->LineProfileChart()->chart()->series().isEmpty());
}

TEST_F(LiveViewFrames, TheBalanceCircleDrawnOnAColourStreamRebalances) {
    camera = BindColourCamera(system, *form);
    ASSERT_NE(camera, nullptr);
    form->Rules().ColorOutputParam()->SetValue(TLiveViewRules::LiveProfile, coColor);
    ASSERT_TRUE(Updates(2));
    ASSERT_TRUE(form->Rules().ColorStream());
    auto* calibration = dynamic_cast<TZorvikParamColorCalibration*>(
        camera->Params()->FindParam(TZorvikParamColorCalibration::Identity));
    ASSERT_NE(calibration, nullptr);
    ASSERT_TRUE(Activate(form.get()));
    QAction* balance = form->Item(LiveViewItem::BalanceTool);
    ASSERT_TRUE(balance->isEnabled());
    ribbonclicks::Click(form->Ribbon(), balance);
    ASSERT_TRUE(balance->isChecked());
    // the circle shows while it is drawn: a disc of the picture's pixels
    // inverted, gone with the release (the picture is the same frame: live
    // view pauses while the circle is drawn)
    TArrayViewer* view = form->ImageView();
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, ViewPoint(view, {30, 22}));
    QTest::mouseMove(port, ViewPoint(view, {34, 25}));
    QTest::mouseMove(port, ViewPoint(view, {38, 28}));
    EXPECT_FALSE(LV()->Enabled()) << "live view pauses while the circle is drawn";
    const QImage drawn = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(SaveScreenshot(*form, "liveview-balance-circle").isEmpty());
    QTest::mouseRelease(port, Qt::LeftButton, {}, ViewPoint(view, {38, 28}));
    const QImage after = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint c = ViewPoint(view, {30, 22}), edge = ViewPoint(view, {38, 28});
    const int r = int(std::hypot(edge.x() - c.x(), edge.y() - c.y())) - 2;
    int inverted = 0, all = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x) {
            if ((x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y()) > r * r || !after.rect().contains(x, y)) continue;
            ++all;
            const QRgb a = after.pixel(x, y), b = drawn.pixel(x, y);
            inverted += qRed(b) == 255 - qRed(a) && qGreen(b) == 255 - qGreen(a) && qBlue(b) == 255 - qBlue(a);
        }
    ASSERT_GT(all, 100);
    EXPECT_GT(inverted, all * 9 / 10) << "the circle is on screen while it is drawn";
    EXPECT_TRUE(form->Rules().ColorBalanceTool()->Displayed());
    EXPECT_TRUE(LV()->Enabled()) << "live view goes on after the circle";
    // the next frames carry the patch's balance into the calibration
    ASSERT_TRUE(PumpUntil(
        [&] { return calibration->GetValue(TLiveViewRules::LiveProfile) == calibration->ManualValue(); }));
}

TEST_F(LiveViewFrames, EveryInstrumentMenuOpensOnARightClick) {
    LV()->SetInstruments({instStream, instHistogram, instStatistics, instLineProfile, instStatisticsHistory,
                          instFrameRateHistory});
    DrawLine({1, 1}, {30, 9});
    ASSERT_TRUE(Updates(3));
    LV()->SetEnabled(false);
    ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring(); }));
    form->activateWindow();
    struct TCase {
        QAbstractScrollArea* Area;
        QMenu* Menu;
        const char* Item;
    };
    const TCase cases[] = {
        {form->HistogramChart(), form->HistogramMenu(), "Copy Data"},
        {form->StatisticsGrid(), form->StatisticsMenu(), "Mean"},
        {form->StatisticsHistoryChart(), form->StatisticsHistoryMenu(), "Copy Data"},
        {form->LineProfileChart(), form->LineProfileMenu(), "Copy Data"},
        {form->FrameRateHistoryChart(), form->FrameRateHistoryMenu(), "Copy Data"},
    };
    for (const TCase& c : cases) {
        // the panel in front of its tab group
        for (QWidget* w = c.Area; w; w = w->parentWidget())
            if (auto* dock = qobject_cast<QDockWidget*>(w)) dock->raise();
        QCoreApplication::processEvents();
        QMenu* opened = RightClickCentre(c.Area);
        EXPECT_EQ(opened, c.Menu) << c.Menu->objectName().toStdString();
        EXPECT_NE(FindItem(c.Menu, c.Item), nullptr) << c.Menu->objectName().toStdString();
        if (opened) opened->close();
        QCoreApplication::processEvents();
    }
    // an item of a menu opened by the mouse acts: the line profile's data is copied
    SetClipboardText("kept");
    QMenu* opened = RightClickCentre(form->LineProfileChart());
    ASSERT_EQ(opened, form->LineProfileMenu());
    QAction* copy = FindItem(opened, "Copy Data");
    ASSERT_NE(copy, nullptr);
    ribbonclicks::ClickMenuPath(opened, copy->text());
    opened->close();
    EXPECT_NE(ClipboardText(), "kept");

    // a zoomed chart gets its axes back through the menu
    form->FrameRateHistoryChart()->chart()->zoomIn();
    for (QWidget* w = form->FrameRateHistoryChart(); w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) dock->raise();
    opened = RightClickCentre(form->FrameRateHistoryChart());
    ASSERT_EQ(opened, form->FrameRateHistoryMenu());
    QAction* undo = FindItem(opened, "Undo Zoom");
    ASSERT_NE(undo, nullptr);
    ribbonclicks::ClickMenuPath(opened, undo->text());
    opened->close();
    EXPECT_FALSE(form->FrameRateHistoryChart()->chart()->isZoomed());

    // without an open camera a right click opens nothing
    camera->Close();
    EXPECT_EQ(RightClickCentre(form->LineProfileChart()), nullptr);
}

TEST_F(LiveViewFrames, AChartZoomedWithTheMouseStaysZoomedUntilUndoZoomInItsMenu) {
    LV()->SetInstruments({instStream, instLineProfile, instStatisticsHistory, instFrameRateHistory});
    DrawLine({1, 1}, {60, 40});
    ASSERT_TRUE(Updates(3));
    form->activateWindow();
    for (QChartView* chart : {form->LineProfileChart(), form->StatisticsHistoryChart(), form->FrameRateHistoryChart()}) {
        SCOPED_TRACE(chart->objectName().toStdString());
        for (QWidget* w = chart; w; w = w->parentWidget())
            if (auto* dock = qobject_cast<QDockWidget*>(w)) dock->raise();
        QCoreApplication::processEvents();
        // a rubber band across the middle of the plot area, as the user drags it
        QWidget* viewport = chart->viewport();
        const QRect plot = chart->mapFromScene(chart->chart()->mapToScene(chart->chart()->plotArea())).boundingRect();
        const QPoint from(plot.left() + plot.width() / 4, plot.top() + plot.height() / 4);
        const QPoint to(plot.left() + plot.width() * 3 / 4, plot.top() + plot.height() * 3 / 4);
        const auto before = LeftAxisRange(chart);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        ASSERT_TRUE(chart->chart()->isZoomed());
        const auto zoomed = LeftAxisRange(chart);
        EXPECT_NE(zoomed, before);
        ASSERT_TRUE(Updates(3));
        EXPECT_TRUE(chart->chart()->isZoomed()) << "live data keep the zoom";
        EXPECT_EQ(LeftAxisRange(chart), zoomed);
        QMenu* opened = RightClickCentre(chart);
        ASSERT_NE(opened, nullptr);
        QAction* undo = FindItem(opened, "Undo Zoom");
        ASSERT_NE(undo, nullptr);
        ribbonclicks::ClickMenuPath(opened, undo->text());
        opened->close();
        EXPECT_FALSE(chart->chart()->isZoomed());
    }
}

TEST_F(LiveViewFrames, ThePixelReadoutIsClearedWhenTheMouseLeavesOrTheShapeChanges) {
    ASSERT_TRUE(Updates(2));
    TArrayViewer* view = form->ImageView();
    QWindow* window = form->windowHandle();
    QLabel* pixel = form->StatusPanels()[sboPixelIntensity];
    auto moveTo = [&](QWidget* Widget, QPoint At) {
        QTest::mouseMove(window, window->mapFromGlobal(Widget->mapToGlobal(At)));
        QCoreApplication::processEvents();
    };
    moveTo(form->statusBar(), form->statusBar()->rect().center());  // the mouse enters the window
    moveTo(view->viewport(), ViewPoint(view, {2, 4}));  // and the image, as a real mouse moves in steps
    moveTo(view->viewport(), ViewPoint(view, {3, 4}));
    EXPECT_TRUE(pixel->text().startsWith("(3,4)=")) << pixel->text().toStdString();
    moveTo(form->statusBar(), form->statusBar()->rect().center());
    EXPECT_EQ(pixel->text(), "") << "the mouse left the image";

    // back on the image, then frames of another shape
    moveTo(view->viewport(), ViewPoint(view, {60, 40}));
    EXPECT_TRUE(pixel->text().startsWith("(60,40)=")) << pixel->text().toStdString();
    TZorvikParamBinning* binning = form->Rules().BinningParam();
    ASSERT_GE(binning->EnumValues().size(), 2u);
    binning->SetValue(TLiveViewRules::LiveProfile, binning->EnumValues()[1]);
    ASSERT_TRUE(PumpUntil([&] { return form->Rules().LiveViewImage().XSize() == 32; }));
    EXPECT_FALSE(pixel->text().startsWith("(60,40)=")) << "no reading of a place the new shape lacks";
}

// What the three instrument panels of a window show: the histogram's series,
// the statistics' mean and the line profile's curves.
struct TInstrumentPanels {
    std::size_t Histogram = 0;
    std::string Mean;
    std::size_t Profile = 0;
    bool Full() const { return Histogram > 0 && !Mean.empty() && Profile > 0; }
    bool Empty() const { return Histogram == 0 && Mean.empty() && Profile == 0; }
};
template <class Form>
TInstrumentPanels InstrumentPanelsOf(const Form& F) {
    return {F.HistogramSeries().size(), F.StatisticsRows().Text(srMean), F.LineProfileSeries().size()};
}

// The preview's panels read as a movie begins, before its first frame.
struct TPanelsAtMovieStart : TObject {
    const TZorvikMoviePreviewForm* Form = nullptr;
    std::optional<TInstrumentPanels> Panels;
    void Changed(TZorvikCameraInterface* Sender) {
        if (Sender->States().Contains(csMovie) && !Panels) Panels = InstrumentPanelsOf(*Form);
    }
};

// Each instrument panel of both windows (histogram, statistics, line profile)
// is emptied when the frame it shows is gone, whatever takes it away: in the
// live view its camera closing or another camera bound, in the movie preview
// a movie starting (nothing of the last movie before this one's first frame)
// or a record without a frame.
TEST_F(LiveViewFrames, EveryInstrumentPanelOfBothWindowsIsEmptiedWhenItsFrameIsGone) {
    TZorvikCameraInterface* other = system->Cameras()[1];
    other->Open();
    TZorvikMoviePreviewForm preview;
    ASSERT_EQ(preview.Camera(), camera);
    camera->MoviePreview()->SetEnabled(true);
    camera->MoviePreview()->SetInstruments({mpiPreview, mpiHistogram, mpiStatistics, mpiLineProfile});
    LV()->SetInstruments({instStream, instHistogram, instStatistics, instLineProfile});

    auto fillLive = [&] {
        DrawLine({4, 10}, {40, 10});
        const bool shown = Updates(2);
        LV()->SetEnabled(false);
        PumpUntil([&] { return !camera->IsAcquiring(); });
        QCoreApplication::processEvents();
        return shown ? InstrumentPanelsOf(*form) : TInstrumentPanels{};
    };
    auto fillPreview = [&] {
        const auto frame = [&] {
            TMovieExchangeData d;
            d.FramesCollected = 3;
            d.PreviewEnabled = true;
            d.PreviewFrame = TArray::Create(dtUInt16, 1, 64, 48, 1, 1);
            std::memset(d.PreviewFrame.Data(), 7, std::size_t(d.PreviewFrame.DataSize()));
            preview.HandleMovieFrame(camera, d);  // the window takes the frame
        };
        frame();
        // the line drawn on it, then the next frame takes its curve
        preview.show();
        ribbonclicks::BringToFront(&preview);
        camera->MoviePreview()->SetToolSelection(mptsLineProfile);
        DragOnImage(preview.ImageView(), {2, 2}, {30, 20});
        frame();
        return InstrumentPanelsOf(preview);
    };
    auto liveAfter = [&](const std::function<void()>& Take, const std::function<void()>& Restore) {
        Take();
        QCoreApplication::processEvents();
        const TInstrumentPanels panels = InstrumentPanelsOf(*form);
        Restore();
        QCoreApplication::processEvents();
        return panels;
    };
    auto movieStart = [&] {
        TPanelsAtMovieStart start;
        start.Form = &preview;
        camera->OnMovieChange()->Add(&start, &TPanelsAtMovieStart::Changed);  // after the window's own handler
        auto param = [&](auto* Param, auto Value) {
            if (Param) Param->SetValue(3, Value);
        };
        param(dynamic_cast<TZorvikParamMovieMethod*>(camera->Params()->FindParam(TZorvikParamMovieMethod::Identity)),
              mmCircular);
        param(dynamic_cast<TZorvikParamMovieFrameCount*>(
                  camera->Params()->FindParam(TZorvikParamMovieFrameCount::Identity)),
              5);
        camera->AcquireMovie(3, nullptr);
        PumpUntil([&] { return start.Panels.has_value(); });
        if (camera->States().Contains(csMovie)) camera->AbortMovieCapture();
        PumpUntil([&] { return !camera->IsAcquiring(); });
        camera->OnMovieChange()->Remove(&start, &TPanelsAtMovieStart::Changed);
        return start.Panels.value_or(TInstrumentPanels{1, "not started", 1});
    };
    auto noFrame = [&] {
        TMovieExchangeData d;
        d.PreviewEnabled = true;  // and no frame
        preview.HandleMovieFrame(camera, d);
        return InstrumentPanelsOf(preview);
    };

    struct TCase {
        const char* Name;
        std::function<TInstrumentPanels()> Fill;
        std::function<TInstrumentPanels()> TakeAway;
    };
    const TCase cases[] = {
        {"live view: its camera closes", fillLive,
         [&] { return liveAfter([&] { camera->Close(); }, [&] { camera->Open(); }); }},
        {"live view: another camera is bound", fillLive,
         [&] {
             return liveAfter([&] { system->SetActiveCamera(other); }, [&] { system->SetActiveCamera(camera); });
         }},
        {"movie preview: a movie starts", fillPreview, movieStart},
        {"movie preview: a record without a frame", fillPreview, noFrame},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TInstrumentPanels before = c.Fill();
        ASSERT_TRUE(before.Full()) << before.Histogram << " '" << before.Mean << "' " << before.Profile;
        const TInstrumentPanels after = c.TakeAway();
        EXPECT_TRUE(after.Empty()) << after.Histogram << " '" << after.Mean << "' " << after.Profile;
        ASSERT_EQ(form->Rules().Camera(), camera);
        ASSERT_EQ(preview.Camera(), camera);
    }
}

#endif

}  // namespace
