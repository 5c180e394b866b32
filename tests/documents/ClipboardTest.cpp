// The clipboard service over the in-memory clipboard. A second service on the
// same clipboard stands for another instance of the program (another window);
// a plain reader opens the clipboard as any other program would.
#include "documents/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ChordData.h"
#include "core/Streams.h"
#include "documents/ClipboardDefs.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "files/XmlFiles.h"
#include "files/XmlMeta.h"
#include "platform/clipboard/MemoryClipboard.h"
#include "support/BytesStream.h"
#include "support/OwnedArray.h"

namespace {

// Copies images, chord tables, colour tables, text and raw blocks to an in-memory clipboard and
// checks what can be taken off again. The service holds a copied image or chord table and only
// announces its formats; bytes are rendered when a reader asks, or by RenderFinal. A new owner
// empties the clipboard, which makes the previous service drop what it held. The order of copies
// thus decides whether a paste comes from held data or from clipboard blocks. Arrays and tables
// that a paste returns belong to the test, which frees them.
const TClipboardFormats& F() { return ClipboardFormats(); }

TGlobalHandle Block(const void* data, std::size_t size) {
    // The caller receives the block with its ownership. With size 0 nothing is copied, so data may
    // then be null.
    auto b = std::make_unique<TGlobalMemory>(size);
    if (size) std::memcpy(b->Data(), data, size);
    return b;
}
TGlobalHandle Block(const std::string& bytes) { return Block(bytes.data(), bytes.size()); }

// An image whose every byte differs from its neighbours'.
void Fill(const TArray& a, std::uint8_t seed = 1) {
    // Neighbouring bytes differ by 7 or 8 modulo 256. The i / 251 term shifts the sequence as it
    // goes on, so it does not simply repeat every 256 bytes, and different seeds give different
    // contents.
    auto* p = a.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < a.DataSize(); ++i) p[i] = std::uint8_t(seed + i * 7 + i / 251);
}

bool SamePixels(const TArray& a, const TArray& b) {
    // Type and sizes are compared first. The chain stops at the first difference, so memcmp does
    // not run past the end of a smaller array.
    return a.SameMetaTypeAs(b) && a.XSize() == b.XSize() && a.YSize() == b.YSize() && a.ZSize() == b.ZSize() &&
           a.TSize() == b.TSize() && std::memcmp(a.Data(), b.Data(), std::size_t(a.DataSize())) == 0;
}

// What a format's bytes read as through the program's reader.
struct TRead {
    // Owns both arrays and frees them at the end of the scope. ReadBack overwrites them without
    // freeing, so each read needs a fresh TRead.
    TArray Image, Palette;
    ~TRead() {
        Image.FreeData();
        Palette.FreeData();
    }
};
void ReadBack(TFormatId Id, const TGlobalMemory& Block, TRead& Out) {
    // The bytes are copied into the stream, which is declared before the reader and so outlives
    // it. The arrays go to Out, which keeps them after the reader is gone.
    TBytesStream stream(std::vector<std::uint8_t>(Block.Data(), Block.Data() + Block.Size()));
    std::unique_ptr<TReadImage> reader = CreateImageReader(Id, &stream);
    reader->Identify();
    reader->ReadData();
    Out.Image = reader->Image();
    Out.Palette = reader->Palette();
}

// Another program: opens the clipboard for no window of this program.
struct TReader {
    TSystemClipboard& Clip;
    // The clipboard stays open for as long as this object lives, and no service can open it
    // meanwhile. Tests that copy or paste after reading therefore put the reader in a block of its
    // own.
    explicit TReader(TSystemClipboard& C) : Clip(C) { EXPECT_TRUE(Clip.Open(nullptr)); }
    ~TReader() { Clip.Close(); }
    // The block stays the clipboard's property. Asking for a delayed format makes its owner render
    // it; the result is null where nothing can be delivered.
    const TGlobalMemory* Get(std::uint32_t Fmt) { return Clip.GetData(Fmt); }
};

// Places blocks as another program does.
void Place(TSystemClipboard& Clip, const std::vector<std::pair<std::uint32_t, std::string>>& Blocks) {
    ASSERT_TRUE(Clip.Open(nullptr));
    Clip.Empty();
    for (auto& [fmt, bytes] : Blocks) Clip.SetData(fmt, Block(bytes));
    Clip.Close();
}

class ClipboardService : public ::testing::Test {
protected:
    // Declared before the services that take its address, so it is destroyed after them and they
    // can still withdraw their formats.
    TMemoryClipboard Clip;
    TClipboard Service{&Clip};
    TClipboard Other{&Clip};  // another instance of the program

    // A chord table of two rectangles of a 12 × 10 × 2 image, with its pixels.
    TChordTable Regions(TDataType Type = dtUInt16) {
        Owned image(Type, 1, 12, 10, 2);
        Fill(image.a, 3);
        TChordTable t;
        const TRect rects[] = {{2, 3, 6, 5}, {4, 6, 9, 9}};
        RectsToChords(t, rects);
        // The pixels have to be copied into the table, because the image is freed on return. The
        // rectangles hold 8 and 15 pixels in each of the two frames. The caller frees the table.
        GetChordData(t, image.a);
        return t;
    }
};

TEST_F(ClipboardService, CopyingAnImageAnnouncesItsFormatsAndRendersNothing) {
    struct TCase {
        TDataType Type;
        std::int32_t Channels;
        // True for the types of at most 8 bits a channel; 16-bit and real images are announced
        // without a bitmap.
        bool Dib;
    } cases[] = {{dtUInt16, 1, false}, {dtReal32, 1, false}, {dtUInt8, 1, true}, {dtUInt1, 1, true}, {dtColor8, 1, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        Owned image(c.Type, c.Channels, 9, 7, 2);
        Service.CopyImage(image.a, TArray::Null(), Block("link"));
        std::vector<std::uint32_t> want{CF_TIFF, F().QxmlImage};
        if (c.Dib) want.push_back(CF_DIB);
        want.push_back(F().Link);
        // The vectors are compared in order: TIFF, QXML, the bitmap where there is one, and the
        // link last.
        EXPECT_EQ(Clip.Formats(), want);
        // The link arrives as finished bytes, so it is the one format that is not delayed.
        for (std::uint32_t f : want) EXPECT_EQ(Clip.IsDelayed(f), f != F().Link);
        EXPECT_EQ(Service.ClipType(), ictImage);
        EXPECT_EQ(Clip.Owner(), Service.HWindow());
        EXPECT_FALSE(Service.Rendering());
    }
}

TEST_F(ClipboardService, EveryRenderReadsBackThroughTheProgramsReader) {
    Owned image(dtUInt8, 1, 13, 5, 3);
    Fill(image.a);
    Owned table(dtColor8, 1, 256);
    Fill(table.a, 9);
    Service.CopyImage(image.a, table.a, nullptr);
    // A render that read the caller's array would now show seed 77. The held image is filled with
    // seed 1 again, as the source was when it was copied.
    Fill(image.a, 77);  // the service holds its own copy
    Owned held(dtUInt8, 1, 13, 5, 3);
    Fill(held.a);

    TReader reader(Clip);
    const TGlobalMemory* tiff = reader.Get(CF_TIFF);
    ASSERT_NE(tiff, nullptr);
    EXPECT_TRUE(Clip.IsDelayed(F().QxmlImage));  // only the format asked for is rendered
    EXPECT_TRUE(Clip.IsDelayed(CF_DIB));
    TRead t;
    ReadBack(ffTiff, *tiff, t);
    EXPECT_TRUE(SamePixels(t.Image, held.a));
    EXPECT_TRUE(SamePixels(t.Palette, table.a));

    TRead x;
    ReadBack(ffXml, *reader.Get(F().QxmlImage), x);
    EXPECT_TRUE(SamePixels(x.Image, held.a));
    EXPECT_TRUE(SamePixels(x.Palette, table.a));

    const TGlobalMemory* dib = reader.Get(CF_DIB);
    ASSERT_NE(dib, nullptr);
    EXPECT_NE(std::memcmp(dib->Data(), "BM", 2), 0);  // no file header
    TRead b;
    ReadBack(ffBitmap, *dib, b);  // the first frame
    Owned first(dtUInt8, 1, 13, 5);
    // Frames lie one after another, so the first 13 * 5 bytes of the three-frame image are its
    // first frame.
    std::memcpy(first.a.Data(), held.a.Data(), std::size_t(first.a.DataSize()));
    EXPECT_TRUE(SamePixels(b.Image, first.a));
    EXPECT_TRUE(SamePixels(b.Palette, table.a));
}

TEST_F(ClipboardService, RenderedBlocksHoldExactlyWhatTheWriterWrote) {
    Owned image(dtUInt16, 1, 31, 17);
    Fill(image.a);
    Service.CopyImage(image.a, TArray::Null(), nullptr);
    TBufferStream file;
    std::unique_ptr<TWriteImage> writer = CreateImageWriter(ffTiff, &file);
    writer->SetImage(image.a);
    writer->WriteAll();
    file.TrimMemory(0);
    TReader reader(Clip);
    const TGlobalMemory* tiff = reader.Get(CF_TIFF);
    ASSERT_NE(tiff, nullptr);
    // The size is compared before the contents: spare bytes of a buffer that had grown too large
    // would otherwise go unnoticed behind a valid file.
    EXPECT_EQ(std::int64_t(tiff->Size()), file.Size());
    EXPECT_EQ(std::memcmp(tiff->Data(), file.Memory(), tiff->Size()), 0);
    file.FreeMemory();
    const TGlobalMemory* xml = reader.Get(F().QxmlImage);
    ASSERT_NE(xml, nullptr);
    const std::string text(reinterpret_cast<const char*>(xml->Data()), xml->Size());
    // The closing tag has 10 characters and the line break 2, so these 12 must be the very end,
    // with no terminating zero after them.
    EXPECT_EQ(text.substr(text.size() - 12), "</tanwick>\r\n");
}

TEST_F(ClipboardService, ChordTablesWithAndWithoutRaster) {
    TChordTable t = Regions();
    Service.CopyChordTable(t, false, nullptr);
    EXPECT_EQ(Clip.Formats(), std::vector<std::uint32_t>{F().QxmlChordTable});
    {
        TReader reader(Clip);
        EXPECT_EQ(reader.Get(CF_TIFF), nullptr);  // another program asking for an image gets nothing
    }

    Service.CopyChordTable(t, true, nullptr);
    // The chord table comes first, then the image formats of its raster. No bitmap is announced,
    // since the pixels are 16-bit.
    EXPECT_EQ(Clip.Formats(), (std::vector<std::uint32_t>{F().QxmlChordTable, CF_TIFF, F().QxmlImage}));
    TReader reader(Clip);
    // the image first: the held runs must not move with it
    TRead image;
    ReadBack(ffTiff, *reader.Get(CF_TIFF), image);
    EXPECT_EQ(image.Image.XSize(), 7);  // the bounding box, 2..8 × 3..8
    EXPECT_EQ(image.Image.YSize(), 6);
    EXPECT_EQ(image.Image.ZSize(), 2);
    const TGlobalMemory* doc = reader.Get(F().QxmlChordTable);
    ASSERT_NE(doc, nullptr);
    TChordTable back;
    ASSERT_TRUE(ReadChordTableXml(doc->Data(), std::int64_t(doc->Size()), back));
    // The counts must agree before std::equal runs, because it reads as many runs from the second
    // table as the first one has.
    ASSERT_EQ(back.ChordCount(), t.ChordCount());
    EXPECT_TRUE(std::equal(t.Chords(), t.Chords() + t.ChordCount(), back.Chords()));
    EXPECT_EQ(std::memcmp(back.RleData(), t.RleData(), std::size_t(t.RleDataSize())), 0);
    back.FreeAndNull();
    t.FreeAndNull();
}

TEST_F(ClipboardService, PastingHeldDataCopiesItWithoutReadingTheSystemClipboard) {
    Owned image(dtUInt16, 1, 8, 6);
    Fill(image.a);
    Owned table(dtColor8, 1, 16);
    Fill(table.a, 4);
    Service.CopyImage(image.a, table.a, nullptr);
    TArray a, c;
    Service.PasteImage(a, c);
    EXPECT_TRUE(SamePixels(a, image.a));
    // Another address shows that the caller got its own copy, which can be freed without harming
    // the held one.
    EXPECT_NE(a.Data(), image.a.Data());
    EXPECT_TRUE(SamePixels(c, table.a));
    EXPECT_TRUE(Clip.IsDelayed(CF_TIFF));  // nothing was rendered
    a.FreeData();
    c.FreeData();

    TChordTable t = Regions();
    Service.CopyChordTable(t, false, nullptr);
    // A held chord table counts as an image even without raster, because the service can build the
    // image of its bounding box.
    EXPECT_TRUE(Service.HasImageFormat());
    EXPECT_TRUE(Service.HasChordTableFormat());
    Service.PasteImage(a, c);
    EXPECT_EQ(a.XSize(), 7);  // its bounding box
    EXPECT_EQ(a.YSize(), 6);
    EXPECT_TRUE(c.IsNull());
    // Address counts from the corner of the box, so (0, 0) is (2, 3) of the source. Fill puts (3 +
    // 76 * 7) modulo 256 = 23 in the low byte there, so the sample cannot be 0 by chance.
    EXPECT_NE(*reinterpret_cast<std::uint16_t*>(a.Address(0, 0)), 0);  // (2, 3) is in the runs
    EXPECT_EQ(*reinterpret_cast<std::uint16_t*>(a.Address(0, 3)), 0);  // (2, 6) is not
    a.FreeData();
    TChordTable p = Service.PasteChordTable();
    // PasteImage has just built an image relative to the box. The held runs must not have been
    // shifted by that and still carry the source's coordinates.
    EXPECT_TRUE(std::equal(t.Chords(), t.Chords() + t.ChordCount(), p.Chords()));  // where they were
    EXPECT_NE(p.Chords(), t.Chords());
    EXPECT_TRUE(Clip.IsDelayed(F().QxmlChordTable));
    p.FreeAndNull();
    t.FreeAndNull();
}

TEST_F(ClipboardService, FinalRenderingKeepsOneImageFormatAndTheChordTable) {
    struct TCase {
        TDataType Type;
        std::uint32_t Kept;
    } cases[] = {{dtReal32, CF_TIFF}, {dtUInt16, CF_TIFF}, {dtUInt8, CF_DIB}, {dtColor8, CF_DIB}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        Owned image(c.Type, 1, 5, 4);
        Fill(image.a);
        Service.CopyImage(image.a, TArray::Null(), Block("link"));
        Service.RenderFinal();
        // The vector holds one format: the other announced ones and the link are gone. 16-bit and
        // real images end as TIFF, 8-bit and colour ones as a bitmap.
        EXPECT_EQ(Clip.Formats(), std::vector<std::uint32_t>{c.Kept});
        EXPECT_FALSE(Clip.IsDelayed(c.Kept));
        // After the final rendering the held data is released, so the image read below can come
        // only from the placed block.
        EXPECT_FALSE(Service.Internal());
        TRead r;
        TReader reader(Clip);
        ReadBack(c.Kept == CF_DIB ? ffBitmap : ffTiff, *reader.Get(c.Kept), r);
        EXPECT_TRUE(SamePixels(r.Image, image.a));
    }

    TChordTable t = Regions(dtUInt8);
    Service.CopyChordTable(t, false, nullptr);
    Service.RenderFinal();
    // The table was copied without raster, yet an image is written beside it, in the format that
    // suits its 8-bit type.
    EXPECT_EQ(Clip.Formats(), (std::vector<std::uint32_t>{CF_DIB, F().QxmlChordTable}));
    {
        TReader reader(Clip);
        TChordTable back;
        const TGlobalMemory* doc = reader.Get(F().QxmlChordTable);
        ASSERT_TRUE(ReadChordTableXml(doc->Data(), std::int64_t(doc->Size()), back));
        EXPECT_TRUE(std::equal(t.Chords(), t.Chords() + t.ChordCount(), back.Chords()));
        back.FreeAndNull();
    }
    t.FreeAndNull();

    // nothing when another owner has taken the clipboard
    Owned image(dtUInt16, 1, 5, 4);
    Service.CopyImage(image.a, TArray::Null(), nullptr);
    Other.CopyText("theirs");
    EXPECT_FALSE(Service.Internal());  // told when the other emptied it
    // This service no longer owns the clipboard, so the call must write nothing; otherwise the
    // other's text would be lost.
    Service.RenderFinal();
    EXPECT_EQ(Other.PasteUnicodeText(), "theirs");
}

TEST_F(ClipboardService, AnotherOwnerDropsTheHeldDataAndItsPasteComesFromTheClipboard) {
    Owned mine(dtUInt16, 1, 4, 4), theirs(dtUInt16, 1, 6, 3);
    Fill(mine.a, 1);
    Fill(theirs.a, 50);
    Service.CopyImage(mine.a, TArray::Null(), nullptr);
    Other.CopyImage(theirs.a, TArray::Null(), nullptr);
    EXPECT_FALSE(Service.Internal());
    TArray a, c;
    Service.PasteImage(a, c);  // read through the TIFF the other renders
    EXPECT_TRUE(SamePixels(a, theirs.a));
    a.FreeData();
    c.FreeData();
    // The paste made the other service render its TIFF, in contrast to a paste of held data, which
    // leaves it delayed.
    EXPECT_FALSE(Clip.IsDelayed(CF_TIFF));
}

// A spectrum is not placed: its copy leaves only the caller's link; its paste
// reads the image another program placed, with no calibration.
TEST_F(ClipboardService, ASpectrumCopyPlacesOnlyItsLinkAndItsPasteReadsAnImage) {
    Owned spectrum(dtReal32, 1, 16, 1);
    Service.CopySpectrum(spectrum.a, TArray::Null(), Block("link"), nullptr, nullptr);
    EXPECT_EQ(Clip.Formats(), std::vector<std::uint32_t>{F().Link});
    EXPECT_FALSE(Service.Rendering());
    Service.CopySpectrum(spectrum.a, TArray::Null(), nullptr, nullptr, nullptr);
    // Without a link nothing is placed, but the clipboard is emptied all the same: the link of the
    // copy before is gone.
    EXPECT_TRUE(Clip.Formats().empty());
    Owned theirs(dtUInt16, 1, 6, 1);
    Fill(theirs.a, 9);
    Other.CopyImage(theirs.a, TArray::Null(), nullptr);
    TArray s, c;
    Service.PasteSpectrum(s, c);
    EXPECT_TRUE(SamePixels(s, theirs.a));
    // The image was copied without a colour table and no calibration comes with it, so the second
    // array stays null and only the first needs freeing.
    EXPECT_TRUE(c.IsNull());
    s.FreeData();
}

TEST_F(ClipboardService, ImageFormatsInOrderOfPreference) {
    // 0 means an empty clipboard, while -1 below means that it has contents but none of them is an
    // image.
    EXPECT_EQ(Service.GetBestImageFormat(), 0);  // empty
    EXPECT_FALSE(Service.HasImageFormat());
    Place(Clip, {});
    // The explicit length keeps the zero bytes: one 16-bit character followed by its terminator.
    Place(Clip, {{CF_UNICODETEXT, std::string("t\0\0", 4)}});
    EXPECT_EQ(Service.GetBestImageFormat(), -1);
    EXPECT_TRUE(Service.HasTextFormat());
    EXPECT_TRUE(Service.HasFormatClass(fcText));
    EXPECT_TRUE(Service.HasFormatClass(fcModule));
    EXPECT_FALSE(Service.HasFormatClass(fcImage));
    EXPECT_FALSE(Service.HasFormatClass(fcVideo));
    Place(Clip, {{F().Png, "p"}});  // PNG, the last choice, still makes an image
    EXPECT_EQ(Service.GetBestImageFormat(), std::int32_t(F().Png));
    Place(Clip, {{F().Png, "p"}, {F().QxmlImage, "x"}, {CF_TIFF, "y"}, {CF_DIB, "z"}});
    // PNG was placed first, so neither answer follows the order of placing. The best image format
    // is TIFF, while PriorityFormat ranks the QXML image higher.
    EXPECT_EQ(Service.GetBestImageFormat(), std::int32_t(CF_TIFF));
    EXPECT_EQ(Service.PriorityFormat(), std::int32_t(F().QxmlImage));
    EXPECT_EQ(Service.GetBestSpectrumFormat(), std::int32_t(CF_TIFF));
    EXPECT_TRUE(Service.HasFormatClass(fcImage));
    EXPECT_FALSE(Service.HasChordTableFormat());
}

TEST_F(ClipboardService, ARasterChordTableOfAnotherInstancePastesAsItsImage) {
    TChordTable t = Regions();
    Other.CopyChordTable(t, true, nullptr);
    // The chord table ranks first even though PasteImage cannot read it as an image, so the paste
    // has to go on to the next format.
    EXPECT_EQ(Service.GetBestImageFormat(), std::int32_t(F().QxmlChordTable));
    TArray a, c;
    Service.PasteImage(a, c);  // the chord table has no image reader: the TIFF is read
    EXPECT_EQ(a.XSize(), 7);
    EXPECT_EQ(a.YSize(), 6);
    a.FreeData();
    c.FreeData();
    TChordTable p = Service.PasteChordTable();
    EXPECT_TRUE(std::equal(t.Chords(), t.Chords() + t.ChordCount(), p.Chords()));
    p.FreeAndNull();
    t.FreeAndNull();
}

TEST_F(ClipboardService, ColourTablesAsEntriesAndText) {
    Owned table(dtColor8, 1, 16);
    Fill(table.a, 200);
    Service.CopyColorTable(table.a);
    {
        TReader reader(Clip);
        const TGlobalMemory* entries = reader.Get(F().ColorTable);
        ASSERT_NE(entries, nullptr);
        // Sixteen entries of three bytes each.
        EXPECT_EQ(entries->Size(), 48u);
        const TGlobalMemory* text = reader.Get(CF_TEXT);
        ASSERT_NE(text, nullptr);
        const std::string s(reinterpret_cast<const char*>(text->Data()), text->Size());
        const auto* p = table.b();
        EXPECT_EQ(s.substr(0, s.find("\r\n")), std::to_string(p[0]) + "\t" + std::to_string(p[1]) + "\t" + std::to_string(p[2]));
        // Counts breaks plus one. Sixteen entries give 15 breaks, because a break stands between
        // lines and not after the last one; the text then ends with a zero.
        std::size_t lines = 1;
        for (std::size_t i = s.find("\r\n"); i != std::string::npos; i = s.find("\r\n", i + 1)) ++lines;
        EXPECT_EQ(lines, 16u);
        EXPECT_EQ(s.back(), '\0');
        EXPECT_NE(s.substr(s.size() - 3, 2), "\r\n");
    }
    TArray back = Service.PasteColorTable();
    // A pasted table is filled up to 256 entries. The first 48 bytes are those copied, and byte
    // 48, the start of entry 16, is already zero.
    ASSERT_EQ(back.XSize(), 256);
    EXPECT_EQ(std::memcmp(back.Data(), table.a.Data(), 48), 0);
    EXPECT_EQ(back.DataAs<std::uint8_t>()[48], 0);
    back.FreeData();

    // not a colour table: nothing changes
    Owned grey(dtUInt8, 1, 16);
    Service.CopyColorTable(grey.a);
    // The refused copy must not have emptied the clipboard either, so the earlier table is still
    // there.
    EXPECT_TRUE(Clip.IsFormatAvailable(F().ColorTable));

    // shorter blocks from other programs: what they hold, zeros after
    for (std::size_t size : {0u, 1u, 3u, 5u, 900u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\x7F');
        Place(Clip, {{F().ColorTable, bytes}});
        TArray t = Service.PasteColorTable();
        ASSERT_EQ(t.XSize(), 256);
        const auto* p = t.DataAs<std::uint8_t>();
        for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(p[i], i < size ? 0x7F : 0) << i;
        t.FreeData();
    }
}

TEST_F(ClipboardService, TextAndRawBlocks) {
    Service.CopyText("Grüße €");
    EXPECT_EQ(Service.PasteUnicodeText(), "Grüße €");
    EXPECT_EQ(Service.PasteAnsiText(), "");  // only the Unicode form is placed
    // The byte 0xE9 must come back as it is, without a conversion to or from UTF-8.
    Service.CopyAnsiText("caf\xE9");
    EXPECT_EQ(Service.PasteAnsiText(), "caf\xE9");

    // a missing terminator ends the text at the block's end
    Place(Clip, {{CF_TEXT, "abc"}, {CF_UNICODETEXT, std::string("a\0b\0c", 5)}});
    EXPECT_EQ(Service.PasteAnsiText(), "abc");
    EXPECT_EQ(Service.PasteUnicodeText(), "ab");  // the odd byte is no character

    Service.CopyData(CF_TIFF, Block("raw"));
    // The block need not be a valid TIFF, since raw data passes through unread. The handle
    // returned belongs to the caller.
    TGlobalHandle copy = Service.PasteData(CF_TIFF);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy->Data()), copy->Size()), "raw");
    EXPECT_EQ(Service.PasteData(CF_DIB), nullptr);
    Service.CopyData(CF_DIB, nullptr);  // nothing for no block
    // A copy of no block returns before the clipboard is emptied, so the raw block is still there.
    EXPECT_TRUE(Clip.IsFormatAvailable(CF_TIFF));
}

TEST_F(ClipboardService, AClipboardThatDoesNotOpen) {
    Owned image(dtUInt16, 1, 4, 4);
    ASSERT_TRUE(Clip.Open(nullptr));  // another program holds it open
    Service.CopyImage(image.a, TArray::Null(), nullptr);
    // The image can still be pasted within this program even though no other program sees it.
    EXPECT_TRUE(Service.Internal());  // held all the same
    Service.CopyText("lost");
    // The text copy drops the held image although its own text cannot be placed, so an old image
    // is not pasted in its stead.
    EXPECT_FALSE(Service.Internal());
    Clip.Close();
    EXPECT_EQ(Clip.CountFormats(), 0);
}

TEST_F(ClipboardService, BadDataFromOtherProgramsGivesTheReadersError) {
    TArray a, c;
    // announced, but nothing comes when asked
    ASSERT_TRUE(Clip.Open(nullptr));
    Clip.Empty();
    // A null block announces the format. The clipboard was opened for no window, so there is no
    // owner to render it later.
    Clip.SetData(CF_TIFF, nullptr);
    Clip.SetData(F().QxmlChordTable, nullptr);
    Clip.SetData(CF_TEXT, nullptr);
    Clip.Close();
    // The plus turns each lambda into a plain function pointer, which gives the list a single
    // element type.
    for (auto paste : {+[](TClipboard& s) {
                           TArray x, y;
                           s.PasteImage(x, y);
                       },
                       +[](TClipboard& s) { s.PasteChordTable(); }, +[](TClipboard& s) { s.PasteAnsiText(); }}) {
        try {
            paste(Service);
            ADD_FAILURE() << "no error";
        } catch (const EClipboardError& e) {
            // Code 70 stands for a format that was announced and did not arrive; a chord table
            // that arrives but does not read gives 50 below.
            EXPECT_EQ(e.Code(), 70);
        }
    }

    // a truncated TIFF, a bitmap header of absurd size, a QXML image that is no document
    Owned image(dtUInt16, 1, 40, 30);
    TBufferStream good;
    std::unique_ptr<TWriteImage> writer = CreateImageWriter(ffTiff, &good);
    writer->SetImage(image.a);
    writer->WriteAll();
    // The samples alone take 40 * 30 * 2 = 2400 bytes, so 600 bytes cannot hold the whole image.
    std::string tiff(static_cast<const char*>(good.Memory()), 600);
    good.FreeMemory();
    TBufferStream pngStream;
    Owned eight(dtUInt8, 1, 40, 30);
    writer = CreateImageWriter(ffPng, &pngStream);
    writer->SetImage(eight.a);
    writer->WriteAll();
    pngStream.TrimMemory(0);
    std::string png(static_cast<const char*>(pngStream.Memory()), std::size_t(pngStream.Size() / 2));
    pngStream.FreeMemory();
    std::string dib(40, '\0');
    // The bitmap header's own size, then a width and height of 2 to the power 30 each. With one
    // plane and 8 bits a pixel set below, only the dimensions are absurd.
    const std::int32_t huge[] = {40, 1 << 30, 1 << 30};
    std::memcpy(dib.data(), huge, sizeof huge);
    dib[12] = 1;
    dib[14] = 8;
    for (auto& [fmt, bytes] : std::vector<std::pair<std::uint32_t, std::string>>{
             {CF_TIFF, tiff}, {CF_DIB, dib}, {F().QxmlImage, "<tanwick><image><datatype>"}, {F().Png, png}}) {
        SCOPED_TRACE(fmt);
        Place(Clip, {{fmt, bytes}});
        EXPECT_THROW(Service.PasteImage(a, c), EFileError);
        // A failed read must leave the output null, so the caller has nothing to free.
        EXPECT_TRUE(a.IsNull());
    }

    // chord tables that do not read, or whose run data does not fit their runs
    TChordTable t = Regions();
    TGlobalHandle doc = ChordTableToGlobalXml(t);
    std::string text(reinterpret_cast<const char*>(doc->Data()), doc->Size());
    t.FreeAndNull();
    const std::size_t npixels = text.find("<npixels>");
    ASSERT_NE(npixels, std::string::npos);
    std::string bigger = text;
    // The number is replaced up to the closing tag, so the XML stays well formed. It then claims
    // 100000 pixels, far more than the two small rectangles hold, which only a check against the
    // run data can notice.
    bigger.replace(npixels, text.find("</npixels>") - npixels, "<npixels>100000");
    // One text is no XML, one breaks off halfway and one is well formed but contradicts itself;
    // all three must end in the same error.
    for (const std::string& bytes : {std::string("not xml"), text.substr(0, text.size() / 2), bigger}) {
        Place(Clip, {{F().QxmlChordTable, bytes}});
        try {
            Service.PasteChordTable();
            ADD_FAILURE() << "no error";
        } catch (const EClipboardError& e) {
            EXPECT_EQ(e.Code(), 50);
        }
    }
}

TEST_F(ClipboardService, TheServiceLeavingDropsWhatItAnnounced) {
    Owned image(dtUInt16, 1, 4, 4);
    {
        TClipboard leaving(&Clip);
        leaving.CopyImage(image.a, TArray::Null(), Block("link"));
    }
    EXPECT_EQ(Clip.Owner(), nullptr);
    // The link stays because its bytes were already on the clipboard. The announced formats are
    // withdrawn, as their renderer is gone and a reader would wait for nothing.
    EXPECT_EQ(Clip.Formats(), std::vector<std::uint32_t>{F().Link});
    TReader reader(Clip);
    EXPECT_EQ(reader.Get(CF_TIFF), nullptr);
}

}  // namespace
