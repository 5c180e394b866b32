#include "core/ChordData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../support/OwnedArray.h"

namespace {

// A 4 × 3 image with 2 planes; pixel value = 100 * z + 10 * y + x.
TArray Planes() {
    TArray a = TArray::Create(dtUInt16, 1, 4, 3, 2, 1);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) *reinterpret_cast<std::uint16_t*>(a.Address(x, y, z)) = 100 * z + 10 * y + x;
    return a;
}

std::vector<int> Pixels(const TChordTable& t) {
    TArray r = t.RleArray();
    std::vector<int> v;
    for (std::int64_t i = 0; i < r.PixelCount(); ++i) v.push_back(r.DataAs<std::uint16_t>()[i]);
    return v;
}

TEST(GetChordData, ScannedTableTakesEveryFrameAndClipsToTheImage) {
    TArray image = Planes();
    TChordTable t = TChordTable::Create(nullptr, 0, true);
    TChord* c = t.AllocChordArray(3);
    c[0] = {-2, 1, 0};  // cut at the left edge
    c[1] = {2, 9, 1};   // cut at the right edge
    c[2] = {0, 3, 7};   // below the image: dropped
    t.SetScanned(true);
    GetChordData(t, image);
    EXPECT_EQ(t.ChordCount(), 2);
    EXPECT_EQ(t.PixelCount(), 4);
    EXPECT_EQ(t.ZSize(), 2);
    EXPECT_EQ(t.OrigSize(), (TPoint{4, 3}));
    EXPECT_EQ(Pixels(t), (std::vector<int>{0, 1, 12, 13, 100, 101, 112, 113}));
    t.FreeData();
    image.FreeData();
}

TEST(GetChordData, UnscannedRunsTakeTheirOwnFrame) {
    TArray image = Planes();
    TChordTable t = TChordTable::Create(nullptr, 0, false);
    TChord* c = t.AllocChordArray(3);
    c[0] = {1, 2, 0, 0};
    c[1] = {0, 0, 2, 1};  // plane 1
    c[2] = {3, 3, 1, 5};  // no plane 5: skipped, stays zero
    GetChordData(t, image);
    EXPECT_EQ(t.ZSize(), 1);
    EXPECT_EQ(Pixels(t), (std::vector<int>{1, 2, 120, 0}));
    t.FreeData();

    TChordTable empty;
    GetChordData(empty, image);  // nothing
    EXPECT_EQ(empty.RleData(), nullptr);
    image.FreeData();
}


// A table that frees itself.
struct OwnedTable {
    TChordTable t;
    ~OwnedTable() { t.FreeData(); }
};

// A w × h × zs image of dtUInt16 with pixel value 1000 * z + 100 * y + x + 1.
TArray Ramp(int w, int h, int zs = 1) {
    TArray a = TArray::Create(dtUInt16, 1, w, h, zs);
    for (int z = 0; z < zs; ++z)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *reinterpret_cast<std::uint16_t*>(a.Address(x, y, z)) = 1000 * z + 100 * y + x + 1;
    return a;
}

int At(const TArray& a, int x, int y, int z = 0) { return *reinterpret_cast<std::uint16_t*>(a.Address(x, y, z)); }

TEST(PutChordData, LeftClippedRegionGoesBackToTheSameCoordinates) {
    Owned image(Ramp(6, 4));
    OwnedTable t;
    const TRect r[] = {{-3, 1, 3, 3}};
    RectsToChords(t.t, r);
    GetChordData(t.t, image.a);
    ASSERT_EQ(t.t.PixelCount(), 6);  // three pixels of two rows
    Owned larger(dtUInt16, 1, 10, 8);
    PutChordData(t.t, larger.a);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(At(larger.a, x, y), (y == 1 || y == 2) && x < 3 ? At(image.a, x, y) : 0) << x << "," << y;
    // a run hanging over the left and right edges of a smaller image is cut on both sides
    Owned narrow(dtUInt16, 1, 2, 2);
    PutChordData(t.t, narrow.a);
    EXPECT_EQ(At(narrow.a, 0, 1), At(image.a, 0, 1));
    EXPECT_EQ(At(narrow.a, 1, 1), At(image.a, 1, 1));
    EXPECT_EQ(At(narrow.a, 0, 0), 0);
}

TEST(PutChordData, ScannedFramesAndUnscannedRunsOutsideTheStack) {
    Owned three(Ramp(4, 4, 3));
    OwnedTable t;
    const TRect r[] = {{1, 1, 3, 2}};
    RectsToChords(t.t, r);
    GetChordData(t.t, three.a);
    EXPECT_EQ(t.t.ZSize(), 3);
    EXPECT_EQ(t.t.RleDataSize(), 3 * 2 * 2);  // three blocks of two pixels
    Owned two(dtUInt16, 1, 4, 4, 2);
    PutChordData(t.t, two.a);
    EXPECT_EQ(At(two.a, 1, 1, 0), 101 + 1);
    EXPECT_EQ(At(two.a, 2, 1, 1), 1102 + 1);

    // a run on plane 4 of an unscanned table: gathered from a 5-plane stack,
    // left alone by writing to and clearing a 3-plane one
    Owned five(Ramp(4, 4, 5));
    OwnedTable u;
    TChord* c = u.t.AllocChordArray(2);
    c[0] = {0, 1, 0, 1, 0};
    c[1] = {2, 3, 2, 4, 0};
    GetChordData(u.t, five.a);
    Owned dst(Ramp(4, 4, 3));
    const std::vector<std::uint8_t> before = dst.Bytes();
    for (int z = 0; z < 3; ++z) *reinterpret_cast<std::uint16_t*>(dst.a.Address(0, 0, z)) = 7;
    PutChordData(u.t, dst.a);
    EXPECT_EQ(At(dst.a, 0, 0, 1), At(five.a, 0, 0, 1));  // the run on plane 1 is written
    EXPECT_EQ(At(dst.a, 0, 0, 0), 7);
    ClearChordPixels(u.t, dst.a);
    EXPECT_EQ(At(dst.a, 1, 0, 1), 0);
    EXPECT_EQ(At(dst.a, 2, 2, 2), At(five.a, 2, 2, 2));  // no plane 4 anywhere here
    EXPECT_EQ(u.t.ZSize(), 1);
}

TEST(PutChordData, RefusesForeignTablesThatDoNotFit) {
    Owned image(Ramp(4, 4));
    OwnedTable t;
    const TRect r[] = {{0, 0, 4, 2}};
    RectsToChords(t.t, r);
    GetChordData(t.t, image.a);
    {
        Owned other(dtInt16, 1, 4, 4);  // another type
        PutChordData(t.t, other.a);
        EXPECT_EQ(other.Bytes(), std::vector<std::uint8_t>(32, 0));
    }
    // run data that a table from elsewhere claims but does not have
    Owned dst(dtUInt16, 1, 4, 4);
    t.t.Chord(1).Index = 5;  // the second row ends past the 8 pixels
    PutChordData(t.t, dst.a);
    t.t.Chord(1).Index = 4;
    t.t.SetZSize(0);  // no frame of run data
    PutChordData(t.t, dst.a);
    t.t.SetZSize(1);
    t.t.Chord(0).x2 = -1;  // a run right to left
    PutChordData(t.t, dst.a);
    EXPECT_EQ(dst.Bytes(), std::vector<std::uint8_t>(32, 0));
    t.t.Chord(0).x2 = 3;
    PutChordData(t.t, dst.a);
    EXPECT_EQ(At(dst.a, 3, 1), At(image.a, 3, 1));
}

TEST(ClearChordPixels, ClearsEveryFrameUnderAScannedTable) {
    Owned image(Ramp(5, 3, 2));
    OwnedTable t;
    CircleToChords(t.t, {1, 1}, {1, 2});  // a plus sign around (1, 1)
    ClearChordPixels(t.t, image.a);
    EXPECT_EQ(t.t.ZSize(), 2);
    for (int z = 0; z < 2; ++z) {
        EXPECT_EQ(At(image.a, 1, 1, z), 0);
        EXPECT_EQ(At(image.a, 0, 1, z), 0);
        EXPECT_EQ(At(image.a, 1, 0, z), 0);
        EXPECT_EQ(At(image.a, 0, 0, z), 1000 * z + 1);
        EXPECT_EQ(At(image.a, 3, 1, z), 1000 * z + 104);
    }
}

TEST(ExtractChordImage, RelativeAndAbsolute) {
    Owned image(Ramp(8, 6));
    OwnedTable t;
    const TRect r[] = {{2, 1, 4, 3}, {5, 2, 7, 4}};
    RectsToChords(t.t, r);
    GetChordData(t.t, image.a);
    Owned rel(ExtractChordImage(t.t, false));
    ASSERT_EQ(rel.a.XSize(), 5);
    ASSERT_EQ(rel.a.YSize(), 3);
    const int expected[3][5] = {{103, 104, 0, 0, 0}, {203, 204, 0, 206, 207}, {0, 0, 0, 306, 307}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(At(rel.a, x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(t.t.Boundary(), (TRect{0, 0, 5, 3}));  // the table keeps the moved runs

    Owned abs(ExtractChordImage(t.t, true));  // back at their places in the original size
    ASSERT_EQ(abs.a.XSize(), 8);
    EXPECT_EQ(At(abs.a, 2, 1), 103);
    EXPECT_EQ(At(abs.a, 6, 3), 307);
    EXPECT_EQ(At(abs.a, 0, 0), 0);

    // without an original size the region cannot sit at its places: relative
    t.t.SetOrigSize({0, 0});
    Owned noSize(ExtractChordImage(t.t, true));
    EXPECT_EQ(noSize.a.XSize(), 5);
    EXPECT_EQ(At(noSize.a, 4, 2), 307);

    OwnedTable bare;
    RectsToChords(bare.t, r);
    EXPECT_TRUE(ExtractChordImage(bare.t, false).IsNull());  // no run data
}

TEST(RectsToChords, OneRunPerRow) {
    OwnedTable t;
    const TRect r[] = {{1, 2, 4, 4}, {0, 5, 3, 5}, {5, 0, 5, 9}, {0, 9, 1, 10}};  // two empty ones
    RectsToChords(t.t, r);
    ASSERT_EQ(t.t.ChordCount(), 3);
    EXPECT_TRUE(t.t.Scanned());
    EXPECT_EQ(t.t.Chord(0), (TChord{1, 3, 2, 0, 0, 0, -1}));
    EXPECT_EQ(t.t.Chord(1), (TChord{1, 3, 3, 0, 0, 0, -1}));
    EXPECT_EQ(t.t.Chord(2), (TChord{0, 0, 9, 0, 0, 0, -1}));
    RectsToChords(t.t, {});
    EXPECT_TRUE(t.t.IsNull());
    EXPECT_FALSE(t.t.Scanned());
}

TEST(CircleToChords, HalfWidthsOfTheRows) {
    OwnedTable t;
    CircleToChords(t.t, {10, 20}, {12, 20});  // radius 2
    ASSERT_EQ(t.t.ChordCount(), 5);
    const int half[] = {0, 1, 2, 1, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.t.Chord(i).y, 18 + i);
        EXPECT_EQ(t.t.Chord(i).x1, 10 - half[i]);
        EXPECT_EQ(t.t.Chord(i).x2, 10 + half[i]);
    }
    CircleToChords(t.t, {3, 4}, {3, 4});
    ASSERT_EQ(t.t.ChordCount(), 1);
    EXPECT_EQ(t.t.Chord(0), (TChord{3, 3, 4, 0, 0, 0, -1}));
    CircleToChords(t.t, {0, 0}, {1, 2});  // sqrt 5 = 2.236: radius 2
    EXPECT_EQ(t.t.ChordCount(), 5);
    CircleToChords(t.t, {0, 0}, {3, 4});  // 5 exactly; row 3 has half-width 4
    EXPECT_EQ(t.t.Chord(8).x2, 4);
}

TEST(CopyArrayBlock, CopiesWhatFits) {
    Owned src(Ramp(100, 100));
    Owned dst(dtUInt16, 1, 128, 128);
    CopyArrayBlock(src.a, {0, 0, 100, 100}, dst.a, {90, 90}, 0, 0);
    int copied = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (At(dst.a, x, y) != 0) {
                ++copied;
                EXPECT_EQ(At(dst.a, x, y), At(src.a, x - 90, y - 90));
            }
    EXPECT_EQ(copied, 38 * 38);

    Owned fresh(dtUInt16, 1, 128, 128);
    const std::vector<std::uint8_t> zero = fresh.Bytes();
    Owned bytes(dtUInt8, 1, 100, 100);
    CopyArrayBlock(bytes.a, {0, 0, 10, 10}, fresh.a, {0, 0}, 0, 0);  // types differ
    CopyArrayBlock(src.a, {0, 0, 10, 10}, fresh.a, {-5, 0}, 0, 0);   // never before the buffer
    CopyArrayBlock(src.a, {0, 0, 10, 10}, fresh.a, {0, -1}, 0, 0);
    CopyArrayBlock(src.a, {0, 0, 10, 10}, fresh.a, {0, 0}, -1, 0);
    CopyArrayBlock(src.a, {0, 0, 10, 10}, fresh.a, {0, 0}, 0, -1);
    CopyArrayBlock(src.a, {0, 0, 10, 10}, fresh.a, {128, 0}, 0, 0);
    CopyArrayBlock(src.a, {200, 0, 300, 10}, fresh.a, {0, 0}, 0, 0);  // outside the source
    EXPECT_EQ(fresh.Bytes(), zero);

    // a source block cut at the source's edges; whole rows of a stack into its second plane
    CopyArrayBlock(src.a, {-10, 95, 3, 200}, fresh.a, {1, 2}, 0, 0);
    EXPECT_EQ(At(fresh.a, 1, 2), At(src.a, 0, 95));
    EXPECT_EQ(At(fresh.a, 3, 6), At(src.a, 2, 99));
    EXPECT_EQ(At(fresh.a, 4, 6), 0);
    Owned stack(Ramp(4, 3, 2));
    Owned into(dtUInt16, 1, 4, 3, 3);
    CopyArrayBlock(stack.a, {0, 0, 4, 3}, into.a, {0, 0}, 1, 0);
    EXPECT_EQ(At(into.a, 3, 2, 1), At(stack.a, 3, 2, 0));
    EXPECT_EQ(At(into.a, 3, 2, 2), At(stack.a, 3, 2, 1));
    EXPECT_EQ(At(into.a, 3, 2, 0), 0);
}

// Images larger than the caches take another path for long runs: runs of
// every start and length in a 16-bit image of 12 MB put back and clear exactly
// their pixels.
TEST(PutChordData, LargeImagesPutBackAndClearExactlyTheRuns) {
    constexpr int xs = 2048, ys = 3000;
    TArray image = TArray::Create(dtUInt16, 1, xs, ys);
    auto value = [](int x, int y) { return std::uint16_t(x * 7 + y * 13 + 1); };
    for (int y = 0; y < ys; ++y)
        for (int x = 0; x < xs; ++x) image.DataAs<std::uint16_t>()[std::int64_t(y) * xs + x] = value(x, y);
    TChordTable t = TChordTable::Create(nullptr, 0, true);
    TChord* c = t.AllocChordArray(ys);
    std::vector<int> x1(ys), x2(ys);
    for (int y = 0; y < ys; ++y) {
        x1[y] = y % 67;
        x2[y] = xs - 1 - (y * 5) % 53 - (y % 3 == 0 ? 1500 : 0);
        c[y] = {x1[y], x2[y], y};
    }
    GetChordData(t, image);
    ASSERT_GE(t.RleDataSize(), std::int64_t(8) << 20);
    auto inside = [&](int x, int y) { return x >= x1[y] && x <= x2[y]; };
    std::memset(image.Data(), 0, std::size_t(image.DataSize()));
    PutChordData(t, image);
    bool put = true;
    for (int y = 0; y < ys; ++y)
        for (int x = 0; x < xs; ++x)
            put = put && image.DataAs<std::uint16_t>()[std::int64_t(y) * xs + x] == (inside(x, y) ? value(x, y) : 0);
    EXPECT_TRUE(put);
    for (int y = 0; y < ys; ++y)
        for (int x = 0; x < xs; ++x) image.DataAs<std::uint16_t>()[std::int64_t(y) * xs + x] = value(x, y);
    ClearChordPixels(t, image);
    bool cleared = true;
    for (int y = 0; y < ys; ++y)
        for (int x = 0; x < xs; ++x)
            cleared = cleared && image.DataAs<std::uint16_t>()[std::int64_t(y) * xs + x] == (inside(x, y) ? 0 : value(x, y));
    EXPECT_TRUE(cleared);
    t.FreeData();
    image.FreeData();
}

}  // namespace
