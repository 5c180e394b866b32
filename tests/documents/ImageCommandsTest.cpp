// The geometry, type and colour commands on image documents made by the
// server, with the undo store in memory and stand-in windows where a command
// needs a shown document.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "core/ArrayGeometry.h"
#include "core/ServerDefs.h"
#include "display/ColorChannels.h"
#include "display/ColorSettings.h"
#include "display/Tints.h"
#include "display/ViewerSettingsInterface.h"
#include "core/XmlUtils.h"
#include "documents/ClipboardCommands.h"
#include "documents/ColorCommands.h"
#include "documents/ImageCommands.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "documents/UndoRedo.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"
#include "platform/io/Stream.h"
#include "support/TempFolder.h"

using namespace servertest;

namespace {

// Fills a one-channel image in storage order, x first, then y, then z. T must be the sample type,
// colour types take three values per pixel, and the list must not be longer than the array, since
// the copy does not check.
template <class T>
TArray Make(TDataType Type, std::int32_t xs, std::int32_t ys, std::initializer_list<T> Values, std::int32_t zs = 1) {
    TArray a = TArray::Create(Type, 1, xs, ys, zs);
    std::copy(Values.begin(), Values.end(), a.DataAs<T>());
    return a;
}

// An array without data gives an empty vector. Documents without a colour table can thus be
// compared like any other.
std::vector<std::uint8_t> Bytes(const TArray& A) {
    auto* p = static_cast<const std::uint8_t*>(A.Data());
    return p ? std::vector<std::uint8_t>(p, p + A.DataSize()) : std::vector<std::uint8_t>();
}

// Reads the samples as T, which must match the sample type. A colour image gives three values per
// pixel, one after the other.
template <class T>
std::vector<T> Values(const TArray& A) {
    auto* p = A.DataAs<const T>();
    return std::vector<T>(p, p + A.PixelCount() * A.SamplesPerPixel());
}

// What a command may change of a document, to compare before and after.
struct TSnapshot {
    TDataType Type;
    std::int32_t Sizes[5];
    std::vector<std::uint8_t> Image, Table;
    bool operator==(const TSnapshot&) const = default;
};
// Copies the bytes instead of keeping the array. A flip works in place, so a snapshot that shared
// the image data would change together with the document.
TSnapshot Snap(TImageAgent* d) {
    const TArray a = d->Image();
    return {a.DataType(), {a.ChannelCount(), a.XSize(), a.YSize(), a.ZSize(), a.TSize()}, Bytes(a),
            Bytes(d->ColorTable())};
}

// Makes 16-bit samples that repeat after 5000: sample 135 is 4995 and sample 136 is 5032 - 5000 =
// 32. Many exceed 255, so a conversion to 8 bits really loses something that undo must bring back.
TArray Ramp16(std::int32_t xs, std::int32_t ys, TDataType Type = dtUInt16) {
    TArray a = TArray::Create(Type, 1, xs, ys);
    auto* p = a.DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < a.PixelCount() * a.SamplesPerPixel(); ++i) p[i] = std::uint16_t(i * 37 % 5000);
    return a;
}

// Files written by this process may not grow beyond Bytes while it lives
// (writes beyond fail with EFBIG, as on a full disk).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        struct sigaction ignore {};
        // The default action of SIGXFSZ ends the process. Ignoring it makes the write fail with an
        // error instead, so this has to be in place before the limit is lowered.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &FOldAction);
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit small = FSaved;
        // Lowers the soft limit alone. With the hard limit untouched, the destructor may raise it
        // again without special rights.
        small.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Goes back in the opposite order: the limit is lifted first, so the signal's old action
    // cannot be met while the small limit still holds.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        sigaction(SIGXFSZ, &FOldAction, nullptr);
    }

private:
    rlimit FSaved{};
    struct sigaction FOldAction {};
};

class ImageCommands : public ServerTest {
protected:
    void SetUp() override {
        // The undo settings are set before the base SetUp, because the undo store belongs to the
        // server that is there afterwards. A test that changes them later has to make a new
        // server.
        UndoSettings() = TUndoSettings();
        UndoSettings().UndoOnDisk = false;
        UndoSettings().UndoMemSize = 16;
        ServerTest::SetUp();
        // The pointer belongs to this server and must be fetched again when a test replaces the
        // server.
        undo = server->Undo();
    }
    void TearDown() override {
        ServerTest::TearDown();
        UndoSettings() = TUndoSettings();
        // Global hooks and options are put back here as well, so a test that stops halfway does
        // not pass them on to the next one.
        SetMemoryStatusSource(nullptr);
        SetExtractAllWhite(false);
    }
    // Makes a document with an optional colour table and clears its modified flag, so a flag set
    // later comes from the command under test.
    TImageAgent* Document(TArray Image, TArray Table = TArray()) {
        TImageAgent* d = NewImage(Image);
        if (Table.Data()) d->SetColorTable(Table);
        d->SetModified(false);
        return d;
    }
    // Undo brings Before back exactly, redo After, and undo again Before.
    void ExpectUndoRedo(TImageAgent* d, const TSnapshot& Before, const std::string& Caption) {
        // Taken before the first undo, as the state that redo has to reach again. The command must
        // be the one step in the store.
        const TSnapshot after = Snap(d);
        EXPECT_EQ(undo->UndoCount(), 1);
        EXPECT_EQ(undo->UndoCaption(), Caption);
        undo->ExecuteUndo();
        EXPECT_EQ(Snap(d), Before);
        // Undo restores the modified flag along with the contents; the document was unmodified
        // before the command.
        EXPECT_FALSE(d->Modified());
        undo->ExecuteRedo();
        EXPECT_EQ(Snap(d), after);
        // Ends with the step undone, so the undo list is empty again and the next command in a
        // loop starts from zero.
        undo->ExecuteUndo();
        EXPECT_EQ(Snap(d), Before);
    }

    TUndoInterface* undo = nullptr;
};

// ---------------------------------------------------------------------------
// Rotation and flips

TEST_F(ImageCommands, RotationsTurnThreeByTwoAndUndoRestoresIt) {
    struct TCase {
        bool Right;
        std::vector<std::uint8_t> Rows;  // 2 x 3 after the rotation
    };
    // The source rows are 1 2 3 and 4 5 6. Turned left, the right column 3 6 becomes the top row;
    // turned right, the left column read upwards, 4 1, does.
    for (const TCase& c : {TCase{false, {3, 6, 2, 5, 1, 4}}, TCase{true, {4, 1, 5, 2, 6, 3}}}) {
        SCOPED_TRACE(c.Right ? "right" : "left");
        TImageAgent* d = Document(Make<std::uint8_t>(dtUInt8, 3, 2, {1, 2, 3, 4, 5, 6}));
        const TSnapshot before = Snap(d);
        if (c.Right)
            RotateRight(d);
        else
            RotateLeft(d);
        EXPECT_EQ(d->Image().XSize(), 2);
        EXPECT_EQ(d->Image().YSize(), 3);
        EXPECT_EQ(Values<std::uint8_t>(d->Image()), c.Rows);
        EXPECT_TRUE(d->Modified());
        ExpectUndoRedo(d, before, "Rotate");
        delete d;
    }
}

// Undo of a command that clips or removes regions, markers or the line
// profile brings them back with the image, byte for byte; redo brings back
// what the command left. The profile is never clipped in what is stored.
TEST_F(ImageCommands, UndoBringsBackTheAttachmentsACommandClippedOrRemoved) {
    struct TCase {
        const char* Name;
        // A plain function pointer. Commands that need another argument are wrapped in lambdas
        // without captures, which convert to it.
        void (*Command)(TAgentInterface*);
        const char* Caption;
    };
    const TCase cases[] = {
        {"rotate left", RotateLeft, "Rotate"},
        {"rotate right", RotateRight, "Rotate"},
        {"flip", FlipHorizontal, "Flip"},
        {"convert", [](TAgentInterface* a) { ConvertImageType(a, dtUInt8); }, "Convert Type"},
        {"crop", CropImage, "Crop"},
        {"delete regions", DeleteRegions, "Delete Regions"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageAgent* d = Document(Ramp16(64, 48));
        AddMeasurements(d);
        // Cleared after the measurements are added, so that undo has an unmodified state to return
        // to.
        d->SetModified(false);
        const TSnapshot before = Snap(d);
        const std::string attachments = AttachmentsText(d);
        c.Command(d);
        ASSERT_EQ(undo->UndoCount(), 1);
        const TSnapshot after = Snap(d);
        const std::string changed = AttachmentsText(d);
        auto* profile = dynamic_cast<TLineProfile*>(d->Attachments()->GetReference(LineProfileClassId));
        // The point stays at (60, 45) even after a rotation, when the image is 48 wide and 60 lies
        // outside it. The same holds after a crop.
        EXPECT_EQ(profile->Pt2(), (TPoint{60, 45})) << "stored as the user drew it";
        // The second round starts from what redo produced, not from what the command itself left,
        // so a redo that restored too little would show up here.
        for (int round = 0; round < 2; ++round) {
            undo->ExecuteUndo();
            EXPECT_EQ(Snap(d), before);
            EXPECT_EQ(AttachmentsText(d), attachments);
            EXPECT_FALSE(d->Modified());
            undo->ExecuteRedo();
            EXPECT_EQ(Snap(d), after);
            EXPECT_EQ(AttachmentsText(d), changed);
        }
        EXPECT_EQ(undo->UndoCaption(), c.Caption);
        // the document's attachments read their restored elements
        undo->ExecuteUndo();
        // Asks the live attachment objects rather than the XML text: they must have read the
        // restored elements, not kept their clipped state.
        auto* regions = dynamic_cast<TROIList*>(d->Attachments()->GetReference(ROIListClassId));
        ASSERT_EQ(regions->Count(), 2);
        EXPECT_EQ(regions->ROI(1), (TRect{50, 10, 60, 40}));
        EXPECT_EQ(dynamic_cast<TScaleBar*>(d->Attachments()->GetReference(ScaleBarClassId))->Count(), 1);
        EXPECT_EQ(d->Attachments()->Count(), 4);
        delete d;
    }
}

// When the page file cannot take the undo step, every image command reports
// the error and leaves the document as it was: pixels, attachments, flag.
TEST_F(ImageCommands, ACommandWhoseUndoStepCannotBeStoredReportsItAndChangesNothing) {
    TTempDirScope tmp;
    // The old server goes before the settings change, and the new one is made after it. The global
    // pointer and undo must then follow, since both referred to the old server.
    server.reset();
    UndoSettings().UndoOnDisk = true;
    UndoSettings().UndoDiskSize = 16;
    server = std::make_unique<TApplicationServer>();
    TheApplicationServer = server.get();
    undo = server->Undo();
    TFakeWindows windows;
    struct TCase {
        const char* Name;
        void (*Command)(TAgentInterface*);
        TDataType Type;
    };
    const TCase cases[] = {
        {"rotate", RotateLeft, dtUInt16},
        {"convert", [](TAgentInterface* a) { ConvertImageType(a, dtUInt8); }, dtUInt16},
        {"colour to grey", [](TAgentInterface* a) { ColorToMono(a, ColorToMonoLuminance); }, dtColor16},
        {"flip", FlipVertical, dtUInt16},
        {"crop", CropImage, dtUInt16},
        {"delete regions", DeleteRegions, dtUInt16},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageAgent* d = Document(Ramp16(64, 48, c.Type));
        AddMeasurements(d);
        d->CreateForm();
        TFakeViewer* viewer = windows.ViewerOf(d->Form());
        TDisplaySettings shown = viewer->Settings();
        // A range up to 4095 does not fit 8 bits, so a successful conversion would switch the
        // display. That makes the later check on FMode show that a failed one leaves the display
        // alone too.
        shown.FMode.SetFixedRange(SInteger(0), SInteger(4095));
        viewer->SetSettings(shown);
        d->SetModified(false);
        const TSnapshot before = Snap(d);
        const std::string attachments = AttachmentsText(d);
        {
            TFileSizeLimit limit(1024);  // the step's header fits, its pixels do not
            // The pixels take at least 64 × 48 × 2 = 6144 bytes, well above the limit of 1024. The
            // limit ends with this block, before the state is compared.
            EXPECT_THROW(c.Command(d), EWriteError);
        }
        EXPECT_EQ(Snap(d), before);
        EXPECT_EQ(AttachmentsText(d), attachments);
        EXPECT_EQ(viewer->Settings().FMode, shown.FMode);
        EXPECT_FALSE(d->Modified());
        // The step that could not be written is not left in the list, where a later undo would try
        // to read it.
        EXPECT_EQ(undo->UndoCount(), 0);
        // with room again the command works and can be undone
        c.Command(d);
        // The same command on the same document now succeeds, so the failure has left neither the
        // document nor the store in a state that blocks it.
        EXPECT_EQ(undo->UndoCount(), 1);
        undo->ExecuteUndo();
        EXPECT_EQ(Snap(d), before);
        delete d;
    }
}

TEST_F(ImageCommands, RotatingAStackTurnsEveryFrameAndKeepsTheColourTable) {
    TArray stack = TArray::Create(dtUInt16, 1, 3, 2, 4);
    auto* p = stack.DataAs<std::uint16_t>();
    // Each value tells its frame and its place: index 16 is frame 2, place 4, and holds 2004.
    // Pixels mixed up between frames would be noticed.
    for (std::int32_t i = 0; i < 24; ++i) p[i] = static_cast<std::uint16_t>(1000 * (i / 6) + i % 6);
    TImageAgent* d = Document(stack, TintPalette(0x00FF00));
    const TSnapshot before = Snap(d);
    RotateRight(d);
    const TArray r = d->Image();
    ASSERT_EQ(r.ZSize(), 4);
    const auto v = Values<std::uint16_t>(r);
    for (std::uint16_t z = 0; z < 4; ++z) {
        const std::vector<std::uint16_t> frame(v.begin() + 6 * z, v.begin() + 6 * z + 6);
        const std::uint16_t b = static_cast<std::uint16_t>(1000 * z);
        // Within a frame the rows 0 1 2 and 3 4 5 become 3 0, 4 1 and 5 2, each with the frame's
        // thousands added.
        EXPECT_EQ(frame, (std::vector<std::uint16_t>{std::uint16_t(b + 3), b, std::uint16_t(b + 4),
                                                     std::uint16_t(b + 1), std::uint16_t(b + 5),
                                                     std::uint16_t(b + 2)}))
            << "frame " << z;
    }
    EXPECT_EQ(Bytes(d->ColorTable()), before.Table);
    ExpectUndoRedo(d, before, "Rotate");
}

TEST_F(ImageCommands, FlipsMirrorInPlaceAndAreOneStepEvenWhenNothingMoves) {
    struct TCase {
        const char* Name;
        std::int32_t xs, ys;
        bool Vertical;
        std::vector<std::int16_t> Expected;
    };
    const std::vector<std::int16_t> column{1, 2, 3};  // 1 x 3
    const std::vector<std::int16_t> odd{1, 2, 3, 4, 5, 6};  // 3 x 2
    // With a width of 1 a horizontal flip moves nothing, and with a width of 3 the middle column
    // stays in place. These are the edges of a loop that swaps pairs.
    const TCase cases[] = {
        {"width 1 horizontally", 1, 3, false, {1, 2, 3}},
        {"width 1 vertically", 1, 3, true, {3, 2, 1}},
        {"odd width horizontally", 3, 2, false, {3, 2, 1, 6, 5, 4}},
        {"odd width vertically", 3, 2, true, {4, 5, 6, 1, 2, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto& src = c.xs == 1 ? column : odd;
        TArray a = TArray::Create(dtInt16, 1, c.xs, c.ys);
        std::copy(src.begin(), src.end(), a.DataAs<std::int16_t>());
        TImageAgent* d = Document(a);
        const TSnapshot before = Snap(d);
        // Shares its data with the document's image, so the comparison after the flip shows
        // whether the image still uses the same buffer.
        const TArray held = d->Image();
        if (c.Vertical)
            FlipVertical(d);
        else
            FlipHorizontal(d);
        EXPECT_TRUE(d->Image().SameDataAs(held)) << "a flip works in place";
        EXPECT_EQ(Values<std::int16_t>(d->Image()), c.Expected);
        // Also expects one undo step where the pixels did not change: a flip is recorded without
        // looking at its effect.
        ExpectUndoRedo(d, before, "Flip");
        delete d;
    }
}

TEST_F(ImageCommands, ANewCommandDropsTheRedoStepAndEmptyDocumentsAreLeftAlone) {
    TImageAgent* d = Document(Make<std::uint8_t>(dtUInt8, 2, 1, {1, 2}));
    FlipHorizontal(d);
    undo->ExecuteUndo();
    ASSERT_EQ(undo->RedoCount(), 1);
    // The undone flip can no longer be redone once another command has run; the rotation is then
    // the single step in the store.
    RotateLeft(d);
    EXPECT_EQ(undo->RedoCount(), 0);
    EXPECT_EQ(undo->UndoCount(), 1);

    TImageAgent* empty = Document(TArray());
    RotateLeft(empty);
    FlipVertical(empty);
    ConvertImageType(empty, dtUInt16);
    ColorToMono(empty, ColorToMonoLuminance);
    TintImage(empty, 0x0000FF);
    EXPECT_TRUE(empty->Image().IsNullOrFree());
    // Still the one step of the rotation: none of the five commands on the empty document recorded
    // anything.
    EXPECT_EQ(undo->UndoCount(), 1);
    // A null document is accepted and ignored in the same way as an empty one.
    RotateLeft(nullptr);
    ConvertImageType(nullptr, dtUInt8);
}

// ---------------------------------------------------------------------------
// Convert Type

TEST_F(ImageCommands, ConvertTypeSaturatesAndUndoRestoresTheImage) {
    TImageAgent* d = Document(Make<std::uint16_t>(dtUInt16, 3, 1, {40000, 200, 7}));
    const TSnapshot before = Snap(d);
    ConvertImageType(d, dtUInt8);
    ASSERT_EQ(d->Image().DataType(), dtUInt8);
    // 40000 is cut to 255 instead of wrapping round, which would give 64; 200 and 7 fit and stay
    // as they are.
    EXPECT_EQ(Values<std::uint8_t>(d->Image()), (std::vector<std::uint8_t>{255, 200, 7}));
    ExpectUndoRedo(d, before, "Convert Type");

    // into a colour type each value becomes grey
    undo->ExecuteRedo();
    ConvertImageType(d, dtColor16);
    // Each grey value is repeated for the three samples and not stretched to 16 bits: 255 stays
    // 255.
    EXPECT_EQ(Values<std::uint16_t>(d->Image()), (std::vector<std::uint16_t>{255, 255, 255, 200, 200, 200, 7, 7, 7}));
    EXPECT_EQ(undo->UndoCount(), 2);
}

TEST_F(ImageCommands, ConvertingAnIndexedImageToColourAppliesItsTable) {
    TArray table = TArray::Create(dtColor8, 1, 4);
    const std::uint8_t entries[] = {0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::memcpy(table.Data(), entries, sizeof entries);
    TImageAgent* d = Document(Make<std::uint8_t>(dtUInt8, 3, 1, {1, 3, 2}), table);
    const TSnapshot before = Snap(d);
    ConvertImageType(d, dtColor8);
    ASSERT_EQ(d->Image().DataType(), dtColor8);
    // The pixels are used as indices into the four entries: 1 gives 10 20 30, 3 gives 70 80 90 and
    // 2 gives 40 50 60.
    EXPECT_EQ(Values<std::uint8_t>(d->Image()), (std::vector<std::uint8_t>{10, 20, 30, 70, 80, 90, 40, 50, 60}));
    EXPECT_TRUE(d->ColorTable().IsNullOrFree()) << "a colour image has no table";
    ExpectUndoRedo(d, before, "Convert Type");
}

TEST_F(ImageCommands, ConvertingAnIndexedImageToSixteenBitsKeepsItsTable) {
    TImageAgent* d = Document(Make<std::uint8_t>(dtUInt8, 3, 1, {1, 3, 2}), TintPalette(0x0000FF));
    const TSnapshot before = Snap(d);
    ConvertImageType(d, dtUInt16);
    // Between grey types the indices are kept as plain numbers and the table stays, so the image
    // looks the same as before.
    EXPECT_EQ(Values<std::uint16_t>(d->Image()), (std::vector<std::uint16_t>{1, 3, 2}));
    EXPECT_EQ(Bytes(d->ColorTable()), before.Table);
    ExpectUndoRedo(d, before, "Convert Type");
}

TEST_F(ImageCommands, ConvertTypeLeavesAFixedRangeTheNewTypeCannotShow) {
    TFakeWindows windows;
    struct TCase {
        const char* Name;
        TDataType From, To;
        std::int64_t Lo, Hi;
        bool Switches;
    };
    // The range is given up when the new type is an integer type that cannot hold one of its ends:
    // 4095 in 8 bits, or -100 without a sign. From 8 to 16 bits it stays even with -5, as the type
    // gets wider.
    const TCase cases[] = {
        {"16 to 8 bits, 0 to 4095", dtUInt16, dtUInt8, 0, 4095, true},
        {"16 bits to real, 0 to 4095", dtUInt16, dtReal32, 0, 4095, false},
        {"16 to 8 bits, 0 to 200", dtUInt16, dtUInt8, 0, 200, false},
        {"signed to unsigned 16 bits, -100 to 100", dtInt16, dtUInt16, -100, 100, true},
        {"8 to 16 bits (wider), -5 to 100", dtUInt8, dtUInt16, -5, 100, false},
        {"16 bits to colour 8, 0 to 4095", dtUInt16, dtColor8, 0, 4095, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageAgent* d = Document(TArray::Create(c.From, 1, 4, 3));
        d->CreateForm();
        TFakeViewer* viewer = windows.ViewerOf(d->Form());
        ASSERT_NE(viewer, nullptr);
        TDisplaySettings s = viewer->Settings();
        // A brightness unlike the default shows that a switch changes the mode alone and keeps the
        // other settings.
        s.FBrightness = 12;
        s.FMode.SetFixedRange(SInteger(c.Lo), SInteger(c.Hi));
        viewer->SetSettings(s);
        ConvertImageType(d, c.To);
        ASSERT_EQ(d->Image().DataType(), c.To);
        const TDisplaySettings now = viewer->Settings();
        EXPECT_EQ(now.FBrightness, 12);
        if (c.Switches) {
            // A range that no longer fits is replaced by a histogram over the complete image of
            // the active frame.
            EXPECT_EQ(now.FMode.FScanMode, dmHistogram);
            EXPECT_EQ(now.FMode.FScanType, stComplete);
            EXPECT_EQ(now.FMode.FFrameMode, fmActive);
        } else {
            EXPECT_EQ(now.FMode, s.FMode);
        }
        delete d;
    }
}

TEST_F(ImageCommands, ConvertTypeRefusesWhatItCannotDo) {
    TImageAgent* d = Document(Make<std::uint8_t>(dtUInt8, 2, 1, {1, 2}));
    const TSnapshot before = Snap(d);
    ConvertImageType(d, dtUInt8);  // its own type
    ConvertImageType(d, dtNull);
    ConvertImageType(d, static_cast<TDataType>(42));
    EXPECT_EQ(Snap(d), before);
    EXPECT_FALSE(d->Modified());

    // a several-channel image has no colour form, and colour has one channel
    TArray three = TArray::Create(dtUInt8, 3, 2, 2);
    // Marks the sixth sample, so the conversion at the end can be seen to carry the values over
    // and not just the sizes.
    three.DataAs<std::uint8_t>()[5] = 9;
    TImageAgent* multi = Document(three);
    const TSnapshot multiBefore = Snap(multi);
    ConvertImageType(multi, dtColor8);
    ConvertImageType(multi, dtColor16);
    EXPECT_EQ(Snap(multi), multiBefore);
    // Refused conversions record no step. This covers both documents, since they share one undo
    // store.
    EXPECT_EQ(undo->UndoCount(), 0);
    ConvertImageType(multi, dtUInt16);  // channels alike: fine
    EXPECT_EQ(multi->Image().ChannelCount(), 3);
    EXPECT_EQ(Values<std::uint16_t>(multi->Image())[5], 9);
}

TEST_F(ImageCommands, AFailedAllocationPassesOnWithTheDocumentUnchanged) {
    TImageAgent* d = Document(TArray::Create(dtUInt8, 1, 512, 512), TintPalette(0xFF0000));
    const TSnapshot before = Snap(d);
    // Pretends that memory is short. Even at eight bytes a pixel, 512 × 512 pixels need 2 MiB,
    // twice the 1 MiB given as the second figure.
    SetMemoryStatusSource([] { return TMemoryStatus{std::int64_t(1) << 30, 1 << 20}; });
    EXPECT_THROW(ConvertImageType(d, dtComplex64), EOutOfMemory);
    EXPECT_EQ(Snap(d), before);
    // A rotation needs a new buffer of just 256 KiB, which the first figure would have allowed, so
    // the second one drops to 1 KiB.
    SetMemoryStatusSource([] { return TMemoryStatus{std::int64_t(1) << 30, 1 << 10}; });
    EXPECT_THROW(RotateLeft(d), EOutOfMemory);
    EXPECT_EQ(Snap(d), before);
    SetMemoryStatusSource(nullptr);
    EXPECT_FALSE(d->Modified());
    // Neither failure leaves an undo step, though a command may prepare one before it asks for
    // memory.
    EXPECT_EQ(undo->UndoCount(), 0);
}

// ---------------------------------------------------------------------------
// Colour commands

TArray Colour8(std::initializer_list<std::uint8_t> Rgb, std::int32_t xs) {
    // One row of pixels, three bytes each in the order red, green, blue; the list needs 3 × xs
    // values.
    return Make<std::uint8_t>(dtColor8, xs, 1, Rgb);
}

TEST_F(ImageCommands, ExtractingChannelsMakesNamedUnsavedDocumentsWithWindows) {
    TFakeWindows windows;
    TImageAgent* d = Document(Colour8({30, 200, 90, 5, 6, 7}, 2));
    d->SetItemName("N");
    d->SetModified(false);
    struct TCase {
        std::int32_t Channel;
        const char* Name;
        std::vector<std::uint8_t> Grey;
    };
    // Numbers outside 0 to 2, here -1 and 7, give the white channel, which is the smallest of the
    // three samples: 30 of (30, 200, 90) and 5 of (5, 6, 7). A name already taken gets the next
    // free number.
    const TCase cases[] = {{0, "N [R]", {30, 5}},        {1, "N [G]", {200, 6}},      {2, "N [B]", {90, 7}},
                           {-1, "N [W]", {30, 5}},       {7, "N [W] (2)", {30, 5}},   {0, "N [R] (2)", {30, 5}},
                           {0, "N [R] (3)", {30, 5}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAgentInterface* made = ExtractColorChannel(d, c.Channel);
        auto* e = dynamic_cast<TImageAgent*>(made);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->ItemName(), c.Name);
        EXPECT_EQ(e->Image().DataType(), dtUInt8);
        EXPECT_EQ(Values<std::uint8_t>(e->Image()), c.Grey);
        EXPECT_TRUE(e->Modified());
        EXPECT_TRUE(e->NoName());
        EXPECT_NE(e->Form(), nullptr);
    }
    // Extraction makes new documents and does not touch its source, so there is nothing to undo.
    EXPECT_FALSE(d->Modified());
    EXPECT_EQ(undo->UndoCount(), 0);
}

TEST_F(ImageCommands, ANameThatLooksLikeAFormatStaysAsItIs) {
    TImageAgent* d = Document(Colour8({1, 2, 3}, 1));
    d->SetItemName("run %d %s");
    auto* first = ExtractColorChannel(d, 2);
    auto* second = ExtractColorChannel(d, 2);
    ASSERT_TRUE(first && second);
    // The percent signs come through unchanged, so the name is joined to its suffix as text. The
    // second call shows the same for the numbered form.
    EXPECT_EQ(first->ItemName(), "run %d %s [B]");
    EXPECT_EQ(second->ItemName(), "run %d %s [B] (2)");
}

TEST_F(ImageCommands, ExtractingFromSixteenBitColourAndAllChannels) {
    TArray c16 = Make<std::uint16_t>(dtColor16, 1, 1, {1000, 60000, 300});
    TImageAgent* d = Document(c16);
    SetExtractAllWhite(true);
    // Counted with the source document already there, so the new ones start at this index in the
    // list.
    const NativeInt count = server->Agents()->Count();
    ExtractAllColorChannels(d);
    ASSERT_EQ(server->Agents()->Count(), count + 4);
    // Red, green, blue and then white, which is again the smallest sample, 300. The values keep
    // their 16 bits.
    const std::uint16_t expected[] = {1000, 60000, 300, 300};
    for (int i = 0; i < 4; ++i) {
        auto* e = dynamic_cast<TImageAgent*>(server->Agents()->GetAgents(count + i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Image().DataType(), dtUInt16);
        EXPECT_EQ(Values<std::uint16_t>(e->Image()), std::vector<std::uint16_t>{expected[i]});
    }
    SetExtractAllWhite(false);
    ExtractAllColorChannels(d);
    // Four documents from the first call and three from the second, which leaves out white.
    EXPECT_EQ(server->Agents()->Count(), count + 7);
}

TEST_F(ImageCommands, AnOverlayDisplayGivesTheExtractedChannelItsRange) {
    TImageAgent* d = Document(Colour8({1, 2, 3}, 1));
    auto* from = dynamic_cast<TViewerSettingsInterface*>(d->Attachments()->GetReference(ViewerSettingsClassId));
    ASSERT_NE(from, nullptr);
    TDisplaySettings s = TDisplaySettings::Normal();
    s.FContrast = 30;
    s.FMode.SetFixedRange(SInteger(0), SInteger(255));
    s.FMode.SetOverlayMode();
    // Green gets a range of its own, different from the common 0 to 255, so the test can tell
    // which of the two is handed on.
    s.FMode.SetOverlayRange(ccGreen, SInteger(20), SInteger(120));
    from->SetSettings(s);
    auto* e = ExtractColorChannel(d, 1);
    ASSERT_NE(e, nullptr);
    auto* to = dynamic_cast<TViewerSettingsInterface*>(e->Attachments()->GetReference(ViewerSettingsClassId));
    ASSERT_NE(to, nullptr);
    const TDisplaySettings got = to->Settings();
    EXPECT_EQ(got.FContrast, 30);
    // The new document is grey, so the overlay turns into a normal display with green's range of
    // 20 to 120 as its fixed range. The contrast is taken over unchanged.
    EXPECT_EQ(got.FMode.FScanMode, dmFixed);
    EXPECT_EQ(got.FMode.FColorMode, clmNormal);
    EXPECT_EQ(got.FMode.FMin.GetAsInteger(), 20);
    EXPECT_EQ(got.FMode.FMax.GetAsInteger(), 120);
}

TEST_F(ImageCommands, ExtractingFromAGreyImageRaisesColourErrorOneAndChangesNothing) {
    TImageAgent* d = Document(Make<std::uint8_t>(dtUInt8, 2, 1, {1, 2}), TintPalette(0xFF));
    const TSnapshot before = Snap(d);
    const NativeInt count = server->Agents()->Count();
    // Written out with try and catch because the code and the text of the error are checked, not
    // just its type.
    try {
        ExtractColorChannel(d, 0);
        ADD_FAILURE() << "no error";
    } catch (const EColorError& e) {
        EXPECT_EQ(e.Code(), 1);
        EXPECT_STREQ(e.what(), "Only true color images are allowed");
    }
    EXPECT_THROW(ExtractAllColorChannels(d), EColorError);
    EXPECT_EQ(Snap(d), before);
    EXPECT_FALSE(d->Modified());
    EXPECT_EQ(server->Agents()->Count(), count);
}

TEST_F(ImageCommands, AWindowThatCannotBeMadeTakesTheNewDocumentWithIt) {
    TFakeWindows windows;
    // Makes the creation of the window fail, a step that comes when the new document already
    // exists and is on the server's list.
    AgentFormHooks().CreateImageForm = [](TAgentInterface*) -> TForm* { throw EOutOfMemory(); };
    TImageAgent* d = Document(Colour8({1, 2, 3}, 1));
    const TSnapshot before = Snap(d);
    const NativeInt count = server->Agents()->Count();
    EXPECT_THROW(ExtractColorChannel(d, 0), EOutOfMemory);
    // The count is as before, so the half-made document was taken off the list again and no
    // nameless document without a window remains.
    EXPECT_EQ(server->Agents()->Count(), count);
    EXPECT_EQ(Snap(d), before);
}

TEST_F(ImageCommands, ColorToMonoByMethod) {
    struct TCase {
        std::int32_t Method;
        std::uint8_t Grey;  // of (30, 200, 91)
    };
    // luminance: trunc(0.212671 × 30 + 0.715160 × 200 + 0.072169 × 91) = 155;
    // intensity: 321 div 3 = 107; lightness: trunc(107.0) = 107
    for (const TCase& c : {TCase{3, 155}, TCase{5, 107}, TCase{6, 107}}) {
        SCOPED_TRACE(c.Method);
        TImageAgent* d = Document(Colour8({30, 200, 91}, 1));
        const TSnapshot before = Snap(d);
        ColorToMono(d, c.Method);
        ASSERT_EQ(d->Image().DataType(), dtUInt8);
        EXPECT_EQ(Values<std::uint8_t>(d->Image()), std::vector<std::uint8_t>{c.Grey});
        ExpectUndoRedo(d, before, "Color to Mono");
        delete d;
        // ExpectUndoRedo leaves its step on the redo side. Dropping it lets the next method start
        // with an empty store.
        undo->ClearRedo();
    }
    TImageAgent* d = Document(Colour8({30, 200, 91}, 1));
    const TSnapshot before = Snap(d);
    // Method numbers other than 3, 5 and 6 are ignored on a colour image: no change, no flag and
    // no undo step.
    for (std::int32_t method : {0, 1, 2, 4, 7, -1}) ColorToMono(d, method);
    EXPECT_EQ(Snap(d), before);
    EXPECT_FALSE(d->Modified());
    EXPECT_EQ(undo->UndoCount(), 0);
}

TEST_F(ImageCommands, ColorToMonoOnGreyDropsTheColourTable) {
    TImageAgent* plain = Document(Make<std::uint8_t>(dtUInt8, 1, 1, {4}));
    // A grey image without a table has nothing to convert or drop, so not even a step is recorded.
    ColorToMono(plain, ColorToMonoLuminance);
    EXPECT_FALSE(plain->Modified());
    EXPECT_EQ(undo->UndoCount(), 0);

    TImageAgent* d = Document(Make<std::uint8_t>(dtUInt8, 1, 1, {4}), TintPalette(0xFF));
    const TSnapshot before = Snap(d);
    ColorToMono(d, 4);  // the method does not matter for grey
    EXPECT_TRUE(d->ColorTable().IsNullOrFree());
    EXPECT_TRUE(d->Modified());
    ExpectUndoRedo(d, before, "Color to Mono");
}

TEST_F(ImageCommands, TintingSetsOrRemovesTheTableOfGreyImagesOnly) {
    TImageAgent* d = Document(Make<std::uint8_t>(dtUInt8, 1, 1, {4}));
    const TSnapshot plain = Snap(d);
    TintImage(d, 0x0000FF);  // red
    TArray expected = TintPalette(0x0000FF);
    EXPECT_EQ(Bytes(d->ColorTable()), Bytes(expected));
    // The palette was made just for the comparison and is not handed to a document, so the test
    // frees its data itself.
    expected.FreeData();
    ExpectUndoRedo(d, plain, "Tint");
    // The helper left the tint undone; it is needed again as the state from which the next command
    // removes it.
    undo->ExecuteRedo();
    const TSnapshot tinted = Snap(d);
    d->SetModified(false);

    TintImage(d, 0xFFFFFF);  // white: no tint
    EXPECT_TRUE(d->ColorTable().IsNullOrFree());
    EXPECT_TRUE(d->Modified());
    // The tint and its removal are separate steps, so one undo brings back the red table and not
    // the plain image.
    EXPECT_EQ(undo->UndoCount(), 2);
    undo->ExecuteUndo();
    EXPECT_EQ(Snap(d), tinted);
    undo->ExecuteRedo();

    // no table and no tint: the step is recorded, nothing changes
    d->SetModified(false);
    TintImage(d, ColorNone);
    EXPECT_FALSE(d->Modified());
    EXPECT_EQ(undo->UndoCount(), 3);
    EXPECT_EQ(undo->UndoCaption(), "Tint");

    // A colour image and a 1-bit image are refused: they keep their state and the number of steps
    // stays at 3, unlike the grey image above, where a tint without effect was still recorded.
    for (TArray image : {Colour8({1, 2, 3}, 1), Make<std::uint8_t>(dtUInt1, 2, 1, {0, 1})}) {
        TImageAgent* other = Document(image);
        const TSnapshot before = Snap(other);
        TintImage(other, 0x00FF00);
        EXPECT_EQ(Snap(other), before);
        EXPECT_FALSE(other->Modified());
        EXPECT_EQ(undo->UndoCount(), 3);
    }
}

}  // namespace
