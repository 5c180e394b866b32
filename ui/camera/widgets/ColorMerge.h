#pragma once
// Colour merge: one colour image built from up to four grey layers, red, green,
// blue and white (a monochrome background), taken one at a time and merged at
// once into an output document, which gains a channel with every layer.
//
// - TSnapMerge ("Snap and Merge") snaps each layer with the bound camera (it
//   follows the active camera): a colour button asks for a still with the snap
//   profile, the frame becomes that colour's layer together with the camera
//   state recorded with it, and "Finish Merge" stores the camera states in the
//   output document under "Red", "Green", "Blue" and "White".
// - TStaticMerge ("Merge Color") takes each layer from a copy of the active
//   image document, into a document named after its automatic name with
//   " [RGBW]"; no camera and no camera state are involved.
//
// The buttons are QActions that the merge serves but does not own (any may be
// none); it must go before them. Each merge is Idle (no output document, no
// layers, no camera states) or Merging (it made the output document, which is
// still open). The first accepted layer makes the output document; a further
// layer of a colour replaces the earlier one and the image is merged again.
// Finish, or closing the output document, ends the merge; the document then
// is an ordinary one, left open and modified.
//
// Ownership: a frame handed to MergeNewFrame is the merge's from that moment,
// whatever happens: it becomes the layer without a copy, or it is freed when
// it is refused. The caller never frees it afterwards.
//
// A refused layer (EColorError: 11 not 8- or 16-bit unsigned integers, 12 more
// than one frame, 13 not the sample type and size of the other layers taken
// or of the output document's image, also when the user resized or converted
// that image, 10 an output document whose image is no longer a colour image)
// changes no layer, camera state or output document. Refusals of snaps and of the static
// commands reach the user through HandleMainThreadException.
//
// Main thread only.

#include <QMetaObject>

#include <array>
#include <cstdint>
#include <vector>

#include "core/ArrayDefs.h"
#include "core/EventClasses.h"
#include "core/LazyEvents.h"
#include "core/TypeDefs.h"
#include "display/DisplayModes.h"
#include "ui/camera/AssistControls.h"

class QAction;
class TAgentInterface;
class TAgentListInterface;
class TAlertWindowManager;

// What both merges hold: the four layers and the output document.
class TColorMergeLayers {
public:
    TColorMergeLayers() = default;
    TColorMergeLayers(const TColorMergeLayers&) = delete;
    TColorMergeLayers& operator=(const TColorMergeLayers&) = delete;
    ~TColorMergeLayers() { FreeLayers(); }

    // The layer of a colour (ccWhite, ccRed, ccGreen, ccBlue), Null when that
    // colour has not been taken in this merge.
    const TArray& Layer(TColorChannel Ch) const { return fLayers[Index(Ch)]; }
    void FreeLayers();
    // The output document, found by its serial number; nil without one or
    // when it no longer exists.
    TAgentInterface* OutputAgent() const;
    NativeInt Output() const { return fOutput; }
    bool Merging() const { return fMerging; }

    // Takes Frame over and makes it the layer Ch (see the header's comment):
    // checks it, starts from no layers without an output document, and
    // reduces a colour frame to the colour's channel. Answers the output
    // document, or nil when there is none yet.
    TAgentInterface* AcceptLayer(TArray Frame, TColorChannel Ch);
    // Merges the layers into the output document's image and hands the image
    // back to it, so that its views refresh.
    void MergeInto(TAgentInterface* Output);
    // Whether Frame fits the output document's image: the same four sizes,
    // sample type and channel count. False without an output document.
    bool CanMergeFrame(const TArray& Frame) const;
    // Whether Frame has the four sizes and the sample type of the layers
    // taken, leaving out the layer of Ch (the one it would replace).
    bool FitsLayers(const TArray& Frame, TColorChannel Ch) const;
    // A zero-sized description of the output image made from the first
    // allocated layer (red, green, blue, white): dtColor8 or dtColor16 of its
    // x and y size, one frame; Null without layers.
    TArray OutputTemplate() const;
    // Makes the output document from the layers, with its automatic name
    // (NameFormat, when not empty, renames it with "%s" as that name), shows
    // it and marks it modified; channel Ch of its viewer then shows Min to Max
    // when Min < Max. Nil, and no merge, when there are no layers or no
    // document could be made.
    TAgentInterface* CreateOutput(TColorChannel Ch, const std::string& NameFormat, std::int64_t Min,
                                  std::int64_t Max);
    // Ends the merge: no output document, no layers.
    void EndMerge();

    static std::size_t Index(TColorChannel Ch) { return static_cast<std::size_t>(Ch) & 3; }

private:
    std::array<TArray, 4> fLayers{};  // by TColorChannel
    NativeInt fOutput = 0;
    bool fMerging = false;
};

// Shows channel Ch of the document's viewer in overlay mode from Min to Max,
// when the document is shown and Min < Max.
void ShowMergedChannel(TAgentInterface* Agent, TColorChannel Ch, std::int64_t Min, std::int64_t Max);

// ---------------------------------------------------------------------------

class TSnapMerge : public TAssistControl {
public:
    // Buttons in the order red, green, blue, white, Finish; SnapProfile the
    // parameter profile of the snaps.
    TSnapMerge(QAction* bRed, QAction* bGreen, QAction* bBlue, QAction* bWhite, QAction* bFinish,
               std::int32_t ASnapProfile);
    ~TSnapMerge() override;
    // The program's snap-and-merge object: the first one made, until it goes;
    // none before.
    static TSnapMerge* Instance();

    // Where "Snap and Merge completed" is shown; none shows nothing.
    TAlertWindowManager* Alert() const { return fAlert; }
    void SetAlert(TAlertWindowManager* Value) { fAlert = Value; }
    // The profile of the snaps (the binding's own profile is not used by them).
    std::int32_t SnapProfile() const { return fSnapProfile; }
    void SetSnapProfile(std::int32_t Value) { fSnapProfile = Value; }
    bool Merging() const { return fLayers.Merging(); }
    TAgentInterface* OutputAgent() const { return fLayers.OutputAgent(); }
    const TArray& Layer(TColorChannel Ch) const { return fLayers.Layer(Ch); }
    // The camera state held for a colour, or none.
    TZorvikMetadataInterface* Metadata(TColorChannel Ch) const { return fMetadata[TColorMergeLayers::Index(Ch)]; }
    // The capture context of a colour's snaps (what AcquireImage is given).
    TObject* CaptureContext(TColorChannel Ch) { return &fContexts[TColorMergeLayers::Index(Ch)]; }

    virtual void FreeLayers() { fLayers.FreeLayers(); }
    virtual void FreeMetadata();
    // Takes Frame over as the layer Ch and merges (also for the live view,
    // with its own frames); the colour's camera state is freed with the layer
    // it replaces. The display range of the live view is given to the new
    // channel. Raises EColorError on a refusal.
    virtual void MergeNewFrame(TArray Frame, TColorChannel Ch);
    // Takes Data over as the camera state of Ch, freeing the one held; nil does nothing.
    virtual void AddMetadata(TZorvikMetadataInterface* Data, TColorChannel Ch);
    // Enables any set of buttons (none skipped): the colours while the bound
    // camera is open and not acquiring, Finish when that holds and a merge runs.
    virtual void UpdateControlSet(QAction* bRed, QAction* bGreen, QAction* bBlue, QAction* bWhite, QAction* bFinish);
    virtual void SyncControls();
    // Finish, as the Finish button does.
    virtual void FinishMerge() { FinishBtnClick(); }

    // Sent after every update of the enabled states.
    TObjectEvents* OnUpdate() { return FOnUpdate.Get(); }
    // Sent with no document when the merge ends because its output went.
    TAgentEvents* OnRemoveAgent() { return FOnRemoveAgent.Get(); }

protected:
    void UpdateControl() override;
    void ReleaseControl() override;
    void UpdateState() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    // The buttons follow: no camera is bound any more.
    void HandleShutdown(TZorvikSystemInterface* Sender) override;

    // A colour button: asks the bound, open camera for a still.
    virtual void ColorBtnClick(TColorChannel Ch);
    virtual void FinishBtnClick();
    virtual void HandleImageChange(TZorvikCameraInterface* Sender);
    virtual void HandleImageFrame(TZorvikCameraInterface* Sender, TArray Frame, TFrameContext FrameContext,
                                  bool& Handled);
    virtual void HandleRemoveAgent(TAgentInterface* Agent);
    // Whether Context is the capture context of a colour, and which.
    virtual bool IsColorButton(TObject* Context, TColorChannel& Ch) const;
    virtual void SignalRemoveAgent();
    virtual void SignalUpdate();
    // The live view's display range, when it uses display limits and
    // MergeEqualize is off.
    virtual bool GetDisplayLimits(std::int64_t& Min, std::int64_t& Max) const;

private:
    void Disconnect();

    std::array<QAction*, 4> fButtons;  // by TColorChannel
    QAction* fFinishBtn;
    TAlertWindowManager* fAlert = nullptr;
    TColorMergeLayers fLayers;
    std::int32_t fSnapProfile;
    std::array<TZorvikMetadataInterface*, 4> fMetadata{};  // by TColorChannel, owned
    std::array<TObject, 4> fContexts;                      // by TColorChannel
    std::vector<QMetaObject::Connection> fConnections;
    TAgentListInterface* fAgents = nullptr;  // whose OnRemoveAgent is followed
    TLazyEvents<TAgentEvents> FOnRemoveAgent;
    TLazyEvents<TObjectEvents> FOnUpdate;
};

// ---------------------------------------------------------------------------

class TStaticMerge : public TObject {
public:
    TStaticMerge(QAction* bRed, QAction* bGreen, QAction* bBlue, QAction* bWhite, QAction* bFinish);
    ~TStaticMerge() override;

    // Where "Static merge completed" is shown; none shows nothing.
    TAlertWindowManager* Alert() const { return fAlert; }
    void SetAlert(TAlertWindowManager* Value) { fAlert = Value; }
    bool Merging() const { return fLayers.Merging(); }
    TAgentInterface* OutputAgent() const { return fLayers.OutputAgent(); }
    const TArray& Layer(TColorChannel Ch) const { return fLayers.Layer(Ch); }

    virtual void FreeLayers() { fLayers.FreeLayers(); }
    // Takes Frame over as the layer Ch and merges; Min to Max (when Min < Max)
    // is the display range of the new channel. Raises EColorError on a refusal.
    virtual void MergeNewFrame(TArray Frame, TColorChannel Ch, std::int64_t Min, std::int64_t Max);

    // The command of a colour: a copy of the active image document's image
    // becomes the layer, with that document's display range.
    virtual void ColorBtnClick(TColorChannel Ch);
    virtual void FinishBtnClick();

protected:
    virtual void AddEvents();
    virtual void RemoveEvents();
    // Finish is enabled exactly while a merge runs.
    virtual void UpdateState();
    virtual void HandleRemoveAgent(TAgentInterface* Agent);

private:
    std::array<QAction*, 4> fButtons;  // by TColorChannel
    QAction* fFinishBtn;
    TAlertWindowManager* fAlert = nullptr;
    TColorMergeLayers fLayers;
    std::vector<QMetaObject::Connection> fConnections;
    TAgentListInterface* fAgents = nullptr;
};
