#include "core/ChordData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/PastCaches.h"
#include "core/TypeUtils.h"

namespace {

std::int32_t Sat32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// Whether every run lies inside the run data the table describes: a frame or
// more, runs left to right, each within the block's pixel count.
bool RunDataCoversRuns(const TChordTable& Table) {
    if (Table.ZSize() < 1 || Table.TSize() < 1) return false;
    const std::int64_t pixels = Table.PixelCount();
    for (std::int64_t i = 0; i < Table.ChordCount(); ++i) {
        const TChord& c = Table.Chord(i);
        if (c.x2 < c.x1 || c.Index < 0 || c.Index + c.Length() > pixels) return false;
    }
    return true;
}

// The part of run c that lies in columns 0 .. xs - 1: the first column and the
// number of pixels, and how many were cut at the start. False when none is left
// or the row is outside 0 .. ys - 1.
bool ClipRun(const TChord& c, std::int32_t xs, std::int32_t ys, std::int32_t& x, std::int64_t& n, std::int64_t& skip) {
    if (c.y < 0 || c.y >= ys || c.x1 >= xs || c.x2 < 0) return false;
    x = std::max(c.x1, 0);
    skip = std::int64_t(x) - c.x1;
    n = std::int64_t(std::min(c.x2, xs - 1)) - x + 1;
    return n > 0;
}

// The runs of a table cut to Image's frame and indexed; false when none is left.
bool PrepareRuns(TChordTable& Table, const TArray& Image) {
    if (Table.IsNull() || Image.IsNullOrFree()) return false;
    Table.ClipToRect(Image.Rect());
    if (Table.IsNull()) return false;
    Table.IndexChords(false);
    return true;
}

// memcpy, with the whole lines of a long run written past the caches.
void CopyRun(std::uint8_t* d, const std::uint8_t* s, std::int64_t n, bool pastCaches) {
    if (pastCaches && n >= 1024) StreamBytes(d, s, n);
    else std::memcpy(d, s, std::size_t(n));
}

// memset to zero, with the whole lines of a long run written past the caches.
void ZeroRun(std::uint8_t* d, std::int64_t n, bool pastCaches) {
    if (pastCaches && n >= 1024) StreamZeros(d, n);
    else std::memset(d, 0, std::size_t(n));
}

// Orders the writes past the caches before any later one.
void EndRuns(bool pastCaches) {
    if (pastCaches) StreamFence();
}

// Writes of more bytes than the caches hold take the paths past them.
constexpr std::int64_t kPastCachesBytes = std::int64_t(8) << 20;

}  // namespace

void GetChordData(TChordTable& Table, const TArray& Image) {
    if (!PrepareRuns(Table, Image)) return;
    const bool scanned = Table.Scanned();
    const std::int32_t zs = scanned ? Image.ZSize() : 1, ts = scanned ? Image.TSize() : 1;
    Table.AllocRleBuffer(Image.DataType(), Image.ChannelCount(), zs, ts, true);
    Table.SetOrigSize({Image.XSize(), Image.YSize()});
    auto* data = static_cast<std::uint8_t*>(Table.RleData());
    if (!data) return;
    const std::int64_t pixelSize = Image.PixelSize();
    const std::int64_t block = Table.PixelCount() * pixelSize;
    for (std::int32_t t = 0; t < ts; ++t)
        for (std::int32_t z = 0; z < zs; ++z) {
            std::uint8_t* frame = data + (std::int64_t(t) * zs + z) * block;
            for (std::int64_t i = 0; i < Table.ChordCount(); ++i) {
                const TChord& c = Table.Chord(i);
                const std::int32_t cz = scanned ? z : c.z, ct = scanned ? t : c.t;
                if (cz < 0 || cz >= Image.ZSize() || ct < 0 || ct >= Image.TSize()) continue;
                std::memcpy(frame + c.Index * pixelSize, Image.Address(c.x1, c.y, cz, ct), c.Length() * pixelSize);
            }
        }
}

void PutChordData(const TChordTable& Table, TArray& Image) {
    if (Image.IsNullOrFree() || Table.IsNull() || Table.PixelCount() <= 0 || !Table.RleData()) return;
    if (Table.RleChannels() > INT32_MAX || !Image.SameMetaTypeAs(Table.RleType(), std::int32_t(Table.RleChannels())))
        return;
    if (!RunDataCoversRuns(Table)) return;
    const bool scanned = Table.Scanned();
    const std::int64_t pixelSize = Image.PixelSize();
    const std::int64_t block = Table.PixelCount() * pixelSize;
    const auto* data = static_cast<const std::uint8_t*>(Table.RleData());
    const std::int64_t zs = scanned ? std::min<std::int64_t>(Table.ZSize(), Image.ZSize()) : 1;
    const std::int64_t ts = scanned ? std::min<std::int64_t>(Table.TSize(), Image.TSize()) : 1;
    // more than the caches hold: long runs are written past them
    const bool pastCaches = block * zs * ts >= kPastCachesBytes;
    for (std::int64_t t = 0; t < ts; ++t)
        for (std::int64_t z = 0; z < zs; ++z) {
            const std::uint8_t* frame = data + (t * Table.ZSize() + z) * block;
            for (std::int64_t i = 0; i < Table.ChordCount(); ++i) {
                const TChord& c = Table.Chord(i);
                const std::int64_t cz = scanned ? z : c.z, ct = scanned ? t : c.t;
                if (cz < 0 || cz >= Image.ZSize() || ct < 0 || ct >= Image.TSize()) continue;
                std::int32_t x;
                std::int64_t n, skip;
                if (!ClipRun(c, Image.XSize(), Image.YSize(), x, n, skip)) continue;
                CopyRun(Image.Address(x, c.y, std::int32_t(cz), std::int32_t(ct)), frame + (c.Index + skip) * pixelSize,
                        n * pixelSize, pastCaches);
            }
        }
    EndRuns(pastCaches);
}

void ClearChordPixels(TChordTable& Table, TArray& Image) {
    if (!PrepareRuns(Table, Image)) return;
    const bool scanned = Table.Scanned();
    const std::int32_t zs = scanned ? Image.ZSize() : 1, ts = scanned ? Image.TSize() : 1;
    Table.SetZSize(zs);
    Table.SetTSize(ts);
    const std::int64_t pixelSize = Image.PixelSize();
    const bool pastCaches = Table.PixelCount() * pixelSize * zs * ts >= kPastCachesBytes;
    for (std::int32_t t = 0; t < ts; ++t)
        for (std::int32_t z = 0; z < zs; ++z)
            for (std::int64_t i = 0; i < Table.ChordCount(); ++i) {
                const TChord& c = Table.Chord(i);
                const std::int32_t cz = scanned ? z : c.z, ct = scanned ? t : c.t;
                if (cz < 0 || cz >= Image.ZSize() || ct < 0 || ct >= Image.TSize()) continue;
                ZeroRun(Image.Address(c.x1, c.y, cz, ct), c.Length() * pixelSize, pastCaches);
            }
    EndRuns(pastCaches);
}

TArray ExtractChordImage(TChordTable& Table, bool Absolute) {
    if (Table.IsNull() || !Table.HasRleData()) return TArray::Null();
    const TRect b = Table.Boundary();
    std::int64_t w = std::int64_t(b.Right) - b.Left, h = std::int64_t(b.Bottom) - b.Top;
    const TPoint orig = Table.OrigSize();
    // Without an original size the absolute places fit no array: the region
    // is extracted relative to its bounding box instead.
    if (Absolute && orig.x > 0 && orig.y > 0) {
        Table.ConvertToAbsolute();
        w = orig.x;
        h = orig.y;
    } else {
        Table.ConvertToRelative();
    }
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX || Table.ZSize() > INT32_MAX || Table.TSize() > INT32_MAX ||
        Table.RleChannels() > INT32_MAX)
        return TArray::Null();
    TArray a = TArray::Create(Table.RleType(), std::int32_t(Table.RleChannels()), std::int32_t(w), std::int32_t(h),
                              std::int32_t(std::max<std::int64_t>(Table.ZSize(), 1)),
                              std::int32_t(std::max<std::int64_t>(Table.TSize(), 1)));
    PutChordData(Table, a);
    return a;
}

void RectsToChords(TChordTable& Table, std::span<const TRect> Rects) {
    Table.FreeAndNull();
    if (Rects.empty()) return;
    auto empty = [](const TRect& r) { return r.Bottom <= r.Top || r.Right <= r.Left; };
    std::int64_t rows = 0;
    for (const TRect& r : Rects)
        if (!empty(r)) rows += std::int64_t(r.Bottom) - r.Top;
    TChord* c = Table.AllocChordArray(rows);
    for (const TRect& r : Rects) {
        if (empty(r)) continue;
        for (std::int32_t y = r.Top; y < r.Bottom; ++y) *c++ = {r.Left, r.Right - 1, y, 0, 0, 0, -1};
    }
    Table.SetScanned(true);
}

void CircleToChords(TChordTable& Table, TPoint Centre, TPoint Edge) {
    Table.FreeAndNull();
    const double dx = double(std::int64_t(Edge.x) - Centre.x), dy = double(std::int64_t(Edge.y) - Centre.y);
    const std::int64_t r = std::int64_t(std::nearbyint(std::sqrt(dx * dx + dy * dy)));
    TChord* c = Table.AllocChordArray(2 * r + 1);
    for (std::int64_t i = -r; i <= r; ++i) {
        // the largest d with d² <= r² - i², exact beyond the reach of doubles
        const std::int64_t q = r * r - i * i;
        auto d = std::int64_t(std::sqrt(double(q)));
        while (d > 0 && d * d > q) --d;
        while ((d + 1) * (d + 1) <= q) ++d;
        *c++ = {Sat32(Centre.x - d), Sat32(Centre.x + d), Sat32(Centre.y + i), 0, 0, 0, -1};
    }
    Table.SetScanned(true);
}

void CopyArrayBlock(const TArray& Src, TRect Rect, TArray& Dst, TPoint Pos, std::int32_t Z, std::int32_t T) {
    if (Src.IsNullOrFree() || Dst.IsNullOrFree() || !Dst.SameMetaTypeAs(Src)) return;
    Rect = {std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Src.XSize()),
            std::min(Rect.Bottom, Src.YSize())};
    if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
    // Callers pass a place inside Dst; any other writes nothing.
    if (Pos.x < 0 || Pos.y < 0 || Z < 0 || T < 0) return;
    if (Pos.x >= Dst.XSize() || Pos.y >= Dst.YSize() || Z >= Dst.ZSize() || T >= Dst.TSize()) return;
    const std::int32_t cols = std::min(Rect.Right - Rect.Left, Dst.XSize() - Pos.x);
    const std::int32_t rows = std::min(Rect.Bottom - Rect.Top, Dst.YSize() - Pos.y);
    const std::int32_t zs = std::min(Src.ZSize(), Dst.ZSize() - Z), ts = std::min(Src.TSize(), Dst.TSize() - T);
    const std::size_t rowBytes = std::size_t(std::int64_t(cols) * Src.PixelSize());
    // whole rows of equal arrays lie one after the other: one move per frame
    const bool whole = cols == Src.XSize() && cols == Dst.XSize();
    for (std::int32_t t = 0; t < ts; ++t)
        for (std::int32_t z = 0; z < zs; ++z) {
            if (whole) {
                std::memmove(Dst.Address(Pos.x, Pos.y, Z + z, T + t), Src.Address(Rect.Left, Rect.Top, z, t),
                             rowBytes * std::size_t(rows));
                continue;
            }
            for (std::int32_t y = 0; y < rows; ++y)
                std::memmove(Dst.Address(Pos.x, Pos.y + y, Z + z, T + t), Src.Address(Rect.Left, Rect.Top + y, z, t),
                             rowBytes);
        }
}
