#pragma once
// Contracts of documents (agents) and of the list of open documents.
//
// Every image that the user opens or captures is a document, shown in its own
// window and held in the application's document list. The camera side, the
// file side, the windows and the application shell reach documents only
// through TAgentInterface and TAgentListInterface; the document subsystem
// implements them. Objects are owned by their creator; a holder of a contract
// reference never frees it. Everything here is used on the main thread only.
//
// Class-level operations (GetGuid, GetFormatClass, GetBaseName,
// GetClassIndex, CanAttach) belong to the document class: they are asked of
// its descriptor (TAgentClassRef, reached through a document's ClassType() or
// the class itself) before any document of the class exists. A document
// answers them by forwarding to its class.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ControlDefs.h"
#include "core/GenericLists.h"
#include "core/GuidDefs.h"
#include "core/ObjectDefs.h"
#include "core/XmlDefs.h"
#include "core/FormatDefs.h"
// Event lists (core/EventClasses.h).
class TAgentEvents;
class TStateEvents;

class TAgentInterface;
class TAgentListInterface;
class TAttachmentListInterface;
class TApplicationServerInterface;

// The class-level operations of a document class.
class TAgentClassRef : public TClassRef {
public:
    // Class identity of the document kind.
    virtual TGUID GetGuid() const = 0;
    // The kind of data the document holds, for choosing file formats.
    virtual TFormatClass GetFormatClass() const = 0;
    // The base of automatic names for this kind of document.
    virtual std::string GetBaseName() const = 0;
    // The next number for an automatic name of this kind; each call counts up from 1.
    virtual NativeInt GetClassIndex() const = 0;
    // Whether an attachment with this XML name, or of this class identity, may be attached.
    virtual bool CanAttach(const RawByteString& XmlName) const = 0;
    virtual bool CanAttach(const TGUID& Id) const = 0;
};

// A class reference of the document family: names TAgentInterface or one of
// its descendants. Operations that take one match documents of that class or
// of a class derived from it; nil matches any document where an operation says so.
using TAgentInterfaceClass = const TAgentClassRef*;

// One document.
class TAgentInterface : public TObject {
public:
    // The document's class.
    virtual TAgentInterfaceClass ClassType() const = 0;

    // Class-level operations, answered by the document's class.
    TGUID GetGuid() const { return ClassType()->GetGuid(); }
    TFormatClass GetFormatClass() const { return ClassType()->GetFormatClass(); }
    std::string GetBaseName() const { return ClassType()->GetBaseName(); }
    NativeInt GetClassIndex() const { return ClassType()->GetClassIndex(); }
    bool CanAttach(const RawByteString& XmlName) const { return ClassType()->CanAttach(XmlName); }
    bool CanAttach(const TGUID& Id) const { return ClassType()->CanAttach(Id); }

    // Counts one more lock (a lock keeps the document alive without a window).
    virtual void Lock() = 0;
    // Counts one lock less, never below 0; when none is left and no window shows
    // the document, the document frees itself: the caller must not touch it after.
    virtual void Unlock() = 0;
    // Drops all locks; when no window shows the document, it frees itself.
    virtual void ClearLock() = 0;
    // Gives an unnamed document a unique automatic name.
    virtual void AutoName() = 0;
    // Asks the server for the document's window unless the document is hidden;
    // sends OnFormOpen when one was made.
    virtual void CreateForm() = 0;
    // Asks the server to close the document's window.
    virtual void CloseForm() = 0;
    // Sends OnFormClosing.
    virtual void ClosingForm() = 0;
    // A batch of changes.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Repaints the document's window, if any.
    virtual void Repaint() = 0;
    // Saves the document to file Name in format FId.
    virtual void SaveAs(const std::string& Name, TFormatId FId) = 0;
    // Copies the document's contents into Agent.
    virtual void CopyTo(TAgentInterface* Agent) = 0;
    // Copy, then Delete.
    virtual void Cut() = 0;
    // Copies the selection to the clipboard.
    virtual void Copy() = 0;
    // Pastes from the clipboard.
    virtual void Paste() = 0;
    // Extracts the selection into a new document.
    virtual void Extract() = 0;
    // Deletes the selection.
    virtual void Delete() = 0;
    // Prints pages FromPage to ToPage.
    virtual void Print(std::int32_t FromPage, std::int32_t ToPage) = 0;
    // Creates and adds the attachments whose class identities are in IdList;
    // Locked marks them locked.
    virtual void AddAttachments(std::span<const TGUID> IdList, bool Locked) = 0;
    // Updates the attachment list from the document's XML data (its "attachments" node).
    virtual void SyncAttachments() = 0;
    // Whether the document has an attachment list.
    virtual bool HasAttachments() const = 0;

    // Each sends the document's own event list and the matching notification of
    // the event bus; SignalNameChange sends nothing for a hidden document.
    virtual void SignalNameChange() = 0;
    virtual void SignalFormOpen() = 0;
    virtual void SignalFormClosing() = 0;
    virtual void SignalFormClose() = 0;
    virtual void SignalActivate() = 0;
    virtual void SignalDeactivate() = 0;

    // The list that holds the document; setting it removes the document from the
    // old list and adds it to the new one.
    virtual TAgentListInterface* Owner() const = 0;
    virtual void SetOwner(TAgentListInterface* Value) = 0;
    // The application server, reached through Owner (nil without an owner).
    virtual TApplicationServerInterface* Server() const = 0;
    // The document's serial number, unique in the run.
    virtual NativeInt Serial() const = 0;
    // Whether the document is its list's ActiveAgent.
    virtual bool Active() const = 0;
    // Whether at least one lock is held.
    virtual bool Locked() const = 0;
    // Whether the document stays without a window.
    virtual bool Hidden() const = 0;
    virtual void SetHidden(bool Value) = 0;
    // Whether the document has unsaved changes.
    virtual bool Modified() const = 0;
    virtual void SetModified(bool Value) = 0;
    // Whether the document has not been named by the user yet.
    virtual bool NoName() const = 0;
    virtual void SetNoName(bool Value) = 0;
    virtual bool CanSave() const = 0;
    virtual bool CanPrint() const = 0;

    // The document's name is one text, LongName (folder, file name and
    // extension); the others are parts of it. Names are file names of this
    // platform: they compare exactly, so a change of case alone is a rename.
    virtual std::string LongName() const = 0;
    virtual void SetLongName(const std::string& Value) = 0;
    // File name part of LongName.
    virtual std::string ShortName() const = 0;
    virtual void SetShortName(const std::string& Value) = 0;
    // Name part of LongName without folder and extension.
    virtual std::string ItemName() const = 0;
    virtual void SetItemName(const std::string& Value) = 0;
    // Folder part of LongName.
    virtual std::string Path() const = 0;
    virtual void SetPath(const std::string& Value) = 0;
    // Extension part of LongName.
    virtual std::string Extension() const = 0;
    virtual void SetExtension(const std::string& Value) = 0;
    // Prefix text of the name.
    virtual std::string Prefix() const = 0;
    virtual void SetPrefix(const std::string& Value) = 0;
    // ShortName, followed by "*" when modified.
    virtual std::string Caption() const = 0;
    // ItemName, or the base name in angle brackets ("<%s>") when the item name is empty.
    virtual std::string StatusText() const = 0;

    // Event lists, created on first request and owned by the document.
    virtual TAgentEvents* OnNameChange() = 0;
    virtual TAgentEvents* OnFormOpen() = 0;
    virtual TAgentEvents* OnFormClosing() = 0;
    virtual TAgentEvents* OnFormClose() = 0;
    virtual TAgentEvents* OnActivate() = 0;
    virtual TAgentEvents* OnDeactivate() = 0;

    // The window that shows the document (nil when none).
    virtual TForm* Form() const = 0;
    virtual void SetForm(TForm* Value) = 0;
    // Whether a window shows the document.
    virtual bool Displayed() const = 0;
    // The control that shows the document's data (nil when none).
    virtual TComponent* ScreenElement() const = 0;
    // The file format the document was read from or last saved in.
    virtual TFormatId FormatId() const = 0;
    virtual void SetFormatId(TFormatId Value) = 0;
    // The document's XML tree (metadata and attachment state).
    virtual PXmlNode XmlData() const = 0;
    virtual void SetXmlData(PXmlNode Value) = 0;
    // The file formats in which the document can be saved, from the server's format list.
    virtual TFormatArray SaveFormats() const = 0;
    // The document's attachment list; setting another list frees the old one
    // inside BeginUpdate and EndUpdate.
    virtual TAttachmentListInterface* Attachments() const = 0;
    virtual void SetAttachments(TAttachmentListInterface* Value) = 0;
};

// The list of open documents, in the order they were added.
class TAgentListInterface : public TList<TAgentInterface*> {
public:
    // Frees every document of the list, the last one first.
    virtual void FreeAgents() = 0;
    // Frees the list's event lists.
    virtual void FreeEvents() = 0;
    // The document with serial number sn, or nil.
    virtual TAgentInterface* FindAgentBySerial(NativeInt sn) const = 0;
    // The document shown in window Form, or nil.
    virtual TAgentInterface* FindAgentByForm(const TForm* Form) const = 0;
    // Names compare as file names of this platform: exactly (case matters).
    // The first document whose LongName equals LName, or nil.
    virtual TAgentInterface* FindAgentByLongName(const std::string& LName) const = 0;
    // The first document of class AClass (any when nil) whose ShortName equals SName, or nil.
    virtual TAgentInterface* FindAgentByShortName(const std::string& SName, TAgentInterfaceClass AClass) const = 0;
    // The same by ItemName.
    virtual TAgentInterface* FindAgentByItemName(const std::string& IName, TAgentInterfaceClass AClass) const = 0;
    // By LongName when Name holds a folder delimiter ("/"), else by ShortName
    // when it holds ".", else by ItemName.
    virtual TAgentInterface* FindAgentByName(const std::string& Name, TAgentInterfaceClass AClass) const = 0;
    // Index of the first document of class AClass, or -1.
    virtual NativeInt FindFirstAgentIndex(TAgentInterfaceClass AClass) const = 0;
    // Index of the next document of class AClass after index After, or -1
    // (also when After is negative or the last index).
    virtual NativeInt FindNextAgentIndex(TAgentInterfaceClass AClass, NativeInt After) const = 0;
    // Whether some document has the item name of the file name Name (its
    // folder and extension dropped first: an item name with a dot, such as
    // "scan.v2", is no file name and would lose ".v2").
    virtual bool ItemNameExists(const std::string& Name) const = 0;
    // Name with the numbers Index, Index + 1, ... (see FormatItemName) until no
    // document has the result as its item name.
    virtual std::string UniqueItemName(const std::string& Name, NativeInt Index) const = 0;
    // Name when no document has it as item name, else its numbered form
    // "%s (%d)" with the first number that makes it unique.
    virtual std::string UniqueIndexedName(const std::string& Name) const = 0;
    // Name turned into a published item name, made unique with UniqueIndexedName.
    virtual std::string PublishedItemName(const std::string& Name) const = 0;
    // Number of documents of class AClass (all when nil).
    virtual NativeInt CountByClass(TAgentInterfaceClass AClass) const = 0;
    // Number of documents whose Guid equals Guid.
    virtual NativeInt CountByGuid(const TGUID& Guid) const = 0;
    // Number of modified documents.
    virtual NativeInt CountModified() const = 0;
    // Repaints, closes the windows of, or clears Modified of the documents of class AClass.
    virtual void Repaint(TAgentInterfaceClass AClass) = 0;
    virtual void CloseForms(TAgentInterfaceClass AClass) = 0;
    virtual void ClearModified(TAgentInterfaceClass AClass) = 0;
    // Adds a document; returns its index (-1 when refused).
    virtual NativeInt AddAgent(TAgentInterface* Agent) = 0;
    // Removes a document; returns the index it had (-1 when it was not listed).
    virtual NativeInt RemoveAgent(TAgentInterface* Agent) = 0;
    // Stops every document's movie playback.
    virtual void StopMovies() = 0;
    // Send OnActivate or OnDeactivate for Agent.
    virtual void SignalActivate(TAgentInterface* Agent) = 0;
    virtual void SignalDeactivate(TAgentInterface* Agent) = 0;
    // The application server that owns the list (also read as Server).
    virtual TApplicationServerInterface* Owner() const = 0;
    virtual void SetOwner(TApplicationServerInterface* Value) = 0;
    TApplicationServerInterface* Server() const { return Owner(); }
    // Indexed read (nil outside 0..Count-1) and write (ignored outside it).
    virtual TAgentInterface* GetAgents(NativeInt i) const = 0;
    virtual void PutAgents(NativeInt i, TAgentInterface* Agent) = 0;

    // Event lists, created on first request and owned by the list.
    virtual TAgentEvents* OnAddAgent() = 0;
    virtual TAgentEvents* OnRemoveAgent() = 0;
    // Relayed from the documents' lists of the same name.
    virtual TAgentEvents* OnNameChange() = 0;
    virtual TAgentEvents* OnFormOpen() = 0;
    virtual TAgentEvents* OnFormClosing() = 0;
    virtual TAgentEvents* OnFormClose() = 0;
    virtual TAgentEvents* OnActivate() = 0;
    virtual TAgentEvents* OnDeactivate() = 0;
    // Sent when movie playback of a document starts or stops.
    virtual TStateEvents* OnMovieState() = 0;

    // The document whose window is active, or nil.
    virtual TAgentInterface* ActiveAgent() const = 0;
    // The class of ActiveAgent (nil when none).
    virtual TClass ActiveClass() const = 0;
    // The active document when it is of class AClass, else nil.
    virtual TAgentInterface* GetActiveClassAgent(TClass AClass) const = 0;
    // The active document when its Guid equals Id, else nil.
    virtual TAgentInterface* GetActiveTypeAgent(const TGUID& Id) const = 0;
    // The active image document, or nil.
    virtual TAgentInterface* ActiveImage() const = 0;
    // The active movie document, or nil.
    virtual TAgentInterface* ActiveMovie() const = 0;
};

// The item name that UniqueItemName makes from Name and a number. The first
// integer conversion in Name ("%d", "%.4d", "%5d", "%-3u", "%.2x", ...; "x"
// gives upper-case hexadecimal) is replaced by the number so formatted; when Name holds none, the number is appended in
// decimal. Every other character of Name, any other "%" included, comes out
// unchanged: a document's name is never interpreted as a format.
std::string FormatItemName(std::string_view Name, NativeInt Number);
