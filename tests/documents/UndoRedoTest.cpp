// Undo and redo on image documents made by the server, over the page file
// and over the memory heap, both kept small so that steps are discarded for
// room; documents with and without a (fake) viewer.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "core/ServerDefs.h"
#include "core/SystemUtils.h"
#include "documents/HeapDefs.h"
#include "documents/UndoRedo.h"
#include "platform/io/Stream.h"
#include "support/TempFolder.h"

using namespace servertest;

namespace {

constexpr NativeInt MiB = 1 << 20;


// A 16-bit image of xs x ys whose samples follow the seed.
TArray Pattern16(std::int32_t xs, std::int32_t ys, std::uint16_t seed) {
    // Sample i is i × 7 + seed, cut to 16 bits: seed 3 gives 3, 10, 17. The caller has to see to
    // the array's memory.
    TArray a = TArray::Create(dtUInt16, 1, xs, ys);
    auto* p = a.DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < a.PixelCount(); ++i) p[i] = static_cast<std::uint16_t>(i * 7 + seed);
    return a;
}

std::uint64_t Checksum(const TArray& a) {
    // The type and both sizes go into the start value, so an 8 × 6 and a 6 × 8 image with the same
    // bytes start differently. Each byte is then xored in and multiplied, which makes the order
    // count. An array without data skips the loop.
    std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(a.DataType()) ^
                      (static_cast<std::uint64_t>(a.XSize()) << 8) ^ (static_cast<std::uint64_t>(a.YSize()) << 32);
    const auto* p = static_cast<const std::uint8_t*>(a.Data());
    for (std::int64_t i = 0; p && i < a.DataSize(); ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::uint64_t PatternChecksum(std::int32_t xs, std::int32_t ys, std::uint16_t seed) {
    TArray a = Pattern16(xs, ys, seed);
    const std::uint64_t h = Checksum(a);
    a.FreeData();
    return h;
}

TArray ColorTable(std::int32_t n) {
    TArray t = TArray::Create(dtColor8, 1, n);
    auto* p = t.DataAs<std::uint8_t>();
    for (std::int32_t i = 0; i < 3 * n; ++i) p[i] = static_cast<std::uint8_t>(255 - i);
    return t;
}

struct THeapChoice {
    const char* Name;
    bool OnDisk;
};

// Each test runs once for each entry of HeapChoices, so its expectations have to hold for the page
// file and for the memory heap alike.
class UndoTest : public ServerTest, public ::testing::WithParamInterface<THeapChoice> {
protected:
    void SetUp() override {
        TUndoSettings& s = UndoSettings();
        // The server makes its undo manager while ServerTest::SetUp runs, so the settings must be
        // in place before that call. They start from the defaults so that nothing carries over
        // from an earlier test.
        s = TUndoSettings();
        s.UndoOnDisk = GetParam().OnDisk;
        s.UndoMemSize = 4;    // a few MiB of memory
        s.UndoDiskSize = 24;  // tens of MiB of page file
        ServerTest::SetUp();
        undo = dynamic_cast<TUndoManager*>(server->Undo());
        ASSERT_NE(undo, nullptr);
        // A page file that cannot be made falls back to memory without an error; this check stops
        // the PageFile run from testing the wrong heap.
        ASSERT_EQ(dynamic_cast<TFileHeap*>(&undo->Heap()) != nullptr, GetParam().OnDisk);
    }
    void TearDown() override {
        // The server goes first, and its heap with it; a page file still counted afterwards is one
        // that was not removed.
        ServerTest::TearDown();
        UndoSettings() = TUndoSettings();
        EXPECT_EQ(tmp.FileCount(), 0u) << "a page file was left behind";
    }

    // A fresh document holding Image, not modified.
    TImageAgent* Document(TArray Image) {
        TImageAgent* d = NewImage(Image);
        d->SetModified(false);
        return d;
    }
    // A command that changes the pixels in place after recording them.
    void Invert(TImageAgent* d, const std::string& Caption = "Invert") {
        // The step must be recorded before the pixels change, as it holds the state to return to.
        // If recording fails, ASSERT_TRUE ends this helper, not the calling test.
        ASSERT_TRUE(undo->CacheData(d, TUndoSet{ufImage}, Caption));
        undo->ClearRedo();
        // The array shares the document's pixels, so writing through it changes the document
        // itself.
        TArray a = d->Image();
        auto* p = a.DataAs<std::uint16_t>();
        for (std::int64_t i = 0; i < a.PixelCount(); ++i) p[i] = static_cast<std::uint16_t>(~p[i]);
        d->UpdateImage();
    }
    // A command that hands a cropped copy over.
    bool Crop(TImageAgent* d, std::int32_t xs, std::int32_t ys) {
        TArray old = d->Image();
        TArray cropped = TArray::Create(old.DataType(), old.ChannelCount(), xs, ys);
        // Rows have different lengths in the two images, so they are copied one at a time: from 8
        // × 6 to 5 × 4, the first five samples of the first four rows.
        for (std::int32_t y = 0; y < ys; ++y)
            std::memcpy(cropped.Address(0, y), old.Address(0, y), static_cast<std::size_t>(cropped.RowSize()));
        // The result says whether a step was recorded, not whether the image was replaced: for an
        // image too large for the heap the crop is still made.
        const bool recorded = undo->ReplaceImage(d, TUndoSet{ufImage}, cropped, TArray::Null(), "Crop");
        undo->ClearRedo();
        return recorded;
    }

    TTempDirScope tmp;  // made first, gone last
    TUndoManager* undo = nullptr;
};

const THeapChoice HeapChoices[] = {{"PageFile", true}, {"Memory", false}};
INSTANTIATE_TEST_SUITE_P(Heaps, UndoTest, ::testing::ValuesIn(HeapChoices),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(UndoTest, CropUndoneAndRedoneKeepsOneStepThatChangesSides) {
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    const std::uint64_t whole = Checksum(d->Image());
    EXPECT_TRUE(Crop(d, 5, 4));
    const std::uint64_t cropped = Checksum(d->Image());
    EXPECT_EQ(undo->List().size(), 1u);
    EXPECT_EQ(undo->UndoCount(), 1);
    EXPECT_EQ(undo->UndoHint(), "Undo Crop");
    EXPECT_EQ(undo->RedoHint(), "Can't Redo");

    // Undo swaps the document's state with the step's, so the one entry now holds the cropped
    // image and serves as the redo step. Just the position in the list moves, which is why the
    // size stays 1 while UndoCount goes to 0.
    undo->ExecuteUndo();
    EXPECT_EQ(Checksum(d->Image()), whole);
    EXPECT_EQ(d->Image().XSize(), 8);
    EXPECT_EQ(undo->List().size(), 1u);
    EXPECT_EQ(undo->UndoCount(), 0);
    EXPECT_EQ(undo->RedoHint(), "Redo Crop");
    EXPECT_EQ(undo->UndoHint(), "Can't Undo");

    undo->ExecuteRedo();
    EXPECT_EQ(Checksum(d->Image()), cropped);
    EXPECT_EQ(undo->List().size(), 1u);
    EXPECT_EQ(undo->UndoCount(), 1);
}

TEST_P(UndoTest, ANewCommandAfterUndoDiscardsTheRedoStep) {
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    Invert(d, "Invert");
    Crop(d, 4, 4);
    // This leaves Invert as the undo step and Crop as the redo step. The next command clears Crop,
    // so the two steps left are Invert and Rotate.
    undo->ExecuteUndo();
    EXPECT_EQ(undo->RedoCount(), 1);
    Invert(d, "Rotate");
    EXPECT_EQ(undo->RedoCount(), 0);
    EXPECT_EQ(undo->UndoCount(), 2);
    EXPECT_EQ(undo->UndoHint(), "Undo Rotate");
    EXPECT_EQ(undo->RedoCaption(), "");
}

TEST_P(UndoTest, MaxLevelsKeepsTheNewestSteps) {
    UndoSettings().UndoMaxLevels = 3;
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    for (const char* c : {"1", "2", "3", "4"}) Invert(d, c);
    EXPECT_EQ(undo->UndoCount(), 3);
    EXPECT_EQ(undo->List().front().uCaption, "2");
}

TEST_P(UndoTest, ClosingADocumentRemovesItsStepsAndMovesThePosition) {
    TImageAgent* a = Document(Pattern16(8, 6, 1));
    TImageAgent* b = Document(Pattern16(8, 6, 2));
    Invert(a, "a1");
    Invert(b, "b1");
    Invert(a, "a2");
    Invert(b, "b2");
    undo->ExecuteUndo();  // b2 becomes a redo step
    EXPECT_EQ(undo->UndoCount(), 3);
    const NativeInt used = undo->Heap().MemAvail();
    delete b;  // leaves the list: its two steps go, one of them an undo step
    EXPECT_EQ(undo->List().size(), 2u);
    // The steps were a1, b1, a2 and, undone, b2. Removing b1 from before the position has to lower
    // it from 3 to 2, or it would lie past the end of the list.
    EXPECT_EQ(undo->UndoCount(), 2);
    EXPECT_EQ(undo->UndoCaption(), "a2");
    EXPECT_GT(undo->Heap().MemAvail(), used);
    undo->ExecuteUndo();
    undo->ExecuteUndo();
    EXPECT_EQ(Checksum(a->Image()), PatternChecksum(8, 6, 1));
}

TEST_P(UndoTest, TheModifiedFlagTravelsWithTheStep) {
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    Invert(d);
    EXPECT_TRUE(d->Modified());
    // The flag is swapped like the pixels: the step holds false from before the command and takes
    // up true when undone.
    undo->ExecuteUndo();
    EXPECT_FALSE(d->Modified());
    undo->ExecuteRedo();
    EXPECT_TRUE(d->Modified());
}

TEST_P(UndoTest, UndoIsAnnouncedWithTheDocument) {
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    struct TLog : TObject {
        std::vector<TAgentInterface*> Agents;
        void Agent(TAgentInterface* A) { Agents.push_back(A); }
    } log;
    undo->OnUndoRedo()->Add(&log, &TLog::Agent);
    TBusLog bus;
    bus.Current = EventUndoRedo;
    server->Events()->AddEvent(EventUndoRedo, TAggregatedEventMethod(&bus, &TBusLog::Handle));
    Invert(d);
    undo->ExecuteUndo();
    undo->ExecuteRedo();
    EXPECT_EQ(log.Agents, (std::vector<TAgentInterface*>{d, d}));
    ASSERT_EQ(bus.Calls.size(), 2u);
    EXPECT_EQ(bus.Calls[0].Sender, static_cast<TObject*>(d));
    // Both listeners are locals of this test and the server lives on until TearDown, so they are
    // taken off first.
    server->Events()->RemoveMethod(TAggregatedEventMethod(&bus, &TBusLog::Handle));
    undo->OnUndoRedo()->Remove(&log, &TLog::Agent);
}

TEST_P(UndoTest, CacheDataFollowsTheSwitchButReplaceImageAlwaysRecords) {
    UndoSettings().UndoEnable = false;
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    EXPECT_FALSE(undo->CacheData(d, TUndoSet{ufAll}, "Invert"));
    EXPECT_EQ(undo->List().size(), 0u);
    EXPECT_TRUE(Crop(d, 2, 2));
    EXPECT_EQ(undo->UndoCount(), 1);
    EXPECT_FALSE(undo->CacheData(nullptr, TUndoSet{ufAll}, "x"));
    UndoSettings().UndoEnable = true;
    EXPECT_FALSE(undo->CacheData(d, TUndoSet(), "x"));
    // the very image the document holds, or no image: nothing to replace
    EXPECT_FALSE(undo->ReplaceImage(d, TUndoSet{ufImage}, d->Image(), TArray::Null(), "x"));
    EXPECT_FALSE(undo->ReplaceImage(d, TUndoSet{ufAll}, TArray::Null(), TArray::Null(), "x"));
    EXPECT_EQ(undo->UndoCount(), 1);
}

TEST_P(UndoTest, AStepLargerThanTheHeapKeepsTheHistoryAndRecordsNothing) {
    TImageAgent* small = Document(Pattern16(8, 6, 1));
    Invert(small, "small");
    // 32 MiB: more than either heap holds
    TImageAgent* big = Document(Pattern16(4096, 4096, 2));
    const std::uint64_t before = Checksum(big->Image());
    // The refusal must not cost older steps: throwing them out could never make enough room for
    // this one.
    EXPECT_FALSE(undo->CacheData(big, TUndoSet{ufImage}, "big"));
    EXPECT_EQ(undo->UndoCaption(), "small");
    // ReplaceImage makes the change without a step
    EXPECT_FALSE(Crop(big, 4096, 4000));
    EXPECT_NE(Checksum(big->Image()), before);
    EXPECT_EQ(big->Image().YSize(), 4000);
    EXPECT_EQ(undo->UndoCount(), 1);
    undo->ExecuteUndo();
    EXPECT_EQ(Checksum(small->Image()), PatternChecksum(8, 6, 1));
}

TEST_P(UndoTest, StepsPageOutAndBackAndTheOldestMakeRoom) {
    // 1 MiB images: the memory heap keeps three steps, the page file more
    TImageAgent* d = Document(Pattern16(1024, 512, 5));
    std::vector<std::uint64_t> sums{Checksum(d->Image())};
    for (int i = 0; i < 30; ++i) {
        Invert(d, std::to_string(i));
        auto* p = d->Image().DataAs<std::uint16_t>();
        // Two inversions give the first image back, so without this change states two steps apart
        // would be equal and a step in the wrong place could go unnoticed.
        p[i] = static_cast<std::uint16_t>(p[i] + 1);  // every state differs
        sums.push_back(Checksum(d->Image()));
    }
    const NativeInt kept = undo->UndoCount();
    // 1024 × 512 × 2 bytes is 1 MiB, so 30 steps cannot fit in 4 MiB or in 24 MiB, and the oldest
    // must go in either heap.
    EXPECT_LT(kept, 30);
    EXPECT_GE(kept, 3);
    // undo all the way back through what is kept, then redo to the end
    for (NativeInt i = 0; i < kept; ++i) {
        undo->ExecuteUndo();
        // sums[k] is the state after k commands. The first undo goes from 30 to 29, hence 29 - i.
        ASSERT_EQ(Checksum(d->Image()), sums[static_cast<std::size_t>(29 - i)]) << "undo " << i;
    }
    for (NativeInt i = kept; i > 0; --i) undo->ExecuteRedo();
    // The change made to p[i] after recording comes back too, since undo took the current pixels
    // into the step.
    EXPECT_EQ(Checksum(d->Image()), sums[30]);
}

TEST_P(UndoTest, AColourTableTheNewImageCannotUseComesBackWithUndo) {
    TImageAgent* d = Document(TArray::Create(dtUInt8, 1, 4, 4));
    d->SetColorTable(ColorTable(16));
    const std::uint64_t table = Checksum(d->ColorTable());
    TArray colour = TArray::Create(dtColor8, 1, 4, 4);
    // The set names the image alone and no new table is given, yet the 16 entries must be saved
    // with the step: the colour image drops them, and undo needs them again.
    EXPECT_TRUE(undo->ReplaceImage(d, TUndoSet{ufImage}, colour, TArray::Null(), "Convert"));
    EXPECT_TRUE(d->ColorTable().IsNull());
    undo->ExecuteUndo();
    EXPECT_EQ(d->Image().DataType(), dtUInt8);
    EXPECT_EQ(Checksum(d->ColorTable()), table);
    undo->ExecuteRedo();
    EXPECT_EQ(d->Image().DataType(), dtColor8);
    EXPECT_TRUE(d->ColorTable().IsNull());
}

TEST_P(UndoTest, DisplaySettingsComeBackOnlyWhileTheDocumentIsShown) {
    TFakeWindows windows;
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    d->CreateForm();
    TFakeViewer* viewer = windows.ViewerOf(d->Form());
    ASSERT_NE(viewer, nullptr);
    TDisplaySettings first = viewer->Settings();
    first.SetBrightness(40);
    viewer->SetSettings(first);
    EXPECT_TRUE(undo->CacheData(d, TUndoSet{ufAll}, "Adjust"));
    TDisplaySettings second = first;
    second.SetBrightness(-20);
    second.SetGamma(2.0f);
    viewer->SetSettings(second);
    undo->ExecuteUndo();
    EXPECT_EQ(viewer->Settings(), first);
    undo->ExecuteRedo();
    EXPECT_EQ(viewer->Settings(), second);

    // the window closes, the document stays (locked): undo brings the image back, not the display
    Invert(d);
    // The lock keeps the document alive when its window closes; without it d would be gone before
    // the undo below.
    d->Lock();
    d->CloseForm();
    ASSERT_FALSE(d->Displayed());
    undo->ExecuteUndo();
    EXPECT_EQ(Checksum(d->Image()), PatternChecksum(8, 6, 3));
    undo->ExecuteUndo();
    // With no viewer there are no settings to swap, so the step loses its display part when it is
    // executed.
    EXPECT_FALSE(undo->List().front().uSet.Contains(ufDisplay));
    EXPECT_EQ(undo->RedoCount(), 2);
    d->Unlock();  // no window, no lock: the document goes, and its steps with it
    EXPECT_EQ(undo->List().size(), 0u);
}

TEST_P(UndoTest, WithoutAWindowTheDisplayPartIsLeftOut) {
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    Invert(d);
    EXPECT_TRUE(undo->CacheData(d, TUndoSet{ufAll}, "All"));
    // Recording keeps the display part in the set even with no window. It is taken out when the
    // step is executed, and the reduced step must still redo and undo.
    EXPECT_TRUE(undo->List().back().uSet.Contains(ufDisplay));
    undo->ExecuteUndo();
    EXPECT_FALSE(undo->List().back().uSet.Contains(ufDisplay));
    undo->ExecuteRedo();
    undo->ExecuteUndo();
    undo->ExecuteUndo();
    EXPECT_EQ(Checksum(d->Image()), PatternChecksum(8, 6, 3));
}

TEST_P(UndoTest, ADamagedStepIsDroppedWithAnErrorAndTheDocumentKeepsItsImage) {
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    Invert(d, "Invert");
    Invert(d, "Again");
    const std::uint64_t now = Checksum(d->Image());
    // sizes that do not fit the block: x of 2^30
    const std::int32_t huge = 1 << 30;
    // The block starts with a header: the data type is at offset 0, the x size at 8 and, used
    // further down, the other size at 12, each 4 bytes. The last step in the list is the one
    // undone next.
    undo->Heap().Write(undo->List().back().uData, 8, 4, &huge);
    try {
        undo->ExecuteUndo();
        FAIL() << "no error";
    } catch (const EUndoError& e) {
        EXPECT_NE(e.Message().find("\"Again\""), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Checksum(d->Image()), now);
    EXPECT_EQ(undo->List().size(), 1u);
    EXPECT_EQ(undo->UndoCaption(), "Invert");
    // a negative size, and a data type that does not exist
    for (std::int32_t bad : {-1, 99}) {
        Invert(d, "Bad");
        undo->Heap().Write(undo->List().back().uData, bad < 0 ? 12 : 0, 4, &bad);
        EXPECT_THROW(undo->ExecuteUndo(), EUndoError);
        EXPECT_EQ(undo->UndoCaption(), "Invert");
    }
}

TEST_P(UndoTest, AStepOfAVanishedDocumentGoesSilently) {
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    Invert(d);
    // the server's subscription is what removes steps; without it a step
    // outlives its document and is dropped when it is executed
    server->Agents()->OnRemoveAgent()->Remove(undo, &TUndoManager::HandleRemoveAgent);
    delete d;
    EXPECT_EQ(undo->UndoCount(), 1);
    // The document has been freed, so the step must find that out without touching it.
    EXPECT_NO_THROW(undo->ExecuteUndo());
    EXPECT_EQ(undo->List().size(), 0u);
    server->Agents()->OnRemoveAgent()->Add(undo, &TUndoManager::HandleRemoveAgent);
}

TEST_P(UndoTest, ASpectrumStepMovesOnlyThePosition) {
    TImageAgent* d = Document(Pattern16(8, 6, 3));
    TArray spectrum = TArray::Create(dtReal64, 1, 16);
    EXPECT_TRUE(undo->ReplaceSpectrum(d, TUndoSet{ufAll}, spectrum, TArray::Null(), "Spectrum"));
    spectrum.FreeData();
    EXPECT_EQ(undo->List().back().uClass, nullptr);
    undo->ExecuteUndo();
    EXPECT_EQ(undo->RedoCount(), 1);
    EXPECT_EQ(Checksum(d->Image()), PatternChecksum(8, 6, 3));
}

// ---- heaps the tests make themselves

// A store in memory whose writes fail from the Nth on, as a full disk does.
class TFailingStore : public THeapStore {
public:
    // Counts down with each write: at 1 the next write succeeds and the following ones throw. The
    // start value is high enough that a test has to lower it to see a failure.
    int WritesLeft = 1 << 30;
    void ReadAt(std::int64_t Position, void* Buffer, std::int64_t Count) override {
        Grow(Position + Count);
        std::memcpy(Buffer, FBytes.data() + Position, static_cast<std::size_t>(Count));
    }
    void WriteAt(std::int64_t Position, const void* Buffer, std::int64_t Count) override {
        if (WritesLeft-- <= 0) throw EWriteError("Stream write error: No space left on device");
        Grow(Position + Count);
        std::memcpy(FBytes.data() + Position, Buffer, static_cast<std::size_t>(Count));
    }
    void Trim(std::int64_t) override {}

private:
    void Grow(std::int64_t n) {
        if (static_cast<std::int64_t>(FBytes.size()) < n) FBytes.resize(static_cast<std::size_t>(n));
    }
    std::vector<std::uint8_t> FBytes;
};

class UndoOwnHeap : public ServerTest {
protected:
    TTempDirScope tmp;
};

TEST_F(UndoOwnHeap, AWriteErrorLeavesTheDocumentAsItWasAndPassesOn) {
    auto owned = std::make_unique<TFailingStore>();
    TFailingStore* store = owned.get();
    TUndoManager undo(std::make_unique<TStreamHeap>(std::move(owned), 64 * MiB));
    TImageAgent* d = NewImage(Pattern16(64, 64, 9));
    const std::uint64_t before = Checksum(d->Image());
    store->WritesLeft = 1;  // the header goes in, the pixels fail
    TArray replacement = Pattern16(32, 32, 1);
    // The step has to be written in full before the document takes the new image, so an error here
    // finds the old pixels still in place.
    EXPECT_THROW(undo.ReplaceImage(d, TUndoSet{ufImage}, replacement, TArray::Null(), "Crop"), EWriteError);
    EXPECT_EQ(Checksum(d->Image()), before);
    EXPECT_EQ(undo.List().size(), 0u);
    EXPECT_EQ(undo.Heap().HeapPtr(), 0);  // the partly written block is free again
    replacement.FreeData();                 // still the caller's
}

TEST_F(UndoOwnHeap, AFailureMidwayThroughASwapPutsThePixelsBack) {
    auto owned = std::make_unique<TFailingStore>();
    TFailingStore* store = owned.get();
    TUndoManager undo(std::make_unique<TStreamHeap>(std::move(owned), 128 * MiB));
    // 20 MiB: the swap goes in three pieces of at most 8 MiB
    TImageAgent* d = NewImage(Pattern16(2560, 4096, 4));
    undo.CacheData(d, TUndoSet{ufImage}, "Invert");
    auto* p = d->Image().DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < d->Image().PixelCount(); ++i) p[i] = static_cast<std::uint16_t>(~p[i]);
    const std::uint64_t inverted = Checksum(d->Image());
    // 2560 × 4096 × 2 bytes go as 8, 8 and 4 MiB. The limit is set after recording, so it counts
    // the writes of the undo alone.
    store->WritesLeft = 1;  // the first piece is swapped, the second fails
    EXPECT_THROW(undo.ExecuteUndo(), EWriteError);
    // One piece had already been exchanged. It has to come back from the store, where writing
    // fails but reading still works, or the image would be part inverted and part not.
    EXPECT_EQ(Checksum(d->Image()), inverted);
    EXPECT_EQ(undo.List().size(), 0u);
}

TEST_F(UndoOwnHeap, AReadErrorDuringUndoReachesTheCaller) {
    TTempFile file = CreateTempFile("KLV");
    // A second descriptor, for writing alone, is opened while the name still exists. The file then
    // lives on through it: recording a step works, and reading it back fails.
    const int writeOnly = ::open(file.Name.c_str(), O_WRONLY);
    ::unlink(file.Name.c_str());
    ::close(file.Handle);
    TUndoManager undo(std::make_unique<TFileHeap>(writeOnly, file.Name, 16 * MiB));
    TImageAgent* d = NewImage(Pattern16(16, 16, 4));
    EXPECT_TRUE(undo.ReplaceImage(d, TUndoSet{ufImage}, Pattern16(8, 8, 1), TArray::Null(), "Crop"));
    EXPECT_THROW(undo.ExecuteUndo(), EReadError);
    // The undo did not happen: the document keeps the cropped image, 8 wide, and the step is
    // dropped.
    EXPECT_EQ(d->Image().XSize(), 8);
    EXPECT_EQ(undo.List().size(), 0u);
}

TEST_F(UndoOwnHeap, SizesOfZeroGiveAHeapWithoutRoomAndCommandsStillWork) {
    UndoSettings().UndoDiskSize = 0;
    UndoSettings().UndoMemSize = -5;
    for (bool onDisk : {true, false}) {
        UndoSettings().UndoOnDisk = onDisk;
        // Made inside the loop because a manager chooses its heap when it is made.
        TUndoManager undo;
        TImageAgent* d = NewImage(Pattern16(16, 16, 4));
        EXPECT_FALSE(undo.CacheData(d, TUndoSet{ufImage}, "x"));
        EXPECT_FALSE(undo.ReplaceImage(d, TUndoSet{ufImage}, Pattern16(8, 8, 1), TArray::Null(), "Crop"));
        EXPECT_EQ(d->Image().XSize(), 8);
        EXPECT_EQ(undo.List().size(), 0u);
    }
    UndoSettings() = TUndoSettings();
    EXPECT_EQ(tmp.FileCount(), 0u);
}

TEST_F(UndoOwnHeap, APageFileThatCannotBeMadeFallsBackToMemory) {
    // no descriptor left for the page file
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    // dup returns the lowest free descriptor. The limit is one more than the highest number
    // allowed, so with 0 to 6 open, a limit of 7 leaves nothing to open, while the open ones keep
    // working.
    const int lowest = ::dup(0);
    ::close(lowest);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    auto undo = std::make_unique<TUndoManager>();
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_NE(dynamic_cast<TMemoryHeap*>(&undo->Heap()), nullptr);
    EXPECT_EQ(undo->Heap().HeapSize(), 200 * MiB);
}

}  // namespace
