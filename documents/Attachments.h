#pragma once
// The base of every attachment (TAttachment) and the attachment list of a
// document or of a viewer (TAttachmentList). Main thread only.
//
// Where an attachment keeps its state: a local attachment in an element of
// its own; otherwise the element named by its XML name under its list's Root
// ("database" > "attachments" of the document), looked up on every access and
// made (locked) when missing, so it follows a replaced tree; without such a
// Root, nowhere (nil).
//
// Names of attachment classes compare without regard to ASCII case wherever
// an attachment is accepted, made or found by name (SameAttachmentName), so
// an element "ROILIST" finds the region list a document has and makes no
// second one. The element an attachment reads is looked up by the tree's own
// rule (XmlCompareNames); an element in another case is kept as it is.
//
// The list dispatches painting, burning, hit tests, keys and clicks on no
// attachment to its members in a fixed order, makes attachments through the
// server's factory, recreates them from a document tree, and relays its
// members' updates to its own lists and the event bus.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/AttachmentInterfaces.h"
#include "core/EventClasses.h"
#include "core/LazyEvents.h"
#include "core/XmlDefs.h"

// Whether two attachment names name the same attachment class.
bool SameAttachmentName(std::string_view A, std::string_view B);

class TArrayViewerInterface;

// The descriptor of attachment class T, answering with T's static ClassGuid,
// ClassName and ClassXmlName.
template <class T>
class TAttachmentClassOf : public TClassRefOf<T, TAttachmentClassRef> {
public:
    TGUID GetGuid() const override { return T::ClassGuid(); }
    std::string GetName() const override { return T::ClassName(); }
    RawByteString GetXmlName() const override { return T::ClassXmlName(); }
};

class TAttachment : public TAttachmentInterface {
public:
    // Class-level values of the base: no identity, the name "Attachment", no element.
    static TGUID ClassGuid() { return {}; }
    static std::string ClassName() { return "Attachment"; }
    static RawByteString ClassXmlName() { return {}; }
    static TAttachmentInterfaceClass Class() { return ClassRefInstance<TAttachmentClassOf<TAttachment>>(); }

    // An attachment of class AClass (a descendant passes its own); Local: it
    // keeps its state in an element of its own. Actions [aaList], not visible.
    explicit TAttachment(bool Local) : TAttachment(Class(), Local) {}
    // Empties (or makes empty) its element, leaves its list.
    ~TAttachment() override;

    TAttachmentInterfaceClass ClassType() const override { return FClass; }
    void FreeData() override;
    void ClearData(bool Silent) override {}
    bool CanPerform(TAttachmentActionSet ActionSet) const override { return ActionSet.SubsetOf(FActions); }
    void Sync() override {}
    void Paint() override {}
    void Burn(TBitmap* Bitmap) override {}
    bool BurnReady() const override { return false; }
    bool HitTest(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys, const TGUID& ATool) override {
        return false;
    }
    TCursor HitCursor(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                      const TGUID& ATool) override {
        return 0;
    }
    void MouseDown(std::int32_t x, std::int32_t y, TShiftState Keys) override {}
    void MouseMove(std::int32_t x, std::int32_t y, TShiftState Keys) override {}
    void MouseUp(std::int32_t x, std::int32_t y, TShiftState Keys) override {}
    // The plain forms with x and y (image positions fit 32 bits; z, t and the tool are dropped).
    void MouseDownEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                     const TGUID& ATool) override;
    void MouseMoveEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                     const TGUID& ATool) override;
    void MouseUpEx(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys,
                   const TGUID& ATool) override;
    void NullClick(NativeInt x, NativeInt y, NativeInt z, NativeInt t, TShiftState Keys) override {}
    void KeyDown(std::uint16_t& Key, TShiftState Shift) override {}
    void KeyUp(std::uint16_t& Key, TShiftState Shift) override {}
    // KeyDown or KeyUp when the attachment accepts ATool.
    void KeyDownEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) override;
    void KeyUpEx(std::uint16_t& Key, TShiftState Shift, const TGUID& ATool) override;
    bool IsOwner(const TGUID& Id) const override { return Id == GetGuid(); }
    bool Accepts(const TGUID& Tool) const override { return Tool == GetGuid(); }
    // Ends the mouse capture of the attachment's viewer, if any.
    void ReleaseTool(const TGUID& Tool) override;
    void UpdateData() override { SignalUpdate(); }
    void CopyTo(TAttachmentInterface* Item) override;
    void AddFormEvents() override {}
    void RemoveFormEvents() override {}
    void AddAgentEvents() override {}
    void RemoveAgentEvents() override {}
    TAttachmentListInterface* Owner() const override { return FOwner; }
    void SetOwner(TAttachmentListInterface* Value) override;
    TObject* MetaOwner() const override { return FOwner ? FOwner->Owner() : nullptr; }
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
    bool IsSelected() const override { return false; }
    std::string Caption() const override { return {}; }
    TCursor Cursor() const override { return 0; }
    TAttachmentEvents* OnUpdate() override { return FOnUpdate.Get(); }
    TAttachmentEvents* OnDragBegin() override { return FOnDragBegin.Get(); }
    TAttachmentEvents* OnDragEnd() override { return FOnDragEnd.Get(); }

    bool IsLocal() const { return FLocalData; }

protected:
    TAttachment(TAttachmentInterfaceClass AClass, bool Local);

    // The viewer the attachment shows on: its list's owner when that is a
    // viewer, else the viewer of its image document's window; nil when none.
    TArrayViewerInterface* FindViewer() const;

    void SignalUpdate() { FOnUpdate.Send(this); }
    void SignalDragBegin() { FOnDragBegin.Send(this); }
    void SignalDragEnd() { FOnDragEnd.Send(this); }
    // The status text through the server (nothing without one).
    void SignalStatus(const std::string& Msg);
    // Modified := true on the attachment's document, when it has one.
    void MarkModified();

private:
    TAttachmentInterfaceClass FClass;
    TAttachmentListInterface* FOwner = nullptr;
    TAttachmentActionSet FActions{aaList};
    bool FLocked = false, FVisible = false, FSticky = false;
    bool FLocalData;
    PXmlNode FLocalNode = nullptr;
    TLazyEvents<TAttachmentEvents> FOnUpdate, FOnDragBegin, FOnDragEnd;
};

class TAttachmentList : public TAttachmentListInterface {
public:
    // An empty list of AOwner (a document or a viewer; not owned).
    explicit TAttachmentList(TObject* AOwner) : FOwner(AOwner) {}
    // Frees every member, the last first.
    ~TAttachmentList() override;

    void FreeAll() override;
    // Appends A and relays its events; a member already listed is ignored.
    void AddAttachment(TAttachmentInterface* A) override;
    void RemoveAttachment(TAttachmentInterface* A) override;
    TAttachmentInterface* CreateAttachment(const TGUID& ClassId, bool Local) override;
    TAttachmentInterface* CreateAttachment(const RawByteString& XmlName, bool Local) override;
    bool CanAttach(const RawByteString& XmlName) const override;
    bool CanAttach(const TGUID& Id) const override;
    void SyncAttachments(PXmlNode ANode) override;
    void LockAll() override;
    void Paint() override;
    // Draws the members that are ready into a dtUInt8 or dtColor8 image,
    // through a bitmap of the installed bitmap services (display/BitmapServices.h).
    void Burn(TArray& AImage) override;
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

protected:
    virtual void SignalUpdate(TAttachmentInterface* Sender);
    virtual void SignalDragBegin(TAttachmentInterface* Sender) { FOnDragBegin.Send(Sender); }
    virtual void SignalDragEnd(TAttachmentInterface* Sender) { FOnDragEnd.Send(Sender); }

private:
    void HandleUpdate(TAttachmentInterface* Sender) { SignalUpdate(Sender); }
    void HandleDragBegin(TAttachmentInterface* Sender) { SignalDragBegin(Sender); }
    void HandleDragEnd(TAttachmentInterface* Sender) { SignalDragEnd(Sender); }
    TAttachmentInterface* Adopt(TAttachmentInterface* A);
    template <class F>
    void WalkKeys(std::uint16_t& Key, const TGUID& ATool, F Call);

    TObject* FOwner;
    TAttachmentInterface* FFocusItem = nullptr;
    TLazyEvents<TAttachmentEvents> FOnUpdate, FOnDragBegin, FOnDragEnd;
};
