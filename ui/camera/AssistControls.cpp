#include "ui/camera/AssistControls.h"

#include "platform/thread/Thread.h"

void HandleGuardedException(std::exception_ptr Error) noexcept {
    try {
        HandleMainThreadException(Error);
    } catch (...) {
        // the handler itself failed: nothing more can be done here
    }
}

void TAssistDeleter::operator()(TAssistObject* Binder) const noexcept {
    if (!Binder) return;
    CallGuarded([Binder] { Binder->BeforeDestruction(); });
    delete Binder;
}

// ---------------------------------------------------------------------------
// TAssistControl

TAssistControl::TAssistControl() : fSystem(TheZorvikSystem) {}

void TAssistControl::AfterConstruction() {
    AddSystemEvents();
    if (fTrackActiveCamera)
        SetCamera(fSystem ? fSystem->ActiveCamera() : nullptr);
    else
        UpdateControl();
}

void TAssistControl::BeforeDestruction() {
    ReleaseControl();
    RemoveCameraEvents();
    RemoveSystemEvents();
}

void TAssistControl::AddSystemEvents() {
    if (!fSystem) return;
    fSystem->OnShutdown()->Add(this, &TAssistControl::HandleShutdown);
    fSystem->OnCameraDeleting()->Add(this, &TAssistControl::HandleCameraDeleting);
    fSystem->OnActiveCameraChange()->Add(this, &TAssistControl::HandleActiveCameraChange);
    fSystem->OnLiveViewOptionChange()->Add(this, &TAssistControl::HandleLiveViewOptionChange);
}

void TAssistControl::RemoveSystemEvents() {
    if (!fSystem) return;
    fSystem->OnShutdown()->Remove(this, &TAssistControl::HandleShutdown);
    fSystem->OnCameraDeleting()->Remove(this, &TAssistControl::HandleCameraDeleting);
    fSystem->OnActiveCameraChange()->Remove(this, &TAssistControl::HandleActiveCameraChange);
    fSystem->OnLiveViewOptionChange()->Remove(this, &TAssistControl::HandleLiveViewOptionChange);
    fSystem = nullptr;
}

void TAssistControl::AddCameraEvents() {
    if (!fCamera) return;
    fCamera->OnOpen()->Add(this, &TAssistControl::HandleCameraOpen);
    fCamera->OnClosing()->Add(this, &TAssistControl::HandleCameraClosing);
    fCamera->OnDisplayNameChange()->Add(this, &TAssistControl::HandleCameraDisplayNameChange);
}

void TAssistControl::RemoveCameraEvents() {
    if (!fCamera) return;
    fCamera->OnOpen()->Remove(this, &TAssistControl::HandleCameraOpen);
    fCamera->OnClosing()->Remove(this, &TAssistControl::HandleCameraClosing);
    fCamera->OnDisplayNameChange()->Remove(this, &TAssistControl::HandleCameraDisplayNameChange);
    fCamera = nullptr;
}

void TAssistControl::SetCamera(TZorvikCameraInterface* Value) {
    if (Value && Value == fCamera) return;
    RemoveCameraEvents();
    fCamera = Value;
    UpdateControl();
    AddCameraEvents();
}

void TAssistControl::SetTrackActiveCamera(bool Value) {
    if (Value == fTrackActiveCamera) return;
    fTrackActiveCamera = Value;
    // after the system's shutdown there is no active camera to follow
    if (Value && fSystem) SetCamera(fSystem->ActiveCamera());
}

void TAssistControl::SetProfile(std::int32_t Value) {
    if (Value == fProfile) return;
    fProfile = Value;
    UpdateState();
}

void TAssistControl::HandleShutdown(TZorvikSystemInterface*) {
    RemoveCameraEvents();
    RemoveSystemEvents();
}

void TAssistControl::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    if (!Sender || Sender != fCamera) return;
    RemoveCameraEvents();
    UpdateControl();
}

void TAssistControl::HandleActiveCameraChange(TZorvikCameraInterface* Sender) {
    if (fTrackActiveCamera) SetCamera(Sender);
}

void TAssistControl::HandleLiveViewOptionChange(TZorvikSystemInterface*) { UpdateState(); }

void TAssistControl::HandleCameraOpen(TZorvikCameraInterface*) { UpdateControl(); }

void TAssistControl::HandleCameraClosing(TZorvikCameraInterface*) { UpdateControl(); }

// ---------------------------------------------------------------------------
// TAssistControlParam

TAssistControlParam::TAssistControlParam(const TGUID& AParamID, std::int32_t AProfile)
    : fSystem(TheZorvikSystem), fParamID(AParamID), fProfile(AProfile) {}

void TAssistControlParam::AfterConstruction() {
    AddSystemEvents();
    if (fTrackActiveCamera)
        SetCamera(fSystem ? fSystem->ActiveCamera() : nullptr);
    else
        UpdateControl();
}

void TAssistControlParam::BeforeDestruction() {
    RemoveParamEvents();
    RemoveCameraEvents();
    RemoveSystemEvents();
    ReleaseControl();
}

void TAssistControlParam::BindParam() {
    if (!fCamera) return;
    TZorvikParamsInterface* params = fCamera->Params();
    fParam = params ? params->FindParam(fParamID) : nullptr;
}

void TAssistControlParam::AddSystemEvents() {
    if (!fSystem) return;
    fSystem->OnShutdown()->Add(this, &TAssistControlParam::HandleShutdown);
    fSystem->OnCameraDeleting()->Add(this, &TAssistControlParam::HandleCameraDeleting);
    fSystem->OnActiveCameraChange()->Add(this, &TAssistControlParam::HandleActiveCameraChange);
    fSystem->OnLiveViewOptionChange()->Add(this, &TAssistControlParam::HandleLiveViewOptionChange);
}

void TAssistControlParam::RemoveSystemEvents() {
    if (!fSystem) return;
    fSystem->OnShutdown()->Remove(this, &TAssistControlParam::HandleShutdown);
    fSystem->OnCameraDeleting()->Remove(this, &TAssistControlParam::HandleCameraDeleting);
    fSystem->OnActiveCameraChange()->Remove(this, &TAssistControlParam::HandleActiveCameraChange);
    fSystem->OnLiveViewOptionChange()->Remove(this, &TAssistControlParam::HandleLiveViewOptionChange);
    fSystem = nullptr;
}

void TAssistControlParam::AddCameraEvents() {
    if (!fCamera) return;
    fCamera->OnOpen()->Add(this, &TAssistControlParam::HandleCameraOpen);
    fCamera->OnClosing()->Add(this, &TAssistControlParam::HandleCameraClosing);
    if (TZorvikParamsInterface* params = fCamera->Params())
        params->OnParamDelete()->Add(this, &TAssistControlParam::HandleParamDelete);
}

void TAssistControlParam::RemoveCameraEvents() {
    if (!fCamera) return;
    fCamera->OnOpen()->Remove(this, &TAssistControlParam::HandleCameraOpen);
    fCamera->OnClosing()->Remove(this, &TAssistControlParam::HandleCameraClosing);
    if (TZorvikParamsInterface* params = fCamera->Params())
        params->OnParamDelete()->Remove(this, &TAssistControlParam::HandleParamDelete);
    fCamera = nullptr;
}

void TAssistControlParam::AddParamEvents() {
    if (!fParam) return;
    fParam->OnChange()->Add(this, &TAssistControlParam::HandleParamChange);
    fParam->OnSourceChange()->Add(this, &TAssistControlParam::HandleParamSourceChange);
    fParam->OnAttributeChange()->Add(this, &TAssistControlParam::HandleParamAttributeChange);
    fParam->OnUnitsChange()->Add(this, &TAssistControlParam::HandleParamUnitsChange);
}

void TAssistControlParam::RemoveParamEvents() {
    if (!fParam) return;
    fParam->OnChange()->Remove(this, &TAssistControlParam::HandleParamChange);
    fParam->OnSourceChange()->Remove(this, &TAssistControlParam::HandleParamSourceChange);
    fParam->OnAttributeChange()->Remove(this, &TAssistControlParam::HandleParamAttributeChange);
    fParam->OnUnitsChange()->Remove(this, &TAssistControlParam::HandleParamUnitsChange);
    fParam = nullptr;
}

void TAssistControlParam::SetCamera(TZorvikCameraInterface* Value) {
    if (Value == fCamera) return;
    RemoveParamEvents();
    RemoveCameraEvents();
    fCamera = Value;
    BindParam();
    UpdateControl();
    AddCameraEvents();
    AddParamEvents();
}

void TAssistControlParam::SetTrackActiveCamera(bool Value) {
    if (Value == fTrackActiveCamera) return;
    fTrackActiveCamera = Value;
    // after the system's shutdown there is no active camera to follow
    if (Value && fSystem) SetCamera(fSystem->ActiveCamera());
}

void TAssistControlParam::SetParamID(const TGUID& Value) {
    if (Value == fParamID) return;
    RemoveParamEvents();
    fParamID = Value;
    BindParam();
    UpdateControl();
    AddParamEvents();
}

void TAssistControlParam::SetProfile(std::int32_t Value) {
    if (Value == fProfile) return;
    fProfile = Value;
    if (fParam) UpdateValue();
}

void TAssistControlParam::HandleShutdown(TZorvikSystemInterface*) {
    RemoveParamEvents();
    RemoveCameraEvents();
    RemoveSystemEvents();
}

void TAssistControlParam::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    if (!Sender || Sender != fCamera) return;
    RemoveParamEvents();
    RemoveCameraEvents();
    UpdateControl();
}

void TAssistControlParam::HandleActiveCameraChange(TZorvikCameraInterface* Sender) {
    if (fTrackActiveCamera) SetCamera(Sender);
}

void TAssistControlParam::HandleLiveViewOptionChange(TZorvikSystemInterface*) { UpdateValue(); }

void TAssistControlParam::HandleCameraOpen(TZorvikCameraInterface*) {
    RemoveParamEvents();  // nothing is subscribed twice
    BindParam();
    UpdateControl();
    AddParamEvents();
}

void TAssistControlParam::HandleCameraClosing(TZorvikCameraInterface*) {
    // the camera frees its parameters right after this notification
    RemoveParamEvents();
    UpdateControl();
}

void TAssistControlParam::HandleParamDelete(TZorvikParamInterface* Sender) {
    if (!Sender || Sender != fParam) return;
    RemoveParamEvents();
    UpdateControl();
}

void TAssistControlParam::HandleParamChange(TZorvikParamInterface*, std::int32_t iProfile) {
    if (iProfile == fProfile) UpdateValue();
}

void TAssistControlParam::HandleParamSourceChange(TZorvikParamInterface*, std::int32_t iProfile, TParamSource,
                                                  TParamSource) {
    if (iProfile == fProfile) UpdateValue();
}

void TAssistControlParam::HandleParamAttributeChange(TZorvikParamInterface*) { UpdateValue(); }

void TAssistControlParam::HandleParamUnitsChange(TZorvikParamInterface*) { UpdateValue(); }

// ---------------------------------------------------------------------------
// TAssistControlSystem

TAssistControlSystem::TAssistControlSystem() : fSystem(TheZorvikSystem) {}

void TAssistControlSystem::AfterConstruction() {
    AddEvents();
    UpdateControl();
}

void TAssistControlSystem::BeforeDestruction() {
    ReleaseControl();
    RemoveEvents();
}

void TAssistControlSystem::AddEvents() {
    if (!fSystem) return;
    fSystem->OnStarted()->Add(this, &TAssistControlSystem::HandleStarted);
    fSystem->OnShutdown()->Add(this, &TAssistControlSystem::HandleShutdown);
    fSystem->OnLoad()->Add(this, &TAssistControlSystem::HandleLoad);
    fSystem->OnUnloading()->Add(this, &TAssistControlSystem::HandleUnloading);
    fSystem->OnUnload()->Add(this, &TAssistControlSystem::HandleUnload);
    fSystem->OnDriverNameChange()->Add(this, &TAssistControlSystem::HandleDriverNameChange);
    fSystem->OnCameraDeleting()->Add(this, &TAssistControlSystem::HandleCameraDeleting);
    fSystem->OnCameraAdd()->Add(this, &TAssistControlSystem::HandleCameraAdd);
    fSystem->OnCameraOpen()->Add(this, &TAssistControlSystem::HandleCameraOpen);
    fSystem->OnCameraClosing()->Add(this, &TAssistControlSystem::HandleCameraClosing);
    fSystem->OnCameraClose()->Add(this, &TAssistControlSystem::HandleCameraClose);
    fSystem->OnCameraDisplayNameChange()->Add(this, &TAssistControlSystem::HandleCameraDisplayNameChange);
    fSystem->OnActiveCameraChange()->Add(this, &TAssistControlSystem::HandleActiveCameraChange);
}

void TAssistControlSystem::RemoveEvents() {
    if (!fSystem) return;
    fSystem->OnStarted()->Remove(this, &TAssistControlSystem::HandleStarted);
    fSystem->OnShutdown()->Remove(this, &TAssistControlSystem::HandleShutdown);
    fSystem->OnLoad()->Remove(this, &TAssistControlSystem::HandleLoad);
    fSystem->OnUnloading()->Remove(this, &TAssistControlSystem::HandleUnloading);
    fSystem->OnUnload()->Remove(this, &TAssistControlSystem::HandleUnload);
    fSystem->OnDriverNameChange()->Remove(this, &TAssistControlSystem::HandleDriverNameChange);
    fSystem->OnCameraDeleting()->Remove(this, &TAssistControlSystem::HandleCameraDeleting);
    fSystem->OnCameraAdd()->Remove(this, &TAssistControlSystem::HandleCameraAdd);
    fSystem->OnCameraOpen()->Remove(this, &TAssistControlSystem::HandleCameraOpen);
    fSystem->OnCameraClosing()->Remove(this, &TAssistControlSystem::HandleCameraClosing);
    fSystem->OnCameraClose()->Remove(this, &TAssistControlSystem::HandleCameraClose);
    fSystem->OnCameraDisplayNameChange()->Remove(this, &TAssistControlSystem::HandleCameraDisplayNameChange);
    fSystem->OnActiveCameraChange()->Remove(this, &TAssistControlSystem::HandleActiveCameraChange);
    fSystem = nullptr;
}
