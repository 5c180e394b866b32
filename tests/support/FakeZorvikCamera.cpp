/*
 * Keeps a camera's state set and tells the event lists when it changes, with no hardware behind
 * it. Open, Close and ChangeStates store the new set before sending the matching lists, so
 * handlers that query the camera see the new state. The acquire methods only append to FRequests;
 * no state changes until the test makes it happen.
 */
#include "support/FakeZorvikCamera.h"

#include "core/AnsiStringUtils.h"
#include "platform/text/Format.h"

TFakeZorvikCamera::TFakeZorvikCamera(TZorvikSystemInterface* ASystem, const std::string& AFactoryName,
                                     std::int16_t AHandle)
    : FSystem(ASystem),
      FFactoryName(AFactoryName),
      FDisplayName(AFactoryName),
      FFirmwareVersion("0.0.0"),
      FHandle(AHandle),
      FParams(std::make_unique<TFakeZorvikParams>(this)) {}

bool TFakeZorvikCamera::ActiveCamera() const { return FSystem && FSystem->ActiveCamera() == this; }

void TFakeZorvikCamera::SetActiveCamera(bool AValue) {
    if (AValue && FSystem) FSystem->SetActiveCamera(this);
}

void TFakeZorvikCamera::SetDisplayName(const std::string& AValue) {
    const std::string name = AnsiTrimEx(AValue);
    // Blank and unchanged names are ignored without an event; the comparison is made after
    // trimming.
    if (name.empty() || name == FDisplayName) return;
    FDisplayName = name;
    FOnDisplayNameChange.Send(this);
}

std::string TFakeZorvikCamera::LongName() const { return Format("%s (%s)", {FDisplayName, FFactoryName}); }

std::string TFakeZorvikCamera::UniqueIdentity() const {
    const TZorvikParamInterface* serial = FParams->FindParam(std::string("Camera Head Serial Number"));
    // Reads the parameter's default, not its current value; without such a parameter in the
    // collection the identity is empty.
    return serial ? serial->DefaultAsString() : std::string();
}

void TFakeZorvikCamera::SetPreviewMovieEnabled(bool AValue) {
    if (AValue == FPreviewMovieEnabled) return;
    FPreviewMovieEnabled = AValue;
    FOnMoviePreviewChange.Send(this);
}

void TFakeZorvikCamera::ChangeStates(TCameraStates AValue) {
    const TCameraStates old = FStates;
    FStates = AValue;
    if (old.Contains(csAutoExpose) != AValue.Contains(csAutoExpose)) FOnAutoExposeChange.Send(this);
    if (old.Contains(csImage) != AValue.Contains(csImage)) FOnImageChange.Send(this);
    if (old.Contains(csMovie) != AValue.Contains(csMovie)) FOnMovieChange.Send(this);
}

void TFakeZorvikCamera::Open() {
    if (IsOpen()) return;
    FStates.Exclude(csClosed);
    FStates.Include(csOpen);
    FOnOpen.Send(this);
}

void TFakeZorvikCamera::Close() {
    if (!IsOpen()) return;
    // Replaces the whole set, so csOpen and any live or acquiring state are already gone when
    // OnClosing handlers run; IsOpen returns false there.
    FStates = TCameraStates{csClosing};
    FOnClosing.Send(this);
    FStates = TCameraStates{csClosed};
    FOnClose.Send(this);
}

void TFakeZorvikCamera::AcquireImage(std::int32_t AProfile, TObject* AContext) {
    // AContext is kept as a bare pointer and not owned; it must live as long as the test uses it
    // from the record.
    FRequests.push_back({TRequest::Image, AProfile, AContext});
}

void TFakeZorvikCamera::AcquireImage2(std::int32_t AProfile, TObject* AContext) {
    FRequests.push_back({TRequest::Image2, AProfile, AContext});
}

void TFakeZorvikCamera::AcquireBiasImage(std::int32_t AProfile, TObject* AContext) {
    FRequests.push_back({TRequest::BiasImage, AProfile, AContext});
}

void TFakeZorvikCamera::AcquireMovie(std::int32_t AProfile, TObject* AContext) {
    FRequests.push_back({TRequest::Movie, AProfile, AContext});
}

void TFakeZorvikCamera::AutoExpose(std::int32_t AProfile) {
    FRequests.push_back({TRequest::AutoExpose, AProfile, nullptr});
}
