#pragma once
// Contracts of the application server and its services: the undo store, the
// tool table and the event bus; the event bus's argument values and sinks;
// and the global variable that holds the server. Including this header gives
// all the document-side contracts (documents, attachments, clipboard).
//
// The application server owns, for the whole run, every service of the
// document side: the document list, the file-format table, the tool table,
// the event bus, the undo store, the clipboard service, the objective-lens
// and scale-bar lists and the camera system. Holders of the references its
// getters return never free them. Main thread only.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <variant>

#include "core/AgentInterfaces.h"
#include "core/ArrayDefs.h"
#include "core/AttachmentInterfaces.h"
#include "core/ClipboardInterfaces.h"
#include "core/GenericLists.h"
#include "core/GuidDefs.h"
#include "core/Methods.h"
#include "core/ObjectDefs.h"
#include "core/TypeDefs.h"
#include "core/ServerDefs.h"
#include "core/FormatDefs.h"

class TObjectives;
class TScaleBars;
class TZorvikSystemInterface;
class TStatusEvents;
class TPercentileEvents;
class TToolEvents;

// The kind of one argument of the event bus.
enum TVarType : std::uint8_t {
    vtInteger = 0,        // 32-bit signed
    vtBoolean = 1,
    vtExtended = 3,       // floating point
    vtPointer = 5,
    vtObject = 7,
    vtInt64 = 16,         // 64-bit signed
    vtUnicodeString = 17, // text
};

// One argument of the event bus: a kind and its value. Text is held by the
// argument itself, so a copied argument list stays valid on its own.
class TVarRec {
public:
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    TVarRec(T v) {
        if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>))
            FValue = static_cast<std::int32_t>(v);
        else
            FValue = static_cast<std::int64_t>(v);
    }
    TVarRec(bool v) : FValue(v) {}
    TVarRec(double v) : FValue(v) {}
    TVarRec(std::string v) : FValue(std::move(v)) {}
    TVarRec(const char* v) : FValue(std::string(v ? v : "")) {}
    TVarRec(TObject* v) : FValue(v) {}
    TVarRec(const void* v) : FValue(v) {}

    TVarType VType() const;
    // The value as its kind; EConvertError for another kind, except that
    // AsInt64 also reads a 32-bit integer.
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    bool AsBoolean() const;
    double AsExtended() const;
    const std::string& AsUnicodeString() const;
    TObject* AsObject() const;

    bool operator==(const TVarRec&) const = default;

private:
    std::variant<std::int32_t, bool, double, std::int64_t, std::string, TObject*, const void*> FValue;
};

// A handler of the event bus: an object's member function taking the sender
// and the argument list.
using TAggregatedEventMethod = TMethod<void(TObject* Sender, std::span<const TVarRec> Params)>;

// A subscription of the event bus: the kind of event and the handler. Two
// sinks are equal when both fields are equal.
struct TEventSink {
    TGUID Id;
    TAggregatedEventMethod Method;
    bool operator==(const TEventSink&) const = default;
};

inline TEventSink MakeEventSink(const TGUID& Id, const TAggregatedEventMethod& Method) { return {Id, Method}; }

class TUndoInterface;
class TAgentToolsInterface;
class TAggregatedEventsInterface;

// The application server.
class TApplicationServerInterface : public TObject {
public:
    // A new document of the kind ClassId created in the document list (an
    // image document for the image kind; nil for every other kind).
    virtual TAgentInterface* CreateAgentInterface(const TGUID& ClassId) = 0;
    virtual TAgentInterface* CreateImageAgent() = 0;
    // Nil: no spectrum documents are made.
    virtual TAgentInterface* CreateSpectrumAgent() = 0;
    // Creates the window of an image document and returns it; nil for others.
    virtual TForm* CreateForm(TAgentInterface* Agent) = 0;
    virtual void CloseForm(TAgentInterface* Agent) = 0;
    // The control that shows an image document's data; nil for others.
    virtual TComponent* GetScreenElement(TAgentInterface* Agent) = 0;
    // The document of kind ClassId that was active last (any kind for the
    // empty GUID), looked up by serial number; nil when it is gone.
    virtual TAgentInterface* LastActiveAgent(const TGUID& ClassId) = 0;
    // A new attachment of that class identity, or XML name (compared without
    // regard to case), not yet in any list; nil for unknown ones. Local: it
    // keeps its own XML data.
    virtual TAttachmentInterface* CreateAttachment(const TGUID& ClassId, bool Local) = 0;
    virtual TAttachmentInterface* CreateAttachment(const RawByteString& XmlName, bool Local) = 0;
    // Sends OnStatus with Msg (the server as sender when Sender is nil) and the
    // status notification of the event bus.
    virtual void SignalStatus(TObject* Sender, const std::string& Msg) = 0;
    virtual void SignalFileOpen(TAgentInterface* Sender) = 0;
    virtual void SignalFileSave(TAgentInterface* Sender) = 0;
    // Sends OnPercentiles with the application-wide low and high percentiles.
    virtual void SignalPercentiles(TObject* Sender) = 0;

    virtual TAgentListInterface* Agents() = 0;
    virtual TFormatList* Formats() = 0;
    virtual TAgentToolsInterface* Tools() = 0;
    virtual TAggregatedEventsInterface* Events() = 0;
    virtual TUndoInterface* Undo() = 0;
    virtual TClipboardInterface* Clipboard() = 0;
    virtual TObjectives* Lenses() = 0;
    virtual TScaleBars* ScaleBars() = 0;
    virtual TZorvikSystemInterface* ZorvikSystem() = 0;
    // The rectangle that the main window reports as its active area.
    virtual TRect DesktopRect() = 0;

    // Event lists, created on first request and owned by the server.
    virtual TStatusEvents* OnStatus() = 0;
    virtual TAgentEvents* OnFileOpen() = 0;
    virtual TAgentEvents* OnFileSave() = 0;
    virtual TPercentileEvents* OnPercentiles() = 0;
};

// The undo store: an ordered list of steps and a position in it; the steps
// before the position can be undone, the ones after it redone.
class TUndoInterface : public TObject {
public:
    virtual void ClearUndo() = 0;
    virtual void ClearRedo() = 0;
    // Drops the redo steps, then the oldest undo steps until the store has
    // nBytes free (and the step count is within the limit of the settings).
    virtual void ClearOldest(NativeInt nBytes) = 0;
    // Drops every step of the document with serial number Serial.
    virtual void ClearAgent(NativeInt Serial) = 0;
    // Records an undo step of what UndoSet names in Agent; false when undo is
    // switched off or nothing was recorded.
    virtual bool CacheData(TAgentInterface* Agent, TUndoSet UndoSet, const std::string& Caption) = 0;
    // Reserved; returns false.
    virtual bool CacheAttachment(TAgentInterface* Agent, const TGUID& Id) = 0;
    // ReplaceImage for an image document; false for others.
    virtual bool ReplaceData(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& Array1, const TArray& Array2,
                             const std::string& Caption) = 0;
    // Records a step and gives the document the new image and colour table in one operation.
    virtual bool ReplaceImage(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& NewImage,
                              const TArray& NewColorTable, const std::string& Caption) = 0;
    virtual bool ReplaceSpectrum(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& NewSpectrum,
                                 const TArray& NewCalibration, const std::string& Caption) = 0;
    virtual void ExecuteUndo() = 0;
    virtual void ExecuteRedo() = 0;
    virtual NativeInt UndoCount() const = 0;
    virtual bool CanUndo() const = 0;
    // Caption of the step that ExecuteUndo would undo; empty when none.
    virtual std::string UndoCaption() const = 0;
    // "Undo" and the caption, or "Can't %s" with "Undo" when there is nothing to undo.
    virtual std::string UndoHint() const = 0;
    virtual NativeInt RedoCount() const = 0;
    virtual bool CanRedo() const = 0;
    virtual std::string RedoCaption() const = 0;
    virtual std::string RedoHint() const = 0;
    // Sent with the document after an undo or redo changed it.
    virtual TAgentEvents* OnUndoRedo() = 0;
};

// The current tool of each document kind.
class TAgentToolsInterface : public TList<TToolCrossRef> {
public:
    // The entry of kind ClassId; both GUIDs empty when there is none.
    virtual TToolCrossRef FindCrossRef(const TGUID& ClassId) const = 0;
    // Appends the entry {ClassId, ToolId} and returns it.
    virtual TToolCrossRef AddCrossRef(const TGUID& ClassId, const TGUID& ToolId) = 0;
    virtual TApplicationServerInterface* Owner() const = 0;
    // The tool of kind AClass; the empty GUID when none was set.
    virtual TGUID GetActive(const TGUID& AClass) const = 0;
    // Makes ATool the tool of kind AClass (nothing for the empty AClass): the
    // kind's entry is replaced by a new one at the end and OnToolChange is
    // sent; an exception on the way is swallowed.
    virtual void SetActive(const TGUID& AClass, const TGUID& ATool) = 0;
    virtual TToolEvents* OnToolChange() = 0;
};

// The event bus: application-wide notifications, each signalled under the
// GUID of its kind (core/ServerDefs.h lists them).
class TAggregatedEventsInterface : public TList<TEventSink> {
public:
    // Appends the sink {Id, AMethod}; nothing for the empty Id.
    virtual void AddEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) = 0;
    // Removes the first sink equal to {Id, AMethod}; nothing for the empty Id.
    virtual void RemoveEvent(const TGUID& Id, const TAggregatedEventMethod& AMethod) = 0;
    // Removes every sink whose method is AMethod, whatever its Id.
    virtual void RemoveMethod(const TAggregatedEventMethod& AMethod) = 0;
    // Calls, in list order, the method of every sink whose Id equals Id, with
    // Sender and a copy of Params. A method's exception is not caught: it ends
    // the call and reaches the caller.
    virtual void SignalEvent(const TGUID& Id, TObject* Sender, std::span<const TVarRec> Params) = 0;
    void SignalEvent(const TGUID& Id, TObject* Sender, std::initializer_list<TVarRec> Params) {
        SignalEvent(Id, Sender, std::span<const TVarRec>(Params.begin(), Params.size()));
    }
};

// The application server: nil until the start-up function stores it.
extern TApplicationServerInterface* TheApplicationServer;
