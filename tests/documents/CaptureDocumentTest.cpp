// What the camera side does with documents, on the real server: the scenario
// that the document doubles of tests/support stand in for elsewhere.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "display/ViewerSettingsInterface.h"

namespace servertest {
namespace {

// Plays through what happens to a captured image on the real server, using a metadata record that
// counts how often it is encoded. The main test makes a document, gives it pixels, a name and
// display settings, then adds camera metadata and looks for the result in the document's XML tree.
// The other two replace that tree to see which attachments come back, and follow naming and lock
// counts. Documents, attachments and the record are handed over to their owners, so the tests do
// not free them at the end.
class TRecord : public TBitsRecord {
public:
    TRecord() : TBitsRecord(12) {}
    void EncodeXML(TXmlNode* Root) const override {
        ++Encoded;
        TBitsRecord::EncodeXML(Root);
    }
    // Encoding is a const operation, so the counter must be mutable.
    mutable int Encoded = 0;
};

TEST_F(ServerTest, ACaptureBecomesAnImageDocumentWithSettingsAndMetadata) {
    TArray image = TArray::Create(dtUInt16, 1, 8, 4);
    // The document is made through the global pointer and then found in the fixture's list, which
    // shows that both mean the same server.
    TAgentInterface* agent = TheApplicationServer->CreateImageAgent();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(server->Agents()->IndexOf(agent), 0);
    auto* imageDoc = dynamic_cast<TImageAgentInterface*>(agent);
    ASSERT_NE(imageDoc, nullptr);
    // The document keeps this very buffer; the last check of the test compares the data pointers.
    imageDoc->SetImage(image);
    agent->SetShortName("Capture_0001" + server->Formats()->Extension(ffTiff));
    agent->SetPrefix("Capture");
    agent->SetNoName(true);

    TAttachmentListInterface* attachments = agent->Attachments();
    ASSERT_NE(attachments, nullptr);
    ASSERT_EQ(attachments->Count(), 4);
    for (TAttachmentInterface* a : *attachments) EXPECT_TRUE(a->Locked());
    EXPECT_EQ(attachments->Items(0)->GetXmlName(), "displaysettings");

    auto* viewer = dynamic_cast<TViewerSettingsInterface*>(attachments->GetReference(ViewerSettingsClassId));
    ASSERT_NE(viewer, nullptr);
    TDisplaySettings settings = viewer->Settings();
    settings.FMode.SetFixedRange(SInteger(100), SInteger(3000));
    settings.SetGammaPercent(30);
    viewer->SetSettings(settings);
    EXPECT_EQ(viewer->Settings().FMode.FScanMode, dmFixed);

    agent->CreateForm();  // no window factory: no window
    // The modified flag is what puts the asterisk at the end of the caption checked below.
    agent->SetModified(true);
    EXPECT_FALSE(agent->Displayed());

    // Made through the list, the attachment is owned by it at once, unlike one from the server's
    // own factory, which the caller has to add.
    TAttachmentInterface* meta = attachments->CreateAttachment(ZorvikAttachmentClassId, false);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->Owner(), attachments);
    EXPECT_EQ(meta->Agent(), agent);
    auto* metadata = dynamic_cast<TZorvikAttachmentInterface*>(meta);
    ASSERT_NE(metadata, nullptr);
    // With no record yet the defaults apply: 16 bits and a binning of 1. The record's 12 bits
    // differ on purpose, so the later check shows where the value comes from.
    EXPECT_EQ(metadata->ADCBits(), 16);
    EXPECT_EQ(metadata->Binning(), 1);
    auto* record = new TRecord;
    metadata->SetMetadata("Settings", record);
    EXPECT_EQ(record->Component(), "Settings");
    // The lookup ignores case and surrounding spaces.
    EXPECT_EQ(metadata->GetMetadata(" settings "), record);
    EXPECT_EQ(metadata->ADCBits(), 12);
    metadata->Encode();
    // Encoding again runs the record a second time but leaves a single "camera-state" element, so
    // repeated saves do not pile up copies.
    metadata->Encode();
    EXPECT_EQ(record->Encoded, 2);
    PXmlNode tree = agent->XmlData();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Name, "database");
    EXPECT_EQ(tree->Tag, agent->Serial());
    EXPECT_EQ(meta->XmlData(), XmlFindPath(tree, "attachments>zorvik-metadata"));
    EXPECT_EQ(XmlCountNodes(meta->XmlData(), "camera-state"), 1);
    EXPECT_EQ(XmlGetAttrText(XmlFindPath(tree, "attachments>zorvik-metadata>camera-state"), "component"),
              "Settings");
    EXPECT_EQ(XmlFindPath(tree, "attachments>displaysettings"),
              attachments->GetReference(ViewerSettingsClassId)->XmlData());

    EXPECT_EQ(agent->ShortName(), "Capture_0001.tif");
    EXPECT_EQ(agent->ItemName(), "Capture_0001");
    EXPECT_EQ(agent->Caption(), "Capture_0001.tif*");
    EXPECT_EQ(server->Agents()->FindAgentByName("Capture_0001", TImageAgent::Class()), agent);
    EXPECT_EQ(imageDoc->Image().Data(), image.Data());
}

TEST_F(ServerTest, ANewTreeRecreatesTheAttachmentsItNames) {
    TAgentInterface* agent = server->CreateImageAgent();
    TAttachmentListInterface* list = agent->Attachments();
    PXmlNode tree = XmlNewNode("database");
    PXmlNode attachments = XmlAddNode(tree, "attachments");
    for (const char* name : {"roilist", "flaglist", "roilist", "crosshair", "unknown"}) XmlAddNode(attachments, name);
    agent->SetXmlData(tree);
    EXPECT_EQ(agent->XmlData(), tree);
    EXPECT_TRUE(tree->Locked);
    // A new image document already has four attachments, one of them the region list. Both
    // "roilist" elements fall to that one, "flaglist" and "unknown" make nothing, and only the
    // crosshair is added: 4 + 1 = 5.
    EXPECT_EQ(list->Count(), 5);
    EXPECT_TRUE(list->Contains(CrosshairClassId));
    EXPECT_EQ(list->Root(), attachments);

    // The element gets some content first, so that the deletion can be seen to empty it.
    XmlAddNode(XmlFindNode(attachments, "crosshair"), "state");
    delete list->GetReference(CrosshairClassId);
    EXPECT_EQ(XmlFindNode(attachments, "crosshair")->Nodes.size(), 0u);
    EXPECT_EQ(list->Count(), 4);
}

TEST_F(ServerTest, NamesFindersAndLocks) {
    TAgentListInterface* list = server->Agents();
    TAgentInterface* a = server->CreateImageAgent();
    a->AutoName();
    EXPECT_EQ(a->LongName(), "Image_0001");
    EXPECT_TRUE(a->NoName());
    EXPECT_TRUE(a->Modified());
    a->SetLongName("/data/cells/cell.tif");
    // Only the item part changes; folder and extension stay, so the document is now found as
    // "/data/cells/nucleus.tif".
    a->SetItemName("nucleus");
    TAgentInterface* b = server->CreateImageAgent();
    b->SetLongName("/other/nucleus.tif");
    EXPECT_EQ(list->FindAgentByName("/data/cells/nucleus.tif", nullptr), a);
    // Both documents have this item name; the bare name gives the first in the list, while a full
    // path tells them apart.
    EXPECT_EQ(list->FindAgentByName("nucleus", nullptr), a);
    EXPECT_EQ(list->UniqueIndexedName("nucleus"), "nucleus (2)");
    EXPECT_EQ(a->StatusText().substr(0, 9), "nucleus: ");

    b->Lock();
    b->Lock();
    // Locks are counted: two locks and one unlock leave one, so the document stays. The next
    // unlock reaches zero and frees it, after which `b` must not be used.
    b->Unlock();
    EXPECT_EQ(list->Count(), 2);
    b->Unlock();
    EXPECT_EQ(list->Count(), 1);
}

}  // namespace
}  // namespace servertest
