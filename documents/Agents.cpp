/*
 * Keeps documents alive, named and announced, and maintains the list of the open ones. A document
 * joins its owner's list while it is being constructed and leaves it in its destructor. On
 * joining, the list subscribes to the document's events and passes them on through lists of its
 * own, while the document itself signals the server's event bus. Windows are reached through
 * shared hooks or the server. Closing a window can free its document, so loops that repaint or
 * close work on a copy or look the document up again before touching it.
 */
#include "documents/Agents.h"

#include <algorithm>

#include "core/FileNameUtils.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "documents/Attachments.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SAgentBaseName, "Data");

// Serial numbers of documents, shared by every document class; the first is 1.
NativeInt GSerial = 0;

TArrayViewerInterface* ViewerOf(TAgentInterface* Agent) {
    // The cast gives nil for a document that is no image document, and for a nil Agent, so callers
    // need only test the result.
    auto* image = dynamic_cast<TImageAgentInterface*>(Agent);
    return image ? image->Viewer() : nullptr;
}

}  // namespace

TAgentFormHooks& AgentFormHooks() {
    // Made at the first call, with every hook empty. Calling an empty std::function throws, so the
    // code below tests a hook before it uses it.
    static TAgentFormHooks hooks;
    return hooks;
}

std::string TAgentClass::GetBaseName() const { return LoadResString(SAgentBaseName); }

// ---------------------------------------------------------------------------
// TAgent

TAgent::TAgent(TAgentListInterface* AOwner) : FOwner(AOwner), FSerial(++GSerial) {
    PXmlNode tree = XmlNewNode("database");
    tree->Locked = true;
    SetXmlData(tree);
    // Comes last, so that handlers of the add event find the serial and the tree in place. The
    // document has no name yet, so it cannot be refused for a name clash. A derived class is not
    // constructed at this point: virtual calls made by handlers reach TAgent's versions.
    if (FOwner) FOwner->AddAgent(this);
}

TAgent::~TAgent() {
    // The window must go before SetOwner(nullptr), because CloseForm finds the server through the
    // owner and would do nothing without one.
    if (FForm) {
        ++FLock;  // a closing window frees an unlocked document: not this one, which is going already
        CloseForm();
    }
    SetOwner(nullptr);
    delete FAttach;  // its members empty their elements in the tree
    FAttach = nullptr;
    XmlFreeNode(FXmlData);
    FXmlData = nullptr;
}

// May free the document, so a caller must not touch it afterwards unless a window or another lock
// holds it. Locked twice, a windowless document survives the first call (2 to 1) and is freed by
// the second (1 to 0).
void TAgent::Unlock() {
    if (FLock > 0) --FLock;
    if (FLock == 0 && !FForm) delete this;
}

void TAgent::ClearLock() {
    FLock = 0;
    if (!FForm) delete this;
}

// Does nothing for a document that has a name. Without an owner, base "Data" and index 3 give
// "Data3"; with one, the list counts up from the index until the name is free. NoName is set after
// the rename, so name-change handlers run before the flag is up.
void TAgent::AutoName() {
    if (!FLongName.empty()) return;
    const NativeInt index = GetClassIndex();
    const std::string base = GetBaseName();
    SetLongName(FOwner ? FOwner->UniqueItemName(base, index) : base + std::to_string(index));
    SetNoName(true);
}

void TAgent::CreateForm() {
    TApplicationServerInterface* server = Server();
    if (!server || FHidden) return;
    if (TForm* form = server->CreateForm(this)) {
        // Stored before the signal, so that handlers of the form-open event can already ask for
        // Form().
        FForm = form;
        SignalFormOpen();
    }
}

void TAgent::CloseForm() {
    TApplicationServerInterface* server = Server();
    if (FForm && server) server->CloseForm(this);
}

void TAgent::Repaint() {
    if (!FForm) return;
    if (const auto& repaint = AgentFormHooks().Repaint) repaint(FForm);
}

void TAgent::Cut() {
    Copy();
    Delete();
}

void TAgent::AddAttachments(std::span<const TGUID> IdList, bool Locked) {
    if (IdList.empty()) return;
    // The list is made at the first request that names an id. Ids already attached are skipped and
    // keep their lock state: Locked applies to newly created attachments only.
    if (!FAttach) FAttach = new TAttachmentList(this);
    for (const TGUID& id : IdList) {
        if (FAttach->Contains(id) || !CanAttach(id)) continue;
        if (TAttachmentInterface* a = FAttach->CreateAttachment(id, false)) a->SetLocked(Locked);
    }
}

void TAgent::SyncAttachments() {
    if (!FAttach) return;
    PXmlNode node = nullptr;
    if (FXmlData)
        for (PXmlNode child : FXmlData->Nodes)
            if (XmlCompareNames(child->Name, "attachments") == 0) {
                node = child;
                break;
            }
    // Called with nil when the tree has no "attachments" element, so the list is synchronised in
    // that case too.
    FAttach->SyncAttachments(node);
}

// The document's own list comes first. The owning TAgentList is subscribed there, so its relayed
// event also goes out before the bus hears of it. Without an owner or server only the first step
// happens.
void TAgent::Signal(TLazyEvents<TAgentEvents>& List, const TGUID& BusKind) {
    List.Send(this);
    if (TApplicationServerInterface* server = Server())
        if (TAggregatedEventsInterface* bus = server->Events()) bus->SignalEvent(BusKind, this, {});
}

void TAgent::SignalNameChange() {
    if (!FHidden) Signal(FOnNameChange, EventNameChange);
}

// FOwner changes last: while the remove and add events run, Owner() still gives the old list, and
// the destructor's removal can still reach the server.
void TAgent::SetOwner(TAgentListInterface* Value) {
    if (Value == FOwner) return;
    if (FOwner) FOwner->RemoveAgent(this);
    if (Value) Value->AddAgent(this);
    FOwner = Value;
}

// Hiding closes the window; showing again only clears the flag, and CreateForm has to be called
// for a new window.
void TAgent::SetHidden(bool Value) {
    FHidden = Value;
    if (Value && FForm) CloseForm();
}

void TAgent::UpdateCaption() {
    if (!FForm) return;
    if (const auto& setCaption = AgentFormHooks().SetCaption) setCaption(FForm, Caption());
}

void TAgent::SetModified(bool Value) {
    FModified = Value;
    // Counts every marking, also of a document already modified: two edits in a row take the count
    // from 5 to 7. Clearing the flag leaves the count alone.
    if (Value) ++FEditCount;
    UpdateCaption();
}

// All the setters of name parts below end here. The signal comes last, so handlers see the new
// name and the modified flag. Setting an equal name neither marks the document nor signals.
void TAgent::SetLongName(const std::string& Value) {
    if (Value == FLongName) return;  // names are file names: case matters
    FLongName = Value;
    UpdateCaption();
    SetModified(true);
    SignalNameChange();
}

std::string TAgent::ShortName() const { return GetFileName(FLongName); }
void TAgent::SetShortName(const std::string& Value) { SetLongName(GetFilePath(FLongName) + Value); }
std::string TAgent::ItemName() const { return GetFileBaseName(FLongName); }
void TAgent::SetItemName(const std::string& Value) { SetLongName(ChangeFileBaseName(FLongName, Value)); }
std::string TAgent::Path() const { return GetFilePath(FLongName); }
// The folder is joined as it stands, so Value must end in its separator: "/tmp/" with "scan.tif"
// gives "/tmp/scan.tif", while "/tmp" would give "/tmpscan.tif".
void TAgent::SetPath(const std::string& Value) { SetLongName(Value + ShortName()); }
std::string TAgent::Extension() const { return GetFileExt(FLongName); }
void TAgent::SetExtension(const std::string& Value) { SetLongName(ChangeFileExtension(FLongName, Value)); }

void TAgent::SetPrefix(const std::string& Value) {
    FPrefix = Value;
    SetModified(true);
}

std::string TAgent::Caption() const { return ShortName() + (FModified ? "*" : ""); }

std::string TAgent::StatusText() const {
    const std::string item = ItemName();
    return item.empty() ? "<" + GetBaseName() + ">" : item;
}

void TAgent::SetXmlData(PXmlNode Value) {
    // Setting the same tree again must stop here, or the tree just stored would be freed below.
    if (Value == FXmlData) return;
    PXmlNode old = FXmlData;
    // a part of the old tree becomes the tree: take it out before the rest goes
    for (PXmlNode n = Value ? Value->Parent : nullptr; n; n = n->Parent)
        if (n == old) {
            XmlDetachNode(Value);
            break;
        }
    if (Value) Value->Tag = FSerial;
    FXmlData = Value;
    XmlFreeNode(old);
}

TFormatArray TAgent::SaveFormats() const {
    TApplicationServerInterface* server = Server();
    TFormatList* formats = server ? server->Formats() : nullptr;
    return formats ? formats->GetFormats(GetFormatClass(), faSave) : TFormatArray();
}

void TAgent::SetAttachments(TAttachmentListInterface* Value) {
    // The document owns its list: the old one is deleted on replacement, and nil is ignored rather
    // than taken as a request to drop it.
    if (!Value || Value == FAttach) return;
    BeginUpdate();
    delete FAttach;
    FAttach = Value;
    EndUpdate();
}

// ---------------------------------------------------------------------------
// TAgentList

TAgentList::~TAgentList() {
    // Documents go first, while the event lists still have their subscribers, so that each removal
    // is announced.
    FreeAgents();
    FreeEvents();
}

void TAgentList::FreeAgents() {
    if (IsEmpty()) return;
    // Points every document at this list, so that its destructor takes it out of here. One that
    // had another owner leaves that list; AddAgent then refuses the second entry here.
    for (NativeInt i = 0; i < Count(); ++i) Items(i)->SetOwner(this);
    while (!IsEmpty()) {
        TAgentInterface* last = Last();
        delete last;
        // a document that did not leave the list as it went must not be freed again
        if (!IsEmpty() && Last() == last) Remove(last);
    }
}

void TAgentList::FreeEvents() {
    FOnAddAgent = {};
    FOnRemoveAgent = {};
    FOnNameChange = {};
    FOnFormOpen = {};
    FOnFormClosing = {};
    FOnFormClose = {};
    FOnActivate = {};
    FOnDeactivate = {};
    FOnMovieState = {};
}

TAgentInterface* TAgentList::FindAgentBySerial(NativeInt sn) const {
    for (TAgentInterface* a : *this)
        if (a->Serial() == sn) return a;
    return nullptr;
}

TAgentInterface* TAgentList::FindAgentByForm(const TForm* Form) const {
    // Documents without a window have a nil Form(), so a nil argument would otherwise match the
    // first of them.
    if (!Form) return nullptr;
    for (TAgentInterface* a : *this)
        if (a->Form() == Form) return a;
    return nullptr;
}

TAgentInterface* TAgentList::FindAgentByLongName(const std::string& LName) const {
    for (TAgentInterface* a : *this)
        if (a->LongName() == LName) return a;
    return nullptr;
}

TAgentInterface* TAgentList::FindAgentByShortName(const std::string& SName, TAgentInterfaceClass AClass) const {
    for (TAgentInterface* a : *this)
        if (a->ShortName() == SName && Matches(a, AClass)) return a;
    return nullptr;
}

TAgentInterface* TAgentList::FindAgentByItemName(const std::string& IName, TAgentInterfaceClass AClass) const {
    for (TAgentInterface* a : *this)
        if (a->ItemName() == IName && Matches(a, AClass)) return a;
    return nullptr;
}

// The form of Name picks the search: "/d/scan.tif" is a long name, "scan.tif" a short name, "scan"
// an item name. The class is ignored for long names. An item name with a dot is searched as a
// short name; use FindAgentByItemName for those.
TAgentInterface* TAgentList::FindAgentByName(const std::string& Name, TAgentInterfaceClass AClass) const {
    if (Name.find('/') != std::string::npos) return FindAgentByLongName(Name);
    if (Name.find('.') != std::string::npos) return FindAgentByShortName(Name, AClass);
    return FindAgentByItemName(Name, AClass);
}

NativeInt TAgentList::FindFirstAgentIndex(TAgentInterfaceClass AClass) const {
    // Unlike in the searches that use Matches, a nil class finds nothing here.
    if (!AClass) return -1;
    for (NativeInt i = 0; i < Count(); ++i)
        if (AClass->IsA(Items(i))) return i;
    return -1;
}

NativeInt TAgentList::FindNextAgentIndex(TAgentInterfaceClass AClass, NativeInt After) const {
    // Passing on the -1 of an earlier search ends the walk, as does the last index: with 3
    // documents, After = 2 gives -1.
    if (!AClass || After < 0 || After >= Count() - 1) return -1;
    for (NativeInt i = After + 1; i < Count(); ++i)
        if (AClass->IsA(Items(i))) return i;
    return -1;
}

bool TAgentList::ItemNameExists(const std::string& Name) const {
    const std::string item = GetFileBaseName(Name);
    return std::any_of(begin(), end(), [&](auto* a) { return a->ItemName() == item; });
}

std::string TAgentList::UniqueItemName(const std::string& Name, NativeInt Index) const {
    // Candidates are item names already: compared whole, since an item name
    // may hold a dot ("scan.v2") that is no extension
    for (NativeInt n = Index;; ++n) {
        std::string candidate = FormatItemName(Name, n);
        if (std::none_of(begin(), end(), [&](auto* a) { return a->ItemName() == candidate; })) return candidate;
    }
}

std::string TAgentList::UniqueIndexedName(const std::string& Name) const {
    if (!ItemNameExists(Name)) return Name;
    // A name that already carries a counter starts as itself; it is known to be taken, so the loop
    // moves it on at once. Others start at number 2.
    std::string name = GetFileNameCounter(Name) != 0 ? Name : MakeNumberedFileName(Name, 2);
    while (ItemNameExists(name)) name = NextNumberedFileName(name, 2);
    return name;
}

std::string TAgentList::PublishedItemName(const std::string& Name) const {
    const std::string published = GetPublishedName(Name);
    // Names are checked against the application server's list, which may be another one than this;
    // this list stands in when there is none.
    const TAgentListInterface* agents = TheApplicationServer ? TheApplicationServer->Agents() : this;
    if (!agents) agents = this;
    return agents->ItemNameExists(published) ? agents->UniqueIndexedName(published) : published;
}

NativeInt TAgentList::CountByClass(TAgentInterfaceClass AClass) const {
    return std::count_if(begin(), end(), [&](auto* a) { return Matches(a, AClass); });
}

NativeInt TAgentList::CountByGuid(const TGUID& Guid) const {
    return std::count_if(begin(), end(), [&](auto* a) { return a->GetGuid() == Guid; });
}

NativeInt TAgentList::CountModified() const {
    return std::count_if(begin(), end(), [](auto* a) { return a->Displayed() && a->Modified(); });
}

void TAgentList::Repaint(TAgentInterfaceClass AClass) {
    // Works on a copy, since repainting runs window code that may change the list. Contains
    // compares pointers only and comes first, so a document that has left is not touched.
    const std::vector<TAgentInterface*> agents(begin(), end());
    for (TAgentInterface* a : agents)
        if (Contains(a) && Matches(a, AClass)) a->Repaint();
}

void TAgentList::CloseForms(TAgentInterfaceClass AClass) {
    for (NativeInt i = Count() - 1; i >= 0; --i) {
        // If closing document 4 of 5 also frees 3 and 2, two are left: indices 3 and 2 are skipped
        // and the loop goes on at 1.
        if (i >= Count()) continue;  // closing a window may free more than one document
        TAgentInterface* a = Items(i);
        if (!Matches(a, AClass) || !a->Displayed()) continue;
        // Taken before closing, as the pointer may be dead afterwards. Serials are not reused,
        // whereas a new document could get the old address.
        const NativeInt serial = a->Serial();
        if (const auto& close = AgentFormHooks().CloseWindow) {
            // The window closes as the user would close it: its close query
            // asks about unsaved changes and the window frees its document
            // unless locked. A window that refused to close keeps its document.
            close(a->Form());
            continue;
        }
        a->CloseForm();
        // the window may have freed its document: touch it only while listed
        if (TAgentInterface* still = FindAgentBySerial(serial)) still->SetForm(nullptr);
    }
}

void TAgentList::ClearModified(TAgentInterfaceClass AClass) {
    for (TAgentInterface* a : *this)
        if (Matches(a, AClass)) a->SetModified(false);
}

void TAgentList::Subscribe(TAgentInterface* Agent, bool Add) {
    auto apply = [&](TAgentEvents* list, void (TAgentList::*handler)(TAgentInterface*)) {
        if (Add)
            list->Add(this, handler);
        else
            list->Remove(this, handler);
    };
    apply(Agent->OnNameChange(), &TAgentList::HandleNameChange);
    apply(Agent->OnFormOpen(), &TAgentList::HandleFormOpen);
    apply(Agent->OnFormClosing(), &TAgentList::HandleFormClosing);
    apply(Agent->OnFormClose(), &TAgentList::HandleFormClose);
    apply(Agent->OnActivate(), &TAgentList::HandleActivate);
    apply(Agent->OnDeactivate(), &TAgentList::HandleDeactivate);
}

// The bus gets the list as sender, where TAgent::Signal passes the document.
void TAgentList::SignalBus(const TGUID& Kind) {
    if (!FOwner) return;
    if (TAggregatedEventsInterface* bus = FOwner->Events()) bus->SignalEvent(Kind, this, {});
}

// Gives the new index, or -1 for nil, a document already listed or a long name in use. It does not
// set the document's owner; SetOwner does that.
NativeInt TAgentList::AddAgent(TAgentInterface* Agent) {
    if (!Agent || Contains(Agent)) return -1;
    // Documents without a name yet do not clash; named ones do.
    const std::string name = Agent->LongName();
    if (!name.empty() && FindAgentByLongName(name)) return -1;
    const NativeInt i = Add(Agent);
    Subscribe(Agent, true);
    SignalAddAgent(Agent);
    return i;
}

// Hooks a document at most once. List is kept as a plain pointer and used again by RemoveAgent, so
// it must stay valid until the document leaves.
void TAgentList::RelayMovieState(TAgentInterface* Agent, TStateEvents* List) {
    if (!Agent || !List || !Contains(Agent)) return;
    for (const TMovieRelay& r : FMovieRelays)
        if (r.Agent == Agent) return;
    FMovieRelays.push_back({Agent, List});
    List->Add(this, &TAgentList::HandleMovieState);
}

NativeInt TAgentList::RemoveAgent(TAgentInterface* Agent) {
    if (!Agent) return -1;
    const NativeInt i = IndexOf(Agent);
    if (i >= 0) Subscribe(Agent, false);
    for (auto r = FMovieRelays.begin(); r != FMovieRelays.end(); ++r)
        if (r->Agent == Agent) {
            r->List->Remove(this, &TAgentList::HandleMovieState);
            FMovieRelays.erase(r);
            break;
        }
    if (i >= 0) Delete(i);
    // Sent when the document is already off the list. If the call comes from ~TAgent, the derived
    // part is destroyed, and handlers can rely on TAgent's own data only.
    SignalRemoveAgent(Agent);
    return i;
}

void TAgentList::StopMovies() {
    const std::vector<TAgentInterface*> agents(begin(), end());
    for (TAgentInterface* a : agents)
        if (Contains(a))
            if (TArrayViewerInterface* viewer = ViewerOf(a)) viewer->PauseMovie();
}

void TAgentList::SignalAddAgent(TAgentInterface* Agent) {
    FOnAddAgent.Send(Agent);
    SignalBus(EventAddAgent);
}

void TAgentList::SignalRemoveAgent(TAgentInterface* Agent) {
    FOnRemoveAgent.Send(Agent);
    SignalBus(EventRemoveAgent);
}

void TAgentList::SignalDeactivate(TAgentInterface* Agent) {
    FOnDeactivate.Send(Agent);
    // A document's own deactivation reaches the bus through TAgent::Signal; sending it here too
    // would report it twice. Only the nil case, with no document to do so, is sent from here.
    if (!Agent) SignalBus(EventDeactivate);
}

TAgentInterface* TAgentList::GetAgents(NativeInt i) const { return i >= 0 && i < Count() ? Items(i) : nullptr; }

void TAgentList::PutAgents(NativeInt i, TAgentInterface* Agent) {
    if (i >= 0 && i < Count()) SetItems(i, Agent);
}

TAgentInterface* TAgentList::ActiveAgent() const {
    const auto& activeForm = AgentFormHooks().ActiveForm;
    // FindAgentByForm turns a nil active window into nil, so that case needs no test here.
    return activeForm ? FindAgentByForm(activeForm()) : nullptr;
}

TClass TAgentList::ActiveClass() const {
    TAgentInterface* active = ActiveAgent();
    return active ? active->ClassType() : nullptr;
}

TAgentInterface* TAgentList::GetActiveClassAgent(TClass AClass) const {
    TAgentInterface* active = ActiveAgent();
    if (!active) return nullptr;
    return !AClass || AClass->IsA(active) ? active : nullptr;
}

TAgentInterface* TAgentList::GetActiveTypeAgent(const TGUID& Id) const {
    TAgentInterface* active = ActiveAgent();
    if (!active) return nullptr;
    return Id.IsEmpty() || active->GetGuid() == Id ? active : nullptr;
}

// Gives the first playing document in list order, whether or not its window is the active one.
TAgentInterface* TAgentList::ActiveMovie() const {
    for (TAgentInterface* a : *this)
        if (TArrayViewerInterface* viewer = ViewerOf(a))
            if (viewer->MoviePlaying()) return a;
    return nullptr;
}
