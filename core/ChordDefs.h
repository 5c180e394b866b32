#pragma once
// Chord tables: a region of interest, a mask or a set of objects as a list of
// horizontal runs of pixels (chords), each tagged with its row, plane, time
// point, object identifier and offset in a packed pixel list; optionally with a
// run-length pixel buffer holding the image pixels under the chords for every
// frame.
//
// Chords are ordered by t, then z, then y (all chords of a row together, the
// rows of a plane in increasing y); chords of one row do not overlap. No
// operation checks chords against an image: callers clip first.
//
// Ownership follows TArray: the table owns its chord list and pixel buffer,
// copies of the record share both, and exactly one holder frees them
// (FreeData / FreeAndNull). DupCopy makes an independent copy.

#include <cstdint>
#include <type_traits>

#include "core/ArrayDefs.h"
#include "core/TypeDefs.h"

// One run: columns x1 .. x2 (inclusive) of row y in plane z at time t.
struct TChord {
    std::int32_t x1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::int32_t t = 0;
    std::int32_t Id = 0;     // object: 0 unlabelled, 1 .. n after Merge; negative: dropped by ClipToRect
    std::int32_t Index = 0;  // offset of the first pixel in the packed pixel list (IndexChords)
    std::int64_t Length() const { return std::int64_t(x2) - x1 + 1; }
    bool operator==(const TChord&) const = default;
};
static_assert(sizeof(TChord) == 28 && std::is_trivially_copyable_v<TChord>);
// The fields of a chord as they lie in a 7 × n dtInt32 array.
constexpr std::int32_t ChordFieldCount = 7;

using TChordArray = TChord*;
using PChordArray = TChord*;

class TChordTable {
public:
    // Construction and memory
    // A table over an existing chord list; all other fields zero.
    static TChordTable Create(PChordArray buffer, std::int64_t nChords, bool scan);
    static TChordTable Null() { return TChordTable(); }
    void SetNull() { *this = TChordTable(); }  // frees nothing

    // Frees the old chord list first when freeOld, then adopts `buffer`. A nil
    // buffer empties the whole table (the pixel buffer is freed). A pixel buffer
    // made for the old chords is freed, as it no longer lines up. A table that
    // had a pixel count is re-indexed.
    void SetBuffer(PChordArray buffer, std::int64_t nChords, bool freeOld);
    // Frees and clears the table, then allocates nChords zeroed chords.
    PChordArray AllocChordArray(std::int64_t nChords);
    // Resizes the chord list to n chords (new ones zeroed) and sets the count.
    void SetChordCount(std::int64_t n);
    // Allocates the pixel buffer for the chords' pixels in zs × ts frames of
    // aType with nChannels channels; nothing when any is 0 or the table has no
    // pixel count. Raises EOutOfMemory with the table unchanged.
    void AllocRleBuffer(TDataType aType, std::int32_t nChannels, std::int64_t zs, std::int64_t ts, bool freeOld);
    // Adopts `buffer` as the pixel buffer without copying.
    void SetRleBuffer(void* buffer, TDataType aType, std::int32_t nChannels, std::int64_t zs, std::int64_t ts,
                      bool freeOld);
    void FreeChordData();  // also zeroes the pixel count
    void FreeRleData();
    void FreeData();
    void FreeAndNull();
    // An independent copy; Null for an empty table. Raises EOutOfMemory (and
    // leaves nothing allocated) when the chords or pixels cannot be copied.
    TChordTable DupCopy() const;

    // Fields
    PChordArray Chords() const { return fChords; }
    std::int64_t ChordCount() const { return fChordCount; }
    // No bounds test.
    TChord& Chord(std::int64_t i) const { return fChords[i]; }
    TPoint OrigSize() const { return fOrigSize; }
    void SetOrigSize(TPoint size) { fOrigSize = size; }
    TPoint Offset() const { return fOffset; }
    // Sets the kept offset only; the chords do not move.
    void SetOffset(TPoint offset) { fOffset = offset; }
    bool Scanned() const { return fScanned; }
    void SetScanned(bool scanned) { fScanned = scanned; }
    std::int64_t PixelCount() const { return fPixelCount; }
    std::int64_t ObjectCount() const { return fObjectCount; }
    // Plain field setters for readers of stored tables; nothing is checked or
    // recomputed.
    void SetPixelCount(std::int64_t n) { fPixelCount = n; }
    void SetObjectCount(std::int64_t n) { fObjectCount = n; }
    void SetZSize(std::int64_t zs) { fZSize = zs; }
    void SetTSize(std::int64_t ts) { fTSize = ts; }
    TDataType RleType() const { return fRleType; }
    std::int64_t RleChannels() const { return fRleChannels; }
    std::int64_t ZSize() const { return fZSize; }
    std::int64_t TSize() const { return fTSize; }
    void* RleData() const { return fRleData; }

    // Queries
    std::int64_t DataSize() const { return fChordCount * std::int64_t(sizeof(TChord)); }
    std::int64_t RleDataSize() const;
    bool IsNull() const { return fChords == nullptr || fChordCount <= 0; }
    bool IsMerged() const { return fObjectCount > 0; }
    bool HasRleData() const;
    // The chords as a 7 × n dtInt32 view (Null for an empty table).
    TArray ChordArray() const;
    // The pixel buffer as a view of (PixelCount, 1, ZSize, TSize); Null unless
    // pixel count, type, buffer and channels are all present.
    TArray RleArray() const;
    // Frames the pixel buffer needs: (ZSize, TSize) for a scanned table, else
    // also at least the largest chord z + 1 and t + 1.
    TPoint RleFrames() const;
    // Bounding rectangle, right and bottom exclusive. Empty table: left and top
    // at the largest, right and bottom at the smallest 32-bit value.
    TRect Boundary() const;
    bool EnclosedBy(const TRect& r) const;
    // Touching edges count as intersecting.
    bool Intersects(const TRect& r) const;

    // Editing
    void OffsetChords(std::int32_t xOfs, std::int32_t yOfs);
    void OffsetChords(TPoint ofs) { OffsetChords(ofs.x, ofs.y); }
    void ConvertToRelative();  // the region starts at (0, 0)
    void ConvertToAbsolute();  // undoes every offset since Offset was last zero
    void MoveOriginTo(TPoint pt);
    // Drops chords outside `r` (and chords already marked with a negative Id),
    // clips the others to it. Whenever a chord changes, the pixel buffer is
    // freed (it no longer lines up); a table with a pixel count is re-indexed.
    // An empty `r` frees everything.
    void ClipToRect(const TRect& r);
    // Appends src's chords when src has chords, the same Scanned, and neither
    // table has a pixel buffer; re-indexes and clears the object count and the
    // frame counts. Otherwise returns false and changes nothing.
    bool AppendChords(const TChordTable& src);
    // Sets each chord's Index to the pixels before it and the pixel count to
    // the total; when `replace` is false, only a table without a pixel count.
    void IndexChords(bool replace);
    // Labels the chords into 8-connected objects 1 .. n, numbered in the order
    // of their first chord, and sets ObjectCount.
    void Merge();
    void Unmerge();

private:
    PChordArray fChords = nullptr;
    std::int64_t fChordCount = 0;
    TPoint fOrigSize;
    TPoint fOffset;
    bool fScanned = false;
    std::int64_t fPixelCount = 0;
    std::int64_t fObjectCount = 0;
    TDataType fRleType = dtNull;
    std::int64_t fRleChannels = 0;
    std::int64_t fZSize = 0;
    std::int64_t fTSize = 0;
    void* fRleData = nullptr;
};
static_assert(std::is_trivially_copyable_v<TChordTable>);
