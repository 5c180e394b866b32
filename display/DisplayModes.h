#pragma once
// Display modes and display settings: how the values of an image array are
// mapped to screen grey levels (the rule for the display range, the part of
// the frame it is taken over, how complex and colour pixels are shown, the
// range itself), with brightness, contrast and gamma, overall and per colour
// channel, and the playback interval of frame stacks.
//
// Both records are plain values that may be copied and stored byte for byte:
// every limit is a one-channel scalar whose value lives inside the scalar, and
// the operations keep it so (a scalar of several channels given to a setter
// contributes its channel 0). No operation raises: out-of-range brightness,
// contrast and gamma are ignored, out-of-range enumerations, frames and
// regions are corrected by Validate.

#include <array>
#include <cstdint>
#include <type_traits>

#include "core/ArrayDefs.h"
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
// clmPalette: an 8-bit image shown through a colour table; clmOverlay: colour
// shown with a range per channel.
enum TColorMode : std::uint8_t { clmNormal = 0, clmPalette = 1, clmOverlay = 2 };
enum TColorPart : std::uint8_t { clpRed = 0, clpGreen = 1, clpBlue = 2 };
using TColorParts = TSet<TColorPart, std::uint8_t>;
// ccWhite is the overall (grey) channel.
enum TColorChannel : std::uint8_t { ccWhite = 0, ccRed = 1, ccGreen = 2, ccBlue = 3 };

inline constexpr TColorParts AllColorParts{clpRed, clpGreen, clpBlue};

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
    TColorParts FColorParts = AllColorParts;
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
    // In clmOverlay only: the range of channel CopyFrom becomes the range and
    // the colour mode clmNormal.
    void SetFixedRange(TColorChannel CopyFrom);
    void SetFixedFrame(std::int32_t z, std::int32_t t);
    // The base mode with dmFull and 0 .. 65535 (16-bit components) or 0 .. 255.
    // A dtUInt8 mode in clmPalette stays in clmPalette.
    void SetFullRange(TDataType AType);
    // dmFixed with clmOverlay, each channel range starting from the range.
    void SetOverlayMode();
    void SetOverlayRange(TColorChannel Ch, const TScalar& sMin, const TScalar& sMax);
    // Makes the mode consistent with an image: scan mode allowed for its type,
    // fixed limits inside the type, frames and region inside the image.
    void Validate(const TArray& Image);
    // For integer and colour types: a limit lies outside the type's range.
    bool InvalidExtrema(TDataType AType) const;
    // The default mode of a data type (the default scan modes of the settings).
    void SetTypeDefault(TDataType aType);
    void Assign(const TDisplayMode& Src);
    TDisplayMode DupCopy() const;
    // Releases the limits' storage and makes them Null.
    void Free();
    // The scan modes offered for a data type (never dmAuto or dmRandom).
    static TScanModes AllowedModes(TDataType aType);
    void SetExtrema(const TScalar& NewMin, const TScalar& NewMax, TColorChannel Ch);
    // Widens the range; adopts both values when a limit is Null; nothing when
    // a new value is Null.
    void UpdateExtrema(const TScalar& NewMin, const TScalar& NewMax);
    void SetMin(const TScalar& s);
    void SetMax(const TScalar& s);
    const TScalar& GetChannelMin(TColorChannel Ch) const;
    const TScalar& GetChannelMax(TColorChannel Ch) const;
    void SetChannelMin(TColorChannel Ch, const TScalar& Value);
    void SetChannelMax(TColorChannel Ch, const TScalar& Value);

    // Field by field, the limits by TScalar equality.
    bool operator==(const TDisplayMode&) const = default;

private:
    TScalar& ChannelMin(TColorChannel Ch);
    TScalar& ChannelMax(TColorChannel Ch);
};

struct TDisplaySettings {
    std::int32_t FBrightness = 0;   // percent, -100 .. 100
    std::int32_t FContrast = 0;     // percent, -100 .. 100
    float FGamma = 1.0f;            // 0.1 .. 10
    TIBalance FChBrightness{};
    TIBalance FChContrast{};
    TRBalance FChGamma{1.0f, 1.0f, 1.0f};
    std::int32_t FInterval = 0;     // playback interval in ms; 0 or less: the viewer's default
    // A recorded movie's mean time between frames (ns), which FInterval
    // rounds; 0 when the movie plays at a rate of its own (the movie writer
    // then takes FInterval). A new playback interval drops it.
    std::int64_t FRecordedInterval = 0;
    TDisplayMode FMode;

    // The normal settings with the scan mode AScanMode (dmAuto included).
    static TDisplaySettings Create(TScanMode AScanMode);
    // Brightness 0, contrast 0 and gamma 1 overall and per channel, interval 0,
    // the mode dmHistogram over the whole active frame.
    static TDisplaySettings Normal() { return Create(dmHistogram); }
    static TDisplaySettings Auto() { return Create(dmAuto); }
    void SetNormal();
    void SetAuto();
    // Brightness 0, contrast 0 and gamma exactly 1 on the channel.
    bool IsBCGChannelFlat(TColorChannel Ch) const;
    bool IsColorBalanceFlat() const;
    void Assign(const TDisplaySettings& Src);

    // Setters ignore brightness and contrast outside -100 .. 100 and gamma
    // outside 0.1 .. 10.
    std::int32_t GetChannelBrightness(TColorChannel Ch) const;
    void SetChannelBrightness(TColorChannel Ch, std::int32_t Value);
    std::int32_t GetChannelContrast(TColorChannel Ch) const;
    void SetChannelContrast(TColorChannel Ch, std::int32_t Value);
    float GetChannelGamma(TColorChannel Ch) const;
    void SetChannelGamma(TColorChannel Ch, float Value);
    std::int32_t GetChannelGammaPercent(TColorChannel Ch) const;
    void SetChannelGammaPercent(TColorChannel Ch, std::int32_t Value);

    // The overall (ccWhite) forms.
    void SetBrightness(std::int32_t Value) { SetChannelBrightness(ccWhite, Value); }
    void SetContrast(std::int32_t Value) { SetChannelContrast(ccWhite, Value); }
    void SetGamma(float Value) { SetChannelGamma(ccWhite, Value); }
    std::int32_t GetGammaPercent() const { return GetChannelGammaPercent(ccWhite); }
    void SetGammaPercent(std::int32_t Value) { SetChannelGammaPercent(ccWhite, Value); }

    bool operator==(const TDisplaySettings&) const = default;
};

// 10 raised to Value / 100 with Value clamped to -100 .. 100: -100 gives 0.1,
// 0 gives 1, 100 gives 10.
float PercentToGamma(std::int32_t Value);
// log10(g) × 100 rounded half to even, g kept inside 0.1 .. 10 (2.0 gives 30).
std::int32_t GammaToPercent(float g);
// Value when it is a scan mode (0 .. 5), else dmAbsolute.
TScanMode ValidScanMode(std::int32_t Value);
// dmHistogram for dmRandom, any other mode unchanged.
TScanMode CheckDefaultScanMode(TScanMode Mode);

// The display defaults of the settings store's section "Display Modes", under
// the value names below. The percentile pair of the histogram scan,
// LoPercentF and HiPercentF, lives in core/AppSettings.h. The start-up code
// reads the three scan modes through ValidScanMode and then CheckDefaultScanMode.
// Reading and writing is safe from any thread.
inline constexpr const char* SettingsDisplayModesKey = "Display Modes";
inline constexpr const char* SettingDefScanMonochrome = "DefScanMonochrome";
inline constexpr const char* SettingDefScanColor = "DefScanColor";
inline constexpr const char* SettingDefScanComplex = "DefScanComplex";
inline constexpr const char* SettingFullRangeBytes = "FullRangeBytes";
inline constexpr const char* SettingLockBlackToZero = "LockBlackToZero";

// Default scan mode of integer and real types (initially dmHistogram).
TScanMode DefScanMonochrome();
void SetDefScanMonochrome(TScanMode Value);
// Default scan mode of colour types (initially dmHistogram).
TScanMode DefScanColor();
void SetDefScanColor(TScanMode Value);
// Default scan mode of complex types (initially dmHistogram).
TScanMode DefScanComplex();
void SetDefScanComplex(TScanMode Value);
// dtUInt8 and dtColor8 default to dmFull (initially true).
bool FullRangeBytes();
void SetFullRangeBytes(bool Value);
// The histogram scan keeps the lower limit at the histogram's minimum
// (initially false).
bool LockBlackToZero();
void SetLockBlackToZero(bool Value);

static_assert(sizeof(TScanMode) == 1 && sizeof(TScanModes) == 1 && sizeof(TColorParts) == 1);
static_assert(std::is_trivially_copyable_v<TDisplayMode>);
static_assert(std::is_trivially_copyable_v<TDisplaySettings>);
