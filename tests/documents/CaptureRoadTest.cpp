// The road of a captured image on the simulated driver: the camera system of
// the real server starts the driver, a still capture becomes an image
// document with its automatic name, live-view display settings and camera
// state, is saved to the default folder as TIFF and reads back with them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ServerFixture.h"
#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikLibrary.h"
#include "platform/desktop/TaskDialog.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "display/ViewerSettingsInterface.h"
#include "files/FormatUtils.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Format.h"
#include "platform/thread/Thread.h"
#include "support/SimDriverLibrary.h"
#include "support/TempFolder.h"

#ifdef SIMDRIVER_LIBRARY

namespace servertest {
namespace {

// Takes one still capture from the simulated driver to a TIFF on disk and back into a second
// document. The fixture sends the configuration and user folders to temporary places, configures
// the simulator, and then creates the server, which is given the same driver library. The test
// starts the camera system, sets prefix, display limits and destination before the capture, and
// pumps queued calls until the document appears. Dialogs are answered with -1 and leave their
// titles behind to explain a failed start. Teardown releases the capture helper, then the server,
// then the simulator.
class TSilentPresenter : public TTaskDialogPresenter {
public:
    int Execute(const TTaskDialog& Dialog) override {
        Titles.push_back(Dialog.Title);
        return -1;
    }
    std::vector<std::string> Titles;
};

// Done is tested before the clock, so a condition that is already true returns at once and one met
// at the last moment still counts. The wait goes through CheckSynchronize, so Done may depend on
// calls queued for this thread. After 120 seconds the result is false.
bool PumpUntil(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(2);
    }
    return true;
}

class CaptureRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings({'.', ','});
        // The variable has to be set before the store is reopened, so that the store looks in the
        // temporary folder.
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ReopenCurrentUserStore();
        SetTaskDialogPresenter(&presenter);
        sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(sim->Loaded()) << sim->Error();
        sim->sim_reset();
        // Camera 0 is 64 wide while the others are 32, so the width checked later also shows which
        // camera delivered the image.
        ASSERT_EQ(sim->Configure("time_scale = 0\ncamera0.width = 64\ncamera0.height = 48\n"
                                 "camera1.width = 32\ncamera1.height = 32\ncamera2.width = 32\ncamera2.height = 32\n"),
                  "");
        SetUserFolderPath(files.Path());
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        server->ZorvikSystem()->SetDriverName(SIMDRIVER_LIBRARY);
    }
    void TearDown() override {
        utils.reset();
        server.reset();
        // Runs the calls still queued until none is left, before the driver and the global camera
        // system are checked.
        while (CheckSynchronize(0)) {
        }
        EXPECT_FALSE(IsZorvikLibraryLoaded());
        EXPECT_EQ(TheZorvikSystem, nullptr);
        sim->sim_reset();
        sim.reset();
        SetTaskDialogPresenter(nullptr);
        SetUserFolderPath({});
        unsetenv("XDG_CONFIG_HOME");
    }

    // Members are destroyed in reverse order, so the folders and the presenter outlive the server
    // and the simulator.
    TTempFolder config, files;
    TSilentPresenter presenter;
    std::unique_ptr<SimDriverLibrary> sim;
    std::unique_ptr<TApplicationServer> server;
    std::unique_ptr<TZorvikApplicationUtils> utils;
};

TEST_F(CaptureRoadTest, AStillBecomesADocumentSavedToTheDefaultFolderAndReadBack) {
    auto* system = dynamic_cast<TZorvikSystem*>(server->ZorvikSystem());
    ASSERT_NE(system, nullptr);
    system->Startup();
    ASSERT_TRUE(system->Loaded()) << (presenter.Titles.empty() ? "" : presenter.Titles[0]);
    TZorvikCameraInterface* camera = system->ActiveCamera();
    ASSERT_NE(camera, nullptr);
    // This is a copy: the new prefix takes effect when it is set back. It then shows in the
    // document's prefix, its name and its sub-folder.
    TAutoNameSettings names = system->AutoNameSettings();
    names.Prefix = "Cells";
    system->SetAutoNameSettings(names);
    TZorvikLiveViewInterface* live = camera->LiveView();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->UseDisplayLimits());
    live->SetDisplayMin(100);
    live->SetDisplayMax(3000);
    const std::int32_t profile = 2;  // "Image"
    auto* destination =
        dynamic_cast<TZorvikParamDataDestination*>(camera->Params()->FindParam(TZorvikParamDataDestination::Identity));
    ASSERT_NE(destination, nullptr);
    destination->SetValue(profile, 1);  // the default folder

    utils = std::make_unique<TZorvikApplicationUtils>(camera);
    utils->CaptureImage(profile);
    // The capture finishes later, through queued calls. The list is expected to hold this one
    // document, already saved by the time it is counted.
    ASSERT_TRUE(PumpUntil([&] { return server->Agents()->Count() == 1; }));
    auto* doc = dynamic_cast<TImageAgent*>(server->Agents()->GetAgents(0));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Prefix(), "Cells");
    // rfind from position 0 can match only at the start, so a result of 0 means the name begins
    // with the prefix.
    EXPECT_EQ(doc->ItemName().rfind("Cells", 0), 0u) << doc->ItemName();
    EXPECT_FALSE(doc->NoName()) << "saved: named after its file";
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(doc->Image().XSize(), 64);
    auto* settings =
        dynamic_cast<TViewerSettingsInterface*>(doc->Attachments()->GetReference(ViewerSettingsClassId));
    EXPECT_EQ(settings->Settings().FMode.FScanMode, dmFixed);
    EXPECT_EQ(settings->Settings().FMode.FMax.GetAsInteger(), 3000);
    auto* meta =
        dynamic_cast<TZorvikAttachmentInterface*>(doc->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta, nullptr);
    ASSERT_NE(meta->GetMetadata("Settings"), nullptr);

    // the file in the prefix's sub-folder, with the document's name
    const std::string file = doc->LongName();
    EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(files.Path()) / "Cells");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::unique_ptr<TStream> stream = OpenReadStream(ffTiff, file);
    // The reader works on the stream without owning it; the stream is declared first and so
    // outlives it.
    std::unique_ptr<TReadImage> reader = CreateImageReader(ffTiff, stream.get());
    reader->Identify();
    reader->ReadData();
    TImageAgent* back = dynamic_cast<TImageAgent*>(server->CreateImageAgent());
    back->SetImage(reader->Image());
    // Pixels and XML are handed over separately. Nothing else passes from the first document, so
    // the attachments checked below can come only from the file's XML.
    back->SetXmlData(reader->XmlData());
    EXPECT_EQ(Samples16(back->Image()), Samples16(doc->Image()));
    auto* settings2 =
        dynamic_cast<TViewerSettingsInterface*>(back->Attachments()->GetReference(ViewerSettingsClassId));
    EXPECT_EQ(settings2->Settings().FMode.FMax.GetAsInteger(), 3000);
    auto* meta2 =
        dynamic_cast<TZorvikAttachmentInterface*>(back->Attachments()->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta2, nullptr);
    EXPECT_NE(meta2->GetMetadata("Settings"), nullptr);
    EXPECT_EQ(meta2->ADCBits(), meta->ADCBits());
    // The helper was built on the camera, so it goes before the system that owns the camera shuts
    // down.
    utils.reset();
    system->Shutdown();
}

}  // namespace
}  // namespace servertest

#endif
