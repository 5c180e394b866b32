#include "files/FileCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/AppSettings.h"
#include "core/FileNameUtils.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/SystemUtils.h"
#include "core/XmlUtils.h"
#include "documents/Agents.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/ServerFixture.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "files/VideoSettings.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"
#include "support/CommandWatch.h"
#include "support/MovieProbe.h"
#include "support/OwnedArray.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

namespace {

// Writes Image in format FId with Tree as its document tree.
void WriteImage(const std::string& File, TFormatId FId, const TArray& Image, PXmlNode Tree = nullptr) {
    auto stream = OpenWriteStream(FId, File);
    auto writer = CreateImageWriter(FId, stream.get());
    writer->SetImage(Image);
    if (Tree) writer->SetXmlData(Tree);
    writer->WriteAll();
    stream->Commit();
}

// The format of the file at Name by its first bytes: ffTiff, ffPng, ffJpeg,
// ffXml or ffAll (none of them, or no file).
TFormatId FileFormat(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    char head[8] = {};
    if (!in.read(head, sizeof head)) return ffAll;
    const std::string h(head, sizeof head);
    if (h.rfind("II*", 0) == 0 || h.rfind(std::string("MM\0*", 4), 0) == 0) return ffTiff;
    if (h.rfind("\x89PNG", 0) == 0) return ffPng;
    if (h.rfind("\xFF\xD8\xFF", 0) == 0) return ffJpeg;
    if (h.rfind("<?xml", 0) == 0) return ffXml;
    return ffAll;
}

bool Exists(const std::string& Name) { return std::filesystem::exists(Name); }

// The bytes of the file at Name.
std::string Bytes(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousUserFolder = UserFolderPath();
        SetUserFolderPath(folder.Path());
        std::filesystem::create_directories(D(""));
        std::filesystem::create_directories(E(""));
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        server->OnFileSave()->Add(&saved, &TAgentWatch::Handle);
        server->OnFileOpen()->Add(&opened, &TAgentWatch::Handle);
        server->OnStatus()->Add(&status, &TStatusWatch::Handle);
    }
    void TearDown() override {
        server.reset();
        SetUserFolderPath(previousUserFolder);
        ResetFileCommandSettings();
        EXPECT_EQ(busy.Depth, 0);
        EXPECT_EQ(busy.Blocks, 0);
    }
    TAgentInterface* Image(const std::string& longName, bool noName = false) {
        TAgentInterface* a = server->CreateImageAgent();
        dynamic_cast<TImageAgentInterface*>(a)->SetImage(TArray::Create(dtUInt8, 1, 4, 4));
        a->SetLongName(longName);
        a->SetNoName(noName);
        a->SetModified(true);
        return a;
    }
    // A small 16-bit image document with z × t frames.
    TAgentInterface* Stack(const std::string& longName, std::int32_t zs, std::int32_t ts = 1) {
        TAgentInterface* a = Image(longName);
        TArray pixels = TArray::Create(dtUInt16, 1, 64, 48, zs, ts);
        for (std::int64_t i = 0; i < pixels.DataSize() / 2; ++i) pixels.DataAs<std::uint16_t>()[i] = std::uint16_t(i * 37);
        dynamic_cast<TImageAgentInterface*>(a)->SetImage(pixels);
        return a;
    }
    TAgentListInterface& List() { return *server->Agents(); }
    // Files of two folders of the temporary folder.
    std::string D(const std::string& name) const { return folder.File("d/" + name); }
    std::string E(const std::string& name) const { return folder.File("e/" + name); }
    // How many times the server announced that Agent was saved.
    std::size_t Saves(TAgentInterface* Agent) const { return std::count(saved.Seen.begin(), saved.Seen.end(), Agent); }

    TTempFolder folder;
    std::string previousUserFolder;
    servertest::TFakeWindows windows;
    std::unique_ptr<TApplicationServer> server;
    TAgentWatch saved, opened;
    TStatusWatch status;
    TFileErrorLog errorLog;
    std::vector<std::string>& errors = errorLog.Texts;
    TScriptedTaskDialogs tasks;
    TScriptedFileDialogs files;
    TRecordingBusyService busy;
};

// ---- saving ----------------------------------------------------------------------

TEST_F(FileCommandsTest, ValidateSaveRequestCompletesNameAndFormat) {
    struct TCase {
        const char* longName;
        TFormatId docFormat;
        const char* name;
        TFormatId fid;
        int code;
        const char* wantName;
        TFormatId wantFid;
    } cases[] = {
        {"/d/a.tif", ffAll, "/e/x.png", ffAll, 0, "/e/x.png", ffPng},          // format of the extension
        {"/d/a.tif", ffAll, "", ffAll, 0, "/d/a.tif", ffTiff},                 // empty: the document's name
        {"/d/a", ffPng, "", ffAll, 0, "/d/a.png", ffPng},                      // the document's own format
        {"/d/a.xyz", ffJpeg, "", ffAll, 0, "/d/a.xyz.jpg", ffJpeg},            // its extension is none of the format's
        {"/d/c", ffAll, "", ffAll, 0, "/d/c.tif", ffTiff},                     // the class's default format
        {"/d/c.tif", ffAll, "", ffPng, 0, "/d/c.png", ffPng},                  // empty name in a new format
        // the document's own file, whichever of its format's extensions it has, in any case
        {"/d/A.TIF", ffAll, "", ffAll, 0, "/d/A.TIF", ffTiff},
        {"/d/a.tiff", ffTiff, "", ffAll, 0, "/d/a.tiff", ffTiff},
        {"/d/a.jpeg", ffJpeg, "", ffAll, 0, "/d/a.jpeg", ffJpeg},
        {"/d/a.xml", ffXml, "", ffAll, 0, "/d/a.xml", ffXml},
        {"/d/a.tif", ffAll, "/e/x.tif", ffPng, 0, "/e/x.tif.png", ffPng},       // the format asked for wins
        {"/d/a.tif", ffAll, "/e/x.csv", ffCsv, 12, "/e/x.csv", ffCsv},          // not in the list
        {"/d/a.tif", ffAll, "/e/x.txt", ffText, 12, "/e/x.txt", ffText},
        {"", ffAll, "", ffAll, 2, "", ffAll},                                  // never named: no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.longName) + " / " + c.name);
        TAgentInterface* a = Image(c.longName);
        a->SetFormatId(c.docFormat);
        std::string name = c.name;
        TFormatId fid = c.fid;
        EXPECT_EQ(ValidateSaveRequest(a, name, fid), c.code);
        EXPECT_EQ(name, c.wantName);
        EXPECT_EQ(fid, c.wantFid);
        delete a;
    }
    // a document of a class without a default format, with no format anywhere
    TAgent plain(&List());
    plain.SetLongName("/d/notes.xyz");
    std::string name;
    TFormatId fid = ffAll;
    EXPECT_EQ(ValidateSaveRequest(&plain, name, fid), 9);
    EXPECT_THROW(
        try { SaveAgent(&plain, {}, ffAll); } catch (const EFileError& e) {
            EXPECT_EQ(e.Code(), 9);
            throw;
        },
        EFileError);
    // a relative name becomes absolute
    TAgentInterface* a = Image("/d/a.tif");
    name = "rel.png";
    fid = ffAll;
    ASSERT_EQ(ValidateSaveRequest(a, name, fid), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(name, std::string(cwd) + "/rel.png");
}

TEST_F(FileCommandsTest, ASaveThatCouldNotBeOpenedOrHoldTheDocumentIsRefused) {
    // every frame of a stack, or nothing: the document stays as it was
    TAgentInterface* stack = Stack(D("s.tif"), 3);
    for (const std::string& name : {E("s.png"), E("s.bmp"), E("s.jpg")}) {
        SCOPED_TRACE(name);
        std::string n = name;
        TFormatId fid = ffAll;
        EXPECT_EQ(ValidateSaveRequest(stack, n, fid), 15);
        try {
            SaveAgent(stack, name, ffAll);
            ADD_FAILURE() << "saved";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Code(), 15);
            // the text of the code, and the file it concerns
            EXPECT_EQ(e.Message(), "The format holds a single frame and cannot save an image sequence\r\n" + name);
        }
        EXPECT_EQ(stack->LongName(), D("s.tif"));
        EXPECT_FALSE(Exists(name));
        EXPECT_TRUE(stack->Modified());
    }
    TAgentInterface* series = Stack(D("t.png"), 1, 2);  // frames in time count as much
    EXPECT_THROW(QuickSave(series), EFileError);
    EXPECT_TRUE(series->Modified());
    EXPECT_FALSE(Exists(D("t.png")));
    EXPECT_TRUE(saved.Seen.empty());
    for (const char* name : {"/e/s.tif", "/e/s.qxml", "/e/s.dat"}) {
        std::string n = name;
        TFormatId fid = ffAll;
        EXPECT_EQ(ValidateSaveRequest(stack, n, fid), 0) << name;
    }
    TAgentInterface* single = Stack("/d/one.tif", 1);
    std::string n = "/e/one.png";
    TFormatId fid = ffAll;
    EXPECT_EQ(ValidateSaveRequest(single, n, fid), 0);

    // a name that opening refuses ("%") is not written either
    for (const char* name : {"/e/50%.tif", "/e/50%/a.tif"}) {
        n = name;
        fid = ffAll;
        EXPECT_EQ(ValidateSaveRequest(single, n, fid), 14) << name;
    }
    // the message names the file and the character refused, at open as at save
    for (const std::function<void()>& command :
         std::vector<std::function<void()>>{[&] { SaveAgent(single, E("100%.tif"), ffAll); },
                                            [&] {
                                                std::string open = E("100%.tif");
                                                TFormatId any = ffAll;
                                                ValidateOpenRequest(open, any);
                                            }}) {
        try {
            command();
            ADD_FAILURE() << "accepted";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Code(), 14);
            EXPECT_EQ(e.Message(), "File name contains invalid characters or is empty: the character \"%\" is not "
                                   "allowed in \"" + E("100%.tif") + "\"");
        }
    }
    EXPECT_FALSE(Exists(E("100%.tif")));
    EXPECT_TRUE(saved.Seen.empty());
}

TEST_F(FileCommandsTest, SaveAgentRenamesOnlyWhenTheNewItemNameIsFree) {
    TAgentInterface* a = Image(D("a.tif"), true);
    Image(D("b.tif"));
    Image(D("C.tif"));

    SaveAgent(a, E("a.png"), ffAll);  // same item name: follows the file
    EXPECT_EQ(a->LongName(), E("a.png"));
    EXPECT_EQ(FileFormat(E("a.png")), ffPng);
    EXPECT_FALSE(a->NoName());
    EXPECT_FALSE(a->Modified());
    EXPECT_EQ(saved.Seen, std::vector<TAgentInterface*>{a});
    // the save and the document's writing show the working cursor
    ASSERT_FALSE(busy.Kinds.empty());
    for (TBusyCursorKind k : busy.Kinds) EXPECT_EQ(k, TBusyCursorKind::AppStart);

    SaveAgent(a, E("b.tif"), ffAll);  // another document is called b: keeps its name
    EXPECT_EQ(FileFormat(E("b.tif")), ffTiff);
    EXPECT_EQ(a->LongName(), E("a.png"));

    SaveAgent(a, E("c.tif"), ffAll);  // names compare exactly: C is another name
    EXPECT_EQ(a->LongName(), E("c.tif"));
    SaveAgent(a, E("C.tif"), ffAll);
    EXPECT_EQ(FileFormat(E("C.tif")), ffTiff);
    EXPECT_EQ(a->LongName(), E("c.tif"));
}

TEST_F(FileCommandsTest, AFailedSaveKeepsNameFlagsAndRestoresTheCursor) {
    TAgentInterface* a = Image(D("a.tif"), true);
    folder.Write("e/file", "not a folder");  // the file cannot be made below it
    EXPECT_THROW(SaveAgent(a, E("file/new.png"), ffAll), Exception);
    EXPECT_EQ(a->LongName(), D("a.tif"));
    EXPECT_TRUE(a->NoName());
    EXPECT_TRUE(a->Modified());
    EXPECT_TRUE(saved.Seen.empty());
    EXPECT_EQ(busy.Depth, 0);
}

TEST_F(FileCommandsTest, SaveWritesBackToTheOpenedFileWhateverTheCaseOfItsExtension) {
    // "SCAN.TIF" opened from the disk beside an unrelated "SCAN.tif"
    Owned first(dtUInt16, 1, 4, 4);
    Owned other(dtUInt8, 1, 2, 2);
    WriteImage(D("SCAN.TIF"), ffTiff, first.a);
    WriteImage(D("SCAN.tif"), ffTiff, other.a);
    const std::string otherBytes = folder.Read("d/SCAN.tif");
    OpenImageFile(D("SCAN.TIF"), ffAll, false);
    TAgentInterface* doc = List().FindAgentByLongName(D("SCAN.TIF"));
    ASSERT_NE(doc, nullptr);
    dynamic_cast<TImageAgentInterface*>(doc)->Image().DataAs<std::uint16_t>()[0] = 4321;
    doc->SetModified(true);

    QuickSave(doc);
    EXPECT_EQ(doc->LongName(), D("SCAN.TIF"));
    EXPECT_TRUE(folder.Read("d/SCAN.tif") == otherBytes);  // untouched
    delete doc;
    OpenImageFile(D("SCAN.TIF"), ffAll, false);
    TAgentInterface* back = List().FindAgentByLongName(D("SCAN.TIF"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dynamic_cast<TImageAgentInterface*>(back)->Image().DataAs<std::uint16_t>()[0], 4321);
}

TEST_F(FileCommandsTest, QuickSaveUsesTheDocumentsNameAndAsksForUnnamedOnes) {
    TAgentInterface* named = Image(D("x.tif"));
    QuickSave(named);
    EXPECT_EQ(Saves(named), 1u);
    EXPECT_EQ(FileFormat(D("x.tif")), ffTiff);

    TAgentInterface* bare = Image(D("y"));
    bare->SetFormatId(ffPng);
    QuickSave(bare);
    EXPECT_EQ(FileFormat(D("y.png")), ffPng);
    EXPECT_FALSE(Exists(D("y")));
    EXPECT_EQ(bare->LongName(), D("y.png"));

    TAgentInterface* unnamed = Image("Image_0001.tif", true);
    QuickSave(unnamed);  // the dialog is cancelled
    ASSERT_EQ(files.Shown.size(), 1u);
    EXPECT_EQ(files.Shown[0].Title, "Save As");
    EXPECT_EQ(Saves(unnamed), 0u);
    QuickSave(nullptr);
}

TEST_F(FileCommandsTest, SaveAsOffersTheDocumentsFormatsAndSavesTheChoice) {
    std::filesystem::create_directories(folder.File("last"));
    SetLastSaveFolder(folder.File("last/"));
    TAgentInterface* a = Image("Image_0001.tif", true);
    std::filesystem::create_directories(folder.File("out"));
    const TFormatArray formats = a->SaveFormats();
    files.Answers.push_back({{folder.File("out/result")}, 0});
    // choose PNG: its position among the offered types
    int png = 0;
    for (std::size_t i = 1; i < formats.size(); ++i)
        if (formats[i].FFormatId == ffPng) png = static_cast<int>(i);
    ASSERT_GT(png, 0);
    files.Answers.front().FilterIndex = png;
    SaveAgentAs(a);

    ASSERT_EQ(files.Shown.size(), 1u);
    const TFileDialog& d = files.Shown[0];
    EXPECT_EQ(d.Kind, TFileDialogKind::Save);
    EXPECT_FALSE(d.Classic);
    EXPECT_EQ(d.Title, "Save As");
    EXPECT_EQ(d.FileNameLabel, "File name");
    EXPECT_EQ(d.OkLabel, "Save");
    EXPECT_EQ(d.FileName, "Image_0001");
    EXPECT_EQ(d.Folder, folder.File("last/"));  // no folder of its own
    EXPECT_FALSE(d.OverwritePrompt);  // the command asks about the name it writes
    EXPECT_TRUE(d.PathMustExist);
    ASSERT_EQ(d.Filters.size(), formats.size() - 1);
    EXPECT_EQ(d.Filters[0].Name, formats[1].GetDisplayName());
    EXPECT_EQ(d.Filters[d.FilterIndex - 1].Mask, FormatFileMask(ffTiff));  // by the name's extension

    EXPECT_EQ(Saves(a), 1u);
    EXPECT_EQ(FileFormat(folder.File("out/result.png")), ffPng);
    EXPECT_EQ(a->LongName(), folder.File("out/result.png"));
    EXPECT_EQ(LastSaveFolder(), folder.File("out/"));

    // the classic dialog, and a cancel that changes nothing
    SetUseOldDialogs(true);
    SaveAgentAs(a);
    ASSERT_EQ(files.Shown.size(), 2u);
    EXPECT_TRUE(files.Shown[1].Classic);
    EXPECT_EQ(files.Shown[1].Folder, folder.File("out/"));
    EXPECT_EQ(files.Shown[1].Filters[files.Shown[1].FilterIndex - 1].Mask, FormatFileMask(ffPng));
    EXPECT_EQ(Saves(a), 1u);
    EXPECT_EQ(LastSaveFolder(), folder.File("out/"));
}

TEST_F(FileCommandsTest, SaveAsTakesATypedExtensionsFormatElseAddsTheFiltersExtension) {
    std::filesystem::create_directories(folder.File("out"));
    struct TCase {
        bool stack;
        std::string typed;
        TFormatId filter;
        std::string written;
        TFormatId format;
    };
    const TCase cases[] = {
        {false, "j1.jpg", ffXml, "j1.jpg", ffJpeg},     // a format the image can be saved in
        {false, "J2.JPEG", ffTiff, "J2.JPEG", ffJpeg},  // any spelling of its extensions
        {false, "x3.qxml", ffXml, "x3.qxml", ffXml},
        {false, "v4.tiff", ffTiff, "v4.tiff", ffTiff},
        {false, "n5.v2", ffXml, "n5.v2.qxml", ffXml},  // no format's extension
        {false, "n6", ffPng, "n6.png", ffPng},
        {false, "n7.", ffPng, "n7..png", ffPng},
        {true, "s8.jpg", ffTiff, "s8.jpg.tif", ffTiff},  // a stack: JPEG keeps one frame and is not offered
        {true, "s9.png", ffXml, "s9.png.qxml", ffXml},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        TAgentInterface* a = c.stack ? Stack("/d/doc.tif", 3) : Image("/d/doc.tif");
        const TFormatArray offered = a->SaveFormats();
        int index = 0;
        for (std::size_t i = 1; i < offered.size(); ++i)
            if (offered[i].FFormatId == c.filter) index = static_cast<int>(i);
        ASSERT_GT(index, 0);
        files.Answers.push_back({{folder.File("out/" + c.typed)}, index});
        SaveAgentAs(a);
        EXPECT_EQ(a->LongName(), folder.File("out/" + c.written));
        EXPECT_EQ(FileFormat(folder.File("out/" + c.written)), c.format);
        EXPECT_FALSE(a->Modified());
        delete a;
    }
    EXPECT_FALSE(Exists(folder.File("out/j1.jpg.qxml")));

    // a movie: the typed container wins over the chosen one
    TAgentInterface* stack = Stack("/d/run.tif", 2);
    files.Answers.push_back({{folder.File("out/clip.avi")}, 1});  // MP4
    EXPECT_TRUE(SaveVideoAs(stack));
    EXPECT_EQ(ProbeMovie(folder.File("out/clip.avi")).Frames, 2);
    EXPECT_FALSE(Exists(folder.File("out/clip.avi.mp4")));
}

TEST_F(FileCommandsTest, EverySaveAsksBeforeItReplacesAFileAboutTheNameItWrites) {
    std::filesystem::create_directories(folder.File("out"));
    struct TCase {
        const char* why;
        bool sixteenBit;
        std::string typed;
        TFormatId filter;
        std::string written;
        TFormatId format;
    };
    const TCase cases[] = {
        {"an extension added", false, "victim", ffTiff, "victim.tif", ffTiff},
        {"the filter's extension after a typed one", true, "j1.jpg", ffXml, "j1.jpg.qxml", ffXml},
        {"a typed extension's format", false, "p.png", ffTiff, "p.png", ffPng},
        {"the document's own file", false, "own.tif", ffTiff, "own.tif", ffTiff},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string target = folder.File("out/" + c.written);
        {
            std::ofstream(target, std::ios::binary) << "somebody's file";
        }
        TAgentInterface* a = c.sixteenBit ? Stack(folder.File("out/own.tif"), 1) : Image(folder.File("out/own.tif"));
        a->SetNoName(false);
        saved.Seen.clear();  // a new document may take a freed one's address
        const TFormatArray offered = a->SaveFormats();
        int index = 0;
        for (std::size_t i = 1; i < offered.size(); ++i)
            if (offered[i].FFormatId == c.filter) index = static_cast<int>(i);
        ASSERT_GT(index, 0);
        // Cancel, then no answer at all: the file stays byte for byte
        for (int answer : {TaskDialogCancel, TaskDialogNotShown}) {
            tasks.Shown.clear();
            tasks.Answers = {answer};
            files.Answers.push_back({{folder.File("out/" + c.typed)}, index});
            SaveAgentAs(a);
            ASSERT_EQ(tasks.Shown.size(), 1u);
            EXPECT_NE(tasks.Shown[0].Title.find("\"" + c.written + "\""), std::string::npos) << tasks.Shown[0].Title;
            EXPECT_NE(tasks.Shown[0].Text.find(target), std::string::npos) << tasks.Shown[0].Text;
            EXPECT_EQ(Bytes(target), "somebody's file");
            EXPECT_TRUE(a->Modified());
            EXPECT_EQ(Saves(a), 0u);
        }
        // Replace writes the file in its format
        tasks.Shown.clear();
        tasks.Answers = {mrReplaceFile};
        files.Answers.push_back({{folder.File("out/" + c.typed)}, index});
        SaveAgentAs(a);
        EXPECT_EQ(tasks.Shown.size(), 1u);
        EXPECT_EQ(FileFormat(target), c.format);
        EXPECT_EQ(a->LongName(), target);
        EXPECT_FALSE(a->Modified());
        delete a;
        std::filesystem::remove(target);
    }

    // Save over the document's own file asks nothing; over a file that the
    // extension added names, it asks
    TAgentInterface* own = Image(D("own.tif"));
    SaveAgent(own, {}, ffAll);
    own->SetModified(true);
    tasks.Shown.clear();
    QuickSave(own);
    EXPECT_TRUE(tasks.Shown.empty());
    EXPECT_FALSE(own->Modified());
    {
        std::ofstream(D("bare.tif"), std::ios::binary) << "somebody's file";
    }
    TAgentInterface* bare = Image(D("bare"));  // read by the TIFF filter, without an extension
    bare->SetFormatId(ffTiff);
    tasks.Answers = {TaskDialogCancel};
    QuickSave(bare);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_NE(tasks.Shown[0].Text.find(D("bare.tif")), std::string::npos);
    EXPECT_EQ(Bytes(D("bare.tif")), "somebody's file");
    EXPECT_TRUE(bare->Modified());

    // a movie likewise
    TAgentInterface* stack = Stack(D("run.tif"), 2);
    {
        std::ofstream(folder.File("out/clip.mov"), std::ios::binary) << "somebody's movie";
    }
    tasks.Shown.clear();
    tasks.Answers = {TaskDialogCancel};
    files.Answers.push_back({{folder.File("out/clip")}, 3});  // QuickTime
    EXPECT_FALSE(SaveVideoAs(stack));
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(Bytes(folder.File("out/clip.mov")), "somebody's movie");
}

// Every save command, however the name it saves to came about: a file there
// that the document did not read or write itself is replaced only on the
// answer Replace; a folder, a named pipe or a device there is an error naming
// it, never a question; the document's own file is saved over without one.
TEST_F(FileCommandsTest, NoSaveReplacesAFileTheDocumentDoesNotOwnWithoutAQuestion) {
    Owned pixels(dtUInt8, 1, 4, 4);
    const std::string foreign = "somebody's file";
    // How the file at the document's name came to be: the document and the
    // name its save writes; Kind says what stands there.
    enum class TKind { Own, Foreign, Folder, Pipe, Device, FolderName };
    struct TCause {
        const char* why;
        TKind kind;
        std::function<TAgentInterface*(std::string& Target)> make;
    };
    auto opened = [&](const std::string& Name) {
        OpenImageFile(Name, ffAll, false);
        return List().FindAgentByLongName(Name);
    };
    const std::vector<TCause> causes = {
        {"its own file, read by it", TKind::Own,
         [&](std::string& t) {
             t = D("own.tif");
             WriteImage(t, ffTiff, pixels.a);
             return opened(t);
         }},
        {"renamed at open, the new name taken by another document's Save As since", TKind::Foreign,
         [&](std::string& t) {
             WriteImage(D("p.tif"), ffTiff, pixels.a);
             TAgentInterface* first = opened(D("p.tif"));
             tasks.Answers = {mrOpenRename};
             OpenImageFile(D("p.tif"), ffAll, false);
             t = D("p(2).tif");
             TAgentInterface* renamed = List().FindAgentByLongName(t);
             TAgentInterface* other = Image(E("other.tif"));
             tasks.Answers = {};
             files.Answers.push_back({{t}, 0});
             SaveAgentAs(other);  // no file there yet: no question
             EXPECT_EQ(other->LongName(), E("other.tif"));  // the item name p(2) is the renamed one's
             std::ofstream(t, std::ios::binary) << foreign;
             delete first;
             return renamed;
         }},
        {"its own name replaced by another program since it was opened", TKind::Foreign,
         [&](std::string& t) {
             t = D("q.tif");
             WriteImage(t, ffTiff, pixels.a);
             TAgentInterface* a = opened(t);
             std::ofstream(D("q.new"), std::ios::binary) << foreign;
             std::filesystem::rename(D("q.new"), t);
             return a;
         }},
        {"its own file changed in place by another program", TKind::Foreign,
         [&](std::string& t) {
             t = D("r.tif");
             WriteImage(t, ffTiff, pixels.a);
             TAgentInterface* a = opened(t);
             std::ofstream(t, std::ios::binary | std::ios::trunc) << foreign;
             return a;
         }},
        {"an extension added", TKind::Foreign,
         [&](std::string& t) {
             t = D("bare.tif");
             std::ofstream(t, std::ios::binary) << foreign;
             TAgentInterface* a = Image(D("bare"));
             a->SetFormatId(ffTiff);
             return a;
         }},
        {"an extension changed", TKind::Foreign,
         [&](std::string& t) {
             t = D("c.tif");
             std::ofstream(t, std::ios::binary) << foreign;
             return Image(D("c.xyz"));
         }},
        {"a folder", TKind::Folder,
         [&](std::string& t) {
             t = D("f.tif");
             std::filesystem::create_directories(t);
             return Image(t);
         }},
        {"a named pipe", TKind::Pipe,
         [&](std::string& t) {
             t = D("x.tif");
             EXPECT_EQ(::mkfifo(t.c_str(), 0600), 0);
             return Image(t);
         }},
        {"a device, through a link", TKind::Device,
         [&](std::string& t) {
             t = D("n.tif");
             std::filesystem::create_symlink("/dev/null", t);
             return Image(t);
         }},
        // never a hidden "g/.tif" inside the folder
        {"a folder's name, ending in its delimiter", TKind::FolderName,
         [&](std::string& t) {
             t = D("g/");
             std::filesystem::create_directories(t);
             TAgentInterface* a = Image(t);
             a->SetFormatId(ffTiff);
             return a;
         }},
    };
    // The program's close: the document in a window, held so that it outlives
    // a window that closes.
    auto closing = [](TAgentInterface* a) {
        a->Lock();
        a->CreateForm();
        QueryCloseAll();
    };
    // The commands that save a document under its own name, with the
    // answers that lead to the save.
    struct TCommand {
        const char* name;
        std::deque<int> before;
        std::function<void(TAgentInterface*)> run;
    };
    const std::vector<TCommand> commands = {
        {"Save", {}, [](TAgentInterface* a) { SaveAgent(a, {}, ffAll); }},
        {"Quick Save", {}, [](TAgentInterface* a) { QuickSave(a); }},
        {"Save All", {}, [](TAgentInterface*) { SaveAllModified(); }},
        {"saving at close, Save All", {mrSaveAll}, closing},
        {"saving at close, Ask me first", {mrAskFirst, mrSave}, closing},
    };
    auto replaceQuestions = [&](const std::string& Target) {
        return std::count_if(tasks.Shown.begin(), tasks.Shown.end(), [&](const TTaskDialog& d) {
            return d.Buttons.size() == 1 && d.Buttons[0].Result == mrReplaceFile && d.Text.find(Target) != std::string::npos;
        });
    };
    auto reasonOf = [](TKind Kind) -> std::string {
        switch (Kind) {
            case TKind::Folder: return "Is a directory";
            case TKind::Pipe: return "It is a named pipe, not a file";
            case TKind::Device: return "It is a device, not a file";
            case TKind::FolderName: return "names a folder, not a file";
            default: return {};
        }
    };
    for (const TCommand& command : commands)
        for (const TCause& cause : causes) {
            SCOPED_TRACE(std::string(command.name) + ", " + cause.why);
            std::filesystem::remove_all(D(""));
            std::filesystem::create_directories(D(""));
            tasks.Shown.clear();
            tasks.Answers.clear();
            std::string target;
            TAgentInterface* a = cause.make(target);
            ASSERT_NE(a, nullptr);
            a->SetModified(true);
            const std::string before = cause.kind == TKind::Foreign ? Bytes(target) : std::string();
            const NativeInt serial = a->Serial();
            tasks.Shown.clear();
            tasks.Answers = command.before;
            tasks.Answers.push_back(TaskDialogCancel);
            std::string error;
            try {
                command.run(a);
            } catch (const Exception& e) {
                error = e.Message();
            }
            ASSERT_EQ(List().FindAgentBySerial(serial), a);  // no window closed with its changes
            switch (cause.kind) {
                case TKind::Own:
                    EXPECT_EQ(error, "");
                    EXPECT_EQ(replaceQuestions(target), 0);
                    EXPECT_FALSE(a->Modified());
                    EXPECT_EQ(FileFormat(target), ffTiff);
                    break;
                case TKind::Foreign:
                    EXPECT_EQ(error, "");
                    EXPECT_EQ(replaceQuestions(target), 1);
                    EXPECT_EQ(Bytes(target), before);
                    EXPECT_TRUE(a->Modified());
                    // Replace saves, and then it is the document's own file
                    if (&command == &commands.front()) {
                        tasks.Answers = {mrReplaceFile};
                        SaveAgent(a, {}, ffAll);
                        EXPECT_EQ(FileFormat(target), ffTiff);
                        a->SetModified(true);
                        tasks.Shown.clear();
                        QuickSave(a);
                        EXPECT_TRUE(tasks.Shown.empty());
                        EXPECT_FALSE(a->Modified());
                    }
                    break;
                default: {
                    EXPECT_EQ(replaceQuestions(target), 0);
                    EXPECT_NE(error.find(target), std::string::npos) << error;
                    EXPECT_NE(error.find(reasonOf(cause.kind)), std::string::npos) << error;
                    EXPECT_TRUE(a->Modified());
                    struct stat st {};
                    ASSERT_EQ(::stat(target.c_str(), &st), 0);
                    EXPECT_FALSE(S_ISREG(st.st_mode));
                    if (cause.kind == TKind::FolderName) EXPECT_TRUE(std::filesystem::is_empty(target));
                }
            }
            while (List().Count() > 0) delete List().GetAgents(0);
        }

    // The commands that save under a name chosen or made: Save As and Save
    // Video As ask about any file there and refuse what is no file; Publish
    // writes beside it under a new number.
    std::filesystem::create_directories(folder.File("Movies"));
    VideoSettings::SetDefaultContainer(".mp4");
    for (TKind kind : {TKind::Foreign, TKind::Folder, TKind::Pipe, TKind::Device, TKind::FolderName})
        for (const char* command : {"Save As", "Save Video As", "Publish"}) {
            SCOPED_TRACE(std::string(command) + " " + reasonOf(kind));
            // Publish makes its file's name itself: it never ends in a delimiter
            if (kind == TKind::FolderName && std::string(command) == "Publish") continue;
            const bool movie = command[0] != 'S' || command[5] == 'V';
            TAgentInterface* a = movie ? Stack(D("run.tif"), 2) : Image(D("run.tif"));
            a->SetPrefix("Movies");
            const std::string target =
                std::string(command) == "Publish" ? folder.File("Movies/run.mp4")
                : kind == TKind::FolderName       ? folder.File("chosen/")
                                                  : folder.File(movie ? "clip.mp4" : "run.tif");
            std::filesystem::remove_all(target);
            switch (kind) {
                case TKind::FolderName: std::filesystem::create_directories(target); break;
                case TKind::Foreign: std::ofstream(target, std::ios::binary) << foreign; break;
                case TKind::Folder: std::filesystem::create_directories(target); break;
                case TKind::Pipe: ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); break;
                default: std::filesystem::create_symlink("/dev/null", target);
            }
            tasks.Shown.clear();
            tasks.Answers = {TaskDialogCancel};
            std::string error;
            try {
                if (std::string(command) == "Save As") {
                    files.Answers.push_back({{target}, 0});
                    SaveAgentAs(a);
                } else if (movie && command[5] == 'V') {
                    files.Answers.push_back({{target}, 1});
                    SaveVideoAs(a);
                } else {
                    EXPECT_TRUE(PublishMovie(a));
                }
            } catch (const Exception& e) {
                error = e.Message();
            }
            if (std::string(command) == "Publish") {
                EXPECT_EQ(error, "");
                EXPECT_TRUE(tasks.Shown.empty());
                EXPECT_TRUE(Exists(folder.File("Movies/run (2).mp4")));
                std::filesystem::remove(folder.File("Movies/run (2).mp4"));
            } else if (kind == TKind::Foreign) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(replaceQuestions(target), 1);
            } else {
                EXPECT_EQ(replaceQuestions(target), 0);
                EXPECT_NE(error.find(target), std::string::npos) << error;
                EXPECT_NE(error.find(reasonOf(kind)), std::string::npos) << error;
            }
            if (kind == TKind::Foreign) EXPECT_EQ(Bytes(target), foreign);
            else EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
            if (kind == TKind::FolderName) EXPECT_TRUE(std::filesystem::is_empty(target));
            std::filesystem::remove_all(target);
            delete a;
        }
}

TEST_F(FileCommandsTest, SaveDialogsOpenInTheDocumentsFolderElseTheLastSaveFolderElseTheDefaultOne) {
    auto slashed = [](std::string f) { return f.empty() || f.back() == '/' ? f : f + "/"; };
    const std::string userFiles = slashed(GetUserFilesFolder(false));
    std::filesystem::create_directories(folder.File("last"));
    struct TCase {
        const char* why;
        std::string document;
        std::string last;
        std::string opened;
    };
    const TCase cases[] = {
        {"the document's folder", D("a.tif"), folder.File("last/"), D("")},
        {"a capture without a folder: the last folder saved to", "Image_0001", folder.File("last/"), folder.File("last/")},
        {"nothing saved yet: the default folder, not the working one", "Image_0001", "", userFiles},
        {"a last folder that has gone", "Image_0001", folder.File("gone/"), userFiles},
        {"a document folder that has gone", folder.File("gone/a.tif"), folder.File("last/"), folder.File("last/")},
        {"a relative last folder", "Image_0001", "last/", userFiles},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.why);
        TAgentInterface* a = Image(c.document, true);
        SetLastSaveFolder(c.last);
        files.Shown.clear();
        SaveAgentAs(a);  // cancelled
        ASSERT_EQ(files.Shown.size(), 1u);
        EXPECT_EQ(slashed(files.Shown[0].Folder), c.opened);
        EXPECT_TRUE(std::filesystem::is_directory(files.Shown[0].Folder));
        delete a;
    }
    // a save through the dialog sets the folder the next one opens in
    std::filesystem::create_directories(folder.File("next"));
    TAgentInterface* a = Image("Image_0002", true);
    files.Answers.push_back({{folder.File("next/n.tif")}, 0});
    SaveAgentAs(a);
    EXPECT_EQ(LastSaveFolder(), folder.File("next/"));
    TAgentInterface* b = Image("Image_0003", true);
    files.Shown.clear();
    SaveAgentAs(b);
    EXPECT_EQ(files.Shown.at(0).Folder, folder.File("next/"));
}

// What Save answers in a child process after Prepare ran there: the message
// of the error it raised, or "saved". A child, so that a file-size limit or
// another user's rights bind the save alone.
std::string SaveInChild(TAgentInterface* Agent, const std::string& File, const std::function<void()>& Prepare) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string said = "saved";
        try {
            Prepare();
            SaveAgent(Agent, File, ffAll);
        } catch (const Exception& e) {
            said = e.Message();
        }
        const ssize_t n = ::write(out[1], said.data(), said.size());
        ::_exit(n == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + said;
    return said;
}

// Occurrences of What in Text.
std::size_t Count(const std::string& Text, const std::string& What) {
    std::size_t n = 0;
    for (std::size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1)) ++n;
    return n;
}

TEST_F(FileCommandsTest, ASaveThatFailsNamesTheFileAndTheSystemsReasonOnceAndKeepsTheOldFile) {
    TAgentInterface* a = Stack(D("a.tif"), 2);  // 12 KB of pixels
    tasks.OnExecute = [](const TTaskDialog&) { return mrReplaceFile; };
    folder.Write("d/big.tif", "the old file");
    // beyond the file-size limit: the write fails as on a full disk, with its reason
    const std::string tooLarge = SaveInChild(a, D("big.tif"), [] {
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(Count(tooLarge, D("big.tif")), 1u) << tooLarge;
    EXPECT_NE(tooLarge.find("File too large"), std::string::npos) << tooLarge;
    EXPECT_NE(tooLarge.find("has 4096 bytes"), std::string::npos) << tooLarge;  // the limit
    EXPECT_EQ(folder.Read("d/big.tif"), "the old file");

    // a full disk: a small file system of the child's own, where it may make one
    std::filesystem::create_directories(folder.File("full"));
    const std::string full = folder.File("full");
    const std::string diskFull = SaveInChild(a, folder.File("full/f.tif"), [&full] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=8k") != 0)
            throw Exception("no file system of its own");
    });
    if (diskFull == "no file system of its own") {
        std::fprintf(stderr, "a full disk is not tried: the test may not mount a small file system\n");
    } else {
        EXPECT_EQ(Count(diskFull, folder.File("full/f.tif")), 1u) << diskFull;
        EXPECT_NE(diskFull.find("No space left on device"), std::string::npos) << diskFull;
    }

    // a file made read-only: refused for every user, root too
    folder.Write("d/locked.tif", "the old file");
    ::chmod(D("locked.tif").c_str(), 0444);
    try {
        SaveAgent(a, D("locked.tif"), ffAll);
        ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
        EXPECT_EQ(Count(e.Message(), D("locked.tif")), 1u) << e.Message();
        EXPECT_NE(e.Message().find("Permission denied"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(folder.Read("d/locked.tif"), "the old file");
    EXPECT_TRUE(a->Modified());

    // a read-only folder, as a user whom its rights bind (root is not bound:
    // the child becomes nobody)
    std::filesystem::create_directories(folder.File("ro"));
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(folder.File("ro").c_str(), 0555);
    const std::string readOnly = SaveInChild(a, folder.File("ro/new.tif"), [] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) throw Exception("cannot become nobody");
    });
    ::chmod(folder.File("ro").c_str(), 0755);
    EXPECT_EQ(Count(readOnly, folder.File("ro/new.tif")), 1u) << readOnly;
    EXPECT_NE(readOnly.find("Permission denied"), std::string::npos) << readOnly;
    EXPECT_FALSE(Exists(folder.File("ro/new.tif")));
}

TEST_F(FileCommandsTest, ASaveShowsProgressLetsEventsRunAndWritesTheDocumentAsItWasWhenItBegan) {
    SetSaveProgressDelay(0);  // at once: no test waits for a time to pass
    TAgentInterface* a = Stack("/d/run.tif", 3, 2);
    auto* image = dynamic_cast<TImageAgentInterface*>(a);
    const std::vector<std::uint16_t> original(image->Image().DataAs<std::uint16_t>(),
                                              image->Image().DataAs<std::uint16_t>() + 64 * 48 * 6);
    // the program's events while the file is written: one of them replaces the
    // document's pixels (the old ones are freed at once)
    int paints = 0;
    busy.OnPaints = [&] {
        if (paints++ != 0) return;
        TArray other = TArray::Create(dtUInt16, 1, 64, 48, 3, 2);
        std::fill_n(other.DataAs<std::uint16_t>(), 64 * 48 * 6, std::uint16_t(7));
        image->SetImage(other);
    };
    SaveAgent(a, D("run.tif"), ffTiff);
    EXPECT_GT(busy.Paints, 0);
    EXPECT_EQ(busy.Paints, busy.PaintsBlocked);  // user input stayed blocked
    ASSERT_GE(status.Texts.size(), 2u);
    EXPECT_EQ(status.Texts.front().rfind("Saving: ", 0), 0u) << status.Texts.front();
    EXPECT_EQ(status.Texts.back(), "");  // cleared at the end
    EXPECT_EQ(Saves(a), 1u);
    EXPECT_EQ(a->LongName(), D("run.tif"));
    EXPECT_TRUE(a->Modified());  // the edit is not in the file
    EXPECT_EQ(image->Image().DataAs<std::uint16_t>()[0], 7);

    std::unique_ptr<TAgentInterface> back(ReadImageFile(D("run.tif"), ffTiff));
    const TArray read = dynamic_cast<TImageAgentInterface*>(back.get())->Image();
    ASSERT_EQ(read.DataSize(), std::int64_t(original.size() * 2));
    EXPECT_TRUE(std::equal(original.begin(), original.end(), read.DataAs<std::uint16_t>()));

    // a window closed while its document is written: the document stays until the file is in place
    TAgentInterface* shown = Stack("/d/shown.tif", 2);
    shown->CreateForm();
    ASSERT_TRUE(shown->Displayed());
    busy.OnPaints = [&] {
        if (shown->Displayed()) shown->CloseForm();
    };
    SaveAgent(shown, D("shown.tif"), ffTiff);
    EXPECT_EQ(FileFormat(D("shown.tif")), ffTiff);
    EXPECT_EQ(List().FindAgentByLongName("/d/shown.tif"), nullptr);  // gone with its window after the save

    // a save that fails (its folder is gone): raised here, the document as it
    // was. The folder goes before the save begins: removed from an event, the
    // writer's thread could have put the file in place before the event ran.
    std::filesystem::create_directories(D("full"));
    a->SetModified(true);
    busy.OnPaints = nullptr;
    std::filesystem::remove_all(D("full"));
    EXPECT_ANY_THROW(SaveAgent(a, D("full/x.tif"), ffTiff));
    EXPECT_TRUE(a->Modified());
    EXPECT_EQ(a->LongName(), D("run.tif"));
    EXPECT_EQ(Saves(a), 1u);
}

// A stack of several slices of the save's preparation (8 MiB each): 20 MiB of
// 16-bit samples, the first pixel 1000, the others 500..3499.
TArray LargeStack() {
    TArray pixels = TArray::Create(dtUInt16, 1, 1024, 1024, 5, 2);
    auto* p = pixels.DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < pixels.PixelCount(); ++i) p[i] = std::uint16_t(500 + (i * 7919) % 3000);
    p[0] = 1000;
    return pixels;
}

// The temporary file of a save into Folder, while there is one: empty until
// the writer begins. The save's thread may rename it away between the listing
// and the look at its size: then the writer has finished.
bool SaveNotBegun(const std::string& Folder) {
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        if (e.path().filename().string().rfind(".kelvra-", 0) == 0) {
            std::error_code gone;
            const std::uintmax_t size = e.file_size(gone);
            return !gone && size == 0;
        }
    return false;
}

TEST_F(FileCommandsTest, ALargeSaveRunsTheEventsWhileItIsPreparedAndWritesWhatTheWriterWrites) {
    SetSaveProgressDelay(0);   // the events at every step: no test waits for a time to pass
    SetTiffCompatibility(true);  // the scan over every sample for the stretch's levels
    SetTiffShiftToScale(false);
    struct TRestore {
        ~TRestore() { SetTiffCompatibility(false); }
    } restore;
    TAgentInterface* a = Image("/d/big.tif");
    auto* image = dynamic_cast<TImageAgentInterface*>(a);
    image->SetImage(LargeStack());
    const TArray pixels = image->Image();
    const std::vector<std::uint16_t> original(pixels.DataAs<std::uint16_t>(),
                                              pixels.DataAs<std::uint16_t>() + pixels.DataSize() / 2);

    // The file as the writer writes it from the document: the first pixel
    // stretched from the extrema, the levels in a copy of the tree.
    {
        Owned expected(pixels.DupCopy());
        ASSERT_TRUE(StretchCompatibilityPixel(expected.a, 500, 3499));
        std::unique_ptr<TXmlNode, void (*)(PXmlNode)> tree(XmlCloneNode(a->XmlData()), XmlFreeNode);
        PXmlNode levels = XmlAddNode(tree.get(), "compatibility");
        XmlAddNode(levels, "black", "500");
        XmlAddNode(levels, "white", "3499");
        auto stream = OpenWriteStream(ffTiff, D("expected.tif"));
        auto writer = CreateImageWriter(ffTiff, stream.get());
        writer->SetImage(expected.a);
        writer->SetPalette(TArray());
        writer->SetXmlData(tree.get());
        writer->SetDPI(TiffDpi());
        writer->WriteAll();
        writer.reset();
        stream->Commit();
    }

    // the events that run before the writer has written a byte, with the status then
    std::vector<std::string> preparing;
    busy.OnPaints = [&] {
        if (SaveNotBegun(D(""))) preparing.push_back(status.Texts.empty() ? "" : status.Texts.back());
    };
    SaveAgent(a, D("big.tif"), ffTiff);
    // 20 MiB read for the levels, then copied, 8 MiB at a time: two turns
    // each, the scan a third of the work and the copy another
    ASSERT_GE(preparing.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(preparing.begin(), preparing.begin() + 4),
              (std::vector<std::string>{"Saving: 13%", "Saving: 26%", "Saving: 46%", "Saving: 60%"}));
    EXPECT_EQ(busy.Paints, busy.PaintsBlocked);
    EXPECT_EQ(status.Texts.back(), "");
    EXPECT_FALSE(a->Modified());
    EXPECT_EQ(Saves(a), 1u);
    EXPECT_EQ(folder.Read("d/big.tif"), folder.Read("d/expected.tif"));
    EXPECT_TRUE(std::equal(original.begin(), original.end(), image->Image().DataAs<std::uint16_t>()))
        << "the document's own pixels never change";
    EXPECT_EQ(XmlFindNode(a->XmlData(), "compatibility"), nullptr);

    // other formats take the same way: the events run while the copy is made
    for (const auto& [name, fid] : {std::pair{"big.qxml", ffXml}, std::pair{"big.btf", ffBigTiff}}) {
        SCOPED_TRACE(name);
        preparing.clear();
        a->SetModified(true);
        SaveAgent(a, D(name), fid);
        EXPECT_GE(preparing.size(), 2u);
        std::unique_ptr<TAgentInterface> back(ReadImageFile(D(name), fid));
        const TArray read = dynamic_cast<TImageAgentInterface*>(back.get())->Image();
        ASSERT_EQ(read.DataSize(), std::int64_t(original.size() * 2));
        EXPECT_TRUE(std::equal(original.begin(), original.end(), read.DataAs<std::uint16_t>()));
    }

    // without the memory for a copy the file is written in one step from the
    // document's own data: no events meanwhile (nor a scan for a stretch,
    // which needs a copy)
    SetTiffCompatibility(false);
    const int paints = busy.Paints;
    a->SetModified(true);
    SetMemoryStatusSource([] { return TMemoryStatus{1 << 30, 16 << 20}; });
    SaveAgent(a, D("tight.tif"), ffTiff);
    SetMemoryStatusSource({});
    EXPECT_EQ(busy.Paints, paints);
    EXPECT_FALSE(a->Modified());
    TArray read;
    PXmlNode tree = nullptr;
    {
        auto stream = OpenReadStream(ffTiff, D("tight.tif"));
        auto reader = CreateImageReader(ffTiff, stream.get());
        reader->Identify();
        reader->ReadData();
        read = reader->Image();
        tree = reader->XmlData();
    }
    EXPECT_TRUE(std::equal(original.begin(), original.end(), read.DataAs<std::uint16_t>()));
    EXPECT_EQ(XmlFindNode(tree, "compatibility"), nullptr);
    read.FreeData();
    XmlFreeNode(tree);
}

TEST_F(FileCommandsTest, AnEditWhileASaveIsPreparedStartsItAgainAndTheFileHoldsOneState) {
    SetSaveProgressDelay(0);
    TAgentInterface* a = Image("/d/edited.tif");
    auto* image = dynamic_cast<TImageAgentInterface*>(a);
    image->SetImage(LargeStack());
    const std::int64_t samples = image->Image().DataSize() / 2;
    auto fill = [&](std::uint16_t v) {
        TArray pixels = image->Image();
        std::fill_n(pixels.DataAs<std::uint16_t>(), samples, v);
        image->SetImage(pixels);  // the same memory, changed in place: the document is modified
    };
    auto readBack = [&](const std::string& Name) {
        std::unique_ptr<TAgentInterface> back(ReadImageFile(Name, ffTiff));
        const TArray read = dynamic_cast<TImageAgentInterface*>(back.get())->Image();
        return std::vector<std::uint16_t>(read.DataAs<std::uint16_t>(), read.DataAs<std::uint16_t>() + samples);
    };

    // the pixels replaced once while they are copied (the old ones freed at once):
    // the copy begins again, from the new pixels
    int turns = 0;
    busy.OnPaints = [&] {
        if (++turns != 2) return;
        TArray other = TArray::Create(dtUInt16, 1, 1024, 1024, 5, 2);
        std::fill_n(other.DataAs<std::uint16_t>(), samples, std::uint16_t(7));
        image->SetImage(other);
    };
    SaveAgent(a, D("edited.tif"), ffTiff);
    EXPECT_EQ(readBack(D("edited.tif")), std::vector<std::uint16_t>(std::size_t(samples), 7));
    EXPECT_TRUE(a->Modified()) << "edited while it was saved";
    EXPECT_EQ(Saves(a), 1u);

    // changed in place at every turn of the events: after two new beginnings
    // the copy is made without events; the file holds the pixels of one moment
    std::uint16_t value = 100;
    fill(value);
    busy.OnPaints = [&] { fill(++value); };
    SaveAgent(a, D("edited.tif"), ffTiff);
    const std::vector<std::uint16_t> read = readBack(D("edited.tif"));
    EXPECT_EQ(read, std::vector<std::uint16_t>(std::size_t(samples), read.front()));
    EXPECT_GE(read.front(), 102) << "begun again twice";
    EXPECT_LT(read.front(), value);
    EXPECT_TRUE(a->Modified());
}

TEST_F(FileCommandsTest, SaveToDefaultFolderTwiceNumbersTheSecondFile) {
    TAgentInterface* a = Image("Image_0001.tif", true);
    a->SetPrefix("Cells");
    ASSERT_TRUE(SaveToDefaultFolder(a));
    EXPECT_EQ(FileFormat(folder.File("Cells/Image_0001.tif")), ffTiff);
    EXPECT_EQ(a->LongName(), folder.File("Cells/Image_0001.tif"));
    ASSERT_TRUE(SaveToDefaultFolder(a));
    EXPECT_EQ(FileFormat(folder.File("Cells/Image_0001 (2).tif")), ffTiff);
    EXPECT_EQ(Saves(a), 2u);
    EXPECT_EQ(a->ItemName(), "Image_0001 (2)");

    TAgentInterface* b = Image("b.tif", true);
    b->SetPrefix("../escape");  // no single folder name: the user folder itself
    ASSERT_TRUE(SaveToDefaultFolder(b));
    EXPECT_EQ(FileFormat(folder.File("b.tif")), ffTiff);
    SetAutoSubFolders(false);
    TAgentInterface* c = Image("c.tif", true);
    c->SetPrefix("Cells");
    ASSERT_TRUE(SaveToDefaultFolder(c));
    EXPECT_EQ(FileFormat(folder.File("c.tif")), ffTiff);
    EXPECT_FALSE(Exists(folder.File("Cells/c.tif")));

    EXPECT_FALSE(SaveToDefaultFolder(nullptr));
    TAgent plain(nullptr);  // cannot be saved
    EXPECT_FALSE(SaveToDefaultFolder(&plain));
}

// A name at the file system's limit (255 bytes with ".tif"): the number of
// the second file takes the place of the base name's last characters, never
// half of a UTF-8 character.
TEST_F(FileCommandsTest, SaveToDefaultFolderNumbersANameAtTheLengthLimit) {
    SetAutoSubFolders(false);
    struct Case {
        std::string Base, Second;
    };
    const std::string accents = std::string(246, 'y') + "\xC3\xA9\xC3\xA9z";  // 251 bytes, the cut inside an "é"
    for (const Case& c : {Case{std::string(251, 'x'), std::string(247, 'x') + " (2).tif"},
                          Case{accents, std::string(246, 'y') + " (2).tif"}}) {
        SCOPED_TRACE(c.Base.substr(0, 1));
        TAgentInterface* a = Image(c.Base + ".tif", true);
        ASSERT_TRUE(SaveToDefaultFolder(a));
        EXPECT_EQ(FileFormat(folder.File(c.Base + ".tif")), ffTiff);
        ASSERT_TRUE(SaveToDefaultFolder(a));
        EXPECT_EQ(Saves(a), 2u);
        EXPECT_EQ(a->LongName(), folder.File(c.Second));
        EXPECT_EQ(FileFormat(folder.File(c.Second)), ffTiff);
    }
}

TEST_F(FileCommandsTest, TheQuestionsCarryTheirTextsAndAnswers) {
    TAgentInterface* a = Image("/d/cells.tif");
    tasks.Answers = {mrSave, TaskDialogCancel, TaskDialogNotShown, mrDontSave};
    EXPECT_EQ(QuerySaveChanges(a, true), mrSave);
    EXPECT_EQ(QuerySaveChanges(a, true), mrCancelled);
    EXPECT_EQ(QuerySaveChanges(a, true), mrCancelled);
    EXPECT_EQ(QuerySaveChanges(a, false), mrDontSave);
    EXPECT_EQ(QuerySaveChanges(nullptr, true), mrCancelled);
    ASSERT_EQ(tasks.Shown.size(), 4u);
    const TTaskDialog& q = tasks.Shown[0];
    EXPECT_EQ(q.Caption, "cells.tif");
    EXPECT_EQ(q.Title, "Save changes?");
    EXPECT_EQ(q.Text, "Do you want to save changes to\r\ncells.tif?");
    EXPECT_EQ(q.MainIcon, TTaskDialogIcon::Warning);
    ASSERT_EQ(q.Buttons.size(), 2u);
    EXPECT_EQ(q.Buttons[0].Caption, "Save");
    EXPECT_EQ(q.Buttons[0].Result, mrSave);
    EXPECT_EQ(q.Buttons[1].Caption, "Don't Save");
    EXPECT_TRUE(q.CancelButton && q.AllowCancellation);
    EXPECT_EQ(q.DefaultButton, TaskDialogCancel);
    EXPECT_FALSE(tasks.Shown[3].CancelButton || tasks.Shown[3].AllowCancellation);

    tasks.Shown.clear();
    tasks.Answers = {mrAskFirst};
    EXPECT_EQ(QueryUnsavedData(), mrAskFirst);
    const TTaskDialog& u = tasks.Shown[0];
    EXPECT_EQ(u.Caption, "Unsaved Data");
    EXPECT_EQ(u.Title, "Data has changed and may need to be saved");
    EXPECT_TRUE(u.UseCommandLinks && u.CancelButton && u.AllowCancellation);
    ASSERT_EQ(u.Buttons.size(), 3u);
    EXPECT_EQ(u.Buttons[0].Caption, "Save All");
    EXPECT_EQ(u.Buttons[0].Result, mrSaveAll);
    EXPECT_EQ(u.Buttons[1].Note, "Ask me whether to save each file before closing it");
    EXPECT_EQ(u.Buttons[2].Note, "Close all files without saving - you will lose any changes\r\nyou have made");
    EXPECT_EQ(QueryUnsavedData(), mrCancelled);  // not shown
}

TEST_F(FileCommandsTest, QueryCloseAllFollowsTheAnswer) {
    // a window that closes frees its document unless it is held: a and b
    // are held so that the answers can be followed on them, c is not
    TAgentInterface* a = Image(D("a.tif"));
    TAgentInterface* b = Image(D("b.tif"));
    TAgentInterface* c = Image(D("c.tif"));
    a->Lock();
    b->Lock();
    b->SetModified(false);
    c->CreateForm();
    auto show = [&] {
        a->CreateForm();
        b->CreateForm();
        ASSERT_TRUE(a->Displayed() && b->Displayed());
    };
    show();

    tasks.Answers = {TaskDialogCancel};
    EXPECT_EQ(QueryCloseAll(), mrCancelled);  // nothing happens
    EXPECT_TRUE(a->Modified());
    EXPECT_EQ(Saves(a), 0u);
    EXPECT_TRUE(a->Displayed());

    tasks.Answers = {mrSaveAll};
    EXPECT_EQ(QueryCloseAll(), mrSaveAll);
    EXPECT_FALSE(a->Displayed() || b->Displayed());
    EXPECT_EQ(Saves(a), 1u);
    EXPECT_EQ(FileFormat(D("a.tif")), ffTiff);
    EXPECT_EQ(Saves(b), 0u);
    EXPECT_FALSE(Exists(D("b.tif")));
    EXPECT_FALSE(a->Modified());
    EXPECT_EQ(FileFormat(D("c.tif")), ffTiff);  // saved before its window went with it
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(List().FindAgentByLongName(D("c.tif")), nullptr);

    // "Ask me first": every question offers Cancel, and a Cancel at the
    // second leaves both documents as they were (the first one's answer too)
    show();
    a->SetModified(true);
    b->SetModified(true);
    tasks.Shown.clear();
    tasks.Answers = {mrAskFirst, mrDontSave, TaskDialogCancel};
    EXPECT_EQ(QueryCloseAll(), mrCancelled);
    ASSERT_EQ(tasks.Shown.size(), 3u);
    EXPECT_TRUE(tasks.Shown[1].CancelButton && tasks.Shown[2].CancelButton);
    EXPECT_TRUE(a->Displayed() && b->Displayed());
    EXPECT_TRUE(a->Modified() && b->Modified());
    EXPECT_EQ(Saves(a), 1u);

    // answered for each: saved or forgotten, then closed
    tasks.Answers = {mrAskFirst, mrSave, mrDontSave};
    EXPECT_EQ(QueryCloseAll(), mrAskFirst);
    EXPECT_FALSE(a->Displayed() || b->Displayed());
    EXPECT_FALSE(a->Modified() || b->Modified());
    EXPECT_EQ(Saves(a), 2u);
    EXPECT_EQ(Saves(b), 0u);

    show();
    a->SetModified(true);
    tasks.Answers = {mrDontSave};
    EXPECT_EQ(QueryCloseAll(), mrDontSave);
    EXPECT_FALSE(a->Modified());
    EXPECT_EQ(Saves(a), 2u);

    show();
    tasks.Shown.clear();
    EXPECT_EQ(QueryCloseAll(), mrDontSave);  // nothing modified: no question
    EXPECT_TRUE(tasks.Shown.empty());
    EXPECT_FALSE(a->Displayed());
}

TEST_F(FileCommandsTest, SaveAllModifiedSavesUnnamedDocumentsUnderTheirOwnNames) {
    TAgentInterface* a = Image(folder.File("Image_0001.tif"), true);
    TAgentInterface* b = Image(D("b.tif"));
    b->SetModified(false);
    SaveAllModified();
    EXPECT_EQ(Saves(a), 1u);
    EXPECT_EQ(FileFormat(folder.File("Image_0001.tif")), ffTiff);
    EXPECT_EQ(Saves(b), 0u);
    EXPECT_FALSE(Exists(D("b.tif")));
    EXPECT_TRUE(files.Shown.empty());

    // a capture whose name has no folder goes into the default folder, not the working one
    TAgentInterface* c = Image("Capture_0003", true);
    c->SetItemName("Capture_0003");
    SaveAllModified();
    EXPECT_EQ(Saves(c), 1u);
    EXPECT_EQ(FileFormat(folder.File("Capture_0003.tif")), ffTiff);
    EXPECT_FALSE(std::filesystem::exists("Capture_0003.tif"));
}

TEST_F(FileCommandsTest, SaveAllModifiedSavesTheOthersPastAFailingDocumentThenRaises) {
    TAgentInterface* a = Image(D("a.tif"));
    TAgentInterface* b = Image(folder.File("gone/b.tif"));  // its folder has vanished
    TAgentInterface* c = Image(D("c.tif"));
    EXPECT_THROW(SaveAllModified(), Exception);
    EXPECT_FALSE(a->Modified());
    EXPECT_TRUE(b->Modified());
    EXPECT_FALSE(c->Modified());
    EXPECT_EQ(FileFormat(D("a.tif")), ffTiff);
    EXPECT_EQ(FileFormat(D("c.tif")), ffTiff);
    EXPECT_EQ(Saves(c), 1u);
    EXPECT_EQ(busy.Depth, 0);
}

// ---- movies ----------------------------------------------------------------------

TEST(LimitVideoSize, ScalesTallFramesToAnEvenWidth) {
    struct {
        std::int32_t limit;
        TPoint in, out;
    } cases[] = {
        {480, {1280, 960}, {640, 480}}, {480, {1280, 720}, {854, 480}}, {0, {1280, 960}, {1280, 960}},
        {-5, {1280, 960}, {1280, 960}}, {960, {1280, 960}, {1280, 960}}, {480, {1, 10000}, {2, 480}},
        {480, {641, 481}, {640, 480}},
    };
    for (const auto& c : cases) {
        SetMaxResolution(c.limit);
        const TPoint r = LimitVideoSize(c.in);
        EXPECT_EQ(r.x, c.out.x) << c.in.x << "x" << c.in.y << " @" << c.limit;
        EXPECT_EQ(r.y, c.out.y);
    }
    SetMaxResolution(0);
}

TEST_F(FileCommandsTest, MoviesNeedTwoFramesANameAndAMovieFormat) {
    TAgentInterface* single = Stack("/d/one.tif", 1);
    auto code = [](auto&& f) {
        try {
            f();
        } catch (const EFileError& e) {
            return e.Code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { WriteVideoFile(single, folder.File("one.mp4"), ffMpeg); }), 114);
    EXPECT_EQ(code([&] { SaveVideoAs(single); }), 114);
    EXPECT_TRUE(files.Shown.empty());
    EXPECT_EQ(code([&] { PublishMovie(single); }), 114);

    TAgentInterface* stack = Stack("/d/two.tif", 2);
    EXPECT_THROW(WriteVideoFile(stack, "", ffMpeg), EVideoError);
    EXPECT_EQ(code([&] { WriteVideoFile(stack, "", ffMpeg); }), 14);
    EXPECT_EQ(code([&] { WriteVideoFile(stack, folder.File("x.tif"), ffTiff); }), 9);

    TAgent plain(&List());
    WriteVideoFile(&plain, folder.File("p.mp4"), ffMpeg);  // no image document: nothing
    EXPECT_FALSE(PublishMovie(&plain));
    EXPECT_EQ(busy.Depth, 0);
    EXPECT_EQ(busy.Blocks, 0);
}

TEST_F(FileCommandsTest, AMovieIsWrittenWithProgressWhileInputIsBlocked) {
    TAgentInterface* stack = Stack("/d/run.tif", 3, 2);  // z × t = 6 frames
    SetMaxResolution(24);
    WriteVideoFile(stack, folder.File("run.mp4"), ffMpeg);
    const TMovieInfo info = ProbeMovie(folder.File("run.mp4"));
    EXPECT_EQ(info.Width, 32);
    EXPECT_EQ(info.Height, 24);
    EXPECT_EQ(info.Frames, 6);

    ASSERT_GE(status.Texts.size(), 2u);
    EXPECT_EQ(status.Texts.back(), "");  // cleared at the end
    bool sawPercent = false;
    for (const auto& t : status.Texts) sawPercent = sawPercent || (t.rfind("Encoding: ", 0) == 0 && t.back() == '%');
    EXPECT_TRUE(sawPercent);
    EXPECT_GT(busy.Paints, 0);
    EXPECT_EQ(busy.Paints, busy.PaintsBlocked);  // every paint came while input was blocked
    EXPECT_EQ(busy.Kinds, std::vector<TBusyCursorKind>{TBusyCursorKind::HourGlass});
    EXPECT_FALSE(stack->Locked());
    EXPECT_TRUE(stack->Modified());  // a movie changes nothing of the document
}

TEST_F(FileCommandsTest, SaveVideoAsAndPublishMovieNameTheirFiles) {
    TAgentInterface* stack = Stack(D("run.tif"), 2);
    stack->SetPrefix("Movies");
    VideoSettings::SetDefaultContainer(".avi");
    files.Answers.push_back({{folder.File("clip")}, 0});
    files.Answers.front().FilterIndex = 3;  // MP4, AVI, QuickTime
    EXPECT_TRUE(SaveVideoAs(stack));
    ASSERT_EQ(files.Shown.size(), 1u);
    const TFileDialog& d = files.Shown[0];
    EXPECT_EQ(d.Title, "Save Video As");
    ASSERT_EQ(d.Filters.size(), 3u);
    EXPECT_EQ(d.Filters[d.FilterIndex - 1].Mask, "*.avi");  // the DefaultContainer
    EXPECT_EQ(d.Folder, D(""));
    EXPECT_EQ(ProbeMovie(folder.File("clip.mov")).Frames, 2);
    EXPECT_EQ(LastSaveFolder(), folder.Path() + "/");

    ASSERT_TRUE(PublishMovie(stack));
    ASSERT_TRUE(PublishMovie(stack));
    EXPECT_EQ(ProbeMovie(folder.File("Movies/run.avi")).Frames, 2);
    EXPECT_EQ(ProbeMovie(folder.File("Movies/run (2).avi")).Frames, 2);
    VideoSettings::SetDefaultContainer(".mp4");

    EXPECT_FALSE(SaveVideoAs(stack));  // cancelled: no movie
    EXPECT_EQ(files.Shown.size(), 2u);

    SetUseOldDialogs(true);  // no classic movie dialog
    EXPECT_FALSE(SaveVideoAs(stack));
    EXPECT_EQ(files.Shown.size(), 2u);
}

// ---- opening ---------------------------------------------------------------------

TEST_F(FileCommandsTest, ValidateOpenRequestRefusesAndCompletes) {
    auto code = [](std::string name, TFormatId fid) {
        try {
            ValidateOpenRequest(name, fid);
        } catch (const EFileError& e) {
            return e.Code();
        }
        return 0;
    };
    EXPECT_EQ(code("/d/100%.tif", ffAll), 14);
    EXPECT_EQ(code("/d/a.unknown", ffAll), 10);
    EXPECT_EQ(code("/d/a", ffAll), 10);
    EXPECT_EQ(code("/d/a.dat", ffAll), 13);  // raw data is written only
    EXPECT_EQ(code("/d/a.tif", ffCsv), 13);
    std::string name = "/d/a.TIF";
    TFormatId fid = ffAll;
    ValidateOpenRequest(name, fid);
    EXPECT_EQ(fid, ffTiff);
    EXPECT_EQ(name, "/d/a.TIF");
    name = "/d/b.bmp";
    fid = ffPng;  // the format given is kept, and no extension added
    ValidateOpenRequest(name, fid);
    EXPECT_EQ(name, "/d/b.bmp");
    EXPECT_EQ(fid, ffPng);
}

TEST_F(FileCommandsTest, OpenImageFileReadsADocumentAndAnnouncesIt) {
    Owned pixels(dtUInt8, 1, 5, 4);
    for (int i = 0; i < 20; ++i) pixels.b()[i] = std::uint8_t(i * 9);
    WriteImage(folder.File("img.png"), ffPng, pixels.a);

    OpenImageFile(folder.File("img.png"), ffAll, true);
    ASSERT_EQ(List().Count(), 1);
    TAgentInterface* a = List().GetAgents(0);
    EXPECT_EQ(a->LongName(), folder.File("img.png"));
    EXPECT_EQ(a->FormatId(), ffPng);
    EXPECT_FALSE(a->Modified());
    EXPECT_EQ(opened.Seen, std::vector<TAgentInterface*>{a});
    EXPECT_TRUE(a->Displayed());  // shown in a window of its own
    ASSERT_EQ(windows.Bound.size(), 1u);
    EXPECT_EQ(windows.Bound.begin()->second, a);
    const TArray image = dynamic_cast<TImageAgentInterface*>(a)->Image();
    ASSERT_EQ(image.DataSize(), 20);
    EXPECT_EQ(std::memcmp(image.Data(), pixels.b(), 20), 0);
    EXPECT_EQ(busy.Kinds, std::vector<TBusyCursorKind>{TBusyCursorKind::AppStart});
    EXPECT_TRUE(errors.empty());
}

// A classic TIFF file of 2 × 1 grey 8-bit pages, each page's photometric
// interpretation as given (0: white is zero, 1: black is zero).
std::string PagesTiff(const std::vector<std::uint16_t>& Photometric) {
    std::string b = std::string("II*\0", 4);
    auto u16 = [&](std::uint32_t v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const std::uint32_t n = std::uint32_t(Photometric.size()), ifd = 2 + 8 * 12 + 4;
    u32(8);
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t data = 8 + n * ifd + 2 * k;
        u16(8);
        for (auto [tag, type, value] : std::vector<std::array<std::uint32_t, 3>>{
                 {256, 3, 2}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, Photometric[k]}, {273, 4, data},
                 {278, 3, 1}, {279, 4, 2}}) {
            u16(tag), u16(type), u32(1);
            type == 3 ? (u16(value), u16(0)) : u32(value);
        }
        u32(k + 1 < n ? 8 + (k + 1) * ifd : 0);
    }
    for (std::uint32_t k = 0; k < n; ++k) b += char(10 + k), b += char(20 + k);
    return b;
}

// The pages of the file at Name, by the reader that opens it.
std::int64_t PagesOf(const std::string& Name) {
    std::int64_t pages = 0;
    std::unique_ptr<TAgentInterface> a(ReadImageFile(Name, ffTiff, &pages));
    const std::int64_t frames = dynamic_cast<TImageAgentInterface*>(a.get())->Image().FrameCount();
    return std::max(pages, frames);
}

// A file of which the reader takes only the first of four pages (the others
// differ from it) opens with a message that says so; saving over it asks
// first, and no answer but Replace loses a page.
TEST_F(FileCommandsTest, AFileReadInPartIsNeverReplacedWithoutAQuestion) {
    const std::string file = folder.File("mixed.tif");
    std::ofstream(file, std::ios::binary) << PagesTiff({1, 0, 1, 0});
    ASSERT_EQ(PagesOf(file), 4);
    OpenImageFile(file, ffAll, false);
    ASSERT_EQ(List().Count(), 1);
    TAgentInterface* a = List().GetAgents(0);
    EXPECT_EQ(dynamic_cast<TImageAgentInterface*>(a)->Image().FrameCount(), 1);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(tasks.Shown[0].Title, "Not every page of the file was read");
    EXPECT_EQ(tasks.Shown[0].Text, "Only 1 of the 4 pages of \"" + file +
                                       "\" were read: the other pages differ from the first in size, samples or "
                                       "compression. Saving over this file asks first, since it would lose them.");
    EXPECT_EQ(tasks.Shown[0].MainIcon, TTaskDialogIcon::Warning);
    EXPECT_TRUE(errors.empty());

    // cancelled, or no one to ask: nothing is saved
    a->SetModified(true);
    for (int answer : {TaskDialogCancel, TaskDialogNotShown}) {
        tasks.Shown.clear();
        tasks.Answers = {answer};
        QuickSave(a);
        ASSERT_EQ(tasks.Shown.size(), 1u);
        EXPECT_EQ(tasks.Shown[0].Title, "Replace a file of which not every page was read?");
        EXPECT_EQ(tasks.Shown[0].Text,
                  "\"" + file + "\" holds 4 pages, of which 1 were read. Replacing it loses the pages that were not read.");
        EXPECT_EQ(tasks.Shown[0].DefaultButton, TaskDialogCancel);
        EXPECT_EQ(Saves(a), 0u);
        EXPECT_TRUE(a->Modified());
        EXPECT_EQ(PagesOf(file), 4);
    }
    // saved under a new name: the file keeps its pages, and the new file asks nothing
    tasks.Shown.clear();
    tasks.Answers = {mrSaveAsNewFile};
    QuickSave(a);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(tasks.Shown[0].Buttons.at(1).Note,
              "The data is saved as \"" + folder.File("mixed (2).tif") + "\"; the file keeps all its pages");
    EXPECT_EQ(a->LongName(), folder.File("mixed (2).tif"));
    EXPECT_FALSE(a->Modified());
    EXPECT_EQ(PagesOf(file), 4);
    EXPECT_EQ(PagesOf(folder.File("mixed (2).tif")), 1);
    QuickSave(a);
    EXPECT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(Saves(a), 2u);

    // a Save As back onto the file asks too; Replace replaces it, once
    tasks.Answers = {mrReplaceFile};
    SaveAgent(a, file, ffTiff);
    EXPECT_EQ(tasks.Shown.size(), 2u);
    EXPECT_EQ(PagesOf(file), 1);
    SaveAgent(a, file, ffTiff);
    EXPECT_EQ(tasks.Shown.size(), 2u);
    EXPECT_EQ(Saves(a), 4u);
}

TEST_F(FileCommandsTest, ANameClashOffersRenameReplaceOrNothing) {
    Owned pixels(dtUInt8, 1, 4, 4);
    WriteImage(folder.File("img.tif"), ffTiff, pixels.a);
    OpenImageFile(folder.File("img.tif"), ffAll, false);
    ASSERT_EQ(List().Count(), 1);
    TAgentInterface* first = List().GetAgents(0);

    tasks.Answers = {mrOpenRename};
    OpenImageFile(folder.File("img.tif"), ffAll, false);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    const TTaskDialog& d = tasks.Shown[0];
    EXPECT_EQ(d.Caption, "Open");
    EXPECT_EQ(d.Title, "There is already a file open with that name");
    EXPECT_EQ(d.Text, "You can replace the existing data, or rename the file and keep both");
    EXPECT_EQ(d.MainIcon, TTaskDialogIcon::None);
    EXPECT_TRUE(d.UseCommandLinks && d.CancelButton && d.AllowCancellation);
    EXPECT_EQ(d.DefaultButton, TaskDialogCancel);
    ASSERT_EQ(d.Buttons.size(), 3u);
    EXPECT_EQ(d.Buttons[0].Result, mrOpenReplace);
    EXPECT_EQ(d.Buttons[0].Caption, "Open and Replace");
    EXPECT_EQ(d.Buttons[1].Note, "The file you are opening will be opened as \"img(2)\"");
    EXPECT_EQ(d.Buttons[2].Caption, "Don't open");
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().GetAgents(1)->LongName(), folder.File("img(2).tif"));

    // cancelled, refused or not shown: nothing opens
    tasks.Answers = {TaskDialogCancel, mrDontOpen, TaskDialogNotShown};
    for (int i = 0; i < 3; ++i) OpenImageFile(folder.File("img.tif"), ffAll, false);
    EXPECT_EQ(List().Count(), 2);

    // replaced: the old document goes once the new one is read
    const NativeInt oldSerial = first->Serial();
    tasks.Answers = {mrOpenReplace};
    OpenImageFile(folder.File("img.tif"), ffAll, false);
    EXPECT_EQ(List().FindAgentBySerial(oldSerial), nullptr);
    TAgentInterface* replacement = List().FindAgentByLongName(folder.File("img.tif"));
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(List().Count(), 2);

    // a locked document cannot be replaced
    replacement->Lock();
    tasks.Shown.clear();
    tasks.Answers = {mrDontOpen};
    OpenImageFile(folder.File("img.tif"), ffAll, false);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(tasks.Shown[0].Text, "Click to open the file and rename the data");
    ASSERT_EQ(tasks.Shown[0].Buttons.size(), 2u);
    EXPECT_EQ(tasks.Shown[0].Buttons[0].Result, mrOpenRename);
    EXPECT_EQ(tasks.Shown[0].Buttons[0].Note, "The file you are opening will be opened as \"img(3)\"");
    EXPECT_EQ(List().Count(), 2);
}

TEST_F(FileCommandsTest, ARenamedDocumentTakesNoNameOfAnExistingFile) {
    Owned pixels(dtUInt8, 1, 4, 4);
    Owned other(dtUInt16, 1, 2, 2);
    WriteImage(folder.File("img.tif"), ffTiff, pixels.a);
    WriteImage(folder.File("img(2).tif"), ffTiff, other.a);  // someone else's file
    const std::string otherBytes = folder.Read("img(2).tif");
    OpenImageFile(folder.File("img.tif"), ffAll, false);
    tasks.Answers = {mrOpenRename};
    OpenImageFile(folder.File("img.tif"), ffAll, false);
    ASSERT_EQ(tasks.Shown.size(), 1u);
    EXPECT_EQ(tasks.Shown[0].Buttons[1].Note, "The file you are opening will be opened as \"img(3)\"");
    TAgentInterface* renamed = List().FindAgentByLongName(folder.File("img(3).tif"));
    ASSERT_NE(renamed, nullptr);
    renamed->SetModified(true);
    QuickSave(renamed);
    EXPECT_TRUE(folder.Read("img(2).tif") == otherBytes);
    EXPECT_EQ(FileFormat(folder.File("img(3).tif")), ffTiff);
}

// Every failure to open a file, in every format, names the file once; a
// folder, a pipe or a device says what it is, a missing one the system's
// reason, and a TIFF, PNG, JPEG, BMP or QXML file cut short that it ends too
// early; a damaged QXML file says which element failed, where and why, and
// a damaged header of any format what is wrong with it.
TEST_F(FileCommandsTest, EveryOpenErrorNamesTheFileAndTheReason) {
    Owned pixels(dtUInt16, 1, 64, 48);
    for (std::int64_t i = 0; i < 64 * 48; ++i) pixels.a.DataAs<std::uint16_t>()[i] = std::uint16_t(i * 977);
    Owned bytes8(dtUInt8, 1, 64, 48);
    for (const char* ext : {".tif", ".png", ".jpg", ".bmp", ".qxml"}) {
        const std::string whole = folder.File(std::string("whole") + ext);
        const TFormatId fid = server->Formats()->FormatId(whole);
        WriteImage(whole, fid, fid == ffTiff || fid == ffXml ? pixels.a : bytes8.a);
        const std::string all = Bytes(whole);
        struct TCase {
            std::string file, reason;
        };
        std::vector<TCase> cases;
        for (std::size_t keep : {all.size() / 2, std::size_t(16)}) {
            const std::string cut = folder.File("cut" + std::to_string(keep) + ext);
            folder.Write(GetFileName(cut), all.substr(0, keep));
            // a file that ends before its data says so
            std::string reason;
            if (fid == ffTiff && keep > 16) reason = "Error reading file: the file's " + std::to_string(keep) + " bytes cannot hold the";
            if (fid == ffTiff && keep == 16) reason = "Invalid image file: the file ends after 16 bytes";
            if (fid == ffPng) reason = "Invalid image file: the file ends before its data does";
            if (fid == ffJpeg) reason = "Error reading file: the file ends before its image does";
            if (fid == ffBitmap && keep == 16) reason = "Invalid image file: the file ends after 16 bytes";
            if (fid == ffBitmap && keep > 16) reason = "File is too small to contain image";
            if (fid == ffXml && keep == 16)
                reason = "Invalid QXML file: the file ends after 16 bytes (XML syntax error in line 1: the document "
                         "ends inside a processing instruction)";
            // the tree read up to the cut, whose image is not whole
            if (fid == ffXml && keep > 16)
                reason = "Invalid image found in QXML file: the datatype, the size or the data of its <image> "
                         "cannot be read; the text from line ";
            cases.push_back({cut, reason});
        }
        // bytes of no image at all, and a bitmap header that is damaged
        folder.Write(std::string("garbage") + ext, std::string(64, 'x'));
        cases.push_back({folder.File(std::string("garbage") + ext), fid == ffTiff   ? "Invalid image file: the file does not begin with a TIFF header"
                                                                  : fid == ffBitmap ? "Invalid image file: the file does not begin with \"BM\""
                                                                  : fid == ffXml    ? "Invalid QXML file: the file holds no element"
                                                                                    : ": "});
        if (fid == ffBitmap) {
            std::string noWidth = all;
            std::fill_n(noWidth.begin() + 18, 4, '\0');
            folder.Write("nowidth.bmp", noWidth);
            cases.push_back({folder.File("nowidth.bmp"), "Invalid image file: its header gives a width or height of no pixels"});
        }
        if (fid == ffXml) {
            // the half cut ends inside the pixel data, which its element says
            EXPECT_NE(all.find("<data"), std::string::npos);
            // a tag damaged in the middle: the tree is read around it, and the
            // image it spoils says so
            std::string damaged = all;
            const std::size_t at = damaged.find("</xsize>");
            ASSERT_NE(at, std::string::npos);
            damaged.replace(at, 8, "</xsiz>");
            folder.Write("damaged.qxml", damaged);
            cases.push_back({folder.File("damaged.qxml"),
                             "Invalid image found in QXML file: the datatype, the size or the data of its <image> "
                             "cannot be read"});
            // no element at all, and another program's root
            folder.Write("text.qxml", "just text\n");
            cases.push_back({folder.File("text.qxml"), "Invalid QXML file: the file holds no element"});
            folder.Write("other.qxml", "<?xml version=\"1.0\"?><svg><image/></svg>");
            cases.push_back({folder.File("other.qxml"), "(missing root): the root element is <svg>, not <tanwick>"});
        }
        const std::string dirName = folder.File(std::string("dir") + ext);
        std::filesystem::create_directories(dirName);
        cases.push_back({dirName, "Is a directory"});
        const std::string pipe = folder.File(std::string("pipe") + ext);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        cases.push_back({pipe, "It is a named pipe, not a file"});
        const std::string device = folder.File(std::string("null") + ext);
        std::filesystem::create_symlink("/dev/null", device);
        cases.push_back({device, "It is a device, not a file"});
        cases.push_back({folder.File(std::string("missing") + ext), "No such file or directory"});
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.file);
            errors.clear();
            OpenImageFile(c.file, ffAll, false);
            ASSERT_EQ(errors.size(), 1u);
            const std::string& e = errors[0];
            const std::size_t at = e.find(c.file);
            ASSERT_NE(at, std::string::npos) << e;
            EXPECT_EQ(e.find(c.file, at + 1), std::string::npos) << e;
            if (!c.reason.empty()) EXPECT_NE(e.find(c.reason), std::string::npos) << e;
        }
    }
    EXPECT_EQ(List().Count(), 0);
}

TEST_F(FileCommandsTest, UnreadableFilesShowTheirErrorAndReplaceNothing) {
    Owned pixels(dtUInt8, 1, 4, 4);
    WriteImage(folder.File("good.bmp"), ffBitmap, pixels.a);
    folder.Write("bad.tif", "II*\0garbage");
    folder.Write("empty.png", "");
    OpenImageFile(folder.File("good.bmp"), ffAll, false);
    const NativeInt good = List().GetAgents(0)->Serial();
    // a foreign file under a clashing name, to be replaced: the reader fails first
    const std::string foreign = folder.File("sub/good.tif");
    folder.Write("sub/good.tif", std::string(64, 'x'));
    tasks.Answers = {mrOpenReplace};

    OpenDroppedFiles({folder.File("bad.tif"), foreign, folder.File("missing.jpg"), folder.File("empty.png")});
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("\r\n" + folder.File("bad.tif")), std::string::npos);
    EXPECT_NE(errors[1].find(foreign), std::string::npos);
    EXPECT_NE(errors[2].find(folder.File("missing.jpg")), std::string::npos);
    EXPECT_NE(errors[2].find("No such file or directory"), std::string::npos);
    // each names its file once
    const std::string names[] = {folder.File("bad.tif"), foreign, folder.File("missing.jpg"), folder.File("empty.png")};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = errors[i].find(names[i]);
        EXPECT_EQ(errors[i].find(names[i], at + 1), std::string::npos) << errors[i];
    }
    EXPECT_EQ(List().Count(), 1);
    EXPECT_NE(List().FindAgentBySerial(good), nullptr);  // the document to replace is still there
    EXPECT_EQ(busy.Depth, 0);

    // a name no format claims stops the drop with error 10 for the caller
    errors.clear();
    EXPECT_THROW(OpenDroppedFiles({folder.File("notes.xyz"), folder.File("good.bmp")}), EFileError);
    EXPECT_EQ(List().Count(), 1);
}

TEST_F(FileCommandsTest, AStoredTreeWithANameXmlDoesNotAllowOpensWholeAndSaysSoOnce) {
    for (TFormatId fid : {ffTiff, ffXml}) {
        SCOPED_TRACE(fid == ffTiff ? "TIFF" : "QXML");
        const std::string file = folder.File(fid == ffTiff ? "tree.tif" : "tree.qxml");
        Owned pixels(dtUInt8, 1, 4, 4);
        std::unique_ptr<TXmlNode, void (*)(PXmlNode)> tree(XmlNewNode("database"), XmlFreeNode);
        XmlAddNode(tree.get(), "keep", "1");
        PXmlNode odd = XmlAddNode(tree.get(), "Zm", "2");
        XmlAddNode(odd, "deep", "3");
        XmlAddAttr(XmlAddNode(tree.get(), "after", "4"), "Zq", "5");
        WriteImage(file, fid, pixels.a, tree.get());
        // another 8-bit program's names: a Latin-1 micro sign, not an XML name
        std::string bytes = Bytes(file);
        for (const std::string from : {"<Zm>", "</Zm>", " Zq="}) {
            const std::size_t at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            bytes[at + from.find('Z')] = '\xB5';
        }
        folder.Write(GetFileName(file), bytes);

        tasks.Shown.clear();
        OpenImageFile(file, ffAll, false);
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(List().Count(), 1);
        TAgentInterface* a = List().GetAgents(0);
        PXmlNode root = a->XmlData();
        EXPECT_EQ(XmlGetText(XmlFindNode(root, "keep")), "1");
        ASSERT_NE(XmlFindNode(root, "_m"), nullptr);
        EXPECT_EQ(XmlGetText(XmlFindNode(root, "_m")), "2");
        EXPECT_EQ(XmlGetText(XmlFindPath(root, "_m>deep", false)), "3");
        EXPECT_EQ(XmlGetAttrText(XmlFindNode(root, "after"), "_q"), "5");
        ASSERT_EQ(tasks.Shown.size(), 1u);  // told once, naming both
        EXPECT_NE(tasks.Shown[0].Text.find(file), std::string::npos);
        EXPECT_NE(tasks.Shown[0].Text.find("'\xC2\xB5m' as '_m'"), std::string::npos) << tasks.Shown[0].Text;
        EXPECT_NE(tasks.Shown[0].Text.find("'\xC2\xB5q' as '_q'"), std::string::npos) << tasks.Shown[0].Text;

        // saved again, the tree holds names XML allows and reads back without a word
        a->SetModified(true);
        QuickSave(a);
        EXPECT_FALSE(a->Modified());
        delete a;
        tasks.Shown.clear();
        OpenImageFile(file, ffAll, false);
        ASSERT_EQ(List().Count(), 1);
        EXPECT_TRUE(tasks.Shown.empty());
        EXPECT_EQ(XmlGetText(XmlFindPath(List().GetAgents(0)->XmlData(), "_m>deep", false)), "3");
        delete List().GetAgents(0);
    }
}

// Structures XML does not allow, as another program or a hand edit writes
// them into a stored tree, cost only their own elements through the real open
// and save: the rest of the tree (camera state and all) is kept, one message
// lists the repairs, and a save keeps what was read, character references and
// line breaks included, and reads back without a word.
TEST_F(FileCommandsTest, AStoredTreeWithStructuresXmlDoesNotAllowOpensWithTheRestKept) {
    const std::string raw =
        "<database><keep>1</keep>< a>t</ a></x>t<//x><>x>t</>x><?x>t</?x><!--x>t</!--x><a/>t</a/>"
        "<Exp time unit=\"ms\">10</Exp time><t>x < 5</t><u v=1 w=\"2\">t</u><n>parent text<a>b>t</a>b></n>"
        "<bad>&#0;&#xD800;&#18</bad><camera><exp>10</exp></camera><unit>&#181;m</unit>"
        "<lines>two&#10;lines</lines></database>";
    for (TFormatId fid : {ffTiff, ffXml}) {
        SCOPED_TRACE(fid == ffTiff ? "TIFF" : "QXML");
        const std::string file = folder.File(fid == ffTiff ? "structures.tif" : "structures.qxml");
        Owned pixels(dtUInt8, 1, 4, 4);
        std::unique_ptr<TXmlNode, void (*)(PXmlNode)> tree(XmlNewNode("database"), XmlFreeNode);
        XmlAddNode(tree.get(), "p", std::string(raw.size() + 64, 'p'));
        WriteImage(file, fid, pixels.a, tree.get());
        std::string bytes = Bytes(file);
        const std::size_t at = bytes.find("<database>");
        ASSERT_NE(at, std::string::npos);
        if (fid == ffTiff) {  // the tag's text in place, blanks after the root
            const std::size_t end = bytes.find('\0', at);
            ASSERT_GE(end - at, raw.size());
            bytes.replace(at, end - at, raw + std::string(end - at - raw.size(), ' '));
        } else {
            const std::string close = "</database>";
            bytes.replace(at, bytes.find(close, at) + close.size() - at, raw);
        }
        folder.Write(GetFileName(file), bytes);

        tasks.Shown.clear();
        OpenImageFile(file, ffAll, false);
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(List().Count(), 1);
        TAgentInterface* a = List().GetAgents(0);
        auto check = [](PXmlNode root) {
            EXPECT_EQ(XmlGetText(XmlFindNode(root, "keep")), "1");
            EXPECT_EQ(XmlGetText(XmlFindPath(root, "camera>exp", false)), "10");
            EXPECT_EQ(XmlGetText(XmlFindNode(root, "unit")), "\xC2\xB5m");
            EXPECT_EQ(XmlGetText(XmlFindNode(root, "lines")), "two\nlines");
            EXPECT_EQ(XmlGetText(XmlFindNode(root, "Exp_time")), "10");
            EXPECT_EQ(XmlGetAttrText(XmlFindNode(root, "Exp_time"), "unit"), "ms");
            EXPECT_EQ(XmlGetText(XmlFindNode(root, "t")), "x < 5");
            EXPECT_EQ(XmlGetAttrText(XmlFindNode(root, "u"), "v"), "1");
            EXPECT_EQ(XmlGetText(XmlFindNode(root, "n")), "parent text");
            EXPECT_EQ(XmlGetText(XmlFindPath(root, "n>a_b", false)), "t");
            EXPECT_EQ(XmlGetText(XmlFindNode(root, "bad")), "&#0;&#xD800;&#18");
            EXPECT_EQ(XmlCountNodes(root, "_x"), 3);
        };
        check(a->XmlData());
        ASSERT_EQ(tasks.Shown.size(), 1u);  // told once
        const std::string& told = tasks.Shown[0].Text;
        EXPECT_NE(told.find("read with the rest of its stored data kept"), std::string::npos) << told;
        for (const std::string named : {"' a' as '_a'", "'/x' as '_x'", "'a/' as 'a_'", "'Exp time' as 'Exp_time'",
                                        "the text of 't' (a '<'", "the attribute 'v' of 'u'", "'a>b' as 'a_b'",
                                        "the text of 'bad' (a reference"})
            EXPECT_NE(told.find(named), std::string::npos) << named << " in " << told;

        // saved over the file, what was read stays, and reads back without a word
        a->SetModified(true);
        QuickSave(a);
        EXPECT_FALSE(a->Modified());
        delete a;
        EXPECT_EQ(Bytes(file).find("&amp;#181;"), std::string::npos);
        tasks.Shown.clear();
        OpenImageFile(file, ffAll, false);
        ASSERT_EQ(List().Count(), 1);
        EXPECT_TRUE(tasks.Shown.empty());
        check(List().GetAgents(0)->XmlData());
        delete List().GetAgents(0);
    }
}

TEST_F(FileCommandsTest, NamesWithAnyByteAndOneLatin1NameCostOnlyThemselves) {
    const std::string mu = "\xC2\xB5", cafe = "caf\xC3\xA9", creme = "cr\xC3\xA8me";
    for (TFormatId fid : {ffTiff, ffXml}) {
        SCOPED_TRACE(fid == ffTiff ? "TIFF" : "QXML");
        const std::string file = folder.File(fid == ffTiff ? "odd.tif" : "odd.qxml");
        Owned pixels(dtUInt8, 1, 4, 4);
        std::unique_ptr<TXmlNode, void (*)(PXmlNode)> tree(XmlNewNode("database"), XmlFreeNode);
        XmlAddNode(tree.get(), "unit", mu + "m");
        XmlAddNode(tree.get(), cafe, creme);
        XmlAddNode(tree.get(), "Expxxx", "10");
        XmlAddNode(XmlAddNode(tree.get(), "Gainyy", "2"), "deep", mu);
        XmlAddNode(tree.get(), "Zm", "3");
        WriteImage(file, fid, pixels.a, tree.get());
        // names as another program or a hand edit writes them, the file's length kept
        std::string bytes = Bytes(file);
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"Expxxx>", "Exp(s)>"}, {"Gainyy>", "Gain[]>"}, {"Zm>", "\xB5m>"}}) {
            for (int k = 0; k < 2; ++k) {
                const std::size_t at = bytes.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                bytes.replace(at, from.size(), to);
            }
        }
        folder.Write(GetFileName(file), bytes);

        tasks.Shown.clear();
        OpenImageFile(file, ffAll, false);
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(List().Count(), 1);
        TAgentInterface* a = List().GetAgents(0);
        PXmlNode root = a->XmlData();
        // every other name and text exactly as written
        EXPECT_EQ(XmlGetText(XmlFindNode(root, "unit")), mu + "m");
        EXPECT_EQ(XmlGetText(XmlFindNode(root, cafe)), creme);
        EXPECT_EQ(XmlGetText(XmlFindNode(root, "Exp_s_")), "10");
        EXPECT_EQ(XmlGetText(XmlFindPath(root, "Gain__>deep", false)), mu);
        EXPECT_EQ(XmlGetText(XmlFindNode(root, "_m")), "3");
        ASSERT_EQ(tasks.Shown.size(), 1u);  // told once, naming the three and only them
        const std::string& told = tasks.Shown[0].Text;
        for (const std::string& said : std::vector<std::string>{"'Exp(s)' as 'Exp_s_'", "'Gain[]' as 'Gain__'", "'" + mu + "m' as '_m'"})
            EXPECT_NE(told.find(said), std::string::npos) << told;
        EXPECT_EQ(told.find("unit"), std::string::npos) << told;
        EXPECT_EQ(told.find(cafe), std::string::npos) << told;

        a->SetModified(true);
        QuickSave(a);
        delete a;
        tasks.Shown.clear();
        OpenImageFile(file, ffAll, false);
        ASSERT_EQ(List().Count(), 1);
        EXPECT_TRUE(tasks.Shown.empty());
        EXPECT_EQ(XmlGetText(XmlFindNode(List().GetAgents(0)->XmlData(), cafe)), creme);
        delete List().GetAgents(0);
    }
}

TEST_F(FileCommandsTest, AFileTooLargeForMemoryIsOneErrorAndTheOthersOpen) {
    Owned big(dtUInt8, 1, 512, 512);
    Owned small(dtUInt8, 1, 4, 4);
    WriteImage(folder.File("big.tif"), ffTiff, big.a);
    WriteImage(folder.File("small.tif"), ffTiff, small.a);
    SetMemoryStatusSource([] { return TMemoryStatus{1 << 30, 128 * 1024}; });
    OpenDroppedFiles({folder.File("big.tif"), folder.File("small.tif")});
    SetMemoryStatusSource({});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], EOutOfMemory().Message() + "\r\n" + folder.File("big.tif"));
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().GetAgents(0)->LongName(), folder.File("small.tif"));
    EXPECT_EQ(busy.Depth, 0);
}

// The first Open of a start, and one whose last folder has gone, starts in
// the folder of captures (made when missing), never in the working folder.
TEST_F(FileCommandsTest, OpenDialogsStartInTheLastOpenFolderElseTheDefaultOne) {
    auto slashed = [](std::string f) { return f.empty() || f.back() == '/' ? f : f + "/"; };
    SetUserFolderPath(folder.File("captures"));  // not made yet
    const std::string userFiles = slashed(GetUserFilesFolder(false));
    std::filesystem::create_directories(folder.File("last"));
    std::filesystem::create_directories(folder.File("d"));
    const struct {
        const char* why;
        std::string last;
        std::string opened;
    } cases[] = {
        {"nothing opened yet", "", userFiles},
        {"the last folder opened from", folder.File("last/"), folder.File("last/")},
        {"a last folder that has gone", folder.File("gone/"), userFiles},
        {"a relative last folder", "last/", userFiles},
        {"a file, not a folder", D("a.tif"), userFiles},
    };
    {
        std::ofstream(D("a.tif")) << "x";
    }
    for (bool classic : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.why) + (classic ? " (classic)" : ""));
            SetLastOpenFolder(c.last);
            files.Shown.clear();
            classic ? OpenImageFilesClassic(false) : OpenImageFiles(false);  // cancelled
            ASSERT_EQ(files.Shown.size(), 1u);
            EXPECT_EQ(slashed(files.Shown[0].Folder), c.opened);
            EXPECT_TRUE(std::filesystem::is_directory(files.Shown[0].Folder));
        }
    SetUserFolderPath(folder.Path());
}

TEST_F(FileCommandsTest, OpenFilesDialogOpensEachChoiceAndRemembersTheFolder) {
    Owned pixels(dtUInt8, 1, 4, 4);
    WriteImage(folder.File("a.jpg"), ffJpeg, pixels.a);
    WriteImage(folder.File("b.jpg"), ffJpeg, pixels.a);
    const std::string start = folder.Path() + "/";
    SetLastOpenFolder(start);
    OpenImageFiles(false);  // cancelled
    EXPECT_EQ(LastOpenFolder(), start);
    ASSERT_EQ(files.Shown.size(), 1u);
    const TFileDialog& d = files.Shown[0];
    EXPECT_EQ(d.Kind, TFileDialogKind::Open);
    EXPECT_TRUE(d.MultiSelect && d.FileMustExist && d.PathMustExist);
    EXPECT_EQ(d.Folder, start);
    EXPECT_EQ(d.FilterIndex, 1);
    EXPECT_EQ(d.Title, "");
    ASSERT_EQ(d.Filters.size(), 6u);  // all, TIFF, JPEG, PNG, BMP, QXML
    EXPECT_EQ(d.Filters[0].Name, "All Files (*.*)");

    files.Answers.push_back({{folder.File("a.jpg"), folder.File("b.jpg")}, 1});
    OpenImageFiles(false);
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(List().GetAgents(1)->FormatId(), ffJpeg);
    EXPECT_EQ(LastOpenFolder(), folder.Path() + "/");

    SetUseOldDialogs(true);
    files.Answers.push_back({{folder.File("a.jpg")}, 3});  // the JPEG type
    tasks.Answers = {mrOpenRename};
    OpenImageFiles(false);
    EXPECT_TRUE(files.Shown.back().Classic);
    EXPECT_EQ(files.Shown.back().Title, "Open");
    EXPECT_EQ(List().Count(), 3);
}

TEST(ApplyCompatibilityRange, UndoesTheStretchOfTheFirstPixelAndDropsTheRecord) {
    Owned image(dtUInt16, 3, 2, 2);
    for (int i = 0; i < 12; ++i) image.p()[i] = 65535;
    PXmlNode tree = XmlNewNode("database");
    PXmlNode node = XmlAddNode(tree, "compatibility");
    XmlAddNode(node, "black", "100");
    XmlAddNode(node, "white", "4000");
    ApplyCompatibilityRange(ffTiff, image.a, tree);
    EXPECT_EQ(image.p()[0], 4000);
    EXPECT_EQ(image.p()[2], 4000);
    EXPECT_EQ(image.p()[3], 65535);  // the second pixel stays
    EXPECT_EQ(XmlFindNode(tree, "compatibility"), nullptr);

    // other formats keep the record; bad levels leave the pixels
    node = XmlAddNode(tree, "compatibility");
    XmlAddNode(node, "black", "5000");
    XmlAddNode(node, "white", "10");
    ApplyCompatibilityRange(ffPng, image.a, tree);
    EXPECT_NE(XmlFindNode(tree, "compatibility"), nullptr);
    ApplyCompatibilityRange(ffTiff, image.a, tree);
    EXPECT_EQ(image.p()[0], 4000);
    EXPECT_EQ(XmlFindNode(tree, "compatibility"), nullptr);
    XmlFreeNode(tree);
}

}  // namespace
