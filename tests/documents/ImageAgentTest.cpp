// The image document on the real server: its standard attachments, image and
// colour table, status text, copies, regions, the viewer relays, and saving
// (TIFF with the compatibility stretch), read back by the TIFF reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "core/TypeUtils.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "platform/io/Stream.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

namespace servertest {
namespace {

// Counts the document's update notifications.
struct TUpdates : TObject {
    // Running totals that are not reset between steps, so an expected value includes every update
    // counted before it.
    int Image = 0, Color = 0;
    void OnImage(TAgentInterface*) { ++Image; }
    void OnColor(TAgentInterface*) { ++Color; }
};

// Checks the attachment list by index, so the order of the four standard attachments is part of
// the contract along with their presence and their locks. The second half asks the class, not the
// document, which further attachments it would take, by name and by id.
TEST_F(ServerTest, ANewImageDocumentHasTheFourStandardAttachmentsLocked) {
    TImageAgent* doc = NewImage();
    TAttachmentListInterface* list = doc->Attachments();
    ASSERT_NE(list, nullptr);
    // Stops the test here if the count is off, because the loop below indexes four items.
    ASSERT_EQ(list->Count(), 4);
    const TGUID expected[] = {ViewerSettingsClassId, ROIListClassId, ScaleBarClassId, LineProfileClassId};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->Items(i)->GetGuid(), expected[i]);
        EXPECT_TRUE(list->Items(i)->Locked());
        ASSERT_NE(list->Items(i)->XmlData(), nullptr);
    }
    PXmlNode tree = doc->XmlData();
    EXPECT_TRUE(XmlIsNode(tree, "database"));
    // The root node's tag carries the document's serial; a replaced tree must be given the same
    // tag.
    EXPECT_EQ(tree->Tag, doc->Serial());
    for (const char* name : {"displaysettings", "roilist", "scalebar", "lineprofile"})
        EXPECT_NE(XmlFindPath(tree, std::string("attachments>") + name), nullptr) << name;

    EXPECT_EQ(doc->GetGuid(), ImageAgentClassId);
    EXPECT_EQ(doc->GetFormatClass(), fcImage);
    EXPECT_TRUE(doc->CanSave());
    EXPECT_TRUE(doc->CanPrint());
    doc->AutoName();
    EXPECT_EQ(doc->ItemName(), "Image_0001");
    TAgentInterfaceClass c = TImageAgent::Class();
    // Mixed spellings are deliberate: matching ignores case, so both AUDIT and flaglist pass.
    // Being attachable by name does not mean that an object gets built from such a node; the test
    // of the replaced tree shows flaglist staying a bare node.
    for (const char* name : {"ScaleBar", "AUDIT", "flaglist", "PolygonRoiList", "zorvik-metadata", "Dropper"})
        EXPECT_TRUE(c->CanAttach(RawByteString(name))) << name;
    // A near miss with a space, the empty name, and the names of the tree's own structural nodes
    // are refused.
    for (const char* name : {"", "scale bar", "database", "attachments", "tiff"})
        EXPECT_FALSE(c->CanAttach(RawByteString(name))) << name;
    EXPECT_TRUE(c->CanAttach(AuditClassId));
    EXPECT_TRUE(c->CanAttach(CrosshairClassId));
    // Neither the empty id nor the document's own class id may be attached.
    EXPECT_FALSE(c->CanAttach(TGUID::Empty()));
    EXPECT_FALSE(c->CanAttach(ImageAgentClassId));
}

// Follows one document through a chain of images and watches two things: which of the two updates
// each change raises, and whether memory still in use survives. Colour updates follow a change of
// type or table, while image updates follow each new image. The steps build on each other's counts
// and arrays, so inserting or reordering one shifts the later expectations.
TEST_F(ServerTest, SettingTheImageUpdatesWhatChangedAndFreesOnlyWhatIsNoLongerHeld) {
    TImageAgent* doc = NewImage();
    TUpdates u;
    doc->OnImageUpdate()->Add(&u, &TUpdates::OnImage);
    doc->OnColorUpdate()->Add(&u, &TUpdates::OnColor);

    doc->SetImage(Grey16({1, 2, 3, 4}));  // a new type (from none): both
    EXPECT_EQ(u.Image, 1);
    EXPECT_EQ(u.Color, 1);
    EXPECT_TRUE(doc->Modified());
    doc->SetColorTable(TArray::Create(dtColor8, 1, 256));
    EXPECT_EQ(u.Color, 2);

    doc->SetImage(Grey16({5, 6}));  // same type and channels: only the image
    // A total of 2 also proves that setting the colour table above raised no image update.
    EXPECT_EQ(u.Image, 2);
    EXPECT_EQ(u.Color, 2);
    EXPECT_NE(doc->ColorTable().Data(), nullptr);

    // an array sharing the held memory in another shape is taken without freeing it
    TArray reshaped = doc->Image();
    // Changes only this local description of the block to 1 wide and 2 high; the two samples and
    // their address stay the same.
    reshaped.SetConfig(dtUInt16, 1, 1, 2);
    doc->SetImage(reshaped);
    // If the setter had released the old block because the shape differs, this would read freed
    // memory.
    EXPECT_EQ(Samples16(doc->Image()), (std::vector<std::uint16_t>{5, 6}));
    // One channel, 2 x 2 pixels, one slice and two frames, in a single block.
    TArray series = TArray::Create(dtUInt16, 1, 2, 2, 1, 2);
    doc->SetImage(series);
    doc->SetImage(series.FrameArray(0, 0));  // its first frame: the same block, kept
    EXPECT_EQ(doc->Image().TSize(), 1);
    // The frame starts at the address of the whole series, so comparing start addresses is enough
    // to see that the block is still held.
    EXPECT_EQ(doc->Image().Data(), series.Data());

    doc->SetImage(TArray::Create(dtUInt1, 1, 8, 1));  // binary images have no colour table
    EXPECT_EQ(doc->ColorTable().Data(), nullptr);
    // Going from 1 to 2 to 3 shows that the reshaped array, the series and its frame raised no
    // colour update; only the change from 16-bit to 1-bit samples did.
    EXPECT_EQ(u.Color, 3);

    TArray same = doc->Image();
    doc->SetImage(same);  // the very array held: nothing freed, everything updated
    EXPECT_EQ(doc->Image().Data(), same.Data());
    // The counter is a local of this test, so its handlers come off before it goes out of scope.
    doc->OnImageUpdate()->Remove(&u, &TUpdates::OnImage);
    doc->OnColorUpdate()->Remove(&u, &TUpdates::OnColor);
}

// A table must be of type dtColor8, a single row, and 2 to 256 entries long. Anything else is
// refused silently: no exception is raised and the current table stays in place.
TEST_F(ServerTest, OnlyNullOrAColourTableIsAccepted) {
    TImageAgent* doc = NewImage(Grey16({1, 2}));
    TArray table = TArray::Create(dtColor8, 1, 2);
    doc->SetColorTable(table);
    EXPECT_EQ(doc->ColorTable().Data(), table.Data());
    // One case for each rule: too short, one entry too long, wrong element type, and 16 x 16,
    // which has the right total of 256 entries but more than one row.
    std::vector<TArray> refused = {TArray::Create(dtColor8, 1, 1), TArray::Create(dtColor8, 1, 257),
                                   TArray::Create(dtUInt8, 1, 256), TArray::Create(dtColor8, 1, 16, 16)};
    for (TArray& a : refused) {
        doc->SetColorTable(a);
        EXPECT_EQ(doc->ColorTable().Data(), table.Data());
        // A refused array still belongs to the caller, which therefore has to free it.
        a.FreeData();
    }
    // A setter that freed the old table before storing the new one would leave the document
    // holding freed memory here.
    doc->SetColorTable(doc->ColorTable());  // its own table: kept
    EXPECT_EQ(doc->ColorTable().Data(), table.Data());
    doc->SetColorTable(TArray());
    EXPECT_EQ(doc->ColorTable().Data(), nullptr);
}

// Width and height are shown in each case, while slices and frames appear only as far as they
// matter. With 20 frames the single slice must still be printed, as "x 1 x 20", or the 20 would
// read as slices; with one frame and one slice both are dropped.
TEST_F(ServerTest, StatusTextShowsTheSizesThatMatter) {
    TImageAgent* doc = NewImage(TArray::Create(dtUInt16, 1, 512, 512, 1, 20));
    const std::string type = DataTypeDescription(dtUInt16);
    // The %.4d is literal text: until the document is named, its name pattern is shown unfilled
    // and in angle brackets.
    EXPECT_EQ(doc->StatusText(), "<Image_%.4d>: " + type + "  512 x 512 x 1 x 20");
    doc->SetItemName("cells");
    doc->SetImage(TArray::Create(dtUInt16, 1, 64, 32, 3));
    EXPECT_EQ(doc->StatusText(), "cells: " + type + "  64 x 32 x 3");
    doc->SetImage(TArray::Create(dtUInt16, 1, 64, 32));
    EXPECT_EQ(doc->StatusText(), "cells: " + type + "  64 x 32");
}

// Copies must have their own memory with equal contents, which is why addresses are compared as
// well as samples. The target already has its standard attachments, so the region has to arrive in
// the target's own list.
TEST_F(ServerTest, CopyToGivesAnotherImageDocumentDeepCopies) {
    TImageAgent* from = NewImage(Grey16({1, 2, 3, 4}, 2));
    from->SetColorTable(TArray::Create(dtColor8, 1, 4));
    dynamic_cast<TROIList*>(from->Attachments()->GetReference(ROIListClassId))->AddROI({0, 0, 1, 2});
    TImageAgent* to = NewImage();
    from->CopyTo(to);
    EXPECT_NE(to->Image().Data(), from->Image().Data());
    EXPECT_EQ(Samples16(to->Image()), Samples16(from->Image()));
    EXPECT_NE(to->ColorTable().Data(), from->ColorTable().Data());
    EXPECT_EQ(to->ColorTable().XSize(), 4);
    EXPECT_NE(to->XmlData(), from->XmlData());
    EXPECT_EQ(dynamic_cast<TROIList*>(to->Attachments()->GetReference(ROIListClassId))->Count(), 1);

    // An agent without image or attachments; the copy must leave it alone instead of assuming an
    // image document.
    auto* plain = new TAgent(server->Agents());
    from->CopyTo(plain);  // not an image document: nothing
    EXPECT_EQ(plain->Attachments(), nullptr);
    // Copying onto itself must not release the image before reading it. The width of 2 comes from
    // the second argument given to Grey16 above.
    from->CopyTo(from);
    EXPECT_EQ(from->Image().XSize(), 2);
}

// Runs the same queries with no region and then with one. Arrays and chord tables returned here
// belong to the caller, hence the FreeData calls.
TEST_F(ServerTest, RegionsAsTableAndImage) {
    TArray image = TArray::Create(dtUInt8, 1, 4, 3);
    auto* p = static_cast<std::uint8_t*>(image.Data());
    // Pixel (x, y) holds y * 4 + x + 1, so each value tells where it came from.
    for (int i = 0; i < 12; ++i) p[i] = static_cast<std::uint8_t>(i + 1);
    TImageAgent* doc = NewImage(image);
    EXPECT_FALSE(doc->RegionsDefined());
    EXPECT_EQ(doc->GetRegionsBoundary(), (TRect{0, 0, 0, 0}));
    // With no regions the table is still a usable one: no chords, already scanned, and carrying
    // the image's size of 4 x 3.
    TChordTable none = doc->GetRegionsTable(true);
    EXPECT_EQ(none.ChordCount(), 0);
    EXPECT_TRUE(none.Scanned());
    EXPECT_EQ(none.OrigSize(), (TPoint{4, 3}));
    none.FreeData();

    // Right and bottom are exclusive: from 1 up to 3 covers columns 1 and 2 and rows 1 and 2.
    dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId))->AddROI({1, 1, 3, 3});
    EXPECT_TRUE(doc->RegionsDefined());
    EXPECT_EQ(doc->GetRegionsBoundary(), (TRect{1, 1, 3, 3}));
    TArray cut = doc->GetRegionsImage(false);
    ASSERT_EQ(cut.XSize(), 2);
    ASSERT_EQ(cut.YSize(), 2);
    auto* q = static_cast<std::uint8_t*>(cut.Data());
    // Row 1 gives 1 * 4 + 1 + 1 = 6 and then 7; row 2 gives 10 and 11.
    EXPECT_EQ((std::vector<int>{q[0], q[1], q[2], q[3]}), (std::vector<int>{6, 7, 10, 11}));
    cut.FreeData();
    // With true the result keeps the size of the whole image and pixels outside the regions become
    // 0. Index 5 is column 1 of row 1, inside the region, so it keeps its 6; index 0 lies outside.
    TArray whole = doc->GetRegionsImage(true);
    EXPECT_EQ(whole.XSize(), 4);
    EXPECT_EQ(static_cast<std::uint8_t*>(whole.Data())[5], 6);
    EXPECT_EQ(static_cast<std::uint8_t*>(whole.Data())[0], 0);
    whole.FreeData();
}

// Each notification has to arrive twice: at the handlers on the document (for playback, on the
// agent list) and at the server's event bus. On the bus the sender stays the object that raised
// it, the viewer or the scale bar, not the document.
TEST_F(ServerTest, TheViewersNotificationsBecomeTheDocumentsAndTheBuses) {
    TFakeWindows windows;
    TImageAgent* doc = NewImage(Grey16({1, 2, 3, 4}));
    doc->CreateForm();
    TFakeViewer* viewer = windows.ViewerOf(doc->Form());
    ASSERT_NE(viewer, nullptr);

    TBusLog log;
    // Kept in a variable because the same method value is needed at the end to take the log off
    // the bus.
    const TAggregatedEventMethod m(&log, &TBusLog::Handle);
    for (const TGUID& k : {EventCursor, EventZoom, EventMovieState, EventMarkerSelect, EventImageUpdate})
        server->Events()->AddEvent(k, m);
    struct TOwn : TObject {
        std::vector<int> Cursor;
        int Zoom = 0;
        std::vector<bool> Movie;
        std::vector<NativeInt> Markers;
        void OnCursor(TArrayViewerInterface*, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t) {
            Cursor = {x, y, z, t};
        }
        void OnZoom(TArrayViewerInterface*) { ++Zoom; }
        void OnMovie(TObject*, bool State) { Movie.push_back(State); }
        void OnMarker(TAttachmentInterface*, NativeInt Index) { Markers.push_back(Index); }
    } own;
    doc->OnCursor()->Add(&own, &TOwn::OnCursor);
    doc->OnZoom()->Add(&own, &TOwn::OnZoom);
    doc->OnMarkerSelect()->Add(&own, &TOwn::OnMarker);
    server->Agents()->OnMovieState()->Add(&own, &TOwn::OnMovie);  // the list relays every document's playback

    log.Current = EventCursor;
    viewer->OnCursor()->Send(viewer, 3, 4, 0, 2);
    EXPECT_EQ(own.Cursor, (std::vector<int>{3, 4, 0, 2}));
    // Exactly one bus call: the relay must not send a notification twice.
    ASSERT_EQ(log.Calls.size(), 1u);
    EXPECT_EQ(log.Calls[0].Sender, static_cast<TObject*>(viewer));
    EXPECT_EQ(log.Calls[0].Params.size(), 4u);
    log.Current = EventZoom;
    viewer->Send(viewer->OnZoom());
    EXPECT_EQ(own.Zoom, 1);
    log.Current = EventMovieState;
    viewer->OnMovieState()->Send(viewer, true);
    EXPECT_EQ(own.Movie, std::vector<bool>{true});
    EXPECT_TRUE(log.Calls.back().Params[0].AsBoolean());
    log.Current = EventMarkerSelect;
    auto* bar = dynamic_cast<TScaleBar*>(doc->Attachments()->GetReference(ScaleBarClassId));
    bar->AddMarker(TLine::Create(1, 1, 3, 1));  // selects it, as a click would
    // Adding the marker already selected it, so the list is emptied to count only the explicit
    // signal that follows.
    own.Markers.clear();
    bar->SignalMarkerSelect(0);
    EXPECT_EQ(own.Markers, std::vector<NativeInt>{0});
    EXPECT_EQ(log.Calls.back().Sender, static_cast<TObject*>(bar));
    EXPECT_EQ(log.Calls.back().Params[0].AsInt64(), 0);

    // once the window closes the document no longer listens
    const size_t calls = log.Calls.size();
    // The document and its scale bar are still used after the window has closed, so the lock keeps
    // the document from going away with its form.
    doc->Lock();
    doc->CloseForm();
    EXPECT_EQ(windows.Viewers.size(), 0u);  // its viewer went with it: nothing may reach it
    bar->SignalMarkerSelect(0);
    // Still the one entry from before closing: the signal reached neither the document's handlers
    // nor, as the next check shows, the bus.
    EXPECT_EQ(own.Markers.size(), 1u);
    EXPECT_EQ(log.Calls.size(), calls);
    // The log and the handler object are locals, while the server's bus and agent list are shared,
    // so both are unhooked before the test returns.
    server->Events()->RemoveMethod(m);
    server->Agents()->OnMovieState()->Remove(&own, &TOwn::OnMovie);
}

// The root's name decides. A tree that is refused stays the caller's, and one that is accepted
// becomes the document's, with its attachments rebuilt from the nodes found in it.
TEST_F(ServerTest, AReplacedTreeIsTakenWhenItIsADatabaseAndRecreatesItsAttachments) {
    TImageAgent* doc = NewImage(Grey16({1, 2}));
    PXmlNode old = doc->XmlData();
    PXmlNode wrong = XmlNewNode("attachments");
    doc->SetXmlData(wrong);
    EXPECT_EQ(doc->XmlData(), old);
    // Refused, so freeing it is still this test's job.
    XmlFreeNode(wrong);
    doc->SetXmlData(nullptr);
    EXPECT_EQ(doc->XmlData(), old);

    // Nests the database node in another tree, to show that the document detaches it before taking
    // it over.
    PXmlNode outer = XmlNewNode("file");
    PXmlNode tree = XmlAddNode(outer, "database");
    PXmlNode attachments = XmlAddNode(tree, "attachments");
    for (const char* n : {"crosshair", "flaglist", "mystery"}) XmlAddNode(attachments, n);
    doc->SetXmlData(tree);
    EXPECT_EQ(doc->XmlData(), tree);
    EXPECT_EQ(tree->Parent, nullptr);  // taken out of the tree it was in
    EXPECT_TRUE(tree->Locked);
    EXPECT_EQ(tree->Tag, doc->Serial());
    // Would free the document's tree too if that were still a child of this node; the checks below
    // would then read freed memory.
    XmlFreeNode(outer);
    EXPECT_TRUE(doc->Attachments()->Contains(CrosshairClassId));
    // The four standard attachments are added even though the new tree has none of them, and
    // crosshair makes five. Neither flaglist nor mystery yields an attachment.
    EXPECT_EQ(doc->Attachments()->Count(), 5);
    EXPECT_NE(XmlFindPath(tree, "attachments>flaglist"), nullptr);  // kept, nothing made of it
}

// ---------------------------------------------------------------------------
// Saving

class SaveTest : public ServerTest {
protected:
    // Reads File back with the program's TIFF reader: image and tree (both the caller's).
    static void ReadTiff(const std::string& File, TArray& Image, PXmlNode& Tree) {
        // The reader works on a plain pointer to the stream, so the stream is declared first and
        // is destroyed last.
        std::unique_ptr<TStream> stream = OpenReadStream(ffTiff, File);
        std::unique_ptr<TReadImage> reader = CreateImageReader(ffTiff, stream.get());
        // The reader has to identify the file before it reads the data.
        reader->Identify();
        reader->ReadData();
        Image = reader->Image();
        Tree = reader->XmlData();
    }
    // The levels a file's tree records, or {-1, -1}.
    static std::pair<std::int64_t, std::int64_t> Levels(PXmlNode Tree) {
        // Looks for the node directly in the given root; -1 cannot be mistaken for a recorded
        // level, since levels come from unsigned samples or start at 0.
        PXmlNode c = XmlFindNode(Tree, "compatibility");
        if (!c) return {-1, -1};
        return {std::stoll(XmlGetText(XmlFindNode(c, "black"))), std::stoll(XmlGetText(XmlFindNode(c, "white")))};
    }

    // Each test gets its own fixture object and with it its own folder, so file names need to be
    // unique only within a test.
    TTempFolder folder;
};

// Gives every attachment a value that differs from its default, saves, and loads the file into a
// second document through the reader. Comparing against the second document's attachments proves
// that the state travelled in the file's tree.
TEST_F(SaveTest, ATiffBringsBackPixelsAndEveryAttachmentsState) {
    TArray image = TArray::Create(dtUInt16, 1, 16, 8);
    auto* p = static_cast<std::uint16_t*>(image.Data());
    // The highest value is 127 * 300 = 38100, which still fits in 16 bits.
    for (int i = 0; i < 128; ++i) p[i] = static_cast<std::uint16_t>(i * 300);
    TImageAgent* doc = NewImage(image);
    TAttachmentListInterface* list = doc->Attachments();
    dynamic_cast<TROIList*>(list->GetReference(ROIListClassId))->AddROI({2, 2, 6, 5});
    auto* bar = dynamic_cast<TScaleBar*>(list->GetReference(ScaleBarClassId));
    bar->SetInfo(TScaleInfo::Create(100, 10, 5, "mm", "ten"));
    bar->AddMarker(TLine::Create(1, 1, 9, 1));
    dynamic_cast<TLineProfile*>(list->GetReference(LineProfileClassId))->SetEndpoints({0, 0}, {15, 7});
    auto* settings = dynamic_cast<TViewerSettingsInterface*>(list->GetReference(ViewerSettingsClassId));
    TDisplaySettings s = settings->Settings();
    s.SetGammaPercent(25);
    settings->SetSettings(s);
    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(list->CreateAttachment(ZorvikAttachmentClassId, false));
    meta->SetMetadata("Settings", new TBitsRecord(12));
    meta->Encode();
    doc->SetLongName(folder.File("cells.tif"));
    doc->SetModified(true);

    const std::string name = folder.File("saved.tif");
    doc->SaveAs(name, ffTiff);
    EXPECT_EQ(doc->LongName(), folder.File("cells.tif"));  // the save command renames, not SaveAs
    EXPECT_TRUE(doc->Modified());
    // An outside opinion on the file, taken only where the tool is installed; the rest of the test
    // does not depend on it.
    if (HaveTool("tiffinfo")) {
        const TToolRun info = RunTool("tiffinfo " + ShellWord(name));
        EXPECT_EQ(info.Status, 0) << info.Output;
        EXPECT_NE(info.Output.find("Image Width: 16 Image Length: 8"), std::string::npos) << info.Output;
    }

    TArray read;
    PXmlNode tree = nullptr;
    ReadTiff(name, read, tree);
    EXPECT_EQ(Samples16(read), Samples16(doc->Image()));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Levels(tree).first, -1);
    // The new document takes over the pixels and, in the next step, the tree, so neither is freed
    // here, unlike in the other tests.
    TImageAgent* back = NewImage(read);
    back->SetXmlData(tree);
    // Fetched after the tree is set, because setting it recreates the attachments.
    TAttachmentListInterface* l2 = back->Attachments();
    auto* rois = dynamic_cast<TROIList*>(l2->GetReference(ROIListClassId));
    ASSERT_EQ(rois->Count(), 1);
    EXPECT_EQ(rois->ROI(0), (TRect{2, 2, 6, 5}));
    auto* bar2 = dynamic_cast<TScaleBar*>(l2->GetReference(ScaleBarClassId));
    EXPECT_EQ(bar2->Info().FUnitName, "mm");
    EXPECT_EQ(bar2->Info().FPixelLength, 100);
    ASSERT_EQ(bar2->Count(), 1);
    EXPECT_EQ(bar2->Marker(0).FX2, 9);
    TPoint a, b;
    dynamic_cast<TLineProfile*>(l2->GetReference(LineProfileClassId))->GetEndpoints(a, b);
    EXPECT_EQ(b, (TPoint{15, 7}));
    auto* settings2 = dynamic_cast<TViewerSettingsInterface*>(l2->GetReference(ViewerSettingsClassId));
    EXPECT_EQ(settings2->Settings().FGamma, settings->Settings().FGamma);
    // Without this, the check above would also pass if both documents simply had the default
    // gamma.
    EXPECT_NE(settings2->Settings().FGamma, TDisplaySettings::Normal().FGamma);
    auto* meta2 = dynamic_cast<TZorvikAttachmentInterface*>(l2->GetReference(ZorvikAttachmentClassId));
    ASSERT_NE(meta2, nullptr);
    EXPECT_NE(XmlFindPath(back->XmlData(), "attachments>zorvik-metadata>camera-state"), nullptr);
}

// Each case saves a small image and reads it back, checking the recorded levels. The document
// itself must come out of the save with the same pixels and no compatibility node.
TEST_F(SaveTest, CompatibilityLevelsGoOnlyIntoTheFileWritten) {
    SetTiffCompatibility(true);
    struct TCase {
        const char* What;
        bool Shift;
        std::int32_t Bits;  // 0: no camera-state attachment
        TFormatId Format;
        std::initializer_list<std::uint16_t> Samples;
        std::int64_t Black, White;  // -1: not stretched
    };
    // Without the shift setting the levels are the image's extrema, here 100 and 4000. With it
    // they run from 0 to the camera's highest value, 2^12 - 1 = 4095 for 12 bits. No levels are
    // expected when 16 bits already fill the range, when the bit depth is unknown, when all
    // samples are equal (the span would be 0), or for BigTIFF.
    const TCase cases[] = {
        {"extrema", false, 0, ffTiff, {300, 100, 4000, 200}, 100, 4000},
        {"12-bit camera", true, 12, ffTiff, {300, 100, 4000, 200}, 0, 4095},
        {"16-bit camera", true, 16, ffTiff, {300, 100, 4000, 200}, -1, -1},
        {"no camera", true, 0, ffTiff, {300, 100, 4000, 200}, -1, -1},
        {"constant image", false, 0, ffTiff, {77, 77, 77, 77}, -1, -1},
        {"BigTIFF", false, 0, ffBigTiff, {300, 100, 4000, 200}, -1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A program-wide setting, so each case sets it instead of inheriting the previous one's.
        SetTiffShiftToScale(c.Shift);
        TImageAgent* doc = NewImage(Grey16(c.Samples));
        if (c.Bits) {
            auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(
                doc->Attachments()->CreateAttachment(ZorvikAttachmentClassId, false));
            meta->SetMetadata("Settings", new TBitsRecord(c.Bits));
        }
        const std::vector<std::uint16_t> before = Samples16(doc->Image());
        const std::string name = folder.File(std::string(c.What) + ".tif");
        doc->SaveAs(name, c.Format);
        EXPECT_EQ(Samples16(doc->Image()), before) << "the document's own pixels never change";
        EXPECT_EQ(XmlFindNode(doc->XmlData(), "compatibility"), nullptr) << "nor its tree";

        TArray read;
        PXmlNode tree = nullptr;
        ReadTiff(name, read, tree);
        EXPECT_EQ(Levels(tree), std::make_pair(c.Black, c.White));
        std::vector<std::uint16_t> expected = before;
        if (c.Black >= 0)  // the first pixel, onto the full range
            expected[0] = static_cast<std::uint16_t>(((expected[0] - c.Black) * 65535 + (c.White - c.Black) / 2) /
                                                     (c.White - c.Black));
        EXPECT_EQ(Samples16(read), expected);
        read.FreeData();
        XmlFreeNode(tree);
    }

    // a classic TIFF save that becomes BigTIFF by its size is not stretched either
    SetTiffShiftToScale(false);
    // Low enough for this four-sample image to cross it, so the format changes during the save
    // although classic TIFF was asked for.
    SetTiffBigThreshold(4);
    NewImage(Grey16({300, 100, 4000, 200}))->SaveAs(folder.File("grown.tif"), ffTiff);
    // Put back at once; otherwise the later saves in this test would grow into BigTIFF as well.
    SetTiffBigThreshold(DefaultTiffBigThreshold);
    {
        TArray read;
        PXmlNode tree = nullptr;
        ReadTiff(folder.File("grown.tif"), read, tree);
        EXPECT_EQ(Levels(tree).first, -1);
        EXPECT_EQ(Samples16(read)[0], 300);
        read.FreeData();
        XmlFreeNode(tree);
    }

    // a later plain save carries no levels
    TImageAgent* doc = NewImage(Grey16({300, 100, 4000, 200}));
    // Saved with compatibility still on, from the same document as the next save, so any levels
    // left behind in the document would show up in the second file.
    doc->SaveAs(folder.File("first.tif"), ffTiff);
    SetTiffCompatibility(false);
    doc->SaveAs(folder.File("second.tif"), ffTiff);
    TArray read;
    PXmlNode tree = nullptr;
    ReadTiff(folder.File("second.tif"), read, tree);
    EXPECT_EQ(Levels(tree).first, -1);
    EXPECT_EQ(Samples16(read)[0], 300);
    read.FreeData();
    XmlFreeNode(tree);
}

// Plants a compatibility node in the document's own tree, as if it had come with a loaded file.
// The save must leave it out of what it writes, since those levels do not describe the pixels
// written now, and must do so without removing it from the document.
TEST_F(SaveTest, LevelsFromElsewhereInTheTreeAreNeverPassedOn) {
    TImageAgent* doc = NewImage(Grey16({300, 100}));
    PXmlNode stale = XmlAddNode(doc->XmlData(), "compatibility");
    XmlAddNode(stale, "black", "100");
    XmlAddNode(stale, "white", "4000");
    doc->SaveAs(folder.File("plain.tif"), ffTiff);
    TArray read;
    PXmlNode tree = nullptr;
    ReadTiff(folder.File("plain.tif"), read, tree);
    EXPECT_EQ(Levels(tree).first, -1);
    EXPECT_NE(XmlFindNode(doc->XmlData(), "compatibility"), nullptr) << "the document's tree is not changed";
    read.FreeData();
    XmlFreeNode(tree);
}

// Tries several targets that cannot be written and then checks that name, flags, tree and disk are
// as before. Compatibility is on and the samples would be stretched, so a save that put levels
// into the document's tree before failing would be caught.
TEST_F(SaveTest, AFailedSaveChangesNothing) {
    SetTiffCompatibility(true);
    TImageAgent* doc = NewImage(Grey16({300, 100, 4000, 200}));
    doc->SetLongName(folder.File("kept.tif"));
    doc->SetNoName(true);
    const std::string old = folder.File("old.tif");
    folder.Write("old.tif", "previous contents");
    std::filesystem::create_directory(folder.File("locked"));
    // Readable and searchable but not writable, so no file can be created inside.
    std::filesystem::permissions(folder.File("locked"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
    // Permission bits do not stop root, for whom the save would succeed; the checks on this folder
    // are then skipped.
    const bool canWriteAnyway = ::access(folder.File("locked").c_str(), W_OK) == 0;  // root

    EXPECT_THROW(doc->SaveAs("", ffTiff), EFileError);
    // The check above has already proved that this throws; the second attempt is there to look at
    // the error's code.
    try {
        doc->SaveAs("", ffTiff);
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Code(), 2);
    }
    // The parent folder does not exist, and the save must fail instead of creating it.
    EXPECT_THROW(doc->SaveAs(folder.File("missing/x.tif"), ffTiff), Exception);
    if (!canWriteAnyway) {
        EXPECT_THROW(doc->SaveAs(folder.File("locked/x.tif"), ffTiff), Exception);
    }
    EXPECT_THROW(doc->SaveAs(folder.Path(), ffTiff), Exception);  // a folder is no file

    EXPECT_EQ(doc->LongName(), folder.File("kept.tif"));
    EXPECT_TRUE(doc->Modified());
    EXPECT_TRUE(doc->NoName());
    EXPECT_EQ(XmlFindNode(doc->XmlData(), "compatibility"), nullptr);
    EXPECT_EQ(folder.Read("old.tif"), "previous contents");
    if (!canWriteAnyway) {
        // Not even a partial or temporary file may be left behind.
        EXPECT_TRUE(std::filesystem::is_empty(folder.File("locked")));
    }
    // Gives the owner full rights again, so the folder does not stay read-only for whatever cleans
    // up afterwards.
    std::filesystem::permissions(folder.File("locked"), std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace servertest
