#include "camera/acquisition/ZorvikCamera.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "camera/acquisition/ZorvikApplicationUtils.h"
#include "camera/acquisition/ZorvikMoviePreview.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "camera/params/ZorvikPostProcessing.h"
#include "core/AnsiStringUtils.h"
#include "core/RegistryHelper.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SInsufficientLightTitle, "Insufficient light detected");
RESOURCE_STRING(SInsufficientLightText,
                "There isn't enough light reaching the detector for Auto Expose to reliably estimate the required "
                "exposure time.");
RESOURCE_STRING(SInsufficientLightRetry, "Retry after checking the light path");
RESOURCE_STRING(SInsufficientLightRetryHint,
                "1. Check illumination is switched on and the light path is clear.\n"
                "2. Check lens cap is off and aperture is open.");
RESOURCE_STRING(SInsufficientLightIgnore, "Ignore low light level");
RESOURCE_STRING(SInsufficientLightIgnoreHint,
                "Ignore the low light level and estimate the exposure time. The computed exposure time may be very "
                "long.");
RESOURCE_STRING(SInsufficientLightQuit, "Quit Auto Expose");
RESOURCE_STRING(SInsufficientLightQuitHint, "Exit Auto Expose and use the existing exposure time.");

RESOURCE_STRING(SCameraRemovedTitle, "The image capture was ended");
RESOURCE_STRING(SCameraGoneTitle, "The camera is not responding");
RESOURCE_STRING(SCameraGoneText,
                "The camera %s does not respond, so nothing was taken. Check its cable and power supply: the live "
                "view starts again when the camera is back.");
RESOURCE_STRING(SCameraNotClosedTitle, "The camera was not closed");
RESOURCE_STRING(SCameraNotClosedText,
                "The camera driver refused to close the camera %s. Opening it again tries the close once more; if "
                "that fails too, disconnect and reconnect the camera, or restart the program.");
RESOURCE_STRING(SCameraStillOpenText,
                "The camera %s cannot be opened: the camera driver still refuses to close it since its last close. "
                "Disconnect and reconnect the camera, or restart the program.");
RESOURCE_STRING(SCameraRemovedText,
                "The camera %s stopped responding during the capture, so no image was taken. Check its cable and "
                "power supply: the live view starts again when the camera is back.");

// The driver's notices of the camera going and coming back, as messages of
// the presence target.
constexpr std::uint32_t MsgCameraRemoved = 0x501;
constexpr std::uint32_t MsgCameraResumed = 0x502;

// How long after a refusal the driver's notice of a camera gone, which may
// follow the refusal it caused, is looked for before the refusal is shown as
// the driver's error (DecideWhetherGone; nothing waits meanwhile).
constexpr std::uint32_t CameraGoneWaitMs = 250;

constexpr const char* SerialNumberName = "Camera Head Serial Number";
constexpr const char* ValDisplayName = "DisplayName";
constexpr const char* KeyParameters = "Parameters";
constexpr const char* KeyPostProcessing = "Post Processing";

void AppendEscaped(std::string& Out, const std::string& Text) {
    static const char Hex[] = "0123456789ABCDEF";
    for (char c : Text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '%' || c == '?' || u < 32 || u == 127) {
            Out += '%';
            Out += Hex[u >> 4];
            Out += Hex[u & 15];
        } else {
            Out += c;
        }
    }
}

// Shows the driver's error a command met (Error holds an EZorvik).
void ShowZorvikError(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const EZorvik& e) {
        e.Show();
    }
}

// The failure is the driver's refusal of a call (or its word on the
// exposure), which a camera gone may have caused; not a rule of the program
// or a lack of memory.
bool DriverRefusal(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const EZorvikInternal&) {
        return true;
    } catch (const EZorvikAutoExposeStatusFail&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string CameraKeyName(const std::string& Serial, const std::string& FactoryName) {
    std::string result;
    const std::string serial = AnsiTrimEx(Serial);
    if (!serial.empty()) {
        AppendEscaped(result, serial);
    } else {
        result = "?";
        AppendEscaped(result, FactoryName);
    }
    return result;
}

// ---- creation and destruction ---------------------------------------------------

TZorvikCamera::TZorvikCamera(TZorvikSystemInterface* ASystem, std::int32_t AIndex, const std::string& AName)
    : fSystem(ASystem), fFactoryName(AName), fDisplayName(AName) {
    if (auto* naming = dynamic_cast<const TZorvikCameraNaming*>(ASystem)) {
        const std::string suggested = naming->GetSuggestedDisplayName(AIndex);
        if (!suggested.empty()) fDisplayName = suggested;
    }
    fParams = std::make_unique<TZorvikParams>(this);
    fPostProcessing = std::make_unique<TZorvikPostProcessing>(this);
    fLiveView = std::make_unique<TZorvikLiveView>(this);
    fMoviePreview = std::make_unique<TZorvikMoviePreview>(this);
    fApplicationUtils = std::make_unique<TZorvikApplicationUtils>(this);
    fPresenceTarget = std::make_unique<TMessageTarget>([this](TMessage& Message) { PresenceMessage(Message); });
    fPresenceHandle = fPresenceTarget->Handle();
    TZorvikCameraHost& host = *this;
    fLive = std::make_unique<TZorvikLivePipeline>(host, *fLiveView);
    fStill = std::make_unique<TZorvikStillCapture>(host);
    fMovies = std::make_unique<TZorvikMovieRecorder>(host, *fMoviePreview);
    fCloser = MakeThread<TZorvikDriverEnding>();
    fGoneWatch = TTimerThread::Create(CameraGoneWaitMs, TTimerThread::TTimerEvent(this, &TZorvikCamera::GoneWatchTick),
                                      true);
}

TZorvikCamera::~TZorvikCamera() {
    try {
        Close();
    } catch (...) {
        // The camera goes in any case; its driver handle was closed by Close.
    }
    // The parts' ends below serve the main thread's queue (their threads'
    // waits do; a timer's end does not). From here on nothing queued acts on
    // the camera: the presence notices still queued are dropped with their
    // target, failures still to be shown belong to parts about to go, and
    // what is queued for the camera is dropped.
    fPresenceTarget.reset();
    fGoneDecisions.clear();
    RemoveQueuedMethods(this);
    // The parts end their threads before what they use goes. A completion
    // they serve meanwhile may still decide on a failure: the watch outlives
    // them, and what they queued for the camera is dropped after them.
    fCloser.reset();
    fLive.reset();
    fStill.reset();
    fMovies.reset();
    fGoneDecisions.clear();
    RemoveQueuedMethods(this);
    fGoneWatch.reset();
    fGoneDecisions.clear();
    RemoveQueuedMethods(this);
    // The utilities first: they take their handlers off the camera's lists.
    fApplicationUtils.reset();
    fMoviePreview.reset();
    fLiveView.reset();
    fPostProcessing.reset();
    fParams.reset();
}

// ---- properties -----------------------------------------------------------------

bool TZorvikCamera::ActiveCamera() const { return fSystem && fSystem->ActiveCamera() == this; }

void TZorvikCamera::SetActiveCamera(bool AValue) {
    if (AValue && fSystem) fSystem->SetActiveCamera(this);
}

void TZorvikCamera::SetDisplayName(const std::string& AValue) {
    const std::string name = AnsiTrimEx(AValue);
    if (name.empty() || name == fDisplayName) return;
    fDisplayName = name;
    SignalDisplayNameChange();
}

std::string TZorvikCamera::LongName() const { return Format("%s (%s)", {fDisplayName, fFactoryName}); }

std::string TZorvikCamera::UniqueIdentity() const {
    TZorvikParamInterface* serial = fParams->FindParam(std::string(SerialNumberName));
    return serial ? serial->DefaultAsString() : std::string();
}

std::string TZorvikCamera::FirmwareVersion() const {
    TZorvikParamInterface* firmware = fParams->FindParam(TZorvikParamCameraFirmwareVersion::Identity);
    return firmware ? firmware->DefaultAsString() : std::string("0.0.0");
}

TZorvikLiveViewInterface* TZorvikCamera::LiveView() const { return fLiveView.get(); }
TZorvikMoviePreviewInterface* TZorvikCamera::MoviePreview() const { return fMoviePreview.get(); }
TZorvikApplicationUtilsInterface* TZorvikCamera::ApplicationUtils() const { return fApplicationUtils.get(); }
TZorvikParamsInterface* TZorvikCamera::Params() const { return fParams.get(); }
TZorvikPostProcessingInterface* TZorvikCamera::PostProcessing() const { return fPostProcessing.get(); }

void TZorvikCamera::SetPreviewMovieEnabled(bool AValue) {
    if (AValue == fPreviewMovieEnabled) return;
    fPreviewMovieEnabled = AValue;
    SignalMoviePreviewChange();
}

TLiveViewCounts TZorvikCamera::LiveViewCounts() const { return fLive->Counts(); }
bool TZorvikCamera::LiveViewStopping() const { return fLive->Stopping(); }

// ---- opening and closing --------------------------------------------------------

void TZorvikCamera::Open() {
    if (IsOpen()) return;
    if (fCameraStates.Contains(csClosing)) {
        // still closing: it opens again once the driver let go
        fOpenAfterClose = true;
        return;
    }
    fCameraStates.Exclude(csClosed);
    fCameraStates.Include(csOpening);
    if (!fDriver.Open(fFactoryName)) {
        fCameraStates.Exclude(csOpening);
        fCameraStates.Include(csClosed);
        if (fDriver.CloseRefused()) {
            TZorvikCameraDriver::TakeError();
            throw EZorvik(Format(LoadResString(SCameraStillOpenText), {fDisplayName}),
                          LoadResString(SCameraNotClosedTitle));
        }
        throw EZorvikOpen(this, TZorvikFunction::fn_cam_open);
    }
    try {
        fParams->Initialise();
        fPostProcessing->Initialise();
        fLiveView->Initialise();
        fMoviePreview->Initialise();
        CheckCallbackSupport();
        fDriver.RegisterPresenceCallbacks(&CameraRemovedCallbackEntry, &CameraResumedCallbackEntry, this);
    } catch (...) {
        // Nothing made for this handle survives it, so that the next Open starts clean.
        fParams->Clear();
        fPostProcessing->Clear();
        fDriver.Close(false);
        fCameraStates.Exclude(csOpening);
        fCameraStates.Include(csClosed);
        throw;
    }
    ReadOptions();
    fCameraStates.Exclude(csOpening);
    fCameraStates.Include(csOpen);
    SignalOpen();
    // Closing stopped a live view that was on (its button still down): it
    // goes on with the camera open again.
    if (fLiveView->Enabled()) RestartLiveView();
}

void TZorvikCamera::CheckCallbackSupport() {
    if (!fDriver.SupportsFrameInfoCallback()) throw EZorvikCallbackSupportFail();
}

void TZorvikCamera::BeginClose() {
    if (!IsOpen()) {
        // A close asked for after an Open that waits for a close under way:
        // the camera stays closed.
        fOpenAfterClose = false;
        return;
    }
    // Nothing can use the camera from here on: every start asks for csOpen.
    fCameraStates.Exclude(csOpen);
    fCameraStates.Include(csClosing);
    fOpenAfterClose = false;
    SignalImageChange();
    // Inside an auto-exposure run (its message loop, its question) the run is
    // told to quit; it touches nothing of the closed camera.
    if (fCameraStates.Contains(csAutoExpose)) fStill->QuitAutoExpose();
    StopLiveView();
    // A running movie ends as Stop ends it: its frames are delivered once the
    // driver lets go (a movie being prepared ends with nothing).
    if (fCameraStates.Contains(csMovie)) fMovies->Stop();
    // A still capture ends as an abort does, unless its frame came: that is
    // delivered.
    if (fCameraStates.Contains(csImage) && !fCameraStates.Contains(csAutoExpose) && !fStill->FrameCame())
        fStill->End();
    QueueCloseCheck();
}

void TZorvikCamera::Close() {
    fClosingToEnd = true;
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{fClosingToEnd};
    BeginClose();
    if (!fCameraStates.Contains(csClosing)) return;
    // The program ends, the camera goes or the driver is unloaded: nothing of
    // the camera may stay with the driver, so this waits for the driver to
    // let go (a close the user asks for is BeginClose, which never waits).
    fLive->WaitStopped();
    if (fCameraStates.Contains(csMovie)) fMovies->EndForClose();
    fStill->FlushEnding();
    if (!fCloseHandedOver) FinishClose();
    fCloser->Flush();
}

void TZorvikCamera::LeaveState(TCameraState State) {
    fCameraStates.Exclude(State);
    if (fCameraStates.Contains(csClosing)) QueueCloseCheck();
}

void TZorvikCamera::LiveViewStopped() {
    if (fCameraStates.Contains(csClosing)) QueueCloseCheck();
    // a still capture asked for meanwhile goes to the driver now
    fStill->LiveViewStopped();
}

void TZorvikCamera::QueueCloseCheck() {
    // Later, not now: the part that ended is still on its way out.
    QueueMainThreadMethod(this, [this] {
        if (fCameraStates.Contains(csClosing) && !fCloseHandedOver && PartsEnded()) FinishClose();
    });
}

bool TZorvikCamera::PartsEnded() const {
    if (fLive->Stopping() || fStill->Ending() || fMovies->Ending()) return false;
    if (fCameraStates.Contains(csMovie) || fCameraStates.Contains(csAutoExpose)) return false;
    // A still capture whose frame came is delivered first; one whose worker
    // would not let go after the abort stays as it is.
    return !fCameraStates.Contains(csImage) || !fStill->FrameCame();
}

void TZorvikCamera::FinishClose() {
    fCloseHandedOver = true;
    if (std::exchange(fRemoved, false)) SignalImageChange();
    WriteOptions();
    SignalClosing();
    fParams->Clear();
    fPostProcessing->Clear();
    TZorvikCameraDriver& driver = fDriver;
    auto aborted = std::make_shared<bool>(false);
    fCloser->Run(
        [&driver, aborted] {
            *aborted = driver.AbortAcquisition();
            if (!*aborted) TZorvikCameraDriver::TakeError();
            driver.DeregisterFrameCallback();
            driver.DeregisterPresenceCallbacks();
            return driver.Close(false);
        },
        [this, aborted](bool DriverClosed) { Closed(DriverClosed, *aborted); });
}

void TZorvikCamera::Closed(bool DriverClosed, bool Aborted) {
    // A still capture left by a worker that would not let go ends now.
    if (fCameraStates.Contains(csImage)) fStill->Abort(Aborted);
    // A closed camera's driver writes nowhere any more.
    if (DriverClosed || Aborted) fDriver.FreeKept();
    fCloseHandedOver = false;
    fCameraStates.Exclude(csClosing);
    fCameraStates.Include(csClosed);
    SignalClose();
    // Told once, here; a close the camera's end waits for (Close) tells
    // nobody, since no window may be left to show it.
    if (!DriverClosed && !fClosingToEnd)
        ShowWarning(LoadResString(SCameraNotClosedTitle), Format(LoadResString(SCameraNotClosedText), {fDisplayName}));
    if (!std::exchange(fOpenAfterClose, false)) return;
    try {
        Open();
    } catch (const EZorvik& e) {
        e.Show();
    }
}

void TZorvikCamera::Abort(bool RestartLiveView) {
    // An auto-exposure run quits: its end hands the driver's abort to the
    // still capture's ending thread and stays ending until the driver has
    // let go; live view starts again then.
    if (fCameraStates.Contains(csAutoExpose)) {
        fStill->QuitAutoExpose();
        return;
    }
    // A still capture still waiting for live view's stop gave the driver
    // nothing to abort.
    if (fStill->CancelPending()) {
        if (RestartLiveView) this->RestartLiveView();
        return;
    }
    // A still capture ends off the main thread (the driver may hold its
    // callback back for long); live view, when on, starts again once the
    // driver has let go.
    if (fCameraStates.Contains(csImage)) {
        fStill->End();
        return;
    }
    // Nothing is captured: what runs is live view, whose stop hands the
    // driver's part to the ending thread as well.
    StopLiveView();
    if (RestartLiveView) StartLiveView();
}

void TZorvikCamera::RestartLiveView() {
    try {
        StartLiveView();
    } catch (const EZorvik&) {
        ShowLiveViewStartFailure(std::current_exception());
    }
}

void TZorvikCamera::ShowLiveViewStartFailure(const std::exception_ptr& Error) {
    // A camera gone meanwhile is told of by its removal's notice, and its
    // live view starts again when it is back.
    if (Gone()) return;
    DecideWhetherGone(Error, [Error](bool CameraGone) {
        if (!CameraGone) ShowZorvikError(Error);
    });
}

bool TZorvikCamera::ImageEnding() const { return fStill->Ending(); }

bool TZorvikCamera::Gone() const { return fRemoved || fDriver.Gone(); }

bool TZorvikCamera::RefuseWhileGone() {
    if (!Gone()) return false;
    ShowWarning(LoadResString(SCameraGoneTitle), Format(LoadResString(SCameraGoneText), {fDisplayName}));
    return true;
}

void TZorvikCamera::ShowFailure() {
    // Whichever command meets a camera gone says that, not the driver's error.
    const std::exception_ptr error = std::current_exception();
    DecideWhetherGone(error, [this, error](bool CameraGone) {
        if (CameraGone)
            ShowWarning(LoadResString(SCameraGoneTitle), Format(LoadResString(SCameraGoneText), {fDisplayName}));
        else
            ShowZorvikError(error);
    });
}

void TZorvikCamera::DecideWhetherGone(const std::exception_ptr& Error, std::function<void(bool Gone)> Decide) {
    if (Gone() || !DriverRefusal(Error)) {
        Decide(Gone());
        return;
    }
    // a camera going tells nothing any more
    if (!fGoneWatch) return;
    fGoneDecisions.push_back(std::move(Decide));
    // a while from the latest refusal
    fGoneWatch->PauseTimer();
    fGoneWatch->ResumeTimer();
}

void TZorvikCamera::SettleGoneDecisions() {
    // the camera is going: nothing is left to settle
    if (!fGoneWatch) return;
    fGoneWatch->PauseTimer();
    // Taken first: a decision's message runs a message loop, where another
    // refusal or the notice may settle again.
    std::vector<std::function<void(bool)>> decisions;
    decisions.swap(fGoneDecisions);
    const bool gone = Gone();
    for (auto& decide : decisions) decide(gone);
}

void TZorvikCamera::GoneWatchTick(TObject*) {
    // Settled from the queue, not inside the tick: a message's loop may see
    // the camera go, and with it this timer.
    if (fGoneWatch) fGoneWatch->PauseTimer();
    QueueMainThreadMethod(this, [this] { SettleGoneDecisions(); });
}

void TZorvikCamera::CameraRemovedCallbackEntry(void* Context) {
    if (Context) PostMessage(static_cast<TZorvikCamera*>(Context)->fPresenceHandle, MsgCameraRemoved, 0);
}

void TZorvikCamera::CameraResumedCallbackEntry(void* Context) {
    if (Context) PostMessage(static_cast<TZorvikCamera*>(Context)->fPresenceHandle, MsgCameraResumed, 0);
}

void TZorvikCamera::PresenceMessage(TMessage& Message) {
    if (Message.Msg != MsgCameraRemoved && Message.Msg != MsgCameraResumed) return;
    Message.Result = 0;
    CameraPresenceChange(Message.Msg == MsgCameraRemoved);
    // Refusals the removal caused are told of as the camera gone.
    if (Message.Msg == MsgCameraRemoved) SettleGoneDecisions();
}

void TZorvikCamera::CameraPresenceChange(bool Removed) {
    if (!IsOpen() || Removed == fRemoved) return;
    fRemoved = Removed;
    if (!Removed) {
        SignalImageChange();
        RestartLiveView();
        return;
    }
    // The frame of a still capture in progress never comes: the capture ends
    // as an abort does, and the driver keeps whatever it may still write into.
    // A movie ends with the frames it took and says so; an auto exposure ends
    // by its own failure.
    StopLiveView();
    if (fCameraStates.Contains(csMovie)) {
        fMovies->CameraGone();
        SignalImageChange();
        return;
    }
    // A frame the driver delivered before the camera went is delivered: its
    // completion comes as for any frame.
    if (!fCameraStates.Contains(csImage) || fStill->Ending() || fStill->FrameCame()) {
        SignalImageChange();
        return;
    }
    // A capture still waiting for live view's stop never reached the driver:
    // told as a start on a camera gone is.
    if (fStill->CancelPending()) {
        ShowWarning(LoadResString(SCameraGoneTitle), Format(LoadResString(SCameraGoneText), {fDisplayName}));
        return;
    }
    if (!fCameraStates.Contains(csAutoExpose)) {
        SignalImageChange();
        fStill->End(LoadResString(SCameraRemovedTitle), Format(LoadResString(SCameraRemovedText), {fDisplayName}));
        return;
    }
    Abort(false);
    ShowWarning(LoadResString(SCameraRemovedTitle), Format(LoadResString(SCameraRemovedText), {fDisplayName}));
}

void TZorvikCamera::StartLiveView() { fLive->Start(); }

void TZorvikCamera::StopLiveView() { fLive->Stop(); }

void TZorvikCamera::WaitLiveViewStopped() { fLive->WaitStopped(); }

void TZorvikCamera::BalanceColorOnPatch(const TChordTable& ColorPatch, bool DisplayBalance) {
    fLive->BalanceColorOnPatch(ColorPatch, DisplayBalance);
}

// ---- still capture ----------------------------------------------------------------

void TZorvikCamera::AcquireImage(std::int32_t AProfile, TObject* AContext) {
    if (IsAcquiring() || RefuseWhileGone()) return;
    try {
        fStill->Start(AProfile, AContext);
    } catch (const EZorvik&) {
        ShowFailure();
    }
}

void TZorvikCamera::AcquireBiasImage(std::int32_t AProfile, TObject* AContext) {
    auto* exposure = dynamic_cast<TZorvikParamExposureTime*>(fParams->FindParam(TZorvikParamExposureTime::Identity));
    if (!exposure || IsAcquiring()) {
        AcquireImage(AProfile, AContext);
        return;
    }
    if (RefuseWhileGone()) return;
    // Only this profile's exposure changes (see TProfileValueOverride). A
    // start that waits for live view's stop keeps the change until it has
    // taken its frame settings and metadata.
    auto zero = std::make_shared<TProfileValueOverride<std::int64_t>>(exposure, AProfile, 0);
    try {
        fStill->Start(AProfile, AContext, std::move(zero));
    } catch (const EZorvik&) {
        ShowFailure();
    }
}

void TZorvikCamera::AcquireImage2(std::int32_t AProfile, TObject* AContext) {
    if (IsAcquiring() || RefuseWhileGone()) return;
    try {
        fStill->StartWorkerCapture(AProfile, AContext);
    } catch (const EZorvik&) {
        ShowFailure();
    }
}

void TZorvikCamera::AbortImageCapture() { fStill->AbortWorkerCapture(); }

void TZorvikCamera::SendImageFrame(TArray& Image, TFrameContext& Context, bool& Handled) {
    fOnImageFrame.Send(this, Image, Context, Handled);
}

void TZorvikCamera::SendImageCapture(TArray& Image, const TImageCaptureContext& Context, bool& Handled) {
    fOnImageCapture.Send(this, Image, Context, Handled);
}

// ---- movies -------------------------------------------------------------------------

void TZorvikCamera::AcquireMovie(std::int32_t AProfile, TObject* AContext) {
    // A movie that cannot start says why (the recorder's refusals); one
    // asked for while the last is on its way out starts after it.
    if (RefuseWhileGone()) return;
    try {
        fMovies->Start(AProfile, AContext);
    } catch (const EZorvik&) {
        ShowFailure();
    }
}

void TZorvikCamera::StopMovieCapture() { fMovies->Stop(); }

void TZorvikCamera::AbortMovieCapture() { fMovies->Abort(); }

void TZorvikCamera::SendMovie(TArray& Movie, TFrameContext& Context, bool& Handled) {
    fOnMovie.Send(this, Movie, Context, Handled);
}

// ---- auto exposure ----------------------------------------------------------------

std::int32_t TZorvikCamera::AskInsufficientLight() {
    TTaskDialog dialog = CreateZorvikTaskDialog();
    dialog.MainIcon = TTaskDialogIcon::Warning;
    dialog.Title = LoadResString(SInsufficientLightTitle);
    dialog.Text = LoadResString(SInsufficientLightText);
    dialog.UseCommandLinks = true;
    dialog.Buttons = {{0, LoadResString(SInsufficientLightRetry), LoadResString(SInsufficientLightRetryHint)},
                      {1, LoadResString(SInsufficientLightIgnore), LoadResString(SInsufficientLightIgnoreHint)},
                      {2, LoadResString(SInsufficientLightQuit), LoadResString(SInsufficientLightQuitHint)}};
    dialog.DefaultButton = 0;  // Retry
    const int result = ExecuteTaskDialog(dialog);
    return result >= 0 && result <= 2 ? result : 2;
}


void TZorvikCamera::AutoExpose(std::int32_t AProfile) {
    // The run processes messages: whatever they do, the camera outlives it
    // (see Dispose); a camera disposed of meanwhile goes once the run is over.
    struct TRun {
        TZorvikCamera* Camera;
        ~TRun() {
            if (--Camera->fRunDepth == 0 && Camera->fFreeAfterRun) delete Camera;
        }
    };
    ++fRunDepth;
    TRun run{this};
    if (RefuseWhileGone()) return;
    try {
        fStill->AutoExpose(AProfile);
    } catch (const EZorvik&) {
        ShowFailure();
    }
}

void TZorvikCamera::Dispose(std::unique_ptr<TZorvikCamera> Camera) {
    if (!Camera || Camera->fRunDepth == 0) return;
    // Inside one of its runs: the run was told to quit (Close, Abort) and frees
    // the camera when it returns. Its owner is gone by then.
    Camera->fSystem = nullptr;
    Camera->fStill->QuitAutoExpose();
    Camera->fFreeAfterRun = true;
    Camera.release();
}

void TZorvikCamera::Abandon(std::unique_ptr<TZorvikCamera> Camera) {
    if (!Camera) return;
    static auto* abandoned = new std::vector<std::unique_ptr<TZorvikCamera>>;
    Camera->fSystem = nullptr;
    abandoned->push_back(std::move(Camera));
}

// ---- settings -------------------------------------------------------------------

std::string TZorvikCamera::RegistryKey() const {
    const std::string cameras = fSystem ? fSystem->GetRegistryKey(prkCameras) : std::string();
    return cameras + "\\" + CameraKeyName(UniqueIdentity(), fFactoryName);
}

void TZorvikCamera::ReadOptions() {
    // Without a camera system there is no settings key to keep options under.
    if (!fSystem) return;
    TSettingsBatch batch;  // one save for all the keys below
    const std::string key = RegistryKey();
    {
        TRegistryHelper registry;
        if (registry.OpenKey(key, true)) fDisplayName = registry.GetString(ValDisplayName, fDisplayName);
    }
    fParams->ReadOptions(key + "\\" + KeyParameters);
    fPostProcessing->ReadOptions(key + "\\" + KeyPostProcessing);
    fLiveView->ReadOptions();
    fMoviePreview->ReadOptions();
}

void TZorvikCamera::WriteOptions() {
    if (!fSystem) return;
    TSettingsBatch batch;  // one save for all the keys below
    const std::string key = RegistryKey();
    {
        TRegistryHelper registry;
        if (registry.OpenKey(key, true)) registry.PutString(ValDisplayName, fDisplayName);
    }
    fParams->WriteOptions(key + "\\" + KeyParameters);
    fPostProcessing->WriteOptions(key + "\\" + KeyPostProcessing);
    fLiveView->WriteOptions();
    fMoviePreview->WriteOptions();
}

void TZorvikCamera::ShowWarning(const std::string& Title, const std::string& Text) {
    TTaskDialog dialog = CreateZorvikTaskDialog();
    dialog.Title = Title;
    dialog.Text = Text;
    ExecuteTaskDialog(dialog);
}

