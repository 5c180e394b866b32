// Data access of TArray: whole-block copies, raw runs, single values through
// TScalar, lines, strands and regions.

#include <algorithm>
#include <cstring>

#include "core/ArrayDefs.h"
#include "core/Interleave.h"
#include "core/MemoryUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SArrayRangeOutside, "The pixels to copy lie outside the image (%d bytes at offset %d of %d)");
RESOURCE_STRING(SArrayTypeMismatch, "The arrays to copy between differ in element type or channels");
RESOURCE_STRING(SArrayNoMemory, "The array to copy has no memory");
RESOURCE_STRING(SScalarTooFewChannels, "The value has %d channels; the pixel needs %d");

namespace {

using Byte = std::uint8_t;

// `first` .. `first + bytes` must lie inside the data of `a`.
void CheckRun(const TArray& a, std::int64_t first, std::int64_t bytes) {
    // An empty run passes at any offset, even when the array has no memory.
    if (bytes <= 0) return;
    if (!a.IsAllocated()) throw EArgumentError(LoadResString(SArrayNoMemory));
    std::int64_t size = a.DataSize();
    // Compares with `size - first` because `first + bytes` could overflow for a huge count; the
    // two tests before it keep that difference within 0 to `size`.
    if (first < 0 || first > size || bytes > size - first)
        throw EArgumentError(Format(LoadResString(SArrayRangeOutside), {bytes, first, size}));
}

// Both sides are later copied with one pixel size, so type and channels must agree first. This
// looks at the memory of `other` alone; that of `a` is left to CheckRun.
void CheckPartner(const TArray& a, const TArray& other) {
    if (!a.SameMetaTypeAs(other)) throw EArgumentError(LoadResString(SArrayTypeMismatch));
    if (!other.IsAllocated()) throw EArgumentError(LoadResString(SArrayNoMemory));
}

// The pixel count a line or strand array stands for: all of its pixels when it
// has exactly one size above 1, else its size along the strand.
std::int64_t StrandLength(const TArray& line, std::int32_t alongSize) {
    // The orientation of a one-dimensional array does not matter: a 1 x 8 array passed as a row
    // stands for 8 pixels. A 4 x 3 array passed as a row stands for min(4, 12) = 4.
    return line.Dimensions() == 1 ? line.PixelCount() : std::min<std::int64_t>(alongSize, line.PixelCount());
}

enum class Dir { Get, Put };

// Copies `n` pixels between a strand of `a`, whose pixels lie `step` bytes apart, and `line`,
// where they are packed. Both arrays are const, yet one of them is written: const covers the
// description, not the memory it points to.
void CopyStrand(const TArray& a, Dir dir, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t,
                const TArray& line, std::int64_t n, std::int64_t step) {
    if (n <= 0) return;
    CheckPartner(a, line);
    std::int32_t ps = a.PixelSize();
    // The extent is not n * step: 5 pixels of 3 bytes at a step of 100 span 4 * 100 + 3 = 403
    // bytes. Counting 500 would refuse a column that ends in the last row.
    std::int64_t first = a.Offset(x, y, z, t);
    // from the first byte of the first pixel to the end of the last one
    CheckRun(a, first, SatMul(n - 1, step) + ps);
    Byte* base = a.DataAs<Byte>() + first;
    // Neighbouring pixels are adjacent, as in a row, so one block move does it; memmove also
    // allows `line` to be a view into the same memory.
    if (step == ps) {
        if (dir == Dir::Get) std::memmove(line.Data(), base, std::size_t(n * ps));
        else std::memmove(base, line.Data(), std::size_t(n * ps));
    } else if (dir == Dir::Get) {
        GatherBlocks(base, line.Data(), n, ps, step, 0);
    } else {
        ScatterBlocks(line.Data(), base, n, ps, step, 0);
    }
}

// Copies a box of the size of `region` whose low corner in `a` is (x, y, z, t). An empty region
// returns before any check, so it raises nothing.
void CopyRegion(const TArray& a, Dir dir, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t,
                const TArray& region) {
    if (region.PixelCount() <= 0) return;
    CheckPartner(a, region);
    // Each axis is tested by itself, since a box reaching past the right edge could still lie
    // inside the data and would pick up pixels of the next row. The sums are widened to 64 bits so
    // that a large start cannot overflow.
    if (x < 0 || y < 0 || z < 0 || t < 0 || std::int64_t(x) + region.XSize() > a.XSize() ||
        std::int64_t(y) + region.YSize() > a.YSize() || std::int64_t(z) + region.ZSize() > a.ZSize() ||
        std::int64_t(t) + region.TSize() > a.TSize())
        throw EArgumentError(Format(LoadResString(SArrayRangeOutside),
                                    {region.DataSize(), a.Offset(x, y, z, t), a.DataSize()}));
    CheckRun(a, 0, a.DataSize());  // memory present
    Byte* r = region.DataAs<Byte>();
    // This path uses memmove and tolerates overlap; the row loop further down uses memcpy, so
    // there the region must not share memory with the box.
    if (a.CongruentTo(region)) {
        // whole rows, frames or sequences: one contiguous run
        Byte* p = a.Address(x, y, z, t);
        if (dir == Dir::Get) std::memmove(r, p, std::size_t(region.DataSize()));
        else std::memmove(p, r, std::size_t(region.DataSize()));
        return;
    }
    // For a region 10 pixels wide in an array 100 wide, at 3 bytes a pixel, each pass copies 30
    // bytes and moves `p` by 300. `r` is never reset, because the region is packed and is filled
    // in the same order; `p` is found anew for each frame.
    std::int64_t rowBytes = region.RowSize();
    std::int64_t stride = a.RowSize();
    for (std::int32_t tt = 0; tt < region.TSize(); ++tt)
        for (std::int32_t zz = 0; zz < region.ZSize(); ++zz) {
            Byte* p = a.Address(x, y, z + zz, t + tt);
            for (std::int32_t yy = 0; yy < region.YSize(); ++yy, p += stride, r += rowBytes) {
                if (dir == Dir::Get) std::memcpy(r, p, std::size_t(rowBytes));
                else std::memcpy(p, r, std::size_t(rowBytes));
            }
        }
}

template <typename T>
void StoreAs(Byte* p, T v) {
    // memcpy, so `p` need not be aligned for T.
    std::memcpy(p, &v, sizeof v);
}

// Stores channel `ch` of `value` into one element of `type` at `p`.
void StoreElement(Byte* p, TDataType type, const TScalar& value, std::int32_t ch) {
    switch (type) {
        case dtUInt1:
        // Keeps the low 8 bits without clamping: 300 is stored as 44. A dtUInt1 sample takes a
        // whole byte here and is not reduced to 0 or 1.
        case dtUInt8: *p = static_cast<std::uint8_t>(value.GetInteger(ch)); break;
        case dtUInt16: StoreAs(p, static_cast<std::uint16_t>(value.GetInteger(ch))); break;
        // Goes through the unsigned type to keep the low 16 bits: 40000 is stored as -25536. The
        // 32-bit case below works the same way.
        case dtInt16: StoreAs(p, static_cast<std::int16_t>(static_cast<std::uint16_t>(value.GetInteger(ch)))); break;
        case dtInt32: StoreAs(p, static_cast<std::int32_t>(static_cast<std::uint32_t>(value.GetInteger(ch)))); break;
        case dtReal32: StoreAs(p, static_cast<float>(value.GetReal(ch))); break;
        case dtReal64: StoreAs(p, value.GetReal(ch)); break;
        case dtComplex32: {
            complex64 c = value.GetComplex(ch);
            StoreAs(p, complex32{static_cast<float>(c.re), static_cast<float>(c.im)});
            break;
        }
        case dtComplex64: StoreAs(p, value.GetComplex(ch)); break;
        case dtColor8: {
            color16 c = value.GetColor(ch);
            // Components are cut to their low byte, not scaled from 16 to 8 bits, so 256 becomes
            // 0.
            p[0] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b);
            break;
        }
        case dtColor16: StoreAs(p, value.GetColor(ch)); break;
        // Types without a case, such as dtNull, leave the memory as it was.
        default: break;
    }
}

}  // namespace

// ---- whole-block copies ------------------------------------------------------

void TArray::CopyDataFrom(const TArray& src) const {
    // Copies raw bytes with no conversion and no check of type or shape; the smaller of the two
    // sizes decides. Without memory on either side it quietly does nothing, where the run and
    // region copies raise.
    if (!fData || !src.fData) return;
    std::int64_t n = std::min(DataSize(), src.DataSize());
    if (n > 0) std::memmove(fData, src.fData, std::size_t(n));
}

void TArray::ForceBinary(std::uint8_t one) const {
    if (fDataType == dtUInt1 && fData) SetNonZeroBytes(fData, DataSize(), one);
}

// ---- raw runs ------------------------------------------------------------------

void TArray::GetRawSamples(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t,
                           void* buffer, std::int64_t nSamples) const {
    // The run follows memory order from channel `c` on and may pass into the next pixels and rows;
    // its bound is the end of the data. `buffer` must hold `nSamples` samples.
    std::int64_t bytes = SatMul(nSamples, SampleSize());
    std::int64_t first = ChannelOffset(c, x, y, z, t);
    CheckRun(*this, first, bytes);
    // A run of zero length gets through CheckRun even without memory, so `fData` may be null at
    // this point.
    if (bytes > 0) std::memmove(buffer, static_cast<Byte*>(fData) + first, std::size_t(bytes));
}

void TArray::GetRawChannels(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t,
                            void* buffer, std::int64_t nChannels) const {
    // Counts whole channels. Colour arrays are set up with one channel, so there a channel is the
    // entire pixel.
    std::int64_t bytes = SatMul(nChannels, ChannelSize());
    std::int64_t first = ChannelOffset(c, x, y, z, t);
    CheckRun(*this, first, bytes);
    if (bytes > 0) std::memmove(buffer, static_cast<Byte*>(fData) + first, std::size_t(bytes));
}

void TArray::GetRawPixels(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, void* buffer,
                          std::int64_t nPixels) const {
    std::int64_t bytes = SatMul(nPixels, PixelSize());
    std::int64_t first = Offset(x, y, z, t);
    CheckRun(*this, first, bytes);
    if (bytes > 0) std::memmove(buffer, static_cast<Byte*>(fData) + first, std::size_t(bytes));
}

// ---- single values -----------------------------------------------------------------

TScalar TArray::GetChannel(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t) const {
    // Read as a pixel with one channel, so the value sits in channel 0 of the result whatever `c`
    // was.
    return TScalar::CreateFromPixel(fDataType, 1, ChannelAddress(c, x, y, z, t));
}

TScalar TArray::GetPixel(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t) const {
    return TScalar::CreateFromPixel(fDataType, fChannelCount, Address(x, y, z, t));
}

void TArray::PutChannel(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t,
                        const TScalar& value) const {
    // Takes channel 0 of `value`, the counterpart of what GetChannel returns.
    StoreElement(ChannelAddress(c, x, y, z, t), fDataType, value, 0);
}

void TArray::PutPixel(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TScalar& value) const {
    // A colour pixel is a single element that StoreElement writes with its three components at
    // once. Extra channels in `value` are ignored; too few raise before anything is stored, so the
    // pixel is never half written.
    std::int32_t n = IsColor() ? 1 : fChannelCount;
    if (value.ChannelCount() < n)
        throw EArgumentError(Format(LoadResString(SScalarTooFewChannels), {value.ChannelCount(), n}));
    Byte* p = Address(x, y, z, t);
    std::int32_t cs = ChannelSize();
    for (std::int32_t i = 0; i < n; ++i, p += cs) StoreElement(p, fDataType, value, i);
}

// ---- lines, strands, regions --------------------------------------------------------

void TArray::GetRow(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& row) const {
    CopyStrand(*this, Dir::Get, x, y, z, t, row, StrandLength(row, row.fXSize), PixelSize());
}
void TArray::PutRow(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& row) const {
    CopyStrand(*this, Dir::Put, x, y, z, t, row, StrandLength(row, row.fXSize), PixelSize());
}
void TArray::GetColumn(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& column) const {
    CopyStrand(*this, Dir::Get, x, y, z, t, column, StrandLength(column, column.fYSize), RowSize());
}
void TArray::PutColumn(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& column) const {
    CopyStrand(*this, Dir::Put, x, y, z, t, column, StrandLength(column, column.fYSize), RowSize());
}
void TArray::GetZStrand(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& strand) const {
    CopyStrand(*this, Dir::Get, x, y, z, t, strand, StrandLength(strand, strand.fZSize), FrameSize());
}
void TArray::PutZStrand(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& strand) const {
    CopyStrand(*this, Dir::Put, x, y, z, t, strand, StrandLength(strand, strand.fZSize), FrameSize());
}
// A plain 20 x 1 x 1 x 1 array serves as a strand of 20 time points, since StrandLength takes all
// pixels of a one-dimensional array.
void TArray::GetTStrand(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& strand) const {
    CopyStrand(*this, Dir::Get, x, y, z, t, strand, StrandLength(strand, strand.fTSize), SequenceSize());
}
void TArray::PutTStrand(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& strand) const {
    CopyStrand(*this, Dir::Put, x, y, z, t, strand, StrandLength(strand, strand.fTSize), SequenceSize());
}

void TArray::GetRegion(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& region) const {
    CopyRegion(*this, Dir::Get, x, y, z, t, region);
}
void TArray::PutRegion(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& region) const {
    CopyRegion(*this, Dir::Put, x, y, z, t, region);
}

// Tells whether a box of the size of `region` fills one unbroken run of this array. It compares
// sizes and not positions; CopyRegion has checked the bounds before, which with equal widths
// forces x to 0.
bool TArray::CongruentTo(const TArray& region) const {
    if (region.fXSize != fXSize) return false;
    // Whole sequences, any number of them.
    if (region.fYSize == fYSize && region.fZSize == fZSize) return true;
    // Whole frames must stay within one sequence: in a 100 x 50 x 10 x 4 array a 100 x 50 x 3 x 1
    // region is one run, but 100 x 50 x 3 x 2 is not, as 7 frames lie between its halves.
    if (region.fYSize == fYSize && region.fTSize == 1) return true;
    // Whole rows must stay within one frame.
    return region.fZSize == 1 && region.fTSize == 1;
}
