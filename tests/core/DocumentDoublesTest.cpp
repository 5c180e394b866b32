// The document-side contracts as their users see them, through the in-process
// doubles of tests/support: making an image document from a capture, the
// class references, the document list's names and finders, attachments and
// the event bus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/XmlUtils.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "support/FakeDocuments.h"

namespace {

// A camera-state record that counts how it is used and writes a
// "camera-state" element with its component.
class TRecord : public TZorvikMetadataInterface {
public:
    explicit TRecord(int* Freed = nullptr, std::int32_t Bits = 12) : FFreed(Freed), FBits(Bits) {}
    ~TRecord() override {
        if (FFreed) ++*FFreed;
    }
    std::string Component() const override { return FComponent; }
    void SetComponent(const std::string& AValue) override { FComponent = AValue; }
    const TZorvikMetadataParamList& Params() const override { return FParams; }
    std::int32_t PixelDimension() const override { return 6450; }
    std::int32_t Binning() const override { return 2; }
    std::int32_t ADCBits() const override { return FBits; }
    void EncodeXML(TXmlNode* Root) const override {
        ++Encoded;
        if (PXmlNode e = XmlAddNode(Root, "camera-state")) XmlAddAttr(e, "component", FComponent);
    }
    void DecodeXML(TXmlNode* Root) override {}
    mutable int Encoded = 0;

private:
    int* FFreed;
    std::int32_t FBits;
    std::string FComponent;
    TZorvikMetadataParamList FParams;
};

class DocumentDoubles : public ::testing::Test {
protected:
    void SetUp() override {
        TFakeAgent::ResetClassIndexes();
        server.Install();
    }
    TFakeServer server;
};

TEST_F(DocumentDoubles, ACaptureBecomesAnImageDocumentWithSettingsAndMetadata) {
    // what the camera does with a captured still
    TArray image = TArray::Create(dtUInt16, 1, 8, 4);
    TAgentInterface* agent = TheApplicationServer->CreateImageAgent();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(server.AgentList().IndexOf(agent), 0);
    auto* imageDoc = dynamic_cast<TImageAgentInterface*>(agent);
    ASSERT_NE(imageDoc, nullptr);
    imageDoc->SetImage(image);  // taken over: the document frees it
    agent->SetShortName("Capture_0001" + server.Formats()->Extension(ffTiff));
    agent->SetPrefix("Capture");
    agent->SetNoName(true);

    // the four standard attachments, locked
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

    agent->CreateForm();
    agent->SetModified(true);
    EXPECT_EQ(server.FormRequests(), std::vector<NativeInt>{agent->Serial()});
    EXPECT_FALSE(agent->Displayed());

    TAttachmentInterface* meta = attachments->CreateAttachment(ZorvikAttachmentClassId, false);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->Owner(), attachments);
    EXPECT_EQ(meta->Agent(), agent);
    auto* metadata = dynamic_cast<TZorvikAttachmentInterface*>(meta);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->ADCBits(), 16);  // no record yet
    EXPECT_EQ(metadata->Binning(), 1);
    auto* record = new TRecord;
    metadata->SetMetadata("Settings", record);
    EXPECT_EQ(record->Component(), "Settings");
    EXPECT_EQ(metadata->GetMetadata(" settings "), record);
    EXPECT_EQ(metadata->ADCBits(), 12);
    metadata->Encode();
    metadata->Encode();  // writes the element anew
    EXPECT_EQ(record->Encoded, 2);
    // the document's tree holds the attachments' elements and the encoded record
    PXmlNode tree = agent->XmlData();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Name, "database");
    EXPECT_EQ(tree->Tag, agent->Serial());
    EXPECT_EQ(meta->XmlData(), XmlFindPath(tree, "attachments>zorvik-metadata"));
    EXPECT_EQ(XmlCountNodes(meta->XmlData(), "camera-state"), 1);
    EXPECT_EQ(XmlGetAttrText(XmlFindPath(tree, "attachments>zorvik-metadata>camera-state"), "component"),
              "Settings");
    // every attachment has its element, made when first asked for
    EXPECT_EQ(XmlFindPath(tree, "attachments>displaysettings"), nullptr);
    PXmlNode settingsElement = attachments->GetReference(ViewerSettingsClassId)->XmlData();
    EXPECT_EQ(XmlFindPath(tree, "attachments>displaysettings"), settingsElement);

    EXPECT_EQ(agent->ShortName(), "Capture_0001.tif");
    EXPECT_EQ(agent->ItemName(), "Capture_0001");
    EXPECT_EQ(agent->Caption(), "Capture_0001.tif*");
    EXPECT_EQ(server.AgentList().FindAgentByName("Capture_0001", TFakeImageAgent::Class()), agent);
    EXPECT_EQ(imageDoc->Image().Data(), image.Data());
}

TEST_F(DocumentDoubles, ANewTreeRecreatesTheAttachmentsItNames) {
    TAgentInterface* agent = server.CreateImageAgent();
    TAttachmentListInterface* list = agent->Attachments();
    // a tree as a reader hands it over: "roilist" twice, "flaglist" (accepted, no class) and a crosshair
    PXmlNode tree = XmlNewNode("database");
    PXmlNode attachments = XmlAddNode(tree, "attachments");
    for (const char* name : {"roilist", "flaglist", "roilist", "crosshair", "unknown"}) XmlAddNode(attachments, name);
    agent->SetXmlData(tree);
    EXPECT_EQ(agent->XmlData(), tree);
    EXPECT_TRUE(tree->Locked);
    EXPECT_EQ(list->Count(), 5);  // the four standard ones and the crosshair
    EXPECT_TRUE(list->Contains(CrosshairClassId));
    EXPECT_EQ(list->Root(), attachments);
    for (TAttachmentInterface* a : *list) EXPECT_EQ(static_cast<TFakeAttachment*>(a)->SyncCount(), 1);

    // a destroyed attachment leaves an empty element of its name behind
    XmlAddNode(XmlFindNode(attachments, "crosshair"), "state");
    delete list->GetReference(CrosshairClassId);
    EXPECT_EQ(XmlFindNode(attachments, "crosshair")->Nodes.size(), 0u);

    // a local attachment keeps its own element
    TFakeAttachment local(FakeAttachmentClass(LineProfileClassId), true);
    ASSERT_NE(local.XmlData(), nullptr);
    EXPECT_EQ(local.XmlData()->Parent, nullptr);
    EXPECT_EQ(local.XmlData()->Name, "lineprofile");
}

TEST_F(DocumentDoubles, MetadataRecordsAreReplacedAndRemovedByComponent) {
    TFakeZorvikAttachment meta(false);
    int freed = 0;
    auto* first = new TRecord(&freed, 10);
    auto* second = new TRecord(&freed, 14);
    auto* other = new TRecord(&freed, 8);
    meta.SetMetadata("Settings", first);
    meta.SetMetadata("Other", other);
    meta.SetMetadata(" settings ", second);  // replaces and frees the first
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(second->Component(), " settings ");  // the name as given
    EXPECT_EQ(meta.ADCBits(), 14);                 // of the first record in the list
    EXPECT_EQ(meta.GetMetadata("SETTINGS"), second);
    meta.SetMetadata("SETTINGS", second);  // the record already stored: kept, not freed
    EXPECT_EQ(freed, 1);
    // a stored record given under another name moves: it is never held twice
    meta.SetMetadata("Renamed", other);
    EXPECT_EQ(meta.Records(), (std::vector<TZorvikMetadataInterface*>{second, other}));
    EXPECT_EQ(meta.GetMetadata("Other"), nullptr);
    meta.SetMetadata("Settings", other);  // replaces and frees second, other takes its place
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(meta.Records(), std::vector<TZorvikMetadataInterface*>{other});
    meta.SetMetadata("missing", nullptr);  // nothing
    EXPECT_EQ(freed, 2);
    meta.SetMetadata("settings", nullptr);  // removes and frees
    EXPECT_EQ(freed, 3);
    EXPECT_TRUE(meta.Records().empty());
    EXPECT_EQ(meta.ADCBits(), 16);
}

TEST_F(DocumentDoubles, ClassReferencesMatchTheClassAndItsDescendants) {
    TAgentInterface* image = server.CreateImageAgent();
    image->SetLongName("/data/a.tif");
    auto* plain = new TFakeAgent(&server.AgentList());
    plain->SetLongName("/data/b.dat");
    TAgentInterfaceClass imageClass = TFakeImageAgent::Class();
    TAgentInterfaceClass baseClass = TFakeAgent::Class();

    EXPECT_TRUE(imageClass->IsA(image));
    EXPECT_FALSE(imageClass->IsA(plain));
    EXPECT_TRUE(baseClass->IsA(image));  // derived
    EXPECT_EQ(image->ClassType(), imageClass);
    // class-level operations without an instance, and through one
    EXPECT_EQ(imageClass->GetGuid(), ImageAgentClassId);
    EXPECT_EQ(image->GetGuid(), ImageAgentClassId);
    EXPECT_EQ(baseClass->GetBaseName(), "Data");
    EXPECT_EQ(image->GetFormatClass(), fcImage);
    EXPECT_TRUE(imageClass->CanAttach(RawByteString("ScaleBar")));
    EXPECT_TRUE(imageClass->CanAttach(RawByteString("AUDIT")));
    EXPECT_FALSE(imageClass->CanAttach(RawByteString("")));
    EXPECT_FALSE(baseClass->CanAttach(ZorvikAttachmentClassId));
    EXPECT_EQ(imageClass->GetClassIndex(), 1);  // each class counts on its own
    EXPECT_EQ(imageClass->GetClassIndex(), 2);
    EXPECT_EQ(baseClass->GetClassIndex(), 1);

    TFakeAgentList& list = server.AgentList();
    EXPECT_EQ(list.CountByClass(nullptr), 2);
    EXPECT_EQ(list.CountByClass(imageClass), 1);
    EXPECT_EQ(list.CountByClass(baseClass), 2);
    EXPECT_EQ(list.CountByGuid(ImageAgentClassId), 1);
    EXPECT_EQ(list.FindFirstAgentIndex(baseClass), 0);
    EXPECT_EQ(list.FindNextAgentIndex(baseClass, 0), 1);
    EXPECT_EQ(list.FindNextAgentIndex(baseClass, 1), -1);  // After at the last index
    EXPECT_EQ(list.FindNextAgentIndex(baseClass, -1), -1);

    list.SetActiveAgent(plain);
    EXPECT_EQ(list.ActiveClass(), static_cast<TClass>(baseClass));
    EXPECT_EQ(list.GetActiveClassAgent(imageClass), nullptr);
    EXPECT_EQ(list.GetActiveClassAgent(baseClass), plain);
    EXPECT_EQ(list.ActiveImage(), nullptr);
    list.SetActiveAgent(image);
    EXPECT_EQ(list.ActiveImage(), image);
    EXPECT_TRUE(image->Active());
}

TEST_F(DocumentDoubles, NamesFindersAndLocks) {
    TFakeAgentList& list = server.AgentList();
    TAgentInterface* a = server.CreateImageAgent();
    a->AutoName();
    EXPECT_EQ(a->LongName(), "Image_0001");
    EXPECT_TRUE(a->NoName());
    EXPECT_TRUE(a->Modified());  // naming marks the document modified
    a->SetLongName("/data/cells/cell.tif");
    EXPECT_EQ(a->Path(), "/data/cells/");
    EXPECT_EQ(a->Extension(), ".tif");
    a->SetItemName("nucleus");
    EXPECT_EQ(a->LongName(), "/data/cells/nucleus.tif");
    a->SetExtension(".png");
    EXPECT_EQ(a->ShortName(), "nucleus.png");

    TAgentInterface* b = server.CreateImageAgent();
    b->SetLongName("/other/nucleus.tif");
    EXPECT_EQ(list.FindAgentByName("/data/cells/nucleus.png", nullptr), a);  // a path: by long name
    EXPECT_EQ(list.FindAgentByName("nucleus.tif", nullptr), b);              // an extension: by short name
    EXPECT_EQ(list.FindAgentByName("nucleus", nullptr), a);                  // else by item name
    EXPECT_EQ(list.FindAgentByName("NUCLEUS", nullptr), nullptr);            // names are file names: case matters
    EXPECT_EQ(list.FindAgentBySerial(b->Serial()), b);

    // a document name is never a format
    EXPECT_EQ(list.UniqueItemName("nucleus", 1), "nucleus1");
    b->SetItemName("50% done");
    EXPECT_EQ(list.UniqueItemName("50% done", 1), "50% done1");
    EXPECT_EQ(list.UniqueItemName("Image_%.4d", 1), "Image_0001");
    EXPECT_EQ(list.UniqueIndexedName("nucleus"), "nucleus (2)");
    EXPECT_EQ(list.UniqueIndexedName("fresh"), "fresh");
    EXPECT_EQ(a->StatusText(), "nucleus");

    // a lock keeps a windowless document alive; the last unlock frees it
    std::vector<TAgentInterface*> removed;
    struct TWatch : TObject {
        std::vector<TAgentInterface*>* Out;
        void Removed(TAgentInterface* Agent) { Out->push_back(Agent); }
    } watch;
    watch.Out = &removed;
    list.OnRemoveAgent()->Add(TAgentEvent(&watch, &TWatch::Removed));
    b->Lock();
    b->Lock();
    b->Unlock();
    EXPECT_EQ(list.Count(), 2);
    b->Unlock();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(removed, std::vector<TAgentInterface*>{b});
    list.OnRemoveAgent()->Remove(TAgentEvent(&watch, &TWatch::Removed));
}

struct TBusWatcher : TObject {
    std::vector<std::pair<TObject*, std::vector<TVarRec>>> Calls;
    void Handle(TObject* Sender, std::span<const TVarRec> Params) {
        Calls.emplace_back(Sender, std::vector<TVarRec>(Params.begin(), Params.end()));
    }
    void Raise(TObject*, std::span<const TVarRec>) { throw EArgumentError("sink failed"); }
};

TEST_F(DocumentDoubles, EventBusCarriesTypedArgumentsAndLetsExceptionsThrough) {
    TAggregatedEventsInterface* bus = TheApplicationServer->Events();
    TBusWatcher w;
    const TAggregatedEventMethod handle(&w, &TBusWatcher::Handle);
    bus->AddEvent(EventStatus, handle);
    bus->AddEvent(EventCursor, handle);
    bus->AddEvent(TGUID::Empty(), handle);  // nothing for the empty kind
    EXPECT_EQ(bus->Count(), 2);

    TheApplicationServer->SignalStatus(nullptr, "Saving...");
    ASSERT_EQ(w.Calls.size(), 1u);
    EXPECT_EQ(w.Calls[0].first, &server);  // the server speaks for a nil sender
    ASSERT_EQ(w.Calls[0].second.size(), 1u);
    EXPECT_EQ(w.Calls[0].second[0].AsUnicodeString(), "Saving...");

    TFakeAttachment viewerStandIn(FakeAttachmentClass(CrosshairClassId), true);
    bus->SignalEvent(EventCursor, &viewerStandIn, {std::int32_t(3), std::int32_t(4), std::int32_t(0), std::int32_t(2)});
    ASSERT_EQ(w.Calls.size(), 2u);
    EXPECT_EQ(w.Calls[1].second.size(), 4u);
    EXPECT_EQ(w.Calls[1].second[1].AsInteger(), 4);
    bus->SignalEvent(EventZoom, &viewerStandIn, {});  // nobody listens
    EXPECT_EQ(w.Calls.size(), 2u);

    bus->RemoveMethod(handle);  // both kinds
    EXPECT_EQ(bus->Count(), 0);

    bus->AddEvent(EventStatus, TAggregatedEventMethod(&w, &TBusWatcher::Raise));
    bus->AddEvent(EventStatus, handle);
    EXPECT_THROW(bus->SignalEvent(EventStatus, nullptr, {}), EArgumentError);
    EXPECT_EQ(w.Calls.size(), 2u);  // the sink after the failing one was not called
}

TEST_F(DocumentDoubles, TheAttachmentFactoryAndTheAttachmentList) {
    std::unique_ptr<TAttachmentInterface> roi(server.CreateAttachment(RawByteString("ROILIST"), false));
    ASSERT_NE(roi, nullptr);
    EXPECT_EQ(roi->GetGuid(), ROIListClassId);
    EXPECT_EQ(server.CreateAttachment(RawByteString("flaglist"), false), nullptr);
    EXPECT_EQ(server.CreateAttachment(TGUID::Empty(), false), nullptr);
    EXPECT_EQ(server.CreateAgentInterface(SpectrumAgentClassId), nullptr);
    EXPECT_EQ(server.CreateSpectrumAgent(), nullptr);
    EXPECT_TRUE(roi->CanPerform({}));
    EXPECT_FALSE(roi->CanPerform({aaPaint}));

    TAgentInterface* agent = server.CreateImageAgent();
    TAttachmentListInterface* list = agent->Attachments();
    auto* tool = static_cast<TFakeAttachment*>(list->CreateAttachment(CrosshairClassId, false));
    auto* other = static_cast<TFakeAttachment*>(list->GetReference(ScaleBarClassId));
    tool->SetActions({aaList, aaPaint});
    other->SetActions({aaList, aaPaint});
    other->SetVisible(true);
    other->SetHitArea({0, 0, 10, 10});
    tool->SetHitArea({0, 0, 10, 10});
    // the tool's own attachment is invisible: nothing is hit, the others are not tried
    EXPECT_EQ(list->HitTest(5, 5, 0, 0, {}, CrosshairClassId), nullptr);
    EXPECT_EQ(list->HitTest(5, 5, 0, 0, {}, TGUID::Empty()), other);
    tool->SetVisible(true);
    EXPECT_EQ(list->HitTest(5, 5, 0, 0, {}, CrosshairClassId), tool);

    // priority: the tool's attachment first, the rest in list order
    TAttachmentArray order = list->PriorityList(CrosshairClassId);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], tool);
    EXPECT_EQ(order[1], list->Items(0));
    TAttachmentArray plain = list->PriorityList(TGUID::Empty());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), list->begin()));

    // keys go to the attachments that accept the tool; a consumed key stops the walk
    tool->SetConsumedKey(13);
    std::uint16_t key = 13;
    list->KeyDownEx(key, {}, CrosshairClassId);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(tool->KeyCount(), 1);
    EXPECT_EQ(other->KeyCount(), 0);

    delete tool;  // leaves its list
    EXPECT_EQ(list->Count(), 4);
    EXPECT_FALSE(list->Contains(CrosshairClassId));
}

}  // namespace
