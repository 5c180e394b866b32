#include "core/TypeConversion.h"

#include <array>
#include <cfloat>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

enum class TKind { Binary, Plain, Complex, Color };

// The storage of one element type: its sample type and how many samples make
// one element.
template <TDataType T>
struct TElement;
template <> struct TElement<dtUInt1> { using S = std::uint8_t; static constexpr TKind Kind = TKind::Binary; };
template <> struct TElement<dtUInt8> { using S = std::uint8_t; static constexpr TKind Kind = TKind::Plain; };
template <> struct TElement<dtUInt16> { using S = std::uint16_t; static constexpr TKind Kind = TKind::Plain; };
template <> struct TElement<dtInt16> { using S = std::int16_t; static constexpr TKind Kind = TKind::Plain; };
template <> struct TElement<dtInt32> { using S = std::int32_t; static constexpr TKind Kind = TKind::Plain; };
template <> struct TElement<dtReal32> { using S = float; static constexpr TKind Kind = TKind::Plain; };
template <> struct TElement<dtReal64> { using S = double; static constexpr TKind Kind = TKind::Plain; };
template <> struct TElement<dtComplex32> { using S = float; static constexpr TKind Kind = TKind::Complex; };
template <> struct TElement<dtComplex64> { using S = double; static constexpr TKind Kind = TKind::Complex; };
template <> struct TElement<dtColor8> { using S = std::uint8_t; static constexpr TKind Kind = TKind::Color; };
template <> struct TElement<dtColor16> { using S = std::uint16_t; static constexpr TKind Kind = TKind::Color; };

template <TKind K>
constexpr std::int64_t SamplesPerElement = K == TKind::Complex ? 2 : K == TKind::Color ? 3 : 1;

// v stored as the sample type D: saturated, never wrapped; reals truncated
// toward zero with NaN as 0; a binary target takes 1 for v > 0. Every branch is
// a compare and select, so the loops that call it vectorise.
template <typename D, bool Binary, typename V>
inline D Store(V v) {
    if constexpr (Binary) {
        return D(v > V(0));  // a NaN compares false
    } else if constexpr (std::is_integral_v<D> && std::is_integral_v<V>) {
        constexpr auto lo = std::numeric_limits<D>::min();
        constexpr auto hi = std::numeric_limits<D>::max();
        if constexpr (std::cmp_less(std::numeric_limits<V>::min(), lo)) v = v < V(lo) ? V(lo) : v;
        if constexpr (std::cmp_greater(std::numeric_limits<V>::max(), hi)) v = v > V(hi) ? V(hi) : v;
        return D(v);
    } else if constexpr (std::is_integral_v<D>) {
        // A float holds the limits of the 8- and 16-bit types exactly, not those of Int32.
        using F = std::conditional_t<(sizeof(D) >= 4), double, V>;
        F x = F(v);
        x = x == x ? x : F(0);  // NaN before the cast
        x = x < F(std::numeric_limits<D>::min()) ? F(std::numeric_limits<D>::min()) : x;
        x = x > F(std::numeric_limits<D>::max()) ? F(std::numeric_limits<D>::max()) : x;
        return D(x);
    } else if constexpr (std::is_same_v<D, float> && std::is_same_v<V, double>) {
        constexpr double m = FLT_MAX;
        double x = v < -m ? -m : v;  // a NaN stays NaN
        x = x > m ? m : x;
        return float(x);
    } else {
        return D(v);
    }
}

// One converter: n elements of type S into type D.
template <TDataType S, TDataType D>
void Convert(const void* source, void* dest, std::int64_t n) {
    using SS = typename TElement<S>::S;
    using DS = typename TElement<D>::S;
    constexpr TKind sk = TElement<S>::Kind;
    constexpr TKind dk = TElement<D>::Kind;
    constexpr bool binary = dk == TKind::Binary;
    const SS* s = static_cast<const SS*>(source);
    DS* d = static_cast<DS*>(dest);

    if constexpr ((sk == TKind::Color && dk == TKind::Color) || (sk == TKind::Complex && dk == TKind::Complex)) {
        // component by component, or real and imaginary part each
        const std::int64_t count = n * SamplesPerElement<sk>;
        for (std::int64_t i = 0; i < count; ++i) d[i] = Store<DS, false>(s[i]);
    } else {
        for (std::int64_t i = 0; i < n; ++i) {
            SS v;
            if constexpr (sk == TKind::Binary) v = SS(s[i] != 0);
            else if constexpr (sk == TKind::Complex) v = s[2 * i];  // the real part
            else if constexpr (sk == TKind::Color) v = s[3 * i + 1];  // component 1 (the target's channel count)
            else v = s[i];
            const DS x = Store<DS, binary>(v);
            if constexpr (dk == TKind::Complex) {
                d[2 * i] = x;
                d[2 * i + 1] = DS(0);
            } else if constexpr (dk == TKind::Color) {
                d[3 * i] = x;
                d[3 * i + 1] = x;
                d[3 * i + 2] = x;
            } else {
                d[i] = x;
            }
        }
    }
}

using TConverter = void (*)(const void*, void*, std::int64_t);
constexpr int TypeCount = dtColor16;  // dtUInt1 .. dtColor16

template <int S, int D>
constexpr TConverter Entry() {
    if constexpr (S == D) return nullptr;  // the byte copy
    else return &Convert<TDataType(S), TDataType(D)>;
}

template <std::size_t... I>
constexpr std::array<TConverter, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
    return {Entry<int(I) / TypeCount + 1, int(I) % TypeCount + 1>()...};
}

// Row: source type − 1, column: target type − 1.
constexpr auto Converters = MakeTable(std::make_index_sequence<TypeCount * TypeCount>{});

bool DataOverlap(const TArray& a, const TArray& b) {
    const auto* pa = static_cast<const std::uint8_t*>(a.Data());
    const auto* pb = static_cast<const std::uint8_t*>(b.Data());
    return pa < pb + b.DataSize() && pb < pa + a.DataSize();
}

}  // namespace

void ConvertArrayType(const TArray& Src, const TArray& Dst) {
    if (!Src.IsValid() || !Dst.IsValid() || Src.IsFree() || Dst.IsFree()) return;
    if (!Src.SameSizeAs(Dst) || !Src.SameChannelsAs(Dst)) return;
    if (Src.DataType() == Dst.DataType()) {
        Dst.CopyDataFrom(Src);
        return;
    }
    if (DataOverlap(Src, Dst)) return;  // no converter works in place
    const TConverter convert = Converters[(Src.DataType() - 1) * TypeCount + (Dst.DataType() - 1)];
    convert(Src.Data(), Dst.Data(), SatMul(Src.PixelCount(), Src.ChannelCount()));
}
