// Opening damaged, mislabelled and hostile files through the open command of
// the real application server: each is one error naming the file, no
// document is made and nothing huge is allocated on the word of a header.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "core/AppSettings.h"
#include "core/ImageDocumentInterfaces.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/ServerFixture.h"
#include "files/FileCommands.h"
#include "support/CommandWatch.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

namespace {

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        previousUserFolder = UserFolderPath();
        SetUserFolderPath(folder.Path());
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
    }
    void TearDown() override {
        server.reset();
        SetUserFolderPath(previousUserFolder);
        ResetFileCommandSettings();
        EXPECT_EQ(busy.Depth, 0);
    }
    TAgentListInterface& List() { return *server->Agents(); }
    // Saves a document of Pixels as Name in format FId and closes it; the bytes written.
    std::string Saved(const std::string& Name, TFormatId FId, TArray Pixels) {
        TAgentInterface* a = server->CreateImageAgent();
        dynamic_cast<TImageAgentInterface*>(a)->SetImage(Pixels);
        a->SetLongName(folder.File(Name));
        SaveAgent(a, folder.File(Name), FId);
        delete a;
        return folder.Read(Name);
    }
    // Opens Name, which must fail with one error that names it.
    void ExpectRefused(const std::string& Name) {
        SCOPED_TRACE(Name);
        errors.clear();
        const NativeInt before = List().Count();
        OpenImageFile(folder.File(Name), ffAll, false);
        EXPECT_EQ(List().Count(), before);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(folder.File(Name)), std::string::npos) << errors[0];
    }

    TTempFolder folder;
    std::string previousUserFolder;
    servertest::TFakeWindows windows;
    std::unique_ptr<TApplicationServer> server;
    TFileErrorLog errorLog;
    std::vector<std::string>& errors = errorLog.Texts;
    TScriptedTaskDialogs tasks;
    TRecordingBusyService busy;
};

TArray Pattern(TDataType Type, std::int32_t xs, std::int32_t ys, std::int32_t zs = 1) {
    TArray a = TArray::Create(Type, 1, xs, ys, zs);
    auto* p = a.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < a.DataSize(); ++i) p[i] = std::uint8_t(Type == dtUInt1 ? i % 3 == 0 : i * 37);
    return a;
}

void PutWord(std::string& s, std::size_t at, std::uint32_t v, bool big) {
    for (int k = 0; k < 4; ++k) s[at + k] = char(big ? v >> (24 - 8 * k) : v >> (8 * k));
}

std::uint32_t PngCrc(const std::string& s) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

TEST_F(HostileFiles, CutOrMislabelledFilesOfEveryFormatAreOneErrorEach) {
    struct {
        const char* name;
        TFormatId fid;
        TDataType type;
        std::int32_t frames;
    } formats[] = {{"a.tif", ffTiff, dtUInt16, 3}, {"b.tif", ffBigTiff, dtReal32, 2}, {"c.tif", ffTiff, dtUInt1, 1},
                   {"d.png", ffPng, dtColor8, 1},  {"e.bmp", ffBitmap, dtUInt8, 1},  {"f.jpg", ffJpeg, dtColor8, 1},
                   {"g.qxml", ffXml, dtComplex32, 2}};
    const char* extensions[] = {".tif", ".png", ".bmp", ".jpg", ".qxml"};
    for (const auto& f : formats) {
        const std::string good = Saved(f.name, f.fid, Pattern(f.type, 33, 17, f.frames));
        ASSERT_GT(good.size(), 100u);
        const std::string ext = std::filesystem::path(f.name).extension().string();
        int k = 0;
        for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(8), std::size_t(40), good.size() / 2,
                                good.size() * 3 / 4})
            // a JPEG cut late still shows its upper rows, a TIFF its pixels before its tree
            if (cut <= good.size() / 2 || (f.fid != ffJpeg && f.fid != ffTiff && f.fid != ffBigTiff)) {
                const std::string name = "cut" + std::to_string(k++) + "_" + f.name;
                folder.Write(name, good.substr(0, cut));
                ExpectRefused(name);
            }
        // the bytes of one format under the extension of another
        for (const char* other : extensions)
            if (other != ext && !(ext == ".tif" && std::string(other) == ".tif")) {
                const std::string name = std::string("as_") + f.name + other;
                folder.Write(name, good);
                ExpectRefused(name);
            }
    }
    EXPECT_EQ(List().Count(), 0);
}

TEST_F(HostileFiles, HeadersClaimingHugeImagesAreRefusedBeforeAnyMemoryIsTaken) {
    // TIFF: 8-bit grey, one strip of 16 bytes, sizes set below
    const std::string tiffGood = Saved("t.tif", ffTiff, Pattern(dtUInt8, 4, 4));
    // the width and length entries of the first directory
    auto tiffEntry = [&](std::uint16_t tag) {
        const std::uint32_t ifd = std::uint8_t(tiffGood[4]) | std::uint8_t(tiffGood[5]) << 8;
        const std::uint16_t n = std::uint8_t(tiffGood[ifd]) | std::uint8_t(tiffGood[ifd + 1]) << 8;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t at = ifd + 2 + 12 * i;
            if ((std::uint8_t(tiffGood[at]) | std::uint8_t(tiffGood[at + 1]) << 8) == tag) return at + 8;
        }
        return std::size_t(0);
    };
    ASSERT_NE(tiffEntry(256), 0u);
    std::string tiff = tiffGood;
    PutWord(tiff, tiffEntry(256), 0x7FFFFFFF, false);
    PutWord(tiff, tiffEntry(257), 0x7FFFFFFF, false);
    folder.Write("huge.tif", tiff);

    // PNG: a header of 2^31 - 1 squared with a valid check sum and a few bytes of data
    std::string ihdr = std::string("IHDR") + std::string(13, '\0');
    PutWord(ihdr, 4, 0x7FFFFFFF, true);
    PutWord(ihdr, 8, 0x7FFFFFFF, true);
    ihdr[12] = 8;  // 8-bit grey
    std::string png = "\x89PNG\r\n\x1a\n" + std::string(4, '\0') + ihdr + std::string(4, '\0');
    PutWord(png, 8, 13, true);
    PutWord(png, 8 + 4 + 17, PngCrc(ihdr), true);
    png += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    folder.Write("huge.png", png);

    // BMP: 24-bit, 2^31 - 1 squared, 100 bytes of pixels
    std::string bmp = Saved("s.bmp", ffBitmap, Pattern(dtColor8, 4, 4));
    PutWord(bmp, 18, 0x7FFFFFFF, false);
    PutWord(bmp, 22, 0x7FFFFFFF, false);
    folder.Write("huge.bmp", bmp);

    // JPEG: the frame header says 65500 squared
    std::string jpg = Saved("s.jpg", ffJpeg, Pattern(dtColor8, 16, 16));
    const std::size_t sof = jpg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    jpg[sof + 5] = jpg[sof + 7] = char(0xFF);
    jpg[sof + 6] = jpg[sof + 8] = char(0xDC);
    folder.Write("huge.jpg", jpg);

    // QXML: sizes whose product overflows, and a payload far short of its sizes
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<tanwick xmlns=\"urn:tanwick:qxml\">\r\n<image>"
        "<datatype>UInt16</datatype>";
    folder.Write("huge.qxml", head + "<xsize>2147483647</xsize><ysize>2147483647</ysize><zsize>2147483647</zsize>"
                                     "<data encoding=\"hex\">0102</data></image></tanwick>");
    folder.Write("short.qxml",
                 head + "<xsize>100000</xsize><ysize>100000</ysize><data encoding=\"hex\">0102</data></image></tanwick>");

    for (const char* name : {"huge.tif", "huge.png", "huge.bmp", "huge.jpg", "huge.qxml", "short.qxml"})
        ExpectRefused(name);
}

TEST_F(HostileFiles, FoldersPipesDevicesAndLinkLoopsAreRefusedWithoutWaiting) {
    std::filesystem::create_directories(folder.File("folder.tif"));
    ASSERT_EQ(::mkfifo(folder.File("pipe.tif").c_str(), 0600), 0);  // opening it to read would wait for a writer
    std::filesystem::create_symlink("/dev/zero", folder.File("zero.png"));
    std::filesystem::create_symlink(folder.File("loop2.bmp"), folder.File("loop1.bmp"));
    std::filesystem::create_symlink(folder.File("loop1.bmp"), folder.File("loop2.bmp"));
    std::filesystem::create_symlink(folder.File("nowhere.jpg"), folder.File("dangling.jpg"));
    for (const char* name : {"folder.tif", "pipe.tif", "zero.png", "loop1.bmp", "dangling.jpg"}) ExpectRefused(name);
}

}  // namespace
