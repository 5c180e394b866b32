// The desktop clipboard on Qt's in-process clipboard (offscreen platform),
// alone and under the clipboard service.
#include "platform/widgets/DesktopClipboard.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "core/Streams.h"
#include "documents/Clipboard.h"
#include "documents/ClipboardDefs.h"
#include "files/BitmapFiles.h"
#include "files/FormatUtils.h"
#include "support/ExternalTools.h"
#include "support/ImageTools.h"
#include "support/OwnedArray.h"
#include "support/QtApplication.h"
#include "support/TempFolder.h"

namespace {

// The application object has to exist before Qt hands out its clipboard. Creating it here also
// covers the fixture below, whose member initialisers call this before any SetUp runs.
QClipboard& Board() {
    TestApplication();
    return *QGuiApplication::clipboard();
}

std::vector<std::uint8_t> Bytes(const QByteArray& b) { return {b.begin(), b.end()}; }

// Writes a byte pattern in steps of 13 that wraps at 256: seed 5 gives 5, 18, 31, and byte 20 is
// 265 - 256 = 9. As 13 is odd, the first 256 bytes all differ, so swapped channels or shifted rows
// show up in a comparison.
void Fill(const TArray& a, std::uint8_t seed) {
    auto* p = a.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < a.DataSize(); ++i) p[i] = std::uint8_t(seed + i * 13);
}

// A window that renders "rendered <format>" and counts what reaches it.
struct TCountingOwner : TClipboardOwner {
    // Must be set before a delayed format is asked for, because RenderFormat stores its result
    // through this pointer.
    TSystemClipboard* Clip = nullptr;
    std::vector<std::uint32_t> Rendered;
    int Destroyed = 0;
    void RenderFormat(std::uint32_t Fmt) override {
        Rendered.push_back(Fmt);
        const std::string text = "rendered " + std::to_string(Fmt);
        // The block is exactly as long as the text, without a terminating null, so readers get
        // these bytes and nothing more. Its ownership passes to the clipboard in SetData.
        auto block = std::make_unique<TGlobalMemory>(text.size());
        std::memcpy(block->Data(), text.data(), text.size());
        Clip->SetData(Fmt, std::move(block));
    }
    void DestroyClipboard() override { ++Destroyed; }
};

TEST(DesktopClipboard, FormatsAndMimeTypes) {
    const TClipboardFormats& f = ClipboardFormats();
    struct TCase {
        std::uint32_t Fmt;
        const char* Type;
    } cases[] = {{CF_TIFF, "image/tiff"},
                 {CF_DIB, "image/bmp"},
                 {CF_UNICODETEXT, "text/plain"},
                 {CF_TEXT, "text/plain"},
                 {f.QxmlImage, "application/x-kelvra-qxml_20image"},
                 {f.QxmlChordTable, "application/x-kelvra-qxml_20chord_20table"},
                 {f.ColorTable, "application/x-kelvra-qentra_20color_20table"},
                 {f.Png, "image/png"},
                 {f.Link, ""},
                 {CF_BITMAP, ""}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fmt);
        EXPECT_EQ(TDesktopClipboard::MimeType(c.Fmt), c.Type);
        // CF_TEXT and CF_UNICODETEXT share text/plain, and the way back can name only one of them,
        // the Unicode format. Formats with an empty type are not offered to other programs and
        // have no way back.
        if (*c.Type && c.Fmt != CF_TEXT) {
            EXPECT_EQ(TDesktopClipboard::FormatOfMimeType(c.Type), c.Fmt);
        }
    }
    // any name travels, whatever it holds; the same name in any case is the same type
    const std::uint32_t odd = RegisterClipboardFormatName("Odd/Name_ä;1");
    EXPECT_EQ(TDesktopClipboard::FormatOfMimeType(TDesktopClipboard::MimeType(odd)), odd);
    // The space is written as an underscore and its hexadecimal code, 20, which keeps the name
    // valid inside a MIME type.
    EXPECT_EQ(TDesktopClipboard::MimeType(RegisterClipboardFormatName("qxml image")), "application/x-kelvra-qxml_20image");
    // Types that must not map to a format: a foreign one, names that have a standard type or none
    // at all (png, link), an empty name, escapes that are cut short or not hexadecimal, and an
    // upper-case letter.
    for (const char* type : {"image/jpeg", "application/x-kelvra-png", "application/x-kelvra-", "application/x-kelvra-a_2", "application/x-kelvra-a_zz",
                             "application/x-kelvra-A", "application/x-kelvra-link"})
        EXPECT_EQ(TDesktopClipboard::FormatOfMimeType(type), 0u) << type;
}

TEST(DesktopClipboard, DelayedFormatsAreRenderedOnlyWhenAReaderAsks) {
    TDesktopClipboard clip(&Board());
    TCountingOwner owner;
    owner.Clip = &clip;
    const std::uint32_t link = ClipboardFormats().Link, xml = ClipboardFormats().QxmlImage;
    ASSERT_TRUE(clip.Open(&owner));
    clip.Empty();
    // A null block announces the format without data. The owner passed to Open is asked to render
    // it when a reader first wants it.
    clip.SetData(CF_TIFF, nullptr);
    clip.SetData(xml, nullptr);
    auto block = std::make_unique<TGlobalMemory>(4);
    std::memcpy(block->Data(), "link", 4);
    clip.SetData(link, std::move(block));
    clip.Close();

    const QMimeData* data = Board().mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), (QStringList{"image/tiff", "application/x-kelvra-qxml_20image"}));  // no LINK
    EXPECT_TRUE(owner.Rendered.empty());
    // CF_TIFF has the value 6, hence the text. This read is what triggers RenderFormat; listing
    // the formats above did not.
    EXPECT_EQ(data->data("image/tiff"), QByteArray("rendered 6"));
    EXPECT_EQ(owner.Rendered, std::vector<std::uint32_t>{CF_TIFF});
    // The second read is served from the block stored by the first, so the owner's list stays at
    // one entry.
    EXPECT_EQ(data->data("image/tiff"), QByteArray("rendered 6"));  // once
    EXPECT_EQ(owner.Rendered.size(), 1u);
    EXPECT_TRUE(data->data("image/bmp").isEmpty());

    // the program reads its own formats, LINK too
    ASSERT_TRUE(clip.Open(nullptr));
    ASSERT_NE(clip.GetData(link), nullptr);
    EXPECT_EQ(std::memcmp(clip.GetData(link)->Data(), "link", 4), 0);
    // CF_DIB was never set, so the answer is the next entry of the list that is present.
    EXPECT_EQ(clip.PriorityFormat(std::vector<std::uint32_t>{CF_DIB, xml}), std::int32_t(xml));
    clip.Close();
    // Opening with a null owner and only reading leaves the ownership where it was.
    EXPECT_EQ(clip.Owner(), &owner);

    // another owner: the owner is told once, and the clipboard reads the other's data
    Board().setText(QStringLiteral("naïve"));
    EXPECT_EQ(owner.Destroyed, 1);
    EXPECT_EQ(clip.Owner(), nullptr);
    ASSERT_TRUE(clip.Open(nullptr));
    EXPECT_FALSE(clip.IsFormatAvailable(link));
    const TGlobalMemory* ansi = clip.GetData(CF_TEXT);
    ASSERT_NE(ansi, nullptr);
    // In the ANSI code page ï is the single byte EF, so the five characters and the terminating
    // null make 6 bytes. The explicit length keeps that null in the expected string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ansi->Data()), ansi->Size()), std::string("na\xEFve\0", 6));
    // With text alone on the clipboard nothing in the list matches, which gives -1 and not a
    // format number.
    EXPECT_EQ(clip.PriorityFormat(std::vector<std::uint32_t>{CF_TIFF}), -1);
    clip.Close();
}

class DesktopClipboardService : public ::testing::Test {
protected:
    // Qt's clipboard is shared by the whole process, so what an earlier test left there is removed
    // first.
    void SetUp() override { Board().clear(); }
    // Declared before Service, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    TDesktopClipboard Clip{&Board()};
    TClipboard Service{&Clip};
    TTempFolder Folder;

    std::string Save(const QByteArray& bytes, const std::string& name) {
        const std::string file = Folder.File(name);
        WriteFileBytes(file, Bytes(bytes));
        return file;
    }
};

TEST_F(DesktopClipboardService, ACopyOffersTiffAndBitmapThatOtherReadersAccept) {
    Owned image(dtUInt8, 1, 9, 7);
    Fill(image.a, 5);
    Service.CopyImage(image.a, TArray::Null(), nullptr);
    const QMimeData* data = Board().mimeData();
    EXPECT_EQ(data->formats(), (QStringList{"image/tiff", "application/x-kelvra-qxml_20image", "image/bmp"}));

    const std::string tiff = Save(data->data("image/tiff"), "copy.tif");
    // The external tools are optional. Without tiffinfo only this block is left out and the bitmap
    // checks still run.
    if (HaveTool("tiffinfo")) {
        const TToolRun run = RunTool("tiffinfo " + ShellWord(tiff));
        EXPECT_EQ(run.Status, 0) << run.Output;
        EXPECT_NE(run.Output.find("Image Width: 9 Image Length: 7"), std::string::npos) << run.Output;
    }
    const QByteArray bmp = data->data("image/bmp");
    // File header 14, info header 40, a palette of 256 entries of 4 bytes, and 7 rows of 9 pixels,
    // each padded to a multiple of four, 12 bytes: 1162 in all.
    ASSERT_GE(bmp.size(), 14 + 40 + 1024 + 12 * 7);
    EXPECT_TRUE(bmp.startsWith("BM"));
    const std::string file = Save(bmp, "copy.bmp");
    // GTEST_SKIP leaves the test at once, so the checks that need no tool have to stand above this
    // line.
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    EXPECT_EQ(MagickIdentify(file, "%m %w %h"), "BMP3 9 7");  // a bitmap with the 40-byte header
    EXPECT_EQ(MagickRgb(file), ArrayRgb(image.a));
}

TEST_F(DesktopClipboardService, TextTravelsAsUtf8) {
    Service.CopyText("Grüße €");
    EXPECT_EQ(Board().text(), QStringLiteral("Grüße €"));
    // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so this tells
    // the two code pages apart.
    Service.CopyAnsiText("caf\xE9 \x80");
    EXPECT_EQ(Board().text(), QStringLiteral("café €"));
    EXPECT_EQ(Service.PasteAnsiText(), "caf\xE9 \x80");
}

TEST_F(DesktopClipboardService, AnotherOwnersTextDropsTheHeldData) {
    // The pixels are left unfilled because only the presence of the held data is checked.
    Owned image(dtUInt16, 1, 4, 4);
    Service.CopyImage(image.a, TArray::Null(), nullptr);
    ASSERT_TRUE(Service.Internal());
    Board().setText(QStringLiteral("theirs"));
    EXPECT_FALSE(Service.Internal());
    EXPECT_FALSE(Service.HasImageFormat());
    EXPECT_EQ(Service.PasteUnicodeText(), "theirs");
}

TEST_F(DesktopClipboardService, PastesTheImagesOfOtherPrograms) {
    Owned image(dtColor8, 1, 6, 5);
    Fill(image.a, 40);
    for (const char* type : {"image/tiff", "image/bmp", "image/png"}) {
        SCOPED_TRACE(type);
        const bool bmp = std::strcmp(type, "image/bmp") == 0;
        const bool png = std::strcmp(type, "image/png") == 0;
        TBufferStream stream;
        // For PNG the QImage wraps the array's pixels without copying them. The row length of 6 *
        // 3 = 18 bytes is passed explicitly, since Qt would otherwise assume rows aligned to four
        // bytes, 20 here.
        if (png) {
            // as Qt writes it, an independent writer
            QImage q(image.a.DataAs<const uchar>(), 6, 5, 18, QImage::Format_RGB888);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(q.save(&buffer, "PNG"));
            stream.Write(bytes.constData(), std::int32_t(bytes.size()));
        } else if (bmp) {
            TWriteBitmap writer(&stream);
            writer.SetForceHeader(true);  // as a file: other programs offer one
            writer.SetImage(image.a);
            writer.WriteAll();
        } else {
            std::unique_ptr<TWriteImage> writer = CreateImageWriter(ffTiff, &stream);
            writer->SetImage(image.a);
            writer->WriteAll();
        }
        stream.TrimMemory(0);
        auto* data = new QMimeData;
        // QByteArray copies the bytes it is given, so the stream's memory can be freed right
        // after.
        data->setData(type, QByteArray(static_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
        stream.FreeMemory();
        // The clipboard takes ownership of the QMimeData, so it is not deleted here.
        Board().setMimeData(data);
        EXPECT_EQ(Service.GetBestImageFormat(), std::int32_t(png ? ClipboardFormats().Png : bmp ? CF_DIB : CF_TIFF));
        TArray a, c;
        Service.PasteImage(a, c);
        ASSERT_FALSE(a.IsNull());
        EXPECT_EQ(a.DataType(), dtColor8);
        // Comparing bytes also checks row order and channel order, which matters for bitmaps: they
        // usually store rows bottom-up and colours as blue, green, red.
        EXPECT_EQ(std::memcmp(a.Data(), image.a.Data(), std::size_t(image.a.DataSize())), 0);
        a.FreeData();
        c.FreeData();
    }
}

TEST_F(DesktopClipboardService, FinalRenderingLeavesBytesThatOutliveTheProgram) {
    Owned image(dtUInt16, 1, 5, 3);
    Fill(image.a, 1);
    {
        // This clipboard and service live only in the inner block. What is read after it must come
        // from Qt's clipboard alone, with no owner left to render anything.
        TDesktopClipboard clip(&Board());
        TClipboard service(&clip);
        service.CopyImage(image.a, TArray::Null(), nullptr);
        // Has to run while the service still holds the image, since a delayed format could not be
        // produced afterwards.
        service.RenderFinal();
        EXPECT_FALSE(service.Internal());
    }
    const QMimeData* data = Board().mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{"image/tiff"});
    const QByteArray tiff = data->data("image/tiff");
    TBufferStream stream;
    stream.WriteBuffer(tiff.constData(), std::int32_t(tiff.size()));
    // Writing left the position at the end of the data, and the reader has to start at the first
    // byte.
    stream.SetPosition(0);
    std::unique_ptr<TReadImage> reader = CreateImageReader(ffTiff, &stream);
    reader->ReadData();
    TArray back = reader->Image();
    EXPECT_EQ(std::memcmp(back.Data(), image.a.Data(), std::size_t(image.a.DataSize())), 0);
    back.FreeData();
    stream.FreeMemory();
}

}  // namespace
