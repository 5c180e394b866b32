// The file commands on the real server and real image documents: a capture
// of the simulated camera saved to the default folder and opened again, every
// save format through the commands and their independent readers, the
// questions before closing, opening with its clashes, records and errors, and
// failed saves. Windows come from stand-in windows on the server's hook; the
// dialogs are scripted.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "core/AppSettings.h"
#include "core/FileNameUtils.h"
#include "core/XmlUtils.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/ClipboardCommands.h"
#include "documents/ColorCommands.h"
#include "documents/ImageCommands.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"
#include "platform/clipboard/MemoryClipboard.h"
#include "platform/text/Format.h"
#include "support/CommandWatch.h"
#include "support/IndependentReaders.h"
#include "support/MovieProbe.h"
#include "support/OwnedArray.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#ifdef SIMDRIVER_LIBRARY
#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/registry/SettingsStore.h"
#include "platform/thread/Thread.h"
#include "support/SimDriverLibrary.h"
#endif

namespace servertest {
namespace fileroadtest {
namespace {

TViewerSettingsInterface* SettingsOf(TAgentInterface* Agent) {
    return dynamic_cast<TViewerSettingsInterface*>(Agent->Attachments()->GetReference(ViewerSettingsClassId));
}

TZorvikAttachmentInterface* CameraStateOf(TAgentInterface* Agent) {
    return dynamic_cast<TZorvikAttachmentInterface*>(Agent->Attachments()->GetReference(ZorvikAttachmentClassId));
}

TImageAgent* AsImage(TAgentInterface* Agent) { return dynamic_cast<TImageAgent*>(Agent); }

std::vector<std::uint8_t> Bytes(const TArray& A) {
    const auto* p = static_cast<const std::uint8_t*>(A.Data());
    return std::vector<std::uint8_t>(p, p + A.DataSize());
}

std::string FileText(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TScalar IntegerScalar(std::int64_t v) {
    TScalar s = TScalar::Create(stInteger, 1);
    s.SetAsInteger(v);
    return s;
}

// An image whose samples differ from pixel to pixel.
TArray Ramp(TDataType Type, std::int32_t w, std::int32_t h, std::int32_t Frames = 1) {
    TArray a = TArray::Create(Type, 1, w, h, Frames);
    auto* p = a.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < a.DataSize(); ++i) {
        const std::int64_t pixel = i / a.PixelSize(), x = pixel % w, y = (pixel / w) % h;
        p[i] = std::uint8_t(x * 8 + y * 10 + (i % a.PixelSize()) * 40 + pixel / (w * h) * 3);
    }
    return a;
}

// A classic little-endian TIFF of one 16-bit strip that claims Width × Height
// pixels and holds ten bytes of them.
std::string ClaimingTiff(std::uint32_t Width, std::uint32_t Height) {
    std::string b("II*\0", 4);
    auto u16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    u32(24);
    b.append(16, '\0');  // the strip's ten bytes and some
    const std::uint32_t entries[][3] = {{256, 4, Width}, {257, 4, Height}, {258, 3, 16}, {259, 3, 1}, {262, 3, 1},
                                        {273, 4, 8},     {277, 3, 1},      {278, 4, Height}, {279, 4, 10}};
    u16(std::uint16_t(std::size(entries)));
    for (const auto& e : entries) {
        u16(std::uint16_t(e[0]));
        u16(std::uint16_t(e[1]));
        u32(1);
        if (e[1] == 3) {
            u16(std::uint16_t(e[2]));
            u16(0);
        } else {
            u32(e[2]);
        }
    }
    u32(0);
    return b;
}

class FileRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings({'.', ','});
        previousUserFolder = UserFolderPath();
        SetUserFolderPath(userFiles.Path());
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        server->OnFileSave()->Add(&saved, &TAgentWatch::Handle);
        server->OnFileOpen()->Add(&opened, &TAgentWatch::Handle);
        server->OnStatus()->Add(&status, &TStatusWatch::Handle);
        windows = std::make_unique<TFakeWindows>();
    }
    void TearDown() override {
        windows.reset();
        server.reset();
        EXPECT_EQ(TheApplicationServer, nullptr);
        SetUserFolderPath(previousUserFolder);
        ResetFileCommandSettings();
        SetTiffCompatibility(false);
        SetTiffShiftToScale(false);
        EXPECT_EQ(busy.Depth, 0);
        EXPECT_EQ(busy.Blocks, 0);
    }

    TAgentListInterface& List() { return *server->Agents(); }

    // A modified image document with a window, named LongName (unnamed when empty).
    TImageAgent* Document(TArray Image, const std::string& LongName = {}) {
        TImageAgent* a = AsImage(server->CreateImageAgent());
        a->SetImage(Image);
        if (!LongName.empty()) {
            a->SetLongName(LongName);
            a->SetNoName(false);
        }
        a->CreateForm();
        a->SetModified(true);
        return a;
    }

    TFakeViewer* ViewerOf(TAgentInterface* Agent) { return windows->ViewerOf(Agent->Form()); }

    // The document opened last.
    TAgentInterface* Last() { return List().Count() ? List().GetAgents(List().Count() - 1) : nullptr; }

    TTempFolder userFiles, dir;
    std::string previousUserFolder;
    TFileErrorLog errorLog;
    std::vector<std::string>& errors = errorLog.Texts;
    TScriptedTaskDialogs tasks;
    TScriptedFileDialogs fileDialogs;
    TRecordingBusyService busy;
    TAgentWatch saved, opened;
    TStatusWatch status;
    std::unique_ptr<TApplicationServer> server;
    std::unique_ptr<TFakeWindows> windows;
};

// ---- the capture road ----------------------------------------------------------------

#ifdef SIMDRIVER_LIBRARY

// The simulated camera of the server's camera system: started with the
// driver, capturing stills of 64 × 48 into the default folder under the
// prefix "Cells", live view shown from 100 to 3000; stopped and reset when it goes.
class TSimCapture {
public:
    TSimCapture() : FSim(SIMDRIVER_LIBRARY) {
        setenv("XDG_CONFIG_HOME", FConfig.Path().c_str(), 1);
        ReopenCurrentUserStore();
        if (!FSim.Loaded()) return;
        FSim.sim_reset();
        FReady = FSim.Configure("time_scale = 0\ncamera0.width = 64\ncamera0.height = 48\n").empty();
    }
    ~TSimCapture() {
        FUtils.reset();
        if (FSystem) FSystem->Shutdown();
        while (CheckSynchronize(0)) {
        }
        if (FSim.Loaded()) FSim.sim_reset();
        unsetenv("XDG_CONFIG_HOME");
    }
    bool Ready() const { return FReady; }

    // Starts System on the simulated driver; false when no camera opened.
    bool Start(TZorvikSystem* System) {
        FSystem = System;
        System->SetDriverName(SIMDRIVER_LIBRARY);
        System->Startup();
        TZorvikCameraInterface* camera = System->Loaded() ? System->ActiveCamera() : nullptr;
        TZorvikLiveViewInterface* live = camera ? camera->LiveView() : nullptr;
        auto* destination = camera ? dynamic_cast<TZorvikParamDataDestination*>(
                                         camera->Params()->FindParam(TZorvikParamDataDestination::Identity))
                                   : nullptr;
        if (!live || !destination) return false;
        TAutoNameSettings names = System->AutoNameSettings();
        names.Prefix = "Cells";
        System->SetAutoNameSettings(names);
        live->SetDisplayMin(100);
        live->SetDisplayMax(3000);
        destination->SetValue(Profile, 1);  // the default folder
        FUtils = std::make_unique<TZorvikApplicationUtils>(camera);
        return true;
    }
    // One still; its document once the list has grown by one, nil when it does not.
    TImageAgent* Capture(TAgentListInterface& List) {
        const NativeInt count = List.Count();
        FUtils->CaptureImage(Profile);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (List.Count() == count) {
            if (std::chrono::steady_clock::now() > end) return nullptr;
            CheckSynchronize(2);
        }
        return AsImage(List.GetAgents(List.Count() - 1));
    }

private:
    static constexpr std::int32_t Profile = 2;  // "Image"
    TTempFolder FConfig;
    SimDriverLibrary FSim;
    bool FReady = false;
    TZorvikSystem* FSystem = nullptr;
    std::unique_ptr<TZorvikApplicationUtils> FUtils;
};

TEST_F(FileRoadTest, ACaptureSavedTwiceToTheDefaultFolderOpensAgainWithPixelsSettingsAndCameraState) {
    TSimCapture sim;
    ASSERT_TRUE(sim.Ready());

    // the server made the camera system, with no driver loaded
    auto* system = dynamic_cast<TZorvikSystem*>(server->ZorvikSystem());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(TheZorvikSystem, system);
    EXPECT_FALSE(system->Loaded());
    EXPECT_FALSE(IsZorvikLibraryLoaded());

    ASSERT_TRUE(sim.Start(system));
    TImageAgent* doc = sim.Capture(List());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->Displayed());
    const std::string item = doc->ItemName();
    const std::string folder = IncludeFolder(userFiles.Path(), "Cells");
    const std::string first = IncludeFolder(folder, item + ".tif");
    const std::string second = IncludeFolder(folder, item + " (2).tif");
    EXPECT_EQ(doc->LongName(), first);
    EXPECT_TRUE(std::filesystem::exists(first));

    // the second save to the default folder numbers its file and the document follows it
    doc->SetModified(true);
    ASSERT_TRUE(SaveToDefaultFolder(doc));
    EXPECT_EQ(doc->LongName(), second);
    EXPECT_FALSE(doc->Modified());
    EXPECT_FALSE(doc->NoName());
    ASSERT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(FileText(first), FileText(second));

    TZorvikAttachmentInterface* state = CameraStateOf(doc);
    ASSERT_NE(state, nullptr);
    const TDisplaySettings shown = SettingsOf(doc)->Settings();
    ASSERT_EQ(shown.FMode.FScanMode, dmFixed);

    for (const std::string& file : {first, second}) {
        SCOPED_TRACE(file);
        tasks.Answers = {mrOpenRename};  // the second clashes with the capture, which carries its name
        OpenImageFile(file, ffAll, true);
        ASSERT_TRUE(errors.empty()) << errors[0];
        TImageAgent* back = AsImage(Last());
        ASSERT_NE(back, doc);
        EXPECT_EQ(back->FormatId(), ffTiff);
        EXPECT_FALSE(back->Modified());
        EXPECT_EQ(Bytes(back->Image()), Bytes(doc->Image()));
        // the display settings, in the document and in its window's viewer
        const TDisplaySettings settings = SettingsOf(back)->Settings();
        EXPECT_EQ(settings.FMode.FScanMode, dmFixed);
        EXPECT_EQ(settings.FMode.FMin.GetAsInteger(), 100);
        EXPECT_EQ(settings.FMode.FMax.GetAsInteger(), 3000);
        ASSERT_TRUE(back->Displayed());
        EXPECT_EQ(ViewerOf(back)->DisplaySettings.FMode.FScanMode, dmFixed);
        EXPECT_EQ(ViewerOf(back)->DisplaySettings.FMode.FMax.GetAsInteger(), 3000);
        // the camera state
        TZorvikAttachmentInterface* backState = CameraStateOf(back);
        ASSERT_NE(backState, nullptr);
        EXPECT_EQ(backState->PixelDimension(), state->PixelDimension());
        EXPECT_EQ(backState->Binning(), state->Binning());
        EXPECT_EQ(backState->ADCBits(), state->ADCBits());
        EXPECT_GT(backState->PixelDimension(), 0);
        EXPECT_GE(backState->Binning(), 1);
    }
    EXPECT_EQ(Last()->ItemName(), item + " (2)(2)");
}

// The automatic save of a capture fails (no folder can be made under a file):
// the failure is shown with the document's name, the document stays open and unsaved.
TEST_F(FileRoadTest, ACaptureWhoseAutomaticSaveFailsIsShownAndStaysUnsaved) {
    dir.Write("file", "x");
    SetUserFolderPath(dir.File("file/below"));
    TSimCapture sim;
    ASSERT_TRUE(sim.Ready());
    ASSERT_TRUE(sim.Start(dynamic_cast<TZorvikSystem*>(server->ZorvikSystem())));
    TImageAgent* doc = sim.Capture(List());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\r\n" + doc->ShortName()), std::string::npos) << errors[0];
    EXPECT_TRUE(doc->Displayed());
    EXPECT_TRUE(doc->Modified());
    EXPECT_TRUE(doc->NoName());
    EXPECT_TRUE(saved.Seen.empty());
    EXPECT_EQ(busy.Depth, 0);
}

// A capture with regions, a calibrated scale bar with a marker, a line
// profile and its camera state, saved and opened again, then through every
// image command, each undone and redone, and all undone at the end: pixels
// and every attachment come back byte for byte at each step.
TEST_F(FileRoadTest, ACaptureWithItsMeasurementsSurvivesSaveReopenEveryCommandUndoAndRedo) {
    TMemoryClipboard clip;
    SetSystemClipboard(&clip);
    // the camera goes first, then the server, which renders the clipboard as it goes
    std::optional<TSimCapture> camera(std::in_place);
    struct TAtEnd {
        std::function<void()> Run;
        ~TAtEnd() { Run(); }
    } atEnd{[&] {
        camera.reset();
        windows.reset();
        server.reset();
        SetSystemClipboard(nullptr);
    }};
    TSimCapture& sim = *camera;
    ASSERT_TRUE(sim.Ready());
    ASSERT_TRUE(sim.Start(dynamic_cast<TZorvikSystem*>(server->ZorvikSystem())));
    TImageAgent* doc = sim.Capture(List());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->Image().XSize(), 64);
    ASSERT_EQ(doc->Image().YSize(), 48);
    ASSERT_NE(CameraStateOf(doc), nullptr);
    AddMeasurements(doc);

    struct TState {
        TDataType Type;
        std::int32_t Sizes[5];
        std::vector<std::uint8_t> Image, Table;
        std::string Attachments;
        bool operator==(const TState&) const = default;
    };
    const auto state = [](TImageAgent* d) {
        const TArray a = d->Image();
        return TState{a.DataType(), {a.ChannelCount(), a.XSize(), a.YSize(), a.ZSize(), a.TSize()}, Bytes(a),
                      d->ColorTable().Data() ? Bytes(d->ColorTable()) : std::vector<std::uint8_t>(),
                      AttachmentsText(d)};
    };
    const TState captured = state(doc);
    EXPECT_NE(captured.Attachments.find("camera-state"), std::string::npos);
    SaveAgent(doc, dir.File("measured.tif"), ffAll);
    tasks.Answers = {mrOpenRename};
    OpenImageFile(dir.File("measured.tif"), ffAll, true);
    ASSERT_TRUE(errors.empty()) << errors[0];
    TImageAgent* back = AsImage(Last());
    ASSERT_NE(back, doc);
    EXPECT_TRUE(state(back) == captured);

    Owned patch(dtUInt16, 1, 5, 4);
    for (std::int32_t i = 0; i < 20; ++i) patch.p()[i] = std::uint16_t(60000 + i);
    server->Clipboard()->CopyImage(patch.a, TArray(), nullptr);
    struct TStep {
        const char* Name;
        std::function<void(TAgentInterface*)> Command;
    };
    const TStep steps[] = {
        {"rotate left", RotateLeft},
        {"rotate right", RotateRight},
        {"flip horizontally", FlipHorizontal},
        {"flip vertically", FlipVertical},
        {"paste", [](TAgentInterface* a) { PasteIntoImage(a, 30, 20); }},
        {"delete regions", DeleteRegions},
        {"tint", [](TAgentInterface* a) { TintImage(a, 0x00FF00); }},
        {"colour to grey of a tinted image", [](TAgentInterface* a) { ColorToMono(a, ColorToMonoLuminance); }},
        {"convert to colour", [](TAgentInterface* a) { ConvertImageType(a, dtColor16); }},
        {"colour to grey", [](TAgentInterface* a) { ColorToMono(a, ColorToMonoLuminance); }},
        {"convert to bytes", [](TAgentInterface* a) { ConvertImageType(a, dtUInt8); }},
        {"crop", CropImage},
    };
    TUndoInterface* undo = server->Undo();
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        const TState before = state(back);
        const NativeInt count = undo->UndoCount();
        s.Command(back);
        ASSERT_EQ(undo->UndoCount(), count + 1);
        const TState after = state(back);
        EXPECT_FALSE(after == before);
        undo->ExecuteUndo();
        EXPECT_TRUE(state(back) == before);
        undo->ExecuteRedo();
        EXPECT_TRUE(state(back) == after);
    }
    while (undo->CanUndo()) undo->ExecuteUndo();
    EXPECT_TRUE(state(back) == captured);
    EXPECT_FALSE(back->Modified());
}

#endif

// ---- every save format ------------------------------------------------------------------

TEST_F(FileRoadTest, EverySaveFormatGoesThroughSaveAsAndQuickSaveToItsIndependentReader) {
    const bool tools = HaveIndependentReaders();
    if (!tools) std::fprintf(stderr, "ImageMagick, tiffinfo or xmllint missing: the files are not checked by them\n");
    tasks.OnExecute = [](const TTaskDialog&) { return mrOpenRename; };
    int checked = 0;
    for (TDataType type : {dtUInt8, dtUInt16, dtColor8, dtReal32}) {
        TImageAgent* doc = Document(Ramp(type, 13, 7));
        if (type == dtUInt8) {
            TArray table = TArray::Create(dtColor8, 1, 256);
            for (int k = 0; k < 256; ++k)
                for (int c = 0; c < 3; ++c) table.DataAs<std::uint8_t>()[3 * k + c] = std::uint8_t(c == 1 ? 255 - k : k);
            doc->SetColorTable(table);
        }
        TDisplaySettings fixed = SettingsOf(doc)->Settings();
        fixed.FMode.SetFixedRange(IntegerScalar(10), IntegerScalar(90));
        SettingsOf(doc)->SetSettings(fixed);

        const TFormatArray formats = doc->SaveFormats();
        std::vector<TFormatId> ids;
        for (const TFileFormat& f : formats)
            if (!f.IsNull()) ids.push_back(f.FFormatId);
        ASSERT_GE(ids.size(), 3u) << DataTypeToStr(type);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const TFormatId fid = ids[i];
            const std::string base = "t" + std::to_string(int(type)) + "f" + std::to_string(int(fid));
            SCOPED_TRACE(base);
            // Save As: the dialog's name without extension, the type chosen by its position
            fileDialogs.Answers.push_back({{dir.File(base)}, int(i) + 1});
            doc->SetModified(true);
            saved.Seen.clear();
            SaveAgentAs(doc);
            const std::string file = dir.File(base + server->Formats()->Extension(fid));
            ASSERT_TRUE(std::filesystem::exists(file));
            EXPECT_EQ(doc->LongName(), file);
            EXPECT_FALSE(doc->Modified());
            EXPECT_EQ(saved.Seen, std::vector<TAgentInterface*>{doc});
            EXPECT_EQ(LastSaveFolder(), dir.Path() + "/");
            if (tools) CheckWithIndependentReader(fid, file, doc->Image(), doc->ColorTable());

            // Quick save writes the same file again in the same format
            std::filesystem::remove(file);
            doc->SetModified(true);
            QuickSave(doc);
            ASSERT_TRUE(std::filesystem::exists(file));
            EXPECT_FALSE(doc->Modified());

            // opened again (its name clashes with the document's own: renamed)
            const NativeInt count = List().Count();
            OpenImageFile(file, ffAll, true);
            ASSERT_TRUE(errors.empty()) << errors[0];
            ASSERT_EQ(List().Count(), count + 1);
            TImageAgent* back = AsImage(Last());
            // a BigTIFF file opens through the TIFF entry, which reads both forms
            EXPECT_EQ(back->FormatId(), fid == ffBigTiff ? ffTiff : fid);
            EXPECT_EQ(back->ItemName(), base + "(2)");
            if (fid != ffJpeg && back->Image().DataType() == type) {
                EXPECT_EQ(Bytes(back->Image()), Bytes(doc->Image()));
            }
            // display settings travel with TIFF and QXML; the others are shown automatically
            const bool carries = fid == ffTiff || fid == ffBigTiff || fid == ffXml;
            ASSERT_TRUE(back->Displayed());
            EXPECT_EQ(ViewerOf(back)->DisplaySettings.FMode.FScanMode, carries ? dmFixed : dmAuto);
            if (carries) {
                EXPECT_EQ(SettingsOf(back)->Settings().FMode.FMax.GetAsInteger(), 90);
            }
            delete back;
            ++checked;
        }
    }
    EXPECT_GE(checked, 4 * 3);
    EXPECT_EQ(busy.Depth, 0);
}

// ---- questions and closing ------------------------------------------------------------

TEST_F(FileRoadTest, SaveAllModifiedAndQueryCloseAllOnRealDocuments) {
    TImageAgent* named = Document(Ramp(dtUInt16, 8, 8), dir.File("named.tif"));
    TImageAgent* bare = Document(Ramp(dtUInt8, 8, 8));  // automatic name, no folder
    bare->SetLongName(dir.File("Image_0001.png"));
    bare->SetNoName(true);
    TImageAgent* clean = Document(Ramp(dtUInt8, 4, 4), dir.File("clean.tif"));
    clean->SetModified(false);
    EXPECT_EQ(List().CountModified(), 2);

    // Cancel keeps everything: no file, every window open
    tasks.Answers = {mrCancelled};
    EXPECT_EQ(QueryCloseAll(), mrCancelled);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(tasks.Shown[0].Caption, "Unsaved Data");
    EXPECT_TRUE(named->Displayed() && bare->Displayed() && clean->Displayed());
    EXPECT_TRUE(named->Modified() && bare->Modified());
    EXPECT_FALSE(std::filesystem::exists(dir.File("named.tif")));
    // a dialog that cannot be shown counts as Cancel
    EXPECT_EQ(QueryCloseAll(), mrCancelled);
    EXPECT_TRUE(named->Displayed());

    // Save All saves the modified ones under their own names, then closes every window
    named->Lock();  // kept alive here as the program's windows would free them
    bare->Lock();
    clean->Lock();
    tasks.Answers = {mrSaveAll};
    EXPECT_EQ(QueryCloseAll(), mrSaveAll);
    EXPECT_TRUE(std::filesystem::exists(dir.File("named.tif")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("Image_0001.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("clean.tif")));
    EXPECT_FALSE(named->Modified() || bare->Modified());
    EXPECT_FALSE(bare->NoName());
    EXPECT_FALSE(named->Displayed() || bare->Displayed() || clean->Displayed());
    EXPECT_EQ(windows->Closed.size(), 3u);

    // Don't save forgets the changes; nothing is written
    std::filesystem::remove(dir.File("named.tif"));
    named->CreateForm();
    named->SetModified(true);
    tasks.Answers = {mrDontSave};
    EXPECT_EQ(QueryCloseAll(), mrDontSave);
    EXPECT_FALSE(named->Modified());
    EXPECT_FALSE(named->Displayed());
    EXPECT_FALSE(std::filesystem::exists(dir.File("named.tif")));

    // nothing modified: closed without a question
    named->CreateForm();
    const std::size_t asked = tasks.Shown.size();
    EXPECT_EQ(QueryCloseAll(), mrDontSave);
    EXPECT_EQ(tasks.Shown.size(), asked);
    EXPECT_FALSE(named->Displayed());

    // SaveAllModified alone, in list order, unnamed ones under their own names
    named->SetModified(true);
    clean->SetModified(true);
    saved.Seen.clear();
    SaveAllModified();
    EXPECT_EQ(saved.Seen, (std::vector<TAgentInterface*>{named, clean}));
    EXPECT_TRUE(std::filesystem::exists(dir.File("named.tif")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("clean.tif")));
    EXPECT_EQ(List().CountModified(), 0);
    for (TImageAgent* a : {named, bare, clean}) a->Unlock();  // windowless: they go
    EXPECT_EQ(List().Count(), 0);
}

TEST_F(FileRoadTest, QuerySaveChangesOfARealDocument) {
    TImageAgent* a = Document(Ramp(dtUInt8, 4, 4), dir.File("cells.tif"));
    tasks.Answers = {mrSave, mrDontSave, TaskDialogNotShown};
    EXPECT_EQ(QuerySaveChanges(a, true), mrSave);
    EXPECT_EQ(QuerySaveChanges(a, false), mrDontSave);
    EXPECT_EQ(QuerySaveChanges(a, true), mrCancelled);
    ASSERT_EQ(tasks.Shown.size(), 3u);
    EXPECT_EQ(tasks.Shown[0].Caption, "cells.tif");
    EXPECT_EQ(tasks.Shown[0].Text, "Do you want to save changes to\r\ncells.tif?");
    EXPECT_TRUE(tasks.Shown[0].CancelButton);
    EXPECT_FALSE(tasks.Shown[1].CancelButton || tasks.Shown[1].AllowCancellation);
}

// ---- opening -------------------------------------------------------------------------------

TEST_F(FileRoadTest, OpenValidatesClashesAndShowsEachBadFileByName) {
    // validation reaches the caller: "%" (14), no format (10), a format that cannot open (13)
    for (const auto& [name, fid, code] : std::vector<std::tuple<std::string, TFormatId, int>>{
             {dir.File("a%d.tif"), ffAll, 14}, {dir.File("a.xyz"), ffAll, 10}, {dir.File("a.csv"), ffCsv, 13}}) {
        try {
            OpenImageFile(name, fid, true);
            ADD_FAILURE() << name;
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Code(), code) << name;
        }
    }
    EXPECT_TRUE(tasks.Shown.empty());

    TImageAgent* source = Document(Ramp(dtUInt8, 6, 5), dir.File("img.tif"));
    SaveAgent(source, {}, ffAll);
    SaveAgent(source, dir.File("img.bmp"), ffAll);
    EXPECT_EQ(source->LongName(), dir.File("img.bmp"));

    // Rename: img(2) in the file's folder
    tasks.Answers = {mrOpenRename};
    OpenImageFile(dir.File("img.tif"), ffAll, true);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(tasks.Shown[0].Buttons.front().Result, mrOpenReplace);
    TAgentInterface* renamed = Last();
    EXPECT_EQ(renamed->LongName(), dir.File("img(2).tif"));
    EXPECT_EQ(opened.Seen.back(), renamed);

    // Replace: the open document goes, its window closes
    const NativeInt sourceSerial = source->Serial();
    tasks.Answers = {mrOpenReplace};
    OpenImageFile(dir.File("img.bmp"), ffAll, true);
    EXPECT_EQ(List().FindAgentBySerial(sourceSerial), nullptr);
    TAgentInterface* replacement = List().FindAgentByLongName(dir.File("img.bmp"));
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->FormatId(), ffBitmap);

    // a locked document cannot be replaced; Don't open and Cancel open nothing
    replacement->Lock();
    tasks.Shown.clear();
    tasks.Answers = {mrDontOpen, mrCancelled};
    const NativeInt count = List().Count();
    OpenImageFile(dir.File("img.bmp"), ffAll, true);
    OpenImageFile(dir.File("img.bmp"), ffAll, true);
    ASSERT_EQ(tasks.Shown.size(), 2u);
    EXPECT_EQ(tasks.Shown[0].Text, "Click to open the file and rename the data");
    EXPECT_EQ(tasks.Shown[0].Buttons.front().Result, mrOpenRename);
    EXPECT_EQ(List().Count(), count);
    replacement->Unlock();
    EXPECT_TRUE(errors.empty());

    // bad files: each shown with its name, the next file goes on, no half-made document
    dir.Write("trunc.tif", FileText(dir.File("img.tif")).substr(0, 40));
    dir.Write("foreign.png", "This is a text file and not a picture.\n");
    dir.Write("empty.jpg", "");
    dir.Write("huge.tif", ClaimingTiff(200000, 200000));
    dir.Write("short.tif", ClaimingTiff(1000, 1000));
    TImageAgent* good = Document(Ramp(dtUInt8, 6, 5));
    SaveAgent(good, dir.File("good.png"), ffAll);
    delete good;
    const NativeInt before = List().Count();
    const char* names[] = {"trunc.tif", "foreign.png", "missing.bmp", "empty.jpg", "huge.tif", "short.tif"};
    std::vector<std::string> dropped;
    for (const char* n : names) dropped.push_back(dir.File(n));
    dropped.push_back(dir.File("good.png"));
    OpenDroppedFiles(dropped);
    ASSERT_EQ(errors.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {  // each names its file once
        const std::size_t at = errors[i].find(dir.File(names[i]));
        EXPECT_NE(at, std::string::npos) << errors[i];
        EXPECT_EQ(errors[i].find(dir.File(names[i]), at + 1), std::string::npos) << errors[i];
    }
    ASSERT_EQ(List().Count(), before + 1);
    EXPECT_EQ(Last()->LongName(), dir.File("good.png"));
    EXPECT_EQ(Last()->FormatId(), ffPng);
    EXPECT_EQ(ViewerOf(Last())->DisplaySettings.FMode.FScanMode, dmAuto);
    EXPECT_EQ(busy.Depth, 0);

    // a sound file too large for the memory left: shown by name like any error, nothing half made
    TImageAgent* large = Document(Ramp(dtUInt8, 1024, 1024));
    SaveAgent(large, dir.File("large.png"), ffAll);
    delete large;
    SetMemoryStatusSource([] { return TMemoryStatus{1 << 30, 512 << 10}; });
    struct TRestore {
        ~TRestore() { SetMemoryStatusSource({}); }
    } restore;
    const NativeInt held = List().Count();
    errors.clear();
    EXPECT_NO_THROW(OpenImageFile(dir.File("large.png"), ffAll, true));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], EOutOfMemory().Message() + "\r\n" + dir.File("large.png"));
    EXPECT_EQ(List().Count(), held);
    EXPECT_EQ(busy.Depth, 0);
}

// Item names hold dots ("scan.v2" of scan.v2.tif): they clash, count and rename
// as whole names, never by a shorter name in front of a dot.
TEST_F(FileRoadTest, ItemNamesWithDotsClashAndRenameAsWholeNames) {
    TImageAgent* scan = Document(Ramp(dtUInt8, 4, 4), dir.File("scan.tif"));
    SaveAgent(scan, {}, ffAll);
    TImageAgent* v2 = Document(Ramp(dtUInt8, 4, 4), dir.File("scan.v2.tif"));
    SaveAgent(v2, {}, ffAll);
    EXPECT_EQ(v2->ItemName(), "scan.v2");

    tasks.Answers = {mrOpenRename};
    OpenImageFile(dir.File("scan.v2.tif"), ffAll, true);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(tasks.Shown[0].Buttons[1].Note, "The file you are opening will be opened as \"scan.v2(2)\"");
    EXPECT_EQ(Last()->LongName(), dir.File("scan.v2(2).tif"));

    // saved under a name another document has as item name: the document keeps its own
    TImageAgent* other = Document(Ramp(dtUInt8, 4, 4), dir.File("other.tif"));
    SaveAgent(other, dir.File("sub.scan.v2.tif"), ffAll);
    EXPECT_EQ(other->LongName(), dir.File("sub.scan.v2.tif"));
    SaveAgent(other, dir.File("scan.v2.png"), ffAll);
    EXPECT_EQ(other->LongName(), dir.File("sub.scan.v2.tif"));
    // and takes one that only looks alike in front of a dot
    SaveAgent(other, dir.File("scan.v3.tif"), ffAll);
    EXPECT_EQ(other->LongName(), dir.File("scan.v3.tif"));

    // a colour channel taken out, twice, is numbered by its whole name
    TImageAgent* colour = Document(Ramp(dtColor8, 4, 4), dir.File("scan.v4.tif"));
    TAgentInterface* red = ExtractColorChannel(colour, 0);  // red
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->ShortName(), "scan.v4 [R]");
    TAgentInterface* again = ExtractColorChannel(colour, 0);  // red
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ShortName(), "scan.v4 [R] (2)");
}

TEST_F(FileRoadTest, TheCompatibilityRecordIsUndoneOnOpenAndLeavesNoTrace) {
    SetTiffCompatibility(true);
    TArray image = Grey16({100, 4000, 2000, 150}, 2);
    TImageAgent* doc = Document(image, dir.File("compat.tif"));
    SaveAgent(doc, {}, ffAll);
    // the file holds the stretched first pixel and the record
    {
        std::unique_ptr<TStream> stream = OpenReadStream(ffTiff, dir.File("compat.tif"));
        std::unique_ptr<TReadImage> reader = CreateImageReader(ffTiff, stream.get());
        reader->Identify();
        reader->ReadData();
        Owned raw(reader->Image());
        EXPECT_EQ(raw.p()[0], 0);
        PXmlNode tree = reader->XmlData();
        EXPECT_NE(XmlFindNode(tree, "compatibility"), nullptr);
        XmlFreeNode(tree);
    }
    EXPECT_EQ(XmlFindNode(doc->XmlData(), "compatibility"), nullptr);
    SetTiffCompatibility(false);
    delete doc;

    OpenImageFile(dir.File("compat.tif"), ffAll, false);
    TImageAgent* back = AsImage(Last());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Samples16(back->Image()), (std::vector<std::uint16_t>{100, 4000, 2000, 150}));
    EXPECT_EQ(XmlFindNode(back->XmlData(), "compatibility"), nullptr);
    // saved again without the option: no stale levels in the new file
    SaveAgent(back, dir.File("again.tif"), ffAll);
    std::unique_ptr<TStream> stream = OpenReadStream(ffTiff, dir.File("again.tif"));
    std::unique_ptr<TReadImage> reader = CreateImageReader(ffTiff, stream.get());
    reader->Identify();
    reader->ReadData();
    Owned raw(reader->Image());
    PXmlNode tree = reader->XmlData();
    EXPECT_EQ(XmlFindNode(tree, "compatibility"), nullptr);
    XmlFreeNode(tree);
}

// Every image of 16-bit values, stretched for compatibility, saved and opened
// again over several cycles, reads back exactly.
TEST_F(FileRoadTest, CompatibilityFilesReadBackUnchangedOverSeveralCycles) {
    struct TCase {
        const char* What;
        TDataType Type;
        std::int32_t Channels, Width;
        std::vector<std::uint16_t> Samples;  // the whole image
        std::int32_t Bits;                   // shift to scale with a camera of these bits; 0: extrema
    };
    const TCase cases[] = {
        {"grey", dtUInt16, 1, 3, {137, 100, 174, 4000, 2, 65535}, 0},
        {"grey, first pixel the maximum", dtUInt16, 1, 2, {4000, 137, 100, 3999}, 0},
        {"two channels", dtUInt16, 2, 2, {137, 4000, 100, 174, 3000, 1, 5, 6}, 0},
        {"colour", dtColor16, 1, 2, {100, 137, 174, 90, 30000, 5}, 0},
        {"colour, one level", dtColor16, 1, 1, {7, 7, 7}, 0},
        {"12-bit camera", dtUInt16, 1, 2, {4000, 137, 4095, 0}, 12},
        {"12-bit camera, colour", dtColor16, 1, 2, {4000, 1, 3999, 0, 17, 4095}, 12},
        {"12-bit camera, beyond its bits", dtUInt16, 1, 2, {5000, 137, 4095, 0}, 12},
    };
    SetTiffCompatibility(true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        SetTiffShiftToScale(c.Bits != 0);
        const std::int32_t pixels = std::int32_t(c.Samples.size()) / SampleCount(c.Type, c.Channels);
        TArray image = TArray::Create(c.Type, c.Channels, c.Width, pixels / c.Width);
        std::memcpy(image.Data(), c.Samples.data(), c.Samples.size() * 2);
        TAgentInterface* doc = Document(image, dir.File(std::string(c.What) + " 0.tif"));
        for (int cycle = 1; cycle <= 3; ++cycle) {
            SCOPED_TRACE(cycle);
            if (c.Bits && !CameraStateOf(doc))
                dynamic_cast<TZorvikAttachmentInterface*>(
                    doc->Attachments()->CreateAttachment(ZorvikAttachmentClassId, false))
                    ->SetMetadata("Settings", new TBitsRecord(c.Bits));
            const std::string name = dir.File(std::string(c.What) + " " + std::to_string(cycle) + ".tif");
            SaveAgent(doc, name, ffAll);
            delete doc;
            OpenImageFile(name, ffAll, false);
            ASSERT_TRUE(errors.empty()) << errors[0];
            doc = Last();
            ASSERT_EQ(AsImage(doc)->Image().DataType(), c.Type);
            EXPECT_EQ(Samples16(AsImage(doc)->Image()), c.Samples);
            EXPECT_EQ(XmlFindNode(doc->XmlData(), "compatibility"), nullptr);
        }
        delete doc;
    }
    SetTiffShiftToScale(false);
}

// Attachment elements of a file in another letter case, twice over, damaged
// or foreign: what is sound loads, and no attachment is made twice, neither
// when the file opens nor when the document is copied again and again.
TEST_F(FileRoadTest, OddAttachmentElementsOfAFileLoadWhatIsSoundAndMakeNoExtraAttachments) {
    TImageAgent* doc = Document(Ramp(dtUInt8, 8, 6), dir.File("odd.tif"));
    TAttachmentListInterface* list = doc->Attachments();
    dynamic_cast<TROIList*>(list->GetReference(ROIListClassId))->AddROI({1, 1, 3, 3});
    dynamic_cast<TLineProfile*>(list->GetReference(LineProfileClassId))->SetEndpoints({2, 2}, {5, 4});
    PXmlNode attachments = XmlFindNode(doc->XmlData(), "attachments");
    const char* odd[] = {"ROILIST", "ScaleBar", "LineProfile", "roilist", "Zorvik-Metadata", "zorvik-metadata",
                         "CROSSHAIR", "crosshair", "mystery"};
    for (const char* n : odd) XmlAddNode(attachments, n);
    // a damaged second profile and region list after the sound ones
    XmlAddNode(XmlAddNode(XmlAddNode(attachments, "lineprofile"), "P1"), "x", "abc");
    XmlAddNode(XmlFindNode(attachments, "ROILIST"), "roi", "garbage");
    SaveAgent(doc, {}, ffAll);
    delete doc;

    const auto expectOneOfEach = [](TAgentInterface* Agent) {
        TAttachmentListInterface* l = Agent->Attachments();
        ASSERT_NE(l, nullptr);
        // the four standard attachments, the camera state and the crosshair
        EXPECT_EQ(l->Count(), 6);
        auto* regions = dynamic_cast<TROIList*>(l->GetReference(ROIListClassId));
        ASSERT_NE(regions, nullptr);
        ASSERT_EQ(regions->Count(), 1);
        EXPECT_EQ(regions->ROI(0), (TRect{1, 1, 3, 3}));
        TPoint a, b;
        dynamic_cast<TLineProfile*>(l->GetReference(LineProfileClassId))->GetEndpoints(a, b);
        EXPECT_EQ(a, (TPoint{2, 2}));
        EXPECT_EQ(b, (TPoint{5, 4}));
        EXPECT_TRUE(l->Contains(ZorvikAttachmentClassId));
        EXPECT_TRUE(l->Contains(CrosshairClassId));
    };
    OpenImageFile(dir.File("odd.tif"), ffAll, false);
    ASSERT_TRUE(errors.empty()) << errors[0];
    TImageAgent* back = AsImage(Last());
    expectOneOfEach(back);
    back->SyncAttachments();
    expectOneOfEach(back);
    // the odd elements stay in the tree as they came, once each
    PXmlNode kept = XmlFindNode(back->XmlData(), "attachments");
    for (const char* n : {"ROILIST", "ScaleBar", "LineProfile", "mystery"}) EXPECT_EQ(XmlCountNodes(kept, n), 1) << n;
    TImageAgent* copy = back;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TImageAgent* next = AsImage(server->CreateImageAgent());
        copy->CopyTo(next);
        expectOneOfEach(next);
        copy = next;
    }
}

// A scale bar's unit in any script comes back from TIFF and QXML as it was
// written, without a word; a unit an 8-bit program wrote (a Latin-1 micro
// sign) reads as that character and is reported once.
TEST_F(FileRoadTest, ScaleBarUnitsOfAnyScriptSurviveSaveAndReopen) {
    const auto unitOf = [](TAgentInterface* Agent) {
        auto* bar = dynamic_cast<TScaleBar*>(Agent->Attachments()->GetReference(ScaleBarClassId));
        return bar ? bar->Info().FUnitName : std::string("(no scale bar)");
    };
    int n = 0;
    for (const std::string unit : {"\xCE\xBCm", "\xC3\x85", "\xC2\xB5m", "nm", "Zm"}) {
        for (const char* ext : {".tif", ".qxml"}) {
            SCOPED_TRACE(unit + ext);
            const std::string file = dir.File("unit" + std::to_string(n++) + ext);
            TImageAgent* doc = Document(Ramp(dtUInt8, 8, 6), file);
            dynamic_cast<TScaleBar*>(doc->Attachments()->GetReference(ScaleBarClassId))
                ->SetInfo(TScaleInfo::Create(100, 10, 5, unit, ""));
            SaveAgent(doc, {}, ffAll);
            ASSERT_TRUE(errors.empty()) << errors[0];
            delete doc;
            std::string expected = unit;
            if (unit == "Zm") {  // the same file as an 8-bit program writes it, its length kept
                std::string bytes = FileText(file);
                const std::size_t at = bytes.find("<unitname>Zm<");
                ASSERT_NE(at, std::string::npos);
                bytes[at + 10] = '\xB5';
                std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
                expected = "\xC2\xB5m";
            }

            tasks.Shown.clear();
            OpenImageFile(file, ffAll, false);
            ASSERT_TRUE(errors.empty()) << errors[0];
            TAgentInterface* back = Last();
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(unitOf(back), expected);
            if (unit == "Zm") {
                ASSERT_EQ(tasks.Shown.size(), 1u);
                EXPECT_NE(tasks.Shown[0].Text.find("unitname"), std::string::npos) << tasks.Shown[0].Text;
            } else {
                EXPECT_TRUE(tasks.Shown.empty()) << tasks.Shown[0].Text;
            }
            // saved again and opened again: still the same, and nothing to report
            back->SetModified(true);
            QuickSave(back);
            ASSERT_TRUE(errors.empty()) << errors[0];
            delete back;
            tasks.Shown.clear();
            OpenImageFile(file, ffAll, false);
            ASSERT_TRUE(errors.empty()) << errors[0];
            EXPECT_EQ(unitOf(Last()), expected);
            EXPECT_TRUE(tasks.Shown.empty()) << tasks.Shown[0].Text;
            delete Last();
        }
    }
}

// A TIFF whose stored tree is not a document tree opens without it, and the
// refused tree is freed (the leak check of the sanitizer build sees it).
TEST_F(FileRoadTest, ARefusedTreeOfATiffIsFreed) {
    {
        std::unique_ptr<TSaveFileStream> stream = OpenWriteStream(ffTiff, dir.File("notes.tif"));
        std::unique_ptr<TWriteImage> writer = CreateImageWriter(ffTiff, stream.get());
        Owned image(Ramp(dtUInt8, 4, 3));
        PXmlNode notes = XmlNewNode("notes");
        XmlAddNode(XmlAddNode(notes, "attachments"), "roilist");
        writer->SetImage(image.a);
        writer->SetXmlData(notes);
        writer->WriteAll();
        writer.reset();
        stream->Commit();
        XmlFreeNode(notes);
    }
    for (int i = 0; i < 2; ++i) {
        OpenImageFile(dir.File("notes.tif"), ffAll, false);
        ASSERT_TRUE(errors.empty()) << errors[0];
        TAgentInterface* back = Last();
        EXPECT_TRUE(XmlIsNode(back->XmlData(), "database"));
        EXPECT_EQ(AsImage(back)->Image().XSize(), 4);
        delete back;
    }
}

// ---- failed saves ---------------------------------------------------------------------------

TEST_F(FileRoadTest, AFailedSaveKeepsTheOldFileTheNameAndTheModifiedFlag) {
    TImageAgent* doc = Document(Ramp(dtUInt8, 6, 5), dir.File("kept.jpg"));
    SaveAgent(doc, {}, ffAll);
    const std::string before = FileText(dir.File("kept.jpg"));
    ASSERT_FALSE(before.empty());

    // a 32-bit real image has no JPEG form: the writer refuses it halfway
    doc->SetImage(Ramp(dtReal32, 6, 5));
    doc->SetModified(true);
    doc->SetNoName(true);
    saved.Seen.clear();
    busy.Kinds.clear();
    tasks.OnExecute = [](const TTaskDialog&) { return mrReplaceFile; };  // a document without a file of its own
    EXPECT_THROW(SaveAgent(doc, dir.File("kept.jpg"), ffJpeg), Exception);
    // the command's cursor and the document's own while it writes, both undone
    EXPECT_EQ(busy.Kinds, std::vector<TBusyCursorKind>(2, TBusyCursorKind::AppStart));
    EXPECT_EQ(busy.Depth, 0);
    EXPECT_EQ(FileText(dir.File("kept.jpg")), before);
    EXPECT_EQ(doc->LongName(), dir.File("kept.jpg"));
    EXPECT_TRUE(doc->Modified());
    EXPECT_TRUE(doc->NoName());
    EXPECT_TRUE(saved.Seen.empty());

    // a folder that does not exist: the same
    EXPECT_THROW(SaveAgent(doc, dir.File("no/such/folder/x.tif"), ffAll), Exception);
    EXPECT_EQ(doc->LongName(), dir.File("kept.jpg"));
    EXPECT_TRUE(doc->Modified());
    // Save As into it through the dialog: the error reaches the caller, the last folder stays
    SetLastSaveFolder("/before/");
    fileDialogs.Answers.push_back({{dir.File("no/such/y.tif")}, 1});
    EXPECT_THROW(SaveAgentAs(doc), Exception);
    EXPECT_EQ(LastSaveFolder(), "/before/");
    EXPECT_TRUE(doc->Modified());
    std::size_t left = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++left;
    EXPECT_EQ(left, 1u) << "no temporary file left behind";
    EXPECT_EQ(busy.Depth, 0);
}

// ---- movies ------------------------------------------------------------------------------

TEST_F(FileRoadTest, AMovieOfARealDocumentKeepsItAliveWhileItsWindowClosesDuringEncoding) {
    if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    TImageAgent* single = Document(Ramp(dtUInt8, 64, 48), dir.File("single.tif"));
    try {
        PublishMovie(single);
        ADD_FAILURE();
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Code(), 114);
    }

    TImageAgent* doc = Document(Ramp(dtUInt8, 64, 48, 6));
    doc->SetPrefix("Run");
    const NativeInt serial = doc->Serial();
    const std::string item = doc->ItemName();
    // the program closes the window while the movie is encoded
    bool closed = false;
    busy.OnPaints = [&] {
        if (!closed) {
            closed = true;
            EXPECT_GT(busy.Blocks, 0);
            doc->CloseForm();
        }
    };
    ASSERT_TRUE(PublishMovie(doc));
    EXPECT_TRUE(closed);
    const std::string file = IncludeFolder(IncludeFolder(userFiles.Path(), "Run"), item + ".mp4");
    const TMovieInfo info = ProbeMovie(file);
    EXPECT_EQ(info.Width, 64);
    EXPECT_EQ(info.Height, 48);
    EXPECT_EQ(info.Frames, 6);
    // the document, no longer shown, went with the last unlock
    EXPECT_EQ(List().FindAgentBySerial(serial), nullptr);
    ASSERT_FALSE(status.Texts.empty());
    EXPECT_EQ(status.Texts.back(), "");
    bool encoding = false;
    for (const std::string& t : status.Texts) encoding |= t.rfind("Encoding: ", 0) == 0 && t.back() == '%';
    EXPECT_TRUE(encoding);
}

}  // namespace
}  // namespace fileroadtest
}  // namespace servertest
