/*
 * Keeps the list of camera doubles, the option values and the loaded flag, and turns each change
 * into a notification. Cameras enter through AddCamera, which hooks their events so that they are
 * re-sent from the system's own lists, and leave through DeleteCameras, which undoes this. Startup
 * runs Load and then opens the cameras, while Shutdown runs Unload, which closes and deletes them.
 * Most option setters go through Change, and related options share one list, so a listener must
 * read the options back to learn which one moved.
 */
#include "support/FakeZorvikSystem.h"

#include <algorithm>
#include <cmath>

#include "core/AnsiStringUtils.h"
#include "platform/text/Format.h"

TFakeZorvikSystem::TFakeZorvikSystem() {
    // the automatic-naming defaults
    FAutoNameSettings.Prefix = "Image";
    FAutoNameSettings.Simple = true;
    // The first GetAutoName call uses this index, giving "Image 000001" with the prefix above.
    FAutoNameSettings.NextIndexSimple = 1;
    FAutoNameSettings.Parts = {anpYear, anpMonth, anpDay, anpTime};
    FAutoNameSettings.Options = {anoYear4Digits, anoMonth2Digits, anoDay2Digits, anoTimeHoursMinutes};
    FAutoNameSettings.Order = {anpYear, anpMonth, anpDay, anpTime};
    FAutoNameSettings.NextIndex = 1;
    FAutoNameSettings.ZeroPad = 6;
}

// Frees remaining cameras through their owning pointers without sending OnCameraDeleting; call
// DeleteCameras or Unload first if listeners must hear of it.
TFakeZorvikSystem::~TFakeZorvikSystem() = default;

TFakeZorvikCamera* TFakeZorvikSystem::AddCamera(const std::string& AFactoryName) {
    // The size before the insertion serves as the index, so the first camera gets 0 and the second
    // 1.
    auto camera = std::make_unique<TFakeZorvikCamera>(this, AFactoryName, static_cast<std::int16_t>(FCameras.size()));
    TFakeZorvikCamera* c = camera.get();
    c->OnOpen()->Add(TZorvikCameraEvent(this, &TFakeZorvikSystem::CameraOpened));
    c->OnClosing()->Add(TZorvikCameraEvent(this, &TFakeZorvikSystem::CameraClosing));
    c->OnClose()->Add(TZorvikCameraEvent(this, &TFakeZorvikSystem::CameraClosed));
    c->OnDisplayNameChange()->Add(TZorvikCameraEvent(this, &TFakeZorvikSystem::CameraDisplayNameChanged));
    // Both lists are filled before the send, so an OnCameraAdd handler already finds the camera in
    // Cameras().
    FCameras.push_back(std::move(camera));
    FCameraList.push_back(c);
    FOnCameraAdd.Send(c);
    return c;
}

void TFakeZorvikSystem::DeleteCameras() {
    // Cleared first so that ActiveCamera never points to a freed camera; listeners receive null if
    // one was active.
    SetActiveCamera(nullptr);
    while (!FCameras.empty()) {
        TFakeZorvikCamera* c = FCameras.back().get();
        // The camera is still alive and listed here, so handlers can use it.
        FOnCameraDeleting.Send(c);
        c->OnOpen()->Remove(TZorvikCameraEvent(this, &TFakeZorvikSystem::CameraOpened));
        c->OnClosing()->Remove(TZorvikCameraEvent(this, &TFakeZorvikSystem::CameraClosing));
        c->OnClose()->Remove(TZorvikCameraEvent(this, &TFakeZorvikSystem::CameraClosed));
        c->OnDisplayNameChange()->Remove(TZorvikCameraEvent(this, &TFakeZorvikSystem::CameraDisplayNameChanged));
        // FCameraList holds plain pointers parallel to FCameras, so both must shrink together; the
        // pop below frees the camera.
        FCameraList.pop_back();
        FCameras.pop_back();
    }
}

void TFakeZorvikSystem::SetAutoLoad(bool AValue) { Change(FAutoLoad, AValue, FOnAutoLoadChange); }

void TFakeZorvikSystem::SetAutoOpenCamera(bool AValue) { Change(FAutoOpenCamera, AValue, FOnAutoOpenCameraChange); }

void TFakeZorvikSystem::SetAutoStartLiveView(bool AValue) {
    Change(FAutoStartLiveView, AValue, FOnAutoStartLiveViewChange);
}

std::string TFakeZorvikSystem::VersionAsString() const {
    if (!FLoaded) return std::string();
    // The low two hex digits are the last two parts and the rest is the first: 0x0C34 gives
    // "12.3.4".
    return Format("%d.%d.%d", {FVersion >> 8, (FVersion >> 4) & 0xF, FVersion & 0xF});
}

void TFakeZorvikSystem::SetDriverName(const std::string& AValue) {
    Change(FDriverName, AnsiTrimEx(AValue), FOnDriverNameChange);
}

std::string TFakeZorvikSystem::GetRegistryKey(TZorvikRegistryKey Key) const {
    return Format("\\Software\\Kelvra Tests\\Zorvik\\%d", {static_cast<int>(Key)});
}

void TFakeZorvikSystem::SetActiveCamera(TZorvikCameraInterface* AValue) {
    // Compares identity only; null is a valid value and means no active camera.
    if (AValue == FActiveCamera) return;
    FActiveCamera = AValue;
    FOnActiveCameraChange.Send(AValue);
}

void TFakeZorvikSystem::SetLiveViewStatisticOptions(TLiveViewStatisticsOptions AValue) {
    Change(FLiveViewStatisticOptions, AValue, FOnLiveViewOptionChange);
}

void TFakeZorvikSystem::SetLiveLinkAction(TLiveLinkAction AValue) {
    Change(FLiveLinkAction, AValue, FOnLiveViewOptionChange);
}

void TFakeZorvikSystem::SetLiveLinkNotifyAutoUnlink(bool AValue) {
    Change(FLiveLinkNotifyAutoUnlink, AValue, FOnLiveViewOptionChange);
}

void TFakeZorvikSystem::SetAutoExposeTarget(std::int32_t AValue) {
    // Clamping precedes the comparison: 95 and then 120 both become 90, so the second call sends
    // nothing.
    Change(FAutoExposeTarget, std::clamp<std::int32_t>(AValue, 40, 90), FOnAutoExposeOptionChange);
}

void TFakeZorvikSystem::SetAutoExposeLowLightThreshold(std::int32_t AValue) {
    Change(FAutoExposeLowLightThreshold, std::clamp<std::int32_t>(AValue, 50, 500), FOnAutoExposeOptionChange);
}

void TFakeZorvikSystem::SetGammaOptions(TGammaOptions AValue) { Change(FGammaOptions, AValue, FOnGammaOptionChange); }

void TFakeZorvikSystem::SetGammaMono(std::int32_t AValue) { Change(FGammaMono, AValue, FOnGammaOptionChange); }

void TFakeZorvikSystem::SetGammaColor(std::int32_t AValue) { Change(FGammaColor, AValue, FOnGammaOptionChange); }

void TFakeZorvikSystem::SetTrackGlobalPercentiles(bool AValue) {
    Change(FTrackGlobalPercentiles, AValue, FOnPercentileOptionChange);
}

// The percentiles compare as Double; a NaN on either side counts as a change.
void TFakeZorvikSystem::SetPercentileLoThreshold(double AValue) {
    if (AValue == FPercentileLoThreshold) return;
    FPercentileLoThreshold = AValue;
    FOnPercentileOptionChange.Send(this);
}

void TFakeZorvikSystem::SetPercentileHiThreshold(double AValue) {
    if (AValue == FPercentileHiThreshold) return;
    FPercentileHiThreshold = AValue;
    FOnPercentileOptionChange.Send(this);
}

void TFakeZorvikSystem::SetExposureTimeUnits(TZorvikTimeUnits AValue) {
    Change(FExposureTimeUnits, AValue, FOnTimeUnitsOptionChange);
}

void TFakeZorvikSystem::SetMovieDurationTimeUnits(TZorvikTimeUnits AValue) {
    Change(FMovieDurationTimeUnits, AValue, FOnTimeUnitsOptionChange);
}

void TFakeZorvikSystem::SetIntervalTimeUnits(TZorvikTimeUnits AValue) {
    Change(FIntervalTimeUnits, AValue, FOnTimeUnitsOptionChange);
}

void TFakeZorvikSystem::SetTemperatureUnits(TZorvikTemperatureUnit AValue) {
    Change(FTemperatureUnits, AValue, FOnTemperatureUnitsOptionChange);
}

void TFakeZorvikSystem::SetTimeLapseIntegrity(TTriggerIntegrity AValue) {
    Change(FTimeLapseIntegrity, AValue, FOnTimeLapseIntegrityChange);
}

void TFakeZorvikSystem::SetTimeLapseNotifyCollision(bool AValue) {
    Change(FTimeLapseNotifyCollision, AValue, FOnTimeLapseIntegrityChange);
}

void TFakeZorvikSystem::Startup() {
    ++FStartupCount;
    // With AutoLoad off the call is only counted, and OnStarted is not sent.
    if (!FAutoLoad) return;
    Load(false);
    if (FLoaded) {
        for (TZorvikCameraInterface* c : FCameraList) c->Open();
        // A second pass, so every camera has been asked to open before the first open one in list
        // order becomes active.
        for (TZorvikCameraInterface* c : FCameraList)
            if (c->IsOpen()) {
                SetActiveCamera(c);
                break;
            }
    }
    FOnStarted.Send(this);
}

void TFakeZorvikSystem::Shutdown() {
    Unload();
    // Existing gives the list only if someone requested it, so shutdown does not create one.
    if (TZorvikSystemEvents* list = FOnShutdown.Existing()) {
        list->DisableRemove();
        list->Send(this);
        list->EnableRemove();
        list->Clear();
    }
}

void TFakeZorvikSystem::Load(bool Quiet) {
    if (FLoaded) return;
    // Runs before the flag is set, so the handler still sees Loaded() as false.
    if (FOnDriverLoading) FOnDriverLoading(this, FDriverName);
    FLoaded = true;
    FOnLoad.Send(this);
}

void TFakeZorvikSystem::Unload() {
    if (!FLoaded) return;
    FOnUnloading.Send(this);
    // Closing comes before DeleteCameras because the relays must still be attached to pass on the
    // closing and close events.
    for (TZorvikCameraInterface* c : FCameraList) c->Close();
    DeleteCameras();
    FLoaded = false;
    FOnUnload.Send(this);
}

std::string TFakeZorvikSystem::GetAutoName() {
    // The index advances after use; six is a minimum width, so 1234567 is written in full.
    return Format("%s %.*u", {FAutoNameSettings.Prefix, 6, FAutoNameSettings.NextIndexSimple++});
}
