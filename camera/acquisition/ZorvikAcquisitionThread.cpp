/*
 * Lets a worker thread carry one still capture at a time from the driver's frame to a completion
 * on the main thread, steered entirely by events its owner sets. The base class holds the driver
 * and the shutdown event and passes the frame operations on to free functions. The derived class
 * loops: it waits for a start, then for abort or ready, finishes and decodes the frame if there is
 * one, reports idle and queues the completion. Settings and capture number are plain members
 * without a lock, so the order of the events is what keeps the two threads apart.
 */
#include "camera/acquisition/ZorvikAcquisitionThread.h"

#include "camera/acquisition/FrameOperations.h"

TZorvikAcquisitionThread::TZorvikAcquisitionThread(TZorvikCameraDriver& ADriver, TEvent* AShutdownEvent)
    : TThread(true), fDriver(ADriver), fShutdownEvent(AShutdownEvent) {}

// The leading :: in this and the following forwarders selects the free function; without it the
// name would find the method itself and recurse without end.
bool TZorvikAcquisitionThread::CreateSaturationMask(const TArray& Image, std::uint16_t Threshold, TArray& Mask) {
    return ::CreateSaturationMask(Image, Threshold, Mask);
}

void TZorvikAcquisitionThread::MeasurePatchBalance(const TArray& Image, TChordTable& Patch, TColorBalance& Balance,
                                                   std::uint16_t ADCOffset) {
    ::MeasurePatchBalance(Image, Patch, Balance, ADCOffset);
}

void TZorvikAcquisitionThread::ProcessColor(const TArray& Raw, const TArray& Output, const TColorBalance& Balance,
                                            TColorLayout Layout, std::uint16_t ADCOffset) {
    ::ProcessColor(Raw, Output, Balance, Layout, ADCOffset);
}

void TZorvikAcquisitionThread::ProcessColorWithPatch(const TArray& Raw, const TArray& Output, TColorBalance& Balance,
                                                     TColorLayout Layout, std::uint16_t ADCOffset, TChordTable& Patch) {
    ::ProcessColorWithPatch(Raw, Output, Balance, Layout, ADCOffset, Patch);
}

void TZorvikAcquisitionThread::MonoToRGB48(const TArray& Mono, const TArray& RGB) { ::MonoToRGB48(Mono, RGB); }

void TZorvikAcquisitionThread::MonoToRGB48At(const TArray& Mono, const TArray& RGB, std::int32_t X, std::int32_t Y) {
    ::MonoToRGB48At(Mono, RGB, X, Y);
}

void TZorvikAcquisitionThread::AbortExposure() {
    fDriver.AbortExposure();
}

// ---- the worker of the still-capture path -------------------------------------------

TZorvikImageCaptureThread::TZorvikImageCaptureThread(TZorvikCameraDriver& ADriver, TEvent* AShutdownEvent,
                                                     TEvent* AStartEvent, TEvent* AAbortEvent, TEvent* AReadyEvent,
                                                     TEvent* AIdleEvent)
    : TZorvikAcquisitionThread(ADriver, AShutdownEvent),
      fStartEvent(AStartEvent),
      fAbortEvent(AAbortEvent),
      fReadyEvent(AReadyEvent),
      fIdleEvent(AIdleEvent) {}

// The join belongs in this destructor, not in a base class: Execute uses this class's events and
// handler, and the TerminatedSet override that sets the shutdown event is reachable only while the
// object is still of this type.
TZorvikImageCaptureThread::~TZorvikImageCaptureThread() {
    Terminate();
    WaitFor();
}

// Call this before the start event is set. Only the pointer is kept, so the settings must outlive
// the capture.
void TZorvikImageCaptureThread::Setup(TImageCaptureSettings* CaptureSettings, std::uint64_t Capture) {
    fCaptureSettings = CaptureSettings;
    fCapture = Capture;
}

void TZorvikImageCaptureThread::Execute() {
    for (;;) {
        // The result counts along the list: WAIT_OBJECT_0 is shutdown, WAIT_OBJECT_0 + 1 is start.
        TWaitResult r = WaitForAny({fShutdownEvent, fStartEvent}, INFINITE);
        // Shutdown, or the events closed: the thread ends.
        if (r != WAIT_OBJECT_0 + 1) return;
        // This thread resets neither abort nor ready, so one still set from the last capture would
        // end this wait at once.
        r = WaitForAny({fShutdownEvent, fAbortEvent, fReadyEvent}, INFINITE);
        if (r == WAIT_OBJECT_0 + 1) {
            // The start event is manual-reset: left set, it would begin the same capture again on
            // the next pass.
            fStartEvent->Reset();
            AbortExposure();
        } else if (r == WAIT_OBJECT_0 + 2) {
            fStartEvent->Reset();
            FinishSequence();
            DecodeColor();
        } else {
            return;
        }
        // Idle before the completion is queued: the camera starts no next
        // capture before the completion ran, so it never sees a stale idle,
        // and from here on this thread touches nothing of the capture.
        const std::uint64_t capture = fCapture;
        fIdleEvent->Set();
        SignalComplete(capture);
    }
}

void TZorvikImageCaptureThread::FinishSequence() {
    if (!fDriver.FinishSequence(fCaptureSettings->StreamImage.Data())) TZorvikCameraDriver::TakeError();
}

// With any of these conditions met the raw frame stays in StreamImage and OutputImage is not
// written; after a decode only OutputImage holds pixels.
void TZorvikImageCaptureThread::DecodeColor() {
    TImageCaptureSettings& s = *fCaptureSettings;
    const TColorOptions& color = s.FrameSettings.Color;
    if (!color.Capable || s.FrameSettings.StreamROI.IsBinned() || color.Output == coRaw || s.OutputImage.IsFree())
        return;
    ProcessColor(s.StreamImage, s.OutputImage, color.Balance, color.Layout, color.ADCOffset);
    s.StreamImage.FreeAndNull();
}

void TZorvikImageCaptureThread::SignalComplete(std::uint64_t Capture) {
    if (!fOnComplete) return;
    // The queued call owns copies of the handler and the number, so it reads no member of this
    // thread when it runs later.
    TCompleteEvent complete = fOnComplete;
    Queue([complete, Capture] { complete(Capture); });
}
