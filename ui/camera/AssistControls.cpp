/*
 * Keeps controls in step with the camera model by subscribing handlers to event lists and calling
 * the descendants' UpdateControl, UpdateState or UpdateValue when events arrive. The stored
 * system, camera and parameter pointers double as subscription state: a pointer that is none means
 * nothing is subscribed on that source, so the teardown steps can run again harmlessly. A change
 * of source runs in a fixed order: unsubscribe and clear, store the new source, refresh the
 * control, subscribe. Shutdown and destruction both go through the same Remove operations,
 * whichever comes first.
 */
#include "ui/camera/AssistControls.h"

#include "platform/thread/Thread.h"

// Being noexcept, this function would end the program through std::terminate if the handler's own
// exception got out, hence the inner try.
void HandleGuardedException(std::exception_ptr Error) noexcept {
    try {
        HandleMainThreadException(Error);
    } catch (...) {
        // the handler itself failed: nothing more can be done here
    }
}

// BeforeDestruction runs while the object is still whole, so its virtual calls reach the
// descendant's overrides; from a base destructor they would not. CallGuarded swallows a failure
// there, so the delete is reached either way.
void TAssistDeleter::operator()(TAssistObject* Binder) const noexcept {
    if (!Binder) return;
    CallGuarded([Binder] { Binder->BeforeDestruction(); });
    delete Binder;
}

// ---------------------------------------------------------------------------
// TAssistCameraBinding

TAssistCameraBinding::TAssistCameraBinding(std::int32_t AProfile) : fSystem(TheZorvikSystem), fProfile(AProfile) {}

void TAssistCameraBinding::AfterConstruction() {
    AddSystemEvents();
    // With tracking on and no active camera this passes none to SetCamera. TAssistControl still
    // refreshes its control then, while TAssistControlParam returns early because none is already
    // bound.
    if (fTrackActiveCamera)
        SetCamera(fSystem ? fSystem->ActiveCamera() : nullptr);
    else
        UpdateControl();
}

void TAssistCameraBinding::AddSystemEvents() {
    if (!fSystem) return;
    fSystem->OnShutdown()->Add(this, &TAssistCameraBinding::HandleShutdown);
    fSystem->OnCameraDeleting()->Add(this, &TAssistCameraBinding::HandleCameraDeleting);
    fSystem->OnActiveCameraChange()->Add(this, &TAssistCameraBinding::HandleActiveCameraChange);
    fSystem->OnLiveViewOptionChange()->Add(this, &TAssistCameraBinding::HandleLiveViewOptionChange);
}

void TAssistCameraBinding::RemoveSystemEvents() {
    if (!fSystem) return;
    fSystem->OnShutdown()->Remove(this, &TAssistCameraBinding::HandleShutdown);
    fSystem->OnCameraDeleting()->Remove(this, &TAssistCameraBinding::HandleCameraDeleting);
    fSystem->OnActiveCameraChange()->Remove(this, &TAssistCameraBinding::HandleActiveCameraChange);
    fSystem->OnLiveViewOptionChange()->Remove(this, &TAssistCameraBinding::HandleLiveViewOptionChange);
    // Clearing the system last makes a second call do nothing, as when the binder is destroyed
    // after HandleShutdown has already run.
    fSystem = nullptr;
}

void TAssistCameraBinding::SetTrackActiveCamera(bool Value) {
    if (Value == fTrackActiveCamera) return;
    fTrackActiveCamera = Value;
    // after the system's shutdown there is no active camera to follow
    if (Value && fSystem) SetCamera(fSystem->ActiveCamera());
}

void TAssistCameraBinding::HandleActiveCameraChange(TZorvikCameraInterface* Sender) {
    if (fTrackActiveCamera) SetCamera(Sender);
}

// ---------------------------------------------------------------------------
// TAssistControl

void TAssistControl::BeforeDestruction() {
    // The release comes first so that the descendant can still reach Camera() and System(), unless
    // a shutdown has cleared them already; the two calls below set both to none.
    ReleaseControl();
    RemoveCameraEvents();
    RemoveSystemEvents();
}

void TAssistControl::AddCameraEvents() {
    TZorvikCameraInterface* camera = Camera();
    if (!camera) return;
    camera->OnOpen()->Add(this, &TAssistControl::HandleCameraOpen);
    camera->OnClosing()->Add(this, &TAssistControl::HandleCameraClosing);
    camera->OnDisplayNameChange()->Add(this, &TAssistControl::HandleCameraDisplayNameChange);
}

void TAssistControl::RemoveCameraEvents() {
    TZorvikCameraInterface* camera = Camera();
    if (!camera) return;
    camera->OnOpen()->Remove(this, &TAssistControl::HandleCameraOpen);
    camera->OnClosing()->Remove(this, &TAssistControl::HandleCameraClosing);
    camera->OnDisplayNameChange()->Remove(this, &TAssistControl::HandleCameraDisplayNameChange);
    // The pointer goes only after the removals that need it. An override that calls this version
    // finds Camera() empty afterwards.
    StoreCamera(nullptr);
}

void TAssistControl::SetCamera(TZorvikCameraInterface* Value) {
    // Only a repeated real camera is skipped. None passes even when nothing is bound, which gives
    // a new binder its first UpdateControl when no camera is active.
    if (Value && Value == Camera()) return;
    // This also clears the stored camera, so it must come before StoreCamera or the new binding
    // would be lost.
    RemoveCameraEvents();
    StoreCamera(Value);
    UpdateControl();
    AddCameraEvents();
}

void TAssistControl::SetProfile(std::int32_t Value) {
    if (Value == Profile()) return;
    StoreProfile(Value);
    UpdateState();
}

void TAssistControl::HandleShutdown(TZorvikSystemInterface*) {
    RemoveCameraEvents();
    RemoveSystemEvents();
}

void TAssistControl::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    // Every camera's deletion is reported here, so others are ignored. The test for none matters
    // because an unbound binder's Camera() would otherwise equal an empty Sender.
    if (!Sender || Sender != Camera()) return;
    RemoveCameraEvents();
    UpdateControl();
}

// ---------------------------------------------------------------------------
// TAssistControlParam

void TAssistControlParam::BeforeDestruction() {
    // By the time ReleaseControl runs here, Param(), Camera() and System() are all none, so an
    // override cannot rely on them.
    RemoveParamEvents();
    RemoveCameraEvents();
    RemoveSystemEvents();
    ReleaseControl();
}

// Without a camera fParam is left untouched. The callers here run RemoveParamEvents first, so it
// is already none on entry.
void TAssistControlParam::BindParam() {
    TZorvikCameraInterface* camera = Camera();
    if (!camera) return;
    TZorvikParamsInterface* params = camera->Params();
    fParam = params ? params->FindParam(fParamID) : nullptr;
}

void TAssistControlParam::AddCameraEvents() {
    TZorvikCameraInterface* camera = Camera();
    if (!camera) return;
    camera->OnOpen()->Add(this, &TAssistControlParam::HandleCameraOpen);
    camera->OnClosing()->Add(this, &TAssistControlParam::HandleCameraClosing);
    if (TZorvikParamsInterface* params = camera->Params())
        params->OnParamDelete()->Add(this, &TAssistControlParam::HandleParamDelete);
}

void TAssistControlParam::RemoveCameraEvents() {
    TZorvikCameraInterface* camera = Camera();
    if (!camera) return;
    camera->OnOpen()->Remove(this, &TAssistControlParam::HandleCameraOpen);
    camera->OnClosing()->Remove(this, &TAssistControlParam::HandleCameraClosing);
    if (TZorvikParamsInterface* params = camera->Params())
        params->OnParamDelete()->Remove(this, &TAssistControlParam::HandleParamDelete);
    StoreCamera(nullptr);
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
    if (Value == Camera()) return;
    RemoveParamEvents();
    RemoveCameraEvents();
    StoreCamera(Value);
    // Binding happens while no parameter events are subscribed, so a descendant may reject the
    // parameter with ClearParam and leave no subscription behind; AddParamEvents then does
    // nothing.
    BindParam();
    UpdateControl();
    AddCameraEvents();
    AddParamEvents();
}

// The camera and its subscriptions stay. With no camera bound the new GUID is simply kept, and the
// next SetCamera looks it up.
void TAssistControlParam::SetParamID(const TGUID& Value) {
    if (Value == fParamID) return;
    RemoveParamEvents();
    fParamID = Value;
    BindParam();
    UpdateControl();
    AddParamEvents();
}

void TAssistControlParam::SetProfile(std::int32_t Value) {
    if (Value == Profile()) return;
    StoreProfile(Value);
    // Parameter events are not subscribed per profile; the handlers compare the profile on
    // arrival. After a change from 0 to 2, an event for 2 refreshes the control and one for 0 is
    // dropped.
    if (fParam) UpdateValue();
}

void TAssistControlParam::HandleShutdown(TZorvikSystemInterface*) {
    RemoveParamEvents();
    RemoveCameraEvents();
    RemoveSystemEvents();
}

void TAssistControlParam::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    if (!Sender || Sender != Camera()) return;
    RemoveParamEvents();
    RemoveCameraEvents();
    UpdateControl();
}

void TAssistControlParam::HandleCameraOpen(TZorvikCameraInterface*) {
    RemoveParamEvents();  // nothing is subscribed twice
    // The sender needs no check, since only the bound camera's list is subscribed. The lookup is
    // repeated because closing dropped the earlier parameter.
    BindParam();
    UpdateControl();
    AddParamEvents();
}

void TAssistControlParam::HandleCameraClosing(TZorvikCameraInterface*) {
    // the camera frees its parameters right after this notification
    RemoveParamEvents();
    // The camera stays bound and subscribed, so the control is refreshed with a camera but no
    // parameter, and a later open can bind again.
    UpdateControl();
}

void TAssistControlParam::HandleParamDelete(TZorvikParamInterface* Sender) {
    // The list reports any parameter of the camera, so only the bound one counts; an empty Sender
    // must not match an empty fParam.
    if (!Sender || Sender != fParam) return;
    RemoveParamEvents();
    UpdateControl();
}

void TAssistControlParam::HandleParamChange(TZorvikParamInterface*, std::int32_t iProfile) {
    if (iProfile == Profile()) UpdateValue();
}

void TAssistControlParam::HandleParamSourceChange(TZorvikParamInterface*, std::int32_t iProfile, TParamSource,
                                                  TParamSource) {
    if (iProfile == Profile()) UpdateValue();
}

// This event carries no profile, so the value is re-read whichever profile is shown.
void TAssistControlParam::HandleParamAttributeChange(TZorvikParamInterface*) { UpdateValue(); }

void TAssistControlParam::HandleParamUnitsChange(TZorvikParamInterface*) { UpdateValue(); }

// ---------------------------------------------------------------------------
// TAssistControlSystem

TAssistControlSystem::TAssistControlSystem() : fSystem(TheZorvikSystem) {}

void TAssistControlSystem::AfterConstruction() {
    AddEvents();
    // Runs even when there is no system, so an override must cope with System() being none.
    UpdateControl();
}

void TAssistControlSystem::BeforeDestruction() {
    // Released before RemoveEvents clears the system, so the descendant can still use System()
    // unless a shutdown came earlier.
    ReleaseControl();
    RemoveEvents();
}

// Each line here needs its match in RemoveEvents; a handler left in a list would be called on a
// destroyed binder.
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
    // HandleShutdown gets here too by default, after which System() is none and the call from
    // BeforeDestruction does nothing.
    fSystem = nullptr;
}
