/*
 * Carries out the clipboard and region commands of image documents. A command first looks up the
 * document and, where it needs them, the clipboard service or server, and returns quietly when one
 * is absent; then regions, or a chord table on the clipboard, choose between a chord table and a
 * plain array. Pasting and deleting write straight into the document's pixels, so the order is
 * check, store the undo step, write, UpdateImage. A TArray is a handle whose copies share the same
 * pixels, so each new array has one owner that must free it or hand it on.
 */
#include "documents/ClipboardCommands.h"

#include "core/ArrayDefs.h"
#include "core/ChordData.h"
#include "core/ClipboardInterfaces.h"
#include "core/ServerInterfaces.h"
#include "core/Streams.h"
#include "core/TypeConversion.h"
#include "documents/ImageAgent.h"
#include "documents/ImageCommandSupport.h"
#include "documents/WindowSettings.h"
#include "files/TextFiles.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SPasteCaption, "Paste");
RESOURCE_STRING(SDeleteRegionsCaption, "Delete Regions");
RESOURCE_STRING(SCropCaption, "Crop");

namespace {

// The image document behind Agent when its image is not Null.
TImageAgent* ImageDocumentWithImage(TAgentInterface* Agent) {
    // A nil Agent needs no test of its own, since dynamic_cast of a null pointer gives null.
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    return document && !document->Image().IsNullOrFree() ? document : nullptr;
}

TClipboardInterface* ClipboardOf(TAgentInterface* Agent) {
    TApplicationServerInterface* server = Agent ? Agent->Server() : nullptr;
    return server ? server->Clipboard() : nullptr;
}

// Must run before the pixels are written, because the callers change the document's array in place
// and the old values would be gone. Without an undo store the change still goes ahead, just
// without a step.
void CacheImage(TAgentInterface* Agent, const std::string& Caption) {
    if (TUndoInterface* undo = UndoOf(Agent)) undo->CacheData(Agent, TUndoSet{ufImage}, Caption);
}

// Frees a chord table with its run data when the scope ends.
class TChordScope {
public:
    // Holds a reference, not a copy, so run data exchanged during the scope (ConvertRunData) is
    // what gets freed at its end.
    explicit TChordScope(TChordTable& T) : FTable(T) {}
    ~TChordScope() { FTable.FreeData(); }
    // A copied scope would free the same table a second time.
    TChordScope(const TChordScope&) = delete;
    TChordScope& operator=(const TChordScope&) = delete;

private:
    TChordTable& FTable;
};

// A replaces itself by a new array of DataType with its sizes and channels.
void ConvertToDocumentType(TArray& A, TDataType DataType) {
    if (A.DataType() == DataType) return;
    TArray converted = A.DupModify(DataType);
    ConvertArrayType(A, converted);
    // The old pixels are the source of the conversion, so they are freed only after it has
    // finished; then A takes over the new handle.
    A.FreeData();
    A = converted;
}

// The chord table's run data in the document's type.
void ConvertRunData(TChordTable& T, TDataType DataType) {
    if (T.RleType() == DataType) return;
    TArray runs = T.RleArray();
    // A table that has runs but no pixel data has nothing to convert and stays as it is.
    if (runs.IsNull()) return;
    TArray converted = runs.DupModify(DataType);
    ConvertArrayType(runs, converted);
    // Only the data type changes: the channel count and the Z and T sizes are passed on as they
    // were, so the new data still fits the runs.
    T.SetRleBuffer(converted.Data(), DataType, converted.ChannelCount(), T.ZSize(), T.TSize(), true);
}

// Places A as tab-separated 8-bit text, zero-terminated, as CF_TEXT.
void WriteImageTextToClipboard(TClipboardInterface& Clipboard, const TArray& A) {
    if (A.IsNullOrFree()) return;
    TGlobalStream stream;
    try {
        TWriteTextData writer(&stream);
        writer.WriteArray(A, ffText);
        // Readers of CF_TEXT find the end of the text by its zero byte, so it has to be in the
        // block before the size is trimmed and the handle given away.
        writer.WriteNullTerminator();
        stream.TrimMemory(0);
        Clipboard.CopyData(CF_TEXT, stream.ReleaseHandle());
    } catch (...) {
        // A failure while writing leaves the block with the stream, which must free it before the
        // error passes on.
        stream.FreeMemory();
        throw;
    }
}

// A new image document with its automatic name holding Image (and Colors),
// with its window; the arrays are the document's from then on, also when
// making it fails (the failure passes on after both are freed).
TAgentInterface* NewImageDocument(TApplicationServerInterface& Server, TArray Image, TArray Colors, bool Modified) {
    // Declared outside the try so that the handler can delete a half-made document.
    TAgentInterface* agent = nullptr;
    try {
        agent = Server.CreateImageAgent();
        auto* document = dynamic_cast<TImageAgent*>(agent);
        if (!document) {
            // Also reached when the server made nothing; deleting a null pointer does nothing.
            delete agent;
            Image.FreeData();
            Colors.FreeData();
            return nullptr;
        }
        agent->AutoName();
        document->SetImage(Image);
        // The document owns the pixels now. Emptying the handle keeps the handler below from
        // freeing them again if a later step throws; Colors is emptied for the same reason.
        Image = TArray();
        if (!Colors.IsNullOrFree()) {
            document->SetColorTable(Colors);
            // a table the document refused is not its own
            if (!document->ColorTable().SameDataAs(Colors)) Colors.FreeData();
        }
        Colors = TArray();
        agent->CreateForm();
        // setting the image marked it; a pasted image is as it came
        agent->SetModified(Modified);
        return agent;
    } catch (...) {
        delete agent;
        Image.FreeData();
        Colors.FreeData();
        throw;
    }
}

// Whether the rectangle meets the image's frame.
bool MeetsFrame(const TRect& R, const TArray& Image) {
    // Right and Bottom lie just outside the rectangle. With an image 100 wide, Left = 99 still
    // meets the last column and Left = 100 does not; Right = 1 meets column 0 and Right = 0 does
    // not. Empty or reversed rectangles never meet.
    return R.Left < Image.XSize() && R.Top < Image.YSize() && R.Right > 0 && R.Bottom > 0 && R.Left < R.Right &&
           R.Top < R.Bottom;
}

void PasteChordTable(TImageAgent& Document, TClipboardInterface& Clipboard, std::int32_t X, std::int32_t Y) {
    TChordTable table = Clipboard.PasteChordTable();
    TChordScope freeTable(table);
    if (!table.HasRleData()) return;
    const TArray image = Document.Image();
    // Only the data type is converted for a paste, never the number of channels, so a colour table
    // of runs does not go into a grey image.
    if (table.RleChannels() != image.ChannelCount()) return;
    ConvertRunData(table, image.DataType());
    // One negative coordinate is enough to keep the original place: (-1, 5) does not move the
    // table. The frame test has to follow, as it depends on the final position.
    if (X >= 0 && Y >= 0) table.MoveOriginTo({X, Y});
    if (!MeetsFrame(table.Boundary(), image)) return;
    CacheImage(&Document, LoadResString(SPasteCaption));
    // This handle shares the document's pixels, so PutChordData changes the document itself and
    // UpdateImage must follow.
    TArray target = Document.Image();
    PutChordData(table, target);
    Document.UpdateImage();
}

void PasteImage(TImageAgent& Document, TClipboardInterface& Clipboard, std::int32_t X, std::int32_t Y) {
    TArray a, colors;
    Clipboard.PasteImage(a, colors);
    // The document keeps its own colour table, so the pasted one is dropped at once, before any of
    // the early returns.
    colors.FreeData();
    TArrayGuard freeImage(a);
    if (a.IsNullOrFree()) return;
    const TArray image = Document.Image();
    if (a.ChannelCount() != image.ChannelCount()) return;
    // Both coordinates must be 0 or more, otherwise both are ignored: (10, -1) pastes at (0, 0).
    // The start is therefore never negative and only the right and bottom edges need testing.
    const TPoint at = X >= 0 && Y >= 0 ? TPoint{X, Y} : TPoint{0, 0};
    if (at.x >= image.XSize() || at.y >= image.YSize()) return;
    ConvertToDocumentType(a, image.DataType());
    CacheImage(&Document, LoadResString(SPasteCaption));
    TArray target = Document.Image();
    CopyArrayBlock(a, a.Rect(), target, at, 0, 0);
    Document.UpdateImage();
}

}  // namespace

TArray GetImageOrRegions(TAgentInterface* Agent, bool Absolute) {
    TImageAgent* document = ImageDocumentWithImage(Agent);
    if (!document) return TArray();
    if (document->RegionsDefined()) return document->GetRegionsImage(Absolute);
    // A duplicate, so that the caller can free the result in either case without touching the
    // document's pixels.
    return document->Image().DupCopy();
}

void CopyImageToClipboard(TAgentInterface* Agent) {
    TImageAgent* document = ImageDocumentWithImage(Agent);
    TClipboardInterface* clipboard = ClipboardOf(Agent);
    if (!document || !clipboard) return;
    if (document->RegionsDefined()) {
        TChordTable table = document->GetRegionsTable(true);
        TChordScope freeTable(table);
        // The service keeps its own copy, so the table may be freed when this scope ends.
        clipboard->CopyChordTable(table, true, nullptr);
    } else {
        clipboard->CopyImage(document->Image(), document->ColorTable(), nullptr);
    }
}

void CopyImageAsText(TAgentInterface* Agent) {
    TImageAgent* document = ImageDocumentWithImage(Agent);
    TClipboardInterface* clipboard = ClipboardOf(Agent);
    if (!document || !clipboard) return;
    // Only the regions' part is a new array that must be freed. The whole image is written
    // directly from the document, which spares the duplicate GetImageOrRegions would make.
    if (document->RegionsDefined()) {
        TArray a = GetImageOrRegions(Agent, false);
        TArrayGuard freeA(a);
        WriteImageTextToClipboard(*clipboard, a);
    } else {
        WriteImageTextToClipboard(*clipboard, document->Image());
    }
}

void PasteIntoImage(TAgentInterface* Agent, std::int32_t X, std::int32_t Y) {
    TImageAgent* document = ImageDocumentWithImage(Agent);
    TClipboardInterface* clipboard = ClipboardOf(Agent);
    if (!document || !clipboard || !clipboard->HasImageFormat()) return;
    // A chord table is preferred because it carries the place its pixels came from, which a plain
    // image does not.
    if (clipboard->HasChordTableFormat())
        PasteChordTable(*document, *clipboard, X, Y);
    else
        PasteImage(*document, *clipboard, X, Y);
}

TAgentInterface* PasteNew() {
    TApplicationServerInterface* server = TheApplicationServer;
    TClipboardInterface* clipboard = server ? server->Clipboard() : nullptr;
    if (!clipboard || !clipboard->HasImageFormat()) return nullptr;
    if (clipboard->HasChordTableFormat()) {
        TChordTable table = clipboard->PasteChordTable();
        TChordScope freeTable(table);
        if (table.IsNull()) return nullptr;
        TArray a = ExtractChordImage(table, true);
        if (a.IsNullOrFree()) {
            a.FreeData();
            return nullptr;
        }
        // NewImageDocument takes the array over even when it fails, so no guard is set here.
        return NewImageDocument(*server, a, TArray(), true);
    }
    TArray a, colors;
    clipboard->PasteImage(a, colors);
    if (a.IsNullOrFree()) {
        a.FreeData();
        colors.FreeData();
        return nullptr;
    }
    return NewImageDocument(*server, a, colors, false);
}

TAgentInterface* ExtractRegions(TAgentInterface* Agent, bool Absolute) {
    TApplicationServerInterface* server = Agent ? Agent->Server() : nullptr;
    if (!server) return nullptr;
    // Comes before the document is looked up, so the redo list is cleared even when nil is
    // returned afterwards.
    if (TUndoInterface* undo = server->Undo()) undo->ClearRedo();
    TImageAgent* document = ImageDocumentWithImage(Agent);
    if (!document) return nullptr;
    TArray a = GetImageOrRegions(Agent, Absolute);
    if (a.IsNullOrFree()) {
        a.FreeData();
        return nullptr;
    }
    TArray colors;
    // Until NewImageDocument is called the image still belongs here, so a failed copy of the
    // colour table must free it.
    try {
        if (!document->ColorTable().IsNullOrFree()) colors = document->ColorTable().DupCopy();
    } catch (...) {
        a.FreeData();
        throw;
    }
    return NewImageDocument(*server, a, colors, true);
}

void DeleteRegions(TAgentInterface* Agent) {
    if (!Agent) return;
    ClearRedoSteps(Agent);
    TImageAgent* document = ImageDocumentWithImage(Agent);
    if (!document || !document->RegionsDefined()) return;
    // Clearing needs only the positions of the runs, so the table is asked for without pixels,
    // unlike in CopyImageToClipboard.
    TChordTable table = document->GetRegionsTable(false);
    TChordScope freeTable(table);
    if (table.IsNull()) return;
    CacheImage(Agent, LoadResString(SDeleteRegionsCaption));
    TArray image = document->Image();
    ClearChordPixels(table, image);
    document->UpdateImage();
}

void CropImage(TAgentInterface* Agent) {
    TImageAgent* document = ImageDocumentWithImage(Agent);
    if (!document || !document->RegionsDefined()) return;
    TArray a = GetImageOrRegions(Agent, false);
    TArrayGuard freeA(a);
    if (a.IsNullOrFree()) return;
    if (TUndoInterface* undo = UndoOf(Agent)) {
        undo->ReplaceImage(Agent, TUndoSet{ufImage}, a, TArray(), LoadResString(SCropCaption));
    } else {
        document->SetImage(a);
        document->UpdateImage();
    }
    // Reached only when the new image was taken over by one of the two branches; if either throws,
    // the guard still holds the array.
    freeA.Release();
    if (TAttachmentListInterface* list = document->Attachments()) {
        // The regions were drawn in the coordinates of the old image and would be misplaced on the
        // smaller one. They are cleared only now because the crop was read through them.
        if (TAttachmentInterface* regions = list->GetReference(ROIListClassId)) regions->ClearData(false);
        if (TAttachmentInterface* polygons = list->GetReference(PolygonROIListClassId)) polygons->ClearData(false);
    }
    const TAgentFormHooks& hooks = AgentFormHooks();
    if (WindowSettings().FitOnZoom && document->Displayed() && hooks.FitWindow) hooks.FitWindow(document->Form(), false);
}

void InstallClipboardCommands() {
    TImageCommandHooks& hooks = ImageCommandHooks();
    hooks.Copy = CopyImageToClipboard;
    hooks.Paste = PasteIntoImage;
    // The hook has no use for the new document, so the result is dropped; the part is taken
    // without its place in the source image.
    hooks.Extract = [](TAgentInterface* Agent) { ExtractRegions(Agent, false); };
    hooks.Delete = DeleteRegions;
}
