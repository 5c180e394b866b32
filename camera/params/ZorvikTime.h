#pragma once
// Time and temperature values as the user sees and types them.
//
// TZorvikTime holds a time in nanoseconds and writes it as text in a chosen set
// of units ("1 hr  30 min", "0.002 sec"); it reads text of one or more
// fragments, each a number with an optional unit ("1 h 30 min", "250 us", "1.5"
// in the default unit). TZorvikTemperature holds hundredths of a degree Celsius
// and writes and reads °C, °F and K. Numbers are written with the decimal
// separator in force and read with it or with a point.

#include <cstdint>
#include <string>
#include <string_view>

#include "camera/driver/ZorvikDefinitions.h"

// The short name of a unit: "ns", "µs", "ms", "sec", "min", "hr"; empty for tuAsEntered.
std::string ZorvikTimeUnitName(TZorvikTimeUnit Unit);
// Nanoseconds per unit (tuAsEntered counts as milliseconds).
std::int64_t ZorvikTimeUnitNanoseconds(TZorvikTimeUnit Unit);

struct TZorvikTime {
    std::int64_t Nanoseconds = 0;
    TZorvikTimeUnits EnteredUnits;  // the units the text used (filled by parsing)
    TZorvikTimeUnits DisplayUnits;  // the units to write; tuAsEntered stands for EnteredUnits
    TZorvikTimeUnit Resolution = tuNanoSec;  // the value is rounded to this unit before it is written
    TZorvikTimeUnit DefaultUnit = tuMilliSec;  // unit of a number without unit, and of the text when none is chosen

    // The value with EnteredUnits {Unit}, no display units, resolution ns.
    static TZorvikTime Create(std::int64_t ANanoseconds, TZorvikTimeUnit Unit);
    // Parses Text; raises EZorvikTimeNumberFail, EZorvikTimeUnitsFail or
    // EZorvikTimeOverflow. An empty text is 0 in the default unit.
    static TZorvikTime Create(std::string_view Text, TZorvikTimeUnit ADefaultUnit);

    std::int64_t GetNanoseconds() const { return Nanoseconds; }
    // Lowers the value to Maximum when it is larger.
    void LimitTo(std::int64_t Maximum) {
        if (Nanoseconds > Maximum) Nanoseconds = Maximum;
    }
    std::string ToText() const;
    // The smallest unit ToText writes: the unit a bare number typed over that
    // text is read in ("3" over "600 sec" is 3 seconds).
    TZorvikTimeUnit ShownUnit() const;
};

struct TZorvikTemperature {
    std::int32_t CentiDegrees = 0;  // hundredths of a degree Celsius
    TZorvikTemperatureUnit EnteredUnit = tmCelsius;
    TZorvikTemperatureUnit DisplayUnit = tmAsEntered;  // tmAsEntered writes EnteredUnit
    TZorvikTemperatureUnit DefaultUnit = tmCelsius;    // unit of a number without unit

    static TZorvikTemperature Create(std::int32_t ACentiDegrees, TZorvikTemperatureUnit Unit);
    // Parses Text (one number with an optional unit); raises
    // EZorvikTemperatureNumberFail or EZorvikTemperatureUnitsFail. The value is
    // truncated toward zero from the decimal number typed; one whose hundredths
    // do not fit 32 bits is not a number.
    static TZorvikTemperature Create(std::string_view Text, TZorvikTemperatureUnit ADefaultUnit);

    std::int32_t GetCentiDegrees() const { return CentiDegrees; }
    // Above Maximum becomes Maximum, else below Minimum becomes Minimum.
    void Clamp(std::int32_t Minimum, std::int32_t Maximum) {
        if (CentiDegrees > Maximum)
            CentiDegrees = Maximum;
        else if (CentiDegrees < Minimum)
            CentiDegrees = Minimum;
    }
    // "%1.2f °C", "%1.2f °F" or "%1.2f K".
    std::string ToText() const;
};
