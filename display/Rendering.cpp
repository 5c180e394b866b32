/*
 * Turns part of an image frame into a bottom-padded-free, top-down bitmap of 8-bit grey or 24-bit
 * colour pixels. RenderToBitmap finds the image pixels behind the paint rectangle, zooms them into
 * one buffer in their source type and maps them to display bytes in place; tint, mask, red-blue
 * swap and row padding follow in that order. TPixelMapper does the mapping: its constructor
 * settles the limits and tables, and Map then only reads them. The rectangle and point functions
 * convert between view and image coordinates, with truncation and saturation.
 */
#include "display/Rendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Interleave.h"
#include "core/LookUpTables.h"
#include "core/MemoryUtils.h"
#include "core/TypeUtils.h"
#include "core/Unaligned.h"
#include "display/Adjustment.h"
#include "display/IntegerRamp.h"
#include "display/Tints.h"
#include "display/Zoom.h"

namespace {

using Byte = std::uint8_t;

// Converting a double outside the 32-bit range is undefined in C++, so the limits are tested first
// and NaN, which fails every comparison, before them.
std::int32_t Sat32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(v);  // truncation toward zero
}

std::int32_t Sat32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// At zoom 200 (f = 0.5) and origin 2, view coordinate 7 gives 2.5 and so 2. Truncation goes toward
// zero, so a coordinate just left of the origin also lands on 0.
std::int32_t ViewToImage(std::int32_t c, std::int32_t origin, double f) {
    return Sat32(f * double(std::int64_t(c) - origin));
}

std::int32_t ImageToView(std::int32_t c, std::int32_t origin, double g) {
    // The product is truncated before the origin is added, so the origin shifts the result by
    // whole pixels. The clamp keeps the conversion to 64 bits defined and leaves room for adding
    // any 32-bit origin.
    const double v = std::trunc(g * double(c));
    return Sat32(std::int64_t(std::clamp(v, -9.0e18, 9.0e18)) + origin);
}

TRect Grow(const TRect& r, std::int32_t d) {
    return {Sat32(std::int64_t(r.Left) - d), Sat32(std::int64_t(r.Top) - d), Sat32(std::int64_t(r.Right) + d),
            Sat32(std::int64_t(r.Bottom) + d)};
}

// Rectangles that do not meet give crossed edges rather than zeros, so the result has to be tested
// with IsEmpty before its size is used.
TRect Intersect(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

bool IsEmpty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

using TTable = std::array<Byte, 256>;

TTable Identity() {
    TTable t;
    for (int i = 0; i < 256; ++i) t[i] = Byte(i);
    return t;
}

// The real rule: round((v − min) × 255 / (max − min)), halves to even; NaN gives 0.
struct TRealRule {
    double Min, Max, Span, Scale;
    TRealRule(double mn, double mx) : Min(mn), Max(mx), Span(mx - mn), Scale(255.0 / (mx - mn)) {}
    Byte operator()(double v) const {
        if (std::isnan(v)) return 0;
        // The order of the two tests decides the case Max < Min: values up to Min give 0 and all
        // greater ones 255, and the scale is never used.
        if (v <= Min) return 0;
        if (v >= Max) return 255;
        double x = (v - Min) * Scale;
        // a product near a half may round otherwise than the quotient: take the quotient there
        if (std::fabs(x - std::floor(x) - 0.5) < 1e-6) x = (v - Min) * 255.0 / Span;
        // With the default rounding mode, limits 0 and 510 turn v = 1 (0.5) into 0 and v = 3 (1.5)
        // into 2.
        const double r = std::nearbyint(x);
        // The negated comparison also catches a NaN product, which infinite limits can produce,
        // before the cast to a byte.
        return !(r >= 0) ? 0 : r >= 255 ? 255 : static_cast<Byte>(r);
    }
};

// The integer rule for 32-bit samples: (v − min) × 255 div (max − min), the
// division through an exact reciprocal.
struct TIntRule {
    std::int64_t Min, Max, Den;
    double Inv;
    bool Narrow;  // limits close enough for 64-bit numerators
    TIntegerRamp Wide;
    TIntRule(std::int64_t mn, std::int64_t mx)
        : Min(mn), Max(mx), Den(0), Inv(0), Narrow(false), Wide(mn, mx, 255) {
        const __int128 d = static_cast<__int128>(mx) - mn;
        // With a span below 2^40 the numerator stays below 2^48, which a double holds exactly.
        // Limits beyond these bounds take the 128-bit ramp instead.
        if (d > 0 && d < (__int128(1) << 40) && mn > -(std::int64_t(1) << 40) && mx < (std::int64_t(1) << 40)) {
            Narrow = true;
            Den = static_cast<std::int64_t>(d);
            Inv = 1.0 / double(Den);
        }
    }
    Byte operator()(std::int64_t v) const {
        // These tests leave only Min < v < Max, so a zero or negative divisor is never reached.
        if (v <= Min) return 0;
        if (v >= Max) return 255;
        if (!Narrow) return static_cast<Byte>(Wide.At(v));
        const std::int64_t n = (v - Min) * 255;
        // The reciprocal is rounded, so this quotient is only an estimate; the remainder then
        // moves it to the exact floor. For limits 10 and 20, v = 13 gives n = 765, q = 76 and r =
        // 5.
        std::int64_t q = static_cast<std::int64_t>(double(n) * Inv);
        std::int64_t r = n - q * Den;
        while (r < 0) --q, r += Den;
        while (r >= Den) ++q, r -= Den;
        return static_cast<Byte>(q);
    }
};

// Maps pixels of one source type to display bytes. All tables are made once,
// when the mapper is made.
class TPixelMapper {
public:
    // FInt and FReal start with placeholder limits 0 and 1 and are replaced only for the types
    // that use them. A destination type other than DibDataType(src) makes the mapper invalid, and
    // Map then writes nothing.
    TPixelMapper(TDataType src, TDataType dst, const TDisplayMode& mode, const TArray& lookUp, const TArray& balance,
                 bool swapRB)
        : FSrc(src), FSwap(swapRB), FMode(mode), FInt(0, 1), FReal(0, 1) {
        FValid = src != dtNull && dst == DibDataType(src);
        if (!FValid) return;
        FColor = src == dtColor8 || src == dtColor16;
        if (src == dtUInt1) return;
        // Equal limits leave no span to divide by, so the whole output becomes one value. The
        // return comes before MakePost, so look-up table, balance and colour parts have no effect
        // on it.
        if (mode.FMin == mode.FMax) {
            FFlat = true;
            FFlatValue = FlatValue(src, mode.FMin);
            return;
        }
        // FPost has to be ready here, because the 8-bit and grey 16-bit tables below take it in
        // while they are filled. MakePost in turn depends on FColor.
        MakePost(lookUp, balance);
        const std::int64_t mn = mode.FMin.GetAsInteger(), mx = mode.FMax.GetAsInteger();
        switch (src) {
            case dtUInt8: FGrey = ScaleUInt8(mode.FScanMode == dmFull ? 0 : mn, mode.FScanMode == dmFull ? 255 : mx); break;
            case dtUInt16:
            case dtInt16: {
                FWide.resize(65536);
                // Over the full range the high byte replaces the ramp, and the two differ: 40000
                // gives 156 as its high byte, but 40000 × 255 div 65535 is 155.
                const bool high = src == dtUInt16 && mn == 0 && mx == 65535;
                TIntegerRamp ramp(mn, mx, 255);
                const std::int64_t first = src == dtInt16 ? -32768 : 0;
                ramp.Start(first);
                // The walk follows the signed values while the table is indexed by their bit
                // pattern, so for dtInt16 the value -1 sits at entry 65535. Map can then read both
                // types as unsigned.
                for (std::int64_t v = first; v < first + 65536; ++v, ramp.Next())
                    FWide[static_cast<std::uint16_t>(v)] =
                        FPost[0][high ? static_cast<Byte>(std::uint16_t(v) >> 8) : static_cast<Byte>(ramp.Value())];
                break;
            }
            case dtInt32: FInt = TIntRule(mn, mx); break;
            case dtReal32:
            case dtReal64:
            case dtComplex32:
            case dtComplex64: FReal = TRealRule(mode.FMin.GetAsReal(), mode.FMax.GetAsReal()); break;
            case dtColor8: MakeColor8(mn, mx); break;
            case dtColor16: MakeColor16(mn, mx); break;
            default: FValid = false; break;
        }
    }

    bool Valid() const { return FValid; }

    // Source and destination may start at the same address. A display pixel is never larger than
    // its source pixel and each pixel is loaded before its bytes are stored, so no unread sample
    // is overwritten.
    void Map(const Byte* s, Byte* d, std::int64_t count) const {
        if (!FValid || count <= 0) return;
        if (FSrc == dtUInt1) {
            std::memmove(d, s, std::size_t(count));
            return;
        }
        if (FFlat) {
            std::memset(d, FFlatValue, std::size_t(count * (FColor ? 3 : 1)));
            return;
        }
        const TTable& post = FPost[0];
        switch (FSrc) {
            case dtUInt8:
                for (std::int64_t i = 0; i < count; ++i) d[i] = FGrey[s[i]];
                break;
            case dtUInt16:
            case dtInt16: {
                // four samples in one load and their bytes in one store
                const Byte* t = FWide.data();
                std::int64_t i = 0;
                // The sample at bit 16k of the load goes to bit 8k of the store, which keeps the
                // four in their order. The loop after this one takes the last one to three
                // samples.
                for (; i + 4 <= count; i += 4) {
                    const std::uint64_t w = LoadUnaligned<std::uint64_t>(s + 2 * i);
                    const std::uint32_t b = std::uint32_t(t[w & 0xFFFF]) | std::uint32_t(t[(w >> 16) & 0xFFFF]) << 8 |
                                            std::uint32_t(t[(w >> 32) & 0xFFFF]) << 16 | std::uint32_t(t[w >> 48]) << 24;
                    StoreUnaligned<std::uint32_t>(d + i, b);
                }
                for (; i < count; ++i) d[i] = t[LoadUnaligned<std::uint16_t>(s + 2 * i)];
                break;
            }
            case dtInt32:
                // A table over all 32-bit values would be too large, so the rule runs for each
                // sample and the post table is applied here.
                for (std::int64_t i = 0; i < count; ++i) d[i] = post[FInt(LoadUnaligned<std::int32_t>(s + 4 * i))];
                break;
            case dtReal32:
                for (std::int64_t i = 0; i < count; ++i) d[i] = post[FReal(LoadUnaligned<float>(s + 4 * i))];
                break;
            case dtReal64:
                for (std::int64_t i = 0; i < count; ++i) d[i] = post[FReal(LoadUnaligned<double>(s + 8 * i))];
                break;
            case dtComplex32: MapComplex<float>(s, d, count); break;
            case dtComplex64: MapComplex<double>(s, d, count); break;
            case dtColor8: {
                // The swap exchanges only the places of red and blue in the output; each channel
                // still goes through its own table.
                const int r = FSwap ? 2 : 0, b = 2 - r;
                for (std::int64_t i = 0; i < count; ++i, s += 3, d += 3) {
                    const Byte cr = s[0], cg = s[1], cb = s[2];
                    d[r] = FColor8[0][cr];
                    d[1] = FColor8[1][cg];
                    d[b] = FColor8[2][cb];
                }
                break;
            }
            case dtColor16: {
                const int r = FSwap ? 2 : 0, b = 2 - r;
                const Byte* t0 = FWide.data();
                // The size of FWide tells whether the channels share one range table or have one
                // each, as MakeColor16 made them.
                const Byte* t1 = FWide.size() > 65536 ? t0 + 65536 : t0;
                const Byte* t2 = FWide.size() > 65536 ? t0 + 2 * 65536 : t0;
                for (std::int64_t i = 0; i < count; ++i, s += 6, d += 3) {
                    const std::uint16_t cr = LoadUnaligned<std::uint16_t>(s), cg = LoadUnaligned<std::uint16_t>(s + 2),
                                        cb = LoadUnaligned<std::uint16_t>(s + 4);
                    // The post table is applied here and not inside FWide, because it may differ
                    // by channel even where all three share one range table.
                    d[r] = FPost[0][t0[cr]];
                    d[1] = FPost[1][t1[cg]];
                    d[b] = FPost[2][t2[cb]];
                }
                break;
            }
            default: break;
        }
    }

private:
    // The limit is first cut to the width of the type and then brought to a byte. A limit of 0
    // gives 0 for dtUInt16 but 128 for dtInt16 and dtInt32, whose ranges have 0 in the middle.
    static Byte FlatValue(TDataType src, const TScalar& min) {
        const std::int64_t v = min.GetAsInteger();
        switch (src) {
            case dtUInt8:
            case dtColor8: return static_cast<Byte>(v & 0xFF);
            case dtUInt16:
            case dtColor16: return static_cast<Byte>((v & 0xFFFF) >> 8);
            // the place in the type's range, as the high byte shows it for dtUInt16
            case dtInt16: return static_cast<Byte>((std::int64_t(std::int16_t(std::uint16_t(v & 0xFFFF))) + 32768) >> 8);
            case dtInt32:
                return static_cast<Byte>((std::int64_t(std::int32_t(std::uint32_t(v & 0xFFFFFFFF))) + 2147483648LL) >> 24);
            case dtReal32:
            case dtReal64:
            case dtComplex32:
            case dtComplex64: return min.GetAsReal() == 0.0 ? 0 : 127;
            default: return 0;
        }
    }

    // The tables after the range: grey through the look-up table unless in
    // clmPalette (the palette takes it then); colour channels through the
    // balance or the look-up table, then the colour parts.
    void MakePost(const TArray& lookUp, const TArray& balance) {
        const bool lut = IsLookUpTable(lookUp);
        for (int c = 0; c < 3; ++c) FPost[c] = Identity();
        if (!FColor) {
            if (lut && FMode.FColorMode != clmPalette) std::memcpy(FPost[0].data(), lookUp.Data(), 256);
            return;
        }
        const bool bal = IsBalanceTable(balance);
        const TColorParts parts = FMode.FColorParts * AllColorParts;
        for (int c = 0; c < 3; ++c) {
            if (bal) std::memcpy(FPost[c].data(), balance.DataAs<Byte>() + 256 * c, 256);
            else if (lut) std::memcpy(FPost[c].data(), lookUp.Data(), 256);
            // Blanking comes last so that it overrides balance and look-up table alike. The cast
            // relies on the first three TColorPart values being in channel order.
            if (parts != AllColorParts && !parts.Contains(static_cast<TColorPart>(c))) FPost[c].fill(0);
        }
    }

    // The 8-bit table of min and max: 0 up to min, the integer rule between,
    // 255 from max (the 255 entries win when max < min); then the post table.
    TTable ScaleUInt8(std::int64_t mn, std::int64_t mx, int post = 0) const {
        TTable t;
        const TIntegerRamp ramp(mn, mx, 255);
        for (int i = 0; i < 256; ++i) t[i] = static_cast<Byte>(ramp.At(i));
        if (mn >= 0)
            for (std::int64_t i = 0; i <= std::min<std::int64_t>(mn, 255); ++i) t[i] = 0;
        // With limits 200 and 100 the ramp gives 0 up to 200; this step turns 100 to 200 into 255
        // as well, so the result jumps from 0 to 255 at 100.
        if (mx <= 255)
            for (std::int64_t i = std::max<std::int64_t>(mx, 0); i <= 255; ++i) t[i] = 255;
        for (int i = 0; i < 256; ++i) t[i] = FPost[post][t[i]];
        return t;
    }

    // The separate limits of each channel count only when this holds; otherwise the common FMin
    // and FMax apply.
    bool Overlay() const { return FMode.FScanMode == dmFixed && FMode.FColorMode == clmOverlay; }

    void MakeColor8(std::int64_t mn, std::int64_t mx) {
        const TColorChannel channels[3] = {ccRed, ccGreen, ccBlue};
        for (int c = 0; c < 3; ++c) {
            // In full mode the limits are ignored and the sample itself indexes the post table.
            if (FMode.FScanMode == dmFull) {
                for (int i = 0; i < 256; ++i) FColor8[c][i] = FPost[c][i];
            } else if (Overlay()) {
                Byte ramp[256];
                FillLinearLut(FMode.GetChannelMin(channels[c]).GetAsInteger(),
                              FMode.GetChannelMax(channels[c]).GetAsInteger(), 0, 255, ramp, dtUInt8);
                for (int i = 0; i < 256; ++i) FColor8[c][i] = FPost[c][ramp[i]];
            } else {
                FColor8[c] = ScaleUInt8(mn, mx, c);
            }
        }
    }

    void MakeColor16(std::int64_t mn, std::int64_t mx) {
        if (Overlay()) {
            // one table per channel, made once for the whole render
            FWide.resize(3 * 65536);
            const TColorChannel channels[3] = {ccRed, ccGreen, ccBlue};
            for (int c = 0; c < 3; ++c)
                FillLinearLut16To8(FMode.GetChannelMin(channels[c]).GetAsInteger(),
                                   FMode.GetChannelMax(channels[c]).GetAsInteger(), 0, 255, FWide.data() + c * 65536);
            return;
        }
        // One range table is enough here because the limits are common to the three channels.
        FWide.resize(65536);
        const bool high = mn == 0 && mx == 65535;
        TIntegerRamp ramp(mn, mx, 255);
        ramp.Start(0);
        for (std::int64_t v = 0; v < 65536; ++v, ramp.Next())
            FWide[v] = high ? static_cast<Byte>(v >> 8) : static_cast<Byte>(ramp.Value());
    }

    template <typename F>
    void MapComplex(const Byte* s, Byte* d, std::int64_t count) const {
        const TTable& post = FPost[0];
        // This is a byte offset into the pixel: the real part comes first, the imaginary part one
        // F after it.
        const std::int64_t part = FMode.FComplexPart == cxpImag ? sizeof(F) : 0;
        if (FMode.FComplexMode == cxmMagnitude) {
            for (std::int64_t i = 0; i < count; ++i, s += 2 * sizeof(F)) {
                // Both parts are widened to double before squaring, so the square of a large float
                // does not overflow.
                const double re = LoadUnaligned<F>(s), im = LoadUnaligned<F>(s + sizeof(F));
                d[i] = post[FReal(std::sqrt(re * re + im * im))];
            }
        } else {
            for (std::int64_t i = 0; i < count; ++i, s += 2 * sizeof(F)) d[i] = post[FReal(LoadUnaligned<F>(s + part))];
        }
    }

    TDataType FSrc;
    bool FSwap;
    TDisplayMode FMode;
    bool FValid = false, FColor = false, FFlat = false;
    Byte FFlatValue = 0;
    std::array<TTable, 3> FPost{};
    TTable FGrey{};
    std::array<TTable, 3> FColor8{};
    // For grey types the entries are final bytes; for dtColor16 they still have to pass through
    // FPost. It stays empty for the other types.
    std::vector<Byte> FWide;  // 16-bit tables
    TIntRule FInt;
    TRealRule FReal;
};

// The size of dst is the size of the region. The sums are 64 bits wide, so a large x or y cannot
// wrap round and pass the test.
bool RegionInside(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& src, const TArray& dst) {
    return x >= 0 && y >= 0 && std::int64_t(x) + dst.XSize() <= src.XSize() &&
           std::int64_t(y) + dst.YSize() <= src.YSize() && z >= 0 && z < src.ZSize() && t >= 0 && t < src.TSize();
}

}  // namespace

TDataType DibDataType(TDataType Type) {
    if (Type == dtNull) return dtNull;
    return Type == dtColor8 || Type == dtColor16 ? dtColor8 : dtUInt8;
}

std::int64_t DibRowBytes(TDataType Type, std::int64_t Width) {
    if (Type == dtNull || Width <= 0) return 0;
    const std::int64_t bytes = Width * (DibDataType(Type) == dtColor8 ? 3 : 1);
    // Windows bitmaps want rows in multiples of 4 bytes: five colour pixels take 15 bytes and
    // become 16, five grey ones become 8.
    return (bytes + 3) / 4 * 4;
}

TArray AllocDisplayBuffer(TDataType Type, const TRect& Rect) {
    const std::int64_t w = std::max<std::int64_t>(std::int64_t(Rect.Right) - Rect.Left, 0);
    const std::int64_t h = std::max<std::int64_t>(std::int64_t(Rect.Bottom) - Rect.Top, 0);
    if (Type == dtNull || w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return TArray::Null();
    const std::int64_t pixels = SatMul(SatMul(w, h), DataTypeByteSizes[Type]);
    // The buffer serves twice, first for pixels of the source type and later for padded display
    // rows, so it takes the larger need. For 5 × 3 pixels of dtUInt8 these are 16 and 24 bytes.
    const std::int64_t bytes = std::max(AlignUp(pixels, 8), SatMul(h, DibRowBytes(Type, w)));
    TArray a = TArray::CreateBuffer(bytes);
    a.SetConfig(Type, 1, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 1, 1);
    return a;
}

TDisplayBitmapInfo CreateDisplayBitmapInfo(const TArray& Image, const TArray& ColorTable, const TArray& LookUp,
                                           const TRect& Rect) {
    TDisplayBitmapInfo info;
    const TRect r = IsEmpty(Rect) ? Image.Rect() : Rect;
    info.biWidth = r.Width();
    // A negative height marks a Windows bitmap as top-down, which matches the row order of the
    // buffer.
    info.biHeight = -r.Height();
    const TDataType type = DibDataType(Image.DataType());
    info.biBitCount = type == dtColor8 ? 24 : 8;
    if (type == dtColor8) return info;
    if (ColorTable.IsAllocated() && ColorTable.DataType() == dtColor8) {
        // The count is held to the 256 palette slots and to the entries the table really has;
        // slots beyond it are left as initialised.
        const std::int64_t n = std::min<std::int64_t>({256, ColorTable.MaxDimension(), ColorTable.PixelCount()});
        const auto* c = ColorTable.DataAs<color8>();
        const bool lut = IsLookUpTable(LookUp);
        const Byte* l = lut ? LookUp.DataAs<Byte>() : nullptr;
        for (std::int64_t k = 0; k < n; ++k) {
            TRGBQuad& q = info.bmiColors[k];
            // The palette entry stores blue first, so the components change places here, and the
            // look-up below reads them back by name.
            q = TRGBQuad{c[k].b, c[k].g, c[k].r, 0};
            if (lut) q = TRGBQuad{l[q.Blue], l[q.Green], l[q.Red], 0};
        }
    } else if (Image.DataType() == dtUInt1) {
        // Binary pixels are copied without scaling, so the palette makes them visible: every
        // nonzero byte shows as white.
        for (int k = 1; k < 256; ++k) info.bmiColors[k] = TRGBQuad{255, 255, 255, 0};
    } else {
        for (int k = 0; k < 256; ++k) info.bmiColors[k] = TRGBQuad{Byte(k), Byte(k), Byte(k), 0};
    }
    return info;
}

TRect ViewToImageRect(const TRect& R, std::int32_t Zoom, TPoint Origin) {
    if (Zoom <= 0) return R;
    const double f = 100.0 / Zoom;
    return {ViewToImage(R.Left, Origin.x, f), ViewToImage(R.Top, Origin.y, f), ViewToImage(R.Right, Origin.x, f),
            ViewToImage(R.Bottom, Origin.y, f)};
}

// This does not undo ViewToImageRect exactly, since both truncate: at zoom 50 image coordinate 3
// goes to view 1, which goes back to 2.
TRect ImageToViewRect(const TRect& R, std::int32_t Zoom, TPoint Origin) {
    if (Zoom <= 0) return R;
    const double g = Zoom / 100.0;
    return {ImageToView(R.Left, Origin.x, g), ImageToView(R.Top, Origin.y, g), ImageToView(R.Right, Origin.x, g),
            ImageToView(R.Bottom, Origin.y, g)};
}

// Points are converted in place. With a zoom of 0 or less they stay unchanged and the result is
// false.
bool ViewToImagePoints(TPoint* Points, std::int32_t Count, std::int32_t Zoom, TPoint Origin) {
    if (Zoom <= 0) return false;
    const double f = 100.0 / Zoom;
    for (std::int32_t i = 0; i < Count; ++i)
        Points[i] = {ViewToImage(Points[i].x, Origin.x, f), ViewToImage(Points[i].y, Origin.y, f)};
    return true;
}

bool ImageToViewPoints(TPoint* Points, std::int32_t Count, std::int32_t Zoom, TPoint Origin) {
    if (Zoom <= 0) return false;
    const double g = Zoom / 100.0;
    for (std::int32_t i = 0; i < Count; ++i)
        Points[i] = {ImageToView(Points[i].x, Origin.x, g), ImageToView(Points[i].y, Origin.y, g)};
    return true;
}

// Halves round to even: at zoom 50 a width of 5 becomes 2 and a width of 7 becomes 4.
TSize ZoomedSize(const TArray& Image, std::int32_t Zoom) {
    return {Sat32(std::nearbyint(Image.XSize() * double(Zoom) / 100.0)),
            Sat32(std::nearbyint(Image.YSize() * double(Zoom) / 100.0))};
}

void ScalePixelsToBytes(const void* Src, void* Dst, std::int64_t Count, TDataType SrcType, TDataType DstType,
                        const TDisplayMode& Mode, const TArray& LookUp, const TArray& Balance, bool SwapRB) {
    // The tables are built anew on each call, so for many short runs of pixels one mapper kept
    // across them, as in RenderRegion, costs far less.
    const TPixelMapper mapper(SrcType, DstType, Mode, LookUp, Balance, SwapRB);
    mapper.Map(static_cast<const Byte*>(Src), static_cast<Byte*>(Dst), Count);
}

// The region starts at (x, y) in Src and has the size of Dst. Unfit arguments leave Dst untouched
// without any report.
void RenderRegion(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t, const TArray& Src, const TArray& Dst,
                  const TDisplayMode& Mode, const TArray& LookUp, const TArray& Balance, bool SwapRB) {
    if (Src.IsNullOrFree() || Dst.IsNullOrFree() || Src.ChannelCount() != 1 || Dst.ChannelCount() != 1) return;
    if (Dst.DataType() != DibDataType(Src.DataType()) || !RegionInside(x, y, z, t, Src, Dst)) return;
    const std::int64_t dstRow = Dst.RowSize();
    if (Src.DataType() == dtUInt1) {
        for (std::int32_t row = 0; row < Dst.YSize(); ++row)
            std::memmove(Dst.Address(0, row), Src.Address(x, y + row, z, t), std::size_t(Dst.XSize()));
        return;
    }
    const TPixelMapper mapper(Src.DataType(), Dst.DataType(), Mode, LookUp, Balance, SwapRB);
    // At full width the rows of the region follow each other without gaps in both arrays, so one
    // call maps them all.
    if (x == 0 && Dst.XSize() == Src.XSize()) {
        mapper.Map(Src.Address(x, y, z, t), static_cast<Byte*>(Dst.Data()), Dst.PixelsPerFrame());
        return;
    }
    for (std::int32_t row = 0; row < Dst.YSize(); ++row)
        mapper.Map(Src.Address(x, y + row, z, t), static_cast<Byte*>(Dst.Data()) + row * dstRow, Dst.XSize());
}

void OverlayMaskDirect(const TArray& Out, const TArray& Mask, TColor Color) {
    if (Out.IsNullOrFree() || Mask.IsNullOrFree() || Mask.DataType() != dtUInt1 || Color == 0) return;
    if (!Out.SameFrameSizeAs(Mask) || (Out.DataType() != dtUInt8 && Out.DataType() != dtColor8)) return;
    const color8 c = ColorToRGB(Color);
    const std::int64_t n = Out.PixelsPerFrame();
    const auto* m = Mask.DataAs<Byte>();
    if (Out.DataType() == dtUInt8) {
        auto* o = Out.DataAs<Byte>();
        // A grey output has room for one byte only and takes the red component of the colour.
        for (std::int64_t i = 0; i < n; ++i)
            if (m[i]) o[i] = c.r;
    } else {
        auto* o = Out.DataAs<color8>();
        for (std::int64_t i = 0; i < n; ++i)
            if (m[i]) o[i] = c;
    }
}

void OverlayMask(const TArray& Out, const TArray& Mask, const TRect& ImageRect, const TRect& ViewRect,
                 TSize ZoomedSize, std::int32_t Zoom, TColor Color) {
    if (Out.IsNullOrFree() || Mask.IsNullOrFree() || Mask.DataType() != dtUInt1 || Mask.ChannelCount() != 1) return;
    if ((Out.DataType() != dtUInt8 && Out.DataType() != dtColor8) || IsEmpty(ImageRect) || IsEmpty(ViewRect)) return;
    if ((ZoomedSize.cx == 0 && ZoomedSize.cy == 0) || Zoom <= 0 || Color == 0) return;
    // The rectangle must lie wholly inside the mask, because the copy below addresses its pixels
    // without further checks.
    if (ImageRect.Left < 0 || ImageRect.Top < 0 || ImageRect.Right > Mask.XSize() || ImageRect.Bottom > Mask.YSize())
        return;
    const std::int64_t w = std::int64_t(ViewRect.Right) - ViewRect.Left, h = std::int64_t(ViewRect.Bottom) - ViewRect.Top;
    if (w > INT32_MAX || h > INT32_MAX) return;
    TArray temp = TArray::Create(dtUInt1, 1, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    // The mask always comes from its first frame, whichever frame of the image is shown.
    const TArray frame = Mask.FrameArray(0, 0);
    if (Zoom == 100) {
        const std::int64_t cw = std::min<std::int64_t>(w, ImageRect.Width());
        const std::int64_t ch = std::min<std::int64_t>(h, ImageRect.Height());
        for (std::int64_t row = 0; row < ch; ++row)
            std::memcpy(temp.Address(0, std::int32_t(row)),
                        frame.Address(ImageRect.Left, ImageRect.Top + std::int32_t(row)), std::size_t(cw));
    } else {
        // The mask goes through the same rectangle and zoomed size as the image, so its pixels
        // fall on those they mark. Nearest neighbour keeps it binary.
        ZoomArrayNearest(frame, temp, ImageRect, TRect{}, ZoomedSize);
    }
    OverlayMaskDirect(Out, temp, Color);
    temp.FreeData();
}

// False means there is nothing to show, and Result is then in its initial state. On success
// Result.Buffer holds the pixels and is not freed here, so releasing it falls to the caller.
bool RenderToBitmap(const TArray& Image, const TArray& ColorTable, const TRect& PaintRect, std::int32_t Zoom,
                    TPoint Origin, std::int32_t z, std::int32_t t, const TDisplayMode& Mode, const TArray& LookUp,
                    const TArray& Balance, const TArray& HotMap, TColor HotColor, TColor Tint, bool Smooth,
                    TRenderedBitmap& Result) {
    Result = TRenderedBitmap{};
    // 1.
    if (Image.IsNullOrFree() || !Image.IsValid() || Zoom <= 0) return false;
    if (z < 0 || z >= Image.ZSize() || t < 0 || t >= Image.TSize()) return false;
    // 2., 3.
    const TRect ir = Intersect(Grow(ViewToImageRect(Grow(PaintRect, 1), Zoom, Origin), 1), Image.Rect());
    if (IsEmpty(ir)) return false;
    const TRect r = ImageToViewRect(ir, Zoom, Origin);
    // At a small zoom a few image pixels can shrink to nothing: at zoom 10, columns 0 to 5 give
    // view 0 to 0.
    if (IsEmpty(r)) return false;
    const TSize zoomed = ZoomedSize(Image, Zoom);
    // 4.
    if (Image.ChannelCount() != 1) return false;
    // 5., 6.
    const TDataType displayType = DibDataType(Image.DataType());
    TArray buffer = AllocDisplayBuffer(Image.DataType(), r);
    if (buffer.IsNullOrFree()) return false;
    try {
        // Two headers describe the same memory: pseudo sees it in the source type, out in the
        // display type. The zoom writes through the first and the mapper goes from the first to
        // the second.
        const TArray pseudo = TArray::CreatePseudo(Image.DataType(), 1, buffer.XSize(), buffer.YSize(), 1, 1,
                                                   buffer.Data());
        TArray out = pseudo;
        out.SetConfig(displayType);
        // 7., 8.
        if (Zoom == 100) {
            RenderRegion(ir.Left, ir.Top, z, t, Image, out, Mode, LookUp, Balance, false);
        } else {
            const TArray frame = Image.FrameArray(z, t);
            bool done = false;
            // Binary pixels have no values in between, so they always take nearest neighbour.
            if (Smooth && Image.DataType() != dtUInt1) {
                // bands of rows are zoomed and mapped in place while they are in the cache;
                // a band writes its bytes only where the rows before it were
                const TPixelMapper mapper(Image.DataType(), displayType, Mode, LookUp, Balance, false);
                const std::int32_t w = pseudo.XSize(), h = pseudo.YSize();
                constexpr std::int32_t kBand = 32;
                try {
                    for (std::int32_t y0 = 0; y0 < h; y0 += kBand) {
                        const std::int32_t y1 = std::min(h, y0 + kBand);
                        ZoomArrayLinear(frame, pseudo, ir, TRect{0, y0, w, y1}, zoomed);
                        // For dtUInt16 at width 100, the second band is read from bytes 6400 to
                        // 12800 and written to 3200 to 6400, so the rows of later bands are never
                        // touched.
                        mapper.Map(pseudo.Address(0, y0), out.Address(0, y0), std::int64_t(y1 - y0) * w);
                    }
                    // Set only after the last band. If one fails, the buffer holds a mixture of
                    // types, which does no harm because the fallback starts again from the image
                    // frame.
                    done = true;
                } catch (...) {
                    // nearest neighbour in its place, over the whole buffer
                }
            }
            if (!done) {
                ZoomArrayNearest(frame, pseudo, ir, TRect{}, zoomed);
                RenderRegion(0, 0, 0, 0, pseudo, out, Mode, LookUp, Balance, false);
            }
        }
        // 9. - 12.
        if (Tint != 0 && out.IsColor()) TintArray(out, Tint);
        if (HotMap.IsAllocated()) OverlayMask(out, HotMap, ir, r, zoomed, Zoom, HotColor);
        // Everything before this step works in red-green-blue order, which is why the mappers
        // above get false for the swap; the bitmap wants blue first.
        if (out.IsColor()) SwapRedBlue(out);
        const std::int64_t rowBytes = DibRowBytes(displayType, out.XSize());
        // Padding comes last because the earlier steps treat the rows as lying close together. The
        // buffer was allocated with room for it.
        AlignRows(out, rowBytes);
        Result.Buffer = buffer;
        Result.Info = CreateDisplayBitmapInfo(Image, ColorTable, LookUp, r);
        Result.ViewRect = r;
        Result.RowBytes = rowBytes;
        return true;
    } catch (...) {
        buffer.FreeData();
        throw;
    }
}
