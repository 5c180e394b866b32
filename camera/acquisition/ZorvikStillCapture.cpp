#include "camera/acquisition/ZorvikStillCapture.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "camera/acquisition/ColorCalibration.h"
#include "camera/acquisition/FrameOperations.h"
#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/ZorvikAcquisitionThread.h"
#include "camera/acquisition/ZorvikCameraDriver.h"
#include "camera/acquisition/ZorvikCameraHost.h"
#include "camera/acquisition/ZorvikTimeLapse.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikMetadata.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/base/Exceptions.h"
#include "platform/desktop/BusyState.h"
#include "platform/text/DateFormat.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SAutoExposeSaturatedTitle, "Auto Expose could not find an exposure time");
RESOURCE_STRING(SAutoExposeSaturated,
                "The image is saturated even at the shortest exposure time. Reduce the light reaching the detector "
                "and try again.");
RESOURCE_STRING(SAutoExposeNoSignalTitle, "Auto Expose kept the exposure time");
RESOURCE_STRING(SAutoExposeNoSignal,
                "The image is no brighter than the camera's offset, so no exposure time can be estimated. The "
                "exposure time was left as it was.");

// The message path's "frame ready" message of the hidden target.
constexpr std::uint32_t MsgImageFrameReady = 0x500;

// Auto exposure: the most frames one run takes, and the pause between two
// status polls while a frame is exposed.
constexpr int MaxAutoExposeTrials = 64;
constexpr std::chrono::milliseconds AutoExposePoll{1};

RESOURCE_STRING(SImageEndedTitle, "The image capture was ended");
RESOURCE_STRING(SImageEndedText, "The camera ended the exposure without an image, so no image was taken.");
RESOURCE_STRING(SImageBusyText,
                "The camera stayed busy long past its exposure and readout, so no image was taken.");
RESOURCE_STRING(SImageOverdueText,
                "The camera did not deliver the image long past its exposure and readout, so no image was taken.");
RESOURCE_STRING(SImageLiveViewHeldText,
                "The camera did not let go of live view long past the image's exposure and readout, so no image was "
                "taken.");

// How often a running capture asks the driver, and how long past its exposure
// and readout a camera may stay busy.
constexpr std::uint32_t StillCaptureWatchMs = 100;
constexpr std::int64_t StillCaptureStuckNanoseconds = std::int64_t(10) * 1'000'000'000;

EZorvik SaturatedError() {
    return EZorvik(LoadResString(SAutoExposeSaturated), LoadResString(SAutoExposeSaturatedTitle));
}

}  // namespace

// ---- creation and destruction ---------------------------------------------------

TZorvikStillCapture::TZorvikStillCapture(TZorvikCameraHost& Host)
    : fHost(Host), fDriver(Host.Driver()), fClock(&SteadyZorvikClock()) {
    fTarget = std::make_unique<TMessageTarget>([this](TMessage& Message) { FrameMessage(Message); });
    fTargetHandle = fTarget->Handle();
    fWorker = std::make_unique<TZorvikImageCaptureThread>(fDriver, &fShutdown, &fStart, &fAbort, &fFrameReady,
                                                          &fIdle);
    fWorker->SetOnComplete([this](std::uint64_t Capture) { WorkerComplete(Capture); });
    fWorker->Start();
    fWatch = TTimerThread::Create(StillCaptureWatchMs,
                                  TTimerThread::TTimerEvent(this, &TZorvikStillCapture::WatchTick), true);
    fEnder = MakeThread<TZorvikDriverEnding>();
}

TZorvikStillCapture::~TZorvikStillCapture() {
    // Stop and join the workers before closing or freeing what they wait on and use.
    fWatch.reset();
    fEnder.reset();
    fWorker.reset();
    fTarget.reset();
    fShutdown.Close();
    fStart.Close();
    fAbort.Close();
    fFrameReady.Close();
    fIdle.Close();
    Free();
}

void TZorvikStillCapture::Free() {
    for (TZorvikMetadataInterface** metadata : {&fState.Metadata, &fSettings.Metadata}) {
        delete *metadata;
        *metadata = nullptr;
    }
    fState.StreamImage.FreeAndNull();
    fState.OutputImage.FreeAndNull();
    fState.Context = nullptr;
    fSettings.StreamImage.FreeAndNull();
    fSettings.OutputImage.FreeAndNull();
    fSettings.Context = nullptr;
    fPath = TPath::None;
}

void TZorvikStillCapture::SetCapturing(bool On) {
    if (On) {
        fHost.EnterState(csAcquiring);
        fHost.EnterState(csImage);
    } else {
        fWatch->PauseTimer();
        fHost.LeaveState(csAcquiring);
        fHost.LeaveState(csImage);
    }
    fHost.SignalImageChange();
}

void TZorvikStillCapture::Watch(std::int64_t ExposureNanoseconds) {
    fIdleTicks = 0;
    fWatchDeadline = fClock->Now() + std::max<std::int64_t>(ExposureNanoseconds, 0) +
                     fDriver.ReadoutNanoseconds() + StillCaptureStuckNanoseconds;
    fWatch->ResumeTimer();
}

void TZorvikStillCapture::WatchTick(TObject*) {
    // A capture waiting for live view's stop is watched as its frame would
    // be: a stop the driver holds back far past the exposure and readout
    // ends it with a word (it gave the driver nothing).
    if (fPending.Path != TPath::None && fHost.InState(csImage) && !fEnding) {
        if (fClock->Now() >= fWatchDeadline)
            End(LoadResString(SImageEndedTitle), LoadResString(SImageLiveViewHeldText));
        return;
    }
    if (!fHost.InState(csImage) || fPath == TPath::None || fEnding) {
        fWatch->PauseTimer();
        return;
    }
    // The worker's frame came: it finishes the sequence and completes.
    if (fPath == TPath::Worker && fFrameReady.IsSet()) return;
    const TZorvikExposureState status = fDriver.ExposureStatus();
    // A frame on its way ends the capture by its callback, a camera gone by
    // its removal's notice; a callback the driver holds back far past the
    // exposure and readout does not come any more.
    if (CameraGone(status) || FrameCame()) {
        fIdleTicks = 0;
        return;
    }
    if (FrameOnItsWay(status)) {
        fIdleTicks = 0;
        if (fClock->Now() >= fWatchDeadline) {
            fWatch->PauseTimer();
            End(LoadResString(SImageEndedTitle), LoadResString(SImageOverdueText));
        }
        return;
    }
    if (ExposureBusy(status)) {
        fIdleTicks = 0;
        if (fClock->Now() >= fWatchDeadline) EndWithoutFrame(true);
        return;
    }
    // Two ticks in a row, so that a driver's passing failure to tell ends nothing.
    if (++fIdleTicks >= 2) EndWithoutFrame(false);
}

void TZorvikStillCapture::EndWithoutFrame(bool Busy) {
    fWatch->PauseTimer();
    End(LoadResString(SImageEndedTitle), Busy ? LoadResString(SImageBusyText) : LoadResString(SImageEndedText));
}

bool TZorvikStillCapture::FrameCame() const {
    return fPath != TPath::None && fFrameCame.load() == fCapture.load();
}

void TZorvikStillCapture::End(const std::string& Title, const std::string& Text) {
    if (!fHost.InState(csImage) || fEnding) return;
    // A capture still waiting for live view's stop ends here: the driver has
    // nothing of it.
    if (CancelPending()) {
        if (!Text.empty()) fHost.ShowWarning(Title, Text);
        fHost.RestartLiveView();
        return;
    }
    fEnding = true;
    fWatch->PauseTimer();
    // the progress says the capture is ending
    fHost.SignalImageChange();
    // the worker leaves a frame that comes now, and aborts too
    if (fPath == TPath::Worker) fAbort.Set();
    TZorvikCameraDriver& driver = fDriver;
    fEnder->Run(
        [&driver] {
            const bool ended = driver.AbortAcquisition();
            if (!ended) TZorvikCameraDriver::TakeError();
            driver.DeregisterFrameCallback();
            return ended;
        },
        [this](bool LetGo) { Ended(LetGo); });
    // said now: a driver that never lets go keeps the capture ending
    if (!Text.empty()) fHost.ShowWarning(Title, Text);
}

void TZorvikStillCapture::Ended(bool DriverLetGo) {
    fEnding = false;
    // an accepted abort frees what earlier captures left with the driver
    if (DriverLetGo) fDriver.FreeKept();
    Abort(DriverLetGo, true);
}

void TZorvikStillCapture::FlushEnding() { fEnder->Flush(); }

void TZorvikStillCapture::EndWithDriver(std::function<bool()> Calls) {
    // The capture stays, ending, until the driver has let go: nothing starts
    // on the camera meanwhile, and a close waits for it.
    fEnding = true;
    fWatch->PauseTimer();
    fHost.EnterState(csAcquiring);
    fHost.EnterState(csImage);
    fHost.SignalImageChange();
    fEnder->Run(std::move(Calls), [this](bool) {
        fEnding = false;
        // what the driver was given goes now that it (and the worker) let go
        // of it
        AfterWorker([this] {
            Free();
            SetCapturing(false);
            fHost.RestartLiveView();
        });
    });
}

void TZorvikStillCapture::EndFailedStart() {
    TZorvikCameraDriver& driver = fDriver;
    EndWithDriver([&driver] {
        driver.DeregisterFrameCallback();
        return true;
    });
}

void TZorvikStillCapture::Abort(bool Ended, bool RestartLiveView) {
    fPending = TPending{};
    // already ending once the worker lets go
    if (fAfterWorker) return;
    // A worker-path capture: the worker lets go of the settings first.
    AfterWorker([this, Ended, RestartLiveView] {
        // The exposure the driver would not abort still writes its frame.
        if (!Ended) {
            fDriver.Keep(fState.StreamImage);
            fDriver.Keep(fSettings.StreamImage);
        }
        Free();
        SetCapturing(false);
        if (RestartLiveView) fHost.RestartLiveView();
    });
}

void TZorvikStillCapture::AfterWorker(std::function<void()> Then) {
    if (fPath != TPath::Worker || fIdle.IsSet()) {
        Then();
        return;
    }
    // The worker is still in the driver (its abort or the sequence's end):
    // the capture stays, ending, and ends by the worker's completion, queued
    // once it has let go.
    fAbort.Set();
    fEnding = true;
    fAfterWorker = std::move(Then);
    fHost.SignalImageChange();
}

void TZorvikStillCapture::AbortWorkerCapture() {
    if (fPending.Path == TPath::Worker) {
        CancelPending();
        fHost.RestartLiveView();
        return;
    }
    if (fPath == TPath::Worker && fHost.InState(csImage)) fAbort.Set();
}

// ---- starts that follow live view's stop ------------------------------------------

bool TZorvikStillCapture::Defer(TPath Path, std::int32_t Profile, TObject* Context,
                                const std::shared_ptr<void>& Keep) {
    if (!fHost.LiveViewStopping()) return false;
    fPending = TPending{Path, Profile, Context, Keep};
    // the ribbon and the progress show the capture under way
    fHost.EnterState(csAcquiring);
    fHost.EnterState(csImage);
    fHost.SignalImageChange();
    // watched from now, with the allowance its frame will have
    std::int64_t exposure = 0;
    try {
        exposure = GetFrameSettings(&fHost.CameraParams(), Profile, fkImage).ExposureTime;
    } catch (const Exception&) {
        // the start itself will say what is wrong with the settings
    }
    Watch(exposure);
    return true;
}

void TZorvikStillCapture::LiveViewStopped() {
    if (fPending.Path == TPath::None || fHost.LiveViewStopping()) return;
    // Kept (with what the frame settings rely on) until the start has run.
    const TPending pending = std::exchange(fPending, TPending{});
    // The start enters the states itself once the driver has the sequence.
    fHost.LeaveState(csAcquiring);
    fHost.LeaveState(csImage);
    if (!fHost.InState(csOpen)) {
        SetCapturing(false);
        return;
    }
    try {
        if (pending.Path == TPath::Message)
            StartMessage(pending.Profile, pending.Context, true);
        else
            StartWorker(pending.Profile, pending.Context, true);
    } catch (const EZorvik&) {
        // Nobody is there to catch it: told as the start's failure is, with
        // the capture shown as over (an ending shows itself).
        if (!fHost.InState(csImage)) fHost.SignalImageChange();
        fHost.ShowFailure();
    }
}

bool TZorvikStillCapture::CancelPending() {
    if (fPending.Path == TPath::None) return false;
    fPending = TPending{};
    SetCapturing(false);
    return true;
}

void TZorvikStillCapture::SetUpSequence(const TFrameSettings& Frame, TArray& StreamImage, TArray& OutputImage) {
    TZorvikCameraInterface* camera = fHost.Camera();
    if (!fDriver.SetExposureResolution(fHost.CameraParams().NativeParams(), Frame.ZorvikTimeUnit))
        throw EZorvikStartImageFail(camera, TZorvikFunction::fn_set_param);
    std::uint32_t bytes = 0;
    if (!fDriver.SetUpSequence(Frame.StreamROI, Frame.ZorvikSyntheticTrigger, Frame.ZorvikTime, bytes))
        throw EZorvikStartImageFail(camera, TZorvikFunction::fn_exp_setup_seq);
    const TSize size = Frame.StreamROI.GetBinnedSize();
    try {
        StreamImage = TArray::Create(dtUInt16, 1, size.cx, size.cy);
    } catch (const EOutOfMemory&) {
        throw EZorvikStreamAllocationFail(bytes);
    }
    // The driver writes its frame into this image: it must be exactly one image.
    if (bytes == 0 || bytes != StreamImage.DataSize())
        throw EZorvikStartImageFail(camera, TZorvikFunction::fn_exp_setup_seq);
    OutputImage = TArray::Null();
    if (Frame.Color.Capable && !Frame.StreamROI.IsBinned()) {
        try {
            if (Frame.Color.Output == coColor)
                OutputImage = StreamImage.DupModify(dtColor16);
            else if (Frame.Color.Output == coMono)
                OutputImage = StreamImage.DupAlloc();
        } catch (const EOutOfMemory&) {
            throw EZorvikStreamAllocationFail(std::int64_t(size.cx) * size.cy * 6);
        }
    }
}

// ---- the message path -------------------------------------------------------------

void TZorvikStillCapture::Start(std::int32_t Profile, TObject* Context, std::shared_ptr<void> Keep) {
    if (fHost.InState(csAcquiring) || !fHost.InState(csOpen)) return;
    fHost.StopLiveView();
    if (Defer(TPath::Message, Profile, Context, Keep)) return;
    StartMessage(Profile, Context, false);
}

void TZorvikStillCapture::StartMessage(std::int32_t Profile, TObject* Context, bool Shown) {
    fState.Context = Context;
    TZorvikCameraInterface* camera = fHost.Camera();
    try {
        if (!fDriver.ReleaseKept()) throw EZorvikStartImageFail(camera, TZorvikFunction::fn_exp_abort);
        fHost.CameraParams().Apply(Profile);
        fHost.CameraPostProcessing().Apply(false);
        TImageCaptureState& s = fState;
        s.Frame = GetFrameSettings(&fHost.CameraParams(), Profile, fkImage);
        s.Metadata = nullptr;
        s.StreamImage = s.OutputImage = TArray::Null();
        if (!fDriver.RegisterFrameCallback(&FrameCallbackEntry, this))
            throw EZorvikStartImageFail(camera, TZorvikFunction::fn_cam_register_callback_ex);
        try {
            SetUpSequence(s.Frame, s.StreamImage, s.OutputImage);
            s.Metadata = new TZorvikMetadata(camera, Profile);
            fHost.EnterState(csAcquiring);
            fHost.EnterState(csImage);
            fPath = TPath::Message;
            fCapture.fetch_add(1);
            if (!Shown) fHost.SignalImageChange();
            if (!fDriver.StartSequence(s.StreamImage.Data()))
                throw EZorvikStartImageFail(camera, TZorvikFunction::fn_exp_start_seq);
            Watch(s.Frame.ExposureTime);
        } catch (...) {
            // Live view starts again once the driver has let go.
            EndFailedStart();
            throw;
        }
    } catch (...) {
        fState.Context = nullptr;
        if (!fEnding) fHost.RestartLiveView();
        throw;
    }
}

void TZorvikStillCapture::FrameCallbackEntry(void* Context) {
    if (!Context) return;
    auto* capture = static_cast<TZorvikStillCapture*>(Context);
    const std::uint64_t number = capture->fCapture.load();
    capture->fFrameCame.store(number);
    PostMessage(capture->fTargetHandle, MsgImageFrameReady, number);
}

void TZorvikStillCapture::FrameMessage(TMessage& Message) {
    if (Message.Msg != MsgImageFrameReady) return;
    Message.Result = 0;
    FrameReady(Message.WParam);
}

void TZorvikStillCapture::FrameReady(std::uint64_t Capture) {
    // An aborted capture, or one that has already ended: nothing to finish.
    if (!fHost.InState(csImage) || fPath != TPath::Message || Capture != fCapture.load() || fEnding) return;
    TImageCaptureState& s = fState;
    const TColorOptions& color = s.Frame.Color;
    TArray image;
    if (!color.Capable || s.Frame.StreamROI.IsBinned() || color.Output == coRaw || s.OutputImage.IsFree()) {
        image = std::exchange(s.StreamImage, TArray::Null());
    } else {
        // the stream image goes once the driver has let go
        ProcessColor(s.StreamImage, s.OutputImage, color.Balance, color.Layout, color.ADCOffset);
        image = std::exchange(s.OutputImage, TArray::Null());
    }
    TFrameContext context;
    context.CallContext = std::exchange(s.Context, nullptr);
    context.Metadata = std::exchange(s.Metadata, nullptr);
    // The sequence's end and the deregistration may wait for the driver: they
    // run on the ending thread, and the frame is delivered now.
    TZorvikCameraDriver& driver = fDriver;
    EndWithDriver([&driver] {
        if (!driver.FinishSequence(nullptr)) TZorvikCameraDriver::TakeError();
        driver.DeregisterFrameCallback();
        return true;
    });
    bool handled = false;
    fHost.SendImageFrame(image, context, handled);
    if (!handled) {
        // Nobody took the frame, nor the metadata that travels with it.
        image.FreeAndNull();
        delete context.Metadata;
    }
}

// ---- the worker path --------------------------------------------------------------

void TZorvikStillCapture::StartWorkerCapture(std::int32_t Profile, TObject* Context) {
    if (fHost.InState(csAcquiring) || !fHost.InState(csOpen)) return;
    fHost.StopLiveView();
    if (Defer(TPath::Worker, Profile, Context, nullptr)) return;
    StartWorker(Profile, Context, false);
}

void TZorvikStillCapture::StartWorker(std::int32_t Profile, TObject* Context, bool Shown) {
    TZorvikCameraInterface* camera = fHost.Camera();
    try {
        if (!fDriver.ReleaseKept()) throw EZorvikStartImageFail(camera, TZorvikFunction::fn_exp_abort);
        fHost.CameraParams().Apply(Profile);
        fHost.CameraPostProcessing().Apply(false);
        TImageCaptureSettings& s = fSettings;
        s.FrameSettings = GetFrameSettings(&fHost.CameraParams(), Profile, fkImage);
        s.FrameTime = 0;
        s.Context = Context;
        s.Metadata = nullptr;
        s.StreamImage = s.OutputImage = TArray::Null();
        if (!fDriver.RegisterFrameInfoCallback(&WorkerCallbackEntry, this))
            throw EZorvikStartImageFail(camera, TZorvikFunction::fn_cam_register_callback_ex3);
        try {
            SetUpSequence(s.FrameSettings, s.StreamImage, s.OutputImage);
            fWorker->Setup(&s, fCapture.fetch_add(1) + 1);
            s.Metadata = new TZorvikMetadata(camera, Profile);
            fHost.EnterState(csAcquiring);
            fHost.EnterState(csImage);
            fPath = TPath::Worker;
            try {
                if (!Shown) fHost.SignalImageChange();
                fAbort.Reset();
                fFrameReady.Reset();
                fIdle.Reset();
                fStart.Set();
                s.FrameSettings.StartTime = Now();
                if (!fDriver.StartSequence(s.StreamImage.Data()))
                    throw EZorvikStartImageFail(camera, TZorvikFunction::fn_exp_start_seq);
                Watch(s.FrameSettings.ExposureTime);
            } catch (...) {
                // The worker takes the start, sees the abort and goes idle;
                // the capture's settings go once it has (EndFailedStart).
                fAbort.Set();
                throw;
            }
        } catch (...) {
            // Live view starts again once the driver has let go.
            EndFailedStart();
            throw;
        }
    } catch (...) {
        fSettings.Context = nullptr;
        if (!fEnding) fHost.RestartLiveView();
        throw;
    }
}

void TZorvikStillCapture::WorkerCallbackEntry(TZorvikFrameInfo* FrameInfo, void* Context) {
    if (Context) static_cast<TZorvikStillCapture*>(Context)->WorkerCallback(FrameInfo);
}

void TZorvikStillCapture::WorkerCallback(const TZorvikFrameInfo* FrameInfo) {
    if (WaitForAny({&fShutdown, &fAbort}, 0) != WAIT_TIMEOUT) return;
    fFrameCame.store(fCapture.load());
    // Written here, read by the worker after the ready event.
    fSettings.FrameTime = FrameInfo ? FrameInfo->TimeStamp * 100000 : 0;
    fFrameReady.Set();
}

void TZorvikStillCapture::WorkerComplete(std::uint64_t Capture) {
    // an ending that waited for the worker to let go
    if (fAfterWorker && Capture == fCapture.load()) {
        fEnding = false;
        std::exchange(fAfterWorker, nullptr)();
        return;
    }
    if (!fHost.InState(csImage) || fPath != TPath::Worker || Capture != fCapture.load() || fEnding) return;
    TImageCaptureSettings& s = fSettings;
    // An aborted capture delivers nothing.
    const bool deliver = !fAbort.IsSet();
    TImageCaptureContext context;
    TArray image;
    if (deliver) {
        context.FrameSettings = s.FrameSettings;
        context.FrameTime = s.FrameTime;
        context.CallContext = std::exchange(s.Context, nullptr);
        context.Metadata = std::exchange(s.Metadata, nullptr);
        // The raw frame when nothing was decoded, else the decoded one.
        image = s.StreamImage.IsAllocated() ? std::exchange(s.StreamImage, TArray::Null())
                                            : std::exchange(s.OutputImage, TArray::Null());
    }
    // The deregistration may wait for the driver: it runs on the ending
    // thread, and the frame is delivered now.
    TZorvikCameraDriver& driver = fDriver;
    EndWithDriver([&driver] {
        driver.DeregisterFrameCallback();
        return true;
    });
    if (!deliver) return;
    bool handled = false;
    if (image.IsAllocated()) fHost.SendImageCapture(image, context, handled);
    if (!handled) {
        image.FreeAndNull();
        delete context.Metadata;
    }
}

// ---- auto exposure ----------------------------------------------------------------

void TZorvikStillCapture::AutoExpose(std::int32_t Profile) {
    if (fHost.InState(csAcquiring) || !fHost.InState(csOpen)) return;
    fHost.StopLiveView();
    fAutoExposeQuit = false;
    // While the driver still ends live view's stop the run is under way at
    // once and waits for it in its message loop (the windows answer); quit
    // meanwhile (Abort, Close, the camera gone), it gave the driver nothing.
    const bool waited = fHost.LiveViewStopping();
    if (waited) {
        fHost.EnterState(csAcquiring);
        fHost.EnterState(csAutoExpose);
        fHost.SignalAutoExposeChange();
        while (fHost.LiveViewStopping() && !fAutoExposeQuit) {
            ProcessMessages();
            if (fHost.LiveViewStopping()) std::this_thread::sleep_for(AutoExposePoll);
        }
        // entered again below once the run has its image
        fHost.LeaveState(csAcquiring);
        fHost.LeaveState(csAutoExpose);
        if (fAutoExposeQuit || !fHost.InState(csOpen)) {
            fHost.SignalAutoExposeChange();
            fHost.RestartLiveView();
            return;
        }
    }
    auto* exposureParam =
        dynamic_cast<TZorvikParamExposureTime*>(fHost.CameraParams().FindParam(TZorvikParamExposureTime::Identity));
    TArray image;
    try {
        image = PrepareAutoExpose(Profile);
    } catch (...) {
        // the run shown under way is over
        if (waited) fHost.SignalAutoExposeChange();
        throw;
    }
    fHost.EnterState(csAcquiring);
    fHost.EnterState(csAutoExpose);
    fHost.SignalAutoExposeChange();
    bool exposing = false;  // a frame was started and has not come in
    struct TEnd {
        TZorvikStillCapture& Capture;
        TArray& Image;
        bool& Exposing;
        ~TEnd() { Capture.EndAutoExpose(Image, Exposing); }
    } end{*this, image, exposing};
    TBusyCursor busy(TBusyCursorKind::HourGlass);

    const TFrameSettings frame = GetFrameSettings(&fHost.CameraParams(), Profile, fkImage);
    const TAutoExposeLevels levels = AutoExposeLevels(Profile);
    bool microseconds = false;
    std::uint32_t exposure = AutoExposeStart(microseconds);
    std::int64_t measured = 0;
    if (!FindAutoExposure(frame, levels, image, exposing, exposure, measured)) return;
    // Quit by an Abort or Close meanwhile (which cleared the parameters of a
    // closed camera).
    if (fAutoExposeQuit || !exposureParam) return;
    if (measured <= levels.Offset) {
        fHost.ShowWarning(LoadResString(SAutoExposeNoSignalTitle), LoadResString(SAutoExposeNoSignal));
        return;
    }
    const std::int64_t next = ((levels.Target - levels.Offset) * std::int64_t(exposure)) / (measured - levels.Offset);
    exposureParam->SetValue(Profile, next * (microseconds ? 1000 : 1000000));
}

void TZorvikStillCapture::EndAutoExpose(TArray& Image, bool Exposing) {
    // A camera whose close has begun is aborted by the close, once the run
    // has ended: until then the frame's memory stays, as for an abort.
    if (!Exposing || !(fHost.InState(csOpen) || fHost.InState(csClosing))) {
        Image.FreeAndNull();
        AutoExposeOver();
        return;
    }
    // A run ended by an error or a quit (Abort) left a frame in exposure. The
    // driver's abort may wait (for a callback it holds back), so it runs off
    // the main thread; the run stays, ending, until the driver has let go, so
    // that nothing starts on the camera before the abort. The frame's memory
    // goes then, or is kept when the driver would not abort.
    fEnding = true;
    fHost.SignalAutoExposeChange();
    auto image = std::make_shared<TArray>(Image);
    Image.SetNull();
    TZorvikCameraDriver& driver = fDriver;
    fEnder->Run(
        [&driver] {
            const bool ended = driver.AbortAcquisition();
            if (!ended) TZorvikCameraDriver::TakeError();
            return ended;
        },
        [this, image](bool LetGo) {
            fEnding = false;
            if (!LetGo) fDriver.Keep(*image);
            image->FreeAndNull();
            AutoExposeOver();
        });
}

void TZorvikStillCapture::AutoExposeOver() {
    fHost.LeaveState(csAcquiring);
    fHost.LeaveState(csAutoExpose);
    fHost.SignalAutoExposeChange();
    fHost.RestartLiveView();
}

TArray TZorvikStillCapture::PrepareAutoExpose(std::int32_t Profile) {
    try {
        if (!fDriver.ReleaseKept()) throw EZorvikStartAutoExposeFail(fHost.Camera(), TZorvikFunction::fn_exp_abort);
        fHost.CameraParams().Apply(Profile);
        fHost.CameraPostProcessing().Apply(false);
        const TFrameSettings frame = GetFrameSettings(&fHost.CameraParams(), Profile, fkImage);
        const TSize size = frame.StreamROI.GetBinnedSize();
        try {
            return TArray::Create(dtUInt16, 1, size.cx, size.cy);
        } catch (const EOutOfMemory&) {
            throw EZorvikStreamAllocationFail(std::int64_t(size.cx) * size.cy * 2);
        }
    } catch (...) {
        fHost.RestartLiveView();
        throw;
    }
}

TZorvikStillCapture::TAutoExposeLevels TZorvikStillCapture::AutoExposeLevels(std::int32_t Profile) const {
    TAutoExposeLevels l;
    const TZorvikParamsInterface* params = &fHost.CameraParams();
    std::int32_t offset = 0;
    if (ReadoutOffset(params, Profile, offset)) {
        l.Offset = offset;
        l.Bits = 0;
        for (std::uint32_t full = std::uint32_t(ReadoutFullScale(params, Profile)) + 1; full > 1; full >>= 1) ++l.Bits;
    }
    const std::int64_t range = std::int64_t(1) << l.Bits;
    // The target stays below the saturation ceiling whatever the settings hold.
    TZorvikSystemInterface* system = fHost.ZorvikSystem();
    const std::int64_t targetPercent = system ? std::clamp<std::int64_t>(system->AutoExposeTarget(), 1, 94) : 50;
    const std::int64_t lowLightPercent = system ? system->AutoExposeLowLightThreshold() : 110;
    l.Ceiling = range * 95 / 100;
    l.Target = range * targetPercent / 100;
    l.LowLight = std::int64_t(l.Offset) * lowLightPercent / 100;
    return l;
}

std::uint32_t TZorvikStillCapture::AutoExposeStart(bool& Microseconds) {
    Microseconds = false;
    TZorvikParams& params = fHost.CameraParams();
    if (!params.NativeParams().Contains(TZorvikNativeParam::ExposureResolution)) return 500;
    auto* exposureParam = dynamic_cast<TZorvikParamExposureTime*>(params.FindParam(TZorvikParamExposureTime::Identity));
    std::uint32_t start = 500;
    auto resolution = TZorvikExposureResolution::OneMilliSec;
    if (exposureParam && exposureParam->SupportedUnits().Contains(tuMicroSec)) {
        start = 500000;
        Microseconds = true;
        resolution = TZorvikExposureResolution::OneMicroSec;
    }
    if (!fDriver.SetExposureResolution(params.NativeParams(), resolution))
        throw EZorvikStartAutoExposeFail(fHost.Camera(), TZorvikFunction::fn_set_param);
    return start;
}

bool TZorvikStillCapture::FindAutoExposure(const TFrameSettings& Frame, const TAutoExposeLevels& Levels,
                                           TArray& Image, bool& Exposing, std::uint32_t& Exposure,
                                           std::int64_t& Measured) {
    const std::uint32_t start = Exposure;
    bool done = false, quit = false, ignoreLowLight = false;
    for (int trial = 0; !done && !quit; ++trial) {
        if (trial == MaxAutoExposeTrials || fAutoExposeQuit) {
            if (fAutoExposeQuit) return false;
            throw SaturatedError();
        }
        Exposing = true;
        if (!AutoExposeFrame(Frame, Exposure, Image)) return false;
        Exposing = false;
        const TColorOptions& color = Frame.Color;
        if (color.Capable && !Frame.StreamROI.IsBinned() && (color.Output == coColor || color.Output == coMono))
            ApplyColorBalanceBayer(Image, color.Balance, color.Balance.fDivisor, color.ADCOffset, color.Layout);
        TZorvikMultiChannelHistogram histogram;
        histogram.CreateHistogram(Image, TRect{}, Levels.Bits, Levels.Bits, false);
        Measured = std::uint16_t(histogram.fGlobalPercentileHi);
        const bool saturated = Measured >= Levels.Ceiling;
        if (Measured < Levels.LowLight && !ignoreLowLight) {
            switch (fHost.AskInsufficientLight()) {
            case 0:
                Exposure = start;
                continue;
            case 1:
                ignoreLowLight = true;
                break;
            default:
                quit = true;
                continue;
            }
        }
        done = !saturated;
        if (!done) {
            // Saturated even at the shortest exposure: halving cannot help.
            if (Exposure == 0) throw SaturatedError();
            Exposure /= 2;
        }
    }
    return !quit;
}

bool TZorvikStillCapture::AutoExposeFrame(const TFrameSettings& Frame, std::uint32_t Exposure, const TArray& Image) {
    TZorvikCameraInterface* camera = fHost.Camera();
    std::uint32_t bytes = 0;
    if (!fDriver.SetUpSequence(Frame.StreamROI, static_cast<std::int16_t>(Frame.ZorvikTrigger), Exposure, bytes))
        throw EZorvikStartAutoExposeFail(camera, TZorvikFunction::fn_exp_setup_seq);
    if (bytes == 0 || bytes != Image.DataSize())
        throw EZorvikStartAutoExposeFail(camera, TZorvikFunction::fn_exp_setup_seq);
    if (!fDriver.StartSequence(Image.Data()))
        throw EZorvikStartAutoExposeFail(camera, TZorvikFunction::fn_exp_start_seq);
    for (;;) {
        // The windows stay responsive; a Close or Abort meanwhile ends the run.
        ProcessMessages();
        // The run's end aborts the frame in exposure (EndAutoExpose).
        if (fAutoExposeQuit) return false;
        const TZorvikExposureState status = fDriver.ExposureStatus(true);
        if (FrameOnItsWay(status)) return true;
        if (CameraGone(status) || status == TZorvikExposureState::Unknown)
            throw EZorvikStartAutoExposeFail(camera, TZorvikFunction::fn_exp_check_status);
        if (SequenceNotActive(status) || ExposureFailed(status))
            throw EZorvikAutoExposeStatusFail(TZorvikFunction::fn_exp_check_status,
                                              SequenceNotActive(status) ? TZorvikExposureStatus::ReadoutNotActive
                                                                        : TZorvikExposureStatus::ReadoutFailed);
        std::this_thread::sleep_for(AutoExposePoll);
    }
}
