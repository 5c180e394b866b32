// Image documents driven as a careless user and odd files would: every pixel
// type through every command and back by undo, regions at and beyond the
// image's edges, pastes between documents of other types and sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "ServerFixture.h"
#include "core/ChordData.h"
#include "core/TypeUtils.h"
#include "documents/Clipboard.h"
#include "documents/ClipboardCommands.h"
#include "documents/ColorCommands.h"
#include "documents/ImageCommands.h"
#include "documents/ROIList.h"
#include "documents/UndoRedo.h"
#include "platform/clipboard/MemoryClipboard.h"

using namespace servertest;

namespace {

const TDataType hostileTypes[] = {dtUInt1,  dtUInt8,     dtUInt16,    dtInt16,  dtInt32,  dtReal32,
                                  dtReal64, dtComplex32, dtComplex64, dtColor8, dtColor16};

std::vector<std::uint8_t> HostileBytes(const TArray& A) {
    auto* p = static_cast<const std::uint8_t*>(A.Data());
    return p ? std::vector<std::uint8_t>(p, p + A.DataSize()) : std::vector<std::uint8_t>();
}

struct THostileSnap {
    TDataType Type;
    std::int32_t Sizes[5];
    std::vector<std::uint8_t> Image;
    bool operator==(const THostileSnap&) const = default;
};
THostileSnap HostileSnap(TImageAgent* d) {
    const TArray a = d->Image();
    return {a.DataType(), {a.ChannelCount(), a.XSize(), a.YSize(), a.ZSize(), a.TSize()}, HostileBytes(a)};
}

// Real samples i - 3.5, the first ones not a number, +inf, -inf, then Extra.
template <typename T>
void HostileFillReal(TArray& a, std::initializer_list<T> Extra) {
    auto* p = static_cast<T*>(a.Data());
    const std::int64_t n = a.DataSize() / std::int64_t(sizeof(T));
    for (std::int64_t i = 0; i < n; ++i) p[i] = T(i) - T(3.5);
    std::vector<T> odd = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                          -std::numeric_limits<T>::infinity()};
    odd.insert(odd.end(), Extra);
    for (std::size_t k = 0; k < odd.size() && std::int64_t(k) < n; ++k) p[k] = odd[k];
}

// An image whose bytes all differ from zero where the type allows; doubles
// and floats carry NaN and infinities.
TArray HostileImage(TDataType Type, std::int32_t xs, std::int32_t ys, std::int32_t zs = 1, std::int32_t ts = 1,
                    std::int32_t Channels = 1) {
    TArray a = TArray::Create(Type, Channels, xs, ys, zs, ts);
    auto* b = static_cast<std::uint8_t*>(a.Data());
    for (std::int64_t i = 0; i < a.DataSize(); ++i) b[i] = std::uint8_t(1 + i * 7 % 251);
    if (Type == dtUInt1)
        for (std::int64_t i = 0; i < a.DataSize(); ++i) b[i] = i % 3 ? 1 : 0;
    if (Type == dtReal64 || Type == dtComplex64) HostileFillReal<double>(a, {1e300});
    if (Type == dtReal32 || Type == dtComplex32) HostileFillReal<float>(a, {});
    return a;
}

struct THostileShape {
    std::int32_t xs, ys, zs, ts, ch = 1;
};
const THostileShape hostileShapes[] = {{1, 1, 1, 1},    {1, 5, 1, 1}, {5, 1, 1, 1},
                                       {3, 2, 2, 3},    {4, 3, 1, 1}, {4, 3, 1, 2, 3},
                                       {1, 1, 1, 1, 2}, {2, 7, 3, 1, 4}};

class HostileDocuments : public ServerTest {
protected:
    void SetUp() override {
        SetSystemClipboard(&Clip);
        UndoSettings() = TUndoSettings();
        UndoSettings().UndoOnDisk = false;
        UndoSettings().UndoMemSize = 64;
        ServerTest::SetUp();
        undo = dynamic_cast<TUndoManager*>(server->Undo());
    }
    void TearDown() override {
        ServerTest::TearDown();
        UndoSettings() = TUndoSettings();
        SetSystemClipboard(nullptr);
    }
    TImageAgent* Document(TArray Image) {
        TImageAgent* d = NewImage(Image);
        d->SetModified(false);
        return d;
    }
    static TROIList* Regions(TImageAgent* d) {
        return dynamic_cast<TROIList*>(d->Attachments()->GetReference(ROIListClassId));
    }
    // Every step undone brings the first state back; every step redone the last.
    void UndoAllRedoAll(TImageAgent* d, const THostileSnap& First) {
        const THostileSnap last = HostileSnap(d);
        const NativeInt steps = undo->UndoCount();
        for (NativeInt i = 0; i < steps; ++i) undo->ExecuteUndo();
        EXPECT_EQ(HostileSnap(d), First);
        for (NativeInt i = 0; i < steps; ++i) undo->ExecuteRedo();
        EXPECT_EQ(HostileSnap(d), last);
    }

    TMemoryClipboard Clip;
    TUndoManager* undo = nullptr;
};

// Every type and odd shape through rotations, flips and every conversion, then
// every step undone and redone: nothing is lost and no command overruns.
TEST_F(HostileDocuments, EveryTypeAndShapeThroughTheGeometryAndTypeCommandsAndBack) {
    for (TDataType type : hostileTypes)
        for (const THostileShape& s : hostileShapes) {
            SCOPED_TRACE(testing::Message() << int(type) << " " << s.xs << "x" << s.ys << "x" << s.zs << "x" << s.ts << "c" << s.ch);
            TImageAgent* d = Document(HostileImage(type, s.xs, s.ys, s.zs, s.ts, s.ch));
            undo->ClearUndo();
            const THostileSnap first = HostileSnap(d);
            RotateLeft(d);
            FlipHorizontal(d);
            RotateRight(d);
            FlipVertical(d);
            RotateRight(d);
            for (TDataType target : hostileTypes) ConvertImageType(d, target);
            ConvertImageType(d, type);
            UndoAllRedoAll(d, first);
            undo->ClearUndo();
            d->CloseForm();
            delete d;
        }
}

// Colour commands on every type and shape: errors for what they refuse, and
// undo back to the first state.
TEST_F(HostileDocuments, ColourCommandsOnEveryTypeAndShape) {
    for (TDataType type : hostileTypes)
        for (const THostileShape& s : hostileShapes) {
            SCOPED_TRACE(testing::Message() << int(type) << " " << s.xs << "x" << s.ys << "x" << s.zs << "x" << s.ts << "c" << s.ch);
            TImageAgent* d = Document(HostileImage(type, s.xs, s.ys, s.zs, s.ts, s.ch));
            undo->ClearUndo();
            const THostileSnap first = HostileSnap(d);
            for (std::int32_t ch : {0, 1, 2, -1}) {
                try {
                    TAgentInterface* e = ExtractColorChannel(d, ch);
                    ASSERT_NE(e, nullptr);
                    auto* ei = dynamic_cast<TImageAgent*>(e);
                    EXPECT_EQ(ei->Image().PixelCount(), d->Image().PixelCount());
                    delete e;
                } catch (const Exception&) {
                    EXPECT_FALSE(type == dtColor8 || type == dtColor16);
                }
            }
            TintImage(d, 0x0000FF);
            ColorToMono(d, ColorToMonoLuminance);
            TintImage(d, 0x00FF00);
            ColorToMono(d, ColorToMonoLightness);
            UndoAllRedoAll(d, first);
            undo->ClearUndo();
            delete d;
        }
}

// Regions at, across and beyond the edges of every type: copy, copy as text,
// extract, delete and crop keep inside the image.
TEST_F(HostileDocuments, RegionsAtAndBeyondTheEdgesOfEveryType) {
    const TRect rects[] = {{-5, -5, 2, 2}, {0, 0, 1, 1}, {3, 2, 40, 40}, {-10, -10, -2, -2}, {50, 50, 60, 60}};
    for (TDataType type : hostileTypes)
        for (const THostileShape& s : hostileShapes) {
            SCOPED_TRACE(testing::Message() << int(type) << " " << s.xs << "x" << s.ys << "x" << s.zs << "x" << s.ts << "c" << s.ch);
            TImageAgent* d = Document(HostileImage(type, s.xs, s.ys, s.zs, s.ts, s.ch));
            undo->ClearUndo();
            const THostileSnap first = HostileSnap(d);
            for (const TRect& r : rects) Regions(d)->AppendROI(r);
            CopyImageToClipboard(d);
            CopyImageAsText(d);
            delete ExtractRegions(d, false);
            delete ExtractRegions(d, true);
            if (TAgentInterface* n = PasteNew()) delete n;
            PasteIntoImage(d, -1, -1);
            PasteIntoImage(d, 0, 0);
            PasteIntoImage(d, s.xs - 1, s.ys - 1);
            DeleteRegions(d);
            CropImage(d);
            UndoAllRedoAll(d, first);
            undo->ClearUndo();
            delete d;
        }
}

// A copied image pasted into documents of every other type and size.
TEST_F(HostileDocuments, ImagesPastedIntoDocumentsOfOtherTypesAndSizes) {
    for (TDataType from : hostileTypes) {
        TImageAgent* src = Document(HostileImage(from, 4, 3, 2, 1));
        CopyImageToClipboard(src);
        for (TDataType to : hostileTypes)
            for (const THostileShape& s : hostileShapes) {
                SCOPED_TRACE(testing::Message() << int(from) << "->" << int(to) << " " << s.xs << "x" << s.ys);
                TImageAgent* d = Document(HostileImage(to, s.xs, s.ys, s.zs, s.ts, s.ch));
                undo->ClearUndo();
                const THostileSnap first = HostileSnap(d);
                PasteIntoImage(d, -1, -1);
                PasteIntoImage(d, s.xs - 1, s.ys - 1);
                EXPECT_EQ(d->Image().DataType(), to);
                UndoAllRedoAll(d, first);
                undo->ClearUndo();
                delete d;
            }
        if (TAgentInterface* n = PasteNew()) {
            EXPECT_EQ(dynamic_cast<TImageAgent*>(n)->Image().DataType(), from);
            delete n;
        }
        delete src;
    }
}

// Steps of several documents interleaved, one closed in the middle: undo
// and redo walk the others' steps and never touch the closed one's.
TEST_F(HostileDocuments, UndoAndRedoAcrossDocumentsOneClosedBetween) {
    TImageAgent* a = Document(HostileImage(dtUInt16, 5, 3, 2));
    TImageAgent* b = Document(HostileImage(dtReal64, 3, 4));
    TImageAgent* c = Document(HostileImage(dtColor8, 2, 2));
    const THostileSnap a0 = HostileSnap(a), b0 = HostileSnap(b);
    for (int i = 0; i < 5; ++i) {
        RotateLeft(a);
        ConvertImageType(b, i % 2 ? dtInt16 : dtComplex64);
        FlipVertical(c);
        ColorToMono(c, ColorToMonoIntensity);
    }
    delete c;
    const NativeInt steps = undo->UndoCount();
    EXPECT_EQ(steps, 10);
    for (NativeInt i = 0; i < steps + 3; ++i) undo->ExecuteUndo();
    EXPECT_EQ(HostileSnap(a), a0);
    EXPECT_EQ(HostileSnap(b), b0);
    for (NativeInt i = 0; i < steps + 3; ++i) undo->ExecuteRedo();
    EXPECT_EQ(a->Image().XSize(), 3);
    EXPECT_EQ(b->Image().DataType(), dtComplex64);
    // the whole history of a closed document goes with it, also its redo
    for (NativeInt i = 0; i < 4; ++i) undo->ExecuteUndo();
    delete a;
    while (undo->CanUndo()) undo->ExecuteUndo();
    EXPECT_EQ(HostileSnap(b), b0);
    while (undo->CanRedo()) undo->ExecuteRedo();
    EXPECT_EQ(b->Image().DataType(), dtComplex64);
    delete b;
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_FALSE(undo->CanRedo());
}

}  // namespace

namespace {
// A store too small for the history: the oldest steps give way, and what is
// left undoes to the states it recorded, in order.
class HostileSmallUndo : public HostileDocuments {
protected:
    void SetUp() override {
        HostileDocuments::SetUp();
        UndoSettings().UndoMemSize = 1;
        ASSERT_TRUE(undo->ApplySettings());
    }
};

TEST_F(HostileSmallUndo, TheOldestStepsGiveWayAndTheRestUndoInOrder) {
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk);
        UndoSettings().UndoOnDisk = onDisk;
        UndoSettings().UndoDiskSize = 1;
        ASSERT_TRUE(undo->ApplySettings());
        TImageAgent* a = Document(HostileImage(dtUInt16, 300, 200));  // 120 000 bytes
        TImageAgent* b = Document(HostileImage(dtReal64, 100, 100));  // 80 000 bytes
        std::vector<THostileSnap> states{HostileSnap(a)};
        for (int i = 0; i < 12; ++i) {
            RotateLeft(a);
            FlipVertical(b);
            ConvertImageType(a, i % 2 ? dtUInt16 : dtInt32);
            states.push_back(HostileSnap(a));
        }
        TImageAgent* big = Document(HostileImage(dtUInt8, 1100, 1000));  // larger than the store
        FlipHorizontal(big);
        RotateRight(big);
        EXPECT_EQ(big->Image().XSize(), 1000);
        ASSERT_GT(undo->UndoCount(), 0);
        while (undo->CanUndo()) undo->ExecuteUndo();
        // what is left undoes to a state of a's history, never to a mixture
        bool found = false;
        for (const THostileSnap& state : states) found = found || HostileSnap(a) == state;
        EXPECT_TRUE(found);
        EXPECT_NE(HostileSnap(a), states.back());
        while (undo->CanRedo()) undo->ExecuteRedo();
        EXPECT_EQ(HostileSnap(a), states.back());
        undo->ClearUndo();
        delete a;
        delete b;
        delete big;
    }
}
}  // namespace

namespace {
// Every type and shape copied by another instance of the program and pasted
// as a new document here: the same pixels come back.
TEST_F(HostileDocuments, EveryTypeCopiedByAnotherInstancePastesBackUnchanged) {
    for (TDataType type : hostileTypes)
        for (const THostileShape& s : hostileShapes) {
            SCOPED_TRACE(testing::Message() << int(type) << " " << s.xs << "x" << s.ys << "x" << s.zs << "x" << s.ts << "c" << s.ch);
            TArray a = HostileImage(type, s.xs, s.ys, s.zs, s.ts, s.ch);
            TClipboard other(&Clip);
            other.CopyImage(a, TArray(), nullptr);
            auto* made = dynamic_cast<TImageAgent*>(PasteNew());
            if (!made) {
                ADD_FAILURE() << "nothing pasted";
            } else {
                const TArray m = made->Image();
                EXPECT_EQ(m.DataType(), type);
                // the TIFF between programs keeps the frames, not their split into z and t
                EXPECT_EQ((std::vector<std::int32_t>{m.ChannelCount(), m.XSize(), m.YSize(), m.ZSize() * m.TSize()}),
                          (std::vector<std::int32_t>{a.ChannelCount(), s.xs, s.ys, s.zs * s.ts}));
                EXPECT_EQ(HostileBytes(m), HostileBytes(a));
                delete made;
            }
            a.FreeData();
        }
}
}  // namespace


namespace {
// Regions at the far ends of the 32-bit plane, as another program may offer
// them: pasted back, at a point, and as a new document, nothing is written
// outside the document and nothing absurd is made.
TEST_F(HostileDocuments, ChordTablesAtTheEndsOfThePlanePasteSafely) {
    const TRect rects[] = {{INT32_MIN, 0, INT32_MIN + 8, 1}, {INT32_MAX - 8, 1, INT32_MAX, 2}, {2, 2, 4, 3}};
    TChordTable t;
    RectsToChords(t, rects);
    t.SetOrigSize({8, 3});
    t.IndexChords(true);
    t.AllocRleBuffer(dtUInt16, 1, 1, 1, true);
    ASSERT_TRUE(t.HasRleData());
    for (std::int64_t i = 0; i < t.PixelCount(); ++i) static_cast<std::uint16_t*>(t.RleData())[i] = 500;
    TClipboard other(&Clip);
    other.CopyChordTable(t, true, nullptr);
    t.FreeData();
    TImageAgent* d = Document(TArray::Create(dtUInt16, 1, 6, 4));
    std::memset(d->Image().Data(), 0, std::size_t(d->Image().DataSize()));
    PasteIntoImage(d, -1, -1);
    PasteIntoImage(d, 1, 1);
    PasteIntoImage(d, 5, 3);
    for (std::int64_t i = 0; i < d->Image().PixelCount(); ++i)
        EXPECT_TRUE(d->Image().DataAs<std::uint16_t>()[i] == 0 || d->Image().DataAs<std::uint16_t>()[i] == 500);
    EXPECT_EQ(d->Image().DataAs<std::uint16_t>()[2 * 6 + 3], 500);  // the one region inside, at its place
    // a new document of the size the regions came from holds the part inside it
    auto* made = dynamic_cast<TImageAgent*>(PasteNew());
    ASSERT_NE(made, nullptr);
    const TArray m = made->Image();
    ASSERT_EQ(m.XSize(), 8);
    ASSERT_EQ(m.YSize(), 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(m.DataAs<std::uint16_t>()[y * 8 + x], y == 2 && (x == 2 || x == 3) ? 500 : 0) << x << "," << y;
    delete made;
}
}  // namespace

namespace {
// Rotations and flips move every pixel of every channel, z plane and time
// point to its place.
TEST_F(HostileDocuments, TurnsAndFlipsOfStacksWithTimePointsAndChannels) {
    const std::int32_t xs = 3, ys = 2, zs = 2, ts = 3, ch = 2;
    TArray a = TArray::Create(dtInt16, ch, xs, ys, zs, ts);
    auto at = [&](std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t f, std::int32_t w, std::int32_t h) {
        return ((std::int64_t(f) * h + y) * w + x) * ch + c;
    };
    for (std::int32_t f = 0; f < zs * ts; ++f)
        for (std::int32_t y = 0; y < ys; ++y)
            for (std::int32_t x = 0; x < xs; ++x)
                for (std::int32_t c = 0; c < ch; ++c)
                    a.DataAs<std::int16_t>()[at(c, x, y, f, xs, ys)] = std::int16_t(-(f * 1000 + y * 100 + x * 10 + c));
    TImageAgent* d = Document(a);
    struct TCase {
        const char* Name;
        void (*Command)(TAgentInterface*);
        bool Turned;
        // source (x, y) of the result's (x, y)
        std::pair<std::int32_t, std::int32_t> (*From)(std::int32_t, std::int32_t);
    } cases[] = {
        {"right", RotateRight, true, [](std::int32_t x, std::int32_t y) { return std::pair{y, ys - 1 - x}; }},
        {"left", RotateLeft, true, [](std::int32_t x, std::int32_t y) { return std::pair{xs - 1 - y, x}; }},
        {"horizontal", FlipHorizontal, false, [](std::int32_t x, std::int32_t y) { return std::pair{xs - 1 - x, y}; }},
        {"vertical", FlipVertical, false, [](std::int32_t x, std::int32_t y) { return std::pair{x, ys - 1 - y}; }},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        const std::vector<std::uint8_t> before = HostileBytes(d->Image());
        k.Command(d);
        const TArray r = d->Image();
        const std::int32_t w = k.Turned ? ys : xs, h = k.Turned ? xs : ys;
        ASSERT_EQ(r.XSize(), w);
        ASSERT_EQ(r.YSize(), h);
        ASSERT_EQ(r.ZSize(), zs);
        ASSERT_EQ(r.TSize(), ts);
        ASSERT_EQ(r.ChannelCount(), ch);
        for (std::int32_t f = 0; f < zs * ts; ++f)
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x)
                    for (std::int32_t c = 0; c < ch; ++c) {
                        const auto [sx, sy] = k.From(x, y);
                        ASSERT_EQ(r.DataAs<std::int16_t>()[at(c, x, y, f, w, h)], -(f * 1000 + sy * 100 + sx * 10 + c))
                            << x << "," << y << " frame " << f << " channel " << c;
                    }
        undo->ExecuteUndo();
        EXPECT_EQ(HostileBytes(d->Image()), before);
    }
}
}  // namespace
