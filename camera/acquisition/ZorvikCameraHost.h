#pragma once
// TZorvikCameraHost: what the parts of a camera (the live pipeline, still
// capture, the movie recorder) need of the camera they belong to: its public
// face for errors and metadata, its parameters, its driver handle, its states
// and the events it sends. TZorvikCamera implements it. Main thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "camera/driver/ZorvikInterfaces.h"

class TZorvikCameraDriver;
class TZorvikParams;

class TZorvikCameraHost {
public:
    // The camera as the rest of the program sees it (errors, metadata).
    virtual TZorvikCameraInterface* Camera() = 0;
    virtual TZorvikSystemInterface* ZorvikSystem() const = 0;
    virtual TZorvikCameraDriver& Driver() = 0;
    virtual TZorvikParams& CameraParams() = 0;
    virtual TZorvikPostProcessingInterface& CameraPostProcessing() = 0;

    virtual bool InState(TCameraState State) const = 0;
    virtual void EnterState(TCameraState State) = 0;
    virtual void LeaveState(TCameraState State) = 0;

    // Stops live view at once; the driver's part of the stop follows off the
    // main thread.
    virtual void StopLiveView() = 0;
    // The driver's part of a stop of live view is done.
    virtual void LiveViewStopped() = 0;
    // The driver's part of the last stop of live view is still under way.
    virtual bool LiveViewStopping() const = 0;
    // StartLiveView after an acquisition: a failure is shown, not raised.
    virtual void RestartLiveView() = 0;
    // Shows the failure (Error holds an EZorvik) of a live-view start that
    // was not raised to its caller, as RestartLiveView does.
    virtual void ShowLiveViewStartFailure(const std::exception_ptr& Error) = 0;
    virtual void ShowWarning(const std::string& Title, const std::string& Text) = 0;
    // Shows the failure of a command as the command itself would (called
    // while its EZorvik is handled); a camera gone is reported as gone.
    virtual void ShowFailure() = 0;
    // After a failure (Error): Decide runs on the main thread with whether the
    // camera went. A refusal of the driver (whose removal notice may come a
    // little after the refusal it caused) is decided at once when the camera
    // is known gone, else when the notice comes or a short while passed
    // without it; any other failure at once. Nothing waits meanwhile.
    virtual void DecideWhetherGone(const std::exception_ptr& Error, std::function<void(bool Gone)> Decide) = 0;
    // The low-light question of auto exposure: 0 retry, 1 ignore, 2 quit.
    virtual std::int32_t AskInsufficientLight() = 0;

    virtual void SignalImageChange() = 0;
    virtual void SignalAutoExposeChange() = 0;
    virtual void SignalMovieChange() = 0;
    virtual void SignalMovieStatus(TMovieStatus Status) = 0;
    virtual void SignalMoviePreview(TMovieExchangeData& Data) = 0;
    virtual void SignalMovieTimePip(TDateTime Elapsed) = 0;
    virtual void SendImageFrame(TArray& Image, TFrameContext& Context, bool& Handled) = 0;
    virtual void SendImageCapture(TArray& Image, const TImageCaptureContext& Context, bool& Handled) = 0;
    virtual void SendMovie(TArray& Movie, TFrameContext& Context, bool& Handled) = 0;

protected:
    ~TZorvikCameraHost() = default;
};
