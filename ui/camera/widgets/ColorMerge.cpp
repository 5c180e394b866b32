/*
 * Merges up to four single-colour frames (red, green, blue, white) into one colour image document.
 * TColorMergeLayers keeps the layers and the serial of the output document: AcceptLayer checks and
 * stores a frame, and its result tells the caller whether to go on with MergeInto, for an existing
 * output, or CreateOutput, for a new one. TSnapMerge feeds it frames the camera takes on a button
 * click and keeps the camera state of each layer, while TStaticMerge feeds it copies of the active
 * image. Finishing, or the removal of the output document, ends the merge and frees the layers.
 */
#include "ui/camera/widgets/ColorMerge.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>

#include <memory>
#include <utility>

#include "camera/acquisition/CaptureRecords.h"
#include "core/AgentInterfaces.h"
#include "core/AttachmentInterfaces.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerDefs.h"
#include "core/ServerInterfaces.h"
#include "display/ArrayViewerInterface.h"
#include "display/ColorChannels.h"
#include "display/ColorSettings.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/AlertWindows.h"

namespace {

RESOURCE_STRING(SSnapMergeCompleted, "Snap and Merge completed");
RESOURCE_STRING(SStaticMergeCompleted, "Static merge completed");
RESOURCE_STRING(SColorMergeComplete, "Color merging is complete (%s)");

// The document's automatic name takes the place of %s: a document named "Image 3" becomes "Image 3
// [RGBW]".
constexpr const char* StaticMergeName = "%s [RGBW]";
// The image of the completion alerts.
constexpr int MergeAlertImage = 1;

// The colours in the order the buttons are given and the camera states stored.
constexpr TColorChannel ButtonOrder[4] = {ccRed, ccGreen, ccBlue, ccWhite};

// The component of a colour image that a layer of this colour takes (-1: the
// grey average).
std::int32_t ComponentOf(TColorChannel Ch) {
    switch (Ch) {
        case ccRed: return 0;
        case ccGreen: return 1;
        case ccBlue: return 2;
        default: return -1;
    }
}

// The names under which TSnapMerge::FinishBtnClick stores the camera states in the attachment, so
// they are part of the stored data and not just display text.
const char* ComponentName(TColorChannel Ch) {
    switch (Ch) {
        case ccRed: return "Red";
        case ccGreen: return "Green";
        case ccBlue: return "Blue";
        default: return "White";
    }
}

// Gives null for a null agent as well as for one that is no image document; callers test the
// result instead of the kind.
TImageAgentInterface* ImageOf(TAgentInterface* Agent) { return dynamic_cast<TImageAgentInterface*>(Agent); }

TAgentListInterface* ServerAgents() { return TheApplicationServer ? TheApplicationServer->Agents() : nullptr; }

// Output may be null, as when the merge is finished after its document went; then no alert
// appears.
void ShowCompleted(TAlertWindowManager* Alert, const std::string& Caption, TAgentInterface* Output) {
    if (!Alert || !Output) return;
    Alert->Show(QString::fromStdString(Caption),
                QString::fromStdString(Format(LoadResString(SColorMergeComplete), {Output->ItemName()})),
                MergeAlertImage);
}

// Makes a document window the active one of its document area.
void BringToFront(TForm* Form) {
    // A form inside a document area has the sub-window as its parent, and it is the sub-window
    // that has to be activated. A form standing alone is just raised.
    if (!Form) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        Form->raise();
}

// Connects the buttons' triggers; each runs guarded.
template <class F>
void ConnectButton(std::vector<QMetaObject::Connection>& Connections, QAction* Button, F Fn) {
    // The button is also the context of the connection, which therefore ends with the button. Fn
    // holds a pointer to the merge, so a merge must disconnect before it is destroyed; both
    // destructors do.
    if (!Button) return;
    Connections.push_back(QObject::connect(Button, &QAction::triggered, Button, [Fn] { CallGuarded(Fn); }));
}

}  // namespace

// ---------------------------------------------------------------------------

void TColorMergeLayers::FreeLayers() {
    for (TArray& layer : fLayers) layer.FreeAndNull();
}

// The document is found by its serial each time and no pointer is kept, so an output that was
// closed gives null and not a dangling pointer. A serial of 0 means no output.
TAgentInterface* TColorMergeLayers::OutputAgent() const {
    if (fOutput <= 0) return nullptr;
    TAgentListInterface* agents = ServerAgents();
    return agents ? agents->FindAgentBySerial(fOutput) : nullptr;
}

// Compares with the output as it is now, which the user may have resized or converted since the
// last layer.
bool TColorMergeLayers::CanMergeFrame(const TArray& Frame) const {
    TImageAgentInterface* output = ImageOf(OutputAgent());
    if (!output || Frame.IsNull()) return false;
    const TArray image = output->Image();
    return image.SameSizeAs(Frame) && image.SameSampleTypeAs(Frame) && image.SameChannelsAs(Frame);
}

// Empty layers set no limit. With red and green stored, a new red frame is compared with green
// alone; with only red stored, every new red frame passes here and CanMergeFrame decides.
bool TColorMergeLayers::FitsLayers(const TArray& Frame, TColorChannel Ch) const {
    for (TColorChannel c : ButtonOrder) {
        const TArray& layer = Layer(c);
        // the layer of Ch is the one Frame replaces
        if (c == Ch || layer.IsNull()) continue;
        if (!layer.SameSizeAs(Frame) || !layer.SameSampleTypeAs(Frame)) return false;
    }
    return true;
}

// Takes over the pixels of Frame, also when it throws. A null result means that the layer is
// stored but no output exists, so CreateOutput must follow; otherwise MergeInto must follow with
// the agent returned.
TAgentInterface* TColorMergeLayers::AcceptLayer(TArray Frame, TColorChannel Ch) {
    // Until the frame is the layer it is freed on every way out.
    struct TRefused {
        // Points at the parameter of AcceptLayer; setting it to null turns the freeing off.
        TArray* Frame;
        ~TRefused() {
            if (Frame) Frame->FreeAndNull();
        }
    } refused{&Frame};

    // All checks come before the first change to the layers, so a refused frame leaves a running
    // merge as it was. They also come before EndMerge below, which drops any layers left over.
    const TDataType type = Frame.DataType();
    const bool unsignedType = type == dtUInt8 || type == dtUInt16 || type == dtColor8 || type == dtColor16;
    if (!unsignedType || !Frame.IsAllocated() || Frame.ChannelCount() != 1) throw EColorError(11);
    if (Frame.FrameCount() > 1) throw EColorError(12);
    TAgentInterface* output = OutputAgent();
    if (!output) {
        // a new merge starts from no layers
        EndMerge();
    } else if (!ImageOf(output) || !ImageOf(output)->Image().IsColor()) {
        // the user turned the output into something no layer can go into
        throw EColorError(10);
    } else if (!FitsLayers(Frame, Ch) || !CanMergeFrame(Frame)) {
        // one merge holds layers of one size and sample type, that of its
        // output; an output the user resized or converted takes none of them
        throw EColorError(13);
    }

    // The old layer of this colour goes first. Should the reduction throw, the guard frees the
    // frame and this colour stays empty, never pointing at freed pixels.
    TArray& layer = fLayers[Index(Ch)];
    layer.FreeAndNull();
    ReduceColorToChannel(Frame, ComponentOf(Ch));
    layer = Frame;
    // The pixels belong to the layer now; without this line the guard would free them on return.
    refused.Frame = nullptr;
    return output;
}

// Merges from all four stored layers and not just the newest, so taking a colour again replaces
// its earlier share in the result.
void TColorMergeLayers::MergeInto(TAgentInterface* Output) {
    TImageAgentInterface* image = ImageOf(Output);
    if (!image) return;
    const TArray merged = image->Image();
    MergeColorChannels(Layer(ccRed), Layer(ccGreen), Layer(ccBlue), Layer(ccWhite), merged, 100);
    // handed back, so that the views show the new pixels
    image->SetImage(merged);
}

// The first allocated layer in button order sets size and depth; FitsLayers has made sure the
// others agree. A 16-bit green layer of 1024 by 768 gives a dtColor16 template of that size, an
// 8-bit one dtColor8.
TArray TColorMergeLayers::OutputTemplate() const {
    for (TColorChannel ch : ButtonOrder) {
        const TArray& layer = Layer(ch);
        if (!layer.IsAllocated()) continue;
        const TDataType type = layer.SampleType() == dtUInt16 ? dtColor16 : dtColor8;
        return TArray::CreateTemplate(type, 1, layer.XSize(), layer.YSize());
    }
    return TArray::Null();
}

// Needs a layer stored by AcceptLayer. Returns null, and changes nothing, when an output exists or
// there is no layer. An empty NameFormat keeps the automatic name.
TAgentInterface* TColorMergeLayers::CreateOutput(TColorChannel Ch, const std::string& NameFormat, std::int64_t Min,
                                                 std::int64_t Max) {
    if (OutputAgent()) return nullptr;
    TArray image = OutputTemplate();
    if (image.IsNull()) return nullptr;
    // The template only describes the image; the merge below needs its pixels.
    image.AllocData();
    TAgentInterface* agent = nullptr;
    // Until SetImage has taken the pixels, both they and the agent must be freed here on failure.
    // Afterwards image is null, so the handler no longer reaches the pixels the document holds.
    try {
        MergeColorChannels(Layer(ccRed), Layer(ccGreen), Layer(ccBlue), Layer(ccWhite), image, 100);
        agent = TheApplicationServer ? TheApplicationServer->CreateImageAgent() : nullptr;
        TImageAgentInterface* document = ImageOf(agent);
        if (!document) {
            delete agent;
            image.FreeData();
            return nullptr;
        }
        document->SetImage(image);
        image = TArray::Null();  // the document's now
        agent->AutoName();
        if (!NameFormat.empty()) agent->SetItemName(Format(NameFormat, {agent->ItemName()}));
        // Recorded last, when the steps that can fail are done. After a failure there is still no
        // output, so the next frame starts a new merge and AcceptLayer drops the layer left
        // behind.
        fOutput = agent->Serial();
        fMerging = true;
    } catch (...) {
        delete agent;
        image.FreeData();
        throw;
    }
    // Outside the try block on purpose: the document is the recorded output by now, and a failing
    // window must not delete it. The window also has to exist before ShowMergedChannel, which
    // skips an agent that is not displayed.
    agent->CreateForm();
    agent->SetModified(true);
    ShowMergedChannel(agent, Ch, Min, Max);
    return agent;
}

// Only forgets the output; the document itself stays open with its last merged pixels.
void TColorMergeLayers::EndMerge() {
    fOutput = 0;
    fMerging = false;
    FreeLayers();
}

// An empty range means that there is none to apply: callers without display limits pass 0 and 0,
// which fails Min < Max and leaves the view's own range alone.
void ShowMergedChannel(TAgentInterface* Agent, TColorChannel Ch, std::int64_t Min, std::int64_t Max) {
    if (!Agent || !Agent->Displayed() || !(Min < Max)) return;
    TImageAgentInterface* image = ImageOf(Agent);
    if (TArrayViewerInterface* viewer = image ? image->Viewer() : nullptr) viewer->SetOverlayExtrema(Ch, Min, Max);
}

// ---------------------------------------------------------------------------

namespace {
// The first TSnapMerge made while none is registered. When it goes the pointer becomes null, and
// another one that already exists does not take its place.
TSnapMerge* SnapMergeInstance = nullptr;
}

TSnapMerge* TSnapMerge::Instance() { return SnapMergeInstance; }

TSnapMerge::TSnapMerge(QAction* bRed, QAction* bGreen, QAction* bBlue, QAction* bWhite, QAction* bFinish,
                       std::int32_t ASnapProfile)
    : fFinishBtn(bFinish), fSnapProfile(ASnapProfile) {
    // The buttons are only stored here; UpdateControl connects them.
    fButtons[TColorMergeLayers::Index(ccRed)] = bRed;
    fButtons[TColorMergeLayers::Index(ccGreen)] = bGreen;
    fButtons[TColorMergeLayers::Index(ccBlue)] = bBlue;
    fButtons[TColorMergeLayers::Index(ccWhite)] = bWhite;
    fAgents = ServerAgents();
    // Needed to notice when the user closes the output document, which ends the merge.
    if (fAgents) fAgents->OnRemoveAgent()->Add(this, &TSnapMerge::HandleRemoveAgent);
    if (!SnapMergeInstance) SnapMergeInstance = this;
}

TSnapMerge::~TSnapMerge() {
    if (SnapMergeInstance == this) SnapMergeInstance = nullptr;
    // the server may have gone first (then its list went with it)
    if (fAgents && ServerAgents() == fAgents) fAgents->OnRemoveAgent()->Remove(this, &TSnapMerge::HandleRemoveAgent);
    Disconnect();
    FreeLayers();
    FreeMetadata();
}

// The pointers are cleared because AddMetadata and MergeNewFrame delete what they find in these
// slots.
void TSnapMerge::FreeMetadata() {
    for (TZorvikMetadataInterface*& m : fMetadata) {
        delete m;
        m = nullptr;
    }
}

// Throws when the frame is refused, and then the stored camera states are unchanged, as
// AcceptLayer comes before the first deletion.
void TSnapMerge::MergeNewFrame(TArray Frame, TColorChannel Ch) {
    const bool newMerge = !fLayers.OutputAgent();
    TAgentInterface* output = fLayers.AcceptLayer(Frame, Ch);
    // the camera state goes with the layer it belonged to; a new merge keeps
    // none of the merge before
    if (newMerge) FreeMetadata();
    // Deleted although AddMetadata would replace it later: if the merge fails below, the new layer
    // must not be left with the camera state of the frame before it.
    TZorvikMetadataInterface*& replaced = fMetadata[TColorMergeLayers::Index(Ch)];
    delete replaced;
    replaced = nullptr;

    // Without display limits both stay 0, the empty range that ShowMergedChannel ignores.
    std::int64_t lo = 0, hi = 0;
    const bool range = GetDisplayLimits(lo, hi);
    if (output) {
        fLayers.MergeInto(output);
        if (range) ShowMergedChannel(output, Ch, lo, hi);
    } else if (fLayers.CreateOutput(Ch, {}, range ? lo : 0, range ? hi : 0)) {
        UpdateState();
    }
}

// Owns Data once it is stored. For a colour outside the four nothing is stored and Data remains
// the caller's; HandleImageFrame passes only colours that IsColorButton found.
void TSnapMerge::AddMetadata(TZorvikMetadataInterface* Data, TColorChannel Ch) {
    if (!Data) return;
    if (Ch != ccRed && Ch != ccGreen && Ch != ccBlue && Ch != ccWhite) return;
    TZorvikMetadataInterface*& m = fMetadata[TColorMergeLayers::Index(Ch)];
    // Storing the same object again must not delete it, or the slot would point at freed memory.
    if (m == Data) return;
    delete m;
    m = Data;
}

void TSnapMerge::UpdateControlSet(QAction* bRed, QAction* bGreen, QAction* bBlue, QAction* bWhite, QAction* bFinish) {
    TZorvikCameraInterface* camera = Camera();
    // Finish is held back during an acquisition as well. Otherwise the merge could end while a
    // frame is on its way, and that frame would then start a new merge.
    const bool ready = camera && camera->IsOpen() && !camera->IsAcquiring();
    for (QAction* b : {bRed, bGreen, bBlue, bWhite})
        if (b) b->setEnabled(ready);
    if (bFinish) bFinish->setEnabled(ready && fLayers.Merging());
}

void TSnapMerge::SyncControls() {
    UpdateControlSet(fButtons[TColorMergeLayers::Index(ccRed)], fButtons[TColorMergeLayers::Index(ccGreen)],
                     fButtons[TColorMergeLayers::Index(ccBlue)], fButtons[TColorMergeLayers::Index(ccWhite)],
                     fFinishBtn);
}

void TSnapMerge::UpdateControl() {
    // Drops the connections of an earlier call; without this one click would request two images.
    Disconnect();
    for (TColorChannel ch : ButtonOrder)
        ConnectButton(fConnections, fButtons[TColorMergeLayers::Index(ch)], [this, ch] { ColorBtnClick(ch); });
    ConnectButton(fConnections, fFinishBtn, [this] { FinishBtnClick(); });
    UpdateState();
}

void TSnapMerge::ReleaseControl() { Disconnect(); }

void TSnapMerge::Disconnect() {
    for (const QMetaObject::Connection& c : fConnections) QObject::disconnect(c);
    fConnections.clear();
}

void TSnapMerge::UpdateState() {
    // The buttons are set before listeners are told, so a listener that reads them finds the new
    // state.
    SyncControls();
    SignalUpdate();
}

void TSnapMerge::AddCameraEvents() {
    TAssistControl::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnImageChange()->Add(this, &TSnapMerge::HandleImageChange);
        camera->OnImageFrame()->Add(this, &TSnapMerge::HandleImageFrame);
    }
}

void TSnapMerge::RemoveCameraEvents() {
    // Mirrors AddCameraEvents in reverse: the handlers of this class go first, while Camera()
    // still gives the camera they were added to.
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnImageChange()->Remove(this, &TSnapMerge::HandleImageChange);
        camera->OnImageFrame()->Remove(this, &TSnapMerge::HandleImageFrame);
    }
    TAssistControl::RemoveCameraEvents();
}

void TSnapMerge::HandleShutdown(TZorvikSystemInterface* Sender) {
    TAssistControl::HandleShutdown(Sender);
    UpdateState();
}

// Only requests the image. The context passed along marks the colour; the frame comes back later
// through HandleImageFrame, where IsColorButton recognises it.
void TSnapMerge::ColorBtnClick(TColorChannel Ch) {
    TZorvikCameraInterface* camera = Camera();
    if (camera && camera->IsOpen()) camera->AcquireImage(fSnapProfile, CaptureContext(Ch));
}

// Stores the camera states with the output and ends the merge. If the output is gone the merge
// still ends, just without an attachment or an alert.
void TSnapMerge::FinishBtnClick() {
    TAgentInterface* output = fLayers.OutputAgent();
    if (output && output->Attachments()) {
        TAttachmentListInterface* list = output->Attachments();
        TAttachmentInterface* attachment = list->GetReference(ZorvikAttachmentClassId);
        // An attachment the document already has is used again, so it does not get a second one of
        // this class.
        if (!attachment) attachment = list->CreateAttachment(ZorvikAttachmentClassId, false);
        if (auto* metadata = dynamic_cast<TZorvikAttachmentInterface*>(attachment)) {
            for (TColorChannel ch : ButtonOrder) {
                TZorvikMetadataInterface*& m = fMetadata[TColorMergeLayers::Index(ch)];
                if (!m) continue;
                // the attachment owns it from here on, also when storing fails
                TZorvikMetadataInterface* handed = std::exchange(m, nullptr);
                metadata->SetMetadata(ComponentName(ch), handed);
            }
            // Once, after all states are in, so that they are encoded together.
            metadata->Encode();
        }
    }
    fLayers.EndMerge();
    // Frees the states that were not handed over, as when there was no output or no fitting
    // attachment.
    FreeMetadata();
    UpdateState();
    ShowCompleted(fAlert, LoadResString(SSnapMergeCompleted), output);
}

void TSnapMerge::HandleImageChange(TZorvikCameraInterface*) { UpdateState(); }

void TSnapMerge::HandleImageFrame(TZorvikCameraInterface*, TArray Frame, TFrameContext FrameContext, bool& Handled) {
    TColorChannel ch = ccWhite;
    // Frames another handler took, or that no colour button asked for, are left untouched with
    // Handled as it was.
    if (Handled || !IsColorButton(FrameContext.CallContext, ch)) return;
    // The frame and its camera state are the merge's from here on: the camera
    // frees neither, whatever happens next.
    Handled = true;
    // Frees the camera state if the merge throws. It is released to AddMetadata only after the
    // frame has become a layer; the frame needs no such guard, as AcceptLayer frees it on failure.
    std::unique_ptr<TZorvikMetadataInterface> metadata(FrameContext.Metadata);
    try {
        MergeNewFrame(Frame, ch);
        AddMetadata(metadata.release(), ch);
    } catch (...) {
        // A refused frame must not throw out of the camera's event, so the exception goes to the
        // main thread's handler.
        HandleMainThreadException(std::current_exception());
    }
}

// Called for every agent removed; only the one with the output's serial matters. Everything is
// reset before the signal, so listeners already see a merge that has ended.
void TSnapMerge::HandleRemoveAgent(TAgentInterface* Agent) {
    if (!Agent || fLayers.Output() <= 0 || Agent->Serial() != fLayers.Output()) return;
    fLayers.EndMerge();
    FreeMetadata();
    UpdateState();
    SignalRemoveAgent();
}

// Compares addresses: each colour has its own entry in fContexts, and no other context can equal
// one of them. Ch is changed only when a match is found.
bool TSnapMerge::IsColorButton(TObject* Context, TColorChannel& Ch) const {
    if (!Context) return false;
    for (TColorChannel c : ButtonOrder)
        if (Context == &fContexts[TColorMergeLayers::Index(c)]) {
            Ch = c;
            return true;
        }
    return false;
}

// Sends no sender, unlike SignalUpdate, so handlers must not use the argument.
void TSnapMerge::SignalRemoveAgent() { FOnRemoveAgent.Send(nullptr); }

void TSnapMerge::SignalUpdate() { FOnUpdate.Send(this); }

// Min and Max are set only when true is returned. The limits are those of the live view of the
// system's active camera, not of Camera(), and equalizing turns them off.
bool TSnapMerge::GetDisplayLimits(std::int64_t& Min, std::int64_t& Max) const {
    if (MergeEqualize() || !System()) return false;
    TZorvikCameraInterface* camera = System()->ActiveCamera();
    TZorvikLiveViewInterface* live = camera ? camera->LiveView() : nullptr;
    if (!live || !live->UseDisplayLimits()) return false;
    Min = live->DisplayMin();
    Max = live->DisplayMax();
    return true;
}

// ---------------------------------------------------------------------------

TStaticMerge::TStaticMerge(QAction* bRed, QAction* bGreen, QAction* bBlue, QAction* bWhite, QAction* bFinish)
    : fFinishBtn(bFinish) {
    fButtons[TColorMergeLayers::Index(ccRed)] = bRed;
    fButtons[TColorMergeLayers::Index(ccGreen)] = bGreen;
    fButtons[TColorMergeLayers::Index(ccBlue)] = bBlue;
    fButtons[TColorMergeLayers::Index(ccWhite)] = bWhite;
    // No camera has to be bound here, so the buttons are connected at once and stay so until the
    // destructor.
    AddEvents();
    fAgents = ServerAgents();
    if (fAgents) fAgents->OnRemoveAgent()->Add(this, &TStaticMerge::HandleRemoveAgent);
    UpdateState();
}

TStaticMerge::~TStaticMerge() {
    // Unsubscribes only while the server still has the same list; after the server has gone,
    // fAgents points at a list that no longer exists.
    if (fAgents && ServerAgents() == fAgents) fAgents->OnRemoveAgent()->Remove(this, &TStaticMerge::HandleRemoveAgent);
    RemoveEvents();
    FreeLayers();
}

void TStaticMerge::AddEvents() {
    // Keeps a repeated call from connecting the buttons twice, which would merge the image two
    // times for one click.
    RemoveEvents();
    for (TColorChannel ch : ButtonOrder)
        ConnectButton(fConnections, fButtons[TColorMergeLayers::Index(ch)], [this, ch] { ColorBtnClick(ch); });
    ConnectButton(fConnections, fFinishBtn, [this] { FinishBtnClick(); });
}

void TStaticMerge::RemoveEvents() {
    for (const QMetaObject::Connection& c : fConnections) QObject::disconnect(c);
    fConnections.clear();
}

void TStaticMerge::UpdateState() {
    // The colour buttons are never disabled here; ColorBtnClick does nothing when no usable image
    // is active.
    if (fFinishBtn) fFinishBtn->setEnabled(fLayers.Merging());
}

// Min and Max are the display range of the source, applied to this colour's overlay. The state is
// refreshed only for a new output, because Merging does not change when a layer is added to an
// existing one.
void TStaticMerge::MergeNewFrame(TArray Frame, TColorChannel Ch, std::int64_t Min, std::int64_t Max) {
    if (TAgentInterface* output = fLayers.AcceptLayer(Frame, Ch)) {
        fLayers.MergeInto(output);
        if (output->Displayed()) BringToFront(output->Form());
        ShowMergedChannel(output, Ch, Min, Max);
    } else if (fLayers.CreateOutput(Ch, StaticMergeName, Min, Max)) {
        UpdateState();
    }
}

void TStaticMerge::ColorBtnClick(TColorChannel Ch) {
    TAgentListInterface* agents = ServerAgents();
    TAgentInterface* active = agents ? agents->ActiveImage() : nullptr;
    TImageAgentInterface* source = ImageOf(active);
    if (!source) return;
    const TArray image = source->Image();
    if (image.IsNullOrFree()) return;
    // AcceptLayer would refuse a stack as well, but only after all its frames had been copied.
    if (image.FrameCount() > 1) throw EColorError(12);
    std::int64_t lo = 0, hi = 0;
    // a document without a window has no display range to give
    if (TArrayViewerInterface* viewer = source->Viewer()) {
        const TDisplayMode mode = viewer->Mode();
        lo = mode.FMin.GetAsInteger();
        hi = mode.FMax.GetAsInteger();
    }
    // The merge takes over its frame, reduces it to one colour and frees it later, so it gets a
    // copy and the source document keeps its pixels.
    MergeNewFrame(image.DupCopy(), Ch, lo, hi);
}

void TStaticMerge::FinishBtnClick() {
    TAgentInterface* output = fLayers.OutputAgent();
    if (!output) return;
    // The output was looked up before this, since EndMerge forgets its serial; the alert below
    // still needs the document's name.
    fLayers.EndMerge();
    UpdateState();
    ShowCompleted(fAlert, LoadResString(SStaticMergeCompleted), output);
}

void TStaticMerge::HandleRemoveAgent(TAgentInterface* Agent) {
    // The serial is above 0 only while there is an output, so removals after the end of a merge
    // are ignored.
    if (!Agent || fLayers.Output() <= 0 || Agent->Serial() != fLayers.Output()) return;
    fLayers.EndMerge();
    UpdateState();
}
