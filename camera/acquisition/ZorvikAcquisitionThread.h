#pragma once
// Worker threads that handle camera frames. TZorvikAcquisitionThread is their
// base: the driver of the camera it works for, the event that ends it, and the frame
// operations such a worker needs (FrameOperations.h does the work).
// TZorvikImageCaptureThread finishes a still capture of the worker path: it
// waits for the driver's frame, finishes the sequence, decodes the colour and
// queues the camera's completion to the main thread.

#include <cstdint>
#include <functional>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/ZorvikCameraDriver.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/thread/Thread.h"

class TZorvikAcquisitionThread : public TThread {
public:
    // Created suspended; the owner starts it. The shutdown event ends it.
    TZorvikAcquisitionThread(TZorvikCameraDriver& ADriver, TEvent* AShutdownEvent);

    virtual bool CreateSaturationMask(const TArray& Image, std::uint16_t Threshold, TArray& Mask);
    virtual void MeasurePatchBalance(const TArray& Image, TChordTable& Patch, TColorBalance& Balance,
                                     std::uint16_t ADCOffset);
    virtual void ProcessColor(const TArray& Raw, const TArray& Output, const TColorBalance& Balance,
                              TColorLayout Layout, std::uint16_t ADCOffset);
    virtual void ProcessColorWithPatch(const TArray& Raw, const TArray& Output, TColorBalance& Balance,
                                       TColorLayout Layout, std::uint16_t ADCOffset, TChordTable& Patch);
    virtual void MonoToRGB48(const TArray& Mono, const TArray& RGB);
    virtual void MonoToRGB48At(const TArray& Mono, const TArray& RGB, std::int32_t X, std::int32_t Y);

    // Aborts the camera's exposure; a driver failure is only cleared.
    void AbortExposure();

protected:
    TZorvikCameraDriver& fDriver;
    TEvent* fShutdownEvent;
};

class TZorvikImageCaptureThread : public TZorvikAcquisitionThread {
public:
    // The completion runs on the main thread with the number the capture was
    // set up with (Setup), so that a completion of an ended capture is known.
    using TCompleteEvent = std::function<void(std::uint64_t Capture)>;

    // The events are the camera's, all manual-reset: shutdown ends the thread;
    // start begins a capture; then abort or ready ends it. Idle is set while
    // the thread waits for a start (the thread sets it when a capture is done,
    // the camera resets it before it sets start).
    TZorvikImageCaptureThread(TZorvikCameraDriver& ADriver, TEvent* AShutdownEvent, TEvent* AStartEvent,
                              TEvent* AAbortEvent, TEvent* AReadyEvent, TEvent* AIdleEvent);
    ~TZorvikImageCaptureThread() override;

    void SetOnComplete(TCompleteEvent AValue) { fOnComplete = std::move(AValue); }
    // The camera's settings of the next capture (read and written by the
    // thread between ready and the completion only) and its number.
    void Setup(TImageCaptureSettings* CaptureSettings, std::uint64_t Capture);

protected:
    void Execute() override;
    void TerminatedSet() override { fShutdownEvent->Set(); }

private:
    void FinishSequence();
    void DecodeColor();
    void SignalComplete(std::uint64_t Capture);

    TEvent* fStartEvent;
    TEvent* fAbortEvent;
    TEvent* fReadyEvent;
    TEvent* fIdleEvent;
    TImageCaptureSettings* fCaptureSettings = nullptr;
    std::uint64_t fCapture = 0;
    TCompleteEvent fOnComplete;
};
