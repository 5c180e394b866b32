#pragma once
// TScalar: one value of any kind (integer, real, complex, colour) with one or
// more channels, such as a pixel read from an image or a display limit.
//
// Per channel an integer scalar holds an Int64, a real one a Double, a complex
// one a complex64 and a colour one a color16. Values of at most 16 bytes live
// inside the record (no heap); larger ones live in a memory block, which
// copies of the record share and exactly one holder frees, as with TArray.
// The data pointer is computed on every access, so a copied internal scalar
// carries its own values.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/TypeDefs.h"
#include "platform/text/Ansi.h"

class TScalar {
public:
    // Construction. Create gives the Null scalar for stNull or 0 channels; a
    // colour scalar always has one channel. With `copyFrom`, DataSize bytes are
    // copied from it.
    static TScalar Create(TScalarType aType, std::int32_t nChannels, const void* copyFrom = nullptr);
    // Reads `nChannels` consecutive elements of `iType` at `copyFrom` (one for
    // the colour types).
    static TScalar CreateFromPixel(TDataType iType, std::int32_t nChannels, const void* copyFrom);
    static TScalar Null() { return TScalar(); }
    static TScalar Zero();

    // Configuration and storage
    void SetConfig(TScalarType aType, std::int32_t nChannels);  // nothing for stNull; no allocation
    void SetConfig(const TScalar& tmpl) { SetConfig(tmpl.fDataType, tmpl.fChannelCount); }
    void SetNull();  // frees nothing
    void AllocData();
    // When kind or channels differ: frees, then allocates the new description
    // (the values are lost); otherwise nothing.
    void ReallocData(TScalarType aType, std::int32_t nChannels);
    void ReallocData(const TScalar& tmpl) { ReallocData(tmpl.fDataType, tmpl.fChannelCount); }
    void ClearData();
    void FreeData();
    void FreeAndNull();
    TScalar DupAlloc() const;
    TScalar DupCopy() const;
    // This description with the kind (unless stNull) and channels (when
    // positive) given; zeroed storage.
    TScalar DupModify(TScalarType aType, std::int32_t nChannels = 0) const;
    // Takes `src`'s kind, channels and values into storage of its own; the old
    // block is freed after the copy, so assigning from a copy that shares it is safe.
    void Assign(const TScalar& src);
    void CopyDataFrom(const TScalar& src);
    void CopyDataTo(TScalar& dst) const { dst.CopyDataFrom(*this); }

    // Queries
    TScalarType DataType() const { return fDataType; }
    std::int32_t ChannelCount() const { return fChannelCount; }
    std::int32_t ChannelSize() const;
    std::int64_t DataSize() const { return std::int64_t(ChannelSize()) * fChannelCount; }
    std::int64_t MemorySize() const;
    const void* Data() const { return fInternal ? static_cast<const void*>(fBuffer) : fData; }
    void* Data() { return fInternal ? static_cast<void*>(fBuffer) : fData; }
    bool IsAllocated() const { return Data() != nullptr; }
    bool IsFree() const { return fData == nullptr; }
    bool IsNull() const { return fDataType == stNull || DataSize() == 0; }
    bool IsValid() const { return fDataType != stNull && fChannelCount >= 1; }
    bool IsInternal() const { return fInternal; }
    bool SameTypeAs(const TScalar& a) const { return fDataType == a.fDataType; }
    bool SameChannelsAs(const TScalar& a) const { return fChannelCount == a.fChannelCount; }
    bool SameDataSizeAs(const TScalar& a) const { return DataSize() == a.DataSize(); }
    bool IdenticalTo(const TScalar& a) const { return SameTypeAs(a) && SameChannelsAs(a); }
    bool SameDataAs(const TScalar& a) const { return IsAllocated() && Data() == a.Data(); }
    bool SameInstanceAs(const TScalar& a) const { return IdenticalTo(a) && SameDataAs(a); }

    // Channel access: no bounds test on `ch`. A Null scalar reads as zero and
    // ignores writes.
    void* ChannelData(std::int32_t ch);
    const void* ChannelData(std::int32_t ch) const;
    std::int64_t GetInteger(std::int32_t ch) const;
    double GetReal(std::int32_t ch) const;
    complex64 GetComplex(std::int32_t ch) const;
    color16 GetColor(std::int32_t ch) const;
    void SetInteger(std::int32_t ch, std::int64_t v);
    void SetReal(std::int32_t ch, double v);
    void SetComplex(std::int32_t ch, complex64 v);
    void SetColor(std::int32_t ch, color16 v);

    std::int64_t GetAsInteger() const { return GetInteger(0); }
    void SetAsInteger(std::int64_t v) { SetInteger(0, v); }
    double GetAsReal() const { return GetReal(0); }
    complex64 GetAsComplex() const { return GetComplex(0); }
    color16 GetAsColor() const { return GetColor(0); }
    std::string GetAsString() const { return ToString(0); }
    AnsiString GetAsAnsiString() const { return ToAnsiString(0); }
    void SetAsAnsiString(std::string_view text) { SetAnsiString(0, text); }

    // Integer and real: |v|; complex: √(re² + im²); colour: (r + g + b) / 3.
    double Magnitude(std::int32_t ch) const;
    double Magnitude() const { return Magnitude(0); }

    // Text of one channel: integer "%d", real "%.8g", complex "%.8g + i%.8g"
    // (or " - i" with the negated imaginary part), colour "(%d, %d, %d)",
    // empty for Null; numbers in the process-wide format settings.
    std::string ToString(std::int32_t ch) const;
    AnsiString ToAnsiString(std::int32_t ch) const;
    // Parses text into one channel: integers over the full 64-bit range, reals
    // with the process-wide format settings, complex as the real part, colour as
    // an integer into r, g and b. Text that does not parse changes nothing.
    void SetString(std::int32_t ch, std::string_view text);
    void SetAnsiString(std::int32_t ch, std::string_view text);

    // Equality: both Null, or same kind and channels and equal bytes (an integer
    // 5 and a real 5.0 differ). Ordering compares channel 0: integer and real
    // values by value, anything else by magnitude.
    friend bool operator==(const TScalar& a, const TScalar& b);
    friend bool operator!=(const TScalar& a, const TScalar& b) { return !(a == b); }
    friend bool operator>(const TScalar& a, const TScalar& b);
    friend bool operator<(const TScalar& a, const TScalar& b);
    friend bool operator>=(const TScalar& a, const TScalar& b) { return a > b || a == b; }
    friend bool operator<=(const TScalar& a, const TScalar& b) { return a < b || a == b; }

private:
    TScalarType fDataType = stNull;
    std::int32_t fChannelCount = 0;
    bool fInternal = true;
    alignas(8) TScalarBuffer fBuffer = {};
    void* fData = nullptr;
};
static_assert(std::is_trivially_copyable_v<TScalar>);

// One-channel scalars.
inline TScalar SNull() { return TScalar::Null(); }
TScalar SInteger(std::int64_t value);
TScalar SReal(double value);
TScalar SComplex(complex64 value);
TScalar SComplex(double re, double im);
TScalar SColor(color16 value);
TScalar SColor(std::uint16_t r, std::uint16_t g, std::uint16_t b);
// The range of the value type of `aType` as integer scalars (the binary type
// reports 0 .. 255, the colour types their samples' range); Null for dtNull and
// the real and complex types.
TScalar SMin(TDataType aType);
TScalar SMax(TDataType aType);

// Truncation toward zero that saturates at the Int64 limits (NaN gives 0).
std::int64_t TruncToInt64(double v);
