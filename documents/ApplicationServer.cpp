/*
 * Builds and tears down the services the whole program shares, and makes image documents, their
 * windows and their attachments. A document made here joins FAgents, gets its window through the
 * hooks of AgentFormHooks() and has its viewer filled from the document. HandleAgentActivate
 * records activations as serial numbers, which LastActiveAgent later looks up in the list. Tool
 * changes travel from FTools through HandleToolChange to the open viewers. The constructor and
 * Release are a pair: a service added to one needs its place in the other, because parts of the
 * teardown rely on services that are still alive.
 */
#include "documents/ApplicationServer.h"

#include <atomic>
#include <vector>

#include "camera/acquisition/ZorvikSystem.h"
#include "core/AppSettings.h"
#include "display/ArrayViewerInterface.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/Agents.h"
#include "documents/AttachmentFactory.h"
#include "documents/Attachments.h"
#include "documents/Clipboard.h"
#include "documents/ClipboardCommands.h"
#include "documents/EventBus.h"
#include "documents/ImageAgent.h"
#include "documents/UndoRedo.h"

namespace {

// Relaxed order is enough, because the flag stands alone and no other data is published through
// it.
std::atomic<bool> GZoomOnShow{true};

// The attachment classes the factory makes by XML name, with their identities.
struct TNamedClass {
    const char* XmlName;
    TGUID ClassId;
};
// A class missing here cannot be made by name through the server, even when MakeAttachment knows
// its id.
constexpr TNamedClass NamedClasses[] = {
    {ViewerSettingsXmlName, ViewerSettingsClassId}, {ROIListXmlName, ROIListClassId},
    {ScaleBarXmlName, ScaleBarClassId},             {ZorvikAttachmentXmlName, ZorvikAttachmentClassId},
    {LineProfileXmlName, LineProfileClassId},       {DropperXmlName, DropperClassId},
    {CrosshairXmlName, CrosshairClassId},
};

// Nil for nil and for a document of another kind, so callers need only one test for both.
TImageAgent* ImageDocument(TAgentInterface* Agent) { return dynamic_cast<TImageAgent*>(Agent); }

}  // namespace

bool ZoomOnShow() { return GZoomOnShow.load(std::memory_order_relaxed); }
void SetZoomOnShow(bool Value) { GZoomOnShow.store(Value, std::memory_order_relaxed); }

// The global is a raw pointer. The server that takes the system deletes it in Release and clears
// the global, so a later call makes a new one.
TZorvikSystemInterface* ZorvikSystemInstance() {
    if (!TheZorvikSystem) TheZorvikSystem = new TZorvikSystem();
    return TheZorvikSystem;
}

// ---------------------------------------------------------------------------
// Life

TApplicationServer::TApplicationServer() {
    // A constructor that throws gets no destructor call, so what was made so far is released here,
    // in order, before the error goes on.
    try {
        FAgents = std::make_unique<TAgentList>(this);
        FFormats = std::make_unique<TFormatList>(ApplicationFormats());
        FTools = std::make_unique<TAgentTools>(this);
        FEvents = std::make_unique<TAggregatedEvents>();
        // the undo store follows the documents that leave the list
        FUndo = std::make_unique<TUndoManager>();
        FAgents->OnRemoveAgent()->Add(FUndo.get(), &TUndoManager::HandleRemoveAgent);
        // over the process clipboard in force: the desktop's once the start-up installed it
        FClipboard = std::make_unique<TClipboard>();
        InstallClipboardCommands();
        FLenses = std::make_unique<TObjectives>();
        FScaleBars = std::make_unique<TScaleBars>();
        FZorvik = ZorvikSystemInstance();
        FAgents->OnActivate()->Add(this, &TApplicationServer::HandleAgentActivate);
        FTools->OnToolChange()->Add(this, &TApplicationServer::HandleToolChange);
        // Set last, so that Release removes the two handlers above only when both are in place.
        FSubscribed = true;
    } catch (...) {
        Release();
        throw;
    }
}

TApplicationServer::~TApplicationServer() {
    Release();
    // Another server may hold the global by now, so only this one's own entry is cleared.
    if (TheApplicationServer == this) TheApplicationServer = nullptr;
}

// Also works on a half-built server. If making the clipboard service fails, for example,
// FClipboard and FZorvik are still nil and FSubscribed is false, so those steps are passed over.
void TApplicationServer::Release() {
    if (FSubscribed) {
        FAgents->OnActivate()->Remove(this, &TApplicationServer::HandleAgentActivate);
        FTools->OnToolChange()->Remove(this, &TApplicationServer::HandleToolChange);
        FSubscribed = false;
    }
    // Status subscribers go early, so that messages sent during the rest of the teardown no longer
    // reach them.
    FOnStatus = {};
    if (FZorvik) {
        TZorvikSystemInterface* system = FZorvik;
        // The field and the global are cleared before the delete, so code that runs inside it
        // finds nil and not a half-destroyed system.
        FZorvik = nullptr;
        if (TheZorvikSystem == system) TheZorvikSystem = nullptr;
        delete system;
    }
    // every document goes while the bus, the formats and the tools still exist
    if (FAgents) {
        FAgents->FreeAgents();
        // The undo store listens until FreeAgents is done; unhooked earlier, it would not hear of
        // the documents that leave.
        if (FUndo) FAgents->OnRemoveAgent()->Remove(FUndo.get(), &TUndoManager::HandleRemoveAgent);
        FAgents.reset();
    }
    FUndo.reset();  // after the documents, whose steps go as they leave
    if (FClipboard) {
        // what the program still holds stays on the clipboard after it
        try {
            // Release also runs from the destructor, where an escaping exception would end the
            // program, so a failed rendering is dropped and the teardown goes on.
            FClipboard->RenderFinal();
        } catch (...) {
        }
        FClipboard.reset();
    }
    FFormats.reset();
    FTools.reset();
    FEvents.reset();
    FLenses.reset();
    FScaleBars.reset();
    FOnFileOpen = {};
    FOnFileSave = {};
    FOnPercentiles = {};
}

TAgentListInterface* TApplicationServer::Agents() { return FAgents.get(); }
TAgentToolsInterface* TApplicationServer::Tools() { return FTools.get(); }
TAggregatedEventsInterface* TApplicationServer::Events() { return FEvents.get(); }
TUndoInterface* TApplicationServer::Undo() { return FUndo.get(); }
TClipboardInterface* TApplicationServer::Clipboard() { return FClipboard.get(); }

// ---------------------------------------------------------------------------
// Documents and windows

TAgentInterface* TApplicationServer::CreateAgentInterface(const TGUID& ClassId) {
    // FAgents is nil once Release has freed the list, and a new document needs a list to go into.
    if (ClassId != ImageAgentClassId || !FAgents) return nullptr;
    return new TImageAgent(FAgents.get());
}

TAgentInterface* TApplicationServer::CreateImageAgent() { return CreateAgentInterface(ImageAgentClassId); }

// Answers nil, since CreateAgentInterface makes the image kind only.
TAgentInterface* TApplicationServer::CreateSpectrumAgent() { return CreateAgentInterface(SpectrumAgentClassId); }

TForm* TApplicationServer::CreateForm(TAgentInterface* Agent) {
    return ImageDocument(Agent) ? CreateImageForm(Agent) : nullptr;
}

void TApplicationServer::CloseForm(TAgentInterface* Agent) {
    if (ImageDocument(Agent)) CloseImageForm(Agent);
}

// Works in stages, and a document can stop early with a valid window: without an allocated image,
// or without a viewer in the form, the form is returned unfilled. Nil comes back only when no form
// was made.
TForm* TApplicationServer::CreateImageForm(TAgentInterface* Agent) {
    TImageAgent* image = ImageDocument(Agent);
    const TAgentFormHooks& hooks = AgentFormHooks();
    if (!image || image->Displayed() || !hooks.CreateImageForm) return nullptr;
    TForm* form = hooks.CreateImageForm(Agent);
    if (!form) return nullptr;
    // The document must know its form before the filling starts, since TAttachment::FindViewer
    // reaches a document's viewer only while the document is displayed.
    image->SetForm(form);
    if (!image->Image().IsAllocated()) return form;
    TArrayViewerInterface* viewer = hooks.FormViewer ? hooks.FormViewer(form) : nullptr;
    if (!viewer) return form;

    // The settings, image, colours and attachments are set inside one update. The catch keeps
    // BeginUpdate and EndUpdate paired before it passes the error on.
    viewer->BeginUpdate();
    try {
        TAttachmentListInterface* list = image->Attachments();
        if (auto* settings =
                list ? dynamic_cast<TViewerSettingsInterface*>(list->GetReference(ViewerSettingsClassId)) : nullptr)
            viewer->SetSettings(settings->Settings());
        if (list) list->AddFormEvents();
        viewer->SetImage(image->Image());
        viewer->SetColorTable(image->ColorTable());
        viewer->SetAttachments(list);
        if (hooks.FitWindow) hooks.FitWindow(form, ZoomOnShow());
    } catch (...) {
        viewer->EndUpdate();
        throw;
    }
    viewer->EndUpdate();
    // The viewer starts with the tool in force now; later changes reach it through
    // HandleToolChange.
    if (image->Server() && FTools) viewer->SetTool(FTools->GetActive(ImageAgentClassId));
    return form;
}

void TApplicationServer::CloseImageForm(TAgentInterface* Agent) {
    TImageAgent* image = ImageDocument(Agent);
    if (!image || !image->Displayed()) return;
    const TAgentFormHooks& hooks = AgentFormHooks();
    TForm* form = image->Form();
    // Serial number and list membership are read now, because handlers called below may free the
    // document, and the pointer must then not be used. The last step looks the serial up again
    // before it touches a listed document.
    const NativeInt serial = image->Serial();
    const bool listed = FAgents && FAgents->Contains(image);
    image->ClosingForm();
    if (hooks.ReleaseForm) hooks.ReleaseForm(form);
    image->SignalFormClose();
    image->SignalDeactivate();
    if (hooks.CloseWindow) hooks.CloseWindow(form);
    // a handler on the way may have closed the document itself
    if (!listed || (FAgents && FAgents->FindAgentBySerial(serial) == image)) image->SetForm(nullptr);
}

TComponent* TApplicationServer::GetScreenElement(TAgentInterface* Agent) {
    TImageAgent* image = ImageDocument(Agent);
    const auto& screenElement = AgentFormHooks().FormScreenElement;
    return image && image->Displayed() && screenElement ? screenElement(image->Form()) : nullptr;
}

// An empty id asks for the last document of any kind. After image 3 and then text 5 were
// activated, the empty id and the text id both find 5, while the image id still finds 3.
TAgentInterface* TApplicationServer::LastActiveAgent(const TGUID& ClassId) {
    NativeInt serial = 0;
    if (ClassId.IsEmpty())
        serial = FLastAgent;
    else if (ClassId == ImageAgentClassId)
        serial = FLastImage;
    else if (ClassId == SpectrumAgentClassId)
        serial = FLastSpectrum;
    else if (ClassId == TableAgentClassId)
        serial = FLastTable;
    else if (ClassId == ModuleAgentClassId)
        serial = FLastModule;
    else if (ClassId == TextAgentClassId)
        serial = FLastText;
    else if (ClassId == PlotAgentClassId)
        serial = FLastPlot;
    // Serial 0 stands for "none": no such document was activated yet, or the id is of no kind
    // tested above.
    return serial != 0 && FAgents ? FAgents->FindAgentBySerial(serial) : nullptr;
}

TRect TApplicationServer::DesktopRect() {
    const auto& desktop = AgentFormHooks().DesktopRect;
    return desktop ? desktop() : TRect{};
}

// ---------------------------------------------------------------------------
// Attachments

TAttachmentInterface* TApplicationServer::CreateAttachment(const TGUID& ClassId, bool Local) {
    return MakeAttachment(ClassId, Local);
}

// The name is turned into a class id first, so both overloads end in the same MakeAttachment call.
// The caller must give the result an owner or free it.
TAttachmentInterface* TApplicationServer::CreateAttachment(const RawByteString& XmlName, bool Local) {
    for (const TNamedClass& c : NamedClasses)
        if (SameAttachmentName(XmlName, c.XmlName)) return CreateAttachment(c.ClassId, Local);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Notifications

void TApplicationServer::SignalStatus(TObject* Sender, const std::string& Msg) {
    // Direct subscribers and the bus both get a sender that is not nil, with the server standing
    // in for a missing one.
    if (!Sender) Sender = this;
    FOnStatus.Send(Sender, Msg);
    if (FEvents) FEvents->SignalEvent(EventStatus, Sender, {TVarRec(Msg)});
}

void TApplicationServer::SignalPercentiles(TObject* Sender) { FOnPercentiles.Send(Sender, LoPercentF(), HiPercentF()); }

// Keeps two records, the last document of any kind and the last of its own kind. A kind not tested
// below changes FLastAgent only.
void TApplicationServer::HandleAgentActivate(TAgentInterface* Sender) {
    if (!Sender) return;
    const NativeInt serial = Sender->Serial();
    FLastAgent = serial;
    const TGUID kind = Sender->GetGuid();
    if (kind == ImageAgentClassId)
        FLastImage = serial;
    else if (kind == SpectrumAgentClassId)
        FLastSpectrum = serial;
    else if (kind == TableAgentClassId)
        FLastTable = serial;
    else if (kind == ModuleAgentClassId)
        FLastModule = serial;
    else if (kind == TextAgentClassId)
        FLastText = serial;
    else if (kind == PlotAgentClassId)
        FLastPlot = serial;
}

void TApplicationServer::HandleToolChange(TAgentToolsInterface* Sender, TGUID ClassId, TGUID ToolId) {
    if (!Sender || ClassId != ImageAgentClassId || !FAgents) return;
    // The loop runs over a copy, so a change to the document list during SetTool does not
    // invalidate its iterators.
    const std::vector<TAgentInterface*> agents(FAgents->begin(), FAgents->end());
    for (TAgentInterface* a : agents)
        if (TImageAgent* image = ImageDocument(a); image && image->Displayed())
            if (TArrayViewerInterface* viewer = image->Viewer()) viewer->SetTool(ToolId);
}
