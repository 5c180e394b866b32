#include "documents/ImageCommands.h"

#include "core/ArrayDefs.h"
#include "core/ArrayGeometry.h"
#include "core/ServerInterfaces.h"
#include "core/TypeConversion.h"
#include "core/TypeUtils.h"
#include "display/ArrayViewerInterface.h"
#include "display/ColorConversions.h"
#include "display/DisplayModes.h"
#include "documents/ImageAgent.h"
#include "documents/ImageCommandSupport.h"
#include "platform/desktop/BusyState.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SConvertTypeCaption, "Convert Type");
RESOURCE_STRING(SRotateCaption, "Rotate");
RESOURCE_STRING(SFlipCaption, "Flip");

namespace {

bool IsRealOrComplex(TDataType T) { return T >= dtReal32 && T <= dtComplex64; }

// After a conversion into a type no wider than the image's, a fixed display
// range the new type cannot hold would show nothing: the viewer goes back to
// the histogram scan.
void LeaveInvalidFixedRange(TImageAgent* Document, TDataType From, TDataType Target) {
    if (IsRealOrComplex(Target) || ColorComponentType(Target) > ColorComponentType(From)) return;
    TArrayViewerInterface* viewer = Document->Viewer();
    if (!viewer) return;
    TDisplaySettings settings = viewer->Settings();
    if (settings.FMode.FScanMode != dmFixed || !settings.FMode.InvalidExtrema(Target)) return;
    settings.FMode = TDisplayMode::Create(dmHistogram, stComplete, fmActive);
    viewer->SetSettings(settings);
}

}  // namespace

void ConvertImageType(TAgentInterface* Agent, TDataType Target) {
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    if (!document || Target == dtNull || !IsValidDataType(Target)) return;
    const TArray image = document->Image();
    if (image.IsNullOrFree() || image.DataType() == Target) return;
    // colour pixels are single-channel: a several-channel image has no colour form
    const bool colourPair = image.IsColor() || Target == dtColor8 || Target == dtColor16;
    if (colourPair && image.ChannelCount() != 1) return;

    TBusyCursor busy(TBusyCursorKind::HourGlass);
    TArray newImage = image.DupModify(Target);  // EOutOfMemory passes on
    TImageStepGuard guard(document, newImage);
    TUndoSet flags{ufImage};
    const TArray table = document->ColorTable();
    const bool applyTable = table.IsAllocated() && image.DataType() == dtUInt8 && Target == dtColor8;
    if (applyTable) {
        ApplyColorTable(image, newImage, table);
        flags.Include(ufColorTable);
    } else {
        ConvertArrayType(image, newImage);
    }
    // the display mode changes with the image, after the undo step kept the
    // document's state; a step that cannot be stored passes its error on
    guard.Replace(flags, LoadResString(SConvertTypeCaption), [&] {
        if (!applyTable) LeaveInvalidFixedRange(document, image.DataType(), Target);
    });
}

void RotateImage(TAgentInterface* Agent, bool Right) {
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    if (!document) return;
    ClearRedoSteps(document);
    const TArray image = document->Image();
    if (image.IsNullOrFree()) return;

    TBusyCursor busy(TBusyCursorKind::HourGlass);
    TArray newImage = TArray::Create(image.DataType(), image.ChannelCount(), image.YSize(), image.XSize(),
                                     image.ZSize(), image.TSize());  // EOutOfMemory passes on
    TImageStepGuard guard(document, newImage);
    if (Right)
        RotateArrayRight(image, newImage);
    else
        RotateArrayLeft(image, newImage);
    // a step that cannot be stored passes its error on, the document unchanged
    guard.Replace(TUndoSet{ufImage}, LoadResString(SRotateCaption));
}

void RotateLeft(TAgentInterface* Agent) { RotateImage(Agent, false); }
void RotateRight(TAgentInterface* Agent) { RotateImage(Agent, true); }

void FlipImage(TAgentInterface* Agent, bool Vertical) {
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    if (!document) return;
    ClearRedoSteps(document);
    const TArray image = document->Image();
    if (image.IsNullOrFree()) return;

    TBusyCursor busy(TBusyCursorKind::HourGlass);
    if (TUndoInterface* undo = UndoOf(document)) undo->CacheData(document, TUndoSet{ufImage}, LoadResString(SFlipCaption));
    if (Vertical)
        FlipRows(image, image);
    else
        FlipColumns(image, image);
    document->UpdateImage();
}

void FlipHorizontal(TAgentInterface* Agent) { FlipImage(Agent, false); }
void FlipVertical(TAgentInterface* Agent) { FlipImage(Agent, true); }
