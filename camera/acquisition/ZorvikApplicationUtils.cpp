#include "camera/acquisition/ZorvikApplicationUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "camera/acquisition/FrameSettings.h"
#include "core/ServerInterfaces.h"
#include "core/ImageDocumentInterfaces.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "platform/base/Exceptions.h"

namespace {

// Data destination 1 is "Default Folder".
constexpr std::int32_t DestinationDefaultFolder = 1;

// Saves a capture into the default folder. The capture arrives through an
// event list, which would swallow a failure unseen: it is shown here with the
// document's name, and the document stays open and unsaved.
void SaveCaptureToDefaultFolder(TAgentInterface* Agent) {
    try {
        SaveToDefaultFolder(Agent);
    } catch (const Exception& e) {
        ShowFileError(e.Message(), Agent->ShortName());
    }
}

}  // namespace

void ConvertSamplesToElectrons(TArray& Image, double Bias, double Gain) {
    if (!Image.Data() || (Image.DataType() != dtUInt16 && Image.DataType() != dtColor16)) return;
    const std::int64_t n = Image.DataSize() / 2;
    auto* p = static_cast<std::uint16_t*>(Image.Data());
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = (p[i] - Bias) * Gain;
        p[i] = v > 65535.0 ? 65535 : v < 0.0 || std::isnan(v) ? 0 : static_cast<std::uint16_t>(v);
    }
}

TZorvikApplicationUtils::TZorvikApplicationUtils(TZorvikCameraInterface* ACamera) : fCamera(ACamera) {
    fCamera->OnImageCapture()->Add(this, &TZorvikApplicationUtils::ImageCaptured);
    fCamera->OnMovieCapture()->Add(this, &TZorvikApplicationUtils::MovieCaptured);
    fCamera->OnMovie()->Add(this, &TZorvikApplicationUtils::MovieFinished);
}

TZorvikApplicationUtils::~TZorvikApplicationUtils() {
    fCamera->OnImageCapture()->Remove(this, &TZorvikApplicationUtils::ImageCaptured);
    fCamera->OnMovieCapture()->Remove(this, &TZorvikApplicationUtils::MovieCaptured);
    fCamera->OnMovie()->Remove(this, &TZorvikApplicationUtils::MovieFinished);
}

double TZorvikApplicationUtils::ADUBias() const {
    if (fUseFactoryBias && fCamera->IsOpen()) {
        std::int32_t offset = 0;
        if (ReadoutOffset(fCamera->Params(), 0, offset)) fADUBias = offset;
    }
    return fADUBias;
}

void TZorvikApplicationUtils::CaptureImage(std::int32_t iProfile) {
    if (fCamera->IsOpen()) fCamera->AcquireImage2(iProfile, this);
}

void TZorvikApplicationUtils::CaptureMovie(std::int32_t iProfile) {
    if (fCamera->IsOpen()) fCamera->AcquireMovie(iProfile, this);
}

void TZorvikApplicationUtils::MovieCaptured(TZorvikCameraInterface*, const TArray& Movie,
                                            const TMovieCaptureContext& Context, bool& Handled) {
    if (Context.CallContext == this) CreateImageAgent(Movie, Context, Handled);
}

void TZorvikApplicationUtils::MovieFinished(TZorvikCameraInterface*, TArray Movie, TFrameContext Context,
                                            bool& Handled) {
    // The camera hands a finished movie on with OnMovie: one started by
    // CaptureMovie would otherwise be freed unseen.
    if (Context.CallContext == this && !Handled)
        CaptureDocument(Movie, Context.Metadata, Handled, Context.FrameInterval, Context.AskedInterval);
}

void TZorvikApplicationUtils::ImageCaptured(TZorvikCameraInterface*, const TArray& Image,
                                            const TImageCaptureContext& Context, bool& Handled) {
    if (Context.CallContext == this) CreateImageAgent(Image, Context, Handled);
}

std::int32_t MoviePlaybackInterval(std::int64_t FrameInterval, std::int64_t AskedInterval) {
    constexpr std::int64_t Second = 1'000'000'000;
    if (AskedInterval > 0) {
        // A time-lapse series is judged on what was asked: its frames' time
        // stamps lie a hair further apart, which must not move a 1 s series
        // past the one-second limit nor a 1.001 s series back under it.
        if (AskedInterval > Second) return 0;
        return std::int32_t(std::max<std::int64_t>((AskedInterval + 500'000) / 1'000'000, 1));
    }
    // Other movies by their time stamps, in whole milliseconds.
    if (FrameInterval <= 0) return 0;
    const std::int64_t ms = std::max<std::int64_t>((FrameInterval + 500'000) / 1'000'000, 1);
    return ms > 1000 ? 0 : std::int32_t(ms);
}

TCaptureDocumentLook TZorvikApplicationUtils::LiveViewLook() const {
    TCaptureDocumentLook look;
    TZorvikSystemInterface* system = fCamera->ZorvikSystem();
    TZorvikCameraInterface* active = system ? system->ActiveCamera() : nullptr;
    TZorvikLiveViewInterface* live = active ? active->LiveView() : nullptr;
    if (live && live->UseDisplayLimits()) {
        look.FixedRange = true;
        look.Low = live->DisplayMin();
        look.High = live->DisplayMax();
    }
    look.TintFrom = fCamera->LiveView();
    return look;
}

TAgentInterface* TZorvikApplicationUtils::CaptureDocument(TArray Image, TZorvikMetadataInterface* Metadata,
                                                          bool& Handled, std::int64_t FrameInterval,
                                                          std::int64_t AskedInterval) {
    TZorvikSystemInterface* system = fCamera->ZorvikSystem();
    if (!Image.Data() || !system) return nullptr;
    TAgentInterface* agent = NewCaptureDocument(Image, true);
    if (!agent) return nullptr;
    // One hand-over: the document holds the pixels from here on, so the camera
    // must no longer free them, whatever fails below; the metadata is the
    // document's too, attached before its window opens or freed on the way out.
    Handled = true;
    std::unique_ptr<TZorvikMetadataInterface> metadata(Metadata);
    TCaptureDocumentLook look = LiveViewLook();
    look.PlaybackInterval = MoviePlaybackInterval(FrameInterval, AskedInterval);
    // played and published at the asked interval itself where there is one
    if (look.PlaybackInterval > 0) look.RecordedInterval = AskedInterval > 0 ? AskedInterval : FrameInterval;
    FinishCaptureDocument(agent, system, look, metadata.release());
    return agent;
}

void TZorvikApplicationUtils::CreateImageAgent(TArray Image, const TImageCaptureContext& Context, bool& Handled) {
    TAgentInterface* agent = CaptureDocument(Image, Context.Metadata, Handled);
    if (!agent) return;
    std::int32_t destination = 0;
    if (DataDestination(fCamera->Params(), Context.FrameSettings.Profile, destination) &&
        destination == DestinationDefaultFolder)
        SaveCaptureToDefaultFolder(agent);
}

void TZorvikApplicationUtils::CreateImageAgent(TArray Movie, const TMovieCaptureContext& Context, bool& Handled) {
    CaptureDocument(Movie, Context.Metadata, Handled, Context.FrameInterval, Context.AskedInterval);
}

void TZorvikApplicationUtils::CreateImageAgent(TArray Image, TZorvikMetadataInterface* Metadata,
                                               const std::string& ShortName) {
    std::unique_ptr<TZorvikMetadataInterface> metadata(Metadata);
    TAgentInterface* agent = NewCaptureDocument(Image, true);
    if (!agent) {
        // Both were handed over to become a document: without one they go.
        Image.FreeAndNull();
        return;
    }
    TCaptureDocumentLook look;
    look.ShortName = ShortName;
    FinishCaptureDocument(agent, fCamera->ZorvikSystem(), look, metadata.release());
}

void TZorvikApplicationUtils::ConvertToElectrons() {
    TAgentListInterface* agents = TheApplicationServer ? TheApplicationServer->Agents() : nullptr;
    TAgentInterface* agent = agents ? agents->ActiveImage() : nullptr;
    auto* image = dynamic_cast<TImageAgentInterface*>(agent);
    if (!image) return;
    TArray data = image->Image();
    if (data.DataType() != dtUInt16 && data.DataType() != dtColor16) return;
    // A gain of 0 (or less) would wipe the image, which has no undo step.
    if (!(fADUGain > 0)) return;
    ConvertSamplesToElectrons(data, ADUBias(), fADUGain);
    if (agent->Displayed()) agent->Repaint();
}
