#include "core/ChordData.h"

#include <gtest/gtest.h>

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

}  // namespace
