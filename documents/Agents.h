#pragma once
// Documents (TAgent, the base of every document class) and the list of open
// documents (TAgentList). Main thread only.
//
// A document has a serial number unique in the run, one stored name
// (LongName: folder, base name and extension) of which the other names are
// parts, a prefix, a file format, an XML tree ("database") that holds its
// attachments' state, a lock count that keeps it alive without a window, the
// flags Hidden, Modified and NoName, its window, its attachment list and six
// event lists. Each of its signals sends its own list, then the event bus.
//
// Names are file names of this platform: they compare exactly (case matters),
// so a rename that changes only the case is applied.
//
// Windows are reached through TAgentFormHooks, which the document windows
// install; without them documents have no caption to update, nothing to
// repaint and no active window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/AgentInterfaces.h"
#include "core/EventClasses.h"
#include "core/LazyEvents.h"
#include "core/ServerInterfaces.h"

class TArrayViewerInterface;

// What the document side needs of document windows and of the main window.
struct TAgentFormHooks {
    // Shows Caption as the window's title.
    std::function<void(TForm* Form, const std::string& Caption)> SetCaption;
    // Repaints the window.
    std::function<void(TForm* Form)> Repaint;
    // The active document window of the main window; nil when none.
    std::function<TForm*()> ActiveForm;

    // The server's window factory: a new window of the image document Agent,
    // bound to it and owned by the application; nil when none can be made.
    std::function<TForm*(TAgentInterface* Agent)> CreateImageForm;
    // The viewer of an image document's window, as the documents reach it and
    // as a component; nil for a window without one.
    std::function<TArrayViewerInterface*(TForm* Form)> FormViewer;
    std::function<TComponent*(TForm* Form)> FormScreenElement;
    // Unbinds the window from its document (no document is freed by it later).
    std::function<void(TForm* Form)> ReleaseForm;
    // Closes the window.
    std::function<void(TForm* Form)> CloseWindow;
    // Sizes a new window to its image: at the zoom that fits the desktop,
    // never magnified, when ToDesktop; else at the viewer's zoom.
    std::function<void(TForm* Form, bool ToDesktop)> FitWindow;
    // The area inside the main window available to document windows.
    std::function<TRect()> DesktopRect;
};
// The hooks in force (empty until the windows install theirs).
TAgentFormHooks& AgentFormHooks();

class TAgent;

// The class-level operations of the document base class; a document class
// derives its descriptor from it (TClassRefOf<TMyAgent, TAgentClass>) and
// gets a name counter of its own.
class TAgentClass : public TClassRefOf<TAgent, TAgentClassRef> {
public:
    TGUID GetGuid() const override { return {}; }
    TFormatClass GetFormatClass() const override { return fcAll; }
    // "Data"
    std::string GetBaseName() const override;
    NativeInt GetClassIndex() const override { return ++FIndex; }
    bool CanAttach(const RawByteString& XmlName) const override { return false; }
    bool CanAttach(const TGUID& Id) const override { return false; }
    // Sets the counter of automatic names back to 0 (tests).
    void ResetClassIndex() const { FIndex = 0; }

private:
    mutable NativeInt FIndex = 0;
};

class TAgent : public TAgentInterface {
public:
    static TAgentInterfaceClass Class() { return ClassRefInstance<TAgentClass>(); }

    // A new document with the next serial; with an owner it joins that list.
    explicit TAgent(TAgentListInterface* AOwner);
    // Closes its window, leaves its list (announced), frees its attachments,
    // its tree and its event lists.
    ~TAgent() override;

    TAgentInterfaceClass ClassType() const override { return Class(); }
    void Lock() override { ++FLock; }
    // One lock less (never below 0); at 0 a document without window frees itself.
    void Unlock() override;
    // No lock left; a document without window frees itself.
    void ClearLock() override;
    void AutoName() override;
    void CreateForm() override;
    void CloseForm() override;
    void ClosingForm() override { SignalFormClosing(); }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Repaint() override;
    void SaveAs(const std::string& Name, TFormatId FId) override {}
    void CopyTo(TAgentInterface* Agent) override {}
    void Cut() override;
    void Copy() override {}
    void Paste() override {}
    void Extract() override {}
    void Delete() override {}
    void Print(std::int32_t FromPage, std::int32_t ToPage) override {}
    void AddAttachments(std::span<const TGUID> IdList, bool Locked) override;
    void SyncAttachments() override;
    bool HasAttachments() const override { return FAttach != nullptr; }
    void SignalNameChange() override;
    void SignalFormOpen() override { Signal(FOnFormOpen, EventFormOpen); }
    void SignalFormClosing() override { Signal(FOnFormClosing, EventFormClosing); }
    void SignalFormClose() override { Signal(FOnFormClose, EventFormClose); }
    void SignalActivate() override { Signal(FOnActivate, EventActivate); }
    void SignalDeactivate() override { Signal(FOnDeactivate, EventDeactivate); }
    TAgentListInterface* Owner() const override { return FOwner; }
    void SetOwner(TAgentListInterface* Value) override;
    TApplicationServerInterface* Server() const override { return FOwner ? FOwner->Owner() : nullptr; }
    NativeInt Serial() const override { return FSerial; }
    bool Active() const override { return FOwner && FOwner->ActiveAgent() == this; }
    bool Locked() const override { return FLock > 0; }
    bool Hidden() const override { return FHidden; }
    void SetHidden(bool Value) override;
    bool Modified() const override { return FModified; }
    void SetModified(bool Value) override;
    // How many times the document was marked modified: an edit between two
    // readings shows as a change of the count.
    std::uint64_t EditCount() const { return FEditCount; }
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
    // Stores the prefix and marks the document modified.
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
    // Takes Value over as the tree (its Tag becomes the serial) and frees the old one.
    void SetXmlData(PXmlNode Value) override;
    TFormatArray SaveFormats() const override;
    TAttachmentListInterface* Attachments() const override { return FAttach; }
    void SetAttachments(TAttachmentListInterface* Value) override;

protected:
    // Sends one of the document's lists, then the bus kind when there is a server.
    void Signal(TLazyEvents<TAgentEvents>& List, const TGUID& BusKind);
    void UpdateCaption();

private:
    TAgentListInterface* FOwner = nullptr;
    NativeInt FSerial;
    std::string FLongName;
    std::string FPrefix;
    TFormatId FFormatId = ffAll;
    PXmlNode FXmlData = nullptr;
    NativeInt FLock = 0;
    bool FHidden = false, FModified = false, FNoName = false;
    std::uint64_t FEditCount = 0;
    TForm* FForm = nullptr;
    TAttachmentListInterface* FAttach = nullptr;
    TLazyEvents<TAgentEvents> FOnNameChange, FOnFormOpen, FOnFormClosing, FOnFormClose, FOnActivate, FOnDeactivate;
};

class TAgentList : public TAgentListInterface {
public:
    explicit TAgentList(TApplicationServerInterface* AOwner) : FOwner(AOwner) {}
    // Frees every listed document, the last first.
    ~TAgentList() override;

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
    // From the last document to the first, each matching window closes as
    // the user would close it (its close query may keep it open; unlocked
    // documents go with their windows). Without window hooks the server
    // closes the windows and the documents stay.
    void CloseForms(TAgentInterfaceClass AClass) override;
    void ClearModified(TAgentInterfaceClass AClass) override;
    NativeInt AddAgent(TAgentInterface* Agent) override;
    NativeInt RemoveAgent(TAgentInterface* Agent) override;
    void StopMovies() override;
    void SignalActivate(TAgentInterface* Agent) override { FOnActivate.Send(Agent); }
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
    TAgentInterface* ActiveAgent() const override;
    TClass ActiveClass() const override;
    TAgentInterface* GetActiveClassAgent(TClass AClass) const override;
    TAgentInterface* GetActiveTypeAgent(const TGUID& Id) const override;
    TAgentInterface* ActiveImage() const override { return GetActiveTypeAgent(ImageAgentClassId); }
    TAgentInterface* ActiveMovie() const override;

    // Relays a listed document's movie-state list (an image document passes
    // its own once it is made) to OnMovieState until the document leaves.
    void RelayMovieState(TAgentInterface* Agent, TStateEvents* List);

    void SignalAddAgent(TAgentInterface* Agent);
    void SignalRemoveAgent(TAgentInterface* Agent);
    void SignalMovieState(TObject* Sender, bool State) { FOnMovieState.Send(Sender, State); }

private:
    static bool Matches(const TAgentInterface* Agent, TAgentInterfaceClass AClass) {
        return !AClass || AClass->IsA(Agent);
    }
    void Subscribe(TAgentInterface* Agent, bool Add);
    void SignalBus(const TGUID& Kind);
    void HandleNameChange(TAgentInterface* Sender) { FOnNameChange.Send(Sender); }
    void HandleFormOpen(TAgentInterface* Sender) { FOnFormOpen.Send(Sender); }
    void HandleFormClosing(TAgentInterface* Sender) { FOnFormClosing.Send(Sender); }
    void HandleFormClose(TAgentInterface* Sender) { FOnFormClose.Send(Sender); }
    void HandleActivate(TAgentInterface* Sender) { SignalActivate(Sender); }
    void HandleDeactivate(TAgentInterface* Sender) { SignalDeactivate(Sender); }
    void HandleMovieState(TObject* Sender, bool State) { SignalMovieState(Sender, State); }

    struct TMovieRelay {
        TAgentInterface* Agent;
        TStateEvents* List;
    };

    TApplicationServerInterface* FOwner;
    std::vector<TMovieRelay> FMovieRelays;
    TLazyEvents<TAgentEvents> FOnAddAgent, FOnRemoveAgent, FOnNameChange, FOnFormOpen, FOnFormClosing, FOnFormClose,
        FOnActivate, FOnDeactivate;
    TLazyEvents<TStateEvents> FOnMovieState;
};
