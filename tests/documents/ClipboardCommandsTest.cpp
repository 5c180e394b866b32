// The clipboard commands on image documents of a real server, over an
// in-memory clipboard. A second service on the same clipboard stands for
// another instance of the program; blocks placed with no window for another
// program.
#include "documents/ClipboardCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/ChordData.h"
#include "core/Streams.h"
#include "documents/Clipboard.h"
#include "documents/ClipboardDefs.h"
#include "documents/ROIList.h"
#include "documents/UndoRedo.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "files/XmlFiles.h"
#include "platform/clipboard/MemoryClipboard.h"
#include "ServerFixture.h"
#include "support/OwnedArray.h"

namespace servertest {
namespace {

// Pixel (x, y) of frame 0 as a number, for the integer types used here.
std::int64_t Pixel(const TArray& a, std::int32_t x, std::int32_t y, std::int32_t z = 0) {
    // Rows follow each other within a frame and frames follow each other, so (2, 3) of a 12-wide
    // image is 3 * 12 + 2 = 38. The cast makes the whole product 64-bit.
    const std::int64_t i = (std::int64_t(z) * a.YSize() + y) * a.XSize() + x;
    switch (a.DataType()) {
        case dtUInt8: return a.DataAs<std::uint8_t>()[i];
        case dtUInt16: return a.DataAs<std::uint16_t>()[i];
        default: ADD_FAILURE() << "type"; return -1;
    }
}

// A 16-bit image whose pixels all differ and are not zero.
TArray Pattern16(std::int32_t xs, std::int32_t ys, std::int32_t zs = 1) {
    // Values run 1, 4, 7 and so on. The largest image here, 50 by 50, ends at 1 + 2499 * 3 = 7498,
    // well before 16 bits would wrap and values repeat.
    TArray a = TArray::Create(dtUInt16, 1, xs, ys, zs);
    for (std::int64_t i = 0; i < a.PixelCount(); ++i) a.DataAs<std::uint16_t>()[i] = std::uint16_t(1 + i * 3);
    return a;
}

// Copies the bytes out, so a snapshot stays as it was when a command later changes the document in
// place.
std::vector<std::uint8_t> Bytes(const TArray& a) {
    const auto* p = a.DataAs<std::uint8_t>();
    return std::vector<std::uint8_t>(p, p + a.DataSize());
}

// Right and bottom are excluded: {2, 3, 6, 5} holds columns 2 to 5 and rows 3 to 4, eight pixels.
bool InRect(const TRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// Emptying comes before SetData, because it drops the earlier contents and whatever their owner
// had announced. The block is filled first, since the clipboard takes it over. Closing lets the
// service open the clipboard for its paste.
void Place(TSystemClipboard& Clip, std::uint32_t Fmt, const std::string& Bytes) {
    ASSERT_TRUE(Clip.Open(nullptr));
    Clip.Empty();
    auto b = std::make_unique<TGlobalMemory>(Bytes.size());
    std::memcpy(b->Data(), Bytes.data(), Bytes.size());
    Clip.SetData(Fmt, std::move(b));
    Clip.Close();
}

// The in-memory clipboard is installed before the server is created, because the server makes its
// clipboard service on it. It is removed after the server has gone, so the service can still reach
// it while leaving.
class ClipboardCommands : public ServerTest {
protected:
    void SetUp() override {
        SetSystemClipboard(&Clip);
        ServerTest::SetUp();
    }
    void TearDown() override {
        ServerTest::TearDown();
        SetSystemClipboard(nullptr);
    }

    TClipboard& Service() { return dynamic_cast<TClipboard&>(*server->Clipboard()); }
    // A document holding Image, not modified.
    TImageAgent* Document(TArray Image) {
        // The flag is cleared so that a later Modified result tells of the command under test and
        // not of how the document was made.
        TImageAgent* doc = NewImage(Image);
        doc->SetModified(false);
        return doc;
    }
    TUndoManager& Undo() { return dynamic_cast<TUndoManager&>(*server->Undo()); }
    static void AddRegions(TImageAgent* Doc, std::initializer_list<TRect> Rects) {
        auto* list = dynamic_cast<TROIList*>(Doc->Attachments()->GetReference(ROIListClassId));
        for (const TRect& r : Rects) list->AddROI(r);
    }

    TMemoryClipboard Clip;
};

// The two regions do not overlap: A covers rows 3 to 4, B rows 6 to 8, and row 5 lies free between
// them. Their bounding box is {2, 3, 9, 9}, 7 by 6, which the crop and extract checks rely on.
const TRect RegionA{2, 3, 6, 5}, RegionB{4, 6, 9, 9};
bool InRegions(std::int32_t x, std::int32_t y) { return InRect(RegionA, x, y) || InRect(RegionB, x, y); }

TEST_F(ClipboardCommands, TheServerMakesTheClipboardAndDocumentsReachTheCommands) {
    TImageAgent* doc = Document(Pattern16(5, 4));
    doc->Copy();
    // Without regions the whole image is copied. The TIFF is announced but not rendered, hence
    // still delayed.
    EXPECT_EQ(Service().ClipType(), ictImage);
    EXPECT_EQ(Clip.Owner(), Service().HWindow());
    EXPECT_TRUE(Clip.IsDelayed(CF_TIFF));
}

// Copied regions paste as a new document of the source size, zero outside,
// and back at their coordinates into another document; both from the held
// table and from another instance's clipboard contents.
TEST_F(ClipboardCommands, RegionsCopiedPasteNewAndBackAtTheirPlaces) {
    for (bool fromOtherInstance : {false, true}) {
        SCOPED_TRACE(fromOtherInstance);
        TImageAgent* source = Document(Pattern16(12, 10));
        AddRegions(source, {RegionA, RegionB});
        TClipboard other(&Clip);
        if (fromOtherInstance) {
            TChordTable t = source->GetRegionsTable(true);
            other.CopyChordTable(t, true, nullptr);
            // The table is freed before anything is pasted, so the other service must render from
            // a copy of its own.
            t.FreeData();
            // The other service's copy has emptied the clipboard, which drops what this service
            // held from the first pass. The pastes below therefore have to read the clipboard.
            EXPECT_FALSE(Service().Internal());
        } else {
            source->Copy();
            EXPECT_EQ(Service().ClipType(), ictChordTable);
        }

        auto* made = dynamic_cast<TImageAgent*>(PasteNew());
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->Modified());
        const TArray m = made->Image();
        ASSERT_EQ(m.XSize(), 12);
        ASSERT_EQ(m.YSize(), 10);
        // No pattern pixel is 0, so a region pixel that was not pasted cannot pass for one lying
        // outside.
        for (std::int32_t y = 0; y < 10; ++y)
            for (std::int32_t x = 0; x < 12; ++x)
                ASSERT_EQ(Pixel(m, x, y), InRegions(x, y) ? Pixel(source->Image(), x, y) : 0) << x << "," << y;

        TImageAgent* target = Document(TArray::Create(dtUInt16, 1, 12, 10));
        const std::vector<std::uint8_t> before = Bytes(target->Image());
        target->Paste();
        EXPECT_TRUE(target->Modified());
        for (std::int32_t y = 0; y < 10; ++y)
            for (std::int32_t x = 0; x < 12; ++x)
                ASSERT_EQ(Pixel(target->Image(), x, y), InRegions(x, y) ? Pixel(source->Image(), x, y) : 0);
        const std::vector<std::uint8_t> pasted = Bytes(target->Image());
        // The caption is checked first, so the step undone is known to be the paste. Undo must
        // bring back the unmodified state along with the bytes, and redo the same pasted bytes.
        ASSERT_EQ(Undo().UndoCaption(), "Paste");
        Undo().ExecuteUndo();
        EXPECT_EQ(Bytes(target->Image()), before);
        EXPECT_FALSE(target->Modified());
        Undo().ExecuteRedo();
        EXPECT_EQ(Bytes(target->Image()), pasted);

        // at a point the table's bounding box starts there, cut at the edge
        TImageAgent* small = Document(TArray::Create(dtUInt8, 1, 8, 8));
        small->PasteAt(5, 6);
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 8; ++x) {
                // Maps a target pixel back to the source: (5, 6) gives (2, 3), the corner of the
                // box, with the value 1 + 38 * 3 = 115. Only columns 5 to 7 and rows 6 to 7 lie
                // inside the small image, so three columns of region A arrive and nothing of B.
                const std::int32_t sx = x - 5 + RegionA.Left, sy = y - 6 + RegionA.Top;
                const std::int64_t v = InRegions(sx, sy) ? std::min<std::int64_t>(Pixel(source->Image(), sx, sy), 255) : 0;
                ASSERT_EQ(Pixel(small->Image(), x, y), v) << x << "," << y;
            }
        if (fromOtherInstance) Service().FreeInternal();
    }
}

// Images pasted at a point are cut to the document, converted to its type,
// and only as many frames as it has are written.
TEST_F(ClipboardCommands, PastedImagesAreClippedAndConverted) {
    // X and Y of -1 stand for a paste without a point, which lands at the top left corner.
    // Expected is asked in source coordinates, after the paste position has been subtracted.
    struct TCase {
        const char* Name;
        TArray Source;
        TDataType DocType;
        std::int32_t DocX, DocY, X, Y;
        std::function<std::int64_t(std::int32_t, std::int32_t)> Expected;  // source pixel as the document holds it
    };
    TArray big = Pattern16(50, 50);
    TArray wide = TArray::Create(dtUInt16, 1, 6, 4);
    // Steps of 60 cross the 8-bit limit early: 240 is kept, while 300 and everything after it must
    // arrive as 255.
    for (std::int64_t i = 0; i < wide.PixelCount(); ++i) wide.DataAs<std::uint16_t>()[i] = std::uint16_t(i * 60);
    TArray colour = TArray::Create(dtColor8, 1, 3, 3);
    for (std::int64_t i = 0; i < colour.PixelCount(); ++i) {
        auto* p = colour.DataAs<std::uint8_t>() + i * 3;
        // The middle byte varies from 10 to 18 while its neighbours stay at 200 and 250, so a
        // result taken from another channel, or mixed from all three, would not match.
        p[0] = 200, p[1] = std::uint8_t(10 + i), p[2] = 250;
    }
    // Frame 0 holds 1 to 46 and frame 1 starts at 49, so a frame other than the first would show.
    TArray stack = Pattern16(4, 4, 3);
    std::vector<TCase> cases = {
        {"50x50 at (10, 20) into 40x40: 30x20 copied", big, dtUInt16, 40, 40, 10, 20,
         [&](std::int32_t x, std::int32_t y) { return Pixel(big, x, y); }},
        {"16-bit into 8-bit saturates", wide, dtUInt8, 6, 4, -1, -1,
         [&](std::int32_t x, std::int32_t y) { return std::min<std::int64_t>(Pixel(wide, x, y), 255); }},
        {"colour into 8-bit takes green", colour, dtUInt8, 5, 5, 1, 1,
         [&](std::int32_t x, std::int32_t y) { return 10 + y * 3 + x; }},
        {"a 3-frame stack into one frame", stack, dtUInt16, 4, 4, -1, -1,
         [&](std::int32_t x, std::int32_t y) { return Pixel(stack, x, y); }},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageAgent* doc = Document(TArray::Create(c.DocType, 1, c.DocX, c.DocY));
        // The fill marks pixels the paste must not touch: 7 in 8-bit, 0x0707 = 1799 in 16-bit.
        // Neither value occurs in a source that leaves part of the document free.
        std::memset(doc->Image().Data(), 7, std::size_t(doc->Image().DataSize()));
        const std::vector<std::uint8_t> before = Bytes(doc->Image());
        Service().CopyImage(c.Source, TArray(), nullptr);
        if (c.X < 0) doc->Paste();
        else doc->PasteAt(c.X, c.Y);
        const std::int32_t x0 = std::max(c.X, 0), y0 = std::max(c.Y, 0);
        // The rectangle may reach past the document. In the first case it is {10, 20, 60, 70} in a
        // 40 by 40 image, so columns 10 to 39 and rows 20 to 39 are compared with the source.
        const TRect placed{x0, y0, x0 + c.Source.XSize(), y0 + c.Source.YSize()};
        const std::int64_t untouched = c.DocType == dtUInt8 ? 7 : 0x0707;
        for (std::int32_t y = 0; y < c.DocY; ++y)
            for (std::int32_t x = 0; x < c.DocX; ++x)
                ASSERT_EQ(Pixel(doc->Image(), x, y), InRect(placed, x, y) ? c.Expected(x - x0, y - y0) : untouched)
                    << x << "," << y;
        Undo().ExecuteUndo();
        EXPECT_EQ(Bytes(doc->Image()), before);
        // The source is freed after its last comparison, so each array can serve one case only.
        c.Source.FreeData();
    }
}

// What does not fit is refused before anything changes: no undo step, the
// document neither changed nor modified.
TEST_F(ClipboardCommands, APasteThatCannotWriteOrReadLeavesTheDocumentAlone) {
    TImageAgent* doc = Document(Pattern16(20, 20));
    const std::vector<std::uint8_t> before = Bytes(doc->Image());
    // Run after each group of refused pastes. The undo count must still be 0, so not even an empty
    // step may be left behind.
    auto unchanged = [&] {
        EXPECT_EQ(Bytes(doc->Image()), before);
        EXPECT_FALSE(doc->Modified());
        EXPECT_EQ(Undo().UndoCount(), 0);
    };

    // three channels into one, as image and as chord table; outside the image
    Owned rgb(dtUInt16, 3, 4, 4);
    Service().CopyImage(rgb.a, TArray(), nullptr);
    doc->Paste();
    unchanged();
    TChordTable t;
    const TRect r[] = {{0, 0, 3, 3}};
    // The runs are laid out first; GetChordData then fetches the pixels for them, here with three
    // channels each.
    RectsToChords(t, r);
    GetChordData(t, rgb.a);
    Service().CopyChordTable(t, true, nullptr);
    t.FreeData();
    doc->Paste();
    unchanged();
    Owned grey(dtUInt16, 1, 4, 4);
    Service().CopyImage(grey.a, TArray(), nullptr);
    // Column 20 is the first one past a 20-wide image, and row 25 lies below it, so no pixel of
    // the 4 by 4 source would fall inside.
    PasteIntoImage(doc, 20, 3);
    PasteIntoImage(doc, 3, 25);
    unchanged();

    // bad data of other programs: the reader's error
    Service().FreeInternal();
    TBufferStream good;
    std::unique_ptr<TWriteImage> writer = CreateImageWriter(ffTiff, &good);
    writer->SetImage(grey.a);
    writer->WriteAll();
    // Twenty bytes hold the TIFF header but cannot hold the image, whose samples alone take 4 * 4
    // * 2 = 32.
    const std::string truncated(static_cast<const char*>(good.Memory()), 20);
    good.FreeMemory();
    Place(Clip, CF_TIFF, truncated);
    EXPECT_THROW(doc->Paste(), EFileError);
    EXPECT_THROW(PasteNew(), EFileError);
    unchanged();
    Place(Clip, ClipboardFormats().QxmlChordTable, "<tanwick><chordtable><nchords>99999</nchords>");
    // A try block is used here because the error's code is checked as well as its type.
    try {
        doc->Paste();
        ADD_FAILURE() << "no error";
    } catch (const EClipboardError& e) {
        EXPECT_EQ(e.Code(), 50);
    }
    EXPECT_THROW(PasteNew(), EClipboardError);
    unchanged();

    // a table claiming an absurd source size: refused before anything is allocated
    TChordTable regions;
    const TRect box[] = {{1, 1, 4, 4}};
    RectsToChords(regions, box);
    GetChordData(regions, grey.a);
    TGlobalHandle doc2 = ChordTableToGlobalXml(regions);
    regions.FreeData();
    std::string text(reinterpret_cast<const char*>(doc2->Data()), doc2->Size());
    const std::size_t from = text.find("<originalsize>"), to = text.find("</originalsize>");
    ASSERT_NE(from, std::string::npos);
    // The replaced part starts at the opening tag and stops before the closing one, so the new
    // text brings its own opening tag and keeps the old end. The rest of the table stays valid,
    // and only the size can cause the refusal.
    text.replace(from, to - from, "<originalsize><x>2000000000</x><y>2000000000</y>");
    Place(Clip, ClipboardFormats().QxmlChordTable, text);
    EXPECT_THROW(PasteNew(), EOutOfMemory);
    // The first document is still the only one: a failed PasteNew leaves no half-made document in
    // the list.
    EXPECT_EQ(server->Agents()->Count(), 1);
}

TEST_F(ClipboardCommands, DeleteCropAndExtractWorkOnTheRegions) {
    TArray source = Pattern16(12, 10);
    // The pattern reaches 358 here, so it is reduced to fit a byte before narrowing. Pixel 85, at
    // (1, 7), turns from 256 to 0; it lies outside both regions, so every region pixel is still
    // non-zero before Delete.
    for (std::int64_t i = 0; i < source.PixelCount(); ++i) source.DataAs<std::uint16_t>()[i] %= 256;
    TArray eight = source.DupModify(dtUInt8);
    for (std::int64_t i = 0; i < source.PixelCount(); ++i)
        eight.DataAs<std::uint8_t>()[i] = std::uint8_t(source.DataAs<std::uint16_t>()[i]);
    source.FreeData();
    TImageAgent* doc = Document(eight);
    TArray table = TArray::Create(dtColor8, 1, 256);
    std::memset(table.Data(), 0x5A, std::size_t(table.DataSize()));
    doc->SetColorTable(table);
    const std::vector<std::uint8_t> original = Bytes(doc->Image());
    // A copy with its own data, since Delete and Crop change the document while the checks still
    // need the old pixels.
    const TArray orig = doc->Image().DupCopy();

    // without regions: nothing, no step
    doc->Delete();
    CropImage(doc);
    EXPECT_EQ(Undo().UndoCount(), 0);
    EXPECT_EQ(Bytes(doc->Image()), original);
    AddRegions(doc, {RegionA, RegionB});

    // Extract: the bounding box of the regions, zeros outside them, with a copy of the colour table
    doc->Extract();
    // The new document is appended, so it is the last one in the list.
    auto* extracted = dynamic_cast<TImageAgent*>(server->Agents()->Items(server->Agents()->Count() - 1));
    ASSERT_NE(extracted, doc);
    ASSERT_NE(extracted, nullptr);
    EXPECT_TRUE(extracted->Modified());
    EXPECT_EQ(Bytes(extracted->ColorTable()), Bytes(doc->ColorTable()));
    // Equal bytes are not enough: sharing the table would tie the two documents' colours together.
    EXPECT_FALSE(extracted->ColorTable().SameDataAs(doc->ColorTable()));
    const TRect box{2, 3, 9, 9};
    ASSERT_EQ(extracted->Image().XSize(), 7);
    ASSERT_EQ(extracted->Image().YSize(), 6);
    for (std::int32_t y = box.Top; y < box.Bottom; ++y)
        for (std::int32_t x = box.Left; x < box.Right; ++x)
            ASSERT_EQ(Pixel(extracted->Image(), x - 2, y - 3), InRegions(x, y) ? Pixel(orig, x, y) : 0);

    // Delete: zeros inside the regions; undo brings them back
    doc->Delete();
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 12; ++x) ASSERT_EQ(Pixel(doc->Image(), x, y), InRegions(x, y) ? 0 : Pixel(orig, x, y));
    EXPECT_EQ(Undo().UndoCaption(), "Delete Regions");
    Undo().ExecuteUndo();
    EXPECT_EQ(Bytes(doc->Image()), original);

    // Crop: the regions' part, the colour table kept, the regions gone
    CropImage(doc);
    ASSERT_EQ(doc->Image().XSize(), 7);
    ASSERT_EQ(doc->Image().YSize(), 6);
    // The extracted image was checked pixel by pixel above, so equality with it also proves that
    // Crop writes zeros between the regions.
    EXPECT_EQ(Bytes(doc->Image()), Bytes(extracted->Image()));
    EXPECT_EQ(doc->ColorTable().PixelCount(), 256);
    EXPECT_FALSE(doc->RegionsDefined());
    EXPECT_EQ(Undo().UndoCaption(), "Crop");
    Undo().ExecuteUndo();
    EXPECT_EQ(doc->Image().XSize(), 12);
    EXPECT_EQ(Bytes(doc->Image()), original);
    // The original is const, so it is freed through a second handle to the same data.
    TArray o = orig;
    o.FreeData();
}

TEST_F(ClipboardCommands, CopyAsTextAndPasteNewOfAnImage) {
    TImageAgent* doc = Document(Grey16({1, 2, 3, 4, 5, 6}, 2));
    CopyImageAsText(doc);
    // Six values in two rows give three columns. Tabs separate the values, and each row, the last
    // included, ends with a line break.
    EXPECT_EQ(Service().PasteAnsiText(), "1\t2\t3\r\n4\t5\t6\r\n");
    // The region covers columns 1 and 2 of row 1, which are the values 5 and 6; the text then
    // holds just these.
    AddRegions(doc, {{1, 1, 3, 2}});
    CopyImageAsText(doc);
    EXPECT_EQ(Service().PasteAnsiText(), "5\t6\r\n");

    doc->Copy();  // the regions as a chord table
    auto* fromTable = dynamic_cast<TImageAgent*>(PasteNew());
    ASSERT_NE(fromTable, nullptr);
    // The new document has the source's full 3 by 2 size, so 5 and 6 stay at positions 4 and 5
    // with zeros before them.
    EXPECT_EQ(Samples16(fromTable->Image()), (std::vector<std::uint16_t>{0, 0, 0, 0, 5, 6}));

    TArray table = TArray::Create(dtColor8, 1, 256);
    std::memset(table.Data(), 9, std::size_t(table.DataSize()));
    Owned eight(dtUInt8, 1, 3, 2);
    Service().CopyImage(eight.a, table, nullptr);
    table.FreeData();
    auto* fromImage = dynamic_cast<TImageAgent*>(PasteNew());
    ASSERT_NE(fromImage, nullptr);
    // An image pasted as a new document starts unmodified, unlike one made from a chord table.
    EXPECT_FALSE(fromImage->Modified());
    EXPECT_EQ(fromImage->ColorTable().PixelCount(), 256);
    EXPECT_FALSE(fromImage->Image().SameDataAs(eight.a));

    Service().FreeInternal();
    Place(Clip, CF_TEXT, "no image");
    // Contents without an image give a null result, not an error.
    EXPECT_EQ(PasteNew(), nullptr);
}

}  // namespace
}  // namespace servertest
