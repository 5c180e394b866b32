/*
 * Provides an application server with documents, attachments and an event bus that live in memory,
 * so that code written against those interfaces can run with saves and form requests merely
 * recorded. The server owns the document list, the list its documents, and a document its
 * attachment list and its XML tree, where attachments that are not local keep their data below the
 * "attachments" element. Owners are changed through SetOwner, which calls the add and remove
 * methods of the lists; these subscribe and unsubscribe the handlers. Signals go to the sender's
 * own handlers first and then, if a server can be reached, to its bus.
 */
#include "support/FakeDocuments.h"

#include <algorithm>

#include "core/FileNameUtils.h"
#include "core/XmlUtils.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Ansi.h"

namespace {

// Cuts blanks from both ends but leaves tabs and blanks inside alone. For " ab " the first kept
// character is at 1 and the last at 2, so 2 - 1 + 1 = 2 characters are taken. A string of nothing
// but blanks gives an empty one.
std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The serial of the newest document. It is raised before use, so the first document gets 1 and 0
// stays free to mean "no document" in LastActiveAgent.
NativeInt GSerial = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Event bus

void TFakeEventBus::AddEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) {
    // An entry without an id is not stored; RemoveEvent leaves out the same case.
    if (!Id.IsEmpty()) Add({Id, AMethod});
}

void TFakeEventBus::RemoveEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) {
    if (!Id.IsEmpty()) Remove({Id, AMethod});
}

void TFakeEventBus::RemoveMethod(const TAggregatedEventMethod& AMethod) {
    // Runs from the end, so that deleting an entry does not shift those still to be looked at.
    for (NativeInt i = Count() - 1; i >= 0; --i)
        if (Items(i).Method == AMethod) Delete(i);
}

void TFakeEventBus::SignalEvent(const TGUID& Id, TObject* Sender, std::span<const TVarRec> Params) {
    // One copy of the parameters serves the whole signal: each matching handler gets the same
    // values.
    const std::vector<TVarRec> copy(Params.begin(), Params.end());
    // The count is read again in each round and the entry is copied out before its call, so a
    // handler may add or remove entries without sending the loop past the end or losing the method
    // that is running.
    for (NativeInt i = 0; i < Count(); ++i) {
        const TEventSink sink = Items(i);
        if (sink.Id == Id) sink.Method(Sender, copy);
    }
}

// ---------------------------------------------------------------------------
// Attachment classes

bool TFakeAttachmentClass::IsA(const TObject* Obj) const {
    // The class must be the very same object, as there is no walk up to an ancestor. A null object
    // or one that is no TFakeAttachment gives false.
    const auto* a = dynamic_cast<const TFakeAttachment*>(Obj);
    return a && a->ClassType() == this;
}

namespace {

// There is one constant object for each class, and its address is its identity: attachments point
// to it and IsA compares the pointers. A copy of one of these would not be recognised.
const TFakeAttachmentClass ViewerSettingsClass(ViewerSettingsClassId, "Viewer Settings", ViewerSettingsXmlName);
const TFakeAttachmentClass ROIListClass(ROIListClassId, "Regions of Interest", ROIListXmlName);
const TFakeAttachmentClass ScaleBarClass(ScaleBarClassId, "Scale Bar", ScaleBarXmlName);
const TFakeAttachmentClass ZorvikClass(ZorvikAttachmentClassId, "Zorvik Metadata", ZorvikAttachmentXmlName);
const TFakeAttachmentClass LineProfileClass(LineProfileClassId, "Line Profile", LineProfileXmlName);
const TFakeAttachmentClass DropperClass(DropperClassId, "Dropper", DropperXmlName);
const TFakeAttachmentClass CrosshairClass(CrosshairClassId, "Crosshair", CrosshairXmlName);
// Both FakeAttachmentClass lookups search this table, so a class missing here cannot be made by
// the server. A new class needs its constant above and its entry here.
const TFakeAttachmentClass* const FactoryClasses[] = {&ViewerSettingsClass, &ROIListClass,     &ScaleBarClass,
                                                      &ZorvikClass,         &LineProfileClass, &DropperClass,
                                                      &CrosshairClass};

}  // namespace

const TFakeAttachmentClass* FakeAttachmentClass(const TGUID& Id) {
    for (const TFakeAttachmentClass* c : FactoryClasses)
        if (c->GetGuid() == Id) return c;
    return nullptr;
}

const TFakeAttachmentClass* FakeAttachmentClass(const RawByteString& XmlName) {
    for (const TFakeAttachmentClass* c : FactoryClasses)
        if (SameTextAscii(c->GetXmlName(), XmlName)) return c;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Attachments

TFakeAttachment::TFakeAttachment(const TFakeAttachmentClass* AClass, bool Local) : FClass(AClass), FLocal(Local) {
    // A local attachment carries its data in a node of its own, outside any document's tree.
    // Otherwise the data belongs to the owner's tree and is looked up on each use.
    if (Local) FLocalNode = XmlNewNode(AClass->GetXmlName());
}

TFakeAttachment::~TFakeAttachment() {
    // Must come before SetOwner(nullptr): the element of an attachment that is not local is found
    // through the owner. The element stays in the tree, emptied.
    FreeData();
    SetOwner(nullptr);
    XmlFreeNode(FLocalNode);
}

void TFakeAttachment::FreeData() { XmlClearNodes(XmlData()); }

// Finds the node that holds this attachment's data: its own node if local, else the child of the
// owner's "attachments" element with the same name. If there is no such child one is added, so
// merely asking for the data can change the document's tree. Null means that no owner or no tree
// is there yet, and callers have to check for it.
PXmlNode TFakeAttachment::XmlData() {
    if (FLocal) return FLocalNode;
    PXmlNode root = FOwner ? FOwner->Root() : nullptr;
    if (!root) return nullptr;
    const RawByteString name = GetXmlName();
    for (PXmlNode child : root->Nodes)
        if (XmlCompareNames(child->Name, name) == 0) return child;
    PXmlNode element = XmlAddNode(root, name);
    if (element) element->Locked = true;
    return element;
}

void TFakeAttachment::CopyTo(TAttachmentInterface* Item) {
    // Data is copied just between attachments of the same XML name, since the nodes would mean
    // nothing to another kind.
    if (!Item || XmlCompareNames(GetXmlName(), Item->GetXmlName()) != 0) return;
    PXmlNode own = XmlData(), other = Item->XmlData();
    if (!own || !other) return;
    // The target is emptied first, so the copy replaces its data instead of adding to it;
    // UpdateData then tells the target's listeners.
    XmlClearNodes(other);
    XmlCopyNodes(own, other);
    Item->UpdateData();
}

bool TFakeAttachment::HitTest(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState, const TGUID&) {
    // The right and bottom edges are outside: with Left 10 and Right 20, x hits from 10 to 19. An
    // area of no width or height is never hit.
    return x >= FHitArea.Left && x < FHitArea.Right && y >= FHitArea.Top && y < FHitArea.Bottom;
}

// The three Ex mouse methods drop the z, t and tool arguments and narrow the coordinates to 32
// bits before they call the plain methods.
void TFakeAttachment::MouseDownEx(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState Keys, const TGUID&) {
    MouseDown(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), Keys);
}
void TFakeAttachment::MouseMoveEx(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState Keys, const TGUID&) {
    MouseMove(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), Keys);
}
void TFakeAttachment::MouseUpEx(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState Keys, const TGUID&) {
    MouseUp(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), Keys);
}

// Counts the key, then takes it if it is the one set as consumed. Setting Key to 0 is how a
// handler says "taken", and the list's WalkKeys stops on it. An FConsumedKey of 0 takes nothing.
void TFakeAttachment::KeyDown(std::uint16_t& Key, TShiftState) {
    ++FKeyCount;
    if (FConsumedKey != 0 && Key == FConsumedKey) Key = 0;
}
// Releases go through KeyDown too, so one press and its release raise FKeyCount by 2.
void TFakeAttachment::KeyUp(std::uint16_t& Key, TShiftState Shift) { KeyDown(Key, Shift); }
void TFakeAttachment::KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    // A key sent for a tool this attachment does not accept is neither counted nor taken.
    if (Accepts(ATool)) KeyDown(Key, Shift);
}
void TFakeAttachment::KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    if (Accepts(ATool)) KeyUp(Key, Shift);
}

void TFakeAttachment::UpdateData() { FOnUpdate.Send(this); }

// Moves the attachment from one list to another, or out of any list with null. Setting the same
// owner again does nothing, which FreeAll relies on. FOwner changes after both lists have been
// called, so while they work it still names the old list; the agent events are removed before that
// change and added after it, each with the matching owner in place.
void TFakeAttachment::SetOwner(TAttachmentListInterface* Value) {
    if (Value == FOwner) return;
    RemoveAgentEvents();
    if (FOwner) FOwner->RemoveAttachment(this);
    if (Value) Value->AddAttachment(this);
    FOwner = Value;
    AddAgentEvents();
}

// The way up goes from the attachment to its list, to the document that owns the list and to that
// document's server. Each step gives null if the one before is missing.
TObject* TFakeAttachment::MetaOwner() const { return FOwner ? FOwner->Owner() : nullptr; }
TAgentInterface* TFakeAttachment::Agent() const { return dynamic_cast<TAgentInterface*>(MetaOwner()); }
TApplicationServerInterface* TFakeAttachment::Server() const {
    TAgentInterface* a = Agent();
    return a ? a->Server() : nullptr;
}

// Being hidden is kept as the absence of aaList from the actions, so SetActions with or without
// aaList changes it as well.
void TFakeAttachment::SetHidden(bool Value) {
    if (Value)
        FActions.Exclude(aaList);
    else
        FActions.Include(aaList);
}

TFakeViewerSettings::TFakeViewerSettings(bool Local) : TFakeAttachment(&ViewerSettingsClass, Local) {
    // Without aaDuplicate the list's CopyTo would pass this attachment over.
    SetActions({aaList, aaDuplicate});
}

TFakeZorvikAttachment::TFakeZorvikAttachment(bool Local) : TFakeAttachment(&ZorvikClass, Local) {
    SetActions({aaList, aaDuplicate});
}

// The attachment owns the records handed to SetMetadata and frees them here.
TFakeZorvikAttachment::~TFakeZorvikAttachment() {
    for (TZorvikMetadataInterface* m : FRecords) delete m;
}

// Blanks around the names do not count on either side, so "cam " finds the record "cam". Gives -1
// if there is none.
NativeInt TFakeZorvikAttachment::FindMetadata(const std::string& Component) const {
    const std::string name = Trim(Component);
    for (std::size_t i = 0; i < FRecords.size(); ++i)
        if (SameTextAscii(Trim(FRecords[i]->Component()), name)) return static_cast<NativeInt>(i);
    return -1;
}

TZorvikMetadataInterface* TFakeZorvikAttachment::GetMetadata(const std::string& Component) {
    const NativeInt i = FindMetadata(Component);
    return i < 0 ? nullptr : FRecords[static_cast<std::size_t>(i)];
}

// Stores a record under a name and takes it over; whatever other record held that name is freed. A
// null record frees and removes the one stored there, and does nothing if the name is unknown.
void TFakeZorvikAttachment::SetMetadata(const std::string& Component, TZorvikMetadataInterface* Metadata) {
    NativeInt i = FindMetadata(Component);
    if (Metadata) {
        // a record stored under another name moves here: never stored twice
        const auto stored = std::find(FRecords.begin(), FRecords.end(), Metadata);
        if (stored != FRecords.end() && stored - FRecords.begin() != i) {
            // Erasing an earlier entry moves the target down by one. With records A, B, C and a
            // call that stores A under C's name, i is 2 and A is at 0: i becomes 1, the erase
            // leaves B, C, and C is then replaced, giving B, A.
            if (i > stored - FRecords.begin()) --i;
            FRecords.erase(stored);
        }
        // Renamed after the search above, which needs the old names, so that later searches find
        // the record under its new name.
        Metadata->SetComponent(Component);
        if (i < 0) {
            // An unknown name goes to the end. The case left out by the next test is a record set
            // again under its own name: it must not be freed, as it is the one to keep.
            FRecords.push_back(Metadata);
        } else if (FRecords[static_cast<std::size_t>(i)] != Metadata) {
            delete FRecords[static_cast<std::size_t>(i)];
            FRecords[static_cast<std::size_t>(i)] = Metadata;
        }
    } else if (i >= 0) {
        delete FRecords[static_cast<std::size_t>(i)];
        FRecords.erase(FRecords.begin() + i);
    }
}

// Writes the records into the element, replacing what was there. SetMetadata does not touch the
// tree, so its changes show there after this call.
void TFakeZorvikAttachment::Encode() {
    PXmlNode element = XmlData();
    if (!element) return;
    XmlClearNodes(element);
    for (TZorvikMetadataInterface* m : FRecords) m->EncodeXML(element);
}

// The first record speaks for all of them. With no records the answers are 0 for the pixel
// dimension, 1 for the binning and 16 for the ADC bits.
std::int32_t TFakeZorvikAttachment::PixelDimension() { return FRecords.empty() ? 0 : FRecords[0]->PixelDimension(); }
std::int32_t TFakeZorvikAttachment::Binning() { return FRecords.empty() ? 1 : FRecords[0]->Binning(); }
std::int32_t TFakeZorvikAttachment::ADCBits() { return FRecords.empty() ? 16 : FRecords[0]->ADCBits(); }

// ---------------------------------------------------------------------------
// Attachment list

TFakeAttachmentList::~TFakeAttachmentList() { FreeAll(); }

void TFakeAttachmentList::FreeAll() {
    // The loop below ends because a TFakeAttachment's destructor calls SetOwner(nullptr), which
    // takes it off its owner's list. This pass makes sure that the owner is this list; where it
    // already is, nothing happens.
    for (NativeInt i = 0; i < Count(); ++i) Items(i)->SetOwner(this);
    while (!IsEmpty()) delete Last();
}

// Called from SetOwner. The three handlers added here must match the three that RemoveAttachment
// takes off, or an attachment that has moved on would still call this list.
void TFakeAttachmentList::AddAttachment(TAttachmentInterface* A) {
    Add(A);
    A->OnUpdate()->Add(TAttachmentEvent(this, &TFakeAttachmentList::HandleUpdate));
    A->OnDragBegin()->Add(TAttachmentEvent(this, &TFakeAttachmentList::HandleDragBegin));
    A->OnDragEnd()->Add(TAttachmentEvent(this, &TFakeAttachmentList::HandleDragEnd));
}

void TFakeAttachmentList::RemoveAttachment(TAttachmentInterface* A) {
    A->OnUpdate()->Remove(TAttachmentEvent(this, &TFakeAttachmentList::HandleUpdate));
    A->OnDragBegin()->Remove(TAttachmentEvent(this, &TFakeAttachmentList::HandleDragBegin));
    A->OnDragEnd()->Remove(TAttachmentEvent(this, &TFakeAttachmentList::HandleDragEnd));
    Remove(A);
    // The focus must not point to an attachment that has left, since it may be on its way to being
    // freed.
    if (A == FFocusItem) FFocusItem = nullptr;
}

// The server makes the attachment without an owner; SetOwner then puts it on this list and lets it
// reach the document's tree. Null comes back if the list has no document with a server or the
// server does not know the class.
TAttachmentInterface* TFakeAttachmentList::CreateAttachment(const TGUID& ClassId, bool Local) {
    TApplicationServerInterface* server = Server();
    TAttachmentInterface* a = server ? server->CreateAttachment(ClassId, Local) : nullptr;
    if (a) a->SetOwner(this);
    return a;
}

TAttachmentInterface* TFakeAttachmentList::CreateAttachment(const RawByteString& XmlName, bool Local) {
    TApplicationServerInterface* server = Server();
    TAttachmentInterface* a = server ? server->CreateAttachment(XmlName, Local) : nullptr;
    if (a) a->SetOwner(this);
    return a;
}

bool TFakeAttachmentList::CanAttach(const RawByteString& XmlName) const {
    TAgentInterface* a = Agent();
    return a && a->CanAttach(XmlName);
}

bool TFakeAttachmentList::CanAttach(const TGUID& Id) const {
    TAgentInterface* a = Agent();
    return a && a->CanAttach(Id);
}

// Brings the list in line with a tree: each accepted element without an attachment gets one, and
// then all attachments sync, old and new. A null node leaves everything as it is, without a sync.
void TFakeAttachmentList::SyncAttachments(PXmlNode ANode) {
    if (!ANode) return;
    // Works on a copy of the children, so that nodes added or removed while attachments are made
    // do not disturb the loop.
    for (PXmlNode child : std::vector<PXmlNode>(ANode->Nodes)) {
        try {
            // Made as not local, so the new attachment finds this element by its name and uses the
            // data already in it.
            if (!child->Name.empty() && CanAttach(child->Name) && !FindXmlName(child->Name))
                CreateAttachment(child->Name, false);
        } catch (...) {
            // an element whose attachment cannot be made is skipped
        }
    }
    for (TAttachmentInterface* a : std::vector<TAttachmentInterface*>(begin(), end())) a->Sync();
}

void TFakeAttachmentList::LockAll() {
    for (TAttachmentInterface* a : *this) a->SetLocked(true);
}

void TFakeAttachmentList::Paint() {
    for (TAttachmentInterface* a : *this)
        if (a->Visible()) a->Paint();
}

std::int32_t TFakeAttachmentList::BurnCount() const {
    return static_cast<std::int32_t>(std::count_if(begin(), end(), [](auto* a) { return a->BurnReady(); }));
}

TAttachmentInterface* TFakeAttachmentList::HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t,
                                                   TShiftState Keys, const TGUID& ATool) {
    // If some attachment accepts the tool, it alone decides: when it is invisible or missed, the
    // others are not asked. Without one, the first visible attachment that is hit wins, in list
    // order.
    if (TAttachmentInterface* tool = GetImplementor(ATool))
        return tool->Visible() && tool->HitTest(x, y, z, t, Keys, ATool) ? tool : nullptr;
    for (TAttachmentInterface* a : *this)
        if (a->Visible() && a->HitTest(x, y, z, t, Keys, ATool)) return a;
    return nullptr;
}

TCursor TFakeAttachmentList::HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                                       const TGUID& ATool) {
    TAttachmentInterface* a = HitTest(x, y, z, t, Keys, ATool);
    return a ? a->HitCursor(x, y, z, t, Keys, ATool) : 0;
}

// Offers a key to the attachments in priority order until one takes it by setting Key to 0. The
// calls must therefore pass on the same Key by reference, as both callers do. The order is fixed
// before the first call, so a change of focus on the way does not alter it.
template <class F>
void TFakeAttachmentList::WalkKeys(std::uint16_t& Key, const TGUID& ATool, F call) {
    if (Key == 0 || IsEmpty()) return;
    for (TAttachmentInterface* a : PriorityList(ATool)) {
        call(a);
        if (Key == 0) return;
    }
}

void TFakeAttachmentList::KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    WalkKeys(Key, ATool, [&](TAttachmentInterface* a) { a->KeyDownEx(Key, Shift, ATool); });
}

void TFakeAttachmentList::KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    WalkKeys(Key, ATool, [&](TAttachmentInterface* a) { a->KeyUpEx(Key, Shift, ATool); });
}

void TFakeAttachmentList::NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) {
    for (TAttachmentInterface* a : *this) a->NullClick(x, y, z, t, Keys);
}

// The focus goes to the attachment selected last. Deselecting that one clears the focus, while
// deselecting another leaves it: after A and then B are selected, deselecting A keeps B.
void TFakeAttachmentList::OnChangeSelection(TAttachmentInterface* A) {
    if (A->IsSelected())
        FFocusItem = A;
    else if (A == FFocusItem)
        FFocusItem = nullptr;
}

// Copies the attachments that allow duplication into another list, reusing one that is already
// there and making it otherwise. Kinds the other list cannot make are left out.
void TFakeAttachmentList::CopyTo(TAttachmentListInterface* List) {
    for (TAttachmentInterface* a : *this) {
        if (!a->Actions().Contains(aaDuplicate)) continue;
        TAttachmentInterface* target = List->GetReference(a->GetGuid());
        if (!target) target = List->CreateAttachment(a->GetGuid(), false);
        if (target) a->CopyTo(target);
    }
}

TAttachmentInterface* TFakeAttachmentList::FindXmlName(const RawByteString& Name) const {
    for (TAttachmentInterface* a : *this)
        if (XmlCompareNames(a->GetXmlName(), Name) == 0) return a;
    return nullptr;
}

// Gives the "attachments" element of the document's tree, adding it on first use. Null if the
// list's owner is no document or has no tree.
PXmlNode TFakeAttachmentList::Root() {
    TAgentInterface* agent = Agent();
    PXmlNode tree = agent ? agent->XmlData() : nullptr;
    if (!tree) return nullptr;
    if (PXmlNode root = XmlFindNode(tree, "attachments")) return root;
    PXmlNode root = XmlAddNode(tree, "attachments");
    if (root) root->Locked = true;
    return root;
}

bool TFakeAttachmentList::Contains(const TGUID& Id) const {
    return std::any_of(begin(), end(), [&](auto* a) { return a->GetGuid() == Id; });
}

// Order in which attachments get keys: the one that accepts the active tool, the focused one, the
// selected ones, then the rest in list order, each of them once. For a list A, B, C, D with C
// accepting the tool, D focused and B selected, the result is C, D, B, A.
TAttachmentArray TFakeAttachmentList::PriorityList(const TGUID& Active) const {
    TAttachmentArray result;
    auto place = [&](TAttachmentInterface* a) {
        if (a && std::find(result.begin(), result.end(), a) == result.end()) result.push_back(a);
    };
    if (!Active.IsEmpty()) place(GetImplementor(Active));
    place(FFocusItem);
    for (TAttachmentInterface* a : *this)
        if (a->IsSelected()) place(a);
    for (TAttachmentInterface* a : *this) place(a);
    return result;
}

void TFakeAttachmentList::UpdateData() {
    for (TAttachmentInterface* a : *this) a->UpdateData();
}

void TFakeAttachmentList::AddFormEvents() {
    for (TAttachmentInterface* a : *this) a->AddFormEvents();
}

void TFakeAttachmentList::RemoveFormEvents() {
    for (TAttachmentInterface* a : *this) a->RemoveFormEvents();
}

TAgentInterface* TFakeAttachmentList::Agent() const { return dynamic_cast<TAgentInterface*>(FOwner); }

TApplicationServerInterface* TFakeAttachmentList::Server() const {
    TAgentInterface* a = Agent();
    return a ? a->Server() : nullptr;
}

TAttachmentInterface* TFakeAttachmentList::GetReference(const TGUID& Guid) const {
    for (TAttachmentInterface* a : *this)
        if (a->IsOwner(Guid)) return a;
    return nullptr;
}

TAttachmentInterface* TFakeAttachmentList::GetImplementor(const TGUID& Tool) const {
    for (TAttachmentInterface* a : *this)
        if (a->Accepts(Tool)) return a;
    return nullptr;
}

// Passes an attachment's update on to the list's own listeners and then to the server's bus, with
// the attachment as sender in both.
void TFakeAttachmentList::HandleUpdate(TAttachmentInterface* Sender) {
    FOnUpdate.Send(Sender);
    if (TApplicationServerInterface* s = Server())
        if (TAggregatedEventsInterface* bus = s->Events()) bus->SignalEvent(EventAttachmentUpdate, Sender, {});
}

// ---------------------------------------------------------------------------
// Document classes

namespace {

// Class object of the plain document, which accepts no attachments. ClassRefInstance gives one
// object per class, so the index counter is shared by all documents of a kind.
class TFakeAgentClass : public TClassRefOf<TFakeAgent, TAgentClassRef> {
public:
    TGUID GetGuid() const override { return {}; }
    TFormatClass GetFormatClass() const override { return fcAll; }
    std::string GetBaseName() const override { return "Data"; }
    // Asking uses up a number: the answers are 1, 2, 3 and so on. The counter is mutable because
    // the method is const.
    NativeInt GetClassIndex() const override { return ++FIndex; }
    bool CanAttach(const RawByteString&) const override { return false; }
    bool CanAttach(const TGUID&) const override { return false; }
    mutable NativeInt FIndex = 0;
};

// The ten attachment names an image document accepts, with their identities.
struct TAcceptedAttachment {
    const char* XmlName;
    TGUID Id;
};
// Wider than the factory's table: the flag list, polygon ROI list and audit entries are accepted
// by an image document, but the server has no class for them, so creating one gives null and
// callers go on without it.
const TAcceptedAttachment ImageAttachments[] = {
    {"flaglist", FlagListClassId},           {ROIListXmlName, ROIListClassId},
    {"polygonroilist", PolygonROIListClassId}, {ScaleBarXmlName, ScaleBarClassId},
    {LineProfileXmlName, LineProfileClassId}, {ViewerSettingsXmlName, ViewerSettingsClassId},
    {"audit", AuditClassId},                 {ZorvikAttachmentXmlName, ZorvikAttachmentClassId},
    {DropperXmlName, DropperClassId},        {CrosshairXmlName, CrosshairClassId},
};

class TFakeImageAgentClass : public TClassRefOf<TFakeImageAgent, TFakeAgentClass> {
public:
    TGUID GetGuid() const override { return ImageAgentClassId; }
    TFormatClass GetFormatClass() const override { return fcImage; }
    // A pattern, not a finished name: UniqueItemName formats it with a number.
    std::string GetBaseName() const override { return "Image_%.4d"; }
    bool CanAttach(const RawByteString& XmlName) const override {
        return std::any_of(std::begin(ImageAttachments), std::end(ImageAttachments),
                           [&](const TAcceptedAttachment& a) { return SameTextAscii(a.XmlName, XmlName); });
    }
    bool CanAttach(const TGUID& Id) const override {
        return !Id.IsEmpty() && std::any_of(std::begin(ImageAttachments), std::end(ImageAttachments),
                                            [&](const TAcceptedAttachment& a) { return a.Id == Id; });
    }
};

}  // namespace

TAgentInterfaceClass TFakeAgent::Class() { return ClassRefInstance<TFakeAgentClass>(); }
TAgentInterfaceClass TFakeImageAgent::Class() { return ClassRefInstance<TFakeImageAgentClass>(); }

// Lets the next document of either kind start at index 1 again. Serials are not reset and go on
// rising.
void TFakeAgent::ResetClassIndexes() {
    ClassRefInstance<TFakeAgentClass>()->FIndex = 0;
    ClassRefInstance<TFakeImageAgentClass>()->FIndex = 0;
}

// ---------------------------------------------------------------------------
// Documents

TFakeAgent::TFakeAgent(TAgentListInterface* AOwner) : FOwner(AOwner), FSerial(++GSerial) {
    FXmlData = XmlNewNode("database");
    FXmlData->Tag = FSerial;
    FXmlData->Locked = true;
    // FOwner is already set, so SetOwner would return at once; the list is called directly. Its
    // handlers run while just this base part exists, before an image document has its standard
    // attachments.
    if (AOwner) AOwner->AddAgent(this);
}

TFakeAgent::~TFakeAgent() {
    // Closing goes through the server, which is reached through the owner, so it must come before
    // SetOwner(nullptr).
    if (FForm) CloseForm();
    SetOwner(nullptr);
    delete FAttach;  // the attachments empty their elements in the tree
    XmlFreeNode(FXmlData);
}

// Takes over a "database" tree in place of the present one, which is freed; null, another kind of
// node or the present tree is ignored. Value must not lie inside the old tree, as that is freed
// first. The new root gets the document's serial as its tag, like the first one.
void TFakeAgent::SetXmlData(PXmlNode Value) {
    if (!Value || !XmlIsNode(Value, "database") || Value == FXmlData) return;
    BeginUpdate();
    XmlFreeNode(FXmlData);
    XmlDetachNode(Value);
    Value->Locked = true;
    Value->Tag = FSerial;
    FXmlData = Value;
    // Comes after FXmlData is set, because the attachments find their elements through it.
    SyncAttachments();
    EndUpdate();
}

// Gives back one lock; at 0 a document without a form deletes itself, so the caller must not use
// it afterwards. With FLock at 2, the first call leaves 1 and the second deletes. A document with
// a form stays alive. ClearLock does the same in one step.
void TFakeAgent::Unlock() {
    if (FLock > 0) --FLock;
    if (FLock == 0 && !FForm) delete this;
}

void TFakeAgent::ClearLock() {
    FLock = 0;
    if (!FForm) delete this;
}

// Names a document that has no name yet, and uses up a class index just then. As the name goes
// through SetLongName, the document is also marked modified and the change is signalled.
void TFakeAgent::AutoName() {
    if (!FLongName.empty()) return;
    const NativeInt index = GetClassIndex();
    SetLongName(FOwner ? FOwner->UniqueItemName(GetBaseName(), index) : GetBaseName() + std::to_string(index));
    SetNoName(true);
}

void TFakeAgent::CreateForm() {
    TApplicationServerInterface* server = Server();
    if (!server || FHidden) return;
    // TFakeServer notes the request and returns null, so with it the document stays without a form
    // and no form-open signal is sent from here.
    if (TForm* form = server->CreateForm(this)) {
        FForm = form;
        SignalFormOpen();
    }
}

void TFakeAgent::CloseForm() {
    TApplicationServerInterface* server = Server();
    // Clearing FForm is left to the server, which does it after its signals.
    if (FForm && server) server->CloseForm(this);
}

// Adds those of the wanted attachments that are accepted and not there yet, making the list on
// first use. Locked is applied to the new ones; attachments already present keep their state.
void TFakeAgent::AddAttachments(std::span<const TGUID> IdList, bool Locked) {
    if (IdList.empty()) return;
    if (!FAttach) FAttach = new TFakeAttachmentList(this);
    for (const TGUID& id : IdList) {
        if (FAttach->Contains(id) || !CanAttach(id)) continue;
        if (TAttachmentInterface* a = FAttach->CreateAttachment(id, false)) a->SetLocked(Locked);
    }
}

void TFakeAgent::SyncAttachments() {
    if (FAttach) FAttach->SyncAttachments(XmlFindNode(FXmlData, "attachments"));
}

// The document's own handlers come first, among them those of the list that holds it, then the bus
// with the document as sender.
void TFakeAgent::Signal(TLazyEvents<TAgentEvents>& List, const TGUID& BusKind) {
    List.Send(this);
    if (TApplicationServerInterface* s = Server())
        if (TAggregatedEventsInterface* bus = s->Events()) bus->SignalEvent(BusKind, this, {});
}

void TFakeAgent::SignalNameChange() {
    // A hidden document changes its name without telling anyone.
    if (!FHidden) Signal(FOnNameChange, EventNameChange);
}
void TFakeAgent::SignalFormOpen() { Signal(FOnFormOpen, EventFormOpen); }
void TFakeAgent::SignalFormClosing() { Signal(FOnFormClosing, EventFormClosing); }
void TFakeAgent::SignalFormClose() { Signal(FOnFormClose, EventFormClose); }
void TFakeAgent::SignalActivate() { Signal(FOnActivate, EventActivate); }
void TFakeAgent::SignalDeactivate() { Signal(FOnDeactivate, EventDeactivate); }

// As with attachments, the same owner again is a no-op that FreeAgents relies on, and FOwner still
// names the old list while both lists run their handlers.
void TFakeAgent::SetOwner(TAgentListInterface* Value) {
    if (Value == FOwner) return;
    if (FOwner) FOwner->RemoveAgent(this);
    if (Value) Value->AddAgent(this);
    FOwner = Value;
}

TApplicationServerInterface* TFakeAgent::Server() const { return FOwner ? FOwner->Owner() : nullptr; }

bool TFakeAgent::Active() const { return FOwner && FOwner->ActiveAgent() == this; }

void TFakeAgent::SetHidden(bool Value) {
    FHidden = Value;
    // Hiding closes an open form; showing again does not bring it back.
    if (Value && FForm) CloseForm();
}

// All the setters for parts of the name end here, so each of them marks the document modified and
// signals once, and does neither if the full name comes out the same.
void TFakeAgent::SetLongName(const std::string& Value) {
    if (Value == FLongName) return;
    FLongName = Value;
    SetModified(true);
    SignalNameChange();
}

std::string TFakeAgent::ShortName() const { return GetFileName(FLongName); }
void TFakeAgent::SetShortName(const std::string& Value) { SetLongName(GetFilePath(FLongName) + Value); }
std::string TFakeAgent::ItemName() const { return GetFileBaseName(FLongName); }
void TFakeAgent::SetItemName(const std::string& Value) { SetLongName(ChangeFileBaseName(FLongName, Value)); }
std::string TFakeAgent::Path() const { return GetFilePath(FLongName); }
// The path is put in front as it is, so it has to end with its separator: "/data/" and "a.tif"
// give "/data/a.tif".
void TFakeAgent::SetPath(const std::string& Value) { SetLongName(Value + ShortName()); }
std::string TFakeAgent::Extension() const { return GetFileExt(FLongName); }
void TFakeAgent::SetExtension(const std::string& Value) { SetLongName(ChangeFileExtension(FLongName, Value)); }

void TFakeAgent::SetPrefix(const std::string& Value) {
    FPrefix = Value;
    SetModified(true);
}

std::string TFakeAgent::Caption() const { return ShortName() + (FModified ? "*" : ""); }

std::string TFakeAgent::StatusText() const {
    const std::string item = ItemName();
    return item.empty() ? "<" + GetBaseName() + ">" : item;
}

TFormatArray TFakeAgent::SaveFormats() const {
    TApplicationServerInterface* s = Server();
    return s ? s->Formats()->GetFormats(GetFormatClass(), faSave) : TFormatArray();
}

// The document takes over the new list and frees the old one. Null or the present list changes
// nothing.
void TFakeAgent::SetAttachments(TAttachmentListInterface* Value) {
    if (!Value || Value == FAttach) return;
    BeginUpdate();
    delete FAttach;
    FAttach = Value;
    EndUpdate();
}

TFakeImageAgent::TFakeImageAgent(TAgentListInterface* AOwner) : TFakeAgent(AOwner) {
    const TGUID standard[] = {ViewerSettingsClassId, ROIListClassId, ScaleBarClassId, LineProfileClassId};
    // The attachments are made by the server, so an image document built without an owner starts
    // with an empty list.
    AddAttachments(standard, true);
}

TFakeImageAgent::~TFakeImageAgent() {
    // The document owns the buffers behind both arrays, as SetImage and SetColorTable take them
    // over.
    FImage.FreeData();
    FColorTable.FreeData();
}

// Asks by the image itself, where the base class asks by format class.
TFormatArray TFakeImageAgent::SaveFormats() const {
    TApplicationServerInterface* s = Server();
    return s ? s->Formats()->GetFormats(FImage) : TFormatArray();
}

void TFakeImageAgent::SetImage(const TArray& Value) {
    // The same buffer with the same type and shape counts as no change, so pixels edited in place
    // are neither marked as modified nor signalled by setting the array again.
    if (Value.Data() == FImage.Data() && Value.DataType() == FImage.DataType() && Value.XSize() == FImage.XSize() &&
        Value.YSize() == FImage.YSize() && Value.ZSize() == FImage.ZSize() && Value.TSize() == FImage.TSize() &&
        Value.ChannelCount() == FImage.ChannelCount())
        return;
    // The new array may be another view of the same buffer, for instance with other dimensions;
    // freeing it then would take the data from the new image too.
    if (FImage.Data() != Value.Data()) FImage.FreeData();
    FImage = Value;
    SetModified(true);
    FOnImageUpdate.Send(this);
}

void TFakeImageAgent::SetColorTable(const TArray& Value) {
    // A table is one row of 2 to 256 dtColor8 entries. A null or freed array removes the table,
    // and anything else, such as 257 entries, is ignored and leaves the old one in place.
    const bool table = Value.DataType() == dtColor8 && Value.Dimensions() == 1 && Value.PixelCount() >= 2 &&
                       Value.PixelCount() <= 256;
    if (!Value.IsNullOrFree() && !table) return;
    if (FColorTable.Data() != Value.Data()) FColorTable.FreeData();
    FColorTable = Value;
    SetModified(true);
}

// ---------------------------------------------------------------------------
// Document list

TFakeAgentList::~TFakeAgentList() { FreeAgents(); }

void TFakeAgentList::FreeAgents() {
    // Same pattern as FreeAll: each document must have this list as its owner, so that its
    // destructor takes it off and the loop ends. Locks do not hold a document back here.
    for (NativeInt i = 0; i < Count(); ++i) Items(i)->SetOwner(this);
    while (!IsEmpty()) delete Last();
}

void TFakeAgentList::FreeEvents() {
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

// No class means any class for the searches by name, the counts and the loops that use this.
// FindFirstAgentIndex and FindNextAgentIndex differ: for them no class finds nothing.
bool TFakeAgentList::Matches(const TAgentInterface* Agent, TAgentInterfaceClass AClass) {
    return !AClass || AClass->IsA(Agent);
}

TAgentInterface* TFakeAgentList::FindAgentBySerial(NativeInt sn) const {
    for (TAgentInterface* a : *this)
        if (a->Serial() == sn) return a;
    return nullptr;
}

TAgentInterface* TFakeAgentList::FindAgentByForm(const TForm* Form) const {
    if (!Form) return nullptr;
    for (TAgentInterface* a : *this)
        if (a->Form() == Form) return a;
    return nullptr;
}

TAgentInterface* TFakeAgentList::FindAgentByLongName(const std::string& LName) const {
    for (TAgentInterface* a : *this)
        if (a->LongName() == LName) return a;
    return nullptr;
}

TAgentInterface* TFakeAgentList::FindAgentByShortName(const std::string& SName, TAgentInterfaceClass AClass) const {
    for (TAgentInterface* a : *this)
        if (a->ShortName() == SName && Matches(a, AClass)) return a;
    return nullptr;
}

TAgentInterface* TFakeAgentList::FindAgentByItemName(const std::string& IName, TAgentInterfaceClass AClass) const {
    for (TAgentInterface* a : *this)
        if (a->ItemName() == IName && Matches(a, AClass)) return a;
    return nullptr;
}

// The characters of the name choose the search: "/data/a.tif" is taken as a full name, "a.tif" as
// a short name and "a" as an item name. The class is not checked for a full name.
TAgentInterface* TFakeAgentList::FindAgentByName(const std::string& Name, TAgentInterfaceClass AClass) const {
    if (Name.find('/') != std::string::npos) return FindAgentByLongName(Name);
    if (Name.find('.') != std::string::npos) return FindAgentByShortName(Name, AClass);
    return FindAgentByItemName(Name, AClass);
}

NativeInt TFakeAgentList::FindFirstAgentIndex(TAgentInterfaceClass AClass) const {
    if (!AClass) return -1;
    for (NativeInt i = 0; i < Count(); ++i)
        if (AClass->IsA(Items(i))) return i;
    return -1;
}

NativeInt TFakeAgentList::FindNextAgentIndex(TAgentInterfaceClass AClass, NativeInt After) const {
    // After has to be the index of a document that is not the last. With three documents, 0
    // searches 1 and 2, while 2 and -1 both give -1; a search starts with FindFirstAgentIndex.
    if (!AClass || After < 0 || After >= Count() - 1) return -1;
    for (NativeInt i = After + 1; i < Count(); ++i)
        if (AClass->IsA(Items(i))) return i;
    return -1;
}

bool TFakeAgentList::ItemNameExists(const std::string& Name) const {
    // Reduced to its base name first, so "a.tif" counts as taken if a document's item name is "a".
    const std::string item = GetFileBaseName(Name);
    return std::any_of(begin(), end(), [&](auto* a) { return a->ItemName() == item; });
}

// Counts up from Index to the first free name. The class counter does not follow: if index 3 finds
// 3 and 4 taken it ends at 5, and the next document starts at 4 and ends at 6.
std::string TFakeAgentList::UniqueItemName(const std::string& Name, NativeInt Index) const {
    // Candidates are item names already: compared whole, since an item name
    // may hold a dot ("scan.v2") that is no extension
    for (NativeInt n = Index;; ++n) {
        std::string candidate = FormatItemName(Name, n);
        if (std::none_of(begin(), end(), [&](auto* a) { return a->ItemName() == candidate; })) return candidate;
    }
}

// A free name comes back unchanged. A taken one that already has a counter is counted on from
// there, and one without is first numbered with 2.
std::string TFakeAgentList::UniqueIndexedName(const std::string& Name) const {
    if (!ItemNameExists(Name)) return Name;
    std::string name = GetFileNameCounter(Name) != 0 ? Name : MakeNumberedFileName(Name, 2);
    while (ItemNameExists(name)) name = NextNumberedFileName(name, 2);
    return name;
}

std::string TFakeAgentList::PublishedItemName(const std::string& Name) const {
    const std::string published = GetPublishedName(Name);
    return ItemNameExists(published) ? UniqueIndexedName(published) : published;
}

NativeInt TFakeAgentList::CountByClass(TAgentInterfaceClass AClass) const {
    return std::count_if(begin(), end(), [&](auto* a) { return Matches(a, AClass); });
}

NativeInt TFakeAgentList::CountByGuid(const TGUID& Guid) const {
    return std::count_if(begin(), end(), [&](auto* a) { return a->GetGuid() == Guid; });
}

NativeInt TFakeAgentList::CountModified() const {
    // Modified documents without a form are not counted.
    return std::count_if(begin(), end(), [](auto* a) { return a->Displayed() && a->Modified(); });
}

void TFakeAgentList::Repaint(TAgentInterfaceClass AClass) {
    for (TAgentInterface* a : *this)
        if (Matches(a, AClass)) a->Repaint();
}

void TFakeAgentList::CloseForms(TAgentInterfaceClass AClass) {
    for (NativeInt i = Count() - 1; i >= 0; --i) {
        TAgentInterface* a = Items(i);
        if (Matches(a, AClass) && a->Displayed()) {
            a->CloseForm();
            // CloseForm does nothing for a document without a server, so the form is cleared here
            // in any case.
            a->SetForm(nullptr);
        }
    }
}

void TFakeAgentList::ClearModified(TAgentInterfaceClass AClass) {
    for (TAgentInterface* a : *this)
        if (Matches(a, AClass)) a->SetModified(false);
}

// Adds or removes the list's handlers on a document. Both directions use the same six lines, so
// what is added is also what is removed.
void TFakeAgentList::Subscribe(TAgentInterface* Agent, bool Add) {
    auto apply = [&](TAgentEvents* list, void (TFakeAgentList::*handler)(TAgentInterface*)) {
        if (Add)
            list->Add(TAgentEvent(this, handler));
        else
            list->Remove(TAgentEvent(this, handler));
    };
    apply(Agent->OnNameChange(), &TFakeAgentList::HandleNameChange);
    apply(Agent->OnFormOpen(), &TFakeAgentList::HandleFormOpen);
    apply(Agent->OnFormClosing(), &TFakeAgentList::HandleFormClosing);
    apply(Agent->OnFormClose(), &TFakeAgentList::HandleFormClose);
    apply(Agent->OnActivate(), &TFakeAgentList::HandleActivate);
    apply(Agent->OnDeactivate(), &TFakeAgentList::HandleDeactivate);
}

// The sender on the bus is the list, not the document concerned.
void TFakeAgentList::SignalBus(const TGUID& Kind) {
    if (FOwner)
        if (TAggregatedEventsInterface* bus = FOwner->Events()) bus->SignalEvent(Kind, this, {});
}

// Refuses, with -1 and no signal, a document that is already here or whose full name is in use;
// any number of unnamed ones may be added. Handlers run once the document is in the list and
// subscribed.
NativeInt TFakeAgentList::AddAgent(TAgentInterface* Agent) {
    if (Contains(Agent)) return -1;
    for (TAgentInterface* a : *this)
        if (!Agent->LongName().empty() && a->LongName() == Agent->LongName()) return -1;
    const NativeInt i = Add(Agent);
    Subscribe(Agent, true);
    FOnAddAgent.Send(Agent);
    SignalBus(EventAddAgent);
    return i;
}

// The document is off the list and no longer active before the handlers run. They may be called
// from its destructor, when the image part is already gone, so they should use the pointer as an
// identity and not read the image.
NativeInt TFakeAgentList::RemoveAgent(TAgentInterface* Agent) {
    if (!Agent) return -1;
    Subscribe(Agent, false);
    const NativeInt i = Remove(Agent);
    if (Agent == FActive) FActive = nullptr;
    FOnRemoveAgent.Send(Agent);
    SignalBus(EventRemoveAgent);
    return i;
}

void TFakeAgentList::SignalActivate(TAgentInterface* Agent) { FOnActivate.Send(Agent); }

void TFakeAgentList::SignalDeactivate(TAgentInterface* Agent) {
    FOnDeactivate.Send(Agent);
    // A document that is deactivated signals the bus itself; the list does so just for null, where
    // no document could.
    if (!Agent) SignalBus(EventDeactivate);
}

TAgentInterface* TFakeAgentList::GetAgents(NativeInt i) const { return i >= 0 && i < Count() ? Items(i) : nullptr; }

void TFakeAgentList::PutAgents(NativeInt i, TAgentInterface* Agent) {
    if (i >= 0 && i < Count()) SetItems(i, Agent);
}

// No class, like an empty id in GetActiveTypeAgent, accepts whatever document is active.
TAgentInterface* TFakeAgentList::GetActiveClassAgent(TClass AClass) const {
    if (!FActive) return nullptr;
    return !AClass || AClass->IsA(FActive) ? FActive : nullptr;
}

TAgentInterface* TFakeAgentList::GetActiveTypeAgent(const TGUID& Id) const {
    if (!FActive) return nullptr;
    return Id.IsEmpty() || FActive->GetGuid() == Id ? FActive : nullptr;
}

// ---------------------------------------------------------------------------
// Server

TFakeServer::TFakeServer()
    : FFormats({ffAll, ffTiff, ffBigTiff, ffJpeg, ffPng, ffBitmap, ffXml, ffExport, ffMpeg, ffAvi, ffQuickTime}),
      FAgents(this) {
    // Keeps the serials for LastActiveAgent up to date.
    FAgents.OnActivate()->Add(TAgentEvent(this, &TFakeServer::HandleAgentActivate));
}

TFakeServer::~TFakeServer() {
    // Done here, while the bus and the formats still exist, because documents signal through the
    // server as they leave the list.
    FAgents.FreeAgents();
    // Another server may have been installed since; it is then left in place.
    if (FInstalled && TheApplicationServer == this) TheApplicationServer = nullptr;
}

void TFakeServer::Install() {
    TheApplicationServer = this;
    FInstalled = true;
}

TAgentInterface* TFakeServer::CreateAgentInterface(const TGUID& ClassId) {
    if (ClassId != ImageAgentClassId) return nullptr;
    // The constructor puts the document on the list, which owns it from then on.
    return new TFakeImageAgent(&FAgents);
}

// Makes no form: it notes the serial of an image document that has none and returns null. As the
// document stays without a form, asking again is noted again.
TForm* TFakeServer::CreateForm(TAgentInterface* Agent) {
    if (Agent && Agent->GetGuid() == ImageAgentClassId && !Agent->Displayed()) FFormRequests.push_back(Agent->Serial());
    return nullptr;
}

// The form is still set while the three calls run, so handlers can read it, and is cleared last.
void TFakeServer::CloseForm(TAgentInterface* Agent) {
    if (!Agent || !Agent->Displayed()) return;
    Agent->ClosingForm();
    Agent->SignalFormClose();
    Agent->SignalDeactivate();
    Agent->SetForm(nullptr);
}

// Serials are kept instead of pointers, so a document freed meanwhile is simply not found. A class
// other than the image class looks for 0, which no document has.
TAgentInterface* TFakeServer::LastActiveAgent(const TGUID& ClassId) {
    const NativeInt serial = ClassId.IsEmpty() ? FLastAgent : ClassId == ImageAgentClassId ? FLastImage : 0;
    return FAgents.FindAgentBySerial(serial);
}

TAttachmentInterface* TFakeServer::CreateAttachment(const TGUID& ClassId, bool Local) {
    const TFakeAttachmentClass* c = FakeAttachmentClass(ClassId);
    if (!c) return nullptr;
    if (c->GetGuid() == ViewerSettingsClassId) return new TFakeViewerSettings(Local);
    if (c->GetGuid() == ZorvikAttachmentClassId) return new TFakeZorvikAttachment(Local);
    // A dropper is never local, whatever the caller asks for.
    return new TFakeAttachment(c, c->GetGuid() == DropperClassId ? false : Local);
}

TAttachmentInterface* TFakeServer::CreateAttachment(const RawByteString& XmlName, bool Local) {
    const TFakeAttachmentClass* c = FakeAttachmentClass(XmlName);
    return c ? CreateAttachment(c->GetGuid(), Local) : nullptr;
}

void TFakeServer::SignalStatus(TObject* Sender, const std::string& Msg) {
    // A message without a sender is given the server as its sender, for the direct handlers and
    // the bus alike.
    if (!Sender) Sender = this;
    FOnStatus.Send(Sender, Msg);
    FEvents.SignalEvent(EventStatus, Sender, {Msg});
}

void TFakeServer::HandleAgentActivate(TAgentInterface* Sender) {
    // Null leaves the last serials as they are, and activating a document of another kind leaves
    // the last image.
    if (!Sender) return;
    FLastAgent = Sender->Serial();
    if (Sender->GetGuid() == ImageAgentClassId) FLastImage = Sender->Serial();
}

// Writes no file but keeps the name and format for the test to read. With FailSaves set it throws
// before anything is kept, so a failed save leaves no request behind.
void TFakeAgent::SaveAs(const std::string& Name, TFormatId FId) {
    if (FailSaves) throw Exception("Cannot create file \"" + Name + "\".");
    FSaveRequests.push_back({Name, FId});
}
