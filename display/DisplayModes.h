#pragma once
// Display modes and display settings: how the values of an image array are
// mapped to screen grey levels (the rule for the display range, the part of
// the frame it is taken over, how complex and colour pixels are shown, the
// range itself), with brightness, contrast and gamma, overall and per colour
// channel, and the playback interval of frame stacks. Both are plain values
// that may be copied and stored byte for byte.
//
// Declared here are the records and the operations the camera side uses when
// it makes a document from a capture (fixed range, gamma percentage, the
// normal settings); validation and range computation come with the display.

#include <array>
#include <cstdint>
#include <type_traits>

#include "core/ScalarDefs.h"
#include "core/TypeDefs.h"
#include "platform/base/Set.h"

// Each stored in one byte, in this order from 0.
enum TScanMode : std::uint8_t {
    dmAuto = 0,       // the data type's default
    dmAbsolute = 1,   // exact minimum and maximum
    dmHistogram = 2,  // cut-offs at cumulative histogram percentages
    dmRandom = 3,     // minimum and maximum of random samples
    dmFixed = 4,      // a range given by the user
    dmFull = 5,       // the full range of an 8- or 16-bit type
};
using TScanModes = TSet<TScanMode, std::uint8_t>;
enum TScanType : std::uint8_t { stComplete = 0, stRegion = 1 };
enum TFrameMode : std::uint8_t { fmActive = 0, fmFixed = 1 };
enum TComplexMode : std::uint8_t { cxmNormal = 0, cxmMagnitude = 1 };
enum TComplexPart : std::uint8_t { cxpReal = 0, cxpImag = 1 };
enum TColorMode : std::uint8_t { clmNormal = 0, clmPalette = 1, clmOverlay = 2 };
enum TColorPart : std::uint8_t { clpRed = 0, clpGreen = 1, clpBlue = 2 };
using TColorParts = TSet<TColorPart, std::uint8_t>;
enum TColorChannel : std::uint8_t { ccWhite = 0, ccRed = 1, ccGreen = 2, ccBlue = 3 };

// Per colour channel, indexed ccRed - 1 .. ccBlue - 1.
using TIBalance = std::array<std::int32_t, 3>;
using TRBalance = std::array<float, 3>;

// A default-constructed mode has the base fields with Null limits; Create and
// SetBaseMode give integer 0 limits.
struct TDisplayMode {
    TScanMode FScanMode = dmHistogram;
    TScanType FScanType = stComplete;
    TFrameMode FFrameMode = fmActive;
    TComplexMode FComplexMode = cxmNormal;
    TComplexPart FComplexPart = cxpReal;
    TColorMode FColorMode = clmNormal;
    TColorParts FColorParts{clpRed, clpGreen, clpBlue};
    TRect FRegion;           // (0, 0, 0, 0) for stComplete
    std::int32_t FZFrame = 0;
    std::int32_t FTFrame = 0;
    TScalar FMin, FMax;      // the display range
    TScalar RMin, RMax;      // the channel ranges of clmOverlay
    TScalar GMin, GMax;
    TScalar BMin, BMax;

    // The base mode, then (unless SMode is dmAuto) the three given fields.
    static TDisplayMode Create(TScanMode SMode, TScanType SType = stComplete, TFrameMode SFrame = fmActive);
    // dmHistogram, stComplete, fmActive, cxmNormal, cxpReal, clmNormal, all
    // colour parts, an empty region, frames 0, every limit the integer 0.
    void SetBaseMode();
    void SetMode(TScanMode SMode, TScanType SType);
    // dmFixed over the whole frame with the range sMin .. sMax (copied by value).
    void SetFixedRange(const TScalar& sMin, const TScalar& sMax);
};

struct TDisplaySettings {
    std::int32_t FBrightness = 0;   // percent, -100 .. 100
    std::int32_t FContrast = 0;     // percent, -100 .. 100
    float FGamma = 1.0f;            // 0.1 .. 10
    TIBalance FChBrightness{};
    TIBalance FChContrast{};
    TRBalance FChGamma{1.0f, 1.0f, 1.0f};
    std::int32_t FInterval = 0;     // playback interval in ms; 0 or less: the viewer's default
    TDisplayMode FMode;

    // The normal settings with the scan mode AScanMode.
    static TDisplaySettings Create(TScanMode AScanMode);
    // Brightness 0, contrast 0 and gamma 1 overall and per channel, interval 0,
    // the mode dmHistogram over the whole active frame.
    static TDisplaySettings Normal() { return Create(dmHistogram); }
    void SetNormal();
    // A gamma outside 0.1 .. 10 leaves the channel's gamma unchanged.
    void SetChannelGamma(TColorChannel Ch, float Value);
    void SetChannelGammaPercent(TColorChannel Ch, std::int32_t Value);
    float GetChannelGamma(TColorChannel Ch) const;
    // The overall (ccWhite) forms.
    void SetGamma(float Value) { SetChannelGamma(ccWhite, Value); }
    void SetGammaPercent(std::int32_t Value) { SetChannelGammaPercent(ccWhite, Value); }
};

// 10 raised to Value / 100 with Value clamped to -100 .. 100: -100 gives 0.1,
// 0 gives 1, 100 gives 10.
float PercentToGamma(std::int32_t Value);

static_assert(std::is_trivially_copyable_v<TDisplayMode>);
static_assert(std::is_trivially_copyable_v<TDisplaySettings>);
