/*
 * Checks a chord table, which holds horizontal pixel runs and optionally a pixel buffer lined up
 * with them. Tests write chords as short C values, let Table turn them into a real table, run an
 * operation and compare the chords, counts and buffers read back. Labelling is checked twice: on
 * small masks with labels worked out by hand, and on random masks against the slow ReferenceMerge.
 * Order matters for pixel buffers: IndexChords must have counted the pixels before AllocRleBuffer
 * allocates anything. One test replaces the memory status source and has to put it back.
 */
#include "core/ChordDefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/MemoryUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemoryStatus.h"

namespace {

// Leaves out the Index field of TChord, which Table sets to 0; tests that need real indexes call
// IndexChords. The defaults let a row name just x1, x2 and y.
struct C {
    int x1, x2, y, z = 0, t = 0, Id = 0;
};

// A table owning a copy of the chords, freed at the end of the test.
struct Table {
    // The destructor frees this table, while copying a TChordTable shares its chord list. A plain
    // copy of T must therefore not be freed as well.
    TChordTable T;
    explicit Table(const std::vector<C>& chords, bool scanned = false) {
        T.AllocChordArray(std::int64_t(chords.size()));
        T.SetScanned(scanned);
        for (std::size_t i = 0; i < chords.size(); ++i) {
            const C& c = chords[i];
            T.Chord(std::int64_t(i)) = TChord{c.x1, c.x2, c.y, c.z, c.t, c.Id, 0};
        }
    }
    ~Table() { T.FreeAndNull(); }
    // Labels in list order, so a comparison also shows that an operation did not reorder the
    // chords.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (std::int64_t i = 0; i < T.ChordCount(); ++i) ids.push_back(T.Chord(i).Id);
        return ids;
    }
    // Flattens the chords to x1, x2 pairs: two chords 0..3 and 8..9 give {0, 3, 8, 9}.
    std::vector<int> Xs() const {
        std::vector<int> xs;
        for (std::int64_t i = 0; i < T.ChordCount(); ++i) {
            xs.push_back(T.Chord(i).x1);
            xs.push_back(T.Chord(i).x2);
        }
        return xs;
    }
};

// The labelling exactly as first designed: relabel every earlier chord of the
// plane on each join, then close the gaps in the numbering. Quadratic; the
// reference for small masks.
std::int64_t ReferenceMerge(std::vector<TChord>& ch) {
    // The highest label handed out so far. It runs on across planes, so two planes never share a
    // label.
    std::int32_t last = 0;
    std::size_t rowFirst = 0, planeFirst = 0;
    // Half-open index range of the row directly above the current one, or -1 when there is none.
    // It relies on chords sorted by t, z and y; the x order within a row is free.
    std::int64_t prevFirst = -1, prevEnd = -1;
    for (std::size_t i = 0; i < ch.size(); ++i) {
        TChord& c = ch[i];
        // A new plane or time point forgets the previous row, so nothing joins across z or t.
        if (i == 0 || c.t != ch[rowFirst].t || c.z != ch[rowFirst].z) {
            rowFirst = planeFirst = i;
            prevFirst = prevEnd = -1;
        } else if (c.y != ch[rowFirst].y) {
            // Only a row exactly one above can touch. After an empty row the range is cleared and
            // the next chords start new objects.
            if (c.y - 1 == ch[rowFirst].y) {
                prevFirst = std::int64_t(rowFirst);
                prevEnd = std::int64_t(i);
            } else {
                prevFirst = prevEnd = -1;
            }
            rowFirst = i;
        }
        std::vector<std::int32_t> touching;
        // Widening by one pixel on each side makes diagonal contact count: 10..12 touches 13..15
        // below it because 12 + 1 >= 13, but not 14..15.
        for (std::int64_t p = prevFirst; p >= 0 && p < prevEnd; ++p)
            if (ch[p].x2 + 1 >= c.x1 && ch[p].x1 - 1 <= c.x2) touching.push_back(ch[p].Id);
        if (touching.empty()) {
            c.Id = ++last;
            continue;
        }
        // The smallest label wins, and the others are replaced back to the start of the plane, not
        // just in the previous row, since an object may reach further up. A label listed twice in
        // touching does no harm: the second pass finds nothing left to change.
        const std::int32_t m = *std::min_element(touching.begin(), touching.end());
        c.Id = m;
        for (std::int32_t k : touching)
            if (k != m)
                for (std::size_t j = planeFirst; j < i; ++j)
                    if (ch[j].Id == k) ch[j].Id = m;
    }
    // Surviving labels first appear in rising order, so a label above next is one not met before.
    // It becomes the next free number in the rest of the list; earlier chords cannot carry it.
    std::int32_t next = 1;
    for (std::size_t i = 0; i < ch.size(); ++i) {
        if (ch[i].Id > next) {
            ++next;
            const std::int32_t id = ch[i].Id;
            if (id != next)
                for (std::size_t j = i; j < ch.size(); ++j)
                    if (ch[j].Id == id) ch[j].Id = next;
        }
    }
    // With the gaps closed, the highest label equals the number of objects; an empty list gives 0.
    std::int32_t most = 0;
    for (const TChord& c : ch) most = std::max(most, c.Id);
    return most;
}

TEST(ChordTable, MergeSmallMasks) {
    struct Row {
        const char* Name;
        std::vector<C> Chords;
        std::vector<int> Ids;
        std::int64_t Objects;
    };
    // In the gap case the first row gets 1, 2, 3. The chord 4..9 touches 2 and 3, so both become
    // 2, and the last chord, touching nothing, gets 4. Closing the gap turns that 4 into 3.
    const Row rows[] = {
        {"diagonal contact joins", {{10, 12, 5}, {13, 15, 6}}, {1, 1}, 1},
        {"one column apart stays apart", {{10, 12, 5}, {14, 15, 6}}, {1, 2}, 2},
        {"contact to the left", {{10, 12, 5}, {4, 9, 6}}, {1, 1}, 1},
        {"U shape ends as one", {{0, 1, 0}, {5, 6, 0}, {0, 1, 1}, {5, 6, 1}, {0, 6, 2}}, {1, 1, 1, 1, 1}, 1},
        {"an empty row separates", {{0, 3, 5}, {0, 3, 7}}, {1, 2}, 2},
        {"planes separate", {{0, 3, 0, 0}, {0, 3, 0, 1}}, {1, 2}, 2},
        {"time points separate", {{0, 3, 0, 0, 0}, {0, 3, 1, 0, 0}, {0, 3, 0, 0, 1}}, {1, 1, 2}, 2},
        {"numbering closes the gap of a merged label",
         {{0, 0, 0}, {5, 5, 0}, {9, 9, 0}, {4, 9, 1}, {0, 0, 2}},
         {1, 2, 2, 2, 3},
         3},
        {"chords of one row do not join directly", {{0, 3, 0}, {4, 6, 0}}, {1, 2}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        Table t(r.Chords);
        t.T.Merge();
        EXPECT_EQ(t.Ids(), r.Ids);
        EXPECT_EQ(t.T.ObjectCount(), r.Objects);
        EXPECT_TRUE(t.T.IsMerged());
        // Unmerge sets every label back to 0 and also clears the merged state.
        t.T.Unmerge();
        EXPECT_EQ(t.Ids(), std::vector<int>(r.Ids.size(), 0));
        EXPECT_FALSE(t.T.IsMerged());
    }
    TChordTable empty;
    empty.Merge();
    EXPECT_EQ(empty.ObjectCount(), 0);
}

// Random masks of several planes, with the chords of each row in shuffled
// order: the labels equal the reference labelling.
TEST(ChordTable, MergeMatchesTheReferenceOnRandomMasks) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const int w = 24, h = 16;
        // Steps through 0.25, 0.375, 0.5, 0.625 and 0.75, from scattered short runs to long ones
        // that join often.
        const double density = 0.25 + 0.5 * (round % 5) / 4.0;
        std::bernoulli_distribution on(density);
        std::vector<TChord> chords;
        // The nesting t, z, y produces the sort order that the labelling relies on.
        for (int t = 0; t < 2; ++t)
            for (int z = 0; z < 2; ++z)
                for (int y = 0; y < h; ++y) {
                    if (round % 3 == 0 && y % 5 == 4) continue;  // some empty rows
                    std::vector<TChord> row;
                    int x = 0;
                    while (x < w) {
                        if (!on(rng)) {
                            ++x;
                            continue;
                        }
                        // If the first draw of the inner loop fails, x has not moved and max keeps
                        // a one-pixel chord. The next chord may then start right beside it, as
                        // 5..5 and 6..6, which covers neighbours in one row that must not join
                        // directly.
                        int x1 = x;
                        while (x < w && on(rng)) ++x;
                        row.push_back(TChord{x1, std::max(x1, x - 1), y, z, t, 0, 0});
                        ++x;
                    }
                    std::shuffle(row.begin(), row.end(), rng);
                    chords.insert(chords.end(), row.begin(), row.end());
                }
        if (chords.empty()) continue;
        // Copied after the shuffle, because the list order decides which object gets which number.
        std::vector<TChord> expected = chords;
        const std::int64_t objects = ReferenceMerge(expected);

        TChordTable table;
        std::memcpy(table.AllocChordArray(std::int64_t(chords.size())), chords.data(), chords.size() * sizeof(TChord));
        table.Merge();
        ASSERT_EQ(table.ObjectCount(), objects) << "round " << round;
        for (std::size_t i = 0; i < chords.size(); ++i) ASSERT_EQ(table.Chord(std::int64_t(i)).Id, expected[i].Id) << i;
        table.FreeAndNull();
    }
}

TEST(ChordTable, ClipToRect) {
    struct Row {
        const char* Name;
        std::vector<C> Chords;
        TRect Rect;
        std::vector<int> Xs;  // x1, x2 of the survivors
        std::int64_t PixelCount;
    };
    // Right and Bottom are exclusive: with a rectangle ending at 10, a chord 10..12 is dropped and
    // 2..9 stays whole. In the case clipped at both sides, -5..3 becomes 0..3 and 8..20 becomes
    // 8..9, which leaves 4 + 2 = 6 pixels. A chord that arrives with Id -1 is dropped even though
    // it lies inside.
    const Row rows[] = {
        {"everything outside", {{0, 3, 0}, {10, 12, 1}}, {20, 0, 30, 5}, {}, 0},
        {"rows outside", {{0, 3, 0}, {0, 3, 5}, {0, 3, 9}}, {0, 1, 10, 9}, {0, 3}, 4},
        {"clipped at both sides", {{-5, 3, 0}, {8, 20, 0}}, {0, 0, 10, 1}, {0, 3, 8, 9}, 6},
        {"touching the right edge is outside", {{10, 12, 0}, {2, 9, 0}}, {0, 0, 10, 1}, {2, 9}, 8},
        {"already marked inside is dropped", {{0, 3, 0, 0, 0, -1}, {5, 6, 0}}, {0, 0, 10, 10}, {5, 6}, 2},
        {"empty rect frees all", {{0, 3, 0}}, {5, 5, 5, 9}, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        Table t(r.Chords);
        t.T.IndexChords(true);
        t.T.ClipToRect(r.Rect);
        EXPECT_EQ(t.Xs(), r.Xs);
        EXPECT_EQ(t.T.PixelCount(), r.PixelCount);
        // When no chord survives, the table must be null, not merely hold a count of zero.
        if (r.Xs.empty()) {
            EXPECT_TRUE(t.T.IsNull());
        }
    }
    TChordTable none;
    none.ClipToRect({0, 0, 1, 1});
    EXPECT_TRUE(none.IsNull());
}

// A pixel buffer made for the old chords is freed whenever a chord changes,
// also when chords are only shortened: it would no longer line up.
TEST(ChordTable, ClippingFreesAPixelBufferThatNoLongerLinesUp) {
    struct Row {
        const char* Name;
        TRect Rect;
        bool KeepsBuffer;
    };
    for (Row r : {Row{"nothing changes", {0, 0, 100, 100}, true}, Row{"a chord shortened", {2, 0, 100, 100}, false},
                  Row{"a chord dropped", {0, 0, 100, 6}, false}}) {
        SCOPED_TRACE(r.Name);
        Table t({{0, 3, 5}, {1, 4, 6}});
        // Without this pixel count AllocRleBuffer would do nothing, and there would be no buffer
        // to lose.
        t.T.IndexChords(true);
        t.T.AllocRleBuffer(dtUInt16, 1, 1, 1, true);
        ASSERT_TRUE(t.T.HasRleData());
        t.T.ClipToRect(r.Rect);
        EXPECT_EQ(t.T.HasRleData(), r.KeepsBuffer);
        EXPECT_EQ(t.T.RleArray().IsNull(), !r.KeepsBuffer);
    }
}

TEST(ChordTable, IndexingBoundaryAndOffsets) {
    Table t({{0, 2, 0}, {5, 5, 1}, {-1, 2, 3}});
    t.T.IndexChords(true);
    // Index is the position of a chord's first pixel in the pixel buffer, the sum of the lengths
    // before it. The lengths 3, 1 and 4 give 0, 3, 4 and a total of 8.
    EXPECT_EQ(t.T.Chord(0).Index, 0);
    EXPECT_EQ(t.T.Chord(1).Index, 3);
    EXPECT_EQ(t.T.Chord(2).Index, 4);
    EXPECT_EQ(t.T.PixelCount(), 8);
    // Editing a chord directly does not update the count. Only a forced IndexChords sees the new
    // length: 10 + 1 + 4 = 15.
    t.T.Chord(0).x2 = 9;
    t.T.IndexChords(false);  // has a pixel count: nothing
    EXPECT_EQ(t.T.PixelCount(), 8);
    t.T.IndexChords(true);
    EXPECT_EQ(t.T.PixelCount(), 15);

    Table one({{2, 5, 7}});
    // x2 is inclusive but the rectangle's right and bottom are not, so 2..5 in row 7 ends at 6 and
    // 8.
    EXPECT_EQ(one.T.Boundary(), (TRect{2, 7, 6, 8}));
    EXPECT_EQ(t.T.Boundary(), (TRect{-1, 0, 10, 4}));
    TChordTable empty;
    EXPECT_EQ(empty.Boundary().Left, INT32_MAX);
    EXPECT_EQ(empty.Boundary().Top, INT32_MAX);
    EXPECT_TRUE(empty.EnclosedBy({0, 0, 1, 1}));
    EXPECT_FALSE(empty.Intersects({0, 0, 1, 1}));

    EXPECT_TRUE(one.T.EnclosedBy({2, 7, 6, 8}));
    EXPECT_TRUE(one.T.EnclosedBy({0, 0, 10, 10}));
    EXPECT_FALSE(one.T.EnclosedBy({3, 0, 10, 10}));
    // Intersects also accepts rectangles that merely share an edge or corner, although no pixel is
    // common to both.
    EXPECT_TRUE(one.T.Intersects({6, 8, 9, 9}));  // touching corner
    EXPECT_FALSE(one.T.Intersects({7, 8, 9, 9}));

    one.T.OffsetChords(3, 4);
    one.T.OffsetChords(TPoint{-1, 0});
    EXPECT_EQ(one.T.Boundary(), (TRect{4, 11, 8, 12}));
    // Offset holds the move that leads back to the original place, so two shifts adding up to (2,
    // 4) leave (-2, -4).
    EXPECT_EQ(one.T.Offset(), (TPoint{-2, -4}));
    one.T.ConvertToAbsolute();
    EXPECT_EQ(one.T.Boundary(), (TRect{2, 7, 6, 8}));
    EXPECT_EQ(one.T.Offset(), (TPoint{0, 0}));
    one.T.ConvertToRelative();
    EXPECT_EQ(one.T.Boundary(), (TRect{0, 0, 4, 1}));
    // Moving the origin keeps the offset in step: from (2, 7) to (10, 20) the way back is (-8,
    // -13), which ConvertToAbsolute then applies.
    one.T.MoveOriginTo({10, 20});
    EXPECT_EQ(one.T.Boundary(), (TRect{10, 20, 14, 21}));
    one.T.ConvertToAbsolute();
    EXPECT_EQ(one.T.Boundary(), (TRect{2, 7, 6, 8}));
}

TEST(ChordTable, AppendChords) {
    struct Row {
        const char* Name;
        bool SrcScanned;
        bool SrcPixels, OwnPixels;
        bool SrcEmpty;
        bool Appended;
    };
    // Appending is refused if either side has a pixel buffer, if the scanned flags differ, or if
    // the source is empty.
    const Row rows[] = {
        {"plain", false, false, false, false, true},
        {"source with a pixel buffer", false, true, false, false, false},
        {"own pixel buffer", false, false, true, false, false},
        {"scanned differs", true, false, false, false, false},
        {"empty source", false, false, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        Table own({{0, 2, 0}});
        own.T.IndexChords(true);
        // Merged first, to show that a successful append drops the merged state while a refused
        // one keeps it.
        own.T.Merge();
        Table src(r.SrcEmpty ? std::vector<C>{} : std::vector<C>{{1, 4, 1}, {0, 0, 2}}, r.SrcScanned);
        src.T.IndexChords(true);
        if (r.SrcPixels) src.T.AllocRleBuffer(dtUInt8, 1, 1, 1, true);
        if (r.OwnPixels) own.T.AllocRleBuffer(dtUInt8, 1, 1, 1, true);
        EXPECT_EQ(own.T.AppendChords(src.T), r.Appended);
        EXPECT_EQ(own.T.ChordCount(), r.Appended ? 3 : 1);
        EXPECT_EQ(src.T.ChordCount(), r.SrcEmpty ? 0 : 2);
        EXPECT_EQ(own.T.PixelCount(), r.Appended ? 8 : 3);
        EXPECT_EQ(own.T.IsMerged(), !r.Appended);
        if (r.Appended) {
            // Appended chords are indexed behind the existing ones: 3 own pixels plus 4 of the
            // first appended chord give 7.
            EXPECT_EQ(own.T.Chord(2).Index, 7);
        }
    }
    // appending a copy that shares the table's own chord list
    Table t({{0, 2, 0}});
    // The source's chords must still be readable while the table's list grows. Afterwards alias
    // may point to a list that is gone, so it is neither used nor freed.
    TChordTable alias = t.T;
    EXPECT_TRUE(t.T.AppendChords(alias));
    EXPECT_EQ(t.Xs(), (std::vector<int>{0, 2, 0, 2}));
}

TEST(ChordTable, PixelBufferAndViews) {
    Table t({{0, 2, 0, 0, 0}, {1, 1, 1, 0, 3}});
    // Two chords of seven 32-bit fields: 2 * 7 * 4 = 56 bytes.
    EXPECT_EQ(t.T.DataSize(), 56);
    TArray chords = t.T.ChordArray();
    EXPECT_EQ(chords.DataType(), dtInt32);
    EXPECT_EQ(chords.XSize(), 7);
    EXPECT_EQ(chords.YSize(), 2);
    // The view has one row per chord, so chord 1 starts at element 7; t is field 4, after x1, x2,
    // y and z.
    EXPECT_EQ(chords.DataAs<std::int32_t>()[7 + 4], 3);  // t of chord 1
    EXPECT_TRUE(TChordTable().ChordArray().IsNull());

    t.T.AllocRleBuffer(dtUInt16, 2, 2, 1, true);  // no pixel count yet: nothing
    EXPECT_FALSE(t.T.HasRleData());
    t.T.IndexChords(true);
    t.T.AllocRleBuffer(dtUInt16, 2, 0, 1, true);  // a zero frame count: nothing
    EXPECT_FALSE(t.T.HasRleData());
    t.T.AllocRleBuffer(dtUInt16, 2, 2, 3, true);
    ASSERT_TRUE(t.T.HasRleData());
    // 4 pixels of 4 bytes (two 16-bit channels), times 2 planes, times 3 time points: 96 bytes.
    EXPECT_EQ(t.T.RleDataSize(), 4 * 4 * 2 * 3);
    EXPECT_EQ(BlockSize(t.T.RleData()), t.T.RleDataSize());
    TArray rle = t.T.RleArray();
    EXPECT_EQ(rle.DataType(), dtUInt16);
    EXPECT_EQ(rle.ChannelCount(), 2);
    EXPECT_EQ(rle.XSize(), 4);
    EXPECT_EQ(rle.ZSize(), 2);
    EXPECT_EQ(rle.TSize(), 3);
    EXPECT_EQ(rle.Data(), t.T.RleData());

    EXPECT_EQ(t.T.RleFrames(), (TPoint{2, 4}));  // not scanned: chord t 3 needs 4 time points
    t.T.SetScanned(true);
    // A scanned table takes its frames from the buffer alone, so the chord's own t of 3 no longer
    // raises the count.
    EXPECT_EQ(t.T.RleFrames(), (TPoint{2, 3}));

    // an independent copy of chords and pixels
    rle.PutChannel(1, 3, 0, 1, 2, SInteger(7));
    // The array is a view on the table's own buffer, so the 7 written through it is part of what
    // gets copied. Position 3 is the single pixel of chord 1.
    TChordTable dup = t.T.DupCopy();
    EXPECT_NE(dup.Chords(), t.T.Chords());
    EXPECT_NE(dup.RleData(), t.T.RleData());
    EXPECT_EQ(dup.Chord(1), t.T.Chord(1));
    EXPECT_EQ(dup.RleArray().GetChannel(1, 3, 0, 1, 2).GetAsInteger(), 7);
    EXPECT_EQ(dup.PixelCount(), 4);
    EXPECT_TRUE(dup.Scanned());
    dup.FreeAndNull();
    EXPECT_TRUE(TChordTable().DupCopy().IsNull());

    // adopting new chords frees the pixel buffer made for the old ones
    auto* fresh = static_cast<PChordArray>(AllocBlock(sizeof(TChord)));
    fresh[0] = TChord{0, 9, 0, 0, 0, 0, 0};
    // The table takes over the block, so the test does not free it. The pixels are counted at
    // once: 0..9 gives 10 without a call to IndexChords.
    t.T.SetBuffer(fresh, 1, true);
    EXPECT_FALSE(t.T.HasRleData());
    EXPECT_EQ(t.T.PixelCount(), 10);
    t.T.SetBuffer(nullptr, 0, true);
    EXPECT_TRUE(t.T.IsNull());
    EXPECT_EQ(t.T.PixelCount(), 0);
}

TEST(ChordTable, ACopyThatCannotHoldThePixelsRaises) {
    Table t({{0, 999, 0}});
    t.T.IndexChords(true);
    // Allocated before the limit is lowered: 1000 pixels * 8 bytes * 100 planes.
    t.T.AllocRleBuffer(dtReal64, 1, 100, 1, true);  // 800 000 bytes
    ASSERT_TRUE(t.T.HasRleData());
    SetMemoryStatusSource([] { return TMemoryStatus{1 << 20, 1 << 19}; });  // limit about 470 000 bytes
    EXPECT_THROW(t.T.DupCopy(), EOutOfMemory);
    // and an allocation over the limit leaves the table as it was
    EXPECT_THROW(t.T.AllocRleBuffer(dtReal64, 1, 200, 1, true), EOutOfMemory);
    // The source is not tied to this table, so it has to be reset before later tests allocate.
    SetMemoryStatusSource(nullptr);
    EXPECT_TRUE(t.T.HasRleData());
    // Still 100, not the 200 asked for: the sizes must not change before the new block has been
    // obtained.
    EXPECT_EQ(t.T.ZSize(), 100);
}

TEST(ChordTable, ChordCountAndNull) {
    TChordTable t = TChordTable::Null();
    EXPECT_TRUE(t.IsNull());
    // Works on a null table too: it creates the list, and the new chords equal a default TChord.
    t.SetChordCount(3);
    EXPECT_EQ(t.ChordCount(), 3);
    EXPECT_FALSE(t.IsNull());
    EXPECT_EQ(t.Chord(2), TChord{});
    t.SetChordCount(1);
    EXPECT_EQ(t.ChordCount(), 1);
    t.FreeChordData();
    EXPECT_TRUE(t.IsNull());
    EXPECT_EQ(t.Chords(), nullptr);
    // A count without a list is ignored, but the scanned flag is kept.
    TChordTable over = TChordTable::Create(nullptr, 5, true);
    EXPECT_TRUE(over.IsNull());  // no list
    EXPECT_TRUE(over.Scanned());
}

}  // namespace
