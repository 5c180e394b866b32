#pragma once
// TArray: the value record that carries every image in the program — camera
// frames, stills, movie stacks, display buffers, lookup tables, region pixel
// lists and byte buffers. It describes a block of pixels (element type,
// channels, up to four sizes x, y, z, t) and points at the block.
//
// Copies share the pixel memory: exactly one holder frees it with FreeData or
// FreeAndNull, after which other copies must not be used. Views (CreatePseudo,
// RowArray, FrameArray, SequenceArray) point into memory owned elsewhere and
// are never freed. Layout: channels interleaved in a pixel, x fastest, then y,
// z, t; rows packed without padding; memory rounded up to 8 bytes, zero-filled.

#include <cstdint>
#include <type_traits>

#include "core/ScalarDefs.h"
#include "core/TypeDefs.h"
#include "core/TypeUtils.h"

// a × b, saturating at INT64_MAX (or INT64_MIN) instead of wrapping
inline std::int64_t SatMul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? INT64_MIN : INT64_MAX;
    return r;
}

class TArray {
public:
    // Creation
    static TArray Create(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys = 1,
                         std::int32_t zs = 1, std::int32_t ts = 1);
    static TArray CreateTemplate(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys = 1,
                                 std::int32_t zs = 1, std::int32_t ts = 1);
    static TArray CreatePseudo(TDataType aType, std::int32_t nChannels, std::int32_t xs, std::int32_t ys,
                               std::int32_t zs, std::int32_t ts, void* pData);
    static TArray CreateBuffer(std::int64_t nBytes);
    static TArray Null() { return TArray(); }

    TArray DupAlloc() const;
    TArray DupTemplate() const;
    TArray DupCopy() const;
    // Arguments that are dtNull or not positive keep this array's values.
    TArray DupModify(TDataType aType, std::int32_t nChannels = 0, std::int32_t xs = 0, std::int32_t ys = 0,
                     std::int32_t zs = 0, std::int32_t ts = 0) const;

    // Configuration: arguments that are dtNull or not positive are left as they are.
    void SetConfig(TDataType aType, std::int32_t nChannels = 0, std::int32_t xs = 0, std::int32_t ys = 0,
                   std::int32_t zs = 0, std::int32_t ts = 0);
    void SetConfig(const TArray& tmpl);
    void SetData(void* d) { fData = d; }
    void SetNull() { *this = TArray(); }

    // Memory
    void AllocData();
    // The description changes only when the memory could be resized.
    void ReallocData(TDataType aType, std::int32_t nChannels = 0, std::int32_t xs = 0, std::int32_t ys = 0,
                     std::int32_t zs = 0, std::int32_t ts = 0);
    void ReallocData(const TArray& tmpl);
    // Resizes the memory to nBytes rounded up to 8 when nBytes differs from
    // DataSize; the description is not changed.
    void ReallocBytes(std::int64_t nBytes);
    void ReallocData(std::int64_t nBytes) { ReallocBytes(nBytes); }
    void ReallocData();
    void FreeData();
    void FreeAndNull();
    void ClearMemory();

    // Fields
    TDataType DataType() const { return fDataType; }
    std::int32_t ChannelCount() const { return fChannelCount; }
    std::int32_t XSize() const { return fXSize; }
    std::int32_t YSize() const { return fYSize; }
    std::int32_t ZSize() const { return fZSize; }
    std::int32_t TSize() const { return fTSize; }
    void* Data() const { return fData; }
    template <typename T>
    T* DataAs() const { return static_cast<T*>(fData); }

    // Sizes. Products that overflow 64 bits saturate at INT64_MAX, so that an
    // absurd description can never allocate a wrapped size.
    std::int32_t Dimensions() const;
    std::int64_t PixelCount() const;
    std::int64_t PixelsPerFrame() const { return std::int64_t(fXSize) * fYSize; }
    std::int64_t PixelsPerSequence() const { return SatMul(PixelsPerFrame(), fZSize); }
    std::int64_t RowCount() const { return SatMul(std::int64_t(fYSize) * fZSize, fTSize); }
    std::int64_t FrameCount() const { return std::int64_t(fZSize) * fTSize; }
    std::int32_t ChannelSize() const { return IsValidDataType(fDataType) ? DataTypeByteSizes[fDataType] : 0; }
    // Saturates at INT32_MAX; an array whose pixels are larger has a DataSize
    // of INT64_MAX and so can never be allocated.
    std::int32_t PixelSize() const { return DataTypeSize(fDataType, fChannelCount); }
    std::int32_t SampleSize() const { return IsValidDataType(fDataType) ? DataTypeByteSizes[SampleDataType(fDataType)] : 0; }
    std::int64_t RowSize() const { return std::int64_t(fXSize) * PixelSize(); }
    std::int64_t FrameSize() const { return SatMul(PixelsPerFrame(), PixelSize()); }
    std::int64_t SequenceSize() const { return SatMul(PixelsPerSequence(), PixelSize()); }
    std::int64_t DataSize() const;
    std::int64_t MemorySize() const;
    std::int64_t PackedRowSize() const;
    std::int64_t PackedDataSize() const;
    TDataType DibRenderType() const;
    std::int64_t DibRowSize() const;
    std::int64_t DibFrameSize() const { return DibRowSize() * fYSize; }
    TDataType SampleType() const { return SampleDataType(fDataType); }
    TDataType ValueType() const { return ValueDataType(fDataType); }
    std::int32_t SampleStride() const;
    std::int32_t SamplesPerPixel() const { return SampleCount(fDataType, fChannelCount); }
    std::int32_t XMax() const { return fXSize - 1; }
    std::int32_t YMax() const { return fYSize - 1; }
    std::int32_t ZMax() const { return fZSize - 1; }
    std::int32_t TMax() const { return fTSize - 1; }
    std::int64_t FrameMax() const { return FrameCount() - 1; }
    TPoint Extent() const { return {fXSize, fYSize}; }
    std::int32_t MaxDimension() const;
    TRect Rect() const { return {0, 0, fXSize, fYSize}; }
    TRect Area() const { return {0, 0, fXSize - 1, fYSize - 1}; }

    // Predicates
    bool IsAllocated() const { return fData != nullptr; }
    bool IsFree() const { return fData == nullptr; }
    bool IsNull() const { return fDataType == dtNull || DataSize() == 0; }
    bool IsNullOrFree() const { return IsNull() || fData == nullptr; }
    bool IsValid() const;
    bool IsFixed() const { return (fDataType >= dtUInt1 && fDataType <= dtInt32) || IsColor(); }
    bool IsFloat() const { return fDataType >= dtReal32 && fDataType <= dtComplex64; }
    bool IsComplex() const { return fDataType == dtComplex32 || fDataType == dtComplex64; }
    bool IsColor() const { return fDataType == dtColor8 || fDataType == dtColor16; }
    bool IsMonochrome() const { return !IsColor(); }
    bool IsBinary() const { return fDataType == dtUInt1; }
    bool IsComposite() const { return IsComplex() || IsColor(); }
    bool IsSequence() const { return FrameCount() > 1; }

    // Addressing: no checks against the sizes.
    std::int64_t Index(std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const {
        return std::int64_t(x) + std::int64_t(fXSize) * (std::int64_t(y) + std::int64_t(fYSize) * (std::int64_t(z) + std::int64_t(fZSize) * t));
    }
    std::int64_t Offset(std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const {
        return Index(x, y, z, t) * PixelSize();
    }
    std::int64_t ChannelOffset(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const {
        return Offset(x, y, z, t) + std::int64_t(c) * ChannelSize();
    }
    std::int64_t SampleOffset(std::int32_t s, std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const {
        return Offset(x, y, z, t) + std::int64_t(s) * SampleSize();
    }
    std::uint8_t* Address(std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const {
        return static_cast<std::uint8_t*>(fData) + Offset(x, y, z, t);
    }
    std::uint8_t* ChannelAddress(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const {
        return static_cast<std::uint8_t*>(fData) + ChannelOffset(c, x, y, z, t);
    }
    std::uint8_t* LastPixelAddress() const { return Address(fXSize - 1, fYSize - 1, fZSize - 1, fTSize - 1); }
    bool Contains(TPoint pt) const { return pt.x >= 0 && pt.x < fXSize && pt.y >= 0 && pt.y < fYSize; }
    bool Contains(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t) const {
        return Contains(TPoint{x, y}) && z >= 0 && z < fZSize && t >= 0 && t < fTSize;
    }
    bool Contains(const TRect& r) const { return Contains(TPoint{r.Left, r.Top}) && Contains(TPoint{r.Right, r.Bottom}); }

    // Views and descriptions: nothing is copied or allocated.
    TArray RowArray(std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const;
    TArray FrameArray(std::int32_t z, std::int32_t t = 0) const;
    TArray SequenceArray(std::int32_t t) const;
    // A description (no data) of `rgn` ∩ Rect with zs and ts planes (values not
    // above 0 take this array's own); Null when the intersection is empty.
    TArray RegionArray(const TRect& rgn, std::int32_t zs = 0, std::int32_t ts = 0) const;

    // ---- Data access (ArrayAccess.cpp) ----
    // Raw bytes in the array's own element type; nothing is converted except
    // when a TScalar is stored.

    // Copies the smaller of the two DataSizes from the start of `src`'s memory
    // to the start of this array's; types and shapes are not compared.
    void CopyDataFrom(const TArray& src) const;
    void CopyDataTo(const TArray& dst) const { dst.CopyDataFrom(*this); }
    // dtUInt1 only: every non-zero byte becomes `one`.
    void ForceBinary(std::uint8_t one) const;

    // Raw runs into a caller's buffer, which must be large enough. The run must
    // lie inside this array's data (EArgumentError otherwise).
    void GetRawSamples(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, void* buffer,
                       std::int64_t nSamples) const;
    void GetRawChannels(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, void* buffer,
                        std::int64_t nChannels) const;
    void GetRawPixels(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, void* buffer,
                      std::int64_t nPixels) const;

    // Single values. Coordinates are not checked (per-pixel paths); the caller
    // keeps them inside the array.
    TScalar GetChannel(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const;
    TScalar GetPixel(std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0) const;
    // Stores channel 0 of `value` into channel c, converted to the element type:
    // integer types keep the low bits of the integer value (300 into a byte is
    // 44), reals round to the element's float, colour keeps r, g, b.
    void PutChannel(std::int32_t c, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t,
                    const TScalar& value) const;
    // Channel i of `value` into channel i for every channel of the array (a
    // colour array takes channel 0); `value` with fewer channels raises EArgumentError.
    void PutPixel(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TScalar& value) const;

    // Lines and strands. The other array gives the length n (its PixelCount when
    // it has exactly one size above 1, else its X/Y/Z/T size); its type and
    // channels must equal this array's and the pixels must lie inside this
    // array's data (EArgumentError otherwise). Steps: one pixel, RowSize,
    // FrameSize, SequenceSize.
    void GetRow(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& row) const;
    void PutRow(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& row) const;
    void GetColumn(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& column) const;
    void PutColumn(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& column) const;
    void GetZStrand(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& strand) const;
    void PutZStrand(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& strand) const;
    void GetTStrand(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& strand) const;
    void PutTStrand(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& strand) const;

    // The block at corner (x, y, z, t) with `region`'s four sizes, to and from
    // `region`'s memory: one move when CongruentTo(region), otherwise row by
    // row. The block must lie inside this array (EArgumentError otherwise).
    void GetRegion(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& region) const;
    void PutRegion(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& region) const;

    // Comparisons of descriptions (never of pixel values)
    bool SameTypeAs(const TArray& a) const { return fDataType == a.fDataType; }
    bool SameChannelsAs(const TArray& a) const { return fChannelCount == a.fChannelCount; }
    bool SameMetaTypeAs(const TArray& a) const { return SameTypeAs(a) && SameChannelsAs(a); }
    bool SameMetaTypeAs(TDataType aType, std::int32_t nChannels) const {
        return fDataType == aType && fChannelCount == nChannels;
    }
    bool SameSampleTypeAs(const TArray& a) const { return SampleType() == a.SampleType(); }
    bool SameValueTypeAs(const TArray& a) const { return ValueType() == a.ValueType(); }
    bool SameSizeAs(const TArray& a) const {
        return fXSize == a.fXSize && fYSize == a.fYSize && fZSize == a.fZSize && fTSize == a.fTSize;
    }
    bool SameFrameSizeAs(const TArray& a) const { return fXSize == a.fXSize && fYSize == a.fYSize; }
    bool SameDataSizeAs(const TArray& a) const { return DataSize() == a.DataSize(); }
    bool IdenticalTo(const TArray& a) const { return SameTypeAs(a) && SameSizeAs(a) && SameChannelsAs(a); }
    // A block with `region`'s sizes placed at x = 0 is one contiguous run of
    // this array: whole sequences (any t size), whole frames, or whole rows.
    bool CongruentTo(const TArray& region) const;
    bool SameDataAs(const TArray& a) const { return fData != nullptr && fData == a.fData; }
    bool SameInstanceAs(const TArray& a) const { return IdenticalTo(a) && SameDataAs(a); }

private:
    TDataType fDataType = dtNull;
    std::int32_t fChannelCount = 0;
    std::int32_t fXSize = 0;
    std::int32_t fYSize = 0;
    std::int32_t fZSize = 0;
    std::int32_t fTSize = 0;
    void* fData = nullptr;
};
static_assert(sizeof(TArray) == 32, "TArray is a plain record of six 32-bit fields and a pointer");
static_assert(std::is_trivially_copyable_v<TArray>);

// Frees an array's memory when the scope ends, unless Release was called
// (the array was handed over).
class TArrayGuard {
public:
    explicit TArrayGuard(TArray& A) : FArray(&A) {}
    ~TArrayGuard() {
        if (FArray) FArray->FreeData();
    }
    TArrayGuard(const TArrayGuard&) = delete;
    TArrayGuard& operator=(const TArrayGuard&) = delete;
    void Release() { FArray = nullptr; }

private:
    TArray* FArray;
};
