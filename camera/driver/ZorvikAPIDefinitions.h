#pragma once
// The C++ side of the driver vocabulary: the sensor region `TROI` with its
// arithmetic, the set of native parameters, and the facts of each parameter
// identifier. The boundary types themselves are in ZorvikAPI.h.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "camera/driver/ZorvikAPI.h"
#include "core/TypeDefs.h"

// ---------------------------------------------------------------------------
// TROI: a sensor region, laid out as the driver's TCCDRegion, so that a TROI
// can be passed wherever the driver takes regions.
//
// The binned measures divide by the binning factors, which are at least 1 in
// every region in use; the null region (all zero) is measured as if its
// factors were 1.

struct TROI : TCCDRegion {
    // (Left, Right, xBin, Top, Bottom, yBin), stored as s1, s2, sBin, p1, p2, pBin
    static constexpr TROI Create(std::uint16_t Left, std::uint16_t Right, std::uint16_t xBin, std::uint16_t Top,
                                 std::uint16_t Bottom, std::uint16_t yBin) {
        TROI r;
        r.s1 = Left;
        r.s2 = Right;
        r.sBin = xBin;
        r.p1 = Top;
        r.p2 = Bottom;
        r.pBin = yBin;
        return r;
    }
    // The region (0, 0) .. (Width - 1, Height - 1), binning 1 x 1.
    static constexpr TROI Create(std::int32_t Width, std::int32_t Height) {
        return Create(0, U16(Width - 1), 1, 0, U16(Height - 1), 1);
    }
    static constexpr TROI Create(TSize ASize) { return Create(ASize.cx, ASize.cy); }
    // A rectangle with exclusive right and bottom, binning 1 x 1.
    static constexpr TROI Create(const TRect& ARect) {
        return Create(U16(ARect.Left), U16(ARect.Right - 1), 1, U16(ARect.Top), U16(ARect.Bottom - 1), 1);
    }
    static constexpr TROI Create(const TRect& ARect, TSize ABins) {
        TROI r = Create(ARect);
        r.SetBinning(ABins);
        return r;
    }
    static constexpr TROI Create(TSize ASize, TSize ABins) {
        TROI r = Create(ASize);
        r.SetBinning(ABins);
        return r;
    }
    static constexpr TROI FromRegion(const TCCDRegion& region) {
        TROI r;
        static_cast<TCCDRegion&>(r) = region;
        return r;
    }

    static constexpr TROI Null() { return TROI(); }
    constexpr void NullROI() { *this = TROI(); }
    constexpr bool IsNull() const { return s1 == 0 && s2 == 0 && sBin == 0 && p1 == 0 && p2 == 0 && pBin == 0; }

    constexpr void ResetBinning() { sBin = pBin = 1; }
    constexpr void SetBinning(TSize ABins) {
        sBin = U16(ABins.cx);
        pBin = U16(ABins.cy);
    }
    constexpr bool IsBinned() const { return !(sBin == 1 && pBin == 1); }
    constexpr TSize GetBinning() const { return {sBin, pBin}; }

    constexpr TSize GetSize() const { return {s2 - s1 + 1, p2 - p1 + 1}; }
    constexpr TSize GetBinnedSize() const { return {(s2 - s1 + 1) / Bin(sBin), (p2 - p1 + 1) / Bin(pBin)}; }
    constexpr std::int64_t GetBinnedPixelCount() const {
        TSize s = GetBinnedSize();
        return std::int64_t(s.cx) * s.cy;
    }
    constexpr TPoint GetBinnedOrigin() const { return {s1 / Bin(sBin), p1 / Bin(pBin)}; }

    // Same pixels (binning not compared), same binning, same unbinned or binned size.
    constexpr bool Same(const TROI& r) const { return s1 == r.s1 && s2 == r.s2 && p1 == r.p1 && p2 == r.p2; }
    constexpr bool SameBinning(const TROI& r) const { return sBin == r.sBin && pBin == r.pBin; }
    constexpr bool SameSize(const TROI& r) const { return GetSize() == r.GetSize(); }
    constexpr bool SameSizeBinned(const TROI& r) const { return GetBinnedSize() == r.GetBinnedSize(); }
    // All six fields equal.
    constexpr bool operator==(const TROI& r) const { return Same(r) && SameBinning(r); }

    // Cuts the last pixels to a sensor of Width x Height; the first ones stay.
    constexpr void ClipToSize(std::int32_t Width, std::int32_t Height) {
        if (s2 >= Width) s2 = U16(Width - 1);
        if (p2 >= Height) p2 = U16(Height - 1);
    }

    // Makes the region start on an even sensor pixel and span an even number of
    // binned pixels in both directions, as whole 2 x 2 colour cells need. A
    // direction narrower than two binned pixels is left as it is.
    constexpr void AlignForColor() {
        AlignAxis(s1, s2, sBin);
        AlignAxis(p1, p2, pBin);
    }

    // The region in binned sensor pixels, right and bottom exclusive.
    constexpr TRect TranslateToRect() const {
        TPoint o = GetBinnedOrigin();
        TSize s = GetBinnedSize();
        return {o.x, o.y, o.x + s.cx, o.y + s.cy};
    }
    // A rectangle in binned pixels relative to this region's origin (right and
    // bottom exclusive) as a sensor region with this region's binning.
    constexpr TROI TranslateRectToROI(const TRect& rect) const {
        return Create(U16(rect.Left * sBin + s1), U16(rect.Right * sBin + s1 - 1), sBin,
                      U16(rect.Top * pBin + p1), U16(rect.Bottom * pBin + p1 - 1), pBin);
    }

private:
    static constexpr std::uint16_t U16(std::int32_t v) { return static_cast<std::uint16_t>(v); }
    static constexpr std::int32_t Bin(std::uint16_t b) { return b == 0 ? 1 : b; }
    static constexpr void AlignAxis(std::uint16_t& first, std::uint16_t& last, std::uint16_t bin) {
        std::int32_t b = Bin(bin);
        std::int32_t f = first & ~1;
        std::int32_t extent = ((last - f + 1) / b) & ~1;
        if (extent <= 0) return;
        first = U16(f);
        last = U16(f + extent * b - 1);
    }
};
static_assert(sizeof(TROI) == sizeof(TCCDRegion));

// ---------------------------------------------------------------------------
// Native parameters

// What an identifier is made of.
struct TZorvikNativeParamInfo {
    TZorvikNativeParam Member;
    std::uint32_t ID;
    TZorvikParamType Type;
    std::uint16_t Class;
    std::uint16_t Number;
    const char* Constant;  // "PARAM_TEMP"
};

#define ZORVIK_NATIVE_PARAM_INFO_(member, constant, type, cls, number) \
    {TZorvikNativeParam::member, constant, TZorvikParamType(type), cls, number, #constant},
inline constexpr TZorvikNativeParamInfo ZorvikNativeParamInfo[ZORVIK_NATIVE_PARAM_COUNT] = {
    ZORVIK_NATIVE_PARAMS(ZORVIK_NATIVE_PARAM_INFO_)};
#undef ZORVIK_NATIVE_PARAM_INFO_

constexpr std::uint32_t ZorvikNativeParamID(TZorvikNativeParam p) {
    return ZorvikNativeParamInfo[static_cast<std::size_t>(p)].ID;
}

// The native parameter of an identifier; false for an unknown identifier.
constexpr bool FindZorvikNativeParam(std::uint32_t id, TZorvikNativeParam& param) {
    for (const TZorvikNativeParamInfo& info : ZorvikNativeParamInfo)
        if (info.ID == id) {
            param = info.Member;
            return true;
        }
    return false;
}

// The data type named in an identifier's type byte.
constexpr TZorvikParamType ZorvikParamIDType(std::uint32_t id) { return TZorvikParamType(id >> 24); }

// A set of native parameters, member n is bit n.
class TZorvikNativeParams {
public:
    constexpr TZorvikNativeParams() = default;
    constexpr TZorvikNativeParams(std::initializer_list<TZorvikNativeParam> members) {
        for (TZorvikNativeParam m : members) Include(m);
    }

    constexpr bool Contains(TZorvikNativeParam m) const {
        auto i = Index(m);
        return i < ZORVIK_NATIVE_PARAM_COUNT && (FBits[i / 64] >> (i % 64) & 1u) != 0;
    }
    constexpr void Include(TZorvikNativeParam m) {
        auto i = Index(m);
        if (i < ZORVIK_NATIVE_PARAM_COUNT) FBits[i / 64] |= std::uint64_t(1) << (i % 64);
    }
    constexpr void Exclude(TZorvikNativeParam m) {
        auto i = Index(m);
        if (i < ZORVIK_NATIVE_PARAM_COUNT) FBits[i / 64] &= ~(std::uint64_t(1) << (i % 64));
    }
    constexpr bool Empty() const { return FBits[0] == 0 && FBits[1] == 0; }
    constexpr int Count() const { return __builtin_popcountll(FBits[0]) + __builtin_popcountll(FBits[1]); }
    constexpr bool operator==(const TZorvikNativeParams&) const = default;

private:
    static constexpr unsigned Index(TZorvikNativeParam m) { return static_cast<unsigned>(m); }
    std::uint64_t FBits[2] = {0, 0};
};
