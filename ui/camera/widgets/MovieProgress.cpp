/*
 * Turns the events of the bound camera into captions for the frame count, the elapsed time and the
 * state of a movie. The free functions format values; the binders keep the latest values from the
 * events in fields, and their UpdateState passes the text to Show. Events from a camera other than
 * the bound one are ignored. Each binder adds its listeners after those of its base and removes
 * them before, and the removal needs the same camera still bound.
 */
#include "ui/camera/widgets/MovieProgress.h"

#include <algorithm>
#include <cmath>

#include "camera/driver/ZorvikEvents.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/ResourceText.h"

namespace {

RESOURCE_STRING(SMovieStatusWaiting, "Waiting");
RESOURCE_STRING(SMovieStatusAcquiring, "Acquiring");
RESOURCE_STRING(SMovieStatusProcessing, "Processing");
RESOURCE_STRING(SMovieStatusComplete, "Complete");
RESOURCE_STRING(SMovieStatusPreparing, "Preparing");
RESOURCE_STRING(SMovieStatusEnding, "Ending");
RESOURCE_STRING(SMovieStatusPreparingPercent, "Preparing %d %%");
RESOURCE_STRING(SMovieFramesOf, "%d of %d");
RESOURCE_STRING(SMovieFramesMissed, ", %d missed");

}  // namespace

// With a frame count of 100, mmFrameCount shows 40 collected frames as "40 of 100". mmCircular
// shows 80 frames as "80" and 250 as "100 (250)", the limit followed by the total. The other
// methods show the plain number, as they have no frame limit to name.
QString MovieFramesCaption(const TMovieOptions& Options, std::int64_t FramesCollected, std::int64_t FramesMissed) {
    const qlonglong n = FramesCollected;
    const qlonglong m = Options.FrameCount;
    QString caption;
    switch (Options.Method) {
    case mmFrameCount:
        caption = QString::fromStdString(Format(LoadResString(SMovieFramesOf), {std::int64_t(n), std::int64_t(m)}));
        break;
    case mmCircular:
        caption = n > m ? QStringLiteral("%1 (%2)").arg(m).arg(n) : QString::number(n);
        break;
    case mmElapsedTime:
    case mmUnlimited:
    default:
        caption = QString::number(n);
        break;
    }
    // Missed frames are added whatever the method, for example "40 of 100, 3 missed"; at zero the
    // caption stays short.
    if (FramesMissed > 0)
        caption += QString::fromStdString(Format(LoadResString(SMovieFramesMissed), {FramesMissed}));
    return caption;
}

QString MovieElapsedCaption(TDateTime Elapsed) {
    // whole seconds of the time, rounded to the millisecond first so that a
    // time meant as 01:02:03 does not read 01:02:02
    double ms = std::round(Elapsed * 86'400'000.0);
    // Written as a negated comparison because every comparison with NaN is false; a test for ms <=
    // 0 would let NaN through to the integer cast.
    if (!(ms > 0)) ms = 0;  // negative, zero or not a number
    // The cap is just below the largest long long, about 9.22e18, so the cast stays in range even
    // for infinity.
    if (ms > 9.0e18) ms = 9.0e18;
    // Elapsed counts days: 0.5 gives 43,200,000 ms, hence 43,200 seconds and "12:00:00".
    const auto seconds = static_cast<long long>(ms) / 1000;
    // Hours are not wrapped into days: 1.25 days are 108,000 seconds and read "30:00:00". Two
    // digits are the least width, so 100 hours take three.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A value outside the listed states falls out of the switch and gives an empty text.
QString MovieStatusCaption(TMovieStatus Status) {
    switch (Status) {
    case msWaiting: return ResourceText(SMovieStatusWaiting);
    case msAcquiring: return ResourceText(SMovieStatusAcquiring);
    case msProcessing: return ResourceText(SMovieStatusProcessing);
    case msComplete: return ResourceText(SMovieStatusComplete);
    case msPreparing: return ResourceText(SMovieStatusPreparing);
    case msEnding: return ResourceText(SMovieStatusEnding);
    }
    return {};
}

// The percentage is held to 0 to 100, so 130 reads as 100 and -1 as 0.
QString MoviePreparingCaption(std::int32_t Percent) {
    return QString::fromStdString(
        Format(LoadResString(SMovieStatusPreparingPercent), {std::int64_t(std::clamp(Percent, 0, 100))}));
}

// ---------------------------------------------------------------------------

void TAssistMovieStatusControl::AddCameraEvents() {
    TAssistControl::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnImageChange()->Add(this, &TAssistMovieStatusControl::HandleImageChange);
        camera->OnMovieChange()->Add(this, &TAssistMovieStatusControl::HandleMovieChange);
    }
}

void TAssistMovieStatusControl::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnMovieChange()->Remove(this, &TAssistMovieStatusControl::HandleMovieChange);
        camera->OnImageChange()->Remove(this, &TAssistMovieStatusControl::HandleImageChange);
    }
    TAssistControl::RemoveCameraEvents();
}

void TAssistMovieStatusControl::HandleMovieChange(TZorvikCameraInterface* Sender) {
    if (Sender != Camera()) return;
    UpdateState();
}

void TAssistMovieStatusControl::HandleImageChange(TZorvikCameraInterface* Sender) {
    if (Sender != Camera()) return;
    UpdateState();
}

// Without turns the test round: (csImage, true) asks for an open camera that is not taking a still
// image. No camera, or a closed one, gives false in both forms.
bool TAssistMovieStatusControl::CameraOpenWith(TCameraState State, bool Without) const {
    TZorvikCameraInterface* camera = Camera();
    if (!camera || !camera->IsOpen()) return false;
    return camera->States().Contains(State) != Without;
}

// Disabling an item does not clear it: outside closing, the new text is dropped and the item keeps
// its last caption in grey.
void TAssistMovieStatusControl::Show(bool Enabled, const QString& Text) {
    if (!fValue) return;
    fValue->setEnabled(Enabled);
    // A movie that a close (or the driver's unload) ends comes to its end
    // while the camera closes: its last count and status are still its own.
    TZorvikCameraInterface* camera = Camera();
    if (Enabled || (camera && camera->States().Contains(csClosing))) fValue->SetCaption(Text);
}

// ---------------------------------------------------------------------------

void TAssistMovieStatusFrameCount::AddCameraEvents() {
    TAssistMovieStatusControl::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera())
        camera->OnMoviePreview()->Add(this, &TAssistMovieStatusFrameCount::HandleMoviePreview);
}

void TAssistMovieStatusFrameCount::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera())
        camera->OnMoviePreview()->Remove(this, &TAssistMovieStatusFrameCount::HandleMoviePreview);
    TAssistMovieStatusControl::RemoveCameraEvents();
}

void TAssistMovieStatusFrameCount::HandleMovieChange(TZorvikCameraInterface* Sender) {
    // The null test is needed besides the comparison: with no camera bound, a null Sender equals
    // Camera() and would be dereferenced below.
    if (Sender != Camera() || !Sender) return;
    if (Sender->States().Contains(csMovie)) {
        // a movie has just started: nothing collected yet
        fFramesCollected = 0;
        fFramesMissed = 0;
        // The new movie's settings come with its first preview. Until then mmUnlimited makes the
        // caption a plain "0" rather than "0 of 100" with the previous movie's limit.
        fMovieSettings.MovieOptions.Method = mmUnlimited;
        // Set directly, because Show may withhold the text while the item is disabled.
        if (fValue) fValue->SetCaption(QStringLiteral("0"));
    }
    UpdateState();
}

// Counts and settings are taken from the same preview, so the limit in the caption belongs to the
// movie being counted.
void TAssistMovieStatusFrameCount::HandleMoviePreview(TZorvikCameraInterface* Sender, TMovieExchangeData& Data) {
    if (Sender != Camera()) return;
    fFramesCollected = Data.FramesCollected;
    fFramesMissed = Data.FramesMissed;
    fMovieSettings = Data.MovieSettings;
    UpdateState();
}

// Enabled on an open camera without a still capture, so the last count stays readable after the
// movie ends.
void TAssistMovieStatusFrameCount::UpdateState() {
    Show(CameraOpenWith(csImage, true), MovieFramesCaption(fMovieSettings.MovieOptions, fFramesCollected, fFramesMissed));
}

// ---------------------------------------------------------------------------

void TAssistMovieStatusElapsedTime::AddCameraEvents() {
    TAssistMovieStatusControl::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnMovieTimePip()->Add(this, &TAssistMovieStatusElapsedTime::HandleMovieTimePip);
        camera->OnMovieStatus()->Add(this, &TAssistMovieStatusElapsedTime::HandleMovieStatus);
    }
}

void TAssistMovieStatusElapsedTime::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnMovieStatus()->Remove(this, &TAssistMovieStatusElapsedTime::HandleMovieStatus);
        camera->OnMovieTimePip()->Remove(this, &TAssistMovieStatusElapsedTime::HandleMovieTimePip);
    }
    TAssistMovieStatusControl::RemoveCameraEvents();
}

// A pip that comes after recording has ended is dropped, so it cannot change the final time.
void TAssistMovieStatusElapsedTime::HandleMovieTimePip(TZorvikCameraInterface* Sender, TDateTime TimePip) {
    if (Sender != Camera() || !fRecording) return;
    fTimePip = TimePip;
    UpdateState();
}

// Every status except msProcessing and msComplete lets pips through again, so the next movie
// starts the clock without a separate reset. The old time stays on show until its first pip
// arrives.
void TAssistMovieStatusElapsedTime::HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status) {
    if (Sender != Camera()) return;
    // the recording is over: the time it took stays
    fRecording = Status != msProcessing && Status != msComplete;
}

void TAssistMovieStatusElapsedTime::UpdateState() {
    Show(CameraOpenWith(csImage, true), MovieElapsedCaption(fTimePip));
}

// ---------------------------------------------------------------------------

void TAssistMovieStatusNotify::AddCameraEvents() {
    TAssistMovieStatusControl::AddCameraEvents();
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnMovieStatus()->Add(this, &TAssistMovieStatusNotify::HandleMovieStatus);
        camera->OnMoviePreview()->Add(this, &TAssistMovieStatusNotify::HandleMoviePreview);
    }
}

void TAssistMovieStatusNotify::RemoveCameraEvents() {
    if (TZorvikCameraInterface* camera = Camera()) {
        camera->OnMoviePreview()->Remove(this, &TAssistMovieStatusNotify::HandleMoviePreview);
        camera->OnMovieStatus()->Remove(this, &TAssistMovieStatusNotify::HandleMovieStatus);
    }
    TAssistMovieStatusControl::RemoveCameraEvents();
}

void TAssistMovieStatusNotify::HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status) {
    if (Sender != Camera()) return;
    fStatus = Status;
    // Preparing starts at 0 percent; -1 stands for no figure in the other states.
    fPreparedPercent = Status == msPreparing ? 0 : -1;
    UpdateState();
}

void TAssistMovieStatusNotify::HandleMoviePreview(TZorvikCameraInterface* Sender, TMovieExchangeData& Data) {
    // Previews are used here only for the preparing figure. One with a negative percentage carries
    // none, so the last figure stays.
    if (Sender != Camera() || fStatus != msPreparing || Data.PreparedPercent < 0) return;
    fPreparedPercent = Data.PreparedPercent;
    UpdateState();
}

void TAssistMovieStatusNotify::UpdateState() {
    // A still capture shows its state here as well: acquiring, or ending
    // while the driver has yet to let go of it.
    if (CameraOpenWith(csImage, false)) {
        // Camera() needs no null test here, since CameraOpenWith returned true only for a bound,
        // open camera.
        Show(true, MovieStatusCaption(Camera()->ImageEnding() ? msEnding : msAcquiring));
        return;
    }
    // Once the camera leaves csMovie the item is greyed and Show keeps the last status text. The
    // percentage is used only while preparing; for example, a figure of 40 is passed to
    // MoviePreparingCaption.
    Show(CameraOpenWith(csMovie, false),
         fStatus == msPreparing ? MoviePreparingCaption(fPreparedPercent) : MovieStatusCaption(fStatus));
}
