/*
 * Puts a calibrated scale bar on an image document, either computed from the active objective lens
 * and the camera data or taken from the active saved bar. Both commands get the attachment through
 * AgentScaleBar, check their sources one after another and end in ApplyInfo, the one place that
 * changes the calibration. A missing source raises EAnalysisError with a code, so a failed command
 * leaves the former calibration as it was.
 */
#include "documents/ScaleBarCommands.h"

#include <cmath>

#include "core/AttachmentInterfaces.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ScaleDefs.h"
#include "core/ServerInterfaces.h"
#include "documents/ScaleBar.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SAnalysisError2, "Binary mask image does not exist");
RESOURCE_STRING(SAnalysisError3, "Mask must be a binary image");
RESOURCE_STRING(SAnalysisError4, "Mask must be the same size as the image");
RESOURCE_STRING(SAnalysisError5, "Unable to create object analysis table");
RESOURCE_STRING(SAnalysisError11, "Set up objective lenses before calibrating");
RESOURCE_STRING(SAnalysisError12, "Select an objective lens");
RESOURCE_STRING(SAnalysisError13, "Invalid magnification values");
RESOURCE_STRING(SAnalysisError14, "No camera data is available for this image");
RESOURCE_STRING(SAnalysisError15, "A null calibration cannot be saved");
RESOURCE_STRING(SAnalysisError16, "No calibrations have been saved");
RESOURCE_STRING(SAnalysisError17, "Select a saved scale bar before calibrating");
RESOURCE_STRING(SAnalysisFailure, "Analysis failure");

std::string AnalysisErrorText(std::int32_t Code) {
    switch (Code) {
        case 2: return LoadResString(SAnalysisError2);
        case 3: return LoadResString(SAnalysisError3);
        case 4: return LoadResString(SAnalysisError4);
        case 5: return LoadResString(SAnalysisError5);
        case 11: return LoadResString(SAnalysisError11);
        case 12: return LoadResString(SAnalysisError12);
        case 13: return LoadResString(SAnalysisError13);
        case 14: return LoadResString(SAnalysisError14);
        case 15: return LoadResString(SAnalysisError15);
        case 16: return LoadResString(SAnalysisError16);
        case 17: return LoadResString(SAnalysisError17);
        default: return LoadResString(SAnalysisFailure);
    }
}

// The text is looked up once, here; FCode keeps the number, so a handler can tell the cases apart
// without comparing messages.
EAnalysisError::EAnalysisError(std::int32_t ACode) : Exception(AnalysisErrorText(ACode)), FCode(ACode) {}

namespace {

// A null Agent gives null as well, so callers may test the result before they touch Agent.
TImageAgentInterface* ImageOf(TAgentInterface* Agent) { return dynamic_cast<TImageAgentInterface*>(Agent); }

// The calibration is stored before the repaint is asked for, so that the repaint can show it.
void ApplyInfo(TAgentInterface* Agent, TScaleBar* Bar, const TScaleInfo& Info) {
    Bar->SetInfo(Info);
    Agent->SetModified(true);
    Agent->Repaint();
}

}  // namespace

TScaleBar* AgentScaleBar(TAgentInterface* Agent) {
    if (!ImageOf(Agent) || !Agent->Attachments()) return nullptr;
    TAttachmentListInterface* list = Agent->Attachments();
    // An attachment already on the document is reused, so calibrating again replaces its
    // calibration instead of adding a second bar.
    TAttachmentInterface* a = list->GetReference(TScaleBar::ClassGuid());
    if (!a) a = list->CreateAttachment(TScaleBar::ClassGuid(), false);
    return dynamic_cast<TScaleBar*>(a);
}

void AddAutoScaleBar(TAgentInterface* Agent) {
    TImageAgentInterface* image = ImageOf(Agent);
    if (!image) return;
    TScaleBar* bar = AgentScaleBar(Agent);
    if (!bar) return;
    TApplicationServerInterface* server = Agent->Server();
    TObjectives* lenses = server ? server->Lenses() : nullptr;
    if (!lenses || lenses->Count() == 0) throw EAnalysisError(11);
    if (lenses->Active() < 0) throw EAnalysisError(12);
    const TObjective lens = lenses->ActiveLens();
    // A valid active index can still yield a null lens; it counts as no selection.
    if (lens.IsNull()) throw EAnalysisError(12);
    const double magnify = lens.GetMTotal();
    // Written as a negation so that NaN fails too; "magnify <= 0" would let it pass. Infinity
    // needs the second test.
    if (!(magnify > 0) || !std::isfinite(magnify)) throw EAnalysisError(13);

    auto* meta = dynamic_cast<TZorvikAttachmentInterface*>(Agent->Attachments()->GetReference(ZorvikAttachmentClassId));
    if (!meta) throw EAnalysisError(14);
    // Without a camera state (or with a pixel size or binning of 0) the
    // calibration would span nothing: the same error as without metadata.
    const std::int32_t pixelSize = meta->PixelDimension();
    const std::int32_t binning = meta->Binning();
    if (pixelSize <= 0 || binning <= 0) throw EAnalysisError(14);

    // The floating-point divisor keeps the fraction: a pixel dimension of 6450 becomes 6.45, not
    // 6. With binning 2 and a magnification of 10, one image pixel then spans 6.45 × 2 ÷ 10 = 1.29
    // micrometres.
    TScaleInfo info = TScaleInfo::CreateAuto(magnify, pixelSize / 1000.0, 1, binning, DefaultScaleUnit);
    const TScaleDefaults& defaults = ScaleDefaults();
    if (defaults.UseDefaults && defaults.DefaultScale > 0) {
        info.FBarUnits = defaults.DefaultScale;
        info.FUnitName = defaults.DefaultUnit;
        info.FBarPosition = defaults.DefaultPosition;
        info.FShowText = defaults.DefaultShowText;
    } else {
        // Multiplied in 64 bits and before the division: a width of 2000 at a ratio of 20 gives a
        // bar of 400 pixels, which is then rounded in units.
        const std::int64_t width = image->Image().XSize();
        info.SetBarPixels(static_cast<double>(width * defaults.AutoBarRatio / 100));
        info.RoundBarUnits(defaults.AutoBarQuantum);
    }
    ApplyInfo(Agent, bar, info);
}

void AddManualScaleBar(TAgentInterface* Agent) {
    if (!ImageOf(Agent)) return;
    TApplicationServerInterface* server = Agent->Server();
    TScaleBars* bars = server ? server->ScaleBars() : nullptr;
    if (!bars) return;
    TScaleBar* bar = AgentScaleBar(Agent);
    if (!bar) return;
    // An empty list is an error the user sees, while a server without a list ends the command
    // silently above.
    if (bars->Count() == 0) throw EAnalysisError(16);
    if (bars->Active() < 0) throw EAnalysisError(17);
    const TScaleInfo info = bars->ActiveScaleBar();
    if (info.IsNull()) throw EAnalysisError(17);
    ApplyInfo(Agent, bar, info);
}
