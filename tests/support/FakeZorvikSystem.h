#pragma once
// An in-process double of the camera system, for tests of code that follows
// the cameras without a driver. It owns its camera doubles (added with
// AddCamera) and relays their open, closing, close and display-name
// notifications, as the real system does.
//
// Options start with the real system's values at creation; each setter stores
// a changed value (clamped where the real one clamps) and sends its change
// list, an equal value sends nothing. Every event list is made on the first
// request and a list that nobody asked for is never sent. Load, Unload,
// Startup and Shutdown only switch Loaded, open the cameras and notify;
// Shutdown sends OnShutdown with removal disabled and clears the list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"
#include "support/FakeZorvikCamera.h"
#include "core/LazyEvents.h"

class TFakeZorvikSystem : public TZorvikSystemInterface {
public:
    TFakeZorvikSystem();
    ~TFakeZorvikSystem() override;

    // Test set-up
    // Creates a camera, subscribes the relays, appends it and sends OnCameraAdd.
    TFakeZorvikCamera* AddCamera(const std::string& AFactoryName);
    // Sends OnCameraDeleting for each camera, removes the relays, frees them.
    void DeleteCameras();
    // The driver version reported while loaded.
    void SetDriverVersion(std::uint16_t AValue) { FVersion = AValue; }

    bool AutoLoad() const override { return FAutoLoad; }
    void SetAutoLoad(bool AValue) override;
    bool AutoOpenCamera() const override { return FAutoOpenCamera; }
    void SetAutoOpenCamera(bool AValue) override;
    bool AutoStartLiveView() const override { return FAutoStartLiveView; }
    void SetAutoStartLiveView(bool AValue) override;
    std::int32_t Version() const override { return FVersion; }
    std::string VersionAsString() const override;
    std::string DriverName() const override { return FDriverName; }
    void SetDriverName(const std::string& AValue) override;
    bool Loaded() const override { return FLoaded; }
    bool Unloading() const override { return false; }
    void Abandon() override {}
    std::string GetRegistryKey(TZorvikRegistryKey Key) const override;
    const TZorvikCameraList& Cameras() const override { return FCameraList; }
    TZorvikCameraInterface* ActiveCamera() const override { return FActiveCamera; }
    void SetActiveCamera(TZorvikCameraInterface* AValue) override;
    TZorvikFormsInterface* Forms() const override { return nullptr; }
    TAutoNameSettings AutoNameSettings() const override { return FAutoNameSettings; }
    void SetAutoNameSettings(const TAutoNameSettings& AValue) override { FAutoNameSettings = AValue; }
    std::string AutoNamePrefix() const override { return FAutoNameSettings.Prefix; }
    void SetAutoNamePrefix(const std::string& AValue) override { FAutoNameSettings.Prefix = AValue; }
    TLiveViewStatisticsOptions LiveViewStatisticOptions() const override { return FLiveViewStatisticOptions; }
    void SetLiveViewStatisticOptions(TLiveViewStatisticsOptions AValue) override;
    TLiveLinkAction LiveLinkAction() const override { return FLiveLinkAction; }
    void SetLiveLinkAction(TLiveLinkAction AValue) override;
    bool LiveLinkNotifyAutoUnlink() const override { return FLiveLinkNotifyAutoUnlink; }
    void SetLiveLinkNotifyAutoUnlink(bool AValue) override;
    std::int32_t AutoExposeTarget() const override { return FAutoExposeTarget; }
    void SetAutoExposeTarget(std::int32_t AValue) override;
    std::int32_t AutoExposeLowLightThreshold() const override { return FAutoExposeLowLightThreshold; }
    void SetAutoExposeLowLightThreshold(std::int32_t AValue) override;
    TGammaOptions GammaOptions() const override { return FGammaOptions; }
    void SetGammaOptions(TGammaOptions AValue) override;
    std::int32_t GammaMono() const override { return FGammaMono; }
    void SetGammaMono(std::int32_t AValue) override;
    std::int32_t GammaColor() const override { return FGammaColor; }
    void SetGammaColor(std::int32_t AValue) override;
    bool TrackGlobalPercentiles() const override { return FTrackGlobalPercentiles; }
    void SetTrackGlobalPercentiles(bool AValue) override;
    double PercentileLoThreshold() const override { return FPercentileLoThreshold; }
    void SetPercentileLoThreshold(double AValue) override;
    double PercentileHiThreshold() const override { return FPercentileHiThreshold; }
    void SetPercentileHiThreshold(double AValue) override;
    TZorvikTimeUnits ExposureTimeUnits() const override { return FExposureTimeUnits; }
    void SetExposureTimeUnits(TZorvikTimeUnits AValue) override;
    TZorvikTimeUnits MovieDurationTimeUnits() const override { return FMovieDurationTimeUnits; }
    void SetMovieDurationTimeUnits(TZorvikTimeUnits AValue) override;
    TZorvikTimeUnits IntervalTimeUnits() const override { return FIntervalTimeUnits; }
    void SetIntervalTimeUnits(TZorvikTimeUnits AValue) override;
    TZorvikTemperatureUnit TemperatureUnits() const override { return FTemperatureUnits; }
    void SetTemperatureUnits(TZorvikTemperatureUnit AValue) override;
    TTriggerIntegrity TimeLapseIntegrity() const override { return FTimeLapseIntegrity; }
    void SetTimeLapseIntegrity(TTriggerIntegrity AValue) override;
    bool TimeLapseNotifyCollision() const override { return FTimeLapseNotifyCollision; }
    void SetTimeLapseNotifyCollision(bool AValue) override;

    TZorvikSystemEvents* OnStarted() override { return FOnStarted.Get(); }
    TZorvikSystemEvents* OnShutdown() override { return FOnShutdown.Get(); }
    TZorvikSystemEvents* OnAutoLoadChange() override { return FOnAutoLoadChange.Get(); }
    TZorvikSystemEvents* OnAutoOpenCameraChange() override { return FOnAutoOpenCameraChange.Get(); }
    TZorvikSystemEvents* OnAutoStartLiveViewChange() override { return FOnAutoStartLiveViewChange.Get(); }
    TZorvikSystemEvents* OnLoad() override { return FOnLoad.Get(); }
    TZorvikSystemEvents* OnUnloading() override { return FOnUnloading.Get(); }
    TZorvikSystemEvents* OnUnload() override { return FOnUnload.Get(); }
    TZorvikSystemEvents* OnDriverNameChange() override { return FOnDriverNameChange.Get(); }
    TZorvikDriverLoadingEvent OnDriverLoading() const override { return FOnDriverLoading; }
    void SetOnDriverLoading(TZorvikDriverLoadingEvent AValue) override { FOnDriverLoading = AValue; }
    TZorvikCameraEvents* OnCameraAdd() override { return FOnCameraAdd.Get(); }
    TZorvikCameraEvents* OnCameraDeleting() override { return FOnCameraDeleting.Get(); }
    TZorvikCameraEvents* OnCameraOpen() override { return FOnCameraOpen.Get(); }
    TZorvikCameraEvents* OnCameraClosing() override { return FOnCameraClosing.Get(); }
    TZorvikCameraEvents* OnCameraClose() override { return FOnCameraClose.Get(); }
    TZorvikCameraEvents* OnCameraDisplayNameChange() override { return FOnCameraDisplayNameChange.Get(); }
    TZorvikCameraEvents* OnActiveCameraChange() override { return FOnActiveCameraChange.Get(); }
    TZorvikSystemEvents* OnLiveViewOptionChange() override { return FOnLiveViewOptionChange.Get(); }
    TZorvikSystemEvents* OnAutoExposeOptionChange() override { return FOnAutoExposeOptionChange.Get(); }
    TZorvikSystemEvents* OnGammaOptionChange() override { return FOnGammaOptionChange.Get(); }
    TZorvikSystemEvents* OnTimeUnitsOptionChange() override { return FOnTimeUnitsOptionChange.Get(); }
    TZorvikSystemEvents* OnTemperatureUnitsOptionChange() override { return FOnTemperatureUnitsOptionChange.Get(); }
    TZorvikSystemEvents* OnTimeLapseIntegrityChange() override { return FOnTimeLapseIntegrityChange.Get(); }
    TZorvikSystemEvents* OnPercentileOptionChange() override { return FOnPercentileOptionChange.Get(); }

    // With AutoLoad on: Load, open every camera, make the first open one
    // active, send OnStarted.
    void Startup() override;
    // Unload, then OnShutdown with removal disabled; the list is empty afterwards.
    void Shutdown() override;
    // Calls OnDriverLoading with DriverName, sets Loaded, sends OnLoad.
    void Load(bool Quiet) override;
    // Sends OnUnloading, closes and deletes the cameras, clears Loaded, sends OnUnload.
    void Unload() override;
    // "<prefix> <counter>" with the counter padded to six digits; advances it.
    std::string GetAutoName() override;

private:
    void CameraOpened(TZorvikCameraInterface* Sender) { FOnCameraOpen.Send(Sender); }
    void CameraClosing(TZorvikCameraInterface* Sender) { FOnCameraClosing.Send(Sender); }
    void CameraClosed(TZorvikCameraInterface* Sender) { FOnCameraClose.Send(Sender); }
    void CameraDisplayNameChanged(TZorvikCameraInterface* Sender) { FOnCameraDisplayNameChange.Send(Sender); }
    // Stores AValue into AField when it differs and sends AList.
    template <class T>
    void Change(T& AField, const T& AValue, TLazyEvents<TZorvikSystemEvents>& AList) {
        if (AField == AValue) return;
        AField = AValue;
        AList.Send(this);
    }

    std::vector<std::unique_ptr<TFakeZorvikCamera>> FCameras;
    TZorvikCameraList FCameraList;
    TZorvikCameraInterface* FActiveCamera = nullptr;
    bool FLoaded = false;
    std::uint16_t FVersion = 0;
    std::string FDriverName = "libzorvik64.so";
    bool FAutoLoad = true;
    bool FAutoOpenCamera = true;
    bool FAutoStartLiveView = true;
    TAutoNameSettings FAutoNameSettings;
    TLiveViewStatisticsOptions FLiveViewStatisticOptions;
    TLiveLinkAction FLiveLinkAction = llaDisable;
    bool FLiveLinkNotifyAutoUnlink = false;
    std::int32_t FAutoExposeTarget = 0;
    std::int32_t FAutoExposeLowLightThreshold = 0;
    TGammaOptions FGammaOptions;
    std::int32_t FGammaMono = 0;
    std::int32_t FGammaColor = 0;
    bool FTrackGlobalPercentiles = false;
    double FPercentileLoThreshold = 1.0;
    double FPercentileHiThreshold = 99.0;
    TZorvikTimeUnits FExposureTimeUnits;
    TZorvikTimeUnits FMovieDurationTimeUnits;
    TZorvikTimeUnits FIntervalTimeUnits;
    TZorvikTemperatureUnit FTemperatureUnits = tmAsEntered;
    TTriggerIntegrity FTimeLapseIntegrity = tiSkipFrames;
    bool FTimeLapseNotifyCollision = true;
    std::int32_t FStartupCount = 0;
    TZorvikDriverLoadingEvent FOnDriverLoading;
    TLazyEvents<TZorvikSystemEvents> FOnStarted;
    TLazyEvents<TZorvikSystemEvents> FOnShutdown;
    TLazyEvents<TZorvikSystemEvents> FOnAutoLoadChange;
    TLazyEvents<TZorvikSystemEvents> FOnAutoOpenCameraChange;
    TLazyEvents<TZorvikSystemEvents> FOnAutoStartLiveViewChange;
    TLazyEvents<TZorvikSystemEvents> FOnLoad;
    TLazyEvents<TZorvikSystemEvents> FOnUnloading;
    TLazyEvents<TZorvikSystemEvents> FOnUnload;
    TLazyEvents<TZorvikSystemEvents> FOnDriverNameChange;
    TLazyEvents<TZorvikCameraEvents> FOnCameraAdd;
    TLazyEvents<TZorvikCameraEvents> FOnCameraDeleting;
    TLazyEvents<TZorvikCameraEvents> FOnCameraOpen;
    TLazyEvents<TZorvikCameraEvents> FOnCameraClosing;
    TLazyEvents<TZorvikCameraEvents> FOnCameraClose;
    TLazyEvents<TZorvikCameraEvents> FOnCameraDisplayNameChange;
    TLazyEvents<TZorvikCameraEvents> FOnActiveCameraChange;
    TLazyEvents<TZorvikSystemEvents> FOnLiveViewOptionChange;
    TLazyEvents<TZorvikSystemEvents> FOnAutoExposeOptionChange;
    TLazyEvents<TZorvikSystemEvents> FOnGammaOptionChange;
    TLazyEvents<TZorvikSystemEvents> FOnTimeUnitsOptionChange;
    TLazyEvents<TZorvikSystemEvents> FOnTemperatureUnitsOptionChange;
    TLazyEvents<TZorvikSystemEvents> FOnTimeLapseIntegrityChange;
    TLazyEvents<TZorvikSystemEvents> FOnPercentileOptionChange;
};
