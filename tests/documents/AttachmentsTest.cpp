// Attachments and the attachment list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentsFixture.h"
#include "display/BitmapServices.h"

using namespace doctest;

namespace {

// Covers attachments, the parts of a document that each keep an XML element under its
// "attachments" node, and the list that holds them and passes on hits, keys, updates and burning.
// Every test starts from a test server with one image document whose list has two members, regions
// first and profile second. The pointers to them are borrowed: the document frees its list and
// members, so a test that deletes one must not use it again. Attachments built on the stack are
// taken out of their list before they go out of scope.
class Attachments : public ::testing::Test {
protected:
    void SetUp() override {
        doc = static_cast<TTestImageAgent*>(server.CreateImageAgent());
        const TGUID ids[] = {ROIListClassId, LineProfileClassId, ScaleBarClassId};
        doc->AddAttachments(ids, true);  // the scale bar is not accepted by this class
        list = doc->Attachments();
        regions = static_cast<TTestAttachment*>(list->GetReference(ROIListClassId));
        profile = static_cast<TTestAttachment*>(list->GetReference(LineProfileClassId));
    }
    // The node is looked up on every call, since it is missing until the first element is made and
    // changes when the document gets another tree.
    PXmlNode AttachmentsNode() { return XmlFindNode(doc->XmlData(), "attachments"); }

    TTestServer server;
    TTestImageAgent* doc = nullptr;
    TAttachmentListInterface* list = nullptr;
    TTestAttachment* regions = nullptr;
    TTestAttachment* profile = nullptr;
};

TEST_F(Attachments, TheListLocksEveryMemberAtOnceAndADocumentSaysWhetherItHasOne) {
    // Members start out locked, so they are unlocked first; otherwise `LockAll` could do nothing
    // and still pass.
    regions->SetLocked(false);
    profile->SetLocked(false);
    list->LockAll();
    EXPECT_TRUE(regions->Locked());
    EXPECT_TRUE(profile->Locked());
    EXPECT_TRUE(doc->HasAttachments());
    EXPECT_FALSE(server.CreateImageAgent()->HasAttachments()) << "a new document has no list";
}

TEST_F(Attachments, ElementsLiveUnderTheDocumentsTreeAndFollowAReplacedTree) {
    ASSERT_EQ(list->Count(), 2);
    EXPECT_TRUE(regions->Locked());
    EXPECT_EQ(AttachmentsNode(), nullptr);  // made on the first access
    PXmlNode element = regions->XmlData();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->Name, "roilist");
    EXPECT_TRUE(element->Locked);
    ASSERT_NE(AttachmentsNode(), nullptr);
    EXPECT_TRUE(AttachmentsNode()->Locked);
    EXPECT_EQ(regions->XmlData(), element);  // found again, not made twice
    XmlAddNode(element, "roi", "1");
    // a new tree: the element is looked up in it
    PXmlNode tree = XmlNewNode("database");
    XmlAddNode(XmlAddNode(XmlAddNode(tree, "attachments"), "roilist"), "roi", "2");
    // The document takes the tree over and stamps its serial on the root. Pointers into the former
    // tree, such as `element`, must not be used after this.
    doc->SetXmlData(tree);
    EXPECT_EQ(tree->Tag, doc->Serial());
    EXPECT_EQ(XmlGetText(XmlFindNode(regions->XmlData(), "roi")), "2");
    // a part of the tree taken as the new tree survives the old one
    PXmlNode inner = XmlAddNode(tree, "database");
    XmlAddNode(inner, "kept");
    // `inner` is still a child of the current tree here. It has to be detached before that tree is
    // freed, which is why its parent is null afterwards.
    doc->SetXmlData(inner);
    EXPECT_EQ(inner->Parent, nullptr);
    EXPECT_NE(XmlFindNode(doc->XmlData(), "kept"), nullptr);
    // The old `tree` pointer went with the replaced tree, so the variable gets a fresh, empty one
    // for the steps below.
    doc->SetXmlData(tree = XmlNewNode("database"));
    // a local attachment keeps its own element, outside the tree
    TTestAttachment local(&RegionsClass, true);
    local.SetOwner(list);
    EXPECT_NE(local.XmlData(), regions->XmlData());
    EXPECT_EQ(local.XmlData()->Parent, nullptr);
    // The list frees its members, so this stack object must leave it first.
    local.SetOwner(nullptr);
    // a destroyed attachment leaves an empty element of its name behind
    delete profile;
    PXmlNode left = XmlFindNode(AttachmentsNode(), "lineprofile");
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->Nodes.empty());
    EXPECT_EQ(list->Count(), 1);
}

TEST_F(Attachments, FlagsHiddenAndVisible) {
    EXPECT_EQ(regions->Actions(), TAttachmentActionSet{aaList});
    // Hiding works by taking `aaList` out of the action set.
    regions->SetHidden(true);
    EXPECT_FALSE(regions->Actions().Contains(aaList));
    EXPECT_TRUE(regions->Hidden());
    regions->SetVisible(true);
    EXPECT_FALSE(regions->Visible());  // no aaPaint
    // Once painting is allowed the attachment counts as visible, with no second call to
    // `SetVisible`.
    regions->SetActions({aaPaint});
    EXPECT_TRUE(regions->Visible());
    // Every action asked for must be in the set: an empty request passes, while paint with burn
    // fails because burn is missing.
    EXPECT_TRUE(regions->CanPerform({}));
    EXPECT_FALSE(regions->CanPerform({aaPaint, aaBurn}));
    EXPECT_EQ(regions->Agent(), doc);
    EXPECT_EQ(regions->Server(), &server);
}

TEST_F(Attachments, HitTestPriorityAndKeys) {
    // Both members are made visible and then get the same area, so only the order of the search
    // decides which one is hit.
    for (TTestAttachment* a : {regions, profile}) {
        a->SetActions({aaList, aaPaint});
        a->SetVisible(true);
    }
    profile->HitArea = {0, 0, 10, 10};
    regions->HitArea = {0, 0, 10, 10};
    EXPECT_EQ(list->HitTest(1, 1, 0, 0, {}, TGUID()), regions);  // no tool: the first hit
    EXPECT_EQ(list->HitTest(1, 1, 0, 0, {}, LineProfileClassId), profile);
    profile->SetVisible(false);  // the tool's attachment alone is tried
    // The count is taken beforehand to prove that `regions` is not even asked, rather than asked
    // and refused.
    const int before = regions->HitTests;
    EXPECT_EQ(list->HitTest(1, 1, 0, 0, {}, LineProfileClassId), nullptr);
    EXPECT_EQ(regions->HitTests, before);
    // The point lies outside both areas, which end at 10, and no hit gives cursor 0.
    EXPECT_EQ(list->HitCursor(50, 50, 0, 0, {}, TGUID()), 0);
    // priority: tool, focus, selected, the rest
    EXPECT_EQ(list->PriorityList(TGUID()), (TAttachmentArray{regions, profile}));
    // Selection alone moves `profile` ahead of `regions`, which comes first in the list.
    profile->Selected = true;
    EXPECT_EQ(list->PriorityList(TGUID()), (TAttachmentArray{profile, regions}));
    list->OnChangeSelection(profile);
    EXPECT_EQ(list->FocusItem(), profile);
    // The tool outranks the rest: `regions` leads although `profile` has both focus and selection.
    EXPECT_EQ(list->PriorityList(ROIListClassId), (TAttachmentArray{regions, profile}));
    // keys reach members that accept the tool; a consumed key stops the walk
    std::uint16_t key = 65;
    regions->ConsumedKey = 65;
    // The key is passed by reference, and the member that consumes it sets it to 0, so the caller
    // can tell it was used.
    list->KeyDownEx(key, {}, ROIListClassId);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(regions->Keys, 1);
    EXPECT_EQ(profile->Keys, 0);
    key = 66;
    list->KeyDownEx(key, {}, LineProfileClassId);
    EXPECT_EQ(key, 66);
    EXPECT_EQ(profile->Keys, 1);
    EXPECT_EQ(regions->Keys, 1);  // it does not serve the tool
    // a removed focus item is forgotten
    profile->SetOwner(nullptr);
    EXPECT_EQ(list->FocusItem(), nullptr);
    delete profile;
}

TEST_F(Attachments, SyncMakesWhatTheTreeNamesOnceAndKeepsTheRest) {
    delete profile;
    PXmlNode node = regions->XmlData()->Parent;
    // Of these names only "lineprofile" leads to a new attachment. The empty name and the ones
    // this document makes nothing for are passed over, but their elements stay so that their data
    // is not lost.
    for (const char* name : {"lineprofile", "flaglist", "lineprofile", "", "mystery"}) XmlAddNode(node, name);
    doc->SyncAttachments();
    // The members are `regions`, already present, and one new profile, although three elements now
    // bear its name: the emptied one and two from the loop.
    EXPECT_EQ(list->Count(), 2);
    auto* made = static_cast<TTestAttachment*>(list->GetReference(LineProfileClassId));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsLocal());
    EXPECT_EQ(made->Syncs, 1);
    EXPECT_EQ(regions->Syncs, 1);
    EXPECT_NE(XmlFindNode(node, "flaglist"), nullptr);
    EXPECT_NE(XmlFindNode(node, "mystery"), nullptr);
    // The seventh is "roilist", the element of `regions`: 1 + 1 + 5 = 7.
    EXPECT_EQ(node->Nodes.size(), 7u);  // the emptied "lineprofile" and the five: none removed or added
    // A null node is ignored, so the sync count stays at 1.
    list->SyncAttachments(nullptr);
    EXPECT_EQ(regions->Syncs, 1);
}

TEST_F(Attachments, CopyToDuplicatesOnlyWhatIsMarkedForIt) {
    regions->SetActions({aaList, aaDuplicate});
    XmlAddNode(regions->XmlData(), "roi", "7");
    XmlAddNode(profile->XmlData(), "P1", "1");
    auto* other = static_cast<TTestImageAgent*>(server.CreateImageAgent());
    const TGUID ids[] = {ROIListClassId};
    other->AddAttachments(ids, false);
    TAttachmentInterface* target = other->Attachments()->GetReference(ROIListClassId);
    // Old content in the target shows that copying replaces the element's content: one "roi" with
    // "7" is left, not two.
    XmlAddNode(target->XmlData(), "roi", "old");
    list->CopyTo(other->Attachments());
    EXPECT_EQ(other->Attachments()->Count(), 1);  // the profile is not duplicated
    EXPECT_EQ(XmlCountNodes(target->XmlData(), "roi"), 1);
    EXPECT_EQ(XmlGetText(XmlFindNode(target->XmlData(), "roi")), "7");
}

TEST_F(Attachments, AMemberAddedTwiceIsListedAndFreedOnce) {
    int freed = 0;
    auto* a = new TTestAttachment(&SettingsClass, false);
    a->Freed = &freed;
    a->SetOwner(list);
    // `SetOwner` has already listed the attachment, so this add must change nothing. A second
    // entry would make the count 4 and free the object twice.
    list->AddAttachment(a);
    EXPECT_EQ(list->Count(), 3);
    delete doc;  // frees the list and its members
    EXPECT_EQ(freed, 1);
}

TEST_F(Attachments, UpdatesReachTheListAndTheBus) {
    TRecorder r;
    struct TTap : TObject {
        std::vector<TAttachmentInterface*> Seen;
        void Update(TAttachmentInterface* S) { Seen.push_back(S); }
        // The bus hands over the sender as a plain `TObject`, so it is cast back. Both routes fill
        // the same vector, which is why one update shows up twice.
        void Bus(TObject* S, std::span<const TVarRec>) { Seen.push_back(dynamic_cast<TAttachmentInterface*>(S)); }
    } tap;
    list->OnUpdate()->Add(&tap, &TTap::Update);
    server.Bus().AddEvent(EventAttachmentUpdate, TAggregatedEventMethod(&tap, &TTap::Bus));
    regions->UpdateData();
    EXPECT_EQ(tap.Seen, (TAttachmentArray{regions, regions}));
    // a viewer's list has no document: no root, no server, no factory
    TFakeViewer viewer;
    TAttachmentList viewerList(&viewer);
    EXPECT_EQ(viewerList.Root(), nullptr);
    EXPECT_EQ(viewerList.CreateAttachment(ROIListClassId, true), nullptr);
    TTestAttachment tool(&ProfileClass, false);
    tool.SetOwner(&viewerList);
    EXPECT_EQ(tool.XmlData(), nullptr);
    // With a viewer as the list's owner, releasing the tool ends up as a release of the viewer's
    // mouse capture.
    tool.ReleaseTool(LineProfileClassId);
    EXPECT_EQ(viewer.CaptureReleases, 1);
    tool.SetOwner(nullptr);
}

// Bitmap services of the test: a bitmap is a marker object; it records the calls.
struct TBitmapLog {
    // The service functions below capture nothing, so they can only record into static data. It
    // lasts between tests and has to be cleared before use.
    static inline std::vector<std::string> Calls;
    // Only the address is used, as the bitmap pointer handed out; the functions below read nothing
    // through it.
    static inline int Marker = 0;
};
const TBitmapServices TestBitmaps{
    [](const TArray& Image) -> TBitmap* {
        // The call is logged before the type is looked at, so a refused image still leaves a
        // "make" entry.
        TBitmapLog::Calls.push_back("make");
        return Image.DataType() == dtUInt8 || Image.DataType() == dtColor8
                   ? reinterpret_cast<TBitmap*>(&TBitmapLog::Marker)
                   : nullptr;
    },
    [](const TBitmap&, const TArray&) { TBitmapLog::Calls.push_back("back"); },
    [](TBitmap*) { TBitmapLog::Calls.push_back("free"); },
    [](const TBitmap&) { return TSize{}; },
    [](TBitmap&) { return std::unique_ptr<TCanvas>(); },
};

TEST_F(Attachments, BurnGoesThroughABitmapOfTheImage) {
    // The services are global and are reset to null at the end of the test.
    SetBitmapServices(&TestBitmaps);
    TBitmapLog::Calls.clear();
    TArray image = TArray::Create(dtUInt8, 1, 4, 4);
    list->Burn(image);  // nothing is ready: no bitmap
    EXPECT_TRUE(TBitmapLog::Calls.empty());
    profile->Burnable = true;
    EXPECT_EQ(list->BurnCount(), 1);
    list->Burn(image);
    // The order matters: the burned pixels are copied back into the image before the bitmap is
    // freed.
    EXPECT_EQ(TBitmapLog::Calls, (std::vector<std::string>{"make", "back", "free"}));
    ASSERT_EQ(profile->Burned.size(), 1u);
    EXPECT_TRUE(regions->Burned.empty());
    TBitmapLog::Calls.clear();
    TArray wide = TArray::Create(dtUInt16, 1, 4, 4);
    list->Burn(wide);  // no bitmap for this type: nothing burned
    // With a null bitmap there is nothing to copy back or free, so the sequence stops after the
    // first step.
    EXPECT_EQ(TBitmapLog::Calls, (std::vector<std::string>{"make"}));
    SetBitmapServices(nullptr);
    image.FreeData();
    wide.FreeData();
}

}  // namespace
