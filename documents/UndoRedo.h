#pragma once
// Undo and redo: the application's one list of undo steps, owned by the
// server and reached through TUndoInterface.
//
// A command that changes an image document either records the document's
// current data first (CacheData) or hands the new data over (ReplaceImage),
// which stores the old data and swaps the new in. Each step keeps its data in
// one block of a block heap, by default a private page file. Undo and redo
// exchange a step's data with the document's, so one step serves alternately
// as undo and as redo. Steps are remembered by the document's serial number
// and go when the document leaves the document list. Main thread only.
//
// A step's block holds, from position 0 and each only when its flag is in the
// step's set: the image (ufImage) or spectrum (ufSpectrum) as a stored array,
// the colour table (ufColorTable) or calibration (ufCalibration) as a stored
// array, and the display settings (ufDisplay) as a snapshot of fixed size. A
// stored array is a 32-byte little-endian header (data type, channels, x, y,
// z, t as 32-bit values, 8 ignored bytes) followed by the pixel data.
//
// A step that holds the image (or asks for ufAttachment) also keeps the
// state of the document's attachments, a copy of its "attachments" element
// taken before the command changed anything (regions, scale bar and markers,
// line profile, display settings, camera state): a command that clips or
// removes them has them back with the image. The copy stays in memory with
// the step (it is small beside the pixels); ufAttachment marks it. Undo and
// redo exchange it with the document's attachments like the image.
//
// Failures: no room even in an empty heap records nothing and keeps the
// history. Errors of the page file (disk full) reach the caller: ReplaceImage
// then leaves the document as it was, an undo or redo that fails drops its
// step. A block whose stored sizes do not fit it is damaged: its step goes
// with an EUndoError.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ArrayDefs.h"
#include "core/EventClasses.h"
#include "core/LazyEvents.h"
#include "core/XmlDefs.h"
#include "core/ServerInterfaces.h"
#include "display/DisplayModes.h"
#include "documents/HeapDefs.h"
#include "platform/base/Exceptions.h"

class TImageAgent;

// The undo settings of the settings store; read and written by the shell at
// start-up and shutdown, the defaults stand until then.
struct TUndoSettings {
    bool UndoEnable = true;      // CacheData records steps (ReplaceImage always does)
    std::int32_t UndoMinLevels = 0;  // kept for the settings store; nothing uses it
    std::int32_t UndoMaxLevels = 0;  // the most steps kept; 0 or less: no limit
    bool UndoOnDisk = true;      // steps in a page file rather than in memory
    std::int32_t UndoMemSize = 200;   // MiB of the memory heap
    std::int32_t UndoDiskSize = 512;  // MiB of the page file
    std::string UndoPageFile = "ZIVIZUVUZO";  // the page file's name begins with its first three characters
    bool UndoFitWindow = true;   // a document window fits its image again after undo or redo
};
TUndoSettings& UndoSettings();

// A damaged undo step.
class EUndoError : public Exception {
public:
    using Exception::Exception;
};

// One step.
struct TUndoInfo {
    NativeInt uAgent = 0;                  // serial number of the document
    TAgentInterfaceClass uClass = nullptr;  // TImageAgent for image steps; nil for spectrum steps
    TUndoSet uSet;                         // what the block holds
    bool uModify = false;                  // the document's Modified flag to restore with the step
    NativeInt uData = 0;                   // handle of the step's heap block; 0: none
    std::string uCaption;                  // the command's name
    // ufAttachment: the attachments' state ("attachments" element with its
    // children) to give the document back; shared by copies of the step
    std::shared_ptr<TXmlNode> uAttachments;
};
using TUndoList = std::vector<TUndoInfo>;

class TUndoManager : public TUndoInterface {
public:
    // The size of the display snapshot in a block.
    static constexpr NativeInt DisplaySnapshotSize = static_cast<NativeInt>(sizeof(TDisplaySettings));
    // The size of a stored array's header.
    static constexpr NativeInt StoredHeaderSize = 32;

    // A heap as the settings say: a page file of UndoDiskSize MiB when
    // UndoOnDisk is on and the file can be made, else UndoMemSize MiB of memory.
    TUndoManager();
    // The given heap (tests).
    explicit TUndoManager(std::unique_ptr<THeap> Heap);
    ~TUndoManager() override;
    // Makes the heap again as the settings now say (the shell calls it once it
    // has read them); false, and nothing changes, while steps are kept.
    bool ApplySettings();

    // ---- TUndoInterface
    void ClearUndo() override;
    void ClearRedo() override;
    void ClearOldest(NativeInt nBytes) override;
    void ClearAgent(NativeInt Serial) override;
    bool CacheData(TAgentInterface* Agent, TUndoSet UndoSet, const std::string& Caption) override;
    bool CacheAttachment(TAgentInterface* Agent, const TGUID& Id) override { return false; }
    bool ReplaceData(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& Array1, const TArray& Array2,
                     const std::string& Caption) override;
    // The document takes the new image and colour table over whose flags stay
    // in the set; the manager frees the ones they replace. When an exception
    // leaves, the document is unchanged and the caller still owns both.
    bool ReplaceImage(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& NewImage, const TArray& NewColorTable,
                      const std::string& Caption) override;
    // The same, calling BeforeExchange once the step is recorded and before
    // the document takes the new data: what a command changes besides the
    // image (the display mode of Convert Type) then comes after the state the
    // step keeps, and a step that cannot be stored leaves it unchanged too.
    bool ReplaceImage(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& NewImage, const TArray& NewColorTable,
                      const std::string& Caption, const std::function<void()>& BeforeExchange);
    bool ReplaceSpectrum(TAgentInterface* Agent, TUndoSet UndoSet, const TArray& NewSpectrum,
                         const TArray& NewCalibration, const std::string& Caption) override;
    void ExecuteUndo() override;
    void ExecuteRedo() override;
    NativeInt UndoCount() const override { return FSP; }
    bool CanUndo() const override { return UndoCount() > 0; }
    std::string UndoCaption() const override;
    std::string UndoHint() const override;
    NativeInt RedoCount() const override { return static_cast<NativeInt>(FList.size()) - FSP; }
    bool CanRedo() const override { return RedoCount() > 0; }
    std::string RedoCaption() const override;
    std::string RedoHint() const override;
    TAgentEvents* OnUndoRedo() override { return FOnUndoRedo.Get(); }

    // ClearAgent with the sender's serial; the server subscribes it to the
    // document list's OnRemoveAgent.
    void HandleRemoveAgent(TAgentInterface* Sender);
    // Sends OnUndoRedo with the document, then EventUndoRedo on the bus.
    void SignalUndoRedo(TAgentInterface* Agent);
    void Clear() { ClearRedo(); }
    void Execute() { ExecuteUndo(); }

    // ---- the steps and their blocks
    const TUndoList& List() const { return FList; }
    THeap& Heap() const { return *FHeap; }
    void FreeStep(TUndoInfo& Step);
    void PushStep(const TUndoInfo& Step);
    void DeleteStep(NativeInt Index, bool FreeData);
    static NativeInt StoredArraySize(const TArray& Array);
    // Heap reads and writes at Position, which then moves on by Count.
    void ReadBytes(NativeInt Handle, NativeInt& Position, NativeInt Count, void* Buffer);
    void WriteBytes(NativeInt Handle, NativeInt& Position, NativeInt Count, const void* Buffer);
    // Reads a stored array: the header is checked against the block before
    // the zero-filled memory is allocated (EUndoError when it does not fit).
    TArray ReadStoredArray(NativeInt Handle, NativeInt& Position);
    void WriteStoredArray(NativeInt Handle, NativeInt& Position, const TArray& Array);
    // Stores the parts in a new block and pushes the step; false when no
    // block of that size fits even in an empty heap. A write error frees the
    // block and passes on.
    bool StoreImageStep(TUndoInfo& Step, const TArray& Image, const TArray& ColorTable,
                        const TDisplaySettings& Display);
    // The parts of the block (Null arrays and the normal settings for absent
    // ones); false for an empty set or when nothing was read.
    bool LoadImageStep(const TUndoInfo& Step, TArray& Image, TArray& ColorTable, TDisplaySettings& Display);
    bool StoreSpectrumStep(TUndoInfo& Step, const TArray& Spectrum, const TArray& Calibration);
    // Undoes (Delta -1) or redoes (+1) the step at Index.
    void ExecuteStep(NativeInt Index, NativeInt Delta);

private:
    struct TStoredHeader;
    TStoredHeader ReadStoredHeader(NativeInt Handle, NativeInt Position);
    bool StoreStep(TUndoInfo& Step, const TArray* First, const TArray* Second, const TDisplaySettings* Display);
    void ExecuteImageStep(TUndoInfo& Step, TImageAgent* Document);
    // Keeps a copy of the document's attachments' state in Step (ufAttachment)
    // when Step holds the image or asks for it and the document has attachments.
    static void KeepAttachments(TUndoInfo& Step, TImageAgent* Document);
    void WriteStoredHeader(NativeInt Handle, NativeInt& Position, const TArray& Array);
    // Exchanges Count bytes of the block at Position with the memory at Data
    // through a buffer of at most 8 MiB. On a failure the memory is put back
    // as it was (EUndoError when even that fails) and the error passes on.
    void SwapInPlace(NativeInt Handle, NativeInt Position, void* Data, NativeInt Count);

    std::unique_ptr<THeap> FHeap;
    TUndoList FList;
    NativeInt FSP = 0;
    TLazyEvents<TAgentEvents> FOnUndoRedo;
};
