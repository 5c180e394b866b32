// Ribbon commands and the still-image windows on a document captured from
// the simulated camera: the capture's window, pixels and camera state reach
// the flip, undo, rotate, convert-type and publish commands, and the
// histogram and profile windows read the camera's bit depth.

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QLineSeries>

#include <chrono>
#include <memory>
#include <map>
#include <tuple>
#include <vector>

#include "MainRibbonFixture.h"
#include "app/ShellSettings.h"
#include "app/widgets/RibbonHelper.h"
#include "app/widgets/StaticHistogramForm.h"
#include "app/widgets/StaticProfileForm.h"
#include "app/widgets/StillCharts.h"
#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "ui/camera/widgets/ChartControls.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerDefs.h"
#include "documents/ScaleBar.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/BarItems.h"
#include "support/SimDriverLibrary.h"

#ifdef SIMDRIVER_LIBRARY

namespace apptest {
namespace {

// Captures from a simulated camera and follows the resulting documents through the ribbon and the
// chart windows. SetUp configures the simulated driver and points the server's camera system at
// it, but each test calls Startup itself, makes Utils on the active camera and captures. PumpUntil
// then runs the main thread's queues until the document is in the server's agents, and the ribbon
// clicks act on it. The teardown is staged: camera users go before the camera system, and the
// simulator's own handle goes last, after the check that the driver has been unloaded.
class CameraDocumentCommandsTest : public MainRibbonTest {
protected:
    void SetUp() override {
        MainRibbonTest::SetUp();
        Sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(Sim->Loaded()) << Sim->Error();
        // The library's state can outlast a fixture, so each test resets it before configuring.
        Sim->sim_reset();
        // Configure returns an error text, empty on success. Camera 0 is not square, so a rotation
        // shows in the image size: 64 x 48 becomes 48 x 64.
        ASSERT_EQ(Sim->Configure("time_scale = 0\ncamera0.width = 64\ncamera0.height = 48\n"
                                 "camera1.width = 32\ncamera1.height = 32\ncamera2.width = 32\ncamera2.height = 32\n"),
                  "");
        // The same library path as Sim uses, so the settings made through Sim apply to the driver
        // the server loads. It has to be set before a test calls Startup.
        Server->ZorvikSystem()->SetDriverName(SIMDRIVER_LIBRARY);
        Helper = std::make_unique<TRibbonHelper>();
        // The items are handed over before AddEvents, which hooks the helper up.
        Helper->Items() = RibbonHelperItems(Items);
        Helper->AddEvents();
    }
    void BeforeClose() override {
        Helper->RemoveEvents();
        // Utils was made on a camera of the system, so it must be gone before Shutdown.
        Utils.reset();
        if (auto* system = dynamic_cast<TZorvikSystem*>(Server->ZorvikSystem())) system->Shutdown();
    }
    void AfterClose() override {
        Helper.reset();
        // The hooks are shared beyond this fixture; clearing them keeps one test's hooks out of
        // the next.
        RibbonWindowHooks() = {};
    }
    void TearDown() override {
        MainRibbonTest::TearDown();
        // Runs the calls still queued for the main thread until none is left, before the check
        // that the driver is unloaded.
        while (CheckSynchronize(0)) {
        }
        EXPECT_FALSE(IsZorvikLibraryLoaded());
        // Sim still holds the library here, so the reset can be called; only then is the handle
        // released.
        Sim->sim_reset();
        Sim.reset();
    }
    // Waits for work that reports back through the main thread: sleeping instead would block the
    // very calls being waited for. Done is tested first, so a condition already met returns at
    // once, and after 120 seconds the result is false instead of a hang.
    static bool PumpUntil(const std::function<bool()>& Done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(2);
            QCoreApplication::processEvents();
        }
        return true;
    }
    QAction* Act(ribbonclicks::TItemName Name) const { return qobject_cast<QAction*>(Items.Find(Name.Text())); }

    std::unique_ptr<SimDriverLibrary> Sim;
    std::unique_ptr<TZorvikApplicationUtils> Utils;
    std::unique_ptr<TRibbonHelper> Helper;
};

TEST_F(CameraDocumentCommandsTest, ACapturedStillTakesTheRibbonCommandsAndShowsItsBitDepth) {
    auto* system = dynamic_cast<TZorvikSystem*>(Server->ZorvikSystem());
    ASSERT_NE(system, nullptr);
    system->Startup();
    ASSERT_TRUE(system->Loaded());
    TZorvikCameraInterface* camera = system->ActiveCamera();
    ASSERT_NE(camera, nullptr);
    Utils = std::make_unique<TZorvikApplicationUtils>(camera);
    Utils->CaptureImage(2);  // "Image", to the desktop
    ASSERT_TRUE(PumpUntil([&] { return Server->Agents()->Count() == 1; }));
    auto* doc = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(0));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(ViewerOf(doc), nullptr) << "the capture has its window";
    // The ribbon commands work on the active document, so the capture is activated before the
    // first click.
    Activate(doc);
    // Read only up to the flip; after that the checks ask doc->Image() again, since the commands
    // change the document's image.
    const TArray image = doc->Image();
    ASSERT_EQ(image.DataType(), dtUInt16);
    ASSERT_EQ(image.XSize(), 64);
    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(doc->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta, nullptr);
    const std::int32_t bits = meta->ADCBits();
    // The bounds keep the expected bin count, 1 << bits, between 256 and 65536, which fits the
    // 16-bit pixels.
    ASSERT_GE(bits, 8);
    ASSERT_LE(bits, 16);

    // the histogram and profile windows, made by the main window, from the ribbon
    Click(RibbonItem::HistogramBtn);
    auto* histogram = Host->Main.findChild<TStaticHistogramForm*>();
    ASSERT_NE(histogram, nullptr);
    EXPECT_TRUE(histogram->isVisible());
    // The count follows the camera's depth and not the pixel type: a 12-bit readout would give
    // 4096 bins, not 65536.
    EXPECT_EQ(histogram->Histogram().GetBinCount(), std::int64_t(1) << bits) << "one bin per camera value";
    EXPECT_EQ(histogram->StatusBar()->Text().toStdString(), doc->ShortName());
    auto* bar = dynamic_cast<TScaleBar*>(doc->Attachments()->GetReference(ScaleBarClassId));
    // The line runs along row 10 from x = 0 to x = 63, which gives the profile its 64 points. It
    // is added before the profile window opens.
    bar->AddMarker(TLine::Create(0, 10, 63, 10));
    Click(RibbonItem::ProfileBtn);
    auto* profile = Host->Main.findChild<TStaticProfileForm*>();
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->ProfileChart()->chart()->series().size(), 1);
    // Looks the series up afresh at each use, because a pointer kept from before an image change
    // might no longer be the chart's series. An empty chart gives null.
    auto line = [&] { return qobject_cast<QLineSeries*>(profile->ProfileChart()->chart()->series().value(0)); };
    ASSERT_EQ(line()->count(), 64);
    // Pixels lie row by row, so x = 5 in row 10 is element 10 * 64 + 5 = 645.
    EXPECT_EQ(line()->at(5).y(), double(image.DataAs<std::uint16_t>()[10 * 64 + 5]));

    // flip, undo and redo on the camera's pixels
    const std::uint16_t first = image.DataAs<std::uint16_t>()[0];
    Click(RibbonItem::FlipHorizBtn);
    // A horizontal flip sends x to 63 - x, so the first pixel of the row ends up at 63.
    EXPECT_EQ(doc->Image().DataAs<std::uint16_t>()[63], first);
    ASSERT_NE(line(), nullptr);
    // 58 is the mirror of the x = 5 checked above, now compared with the flipped image.
    EXPECT_EQ(line()->at(58).y(), double(doc->Image().DataAs<std::uint16_t>()[10 * 64 + 58]))
        << "the profile follows the image";
    Click(RibbonItem::QuickUndoBtn);
    EXPECT_EQ(doc->Image().DataAs<std::uint16_t>()[0], first);
    Click(RibbonItem::QuickRedoBtn);
    EXPECT_EQ(doc->Image().DataAs<std::uint16_t>()[63], first);
    Click(RibbonItem::RotateRightBtn);
    // Lets pending updates reach the histogram window before its bins are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->Image().XSize(), 48);
    EXPECT_EQ(doc->Image().YSize(), 64);
    EXPECT_EQ(histogram->Histogram().GetBinCount(), std::int64_t(1) << bits) << "recomputed with the same depth";

    // the convert-type list of a 16-bit camera image
    auto* convert = Items.Get(RibbonItem::ConvertTypeBtn);
    QMenu* convertMenu = ribbonclicks::OpenMenu(Host->Ribbon, convert);
    ASSERT_NE(convertMenu, nullptr);
    const QList<QAction*> types = convertMenu->actions();
    // The length of the list depends on the setting that allows conversion to smaller types.
    ASSERT_EQ(types.size(), ShellSettings().AllowTypeDemotion ? 4 : 2);

    // publish: a new document from the displayed capture
    Click(RibbonItem::PublishBtn);
    QCoreApplication::processEvents();
    // The capture stays open, so publishing makes two documents.
    EXPECT_EQ(Server->Agents()->Count(), 2);
    EXPECT_TRUE(Shown.Messages.empty());
    // The windows were found as children of the main window, so the test hides them and does not
    // delete them.
    histogram->hide();
    profile->hide();
}

// A movie and a still of the same camera settings show the same histogram
// axis: the camera's values (one bin each), not the 16 bits of the pixels,
// whether the Histogram window was open before the document came or opened
// after; at each readout of the camera (its bit depths differ).
TEST_F(CameraDocumentCommandsTest, AMoviesHistogramAxisIsTheCamerasAsAStillsIs) {
    auto* system = dynamic_cast<TZorvikSystem*>(Server->ZorvikSystem());
    ASSERT_NE(system, nullptr);
    system->Startup();
    TZorvikCameraInterface* camera = system->ActiveCamera();
    ASSERT_NE(camera, nullptr);
    Utils = std::make_unique<TZorvikApplicationUtils>(camera);
    TZorvikParamsInterface* params = camera->Params();
    auto* readout = dynamic_cast<TZorvikParamReadout*>(params->FindParam(TZorvikParamReadout::Identity));
    ASSERT_NE(readout, nullptr);
    // Profile 3 is the one CaptureMovie uses below and 2 the one CaptureImage uses. Counting
    // frames with a count of 3 gives the movie its three planes.
    dynamic_cast<TZorvikParamMovieMethod*>(params->FindParam(TZorvikParamMovieMethod::Identity))->SetValue(3, mmFrameCount);
    dynamic_cast<TZorvikParamMovieTrigger*>(params->FindParam(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftNoDelay);
    dynamic_cast<TZorvikParamMovieFrameCount*>(params->FindParam(TZorvikParamMovieFrameCount::Identity))->SetValue(3, 3);
    // Still and movie get the same exposure, so that their axes can be compared.
    for (std::int32_t profile : {2, 3})
        dynamic_cast<TZorvikParamExposureTime*>(params->FindParam(TZorvikParamExposureTime::Identity))
            ->SetValue(profile, 1'000'000);

    // the bottom axis's range of the first chart and the bins of the histogram
    auto axisOf = [](TStaticHistogramForm* Form) {
        // Returned as one tuple, so that still and movie can be compared exactly in a single
        // check.
        const auto range = ChartAxisRange(ChartAxis(Form->Chart(0)->chart(), Qt::AlignBottom));
        return std::tuple(range.first, range.second, Form->Histogram().GetBinCount());
    };
    // one readout of each bit depth the camera has
    std::map<std::int32_t, TZorvikADCInterface*> readouts;
    for (const auto& port : readout->PortTable()->List())
        for (const auto& speed : port->SpeedTable()->List())
            if (speed->ADC()) readouts.emplace(speed->Bits(), speed->ADC());
    // With a single depth the loop could not show that the axis follows the readout.
    ASSERT_GE(readouts.size(), 2u) << "readouts of different depths";
    // Kept outside the loops: the first pass, with the window closed, creates and finds it, and
    // the passes with the window open first reuse it.
    TStaticHistogramForm* histogram = nullptr;
    for (const auto& [depth, adc] : readouts) {
        // (the window is made by its first opening)
        for (bool openFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(depth) + (openFirst ? ", window open first" : ", window opened after"));
            // Both profiles get the same readout, otherwise still and movie could differ in depth.
            for (std::int32_t profile : {2, 3}) readout->SetValue(profile, adc);
            if (openFirst) {
                ASSERT_NE(histogram, nullptr);
                histogram->show();
            }
            std::vector<std::tuple<double, double, std::int64_t>> axes;
            // a new document: the window follows it as it comes, or opens on it
            auto read = [&](TImageAgent* Doc) {
                QCoreApplication::processEvents();
                if (!openFirst) {
                    Activate(Doc);
                    Click(RibbonItem::HistogramBtn);
                    histogram = Host->Main.findChild<TStaticHistogramForm*>();
                }
                QCoreApplication::processEvents();
                ASSERT_NE(histogram, nullptr);
                // Makes sure the window has moved on to this document and is not still showing the
                // previous one.
                ASSERT_EQ(histogram->AgentSerial(), Doc->Serial());
                axes.push_back(axisOf(histogram));
                // Hidden again so that the next document also arrives with the window closed.
                if (!openFirst) histogram->hide();
            };
            // Documents from earlier passes stay open, so the new ones are found by counting from
            // here: the still at index before, the movie at before + 1.
            const NativeInt before = Server->Agents()->Count();
            Utils->CaptureImage(2);
            // The document alone is not enough: the camera must also have stopped before the movie
            // is started.
            ASSERT_TRUE(PumpUntil([&] { return Server->Agents()->Count() == before + 1 && !camera->IsAcquiring(); }));
            auto* still = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(before));
            ASSERT_NE(still, nullptr);
            read(still);
            Utils->CaptureMovie(3);
            ASSERT_TRUE(PumpUntil([&] { return Server->Agents()->Count() == before + 2 && !camera->IsAcquiring(); }));
            auto* movie = dynamic_cast<TImageAgent*>(Server->Agents()->GetAgents(before + 1));
            ASSERT_NE(movie, nullptr);
            ASSERT_EQ(movie->Image().ZSize(), 3);
            read(movie);
            auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(still->Attachments()->GetReference(ZorvikAttachmentClassId));
            ASSERT_NE(meta, nullptr);
            EXPECT_EQ(meta->ADCBits(), depth);
            ASSERT_EQ(axes.size(), 2u);
            for (const auto& [low, high, bins] : axes) {
                EXPECT_EQ(bins, std::int64_t(1) << depth) << "one bin per camera value";
                // Values start at 0, so the top one is one less than the bin count: 4095 for 4096
                // bins at 12 bits.
                EXPECT_LE(high, double((std::int64_t(1) << depth) - 1)) << "the camera's top value";
                EXPECT_GE(low, 0.0);
            }
            // Entry 0 is the still and entry 1 the movie, in the order they were read; range and
            // bin count must match exactly.
            EXPECT_EQ(axes[0], axes[1]) << "the movie's axis is the still's";
        }
    }
    if (histogram) histogram->hide();
    EXPECT_TRUE(Shown.Messages.empty());
}

}  // namespace
}  // namespace apptest

#endif
