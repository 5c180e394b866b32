/*
 * Checks how a display mode is created, corrected for an image type and size, and given its
 * ranges, and how brightness, contrast and gamma are stored. Many tests fill a mode with settings
 * that do not suit an image and pass it through Validate, then look at what is left. Validate also
 * consults process-wide defaults for scan modes and byte images, so tests that change those hold a
 * guard that restores them.
 */
#include "display/DisplayModes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/OwnedArray.h"

namespace {

// Restores the display defaults a test changes.
struct DefaultsGuard {
    // The members read the current defaults as the guard is constructed, so it must be declared
    // before the first Set call of a test.
    TScanMode mono = DefScanMonochrome(), color = DefScanColor(), complex = DefScanComplex();
    bool full = FullRangeBytes();
    ~DefaultsGuard() {
        SetDefScanMonochrome(mono);
        SetDefScanColor(color);
        SetDefScanComplex(complex);
        SetFullRangeBytes(full);
    }
};

// Takes the mode by value and returns the corrected copy, so the caller's mode is unchanged unless
// the result is assigned back. The image is a template without pixel memory: type and dimensions
// are all that these checks supply. The sizes follow in the order x, y, z, t.
TDisplayMode Validated(TDisplayMode m, TDataType type, std::int32_t xs = 4, std::int32_t ys = 4, std::int32_t zs = 1,
                       std::int32_t ts = 1) {
    m.Validate(TArray::CreateTemplate(type, 1, xs, ys, zs, ts));
    return m;
}

TDisplayMode AutoMode() {
    TDisplayMode m = TDisplayMode::Create(dmHistogram);
    // Set directly, because Create(dmAuto) gives a histogram mode and would lose the dmAuto the
    // tests need.
    m.FScanMode = dmAuto;
    return m;
}

bool IsBaseExceptRange(const TDisplayMode& m) {
    // The scan mode and the white range are copied from m, so the comparison fails exactly when
    // some other field differs from the base mode.
    TDisplayMode base = TDisplayMode::Create(dmAuto);
    base.FScanMode = m.FScanMode;
    base.FMin = m.FMin;
    base.FMax = m.FMax;
    return m == base;
}

TEST(TDisplayMode, CreateAndTheBaseMode) {
    TDisplayMode m = TDisplayMode::Create(dmAuto, stRegion, fmFixed);
    // Asking for dmAuto gives the base mode, and the region and fixed-frame arguments are dropped
    // with it. An explicit mode such as dmRandom below keeps them.
    EXPECT_EQ(m.FScanMode, dmHistogram);
    EXPECT_EQ(m.FScanType, stComplete);
    EXPECT_EQ(m.FFrameMode, fmActive);
    EXPECT_EQ(m.FColorParts, AllColorParts);
    for (const TScalar* s : {&m.FMin, &m.FMax, &m.RMin, &m.RMax, &m.GMin, &m.GMax, &m.BMin, &m.BMax})
        EXPECT_EQ(*s, SInteger(0));
    TDisplayMode r = TDisplayMode::Create(dmRandom, stRegion, fmFixed);
    EXPECT_EQ(r.FScanMode, dmRandom);
    EXPECT_EQ(r.FScanType, stRegion);
    EXPECT_EQ(r.FFrameMode, fmFixed);
    // The settings keep dmAuto, unlike TDisplayMode::Create with the same argument.
    EXPECT_EQ(TDisplaySettings::Create(dmAuto).FMode.FScanMode, dmAuto);
    EXPECT_EQ(TDisplaySettings::Auto().FMode.FScanMode, dmAuto);
}

TEST(TDisplayMode, ValidateOverTypesAndModes) {
    DefaultsGuard guard;
    struct Case {
        TScanMode mode;
        TDataType type;
        TScanMode want;
        std::int64_t lo, hi;  // checked when want is dmFull
    };
    // The outcome depends on the type as well as the mode. Binary images end at 0..255 even from a
    // histogram scan, dmRandom becomes a full range for bytes but a histogram for 16 bits, and
    // dmFull gives way to the histogram for signed and real types. Rows with dmAuto rely on the
    // defaults in force when the test starts.
    const Case cases[] = {
        {dmAuto, dtUInt1, dmFull, 0, 255},      {dmHistogram, dtUInt1, dmFull, 0, 255},
        {dmRandom, dtUInt8, dmFull, 0, 255},    {dmRandom, dtUInt16, dmHistogram, 0, 0},
        {dmFull, dtInt16, dmHistogram, 0, 0},   {dmFull, dtReal32, dmHistogram, 0, 0},
        {dmFull, dtColor16, dmFull, 0, 65535},  {dmFull, dtUInt16, dmFull, 0, 65535},
        {dmAuto, dtColor8, dmFull, 0, 255},     {dmAuto, dtComplex64, dmHistogram, 0, 0},
        {dmHistogram, dtNull, dmHistogram, 0, 0}, {dmAuto, dtNull, dmAbsolute, 0, 0},
        {static_cast<TScanMode>(9), dtInt32, dmHistogram, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " type " << int(c.type));
        TDisplayMode m = TDisplayMode::Create(dmHistogram);
        m.FScanMode = c.mode;
        m = Validated(m, c.type);
        EXPECT_EQ(m.FScanMode, c.want);
        if (c.want == dmFull) {
            EXPECT_EQ(m.FMin, SInteger(c.lo));
            EXPECT_EQ(m.FMax, SInteger(c.hi));
        }
    }
    // dtUInt1: dmFull 0..255 with every other field at its base value
    TDisplayMode odd = TDisplayMode::Create(dmFixed, stRegion, fmFixed);
    odd.FColorMode = clmOverlay;
    odd.FZFrame = 3;
    odd.FRegion = {1, 1, 2, 2};
    // Five slices make slice 3 a valid choice, so its reset comes from the binary type and not
    // from the frame limits.
    odd = Validated(odd, dtUInt1, 4, 4, 5);
    EXPECT_EQ(odd.FScanMode, dmFull);
    EXPECT_TRUE(IsBaseExceptRange(odd));

    // a default of dmAuto leaves the mode at dmAuto
    SetDefScanMonochrome(dmAuto);
    EXPECT_EQ(Validated(AutoMode(), dtUInt16).FScanMode, dmAuto);
    // without FullRangeBytes, bytes take the monochrome default
    SetDefScanMonochrome(dmAbsolute);
    SetFullRangeBytes(false);
    EXPECT_EQ(Validated(AutoMode(), dtUInt8).FScanMode, dmAbsolute);
    // a complex image keeps the modulus of its default only without the histogram scan
    SetDefScanComplex(dmAbsolute);
    EXPECT_EQ(Validated(AutoMode(), dtComplex32).FComplexMode, cxmMagnitude);
    SetDefScanComplex(dmHistogram);
    EXPECT_EQ(Validated(AutoMode(), dtComplex32).FComplexMode, cxmNormal);
}

TEST(TDisplayMode, ValidateBringsFixedLimitsFramesAndRegionsInside) {
    TDisplayMode m;
    m.SetFixedRange(SInteger(-5), SInteger(300));
    m = Validated(m, dtUInt8);
    EXPECT_EQ(m.FMin, SInteger(0));
    EXPECT_EQ(m.FMax, SInteger(255));
    m.SetFixedRange(SReal(1.7), SReal(2.9));
    m = Validated(m, dtUInt16);
    // Real limits on an integer image are cut and stored as integers: 1.7 becomes 1 and 2.9
    // becomes 2. The opposite case follows, where integer limits on a real image become reals.
    EXPECT_EQ(m.FMin, SInteger(1));
    EXPECT_EQ(m.FMax, SInteger(2));
    m.SetFixedRange(SInteger(3), SInteger(40));
    m = Validated(m, dtReal64);
    EXPECT_EQ(m.FMin, SReal(3));
    EXPECT_EQ(m.FMax, SReal(40));
    m.SetFixedRange(SInteger(-70000), SInteger(70000));
    m = Validated(m, dtInt16);
    EXPECT_EQ(m.FMin, SInteger(-32768));
    EXPECT_EQ(m.FMax, SInteger(32767));
    // stored limits beyond the type on the wrong side come inside it too: the
    // renderer walks the type's values from the minimum to the maximum
    struct Hostile {
        TDataType type;
        std::int64_t lo, hi, wantLo, wantHi;
    };
    // Each limit is brought inside the type by itself, and a reversed pair is not swapped:
    // INT64_MAX and 5 on dtUInt16 give 65535 and 5. For dtColor16 the limit is that of one
    // component.
    for (const Hostile& c : {Hostile{dtUInt16, INT64_MAX, 5, 65535, 5}, Hostile{dtUInt16, 9, INT64_MIN, 9, 0},
                             Hostile{dtInt16, INT64_MIN, INT64_MIN, -32768, -32768},
                             Hostile{dtInt32, INT64_MAX, INT64_MIN, INT32_MAX, INT32_MIN},
                             Hostile{dtUInt8, 300, -5, 255, 0}, Hostile{dtColor16, 70000, 70000, 65535, 65535}}) {
        m.SetFixedRange(SInteger(c.lo), SInteger(c.hi));
        m = Validated(m, c.type);
        EXPECT_EQ(m.FMin, SInteger(c.wantLo)) << c.type << " " << c.lo;
        EXPECT_EQ(m.FMax, SInteger(c.wantHi)) << c.type << " " << c.hi;
    }
    // real limits that are no finite number become finite ones
    m.SetFixedRange(SReal(-INFINITY), SReal(NAN));
    m = Validated(m, dtReal32);
    // Minus infinity becomes the lowest double, even though the image holds 32-bit reals; a NaN
    // becomes 0.
    EXPECT_EQ(m.FMin, SReal(std::numeric_limits<double>::lowest()));
    EXPECT_EQ(m.FMax, SReal(0));

    TDisplayMode f = TDisplayMode::Create(dmAbsolute);
    f.SetFixedFrame(7, -1);
    f = Validated(f, dtUInt16, 4, 4, 3, 2);
    EXPECT_EQ(f.FFrameMode, fmFixed);
    // With three slices and two time frames the valid indices are 0..2 and 0..1, so 7 is held at 2
    // and -1 at 0.
    EXPECT_EQ(f.FZFrame, 2);
    EXPECT_EQ(f.FTFrame, 0);
    f.SetFixedFrame(INT32_MIN, INT32_MAX);
    f = Validated(f, dtUInt16, 4, 4, 3, 2);
    EXPECT_EQ(f.FZFrame, 0);
    EXPECT_EQ(f.FTFrame, 1);
    EXPECT_EQ(Validated(f, dtUInt16).FFrameMode, fmActive);  // a single frame
    TDisplayMode h = TDisplayMode::Create(dmHistogram, stComplete, fmFixed);
    // The histogram scan does not keep a fixed frame, even where three slices would give it a
    // meaning.
    EXPECT_EQ(Validated(h, dtUInt16, 4, 4, 3).FFrameMode, fmActive);

    struct RegionCase {
        TRect in, out;
    };
    // A region that overlaps the image is clipped to it. One that lies outside, or has no width
    // like 50..50, is replaced by the whole image. The extreme corners are a case of their own
    // because their distance does not fit in 32 bits.
    for (const RegionCase& c : {RegionCase{{-10, -10, 5, 5}, {0, 0, 5, 5}},
                                RegionCase{{200, 200, 300, 300}, {0, 0, 100, 100}},
                                RegionCase{{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 100, 100}},
                                RegionCase{{50, 50, 50, 60}, {0, 0, 100, 100}}}) {
        TDisplayMode r = TDisplayMode::Create(dmAbsolute, stRegion);
        r.FRegion = c.in;
        EXPECT_EQ(Validated(r, dtUInt16, 100, 100).FRegion, c.out);
    }
    TDisplayMode whole = TDisplayMode::Create(dmAbsolute);
    whole.FRegion = {1, 2, 3, 4};
    // A region left over in a mode that scans the complete image is cleared.
    EXPECT_EQ(Validated(whole, dtUInt16).FRegion, TRect{});
}

TEST(TDisplayMode, ValidateColourAndPaletteModes) {
    TDisplayMode o = TDisplayMode::Create(dmAbsolute);
    o.SetFixedRange(SInteger(10), SInteger(20));
    o.SetOverlayMode();
    EXPECT_EQ(Validated(o, dtColor16).FColorMode, clmOverlay);
    EXPECT_EQ(Validated(o, dtUInt16).FColorMode, clmNormal);  // not a colour type
    // Validated worked on copies, so o is still in overlay mode. Writing the field directly leaves
    // an overlay without a fixed range, which Validate must turn back to normal.
    o.FScanMode = dmAbsolute;
    EXPECT_EQ(Validated(o, dtColor16).FColorMode, clmNormal);  // not fixed

    TDisplayMode p = AutoMode();
    p.FColorMode = clmPalette;
    // Emptied so that the colour image below has two things to repair, the palette mode and the
    // missing colour parts.
    p.FColorParts = {};
    TDisplayMode pc = Validated(p, dtColor8);
    EXPECT_EQ(pc.FColorMode, clmNormal);
    EXPECT_EQ(pc.FColorParts, AllColorParts);
    // a grey image shown through its colour table (a palette or a tint) keeps
    // the palette in every scan; binary and colour images leave it
    TDisplayMode p8 = Validated(p, dtUInt8);
    EXPECT_EQ(p8.FScanMode, dmFull);
    EXPECT_EQ(p8.FColorMode, clmPalette);
    // SetFullRange is called on the same mode for one type after another. It replaces the range
    // but must carry the palette along while the type is grey.
    p8.SetFullRange(dtUInt8);
    EXPECT_EQ(p8.FColorMode, clmPalette);
    p8.SetFullRange(dtUInt16);
    EXPECT_EQ(p8.FColorMode, clmPalette);
    EXPECT_EQ(p8.FMax, SInteger(65535));
    for (TDataType grey : {dtUInt16, dtInt16, dtInt32, dtReal32, dtReal64, dtComplex32, dtComplex64}) {
        EXPECT_EQ(Validated(p, grey).FColorMode, clmPalette) << grey;
        TDisplayMode full = p;
        full.FScanMode = dmFull;  // no full range for most: the base mode, still through the palette
        EXPECT_EQ(Validated(full, grey).FColorMode, clmPalette) << grey;
        full.SetTypeDefault(grey);
        EXPECT_EQ(full.FColorMode, clmPalette) << grey;
    }
    EXPECT_TRUE(IsBaseExceptRange(Validated(p, dtUInt1)));
    p8.SetFullRange(dtUInt1);
    EXPECT_EQ(p8.FColorMode, clmNormal);
    // The binary type has just removed the palette, so it is set again before the colour type is
    // tried.
    p8.FColorMode = clmPalette;
    p8.SetFullRange(dtColor16);
    EXPECT_EQ(p8.FColorMode, clmNormal);
}

TEST(TDisplayMode, RangesChannelsAndCopies) {
    TDisplayMode m = TDisplayMode::Create(dmAbsolute);
    m.SetFixedRange(SInteger(5), SInteger(50));
    m.SetOverlayMode();
    EXPECT_EQ(m.FColorMode, clmOverlay);
    // Switching to overlay copies the common range 5..50 into each channel, which is where green
    // gets its 50.
    EXPECT_EQ(m.GetChannelMax(ccGreen), SInteger(50));
    m.SetOverlayRange(ccBlue, SInteger(7), SInteger(70));
    m.SetOverlayMode();  // already overlay: the channels stay
    EXPECT_EQ(m.BMin, SInteger(7));
    // Leaves the overlay and makes the blue range 7..70 the common one.
    m.SetFixedRange(ccBlue);
    EXPECT_EQ(m.FColorMode, clmNormal);
    EXPECT_EQ(m.FMin, SInteger(7));
    EXPECT_EQ(m.FMax, SInteger(70));
    m.SetOverlayRange(ccRed, SInteger(1), SInteger(2));
    m.SetFixedRange(ccRed);  // not in overlay: nothing
    EXPECT_EQ(m.FMin, SInteger(7));

    // UpdateExtrema widens, adopts for Null limits, ignores Null values
    TDisplayMode u = TDisplayMode::Create(dmAbsolute);
    u.SetExtrema(SInteger(0), SInteger(10), ccWhite);
    u.UpdateExtrema(SInteger(5), SInteger(20));
    EXPECT_EQ(u.FMin, SInteger(0));
    EXPECT_EQ(u.FMax, SInteger(20));
    // One Null value makes the whole call void: the 99 is not used either.
    u.UpdateExtrema(SNull(), SInteger(99));
    EXPECT_EQ(u.FMax, SInteger(20));
    u.SetMin(SNull());
    // With a Null limit stored, the pair is adopted as a whole. The maximum therefore drops from
    // 20 to 4, although only the minimum was Null.
    u.UpdateExtrema(SInteger(3), SInteger(4));
    EXPECT_EQ(u.FMin, SInteger(3));
    EXPECT_EQ(u.FMax, SInteger(4));

    // a limit never holds storage of its own: a multi-channel scalar gives channel 0
    TScalar wide = TScalar::Create(stReal, 3);
    wide.SetReal(0, 1.5);
    wide.SetReal(2, 9);
    // Only channel 0, 1.5, is taken, and it is stored inside the limit itself. That lets a mode be
    // copied as plain bytes, as the memcpy below does, and leaves the three-channel storage to be
    // freed here through wide.
    u.SetMax(wide);
    EXPECT_EQ(u.FMax, SReal(1.5));
    EXPECT_TRUE(u.FMax.IsInternal());
    wide.FreeData();

    TDisplayMode copy = m.DupCopy();
    EXPECT_EQ(copy, m);
    copy.Assign(u);
    EXPECT_EQ(copy, u);
    TDisplayMode bytes;
    std::memcpy(static_cast<void*>(&bytes), &m, sizeof m);  // plain values
    EXPECT_EQ(bytes, m);
    copy.Free();
    EXPECT_TRUE(copy.FMin.IsNull());
    EXPECT_TRUE(copy.BMax.IsNull());

    struct ExtremaCase {
        std::int64_t lo, hi;
        TDataType type;
        bool invalid;
    };
    // A range is invalid as soon as one limit leaves the values of the type, judged by the single
    // component for colour: 256 is too much for dtColor8. The type's own end values are still
    // valid, and dtNull accepts no range at all.
    for (const ExtremaCase& c : {ExtremaCase{0, 255, dtUInt8, false}, ExtremaCase{-1, 255, dtUInt8, true},
                                 ExtremaCase{0, 256, dtColor8, true}, ExtremaCase{0, 65535, dtUInt16, false},
                                 ExtremaCase{-32768, 32767, dtInt16, false}, ExtremaCase{-5, 1000000000, dtReal32, false},
                                 ExtremaCase{0, 70000, dtColor16, true}, ExtremaCase{0, 1, dtNull, true}}) {
        TDisplayMode e;
        e.SetFixedRange(SInteger(c.lo), SInteger(c.hi));
        EXPECT_EQ(e.InvalidExtrema(c.type), c.invalid) << c.lo << ".." << c.hi << " type " << int(c.type);
    }
}

TEST(TDisplayMode, AllowedModesAndDefaults) {
    DefaultsGuard guard;
    EXPECT_EQ(TDisplayMode::AllowedModes(dtInt16), (TScanModes{dmAbsolute, dmHistogram, dmFixed}));
    EXPECT_EQ(TDisplayMode::AllowedModes(dtNull), (TScanModes{dmAbsolute, dmFixed}));
    // Binary images offer no choice, in keeping with Validate, which gives them the full range.
    EXPECT_TRUE(TDisplayMode::AllowedModes(dtUInt1).Empty());
    EXPECT_EQ(TDisplayMode::AllowedModes(dtColor16), (TScanModes{dmAbsolute, dmHistogram, dmFixed, dmFull}));

    // Colour and complex get different defaults, both unlike the histogram expected for
    // monochrome, so a type that reads the wrong default is noticed. With FullRangeBytes off,
    // dtColor8 follows the colour default too.
    SetDefScanColor(dmAbsolute);
    SetDefScanComplex(dmFixed);
    SetFullRangeBytes(false);
    struct Case {
        TDataType type;
        TScanMode want;
    };
    for (const Case& c : {Case{dtUInt16, dmHistogram}, Case{dtReal32, dmHistogram}, Case{dtColor16, dmAbsolute},
                          Case{dtColor8, dmAbsolute}, Case{dtComplex32, dmFixed}, Case{dtNull, dmAbsolute}}) {
        TDisplayMode m;
        m.SetTypeDefault(c.type);
        EXPECT_EQ(m.FScanMode, c.want) << int(c.type);
        EXPECT_EQ(m.FComplexMode, cxmMagnitude);
    }
    // With the flag on again, byte images take the full range before the colour default is
    // considered.
    SetFullRangeBytes(true);
    TDisplayMode b;
    b.SetTypeDefault(dtColor8);
    EXPECT_EQ(b.FScanMode, dmFull);

    // A number that names no scan mode becomes dmAbsolute. CheckDefaultScanMode is a separate
    // rule: dmRandom is a valid mode but not accepted as a default, and becomes the histogram.
    EXPECT_EQ(ValidScanMode(9), dmAbsolute);
    EXPECT_EQ(ValidScanMode(-1), dmAbsolute);
    EXPECT_EQ(ValidScanMode(3), dmRandom);
    EXPECT_EQ(CheckDefaultScanMode(dmRandom), dmHistogram);
    EXPECT_EQ(CheckDefaultScanMode(dmFull), dmFull);
}

TEST(TDisplaySettings, BrightnessContrastAndGamma) {
    TDisplaySettings s = TDisplaySettings::Normal();
    EXPECT_TRUE(s.IsBCGChannelFlat(ccWhite));
    EXPECT_TRUE(s.IsColorBalanceFlat());
    // Values outside the range are ignored, not held at its end: brightness 101 leaves 0, and the
    // gammas 0.05 and 10.5 leave 1.
    s.SetChannelBrightness(ccRed, 101);
    s.SetChannelContrast(ccGreen, -101);
    s.SetChannelGamma(ccWhite, 0.05f);
    s.SetGamma(10.5f);
    EXPECT_EQ(s.GetChannelBrightness(ccRed), 0);
    EXPECT_EQ(s.GetChannelContrast(ccGreen), 0);
    EXPECT_EQ(s.FGamma, 1.0f);
    // The ends -100 and 100 themselves are accepted.
    s.SetChannelBrightness(ccRed, -100);
    s.SetChannelContrast(ccBlue, 100);
    s.SetBrightness(40);
    s.SetContrast(-40);
    EXPECT_EQ(s.FChBrightness[0], -100);
    EXPECT_EQ(s.FChContrast[2], 100);
    EXPECT_EQ(s.FBrightness, 40);
    EXPECT_EQ(s.FContrast, -40);
    EXPECT_FALSE(s.IsColorBalanceFlat());
    EXPECT_FALSE(s.IsBCGChannelFlat(ccWhite));

    TDisplaySettings g = TDisplaySettings::Normal();
    // The nearest float is the next one above 1, so a channel counts as flat only when its gamma
    // is exactly 1.
    g.SetChannelGamma(ccGreen, 1.0000001f);
    EXPECT_FALSE(g.IsBCGChannelFlat(ccGreen));
    // The percent setters hold their value at the end of the scale, unlike the plain setters: -150
    // acts as -100 and gives 0.1.
    g.SetGammaPercent(-150);
    EXPECT_EQ(g.FGamma, 0.1f);
    g.SetChannelGammaPercent(ccBlue, 100);
    EXPECT_EQ(g.GetChannelGamma(ccBlue), 10.0f);
    EXPECT_EQ(g.GetChannelGammaPercent(ccBlue), 100);
    EXPECT_EQ(g.GetGammaPercent(), -100);

    struct GammaCase {
        float g;
        std::int32_t percent;
    };
    // The percentage is 100 times the decimal logarithm of gamma, rounded: 1.5 gives 17.6 and so
    // 18. Gammas outside 0.1..10, zero and negative ones included, end at -100 or 100.
    for (const GammaCase& c : {GammaCase{2.0f, 30}, GammaCase{1.5f, 18}, GammaCase{0.0f, -100}, GammaCase{1.0f, 0},
                               GammaCase{50.0f, 100}, GammaCase{-3.0f, -100}, GammaCase{0.1f, -100}})
        EXPECT_EQ(GammaToPercent(c.g), c.percent) << c.g;
    EXPECT_EQ(PercentToGamma(-100), 0.1f);
    EXPECT_EQ(PercentToGamma(0), 1.0f);
    EXPECT_EQ(PercentToGamma(100), 10.0f);
    EXPECT_EQ(PercentToGamma(1000), 10.0f);

    TDisplaySettings a;
    a.Assign(s);
    EXPECT_EQ(a, s);
    // Beyond the scan mode, SetAuto also clears the adjustments: the brightness of 40 copied from
    // s returns to 0.
    a.SetAuto();
    EXPECT_EQ(a.FMode.FScanMode, dmAuto);
    EXPECT_EQ(a.FBrightness, 0);
}

}  // namespace
