#pragma once
// The controllers of the ribbon's capture buttons: acquire an image, abort it,
// auto-expose, live view on and off, record a movie, stop or abort it, show
// the movie preview. The buttons are plain bar items (QActions) with no logic
// of their own; each controller binds one to the camera its base tracks
// (normally the active one), answers its clicks, keeps its Enabled (and, for
// check buttons, Down) in step with the camera's state bits, and asks the
// camera for the action. The acquire and record controllers also turn the
// captures they asked for into documents, through the one capture-serving
// path the live view window's buttons use too (camera/acquisition/
// CaptureServing.h); a capture asked for by anyone else (another controller, the
// colour merge, the gain wizard) is left alone.
//
// A controller never owns its button, tabs or context; the window that owns
// them makes the controllers after them (MakeAssist) and frees them before.
// Without a camera a controller's button is unhooked (a click does nothing);
// its Enabled stays as it was. Main thread only.

#include <cstdint>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/CaptureServing.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "ui/camera/widgets/RibbonControls.h"

class QAction;
class TRibbonContext;
class TRibbonFrame;
class TRibbonTab;
class TZorvikClock;

// The actions of the capture buttons.
enum class TCaptureAction { AcquireImage, AbortImage, AbortMovie, AutoExpose, LiveView, PreviewMovie, RecordMovie,
                            StopRecordMovie };

// Whether the button of Action is enabled for a camera that is (or is not)
// open with the States: acquire, auto-expose and record while open and none of
// csMovie, csImage and csAutoExpose; abort image while csImage; abort movie,
// stop and preview while csMovie; live view while open.
bool CaptureActionEnabled(TCaptureAction Action, bool Open, TCameraStates States);

// Stop Recording was clicked on a ribbon for a camera. Once the movie has
// ended, Acquire Movie takes Stop's place on that ribbon: a click there for
// the same camera within half a second of the Stop click (or of a click so
// ignored), before any movie of the camera came, is the rest of a double or
// triple click meant for Stop and starts nothing (MovieStartTooSoon says so
// and counts the click). A click in another window, for another camera, or
// once the stopped movie came is the user's own. Owner is the Stop button's
// controller: its notes go with it (ForgetMovieStops).
void NoteMovieStopClick(const void* Ribbon, const TZorvikCameraInterface* Camera, const void* Owner);
bool MovieStartTooSoon(const void* Ribbon, const TZorvikCameraInterface* Camera);
// A movie of Camera came: no click after it is the rest of a Stop's burst.
void MovieOfCameraCame(const TZorvikCameraInterface* Camera);
void ForgetMovieStops(const void* Owner);
// Tests: the clock those clicks are timed by (null: the steady clock).
void SetMovieClickClock(const TZorvikClock* Clock);

// What every capture button controller shares.
class TAssistDXButton : public TAssistControl {
public:
    QAction* Button() const { return fButton; }

protected:
    explicit TAssistDXButton(QAction* AButton) : fButton(AButton) {}

    // Without a camera: ReleaseControl; otherwise the button's clicks come
    // here (Click) and UpdateState.
    void UpdateControl() override;
    // The button's clicks no longer come here; Enabled stays.
    void ReleaseControl() override;
    // Enabled := a camera is bound and open.
    void UpdateState() override;
    // The button was clicked (a check button has flipped Down already); only
    // called while a camera is bound and open.
    virtual void Click() = 0;
    // Enabled := CaptureActionEnabled for the bound camera.
    void EnableFor(TCaptureAction Action);
    // A camera is bound and open.
    bool CameraOpen() const;

private:
    void Clicked();

    QAction* fButton;
    TBarHook fClick;
};

// What the acquire-image and auto-expose controllers share: the profile, and
// the camera's auto-expose, image and movie changes re-read the state.
class TAssistCaptureButton : public TAssistDXButton {
protected:
    TAssistCaptureButton(QAction* AButton, std::int32_t AProfile, TCaptureAction AAction);

    void UpdateState() override { EnableFor(fAction); }
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleStateChange(TZorvikCameraInterface* Sender);

private:
    TCaptureAction fAction;
};

// Acquire: a still capture with the profile, which becomes a document.
class TAssistAcquireImage : public TAssistCaptureButton {
public:
    TAssistAcquireImage(QAction* AButton, std::int32_t AProfile)
        : TAssistCaptureButton(AButton, AProfile, TCaptureAction::AcquireImage) {}

protected:
    void Click() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    // A frame of this controller's capture becomes a document (named, shown
    // like live view, tinted when grey, the camera state attached, saved into
    // the default folder when the profile's data destination says so).
    virtual void HandleImageFrame(TZorvikCameraInterface* Sender, TArray Frame, TFrameContext FrameContext,
                                  bool& Handled);

private:
    TCaptureServing fServing{this};
};

// Auto Expose: automatic exposure for the profile.
class TAssistAutoExpose : public TAssistCaptureButton {
public:
    TAssistAutoExpose(QAction* AButton, std::int32_t AProfile)
        : TAssistCaptureButton(AButton, AProfile, TCaptureAction::AutoExpose) {}

protected:
    void Click() override;
};

// Abort of a still capture (live view restarts).
class TAssistAbortImage : public TAssistDXButton {
public:
    explicit TAssistAbortImage(QAction* AButton) : TAssistDXButton(AButton) {}

protected:
    void Click() override;
    void UpdateState() override { EnableFor(TCaptureAction::AbortImage); }
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleImageChange(TZorvikCameraInterface* Sender);
};

// Abort of a movie capture.
class TAssistAbortMovie : public TAssistDXButton {
public:
    explicit TAssistAbortMovie(QAction* AButton) : TAssistDXButton(AButton) {}

protected:
    void Click() override;
    void UpdateState() override { EnableFor(TCaptureAction::AbortMovie); }
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleMovieChange(TZorvikCameraInterface* Sender);
};

// A "Live View" check button: a click turns live view on (showing the live
// view window, restored when minimised) or off (hiding it); Down follows the
// camera's live view, also when another button or window switched it, and
// so does the context's visibility when one is given.
class TAssistLiveView : public TAssistDXButton {
public:
    TAssistLiveView(QAction* AButton, TRibbonContext* AContext) : TAssistDXButton(AButton), fContext(AContext) {}

protected:
    void Click() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleLiveViewEnabledChange(TZorvikCameraInterface* Sender);

private:
    TRibbonContext* fContext;
};

// The "Show Preview" check button: a click writes Down into the camera's movie
// preview option; Down shows the option while a movie runs (never down while
// disabled).
class TAssistPreviewMovie : public TAssistDXButton {
public:
    explicit TAssistPreviewMovie(QAction* AButton) : TAssistDXButton(AButton) {}

protected:
    // Also makes the movie preview window (on its first use).
    void UpdateControl() override;
    void UpdateState() override;
    void Click() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleStateChange(TZorvikCameraInterface* Sender);
};

// Record: a movie capture with the profile, whose finished movie becomes a
// document (never saved). While the movie runs the movie-progress context is
// in front with its first tab; when it ends the movie tab comes back to the
// front if the progress tab was there, and the context is hidden.
class TAssistRecordMovie : public TAssistDXButton {
public:
    TAssistRecordMovie(QAction* AButton, TRibbonFrame* ARibbon, TRibbonTab* AMovieTab, TRibbonTab* AMovieProgressTab,
                       TRibbonContext* AContext, std::int32_t AProfile);

protected:
    void Click() override;
    void UpdateState() override { EnableFor(TCaptureAction::RecordMovie); }
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleAutoExposeChange(TZorvikCameraInterface* Sender);
    virtual void HandleImageChange(TZorvikCameraInterface* Sender);
    virtual void HandleMovieChange(TZorvikCameraInterface* Sender);
    virtual void HandleMovie(TZorvikCameraInterface* Sender, TArray Movie, TFrameContext FrameContext, bool& Handled);
    // A movie still recording on the camera left behind keeps its handler, so
    // that the frames it ends with still become a document.
    void HandleActiveCameraChange(TZorvikCameraInterface* Sender) override;
    void HandleCameraDeleting(TZorvikCameraInterface* Sender) override;
    TRibbonFrame* Ribbon() const { return fRibbon; }

private:
    // Lets go of the camera left behind when it no longer records.
    void ReleaseRecording(bool Always);

    TRibbonFrame* fRibbon;
    TRibbonTab* fMovieTab;
    TRibbonTab* fMovieProgressTab;
    TRibbonContext* fContext;
    // The camera left behind while recording, whose OnMovie still reaches us.
    TZorvikCameraInterface* fRecording = nullptr;
    bool fKeepRecording = false;
    TCaptureServing fServing{this};
};

// "Stop Record": ends the running movie normally; the ribbon follows the
// movie as for Record; makes no documents.
class TAssistStopRecordMovie : public TAssistRecordMovie {
public:
    using TAssistRecordMovie::TAssistRecordMovie;
    ~TAssistStopRecordMovie() override { ForgetMovieStops(this); }

protected:
    void Click() override;
    void UpdateState() override { EnableFor(TCaptureAction::StopRecordMovie); }
    void HandleMovie(TZorvikCameraInterface* Sender, TArray, TFrameContext, bool&) override {
        MovieOfCameraCame(Sender);
    }
};
