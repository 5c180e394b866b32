#include "camera/acquisition/ZorvikApplicationUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "camera/acquisition/FrameSettings.h"
#include "core/ServerInterfaces.h"
#include "display/Tints.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/ViewerSettingsInterface.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "platform/base/Exceptions.h"

namespace {

constexpr const char* MetadataComponent = "Settings";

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

std::string TiffExtension() {
    if (TheApplicationServer && TheApplicationServer->Formats()) return TheApplicationServer->Formats()->Extension(ffTiff);
    return FormatDefaultExt(ffTiff);
}

TScalar IntegerScalar(std::int64_t v) {
    TScalar s = TScalar::Create(stInteger, 1);
    s.SetAsInteger(v);
    return s;
}

}  // namespace

std::string SafeDocumentName(const std::string& Name) {
    std::string result = Name;
    for (char& c : result)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    if (result.find_first_not_of('.') == std::string::npos) result.insert(0, "_");
    return result;
}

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
    if (Context.CallContext == this && !Handled) CaptureDocument(Movie, Context.Metadata, Handled, Context.FrameInterval);
}

void TZorvikApplicationUtils::ImageCaptured(TZorvikCameraInterface*, const TArray& Image,
                                            const TImageCaptureContext& Context, bool& Handled) {
    if (Context.CallContext == this) CreateImageAgent(Image, Context, Handled);
}

TAgentInterface* TZorvikApplicationUtils::MakeDocument(TArray Image) {
    if (!Image.Data() || !TheApplicationServer) return nullptr;
    TAgentInterface* agent = TheApplicationServer->CreateImageAgent();
    auto* image = dynamic_cast<TImageAgentInterface*>(agent);
    if (!image) {
        delete agent;  // not an image document: this capture has no use for it
        return nullptr;
    }
    image->SetImage(Image);
    return agent;
}

std::int32_t MoviePlaybackInterval(std::int64_t FrameInterval) {
    if (FrameInterval <= 0 || FrameInterval > 1'000'000'000) return 0;
    return std::int32_t(std::max<std::int64_t>((FrameInterval + 500'000) / 1'000'000, 1));
}

void TZorvikApplicationUtils::SetDisplay(TAgentInterface* Agent, const TArray& Image, bool UseLiveViewDisplay,
                                         std::int32_t PlaybackInterval) {
    TZorvikSystemInterface* system = fCamera->ZorvikSystem();
    TAttachmentListInterface* attachments = Agent->Attachments();
    auto* viewer = attachments ? dynamic_cast<TViewerSettingsInterface*>(attachments->GetReference(ViewerSettingsClassId))
                               : nullptr;
    if (viewer) {
        TDisplaySettings settings = viewer->Settings();
        TZorvikCameraInterface* active = system ? system->ActiveCamera() : nullptr;
        TZorvikLiveViewInterface* live = active ? active->LiveView() : nullptr;
        if (UseLiveViewDisplay && live && live->UseDisplayLimits())
            settings.FMode.SetFixedRange(IntegerScalar(live->DisplayMin()), IntegerScalar(live->DisplayMax()));
        else
            settings.FMode.FScanMode = dmHistogram;
        if (system) {
            const TGammaOptions gamma = system->GammaOptions();
            if (Image.IsColor() && gamma.Contains(goColor))
                settings.SetGammaPercent(system->GammaColor());
            else if (!Image.IsColor() && gamma.Contains(goMonochrome))
                settings.SetGammaPercent(system->GammaMono());
        }
        if (PlaybackInterval > 0) settings.FInterval = PlaybackInterval;
        viewer->SetSettings(settings);
    }
}

void TZorvikApplicationUtils::AttachMetadata(TAgentInterface* Agent, TZorvikMetadataInterface* Metadata) {
    // The document owns the record from here on: when it cannot be attached it is freed.
    std::unique_ptr<TZorvikMetadataInterface> owned(Metadata);
    TAttachmentListInterface* attachments = Agent->Attachments();
    if (!attachments) return;
    auto* attachment =
        dynamic_cast<TZorvikAttachmentInterface*>(attachments->CreateAttachment(ZorvikAttachmentClassId, false));
    if (!attachment) return;
    attachment->SetMetadata(MetadataComponent, owned.release());
    attachment->Encode();
}

TAgentInterface* TZorvikApplicationUtils::CaptureDocument(TArray Image, TZorvikMetadataInterface* Metadata,
                                                          bool& Handled, std::int64_t FrameInterval) {
    TZorvikSystemInterface* system = fCamera->ZorvikSystem();
    if (!Image.Data() || !system) return nullptr;
    TAgentInterface* agent = MakeDocument(Image);
    if (!agent) return nullptr;
    // One hand-over: the document holds the pixels from here on, so the camera
    // must no longer free them, whatever fails below; the metadata is the
    // document's too, attached at the end or freed on the way out.
    Handled = true;
    std::unique_ptr<TZorvikMetadataInterface> metadata(Metadata);
    agent->SetShortName(SafeDocumentName(system->GetAutoName() + TiffExtension()));
    agent->SetPrefix(system->AutoNamePrefix());
    agent->SetNoName(true);
    SetDisplay(agent, Image, true, MoviePlaybackInterval(FrameInterval));
    TZorvikLiveViewInterface* live = fCamera->LiveView();
    if (live && live->TintEnabled() && Image.SamplesPerPixel() == 1)
        dynamic_cast<TImageAgentInterface*>(agent)->SetColorTable(TintPalette(live->TintColor()));
    agent->CreateForm();
    agent->SetModified(true);
    AttachMetadata(agent, metadata.release());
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
    CaptureDocument(Movie, Context.Metadata, Handled, Context.FrameInterval);
}

void TZorvikApplicationUtils::CreateImageAgent(TArray Image, TZorvikMetadataInterface* Metadata,
                                               const std::string& ShortName) {
    TAgentInterface* agent = MakeDocument(Image);
    if (!agent) {
        // Both were handed over to become a document: without one they go.
        Image.FreeAndNull();
        delete Metadata;
        return;
    }
    agent->SetShortName(SafeDocumentName(ShortName + TiffExtension()));
    agent->SetNoName(true);
    SetDisplay(agent, Image, false);
    agent->CreateForm();
    agent->SetModified(true);
    AttachMetadata(agent, Metadata);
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
