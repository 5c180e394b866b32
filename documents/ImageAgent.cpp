#include "documents/ImageAgent.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "core/ChordData.h"
#include "core/TypeUtils.h"
#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "display/Tints.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "platform/desktop/BusyState.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SImageBaseName, "Image_%.4d");

std::atomic<bool> GTiffCompatibility{false};
std::atomic<bool> GTiffShiftToScale{false};

// The XML names an image document keeps, with the class identity of each.
struct TAcceptedName {
    const char* XmlName;
    TGUID ClassId;
};
constexpr TAcceptedName AcceptedNames[] = {
    {"flaglist", FlagListClassId},
    {ROIListXmlName, ROIListClassId},
    {"polygonroilist", PolygonROIListClassId},
    {ScaleBarXmlName, ScaleBarClassId},
    {LineProfileXmlName, LineProfileClassId},
    {ViewerSettingsXmlName, ViewerSettingsClassId},
    {"audit", AuditClassId},
    {ZorvikAttachmentXmlName, ZorvikAttachmentClassId},
    {DropperXmlName, DropperClassId},
    {CrosshairXmlName, CrosshairClassId},
};

constexpr TGUID StandardAttachments[] = {ViewerSettingsClassId, ROIListClassId, ScaleBarClassId, LineProfileClassId};

constexpr const char* CompatibilityName = "compatibility";

// Element types that a colour table applies to.
bool TakesColorTable(TDataType T) {
    switch (T) {
        case dtUInt8:
        case dtUInt16:
        case dtInt16:
        case dtInt32:
        case dtReal32:
        case dtReal64:
        case dtComplex32:
        case dtComplex64:
            return true;
        default:
            return false;
    }
}

// Whether A's data pointer lies inside the memory of Held (a view into a held
// block must not lose its memory when the block is replaced).
bool HoldsData(const TArray& Held, const TArray& A) {
    if (!Held.Data() || !A.Data()) return false;
    const auto* begin = static_cast<const std::uint8_t*>(Held.Data());
    const auto* p = static_cast<const std::uint8_t*>(A.Data());
    const std::int64_t size = std::max<std::int64_t>(Held.MemorySize(), 1);
    return p >= begin && p - begin < size;
}

TObject* AsObject(TArrayViewerInterface* Viewer) { return dynamic_cast<TObject*>(Viewer); }

}  // namespace

TImageCommandHooks& ImageCommandHooks() {
    static TImageCommandHooks hooks;
    return hooks;
}

bool TiffCompatibility() { return GTiffCompatibility.load(std::memory_order_relaxed); }
void SetTiffCompatibility(bool Value) { GTiffCompatibility.store(Value, std::memory_order_relaxed); }
bool TiffShiftToScale() { return GTiffShiftToScale.load(std::memory_order_relaxed); }
void SetTiffShiftToScale(bool Value) { GTiffShiftToScale.store(Value, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// TImageAgentClass

std::string TImageAgentClass::GetBaseName() const { return LoadResString(SImageBaseName); }

bool TImageAgentClass::CanAttach(const RawByteString& XmlName) const {
    if (XmlName.empty()) return false;
    return std::any_of(std::begin(AcceptedNames), std::end(AcceptedNames),
                       [&](const TAcceptedName& n) { return SameAttachmentName(XmlName, n.XmlName); });
}

bool TImageAgentClass::CanAttach(const TGUID& Id) const {
    if (Id.IsEmpty()) return false;
    return std::any_of(std::begin(AcceptedNames), std::end(AcceptedNames),
                       [&](const TAcceptedName& n) { return n.ClassId == Id; });
}

// ---------------------------------------------------------------------------
// TImageAgent: life

TImageAgent::TImageAgent(TAgentListInterface* AOwner) : TAgent(AOwner) {
    AddAttachments(StandardAttachments, true);
    // the list relays playback of this document's window to its own OnMovieState
    if (auto* list = dynamic_cast<TAgentList*>(AOwner)) list->RelayMovieState(this, OnMovieState());
}

TImageAgent::~TImageAgent() {
    // What the base destructor does, done while this document's own event
    // lists still exist: the window goes (locked, so that it does not free this
    // document again) and the list lets go of the movie-state relay.
    if (Form()) {
        Lock();
        CloseForm();
    }
    FollowViewer(FFollowedViewer, false);
    FollowMarkers(false);
    SetOwner(nullptr);
    FColorTable.FreeAndNull();
    FImage.FreeAndNull();
}

// ---------------------------------------------------------------------------
// Window, viewer and scale bar

TArrayViewerInterface* TImageAgent::Viewer() const {
    TForm* form = Form();
    const auto& formViewer = AgentFormHooks().FormViewer;
    return form && formViewer ? formViewer(form) : nullptr;
}

TComponent* TImageAgent::ScreenElement() const {
    TApplicationServerInterface* server = Server();
    return Displayed() && server ? server->GetScreenElement(const_cast<TImageAgent*>(this)) : nullptr;
}

void TImageAgent::FollowViewer(TArrayViewerInterface* V, bool Add) {
    if (!V) return;
    if (Add && FFollowedViewer) return;
    auto apply = [&](auto* list, auto handler) {
        if (Add)
            list->Add(this, handler);
        else
            list->Remove(this, handler);
    };
    apply(V->OnCursor(), &TImageAgent::HandleCursor);
    apply(V->OnNullClick(), &TImageAgent::HandleNullClick);
    apply(V->OnZoom(), &TImageAgent::HandleZoom);
    apply(V->OnLookUpChange(), &TImageAgent::HandleLookUpChange);
    apply(V->OnBalanceChange(), &TImageAgent::HandleBalanceChange);
    apply(V->OnModeChange(), &TImageAgent::HandleModeChange);
    apply(V->OnZFrameChange(), &TImageAgent::HandleZFrameChange);
    apply(V->OnTFrameChange(), &TImageAgent::HandleTFrameChange);
    apply(V->OnMovieState(), &TImageAgent::HandleMovieState);
    apply(V->OnIntervalChange(), &TImageAgent::HandleIntervalChange);
    FFollowedViewer = Add ? V : nullptr;
}

void TImageAgent::FollowMarkers(bool Add) {
    TAttachmentListInterface* list = Attachments();
    if (!Add) {
        // only a scale bar that is still one of the document's attachments
        if (FFollowedScaleBar && list && list->Contains(FFollowedScaleBar))
            if (auto* bar = dynamic_cast<TScaleBar*>(FFollowedScaleBar))
                bar->OnMarkerSelect()->Remove(this, &TImageAgent::HandleMarkerSelect);
        FFollowedScaleBar = nullptr;
        return;
    }
    if (FFollowedScaleBar || !list) return;
    if (auto* bar = dynamic_cast<TScaleBar*>(list->GetImplementor(MarkerToolId))) {
        bar->OnMarkerSelect()->Add(this, &TImageAgent::HandleMarkerSelect);
        FFollowedScaleBar = bar;
    }
}

void TImageAgent::CreateForm() {
    TAgent::CreateForm();
    FollowViewer(Viewer(), true);
    FollowMarkers(true);
}

void TImageAgent::ClosingForm() {
    TAgent::ClosingForm();
    FollowViewer(FFollowedViewer, false);
    FollowMarkers(false);
    if (Displayed())
        if (TAttachmentListInterface* list = Attachments()) list->RemoveFormEvents();
}

void TImageAgent::BeginUpdate() {
    if (TArrayViewerInterface* viewer = Viewer()) viewer->BeginUpdate();
}

void TImageAgent::EndUpdate() {
    if (TArrayViewerInterface* viewer = Viewer()) viewer->EndUpdate();
}

void TImageAgent::Repaint() {
    if (TArrayViewerInterface* viewer = Viewer()) viewer->Repaint();
}

// ---------------------------------------------------------------------------
// Image and colour table

void TImageAgent::SetImage(const TArray& Value) {
    if (Value.SameInstanceAs(FImage)) {
        ValidateData();
        UpdateAll();
        return;
    }
    const TArray old = FImage;
    FImage = Value;
    // the replaced image's memory goes, unless the new image lives in it
    if (!HoldsData(old, Value)) {
        TArray gone = old;
        gone.FreeData();
    }
    if (Value.SameMetaTypeAs(old)) {
        UpdateImage();
    } else {
        ValidateData();
        UpdateAll();
    }
}

void TImageAgent::SetColorTable(const TArray& Value) {
    const bool none = !Value.Data();
    if (!none && !IsColorTable(Value)) return;
    const TArray old = FColorTable;
    FColorTable = none ? TArray() : Value;
    if (!HoldsData(old, Value)) {
        TArray gone = old;
        gone.FreeData();
    }
    UpdateColorTable();
}

TArray TImageAgent::ExchangeImage(const TArray& NewImage) { return std::exchange(FImage, NewImage); }

TArray TImageAgent::ExchangeColorTable(const TArray& NewTable) { return std::exchange(FColorTable, NewTable); }

void TImageAgent::ValidateData() {
    if (FColorTable.Data() && !TakesColorTable(FImage.DataType())) FColorTable.FreeAndNull();
}

void TImageAgent::UpdateImage() {
    BeginUpdate();
    try {
        if (TArrayViewerInterface* viewer = Viewer()) viewer->SetImage(FImage);
        SignalImageUpdate();
    } catch (...) {
        EndUpdate();
        SetModified(true);
        throw;
    }
    EndUpdate();
    SetModified(true);
}

void TImageAgent::UpdateColorTable() {
    BeginUpdate();
    try {
        if (TArrayViewerInterface* viewer = Viewer()) viewer->SetColorTable(FColorTable);
        SignalColorUpdate();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    SetModified(true);
}

void TImageAgent::UpdateAll() {
    BeginUpdate();
    try {
        UpdateImage();
        UpdateColorTable();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TImageAgent::Refresh() {
    TArrayViewerInterface* viewer = Viewer();
    if (!viewer) return;
    viewer->BeginUpdate();
    try {
        TAttachmentListInterface* list = Attachments();
        if (auto* settings =
                list ? dynamic_cast<TViewerSettingsInterface*>(list->GetReference(ViewerSettingsClassId)) : nullptr)
            viewer->SetSettings(settings->Settings());
        viewer->SetImage(FImage);
        viewer->SetColorTable(FColorTable);
    } catch (...) {
        viewer->EndUpdate();
        throw;
    }
    viewer->EndUpdate();
}

// ---------------------------------------------------------------------------
// Document operations

void TImageAgent::SetXmlData(PXmlNode Value) {
    if (!Value || !XmlIsNode(Value, "database") || Value == XmlData()) return;
    BeginUpdate();
    try {
        // a node of another tree leaves it; a node inside the current tree is
        // taken out by the base before the rest of that tree goes
        bool inOwnTree = false;
        for (PXmlNode n = Value->Parent; n; n = n->Parent)
            if (n == XmlData()) inOwnTree = true;
        if (Value->Parent && !inOwnTree) XmlDetachNode(Value);
        Value->Locked = true;
        TAgent::SetXmlData(Value);
        SyncAttachments();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TFormatArray TImageAgent::SaveFormats() const {
    TApplicationServerInterface* server = Server();
    TFormatList* formats = server ? server->Formats() : nullptr;
    return formats ? formats->GetFormats(FImage) : TFormatArray();
}

void TImageAgent::CopyTo(TAgentInterface* Agent) {
    auto* target = dynamic_cast<TImageAgent*>(Agent);
    if (!target || target == this) return;
    TArray image, table;
    PXmlNode tree = nullptr;
    try {
        image = FImage.Data() ? FImage.DupCopy() : FImage;
        table = FColorTable.Data() ? FColorTable.DupCopy() : TArray();
        tree = XmlData() ? XmlCloneNode(XmlData()) : nullptr;
    } catch (...) {
        image.FreeData();
        table.FreeData();
        XmlFreeNode(tree);
        throw;
    }
    target->SetImage(image);
    target->SetColorTable(table);
    if (tree) {
        target->SetXmlData(tree);
        if (target->XmlData() != tree) XmlFreeNode(tree);
    }
    target->SyncAttachments();
}

void TImageAgent::Copy() {
    if (const auto& copy = ImageCommandHooks().Copy) copy(this);
}

void TImageAgent::Paste() {
    if (const auto& paste = ImageCommandHooks().Paste) paste(this, -1, -1);
}

void TImageAgent::PasteAt(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= FImage.XSize() || y >= FImage.YSize()) return;
    if (const auto& paste = ImageCommandHooks().Paste) paste(this, x, y);
}

void TImageAgent::Extract() {
    if (const auto& extract = ImageCommandHooks().Extract) extract(this);
}

void TImageAgent::Delete() {
    if (const auto& remove = ImageCommandHooks().Delete) remove(this);
}

std::string TImageAgent::StatusText() const {
    const std::string name = TAgent::StatusText();
    const std::string type = DataTypeDescription(FImage.DataType());
    if (FImage.TSize() > 1)
        return Format("%s: %s  %d x %d x %d x %d",
                      {name, type, FImage.XSize(), FImage.YSize(), FImage.ZSize(), FImage.TSize()});
    if (FImage.ZSize() > 1)
        return Format("%s: %s  %d x %d x %d", {name, type, FImage.XSize(), FImage.YSize(), FImage.ZSize()});
    return Format("%s: %s  %d x %d", {name, type, FImage.XSize(), FImage.YSize()});
}

// ---------------------------------------------------------------------------
// Regions

namespace {
TROIList* RegionsOf(const TAttachmentListInterface* List) {
    return List ? dynamic_cast<TROIList*>(List->GetReference(ROIListClassId)) : nullptr;
}
}  // namespace

bool TImageAgent::RegionsDefined() {
    TROIList* regions = RegionsOf(Attachments());
    return regions && regions->Count() > 0;
}

TRect TImageAgent::GetRegionsBoundary() {
    TROIList* regions = RegionsOf(Attachments());
    return regions ? regions->EncloseRect() : TRect{0, 0, 0, 0};
}

TChordTable TImageAgent::GetRegionsTable(bool CopyData) {
    TChordTable table;
    table.SetOrigSize({FImage.XSize(), FImage.YSize()});
    table.SetScanned(true);
    try {
        TROIList* regions = RegionsOf(Attachments());
        if (regions && regions->Count() > 0) {
            const TRectArray rects = regions->List();
            TChordTable chords;
            try {
                RectsToChords(chords, rects);
                if (chords.ChordCount() > 0) table.AppendChords(chords);
            } catch (...) {
                chords.FreeData();
                throw;
            }
            chords.FreeData();
        }
        if (CopyData) GetChordData(table, FImage);
    } catch (...) {
        table.FreeData();
        throw;
    }
    return table;
}

TArray TImageAgent::GetRegionsImage(bool Embedded) {
    TChordTable table = GetRegionsTable(true);
    TArray result;
    try {
        result = ExtractChordImage(table, Embedded);
    } catch (...) {
        table.FreeData();
        throw;
    }
    table.FreeData();
    return result;
}

// ---------------------------------------------------------------------------
// Saving

std::int32_t TImageAgent::CameraBitDepth() {
    TAttachmentListInterface* list = Attachments();
    auto* meta = list ? dynamic_cast<TZorvikAttachmentInterface*>(list->GetReference(ZorvikAttachmentClassId)) : nullptr;
    if (!meta) return 0;
    const std::int32_t bits = meta->ADCBits();
    return bits >= 1 && bits <= 16 ? bits : 0;
}

namespace {

// Bytes of pixels that a save's preparation reads or copies on the main
// thread before the events may run again (a few milliseconds of work).
constexpr std::int64_t SaveSliceBytes = std::int64_t(8) << 20;
// How often the events may change a document while its save is prepared
// and the preparation begin again; the last one then runs without events.
constexpr int SaveRestarts = 2;

}  // namespace

struct TImageAgent::TSaveSnapshot {
    // copies, or the document's own image, table and tree (Own...)
    TArray Image, Palette;
    PXmlNode Tree = nullptr;
    bool OwnImage = false, OwnPalette = false, OwnTree = false;
    // the bytes that the preparation reads and copies and the write writes,
    // and those done in the preparation, for the progress
    std::int64_t Work = 0, Done = 0;

    void Clear() {
        if (!OwnImage) Image.FreeData();
        if (!OwnPalette) Palette.FreeData();
        if (!OwnTree) XmlFreeNode(Tree);
        Image = Palette = TArray();
        Tree = nullptr;
        OwnImage = OwnPalette = OwnTree = false;
        Work = Done = 0;
    }
    ~TSaveSnapshot() { Clear(); }
    std::int32_t Percent(std::int64_t Written) const {
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(99, (Done + Written) * 100 / std::max<std::int64_t>(Work, 1)));
    }
};

bool TImageAgent::TakeSaveSnapshot(TFormatId FormatId, TSaveProgress& Progress, TSaveSnapshot& Output) {
    for (int attempt = 0;; ++attempt) {
        Output.Clear();
        // What the events may change: the pixels (in place or replaced), the
        // table and the tree; an edit of any marks the document modified.
        const TArray source = FImage;
        const TArray table = FColorTable;
        const std::uint64_t edits = EditCount();
        const bool events = attempt < SaveRestarts;
        bool changed = false;
        // between two slices: the events, and whether they changed the document
        auto step = [&] {
            if (!events || !Progress.Step(Output.Percent(0))) return;
            auto same = [](const TArray& A, const TArray& B) { return A.Data() == B.Data() && A.IdenticalTo(B); };
            changed = EditCount() != edits || !same(FImage, source) || !same(FColorTable, table);
        };
        const std::int64_t bytes = source.Data() && !source.IsNull() ? source.DataSize() : 0;

        // The 16-bit compatibility stretch of classic TIFF files: its levels
        // are the camera's range or the extrema of every sample, and it maps
        // the first pixel of the copy. A TIFF writer makes BigTIFF of what
        // exceeds the threshold: no stretch there.
        bool stretch = FormatId == ffTiff && TiffCompatibility() && source.ValueType() == dtUInt16 && XmlData() &&
                       bytes > 0 && bytes <= TiffBigThreshold() - std::max<std::int64_t>(table.DataSize(), 0);
        std::int64_t black = 0, white = 0;
        const bool scan = stretch && !TiffShiftToScale();
        if (stretch && !scan) {
            const std::int32_t bits = CameraBitDepth();
            stretch = bits != 0 && bits != 16;
            white = stretch ? 65535 >> (16 - bits) : 0;
        }
        Output.Work = (scan ? bytes : 0) + 2 * bytes;
        if (scan) {
            const auto* p = static_cast<const std::uint16_t*>(source.Data());
            const std::int64_t n = bytes / 2;
            std::uint16_t lo = 0xFFFF, hi = 0;
            for (std::int64_t i = 0; i < n && !changed;) {
                const std::int64_t end = std::min(n, i + SaveSliceBytes / 2);
                for (; i < end; ++i) {
                    lo = std::min(lo, p[i]);
                    hi = std::max(hi, p[i]);
                }
                Output.Done = 2 * i;
                if (i < n) step();
            }
            if (changed) continue;
            black = lo;
            white = hi;
        }
        // a constant image has no range to stretch
        if (white <= black) stretch = false;

        // the pixels, copied a slice at a time; without the memory for a
        // copy the file is written from the document's own data in one step
        bool whole = bytes > 0;
        if (whole) {
            try {
                Output.Image = source.DupAlloc();
            } catch (const EOutOfMemory&) {
                whole = false;
            } catch (const std::bad_alloc&) {
                whole = false;
            }
        }
        if (!whole) {
            Output.Image = source;
            Output.OwnImage = true;
            stretch = false;
        } else {
            auto* to = static_cast<std::uint8_t*>(Output.Image.Data());
            const auto* from = static_cast<const std::uint8_t*>(source.Data());
            const std::int64_t before = Output.Done;
            for (std::int64_t at = 0; at < bytes && !changed;) {
                const std::int64_t n = std::min(SaveSliceBytes, bytes - at);
                std::memcpy(to + at, from + at, static_cast<std::size_t>(n));
                at += n;
                Output.Done = before + at;
                if (at < bytes) step();
            }
            if (changed) continue;
            // the extent that opening a file undoes: the samples of the first
            // pixel; a first pixel the levels do not hold could not come back
            if (stretch) stretch = StretchCompatibilityPixel(Output.Image, black, white);
        }

        // The tree written: a clone without the levels that the document's
        // tree may hold (they must not be passed on), with the stretch's own
        // when the file carries them (only this file); the colour table. The
        // document's tree never changes.
        PXmlNode tree = XmlData();
        try {
            if (tree) {
                std::unique_ptr<TXmlNode, void (*)(PXmlNode)> clone(XmlCloneNode(tree), XmlFreeNode);
                while (PXmlNode stale = XmlFindNode(clone.get(), CompatibilityName)) XmlDeleteNode(stale);
                if (stretch) {
                    std::unique_ptr<TXmlNode, void (*)(PXmlNode)> levels(XmlNewNode(CompatibilityName), XmlFreeNode);
                    XmlAddNode(levels.get(), "black", std::to_string(black));
                    XmlAddNode(levels.get(), "white", std::to_string(white));
                    XmlAppendNode(clone.get(), levels.get());
                    levels.release();
                }
                Output.Tree = clone.release();
            }
            if (whole && table.Data()) Output.Palette = table.DupCopy();
        } catch (const EOutOfMemory&) {
            // the stretched pixel needs its levels, and stale levels must go
            if (!Output.Tree && (stretch || (tree && XmlFindNode(tree, CompatibilityName)))) throw;
            whole = false;
        } catch (const std::bad_alloc&) {
            if (!Output.Tree && (stretch || (tree && XmlFindNode(tree, CompatibilityName)))) throw;
            whole = false;
        }
        if (tree && !Output.Tree) {
            Output.Tree = tree;
            Output.OwnTree = true;
        }
        if (!Output.Palette.Data()) {
            Output.Palette = table;
            Output.OwnPalette = true;
        }
        return whole;
    }
}

void TImageAgent::SaveAs(const std::string& Name, TFormatId FId) {
    if (Name.empty()) throw EFileError(2);
    std::unique_ptr<TSaveFileStream> stream = OpenWriteStream(FId, Name);
    std::unique_ptr<TWriteImage> writer = CreateImageWriter(FId, stream.get());
    if (!writer) throw EFileError(9);

    // A write that fails (a full disk) raises with the file and the system's reason.
    auto write = [&] {
        TBusyCursor busy(TBusyCursorKind::AppStart);
        // The program's events run from the start (TSaveProgress): while the
        // snapshot is taken on this thread, between its slices, and while a
        // thread of its own writes it, so that an edit meanwhile reaches the
        // document only. Without the memory for the copy the file is written in
        // one step here, as nothing can change the document then.
        TSaveProgress progress(this);
        TSaveSnapshot output;
        // both TIFF writers answer ffTiff; a BigTIFF file is asked for by its id
        const bool snapshot = TakeSaveSnapshot(FId == ffBigTiff ? ffBigTiff : writer->FormatId(), progress, output);
        writer->SetImage(output.Image);
        writer->SetPalette(output.Palette);
        writer->SetXmlData(output.Tree);
        writer->SetDPI(TiffDpi());
        if (!snapshot) {
            writer->WriteAll();
            writer.reset();
            stream->Commit();
            return;
        }
        // The thread also puts the file in place (flushing it to the disk) and
        // gives the copy's memory back: both take long for a large image.
        TSaveFileStream* file = stream.get();
        progress.Run(
            [&writer, file, &output] {
                writer->WriteAll();
                writer.reset();
                file->Commit();
                if (!output.OwnImage) output.Image.FreeData();
            },
            [file, &output] { return output.Percent(file->BytesWritten()); });
    };
    try {
        write();
    } catch (Exception& e) {
        stream->DescribeFailure(e);
        throw;
    }
}

// ---------------------------------------------------------------------------
// Signals

void TImageAgent::SignalBus(const TGUID& Kind, TObject* Sender, std::initializer_list<TVarRec> Params) {
    if (TApplicationServerInterface* server = Server())
        if (TAggregatedEventsInterface* bus = server->Events()) bus->SignalEvent(Kind, Sender, Params);
}

void TImageAgent::SignalImageUpdate() {
    if (Hidden()) return;
    FOnImageUpdate.Send(this);
    SignalBus(EventImageUpdate, this, {});
}

void TImageAgent::SignalColorUpdate() {
    if (Hidden()) return;
    FOnColorUpdate.Send(this);
    SignalBus(EventColorUpdate, this, {});
}

void TImageAgent::SignalCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z,
                               std::int32_t t) {
    FOnCursor.Send(Sender, x, y, z, t);
    SignalBus(EventCursor, AsObject(Sender), {x, y, z, t});
}

void TImageAgent::SignalNullClick(TArrayViewerInterface* Sender, TPoint Pt, TShiftState Shift) {
    FOnNullClick.Send(Sender, Pt, Shift);
    SignalBus(EventNullClick, AsObject(Sender), {Pt.x, Pt.y, std::int32_t(Shift.Bits())});
}

void TImageAgent::SignalZoom(TArrayViewerInterface* Sender) {
    FOnZoom.Send(Sender);
    SignalBus(EventZoom, AsObject(Sender), {});
}

void TImageAgent::SignalLookUpChange(TArrayViewerInterface* Sender) {
    FOnLookUpChange.Send(Sender);
    SignalBus(EventLookUpChange, AsObject(Sender), {});
}

void TImageAgent::SignalBalanceChange(TArrayViewerInterface* Sender) {
    FOnBalanceChange.Send(Sender);
    SignalBus(EventBalanceChange, AsObject(Sender), {});
}

void TImageAgent::SignalModeChange(TArrayViewerInterface* Sender) {
    if (Hidden()) return;
    FOnModeChange.Send(Sender);
    SignalBus(EventModeChange, AsObject(Sender), {});
}

void TImageAgent::SignalZFrameChange(TArrayViewerInterface* Sender) {
    FOnZFrameChange.Send(Sender);
    SignalBus(EventZFrameChange, AsObject(Sender), {});
}

void TImageAgent::SignalTFrameChange(TArrayViewerInterface* Sender) {
    FOnTFrameChange.Send(Sender);
    SignalBus(EventTFrameChange, AsObject(Sender), {});
}

void TImageAgent::SignalMovieState(TObject* Sender, bool State) {
    FOnMovieState.Send(Sender, State);
    SignalBus(EventMovieState, Sender, {State});
}

void TImageAgent::SignalIntervalChange(TArrayViewerInterface* Sender) {
    FOnIntervalChange.Send(Sender);
    SignalBus(EventIntervalChange, AsObject(Sender), {});
}

void TImageAgent::SignalMarkerSelect(TAttachmentInterface* Sender, NativeInt Index) {
    FOnMarkerSelect.Send(Sender, Index);
    SignalBus(EventMarkerSelect, Sender, {std::int64_t(Index)});
}
