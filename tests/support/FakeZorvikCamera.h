#pragma once
// An in-process double of one camera, for tests of code that follows a camera
// without a driver. It owns a parameter collection double; its live-view,
// movie-preview, application-utilities and post-processing objects are none
// until a test plugs its own in. Acquisition requests are only recorded; a test
// delivers captures and frames with the Deliver operations, which follow the
// Handled protocol of the event lists (the camera frees the data that no
// handler took over).

#include <cstdint>
#include <string>
#include <vector>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "support/FakeZorvikParams.h"
#include "core/LazyEvents.h"

class TFakeZorvikCamera : public TZorvikCameraInterface {
public:
    TFakeZorvikCamera(TZorvikSystemInterface* ASystem, const std::string& AFactoryName, std::int16_t AHandle = 0);

    // One recorded request to capture.
    struct TRequest {
        enum TKind { Image, Image2, BiasImage, Movie, AutoExpose } Kind;
        std::int32_t Profile;
        TObject* Context;
    };

    // Test set-up
    TFakeZorvikParams* FakeParams() const { return FParams.get(); }
    void SetStates(TCameraStates AValue) { FStates = AValue; }
    // Sets the states and, as the camera does, sends the change list of each
    // of csAutoExpose, csImage and csMovie that changed, in that order.
    void ChangeStates(TCameraStates AValue);
    void SetLiveView(TZorvikLiveViewInterface* AValue) { FLiveView = AValue; }
    void SetMoviePreview(TZorvikMoviePreviewInterface* AValue) { FMoviePreview = AValue; }
    void SetApplicationUtils(TZorvikApplicationUtilsInterface* AValue) { FApplicationUtils = AValue; }
    const std::vector<TRequest>& Requests() const { return FRequests; }
    std::int32_t AbortCount() const { return FAbortCount; }
    std::int32_t StopCount() const { return FStopCount; }

    // Sends a finished still capture (OnImageCapture) and frees Image unless a
    // handler took it; returns Handled.
    bool DeliverImageCapture(TArray Image, const TImageCaptureContext& Context) {
        return Deliver(FOnImageCapture, Image, Context);
    }
    // Sends a finished movie capture (OnMovieCapture) the same way.
    bool DeliverMovieCapture(TArray Movie, const TMovieCaptureContext& Context) {
        return Deliver(FOnMovieCapture, Movie, Context);
    }
    // Sends the finished movie (OnMovie) the same way.
    bool DeliverMovie(TArray Movie, const TFrameContext& Context) { return Deliver(FOnMovie, Movie, Context); }
    void DeliverMoviePreview(TMovieExchangeData& Data) { FOnMoviePreview.Send(this, Data); }
    void DeliverMovieStatus(TMovieStatus Status) { FOnMovieStatus.Send(this, Status); }

    TZorvikSystemInterface* ZorvikSystem() const override { return FSystem; }
    bool ActiveCamera() const override;
    void SetActiveCamera(bool AValue) override;
    std::string FactoryName() const override { return FFactoryName; }
    std::string DisplayName() const override { return FDisplayName; }
    void SetDisplayName(const std::string& AValue) override;
    std::string LongName() const override;
    std::string UniqueIdentity() const override;
    std::string FirmwareVersion() const override { return FFirmwareVersion; }
    std::int16_t Handle() const override { return FHandle; }
    TZorvikLiveViewInterface* LiveView() const override { return FLiveView; }
    TZorvikMoviePreviewInterface* MoviePreview() const override { return FMoviePreview; }
    TZorvikApplicationUtilsInterface* ApplicationUtils() const override { return FApplicationUtils; }
    bool PreviewMovieEnabled() const override { return FPreviewMovieEnabled; }
    void SetPreviewMovieEnabled(bool AValue) override;
    TCameraStates States() const override { return FStates; }
    bool IsOpen() const override { return FStates.Contains(csOpen); }
    bool IsAcquiring() const override { return FStates.Contains(csAcquiring); }
    bool IsLive() const override { return FStates.Contains(csLive); }
    bool IsBusy() const override { return IsAcquiring() || IsLive(); }
    TZorvikParamsInterface* Params() const override { return FParams.get(); }
    TZorvikPostProcessingInterface* PostProcessing() const override { return FPostProcessing; }

    TZorvikCameraEvents* OnDisplayNameChange() override { return FOnDisplayNameChange.Get(); }
    TZorvikCameraEvents* OnOpen() override { return FOnOpen.Get(); }
    TZorvikCameraEvents* OnClosing() override { return FOnClosing.Get(); }
    TZorvikCameraEvents* OnClose() override { return FOnClose.Get(); }
    TZorvikCameraEvents* OnAutoExposeChange() override { return FOnAutoExposeChange.Get(); }
    TZorvikCameraEvents* OnImageChange() override { return FOnImageChange.Get(); }
    TZorvikCameraImageCaptureEvents* OnImageCapture() override { return FOnImageCapture.Get(); }
    TZorvikCameraFrameEvents* OnImageFrame() override { return FOnImageFrame.Get(); }
    TZorvikCameraEvents* OnMovieChange() override { return FOnMovieChange.Get(); }
    TZorvikCameraMovieCaptureEvents* OnMovieCapture() override { return FOnMovieCapture.Get(); }
    TZorvikCameraEvents* OnMoviePreviewChange() override { return FOnMoviePreviewChange.Get(); }
    TZorvikCameraMovieStatusEvents* OnMovieStatus() override { return FOnMovieStatus.Get(); }
    TZorvikCameraMoviePreviewEvents* OnMoviePreview() override { return FOnMoviePreview.Get(); }
    TZorvikCameraTimePipEvents* OnMovieTimePip() override { return FOnMovieTimePip.Get(); }
    TZorvikCameraFrameEvents* OnMovie() override { return FOnMovie.Get(); }

    // Open and Close switch the states and send their lists; nothing else.
    void Open() override;
    void Close() override;
    void Abort(bool RestartLiveView) override { ++FAbortCount; }
    void AbortImageCapture() override { ++FAbortCount; }
    void AbortMovieCapture() override { ++FAbortCount; }
    void AcquireImage(std::int32_t AProfile, TObject* AContext) override;
    void AcquireImage2(std::int32_t AProfile, TObject* AContext) override;
    void AcquireBiasImage(std::int32_t AProfile, TObject* AContext) override;
    void AcquireMovie(std::int32_t AProfile, TObject* AContext) override;
    void StopMovieCapture() override { ++FStopCount; }
    void BalanceColorOnPatch(const TChordTable& ColorPatch, bool DisplayBalance) override {}
    void AutoExpose(std::int32_t AProfile) override;

private:
    // The Handled protocol: the data goes to the handler that sets Handled,
    // else the camera frees it.
    template <class TEvents, class TContext>
    bool Deliver(TLazyEvents<TEvents>& AList, TArray Data, const TContext& Context) {
        bool handled = false;
        AList.Send(this, Data, Context, handled);
        if (!handled) Data.FreeData();
        return handled;
    }

    TZorvikSystemInterface* FSystem;
    std::string FFactoryName;
    std::string FDisplayName;
    std::string FFirmwareVersion;
    std::int16_t FHandle;
    TCameraStates FStates{csClosed};
    bool FPreviewMovieEnabled = false;
    std::unique_ptr<TFakeZorvikParams> FParams;
    TZorvikLiveViewInterface* FLiveView = nullptr;
    TZorvikMoviePreviewInterface* FMoviePreview = nullptr;
    TZorvikApplicationUtilsInterface* FApplicationUtils = nullptr;
    TZorvikPostProcessingInterface* FPostProcessing = nullptr;
    std::vector<TRequest> FRequests;
    std::int32_t FAbortCount = 0;
    std::int32_t FStopCount = 0;
    TLazyEvents<TZorvikCameraEvents> FOnDisplayNameChange;
    TLazyEvents<TZorvikCameraEvents> FOnOpen;
    TLazyEvents<TZorvikCameraEvents> FOnClosing;
    TLazyEvents<TZorvikCameraEvents> FOnClose;
    TLazyEvents<TZorvikCameraEvents> FOnAutoExposeChange;
    TLazyEvents<TZorvikCameraEvents> FOnImageChange;
    TLazyEvents<TZorvikCameraImageCaptureEvents> FOnImageCapture;
    TLazyEvents<TZorvikCameraFrameEvents> FOnImageFrame;
    TLazyEvents<TZorvikCameraEvents> FOnMovieChange;
    TLazyEvents<TZorvikCameraMovieCaptureEvents> FOnMovieCapture;
    TLazyEvents<TZorvikCameraEvents> FOnMoviePreviewChange;
    TLazyEvents<TZorvikCameraMovieStatusEvents> FOnMovieStatus;
    TLazyEvents<TZorvikCameraMoviePreviewEvents> FOnMoviePreview;
    TLazyEvents<TZorvikCameraTimePipEvents> FOnMovieTimePip;
    TLazyEvents<TZorvikCameraFrameEvents> FOnMovie;
};
