/*
 * Keeps a history of document states and exchanges them with the live document on undo and redo.
 * FList holds the steps in order and FSP is the border in it: steps below FSP can be undone, those
 * from FSP on can be redone. Recording collects the old state, makes room in the heap and writes
 * one block per step, with the image, the colour table and the display settings in that order,
 * each only if its flag is set; the attachments' state stays outside the heap as an XML copy.
 * Executing a step puts the document's former state into the same step, which then serves the
 * opposite direction.
 */
#include "documents/UndoRedo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/ArrayViewerInterface.h"
#include "display/Tints.h"
#include "documents/ImageAgent.h"
#include "core/AttachmentInterfaces.h"
#include "core/XmlUtils.h"
#include "platform/io/Stream.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SUndo, "Undo");
RESOURCE_STRING(SRedo, "Redo");
RESOURCE_STRING(SCantUndoRedo, "Can't %s");
RESOURCE_STRING(SUndoDataDamaged, "The undo data is damaged.");
RESOURCE_STRING(SUndoStepDamaged, "The undo step \"%s\" is damaged and was discarded.");
RESOURCE_STRING(SUndoImageDamaged,
                "The image could not be restored after a failed undo (%s); it may be damaged.");

// One instance for the whole program, made on first use. The level limit and the enable switch are
// read at each use, but the kind and size of a heap only when it is made, so changing those needs
// ApplySettings.
TUndoSettings& UndoSettings() {
    static TUndoSettings settings;
    return settings;
}

namespace {

constexpr NativeInt MiB = 1048576;
// The buffer through which an undo swaps the stored and the current image
// when both have the same size.
constexpr NativeInt SwapPiece = NativeInt(8) << 20;

constexpr TUndoSet ImageFlags{ufImage, ufColorTable, ufAttachment, ufDisplay};
constexpr TUndoSet SpectrumFlags{ufSpectrum, ufCalibration};

// Without ufAll the set comes back unchanged.
TUndoSet ExpandAll(TUndoSet Set, TUndoSet Flags) {
    if (Set.Contains(ufAll)) Set += Flags;
    return Set;
}

[[noreturn]] void RaiseDamaged() { throw EUndoError(LoadResString(SUndoDataDamaged)); }

// The element that holds the document's attachments' state; nil without one.
PXmlNode AttachmentsRoot(TImageAgent* Document) {
    TAttachmentListInterface* list = Document->Attachments();
    return list ? list->Root() : nullptr;
}

// A deep copy of Node that keeps the locked flags too.
PXmlNode CloneState(PXmlNode Node) {
    PXmlNode copy = XmlCloneNode(Node);
    // Callers use the copy without a test, so a failed clone must end here.
    if (!copy) throw EOutOfMemory();
    struct {
        void operator()(PXmlNode From, PXmlNode To) const {
            To->Locked = From->Locked;
            // Children are paired by position, and the walk stops at the shorter list.
            for (std::size_t i = 0; i < From->Nodes.size() && i < To->Nodes.size(); ++i)
                (*this)(From->Nodes[i], To->Nodes[i]);
        }
    } keepFlags;
    keepFlags(Node, copy);
    return copy;
}

// A and B exchange their children.
void SwapChildren(PXmlNode A, PXmlNode B) {
    // Only the child lists change places; A and B keep their own identity and attributes. The
    // parent links must follow, or the children would still point to the other element, which can
    // be freed with its step.
    std::swap(A->Nodes, B->Nodes);
    for (PXmlNode child : A->Nodes) child->Parent = A;
    for (PXmlNode child : B->Nodes) child->Parent = B;
}

}  // namespace

// A stored array's header as read from a block, checked against the block.
struct TUndoManager::TStoredHeader {
    TArray Template;           // the description, without data
    NativeInt DataSize = 0;    // the bytes that follow the header
    // The distance from this header to whatever follows the array in the block.
    NativeInt Size() const { return StoredHeaderSize + DataSize; }
    bool IsNull() const { return DataSize == 0; }
};

// ---- creation

namespace {

// A heap as the settings say.
std::unique_ptr<THeap> MakeHeap() {
    const TUndoSettings& s = UndoSettings();
    std::unique_ptr<THeap> heap;
    if (s.UndoOnDisk && s.UndoDiskSize > 0) {
        try {
            // The cast comes before the multiplication: 4096 MiB is 4294967296 bytes, too much for
            // 32 bits.
            heap = TFileHeap::CreatePageFile(s.UndoPageFile, NativeInt(s.UndoDiskSize) * MiB);
        } catch (...) {
            heap.reset();  // no page file: the memory heap serves
        }
    }
    // With UndoOnDisk set there are two ways to get here: a page file that could not be made falls
    // back to UndoMemSize, while a disk size of 0 or less gives 0 and does not move the history
    // into memory.
    if (!heap) {
        // a size of 0 or less gives a heap without room: commands work, nothing is recorded
        const std::int32_t size = s.UndoOnDisk && s.UndoDiskSize <= 0 ? 0 : s.UndoMemSize;
        heap = std::make_unique<TMemoryHeap>(NativeInt(std::max(size, 0)) * MiB);
    }
    return heap;
}

}  // namespace

TUndoManager::TUndoManager() : FHeap(MakeHeap()) {}

bool TUndoManager::ApplySettings() {
    // The steps' handles belong to the present heap and would mean nothing in another one, so the
    // list has to be empty first.
    if (!FList.empty()) return false;
    FHeap = MakeHeap();
    return true;
}

TUndoManager::TUndoManager(std::unique_ptr<THeap> Heap) : FHeap(std::move(Heap)) {
    // A null heap is replaced by one of size 0, so the other methods can use FHeap without testing
    // it.
    if (!FHeap) FHeap = std::make_unique<TMemoryHeap>(0);
}

TUndoManager::~TUndoManager() = default;

// ---- the list

void TUndoManager::FreeStep(TUndoInfo& Step) {
    // A handle of 0 means that the step has no block. The reset below also lets go of the
    // attachments copy; the entry itself stays in FList until the caller removes it.
    if (Step.uData != 0) FHeap->FreeBuf(Step.uData);
    Step = TUndoInfo();
}

// Expects the redo steps to be gone already, as ClearOldest leaves them, because the new step goes
// to the end of the list and the border moves behind it.
void TUndoManager::PushStep(const TUndoInfo& Step) {
    FSP = static_cast<NativeInt>(FList.size());
    FList.push_back(Step);
    FSP = static_cast<NativeInt>(FList.size());
}

void TUndoManager::DeleteStep(NativeInt Index, bool FreeData) {
    // An index outside the list is ignored; ExecuteStep relies on this when the step it wants to
    // drop has vanished and the index is -1.
    if (Index < 0 || Index >= static_cast<NativeInt>(FList.size())) return;
    if (FreeData) FreeStep(FList[static_cast<std::size_t>(Index)]);
    FList.erase(FList.begin() + Index);
    // Keeps the border between the same two steps: with FSP at 3, deleting step 1 moves it to 2,
    // while deleting step 3 leaves it.
    if (Index < FSP) --FSP;
}

void TUndoManager::ClearUndo() {
    // Drops just the newest step that can be undone, whereas ClearRedo drops the whole redo part.
    if (FSP > 0) DeleteStep(FSP - 1, true);
}

void TUndoManager::ClearRedo() {
    // The blocks are freed first, since shrinking the list does not return them to the heap.
    for (std::size_t i = static_cast<std::size_t>(FSP); i < FList.size(); ++i) FreeStep(FList[i]);
    FList.resize(static_cast<std::size_t>(FSP));
}

void TUndoManager::ClearOldest(NativeInt nBytes) {
    // The redo steps lead on from a state that the coming change replaces, so they go before any
    // older undo step is given up.
    if (RedoCount() > 0) ClearRedo();
    const std::int32_t levels = UndoSettings().UndoMaxLevels;
    // Leaves room for the step about to be added: with a limit of 10 and 10 steps stored, one goes
    // and the new step makes 10 again. A limit below 1 means no limit.
    if (levels >= 1)
        while (!FList.empty() && static_cast<NativeInt>(FList.size()) >= levels) DeleteStep(0, true);
    // a step that would not fit even in an empty heap clears nothing for it
    if (nBytes <= FHeap->HeapSize())
        while (!FList.empty() && FHeap->MaxAvail() < nBytes) DeleteStep(0, true);
    FSP = static_cast<NativeInt>(FList.size());
}

void TUndoManager::ClearAgent(NativeInt Serial) {
    // Runs backwards because DeleteStep closes the gap: the indexes still to be visited do not
    // shift.
    for (NativeInt i = static_cast<NativeInt>(FList.size()) - 1; i >= 0; --i)
        if (FList[static_cast<std::size_t>(i)].uAgent == Serial) DeleteStep(i, true);
}

void TUndoManager::HandleRemoveAgent(TAgentInterface* Sender) {
    // Steps name their document by serial number, not by pointer, so they are removed here
    // together with the document.
    if (Sender) ClearAgent(Sender->Serial());
}

void TUndoManager::SignalUndoRedo(TAgentInterface* Agent) {
    // The manager's own listeners are told first, then the server's bus if there is one.
    FOnUndoRedo.Send(Agent);
    if (TheApplicationServer && TheApplicationServer->Events())
        TheApplicationServer->Events()->SignalEvent(EventUndoRedo, Agent, {});
}

// ---- captions

std::string TUndoManager::UndoCaption() const {
    return FSP > 0 ? FList[static_cast<std::size_t>(FSP - 1)].uCaption : std::string();
}

std::string TUndoManager::RedoCaption() const {
    // The redo step lies at the border itself, the undo step one below it.
    return RedoCount() > 0 ? FList[static_cast<std::size_t>(FSP)].uCaption : std::string();
}

namespace {
std::string Hint(bool Can, const std::string& Caption, const TResourceString& Verb) {
    // With the default texts: "Can't Undo" when there is no step, "Undo Crop" for a step captioned
    // "Crop", and plain "Undo" for one without a caption.
    if (!Can) return Format(LoadResString(SCantUndoRedo), {LoadResString(Verb)});
    return Caption.empty() ? LoadResString(Verb) : LoadResString(Verb) + " " + Caption;
}
}  // namespace

std::string TUndoManager::UndoHint() const { return Hint(CanUndo(), UndoCaption(), SUndo); }
std::string TUndoManager::RedoHint() const { return Hint(CanRedo(), RedoCaption(), SRedo); }

// ---- blocks

NativeInt TUndoManager::StoredArraySize(const TArray& Array) {
    // Must use the same condition as WriteStoredArray, since StoreStep and ExecuteImageStep size
    // their blocks with it; an array without memory takes a header only.
    return StoredHeaderSize + (Array.IsAllocated() && !Array.IsNull() ? Array.DataSize() : 0);
}

void TUndoManager::ReadBytes(NativeInt Handle, NativeInt& Position, NativeInt Count, void* Buffer) {
    if (Count <= 0) return;
    // A short read counts as a failure. Position moves only after a full one, so after an
    // exception it still marks the start of the failed part.
    if (FHeap->Read(Handle, Position, Count, Buffer) != Count) throw EReadError();
    Position += Count;
}

void TUndoManager::WriteBytes(NativeInt Handle, NativeInt& Position, NativeInt Count, const void* Buffer) {
    if (Count <= 0) return;
    if (FHeap->Write(Handle, Position, Count, Buffer) != Count) throw EWriteError();
    Position += Count;
}

TUndoManager::TStoredHeader TUndoManager::ReadStoredHeader(NativeInt Handle, NativeInt Position) {
    const NativeInt blockSize = FHeap->SizeOfBuf(Handle);
    // Compares the remaining bytes rather than adding to Position, so a large position cannot
    // overflow the test.
    if (Position < 0 || blockSize - Position < StoredHeaderSize) RaiseDamaged();
    std::uint8_t raw[StoredHeaderSize];
    NativeInt pos = Position;
    ReadBytes(Handle, pos, StoredHeaderSize, raw);
    std::int32_t f[6];  // type, channels, x, y, z, t (little-endian, as this machine)
    std::memcpy(f, raw, sizeof f);
    TStoredHeader h;
    if (f[0] == dtNull) return h;  // a null array: no data, whatever follows
    if (f[0] < dtNull || f[0] > dtColor16 || f[1] < 1 || f[2] < 0 || f[3] < 0 || f[4] < 0 || f[5] < 0) RaiseDamaged();
    const auto type = static_cast<TDataType>(f[0]);
    // The two colour types are accepted with exactly one channel.
    if ((type == dtColor8 || type == dtColor16) && f[1] != 1) RaiseDamaged();
    h.Template = TArray::CreateTemplate(type, f[1], f[2], f[3], f[4], f[5]);
    h.DataSize = h.Template.IsNull() ? 0 : h.Template.DataSize();
    // The size follows from the stored dimensions and must fit in what is left of the block;
    // otherwise the later read would run past its end.
    if (h.DataSize > blockSize - Position - StoredHeaderSize) RaiseDamaged();
    return h;
}

TArray TUndoManager::ReadStoredArray(NativeInt Handle, NativeInt& Position) {
    const TStoredHeader h = ReadStoredHeader(Handle, Position);
    Position += StoredHeaderSize;
    TArray a = h.Template;
    if (h.IsNull()) return a;
    a.AllocData();
    // Owns the new memory until the read has succeeded, so a read error does not leak it. After
    // Release the caller owns the data.
    TArrayGuard guard(a);
    ReadBytes(Handle, Position, h.DataSize, a.Data());
    guard.Release();
    return a;
}

void TUndoManager::WriteStoredHeader(NativeInt Handle, NativeInt& Position, const TArray& Array) {
    // Starts zeroed, so an array without memory leaves a header that reads back as the null array.
    std::uint8_t raw[StoredHeaderSize] = {};
    if (Array.IsAllocated() && !Array.IsNull()) {  // an array without memory is stored as the null array
        const std::int32_t f[6] = {static_cast<std::int32_t>(Array.DataType()), Array.ChannelCount(), Array.XSize(),
                                   Array.YSize(), Array.ZSize(), Array.TSize()};
        std::memcpy(raw, f, sizeof f);
        // Six 32-bit fields fill bytes 0 to 23, and the address follows at 24. ReadStoredHeader
        // ignores it: a restored array gets memory of its own.
        const auto address = reinterpret_cast<std::uint64_t>(Array.Data());
        std::memcpy(raw + 24, &address, sizeof address);
    }
    WriteBytes(Handle, Position, StoredHeaderSize, raw);
}

void TUndoManager::WriteStoredArray(NativeInt Handle, NativeInt& Position, const TArray& Array) {
    WriteStoredHeader(Handle, Position, Array);
    // The header has to come first, because ReadStoredArray takes the number of data bytes from
    // it.
    if (Array.IsAllocated() && !Array.IsNull()) WriteBytes(Handle, Position, Array.DataSize(), Array.Data());
}

bool TUndoManager::StoreStep(TUndoInfo& Step, const TArray* First, const TArray* Second,
                             const TDisplaySettings* Display) {
    const NativeInt size = (First ? StoredArraySize(*First) : 0) + (Second ? StoredArraySize(*Second) : 0) +
                           (Display ? DisplaySnapshotSize : 0);
    // not even an empty heap could hold it: record nothing and keep the history
    if (size > FHeap->HeapSize()) return false;
    // From here on history may be lost, which is why the size is checked before.
    ClearOldest(size);
    const NativeInt handle = FHeap->AllocBuf(size);
    // No block means no step: false tells the caller that the change cannot be undone.
    if (handle == 0) return false;
    try {
        NativeInt pos = 0;
        if (First) WriteStoredArray(handle, pos, *First);
        if (Second) WriteStoredArray(handle, pos, *Second);
        if (Display) WriteBytes(handle, pos, DisplaySnapshotSize, Display);
    } catch (...) {
        // A half-written block is returned to the heap, and no step enters the list.
        FHeap->FreeBuf(handle);
        throw;
    }
    Step.uData = handle;
    PushStep(Step);
    return true;
}

bool TUndoManager::StoreImageStep(TUndoInfo& Step, const TArray& Image, const TArray& ColorTable,
                                  const TDisplaySettings& Display) {
    // The class tells ExecuteStep how to apply the block.
    Step.uClass = TImageAgent::Class();
    Step.uSet = ExpandAll(Step.uSet, ImageFlags);
    // A part whose flag is missing is passed as null and takes no room; readers find the parts by
    // the same flags.
    return StoreStep(Step, Step.uSet.Contains(ufImage) ? &Image : nullptr,
                     Step.uSet.Contains(ufColorTable) ? &ColorTable : nullptr,
                     Step.uSet.Contains(ufDisplay) ? &Display : nullptr);
}

bool TUndoManager::StoreSpectrumStep(TUndoInfo& Step, const TArray& Spectrum, const TArray& Calibration) {
    // Without a class ExecuteStep exchanges no data for this step and only moves the border.
    Step.uClass = nullptr;
    Step.uSet = ExpandAll(Step.uSet, SpectrumFlags);
    return StoreStep(Step, Step.uSet.Contains(ufSpectrum) ? &Spectrum : nullptr,
                     Step.uSet.Contains(ufCalibration) ? &Calibration : nullptr, nullptr);
}

bool TUndoManager::LoadImageStep(const TUndoInfo& Step, TArray& Image, TArray& ColorTable,
                                 TDisplaySettings& Display) {
    // The results are reset first, so a step that cannot be read leaves null arrays behind rather
    // than old ones.
    Image = TArray::Null();
    ColorTable = TArray::Null();
    Display = TDisplaySettings::Normal();
    if (Step.uSet.Empty()) return false;
    NativeInt pos = 0;
    TArray image, table;
    // Both arrays stay guarded until the last read is done: if the colour table or the display
    // settings fail, the image already read is freed too. On success they pass to the caller.
    TArrayGuard imageGuard(image), tableGuard(table);
    if (Step.uSet.Contains(ufImage)) image = ReadStoredArray(Step.uData, pos);
    if (Step.uSet.Contains(ufColorTable)) table = ReadStoredArray(Step.uData, pos);
    if (Step.uSet.Contains(ufDisplay)) {
        if (FHeap->SizeOfBuf(Step.uData) - pos < DisplaySnapshotSize) RaiseDamaged();
        ReadBytes(Step.uData, pos, DisplaySnapshotSize, &Display);
    }
    imageGuard.Release();
    tableGuard.Release();
    Image = image;
    ColorTable = table;
    return Image.IsAllocated() || ColorTable.IsAllocated() || Step.uSet.Contains(ufDisplay);
}

// ---- recording

void TUndoManager::KeepAttachments(TUndoInfo& Step, TImageAgent* Document) {
    // An image step keeps the attachments even when ufAttachment was not asked for, because a new
    // image can clip them.
    Step.uAttachments.reset();
    PXmlNode root = Step.uSet.Contains(ufImage) || Step.uSet.Contains(ufAttachment) ? AttachmentsRoot(Document)
                                                                                     : nullptr;
    if (!root) {
        // Flag and copy have to agree, so without an element the flag goes too.
        Step.uSet.Exclude(ufAttachment);
        return;
    }
    // Copies of a step share this one tree; the last of them to go frees it with XmlFreeNode.
    Step.uAttachments = std::shared_ptr<TXmlNode>(CloneState(root), XmlFreeNode);
    Step.uSet.Include(ufAttachment);
}

// To be called before the change, as it records the document as it is now. False means that
// nothing was recorded.
bool TUndoManager::CacheData(TAgentInterface* Agent, TUndoSet UndoSet, const std::string& Caption) {
    if (!UndoSettings().UndoEnable || !Agent || UndoSet.Empty()) return false;
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    if (!document) return false;
    TUndoInfo step;
    step.uAgent = Agent->Serial();
    step.uSet = ExpandAll(UndoSet, ImageFlags);
    // Undo gives this mark back, so a document that was unmodified before the change is unmodified
    // again.
    step.uModify = Agent->Modified();
    step.uCaption = Caption;
    // A document that is not displayed has no viewer to ask, so normal settings are stored.
    TDisplaySettings display = TDisplaySettings::Normal();
    if (step.uSet.Contains(ufDisplay) && document->Displayed())
        if (TArrayViewerInterface* viewer = document->Viewer()) display = viewer->Settings();
    KeepAttachments(step, document);
    return StoreImageStep(step, document->Image(), document->ColorTable(), display);
}

bool TUndoManager::ReplaceData(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& Array1, const TArray& Array2,
                               const std::string& Caption) {
    // For an image document the two arrays are the image and the colour table.
    if (!dynamic_cast<TImageAgent*>(Agent)) return false;
    return ReplaceImage(Agent, UndoSet, Array1, Array2, Caption);
}

bool TUndoManager::ReplaceImage(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& NewImage,
                                const TArray& NewColorTable, const std::string& Caption) {
    return ReplaceImage(Agent, UndoSet, NewImage, NewColorTable, Caption, {});
}

bool TUndoManager::ReplaceImage(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& NewImage,
                                const TArray& NewColorTable, const std::string& Caption,
                                const std::function<void()>& BeforeExchange) {
    auto* document = dynamic_cast<TImageAgent*>(Agent);
    if (!document || UndoSet.Empty()) return false;
    TUndoSet set = ExpandAll(UndoSet, ImageFlags);
    const TArray oldImage = document->Image();
    const TArray oldTable = document->ColorTable();
    // A missing array, or the very one the document already has, is no change.
    if (!NewImage.IsAllocated() || NewImage.SameInstanceAs(oldImage)) set.Exclude(ufImage);
    if (!NewColorTable.IsAllocated() || NewColorTable.SameInstanceAs(oldTable)) set.Exclude(ufColorTable);
    // Nothing left to exchange: the document is untouched and BeforeExchange is not called.
    if (!set.Contains(ufImage) && !set.Contains(ufColorTable)) return false;
    // Kept apart from the step's set, which may gain the colour table below although the caller
    // gave no new one.
    const bool exchangeTable = set.Contains(ufColorTable);

    TUndoInfo step;
    step.uAgent = Agent->Serial();
    step.uModify = Agent->Modified();
    step.uSet = set - TUndoSet{ufDisplay};
    step.uCaption = Caption;
    // A new image may leave the colour table unusable (the document then
    // drops it), so the table goes into the step with the image: undo brings
    // it back.
    if (step.uSet.Contains(ufImage) && oldTable.IsAllocated()) step.uSet.Include(ufColorTable);
    // the attachments as they are before the new image clips them
    KeepAttachments(step, document);

    // the old data is stored before anything changes: a write error leaves
    // the document as it was; a heap without room makes the change without a step
    const bool stored = StoreImageStep(step, oldImage, oldTable, TDisplaySettings::Normal());
    // Runs when the old state is stored and the document still has its old data.
    if (BeforeExchange) BeforeExchange();

    if (set.Contains(ufImage)) {
        TArray replaced = document->ExchangeImage(NewImage);
        // The replaced pixels belong to nobody now and are freed, unless the new array lies in the
        // same memory: that would free the image just set.
        if (!replaced.SameDataAs(NewImage)) replaced.FreeData();
    }
    if (exchangeTable) {
        TArray replaced = document->ExchangeColorTable(NewColorTable);
        if (!replaced.SameDataAs(NewColorTable)) replaced.FreeData();
    }
    document->ValidateData();
    // Looks at the step's set, not the caller's, because a new image alone can also cost the
    // document its colour table.
    if (step.uSet.Contains(ufColorTable))
        document->UpdateAll();
    else
        document->UpdateImage();
    // False does not mean that nothing changed: without room in the heap the exchange was made all
    // the same.
    return stored;
}

bool TUndoManager::ReplaceSpectrum(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& NewSpectrum,
                                   const TArray& NewCalibration, const std::string& Caption) {
    if (!dynamic_cast<TImageAgent*>(Agent) || UndoSet.Empty()) return false;
    TUndoSet set = ExpandAll(UndoSet, SpectrumFlags);
    // The new arrays only decide which flags the step gets.
    if (!NewSpectrum.IsAllocated()) set.Exclude(ufSpectrum);
    if (!NewCalibration.IsAllocated()) set.Exclude(ufCalibration);
    set.Exclude(ufDisplay);
    if (!set.Contains(ufSpectrum) && !set.Contains(ufCalibration)) return false;
    TUndoInfo step;
    step.uAgent = Agent->Serial();
    step.uModify = Agent->Modified();
    step.uSet = set;
    step.uCaption = Caption;
    // no document holds a spectrum: the step keeps null arrays
    return StoreSpectrumStep(step, TArray::Null(), TArray::Null());
}

// ---- undo and redo

void TUndoManager::ExecuteUndo() {
    // Undo runs the step below the border, redo the one at the border; Delta gives the direction
    // in which the border moves.
    if (FSP > 0) ExecuteStep(FSP - 1, -1);
}

void TUndoManager::ExecuteRedo() {
    if (FSP < static_cast<NativeInt>(FList.size())) ExecuteStep(FSP, +1);
}

void TUndoManager::ExecuteStep(NativeInt Index, NativeInt Delta) {
    if (!TheApplicationServer || Index < 0 || Index >= static_cast<NativeInt>(FList.size())) return;
    // Works on a copy, since updating the document can run handlers that alter FList and
    // invalidate references into it.
    TUndoInfo step = FList[static_cast<std::size_t>(Index)];
    const NativeInt handle = step.uData;
    // the step's place, found again by its block after documents had their say
    auto current = [&]() -> NativeInt {
        for (std::size_t i = 0; i < FList.size(); ++i)
            if (FList[i].uData == handle && FList[i].uAgent == step.uAgent) return static_cast<NativeInt>(i);
        // The step is gone, or its handle changed.
        return -1;
    };
    TAgentInterface* agent = nullptr;
    try {
        TAgentListInterface* agents = TheApplicationServer->Agents();
        agent = agents ? agents->FindAgentBySerial(step.uAgent) : nullptr;
        // EAbort stands for a step that can no longer serve, here because its document is closed;
        // the step is then dropped without a message.
        if (!agent || step.uSet.Empty()) throw EAbort();
        if (step.uClass == TImageAgent::Class()) {
            auto* document = dynamic_cast<TImageAgent*>(agent);
            if (!document) throw EAbort();
            ExecuteImageStep(step, document);
        }
    } catch (const EAbort&) {
        // A step that failed is deleted with its block instead of being offered again.
        DeleteStep(current(), true);
        return;
    } catch (const EUndoError& e) {
        DeleteStep(current(), true);
        // EUndoError also reports an image that could not be restored. Only the general message
        // about damaged data is replaced by one that names the step; the other passes on
        // unchanged.
        if (e.Message() == LoadResString(SUndoDataDamaged))
            throw EUndoError(Format(LoadResString(SUndoStepDamaged), {step.uCaption}));
        throw;
    } catch (...) {
        DeleteStep(current(), true);
        throw;
    }
    const NativeInt at = current();
    if (at < 0) return;  // a handler of the document's updates dropped the step
    // Writes back what ExecuteImageStep changed in the copy: the flags and the modified mark now
    // describe the opposite direction.
    FList[static_cast<std::size_t>(at)] = step;
    // With FSP at 3, undo runs step 2 and the border becomes 2; redo then runs step 2 again and
    // the border returns to 3.
    FSP = std::clamp<NativeInt>(at + (Delta > 0 ? 1 : 0), 0, static_cast<NativeInt>(FList.size()));
    SignalUndoRedo(agent);
}

void TUndoManager::SwapInPlace(NativeInt Handle, NativeInt Position, void* Data, NativeInt Count) {
    // At most 8 MiB at a time: 20 MiB pass through in pieces of 8, 8 and 4.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(Count, SwapPiece)));
    auto* memory = static_cast<std::uint8_t*>(Data);
    NativeInt done = 0;
    try {
        while (done < Count) {
            const NativeInt n = std::min<NativeInt>(static_cast<NativeInt>(buffer.size()), Count - done);
            NativeInt p = Position + done;
            ReadBytes(Handle, p, n, buffer.data());
            // ReadBytes has moved p past the piece, and the write must hit the same place. The
            // memory is overwritten last, so a failed write leaves this piece of the image as it
            // was.
            p -= n;
            WriteBytes(Handle, p, n, memory + done);
            std::memcpy(memory + done, buffer.data(), static_cast<std::size_t>(n));
            done += n;
        }
    } catch (const Exception&) {
        // the pieces swapped so far come back from the block, so the memory
        // holds what it held before
        try {
            if (done > 0) FHeap->Read(Handle, Position, done, memory);
        } catch (const Exception& e) {
            throw EUndoError(Format(LoadResString(SUndoImageDamaged), {e.Message()}));
        }
        // The block may hold a mixture of both images by now; ExecuteStep deletes the step when
        // the exception reaches it.
        throw;
    }
}

void TUndoManager::ExecuteImageStep(TUndoInfo& Step, TImageAgent* Document) {
    const NativeInt handle = Step.uData;
    const NativeInt blockSize = FHeap->SizeOfBuf(handle);
    // every header is checked against the block before anything is allocated
    TStoredHeader storedImage, storedTable;
    NativeInt pos = 0;
    NativeInt imagePos = -1, tablePos = -1, displayPos = -1;
    if (Step.uSet.Contains(ufImage)) {
        storedImage = ReadStoredHeader(handle, pos);
        // Positions are noted in the order in which StoreStep wrote the parts; each part starts
        // where the previous one ends.
        imagePos = pos;
        pos += storedImage.Size();
    }
    if (Step.uSet.Contains(ufColorTable)) {
        storedTable = ReadStoredHeader(handle, pos);
        tablePos = pos;
        pos += storedTable.Size();
    }
    if (Step.uSet.Contains(ufDisplay)) {
        if (blockSize - pos < DisplaySnapshotSize) RaiseDamaged();
        displayPos = pos;
    }

    TArrayViewerInterface* viewer = Document->Displayed() ? Document->Viewer() : nullptr;
    TUndoSet set = Step.uSet;
    if (!viewer) set.Exclude(ufDisplay);
    // Read before the document changes, as these are the settings the block keeps for the way
    // back.
    const TDisplaySettings viewerSettings = viewer ? viewer->Settings() : TDisplaySettings::Normal();
    // A null image in the block does not replace the document's image. A null colour table does
    // count: it means that the document had none, and it passes the test below.
    if (storedImage.IsNull()) set.Exclude(ufImage);
    if (set.Contains(ufColorTable) && !storedTable.IsNull() && !IsColorTable(storedTable.Template))
        set.Exclude(ufColorTable);
    PXmlNode attachments = nullptr;  // the document's, when the step gives them back
    if (set.Contains(ufAttachment) && Step.uAttachments) attachments = AttachmentsRoot(Document);
    if (!attachments) set.Exclude(ufAttachment);
    // No part is left that could be given back, so the step is dropped.
    if (!set.Contains(ufImage) && !set.Contains(ufColorTable) && !set.Contains(ufDisplay) && !attachments)
        throw EAbort();

    // These keep the old description and data pointer after the exchange; both are needed when the
    // block is rewritten.
    const TArray formerImage = Document->Image();
    const TArray formerTable = Document->ColorTable();
    TArray table;  // the stored colour table, read whole (it is small)
    TArrayGuard tableGuard(table);
    if (set.Contains(ufColorTable)) {
        NativeInt p = tablePos;
        table = ReadStoredArray(handle, p);
    }
    TDisplaySettings display = TDisplaySettings::Normal();
    if (set.Contains(ufDisplay)) {
        NativeInt p = displayPos;
        ReadBytes(handle, p, DisplaySnapshotSize, &display);
    }
    const NativeInt imageBytes = set.Contains(ufImage) ? StoredArraySize(formerImage) : 0;
    // The block's size for the opposite direction, counted from the document's present data:
    // undoing a crop from 4,000,000 to 1,000,000 bytes leaves a block with only the smaller image.
    const NativeInt newSize = imageBytes + (set.Contains(ufColorTable) ? StoredArraySize(formerTable) : 0) +
                              (set.Contains(ufDisplay) ? DisplaySnapshotSize : 0);

    // the former data that goes into the block, freed once it is written
    TArray former;
    // Frees the former image on every way out, also when a later step throws.
    TArrayGuard formerGuard(former);
    bool swapped = false;
    if (set.Contains(ufImage)) {
        // The same number of bytes, and a block that does not grow: the two
        // images change places piece by piece through a small buffer, so the
        // stored image never needs memory of its own.
        const bool inPlace = formerImage.IsAllocated() && !formerImage.IsNull() &&
                             formerImage.DataSize() == storedImage.DataSize && newSize <= blockSize;
        if (inPlace) {
            SwapInPlace(handle, imagePos + StoredHeaderSize, formerImage.Data(), storedImage.DataSize);
            // Equal byte counts do not mean equal shapes: 200 × 100 and 100 × 200 pixels of one
            // type also change places here, so the memory needs the stored description. The array
            // handed back by the exchange lies in that same memory and must not be freed.
            TArray shown = storedImage.Template;
            shown.SetData(formerImage.Data());
            Document->ExchangeImage(shown);  // the same memory under the stored description
            swapped = true;
        } else {
            NativeInt p = imagePos;
            // The stored image is read completely before the exchange, so a read error leaves the
            // document's image in place.
            TArray image = ReadStoredArray(handle, p);
            former = Document->ExchangeImage(image);
        }
    }
    TArray formerTableKept;
    TArrayGuard formerTableGuard(formerTableKept);
    if (set.Contains(ufColorTable)) {
        formerTableKept = Document->ExchangeColorTable(table);
        // The document owns the stored table from here on, and the former one is guarded instead.
        tableGuard.Release();
    }

    // The attachments' state changes places with the step's before the
    // image update, which would clip the state the step keeps for redo.
    if (attachments) SwapChildren(attachments, Step.uAttachments.get());

    // the document shows what the step held
    const bool modified = Document->Modified();
    if (set.Contains(ufColorTable))
        Document->UpdateAll();
    else
        Document->UpdateImage();
    if (attachments) {
        // The exchange above touched only the XML elements; the attachments themselves are brought
        // in after the image they belong to is in place.
        Document->SyncAttachments();
        if (TAttachmentListInterface* list = Document->Attachments()) list->UpdateData();
    }
    // The viewer is asked for again because the updates may have changed it. The settings come
    // last, on top of the restored image.
    if (set.Contains(ufDisplay))
        if (TArrayViewerInterface* v = Document->Displayed() ? Document->Viewer() : nullptr) v->SetSettings(display);
    // Set after the updates, so that a mark left by them does not stay. The step takes the mark
    // the document had, for the way back.
    Document->SetModified(Step.uModify);
    Step.uModify = modified;
    // Only the parts really exchanged stay in the set; the block written below has exactly these,
    // and the next run finds them by these flags.
    Step.uSet = set;

    // the block takes the document's former data
    if (FHeap->SizeOfBuf(handle) != blockSize) throw EAbort();  // dropped meanwhile
    // The document already shows the restored state and keeps it; only the step is lost, because
    // ExecuteStep deletes it on EAbort.
    if (!FHeap->ReallocBuf(handle, newSize)) throw EAbort();   // no room to keep it: no redo
    NativeInt p = 0;
    if (set.Contains(ufImage)) {
        if (swapped) {  // the pixels are in place already: only the description changes
            WriteStoredHeader(handle, p, formerImage);
            // Skips the pixels that SwapInPlace wrote, so that the next part lands behind them.
            p += formerImage.DataSize();
        } else {
            WriteStoredArray(handle, p, former);
        }
    }
    // The same order as in StoreStep, on which the positions of the next run depend.
    if (set.Contains(ufColorTable)) WriteStoredArray(handle, p, formerTableKept);
    if (set.Contains(ufDisplay)) WriteBytes(handle, p, DisplaySnapshotSize, &viewerSettings);
}
