/*
 * Implements the attachment base class and the list that owns a document's attachments. SetOwner
 * moves an attachment between lists, and AddAttachment and RemoveAttachment connect its update and
 * drag events on the way. A local attachment keeps its data in an element of its own; any other
 * uses the element of its name under "attachments" in the document's XML tree, found through Root
 * and XmlData. The list passes painting, burning, hit tests and keys on to its members. Many of
 * its loops run over a copy and ask Contains before each call, because a member may leave the list
 * while another is being served.
 */
#include "documents/Attachments.h"

#include <algorithm>
#include <vector>

#include "core/ImageDocumentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "display/BitmapServices.h"
#include "platform/text/Ansi.h"

// ---------------------------------------------------------------------------
// TAttachment

TAttachment::TAttachment(TAttachmentInterfaceClass AClass, bool Local) : FClass(AClass), FLocalData(Local) {
    // Only a local attachment owns an element; the others find theirs in the document's tree.
    if (Local) FLocalNode = XmlNewNode(AClass->GetXmlName());
}

TAttachment::~TAttachment() {
    try {
        // Must come before SetOwner(nullptr), as a non-local attachment finds its element through
        // its owner. Deleting such an attachment therefore clears its element's nodes in the
        // document.
        FreeData();
    } catch (...) {
        // the element stays as it was
    }
    SetOwner(nullptr);
    XmlFreeNode(FLocalNode);
}

void TAttachment::FreeData() {
    if (PXmlNode element = XmlData()) XmlClearNodes(element);
}

// Drops the last two coordinates and the tool, and narrows x and y to 32 bits. Unlike the key
// methods below, the mouse methods do not ask Accepts.
void TAttachment::MouseDownEx(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState Keys, const TGUID&) {
    MouseDown(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), Keys);
}

void TAttachment::MouseMoveEx(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState Keys, const TGUID&) {
    MouseMove(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), Keys);
}

void TAttachment::MouseUpEx(NativeInt x, NativeInt y, NativeInt, NativeInt, TShiftState Keys, const TGUID&) {
    MouseUp(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), Keys);
}

void TAttachment::KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    if (Accepts(ATool)) KeyDown(Key, Shift);
}

void TAttachment::KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    if (Accepts(ATool)) KeyUp(Key, Shift);
}

// The owner may be a viewer itself or a document. A document gives its viewer only while it is
// displayed, so callers must expect nil.
TArrayViewerInterface* TAttachment::FindViewer() const {
    if (auto* viewer = dynamic_cast<TArrayViewerInterface*>(MetaOwner())) return viewer;
    TAgentInterface* agent = Agent();
    if (!agent || !agent->Displayed()) return nullptr;
    auto* image = dynamic_cast<TImageAgentInterface*>(agent);
    return image ? image->Viewer() : nullptr;
}

void TAttachment::ReleaseTool(const TGUID&) {
    if (TArrayViewerInterface* viewer = FindViewer()) viewer->ReleaseCapture();
}

void TAttachment::CopyTo(TAttachmentInterface* Item) {
    if (!Item || Item == this || XmlCompareNames(GetXmlName(), Item->GetXmlName()) != 0) return;
    PXmlNode own = XmlData();
    PXmlNode other = Item->XmlData();
    // With one shared element, the clearing below would erase the source before it could be
    // copied.
    if (!own || !other || own == other) return;
    // The target's old nodes go first, so the copy replaces its data and does not merge with it.
    // UpdateData then lets the target take up the new nodes.
    XmlClearNodes(other);
    XmlCopyNodes(own, other);
    Item->UpdateData();
}

// Agent events are removed while FOwner still names the old list and added once it names the new
// one. Setting the same owner again does nothing, so events are not connected twice.
void TAttachment::SetOwner(TAttachmentListInterface* Value) {
    if (Value == FOwner) return;
    RemoveAgentEvents();
    if (FOwner) FOwner->RemoveAttachment(this);
    if (Value) Value->AddAttachment(this);
    FOwner = Value;
    AddAgentEvents();
}

TAgentInterface* TAttachment::Agent() const { return dynamic_cast<TAgentInterface*>(MetaOwner()); }

TApplicationServerInterface* TAttachment::Server() const {
    TAgentInterface* agent = Agent();
    return agent ? agent->Server() : nullptr;
}

// Looks the element up on each call and adds it when missing, so even a read can create it. Nil
// without an owner, a document tree or a name.
PXmlNode TAttachment::XmlData() {
    if (FLocalData) return FLocalNode;
    PXmlNode root = FOwner ? FOwner->Root() : nullptr;
    const RawByteString name = GetXmlName();
    if (!root || name.empty()) return nullptr;
    for (PXmlNode child : root->Nodes)
        if (XmlCompareNames(child->Name, name) == 0) return child;
    PXmlNode element = XmlAddNode(root, name);
    if (element) element->Locked = true;
    return element;
}

// Hidden is stored as the absence of aaList among the actions, hence the reversed sense.
void TAttachment::SetHidden(bool Value) {
    if (Value)
        FActions.Exclude(aaList);
    else
        FActions.Include(aaList);
}

void TAttachment::SignalStatus(const std::string& Msg) {
    if (TApplicationServerInterface* server = Server()) server->SignalStatus(this, Msg);
}

void TAttachment::MarkModified() {
    if (TAgentInterface* agent = Agent()) agent->SetModified(true);
}

// ---------------------------------------------------------------------------
// TAttachmentList

TAttachmentList::~TAttachmentList() { FreeAll(); }

// Deletes from the end. Each attachment's destructor normally takes it out of the list through
// SetOwner(nullptr).
void TAttachmentList::FreeAll() {
    if (IsEmpty()) return;
    // A member put in by AddAttachment alone may not have this list as its owner, and its
    // destructor would then not leave it. For members already owned here the call does nothing.
    for (NativeInt i = 0; i < Count(); ++i) Items(i)->SetOwner(this);
    while (!IsEmpty()) {
        TAttachmentInterface* last = Last();
        delete last;
        // a member that did not leave the list as it went must not be freed again
        if (!IsEmpty() && Last() == last) Remove(last);
    }
}

void TAttachmentList::AddAttachment(TAttachmentInterface* A) {
    // A second add is ignored, which also keeps the three handlers below from being connected
    // twice.
    if (!A || Contains(A)) return;
    Add(A);
    A->OnUpdate()->Add(this, &TAttachmentList::HandleUpdate);
    A->OnDragBegin()->Add(this, &TAttachmentList::HandleDragBegin);
    A->OnDragEnd()->Add(this, &TAttachmentList::HandleDragEnd);
}

// Disconnects what AddAttachment connected, but neither frees the attachment nor changes its owner
// field; SetOwner does the latter.
void TAttachmentList::RemoveAttachment(TAttachmentInterface* A) {
    if (!A) return;
    A->OnUpdate()->Remove(this, &TAttachmentList::HandleUpdate);
    A->OnDragBegin()->Remove(this, &TAttachmentList::HandleDragBegin);
    A->OnDragEnd()->Remove(this, &TAttachmentList::HandleDragEnd);
    Remove(A);
    // PriorityList offers the focus item without looking for it in the list, so a pointer to a
    // removed member must not stay here.
    if (A == FFocusItem) FFocusItem = nullptr;
}

// Lets nil through, so the result of a failed creation can be passed in directly.
TAttachmentInterface* TAttachmentList::Adopt(TAttachmentInterface* A) {
    if (A) A->SetOwner(this);
    return A;
}

// Nil without a document or its server, or when the server does not make the class. Otherwise the
// new attachment belongs to this list.
TAttachmentInterface* TAttachmentList::CreateAttachment(const TGUID& ClassId, bool Local) {
    TApplicationServerInterface* server = Server();
    return server ? Adopt(server->CreateAttachment(ClassId, Local)) : nullptr;
}

TAttachmentInterface* TAttachmentList::CreateAttachment(const RawByteString& XmlName, bool Local) {
    TApplicationServerInterface* server = Server();
    return server ? Adopt(server->CreateAttachment(XmlName, Local)) : nullptr;
}

bool TAttachmentList::CanAttach(const RawByteString& XmlName) const {
    TAgentInterface* agent = Agent();
    return agent && agent->CanAttach(XmlName);
}

bool TAttachmentList::CanAttach(const TGUID& Id) const {
    TAgentInterface* agent = Agent();
    return agent && agent->CanAttach(Id);
}

// Brings the members in line with the elements under ANode: makes the missing attachments, then
// has every member sync, old and new alike.
void TAttachmentList::SyncAttachments(PXmlNode ANode) {
    if (!ANode) return;
    // A copy, because a new attachment may add elements to the same tree through XmlData, which
    // would upset a loop over the live nodes.
    const std::vector<PXmlNode> children(ANode->Nodes.begin(), ANode->Nodes.end());
    for (PXmlNode child : children) {
        // The try stands inside the loop, so one element that fails does not keep the later ones
        // from getting their attachments.
        try {
            const RawByteString name = child->Name;
            // One attachment serves each name: of two elements with the same name, the second
            // finds the attachment made for the first and is passed over. It is made non-local so
            // that it works on the element in the tree.
            if (!name.empty() && CanAttach(name) && !FindXmlName(name)) CreateAttachment(name, false);
        } catch (...) {
            // an element whose attachment cannot be made stays as it is
        }
    }
    const std::vector<TAttachmentInterface*> members(begin(), end());
    for (TAttachmentInterface* a : members)
        if (Contains(a)) a->Sync();
}

void TAttachmentList::LockAll() {
    for (TAttachmentInterface* a : *this) a->SetLocked(true);
}

void TAttachmentList::Paint() {
    const std::vector<TAttachmentInterface*> members(begin(), end());
    for (TAttachmentInterface* a : members)
        if (Contains(a) && a->Visible()) a->Paint();
}

std::int32_t TAttachmentList::BurnCount() const {
    return static_cast<std::int32_t>(std::count_if(begin(), end(), [](auto* a) { return a->BurnReady(); }));
}

void TAttachmentList::Burn(TArray& AImage) {
    // Asks for the count first, to spare the conversion to a bitmap and back when no member would
    // draw.
    if (AImage.IsNullOrFree() || BurnCount() == 0) return;
    const TBitmapServices* services = BitmapServices();
    if (!services) return;
    TBitmap* bitmap = services->ArrayToBitmap(AImage);
    if (!bitmap) return;
    // Frees the bitmap on every way out, also when a member's Burn throws. In that case the write
    // back into AImage at the end is skipped.
    struct TFree {
        const TBitmapServices* Services;
        TBitmap* Bitmap;
        ~TFree() { Services->FreeBitmap(Bitmap); }
    } release{services, bitmap};
    const std::vector<TAttachmentInterface*> members(begin(), end());
    for (TAttachmentInterface* a : members)
        if (Contains(a) && a->BurnReady()) a->Burn(bitmap);
    services->BitmapToArray(*bitmap, AImage);
}

TAttachmentInterface* TAttachmentList::HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                                               const TGUID& ATool) {
    // A member that accepts the tool decides alone: when it is invisible or not hit, the answer is
    // nil and no other member is tried. Without such a member, the first visible one hit in list
    // order wins.
    if (TAttachmentInterface* tool = GetImplementor(ATool))
        return tool->Visible() && tool->HitTest(x, y, z, t, Keys, ATool) ? tool : nullptr;
    for (TAttachmentInterface* a : *this)
        if (a->Visible() && a->HitTest(x, y, z, t, Keys, ATool)) return a;
    return nullptr;
}

TCursor TAttachmentList::HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                                   const TGUID& ATool) {
    TAttachmentInterface* a = HitTest(x, y, z, t, Keys, ATool);
    return a ? a->HitCursor(x, y, z, t, Keys, ATool) : 0;
}

// Offers the key to the members in the order of PriorityList. A member marks the key as handled by
// setting it to 0, which ends the walk.
template <class F>
void TAttachmentList::WalkKeys(std::uint16_t& Key, const TGUID& ATool, F Call) {
    if (Key == 0 || IsEmpty()) return;
    for (TAttachmentInterface* a : PriorityList(ATool)) {
        if (!Contains(a)) continue;  // left the list while an earlier member handled the key
        Call(a);
        if (Key == 0) return;
    }
}

void TAttachmentList::KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    WalkKeys(Key, ATool, [&](TAttachmentInterface* a) { a->KeyDownEx(Key, Shift, ATool); });
}

void TAttachmentList::KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) {
    WalkKeys(Key, ATool, [&](TAttachmentInterface* a) { a->KeyUpEx(Key, Shift, ATool); });
}

void TAttachmentList::NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) {
    const std::vector<TAttachmentInterface*> members(begin(), end());
    for (TAttachmentInterface* a : members)
        if (Contains(a)) a->NullClick(x, y, z, t, Keys);
}

// Selecting a member moves the focus to it. Deselecting clears the focus only if that member held
// it, so the order in which two members report a change does not matter.
void TAttachmentList::OnChangeSelection(TAttachmentInterface* A) {
    if (!A) return;
    if (A->IsSelected())
        FFocusItem = A;
    else if (A == FFocusItem)
        FFocusItem = nullptr;
}

// Copies only members that allow aaDuplicate. A matching attachment in the target has its data
// replaced; otherwise a non-local one is made there, and a member is skipped when that fails.
void TAttachmentList::CopyTo(TAttachmentListInterface* List) {
    if (!List || List == this) return;
    const std::vector<TAttachmentInterface*> members(begin(), end());
    for (TAttachmentInterface* a : members) {
        if (!a->Actions().Contains(aaDuplicate)) continue;
        TAttachmentInterface* target = List->GetReference(a->GetGuid());
        if (!target) target = List->CreateAttachment(a->GetGuid(), false);
        if (target) a->CopyTo(target);
    }
}

bool SameAttachmentName(std::string_view A, std::string_view B) { return SameTextAscii(A, B); }

TAttachmentInterface* TAttachmentList::FindXmlName(const RawByteString& Name) const {
    for (TAttachmentInterface* a : *this)
        if (SameAttachmentName(a->GetXmlName(), Name)) return a;
    return nullptr;
}

bool TAttachmentList::Contains(const TGUID& Id) const {
    return std::any_of(begin(), end(), [&](auto* a) { return a->GetGuid() == Id; });
}

// Order of service: the active tool's member, the focus item, the selected members, then the rest
// in list order, each once. For members A, B, C, D with the tool at C, the focus on B, and B and D
// selected, the result is C, B, D, A.
TAttachmentArray TAttachmentList::PriorityList(const TGUID& Active) const {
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

void TAttachmentList::UpdateData() {
    const std::vector<TAttachmentInterface*> members(begin(), end());
    for (TAttachmentInterface* a : members)
        if (Contains(a)) a->UpdateData();
}

void TAttachmentList::AddFormEvents() {
    for (TAttachmentInterface* a : *this) a->AddFormEvents();
}

void TAttachmentList::RemoveFormEvents() {
    for (TAttachmentInterface* a : *this) a->RemoveFormEvents();
}

TAgentInterface* TAttachmentList::Agent() const { return dynamic_cast<TAgentInterface*>(FOwner); }

TApplicationServerInterface* TAttachmentList::Server() const {
    TAgentInterface* agent = Agent();
    return agent ? agent->Server() : nullptr;
}

TAttachmentInterface* TAttachmentList::GetReference(const TGUID& Guid) const {
    for (TAttachmentInterface* a : *this)
        if (a->IsOwner(Guid)) return a;
    return nullptr;
}

// Finds who works with a tool, by Accepts, whereas GetReference finds who answers to an id, by
// IsOwner. The empty id is refused first, since HitTest would otherwise leave the whole test to a
// member that accepts it.
TAttachmentInterface* TAttachmentList::GetImplementor(const TGUID& Tool) const {
    if (Tool.IsEmpty()) return nullptr;  // no tool
    for (TAttachmentInterface* a : *this)
        if (a->Accepts(Tool)) return a;
    return nullptr;
}

// Finds the "attachments" element or adds it, so the first call on a document can change its tree.
// Nil without a document or its XML data.
PXmlNode TAttachmentList::Root() {
    TAgentInterface* agent = Agent();
    PXmlNode tree = agent ? agent->XmlData() : nullptr;
    if (!tree) return nullptr;
    for (PXmlNode child : tree->Nodes)
        if (XmlCompareNames(child->Name, "attachments") == 0) return child;
    PXmlNode root = XmlAddNode(tree, "attachments");
    if (root) root->Locked = true;
    return root;
}

// The list's own subscribers hear of the change before the bus does. Without a server or a bus,
// they are the only ones told.
void TAttachmentList::SignalUpdate(TAttachmentInterface* Sender) {
    FOnUpdate.Send(Sender);
    if (TApplicationServerInterface* server = Server())
        if (TAggregatedEventsInterface* bus = server->Events()) bus->SignalEvent(EventAttachmentUpdate, Sender, {});
}
