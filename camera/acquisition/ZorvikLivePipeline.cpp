#include "camera/acquisition/ZorvikLivePipeline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "camera/acquisition/FrameOperations.h"
#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/ZorvikCameraDriver.h"
#include "camera/acquisition/ZorvikCameraHost.h"
#include "camera/acquisition/ZorvikCaptureHelpers.h"
#include "camera/acquisition/ZorvikLiveView.h"
#include "camera/acquisition/ZorvikMoviePages.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikParams.h"
#include "core/MemoryUtils.h"
#include "platform/thread/Thread.h"

namespace {

// Each row of the colour image Color into RGB with its top-left pixel at
// (X, Y), as far as RGB reaches.
void RGB48At(const TArray& Color, const TArray& RGB, std::int32_t X, std::int32_t Y) {
    if (Color.IsNullOrFree() || RGB.IsNullOrFree() || Color.DataType() != dtColor16 || RGB.DataType() != dtColor16 ||
        Color.ChannelCount() != 1 || RGB.ChannelCount() != 1)
        return;
    const std::int64_t c0 = std::max<std::int64_t>(0, -std::int64_t(X));
    const std::int64_t c1 = std::min<std::int64_t>(Color.XSize(), std::int64_t(RGB.XSize()) - X);
    const std::int64_t r0 = std::max<std::int64_t>(0, -std::int64_t(Y));
    const std::int64_t r1 = std::min<std::int64_t>(Color.YSize(), std::int64_t(RGB.YSize()) - Y);
    if (c0 >= c1 || r0 >= r1) return;
    for (std::int64_t r = r0; r < r1; ++r) {
        const auto* s = Color.DataAs<const std::uint16_t>() + (r * Color.XSize() + c0) * 3;
        auto* d = RGB.DataAs<std::uint16_t>() + ((Y + r) * RGB.XSize() + X + c0) * 3;
        std::memcpy(d, s, std::size_t(c1 - c0) * 6);
    }
}

// An allocated image of the given kind is kept; any other is freed and made anew.
void KeepOrCreate(TArray& Image, TDataType Type, TSize Size) {
    if (Image.IsAllocated() && Image.DataType() == Type && Image.ChannelCount() == 1 && Image.XSize() == Size.cx &&
        Image.YSize() == Size.cy && Image.FrameCount() == 1)
        return;
    Image.FreeAndNull();
    Image = TArray::Create(Type, 1, Size.cx, Size.cy);
}

void FreePatch(TColorPatch& Patch) {
    Patch.Patch.FreeAndNull();
    Patch.Recalibrate = false;
    Patch.Display = false;
}

}  // namespace

// ---- the live-view thread -------------------------------------------------------

// Waits for a raw frame (or the pipeline's end), has it processed and lets
// the callback copy the next one. It sees the pipeline only through the
// events and the frame function it is given.
class TZorvikLivePipeline::TWorker : public TThread {
public:
    TWorker(TEvent& Terminate, TEvent& DataLock, TEvent& Idle, std::function<void()> ProcessFrame)
        : TThread(false), fTerminate(Terminate), fDataLock(DataLock), fIdle(Idle),
          fProcessFrame(std::move(ProcessFrame)) {}
    ~TWorker() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        for (;;) {
            const TWaitResult r = WaitForAny({&fTerminate, &fDataLock}, INFINITE);
            // The pipeline's end, or its events closed: nothing more will come.
            if (r != WAIT_OBJECT_0 + 1 || Terminated()) return;
            fProcessFrame();
            fDataLock.Reset();
            fIdle.Set();
        }
    }
    void TerminatedSet() override { fTerminate.Set(); }

private:
    TEvent& fTerminate;
    TEvent& fDataLock;
    TEvent& fIdle;
    std::function<void()> fProcessFrame;
};

// ---- creation and destruction ---------------------------------------------------

TZorvikLivePipeline::TZorvikLivePipeline(TZorvikCameraHost& Host, TZorvikLiveView& LiveView)
    : fHost(Host), fDriver(Host.Driver()), fLiveView(LiveView) {
    fThread = MakeThread<TWorker>(fTerminate, fDataLock, fIdle, [this] { ProcessFrame(); });
    fEnder = MakeThread<TZorvikDriverEnding>();
}

TZorvikLivePipeline::~TZorvikLivePipeline() {
    // A stop handed to the driver ends first (it waits for the thread to be
    // idle); then the thread is stopped and joined before closing or freeing
    // what it waits on and uses.
    fEnder.reset();
    fThread.reset();
    fTerminate.Close();
    fPause.Close();
    fDataLock.Close();
    fOutputLock.Close();
    fIdle.Close();
    FreeBuffers();
    fPayload.SensorImage = TArray::Null();
    fSensorImage.FreeAndNull();
    fPayload.PixelMask.Mask.FreeAndNull();
    DiscardColorPatches();
}

TLiveViewCounts TZorvikLivePipeline::Counts() const {
    TLiveViewCounts c;
    c.CallbackFrames = fCallbackFrames.load();
    c.CopiedFrames = fCopiedFrames.load();
    c.DroppedFrames = fDroppedFrames.load();
    c.ProcessedFrames = fProcessedFrames.load();
    c.HandedOnFrames = fHandedOnFrames.load();
    c.CountedFrames = fCountedFrames.load();
    c.DeliveredFrames = fDeliveredFrames.load();
    c.WorkerNanoseconds = fWorkerNanoseconds.load();
    c.CallbackNanoseconds = fCallbackNanoseconds.load();
    return c;
}

void TZorvikLivePipeline::BalanceColorOnPatch(const TChordTable& ColorPatch, bool DisplayBalance) {
    // A patch that was never used is replaced; its chords are freed.
    if (fColorPatch.Patch.Chords() != ColorPatch.Chords()) fColorPatch.Patch.FreeAndNull();
    fColorPatch.Recalibrate = true;
    fColorPatch.Patch = ColorPatch;
    fColorPatch.Display = DisplayBalance;
}

// ---- main thread ------------------------------------------------------------------

void TZorvikLivePipeline::DiscardColorPatches() {
    FreePatch(fColorPatch);
    FreePatch(fWorkerPatch);
    fPayload.ColorPatch = TColorPatch{};
}

void TZorvikLivePipeline::FreeBuffers() {
    TZorvikCameraDriver::FreeStream(fPayload.Stream);
    fPayload.StreamSize = 0;
    fRawImage.FreeAndNull();
    fPayload.RawImage = TArray::Null();
    fPayload.StreamImageTemplate = TArray::Null();
    // a frame never delivered (the live view paused first) may still be shown
    // as the sensor image
    EndSensorSharing(fPayload.StreamImage, false);
    fPayload.StreamImage.FreeAndNull();
    std::lock_guard<std::mutex> lock(fSpareLock);
    for (TArray& spare : fSpareImages) spare.FreeAndNull();
}

void TZorvikLivePipeline::WaitIdle() {
    // The callback clears the idle event before it sets the data lock, the
    // thread sets it after clearing the lock: a set lock means "wait".
    while (fDataLock.IsSet()) {
        if (WaitForAny({&fTerminate, &fIdle}, INFINITE) != WAIT_OBJECT_0 + 1) return;
    }
}

void TZorvikLivePipeline::Start() {
    if (!fLiveView.Enabled() || fHost.InState(csAcquiring) || fHost.InState(csLive)) return;
    if (!fHost.InState(csOpen)) return;
    // A restart while the driver still ends the last stop (it may hold that
    // back for as long as it holds a callback back): the camera is live from
    // here; the parameters and the driver's part follow once the stop has
    // ended (StartPending).
    if (fEnder->Busy()) {
        fHost.EnterState(csLive);
        fStartPending = true;
        return;
    }
    fHost.CameraParams().Apply(1);
    fHost.CameraPostProcessing().Apply(false);
    fHost.EnterState(csLive);
    StartDriver();
}

void TZorvikLivePipeline::StartDriver() {
    // The thread measures the rates until the last stop has ended.
    fCameraFrameRate.Reset();
    fDisplayFrameRate.Reset();
    bool registered = false;
    try {
        if (!fDriver.ReleaseKept()) throw EZorvikStartLiveViewFail(fHost.Camera(), TZorvikFunction::fn_exp_abort);
        FreeBuffers();
        PreparePayload();
        if (!fDriver.RegisterFrameCallback(&CallbackEntry, this))
            throw EZorvikStartLiveViewFail(fHost.Camera(), TZorvikFunction::fn_cam_register_callback_ex);
        registered = true;
        StartStream();
    } catch (...) {
        fHost.LeaveState(csLive);
        if (registered)
            EndFailedStart();
        else
            FreeAndForget();
        throw;
    }
}

void TZorvikLivePipeline::FreeAndForget() {
    FreeBuffers();
    FreePatch(fWorkerPatch);
}

void TZorvikLivePipeline::EndFailedStart() {
    ++fGeneration;  // nothing of this start is delivered
    fPause.Set();
    // The deregistration waits for a callback the driver holds back, as a
    // stop's does: it runs off the main thread, and the buffers a callback or
    // the thread may still use are freed once it is done.
    TZorvikCameraDriver& driver = fDriver;
    fEnder->Run(
        [this, &driver] {
            driver.DeregisterFrameCallback();
            WaitIdle();
            return true;
        },
        [this](bool) {
            FreeAndForget();
            fHost.LiveViewStopped();
            StartPending();
        });
}

void TZorvikLivePipeline::PreparePayload() {
    TLiveViewPayload& p = fPayload;
    p.Frame = GetFrameSettings(&fHost.CameraParams(), 1, fkImage);
    p.HistogramOptions = GetHistogramOptions(&fHost.CameraParams(), &fLiveView, 1);
    const TPixelMask mask = GetPixelMask(&fLiveView);
    p.PixelMask.Enabled = mask.Enabled;
    p.PixelMask.Threshold = mask.Threshold;
    FreePatch(fWorkerPatch);
    p.ColorPatch = TColorPatch{};
    const TSize sensorSize = p.Frame.SensorROI.GetBinnedSize();
    const TSize streamSize = p.Frame.StreamROI.GetBinnedSize();
    KeepOrCreate(fSensorImage, dtColor16, sensorSize);
    p.SensorImage = fSensorImage;
    if (p.PixelMask.Enabled) KeepOrCreate(p.PixelMask.Mask, dtUInt1, sensorSize);
    TDataType streamType = dtUInt16;
    if (p.Frame.Color.Capable && !p.Frame.StreamROI.IsBinned() && p.Frame.Color.Output == coColor) {
        streamType = dtColor16;
        if (fColorPatch.Recalibrate) {
            // The live view takes the patch over and measures it on its first frame.
            p.ColorPatch = fColorPatch;
            fColorPatch = TColorPatch{};
        }
    } else {
        FreePatch(fColorPatch);
    }
    p.StreamImageTemplate = TArray::CreateTemplate(streamType, 1, streamSize.cx, streamSize.cy);
    p.Histograms = false;
    fLiveView.ResetWritePending();
}

void TZorvikLivePipeline::StartStream() {
    TLiveViewPayload& p = fPayload;
    const TSize streamSize = p.Frame.StreamROI.GetBinnedSize();
    if (!fDriver.SetExposureResolution(fHost.CameraParams().NativeParams(), p.Frame.ZorvikTimeUnit))
        throw EZorvikStartLiveViewFail(fHost.Camera(), TZorvikFunction::fn_set_param);
    std::uint32_t frameBytes = 0;
    if (!fDriver.SetUpContinuous(p.Frame.StreamROI, p.Frame.ZorvikSyntheticTrigger, p.Frame.ZorvikTime, frameBytes,
                                 TZorvikCircularMode::Overwrite))
        throw EZorvikStartLiveViewFail(fHost.Camera(), TZorvikFunction::fn_exp_setup_cont);
    // the set-up's readout: with the exposure it bounds the rate the camera can give
    p.ReadoutTime = fDriver.ReadoutNanoseconds();
    // The callback copies whole raw images out of the stream: the driver's
    // frame must be exactly one.
    const std::int64_t rawBytes = std::int64_t(streamSize.cx) * streamSize.cy * 2;
    if (frameBytes == 0 || frameBytes != rawBytes)
        throw EZorvikStartLiveViewFail(fHost.Camera(), TZorvikFunction::fn_exp_setup_cont);
    std::uint64_t size = std::uint64_t(p.Frame.ZorvikBuffers) * frameBytes;
    if (size > 0xFFFFFFFFull) size = (0xFFFFFFFFull / frameBytes) * frameBytes;
    p.Stream = TZorvikCameraDriver::NewStream(size);
    p.StreamSize = static_cast<std::uint32_t>(size);
    try {
        fRawImage = TArray::Create(dtUInt16, 1, streamSize.cx, streamSize.cy);
    } catch (const EOutOfMemory&) {
        throw EZorvikTemporaryMemoryAllocationFail(rawBytes);
    }
    // The raw frame's memory moves between the callback and the thread
    // (see ProcessFrame): the payload only describes it.
    p.RawImage = TArray::CreateTemplate(dtUInt16, 1, streamSize.cx, streamSize.cy);
    // The thread is idle (Stop waited for it): hand it this live view's
    // balance and patch.
    fWorkerBalance = p.Frame.Color.Balance;
    fWorkerPatch = p.ColorPatch;
    p.ColorPatch.Patch = TChordTable{};
    fWorkerGeneration = ++fGeneration;
    fHistogramsWanted.store(true);
    fDataLock.Reset();
    // A delivery in progress (this start came from one of its
    // subscribers) keeps the output until its subscribers are done.
    if (fDelivering == 0) fOutputLock.Reset();
    fIdle.Set();
    fPause.Reset();
    if (!fDriver.StartContinuous(p.Stream, p.StreamSize)) {
        fPause.Set();
        throw EZorvikStartLiveViewFail(fHost.Camera(), TZorvikFunction::fn_exp_start_cont);
    }
}

void TZorvikLivePipeline::Stop() {
    if (!fHost.InState(csLive)) return;
    // A start still waiting for the last stop to end gave the driver nothing
    // to stop.
    if (std::exchange(fStartPending, false)) {
        fHost.LeaveState(csLive);
        return;
    }
    ++fGeneration;  // deliveries already queued send nothing
    fPause.Set();
    fHost.LeaveState(csLive);
    // The driver's stop and the deregistration wait for a callback the driver
    // holds back: they run off the main thread. Until they are done the
    // buffers stay as they are; a start waits for them.
    TZorvikCameraDriver& driver = fDriver;
    fEnder->Run(
        [this, &driver] {
            const bool ended = driver.EndAcquisition(driver.StopContinuous());
            driver.DeregisterFrameCallback();
            // No callback runs any more: the thread puts down the frame in
            // hand before anything it reads is changed by a restart.
            WaitIdle();
            return ended;
        },
        [this](bool Ended) { Stopped(Ended); });
}

void TZorvikLivePipeline::Stopped(bool Ended) {
    // The driver may still stream into the buffer: it is kept until it lets go.
    if (!Ended) {
        fDriver.Keep(fPayload.Stream);
        fPayload.StreamSize = 0;
    }
    fHost.LiveViewStopped();
    StartPending();
}

void TZorvikLivePipeline::StartPending() {
    // A start asked for meanwhile (the camera is live since) now goes to the
    // driver, unless another ending is still under way; its failure is shown
    // as a restart's is, and leaves the camera without csLive.
    if (!fStartPending || fEnder->Busy()) return;
    if (!fHost.InState(csOpen)) {
        fStartPending = false;
        fHost.LeaveState(csLive);
        return;
    }
    try {
        // Still pending while the parameters are written: a stop from one of
        // their handlers drops the start.
        fHost.CameraParams().Apply(1);
        fHost.CameraPostProcessing().Apply(false);
        if (!std::exchange(fStartPending, false)) return;
        StartDriver();
    } catch (const EZorvik&) {
        if (std::exchange(fStartPending, false)) fHost.LeaveState(csLive);
        fHost.ShowLiveViewStartFailure(std::current_exception());
    }
}

void TZorvikLivePipeline::WaitStopped() {
    // A capture sets the camera up next, or the camera closes: the driver
    // must have ended live view (a start that waited for it follows here).
    if (fEnder->Busy()) fEnder->Flush();
}

bool TZorvikLivePipeline::Stopping() const { return fEnder->Busy(); }

void TZorvikLivePipeline::RecycleStreamImage(TArray& Image) {
    {
        std::lock_guard<std::mutex> lock(fSpareLock);
        if (Image.IsAllocated() && SameShape(Image, fPayload.StreamImageTemplate))
            for (TArray& spare : fSpareImages)
                if (spare.IsFree()) {
                    spare = std::exchange(Image, TArray::Null());
                    return;
                }
    }
    Image.FreeAndNull();
}

void TZorvikLivePipeline::EndSensorSharing(TArray& Image, bool Taken) {
    if (!fSensorShared) return;
    fSensorShared = false;
    fPayload.SensorImage = fSensorImage;
    if (Image.IsFree() || !SameShape(Image, fSensorImage)) return;
    if (Taken) {
        fSensorImage.CopyDataFrom(Image);
    } else {
        // the frame's memory holds the sensor image's pixels: it stays as the
        // sensor image, and the old one goes where the frame would have gone
        void* frame = Image.Data();
        Image.SetData(fSensorImage.Data());
        fSensorImage.SetData(frame);
        fPayload.SensorImage = fSensorImage;
    }
}

void TZorvikLivePipeline::Deliver(std::uint64_t Generation) {
    // A delivery queued before a stop or a restart finds another number:
    // nothing to send. While a delivery runs the thread hands nothing on, so
    // a nested one (a subscriber pumping events) can only be such a one.
    if (Generation != fGeneration || fDelivering > 0) return;
    if (fTerminate.IsSet() || fPause.IsSet() || !fOutputLock.IsSet()) return;
    TLiveViewPayload& p = fPayload;
    // A frame of another shape than this live view's is dropped.
    if (!SameShape(p.StreamImage, p.StreamImageTemplate)) {
        EndSensorSharing(p.StreamImage, false);
        p.StreamImage.FreeAndNull();
        fOutputLock.Reset();
        return;
    }
    // The frame leaves the payload for its delivery, together with the
    // buffers it is shown in (the sensor image, the mask): a subscriber that
    // stops or restarts live view changes the pipeline's payload and buffers,
    // never the frame it is handling.
    TZorvikMultiChannelHistogram roi = std::move(p.ROIHistogram), sensor = std::move(p.SensorHistogram);
    TLiveViewPayload frame = p;
    frame.ROIHistogram = std::move(roi);
    frame.SensorHistogram = std::move(sensor);
    p.ROIHistogram = TZorvikMultiChannelHistogram{};
    p.SensorHistogram = TZorvikMultiChannelHistogram{};
    p.StreamImage = TArray::Null();
    p.SensorImage = TArray::Null();
    TArray lentSensor = std::exchange(fSensorImage, TArray::Null());
    TArray lentMask = std::exchange(p.PixelMask.Mask, TArray::Null());
    const bool shared = std::exchange(fSensorShared, false);

    bool handled = false;
    bool wanted = true;
    ++fDelivering;
    try {
        fLiveView.SignalFrame(frame, handled);
        // before the thread may hand on the next frame: does anyone read its histograms?
        wanted = fLiveView.HistogramsWanted();
    } catch (...) {
        --fDelivering;
        if (!handled) frame.StreamImage.FreeAndNull();
        ReturnLentBuffers(lentSensor, lentMask);
        fOutputLock.Reset();
        throw;
    }
    --fDelivering;

    TArray image = frame.StreamImage;
    if (shared && image.IsAllocated() && SameShape(image, lentSensor)) KeepSharedFrame(image, lentSensor, handled);
    ReturnLentBuffers(lentSensor, lentMask);
    if (!handled) RecycleStreamImage(image);
    fDeliveredFrames.fetch_add(1, std::memory_order_relaxed);
    fHistogramsWanted.store(wanted);
    fOutputLock.Reset();
    if (fHost.InState(csLive) && (fHost.CameraParams().WritePending() || fHost.CameraPostProcessing().WritePending() ||
                                  fLiveView.WritePending())) {
        fHost.StopLiveView();
        fHost.RestartLiveView();
    }
}

void TZorvikLivePipeline::KeepSharedFrame(TArray& Image, TArray& Sensor, bool Taken) {
    // The frame was shown as the sensor image: the sensor image keeps it, as
    // the frame's own memory when no subscriber took the frame (the old
    // sensor image's memory then goes where the frame would have gone), else
    // as a copy.
    if (Taken) {
        Sensor.CopyDataFrom(Image);
    } else {
        void* pixels = Image.Data();
        Image.SetData(Sensor.Data());
        Sensor.SetData(pixels);
    }
}

void TZorvikLivePipeline::ReturnLentBuffers(TArray& Sensor, TArray& Mask) {
    // A restart meanwhile made buffers of its own: the sensor image takes the
    // last frame handed on when it has the same shape (a restart on a region
    // shows it around the region), and the lent ones go.
    if (fSensorImage.IsFree()) {
        fSensorImage = Sensor;
    } else {
        if (Sensor.IsAllocated() && SameShape(Sensor, fSensorImage)) fSensorImage.CopyDataFrom(Sensor);
        Sensor.FreeAndNull();
    }
    Sensor = TArray::Null();
    fPayload.SensorImage = fSensorImage;
    if (fPayload.PixelMask.Mask.IsFree()) fPayload.PixelMask.Mask = Mask;
    else Mask.FreeAndNull();
    Mask = TArray::Null();
}

// ---- driver thread ----------------------------------------------------------------

void TZorvikLivePipeline::CallbackEntry(void* Context) {
    if (Context) static_cast<TZorvikLivePipeline*>(Context)->FrameCallback();
}

void TZorvikLivePipeline::FrameCallback() {
    fCallbackFrames.fetch_add(1, std::memory_order_relaxed);
    if (WaitForAny({&fTerminate, &fPause, &fDataLock}, 0) != WAIT_TIMEOUT) {
        fDroppedFrames.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const std::int64_t start = NowNanoseconds();
    void* address = nullptr;
    if (!fDriver.LatestFrame(address)) {
        TZorvikCameraDriver::TakeError();
        fDroppedFrames.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::memcpy(fRawImage.Data(), address, std::size_t(fRawImage.DataSize()));
    fCameraFrameRate.Measure();
    fCopiedFrames.fetch_add(1, std::memory_order_relaxed);
    fCallbackNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
    fIdle.Reset();
    fDataLock.Set();
}

// ---- live-view thread -------------------------------------------------------------

TArray TZorvikLivePipeline::TakeStreamImage() {
    const TArray& templ = fPayload.StreamImageTemplate;
    {
        std::lock_guard<std::mutex> lock(fSpareLock);
        for (TArray& spare : fSpareImages)
            if (spare.IsAllocated() && SameShape(spare, templ)) return std::exchange(spare, TArray::Null());
    }
    return NewFrame(templ);
}

void TZorvikLivePipeline::ProcessFrame() {
    const std::int64_t start = NowNanoseconds();
    TArray image = TakeStreamImage();
    if (image.IsFree()) return;  // no memory for this frame: dropped

    TArray& raw = fRawImage;
    // A colour frame that will be handed on (the output lock is clear, and only
    // this thread sets it) is counted while it is decoded, in one pass.
    std::optional<TZorvikMultiChannelHistogram> counted;
    if (DecodesColor(fPayload.Frame)) {
        DecodeFrame(image, counted);
    } else if (SameShape(image, raw)) {
        // The raw frame becomes the stream image and the stream image's memory
        // takes the next raw frame: the callback writes only after this thread
        // clears the data lock, so the exchange needs no copy.
        void* next = image.Data();
        image.SetData(raw.Data());
        raw.SetData(next);
    } else {
        image.CopyDataFrom(raw);
    }

    fProcessedFrames.fetch_add(1, std::memory_order_relaxed);

    // The histograms are counted only for a frame that is handed on.
    switch (WaitForAny({&fTerminate, &fPause, &fOutputLock}, 0)) {
    case WAIT_TIMEOUT:
        FillPayload(image, counted ? &*counted : nullptr);
        break;
    case WAIT_OBJECT_0:
        image.FreeAndNull();
        break;
    default:
        // Paused or the main thread still shows the previous frame: dropped.
        RecycleStreamImage(image);
        break;
    }
    fWorkerNanoseconds.fetch_add(NowNanoseconds() - start, std::memory_order_relaxed);
}

void TZorvikLivePipeline::DecodeFrame(TArray& Image, std::optional<TZorvikMultiChannelHistogram>& Counted) {
    const TFrameSettings& frame = fPayload.Frame;
    const TColorOptions& color = frame.Color;
    const TArray& raw = fRawImage;
    if (fWorkerPatch.Recalibrate && fWorkerPatch.Patch.Chords() && Image.DataType() == dtColor16) {
        ProcessColorWithPatch(raw, Image, fWorkerBalance, color.Layout, color.ADCOffset, fWorkerPatch.Patch);
        // measured once; the flag stays until a frame handed on reports it
        fWorkerPatch.Patch.FreeAndNull();
    } else if (Image.DataType() == dtColor16 && !frame.TrueROI &&
               WaitForAny({&fTerminate, &fPause, &fOutputLock}, 0) == WAIT_TIMEOUT && fHistogramsWanted.load() &&
               SameShape(Image, fSensorImage)) {
        // the output lock is clear: the sensor image is this thread's until
        // it hands the frame on, which is shown as the sensor image
        Counted = NewHistogram();
        if (!ProcessColorCounted(raw, Image, fWorkerBalance, color.Layout, color.ADCOffset, *Counted)) {
            Counted.reset();
            ProcessColor(raw, Image, fWorkerBalance, color.Layout, color.ADCOffset);
        }
    } else {
        ProcessColor(raw, Image, fWorkerBalance, color.Layout, color.ADCOffset);
    }
}

TZorvikMultiChannelHistogram TZorvikLivePipeline::NewHistogram() const {
    const TLiveViewPayload& p = fPayload;
    TZorvikMultiChannelHistogram h;
    const TOutputHistogramOptions& o = p.HistogramOptions;
    h.CreateHistogram(o.CameraBits, o.DisplayBits, o.LogarithmicBins);
    h.fPercentLo = o.PercentLow;
    h.fPercentHi = o.PercentHigh;
    // a white-balanced colour frame can exceed the camera's bits: its counts
    // and figures are of the values it holds
    h.fFitSamples = true;
    return h;
}

void TZorvikLivePipeline::PlaceRegionFrame(const TArray& StreamImage, bool Count) {
    // The stream covers the (colour-aligned) stream region: place it at that
    // region's origin on the sensor image.
    TLiveViewPayload& p = fPayload;
    const TArray& sensor = fSensorImage;
    const TPoint origin = p.Frame.StreamROI.GetBinnedOrigin();
    if (StreamImage.DataType() == dtColor16)
        RGB48At(StreamImage, sensor, origin.x, origin.y);
    else
        MonoToRGB48At(StreamImage, sensor, origin.x, origin.y);
    if (p.PixelMask.Enabled) CreateSaturationMask(sensor, p.PixelMask.Threshold, p.PixelMask.Mask);
    if (Count) {
        p.ROIHistogram = NewHistogram();
        p.ROIHistogram.ComputeHistograms(StreamImage, TRect{});
        p.SensorHistogram = NewHistogram();
        p.SensorHistogram.ComputeHistograms(sensor, TRect{});
    }
    p.SensorImage = sensor;
}

void TZorvikLivePipeline::FillPayload(TArray& StreamImage, TZorvikMultiChannelHistogram* Counted) {
    TLiveViewPayload& p = fPayload;
    const TFrameSettings& frame = p.Frame;
    const bool colorImage = StreamImage.DataType() == dtColor16;
    // The histograms only when a subscriber reads them (a Counted frame was
    // counted because one does).
    const bool count = Counted || fHistogramsWanted.load();
    p.SensorData = colorImage ? sdColor : sdMono;
    const TArray& sensor = fSensorImage;
    p.ROIHistogram = TZorvikMultiChannelHistogram{};
    p.SensorHistogram = TZorvikMultiChannelHistogram{};
    if (frame.TrueROI) {
        PlaceRegionFrame(StreamImage, count);
    } else {
        // One pass over the frame: each block is counted, then placed on the
        // sensor image while it is still in the cache (a Counted frame was
        // counted as it was decoded). A colour frame that covers the sensor is
        // shown as the sensor image itself, without a copy.
        TZorvikMultiChannelHistogram histogram;
        if (count) histogram = Counted ? std::move(*Counted) : NewHistogram();
        fSensorShared = colorImage && SameShape(StreamImage, sensor);
        if (fSensorShared) {
            if (count && !Counted) histogram.ComputeHistograms(StreamImage, TRect{});
        } else if (colorImage) {
            if (count) histogram.ComputeHistograms(StreamImage, TRect{});
            RGB48At(StreamImage, sensor, 0, 0);
        } else if (count) {
            histogram.ComputeHistograms(StreamImage, [&](std::int64_t First, std::int64_t Count) {
                MonoToRGB48Range(StreamImage, sensor, First, Count);
            });
        } else {
            MonoToRGB48Range(StreamImage, sensor, 0, StreamImage.PixelsPerFrame());
        }
        p.SensorImage = fSensorShared ? StreamImage : sensor;
        if (p.PixelMask.Enabled) CreateSaturationMask(StreamImage, p.PixelMask.Threshold, p.PixelMask.Mask);
        p.SensorHistogram = std::move(histogram);
        if (count && !frame.UserROI.IsNull()) {
            p.ROIHistogram = NewHistogram();
            p.ROIHistogram.ComputeHistograms(StreamImage, frame.UserROI.TranslateToRect());
        }
    }
    p.Histograms = count;
    p.Frame.Color.Balance = fWorkerBalance;
    // the balance measured on the patch goes out with the first frame handed on after it
    p.ColorPatch.Recalibrate = fWorkerPatch.Recalibrate && !fWorkerPatch.Patch.Chords();
    if (p.ColorPatch.Recalibrate) fWorkerPatch.Recalibrate = false;
    // a frame never delivered (its delivery was dropped) goes before this one takes its place
    if (p.StreamImage.IsAllocated()) RecycleStreamImage(p.StreamImage);
    p.StreamImage = std::exchange(StreamImage, TArray::Null());
    p.CameraFrameRate = fCameraFrameRate.GetRate();
    p.DisplayFrameRate = fDisplayFrameRate.Measure();
    // The payload is the main thread's from here until its delivery ends.
    fOutputLock.Set();
    TThread::Queue(TThread::CurrentThread(), [this, g = fWorkerGeneration] { Deliver(g); });
    fHandedOnFrames.fetch_add(1, std::memory_order_relaxed);
    if (count) fCountedFrames.fetch_add(1, std::memory_order_relaxed);
}
