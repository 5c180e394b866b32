/*
 * Keeps the rules by which image values become screen grey levels, and fits them to a given image.
 * A mode starts from the base mode, is changed by its setters, and is then settled by Validate,
 * which resolves dmAuto through SetTypeDefault before it corrects limits, frames and region.
 * SetTypeDefault reads the process-wide defaults, held here in atomics. The limit setters reduce
 * what they are given to one channel, which keeps the records plain values. TDisplaySettings adds
 * brightness, contrast and gamma to a mode, and its channel setters drop values outside their
 * range.
 */
#include "display/DisplayModes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// SetTypeDefault reads these defaults at the moment it runs, so a change reaches modes resolved
// later and leaves existing ones as they are.
std::atomic<TScanMode> gDefScanMonochrome{dmHistogram};
std::atomic<TScanMode> gDefScanColor{dmHistogram};
std::atomic<TScanMode> gDefScanComplex{dmHistogram};
std::atomic<bool> gFullRangeBytes{true};
std::atomic<bool> gLockBlackToZero{false};

// Channel 0 of a scalar as a one-channel scalar, so that a limit never holds
// storage of its own and the records stay plain values.
TScalar OneChannel(const TScalar& s) {
    if (s.IsNull()) return TScalar::Null();
    // A scalar that has one channel and lives inside itself passes unchanged; anything else, such
    // as a three-channel colour limit, is rebuilt from its channel 0.
    if (s.ChannelCount() == 1 && s.IsInternal()) return s;
    return TScalar::Create(s.DataType(), 1, s.ChannelData(0));
}

bool IsFullRangeType(TDataType t) { return t == dtUInt8 || t == dtUInt16 || t == dtColor8 || t == dtColor16; }

// The range test relies on the integer types standing together in TDataType, from dtUInt8 to
// dtInt32.
bool IsIntegerOrColorType(TDataType t) { return (t >= dtUInt8 && t <= dtInt32) || t == dtColor8 || t == dtColor16; }

// The grey types the viewer may show through a colour table (a palette or a
// tint): every type but dtNull, binary images and colour.
bool ShowsThroughPalette(TDataType t) { return t != dtNull && t != dtUInt1 && t != dtColor8 && t != dtColor16; }

// Runs Reset (which puts the mode back to its base) and keeps clmPalette where
// the type is shown through a colour table: dropping it would apply the
// brightness table to the bytes and again to the palette.
template <class F>
void ResetKeepingPalette(TDisplayMode& Mode, TDataType T, F Reset) {
    // Has to be read before Reset runs, because the reset puts FColorMode back to clmNormal.
    const bool keep = Mode.FColorMode == clmPalette && ShowsThroughPalette(T);
    Reset();
    if (keep) Mode.FColorMode = clmPalette;
}

// A real limit the real rule can map by: an infinity becomes the greatest
// finite value of its sign, NaN becomes 0.
double FiniteLimit(double v) {
    // NaN needs its own test: the comparisons inside std::clamp are false for it, so it would come
    // through unchanged.
    if (std::isnan(v)) return 0.0;
    return std::clamp(v, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
}

}  // namespace

// ---- TDisplayMode ------------------------------------------------------------------

TDisplayMode TDisplayMode::Create(TScanMode SMode, TScanType SType, TFrameMode SFrame) {
    TDisplayMode m;
    m.SetBaseMode();
    // With dmAuto the result is the base mode, so FScanMode is dmHistogram and SType and SFrame
    // are dropped. To hold dmAuto itself the field must be written directly, as TDisplaySettings
    // does.
    if (SMode != dmAuto) {
        m.FScanMode = SMode;
        m.FScanType = SType;
        m.FFrameMode = SFrame;
    }
    return m;
}

void TDisplayMode::SetBaseMode() {
    FScanMode = dmHistogram;
    FScanType = stComplete;
    FFrameMode = fmActive;
    FComplexMode = cxmNormal;
    FComplexPart = cxpReal;
    FColorMode = clmNormal;
    FColorParts = AllColorParts;
    FRegion = TRect{};
    FZFrame = 0;
    FTFrame = 0;
    // Zero limits count as a real range, unlike Null ones: after this, UpdateExtrema with 5 and 9
    // gives 0 .. 9, while Null limits would become 5 .. 9.
    for (TScalar* s : {&FMin, &FMax, &RMin, &RMax, &GMin, &GMax, &BMin, &BMax}) *s = TScalar::Zero();
}

void TDisplayMode::SetMode(TScanMode SMode, TScanType SType) {
    FScanMode = SMode;
    FScanType = SType;
}

void TDisplayMode::SetFixedRange(const TScalar& sMin, const TScalar& sMax) {
    // Only the scan type goes back to the whole frame; a stored region stays in FRegion until
    // Validate clears it, and the colour mode is kept.
    SetMode(dmFixed, stComplete);
    SetMin(sMin);
    SetMax(sMax);
}

void TDisplayMode::SetFixedRange(TColorChannel CopyFrom) {
    if (FColorMode != clmOverlay) return;
    // With ccWhite the range is copied onto itself, and the call merely leaves the overlay.
    const TScalar lo = GetChannelMin(CopyFrom), hi = GetChannelMax(CopyFrom);
    SetMin(lo);
    SetMax(hi);
    FColorMode = clmNormal;
}

void TDisplayMode::SetFixedFrame(std::int32_t z, std::int32_t t) {
    // The frame numbers are stored unchecked; Validate brings them inside the image, and returns
    // to fmActive for a single frame or a histogram scan.
    FFrameMode = fmFixed;
    FZFrame = z;
    FTFrame = t;
}

void TDisplayMode::SetFullRange(TDataType AType) {
    ResetKeepingPalette(*this, AType, [&] {
        SetBaseMode();
        FScanMode = dmFull;
        FMin = SInteger(0);
        // The component type decides, so dtColor16 gets 65535 like dtUInt16, and each other type
        // gets 255.
        FMax = SInteger(SampleDataType(AType) == dtUInt16 ? 65535 : 255);
    });
}

void TDisplayMode::SetOverlayMode() {
    // A mode already in overlay returns early; otherwise a repeated call would overwrite the
    // channel ranges set by SetOverlayRange with the overall range.
    if (FScanMode == dmFixed && FColorMode == clmOverlay) return;
    SetMode(dmFixed, stComplete);
    FColorMode = clmOverlay;
    RMin = GMin = BMin = FMin;
    RMax = GMax = BMax = FMax;
}

void TDisplayMode::SetOverlayRange(TColorChannel Ch, const TScalar& sMin, const TScalar& sMax) {
    SetChannelMin(Ch, sMin);
    SetChannelMax(Ch, sMax);
}

// The order of the steps matters: dmAuto is resolved before the scan mode is checked against the
// type, and the limits, frames and complex mode are then corrected for the scan mode that results.
void TDisplayMode::Validate(const TArray& Image) {
    const TDataType T = Image.DataType();
    // 1. values no mode has
    if (FScanMode == dmRandom || FScanMode > dmFull) FScanMode = dmAuto;
    if (FScanType > stRegion) FScanType = stComplete;
    if (FFrameMode > fmFixed) FFrameMode = fmActive;
    if (FComplexMode > cxmMagnitude) FComplexMode = cxmNormal;
    if (FComplexPart > cxpImag) FComplexPart = cxpReal;
    if (FColorMode > clmOverlay) FColorMode = clmNormal;
    FColorParts = FColorParts * AllColorParts;
    // 2.
    if (FScanMode == dmAuto) SetTypeDefault(T);
    // 3.
    if (T == dtUInt1) {
        // Binary images have this single mode. The reset has already cleared region, frames and
        // complex mode, so the later steps have nothing left to correct.
        SetFullRange(dtUInt1);
        return;
    }
    // 4., 5.
    if (FScanMode == dmFull && !IsFullRangeType(T)) ResetKeepingPalette(*this, T, [&] { SetBaseMode(); });
    if (FScanMode == dmHistogram && T == dtNull) SetBaseMode();
    // 6.
    const bool color = T == dtColor8 || T == dtColor16;
    // Ranges per channel need colour pixels and a fixed range; without either, the overall range
    // applies again, while the channel limits stay stored.
    if (FColorMode == clmOverlay && (!color || FScanMode != dmFixed)) FColorMode = clmNormal;
    // 7. fixed limits inside the type
    if (FScanMode == dmFixed) {
        TScalar lo, hi;
        if (IsIntegerOrColorType(T)) {
            // both limits inside the type, whatever was stored: a minimum above
            // the type or a maximum below it would leave the renderer a walk
            // beyond the type's values
            const std::int64_t tmin = SMin(T).GetAsInteger(), tmax = SMax(T).GetAsInteger();
            // For dtUInt8 a stored -20 .. 300 becomes 0 .. 255, and 300 .. 400 becomes 255 .. 255.
            // Each limit is clamped by itself, so their order is not changed.
            lo = SInteger(std::clamp(FMin.GetAsInteger(), tmin, tmax));
            hi = SInteger(std::clamp(FMax.GetAsInteger(), tmin, tmax));
        } else if (T == dtNull) {
            lo = hi = SInteger(0);
        } else {
            lo = SReal(FiniteLimit(FMin.GetAsReal()));
            hi = SReal(FiniteLimit(FMax.GetAsReal()));
        }
        FMin = lo;
        FMax = hi;
    }
    // 8.
    if (FScanMode == dmFull) {
        // Set anew because the stored limits may belong to another type: a full range made for
        // dtUInt8 ends at 255, but on a dtUInt16 image it must reach 65535.
        FMin = SInteger(0);
        FMax = SInteger(SampleDataType(T) == dtUInt16 ? 65535 : 255);
    }
    // 9., 10.
    const std::int32_t zs = Image.ZSize(), ts = Image.TSize();
    if ((zs <= 1 && ts <= 1) || FScanMode == dmHistogram) FFrameMode = fmActive;
    // The upper bound is applied first and 0 last, so the result is never negative, even for a
    // size of 0. With 5 frames, 9 becomes 4 and -3 becomes 0.
    FZFrame = std::max(0, std::min(FZFrame, zs - 1));
    FTFrame = std::max(0, std::min(FTFrame, ts - 1));
    // 11.
    if (!Image.IsComplex()) {
        FComplexMode = cxmNormal;
        FComplexPart = cxpReal;
    } else if (FScanMode == dmHistogram) {
        // A histogram scan of complex data does not use the magnitude; FComplexPart still tells
        // which part is meant.
        FComplexMode = cxmNormal;
    }
    // 12.
    if (color) {
        // An empty set would leave no component to show, so it is taken as all three.
        if (FColorParts.Empty()) FColorParts = AllColorParts;
        if (FColorMode == clmPalette) FColorMode = clmNormal;
    }
    // 13.
    if (FScanType == stRegion) {
        // The region is cut to the image. In a 100 by 80 image (-10, 20, 50, 200) becomes (0, 20,
        // 50, 80), while (120, 0, 150, 40) has nothing left inside and is replaced by the whole
        // image.
        TRect r{std::max(FRegion.Left, 0), std::max(FRegion.Top, 0), std::min(FRegion.Right, Image.XSize()),
                std::min(FRegion.Bottom, Image.YSize())};
        FRegion = (r.Left < r.Right && r.Top < r.Bottom) ? r : Image.Rect();
    } else {
        FRegion = TRect{};
    }
}

bool TDisplayMode::InvalidExtrema(TDataType AType) const {
    // Real and complex types count as having no bounds to break; the test relies on their standing
    // together in TDataType.
    if (AType >= dtReal32 && AType <= dtComplex64) return false;
    return FMin.GetAsInteger() < SMin(AType).GetAsInteger() || FMax.GetAsInteger() > SMax(AType).GetAsInteger();
}

void TDisplayMode::SetTypeDefault(TDataType aType) {
    ResetKeepingPalette(*this, aType, [&] {
        SetBaseMode();
        // Set for every type here; Validate takes it back for data that is not complex and for
        // histogram scans.
        FComplexMode = cxmMagnitude;
        switch (DataTypeToScalarType(aType)) {
            case stInteger:
            case stReal: FScanMode = DefScanMonochrome(); break;
            case stComplex: FScanMode = DefScanComplex(); break;
            case stColor: FScanMode = DefScanColor(); break;
            default: FScanMode = dmAbsolute; break;
        }
        // Comes after the switch so that it overrides the default scan mode for byte data. The
        // limits are still 0 at this point, and Validate fills in 0 .. 255.
        if ((aType == dtUInt8 || aType == dtColor8) && FullRangeBytes()) FScanMode = dmFull;
    });
}

void TDisplayMode::Assign(const TDisplayMode& Src) {
    if (&Src == this) return;
    FScanMode = Src.FScanMode;
    FScanType = Src.FScanType;
    FFrameMode = Src.FFrameMode;
    FComplexMode = Src.FComplexMode;
    FComplexPart = Src.FComplexPart;
    FColorMode = Src.FColorMode;
    FColorParts = Src.FColorParts;
    FRegion = Src.FRegion;
    FZFrame = Src.FZFrame;
    FTFrame = Src.FTFrame;
    // Going through the setters brings each limit down to one channel even if the source's field
    // was written directly; ccWhite stands for FMin and FMax.
    for (TColorChannel ch : {ccWhite, ccRed, ccGreen, ccBlue}) {
        SetChannelMin(ch, Src.GetChannelMin(ch));
        SetChannelMax(ch, Src.GetChannelMax(ch));
    }
}

TDisplayMode TDisplayMode::DupCopy() const {
    TDisplayMode m = Create(dmAuto);
    m.Assign(*this);
    return m;
}

void TDisplayMode::Free() {
    // The other fields keep their values. With the limits Null, the next UpdateExtrema adopts its
    // two values as the range.
    for (TScalar* s : {&FMin, &FMax, &RMin, &RMax, &GMin, &GMax, &BMin, &BMax}) s->FreeAndNull();
}

TScanModes TDisplayMode::AllowedModes(TDataType aType) {
    // Nothing is offered for binary images, since Validate forces the full range on them whatever
    // was chosen.
    if (aType == dtUInt1) return {};
    TScanModes m{dmAbsolute, dmHistogram, dmFixed, dmFull};
    if (aType == dtNull) m.Exclude(dmHistogram);
    if (!IsFullRangeType(aType)) m.Exclude(dmFull);
    return m;
}

void TDisplayMode::SetExtrema(const TScalar& NewMin, const TScalar& NewMax, TColorChannel Ch) {
    SetChannelMin(Ch, NewMin);
    SetChannelMax(Ch, NewMax);
}

void TDisplayMode::UpdateExtrema(const TScalar& NewMin, const TScalar& NewMax) {
    if (NewMin.IsNull() || NewMax.IsNull()) return;
    if (FMin.IsNull() || FMax.IsNull()) {
        SetMin(NewMin);
        SetMax(NewMax);
        return;
    }
    // Each side is widened by itself: 10 .. 50 updated with 5 .. 40 becomes 5 .. 50.
    if (NewMin < FMin) SetMin(NewMin);
    if (NewMax > FMax) SetMax(NewMax);
}

void TDisplayMode::SetMin(const TScalar& s) { FMin = OneChannel(s); }
void TDisplayMode::SetMax(const TScalar& s) { FMax = OneChannel(s); }

TScalar& TDisplayMode::ChannelMin(TColorChannel Ch) {
    switch (Ch) {
        case ccRed: return RMin;
        case ccGreen: return GMin;
        case ccBlue: return BMin;
        // ccWhite, and any value outside the enumeration, selects the overall range.
        default: return FMin;
    }
}

TScalar& TDisplayMode::ChannelMax(TColorChannel Ch) {
    switch (Ch) {
        case ccRed: return RMax;
        case ccGreen: return GMax;
        case ccBlue: return BMax;
        default: return FMax;
    }
}

const TScalar& TDisplayMode::GetChannelMin(TColorChannel Ch) const {
    // Casting const away lets both forms share one switch; ChannelMin only picks a reference and
    // changes nothing.
    return const_cast<TDisplayMode*>(this)->ChannelMin(Ch);
}

const TScalar& TDisplayMode::GetChannelMax(TColorChannel Ch) const {
    return const_cast<TDisplayMode*>(this)->ChannelMax(Ch);
}

void TDisplayMode::SetChannelMin(TColorChannel Ch, const TScalar& Value) { ChannelMin(Ch) = OneChannel(Value); }
void TDisplayMode::SetChannelMax(TColorChannel Ch, const TScalar& Value) { ChannelMax(Ch) = OneChannel(Value); }

// ---- TDisplaySettings --------------------------------------------------------------

TDisplaySettings TDisplaySettings::Create(TScanMode AScanMode) {
    TDisplaySettings s;
    s.SetNormal();
    s.FMode.FScanMode = AScanMode;
    return s;
}

void TDisplaySettings::SetNormal() {
    FBrightness = 0;
    FContrast = 0;
    FGamma = 1.0f;
    FChBrightness = {0, 0, 0};
    FChContrast = {0, 0, 0};
    FChGamma = {1.0f, 1.0f, 1.0f};
    FInterval = 0;
    FRecordedInterval = 0;
    FMode = TDisplayMode::Create(dmHistogram, stComplete, fmActive);
}

void TDisplaySettings::SetAuto() {
    SetNormal();
    FMode.FScanMode = dmAuto;
}

bool TDisplaySettings::IsBCGChannelFlat(TColorChannel Ch) const {
    // The exact comparison of gamma works because SetNormal stores 1.0f and a gamma percentage of
    // 0 also gives exactly 1.
    return GetChannelBrightness(Ch) == 0 && GetChannelContrast(Ch) == 0 && GetChannelGamma(Ch) == 1.0f;
}

bool TDisplaySettings::IsColorBalanceFlat() const {
    return IsBCGChannelFlat(ccRed) && IsBCGChannelFlat(ccGreen) && IsBCGChannelFlat(ccBlue);
}

void TDisplaySettings::Assign(const TDisplaySettings& Src) {
    if (&Src == this) return;
    FBrightness = Src.FBrightness;
    FContrast = Src.FContrast;
    FGamma = Src.FGamma;
    FChBrightness = Src.FChBrightness;
    FChContrast = Src.FChContrast;
    FChGamma = Src.FChGamma;
    FInterval = Src.FInterval;
    FRecordedInterval = Src.FRecordedInterval;
    // DupCopy passes the limits through the channel setters, so the copied mode again holds
    // one-channel limits.
    FMode = Src.FMode.DupCopy();
}

namespace {

// Maps ccRed .. ccBlue to 0 .. 2; the clamp keeps a value outside the enumeration within the
// arrays. Callers handle ccWhite before they come here.
std::size_t BalanceIndex(TColorChannel Ch) { return static_cast<std::size_t>(std::clamp<int>(Ch, ccRed, ccBlue) - ccRed); }

}  // namespace

std::int32_t TDisplaySettings::GetChannelBrightness(TColorChannel Ch) const {
    return Ch == ccWhite ? FBrightness : FChBrightness[BalanceIndex(Ch)];
}

void TDisplaySettings::SetChannelBrightness(TColorChannel Ch, std::int32_t Value) {
    if (Value < -100 || Value > 100) return;
    (Ch == ccWhite ? FBrightness : FChBrightness[BalanceIndex(Ch)]) = Value;
}

std::int32_t TDisplaySettings::GetChannelContrast(TColorChannel Ch) const {
    return Ch == ccWhite ? FContrast : FChContrast[BalanceIndex(Ch)];
}

void TDisplaySettings::SetChannelContrast(TColorChannel Ch, std::int32_t Value) {
    if (Value < -100 || Value > 100) return;
    (Ch == ccWhite ? FContrast : FChContrast[BalanceIndex(Ch)]) = Value;
}

float TDisplaySettings::GetChannelGamma(TColorChannel Ch) const {
    return Ch == ccWhite ? FGamma : FChGamma[BalanceIndex(Ch)];
}

void TDisplaySettings::SetChannelGamma(TColorChannel Ch, float Value) {
    const double v = Value;
    // Compared in double, 0.1f is slightly above 0.1 and so passes. The negated form also rejects
    // NaN, for which both comparisons are false.
    if (!(v >= 0.1 && v <= 10.0)) return;
    (Ch == ccWhite ? FGamma : FChGamma[BalanceIndex(Ch)]) = Value;
}

std::int32_t TDisplaySettings::GetChannelGammaPercent(TColorChannel Ch) const {
    return GammaToPercent(GetChannelGamma(Ch));
}

void TDisplaySettings::SetChannelGammaPercent(TColorChannel Ch, std::int32_t Value) {
    // The percentage is clamped before the gamma is checked, so one out of range takes the nearest
    // end instead of being ignored: 150 stores gamma 10.
    SetChannelGamma(Ch, PercentToGamma(Value));
}

// ---- free functions ----------------------------------------------------------------

float PercentToGamma(std::int32_t Value) {
    const std::int32_t v = std::clamp(Value, -100, 100);
    // 30 gives about 1.995, which GammaToPercent turns back into 30.
    return static_cast<float>(std::pow(10.0, v / 100.0));
}

std::int32_t GammaToPercent(float g) {
    // This also keeps zero and negative values away from the logarithm; they come out as -100.
    if (!(g > 0.1f)) g = 0.1f;  // NaN too
    if (g >= 10.0f) g = 10.0f;
    return static_cast<std::int32_t>(std::nearbyint(std::log10(double(g)) * 100.0));
}

TScanMode ValidScanMode(std::int32_t Value) {
    // dmRandom (3) passes this test, so a default scan mode still has to go through
    // CheckDefaultScanMode: 3 ends as dmHistogram, 7 as dmAbsolute.
    return Value >= 0 && Value <= 5 ? static_cast<TScanMode>(Value) : dmAbsolute;
}

TScanMode CheckDefaultScanMode(TScanMode Mode) { return Mode == dmRandom ? dmHistogram : Mode; }

// Relaxed ordering is enough while each default is used by itself; two of them read in a row may
// come from before and after a change.
TScanMode DefScanMonochrome() { return gDefScanMonochrome.load(std::memory_order_relaxed); }
void SetDefScanMonochrome(TScanMode Value) { gDefScanMonochrome.store(Value, std::memory_order_relaxed); }
TScanMode DefScanColor() { return gDefScanColor.load(std::memory_order_relaxed); }
void SetDefScanColor(TScanMode Value) { gDefScanColor.store(Value, std::memory_order_relaxed); }
TScanMode DefScanComplex() { return gDefScanComplex.load(std::memory_order_relaxed); }
void SetDefScanComplex(TScanMode Value) { gDefScanComplex.store(Value, std::memory_order_relaxed); }
bool FullRangeBytes() { return gFullRangeBytes.load(std::memory_order_relaxed); }
void SetFullRangeBytes(bool Value) { gFullRangeBytes.store(Value, std::memory_order_relaxed); }
bool LockBlackToZero() { return gLockBlackToZero.load(std::memory_order_relaxed); }
void SetLockBlackToZero(bool Value) { gLockBlackToZero.store(Value, std::memory_order_relaxed); }
