#include "camera/acquisition/ZorvikSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "camera/acquisition/ZorvikAutoName.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "camera/driver/ZorvikTrace.h"
#include "core/AnsiStringUtils.h"
#include "core/SystemUtils.h"
#include "platform/text/Ansi.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"

#ifndef KELVRA_INSTALL_LIBDIR
#define KELVRA_INSTALL_LIBDIR "/usr/local/lib/kelvra"
#endif

RESOURCE_STRING(SSelectZorvikDriver, "Select Zorvik Driver");
RESOURCE_STRING(SZorvikFileLabel, "Zorvik File:");
RESOURCE_STRING(SZorvikDriversFilter, "Zorvik Drivers");
RESOURCE_STRING(SAllDriversFilter, "All Drivers");
RESOURCE_STRING(SCameraOpenFailedTitle, "The camera could not be opened");

namespace {

TZorvikDriverFileChooser* gDriverFileChooser = nullptr;

bool IsRegularFile(const std::string& Path) {
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& FileName) {
    const std::size_t slash = FileName.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : FileName.substr(0, slash);
}

std::string InFolder(const std::string& Folder, const std::string& Name) {
    if (Folder.empty()) return Name;
    return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

}  // namespace

TZorvikDriverFileChooser* ZorvikDriverFileChooser() { return gDriverFileChooser; }
void SetZorvikDriverFileChooser(TZorvikDriverFileChooser* Chooser) { gDriverFileChooser = Chooser; }

TFileDialog DriverFileDialog(const TZorvikDriverFileRequest& Request) {
    TFileDialog d;
    d.Kind = TFileDialogKind::Open;
    d.Classic = true;
    d.Title = Request.Title;
    d.FileNameLabel = Request.FileNameLabel;
    d.DefaultExt = Request.DefaultSuffix;
    d.Folder = DialogStartFolder(Request.Folder);
    d.FileName = Request.FileName;
    for (const TZorvikDriverFileFilter& f : Request.Filters) d.Filters.push_back({f.Name, f.Mask});
    d.FilterIndex = Request.SelectedFilter >= 0 && Request.SelectedFilter < static_cast<int>(d.Filters.size())
                        ? Request.SelectedFilter + 1
                        : 0;
    d.PathMustExist = true;
    d.FileMustExist = true;
    d.ShowHidden = true;
    return d;
}

bool TZorvikDriverFileDialog::Choose(const TZorvikDriverFileRequest& Request, std::string& Path) {
    TFileDialogResult chosen;
    if (!ExecuteFileDialog(DriverFileDialog(Request), chosen) || chosen.Files.empty()) return false;
    Path = chosen.Files.front();
    return true;
}

std::string ZorvikLibraryFolder() {
    const std::string exeFolder = FolderOf(GetApplicationFileName());
    if (!exeFolder.empty() && IsRegularFile(InFolder(exeFolder, ZorvikDriverFileName))) return exeFolder;
    // installed: the program in <prefix>/bin, its driver in <prefix>/lib/kelvra,
    // whatever prefix it was installed under
    if (!exeFolder.empty() && exeFolder != "/") {
        const std::string beside = InFolder(FolderOf(exeFolder), "lib/kelvra");
        if (IsRegularFile(InFolder(beside, ZorvikDriverFileName))) return beside;
    }
    const std::string installed = KELVRA_INSTALL_LIBDIR;
    if (IsRegularFile(InFolder(installed, ZorvikDriverFileName))) return installed;
    return exeFolder.empty() ? installed : exeFolder;
}

// ---- creation ----------------------------------------------------------------

TZorvikSystem::TZorvikSystem() : fForms(std::make_unique<TZorvikForms>()) {
    fAutoLoadDriver = true;
    fAutoOpenCamera = true;
    fAutoStartLiveView = true;
    SetDefaultAutoNameSettings();
    fTrackGlobalPercentiles = false;
    fPercentileLoThreshold = 1.0;
    fPercentileHiThreshold = 99.0;
    fTimeLapseIntegrity = tiSkipFrames;
    fTimeLapseNotifyCollision = true;
    fDriverName = InFolder(ZorvikLibraryFolder(), ZorvikDriverFileName);
}

TZorvikSystem::~TZorvikSystem() {
    // The cameras go before the library; nothing is sent to subscribers that
    // may be gone by now. An unload under way ends here: each camera's close
    // serves the main thread's queue, so no camera's end comes back to the
    // system and nothing queued for it runs (it would walk the cameras being
    // freed).
    fUnloading = false;
    fLoadAfterUnload = false;
    fActiveCamera = nullptr;
    for (auto& camera : fOwnedCameras) UnsubscribeCamera(camera.get());
    RemoveQueuedMethods(this);
    std::vector<std::unique_ptr<TZorvikCamera>> cameras = std::move(fOwnedCameras);
    fOwnedCameras.clear();
    for (auto& camera : cameras) {
        // The library goes next: each camera waits here until the driver let go of it.
        try {
            camera->Close();
        } catch (...) {
        }
        fCameras.erase(std::remove(fCameras.begin(), fCameras.end(), camera.get()), fCameras.end());
        TZorvikCamera::Dispose(std::move(camera));
    }
    fCameras.clear();
    RemoveQueuedMethods(this);
    if (IsZorvikLibraryLoaded() && !fAbandoned) {
        if (!qv_zorvik_uninit()) qv_error_code();
        UnloadLibrary();
    }
    if (TheZorvikSystem == this) TheZorvikSystem = nullptr;
}

void TZorvikSystem::SetDefaultOptions() {
    fLiveViewStatisticOptions = {soMinimum, soMaximum, soMean, soPerChannelColor};
    fLiveLinkAction = llaTwoWayEdit;
    fAutoExposeTarget = 80;
    fAutoExposeLowLightThreshold = 200;
    fGammaOptions = {goColor};
    fGammaMono = 0;
    fGammaColor = 8;
    fExposureTimeUnits = {tuAsEntered};
    fMovieDurationTimeUnits = {tuAsEntered};
    fIntervalTimeUnits = {tuAsEntered};
    fTemperatureUnit = tmCelsius;
}

void TZorvikSystem::SetDefaultAutoNameSettings() { ::SetDefaultAutoNameSettings(fAutoNameSettings); }

// ---- options -------------------------------------------------------------------

void TZorvikSystem::SetAutoLoad(bool AValue) { Change(fAutoLoadDriver, AValue, &TZorvikSystem::SignalAutoLoadChange); }

void TZorvikSystem::SetAutoOpenCamera(bool AValue) {
    Change(fAutoOpenCamera, AValue, &TZorvikSystem::SignalAutoOpenCameraChange);
}

void TZorvikSystem::SetAutoStartLiveView(bool AValue) {
    Change(fAutoStartLiveView, AValue, &TZorvikSystem::SignalAutoStartLiveViewChange);
}

std::string TZorvikSystem::VersionAsString() const {
    if (!Loaded()) return std::string();
    return Format("%d.%d.%d", {(fVersion >> 8) & 0xFF, (fVersion >> 4) & 0xF, fVersion & 0xF});
}

void TZorvikSystem::SetDriverName(const std::string& AValue) {
    Change(fDriverName, std::string(AnsiTrimEx(AValue)), &TZorvikSystem::SignalDriverNameChange);
}

bool TZorvikSystem::Loaded() const { return IsZorvikLibraryLoaded(); }

void TZorvikSystem::SetLiveViewStatisticOptions(TLiveViewStatisticsOptions AValue) {
    Change(fLiveViewStatisticOptions, AValue, &TZorvikSystem::SignalLiveViewOptionChange);
}

void TZorvikSystem::SetLiveLinkAction(TLiveLinkAction AValue) {
    if (AValue == fLiveLinkAction) return;
    fLiveLinkAction = AValue;
    SignalLiveViewOptionChange();
    for (TZorvikCameraInterface* camera : fCameras)
        if (camera->IsOpen() && camera->Params()) camera->Params()->SetLiveLinkAction(AValue);
}

void TZorvikSystem::SetLiveLinkNotifyAutoUnlink(bool AValue) {
    Change(fLiveLinkNotifyAutoUnlink, AValue, &TZorvikSystem::SignalLiveViewOptionChange);
}

void TZorvikSystem::SetAutoExposeTarget(std::int32_t AValue) {
    Change(fAutoExposeTarget, std::clamp<std::int32_t>(AValue, 40, 90), &TZorvikSystem::SignalAutoExposeOptionChange);
}

void TZorvikSystem::SetAutoExposeLowLightThreshold(std::int32_t AValue) {
    Change(fAutoExposeLowLightThreshold, std::clamp<std::int32_t>(AValue, 50, 500),
           &TZorvikSystem::SignalAutoExposeOptionChange);
}

void TZorvikSystem::SetGammaOptions(TGammaOptions AValue) {
    Change(fGammaOptions, AValue, &TZorvikSystem::SignalGammaOptionChange);
}

void TZorvikSystem::SetGammaMono(std::int32_t AValue) {
    Change(fGammaMono, AValue, &TZorvikSystem::SignalGammaOptionChange);
}

void TZorvikSystem::SetGammaColor(std::int32_t AValue) {
    Change(fGammaColor, AValue, &TZorvikSystem::SignalGammaOptionChange);
}

void TZorvikSystem::SetTrackGlobalPercentiles(bool AValue) {
    Change(fTrackGlobalPercentiles, AValue, &TZorvikSystem::SignalPercentileOptionChange);
}

// The percentiles compare as Double: a NaN on either side counts as a change.
void TZorvikSystem::SetPercentileLoThreshold(double AValue) {
    if (AValue == fPercentileLoThreshold) return;
    fPercentileLoThreshold = AValue;
    SignalPercentileOptionChange();
}

void TZorvikSystem::SetPercentileHiThreshold(double AValue) {
    if (AValue == fPercentileHiThreshold) return;
    fPercentileHiThreshold = AValue;
    SignalPercentileOptionChange();
}

void TZorvikSystem::SetExposureTimeUnits(TZorvikTimeUnits AValue) {
    Change(fExposureTimeUnits, AValue, &TZorvikSystem::SignalTimeUnitsOptionChange);
}

void TZorvikSystem::SetMovieDurationTimeUnits(TZorvikTimeUnits AValue) {
    Change(fMovieDurationTimeUnits, AValue, &TZorvikSystem::SignalTimeUnitsOptionChange);
}

void TZorvikSystem::SetIntervalTimeUnits(TZorvikTimeUnits AValue) {
    Change(fIntervalTimeUnits, AValue, &TZorvikSystem::SignalTimeUnitsOptionChange);
}

void TZorvikSystem::SetTemperatureUnits(TZorvikTemperatureUnit AValue) {
    Change(fTemperatureUnit, AValue, &TZorvikSystem::SignalTemperatureUnitsOptionChange);
}

void TZorvikSystem::SetTimeLapseIntegrity(TTriggerIntegrity AValue) {
    Change(fTimeLapseIntegrity, AValue, &TZorvikSystem::SignalTimeLapseIntegrityChange);
}

void TZorvikSystem::SetTimeLapseNotifyCollision(bool AValue) {
    Change(fTimeLapseNotifyCollision, AValue, &TZorvikSystem::SignalTimeLapseIntegrityChange);
}

// Live view moves with the active camera: the old camera's movie and capture
// are aborted and its live view disabled, and the new camera's live view takes
// the old one's wish.
void TZorvikSystem::SetActiveCamera(TZorvikCameraInterface* AValue) {
    if (AValue == fActiveCamera) return;
    // The new camera takes the old one's live view; with none before, it
    // keeps its own.
    bool liveView = AValue && !fActiveCamera && AValue->LiveView() && AValue->LiveView()->Enabled();
    if (TZorvikCameraInterface* old = fActiveCamera) {
        // A movie in progress is stopped, not aborted: the frames recorded so
        // far still become its document when the old camera has finished it.
        // A camera that is closing has ended its captures already.
        if (old->IsOpen()) {
            if (old->States().Contains(csMovie))
                old->StopMovieCapture();
            else
                old->Abort(false);
        }
        if (TZorvikLiveViewInterface* lv = old->LiveView()) {
            liveView = lv->Enabled();
            lv->SetEnabled(false);
        }
    }
    fActiveCamera = AValue;
    SignalActiveCameraChange(AValue);
    if (AValue)
        if (TZorvikLiveViewInterface* lv = AValue->LiveView()) lv->SetEnabled(liveView);
}

void TZorvikSystem::SignalDriverLoading(const std::string& LibName) {
    if (fOnDriverLoading) fOnDriverLoading(this, LibName);
}

void TZorvikSystem::SignalShutdown() {
    TZorvikSystemEvents* list = fOnShutdown.Existing();
    if (!list) return;
    list->DisableRemove();
    list->Send(this);
    list->EnableRemove();
    list->Clear();
}

// ---- names -----------------------------------------------------------------------

std::string TZorvikSystem::GetAutoName() {
    fAutoNameSettings.DateTime = Now();
    std::string name = MakeAutoName(fAutoNameSettings);
    if (fAutoNameSettings.Simple)
        ++fAutoNameSettings.NextIndexSimple;
    else if (fAutoNameSettings.Parts.Contains(anpIndex))
        ++fAutoNameSettings.NextIndex;
    return name;
}

std::string TZorvikSystem::GetSuggestedDisplayName(std::int32_t i) const {
    static const char* const names[] = {
        "My Camera",
        "My Other Camera",
        "Mon troisi\u00e8me et favori cam\u00e9ra",
        "\u79c1\u306e\u7b2c\u56db\u306e\u6804\u5149\u30ab\u30e1\u30e9",
        "Kameranummer 5",
        "\u041a\u0430\u043c\u0435\u0440\u0430 6: \u0417\u0432\u0435\u0440\u044c",
        "Hver hefur sj\u00f6 myndav\u00e9lar?",
    };
    if (i >= 0 && i < static_cast<std::int32_t>(std::size(names))) return names[i];
    return Format("Camera %d", {i});
}

// ---- start and stop ----------------------------------------------------------------

void TZorvikSystem::Startup() {
    SetDefaultAutoNameSettings();
    SetDefaultOptions();
    ReadOptions();
    if (!fAutoLoadDriver || ZorvikDiagnostics().DisableAutoLoadZorvik) return;
    Load(false);
    if (Loaded()) {
        OpenCameras();
        for (TZorvikCameraInterface* camera : fCameras)
            if (camera->IsOpen()) {
                SetActiveCamera(camera);
                break;
            }
        if (fAutoStartLiveView && !ZorvikDiagnostics().DisableAutoStartLiveView && fActiveCamera &&
            fActiveCamera->IsOpen()) {
            // A live view that does not start is shown as a camera that does
            // not open; the start-up goes on.
            try {
                if (TZorvikLiveViewInterface* lv = fActiveCamera->LiveView()) lv->SetEnabled(true);
            } catch (const Exception& e) {
                ShowCameraFailure(e);
            }
            ShowZorvikForm(fForms->LiveView(), false);
        }
    }
    SignalStarted();
}

// One camera that cannot be opened is shown and stays closed; the others are
// still opened.
void TZorvikSystem::OpenCameras() {
    for (TZorvikCameraInterface* camera : fCameras) {
        try {
            camera->Open();
        } catch (const Exception& e) {
            ShowCameraFailure(e);
        }
    }
}

void TZorvikSystem::ShowCameraFailure(const Exception& E) {
    if (const auto* zorvik = dynamic_cast<const EZorvik*>(&E)) {
        zorvik->Show();
        return;
    }
    TTaskDialog dialog = CreateZorvikTaskDialog();
    dialog.Title = LoadResString(SCameraOpenFailedTitle);
    dialog.Text = E.Message();
    ExecuteTaskDialog(dialog);
}

void TZorvikSystem::Shutdown() {
    Unload();
    if (fUnloading) {
        // The program ends: the closes under way are waited for here.
        for (auto& camera : fOwnedCameras) {
            try {
                camera->Close();
            } catch (const Exception&) {
                // closing goes on; the camera is freed below
            }
        }
        FinishUnload();
    }
    SignalShutdown();
    WriteOptions();
}

void TZorvikSystem::Load(bool /*Quiet*/) {
    if (fAbandoned) return;
    if (fUnloading) {
        // the driver loads again once the unload under way has ended
        fLoadAfterUnload = true;
        return;
    }
    if (Loaded()) return;
    if (!LoadDriverLibrary()) return;
    if (ZorvikDiagnostics().ScanDriverForErrors) ShowZorvikForm(fForms->DiagnosticScan(), false);
    std::int16_t count = 0;
    if (!InitialiseDriver(count)) return;
    SignalLoad();
    for (std::int16_t i = 0; i < count; ++i) {
        char buffer[32] = {};
        if (!qv_cam_get_name(i, buffer)) {
            qv_error_code();
            continue;
        }
        const std::string factoryName = AnsiToUtf8(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
        try {
            auto camera = std::make_unique<TZorvikCamera>(this, i, factoryName);
            TZorvikCamera* c = camera.get();
            // closed: nothing starts before its Open
            if (std::find(fLiveAfterLoad.begin(), fLiveAfterLoad.end(), factoryName) != fLiveAfterLoad.end())
                c->LiveView()->SetEnabled(true);
            c->OnOpen()->Add(this, &TZorvikSystem::CameraOpened);
            c->OnClosing()->Add(this, &TZorvikSystem::CameraClosing);
            c->OnClose()->Add(this, &TZorvikSystem::CameraClosed);
            c->OnDisplayNameChange()->Add(this, &TZorvikSystem::CameraDisplayNameChanged);
            fOwnedCameras.push_back(std::move(camera));
            fCameras.push_back(c);
            SignalCameraAdd(c);
        } catch (const Exception&) {
            // a camera that cannot be made is left out
        }
    }
    fLiveAfterLoad.clear();
}

void TZorvikSystem::Unload() {
    // A Load asked for during an unload is given up by a later Unload.
    fLoadAfterUnload = false;
    if (!Loaded() || fUnloading || fAbandoned) return;
    fUnloading = true;
    // The closes run side by side without waiting for the driver; the last
    // one to end finishes the unload.
    for (auto& camera : fOwnedCameras) {
        try {
            camera->BeginClose();
        } catch (const Exception&) {
            // closing goes on
        }
    }
    FinishUnload();
}

namespace {

// Closed, and not on its way to open or to close.
bool FullyClosed(const TZorvikCameraInterface& Camera) {
    const TCameraStates states = Camera.States();
    return !states.Contains(csOpen) && !states.Contains(csOpening) && !states.Contains(csClosing);
}

}  // namespace

void TZorvikSystem::CameraClosed(TZorvikCameraInterface* Sender) {
    SignalCameraClose(Sender);
    // Later, not now: the camera that sent this is still inside its close.
    if (fUnloading) QueueMainThreadMethod(this, [this] { FinishUnload(); });
}

void TZorvikSystem::FinishUnload() {
    if (!fUnloading || fFinishingUnload) return;
    bool closed = true;
    for (auto& camera : fOwnedCameras) {
        // A camera opened again meanwhile closes again.
        if (camera->IsOpen()) {
            try {
                camera->BeginClose();
            } catch (const Exception&) {
            }
        }
        if (!FullyClosed(*camera)) closed = false;
    }
    // Each camera's close comes back here when the driver let go of it.
    if (!closed) return;
    // A camera's end serves the main thread's queue, where another call of
    // this may wait.
    fFinishingUnload = true;
    // No active camera may outlive the cameras. It stays active while it
    // closes, so that whoever follows it sees its captures end as a Close
    // ends them (the movie's end, the progress, live view's pause). A live
    // view that was on is on again once the next load's camera opens, as
    // after a Close.
    fLiveAfterLoad.clear();
    for (auto& camera : fOwnedCameras)
        if (camera->LiveView() && camera->LiveView()->Enabled()) fLiveAfterLoad.push_back(camera->FactoryName());
    SetActiveCamera(nullptr);
    RemoveQueuedMethods(this);
    std::vector<std::unique_ptr<TZorvikCamera>> cameras = std::move(fOwnedCameras);
    fOwnedCameras.clear();
    for (auto& camera : cameras) {
        TZorvikCamera* c = camera.get();
        UnsubscribeCamera(c);
        SignalCameraDeleting(c);
        // The list keeps only cameras that are still alive: handlers of the
        // next camera's events may walk it.
        fCameras.erase(std::remove(fCameras.begin(), fCameras.end(), c), fCameras.end());
        // A camera inside its own run (this may come from its message loop)
        // goes when the run returns.
        TZorvikCamera::Dispose(std::move(camera));
    }
    fCameras.clear();
    SignalUnloading();
    if (!qv_zorvik_uninit()) qv_error_code();
    UnloadLibrary();
    fFinishingUnload = false;
    fUnloading = false;
    SignalUnload();
    if (std::exchange(fLoadAfterUnload, false)) Load(false);
}

void TZorvikSystem::Abandon() {
    if (!fUnloading) return;
    RemoveQueuedMethods(this);
    for (auto& camera : fOwnedCameras) {
        UnsubscribeCamera(camera.get());
        TZorvikCamera::Abandon(std::move(camera));
    }
    fOwnedCameras.clear();
    fCameras.clear();
    fActiveCamera = nullptr;
    fUnloading = false;
    fLoadAfterUnload = false;
    fAbandoned = true;
}

void TZorvikSystem::UnsubscribeCamera(TZorvikCameraInterface* C) {
    C->OnOpen()->Remove(this, &TZorvikSystem::CameraOpened);
    C->OnClosing()->Remove(this, &TZorvikSystem::CameraClosing);
    C->OnClose()->Remove(this, &TZorvikSystem::CameraClosed);
    C->OnDisplayNameChange()->Remove(this, &TZorvikSystem::CameraDisplayNameChanged);
}

void TZorvikSystem::UnloadLibrary() {
    if (fTraceInstalled) {
        RemoveZorvikTrace();
        fTraceInstalled = false;
    }
    UnloadZorvikLibrary();
}

// ---- loading the driver ------------------------------------------------------------

bool TZorvikSystem::LoadDriverLibrary() {
    std::string path = fDriverName;
    for (;;) {
        SignalDriverLoading(path);
        try {
            LoadZorvikLibrary(path);
        } catch (const EZorvikSearchFail& e) {
            switch (e.Resolve()) {
            case TZorvikResolveSearchFail::Search: BrowseForDriver(path); continue;
            case TZorvikResolveSearchFail::Install: continue;
            case TZorvikResolveSearchFail::Continue: return false;
            }
            return false;
        } catch (const EZorvikLoadFail& e) {
            if (e.Resolve() == TZorvikResolveLoadFail::Reinstall) continue;
            return false;
        } catch (const EZorvikLinkFail& e) {
            if (e.Resolve() == TZorvikResolveLinkFail::Install) continue;
            return false;
        }
        // A file chosen by browsing is the driver for the rest of the run.
        fDriverName = path;
        if (ZorvikDiagnostics().EnableCallTracing && !IsZorvikTraceInstalled()) {
            InstallZorvikTrace();
            fTraceInstalled = true;
        }
        return true;
    }
}

bool TZorvikSystem::BrowseForDriver(std::string& Path) {
    TZorvikDriverFileChooser* chooser = ZorvikDriverFileChooser();
    if (!chooser) return false;
    TZorvikDriverFileRequest request;
    request.Title = LoadResString(SSelectZorvikDriver);
    request.FileNameLabel = LoadResString(SZorvikFileLabel);
    request.DefaultSuffix = "so";
    request.Folder = ZorvikLibraryFolder();
    request.FileName = Path;
    request.Filters = {{LoadResString(SZorvikDriversFilter), "libzorvik*.so"}, {LoadResString(SAllDriversFilter), "*.so"}};
    request.SelectedFilter = 0;
    std::string chosen;
    if (!chooser->Choose(request, chosen) || chosen.empty()) return false;
    Path = chosen;
    return true;
}

bool TZorvikSystem::InitialiseDriver(std::int16_t& Count) {
    for (;;) {
        try {
            if (!qv_zorvik_init()) throw EZorvikSystemInitFail(this, TZorvikFunction::fn_zorvik_init);
            std::uint16_t version = 0;
            if (!qv_zorvik_get_ver(&version)) {
                EZorvikSystemInitFail failure(this, TZorvikFunction::fn_zorvik_get_ver);
                qv_zorvik_uninit();
                throw failure;
            }
            fVersion = version;
            if (fVersion < fMinimumVersion) {
                qv_zorvik_uninit();
                throw EZorvikVersionFail(fMinimumVersion, fVersion);
            }
            std::int16_t count = 0;
            if (!qv_cam_get_total(&count)) {
                EZorvikSystemInitFail failure(this, TZorvikFunction::fn_cam_get_total);
                qv_zorvik_uninit();
                throw failure;
            }
            if (count <= 0) {
                qv_zorvik_uninit();
                throw EZorvikCameraCountFail();
            }
            Count = count;
            return true;
        } catch (const EZorvikSystemInitFail& e) {
            UnloadLibrary();
            if (e.Resolve() != TZorvikResolveSystemInitFail::Install) return false;
            if (!LoadDriverLibrary()) return false;
        } catch (const EZorvikVersionFail& e) {
            UnloadLibrary();
            if (e.Resolve() != TZorvikResolveVersionFail::Update) return false;
            if (!LoadDriverLibrary()) return false;
        } catch (const EZorvikCameraCountFail& e) {
            if (e.Resolve() != TZorvikResolveCameraCountFail::Retry) {
                Count = 0;
                return true;
            }
            UnloadLibrary();
            if (!LoadDriverLibrary()) return false;
        }
    }
}
