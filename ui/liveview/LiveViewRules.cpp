/*
 * Ties one camera's live view to a window. Clicks are written to the camera's live-view interface,
 * and its change events come back to handlers that repaint the window through fSurface. Frames
 * enter at HandleFrame, which serves waiting capture requests first and then, when the update
 * timer allows, refreshes image, limits and instruments. Start subscribes to the system and binds
 * the active camera; binding swaps camera, parameter pointers and subscriptions in a fixed order,
 * since the handlers rely on those pointers. The region, colour-balance and line tools pause live
 * view while they are dragged and resume it at the end.
 */
#include "ui/liveview/LiveViewRules.h"
#include "ui/liveview/LiveViewTexts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "camera/acquisition/CaptureDocument.h"
#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/FrameSettings.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "core/AppSettings.h"
#include "core/ChordData.h"
#include "core/EventClasses.h"
#include "core/ServerInterfaces.h"
#include "core/ServerDefs.h"
#include "display/ArrayViewerInterface.h"
#include "display/LineProfiles.h"
#include "display/Tints.h"
#include "documents/Attachments.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SLiveViewCameraCaption, "Live View (%s)");
RESOURCE_STRING(SPausedForAutoExpose, "Paused for Auto Exposure Calculation");
RESOURCE_STRING(SPausedForImage, "Paused for Image Capture");
RESOURCE_STRING(SCameraNotResponding, "The camera does not respond: check its cable and power supply");
RESOURCE_STRING(SCameraGoneSnapTitle, "The camera is not responding");
RESOURCE_STRING(SCameraGoneSnapText,
                "The camera %s does not respond, so nothing was taken. Check its cable and power supply: the live "
                "view starts again when the camera is back.");
RESOURCE_STRING(SRegionOffSensorTitle, "The region is not on the sensor");
RESOURCE_STRING(SRegionOffSensorText,
                "No part of the region lies on this camera's sensor at its binning. Live View goes on with the "
                "full frame: draw the region again to capture it.");
RESOURCE_STRING(SFieldOfViewFullFrame, "Full Frame");
RESOURCE_STRING(SFieldOfViewROI, "ROI");
RESOURCE_STRING(SFieldOfViewStream, "Stream");
RESOURCE_STRING(SFieldOfViewZoom, "Zoom (%d%%)");
RESOURCE_STRING(SHistogramROI, "Histogram (ROI)");
RESOURCE_STRING(SHistogramStream, "Histogram (Stream)");
RESOURCE_STRING(SStatisticsFullFrame, "Statistics (Full Frame)");
RESOURCE_STRING(SStatisticsROI, "Statistics (ROI)");
RESOURCE_STRING(SStatisticsStream, "Statistics (Stream)");

// The sensor-size parameters, present only when the camera reports them.
constexpr TGUID SerialSizeID = GuidConstant("{E8014C1F-07FA-47D3-8249-0F38FC2AA769}");
constexpr TGUID ParallelSizeID = GuidConstant("{7ADBD063-F3FF-4A4F-9F65-5DD4E4231E94}");

// Finds a parameter by identity and checks its class at run time. A null camera, a camera without
// parameters, an absent parameter and one of another class all give nullptr, so a caller has a
// single result to test.
template <class K>
K* FindParamOf(TZorvikCameraInterface* Camera, const TGUID& Id) {
    TZorvikParamsInterface* params = Camera ? Camera->Params() : nullptr;
    return params ? dynamic_cast<K*>(params->FindParam(Id)) : nullptr;
}

}  // namespace

// The tools are created here and then given to the attachment list as their owner. The raw tool
// pointers are therefore good until fAttachments is reset, and must not be deleted by hand.
TLiveViewRules::TLiveViewRules(TLiveViewSurface& Surface, TObject* ViewerObject, TArrayViewerInterface* Viewer,
                               const TZorvikClock& Counter)
    : fSurface(Surface), fViewer(Viewer), fUpdateTimer(UpdateInterval, Counter), fClock(Counter) {
    fSystem = TheZorvikSystem;
    fAttachments = std::make_unique<TAttachmentList>(ViewerObject);
    fColorBalanceTool = new TDropper(true);
    fLineProfileTool = new TLineProfile(true);
    fReticleTool = new TCrosshair(true);
    fROIList = new TROIList(true);
    // One region at most: the rules below read ROI(0) and no other.
    fROIList->SetAllowMultiROI(false);
    for (TAttachmentInterface* tool :
         {static_cast<TAttachmentInterface*>(fColorBalanceTool), static_cast<TAttachmentInterface*>(fLineProfileTool),
          static_cast<TAttachmentInterface*>(fReticleTool), static_cast<TAttachmentInterface*>(fROIList)})
        tool->SetOwner(fAttachments.get());  // listed, and shown on the list's viewer
    fColorBalanceTool->OnShapeUpdate()->Add(this, &TLiveViewRules::HandleBalanceShapeUpdate);
    fLineProfileTool->OnShapeUpdate()->Add(this, &TLiveViewRules::HandleLineProfileShapeUpdate);
    fROIList->OnUpdate()->Add(this, &TLiveViewRules::HandleROIUpdate);
    fROIList->OnROISelect()->Add(this, &TLiveViewRules::HandleROISelect);
    // The drag events come from the shared list, not from a single tool, so both pairs of handlers
    // hear each drag. They tell by the sender whether it is theirs.
    fAttachments->OnDragBegin()->Add(this, &TLiveViewRules::HandleROIDragBegin);
    fAttachments->OnDragEnd()->Add(this, &TLiveViewRules::HandleROIDragEnd);
    fAttachments->OnDragBegin()->Add(this, &TLiveViewRules::HandleToolDragBegin);
    fAttachments->OnDragEnd()->Add(this, &TLiveViewRules::HandleToolDragEnd);
}

// Stop goes first, so that camera and system events no longer arrive while the tools are taken
// apart. The tool handlers are removed before the list is reset, because the removal goes through
// tool pointers that the list frees.
TLiveViewRules::~TLiveViewRules() {
    Stop();
    FreeShownArrays();
    fAttachments->OnDragEnd()->Remove(this, &TLiveViewRules::HandleToolDragEnd);
    fAttachments->OnDragBegin()->Remove(this, &TLiveViewRules::HandleToolDragBegin);
    fAttachments->OnDragEnd()->Remove(this, &TLiveViewRules::HandleROIDragEnd);
    fAttachments->OnDragBegin()->Remove(this, &TLiveViewRules::HandleROIDragBegin);
    fROIList->OnROISelect()->Remove(this, &TLiveViewRules::HandleROISelect);
    fROIList->OnUpdate()->Remove(this, &TLiveViewRules::HandleROIUpdate);
    fLineProfileTool->OnShapeUpdate()->Remove(this, &TLiveViewRules::HandleLineProfileShapeUpdate);
    fColorBalanceTool->OnShapeUpdate()->Remove(this, &TLiveViewRules::HandleBalanceShapeUpdate);
    // the list frees its members
    fAttachments.reset();
}

void TLiveViewRules::Start() {
    // A second Start must not get further than this, or the system's event lists would hold the
    // handlers twice.
    if (fStarted) return;
    fStarted = true;
    SubscribeSystemEvents();
    fTrackActiveCamera = true;
    fProfile = LiveProfile;
    if (TheApplicationServer && !fPercentilesSubscribed) {
        TheApplicationServer->OnPercentiles()->Add(this, &TLiveViewRules::HandlePercentiles);
        fPercentilesSubscribed = true;
    }
    // Shown once by hand, because HandlePercentiles brings later changes and not the values in
    // force now.
    fSurface.ShowStatisticsPercentiles(LoPercentF(), HiPercentF());
    // Without a system or an active camera this binds null, and the refresh then puts the window
    // into its closed state.
    BindCamera(fSystem ? fSystem->ActiveCamera() : nullptr);
    UpdateCaption();
}

// Undoes the subscriptions of Start. Each of the three unsubscribe steps also sets the pointers it
// worked on to null, so running one again, as after a system shutdown, finds nothing left to
// remove.
void TLiveViewRules::Stop() {
    if (!fStarted) return;
    fStarted = false;
    if (fPercentilesSubscribed && TheApplicationServer)
        TheApplicationServer->OnPercentiles()->Remove(this, &TLiveViewRules::HandlePercentiles);
    fPercentilesSubscribed = false;
    UnsubscribeParamEvents();
    UnsubscribeCameraEvents();
    UnsubscribeSystemEvents();
}

// ---- Binding -------------------------------------------------------------------

TZorvikLiveViewInterface* TLiveViewRules::OpenLiveView() const {
    // The click and show methods start from this pointer. Null means that no camera is open or
    // that it has no live view, and they then leave everything as it is.
    return CameraOpen() ? fCamera->LiveView() : nullptr;
}

// Swaps the bound camera. Old subscriptions are dropped while fCamera and the parameter pointers
// still name the old camera. The new ones are added last: BindCameraParams writes the capture
// region, and that write must not come back through HandleCaptureRegionChange.
void TLiveViewRules::BindCamera(TZorvikCameraInterface* ACamera) {
    // Binding the same camera again changes nothing, but null always goes on, so that binding no
    // camera still refreshes the window.
    if (ACamera && ACamera == fCamera) return;
    // Read before UnsubscribeCameraEvents, which sets fCamera to null.
    const bool before = fCamera != nullptr;
    UnsubscribeParamEvents();
    UnsubscribeCameraEvents();
    fCamera = ACamera;
    BindCameraParams();
    if (before) ClearInstruments();  // the last camera's frame is no frame of this one
    RefreshFromCamera();
    SubscribeCameraEvents();
    SubscribeParamEvents();
}

// Looks up the followed parameters and the sensor's size, then resets the capture region.
// UnsubscribeParamEvents has to run before it: that call nulls the parameter pointers, so the
// early return for a camera that is not open leaves them null and not pointing at old parameters.
void TLiveViewRules::BindCameraParams() {
    if (!CameraOpen()) return;
    fReadoutParam = FindParamOf<TZorvikParamReadout>(fCamera, TZorvikParams::ReadoutID);
    fROIParam = FindParamOf<TZorvikParamCaptureRegion>(fCamera, TZorvikParamCaptureRegion::Identity);
    fBinningParam = FindParamOf<TZorvikParamBinning>(fCamera, TZorvikParamBinning::Identity);
    fColorOutputParam = FindParamOf<TZorvikParamColorOutput>(fCamera, TZorvikParamColorOutput::Identity);
    fColorCamera = IsColorCapable(fCamera->Params());
    // The sensor from its two size parameters; a camera that lacks either
    // gives the sensor of the live profile's frame settings, and with neither
    // the sensor stays unknown (no ROI can be drawn).
    auto* serial = FindParamOf<TZorvikParamInteger>(fCamera, SerialSizeID);
    auto* parallel = FindParamOf<TZorvikParamInteger>(fCamera, ParallelSizeID);
    fCCD = TROI::Null();
    // A size outside 1 .. 65536 counts as missing, and one bad size is enough to turn to the frame
    // settings for both.
    if (serial && parallel && serial->GetValue(0) > 0 && parallel->GetValue(0) > 0 &&
        serial->GetValue(0) <= 65536 && parallel->GetValue(0) <= 65536) {
        fCCD = TROI::Create(std::int32_t(serial->GetValue(0)), std::int32_t(parallel->GetValue(0)));
    } else {
        // (the frame settings give an unknown sensor as one pixel at 0, 0)
        TROI sensor = GetFrameSettings(fCamera->Params(), LiveProfile, fkImage).SensorROI;
        if (!sensor.Same(TROI::Null())) {
            // fCCD is kept without the live profile's binning; SensorRegionUnder puts the live
            // binning on a copy when it needs it.
            sensor.ResetBinning();
            fCCD = sensor;
        }
    }
    fROI = TROI::Null();
    if (fROIParam) {
        // A newly bound or opened camera begins with the full frame. A box still in the ROI list
        // is then handed over as the region but left unselected, so it takes a new selection to
        // use it.
        fROIParam->SetValue(LiveProfile, 0);
        ApplyROIListToCamera();
    }
}

// Turns a box drawn on the live image into a region of the sensor, or a null region when no part
// of it can be used. Drag end, binning change and rebinding share it, so one box gives the same
// region by each of these ways.
TROI TLiveViewRules::SensorRegionUnder(const TRect& Drawn) const {
    // The live image is the sensor at the live binning: a box on it covers
    // binning times as many sensor pixels.
    TROI binned = fCCD;
    if (fCamera && fCamera->Params())
        binned.SetBinning(GetFrameSettings(fCamera->Params(), LiveProfile, fkImage).SensorROI.GetBinning());
    // A zero in either direction is replaced before the binned size is worked out from it.
    if (binned.sBin == 0 || binned.pBin == 0) binned.ResetBinning();
    // A box partly off the image (its part left or above it) keeps the part on it.
    TRect drawn = Drawn;
    // On an image 1000 pixels wide a box from -50 to 120 keeps 0 .. 120. One from 1100 to 1200
    // becomes 1100 .. 1000, with left beyond right, and is refused below.
    drawn.Left = std::max(drawn.Left, 0);
    drawn.Top = std::max(drawn.Top, 0);
    const TSize image = binned.GetBinnedSize();
    drawn.Right = std::min(drawn.Right, image.cx);
    drawn.Bottom = std::min(drawn.Bottom, image.cy);
    if (drawn.Left >= drawn.Right || drawn.Top >= drawn.Bottom) return TROI::Null();  // none of it on the image
    TROI region = binned.TranslateRectToROI(drawn);
    region.ResetBinning();  // the capture takes the binning of its profile
    TROI sensor = fCCD;
    sensor.ResetBinning();
    if (!SensorPartOf(region, sensor)) return TROI::Null();
    return region;
}

void TLiveViewRules::ApplyROIListToCamera() {
    // Without a known sensor a box cannot be placed, so the region is left alone.
    if (!fROIParam || fROIList->Count() == 0 || fCCD.IsNull()) return;
    // fROI mirrors the region handed to the parameter, and the two are set side by side here and
    // in the drag, update and binning code. HandleROISelect and HandleCaptureRegionChange judge by
    // fROI whether the box can be used.
    fROI = SensorRegionUnder(fROIList->ROI(0));
    fROIParam->SetROI(fROI);
    fROIList->SetSelected(-1);
}

// Brings the whole window in line with the bound camera. It runs on binding, opening, closing,
// deletion and shutdown, so fCamera may be null here; what follows the early return relies on an
// open camera.
void TLiveViewRules::RefreshFromCamera() {
    const bool open = CameraOpen();
    fSurface.EnableOptionItems(open);
    // a closed camera's tool draws nothing: it is let go until the camera opens again
    ShowTool(open && fCamera->LiveView() ? fCamera->LiveView()->ToolSelection() : tsNone);
    if (!open) {
        ClearInstruments();  // the instruments of a camera that is gone
        return;
    }
    fSurface.StoreShownPanels();
    ShowFieldOfView();
    ShowIntensityScaling();
    ShowTint();
    // the other two overlays too, so that a camera bound with them on shows them
    ShowSaturation();
    ShowReticle();
    // True builds the history's series anew, because their number depends on whether this camera
    // has colour. Later option changes pass false and leave the series and their points alone.
    ApplyInstrumentOptions(true);
    ApplyHistogramOptions();
}

void TLiveViewRules::UpdateCaption() {
    // The name is added to tell cameras apart, so with exactly one camera the plain caption is
    // enough. After a shutdown fSystem is null and the plain caption is used as well.
    if (!fCamera || !fSystem || fSystem->Cameras().size() == 1 || !fSystem->ActiveCamera()) {
        fSurface.ShowCaption(LoadResString(SLiveViewCaption));
        return;
    }
    fSurface.ShowCaption(Format(LoadResString(SLiveViewCameraCaption), {fSystem->ActiveCamera()->DisplayName()}));
}

void TLiveViewRules::RefreshTexts() {
    UpdateCaption();
    ShowFieldOfView();
    ShowIntensityScaling();
    // fPauseNotice points to the resource string and not to its loaded text, so the notice can be
    // loaded again here.
    if (fPauseNotice && fCamera) ShowPauseNotice(fCamera, *fPauseNotice);
}

void TLiveViewRules::DisableLiveView() {
    if (TZorvikLiveViewInterface* liveView = OpenLiveView()) liveView->SetEnabled(false);
}

// ---- Subscriptions -----------------------------------------------------------------

void TLiveViewRules::SubscribeSystemEvents() {
    if (!fSystem) return;
    fSystem->OnShutdown()->Add(this, &TLiveViewRules::HandleSystemShutdown);
    fSystem->OnCameraDeleting()->Add(this, &TLiveViewRules::HandleCameraDeleting);
    fSystem->OnActiveCameraChange()->Add(this, &TLiveViewRules::HandleActiveCameraChange);
}

void TLiveViewRules::UnsubscribeSystemEvents() {
    if (!fSystem) return;
    fSystem->OnActiveCameraChange()->Remove(this, &TLiveViewRules::HandleActiveCameraChange);
    fSystem->OnCameraDeleting()->Remove(this, &TLiveViewRules::HandleCameraDeleting);
    fSystem->OnShutdown()->Remove(this, &TLiveViewRules::HandleSystemShutdown);
    // Null marks the system as let go: a second call returns at once, and HandleActiveCameraChange
    // binds nothing more.
    fSystem = nullptr;
}

// One table for both directions: Add subscribes, otherwise the same handlers are removed. A new
// camera event belongs in this list, so that it cannot be subscribed without also being removed.
void TLiveViewRules::CameraListsOf(TZorvikCameraInterface* C, bool Add) {
    using R = TLiveViewRules;
    // Both parameters are auto because the event lists carry handlers of different signatures;
    // each call below makes its own version.
    auto on = [this, Add](auto* List, auto Member) {
        if (Add)
            List->Add(this, Member);
        else
            List->Remove(this, Member);
    };
    on(C->OnOpen(), &R::HandleCameraOpen);
    on(C->OnClosing(), &R::HandleCameraClosing);
    on(C->OnAutoExposeChange(), &R::HandleAutoExposeChange);
    on(C->OnImageChange(), &R::HandleImageChange);
    on(C->OnMovieChange(), &R::HandleMovieChange);
    on(C->OnMovie(), &R::HandleMovie);
    TZorvikLiveViewInterface* lv = C->LiveView();
    // A camera without a live view keeps just the six camera events above.
    if (!lv) return;
    on(lv->OnEnabledChange(), &R::HandleEnabledChange);
    on(lv->OnFrame(), &R::HandleFrame);
    on(lv->OnFrameDemand(), &R::HandleFrameDemand);
    on(lv->OnLayoutChange(), &R::HandleLayoutChange);
    on(lv->OnInstrumentChange(), &R::HandleInstrumentChange);
    on(lv->OnHistogramOptionChange(), &R::HandleHistogramOptionChange);
    on(lv->OnStatisticsOptionChange(), &R::HandleInstrumentOptionChange);
    on(lv->OnLineProfileOptionChange(), &R::HandleInstrumentOptionChange);
    on(lv->OnFrameRateHistoryOptionChange(), &R::HandleNoChange);
    on(lv->OnStatisticsHistoryOptionChange(), &R::HandleInstrumentOptionChange);
    on(lv->OnStatusBarOptionChange(), &R::HandleStatusBarOptionChange);
    on(lv->OnFieldOfViewChange(), &R::HandleFieldOfViewChange);
    // Scaling mode and scaling option together decide the panel titles, so both events lead to the
    // same handler.
    on(lv->OnIntensityScalingChange(), &R::HandleIntensityScalingChange);
    on(lv->OnAutoScalingOptionChange(), &R::HandleIntensityScalingChange);
    on(lv->OnSaturationEnabledChange(), &R::HandleSaturationChange);
    on(lv->OnSaturationColorChange(), &R::HandleSaturationChange);
    on(lv->OnSaturationThresholdChange(), &R::HandleNoChange);
    on(lv->OnTintEnabledChange(), &R::HandleTintChange);
    on(lv->OnTintColorChange(), &R::HandleTintChange);
    on(lv->OnReticleEnabledChange(), &R::HandleReticleChange);
    on(lv->OnReticleColorChange(), &R::HandleReticleChange);
    on(lv->OnToolSelectionChange(), &R::HandleToolSelectionChange);
}

void TLiveViewRules::SubscribeCameraEvents() {
    if (fCamera) CameraListsOf(fCamera, true);
}

void TLiveViewRules::UnsubscribeCameraEvents() {
    if (fCamera) CameraListsOf(fCamera, false);
    // Unsubscribing is also unbinding: whoever needs the camera afterwards has to have read it
    // before, and BindCamera sets the new one after this call.
    fCamera = nullptr;
}

void TLiveViewRules::SubscribeParamEvents() {
    if (fROIParam) fROIParam->OnChange()->Add(this, &TLiveViewRules::HandleCaptureRegionChange);
    if (fBinningParam) fBinningParam->OnChange()->Add(this, &TLiveViewRules::HandleBinningChange);
    if (fColorOutputParam) fColorOutputParam->OnChange()->Add(this, &TLiveViewRules::HandleColorOutputChange);
}

void TLiveViewRules::UnsubscribeParamEvents() {
    if (fROIParam) fROIParam->OnChange()->Remove(this, &TLiveViewRules::HandleCaptureRegionChange);
    if (fBinningParam) fBinningParam->OnChange()->Remove(this, &TLiveViewRules::HandleBinningChange);
    if (fColorOutputParam) fColorOutputParam->OnChange()->Remove(this, &TLiveViewRules::HandleColorOutputChange);
    // The readout parameter has no handler here, but it is looked up with the others and so is
    // dropped with them. A pointer kept longer could outlive the camera it came from.
    fReadoutParam = nullptr;
    fROIParam = nullptr;
    fBinningParam = nullptr;
    fColorOutputParam = nullptr;
}

// ---- System and camera handlers ------------------------------------------------------

void TLiveViewRules::HandleSystemShutdown(TZorvikSystemInterface*) {
    // Everything is let go while the camera and the system can still be reached. The refresh after
    // it finds no camera, lets the tool go and clears the instruments.
    UnsubscribeParamEvents();
    UnsubscribeCameraEvents();
    UnsubscribeSystemEvents();
    RefreshFromCamera();
    UpdateCaption();
}

void TLiveViewRules::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    // Null is tested on its own because fCamera may be null too, and two nulls would match.
    if (!Sender || Sender != fCamera) return;
    UnsubscribeParamEvents();
    UnsubscribeCameraEvents();
    BindCameraParams();
    RefreshFromCamera();
    UpdateCaption();
}

void TLiveViewRules::HandleActiveCameraChange(TZorvikCameraInterface*) {
    // BindCamera returns early for the camera already bound, so a repeated event does no harm. The
    // caption is redone in either case, as it names the active camera and depends on how many
    // there are.
    if (fTrackActiveCamera && fSystem) BindCamera(fSystem->ActiveCamera());
    UpdateCaption();
}

void TLiveViewRules::HandleCameraOpen(TZorvikCameraInterface* Sender) {
    if (Sender != fCamera) return;
    // a parameter subscription still held goes first, so nothing is held twice;
    // the parameters are looked up before the refresh, which shows the tint
    // by the colour-output parameter
    UnsubscribeParamEvents();
    BindCameraParams();
    RefreshFromCamera();
    SubscribeParamEvents();
}

void TLiveViewRules::HandleCameraClosing(TZorvikCameraInterface* Sender) {
    if (Sender != fCamera) return;
    // Only the parameter subscriptions go. The camera's own events stay, or its next opening would
    // pass unnoticed.
    UnsubscribeParamEvents();
    BindCameraParams();
    RefreshFromCamera();
    ShowTool(tsNone);  // a drag begun on the closing camera ends here
}

void TLiveViewRules::ShowPauseNotice(TZorvikCameraInterface* Sender, const TResourceString& Text) {
    if (Sender != fCamera || !fCamera) return;
    // Remembered before the two cases part, so that RefreshTexts can repeat the notice in either.
    // For a camera that is gone the waiting requests are dropped, but the last snap and publish
    // commands are kept, because the two buttons repeat them.
    fPauseNotice = &Text;
    // a camera gone away shows why its image stands still until it is back
    if (fCamera->Removed()) {
        // what was asked of the frames that stopped is not taken later
        fRequests = TCaptureRequests{{}, {}, {}, {}, {}, {}, {}, nullptr, fRequests.LastSnapCommand,
                                     fRequests.LastPublishCommand};
        fSurface.ShowActivity(true, LoadResString(SCameraNotResponding));
        // no frame comes: no rate is shown for it
        fSurface.ShowStatusText(sboCameraFrameRate, std::string());
        fSurface.ShowStatusText(sboDisplayFrameRate, std::string());
        return;
    }
    // The notice follows csAcquiring, so a change event that comes when the acquisition is over
    // turns it off again.
    fSurface.ShowActivity(fCamera->States().Contains(csAcquiring), LoadResString(Text));
}

void TLiveViewRules::HandleAutoExposeChange(TZorvikCameraInterface* Sender) {
    ShowPauseNotice(Sender, SPausedForAutoExpose);
}

void TLiveViewRules::HandleImageChange(TZorvikCameraInterface* Sender) {
    ShowPauseNotice(Sender, SPausedForImage);
}

void TLiveViewRules::HandleMovieChange(TZorvikCameraInterface* Sender) {
    ShowPauseNotice(Sender, SPausedForMovie);
}

// A movie the window's Acquire Movie asked for goes the way of the MOVIE tab's.
void TLiveViewRules::HandleMovie(TZorvikCameraInterface* Sender, TArray Frame, TFrameContext FrameContext,
                                 bool& Handled) {
    if (Sender == fCamera) fServing.ServeMovie(Sender, Frame, FrameContext, Handled);
}

void TLiveViewRules::HandleEnabledChange(TZorvikCameraInterface*) {
    // frames after a pause say nothing of the camera's rate before it
    fLastFrameTicks = -1;
    // A tick of -1 stands for no earlier frame. The next frame then gets an interval of 0, and
    // HandleFrameDemand goes on asking for histograms until a second frame gives a real interval.
    fFrameInterval = 0;
    UpdateCaption();
}

void TLiveViewRules::HandleLayoutChange(TZorvikCameraInterface* Sender) {
    if (OnLayoutChange) OnLayoutChange(Sender);
}

void TLiveViewRules::HandleInstrumentOptionChange(TZorvikCameraInterface*) {
    if (CameraOpen()) ApplyInstrumentOptions(false);
}

// ---- Instruments and status bar -------------------------------------------------------

void TLiveViewRules::InstrumentCheckChange(TLiveViewInstrument Instrument, bool Checked) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv || Instrument == instStream) return;
    // The set is read, changed in one member and written back, so the other panels keep their
    // state. The status-bar and histogram options are changed in the same way.
    TLiveViewInstruments set = lv->Instruments();
    if (Checked)
        set.Include(Instrument);
    else
        set.Exclude(Instrument);
    lv->SetInstruments(set);
}

void TLiveViewRules::InstrumentPanelShownChange(TLiveViewInstrument Instrument, bool Shown) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv || Instrument == instStream) return;
    InstrumentCheckChange(Instrument, Shown);
    // The tool goes with its panel. Were it kept, the next drag of a line would open the closed
    // panel again in HandleToolDragEnd.
    if (Instrument == instLineProfile && !Shown && lv->ToolSelection() == tsLineProfile)
        lv->SetToolSelection(tsNone);
}

void TLiveViewRules::HandleInstrumentChange(TZorvikCameraInterface*) {
    // Asks for the live view directly and not through OpenLiveView, so a change of the panels is
    // shown while the camera is not open too.
    if (!fCamera || !fCamera->LiveView()) return;
    fSurface.ShowInstruments(fCamera->LiveView()->Instruments());
}

TLiveViewStatusBarOptions TLiveViewRules::StatusBarPopup() const {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    return lv ? lv->StatusBarOptions() : TLiveViewStatusBarOptions();
}

void TLiveViewRules::StatusBarButtonClick(TLiveViewStatusBarOption Option, bool Down) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    TLiveViewStatusBarOptions set = lv->StatusBarOptions();
    if (Down)
        set.Include(Option);
    else
        set.Exclude(Option);
    lv->SetStatusBarOptions(set);
}

void TLiveViewRules::HandleStatusBarOptionChange(TZorvikCameraInterface*) {
    if (!fCamera || !fCamera->LiveView()) return;
    fSurface.ShowStatusBarOptions(fCamera->LiveView()->StatusBarOptions());
}

// ---- Field of view --------------------------------------------------------------------

std::string TLiveViewRules::FieldOfViewText(TLiveViewFieldOfView FieldOfView, std::int32_t Zoom) {
    switch (FieldOfView) {
        case fovFullFrame: return LoadResString(SFieldOfViewFullFrame);
        case fovROI: return LoadResString(SFieldOfViewROI);
        case fovStream: return LoadResString(SFieldOfViewStream);
        // The double percent sign in the resource gives a single one: a zoom of 150 reads "Zoom
        // (150%)".
        case fovManual: return Format(LoadResString(SFieldOfViewZoom), {Zoom});
    }
    // Reached by a value outside the enumeration, which gives an empty text.
    return {};
}

void TLiveViewRules::FieldOfViewClick(TLiveViewFieldOfView Value) {
    if (TZorvikLiveViewInterface* lv = OpenLiveView()) lv->SetFieldOfView(Value);
}

void TLiveViewRules::HandleFieldOfViewChange(TZorvikCameraInterface*) {
    ShowFieldOfView();
    ApplyFieldOfView();
}

void TLiveViewRules::ShowFieldOfView() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    const TLiveViewFieldOfView fov = lv->FieldOfView();
    fSurface.ShowFieldOfView(fov, FieldOfViewText(fov, fSurface.ViewZoom()));
}

void TLiveViewRules::ApplyFieldOfView() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    auto fullFrame = [&] {
        fSurface.ViewAutoZoom();
        // The zoom tool and a fitted view exclude each other: choosing the tool makes the field of
        // view manual in HandleToolSelectionChange, so a return to the full frame has to drop it.
        if (lv->ToolSelection() == tsZoom) lv->SetToolSelection(tsNone);
    };
    auto roiView = [&] {
        // Without a box there is nothing to zoom to, and the ROI view shows the full frame.
        if (fROIList->Count() > 0)
            fSurface.ViewZoomToRect(fROIList->ROI(0));
        else
            fullFrame();
    };
    switch (lv->FieldOfView()) {
        case fovFullFrame: fullFrame(); break;
        case fovROI: roiView(); break;
        case fovStream:
            // The stream is the region just when the live profile's capture region is 1. Any other
            // value, or a camera without that parameter, shows the full frame.
            if (fROIParam && fROIParam->GetValue(LiveProfile) == 1)
                roiView();
            else
                fullFrame();
            break;
        case fovManual:
            // No zoom is set for the manual view: the factor stays as it is, and the user gets the
            // zoom tool and the focus to change it.
            if (fViewer) fViewer->SetTool(ZoomToolId);
            fSurface.FocusView();
            break;
    }
}

void TLiveViewRules::HandleViewerResize() {
    // A view fitted to the old size no longer fits after a resize, so the present choice is
    // applied again.
    if (CameraOpen()) ApplyFieldOfView();
}

void TLiveViewRules::HandleViewerZoom(TObject*) {
    if (CameraOpen()) ShowFieldOfView();
}

void TLiveViewRules::HandleViewerExit() {
    if (fViewer) fViewer->SetTool(TGUID());
    // Reads the live view without asking whether the camera is open, so the selection is also
    // reset on a closed camera.
    if (TZorvikLiveViewInterface* lv = fCamera ? fCamera->LiveView() : nullptr) lv->SetToolSelection(tsNone);
}

// ---- Intensity scaling ------------------------------------------------------------------

void TLiveViewRules::IntensityScalingClick(TLiveViewIntensityScaling Value) {
    if (TZorvikLiveViewInterface* lv = OpenLiveView()) lv->SetIntensityScaling(Value);
}

void TLiveViewRules::AutoScalingClick(TLiveViewAutoScalingOption Value) {
    if (TZorvikLiveViewInterface* lv = OpenLiveView()) lv->SetAutoScalingOption(Value);
}

void TLiveViewRules::HandleIntensityScalingChange(TZorvikCameraInterface*) { ShowIntensityScaling(); }

void TLiveViewRules::ShowIntensityScaling() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    // The titles are filled under automatic scaling, by the chosen option. Manual scaling hands
    // the surface two empty strings.
    std::string histogram, statistics;
    if (lv->IntensityScaling() == isAutomatic) {
        switch (lv->AutoScalingOption()) {
            case asoFullFrame:
                histogram = LoadResString(SHistogramFullFrame);
                statistics = LoadResString(SStatisticsFullFrame);
                break;
            case asoROI:
                histogram = LoadResString(SHistogramROI);
                statistics = LoadResString(SStatisticsROI);
                break;
            case asoStream:
                histogram = LoadResString(SHistogramStream);
                statistics = LoadResString(SStatisticsStream);
                break;
        }
    }
    fSurface.ShowIntensityScaling(lv->IntensityScaling(), lv->AutoScalingOption(), histogram, statistics);
}

// ---- Tools ------------------------------------------------------------------------------

void TLiveViewRules::ToolClick(TLiveViewToolSelection Tool, bool Down) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    // the ROI tool is refused while the sensor is not known
    if (Tool == tsRegion && Down && !ROIDrawingAllowed()) {
        // The click may have pushed the button down already; showing the selection still in force
        // puts it back.
        fSurface.ShowToolSelection(lv->ToolSelection());
        return;
    }
    // The live view holds one tool, so choosing another replaces it, and a button going up means
    // no tool at all.
    lv->SetToolSelection(Tool == tsNone || !Down ? tsNone : Tool);
}

void TLiveViewRules::HandleToolSelectionChange(TZorvikCameraInterface*) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    // The tool really shown comes back: a region tool refused for want of a sensor is tsNone here,
    // whatever the live view holds.
    const TLiveViewToolSelection tool = ShowTool(lv->ToolSelection());
    // The counterpart of ApplyFieldOfView, which drops the zoom tool when the view returns to the
    // full frame.
    if (tool == tsZoom) lv->SetFieldOfView(fovManual);
    fSurface.FocusView();
}

// Shows a tool on the window's buttons and in the viewer together, so the two do not drift apart.
// A refused region tool is shown as none without changing the live view's own selection. With no
// viewer the buttons alone are set.
TLiveViewToolSelection TLiveViewRules::ShowTool(TLiveViewToolSelection Tool) {
    TLiveViewToolSelection tool = Tool;
    if (tool == tsRegion && !ROIDrawingAllowed()) tool = tsNone;
    fSurface.ShowToolSelection(tool);
    if (fViewer) {
        switch (tool) {
            case tsRegion: fViewer->SetTool(TROIList::ClassGuid()); break;
            case tsZoom: fViewer->SetTool(ZoomToolId); break;
            case tsLineProfile: fViewer->SetTool(TLineProfile::ClassGuid()); break;
            case tsColorBalance: fViewer->SetTool(TDropper::ClassGuid()); break;
            case tsNone: fViewer->SetTool(TGUID()); break;
        }
    }
    return tool;
}

// ---- Overlays ------------------------------------------------------------------------------

void TLiveViewRules::OverlayClick(TOverlay Overlay, bool Down) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    switch (Overlay) {
        case ovSaturation: lv->SetSaturationEnabled(Down); break;
        case ovTint: lv->SetTintEnabled(Down); break;
        case ovReticle: lv->SetReticleEnabled(Down); break;
    }
}

void TLiveViewRules::OverlayColorClick(TOverlay Overlay, TColor Color) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    switch (Overlay) {
        case ovSaturation:
            // Choosing a colour also switches the overlay on, here and in the two cases below. The
            // colour is set first, so the overlay comes up in the new colour and not for a moment
            // in the old one.
            lv->SetSaturationColor(Color);
            lv->SetSaturationEnabled(true);
            break;
        case ovTint:
            lv->SetTintColor(Color);
            lv->SetTintEnabled(true);
            break;
        case ovReticle:
            lv->SetReticleColor(Color);
            lv->SetReticleEnabled(true);
            break;
    }
}

TColor TLiveViewRules::OverlayColor(TOverlay Overlay) const {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return ColorNone;
    switch (Overlay) {
        case ovSaturation: return lv->SaturationColor();
        case ovTint: return lv->TintColor();
        case ovReticle: return lv->ReticleColor();
    }
    return ColorNone;
}

void TLiveViewRules::HandleSaturationChange(TZorvikCameraInterface*) { ShowSaturation(); }
void TLiveViewRules::HandleTintChange(TZorvikCameraInterface*) { ShowTint(); }
void TLiveViewRules::HandleReticleChange(TZorvikCameraInterface*) { ShowReticle(); }

void TLiveViewRules::ShowSaturation() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    fSurface.ShowSaturation(lv->SaturationEnabled(), lv->SaturationColor());
}

void TLiveViewRules::ShowTint() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    // A tint needs a stream that is not colour; a camera without the colour-output parameter
    // counts as such. The live view's own tint setting is not touched, so a tint hidden by colour
    // output returns when the output changes back.
    const bool available = !fColorOutputParam || fColorOutputParam->GetValue(LiveProfile) != coColor;
    const bool on = available && lv->TintEnabled();
    const TColor color = on ? lv->TintColor() : ColorNone;
    // Records what the surface was last told, the final true marking the record as filled.
    // ShowTintOnFrame compares against it.
    fTintShown = {available, on, color, true};
    fSurface.ShowTint(available, on, color);
}

void TLiveViewRules::ShowReticle() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    fSurface.ShowReticleButton(lv->ReticleEnabled());
    // The cross is drawn by the tool and not by the surface, which gets the button state alone.
    // Its colour is set before it is enabled.
    fReticleTool->SetColor(lv->ReticleColor());
    fReticleTool->SetEnabled(lv->ReticleEnabled());
}

// ---- ROI and capture region ------------------------------------------------------------------

bool TLiveViewRules::OwnROIList(TAttachmentInterface* Sender) const {
    // Guards the ROI handlers. The drag events come from the shared list for other tools too,
    // hence the comparison of the sender. A true result also promises that fROIParam is set, which
    // the handlers then use without another test.
    return CameraOpen() && fROIParam && Sender == static_cast<TAttachmentInterface*>(fROIList);
}

// 0 asks for the full frame and 1 for the region last given through SetROI. A change made here is
// also heard by HandleCaptureRegionChange, which brings the list's selection into line.
void TLiveViewRules::WriteCaptureRegion(std::uint32_t Value) {
    if (fROIParam) fROIParam->SetValue(LiveProfile, Value);
}

void TLiveViewRules::SetLiveViewEnabled(bool Value) {
    if (TZorvikLiveViewInterface* lv = OpenLiveView()) lv->SetEnabled(Value);
}

void TLiveViewRules::HandleROIDragBegin(TAttachmentInterface* Sender) {
    if (!OwnROIList(Sender)) return;
    // Kept for comparison at the drag's end, which is how a mere click is told from a changed box.
    fRegionsBeforeDrag = fROIList->List();
    SetLiveViewEnabled(false);
    // While this is set, HandleROISelect and HandleROIUpdate ignore what the list reports, so a
    // half-drawn box does not rewrite the capture region. HandleROIDragEnd does that once.
    fUpdatingROI = true;
}

void TLiveViewRules::HandleROIDragEnd(TAttachmentInterface* Sender) {
    if (!OwnROIList(Sender)) return;
    // Cleared before the early return below, or a click would leave the list's later selections
    // ignored.
    fUpdatingROI = false;
    if (fROIList->List() == fRegionsBeforeDrag) {
        // a click or a drag of no size: the region, the capture region and
        // the tool stay as they were
        SetLiveViewEnabled(true);
        return;
    }
    if (TZorvikLiveViewInterface* lv = OpenLiveView()) lv->SetToolSelection(tsNone);
    std::uint32_t value = 0;
    if (fROIList->Count() > 0 && !fCCD.IsNull()) {
        fROI = SensorRegionUnder(fROIList->ROI(0));
        // The region reaches the parameter before WriteCaptureRegion asks for it with 1; the other
        // way round would ask for the region from before.
        fROIParam->SetROI(fROI);
        // A box with no part on the sensor leaves fROI null, and the full frame is asked for.
        value = fROI.IsNull() ? 0 : 1;
    } else {
        fROI = TROI::Null();
        fROIParam->SetROI(fROI);
    }
    WriteCaptureRegion(value);
    ApplyFieldOfView();
    // Live view resumes last, when region, capture value and view are settled, so it starts with
    // the new settings.
    SetLiveViewEnabled(true);
}

void TLiveViewRules::HandleROISelect(TAttachmentInterface* Sender, NativeInt Index) {
    if (!OwnROIList(Sender) || fUpdatingROI) return;
    // Index -1 means that no box is selected and gives the full frame. Selecting the box asks for
    // its region, but only if that region lies on the sensor; with a null fROI the parameter is
    // left as it is.
    if (Index == -1)
        WriteCaptureRegion(0);
    else if (Index == 0 && !fROI.IsNull())
        WriteCaptureRegion(1);
    ApplyFieldOfView();
}

void TLiveViewRules::HandleROIUpdate(TAttachmentInterface* Sender) {
    if (!OwnROIList(Sender) || fUpdatingROI) return;
    // The full frame is asked for before the region is emptied, so the parameter does not stand at
    // 1 with a null region. Outside a drag a changed box thus switches the region off until it is
    // selected again.
    WriteCaptureRegion(0);
    if (fROIList->Count() == 0) {
        fROI = TROI::Null();
        fROIParam->SetROI(fROI);
    }
    ApplyFieldOfView();
}

void TLiveViewRules::HandleCaptureRegionChange(TZorvikParamInterface* Sender, std::int32_t iProfile) {
    // Hears changes of the capture region whether they were made here or elsewhere. Those of other
    // profiles do not concern the live image.
    if (iProfile != fProfile || !CameraOpen() || !fROIParam ||
        Sender != static_cast<TZorvikParamInterface*>(fROIParam))
        return;
    const std::uint32_t value = fROIParam->GetValue(LiveProfile);
    if (value == 1 && fROIList->Count() > 0 && fROI.IsNull()) {
        // The box no longer lies on the image (a binning changed since, a
        // camera with a smaller sensor): the region is refused, and live view
        // goes on with the full frame.
        TTaskDialog dialog = CreateZorvikTaskDialog();
        dialog.Title = LoadResString(SRegionOffSensorTitle);
        dialog.Text = LoadResString(SRegionOffSensorText);
        ExecuteTaskDialog(dialog);
        WriteCaptureRegion(0);
        // Nothing more is done for the refused value; the write of 0 is a change of its own, and
        // the selection and a restart belong to that one.
        return;
    }
    // The reverse of HandleROISelect: there the selection sets the value, here the value sets the
    // selection.
    if (value == 0)
        fROIList->SetSelected(-1);
    else if (value == 1 && fROIList->Count() > 0)
        fROIList->SetSelected(0);
    RestartRefusedLiveView();
}

void TLiveViewRules::RestartRefusedLiveView() {
    // A live view whose start the driver refused (its button still down, no
    // frames) starts again with the region now chosen; a running one restarts
    // by itself with its next frame.
    TZorvikLiveViewInterface* lv = OpenLiveView();
    // Left alone are a live view that is switched off, one that is running, a camera busy
    // acquiring and one that is gone. What remains is a button that is down with no frames coming.
    if (!lv || !lv->Enabled() || fCamera->IsLive() || fCamera->IsAcquiring() || fCamera->Removed()) return;
    // Enabled still reads true after the refused start, so it goes through false first to make the
    // second write a change.
    lv->SetEnabled(false);  // not live: nothing to stop
    try {
        lv->SetEnabled(true);
    } catch (const EZorvik& e) {
        e.Show();
    }
}

void TLiveViewRules::HandleBinningChange(TZorvikParamInterface*, std::int32_t iProfile) {
    if (iProfile != fProfile) return;
    // The region is switched off before it is worked out again, so the old region is not used at
    // the new binning. The box stays in the list and can be selected again.
    WriteCaptureRegion(0);
    // The box stays where it is on the live image, whose pixels now cover
    // another part of the sensor: the region asked for again is the one under it.
    if (fROIParam && fROIList->Count() > 0 && !fCCD.IsNull()) {
        // A box 100 pixels wide covers 200 sensor pixels at a binning of 2 and 400 at a binning of
        // 4.
        fROI = SensorRegionUnder(fROIList->ROI(0));
        fROIParam->SetROI(fROI);
    }
}

void TLiveViewRules::HandleColorOutputChange(TZorvikParamInterface*, std::int32_t iProfile) {
    // The colour output decides whether a tint is available, so the tint button follows it.
    if (iProfile == fProfile) ShowTint();
}

// ---- Colour balance and line profile tools ----------------------------------------------------

void TLiveViewRules::HandleBalanceShapeUpdate(TAttachmentInterface* Sender, TPoint P1, TPoint P2, TShiftState Keys) {
    if (!CameraOpen() || Sender != static_cast<TAttachmentInterface*>(fColorBalanceTool)) return;
    fBalanceP1 = P1;
    fBalanceP2 = P2;
    // Ctrl held at one update of the drag is enough: the flag stays set until HandleToolDragEnd
    // takes it. The points are merely kept here, and the balance is worked out at the drag's end.
    if (Keys.Contains(ssCtrl)) fDisplayBalance = true;
}

void TLiveViewRules::HandleLineProfileShapeUpdate(TAttachmentInterface* Sender, TPoint P1, TPoint P2, TShiftState) {
    if (!CameraOpen() || Sender != static_cast<TAttachmentInterface*>(fLineProfileTool)) return;
    // a line of no length is only a drag's, whose end decides (TLineToolDrag)
    if (P1 == P2 && !fLineDrag.Active()) return;
    fLineProfileP1 = P1;
    fLineProfileP2 = P2;
}

// End writes through its references. After a click the two points hold the earlier line again, and
// its true result has that line given back to the tool. With a line from (10,10) to (50,10), a
// click at (30,30) leaves (10,10) to (50,10). With no earlier line both points are equal, and the
// curve is cleared.
void TLiveViewRules::KeepLineAfterDrag() {
    // the drag's line came with the tool's last shape update
    if (fLineDrag.End(fLineProfileP1, fLineProfileP2)) fLineProfileTool->Execute(fLineProfileP1, fLineProfileP2, {});
    if (fLineProfileP1 == fLineProfileP2) fSurface.ShowLineProfile({});  // no line: no curve
}

void TLiveViewRules::HandleToolDragBegin(TAttachmentInterface* Sender) {
    if (!CameraOpen()) return;
    if (Sender != static_cast<TAttachmentInterface*>(fColorBalanceTool) &&
        Sender != static_cast<TAttachmentInterface*>(fLineProfileTool))
        return;
    // Taken before the drag's first shape update overwrites the two points. From now on Active()
    // is true, so updates of no length are let through as well.
    if (Sender == static_cast<TAttachmentInterface*>(fLineProfileTool)) fLineDrag.Begin(fLineProfileP1, fLineProfileP2);
    // Paused, the live image no longer changes under the drag. The view keeps
    // painting: its updates held, it would not show the circle or line being
    // drawn either.
    SetLiveViewEnabled(false);
}

void TLiveViewRules::HandleToolDragEnd(TAttachmentInterface* Sender) {
    if (!CameraOpen()) return;
    if (Sender == static_cast<TAttachmentInterface*>(fColorBalanceTool)) {
        // Taken and cleared before the balance is asked for, so that Ctrl held in this drag does
        // not carry over into the next, even if the call below throws.
        const bool display = fDisplayBalance;
        fDisplayBalance = false;
        // a circle of no size balances nothing
        if (!(fBalanceP1 == fBalanceP2)) {
            TChordTable patch;
            CircleToChords(patch, fBalanceP1, fBalanceP2);
            // the camera takes the patch's chords over
            fCamera->BalanceColorOnPatch(patch, display);
        }
        SetLiveViewEnabled(true);
    } else if (Sender == static_cast<TAttachmentInterface*>(fLineProfileTool)) {
        KeepLineAfterDrag();
        TZorvikLiveViewInterface* lv = OpenLiveView();
        // A line with length opens the profile panel if it was closed. After a click the earlier
        // line counts, as KeepLineAfterDrag has put it back.
        if (lv && !(fLineProfileP1 == fLineProfileP2)) {
            TLiveViewInstruments set = lv->Instruments();
            set.Include(instLineProfile);
            lv->SetInstruments(set);
        }
        // Pairs with the pause in HandleToolDragBegin, as in the branch above. Other senders were
        // not paused there and are not resumed here.
        SetLiveViewEnabled(true);
    }
}

// ---- Frames ------------------------------------------------------------------------------------

void TLiveViewRules::HandleFrame(TZorvikCameraInterface* Sender, const TLiveViewPayload& Payload, bool&) {
    // Handled stays false: the window keeps copies only.
    if (Sender != fCamera || !fSurface.FrameShown()) return;
    // The interval is measured with the same clock as the update timer, so HandleFrameDemand can
    // compare it with the time left to the deadline. The first frame after a pause has no interval
    // and gets 0.
    const std::int64_t now = fClock.Ticks();
    fFrameInterval = fLastFrameTicks >= 0 ? now - fLastFrameTicks : 0;
    fLastFrameTicks = now;
    ApplyColorCalibration(Payload);
    // Before the timer is asked: a snap is served by the next frame with pixels and does not wait
    // for the next display update.
    ServeRequests(Payload);
    ShowTintOnFrame();
    // The display update shows the frame's histograms: a frame handed on
    // without them (nobody asked, see HandleFrameDemand) waits for the next.
    // A frame asked for as the one expected at the deadline is shown even when
    // it comes a little early, so that no frame is counted for nothing.
    const std::int64_t lead = std::exchange(fDemandLead, 0);
    // The histograms are tested first, so the timer is not asked about a frame that could not be
    // shown anyway.
    if (!Payload.Histograms || !fUpdateTimer.Expired(lead)) return;
    // Has to be the first update: it sets the shown image, fColorStream and fFrameCount, and the
    // statistics, line profile and frame rates below read them.
    UpdateLiveImage(Payload);
    UpdateDisplayLimits(Payload);
    TZorvikLiveViewInterface* lv = OpenLiveView();
    // Panel and statistics get the same histogram. It is a reference into Payload, so it must not
    // be kept beyond this call.
    const TZorvikMultiChannelHistogram& h =
        lv ? InstrumentHistogram(Payload, lv->IntensityScaling(), lv->AutoScalingOption()) : Payload.SensorHistogram;
    fSurface.ShowHistogram(h, h.GetChannelCount() > 1 && Payload.SensorData == sdColor);
    UpdateStatistics(Payload, h);
    UpdateLineProfile(Payload);
    UpdateFrameRates(Payload);
    fSurface.ShowStatusText(sboRegionOfInterest, ROISizeText(Payload.StreamImage));
    fSurface.ShowBalanceTools(Payload.SensorData == sdColor);
}

void TLiveViewRules::HandleFrameDemand(TZorvikCameraInterface* Sender, bool& Histograms) {
    // Asked right after a frame (often right after an update): the next frame
    // comes about one frame interval from now, so it is wanted when the update
    // is due by then. A camera slower than the updates has every frame shown,
    // a faster one only the frame that reaches the deadline.
    // Until two frames have come the camera's rate is not known: the next one
    // is wanted, as the first is.
    fDemandLead = 0;
    if (Sender != fCamera || !fSurface.FrameShown()) return;
    if (fUpdateTimer.Due() || fFrameInterval <= 0) {
        Histograms = true;
    } else if (fUpdateTimer.DueWithin(fFrameInterval)) {
        // With frames 40 ms apart and 25 ms left, the next frame is expected after the deadline
        // and is asked for with its histograms. With 100 ms left it is not, and is passed over for
        // the display.
        Histograms = true;
        // HandleFrame passes this lead to the timer, so that the frame still counts if it comes
        // somewhat early. It is used for one frame and then cleared.
        fDemandLead = fFrameInterval;
    }
}

void TLiveViewRules::ApplyColorCalibration(const TLiveViewPayload& Payload) {
    // Runs for each frame that is handled, and returns here unless the frame carries a request to
    // recalibrate.
    if (!Payload.ColorPatch.Recalibrate || !fCamera || !fCamera->Params()) return;
    auto* param = dynamic_cast<TZorvikParamColorCalibration*>(
        fCamera->Params()->FindParam(TZorvikParamColorCalibration::Identity));
    if (!param || !param->ManualValue()) return;
    // The frame's balance is stored before the profile is switched to manual, so the switch does
    // not bring up an older manual balance.
    param->ManualValue()->SetBalance(Payload.Frame.Color.Balance);
    param->SetToManual(LiveProfile);
}

namespace {
// Brings a shown array to a frame's array: the bytes copied when the shape is
// the same, else a new array of the frame's shape holding the frame's pixels
// (never a zero-filled one) handed on through Show before the old one goes.
template <typename TShow>
void UpdateShownArray(TArray& Shown, const TArray& Frame, TShow Show) {
    switch (ShownArrayUpdate(Shown, Frame)) {
        case TShownArrayUpdate::Keep:
            return;
        case TShownArrayUpdate::Copy:
            // The shapes are equal, so the bytes go into the buffer the surface already has, and
            // false tells it that the array is the same one.
            std::memcpy(Shown.Data(), Frame.Data(), std::size_t(Frame.DataSize()));
            Show(Shown, false);
            return;
        case TShownArrayUpdate::Allocate: {
            TArray made = Frame.DupCopy();
            try {
                // Should Show throw, the new copy is freed and Shown still holds the old array. On
                // success the old one is freed only after this call, since until then the surface
                // may still be drawing from it.
                Show(made, true);
            } catch (...) {
                made.FreeAndNull();
                throw;
            }
            Shown.FreeAndNull();
            Shown = made;
            return;
        }
    }
}
}  // namespace

void TLiveViewRules::UpdateLiveImage(const TLiveViewPayload& Payload) {
    UpdateShownArray(fLiveViewImage, Payload.SensorImage,
                     [this](const TArray& A, bool NewArray) { fSurface.ShowLiveImage(A, NewArray); });
    // a mask that is not enabled leaves the last one as it was
    if (Payload.PixelMask.Enabled)
        UpdateShownArray(fLiveViewMask, Payload.PixelMask.Mask,
                         [this](const TArray& A, bool NewArray) { fSurface.ShowLiveMask(A, NewArray); });
    // Kept for use between frames: the pixel text under the cursor and the per-channel statistics
    // rows depend on it.
    fColorStream = Payload.SensorData == sdColor;
    // Counts the frames shown, not those the camera delivered. The number is the x value of the
    // statistics and frame-rate histories.
    ++fFrameCount;
    if (fSystem)
        fSurface.ShowViewGamma(DisplayGammaPercent(fColorStream, *fSystem).value_or(0));
}

void TLiveViewRules::FreeShownArrays() {
    // The shown arrays are copies made by UpdateShownArray and belong to this object, so they are
    // freed by hand; a null array stands for nothing shown.
    fLiveViewImage.FreeAndNull();
    fLiveViewMask.FreeAndNull();
}

void TLiveViewRules::UpdateDisplayLimits(const TLiveViewPayload& Payload) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    if (lv->IntensityScaling() == isAutomatic) {
        ApplyAutoDisplayLimits(Payload, lv->AutoScalingOption());
    } else if (fFirstView) {
        // Manual scaling leaves the limits to the user, except that the first frame shown under it
        // takes them once from the full frame, so that there is something to start from.
        ApplyAutoDisplayLimits(Payload, asoFullFrame);
        fFirstView = false;
    }
}

void TLiveViewRules::ApplyAutoDisplayLimits(const TLiveViewPayload& Payload, TLiveViewAutoScalingOption Option) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    // fLimits is the one record from which the histogram lines, the image's range and the live
    // view's minimum and maximum are set together. With the lock, Low is 0 and High stays at its
    // percentile.
    fLimits = AutoDisplayLimits(Payload, Option, lv->HistogramOptions().Contains(hoXLockAtZero));
    fSurface.PlaceHistogramLimits(fLimits);
    fSurface.ShowDisplayRange(fLimits);
    lv->SetDisplayMin(fLimits.Low);
    lv->SetDisplayMax(fLimits.High);
}

void TLiveViewRules::UpdateFrameRates(const TLiveViewPayload& Payload) {
    // The camera rate is capped by exposure and readout, and the display rate by the capped camera
    // rate. A measured 70 fps with a 20 ms exposure reads "50.0 fps", and the status bar and the
    // history get the same two numbers.
    const std::int32_t c = ShownCameraRate(Payload.CameraFrameRate, Payload.Frame.ExposureTime, Payload.ReadoutTime);
    const std::int32_t d = ShownDisplayRate(c, Payload.DisplayFrameRate);
    fSurface.ShowStatusText(sboCameraFrameRate, FrameRateText(c));
    fSurface.ShowStatusText(sboDisplayFrameRate, FrameRateText(d));
    fSurface.ShowFrameRates(fFrameCount, c, d);
}

void TLiveViewRules::HandleViewerCursor(std::int32_t x, std::int32_t y, bool FromOwnView) {
    if (!CameraOpen() || fLiveViewImage.IsNullOrFree() || !FromOwnView) return;
    // Off the image the text is cleared, so the last pixel's value does not stay behind.
    if (!fLiveViewImage.Contains(TPoint{x, y})) {
        fSurface.ShowStatusText(sboPixelIntensity, std::string());
        return;
    }
    // Read from the shown copy and not from the camera, so the value matches the picture on screen
    // and can be read while live view is paused.
    const std::string value = PixelValueText(fLiveViewImage.GetPixel(x, y), fColorStream);
    fSurface.ShowStatusText(sboPixelIntensity, value.empty() ? std::string() : PixelText(x, y, value));
}

void TLiveViewRules::ShowTintOnFrame() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    const bool available = !fColorOutputParam || fColorOutputParam->GetValue(LiveProfile) != coColor;
    const bool on = available && lv->TintEnabled();
    const TColor color = on ? lv->TintColor() : ColorNone;
    // Runs for each handled frame, so the surface is called only when something differs from what
    // it was last told.
    if (fTintShown.Valid && fTintShown.Available == available && fTintShown.Down == on && fTintShown.Color == color)
        return;
    fTintShown = {available, on, color, true};
    fSurface.ShowTint(available, on, color);
}

// ---- Capture requests ----------------------------------------------------------------------------

namespace {
// Clears request flags when it goes, also when serving them raised.
struct TClearOnExit {
    // Three places because a publish request can hold three flags; unused ones stay null and are
    // skipped.
    bool* Flags[3] = {};
    ~TClearOnExit() {
        for (bool* f : Flags)
            if (f) *f = false;
    }
};
}  // namespace

void TLiveViewRules::ServeRequests(const TLiveViewPayload& Payload) {
    // with the camera closed the requests wait; so they do on a frame without
    // streamed pixels, which no document could be made of: a request is kept
    // until a frame serves it
    if (!CameraOpen() || Payload.StreamImage.IsNullOrFree()) return;
    TCaptureRequests& r = fRequests;
    if (r.SnapNextFrame) {
        TClearOnExit clear{{&r.SnapNextFrame}};
        fSurface.ServeSnap(Payload);
    }
    if (r.SnapToFolder || r.SnapToDefaultFolder) {
        TClearOnExit clear{{&r.SnapToFolder, &r.SnapToDefaultFolder}};
        // The flags have to be still set during the call, since they tell the surface which
        // folders are meant. They are cleared when the block is left.
        fSurface.ServeSnapToFolder(Payload, r.SnapToFolder, r.SnapToDefaultFolder);
    }
    if (r.PublishToDesktop || r.PublishToFolder || r.PublishToDefaultFolder) {
        TClearOnExit clear{{&r.PublishToDesktop, &r.PublishToFolder, &r.PublishToDefaultFolder}};
        // The desktop request has no argument of its own: when it stands alone, both folder flags
        // arrive false.
        fSurface.ServePublish(Payload, r.PublishToFolder, r.PublishToDefaultFolder);
    }
    if (r.SnapMergeNextFrame && r.SnapMergeContext) {
        // Unlike the requests above, this one is cleared only when the surface reports that it was
        // served. Otherwise, or when the call throws, it waits for the next frame.
        if (fSurface.ServeSnapMerge(Payload, r.SnapMergeContext)) r.SnapMergeNextFrame = false;
    }
}

bool TLiveViewRules::RefuseWhileGone() {
    // True means that the command is refused and the user has been told. A removed camera sends no
    // frame, so a request set now would go unserved. No camera at all gives false, which is why
    // the callers test CameraOpen first.
    if (!fCamera || !fCamera->Removed()) return false;
    TTaskDialog dialog = CreateZorvikTaskDialog();
    dialog.Title = LoadResString(SCameraGoneSnapTitle);
    dialog.Text = Format(LoadResString(SCameraGoneSnapText), {fCamera->DisplayName()});
    ExecuteTaskDialog(dialog);
    return true;
}

void TLiveViewRules::SnapCommand(TCaptureCommand Command) {
    // Nothing is captured here: a flag is set, and ServeRequests acts on it with the next frame
    // that has pixels. Asking twice before that frame gives one capture.
    if (!CameraOpen() || RefuseWhileGone()) return;
    switch (Command) {
        case ccToDesktop: fRequests.SnapNextFrame = true; break;
        case ccToFolder: fRequests.SnapToFolder = true; break;
        case ccToDefaultFolder: fRequests.SnapToDefaultFolder = true; break;
        // Leaves before the command is remembered, so the button goes on repeating the last
        // command that did something.
        default: return;
    }
    fRequests.LastSnapCommand = Command;
}

void TLiveViewRules::PublishCommand(TCaptureCommand Command) {
    if (!CameraOpen() || RefuseWhileGone()) return;
    switch (Command) {
        case ccToDesktop: fRequests.PublishToDesktop = true; break;
        case ccToFolder: fRequests.PublishToFolder = true; break;
        case ccToDefaultFolder: fRequests.PublishToDefaultFolder = true; break;
        default: return;
    }
    fRequests.LastPublishCommand = Command;
}

void TLiveViewRules::SnapButtonClick() {
    // ccNone means that no snap was chosen yet, and the button then goes to the desktop.
    SnapCommand(fRequests.LastSnapCommand == ccNone ? ccToDesktop : fRequests.LastSnapCommand);
}

void TLiveViewRules::PublishButtonClick() {
    PublishCommand(fRequests.LastPublishCommand == ccNone ? ccToDesktop : fRequests.LastPublishCommand);
}

void TLiveViewRules::SnapMergeClick(TObject* Context) {
    if (!CameraOpen() || !Context || RefuseWhileGone()) return;
    fRequests.SnapMergeNextFrame = true;
    // Kept as a bare pointer until a frame serves the request, so the object has to live that
    // long.
    fRequests.SnapMergeContext = Context;
}

// ---- Histogram ---------------------------------------------------------------------------------------

void TLiveViewRules::HistogramLimitBeginDrag(bool LowerLine) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    // The lock would put the lower line back to 0, so dragging that line gives the lock up.
    // Dragging the upper line leaves it in force.
    if (LowerLine) {
        TLiveViewHistogramOptions options = lv->HistogramOptions();
        if (options.Contains(hoXLockAtZero)) {
            options.Exclude(hoXLockAtZero);
            lv->SetHistogramOptions(options);
        }
    }
    // Under automatic scaling the next frame shown would move the lines away during the drag.
    lv->SetIntensityScaling(isManual);
}

void TLiveViewRules::HistogramLimitEndDrag(double Line1, double Line2) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    fLimits = DraggedLimits(Line1, Line2);
    lv->SetDisplayMin(fLimits.Low);
    lv->SetDisplayMax(fLimits.High);
    fSurface.ShowDisplayRange(fLimits);
}

void TLiveViewRules::HistogramOptionClick(TLiveViewHistogramOption Option, bool On) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    TLiveViewHistogramOptions options = lv->HistogramOptions();
    if (On)
        options.Include(Option);
    else
        options.Exclude(Option);
    lv->SetHistogramOptions(options);
}

void TLiveViewRules::ApplyHistogramOptions() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    const TLiveViewHistogramOptions options = lv->HistogramOptions();
    fSurface.ShowHistogramAxes(options.Contains(hoXLogarithmic), options.Contains(hoYLogarithmic));
    if (options.Contains(hoXLockAtZero)) {
        // The lock takes effect at once and not with the next frame, which under manual scaling
        // would normally leave the limits alone. The upper limit stays.
        fLimits.Low = 0;
        lv->SetDisplayMin(0);
        fSurface.MoveLowerHistogramLimit(0);
    }
}

void TLiveViewRules::HandleHistogramOptionChange(TZorvikCameraInterface*) {
    if (!CameraOpen()) return;
    ApplyHistogramOptions();
    ApplyInstrumentOptions(false);
}

// ---- Statistics, statistics history, line profile ---------------------------------------------

std::int32_t TLiveViewRules::ReadoutBits() const {
    // 0 stands for an unknown depth: no readout parameter, no converter or no speed. The axis
    // rules then ignore "Full Range" and follow the data; with 16 bits they would fix the top at
    // 65536.
    if (!fReadoutParam) return 0;
    TZorvikADCInterface* adc = fReadoutParam->GetValue(fProfile);
    TZorvikSpeedInterface* speed = adc ? adc->Speed() : nullptr;
    return speed ? speed->Bits() : 0;
}

void TLiveViewRules::CreateStatisticsHistorySeries() {
    // Decides between the five intensity series and twenty with red, green and blue.
    fColorCamera = fCamera && fCamera->Params() && IsColorCapable(fCamera->Params());
    fStatisticsHistory.CreateSeries(fColorCamera);
    fSurface.RebuildStatisticsHistory(fStatisticsHistory);
}

void TLiveViewRules::ApplyStatisticsOptions() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    const TLiveViewStatisticsOptions options = lv->StatisticsOptions();
    // Rows per channel need the option and a colour stream; with a grey stream the option stays
    // set but has no effect.
    fSurface.ShowStatisticsRows(options, fColorStream && options.Contains(soPerChannelColor));
}

void TLiveViewRules::ApplyStatisticsHistoryOptions() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    const TLiveViewStatisticsHistoryOptions options = lv->StatisticsHistoryOptions();
    fSurface.ShowStatisticsHistoryOptions(fStatisticsHistory, options, StatisticsHistoryAxis(options, ReadoutBits()));
}

void TLiveViewRules::ApplyLineProfileOptions() {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    fSurface.ShowLineProfileAxis(LineProfileAxis(lv->LineProfileOptions(), ReadoutBits()));
}

void TLiveViewRules::ApplyInstrumentOptions(bool Rebuild) {
    // Before the options are applied, because ApplyStatisticsHistoryOptions hands the series to
    // the surface together with the options that choose among them.
    if (Rebuild) CreateStatisticsHistorySeries();
    ApplyStatisticsOptions();
    ApplyStatisticsHistoryOptions();
    ApplyLineProfileOptions();
    fSurface.ApplyInstrumentOptions(Rebuild);
}

void TLiveViewRules::UpdateStatistics(const TLiveViewPayload& Payload, const TZorvikMultiChannelHistogram& Histogram) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    const bool perChannel = lv && lv->StatisticsOptions().Contains(soPerChannelColor) &&
                            Histogram.GetChannelCount() > 1 && Payload.SensorData == sdColor;
    fSurface.ShowStatistics(Histogram, perChannel);
    // Scrolled turns true once a point was dropped to make room: at the default capacity of 500
    // that begins with the 501st point.
    const bool scrolled = fStatisticsHistory.AddPoints(double(fFrameCount), Histogram);
    fSurface.ShowStatisticsHistory(fStatisticsHistory, scrolled);
}

void TLiveViewRules::ClearInstruments() {
    // An empty histogram stands for no data. The statistics history keeps its points, and the line
    // itself is kept too, so the profile can return with the next frame.
    const TZorvikMultiChannelHistogram none;
    fSurface.ShowHistogram(none, false);
    fSurface.ShowStatistics(none, false);
    fSurface.ShowLineProfile({});
}

void TLiveViewRules::UpdateLineProfile(const TLiveViewPayload& Payload) {
    if (fLineProfileP1 == fLineProfileP2 || fLiveViewImage.IsNullOrFree()) {
        fSurface.ShowLineProfile({});  // no line or no frame: no curve
        return;
    }
    // A line kept through a change of the image's size (binning, a region)
    // gives the profile of its part on the image; one wholly off the image
    // (drawn squeezed onto its edge, with no curve) goes with its panel.
    TPoint p1 = fLineProfileP1, p2 = fLineProfileP2;
    // The cut is made on copies, so the kept line stays whole. On an image 640 pixels wide a level
    // line from x 100 to 900 is profiled up to the right edge, and on a wider image later to its
    // full length.
    if (!LinePartOnImage(p1, p2, fLiveViewImage.XSize(), fLiveViewImage.YSize())) {
        ClearLineProfile();
        return;
    }
    std::vector<TIntArray> samples;
    if (fLiveViewImage.IsColor()) {
        // A colour image gives three arrays even when the stream is grey; LineProfileCurves then
        // makes one curve of them, going by the stream's type.
        samples.resize(3);
        GetColorLineProfile(fLiveViewImage, p1, p2, 0, 0, samples[0], samples[1], samples[2]);
    } else {
        samples.push_back(GetLineProfile(fLiveViewImage, p1, p2, 0, 0));
    }
    // a line that gives no curve (off the image) clears the panel
    fSurface.ShowLineProfile(LineProfileCurves(samples, Payload.SensorData));
}

void TLiveViewRules::ClearLineProfile() {
    // Two equal points mean that there is no line. They are reset before the panel and the tool
    // are let go, so that whatever follows from those changes finds no line.
    fLineProfileP1 = fLineProfileP2 = TPoint{};
    fLineProfileTool->Reset();
    fSurface.ShowLineProfile({});
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    // Written only if the panel is in the set, so that a closed panel causes no needless change.
    // The tool is treated likewise below.
    if (lv->Instruments().Contains(instLineProfile)) {
        TLiveViewInstruments set = lv->Instruments();
        set.Exclude(instLineProfile);
        lv->SetInstruments(set);
    }
    // as when the user closes the panel: the tool is let go with it
    if (lv->ToolSelection() == tsLineProfile) lv->SetToolSelection(tsNone);
}

void TLiveViewRules::StatisticsMenuClick(int Tag) {
    TZorvikLiveViewInterface* lv = OpenLiveView();
    if (!lv) return;
    const TLiveViewStatisticsOptions now = lv->StatisticsOptions();
    const TLiveViewStatisticsOptions next = ToggleStatisticsOption(now, Tag);
    // A tag outside the option set gives the options back unchanged, and nothing is written then.
    if (!(next == now)) lv->SetStatisticsOptions(next);
}

void TLiveViewRules::SetStatisticsHistoryOptions(TLiveViewStatisticsHistoryOptions Options) {
    if (TZorvikLiveViewInterface* lv = OpenLiveView()) lv->SetStatisticsHistoryOptions(Options);
}

void TLiveViewRules::SetLineProfileOptions(TLiveViewLineProfileOptions Options) {
    if (TZorvikLiveViewInterface* lv = OpenLiveView()) lv->SetLineProfileOptions(Options);
}

void TLiveViewRules::HandlePercentiles(TObject*, double PercentLo, double PercentHi) {
    fSurface.ShowStatisticsPercentiles(PercentLo, PercentHi);
}
