/*
 * Ties ribbon actions to the bound camera: each button subscribes to camera events, derives its
 * enabled state from the camera's states and turns a click into a camera call. A click passes
 * through Clicked, which lets it reach Click only while a camera is bound and open.
 * AddCameraEvents and RemoveCameraEvents mirror each other and both act on Camera(), so removal
 * has to run while the old camera is still bound. The stop and record buttons also share a
 * file-wide list of recent stop clicks, which keeps a burst of clicks on Stop from starting a new
 * movie.
 */
#include "ui/liveview/widgets/CaptureButtons.h"

#include <QAction>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/ZorvikTimeLapse.h"
#include "camera/driver/ZorvikEvents.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "camera/driver/ZorvikLiveViewInterfaces.h"
#include "platform/widgets/RibbonFrame.h"
#include "ui/camera/widgets/CameraWindows.h"

// A closed camera disables every action, live view included. Otherwise starting anything needs all
// three capture states clear, while the abort, stop and preview actions need the very capture they
// act on. With only csMovie set, for example, RecordMovie is off, AbortMovie is on and AbortImage
// is off.
bool CaptureActionEnabled(TCaptureAction Action, bool Open, TCameraStates States) {
    if (!Open) return false;
    const bool movie = States.Contains(csMovie);
    const bool image = States.Contains(csImage);
    const bool autoExpose = States.Contains(csAutoExpose);
    switch (Action) {
    case TCaptureAction::AcquireImage:
    case TCaptureAction::AutoExpose:
    case TCaptureAction::RecordMovie:
        return !movie && !image && !autoExpose;
    case TCaptureAction::AbortImage:
        return image;
    case TCaptureAction::AbortMovie:
    case TCaptureAction::PreviewMovie:
    case TCaptureAction::StopRecordMovie:
        return movie;
    case TCaptureAction::LiveView:
        return true;
    }
    return false;
}

namespace {

// Half a second, in the nanoseconds that the clock's Now() is compared in.
constexpr std::int64_t CaptureButtonsStartAfterStopNs = 500'000'000;
const TZorvikClock* CaptureButtonsClock = nullptr;

// The last Stop click (or ignored click after it) per ribbon and camera.
struct TCaptureButtonsStop {
    // The three pointers serve as keys only: they are compared, never followed, so a record does
    // not need its objects to be alive.
    const void* Ribbon;
    const TZorvikCameraInterface* Camera;
    const void* Owner;
    std::int64_t At;
};
// Holds at most one record per ribbon and camera, because NoteMovieStopClick erases the old one
// before adding. Access takes no lock.
std::vector<TCaptureButtonsStop> CaptureButtonsStops;

std::int64_t CaptureButtonsNow() { return (CaptureButtonsClock ? *CaptureButtonsClock : SteadyZorvikClock()).Now(); }

// Erases every record the predicate accepts; the callers differ only in which key they match.
template <class TWhich>
void CaptureButtonsForget(TWhich Which) {
    CaptureButtonsStops.erase(std::remove_if(CaptureButtonsStops.begin(), CaptureButtonsStops.end(), Which),
                              CaptureButtonsStops.end());
}

}  // namespace

// Replaces the pair's earlier record rather than adding a second, since MovieStartTooSoon decides
// on the first match it finds.
void NoteMovieStopClick(const void* Ribbon, const TZorvikCameraInterface* Camera, const void* Owner) {
    CaptureButtonsForget([&](const TCaptureButtonsStop& s) { return s.Ribbon == Ribbon && s.Camera == Camera; });
    CaptureButtonsStops.push_back({Ribbon, Camera, Owner, CaptureButtonsNow()});
}

// Tells whether a start click falls into the burst begun by a stop click. Each refused click
// restarts the wait: after a stop at 0 ms, a click at 300 ms is refused and moves the mark to 300,
// one at 700 ms is refused as only 400 have passed, and one at 1200 ms gets through because
// exactly 500 is enough. Asking therefore changes the record, so call it once per click.
bool MovieStartTooSoon(const void* Ribbon, const TZorvikCameraInterface* Camera) {
    const std::int64_t now = CaptureButtonsNow();
    for (TCaptureButtonsStop& s : CaptureButtonsStops) {
        if (s.Ribbon != Ribbon || s.Camera != Camera) continue;
        if (now - s.At >= CaptureButtonsStartAfterStopNs) return false;
        s.At = now;  // a third click of the same burst
        return true;
    }
    return false;
}

// Drops the camera's records for all ribbons: once its movie has arrived, the next start click
// need not wait.
void MovieOfCameraCame(const TZorvikCameraInterface* Camera) {
    CaptureButtonsForget([&](const TCaptureButtonsStop& s) { return s.Camera == Camera; });
}

// Removes only the records noted under this owner; those of other buttons stay.
void ForgetMovieStops(const void* Owner) {
    CaptureButtonsForget([&](const TCaptureButtonsStop& s) { return s.Owner == Owner; });
}

// Null goes back to the steady clock. The records are cleared because times taken from one clock
// mean nothing against another. The pointer is kept, not a copy, so the clock must live until it
// is replaced.
void SetMovieClickClock(const TZorvikClock* Clock) {
    CaptureButtonsClock = Clock;
    CaptureButtonsStops.clear();
}

// ---------------------------------------------------------------------------

void TAssistDXButton::UpdateControl() {
    if (!Camera()) {
        ReleaseControl();
        return;
    }
    // Attaches once only: this method can run again for another camera, and a second connection
    // would run Clicked twice per click. The lambda asks for the camera at click time, so the old
    // connection serves the new camera as well.
    if (fButton && !fClick.Attached())
        fClick.Attach(QObject::connect(fButton, &QAction::triggered, [this] { CallGuarded([this] { Clicked(); }); }));
    UpdateState();
}

void TAssistDXButton::ReleaseControl() { fClick.Detach(); }

void TAssistDXButton::UpdateState() {
    if (fButton) fButton->setEnabled(CameraOpen());
}

// For buttons whose state depends on more than an open camera. Without a camera the button is
// disabled before IsOpen or States is asked.
void TAssistDXButton::EnableFor(TCaptureAction Action) {
    if (!fButton) return;
    TZorvikCameraInterface* camera = Camera();
    fButton->setEnabled(camera && CaptureActionEnabled(Action, camera->IsOpen(), camera->States()));
}

bool TAssistDXButton::CameraOpen() const { return Camera() && Camera()->IsOpen(); }

// The gate in front of every Click: the overrides use Camera() without a null check because of
// this test.
void TAssistDXButton::Clicked() {
    if (CameraOpen()) Click();
}

// ---------------------------------------------------------------------------

TAssistCaptureButton::TAssistCaptureButton(QAction* AButton, std::int32_t AProfile, TCaptureAction AAction)
    : TAssistDXButton(AButton), fAction(AAction) {
    StoreProfile(AProfile);
}

// All three state events lead to one handler, since a start action is blocked by any of the three
// captures. An event left out here would leave the button stale after that change.
void TAssistCaptureButton::AddCameraEvents() {
    TAssistDXButton::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnAutoExposeChange()->Add(this, &TAssistCaptureButton::HandleStateChange);
        camera->OnImageChange()->Add(this, &TAssistCaptureButton::HandleStateChange);
        camera->OnMovieChange()->Add(this, &TAssistCaptureButton::HandleStateChange);
    }
}

// Needs the same camera that AddCameraEvents subscribed to; the order is its exact reverse.
void TAssistCaptureButton::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnMovieChange()->Remove(this, &TAssistCaptureButton::HandleStateChange);
        camera->OnImageChange()->Remove(this, &TAssistCaptureButton::HandleStateChange);
        camera->OnAutoExposeChange()->Remove(this, &TAssistCaptureButton::HandleStateChange);
    }
    TAssistDXButton::RemoveCameraEvents();
}

void TAssistCaptureButton::HandleStateChange(TZorvikCameraInterface*) { UpdateState(); }

// ---------------------------------------------------------------------------

void TAssistAcquireImage::Click() { Camera()->AcquireImage(Profile(), this); }

void TAssistAcquireImage::AddCameraEvents() {
    TAssistCaptureButton::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera())
        camera->OnImageFrame()->Add(this, &TAssistAcquireImage::HandleImageFrame);
}

void TAssistAcquireImage::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera())
        camera->OnImageFrame()->Remove(this, &TAssistAcquireImage::HandleImageFrame);
    TAssistCaptureButton::RemoveCameraEvents();
}

// Handled is passed on by reference, so what the serving object decides goes back to whoever
// raised the event. The button's own profile goes along with the frame.
void TAssistAcquireImage::HandleImageFrame(TZorvikCameraInterface* Sender, TArray Frame, TFrameContext FrameContext,
                                           bool& Handled) {
    fServing.ServeImage(Sender, Frame, FrameContext, Profile(), Handled);
}

void TAssistAutoExpose::Click() { Camera()->AutoExpose(Profile()); }

// ---------------------------------------------------------------------------

void TAssistAbortImage::Click() { Camera()->Abort(true); }

void TAssistAbortImage::AddCameraEvents() {
    TAssistDXButton::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) camera->OnImageChange()->Add(this, &TAssistAbortImage::HandleImageChange);
}

void TAssistAbortImage::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera())
        camera->OnImageChange()->Remove(this, &TAssistAbortImage::HandleImageChange);
    TAssistDXButton::RemoveCameraEvents();
}

void TAssistAbortImage::HandleImageChange(TZorvikCameraInterface*) { UpdateState(); }

void TAssistAbortMovie::Click() { Camera()->AbortMovieCapture(); }

void TAssistAbortMovie::AddCameraEvents() {
    TAssistDXButton::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) camera->OnMovieChange()->Add(this, &TAssistAbortMovie::HandleMovieChange);
}

void TAssistAbortMovie::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera())
        camera->OnMovieChange()->Remove(this, &TAssistAbortMovie::HandleMovieChange);
    TAssistDXButton::RemoveCameraEvents();
}

void TAssistAbortMovie::HandleMovieChange(TZorvikCameraInterface*) { UpdateState(); }

// ---------------------------------------------------------------------------

void TAssistLiveView::Click() {
    TZorvikCameraInterface* camera = Camera();
    TZorvikLiveViewInterface* live = camera->LiveView();
    if (!live) return;
    TZorvikFormsInterface* forms = System() ? System()->Forms() : nullptr;
    if (live->Enabled()) {
        live->SetEnabled(false);
        if (QWidget* window = forms ? forms->LiveView() : nullptr) window->hide();
    } else {
        live->SetEnabled(true);
        if (QWidget* window = forms ? forms->LiveView() : nullptr) ShowOnScreen(window, false);
    }
    // The click flipped Down on its own; it shows the camera's state, also
    // when the camera did not switch.
    if (Button()) Button()->setChecked(live->Enabled());
}

void TAssistLiveView::AddCameraEvents() {
    TAssistDXButton::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera())
        if (TZorvikLiveViewInterface* live = camera->LiveView())
            live->OnEnabledChange()->Add(this, &TAssistLiveView::HandleLiveViewEnabledChange);
}

void TAssistLiveView::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera())
        if (TZorvikLiveViewInterface* live = camera->LiveView())
            live->OnEnabledChange()->Remove(this, &TAssistLiveView::HandleLiveViewEnabledChange);
    TAssistDXButton::RemoveCameraEvents();
}

// Also follows changes made elsewhere than by this button. It reads the sender rather than
// Camera(), and setChecked does not emit triggered, so this cannot loop back into Click.
void TAssistLiveView::HandleLiveViewEnabledChange(TZorvikCameraInterface* Sender) {
    TZorvikLiveViewInterface* live = Sender ? Sender->LiveView() : nullptr;
    if (!live) return;
    const bool on = live->Enabled();
    if (Button()) Button()->setChecked(on);
    if (fContext) fContext->SetVisible(on);
}

// ---------------------------------------------------------------------------

void TAssistPreviewMovie::UpdateControl() {
    TAssistDXButton::UpdateControl();
    if (TZorvikFormsInterface* forms = System() ? System()->Forms() : nullptr) forms->MoviePreview();
}

// The check mark needs both a running movie and the preview option: with the option on but no
// movie, the button is disabled and unchecked. With a closed camera the mark is left as it was.
void TAssistPreviewMovie::UpdateState() {
    EnableFor(TCaptureAction::PreviewMovie);
    if (!Button() || !CameraOpen()) return;
    TZorvikMoviePreviewInterface* preview = Camera()->MoviePreview();
    Button()->setChecked(Button()->isEnabled() && preview && preview->Enabled());
}

void TAssistPreviewMovie::Click() {
    // Qt flips a checkable action before it emits triggered, so isChecked is already the state the
    // user wants.
    if (TZorvikMoviePreviewInterface* preview = Camera()->MoviePreview()) preview->SetEnabled(Button()->isChecked());
}

void TAssistPreviewMovie::AddCameraEvents() {
    TAssistDXButton::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnMovieChange()->Add(this, &TAssistPreviewMovie::HandleStateChange);
        if (TZorvikMoviePreviewInterface* preview = camera->MoviePreview())
            preview->OnEnabledChange()->Add(this, &TAssistPreviewMovie::HandleStateChange);
    }
}

void TAssistPreviewMovie::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera()) {
        if (TZorvikMoviePreviewInterface* preview = camera->MoviePreview())
            preview->OnEnabledChange()->Remove(this, &TAssistPreviewMovie::HandleStateChange);
        camera->OnMovieChange()->Remove(this, &TAssistPreviewMovie::HandleStateChange);
    }
    TAssistDXButton::RemoveCameraEvents();
}

void TAssistPreviewMovie::HandleStateChange(TZorvikCameraInterface*) { UpdateState(); }

// ---------------------------------------------------------------------------

TAssistRecordMovie::TAssistRecordMovie(QAction* AButton, TRibbonFrame* ARibbon, TRibbonTab* AMovieTab,
                                       TRibbonTab* AMovieProgressTab, TRibbonContext* AContext, std::int32_t AProfile)
    : TAssistDXButton(AButton),
      fRibbon(ARibbon),
      fMovieTab(AMovieTab),
      fMovieProgressTab(AMovieProgressTab),
      fContext(AContext) {
    StoreProfile(AProfile);
}

// A click too soon after Stop on the same ribbon and camera is dropped silently.
void TAssistRecordMovie::Click() {
    if (!MovieStartTooSoon(fRibbon, Camera())) Camera()->AcquireMovie(Profile(), this);
}

void TAssistRecordMovie::AddCameraEvents() {
    TAssistDXButton::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnAutoExposeChange()->Add(this, &TAssistRecordMovie::HandleAutoExposeChange);
        camera->OnImageChange()->Add(this, &TAssistRecordMovie::HandleImageChange);
        camera->OnMovieChange()->Add(this, &TAssistRecordMovie::HandleMovieChange);
        // Coming back to the camera that was kept: its OnMovie handler was never removed, so it is
        // taken over instead of added a second time. A different kept camera stays in fRecording.
        if (camera == fRecording)
            fRecording = nullptr;  // still attached
        else
            camera->OnMovie()->Add(this, &TAssistRecordMovie::HandleMovie);
    }
}

// Detaches the kept camera. Without Always, one that is still in a movie stays attached so that
// its movie can be received.
void TAssistRecordMovie::ReleaseRecording(bool Always) {
    if (!fRecording || (!Always && fRecording->States().Contains(csMovie))) return;
    fRecording->OnMovie()->Remove(this, &TAssistRecordMovie::HandleMovie);
    fRecording = nullptr;
}

// Lets a movie outlive a change of the active camera. If A is recording when B becomes active,
// RemoveCameraEvents leaves A's OnMovie attached and remembers A in fRecording, so A's movie still
// reaches HandleMovie. A kept camera whose movie is over is released first, which frees the single
// place for the camera now being left.
void TAssistRecordMovie::HandleActiveCameraChange(TZorvikCameraInterface* Sender) {
    ReleaseRecording(false);
    fKeepRecording = true;
    try {
        TAssistDXButton::HandleActiveCameraChange(Sender);
    } catch (...) {
        // The flag may hold only during the base call; if it stayed set, a later
        // RemoveCameraEvents would keep a camera attached that should be let go.
        fKeepRecording = false;
        throw;
    }
    fKeepRecording = false;
}

void TAssistRecordMovie::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    // The kept camera need not be the bound one, so it is detached here by itself, before
    // fRecording could point to a deleted camera.
    if (Sender && Sender == fRecording) ReleaseRecording(true);
    TAssistDXButton::HandleCameraDeleting(Sender);
}

void TAssistRecordMovie::RemoveCameraEvents() {
    // Outside a change of the active camera nothing is kept: the remembered camera is detached as
    // well as the bound one.
    if (!fKeepRecording) ReleaseRecording(true);
    if (TZorvikCameraInterface* camera = Camera()) {
        // (one camera is kept at a time)
        if (fKeepRecording && !fRecording && camera->States().Contains(csMovie))
            fRecording = camera;
        else
            camera->OnMovie()->Remove(this, &TAssistRecordMovie::HandleMovie);
        // Removed even from a kept camera: its movie still arrives, but its state changes no
        // longer move this ribbon.
        camera->OnMovieChange()->Remove(this, &TAssistRecordMovie::HandleMovieChange);
        camera->OnImageChange()->Remove(this, &TAssistRecordMovie::HandleImageChange);
        camera->OnAutoExposeChange()->Remove(this, &TAssistRecordMovie::HandleAutoExposeChange);
    }
    TAssistDXButton::RemoveCameraEvents();
}

void TAssistRecordMovie::HandleAutoExposeChange(TZorvikCameraInterface*) { UpdateState(); }

void TAssistRecordMovie::HandleImageChange(TZorvikCameraInterface*) { UpdateState(); }

void TAssistRecordMovie::HandleMovieChange(TZorvikCameraInterface* Sender) {
    UpdateState();
    if (!Sender) return;
    if (Sender->States().Contains(csMovie)) {
        if (fContext) fContext->Activate();
        return;
    }
    // The active tab is looked up before the context is hidden, so the test sees the tab the user
    // was on when the movie ended.
    if (fMovieTab) fMovieTab->SetActive(fRibbon && fMovieProgressTab && fRibbon->ActiveTab() == fMovieProgressTab);
    if (fContext) fContext->SetVisible(false);
}

void TAssistRecordMovie::HandleMovie(TZorvikCameraInterface* Sender, TArray Movie, TFrameContext FrameContext,
                                     bool& Handled) {
    // Clears the stop records before serving, so the wait after Stop is over however the serving
    // ends. Sender may be the kept camera rather than the bound one.
    MovieOfCameraCame(Sender);
    fServing.ServeMovie(Sender, Movie, FrameContext, Handled);
}

void TAssistStopRecordMovie::Click() {
    // Noted even if the movie has just ended by itself, since the rest of the click burst may land
    // on the record button either way. Noting comes before stopping: were the movie delivered
    // within the stop call, HandleMovie would clear the record, whereas a later note would remain
    // and delay the next start.
    NoteMovieStopClick(Ribbon(), Camera(), this);
    if (Camera()->States().Contains(csMovie)) Camera()->StopMovieCapture();
}
