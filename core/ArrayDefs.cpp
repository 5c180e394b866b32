/*
 * Sets up TArray descriptions (type, channels and four sizes) and manages the memory block behind
 * them. Templates carry a description alone; Create and the Dup methods add a block through
 * AllocData. Copying a TArray copies the pointer, not the pixels, so views and copies share one
 * block and it is released explicitly. SetConfig changes the description without touching the
 * block, so a reallocation has to follow when the size changes.
 */
#include "core/ArrayDefs.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryUtils.h"

namespace {

bool IsColorType(TDataType t) { return t == dtColor8 || t == dtColor16; }

}  // namespace

TArray TArray::CreateTemplate(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys,
                              std::int32_t zs, std::int32_t ts) {
    TArray a;
    a.fDataType = aType;
    // Colour types hold their three components in one channel; the count passed in is ignored for
    // them, which keeps the rule IsValid tests.
    a.fChannelCount = IsColorType(aType) ? 1 : nChannels;
    a.fXSize = xs;
    a.fYSize = ys;
    a.fZSize = zs;
    a.fTSize = ts;
    return a;
}

TArray TArray::Create(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys, std::int32_t zs,
                      std::int32_t ts) {
    if (aType == dtNull) return Null();
    TArray a = CreateTemplate(aType, nChannels, xs, ys, zs, ts);
    a.AllocData();
    return a;
}

TArray TArray::CreatePseudo(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys,
                            std::int32_t zs, std::int32_t ts, void* pData) {
    TArray a = CreateTemplate(aType, nChannels, xs, ys, zs, ts);
    // The memory stays the caller's: it must cover the described data and outlive the array.
    a.fData = pData;
    return a;
}

TArray TArray::CreateBuffer(std::int64_t nBytes) {
    // A buffer beyond the 32-bit x size is described by its first 2^31 - 1
    // bytes; the memory still holds all of them.
    std::int32_t xs = static_cast<std::int32_t>(std::min<std::int64_t>(nBytes, INT32_MAX));
    TArray a = CreateTemplate(dtUInt8, 1, xs, 1, 1, 1);
    if (nBytes > xs) {
        // one block of the whole size, so that a refusal leaves nothing behind
        a.fData = AllocBlock(AlignUp(nBytes, 8));
        return a;
    }
    // A count of 0 leaves the array without memory, as AllocData skips empty sizes.
    a.AllocData();
    return a;
}

TArray TArray::DupAlloc() const { return Create(fDataType, fChannelCount, fXSize, fYSize, fZSize, fTSize); }

TArray TArray::DupTemplate() const { return CreateTemplate(fDataType, fChannelCount, fXSize, fYSize, fZSize, fTSize); }

TArray TArray::DupCopy() const {
    TArray a = DupAlloc();
    // When this array has no memory the result still gets its own block, but nothing is copied
    // into it.
    if (a.fData && fData) std::memcpy(a.fData, fData, static_cast<std::size_t>(DataSize()));
    return a;
}

// Arguments of dtNull or 0 keep this array's value. The new block does not receive the pixels.
TArray TArray::DupModify(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys, std::int32_t zs,
                         std::int32_t ts) const {
    TArray a = DupTemplate();
    a.SetConfig(aType, nChannels, xs, ys, zs, ts);
    a.AllocData();
    return a;
}

// dtNull and numbers of 0 or below mean "keep": (dtNull, 0, 0, 50, 0, 0) changes the y size alone.
// The channel count is not forced to 1 for colour types here, so a switch to colour must pass 1.
void TArray::SetConfig(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys, std::int32_t zs,
                       std::int32_t ts) {
    if (aType != dtNull) fDataType = aType;
    if (nChannels > 0) fChannelCount = nChannels;
    if (xs > 0) fXSize = xs;
    if (ys > 0) fYSize = ys;
    if (zs > 0) fZSize = zs;
    if (ts > 0) fTSize = ts;
}

void TArray::SetConfig(const TArray& t) {
    SetConfig(t.fDataType, t.fChannelCount, t.fXSize, t.fYSize, t.fZSize, t.fTSize);
}

void TArray::AllocData() {
    // An existing block is kept even if the sizes have changed since; ReallocData is the call that
    // fits it.
    if (fData) return;
    if (fChannelCount <= 0 || fXSize <= 0 || fYSize <= 0 || fZSize <= 0 || fTSize <= 0) return;
    if (PixelCount() < 1) return;
    fData = AllocBlock(MemorySize());
}

void TArray::ReallocData(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys, std::int32_t zs,
                         std::int32_t ts) {
    // `next` shares this array's block until the reallocation, which may move it; views taken
    // earlier must not be used afterwards.
    TArray next = *this;
    next.SetConfig(aType, nChannels, xs, ys, zs, ts);
    next.ReallocData();  // raises with this array unchanged
    *this = next;
}

void TArray::ReallocData(const TArray& t) {
    ReallocData(t.fDataType, t.fChannelCount, t.fXSize, t.fYSize, t.fZSize, t.fTSize);
}

// Resizes the block alone. The sizes stay as they are, so DataSize goes on giving the described
// bytes.
void TArray::ReallocBytes(std::int64_t nBytes) {
    if (nBytes == DataSize()) return;
    ReallocBlock(fData, AlignUp(nBytes, 8));  // a count too large to round saturates and is refused
}

void TArray::ReallocData() {
    std::int64_t size = MemorySize();
    // With any size at 0 or below, 0 bytes are requested, whatever the product of the sizes comes
    // to.
    bool positive = fChannelCount > 0 && fXSize > 0 && fYSize > 0 && fZSize > 0 && fTSize > 0;
    ReallocBlock(fData, positive ? size : 0);
}

void TArray::FreeData() { FreeBlock(fData); }

void TArray::FreeAndNull() {
    FreeData();
    SetNull();
}

void TArray::ClearMemory() {
    // Clears the rounded-up size, so 13 data bytes clear 16; the block must be that long.
    if (fData) std::memset(fData, 0, static_cast<std::size_t>(MemorySize()));
}

std::int32_t TArray::Dimensions() const {
    // Counts the sizes above 1, not the highest axis in use: 1 x 1 x 5 x 1 gives 1.
    return (fXSize > 1) + (fYSize > 1) + (fZSize > 1) + (fTSize > 1);
}

std::int64_t TArray::PixelCount() const { return SatMul(SatMul(PixelsPerFrame(), fZSize), fTSize); }

std::int64_t TArray::DataSize() const { return DataTypeBytes(fDataType, PixelCount(), fChannelCount); }

std::int64_t TArray::MemorySize() const {
    std::int64_t size = DataSize();
    // Near the top of the range rounding up would overflow, so the size saturates instead.
    if (size > INT64_MAX - 8) return INT64_MAX;
    return AlignUp(size, 8);
}

std::int64_t TArray::PackedRowSize() const {
    // One bit per sample, and each row starts on a new byte: 10 pixels take (10 + 7) / 8 = 2
    // bytes, so 3 rows take 6 bytes, not the 4 that 30 bits would need.
    if (fDataType == dtUInt1) return (std::int64_t(fXSize) * fChannelCount + 7) / 8;
    return RowSize();
}

std::int64_t TArray::PackedDataSize() const {
    if (fDataType == dtUInt1) return SatMul(PackedRowSize(), RowCount());
    return DataSize();
}

TDataType TArray::DibRenderType() const {
    if (fDataType == dtNull) return dtNull;
    return IsColor() ? dtColor8 : dtUInt8;
}

std::int64_t TArray::DibRowSize() const {
    if (fDataType == dtNull) return 0;
    std::int64_t w = std::int64_t(fXSize) * (IsColor() ? 3 : 1);
    // Rows are padded to 4 bytes: 5 colour pixels need 15 and take 16.
    return AlignUp(w, 4);
}

std::int32_t TArray::SampleStride() const {
    if (fDataType == dtNull) return 0;
    return IsColor() ? 3 : fChannelCount;
}

std::int32_t TArray::MaxDimension() const { return std::max({fXSize, fYSize, fZSize, fTSize}); }

bool TArray::IsValid() const {
    // Relies on the order of the enum: each valid type must lie between these two.
    if (fDataType < dtUInt1 || fDataType > dtColor16) return false;
    if (fChannelCount <= 0 || fXSize <= 0 || fYSize <= 0 || fZSize <= 0 || fTSize <= 0) return false;
    return !IsColor() || fChannelCount == 1;
}

TArray TArray::RowArray(std::int32_t y, std::int32_t z, std::int32_t t) const {
    TArray a = *this;
    a.fYSize = a.fZSize = a.fTSize = 1;
    // A view into this array's block, not a copy: writes show in both, and it must not be freed by
    // itself.
    a.fData = fData ? Address(0, y, z, t) : nullptr;
    return a;
}

TArray TArray::FrameArray(std::int32_t z, std::int32_t t) const {
    TArray a = *this;
    a.fZSize = a.fTSize = 1;
    a.fData = fData ? Address(0, 0, z, t) : nullptr;
    return a;
}

TArray TArray::SequenceArray(std::int32_t t) const {
    TArray a = *this;
    a.fTSize = 1;
    a.fData = fData ? Address(0, 0, 0, t) : nullptr;
    return a;
}

// Clips the rectangle to the frame, with Right and Bottom exclusive: (-5, 10, 20, 30) in a 100 x
// 50 frame gives 20 x 20. The result has neither memory nor the corner, so a caller needs the
// clipped corner for GetRegion.
TArray TArray::RegionArray(const TRect& rgn, std::int32_t zs, std::int32_t ts) const {
    std::int32_t l = std::max(rgn.Left, 0), tp = std::max(rgn.Top, 0);
    std::int32_t r = std::min(rgn.Right, fXSize), b = std::min(rgn.Bottom, fYSize);
    if (r <= l || b <= tp) return Null();
    return CreateTemplate(fDataType, fChannelCount, r - l, b - tp, zs > 0 ? zs : fZSize, ts > 0 ? ts : fTSize);
}
