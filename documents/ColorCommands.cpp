/*
 * Splits colour images into grey documents, turns images to mono and tints grey ones. Extraction
 * leaves the source image alone and builds a new document for each channel, while the other two
 * commands change the given document and store an undo step where there is an undo store. Tinting,
 * and making a tinted grey image mono again, exchange only the colour table; the pixels are
 * rewritten only when a colour image is turned to grey.
 */
#include "documents/ColorCommands.h"

#include "core/ArrayDefs.h"
#include "core/AttachmentInterfaces.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerDefs.h"
#include "core/ServerInterfaces.h"
#include "display/ColorChannels.h"
#include "display/ColorConversions.h"
#include "display/ColorSettings.h"
#include "display/DisplayModes.h"
#include "display/Tints.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/ImageAgent.h"
#include "documents/ImageCommandSupport.h"
#include "platform/desktop/BusyState.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SExtractRedName, "%s [R]");
RESOURCE_STRING(SExtractGreenName, "%s [G]");
RESOURCE_STRING(SExtractBlueName, "%s [B]");
RESOURCE_STRING(SExtractWhiteName, "%s [W]");
RESOURCE_STRING(SColorToMonoCaption, "Color to Mono");
RESOURCE_STRING(STintCaption, "Tint");

namespace {

TViewerSettingsInterface* DisplaySettingsOf(TAgentInterface* Agent) {
    TAttachmentListInterface* list = Agent ? Agent->Attachments() : nullptr;
    // Nil when the document has no attachment list, no viewer settings, or settings of another
    // type.
    return list ? dynamic_cast<TViewerSettingsInterface*>(list->GetReference(ViewerSettingsClassId)) : nullptr;
}

// The item name of an extracted channel; a name that is taken gets " (2)",
// " (3)", ... The source's name is never read as a format.
std::string ChannelItemName(TAgentListInterface* Agents, const std::string& Source, TColorChannel Channel) {
    // Indexed directly by Channel, so the order here must match the values of TColorChannel:
    // white, red, green, blue.
    const TResourceString* formats[] = {&SExtractWhiteName, &SExtractRedName, &SExtractGreenName, &SExtractBlueName};
    const std::string name = Format(LoadResString(*formats[Channel]), {Source});
    // compared whole: in "scan.v2 [R]" the part from the dot on is no
    // extension to drop, and a document without a file keeps it in its name
    auto taken = [Agents](const std::string& Item) {
        // Without a list of documents no name counts as taken, and the first candidate is used.
        return Agents && (Agents->FindAgentByItemName(Item, nullptr) || Agents->FindAgentByShortName(Item, nullptr));
    };
    if (!taken(name)) return name;
    // Ends at the first free name: when "cell [R]" and "cell [R] (2)" are taken, n = 3 gives "cell
    // [R] (3)".
    for (std::int32_t n = 2;; ++n) {
        std::string numbered = Format("%s (%d)", {name, n});
        if (!taken(numbered)) return numbered;
    }
}

}  // namespace

TAgentInterface* ExtractColorChannel(TAgentInterface* Agent, std::int32_t Channel) {
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    if (!document) return nullptr;
    // Runs before the image is checked, so the redo list is gone even when nothing is extracted or
    // the error below is raised.
    ClearRedoSteps(document);
    const TArray image = document->Image();
    if (image.IsNullOrFree()) return nullptr;
    if (!image.IsColor()) throw EColorError(1);
    TApplicationServerInterface* server = document->Server();
    if (!server) return nullptr;

    // Anything other than 0, 1 or 2 means white; ExtractAllColorChannels passes -1 for it.
    const TColorChannel channel = Channel == 0   ? ccRed
                                  : Channel == 1 ? ccGreen
                                  : Channel == 2 ? ccBlue
                                                 : ccWhite;
    // One channel of the colour type's component type, with the same frame and the same Z and T
    // sizes as the source.
    TArray grey = TArray::Create(ColorComponentType(image.DataType()), 1, image.XSize(), image.YSize(),
                                 image.ZSize(), image.TSize());
    if (channel == ccWhite)
        MinColorComponent(image, grey);
    else
        ExtractColorComponent(image, grey, Channel);

    TAgentInterface* made = nullptr;
    try {
        made = server->CreateImageAgent();
        auto* target = dynamic_cast<TImageAgent*>(made);
        if (!target) {
            delete made;
            grey.FreeData();
            return nullptr;
        }
        target->SetItemName(ChannelItemName(server->Agents(), document->ItemName(), channel));
        target->SetImage(grey);
        grey = TArray();  // the document owns it now
        target->SetModified(true);
        target->SetNoName(true);
        TViewerSettingsInterface* from = DisplaySettingsOf(document);
        TViewerSettingsInterface* to = DisplaySettingsOf(target);
        if (from && to) {
            TDisplaySettings settings = from->Settings();
            // The new document starts from the source's display settings. In a fixed-range overlay
            // the range depends on the channel, so the one belonging to the extracted channel is
            // selected.
            if (settings.FMode.FScanMode == dmFixed && settings.FMode.FColorMode == clmOverlay)
                settings.FMode.SetFixedRange(channel);
            to->SetSettings(settings);
        }
        // The window is made last, when the image, name and display settings are already in place.
        target->CreateForm();
        return target;
    } catch (...) {
        // Before the handover grey is freed here; afterwards it is an empty handle and the pixels
        // are the document's.
        delete made;
        grey.FreeData();
        throw;
    }
}

void ExtractAllColorChannels(TAgentInterface* Agent) {
    // Each call makes its own document. An image that is not colour raises the error on the first
    // call, so no later channel is tried.
    for (std::int32_t channel : {0, 1, 2}) ExtractColorChannel(Agent, channel);
    if (ExtractAllWhite()) ExtractColorChannel(Agent, -1);
}

void ColorToMono(TAgentInterface* Agent, std::int32_t Method) {
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    if (!document) return;
    const TArray image = document->Image();
    if (image.IsNullOrFree()) return;

    // A grey image can look coloured only through its colour table, so removing that is enough;
    // without one there is nothing to do and no undo step is stored.
    if (!image.IsColor()) {
        if (!document->ColorTable().IsAllocated()) return;
        if (TUndoInterface* undo = UndoOf(document)) {
            undo->ClearRedo();
            undo->CacheData(document, TUndoSet{ufColorTable}, LoadResString(SColorToMonoCaption));
        }
        document->SetColorTable(TArray());
        document->SetModified(true);
        return;
    }

    // The method is chosen before anything is allocated or recorded, so an unknown number returns
    // with no trace.
    void (*convert)(const TArray&, const TArray&) = nullptr;
    switch (Method) {
        case ColorToMonoLuminance: convert = ColorToGrayWeighted; break;
        case ColorToMonoIntensity: convert = ColorToGrayAverage; break;
        case ColorToMonoLightness: convert = ColorToGrayMean; break;
        default: return;  // no such method: nothing changes
    }
    TBusyCursor busy(TBusyCursorKind::HourGlass);
    TArray grey = image.DupModify(ColorComponentType(image.DataType()));
    // Set up before the conversion so that grey already has a keeper if convert throws.
    TImageStepGuard guard(document, grey);
    convert(image, grey);
    // a step that cannot be stored passes its error on, the document unchanged
    guard.Replace(TUndoSet{ufImage}, LoadResString(SColorToMonoCaption));
}

void TintImage(TAgentInterface* Agent, TColor Color) {
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    if (!document) return;
    const TArray image = document->Image();
    // a binary image shows 0 and 1 and keeps no colour table
    if (image.IsNullOrFree() || image.IsColor() || image.IsBinary()) return;
    if (TUndoInterface* undo = UndoOf(document)) {
        // The step holds only the colour table, because the pixels are not touched; it must be
        // stored before the table is exchanged.
        undo->ClearRedo();
        undo->CacheData(document, TUndoSet{ufColorTable}, LoadResString(STintCaption));
    }
    if (IsNoTintColor(Color)) {
        if (!document->ColorTable().IsAllocated()) return;
        // An empty array removes the table, which brings back the untinted display.
        document->SetColorTable(TArray());
    } else {
        document->SetColorTable(TintPalette(Color));
    }
    document->SetModified(true);
}
