#pragma once
// Spatial calibration of images: TScaleInfo says how many physical units a
// number of pixels spans and how the scale bar is drawn; TScaleBars is the
// user's list of named calibrations with one active entry; TObjective and
// TObjectives are the objective lenses from which a calibration can be derived.
// A calibration is stored in image documents as the XML element "scalebar".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/GenericLists.h"
#include "core/XmlDefs.h"
#include "platform/text/Ansi.h"

// The default unit, "µm" (MICRO SIGN) in UTF-8.
inline constexpr std::string_view DefaultScaleUnit = "\xC2\xB5m";

struct TScaleInfo {
    double FPixelLength = 0;     // a length in pixels ...
    double FUnitLength = 0;      // ... and the physical length it spans
    std::string FUnitName;       // the unit, UTF-8
    double FBarUnits = 0;        // length of the bar in units
    std::int32_t FBarPosition = 2;
    bool FShowText = true;
    bool FShowBar = true;
    std::string FName;           // the calibration's name in the list

    static TScaleInfo Create(double pixels, double units, double bar, std::string_view unit, std::string_view name);
    // One image pixel spans pixelSize × binning ÷ magnify units; Null when
    // magnify is not positive.
    static TScaleInfo CreateAuto(double magnify, double pixelSize, double bar, std::int32_t binning,
                                 std::string_view unit);
    static TScaleInfo Null() { return TScaleInfo(); }
    // 1 pixel = 1 "pixels", no bar.
    static TScaleInfo Pixels();
    void SetNull() { *this = TScaleInfo(); }

    bool IsNull() const { return FPixelLength == 0 || FUnitLength == 0 || FBarUnits == 0; }
    bool IsPixels() const { return FPixelLength == FUnitLength; }
    // Bar length, position, text flag and unit (ASCII case ignored) equal
    // the default appearance of ScaleDefaults().
    bool IsDefault() const;
    double UnitsPerPixel() const { return FPixelLength > 0 ? FUnitLength / FPixelLength : 1; }
    double PixelsPerUnit() const { return FUnitLength > 0 ? FPixelLength / FUnitLength : 1; }
    bool IsCalibrated() const { return UnitsPerPixel() != 1; }
    double PixelsToUnits(double p) const { return p * UnitsPerPixel(); }
    double UnitsToPixels(double u) const { return u * PixelsPerUnit(); }
    std::int64_t GetBarPixels() const;
    double SetBarPixels(double p);
    bool CanPaint() const { return FShowBar && !IsNull() && GetBarPixels() > 2; }
    // "<length> <unit>" (UTF-8, the user's number format) when calibrated, else empty.
    std::string GetBarText() const;
    // Rounds the bar length to a tidy value with step r.
    void RoundBarUnits(double r);

    bool operator==(const TScaleInfo&) const = default;
};

// A list with one active entry (or none: -1).
template <class T>
class TActiveList : public TList<T> {
public:
    std::int32_t Active() const { return FActive; }
    // Accepted only when -1 <= value < Count; otherwise ignored.
    void SetActive(std::int32_t value) {
        if (value >= -1 && value < this->Count()) FActive = value;
    }
    // Keeps Active inside the list after removals.
    void UpdateActive() {
        if (FActive < 0) FActive = -1;
        else if (FActive >= this->Count()) FActive = static_cast<std::int32_t>(this->Count()) - 1;
    }

protected:
    bool HasActive() const { return FActive >= 0 && FActive < this->Count(); }
    std::int32_t FActive = -1;
};

// The default appearance of new scale bars and the automatic bar: application
// settings (value names below) that the shell reads at start-up and writes
// back at shutdown; the scale-bar commands and their dialog read and change
// them. Main thread only.
inline constexpr const char* SettingUseDefaults = "UseDefaults";
inline constexpr const char* SettingDefaultScale = "DefaultScale";
inline constexpr const char* SettingDefaultUnit = "DefaultUnit";
inline constexpr const char* SettingDefaultPosition = "DefaultPosition";
inline constexpr const char* SettingDefaultShowText = "DefaultShowText";
inline constexpr const char* SettingAutoBarRatio = "AutoBarRatio";
inline constexpr const char* SettingAutoBarQuantum = "AutoBarQuantum";

struct TScaleDefaults {
    bool UseDefaults = true;                       // new bars take the defaults below
    double DefaultScale = 0;                       // bar length in units; 0: none
    std::string DefaultUnit{DefaultScaleUnit};     // UTF-8
    std::int32_t DefaultPosition = 2;              // bottom right
    bool DefaultShowText = true;
    std::int32_t AutoBarRatio = 20;                // automatic bar, percent of the image width
    double AutoBarQuantum = 5;                     // the automatic bar's rounding step
};
// The settings in force.
TScaleDefaults& ScaleDefaults();

class TScaleBars : public TActiveList<TScaleInfo> {
public:
    TScaleBars() = default;

    std::string ActiveName() const;

    std::int32_t AddActive(const TScaleInfo& value);
    bool ContainsScaleBar(std::string_view name) const { return IndexOfScaleBar(name) >= 0; }
    // By name ignoring ASCII case; -1 / the Null calibration when absent.
    std::int32_t IndexOfScaleBar(std::string_view name) const;
    TScaleInfo FindScaleBar(std::string_view name) const;
    TScaleInfo ActiveScaleBar() const;
    // baseName, or the first of "baseName (1)", "baseName (2)", ... that is free.
    std::string UniqueName(std::string_view baseName) const;
    std::string DefaultNewName() const;
};

struct TObjective {
    std::string FName;
    double FLens = 0;   // the objective's magnification
    double FExtra = 0;  // further magnification in the light path

    static TObjective Create(std::string_view name, double lens, double extra) {
        return TObjective{std::string(name), lens, extra};
    }
    // The unit objective: no name, both magnifications 1 (not IsNull).
    static TObjective Null() { return TObjective{{}, 1, 1}; }
    void SetNull() { *this = TObjective{{}, 0, 0}; }
    bool IsNull() const { return FLens == 0 || FExtra == 0; }
    double GetMLens() const { return FLens > 0 ? FLens : 1; }
    void SetMExtra(double m) { FExtra = m > 0 ? m : 1; }
    double GetMTotal() const { return FLens * FExtra; }

    bool operator==(const TObjective&) const = default;
};

class TObjectives : public TActiveList<TObjective> {
public:
    TObjectives() = default;

    std::int32_t IndexOfLens(std::string_view name) const;
    // The first lens of that name ignoring ASCII case, else the unit objective.
    TObjective FindLens(std::string_view name) const;
    TObjective ActiveLens() const;
};

// The element "scalebar" (detached; the caller owns it), null when it cannot be made.
PXmlNode ScaleInfoToXml(const TScaleInfo& info);
// Starts from the Null calibration; a number that does not parse raises EConvertError.
TScaleInfo XmlToScaleInfo(PXmlNode node);
