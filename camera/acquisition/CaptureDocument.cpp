/*
 * Turns captured pixels into an image document in two stages. NewCaptureDocument creates the
 * document through the global application server and hands it the image; FinishCaptureDocument
 * then reads that image back from the document to choose gamma and tint, sets name and display
 * settings, attaches the metadata and, if asked, opens the window. The second stage needs the
 * non-null result of the first.
 */
#include "camera/acquisition/CaptureDocument.h"

#include <algorithm>
#include <memory>

#include "core/FormatDefs.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "display/Tints.h"
#include "display/ViewerSettingsInterface.h"

namespace {

constexpr const char* MetadataComponent = "Settings";

// The format's extension comes from the server's format list when there is one, otherwise from the
// built-in default, so naming works without a server.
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

// The two options are independent: with only goMonochrome set, a colour image gets nullopt,
// whatever GammaColor holds.
std::optional<std::int32_t> DisplayGammaPercent(bool Color, TGammaOptions Options, std::int32_t GammaColor,
                                                std::int32_t GammaMono) {
    if (Color) return Options.Contains(goColor) ? std::optional(GammaColor) : std::nullopt;
    return Options.Contains(goMonochrome) ? std::optional(GammaMono) : std::nullopt;
}

std::optional<std::int32_t> DisplayGammaPercent(bool Color, const TZorvikSystemInterface& System) {
    return DisplayGammaPercent(Color, System.GammaOptions(), System.GammaColor(), System.GammaMono());
}

std::string SafeDocumentName(const std::string& Name) {
    std::string result = Name;
    // The cast matters where char is signed: bytes of 128 and above, as in UTF-8 letters, would
    // compare as negative and be replaced too.
    for (char& c : result)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    // An empty name also finds no other character and becomes "_"; ".." becomes "_..".
    if (result.find_first_not_of('.') == std::string::npos) result.insert(0, "_");
    return result;
}

TAgentInterface* NewCaptureDocument(TArray Image, bool Show) {
    if (!Image.Data() || !TheApplicationServer) return nullptr;
    TAgentInterface* agent = TheApplicationServer->CreateImageAgent();
    auto* image = dynamic_cast<TImageAgentInterface*>(agent);
    if (!image) {
        // SetImage has not been called yet, so the pixels stay with the caller.
        delete agent;  // not an image document: a capture has no use for it
        return nullptr;
    }
    try {
        if (!Show) agent->SetHidden(true);
        image->SetImage(Image);
    } catch (...) {
        delete agent;
        throw;
    }
    return agent;
}

void FinishCaptureDocument(TAgentInterface* Agent, TZorvikSystemInterface* System, const TCaptureDocumentLook& Look,
                           TZorvikMetadataInterface* Metadata) {
    // Owned from the first statement, so an exception in any step before the attachment frees the
    // metadata.
    std::unique_ptr<TZorvikMetadataInterface> metadata(Metadata);
    auto* document = dynamic_cast<TImageAgentInterface*>(Agent);
    const TArray image = document->Image();
    if (Look.ShortName) {
        Agent->SetShortName(SafeDocumentName(*Look.ShortName + TiffExtension()));
    } else if (System) {
        Agent->SetShortName(SafeDocumentName(System->GetAutoName() + TiffExtension()));
        Agent->SetPrefix(System->AutoNamePrefix());
    }
    Agent->SetNoName(true);
    TAttachmentListInterface* attachments = Agent->Attachments();
    if (auto* viewer = attachments ? dynamic_cast<TViewerSettingsInterface*>(
                                         attachments->GetReference(ViewerSettingsClassId))
                                   : nullptr) {
        // The changes are made on a local copy and reach the viewer together in SetSettings; a
        // document without viewer settings skips this whole block.
        TDisplaySettings settings = viewer->Settings();
        if (Look.FixedRange)
            settings.FMode.SetFixedRange(IntegerScalar(Look.Low), IntegerScalar(Look.High));
        else
            settings.FMode.FScanMode = dmHistogram;
        if (const auto gamma = System ? DisplayGammaPercent(image.IsColor(), *System) : std::nullopt)
            settings.SetGammaPercent(*gamma);
        if (Look.PlaybackInterval > 0) {
            settings.FInterval = Look.PlaybackInterval;
            // A negative recorded interval is stored as 0.
            settings.FRecordedInterval = std::max<std::int64_t>(Look.RecordedInterval, 0);
        }
        viewer->SetSettings(settings);
    }
    if (Look.TintFrom && Look.TintFrom->TintEnabled() && image.SamplesPerPixel() == 1)
        document->SetColorTable(TintPalette(Look.TintFrom->TintColor()));
    if (metadata) AttachCaptureMetadata(Agent, metadata.release());
    if (Look.Show) {
        Agent->CreateForm();
        Agent->SetModified(true);
    }
}

void AttachCaptureMetadata(TAgentInterface* Agent, TZorvikMetadataInterface* Metadata) {
    // Both early returns free the metadata through this owner; release() gives it up only once an
    // attachment exists to take it.
    std::unique_ptr<TZorvikMetadataInterface> owned(Metadata);
    TAttachmentListInterface* attachments = Agent->Attachments();
    if (!attachments) return;
    auto* attachment =
        dynamic_cast<TZorvikAttachmentInterface*>(attachments->CreateAttachment(ZorvikAttachmentClassId, false));
    if (!attachment) return;
    attachment->SetMetadata(MetadataComponent, owned.release());
    attachment->Encode();
}
