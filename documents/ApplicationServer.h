#pragma once
// The application server (TApplicationServer): the one application object.
// It owns, for the whole run, the document list, the file-format list, the
// tools, the event bus, the objective-lens and scale-bar lists and the camera
// system; it makes documents, their windows and attachments; it relays status,
// file-open, file-save and percentile notifications; and it remembers the last
// activated document of each kind (by serial number, so a closed document is
// simply not found). Main thread only.
//
// The start-up function makes it first and keeps it in TheApplicationServer
// until the program ends; everything else reads that variable and tests it
// for nil. Windows come through the hooks of AgentFormHooks(): without a
// window factory CreateForm answers nil, and without the main window the
// desktop rectangle is empty. The clipboard service works over the process
// clipboard in force (SystemClipboard()); image documents' Copy, Paste,
// PasteAt, Extract and Delete reach the clipboard commands once a server exists.
//
// Construction order: document list, format list (the application's eleven
// formats), tools, event bus, undo store (which follows the documents that
// leave the list), clipboard service, lens list, scale-bar list, camera
// system; then the server follows the list's activations and the tools'
// changes. A failure on the way frees what was made. Destruction: the
// subscriptions go, the status list, the camera system (TheZorvikSystem
// cleared), then the document list (every document, while the bus and the
// undo store still exist), the undo store, the clipboard service (after
// rendering what it holds for good), formats, tools, bus, lens and scale-bar
// lists, and the remaining event lists.

#include <memory>

#include "core/EventClasses.h"
#include "core/LazyEvents.h"
#include "core/ScaleDefs.h"
#include "core/ServerInterfaces.h"

class TAgentList;
class TAgentTools;
class TAggregatedEvents;
class TClipboard;
class TUndoManager;

// The camera system: TheZorvikSystem, first made (a TZorvikSystem with no
// driver loaded) and stored there when it is nil. A system placed there
// beforehand (a test's own) is used instead; the server that takes it owns it.
TZorvikSystemInterface* ZorvikSystemInstance();

// Settings of the document windows (the shell reads them at start-up).
// ZoomOnShow: a new window is sized to fit the desktop (default true).
inline constexpr const char* SettingZoomOnShow = "ZoomOnShow";
bool ZoomOnShow();
void SetZoomOnShow(bool Value);

class TApplicationServer : public TApplicationServerInterface {
public:
    TApplicationServer();
    ~TApplicationServer() override;
    TApplicationServer(const TApplicationServer&) = delete;
    TApplicationServer& operator=(const TApplicationServer&) = delete;

    // A new image document in the document list for the image kind; nil for any other.
    TAgentInterface* CreateAgentInterface(const TGUID& ClassId) override;
    TAgentInterface* CreateImageAgent() override;
    TAgentInterface* CreateSpectrumAgent() override;
    // The window of an image document (nil when it has one, for other
    // documents and without a window factory), filled with the document's
    // image, colour table, attachments, display settings and the current tool.
    TForm* CreateForm(TAgentInterface* Agent) override;
    // Closes an image document's window: ClosingForm, the window lets go of
    // the document, FormClose and Deactivate are sent, the window closes.
    void CloseForm(TAgentInterface* Agent) override;
    // The viewer of a displayed image document's window; nil otherwise.
    TComponent* GetScreenElement(TAgentInterface* Agent) override;
    TAgentInterface* LastActiveAgent(const TGUID& ClassId) override;
    TAttachmentInterface* CreateAttachment(const TGUID& ClassId, bool Local) override;
    TAttachmentInterface* CreateAttachment(const RawByteString& XmlName, bool Local) override;
    void SignalStatus(TObject* Sender, const std::string& Msg) override;
    void SignalFileOpen(TAgentInterface* Sender) override { FOnFileOpen.Send(Sender); }
    void SignalFileSave(TAgentInterface* Sender) override { FOnFileSave.Send(Sender); }
    void SignalPercentiles(TObject* Sender) override;

    TAgentListInterface* Agents() override;
    TFormatList* Formats() override { return FFormats.get(); }
    TAgentToolsInterface* Tools() override;
    TAggregatedEventsInterface* Events() override;
    TUndoInterface* Undo() override;
    TClipboardInterface* Clipboard() override;
    TObjectives* Lenses() override { return FLenses.get(); }
    TScaleBars* ScaleBars() override { return FScaleBars.get(); }
    TZorvikSystemInterface* ZorvikSystem() override { return FZorvik; }
    TRect DesktopRect() override;

    TStatusEvents* OnStatus() override { return FOnStatus.Get(); }
    TAgentEvents* OnFileOpen() override { return FOnFileOpen.Get(); }
    TAgentEvents* OnFileSave() override { return FOnFileSave.Get(); }
    TPercentileEvents* OnPercentiles() override { return FOnPercentiles.Get(); }

    // Handler of the document list's OnActivate: remembers the document.
    void HandleAgentActivate(TAgentInterface* Sender);
    // Handler of the tools' OnToolChange: the image kind's new tool goes to
    // every displayed image document's viewer.
    void HandleToolChange(TAgentToolsInterface* Sender, TGUID ClassId, TGUID ToolId);

private:
    TForm* CreateImageForm(TAgentInterface* Agent);
    void CloseImageForm(TAgentInterface* Agent);
    // Frees what exists, in the order of destruction.
    void Release();

    std::unique_ptr<TAgentList> FAgents;
    std::unique_ptr<TFormatList> FFormats;
    std::unique_ptr<TAgentTools> FTools;
    std::unique_ptr<TAggregatedEvents> FEvents;
    std::unique_ptr<TUndoManager> FUndo;
    std::unique_ptr<TClipboard> FClipboard;
    std::unique_ptr<TObjectives> FLenses;
    std::unique_ptr<TScaleBars> FScaleBars;
    TZorvikSystemInterface* FZorvik = nullptr;
    NativeInt FLastAgent = 0, FLastImage = 0, FLastSpectrum = 0, FLastTable = 0, FLastModule = 0, FLastText = 0,
              FLastPlot = 0;
    TLazyEvents<TStatusEvents> FOnStatus;
    TLazyEvents<TAgentEvents> FOnFileOpen, FOnFileSave;
    TLazyEvents<TPercentileEvents> FOnPercentiles;
    bool FSubscribed = false;
};
