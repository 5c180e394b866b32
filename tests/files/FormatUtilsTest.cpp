/*
 * Covers the path of an image file from stream to reader or writer. Fake formats show who owns the
 * image, palette and tree: a reader gives up what is taken from it and frees the rest, while a
 * writer only borrows. The fixture tests then use real files in a temporary folder. Opening for
 * reading gives a mapped or a plain stream depending on a global switch, and opening for writing
 * leaves the target untouched until Commit is called.
 */
#include "files/FormatUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace {

// A reader that makes a 4 × 2 image, a two-entry table and a tree.
class TFakeReader : public TReadImage {
public:
    using TReadImage::TReadImage;
    TFormatId GetFormatId() const override { return ffImport; }
    void ReadInfo() override {
        // The base part runs first, then the arrays are described by type and size without pixel
        // memory; ReadData allocates it afterwards.
        TReadImage::ReadInfo();
        FImage = TArray::CreateTemplate(dtUInt16, 1, 4, 2);
        FPalette = TArray::CreateTemplate(dtColor8, 1, 2);
    }
    void ReadData() override {
        // Starting from ReadInfo makes a second ReadData build new arrays instead of allocating
        // the old ones again.
        ReadInfo();
        FImage.AllocData();
        FPalette.AllocData();
        FXmlData = XmlNewNode("database");
    }
};

TEST(TReadImage, WhatIsTakenIsTheCallersAndTheRestIsFreedWithTheReader) {
    TBufferStream stream;
    {
        // nothing taken: the reader frees image, table and tree (the leak check sees it)
        TFakeReader r(&stream);
        r.ReadData();
        EXPECT_EQ(r.FormatClass(), fcImage);
        EXPECT_EQ(r.FormatId(), ffImport);
    }
    // Declared outside the block because they must outlive the reader.
    TArray image, palette;
    PXmlNode tree = nullptr;
    {
        TFakeReader r(&stream);
        r.ReadData();
        // Image and tree are taken before the second read, the palette only after it. The reader
        // thus has to let go of the first two and free its first palette itself.
        image = r.Image();
        tree = r.XmlData();
        // read again: the taken image stays the caller's, the new one the reader's
        r.ReadData();
        palette = r.Palette();
    }
    // From here the arrays are released at the end of the test, also when the assertion below ends
    // it early.
    Owned keepImage(image), keepPalette(palette);
    ASSERT_TRUE(image.IsAllocated());
    // Index 7 is the last of the 4 × 2 pixels, written after the reader is gone.
    image.DataAs<std::uint16_t>()[7] = 7;  // still ours to use
    EXPECT_EQ(palette.XSize(), 2);
    EXPECT_EQ(XmlGetText(tree), "");
    // The tree has no owning wrapper, so it is freed by hand.
    XmlFreeNode(tree);

    // an image without data is not handed over
    TFakeReader r(&stream);
    // ReadInfo alone leaves a template, so the caller gets an unallocated array and has nothing to
    // free.
    r.ReadInfo();
    EXPECT_FALSE(r.Image().IsAllocated());
}

class TFakeWriter : public TWriteImage {
public:
    using TWriteImage::TWriteImage;
    TFormatId GetFormatId() const override { return ffExport; }
    void WriteImage() override { WriteToStream(FImage.Data(), FImage.DataSize()); }
    void WritePalette() override {}
    void WriteAll() override {
        BeginWrite();
        WriteImage();
        WritePalette();
        WriteXmlData();
        EndWrite();
    }
};

TEST(TWriteImage, KeepsWhatItIsGivenWithoutOwningIt) {
    TBufferStream stream;
    // Two bytes stand in the stream beforehand, to show that the writer goes on from the current
    // position.
    stream.WriteText(std::string_view("ab"));
    TFakeWriter w(&stream);
    EXPECT_EQ(w.Version(), 60);
    EXPECT_EQ(w.DPI(), 0);
    w.SetDPI(300);
    EXPECT_EQ(w.DPI(), 0);  // the base keeps no resolution
    // The wrappers keep ownership; the writer receives plain handles and must not free them.
    Owned image(dtUInt16, 1, 3, 2), table(dtColor8, 1, 256);
    w.SetImage(image.a);
    w.SetPalette(table.a);
    // The image has 3 × 2 pixels of 2 bytes, 12 in all, and the palette 256 entries of 3 bytes,
    // 768.
    EXPECT_EQ(w.DataSize(), 12 + 768);
    EXPECT_EQ(w.Image().Data(), image.a.Data());
    w.WriteAll();
    // Only the 12 image bytes are added, since this writer's WritePalette is empty and no tree was
    // set.
    EXPECT_EQ(stream.Position(), 2 + 12);  // the position was left where it was
    stream.FreeMemory();
}

TEST(FormatUtils, FactoriesByFormat) {
    TBufferStream stream;
    // Without a stream the factories return null even for TIFF; the loop below shows null for
    // other formats although a stream is given.
    EXPECT_EQ(CreateImageReader(ffTiff, nullptr), nullptr);
    EXPECT_EQ(CreateImageWriter(ffTiff, nullptr), nullptr);
    for (TFormatId id : {ffExport, ffText, ffCsv, ffNull, ffAll, ffMpeg, ffFits})
        EXPECT_EQ(CreateImageReader(id, &stream), nullptr) << int(id);
}

class FormatUtilsFiles : public ::testing::Test {
protected:
    // The switch is global and TearDown also runs after a failed assertion, so no test passes its
    // setting on to the next.
    void TearDown() override { SetUseOldFileStream(false); }
    // The names in the folder (temporary files left behind would show here).
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Text(TStream& s) {
        std::string bytes(std::size_t(s.Size()), '\0');
        // Size is taken first and the position then reset, so the whole content is read wherever
        // the stream stood.
        s.SetPosition(0);
        s.ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
        return bytes;
    }
    TTempFolder folder;
};

TEST_F(FormatUtilsFiles, ReadStreamsAreMappedUnlessTheOldStreamIsWanted) {
    // The length is given because the text ends in a zero byte, which would otherwise be cut off.
    folder.Write("a.tif", std::string("II*\0", 4));
    auto mapped = OpenReadStream(ffTiff, folder.File("a.tif"));
    EXPECT_NE(dynamic_cast<TMappedStream*>(mapped.get()), nullptr);
    EXPECT_EQ(Text(*mapped), std::string("II*\0", 4));

    SetUseOldFileStream(true);
    auto plain = OpenReadStream(ffTiff, folder.File("a.tif"));
    EXPECT_NE(dynamic_cast<TFileStream*>(plain.get()), nullptr);
    EXPECT_EQ(Text(*plain), std::string("II*\0", 4));
    // QXML files are always mapped
    EXPECT_NE(dynamic_cast<TMappedStream*>(OpenReadStream(ffXml, folder.File("a.tif")).get()), nullptr);

    // an empty file gives an empty stream for the reader to refuse
    for (bool old : {false, true}) {
        SetUseOldFileStream(old);
        folder.Write("empty.tif", "");
        EXPECT_EQ(OpenReadStream(ffTiff, folder.File("empty.tif"))->Size(), 0);
    }
}

TEST_F(FormatUtilsFiles, ReadStreamErrorsNameTheProblem) {
    // Returns the text of the open error, or a fixed text if the open succeeds, so that a missing
    // error shows up as a mismatch.
    auto message = [](const std::string& name) {
        try {
            OpenReadStream(ffTiff, name);
        } catch (const EFOpenError& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    // Both kinds of stream must report the same wording, so the switch does not change what the
    // user reads.
    for (bool old : {false, true}) {
        SetUseOldFileStream(old);
        EXPECT_EQ(message(folder.File("missing.tif")),
                  "Cannot open file \"" + folder.File("missing.tif") + "\". No such file or directory");
        EXPECT_EQ(message(folder.Path()), "Cannot open file \"" + folder.Path() + "\". Is a directory");
        EXPECT_EQ(message(""), "Cannot open file \"\". No such file or directory");
    }
    if (::geteuid() != 0) {  // a privileged user reads any file
        folder.Write("secret.tif", "II");
        ::chmod(folder.File("secret.tif").c_str(), 0);
        EXPECT_EQ(message(folder.File("secret.tif")),
                  "Cannot open file \"" + folder.File("secret.tif") + "\". Permission denied");
    }
}

TEST_F(FormatUtilsFiles, ASaveReplacesTheFileOnlyWhenCommitted) {
    const std::string name = folder.File("a.tif");
    folder.Write("a.tif", "old");
    {
        auto s = OpenWriteStream(ffTiff, name);
        s->WriteBuffer("new file", 8);
        // During the save the target still holds its old content; the new bytes are kept apart
        // from it.
        EXPECT_EQ(folder.Read("a.tif"), "old");
        // destroyed without Commit: a failed save
    }
    EXPECT_EQ(folder.Read("a.tif"), "old");
    // A leftover temporary file would appear as a second name here.
    EXPECT_EQ(Names(), std::vector<std::string>{"a.tif"});
    {
        auto s = OpenWriteStream(ffTiff, name);
        s->WriteBuffer("new file", 8);
        s->Commit();
        EXPECT_TRUE(s->Committed());
        s->Commit();  // once is enough
        // Writing after the commit reports zero bytes rather than throwing, and the file checked
        // below stays as committed.
        EXPECT_EQ(s->Write("x", 1), 0);  // the stream is closed
    }
    EXPECT_EQ(folder.Read("a.tif"), "new file");
    EXPECT_EQ(Names(), std::vector<std::string>{"a.tif"});

    // a new file appears only when committed
    auto s = OpenWriteStream(ffXml, folder.File("b.qxml"));
    s->WriteBuffer("<a/>", 4);
    EXPECT_FALSE(std::filesystem::exists(folder.File("b.qxml")));
    s->Commit();
    EXPECT_EQ(folder.Read("b.qxml"), "<a/>");
}

TEST_F(FormatUtilsFiles, ASaveFollowsLinksAndRespectsReadOnlyFilesAndFolders) {
    folder.Write("real.tif", "old");
    std::filesystem::create_symlink(folder.File("real.tif"), folder.File("link.tif"));
    auto s = OpenWriteStream(ffTiff, folder.File("link.tif"));
    // The link is resolved on opening, so the commit replaces the target and the link remains a
    // link.
    EXPECT_EQ(s->FileName(), folder.File("real.tif"));
    s->WriteBuffer("new", 3);
    s->Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.tif")));
    EXPECT_EQ(folder.Read("real.tif"), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.tif", "real.tif"}));

    auto message = [](const std::string& name) {
        try {
            OpenWriteStream(ffTiff, name);
        } catch (const EFCreateError& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    folder.Write("locked.tif", "keep");
    ::chmod(folder.File("locked.tif").c_str(), 0444);
    // The refusal comes on opening, before a caller has written anything.
    EXPECT_EQ(message(folder.File("locked.tif")),
              "Cannot create file \"" + folder.File("locked.tif") + "\". Permission denied");
    EXPECT_EQ(folder.Read("locked.tif"), "keep");
    EXPECT_EQ(message(folder.Path()), "Cannot create file \"" + folder.Path() + "\". Is a directory");
    // Finding the text at position 0 means the message starts with it; the system's reason after
    // it is left open.
    EXPECT_EQ(message(folder.File("no/such/folder.tif")).rfind("Cannot create file", 0), 0u);
    EXPECT_EQ(message(""), "Cannot create file \"\". No such file or directory");
}

}  // namespace
