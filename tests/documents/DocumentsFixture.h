#pragma once
// A server of real documents for the tests of the document subsystem: the
// document list, the event bus and the tools are the subsystem's own; the
// attachment factory makes plain test attachments of a few classes; windows
// are stand-ins (a form pointer that is never touched) whose closing frees an
// unlocked document, as a document window does.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ImageDocumentInterfaces.h"
#include "core/XmlUtils.h"
#include "documents/Agents.h"
#include "documents/AttachmentFactory.h"
#include "documents/Attachments.h"
#include "documents/EventBus.h"
#include "support/FakeViewer.h"

namespace doctest {

class TTestAttachment;

// An attachment class of the tests: identity, name and XML name.
class TTestAttachmentClass : public TAttachmentClassRef {
public:
    TTestAttachmentClass(const TGUID& Guid, std::string Name, RawByteString XmlName)
        : FGuid(Guid), FName(std::move(Name)), FXmlName(std::move(XmlName)) {}
    TGUID GetGuid() const override { return FGuid; }
    std::string GetName() const override { return FName; }
    RawByteString GetXmlName() const override { return FXmlName; }
    bool IsA(const TObject* Obj) const override;

private:
    TGUID FGuid;
    std::string FName;
    RawByteString FXmlName;
};

inline const TTestAttachmentClass RegionsClass(ROIListClassId, "Regions", "roilist");
inline const TTestAttachmentClass ProfileClass(LineProfileClassId, "Profile", "lineprofile");
inline const TTestAttachmentClass SettingsClass(ViewerSettingsClassId, "Settings", "displaysettings");
inline const TTestAttachmentClass* const TestClasses[] = {&RegionsClass, &ProfileClass, &SettingsClass};

// A plain attachment that counts what reaches it.
class TTestAttachment : public TAttachment {
public:
    TTestAttachment(const TTestAttachmentClass* AClass, bool Local) : TAttachment(AClass, Local) {}
    ~TTestAttachment() override {
        if (Freed) ++*Freed;
    }
    void Sync() override { ++Syncs; }
    void Paint() override { ++Paints; }
    bool BurnReady() const override { return Burnable; }
    void Burn(TBitmap* Bitmap) override { Burned.push_back(Bitmap); }
    bool HitTest(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState, const TGUID&) override {
        ++HitTests;
        return x >= HitArea.Left && x < HitArea.Right && y >= HitArea.Top && y < HitArea.Bottom;
    }
    void KeyDown(std::uint16_t& Key, TShiftState) override {
        ++Keys;
        if (Key == ConsumedKey) Key = 0;
    }
    bool IsSelected() const override { return Selected; }

    int* Freed = nullptr;
    int Syncs = 0, Paints = 0, HitTests = 0, Keys = 0;
    bool Burnable = false, Selected = false;
    std::uint16_t ConsumedKey = 0xFFFF;
    TRect HitArea;
    std::vector<TBitmap*> Burned;
};

inline bool TTestAttachmentClass::IsA(const TObject* Obj) const {
    auto* a = dynamic_cast<const TTestAttachment*>(Obj);
    return a && a->ClassType() == this;
}

class TTestImageAgent;

// The class of the test image documents: the image kind, "Image_%.4d", and the
// XML names and classes an image document accepts.
class TTestImageAgentClass : public TClassRefOf<TTestImageAgent, TAgentClass> {
public:
    TGUID GetGuid() const override { return ImageAgentClassId; }
    TFormatClass GetFormatClass() const override { return fcImage; }
    std::string GetBaseName() const override { return "Image_%.4d"; }
    bool CanAttach(const RawByteString& XmlName) const override {
        for (const char* n : {"flaglist", "roilist", "polygonroilist", "scalebar", "lineprofile", "displaysettings",
                              "audit", "zorvik-metadata", "dropper", "crosshair"})
            if (XmlCompareNames(XmlName, n) == 0) return true;
        return false;
    }
    bool CanAttach(const TGUID& Id) const override {
        for (const TGUID& id : {ROIListClassId, LineProfileClassId, ViewerSettingsClassId, DropperClassId,
                                CrosshairClassId, ZorvikAttachmentClassId})
            if (Id == id) return true;
        return false;
    }
};

// An image document whose window shows a fake viewer.
class TTestImageAgent : public TAgent, public TImageAgentInterface {
public:
    explicit TTestImageAgent(TAgentListInterface* AOwner) : TAgent(AOwner) {}
    static TAgentInterfaceClass Class() { return ClassRefInstance<TTestImageAgentClass>(); }
    TAgentInterfaceClass ClassType() const override { return Class(); }
    TArray Image() const override { return ShownViewer ? ShownViewer->ShownImage : TArray(); }
    void SetImage(const TArray&) override {}
    TArray ColorTable() const override { return {}; }
    void SetColorTable(const TArray&) override {}
    TArrayViewerInterface* Viewer() const override { return Displayed() ? ShownViewer : nullptr; }
    TAgentEvents* OnImageUpdate() override { return FOnImageUpdate.Get(); }
    // Sends OnImageUpdate, as a document does after its image changed.
    void SignalImageUpdate() { FOnImageUpdate.Send(this); }
    TFakeViewer* ShownViewer = nullptr;

private:
    TLazyEvents<TAgentEvents> FOnImageUpdate;
};

// A form stand-in: a distinct address per window, never dereferenced.
inline TForm* FakeForm(const void* Owner) { return reinterpret_cast<TForm*>(const_cast<void*>(Owner)); }

class TTestServer : public TApplicationServerInterface {
public:
    TTestServer() : FAgents(this), FTools(this) {}
    ~TTestServer() override { FAgents.FreeAgents(); }

    TAgentList& AgentList() { return FAgents; }
    TAggregatedEvents& Bus() { return FEvents; }
    // Windows: CreateForm gives each document a form when set.
    bool MakeForms = false;
    // The factory makes the subsystem's own attachments instead of test ones.
    bool RealAttachments = false;
    std::vector<std::string> Status;

    TAgentInterface* CreateAgentInterface(const TGUID& ClassId) override {
        return ClassId == ImageAgentClassId ? new TTestImageAgent(&FAgents) : nullptr;
    }
    TAgentInterface* CreateImageAgent() override { return CreateAgentInterface(ImageAgentClassId); }
    TAgentInterface* CreateSpectrumAgent() override { return nullptr; }
    TForm* CreateForm(TAgentInterface* Agent) override { return MakeForms ? FakeForm(Agent) : nullptr; }
    // What a closing document window does; it frees an unlocked document.
    void CloseForm(TAgentInterface* Agent) override {
        if (!Agent || !Agent->Displayed()) return;
        Agent->ClosingForm();
        Agent->SignalFormClose();
        Agent->SignalDeactivate();
        Agent->SetForm(nullptr);
        if (!Agent->Locked()) delete Agent;
    }
    TComponent* GetScreenElement(TAgentInterface*) override { return nullptr; }
    TAgentInterface* LastActiveAgent(const TGUID&) override { return nullptr; }
    TAttachmentInterface* CreateAttachment(const TGUID& ClassId, bool Local) override {
        if (RealAttachments) return MakeAttachment(ClassId, Local);
        for (const TTestAttachmentClass* c : TestClasses)
            if (c->GetGuid() == ClassId) return new TTestAttachment(c, Local);
        return nullptr;
    }
    TAttachmentInterface* CreateAttachment(const RawByteString& XmlName, bool Local) override {
        if (RealAttachments) return MakeAttachment(XmlName, Local);
        for (const TTestAttachmentClass* c : TestClasses)
            if (XmlCompareNames(c->GetXmlName(), XmlName) == 0) return new TTestAttachment(c, Local);
        return nullptr;
    }
    void SignalStatus(TObject*, const std::string& Msg) override { Status.push_back(Msg); }
    void SignalFileOpen(TAgentInterface*) override {}
    void SignalFileSave(TAgentInterface*) override {}
    void SignalPercentiles(TObject*) override {}
    TAgentListInterface* Agents() override { return &FAgents; }
    TFormatList* Formats() override { return &FFormats; }
    TAgentToolsInterface* Tools() override { return &FTools; }
    TAggregatedEventsInterface* Events() override { return &FEvents; }
    TUndoInterface* Undo() override { return nullptr; }
    TClipboardInterface* Clipboard() override { return nullptr; }
    TObjectives* Lenses() override { return nullptr; }
    TScaleBars* ScaleBars() override { return nullptr; }
    TZorvikSystemInterface* ZorvikSystem() override { return nullptr; }
    TRect DesktopRect() override { return {}; }
    TStatusEvents* OnStatus() override { return FOnStatus.Get(); }
    TAgentEvents* OnFileOpen() override { return FOnFile.Get(); }
    TAgentEvents* OnFileSave() override { return FOnFile.Get(); }
    TPercentileEvents* OnPercentiles() override { return FOnPercentiles.Get(); }

private:
    TAggregatedEvents FEvents;
    TFormatList FFormats{TFormatIdSet{ffAll, ffTiff, ffPng}};
    TAgentList FAgents;
    TAgentTools FTools;
    TLazyEvents<TStatusEvents> FOnStatus;
    TLazyEvents<TAgentEvents> FOnFile;
    TLazyEvents<TPercentileEvents> FOnPercentiles;
};

// A displayed image document with a 100 × 100 image on a fake viewer, whose
// factory makes the subsystem's own attachments.
class DisplayedImage : public ::testing::Test {
protected:
    void SetUp() override {
        server.RealAttachments = true;
        server.MakeForms = true;
        viewer.ShownImage = TArray::Create(dtUInt8, 1, 100, 100);
        doc = static_cast<TTestImageAgent*>(server.CreateImageAgent());
        doc->ShownViewer = &viewer;
        doc->CreateForm();
    }
    void TearDown() override {
        doc->SetForm(nullptr);
        viewer.ShownImage.FreeData();
    }

    TTestServer server;
    TFakeViewer viewer;
    TTestImageAgent* doc = nullptr;
};

// Records what reaches it: bus signals by kind and sender, document events.
struct TRecorder : TObject {
    std::vector<std::string> Log;
    void Bus(TObject* Sender, std::span<const TVarRec> Params) { Log.push_back("bus"); }
    void Agent(TAgentInterface* Sender) { Log.push_back("agent " + (Sender ? Sender->LongName() : "-")); }
};

}  // namespace doctest
