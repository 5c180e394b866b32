/*
 * A region is kept as a flat list of pixel runs, with an optional block holding the image pixels
 * under them, and the code here allocates, moves, clips, joins and labels it. The pixel count
 * links the two: IndexChords derives it from the run lengths, and the pixel block's allocation,
 * size and view all rest on it, so indexing comes before AllocRleBuffer. Edits that alter which
 * pixels the runs cover free the pixel block and index again, while plain offsets keep it. Merge
 * needs the list in t, z, y order and turns runs that touch in neighbouring rows into numbered
 * objects.
 */
#include "core/ChordDefs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/MemoryUtils.h"

namespace {

// 32-bit sums that wrap instead of overflowing (offsets are the caller's).
std::int32_t AddWrap(std::int32_t a, std::int32_t b) {
    // Unsigned addition is modulo 2^32, so 2147483647 + 1 gives -2147483648 rather than undefined
    // behaviour. An offset that wraps is still undone exactly by adding its negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The smallest 32-bit value has no positive counterpart and maps to itself.
std::int32_t NegWrap(std::int32_t a) { return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a)); }

// Saturates where AddWrap wraps: an exclusive edge of 2147483648, from x2 = 2147483647, becomes
// 2147483647 and not a negative number.
std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Right and Bottom are exclusive, so equal edges already mean no pixels.
bool IsEmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Merge joins runs only within one z and t, so objects never span planes or time points.
bool SamePlane(const TChord& a, const TChord& b) { return a.z == b.z && a.t == b.t; }

}  // namespace

// ---- construction and memory ----------------------------------------------------

TChordTable TChordTable::Create(PChordArray buffer, std::int64_t nChords, bool scan) {
    // The list is adopted, not copied, and the pixel count stays 0 until IndexChords runs.
    TChordTable t;
    t.fChords = buffer;
    t.fChordCount = nChords;
    t.fScanned = scan;
    return t;
}

// With freeOld false the old list is left alone and another holder must free it; the pixel block
// is freed in either case.
void TChordTable::SetBuffer(PChordArray buffer, std::int64_t nChords, bool freeOld) {
    if (freeOld) {
        void* p = fChords;
        FreeBlock(p);
    }
    fChords = nullptr;
    if (!buffer) {
        FreeRleData();
        SetNull();
        return;
    }
    fChords = buffer;
    fChordCount = nChords;
    FreeRleData();  // made for the old chords
    // FreeRleData leaves the pixel count standing, so it still tells here whether the old list had
    // been indexed. A table that never was stays that way.
    if (fPixelCount != 0) IndexChords(true);
}

PChordArray TChordTable::AllocChordArray(std::int64_t nChords) {
    // Resets Scanned, OrigSize and Offset too, so callers set those after this call, not before.
    FreeAndNull();
    SetChordCount(nChords);
    return fChords;
}

// Does not touch the Index fields, the pixel count or the pixel block; a caller that changes the
// number of runs has to bring them up to date, as ClipToRect does.
void TChordTable::SetChordCount(std::int64_t n) {
    if (n < 0) n = 0;
    void* p = fChords;
    ReallocBlock(p, SatMul(n, std::int64_t(sizeof(TChord))));
    fChords = static_cast<PChordArray>(p);
    fChordCount = n;
}

// The pixel count must have been set before, normally by IndexChords. With freeOld false the
// former block is dropped without being freed, so it needs another holder.
void TChordTable::AllocRleBuffer(TDataType aType, std::int32_t nChannels, std::int64_t zs, std::int64_t ts,
                                 bool freeOld) {
    if (aType == dtNull || nChannels <= 0 || zs <= 0 || ts <= 0 || fPixelCount <= 0) return;
    const std::int64_t size = SatMul(SatMul(DataTypeBytes(aType, fPixelCount, nChannels), zs), ts);
    // Allocating before freeing costs memory for both blocks at once, but a failure then leaves
    // the old pixels and their description intact.
    void* block = size > 0 ? AllocBlock(size) : nullptr;  // raises with the table unchanged
    if (freeOld) FreeRleData();
    fRleData = block;
    if (!block) {
        fRleType = dtNull;
        fRleChannels = fZSize = fTSize = 0;
        return;
    }
    fRleType = aType;
    fRleChannels = nChannels;
    fZSize = zs;
    fTSize = ts;
}

// The block must match the pixel count, type, channels and frames, since RleDataSize computes its
// length from these fields and nothing is compared here. With freeOld true, buffer must not be the
// block already held, which is freed first.
void TChordTable::SetRleBuffer(void* buffer, TDataType aType, std::int32_t nChannels, std::int64_t zs,
                               std::int64_t ts, bool freeOld) {
    if (freeOld) FreeRleData();
    fRleData = buffer;
    fRleType = aType;
    fRleChannels = nChannels;
    fZSize = zs;
    fTSize = ts;
}

void TChordTable::FreeChordData() {
    void* p = fChords;
    FreeBlock(p);
    fChords = nullptr;
    fChordCount = 0;
    fPixelCount = 0;
}

// Keeps the pixel count, which belongs to the runs and not to this block; ClipToRect and SetBuffer
// depend on that.
void TChordTable::FreeRleData() {
    FreeBlock(fRleData);
    fRleType = dtNull;
    fRleChannels = fZSize = fTSize = 0;
}

// Scanned, OrigSize, Offset and the object count survive; FreeAndNull clears these as well.
void TChordTable::FreeData() {
    FreeRleData();
    FreeChordData();
}

void TChordTable::FreeAndNull() {
    FreeData();
    SetNull();
}

TChordTable TChordTable::DupCopy() const {
    if (IsNull()) return Null();
    TChordTable d = *this;
    const bool rle = HasRleData();
    // The record copy still points at this table's pixels. Clearing the pointer first means that d
    // never holds them if an allocation below fails.
    d.fRleData = nullptr;
    if (!rle) {
        d.fRleType = dtNull;
        d.fRleChannels = d.fZSize = d.fTSize = 0;
    }
    d.fChords = static_cast<PChordArray>(AllocBlock(DataSize()));
    std::memcpy(d.fChords, fChords, static_cast<std::size_t>(DataSize()));
    if (rle) {
        try {
            d.fRleData = AllocBlock(RleDataSize());
        } catch (...) {
            // Frees only the new run list; the source table is untouched.
            d.FreeChordData();
            throw;
        }
        std::memcpy(d.fRleData, fRleData, static_cast<std::size_t>(RleDataSize()));
    }
    return d;
}

// ---- queries -----------------------------------------------------------------------

std::int64_t TChordTable::RleDataSize() const {
    // The range test makes the narrowing cast below exact.
    if (fRleChannels <= 0 || fRleChannels > INT32_MAX) return 0;
    return SatMul(SatMul(DataTypeBytes(fRleType, fPixelCount, std::int32_t(fRleChannels)), fZSize), fTSize);
}

bool TChordTable::HasRleData() const {
    return !IsNull() && fPixelCount > 0 && fRleType != dtNull && fRleData != nullptr;
}

TArray TChordTable::ChordArray() const {
    if (IsNull() || fChordCount > INT32_MAX) return TArray::Null();
    // The view shares the run list's memory, one row of seven numbers per run, so it must not
    // outlive the list and writing to it changes the runs.
    return TArray::CreatePseudo(dtInt32, 1, ChordFieldCount, std::int32_t(fChordCount), 1, 1, fChords);
}

TArray TChordTable::RleArray() const {
    if (fPixelCount <= 0 || fRleType == dtNull || !fRleData || fRleChannels <= 0) return TArray::Null();
    if (fPixelCount > INT32_MAX || fRleChannels > INT32_MAX || fZSize > INT32_MAX || fTSize > INT32_MAX)
        return TArray::Null();
    // Each frame is a single row of PixelCount pixels, and a run's pixels start at column Index.
    // The view shares the pixel block.
    return TArray::CreatePseudo(fRleType, std::int32_t(fRleChannels), std::int32_t(fPixelCount), 1,
                                std::int32_t(fZSize), std::int32_t(fTSize), fRleData);
}

TPoint TChordTable::RleFrames() const {
    if (fScanned) return {Clamp32(fZSize), Clamp32(fTSize)};
    // With ZSize 1, TSize 1 and a run at z = 3, t = 0 the result is (4, 1).
    std::int64_t zs = fZSize, ts = fTSize;
    for (std::int64_t i = 0; i < fChordCount && fChords; ++i) {
        zs = std::max<std::int64_t>(zs, std::int64_t(fChords[i].z) + 1);
        ts = std::max<std::int64_t>(ts, std::int64_t(fChords[i].t) + 1);
    }
    return {Clamp32(zs), Clamp32(ts)};
}

TRect TChordTable::Boundary() const {
    // Sums are kept in 64 bits so that adding 1 to the largest coordinate cannot overflow before
    // the clamp.
    std::int64_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    if (IsNull()) return {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (std::int64_t i = 0; i < fChordCount; ++i) {
        const TChord& c = fChords[i];
        left = std::min<std::int64_t>(left, c.x1);
        top = std::min<std::int64_t>(top, c.y);
        right = std::max<std::int64_t>(right, std::int64_t(c.x2) + 1);
        bottom = std::max<std::int64_t>(bottom, std::int64_t(c.y) + 1);
    }
    return {Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
}

// An empty table counts as enclosed by every rectangle, even an empty one, because it is tested
// first.
bool TChordTable::EnclosedBy(const TRect& r) const {
    // the union of Boundary and r equals r
    if (IsNull()) return true;
    const TRect b = Boundary();
    if (IsEmptyRect(r)) return false;
    return b.Left >= r.Left && b.Top >= r.Top && b.Right <= r.Right && b.Bottom <= r.Bottom;
}

// Compares bounding boxes only, so true does not prove that a run has pixels in r. A box whose
// last column is 9 has Right = 10 and still meets a rectangle with Left = 10.
bool TChordTable::Intersects(const TRect& r) const {
    if (IsNull()) return false;
    const TRect b = Boundary();
    return b.Left <= r.Right && r.Left <= b.Right && b.Top <= r.Bottom && r.Top <= b.Bottom;
}

// ---- editing -------------------------------------------------------------------------

void TChordTable::OffsetChords(std::int32_t xOfs, std::int32_t yOfs) {
    if (xOfs == 0 && yOfs == 0) return;
    for (std::int64_t i = 0; i < fChordCount && fChords; ++i) {
        TChord& c = fChords[i];
        c.x1 = AddWrap(c.x1, xOfs);
        c.x2 = AddWrap(c.x2, xOfs);
        c.y = AddWrap(c.y, yOfs);
    }
    // Gathers the reverse of each move. Moving x1 from 10 by 5 gives 15 and an offset of -5;
    // ConvertToAbsolute then adds -5, which restores 10 and brings the offset back to 0.
    fOffset.x = AddWrap(fOffset.x, NegWrap(xOfs));
    fOffset.y = AddWrap(fOffset.y, NegWrap(yOfs));
}

void TChordTable::ConvertToRelative() {
    if (IsNull()) return;
    const TRect b = Boundary();
    OffsetChords(NegWrap(b.Left), NegWrap(b.Top));
}

void TChordTable::ConvertToAbsolute() { OffsetChords(fOffset); }

// Both moves are recorded in the offset, so ConvertToAbsolute still leads back to the original
// place.
void TChordTable::MoveOriginTo(TPoint pt) {
    ConvertToRelative();
    OffsetChords(pt);
}

void TChordTable::ClipToRect(const TRect& r) {
    if (IsNull()) return;
    if (IsEmptyRect(r)) {
        FreeData();
        return;
    }
    const bool hadPixelCount = fPixelCount != 0;
    bool changed = false;
    std::int64_t kept = 0;
    // Kept runs are packed towards the front of the same list. This is sound because kept never
    // exceeds i, so no unread run is overwritten, and the order Merge needs is preserved.
    for (std::int64_t i = 0; i < fChordCount; ++i) {
        TChord c = fChords[i];
        if (c.y < r.Top || c.y >= r.Bottom || c.x1 >= r.Right || c.x2 < r.Left) c.Id = -1;
        if (c.Id < 0) {
            changed = true;
            continue;
        }
        if (c.x1 < r.Left) {
            c.x1 = r.Left;
            changed = true;
        }
        // Right is exclusive while x2 is inclusive. With Left = 10 and Right = 20 a run 5 .. 25
        // becomes 10 .. 19, shrinking from 21 pixels to 10.
        if (c.x2 > r.Right - 1) {
            c.x2 = r.Right - 1;
            changed = true;
        }
        fChords[kept++] = c;
    }
    if (kept < fChordCount) SetChordCount(kept);
    // Shortened chords no longer line up with the pixel buffer either.
    if (changed) FreeRleData();
    if (hadPixelCount) IndexChords(true);
}

// The runs are added at the end without sorting; for a later Merge the caller must append in t, z,
// y order. Other record copies that shared the old list must not use it after success.
bool TChordTable::AppendChords(const TChordTable& src) {
    if (src.IsNull() || src.fScanned != fScanned || src.fRleData || fRleData) return false;
    const std::int64_t own = fChords ? std::max<std::int64_t>(fChordCount, 0) : 0;
    const std::int64_t total = own + src.fChordCount;
    // a new block, filled before the old one goes: src may share it
    auto* block = static_cast<PChordArray>(AllocBlock(SatMul(total, std::int64_t(sizeof(TChord)))));
    if (own) std::memcpy(block, fChords, static_cast<std::size_t>(own) * sizeof(TChord));
    std::memcpy(block + own, src.fChords, static_cast<std::size_t>(src.fChordCount) * sizeof(TChord));
    void* old = fChords;
    FreeBlock(old);
    // Replaced only after both copies are done, so appending a table to itself works and doubles
    // its list.
    fChords = block;
    fChordCount = total;
    IndexChords(true);
    fObjectCount = 0;
    fZSize = 0;
    fTSize = 0;
    return true;
}

// Lengths 3, 5 and 2 give Index 0, 3 and 8 and a pixel count of 10.
void TChordTable::IndexChords(bool replace) {
    if (!replace && fPixelCount != 0) return;
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < fChordCount && fChords; ++i) {
        fChords[i].Index = static_cast<std::int32_t>(total);
        total += fChords[i].Length();
    }
    fPixelCount = total;
}

// Overwrites every Id, including negative marks that ClipToRect would have acted on. Runs must be
// in t, z, y order, as only the row directly before is searched.
void TChordTable::Merge() {
    if (IsNull()) {
        fObjectCount = 0;
        return;
    }
    // Provisional labels go into the chords' Id; joined labels are merged in
    // a union-find table over the labels (a root is the smallest label of its
    // set). Each chord is compared only with the touching chords of the row
    // before it, so the work stays near-linear in the number of chords.
    std::vector<std::int32_t> parent{0};
    parent.reserve(static_cast<std::size_t>(std::min<std::int64_t>(fChordCount, 1 << 20)) + 1);
    auto find = [&parent](std::int32_t x) {
        while (parent[x] != x) {
            // Shortens the path while walking it, which keeps later lookups quick.
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    auto byX = [this](std::int64_t a, std::int64_t b) { return fChords[a].x1 < fChords[b].x1; };
    // The previous row: chords prevFirst .. prevEnd - 1, adjacent to the
    // current row in the same plane; when its chords are not in x order,
    // prevOrder holds their indexes sorted by x1.
    std::int64_t rowFirst = 0, prevFirst = 0, prevEnd = 0;
    std::vector<std::int64_t> prevOrder;
    bool prevSorted = true;
    // The k-th chord of the previous row in x order.
    auto Prev = [&](std::int64_t k) -> const TChord& {
        return fChords[prevSorted ? prevFirst + k : prevOrder[static_cast<std::size_t>(k)]];
    };
    std::int64_t cursor = 0;
    for (std::int64_t i = 0; i < fChordCount; ++i) {
        TChord& c = fChords[i];
        auto before = [&c](const TChord& p) { return std::int64_t(p.x2) + 1 < c.x1; };
        auto reaches = [&c](const TChord& p) { return std::int64_t(p.x1) - 1 <= c.x2; };
        if (i > 0) {
            const TChord& first = fChords[rowFirst];
            if (!SamePlane(c, first)) {
                // The first run of a new plane has no row above it, so the range of the previous
                // row is emptied.
                prevFirst = prevEnd = i;
                prevSorted = true;
                rowFirst = i;
            } else if (c.y != first.y) {
                if (std::int64_t(c.y) - 1 == first.y) {
                    prevFirst = rowFirst;
                    prevEnd = i;
                    // Rows are usually expected in x order, and then no index list is needed; the
                    // runs themselves are never moved, as their place decides the object numbers.
                    prevSorted = std::is_sorted(fChords + prevFirst, fChords + prevEnd,
                                                [](const TChord& a, const TChord& b) { return a.x1 < b.x1; });
                    if (!prevSorted) {
                        prevOrder.resize(static_cast<std::size_t>(prevEnd - prevFirst));
                        for (std::int64_t k = prevFirst; k < prevEnd; ++k) prevOrder[k - prevFirst] = k;
                        std::sort(prevOrder.begin(), prevOrder.end(), byX);
                    }
                } else {
                    prevFirst = prevEnd = i;  // an empty row lies between
                    prevSorted = true;
                }
                rowFirst = i;
            }
        }
        // Chords of the previous row that touch c, diagonals included:
        // p.x2 + 1 >= c.x1 and p.x1 - 1 <= c.x2. Chords of a row do not
        // overlap, so in x order x2 rises with x1: the first candidate is at
        // or after the cursor of the chord before c in its row, when c lies
        // further right, and is found by bisection otherwise.
        const std::int64_t prevCount = prevEnd - prevFirst;
        // A new row starts its search at the left end of the row above.
        if (rowFirst == i) {
            cursor = 0;
        } else if (c.x1 < fChords[i - 1].x1) {
            std::int64_t hi = prevCount;
            cursor = 0;
            while (cursor < hi) {
                const std::int64_t mid = cursor + (hi - cursor) / 2;
                if (before(Prev(mid))) cursor = mid + 1;
                else hi = mid;
            }
        }
        while (cursor < prevCount && before(Prev(cursor))) ++cursor;
        std::int32_t m = 0;  // smallest root among the touching chords
        // Runs 0 .. 1 and 4 .. 5 in one row get labels 1 and 2. A run 1 .. 4 below touches both: m
        // becomes 1, then root 2 is attached to 1, and all three end up as one object.
        for (std::int64_t k = cursor; k < prevCount && reaches(Prev(k)); ++k) {
            const std::int32_t r = find(Prev(k).Id);
            if (m == 0 || r == m) {
                m = r;
            } else if (r < m) {
                parent[m] = r;
                m = r;
            } else {
                parent[r] = m;
            }
        }
        if (m == 0) {
            m = static_cast<std::int32_t>(parent.size());
            parent.push_back(m);
        }
        c.Id = m;
    }
    // Objects numbered in the order of their first chord, without gaps.
    std::vector<std::int32_t> number(parent.size(), 0);
    std::int32_t count = 0;
    // A second pass is needed because labels may be joined after they were given out. Roots 1 and
    // 3, for instance, become objects 1 and 2.
    for (std::int64_t i = 0; i < fChordCount; ++i) {
        std::int32_t& n = number[static_cast<std::size_t>(find(fChords[i].Id))];
        if (n == 0) n = ++count;
        fChords[i].Id = n;
    }
    fObjectCount = count;
}

// Clears negative marks too, so runs marked for dropping are kept by a later ClipToRect if they
// lie inside its rectangle.
void TChordTable::Unmerge() {
    for (std::int64_t i = 0; i < fChordCount && fChords; ++i) fChords[i].Id = 0;
    fObjectCount = 0;
}
