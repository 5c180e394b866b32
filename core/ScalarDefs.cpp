/*
 * Implements TScalar, a value of one kind (integer, real, complex or colour) whose channels lie
 * side by side as raw bytes. Up to 16 bytes are held inline; larger values own a block from
 * MemoryUtils in fData, with fInternal telling the two apart. The builders and the plain
 * duplicates go through Create, which sets the description before AllocData derives the storage
 * from it. The typed getters and setters find a channel through ChannelData and convert between
 * its kind and the requested one. Equality compares bytes, while the ordering compares values or
 * magnitudes of channel 0.
 */
#include "core/ScalarDefs.h"

#include <algorithm>
#include <cmath>

#include "core/MemoryUtils.h"
#include "core/TypeUtils.h"
#include "platform/text/Format.h"

namespace {

// Bytes per channel, indexed by the TScalarType value: the entries must follow the order of that
// enum, and a new kind needs an entry here and a wider ValidKind.
constexpr std::int32_t kChannelSizes[] = {0, 8, 8, 16, 6};

// Keeps the index into kChannelSizes in range. stNull passes, so callers that need a real kind
// test for it separately.
bool ValidKind(TScalarType t) { return t >= stNull && t <= stColor; }

// Going through memcpy lets the source have any alignment and avoids reading raw bytes through a
// pointer of another type.
template <typename T>
T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void Store(void* p, const T& v) {
    std::memcpy(p, &v, sizeof(T));
}

// Keeps the low 16 bits and does not clamp: 65535 stays, 65536 becomes 0 and -1 becomes 65535.
color16 Grey(std::int64_t v) {
    auto w = static_cast<std::uint16_t>(v);
    return {w, w, w};
}

}  // namespace

std::int64_t TruncToInt64(double v) {
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast.
    if (std::isnan(v)) return 0;
    // The bound is 2^63, because INT64_MAX itself has no exact double. The lower test is strict
    // since -2^63 does fit.
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v < -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

// ---- construction --------------------------------------------------------

TScalar TScalar::Create(TScalarType aType, std::int32_t nChannels, const void* copyFrom) {
    TScalar s;
    // Unusable arguments give the null scalar rather than an error, so callers that need a value
    // test IsNull.
    if (aType == stNull || nChannels <= 0 || !ValidKind(aType)) return s;
    s.fDataType = aType;
    // A colour already carries its three components in one channel, so the requested count is
    // ignored.
    s.fChannelCount = aType == stColor ? 1 : nChannels;
    s.AllocData();
    // The source must hold DataSize() bytes in the scalar's own layout: three complex channels
    // read 48 bytes. Pixel data in narrower types goes through CreateFromPixel.
    if (copyFrom) std::memcpy(s.Data(), copyFrom, static_cast<std::size_t>(s.DataSize()));
    return s;
}

TScalar TScalar::CreateFromPixel(TDataType iType, std::int32_t nChannels, const void* copyFrom) {
    // Storage is made first in the wide kind, then each channel is widened into it. Three dtInt16
    // channels read 6 bytes and fill 24, which no longer fit inline.
    TScalar s = Create(DataTypeToScalarType(iType), nChannels, nullptr);
    if (s.IsNull() || !copyFrom) return s;
    auto* src = static_cast<const std::uint8_t*>(copyFrom);
    void* dst = s.Data();
    std::int32_t n = s.fChannelCount;
    switch (iType) {
        // Both types are read as one whole byte per channel.
        case dtUInt1:
        case dtUInt8:
            for (std::int32_t i = 0; i < n; ++i) Store<std::int64_t>(static_cast<std::int64_t*>(dst) + i, src[i]);
            break;
        case dtUInt16:
            for (std::int32_t i = 0; i < n; ++i)
                Store<std::int64_t>(static_cast<std::int64_t*>(dst) + i, Load<std::uint16_t>(src + 2 * i));
            break;
        case dtInt16:
            for (std::int32_t i = 0; i < n; ++i)
                Store<std::int64_t>(static_cast<std::int64_t*>(dst) + i, Load<std::int16_t>(src + 2 * i));
            break;
        case dtInt32:
            for (std::int32_t i = 0; i < n; ++i)
                Store<std::int64_t>(static_cast<std::int64_t*>(dst) + i, Load<std::int32_t>(src + 4 * i));
            break;
        case dtReal32:
            for (std::int32_t i = 0; i < n; ++i)
                Store<double>(static_cast<double*>(dst) + i, Load<float>(src + 4 * i));
            break;
        // The pixel layout equals the scalar layout here, so the bytes are copied as they are; the
        // same holds for dtComplex64 and dtColor16.
        case dtReal64: std::memcpy(dst, src, static_cast<std::size_t>(n) * 8); break;
        case dtComplex32:
            for (std::int32_t i = 0; i < n; ++i) {
                auto c = Load<complex32>(src + 8 * i);
                Store<complex64>(static_cast<complex64*>(dst) + i, complex64{c.re, c.im});
            }
            break;
        case dtComplex64: std::memcpy(dst, src, static_cast<std::size_t>(n) * 16); break;
        // Components are widened without scaling: 255 stays 255 and does not become 65535.
        case dtColor8: Store<color16>(dst, color16{src[0], src[1], src[2]}); break;
        case dtColor16: std::memcpy(dst, src, 6); break;
        default: break;
    }
    return s;
}

TScalar TScalar::Zero() { return SInteger(0); }

TScalar SInteger(std::int64_t value) { return TScalar::Create(stInteger, 1, &value); }
TScalar SReal(double value) { return TScalar::Create(stReal, 1, &value); }
TScalar SComplex(complex64 value) { return TScalar::Create(stComplex, 1, &value); }
TScalar SComplex(double re, double im) { return SComplex(complex64{re, im}); }
TScalar SColor(color16 value) { return TScalar::Create(stColor, 1, &value); }
TScalar SColor(std::uint16_t r, std::uint16_t g, std::uint16_t b) { return SColor(color16{r, g, b}); }

TScalar SMin(TDataType aType) {
    switch (ValueDataType(aType)) {
        case dtUInt1:
        case dtUInt8:
        case dtUInt16: return SInteger(0);
        case dtInt16: return SInteger(-32768);
        case dtInt32: return SInteger(INT32_MIN);
        // A type without an integer range here has no minimum and gives the null scalar; SMax does
        // the same.
        default: return TScalar::Null();
    }
}

TScalar SMax(TDataType aType) {
    switch (ValueDataType(aType)) {
        case dtUInt1:
        // dtUInt1 shares the 255 of dtUInt8, in line with CreateFromPixel, which takes a full byte
        // for both.
        case dtUInt8: return SInteger(255);
        case dtUInt16: return SInteger(65535);
        case dtInt16: return SInteger(32767);
        case dtInt32: return SInteger(INT32_MAX);
        default: return TScalar::Null();
    }
}

// ---- configuration and storage ---------------------------------------------

void TScalar::SetConfig(TScalarType aType, std::int32_t nChannels) {
    // Only the description changes, not the storage, so AllocData has to follow, as in
    // ReallocData. An invalid kind leaves the old description in place.
    if (aType == stNull || !ValidKind(aType)) return;
    fDataType = aType;
    fChannelCount = nChannels;
}

void TScalar::SetNull() {
    // The block pointer is dropped without being freed, so FreeData must come first for a scalar
    // that owns one; FreeAndNull and ReallocData keep that order.
    fDataType = stNull;
    fChannelCount = 0;
    fInternal = true;
    std::memset(fBuffer, 0, sizeof fBuffer);
    fData = nullptr;
}

std::int32_t TScalar::ChannelSize() const { return ValidKind(fDataType) ? kChannelSizes[fDataType] : 0; }

std::int64_t TScalar::MemorySize() const {
    std::int64_t size = DataSize();
    // One colour of 6 bytes reports 16, the inline size. Three colour channels, as DupModify can
    // make, take 18 bytes and round up to 24.
    return size <= 16 ? 16 : AlignUp(size, 8);
}

void TScalar::AllocData() {
    if (!IsValid()) return;
    if (DataSize() <= 16) {
        // The block belongs to this scalar; a description that now fits inline
        // must not strand it.
        FreeBlock(fData);
        fInternal = true;
        return;
    }
    // A null fData allocates, otherwise the block is resized, keeps its contents up to the smaller
    // size and has any growth zeroed. fInternal changes only afterwards, so an EOutOfMemory leaves
    // the flag and the pointer as they were.
    ReallocBlock(fData, MemorySize());
    fInternal = false;
}

void TScalar::ReallocData(TScalarType aType, std::int32_t nChannels) {
    // An unchanged description keeps the values; any other call discards them. As SetNull runs
    // before SetConfig, an invalid kind ends with a null scalar, not with the former one.
    if (aType == fDataType && nChannels == fChannelCount) return;
    FreeData();
    SetNull();
    SetConfig(aType, nChannels);
    AllocData();
}

void TScalar::ClearData() {
    if (void* d = Data(); d && DataSize() > 0) std::memset(d, 0, static_cast<std::size_t>(DataSize()));
}

void TScalar::FreeData() {
    // FreeBlock also nulls fData, so a second call does no harm. Kind and channel count stay,
    // which is why callers go on to SetNull or assign a new value.
    FreeBlock(fData);
    if (!fInternal) fInternal = true;
}

void TScalar::FreeAndNull() {
    FreeData();
    SetNull();
}

TScalar TScalar::DupAlloc() const { return Create(fDataType, fChannelCount, nullptr); }

TScalar TScalar::DupCopy() const { return IsNull() ? TScalar() : Create(fDataType, fChannelCount, Data()); }

TScalar TScalar::DupModify(TScalarType aType, std::int32_t nChannels) const {
    TScalar s;
    // Each unusable argument falls back to this scalar's own setting: DupModify(stNull, 4) keeps
    // the kind and takes four channels. Values are not copied, and unlike Create this keeps a
    // colour's channel count as given.
    s.fDataType = aType != stNull && ValidKind(aType) ? aType : fDataType;
    s.fChannelCount = nChannels > 0 ? nChannels : fChannelCount;
    s.AllocData();
    return s;
}

void TScalar::Assign(const TScalar& src) {
    if (&src == this) return;
    TScalar copy = src.DupCopy();  // before anything of ours is freed: src may share our block
    FreeData();
    *this = copy;
}

void TScalar::CopyDataFrom(const TScalar& src) {
    void* d = Data();
    const void* s = src.Data();
    if (!d || !s) return;
    // Bytes are copied without converting between kinds, so both scalars should be of the same
    // kind. One real channel copied into three fills the first and leaves the other two. memmove
    // allows for both sides sharing memory.
    std::int64_t n = std::min(DataSize(), src.DataSize());
    if (n > 0) std::memmove(d, s, static_cast<std::size_t>(n));
}

// ---- channel access ----------------------------------------------------------

void* TScalar::ChannelData(std::int32_t ch) {
    void* d = Data();
    if (!IsValid() || !d) return nullptr;
    // ch must lie between 0 and fChannelCount - 1. Channel 2 of a complex scalar starts at byte
    // 32. The null result above is what makes getters return zero and setters do nothing.
    return static_cast<std::uint8_t*>(d) + std::int64_t(ch) * ChannelSize();
}

const void* TScalar::ChannelData(std::int32_t ch) const { return const_cast<TScalar*>(this)->ChannelData(ch); }

std::int64_t TScalar::GetInteger(std::int32_t ch) const {
    const void* p = ChannelData(ch);
    if (!p) return 0;
    // Fractions are cut towards zero, so -2.7 gives -2. A complex value gives its real part and a
    // colour its red component.
    switch (fDataType) {
        case stInteger: return Load<std::int64_t>(p);
        case stReal: return TruncToInt64(Load<double>(p));
        case stComplex: return TruncToInt64(Load<complex64>(p).re);
        case stColor: return Load<color16>(p).r;
        default: return 0;
    }
}

double TScalar::GetReal(std::int32_t ch) const {
    const void* p = ChannelData(ch);
    if (!p) return 0;
    switch (fDataType) {
        // Integers beyond 2^53 may be rounded here; Order therefore compares two integers without
        // this conversion.
        case stInteger: return static_cast<double>(Load<std::int64_t>(p));
        case stReal: return Load<double>(p);
        case stComplex: return Load<complex64>(p).re;
        case stColor: return Load<color16>(p).r;
        default: return 0;
    }
}

complex64 TScalar::GetComplex(std::int32_t ch) const {
    const void* p = ChannelData(ch);
    if (!p) return {0, 0};
    switch (fDataType) {
        case stInteger: return {static_cast<double>(Load<std::int64_t>(p)), 0};
        case stReal: return {Load<double>(p), 0};
        case stComplex: return Load<complex64>(p);
        case stColor: return {double(Load<color16>(p).r), 0};
        default: return {0, 0};
    }
}

color16 TScalar::GetColor(std::int32_t ch) const {
    const void* p = ChannelData(ch);
    if (!p) return {0, 0, 0};
    switch (fDataType) {
        // A number becomes a grey of three equal components: a real 300.9 gives (300, 300, 300).
        case stInteger: return Grey(Load<std::int64_t>(p));
        case stReal: return Grey(TruncToInt64(Load<double>(p)));
        case stComplex: return Grey(TruncToInt64(Load<complex64>(p).re));
        case stColor: return Load<color16>(p);
        default: return {0, 0, 0};
    }
}

void TScalar::SetInteger(std::int32_t ch, std::int64_t v) {
    void* p = ChannelData(ch);
    if (!p) return;
    switch (fDataType) {
        case stInteger: Store(p, v); break;
        case stReal: Store(p, static_cast<double>(v)); break;
        case stComplex: Store(p, complex64{static_cast<double>(v), 0}); break;
        case stColor: Store(p, Grey(v)); break;
        default: break;
    }
}

void TScalar::SetReal(std::int32_t ch, double v) {
    void* p = ChannelData(ch);
    if (!p) return;
    switch (fDataType) {
        // A NaN is stored as 0 and a value out of range as the nearest 64-bit limit, by the rules
        // of TruncToInt64.
        case stInteger: Store(p, TruncToInt64(v)); break;
        case stReal: Store(p, v); break;
        case stComplex: Store(p, complex64{v, 0}); break;
        case stColor: Store(p, Grey(TruncToInt64(v))); break;
        default: break;
    }
}

void TScalar::SetComplex(std::int32_t ch, complex64 v) {
    void* p = ChannelData(ch);
    if (!p) return;
    switch (fDataType) {
        // The imaginary part survives only in a complex scalar; the other kinds take the real part
        // alone.
        case stInteger: Store(p, TruncToInt64(v.re)); break;
        case stReal: Store(p, v.re); break;
        case stComplex: Store(p, v); break;
        case stColor: Store(p, Grey(TruncToInt64(v.re))); break;
        default: break;
    }
}

void TScalar::SetColor(std::int32_t ch, color16 v) {
    void* p = ChannelData(ch);
    if (!p) return;
    switch (fDataType) {
        // Only red is kept outside a colour scalar, matching what GetInteger and GetReal read from
        // a colour.
        case stInteger: Store(p, std::int64_t(v.r)); break;
        case stReal: Store(p, double(v.r)); break;
        case stComplex: Store(p, complex64{double(v.r), 0}); break;
        case stColor: Store(p, v); break;
        default: break;
    }
}

double TScalar::Magnitude(std::int32_t ch) const {
    const void* p = ChannelData(ch);
    if (!p) return 0;
    switch (fDataType) {
        // Converting before taking the absolute value avoids the overflow that negating INT64_MIN
        // as an integer would cause.
        case stInteger: return std::fabs(static_cast<double>(Load<std::int64_t>(p)));
        case stReal: return std::fabs(Load<double>(p));
        case stComplex: {
            complex64 c = Load<complex64>(p);
            // For 3 + i4 this gives 5, without the intermediate overflow that squaring large parts
            // could cause.
            return std::hypot(c.re, c.im);
        }
        case stColor: {
            color16 c = Load<color16>(p);
            // The mean of the components: (30, 60, 90) gives 60.
            return (double(c.r) + double(c.g) + double(c.b)) / 3.0;
        }
        default: return 0;
    }
}

// ---- text ----------------------------------------------------------------------

std::string TScalar::ToString(std::int32_t ch) const {
    if (!ChannelData(ch)) return {};
    switch (fDataType) {
        case stInteger: return Format("%d", {GetInteger(ch)});
        case stReal: return Format("%.8g", {GetReal(ch)});
        case stComplex: {
            complex64 c = GetComplex(ch);
            // The sign goes into the separator and the part is printed without it, so 1.5 and -2
            // read "1.5 - i2".
            if (c.im >= 0) return Format("%.8g + i%.8g", {c.re, c.im});
            return Format("%.8g - i%.8g", {c.re, -c.im});
        }
        case stColor: {
            color16 c = GetColor(ch);
            return Format("(%d, %d, %d)", {int(c.r), int(c.g), int(c.b)});
        }
        default: return {};
    }
}

AnsiString TScalar::ToAnsiString(std::int32_t ch) const { return Utf8ToAnsi(ToString(ch)); }

void TScalar::SetString(std::int32_t ch, std::string_view text) {
    if (!ChannelData(ch)) return;
    switch (fDataType) {
        case stInteger:
        case stColor: {
            std::int64_t v;
            // Text that does not parse leaves the channel unchanged. A colour takes a single
            // number and becomes grey: "200" gives (200, 200, 200).
            if (TryStrToInt64(text, v)) SetInteger(ch, v);
            break;
        }
        case stReal:
        case stComplex: {
            double v;
            // In a complex scalar this also sets the imaginary part to zero, through SetReal.
            if (TryStrToFloat(text, v)) SetReal(ch, v);
            break;
        }
        default: break;
    }
}

void TScalar::SetAnsiString(std::int32_t ch, std::string_view text) { SetString(ch, AnsiToUtf8(text)); }

// ---- operators -------------------------------------------------------------------

bool operator==(const TScalar& a, const TScalar& b) {
    if (a.IsNull() && b.IsNull()) return true;
    if (!a.IdenticalTo(b) || !a.SameDataSizeAs(b)) return false;
    const void* da = a.Data();
    const void* db = b.Data();
    if (!da || !db) return da == db;
    // Comparing bytes differs from comparing doubles: 0.0 and -0.0 are unequal here, while two
    // NaNs with the same bits are equal.
    return std::memcmp(da, db, static_cast<std::size_t>(a.DataSize())) == 0;
}

namespace {

bool IsIntegerOrReal(const TScalar& s) { return s.DataType() == stInteger || s.DataType() == stReal; }

// -1, 0 or 1 by the ordering rule: integers and reals by value (two integers
// exactly, beyond the 53 bits a double holds), anything else by magnitude.
int Order(const TScalar& a, const TScalar& b) {
    if (a.DataType() == stInteger && b.DataType() == stInteger) {
        // Channel 0 alone decides the order. As doubles, 2^53 + 1 and 2^53 would compare as the
        // same value.
        std::int64_t x = a.GetInteger(0), y = b.GetInteger(0);
        return (x > y) - (x < y);
    }
    double x, y;
    if (IsIntegerOrReal(a) && IsIntegerOrReal(b)) {
        x = a.GetReal(0);
        y = b.GetReal(0);
    } else {
        // One operand that is neither integer nor real puts both on magnitudes, so 3 + i4 (5)
        // ranks below the real -6 (6).
        x = a.Magnitude(0);
        y = b.Magnitude(0);
    }
    // A NaN makes both comparisons false and yields 0, so neither operator holds.
    return (x > y) - (x < y);
}

}  // namespace

// Neither greater nor less does not mean equal: 3 + i4 and 5 + i0 have the same magnitude, yet
// operator== tells them apart.
bool operator>(const TScalar& a, const TScalar& b) { return Order(a, b) > 0; }
bool operator<(const TScalar& a, const TScalar& b) { return Order(a, b) < 0; }
