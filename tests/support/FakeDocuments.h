#pragma once
// In-process doubles of the document side, for tests of code that makes and
// fills documents (the camera's captures) without windows or files: the
// application server, the document list, documents (plain and image), the
// attachments the server's factory makes, the attachment list, and the event
// bus. They follow the behaviour of the document subsystem where a test can
// see it (names and their parts, locks that free an unwindowed document, the
// relays of the list, the image document's four standard attachments, the
// factory by class and by XML name, the signals to the bus) and stop short of
// windows, painting, files and undo:
// - the server makes no windows: CreateForm records the request (FormRequests)
//   and answers nil, so documents are never Displayed;
// - SaveAs records the request (SaveRequests) and writes nothing;
// - ActiveAgent is what the test sets with SetActiveAgent;
// - Tools, Undo and Clipboard are nil; the lens and scale-bar lists start empty.
// Each document has its XML tree ("database", with "attachments" below it,
// made on demand); every attachment has its element there (or its own, when
// made local), which the camera-metadata attachment's Encode fills with one
// "camera-state" element per record. The display settings are held as a value;
// the metadata attachment does not decode records from its element.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/EventClasses.h"
#include "core/LazyEvents.h"
#include "core/ScaleDefs.h"
#include "core/ServerInterfaces.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/ViewerSettingsInterface.h"
#include "core/FormatDefs.h"

class TFakeAgentList;

// ---------------------------------------------------------------------------
// The event bus: sinks in subscription order, walked by position so that sinks
// added during a signal are reached; a handler's exception is not caught.
class TFakeEventBus : public TAggregatedEventsInterface {
public:
    void AddEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) override;
    void RemoveEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) override;
    void RemoveMethod(const TAggregatedEventMethod& AMethod) override;
    using TAggregatedEventsInterface::SignalEvent;
    void SignalEvent(const TGUID& Id, TObject* Sender, std::span<const TVarRec> Params) override;
};

// ---------------------------------------------------------------------------
// Attachments

// The class of a fake attachment: its identity, display name and XML name.
class TFakeAttachmentClass : public TAttachmentClassRef {
public:
    TFakeAttachmentClass(const TGUID& Guid, std::string Name, RawByteString XmlName)
        : FGuid(Guid), FName(std::move(Name)), FXmlName(std::move(XmlName)) {}
    TGUID GetGuid() const override { return FGuid; }
    std::string GetName() const override { return FName; }
    RawByteString GetXmlName() const override { return FXmlName; }
    // Obj is a fake attachment of exactly this class.
    bool IsA(const TObject* Obj) const override;

private:
    TGUID FGuid;
    std::string FName;
    RawByteString FXmlName;
};

// The classes the server's factory makes, by class identity or XML name
// (compared without regard to case); nil for any other.
const TFakeAttachmentClass* FakeAttachmentClass(const TGUID& Id);
const TFakeAttachmentClass* FakeAttachmentClass(const RawByteString& XmlName);

// An attachment with the base behaviour: actions [aaList], not visible, not
// selected; mouse and key input of the Ex forms go to the plain forms (keys
// only for an accepted tool); UpdateData sends OnUpdate.
class TFakeAttachment : public TAttachmentInterface {
public:
    TFakeAttachment(const TFakeAttachmentClass* AClass, bool Local);
    // Empties its element, leaves its list.
    ~TFakeAttachment() override;

    // Test inspection
    bool IsLocal() const { return FLocal; }
    std::int32_t PaintCount() const { return FPaintCount; }
    void SetSelected(bool Value) { FSelected = Value; }
    void SetBurnReady(bool Value) { FBurnReady = Value; }
    void SetHitArea(const TRect& Value) { FHitArea = Value; }

    TAttachmentInterfaceClass ClassType() const override { return FClass; }
    void FreeData() override;
    void ClearData(bool Silent) override {}
    bool CanPerform(TAttachmentActionSet ActionSet) const override { return ActionSet.SubsetOf(FActions); }
    void Sync() override { ++FSyncCount; }
    void Paint() override { ++FPaintCount; }
    void Burn(TBitmap* Bitmap) override {}
    bool BurnReady() const override { return FBurnReady; }
    // Hit inside the area set with SetHitArea.
    bool HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys, const TGUID& ATool) override;
    TCursor HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                      const TGUID& ATool) override {
        return 0;
    }
    void MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) override { ++FMouseCount; }
    void MouseMove(std::int32_t x, std::int32_t y, TShiftState Keys) override { ++FMouseCount; }
    void MouseUp(std::int32_t x, std::int32_t y, TShiftState Keys) override { ++FMouseCount; }
    void MouseDownEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                     const TGUID& ATool) override;
    void MouseMoveEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                     const TGUID& ATool) override;
    void MouseUpEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                   const TGUID& ATool) override;
    void NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) override {}
    // A key the attachment consumes: set with SetConsumedKey.
    void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void KeyUp(std::uint16_t& Key, TShiftState Shift) override;
    void KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) override;
    void KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) override;
    bool IsOwner(const TGUID& Id) const override { return Id == GetGuid(); }
    bool Accepts(const TGUID& Tool) const override { return Tool == GetGuid(); }
    void ReleaseTool(const TGUID& Tool) override {}
    void UpdateData() override;
    void CopyTo(TAttachmentInterface* Item) override;
    void AddFormEvents() override {}
    void RemoveFormEvents() override {}
    void AddAgentEvents() override {}
    void RemoveAgentEvents() override {}
    TAttachmentListInterface* Owner() const override { return FOwner; }
    void SetOwner(TAttachmentListInterface* Value) override;
    TObject* MetaOwner() const override;
    TAgentInterface* Agent() const override;
    TApplicationServerInterface* Server() const override;
    PXmlNode XmlData() override;
    RawByteString TextData() const override { return {}; }
    TAttachmentActionSet Actions() const override { return FActions; }
    void SetActions(TAttachmentActionSet Value) override { FActions = Value; }
    bool Visual() const override { return FActions.Contains(aaPaint); }
    bool Sticky() const override { return FSticky; }
    void SetSticky(bool Value) override { FSticky = Value; }
    bool Locked() const override { return FLocked; }
    void SetLocked(bool Value) override { FLocked = Value; }
    bool Hidden() const override { return !FActions.Contains(aaList); }
    void SetHidden(bool Value) override;
    bool Visible() const override { return Visual() && FVisible; }
    void SetVisible(bool Value) override { FVisible = Value; }
    TGUID SubTool() const override { return GetGuid(); }
    void SetSubTool(const TGUID& Value) override {}
    bool IsSelected() const override { return FSelected; }
    std::string Caption() const override { return {}; }
    TCursor Cursor() const override { return 0; }
    TAttachmentEvents* OnUpdate() override { return FOnUpdate.Get(); }
    TAttachmentEvents* OnDragBegin() override { return FOnDragBegin.Get(); }
    TAttachmentEvents* OnDragEnd() override { return FOnDragEnd.Get(); }

    std::int32_t SyncCount() const { return FSyncCount; }
    std::int32_t MouseCount() const { return FMouseCount; }
    std::int32_t KeyCount() const { return FKeyCount; }
    void SetConsumedKey(std::uint16_t Key) { FConsumedKey = Key; }

private:
    const TFakeAttachmentClass* FClass;
    bool FLocal;
    PXmlNode FLocalNode = nullptr;
    TAttachmentListInterface* FOwner = nullptr;
    TAttachmentActionSet FActions{aaList};
    bool FLocked = false, FVisible = false, FSticky = false, FSelected = false, FBurnReady = false;
    TRect FHitArea;
    std::uint16_t FConsumedKey = 0;
    std::int32_t FPaintCount = 0, FSyncCount = 0, FMouseCount = 0, FKeyCount = 0;
    TLazyEvents<TAttachmentEvents> FOnUpdate, FOnDragBegin, FOnDragEnd;
};

// The display-settings attachment: the settings held as a value (the normal
// settings at first), actions [aaList, aaDuplicate].
class TFakeViewerSettings : public TFakeAttachment, public TViewerSettingsInterface {
public:
    explicit TFakeViewerSettings(bool Local);
    TDisplaySettings Settings() override { return FSettings; }
    void SetSettings(const TDisplaySettings& Value) override { FSettings = Value; }
    void ClearData(bool Silent) override { FSettings = TDisplaySettings::Normal(); }

private:
    TDisplaySettings FSettings = TDisplaySettings::Normal();
};

// The camera-metadata attachment: records keyed by component (trimmed, ASCII
// case ignored), owned by the attachment; actions [aaList, aaDuplicate].
class TFakeZorvikAttachment : public TFakeAttachment, public TZorvikAttachmentInterface {
public:
    explicit TFakeZorvikAttachment(bool Local);
    ~TFakeZorvikAttachment() override;

    // The records in order.
    const std::vector<TZorvikMetadataInterface*>& Records() const { return FRecords; }
    // Index of the record stored under Component, -1 when none.
    NativeInt FindMetadata(const std::string& Component) const;

    TZorvikMetadataInterface* GetMetadata(const std::string& Component) override;
    void SetMetadata(const std::string& Component, TZorvikMetadataInterface* Metadata) override;
    void Encode() override;
    std::int32_t PixelDimension() override;
    std::int32_t Binning() override;
    std::int32_t ADCBits() override;

private:
    std::vector<TZorvikMetadataInterface*> FRecords;
};

// The attachments of a document, or of another owner.
class TFakeAttachmentList : public TAttachmentListInterface {
public:
    explicit TFakeAttachmentList(TObject* AOwner) : FOwner(AOwner) {}
    // Frees every attachment.
    ~TFakeAttachmentList() override;

    void FreeAll() override;
    void AddAttachment(TAttachmentInterface* A) override;
    void RemoveAttachment(TAttachmentInterface* A) override;
    TAttachmentInterface* CreateAttachment(const TGUID& ClassId, bool Local) override;
    TAttachmentInterface* CreateAttachment(const RawByteString& XmlName, bool Local) override;
    bool CanAttach(const RawByteString& XmlName) const override;
    bool CanAttach(const TGUID& Id) const override;
    void SyncAttachments(PXmlNode ANode) override;
    void LockAll() override;
    void Paint() override;
    void Burn(TArray& AImage) override {}
    std::int32_t BurnCount() const override;
    TAttachmentInterface* HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                                  const TGUID& ATool) override;
    TCursor HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                      const TGUID& ATool) override;
    void KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) override;
    void KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) override;
    void NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) override;
    void OnChangeSelection(TAttachmentInterface* A) override;
    void CopyTo(TAttachmentListInterface* List) override;
    TAttachmentInterface* FindXmlName(const RawByteString& Name) const override;
    using TAttachmentListInterface::Contains;
    bool Contains(const TGUID& Id) const override;
    TAttachmentArray PriorityList(const TGUID& Active) const override;
    void UpdateData() override;
    void AddFormEvents() override;
    void RemoveFormEvents() override;
    TObject* Owner() const override { return FOwner; }
    void SetOwner(TObject* Value) override { FOwner = Value; }
    TAgentInterface* Agent() const override;
    TApplicationServerInterface* Server() const override;
    TAttachmentInterface* GetReference(const TGUID& Guid) const override;
    TAttachmentInterface* GetImplementor(const TGUID& Tool) const override;
    TAttachmentInterface* FocusItem() const override { return FFocusItem; }
    PXmlNode Root() override;
    TAttachmentEvents* OnUpdate() override { return FOnUpdate.Get(); }
    TAttachmentEvents* OnDragBegin() override { return FOnDragBegin.Get(); }
    TAttachmentEvents* OnDragEnd() override { return FOnDragEnd.Get(); }

private:
    void HandleUpdate(TAttachmentInterface* Sender);
    void HandleDragBegin(TAttachmentInterface* Sender) { FOnDragBegin.Send(Sender); }
    void HandleDragEnd(TAttachmentInterface* Sender) { FOnDragEnd.Send(Sender); }
    template <class F>
    void WalkKeys(std::uint16_t& Key, const TGUID& ATool, F call);

    TObject* FOwner;
    TAttachmentInterface* FFocusItem = nullptr;
    TLazyEvents<TAttachmentEvents> FOnUpdate, FOnDragBegin, FOnDragEnd;
};

// ---------------------------------------------------------------------------
// Documents

// A document: names, flags, locks, the attachment list, signals to its own
// lists and to the bus. Base class values: empty GUID, fcAll, base name
// "Data", no attachments accepted.
class TFakeAgent : public TAgentInterface {
public:
    // Joins AOwner (when given) as the document subsystem's documents do.
    explicit TFakeAgent(TAgentListInterface* AOwner);
    // Closes its window, leaves its list, frees its attachment list and its tree.
    ~TFakeAgent() override;

    static TAgentInterfaceClass Class();
    // Sets every class's automatic-name counter back to 0.
    static void ResetClassIndexes();

    // What the test can look at.
    struct TSaveRequest {
        std::string Name;
        TFormatId FId;
    };
    const std::vector<TSaveRequest>& SaveRequests() const { return FSaveRequests; }
    std::int32_t RepaintCount() const { return FRepaintCount; }
    std::int32_t UpdateDepth() const { return FUpdateDepth; }
    NativeInt LockCount() const { return FLock; }

    TAgentInterfaceClass ClassType() const override { return Class(); }
    void Lock() override { ++FLock; }
    void Unlock() override;
    void ClearLock() override;
    void AutoName() override;
    void CreateForm() override;
    void CloseForm() override;
    void ClosingForm() override { SignalFormClosing(); }
    void BeginUpdate() override { ++FUpdateDepth; }
    void EndUpdate() override { --FUpdateDepth; }
    void Repaint() override { ++FRepaintCount; }
    // Records the request; raises instead while FailSaves is set.
    void SaveAs(const std::string& Name, TFormatId FId) override;
    bool FailSaves = false;
    void CopyTo(TAgentInterface* Agent) override {}
    void Cut() override {
        Copy();
        Delete();
    }
    void Copy() override {}
    void Paste() override {}
    void Extract() override {}
    void Delete() override {}
    void Print(std::int32_t FromPage, std::int32_t ToPage) override {}
    void AddAttachments(std::span<const TGUID> IdList, bool Locked) override;
    void SyncAttachments() override;
    bool HasAttachments() const override { return FAttach != nullptr; }
    void SignalNameChange() override;
    void SignalFormOpen() override;
    void SignalFormClosing() override;
    void SignalFormClose() override;
    void SignalActivate() override;
    void SignalDeactivate() override;
    TAgentListInterface* Owner() const override { return FOwner; }
    void SetOwner(TAgentListInterface* Value) override;
    TApplicationServerInterface* Server() const override;
    NativeInt Serial() const override { return FSerial; }
    bool Active() const override;
    bool Locked() const override { return FLock > 0; }
    bool Hidden() const override { return FHidden; }
    void SetHidden(bool Value) override;
    bool Modified() const override { return FModified; }
    void SetModified(bool Value) override { FModified = Value; }
    bool NoName() const override { return FNoName; }
    void SetNoName(bool Value) override { FNoName = Value; }
    bool CanSave() const override { return false; }
    bool CanPrint() const override { return false; }
    std::string LongName() const override { return FLongName; }
    void SetLongName(const std::string& Value) override;
    std::string ShortName() const override;
    void SetShortName(const std::string& Value) override;
    std::string ItemName() const override;
    void SetItemName(const std::string& Value) override;
    std::string Path() const override;
    void SetPath(const std::string& Value) override;
    std::string Extension() const override;
    void SetExtension(const std::string& Value) override;
    std::string Prefix() const override { return FPrefix; }
    void SetPrefix(const std::string& Value) override;
    std::string Caption() const override;
    std::string StatusText() const override;
    TAgentEvents* OnNameChange() override { return FOnNameChange.Get(); }
    TAgentEvents* OnFormOpen() override { return FOnFormOpen.Get(); }
    TAgentEvents* OnFormClosing() override { return FOnFormClosing.Get(); }
    TAgentEvents* OnFormClose() override { return FOnFormClose.Get(); }
    TAgentEvents* OnActivate() override { return FOnActivate.Get(); }
    TAgentEvents* OnDeactivate() override { return FOnDeactivate.Get(); }
    TForm* Form() const override { return FForm; }
    void SetForm(TForm* Value) override { FForm = Value; }
    bool Displayed() const override { return FForm != nullptr; }
    TComponent* ScreenElement() const override { return nullptr; }
    TFormatId FormatId() const override { return FFormatId; }
    void SetFormatId(TFormatId Value) override { FFormatId = Value; }
    PXmlNode XmlData() const override { return FXmlData; }
    // Adopts Value ("database") as the tree, freeing the old one, and makes the
    // attachments that its "attachments" element names.
    void SetXmlData(PXmlNode Value) override;
    TFormatArray SaveFormats() const override;
    TAttachmentListInterface* Attachments() const override { return FAttach; }
    void SetAttachments(TAttachmentListInterface* Value) override;

protected:
    // Sends one of the document's lists, then the bus kind when there is a server.
    void Signal(TLazyEvents<TAgentEvents>& List, const TGUID& BusKind);

private:
    TAgentListInterface* FOwner = nullptr;
    NativeInt FSerial;
    std::string FLongName, FPrefix;
    TFormatId FFormatId = ffAll;
    PXmlNode FXmlData = nullptr;
    NativeInt FLock = 0;
    bool FHidden = false, FModified = false, FNoName = false;
    TForm* FForm = nullptr;
    TAttachmentListInterface* FAttach = nullptr;
    std::vector<TSaveRequest> FSaveRequests;
    std::int32_t FRepaintCount = 0, FUpdateDepth = 0;
    TLazyEvents<TAgentEvents> FOnNameChange, FOnFormOpen, FOnFormClosing, FOnFormClose, FOnActivate, FOnDeactivate;
};

// An image document: the image kind, base name "Image_%.4d", the ten
// attachment names of an image document accepted, and the four standard
// attachments (display settings, regions, scale bar, line profile) made locked
// when it is created. It owns its image and colour table.
class TFakeImageAgent : public TFakeAgent, public TImageAgentInterface {
public:
    explicit TFakeImageAgent(TAgentListInterface* AOwner);
    ~TFakeImageAgent() override;

    static TAgentInterfaceClass Class();
    TAgentInterfaceClass ClassType() const override { return Class(); }
    bool CanSave() const override { return true; }
    bool CanPrint() const override { return true; }
    TFormatArray SaveFormats() const override;

    TArray Image() const override { return FImage; }
    void SetImage(const TArray& Value) override;
    TArray ColorTable() const override { return FColorTable; }
    void SetColorTable(const TArray& Value) override;
    TArrayViewerInterface* Viewer() const override { return nullptr; }
    TAgentEvents* OnImageUpdate() override { return FOnImageUpdate.Get(); }

private:
    TArray FImage, FColorTable;
    TLazyEvents<TAgentEvents> FOnImageUpdate;
};

// ---------------------------------------------------------------------------
// The list of open documents.
class TFakeAgentList : public TAgentListInterface {
public:
    explicit TFakeAgentList(TApplicationServerInterface* AOwner) : FOwner(AOwner) {}
    // Frees every listed document.
    ~TFakeAgentList() override;

    // The document the test makes active (there are no windows).
    void SetActiveAgent(TAgentInterface* Agent) { FActive = Agent; }

    void FreeAgents() override;
    void FreeEvents() override;
    TAgentInterface* FindAgentBySerial(NativeInt sn) const override;
    TAgentInterface* FindAgentByForm(const TForm* Form) const override;
    TAgentInterface* FindAgentByLongName(const std::string& LName) const override;
    TAgentInterface* FindAgentByShortName(const std::string& SName, TAgentInterfaceClass AClass) const override;
    TAgentInterface* FindAgentByItemName(const std::string& IName, TAgentInterfaceClass AClass) const override;
    TAgentInterface* FindAgentByName(const std::string& Name, TAgentInterfaceClass AClass) const override;
    NativeInt FindFirstAgentIndex(TAgentInterfaceClass AClass) const override;
    NativeInt FindNextAgentIndex(TAgentInterfaceClass AClass, NativeInt After) const override;
    bool ItemNameExists(const std::string& Name) const override;
    std::string UniqueItemName(const std::string& Name, NativeInt Index) const override;
    std::string UniqueIndexedName(const std::string& Name) const override;
    std::string PublishedItemName(const std::string& Name) const override;
    NativeInt CountByClass(TAgentInterfaceClass AClass) const override;
    NativeInt CountByGuid(const TGUID& Guid) const override;
    NativeInt CountModified() const override;
    void Repaint(TAgentInterfaceClass AClass) override;
    void CloseForms(TAgentInterfaceClass AClass) override;
    void ClearModified(TAgentInterfaceClass AClass) override;
    NativeInt AddAgent(TAgentInterface* Agent) override;
    NativeInt RemoveAgent(TAgentInterface* Agent) override;
    void StopMovies() override {}
    void SignalActivate(TAgentInterface* Agent) override;
    void SignalDeactivate(TAgentInterface* Agent) override;
    TApplicationServerInterface* Owner() const override { return FOwner; }
    void SetOwner(TApplicationServerInterface* Value) override { FOwner = Value; }
    TAgentInterface* GetAgents(NativeInt i) const override;
    void PutAgents(NativeInt i, TAgentInterface* Agent) override;
    TAgentEvents* OnAddAgent() override { return FOnAddAgent.Get(); }
    TAgentEvents* OnRemoveAgent() override { return FOnRemoveAgent.Get(); }
    TAgentEvents* OnNameChange() override { return FOnNameChange.Get(); }
    TAgentEvents* OnFormOpen() override { return FOnFormOpen.Get(); }
    TAgentEvents* OnFormClosing() override { return FOnFormClosing.Get(); }
    TAgentEvents* OnFormClose() override { return FOnFormClose.Get(); }
    TAgentEvents* OnActivate() override { return FOnActivate.Get(); }
    TAgentEvents* OnDeactivate() override { return FOnDeactivate.Get(); }
    TStateEvents* OnMovieState() override { return FOnMovieState.Get(); }
    TAgentInterface* ActiveAgent() const override { return FActive; }
    TClass ActiveClass() const override { return FActive ? FActive->ClassType() : nullptr; }
    TAgentInterface* GetActiveClassAgent(TClass AClass) const override;
    TAgentInterface* GetActiveTypeAgent(const TGUID& Id) const override;
    TAgentInterface* ActiveImage() const override { return GetActiveTypeAgent(ImageAgentClassId); }
    TAgentInterface* ActiveMovie() const override { return nullptr; }

private:
    static bool Matches(const TAgentInterface* Agent, TAgentInterfaceClass AClass);
    void Subscribe(TAgentInterface* Agent, bool Add);
    void HandleNameChange(TAgentInterface* Sender) { FOnNameChange.Send(Sender); }
    void HandleFormOpen(TAgentInterface* Sender) { FOnFormOpen.Send(Sender); }
    void HandleFormClosing(TAgentInterface* Sender) { FOnFormClosing.Send(Sender); }
    void HandleFormClose(TAgentInterface* Sender) { FOnFormClose.Send(Sender); }
    void HandleActivate(TAgentInterface* Sender) { SignalActivate(Sender); }
    void HandleDeactivate(TAgentInterface* Sender) { SignalDeactivate(Sender); }
    void SignalBus(const TGUID& Kind);

    TApplicationServerInterface* FOwner;
    TAgentInterface* FActive = nullptr;
    TLazyEvents<TAgentEvents> FOnAddAgent, FOnRemoveAgent, FOnNameChange, FOnFormOpen, FOnFormClosing, FOnFormClose,
        FOnActivate, FOnDeactivate;
    TLazyEvents<TStateEvents> FOnMovieState;
};

// ---------------------------------------------------------------------------
// The application server: owns its document list, the application's format
// list and the event bus. The camera system is whatever the test sets.
class TFakeServer : public TApplicationServerInterface {
public:
    TFakeServer();
    // Frees every document; uninstalls itself.
    ~TFakeServer() override;

    // Makes this the global server (TheApplicationServer) until destroyed.
    void Install();
    void SetZorvikSystem(TZorvikSystemInterface* Value) { FZorvik = Value; }
    void SetPercentiles(double Lo, double Hi) {
        FLoPercent = Lo;
        FHiPercent = Hi;
    }
    void SetDesktopRect(const TRect& Value) { FDesktopRect = Value; }
    TFakeAgentList& AgentList() { return FAgents; }
    TFakeEventBus& EventBus() { return FEvents; }
    // Serials of the documents whose window was asked for, in order.
    const std::vector<NativeInt>& FormRequests() const { return FFormRequests; }

    TAgentInterface* CreateAgentInterface(const TGUID& ClassId) override;
    TAgentInterface* CreateImageAgent() override { return CreateAgentInterface(ImageAgentClassId); }
    TAgentInterface* CreateSpectrumAgent() override { return CreateAgentInterface(SpectrumAgentClassId); }
    TForm* CreateForm(TAgentInterface* Agent) override;
    void CloseForm(TAgentInterface* Agent) override;
    TComponent* GetScreenElement(TAgentInterface* Agent) override { return nullptr; }
    TAgentInterface* LastActiveAgent(const TGUID& ClassId) override;
    TAttachmentInterface* CreateAttachment(const TGUID& ClassId, bool Local) override;
    TAttachmentInterface* CreateAttachment(const RawByteString& XmlName, bool Local) override;
    void SignalStatus(TObject* Sender, const std::string& Msg) override;
    void SignalFileOpen(TAgentInterface* Sender) override { FOnFileOpen.Send(Sender); }
    void SignalFileSave(TAgentInterface* Sender) override { FOnFileSave.Send(Sender); }
    void SignalPercentiles(TObject* Sender) override { FOnPercentiles.Send(Sender, FLoPercent, FHiPercent); }
    TAgentListInterface* Agents() override { return &FAgents; }
    TFormatList* Formats() override { return &FFormats; }
    TAgentToolsInterface* Tools() override { return nullptr; }
    TAggregatedEventsInterface* Events() override { return &FEvents; }
    TUndoInterface* Undo() override { return nullptr; }
    TClipboardInterface* Clipboard() override { return nullptr; }
    TObjectives* Lenses() override { return &FLenses; }
    TScaleBars* ScaleBars() override { return &FScaleBars; }
    TZorvikSystemInterface* ZorvikSystem() override { return FZorvik; }
    TRect DesktopRect() override { return FDesktopRect; }
    TStatusEvents* OnStatus() override { return FOnStatus.Get(); }
    TAgentEvents* OnFileOpen() override { return FOnFileOpen.Get(); }
    TAgentEvents* OnFileSave() override { return FOnFileSave.Get(); }
    TPercentileEvents* OnPercentiles() override { return FOnPercentiles.Get(); }

private:
    void HandleAgentActivate(TAgentInterface* Sender);

    TFakeEventBus FEvents;
    TFormatList FFormats;
    TFakeAgentList FAgents;
    TObjectives FLenses;
    TScaleBars FScaleBars;
    TZorvikSystemInterface* FZorvik = nullptr;
    NativeInt FLastAgent = 0, FLastImage = 0;
    double FLoPercent = 0.5, FHiPercent = 99.5;
    TRect FDesktopRect{0, 0, 1024, 768};
    std::vector<NativeInt> FFormRequests;
    bool FInstalled = false;
    TLazyEvents<TStatusEvents> FOnStatus;
    TLazyEvents<TAgentEvents> FOnFileOpen, FOnFileSave;
    TLazyEvents<TPercentileEvents> FOnPercentiles;
};
