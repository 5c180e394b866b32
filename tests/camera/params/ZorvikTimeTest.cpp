/*
 * Checks how time and temperature texts are read into integers (nanoseconds and hundredths of a
 * degree Celsius) and written back. Each test runs twice, with a point and with a comma as decimal
 * separator; SetUp puts that choice into the shared format settings before the body runs. Inputs
 * and expected texts pass through Dec where they must follow the separator. Units are kept beside
 * the number, so a value can be written in the units it was entered in or in others.
 */
#include "camera/params/ZorvikTime.h"

#include <gtest/gtest.h>

#include "camera/driver/ZorvikExceptions.h"
#include "platform/text/Format.h"

namespace zorviktimetest {
namespace {

// UTF-8 bytes, kept apart from the text that follows: a hex escape takes every hex digit after it,
// so "\xB0C" would swallow the C of a Celsius unit.
const std::string Micro = "\xC2\xB5";
const std::string Degree = "\xC2\xB0";

class TimeTest : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override { SetFormatSettings({GetParam(), GetParam() == ',' ? '.' : ','}); }
    // The settings outlive the fixture, so the point is put back for tests that run later in the
    // same process.
    void TearDown() override { SetFormatSettings({'.', ','}); }
    // "1.5" with the decimal separator in force
    std::string Dec(std::string text) const {
        for (char& c : text)
            if (c == '.') c = GetParam();
        return text;
    }
};

TEST_P(TimeTest, ParsesFragmentsUnitsAndTheDefaultUnit) {
    struct Case {
        std::string text;
        std::int64_t ns;
        TZorvikTimeUnits entered;
    };
    // Fragments add up: 2 hours + 1 sec + 3 nsec is 7200 s + 1 s + 3 ns = 7201000000003 ns. A
    // number without a unit takes the default passed to Create, and blank text gives zero with
    // that default as its entered unit.
    const Case cases[] = {
        {"1 h 30 min", 5400000000000, {tuMin, tuHour}},
        {"1h30min", 5400000000000, {tuMin, tuHour}},
        {"1.5", 1500000, {tuMilliSec}},
        {"250us", 250000, {tuMicroSec}},
        {"250 " + Micro + "s", 250000, {tuMicroSec}},
        {"  2 hours 1 sec 3 nsec ", 7201000000003, {tuHour, tuSec, tuNanoSec}},
        {"1e3 ms", 1000000000, {tuMilliSec}},
        {"", 0, {tuMilliSec}},
        {"   ", 0, {tuMilliSec}},
        {".5 s", 500000000, {tuSec}},
    };
    for (const Case& c : cases) {
        TZorvikTime t = TZorvikTime::Create(Dec(c.text), tuMilliSec);
        EXPECT_EQ(t.GetNanoseconds(), c.ns) << c.text;
        EXPECT_EQ(t.EnteredUnits, c.entered) << c.text;
    }
    // a point is read in any locale
    EXPECT_EQ(TZorvikTime::Create("1.5 s", tuMilliSec).GetNanoseconds(), 1500000000);
}

TEST_P(TimeTest, RefusesBadNumbersUnitsAndOverflow) {
    // The element type is spelled out because the list mixes literals with a std::string. "5 ms %"
    // fails as a number since "%" starts a second fragment, while "5 %" below fails as a unit
    // since a number precedes it.
    for (std::string text : std::vector<std::string>{"-5 ms", "x", "5 ms %", "1e400 s", std::string(80, '1') + " ns"})
        EXPECT_THROW(TZorvikTime::Create(text, tuMilliSec), EZorvikTimeNumberFail) << text;
    for (std::string text : {"250 US", "5 m", "2 x", "5 %"})
        EXPECT_THROW(TZorvikTime::Create(text, tuMilliSec), EZorvikTimeUnitsFail) << text;
    // These numbers can be read but exceed 64 bits: 3000000 h is 1.08e19 ns against a limit of
    // about 9.22e18. The second text reaches the limit exactly and overflows on adding 1 ns.
    for (std::string text : {"3000000 h", "9223372036854775807 ns 1 ns", "1e19 ns"})
        EXPECT_THROW(TZorvikTime::Create(text, tuMilliSec), EZorvikTimeOverflow) << text;
    try {
        TZorvikTime::Create("250 US", tuMilliSec);
    } catch (const EZorvikTimeUnitsFail& e) {
        EXPECT_EQ(e.Message(), "Time units \"US\" is not a recognised unit of time");
    }
    try {
        TZorvikTime::Create("-5 ms", tuMilliSec);
    } catch (const EZorvikTimeNumberFail& e) {
        EXPECT_EQ(e.Message(), "Time value \"-5 ms\" is not a valid number");
    }
    try {
        // The message names the unit as it is written out, "hr", not the "h" that was typed.
        TZorvikTime::Create("3000000 h", tuMilliSec);
    } catch (const EZorvikTimeOverflow& e) {
        EXPECT_EQ(e.Message(), "Time fragment \"3000000 hr\" caused the total time to overflow");
    }
}

TEST_P(TimeTest, WritesPiecesWithRoundingAndDecimals) {
    auto text = [](std::int64_t ns, TZorvikTimeUnits display, TZorvikTimeUnit resolution,
                   TZorvikTimeUnits entered = {}) {
        TZorvikTime t = TZorvikTime::Create(ns, tuMilliSec);
        t.DisplayUnits = display;
        t.Resolution = resolution;
        // An empty set keeps the entered units that Create recorded.
        if (!entered.Empty()) t.EnteredUnits = entered;
        return t.ToText();
    };
    EXPECT_EQ(text(5400000000000, {tuAsEntered}, tuNanoSec, {tuMin, tuHour}), "1 hr  30 min");
    // The value is rounded to the resolution first, halves upward: 1.5 ms becomes 2 ms, then 0.002
    // sec. The resolution also fixes the number of decimals, so trailing zeros stay.
    EXPECT_EQ(text(1500000, {tuSec}, tuMilliSec), Dec("0.002 sec"));
    EXPECT_EQ(text(1500000, {tuSec}, tuNanoSec), Dec("0.001500000 sec"));
    EXPECT_EQ(text(999, {tuMicroSec}, tuMicroSec), Micro.empty() ? "" : "1 " + Micro + "s");
    EXPECT_EQ(text(1449, {tuMicroSec}, tuMicroSec), "1 " + Micro + "s");
    EXPECT_EQ(text(1500, {tuMicroSec}, tuMicroSec), "2 " + Micro + "s");
    EXPECT_EQ(text(90000000000, {tuMin, tuSec}, tuNanoSec), "1 min  30 sec");
    EXPECT_EQ(text(90000000000, {tuMin}, tuSec), Dec("1.500 min"));
    EXPECT_EQ(text(80000000000, {tuMin}, tuMin), "1 min");  // rounded to whole minutes
    EXPECT_EQ(text(1500000, {}, tuNanoSec), Dec("1.500000 ms"));  // the default unit
    EXPECT_EQ(text(3723000000123, {tuHour, tuMin, tuSec, tuMilliSec, tuMicroSec, tuNanoSec}, tuNanoSec),
              "1 hr  2 min  3 sec  0 ms  0 " + Micro + "s  123 ns");
    // INT64_MAX ns is about 2562047.79 hours. Rounding up to 2562048 would pass the 64-bit limit,
    // so the value stops at the limit and the whole hours below it are written.
    EXPECT_EQ(text(INT64_MAX, {tuHour}, tuHour), "2562047 hr");  // rounding saturates
}

TEST_P(TimeTest, TemperaturesBothWays) {
    struct Case {
        std::string text;
        std::int32_t centi;
        TZorvikTemperatureUnit unit;
    };
    // Fahrenheit drops the excess digits: (20 - 32) * 5 / 9 = -6.666 gives -666. Yet 0.29 must
    // give 29, although 0.29 * 100 in doubles falls just below 29, so plain truncation of that
    // product would fail here.
    const Case cases[] = {
        {"20 F", -666, tmFahrenheit}, {"20F", -666, tmFahrenheit},   {"300 K", 2685, tmKelvin},
        {"-10.5 C", -1050, tmCelsius}, {"20 " + Degree + "C", 2000, tmCelsius}, {"20 degc", 2000, tmCelsius},
        {"0.29 C", 29, tmCelsius},     {"2.3", 230, tmCelsius},      {"-0.29", -29, tmCelsius},
        {"", 0, tmCelsius},            {"   ", 0, tmCelsius},        {"21474836.47", 2147483647, tmCelsius},
        {"5 6", 500, tmCelsius},  // one fragment only
    };
    for (const Case& c : cases) {
        TZorvikTemperature t = TZorvikTemperature::Create(Dec(c.text), tmCelsius);
        EXPECT_EQ(t.GetCentiDegrees(), c.centi) << c.text;
        EXPECT_EQ(t.EnteredUnit, c.unit) << c.text;
    }
    for (std::string text : std::vector<std::string>{"abc", "1-2", "21474836.48", "-99999999999", "1.2.3", std::string(70, '9')})
        EXPECT_THROW(TZorvikTemperature::Create(text, tmCelsius), EZorvikTemperatureNumberFail) << text;
    for (std::string text : {"20 X", "20 degK", "20 %"})
        EXPECT_THROW(TZorvikTemperature::Create(text, tmCelsius), EZorvikTemperatureUnitsFail) << text;

    // The stored -666 is what gets converted back: -6.66 * 1.8 + 32 = 20.012, hence 20.01 and not
    // the 20 that was entered.
    TZorvikTemperature t = TZorvikTemperature::Create("20 F", tmCelsius);
    EXPECT_EQ(t.ToText(), Dec("20.01 " + Degree + "F"));
    t.DisplayUnit = tmCelsius;
    EXPECT_EQ(t.ToText(), Dec("-6.66 " + Degree + "C"));
    t.DisplayUnit = tmKelvin;
    EXPECT_EQ(t.ToText(), Dec("266.49 K"));
    TZorvikTemperature c = TZorvikTemperature::Create(3500, tmCelsius);
    c.Clamp(-5000, 3000);
    EXPECT_EQ(c.GetCentiDegrees(), 3000);
    c = TZorvikTemperature::Create(-6000, tmCelsius);
    c.Clamp(-5000, 3000);
    EXPECT_EQ(c.GetCentiDegrees(), -5000);
}

// Test name suffixes may not contain punctuation, so the separators are spelled as words.
INSTANTIATE_TEST_SUITE_P(Separators, TimeTest, ::testing::Values('.', ','),
                         [](const auto& info) { return info.param == '.' ? "Point" : "Comma"; });

}  // namespace
}  // namespace zorviktimetest
