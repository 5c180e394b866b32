#pragma once
// Contracts of attachments and of a document's attachment list.
//
// Everything a document carries besides its image (display settings, regions
// of interest, line profile, scale bar, crosshair, dropper, the camera state
// at capture) is an attachment: an object with its own XML data inside the
// document's XML tree that may draw itself over the window, answer mouse and
// key input as a tool, and be burnt into the image. An attachment class is
// identified by its GUID, which also identifies the tool it implements.
//
// Class-level operations (GetGuid, GetName, GetXmlName) belong to the
// attachment class (TAttachmentClassRef); an attachment answers them by
// forwarding to ClassType(). Image positions x, y, z, t are NativeInt, window
// positions 32-bit. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/AgentInterfaces.h"
#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"
#include "core/GenericLists.h"
#include "core/GuidDefs.h"
#include "core/ObjectDefs.h"
#include "core/ServerDefs.h"

class TAttachmentEvents;
class TAttachmentInterface;
class TAttachmentListInterface;

// The class-level operations of an attachment class.
class TAttachmentClassRef : public TClassRef {
public:
    // Class identity of the attachment kind, also the tool it implements.
    virtual TGUID GetGuid() const = 0;
    // Display name of the attachment kind.
    virtual std::string GetName() const = 0;
    // Name of the attachment's element in the document's XML tree.
    virtual RawByteString GetXmlName() const = 0;
};

using TAttachmentInterfaceClass = const TAttachmentClassRef*;

using TAttachmentArray = std::vector<TAttachmentInterface*>;

// One attachment of a document.
class TAttachmentInterface : public TObject {
public:
    virtual TAttachmentInterfaceClass ClassType() const = 0;

    // Class-level operations, answered by the attachment's class.
    TGUID GetGuid() const { return ClassType()->GetGuid(); }
    std::string GetName() const { return ClassType()->GetName(); }
    RawByteString GetXmlName() const { return ClassType()->GetXmlName(); }

    // Frees the attachment's XML data.
    virtual void FreeData() = 0;
    // Clears the attachment's data; unless Silent, sends the update notification.
    virtual void ClearData(bool Silent) = 0;
    // Whether every action of ActionSet is in Actions (true for the empty set).
    virtual bool CanPerform(TAttachmentActionSet ActionSet) const = 0;
    // Takes the attachment's state from its XML data.
    virtual void Sync() = 0;
    // Draws the attachment over the document's window.
    virtual void Paint() = 0;
    // Draws the attachment into Bitmap.
    virtual void Burn(TBitmap* Bitmap) = 0;
    // Whether the attachment can be burnt into the image.
    virtual bool BurnReady() const = 0;
    // Whether the image position x, y, z, t hits the attachment for tool ATool.
    virtual bool HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                         const TGUID& ATool) = 0;
    // The cursor to show over that position.
    virtual TCursor HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                              const TGUID& ATool) = 0;
    // Mouse input at window positions.
    virtual void MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) = 0;
    virtual void MouseMove(std::int32_t x, std::int32_t y, TShiftState Keys) = 0;
    virtual void MouseUp(std::int32_t x, std::int32_t y, TShiftState Keys) = 0;
    // Mouse input at image positions with tool ATool.
    virtual void MouseDownEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                             const TGUID& ATool) = 0;
    virtual void MouseMoveEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                             const TGUID& ATool) = 0;
    virtual void MouseUpEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                           const TGUID& ATool) = 0;
    // A click at x, y, z, t that hit no attachment.
    virtual void NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) = 0;
    // Key input; a handler consumes Key by setting it to 0.
    virtual void KeyDown(std::uint16_t& Key, TShiftState Shift) = 0;
    virtual void KeyUp(std::uint16_t& Key, TShiftState Shift) = 0;
    virtual void KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) = 0;
    virtual void KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) = 0;
    // Whether Id equals the attachment's Guid.
    virtual bool IsOwner(const TGUID& Id) const = 0;
    // Whether the attachment implements tool Tool.
    virtual bool Accepts(const TGUID& Tool) const = 0;
    // Gives up tool Tool.
    virtual void ReleaseTool(const TGUID& Tool) = 0;
    // Sends OnUpdate.
    virtual void UpdateData() = 0;
    // Copies the attachment's data into Item when both have the same XML name.
    virtual void CopyTo(TAttachmentInterface* Item) = 0;
    // Subscriptions to the events of the document's window and of the document.
    virtual void AddFormEvents() = 0;
    virtual void RemoveFormEvents() = 0;
    virtual void AddAgentEvents() = 0;
    virtual void RemoveAgentEvents() = 0;

    // The list that holds the attachment; setting it removes the document
    // subscriptions, moves the attachment to the new list and subscribes again.
    virtual TAttachmentListInterface* Owner() const = 0;
    virtual void SetOwner(TAttachmentListInterface* Value) = 0;
    // The owner of the attachment list (the document), or nil.
    virtual TObject* MetaOwner() const = 0;
    // MetaOwner when it is a document, else nil.
    virtual TAgentInterface* Agent() const = 0;
    virtual TApplicationServerInterface* Server() const = 0;
    // Its own node when it keeps local data, else its element below the list's Root.
    virtual PXmlNode XmlData() = 0;
    // The attachment's data as text.
    virtual RawByteString TextData() const = 0;
    // The operations the attachment offers.
    virtual TAttachmentActionSet Actions() const = 0;
    virtual void SetActions(TAttachmentActionSet Value) = 0;
    // aaPaint is in Actions.
    virtual bool Visual() const = 0;
    virtual bool Sticky() const = 0;
    virtual void SetSticky(bool Value) = 0;
    virtual bool Locked() const = 0;
    virtual void SetLocked(bool Value) = 0;
    // True when aaList is not in Actions.
    virtual bool Hidden() const = 0;
    virtual void SetHidden(bool Value) = 0;
    // Whether the attachment is drawn: Visual and its own visible flag.
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool Value) = 0;
    // The tool in use within the attachment.
    virtual TGUID SubTool() const = 0;
    virtual void SetSubTool(const TGUID& Value) = 0;
    virtual bool IsSelected() const = 0;
    // Text shown for the attachment.
    virtual std::string Caption() const = 0;
    virtual TCursor Cursor() const = 0;

    // Event lists, created on first request and owned by the attachment.
    virtual TAttachmentEvents* OnUpdate() = 0;
    virtual TAttachmentEvents* OnDragBegin() = 0;
    virtual TAttachmentEvents* OnDragEnd() = 0;
};

// The attachments of one document.
class TAttachmentListInterface : public TList<TAttachmentInterface*> {
public:
    using TList<TAttachmentInterface*>::Contains;

    // Frees every attachment, the last one first.
    virtual void FreeAll() = 0;
    virtual void AddAttachment(TAttachmentInterface* A) = 0;
    virtual void RemoveAttachment(TAttachmentInterface* A) = 0;
    // Asks the server for the attachment of that class identity, or XML name
    // (Local: it keeps its own XML data), and adds it; nil without a server.
    virtual TAttachmentInterface* CreateAttachment(const TGUID& ClassId, bool Local) = 0;
    virtual TAttachmentInterface* CreateAttachment(const RawByteString& XmlName, bool Local) = 0;
    // Whether the document's kind accepts such an attachment (false without a document).
    virtual bool CanAttach(const RawByteString& XmlName) const = 0;
    virtual bool CanAttach(const TGUID& Id) const = 0;
    // Creates the attachments named by the child elements of ANode that the
    // document accepts and the list lacks (a failure of one is skipped), then
    // lets every attachment Sync. Nothing for a nil node.
    virtual void SyncAttachments(PXmlNode ANode) = 0;
    // Sets Locked on every attachment.
    virtual void LockAll() = 0;
    // Paints the visible attachments.
    virtual void Paint() = 0;
    // Burns the attachments that are ready into AImage.
    virtual void Burn(TArray& AImage) = 0;
    // Number of attachments whose BurnReady is true.
    virtual std::int32_t BurnCount() const = 0;
    // The attachment that implements ATool when it is visible and hit (nil when
    // it is not, without trying the others), else the first visible attachment
    // that is hit; nil when none.
    virtual TAttachmentInterface* HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                                          const TGUID& ATool) = 0;
    // The cursor of the attachment that HitTest finds.
    virtual TCursor HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                              const TGUID& ATool) = 0;
    virtual void KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) = 0;
    virtual void KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) = 0;
    virtual void NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) = 0;
    // Makes A the FocusItem when it is selected; clears FocusItem when A was it and is no longer.
    virtual void OnChangeSelection(TAttachmentInterface* A) = 0;
    // Copies the attachments into List.
    virtual void CopyTo(TAttachmentListInterface* List) = 0;
    // The attachment whose XML name equals Name, or nil.
    virtual TAttachmentInterface* FindXmlName(const RawByteString& Name) const = 0;
    // Whether an attachment with Guid equal to Id is in the list.
    virtual bool Contains(const TGUID& Id) const = 0;
    // All attachments, the first that accepts tool Active moved to the front.
    virtual TAttachmentArray PriorityList(const TGUID& Active) const = 0;
    virtual void UpdateData() = 0;
    virtual void AddFormEvents() = 0;
    virtual void RemoveFormEvents() = 0;
    // The object that owns the list (the document).
    virtual TObject* Owner() const = 0;
    virtual void SetOwner(TObject* Value) = 0;
    // The owner when it is a document, else nil.
    virtual TAgentInterface* Agent() const = 0;
    virtual TApplicationServerInterface* Server() const = 0;
    // The attachment whose IsOwner is true for Guid, or nil.
    virtual TAttachmentInterface* GetReference(const TGUID& Guid) const = 0;
    // The attachment that implements tool Tool, or nil.
    virtual TAttachmentInterface* GetImplementor(const TGUID& Tool) const = 0;
    // The selected attachment that has the focus, or nil.
    virtual TAttachmentInterface* FocusItem() const = 0;
    // The XML node that holds the attachments' elements.
    virtual PXmlNode Root() = 0;

    // Relayed from the attachments' lists of the same name.
    virtual TAttachmentEvents* OnUpdate() = 0;
    virtual TAttachmentEvents* OnDragBegin() = 0;
    virtual TAttachmentEvents* OnDragEnd() = 0;
};
