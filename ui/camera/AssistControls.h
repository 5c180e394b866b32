#pragma once
// Binders: the non-visual objects that tie one control of a window to the
// camera model. A window's controls hold no camera logic; a binder subscribes
// to the camera system, to one camera (normally the active one) and, for a
// parameter control, to one parameter of one profile, re-reads the model into
// its control on every event and writes the user's input back.
//
// Three bases:
// - TAssistControl: the camera system and one camera, with a profile number;
// - TAssistControlParam: the camera system, one camera and one parameter of
//   the camera (found by its GUID) for one profile;
// - TAssistControlSystem: the camera system's events only.
// The first two share TAssistCameraBinding (system, camera, tracking,
// profile, auto-hide and the system's subscriptions).
//
// Life: a binder is made with MakeAssist<T>(...), which runs the constructor of
// the most derived class and then AfterConstruction (so the first binding calls
// the descendant's UpdateControl), and freed by the TAssistPtr's deleter, which
// runs BeforeDestruction (the descendant's ReleaseControl, the unsubscriptions)
// before the object goes. A binder never owns the control it drives, and must
// go before its control and before the camera system (or after the system's
// shutdown, after which it holds no subscription).
//
// Every subscription is made with the handler's virtual operation, so the
// event lists call a descendant's override. Each Add... operation does nothing
// when its source is none; each Remove... removes exactly what its twin added
// and clears the source. Descendants that follow further lists of the camera
// override AddCameraEvents (calling the inherited one first) and
// RemoveCameraEvents (removing their own first, then the inherited one).
//
// A descendant keeps no typed copy of its parameter: the camera frees its
// parameters right after OnClosing, so the typed view is taken from the one
// bound parameter on each use (ParamAs<T>()).
//
// Main thread only. The camera-system singleton (TheZorvikSystem) must exist
// before a binder is made; the constructors read it and never make it.

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

#include "camera/driver/ZorvikInterfaces.h"

// Runs F and hands an exception it raises to the main thread's exception
// handler, so that none leaves a control's signal handler (a Qt slot).
template <class F>
void CallGuarded(F&& Fn) noexcept;

// ---------------------------------------------------------------------------
// The two-step life shared by every binder.

struct TAssistDeleter;

class TAssistObject : public TObject {
public:
    TAssistObject(const TAssistObject&) = delete;
    TAssistObject& operator=(const TAssistObject&) = delete;

protected:
    TAssistObject() = default;
    // Runs after the most derived constructor: the first binding.
    virtual void AfterConstruction() = 0;
    // Runs before the destructor: the release and the unsubscriptions.
    virtual void BeforeDestruction() = 0;

private:
    friend struct TAssistDeleter;
    template <class T, class... A>
    friend std::unique_ptr<T, TAssistDeleter> MakeAssist(A&&... Args);
};

// Frees a binder: BeforeDestruction (an exception of it goes to the main
// thread's handler), then the object.
struct TAssistDeleter {
    void operator()(TAssistObject* Binder) const noexcept;
};

template <class T>
using TAssistPtr = std::unique_ptr<T, TAssistDeleter>;

// Makes a binder: constructor, then AfterConstruction. When AfterConstruction
// raises, the deleter releases what was bound and the exception goes on.
template <class T, class... A>
TAssistPtr<T> MakeAssist(A&&... Args) {
    TAssistPtr<T> binder(new T(std::forward<A>(Args)...));
    static_cast<TAssistObject*>(binder.get())->AfterConstruction();
    return binder;
}

// ---------------------------------------------------------------------------
// What the binders of one camera share: the camera system, the bound camera
// and whether it follows the system's active camera, the profile and the
// auto-hide switch, the system's subscriptions.

class TAssistCameraBinding : public TAssistObject {
public:
    TZorvikSystemInterface* System() const { return fSystem; }
    TZorvikCameraInterface* Camera() const { return fCamera; }
    virtual void SetCamera(TZorvikCameraInterface* Value) = 0;
    bool TrackActiveCamera() const { return fTrackActiveCamera; }
    // Turning tracking on binds the active camera at once; off keeps the
    // camera. After the system's shutdown it binds nothing.
    virtual void SetTrackActiveCamera(bool Value);
    std::int32_t Profile() const { return fProfile; }
    virtual void SetProfile(std::int32_t Value) = 0;
    bool AutoHide() const { return fAutoHide; }
    // Takes effect at the next ReleaseControl.
    virtual void SetAutoHide(bool Value) { fAutoHide = Value; }

protected:
    explicit TAssistCameraBinding(std::int32_t AProfile);

    // AddSystemEvents; then the active camera when tracking, else UpdateControl.
    void AfterConstruction() override;

    // Re-binds the driven control to the bound camera (or to none).
    virtual void UpdateControl() = 0;
    // Puts the driven control into its unbound state.
    virtual void ReleaseControl() = 0;
    virtual void AddSystemEvents();
    virtual void RemoveSystemEvents();
    virtual void AddCameraEvents() = 0;
    virtual void RemoveCameraEvents() = 0;

    virtual void HandleShutdown(TZorvikSystemInterface* Sender) = 0;
    virtual void HandleCameraDeleting(TZorvikCameraInterface* Sender) = 0;
    virtual void HandleActiveCameraChange(TZorvikCameraInterface* Sender);
    virtual void HandleLiveViewOptionChange(TZorvikSystemInterface* Sender) = 0;

    // For the setters and the Remove... operations of the descendants.
    void StoreCamera(TZorvikCameraInterface* Value) { fCamera = Value; }
    void StoreProfile(std::int32_t Value) { fProfile = Value; }

private:
    TZorvikSystemInterface* fSystem;
    bool fTrackActiveCamera = true;
    TZorvikCameraInterface* fCamera = nullptr;
    std::int32_t fProfile;
    bool fAutoHide = false;
};

// ---------------------------------------------------------------------------
// Bound to the camera system and one camera.
//
// States: unbound (no camera), bound to a camera. Tracking (the default)
// follows the system's active camera. At the system's shutdown every
// subscription goes and the binder stays inert, the control as it was.

class TAssistControl : public TAssistCameraBinding {
public:
    // Nothing when Value is the bound camera and not none; otherwise the
    // camera's events go, Value is bound, UpdateControl, its events come.
    void SetCamera(TZorvikCameraInterface* Value) override;
    // A change re-reads the state (UpdateState).
    void SetProfile(std::int32_t Value) override;

protected:
    TAssistControl() : TAssistCameraBinding(0) {}

    void BeforeDestruction() override;

    // Re-reads the camera's state or the model's value into the control.
    virtual void UpdateState() = 0;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;

    void HandleShutdown(TZorvikSystemInterface* Sender) override;
    void HandleCameraDeleting(TZorvikCameraInterface* Sender) override;
    void HandleLiveViewOptionChange(TZorvikSystemInterface* Sender) override { UpdateState(); }
    virtual void HandleCameraOpen(TZorvikCameraInterface* Sender) { UpdateControl(); }
    virtual void HandleCameraClosing(TZorvikCameraInterface* Sender) { UpdateControl(); }
    virtual void HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) {}
};

// ---------------------------------------------------------------------------
// Bound to the camera system, one camera and one parameter of one profile.
//
// States: (1) no camera; (2) a camera but no parameter (closed, or without
// it): the control is released; (3) camera and parameter: the control shows
// the value for Profile, enabled when the parameter is settable there. A
// binder made while no camera is active leaves its control as designed until
// one becomes active.

class TAssistControlParam : public TAssistCameraBinding {
public:
    // Nothing when Value is the bound camera (none included); otherwise the
    // parameter's and camera's events go, Value is bound, BindParam,
    // UpdateControl, the camera's and parameter's events come.
    void SetCamera(TZorvikCameraInterface* Value) override;
    const TGUID& ParamID() const { return fParamID; }
    // Nothing for the bound GUID; otherwise the old parameter's events go
    // before the new one is bound.
    virtual void SetParamID(const TGUID& Value);
    // A change re-reads the value (UpdateValue) when a parameter is bound,
    // without subscribing anew.
    void SetProfile(std::int32_t Value) override;
    // The bound parameter, or none.
    TZorvikParamInterface* Param() const { return fParam; }
    // The bound parameter as the kind a descendant drives, or none; taken
    // afresh on each use, never kept.
    template <class T>
    T* ParamAs() const {
        return dynamic_cast<T*>(fParam);
    }

protected:
    TAssistControlParam(const TGUID& AParamID, std::int32_t AProfile)
        : TAssistCameraBinding(AProfile), fParamID(AParamID) {}

    // The parameter binder releases its control last.
    void BeforeDestruction() override;

    // Looks the parameter up in the bound camera (none without a camera or
    // when the camera lacks it). A descendant that needs a kind calls this,
    // then clears the binding when it does not fit (ClearParam).
    virtual void BindParam();
    void ReleaseControl() override {}
    // Re-reads the bound parameter's value for Profile into the control; also
    // called with no parameter bound (a live-view option change).
    virtual void UpdateValue() = 0;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void AddParamEvents();
    virtual void RemoveParamEvents();
    // For BindParam of a descendant: forgets a parameter that is not subscribed.
    void ClearParam() { fParam = nullptr; }

    void HandleShutdown(TZorvikSystemInterface* Sender) override;
    void HandleCameraDeleting(TZorvikCameraInterface* Sender) override;
    void HandleLiveViewOptionChange(TZorvikSystemInterface* Sender) override { UpdateValue(); }
    virtual void HandleCameraOpen(TZorvikCameraInterface* Sender);
    virtual void HandleCameraClosing(TZorvikCameraInterface* Sender);
    virtual void HandleParamDelete(TZorvikParamInterface* Sender);
    virtual void HandleParamChange(TZorvikParamInterface* Sender, std::int32_t iProfile);
    virtual void HandleParamSourceChange(TZorvikParamInterface* Sender, std::int32_t iProfile,
                                         TParamSource OldSource, TParamSource NewSource);
    virtual void HandleParamAttributeChange(TZorvikParamInterface* Sender);
    virtual void HandleParamUnitsChange(TZorvikParamInterface* Sender);

private:
    TGUID fParamID;
    TZorvikParamInterface* fParam = nullptr;
};

// ---------------------------------------------------------------------------
// Bound to the camera system's events only.

class TAssistControlSystem : public TAssistObject {
public:
    TZorvikSystemInterface* System() const { return fSystem; }

protected:
    TAssistControlSystem();

    void AfterConstruction() override;
    void BeforeDestruction() override;

    virtual void UpdateControl() = 0;
    virtual void ReleaseControl() {}
    virtual void AddEvents();
    virtual void RemoveEvents();

    virtual void HandleStarted(TZorvikSystemInterface* Sender) { UpdateControl(); }
    virtual void HandleShutdown(TZorvikSystemInterface* Sender) { RemoveEvents(); }
    virtual void HandleLoad(TZorvikSystemInterface* Sender) {}
    virtual void HandleUnloading(TZorvikSystemInterface* Sender) {}
    virtual void HandleUnload(TZorvikSystemInterface* Sender) {}
    virtual void HandleDriverNameChange(TZorvikSystemInterface* Sender) {}
    virtual void HandleCameraAdd(TZorvikCameraInterface* Sender) {}
    virtual void HandleCameraDeleting(TZorvikCameraInterface* Sender) {}
    virtual void HandleCameraOpen(TZorvikCameraInterface* Sender) {}
    virtual void HandleCameraClosing(TZorvikCameraInterface* Sender) {}
    virtual void HandleCameraClose(TZorvikCameraInterface* Sender) {}
    virtual void HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) {}
    virtual void HandleActiveCameraChange(TZorvikCameraInterface* Sender) {}

private:
    TZorvikSystemInterface* fSystem;
};

// ---------------------------------------------------------------------------

void HandleGuardedException(std::exception_ptr Error) noexcept;

template <class F>
void CallGuarded(F&& Fn) noexcept {
    try {
        std::forward<F>(Fn)();
    } catch (...) {
        HandleGuardedException(std::current_exception());
    }
}
