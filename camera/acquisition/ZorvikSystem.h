#pragma once
// TZorvikSystem: the one camera system of the program. It owns the driver
// library (through ZorvikLibrary.h), one camera object per camera that the
// driver reports, the holder of the camera windows and the system-wide camera
// options with their change notifications.
//
// Making it touches neither the driver nor the settings. Startup reads the
// settings, loads and initialises the driver (each failure resolved by its
// dialog), opens every camera, makes the first open one active and starts its
// live view. Unload begins each camera's close and releases the driver once
// they have all closed, the main thread running meanwhile; Shutdown waits for
// those closes, frees everything and writes the settings. Everything runs on
// the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikCamera.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/LazyEvents.h"
#include "platform/base/Exceptions.h"
#include "platform/desktop/FileDialog.h"

// ---------------------------------------------------------------------------
// Browsing to a driver library file. The program installs
// TZorvikDriverFileDialog (through InstallZorvikSystemWidgets), tests a
// scripted chooser; without one, browsing counts as cancelled.

struct TZorvikDriverFileFilter {
    std::string Name;  // "Zorvik Drivers"
    std::string Mask;  // "libzorvik*.so"
};

struct TZorvikDriverFileRequest {
    std::string Title;          // "Select Zorvik Driver"
    std::string FileNameLabel;  // "Zorvik File:"
    std::string DefaultSuffix;  // "so"
    std::string Folder;         // the folder shown first
    std::string FileName;       // the file looked for
    std::vector<TZorvikDriverFileFilter> Filters;
    int SelectedFilter = 0;
};

class TZorvikDriverFileChooser {
public:
    virtual ~TZorvikDriverFileChooser() = default;
    // True with Path set to the chosen existing file, false when cancelled.
    virtual bool Choose(const TZorvikDriverFileRequest& Request, std::string& Path) = 0;
};

TZorvikDriverFileChooser* ZorvikDriverFileChooser();
void SetZorvikDriverFileChooser(TZorvikDriverFileChooser* Chooser);

// The file dialog of a request: an open dialog of the program's own style
// for one existing file, with the request's title, label, folder, name,
// types and default suffix, hidden files listed.
TFileDialog DriverFileDialog(const TZorvikDriverFileRequest& Request);

// Browses with that dialog through the file-dialog presenter of the desktop.
class TZorvikDriverFileDialog : public TZorvikDriverFileChooser {
public:
    bool Choose(const TZorvikDriverFileRequest& Request, std::string& Path) override;
};

// The folder in which the program looks for its driver library: the
// executable's folder when the library is there, else lib/kelvra beside the
// executable's folder (an installed program: <prefix>/bin and
// <prefix>/lib/kelvra) when it is there, else the install prefix's
// lib/kelvra when it is there, else the executable's folder.
std::string ZorvikLibraryFolder();
// The default driver file name.
inline constexpr const char* ZorvikDriverFileName = "libzorvik64.so";

// The camera system's settings root and its camera root.
inline constexpr const char* ZorvikSettingsRoot = "\\Software\\Brantwell\\Kelvra\\2.0";
inline constexpr const char* ZorvikDevicesKey = "Devices\\Zorvik";

// ---------------------------------------------------------------------------

class TZorvikSystem : public TZorvikSystemInterface, public TZorvikCameraNaming {
public:
    // The options at their creation values; nothing is read and the driver is
    // not touched. The accessor of the document side stores it in
    // TheZorvikSystem.
    TZorvikSystem();
    // Unloads what is still loaded (without notifications reaching a freed
    // system), frees the event lists; clears TheZorvikSystem when it is this.
    ~TZorvikSystem() override;
    TZorvikSystem(const TZorvikSystem&) = delete;
    TZorvikSystem& operator=(const TZorvikSystem&) = delete;

    bool AutoLoad() const override { return fAutoLoadDriver; }
    void SetAutoLoad(bool AValue) override;
    bool AutoOpenCamera() const override { return fAutoOpenCamera; }
    void SetAutoOpenCamera(bool AValue) override;
    bool AutoStartLiveView() const override { return fAutoStartLiveView; }
    void SetAutoStartLiveView(bool AValue) override;
    std::int32_t Version() const override { return fVersion; }
    std::string VersionAsString() const override;
    std::string DriverName() const override { return fDriverName; }
    void SetDriverName(const std::string& AValue) override;
    bool Loaded() const override;
    std::string GetRegistryKey(TZorvikRegistryKey Key) const override;
    const TZorvikCameraList& Cameras() const override { return fCameras; }
    TZorvikCameraInterface* ActiveCamera() const override { return fActiveCamera; }
    void SetActiveCamera(TZorvikCameraInterface* AValue) override;
    TZorvikFormsInterface* Forms() const override { return fForms.get(); }
    TAutoNameSettings AutoNameSettings() const override { return fAutoNameSettings; }
    void SetAutoNameSettings(const TAutoNameSettings& AValue) override { fAutoNameSettings = AValue; }
    std::string AutoNamePrefix() const override { return fAutoNameSettings.Prefix; }
    void SetAutoNamePrefix(const std::string& AValue) override { fAutoNameSettings.Prefix = AValue; }
    TLiveViewStatisticsOptions LiveViewStatisticOptions() const override { return fLiveViewStatisticOptions; }
    void SetLiveViewStatisticOptions(TLiveViewStatisticsOptions AValue) override;
    TLiveLinkAction LiveLinkAction() const override { return fLiveLinkAction; }
    void SetLiveLinkAction(TLiveLinkAction AValue) override;
    bool LiveLinkNotifyAutoUnlink() const override { return fLiveLinkNotifyAutoUnlink; }
    void SetLiveLinkNotifyAutoUnlink(bool AValue) override;
    std::int32_t AutoExposeTarget() const override { return fAutoExposeTarget; }
    void SetAutoExposeTarget(std::int32_t AValue) override;
    std::int32_t AutoExposeLowLightThreshold() const override { return fAutoExposeLowLightThreshold; }
    void SetAutoExposeLowLightThreshold(std::int32_t AValue) override;
    TGammaOptions GammaOptions() const override { return fGammaOptions; }
    void SetGammaOptions(TGammaOptions AValue) override;
    std::int32_t GammaMono() const override { return fGammaMono; }
    void SetGammaMono(std::int32_t AValue) override;
    std::int32_t GammaColor() const override { return fGammaColor; }
    void SetGammaColor(std::int32_t AValue) override;
    bool TrackGlobalPercentiles() const override { return fTrackGlobalPercentiles; }
    void SetTrackGlobalPercentiles(bool AValue) override;
    double PercentileLoThreshold() const override { return fPercentileLoThreshold; }
    void SetPercentileLoThreshold(double AValue) override;
    double PercentileHiThreshold() const override { return fPercentileHiThreshold; }
    void SetPercentileHiThreshold(double AValue) override;
    TZorvikTimeUnits ExposureTimeUnits() const override { return fExposureTimeUnits; }
    void SetExposureTimeUnits(TZorvikTimeUnits AValue) override;
    TZorvikTimeUnits MovieDurationTimeUnits() const override { return fMovieDurationTimeUnits; }
    void SetMovieDurationTimeUnits(TZorvikTimeUnits AValue) override;
    TZorvikTimeUnits IntervalTimeUnits() const override { return fIntervalTimeUnits; }
    void SetIntervalTimeUnits(TZorvikTimeUnits AValue) override;
    TZorvikTemperatureUnit TemperatureUnits() const override { return fTemperatureUnit; }
    void SetTemperatureUnits(TZorvikTemperatureUnit AValue) override;
    TTriggerIntegrity TimeLapseIntegrity() const override { return fTimeLapseIntegrity; }
    void SetTimeLapseIntegrity(TTriggerIntegrity AValue) override;
    bool TimeLapseNotifyCollision() const override { return fTimeLapseNotifyCollision; }
    void SetTimeLapseNotifyCollision(bool AValue) override;

    TZorvikSystemEvents* OnStarted() override { return fOnStarted.Get(); }
    TZorvikSystemEvents* OnShutdown() override { return fOnShutdown.Get(); }
    TZorvikSystemEvents* OnAutoLoadChange() override { return fOnAutoLoadChange.Get(); }
    TZorvikSystemEvents* OnAutoOpenCameraChange() override { return fOnAutoOpenCameraChange.Get(); }
    TZorvikSystemEvents* OnAutoStartLiveViewChange() override { return fOnAutoStartLiveViewChange.Get(); }
    TZorvikSystemEvents* OnLoad() override { return fOnLoad.Get(); }
    TZorvikSystemEvents* OnUnloading() override { return fOnUnloading.Get(); }
    TZorvikSystemEvents* OnUnload() override { return fOnUnload.Get(); }
    TZorvikSystemEvents* OnDriverNameChange() override { return fOnDriverNameChange.Get(); }
    TZorvikDriverLoadingEvent OnDriverLoading() const override { return fOnDriverLoading; }
    void SetOnDriverLoading(TZorvikDriverLoadingEvent AValue) override { fOnDriverLoading = AValue; }
    TZorvikCameraEvents* OnCameraAdd() override { return fOnCameraAdd.Get(); }
    TZorvikCameraEvents* OnCameraDeleting() override { return fOnCameraDeleting.Get(); }
    TZorvikCameraEvents* OnCameraOpen() override { return fOnCameraOpen.Get(); }
    TZorvikCameraEvents* OnCameraClosing() override { return fOnCameraClosing.Get(); }
    TZorvikCameraEvents* OnCameraClose() override { return fOnCameraClose.Get(); }
    TZorvikCameraEvents* OnCameraDisplayNameChange() override { return fOnCameraDisplayNameChange.Get(); }
    TZorvikCameraEvents* OnActiveCameraChange() override { return fOnActiveCameraChange.Get(); }
    TZorvikSystemEvents* OnLiveViewOptionChange() override { return fOnLiveViewOptionChange.Get(); }
    TZorvikSystemEvents* OnAutoExposeOptionChange() override { return fOnAutoExposeOptionChange.Get(); }
    TZorvikSystemEvents* OnGammaOptionChange() override { return fOnGammaOptionChange.Get(); }
    TZorvikSystemEvents* OnTimeUnitsOptionChange() override { return fOnTimeUnitsOptionChange.Get(); }
    TZorvikSystemEvents* OnTemperatureUnitsOptionChange() override { return fOnTemperatureUnitsOptionChange.Get(); }
    TZorvikSystemEvents* OnTimeLapseIntegrityChange() override { return fOnTimeLapseIntegrityChange.Get(); }
    TZorvikSystemEvents* OnPercentileOptionChange() override { return fOnPercentileOptionChange.Get(); }

    void Startup() override;
    void Shutdown() override;
    // Quiet is part of the contract and changes nothing here.
    void Load(bool Quiet) override;
    void Unload() override;
    bool Unloading() const override { return fUnloading; }
    void Abandon() override;
    std::string GetAutoName() override;

    // The first display name of the camera with driver index i.
    std::string GetSuggestedDisplayName(std::int32_t i) const override;

    // The option values that Startup sets before it reads the settings.
    void SetDefaultOptions();
    void SetDefaultAutoNameSettings();
    // The camera-system settings (ZorvikSystemSettings.cpp).
    void ReadOptions();
    void WriteOptions();
    // The lowest driver version Load accepts.
    std::uint16_t MinimumVersion() const { return fMinimumVersion; }

protected:
    virtual void SignalAutoLoadChange() { fOnAutoLoadChange.Send(this); }
    virtual void SignalAutoOpenCameraChange() { fOnAutoOpenCameraChange.Send(this); }
    virtual void SignalAutoStartLiveViewChange() { fOnAutoStartLiveViewChange.Send(this); }
    virtual void SignalLoad() { fOnLoad.Send(this); }
    virtual void SignalUnloading() { fOnUnloading.Send(this); }
    virtual void SignalUnload() { fOnUnload.Send(this); }
    virtual void SignalDriverNameChange() { fOnDriverNameChange.Send(this); }
    virtual void SignalDriverLoading(const std::string& LibName);
    virtual void SignalCameraAdd(TZorvikCameraInterface* C) { fOnCameraAdd.Send(C); }
    virtual void SignalCameraDeleting(TZorvikCameraInterface* C) { fOnCameraDeleting.Send(C); }
    virtual void SignalCameraOpen(TZorvikCameraInterface* C) { fOnCameraOpen.Send(C); }
    virtual void SignalCameraClosing(TZorvikCameraInterface* C) { fOnCameraClosing.Send(C); }
    virtual void SignalCameraClose(TZorvikCameraInterface* C) { fOnCameraClose.Send(C); }
    virtual void SignalCameraDisplayNameChange(TZorvikCameraInterface* C) { fOnCameraDisplayNameChange.Send(C); }
    virtual void SignalActiveCameraChange(TZorvikCameraInterface* C) { fOnActiveCameraChange.Send(C); }
    virtual void SignalLiveViewOptionChange() { fOnLiveViewOptionChange.Send(this); }
    virtual void SignalAutoExposeOptionChange() { fOnAutoExposeOptionChange.Send(this); }
    virtual void SignalGammaOptionChange() { fOnGammaOptionChange.Send(this); }
    virtual void SignalTimeUnitsOptionChange() { fOnTimeUnitsOptionChange.Send(this); }
    virtual void SignalTemperatureUnitsOptionChange() { fOnTemperatureUnitsOptionChange.Send(this); }
    virtual void SignalTimeLapseIntegrityChange() { fOnTimeLapseIntegrityChange.Send(this); }
    virtual void SignalPercentileOptionChange() { fOnPercentileOptionChange.Send(this); }
    virtual void SignalStarted() { fOnStarted.Send(this); }
    // Sends OnShutdown with removal disabled, then empties the list.
    virtual void SignalShutdown();

    void CameraOpened(TZorvikCameraInterface* Sender) { SignalCameraOpen(Sender); }
    void CameraClosing(TZorvikCameraInterface* Sender) { SignalCameraClosing(Sender); }
    void CameraClosed(TZorvikCameraInterface* Sender);
    void CameraDisplayNameChanged(TZorvikCameraInterface* Sender) { SignalCameraDisplayNameChange(Sender); }

private:
    bool LoadDriverLibrary();
    bool BrowseForDriver(std::string& Path);
    bool InitialiseDriver(std::int16_t& Count);
    // Takes out the call trace when this system installed it, then unloads.
    void UnloadLibrary();
    // An unload under way ends once every camera has closed: the cameras are
    // deleted and the library released. Called again by each camera's close.
    void FinishUnload();
    void OpenCameras();
    // A failure of a camera at start-up, shown: its own dialog for a camera failure.
    void ShowCameraFailure(const Exception& E);
    void UnsubscribeCamera(TZorvikCameraInterface* C);
    void ReadDiagnosticOptions(class TRegistryHelper& Registry);
    void WriteDiagnosticOptions(class TRegistryHelper& Registry);
    // Stores AValue into AField when it differs and calls Signal.
    template <class T>
    void Change(T& AField, const T& AValue, void (TZorvikSystem::*Signal)()) {
        if (AField == AValue) return;
        AField = AValue;
        (this->*Signal)();
    }

    TZorvikCameraList fCameras;
    std::vector<std::unique_ptr<TZorvikCamera>> fOwnedCameras;
    TZorvikCameraInterface* fActiveCamera = nullptr;
    std::unique_ptr<TZorvikForms> fForms;
    std::uint16_t fMinimumVersion = 0;
    std::uint16_t fVersion = 0;
    std::string fDriverName;
    bool fTraceInstalled = false;
    // An Unload waiting for its cameras to close, and a Load asked for meanwhile.
    bool fUnloading = false;
    bool fFinishingUnload = false;
    bool fLoadAfterUnload = false;
    // The cameras (factory names) whose live view was on when an unload took
    // them: made again by the next load, each has it on, so that its Open
    // starts it as after a Close.
    std::vector<std::string> fLiveAfterLoad;
    bool fAbandoned = false;
    bool fAutoLoadDriver = true;
    bool fAutoOpenCamera = true;
    bool fAutoStartLiveView = true;
    TAutoNameSettings fAutoNameSettings;
    TLiveViewStatisticsOptions fLiveViewStatisticOptions;
    TLiveLinkAction fLiveLinkAction = llaDisable;
    bool fLiveLinkNotifyAutoUnlink = false;
    std::int32_t fAutoExposeTarget = 0;
    std::int32_t fAutoExposeLowLightThreshold = 0;
    TGammaOptions fGammaOptions;
    std::int32_t fGammaMono = 0;
    std::int32_t fGammaColor = 0;
    bool fTrackGlobalPercentiles = false;
    double fPercentileLoThreshold = 1.0;
    double fPercentileHiThreshold = 99.0;
    TZorvikTimeUnits fExposureTimeUnits;
    TZorvikTimeUnits fMovieDurationTimeUnits;
    TZorvikTimeUnits fIntervalTimeUnits;
    TZorvikTemperatureUnit fTemperatureUnit = tmAsEntered;
    TTriggerIntegrity fTimeLapseIntegrity = tiSkipFrames;
    bool fTimeLapseNotifyCollision = true;
    TZorvikDriverLoadingEvent fOnDriverLoading;
    TLazyEvents<TZorvikSystemEvents> fOnAutoLoadChange;
    TLazyEvents<TZorvikSystemEvents> fOnAutoOpenCameraChange;
    TLazyEvents<TZorvikSystemEvents> fOnAutoStartLiveViewChange;
    TLazyEvents<TZorvikSystemEvents> fOnLoad;
    TLazyEvents<TZorvikSystemEvents> fOnUnloading;
    TLazyEvents<TZorvikSystemEvents> fOnUnload;
    TLazyEvents<TZorvikSystemEvents> fOnDriverNameChange;
    TLazyEvents<TZorvikCameraEvents> fOnCameraAdd;
    TLazyEvents<TZorvikCameraEvents> fOnCameraDeleting;
    TLazyEvents<TZorvikCameraEvents> fOnCameraOpen;
    TLazyEvents<TZorvikCameraEvents> fOnCameraClosing;
    TLazyEvents<TZorvikCameraEvents> fOnCameraClose;
    TLazyEvents<TZorvikCameraEvents> fOnCameraDisplayNameChange;
    TLazyEvents<TZorvikCameraEvents> fOnActiveCameraChange;
    TLazyEvents<TZorvikSystemEvents> fOnLiveViewOptionChange;
    TLazyEvents<TZorvikSystemEvents> fOnAutoExposeOptionChange;
    TLazyEvents<TZorvikSystemEvents> fOnGammaOptionChange;
    TLazyEvents<TZorvikSystemEvents> fOnTimeUnitsOptionChange;
    TLazyEvents<TZorvikSystemEvents> fOnTemperatureUnitsOptionChange;
    TLazyEvents<TZorvikSystemEvents> fOnTimeLapseIntegrityChange;
    TLazyEvents<TZorvikSystemEvents> fOnPercentileOptionChange;
    TLazyEvents<TZorvikSystemEvents> fOnStarted;
    TLazyEvents<TZorvikSystemEvents> fOnShutdown;
};
